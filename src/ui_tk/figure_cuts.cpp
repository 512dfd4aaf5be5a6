// Section cuts on beams: where each is drawn, clear of the other marks,
// with the internal forces of the segment it keeps, and the part it
// discards drawn faint.
#include "ui_tk/figure_cuts_parts.hpp"

#include "solution/scene_keys.hpp"

#include <array>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

// The zigzag across a member of direction `dir` at `c`.
std::vector<Pt> cut_zigzag(Pt c, Pt dir, double s) {
    const double tx = dir.x, ty = dir.y;
    const double nx = -ty, ny = -tx;
    std::vector<Pt> pts;
    for (int kk = 0; kk <= 6; ++kk) {
        const double off = (kk - 3) * 6.0 * s;
        const double jog = kk % 2 == 0 ? -4.0 * s : 4.0 * s;
        pts.push_back({c.x + nx * off + tx * jog, c.y + ny * off - ty * jog});
    }
    return pts;
}

// Whether an arrow from `tail` to `tip` runs in line with one of the
// load's arrows `shafts` (tail, tip), or beside one: within 20 degrees of
// parallel, its ends within 10 px (at scale `s`) of that arrow's line, and
// less than 40 px from that arrow along it, where it reads as that arrow
// carried on (across the member) or doubled.
bool in_line_with(Pt tail, Pt tip, const std::vector<std::pair<Pt, Pt>>& shafts, double s) {
    const double lv = std::hypot(tip.x - tail.x, tip.y - tail.y);
    if (lv <= 0.0) return false;
    const Pt uv{(tip.x - tail.x) / lv, (tip.y - tail.y) / lv};
    for (const auto& shaft : shafts) {
        const auto& a = shaft.first;
        const auto& b = shaft.second;
        const double lf = std::hypot(b.x - a.x, b.y - a.y);
        if (lf <= 0.0) continue;
        const Pt u{(b.x - a.x) / lf, (b.y - a.y) / lf};
        if (std::fabs(uv.x * u.y - uv.y * u.x) > std::sin(20.0 * PI / 180.0)) continue;
        const auto across = [&](Pt e) { return std::fabs((e.x - a.x) * u.y - (e.y - a.y) * u.x); };
        const auto along = [&](Pt e) { return (e.x - a.x) * u.x + (e.y - a.y) * u.y; };
        if (across(tail) >= 10.0 * s || across(tip) >= 10.0 * s) continue;
        const double lo = std::min(along(tail), along(tip)), hi = std::max(along(tail), along(tip));
        const double apart = std::max({lo - lf, 0.0 - hi, 0.0});
        if (apart < 40.0 * s) return true;
    }
    return false;
}

// The moment's arc of a cut as drawn: as moment_arc draws it, or turned,
// on a smaller ring or shorter where that keeps it off a load's arrow.
void cut_moment_arc(Canvas& d, const CutShape& sh, Rgb color, double s) {
    const double r = sh.m_radius > 0.0 ? sh.m_radius : 10.0 * s;
    if (sh.m_gap < 0.0) moment_arc(d, sh.m_centre, r, sh.ccw, color, s);
    else turned_arc(d, sh.m_centre, r, sh.ccw, color, s, sh.m_gap, sh.m_span);
}

// How far apart segments p–q and u–v are (0 where they cross).
double seg_gap(Pt p, Pt q, Pt u, Pt v) {
    const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    if (((d1 < 0.0 && d2 > 0.0) || (d1 > 0.0 && d2 < 0.0)) && ((d3 < 0.0 && d4 > 0.0) || (d3 > 0.0 && d4 < 0.0)))
        return 0.0;
    return std::min({seg_distance(p, u, v), seg_distance(q, u, v), seg_distance(u, p, q), seg_distance(v, p, q)});
}

// Whether `segs` keep `gap` px clear of the figure's marks other than the
// lines along its members (a cut's forces act on its member), of `also`,
// and inside the figure.
bool clear_of_marks(const Pass& ps, const std::vector<std::pair<Pt, Pt>>& segs,
                    const std::vector<std::pair<Pt, Pt>>& also, double gap, double also_gap) {
    if (also_gap < 0.0) also_gap = gap;
    const double s = ps.s;
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : ps.scene.members)
        members.emplace_back(ps.view.p(ps.view.at_node(m.i)), ps.view.p(ps.view.at_node(m.j)));
    const auto along_member = [&](const std::pair<Pt, Pt>& g) {
        for (const auto& [a, b] : members)
            if (seg_distance(g.first, a, b) < 3.5 * s && seg_distance(g.second, a, b) < 3.5 * s) return true;
        return false;
    };
    std::vector<std::uint32_t> near;
    for (const auto& [p, q] : segs) {
        for (const Pt& e : {p, q})
            if (e.x < 0.0 || e.y < 0.0 || e.x > ps.W || e.y > ps.H) return false;
        const Box reach{std::min(p.x, q.x) - gap, std::min(p.y, q.y) - gap, std::max(p.x, q.x) + gap,
                        std::max(p.y, q.y) + gap};
        near.clear();
        ps.ctx.marks.near(reach, near);
        for (const std::uint32_t kk : near) {
            const auto& m = ps.ctx.marks[kk];
            if (seg_gap(p, q, m.first, m.second) < gap && !along_member(m)) return false;
        }
        near.clear();
        ps.ctx.discs.near(reach, near);
        for (const std::uint32_t kk : near) {
            const Box& b = ps.ctx.discs[kk];
            if (seg_hits_box(p, q, {b.x0 - gap, b.y0 - gap, b.x1 + gap, b.y1 + gap})) return false;
        }
        for (const auto& [u, v] : also)
            if (seg_gap(p, q, u, v) < also_gap) return false;
    }
    return true;
}

namespace {

// Whether no stroke of `segs` comes inside one of `areas` (a distributed
// load's, between its arrows).
bool out_of_areas(const std::vector<std::pair<Pt, Pt>>& segs, const std::vector<std::vector<Pt>>& areas) {
    for (const auto& [p, q] : segs) {
        const Box b{std::min(p.x, q.x) - 1.0, std::min(p.y, q.y) - 1.0, std::max(p.x, q.x) + 1.0, std::max(p.y, q.y) + 1.0};
        for (const std::vector<Pt>& a : areas)
            if (box_meets_polygon(b, a)) return false;
    }
    return true;
}

// The internal forces of a cut at sh.point that keeps a segment, in their
// first places: V just behind the face, M 24 px behind it (nearer where a
// joint on the kept segment, its support's symbol, stands close behind).
// False where the cut keeps none.
bool cut_geometry(const View& view, const SceneCut& cut, double s, CutShape& sh) {
    if (!cut.keep || *cut.keep != "left" || !cut.from || view.node.count(*cut.from) == 0 || !cut.a) return false;
    const Pt c = sh.point;
    const Pt O = view.p(view.at_node(*cut.from));
    const double L = std::hypot(c.x - O.x, c.y - O.y);
    if (L <= 0.0) return false;
    sh.keeps = true;
    sh.along = {(c.x - O.x) / L, (c.y - O.y) / L};
    const Pt n1{sh.along.y, -sh.along.x}, n2{-sh.along.y, sh.along.x};
    sh.up = n2.y < n1.y ? n2 : n1;
    const Pt face = c - 7.0 * s * sh.along;
    // Downward from the face, below the segment (the loads take the room
    // above it).
    sh.v_tail = face - 4.0 * s * sh.up;
    sh.v_tip = face - 30.0 * s * sh.up;
    double behind = L;
    for (const auto& [key, at] : view.node) {
        const Pt J = view.p(at);
        const double t = (c.x - J.x) * sh.along.x + (c.y - J.y) * sh.along.y;
        const double off = std::fabs((c.x - J.x) * sh.along.y - (c.y - J.y) * sh.along.x);
        if (t > 1.0 && off < 2.0) behind = std::min(behind, t);
    }
    const double arm = std::clamp(behind - 26.0 * s, 16.0 * s, 24.0 * s);
    sh.m_centre = c - arm * sh.along;
    // Sagging on the face that looks along `along`: the turn from `along`
    // toward `up`, counter-clockwise on the page where `along` points right.
    sh.ccw = sh.along.x * sh.up.y - sh.along.y * sh.up.x < 0.0;
    // As far below as a row of dimensions stands under reaction arrows
    // (below the rows of a beam's reaction values), where the figure has
    // that room (none where those values take a second row).
    const double drop = (view.beam_reactions ? 114.0 : 92.0) * s;
    const double lowest = std::max(O.y, c.y) - drop * sh.up.y;
    sh.x_dimension = !view.crowded_reactions && lowest + 16.0 * s <= view.height;
    sh.x_from = O - drop * sh.up;
    sh.x_to = c - drop * sh.up;
    return true;
}

// Where the cut is drawn: at its point, else the nearest place along its
// member, within the stretch between the joints and the load points round
// it (the region its x runs over), where its zigzag crosses no other mark
// (a couple's arc, a load's arrow); and its forces V and M where each keeps
// clear of every other mark of the figure and of each other: V at the face,
// below the member, else a little further behind the face, else above the
// member pointing at it; M round a point of the member behind the face,
// else a little above or below it.  A mark with no free place keeps its
// first one.
CutShape place_cut(const Pass& ps, const SceneCut& cut) {
    const double s = ps.s;
    const double a = need(cut.a, "a");
    const AtResult r = at(ps.view, ps.scene, cut.member, a);
    const double gap = 2.0 * s;
    const Rgb color = ps.ctx.palette.unknown;
    const auto zigzag = [&](Pt c) {
        std::vector<std::pair<Pt, Pt>> z;
        const std::vector<Pt> pts = cut_zigzag(c, r.dir, s);
        for (std::size_t kk = 0; kk + 1 < pts.size(); ++kk) z.emplace_back(pts[kk], pts[kk + 1]);
        return z;
    };
    const auto trace = [&](const std::function<void(Canvas&)>& draw) {
        Traced t(ps.W, ps.H, ps.d.measurer());
        draw(t);
        return t.segs;
    };
    // The cut at `c` with its forces at their first free places; how many
    // of the zigzag, V and M have one.
    // The couples' arcs (16 px round their centres): the moment's arc
    // stands apart from each by a clear gap, never inside one, where it
    // would read as part of it.
    std::vector<Pt> couples;
    for (const SceneLoad& ld : ps.scene.loads)
        if (ld.type == k::TYPE_MOMENT && (ld.node || (ld.member && ld.a && ps.members.count(*ld.member) != 0)))
            couples.push_back(couple_centre(ps.view, ps.scene, ld, s));
    const auto apart_from_couples = [&](Pt m, double radius) {
        return std::all_of(couples.begin(), couples.end(), [&](Pt o) {
            return std::hypot(m.x - o.x, m.y - o.y) >= 16.0 * s + radius + 5.0 * s;
        });
    };
    // The point loads' tails, by which their names stand: the moment's arc
    // keeps off them where it can, so that a name there has its place and
    // is not read as the moment's value.
    std::vector<Pt> tails;
    for (const SceneLoad& ld : ps.scene.loads) {
        if (ld.type != k::TYPE_POINT || !ld.dx || !ld.dy) continue;
        const double len = std::hypot(*ld.dx, *ld.dy);
        if (len <= 0.0) continue;
        Pt p{};
        if (ld.node && ps.view.node.count(*ld.node) != 0) p = ps.view.p(ps.view.at_node(*ld.node));
        else if (ld.member && ld.a && ps.members.count(*ld.member) != 0) p = ps.view.p(at(ps.view, ps.scene, *ld.member, *ld.a).point);
        else continue;
        tails.push_back(p - (44.0 * s / len) * Pt{*ld.dx, -*ld.dy});
    }
    const auto apart_from_tails = [&](Pt m, double radius) {
        return std::all_of(tails.begin(), tails.end(),
                           [&](Pt t) { return std::hypot(m.x - t.x, m.y - t.y) >= radius + 18.0 * s; });
    };
    // How much of a mark drawn as `segs` comes onto the loads' arrows (its
    // strokes within 3.5 px of one: an arc over an arrow reads as that force
    // turning), onto the other marks, and by the places the point loads'
    // names take first; fewest first.
    using Cost = std::tuple<int, int, int>;
    // (Counted only while below `bound`, the least so far; the shear's
    // arrow counted onto a load's arrow within SHEAR_OFF_ARROWS.)
    const auto cost_of = [&](const std::vector<std::pair<Pt, Pt>>& segs, const std::vector<std::pair<Pt, Pt>>& arrows,
                             const std::vector<std::pair<Pt, Pt>>& own, Cost bound = {1 << 30, 0, 0},
                             double arrow_gap = 3.5, const std::vector<std::vector<Pt>>* areas = nullptr) {
        Cost out{0, 0, 0};
        for (const auto& g : segs) {
            if (out >= bound) break;
            // (Inside a distributed load's area, as onto its arrows.)
            if (std::any_of(arrows.begin(), arrows.end(),
                            [&](const auto& e) { return seg_gap(g.first, g.second, e.first, e.second) < arrow_gap * s; }) ||
                (areas != nullptr && !out_of_areas({g}, *areas)))
                ++std::get<0>(out);
            else if (!clear_of_marks(ps, {g}, own, 3.5 * s, gap))
                ++std::get<1>(out);
            else if (!std::all_of(tails.begin(), tails.end(), [&](Pt t) {
                         return seg_distance(t, g.first, g.second) >= 14.0 * s;
                     }))
                ++std::get<2>(out);
        }
        return out;
    };
    // With `turn`, where the moment's arc has no free place as moment_arc
    // draws it, it turns, shrinks or shortens as a couple's arc does (its
    // sense kept) round the centres it may take; and where none of those
    // is free either, it takes the one that comes onto the loads' arrows
    // least, then onto the other marks least.  So does the shear's arrow
    // where none of its places is free.
    const auto shape_at = [&](Pt c, int& free, bool turn = false) {
        CutShape sh;
        sh.dir = r.dir;
        sh.point = c;
        std::vector<std::pair<Pt, Pt>> own = zigzag(c);
        free = clear_of_marks(ps, own, {}, gap) ? 2 : 0;
        if (!cut_geometry(ps.view, cut, s, sh)) return sh;
        // The kept segment's stretch next to the cut: up to the nearest
        // support behind it.  The forces at the cut stand within it, so
        // that none reads as acting beyond that support.
        double room = 1e300;
        for (const SceneSupport& sup : ps.scene.supports) {
            const auto it = ps.view.node.find(sup.node);
            if (it == ps.view.node.end()) continue;
            const Pt J = ps.view.p(it->second);
            const double t = (c.x - J.x) * sh.along.x + (c.y - J.y) * sh.along.y;
            const double off = std::fabs((c.x - J.x) * sh.along.y - (c.y - J.y) * sh.along.x);
            if (t > 1.0 && off < 2.0) room = std::min(room, t);
        }
        // The point loads' arrows round the cut: the forces at the cut keep
        // a clear gap from them (more than from the other marks), so that
        // none seems to touch a load's arrow.
        const std::vector<std::pair<Pt, Pt>> arrows = load_arrows_near(ps, c, 90.0 * s);
        const std::vector<std::pair<Pt, Pt>> shafts = load_shafts_near(ps, c, 90.0 * s);
        const auto off_arrows = [&](const std::vector<std::pair<Pt, Pt>>& segs, double apart = 3.5) {
            return arrows.empty() || least_gap(segs, arrows) >= apart * s;
        };
        // (The moment's arc keeps off a distributed load's arrows and its
        // line over them as well: among them it reads as one of them
        // turning.  The shear's arrow, below the member, meets their tips.)
        // Nor does it stand between them, inside the area the load covers.
        std::vector<std::pair<Pt, Pt>> arc_arrows = arrows;
        distributed_near(ps, c, 90.0 * s, arc_arrows);
        const std::vector<std::vector<Pt>> spread_areas = distributed_areas_near(ps, c, 90.0 * s);
        const auto arc_off_arrows = [&](const std::vector<std::pair<Pt, Pt>>& segs) {
            return (arc_arrows.empty() || least_gap(segs, arc_arrows) >= 3.5 * s) && out_of_areas(segs, spread_areas);
        };
        // Whether N's letter has a place of its own by its arrow (below
        // it, above it or past its head): a box of the letter's size clear
        // of the other marks, nearer its arrow than any of them, and not
        // among a distributed load's arrows.
        const auto letter_room = [&](Pt n_tail, Pt n_tip, const std::vector<std::pair<Pt, Pt>>& segs,
                                     const std::vector<std::vector<Pt>>& areas) {
            const Pt mid{(n_tail.x + n_tip.x) / 2.0, (n_tail.y + n_tip.y) / 2.0};
            std::vector<Pt> at;
            for (const double off : {12.0, 16.0})
                for (const double side : {-1.0, 1.0}) at.push_back(mid + off * s * side * sh.up);
            for (const double past : {10.0, 14.0}) at.push_back(n_tip + past * s * sh.along);
            const double hw = 5.0 * s, hh = 7.0 * s;
            std::vector<std::uint32_t> near;
            for (const Pt& q : at) {
                const Box b{q.x - hw, q.y - hh, q.x + hw, q.y + hh};
                if (b.x0 < 0.0 || b.y0 < 0.0 || b.x1 > ps.W || b.y1 > ps.H) continue;
                if (!out_of_areas({{Pt{b.x0, b.y0}, Pt{b.x1, b.y1}}}, areas)) continue;
                double mine = 1e300;
                for (const auto& [p, e] : segs) mine = std::min(mine, seg_distance(q, p, e));
                const double reach = mine + 6.0 * s;
                near.clear();
                ps.ctx.marks.near({q.x - reach, q.y - reach, q.x + reach, q.y + reach}, near);
                bool ok = true;
                for (const std::uint32_t kk : near) {
                    const auto& m = ps.ctx.marks[kk];
                    bool along_member = false;
                    for (const auto& [a, e] : ps.ends)
                        if (seg_distance(m.first, a, e) < 3.5 * s && seg_distance(m.second, a, e) < 3.5 * s) along_member = true;
                    if (along_member) continue;
                    if (seg_hits_box(m.first, m.second, {b.x0 - 2.0 * s, b.y0 - 2.0 * s, b.x1 + 2.0 * s, b.y1 + 2.0 * s}) ||
                        seg_distance(q, m.first, m.second) < mine + 3.0 * s) {
                        ok = false;
                        break;
                    }
                }
                if (!ok) continue;
                near.clear();
                ps.ctx.discs.near({b.x0 - 2.0 * s, b.y0 - 2.0 * s, b.x1 + 2.0 * s, b.y1 + 2.0 * s}, near);
                if (near.empty()) return true;
            }
            return false;
        };
        // N, where the cut draws it: along the member from just past the
        // zigzag, pointing away from the kept segment (tension), the
        // longest that keeps clear of the other marks (the loads' arrows
        // and arcs at the next load point, a support, the discarded part's
        // marks; as far from a point load's arrow as the shear is) and
        // leaves its letter a place of its own.  V and M then keep clear of
        // it.  (Where the member's line past the cut has no room for it,
        // among a distributed load's arrows whose tips stand on the member,
        // the arrow runs beside the line, just below it, else just above.)
        if (cut.axial) {
            sh.axial = true;
            sh.n_tail = c + 7.0 * s * sh.along;
            sh.n_tip = c + 24.0 * s * sh.along;
            // (Where none is free, the one that comes onto the loads'
            // arrows and the couples' rings least, then onto the other
            // marks least.)
            std::optional<Cost> least;
            bool n_free = false;
            for (const double beside : {0.0, -8.0, 8.0})
                for (const double len : {27.0, 22.0, 17.0}) {
                    if (n_free) break;
                    const Pt n_tail = c + 7.0 * s * sh.along + beside * s * sh.up;
                    const Pt n_tip = n_tail + len * s * sh.along;
                    const auto segs = trace([&](Canvas& d) { arrow(d, n_tail, n_tip, color, width_of(2.0, s), 7.0 * s); });
                    // (Off the couples' rings, however their arcs turn.)
                    int on_couples = 0;
                    for (const Pt& o : couples)
                        for (const auto& g : segs)
                            if (seg_distance(o, g.first, g.second) < 16.0 * s + 4.0 * s) ++on_couples;
                    n_free = on_couples == 0 && clear_of_marks(ps, segs, own, gap, 1.0 * s) &&
                             off_arrows(segs, SHEAR_OFF_ARROWS) &&
                             (arc_arrows.empty() || least_gap(segs, arc_arrows) >= 3.5 * s) &&
                             out_of_areas(segs, spread_areas) && letter_room(n_tail, n_tip, segs, spread_areas);
                    Cost here{0, 0, 0};
                    if (!n_free) {
                        here = cost_of(segs, arc_arrows, own, least.value_or(Cost{1 << 30, 0, 0}), 3.5, &spread_areas);
                        std::get<0>(here) += on_couples + (off_arrows(segs, SHEAR_OFF_ARROWS) ? 0 : 1);
                    }
                    if (n_free || !least || here < *least) {
                        least = here;
                        sh.n_tail = n_tail;
                        sh.n_tip = n_tip;
                    }
                }
            if (n_free) ++free;
            const Pt n_tail = sh.n_tail, n_tip = sh.n_tip;
            for (const auto& g : trace([&](Canvas& d) { arrow(d, n_tail, n_tip, color, width_of(2.0, s), 7.0 * s); }))
                own.push_back(g);
        }
        // V: its first place, then further behind the face, then above the
        // member, pointing down at it.
        std::vector<std::pair<Pt, Pt>> places;
        for (const double t : {7.0, 10.0, 13.0, 16.0, 20.0})
            if (t * s + 6.0 * s <= room)
                places.push_back({c - t * s * sh.along - 4.0 * s * sh.up, c - t * s * sh.along - 30.0 * s * sh.up});
        for (const double t : {7.0, 10.0, 13.0, 16.0, 20.0})
            if (t * s + 6.0 * s <= room)
                places.push_back({c - t * s * sh.along + 30.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
        // (Then shorter, either side, a little further behind the face.)
        for (const double t : {7.0, 10.0, 13.0, 16.0, 20.0, 24.0, 28.0})
            if (t * s + 6.0 * s <= room) {
                places.push_back({c - t * s * sh.along - 4.0 * s * sh.up, c - t * s * sh.along - 24.0 * s * sh.up});
                places.push_back({c - t * s * sh.along + 24.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
            }
        bool v_free = false;
        for (const auto& place : places) {
            const auto& tail = place.first;
            const auto& tip = place.second;
            const auto segs = trace([&](Canvas& d) { arrow(d, tail, tip, color, width_of(2.0, s), 7.0 * s); });
            if (clear_of_marks(ps, segs, own, gap) && off_arrows(segs, SHEAR_OFF_ARROWS) && !in_line_with(tail, tip, shafts, s)) {
                sh.v_tail = tail;
                sh.v_tip = tip;
                ++free;
                v_free = true;
                break;
            }
        }
        if (turn && !v_free) {
            // (Also nearer the face, where a support stands close behind
            // it: above the member, clear of the support's glyph below.)
            places.insert(places.begin(), {sh.v_tail, sh.v_tip});
            for (const double t : {7.0, 5.0, 3.0})
                if (t * s + 1.0 * s <= room || room > 1e299) {
                    places.push_back({c - t * s * sh.along + 30.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
                    places.push_back({c - t * s * sh.along + 24.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
                }
            std::optional<std::pair<Cost, std::pair<Pt, Pt>>> least;
            for (const auto& place : places) {
                const auto segs = trace([&](Canvas& d) { arrow(d, place.first, place.second, color, width_of(2.0, s), 7.0 * s); });
                Cost here = cost_of(segs, arrows, own, {1 << 30, 0, 0}, SHEAR_OFF_ARROWS);
                // (In line with a load's arrow, as onto it.)
                if (in_line_with(place.first, place.second, shafts, s)) ++std::get<0>(here);
                if (!least || here < least->first) least = {here, place};
            }
            sh.v_tail = least->second.first;
            sh.v_tip = least->second.second;
        }
        const Pt tail = sh.v_tail, tip = sh.v_tip;
        for (const auto& g : trace([&](Canvas& d) { arrow(d, tail, tip, color, width_of(2.0, s), 7.0 * s); }))
            own.push_back(g);
        // M: its first place, then round other points of the member behind
        // the face, then a little off it.
        // (Over the kept segment: its centre between the segment's first
        // joint and the face.)
        const double first = std::hypot(c.x - sh.m_centre.x, c.y - sh.m_centre.y);
        const Pt O = ps.view.p(ps.view.at_node(*cut.from));
        const double kept = std::min(std::hypot(c.x - O.x, c.y - O.y) - 4.0 * s, room);
        std::vector<Pt> centres{sh.m_centre};
        for (double t = 16.0; t <= 44.0; t += 3.0)
            if (std::fabs(t * s - first) > 0.5 && t * s <= kept) centres.push_back(c - t * s * sh.along);
        for (const double off : {18.0, -18.0, 26.0, 34.0, 42.0, -26.0, -34.0})
            for (double t = 4.0; t <= 30.0; t += 3.0)
                if (t * s <= kept) centres.push_back(c - t * s * sh.along + off * s * sh.up);
        for (double t = 47.0; t <= 80.0; t += 3.0)
            if (t * s <= kept) centres.push_back(c - t * s * sh.along);
        // Where the kept segment is too short for it, a smaller arc.
        // (The whole arc before the nearest support, and apart from the
        // shear's arrow and the zigzag, so that the three read as three.)
        // (Where the arc fits nowhere apart from them, at least clear of
        // them, and only then counted as placed.)
        for (double t = 10.0; t <= 30.0; t += 1.0)
            if (t * s <= kept) centres.push_back(c - t * s * sh.along);
        bool placed = false;
        for (const bool shy : {true, false})
        for (const auto& size :
             {std::pair{10.0, 4.5}, std::pair{7.0, 4.5}, std::pair{5.5, 4.5}, std::pair{7.0, 2.0}}) {
            const auto& radius = size.first;
            const auto& own_gap = size.second;
            if (placed) break;
            for (const Pt& m : centres) {
                // (On or below the member, clear of the support's symbol
                // too, 11 px each side of its joint.)
                const double back = (c.x - m.x) * sh.along.x + (c.y - m.y) * sh.along.y;
                const bool above = (m.x - c.x) * sh.up.x + (m.y - c.y) * sh.up.y > 1.0;
                if (back + radius * s + (above || room > 1e299 ? 3.0 : 12.0) * s > kept) continue;
                if (!apart_from_couples(m, radius * s) || (shy && !apart_from_tails(m, radius * s))) continue;
                const auto segs = trace([&](Canvas& d) { moment_arc(d, m, radius * s, sh.ccw, color, s); });
                if (clear_of_marks(ps, segs, own, gap, own_gap * s) && arc_off_arrows(segs)) {
                    sh.m_centre = m;
                    sh.m_radius = radius * s;
                    if (own_gap > 2.0) ++free;
                    sh.m_free = own_gap > 2.0;
                    placed = true;
                    break;
                }
            }
        }
        // The centres the arc may take round them (as above, before the
        // nearest support, apart from the couples).
        const auto may_centre = [&](Pt m, double radius) {
            const double back = (c.x - m.x) * sh.along.x + (c.y - m.y) * sh.along.y;
            const bool above = (m.x - c.x) * sh.up.x + (m.y - c.y) * sh.up.y > 1.0;
            // (Well above a free end, where a load's arrow stands at the
            // tip, the arc may reach past it: its centre over the kept
            // stretch.)
            const double lift = (m.x - c.x) * sh.up.x + (m.y - c.y) * sh.up.y;
            const double reach = room > 1e299 && lift > 30.0 * s ? 0.0 : radius + (above || room > 1e299 ? 3.0 : 12.0) * s;
            return back + reach <= kept && apart_from_couples(m, radius);
        };
        if (turn && !sh.m_free) {
            const CoupleRing usual{sh.ccw ? 135.0 : 45.0, 10.0 * s, 230.0};
            for (const Pt& m : centres) {
                if (!may_centre(m, usual.radius * 10.0 / 16.0)) continue;
                const auto clear = [&](const CoupleRing& ring) {
                    if (!may_centre(m, ring.radius)) return false;
                    const auto segs = trace([&](Canvas& d) { turned_arc(d, m, ring.radius, sh.ccw, color, s, ring.gap, ring.span); });
                    return clear_of_marks(ps, segs, own, gap, 4.5 * s) && arc_off_arrows(segs) && apart_from_tails(m, ring.radius);
                };
                const CoupleRing ring = first_clear_ring(usual, clear);
                if (!clear(ring)) continue;
                sh.m_centre = m;
                sh.m_radius = ring.radius;
                sh.m_gap = ring.gap;
                sh.m_span = ring.span;
                sh.m_free = true;
                ++free;
                placed = true;
                break;
            }
        }
        // With no free place before the support, the first free place
        // further behind the face on the kept segment (a support between
        // the arc and the cut rather than the arc over a load's arrow);
        // with none, still at the cut: a small arc above the member just
        // behind the face.
        const double whole = std::hypot(c.x - O.x, c.y - O.y) - 4.0 * s;
        for (double t = 16.0; t <= 80.0 && sh.m_radius == 0.0 && whole > kept; t += 3.0) {
            if (t * s + 13.0 * s <= kept || t * s > whole) continue;
            const Pt m = c - t * s * sh.along;
            if (!apart_from_couples(m, 7.0 * s)) continue;
            const auto segs = trace([&](Canvas& d) { moment_arc(d, m, 7.0 * s, sh.ccw, color, s); });
            if (clear_of_marks(ps, segs, own, gap) && arc_off_arrows(segs)) {
                sh.m_centre = m;
                sh.m_radius = 7.0 * s;
            }
        }
        if (sh.m_radius == 0.0) {
            const double back = (c.x - sh.m_centre.x) * sh.along.x + (c.y - sh.m_centre.y) * sh.along.y;
            if (back + 13.0 * s > kept) {
                // (Behind a free end, nothing lies beyond it: the arc
                // stands wholly behind the face, clear of the zigzag.)
                const double behind = room > 1e299 ? 13.0 * s : std::max(0.0, std::min(7.0 * s, kept - 10.0 * s));
                sh.m_centre = c - behind * sh.along + 18.0 * s * sh.up;
                sh.m_radius = 7.0 * s;
            }
        }
        if (turn && !sh.m_free) {
            const auto arc_of = [&](Pt m, const CoupleRing& ring) {
                return trace([&](Canvas& d) { turned_arc(d, m, ring.radius, sh.ccw, color, s, ring.gap, ring.span); });
            };
            const auto now = trace([&](Canvas& d) { cut_moment_arc(d, sh, color, s); });
            Cost least = cost_of(now, arc_arrows, own, {1 << 30, 0, 0}, 3.5, &spread_areas);
            // (Round its place and the nearest dozen others.)
            std::vector<Pt> round{sh.m_centre};
            for (const Pt& m : centres)
                if (round.size() < 13 && may_centre(m, 5.5 * s)) round.push_back(m);
            for (const Pt& m : round) {
                if (least == Cost{0, 0, 0}) break;
                for (double span : {230.0, 210.0, 190.0})
                    for (double radius : {10.0 * s, 7.0 * s, 5.5 * s})
                        for (int step = 0; step < 24; ++step) {
                            const CoupleRing ring{(sh.ccw ? 135.0 : 45.0) + 15.0 * step, radius, span};
                            if (&m != &round.front() && !may_centre(m, radius)) continue;
                            const Cost here = cost_of(arc_of(m, ring), arc_arrows, own, least, 3.5, &spread_areas);
                            if (here < least) {
                                least = here;
                                sh.m_centre = m;
                                sh.m_radius = ring.radius;
                                sh.m_gap = ring.gap;
                                sh.m_span = ring.span;
                            }
                        }
            }
        }
        return sh;
    };
    int best_free = 0;
    CutShape best = shape_at(ps.view.p(r.point), best_free);
    const int all = best.keeps ? (best.axial ? 5 : 4) : 2;
    if (best_free == all) return best;
    // The stretch of the member the cut may move over.
    double lo = 0.0, hi = r.length;
    for (const SceneLoad& ld : ps.scene.loads) {
        if (!ld.member || *ld.member != cut.member) continue;
        for (const std::optional<double>& e : {ld.a, ld.b})
            if (e) {
                if (*e < a - 1e-9) lo = std::max(lo, *e);
                if (*e > a + 1e-9) hi = std::min(hi, *e);
            }
    }
    const double px = ps.view.scale;  // pixels per unit of length
    if (px <= 0.0 || r.length <= 0.0) return best;
    // Clear of the loads that bound the stretch, and of a support's glyph
    // at a member's end.
    const auto supported = [&](const std::string& node) {
        return std::any_of(ps.scene.supports.begin(), ps.scene.supports.end(),
                           [&](const SceneSupport& sp) { return sp.node == node; });
    };
    const auto mk = ps.members.find(cut.member);
    const bool i_support = mk != ps.members.end() && supported(mk->second->i);
    const bool j_support = mk != ps.members.end() && supported(mk->second->j);
    // (A free end, or a joint with no support, only its dot.)
    const auto end_margin = [&](bool at_end, bool support) { return (!at_end ? 10.0 : support ? 18.0 : 6.0) * s / px; };
    const double lo_margin = end_margin(lo == 0.0, i_support);
    const double hi_margin = end_margin(hi == r.length, j_support);
    // Where the zigzag comes onto a couple's arc (a stroke within the
    // arc's reach, 24 px round its centre, meeting a mark), of the places
    // that free as much, one where it does not, else the one farthest from
    // the couples: there their arcs have the most room to turn or shrink
    // off it.
    const auto couple_room = [&](Pt c) {
        double d = 1e300;
        for (const Pt& o : couples) d = std::min(d, std::hypot(c.x - o.x, c.y - o.y));
        return d;
    };
    const auto on_couple = [&](Pt c) {
        if (couples.empty() || couple_room(c) > 24.0 * s + 18.0 * s) return false;
        for (const auto& g : zigzag(c)) {
            const bool near = std::any_of(couples.begin(), couples.end(), [&](Pt o) {
                return seg_distance(o, g.first, g.second) < 24.0 * s;
            });
            if (near && !clear_of_marks(ps, {g}, {}, gap)) return true;
        }
        return false;
    };
    bool best_on = on_couple(best.point);
    // Nearest the region's middle first (where the scene puts the cut).
    for (int step = 1; step <= 40 && best_free < all; ++step)
        for (const double sign : {1.0, -1.0}) {
            const double t = a + sign * step * 3.0 * s / px;
            if (t < lo + lo_margin || t > hi - hi_margin) continue;
            int free = 0;
            CutShape sh = shape_at(ps.view.p(at(ps.view, ps.scene, cut.member, t).point), free);
            const bool on = best_on || free >= best_free ? on_couple(sh.point) : false;
            if (free > best_free ||
                (free == best_free && best_on && (!on || couple_room(sh.point) > couple_room(best.point) + 0.5))) {
                best = sh;
                best_free = free;
                best_on = on;
                if (free == all) break;
            }
        }
    // Where some force found no free place, each turns or gives way as
    // above, at the cut's place so far and at its first one (the middle of
    // its region): the one whose forces come onto the loads' arrows and
    // the other marks least is drawn.
    if (best_free < all && best.keeps) {
        const auto drawn_cost = [&](const CutShape& sh) {
            const std::vector<std::pair<Pt, Pt>> arrows = load_arrows_near(ps, sh.point, 90.0 * s);
            const auto z = zigzag(sh.point);
            const auto v = trace([&](Canvas& d) { arrow(d, sh.v_tail, sh.v_tip, color, width_of(2.0, s), 7.0 * s); });
            std::vector<std::pair<Pt, Pt>> own = z;
            own.insert(own.end(), v.begin(), v.end());
            std::vector<std::pair<Pt, Pt>> arc_arrows = arrows;
            distributed_near(ps, sh.point, 90.0 * s, arc_arrows);
            const std::vector<std::vector<Pt>> areas = distributed_areas_near(ps, sh.point, 90.0 * s);
            const Cost cm =
                cost_of(trace([&](Canvas& d) { cut_moment_arc(d, sh, color, s); }), arc_arrows, own, {1 << 30, 0, 0}, 3.5, &areas);
            Cost cv = cost_of(v, arrows, z, {1 << 30, 0, 0}, SHEAR_OFF_ARROWS);
            if (in_line_with(sh.v_tail, sh.v_tip, load_shafts_near(ps, sh.point, 90.0 * s), s)) ++std::get<0>(cv);
            // (N's arrow, where the cut draws it, as the shear's.)
            if (sh.axial) {
                const Cost cn = cost_of(trace([&](Canvas& d) { arrow(d, sh.n_tail, sh.n_tip, color, width_of(2.0, s), 7.0 * s); }),
                                        arc_arrows, z, {1 << 30, 0, 0}, SHEAR_OFF_ARROWS);
                cv = Cost{std::get<0>(cv) + std::get<0>(cn), std::get<1>(cv) + std::get<1>(cn), std::get<2>(cv) + std::get<2>(cn)};
            }
            return Cost{std::get<0>(cm) + std::get<0>(cv), std::get<1>(cm) + std::get<1>(cv), std::get<2>(cm) + std::get<2>(cv)};
        };
        // (A zigzag over a couple's arc weighs first: the cut's place is
        // read from it; then, over one, the room the couples have beside
        // it.)
        const auto zigzag_over = [&](const CutShape& sh) {
            return !on_couple(sh.point) ? std::pair{0, 0.0} : std::pair{1, -std::min(couple_room(sh.point), 1e6)};
        };
        int free = 0;
        const Pt first = ps.view.p(r.point);
        CutShape turned = shape_at(best.point, free, true);
        Cost least = drawn_cost(turned);
        const auto over = zigzag_over(turned);
        if (std::hypot(first.x - best.point.x, first.y - best.point.y) > 0.5 && (least != Cost{0, 0, 0} || over.first > 0)) {
            int at_first = 0;
            CutShape there = shape_at(first, at_first, true);
            if (const Cost c = drawn_cost(there); std::pair{zigzag_over(there), c} < std::pair{over, least}) turned = there;
        }
        best = turned;
    }
    return best;
}

}  // namespace

// A beam cut as drawn: its zigzag, and where it keeps a segment, the shear
// and moment on the kept segment's face, in their positive senses, and the
// distance x from the beam's first joint, dimensioned below the reaction
// arrows.
void draw_cut(const Pass& ps, Canvas& d, const CutShape& sh) {
    const double s = ps.s;
    d.polyline(cut_zigzag(sh.point, sh.dir, s), ps.ctx.palette.hil, width_of(2.0, s));
    if (!sh.keeps) return;
    const Rgb color = ps.ctx.palette.unknown;
    arrow(d, sh.v_tail, sh.v_tip, color, width_of(2.0, s), 7.0 * s);
    cut_moment_arc(d, sh, color, s);
    if (!sh.x_dimension) return;
    const Rgb dim = ps.ctx.palette.dim;
    const double w = std::max(1.0, std::trunc(s));
    d.line(sh.x_from, sh.x_to, dim, w);
    for (const Pt& e : {sh.x_from, sh.x_to}) {
        d.line(e - 7.0 * s * sh.up, e + 7.0 * s * sh.up, dim, w);
        d.line(e - 4.0 * s * sh.along + 4.0 * s * sh.up, e + 4.0 * s * sh.along - 4.0 * s * sh.up, dim, w);
    }
}

void cut_places(Pass& ps) {
    // The pass that finds the marks leaves the beam cuts out: each is
    // placed against the others' marks and adds its own once placed.
    ps.cut_shapes.clear();
    // (The loads' arrows are found as drawn, against the members' ends:
    // those member_layer keeps, here before it draws them.)
    const bool ends_before = ps.ends.empty();
    if (ends_before)
        for (const SceneMember& m : ps.scene.members)
            ps.ends.emplace_back(ps.view.p(ps.view.at_node(m.i)), ps.view.p(ps.view.at_node(m.j)));
    for (const SceneCut& cut : ps.scene.cuts) {
        if (ps.members.count(cut.member) == 0 || ps.ctx.collecting) continue;
        ps.cut_shapes.push_back(place_cut(ps, cut));
        Traced marks(ps.W, ps.H, ps.d.measurer());
        draw_cut(ps, marks, ps.cut_shapes.back());
        // (N, drawn once the discarded part is faint: cut_axial_forces.)
        if (const CutShape& sh = ps.cut_shapes.back(); sh.axial)
            arrow(marks, sh.n_tail, sh.n_tip, ps.ctx.palette.unknown, width_of(2.0, ps.s), 7.0 * ps.s);
        for (const auto& g : marks.segs) ps.ctx.marks.push_back(g);
    }
    // N's letter, by its arrow, before the other labels take the room
    // round it.
    cut_letters(ps, true);
    if (ends_before) ps.ends.clear();
    // What lies beyond the first cut that keeps a segment is the part it
    // discards: drawn faint, past the zigzag, with the loads acting on it
    // (their arrows and names wherever they reach).
    if (ps.faint != nullptr)
        for (const CutShape& sh : ps.cut_shapes)
            if (sh.keeps) {
                ps.faint->set(sh.point, sh.along, 8.0 * ps.s);
                std::set<std::string> kept_names, gone_names;
                for (const SceneLoad& ld : ps.scene.loads)
                    if (ld.label) (acts_beyond_cut(ps, ld) ? gone_names : kept_names).insert(*ld.label);
                for (const std::string& name : gone_names)
                    if (kept_names.count(name) == 0) ps.faint->veil_text(name);
                break;
            }
    truss_section_faint(ps);
}

bool acts_beyond_cut(const Pass& ps, const SceneLoad& ld) {
    if (ps.faint == nullptr) return false;
    // (A truss section's loads are the part's whose joint they act at.)
    if (ps.scene.truss_cut && !ps.scene.truss_side.empty() && ld.node)
        return acts_on_discarded_truss_part(ps, ld);
    // (Past the cut's line, however near it: the cut stands between the
    // loads that bound its region.)
    if (ld.node) return ps.view.node.count(*ld.node) != 0 && ps.faint->past(ps.view.p(ps.view.at_node(*ld.node)));
    if (!ld.member || !ld.a || ps.members.count(*ld.member) == 0) return false;
    for (const std::optional<double>& e : {ld.a, ld.b})
        if (e && !ps.faint->past(ps.view.p(at(ps.view, ps.scene, *ld.member, *e).point))) return false;
    return true;
}

void cut_layer(Pass& ps) {
    const double s = ps.s;
    std::size_t next = 0;
    for (const SceneCut& cut : ps.scene.cuts) {
        if (ps.members.count(cut.member) == 0 || ps.ctx.collecting || next >= ps.cut_shapes.size()) continue;
        const CutShape& sh = ps.cut_shapes[next++];
        // The cut member beyond the zigzag, faint as the rest of the part
        // the cut discards (drawn whole with the kept part's members).
        if (sh.keeps && ps.faint != nullptr) {
            const auto mk = ps.members.find(cut.member);
            const Pt a = ps.view.p(ps.view.at_node(mk->second->i)), b = ps.view.p(ps.view.at_node(mk->second->j));
            const auto ahead = [&](Pt q) { return (q.x - sh.point.x) * sh.along.x + (q.y - sh.point.y) * sh.along.y; };
            const Pt far = ahead(a) > ahead(b) ? a : b;
            if (ahead(far) > 9.0 * s) solid(ps.d, sh.point + 9.0 * s * sh.along, far, ps.ctx.palette.ink, ps.lw);
        }
        draw_cut(ps, ps.d, sh);
    }
    // A sketch says so.
    if (!ps.scene.sketch.empty() && !ps.ctx.collecting) ps.ctx.legend.push_back({"Not to scale", ps.ctx.palette.dim});
    truss_section_layer(ps);
}

}  // namespace ui_tk::figure_render::pass
