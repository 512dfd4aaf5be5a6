// Point loads and couples: their arrows and arcs, each kept clear of the
// other marks, and their labels, nearer their own marks than any other
// load's; draw_load, which draws every load (a distributed load through
// draw_distributed, figure_loads_distributed.cpp).
#include "ui_tk/figure_loads_parts.hpp"

#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

void turned_arc(Canvas& d, Pt c, double r, bool ccw, Rgb color, double s, double gap_deg, double span) {
    const Box box{c.x - r, c.y - r, c.x + r, c.y + r};
    const double start = gap_deg + (360.0 - span) / 2.0, end = start + span;
    d.arc(box, start, end, color, width_of(2.0, s));
    const double a = (ccw ? start : end) * PI / 180.0;
    const Pt tip{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    const double ang = ccw ? a - PI / 2.0 : a + PI / 2.0;
    const double head = 7.0 * s;
    arrow(d, {tip.x - head * std::cos(ang) * 0.1, tip.y - head * std::sin(ang) * 0.1}, tip, color, 1.0, head);
}

CoupleRing first_clear_ring(const CoupleRing& usual, const std::function<bool(const CoupleRing&)>& clear) {
    for (double span : {230.0, 210.0, 190.0})
        for (double radius : {usual.radius, usual.radius * 13.0 / 16.0, usual.radius * 10.0 / 16.0})
            for (int turn = 0; turn < 24; ++turn) {
                const CoupleRing ring{usual.gap + 15.0 * turn, radius, span};
                if (clear(ring)) return ring;
            }
    return usual;
}

std::vector<std::pair<Pt, Pt>> cut_strokes(const Pass& ps, const CutShape& sh) {
    const double s = ps.s;
    Traced cut(ps.W, ps.H, ps.d.measurer());
    cut.polyline(cut_zigzag(sh.point, sh.dir, s), {}, width_of(2.0, s));
    if (sh.keeps) {
        arrow(cut, sh.v_tail, sh.v_tip, {}, width_of(2.0, s), 7.0 * s);
        const double r = sh.m_radius > 0.0 ? sh.m_radius : 10.0 * s;
        if (sh.m_gap < 0.0) moment_arc(cut, sh.m_centre, r, sh.ccw, {}, s);
        else turned_arc(cut, sh.m_centre, r, sh.ccw, {}, s, sh.m_gap, sh.m_span);
    }
    if (sh.axial) arrow(cut, sh.n_tail, sh.n_tip, {}, width_of(2.0, s), 7.0 * s);
    return cut.segs;
}

double segment_gap(Pt p, Pt q, Pt u, Pt v) {
    const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    if (((d1 > 0.0) != (d2 > 0.0)) && ((d3 > 0.0) != (d4 > 0.0))) return 0.0;
    return std::min({seg_distance(p, u, v), seg_distance(q, u, v), seg_distance(u, p, q), seg_distance(v, p, q)});
}

bool gap_below(Pt p, Pt q, Pt u, Pt v, double gap) {
    // (The boxes' distance apart along x or along y, less a margin far
    // above the rounding of the exact distance: never more than the gap.)
    const double apart = std::max({std::min(u.x, v.x) - std::max(p.x, q.x), std::min(p.x, q.x) - std::max(u.x, v.x),
                                   std::min(u.y, v.y) - std::max(p.y, q.y), std::min(p.y, q.y) - std::max(u.y, v.y)});
    if (apart - 1e-6 * (1.0 + std::fabs(gap)) >= gap) return false;
    return segment_gap(p, q, u, v) < gap;
}

namespace {
// A point load's arrow as drawn: its shaft from `tail` to `tip`, `dir`
// the way it acts (on the page), `out` the way from its point to the far
// end, `outer` (where its label goes), and whether it hangs from its
// joint (`pull`).
struct PointArrow {
    Pt tail, tip, outer, out, dir;
    bool pull = false;
};

// The members' ends as member_layer keeps them (every member's, in the
// scene's order), in a grid.
const draw::placement::Indexed<std::pair<Pt, Pt>>& members_grid(const Pass& ps) {
    if (!ps.ends_grid || ps.ends_grid->size() != ps.ends.size())
        ps.ends_grid = std::make_shared<const draw::placement::Indexed<std::pair<Pt, Pt>>>(ps.ends);
    return *ps.ends_grid;
}

PointArrow point_arrow(const Pass& ps, const SceneLoad& ld) {
    const double s = ps.s;
    const double stack_k = ps.view.stack_k;
    const double dx = need(ld.dx, "dx"), dy = -need(ld.dy, "dy");
    const Pt dir{dx, dy};
    const auto point_of = [&]() {
        if (ld.node) return ps.view.p(ps.view.at_node(*ld.node));
        return ps.view.p(at(ps.view, ps.scene, need(ld.member, "member"), need(ld.a, "a")).point);
    };
    Pt c = point_of();
    double L = 44.0 * s * stack_k;
    const double lift = ps.view.loads_on_members ? 0.0 : ld.stack * (L + 22.0 * s * stack_k);
    // On its member, a load no longer than most of the room above it.
    if (ps.view.loads_on_members && ld.member) {
        const auto rm = ps.view.room.find(*ld.member);
        if (rm != ps.view.room.end()) L = std::min(L, std::max(0.8 * rm->second, 10.0 * s));
    }
    c = c - lift * dir;
    // Drawn on its member, a load at the place of another one the same
    // way (a point load where a distributed load's resultant acts) is
    // not lifted over it but stands beside it, along the member, so
    // that each arrow and its name read apart: the second to the right,
    // the third to the left, and so on, within the member.
    if (ps.view.loads_on_members && ld.member && ld.stack > 0) {
        const AtResult r = at(ps.view, ps.scene, *ld.member, need(ld.a, "a"));
        const Pt u{r.dir.x, -r.dir.y};
        const double px = r.length * ps.view.scale;
        const double a_px = need(ld.a, "a") * ps.view.scale;
        double shift = 12.0 * s * ((ld.stack + 1) / 2) * (ld.stack % 2 == 1 ? 1.0 : -1.0);
        if (a_px + shift > px || a_px + shift < 0.0) shift = -shift;
        if (a_px + shift <= px && a_px + shift >= 0.0) c = c + shift * u;
    }
    // A force at a joint is drawn pushing on it, its tip at the joint;
    // where a member runs from the joint the way its tail would go (a
    // load at the bottom chord of a truss, under a vertical), it hangs
    // on the other side, its tail at the joint, pulling it; only where
    // members (or its support) take both sides does it stand a little
    // aside, beside the member.
    const JointArrow drawn = joint_arrow(ps.scene, ps.view.node, ld, ps.view.joint_members);
    // On a force diagram (a unit load at a joint over its moment
    // diagram), it hangs from the joint where pushing on it would run
    // over a band and hanging keeps off them.
    const auto over_bands = [&](Pt a, Pt b) {
        for (const std::vector<Pt>& poly : diagram_fills(ps))
            for (int kk = 1; kk < 10; ++kk) {
                const Pt q = a + (kk / 10.0) * (b - a);
                if (box_meets_polygon({q.x - 0.5, q.y - 0.5, q.x + 0.5, q.y + 0.5}, poly)) return true;
            }
        return false;
    };
    const bool pull = drawn == JointArrow::pull ||
                      (drawn == JointArrow::push && ld.node && ld.stack == 0 && ps.scene.diagram &&
                       over_bands(c - L * dir, c) && !over_bands(c, c + L * dir));
    // So does a load on a member acting along it (a leaning load on a
    // rafter of the same slope): the member runs from its point both
    // ways along the arrow's line.
    const auto along_its_member = [&] {
        if (!ld.member || ld.node || ld.stack != 0) return false;
        const AtResult r = at(ps.view, ps.scene, *ld.member, need(ld.a, "a"));
        return r.length > 0.0 && std::fabs(r.dir.x * dir.x - r.dir.y * dir.y) > std::cos(14.0 * PI / 180.0) * std::hypot(dx, dy);
    };
    const bool along = drawn == JointArrow::aside || along_its_member();
    // The way from the joint to the arrow's far end.
    const Pt out = pull ? dir : -1.0 * dir;
    // An arrow that would reach past the members over its joint (the
    // top chord of a low truss, beside a vertical or through a panel)
    // stops short of them, so the joint letters beyond them keep their
    // room.
    if (ld.node && ld.stack == 0) {
        const Pt J = ps.view.p(ps.view.at_node(*ld.node));
        const Pt far = J + L * out;
        // Only a member whose box meets the arrow's can reach it: one
        // along it ends at the joint, one across it meets its line.
        const Box arrow_box{std::min(J.x, far.x) - 1.0, std::min(J.y, far.y) - 1.0, std::max(J.x, far.x) + 1.0,
                            std::max(J.y, far.y) + 1.0};
        // (Those are looked up in the grid of the members' ends, and taken
        // in the scene's order: each one met shortens the arrow the next
        // is measured along.)
        std::vector<std::uint32_t> meeting;
        members_grid(ps).near(arrow_box, meeting);
        std::sort(meeting.begin(), meeting.end());
        for (const std::uint32_t mk : meeting) {
            const SceneMember& m = ps.scene.members[mk];
            const auto [p, q] = ps.ends[mk];
            if (std::max(p.x, q.x) < arrow_box.x0 || std::min(p.x, q.x) > arrow_box.x1 ||
                std::max(p.y, q.y) < arrow_box.y0 || std::min(p.y, q.y) > arrow_box.y1)
                continue;
            double reach = -1.0;
            if (m.i == *ld.node || m.j == *ld.node) {
                // A member along the arrow: up to its far end.
                const Pt o = m.i == *ld.node ? q : p;
                const double len = std::hypot(o.x - J.x, o.y - J.y);
                if (len > 0.0 && ((o.x - J.x) * out.x + (o.y - J.y) * out.y) / len > 0.97) reach = len;
            } else {
                // A member across the arrow's line.
                const Pt r = far - J, e = q - p;
                const double den = r.x * e.y - r.y * e.x;
                if (std::fabs(den) > 1e-9) {
                    const double t = ((p.x - J.x) * e.y - (p.y - J.y) * e.x) / den;
                    const double u = ((p.x - J.x) * r.y - (p.y - J.y) * r.x) / den;
                    if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0) reach = t * L;
                }
            }
            if (reach > 0.0) L = std::min(L, std::max(reach - 4.0 * s, 20.0 * s));
        }
    }
    if (along) {
        const Pt side = dx >= 0.0 ? Pt{dy, -dx} : Pt{-dy, dx};
        c = c + 7.0 * s * side;
    }
    // At a joint a couple's arc rings (three unknown actions at a
    // released fixed end), the arrow keeps outside the arc, as long.
    const bool ringed = ld.unknown && ld.node && ld.stack == 0 && std::any_of(ps.scene.loads.begin(), ps.scene.loads.end(), [&](const SceneLoad& o) {
        return o.type == k::TYPE_MOMENT && o.node == ld.node;
    });
    const double short_of = ringed ? 20.0 * s : 2.0 * s;
    // (Its far end no nearer than a shaft and a head beyond the arc: an
    // arrow shortened to make room over a crowded figure would otherwise
    // end inside the ring and point the other way.)
    if (ringed) L = std::max(L, short_of + 14.0 * s);
    const Pt tail = pull ? c + short_of * dir : c - L * dir;
    const Pt tip = pull ? c + L * dir : c - short_of * dir;
    // The end away from the joint, where the label goes.
    const Pt outer = pull ? tip : tail;
    return {tail, tip, outer, out, dir, pull};
}

// The arrow of a point load on `d`: a dashed shaft for a resultant (its
// head on a short stroke of its own), else a whole one.
void draw_point_arrow(Canvas& d, const PointArrow& pa, bool dashed_shaft, Rgb color, double s) {
    const double lw = width_of(2.0, s), head = 8.0 * s;
    if (dashed_shaft) {
        dashed(d, pa.tail, pa.tip, color, lw, 6.0 * s);
        arrow(d, pa.tip - 9.0 * s * pa.dir, pa.tip, color, lw, head);
    } else {
        arrow(d, pa.tail, pa.tip, color, lw, head);
    }
}

// Where a point load's name goes first: a sideways force's above the
// middle of its shaft, another's beyond its outer end.
Pt first_name_place(const PointArrow& pa, double s) {
    if (std::fabs(pa.dir.y) < 0.5) return {(pa.tail.x + pa.tip.x) / 2.0, pa.tail.y - 11.0 * s};
    return {pa.outer.x + 10.0 * s * pa.out.x, pa.outer.y + 10.0 * s * pa.out.y + (pa.pull ? 4.0 : -4.0) * s};
}

// The angle an inclined point force makes with the horizontal, marked as
// an angular dimension at the far end of its arrow (away from its point):
// a short horizontal line from there, an arc of radius `r` from it to the
// shaft, and the angle written beyond the arc's middle ("60°").  Drawn in
// the dimensions' colour, on the figures of the structure and its free
// bodies that give the loads' names (not over a force diagram, a
// member-force figure or a section's free body, whose internal forces take
// the room by the loads), for a force off both axes by a degree or more.
// Where that angle finds no room (a force at a support's joint, its glyph
// and the joint's letter by the far end), the same angle is marked beyond
// the far end instead: the shaft's line drawn on past it as a short line,
// the horizontal the other way, the arc between them.
struct AngleMark {
    Pt c, ref_end, bisector;
    std::optional<Pt> line_end;  // the shaft's line drawn on, marked beyond
    double r = 0.0, start = 0.0, end = 0.0;
    std::string text;
    // The arc as chords, and the horizontal line.
    std::vector<std::pair<Pt, Pt>> strokes;
};

std::optional<AngleMark> angle_mark(const Pass& ps, const SceneLoad& ld, const PointArrow& pa, double r,
                                    bool beyond = false) {
    if (ld.type != k::TYPE_POINT || ld.unknown || !ld.dx || !ld.dy || ps.scene.diagram || ps.scene.axial ||
        ps.scene.joint || !ps.scene.cuts.empty())
        return std::nullopt;
    const double fx = std::fabs(*ld.dx), fy = std::fabs(*ld.dy);
    if (!(fx > 0.0) || !(fy > 0.0)) return std::nullopt;
    const double deg = std::atan2(fy, fx) * 180.0 / PI;
    if (deg < 1.0 || deg > 89.0) return std::nullopt;
    const double s = ps.s;
    // From the far end along the shaft, toward the load's point.
    const Pt c = pa.outer;
    const Pt other = pa.outer == pa.tail ? pa.tip : pa.tail;
    const double len = std::hypot(other.x - c.x, other.y - c.y);
    if (!(len > 0.0) || r > 0.5 * len) return std::nullopt;
    const double way = beyond ? -1.0 : 1.0;
    const Pt v{way * (other.x - c.x) / len, way * (other.y - c.y) / len};
    const Pt h{v.x >= 0.0 ? 1.0 : -1.0, 0.0};
    // Screen angles, growing clockwise: the short way from the horizontal
    // to the shaft.
    const double a_h = h.x > 0.0 ? 0.0 : 180.0, a_v = std::atan2(v.y, v.x) * 180.0 / PI;
    const double turn = std::remainder(a_v - a_h, 360.0);
    AngleMark m;
    m.c = c;
    m.r = r;
    m.start = turn >= 0.0 ? a_h : a_h + turn;
    m.end = m.start + std::fabs(turn);
    m.ref_end = {c.x + h.x * (r + 6.0 * s), c.y};
    const Pt b{h.x + v.x, h.y + v.y};
    const double bl = std::hypot(b.x, b.y);
    m.bisector = {b.x / bl, b.y / bl};
    const double whole = std::round(deg);
    m.text = (std::fabs(deg - whole) < 1e-6 ? core::num::integer(static_cast<std::int64_t>(whole))
                                             : core::num::fixed_display(deg, 1)) +
             "\u00B0";
    Pt last{};
    for (int n = 0; n <= 12; ++n) {
        const double a = (m.start + (m.end - m.start) * n / 12.0) * PI / 180.0;
        const Pt q{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        if (n > 0) m.strokes.emplace_back(last, q);
        last = q;
    }
    m.strokes.emplace_back(c, m.ref_end);
    if (beyond) {
        m.line_end = Pt{c.x + v.x * (r + 6.0 * s), c.y + v.y * (r + 6.0 * s)};
        m.strokes.emplace_back(c, *m.line_end);
    }
    return m;
}

// Whether an angle's mark keeps clear of the figure's other marks (its own
// arrow aside: the marks through its centre) and of the labels placed (the
// room its arrow `own` keeps aside).
bool angle_clear(const Pass& ps, const AngleMark& m, std::pair<Pt, Pt> own) {
    const double s = ps.s, gap = 2.0 * s;
    for (const auto& stroke : m.strokes) {
        const auto& p = stroke.first;
        const auto& q = stroke.second;
        const Box span{std::min(p.x, q.x) - gap, std::min(p.y, q.y) - gap, std::max(p.x, q.x) + gap,
                       std::max(p.y, q.y) + gap};
        if (span.x0 < 0.0 || span.y0 < 0.0 || span.x1 > ps.W || span.y1 > ps.H) return false;
        const bool near_mark = ps.ctx.marks.visit(span, [&](std::uint32_t k) {
            const auto& [a, b] = ps.ctx.marks.items()[k];
            if (seg_distance(m.c, a, b) < 1.0) return false;
            return gap_below(p, q, a, b, gap);
        });
        if (near_mark) return false;
        // (The room its own arrow keeps, the box round it, aside.)
        if (ps.ctx.placed.visit(span, [&](std::uint32_t k) {
                const Box& b = ps.ctx.placed.items()[k];
                return !seg_hits_box(own.first, own.second, b) && seg_hits_box(p, q, grow(b, gap, gap));
            }))
            return false;
    }
    return true;
}

// The angle of an inclined force (see AngleMark), drawn after the loads'
// names, which take the room first where it is short: on the largest arc of
// a few that keeps clear of the marks and labels by it and has a free place
// for its text beyond its middle (else turned toward its horizontal
// line), else marked beyond the far end the same way, else not at all (an
// arc without its angle says nothing).  Its strokes are marks and its text
// a label for the labels placed after it.  Whether it was drawn.
bool angle_label(Pass& ps, const SceneLoad& ld, const PointArrow& pa) {
    const double s = ps.s;
    const FontSpec font{11.0 * s, "serif", "regular"};
    // (At each arc the text's place by the middle first, then turned
    // toward the horizontal line and over it; then the same beyond.)
    for (const auto& [beyond, wide] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false},
                                      std::pair{true, true}}) {
        for (const double r : {18.0 * s, 14.0 * s, 11.0 * s}) {
            const std::optional<AngleMark> am = angle_mark(ps, ld, pa, r, beyond);
            if (!am) continue;
            const AngleMark& m = *am;
            if (!angle_clear(ps, m, {pa.tail, pa.tip})) continue;
            const TextMetrics tm = ps.d.measurer().metrics(font, m.text);
            const double half_w = tm.advance / 2.0, half_h = (tm.ascent + tm.descent) / 2.0;
            std::vector<Pt> places;
            for (double gap : {3.0, 7.0, 12.0})
                // (Turned past the arc's end at the horizontal line, over
                // it, where the middle's way is taken: a column by a
                // support's joint.  Never past the shaft: across it the
                // angle would read as another's.)
                for (double turn : wide ? std::vector<double>{-36.0, 36.0, -48.0, 48.0, -60.0, 60.0}
                                        : std::vector<double>{0.0, -12.0, 12.0, -24.0, 24.0}) {
                    const double t = turn * PI / 180.0;
                    const Pt u{m.bisector.x * std::cos(t) - m.bisector.y * std::sin(t),
                               m.bisector.x * std::sin(t) + m.bisector.y * std::cos(t)};
                    const double to_h = (m.ref_end.x - m.c.x) * m.bisector.y - (m.ref_end.y - m.c.y) * m.bisector.x;
                    if (wide && (u.x * m.bisector.y - u.y * m.bisector.x) * to_h <= 0.0) continue;
                    // (As far out as the box reaches along the way it goes.)
                    const double reach = m.r + gap * s + std::fabs(u.x) * half_w + std::fabs(u.y) * half_h;
                    const Pt at{m.c.x + u.x * reach, m.c.y + u.y * reach};
                    const Box b = grow(place_text(tm, at, "mm").box, 2.0 * s, 2.0 * s);
                    if (std::none_of(m.strokes.begin(), m.strokes.end(),
                                     [&](const auto& st) { return seg_hits_box(st.first, st.second, b); }))
                        places.push_back(at);
                }
            // The first free place: off every mark and disc, and off every
            // label but the room its own arrow keeps (the box round the
            // arrow, which the angle's place by the shaft lies in).
            std::optional<Box> taken;
            Pt at_place{};
            for (const Pt& q : places) {
                const Box b = place_text(tm, q, "mm").box;
                const Box room = grow(b, 2.0 * s, 2.0 * s);
                if (room.x0 < 0.0 || room.y0 < 0.0 || room.x1 > ps.W || room.y1 > ps.H) continue;
                // (Nor on the line of a letter or another text close beside
                // it, "I 36.9°": an angle with a decimal reads as a value.)
                if (on_mark(ps.ctx, room) || draw::placement::runs_into(ps.ctx, b, true)) continue;
                if (ps.ctx.placed.visit(room, [&](std::uint32_t k) {
                        const Box& o = ps.ctx.placed.items()[k];
                        return !seg_hits_box(pa.tail, pa.tip, o) && o.x0 < room.x1 && room.x0 < o.x1 && o.y0 < room.y1 &&
                               room.y0 < o.y1;
                    }))
                    continue;
                taken = b;
                at_place = q;
                break;
            }
            if (!taken) continue;
            const double lw = std::max(1.0, std::trunc(s));
            ps.d.line(m.c, m.ref_end, ps.ctx.palette.dim, lw);
            if (m.line_end) ps.d.line(m.c, *m.line_end, ps.ctx.palette.dim, lw);
            ps.d.arc({m.c.x - m.r, m.c.y - m.r, m.c.x + m.r, m.c.y + m.r}, m.start, m.end, ps.ctx.palette.dim, lw);
            for (const auto& st : m.strokes) ps.ctx.marks.push_back(st);
            ps.ctx.placed.push_back(*taken);
            took_text(ps.ctx, *taken, m.text);
            ps.d.text(at_place, "mm", m.text, font, ps.ctx.palette.dim);
            return true;
        }
    }
    return false;
}

// Whether a point load can come within `reach` px of `c`: its point, or
// its stack's place over it, lies within that and an arrow's length.
bool may_reach(const Pass& ps, const SceneLoad& ld, Pt c, double reach) {
    if (ld.type != k::TYPE_POINT || !ld.dx || !ld.dy || (!ld.node && (!ld.member || !ld.a))) return false;
    const Pt p = ld.node ? ps.view.p(ps.view.at_node(*ld.node))
                         : ps.view.p(at(ps.view, ps.scene, *ld.member, *ld.a).point);
    const double s = ps.s, k = ps.view.stack_k;
    return std::hypot(p.x - c.x, p.y - c.y) <= reach + (ld.stack + 1) * (66.0 * s * k) + 20.0 * s;
}

// How a couple's arc is drawn: as moment_arc draws it, 16 px round its
// point, where that keeps clear of every distributed load's outline (its
// arrows and the line over them), of every point load's arrow (its shaft,
// a resultant's dashes, and its head), of every support's glyph, and,
// where a force diagram's band lies under that arc (a unit couple at a
// member's end over its moment diagram), of every band; and of the place
// each point load's name takes first; from an arrow, a little further
// than from the rest.  Else it opens another way, else on a smaller ring,
// else a shorter arc, the first of those that keeps clear of them all (a
// couple at a roller where a load rising from zero starts).  Where none
// is, the one that comes onto the arrows least, then onto the rest least
// (the fewest of its strokes over them), then nearest the arrows least,
// then over the names least: an arc over an arrow reads as that force
// turning (a couple at a support where a force acts on the joint keeps off
// the force, over the glyph).  Its centre stays at its point and it turns
// its own way.
CoupleRing couple_ring(const Pass& ps, const SceneLoad& ld, Pt c, bool ccw) {
    const double s = ps.s;
    const CoupleRing usual{ccw ? 135.0 : 45.0, 16.0 * s, 230.0};
    const std::vector<std::vector<Pt>> fills =
        ps.scene.diagram && ld.node ? diagram_fills(ps) : std::vector<std::vector<Pt>>{};
    // The outlines, arrows and glyphs within reach of the largest arc.
    std::vector<std::pair<Pt, Pt>> near;
    const double reach = usual.radius + 8.0 * s;
    distributed_near(ps, c, reach, near);
    // (Their heads too, wider than the shafts: an arc by a shaft's foot
    // would run into its head.)
    distributed_heads_near(ps, c, reach, near);
    const std::vector<std::pair<Pt, Pt>> arrows = load_arrows_near(ps, c, reach);
    // (A support's glyph lies within 40 px of its joint.)
    std::vector<std::pair<Pt, Pt>> glyph_near;
    {
        Traced glyphs(ps.W, ps.H, ps.d.measurer());
        for (const SceneSupport& sup : ps.scene.supports)
            if (const auto it = ps.view.node.find(sup.node); it != ps.view.node.end()) {
                const Pt J = ps.view.p(it->second);
                if (std::hypot(J.x - c.x, J.y - c.y) <= reach + 40.0 * s) support(glyphs, ps.view, sup, s, {});
            }
        for (const auto& [p, q] : glyphs.segs)
            if (seg_distance(c, p, q) <= reach) glyph_near.emplace_back(p, q);
    }
    // The section cuts, placed before the loads: a zigzag (and a shear's
    // arrow) next to the couple, where the cut's region leaves no room
    // beside the arc, turns or shrinks the arc rather than having it meet
    // them.
    // (Kept off next after the loads' arrows: an arc over the zigzag or
    // the shear's arrow, its head too, reads as the cut's moment, or as
    // the cut there.)
    // (Its internal moment's arc as well: two curved arrows that touch
    // read as one.)
    std::vector<std::pair<Pt, Pt>> cut_marks;
    for (const CutShape& sh : ps.cut_shapes)
        for (const auto& [p, q] : cut_strokes(ps, sh))
            if (seg_distance(c, p, q) <= reach) cut_marks.emplace_back(p, q);
    // The hinges' and releases' circles near it: an arc over one reads as
    // a couple at the hinge.
    std::vector<Pt> hinges;
    for (const Pt& h : release_circles(ps))
        if (std::hypot(h.x - c.x, h.y - c.y) <= reach + 4.5 * s) hinges.push_back(h);
    // The arcs of the couples drawn before it, a head at either end (the
    // pass keeps no sense): two arcs that touch read as one.
    std::vector<std::pair<Pt, Pt>> arcs_before;
    for (std::size_t k = 0; k < ps.couples.size() && k < ps.couple_gaps.size() && k < ps.couple_rings.size(); ++k) {
        const Pt o = ps.couples[k];
        const auto [r, span] = ps.couple_rings[k];
        // (Its own, where a pass draws the arrows again, is no other's.)
        if (std::hypot(o.x - c.x, o.y - c.y) < 0.5 || std::hypot(o.x - c.x, o.y - c.y) > reach + r + 8.0 * s) continue;
        Traced other(ps.W, ps.H, ps.d.measurer());
        for (const bool sense : {true, false}) turned_arc(other, o, r, sense, {}, s, ps.couple_gaps[k], span);
        for (const auto& [p, q] : other.segs)
            if (seg_distance(c, p, q) <= reach) arcs_before.emplace_back(p, q);
    }
    // The boxes the point loads' names take first, where they are near.
    std::vector<Box> names;
    const FontSpec font{12.0 * s, "serif", "regular"};
    for (const SceneLoad& o : ps.scene.loads)
        if (o.label && may_reach(ps, o, c, reach + 120.0 * s)) {
            const Box b = ps.d.text_box(first_name_place(point_arrow(ps, o), s), "mm", *o.label, font);
            if (std::hypot(std::max({b.x0 - c.x, 0.0, c.x - b.x1}), std::max({b.y0 - c.y, 0.0, c.y - b.y1})) <= reach)
                names.push_back(b);
        }
    // At a joint, the distributed loads' blocks (from the member to the
    // line over the arrows): an arc at a support where a load ends keeps out
    // of the load as well as off its end arrow, on the side away from it.
    std::vector<const std::vector<Pt>*> blocks;
    if (ld.node) {
        const LoadOutlines& lo = outlines_of(ps);
        lo.area_boxes.visit({c.x - reach, c.y - reach, c.x + reach, c.y + reach}, [&](std::uint32_t k) {
            if (lo.areas[k].size() >= 3) blocks.push_back(&lo.areas[k]);
            return false;
        });
    }
    if (fills.empty() && near.empty() && glyph_near.empty() && arrows.empty() && cut_marks.empty() && names.empty() &&
        blocks.empty() && hinges.empty() && arcs_before.empty())
        return usual;
    // (Half the arc's width and half an outline's, and a gap between; from
    // an arrow, a force's or a distributed load's, where it can, a gap wide enough that the arc's end
    // does not seem to meet it.)
    // (From a glyph, half its widest stroke, a fixed support's plate.)
    // (From a distributed load's strokes, a pixel clear besides at every
    // scale: at a page's small scale 3 px times s leaves the arc all but
    // touching the end of a load that stops at its joint.)
    const double apart = 3.0 * s, off_arrows = 5.0 * s, off_glyphs = 2.5 * s + 1.0;
    const double off_spread = std::max(apart, 2.0 * s + 1.0);
    // (From a hinge's circle, its radius, half its stroke and half the
    // arc's, and a pixel and a half between.)
    const double off_hinges = 4.5 * s + 0.75 * s + 1.0 * s + 1.5;
    // What a ring comes onto: how many of its strokes meet an arrow, a
    // hinge's circle or an arc drawn before it, how many (of the others) a
    // distributed load's arrows or the line over them, how many a cut's
    // marks, how many a block, a glyph or a band, how many come near an
    // arrow, how many meet a name's place, and how many come near a
    // distributed load's stroke, each counted only while below `bound`
    // (the best so far).
    using Cost = std::tuple<int, int, int, int, int, int, int>;
    const auto meets = [&](Pt p, Pt q, const std::vector<std::pair<Pt, Pt>>& segs, double gap) {
        return std::any_of(segs.begin(), segs.end(), [&](const auto& e) { return gap_below(p, q, e.first, e.second, gap); });
    };
    const auto cost = [&](const CoupleRing& ring, Cost bound) {
        Traced t(ps.W, ps.H, ps.d.measurer());
        turned_arc(t, c, ring.radius, ccw, {}, s, ring.gap, ring.span);
        Cost out{0, 0, 0, 0, 0, 0, 0};
        for (const auto& seg : t.segs) {
            const auto& p = seg.first;
            const auto& q = seg.second;
            if (meets(p, q, arrows, apart) || meets(p, q, arcs_before, apart) ||
                std::any_of(hinges.begin(), hinges.end(), [&](Pt h) { return seg_distance(h, p, q) < off_hinges; })) {
                ++std::get<0>(out);
            } else if (meets(p, q, near, off_spread)) {
                ++std::get<1>(out);
            } else if (meets(p, q, cut_marks, apart)) {
                ++std::get<2>(out);
            } else {
                bool hits = meets(p, q, glyph_near, std::max(apart, off_glyphs));
                for (const Pt& e : {p, q}) {
                    const Box b{e.x - 1.0, e.y - 1.0, e.x + 1.0, e.y + 1.0};
                    for (const std::vector<Pt>& poly : fills) hits = hits || box_meets_polygon(b, poly);
                    for (const std::vector<Pt>* poly : blocks) hits = hits || box_meets_polygon(b, *poly);
                }
                if (hits) ++std::get<3>(out);
                else if (meets(p, q, arrows, off_arrows)) ++std::get<4>(out);
                else if (std::any_of(names.begin(), names.end(), [&](const Box& b) { return seg_hits_box(p, q, grow(b, 1.0, 1.0)); }))
                    ++std::get<5>(out);
                // (A distributed load's arrows too, last: its last arrow at
                // a joint, an inclined member's, would seem to meet the head.)
                else if (meets(p, q, near, off_arrows))
                    ++std::get<6>(out);
            }
            if (out >= bound) return out;
        }
        return out;
    };
    std::optional<std::pair<Cost, CoupleRing>> best;
    for (double span : {230.0, 210.0, 190.0})
        for (double radius : {16.0 * s, 13.0 * s, 10.0 * s})
            for (int turn = 0; turn < 24; ++turn) {
                const CoupleRing ring{usual.gap + 15.0 * turn, radius, span};
                const Cost here = cost(ring, best ? best->first : Cost{1 << 30, 0, 0, 0, 0, 0, 0});
                if (here == Cost{0, 0, 0, 0, 0, 0, 0}) return ring;
                if (!best || here < best->first) best = {here, ring};
            }
    // At a joint where none of those keeps clear (a support's glyph under
    // it and a load's end arrow over it, the load's block to one side), a
    // shorter arc on the side that is left, in finer turns: beyond the
    // member's end, away from the load, or under the member beside the
    // glyph.  Still more than a quarter of the way round, so that it reads
    // as turning.  (Not for a gap off a distributed load's arrows alone:
    // a full arc a little nearer one reads better than a short one.)
    const auto firm = [](Cost c) {
        std::get<6>(c) = 0;
        return c;
    };
    // (So does a couple on a member a short way from a support, beside a
    // point load, where every full arc still comes onto the load's arrow,
    // or by the end of a distributed load, where every full arc comes onto
    // its arrows or the line over them.)
    if ((ld.node || std::get<0>(best->first) > 0 || std::get<1>(best->first) > 0) &&
        firm(best->first) != Cost{0, 0, 0, 0, 0, 0, 0})
        for (double span : {170.0, 150.0, 130.0, 115.0, 100.0})
            for (double radius : {16.0 * s, 13.0 * s})
                for (int turn = 0; turn < 144; ++turn) {
                    const CoupleRing ring{usual.gap + 2.5 * turn, radius, span};
                    const Cost here = firm(cost(ring, best->first));
                    if (here == Cost{0, 0, 0, 0, 0, 0, 0}) return ring;
                    if (here < firm(best->first)) best = {here, ring};
                }
    return best->second;
}

}  // namespace

std::vector<std::pair<Pt, Pt>> load_arrows_near(const Pass& ps, Pt c, double reach) {
    std::vector<std::pair<Pt, Pt>> out;
    for (const SceneLoad& o : ps.scene.loads) {
        if (!may_reach(ps, o, c, reach)) continue;
        Traced t(ps.W, ps.H, ps.d.measurer());
        draw_point_arrow(t, point_arrow(ps, o), o.dashed, {}, ps.s);
        for (const auto& [p, q] : t.segs)
            if (seg_distance(c, p, q) <= reach) out.emplace_back(p, q);
    }
    return out;
}

std::vector<std::pair<Pt, Pt>> load_shafts_near(const Pass& ps, Pt c, double reach) {
    std::vector<std::pair<Pt, Pt>> out;
    for (const SceneLoad& o : ps.scene.loads) {
        if (!may_reach(ps, o, c, reach)) continue;
        const PointArrow pa = point_arrow(ps, o);
        out.emplace_back(pa.tail, pa.tip);
    }
    return out;
}

double least_gap(const std::vector<std::pair<Pt, Pt>>& a, const std::vector<std::pair<Pt, Pt>>& b) {
    double best = 1e300;
    for (const auto& [p, q] : a)
        for (const auto& [u, v] : b) best = std::min(best, segment_gap(p, q, u, v));
    return best;
}

// Whether `ld`, a force of a released bar's pair (the same unknown at
// another joint, acting the other way), comes first of the two: the
// other is drawn after it on the same figure.
namespace {
bool second_half_drawn(const Pass& ps, const SceneLoad& ld) {
    const auto own = std::find_if(ps.scene.loads.begin(), ps.scene.loads.end(), [&](const SceneLoad& o) { return &o == &ld; });
    if (own == ps.scene.loads.end() || !ld.dx || !ld.dy) return false;
    return std::any_of(std::next(own), ps.scene.loads.end(), [&](const SceneLoad& o) {
        return o.unknown && o.type == k::TYPE_POINT && o.node && *o.node != *ld.node && o.label == ld.label && o.dx &&
               o.dy && *o.dx * *ld.dx + *o.dy * *ld.dy < 0.0 && ps.view.node.count(*o.node) != 0;
    });
}
}  // namespace

void draw_load(Pass& ps, const SceneLoad& ld, bool arrows, bool labels) {
    detail::stop_point();
    const double s = ps.s;
    const Rgb color = ld.key && ps.hl.count(*ld.key) != 0 ? ps.ctx.palette.hil
                      : ld.unknown                              ? ps.ctx.palette.unknown
                                                                : ps.ctx.palette.load;
    auto label = [&]() -> const std::string& { return need(ld.label, "label"); };
    // How far a point lies from the nearest symbol of another load than
    // the one with shaft (tail, tip) or arc centre `centre`, where that is
    // within `reach`; beyond it, some distance beyond `reach` (1e300 when
    // nothing is near).  The shafts are looked up in the grid of those
    // within `reach`, so a figure of many loads does not measure each name
    // against every other load.
    // The search stops once `settled` holds for the nearest so far: the
    // caller's test gives the same answer for any nearer one.
    // How far a point lies from the k-th couple's arc as drawn: round its
    // centre, open where couple_gaps says, as far round and as wide as
    // couple_rings says (a name in the opening is no nearer the arc than
    // its ends).
    const auto to_couple = [&](Pt q, std::size_t k) {
        const Pt o = ps.couples[k];
        const double gap = k < ps.couple_gaps.size() ? ps.couple_gaps[k] : 135.0;
        const auto [r, span] = k < ps.couple_rings.size() ? ps.couple_rings[k] : std::pair{16.0 * s, 230.0};
        const double from = gap + (360.0 - span) / 2.0;
        double a = std::atan2(q.y - o.y, q.x - o.x) * 180.0 / PI - from;
        a -= 360.0 * std::floor(a / 360.0);
        if (a <= span) return std::fabs(std::hypot(q.x - o.x, q.y - o.y) - r);
        double best = 1e300;
        for (double e : {from, from + span}) {
            const Pt p{o.x + r * std::cos(e * PI / 180.0), o.y + r * std::sin(e * PI / 180.0)};
            best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
        }
        return best;
    };
    // (The other half of a pair of couples, named with the couple whose
    // name is placed: no other load's symbol.)
    std::optional<Pt> partner;
    const auto nearest_other = [&](Pt q, std::optional<std::pair<Pt, Pt>> shaft, std::optional<Pt> centre,
                                   double reach, const auto& settled) {
        double best = 1e300;
        const draw::placement::Box around{q.x - reach, q.y - reach, q.x + reach, q.y + reach};
        ps.forces.visit(around, [&](std::uint32_t k) {
            const auto& [p, r] = ps.forces[k];
            // A shaft whose box lies as far as the nearest so far, along
            // either axis, is no nearer: its distance is not worked out.
            const double gap_x = std::max({std::min(p.x, r.x) - q.x, q.x - std::max(p.x, r.x), 0.0});
            const double gap_y = std::max({std::min(p.y, r.y) - q.y, q.y - std::max(p.y, r.y), 0.0});
            if (gap_x >= best || gap_y >= best) return false;
            if (!(shaft && p == shaft->first && r == shaft->second)) best = std::min(best, seg_distance(q, p, r));
            return settled(best);
        });
        for (std::size_t k = 0; k < ps.couples.size(); ++k)
            if (!(centre && ps.couples[k] == *centre) && !(partner && ps.couples[k] == *partner))
                best = std::min(best, to_couple(q, k));
        // A section cut's internal moment and shear are marks of their own:
        // a load's name nearer them would read as their value.
        for (const CutShape& sh : ps.cut_shapes) {
            if (!sh.keeps) continue;
            const double r = sh.m_radius > 0.0 ? sh.m_radius : 10.0 * ps.s;
            best = std::min({best, std::fabs(std::hypot(q.x - sh.m_centre.x, q.y - sh.m_centre.y) - r),
                             seg_distance(q, sh.v_tail, sh.v_tip)});
        }
        return best;
    };
    // The load's name at the first of `places` that `owns` (nearer its own
    // symbol than any other load's), the rest of those its fallbacks.  With
    // none, the name is left out (the legend gives it and says how many):
    // written where another load's symbol is nearer, it would be read as
    // that one's.
    // `more`, where given, gives further places, nearest first, tried
    // where none of `places` that the load owns is free.
    // `by_name`, where given, gives places for the load's name by itself
    // and whether it owns each: where the whole label owns none, the name
    // stands at the first of those free that it owns, its value in the
    // legend, before the label is left out.
    struct NamePlaces {
        std::vector<Pt> places;
        std::function<bool(Pt)> owns;
    };
    // (In a document figure, a name that would be left out goes out on a
    // leader from these points of its mark: see load_label.)
    MarkPoints mark;
    // Each place as the name will stand there: one by the figure's edge
    // moved inside it (see fit), where another load may be nearer.
    const auto inside_for = [&](Pt q, std::string_view text) {
        const FontSpec font{12.0 * s, "serif", "regular"};
        const double edge = 2.0 * s;
        const Box b = ps.d.text_box(q, "mm", text, font);
        const double mx = b.x0 < edge ? edge - b.x0 : (b.x1 > ps.W - edge ? ps.W - edge - b.x1 : 0.0);
        const double my = b.y0 < edge ? edge - b.y0 : (b.y1 > ps.H - edge ? ps.H - edge - b.y1 : 0.0);
        return Pt{q.x + (b.x1 - b.x0 <= ps.W - 2.0 * edge ? mx : 0.0), q.y + (b.y1 - b.y0 <= ps.H - 2.0 * edge ? my : 0.0)};
    };
    const auto name_at_own_place = [&](const std::vector<Pt>& places, const auto& owns,
                                       const std::function<std::vector<Pt>()>& more = nullptr, bool alone = false,
                                       const std::function<NamePlaces()>& by_name = nullptr) {
        const FontSpec font{12.0 * s, "serif", "regular"};
        const auto inside = [&](Pt q) { return inside_for(q, label()); };
        std::vector<Pt> owned;
        for (const Pt& q : places)
            if (owns(inside(q))) owned.push_back(inside(q));
        if (more && (owned.empty() || !fit(ps.ctx, ps.d, owned, label(), font, "mm", 2.0, true).free))
            for (const Pt& q : more())
                if (owns(inside(q))) owned.push_back(inside(q));
        const std::size_t eq = label().find(" = ");
        // Whether the label, at one of its own places, stands there whole,
        // or by its name where that place is the name's own too.  (Where
        // the whole finds no free place there, load_label writes the name
        // at the middle of one, which stands further out than the name
        // needs: away from the mark, past the bound `owns` keeps.)
        std::optional<NamePlaces> np;
        // (Where every label of the figure is written by its name, the
        // name takes places of its own at once: at the middle of one found
        // for the whole label it would stand half that label's width
        // further out than it needs, away from its mark.)
        const auto stands_there = [&] {
            if (ps.ctx.short_all) return false;
            if (owned.empty()) return false;
            if (load_label_fit(ps.ctx, ps.d, owned, label(), 12.0 * s).free) return true;
            if (!by_name || eq == std::string::npos) return true;
            const Fit g = fit(ps.ctx, ps.d, owned, label().substr(0, eq), font, "mm", 2.0, true);
            np = by_name();
            return g.free && np->owns(g.point);
        };
        if (by_name && eq != std::string::npos && !ps.ctx.collecting && !stands_there()) {
            // The name by itself, at its own places round its mark (the
            // whole label's places after them, where they are its own).
            const std::string name = label().substr(0, eq);
            if (!np) np = by_name();
            std::vector<Pt> mine;
            for (const Pt& q : np->places)
                if (np->owns(inside_for(q, name))) mine.push_back(inside_for(q, name));
            for (const Pt& q : owned)
                if (np->owns(q)) mine.push_back(q);
            if (!mine.empty())
                if (const Fit f = fit(ps.ctx, ps.d, mine, name, font, "mm", 2.0, true); f.free) {
                    ps.ctx.legend.push_back({label(), color});
                    load_label(ps.ctx, ps.d, f.point, name, 12.0 * s, color, "mm", {}, true, false, nullptr, alone, mark);
                    return;
                }
            // With none free, the name is left out (the legend gives it)
            // rather than written where it reads as no mark's.
            if (!owned.empty()) {
                load_label(ps.ctx, ps.d, owned[0], label(), 12.0 * s, color, "mm", {}, true, true, nullptr, alone, mark);
                return;
            }
        }
        if (owned.empty()) {
            load_label(ps.ctx, ps.d, places[0], label(), 12.0 * s, color, "mm", {}, true, true, nullptr, alone, mark);
            return;
        }
        std::vector<Pt> around;
        for (std::size_t q = 1; q < owned.size(); ++q) around.push_back({owned[q].x - owned[0].x, owned[q].y - owned[0].y});
        load_label(ps.ctx, ps.d, owned[0], label(), 12.0 * s, color, "mm", around, true, false, nullptr, alone, mark);
    };
    // On a force diagram, the places whose label (w x h, as it will stand,
    // moved inside the figure's edge) keeps off the bands and where it was
    // meant to go come first, the nearest its own mark (`gap`: how far a
    // box lies from it) first, in steps of 4 px; the others after them, in
    // their order.
    const auto beside_bands = [&](std::vector<Pt>& places, double w, double h, const auto& gap) {
        if (!ps.scene.diagram) return;
        const std::vector<std::vector<Pt>> fills = diagram_fills(ps);
        const double edge = 2.0 * s;
        const auto clear = std::stable_partition(places.begin(), places.end(), [&](Pt q) {
            Box b{q.x - w / 2.0, q.y - h / 2.0, q.x + w / 2.0, q.y + h / 2.0};
            const double mx = b.x0 < edge ? edge - b.x0 : (b.x1 > ps.W - edge ? ps.W - edge - b.x1 : 0.0);
            const double my = b.y0 < edge ? edge - b.y0 : (b.y1 > ps.H - edge ? ps.H - edge - b.y1 : 0.0);
            if (std::hypot(mx, my) > 2.0 * s) return false;
            b = {b.x0 + mx, b.y0 + my, b.x1 + mx, b.y1 + my};
            return std::none_of(fills.begin(), fills.end(),
                                [&](const std::vector<Pt>& poly) { return box_meets_polygon(b, poly); });
        });
        std::stable_sort(places.begin(), clear, [&](Pt p, Pt q) {
            const auto step = [&](Pt c) {
                return std::floor(gap(Box{c.x - w / 2.0, c.y - h / 2.0, c.x + w / 2.0, c.y + h / 2.0}) / (4.0 * s));
            };
            return step(p) < step(q);
        });
    };
    if (ld.type == k::TYPE_MOMENT) {
        const Pt c = couple_centre(ps.view, ps.scene, ld, s);
        if (arrows) {
            const bool ccw = need(ld.p, "p") >= 0.0;
            const CoupleRing ring = couple_ring(ps, ld, c, ccw);
            if (ring.gap == (ccw ? 135.0 : 45.0) && ring.radius == 16.0 * s && ring.span == 230.0)
                moment_arc(ps.d, c, 16.0 * s, ccw, color, s);
            else
                turned_arc(ps.d, c, ring.radius, ccw, color, s, ring.gap, ring.span);
            block(ps.ctx, {c.x - 16.0 * s, c.y - 16.0 * s}, {c.x + 16.0 * s, c.y + 16.0 * s}, 0.0);
            ps.couples.push_back(c);
            ps.couple_gaps.push_back(ring.gap);
            ps.couple_rings.emplace_back(ring.radius, ring.span);
        }
        // The pair of couples at a released end is named once, by the
        // joint's half: the member's half, turning the other way a step
        // along its member, is the same unknown.
        if (labels && !ld.node && ld.member && ld.label) {
            const AtResult here = at(ps.view, ps.scene, *ld.member, need(ld.a, "a"));
            const double t = *ld.a;
            const bool at_i = here.length > 0.0 && std::fabs(t) <= 1e-9 * here.length;
            const bool at_j = here.length > 0.0 && std::fabs(t - here.length) <= 1e-9 * here.length;
            for (const SceneMember& m : ps.scene.members)
                if (m.key == *ld.member && (at_i || at_j)) {
                    const std::string& joint = at_i ? m.i : m.j;
                    for (const SceneLoad& o : ps.scene.loads)
                        if (o.type == k::TYPE_MOMENT && o.node && *o.node == joint && o.label == ld.label) return;
                }
        }
        if (labels) {
            // Up and to the right of its arc, else all round it, where it
            // is nearer its own arc than any other load's symbol.
            const double w = ps.d.advance(label(), {12.0 * s, "serif", "regular"}), h = 14.0 * s;
            std::vector<Pt> places{{c.x + 22.0 * s + w / 2.0, c.y - 22.0 * s}};
            for (const Pt& o : ring(12.0 * s, 1)) places.push_back({places[0].x + o.x, places[0].y + o.y});
            const double r = std::sqrt(0.5);
            for (double gap : {4.0, 12.0, 22.0})
                for (const Pt& u : std::vector<Pt>{{r, -r}, {-r, -r}, {0.0, -1.0}, {1.0, 0.0}, {-1.0, 0.0}, {r, r}, {-r, r}, {0.0, 1.0}}) {
                    const double sx = u.x > 1e-9 ? 1.0 : u.x < -1e-9 ? -1.0 : 0.0, sy = u.y > 1e-9 ? 1.0 : u.y < -1e-9 ? -1.0 : 0.0;
                    places.push_back({c.x + u.x * (16.0 + gap) * s + sx * w / 2.0, c.y + u.y * (16.0 + gap) * s + sy * h / 2.0});
                }
            // Beside a force diagram's bands before over them.
            beside_bands(places, w, h, [&](const Box& b) {
                const double nx = std::clamp(c.x, b.x0, b.x1), ny = std::clamp(c.y, b.y0, b.y1);
                return std::max(0.0, std::hypot(nx - c.x, ny - c.y) - 16.0 * s);
            });
            // A joint's half of a pair at a released end that finds no place
            // by its own arc is named by the member's half, round that arc.
            if (ld.node)
                for (const SceneLoad& o : ps.scene.loads) {
                    if (o.type != k::TYPE_MOMENT || o.node || !o.member || o.label != ld.label) continue;
                    const Pt pc = couple_centre(ps.view, ps.scene, o, s);
                    if (pc == c) continue;
                    partner = pc;
                    for (double gap : {4.0, 12.0, 22.0})
                        for (const Pt& u : std::vector<Pt>{{r, -r}, {-r, -r}, {0.0, -1.0}, {1.0, 0.0}, {-1.0, 0.0}, {r, r}, {-r, r}, {0.0, 1.0}}) {
                            const double sx = u.x > 1e-9 ? 1.0 : u.x < -1e-9 ? -1.0 : 0.0, sy = u.y > 1e-9 ? 1.0 : u.y < -1e-9 ? -1.0 : 0.0;
                            places.push_back({pc.x + u.x * (16.0 + gap) * s + sx * w / 2.0, pc.y + u.y * (16.0 + gap) * s + sy * h / 2.0});
                        }
                    break;
                }
            const auto theirs = partner ? std::find(ps.couples.begin(), ps.couples.end(), *partner) : ps.couples.end();
            const auto mine = std::find(ps.couples.begin(), ps.couples.end(), c);
            // Among a distributed load's arrows a name reads as that load's.
            const LoadOutlines& spreads = outlines_of(ps);
            const FontSpec name_font{12.0 * s, "serif", "regular"};
            // Where none of those is free, any place a little further out
            // round its arc, up to 26 px off its ring, the nearest first
            // (over its joint's letter, beside the other marks there), but
            // none nearer a reaction's arrow than its arc, where it would
            // read as that reaction's value.  (The arrows where the marks'
            // pass drew them; else as the reactions draw them: a vertical
            // or inclined one 28 to 70 px out from its joint, a level one
            // 18 to 23 px below it, either side.)
            std::vector<std::pair<Pt, Pt>> shafts = ps.ctx.reaction_shafts;
            if (shafts.empty())
                for (const SceneReaction& r : ps.scene.reactions) {
                    const auto it = ps.view.node.find(r.node);
                    if (it == ps.view.node.end() || !r.dx || !r.dy || (r.type && *r.type == k::TYPE_MOMENT)) continue;
                    const Pt J = ps.view.p(it->second);
                    const double len = std::hypot(*r.dx, *r.dy);
                    if (len <= 0.0) continue;
                    const Pt u{*r.dx / len, -*r.dy / len};
                    if (std::fabs(u.y) < std::sin(PI / 180.0)) {
                        shafts.push_back({{J.x - 58.0 * s, J.y + 18.0 * s}, {J.x + 58.0 * s, J.y + 18.0 * s}});
                        shafts.push_back({{J.x - 58.0 * s, J.y + 23.0 * s}, {J.x + 58.0 * s, J.y + 23.0 * s}});
                    } else {
                        const Pt n = std::fabs(u.x) < std::sin(PI / 180.0) ? Pt{0.0, 1.0} : (r.value && *r.value < 0.0 ? u : -1.0 * u);
                        shafts.push_back({J + 28.0 * s * n, J + 70.0 * s * n});
                    }
                }
            const auto box_to_segment = [](const Box& b, Pt p, Pt q) {
                if (seg_hits_box(p, q, b)) return 0.0;
                const auto to_box = [&](Pt e) {
                    return std::hypot(std::max({b.x0 - e.x, 0.0, e.x - b.x1}), std::max({b.y0 - e.y, 0.0, e.y - b.y1}));
                };
                double best = std::min(to_box(p), to_box(q));
                for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                    best = std::min(best, seg_distance(e, p, q));
                return best;
            };
            const auto further_for = [&](double w) {
                const double ring_r = 16.0 * s, reach = 26.0 * s, step = 4.0 * s;
                std::vector<std::pair<double, Pt>> out;
                const int nx = trunc_int((ring_r + reach + w / 2.0) / step), ny = trunc_int((ring_r + reach + h / 2.0) / step);
                for (int iy = -ny; iy <= ny; ++iy)
                    for (int ix = -nx; ix <= nx; ++ix) {
                        const Pt q{c.x + ix * step, c.y + iy * step};
                        const double gx = std::max(std::fabs(q.x - c.x) - w / 2.0, 0.0);
                        const double gy = std::max(std::fabs(q.y - c.y) - h / 2.0, 0.0);
                        const double off = std::hypot(gx, gy) - ring_r;
                        if (!(off > 2.0 * s && off <= reach)) continue;
                        const Box b{q.x - w / 2.0, q.y - h / 2.0, q.x + w / 2.0, q.y + h / 2.0};
                        if (std::none_of(shafts.begin(), shafts.end(), [&](const std::pair<Pt, Pt>& e) {
                                return box_to_segment(b, e.first, e.second) < off + 2.0 * s;
                            }))
                            out.push_back({off, q});
                    }
                std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                std::vector<Pt> pts;
                for (const auto& [off, q] : out) pts.push_back(q);
                return pts;
            };
            // The joints whose moment reaction the figure draws as an arc
            // (a couple's own joint aside: its ring goes round the couple's).
            std::vector<Pt> moment_joints;
            for (const SceneReaction& r : ps.scene.reactions) {
                if (!r.type || *r.type != k::TYPE_MOMENT || (r.value && *r.value == 0.0)) continue;
                const auto it = ps.view.node.find(r.node);
                if (it == ps.view.node.end()) continue;
                const Pt J = ps.view.p(it->second);
                if (std::hypot(J.x - c.x, J.y - c.y) >= 0.5) moment_joints.push_back(J);
            }
            const auto box_to_point = [](const Box& b, Pt p) {
                return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
            };
            // How far a box lies from a whole ring of radius r round J.
            const auto box_to_ring = [&](const Box& b, Pt J, double r) {
                double best = 1e300;
                for (int n = 0; n < 48; ++n) {
                    const double a = 2.0 * PI * n / 48.0;
                    best = std::min(best, box_to_point(b, {J.x + r * std::cos(a), J.y + r * std::sin(a)}));
                }
                return best;
            };
            // How far a box lies from an arc round o of radius r, open at
            // `gap` over 360 - span degrees.
            const auto box_to_arc = [&](const Box& b, Pt o, double gap, double r, double span) {
                const double from = gap + (360.0 - span) / 2.0;
                double best = 1e300;
                for (int n = 0; n <= 24; ++n) {
                    const double a = (from + span * n / 24.0) * PI / 180.0;
                    best = std::min(best, box_to_point(b, {o.x + r * std::cos(a), o.y + r * std::sin(a)}));
                }
                return best;
            };
            // How far a box lies from the k-th couple's arc as drawn.
            const auto box_to_couple = [&](const Box& b, std::size_t k) {
                const double gap = k < ps.couple_gaps.size() ? ps.couple_gaps[k] : 135.0;
                const auto [r, span] = k < ps.couple_rings.size() ? ps.couple_rings[k] : std::pair{16.0 * s, 230.0};
                return box_to_arc(b, ps.couples[k], gap, r, span);
            };
            // Where the couple's joint has a moment reaction whose ring goes
            // round the couple's arc (see reaction_layer) and a section
            // cut's marks lie by that ring, the rings that keep off the cut's marks,
            // the joint letters, the loads' strokes and the reactions'
            // arrows there: the name takes a place one of them leaves
            // nearer its own arc, the ring then opening toward it (else
            // the ring would turn onto the cut's marks, or the name read
            // as the reaction's).
            std::vector<CoupleRing> open_rings;
            if (mine != ps.couples.end() && !ps.cut_shapes.empty()) {
                const auto own = static_cast<std::size_t>(mine - ps.couples.begin());
                const double cr = own < ps.couple_rings.size() ? ps.couple_rings[own].first : 16.0 * s;
                for (const SceneReaction& r : ps.scene.reactions) {
                    if (!r.type || *r.type != k::TYPE_MOMENT || (r.value && *r.value == 0.0)) continue;
                    const auto it = ps.view.node.find(r.node);
                    if (it == ps.view.node.end()) continue;
                    const Pt J = ps.view.p(it->second);
                    if (std::hypot(J.x - c.x, J.y - c.y) >= 0.5) continue;
                    const bool ring_ccw = !r.value || *r.value >= 0.0;
                    const double reach = cr + 21.0 * s;
                    std::vector<std::pair<Pt, Pt>> marks;
                    bool cut_near = false;  // (its letters up to a line's height off its marks)
                    for (const CutShape& sh : ps.cut_shapes)
                        for (const auto& [p, q] : cut_strokes(ps, sh)) {
                            const double d = seg_distance(J, p, q);
                            if (d <= reach + 9.0 * s) marks.emplace_back(p, q);
                            cut_near = cut_near || d <= reach + 24.0 * s;
                        }
                    if (!cut_near) continue;
                    distributed_near(ps, J, reach, marks);
                    for (const auto& e : load_arrows_near(ps, J, reach)) marks.push_back(e);
                    for (const auto& [p, q] : ps.ctx.reaction_shafts)
                        if (seg_distance(J, p, q) <= reach) marks.emplace_back(p, q);
                    const auto clear = [&](const CoupleRing& ring) {
                        Traced tr(ps.W, ps.H, ps.d.measurer());
                        turned_arc(tr, J, ring.radius, ring_ccw, {}, s, ring.gap, ring.span);
                        for (const auto& [p, q] : tr.segs) {
                            for (const auto& [u, v] : marks)
                                if (gap_below(p, q, u, v, 3.0 * s)) return false;
                            for (const Box& b : ps.ctx.letter_boxes)
                                if (seg_hits_box(p, q, b)) return false;
                        }
                        return true;
                    };
                    for (double span : {230.0, 210.0, 190.0, 170.0, 150.0, 130.0})
                        for (const double rr : {cr + 9.0 * s, cr + 13.0 * s})
                            for (int turn = 0; turn < 24; ++turn) {
                                const CoupleRing ring{(ring_ccw ? 135.0 : 45.0) + 15.0 * turn, rr, span};
                                if (clear(ring)) open_rings.push_back(ring);
                            }
                }
            }
            // The places further out round its arc, nearest the arc as drawn
            // first (a place facing its opening lies further from the arc
            // than from its ring), for a text `wd` wide.
            const auto round_arc = [&](std::vector<Pt> pts, double wd) {
                if (mine == ps.couples.end()) return pts;
                const auto k = static_cast<std::size_t>(mine - ps.couples.begin());
                std::vector<std::pair<double, Pt>> by;
                for (const Pt& q : pts)
                    by.push_back({box_to_couple(Box{q.x - wd / 2.0, q.y - h / 2.0, q.x + wd / 2.0, q.y + h / 2.0}, k), q});
                std::stable_sort(by.begin(), by.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t n = 0; n < by.size(); ++n) pts[n] = by[n].second;
                return pts;
            };
            const auto further = [&] { return round_arc(further_for(w), w); };
            const std::vector<Pt> hinge_circles = release_circles(ps);
            // Where its value finds no room by its arc, the couple is
            // named alone (its value in the legend): the forces keep their
            // values by their arrows.
            // Whether `text` centred at q reads as this couple's.
            const auto owns = [&](Pt q, std::string_view text) {
                const Box b = ps.d.text_box(q, "mm", text, name_font);
                // (Only an area whose box meets the name's can meet it.)
                if (spreads.area_boxes.visit(grow(b, 1.0, 1.0), [&](std::uint32_t k) {
                        return box_meets_polygon(b, spreads.areas[k]);
                    }))
                    return false;
                // Within 36 px of its arc as drawn (a place facing its
                // opening lies further from the arc than from its ring).
                if (mine != ps.couples.end() &&
                    box_to_couple(b, static_cast<std::size_t>(mine - ps.couples.begin())) > 36.0 * s)
                    return false;
                // A load further than its own arc by more than a pixel
                // cannot take the place, so only those nearer are looked at.
                double own =
                    mine == ps.couples.end()
                        ? std::fabs(std::hypot(q.x - c.x, q.y - c.y) - 16.0 * s)
                        : to_couple(q, static_cast<std::size_t>(mine - ps.couples.begin()));
                if (theirs != ps.couples.end())
                    own = std::min(own, to_couple(q, static_cast<std::size_t>(theirs - ps.couples.begin())));
                // (Nor over the end of a distributed load, unless its own
                // arc is nearer than that load's line and arrows by half a
                // pixel, as it is kept nearer than the other loads below:
                // it would read as that load's.)
                if (spread_nearer(ps, q, own + 1.0)) return false;
                // Nor nearer a support's moment arc (18 px round its joint,
                // taken whole) than its own, box to arc, where the two arcs
                // stand close: it would read as that moment's value.
                if (!moment_joints.empty()) {
                    const double own_box = mine == ps.couples.end()
                                               ? std::max(0.0, box_to_point(b, c) - 16.0 * s)
                                               : box_to_couple(b, static_cast<std::size_t>(mine - ps.couples.begin()));
                    for (const Pt& J : moment_joints)
                        if (box_to_ring(b, J, 18.0 * s) <= own_box) return false;
                }
                // Nor nearer a section cut's moment arc (taken whole) than
                // its own, box to arc: beside the cut it reads as the
                // cut's moment.
                if (mine != ps.couples.end()) {
                    const double own_box = box_to_couple(b, static_cast<std::size_t>(mine - ps.couples.begin()));
                    // (Nor where no ring kept off the cut's marks leaves it
                    // nearer its own arc.)
                    if (!open_rings.empty() &&
                        std::none_of(open_rings.begin(), open_rings.end(), [&](const CoupleRing& ring) {
                            return box_to_arc(b, c, ring.gap, ring.radius, ring.span) > own_box + 1.0;
                        }))
                        return false;
                    for (const CutShape& sh : ps.cut_shapes)
                        if (sh.keeps && box_to_ring(b, sh.m_centre, sh.m_radius > 0.0 ? sh.m_radius : 10.0 * s) <= own_box)
                            return false;
                }
                // Nor as near a hinge's circle as its own arc: under the
                // hinge it reads as a couple there.
                for (const Pt& hc : hinge_circles)
                    if (!(own + 0.5 < std::max(0.0, std::hypot(q.x - hc.x, q.y - hc.y) - 4.5 * s))) return false;
                return own + 0.5 < nearest_other(q, std::nullopt, c, own + 1.0, [&](double best) { return !(own + 0.5 < best); });
            };
            // Where the whole label owns no place, the name by itself, at
            // places round its arc found for its own width.
            const auto by_name = [&] {
                const std::string& full = label();
                const std::string name = full.substr(0, full.find(" = "));
                const double wn = ps.d.advance(name, name_font);
                std::vector<Pt> near;
                for (double gap : {4.0, 12.0, 22.0})
                    for (const Pt& u : std::vector<Pt>{{r, -r}, {-r, -r}, {0.0, -1.0}, {1.0, 0.0}, {-1.0, 0.0}, {r, r}, {-r, r}, {0.0, 1.0}}) {
                        const double sx = u.x > 1e-9 ? 1.0 : u.x < -1e-9 ? -1.0 : 0.0, sy = u.y > 1e-9 ? 1.0 : u.y < -1e-9 ? -1.0 : 0.0;
                        near.push_back({c.x + u.x * (16.0 + gap) * s + sx * wn / 2.0, c.y + u.y * (16.0 + gap) * s + sy * h / 2.0});
                    }
                beside_bands(near, wn, h, [&](const Box& b) {
                    const double nx = std::clamp(c.x, b.x0, b.x1), ny = std::clamp(c.y, b.y0, b.y1);
                    return std::max(0.0, std::hypot(nx - c.x, ny - c.y) - 16.0 * s);
                });
                const std::vector<Pt> out = round_arc(further_for(wn), wn);
                near.insert(near.end(), out.begin(), out.end());
                return NamePlaces{near, [owns, name](Pt q) { return owns(q, name); }};
            };
            // An arc turned off its usual ring (shorter or smaller, clear
            // of the marks by it) takes its name at the places nearest
            // where it is drawn first, in steps of 4 px.
            if (mine != ps.couples.end()) {
                const auto k = static_cast<std::size_t>(mine - ps.couples.begin());
                const bool ccw = need(ld.p, "p") >= 0.0;
                const bool usual = k < ps.couple_rings.size() && k < ps.couple_gaps.size() &&
                                   ps.couple_gaps[k] == (ccw ? 135.0 : 45.0) && ps.couple_rings[k].first == 16.0 * s &&
                                   ps.couple_rings[k].second == 230.0;
                if (!usual)
                    std::stable_sort(places.begin(), places.end(), [&](Pt p, Pt q) {
                        const auto step = [&](Pt o) {
                            return std::floor(box_to_couple(ps.d.text_box(o, "mm", label(), name_font), k) / (4.0 * s));
                        };
                        return step(p) < step(q);
                    });
            }
            // A value by its arc reads as the couple's at a glance; one
            // 20 px off it, as loose or as the next mark's.  So its places
            // within 12 px of the arc as drawn are tried first, in their
            // order, then those a little further out round it that lie as
            // near (between the usual gaps), nearest first, the further
            // ones after them.  (Of those, only one whose middle keeps
            // nearer its arc than any other load's arrow, head and all: on
            // the grid round the arc a place can come within a hair of
            // one, and a head reaches up to 4 px beside its shaft.)
            if (mine != ps.couples.end()) {
                const auto k = static_cast<std::size_t>(mine - ps.couples.begin());
                const auto close = [&](Pt q) {
                    return box_to_couple(ps.d.text_box(q, "mm", label(), name_font), k) <= 12.0 * s;
                };
                const auto far = std::stable_partition(places.begin(), places.end(), close);
                std::vector<Pt> between;
                const auto clear = [&](Pt q) {
                    const double own = to_couple(q, k) + 4.0 * s;
                    return !spread_nearer(ps, q, own + 0.5) &&
                           own < nearest_other(q, std::nullopt, c, own + 1.0, [&](double best) { return !(own < best); });
                };
                for (const Pt& q : further())
                    if (close(q) && clear(q)) between.push_back(q);
                places.insert(far, between.begin(), between.end());
            }
            // (On a leader, from its arc's middle, else a point further
            // round it either way; where a distributed load closes it in,
            // out past that load's line first.)
            if (ps.ctx.document && !ps.ctx.collecting) {
                const CoupleRing ring = couple_ring(ps, ld, c, need(ld.p, "p") >= 0.0);
                const double from = ring.gap + (360.0 - ring.span) / 2.0;
                for (const double t : {0.5, 0.3, 0.7, 0.15, 0.85}) {
                    const double a = (from + t * ring.span) * PI / 180.0;
                    mark.starts.push_back({c.x + ring.radius * std::cos(a), c.y + ring.radius * std::sin(a)});
                }
                mark.lead_ins = [&ps, at = mark.starts[0]] { return lead_ins_out(ps, at, {}); };
                mark.from_mark = true;
                // (Nor at a place nearer another couple's arc than its own,
                // its leader there too short to draw.)
                if (mine != ps.couples.end())
                    mark.refuse = [&, k = static_cast<std::size_t>(mine - ps.couples.begin())](const Box& b) {
                        const Pt q{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
                        const double own = to_couple(q, k);
                        for (std::size_t o = 0; o < ps.couples.size(); ++o)
                            if (o != k && !(partner && ps.couples[o] == *partner) && !(ps.couples[o] == c) &&
                                to_couple(q, o) + 0.5 < own)
                                return true;
                        return false;
                    };
            }
            const std::size_t before = ps.ctx.placed.size();
            name_at_own_place(places, [&](Pt q) { return owns(q, label()); }, further, true, by_name);
            if (ps.ctx.placed.size() > before) ps.couple_names.emplace_back(c, ps.ctx.placed.items().back());
        }
        return;
    }
    const double dx = need(ld.dx, "dx"), dy = -need(ld.dy, "dy");
    if (ld.type == k::TYPE_POINT) {
        const PointArrow shaft = point_arrow(ps, ld);
        const Pt tail = shaft.tail, tip = shaft.tip, outer = shaft.outer, out = shaft.out;
        const bool pull = shaft.pull;
        if (arrows) {
            draw_point_arrow(ps.d, shaft, ld.dashed, color, s);
            // A hanging arrow keeps the room beside its joint for the
            // joint's letter: the labels keep off it as a mark only.
            // (In a document figure, an inclined one in pieces along it, so
            // that the room in the corners of its box is left to a leader
            // from it and to the labels: its box whole would shut a leader
            // from its end in.)
            if (!pull) {
                const double len = std::hypot(tip.x - tail.x, tip.y - tail.y);
                const bool level_or_upright = std::fabs(tip.x - tail.x) < 0.5 || std::fabs(tip.y - tail.y) < 0.5;
                const int pieces = ps.ctx.document && !level_or_upright
                                       ? std::max(1, static_cast<int>(std::ceil(len / (6.0 * s))))
                                       : 1;
                for (int q = 0; q < pieces; ++q)
                    block(ps.ctx, tail + (static_cast<double>(q) / pieces) * (tip - tail),
                          tail + (static_cast<double>(q + 1) / pieces) * (tip - tail), 4.0 * s);
            }
            if (std::fabs(dy) < 0.5) ps.sideways.emplace_back(tail, tip);
            ps.forces.emplace_back(tail, tip);
        }
        if (labels) {
            // Its places, nearest first: a sideways force's above or below
            // its shaft, another's beyond its outer end, round it, beside
            // its shaft, then further round.
            std::vector<Pt> places;
            if (std::fabs(dy) < 0.5) {
                const Pt at = first_name_place(shaft, s);
                places = {at};
                for (const Pt& o : std::vector<Pt>{{0.0, 22.0 * s},
                                                   {-30.0 * s * dx, -11.0 * s},
                                                   {0.0, -22.0 * s},
                                                   {0.0, 26.0 * s},
                                                   {-10.0 * s * dx, -22.0 * s},
                                                   {-10.0 * s * dx, 26.0 * s}})
                    places.push_back({at.x + o.x, at.y + o.y});
                // Then beyond its outer end, on its line or a row above or
                // below it (as far out as the text it is written in, its
                // name where the figure writes the loads' names alone), and
                // over or under its shaft toward either end: where other
                // loads' arrows stand over or across its shaft (a
                // distributed load's resultants, the load at the next joint
                // of an arch), its name reads as its own there.
                const std::string& full = label();
                const auto eq = full.find(" = ");
                const std::string shown = ps.ctx.short_all && eq != std::string::npos ? full.substr(0, eq) : full;
                const double half = ps.d.advance(shown, {12.0 * s, "serif", "regular"}) / 2.0;
                const Pt beyond = outer + (8.0 * s + half) * out;
                for (double row : {0.0, -14.0 * s, 14.0 * s}) places.push_back({beyond.x, beyond.y + row});
                for (double t : {0.75, 0.25})
                    for (double row : {-11.0 * s, 11.0 * s}) places.push_back({tail.x + (tip.x - tail.x) * t, tail.y + row});
            } else {
                const Pt at = first_name_place(shaft, s);
                places = {at};
                for (const Pt& o : ring(12.0 * s, 1)) places.push_back({at.x + o.x, at.y + o.y});
                const double half = ps.d.advance(label(), {12.0 * s, "serif", "regular"}) / 2.0 + 8.0 * s;
                const Pt mid{(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0};
                const Pt across{-out.y, out.x};
                for (double side : {1.0, -1.0}) places.push_back(mid + side * half * across);
                const std::vector<Pt> wide = ring(12.0 * s, 2);
                for (std::size_t q = 8; q < wide.size(); ++q) places.push_back({at.x + wide[q].x, at.y + wide[q].y});
                // (Then across a member it stands close beside, in line with it.)
                const std::vector<Pt> across_member = places_across_member(ps, ld, tail, tip, outer, label());
                places.insert(places.end(), across_member.begin(), across_member.end());
            }
            beside_bands(places, ps.d.advance(label(), {12.0 * s, "serif", "regular"}), 14.0 * s,
                         [&](const Box& b) {
                             double best = seg_distance({(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}, tail, tip);
                             for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                                 best = std::min(best, seg_distance(e, tail, tip));
                             return best;
                         });
            // Only beside its own arrow (its box within 40 px of the shaft),
            // nearer it than any distributed load's arrows and line (a name
            // over the end of one reads as that load's), and where its own
            // arrow is the nearest force's to it: a name nearer another
            // arrow would be read as that one's.
            const FontSpec name_font{12.0 * s, "serif", "regular"};
            // (On a leader, from its outer end, its shaft's middle or its
            // head, never along its shaft.)
            const Pt inner = std::hypot(tail.x - outer.x, tail.y - outer.y) <= std::hypot(tip.x - outer.x, tip.y - outer.y)
                                 ? tip
                                 : tail;
            const Pt far_end = inner == tip ? tail : tip;
            mark = {{far_end, {(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0}, inner}, {tip - tail}};
            // (Among a distributed load's arrows, out past its line first.)
            mark.lead_ins = [&ps, far_end, own = tip - tail] { return lead_ins_out(ps, far_end, own); };
            const auto owns = [&](Pt c) {
                const Box b = ps.d.text_box(c, "mm", label(), name_font);
                if (!seg_hits_box(tail, tip, b)) {
                    double gap = 1e300;
                    for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                        gap = std::min(gap, seg_distance(e, tail, tip));
                    for (const Pt& e : {tail, tip})
                        gap = std::min(gap, std::hypot(std::max({b.x0 - e.x, 0.0, e.x - b.x1}), std::max({b.y0 - e.y, 0.0, e.y - b.y1})));
                    if (gap > 40.0 * s) return false;
                }
                if (spread_nearer(ps, c, seg_distance(c, tail, tip))) return false;
                const double own = seg_distance(c, tail, tip);
                return own <= nearest_other(c, std::pair{tail, tip}, std::nullopt, own + 1.0,
                                          [&](double best) { return !(own <= best + 0.5); }) + 0.5;
            };
            // A released bar's pair of forces is one unknown: the first of
            // the two with no free place of its own by its arrow (at a
            // bottom chord's joint among the loads hanging from it) leaves
            // the name to the other, rather than stand among the loads'
            // names on a leader; the second is named as any load is.
            if (ld.unknown && ld.node && ld.label && second_half_drawn(ps, ld)) {
                std::vector<Pt> mine;
                for (const Pt& q : places)
                    if (const Pt at = inside_for(q, label()); owns(at)) mine.push_back(at);
                if (mine.empty() || !load_label_fit(ps.ctx, ps.d, mine, label(), 12.0 * s).free) return;
            }
            name_at_own_place(places, owns);
        }
        return;
    }
    draw_distributed(ps, ld, color, dx, dy, arrows, labels);
}

std::vector<const SceneLoad*> angle_labels(Pass& ps, const std::vector<const SceneLoad*>& drawn) {
    std::vector<const SceneLoad*> missed;
    if (ps.ctx.collecting) return missed;
    for (const SceneLoad& ld : ps.scene.loads) {
        if (ld.type != k::TYPE_POINT || !ld.dx || !ld.dy || ld.unknown) continue;
        if (std::find(drawn.begin(), drawn.end(), &ld) != drawn.end()) continue;
        const PointArrow pa = point_arrow(ps, ld);
        // (Missed: one that marks an angle, at the least arc, yet found no
        // room for it.)
        if (!angle_label(ps, ld, pa) && angle_mark(ps, ld, pa, 11.0 * ps.s)) missed.push_back(&ld);
    }
    return missed;
}

void angle_labels_of(Pass& ps, const std::vector<const SceneLoad*>& loads) {
    if (ps.ctx.collecting) return;
    for (const SceneLoad* ld : loads) angle_label(ps, *ld, point_arrow(ps, *ld));
}

}  // namespace ui_tk::figure_render::pass
