// Reactions: each one's arrow or arc at its joint, clear of the members
// (where it stands: figure_reactions_shape.cpp), and its label beside it.
#include "ui_tk/figure_reactions_parts.hpp"

#include "solution/scene_keys.hpp"

#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

void reaction_layer(Pass& ps) {
    const double s = ps.s;
    // In a crowded figure a reaction's label neither spans another
    // support's joint nor lies beyond one, so that it reads as its own
    // support's: the places that would are not tried, and a label left
    // with none is left out.
    std::vector<double> support_x;
    if (ps.ctx.leave_out)
        for (const SceneReaction& r : ps.scene.reactions) {
            const auto it = ps.view.node.find(r.node);
            if (it != ps.view.node.end()) support_x.push_back(ps.view.p(it->second).x);
        }
    // (From left to right; a joint off the numbers spans nothing.)
    std::erase_if(support_x, [](double x) { return std::isnan(x); });
    std::sort(support_x.begin(), support_x.end());
    // Every reaction's symbol, for the labels to read as their own: a
    // label goes only where no symbol of another support is nearer it
    // than its own.
    // (`points`: what the labels' tests measure of its symbol, made once
    // its shape is final.)
    struct Drawn {
        const SceneReaction* r;
        ReactionShape shape;
        bool zero;  // a moment of zero, drawn as its value alone
        SymbolPoints points{};
    };
    std::vector<Drawn> drawn;
    std::vector<std::pair<Pt, Pt>> obstacles;  // the members' ends, and more (pixels)
    for (const SceneMember& m : ps.scene.members) {
        const auto i = ps.view.node.find(m.i), j = ps.view.node.find(m.j);
        if (i != ps.view.node.end() && j != ps.view.node.end())
            obstacles.push_back({ps.view.p(i->second), ps.view.p(j->second)});
    }
    const std::size_t member_lines = obstacles.size();
    // The column of vertical dimensions left of the structure (its line
    // 52 px out, its end ticks 7 px either side), which a level shaft at a
    // joint's level is kept off as it is off the members.
    {
        double ya = 1e300, yb = -1e300;
        for (const SceneDimension& dim : ps.scene.dimensions)
            if (dim.axis == "y")
                for (double t : {dim.from, dim.to}) {
                    ya = std::min(ya, ps.view.p(0.0, t).y);
                    yb = std::max(yb, ps.view.p(0.0, t).y);
                }
        if (ya <= yb) {
            const double x = ps.view.p(ps.view.x0, 0.0).x - 52.0 * s;
            obstacles.push_back({{x, ya}, {x, yb}});
            for (double y : {ya, yb}) obstacles.push_back({{x - 7.0 * s, y}, {x + 7.0 * s, y}});
        }
    }
    const auto shape_of = [&](const SceneReaction& r, Pt J, bool touch) {
        std::vector<Pt> leaving;
        for (const SceneMember& m : ps.scene.members) {
            if (m.i != r.node && m.j != r.node) continue;
            const auto o = ps.view.node.find(m.i == r.node ? m.j : m.i);
            if (o == ps.view.node.end()) continue;
            const Pt q = ps.view.p(o->second);
            leaving.push_back({q.x - J.x, q.y - J.y});
        }
        bool moment_here = false;
        for (const SceneReaction& o : ps.scene.reactions)
            if (o.node == r.node && o.type && *o.type == k::TYPE_MOMENT && !(o.value && *o.value == 0.0))
                moment_here = true;
        std::vector<Stroke> glyph, arc;
        std::vector<Pt> rings;  // the other joints a moment's arc rings
        if (!ps.scene.free_body) {
            for (const SceneSupport& sup : ps.scene.supports)
                if (sup.node == r.node) {
                    Traced traced(ps.W, ps.H, ps.d.measurer());
                    support(traced, ps.view, sup, s, ps.ctx.palette.ink);
                    traced.add_strokes(glyph);
                }
            for (const SceneReaction& o : ps.scene.reactions)
                if (o.node == r.node && o.type && *o.type == k::TYPE_MOMENT && !(o.value && *o.value == 0.0)) {
                    Traced traced(ps.W, ps.H, ps.d.measurer());
                    moment_arc(traced, J, 18.0 * s, !o.value || *o.value >= 0.0, ps.ctx.palette.react, s);
                    traced.add_strokes(arc);
                }
            for (const SceneReaction& o : ps.scene.reactions)
                if (o.node != r.node && o.type && *o.type == k::TYPE_MOMENT && !(o.value && *o.value == 0.0))
                    if (const auto at = ps.view.node.find(o.node); at != ps.view.node.end())
                        rings.push_back(ps.view.p(at->second));
        }
        // A couple applied at the joint rings it as a moment reaction's arc
        // does: a level reaction starts outside it.
        const bool couple_here = std::any_of(ps.couples.begin(), ps.couples.end(),
                                             [&](Pt c) { return std::hypot(c.x - J.x, c.y - J.y) < 0.5; });
        // Nor does its arrow run along or into the arrow of another joint's
        // reaction laid out before it (two fixed feet close together, each
        // one's level force reaching toward the other's): the two read as
        // one arrow with a head at each end.
        std::vector<std::pair<Pt, Pt>> around = obstacles;
        for (const Drawn& o : drawn)
            if (o.r->node != r.node && !o.zero && !o.shape.moment) around.push_back({o.shape.tail, o.shape.tip});
        return kept_reaction_shape(r, J, s, leaving, ps.scene.free_body, around, moment_here || couple_here,
                                   touch && !couple_here, glyph, arc, rings, member_lines);
    };
    for (const SceneReaction& r : ps.scene.reactions) {
        const auto it = ps.view.node.find(r.node);
        if (it == ps.view.node.end()) continue;
        // A force of zero keeps its arrow, in the sense the scene assumes,
        // so that its value stands by a mark of its own; a moment of zero
        // is its value alone.
        const bool moment = r.type && *r.type == k::TYPE_MOMENT;
        drawn.push_back({&r, shape_of(r, ps.view.p(it->second), true), moment && r.value && *r.value == 0.0});
    }
    // Each moment's arc where moment_arc draws it, else turned, on a
    // smaller ring or shorter, as a couple's arc on a span is (its sense
    // kept): the first that keeps clear of the loads' arrows (a dashed
    // resultant's, a distributed load's outline) and of the arrows of its
    // joint's other reactions.  Where none lets through a level reaction
    // that touches the joint, that one starts outside the arc instead.
    for (Drawn& dm : drawn) {
        if (!dm.shape.moment || dm.zero) continue;
        const Pt J = dm.shape.J;
        const CoupleRing usual = dm.shape.ring;
        double couple_r = 0.0;  // the radius of a couple's arc at the joint
        for (std::size_t q = 0; q < ps.couples.size() && q < ps.couple_rings.size(); ++q)
            if (std::hypot(ps.couples[q].x - J.x, ps.couples[q].y - J.y) < 0.5)
                couple_r = std::max(couple_r, ps.couple_rings[q].first);
        const double reach = std::max(usual.radius, couple_r > 0.0 ? couple_r + 13.0 * s : 0.0) + 8.0 * s;
        bool cut_near = false;  // whether a section cut's marks lie by the ring
        const auto near_arc = [&] {
            std::vector<std::pair<Pt, Pt>> near;
            const auto keep = [&](Pt tail, Pt tip, double head) {
                for (const auto& [p, q] : arrow_strokes(tail, tip, head))
                    if (seg_distance(J, p, q) <= reach) near.emplace_back(p, q);
            };
            const draw::placement::Box around{J.x - reach - 9.0 * s, J.y - reach - 9.0 * s, J.x + reach + 9.0 * s,
                                              J.y + reach + 9.0 * s};
            ps.forces.visit(around, [&](std::uint32_t q) {
                keep(ps.forces[q].first, ps.forces[q].second, 8.0 * s);
                return false;
            });
            for (const Drawn& o : drawn)
                if (&o != &dm && !o.zero && !o.shape.moment && o.r->node == dm.r->node)
                    keep(o.shape.tail, o.shape.tip, 9.0 * s);
            distributed_near(ps, J, reach, near);
            // And a section cut's marks, drawn before the reactions: its
            // zigzag, its shear's and axial force's arrows and its
            // moment's arc, head and all (a ring over them, or its head
            // by the cut's arc, reads as the cut's moment).
            for (const CutShape& sh : ps.cut_shapes)
                for (const auto& [p, q] : cut_strokes(ps, sh)) {
                    const double d = seg_distance(J, p, q);
                    if (d <= reach + 9.0 * s) near.emplace_back(p, q);
                    // (Its letters stand up to a line's height off them.)
                    cut_near = cut_near || d <= reach + 24.0 * s;
                }
            // And the hinges' circles by it (a ring over one reads as a
            // moment at the hinge): each as a ring of chords half a stroke
            // outside it.
            for (const Pt& h : release_circles(ps)) {
                if (std::hypot(h.x - J.x, h.y - J.y) > reach + 6.0 * s) continue;
                const double rh = 4.5 * s + 0.75 * s;
                for (int n = 0; n < 12; ++n) {
                    const double a = 2.0 * PI * n / 12.0, b = 2.0 * PI * (n + 1) / 12.0;
                    near.emplace_back(Pt{h.x + rh * std::cos(a), h.y + rh * std::sin(a)},
                                      Pt{h.x + rh * std::cos(b), h.y + rh * std::sin(b)});
                }
            }
            // And the arc of a couple applied at the joint, as drawn.
            // (And the arc of a couple on a member beside the joint, head
            // and all, a head at either end as the pass keeps no sense: a
            // ring that touches it reads as one arrow with it.)
            for (std::size_t q = 0; q < ps.couples.size() && q < ps.couple_gaps.size() && q < ps.couple_rings.size(); ++q) {
                const double apart = std::hypot(ps.couples[q].x - J.x, ps.couples[q].y - J.y);
                const auto [r, span] = ps.couple_rings[q];
                if (apart < 0.5 || apart > reach + r + 9.0 * s) continue;
                Traced other(ps.W, ps.H, ps.d.measurer());
                for (const bool sense : {true, false})
                    turned_arc(other, ps.couples[q], r, sense, {}, s, ps.couple_gaps[q], span);
                for (const auto& [p, e] : other.segs)
                    if (seg_distance(J, p, e) <= reach + 9.0 * s) near.emplace_back(p, e);
            }
            // (Its head too, at the end its sense turns to: a ring just
            // outside it with its head at the same end has the two heads
            // side by side, touching, and the two read as one arrow.)
            for (std::size_t q = 0; q < ps.couples.size() && q < ps.couple_gaps.size() && q < ps.couple_rings.size(); ++q) {
                if (std::hypot(ps.couples[q].x - J.x, ps.couples[q].y - J.y) >= 0.5) continue;
                const auto [r, span] = ps.couple_rings[q];
                const double from = ps.couple_gaps[q] + (360.0 - span) / 2.0;
                for (int n = 0; n < 24; ++n) {
                    const double a = (from + span * n / 24.0) * PI / 180.0, b = (from + span * (n + 1) / 24.0) * PI / 180.0;
                    near.emplace_back(Pt{J.x + r * std::cos(a), J.y + r * std::sin(a)}, Pt{J.x + r * std::cos(b), J.y + r * std::sin(b)});
                }
                // (The couple's sense from its load; a head at either end
                // where no load of the scene is centred there.  The head
                // as turned_arc draws it.)
                std::vector<bool> senses;
                for (const SceneLoad& ld : ps.scene.loads)
                    if (ld.type == k::TYPE_MOMENT && ld.p) {
                        const Pt o = couple_centre(ps.view, ps.scene, ld, s);
                        if (std::hypot(o.x - J.x, o.y - J.y) < 0.5) senses.push_back(*ld.p >= 0.0);
                    }
                if (senses.empty()) senses = {true, false};
                Traced head(ps.W, ps.H, ps.d.measurer());
                for (const bool ccw : senses) {
                    const double a = (ccw ? from : from + span) * PI / 180.0, along = ccw ? a - PI / 2.0 : a + PI / 2.0;
                    const Pt tip{J.x + r * std::cos(a), J.y + r * std::sin(a)};
                    arrow(head, {tip.x - 0.7 * s * std::cos(along), tip.y - 0.7 * s * std::sin(along)}, tip, {}, 1.0, 7.0 * s);
                }
                near.insert(near.end(), head.segs.begin(), head.segs.end());
            }
            return near;
        };
        std::vector<std::pair<Pt, Pt>> near = near_arc();
        if (near.empty()) continue;
        // (Half the arc's width and half an arrow's, and a gap between.)
        const double apart = 3.0 * s;
        // The joint letters stand before the reactions are drawn, beside
        // the ring the pass that finds the marks chose; where this pass
        // turns the ring (to leave a couple's name, placed in this pass
        // alone, by its own arc), the ring keeps off them too where a ring
        // leaving the name its place can (see below), and off the loads'
        // labels, placed in this pass too, always.
        bool off_letters = true;
        // The names of the couples on the members beside the joint, each
        // with its arc (centre, opening, radius, span): the ring keeps
        // farther from each than its own arc where a ring can, else a name
        // written by its arc would read as the moment's.
        struct Beside {
            Box name;
            Pt o;
            double gap, r, span;
        };
        std::vector<Beside> beside;
        for (std::size_t q = 0; q < ps.couples.size() && q < ps.couple_gaps.size() && q < ps.couple_rings.size(); ++q) {
            const double apart = std::hypot(ps.couples[q].x - J.x, ps.couples[q].y - J.y);
            if (apart < 0.5 || apart > reach + ps.couple_rings[q].first + 9.0 * s) continue;
            for (const auto& [o, b] : ps.couple_names)
                if (o == ps.couples[q])
                    beside.push_back({b, o, ps.couple_gaps[q], ps.couple_rings[q].first, ps.couple_rings[q].second});
        }
        bool off_names = !beside.empty();
        const auto clear = [&](const CoupleRing& ring) {
            if (off_names)
                for (const Beside& c : beside)
                    if (box_to_couple_arc(c.name, J, ring.gap, ring.radius, ring.span) <=
                        box_to_couple_arc(c.name, c.o, c.gap, c.r, c.span))
                        return false;
            Traced t(ps.W, ps.H, ps.d.measurer());
            turned_arc(t, J, ring.radius, dm.shape.ccw, {}, s, ring.gap, ring.span);
            for (const auto& [p, q] : t.segs) {
                for (const auto& [u, v] : near)
                    if (gap_below(p, q, u, v, apart)) return false;
                if (off_letters)
                    for (const Box& b : ps.ctx.letter_boxes)
                        if (seg_hits_box(p, q, b)) return false;
                for (const Box& b : ps.ctx.load_names)
                    if (seg_hits_box(p, q, b)) return false;
                // (Nor, where a section cut's marks lie by it, through the
                // labels placed before it, the cut's letters among them.)
                if (cut_near &&
                    ps.ctx.placed.visit(Box{std::min(p.x, q.x) - 1.0, std::min(p.y, q.y) - 1.0, std::max(p.x, q.x) + 1.0, std::max(p.y, q.y) + 1.0},
                                        [&](std::uint32_t k) { return seg_hits_box(p, q, ps.ctx.placed.items()[k]); }))
                    return false;
            }
            return true;
        };
        // Where a couple applied at the joint rings it, an arc inside the
        // couple's leaves its label no room between the two: the moment's
        // ring then goes outside the couple's, clear of it, first.
        // The couple's name, written by its arc, stays nearer that arc than
        // the ring: the ring opens toward it where it can.
        const auto leaves_name = [&](const CoupleRing& ring) {
            for (std::size_t q = 0; q < ps.couples.size() && q < ps.couple_gaps.size() && q < ps.couple_rings.size(); ++q) {
                if (std::hypot(ps.couples[q].x - J.x, ps.couples[q].y - J.y) >= 0.5) continue;
                for (const auto& [o, b] : ps.couple_names)
                    if (o == ps.couples[q] &&
                        box_to_couple_arc(b, J, ring.gap, ring.radius, ring.span) <=
                            box_to_couple_arc(b, o, ps.couple_gaps[q], ps.couple_rings[q].first, ps.couple_rings[q].second))
                        return false;
            }
            return true;
        };
        const auto choose_by = [&](const std::function<bool(const CoupleRing&)>& ok) {
            if (couple_r > 0.0)
                for (const double r : {couple_r + 9.0 * s, couple_r + 13.0 * s}) {
                    const CoupleRing out = first_clear_ring({usual.gap, r, usual.span}, ok);
                    if (out.radius >= couple_r + 9.0 * s - 1e-9 && ok(out)) return out;
                }
            return first_clear_ring(usual, ok);
        };
        // A shorter ring outside the couple's, opening wider, down to half
        // a turn: the first that `ok` takes.
        const auto shorter = [&](const std::function<bool(const CoupleRing&)>& ok) -> std::optional<CoupleRing> {
            for (double span : {170.0, 150.0, 130.0})
                for (const double r : {couple_r + 9.0 * s, couple_r + 13.0 * s})
                    for (int turn = 0; turn < 24; ++turn) {
                        const CoupleRing ring{usual.gap + 15.0 * turn, r, span};
                        if (ok(ring)) return ring;
                    }
            return std::nullopt;
        };
        const auto choose = [&] {
            if (couple_r > 0.0) {
                const auto named_ok = [&](const CoupleRing& ring) { return clear(ring) && leaves_name(ring); };
                const CoupleRing named = choose_by(named_ok);
                // (Outside the couple's arc only: a ring inside it leaves
                // its own name no room.)
                if (named.radius >= couple_r + 9.0 * s - 1e-9 && named_ok(named)) return named;
                // Where the usual spans leave the name no room, a shorter
                // ring opens wider toward it.
                if (const auto ring = shorter(named_ok)) return *ring;
                // Where none leaves the name nearer its own arc, the ring
                // still goes outside the couple's where one keeps clear: one
                // inside it leaves its own value no place nearer it than
                // the couple's arc, and the value would be left out.
                const CoupleRing any = choose_by(clear);
                if (any.radius >= couple_r + 9.0 * s - 1e-9 && clear(any)) return any;
                if (const auto ring = shorter(clear)) return *ring;
                return any;
            }
            return choose_by(clear);
        };
        // A ring clear of the letters that leaves a couple's name nearer
        // its own arc; else one that leaves the name, though it cross a
        // letter (a name nearer the ring reads as the moment's); else one
        // clear of the letters.
        const auto names_kept = [&](const CoupleRing& r) { return couple_r <= 0.0 || leaves_name(r); };
        CoupleRing ring = choose();
        // (Where no ring keeps off both the marks and the names beside, the
        // marks alone.)
        if (off_names && !clear(ring)) {
            off_names = false;
            ring = choose();
        }
        if (!clear(ring) || !names_kept(ring)) {
            const CoupleRing off = ring;
            const bool off_clear = clear(ring);
            off_letters = false;
            ring = choose();
            if (off_clear && !(clear(ring) && names_kept(ring))) {
                ring = off;
                off_letters = true;
            }
        }
        // Where no ring of the usual spans keeps clear of the marks (a
        // couple's arc on a member beside the joint, as on the figure
        // drawn larger where a value was left out), a shorter one opening
        // wider, still over more than half a turn, on the usual ring or a
        // smaller, before the joint's other arrows are moved out: a ring
        // over the couple's arc reads as one arrow with it.
        if (!clear(ring) && couple_r <= 0.0) {
            const auto shorter_clear = [&]() -> std::optional<CoupleRing> {
                for (const double span : {200.0, 185.0})
                    for (const double radius :
                         {usual.radius, usual.radius * 13.0 / 16.0, usual.radius * 10.0 / 16.0, usual.radius * 0.5})
                        for (int turn = 0; turn < 24; ++turn)
                            if (const CoupleRing r{usual.gap + 15.0 * turn, radius, span}; clear(r)) return r;
                return std::nullopt;
            };
            if (const auto r = shorter_clear()) ring = *r;
        }
        if (!clear(ring)) {
            bool moved = false;
            for (Drawn& o : drawn)
                if (&o != &dm && !o.shape.moment && o.r->node == dm.r->node) {
                    const ReactionShape outside = shape_of(*o.r, o.shape.J, false);
                    moved = moved || !(outside.tail == o.shape.tail && outside.tip == o.shape.tip);
                    o.shape = outside;
                }
            if (moved) {
                near = near_arc();
                ring = choose();
            }
        }
        // Where still no ring keeps clear (a couple's arc round the joint
        // or a step beside it, among a load's arrows and the joint's other
        // arrows), a shorter one, down to 100 degrees, its head telling the
        // sense as before: outside the couple's arc where one rings the
        // joint, else on the usual ring or a smaller.  It keeps off the
        // joints' letters, and leaves the couples' names nearer their own
        // arcs where one can: a ring over a couple's arc reads as one arrow
        // with it, worse than a short one.
        if (!clear(ring)) {
            const bool letters = off_letters, names = off_names;
            off_letters = true;
            const std::vector<double> radii =
                couple_r > 0.0 ? std::vector<double>{couple_r + 9.0 * s, couple_r + 13.0 * s}
                               : std::vector<double>{usual.radius, usual.radius * 13.0 / 16.0, usual.radius * 10.0 / 16.0,
                                                     usual.radius * 0.5};
            const auto shortest = [&](bool keep_names) -> std::optional<CoupleRing> {
                off_names = keep_names && !beside.empty();
                for (const double span : {165.0, 150.0, 130.0, 115.0, 100.0})
                    for (const double radius : radii)
                        for (int turn = 0; turn < 24; ++turn)
                            if (const CoupleRing r{usual.gap + 15.0 * turn, radius, span};
                                clear(r) && (!keep_names || names_kept(r)))
                                return r;
                return std::nullopt;
            };
            std::optional<CoupleRing> found = shortest(true);
            if (!found && (!beside.empty() || couple_r > 0.0)) found = shortest(false);
            if (found) {
                ring = *found;
            } else {
                off_letters = letters;
                off_names = names;
            }
        }
        dm.shape.ring = ring;
    }
    for (Drawn& dr : drawn) dr.points = symbol_points(dr.shape, s);
    std::vector<Box> reaction_values;  // the values written so far
    // Whether a value at `b` stands on the line of another reaction's
    // value, a joint letter or a load's value, close enough to read as one
    // text with it ("Ax = 2.68 kip A").
    // (A letter, taller than a value, reads on its line wherever the two
    // share half the value's height.)
    const auto beside_letter = [&](const Box& b) {
        return std::any_of(ps.ctx.letter_boxes.begin(), ps.ctx.letter_boxes.end(), [&](const Box& o) {
            const double h = std::min(b.y1 - b.y0, o.y1 - o.y0);
            const double shared = std::min(b.y1, o.y1) - std::max(b.y0, o.y0);
            return shared >= 0.5 * h && std::max(o.x0 - b.x1, b.x0 - o.x1) < 18.0 * s;
        });
    };
    const auto runs_on_text = [&](const Box& b) {
        return runs_on(reaction_values, b, s) || beside_letter(b) || runs_on(ps.ctx.load_values, b, s);
    };
    // A value keeps this far inside the figure's edges: one that would
    // come nearer is moved back in, and is tried after the places that
    // need no moving (the figure's margins hold the usual places of the
    // outer supports' values, see View).  All four sides keep as far in
    // as the figure's title (10 px): a wide figure's sides lie over the
    // page's margins, where a value against the edge reads as no part of
    // it, and a value against its top or foot reads as the text's above or
    // below the figure.
    const double value_edge = 10.0 * s, side_edge = 10.0 * s;
    // (A hair for the rounding of a box placed against its margin.)
    const auto inside_by = [&](const Box& b, double side) {
        const double hair = 0.05;
        return b.x0 >= side - hair && b.x1 <= ps.W - side + hair && b.y0 >= value_edge - hair &&
               b.y1 <= ps.H - value_edge + hair;
    };
    // A place moved in from the sides as far as side_edge, where the text
    // fits between them.
    const auto in_from_sides = [&](Pt at, const TextMetrics& m, std::string_view anchor) {
        const Box b = place_text(m, at, anchor).box;
        if (b.x1 - b.x0 > ps.W - 2.0 * side_edge) return at;
        if (b.x0 < side_edge) return Pt{at.x + side_edge - b.x0, at.y};
        if (b.x1 > ps.W - side_edge) return Pt{at.x - (b.x1 - (ps.W - side_edge)), at.y};
        return at;
    };
    // And each with its joint: the values of one support keep a clear gap
    // between them, where two close together read as one stack of text.
    std::vector<std::pair<std::string, Box>> joint_values;
    std::vector<double> all_support_x;
    for (const SceneReaction& r : ps.scene.reactions)
        if (const auto it = ps.view.node.find(r.node); it != ps.view.node.end())
            all_support_x.push_back(ps.view.p(it->second).x);
    // The box round a reaction's symbol, as far as to_reaction measures it.
    const auto symbol_box = [&](const Drawn& o) {
        const Pt J = o.shape.J;
        if (o.zero) return Box{J.x, J.y, J.x, J.y};
        if (o.shape.moment) {
            const double r = o.shape.ring.radius;
            return Box{J.x - r, J.y - r, J.x + r, J.y + r};
        }
        return Box{std::min(o.shape.tail.x, o.shape.tip.x), std::min(o.shape.tail.y, o.shape.tip.y),
                   std::max(o.shape.tail.x, o.shape.tip.x), std::max(o.shape.tail.y, o.shape.tip.y)};
    };
    // The symbols' boxes from left to right, and the widest, so that a
    // label is measured only against the symbols within its reach across.
    // (A symbol off the numbers is measured against every label.)
    std::vector<std::pair<Box, std::size_t>> symbols, loose_symbols;
    double widest_symbol = 0.0;
    for (std::size_t q = 0; q < drawn.size(); ++q) {
        const Box b = symbol_box(drawn[q]);
        if (!std::isfinite(b.x0) || !std::isfinite(b.x1)) {
            loose_symbols.push_back({b, q});
            continue;
        }
        symbols.push_back({b, q});
        widest_symbol = std::max(widest_symbol, b.x1 - b.x0);
    }
    std::sort(symbols.begin(), symbols.end(),
              [](const auto& a, const auto& b) { return a.first.x0 < b.first.x0 || (a.first.x0 == b.first.x0 && a.second < b.second); });
    // Each joint's reactions, for the test against a label's own support.
    std::map<std::string, std::vector<std::size_t>> at_joint;
    for (std::size_t q = 0; q < drawn.size(); ++q) at_joint[drawn[q].r->node].push_back(q);
    // A label nearer another reaction's symbol than its own reads as that
    // one's: another support's, measured from the label's middle, or one
    // of its own support's ("Bx" beside the By arrow's head), measured
    // from the label's box, as all of them stand by the one joint.  Nor
    // does it stand within 6 px of another value of its support, where the
    // two read as one stack (the moment's over the vertical force's).
    // Nor within 6 px of another support's value, nor stacked under or
    // over it less than a line apart ("Cy" right under "Bx", between their
    // arrows): the two read as one support's.
    const auto misread = [&](const Drawn& own, const Box& b) {
        for (const auto& [node, o] : joint_values) {
            const double gap_x = std::max(o.x0 - b.x1, b.x0 - o.x1), gap_y = std::max(o.y0 - b.y1, b.y0 - o.y1);
            if (std::hypot(std::max(gap_x, 0.0), std::max(gap_y, 0.0)) < 6.0 * s) return true;
            if (node != own.r->node && gap_x < 0.0 && gap_y < o.y1 - o.y0) return true;
        }
        if (nearer_another(drawn, own, b, s)) return true;
        // Nor, a moment's value, nearer the name of a couple applied at its
        // joint than that name stands to its own arc: the name would read
        // as the ring's ("MA = ..." over "C1 = ..." by the ring).
        for (std::size_t q = 0; own.shape.moment && q < ps.couples.size() && q < ps.couple_gaps.size() &&
                                q < ps.couple_rings.size();
             ++q) {
            const Pt o = ps.couples[q];
            if (std::hypot(o.x - own.shape.J.x, o.y - own.shape.J.y) >= 0.5) continue;
            for (const auto& [at, name] : ps.couple_names)
                if (at == o) {
                    const double gx = std::max({name.x0 - b.x1, b.x0 - name.x1, 0.0}),
                                 gy = std::max({name.y0 - b.y1, b.y0 - name.y1, 0.0});
                    if (std::hypot(gx, gy) <=
                        box_to_couple_arc(name, o, ps.couple_gaps[q], ps.couple_rings[q].first, ps.couple_rings[q].second))
                        return true;
                }
        }
        // Nor nearer a load's arrow than its own symbol, where it reads as
        // that load's name.
        if (!own.zero) {
            const double mine = box_to_symbol(b, own.shape, own.points);
            const draw::placement::Box around{b.x0 - mine, b.y0 - mine, b.x1 + mine, b.y1 + mine};
            const bool by_load = ps.forces.visit(around, [&](std::uint32_t q) {
                ReactionShape load;
                load.tail = ps.forces[q].first;
                load.tip = ps.forces[q].second;
                return box_to_shaft(b, load) + 1.0 < mine;
            });
            if (by_load) return true;
            // Nor as near an applied couple's arc (one at another joint or
            // on a span): beside a fixed support the two arcs read alike.
            for (std::size_t q = 0; q < ps.couples.size() && q < ps.couple_gaps.size() && q < ps.couple_rings.size(); ++q) {
                const Pt o = ps.couples[q];
                if (std::hypot(o.x - own.shape.J.x, o.y - own.shape.J.y) < 0.5) continue;
                if (box_to_couple_arc(b, o, ps.couple_gaps[q], ps.couple_rings[q].first, ps.couple_rings[q].second) <= mine)
                    return true;
            }
            // Nor as near a section cut's moment arc, where it reads as
            // the cut's moment.
            for (const CutShape& cut : ps.cut_shapes) {
                if (!cut.keeps) continue;
                const double opens = cut.m_gap < 0.0 ? (cut.ccw ? 135.0 : 45.0) : cut.m_gap;
                const double radius = cut.m_radius > 0.0 ? cut.m_radius : 10.0 * s;
                if (box_to_couple_arc(b, cut.m_centre, opens, radius, cut.m_span) <= mine) return true;
            }
        }
        // Nor close by another reaction's arrow (its shaft or head) or
        // arc, where the two run into one another and the value reads as
        // part of it: a clear gap is seen between them.
        const double apart = 6.0 * s;
        const auto crowds = [&](const std::pair<Box, std::size_t>& e) {
            const Drawn& o = drawn[e.second];
            if (&o == &own || o.zero) return false;
            // (A symbol whose box, grown by a head's length, lies farther
            // off along either axis than either gap is not measured: its
            // arrow, head and arc lie inside that box.)
            const Box& sym = e.first;
            const double off = std::max({sym.x0 - b.x1, b.x0 - sym.x1, sym.y0 - b.y1, b.y0 - sym.y1}) - 9.0 * s;
            if (off - 1e-6 * (1.0 + apart) >= std::max(apart, 6.0 * s)) return false;
            if (box_to_symbol(b, o.shape, o.points) < apart) return true;
            return !o.shape.moment && box_to_head(b, o.points) < 6.0 * s;
        };
        for (const auto& e : loose_symbols)
            if (crowds(e)) return true;
        {
            // (A head reaches 4 px across its shaft, past the shaft's box.)
            const double within = std::max(apart, 11.0 * s);
            auto it = std::lower_bound(symbols.begin(), symbols.end(), b.x0 - within - widest_symbol,
                                       [](const auto& e, double x) { return e.first.x0 < x; });
            for (; it != symbols.end() && it->first.x0 < b.x1 + within; ++it)
                if (crowds(*it)) return true;
        }
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const double mine = to_reaction(c, own.shape, own.zero);
        std::optional<double> mine_box;
        for (std::size_t q : at_joint[own.r->node]) {
            const Drawn& o = drawn[q];
            // (A moment of zero is drawn as its label alone.)
            if (&o == &own || o.zero || own.zero) continue;
            if (!mine_box) mine_box = box_to_symbol(b, own.shape, own.points);
            if (box_to_symbol(b, o.shape, o.points) + 1.0 < *mine_box) return true;
        }
        const auto nearer = [&](const std::pair<Box, std::size_t>& e) {
            const Drawn& o = drawn[e.second];
            if (o.r->node == own.r->node) return false;
            // A symbol whose box lies as far as `mine` along either axis
            // (a pixel's margin over the rounding) is not nearer.
            const Box& sym = e.first;
            if (std::max({sym.x0 - c.x, c.x - sym.x1, sym.y0 - c.y, c.y - sym.y1}) >= mine) return false;
            return to_reaction(c, o.shape, o.zero) + 1.0 < mine;
        };
        for (const auto& e : loose_symbols)
            if (nearer(e)) return true;
        // (A symbol starting further left than the widest reaches is as
        // far as `mine` across, and so is one starting as far right.)
        const double from = c.x - mine - widest_symbol;
        auto it = std::lower_bound(symbols.begin(), symbols.end(), from,
                                   [](const auto& e, double x) { return e.first.x0 < x; });
        for (; it != symbols.end() && it->first.x0 - c.x < mine; ++it)
            if (nearer(*it)) return true;
        return false;
    };
    // Whether a label at `b` stands away from the other reactions of its
    // joint, where it reads as its own at a glance rather than as one of a
    // stack between two arrows: a force's beside its own shaft on the side
    // away from each other symbol there (its nearest point to the shaft's
    // middle; an arc's, its joint), or beyond the shaft's outer end; a
    // moment's on the side of its joint away from each of the joint's
    // arrows.
    const auto away = [&](const Drawn& own, const Box& b) {
        if (own.zero) return true;
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const ReactionShape& sh = own.shape;
        Pt inner{}, outer{}, u{}, n{};
        double len = 0.0;
        if (!sh.moment) {
            const bool tail_out = std::hypot(sh.tail.x - sh.J.x, sh.tail.y - sh.J.y) >=
                                  std::hypot(sh.tip.x - sh.J.x, sh.tip.y - sh.J.y);
            outer = tail_out ? sh.tail : sh.tip;
            inner = tail_out ? sh.tip : sh.tail;
            len = std::hypot(outer.x - inner.x, outer.y - inner.y);
            if (len <= 0.0) return true;
            u = {(outer.x - inner.x) / len, (outer.y - inner.y) / len};
            n = {-u.y, u.x};
        }
        const Pt mid{(inner.x + outer.x) / 2.0, (inner.y + outer.y) / 2.0};
        const auto along = [&](Pt p) { return ((p.x - inner.x) * u.x + (p.y - inner.y) * u.y) / len; };
        const auto across = [&](Pt p) { return (p.x - mid.x) * n.x + (p.y - mid.y) * n.y; };
        for (std::size_t q : at_joint[own.r->node]) {
            const Drawn& o = drawn[q];
            if (&o == &own || o.zero) continue;
            if (sh.moment) {
                if (o.shape.moment) continue;
                const Pt e = nearest_on(sh.J, o.shape.tail, o.shape.tip);
                if ((c.x - sh.J.x) * (e.x - sh.J.x) + (c.y - sh.J.y) * (e.y - sh.J.y) >= 0.0) return false;
                continue;
            }
            const Pt e = o.shape.moment ? o.shape.J : nearest_on(mid, o.shape.tail, o.shape.tip);
            if (along(c) > 1.0 && along(e) < 1.0) continue;
            if (along(c) < 0.0) return false;
            if (std::fabs(across(e)) < 1.0) continue;
            if (across(c) * across(e) >= 0.0) return false;
        }
        return true;
    };
    // A reaction's value written where it was placed: its box taken, and
    // the smallest size a reaction value is written in kept.
    const auto write_value = [&](const Drawn& own, const Fit& f, const FontSpec& font, std::string_view anchor,
                                 const std::string& label, Rgb color) {
        ps.ctx.placed.push_back(f.box);
        took_text(ps.ctx, f.box, label);
        reaction_values.push_back(f.box);
        joint_values.push_back({own.r->node, f.box});
        ps.d.text(f.point, anchor, label, font, color);
        ps.ctx.smallest_reaction_size = ps.ctx.smallest_reaction_size == 0.0
                                            ? font.size
                                            : std::min(ps.ctx.smallest_reaction_size, font.size);
        if (font.size < ps.ctx.reaction_size.value_or(std::trunc(12.0 * s)) &&
            font.size <= ps.ctx.reaction_stop_size)
            throw detail::ReactionWrittenSmaller();
    };
    // A document figure's value with no free place that reads as its own
    // by its symbol: the nearest free place farther off, or beyond the
    // structure, on a leader from its arrow's outer end, else from its
    // shaft's middle or its head (a moment's arc's middle, else a point
    // further along the arc either way; a zero's joint, where its label
    // alone stands for it, else its support's base).  Whether it found one.
    const Box structure = structure_box(ps.view);
    const auto on_leader = [&](const Drawn& own, const std::string& label, Rgb color) {
        if (!ps.ctx.document || ps.ctx.collecting) return false;
        const ReactionShape& sh = own.shape;
        std::vector<Pt> starts;
        if (own.zero) {
            // (Or from under its support's base, by the hatching, where the
            // loads crowd its joint.)
            starts = {sh.J, {sh.J.x, sh.J.y + 20.0 * s}, {sh.J.x - 10.0 * s, sh.J.y + 20.0 * s},
                      {sh.J.x + 10.0 * s, sh.J.y + 20.0 * s}};
        } else if (sh.moment) {
            const double r = sh.ring.radius, from = arc_start(sh), span = sh.ring.span;
            for (const double t : {0.5, 0.3, 0.7, 0.15, 0.85}) {
                const double a = (from + t * span) * std::numbers::pi / 180.0;
                starts.push_back({sh.J.x + r * std::cos(a), sh.J.y + r * std::sin(a)});
            }
        } else {
            const bool tail_out =
                std::hypot(sh.tail.x - sh.J.x, sh.tail.y - sh.J.y) >= std::hypot(sh.tip.x - sh.J.x, sh.tip.y - sh.J.y);
            const Pt outer = tail_out ? sh.tail : sh.tip, inner = tail_out ? sh.tip : sh.tail;
            starts = {outer, {(outer.x + inner.x) / 2.0, (outer.y + inner.y) / 2.0}, inner};
        }
        // (At its size, else smaller down to 9 px, as by its symbol; never
        // along its own arrow's line, where the leader reads as the shaft
        // drawn on.)
        const double usual = ps.ctx.reaction_size.value_or(std::trunc(12.0 * s)),
                     least = std::max(std::trunc(9.0 * s), 6.0);
        MarkPoints mark{starts, {}};
        if (!own.zero && !sh.moment) mark.not_along.push_back(sh.tip - sh.tail);
        // Only at places no nearer another support's joint than its own by
        // more than 40 px (times s), at its size, else smaller: a long
        // leader from one foot of a row to under the next reads as that
        // foot's whatever it joins.  Where none is free at any size, the
        // places as before; and where the one found there is so, the
        // places by its own support again, among rings of places three
        // times as close (a narrow room between two columns of a short
        // bay, or between a row of values and the legend) and, at each
        // size before a smaller one, for a force (but a beam's vertical
        // reaction, whose leader would run up through its own beam) on a
        // leader of no more than 80 px (times s) across a member or two,
        // as over its own column to the far side of its joint.  Only where
        // none of those is free either does it keep that place, and the
        // pass counts it (a document figure is drawn again with its values
        // smaller).
        // (The searches ask these of every place within the figure's
        // edges, before the covered cells: each compares the squares of
        // the distances first, and takes the distances themselves only
        // where the two squares lie within a part in 10^9 of each other.)
        const auto gaps_to = [](const Box& b, Pt p) {
            return std::pair{std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1})};
        };
        const auto to_box = [&](const Box& b, Pt p) {
            const auto [dx, dy] = gaps_to(b, p);
            return std::hypot(dx, dy);
        };
        constexpr double TIE = 1e-9;
        std::vector<Pt> other_joints;
        for (const SceneSupport& sup : ps.scene.supports)
            if (sup.node != own.r->node)
                if (const auto it = ps.view.node.find(sup.node); it != ps.view.node.end())
                    other_joints.push_back(ps.view.p(it->second));
        const double margin = 40.0 * s;
        const auto by_other = [&](const Box& b) {
            const double d_own = to_box(b, sh.J);
            // (No distance is below zero: none is nearer by the margin.)
            if (!(d_own > margin)) return false;
            // (The part in 10^9 of the own distance: the sum's rounding is
            // of that.)
            const double t = d_own - margin, lo = t - TIE * d_own, hi = t + TIE * d_own;
            return std::any_of(other_joints.begin(), other_joints.end(), [&](Pt o) {
                const auto [dx, dy] = gaps_to(b, o);
                const double sq = dx * dx + dy * dy;
                if (lo > 0.0 && sq < lo * lo) return true;
                if (sq > hi * hi) return false;
                return std::hypot(dx, dy) + margin < d_own;
            });
        };
        std::optional<MarkLeader> f;
        MarkPoints by_own = mark;
        by_own.refuse = by_other;
        by_own.refuse_early = true;
        if (!other_joints.empty())
            f = leader_from_mark(ps.ctx, ps.d, by_own, label, {usual, "serif", "bold"}, least, structure);
        // (One found there nearer another support's joint than its own at
        // all, as under the next foot's values, is looked for again as
        // below, at places nearer its own joint than any other.)
        const auto nearer_other = [&](const Box& b) {
            const auto [ox, oy] = gaps_to(b, sh.J);
            const double own_sq = ox * ox + oy * oy, lo = own_sq * (1.0 - TIE), hi = own_sq * (1.0 + TIE);
            return std::any_of(other_joints.begin(), other_joints.end(), [&](Pt o) {
                const auto [dx, dy] = gaps_to(b, o);
                const double sq = dx * dx + dy * dy;
                if (sq < lo) return true;
                if (sq > hi) return false;
                return std::hypot(dx, dy) < std::hypot(ox, oy);
            });
        };
        // (The places by its own support again, closer and across a
        // member or two, that `refuse` leaves.)
        const auto closer_by_own = [&](const std::function<bool(const Box&)>& refuse) {
            MarkPoints closer = mark;
            closer.refuse = refuse;
            closer.refuse_early = true;
            closer.fine = 3;
            closer.across_members = !(ps.view.beam_reactions && sh.vertical);
            closer.across_within = 80.0 * s;
            return leader_from_mark(ps.ctx, ps.d, closer, label, {usual, "serif", "bold"}, least, structure);
        };
        if (f && nearer_other(f->leader.fit.box))
            if (std::optional<MarkLeader> closer = closer_by_own(nearer_other)) f = std::move(closer);
        if (!f) {
            f = leader_from_mark(ps.ctx, ps.d, mark, label, {usual, "serif", "bold"}, least, structure);
            if (f && by_other(f->leader.fit.box)) {
                if (std::optional<MarkLeader> closer = closer_by_own(by_other))
                    f = std::move(closer);
                else
                    ++ps.ctx.reactions_by_other;
            }
        }
        if (!f) return false;
        write_value(own, f->leader.fit, f->font, "mm", label, color);
        draw_mark_leader(ps.ctx, ps.d, *f, color);
        return true;
    };
    // The value of a vertical reaction of a beam: beside its arrow or by
    // its tail as elsewhere (the places tried in the same order), but only
    // where no other support's arrow is nearer it; else centred in a row
    // below the values by the tails, on a leader down from its arrow that
    // meets no other label; else, with no such place either, it is left
    // out (and counted).
    // (`anchors`: each of `around`'s own anchor.)
    const auto beam_value = [&](const Drawn& own, Pt J, std::pair<Pt, Pt> shaft, Pt xy,
                                const std::vector<Pt>& around, const std::vector<std::string_view>& anchors,
                                const std::string& label, Rgb color) {
        if (ps.ctx.collecting) return;
        const auto write = [&](const Fit& f, const FontSpec& font, std::string_view anchor) {
            write_value(own, f, font, anchor, label, color);
        };
        std::vector<Cand> cands{{xy, "lm"}};
        for (std::size_t q = 0; q < around.size(); ++q)
            cands.push_back({{xy.x + around[q].x, xy.y + around[q].y}, q < anchors.size() ? anchors[q] : "lm"});
        // Each place on the right of the shaft comes before its fellow on
        // the left, unless there is more room on the left, up to the next
        // support or the figure's edge: a value between two arrows, nearer
        // the middle of the span than its own arrow's side, reads as
        // either's.
        double room_left = J.x, room_right = ps.W - J.x;
        for (double x : all_support_x) {
            if (x < J.x - 1.0) room_left = std::min(room_left, J.x - x);
            if (x > J.x + 1.0) room_right = std::min(room_right, x - J.x);
        }
        if (room_left > room_right && cands.size() >= 12)
            for (const auto& [right, left] : {std::pair{0, 1}, {2, 3}, {5, 6}, {7, 8}, {10, 11}})
                std::swap(cands[static_cast<std::size_t>(right)], cands[static_cast<std::size_t>(left)]);
        // The first free place that reads as its own among `among` at one
        // size.
        const auto first_free = [&](std::size_t among, double size) -> std::optional<std::pair<Fit, std::string_view>> {
            const FontSpec font{size, "serif", "bold"};
            const TextMetrics m = ps.d.measurer().metrics(font, label);
            // Those inside the figure by its margin first.
            for (bool inside : {true, false})
                for (std::size_t q = 0; q < among && q < cands.size(); ++q) {
                    if (inside_by(place_text(m, cands[q].at, cands[q].anchor).box, side_edge) != inside) continue;
                    const Fit f = fit(ps.ctx, ps.d, {in_from_sides(cands[q].at, m, cands[q].anchor)}, label, font,
                                      cands[q].anchor, 2.0, true, true, value_edge);
                    if (f.free && !misread(own, f.box) && !runs_on_text(f.box)) return std::pair{f, cands[q].anchor};
                }
            return std::nullopt;
        };
        // Beside its shaft or by its tail, smaller down to 9 px.
        const double usual = ps.ctx.reaction_size.value_or(std::trunc(12.0 * s)), least = std::trunc(9.0 * s);
        for (double size = usual; size >= least; size -= 1.0)
            if (const auto f = first_free(9, size)) return write(f->first, {size, "serif", "bold"}, f->second);
        // A row below those by the tails (the next, else the one after it),
        // on a leader that starts a little below the arrow's lower end and
        // stops just above the value.
        const double low = std::max(shaft.first.y, shaft.second.y);
        for (double row : {28.0, 44.0})
            for (double size = usual; size >= least; size -= 1.0) {
                const FontSpec font{size, "serif", "bold"};
                const Pt at{J.x, low + row * s};
                const Fit f = fit(ps.ctx, ps.d, {at}, label, font, "mm", 2.0, true, true, value_edge);
                if (!f.free || misread(own, f.box) || !(f.point == at) || runs_on_text(f.box) ||
                    !inside_by(f.box, side_edge))
                    continue;
                const Pt a{J.x, low + 3.0 * s}, b{J.x, f.box.y0 - 1.0 * s};
                const Box along{a.x - 1.0 * s, a.y, a.x + 1.0 * s, b.y};
                if (draw::placement::overlap(ps.ctx, along, 0.0) > 0.0 || on_mark(ps.ctx, along)) continue;
                ps.d.line(a, b, color, std::max(1.0, std::trunc(s)));
                ps.ctx.marks.push_back({a, b});
                return write(f, font, "mm");
            }
        // No free place reads as its own: the value is left out, and the
        // legend says how many (a document figure's on a leader instead).
        if (on_leader(own, label, color)) return;
        ++ps.ctx.reactions_left_out;
    };
    // The first free place among `cands` that reads as its own (and,
    // crowded, spans no other support), at 12 px, else smaller down to
    // 9 px; never on the line of another reaction's value, where the two
    // would read as one text.
    // `places(size, first)` gives the label's places for its text at `size`
    // px, nearest first, and how many of them make the first group.
    using Places = std::function<std::vector<Cand>(double size, std::size_t& first)>;
    const auto choose_and_write = [&](const Drawn& own, Pt J, const Places& places, const std::string& label,
                                      Rgb color, bool& gone) {
        const double usual = ps.ctx.reaction_size.value_or(std::trunc(12.0 * s)),
                     least = std::max(std::trunc(9.0 * s), 6.0);
        // The places that read as its own at one size, in order, in two
        // groups: the first ones and the rest.  Each value (but those of a
        // member-force figure other than a level force's) takes those that
        // keep it inside the figure by its margin before those it would be
        // moved back in from, against the edge; a level force's
        // value at a joint with no couple keeps as far inside the figure's
        // sides as its title (10 px) (the page's margin lies beyond the
        // edge of a wide figure): under or over its arrow rather than
        // beyond its outer end.
        const bool level = !own.zero && !own.shape.moment && !own.shape.vertical && !own.shape.inclined &&
                           std::none_of(at_joint[own.r->node].begin(), at_joint[own.r->node].end(),
                                        [&](std::size_t q) { return drawn[q].shape.moment; });
        struct Groups {
            std::vector<Cand> lead, rest, all, later;
        };
        const auto groups_at = [&](double size) {
            Groups g;
            std::size_t first = 0;
            g.all = places(size, first);
            const TextMetrics m = ps.d.measurer().metrics({size, "serif", "bold"}, label);
            for (std::size_t q = 0; q < g.all.size(); ++q) {
                const Cand& c = g.all[q];
                const Box b = place_text(m, c.at, c.anchor).box;
                bool spans = false;
                const double lo = std::min(b.x0, J.x) - 2.0 * s, hi = std::max(b.x1, J.x) + 2.0 * s;
                for (auto x = std::upper_bound(support_x.begin(), support_x.end(), lo);
                     x != support_x.end() && *x < hi && !spans; ++x)
                    if (std::fabs(*x - J.x) > 1.0) spans = true;
                // Within reach of its joint, where it is read with it.
                const double reach = std::hypot(std::max({b.x0 - J.x, 0.0, J.x - b.x1}), std::max({b.y0 - J.y, 0.0, J.y - b.y1}));
                // Beside its own arrow, where it is read as that arrow's.
                const bool far_off = !own.zero && !own.shape.moment && box_to_shaft(b, own.shape) > 24.0 * s;
                // (The tests of its reach first: misread measures it
                // against every symbol round it.)
                if (spans || reach > 76.0 * s || far_off || misread(own, b)) continue;
                if (runs_on_text(b)) continue;
                // A moment's value more than 12 px off its arc reads as
                // loose, as no joint's: such places come after every one
                // close by its arc.
                if (!own.zero && own.shape.moment && box_to_symbol(b, own.shape, own.points) > 12.0 * s) {
                    g.later.push_back(c);
                    continue;
                }
                (q < first ? g.lead : g.rest).push_back(c);
            }
            // (A member-force figure keeps the order of its other values'
            // places, which its members' values are placed round.)
            if (level || !ps.scene.axial) {
                const auto inside = [&](const Cand& c) {
                    return inside_by(place_text(m, c.at, c.anchor).box, side_edge);
                };
                std::stable_partition(g.lead.begin(), g.lead.end(), inside);
                std::stable_partition(g.rest.begin(), g.rest.end(), inside);
            }
            // The places away from the joint's other reactions come first
            // at each size; a moment's (whose first group is tried at every
            // size before the rest) are all tried with its first group,
            // before its others.
            const auto is_away = [&](const Cand& c) { return away(own, place_text(m, c.at, c.anchor).box); };
            const auto lead_end = std::stable_partition(g.lead.begin(), g.lead.end(), is_away);
            const auto rest_end = std::stable_partition(g.rest.begin(), g.rest.end(), is_away);
            if (first > 0) {
                std::vector<Cand> lead(g.lead.begin(), lead_end);
                lead.insert(lead.end(), g.rest.begin(), rest_end);
                lead.insert(lead.end(), lead_end, g.lead.end());
                g.lead = std::move(lead);
                g.rest.erase(g.rest.begin(), rest_end);
            }
            // (Those further off, nearest its arc first.)
            if (!own.zero && own.shape.moment) {
                std::vector<std::pair<double, Cand>> by;
                for (const Cand& c : g.later) by.push_back({box_to_symbol(place_text(m, c.at, c.anchor).box, own.shape, own.points), c});
                std::stable_sort(by.begin(), by.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t q = 0; q < by.size(); ++q) g.later[q] = by[q].second;
            }
            return g;
        };
        // (Each size's groups made when first tried: most values take a
        // place at their first size.)
        std::vector<std::pair<double, std::optional<Groups>>> by_size;
        for (double size = usual; size >= least; size -= 1.0) by_size.push_back({size, std::nullopt});
        const auto write = [&](const Fit& f, const FontSpec& font, std::string_view anchor) {
            write_value(own, f, font, anchor, label, color);
        };
        // Each group at 12 px, else smaller down to 9 px, before the next.
        // A moment's places more than 12 px off its arc make a last group:
        // a value a little smaller close by its arc (under it, diagonally
        // below a cut's moment letter it may not share a line with at its
        // full size) reads as its own, one further off as loose.
        // A label whose only places would run on from another's is left
        // out: the two would read as one text.
        for (int group = 0; group < 3; ++group)
            for (auto& [size, made] : by_size) {
                if (!made) made = groups_at(size);
                const Groups& g = *made;
                const FontSpec font{size, "serif", "bold"};
                const TextMetrics m = ps.d.measurer().metrics(font, label);
                for (const Cand& c : group == 0 ? g.lead : group == 1 ? g.rest : g.later) {
                    const Fit f = fit(ps.ctx, ps.d, {in_from_sides(c.at, m, c.anchor)}, label, font, c.anchor, 2.0 * s,
                                      true, true, value_edge);
                    if (f.free && !misread(own, f.box) && !runs_on_text(f.box))
                        return write(f, font, c.anchor);
                }
            }
        // No place reads as its own and is free, at any size: the value is
        // left out, and the legend says how many (the reactions step gives
        // them all); a document figure's on a leader instead.
        gone = !on_leader(own, label, color);
    };
    // The symbols first, in the scene's order; then the labels, the
    // vertical (and inclined) forces' values first, as a support is read
    // by them, then the horizontal ones, the moments and the moments of zero.
    std::vector<std::size_t> label_order(drawn.size());
    for (std::size_t q = 0; q < drawn.size(); ++q) label_order[q] = q;
    const auto rank = [&](const Drawn& dr) {
        return dr.zero ? 3 : dr.shape.moment ? 2 : (dr.shape.vertical || dr.shape.inclined) ? 0 : 1;
    };
    std::stable_sort(label_order.begin(), label_order.end(),
                     [&](std::size_t a, std::size_t b) { return rank(drawn[a]) < rank(drawn[b]); });
    for (int pass = 0; pass < 2; ++pass)
    for (std::size_t q = 0; q < drawn.size(); ++q) {
        const bool symbols = pass == 0;
        const Drawn& dr = drawn[symbols ? q : label_order[q]];
        const SceneReaction& r = *dr.r;
        const ReactionShape& sh = dr.shape;
        const Pt J = sh.J;
        const Rgb color = ps.hl.count(need(r.key, "key")) != 0 ? ps.ctx.palette.hil : ps.ctx.palette.react;
        const std::string& label = need(r.label, "label");
        // Beside a cut, a reaction at a joint of the part it discards is
        // drawn faint wherever its arrow and name reach, one of the kept
        // part in full.
        struct Side {
            FaintBeyond* f;
            Side(FaintBeyond* f, bool gone) : f(f) {
                if (f) gone ? f->whole(true) : f->hold(true);
            }
            ~Side() {
                if (f) f->whole(false), f->hold(false);
            }
            Side(const Side&) = delete;
            Side& operator=(const Side&) = delete;
        } side(ps.scene.cuts.empty() ? nullptr : ps.faint, ps.faint != nullptr && ps.faint->past(J));
        // A solved moment of zero has no sense: its label stands alone.
        const bool zero = dr.zero;
        bool gone = false;
        struct Count {
            const bool& gone;
            std::int64_t& count;
            ~Count() {
                if (gone) ++count;
            }
        } count{gone, ps.ctx.reactions_left_out};
        // Its label at the first free place that reads as its own, at its
        // size, else smaller down to 9 px: the places given first (beside
        // its arrow or arc, or by its tail), then all round its symbol.  A
        // crowded figure leaves out a label with no such place; another
        // takes the least covered of them.
        // (`anchors`: each of `around`'s own anchor, where it has one.)
        const auto place = [&](Pt xy, const std::vector<Pt>& around, std::string_view anchor,
                               const std::vector<std::string_view>& anchors = {}) {
            if (ps.ctx.collecting) return;
            const Places places = [&](double size, std::size_t& first) {
                std::vector<Cand> cands;
                const double w = ps.d.advance(label, {size, "serif", "bold"});
                const double h = 14.0 * size / 12.0;
                std::vector<Cand> ring = symbol_places(sh, w, h, s);
                first = 0;
                if (sh.moment) {
                    // A moment's value goes first close above or below its
                    // arc on the side with the more room, at any size before
                    // the other places: up to the figure's edge, or half way
                    // to the next support, whose labels share that room.
                    double room_left = J.x, room_right = ps.W - J.x;
                    for (double x : all_support_x) {
                        if (x < J.x - 1.0) room_left = std::min(room_left, (J.x - x) / 2.0);
                        if (x > J.x + 1.0) room_right = std::min(room_right, (x - J.x) / 2.0);
                    }
                    const bool left = room_left >= room_right;
                    std::vector<Cand> others;
                    for (std::size_t q = 0; q < ring.size(); ++q)
                        (q < 8 && ((ring[q].at.x < J.x) == left) ? cands : others).push_back(ring[q]);
                    first = cands.size();
                    ring = std::move(others);
                }
                cands.push_back({xy, anchor});
                for (std::size_t q = 0; q < around.size(); ++q)
                    cands.push_back({{xy.x + around[q].x, xy.y + around[q].y}, q < anchors.size() ? anchors[q] : anchor});
                cands.insert(cands.end(), ring.begin(), ring.end());
                return cands;
            };
            choose_and_write(dr, J, places, label, color, gone);
        };
        const double wide = ps.d.advance(label, {12.0 * s, "serif", "bold"});
        if (sh.moment) {
            const bool ccw = !r.value || *r.value >= 0.0;
            if (symbols) {
                if (!zero) {
                    const CoupleRing& ring = sh.ring;
                    const auto draw = [&](Canvas& c) {
                        if (ring.gap == (ccw ? 135.0 : 45.0) && ring.radius == 18.0 * s && ring.span == 230.0)
                            moment_arc(c, J, 18.0 * s, ccw, color, s);
                        else
                            turned_arc(c, J, ring.radius, ccw, color, s, ring.gap, ring.span);
                    };
                    draw(ps.d);
                    if (!ps.ctx.collecting) {
                        Traced t(ps.W, ps.H, ps.d.measurer());
                        draw(t);
                        ps.ctx.moment_rings.insert(ps.ctx.moment_rings.end(), t.segs.begin(), t.segs.end());
                    }
                }
                continue;
            }
            // Up and to the left of its arc, else above, below or to the
            // right of it.
            Pt xy{J.x - 26.0 * s, J.y - 24.0 * s};
            place(xy, {{0.0, -14.0 * s}, {0.0, 14.0 * s}, {-14.0 * s, 0.0}}, "rm");
            continue;
        }
        const double width = std::max(trunc_int(2.0 * s), 1);
        const Pt tail = sh.tail, tip = sh.tip;
        if (symbols) {
            if (!zero) {
                arrow(ps.d, tail, tip, color, width, 9.0 * s);
                ps.ctx.reaction_arrows.push_back({tail, tip});
            }
            continue;
        }
        if (sh.inclined) {
            // Beside the middle of its shaft, on either side, else beyond
            // its outer end, else a row further out.
            const Pt mid{(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0};
            const double len = std::hypot(tip.x - tail.x, tip.y - tail.y);
            const Pt u{(tip.x - tail.x) / len, (tip.y - tail.y) / len};
            const Pt across{-u.y, u.x};
            const Pt outer = std::hypot(tail.x - J.x, tail.y - J.y) > std::hypot(tip.x - J.x, tip.y - J.y) ? tail : tip;
            const Pt out{(outer.x - J.x) / std::hypot(outer.x - J.x, outer.y - J.y),
                         (outer.y - J.y) / std::hypot(outer.x - J.x, outer.y - J.y)};
            const double tall = 14.0 * s;
            // The offset that keeps a label of this size off the shaft.
            const auto off = [&](Pt side, double gap) {
                return Pt{side.x * (wide / 2.0 + gap) , side.y * (tall / 2.0 + gap)};
            };
            std::vector<Pt> places;
            for (double gap : {6.0 * s, 14.0 * s})
                for (const Pt side : {across, Pt{-across.x, -across.y}}) {
                    const Pt o = off(side, gap);
                    places.push_back({mid.x + o.x, mid.y + o.y});
                }
            for (double gap : {6.0 * s, 14.0 * s, 24.0 * s}) {
                const Pt o = off(out, gap);
                places.push_back({outer.x + o.x, outer.y + o.y});
            }
            for (double t : {0.25, 0.75})
                for (const Pt side : {across, Pt{-across.x, -across.y}}) {
                    const Pt o = off(side, 8.0 * s);
                    places.push_back({tail.x + (tip.x - tail.x) * t + o.x, tail.y + (tip.y - tail.y) * t + o.y});
                }
            std::vector<Pt> around;
            for (std::size_t q = 1; q < places.size(); ++q)
                around.push_back({places[q].x - places[0].x, places[q].y - places[0].y});
            place(places[0], around, "mm");
            continue;
        }
        if (sh.vertical) {
            // Beside the shaft, on the right, else on the left, else by the
            // tail.
            // (A place on the left ends 8 px short of the shaft and one by
            // the tail is centred under it, at whatever size it is written.)
            const double mid = (tail.y + tip.y) / 2.0;
            const double tail_out = tail.y > tip.y ? 1.0 : -1.0;
            std::vector<Pt> around{{-16.0 * s, 0.0},
                                   {0.0, tail_out * 14.0 * s},
                                   {-16.0 * s, tail_out * 14.0 * s},
                                   {-8.0 * s, (tail.y - mid) + tail_out * 12.0 * s},
                                   {0.0, -tail_out * 14.0 * s},
                                   {-16.0 * s, -tail_out * 14.0 * s}};
            std::vector<std::string_view> anchors{"rm", "lm", "rm", "mm", "lm", "rm"};
            // Further rows by the tail, where the neighbours' values took
            // the first ones.
            for (double row : {28.0, 42.0}) {
                around.push_back({0.0, tail_out * row * s});
                around.push_back({-16.0 * s, tail_out * row * s});
                around.push_back({-8.0 * s, (tail.y - mid) + tail_out * (row - 2.0) * s});
                anchors.insert(anchors.end(), {"lm", "rm", "mm"});
            }
            // Beside its own shaft, or either side of its tail, in a smaller
            // size, down to 9 px, rather than the rows further down where
            // it reads as a neighbour's (and lies beyond 80 px of its
            // joint).
            // A crowded figure keeps to the places beside the shaft.
            Pt xy{J.x + 8.0 * s, mid};
            if (ps.ctx.leave_out) around.resize(6);
            if (ps.view.beam_reactions && !ps.ctx.leave_out) {
                beam_value(dr, J, {tail, tip}, xy, around, anchors, label, color);
                continue;
            }
            place(xy, around, "lm", anchors);
            continue;
        }
        const double L = 42.0 * s;
        // Its outer end: the tail of an arrow that pushes, the head of one
        // that pulls.
        const bool pulls = std::fabs(tip.x - J.x) > std::fabs(tail.x - J.x);
        const Pt outer = pulls ? tip : tail;
        const double outward = outer.x > J.x ? 1.0 : -1.0;
        // Beyond its outer end, else just above or below the shaft; a crowded
        // figure keeps to the rows that stay within reach of the joint.
        std::vector<Pt> around{{0.0, 14.0 * s}, {0.0, -14.0 * s}, {0.0, 20.0 * s}, {0.0, -20.0 * s},
                               {-outward * 0.5 * L, 16.0 * s}, {-outward * 0.5 * L, -16.0 * s},
                               {-outward * L, 16.0 * s}, {-outward * L, -16.0 * s}, {0.0, 28.0 * s},
                               {0.0, -28.0 * s}, {0.0, 36.0 * s}, {0.0, -36.0 * s}, {0.0, 44.0 * s},
                               {0.0, -44.0 * s}};
        if (ps.ctx.leave_out) {
            around.resize(10);
        } else {
            // Last, centred under or over its shaft a row or two out, where
            // a neighbour's arrow or value takes the places by the tail.
            const double centre = -outward * (6.0 * s + 0.5 * L + 0.5 * wide);
            for (double row : {16.0, 23.0, 30.0, 37.0, -16.0, -30.0}) around.push_back({centre, row * s});
        }
        Pt xy{outer.x + outward * 6.0 * s, outer.y};
        place(xy, around, outward > 0 ? "lm" : "rm");
    }
}

}  // namespace ui_tk::figure_render::pass
