// The member forces of a force diagram.  Each value is printed over its own
// member's span (its box's extent along the member within the member's
// length, beside the member and nearer it than any member of another
// force), so that a student can say which member it belongs to.  Where
// the values cannot all be placed so, the figure keeps what it is for: the
// largest tension and the largest compression of the top chord, of the
// bottom chord and of the web come first, on a thin leader from the
// middle of their member where they find no room beside it, then every other
// value that fits; the rest are given in the Member forces table, and a
// note at the foot of the figure says so; a figure of a long truss's left
// end names those of the whole truss's largest values it does not show
// (at mid-span) with a member that carries each.  A chain of members (a cable),
// whose segments are shorter than their values, has each value nearer its
// own segment than any other instead.
#include "core/numtext.hpp"
#include "draw/placement.hpp"
#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/figure_forces_groups.hpp"
#include "ui_tk/figure_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::detail {

namespace {

Box grown(const Box& b, double dx, double dy) { return {b.x0 - dx, b.y0 - dy, b.x1 + dx, b.y1 + dy}; }

double to_segment(Pt c, Pt a, Pt b) {
    const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double u = L2 == 0.0 ? 0.0 : std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0);
    return std::hypot(c.x - a.x - u * (b.x - a.x), c.y - a.y - u * (b.y - a.y));
}

double cross(Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The distance between segments p–q and a–b (0 where they cross).
double segment_gap(Pt p, Pt q, Pt a, Pt b) {
    const double d1 = cross(p, q, a), d2 = cross(p, q, b), d3 = cross(a, b, p), d4 = cross(a, b, q);
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
        return 0.0;
    return std::min({to_segment(a, p, q), to_segment(b, p, q), to_segment(p, a, b), to_segment(q, a, b)});
}

// How far `box` lies from segment a–b (0 where it meets it).
double box_gap(const Box& box, Pt a, Pt b) {
    if (draw::placement::seg_meets_box(a, b, box)) return 0.0;
    const auto to_box = [&](Pt p) {
        return std::hypot(std::max({box.x0 - p.x, 0.0, p.x - box.x1}), std::max({box.y0 - p.y, 0.0, p.y - box.y1}));
    };
    double best = std::min(to_box(a), to_box(b));
    for (const Pt& c : {Pt{box.x0, box.y0}, Pt{box.x1, box.y0}, Pt{box.x0, box.y1}, Pt{box.x1, box.y1}})
        best = std::min(best, to_segment(c, a, b));
    return best;
}

// The extent of `box` along member a–b (from a) and its distance from the
// member's line (0 where the line crosses it); none for a member of no
// length.
struct Extent {
    double lo, hi, off, length;
};
std::optional<Extent> extent_along(const Box& box, Pt a, Pt b) {
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (L == 0.0) return std::nullopt;
    const Pt u{(b.x - a.x) / L, (b.y - a.y) / L};
    double lo = 1e300, hi = -1e300, across_lo = 1e300, across_hi = -1e300;
    for (const Pt& q : {Pt{box.x0, box.y0}, Pt{box.x1, box.y0}, Pt{box.x0, box.y1}, Pt{box.x1, box.y1}}) {
        const double along = (q.x - a.x) * u.x + (q.y - a.y) * u.y;
        const double across = -(q.x - a.x) * u.y + (q.y - a.y) * u.x;
        lo = std::min(lo, along), hi = std::max(hi, along);
        across_lo = std::min(across_lo, across), across_hi = std::max(across_hi, across);
    }
    const double off = across_lo > 0.0 ? across_lo : across_hi < 0.0 ? -across_hi : 0.0;
    return Extent{lo, hi, off, L};
}

// Whether the line of member `own` parts a value centred at c from member
// `other`: the point of `other` nearest c lies on that line (within a
// pixel) or beyond it.
bool parted(const AxialLabel& own, Pt c, const AxialLabel& other) {
    const Pt a = own.a, b = own.b, p = other.a, q = other.b;
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (L == 0.0) return false;
    const auto side = [&](Pt x) { return cross(a, b, x) / L; };
    const double L2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
    const double u = L2 == 0.0 ? 0.0 : std::clamp(((c.x - p.x) * (q.x - p.x) + (c.y - p.y) * (q.y - p.y)) / L2, 0.0, 1.0);
    const double se = side({p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)}), sc = side(c);
    return std::fabs(se) < 1.0 || (sc > 0.0) != (se > 0.0);
}

// Whether `box` lies over the span of member a–b: its extent along the
// member within the member's length, and no further than `reach` from the
// member's line.
bool over_span(const Box& box, Pt a, Pt b, double reach) {
    const auto e = extent_along(box, a, b);
    return e && e->lo >= 0.0 && e->hi <= e->length && e->off <= reach;
}

// Whether `box` stands close beside member a–b: its middle over the
// member's length and no further than `reach` from the member's line (a
// cable's segment, shorter than its value).
bool close_beside(const Box& box, Pt a, Pt b, double reach) {
    const auto e = extent_along(box, a, b);
    if (!e) return false;
    const double mid = (e->lo + e->hi) / 2.0;
    return mid >= 0.0 && mid <= e->length && e->off <= reach;
}

}  // namespace

// A member on the outline of the truss, less steep than 45°, with every
// joint on one side of it, is a chord: the top chord where the joints lie
// below it, the bottom chord where they lie above.  Every other member is
// part of the web.
std::vector<Group> groups_of(const std::vector<AxialLabel>& labels) {
    // A joint's side of a member is an affine function of the joint, so
    // its extremes over the joints are those over their convex hull's
    // corners: each member is measured against those alone (a truss's
    // outline has few), not against every joint.
    if (labels.empty()) return {};
    std::vector<Pt> ends;
    ends.reserve(2 * labels.size());
    for (const AxialLabel& al : labels) ends.push_back(al.a), ends.push_back(al.b);
    std::sort(ends.begin(), ends.end(), [](Pt p, Pt q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
    std::vector<Pt> hull;
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t start = hull.size();
        for (const Pt& p : ends) {
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0.0) hull.pop_back();
            hull.push_back(p);
        }
        hull.pop_back();
        std::reverse(ends.begin(), ends.end());
    }
    std::vector<Group> out;
    for (const AxialLabel& al : labels) {
        Pt a = al.a, b = al.b;
        if (b.x < a.x) std::swap(a, b);
        const double L = std::hypot(b.x - a.x, b.y - a.y);
        if (L == 0.0 || std::fabs(b.y - a.y) >= std::fabs(b.x - a.x)) {
            out.push_back(WEB);
            continue;
        }
        // Pixels grow downwards: a joint below a left-to-right member has a
        // positive cross product.
        bool below = false, above = false;
        for (const Pt& p : hull) {
            const double c = cross(a, b, p) / L;
            if (c > 0.5) below = true;
            if (c < -0.5) above = true;
        }
        out.push_back(below && !above ? TOP_CHORD : above && !below ? BOTTOM_CHORD : WEB);
    }
    return out;
}

namespace {


struct Placed {
    Pt point;
    FontSpec font;
    Box bg;
    std::optional<std::pair<Pt, Pt>> leader;
    bool turned = false;  // drawn a quarter turn, along a steep member
};

// The leaders drawn so far, indexed by where they run.
using Leaders = draw::placement::Indexed<draw::placement::Seg>;

// The box of half-width `dx` and half-height `dy` about p.
Box about(Pt p, double dx, double dy) { return {p.x - dx, p.y - dy, p.x + dx, p.y + dy}; }

class Placer {
public:
    // `span`: each value over its own member's span; else (a chain of
    // members: a cable) only nearer its own member than any other.
    // `leaders`: the leaders of the values placed so far.
    // `letters`: the boxes of the joint letters.
    //
    // Every test of a place against the members, the letters and the
    // leaders asks only those near it (each store indexed by a grid of
    // cells), not every one of the figure: the answers are those of a scan
    // of all of them.
    // `fixed_marks`: the figure's marks before any leader is drawn.
    // `forces`: the text boxes of the values placed so far; `grounds`:
    // their white grounds, the boxes they added to the placed labels.
    Placer(RenderContext& ctx, Canvas& d, const std::vector<AxialLabel>& labels, double s, bool span,
           const Leaders& leaders, const draw::placement::Indexed<Box>& forces,
           const draw::placement::Indexed<Box>& grounds, const std::vector<Box>& letters,
           const draw::placement::Indexed<draw::placement::Seg>& fixed_marks,
           const std::vector<AxialLabel>& bare = {})
        : ctx_(ctx), d_(d), labels_(labels), s_(s), span_(span), leaders_(leaders), forces_(forces),
          grounds_(grounds), letters_(letters), fixed_marks_(fixed_marks), sizes_(static_cast<std::size_t>(std::max(0.0, std::trunc(11.0 * s) - std::trunc(8.0 * s))) + 1),
          blocked_(labels.size()), start_clear_(labels.size() * STARTS, -1), own_(labels.size()),
          own_turned_(labels.size()) {
        // (The members drawn without a value are bars the values keep off
        // too, after the labels' own.)
        bars_.reserve(labels.size() + bare.size());
        bars_.insert(bars_.end(), labels.begin(), labels.end());
        bars_.insert(bars_.end(), bare.begin(), bare.end());
        members_.reserve(bars_.size());
        for (const AxialLabel& al : bars_) members_.push_back({al.a, al.b});
    }

    // Beside its own member, at the largest size from `largest` (11 px
    // where not given) down to `least` (8 px) that finds a free place.
    std::optional<Placed> beside(std::size_t k, std::optional<double> largest = std::nullopt,
                                 std::optional<double> least = std::nullopt) const {
        const AxialLabel& al = labels_[k];
        double L = std::hypot(al.b.x - al.a.x, al.b.y - al.a.y);
        if (L == 0.0) L = 1.0;
        const Pt n{-(al.b.y - al.a.y) / L, (al.b.x - al.a.x) / L};
        const double most = largest.value_or(std::trunc(11.0 * s_)), fewest = least.value_or(std::trunc(8.0 * s_));
        // On a document's last drawing (lead_across) a value that finds no
        // place upright beside a steep member (within 30 degrees of the
        // vertical: a deep truss's web) may stand turned along it.
        const bool may_turn =
            ctx_.lead_across && span_ && std::fabs(al.b.x - al.a.x) <= 0.577 * std::fabs(al.b.y - al.a.y);
        bool upright_room = true, turned_room = may_turn;
        // Over its member's span a value's box, which reaches along the
        // member by its width and height seen along it, fits within the
        // member's length: a member shorter than that at every size has no
        // place (looked at before the places are).
        if (span_ && L > 0.0) {
            const double along_x = std::fabs(al.b.x - al.a.x) / L, along_y = std::fabs(al.b.y - al.a.y) / L;
            // (Beyond the rounding of the extent that over_span measures.)
            const double slack = 1e-9 * (L + std::fabs(al.a.x) + std::fabs(al.a.y) + std::fabs(al.b.x) + std::fabs(al.b.y));
            bool room = false, room_turned = false;
            for (double size = most; size >= fewest && !(room && (room_turned || !may_turn)); size -= 1.0) {
                const TextMetrics m = d_.measurer().metrics({size, "sans", "bold"}, al.text);
                room = room || m.advance * along_x + (m.ascent + m.descent) * along_y <= L + slack;
                room_turned = room_turned || m.advance * along_y + (m.ascent + m.descent) * along_x <= L + slack;
            }
            upright_room = room;
            turned_room = may_turn && room_turned;
            if (!upright_room && !turned_room) return std::nullopt;
        }
        // The places nearer this member than any other: found once for
        // every size and pass (the members never move).
        std::optional<std::vector<Pt>>& kept = own_[k];
        if (!kept) {
            kept.emplace();
            for (double t : {0.5, 0.44, 0.56, 0.38, 0.62, 0.3, 0.7, 0.22, 0.78, 0.15, 0.85}) {
                const Pt p{al.a.x + t * (al.b.x - al.a.x), al.a.y + t * (al.b.y - al.a.y)};
                std::vector<Pt> cands{p};
                for (double o : {14.0, 20.0, 26.0, 32.0, 38.0, 46.0})
                    for (double sign : {1.0, -1.0})
                        cands.push_back({p.x + sign * o * s_ * n.x, p.y + sign * o * s_ * n.y});
                // Only places nearer this member than any other, so that
                // each value is read as its own member's (two members of
                // one force each have their own).
                for (const Pt& c : cands)
                    if (nearest_own(k, c)) kept->push_back(c);
            }
        }
        const std::vector<Pt>& own = *kept;
        if (own.empty()) return std::nullopt;
        // (A pixel and more inside the 40 px the value may stand off its
        // member, so that a box measured a pixel apart still reads so.)
        const double reach = 40.0 * s_ - 2.0;
        // A chain's value keeps close beside its own segment, where it is
        // read as that segment's.
        const double close = 24.0 * s_ - 2.0;
        const auto fits = [&](const Box& b, bool turned = false) {
            return (span_ ? over_span(b, al.a, al.b, reach) : close_beside(b, al.a, al.b, close) && apart_on_line(b)) &&
                   reads_own(k, b, turned) && off_symbols(b) && off_letters(b) && nearer_than_letters(k, b) &&
                   off_supports(k, b);
        };
        for (double size = most; size >= fewest && upright_room; size -= 1.0) {
            const FontSpec font{size, "sans", "bold"};
            std::vector<Pt> cands;
            for (const Pt& c : own)
                if (fits(d_.text_box(c, "mm", al.text, font))) cands.push_back(c);
            if (cands.empty()) continue;
            Fit f = fit(ctx_, d_, cands, al.text, font, "mm", 3.0, false);
            // The first free place is the one taken, unless its background
            // would cover a leader drawn before or it comes too near a text
            // placed before it: then the first free place that does
            // neither, one by one.
            if (f.free && (over_leader(grown(f.box, 3.0, 2.0)) || !apart_from_texts(f.box))) {
                f.free = false;
                for (const Pt& c : cands) {
                    const Fit g = fit(ctx_, d_, {c}, al.text, font, "mm", 3.0, false);
                    if (g.free && !over_leader(grown(g.box, 3.0, 2.0)) && apart_from_texts(g.box)) {
                        f = g;
                        break;
                    }
                }
            }
            if (f.free && fits(f.box) &&
                nearest_own(k, {(f.box.x0 + f.box.x1) / 2.0, (f.box.y0 + f.box.y1) / 2.0}))
                return Placed{f.point, font, grown(f.box, 3.0, 2.0), {}};
        }
        // Turned, its box as tall as the value is wide: closer beside its
        // member (a turned value is narrow), and from more places along
        // it, as the room between a deep truss's web members widens
        // towards one end.  (Its ground 2 px wider each side and 3 px
        // taller, as an upright value's is 3 px wider and 2 px taller.)
        std::optional<std::vector<Pt>>& kept_turned = own_turned_[k];
        if (turned_room && !kept_turned) {
            kept_turned.emplace();
            for (double t : {0.5, 0.42, 0.58, 0.34, 0.66, 0.26, 0.74, 0.18, 0.82, 0.1, 0.9}) {
                const Pt p{al.a.x + t * (al.b.x - al.a.x), al.a.y + t * (al.b.y - al.a.y)};
                for (double o : {10.0, 12.0, 14.0, 17.0, 20.0, 24.0, 28.0})
                    for (double sign : {1.0, -1.0})
                        if (const Pt c{p.x + sign * o * s_ * n.x, p.y + sign * o * s_ * n.y}; nearest_own(k, c))
                            kept_turned->push_back(c);
            }
        }
        for (double size = most; size >= fewest && turned_room; size -= 1.0) {
            const FontSpec font{size, "sans", "bold"};
            const auto box_at = [&](Pt c) { return d_.turned_text_box(c, al.text, font); };
            for (const Pt& c : *kept_turned) {
                if (!fits(box_at(c), true)) continue;
                const draw::placement::Found f = draw::placement::fit_one(ctx_, d_.width(), d_.height(), c, box_at,
                                                                          3.0, false, true, 2.0 * s_, true);
                if (f.free && fits(f.box, true) && !over_leader(grown(f.box, 2.0, 3.0)) && apart_from_texts(f.box) &&
                    nearest_own(k, {(f.box.x0 + f.box.x1) / 2.0, (f.box.y0 + f.box.y1) / 2.0}))
                    return Placed{f.point, font, grown(f.box, 2.0, 3.0), {}, true};
            }
        }
        return std::nullopt;
    }

    // Whether a value centred at c lies nearer member k than any other
    // member, of any force, by 2 px (times s) and a pixel more for the
    // rounding of the drawn box: a value about as near two members (two
    // diagonals meeting at a joint) reads as either's.
    bool nearest_own(std::size_t k, Pt c) const {
        const double mine = to_segment(c, labels_[k].a, labels_[k].b);
        const double r = mine + 2.0 * s_ + 1.0;
        return !members_.visit(about(c, r, r), [&](std::uint32_t o) {
            return o != k && to_segment(c, bars_[o].a, bars_[o].b) < r;
        });
    }

    // Whether a value's box reads as member k's: nearer it, by its edge,
    // than any other member and any reaction's arrow, by a margin, and a
    // gap off every other member (a value hugging the next member reads
    // as that one's).  Members drawn over one another, between the same
    // joints, share their places.
    //
    // A member on the value's own side of its member's line (a vertical
    // that the diagonal meets, with the value between the two) is farther
    // off by half the value's height at least: about as far from either,
    // the value reads as the vertical's.  One that the line parts from the
    // value (the web inside a chord whose value stands outside) needs only
    // the margin.
    bool reads_own(std::size_t k, const Box& b, bool turned = false) const {
        const AxialLabel& al = labels_[k];
        const double mine = box_gap(b, al.a, al.b);
        // (Nearer by 3.5 px at least: a value nearly as near another bar
        // stands between the two.  A turned value's height is its width.)
        const double margin = 3.5 * s_, apart = 2.0 * s_,
                     clear = std::max(margin, 0.5 * (turned ? b.x1 - b.x0 : b.y1 - b.y0));
        const double r = std::max(mine + clear, apart);
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const bool other_nearer = members_.visit(grown(b, r, r), [&](std::uint32_t o) {
            const AxialLabel& ol = bars_[o];
            if (o == k || (to_segment(ol.a, al.a, al.b) < 1.0 && to_segment(ol.b, al.a, al.b) < 1.0)) return false;
            const double other = box_gap(b, ol.a, ol.b);
            if (other < mine + margin || other < apart) return true;
            return other < mine + clear && !parted(al, c, ol);
        });
        return !other_nearer && !nearer_a_reaction(k, b);
    }

    // Whether a value's box comes within 2 px (times s) of a member other
    // than k.
    bool hugs_another(std::size_t k, const Box& b) const {
        const AxialLabel& al = labels_[k];
        const double r = 2.0 * s_;
        return members_.visit(grown(b, r, r), [&](std::uint32_t o) {
            const AxialLabel& ol = bars_[o];
            if (o == k || (to_segment(ol.a, al.a, al.b) < 1.0 && to_segment(ol.b, al.a, al.b) < 1.0)) return false;
            return box_gap(b, ol.a, ol.b) < r;
        });
    }

    // Whether a value's box lies nearer a reaction's arrow than member k,
    // or close by one, where it reads as that reaction's value.
    bool nearer_a_reaction(std::size_t k, const Box& b) const {
        const double mine = box_gap(b, labels_[k].a, labels_[k].b);
        for (const auto& [tail, tip] : ctx_.reaction_arrows) {
            const double other = box_gap(b, tail, tip);
            if (other < mine + 2.0 * s_ || other < 4.0 * s_) return true;
        }
        return false;
    }

    // A short way off its member, outwards from a chord, joined to the
    // member's middle by a leader that crosses no mark and no label.
    // (At the sizes from `largest` down to `least`, as beside.)
    //
    // `anywhere`: the last try for a value that found no place so: its
    // leader may go to either side of a chord too, and fan out to within
    // 12° of the member, into a free panel's interior or out past the
    // truss.
    std::optional<Placed> on_leader(std::size_t k, Group group, std::optional<double> largest = std::nullopt,
                                    std::optional<double> least = std::nullopt, bool anywhere = false) const {
        const AxialLabel& al = labels_[k];
        double L = std::hypot(al.b.x - al.a.x, al.b.y - al.a.y);
        if (L == 0.0) L = 1.0;
        // Straight out of a chord, else fanned to either side (a leader
        // finds its way between the joint letters); either way across a
        // web member.
        std::vector<Pt> normals;
        if (group == TOP_CHORD) normals = {{0.0, -1.0}};
        else if (group == BOTTOM_CHORD) normals = {{0.0, 1.0}};
        else normals = {{-(al.b.y - al.a.y) / L, (al.b.x - al.a.x) / L}, {(al.b.y - al.a.y) / L, -(al.b.x - al.a.x) / L}};
        const std::vector<double> fan{0.0, -10.0, 10.0, -20.0, 20.0, -30.0, 30.0, -40.0, 40.0, -50.0, 50.0};
        const std::vector<double> steep{-60.0, 60.0, -70.0, 70.0, -78.0, 78.0};
        std::vector<Pt> dirs;
        const auto turned = [&](const std::vector<double>& degs, const std::vector<Pt>& ns) {
            for (double deg : degs)
                for (const Pt& n : ns) {
                    const double c = std::cos(deg * std::numbers::pi / 180.0), sn = std::sin(deg * std::numbers::pi / 180.0);
                    dirs.push_back({n.x * c - n.y * sn, n.x * sn + n.y * c});
                }
        };
        // (The last try only where the first ones did not look: they found
        // nothing, and what they met is still there.)
        if (!anywhere) {
            turned(fan, normals);
        } else {
            turned(steep, normals);
            if (group != WEB) turned(fan, {{-normals[0].x, -normals[0].y}}), turned(steep, {{-normals[0].x, -normals[0].y}});
        }
        // The leader starts at the member's middle, or a little to either
        // side of it (within the middle fifth) where the joint letters
        // leave a gap there.
        for (double size = largest.value_or(std::trunc(11.0 * s_)); size >= least.value_or(std::trunc(8.0 * s_));
             size -= 1.0) {
            const FontSpec font{size, "sans", "bold"};
            // Measured once: each place only moves the box (as fit() does).
            const TextMetrics metrics = d_.measurer().metrics(font, al.text);
            const std::function<Box(Pt)> box_at = [&](Pt xy) { return place_text(metrics, xy, "mm").box; };
            const double size_step = std::trunc(11.0 * s_) - size;
            std::size_t slot = size_step >= 0.0 && size_step < static_cast<double>(sizes_)
                                   ? static_cast<std::size_t>(size_step) * PER_SIZE
                                   : NO_SLOT;
            for (double r : {24.0, 32.0, 40.0, 50.0, 60.0, 72.0, 84.0, 96.0})
                for (std::size_t ti = 0; ti < STARTS; ++ti) {
                    const double t = START_AT[ti];
                    const Pt from{al.a.x + t * (al.b.x - al.a.x), al.a.y + t * (al.b.y - al.a.y)};
                    // Never where another member passes (the crossing of
                    // an X-braced panel): the leader would read as that
                    // member's as well.
                    const std::size_t first_slot = slot;
                    if (slot != NO_SLOT) slot += DIRS;
                    if (!start_clear(k, ti, from)) continue;
                    for (std::size_t di = 0; di < dirs.size(); ++di) {
                        const Pt& u = dirs[di];
                        const Pt c{from.x + u.x * r * s_, from.y + u.y * r * s_};
                        std::int8_t* known =
                            first_slot != NO_SLOT ? &slot_of(k, first_slot + (anywhere ? FIRST_DIRS : 0) + di) : nullptr;
                        if (known != nullptr && (on_fixed_mark(*known, c, box_at) || *known == BLOCKED)) continue;
                        const draw::placement::Found f =
                            known != nullptr && labels_before_ != nullptr
                                ? fit_off_fixed(c, box_at)
                                : draw::placement::fit_one(ctx_, d_.width(), d_.height(), c, box_at, 3.0, false,
                                                           true, 2.0 * ctx_.s);
                        if (!f.free) continue;
                        const Box bg = grown(f.box, 3.0, 2.0);
                        if (over_leader(bg) || !apart_from_texts(f.box) ||
                            (!span_ && (!apart_on_line(f.box) || !off_supports(k, f.box))) || on_a_support(f.box) ||
                            !off_marks_exactly(f.box))
                            continue;
                        if (known != nullptr ? !clear_of_what_stays(*known, k, f.box, from)
                                             : nearer_a_reaction(k, f.box) || hugs_another(k, f.box) ||
                                                   !off_letters(f.box))
                            continue;
                        const Pt end{std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)};
                        if (std::hypot(end.x - from.x, end.y - from.y) < 6.0 * s_ || !clear(from, end)) continue;
                        return Placed{f.point, font, bg, std::pair{from, end}};
                    }
                }
        }
        return std::nullopt;
    }

    // A document's last try for a value that found no place beside its
    // member nor on a leader within its panels (a deep truss's web member
    // boxed in by its neighbours, narrower than its value): on a longer
    // leader that may cross the lines of other members on its way out to
    // free room (beyond a chord, or a wider panel), each squarely and clear
    // of their joints, so that it is read across them to its own member.
    // The nearest free room, by the leader crossing the fewest members.
    std::optional<Placed> on_leader_across(std::size_t k, std::optional<double> largest = std::nullopt,
                                           std::optional<double> least = std::nullopt) const {
        const AxialLabel& al = labels_[k];
        constexpr int TURNS = 36;
        for (double size = largest.value_or(std::trunc(11.0 * s_)); size >= least.value_or(std::trunc(8.0 * s_));
             size -= 1.0) {
            const FontSpec font{size, "sans", "bold"};
            const TextMetrics metrics = d_.measurer().metrics(font, al.text);
            const std::function<Box(Pt)> box_at = [&](Pt xy) { return place_text(metrics, xy, "mm").box; };
            for (double r : {40.0, 56.0, 72.0, 90.0, 110.0, 130.0, 150.0, 175.0, 200.0}) {
                std::optional<Placed> best;
                int fewest = 3;
                for (std::size_t ti = 0; ti < STARTS && fewest > 0; ++ti) {
                    const double t = START_AT[ti];
                    const Pt from{al.a.x + t * (al.b.x - al.a.x), al.a.y + t * (al.b.y - al.a.y)};
                    if (!start_clear(k, ti, from)) continue;
                    for (int turn = 0; turn < TURNS && fewest > 0; ++turn) {
                        const double th = 2.0 * std::numbers::pi * turn / TURNS;
                        const Pt c{from.x + std::cos(th) * r * s_, from.y - std::sin(th) * r * s_};
                        const draw::placement::Found f = draw::placement::fit_one(
                            ctx_, d_.width(), d_.height(), c, box_at, 3.0, false, true, 2.0 * ctx_.s);
                        if (!f.free) continue;
                        const Box bg = grown(f.box, 3.0, 2.0);
                        if (over_leader(bg) || !apart_from_texts(f.box) || on_a_support(f.box) ||
                            !off_marks_exactly(f.box) || nearer_a_reaction(k, f.box) || hugs_another(k, f.box) ||
                            !off_letters(f.box))
                            continue;
                        const Pt end{std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)};
                        if (std::hypot(end.x - from.x, end.y - from.y) < 6.0 * s_) continue;
                        if (const std::optional<int> n = crossings_across(k, from, end); n && *n < fewest) {
                            fewest = *n;
                            best = Placed{f.point, font, bg, std::pair{from, end}};
                        }
                    }
                }
                if (best) return best;
            }
        }
        return std::nullopt;
    }

    // The labels every pass of the leaders starts from (those placed before
    // the values, and the lines kept for the note): a leader's place that
    // meets one is never free.  Given before the first leader is tried.
    void labels_before(const draw::placement::Indexed<Box>& placed) const { labels_before_ = &placed; }

    // What is known of a leader's place of label k by its slot (the size,
    // distance, start and direction it is tried at): the tests of a place
    // that ask only what stays put while the values are placed (the
    // figure's marks drawn before any leader and the discs, the labels
    // placed before the values, the members, the joint letters and the
    // reactions) are asked once, in the order
    // the search asks them (the members, letters and reactions only of a
    // place the pass's labels and leaders leave free), and a place that
    // fails one is never tried again, in any pass (the marks and labels
    // only grow within one).
    enum Known : std::int8_t { UNASKED = -1, CLEAR = 0, ON_MARK = 1, OFF_MARKS = 2, BLOCKED = 3 };
    std::int8_t& slot_of(std::size_t k, std::size_t slot) const {
        std::vector<std::int8_t>& memo = blocked_[k];
        if (memo.empty()) memo.assign(sizes_ * PER_SIZE, UNASKED);
        return memo[slot];
    }

    // Whether the box of a value on a leader at c, at a place given by
    // `box_at`, meets one of the figure's marks drawn before any leader,
    // or a label placed before the values.
    bool on_fixed_mark(std::int8_t& known, Pt c, const std::function<Box(Pt)>& box_at) const {
        if (known == UNASKED) {
            if (!fixed_) {
                // (Each store entered afresh, all at once: a store grown
                // item by item keeps its cells apart, slower to look in,
                // and these are asked of every place tried.)
                fixed_.emplace();
                fixed_->s = ctx_.s;
                fixed_->marks = fixed_marks_.items();
                fixed_->discs = ctx_.discs.items();
                if (labels_before_ != nullptr) fixed_->placed = labels_before_->items();
            }
            // (A place whose text runs into a text placed before the
            // values, on its line, is never free either: those texts too
            // stay put while the values are placed.)
            const draw::placement::Found f = draw::placement::fit_one(*fixed_, d_.width(), d_.height(), c, box_at,
                                                                      3.0, false, true, 2.0 * ctx_.s);
            known = f.free && !draw::placement::runs_into(ctx_, f.box, false) ? OFF_MARKS : ON_MARK;
        }
        return known == ON_MARK;
    }

    // fit_box of a leader's place at c in the figure as it stands, for a
    // place known off the fixed marks (on_fixed_mark), given after the
    // labels before the values: its box is on no placed box and no mark
    // where it is on no white ground of the values placed in the pass (the
    // placed boxes past the labels before the values) and meets no leader
    // of theirs (the marks past the fixed ones), as asked with a pad of 3
    // px, on the marks grown by a pixel (times s) and 2 px (times s) off
    // the edge.
    draw::placement::Found fit_off_fixed(Pt c, const std::function<Box(Pt)>& box_at) const {
        draw::placement::Found f = draw::placement::moved_inside(d_.width(), d_.height(), c, box_at, 2.0 * ctx_.s);
        const Box& b = f.box;
        constexpr double pad = 3.0;
        // (overlap's sum is 0 where no box adds to it.)
        const bool on_ground = grounds_.visit(grown(b, pad + 1.0, pad + 1.0), [&](std::uint32_t k) {
            const Box& p = grounds_[k];
            const double w = std::min(b.x1, p.x1) - std::max(b.x0, p.x0) + pad;
            const double h = std::min(b.y1, p.y1) - std::max(b.y0, p.y0) + pad;
            return w > 0.0 && h > 0.0 && w * h > 0.0;
        });
        // (A box of no area costs nothing on a mark.)
        f.free = !on_ground && ((b.x1 - b.x0) * (b.y1 - b.y0) == 0.0 ||
                                draw::placement::crossings(leaders_, grown(b, ctx_.s, ctx_.s), 1) == 0);
        return f;
    }

    // Whether a value's box on a leader from `from` (off the fixed marks)
    // reads as member k's among the members, letters and reactions, and its
    // leader is long enough and crosses no disc, member line or fixed mark.
    bool clear_of_what_stays(std::int8_t& known, std::size_t k, const Box& box, Pt from) const {
        if (known == OFF_MARKS) {
            bool clear = !nearer_a_reaction(k, box) && !hugs_another(k, box) && off_letters(box);
            if (clear) {
                const Box bg = grown(box, 3.0, 2.0);
                const Pt end{std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)};
                clear = std::hypot(end.x - from.x, end.y - from.y) >= 6.0 * s_ && clear_of_fixed(from, end);
            }
            known = clear ? CLEAR : BLOCKED;
        }
        return known == CLEAR;
    }

    // Whether a value's box comes within 2 px (times s) of the room an
    // upright support's symbol takes below its joint.
    bool on_a_support(const Box& b) const {
        const Box near = grown(b, 2.0 * s_, 2.0 * s_);
        return std::any_of(ctx_.support_symbols.begin(), ctx_.support_symbols.end(), [&](const Box& sym) {
            return near.x0 < sym.x1 && sym.x0 < near.x1 && near.y0 < sym.y1 && sym.y0 < near.y1;
        });
    }

    // Whether a value's box keeps a pixel (times s) off every mark, by the
    // exact meeting of each stroke with the box: the sampled test of a
    // place misses a stroke that clips only its corner (a wide segment's
    // edge running past a value on a leader).
    bool off_marks_exactly(const Box& b) const {
        const Box near = grown(b, ctx_.s, ctx_.s);
        ctx_.marks.near(near, met_);
        return std::none_of(met_.begin(), met_.end(), [&](std::uint32_t m) {
            return draw::placement::seg_meets_box(ctx_.marks[m].first, ctx_.marks[m].second, near);
        });
    }

    // Whether a value's box keeps a gap off every mark that is not part of
    // a member's line: a support's triangle, rollers and hatching, which a
    // value touching reads as run into.
    bool off_symbols(const Box& b) const {
        if (on_a_support(b)) return false;
        const Box near = grown(b, 2.0 * s_, 2.0 * s_);
        // (The marks met first, then the members about each: one store's
        // query at a time.)
        ctx_.marks.near(near, met_);
        const double r = 1.5 * s_;
        for (const std::uint32_t m : met_) {
            const auto& mark = ctx_.marks[m];
            const auto& p = mark.first;
            const auto& q = mark.second;
            if (!draw::placement::seg_meets_box(p, q, near)) continue;
            const bool on_a_member = members_.visit(about(p, r, r), [&](std::uint32_t o) {
                return to_segment(p, bars_[o].a, bars_[o].b) < r && to_segment(q, bars_[o].a, bars_[o].b) < r;
            });
            if (!on_a_member) return false;
        }
        return true;
    }

    // Whether a chain's value (a cable's) keeps 5 px, times s, off every
    // support's glyph, and further off it than off its own segment: under
    // a support's hatching it reads as the support's, not its segment's.
    // (A truss's values keep off the marks alone.)
    bool off_supports(std::size_t k, const Box& b) const {
        if (span_) return true;
        const double own = box_gap(b, labels_[k].a, labels_[k].b);
        for (const Box& g : supports_) {
            const double dx = std::max({g.x0 - b.x1, b.x0 - g.x1, 0.0}), dy = std::max({g.y0 - b.y1, b.y0 - g.y1, 0.0});
            if (std::hypot(dx, dy) < std::max(5.0 * s_, own)) return false;
        }
        return true;
    }

    // The boxes round the supports' glyphs (a pin's or a roller's triangle
    // and its base's hatching), of a chain's figure.
    void set_supports(std::vector<Box> boxes) { supports_ = std::move(boxes); }

    // Whether a value's box keeps clear of every joint letter: a letter's
    // width and more off one on its line, where the two would read as one
    // text ("G 20.83 (T)"), and a gap off any other.  (The boxes measured
    // here and the ones drawn differ by the glyphs' bearings: a margin of
    // a pixel or two keeps the drawn ones apart as well.)  A truss's
    // value keeps out of the letters' rows too (in_a_letter_row).
    bool off_letters(const Box& b) const {
        if (span_ && in_a_letter_row(letters_.items(), b, s_)) return false;
        // A letter too close on the value's line lies within 10 px (times
        // s) of it across, one too close elsewhere within 5 px.
        return !letters_.visit(grown(b, 10.0 * s_, 5.0 * s_), [&](std::uint32_t k) {
            const Box& l = letters_[k];
            const double shared = std::min(b.y1, l.y1) - std::max(b.y0, l.y0);
            const double across = std::max(b.x0 - l.x1, l.x0 - b.x1);
            const double apart = std::hypot(std::max({b.x0 - l.x1, 0.0, l.x0 - b.x1}),
                                            std::max({b.y0 - l.y1, 0.0, l.y0 - b.y1}));
            return (shared > 0.4 * (l.y1 - l.y0) && across < 10.0 * s_) || apart < 5.0 * s_;
        });
    }

    // Whether a value's box lies nearer its own member than any joint
    // letter: beside its member, not out past the letters of its joints (a
    // chord's value in a row of its own beyond them reads as no member's,
    // or a letter's).
    bool nearer_than_letters(std::size_t k, const Box& b) const {
        const double mine = box_gap(b, labels_[k].a, labels_[k].b);
        return !letters_.visit(grown(b, mine, mine), [&](std::uint32_t q) {
            const Box& l = letters_[q];
            return std::hypot(std::max({b.x0 - l.x1, 0.0, l.x0 - b.x1}), std::max({b.y0 - l.y1, 0.0, l.y0 - b.y1})) < mine;
        });
    }

    // Whether a value's box of a chain (a cable, whose neighbouring values
    // stand on about one line) keeps 12 px (times s) off every label placed
    // on its line: nearer, the two read as one ("486.30 (T) 480.34 (T)").
    // The joint letters too.
    bool apart_on_line(const Box& b) const {
        const double apart = 12.0 * s_;
        const auto on_line = [&](const Box& o) {
            const double shared = std::min(b.y1, o.y1) - std::max(b.y0, o.y0);
            const double across = std::max(b.x0 - o.x1, o.x0 - b.x1);
            return shared > 0.0 && across < apart;
        };
        // (The boxes placed are the labels' white grounds, 3 px wider each
        // side and 2 px taller than their texts.)
        return !ctx_.placed.visit(grown(b, apart, 0.0),
                                  [&](std::uint32_t k) { return on_line(grown(ctx_.placed[k], -3.0, -2.0)); }) &&
               !letters_.visit(grown(b, apart, 0.0), [&](std::uint32_t k) { return on_line(letters_[k]); });
    }

    // Whether a value's box keeps clear of every text placed before it (a
    // reaction's value, a load's, the other members' values): a gap of 2
    // px (times s) all round, and an em (12 px times s) along its line
    // off every other text, where the two would read as one ("23.90 (T)
    // 26.18 (T)", "20.67 (T) Ay = 20.11 kip", "145.00 (C) A"): on one line
    // wherever their boxes share any height.  (The backgrounds kept in
    // the placed boxes are 3 px wide a side whatever the scale: at a large
    // scale they leave less than that gap.)
    bool apart_from_texts(const Box& b) const {
        const double g = 2.0 * s_, em = 12.0 * s_;
        const auto touches = [&](const Box& o) {
            return std::hypot(std::max({o.x0 - b.x1, 0.0, b.x0 - o.x1}), std::max({o.y0 - b.y1, 0.0, b.y0 - o.y1})) < g;
        };
        const auto on_line = [&](const Box& o) {
            return std::min(b.y1, o.y1) - std::max(b.y0, o.y0) > 0.0 && std::max(o.x0 - b.x1, b.x0 - o.x1) < em;
        };
        const Box near = grown(b, g, g), along{b.x0 - em, b.y0, b.x1 + em, b.y1};
        const auto any = [](const draw::placement::Indexed<Box>& texts, const Box& q, const auto& hit) {
            return texts.visit(q, [&](std::uint32_t k) { return hit(texts[k]); });
        };
        return !any(ctx_.values, near, touches) && !any(ctx_.words, near, touches) && !any(forces_, near, touches) &&
               !any(ctx_.values, along, on_line) && !any(ctx_.words, along, on_line) && !any(forces_, along, on_line);
    }

private:
    // off_others at the leader's start ti on member k, found once for
    // every size and pass (the members never move).
    bool start_clear(std::size_t k, std::size_t ti, Pt from) const {
        std::int8_t& known = start_clear_[k * STARTS + ti];
        if (known < 0) known = off_others(k, from) ? 1 : 0;
        return known == 1;
    }

    // Whether point p on member k lies clear of every other member (but
    // one drawn over it, between the same joints).
    bool off_others(std::size_t k, Pt p) const {
        const AxialLabel& al = labels_[k];
        const double r = 4.0 * s_;
        const bool hidden = within_its_joints(k) > 0.0;
        return !members_.visit(about(p, r, r), [&](std::uint32_t o) {
            const AxialLabel& ol = bars_[o];
            if (o == k || (to_segment(ol.a, al.a, al.b) < 1.0 && to_segment(ol.b, al.a, al.b) < 1.0)) return false;
            // (A member its joints' glyphs hide, a very shallow scissor
            // truss's vertical by its bearing, starts its leader between
            // them: the members meeting its ends pass there, through its
            // joints, not across it.)
            if (hidden && meets_an_end(k, o)) return false;
            return to_segment(p, ol.a, ol.b) < r;
        });
    }

    // Whether member o meets one of member k's ends.
    bool meets_an_end(std::size_t k, std::uint32_t o) const {
        const AxialLabel &al = labels_[k], &ol = bars_[o];
        const auto at = [&](Pt e) {
            return std::hypot(ol.a.x - e.x, ol.a.y - e.y) < 1.5 || std::hypot(ol.b.x - e.x, ol.b.y - e.y) < 1.5;
        };
        return at(al.a) || at(al.b);
    }

    // Of a member so short that the glyphs of its two joints cover its
    // middle (a very shallow scissor truss's vertical by its bearing, a
    // few pixels long): how far from each of its ends a glyph reaches,
    // and a pixel (times s) more; else 0.
    double within_its_joints(std::size_t k) const {
        const AxialLabel& al = labels_[k];
        const double half = std::hypot(al.b.x - al.a.x, al.b.y - al.a.y) / 2.0;
        double reach[2] = {0.0, 0.0};
        for (int e = 0; e < 2; ++e) {
            const Pt J = e == 0 ? al.a : al.b;
            ctx_.discs.visit(about(J, 1.5, 1.5), [&](std::uint32_t q) {
                const Box& disc = ctx_.discs[q];
                if (std::hypot((disc.x0 + disc.x1) / 2.0 - J.x, (disc.y0 + disc.y1) / 2.0 - J.y) < 1.5)
                    reach[e] = std::max(reach[e], std::max(disc.x1 - disc.x0, disc.y1 - disc.y0) / 2.0 + s_);
                return false;
            });
        }
        return reach[0] > half && reach[1] > half ? std::max(reach[0], reach[1]) : 0.0;
    }

    // The part of clear() that asks the discs, the member lines and the
    // figure's marks drawn before any leader.
    bool clear_of_fixed(Pt from, Pt to) const {
        const Box span{std::min(from.x, to.x) - 2.0, std::min(from.y, to.y) - 2.0, std::max(from.x, to.x) + 2.0,
                       std::max(from.y, to.y) + 2.0};
        bool hit = ctx_.discs.visit(span, [&](std::uint32_t k) {
            return seg_hits_box(from, to, ctx_.discs[k]) || draw::placement::seg_meets_box(from, to, ctx_.discs[k]);
        });
        const auto across = [&](const draw::placement::Indexed<draw::placement::Seg>& lines) {
            return lines.visit(span, [&](std::uint32_t k) {
                const auto& [a, b] = lines[k];
                if (to_segment(from, a, b) < 2.0 * s_) return false;
                return segment_gap(from, to, a, b) < 1.5 * s_;
            });
        };
        if (!hit) hit = across(ctx_.segments);
        if (!hit) hit = across(fixed_marks_);
        return !hit;
    }

    // Whether a value's background would cover a leader placed before it.
    bool over_leader(const Box& bg) const {
        const Box b = grown(bg, 1.0, 1.0);
        return leaders_.visit(b, [&](std::uint32_t k) {
            return draw::placement::seg_meets_box(leaders_[k].first, leaders_[k].second, b);
        });
    }

    // A leader of on_leader_across: through no label and across no other
    // leader, as clear() asks, and 6 px (times s) at least off every
    // joint's glyph; it may cross the lines of two other members of the
    // truss at most (of no other mark), each at 30° at least.  How many it
    // crosses; none where it may not run so.
    std::optional<int> crossings_across(std::size_t k, Pt from, Pt to) const {
        const AxialLabel& al = labels_[k];
        const Box span{std::min(from.x, to.x) - 2.0, std::min(from.y, to.y) - 2.0, std::max(from.x, to.x) + 2.0,
                       std::max(from.y, to.y) + 2.0};
        if (ctx_.placed.visit(span, [&](std::uint32_t q) {
                return seg_hits_box(from, to, grown(ctx_.placed[q], 1.0, 1.0)) ||
                       draw::placement::seg_meets_box(from, to, ctx_.placed[q]);
            }))
            return std::nullopt;
        // (A member too short for a start 6 px, times s, off the joints at
        // its ends, a shallow scissor truss's vertical by its bearing: its
        // leader keeps a pixel off their glyphs, and crosses a member out of
        // either 6 px from that joint at least.)
        const double keep = 6.0 * s_;
        const auto own_end = [&](Pt p) {
            return std::hypot(p.x - al.a.x, p.y - al.a.y) < 1.5 || std::hypot(p.x - al.b.x, p.y - al.b.y) < 1.5;
        };
        const auto hemmed = [&](Pt p) { return own_end(p) && std::hypot(p.x - from.x, p.y - from.y) < keep; };
        // (A member its joints' glyphs hide starts its leader inside them:
        // it leaves them by the way it goes, and the members meeting its
        // ends it passes inside their glyphs, where they meet, not across.)
        const double hidden = within_its_joints(k);
        const auto inside_own_glyphs = [&](Pt p) {
            return hidden > 0.0 && (std::hypot(p.x - al.a.x, p.y - al.a.y) < hidden ||
                                    std::hypot(p.x - al.b.x, p.y - al.b.y) < hidden);
        };
        if (ctx_.discs.visit(grown(span, keep, keep), [&](std::uint32_t q) {
                const Box& disc = ctx_.discs[q];
                const Pt c{(disc.x0 + disc.x1) / 2.0, (disc.y0 + disc.y1) / 2.0};
                const double half = std::max(disc.x1 - disc.x0, disc.y1 - disc.y0) / 2.0;
                if (hidden > 0.0 && own_end(c)) return false;
                if (own_end(c) && std::hypot(c.x - from.x, c.y - from.y) < keep + half)
                    return draw::placement::seg_meets_box(from, to, grown(disc, s_, s_));
                return draw::placement::seg_meets_box(from, to, grown(disc, keep, keep));
            }))
            return std::nullopt;
        if (leaders_.visit(span, [&](std::uint32_t q) {
                return draw::placement::segments_cross(from, to, leaders_[q].first, leaders_[q].second);
            }))
            return std::nullopt;
        const double L = std::hypot(to.x - from.x, to.y - from.y);
        if (L == 0.0) return std::nullopt;
        const Pt u{(to.x - from.x) / L, (to.y - from.y) / L};
        // The members crossed: each squarely, off its ends.
        std::set<std::uint32_t> crossed, passed;
        const bool bad_member = members_.visit(span, [&](std::uint32_t o) {
            const AxialLabel& ol = bars_[o];
            if (o == k || (to_segment(ol.a, al.a, al.b) < 1.0 && to_segment(ol.b, al.a, al.b) < 1.0)) return false;
            if (segment_gap(from, to, ol.a, ol.b) >= 1.5 * s_) return false;
            if (hidden > 0.0 && meets_an_end(k, o)) {
                // (Met only inside the glyphs: where it comes within 1.5
                // px, times s, of that member, at the ends of that stretch.)
                const double M = std::hypot(ol.b.x - ol.a.x, ol.b.y - ol.a.y);
                bool inside = true;
                for (int step = 0; step <= 64 && inside; ++step) {
                    const double t = step / 64.0;
                    const Pt q{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
                    if (M > 0.0 && to_segment(q, ol.a, ol.b) < 1.5 * s_) inside = inside_own_glyphs(q);
                }
                if (!inside) return true;
                passed.insert(o);
                return false;
            }
            const double M = std::hypot(ol.b.x - ol.a.x, ol.b.y - ol.a.y);
            if (M == 0.0 || !draw::placement::segments_cross(from, to, ol.a, ol.b)) return true;
            const double wedge = u.x * (ol.b.y - ol.a.y) - u.y * (ol.b.x - ol.a.x);
            const double sine = std::fabs(wedge) / M;
            // (Where it crosses: from + t (to - from).)
            const double t = ((ol.a.x - from.x) * (ol.b.y - ol.a.y) - (ol.a.y - from.y) * (ol.b.x - ol.a.x)) / (wedge * L);
            const Pt at{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
            const auto off_end = [&](Pt e) {
                return hemmed(e) ? std::hypot(at.x - e.x, at.y - e.y) >= keep : to_segment(e, from, to) >= keep;
            };
            if (sine < 0.5 || !off_end(ol.a) || !off_end(ol.b) || to_segment(from, ol.a, ol.b) < 4.0 * s_ ||
                to_segment(to, ol.a, ol.b) < 4.0 * s_)
                return true;
            // (Members drawn one over the other are one line.)
            bool again = false;
            for (std::uint32_t q : crossed)
                if (to_segment(labels_[q].a, ol.a, ol.b) < 1.0 && to_segment(labels_[q].b, ol.a, ol.b) < 1.0)
                    again = true;
            if (!again) crossed.insert(o);
            return crossed.size() > 2;
        });
        if (bad_member) return std::nullopt;
        // Every other mark it meets lies on a member it crosses (a member's
        // line drawn in pieces, a band along it).
        const double r = 4.0 * s_;
        const auto on_crossed = [&](Pt p, Pt q) {
            if (to_segment(from, p, q) < 2.0 * s_) return true;  // its own member, where it starts
            if (std::any_of(passed.begin(), passed.end(), [&](std::uint32_t o) {
                    return to_segment(p, bars_[o].a, bars_[o].b) < r && to_segment(q, bars_[o].a, bars_[o].b) < r;
                }))
                return true;
            return std::any_of(crossed.begin(), crossed.end(), [&](std::uint32_t o) {
                       return to_segment(p, bars_[o].a, bars_[o].b) < r && to_segment(q, bars_[o].a, bars_[o].b) < r;
                   }) ||
                   (to_segment(p, labels_[k].a, labels_[k].b) < r && to_segment(q, labels_[k].a, labels_[k].b) < r);
        };
        const auto across = [&](const draw::placement::Indexed<draw::placement::Seg>& lines) {
            return lines.visit(span, [&](std::uint32_t q) {
                const auto& [a, b] = lines[q];
                return segment_gap(from, to, a, b) < 1.5 * s_ && !on_crossed(a, b);
            });
        };
        if (across(ctx_.segments) || across(ctx_.marks)) return std::nullopt;
        return static_cast<int>(crossed.size());
    }

    // A leader from a member's middle: through no label or joint glyph
    // (the sampled test keeps it a pixel off a label's sides, the exact
    // one finds a corner the samples miss), across no other leader, on no
    // mark but its own member.
    bool clear(Pt from, Pt to) const {
        const Box span{std::min(from.x, to.x) - 2.0, std::min(from.y, to.y) - 2.0, std::max(from.x, to.x) + 2.0,
                       std::max(from.y, to.y) + 2.0};
        bool hit = ctx_.placed.visit(span, [&](std::uint32_t k) {
            return seg_hits_box(from, to, grown(ctx_.placed[k], 1.0, 1.0)) ||
                   draw::placement::seg_meets_box(from, to, ctx_.placed[k]);
        });
        if (!hit)
            hit = ctx_.discs.visit(span, [&](std::uint32_t k) {
                return seg_hits_box(from, to, ctx_.discs[k]) || draw::placement::seg_meets_box(from, to, ctx_.discs[k]);
            });
        if (!hit)
            hit = leaders_.visit(span, [&](std::uint32_t k) {
                return draw::placement::segments_cross(from, to, leaders_[k].first, leaders_[k].second);
            });
        // Whole member lines as well as marks: a dashed member's gaps are
        // no way through.
        if (!hit)
            hit = ctx_.segments.visit(span, [&](std::uint32_t k) {
                const auto& [a, b] = ctx_.segments[k];
                if (to_segment(from, a, b) < 2.0 * s_) return false;
                return segment_gap(from, to, a, b) < 1.5 * s_;
            });
        if (!hit)
            hit = ctx_.marks.visit(span, [&](std::uint32_t k) {
                const auto& [a, b] = ctx_.marks[k];
                // The member it starts from, and the band drawn along it.
                if (to_segment(from, a, b) < 2.0 * s_) return false;
                return segment_gap(from, to, a, b) < 1.5 * s_;
            });
        return !hit;
    }

    RenderContext& ctx_;
    Canvas& d_;
    const std::vector<AxialLabel>& labels_;
    std::vector<AxialLabel> bars_;  // the labels' members, then those drawn without a value
    double s_;
    bool span_;
    const Leaders& leaders_;
    const draw::placement::Indexed<Box>& forces_;
    const draw::placement::Indexed<Box>& grounds_;
    const draw::placement::Indexed<Box> letters_;
    draw::placement::Indexed<draw::placement::Seg> members_;  // the labels' members, in their order
    mutable std::vector<std::uint32_t> met_;                  // the marks a query met
    // A leader's places: 8 distances × 5 starts × at most 22 directions
    // of the first tries and 24 of the last a size, at each of the sizes
    // from 11 px down to 8 px (times s).
    static constexpr std::size_t FIRST_DIRS = 22, DIRS = FIRST_DIRS + 24, PER_SIZE = 8 * 5 * DIRS,
                                 NO_SLOT = static_cast<std::size_t>(-1);
    // Where along its member a leader may start, the middle first.
    static constexpr std::size_t STARTS = 5;
    static constexpr double START_AT[STARTS] = {0.5, 0.45, 0.55, 0.4, 0.6};
    const draw::placement::Indexed<draw::placement::Seg>& fixed_marks_;
    std::vector<Box> supports_;
    std::size_t sizes_;
    mutable const draw::placement::Indexed<Box>* labels_before_ = nullptr;
    mutable std::optional<draw::placement::Stores> fixed_;  // those marks, the discs and the labels before the values
    mutable std::vector<std::vector<std::int8_t>> blocked_;     // by label: what is known of each place (Known)
    mutable std::vector<std::int8_t> start_clear_;  // by label and start: clear (1), not (0), not yet asked (-1)
    mutable std::vector<std::optional<std::vector<Pt>>> own_;  // by label: the places beside it nearer it than any other
    mutable std::vector<std::optional<std::vector<Pt>>> own_turned_;  // the same for a value turned along it
};

// Whether three members or more meet at a joint: a truss, not a chain.
bool branched(const std::vector<AxialLabel>& labels) {
    std::map<std::pair<long long, long long>, int> ends;
    for (const AxialLabel& al : labels)
        for (const Pt& p : {al.a, al.b})
            if (++ends[{std::llround(p.x * 4.0), std::llround(p.y * 4.0)}] >= 3) return true;
    return false;
}

}  // namespace

// The largest tension and compression of the top chord, of the bottom
// chord and of the web, in that order, each of the leftmost member that
// carries it (a symmetric truss's at its left end, which a part draws);
// `names`: the members' names, by label.
std::vector<LargestForce> largest_of(const std::vector<AxialLabel>& labels, const std::vector<Group>& groups,
                                     const std::vector<std::string>& names) {
    std::map<std::pair<int, int>, std::size_t> largest;  // (group, sign) -> label
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const double N = labels[k].force;
        if (std::fabs(N) <= 1e-09) continue;
        const std::pair<int, int> key{groups[k], N > 0.0 ? 1 : -1};
        const auto it = largest.find(key);
        const auto left = [&](std::size_t q) { return std::min(labels[q].a.x, labels[q].b.x); };
        if (it == largest.end() || std::fabs(N) > std::fabs(labels[it->second].force) ||
            (labels[k].text == labels[it->second].text && left(k) < left(it->second)))
            largest[key] = k;
    }
    std::vector<LargestForce> out;
    for (const int group : {TOP_CHORD, BOTTOM_CHORD, WEB})
        for (const int sign : {1, -1})
            if (const auto it = largest.find({group, sign}); it != largest.end())
                out.push_back({group, sign, labels[it->second].text, names.empty() ? std::string{} : names[it->second]});
    return out;
}

namespace {

constexpr const char* RULE_NOTE =
    "The largest tension and compression of each chord and of the web come first, then those that fit.";

}  // namespace

std::int64_t member_force_labels(RenderContext& ctx, Canvas& d, const std::vector<AxialLabel>& drawn, double s,
                                 int H, const std::vector<Box>& letters, std::int64_t not_drawn,
                                 const std::vector<LargestForce>& whole) {
    // The pass that finds the marks places no labels: a label is no mark.
    if (ctx.collecting) return 0;
    // A member drawn without its value (a truss's member drawn again in
    // the next row, its value beside it in the first) is a bar the values
    // keep off, with none of its own.
    const bool some_bare = std::any_of(drawn.begin(), drawn.end(), [](const AxialLabel& al) { return al.bare; });
    std::vector<AxialLabel> valued, bare;
    if (some_bare)
        for (const AxialLabel& al : drawn) (al.bare ? bare : valued).push_back(al);
    const std::vector<AxialLabel>& labels = some_bare ? valued : drawn;
    // The shortest members choose first: they have the least room.
    std::vector<std::size_t> by_length;
    for (std::size_t k = 0; k < labels.size(); ++k) by_length.push_back(k);
    std::stable_sort(by_length.begin(), by_length.end(), [&](std::size_t p, std::size_t q) {
        return std::hypot(labels[p].b.x - labels[p].a.x, labels[p].b.y - labels[p].a.y) <
               std::hypot(labels[q].b.x - labels[q].a.x, labels[q].b.y - labels[q].a.y);
    });
    const bool truss = branched(labels);
    Leaders leaders;
    // The text boxes of the values placed in the pass, each inside its
    // background.
    draw::placement::Indexed<Box> forces;
    // Their white grounds: the boxes the pass added to ctx.placed.
    draw::placement::Indexed<Box> grounds;
    const auto placed_before = ctx.placed;
    const auto marks_before = ctx.marks;
    Placer placer(ctx, d, labels, s, truss, leaders, forces, grounds, letters, marks_before, bare);
    if (!truss && ctx.view && ctx.view_scene != nullptr) {
        // (As the support symbols are drawn: the joint's dot, the triangle
        // 13 px deep and 22 px wide, a roller's wheels 7 px more, the base
        // line 4 px wider each side and its hatching slanting 5 px below
        // and beyond it, times s.)
        std::vector<Box> glyphs;
        for (const SceneSupport& sup : ctx.view_scene->supports) {
            if (sup.kind == "fixed" || sup.kind == "cable" || ctx.view->node.find(sup.node) == ctx.view->node.end())
                continue;
            const Pt J = ctx.view->p(ctx.view->at_node(sup.node));
            const double th = sup.angle_deg * std::numbers::pi / 180.0;
            const Pt N{-std::cos(th), std::sin(th)}, T{-N.y, N.x};
            const double w = 11.0 * s, h = (sup.kind == "roller" || sup.kind == "link" ? 20.0 : 13.0) * s;
            Box g{J.x - 3.0 * s, J.y - 3.0 * s, J.x + 3.0 * s, J.y + 3.0 * s};
            for (const double along : {-(w + 7.0 * s), w + 7.0 * s})
                for (const double down : {h, h + 5.0 * s}) {
                    const Pt q{J.x + down * N.x + along * T.x, J.y + down * N.y + along * T.y};
                    g = {std::min(g.x0, q.x), std::min(g.y0, q.y), std::max(g.x1, q.x), std::max(g.y1, q.y)};
                }
            glyphs.push_back(g);
        }
        placer.set_supports(std::move(glyphs));
    }
    std::vector<std::optional<Placed>> plan(labels.size());
    auto take = [&](std::size_t k, std::optional<Placed> p) {
        if (!p) return;
        ctx.placed.push_back(p->bg);
        grounds.push_back(p->bg);
        forces.push_back(p->turned ? Box{p->bg.x0 + 2.0, p->bg.y0 + 3.0, p->bg.x1 - 2.0, p->bg.y1 - 3.0}
                                   : Box{p->bg.x0 + 3.0, p->bg.y0 + 2.0, p->bg.x1 - 3.0, p->bg.y1 - 2.0});
        if (p->leader) {
            ctx.marks.push_back(*p->leader);
            leaders.push_back(*p->leader);
        }
        plan[k] = std::move(p);
    };
    // Like values in one size: the largest at which every value finds a
    // place beside its member, else each at the largest it finds.
    std::int64_t left_out = 0;
    bool one_size = false;
    for (double size = std::trunc(11.0 * s); size >= std::trunc(8.0 * s) && !one_size; size -= 1.0) {
        ctx.placed = placed_before;
        forces.clear();
        grounds.clear();
        plan.assign(labels.size(), std::nullopt);
        one_size = true;
        for (std::size_t k : by_length) {
            take(k, placer.beside(k, size, size));
            if (!plan[k]) {
                one_size = false;
                break;
            }
        }
    }
    // A way of placing the values, as made: the stores it filled, its plan
    // and how many it left out.
    struct Outcome {
        draw::placement::Indexed<Box> placed;
        draw::placement::Indexed<draw::placement::Seg> marks;
        Leaders leaders;
        std::vector<std::optional<Placed>> plan;
        std::int64_t out = 0;
    };
    // A chain's values (a cable's) in one size too: those that find no
    // place close beside their segments on a leader from its middle, out
    // where their neighbours leave room; at the largest size that leaves
    // none out, else at the one that leaves the fewest out.
    if (!one_size && !truss) {
        std::optional<Outcome> best;
        for (double size = std::trunc(11.0 * s); size >= std::trunc(8.0 * s); size -= 1.0) {
            ctx.placed = placed_before;
            ctx.marks = marks_before;
            leaders.clear();
            forces.clear();
            grounds.clear();
            plan.assign(labels.size(), std::nullopt);
            for (std::size_t k : by_length) take(k, placer.beside(k, size, size));
            std::int64_t out = 0;
            for (std::size_t k : by_length)
                if (!plan[k]) {
                    take(k, placer.on_leader(k, WEB, size, size));
                    if (!plan[k]) ++out;
                }
            if (!best || out < best->out)
                best = Outcome{std::move(ctx.placed), std::move(ctx.marks), std::move(leaders), std::move(plan), out};
            if (out == 0) break;
        }
        ctx.placed = std::move(best->placed);
        ctx.marks = std::move(best->marks);
        leaders = std::move(best->leaders);
        plan = std::move(best->plan);
        left_out = best->out;
        one_size = true;
    }
    if (!one_size) {
        ctx.marks = marks_before;
        leaders.clear();
        forces.clear();
        grounds.clear();
        ctx.placed = placed_before;
        plan.assign(labels.size(), std::nullopt);
        for (std::size_t k : by_length) {
            take(k, placer.beside(k));
            if (!plan[k]) ++left_out;
        }
    }
    // Crowded: the largest tension and compression of each chord and of
    // the web first, on a leader where they must, then what fits.  Those
    // of the whole truss where the figure draws a part of it (a long
    // truss's left end, which may not hold them): those it leaves out (not
    // drawn, or with no place) it names in a note above the rule's.
    bool rule = false;
    const std::vector<Group> groups = truss ? groups_of(labels) : std::vector<Group>{};
    const std::vector<LargestForce> promised =
        !truss ? std::vector<LargestForce>{} : !whole.empty() ? whole : largest_of(labels, groups, {});
    // (A part's member carries a value of the whole's group where it
    // carries that value at all: the part's own chords, found against its
    // own outline, may take a web member at its end for one.)
    const auto carries = [&](std::size_t k, const LargestForce& p) {
        const double N = labels[k].force;
        return std::fabs(N) > 1e-09 && (groups[k] == p.group || !whole.empty()) && (N > 0.0 ? 1 : -1) == p.sign &&
               labels[k].text == p.text;
    };
    // The largest values not among those drawn, and those of the plan's
    // values that leave them out.
    const auto not_shown = [&](const std::vector<std::optional<Placed>>* placed) {
        std::vector<std::size_t> out;
        for (std::size_t q = 0; q < promised.size(); ++q) {
            bool shown = false;
            for (std::size_t k = 0; k < labels.size() && !shown; ++k)
                shown = carries(k, promised[q]) && (placed == nullptr || (*placed)[k].has_value());
            if (!shown) out.push_back(q);
        }
        return out;
    };
    std::vector<std::size_t> unnamed = not_shown(nullptr);
    // The note's lines naming them, each as wide as the figure holds.
    const FontSpec note{11.0 * s, "serif", "regular"};
    const auto named_lines = [&](const std::vector<std::size_t>& which) {
        static const char* const GROUP[] = {"top chord", "bottom chord", "web"};
        std::vector<std::string> lines;
        const double room = d.width() - 20.0 * s;
        for (std::size_t n = 0; n < which.size(); ++n) {
            const LargestForce& p = promised[which[n]];
            std::string item = std::string(GROUP[p.group]) + " " + p.text + (p.member.empty() ? "" : " in " + p.member) +
                               (n + 1 < which.size() ? ";" : ".");
            if (lines.empty()) {
                lines.push_back("Largest not shown: " + item);
            } else if (d.text_box({0.0, 0.0}, "lm", lines.back() + " " + item, note).x1 > room) {
                lines.push_back(item);
            } else {
                lines.back() += " " + item;
            }
        }
        return lines;
    };
    // Those lines where they meet no mark of the figure (its members, its
    // arrows, a leader): a line that would is not written.
    const auto line_box = [&](const std::vector<std::string>& lines, std::size_t n) {
        return d.text_box({10.0 * s, H - 26.0 * s - 14.0 * s * static_cast<double>(lines.size() - n)}, "lm", lines[n],
                          note);
    };
    // (Only a part's: a figure of the whole truss draws its largest
    // values' members, and keeps no room for the lines.)
    const auto clear_of_marks = [&](std::vector<std::string> lines) {
        if (whole.empty()) return std::vector<std::string>{};
        for (std::size_t n = 0; n < lines.size(); ++n)
            if (draw::placement::on_mark(ctx, line_box(lines, n))) return std::vector<std::string>{};
        return lines;
    };
    std::vector<std::string> named;
    if ((left_out > 0 || !unnamed.empty()) && truss) {
        rule = true;
        // Every member of the largest value of its group (a symmetric
        // truss has two) is among the first, and of the part drawn's.
        const std::vector<LargestForce> own = whole.empty() ? promised : largest_of(labels, groups, {});
        std::vector<bool> first(labels.size(), false);
        for (std::size_t k = 0; k < labels.size(); ++k)
            for (const std::vector<LargestForce>* of : {&promised, &own})
                for (const LargestForce& p : *of) first[k] = first[k] || carries(k, p);
        // The values placed by the rule at one size (every size where not
        // given), with the labels before the values and the notes' lines
        // kept clear (those naming the largest values `unnamed`); how many
        // are left out.
        draw::placement::Indexed<Box> placed_by_rule;
        const auto keep_clear = [&](const std::vector<std::string>& lines) {
            placed_by_rule = placed_before;
            placed_by_rule.push_back(d.text_box({10.0 * s, H - 26.0 * s}, "lm", RULE_NOTE, note));
            placed_by_rule.push_back(d.text_box({10.0 * s, H - 12.0 * s}, "lm",
                                                "0000 member forces left out for room: see the Member forces table.",
                                                note));
            for (std::size_t n = 0; n < lines.size(); ++n) placed_by_rule.push_back(line_box(lines, n));
        };
        // A placer afresh where the stores kept clear grow (its answers
        // hold for the labels before the values it was given).
        std::optional<Placer> again;
        const auto by_rule = [&](const Placer& by, std::optional<double> size) {
            ctx.placed = placed_by_rule;
            ctx.marks = marks_before;
            leaders.clear();
            forces.clear();
            grounds.clear();
            plan.assign(labels.size(), std::nullopt);
            for (std::size_t k : by_length) {
                if (!first[k]) continue;
                std::optional<Placed> p = by.beside(k, size, size);
                if (!p) p = by.on_leader(k, groups[k], size, size);
                take(k, std::move(p));
            }
            for (std::size_t k : by_length)
                if (!first[k]) take(k, by.beside(k, size, size));
            for (std::size_t k : by_length)
                if (!first[k] && !plan[k]) take(k, by.on_leader(k, groups[k], size, size));
            // A document's figure, which leaves none out for room where it
            // can, tries those still left out once more, on a leader to
            // where the first tries did not look.  (The canvas and the
            // views, which may, spare that search.)
            if (ctx.document)
                for (std::size_t k : by_length)
                    if (!plan[k]) take(k, by.on_leader(k, groups[k], size, size, true));
            // And, on a document's last drawing (render_on), those still
            // left out on a leader across other members (at the least
            // size, where the sizes are mixed).
            if (ctx.lead_across)
                for (std::size_t k : by_length)
                    if (!plan[k]) take(k, by.on_leader_across(k, size.value_or(std::trunc(8.0 * s)), size));
            std::int64_t out = 0;
            for (const auto& p : plan)
                if (!p) ++out;
            return out;
        };
        // Each way's outcome is kept: the one chosen is taken up again as
        // it was made, not placed once more.
        const auto choose = [&](const Placer& by) {
            std::vector<Outcome> made;
            const auto tried = [&](std::optional<double> size) {
                const std::int64_t out = by_rule(by, size);
                // (The next way starts again from the stores before the values.)
                made.push_back(
                    Outcome{std::move(ctx.placed), std::move(ctx.marks), std::move(leaders), std::move(plan), out});
                return out;
            };
            // Like values in one size: the size that leaves the fewest out
            // (the largest of those), unless mixing sizes leaves fewer out
            // still.
            const std::int64_t mixed = tried(std::nullopt);
            std::size_t best = 0;  // the mixed sizes' outcome
            std::int64_t fewest = mixed + 1;
            for (double size = std::trunc(11.0 * s); size >= std::trunc(8.0 * s); size -= 1.0)
                if (const std::int64_t n = tried(size); n < fewest) fewest = n, best = made.size() - 1;
            return std::move(made[fewest <= mixed ? best : 0]);
        };
        // The largest values that find no place are named too: the values
        // are placed again with those lines kept clear (a few times at
        // most: each time names more).
        Outcome chosen;
        for (int pass = 0;; ++pass) {
            keep_clear(clear_of_marks(named_lines(unnamed)));
            const Placer* with = &placer;
            if (pass == 0) {
                placer.labels_before(placed_by_rule);
            } else {
                again.emplace(ctx, d, labels, s, truss, leaders, forces, grounds, letters, marks_before);
                again->labels_before(placed_by_rule);
                with = &*again;
            }
            chosen = choose(*with);
            const std::vector<std::size_t> missing = not_shown(&chosen.plan);
            std::vector<std::size_t> more = unnamed;
            for (std::size_t q : missing)
                if (std::find(unnamed.begin(), unnamed.end(), q) == unnamed.end()) more.push_back(q);
            if (more.size() == unnamed.size() || pass == 2) {
                // (Named: those it leaves out, in the order given.)
                std::sort(more.begin(), more.end());
                std::erase_if(more, [&](std::size_t q) {
                    return std::find(missing.begin(), missing.end(), q) == missing.end();
                });
                named = clear_of_marks(named_lines(more));
                break;
            }
            std::sort(more.begin(), more.end());
            unnamed = std::move(more);
        }
        ctx.placed = std::move(chosen.placed);
        ctx.marks = std::move(chosen.marks);
        leaders = std::move(chosen.leaders);
        plan = std::move(chosen.plan);
        left_out = chosen.out;
    }
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (!plan[k]) continue;
        const Placed& p = *plan[k];
        if (p.leader) d.line(p.leader->first, p.leader->second, labels[k].color, std::max(1.0, std::trunc(s)));
        d.rectangle(p.bg, WHITE);
        if (p.turned) {
            d.text_turned(p.point, labels[k].text, p.font, labels[k].color);
            took_text(ctx, {p.bg.x0 + 2.0, p.bg.y0 + 3.0, p.bg.x1 - 2.0, p.bg.y1 - 3.0}, labels[k].text);
            continue;
        }
        d.text(p.point, "mm", labels[k].text, p.font, labels[k].color);
        // (The text's own box, inside its background.)
        took_text(ctx, {p.bg.x0 + 3.0, p.bg.y0 + 2.0, p.bg.x1 - 3.0, p.bg.y1 - 2.0}, labels[k].text);
    }
    // The figure says what it leaves out (the members of the truss not
    // drawn among them), by which rule (where it leaves out a value of a
    // member it draws), and where to read it.
    const bool ruled = rule && left_out > 0;
    left_out += not_drawn;
    if (ruled)
        text(ctx, d, {10.0 * s, H - 26.0 * s},
             RULE_NOTE, 11.0 * s, ctx.palette.dim, "lm");
    // The lines naming the largest values not shown: above the rule's
    // note, or, where it is not written, in its place (kept clear of the
    // values as it was) where they meet no mark nor reaction's arrow there.
    const auto meets_marks = [&](double lift) {
        for (std::size_t n = 0; n < named.size(); ++n) {
            const Box b = d.text_box({10.0 * s, H - 26.0 * s - 14.0 * s * (static_cast<double>(named.size() - n) - lift)},
                                     "lm", named[n], note);
            if (draw::placement::on_mark(ctx, b)) return true;
            for (const auto& [tail, tip] : ctx.reaction_arrows)
                if (draw::placement::seg_hits_box(tail, tip, b)) return true;
        }
        return false;
    };
    const double lift = !ruled && !named.empty() && !meets_marks(1.0) ? 1.0 : 0.0;
    for (std::size_t n = 0; n < named.size() && left_out > 0 && rule; ++n)
        text(ctx, d, {10.0 * s, H - 26.0 * s - 14.0 * s * (static_cast<double>(named.size() - n) - lift)}, named[n],
             11.0 * s, ctx.palette.dim, "lm");
    if (left_out > 0)
        text(ctx, d, {10.0 * s, H - 12.0 * s},
             core::num::integer(left_out) + (left_out == 1 ? " member force" : " member forces") +
                 " left out for room: see the Member forces table.",
             11.0 * s, ctx.palette.dim, "lm");
    return left_out;
}

}  // namespace ui_tk::figure_render::detail
