// The reactions at a support as each figure of a worked solution draws
// them, checked by geometry on a recording canvas with the real fonts, at
// the size of the figure's block on a page at the PDF's scale and at the
// Diagrams tab's size:
//   - a free body's level reaction at a column's foot or a cable's support
//     lies at its joint's level with its head or tail touching the joint's
//     disc, and runs clear of the joint's moment arc;
//   - beside a drawn support (the calculated reactions, a section cut) a
//     level reaction has its head or tail at its joint, on the joint's
//     level by a pin, just over a fixed support's plate, clear of the
//     support's symbol;
//   - a reaction's value keeps a clear gap off every other reaction's
//     arrow and arc and off the other values of its joint, and a force's
//     value stands beside its own arrow on the side away from the other
//     arrows of its joint, or beyond its arrow's outer end, rather than
//     stacked between two arrows;
//   - a moment's arc keeps clear of the loads' arrows and dashed
//     resultants that would cross it, and still turns its own way.
//
// QV_SUPPORT_PNG=<folder> writes the figures checked, at the PDF's scale,
// to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::distance;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
using figure_test::box_to_segment;
using figure_test::to_segment;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
using test_support::linear_load;
using test_support::point_load;
using test_support::steel;

constexpr double PI = std::numbers::pi;
const Palette colours;

// --- structures -------------------------------------------------------------------

// A portal with columns of unequal height: fixed A (0, 0), B (0, 4), C (6, 4),
// pin D (6, 1).  12 kN to the right 2.5 m up AB; a 30 kN·m counter-clockwise
// couple 2 m into BC; 8 -> 16 kN/m from 3 m to the end of BC; 10 kN at C
// pointing down and left at 45 degrees.
ms::StructuralModel unequal_portal() {
    const std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 6.0, 4.0}, {4, 6.0, 1.0}};
    const std::vector<ms::Member> members{steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)};
    const std::vector<ms::Support> supports{ms::Support(1, "fixed"), ms::Support(4, "pin")};
    const std::vector<ms::MemberLoad> loads{point_load(1, 1, 2.5, 12.0, 1.0, 0.0), test_support::couple_load(2, 2, 2.0, 30.0),
                                            linear_load(3, 2, 3.0, 6.0, 8.0, 16.0)};
    const double r = std::sqrt(0.5);
    const std::vector<ms::NodalLoad> nodal{ms::NodalLoad(1, 3, -10.0 * r, -10.0 * r, 0.0)};
    return ms::StructuralModel(nodes, members, supports, nodal, loads);
}

// A parabolic cable over 40 m, its right support 3 m above the left, sagging
// 4 m below the chord at mid-span under 12 kN/m.
ms::StructuralModel udl_cable() { return test_support::cable_through({0, 8, 16, 24, 32, 40}, 3.0, 4.0, 12.0); }

// A 4 m cantilever fixed at A (0, 0): 10 kN down 0.15 m from A and 5 kN/m
// over its first 0.4 m, both within the reach of A's moment arc.  By hand:
// Ay = 10 + 5(0.4) = 12 kN up, MA = 10(0.15) + 2(0.2) = 1.9 kN·m
// counter-clockwise (the loads turn the beam clockwise about A).
ms::StructuralModel cantilever_loaded_by_its_root() {
    return ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 4.0, 0.0)}, {test_support::beam_member(1, 1, 2)},
                               {ms::Support(1, "fixed")}, {},
                               {point_load(1, 1, 0.15, 10.0, 0.0, -1.0), linear_load(2, 1, 0.0, 0.4, 5.0, 5.0)});
}

// A cantilever 3 m long fixed at A (0, 0), 10 kN at its tip B leaning 30
// degrees below the level toward -x (`toward` -1) or +x (+1).  By hand:
// Ax = 10 cos 30 = 8.66 kN against the load's level part, Ay = 5 kN up,
// MA = 5 (3) = 15 kN·m counter-clockwise.
ms::StructuralModel cantilever_pushed_along(double toward) {
    return ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 3.0, 0.0)}, {test_support::beam_member(1, 1, 2)},
                               {ms::Support(1, "fixed")}, {},
                               {point_load(1, 1, 3.0, 10.0, toward * std::cos(PI / 6.0), -std::sin(PI / 6.0))});
}

// A portal of two bays: fixed A (0, 0), B (0, 4), C (6, 4), D (12, 4), a pin
// at F (6, -1) under C, fixed G (12, 0); a 20 kN·m counter-clockwise couple
// 2 m into BC, 30 kN down at C and 10 kN to the right at B.  The pinned
// foot stands a metre lower than the fixed ones, so its values and the
// fixed feet's come near one another.
ms::StructuralModel two_bay_portal() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 12, 4),
                                ms::Node(5, 6, -1), ms::Node(6, 12, 0)},
                               {test_support::beam_member(1, 1, 2), test_support::beam_member(2, 5, 3),
                                test_support::beam_member(3, 6, 4), test_support::beam_member(4, 2, 3),
                                test_support::beam_member(5, 3, 4)},
                               {ms::Support(1, "fixed"), ms::Support(5, "pin"), ms::Support(6, "fixed")},
                               {ms::NodalLoad(1, 3, 0.0, -30.0, 0.0), ms::NodalLoad(2, 2, 10.0, 0.0, 0.0)},
                               {test_support::couple_load(1, 4, 2.0, 20.0)});
}

// --- solving and drawing ----------------------------------------------------------

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method) {
    return test_support::worked_solution(model, method);
}

struct Drawing {
    std::string caption;
    std::vector<Op> ops;
    Scene scene;
    View view;
    double s;
    std::string where;
};

// The name of the case drawn, before each figure's caption in the names
// of the figures written to be looked at.
std::string png_prefix;

// A figure at its page block's size at the PDF's scale 2, and at the
// Diagrams tab's 620 x 330 at scale 1.
// With `pages`, also at the block's size on the viewer's pages at 50 %
// (scale 0.75).
std::vector<Drawing> drawings(const sch::Figure& f, bool pages = false) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    std::vector<Drawing> out;
    std::vector<std::tuple<int, int, double>> sizes{{block.w(), block.h(), 2.0}, {620, 330, 1.0}};
    if (pages) sizes.push_back({block.w(), block.h(), 0.75});
    for (const auto& [w, h, s] : sizes) {
        auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        if (const char* dump = std::getenv("QV_SUPPORT_PNG"); dump != nullptr && *dump != 0 && s == 2.0) {
            figure_test::write_figure_png(dump, png_prefix + f.caption.substr(0, 48), f, w, h, s);
        }
        // (As the figure draws it: a beam's cut figure is a sketch.)
        const int W = static_cast<int>(std::trunc(w * s)), H = static_cast<int>(std::trunc(h * s));
        const Scene scene = ui_tk::figure_render::as_drawn(read_scene(f.scene.value()), W, H, s);
        const View view(scene, W, H, s);
        std::ostringstream where;
        where << "\"" << f.caption << "\" at " << w << " x " << h << " scale " << s;
        out.push_back({f.caption, static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, view, s, where.str()});
    }
    return out;
}

bool free_body(const Drawing& d) {
    return d.caption.find("Free-body diagram") != std::string::npos && d.caption.find("of joint") == std::string::npos;
}

// --- geometry ---------------------------------------------------------------------

using Seg = std::pair<Pt, Pt>;

bool crossing(Pt p, Pt q, Pt u, Pt v) {
    const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

double segment_gap(const Seg& a, const Seg& b) {
    if (crossing(a.first, a.second, b.first, b.second)) return 0.0;
    return std::min({to_segment(a.first, b.first, b.second), to_segment(a.second, b.first, b.second),
                     to_segment(b.first, a.first, a.second), to_segment(b.second, a.first, a.second)});
}

// A mark as drawn: its segments (an arc as chords a degree apart).
struct Mark {
    std::vector<Seg> segs;
    double to(const Box& b) const {
        double best = 1e300;
        for (const auto& [p, q] : segs) best = std::min(best, box_to_segment(b, p, q));
        return best;
    }
    double to(const Mark& o) const {
        double best = 1e300;
        for (const Seg& a : segs)
            for (const Seg& b : o.segs) best = std::min(best, segment_gap(a, b));
        return best;
    }
};

// A straight arrow: a line, then the filled triangle of its head whose
// first corner is the line's end.
struct Arrow {
    Pt tail, tip;
    Mark mark;  // its shaft and its head's edges
    double width = 0.0;  // its shaft's
};

std::vector<Arrow> arrows_in(const std::vector<Op>& ops, Rgb color, double longer_than) {
    std::vector<Arrow> out;
    for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
        const Op &line = ops[k], &head = ops[k + 1];
        if (line.kind != "line" || line.color != color || head.kind != "polygon" || head.pts.size() != 3 ||
            !head.fill || *head.fill != color || std::hypot(head.pts[0].x - line.pts[1].x, head.pts[0].y - line.pts[1].y) > 0.01)
            continue;
        if (std::hypot(line.pts[1].x - line.pts[0].x, line.pts[1].y - line.pts[0].y) <= longer_than) continue;
        Arrow a{line.pts[0], line.pts[1], {{{line.pts[0], line.pts[1]}}}, line.width};
        for (int e = 0; e < 3; ++e) a.mark.segs.push_back({head.pts[e], head.pts[(e + 1) % 3]});
        out.push_back(a);
    }
    return out;
}

// An arc of a moment: its centre, its chords and its head, and the way it
// turns on the page (+1 counter-clockwise as seen, -1 clockwise).
struct Arc {
    Pt c;
    double r = 0.0, span = 0.0;
    Mark mark;
    int turn = 0;
};

std::vector<Arc> arcs_in(const std::vector<Op>& ops, Rgb color) {
    std::vector<Arc> out;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& o = ops[k];
        if (o.kind != "arc" || o.color != color) continue;
        Arc a;
        a.c = {(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0};
        a.r = (o.box.x1 - o.box.x0) / 2.0;
        a.span = o.end - o.start;
        Pt last{};
        for (double t = o.start; t <= o.end + 1e-9; t += 1.0) {
            const Pt p{a.c.x + a.r * std::cos(t * PI / 180.0), a.c.y + a.r * std::sin(t * PI / 180.0)};
            if (t > o.start) a.mark.segs.push_back({last, p});
            last = p;
        }
        // Its head: the next filled triangle, its tip on one of the arc's
        // ends; the way it points there says how the arc turns.
        for (std::size_t j = k + 1; j < ops.size() && j <= k + 3; ++j) {
            const Op& h = ops[j];
            if (h.kind != "polygon" || h.pts.size() != 3 || !h.fill || *h.fill != color) continue;
            const Pt tip = h.pts[0], back{(h.pts[1].x + h.pts[2].x) / 2.0, (h.pts[1].y + h.pts[2].y) / 2.0};
            for (int e = 0; e < 3; ++e) a.mark.segs.push_back({h.pts[e], h.pts[(e + 1) % 3]});
            // (On the page y runs down: a head pointing counter-clockwise as
            // seen has a negative cross product with its radius.)
            const double cross = (tip.x - a.c.x) * (tip.y - back.y) - (tip.y - a.c.y) * (tip.x - back.x);
            a.turn = cross < 0.0 ? 1 : -1;
            break;
        }
        out.push_back(a);
    }
    return out;
}

Pt joint(const Drawing& d, const std::string& node) { return d.view.p(d.view.at_node(node)); }

// The supported joint nearest a segment.
std::string support_near(const Drawing& d, Pt p, Pt q) {
    std::string best;
    double at = 1e300;
    for (const SceneSupport& sup : d.scene.supports)
        if (const double g = to_segment(joint(d, sup.node), p, q); g < at) at = g, best = sup.node;
    return best;
}

// ---------------------------------------------------------------------------
// A free body's level reaction at its joint

// The portal's fixed foot A (with its moment) and pinned foot D, the
// cable's two supports, and a portal of two fixed feet: each level
// reaction lies at its joint's level, one end touching the joint's disc
// (3 px round), and its arrow keeps clear of the joint's moment arc.
TEST(SupportReactions, AFreeBodysLevelReactionTouchesItsJoint) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
        int level;  // level reactions drawn
    } cases[] = {
        {"portal of unequal columns", unequal_portal(), "slope_deflection", 2},
        {"cable under 12 kN/m", udl_cable(), "cable_analysis", 2},
        {"fixed portal", test_support::storey_frame(1, 1, 3.5, 6.0, 10.0), "direct_stiffness", 2},
    };
    for (const auto& c : cases) {
        const sch::DocumentPtr doc = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name;
        png_prefix = std::string(c.name) + " ";
        int checked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f)) {
                if (!free_body(d)) continue;
                ++checked;
                std::ostringstream out;
                int level = 0;
                const std::vector<Arc> arcs = arcs_in(d.ops, colours.react);
                for (const Arrow& a : arrows_in(d.ops, colours.react, 20.0 * d.s)) {
                    if (std::fabs(a.tip.y - a.tail.y) > 0.5) continue;
                    ++level;
                    const std::string node = support_near(d, a.tail, a.tip);
                    const Pt J = joint(d, node);
                    const double end = std::min(std::hypot(a.tail.x - J.x, a.tail.y - J.y), std::hypot(a.tip.x - J.x, a.tip.y - J.y));
                    if (std::fabs(a.tip.y - J.y) > 1.0 || end > 3.5 * d.s)
                        out << "  the level reaction at " << node << " runs " << a.tip.y - J.y
                            << " px below its joint, its near end " << end << " px from it\n";
                    for (const Arc& arc : arcs)
                        if (std::hypot(arc.c.x - J.x, arc.c.y - J.y) < 1.0)
                            if (const double g = a.mark.to(arc.mark); g < 2.5 * d.s)
                                out << "  the level reaction at " << node << " comes " << g << " px near its moment arc\n";
                }
                EXPECT_EQ(level, c.level) << c.name << ", " << d.where;
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        EXPECT_GT(checked, 0) << c.name;
    }
}

// A free body's supports are replaced by their reactions, so every
// reaction arrow acts at its joint: the end of its arrow nearer the joint
// (a pushing reaction's head, a pulling one's tail) touches the joint's
// disc (3 px round), not the base of the support's faint symbol below it.
// A pin and a roller, and a roller leaning at 60 degrees, under a truss
// and under a beam (6 m, 10 kN down 2 m from A); and fixed supports, whose
// force reactions act at the joint inside the moment's arc as well: a
// cantilever under a load leaning 30 degrees (Ax, Ay and MA), the portal
// of unequal columns (fixed A, pinned D) and a portal of two fixed feet.
TEST(SupportReactions, AFreeBodysReactionsActAtTheirJoints) {
    const auto beam = [](double roller_angle) {
        return ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 6.0, 0.0)}, {test_support::beam_member(1, 1, 2)},
                                   {ms::Support(1, "pin"), ms::Support(2, "roller", roller_angle)}, {},
                                   {point_load(1, 1, 2.0, 10.0, 0.0, -1.0)});
    };
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
        int drawn;  // force reactions drawn
    } cases[] = {
        {"Pratt truss on a pin and a roller", test_support::pratt_truss(4), "method_of_joints", 3},
        {"Pratt truss on a leaning roller", test_support::pratt_truss(4, 0.0, 60.0), "method_of_joints", 3},
        {"beam on a pin and a roller", beam(90.0), "classical_equilibrium", 3},
        {"beam on a leaning roller", beam(60.0), "classical_equilibrium", 3},
        {"cantilever under a leaning load", cantilever_pushed_along(1.0), "classical_equilibrium", 2},
        {"portal of unequal columns", unequal_portal(), "slope_deflection", 4},
        {"fixed portal", test_support::storey_frame(1, 1, 3.5, 6.0, 10.0), "direct_stiffness", 4},
    };
    for (const auto& c : cases) {
        const sch::DocumentPtr doc = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name;
        png_prefix = std::string(c.name) + " ";
        int checked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f)) {
                if (!free_body(d)) continue;
                ++checked;
                std::ostringstream out;
                int drawn = 0;
                for (const Arrow& a : arrows_in(d.ops, colours.react, 20.0 * d.s)) {
                    ++drawn;
                    const std::string node = support_near(d, a.tail, a.tip);
                    const Pt J = joint(d, node);
                    const double end = std::min(std::hypot(a.tail.x - J.x, a.tail.y - J.y), std::hypot(a.tip.x - J.x, a.tip.y - J.y));
                    if (end > 3.5 * d.s)
                        out << "  the reaction at " << node << " from (" << a.tail.x - J.x << ", " << a.tail.y - J.y
                            << ") to (" << a.tip.x - J.x << ", " << a.tip.y - J.y << ") px off its joint: its near end "
                            << end << " px from it\n";
                }
                EXPECT_EQ(drawn, c.drawn) << c.name << ", " << d.where;
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        EXPECT_GT(checked, 0) << c.name;
    }
}

// ---------------------------------------------------------------------------
// A level reaction on the whole structure, its support drawn

// The marks of a joint's support glyph as drawn, each segment with half
// its stroke's width (a filled triangle's edges none: its outline is drawn
// over them as a line of its own).
struct Glyph {
    std::vector<std::pair<Seg, double>> segs;
    // The clear gap between an arrow (its shaft's stroke, its head filled)
    // and the glyph's strokes.
    double to(const Arrow& a) const {
        double best = 1e300;
        for (const auto& [g, w] : segs)
            for (std::size_t k = 0; k < a.mark.segs.size(); ++k)
                best = std::min(best, segment_gap(a.mark.segs[k], g) - w - (k == 0 ? a.width / 2.0 : 0.0));
        return best;
    }
};

Glyph glyph_of(const Drawing& d, const SceneSupport& sup) {
    FontRecordingCanvas canvas(d.view.width, d.view.height);
    dt::support(canvas, d.view, sup, d.s, colours.ink);
    Glyph g;
    for (const Op& o : canvas.ops) {
        const double w = o.width / 2.0;
        if (o.kind == "line" || o.kind == "polyline")
            for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) g.segs.push_back({{o.pts[k], o.pts[k + 1]}, w});
        if (o.kind == "polygon")
            for (std::size_t k = 0; k < o.pts.size(); ++k)
                g.segs.push_back({{o.pts[k], o.pts[(k + 1) % o.pts.size()]}, 0.0});
        if (o.kind == "ellipse") {
            const Box& b = o.box;
            const Pt c[] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
            for (int k = 0; k < 4; ++k) g.segs.push_back({{c[k], c[(k + 1) % 4]}, w});
        }
    }
    return g;
}

// The figure of the calculated reactions, and every other figure that
// draws the solved reactions on the whole structure beside its drawn
// supports (the section cuts, the members highlighted): each level
// reaction has its head or tail at its joint, its near end within 5 px
// (times the scale) of the joint's vertical: on the joint's level beside a
// pin (whose triangle opens below the level), just over the plate of a
// fixed support (that runs through the joint's level), within 7 px of it;
// its arrow keeps a pixel (times the scale) clear of the support's symbol
// and points the way the reaction acts.  By hand: the cantilever pushed
// toward its root has Ax = 8.66 kN to the right, pulled from it 8.66 kN to
// the left; the Pratt truss pushed 5 kN to the right at each of its three
// inner bottom joints has Ax = 15 kN to the left; the continuous beam's
// Ax = 10 kN to the left; the portal of unequal columns carries a fixed
// foot and a pinned one.
TEST(SupportReactions, ALevelReactionBesideItsSupportTouchesItsJoint) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
        double acts;        // the way A's level reaction acts (+1: to the right; 0: not checked)
        const char* value;  // its value as the figure of the calculated reactions writes it
    } cases[] = {
        {"cantilever pushed toward its root", cantilever_pushed_along(-1.0), "classical_equilibrium", 1.0,
         "Ax = 8.66 kN"},
        {"cantilever pulled from its root", cantilever_pushed_along(1.0), "classical_equilibrium", -1.0,
         "Ax = 8.66 kN"},
        {"Pratt truss pushed sideways", test_support::pratt_truss(4, 5.0), "method_of_joints", -1.0, "Ax = 15.00 kN"},
        {"continuous beam", test_support::continuous_beam_with_a_couple(), "three_moment", -1.0, "Ax = 10.00 kN"},
        {"portal of unequal columns", unequal_portal(), "slope_deflection", 0.0, nullptr},
    };
    for (const auto& c : cases) {
        const sch::DocumentPtr doc = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name;
        png_prefix = std::string(c.name) + " ";
        int calculated = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f)) {
                if (d.scene.free_body || d.scene.diagram || d.caption.find("of joint") != std::string::npos) continue;
                if (std::none_of(d.scene.reactions.begin(), d.scene.reactions.end(),
                                 [](const SceneReaction& r) { return r.value.has_value(); }))
                    continue;
                const bool summary = d.caption.find("calculated reactions") != std::string::npos;
                calculated += summary ? 1 : 0;
                if (summary && c.value != nullptr) {
                    EXPECT_TRUE(std::any_of(d.ops.begin(), d.ops.end(),
                                            [&](const Op& o) { return o.kind == "text" && o.text == c.value; }))
                        << c.name << ", " << d.where << ": no \"" << c.value << "\"";
                }
                std::ostringstream out;
                int level = 0;
                std::vector<Arrow> arrows = arrows_in(d.ops, colours.react, 20.0 * d.s);
                for (const Arrow& a : arrows_in(d.ops, colours.hil, 20.0 * d.s)) arrows.push_back(a);
                for (const Arrow& a : arrows) {
                    if (std::fabs(a.tip.y - a.tail.y) > 0.5) continue;
                    ++level;
                    const std::string node = support_near(d, a.tail, a.tip);
                    const Pt J = joint(d, node);
                    const bool tip_near = std::fabs(a.tip.x - J.x) < std::fabs(a.tail.x - J.x);
                    const Pt near = tip_near ? a.tip : a.tail;
                    const auto sup = std::find_if(d.scene.supports.begin(), d.scene.supports.end(),
                                                  [&](const SceneSupport& o) { return o.node == node; });
                    ASSERT_NE(sup, d.scene.supports.end()) << d.where;
                    const double above = J.y - near.y;
                    if (std::fabs(near.x - J.x) > 5.0 * d.s)
                        out << "  the level reaction at " << node << " ends " << std::fabs(near.x - J.x)
                            << " px aside of its joint\n";
                    if (sup->kind == "fixed" ? (above <= 0.0 || above > 7.0 * d.s) : std::fabs(above) > 1.0)
                        out << "  the level reaction at " << node << " (" << sup->kind << ") runs " << above
                            << " px over its joint's level\n";
                    if (const double g = glyph_of(d, *sup).to(a); g < 1.0 * d.s - 1e-6)
                        out << "  the level reaction at " << node << " comes " << g << " px near its support\n";
                    if (summary && node == "A" && c.acts != 0.0 && (a.tip.x - a.tail.x) * c.acts <= 0.0)
                        out << "  Ax points the wrong way\n";
                }
                EXPECT_GT(level, 0) << c.name << ", " << d.where;
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        EXPECT_GT(calculated, 0) << c.name;
    }
}

// ---------------------------------------------------------------------------
// The values of the reactions at one support

// Every figure that draws the reactions of the portal (a fixed foot with
// its moment, a pinned foot), of the fixed portal, of a Pratt truss (a pin
// and a roller) and of two cantilevers crowded at their fixed roots (a
// load by the root; the root's level reaction over its plate, by its arc):
// each value keeps 6 px (times the scale) off every other reaction's
// arrow, head and arc and off the other values of its joint (a moment's
// value over a level or vertical force's reads with it as one stack); a
// force's value stands beside its own arrow on the far side of its arrow's
// line from each other arrow of its joint (their points nearest the middle
// of its shaft; a moment's arc, its joint), or beyond its arrow's outer
// end.
TEST(SupportReactions, AValueStandsClearOfTheOtherReactionsAndAwayFromThem) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
    } cases[] = {
        {"portal of unequal columns", unequal_portal(), "slope_deflection"},
        {"fixed portal", test_support::storey_frame(1, 1, 3.5, 6.0, 10.0), "direct_stiffness"},
        {"Pratt truss", test_support::pratt_truss(), "method_of_joints"},
        {"cantilever loaded by its root", cantilever_loaded_by_its_root(), "classical_equilibrium"},
        {"cantilever pushed toward its root", cantilever_pushed_along(-1.0), "classical_equilibrium"},
        {"two-bay portal with a lower pinned foot", two_bay_portal(), "slope_deflection"},
        {"gable frame", test_support::gable_frame(), "slope_deflection"},
    };
    for (const auto& c : cases) {
        const sch::DocumentPtr doc = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name;
        png_prefix = std::string(c.name) + " ";
        int values = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f)) {
                std::ostringstream out;
                const std::vector<Arrow> arrows = arrows_in(d.ops, colours.react, 5.0 * d.s);
                const std::vector<Arc> arcs = arcs_in(d.ops, colours.react);
                for (const SceneReaction& r : d.scene.reactions) {
                    if (!r.label || !r.type || (r.value && *r.value == 0.0)) continue;
                    const Op* text = nullptr;
                    for (const Op& o : d.ops)
                        if (o.kind == "text" && o.text == *r.label) text = &o;
                    if (text == nullptr) continue;
                    ++values;
                    const Pt J = joint(d, r.node);
                    // Its own symbol: the arc round its joint, or the arrow
                    // along its direction nearest its joint.
                    const void* own = nullptr;
                    const Arrow* own_arrow = nullptr;
                    if (*r.type == "moment") {
                        for (const Arc& a : arcs)
                            if (std::hypot(a.c.x - J.x, a.c.y - J.y) < 1.0) own = &a;
                    } else {
                        const Pt u{r.dx.value_or(0.0), -r.dy.value_or(0.0)};
                        double nearest = 1e300;
                        for (const Arrow& a : arrows) {
                            const Pt v{a.tip.x - a.tail.x, a.tip.y - a.tail.y};
                            if (u.x * v.x + u.y * v.y < 0.97 * std::hypot(u.x, u.y) * std::hypot(v.x, v.y)) continue;
                            if (const double g = to_segment(J, a.tail, a.tip); g < nearest) nearest = g, own_arrow = &a;
                        }
                        own = own_arrow;
                    }
                    if (own == nullptr) {
                        out << "  \"" << *r.label << "\" has no symbol at its joint\n";
                        continue;
                    }
                    const Box& b = text->box;
                    // Nor does it stand by another value of its joint, the
                    // two read as one stack.
                    for (const SceneReaction& o : d.scene.reactions) {
                        if (&o == &r || o.node != r.node || !o.label) continue;
                        for (const Op& t : d.ops)
                            if (t.kind == "text" && t.text == *o.label && figure_test::gap(b, t.box) < 6.0 * d.s - 1e-9)
                                out << "  \"" << *r.label << "\" stands " << figure_test::gap(b, t.box) << " px off \""
                                    << *o.label << "\"\n";
                    }
                    // Its middle nearer its own arrow or arc than any other
                    // support's arrow, and a clear gap off the values of the
                    // other supports: else it reads as theirs.
                    const Pt middle{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
                    const Box at_mid{middle.x, middle.y, middle.x, middle.y};
                    const double to_own = own_arrow != nullptr ? own_arrow->mark.to(at_mid)
                                                               : static_cast<const Arc*>(own)->mark.to(at_mid);
                    for (const Arrow& a : arrows)
                        if (&a != own && support_near(d, a.tail, a.tip) != r.node && a.mark.to(at_mid) < to_own)
                            out << "  \"" << *r.label << "\" stands nearer the arrow at " << support_near(d, a.tail, a.tip)
                                << " (" << a.mark.to(at_mid) << " px) than its own (" << to_own << " px)\n";
                    for (const SceneReaction& o : d.scene.reactions) {
                        if (o.node == r.node || !o.label) continue;
                        for (const Op& t : d.ops)
                            if (t.kind == "text" && t.text == *o.label) {
                                if (figure_test::gap(b, t.box) < 6.0 * d.s - 1e-9)
                                    out << "  \"" << *r.label << "\" stands " << figure_test::gap(b, t.box) << " px off \""
                                        << *o.label << "\" of another support\n";
                                // (Nor stacked under or over it, less than a line apart.)
                                else if (std::min(b.x1, t.box.x1) > std::max(b.x0, t.box.x0) &&
                                         figure_test::gap(b, t.box) < t.box.y1 - t.box.y0)
                                    out << "  \"" << *r.label << "\" is stacked " << figure_test::gap(b, t.box)
                                        << " px off \"" << *o.label << "\" of another support\n";
                            }
                    }
                    for (const Arrow& a : arrows)
                        if (&a != own && a.mark.to(b) < 6.0 * d.s - 1e-9)
                            out << "  \"" << *r.label << "\" stands " << a.mark.to(b) << " px off another reaction's arrow\n";
                    for (const Arc& a : arcs)
                        if (&a != own && a.mark.to(b) < 6.0 * d.s - 1e-9)
                            out << "  \"" << *r.label << "\" stands " << a.mark.to(b) << " px off another reaction's arc\n";
                    // On the figure of the calculated reactions a moment's
                    // value stands by its own arc, within about a line's
                    // height of it: further off, between the members, it
                    // reads as no joint's.
                    if (own_arrow == nullptr && d.caption.find("calculated reactions") != std::string::npos &&
                        static_cast<const Arc*>(own)->mark.to(b) > 16.0 * d.s)
                        out << "  \"" << *r.label << "\" stands " << static_cast<const Arc*>(own)->mark.to(b)
                            << " px off its own arc\n";
                    if (own_arrow == nullptr) continue;
                    // Which way is away from the other symbols of its joint.
                    const bool tail_out = std::hypot(own_arrow->tail.x - J.x, own_arrow->tail.y - J.y) >=
                                          std::hypot(own_arrow->tip.x - J.x, own_arrow->tip.y - J.y);
                    const Pt outer = tail_out ? own_arrow->tail : own_arrow->tip, inner = tail_out ? own_arrow->tip : own_arrow->tail;
                    const double len = std::hypot(outer.x - inner.x, outer.y - inner.y);
                    const Pt u{(outer.x - inner.x) / len, (outer.y - inner.y) / len}, n{-u.y, u.x};
                    const Pt mid{(outer.x + inner.x) / 2.0, (outer.y + inner.y) / 2.0};
                    const Pt m{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
                    const double along = ((m.x - inner.x) * u.x + (m.y - inner.y) * u.y) / len;
                    const double across = (m.x - mid.x) * n.x + (m.y - mid.y) * n.y;
                    std::vector<Pt> others;
                    for (const Arrow& a : arrows)
                        if (&a != own_arrow && support_near(d, a.tail, a.tip) == r.node) {
                            const Pt v{a.tip.x - a.tail.x, a.tip.y - a.tail.y};
                            const double t = std::clamp(
                                ((mid.x - a.tail.x) * v.x + (mid.y - a.tail.y) * v.y) / (v.x * v.x + v.y * v.y), 0.0, 1.0);
                            others.push_back({a.tail.x + t * v.x, a.tail.y + t * v.y});
                        }
                    for (const Arc& a : arcs)
                        if (std::hypot(a.c.x - J.x, a.c.y - J.y) < 1.0) others.push_back(J);
                    for (const Pt& e : others) {
                        const double e_along = ((e.x - inner.x) * u.x + (e.y - inner.y) * u.y) / len;
                        const double e_across = (e.x - mid.x) * n.x + (e.y - mid.y) * n.y;
                        const bool beyond = along > 1.0 && e_along < 1.0;
                        const bool far_side = along >= 0.0 && (std::fabs(e_across) < 1.0 || across * e_across < 0.0);
                        if (!beyond && !far_side)
                            out << "  \"" << *r.label << "\" stands on the side of its arrow where another of its joint is ("
                                << along << " along, " << across << " across; the other " << e_along << ", " << e_across << ")\n";
                    }
                }
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        EXPECT_GT(values, 0) << c.name;
    }
}

// ---------------------------------------------------------------------------
// A moment's arc and the loads by its joint

// The cantilever's fixed root A, with a point load and a short uniform
// load whose arrows (and, on the free body, whose dashed resultant) come
// down within reach of A's moment arc: on every figure that draws the arc,
// it keeps a gap (its stroke's and theirs, and a pixel) off every load
// arrow, it still runs over more than half a turn, and it turns the way
// the reaction acts: on the figure of the calculated reactions
// counter-clockwise (by hand, MA = 1.9 kN·m counter-clockwise).
TEST(SupportReactions, AMomentsArcKeepsClearOfTheLoadsAndTurnsItsOwnWay) {
    const sch::DocumentPtr doc = solved(cantilever_loaded_by_its_root(), "classical_equilibrium");
    ASSERT_TRUE(doc);
    png_prefix = "cantilever loaded by its root ";
    int arcs_seen = 0, calculated = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc))
        for (const Drawing& d : drawings(*f)) {
            const Pt A = joint(d, "A");
            std::vector<Arc> at_a;
            for (const Arc& a : arcs_in(d.ops, colours.react))
                if (std::hypot(a.c.x - A.x, a.c.y - A.y) < 1.0) at_a.push_back(a);
            if (at_a.empty()) continue;
            ASSERT_EQ(at_a.size(), 1u) << d.where;
            const Arc& arc = at_a.front();
            ++arcs_seen;
            // Every mark in the loads' colour: shafts, dashes, heads.
            Mark loads;
            for (const Op& o : d.ops) {
                if (o.color != colours.load && !(o.fill && *o.fill == colours.load)) continue;
                if (o.kind == "line" || o.kind == "polyline")
                    for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) loads.segs.push_back({o.pts[k], o.pts[k + 1]});
                if (o.kind == "polygon")
                    for (std::size_t k = 0; k < o.pts.size(); ++k) loads.segs.push_back({o.pts[k], o.pts[(k + 1) % o.pts.size()]});
            }
            ASSERT_FALSE(loads.segs.empty()) << d.where;
            EXPECT_GE(arc.mark.to(loads), 2.5 * d.s) << d.where << ": the arc of MA runs into a load's arrow";
            EXPECT_GT(arc.span, 180.0) << d.where;
            // The scene's value is signed counter-clockwise positive.
            double value = 0.0;
            for (const SceneReaction& r : d.scene.reactions)
                if (r.node == "A" && r.type && *r.type == "moment") value = r.value.value_or(1.0);
            EXPECT_EQ(arc.turn, value >= 0.0 ? 1 : -1) << d.where;
            if (d.caption.find("calculated reactions") != std::string::npos) {
                ++calculated;
                EXPECT_EQ(arc.turn, 1) << d.where << ": MA acts counter-clockwise";
            }
        }
    EXPECT_GT(arcs_seen, 2);
    EXPECT_GT(calculated, 0);
}

// ---------------------------------------------------------------------------
// A moment's arc and the joint letters

// A 6 m propped cantilever, roller A (0, 0), fixed B (6, 0), under a
// 25 kN·m couple at B alone, turning either way.  By hand the fixed end
// takes the couple straight into its moment reaction: MB = 25 kN·m the
// other way, Ay = By = 0.  The couple's arc and the moment's ring both
// circle B, and the letter B stands beside them, placed before the
// reactions are drawn.  On every figure drawing a moment's arc, at the
// PDF's scale, the Diagrams tab's size and the viewer's pages at 50 %, the
// arc runs through no joint letter (a letter crossed by an arc reads as
// part of it, and the arc as the letter's).
TEST(SupportReactions, AMomentsArcRunsThroughNoJointLetter) {
    for (const double couple : {25.0, -25.0})
        for (const std::string method : {"force_method", "direct_stiffness"}) {
            const ms::StructuralModel model({ms::Node(1, 0.0, 0.0), ms::Node(2, 6.0, 0.0)}, {steel(1, 1, 2)},
                                            {ms::Support(1, "roller"), ms::Support(2, "fixed")},
                                            {ms::NodalLoad(1, 2, 0.0, 0.0, couple)}, {});
            const sch::DocumentPtr doc = solved(model, method);
            ASSERT_TRUE(doc) << method;
            const std::string what = std::string(couple > 0.0 ? "a counter-clockwise" : "a clockwise") + " couple at B by " + method;
            png_prefix = what + " ";
            int rings = 0;
            bool stated = false;
            for (const sch::Figure* f : test_support::figures_of(*doc))
                for (const Drawing& d : drawings(*f, true)) {
                    std::vector<const Op*> letters;
                    for (const Op& o : d.ops)
                        if (o.kind == "text" && o.color == colours.ink && o.font.weight == "bold" &&
                            d.scene.nodes.end() != std::find_if(d.scene.nodes.begin(), d.scene.nodes.end(),
                                                                [&](const SceneNode& n) { return n.key == o.text; }))
                            letters.push_back(&o);
                    for (const Op& o : d.ops)
                        if (o.kind == "text" && o.text == "MB = 25.00 kN·m") stated = true;
                    for (const Arc& a : arcs_in(d.ops, colours.react)) {
                        ++rings;
                        for (const Op* t : letters) {
                            // (Its ink: the box a pixel in.)
                            const Box ink{t->box.x0 + 1.0, t->box.y0 + 1.0, t->box.x1 - 1.0, t->box.y1 - 1.0};
                            EXPECT_GT(a.mark.to(ink), 0.0)
                                << what << ", " << d.where << ": the moment's arc runs through the letter " << t->text;
                        }
                    }
                }
            EXPECT_GT(rings, 0) << what;
            EXPECT_TRUE(stated) << what << ": MB = 25.00 kN·m is drawn";
        }
}

}  // namespace
