// What a beam's section-cut figure must not say wrongly, checked on the
// recorded drawing: the internal forces drawn at the cut (in the colour of
// unknowns) cross no force's symbol and no load's name, where a reader
// would take the moment's arc for that force turning, or the name for the
// internal force's value.  A point load's arrow is its shaft (a resultant's
// dashes taken as one shaft) and its head.  The figure tests of the
// section cuts and the figure corpus both use it.
#pragma once

#include "figure_recording.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace figure_test {

namespace cut_checks {

using Seg = std::pair<Pt, Pt>;

inline bool strokes_cross(Pt p, Pt q, Pt u, Pt v) {
    const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    return ((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0));
}

// The gap between the centre lines of two segments (0 where they cross).
inline double stroke_gap(Pt p, Pt q, Pt u, Pt v) {
    if (strokes_cross(p, q, u, v)) return 0.0;
    return std::min({to_segment(p, u, v), to_segment(q, u, v), to_segment(u, p, q), to_segment(v, p, q)});
}

inline bool stroke_meets_box(Pt p, Pt q, const Box& b) {
    const auto inside = [&](Pt e) { return e.x >= b.x0 && e.x <= b.x1 && e.y >= b.y0 && e.y <= b.y1; };
    if (inside(p) || inside(q)) return true;
    const Pt c[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    for (int k = 0; k < 4; ++k)
        if (strokes_cross(p, q, c[k], c[(k + 1) % 4])) return true;
    return false;
}

inline std::vector<Seg> arc_chords(const Op& op) {
    std::vector<Seg> out;
    const double cx = (op.box.x0 + op.box.x1) / 2.0, cy = (op.box.y0 + op.box.y1) / 2.0;
    const double r = (op.box.x1 - op.box.x0) / 2.0;
    Pt last{};
    for (int k = 0; k <= 48; ++k) {
        const double a = (op.start + (op.end - op.start) * k / 48.0) * std::acos(-1.0) / 180.0;
        const Pt q{cx + r * std::cos(a), cy + r * std::sin(a)};
        if (k > 0) out.push_back({last, q});
        last = q;
    }
    return out;
}

inline std::vector<Seg> outline(const Op& op) {
    std::vector<Seg> out;
    for (std::size_t k = 0; k < op.pts.size(); ++k) out.push_back({op.pts[k], op.pts[(k + 1) % op.pts.size()]});
    return out;
}

// A force's symbol as drawn: its strokes, and the width of its shaft or arc.
struct Symbol {
    std::string what;
    std::vector<Seg> segs;
    double width = 1.0;
};

// The point loads' arrows in `color` (a shaft, then its filled head, with
// the dashes in line behind it of a resultant), and the arcs in `color`
// with their heads (a couple's, a reaction's moment).  A distributed
// load's arrows, with their smaller heads, are no point load's.
inline std::vector<Symbol> forces_in(const std::vector<Op>& ops, Rgb color, double s, double least_head = 7.5,
                                     const std::string& whose = "") {
    std::vector<Symbol> out;
    std::vector<bool> used(ops.size(), false);
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (op.kind != "arc" || op.color != color) continue;
        Symbol a{whose + "arc", arc_chords(op), op.width};
        if (k + 2 < ops.size() && ops[k + 1].kind == "line" && ops[k + 2].kind == "polygon" && ops[k + 1].color == color) {
            a.segs.push_back({ops[k + 1].pts[0], ops[k + 1].pts[1]});
            for (const Seg& g : outline(ops[k + 2])) a.segs.push_back(g);
            used[k + 1] = used[k + 2] = true;
        }
        out.push_back(std::move(a));
    }
    for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
        const Op &line = ops[k], &head = ops[k + 1];
        if (used[k] || line.kind != "line" || line.color != color || head.kind != "polygon" || head.pts.size() != 3 ||
            !head.fill || *head.fill != color || std::hypot(head.pts[0].x - line.pts[1].x, head.pts[0].y - line.pts[1].y) > 0.01)
            continue;
        if (std::hypot(head.pts[1].x - head.pts[0].x, head.pts[1].y - head.pts[0].y) < least_head * s) continue;
        const Pt tip = line.pts[1];
        const double len = std::hypot(tip.x - line.pts[0].x, tip.y - line.pts[0].y);
        if (len <= 0.0) continue;
        const Pt dir{(tip.x - line.pts[0].x) / len, (tip.y - line.pts[0].y) / len};
        const auto back_of = [&](Pt e) { return (tip.x - e.x) * dir.x + (tip.y - e.y) * dir.y; };
        const auto off_line = [&](Pt e) { return std::fabs((e.x - tip.x) * dir.y - (e.y - tip.y) * dir.x); };
        std::vector<std::pair<double, double>> dashes;
        for (const Op& o : ops)
            if (o.kind == "line" && o.color == color && o.width == line.width && o.pts.size() == 2 &&
                off_line(o.pts[0]) < 0.5 && off_line(o.pts[1]) < 0.5)
                dashes.push_back(std::minmax(back_of(o.pts[0]), back_of(o.pts[1])));
        std::sort(dashes.begin(), dashes.end());
        double back_most = len;
        for (const auto& [from, to] : dashes)
            if (from > -0.5 && from <= back_most + 10.0 * s) back_most = std::max(back_most, to);
        Symbol a{whose + "arrow", {{{tip.x - back_most * dir.x, tip.y - back_most * dir.y}, tip}}, line.width};
        for (const Seg& g : outline(head)) a.segs.push_back(g);
        out.push_back(std::move(a));
    }
    return out;
}

inline std::string where(const std::vector<Seg>& segs) {
    double x0 = 1e300, y0 = 1e300;
    for (const auto& [p, q] : segs) x0 = std::min({x0, p.x, q.x}), y0 = std::min({y0, p.y, q.y});
    std::ostringstream o;
    o << "(" << std::lround(x0) << ", " << std::lround(y0) << ")";
    return o.str();
}

// Whether two symbols' ink meets: their strokes' centre lines closer than
// half their widths and half a pixel (the first stroke of `f`, its shaft,
// counted at its width).
inline bool ink_meets(const Symbol& m, const Symbol& f) {
    double nearest = 1e300;
    for (const auto& [p, q] : m.segs)
        for (std::size_t k = 0; k < f.segs.size(); ++k)
            nearest = std::min(nearest, stroke_gap(p, q, f.segs[k].first, f.segs[k].second) - (k == 0 ? f.width / 2.0 : 0.0));
    return nearest < m.width / 2.0 + 0.5;
}

// The clear gap between two symbols' ink: their strokes' centre lines
// apart, less half the width of each one's first stroke (its shaft or its
// arc's first chord; a head's outline counted at none).
inline double ink_gap(const Symbol& m, const Symbol& f) {
    double nearest = 1e300;
    for (std::size_t i = 0; i < m.segs.size(); ++i)
        for (std::size_t k = 0; k < f.segs.size(); ++k)
            nearest = std::min(nearest, stroke_gap(m.segs[i].first, m.segs[i].second, f.segs[k].first, f.segs[k].second) -
                                            (i == 0 ? m.width / 2.0 : 0.0) - (k == 0 ? f.width / 2.0 : 0.0));
    return nearest;
}

// The clear gap a reader sees between the shear's arrow and a load's
// (px at scale 1): nearer, the two read as one stroke, or the shear as the
// load's arrow carried on across the member.
constexpr double SHEAR_CLEAR_OF_LOADS = 6.0;

// Whether arrow `m` runs in line with arrow `f`, or beside it: their
// shafts (the first strokes, tail to tip) within 20 degrees of parallel,
// both ends of m's within 10 px (at scale `s`) of f's line, and less than
// 40 px from f's shaft along it.  There m reads as f carried on (across
// the member) or doubled.
inline bool in_line(const Symbol& m, const Symbol& f, double s) {
    const auto [p, q] = m.segs.front();
    const Pt a = f.segs.front().first, b = f.segs.front().second;
    const double lm = std::hypot(q.x - p.x, q.y - p.y), lf = std::hypot(b.x - a.x, b.y - a.y);
    if (lm <= 0.0 || lf <= 0.0) return false;
    const Pt u{(b.x - a.x) / lf, (b.y - a.y) / lf};
    if (std::fabs(((q.x - p.x) * u.y - (q.y - p.y) * u.x) / lm) > std::sin(20.0 * std::acos(-1.0) / 180.0)) return false;
    const auto across = [&](Pt e) { return std::fabs((e.x - a.x) * u.y - (e.y - a.y) * u.x); };
    const auto along = [&](Pt e) { return (e.x - a.x) * u.x + (e.y - a.y) * u.y; };
    if (across(p) >= 10.0 * s || across(q) >= 10.0 * s) return false;
    const double lo = std::min(along(p), along(q)), hi = std::max(along(p), along(q));
    return std::max({lo - lf, -hi, 0.0}) < 40.0 * s;
}

// A cut figure's own forces (the moment's arc with its head and the
// shear's arrow) and the other forces drawn (loads' and reactions'
// symbols); none where the figure has no arc or no shear arrow.
struct CutSymbols {
    std::vector<Symbol> own;
    std::size_t arc_at = 0, shear_at = 0;  // in `own`
    std::vector<Symbol> forces;
    const Symbol& arc() const { return own[arc_at]; }
    const Symbol& shear() const { return own[shear_at]; }
};
inline std::optional<CutSymbols> cut_symbols(const std::vector<Op>& ops, double s) {
    const Palette pal;
    CutSymbols c;
    c.own = forces_in(ops, pal.unknown, s, 6.5);
    const auto first = [&](const char* what) {
        return static_cast<std::size_t>(
            std::find_if(c.own.begin(), c.own.end(), [&](const Symbol& m) { return m.what == what; }) - c.own.begin());
    };
    c.arc_at = first("arc");
    c.shear_at = first("arrow");
    if (c.arc_at == c.own.size() || c.shear_at == c.own.size()) return std::nullopt;
    c.forces = forces_in(ops, pal.load, s, 7.5, "load's ");
    for (Symbol& r : forces_in(ops, pal.react, s, 7.5, "reaction's ")) c.forces.push_back(std::move(r));
    return c;
}


// The strokes of the distributed loads drawn in `color`: the line over
// their arrows, and each arrow (a shaft with a filled head smaller than a
// point load's), as one symbol each.
inline std::vector<Symbol> distributed_in(const std::vector<Op>& ops, Rgb color, double s) {
    std::vector<Symbol> out;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (op.kind == "polyline" && op.color == color && op.pts.size() >= 2) {
            Symbol line{"distributed load's line", {}, op.width};
            for (std::size_t j = 0; j + 1 < op.pts.size(); ++j) line.segs.push_back({op.pts[j], op.pts[j + 1]});
            out.push_back(std::move(line));
            continue;
        }
        if (op.kind != "line" || op.color != color || op.pts.size() != 2 || k + 1 >= ops.size()) continue;
        const Op& head = ops[k + 1];
        if (head.kind != "polygon" || head.pts.size() != 3 || !head.fill || *head.fill != color ||
            std::hypot(head.pts[0].x - op.pts[1].x, head.pts[0].y - op.pts[1].y) > 0.01 ||
            std::hypot(head.pts[1].x - head.pts[0].x, head.pts[1].y - head.pts[0].y) >= 7.5 * s)
            continue;
        Symbol a{"distributed load's arrow", {{op.pts[0], op.pts[1]}}, op.width};
        for (const Seg& g : outline(head)) a.segs.push_back(g);
        out.push_back(std::move(a));
    }
    return out;
}

// The areas the distributed loads drawn in `color` cover: from the line
// over each one's arrows down to the member their tips stand on.
inline std::vector<std::vector<Pt>> distributed_areas(const std::vector<Op>& ops, Rgb color, double s) {
    const std::vector<Symbol> strokes = distributed_in(ops, color, s);
    std::vector<std::vector<Pt>> out;
    for (const Op& top : ops) {
        if (top.kind != "polyline" || top.color != color || top.pts.size() < 2) continue;
        const auto on_top = [&](Pt e) {
            for (std::size_t j = 0; j + 1 < top.pts.size(); ++j)
                if (to_segment(e, top.pts[j], top.pts[j + 1]) < 1.0) return true;
            return false;
        };
        std::vector<Pt> tips;
        Pt shaft{};
        for (const Symbol& a : strokes)
            if (a.what == "distributed load's arrow" && on_top(a.segs.front().first)) {
                tips.push_back(a.segs.front().second);
                shaft = {a.segs.front().second.x - a.segs.front().first.x, a.segs.front().second.y - a.segs.front().first.y};
            }
        if (tips.empty()) continue;
        // The member's line: through the tips farthest apart, else (one
        // arrow: a short run of a load, kept by a cut) square to that
        // arrow, as a beam's load stands on it.
        Pt a = tips.front(), b = tips.front();
        for (const Pt& p : tips)
            for (const Pt& q : tips)
                if (std::hypot(q.x - p.x, q.y - p.y) > std::hypot(b.x - a.x, b.y - a.y)) a = p, b = q;
        Pt u{-shaft.y, shaft.x};
        if (std::hypot(b.x - a.x, b.y - a.y) > 1.0) u = {b.x - a.x, b.y - a.y};
        const double lu = std::hypot(u.x, u.y);
        if (lu <= 0.0) continue;
        u = {u.x / lu, u.y / lu};
        const auto foot = [&](Pt e) {
            const double t = (e.x - a.x) * u.x + (e.y - a.y) * u.y;
            return Pt{a.x + t * u.x, a.y + t * u.y};
        };
        std::vector<Pt> area = top.pts;
        area.push_back(foot(top.pts.back()));
        area.push_back(foot(top.pts.front()));
        out.push_back(std::move(area));
    }
    return out;
}

// Whether `e` lies inside polygon `poly` by more than `margin` px.
inline bool well_inside(Pt e, const std::vector<Pt>& poly, double margin) {
    bool in = false;
    for (std::size_t a = 0, c = poly.size() - 1; a < poly.size(); c = a++) {
        if (to_segment(e, poly[a], poly[c]) <= margin) return false;
        if ((poly[a].y > e.y) != (poly[c].y > e.y) &&
            e.x < (poly[c].x - poly[a].x) * (e.y - poly[a].y) / (poly[c].y - poly[a].y) + poly[a].x)
            in = !in;
    }
    return in;
}

// The middle of a beam cut's zigzag across a level member (a polyline of
// seven points in the highlight colour), where the figure has exactly one.
inline std::optional<double> zigzag_middle(const std::vector<Op>& ops) {
    const Palette pal;
    const Op* zig = nullptr;
    for (const Op& z : ops)
        if (z.kind == "polyline" && z.color == pal.hil && z.pts.size() == 7) {
            if (zig != nullptr) return std::nullopt;
            zig = &z;
        }
    if (zig == nullptr || std::fabs(zig->pts.front().x - zig->pts.back().x) > 1.0) return std::nullopt;
    double z_left = 1e300, z_right = -1e300;
    for (const Pt& q : zig->pts) z_left = std::min(z_left, q.x), z_right = std::max(z_right, q.x);
    return (z_left + z_right) / 2.0;
}

// The veils of white over the faint part (each drawn at its place in
// `ops`), and whether the mark drawn at place k lies under one at q.
struct Veils {
    explicit Veils(const std::vector<Op>& ops) {
        for (std::size_t v = 0; v < ops.size(); ++v) {
            const Op& w = ops[v];
            if (w.kind != "polygon" || w.alpha >= 1.0 || !w.fill || !(*w.fill == Rgb{255, 255, 255}) || w.pts.size() < 3)
                continue;
            Box b{1e300, 1e300, -1e300, -1e300};
            for (const Pt& q : w.pts) b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
            at.emplace_back(v, b);
        }
    }
    bool over(std::size_t k, Pt q) const {
        return std::any_of(at.begin(), at.end(), [&](const auto& v) {
            return v.first > k && q.x >= v.second.x0 - 0.5 && q.x <= v.second.x1 + 0.5 && q.y >= v.second.y0 - 0.5 &&
                   q.y <= v.second.y1 + 0.5;
        });
    }
    std::vector<std::pair<std::size_t, Box>> at;
};

}  // namespace cut_checks

// The faults of a cut inside a distributed load (empty where there are
// none): the cut's moment arc (with its head) or its letter "M" on the
// load's line or one of its arrows, or standing among them (inside the
// area the load covers), where the arc reads as one of the load's arrows
// turning and the letter as the load's name.
inline std::string cut_in_distributed_load_faults(const std::vector<Op>& ops, double s) {
    using namespace cut_checks;
    const Palette pal;
    const std::optional<CutSymbols> c = cut_symbols(ops, s);
    if (!c) return "";
    std::ostringstream out;
    const std::vector<Symbol> spread = distributed_in(ops, pal.load, s);
    for (const Symbol& f : spread)
        if (ink_meets(c->arc(), f))
            out << "  the cut's moment arc at " << where(c->arc().segs) << " meets the " << f.what << " at " << where(f.segs)
                << "\n";
    const std::vector<std::vector<Pt>> areas = distributed_areas(ops, pal.load, s);
    for (const std::vector<Pt>& a : areas) {
        const std::vector<Seg> drawn = arc_chords(*std::find_if(ops.begin(), ops.end(), [&](const Op& o) {
            return o.kind == "arc" && o.color == pal.unknown;
        }));
        if (std::any_of(drawn.begin(), drawn.end(), [&](const Seg& g) { return well_inside(g.first, a, 1.0); })) {
            out << "  the cut's moment arc at " << where(c->arc().segs) << " stands among the arrows of the distributed load at "
                << where({{a.front(), a.back()}}) << "\n";
        }
    }
    for (const Op& t : ops) {
        if (t.kind != "text" || t.color != pal.unknown || t.text != "M") continue;
        const Box b{t.box.x0 + 1.0, t.box.y0 + 1.0, t.box.x1 - 1.0, t.box.y1 - 1.0};
        for (const Symbol& f : spread)
            if (std::any_of(f.segs.begin(), f.segs.end(), [&](const Seg& g) { return stroke_meets_box(g.first, g.second, b); }))
                out << "  \"M\" at " << where({{{b.x0, b.y0}, {b.x1, b.y1}}}) << " stands on the " << f.what << " at "
                    << where(f.segs) << "\n";
        const Pt mid{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        for (const std::vector<Pt>& a : areas)
            if (well_inside(mid, a, 0.0))
                out << "  \"M\" at " << where({{{b.x0, b.y0}, {b.x1, b.y1}}}) << " stands among the arrows of the distributed load at "
                    << where({{a.front(), a.back()}}) << "\n";
    }
    return out.str();
}

// The faults of one drawn beam-cut figure (empty where there are none),
// drawn at scale `s`: the moment's arc (with its head) meeting any force's
// symbol (a point load's arrow, a couple's arc, a reaction's arrow or arc)
// or any text but the cut's own letters; the shear's arrow meeting a point
// load's arrow or a load's name, its ink less than SHEAR_CLEAR_OF_LOADS px
// (at scale 1) from a point load's arrow, or in line with one or beside
// it; the moment's arc or "M" on a distributed load's arrows or line.
// Figures whose loads are themselves unknowns (drawn in the internal
// forces' colour) are not looked at.
inline std::string cut_force_faults(const std::vector<Op>& ops, double s) {
    using namespace cut_checks;
    const Palette pal;
    std::ostringstream out;
    const std::optional<CutSymbols> c = cut_symbols(ops, s);
    if (!c) return "";
    const Symbol* arc = &c->arc();
    const Symbol* shear = &c->shear();
    const std::vector<Symbol>& forces = c->forces;
    const auto meet = ink_meets;
    for (const Symbol& f : forces) {
        if (meet(*arc, f)) out << "  the cut's moment arc at " << where(arc->segs) << " meets the " << f.what << " at " << where(f.segs) << "\n";
        if (f.what == "load's arrow" && meet(*shear, f))
            out << "  the cut's shear arrow at " << where(shear->segs) << " meets the load's arrow at " << where(f.segs) << "\n";
        else if (f.what == "load's arrow" && ink_gap(*shear, f) < SHEAR_CLEAR_OF_LOADS * s)
            out << "  the cut's shear arrow at " << where(shear->segs) << " stands " << std::lround(ink_gap(*shear, f))
                << " px from the load's arrow at " << where(f.segs) << "\n";
        else if (f.what == "load's arrow" && in_line(*shear, f, s))
            out << "  the cut's shear arrow at " << where(shear->segs) << " runs in line with the load's arrow at "
                << where(f.segs) << "\n";
    }
    for (const Op& t : ops) {
        if (t.kind != "text" || t.text.empty() || t.color == pal.unknown) continue;
        const Box b{t.box.x0 + 1.0, t.box.y0 + 1.0, t.box.x1 - 1.0, t.box.y1 - 1.0};
        const auto over = [&](const Symbol& m) {
            return std::any_of(m.segs.begin(), m.segs.end(), [&](const Seg& g) { return stroke_meets_box(g.first, g.second, b); });
        };
        if (over(*arc)) out << "  the cut's moment arc runs over \"" << t.text << "\"\n";
        if (t.color == pal.load && over(*shear)) out << "  the cut's shear arrow runs over \"" << t.text << "\"\n";
    }
    out << cut_in_distributed_load_faults(ops, s);
    return out.str();
}

// The faults of a beam-cut figure's discarded part (empty where there are
// none): a distributed load's line over its arrows, or one of those arrows
// (a line with a head smaller than a point load's), drawn in full past the
// middle of the cut's zigzag.  Beyond it lies the part the cut discards:
// a load over both parts ends at the cut for the kept one, and what
// reaches past the cut is drawn faint, under a veil of white drawn after
// it, or not at all.  (A figure with no single cut across a level member,
// keeping the part left of it, is not looked at.)
inline std::string cut_discarded_load_faults(const std::vector<Op>& ops, double s) {
    using namespace cut_checks;
    const Palette pal;
    const std::optional<double> middle = zigzag_middle(ops);
    if (!middle) return "";
    const double z_mid = *middle;
    const Veils veils(ops);
    const auto veiled = [&](std::size_t k, Pt q) { return veils.over(k, q); };
    // The first point of the centre line from p to q past the cut (by
    // more than a pixel) and in full; none where there is none.
    const auto full_past = [&](std::size_t k, Pt p, Pt q) -> std::optional<Pt> {
        const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(q.x - p.x, q.y - p.y))));
        for (int j = 0; j <= n; ++j) {
            const Pt e{p.x + (q.x - p.x) * j / n, p.y + (q.y - p.y) * j / n};
            if (e.x > z_mid + 1.0 && !veiled(k, e)) return e;
        }
        return std::nullopt;
    };
    const auto at = [](Pt e) {
        std::ostringstream o;
        o << "(" << std::lround(e.x) << ", " << std::lround(e.y) << ")";
        return o.str();
    };
    std::ostringstream out;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (op.kind == "polyline" && op.color == pal.load) {
            for (std::size_t j = 0; j + 1 < op.pts.size(); ++j)
                if (const auto e = full_past(k, op.pts[j], op.pts[j + 1])) {
                    out << "  a distributed load's line runs on in full past the cut at x = " << std::lround(z_mid) << ", at "
                        << at(*e) << "\n";
                    break;
                }
            continue;
        }
        if (op.kind != "line" || op.color != pal.load || op.pts.size() != 2 || k + 1 >= ops.size()) continue;
        const Op& head = ops[k + 1];
        if (head.kind != "polygon" || head.pts.size() != 3 || !head.fill || *head.fill != pal.load ||
            std::hypot(head.pts[0].x - op.pts[1].x, head.pts[0].y - op.pts[1].y) > 0.01 ||
            std::hypot(head.pts[1].x - head.pts[0].x, head.pts[1].y - head.pts[0].y) >= 7.5 * s)
            continue;
        // (Its tip on the member: the point it loads.)
        if (op.pts[1].x <= z_mid + 1.0) continue;
        std::optional<Pt> e = full_past(k, op.pts[0], op.pts[1]);
        for (const Pt& q : head.pts)
            if (!e && !veiled(k + 1, q)) e = q;
        if (e) out << "  an arrow of a distributed load past the cut at x = " << std::lround(z_mid) << " drawn in full, at " << at(*e) << "\n";
    }
    return out.str();
}

// The faults of a beam-cut figure's loads on the part the cut discards
// (empty where there are none): every mark in the loads' colour lying
// wholly past the middle of the cut's zigzag (by more than a pixel) — a
// force's arrow and head, a couple's arc, a distributed load's line and
// arrows — is drawn faint, under a veil of white
// drawn after it, as the rest of that part is: in full it reads as a load
// on the free body; and a load acting wholly on that part (by its scene)
// has its name drawn faint wherever it stands.  (A figure with no single
// cut across a level member, keeping the part left of it, is not looked
// at.)
inline std::string cut_discarded_part_load_faults(const std::vector<Op>& ops, double s, const Scene& scene) {
    (void)s;
    const Palette pal;
    // The names of the loads acting wholly past the cut, along the beam.
    std::set<std::string> gone;
    if (scene.cuts.size() == 1 && scene.cuts[0].a) {
        std::map<std::string, Pt> at;
        for (const SceneNode& n : scene.nodes) at[n.key] = {n.x, n.y};
        const auto x_on = [&](const std::string& member, double a) -> std::optional<double> {
            for (const SceneMember& m : scene.members) {
                if (m.key != member || at.count(m.i) == 0 || at.count(m.j) == 0) continue;
                const Pt p = at[m.i], q = at[m.j];
                const double L = std::hypot(q.x - p.x, q.y - p.y);
                if (L > 0.0) return p.x + (q.x - p.x) * a / L;
            }
            return std::nullopt;
        };
        const std::optional<double> cut = x_on(scene.cuts[0].member, *scene.cuts[0].a);
        for (const SceneLoad& ld : scene.loads) {
            if (!cut || !ld.label) continue;
            std::vector<std::optional<double>> xs;
            if (ld.node && at.count(*ld.node) != 0) xs.push_back(at[*ld.node].x);
            if (ld.member)
                for (const std::optional<double>& e : {ld.a, ld.b})
                    if (e) xs.push_back(x_on(*ld.member, *e));
            if (xs.empty() || !std::all_of(xs.begin(), xs.end(), [&](const std::optional<double>& x) { return x && *x > *cut + 1e-9; }))
                continue;
            gone.insert(ld.label->substr(0, ld.label->find(" = ")));
        }
    }
    const std::optional<double> middle = cut_checks::zigzag_middle(ops);
    if (!middle) return "";
    const double z_mid = *middle;
    const cut_checks::Veils veils(ops);
    const auto veiled = [&](std::size_t k, Pt q) { return veils.over(k, q); };
    // (The legend below the figure, on its white band across the whole
    // width, lists values, not loads acting anywhere.)
    double legend_top = 1e300;
    for (const Op& op : ops)
        if (op.kind == "rectangle" && op.color == Rgb{255, 255, 255} && op.box.x0 <= 0.0) legend_top = std::min(legend_top, op.box.y0);
    std::ostringstream out;
    std::set<std::string> told;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (op.kind == "text" && op.box.y0 >= legend_top) continue;
        const bool ours = op.kind == "polygon" ? (op.fill && *op.fill == pal.load && op.alpha == 1.0) : op.color == pal.load;
        if (!ours || (op.kind != "line" && op.kind != "polyline" && op.kind != "polygon" && op.kind != "arc" && op.kind != "text"))
            continue;
        std::vector<Pt> pts = op.pts;
        if (op.kind == "text" || op.kind == "arc")
            pts = {{op.box.x0, op.box.y0}, {op.box.x1, op.box.y0}, {op.box.x0, op.box.y1}, {op.box.x1, op.box.y1}};
        // (A text is a load's name: faint where its load is gone, else
        // where it stands beside a kept load, past the cut, in full.)
        if (op.kind == "text" && gone.count(op.text.substr(0, op.text.find(" = "))) == 0) continue;
        if (op.kind != "text" && (pts.empty() || !std::all_of(pts.begin(), pts.end(), [&](Pt q) { return q.x > z_mid + 1.0; })))
            continue;
        if (std::all_of(pts.begin(), pts.end(), [&](Pt q) { return veiled(k, q); })) continue;
        const std::string what = op.kind == "text" ? "\"" + op.text + "\"" : op.kind == "arc" ? "a couple's arc" : "a load's " + op.kind;
        if (told.insert(what).second)
            out << "  " << what << " on the part the cut discards (past x = " << std::lround(z_mid) << ") drawn in full\n";
    }
    return out.str();
}

// The faults of a cut figure where other marks crowd the cut (empty where
// there are none): the shear's arrow meeting a couple's arc or a
// reaction's arrow or arc; the cut's zigzag meeting a couple's arc; and a
// letter of the cut's forces ("V", "M", "N") nearer another force's symbol
// (the other internal force's, a load's, a reaction's) than its own, where
// it reads as that force's name (a letter on a leader from its own mark
// reads as its own).
inline std::string cut_crowding_faults(const std::vector<Op>& ops, double s) {
    using namespace cut_checks;
    const Palette pal;
    std::ostringstream out;
    const std::optional<CutSymbols> c = cut_symbols(ops, s);
    if (!c) return "";
    const Symbol* arc = &c->arc();
    const Symbol* shear = &c->shear();
    const std::vector<Symbol>& forces = c->forces;
    const std::vector<Symbol>& own = c->own;
    const auto meet = ink_meets;
    for (const Symbol& f : forces)
        if (f.what != "load's arrow" && meet(*shear, f))
            out << "  the cut's shear arrow at " << where(shear->segs) << " meets the " << f.what << " at " << where(f.segs) << "\n";
    // The zigzag: a polyline of seven points in the highlight colour.
    for (const Op& z : ops) {
        if (z.kind != "polyline" || z.color != pal.hil || z.pts.size() != 7) continue;
        Symbol zig{"zigzag", {}, z.width};
        for (std::size_t k = 0; k + 1 < z.pts.size(); ++k) zig.segs.push_back({z.pts[k], z.pts[k + 1]});
        for (const Symbol& f : forces)
            if (f.what == "load's arc" && meet(zig, f))
                out << "  the cut's zigzag at " << where(zig.segs) << " meets the " << f.what << " at " << where(f.segs) << "\n";
    }
    // The letters: each nearer its own symbol than any other force's.  A
    // leader is a line in the unknowns' colour with no head after it.
    std::vector<Seg> leaders;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& l = ops[k];
        if (l.kind != "line" || l.color != pal.unknown || l.pts.size() != 2) continue;
        if (k + 1 < ops.size() && ops[k + 1].kind == "polygon" && ops[k + 1].fill) continue;
        leaders.push_back({l.pts[0], l.pts[1]});
    }
    const auto box_gap = [](const Box& b, const Symbol& m) {
        double best = 1e300;
        for (const auto& [p, q] : m.segs) {
            if (stroke_meets_box(p, q, b)) return 0.0;
            for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x1, b.y1}, Pt{b.x0, b.y1}})
                best = std::min(best, to_segment(e, p, q));
            for (const Pt& e : {p, q})
                best = std::min(best, std::hypot(std::max({b.x0 - e.x, 0.0, e.x - b.x1}), std::max({b.y0 - e.y, 0.0, e.y - b.y1})));
        }
        return best;
    };
    const auto on_symbol = [](Pt e, const Symbol& m) {
        return std::any_of(m.segs.begin(), m.segs.end(), [&](const Seg& g) { return to_segment(e, g.first, g.second) < 1.5; });
    };
    std::vector<const Symbol*> all;
    for (const Symbol& m : own) all.push_back(&m);
    for (const Symbol& f : forces) all.push_back(&f);
    for (const Op& t : ops) {
        if (t.kind != "text" || t.color != pal.unknown || (t.text != "V" && t.text != "M" && t.text != "N")) continue;
        const Symbol* mine = t.text == "M" ? &*arc : t.text == "V" ? &*shear : nullptr;
        if (mine == nullptr) {
            // (N: the unknowns' arrow along the member, the shear's across it.)
            for (const Symbol& m : own)
                if (&m != &*shear && m.what == "arrow") mine = &m;
            if (mine == nullptr) continue;
        }
        const Box b{t.box.x0 + 1.0, t.box.y0 + 1.0, t.box.x1 - 1.0, t.box.y1 - 1.0};
        const Box near_box{t.box.x0 - 3.0 * s, t.box.y0 - 3.0 * s, t.box.x1 + 3.0 * s, t.box.y1 + 3.0 * s};
        const bool led = std::any_of(leaders.begin(), leaders.end(), [&](const Seg& l) {
            return (on_symbol(l.first, *mine) && stroke_meets_box(l.second, l.second, near_box)) ||
                   (on_symbol(l.second, *mine) && stroke_meets_box(l.first, l.first, near_box));
        });
        if (led) continue;
        const double to_own = box_gap(b, *mine);
        for (const Symbol* m : all) {
            if (m == mine) continue;
            const double to_other = box_gap(b, *m);
            if (to_other <= to_own)
                out << "  \"" << t.text << "\" at " << where({{{b.x0, b.y0}, {b.x1, b.y1}}}) << " stands "
                    << std::lround(to_other) << " px from the " << (m->what.find("'s ") == std::string::npos ? "cut's " : "") << m->what << " at "
                    << where(m->segs) << ", " << std::lround(to_own) << " px from its own\n";
        }
    }
    return out.str();
}

}  // namespace figure_test
