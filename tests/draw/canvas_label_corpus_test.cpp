// Every load label on the drafting canvas reads as its own load's and lies
// over no other mark, on structures of every size (the faults of
// canvas_reading.hpp): the seeded corpus and the largest predefined frames,
// fitted and zoomed in; a joint load crowded at its support; a frame with
// a truss strut, each beam load's label on its arrows' side, clearly its
// own; point loads where distributed loads end, and two at one joint
// pointing one way, drawn apart, each label on its arrow's side, also on
// short canvases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "canvas_corpus.hpp"
#include "canvas_reading.hpp"
#include "core/numtext.hpp"
#include "draw/load_overlays.hpp"
#include "draw/placement.hpp"
#include "draw/render.hpp"

namespace {

using namespace canvas_corpus;

// The view that fits the drawing into a W x H canvas with a 60 px margin,
// zoomed `factor` times about its middle.
draw::ViewState fitted(const draw::DrawingStore& dg, double W, double H, double factor) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& n : dg.nodes) {
        x0 = std::min(x0, n.x), y0 = std::min(y0, n.y), x1 = std::max(x1, n.x), y1 = std::max(y1, n.y);
    }
    draw::ViewState v;
    const double zoom = std::min((W - 120.0) / std::max(x1 - x0, 1e-3), (H - 120.0) / std::max(y1 - y0, 1e-3));
    v.zoom = std::min(zoom, 120.0) * factor;
    v.origin = {(x0 + x1) / 2.0 * v.zoom - W / 2.0, (y0 + y1) / 2.0 * v.zoom - H / 2.0};
    v.dimensions_visible = true;
    return v;
}

// The generated corpus at four seeds: every family, fitted and zoomed.
TEST(CanvasLabelCorpus, EveryLabelReadsAsItsOwnAndLiesOverNoOtherMark) {
    int structures = 0;
    for (const std::uint64_t seed : {11u, 29u, 47u, 83u}) {
        Rng r(seed);
        for (int k = 0; k < 4; ++k) {
            std::vector<Drawing> family;
            family.push_back(beam(r, seed * 10 + k));
            family.push_back(frame(r, seed * 10 + k));
            family.push_back(truss(r, seed * 10 + k));
            family.push_back(cable(r, seed * 10 + k));
            for (Drawing& d : family) {
                for (const double factor : {1.0, 2.5}) {
                    const Outcome o = draw_and_check(d, fitted(*d.dg, 1400, 900, factor));
                    EXPECT_EQ(o.faults, "") << d.name << " at " << factor << "x the fitted zoom";
                }
                ++structures;
            }
        }
    }
    EXPECT_EQ(structures, 64);
}

// The largest predefined frames with every member loaded, fitted to the
// canvas and zoomed in: every label drawn reads as its own load's, within
// reach, and lies over no other mark; the rest are counted.
TEST(CanvasLabelCorpus, LargeLoadedFramesKeepEveryLabelByItsOwnLoad) {
    const struct {
        int bays, storeys;
        const char* kind;
    } cases[] = {{30, 25, "udl"}, {15, 12, "udl"}, {15, 12, "mixed"}, {22, 9, "mixed"}, {30, 30, "udl"},
                 {4, 3, "udl"},   {6, 4, "udl"}};
    for (const auto& c : cases) {
        Drawing d = storey_frame(c.bays, c.storeys, c.kind, 7 + std::uint64_t(c.bays));
        for (const double factor : {1.0, 3.0, 8.0}) {
            const Outcome o = draw_and_check(d, fitted(*d.dg, 1400, 900, factor));
            EXPECT_EQ(o.faults, "") << d.name << " at " << factor << "x the fitted zoom";
            // Fitted, the widest frames' bays and storeys are narrower than
            // a label: most labels there would stand as near a neighbour's
            // load as their own and are left out, but not all.
            EXPECT_GT(o.drawn, factor == 1.0 ? 0u : 10u) << d.name << " at " << factor << "x";
        }
    }
}

// A one-span beam with a horizontal load at its pinned end, the span's
// distributed load's first arrow standing at that joint: the only places
// by the load's arrow beside the pin's glyph, the joint's letter and the
// other load's arrows lie a little farther round it, within reach, and the
// label takes one rather than being left out of an almost empty canvas.
TEST(CanvasLabelCorpus, AJointLoadCrowdedAtItsSupportFindsAPlaceWithinReach) {
    for (const std::uint64_t seed : {160u, 250u}) {
        Rng r(seed);
        Drawing d = beam(r, seed);
        ASSERT_EQ(d.dg->members.size(), 1u) << d.name;
        const Outcome o = draw_and_check(d, fitted(*d.dg, 1400, 900, 1.0));
        EXPECT_EQ(o.faults, "") << d.name;
        EXPECT_EQ(o.counted, 0u) << d.name;
        EXPECT_EQ(o.drawn, label_count(d.loads)) << d.name;
    }
}

// How a label at `b` reads as its load's: the gap to its own load's
// nearest mark and to the nearest mark of any other load, a mark the two
// share (the arrow at the joint between two loaded members) counted as
// the other's too, as a reader sees it.
struct Reading {
    double own = std::numeric_limits<double>::infinity(), other = own;
};

Reading reading(const Box& b, std::int64_t owner, const Drawn& d) {
    Reading r;
    for (const auto& [load, segs] : d.load_marks)
        for (const Segment& s : segs) {
            double& gap = load == owner ? r.own : r.other;
            gap = std::min(gap, draw::box_gap(b, s));
        }
    return r;
}

// Whether a person tells at once whose the label is: every other load's
// mark at least twice as far as its own, and 8 px farther.
bool clearly_own(const Reading& r) { return r.other >= r.own + draw::label_clear_preference(r.own); }

// Whether a label of `l`'s size could stand at `b` on the W x H canvas:
// inside it with its backing, over no other text, line or fill, within
// reach of its own load's marks and reading as its own by the clearance.
bool free_for(const Box& b, const Label& l, const Drawn& d, double W, double H) {
    const Box backed{b[0] - 2, b[1] - 1, b[2] + 2, b[3] + 1};
    if (backed[0] < 0 || backed[1] < 0 || backed[2] > W || backed[3] > H) return false;
    for (const auto* group : {&d.load_labels, &d.joint_names, &d.other_texts})
        for (const Label& t : *group)
            if (&t != &l && meet({backed[0] - 2, backed[1], backed[2] + 2, backed[3]}, t.box)) return false;
    for (const Segment& s : d.lines)
        if (gap_within(backed, s, 0.0) == 0.0) return false;
    for (const auto& [s, z] : d.dimension_lines)
        if (gap_within(backed, s, 0.0) == 0.0) return false;
    for (const auto& f : d.fills)
        if (over_fill(backed, f)) return false;
    const Reading r = reading(b, l.owner, d);
    return r.own <= draw::LABEL_REACH && r.other >= r.own + draw::label_clearance(r.own);
}

// Where a point load's label stands off its arrow's side: its middle not
// beyond the line across the arrow where the load acts (at its head, or
// at its tail for one that hangs from its joint), toward the arrow's free
// end.  One a line.
// With `canvas` (W, H), a load whose point lies too near the canvas's
// edge on its arrow's side for a label between them is passed over.
std::string point_labels_off_their_side(const Drawn& d, const std::vector<LoadPtr>& loads,
                                        const draw::DrawingStore& dg, const draw::ViewState& v,
                                        std::optional<std::array<double, 2>> canvas = std::nullopt) {
    std::ostringstream out;
    for (const Label& l : d.load_labels) {
        const auto load = std::find_if(loads.begin(), loads.end(), [&](const LoadPtr& p) { return p->id == l.owner; });
        if (load == loads.end() || (*load)->type != std::optional<std::string>("point")) continue;
        // Where it acts: its joint, or its place along its member.
        std::optional<std::array<double, 2>> at;
        for (const auto& n : dg.nodes)
            if ((*load)->node_id == n.id) at = std::array<double, 2>{n.x, n.y};
        for (const auto& m : dg.members)
            if ((*load)->scope == std::optional<std::string>("member") && (*load)->member_id == m.id) {
                const double L = std::hypot(m.x1 - m.x0, m.y1 - m.y0), t = L > 0 ? (*load)->x.value_or(0.0) / L : 0.0;
                at = std::array<double, 2>{m.x0 + (m.x1 - m.x0) * t, m.y0 + (m.y1 - m.y0) * t};
            }
        const auto arrow = std::find_if(d.arrows.begin(), d.arrows.end(), [&](const Arrow& a) {
            return std::find(a.loads.begin(), a.loads.end(), l.owner) != a.loads.end();
        });
        if (!at || arrow == d.arrows.end()) continue;
        const auto p = draw::to_canvas(v, (*at)[0], (*at)[1]);
        const double px = double(p[0]), py = double(p[1]);
        const bool hangs = std::hypot(arrow->tail_x - px, arrow->tail_y - py) < std::hypot(arrow->x - px, arrow->y - py);
        const double ex = hangs ? arrow->tail_x : arrow->x, ey = hangs ? arrow->tail_y : arrow->y;
        const double ox = hangs ? arrow->ux : -arrow->ux, oy = hangs ? arrow->uy : -arrow->uy;
        const double cx = (l.box[0] + l.box[2]) / 2, cy = (l.box[1] + l.box[3]) / 2;
        if (canvas && (l.box[2] < 0 || l.box[0] > (*canvas)[0] || l.box[3] < 0 || l.box[1] > (*canvas)[1])) continue;
        if (canvas) {
            // The room from where it acts to the canvas's edge, that way.
            const double need = std::fabs(oy) >= 0.5 ? l.box[3] - l.box[1] + 4.0 : l.box[2] - l.box[0] + 6.0;
            const double room = std::min(ox > 0.5 ? (*canvas)[0] - ex : ox < -0.5 ? ex : 1e300,
                                         oy > 0.5 ? (*canvas)[1] - ey : oy < -0.5 ? ey : 1e300);
            if (room < need) continue;
        }
        if ((cx - ex) * ox + (cy - ey) * oy <= 0.0)
            out << "  " << show(l) << " stands on the far side of where its load acts (" << core::num::fixed(ex, 0) << ", "
                << core::num::fixed(ey, 0) << ") from its arrow\n";
    }
    return out.str();
}

// A fixed column A (0, 0) - G (0, 1.5) - B (0, 4), a beam B - E (3, 4) -
// C (5, 4) and a truss strut from G to E; 8 kN/m down on both beam
// members, 10 kN down at C.  The drawing's y runs down the screen.
Drawing frame_with_a_strut() {
    Drawing d;
    d.name = "frame with a truss strut";
    d.member(0, 0, 0, -1.5);
    d.member(0, -1.5, 0, -4);
    const draw::Id be = d.member(0, -4, 3, -4), ec = d.member(3, -4, 5, -4);
    d.member(0, -1.5, 3, -4, true);
    d.support(0, 0, "Fixed");
    for (const draw::Id m : {be, ec}) {
        Load& l = d.add("udl", "member");
        l.member_id = m;
        l.w_kNpm = 8.0;
        l.axis_dir = "down";
        l.start = 0.0;
        l.end = d.length(m);
    }
    Load& p = d.add("point", "node");
    p.node_id = d.node(5, -4);
    p.P_kN = 10.0;
    p.axis_dir = "down";
    return d;
}

// The frame with a strut on canvases of many sizes, at the view the
// program fits, zoomed out, and zoomed in by wheel steps: the load at the
// beam's tip has an arrow of its own, not drawn over the beam load's
// there; and wherever a free place within reach of a beam load's arrows
// (the tip load's too) reads clearly as its own load's (looked for here
// every 2 px, with 2 px to spare; the arrow two loads share counted as
// either's), its label reads clearly as its own, and wherever such a
// place lies on its arrows' side, the label stands there, above its beam.
TEST(CanvasLabelCorpus, AFrameWithAStrutLabelsEachBeamLoadOnItsArrowsSideClearlyByItsOwn) {
    int looked = 0, above = 0;
    for (int W = 500; W <= 1500; W += 200)
        for (int H = 400; H <= 1000; H += 200)
            for (const double factor : {1.0, 0.8, 1.1, 1.21, 1.331, 1.5, 2.0}) {
                Drawing d = frame_with_a_strut();
                const draw::ViewState view = program_view(*d.dg, W, H, factor);
                Drawn drawn;
                const Outcome o = draw_and_check(d, view, {W, H}, &drawn);
                const std::string at = core::num::integer(W) + " x " + core::num::integer(H) + " canvas at " +
                                       core::num::fixed(factor, 3) + "x the fitted zoom";
                EXPECT_EQ(o.faults, "") << at;
                // (The faults take in a point load's arrow drawn over
                // another load's: the tip load's and the beam load's there.)
                const double beam_y = double(draw::to_canvas(view, 0.0, -4.0)[1]);
                for (const Label& l : drawn.load_labels) {
                    const auto& marks = drawn.load_marks.at(l.owner);
                    double x0 = 1e300, x1 = -1e300, top = 1e300, bottom = -1e300;
                    for (const Segment& s : marks) {
                        x0 = std::min({x0, s[0], s[2]}), x1 = std::max({x1, s[0], s[2]});
                        top = std::min({top, s[1], s[3]}), bottom = std::max({bottom, s[1], s[3]});
                    }
                    // The free places within reach of the arrows that read
                    // clearly as its load's: any, and one above the beam.
                    const double w = l.box[2] - l.box[0], h = l.box[3] - l.box[1];
                    bool clear_anywhere = false, clear_above = false;
                    Box free{};
                    for (double y = top - draw::LABEL_REACH - h; y <= bottom + draw::LABEL_REACH && !clear_above;
                         y += 2.0)
                        for (double x = x0 - draw::LABEL_REACH - w; x <= x1 + draw::LABEL_REACH && !clear_above;
                             x += 2.0) {
                            // Free with room to spare: moved 2 px either way
                            // within the canvas it stays free.
                            const Box b{x, y, x + w, y + h};
                            // (The tip load's label keeps to its arrow's side, above the beam.)
                            if (l.owner == 3 && (b[1] + b[3]) / 2 >= beam_y) continue;
                            if (!free_for(b, l, drawn, W, H) || !clearly_own(reading(b, l.owner, drawn))) continue;
                            bool roomy = true;
                            for (const auto& [dx, dy] :
                                 {std::pair{2.0, 0.0}, {-2.0, 0.0}, {0.0, 2.0}, {0.0, -2.0}}) {
                                const Box m{b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy};
                                if (m[0] < 2 || m[1] < 1 || m[2] > W - 2 || m[3] > H - 1) continue;
                                roomy = roomy && free_for(m, l, drawn, W, H) && clearly_own(reading(m, l.owner, drawn));
                            }
                            if (!roomy) continue;
                            if (!clear_anywhere) free = b;
                            clear_anywhere = true;
                            clear_above = b[3] < beam_y;
                            if (clear_above) free = b;
                        }
                    if (l.owner != 3) ++looked;  // the beam loads' (the tip load's label may be left out)
                    if (!clear_anywhere) continue;
                    const Reading r = reading(l.box, l.owner, drawn);
                    EXPECT_TRUE(clearly_own(r)) << show(l) << " lies " << r.own << " px from its own load and "
                                                << r.other << " px from the next, on the " << at
                                                << ", though a place that reads clearly is free (at " << free[0]
                                                << ", " << free[1] << ")";
                    if (!clear_above) continue;
                    if (l.owner != 3) ++above;
                    EXPECT_LT(l.box[3], beam_y) << show(l) << " stands under its beam, opposite its arrows, on the "
                                                << at << ", though their side has room (at " << free[0] << ", "
                                                << free[1] << ")";
                }
            }
    EXPECT_EQ(looked, 2 * 6 * 4 * 7);
    EXPECT_GT(above, looked / 2);  // most views leave clear room above the beam
}

// A beam or a frame with point loads where distributed loads end: a line
// of one to three members (level or sloping, with an overhang or not),
// on supports or on one or two columns; each member under a uniform,
// trapezoidal or triangular load over its length or over part of it, or
// none; down at a joint where a load over a whole member ends (the tip,
// a support, a joint between two members), along a member at the end of
// a load over part of it, and at the end of an unloaded member next to a
// loaded one.
Drawing point_at_a_distributed_end(Rng& r, std::uint64_t seed) {
    Drawing d;
    const bool framed = r.chance(0.5);
    d.name = std::string(framed ? "frame" : "beam") + " with a point load at a distributed load's end, seed " +
             core::num::integer(static_cast<std::int64_t>(seed));
    const double y0 = framed ? -r.stepped(3.0, 4.5, 0.5) : 0.0, slope = r.chance(0.3) ? -0.25 : 0.0;
    const int spans = r.integer(1, 3);
    std::vector<double> xs{0.0};
    for (int s = 0; s < spans; ++s) xs.push_back(xs.back() + r.stepped(2.0, 6.0, 0.5));
    const bool overhang = r.chance(0.6);
    if (overhang) xs.push_back(xs.back() + r.stepped(1.5, 3.0, 0.5));
    const auto y_at = [&](double x) { return y0 + slope * x; };
    std::vector<draw::Id> ms;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) ms.push_back(d.member(xs[k], y_at(xs[k]), xs[k + 1], y_at(xs[k + 1])));
    const std::size_t last = xs.size() - 1 - (overhang ? 1 : 0);
    if (framed) {
        d.member(0.0, 0.0, 0.0, y_at(0.0));
        d.support(0.0, 0.0, r.chance(0.5) ? "Fixed" : "Hinge");
        if (last > 0 && r.chance(0.5)) {
            d.member(xs[last], 0.0, xs[last], y_at(xs[last]));
            d.support(xs[last], 0.0, "Roller");
        }
    } else {
        d.support(0.0, 0.0, overhang && spans == 1 && r.chance(0.5) ? "Fixed" : "Hinge");
        for (std::size_t k = 1; k <= last; ++k) d.support(xs[k], y_at(xs[k]), "Roller");
    }
    const auto joint_point = [&](double x) {
        Load& p = d.add("point", "node");
        p.node_id = d.node(x, y_at(x));
        p.P_kN = r.stepped(5, 40, 5);
        p.axis_dir = "down";
    };
    std::vector<bool> loaded(ms.size(), false);
    std::set<double> at_joints;
    for (std::size_t k = 0; k < ms.size(); ++k) {
        const double L = d.length(ms[k]);
        const int kind = r.integer(0, 4);
        if (kind == 4) continue;  // unloaded
        loaded[k] = true;
        Load& l = d.add(kind == 1 ? "trapezoid" : kind == 2 ? "triangle" : "udl", "member");
        l.member_id = ms[k];
        l.axis_dir = "down";
        l.w_kNpm = r.stepped(4, 20, 1);
        l.w1_kNpm = r.stepped(2, 10, 1);
        l.w2_kNpm = r.stepped(6, 20, 1);
        l.wmax_kNpm = r.stepped(6, 20, 1);
        l.direction = r.chance(0.5) ? "LtoR" : "RtoL";
        if (kind == 3) {
            // Over part of the member, a point load along it where it ends.
            l.start = 0.0;
            l.end = L * r.stepped(0.4, 0.7, 0.1);
            Load& p = d.add("point", "member");
            p.member_id = ms[k];
            p.x = *l.end;
            p.P_kN = r.stepped(5, 40, 5);
            p.axis_dir = "down";
        } else if (r.chance(0.7)) {
            at_joints.insert(r.chance(0.6) ? xs[k + 1] : xs[k]);
        }
    }
    for (std::size_t k = 0; k < ms.size(); ++k)
        if (!loaded[k] && ((k > 0 && loaded[k - 1]) || (k + 1 < ms.size() && loaded[k + 1]))) {
            // At the end of an unloaded member where a loaded one meets it
            // (where no joint load stands: two point loads at one place
            // are another matter).
            const bool start = k > 0 && loaded[k - 1];
            if (at_joints.count(start ? xs[k] : xs[k + 1])) continue;
            Load& p = d.add("point", "member");
            p.member_id = ms[k];
            p.x = start ? 0.0 : d.length(ms[k]);
            p.P_kN = r.stepped(5, 40, 5);
            p.axis_dir = "down";
        }
    if (at_joints.empty() && std::find(loaded.begin(), loaded.end(), true) == loaded.end()) {
        Load& l = d.add("udl", "member");
        l.member_id = ms.back();
        l.w_kNpm = 10.0;
        l.axis_dir = "down";
        at_joints.insert(xs.back());
    }
    for (const double x : at_joints) joint_point(x);
    return d;
}

// Point loads where distributed loads end, on seeded beams and frames, at
// the view the program fits to a large canvas and to a laptop's, and
// zoomed in: no point load's arrow is drawn over another load's, each
// label reads as its own load's and lies over no other mark, and each
// point load's label stands on its arrow's side.
TEST(CanvasLabelCorpus, APointLoadAtADistributedLoadsEndIsDrawnApartWithItsLabelOnItsArrowsSide) {
    int structures = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        Rng r(seed * 7919);
        Drawing d = point_at_a_distributed_end(r, seed);
        at_each_view(d, {LARGE, LAPTOP}, {1.0, 1.5, 2.5},
                     [&](const draw::ViewState& view, const Drawn& drawn, const Outcome& o, const std::string& at,
                         const std::array<double, 2>&) {
            EXPECT_EQ(o.faults, "") << at;  // no point load's arrow over another's among them
            EXPECT_EQ(point_labels_off_their_side(drawn, d.loads, *d.dg, view), "") << at;
        });
        ++structures;
    }
    EXPECT_EQ(structures, 24);
}

// Where two point loads' arrows are drawn on one line, one over the
// other (pointing the same way within 5 degrees, within 1.5 px of one
// line, overlapping along it): a reader sees one arrow.  One a line.
std::string point_arrows_on_one_another(const Drawn& d, const std::vector<LoadPtr>& loads) {
    std::set<std::int64_t> points;
    for (const auto& l : loads)
        if (l->type == std::optional<std::string>("point")) points.insert(l->id);
    const double parallel = std::cos(5.0 * std::numbers::pi / 180.0);
    std::ostringstream out;
    for (std::size_t i = 0; i < d.arrows.size(); ++i)
        for (std::size_t j = i + 1; j < d.arrows.size(); ++j) {
            const Arrow &a = d.arrows[i], &b = d.arrows[j];
            if (a.loads.size() != 1 || b.loads.size() != 1 || a.loads[0] == b.loads[0] || !points.count(a.loads[0]) ||
                !points.count(b.loads[0]) || a.ux * b.ux + a.uy * b.uy < parallel)
                continue;
            // b's ends against a's line, and their overlap along it.
            const double off0 = std::fabs((b.x - a.x) * a.uy - (b.y - a.y) * a.ux);
            const double off1 = std::fabs((b.tail_x - a.x) * a.uy - (b.tail_y - a.y) * a.ux);
            if (off0 > 1.5 || off1 > 1.5) continue;
            const double la = (a.tail_x - a.x) * a.ux + (a.tail_y - a.y) * a.uy;  // ≤ 0
            const double t0 = (b.x - a.x) * a.ux + (b.y - a.y) * a.uy, t1 = (b.tail_x - a.x) * a.ux + (b.tail_y - a.y) * a.uy;
            if (std::min(t0, t1) >= 0.0 || std::max(t0, t1) <= la) continue;
            out << "  load " << a.loads[0] << "'s arrow lies over load " << b.loads[0] << "'s at ("
                << core::num::fixed(a.x, 0) << ", " << core::num::fixed(a.y, 0) << ")\n";
        }
    return out.str();
}

// A second point load where one stands at a joint, pointing the same
// way: another case's at the joint, or a member's at its end there.
void second_point_at_a_joint(Drawing& d, Rng& r) {
    std::vector<LoadPtr> at_joints;
    for (const auto& l : d.loads)
        if (l->type == std::optional<std::string>("point") && l->scope == std::optional<std::string>("node"))
            at_joints.push_back(l);
    if (at_joints.empty()) {
        Load& p = d.add("point", "node");
        p.node_id = d.dg->nodes.back().id;
        p.P_kN = 20.0;
        p.axis_dir = "down";
        at_joints.push_back(d.loads.back());
    }
    const LoadPtr first = at_joints[static_cast<std::size_t>(r.integer(0, int(at_joints.size()) - 1))];
    const draw::Id joint = *first->node_id;
    double jx = 0.0, jy = 0.0;
    for (const auto& n : d.dg->nodes)
        if (n.id == joint) jx = n.x, jy = n.y;
    std::optional<std::pair<draw::Id, double>> end;
    for (const auto& m : d.dg->members) {
        if (std::hypot(m.x0 - jx, m.y0 - jy) < 1e-9) end = std::pair{m.id, 0.0};
        else if (std::hypot(m.x1 - jx, m.y1 - jy) < 1e-9) end = std::pair{m.id, std::hypot(m.x1 - m.x0, m.y1 - m.y0)};
    }
    const double P = r.stepped(5, 60, 5);
    if (end && r.chance(0.5)) {
        Load& p = d.add("point", "member");
        p.member_id = end->first;
        p.x = end->second;
        p.P_kN = P;
        p.axis_dir = first->axis_dir;
        p.angle_global_deg = first->angle_global_deg;
    } else {
        Load& p = d.add("point", "node");
        p.node_id = joint;
        p.P_kN = P;
        p.axis_dir = first->axis_dir;
        p.angle_global_deg = first->angle_global_deg;
        p.category = r.chance(0.5) ? "Live" : first->category;
    }
}

// Two point loads at one joint pointing the same way (two cases there, or
// a joint's load and a member's at its end), on seeded beams, frames and
// trusses at two canvas sizes and three zooms: no point load's arrow lies
// over another's, each label reads as its own load's over no other mark
// and stands on its arrow's side.
TEST(CanvasLabelCorpus, TwoPointLoadsAtOneJointPointingOneWayAreDrawnSideBySideEachLabelByItsOwn) {
    int structures = 0;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        Rng r(seed * 104729);
        std::vector<Drawing> family;
        family.push_back(point_at_a_distributed_end(r, seed));
        family.push_back(beam(r, seed));
        family.push_back(truss(r, seed));
        for (Drawing& d : family) {
            second_point_at_a_joint(d, r);
            at_each_view(d, {LARGE, LAPTOP}, {1.0, 1.5, 2.5},
                         [&](const draw::ViewState& view, const Drawn& drawn, const Outcome& o, const std::string& at,
                         const std::array<double, 2>& size) {
                EXPECT_EQ(o.faults, "") << at;
                EXPECT_EQ(point_arrows_on_one_another(drawn, d.loads), "") << at;
                EXPECT_EQ(point_labels_off_their_side(drawn, d.loads, *d.dg, view,
                                                      size),
                          "")
                    << at;
            });
            ++structures;
        }
    }
    EXPECT_EQ(structures, 48);
}

// On short canvases (a small window's height) at three widths and three
// zooms, seeded beams and frames with a point load at a beam's tip (and
// the frame with a strut): each point load's label stands on its arrow's
// side, reads as its own and lies over no other mark.
TEST(CanvasLabelCorpus, APointLoadsLabelStaysOnItsArrowsSideOnAShortCanvas) {
    std::vector<Drawing> corpus;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        Rng r(seed * 6007);
        Drawing d = point_at_a_distributed_end(r, seed);
        // A load at the tip, down, where none stands.
        const draw::MemberRow tip_member = d.dg->members.front();
        double tx = -1e300, ty = 0.0;
        for (const auto& m : d.dg->members)
            if (m.y0 == m.y1 || std::fabs(m.x1 - m.x0) > 1e-9)
                if (m.x1 > tx) tx = m.x1, ty = m.y1;
        (void)tip_member;
        const draw::Id tip = d.node(tx, ty);
        const bool loaded = std::any_of(d.loads.begin(), d.loads.end(), [&](const LoadPtr& l) {
            return l->type == std::optional<std::string>("point") && l->node_id == std::optional<std::int64_t>(tip);
        });
        if (!loaded) {
            Load& p = d.add("point", "node");
            p.node_id = tip;
            p.P_kN = r.stepped(5, 40, 5);
            p.axis_dir = "down";
        }
        corpus.push_back(std::move(d));
    }
    corpus.push_back(frame_with_a_strut());
    for (Drawing& d : corpus)
        for (const int W : {600, 900, 1300})
            for (const int H : {200, 260, 320})
                for (const double factor : {1.0, 1.5, 2.0}) {
                    const draw::ViewState view = program_view(*d.dg, W, H, factor);
                    Drawn drawn;
                    const Outcome o = draw_and_check(d, view, {W, H}, &drawn);
                    const std::string at = place_name(d, W, H, factor);
                    EXPECT_EQ(point_labels_off_their_side(drawn, d.loads, *d.dg, view,
                                                          std::array<double, 2>{double(W), double(H)}),
                              "")
                        << at;
                    EXPECT_EQ(o.faults, "") << at;
                }
}

}  // namespace
