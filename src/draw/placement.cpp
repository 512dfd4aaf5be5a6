#include "draw/placement.hpp"

#include "core/errors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace draw::placement {

namespace {

using detail::CELL_LIMIT;
using detail::floor_int;

}  // namespace

namespace {

// Segments are entered in every cell they pass within this distance of,
// so that a point computed on a segment (rounded) still finds it.
constexpr double SEG_MARGIN = 1.0;

Box bounds(const Box& b) { return b; }
Box bounds(const Seg& s) {
    return {std::min(s.first.x, s.second.x), std::min(s.first.y, s.second.y), std::max(s.first.x, s.second.x),
            std::max(s.first.y, s.second.y)};
}

// Whether segment a–b passes through the closed box (Liang–Barsky).
bool seg_meets(Pt a, Pt b, const Box& r) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// Calls f(cx, cy0, cy1) for each column cx of `r` (the cells of the
// item's bounds) with the rows cy0…cy1 of the cells the item meets in it:
// every cell for a box, and for a segment each cell it passes within
// SEG_MARGIN of (the part of the segment over the column, grown by the
// margin, gives its rows).
template <class F>
void each_column(const Box&, const detail::CellRange& r, double, F&& f) {
    for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx) f(cx, r.cy0, r.cy1);
}
template <class F>
void each_column(const Seg& s, const detail::CellRange& r, double side, F&& f) {
    // A segment along a row or a column of cells meets every cell of its
    // range.
    if (r.cx0 == r.cx1 || r.cy0 == r.cy1) return each_column(Box{}, r, side, f);
    const double ax = s.first.x, ay = s.first.y, dx = s.second.x - ax, dy = s.second.y - ay;
    for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx) {
        double t0 = 0.0, t1 = 1.0;
        if (dx != 0.0) {
            const double x0 = static_cast<double>(cx) * side - SEG_MARGIN;
            const double x1 = static_cast<double>(cx + 1) * side + SEG_MARGIN;
            const double u = (x0 - ax) / dx, v = (x1 - ax) / dx;
            t0 = std::max(0.0, std::min(u, v));
            t1 = std::min(1.0, std::max(u, v));
            if (t0 > t1) continue;
        }
        const double ya = ay + t0 * dy, yb = ay + t1 * dy;
        const std::int64_t cy0 = std::max(r.cy0, floor_int((std::min(ya, yb) - SEG_MARGIN) / side));
        const std::int64_t cy1 = std::min(r.cy1, floor_int((std::max(ya, yb) + SEG_MARGIN) / side));
        if (cy0 <= cy1) f(cx, cy0, cy1);
    }
}

// Cells holding more items than this on average are halved.
constexpr double CROWDED = 12.0;

Box grow(const Box& b, double dx, double dy) { return {b.x0 - dx, b.y0 - dy, b.x1 + dx, b.y1 + dy}; }

bool boxes_meet(const Box& c, const Box& t) { return c.x0 < t.x1 && t.x0 < c.x1 && c.y0 < t.y1 && t.y0 < c.y1; }

// The box an item is gridded by: a segment's bounds grown by its margin.
template <class T>
Box gridded(const T& item) {
    Box b = bounds(item);
    if constexpr (std::is_same_v<T, Seg>) b = grow(b, SEG_MARGIN, SEG_MARGIN);
    return b;
}

// A table of cells is made for items spanning at most this many cells;
// past it they are entered item by item.
constexpr std::int64_t DENSE_CELLS = std::int64_t{1} << 20;

}  // namespace

template <class T>
void Indexed<T>::enter(std::uint32_t k) {
    const T& item = items_[k];
    const std::optional<detail::CellRange> r = detail::cells_of(gridded(item), cell_);
    if (!r) {
        loose_.push_back(k);
        return;
    }
    each_column(item, *r, cell_, [&](std::int64_t cx, std::int64_t cy0, std::int64_t cy1) {
        for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
            if (held_cells() == 0) held_ = {cx, cy, cx, cy};
            held_ = {std::min(held_.cx0, cx), std::min(held_.cy0, cy), std::max(held_.cx1, cx),
                     std::max(held_.cy1, cy)};
            added_ = cells_.empty() ? detail::CellRange{cx, cy, cx, cy}
                                    : detail::CellRange{std::min(added_.cx0, cx), std::min(added_.cy0, cy),
                                                        std::max(added_.cx1, cx), std::max(added_.cy1, cy)};
            if (cells_.add(detail::cell_key(cx, cy), k)) {
                bool added = false;
                const std::uint32_t column = column_index_.find_or_add(static_cast<std::uint64_t>(cx), added);
                if (added) columns_.emplace_back();
                std::vector<std::int64_t>& rows = columns_[column];
                rows.insert(std::upper_bound(rows.begin(), rows.end(), cy), cy);
            }
            ++entries_;
        }
    });
}

template <class T>
void Indexed<T>::push_back(const T& item) {
    items_.push_back(item);
    enter(static_cast<std::uint32_t>(items_.size() - 1));
    // Crowded cells: the grid is made again at half the side.
    if (cell_ > MIN_CELL && held_cells() > 0 &&
        static_cast<double>(entries_) > CROWDED * static_cast<double>(held_cells())) {
        cell_ = std::max(MIN_CELL, cell_ / 2.0);
        regrid();
    }
}

template <class T>
void Indexed<T>::regrid() {
    const double side = cell_;
    table_ = {};
    cells_.clear();
    column_index_.clear();
    columns_.clear();
    loose_.clear();
    entries_ = 0;
    if (tabulate(side, false)) return;
    cell_ = side;
    for (std::size_t k = 0; k < items_.size(); ++k) enter(static_cast<std::uint32_t>(k));
}

template <class T>
bool Indexed<T>::tabulate(double side, bool until_crowded) {
    Tally t;
    if (!tally(side, until_crowded, t)) return false;
    fill(side, std::move(t));
    return true;
}

template <class T>
bool Indexed<T>::tally(double side, bool until_crowded, Tally& out) const {
    // The box round every item that may be gridded: the table's span.
    std::optional<Box> all;
    Tally& t = out;
    t = {};
    t.ranges.resize(items_.size());
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const Box b = gridded(items_[k]);
        t.ranges[k] = detail::cells_of(b, side);
        if (!(std::fabs(b.x0) < CELL_LIMIT && std::fabs(b.y0) < CELL_LIMIT && std::fabs(b.x1) < CELL_LIMIT &&
              std::fabs(b.y1) < CELL_LIMIT))
            continue;
        // A box's corners may come in either order.
        const Box o{std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1), std::max(b.y0, b.y1)};
        all = all ? Box{std::min(all->x0, o.x0), std::min(all->y0, o.y0), std::max(all->x1, o.x1),
                        std::max(all->y1, o.y1)}
                  : o;
    }
    detail::CellTable& c = t.table;
    if (all) {
        c.span = {floor_int(all->x0 / side), floor_int(all->y0 / side), floor_int(all->x1 / side),
                  floor_int(all->y1 / side)};
        if (c.span.count() > DENSE_CELLS) return false;
        c.rows = c.span.cy1 - c.span.cy0 + 1;
    }
    // Each cell's count (start[c + 1] for cell c).
    c.start.assign(all ? static_cast<std::size_t>(c.span.count()) + 1 : 1, 0);
    std::size_t entries = 0;
    for (std::size_t k = 0; k < items_.size(); ++k) {
        if (!t.ranges[k]) continue;
        each_column(items_[k], *t.ranges[k], side, [&](std::int64_t cx, std::int64_t cy0, std::int64_t cy1) {
            std::uint32_t* n = c.start.data() + c.at(cx, cy0) + 1;
            for (std::int64_t cy = cy0; cy <= cy1; ++cy, ++n)
                if ((*n)++ == 0) ++c.held;
            entries += static_cast<std::size_t>(cy1 - cy0 + 1);
        });
        // Crowded: where the cells of the items so far crowd, once a
        // quarter of them are in (a few gathered at the start do not
        // decide for all), and at the end.
        if (until_crowded && side > MIN_CELL && 4 * (k + 1) >= items_.size() &&
            static_cast<double>(entries) > CROWDED * static_cast<double>(c.held))
            return false;
    }
    t.entries = entries;
    return true;
}

template <class T>
void Indexed<T>::fill(double side, Tally&& tally) {
    detail::CellTable t = std::move(tally.table);
    const std::vector<std::optional<detail::CellRange>>& ranges = tally.ranges;
    const std::size_t entries = tally.entries;
    cell_ = side;
    entries_ = entries;
    loose_.clear();
    for (std::size_t k = 0; k < items_.size(); ++k)
        if (!ranges[k]) loose_.push_back(static_cast<std::uint32_t>(k));
    if (t.held == 0) return;
    // The range of the cells that hold items.
    bool first = true;
    for (std::size_t c = 0; c + 1 < t.start.size(); ++c) {
        if (t.start[c + 1] == 0) continue;
        const std::int64_t cx = t.span.cx0 + static_cast<std::int64_t>(c) / t.rows;
        const std::int64_t cy = t.span.cy0 + static_cast<std::int64_t>(c) % t.rows;
        if (first) held_ = {cx, cy, cx, cy}, first = false;
        held_ = {std::min(held_.cx0, cx), std::min(held_.cy0, cy), std::max(held_.cx1, cx), std::max(held_.cy1, cy)};
    }
    for (std::size_t c = 1; c < t.start.size(); ++c) t.start[c] += t.start[c - 1];
    // Each cell's items in the order stored.
    t.order.resize(entries);
    {
        std::vector<std::uint32_t> next(t.start.begin(), t.start.end() - 1);
        for (std::size_t k = 0; k < items_.size(); ++k) {
            if (!ranges[k]) continue;
            const auto item = static_cast<std::uint32_t>(k);
            each_column(items_[k], *ranges[k], side, [&](std::int64_t cx, std::int64_t cy0, std::int64_t cy1) {
                std::uint32_t* n = next.data() + t.at(cx, cy0);
                for (std::int64_t cy = cy0; cy <= cy1; ++cy, ++n) t.order[(*n)++] = item;
            });
        }
    }
    table_ = std::move(t);
}

template <class T>
void Indexed<T>::enter_all() {
    if (items_.empty()) return;
    table_ = {};
    // Most stores are not crowded at CELL: tried first (given up after a
    // quarter of the items where they crowd).
    Tally fine;
    if (tally(CELL, true, fine)) {
        fill(CELL, std::move(fine));
        return;
    }
    // Else the items counted once in cells of the least side: the cells
    // that hold items at each larger side are those that hold the small
    // cells inside them (each side halves the last, so cells nest), and
    // the entries at a larger side follow from each item's range of
    // cells.  The largest side whose cells are not crowded is taken, and
    // only that side counted again.
    if (tally(MIN_CELL, false, fine)) {
        double side = MIN_CELL;
        if (fine.table.held > 0) {
            constexpr int LEVELS = 8;  // sides MIN_CELL · 2^1 … 2^8 at most
            std::size_t entries[LEVELS + 1] = {}, held[LEVELS + 1] = {};
            int levels = 0;
            for (double s = MIN_CELL * 2.0; s <= CELL && levels < LEVELS; s *= 2.0) ++levels;
            for (std::size_t k = 0; k < items_.size(); ++k) {
                if (!fine.ranges[k]) continue;
                const detail::CellRange& r = *fine.ranges[k];
                for (int l = 1; l <= levels; ++l) {
                    const std::int64_t nx = (r.cx1 >> l) - (r.cx0 >> l) + 1, ny = (r.cy1 >> l) - (r.cy0 >> l) + 1;
                    // A box meets every cell of its range; a segment about
                    // one cell per column and row it crosses.
                    const std::int64_t n = std::is_same_v<T, Seg> && nx > 1 && ny > 1 ? nx + ny - 1 : nx * ny;
                    entries[l] += static_cast<std::size_t>(n);
                }
            }
            // The cells that hold items, level by level: a cell of level l
            // is marked where a cell of level l − 1 inside it is.
            const detail::CellTable& c = fine.table;
            std::vector<std::uint8_t> marked(c.start.size() - 1);
            for (std::size_t k = 0; k + 1 < c.start.size(); ++k) marked[k] = c.start[k + 1] != 0;
            std::int64_t cx0 = c.span.cx0, cy0 = c.span.cy0, cols = c.span.cx1 - c.span.cx0 + 1, rows = c.rows;
            for (int l = 1; l <= levels; ++l) {
                const std::int64_t px0 = cx0 >> 1, py0 = cy0 >> 1;
                const std::int64_t pcols = ((cx0 + cols - 1) >> 1) - px0 + 1, prows = ((cy0 + rows - 1) >> 1) - py0 + 1;
                std::vector<std::uint8_t> up(static_cast<std::size_t>(pcols * prows), 0);
                for (std::int64_t x = 0; x < cols; ++x)
                    for (std::int64_t y = 0; y < rows; ++y)
                        if (marked[static_cast<std::size_t>(x * rows + y)]) {
                            std::uint8_t& u =
                                up[static_cast<std::size_t>((((cx0 + x) >> 1) - px0) * prows + (((cy0 + y) >> 1) - py0))];
                            if (u == 0) ++held[l];
                            u = 1;
                        }
                marked = std::move(up);
                cx0 = px0, cy0 = py0, cols = pcols, rows = prows;
            }
            for (int l = levels - 1; l >= 1; --l)
                if (static_cast<double>(entries[l]) <= CROWDED * static_cast<double>(held[l])) {
                    side = MIN_CELL * static_cast<double>(std::int64_t{1} << l);
                    break;
                }
        }
        if (side == MIN_CELL) {
            fill(side, std::move(fine));
            return;
        }
        fine = {};
        if (tabulate(side, false)) return;
    }
    // Spread too far for one table of small cells: the largest side below
    // CELL at which the cells are not crowded, tried from the top down.
    for (double side = CELL / 2.0;; side = std::max(MIN_CELL, side / 2.0)) {
        table_ = {};
        if (tabulate(side, true)) return;
        if (side > MIN_CELL) continue;
        // Spread too far for one table: item by item.
        std::vector<T> kept = std::move(items_);
        clear();
        for (const T& item : kept) push_back(item);
        return;
    }
}

template <class T>
void Indexed<T>::clear() {
    items_.clear();
    table_ = {};
    cells_.clear();
    column_index_.clear();
    columns_.clear();
    loose_.clear();
    cell_ = CELL;
    entries_ = 0;
}

template <class T>
void Indexed<T>::check_at_end(const_iterator pos) const {
    if (pos != items_.end()) throw core::ValueError("items are only added at the end of a placement store");
}

template <class T>
void Indexed<T>::near(const Box& query, std::vector<std::uint32_t>& out) const {
    out.clear();
    visit(query, [&out](std::uint32_t k) {
        out.push_back(k);
        return false;
    });
}

template class Indexed<Box>;
template class Indexed<Seg>;

// ---------------------------------------------------------------------------
// Searches

double overlap_below(const Stores& st, const Box& box, double pad, double bound) {
    // (The overlaps met, by the box's position: a few on the stack, the
    // rest, where there are more, in a list.)
    constexpr std::size_t FEW = 16;
    std::uint32_t few_k[FEW];
    double few_area[FEW];
    std::size_t met = 0;
    std::vector<std::pair<std::uint32_t, double>> more;
    // Boxes within `pad` count; a pixel more keeps the rounding of the
    // sums below on the safe side.
    const double reach = std::max(pad, 0.0) + 1.0;
    // The sum so far, in the order met: once 1e4 times it reaches the
    // bound with a margin far above its rounding, so does the sum in order.
    double so_far = 0.0;
    const bool reached = st.placed.visit(grow(box, reach, reach), [&](std::uint32_t k) {
        const Box& p = st.placed[k];
        const double w = std::min(box.x1, p.x1) - std::max(box.x0, p.x0) + pad;
        const double h = std::min(box.y1, p.y1) - std::max(box.y0, p.y0) + pad;
        if (!(w > 0.0 && h > 0.0)) return false;
        if (met < FEW)
            few_k[met] = k, few_area[met++] = w * h;
        else
            more.emplace_back(k, w * h);
        so_far += w * h;
        return 1e4 * so_far * (1.0 - 1e-9) >= bound;
    });
    if (reached) return std::numeric_limits<double>::infinity();
    // Added in the order the boxes were placed, as a scan would.
    if (met == 1) return few_area[0];
    if (!more.empty()) {
        for (std::size_t q = 0; q < met; ++q) more.emplace_back(few_k[q], few_area[q]);
        std::sort(more.begin(), more.end());
        double total = 0.0;
        for (const auto& [k, area] : more) total += area;
        return total;
    }
    // (Each box is met once: sorted by position, a few at most.)
    for (std::size_t q = 1; q < met; ++q)
        for (std::size_t p = q; p > 0 && few_k[p - 1] > few_k[p]; --p) {
            std::swap(few_k[p - 1], few_k[p]);
            std::swap(few_area[p - 1], few_area[p]);
        }
    double total = 0.0;
    for (std::size_t q = 0; q < met; ++q) total += few_area[q];
    return total;
}

double overlap(const Stores& st, const Box& box, double pad) {
    return overlap_below(st, box, pad, std::numeric_limits<double>::infinity());
}

bool overlaps_any(const Stores& st, const Box& box, double pad) {
    // (The boxes overlap_below looks at, each overlap as it works it out:
    // a sum of areas is more than 0 where one of them is.)
    const double reach = std::max(pad, 0.0) + 1.0;
    return st.placed.visit(grow(box, reach, reach), [&](std::uint32_t k) {
        const Box& p = st.placed[k];
        const double w = std::min(box.x1, p.x1) - std::max(box.x0, p.x0) + pad;
        const double h = std::min(box.y1, p.y1) - std::max(box.y0, p.y0) + pad;
        return w > 0.0 && h > 0.0 && w * h > 0.0;
    });
}

bool seg_hits_box(Pt a, Pt b, const Box& box) {
    if (std::max(a.x, b.x) < box.x0 || std::min(a.x, b.x) > box.x1 || std::max(a.y, b.y) < box.y0 ||
        std::min(a.y, b.y) > box.y1)
        return false;
    for (int kk = 0; kk <= 16; ++kk) {
        const double t = kk / 16.0;
        const double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
        if (box.x0 <= x && x <= box.x1 && box.y0 <= y && y <= box.y1) return true;
    }
    const double cx = (box.x0 + box.x1) / 2.0, cy = (box.y0 + box.y1) / 2.0;
    double L = std::hypot(b.x - a.x, b.y - a.y);
    if (L == 0.0) L = 1.0;
    const double t = std::clamp(((cx - a.x) * (b.x - a.x) + (cy - a.y) * (b.y - a.y)) / (L * L), 0.0, 1.0);
    const double qx = a.x + t * (b.x - a.x), qy = a.y + t * (b.y - a.y);
    return std::fabs(qx - cx) <= (box.x1 - box.x0) / 2.0 && std::fabs(qy - cy) <= (box.y1 - box.y0) / 2.0;
}

bool seg_meets_box(Pt a, Pt b, const Box& box) { return seg_meets(a, b, box); }

bool segments_cross(Pt a, Pt b, Pt c, Pt d) {
    // The side of p from the line u–v.
    auto side = [](Pt u, Pt v, Pt p) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
    const double sa = side(c, d, a), sb = side(c, d, b), sc = side(a, b, c), sd = side(a, b, d);
    auto apart = [](double p, double q) { return (p > 0.0 && q < 0.0) || (p < 0.0 && q > 0.0); };
    // An end on the other segment (collinear overlaps included).
    auto on = [](Pt u, Pt v, Pt p) {
        return std::min(u.x, v.x) <= p.x && p.x <= std::max(u.x, v.x) && std::min(u.y, v.y) <= p.y &&
               p.y <= std::max(u.y, v.y);
    };
    const bool meet = (apart(sa, sb) && apart(sc, sd)) || (sa == 0.0 && on(c, d, a)) || (sb == 0.0 && on(c, d, b)) ||
                      (sc == 0.0 && on(a, b, c)) || (sd == 0.0 && on(a, b, d));
    // Segments that share an end (within half a pixel) do not cross there;
    // asked only of those that meet, most pairs being apart.
    // (Apart by half a pixel either way is apart: the root only for those
    // nearer.)
    auto same = [](Pt p, Pt q) {
        const double dx = std::fabs(p.x - q.x), dy = std::fabs(p.y - q.y);
        return dx < 0.5 && dy < 0.5 && std::hypot(dx, dy) < 0.5;
    };
    return meet && !(same(a, c) || same(a, d) || same(b, c) || same(b, d));
}

namespace {

// How many of the items meet the box, counting up to `limit`.
int hitting(const Indexed<Seg>& segs, const Box& box, int limit) {
    if (limit <= 0) return 0;
    int hits = 0;
    segs.visit(box, [&](std::uint32_t k) {
        const Seg& s = segs[k];
        return seg_hits_box(s.first, s.second, box) && ++hits == limit;
    });
    return hits;
}

int discs_meeting(const Indexed<Box>& discs, const Box& t, int limit) {
    if (limit <= 0) return 0;
    int hits = 0;
    discs.visit(t, [&](std::uint32_t k) { return boxes_meet(discs[k], t) && ++hits == limit; });
    return hits;
}

constexpr int ALL = std::numeric_limits<int>::max();
constexpr double INF = std::numeric_limits<double>::infinity();

}  // namespace

int crossings(const Indexed<Seg>& segs, const Box& box, int limit) { return hitting(segs, box, limit); }

namespace {

// The cost line_cover gives for `hits`.
double cover_of(int hits, const Box& box) { return hits * (box.x1 - box.x0 + 6.0) * (box.y1 - box.y0 + 4.0); }

// line_cover counting up to `limit` hits.
int cover_hits(const Stores& st, const Box& box, int limit) {
    int hits = hitting(st.segments, grow(box, 3.0 * st.s, 2.0 * st.s), limit);
    // Any other mark under the text itself.
    const Box t = grow(box, st.s, st.s);
    hits += hitting(st.marks, t, limit - hits);
    hits += discs_meeting(st.discs, t, limit - hits);
    return hits;
}

}  // namespace

double line_cover(const Stores& st, const Box& box) { return cover_of(cover_hits(st, box, ALL), box); }

double line_cover_below(const Stores& st, const Box& box, double bound) {
    const double a = box.x1 - box.x0 + 6.0, b = box.y1 - box.y0 + 4.0;
    // The cost grows with the hits only for a box of positive size.
    if (!(a > 0.0 && b > 0.0 && bound > 0.0 && bound < 1e300)) return line_cover(st, box);
    // The fewest hits whose cost reaches the bound.
    double k = std::max(1.0, std::ceil(bound / (a * b)));
    if (k > 1e6) return line_cover(st, box);
    while (k > 1.0 && cover_of(static_cast<int>(k) - 1, box) >= bound) k -= 1.0;
    while (cover_of(static_cast<int>(k), box) < bound) k += 1.0;
    return cover_of(cover_hits(st, box, static_cast<int>(k)), box);
}

bool free_of_lines(const Stores& st, const Box& box, bool value) {
    // (fit_box's cost of the place: its overlap, none; an em along its
    // line, 1e4; then line_cover, 0 only with no hits or no area.)
    if (runs_into(st, box, value)) return false;
    const int hits = cover_hits(st, box, 1);
    return hits == 0 || cover_of(hits, box) == 0.0;
}

bool free_of_lines_off_marks(const Stores& st, const Box& box, bool value, double off) {
    // (Off by less than a thousandth of a pixel, the two boxes' middles
    // may round apart by more than the wider one's margin: both asked.)
    if (!(off >= 1e-3)) return free_of_lines(st, box, value) && !on_mark(st, grow(box, off, off));
    if (runs_into(st, box, value)) return false;
    // (The member lines' hits; the marks' and discs' are on_mark's, whose
    // box holds free_of_lines' round the same middle.)
    if (cover_of(1, box) != 0.0 && hitting(st.segments, grow(box, 3.0 * st.s, 2.0 * st.s), 1) > 0) return false;
    return !on_mark(st, grow(box, off, off));
}

bool on_mark(const Stores& st, const Box& box) {
    const Box t = grow(box, st.s, st.s);
    return hitting(st.marks, t, 1) > 0 || discs_meeting(st.discs, t, 1) > 0;
}

bool on_mark_but(const Stores& st, const Box& box, const Box& own) {
    const Box t = grow(box, st.s, st.s);
    if (hitting(st.marks, t, 1) > 0) return true;
    bool other = false;
    st.discs.visit(t, [&](std::uint32_t k) {
        const Box& d = st.discs[k];
        other = boxes_meet(d, t) && !(d.x0 == own.x0 && d.y0 == own.y0 && d.x1 == own.x1 && d.y1 == own.y1);
        return other;
    });
    return other;
}

void block(Stores& st, Pt a, Pt b, double half) {
    st.placed.push_back({std::min(a.x, b.x) - half, std::min(a.y, b.y) - half, std::max(a.x, b.x) + half,
                         std::max(a.y, b.y) + half});
}

namespace {

// Whether a text at `box` and one at `o` share a line and stand less than
// `em` apart along it.
bool in_line_within(const Box& box, const Box& o, double em) {
    // On one line wherever the two share any height: a text a little
    // higher or lower stands beside the other diagonally and is read along
    // with it.  Only one wholly above the other keeps no more than a pad.
    if (std::min(box.y1, o.y1) - std::max(box.y0, o.y0) <= 0.0) return false;
    // (Boxes that meet are an overlap, which costs a place more.)
    return std::max(o.x0 - box.x1, box.x0 - o.x1) < em;
}

}  // namespace

bool runs_into(const Stores& st, const Box& box, bool value) {
    if (!st.lines_apart) return false;
    const double em = 12.0 * st.s;
    const Box reach{box.x0 - em, box.y0, box.x1 + em, box.y1};
    const auto near_one = [&](const Indexed<Box>& texts) {
        return texts.visit(reach, [&](std::uint32_t k) { return in_line_within(box, texts[k], em); });
    };
    return near_one(st.values) || (value && near_one(st.words));
}

void took_text(Stores& st, const Box& box, bool value) {
    if (!st.lines_apart) return;
    (value ? st.values : st.words).push_back(box);
}

Found moved_inside(double W, double H, Pt xy, const std::function<Box(Pt)>& box_at, double edge) {
    Box box = box_at(xy);
    // A label that would run off the figure, or nearer its edge than
    // `edge` (where the last letter's ink may be cut off), is moved back
    // inside it (when it fits at all), so a value beside a support at the
    // edge stays readable.
    const double m = std::max(0.0, edge);
    const double shift_x = box.x0 < m ? m - box.x0 : (box.x1 > W - m ? W - m - box.x1 : 0.0);
    const double shift_y = box.y0 < m ? m - box.y0 : (box.y1 > H - m ? H - m - box.y1 : 0.0);
    const bool fits_x = box.x1 - box.x0 <= W - 2.0 * m, fits_y = box.y1 - box.y0 <= H - 2.0 * m;
    if ((shift_x != 0.0 && fits_x) || (shift_y != 0.0 && fits_y)) {
        xy = {xy.x + (fits_x ? shift_x : 0.0), xy.y + (fits_y ? shift_y : 0.0)};
        box = box_at(xy);
    }
    return Found{xy, box, false};
}

Found fit_one(const Stores& st, double W, double H, Pt candidate, const std::function<Box(Pt)>& box_at,
              double pad, bool avoid_lines, bool keep_off_marks, double edge, bool value) {
    Found at = moved_inside(W, H, candidate, box_at, edge);
    const Box& box = at.box;
    const double area = (box.x1 - box.x0) * (box.y1 - box.y0);
    if (!(area > 0.0 && area < INF)) {
        // (fit_box's costs of its first candidate, summed.)
        double text_cost = 1e4 * overlap(st, box, pad), marks = 0.0;
        if (runs_into(st, box, value)) text_cost += 1e4;
        if (avoid_lines)
            marks = line_cover_below(st, box, INF);
        else if (keep_off_marks && on_mark(st, box))
            marks = area;
        at.free = text_cost + marks == 0.0;
        return at;
    }
    // A box of some area is free where each of those costs is nothing,
    // each none below: the marks asked first (of a place tried among a
    // figure's lines, the likeliest to be met).
    at.free = !(!avoid_lines && keep_off_marks && on_mark(st, box)) && !overlaps_any(st, box, pad) &&
              !runs_into(st, box, value) && !(avoid_lines && line_cover_below(st, box, INF) != 0.0);
    return at;
}

Found fit_box(const Stores& st, double W, double H, const std::vector<Pt>& candidates,
              const std::function<Box(Pt)>& box_at, double pad, bool avoid_lines, bool keep_off_marks,
              double edge, bool value) {
    if (candidates.empty()) throw core::ValueError("no candidate places for a label");
    std::optional<std::pair<double, Found>> best;
    for (const Pt& candidate : candidates) {
        const Found at = moved_inside(W, H, candidate, box_at, edge);
        const Pt xy = at.point;
        const Box box = at.box;
        // Every label keeps off the figure's marks; `avoid_lines` keeps it
        // a little further from the member lines as well.
        // Text over text is the worst: any of it counts more than a mark.
        // The overlap first, then the marks, each only as far as the best
        // cost so far: a place that reaches it cannot be better.
        double text_cost = 0.0, marks = 0.0;
        if (best) {
            text_cost = 1e4 * overlap_below(st, box, pad, best->first);
            if (text_cost >= best->first) continue;
        } else {
            text_cost = 1e4 * overlap(st, box, pad);
        }
        // A text run on into another on its line costs as a pixel of
        // text over text.
        if (runs_into(st, box, value)) {
            text_cost += 1e4;
            if (best && text_cost >= best->first) continue;
        }
        if (avoid_lines) {
            // Marks at or above what is left of the bound (a hair more, for
            // its rounding) make the place cost at least the bound.
            const double left = best ? (best->first - text_cost) * (1.0 + 1e-9) : INF;
            marks = line_cover_below(st, box, left);
            if (marks >= left) continue;
        } else if (keep_off_marks && on_mark(st, box)) {
            marks = (box.x1 - box.x0) * (box.y1 - box.y0);
        }
        const double cover = text_cost + marks;
        if (cover == 0.0) return Found{xy, box, true};
        if (!best || cover < best->first) best = {cover, Found{xy, box, false}};
    }
    return best->second;
}

}  // namespace draw::placement
