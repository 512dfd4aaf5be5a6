// Force diagrams' bands at the joints: the sides each member's band keeps
// where it meets another at an angle (the corner's bisector, or where both
// bands stand in it the line through their far edges' crossing: no two
// overlap), found once while a DiagramSidesKept lives, and a polygon clipped
// to them (clip_to).
#include "ui_tk/figure_diagrams_convex.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

using namespace pass;

namespace diagram_parts {

namespace {

// The opening of the corner between a member running from a joint at
// `own_angle` and its neighbour at `other_angle` (radians): the one after
// the member, the way the angles grow, for `way` +1; before it for -1.
double corner_opening(int way, double own_angle, double other_angle) {
    double opening = way * (other_angle - own_angle);
    if (opening <= 0.0) opening += 2.0 * std::numbers::pi;
    return opening;
}

// Whether a member's band and its neighbour's round a joint may overlap in
// the corner between them (the one after the member, the way the angles
// grow, for `way` +1; the one before it for -1): where both stand in it
// (each band's `side` of its member the one facing the corner), or where
// the corner is sharper than a right angle and either does (a band
// standing square to its member reaches past the other member there).
// A band with no ordinate at the joint (side 0) counts as sharing it (a
// member with no band at all is left out of its joint before).
bool shared_corner(int own, int other, int way, double own_angle, double other_angle) {
    if (own == 0 || other == 0) return true;
    const bool own_in = own == way, other_in = other == -way;
    const double opening = corner_opening(way, own_angle, other_angle);
    return (own_in && other_in) || (opening < std::numbers::pi / 2.0 && (own_in || other_in));
}

// The convex pieces of a member's band as the figure draws it (band_line,
// `amp` pixels per unit), split where its ordinate changes sign, that
// stand on its `side` of the member running from a joint the way `u`
// (+1 turning from u the way the angles grow, -1 the other way).
std::vector<Convex> pieces_on_side(const View& view, const DiagramMember& m, double amp, Pt u, int side) {
    std::vector<Convex> out;
    const Pt A = view.at_node(m.i), B = view.at_node(m.j);
    const double l = std::hypot(B.x - A.x, B.y - A.y);
    if (l <= 0.0) return out;
    // (The way a positive ordinate runs, in pixels, and its side.)
    const Pt d{-(B.y - A.y) / l, -(B.x - A.x) / l};
    const int positive = u.x * d.y - u.y * d.x > 0.0 ? 1 : -1;
    const BandLine line = band_line(view, m, amp);
    const auto on = [&](double v) { return v != 0.0 && (v > 0.0 ? positive : -positive) == side; };
    for (std::size_t k = 0; k + 1 < line.base.size(); ++k) {
        const double v0 = line.vals[k], v1 = line.vals[k + 1];
        const Pt b0 = line.base[k], b1 = line.base[k + 1], o0 = line.ord[k], o1 = line.ord[k + 1];
        if ((v0 > 0.0 && v1 < 0.0) || (v0 < 0.0 && v1 > 0.0)) {
            const double t = v0 / (v0 - v1);
            const Pt z{b0.x + t * (b1.x - b0.x), b0.y + t * (b1.y - b0.y)};
            if (on(v0)) out.push_back(convex({b0, o0, z}));
            if (on(v1)) out.push_back(convex({z, o1, b1}));
        } else if (on(v0 + v1)) {
            out.push_back(convex({b0, o0, o1, b1}));
        }
    }
    return out;
}

// Whether any of the pieces `a` and `b` (convex) overlap, or come within
// `margin` pixels of each other: one cut to the other's sides keeps more
// than `least` square pixels, or a corner of one lies within the margin of
// a side of the other (a negative margin: overlapping alone counts).
bool pieces_meet(const std::vector<Convex>& a, const std::vector<Convex>& b, double margin, double least = 1e-6) {
    const auto near_sides = [&](const Convex& p, const Convex& q) {
        for (std::size_t i = 0; i < p.n; ++i)
            for (std::size_t k = 0; k < q.n; ++k)
                if (detail::seg_distance(p.pt[i], q.pt[k], q.pt[(k + 1) % q.n]) <= margin) return true;
        return false;
    };
    // (The extent of all of a, widened by the margin: a piece of b beyond
    // it meets none.)
    Box all{1e300, 1e300, -1e300, -1e300};
    for (const Convex& p : a) all = hull(all, p.extent());
    const double near = std::max(margin, 0.0);
    all = {all.x0 - near, all.y0 - near, all.x1 + near, all.y1 + near};
    for (const Convex& q : b) {
        if (q.n < 3) continue;
        const Box e = q.extent();
        if (e.x0 > all.x1 || e.x1 < all.x0 || e.y0 > all.y1 || e.y1 < all.y0) continue;
        double twice = 0.0;
        for (std::size_t i = 0, j = q.n - 1; i < q.n; j = i++) twice += q.pt[j].x * q.pt[i].y - q.pt[i].x * q.pt[j].y;
        if (std::fabs(twice) < 1e-12) continue;
        // (Its sides.)
        const double keep = twice > 0.0 ? 1.0 : -1.0;
        std::array<KneeSide, Convex::MOST> edges{};
        std::size_t ne = 0;
        for (std::size_t i = 0; i < q.n; ++i) {
            const Pt p = q.pt[i], r = q.pt[(i + 1) % q.n];
            const double el = std::hypot(r.x - p.x, r.y - p.y);
            if (el > 0.0) edges[ne++] = KneeSide{p, {(r.x - p.x) / el, (r.y - p.y) / el}, keep};
        }
        Box qb = e;
        qb = {qb.x0 - near, qb.y0 - near, qb.x1 + near, qb.y1 + near};
        for (const Convex& p : a) {
            if (p.n < 3) continue;
            const Box pb = p.extent();
            if (pb.x0 > qb.x1 || pb.x1 < qb.x0 || pb.y0 > qb.y1 || pb.y1 < qb.y0) continue;
            Convex c = p, next;
            bool held = true;
            for (std::size_t e = 0; e < ne && held && c.n > 0; ++e) {
                held = cut(c, edges[e], next);
                c = next;
            }
            if ((held && c.area() > least) || (margin >= 0.0 && (near_sides(p, q) || near_sides(q, p)))) return true;
        }
    }
    return false;
}

// Each member's sides at the joints where it meets others: its own side of
// the line each corner it makes with a neighbour round the joint parts the
// two bands along (the bisector, or where both stand in it the line
// through their far edges' crossing, `parting` below), where the two meet
// at an angle and their bands share the corner
// (shared_corner; `straight`: the length of the sum of the two unit
// directions below which they meet straight on; across from such a
// member, the line through the joint square to it).  A member meeting
// others only straight on, or sharing no corner with another's band, has
// none there: its band is whole to its ordinate's end.  A band turning to
// its other side near the joint shares the corner its turned part stands
// in only where that part, as drawn at `amp` pixels per unit, reaches the
// neighbour's band there.  With `crowded`, a member and a neighbour
// whose bands are each deeper than their own members are long (a crowded
// frame's, whose members are short beside their bands) are not cut at a
// corner sharper than 135 degrees: cut at both its ends, such a band
// would lose its outline, and the two overlap along the members, not at
// the joint alone.  (Nearly straight on, an arch's, each is cut.)  With
// `lines` (for the starts of the end values' leaders, lead_sides), at a
// corner of a right angle or more, short of straight on, that one band
// alone stands in, each member has a line there too (KneeSide::line),
// on whose far side the other band may stand: the neighbour's line, for
// the band standing in it (its whole end ordinate reaches that line at a
// right angle); its own member's line, for the other (the neighbour's
// end ordinate reaches it so); and a member meeting another straight on
// at a joint where others meet it at an angle keeps its side of the
// line square to it there, whatever its corners.
KneeSides sides_at_joints(const View& view, const SceneDiagram& diag, double straight, double amp, double scale,
                          bool crowded, bool lines = false) {
    const double peak = diagram_peak(diag);
    std::unordered_map<std::string, std::vector<const DiagramMember*>> at;
    const std::vector<const DiagramMember*> members = detail::unique_members(diag);
    for (const DiagramMember* m : members) {
        if (m->i == m->j) continue;
        at[m->i].push_back(m);
        at[m->j].push_back(m);
    }
    // Each member's band: the extent of its member's ends widened by its
    // depth, and its pieces on both sides as drawn; found where a band
    // turning near a joint asks for them.
    std::vector<std::optional<Box>> extents;
    std::vector<std::optional<std::vector<Convex>>> wholes;
    const auto band_extent = [&](std::size_t k) {
        if (extents.empty()) extents.resize(members.size());
        if (!extents[k]) {
            const DiagramMember& m = *members[k];
            const Pt A = view.p(view.at_node(m.i)), B = view.p(view.at_node(m.j));
            double depth = 0.0;
            for (const auto& [x, v] : m.points) depth = std::max(depth, std::fabs(v) * amp);
            extents[k] = Box{std::min(A.x, B.x) - depth, std::min(A.y, B.y) - depth, std::max(A.x, B.x) + depth,
                             std::max(A.y, B.y) + depth};
        }
        return *extents[k];
    };
    const auto band_pieces = [&](std::size_t k) -> const std::vector<Convex>& {
        if (wholes.empty()) wholes.resize(members.size());
        if (!wholes[k]) {
            const DiagramMember& m = *members[k];
            const Pt A = view.p(view.at_node(m.i)), B = view.p(view.at_node(m.j));
            const double l = std::hypot(B.x - A.x, B.y - A.y);
            std::vector<Convex> all;
            if (l > 0.0) {
                const Pt u{(B.x - A.x) / l, (B.y - A.y) / l};
                all = pieces_on_side(view, m, amp, u, 1);
                const std::vector<Convex> other = pieces_on_side(view, m, amp, u, -1);
                all.insert(all.end(), other.begin(), other.end());
            }
            wholes[k] = std::move(all);
        }
        return *wholes[k];
    };
    // The bands' extents, gridded; made where a band's part past a cut is
    // looked for among the others.
    std::optional<box_grid::BoxGrid> near_grid;
    const auto bands_near = [&]() -> const box_grid::BoxGrid& {
        if (!near_grid) {
            Box all{1e300, 1e300, -1e300, -1e300};
            for (std::size_t k = 0; k < members.size(); ++k) all = hull(all, band_extent(k));
            near_grid.emplace(64.0 * std::max(scale, 0.05), all);
            for (std::size_t k = 0; k < members.size(); ++k)
                if (members[k]->i != members[k]->j) near_grid->insert(static_cast<std::uint32_t>(k), band_extent(k));
        }
        return *near_grid;
    };
    KneeSides out;
    for (const auto& [joint, ms] : at) {
        if (ms.size() < 2) continue;
        const Pt J = view.p(view.at_node(joint));
        struct Arm {
            const DiagramMember* m;
            Pt u;
            double angle;
            double length = 0.0, depth = 0.0;  // pixels: the member's, and its band's largest ordinate
            double end = 0.0;                  // pixels: its band's ordinate at the joint
            // The side of its member its band stands on at the joint: +1
            // turning from u the way the angles grow, -1 the other way, 0
            // for no ordinate there.
            int side = 0;
            // Whether it turns to its other side within the half of its
            // member nearer the joint; and whether it does anywhere along
            // it.
            bool turns = false, turns_far = false;
        };
        std::vector<Arm> arms;
        for (const DiagramMember* m : ms) {
            const Pt o = view.p(view.at_node(m->i == joint ? m->j : m->i));
            const double L = std::hypot(o.x - J.x, o.y - J.y);
            if (L <= 0.0) continue;
            const Pt u{(o.x - J.x) / L, (o.y - J.y) / L};
            double depth = 0.0;
            for (const auto& [x, v] : m->points) depth = std::max(depth, std::fabs(v) * amp);
            int side = 0;
            bool turns = false, turns_far = false;
            double end = 0.0;
            if (!m->points.empty()) {
                // (Its ordinate at the joint as band_line draws it.)
                const double v = m->i == joint ? m->points.front().second : m->points.back().second;
                end = std::fabs(v) * amp;
                const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                const double l = std::hypot(B.x - A.x, B.y - A.y);
                if (std::fabs(v) > 1e-9 * peak && l > 0.0) {
                    const Pt d{-(B.y - A.y) / l * v, -(B.x - A.x) / l * v};
                    const double turn = u.x * d.y - u.y * d.x;
                    side = turn > 0.0 ? 1 : turn < 0.0 ? -1 : 0;
                }
                // (Whether it turns to its other side within the half of
                // its member nearer the joint: at a station of that half,
                // or between two, which the value at its middle tells.)
                const auto other_side = [&](double w) { return std::fabs(w) > 1e-9 * peak && (w > 0.0) != (v > 0.0); };
                for (std::size_t k = 0; k < m->points.size() && side != 0 && !turns; ++k) {
                    const auto [x, w] = m->points[k];
                    if ((m->i == joint ? x <= 0.5 * l : x >= 0.5 * l) && other_side(w)) turns = true;
                    if (k + 1 < m->points.size()) {
                        const auto [x1, w1] = m->points[k + 1];
                        if (x < 0.5 * l && x1 > 0.5 * l && other_side(w + (w1 - w) * (0.5 * l - x) / (x1 - x))) turns = true;
                    }
                }
                for (std::size_t k = 0; k < m->points.size() && side != 0 && !turns_far; ++k)
                    turns_far = other_side(m->points[k].second);
            }
            // (A member with no band at all, a beam carrying no axial
            // force, a brace no moment, has nothing to cut: the bands
            // round it meet as if it were not there.)
            if (depth <= 1e-9 * peak * amp) continue;
            arms.push_back({m, u, std::atan2(u.y, u.x), L, depth, end, side, turns, turns_far});
        }
        if (arms.size() < 2) continue;
        std::sort(arms.begin(), arms.end(), [](const Arm& a, const Arm& b) { return a.angle < b.angle; });
        const std::size_t n = arms.size();
        // Each arm's band pieces on each side of its member (index 0 for
        // -1, 1 for +1), drawn as the figure draws them; found where a
        // band turning near the joint asks for them.
        std::array<std::array<std::optional<std::vector<Convex>>, 2>, 4> held{};
        std::vector<std::array<std::optional<std::vector<Convex>>, 2>> more(n > held.size() ? n : 0);
        const auto pieces_of = [&](std::size_t a, int side) -> const std::vector<Convex>& {
            auto& slot = (n > held.size() ? more[a] : held[a])[side > 0 ? 1 : 0];
            if (!slot) slot = pieces_on_side(view, *arms[a].m, amp, arms[a].u, side);
            return *slot;
        };
        // Whether the part of arm a's band on its `side` of its member
        // that a cut at the bisector of its corner with arm b would take
        // off reaches, within `margin` (a negative one: overlaps by more
        // than `least` square pixels), the band of a member meeting
        // neither at this joint where it stands in that corner, on its
        // side of b's member (a deep band reaching along a short
        // neighbour to the bands at its far joint, or past the line of
        // its far joint, a gable's apex, into a band beyond).  With
        // `past_own`, the bands of members meeting a's at its far joint
        // are passed over: the cuts there part a's band from theirs.
        // (With `within`, only the part of that on its side of `within`
        // counts.)
        const auto reaches_past = [&](std::size_t a, std::size_t b, int side, double margin, double least, bool past_own,
                                      const KneeSide* within = nullptr) {
            const std::string& far = arms[a].m->i == joint ? arms[a].m->j : arms[a].m->i;
            const auto other = [&](std::size_t k) {
                const DiagramMember& m = *members[k];
                return m.i != joint && m.j != joint && m.i != m.j && !(past_own && (m.i == far || m.j == far));
            };
            const auto meet = [](const Box& e, const Box& f) { return !(e.x0 > f.x1 || e.x1 < f.x0 || e.y0 > f.y1 || e.y1 < f.y0); };
            const double near = std::max(margin, 0.0);
            const Pt v = arms[b].u, w{arms[a].u.x + v.x, arms[a].u.y + v.y};
            const double bl = std::hypot(w.x, w.y);
            if (bl <= 0.0) return false;
            // (First by the extents alone.  The cut takes off a's band only
            // within depth · cot(half the corner) of the joint along its
            // member, the corner the smaller one the two members make: a
            // box round that part, widened by the margin, meeting no other
            // band's extent reaches none.)
            const Arm& own = arms[a];
            const double cos_half = (own.u.x * w.x + own.u.y * w.y) / bl;
            const double sin_half = std::fabs(own.u.x * w.y - own.u.y * w.x) / bl;
            const double along = sin_half * own.length > cos_half * own.depth ? own.depth * cos_half / sin_half : own.length;
            const Pt t{own.u.x * along, own.u.y * along}, h{-own.u.y * side * own.depth, own.u.x * side * own.depth};
            const Box part{std::min({J.x, J.x + t.x, J.x + h.x, J.x + t.x + h.x}) - near - 1.0,
                           std::min({J.y, J.y + t.y, J.y + h.y, J.y + t.y + h.y}) - near - 1.0,
                           std::max({J.x, J.x + t.x, J.x + h.x, J.x + t.x + h.x}) + near + 1.0,
                           std::max({J.y, J.y + t.y, J.y + h.y, J.y + t.y + h.y}) + near + 1.0};
            if (!bands_near().visit(part, [&](std::uint32_t id) { return other(id) && meet(band_extent(id), part); }))
                return false;
            KneeSide off{J, {w.x / bl, w.y / bl}, 1.0};
            off.keep = off.of({J.x + v.x, J.y + v.y}) > 0.0 ? 1.0 : -1.0;
            std::vector<Convex> taken;
            Box reach{1e300, 1e300, -1e300, -1e300};
            for (const Convex& q : pieces_of(a, side)) {
                Convex c;
                if (!cut(q, off, c) || !(c.area() > 1e-6)) continue;
                if (within != nullptr) {
                    Convex d;
                    if (!cut(c, *within, d) || !(d.area() > 1e-6)) continue;
                    c = std::move(d);
                }
                taken.push_back(c), reach = hull(reach, c.extent());
            }
            if (taken.empty()) return false;
            const KneeSide beside{J, v, -static_cast<double>(side)};
            reach = {reach.x0 - near, reach.y0 - near, reach.x1 + near, reach.y1 + near};
            return bands_near().visit(reach, [&](std::uint32_t id) {
                const std::size_t k = id;
                if (!other(k) || !meet(band_extent(k), reach)) return false;
                // (Its pieces on the corner's side of the neighbour's
                // line: a band on the far side meets this one only along
                // that line, the neighbour's member between the two.)
                std::vector<Convex> facing;
                for (const Convex& q : band_pieces(k)) {
                    const Box f = q.extent();
                    if (f.x0 > reach.x1 || f.x1 < reach.x0 || f.y0 > reach.y1 || f.y1 < reach.y0) continue;
                    Convex c;
                    if (cut(q, beside, c) && c.area() > 1e-6) facing.push_back(c);
                }
                return pieces_meet(taken, facing, margin, least);
            });
        };
        // Whether two bands share the corner after arm a (`way` +1) or
        // before it (-1) with arm b: where a band stands in it at the
        // joint, as shared_corner tells; and where one of them turns to
        // its other side near the joint, where the two bands as drawn,
        // uncut, overlap in it (each one's part on its side of its member
        // facing the corner) or come within 2 px (times the scale) of it
        // (the turned part of a band turning near its middle stands far
        // along its member from the joint, clear of the neighbour's band
        // there), or where the part of the turning band that the cut would
        // take off reaches a band at another joint so.  Beyond those, where
        // the two overlap in it by a pixel or more, one turning farther
        // along its member (a short beam's far half under a deep column's
        // band), or where the part of either that the cut would take off
        // overlaps a band at another joint so (a gable's deep rafter band
        // reaching down past its eaves into the column's band beyond).
        const auto shared = [&](std::size_t a, std::size_t b, int way) {
            if (shared_corner(arms[a].side, arms[b].side, way, arms[a].angle, arms[b].angle)) return true;
            if (amp <= 0.0) return arms[a].turns || arms[b].turns;
            if (arms[a].turns || arms[b].turns) {
                const double margin = 2.0 * scale;
                if (pieces_meet(pieces_of(a, way), pieces_of(b, -way), margin) ||
                    (arms[a].turns && reaches_past(a, b, way, margin, 1e-6, false)) ||
                    (arms[b].turns && reaches_past(b, a, -way, margin, 1e-6, false)))
                    return true;
            }
            constexpr double OVERLAP = 1.0;  // square pixels
            if ((arms[a].turns_far || arms[b].turns_far) && pieces_meet(pieces_of(a, way), pieces_of(b, -way), -1.0, OVERLAP))
                return true;
            return reaches_past(a, b, way, -1.0, OVERLAP, true) || reaches_past(b, a, -way, -1.0, OVERLAP, true);
        };
        // The line arm a's band and arm b's part along in the corner after
        // a (`way` +1) or before it (-1), from the joint: where both stand
        // in that corner, of 135 degrees or less, neither turns to its
        // other side near the joint and one at least is of one value
        // there, the line through the point where their far edges cross,
        // each edge its band's outline from its ordinate at the joint
        // (parallel to its member for a band of one value: two strips of
        // unequal widths joined, each losing only what lies within the
        // other's depth, so that a band of one value keeps its depth up to
        // the other band); in an obtuse corner, no farther round than
        // either's end ordinate, past which the other band stands behind
        // its own joint.  The bisector `w` (unit) elsewhere: nearly
        // straight on, at an arch's joint, for two bands both deepening or
        // thinning from the joint (whose far edges may cross far along
        // either, or in no corner), and where a band thinning from the
        // joint is less than half as deep at the crossing as at the joint
        // (it lies mostly within the other's depth there, and the line
        // would leave it all but nothing by the joint).
        // (How fast an arm's band deepens, pixels per pixel along its
        // member from the joint, over its outline's first piece as
        // band_line draws it, to the first station a pixel or more along:
        // 0 for a band of one value there.)
        const auto slope_of = [&](const Arm& arm) {
            const DiagramMember& m = *arm.m;
            const BandLine drawn = band_line(view, m, amp);
            const std::size_t count = drawn.base.size();
            if (count < 2) return 0.0;
            const bool from_i = m.i == joint;
            const double v = drawn.vals[from_i ? 0 : count - 1];
            const Pt at = drawn.base[from_i ? 0 : count - 1];
            for (std::size_t step = 1; step < count; ++step) {
                const std::size_t k = from_i ? step : count - 1 - step;
                const double along = std::hypot(drawn.base[k].x - at.x, drawn.base[k].y - at.y);
                if (along < 1.0) continue;
                const double deep = std::hypot(drawn.ord[k].x - drawn.base[k].x, drawn.ord[k].y - drawn.base[k].y) *
                                    ((drawn.vals[k] > 0.0) == (v > 0.0) ? 1.0 : -1.0);
                return (deep - arm.end) / along;
            }
            return 0.0;
        };
        const auto parting = [&](std::size_t ia, std::size_t ib, int way, Pt w) {
            const Arm& a = arms[ia];
            const Arm& b = arms[ib];
            if (a.turns || b.turns || a.side != way || b.side != -way || !(a.end > 0.0) || !(b.end > 0.0) ||
                corner_opening(way, a.angle, b.angle) > 0.75 * std::numbers::pi)
                return w;
            constexpr double FLAT = 1e-6;  // pixels per pixel: of one value
            const double ga = slope_of(a), gb = slope_of(b);
            if (std::fabs(ga) > FLAT && std::fabs(gb) > FLAT) return w;
            // (Each band's ordinates' way, into the corner, and its far
            // edge: from its end ordinate's tip, along its member as its
            // depth changes.)
            const Pt na{-way * a.u.y, way * a.u.x}, nb{way * b.u.y, -way * b.u.x};
            const Pt da{a.u.x + ga * na.x, a.u.y + ga * na.y}, db{b.u.x + gb * nb.x, b.u.y + gb * nb.y};
            const auto cross = [](Pt p, Pt q) { return p.x * q.y - p.y * q.x; };
            const double det = cross(da, db);
            if (std::fabs(det) < 1e-9) return w;
            const Pt gap{b.end * nb.x - a.end * na.x, b.end * nb.y - a.end * na.y};
            const double t = cross(gap, db) / det, r = cross(gap, da) / det;
            Pt c{a.end * na.x + t * da.x, a.end * na.y + t * da.y};
            if (!(c.x * na.x + c.y * na.y > 0.0) || !(c.x * nb.x + c.y * nb.y > 0.0)) return w;
            if (a.end + ga * t < 0.5 * a.end || b.end + gb * r < 0.5 * b.end) return w;
            if (c.x * a.u.x + c.y * a.u.y < 0.0) c = na;
            else if (c.x * b.u.x + c.y * b.u.y < 0.0) c = nb;
            const double cl = std::hypot(c.x, c.y);
            if (!(cl > 1e-9 * (a.end + b.end))) return w;
            c = {c.x / cl, c.y / cl};
            // Where what either band keeps beyond the bisector would
            // overlap the band of a member meeting neither here (a deep
            // column's band reaching along a short beam past its hinge,
            // under the next beam's band), the line turns back toward the
            // bisector, as far as it must.
            constexpr double OVERLAP = 1.0;  // square pixels
            const auto overlaps = [&](Pt d) {
                KneeSide kept_a{J, d, 1.0}, kept_b{J, d, 1.0};
                kept_a.keep = kept_a.of({J.x + a.u.x, J.y + a.u.y}) >= 0.0 ? 1.0 : -1.0;
                kept_b.keep = -kept_a.keep;
                return reaches_past(ia, ib, way, -1.0, OVERLAP, true, &kept_a) ||
                       reaches_past(ib, ia, -way, -1.0, OVERLAP, true, &kept_b);
            };
            if (!overlaps(c)) return c;
            const auto toward = [&](double f) {
                const Pt d{(1.0 - f) * c.x + f * w.x, (1.0 - f) * c.y + f * w.y};
                const double dl = std::hypot(d.x, d.y);
                return Pt{d.x / dl, d.y / dl};
            };
            double lo = 0.0, hi = 1.0;
            for (int it = 0; it < 12; ++it) {
                const double mid = 0.5 * (lo + hi);
                (overlaps(toward(mid)) ? lo : hi) = mid;
            }
            return hi >= 1.0 ? w : toward(hi);
        };
        for (std::size_t k = 0; k < n; ++k) {
            const Arm& own = arms[k];
            bool straight_only = true;
            std::vector<KneeSide> sides;
            // (The corner before it round the joint, then the one after.)
            for (const auto& [nb, way] : {std::pair{(k + n - 1) % n, -1}, std::pair{(k + 1) % n, 1}}) {
                if (nb == k) continue;
                const Pt v = arms[nb].u;
                if (crowded && own.depth > own.length && arms[nb].depth > arms[nb].length &&
                    own.u.x * v.x + own.u.y * v.y > -std::sqrt(0.5))
                    continue;
                const double bl = std::hypot(own.u.x + v.x, own.u.y + v.y);
                KneeSide side{J, {}, 1.0};
                if (bl < straight) {
                    // Straight on: the line through the joint square to it.
                    side.b = {-own.u.y, own.u.x};
                } else {
                    // A corner its band shares with no other is left whole
                    // (but for the lines, above).
                    if (!shared(k, nb, way)) {
                        if (lines) straight_only = false;
                        if (!lines || corner_opening(way, own.angle, arms[nb].angle) >= std::numbers::pi) continue;
                        if (own.side == way) side.b = v;
                        else if (arms[nb].side == -way) side.b = own.u;
                        else continue;
                        side.line = true;
                    } else {
                        side.b = parting(k, nb, way, {(own.u.x + v.x) / bl, (own.u.y + v.y) / bl});
                    }
                    straight_only = false;
                }
                if (side.line && side.b.x == own.u.x && side.b.y == own.u.y)
                    side.keep = side.of({J.x + v.x, J.y + v.y}) > 0.0 ? -1.0 : 1.0;
                else
                    side.keep = side.of({J.x + own.u.x, J.y + own.u.y}) >= 0.0 ? 1.0 : -1.0;
                if (std::none_of(sides.begin(), sides.end(), [&](const KneeSide& o) {
                        return std::fabs(o.b.x - side.b.x) < 1e-12 && std::fabs(o.b.y - side.b.y) < 1e-12 && o.keep == side.keep &&
                               o.line == side.line;
                    }))
                    sides.push_back(side);
            }
            // A continuous beam's members meet straight on: nothing to cut.
            if (straight_only) continue;
            auto& list = out[own.m->member];
            list.insert(list.end(), sides.begin(), sides.end());
        }
    }
    return out;
}

// The sides found while a SidesKept lives on this thread, with what they
// were found for (the view by its place and its pixels' transform, the
// diagram by its place: both stay as they are while it lives).
struct FoundSides {
    const View* view;
    double ox, oy, scale;
    const SceneDiagram* diag;
    double straight, amp, s;
    bool crowded, lines;
    KneeSides sides;
};
std::atomic<bool> layouts_share{true};
thread_local int sides_kept = 0;
thread_local std::vector<FoundSides> found_sides;

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

KneeSides sides_once(const View& view, const SceneDiagram& diag, double straight, double amp, double s, bool crowded,
                     bool lines = false) {
    if (sides_kept == 0) return sides_at_joints(view, diag, straight, amp, s, crowded, lines);
    for (const FoundSides& f : found_sides)
        if (f.view == &view && f.diag == &diag && same_bits(f.ox, view.ox) && same_bits(f.oy, view.oy) &&
            same_bits(f.scale, view.scale) && same_bits(f.straight, straight) && same_bits(f.amp, amp) &&
            same_bits(f.s, s) && f.crowded == crowded && f.lines == lines)
            return f.sides;
    KneeSides out = sides_at_joints(view, diag, straight, amp, s, crowded, lines);
    found_sides.push_back({&view, view.ox, view.oy, view.scale, &diag, straight, amp, s, crowded, lines, out});
    return out;
}

}  // namespace

void set_layouts_shared(bool on) { layouts_share = on; }

bool layouts_shared() { return layouts_share; }

// Where members of the diagram meet at a joint at an angle (a frame's knee
// or T), each one's sector there: its own side of the bisector of the
// corner it makes with each neighbour round the joint whose band shares
// that corner with its own (across from a member straight on, of the line
// through the joint square to it).  A value inside a member reads against
// its band within its sectors (the layout's bands), and each band is
// washed within them (band_cuts).
KneeSides knee_sides(const View& view, const SceneDiagram& diag, double amp, double s) {
    return sides_once(view, diag, 0.25, amp, s, false);
}

// Every band is cut at each corner its member makes with another, however
// shallow (an arch's joints too), where the other's band reaches into the
// corner too: two bands never share a pixel at a joint, each reads as its
// own member's, and one alone in its corner keeps its whole outline.
CutSides band_cuts(const View& view, const SceneDiagram& diag, double amp, double s) {
    return sides_once(view, diag, 1e-6, amp, s, true);
}

CutSides lead_sides(const View& view, const SceneDiagram& diag, double amp, double s) {
    return sides_once(view, diag, 1e-6, amp, s, true, true);
}

CutSides cuts_of(const CutSides& leads) {
    CutSides out;
    for (const auto& [member, sides] : leads) {
        std::vector<KneeSide> cuts;
        for (const KneeSide& h : sides)
            if (!h.line) cuts.push_back(h);
        if (!cuts.empty()) out.emplace(member, std::move(cuts));
    }
    return out;
}

std::vector<Pt> clip_to(std::vector<Pt> poly, const std::vector<KneeSide>& sides) {
    for (const KneeSide& h : sides) {
        std::vector<Pt> kept;
        for (std::size_t a = 0; a < poly.size(); ++a) {
            const Pt p = poly[a], q = poly[(a + 1) % poly.size()];
            const double sp = h.of(p), sq = h.of(q);
            if (sp >= 0.0) kept.push_back(p);
            if ((sp >= 0.0) != (sq >= 0.0)) {
                const double t = sp / (sp - sq);
                kept.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
            }
        }
        poly = std::move(kept);
        if (poly.empty()) break;
    }
    return poly;
}

}  // namespace diagram_parts

namespace detail {

DiagramSidesKept::DiagramSidesKept() : on_(diagram_parts::layouts_share) {
    if (on_) ++diagram_parts::sides_kept;
}

DiagramSidesKept::~DiagramSidesKept() {
    if (on_ && --diagram_parts::sides_kept == 0) diagram_parts::found_sides.clear();
}


}  // namespace detail

}  // namespace ui_tk::figure_render
