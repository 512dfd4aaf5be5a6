// The label pass of the load overlays: the magnitude labels placed apart,
// each off the members and the loads' marks and where it reads as its own
// load's, and the joint names backed and moved off the loads.
#include "draw/load_overlays.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/numtext.hpp"
#include "draw/mode_banner.hpp"
#include "draw/placement.hpp"
#include "draw/render.hpp"

namespace draw {

namespace {

bool overlaps(const Box& b, const Box& p) {
    return b[0] < p[2] + 2 && p[0] < b[2] + 2 && b[1] < p[3] && p[1] < b[3];
}

namespace pl = placement;

pl::Box to_pl(const Box& b) { return {b[0], b[1], b[2], b[3]}; }

// Whether segment s passes through the closed box: at once where their
// bounds lie apart, else exactly.
bool runs_through(const pl::Seg& s, const pl::Box& b) {
    if (std::max(s.first.x, s.second.x) < b.x0 || std::min(s.first.x, s.second.x) > b.x1 ||
        std::max(s.first.y, s.second.y) < b.y0 || std::min(s.first.y, s.second.y) > b.y1)
        return false;
    return pl::seg_meets_box(s.first, s.second, b);
}

// Whether segment `m` lies along `s`: both its ends within half a pixel
// of the line through `s`, and the two overlapping along it.
bool lies_along(const Segment& m, const Segment& s) {
    const double vx = s[2] - s[0], vy = s[3] - s[1], L = std::hypot(vx, vy);
    if (!(L > 0.0)) return false;
    const auto off = [&](double x, double y) { return std::fabs(vx * (y - s[1]) - vy * (x - s[0])) / L; };
    if (off(m[0], m[1]) > 0.5 || off(m[2], m[3]) > 0.5) return false;
    const double t0 = (vx * (m[0] - s[0]) + vy * (m[1] - s[1])) / L, t1 = (vx * (m[2] - s[0]) + vy * (m[3] - s[1])) / L;
    return std::max(t0, t1) >= 0.0 && std::min(t0, t1) <= L;
}

// Where lines run over a region, in cells of INK_CELL pixels: a cell is
// inked where a line passes through it a hair inside its edges, and a
// table of sums over the cells tells at a glance whether a box holds an
// inked cell whole (a line then certainly runs through the box).
constexpr double INK_CELL = 4.0;
class InkMap {
public:
    InkMap() = default;
    // The lines over the region [0, w] × [0, h] pixels.
    InkMap(double w, double h, const std::vector<const pl::Indexed<pl::Seg>*>& lines) {
        if (!(w > 0.0 && h > 0.0 && w < 1e5 && h < 1e5)) return;
        cols_ = static_cast<std::int64_t>(std::ceil(w / INK_CELL));
        rows_ = static_cast<std::int64_t>(std::ceil(h / INK_CELL));
        std::vector<std::uint8_t> inked(static_cast<std::size_t>(cols_ * rows_), 0);
        for (const auto* in : lines)
            for (const pl::Seg& s : *in) ink(s, inked);
        // sum_[(r) * (cols + 1) + c]: the inked cells left of column c and
        // above row r.
        sum_.assign(static_cast<std::size_t>((cols_ + 1) * (rows_ + 1)), 0);
        for (std::int64_t r = 0; r < rows_; ++r) {
            std::uint32_t across = 0;
            const std::uint32_t* above = sum_.data() + r * (cols_ + 1);
            std::uint32_t* row = sum_.data() + (r + 1) * (cols_ + 1);
            const std::uint8_t* cells = inked.data() + r * cols_;
            for (std::int64_t c = 0; c < cols_; ++c) {
                across += cells[c];
                row[c + 1] = above[c + 1] + across;
            }
        }
    }
    // Whether an inked cell lies wholly inside `b`.
    bool within(const pl::Box& b) const {
        if (sum_.empty()) return false;
        // Cells c0 … c1 − 1 and r0 … r1 − 1, within the map.
        const double x0 = b.x0 / INK_CELL, y0 = b.y0 / INK_CELL, x1 = b.x1 / INK_CELL, y1 = b.y1 / INK_CELL;
        if (!(x0 < x1 && y0 < y1 && x1 > 0.0 && y1 > 0.0 && x0 < double(cols_) && y0 < double(rows_))) return false;
        const std::int64_t c0 = x0 <= 0.0 ? 0 : -pl::detail::floor_int(-x0);
        const std::int64_t r0 = y0 <= 0.0 ? 0 : -pl::detail::floor_int(-y0);
        const std::int64_t c1 = x1 >= double(cols_) ? cols_ : pl::detail::floor_int(x1);
        const std::int64_t r1 = y1 >= double(rows_) ? rows_ : pl::detail::floor_int(y1);
        if (!(c0 < c1 && r0 < r1)) return false;
        const std::int64_t W = cols_ + 1;
        return sum_[r1 * W + c1] - sum_[r0 * W + c1] - sum_[r1 * W + c0] + sum_[r0 * W + c0] > 0;
    }

private:
    // Inks the cells the segment passes through HAIR inside their edges,
    // column by column.
    void ink(const pl::Seg& s, std::vector<std::uint8_t>& inked) const {
        constexpr double HAIR = 1e-3;
        const double ax = s.first.x / INK_CELL, ay = s.first.y / INK_CELL;
        const double bx = s.second.x / INK_CELL, by = s.second.y / INK_CELL;
        if (!(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(bx) && std::isfinite(by))) return;
        const double lo = std::max(std::min(ax, bx), 0.0), hi = std::min(std::max(ax, bx), double(cols_));
        if (!(lo <= hi)) return;
        const double dx = bx - ax, dy = by - ay;
        for (std::int64_t c = static_cast<std::int64_t>(lo); c < cols_ && double(c) <= hi; ++c) {
            // The part of the segment over the column, a hair inside it.
            double t0 = 0.0, t1 = 1.0;
            const double x0 = double(c) + HAIR, x1 = double(c + 1) - HAIR;
            if (dx == 0.0) {
                if (ax < x0 || ax > x1) continue;
            } else {
                const double u = (x0 - ax) / dx, v = (x1 - ax) / dx;
                t0 = std::max(0.0, std::min(u, v));
                t1 = std::min(1.0, std::max(u, v));
                if (t0 > t1) continue;
            }
            const double ya = ay + t0 * dy, yb = ay + t1 * dy;
            // Rows r with r + 1 − HAIR >= the part's least y and r + HAIR
            // <= its greatest.
            const double least = std::min(ya, yb), most = std::max(ya, yb);
            if (most < 0.0 || least > double(rows_)) continue;
            const std::int64_t top = std::max<std::int64_t>(-pl::detail::floor_int(1.0 - HAIR - least), 0);
            const std::int64_t bottom = std::min<std::int64_t>(pl::detail::floor_int(most - HAIR), rows_ - 1);
            for (std::int64_t r = top; r <= bottom; ++r) inked[static_cast<std::size_t>(r * cols_ + c)] = 1;
        }
    }

    std::int64_t cols_ = 0, rows_ = 0;
    std::vector<std::uint32_t> sum_;
};

// The settled boxes and the member lines, each in a grid of cells, so that
// a place tried looks only at what lies near it.
struct Room {
    pl::Indexed<pl::Box> placed;
    pl::Indexed<pl::Seg> segments;
    // The canvas a label is kept inside (none: no edge).
    std::optional<Box> inside;
    // The axis mark's corner of it, which a label takes only where its
    // load acts in or by it and it has no other place.
    std::optional<Box> corner;
    // The marks of the loads in a grid of their own, with the load of each
    // and the marks of each load, which tell whose a label reads as.
    pl::Indexed<pl::Seg> load_marks;
    std::vector<std::int64_t> mark_owner;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> own_marks;
    std::unordered_map<std::int64_t, Box> own_extent;  // the box round each load's marks

    // Adds the mark to `pending`, which becomes load_marks once all are in.
    void add_load_mark(const Segment& s, std::int64_t owner, std::vector<pl::Seg>& pending) {
        own_marks[owner].push_back(static_cast<std::uint32_t>(pending.size()));
        const Box b{std::min(s[0], s[2]), std::min(s[1], s[3]), std::max(s[0], s[2]), std::max(s[1], s[3])};
        const auto [it, fresh] = own_extent.try_emplace(owner, b);
        if (!fresh)
            it->second = {std::min(it->second[0], b[0]), std::min(it->second[1], b[1]), std::max(it->second[2], b[2]),
                          std::max(it->second[3], b[3])};
        pending.push_back({{s[0], s[1]}, {s[2], s[3]}});
        mark_owner.push_back(owner);
    }
    static Segment seg(const pl::Seg& s) { return {s.first.x, s.first.y, s.second.x, s.second.y}; }
    // How far apart two boxes lie, the larger of the gaps across and up:
    // at most the gap between the box and anything inside the other.
    static double apart(const Box& a, double x0, double y0, double x1, double y1) {
        return std::max({x0 - a[2], a[0] - x1, y0 - a[3], a[1] - y1, 0.0});
    }
    // The gap between `b` and the nearest mark of `owner`: 0 for a load
    // without marks, which owns every place.
    // A load's marks and the box round them, looked up once per label.
    struct Own {
        const std::vector<std::uint32_t>* marks = nullptr;
        Box extent{};
    };
    Own own_of(std::int64_t owner) const {
        const auto it = own_marks.find(owner);
        if (it == own_marks.end()) return {};
        return {&it->second, own_extent.at(owner)};
    }
    double own_gap(const Box& b, const Own& of) const {
        if (!of.marks) return 0.0;
        double own = std::numeric_limits<double>::infinity();
        // Out of reach of the box round its marks: out of reach of each.
        const Box& e = of.extent;
        if (apart(b, e[0], e[1], e[2], e[3]) > LABEL_REACH) return own;
        for (const std::uint32_t k : *of.marks) {
            const pl::Seg& s = load_marks[k];
            const double x0 = std::min(s.first.x, s.second.x), x1 = std::max(s.first.x, s.second.x);
            const double y0 = std::min(s.first.y, s.second.y), y1 = std::max(s.first.y, s.second.y);
            if (apart(b, x0, y0, x1, y1) >= own) continue;  // no nearer than the nearest so far
            own = std::min(own, box_gap(b, seg(s)));
        }
        return own;
    }
    // Whether a mark of another load than `owner` lies about as near `b`
    // as its own load's marks (`own` off): nearer than its gap plus the
    // clearance that tells them apart, or, for a mark that lies along one
    // of its own (loads drawn one over the other), nearer than its gap.
    // `margin`: the clearance asked for (label_clearance unless given);
    // `shared`: a mark along one of its own counts as any other (a reader
    // cannot tell whose the arrow two loads share is).
    bool near_other(const Box& b, std::int64_t owner, const Own& of, double own,
                    std::optional<double> margin = std::nullopt, bool shared = false) const {
        const double clear = own + margin.value_or(label_clearance(own));
        return load_marks.visit({b[0] - clear, b[1] - clear, b[2] + clear, b[3] + clear}, [&](std::uint32_t k) {
            if (mark_owner[k] == owner) return false;
            const pl::Seg& s = load_marks[k];
            if (apart(b, std::min(s.first.x, s.second.x), std::min(s.first.y, s.second.y), std::max(s.first.x, s.second.x),
                      std::max(s.first.y, s.second.y)) >= clear)
                return false;
            const double g = box_gap(b, seg(s));
            if (g < own - 1e-6) return true;
            if (!(g < clear)) return false;
            return shared || std::none_of(of.marks->begin(), of.marks->end(),
                                [&](std::uint32_t m) { return lies_along(seg(s), seg(load_marks[m])); });
        });
    }
    // The box round the marks of `owner`, if it has any.
    std::optional<Box> extent(std::int64_t owner) const {
        const auto it = own_marks.find(owner);
        if (it == own_marks.end() || it->second.empty()) return std::nullopt;
        Box e{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const std::uint32_t k : it->second) {
            const pl::Seg& s = load_marks[k];
            e = {std::min({e[0], s.first.x, s.second.x}), std::min({e[1], s.first.y, s.second.y}),
                 std::max({e[2], s.first.x, s.second.x}), std::max({e[3], s.first.y, s.second.y})};
        }
        return e;
    }

    // The member lines and load marks as inked cells (none: not made).
    InkMap ink;

    bool blocked(const Box& b) const {
        // Exactly, not by samples: a long member crossing a label between
        // two samples would run through its text.
        const pl::Box grown{b[0] - 2, b[1] - 1, b[2] + 2, b[3] + 1};
        // A line that certainly runs through the box, at a glance.
        if (ink.within(grown)) return true;
        const Box f{b[0], b[1], b[2], b[3]};
        if (placed.visit({b[0] - 2, b[1], b[2] + 2, b[3]}, [&](std::uint32_t k) {
                const pl::Box& p = placed[k];
                return overlaps(f, {p.x0, p.y0, p.x1, p.y1});
            }))
            return true;
        const auto through = [&](const pl::Indexed<pl::Seg>& in) {
            return in.visit(grown, [&](std::uint32_t k) { return runs_through(in[k], grown); });
        };
        return through(segments) || through(load_marks);
    }
    // The shift in x and y that brings a box wholly inside the canvas with
    // its backing (a box wider or taller than the canvas keeps its left or
    // top edge in): a box lying partly on it, or any box of a load that
    // acts on the canvas; other boxes stay.
    std::array<double, 2> kept_inside(const Box& b, bool load_on_canvas) const {
        if (!inside) return {0.0, 0.0};
        const Box& c = *inside;
        if (!load_on_canvas && (b[2] < c[0] || b[0] > c[2] || b[3] < c[1] || b[1] > c[3])) return {0.0, 0.0};
        auto shift = [](double lo, double hi, double c0, double c1) {
            if (hi - lo > c1 - c0 || lo < c0) return c0 - lo;
            return hi > c1 ? c1 - hi : 0.0;
        };
        return {shift(b[0] - 2, b[2] + 2, c[0], c[2]), shift(b[1] - 1, b[3] + 1, c[1], c[3])};
    }
};

// The places round a load's marks (their box `e`) that a label of w × h
// tries once the steps from its own place are taken: below, above, right
// and left of the middle, then along each side, then the four corners, each
// `GAP` px off the marks, and its backing too at the sides.
std::vector<Box> places_round(const Box& e, double w, double h) {
    constexpr double GAP = 2.0;
    const double cx = (e[0] + e[2]) / 2.0, cy = (e[1] + e[3]) / 2.0;
    const double below = e[3] + GAP, above = e[1] - GAP - h, right = e[2] + GAP + 2.0, left = e[0] - GAP - 2.0 - w;
    std::vector<Box> out;
    auto at = [&](double x0, double y0) { out.push_back({x0, y0, x0 + w, y0 + h}); };
    at(cx - w / 2, below);
    at(cx - w / 2, above);
    at(right, cy - h / 2);
    at(left, cy - h / 2);
    for (const double t : {0.25, 0.75}) {
        const double x = e[0] + (e[2] - e[0]) * t, y = e[1] + (e[3] - e[1]) * t;
        at(x - w / 2, below);
        at(x - w / 2, above);
        at(right, y - h / 2);
        at(left, y - h / 2);
    }
    for (const double y : {e[1], e[3] - h}) {
        at(right, y);
        at(left, y);
    }
    at(right, below);
    at(left, below);
    at(right, above);
    at(left, above);
    return out;
}

// Where none of those is free (a joint crowded by a support's glyph, its
// name and another load's arrows on both sides of the mark): places in
// rings round the marks' box, each ring a quarter of the label's height
// farther off, out to LABEL_REACH, every few pixels along each side, so
// that a free place within reach is found wherever one is; `coarse`: every
// other ring, twice as far apart along it (a label that has a place and
// looks for a better one).
std::vector<Box> places_in_rings(const Box& e, double w, double h, bool coarse = false) {
    std::vector<Box> out;
    const double step = std::max(4.0, h / 4.0) * (coarse ? 2.0 : 1.0);
    for (double gap = 2.0; gap <= LABEL_REACH; gap += step) {
        const double top = e[1] - gap - h, bottom = e[3] + gap, left = e[0] - gap - w, right = e[2] + gap;
        for (double x = left; x <= right; x += step) {
            out.push_back({x, top, x + w, top + h});
            out.push_back({x, bottom, x + w, bottom + h});
        }
        for (double y = top + step; y < bottom; y += step) {
            out.push_back({left, y, left + w, y + h});
            out.push_back({right, y, right + w, y + h});
        }
    }
    return out;
}

// The place of a label among the free ones: its own, then 1…8 steps of its
// height + 2 up and down in turn, each kept inside the canvas; for a label
// of a load (`owner`) only a place where it reads as that load's, and
// where those 17 give none, the places round the load's marks, then in
// rings round them; a label with a side and no place on it that reads
// clearly also tries its rows slid along.  Of those the first that lies on
// `side` (see PendingLabel) and reads clearly as its load's (every other
// load's mark, one drawn over its own too, label_clear_preference farther)
// is taken, else the first that reads clearly, else the first on `side`,
// else the first.  None when every place is taken.
std::optional<std::array<double, 2>> place_one(const Room& room, const Box& box, bool load_on_canvas = false,
                                               std::optional<std::int64_t> owner = std::nullopt,
                                               const std::optional<std::array<double, 4>>& side = std::nullopt,
                                               const std::vector<std::array<double, 2>>& across = {}) {
    const Room::Own own_marks = owner ? room.own_of(*owner) : Room::Own{};
    // Kept off the far side of the members through the point its load
    // acts at (see PendingLabel::across), but only where the canvas has room
    // for it on its side, from that point to the canvas's edge that way.
    bool keep_side = !across.empty() && side;
    if (keep_side && room.inside) {
        const Box& c = *room.inside;
        const double px = (*side)[0], py = (*side)[1], nx = (*side)[2], ny = (*side)[3];
        const double need = std::fabs(ny) >= 0.5 ? box[3] - box[1] + 4.0 : box[2] - box[0] + 6.0;
        const double across = std::min(nx > 0.5 ? c[2] - px : nx < -0.5 ? px - c[0] : 1e300,
                                       ny > 0.5 ? c[3] - py : ny < -0.5 ? py - c[1] : 1e300);
        if (across < need) keep_side = false;
    }
    // How well a free place at `b` suits the label, the sum of these two
    // and of the axis mark's corner (4, taken last): 0 best.  A place a
    // reader might take for another load's is worse than one on the far
    // side of its own load.
    auto off_side = [&](const Box& b) {
        if (!side) return 0;
        const double cx = (b[0] + b[2]) / 2.0 - (*side)[0], cy = (b[1] + b[3]) / 2.0 - (*side)[1];
        return cx * (*side)[2] + cy * (*side)[3] > 0.0 ? 0 : 1;
    };
    auto unclear = [&](const Box& b, double own) {
        return owner && own_marks.marks && room.near_other(b, *owner, own_marks, own, label_clear_preference(own), true)
                   ? 2
                   : 0;
    };
    struct Found {
        std::array<double, 2> shift;
        int rank;
    };
    // A label off the canvas, of a load that acts off it, is seen by no
    // one: its first place will do.
    const bool seen = !room.inside || load_on_canvas ||
                      (box[2] >= (*room.inside)[0] && box[0] <= (*room.inside)[2] && box[3] >= (*room.inside)[1] &&
                       box[1] <= (*room.inside)[3]);
    // The best place found so far.
    std::optional<Found> best;
    auto free_at = [&](const Box& tried) -> std::optional<Found> {
        const auto [dx, dy] = room.kept_inside(tried, load_on_canvas);
        const Box b{tried[0] + dx, tried[1] + dy, tried[2] + dx, tried[3] + dy};
        // A place no better than the best so far is not looked at.
        const int side_rank = seen ? off_side(b) : 0;
        // A label kept to its side never crosses to the far one (under a
        // beam, from an arrow above it): where no place on its side is free
        // it is left out and counted.
        if (keep_side && load_on_canvas && side_rank > 0) {
            const double cx = (b[0] + b[2]) / 2.0 - (*side)[0], cy = (b[1] + b[3]) / 2.0 - (*side)[1];
            if (std::any_of(across.begin(), across.end(), [&](const auto& n) { return cx * n[0] + cy * n[1] < 0.0; }))
                return std::nullopt;
        }
        // The axis mark's corner is left to it but by a load acting in or
        // by it, and taken last of all.
        const bool in_corner = room.corner && overlaps(b, *room.corner);
        if (in_corner && !(own_marks.marks && Room::apart(*room.corner, own_marks.extent[0], own_marks.extent[1],
                                                          own_marks.extent[2], own_marks.extent[3]) <= 8.0))
            return std::nullopt;
        const int corner_rank = in_corner ? 4 : 0;
        if (best && side_rank + corner_rank >= best->rank) return std::nullopt;
        // Whose it reads as: its own load's marks within reach (the box
        // round them first, the cheapest test), then room, then its own
        // marks one by one and no other load's mark nearer.
        if (own_marks.marks && Room::apart(b, own_marks.extent[0], own_marks.extent[1], own_marks.extent[2],
                                           own_marks.extent[3]) > LABEL_REACH)
            return std::nullopt;
        if (room.blocked(b)) return std::nullopt;
        // A load without marks owns every place; any other reads as its
        // load's only where no other load's mark is about as near.
        const double own = owner ? room.own_gap(b, own_marks) : 0.0;
        if (!(own <= LABEL_REACH)) return std::nullopt;
        if (owner && own_marks.marks && room.near_other(b, *owner, own_marks, own)) return std::nullopt;
        if (!seen) return Found{{b[0] - box[0], b[1] - box[1]}, 0};
        return Found{{b[0] - box[0], b[1] - box[1]}, side_rank + corner_rank + unclear(b, own)};
    };
    // Keeps a better place; true once the best can be bettered no more.
    auto take = [&](const std::optional<Found>& at) {
        if (at && (!best || at->rank < best->rank)) best = at;
        return best && best->rank == 0;
    };
    auto answer = [&]() -> std::optional<std::array<double, 2>> {
        if (!best) return std::nullopt;
        return best->shift;
    };
    const double h = box[3] - box[1] + 2.0;
    for (int k = 0; k <= 16; ++k) {
        const int step = k == 0 ? 0 : (k % 2 == 1 ? -(k + 1) / 2 : k / 2);
        if (take(free_at({box[0], box[1] + step * h, box[2], box[3] + step * h}))) return answer();
    }
    if (!owner) return answer();
    const auto e = room.extent(*owner);
    if (!e) return answer();
    for (const Box& tried : places_round(*e, box[2] - box[0], box[3] - box[1]))
        if (take(free_at(tried))) return answer();
    // A label of a side with a place, but none on that side that reads
    // clearly: its own row and the two either side of it slid along, a few
    // pixels at a time, out to its reach (between the arrows of a load
    // whose tails leave the canvas).
    if (side && (best ? best->rank >= 1 : keep_side)) {
        const double w = box[2] - box[0], reach = w / 2.0 + LABEL_REACH;
        for (const int step : {0, -1, 1, -2, 2})
            for (double dx = 4.0; dx <= reach; dx += 4.0)
                for (const double along : {-dx, dx})
                    if (take(free_at({box[0] + along, box[1] + step * h, box[2] + along, box[3] + step * h})))
                        return answer();
    }
    // The rings only for a label with no place yet that reads clearly, or
    // with one only off its side (beside the arrow of a load near the
    // canvas's edge, whose place beyond the arrow's tail is off it).
    if (best && (best->rank == 0 || (best->rank == 1 && !side))) return answer();
    // A place in the rings reads as its load's only where no member runs
    // between it and the load's marks.
    const auto across_a_member = [&](const Box& b) {
        const pl::Pt c{(b[0] + b[2]) / 2.0, (b[1] + b[3]) / 2.0};
        const pl::Pt m{std::clamp(c.x, (*e)[0], (*e)[2]), std::clamp(c.y, (*e)[1], (*e)[3])};
        const pl::Box span{std::min(c.x, m.x), std::min(c.y, m.y), std::max(c.x, m.x), std::max(c.y, m.y)};
        return room.segments.visit(span, [&](std::uint32_t k) {
            return pl::segments_cross(c, m, room.segments[k].first, room.segments[k].second);
        });
    };
    for (const Box& tried : places_in_rings(*e, box[2] - box[0], box[3] - box[1], best.has_value()))
        if (const auto at = free_at(tried); at && (!best || at->rank < best->rank)) {
            const auto [dx, dy] = at->shift;
            // The first that reads clearly will do: the rings lie farther off.
            if (!across_a_member({box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy}) && (take(at) || best->rank < 2))
                return answer();
        }
    return answer();
}

// The box behind a label, 2 px wider and 1 px taller on each side: dark
// by default, or `fill`.
void back(CanvasOps& canvas, const Box& b, const std::vector<std::string>& tags,
          const std::string& fill = LABEL_BACKING_COLOR) {
    ItemOptions o;
    o.fill = fill;
    o.outline = "";
    o.tags = tags;
    canvas.create(ItemKind::Rectangle, {b[0] - 2, b[1] - 1, b[2] + 2, b[3] + 1}, o);
}

// The box a label's text takes at its point, from the size of the text
// measured once on the canvas (a temporary item, centred) and its anchor.
struct TextSizes {
    CanvasOps& canvas;
    std::unordered_map<std::string, std::optional<Box>> sizes;  // text → box about its centre

    std::optional<Box> box(const PendingLabel& l) {
        auto [it, fresh] = sizes.try_emplace(l.options.text);
        if (fresh) {
            ItemOptions probe = l.options;
            probe.anchor.reset();
            probe.tags = {LOAD_PROBE_TAG};
            const long long id = canvas.create(ItemKind::Text, {0.0, 0.0}, probe);
            it->second = canvas.bbox(std::to_string(id));
            canvas.remove(std::to_string(id));
        }
        if (!it->second) return std::nullopt;
        const Box& c = *it->second;
        const double w = c[2] - c[0], h = c[3] - c[1];
        const std::string a = l.options.anchor.value_or("");
        const double left = a.find('e') != std::string::npos   ? l.x - w
                            : a.find('w') != std::string::npos ? l.x
                                                               : l.x + c[0];
        const double top = a.find('s') != std::string::npos   ? l.y - h
                           : a.find('n') != std::string::npos ? l.y
                                                              : l.y + c[1];
        return Box{left, top, left + w, top + h};
    }
};

}  // namespace

double box_gap(const Box& b, const Segment& s) {
    const pl::Pt a{s[0], s[1]}, c{s[2], s[3]};
    if (pl::seg_meets_box(a, c, to_pl(b))) return 0.0;
    // Apart: the least of the ends' distances to the box and the corners'
    // distances to the segment, compared squared.
    auto point_box = [&](double x, double y) {
        const double dx = std::max({b[0] - x, 0.0, x - b[2]}), dy = std::max({b[1] - y, 0.0, y - b[3]});
        return dx * dx + dy * dy;
    };
    const double vx = c.x - a.x, vy = c.y - a.y, L2 = vx * vx + vy * vy;
    auto point_seg = [&](double x, double y) {
        const double t = L2 > 0.0 ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / L2, 0.0, 1.0) : 0.0;
        const double dx = x - a.x - t * vx, dy = y - a.y - t * vy;
        return dx * dx + dy * dy;
    };
    return std::sqrt(std::min({point_box(a.x, a.y), point_box(c.x, c.y), point_seg(b[0], b[1]), point_seg(b[2], b[1]),
                               point_seg(b[0], b[3]), point_seg(b[2], b[3])}));
}

bool reads_as_own(const Box& box, const std::vector<Segment>& own, const std::vector<Segment>& others) {
    double d = std::numeric_limits<double>::infinity();
    for (const Segment& s : own) d = std::min(d, box_gap(box, s));
    if (!(d <= LABEL_REACH)) return false;
    const double clear = d + label_clearance(d);
    return std::none_of(others.begin(), others.end(), [&](const Segment& s) {
        const double g = box_gap(box, s);
        if (g < d - 1e-6) return true;
        return g < clear &&
               std::none_of(own.begin(), own.end(), [&](const Segment& o) { return lies_along(s, o); });
    });
}

bool box_hits_segments(const Box& b, const std::vector<Segment>& segments) {
    for (const auto& [ax, ay, bx, by] : segments) {
        if (std::max(ax, bx) < b[0] || std::min(ax, bx) > b[2] || std::max(ay, by) < b[1] || std::min(ay, by) > b[3]) {
            continue;
        }
        for (int k = 0; k <= 20; ++k) {
            const double t = k / 20.0;
            const double px = ax + (bx - ax) * t, py = ay + (by - ay) * t;
            if (b[0] <= px && px <= b[2] && b[1] <= py && py <= b[3]) return true;
        }
    }
    return false;
}

std::vector<std::optional<double>> place_labels(const std::vector<Box>& placed, const std::vector<Box>& labels,
                                                const std::vector<Segment>& segments) {
    Room room;
    for (const auto& b : placed) room.placed.push_back(to_pl(b));
    for (const auto& [ax, ay, bx, by] : segments) room.segments.push_back({{ax, ay}, {bx, by}});
    std::vector<std::optional<double>> out;
    for (const auto& box : labels) {
        const auto shift = place_one(room, box);
        out.push_back(shift ? std::optional<double>((*shift)[1]) : std::nullopt);
        if (shift) room.placed.push_back({box[0], box[1] + (*shift)[1], box[2], box[3] + (*shift)[1]});
    }
    return out;
}

std::string left_out_note(std::size_t n) {
    return core::num::integer(static_cast<std::int64_t>(n)) + (n == 1 ? " load label" : " load labels") +
           " left out for room: zoom in to see them.";
}

namespace {

// Backs the joint names and adds their boxes to `settled`.  A name that a load's
// mark runs through moves to the first other corner of its joint that no
// member or load mark runs through, no support glyph covers and no other
// name takes; where none is, it stays.  With `backs` (the backings the
// last pass on this canvas left), backings that are the same are kept;
// with `moved_names`, each name moved is entered in it with how far.
void settle_joint_names(CanvasOps& canvas, const DrawingStore* dg, const ViewState& view, const Room& room,
                        const pl::Indexed<pl::Box>& glyphs, std::vector<pl::Box>& settled, KeptItems* backs,
                        std::unordered_map<long long, std::array<double, 2>>* moved_names) {
    const std::vector<long long> names = canvas.find_withtag("joint_name");
    std::vector<std::pair<long long, Box>> boxes;
    boxes.reserve(names.size());
    std::vector<pl::Box> name_boxes;
    name_boxes.reserve(names.size());
    for (const long long id : names)
        if (const auto b = canvas.bbox(std::to_string(id))) {
            boxes.push_back({id, *b});
            name_boxes.push_back(to_pl(*b));
        }
    const pl::Indexed<pl::Box> taken = name_boxes;  // entered at once
    std::unordered_set<std::uint64_t> joints;
    if (dg)
        for (const auto& n : dg->nodes) {
            const CanvasInt p = to_canvas(view, n.x, n.y);
            joints.insert(pl::detail::cell_key(p[0], p[1]));
        }
    const auto crossed_by = [](const pl::Indexed<pl::Seg>& in, const pl::Box& b) {
        return in.visit(b, [&](std::uint32_t k) { return runs_through(in[k], b); });
    };
    const auto meets = [](const pl::Indexed<pl::Box>& in, const pl::Box& b, std::optional<std::uint32_t> self) {
        return in.visit(b, [&](std::uint32_t k) {
            const pl::Box& o = in[k];
            return k != self && b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1;
        });
    };
    pl::Indexed<pl::Box> moved;
    // A name is drawn in a colour that stands out from the canvas, so its
    // backing is the canvas's own colour (a dark box would hide a dark name
    // on a light canvas).
    std::string background = canvas_background(canvas);
    if (background.empty()) background = LABEL_BACKING_COLOR;
    std::vector<KeptItems::Item> backings;
    backings.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto& [id, b] = boxes[i];
        if (crossed_by(room.load_marks, to_pl(b))) {
            const std::vector<double> at = canvas.coords(id);
            // Its joint: the one at a corner's offset from the name.
            std::optional<std::array<double, 2>> joint;
            for (const auto& c : JOINT_NAME_PLACES) {
                const double jx = at.size() >= 2 ? at[0] - c[0] : 0.0, jy = at.size() >= 2 ? at[1] - c[1] : 0.0;
                if (at.size() >= 2 && joints.count(pl::detail::cell_key(std::int64_t(std::llround(jx)), std::int64_t(std::llround(jy))))) {
                    joint = std::array<double, 2>{jx, jy};
                    break;
                }
            }
            for (const auto& c : JOINT_NAME_PLACES) {
                if (!joint) break;
                const double dx = (*joint)[0] + c[0] - at[0], dy = (*joint)[1] + c[1] - at[1];
                if (dx == 0.0 && dy == 0.0) continue;
                const pl::Box nb{b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy};
                if (crossed_by(room.segments, nb) || crossed_by(room.load_marks, nb) || meets(glyphs, nb, std::nullopt) ||
                    meets(taken, nb, std::uint32_t(i)) || meets(moved, nb, std::nullopt))
                    continue;
                canvas.move(std::to_string(id), dx, dy);
                if (moved_names) (*moved_names)[id] = {dx, dy};
                b = {nb.x0, nb.y0, nb.x1, nb.y1};
                moved.push_back(nb);
                break;
            }
        }
        settled.push_back(to_pl(b));
        ItemOptions o;
        o.fill = background;
        o.outline = "";
        o.tags = {"entities", JOINT_NAME_BACK_TAG};
        backings.push_back({ItemKind::Rectangle, {b[0] - 2, b[1] - 1, b[2] + 2, b[3] + 1}, std::move(o), {}});
    }
    // The backings on top, in the names' order (those of the last pass
    // that are the same kept), then the names over them, in one step each.
    put_items(canvas, JOINT_NAME_BACK_TAG, std::move(backings), backs);
    if (!names.empty()) canvas.raise("joint_name");
}

}  // namespace

namespace {

// Old load ids paired one for one with new ones.
class OwnerPairing {
public:
    // Pairs `was` with `now`; false where either is paired otherwise.
    bool pair(std::int64_t was, std::int64_t now) {
        const auto [f, fresh] = now_of_.try_emplace(was, now);
        if (!fresh) return f->second == now;
        const auto [b, unseen] = was_of_.try_emplace(now, was);
        return unseen || b->second == was;
    }
    // Pairs the owners of two lists of the same length, item for item.
    bool pair_all(const std::vector<std::int64_t>& was, const std::vector<std::int64_t>& now) {
        if (was.size() != now.size()) return false;
        now_of_.reserve(was.size() / 4 + 1);
        was_of_.reserve(was.size() / 4 + 1);
        for (std::size_t k = 0; k < was.size(); ++k) {
            // Runs of marks of one load cost one look-up.
            if (k > 0 && was[k] == was[k - 1] && now[k] == now[k - 1]) continue;
            if (!pair(was[k], now[k])) return false;
        }
        return true;
    }
    std::int64_t now_of(std::int64_t was) const { return now_of_.at(was); }

private:
    std::unordered_map<std::int64_t, std::int64_t> now_of_, was_of_;
};

}  // namespace

// What a label pass was made from and what it made, for the next pass.
struct LabelRoom {
    // The member edges, support ticks and marks of no load, and their grid.
    std::vector<pl::Seg> edges;
    pl::Indexed<pl::Seg> segments;
    // The load marks and their owners, their grid and the marks of each load.
    bool owned = false;
    std::vector<Segment> marks;
    std::vector<std::int64_t> owners;
    pl::Indexed<pl::Seg> load_marks;
    std::vector<std::int64_t> mark_owner;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> own_marks;
    std::unordered_map<std::int64_t, Box> own_extent;
    // The canvas, the boxes settled before the labels, each label as it
    // was placed (in turn) and where it went (none: left out).
    std::optional<Box> inside;
    std::vector<pl::Box> settled;
    struct Label {
        Box box;
        bool on_canvas = false;
        std::optional<std::int64_t> owner;
        std::optional<std::array<double, 4>> side;
        std::vector<std::array<double, 2>> across;
        bool operator==(const Label&) const = default;
    };
    std::vector<Label> labels;
    std::vector<std::optional<std::array<double, 2>>> shifts;
};

std::size_t separate_load_labels(CanvasOps& canvas, const DrawingStore* dg, const ViewState& view,
                                 const LabelMarks& marks, LoadOverlayMemo* memo) {
    // The joint names' backings of the last pass are kept where the same
    // (see settle_joint_names); without a memo they go now.
    if (!memo) canvas.remove(JOINT_NAME_BACK_TAG);
    canvas.remove(LOAD_NOTE_TAG);
    // The last pass's room, taken: a pass that fails leaves none.
    std::shared_ptr<LabelRoom> last = memo ? std::move(memo->labels) : nullptr;
    Room room;
    const auto [w, h] = canvas.size();
    if (w > 1 && h > 1) {
        room.inside = Box{0.0, 0.0, double(w), double(h)};
        room.corner = axis_mark_corner(double(h));
    }
    // The member bands' edges, the support ticks and the marks of no load,
    // entered at once.
    std::vector<pl::Seg> edges;
    try {
        if (dg) {
            // Each member as its band's two edges, as render draws it.
            const double half = std::max(0.2, std::min(2.0, 0.6 * view.zoom));
            edges.reserve(3 * dg->members.size());
            for (const auto& m : dg->members) {
                const CanvasInt a = to_canvas(view, m.x0, m.y0), b = to_canvas(view, m.x1, m.y1);
                const double ax = double(a[0]), ay = double(a[1]), bx = double(b[0]), by = double(b[1]);
                const double L = std::hypot(bx - ax, by - ay);
                const double nx = L > 0.0 ? -(by - ay) / L * half : 0.0, ny = L > 0.0 ? (bx - ax) / L * half : 0.0;
                edges.push_back({{ax, ay}, {bx, by}});
                edges.push_back({{ax + nx, ay + ny}, {bx + nx, by + ny}});
                edges.push_back({{ax - nx, ay - ny}, {bx - nx, by - ny}});
            }
        }
    } catch (const std::exception&) {
        edges.clear();
    }
    pl::Indexed<pl::Box> glyphs;
    // The joints' squares, the support glyphs and the joint names, the
    // room's first boxes, entered at once.
    std::vector<pl::Box> settled;
    if (dg) {
        // The joints' squares and the support glyphs are kept clear too.
        const double s = std::clamp(std::nearbyint(0.6 * view.zoom), 1.0, 4.0) + 1.0;  // with its outline
        std::unordered_map<Id, CanvasInt> at;
        at.reserve(dg->nodes.size());
        for (const auto& n : dg->nodes) {
            const CanvasInt p = to_canvas(view, n.x, n.y);
            at.emplace(n.id, p);
            settled.push_back({double(p[0]) - s, double(p[1]) - s, double(p[0]) + s, double(p[1]) + s});
        }
        for (const auto& sup : dg->supports) {
            const auto it = at.find(sup.node);
            if (it == at.end()) continue;
            const double x = double(it->second[0]), y = double(it->second[1]);
            settled.push_back(to_pl(support_glyph_extent(view.zoom, x, y, sup.type, sup.angle)));
            // A name keeps off the glyph's body and its tick.
            glyphs.push_back(to_pl(support_glyph_extent(view.zoom, x, y, sup.type, sup.angle, false)));
            const auto tick = support_direction_tick(view.zoom, x, y, sup.angle);
            edges.push_back({{tick[0], tick[1]}, {tick[2], tick[3]}});
        }
    }
    // A truss's angle labels stand beside their members wherever the loads
    // are (the dimension pass after the loads draws them where they were).
    for (const long long id : canvas.find_withtag("truss_angle"))
        if (canvas.type(id) == "text")
            if (const auto b = canvas.bbox(core::num::integer(id))) settled.push_back({(*b)[0] - 2, (*b)[1] - 1, (*b)[2] + 2, (*b)[3] + 1});
    // The loads' marks with their loads where each has one, else as marks
    // of no load, which labels only keep off.
    const bool owned = marks.owners.size() == marks.marks.size();
    if (!owned)
        for (const auto& [ax, ay, bx, by] : marks.marks) edges.push_back({{ax, ay}, {bx, by}});
    // Each grid made again only where what it holds changed.
    const bool same_edges = last && last->edges == edges;
    if (same_edges) room.segments = std::move(last->segments);
    else room.segments = edges;
    // The marks' grid stays where they lie as before, whoever owns them
    // (the same loads under new ids).
    const bool same_lines = last && last->owned == owned && last->marks == marks.marks;
    const bool same_marks = same_lines && last->owners == marks.owners;
    // The same marks under other owners, one for one (the same loads under
    // new ids): the last pass's marks of each load are this one's under its
    // new id.
    OwnerPairing renamed;
    const bool same_but_owners = same_lines && owned && !same_marks && renamed.pair_all(last->owners, marks.owners);
    if (same_marks) {
        room.load_marks = std::move(last->load_marks);
        room.mark_owner = std::move(last->mark_owner);
        room.own_marks = std::move(last->own_marks);
        room.own_extent = std::move(last->own_extent);
    } else if (same_but_owners) {
        room.load_marks = std::move(last->load_marks);
        room.mark_owner = marks.owners;
        room.own_marks.reserve(last->own_marks.size());
        for (auto& [was, list] : last->own_marks) room.own_marks.emplace(renamed.now_of(was), std::move(list));
        room.own_extent.reserve(last->own_extent.size());
        for (const auto& [was, box] : last->own_extent) room.own_extent.emplace(renamed.now_of(was), box);
    } else if (owned) {
        std::vector<pl::Seg> owned_marks;
        owned_marks.reserve(marks.marks.size());
        for (std::size_t k = 0; k < marks.marks.size(); ++k)
            room.add_load_mark(marks.marks[k], marks.owners[k], owned_marks);
        if (same_lines) room.load_marks = std::move(last->load_marks);
        else room.load_marks = owned_marks;  // entered at once
    }
    settle_joint_names(canvas, dg, view, room, glyphs, settled, memo ? &memo->joint_backs : nullptr,
                       memo ? &memo->moved_names : nullptr);
    room.placed = settled;
    std::vector<const PendingLabel*> labels;
    labels.reserve(marks.pending.size());
    for (const auto& l : marks.pending) labels.push_back(&l);
    std::stable_sort(labels.begin(), labels.end(), [](const PendingLabel* a, const PendingLabel* b) {
        return std::pair{a->y, a->x} < std::pair{b->y, b->x};
    });
    TextSizes sizes{canvas, {}};
    // Each label as it is placed, in turn; the places of the last pass
    // where everything they were found from is the same.
    std::vector<std::pair<const PendingLabel*, LabelRoom::Label>> placing;
    placing.reserve(labels.size());
    for (const PendingLabel* label : labels) {
        const auto box = sizes.box(*label);
        if (!box) continue;
        const bool on_canvas = room.inside && label->load_at[0] >= 0.0 && label->load_at[1] >= 0.0 &&
                               label->load_at[0] <= (*room.inside)[2] && label->load_at[1] <= (*room.inside)[3];
        placing.push_back({label, {*box, on_canvas, owned ? label->owner : std::nullopt, label->side, label->across}});
    }
    auto next = memo ? std::make_shared<LabelRoom>() : nullptr;
    if (next) next->labels.reserve(placing.size());
    for (const auto& [label, key] : placing)
        if (next) next->labels.push_back(key);
    // A label's place depends on its load only through which marks and
    // labels share it: under a one-for-one renaming of the loads the last
    // pass's places hold.
    const auto same_labels = [&] {
        if (same_marks) return last->labels == next->labels;
        if (last->labels.size() != next->labels.size()) return false;
        for (std::size_t i = 0; i < next->labels.size(); ++i) {
            const LabelRoom::Label &was = last->labels[i], &now = next->labels[i];
            if (was.box != now.box || was.on_canvas != now.on_canvas || was.owner.has_value() != now.owner.has_value() ||
                was.side != now.side || was.across != now.across)
                return false;
            if (was.owner && !renamed.pair(*was.owner, *now.owner)) return false;
        }
        return true;
    };
    const bool same_places = same_edges && (same_marks || same_but_owners) && last->inside == room.inside &&
                             last->settled == settled && same_labels();
    if (!same_places && room.inside)
        room.ink = InkMap((*room.inside)[2], (*room.inside)[3], {&room.segments, &room.load_marks});
    std::size_t left_out = 0;
    for (std::size_t i = 0; i < placing.size(); ++i) {
        const PendingLabel* label = placing[i].first;
        const LabelRoom::Label& key = placing[i].second;
        const auto shift = same_places ? last->shifts[i] : place_one(room, key.box, key.on_canvas, key.owner, key.side, key.across);
        if (next) next->shifts.push_back(shift);
        if (!shift) {
            // No room within the bounded search: the label is not drawn,
            // its arrows are, and the note below counts it.
            ++left_out;
            continue;
        }
        const auto [dx, dy] = *shift;
        const Box& box = key.box;
        const Box moved{box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy};
        if (!same_places) room.placed.push_back(to_pl(moved));
        // The backing first, so that the text lies over it.
        back(canvas, moved, label->options.tags);
        canvas.create(ItemKind::Text, {label->x + dx, label->y + dy}, label->options);
    }
    if (left_out > 0 && room.inside) {
        // Not a load's item: a load pick, the load bounds and the label
        // search pass it by.
        ItemOptions o = text_item(left_out_note(left_out), "#fbbf24", MAGNITUDE_FONT, "se");
        o.tags = {LOAD_NOTE_TAG};
        const Box& c = *room.inside;
        const PendingLabel note{c[2] - 8.0, c[3] - 8.0, o, {c[2] - 8.0, c[3] - 8.0}, std::nullopt, std::nullopt};
        if (const auto b = sizes.box(note)) back(canvas, *b, o.tags);
        canvas.create(ItemKind::Text, {note.x, note.y}, o);
    }
    if (next) {
        next->edges = std::move(edges);
        next->segments = std::move(room.segments);
        next->owned = owned;
        next->marks = marks.marks;
        next->owners = marks.owners;
        next->load_marks = std::move(room.load_marks);
        next->mark_owner = std::move(room.mark_owner);
        next->own_marks = std::move(room.own_marks);
        next->own_extent = std::move(room.own_extent);
        next->inside = room.inside;
        next->settled = std::move(settled);
        memo->labels = std::move(next);
        if (same_places) ++memo->labels_kept;
    }
    return left_out;
}

}  // namespace draw
