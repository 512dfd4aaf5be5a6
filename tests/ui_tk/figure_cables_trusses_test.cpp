// The figures of cables and trusses read as the text states them, drawn as
// the PDF export draws them (each figure's page block at scale 2) and as
// the Diagrams tab does (620 x 330 at scale 1):
//   - a cable's free body draws its uniform load, with its intensity;
//   - a cable's problem figure dimensions its sag below the chord;
//   - a cable under point loads writes its largest tension beside the
//     support where the text says it acts;
//   - the load values of a cable stand clear of one another, its
//     horizontal reactions run clear of its segments, and each reaction's
//     value stands beside its own arrow, nearer it than any other;
//   - a truss's reaction values each stand beside their own arrow, in one
//     size, and no bar force stands at the tail or head of an arrow;
//   - a structure solved in US units draws every value in kip and ft.
#include "ui_tk/figure_render_detail.hpp"

#include "cable_truss_figures.hpp"
#include "app/commands.hpp"
#include "support/truss_templates.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace cable_truss_figures;
using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
using test_support::cable_through;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

// --- structures ---------------------------------------------------------------

ms::Member bar(int id, int i, int j) { return ms::Member(id, i, j, "truss", false, false, 200e6, 0.01, 80e-6); }

// A cable of `segments` equal segments from A at (0, 0) to B at
// (span, rise), on a parabola `sag` below its chord at mid-span, on pins;
// `w` per horizontal metre and the point loads `loads` (kN, down) at its
// inner joints from the left.
ms::StructuralModel hung_cable(double span, double rise, int segments, double sag, double w,
                               const std::vector<double>& loads = {}) {
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::NodalLoad> nodal;
    std::vector<int> chain;
    for (int k = 0; k <= segments; ++k) {
        const double x = span * k / segments;
        nodes.emplace_back(k + 1, x, rise * x / span - 4.0 * sag * x * (span - x) / (span * span));
        chain.push_back(k + 1);
        if (k > 0) members.emplace_back(k, k, k + 1);
        if (k > 0 && k < segments && static_cast<std::size_t>(k) <= loads.size())
            nodal.emplace_back(static_cast<int>(nodal.size()) + 1, k + 1, 0.0, -loads[static_cast<std::size_t>(k - 1)]);
    }
    return ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(segments + 1, "pin")}, nodal, {},
                               std::nullopt, ms::DEFAULT_LOAD_CASE_NAME, "",
                               ms::CableSpec("parabolic", chain, sag, span / 2.0, w));
}

// A truss template on a pin at its left bearing and a roller at its right
// (its reaction at `roller_angle` degrees where given), `load` kN down at
// every inner joint of the bottom chord.
ms::StructuralModel truss(const std::string& kind, int panels, double span, double height, double load,
                          std::optional<double> roller_angle = std::nullopt) {
    const test_support::TemplateTruss t = test_support::template_truss_bars(kind, panels, span, height);
    const std::vector<ms::Node>& nodes = t.nodes;
    std::vector<ms::Member> members;
    for (const auto& [i, j] : t.bars) members.push_back(bar(static_cast<int>(members.size()) + 1, i, j));
    const int left = t.left, right = t.right;
    std::vector<ms::NodalLoad> loads;
    for (const ms::Node& n : nodes)
        if (n.id() != left && n.id() != right && n.y() == 0.0)
            loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -load);
    const ms::Support roller = roller_angle ? ms::Support(right, "roller", *roller_angle) : ms::Support(right, "roller");
    return ms::StructuralModel(nodes, members, {ms::Support(left, "pin"), roller}, loads);
}

// The K-truss of 4 panels of 3 m, 4 m deep, 30 kN at each inner bottom
// joint and 12 kN sideways at its top left joint: Ax = 12 kN.
ms::StructuralModel k_truss_pushed() {
    const ms::StructuralModel k = truss("Bridge:K-Truss", 4, 12.0, 4.0, 30.0);
    std::vector<ms::NodalLoad> loads = k.nodal_loads();
    int top_left = 0;
    for (const ms::Node& n : k.nodes())
        if (n.y() > 0.0 && (top_left == 0 || n.x() < k.node(top_left).x())) top_left = n.id();
    loads.emplace_back(static_cast<int>(loads.size()) + 1, top_left, 12.0, 0.0);
    return ms::StructuralModel(k.nodes(), k.members(), k.supports(), loads);
}

// --- geometry ---------------------------------------------------------------------

bool shafts_cross(Pt p, Pt q, Pt u, Pt v) {
    const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// Each reaction's value reads as its own: its own arrow (the reaction
// arrow along its direction nearest its joint) lies within `reach` px
// (times s) of the value and nearer it than any other support's arrow
// (the values of one support, named apart, may stand together between
// its arrows), a gap off every other arrow's head; the values are written
// in one size.
std::string reaction_label_faults(const Drawing& d, double reach, int* seen = nullptr) {
    const Palette pal;
    std::vector<Arrow> reactions;
    for (const Arrow& a : arrows_of(d.ops))
        if (a.color == pal.react) reactions.push_back(a);
    // The support an arrow is drawn at: the supported joint nearest it.
    const auto support_of = [&](const Arrow& a) {
        std::string best;
        double at = 1e300;
        for (const SceneReaction& r : d.scene.reactions)
            if (const auto it = d.view.node.find(r.node); it != d.view.node.end())
                if (const double dj = to_segment(d.view.p(it->second), a.tail, a.tip); dj < at) at = dj, best = r.node;
        return best;
    };
    std::ostringstream out;
    std::set<double> sizes;
    for (const SceneReaction& r : d.scene.reactions) {
        if (!r.label || !r.type || *r.type != "force" || (r.value && *r.value == 0.0)) continue;
        const auto it = d.view.node.find(r.node);
        if (it == d.view.node.end()) continue;
        const Pt J = d.view.p(it->second);
        // Its direction on the page (y down).
        const Pt u{r.dx.value_or(0.0), -r.dy.value_or(0.0)};
        const double un = std::hypot(u.x, u.y);
        const Arrow* own = nullptr;
        double own_d = 1e300;
        for (const Arrow& a : reactions) {
            const Pt v{a.tip.x - a.tail.x, a.tip.y - a.tail.y};
            const double vn = std::hypot(v.x, v.y);
            if (un == 0.0 || vn == 0.0 || std::fabs(u.x * v.x + u.y * v.y) < 0.97 * un * vn) continue;
            const double dj = to_segment(J, a.tail, a.tip);
            if (dj < own_d) own_d = dj, own = &a;
        }
        if (own == nullptr) {
            out << "  \"" << *r.label << "\" has no arrow\n";
            continue;
        }
        for (const Op* t : texts_of(d.ops)) {
            if (t->text != *r.label) continue;
            sizes.insert(t->font.size);
            if (seen != nullptr) ++*seen;
            const double mine = box_to_segment(t->box, own->tail, own->tip);
            if (mine > reach * d.s)
                out << "  \"" << t->text << "\" is " << mine << " px from its arrow\n";
            for (const Arrow& a : reactions)
                if (support_of(a) != r.node && box_to_segment(t->box, a.tail, a.tip) + 0.5 < mine)
                    out << "  \"" << t->text << "\" is nearer another support's arrow than its own\n";
            // The values of one support may stand together between its
            // arrows, each still nearer its own arrow than its neighbour's
            // ("Ax" under its arrow and beside the Ay arrow reads as Ay's).
            for (const Arrow& a : reactions)
                if (&a != own && support_of(a) == r.node && !(mine < box_to_segment(t->box, a.tail, a.tip)))
                    out << "  \"" << t->text << "\" is " << mine << " px from its arrow, "
                        << box_to_segment(t->box, a.tail, a.tip) << " px from another arrow of its support\n";
            // Nor runs into another arrow's head (9 px long, 4 px either
            // side of the shaft): a visible gap of 6 px (times s) off its
            // outline at least.
            for (const Arrow& a : reactions) {
                if (&a == own) continue;
                const double L = std::hypot(a.tip.x - a.tail.x, a.tip.y - a.tail.y);
                if (L == 0.0) continue;
                const Pt u{(a.tip.x - a.tail.x) / L, (a.tip.y - a.tail.y) / L}, n{-u.y, u.x};
                const Pt back{a.tip.x - 9.0 * d.s * u.x, a.tip.y - 9.0 * d.s * u.y};
                const Pt left{back.x + 4.0 * d.s * n.x, back.y + 4.0 * d.s * n.y};
                const Pt right{back.x - 4.0 * d.s * n.x, back.y - 4.0 * d.s * n.y};
                const double off = std::min({box_to_segment(t->box, a.tip, left), box_to_segment(t->box, left, right),
                                             box_to_segment(t->box, right, a.tip)});
                if (off < 6.0 * d.s)
                    out << "  \"" << t->text << "\" stands " << off << " px off the head of another arrow\n";
            }
        }
    }
    if (sizes.size() > 1) out << "  the reaction values are written in " << sizes.size() << " sizes\n";
    return out.str();
}

// The texts that reach the figure's edge, where the last letters of a
// value are cut off: each keeps 2 px (times s) inside it.
std::string edge_faults(const Drawing& d) {
    std::ostringstream out;
    const double W = d.W, H = d.H, m = 1.5 * d.s;
    for (const Op* t : texts_of(d.ops))
        if (t->box.x0 < m || t->box.y0 < m || t->box.x1 > W - m || t->box.y1 > H - m)
            out << "  \"" << t->text << "\" reaches the edge of the figure (" << t->box.x0 << ", " << t->box.y0
                << ", " << t->box.x1 << ", " << t->box.y1 << " in " << W << " x " << H << ")\n";
    return out.str();
}

// --- cables -----------------------------------------------------------------------

// A cable's free body draws its uniform load: an arrow down on every
// segment, the intensity given.  Parabolic cable of 40 m span, B 6 m
// above A, 5 m sag, 12 kN/m; and a level one of 60 m, 4.5 m sag, 14 kN/m.
TEST(CableFigures, TheFreeBodyDrawsTheUniformLoad) {
    for (const auto& [model, intensity] : {std::pair{hung_cable(40.0, 6.0, 8, 5.0, 12.0), "12.00 kN/m"},
                                           std::pair{hung_cable(60.0, 0.0, 10, 4.5, 14.0), "14.00 kN/m"}}) {
        const auto [doc, why] = solved(model, "cable_analysis");
        ASSERT_TRUE(doc) << why;
        const sch::Figure* f = figure_of_kind(*doc, "fbd");
        ASSERT_NE(f, nullptr);
        for (const Drawing& d : drawings(*f)) {
            const Palette pal;
            int down = 0;
            for (const Arrow& a : arrows_of(d.ops))
                if (a.color == pal.load && a.tip.y > a.tail.y && std::fabs(a.tip.x - a.tail.x) < 0.5) ++down;
            EXPECT_GE(down, static_cast<int>(d.scene.members.size())) << d.where;
            bool given = false;
            for (const Op* t : texts_of(d.ops))
                if (t->text.find(intensity) != std::string::npos) given = true;
            EXPECT_TRUE(given) << d.where << ": no " << intensity;
        }
    }
}

// A cable's uniform load is one load over the span: its intensity is
// named once (beside it, or by its name with the value in the legend),
// clear of the cable and of every other text, in the problem figure and
// the free body alike.  40 m in eight 5 m segments, B 5 m higher, 12 kN/m;
// a level 60 m cable of ten segments, 14 kN/m; and the shallow 46 m one of
// ten segments, 4 kN/m, whose arrows stand close.
TEST(CableFigures, AUniformLoadIsNamedOnceClearOfTheCable) {
    struct Case {
        std::string name;
        ms::StructuralModel model;
    };
    std::vector<double> shallow;
    for (int k = 0; k <= 10; ++k) shallow.push_back(4.6 * k);
    const std::vector<Case> cases{
        {"40 m, B 5 m higher", cable_through({0, 5, 10, 15, 20, 25, 30, 35, 40}, 5.0, 6.0, 12.0)},
        {"60 m level", hung_cable(60.0, 0.0, 10, 4.5, 14.0)},
        {"46 m shallow", cable_through(shallow, 0.0, 2.76, 4.0)},
    };
    const Palette pal;
    for (const Case& c : cases) {
        const auto [doc, why] = solved(c.model, "cable_analysis");
        ASSERT_TRUE(doc) << why;
        const sch::Figure* fbd = figure_of_kind(*doc, "fbd");
        ASSERT_TRUE(doc->problem.figure && fbd != nullptr);
        for (const sch::Figure* f : {&*doc->problem.figure, fbd})
            for (const Drawing& d : drawings(*f)) {
                std::ostringstream out;
                int names = 0, values = 0;
                const auto texts = texts_of(d.ops);
                for (const Op* t : texts) {
                    if (t->color != pal.load || (t->text != "w" && t->text.rfind("w = ", 0) != 0)) continue;
                    ++(t->text == "w" ? names : values);
                    for (const auto& [p, q] : members_of(d))
                        if (box_to_segment(t->box, p, q) < 2.0 * d.s) out << "  \"" << t->text << "\" meets a segment\n";
                    for (const Op* u : texts)
                        if (u != t && gap(t->box, u->box) < 2.0 * d.s)
                            out << "  \"" << t->text << "\" touches \"" << u->text << "\"\n";
                }
                if (names > 1 || values != 1)
                    out << "  the load is named " << names << " times and its value written " << values << " times\n";
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
    }
}

// A cable's free body draws each level reaction on its line of action, at
// its support's level, with its head or tail by the joint (as a vertical
// reaction's is below it), not under the support's base where it would
// point at the base.  The hung cables of the text, loaded by 12 kN/m and
// by point loads, and one with B 3 m lower than A.
TEST(CableFigures, TheFreeBodyDrawsEachLevelReactionToItsJoint) {
    const std::vector<std::pair<std::string, ms::StructuralModel>> cases{
        {"12 kN/m, B 5 m higher", cable_through({0, 5, 10, 15, 20, 25, 30, 35, 40}, 5.0, 6.0, 12.0)},
        {"four loads, B 5 m higher", cable_through({0, 8, 14, 20, 28, 40}, 5.0, 6.0, 0.0, {10.0, 15.0, 20.0, 12.0})},
        {"three loads, B 3 m lower", hung_cable(16.0, -3.0, 4, 3.0, 0.0, {12.0, 16.0, 10.0})},
    };
    const Palette pal;
    for (const auto& [name, model] : cases) {
        const auto [doc, why] = solved(model, "cable_analysis");
        ASSERT_TRUE(doc) << why;
        const sch::Figure* f = figure_of_kind(*doc, "fbd");
        ASSERT_NE(f, nullptr);
        for (const Drawing& d : drawings(*f)) {
            std::ostringstream out;
            int level = 0;
            for (const Arrow& a : arrows_of(d.ops)) {
                if (a.color != pal.react || std::fabs(a.tip.y - a.tail.y) > 0.5) continue;
                ++level;
                // Its support: the supported joint nearest it.
                double nearest = 1e300;
                Pt J{};
                for (const SceneSupport& sup : d.scene.supports) {
                    const Pt q = d.view.p(d.view.at_node(sup.node));
                    if (const double g = to_segment(q, a.tail, a.tip); g < nearest) nearest = g, J = q;
                }
                const double end = std::min(std::hypot(a.tip.x - J.x, a.tip.y - J.y), std::hypot(a.tail.x - J.x, a.tail.y - J.y));
                if (std::fabs(a.tip.y - J.y) > 1.0 || end > 20.0 * d.s)
                    out << "  a level reaction runs " << a.tip.y - J.y << " px below its joint, its end " << end
                        << " px from it\n";
            }
            EXPECT_EQ(level, 2) << name << ", " << d.where;
            EXPECT_EQ(out.str(), "") << name << ", " << d.where;
        }
    }
}

// A free body has its supports replaced by their reactions: it draws no
// support in ink (at most a faint outline), while the figures that are no
// free body (the structure and its loading, the structure with the
// calculated reactions) draw them as ever.  Each figure is drawn again
// without its supports: a free body's ink is the same, any other's less.
// A beam, a frame, a truss and a cable.
TEST(FreeBodies, DrawTheirSupportsAsAFaintOutlineOnly) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
    } cases[] = {
        {"continuous beam", test_support::continuous_beam_with_a_couple(), "slope_deflection"},
        {"portal frame", test_support::storey_frame(1, 1, 3.5, 6.0, 10.0), "direct_stiffness"},
        {"Pratt truss", test_support::pratt_truss(), "method_of_joints"},
        {"cable", cable_through({0, 5, 10, 15, 20, 25, 30, 35, 40}, 5.0, 6.0, 12.0), "cable_analysis"},
    };
    const Palette pal;
    const auto ink = [&](const core::Value& scene) {
        auto [canvas, band] = dt::render_on(scene, 620, 330, 1.0, {}, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        std::vector<std::string> out;
        for (const Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops) {
            if (op.kind == "text" || op.color != pal.ink) continue;
            std::ostringstream o;
            o << op.kind;
            for (const Pt& p : op.pts) o << " " << std::lround(p.x) << "," << std::lround(p.y);
            out.push_back(o.str());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const auto& c : cases) {
        const auto [doc, why] = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        std::vector<const sch::Figure*> figures = test_support::figures_of(*doc);
        if (doc->problem.figure) figures.push_back(&*doc->problem.figure);
        int free_bodies = 0, others = 0;
        for (const sch::Figure* f : figures) {
            const bool free_body = f->caption.find("Free-body diagram") != std::string::npos &&
                                   f->caption.find("of joint") == std::string::npos;
            const bool whole = f->kind == "structure" || f->caption.find("calculated reactions") != std::string::npos;
            if (!free_body && !whole) continue;
            core::Value bare = f->scene.value();
            bare[solution::scene_keys::SUPPORTS] = core::Value(core::Value::List{});
            const bool same = ink(f->scene.value()) == ink(bare);
            if (free_body) {
                ++free_bodies;
                EXPECT_TRUE(same) << c.name << ": \"" << f->caption << "\" draws its supports in ink";
            } else {
                ++others;
                EXPECT_FALSE(same) << c.name << ": \"" << f->caption << "\" draws no supports";
            }
        }
        EXPECT_GE(free_bodies, 1) << c.name;
        EXPECT_GE(others, 1) << c.name;
    }
}

// The gap between two segments (0 where they cross).
double segment_gap(Pt p, Pt q, Pt u, Pt v) {
    if (shafts_cross(p, q, u, v)) return 0.0;
    return std::min({to_segment(p, u, v), to_segment(q, u, v), to_segment(u, p, q), to_segment(v, p, q)});
}

// A beam of two 5 m spans on a roller at A, a pin at B and a roller at C,
// 20 kN at 45 degrees 2.5 m into AB: B takes the level component.
ms::StructuralModel beam_pinned_inside() {
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 10, 0)},
        {test_support::beam_member(1, 1, 2), test_support::beam_member(2, 2, 3)},
        {ms::Support(1, "roller"), ms::Support(2, "pin"), ms::Support(3, "roller")}, {},
        {test_support::point_load(1, 1, 2.5, 20.0, std::sqrt(0.5), -std::sqrt(0.5))});
}

// A free body has its supports replaced by their reactions, which act at
// the joints: a level reaction lies on its joint's level, one end within
// 30 px (times s) of the joint, on a side where no member runs (left of
// the end of a beam, outside a portal's columns rather than towards the
// neighbouring one, inside where the storey's dimension stands outside;
// left of a truss's bearing, shorter, between its chord and the dimension
// of its depth).  Only where both sides are taken (a pin inside a beam)
// does it run below the joint, under the faint support.  Either way it
// meets no member and no dimension line.
TEST(FreeBodies, DrawEachLevelReactionAtItsJointClearOfTheMembers) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
        std::map<std::string, std::string> side;  // joint: "left", "right" or "below"
    } cases[] = {
        {"continuous beam", test_support::continuous_beam_with_a_couple(), "slope_deflection", {{"A", "left"}}},
        {"Pratt truss", test_support::pratt_truss(), "method_of_joints", {{"A", "left"}}},
        {"US Pratt", test_support::us_pratt_on_a_leaning_roller(), "method_of_joints", {{"A", "left"}}},
        {"beam pinned at B", beam_pinned_inside(), "slope_deflection", {{"B", "below"}}},
        {"portal frame", test_support::storey_frame(1, 1, 3.5, 6.0, 10.0), "direct_stiffness",
         {{"A", "right"}, {"B", "right"}}},
    };
    const Palette pal;
    for (const auto& c : cases) {
        const auto [doc, why] = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        int free_bodies = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->caption.find("Free-body diagram") == std::string::npos ||
                f->caption.find("of joint") != std::string::npos)
                continue;
            ++free_bodies;
            for (const Drawing& d : drawings(*f)) {
                std::ostringstream out;
                std::set<std::string> seen;
                for (const Arrow& a : arrows_of(d.ops)) {
                    if (a.color != pal.react || std::fabs(a.tip.y - a.tail.y) > 0.5) continue;
                    // (A moment's arc ends in a head on a shaft of a pixel
                    // or two, which may lie level.)
                    if (std::hypot(a.tip.x - a.tail.x, a.tip.y - a.tail.y) < 20.0 * d.s) continue;
                    // Its joint: the supported one nearest it.
                    std::string joint;
                    double nearest = 1e300;
                    for (const SceneSupport& sup : d.scene.supports)
                        if (const double g = to_segment(d.view.p(d.view.at_node(sup.node)), a.tail, a.tip); g < nearest)
                            nearest = g, joint = sup.node;
                    const auto want = c.side.find(joint);
                    if (want == c.side.end()) {
                        out << "  a level reaction at " << joint << "\n";
                        continue;
                    }
                    seen.insert(joint);
                    const Pt J = d.view.p(d.view.at_node(joint));
                    const double lo = std::min(a.tail.x, a.tip.x), hi = std::max(a.tail.x, a.tip.x);
                    const std::string side = std::fabs(a.tip.y - J.y) > 1.0 ? "below" : hi <= J.x ? "left" : "right";
                    const double end = std::min(std::fabs(lo - J.x), std::fabs(hi - J.x));
                    if (side != want->second || (side != "below" && end > 30.0 * d.s) ||
                        (side == "below" && a.tip.y < J.y))
                        out << "  the level reaction at " << joint << " runs " << side << " of it (" << a.tail.x << ", "
                            << a.tail.y << " to " << a.tip.x << ", " << a.tip.y << "; the joint at " << J.x << ", " << J.y
                            << "), not " << want->second << "\n";
                    for (const auto& [p, q] : members_of(d))
                        if (const double g = segment_gap(a.tail, a.tip, p, q); g < 3.0 * d.s)
                            out << "  the level reaction at " << joint << " comes " << g << " px near a member\n";
                    for (const Op& op : d.ops)
                        if (op.kind == "line" && op.color == pal.dim && op.pts.size() == 2)
                            if (const double g = segment_gap(a.tail, a.tip, op.pts[0], op.pts[1]); g < 3.0 * d.s)
                                out << "  the level reaction at " << joint << " comes " << g
                                    << " px near a dimension line\n";
                }
                for (const auto& [joint, side] : c.side)
                    if (seen.count(joint) == 0) out << "  no level reaction drawn at " << joint << "\n";
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        }
        EXPECT_GE(free_bodies, 1) << c.name;
    }
}

// A cable's problem figure dimensions its sag: a vertical dimension line
// from the chord down to the cable at the sag point (or just beside it,
// clear of a load there), its length written beside it.  A shallow cable
// of ten segments under its load's arrows all along it (46 m, 2.76 m sag,
// 4 kN/m: the arrows stand 18 px apart in the PDF) gives it in the legend,
// with its symbol under the cable where the joint letters leave room.
TEST(CableFigures, TheProblemFigureDimensionsTheSag) {
    struct Sag {
        ms::StructuralModel model;
        double span, rise, sag;
        const char* label;
    };
    for (const Sag& c : {Sag{hung_cable(40.0, 6.0, 8, 5.0, 12.0), 40.0, 6.0, 5.0, "f = 5.00 m"},
                         Sag{hung_cable(60.0, 0.0, 10, 4.5, 14.0), 60.0, 0.0, 4.5, "f = 4.50 m"},
                         Sag{hung_cable(16.0, 3.0, 4, 3.0, 0.0, {12.0, 16.0, 10.0}), 16.0, 3.0, 3.0, "f = 3.00 m"},
                         Sag{hung_cable(46.0, 0.0, 10, 2.76, 4.0), 46.0, 0.0, 2.76, "f = 2.76 m"}}) {
        const auto [doc, why] = solved(c.model, "cable_analysis");
        ASSERT_TRUE(doc) << why;
        ASSERT_TRUE(doc->problem.figure);
        const Palette pal;
        for (const Drawing& d : drawings(*doc->problem.figure)) {
            const double x = c.span / 2.0;
            const Pt chord = d.view.p(x, c.rise / 2.0), low = d.view.p(x, c.rise / 2.0 - c.sag);
            const Op* line = nullptr;
            for (const Op& op : d.ops)
                if (op.kind == "line" && op.color == pal.dim && op.pts.size() == 2 &&
                    std::fabs(op.pts[0].x - op.pts[1].x) < 0.5 && std::fabs(op.pts[0].x - chord.x) < 20.0 * d.s &&
                    std::fabs(std::min(op.pts[0].y, op.pts[1].y) - chord.y) < 1.5 &&
                    std::fabs(std::max(op.pts[0].y, op.pts[1].y) - low.y) < 1.5)
                    line = &op;
            ASSERT_NE(line, nullptr) << d.where << ": no dimension line from the chord to the cable at the sag point";
            // Its text beside it, or where the loads leave no room, its
            // symbol beside it and its text in the legend.
            // (The symbol alone may stand under the cable, below the line's
            // lower end, where the load's arrows stand all along it.)
            bool beside = false, symbol = false, legend = false;
            for (const Op* t : texts_of(d.ops)) {
                const double off = box_to_segment(t->box, line->pts[0], line->pts[1]);
                const bool near = off < 30.0 * d.s;
                if (t->color != pal.dim) continue;
                if (t->text == c.label) (near ? beside : legend) = true;
                if (t->text == "f" && off < 60.0 * d.s) symbol = true;
            }
            // Where not even the symbol has a free place clear of the
            // load's arrows and the joint letters, the legend alone gives it.
            const bool labelled = beside || (symbol && legend) || legend;
            EXPECT_TRUE(labelled) << d.where << ": the sag's " << c.label << " is not beside its line";
        }
    }
}

// A cable under point loads alone writes its largest tension beside the
// support where the text says it acts.  16 m span, B 3 m above A, 12, 16
// and 10 kN at the quarter points, 3 m sag at mid-span: by moments about
// D (mid-span) of the part on its left, H·3 = Ay·8 − 12·4 with
// Ay·16 = 12·12 + 16·8 + 10·4 − H·3, so H = 36 kN and By = 25.25 kN;
// T_max = sqrt(36² + 25.25²) = 43.97 kN at B.
TEST(CableFigures, APointLoadedCableShowsItsLargestTensionWhereItActs) {
    const auto [doc, why] = solved(hung_cable(16.0, 3.0, 4, 3.0, 0.0, {12.0, 16.0, 10.0}), "cable_analysis");
    ASSERT_TRUE(doc) << why;
    // The tension is 43.97 kN all along E-B: the text gives the support
    // B (x = 16 m) as where it acts.
    std::string stated;
    for (const std::string& t : doc->iter_text())
        if (t.find("T_{max} = 43.97") != std::string::npos && t.find("mathrm{at}") != std::string::npos) stated = t;
    ASSERT_NE(stated, "");
    EXPECT_NE(stated.find("x = 16.00"), std::string::npos) << stated;
    const sch::Figure* f = figure_of_kind(*doc, "member_force");
    ASSERT_NE(f, nullptr);
    for (const Drawing& d : drawings(*f)) {
        const Pt A = d.view.p(d.view.at_node("A")), B = d.view.p(d.view.at_node("B"));
        bool shown = false;
        for (const Op* t : texts_of(d.ops))
            if (t->text == "Tmax = 43.97 kN") {
                shown = true;
                EXPECT_LT(distance(t->box, B), 40.0 * d.s) << d.where;
                EXPECT_LT(distance(t->box, B), distance(t->box, A)) << d.where;
            }
        EXPECT_TRUE(shown) << d.where;
    }
}

// Cables under point loads, hung at different heights: the one of the
// text and cables drawn from a seeded generator.  In every figure the
// load values stand clear of one another, a horizontal reaction's arrow
// crosses no segment, and each reaction's value stands beside its own
// arrow.
TEST(CableFigures, TheLoadsAndReactionsOfAPointLoadedCableReadAsTheirOwn) {
    struct Hung {
        std::string name;
        ms::StructuralModel model;
    };
    std::vector<Hung> cables;
    cables.push_back({"16 m, B 3 m higher", hung_cable(16.0, 3.0, 4, 3.0, 0.0, {12.0, 16.0, 10.0})});
    cables.push_back({"16 m, B 3 m lower", hung_cable(16.0, -3.0, 4, 3.0, 0.0, {12.0, 16.0, 10.0})});
    std::mt19937 rng(82);
    for (int k = 0; k < 6; ++k) {
        std::uniform_int_distribution<int> seg(3, 6), load(4, 20);
        std::uniform_real_distribution<double> span(10.0, 30.0), rise(-0.3, 0.3), sag(0.08, 0.2);
        const double L = std::round(span(rng));
        const double h = std::round(rise(rng) * L), f = std::round(sag(rng) * L * 2.0) / 2.0;
        const int n = seg(rng);
        std::vector<double> loads;
        for (int j = 1; j < n; ++j) loads.push_back(load(rng));
        std::ostringstream name;
        name << "seeded " << k << ": " << L << " m, rise " << h << " m, sag " << f << " m, " << n << " segments";
        cables.push_back({name.str(), hung_cable(L, h, n, f, 0.0, loads)});
    }
    const Palette pal;
    for (const Hung& c : cables) {
        const auto [doc, why] = solved(c.model, "cable_analysis");
        ASSERT_TRUE(doc) << c.name << ": " << why;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            for (const Drawing& d : drawings(*f)) {
                std::ostringstream out;
                std::vector<const Op*> loads;
                for (const Op* t : texts_of(d.ops))
                    if (t->color == pal.load && t->text.find(" = ") != std::string::npos) loads.push_back(t);
                for (std::size_t a = 0; a < loads.size(); ++a)
                    for (std::size_t b = a + 1; b < loads.size(); ++b)
                        if (gap(loads[a]->box, loads[b]->box) < 3.0 * d.s)
                            out << "  \"" << loads[a]->text << "\" and \"" << loads[b]->text << "\" touch\n";
                const auto segs = members_of(d);
                for (const Arrow& a : arrows_of(d.ops)) {
                    if (a.color != pal.react || std::fabs(a.tip.y - a.tail.y) > 0.5) continue;
                    for (const auto& [p, q] : segs)
                        if (shafts_cross(a.tail, a.tip, p, q) || to_segment(a.tail, p, q) < 2.0 * d.s)
                            out << "  a horizontal reaction's arrow crosses a segment\n";
                }
                out << reaction_label_faults(d, 24.0);
                out << edge_faults(d);
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        }
    }
}

// --- trusses ------------------------------------------------------------------------

// The reaction values of a truss each stand beside their own arrow, in one
// size, and no bar force stands at the tail or the head of an arrow (of a
// load or a reaction), where it would read as that force's value.
// K-truss of 4 panels of 3 m, 4 m deep, 30 kN at each inner bottom joint
// and 12 kN sideways at its top left joint (Ax = 12 kN); Howe truss of 6
// panels of 3 m, 3 m deep, on a roller whose reaction leans at 75 degrees
// (Ax = By·cot 75° ... its horizontal part taken by the pin).
TEST(TrussFigures, TheReactionValuesAndBarForcesReadAsTheirOwn) {
    struct TrussCase {
        std::string name;
        ms::StructuralModel model;
        std::string method;
    };
    const std::vector<TrussCase> cases{
        {"K-truss with a sideways load", k_truss_pushed(), "method_of_joints"},
        {"K-truss with a sideways load by stiffness", k_truss_pushed(), "direct_stiffness"},
        {"Howe truss on an inclined roller", truss("Bridge:Howe", 6, 18.0, 3.0, 10.0, 75.0), "method_of_joints"},
        {"Howe truss on an inclined roller by stiffness", truss("Bridge:Howe", 6, 18.0, 3.0, 10.0, 75.0),
         "direct_stiffness"},
    };
    const Palette pal;
    int labels = 0, bar_forces = 0;
    for (const TrussCase& c : cases) {
        const auto [doc, why] = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            for (const Drawing& d : drawings(*f)) {
                if (d.scene.joint) continue;
                std::ostringstream out;
                out << reaction_label_faults(d, 24.0, &labels);
                for (const Op* t : texts_of(d.ops)) {
                    if (t->font.family != "sans") continue;
                    ++bar_forces;
                    for (const Arrow& a : arrows_of(d.ops)) {
                        if (a.color != pal.react && a.color != pal.load) continue;
                        if (distance(t->box, a.tail) < 8.0 * d.s || distance(t->box, a.tip) < 4.0 * d.s)
                            out << "  the bar force \"" << t->text << "\" stands at the end of an arrow\n";
                    }
                }
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        }
    }
    EXPECT_GT(labels, 40);
    EXPECT_GT(bar_forces, 40);
    std::printf("%d reaction values and %d bar forces looked at\n", labels, bar_forces);
}

// --- beams -------------------------------------------------------------------------

// A continuous beam of 4, 6 and 5 m spans and a 1.5 m overhang, on a pin
// at A and rollers at B, C, D: 5 to 15 kN/m over AB, 30 kN·m
// counter-clockwise 2.5 m into BC, 20 kN at 60° below the level 2 m into
// CD.  By hand: Ax = 10 kN to the left, Ay = 14.76, By = 31.24, Cy = 4.70,
// Dy = 6.62 kN.  Every figure that draws the reactions (the free body,
// the reactions, each section cut) writes each of them beside its own
// arrow, every figure in one size; the Ax arrow starts at A, on the open
// side of the beam, not under span AB.
TEST(ReactionLabels, AContinuousBeamWritesEveryReactionBesideItsArrowInOneSize) {
    const ms::StructuralModel beam = test_support::continuous_beam_with_a_couple();
    const auto [doc, why] = solved(beam, "slope_deflection");
    ASSERT_TRUE(doc) << why;
    const Palette pal;
    std::set<double> page_sizes;
    int figures = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        for (const Drawing& d : drawings(*f)) {
            if (d.scene.reactions.empty() || d.scene.diagram) continue;
            ++figures;
            std::ostringstream out;
            out << reaction_label_faults(d, 24.0);
            for (const Op* t : texts_of(d.ops)) {
                if (t->text.find("reaction label") != std::string::npos) out << "  \"" << t->text << "\"\n";
                if (d.s == 2.0 && t->color == pal.react && t->text.find(" = ") != std::string::npos)
                    page_sizes.insert(t->font.size);
            }
            // The level arrow at A lies left of A (the beam runs right).
            const Pt A = d.view.p(d.view.at_node("A"));
            for (const Arrow& a : arrows_of(d.ops))
                if (a.color == pal.react && std::fabs(a.tail.y - a.tip.y) < 0.5 &&
                    std::max(a.tail.x, a.tip.x) > A.x + 1.0)
                    out << "  the Ax arrow runs under span AB (" << a.tail.x << " to " << a.tip.x << ", A at " << A.x
                        << ")\n";
            EXPECT_EQ(out.str(), "") << d.where;
        }
    }
    EXPECT_GT(figures, 6);
    EXPECT_EQ(page_sizes.size(), 1u) << "the reaction values are written in " << page_sizes.size()
                                     << " sizes across the figures";
}

// A beam's level reaction at either end has its value written in the
// figure's usual size, inside the figure: the margin on that side holds
// it.  A 6 m beam under 300 kN at 45 degrees at mid-span, pinned at its
// left end and, mirrored, at its right (by hand the level reaction is
// 300 cos 45 = 212.13 kN either way).
TEST(ReactionLabels, ALevelReactionAtEitherEndOfABeamIsWrittenInTheUsualSize) {
    const auto beam = [](bool pin_left) {
        return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                                   {ms::Support(1, pin_left ? "pin" : "roller"), ms::Support(2, pin_left ? "roller" : "pin")},
                                   {}, {test_support::point_load(1, 1, 3.0, 300.0, std::sqrt(0.5), -std::sqrt(0.5))});
    };
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* joint;
    } cases[] = {{"pinned at the left", beam(true), "A"}, {"pinned at the right", beam(false), "B"}};
    const Palette pal;
    for (const auto& c : cases) {
        const auto [doc, why] = solved(c.model, "slope_deflection");
        ASSERT_TRUE(doc) << c.name << ": " << why;
        int solved_values = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f)) {
                if (d.scene.reactions.empty() || d.scene.diagram) continue;
                std::ostringstream out;
                for (const SceneReaction& r : d.scene.reactions) {
                    if (r.node != c.joint || !r.label || std::fabs(r.dy.value_or(0.0)) > 0.5) continue;
                    const Op* value = nullptr;
                    for (const Op* t : texts_of(d.ops))
                        if (t->text == *r.label && t->color == pal.react) value = t;
                    if (value == nullptr) {
                        out << "  \"" << *r.label << "\" is left out\n";
                        continue;
                    }
                    if (value->font.size != std::trunc(12.0 * d.s))
                        out << "  \"" << *r.label << "\" is written at " << value->font.size << " px\n";
                    if (value->text.find("212.13") != std::string::npos) ++solved_values;
                }
                out << edge_faults(d);
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        EXPECT_GE(solved_values, 2) << c.name << ": the solved level reaction (212.13 kN) is drawn in no figure";
    }
}

// The reactions of a truss on a leaning roller, solved in kip, are written
// in the size of the figure's other labels in every figure that draws
// them, at the page's size too.  Six 12 ft panels, 10 kip down at L1..L5,
// 5 kip sideways at U1: by hand the roller's 29.83 kip has its level part
// 14.92 kip to the right, so Ax = 5 + 14.92 = 19.91 kip to the left, and
// Ay = 50 - 25.83 = 24.17 kip.
TEST(ReactionLabels, ATrussOnALeaningRollerWritesItsReactionsInTheFiguresSize) {
    const auto [doc, why] = solved(test_support::us_pratt_on_a_leaning_roller(), "method_of_joints", true);
    ASSERT_TRUE(doc) << why;
    const Palette pal;
    std::set<std::string> values;
    for (const sch::Figure* f : test_support::figures_of(*doc))
        for (const Drawing& d : drawings(*f)) {
            if (d.scene.reactions.empty() || d.scene.diagram || d.scene.joint) continue;
            std::ostringstream out;
            for (const SceneReaction& r : d.scene.reactions) {
                if (!r.label) continue;
                const Op* value = nullptr;
                for (const Op* t : texts_of(d.ops))
                    if (t->text == *r.label && t->color == pal.react) value = t;
                if (value == nullptr) {
                    out << "  \"" << *r.label << "\" is left out\n";
                    continue;
                }
                if (value->font.size != std::trunc(12.0 * d.s))
                    out << "  \"" << *r.label << "\" is written at " << value->font.size << " px\n";
                for (const char* v : {"19.91", "24.17", "29.83"})
                    if (value->text.find(v) != std::string::npos) values.insert(v);
            }
            out << edge_faults(d);
            EXPECT_EQ(out.str(), "") << d.where;
        }
    EXPECT_EQ(values.size(), 3u) << "the solved reactions are not all drawn";
}

// --- units ------------------------------------------------------------------------

// A structure solved in US units draws every value of every figure in kip
// and ft, with its unit: no kN, no metres, and a member-force figure says
// its forces are in kip.
TEST(UsUnitFigures, EveryValueIsDrawnInKipAndFeet) {
    const double ft = 0.3048;
    struct UsCase {
        std::string name;
        ms::StructuralModel model;
        std::string method;
    };
    const std::vector<UsCase> cases{
        {"Warren truss by joints", truss("Bridge:Warren", 4, 12.0, 3.0, 10.0), "method_of_joints"},
        {"Howe truss by sections", truss("Bridge:Howe", 6, 18.0, 3.0, 10.0), "method_of_sections"},
        {"K-truss by stiffness", k_truss_pushed(), "direct_stiffness"},
        {"parabolic cable", hung_cable(120 * ft, 18 * ft, 8, 15 * ft, 1.2 * 4.4482216152605 / ft), "cable_analysis"},
        {"cable under point loads",
         hung_cable(48 * ft, 9 * ft, 4, 9 * ft, 0.0, {3 * 4.4482216152605, 4 * 4.4482216152605, 2 * 4.4482216152605}),
         "cable_analysis"},
    };
    static const std::regex metres(R"(\d m\b|\bkN\b|kN/m|kN·m)");
    static const std::regex number(R"(\d+\.\d+)");
    for (const UsCase& c : cases) {
        const auto [doc, why] = solved(c.model, c.method, true);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        std::set<std::string> stated;
        for (const std::string& t : doc->iter_text())
            for (auto it = std::sregex_iterator(t.begin(), t.end(), number); it != std::sregex_iterator(); ++it)
                stated.insert(it->str());
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            const Scene scene = read_scene(f->scene.value());
            for (const Drawing& d : drawings(*f)) {
                std::ostringstream out;
                for (const Op* t : texts_of(d.ops)) {
                    if (std::regex_search(t->text, metres)) out << "  draws \"" << t->text << "\" in SI\n";
                    // A value is one the text states (the dimension lines
                    // give the lengths of the figure).
                    if (t->color == Palette{}.dim) continue;
                    for (auto it = std::sregex_iterator(t->text.begin(), t->text.end(), number);
                         it != std::sregex_iterator(); ++it)
                        if (stated.count(it->str()) == 0) out << "  draws \"" << t->text << "\", unstated\n";
                }
                out << edge_faults(d);
                if (scene.axial && scene.axial_labels) {
                    bool titled = false;
                    for (const Op* t : texts_of(d.ops))
                        if (t->text == "Forces (kip)") titled = true;
                    if (!titled) out << "  the member forces are not said to be in kip\n";
                }
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        }
    }
}

// A Pratt truss in US units on a roller whose reaction leans at 60°, with a
// sideways load at its top left joint (so Ax is not zero), solved by joints:
// every figure that draws the reactions writes each one's value (none is
// left out where the figure has room for it), and in the member-force
// figure each bar's force stands nearer its own bar than any other bar
// or a reaction's arrow (where it would read as that reaction's value).
// Each bar's (or cable segment's) value reads as its own: nearer its own
// member than any other, by its edge, a gap (2 px times s) off every other
// member, farther from every reaction's arrow than from its member, and a
// gap off every other text.  Every reaction is labelled (and, in the test,
// beside its own arrow).
std::string member_value_faults(const Drawing& d) {
    std::ostringstream out;
    const std::vector<const Op*> texts = texts_of(d.ops);
    for (const Op* t : texts)
        if (t->text.find("reaction label") != std::string::npos && t->text.find("left out") != std::string::npos)
            out << "  " << d.where << ": \"" << t->text << "\"\n";
    if (!d.scene.axial || !d.scene.axial_labels) return out.str();
    const auto segments = members_of(d);
    const auto arrows = arrows_of(d.ops);
    for (const Op* t : texts) {
        const std::set<std::size_t> own = figure_test::valued_by(d.scene, t->text);
        if (own.empty()) continue;
        double mine = 1e300, other = 1e300;
        std::size_t nearest = 0;
        for (std::size_t k = 0; k < segments.size(); ++k) {
            const double g = box_to_segment(t->box, segments[k].first, segments[k].second);
            if (own.count(k) != 0) mine = std::min(mine, g);
            else if (g < other) other = g, nearest = k;
        }
        // A value on a leader from its own member reads by the leader.
        const bool led = figure_test::led_to_own(d.ops, *t, own, segments, d.s);
        if ((other <= mine && !led) || other < 2.0 * d.s)
            out << "  " << d.where << ": \"" << t->text << "\" stands " << mine << " px from its member and "
                << other << " px from member " << d.scene.members[nearest].key << "\n";
        // Nor nearer a reaction's arrow, where it reads as that
        // reaction's value.
        if (std::any_of(arrows.begin(), arrows.end(), [&](const Arrow& a) {
                return a.color == Palette{}.react && box_to_segment(t->box, a.tail, a.tip) <= mine;
            }))
            out << "  " << d.where << ": \"" << t->text << "\" stands " << mine
                << " px from its member, nearer a reaction arrow\n";
        for (const Op* u : texts)
            if (u != t && gap(t->box, u->box) < 2.0 * d.s)
                out << "  " << d.where << ": \"" << t->text << "\" touches \"" << u->text << "\"\n";
        // Nor on one line with a joint letter, close beside it, where the
        // two read as one text ("G 20.83 (T)").
        for (const Op* u : texts)
            if (u->color == Palette{}.ink && std::any_of(d.scene.nodes.begin(), d.scene.nodes.end(),
                                                           [&](const SceneNode& n) { return n.key == u->text; })) {
                const double shared = std::min(t->box.y1, u->box.y1) - std::max(t->box.y0, u->box.y0);
                const double across = std::max(t->box.x0 - u->box.x1, u->box.x0 - t->box.x1);
                if (shared > 0.5 * (u->box.y1 - u->box.y0) && across < 4.0 * d.s)
                    out << "  " << d.where << ": \"" << t->text << "\" stands " << across
                        << " px beside the letter " << u->text << "\n";
            }
        // Nor on a support's symbol (its triangle, rollers and hatching
        // below the joint).
        for (const SceneSupport& sup : d.scene.supports) {
            if (std::fabs(sup.angle_deg - 90.0) > 1e-9 || sup.kind == "fixed" || sup.kind == "cable") continue;
            const Pt J = d.view.p(d.view.at_node(sup.node));
            const double deep = sup.kind == "roller" || sup.kind == "link" ? 25.0 : 18.0;
            const Box symbol{J.x - 16.0 * d.s, J.y, J.x + 19.0 * d.s, J.y + deep * d.s};
            if (gap(t->box, symbol) < 1.5 * d.s)
                out << "  " << d.where << ": \"" << t->text << "\" runs on " << sup.node << "'s support\n";
        }
    }
    // The values are written in one size.
    std::set<double> sizes;
    for (const Op* t : texts)
        for (const auto& [key, text] : d.scene.axial_texts)
            if (text == t->text) sizes.insert(t->font.size);
    if (sizes.size() > 1) out << "  " << d.where << ": the member values are written in " << sizes.size() << " sizes\n";
    return out.str();
}

TEST(MemberValues, ATrussOnALeaningRollerAndHungCablesWriteEveryValueAsItsOwn) {
    // Six 12 ft panels, 12 ft deep: L0..L6 along the bottom, U1..U5 along
    // the top; 10 kip down at L1..L5 and 5 kip sideways at U1 (by hand:
    // Ax = 19.91 kip to the left, Ay = 24.17 kip, Bn = 29.83 kip).
    const ms::StructuralModel pratt = test_support::us_pratt_on_a_leaning_roller();
    // Cables over 40 m, B 5 m higher, 6 m sag: 12 kN/m over eight 5 m
    // segments (H = 400 kN), and 10, 15, 20, 12 kN at 8, 14, 20 and 28 m
    // (H = 69.50 kN).
    const auto cable = [](const std::vector<double>& xs, double w, const std::vector<double>& points) {
        return cable_through(xs, 5.0, 6.0, w, points);
    };
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
        bool us;
    } cases[] = {
        {"Pratt in kip", pratt, "method_of_joints", true},
        {"cable under 12 kN/m", cable({0, 5, 10, 15, 20, 25, 30, 35, 40}, 12.0, {}), "cable_analysis", false},
        {"cable under four loads", cable({0, 8, 14, 20, 28, 40}, 0.0, {10.0, 15.0, 20.0, 12.0}), "cable_analysis",
         false},
        {"Howe in kip", test_support::us_howe_truss(), "method_of_sections", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [doc, why] = solved(c.model, c.method, c.us);
        ASSERT_TRUE(doc) << why;
        std::string faults;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f)) {
                faults += member_value_faults(d);
                if (!d.scene.joint) faults += reaction_label_faults(d, 24.0);
            }
        EXPECT_EQ(faults, "");
    }
}

}  // namespace

// --- cable problem and shape figures ------------------------------------------------

// A cable's problem figure ticks its span chain at every joint it
// dimensions, but inside a run of equal segments given as one, "8 × 5.00
// m" over the whole run, whose eight parts end at the joints between (a
// part of a run, "2 × 5.00 m" ticked at its ends, would read as one 10 m
// length), and writes the sag's name clear of the load's arrows,
// where it would read as the load's.  40 m span in eight 5 m segments, B
// 5 m higher, 6 m sag, 12 kN/m; and the ten segments of a shallow 46 m
// cable.
// Span 36 m, B 4 m below A; 8, 14, 20 and 10 kN at x = 6, 14, 22 and 30
// m; sag 5 m below the chord at the loaded joint x = 14.  By moments of
// the simple beam: Ay' = (8·30 + 14·22 + 20·14 + 10·6)/36 = 24.67 kN,
// M(14) = 24.67·14 − 8·8 = 281.33 kN·m, so H = 281.33/5 = 56.27 kN; the
// joints hang at y = −4x/36 − M(x)/H.
ms::StructuralModel cable_sagging_at_a_load() {
    return test_support::funicular_cable({0, 6, 14, 22, 30, 36}, {8, 14, 20, 10}, -4.0, 5.0, 14.0);
}

TEST(CableFigures, TheProblemFigureDimensionsEveryJointAndNamesTheSagClearOfTheLoad) {
    struct Case {
        std::string name;
        ms::StructuralModel model;
        std::vector<double> xs;
    };
    std::vector<Case> cases;
    cases.push_back({"40 m in 5 m segments", cable_through({0, 5, 10, 15, 20, 25, 30, 35, 40}, 5.0, 6.0, 12.0),
                     {0, 5, 10, 15, 20, 25, 30, 35, 40}});
    std::vector<double> shallow;
    for (int k = 0; k <= 10; ++k) shallow.push_back(4.6 * k);
    cases.push_back({"46 m in ten segments", cable_through(shallow, 0.0, 2.76, 4.0), shallow});
    cases.push_back({"four point loads, sag at a load", cable_sagging_at_a_load(), {0, 6, 14, 22, 30, 36}});
    const Palette pal;
    for (const Case& c : cases) {
        const auto [doc, why] = solved(c.model, "cable_analysis");
        ASSERT_TRUE(doc) << why;
        ASSERT_TRUE(doc->problem.figure);
        for (const Drawing& d : drawings(*doc->problem.figure)) {
            std::ostringstream out;
            const std::vector<double> ticks = chain_ticks(d);
            const std::vector<SceneDimension> shown = dt::dimension_groups(d.scene, d.view, d.s, FontMeasurer());
            // Inside a run "n × a" from `from` to `to`, at one of its n parts' ends.
            const auto in_run = [&](double x) {
                return std::any_of(shown.begin(), shown.end(), [&](const SceneDimension& g) {
                    const auto times = g.label.find(" \u00d7 ");
                    if (g.axis != "x" || times == std::string::npos || x <= g.from || x >= g.to) return false;
                    const double part = (g.to - g.from) / std::stod(g.label.substr(0, times));
                    const double k = (x - g.from) / part;
                    return std::fabs(k - std::round(k)) < 1e-6;
                });
            };
            for (const double x : c.xs) {
                const double px = d.view.p(x, 0.0).x;
                if (std::none_of(ticks.begin(), ticks.end(), [&](double t) { return std::fabs(t - px) < 1.0; }) &&
                    !in_run(x))
                    out << "  no tick at x = " << x << " m\n";
            }
            // The load's arrows: downward, of the load's colour.
            std::vector<Arrow> down;
            for (const Arrow& a : arrows_of(d.ops))
                if (a.color == pal.load && a.tip.y > a.tail.y + 4.0 && std::fabs(a.tip.x - a.tail.x) < 0.5)
                    down.push_back(a);
            // (A point load at the sag point: its arrow runs along the sag
            // line, and a text beside the line is beside that arrow as
            // beside the line, between it and no other.)
            std::optional<double> sag_x;
            for (const SceneDimension& dim : d.scene.dimensions)
                if (dim.axis == solution::scene_keys::SAG && dim.at) sag_x = d.view.p(*dim.at, 0.0).x;
            for (const Op* t : texts_of(d.ops)) {
                if (t->color != pal.dim || t->text.rfind("f", 0) != 0) continue;
                // Between two arrows' shafts, at their height.
                bool left = false, right = false;
                const double y = (t->box.y0 + t->box.y1) / 2.0;
                for (const Arrow& a : down) {
                    if (y < a.tail.y || y > a.tip.y || (sag_x && std::fabs(a.tail.x - *sag_x) <= 1.0)) continue;
                    if (a.tail.x <= t->box.x0 && t->box.x0 - a.tail.x < 24.0 * d.s) left = true;
                    if (a.tail.x >= t->box.x1 && a.tail.x - t->box.x1 < 24.0 * d.s) right = true;
                }
                if (left && right) out << "  \"" << t->text << "\" stands among the load's arrows\n";
                // Nor over an arrow's tail, between the load's name and its
                // arrow, where it reads as the load's value.
                for (const Arrow& a : down)
                    if (a.tail.x >= t->box.x0 - 4.0 * d.s && a.tail.x <= t->box.x1 + 4.0 * d.s &&
                        a.tail.y - t->box.y1 > -2.0 * d.s && a.tail.y - t->box.y1 < 20.0 * d.s)
                        out << "  \"" << t->text << "\" stands over the tail of a load's arrow\n";
                // Nor on the dashed chord it is measured from.
                const auto [first, last] = std::minmax_element(
                    d.scene.nodes.begin(), d.scene.nodes.end(),
                    [](const SceneNode& p, const SceneNode& q) { return p.x < q.x; });
                if (box_to_segment(t->box, d.view.p(first->x, first->y), d.view.p(last->x, last->y)) < 1.0 * d.s)
                    out << "  \"" << t->text << "\" stands on the chord\n";
            }
            EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
        }
    }
}

// --- beam free bodies -------------------------------------------------------------------

// A point load's name on a free body stands by its own arrow: nearer its
// shaft than any other mark of a load, within 16 px (times s) of it, and
// nearer it than any joint letter, beside which it would read as the
// joint's.  Continuous beam of 4, 6 and 5 m with a 1.5 m overhang: 5 to
// 15 kN/m over AB, 30 kN·m on BC, 20 kN at 60° below the horizontal 2 m
// into CD.
TEST(BeamFreeBodies, APointLoadsNameStandsByItsOwnArrow) {
    const auto [doc, why] = solved(test_support::continuous_beam_with_a_couple(), "slope_deflection");
    ASSERT_TRUE(doc) << why;
    const sch::Figure* f = figure_of_kind(*doc, "fbd");
    ASSERT_NE(f, nullptr);
    const Palette pal;
    for (const Drawing& d : drawings(*f, {{480, 260, 1.0}, {574, 310, 1.0}, {574, 310, 1.5}, {420, 240, 1.0},
                                          {760, 300, 1.0}, {380, 220, 2.0}})) {
        std::ostringstream out;
        std::vector<Arrow> inclined;
        for (const Arrow& a : arrows_of(d.ops))
            if (a.color == pal.load && std::fabs(a.tip.x - a.tail.x) > 4.0 && std::fabs(a.tip.y - a.tail.y) > 4.0)
                inclined.push_back(a);
        ASSERT_EQ(inclined.size(), 1u) << d.where;
        const Arrow& own = inclined.front();
        for (const Op* t : texts_of(d.ops)) {
            if (t->color != pal.load || t->text.rfind("P1", 0) != 0 || t->text.find(" = ") != std::string::npos) continue;
            const double mine = box_to_segment(t->box, own.tail, own.tip);
            if (mine > 16.0 * d.s) out << "  \"" << t->text << "\" is " << mine << " px from its arrow\n";
            for (const SceneNode& n : d.scene.nodes)
                for (const Op* l : texts_of(d.ops))
                    if (l->text == n.key && l->color == pal.ink && gap(l->box, t->box) < mine)
                        out << "  \"" << t->text << "\" is nearer the letter " << n.key << " than its arrow\n";
        }
        EXPECT_EQ(out.str(), "") << d.where;
    }
}

// A cable's shape figure names each joint on the loaded shape, whose
// joints the text's table lists, not at the drawn joint the loads moved it
// from.  Point loads of 10, 15, 20 and 12 kN at 8, 14, 20 and 28 m on a
// 40 m cable, B 5 m higher, 6 m sag at mid-span: the joint at 28 m moves
// 0.61 m.
TEST(CableFigures, TheShapeFigureNamesTheLoadedJoints) {
    const auto [doc, why] =
        solved(cable_through({0, 8, 14, 20, 28, 40}, 5.0, 6.0, 0.0, {10.0, 15.0, 20.0, 12.0}), "cable_analysis");
    ASSERT_TRUE(doc) << why;
    const sch::Figure* f = figure_of_kind(*doc, "deflected");
    const sch::Figure* forces = figure_of_kind(*doc, "member_force");
    ASSERT_TRUE(f != nullptr && forces != nullptr);
    const Scene loaded = read_scene(forces->scene.value());
    for (const Drawing& d : drawings(*f)) {
        std::ostringstream out;
        for (const SceneNode& n : loaded.nodes) {
            const Pt J = d.view.p(n.x, n.y), drawn = d.view.p(d.view.at_node(n.key));
            if (std::hypot(J.x - drawn.x, J.y - drawn.y) < 6.0 * d.s) continue;
            for (const Op* t : texts_of(d.ops))
                if (t->text == n.key && distance(t->box, J) > distance(t->box, drawn))
                    out << "  \"" << n.key << "\" stands by the drawn joint, " << distance(t->box, J)
                        << " px from the loaded one\n";
        }
        EXPECT_EQ(out.str(), "") << d.where;
    }
}

// --- the virtual system -------------------------------------------------------------

// A beam with a 2 m overhang at the left: free tip at x = 0, pin at 2 m,
// rollers at 7 and 13 m; 20 kN 60 degrees below the horizontal, pointing
// left, 0.5 m from the tip, a 24 kN·m clockwise couple 2 m into the first
// span, 16 kN·m counter-clockwise at the middle support, 0 to 12 kN/m over
// the last span.
ms::StructuralModel overhang_beam() {
    using test_support::steel;
    const std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, 2.0, 0.0}, {3, 7.0, 0.0}, {4, 13.0, 0.0}};
    const std::vector<ms::Member> members{steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)};
    const double c = std::cos(M_PI / 3.0), s = std::sin(M_PI / 3.0);
    const std::vector<ms::MemberLoad> loads{test_support::point_load(1, 1, 0.5, 20.0, -c, -s),
                                            test_support::couple_load(2, 2, 2.0, -24.0),
                                            test_support::linear_load(3, 3, 0.0, 6.0, 0.0, 12.0)};
    return ms::StructuralModel(nodes, members,
                               {ms::Support(2, "pin"), ms::Support(3, "roller"), ms::Support(4, "roller")},
                               {ms::NodalLoad(1, 3, 0.0, 0.0, 16.0)}, loads);
}

// The virtual system of a unit load at the free tip, the middle roller
// released: by moments about the far roller C, 11 m from the pin A and
// 13 m from the tip, Ay = 13/11 = 1.18 kN and Cy = 2/11 = 0.18 kN, and
// the pin's level reaction is zero.  A zero has no arrow: its value, where
// drawn at all, stands by its own support, never out in a span where it
// reads as the span's; every other value stands by its own arrow.
TEST(VirtualSystemFigures, AZeroReactionIsNotWrittenAwayFromItsSupport) {
    const ms::StructuralModel model = overhang_beam();
    const auto doc = test_support::worked_solution(model, "moment_distribution", {.deflection = "unit_load"});
    ASSERT_TRUE(doc);
    const sch::Figure* f = figure_of_kind(*doc, "unit_load");
    ASSERT_NE(f, nullptr);
    for (const Drawing& d : drawings(*f)) {
        std::ostringstream out;
        const Pt A = d.view.p(d.view.at_node("A"));
        for (const Op* t : texts_of(d.ops))
            if (t->text.rfind("Ax", 0) == 0 && distance(t->box, A) > 24.0 * d.s)
                out << "  \"" << t->text << "\" stands " << distance(t->box, A) << " px from its support\n";
        out << reaction_label_faults(d, 24.0);
        EXPECT_EQ(out.str(), "") << d.where;
    }
}
