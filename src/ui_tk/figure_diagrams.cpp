// Force diagrams: their colours and bands, each cut at the joints where its
// member meets another at an angle (at the sides figure_diagrams_sides.cpp
// finds there: no two overlap), and their value labels as drawn
// (placed by diagram_label_layout, figure_diagrams_layout.cpp).
#include "ui_tk/figure_diagrams_convex.hpp"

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
