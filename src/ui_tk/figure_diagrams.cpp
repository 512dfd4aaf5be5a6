// Force diagrams: their colours and bands, each cut at the joints where its
// member meets another at an angle (where a corner another band reaches
// into too, at its bisector or where the two bands' far edges cross: no
// two overlap), and their value labels as drawn
// (placed by diagram_label_layout, figure_diagrams_layout.cpp).
#include "ui_tk/figure_diagrams_parts.hpp"

#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/box_grid.hpp"
#include "utils/preferences.hpp"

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
using namespace diagram_parts;

namespace {

// A diagram's bands are washed over the supports under them at the
// opacity that gives their tint over white (tint()): the band reads whole
// over a support's white triangle, and the support shows through.
constexpr double BAND_OPACITY = 0.28;

// A convex polygon of a band's piece, or a part of one, held in place:
// the pieces are cut many times over at a large frame's joints.  (A
// piece has four corners at most, and each cut by a line adds one at
// most; a part that would take more is kept whole.)
struct Convex {
    static constexpr std::size_t MOST = 16;
    std::array<Pt, MOST> pt{};
    std::size_t n = 0;
    Box extent() const {
        Box b{1e300, 1e300, -1e300, -1e300};
        for (std::size_t k = 0; k < n; ++k)
            b = {std::min(b.x0, pt[k].x), std::min(b.y0, pt[k].y), std::max(b.x1, pt[k].x), std::max(b.y1, pt[k].y)};
        return b;
    }
    double area() const {
        if (n < 3) return 0.0;
        double twice = 0.0;
        for (std::size_t a = 0, b = n - 1; a < n; b = a++) twice += pt[b].x * pt[a].y - pt[a].x * pt[b].y;
        return std::fabs(twice) / 2.0;
    }
};

// A convex piece of a band as washed, and its colour.  A piece not cut at
// a knee runs between two points of its member's axis
// (`axis`) and the ends of their ordinates (`ends`): pieces in a row of
// one colour are washed as one polygon.
struct Band {
    Convex poly;
    Rgb color;
    bool whole = true;
    std::array<Pt, 2> axis{}, ends{};
};

Convex convex(std::initializer_list<Pt> corners) {
    Convex c;
    for (const Pt& p : corners) c.pt[c.n++] = p;
    return c;
}

Box hull(const Box& a, const Box& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// `in` cut to the side h keeps (as clip_to); false where the part would
// have more corners than a Convex holds.
bool cut(const Convex& in, const KneeSide& h, Convex& out) {
    out.n = 0;
    for (std::size_t a = 0; a < in.n; ++a) {
        const Pt p = in.pt[a], q = in.pt[(a + 1) % in.n];
        const double sp = h.of(p), sq = h.of(q);
        if (sp >= 0.0) {
            if (out.n == Convex::MOST) return false;
            out.pt[out.n++] = p;
        }
        if ((sp >= 0.0) != (sq >= 0.0)) {
            if (out.n == Convex::MOST) return false;
            const double t = sp / (sp - sq);
            out.pt[out.n++] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
    }
    return true;
}

}  // namespace

namespace detail {

// ---------------------------------------------------------------------------
// Force diagrams

std::pair<Rgb, Rgb> diagram_colors(const Palette& palette, std::string_view quantity) {
    try {
        const auto [p, n] = utils::preferences::diagram_colors(quantity);
        auto rgb = [](const utils::preferences::Rgb& c) {
            return Rgb{static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                       static_cast<std::uint8_t>(c[2])};
        };
        return {rgb(p), rgb(n)};
    } catch (const std::exception&) {
        return {palette.pos, palette.neg};
    }
}

Rgb darker(Rgb c, double factor) {
    auto f = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::trunc(v * factor)); };
    return {f(c.r), f(c.g), f(c.b)};
}

Rgb tint(Rgb c) {
    auto f = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::floor(255.0 - (255.0 - v) * 0.28)); };
    return {f(c.r), f(c.g), f(c.b)};
}

std::vector<const DiagramMember*> unique_members(const SceneDiagram& diag) {
    std::vector<const DiagramMember*> out;
    std::unordered_map<std::string_view, std::size_t> at;  // member -> its place in out
    at.reserve(diag.members.size());
    for (const DiagramMember& m : diag.members) {
        const auto [it, fresh] = at.try_emplace(m.member, out.size());
        if (fresh)
            out.push_back(&m);
        else
            out[it->second] = &m;
    }
    return out;
}

}  // namespace detail

namespace diagram_parts {

double diagram_peak(const SceneDiagram& diag) {
    double peak = std::max(1e-12, diag.peak);
    for (const DiagramMember& m : diag.members)
        for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
    return peak;
}

std::vector<FacingLimit> facing_limits(const std::vector<FacingMember>& members, double within) {
    struct Line {
        const FacingMember* m;
        Pt P, u, n;  // the first end, the way along, a positive ordinate's way (the member's left)
        double length = 0.0;
    };
    std::vector<Line> lines;
    lines.reserve(members.size());
    double longest = 0.0;
    for (const FacingMember& m : members) {
        if (m.i == m.j || m.points == nullptr || m.points->empty()) continue;
        const double L = std::hypot(m.B.x - m.A.x, m.B.y - m.A.y);
        if (!(L > 0.0)) continue;
        bool deep = false;
        for (const auto& [x, v] : *m.points) deep = deep || (std::isfinite(v) && v != 0.0);
        if (!deep) continue;
        const Pt u{(m.B.x - m.A.x) / L, (m.B.y - m.A.y) / L};
        lines.push_back({&m, m.A, u, {-u.y, u.x}, L});
        longest = std::max(longest, L);
    }
    std::vector<FacingLimit> found;
    if (lines.size() < 2 || !(within > 0.0)) return found;
    const auto end_of = [](const Line& l) { return Pt{l.P.x + l.u.x * l.length, l.P.y + l.u.y * l.length}; };
    box_grid::BoxGrid reach(std::max(within, longest / 64.0));
    for (std::size_t k = 0; k < lines.size(); ++k)
        reach.insert(static_cast<std::uint32_t>(k), grow(box_grid::span(lines[k].P, end_of(lines[k])), within, within));
    // The largest reach of a band towards `way` at `x` along its member
    // (both sides of a jump there), in units of the quantity.
    const auto reach_at = [](const Line& b, double x, Pt way) {
        const auto& pts = *b.m->points;
        const double toward = b.n.x * way.x + b.n.y * way.y;
        const auto of = [&](double v) { return std::isfinite(v) && v * toward > 0.0 ? std::fabs(v) : 0.0; };
        const double tol = 1e-9 * b.length;
        auto hi = std::lower_bound(pts.begin(), pts.end(), x - tol,
                                   [](const std::pair<double, double>& p, double at) { return p.first < at; });
        if (hi == pts.end()) return of(pts.back().second);
        if (hi->first <= x + tol) {
            double most = 0.0;
            for (auto it = hi; it != pts.end() && it->first <= x + tol; ++it) most = std::max(most, of(it->second));
            return most;
        }
        if (hi == pts.begin()) return of(hi->second);
        const auto lo = std::prev(hi);
        const double t = hi->first > lo->first ? (x - lo->first) / (hi->first - lo->first) : 0.0;
        return of(lo->second + t * (hi->second - lo->second));
    };
    // Two members meeting at no joint and crossing nowhere whose bands
    // face each other: along rays square to one member, from its stations
    // and from the places square across from the other's stations, the
    // gap across to the other member and the two ordinates across it there,
    // the other's as long as the ray runs in its band (its ordinate over
    // the cosine between the two members).  (Between those places both
    // ordinates and the gap run straight: the tightest place is one of
    // them.)
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& a = lines[k];
        reach.visit(grow(box_grid::span(a.P, end_of(a)), within, within), [&](std::uint32_t id) {
            const Line& b = lines[id];
            if (id == k || a.m->i == b.m->i || a.m->i == b.m->j || a.m->j == b.m->i || a.m->j == b.m->j) return false;
            // (Where the ray from a's station square to it meets b's line.)
            const double den = a.n.x * b.u.y - a.n.y * b.u.x;
            if (std::fabs(den) < 1e-12) return false;
            const double cosine = std::fabs(a.u.x * b.u.x + a.u.y * b.u.y);
            if (cosine < 1e-9) return false;
            // (Lines that cross: their crossing is no gap between bands.)
            const auto side = [](const Line& l, Pt p) { return l.u.x * (p.y - l.P.y) - l.u.y * (p.x - l.P.x); };
            if (side(b, a.P) * side(b, end_of(a)) < 0.0 && side(a, b.P) * side(a, end_of(b)) < 0.0) return false;
            // (Members whose spans only touch end to end across, as the
            // beams of neighbouring bays a storey apart do at a column,
            // stand beside each other nowhere.)
            const Pt bQ = end_of(b);
            const double along0 = (b.P.x - a.P.x) * a.u.x + (b.P.y - a.P.y) * a.u.y;
            const double along1 = (bQ.x - a.P.x) * a.u.x + (bQ.y - a.P.y) * a.u.y;
            if (std::min(a.length, std::max(along0, along1)) - std::max(0.0, std::min(along0, along1)) <=
                1e-6 * std::max(a.length, b.length))
                return false;
            const double tol = 1e-9 * a.length;
            const auto across_at = [&](double x, bool onto_station) {
                const Pt F{a.P.x + a.u.x * x, a.P.y + a.u.y * x};
                const double t = ((b.P.x - F.x) * b.u.y - (b.P.y - F.y) * b.u.x) / den;
                const Pt H{F.x + a.n.x * t, F.y + a.n.y * t};
                const double w = (H.x - b.P.x) * b.u.x + (H.y - b.P.y) * b.u.y;
                if (!onto_station && (w < 0.0 || w > b.length)) return;
                const double gap = std::fabs(t);
                if (gap > within) return;
                const Pt to_b{t >= 0.0 ? a.n.x : -a.n.x, t >= 0.0 ? a.n.y : -a.n.y};
                const double own = reach_at(a, x, to_b);
                double other = reach_at(b, std::clamp(w, 0.0, b.length), {-to_b.x, -to_b.y}) / cosine;
                // (Where the bands would meet, the ray enters b's band
                // within b's span, or b's band is not there to meet.)
                if (other > 0.0) {
                    const double into = gap / (own + other) * other;
                    const double entered = w - into * (to_b.x * b.u.x + to_b.y * b.u.y);
                    if (entered < 0.0 || entered > b.length) other = 0.0;
                }
                if (own + other > 0.0) found.push_back({gap, own + other});
            };
            for (const auto& [x, v] : *a.m->points) across_at(x, false);
            // (Across from b's stations, where b's ordinate turns: rays
            // square to a parallel to it are the ones from b's stations.)
            if (cosine < 1.0 - 1e-12)
                for (const auto& [xb, v] : *b.m->points) {
                    const double x = (b.P.x + b.u.x * xb - a.P.x) * a.u.x + (b.P.y + b.u.y * xb - a.P.y) * a.u.y;
                    if (x >= -tol && x <= a.length + tol) across_at(std::clamp(x, 0.0, a.length), true);
                }
            return false;
        });
    }
    // Of those, the ones no other is tighter than at every scale: none
    // narrower with bands reaching as far across it.
    std::sort(found.begin(), found.end(), [](const FacingLimit& p, const FacingLimit& q) {
        return p.gap != q.gap ? p.gap < q.gap : p.reach > q.reach;
    });
    std::vector<FacingLimit> kept;
    for (const FacingLimit& f : found)
        if (kept.empty() || f.reach > kept.back().reach) kept.push_back(f);
    return kept;
}

namespace {

// The facing limits found lately on this thread, each with the members and
// the reach it was found for, every number kept bit for bit: a drawing
// asks its diagram's ordinate scale for its bands, for each layout of its
// values and for their leaders, and a large frame's facing members cost
// as much to find again each time as a layout's search.
struct FoundFacing {
    std::uint64_t within = 0;
    std::vector<std::string> ends;                        // each member's i and j
    std::vector<std::uint64_t> at;                        // its A and B
    std::vector<std::size_t> counts;                      // its points (none: no list)
    std::vector<std::array<std::uint64_t, 2>> points;     // them all, in turn
    std::vector<FacingLimit> limits;
};
// (A couple: the asks of one drawing come one after another.  None for a
// diagram of more stations than FACING_POINTS_KEPT, whose copy would hold
// more memory on each thread than its finding costs once a drawing.)
constexpr std::size_t FACING_KEPT = 2;
constexpr std::size_t FACING_POINTS_KEPT = 40000;
thread_local std::vector<FoundFacing> found_facing;  // the latest last

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

// Whether `f` was found for these members and reach.
bool found_for(const FoundFacing& f, const std::vector<FacingMember>& members, std::uint64_t within) {
    if (f.within != within || f.counts.size() != members.size()) return false;
    std::size_t p = 0;
    for (std::size_t k = 0; k < members.size(); ++k) {
        const FacingMember& m = members[k];
        if (f.ends[2 * k] != m.i || f.ends[2 * k + 1] != m.j || f.at[4 * k] != bits_of(m.A.x) ||
            f.at[4 * k + 1] != bits_of(m.A.y) || f.at[4 * k + 2] != bits_of(m.B.x) || f.at[4 * k + 3] != bits_of(m.B.y))
            return false;
        const std::size_t count = m.points == nullptr ? std::size_t(-1) : m.points->size();
        if (f.counts[k] != count) return false;
        if (m.points == nullptr) continue;
        for (const auto& [x, v] : *m.points) {
            if (f.points[p][0] != bits_of(x) || f.points[p][1] != bits_of(v)) return false;
            ++p;
        }
    }
    return true;
}

// facing_limits, found once for the same members and reach on this thread
// while they are among the last asked.
std::vector<FacingLimit> facing_limits_once(const std::vector<FacingMember>& members, double within) {
    std::size_t stations = 0;
    for (const FacingMember& m : members) stations += m.points == nullptr ? 0 : m.points->size();
    if (stations > FACING_POINTS_KEPT) return facing_limits(members, within);
    const std::uint64_t w = bits_of(within);
    for (std::size_t k = found_facing.size(); k-- > 0;)
        if (found_for(found_facing[k], members, w)) return found_facing[k].limits;
    FoundFacing f;
    f.within = w;
    f.limits = facing_limits(members, within);
    for (const FacingMember& m : members) {
        f.ends.push_back(m.i), f.ends.push_back(m.j);
        for (const double v : {m.A.x, m.A.y, m.B.x, m.B.y}) f.at.push_back(bits_of(v));
        f.counts.push_back(m.points == nullptr ? std::size_t(-1) : m.points->size());
        if (m.points != nullptr)
            for (const auto& [x, v] : *m.points) f.points.push_back({bits_of(x), bits_of(v)});
    }
    if (found_facing.size() >= FACING_KEPT) found_facing.erase(found_facing.begin());
    found_facing.push_back(std::move(f));
    return found_facing.back().limits;
}

}  // namespace

double ordinate_scale(const View& view, const SceneDiagram& diag, double s) {
    const double peak = diagram_peak(diag);
    const double full = 46.0 * s / peak;
    if (!(view.scale > 0.0)) return full;
    // (Two bands this far apart at least keep clear of each other.)
    const double margin = 4.0 * s;
    std::vector<FacingLimit> found;
    if (diag.facing) {
        found = *diag.facing;
    } else {
        std::vector<FacingMember> members;
        for (const DiagramMember* m : detail::unique_members(diag))
            members.push_back({m->i, m->j, view.at_node(m->i), view.at_node(m->j), &m->points});
        // (No gap wider than two whole ordinates and the margin binds.)
        found = facing_limits_once(members, (margin + 2.0 * 46.0 * s) / view.scale);
    }
    double amp = full;
    for (const FacingLimit& f : found) amp = std::min(amp, (f.gap * view.scale - margin) / f.reach);
    // (Never below a quarter of the whole: two members drawn almost on
    // each other keep bands that read.)
    return std::max(amp, 0.25 * full);
}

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

std::vector<std::pair<Pt, Pt>> support_glyph_strokes(const Scene& scene, const View& view, double s,
                                                     const TextMeasurer& measurer) {
    Traced t(view.width, view.height, measurer);
    for (const SceneSupport& sup : scene.supports)
        if (view.node.count(sup.node) != 0) detail::support(t, view, sup, s, Rgb{});
    return std::move(t.segs);
}

std::vector<std::pair<Pt, Pt>> support_glyph_strokes_once(const Scene& scene, const View& view, double s,
                                                          const TextMeasurer& measurer) {
    std::vector<std::pair<Pt, Pt>> all = support_glyph_strokes(scene, view, s, measurer), once;
    const auto same = [](Pt a, Pt b) { return std::fabs(a.x - b.x) < 0.01 && std::fabs(a.y - b.y) < 0.01; };
    // (The strokes kept are looked up by the cell of their first end,
    // twice as wide as `same` is near: a large frame has a glyph under
    // every column.  An end not finite, or far off, is looked at by
    // every stroke.)
    constexpr double CELL = 0.02;
    const auto cell_of = [](Pt p, std::int64_t& cx, std::int64_t& cy) {
        const double x = std::floor(p.x / CELL), y = std::floor(p.y / CELL);
        if (!(std::fabs(x) < 1e15 && std::fabs(y) < 1e15)) return false;
        cx = static_cast<std::int64_t>(x), cy = static_cast<std::int64_t>(y);
        return true;
    };
    const auto key = [](std::int64_t cx, std::int64_t cy) {
        return (static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(cy);
    };
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> kept;  // by the cell of the first end
    std::vector<std::size_t> loose;
    for (const auto& stroke : all) {
        const auto& c = stroke.first;
        const auto& d = stroke.second;
        const auto seen = [&](std::size_t k) {
            const std::pair<Pt, Pt>& o = once[k];
            return (same(o.first, c) && same(o.second, d)) || (same(o.first, d) && same(o.second, c));
        };
        bool dup = std::any_of(loose.begin(), loose.end(), seen);
        for (const Pt& e : {c, d}) {
            std::int64_t cx = 0, cy = 0;
            if (dup || !cell_of(e, cx, cy)) continue;
            for (std::int64_t dx = -1; dx <= 1 && !dup; ++dx)
                for (std::int64_t dy = -1; dy <= 1 && !dup; ++dy)
                    if (const auto it = kept.find(key(cx + dx, cy + dy)); it != kept.end())
                        dup = std::any_of(it->second.begin(), it->second.end(), seen);
        }
        if (dup) continue;
        once.emplace_back(c, d);
        std::int64_t cx = 0, cy = 0;
        if (cell_of(c, cx, cy)) kept[key(cx, cy)].push_back(once.size() - 1);
        else loose.push_back(once.size() - 1);
    }
    return once;
}

bool leader_along_stroke(Pt a, Pt b, Pt c, Pt d) {
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    if (l <= 0.0) return false;
    // (Only a stroke lying along the leader's line can run along it.)
    const auto off_line = [&](Pt p) { return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / l; };
    if (off_line(c) >= 1.0 || off_line(d) >= 1.0) return false;
    int run = 0;
    for (double t = 0.0; t <= l; t += 1.0)
        if (detail::seg_distance({a.x + (b.x - a.x) * t / l, a.y + (b.y - a.y) * t / l}, c, d) < 1.0) {
            if (++run > 4) return true;
        } else {
            run = 0;
        }
    return false;
}

// An ordinate ending right by a stroke's end (a small value at a support,
// by the apex of its glyph) would share that end with the stroke and pass
// for crossing nothing, though it may run along the stroke and cross it
// farther on: it is taken from a pixel and a half along its way.
bool leader_crosses_stroke(Pt a, Pt b, Pt c, Pt d) {
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    const auto by = [&](Pt p) { return std::hypot(p.x - a.x, p.y - a.y) < 0.5; };
    if (L > 1.5 && (by(c) || by(d))) a = {a.x + 1.5 * (b.x - a.x) / L, a.y + 1.5 * (b.y - a.y) / L};
    return draw::placement::segments_cross(a, b, c, d) || leader_along_stroke(a, b, c, d);
}

// The stations of a member's band that the figure draws through (their
// indices, in order).  A member a few pixels long (a large frame's, each
// with its sixty-odd stations) has several stations to a pixel: there a
// station is passed over where the outline from the last one kept to the
// next runs within a quarter pixel of the end of every ordinate it passes
// over.  The band then looks the same and costs what its pixels do.  A
// member's ends, a jump's two sides, each station beside a change of sign
// (so that each piece keeps its colour and each zero its place) and the
// member's largest ordinate of either sign are always kept; a member whose
// stations stand a pixel or more apart keeps them all.
std::vector<std::size_t> drawn_stations(const std::vector<Pt>& base, const std::vector<Pt>& ord,
                                        const std::vector<double>& vals) {
    const std::size_t n = base.size();
    std::vector<std::size_t> out;
    out.reserve(n);
    if (n <= 2) {
        for (std::size_t k = 0; k < n; ++k) out.push_back(k);
        return out;
    }
    const auto sign = [](double v) { return (v > 0.0) - (v < 0.0); };
    std::size_t top = 0, bottom = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (vals[k] > vals[top]) top = k;
        if (vals[k] < vals[bottom]) bottom = k;
    }
    const auto must = [&](std::size_t k) {
        if (k == 0 || k + 1 == n || k == top || k == bottom) return true;
        if (base[k] == base[k - 1] || base[k] == base[k + 1]) return true;
        return sign(vals[k]) != sign(vals[k - 1]) || sign(vals[k]) != sign(vals[k + 1]);
    };
    // The squared distance from p to the segment a–b.
    const auto off_chord = [](Pt p, Pt a, Pt b) {
        const double ux = b.x - a.x, uy = b.y - a.y, l2 = ux * ux + uy * uy;
        const double t = l2 == 0.0 ? 0.0 : std::clamp(((p.x - a.x) * ux + (p.y - a.y) * uy) / l2, 0.0, 1.0);
        const double dx = p.x - a.x - t * ux, dy = p.y - a.y - t * uy;
        return dx * dx + dy * dy;
    };
    constexpr double QUARTER_PIXEL_SQUARED = 0.25 * 0.25;
    // (Only where the stations stand closer than a pixel along the member.)
    const double along = std::hypot(base[n - 1].x - base[0].x, base[n - 1].y - base[0].y);
    if (!(along < static_cast<double>(n - 1))) {
        for (std::size_t k = 0; k < n; ++k) out.push_back(k);
        return out;
    }
    out.push_back(0);
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const std::size_t last = out.back(), next = k + 1;
        bool pass = !must(k);
        for (std::size_t m = last + 1; pass && m < next; ++m)
            pass = off_chord(ord[m], ord[last], ord[next]) <= QUARTER_PIXEL_SQUARED;
        if (!pass) out.push_back(k);
    }
    out.push_back(n - 1);
    return out;
}

BandLine band_line(const View& view, const DiagramMember& m, double amp) {
    BandLine out;
    const Pt A = view.at_node(m.i), B = view.at_node(m.j);
    const double L = std::hypot(B.x - A.x, B.y - A.y);
    if (L <= 0.0) return out;
    const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
    const double nx = -ty, ny = tx;
    for (const auto& [x, v] : m.points) {
        const Pt b = view.p(A.x + tx * x, A.y + ty * x);
        out.base.push_back(b);
        out.ord.push_back({b.x + nx * v * amp, b.y - ny * v * amp});
        out.vals.push_back(v);
    }
    // (Drawn through the stations a pixel apart.)
    const std::vector<std::size_t> kept = drawn_stations(out.base, out.ord, out.vals);
    if (kept.size() < out.base.size()) {
        BandLine k;
        k.base.reserve(kept.size());
        k.ord.reserve(kept.size());
        k.vals.reserve(kept.size());
        for (const std::size_t i : kept) k.base.push_back(out.base[i]), k.ord.push_back(out.ord[i]), k.vals.push_back(out.vals[i]);
        out = std::move(k);
    }
    return out;
}

std::vector<std::vector<Pt>> cut_outlines(const View& view, const DiagramMember& m, const std::vector<Pt>& base,
                                          const std::vector<Pt>& ord, const std::vector<KneeSide>& sides,
                                          const KneeSides& knees) {
    std::vector<std::vector<Pt>> outlines;
    if (ord.empty()) return outlines;
    std::vector<Pt> line;
    for (std::size_t k = 0; k + 1 < ord.size(); ++k) {
        const Pt p = ord[k], q = ord[k + 1];
        double t0 = 0.0, t1 = 1.0;
        for (const KneeSide& h : sides) {
            const double sp = h.of(p), sq = h.of(q);
            if (sp < 0.0 && sq < 0.0) t0 = 2.0;
            else if (sp < 0.0) t0 = std::max(t0, sp / (sp - sq));
            else if (sq < 0.0) t1 = std::min(t1, sp / (sp - sq));
        }
        if (t0 > t1) continue;
        const Pt a{p.x + t0 * (q.x - p.x), p.y + t0 * (q.y - p.y)}, b{p.x + t1 * (q.x - p.x), p.y + t1 * (q.y - p.y)};
        if (line.empty() || !(line.back() == a)) line.push_back(a);
        line.push_back(b);
    }
    if (line.size() < 2) return outlines;
    const Pt pi = view.p(view.at_node(m.i)), pj = view.p(view.at_node(m.j));
    const auto cut_there = [&](Pt end) {
        return std::any_of(sides.begin(), sides.end(),
                           [&](const KneeSide& h) { return std::hypot(h.J.x - end.x, h.J.y - end.y) < 0.5; });
    };
    const auto knee_there = [&](Pt end) {
        const auto kn = knees.find(m.member);
        return kn != knees.end() && std::any_of(kn->second.begin(), kn->second.end(), [&](const KneeSide& h) {
                   return std::hypot(h.J.x - end.x, h.J.y - end.y) < 0.5;
               });
    };
    const bool at_i = std::hypot(base.front().x - pi.x, base.front().y - pi.y) <= 0.5;
    const bool at_j = std::hypot(base.back().x - pj.x, base.back().y - pj.y) <= 0.5;
    if (at_i && cut_there(pi)) line.insert(line.begin(), base.front());
    if (at_j && cut_there(pj)) line.push_back(base.back());
    outlines.push_back(std::move(line));
    if (at_i && !cut_there(pi) && knee_there(pi)) outlines.push_back({base.front(), ord.front()});
    if (at_j && !cut_there(pj) && knee_there(pj)) outlines.push_back({base.back(), ord.back()});
    return outlines;
}

}  // namespace diagram_parts

namespace detail {

DiagramSidesKept::DiagramSidesKept() : on_(diagram_parts::layouts_share) {
    if (on_) ++diagram_parts::sides_kept;
}

DiagramSidesKept::~DiagramSidesKept() {
    if (on_ && --diagram_parts::sides_kept == 0) diagram_parts::found_sides.clear();
}

void diagram(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s) {
    // The bands and the outline are no marks for the labels to keep off:
    // a value label sits on its own band.
    if (ctx.collecting) return;
    const SceneDiagram& diag = *scene.diagram;
    const double amp = ordinate_scale(view, diag, s);
    const auto [pos, neg] = diagram_colors(ctx.palette, diag.quantity);
    const Rgb line_color = darker(pos);
    // Where members meet at an angle (a frame's knee, an arch's joint),
    // each member's band is cut at the bisector of each corner it makes
    // there that another band reaches into: no two bands overlap, and
    // each reads whole as its own member's, its outline closed along the
    // cut to the joint.
    const auto knees = knee_sides(view, diag, amp, s);
    const CutSides cut_at = band_cuts(view, diag, amp, s);
    const double width = std::max(1.0, std::floor(1.6 * s));
    struct Drawn {
        const DiagramMember* m;
        std::vector<Pt> base, ord;
        std::vector<Band> pieces;  // in the order washed
        Box extent{1e300, 1e300, -1e300, -1e300};
        double length = 0.0, depth = 0.0;  // pixels: the member's, and its band's largest ordinate
    };
    std::vector<Drawn> drawn;
    for (const DiagramMember* m : unique_members(diag)) {
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        if (std::hypot(B.x - A.x, B.y - A.y) <= 0.0) continue;
        BandLine line = band_line(view, *m, amp);
        Drawn out{m, std::move(line.base), std::move(line.ord), {}};
        const std::vector<Pt>& base = out.base;
        const std::vector<Pt>& ord = out.ord;
        const std::vector<double>& vals = line.vals;
        for (std::size_t k = 0; k < base.size(); ++k) {
            const double dx = ord[k].x - base[k].x, dy = ord[k].y - base[k].y;
            out.depth = std::max(out.depth, dx * dx + dy * dy);
        }
        out.depth = std::sqrt(out.depth);
        if (!base.empty()) out.length = std::hypot(base.back().x - base.front().x, base.back().y - base.front().y);
        for (std::size_t kk = 0; kk + 1 < base.size(); ++kk) {
            const double v0 = vals[kk], v1 = vals[kk + 1];
            const bool jump = base[kk].x == base[kk + 1].x && base[kk].y == base[kk + 1].y;
            if (!jump && ((v0 > 0.0 && v1 < 0.0) || (v0 < 0.0 && v1 > 0.0))) {
                // The ordinate changes sign inside the piece: each side of
                // the zero takes the colour of its own sign.
                const double t = v0 / (v0 - v1);
                const Pt z{base[kk].x + t * (base[kk + 1].x - base[kk].x), base[kk].y + t * (base[kk + 1].y - base[kk].y)};
                out.pieces.push_back({convex({base[kk], ord[kk], z}), v0 > 0.0 ? pos : neg, true, {base[kk], z}, {ord[kk], z}});
                out.pieces.push_back(
                    {convex({z, ord[kk + 1], base[kk + 1]}), v1 > 0.0 ? pos : neg, true, {z, base[kk + 1]}, {z, ord[kk + 1]}});
                continue;
            }
            out.pieces.push_back({convex({base[kk], ord[kk], ord[kk + 1], base[kk + 1]}), v0 + v1 >= 0.0 ? pos : neg, true,
                                  {base[kk], base[kk + 1]}, {ord[kk], ord[kk + 1]}});
        }
        // (Cut where a pinned member meets it: see cut_at.)
        if (const auto kn = cut_at.find(m->member); kn != cut_at.end()) {
            std::vector<Band> kept;
            for (const Band& piece : out.pieces) {
                Convex c = piece.poly, next;
                bool held = true;
                for (const KneeSide& h : kn->second) {
                    if (!cut(c, h, next)) {
                        held = false;
                        break;
                    }
                    c = next;
                }
                const bool same = held && c.n == piece.poly.n &&
                                  std::equal(c.pt.begin(), c.pt.begin() + static_cast<std::ptrdiff_t>(c.n), piece.poly.pt.begin());
                if (!held || same) kept.push_back(piece);
                else if (c.area() > 1e-9) kept.push_back({c, piece.color, false, {}, {}});
            }
            out.pieces = std::move(kept);
        }
        for (const Band& piece : out.pieces) out.extent = hull(out.extent, piece.poly.extent());
        drawn.push_back(std::move(out));
    }
    // Every band washed first, the washes of one colour as one, then every
    // outline over them: where two bands overlap (a crowded frame's, along
    // its short members), the overlap is washed once in each colour and
    // both outlines run through it, unwashed.
    std::vector<std::pair<Rgb, std::vector<std::vector<Pt>>>> washes;
    std::vector<std::vector<Pt>> outlines;
    const auto wash = [&](std::vector<Pt> poly, Rgb color) {
        auto it = std::find_if(washes.begin(), washes.end(), [&](const auto& w) { return w.first == color; });
        if (it == washes.end()) it = washes.insert(washes.end(), {color, {}});
        it->second.push_back(std::move(poly));
    };
    for (const Drawn& band : drawn) {
        const DiagramMember* m = band.m;
        const bool at_knee = knees.count(m->member) > 0;
        // Each row of whole pieces of one colour, each meeting the next
        // along an ordinate, as one polygon: up the first ordinate, along
        // the ends of the ordinates and back along the axis.
        for (std::size_t k = 0; k < band.pieces.size();) {
            const Band& first = band.pieces[k];
            std::size_t last = k;
            if (first.whole)
                while (last + 1 < band.pieces.size()) {
                    const Band& a = band.pieces[last];
                    const Band& b = band.pieces[last + 1];
                    if (!b.whole || !(b.color == first.color) || !(a.axis[1] == b.axis[0]) || !(a.ends[1] == b.ends[0])) break;
                    ++last;
                }
            std::vector<Pt> poly;
            const auto add = [&](Pt p) {
                if (poly.empty() || !(poly.back() == p)) poly.push_back(p);
            };
            if (last == k) {
                for (std::size_t c = 0; c < first.poly.n; ++c) poly.push_back(first.poly.pt[c]);
            } else {
                add(first.axis[0]);
                for (std::size_t j = k; j <= last; ++j) add(band.pieces[j].ends[0]);
                add(band.pieces[last].ends[1]);
                for (std::size_t j = last + 1; j-- > k;) add(band.pieces[j].axis[1]);
            }
            wash(std::move(poly), first.color);
            k = last + 1;
        }
        const std::vector<Pt>& base = band.base;
        const std::vector<Pt>& ord = band.ord;
        if (const auto cut = cut_at.find(m->member); cut != cut_at.end() && !ord.empty()) {
            // (A band cut at a joint: its line of ordinates cut as its wash
            // is, closed there along the cut to its joint; at an uncut knee,
            // by its end ordinate.)
            for (std::vector<Pt>& line : cut_outlines(view, *m, base, ord, cut->second, knees))
                outlines.push_back(std::move(line));
            continue;
        }
        if (!ord.empty()) outlines.push_back(ord);
        if (at_knee && !ord.empty()) {
            const std::size_t last = ord.size() - 1;
            const Pt pi = view.p(view.at_node(m->i)), pj = view.p(view.at_node(m->j));
            for (const auto& [k, end] : {std::pair{std::size_t{0}, pi}, std::pair{last, pj}}) {
                const bool at_end = std::hypot(base[k].x - end.x, base[k].y - end.y) <= 0.5;
                if (at_end && std::hypot(ord[k].x - base[k].x, ord[k].y - base[k].y) > 0.5)
                    outlines.push_back({base[k], ord[k]});
            }
        }
    }
    for (const auto& [color, polys] : washes) d.washes(polys, color, BAND_OPACITY);
    // (Each outline a stroke of its own: one stroke of them all costs
    // more, its edges sorted across the whole figure.)
    for (const std::vector<Pt>& line : outlines) d.polyline(line, line_color, width);
}

void diagram_labels(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s) {
    if (ctx.collecting) return;
    // (Its layouts and tries share the sides at the joints, and the
    // layouts what else they find alike.)
    const SidesKept sides_kept;
    LayoutKept shared;
    LayoutKept* const kept = layouts_shared() ? &shared : nullptr;
    // Values left out for room are counted in a note at the figure's top
    // right, whose place the values keep off.
    const auto note_of = [](std::int64_t n) {
        return core::num::integer(n) + (n == 1 ? " value" : " values") + " left out for room: see the tables.";
    };
    const FontSpec note_font{11.0 * s, "serif", "regular"};
    const Pt note_at{d.width() - 10.0 * s, 12.0 * s};
    // Its place, with room for a count of more digits than it may come to.
    const auto note_place = [&](std::int64_t n) { return d.text_box(note_at, "rm", note_of(10 * n + 9), note_font); };
    // The layout takes the note's place among its marks before its search
    // where that place is the same for every count it may leave out: some
    // values have no room at all, and every count from theirs to all the
    // values has as many digits, each as wide as any other.  (Else it is
    // laid out once without the note and, where it leaves some out, again
    // with it.)
    std::optional<Box> kept_note;
    const NoteBox known_note = [&](std::size_t fewest, std::size_t most) -> std::optional<Box> {
        if (fewest == 0 || fewest >= most) return std::nullopt;
        const std::string low = core::num::integer(static_cast<std::int64_t>(10 * fewest + 9));
        const std::string high = core::num::integer(static_cast<std::int64_t>(10 * most + 9));
        if (low.size() != high.size()) return std::nullopt;
        const Box place = note_place(static_cast<std::int64_t>(fewest));
        for (char digit = '0'; digit <= '9'; ++digit) {
            const std::string same(low.size(), digit);
            if (!(d.text_box(note_at, "rm", same + " values left out for room: see the tables.", note_font) == place))
                return std::nullopt;
        }
        return kept_note = place;
    };
    std::vector<bool> room;
    bool noted = false;
    // (What the layout asks of the marks where the note may stand: the
    // band above the note's lower edge, with room to spare.)
    diagram_parts::TopAsked top;
    top.below = note_at.y + 40.0 * s;
    std::vector<DiagramLabelRecord> layout =
        layout_labels(scene, view, s, &ctx, &room, &known_note, &noted, kept, &top);
    const auto left_out = [&] {
        return std::count_if(layout.begin(), layout.end(), [](const DiagramLabelRecord& r) { return r.left_out; });
    };
    std::optional<Box> note_box;
    if (noted) {
        // Where every value is left out, the layout without the note is
        // the figure's, as where it had no note from the first.
        if (left_out() == static_cast<std::int64_t>(layout.size())) {
            std::vector<DiagramLabelRecord> plain = layout_labels(scene, view, s, &ctx, nullptr, nullptr, nullptr, kept);
            if (std::all_of(plain.begin(), plain.end(), [](const DiagramLabelRecord& r) { return r.left_out; }))
                layout = std::move(plain);
        }
        note_box = kept_note;
        ctx.placed.push_back(*note_box);
    } else if (const std::int64_t n = left_out(); n > 0) {
        note_box = note_place(n);
        ctx.placed.push_back(*note_box);
        // Where every value is left out, the note's place takes none's;
        // nor where the layout asked nothing of the marks there: laid out
        // again with the note among them, it ends as it did.
        if (n < static_cast<std::int64_t>(layout.size()) && !top.same_with(*note_box, 2.0 * std::max(1.0, s)))
            layout = layout_labels(scene, view, s, &ctx, &room, nullptr, nullptr, kept);
    }
    // A leader crosses no support's glyph (below).
    const std::vector<std::pair<Pt, Pt>> glyphs = support_glyph_strokes(scene, view, s, d.measurer());
    box_grid::BoxGrid glyph_grid(40.0 * std::max(s, 0.25));
    for (std::size_t k = 0; k < glyphs.size(); ++k)
        glyph_grid.insert(static_cast<std::uint32_t>(k), box_grid::span(glyphs[k].first, glyphs[k].second));
    const auto through_glyph = [&](Pt a, Pt b) {
        return glyph_grid.visit(box_grid::span(a, b), [&](std::uint32_t k) {
            return leader_crosses_stroke(a, b, glyphs[k].first, glyphs[k].second);
        });
    };
    // The values drawn on c and dc as laid out in `lay`, a document
    // figure's left out given on longer leaders.
    const auto draw_values = [&](RenderContext& c, Canvas& dc, std::vector<DiagramLabelRecord>& lay) {
        for (DiagramLabelRecord& r : lay) r.leader_drawn = false;
        // Each label's leader as it will be drawn, from its ordinate's end to
        // the nearest point of its background, where that is more than 14 px.
        auto leader_to = [&](const DiagramLabelRecord& r) -> std::optional<std::pair<Pt, Pt>> {
            const FontSpec f{std::trunc(FIGURE_LABEL_SIZE * s * r.size), "sans", "bold"};
            const Box bg = grow(place_text(dc.measurer().metrics(f, r.text), {r.x, r.y}, "mm").box, 3.0, 2.0);
            const Pt near{std::clamp(r.lead_x, bg.x0, bg.x1), std::clamp(r.lead_y, bg.y0, bg.y1)};
            if (std::hypot(near.x - r.lead_x, near.y - r.lead_y) <= 14.0 * s) return std::nullopt;
            return std::pair{Pt{r.lead_x, r.lead_y}, near};
        };
        // The leaders of the labels placed on one stay; of the short ones of
        // labels by their ordinates, those that would cross another are left
        // out, the shorter of two first: its label is the nearer its mark.
        // A leader crosses no support's glyph: it would read as part of the
        // support (a value at a support, whose ordinate ends inside its
        // glyph, stands by its ordinate without one).
        std::vector<std::pair<Pt, Pt>> kept, drawn;
        std::vector<std::pair<double, std::size_t>> short_ones;
        for (std::size_t k = 0; k < lay.size(); ++k)
            if (const auto l = leader_to(lay[k]); l && !lay[k].beside_own_band) {
                if (lay[k].leader)
                    kept.push_back(*l);
                else
                    short_ones.push_back({-std::hypot(l->second.x - l->first.x, l->second.y - l->first.y), k});
            }
        std::stable_sort(short_ones.begin(), short_ones.end());
        std::vector<bool> may_lead(lay.size(), true);
        for (const auto& [minus_length, k] : short_ones) {
            const auto leader = *leader_to(lay[k]);
            const Pt a = leader.first, b = leader.second;
            may_lead[k] = std::none_of(kept.begin(), kept.end(), [&](const std::pair<Pt, Pt>& o) {
                return draw::placement::segments_cross(a, b, o.first, o.second);
            });
            if (may_lead[k]) kept.push_back({a, b});
        }
        for (std::size_t n = 0; n < lay.size(); ++n) {
            const DiagramLabelRecord& r = lay[n];
            // A value with no place by its ordinate or on a leader is left out:
            // far off, it would read as another's.
            // (A document figure gives it on a longer leader instead, below.)
            if (r.left_out) {
                if (!c.document) ++c.values_left_out;
                continue;
            }
            const std::size_t before = c.placed.size();
            label_box(c, dc, {{r.x, r.y}}, r.text, FIGURE_LABEL_SIZE * s * r.size, r.color);
            if (c.placed.size() == before) continue;
            // A label that had to move away from its ordinate is joined to it
            // by a thin leader, from the ordinate's end to the nearest point of
            // the label's box.
            // (Nor an end value at a knee beside its own band's outline: its
            // leader would run into the corner.)
            if (r.beside_own_band) continue;
            const Box& b = c.placed.back();
            const Pt source{r.lead_x, r.lead_y};
            const Pt near{std::clamp(source.x, b.x0, b.x1), std::clamp(source.y, b.y0, b.y1)};
            if (std::hypot(near.x - source.x, near.y - source.y) <= 14.0 * s) continue;
            // A label the layout placed on a leader has its leader clear of the
            // other labels and leaders; a short one is checked here.
            bool clear = true;
            for (std::size_t k = 0; k + 1 < c.placed.size() && !r.leader; ++k)
                if (seg_hits_box(source, near, grow(c.placed[k], 1.0, 1.0))) clear = false;
            // A short leader (of a value by its ordinate) passes through no
            // value placed after it either.
            for (std::size_t k = n + 1; k < lay.size() && clear && !r.leader; ++k) {
                const DiagramLabelRecord& o = lay[k];
                const FontSpec f{std::trunc(FIGURE_LABEL_SIZE * s * o.size), "sans", "bold"};
                const Box ob = grow(place_text(dc.measurer().metrics(f, o.text), {o.x, o.y}, "mm").box, 3.0, 2.0);
                if (seg_hits_box(source, near, grow(ob, 1.0, 1.0))) clear = false;
            }
            // A label by its ordinate does without its short leader where that
            // would cross another.
            if (!r.leader) {
                clear = clear && may_lead[n] && !through_glyph(source, near);
                for (const auto& [a, e] : drawn)
                    if (draw::placement::segments_cross(source, near, a, e)) clear = false;
            }
            if (!clear) continue;
            dc.line(source, near, r.color, std::max(1.0, std::trunc(s)));
            lay[n].leader_drawn = true;
            c.marks.emplace_back(source, near);
            drawn.push_back({source, near});
        }
        // A document figure leaves no value out (figure_diagrams_document.cpp).
        if (c.document) place_left_out_on_leaders(c, dc, view, scene, s, lay);
    };
    // (A document figure's values that read as another's are given again
    // on leaders: see below.)
    const bool misread = ctx.document && left_out() == 0 &&
                         !diagram_parts::values_read_as_others(d, view, scene, s, layout).empty();
    if (!ctx.document || (left_out() == 0 && !misread)) {
        draw_values(ctx, d, layout);
    } else {
        // A document figure's value with no place on a leader either, where
        // its neighbours by their ordinates take the room its leader reaches
        // (an arch's crown, a short member's values): one of them goes on a
        // leader too, where the two then leave fewer values out, a few tried
        // (the nearest first), and again from there.  Each try is drawn on a
        // copy of the stores and a canvas kept aside.
        struct Drawn {
            RenderContext c;
            std::unique_ptr<DrawnAside> aside;
            std::vector<DiagramLabelRecord> lay;
        };
        const auto drawn_with = [&](std::vector<DiagramLabelRecord> lay) {
            Drawn t{ctx, std::make_unique<DrawnAside>(d), std::move(lay)};
            draw_values(t.c, *t.aside, t.lay);
            return t;
        };
        std::vector<DiagramLabelRecord> base = layout;  // with the neighbours freed so far
        // (The tries share what their leader searches find.)
        ctx.leader_answers = diagram_parts::new_leader_answers();
        diagram_parts::cover_bands(ctx, d, view, scene, s);
        Drawn best = drawn_with(layout);
        const double reach = LEADER_REACH * s;
        int tries = 0;
        for (bool better = true; better && best.c.values_left_out > 0 &&
                                best.c.values_left_out <= static_cast<std::int64_t>(RETRIED_LEFT_OUT);) {
            better = false;
            std::vector<std::pair<double, std::size_t>> near;
            for (const DiagramLabelRecord& m : best.lay) {
                if (!m.left_out) continue;
                for (std::size_t k = 0; k < base.size(); ++k) {
                    const DiagramLabelRecord& o = base[k];
                    if (o.left_out) continue;
                    const double far = std::hypot(o.x - m.source_x, o.y - m.source_y);
                    if (far <= reach) near.push_back({far, k});
                }
            }
            std::sort(near.begin(), near.end());
            std::vector<std::size_t> tried;
            for (const auto& [far, k] : near) {
                if (tries >= 8) break;
                if (std::find(tried.begin(), tried.end(), k) != tried.end()) continue;
                tried.push_back(k);
                ++tries;
                std::vector<DiagramLabelRecord> lay = base;
                lay[k].left_out = true;
                // (Of use only where it leaves out fewer than the best.)
                std::vector<std::string> missed;
                for (const DiagramLabelRecord& r : best.lay)
                    if (r.left_out) missed.push_back(r.key);
                diagram_parts::answers_of_use_below(*ctx.leader_answers, best.c.values_left_out - ctx.values_left_out,
                                                    std::move(missed));
                Drawn t = drawn_with(lay);
                if (t.c.values_left_out < best.c.values_left_out) {
                    best = std::move(t);
                    base = std::move(lay);
                    better = true;
                    break;
                }
            }
        }
        // A value that, as drawn, reads as another's (its text by its
        // ordinate nearer another member's band than its own, or a leader
        // starting on its background) is given again on a leader, where
        // that leaves no more values out and fewer read as another's; else
        // it keeps its place.
        // (Asked afresh: the searches before asked with no value given
        // again.)
        bool fresh = false;
        for (int round = 0; round < 4; ++round) {
            const std::vector<std::size_t> wrong = diagram_parts::values_read_as_others(d, view, scene, s, best.lay);
            if (wrong.empty()) break;
            if (!fresh) {
                ctx.leader_answers = diagram_parts::new_leader_answers();
                diagram_parts::cover_bands(ctx, d, view, scene, s);
                fresh = true;
            }
            bool better = false;
            for (const std::size_t k : wrong) {
                std::vector<DiagramLabelRecord> lay = best.lay;
                lay[k].left_out = true;
                lay[k].leader = false;
                lay[k].beside_own_band = false;
                lay[k].off_other_bands = true;
                std::vector<std::string> missed;
                for (const DiagramLabelRecord& r : best.lay)
                    if (r.left_out) missed.push_back(r.key);
                diagram_parts::answers_of_use_below(*ctx.leader_answers, best.c.values_left_out - ctx.values_left_out + 1,
                                                    std::move(missed));
                Drawn t = drawn_with(std::move(lay));
                if (t.c.values_left_out <= best.c.values_left_out &&
                    diagram_parts::values_read_as_others(d, view, scene, s, t.lay).size() < wrong.size()) {
                    best = std::move(t);
                    better = true;
                    break;
                }
            }
            if (!better) break;
        }
        ctx = std::move(best.c);
        ctx.leader_answers.reset();
        best.aside->replay();
        layout = std::move(best.lay);
    }
    if (note_box && ctx.values_left_out > 0) d.text(note_at, "rm", note_of(ctx.values_left_out), note_font, ctx.palette.dim);
    ctx.diagram_layout = std::move(layout);
}

}  // namespace detail

}  // namespace ui_tk::figure_render
