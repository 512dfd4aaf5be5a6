// Every label of every figure a student reads sits beside its own mark and
// over no other mark, on structures of every size.  A corpus of generated
// structures (beams of one to five spans, portals of one to three bays, a
// three-hinged frame, bridge and roof trusses of 4 to 30 panels, cables
// under uniform and point loads, storey frames of 2 x 2 to 25 x 25 bays)
// is solved and its worked solution's figures are drawn on a recording canvas that
// measures with the real fonts, at two figure sizes (620 x 330 and
// 880 x 420) and at the size of the figure's block on a page.  From the
// recorded drawing and the scene each figure is checked:
//   - no text box meets another text box;
//   - no two leader lines cross, and none passes through another label;
//   - no text box meets a mark: a line or polyline (member, arrow shaft,
//     support, dimension line, load line), a polygon edge (arrow head,
//     member band), an arc (moment arrow) or an ellipse (joint glyph, hinge);
//   - a joint letter lies within 30 px of its joint and nearer it than
//     any other joint, a reaction label within 80 px of its joint, or
//     110 px on a leader from the lower end of its arrow (a
//     crowded figure or a deformed shape may leave some out when it says
//     how many), a diagram value within 30 px of the end of
//     its ordinate (80 px when a leader line joins them), over its own
//     member's length and on the side its ordinate goes to (unless right
//     at its ordinate's end), its leader along and across no member;
//   - a level reaction's arrow ends at its joint (but between members
//     leaving it both ways, and outside a moment's or a couple's arc
//     there);
//   - a reaction's arrow meets no member and, at the end of the
//     structure, reaches under no joint its members run to; the value of
//     a force not vertical lies within 24 px of its own arrow; a
//     reaction's value lies nearer its own symbol than any other
//     reaction's, its own support's other arrow or arc included;
//   - the same value at one joint is labelled once; a member force lies
//     over its own member's span, beside it and nearer it than any member
//     of another force, its middle nearer it than any other member at all
//     by 2 px, or is joined to its member's middle by a leader
//     (a cable's segment value: its middle over the segment, within
//     24 px of it);
//   - the name of a sideways load lies nearer its own arrow than any
//     other sideways arrow (the storeys of a frame);
//   - no couple's arc crosses or touches a force's arrow or a resultant's
//     dashed line, and no name of a force or a couple lies nearer a
//     distributed load's line or arrows than any force or couple;
//   - a distributed load's label is left out only where no room beside
//     its own outline is free;
//   - the numbers of the dimension lines have two decimals;
//   - every mark lies on the figure;
//   - a deformed shape draws each joint where its members' deflected
//     lines meet (and its letter is measured from there);
//   - the reactions' values are written in one size, each clear of every
//     other text, off the line of a joint letter or another value close
//     beside it ("Ax = 2.68 kip A"), and 4 px inside the figure's edges;
//   - every value a figure draws (of every kind: free bodies, joints,
//     member forces, sections, diagrams, primary and virtual systems) is
//     one the text of the figure's own step states, to the figure's
//     printed digits, and no unit of another system is drawn (a load's
//     value may be one of the problem's data);
//   - a member-force figure laid out on a page prints every value unless
//     it is already as wide as a figure is drawn, and grows only when it
//     must.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "core/numtext.hpp"
#include "draw/truss_templates.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/figure_recording.hpp"
#include "figure_corpus_generator.hpp"
#include "figure_cut_checks.hpp"
#include "ui_tk/paged_layout.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <tuple>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

using figure_test::FontRecordingCanvas;

struct Case {
    std::string name;
    ms::StructuralModel model;
    std::string method;
    // The figures checked: the first `figures` of the document (all when
    // 0), at both sizes or at the smaller only.
    std::size_t figures = 0;
    bool both_sizes = true;
    // Solved and labelled in US customary units (kip, ft).
    bool us = false;
    // The deflection method run with it, if any.
    std::string deflection{};
};

ms::Member bar(int id, int i, int j, std::string role = "auto", bool rel_i = false, bool rel_j = false) {
    return ms::Member(id, i, j, std::move(role), rel_i, rel_j, 200e6, 0.01, 80e-6);
}

// A beam over `spans` spans of 4, 5, 6, ... m on a pin and rollers, with a
// uniform load on every span, a point load in the first, and an overhang
// of 2 m with a point load at its tip when asked.
Case beam(int spans, bool overhang) {
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    std::vector<ms::MemberLoad> loads;
    double x = 0.0;
    nodes.emplace_back(1, 0.0, 0.0);
    supports.emplace_back(1, "pin");
    for (int k = 1; k <= spans; ++k) {
        const double L = 3.0 + k;
        x += L;
        nodes.emplace_back(k + 1, x, 0.0);
        supports.emplace_back(k + 1, "roller");
        members.push_back(bar(k, k, k + 1));
        loads.emplace_back(k, k, "linear", 0.0, L, 0.0, -1.0, 0.0, 10.0, 10.0);
    }
    loads.emplace_back(spans + 1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 20.0);
    if (overhang) {
        nodes.emplace_back(spans + 2, x + 2.0, 0.0);
        members.push_back(bar(spans + 1, spans + 1, spans + 2));
        loads.emplace_back(spans + 2, spans + 1, "point", 2.0, std::nullopt, 0.0, -1.0, 15.0);
    }
    return {"beam of " + std::to_string(spans) + " spans" + (overhang ? " with an overhang" : ""),
            ms::StructuralModel(nodes, members, supports, {}, loads),
            spans == 1 ? "classical_equilibrium" : "three_moment"};
}

// A portal of `bays` bays 6 m wide and 4 m high on fixed feet, 15 kN
// sideways at the top left and 8 kN/m on every beam.
ms::StructuralModel portal(int bays, bool beam_loads = true) {
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    std::vector<ms::MemberLoad> loads;
    int mid = 1;
    for (int k = 0; k <= bays; ++k) {
        nodes.emplace_back(2 * k + 1, 6.0 * k, 0.0);
        nodes.emplace_back(2 * k + 2, 6.0 * k, 4.0);
        supports.emplace_back(2 * k + 1, "fixed");
        members.push_back(bar(mid++, 2 * k + 1, 2 * k + 2));
        if (k > 0) {
            members.push_back(bar(mid, 2 * k, 2 * k + 2));
            if (beam_loads) loads.emplace_back(mid, mid, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0);
            ++mid;
        }
    }
    return ms::StructuralModel(nodes, members, supports, {ms::NodalLoad(1, 2, 15.0, 0.0)}, loads);
}

// A truss template laid into a model: pins at the left bearing, a roller at
// the right, 10 kN down at every joint of the loaded chord but the ends.
ms::StructuralModel truss(const std::string& kind, int panels, double span, double height) {
    const auto t = draw::truss::build_template(kind, span / 2.0, 0.0, panels, span, height);
    std::vector<ms::Node> nodes;
    auto id_of = [&](double x, double y) {
        for (const ms::Node& n : nodes)
            if (n.x() == x && n.y() == -y) return n.id();
        nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, -y);
        return nodes.back().id();
    };
    std::vector<ms::Member> members;
    for (const auto& e : t.members) {
        const int i = id_of(e.x0, e.y0), j = id_of(e.x1, e.y1);
        members.push_back(bar(static_cast<int>(members.size()) + 1, i, j, "truss"));
    }
    int left = 0, right = 0;
    double xmin = 1e300, xmax = -1e300;
    for (const ms::Node& n : nodes) {
        if (n.y() != 0.0) continue;
        if (n.x() < xmin) xmin = n.x(), left = n.id();
        if (n.x() > xmax) xmax = n.x(), right = n.id();
    }
    const bool roof = t.kind.is_roof;
    std::vector<ms::NodalLoad> loads;
    for (const ms::Node& n : nodes)
        if (n.id() != left && n.id() != right && (roof ? n.y() > 0.0 : n.y() == 0.0))
            loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -10.0);
    return ms::StructuralModel(nodes, members, {ms::Support(left, "pin"), ms::Support(right, "roller")}, loads);
}

// A parabolic cable of 60 m span and 4.5 m sag through 11 joints carrying
// 14 kN per horizontal metre: H = w L² / (8 h) = 1400 kN.
ms::StructuralModel cable() {
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<int> chain;
    for (int k = 0; k <= 10; ++k) {
        const double x = 6.0 * k;
        nodes.emplace_back(k + 1, x, -4.5 * 4.0 * x * (60.0 - x) / 3600.0);
        chain.push_back(k + 1);
        if (k > 0) members.emplace_back(k, k, k + 1);
    }
    return ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(11, "pin")}, {}, {},
                               std::nullopt, ms::DEFAULT_LOAD_CASE_NAME, "",
                               ms::CableSpec("parabolic", chain, 4.5, 30.0, 14.0));
}

// A cable of `segments` equal segments from A at (0, 0) to B at
// (span, rise), drawn on a parabola `sag` below its chord at mid-span,
// on pins; `w` per horizontal metre and the point loads `loads` (kN,
// down) at its inner joints from the left, one for each joint while they
// last.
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

// The seven structures the labels were seen to fail on, first.
std::vector<Case> seen_cases() {
    std::vector<Case> out;
    // Three-hinged frame: pins A(0,0), B(12,0), knees at 6 m, a hinge in
    // the beam at mid-span, 8 kN/m on the beam: Ay = By = 48, Ax = Bx = 24.
    out.push_back({"three-hinged frame",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 6), ms::Node(3, 6, 6), ms::Node(4, 12, 6),
                                        ms::Node(5, 12, 0)},
                                       {bar(1, 1, 2), bar(2, 2, 3, "auto", false, true), bar(3, 3, 4), bar(4, 5, 4)},
                                       {ms::Support(1, "pin"), ms::Support(5, "pin")}, {},
                                       {ms::MemberLoad(1, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0),
                                        ms::MemberLoad(2, 3, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0)}),
                   "classical_equilibrium"});
    out.push_back({"three-span beam",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 12, 0), ms::Node(4, 17, 0)},
                                       {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"),
                                        ms::Support(4, "roller")},
                                       {},
                                       {ms::MemberLoad(1, 1, "linear", 0.0, 5.0, 0.0, -1.0, 0.0, 15.0, 15.0),
                                        ms::MemberLoad(2, 2, "linear", 0.0, 7.0, 0.0, -1.0, 0.0, 15.0, 15.0),
                                        ms::MemberLoad(3, 3, "linear", 0.0, 5.0, 0.0, -1.0, 0.0, 15.0, 15.0)}),
                   "three_moment"});
    // Portal: 15 kN sideways over two 4 m columns: 7.50 kN shear and
    // 15.00 kN·m at each foot by the portal method.
    out.push_back({"portal by stiffness", portal(1, false), "direct_stiffness"});
    out.push_back({"portal by the portal method", portal(1, false), "portal_method"});
    out.push_back({"fixed-fixed beam",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0)}, {bar(1, 1, 2)},
                                       {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                                       {ms::MemberLoad(1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 12.0, 12.0)}),
                   "direct_stiffness"});
    out.push_back({"parabolic cable", cable(), "cable_analysis"});
    out.push_back({"Pratt bridge of 30 panels", truss("Bridge:Pratt", 30, 60.0, 4.0), "direct_stiffness"});
    out.push_back({"Howe bridge of 6 panels", truss("Bridge:Howe", 6, 18.0, 3.0), "method_of_joints"});
    // The force method's figures: the redundants drawn as unknown actions
    // on the primary structure (three at one joint of the fixed-fixed
    // beam and of the portal), each unit case's action named.
    out.push_back({"fixed-fixed beam by the force method",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0)}, {bar(1, 1, 2)},
                                       {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                                       {ms::MemberLoad(1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 12.0, 12.0)}),
                   "force_method"});
    out.push_back({"two-bay portal by the force method", portal(2), "force_method"});
    // A beam with overhangs at both ends and a couple on a span, where the
    // primary structure's load name sat nearer the couple than its load.
    for (const figure_test::GeneratedStructure& g : figure_test::generated_structures(6, 12))
        if (g.name.rfind("generated beam 1 of seed 6 ", 0) == 0)
            out.push_back({g.name, g.model, "force_method", 0, true, g.us, "double_integration"});
    return out;
}

// Structures a new student was seen to bring, outside the corpus above.
std::vector<Case> student_cases() {
    std::vector<Case> out;
    // Two-bay portal: fixed bases A (x 0), B (x 6), C (x 11); columns 4, 5
    // and 5 m; a hinge E in the middle of beam DF; 10 kN sideways at D,
    // 15 kN/m on FG.  Once with the bases level (beam DF sloping), once
    // with A's base 1 m up (the beams level).
    for (double a_base : {0.0, 1.0}) {
        const double d_top = a_base + 4.0;
        out.push_back({std::string("two-bay portal with a hinge") + (a_base == 0.0 ? "" : ", stepped base"),
                       ms::StructuralModel({ms::Node(1, 0, a_base), ms::Node(2, 6, 0), ms::Node(3, 11, 0),
                                            ms::Node(4, 0, d_top), ms::Node(5, 3, (d_top + 5.0) / 2.0),
                                            ms::Node(6, 6, 5), ms::Node(7, 11, 5)},
                                           {bar(1, 1, 4), bar(2, 4, 5, "auto", false, true), bar(3, 5, 6),
                                            bar(4, 2, 6), bar(5, 6, 7), bar(6, 3, 7)},
                                           {ms::Support(1, "fixed"), ms::Support(2, "fixed"), ms::Support(3, "fixed")},
                                           {ms::NodalLoad(1, 4, 10.0, 0.0)},
                                           {ms::MemberLoad(1, 5, "linear", 0.0, 5.0, 0.0, -1.0, 0.0, 15.0, 15.0)}),
                       "direct_stiffness"});
    }
    // Gable frame 8 m wide, eaves 4 m, ridge 2 m above them: a pin at A, a
    // roller at B on a 30 degree incline (its reaction at 120 degrees),
    // 20 kN/m on both rafters.
    out.push_back({"gable frame on an inclined roller",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0), ms::Node(3, 0, 4), ms::Node(4, 4, 6),
                                        ms::Node(5, 8, 4)},
                                       {bar(1, 1, 3), bar(2, 3, 4), bar(3, 4, 5), bar(4, 2, 5)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller", 120.0)}, {},
                                       {ms::MemberLoad(1, 2, "linear", 0.0, std::hypot(4.0, 2.0), 0.0, -1.0, 0.0,
                                                       20.0, 20.0),
                                        ms::MemberLoad(2, 3, "linear", 0.0, std::hypot(4.0, 2.0), 0.0, -1.0, 0.0,
                                                       20.0, 20.0)}),
                   "direct_stiffness"});
    // Fixed-fixed beam of 7 m under a triangular load 0 to 18 kN/m:
    // M_A = w L^2 / 30 = 29.40 (counter-clockwise), M_B = w L^2 / 20 =
    // 44.10 (clockwise).
    out.push_back({"fixed-fixed beam under a triangular load",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 7, 0)}, {bar(1, 1, 2)},
                                       {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                                       {ms::MemberLoad(1, 1, "linear", 0.0, 7.0, 0.0, -1.0, 0.0, 0.0, 18.0)}),
                   "force_method"});
    // Propped cantilever of 4 m, fixed at A, roller at B, 17 kN/m:
    // M_A = w L^2 / 8 = 34.00 counter-clockwise.
    out.push_back({"propped cantilever",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0)}, {bar(1, 1, 2)},
                                       {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {},
                                       {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 17.0, 17.0)}),
                   "force_method"});
    // K-truss of 4 panels of 3 m, 4 m deep, 30 kN at each inner bottom
    // joint.
    {
        ms::StructuralModel k = truss("Bridge:K-Truss", 4, 12.0, 4.0);
        std::vector<ms::NodalLoad> loads;
        for (const ms::NodalLoad& ld : k.nodal_loads()) loads.emplace_back(ld.id(), ld.node(), 0.0, -30.0);
        out.push_back({"K-truss", ms::StructuralModel(k.nodes(), k.members(), k.supports(), loads),
                       "method_of_joints"});
        // The same in US customary units, by stiffness: its member forces
        // in kip, the diagonals' values by the K-joints.
        out.push_back({"K-truss in US units", ms::StructuralModel(k.nodes(), k.members(), k.supports(), loads),
                       "direct_stiffness", 0, true, true});
    }
    // Beam of spans 20, 25 and 20 ft in US units, 1 kip/ft on every span
    // and 10 kip at the middle of the whole beam.
    {
        const double ft = 0.3048, kip = 4.4482216152605, klf = kip / ft;
        out.push_back({"20-25-20 ft beam",
                       ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 20 * ft, 0), ms::Node(3, 45 * ft, 0),
                                            ms::Node(4, 65 * ft, 0)},
                                           {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4)},
                                           {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"),
                                            ms::Support(4, "roller")},
                                           {},
                                           {ms::MemberLoad(1, 1, "linear", 0.0, 20 * ft, 0.0, -1.0, 0.0, klf, klf),
                                            ms::MemberLoad(2, 2, "linear", 0.0, 25 * ft, 0.0, -1.0, 0.0, klf, klf),
                                            ms::MemberLoad(3, 3, "linear", 0.0, 20 * ft, 0.0, -1.0, 0.0, klf, klf),
                                            ms::MemberLoad(4, 2, "point", 12.5 * ft, std::nullopt, 0.0, -1.0,
                                                           10 * kip)}),
                       "three_moment", 0, true, true});
    }
    // Howe and K-trusses cut by a section: the forces of the cut members
    // drawn on the kept part, in both unit systems.
    out.push_back({"Howe truss by sections", truss("Bridge:Howe", 6, 18.0, 3.0), "method_of_sections"});
    out.push_back({"K-truss by sections in US units", truss("Bridge:K-Truss", 4, 12.0, 4.0), "method_of_sections", 0,
                   true, true});
    // A Warren truss of 4 panels of 3 m, 3 m deep, solved joint by joint
    // in US customary units: its free bodies and member forces in kip.
    out.push_back({"Warren truss in US units", truss("Bridge:Warren", 4, 12.0, 3.0), "method_of_joints", 0, true,
                   true});
    // A K-truss of 4 panels of 3 m, 4 m deep, 30 kN at each inner bottom
    // joint and 12 kN sideways at its top left joint: Ax = 12 kN, pointing
    // away from the truss.
    {
        ms::StructuralModel k = truss("Bridge:K-Truss", 4, 12.0, 4.0);
        std::vector<ms::NodalLoad> loads;
        for (const ms::NodalLoad& ld : k.nodal_loads()) loads.emplace_back(ld.id(), ld.node(), 0.0, -30.0);
        int top_left = 1;
        for (const ms::Node& n : k.nodes())
            if (n.y() > 0.0 && (k.node(top_left).y() <= 0.0 || n.x() < k.node(top_left).x())) top_left = n.id();
        loads.emplace_back(static_cast<int>(loads.size()) + 1, top_left, 12.0, 0.0);
        out.push_back({"K-truss with a sideways load", ms::StructuralModel(k.nodes(), k.members(), k.supports(), loads),
                       "method_of_joints"});
    }
    // A Howe truss of 6 panels of 3 m, 3 m deep, on a pin at A and a
    // roller at B whose reaction leans at 75 degrees: Ax takes its
    // horizontal part.
    {
        ms::StructuralModel h = truss("Bridge:Howe", 6, 18.0, 3.0);
        std::vector<ms::Support> sup{h.supports()[0], ms::Support(h.supports()[1].node(), "roller", 75.0)};
        out.push_back({"Howe truss on an inclined roller",
                       ms::StructuralModel(h.nodes(), h.members(), sup, h.nodal_loads()), "method_of_joints"});
    }
    // A 6-panel Howe roof truss of 10 ft panels, 15 ft high at the ridge,
    // in US customary units: a pin at the left heel A, a roller at the
    // right heel B bearing at 105 degrees; 4 kip down at each top-chord
    // joint.  Ax = 2.68 kip stands level by A, whose letter sits over the
    // heel beside it.  By joints and by sections.
    {
        const ms::StructuralModel roof =
            test_support::howe_roof_in_kip([](int id, int i, int j) { return bar(id, i, j, "truss"); });
        out.push_back({"Howe roof truss on an inclined roller in US units", roof, "method_of_joints", 0, true, true});
        out.push_back({"Howe roof truss on an inclined roller in US units by sections", roof, "method_of_sections", 0,
                       true, true});
    }
    // A parabolic cable of 40 m span, B 6 m above A, 5 m sag at mid-span,
    // 12 kN per horizontal metre, through 9 joints: H = w L^2 / (8 f) =
    // 480 kN; V_B = w L / 2 + H h / L = 240 + 72 = 312 kN, so T_max at B =
    // sqrt(480^2 + 312^2) = 572.49 kN.
    out.push_back({"parabolic cable with a sloping chord", hung_cable(40.0, 6.0, 8, 5.0, 12.0), "cable_analysis"});
    // Cables carrying point loads alone: 12, 16 and 10 kN at the inner
    // joints of a 16 m span with B 3 m higher, and seven loads over eight
    // segments with B 2 m lower.
    out.push_back({"cable with point loads, B higher", hung_cable(16.0, 3.0, 4, 3.0, 0.0, {12.0, 16.0, 10.0}),
                   "cable_analysis"});
    out.push_back({"cable with point loads, B lower",
                   hung_cable(24.0, -2.0, 8, 2.5, 0.0, {8.0, 10.0, 12.0, 10.0, 8.0, 6.0, 4.0}), "cable_analysis"});
    // Three-hinged truss arch: two curved trusses of 4 panels each on pins
    // at A and B, 16 m apart, meeting only at a crown pin; 20 kN and 40 kN
    // on the top chord.
    {
        const auto lower = [](double x) { return x * (16.0 - x) / 16.0; };
        std::vector<ms::Node> nodes;
        const double lx[] = {0, 2, 4, 6, 10, 12, 14, 16};
        for (int k = 0; k < 8; ++k) nodes.emplace_back(k + 1, lx[k], lower(lx[k]));
        const double ux[] = {2, 4, 6, 8, 10, 12, 14};
        for (int k = 0; k < 7; ++k) nodes.emplace_back(9 + k, ux[k], lower(ux[k]) + 1.5);
        std::vector<ms::Member> members;
        const auto add = [&](int i, int j) { members.push_back(bar(static_cast<int>(members.size()) + 1, i, j, "truss")); };
        // Left half: lower 1-2-3-4, upper 9-10-11-12 (12 the crown).
        for (const auto& [i, j] : std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 4}, {9, 10}, {10, 11}, {11, 12},
                                                                  {2, 9}, {3, 10}, {4, 11}, {1, 9}, {2, 10}, {3, 11},
                                                                  {4, 12},
                                                                  // Right half: lower 5-6-7-8, upper 12-13-14-15.
                                                                  {5, 6}, {6, 7}, {7, 8}, {12, 13}, {13, 14}, {14, 15},
                                                                  {5, 13}, {6, 14}, {7, 15}, {8, 15}, {5, 12}, {6, 13},
                                                                  {7, 14}})
            add(i, j);
        out.push_back({"three-hinged truss arch",
                       ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(8, "pin")},
                                           {ms::NodalLoad(1, 10, 0.0, -20.0), ms::NodalLoad(2, 14, 0.0, -40.0)}),
                       "method_of_joints"});
    }
    return out;
}

std::vector<Case> generated_cases() {
    std::vector<Case> out;
    for (int spans = 1; spans <= 5; ++spans)
        for (bool overhang : {false, true}) out.push_back(beam(spans, overhang));
    for (int bays = 1; bays <= 3; ++bays) {
        out.push_back({"portal of " + std::to_string(bays) + " bays by stiffness", portal(bays), "direct_stiffness"});
        out.push_back({"portal of " + std::to_string(bays) + " bays by the portal method", portal(bays, false),
                       "portal_method"});
    }
    for (const char* kind : {"Bridge:Pratt", "Bridge:Howe", "Bridge:Warren"})
        for (int panels : {4, 8, 16, 30})
            out.push_back({std::string(kind) + " of " + std::to_string(panels) + " panels",
                           truss(kind, panels, 3.0 * panels, 4.0),
                           panels <= 4 ? "method_of_joints" : "direct_stiffness"});
    // A truss too long for any figure's width: its member forces drawn on
    // its left end.
    out.push_back({"Bridge:Pratt of 80 panels", truss("Bridge:Pratt", 80, 240.0, 4.0), "direct_stiffness"});
    out.push_back({"Fink roof", truss("Roof:Fink", 4, 12.0, 3.0), "method_of_joints"});
    // Storey frames of n x n bays, 3.5 m storeys, 6 m bays, 8 kN sideways
    // and 20 kN down at every floor joint, 15 kN/m on every beam: every
    // figure of the small ones, the problem figure and the first free
    // bodies of the large ones.
    const auto frame = [](int n, std::size_t figures, bool both_sizes) {
        return Case{"storey frame of " + std::to_string(n) + " x " + std::to_string(n) + " bays",
                    test_support::storey_frame(n, n, 3.5, 6.0, 8.0, 15.0), "direct_stiffness", figures, both_sizes};
    };
    out.push_back(frame(2, 0, true));
    out.push_back(frame(5, 6, true));
    out.push_back(frame(10, 4, true));
    out.push_back(frame(25, 4, false));
    return out;
}

// The force a member-force figure prints for a member: the scene's text,
// else its value as the renderer writes it.
std::string printed_force(const Scene& scene, const std::string& member) {
    if (const auto t = scene.axial_texts.find(member); t != scene.axial_texts.end()) return t->second;
    const auto it = scene.axial->find(member);
    return dt::axial_text(it == scene.axial->end() ? 0.0 : it->second);
}

// --- geometry of the recorded drawing ----------------------------------------

bool meets(const Box& a, const Box& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5 && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5;
}

// The ink part of a text box: its logical box less a pixel all round.
Box inner(const Box& b) { return {b.x0 + 1.0, b.y0 + 1.0, b.x1 - 1.0, b.y1 - 1.0}; }

using figure_test::distance;

bool light(Rgb c) { return c.r > 175 && c.g > 175 && c.b > 175; }

struct Mark {
    std::string what;
    std::vector<std::pair<Pt, Pt>> segments;
    std::optional<Box> disc;
};

// The marks of a drawing: everything but texts, white backgrounds, the
// light fills of diagram bands and the outline of a force diagram, which a
// value label may sit on.
std::vector<Mark> marks_of(const std::vector<Op>& ops, std::optional<Rgb> diagram_outline) {
    std::vector<Mark> out;
    for (const Op& op : ops) {
        Mark m;
        if (op.kind == "line" || op.kind == "polyline") {
            if (op.kind == "polyline" && diagram_outline && op.color == *diagram_outline) continue;
            m.what = op.kind;
            for (std::size_t p = 0; p + 1 < op.pts.size(); ++p) m.segments.push_back({op.pts[p], op.pts[p + 1]});
        } else if (op.kind == "polygon") {
            // A light fill, or a wash of colour over what is drawn (a
            // diagram's band), is no mark.
            if (op.alpha < 1.0) continue;
            if (op.outline ? light(*op.outline) && (!op.fill || light(*op.fill)) : (!op.fill || light(*op.fill)))
                continue;
            m.what = "polygon";
            for (std::size_t p = 0; p < op.pts.size(); ++p)
                m.segments.push_back({op.pts[p], op.pts[(p + 1) % op.pts.size()]});
        } else if (op.kind == "arc") {
            m.what = "arc";
            const double cx = (op.box.x0 + op.box.x1) / 2.0, cy = (op.box.y0 + op.box.y1) / 2.0;
            const double r = (op.box.x1 - op.box.x0) / 2.0;
            Pt last{};
            for (int k = 0; k <= 24; ++k) {
                const double a = (op.start + (op.end - op.start) * k / 24.0) * std::numbers::pi / 180.0;
                const Pt q{cx + r * std::cos(a), cy + r * std::sin(a)};
                if (k > 0) m.segments.push_back({last, q});
                last = q;
            }
        } else if (op.kind == "ellipse") {
            if (op.box.x1 - op.box.x0 > 40.0) continue;  // a free body's centre ring is drawn under its labels
            m.what = "ellipse";
            m.disc = op.box;
        } else {
            continue;
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::string show(const Op& t) {
    std::ostringstream o;
    o << '"' << t.text << "\" at (" << std::lround(t.box.x0) << ", " << std::lround(t.box.y0) << ")";
    return o.str();
}

// The values of vertical reactions that sit nearer another support's
// arrow than their own (a reader would take them for that support's), one
// per line.  The vertical arrows stand 28 to 70 px below their joints; a
// horizontal one is the level line in the reactions' colour with an end
// nearest its joint.
std::string reaction_misreads(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    std::vector<const Op*> texts;
    for (const Op& op : ops)
        if (op.kind == "text") texts.push_back(&op);
    std::vector<std::pair<Pt, Pt>> arrows;
    std::vector<const SceneReaction*> of;
    for (const SceneReaction& r : scene.reactions) {
        auto it = view.node.find(r.node);
        if (it == view.node.end() || !r.type || *r.type == "moment" || !r.dx || !r.dy) continue;
        const Pt J = view.p(it->second);
        if (std::fabs(*r.dy) > 0.5) {
            arrows.push_back({{J.x, J.y + 28.0 * s}, {J.x, J.y + 70.0 * s}});
        } else {
            const Palette pal;
            std::optional<std::pair<Pt, Pt>> level;
            double nearest = 80.0 * s;
            for (const Op& op : ops)
                if (op.kind == "line" && op.pts.size() == 2 && (op.color == pal.react || op.color == pal.hil) &&
                    std::fabs(op.pts[0].y - op.pts[1].y) < 0.01 && std::fabs(op.pts[0].x - op.pts[1].x) > 20.0 * s)
                    for (const Pt& e : op.pts)
                        if (const double d = std::hypot(e.x - J.x, e.y - J.y); d < nearest)
                            nearest = d, level = std::pair{op.pts[0], op.pts[1]};
            if (!level) continue;  // (a reaction of zero: its label alone)
            arrows.push_back(*level);
        }
        of.push_back(&r);
    }
    auto to_arrow = [](Pt c, const std::pair<Pt, Pt>& a) {
        const auto [p, q] = a;
        const double L2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        const double u =
            L2 == 0.0 ? 0.0 : std::clamp(((c.x - p.x) * (q.x - p.x) + (c.y - p.y) * (q.y - p.y)) / L2, 0.0, 1.0);
        return std::hypot(c.x - p.x - u * (q.x - p.x), c.y - p.y - u * (q.y - p.y));
    };
    for (std::size_t k = 0; k < of.size(); ++k) {
        if (!of[k]->label || std::fabs(*of[k]->dy) <= 0.5) continue;
        for (const Op* t : texts) {
            if (t->text != *of[k]->label) continue;
            const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
            const double own = to_arrow(c, arrows[k]);
            for (std::size_t o = 0; o < of.size(); ++o)
                if (of[o]->node != of[k]->node && to_arrow(c, arrows[o]) + 1.0 < own) {
                    out << "  " << show(*t) << " sits nearer the arrow of \"" << of[o]->label.value_or("")
                        << "\"\n";
                    break;
                }
        }
    }
    return out.str();
}

// A leader line: a thin line in the colour of a value label (a diagram
// value, a member force), from a mark to the label's white background.
struct Leader {
    Pt from, to;
    const Op* label;
};

std::vector<Leader> leaders_of(const std::vector<Op>& ops, double s) {
    std::vector<Leader> out;
    for (const Op& line : ops) {
        if (line.kind != "line" || line.pts.size() != 2 || line.width > std::max(1.0, std::trunc(s))) continue;
        for (std::size_t r = 0; r < ops.size(); ++r) {
            const Op& bg = ops[r];
            if (bg.kind != "rectangle" || bg.color != WHITE) continue;
            // Its label is the text drawn right after the background.
            const Op* label = nullptr;
            if (r + 1 < ops.size() && ops[r + 1].kind == "text") label = &ops[r + 1];
            if (label == nullptr || label->font.family != "sans" || label->color != line.color) continue;
            const Pt a = line.pts[0], b = line.pts[1];
            const bool a_on = distance(bg.box, a) <= 1.5, b_on = distance(bg.box, b) <= 1.5;
            if (a_on == b_on) continue;
            out.push_back({a_on ? b : a, a_on ? a : b, label});
            break;
        }
    }
    return out;
}

// Whether segments p–q and u–v cross or touch, other than at an end they
// share.
bool lines_cross(Pt p, Pt q, Pt u, Pt v) {
    auto same = [](Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y) < 0.5; };
    if (same(p, u) || same(p, v) || same(q, u) || same(q, v)) return false;
    auto side = [](Pt a, Pt b, Pt c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
        return true;
    // Collinear and overlapping.
    auto within = [](Pt a, Pt b, Pt c) {
        return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
               c.y <= std::max(a.y, b.y);
    };
    return (d1 == 0.0 && within(u, v, p)) || (d2 == 0.0 && within(u, v, q)) || (d3 == 0.0 && within(p, q, u)) ||
           (d4 == 0.0 && within(p, q, v));
}

// Whether segment p–q passes through the box (its inside, not its edge).
bool segment_meets_box(Pt p, Pt q, const Box& b) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double dir[4] = {-dx, dx, -dy, dy};
    const double room[4] = {p.x - b.x0, b.x1 - p.x, p.y - b.y0, b.y1 - p.y};
    for (int k = 0; k < 4; ++k) {
        if (dir[k] == 0.0) {
            if (room[k] <= 0.0) return false;
            continue;
        }
        const double t = room[k] / dir[k];
        if (dir[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t1 - t0 > 1e-9;
}

// --- the symbols of a drawing and what they say ------------------------------

Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt unit(Pt v) {
    const double l = std::hypot(v.x, v.y);
    return l == 0.0 ? Pt{0.0, 0.0} : Pt{v.x / l, v.y / l};
}

using figure_test::to_segment;

Pt centre_of(const Box& b) { return {(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}; }

// A straight arrow as drawn: its shaft, then a filled triangle whose first
// corner is the shaft's end.
struct DrawnArrow {
    Pt tail, tip;
    Rgb color;
    std::size_t op = 0;  // of its shaft
    double head = 0.0;   // the length of the head's sides
};

std::vector<DrawnArrow> arrows_of(const std::vector<Op>& ops) {
    std::vector<DrawnArrow> out;
    for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
        const Op &line = ops[k], &head = ops[k + 1];
        if (line.kind != "line" || head.kind != "polygon" || head.pts.size() != 3 || !head.fill ||
            *head.fill != line.color)
            continue;
        if (std::hypot(head.pts[0].x - line.pts[1].x, head.pts[0].y - line.pts[1].y) > 0.01) continue;
        out.push_back({line.pts[0], line.pts[1], line.color, k,
                       std::hypot(head.pts[1].x - head.pts[0].x, head.pts[1].y - head.pts[0].y)});
    }
    return out;
}

// A curved arrow: an arc and the arrow of its head drawn right after it.
struct DrawnArc {
    Pt c;
    double r = 0.0, start = 0.0, end = 0.0;  // screen degrees, growing clockwise
    Rgb color;
    std::optional<DrawnArrow> head;
    std::vector<std::pair<Pt, Pt>> chords;  // the arc as short chords, and the head's shaft
};

std::vector<DrawnArc> arcs_of(const std::vector<Op>& ops) {
    const std::vector<DrawnArrow> arrows = arrows_of(ops);
    std::vector<DrawnArc> out;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (op.kind != "arc") continue;
        DrawnArc a{centre_of(op.box), (op.box.x1 - op.box.x0) / 2.0, op.start, op.end, op.color, std::nullopt, {}};
        for (const DrawnArrow& h : arrows)
            if (h.op == k + 1 && h.color == op.color) a.head = h;
        Pt last{};
        for (int n = 0; n <= 24; ++n) {
            const double t = (op.start + (op.end - op.start) * n / 24.0) * std::numbers::pi / 180.0;
            const Pt q{a.c.x + a.r * std::cos(t), a.c.y + a.r * std::sin(t)};
            if (n > 0) a.chords.push_back({last, q});
            last = q;
        }
        if (a.head) a.chords.push_back({a.head->tail, a.head->tip});
        out.push_back(std::move(a));
    }
    return out;
}

// What is wrong with the sense of a curved arrow meant to turn
// counter-clockwise (as seen) when `ccw`: its head lies at the end of the
// arc it closes and points on along it.  Empty when nothing is.
std::string arc_sense_fault(const DrawnArc& a, bool ccw) {
    if (!a.head) return "has no head";
    const Pt tip = a.head->tip;
    const double phi = std::atan2(tip.y - a.c.y, tip.x - a.c.x);
    // Onward along the circle, counter-clockwise as seen: the screen angle
    // falls.
    const Pt onward = ccw ? Pt{std::sin(phi), -std::cos(phi)} : Pt{-std::sin(phi), std::cos(phi)};
    const double hx = tip.x - a.head->tail.x, hy = tip.y - a.head->tail.y, hl = std::hypot(hx, hy);
    if (hl == 0.0 || (hx * onward.x + hy * onward.y) / hl < 0.9)
        return std::string("has its head pointing ") + (ccw ? "clockwise" : "counter-clockwise");
    // The end of the arc that the turn comes to: its start (the smallest
    // screen angle) for a counter-clockwise turn, its end for a clockwise
    // one.
    const double at = (ccw ? a.start : a.end) * std::numbers::pi / 180.0;
    const double off = std::fabs(std::remainder(phi - at, 2.0 * std::numbers::pi)) * a.r;
    if (off > 2.0) return "has its head away from the end of its arc";
    return "";
}

// A mark's distance from a point: the nearest of its segments.
double to_mark(Pt c, const std::vector<std::pair<Pt, Pt>>& segs) {
    double best = 1e300;
    for (const auto& [a, b] : segs) best = std::min(best, to_segment(c, a, b));
    return best;
}

double angle_between(Pt u, Pt v) {
    const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
    if (lu == 0.0 || lv == 0.0) return 180.0;
    return std::acos(std::clamp((u.x * v.x + u.y * v.y) / (lu * lv), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

double box_to_segment(const Box& box, Pt a, Pt b);

// Every reaction is drawn the way it acts, along its own direction, a
// couple turning the way its value says; and every reaction's label reads
// as its own: nearer its own arrow or arc than any other reaction's symbol
// (of its own support or another), and beside it.
std::string reaction_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H) {
    std::ostringstream out;
    const Palette pal;
    const auto ours = [&](Rgb c) { return c == pal.react || c == pal.hil; };
    // The reactions' symbols in the order they are drawn, which is the
    // order of the scene's reactions (those of a joint on the figure, but
    // a reaction of zero, drawn as its label alone): an arc with the arrow
    // of its head, or an arrow.  (Where supports stand close, one
    // support's arrow may reach past its neighbour's joint: which is whose
    // cannot be told by distance.)
    struct Drawn {
        std::optional<DrawnArc> arc;
        std::optional<DrawnArrow> arrow;
    };
    std::vector<Drawn> drawn;
    {
        const std::vector<DrawnArrow> all_arrows = arrows_of(ops);
        const std::vector<DrawnArc> all_arcs = arcs_of(ops);
        std::set<std::size_t> heads;
        for (const DrawnArc& a : all_arcs)
            if (a.head) heads.insert(a.head->op);
        std::map<std::size_t, const DrawnArc*> arc_at;
        for (const DrawnArc& a : all_arcs)
            if (a.head) arc_at[a.head->op - 1] = &a;
        std::map<std::size_t, const DrawnArrow*> arrow_at;
        for (const DrawnArrow& a : all_arrows) arrow_at[a.op] = &a;
        for (std::size_t k = 0; k < ops.size(); ++k) {
            if (const auto it = arc_at.find(k); it != arc_at.end() && ours(it->second->color))
                drawn.push_back({*it->second, std::nullopt});
            if (const auto it = arrow_at.find(k); it != arrow_at.end() && ours(it->second->color) && heads.count(k) == 0)
                drawn.push_back({std::nullopt, *it->second});
        }
    }
    struct Symbol {
        const SceneReaction* r;
        Pt J;
        std::vector<std::pair<Pt, Pt>> mark;  // empty: a zero reaction, its joint stands for it
    };
    std::vector<Symbol> symbols;
    std::size_t next = 0;
    for (const SceneReaction& r : scene.reactions) {
        const auto it = view.node.find(r.node);
        if (it == view.node.end() || !r.label || !r.type) continue;
        const Pt J = view.p(it->second);
        Symbol sym{&r, J, {}};
        const bool zero = r.value && *r.value == 0.0;
        if (zero) {
            symbols.push_back(std::move(sym));
            continue;
        }
        const Drawn* d = next < drawn.size() ? &drawn[next++] : nullptr;
        if (*r.type == "moment") {
            if (d == nullptr || !d->arc || std::hypot(d->arc->c.x - J.x, d->arc->c.y - J.y) > 1.0) {
                out << "  \"" << *r.label << "\" has no arc at its joint\n";
            } else {
                const bool ccw = !r.value || *r.value >= 0.0;
                if (const std::string why = arc_sense_fault(*d->arc, ccw); !why.empty())
                    out << "  the arc of \"" << *r.label << "\" (" << (ccw ? "counter-clockwise" : "clockwise")
                        << ") " << why << "\n";
                sym.mark = d->arc->chords;
            }
        } else if (r.dx && r.dy) {
            // Along its direction, the way it acts, beside its joint.
            const Pt u{*r.dx, -*r.dy};
            if (d == nullptr || !d->arrow || to_segment(J, d->arrow->tail, d->arrow->tip) > 80.0 * s ||
                angle_between(d->arrow->tip - d->arrow->tail, u) > 3.0)
                out << "  \"" << *r.label << "\" has no arrow along its direction (" << *r.dx << ", " << *r.dy
                    << ")\n";
            else
                sym.mark = {{d->arrow->tail, d->arrow->tip}};
        }
        symbols.push_back(std::move(sym));
    }
    // A level reaction acts at its joint: its head or tail within 8 px
    // (times the scale) of the joint, its disc and the gap that keeps the
    // arrow clear of the support's symbol, or on the joint's level outside
    // the joint's moment arc (within 30 px), where the arc leaves it no way
    // through; unless there is no room for it at the joint's level: on
    // either side a member leaves the joint within 45 degrees of the level
    // (a pin inside a beam), the support's symbol stands (a roller turned
    // to the level) or another member stands within 50 px (the
    // neighbouring columns of a crowded frame), where it runs under the
    // support's base.  (A free body's supports are replaced by their
    // reactions: its own checks are in figure_support_reactions_test.)
    if (!scene.free_body)
        for (const Symbol& own : symbols) {
            if (own.mark.size() != 1 || *own.r->type == "moment") continue;
            const auto [p, q] = own.mark.front();
            if (std::fabs(p.y - q.y) > 0.5) continue;
            const Pt J = own.J;
            const auto gap_between = [](Pt p0, Pt p1, Pt a, Pt b) {
                return lines_cross(p0, p1, a, b) ? 0.0
                                                 : std::min({to_segment(p0, a, b), to_segment(p1, a, b),
                                                             to_segment(a, p0, p1), to_segment(b, p0, p1)});
            };
            const auto no_room = [&](double side) {
                for (const SceneSupport& sup : scene.supports) {
                    const double th = sup.angle_deg * std::numbers::pi / 180.0;
                    if (sup.node == own.r->node && -std::cos(th) * side > std::sqrt(0.5)) return true;
                }
                for (const SceneMember& m : scene.members) {
                    const Pt a = view.p(view.at_node(m.i)), b = view.p(view.at_node(m.j));
                    if (m.i == own.r->node || m.j == own.r->node) {
                        const Pt v = (m.i == own.r->node ? b : a) - J;
                        if (v.x * side > 0.0 && std::fabs(v.y) <= std::fabs(v.x)) return true;
                        continue;
                    }
                    for (const double dy : {0.0, -7.0 * s})
                        if (gap_between({J.x + side * 3.0 * s, J.y + dy}, {J.x + side * 50.0 * s, J.y + dy}, a, b) <
                            3.0 * s)
                            return true;
                }
                return false;
            };
            if (no_room(-1.0) && no_room(1.0)) continue;
            bool arc = false;
            for (const Symbol& o : symbols)
                arc = arc || (o.r->node == own.r->node && *o.r->type == "moment" && !o.mark.empty());
            // (A couple applied at the joint rings it as well.)
            for (const SceneLoad& ld : scene.loads)
                arc = arc || (ld.type == "moment" && ld.node && *ld.node == own.r->node);
            const double end = std::min(std::hypot(p.x - J.x, p.y - J.y), std::hypot(q.x - J.x, q.y - J.y));
            if (end > 8.0 * s && !(arc && std::fabs(p.y - J.y) <= 1.0 && end <= 30.0 * s))
                out << "  the level arrow of \"" << *own.r->label << "\" ends " << std::lround(end) << " px from its joint\n";
        }
    // A force's arrow runs clear of the members: one drawn along a member
    // or across it (a cable's segment, a truss's chord) reads as part of
    // it, and reaches under the next joint.
    {
        std::vector<std::pair<Pt, Pt>> members;
        for (const SceneMember& m : scene.members) members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
        for (const Symbol& own : symbols) {
            if (own.mark.size() != 1 || *own.r->type == "moment") continue;
            const auto [p, q] = own.mark.front();
            for (std::size_t k = 0; k < members.size(); ++k) {
                const auto [a, b] = members[k];
                const double gap = lines_cross(p, q, a, b) ? 0.0
                                                           : std::min({to_segment(p, a, b), to_segment(q, a, b),
                                                                       to_segment(a, p, q), to_segment(b, p, q)});
                if (gap < 2.0 * s) {
                    out << "  the arrow of \"" << *own.r->label << "\" meets member " << scene.members[k].key << "\n";
                    break;
                }
            }
            // A level arrow at the end of the structure (every member
            // leaving its joint one way: a truss's chord, a cable) reaches
            // along those members under none of the joints they run to:
            // it has all the room on the other side.
            bool one_way = true;
            {
                int left = 0, right = 0;
                const Pt J = view.p(view.at_node(own.r->node));
                for (const SceneMember& m : scene.members)
                    if (m.i == own.r->node || m.j == own.r->node) {
                        const Pt K = view.p(view.at_node(m.i == own.r->node ? m.j : m.i));
                        if (K.x < J.x - 1.0) ++left;
                        if (K.x > J.x + 1.0) ++right;
                    }
                one_way = left == 0 || right == 0;
            }
            if (std::fabs(p.y - q.y) < 0.5 && one_way)
                for (const SceneMember& m : scene.members) {
                    if (m.i != own.r->node && m.j != own.r->node) continue;
                    const SceneNode& n = *std::find_if(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& o) {
                        return o.key == (m.i == own.r->node ? m.j : m.i);
                    });
                    const Pt K = view.p(n.x, n.y);
                    if (std::fabs(K.y - p.y) > 30.0 * s) continue;
                    if (K.x > std::min(p.x, q.x) - 2.0 * s && K.x < std::max(p.x, q.x) + 2.0 * s) {
                        out << "  the arrow of \"" << *own.r->label << "\" reaches under joint " << n.key << "\n";
                        break;
                    }
                }
        }
    }
    for (const Symbol& own : symbols)
        for (const Op& t : ops) {
            if (t.kind != "text" || t.text != *own.r->label || t.box.y0 >= H) continue;
            const Pt c = centre_of(t.box);
            // A force not vertical lies beside its own arrow: within 24 px
            // of its shaft, or on a leader from it.  (A vertical one may
            // take a row by its tail, which reads as its own.)
            if (own.mark.size() == 1 && *own.r->type != "moment" && own.r->dx && std::fabs(*own.r->dx) > 0.02) {
                const auto [p, q] = own.mark.front();
                const Box& b = t.box;
                double gap = segment_meets_box(p, q, b) ? 0.0 : std::min(distance(b, p), distance(b, q));
                for (const Pt& corner : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                    gap = std::min(gap, to_segment(corner, p, q));
                bool led = false;
                for (const Op& op : ops)
                    if (op.kind == "line" && op.pts.size() == 2 && op.color == t.color && distance(b, op.pts[1]) < 3.0 * s &&
                        to_segment(op.pts[0], p, q) < 4.0 * s)
                        led = true;
                if (!led && gap > 24.0 * s + 1.0)
                    out << "  " << show(t) << " is " << std::lround(gap) << " px from its arrow\n";
            }
            const double d_own = own.mark.empty() ? std::hypot(c.x - own.J.x, c.y - own.J.y) : to_mark(c, own.mark);
            // Another reaction of its own support counts too ("Bx" nearer
            // the By arrow reads as By's value), measured from the label's
            // box: its support's symbols all stand by it, and a wide value
            // beside a short shaft has its middle far out.  A reaction of
            // zero is drawn as its label alone, by its joint: its support's
            // other symbols are no other mark for it, nor it for them.
            const auto box_gap = [&](const std::vector<std::pair<Pt, Pt>>& mark) {
                double g = 1e300;
                for (const auto& [p, q] : mark) g = std::min(g, box_to_segment(t.box, p, q));
                return g;
            };
            for (const Symbol& other : symbols) {
                if (other.r == own.r) continue;
                if (other.r->node == own.r->node) {
                    if (other.mark.empty() || own.mark.empty()) continue;
                    if (box_gap(other.mark) + 1.0 < box_gap(own.mark)) {
                        out << "  " << show(t) << " sits nearer the symbol of \"" << *other.r->label
                            << "\" at its own support than its own\n";
                        break;
                    }
                    continue;
                }
                const double d_other =
                    other.mark.empty() ? std::hypot(c.x - other.J.x, c.y - other.J.y) : to_mark(c, other.mark);
                if (d_other + 1.0 < d_own) {
                    out << "  " << show(t) << " sits nearer the " << (other.mark.empty() ? "joint" : "symbol")
                        << " of \"" << *other.r->label << "\" than its own\n";
                    break;
                }
            }
        }
    return out.str();
}

// Whether members, or a member and the joint's support, run from the joint
// both ways along the line of direction `u` (pixels).
bool blocked_both_ways(const Scene& scene, const View& view, const std::string& node, Pt u) {
    const Pt J = view.p(view.at_node(node));
    bool ahead = false, behind = false;
    for (const SceneMember& m : scene.members) {
        if (m.i != node && m.j != node) continue;
        const Pt o = view.p(view.at_node(m.i == node ? m.j : m.i));
        const double a = angle_between(o - J, u);
        ahead = ahead || a < 14.0;
        behind = behind || a > 166.0;
    }
    for (const SceneSupport& sup : scene.supports)
        if (sup.node == node) {
            const double th = sup.angle_deg * std::numbers::pi / 180.0;
            ahead = ahead || angle_between({-std::cos(th), std::sin(th)}, u) < 60.0;
        }
    return ahead && behind;
}

// Whether a load on member `key` acting along `u` (on screen) runs along
// the member: from its point the member goes both ways along its line.
bool runs_along_member(const Scene& scene, const View& view, const std::string& key, Pt u) {
    for (const SceneMember& m : scene.members)
        if (m.key == key) {
            const double a = angle_between(view.p(view.at_node(m.j)) - view.p(view.at_node(m.i)), u);
            return a < 14.0 || a > 166.0;
        }
    return false;
}

// Every load is drawn the way it acts, at its own point: a force's arrow
// along its direction, ending at its joint (or its point on its member),
// along no member; a couple turning the way its value says.  Every load's
// name is on the figure (or counted among those the figure leaves out) and
// reads as its own load's: nearer its own symbol than any other load's.
std::string load_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H,
                        long long stated_left_out) {
    std::ostringstream out;
    const Palette pal;
    // (Loads, highlighted loads and the unknown actions on a primary
    // structure, where a figure has them: a section's internal forces are
    // drawn in that colour too.)
    const bool unknowns = std::any_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; });
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil || (unknowns && c == pal.unknown); };
    // The arrows of forces (heads of 8 px), not those of distributed loads
    // (6 px).
    std::vector<DrawnArc> arcs;
    std::set<std::size_t> heads;
    for (const DrawnArc& a : arcs_of(ops))
        if (ours(a.color)) {
            arcs.push_back(a);
            if (a.head) heads.insert(a.head->op);
        }
    std::vector<DrawnArrow> arrows;
    for (const DrawnArrow& a : arrows_of(ops))
        if (ours(a.color) && a.head > 7.5 * s && heads.count(a.op) == 0) arrows.push_back(a);
    std::size_t next_force = 0;
    std::vector<std::pair<Pt, Pt>> members;
    std::vector<std::string> member_keys;
    for (const SceneMember& m : scene.members) {
        members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
        member_keys.push_back(m.key);
    }
    struct Symbol {
        std::string name, full;
        std::vector<std::pair<Pt, Pt>> mark;
    };
    std::vector<Symbol> symbols;
    long long missing = 0;
    for (const SceneLoad& ld : scene.loads) {
        if ((ld.type != "point" && ld.type != "moment") || !ld.label) continue;
        // Its point: the joint, or the place on its member.
        Pt P;
        if (ld.node) {
            const auto it = view.node.find(*ld.node);
            if (it == view.node.end()) continue;
            P = view.p(it->second);
        } else if (ld.member && ld.a && view.member.count(*ld.member) != 0) {
            P = view.p(dt::at(view, scene, *ld.member, *ld.a).point);
        } else {
            continue;
        }
        const std::string& full = *ld.label;
        Symbol sym{full.substr(0, full.find(" = ")), full, {}};
        if (ld.type == "moment") {
            // (Its arc's centre: a couple of a pair at one joint turns a
            // little inside its own member.)
            P = dt::couple_centre(view, scene, ld, s);
            for (const DrawnArc& a : arcs)
                if (std::hypot(a.c.x - P.x, a.c.y - P.y) < 1.0) {
                    const bool ccw = ld.p.value_or(0.0) >= 0.0;
                    if (const std::string why = arc_sense_fault(a, ccw); !why.empty())
                        out << "  the arc of the couple " << sym.name << " (" << (ccw ? "counter-clockwise" : "clockwise")
                            << ") " << why << "\n";
                    sym.mark = a.chords;
                }
            if (sym.mark.empty()) out << "  the couple " << sym.name << " has no arc at its point\n";
        } else if (ld.dx && ld.dy) {
            // Its arrow: the next force's arrow drawn, as the loads are drawn
            // in the scene's order (by distance alone, where the loads on
            // the members of a large frame stand close, which is whose
            // cannot be told).  At the first level of its stack it ends at
            // its point, whichever way it is drawn (pushing on the point or
            // pulling it), and runs along no member; where members (or a
            // member and its support) run from the joint both ways along the
            // load's line, no arrow ending there can keep off them, and it
            // stands a little aside instead.
            const Pt u{*ld.dx, -*ld.dy};
            const DrawnArrow* own = next_force < arrows.size() ? &arrows[next_force++] : nullptr;
            const double end = own == nullptr ? 1e300
                                              : std::min(std::hypot(own->tip.x - P.x, own->tip.y - P.y),
                                                         std::hypot(own->tail.x - P.x, own->tail.y - P.y));
            const bool aside = ld.node ? blocked_both_ways(scene, view, *ld.node, u)
                                       : ld.member && ld.a && runs_along_member(scene, view, *ld.member, u);
            // An unknown action at a joint a couple's arc rings ends at the
            // arc, 20 px out.
            const bool ringed = ld.unknown && ld.node && std::any_of(scene.loads.begin(), scene.loads.end(), [&](const SceneLoad& o) {
                return o.type == "moment" && o.node == ld.node;
            });
            if (own == nullptr || angle_between(own->tip - own->tail, u) > 3.0) {
                out << "  the arrow of " << sym.name << " does not point along its direction\n";
            } else if (ld.stack == 0 && end > (aside ? 10.0 * s : ringed ? 20.0 * s + 3.0 : 3.0 * std::max(1.0, s))) {
                out << "  the arrow of " << sym.name << " does not end at its point\n";
            } else {
                // The whole shaft of a dashed arrow: the dashes in line
                // with its head, behind it.
                Pt tail = own->tail;
                const Pt dir = unit(own->tip - own->tail);
                for (const Op& op : ops)
                    if (ld.dashed && op.kind == "line" && op.color == own->color && op.pts.size() == 2)
                        for (const Pt& e : op.pts) {
                            const double back = (own->tip.x - e.x) * dir.x + (own->tip.y - e.y) * dir.y;
                            const double off = std::fabs((e.x - own->tip.x) * dir.y - (e.y - own->tip.y) * dir.x);
                            const double now = (own->tip.x - tail.x) * dir.x + (own->tip.y - tail.y) * dir.y;
                            if (off < 0.5 && back > now && back < 80.0 * s) tail = e;
                        }
                sym.mark = {{tail, own->tip}};
                const Pt d = own->tip - tail;
                const double len = std::hypot(d.x, d.y);
                for (std::size_t k = 0; k < members.size() && len > 0.0 && ld.stack == 0 && (!aside || !ld.node); ++k) {
                    const auto [a, b] = members[k];
                    const Pt e = b - a;
                    const double L = std::hypot(e.x, e.y);
                    if (L == 0.0) continue;
                    const double ang = angle_between(d, e);
                    if (std::min(ang, 180.0 - ang) > 10.0) continue;
                    // Across the member's line, at the shaft's middle; and how
                    // much of the shaft lies over the member's length.
                    const Pt mid{(tail.x + own->tip.x) / 2.0, (tail.y + own->tip.y) / 2.0};
                    const double across = std::fabs((mid.x - a.x) * e.y - (mid.y - a.y) * e.x) / L;
                    const double t0 = ((tail.x - a.x) * e.x + (tail.y - a.y) * e.y) / L;
                    const double t1 = ((own->tip.x - a.x) * e.x + (own->tip.y - a.y) * e.y) / L;
                    const double over = std::min(std::max(t0, t1), L) - std::max(std::min(t0, t1), 0.0);
                    // (One standing aside of its member keeps a few pixels off it.)
                    if (across < (aside ? 5.0 : 10.0) * s && over > 0.5 * len)
                        out << "  the arrow of " << sym.name << " runs along member " << member_keys[k] << "\n";
                }
            }
        }
        // Its label on the figure, as written or by its name.
        bool shown = false;
        for (const Op& t : ops)
            if (t.kind == "text" && t.box.y0 < H && (t.text == full || t.text == sym.name)) shown = true;
        // (The two couples of a pair at a released end are one unknown,
        // named once: a name left out is counted once.)
        if (!shown && std::none_of(symbols.begin(), symbols.end(), [&](const Symbol& o) { return o.name == sym.name; }))
            ++missing;
        symbols.push_back(std::move(sym));
    }
    if (missing > stated_left_out)
        out << "  " << missing << " point loads or couples have no label on the figure, " << stated_left_out
            << " said to be left out\n";
    // A label that names several loads alike (two couples of one value,
    // written as their value alone) reads as the nearest of them.
    for (const Op& t : ops) {
        if (t.kind != "text" || t.box.y0 >= H) continue;
        const Pt c = centre_of(t.box);
        std::optional<std::string> own_name;
        double d_own = 1e300;
        for (const Symbol& own : symbols)
            if (!own.mark.empty() && (t.text == own.full || t.text == own.name)) {
                own_name = own.name;
                d_own = std::min(d_own, to_mark(c, own.mark));
            }
        if (!own_name) continue;
        for (const Symbol& other : symbols)
            if (other.name != *own_name && !other.mark.empty() && to_mark(c, other.mark) + 0.5 < d_own) {
                out << "  " << show(t) << " sits nearer the symbol of " << other.name << " than its own\n";
                break;
            }
    }
    return out.str();
}

// Two labels of values ("P1 = 20.00 kN") on one line with no more than a
// gap of a word or two (1.5 em) between them read as one text ("P1 = 20.00 kN P2 = 40.00
// kN").
std::string run_together(const std::vector<const Op*>& texts, double s) {
    std::ostringstream out;
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            const Op &p = *texts[a], &q = *texts[b];
            if (!(p.font == q.font) || !(p.color == q.color)) continue;
            if (p.text.find(" = ") == std::string::npos || q.text.find(" = ") == std::string::npos) continue;
            const double h = std::min(p.box.y1 - p.box.y0, q.box.y1 - q.box.y0);
            if (std::fabs(centre_of(p.box).y - centre_of(q.box).y) > 0.25 * h) continue;
            const double gap = std::max(q.box.x0 - p.box.x1, p.box.x0 - q.box.x1);
            if (gap >= 0.0 && gap < 18.0 * s) out << "  " << show(p) << " and " << show(q) << " run together\n";
        }
    return out.str();
}

// Whether a text gives a load's or a reaction's value: a name and its
// value ("P1 = 20.00 kN", "M1 = 20.00 kN·m", "Ax = 2.68 kN"), or a load's
// value written without a name ("0 → 12.00 kN/m"), a number with a
// decimal point in the loads' colour and their upright serif (a force in
// compression, in the same colour, is written in bold sans).  A load's
// name, a joint letter, a length or a member's force gives none.
bool gives_a_value(const Op& t) {
    if (t.text.find(" = ") != std::string::npos) return true;
    if (!(t.color == Palette{}.load) || t.font.family != "serif" || t.font.weight != "regular") return false;
    for (std::size_t k = 1; k + 1 < t.text.size(); ++k)
        if (t.text[k] == '.' && std::isdigit(static_cast<unsigned char>(t.text[k - 1])) &&
            std::isdigit(static_cast<unsigned char>(t.text[k + 1])))
            return true;
    return false;
}

// Whether a text states a number to its decimals: a member's force
// ("12.00 (T)"), a length ("5.00 m", "3 \u00d7 5.00 m"), a value on a
// diagram.  Beside another text on its line it reads as one with it as a
// value does ("5.00 m 5.00 m", "12.00 (T) 8.00 (C)").
bool states_a_number(const std::string& text) {
    for (std::size_t k = 1; k + 1 < text.size(); ++k)
        if (text[k] == '.' && std::isdigit(static_cast<unsigned char>(text[k - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[k + 1])))
            return true;
    return false;
}

// A value (or a number: a member's force, a length) and any other text
// on its line keep an em (12 px at scale 1) between them: nearer, "M1 =
// 15.00 kN·m V", "Ax = 2.68 kip A", "w1 = 5.00 kN/m w2", "5.00 m 5.00 m"
// or "20.67 (T) Ay = 20.11 kip" read as one text.  Two texts are on one
// line where their boxes share any height: one a little higher, even by
// more than half a line, stands beside the other diagonally and is read
// along with it; only one wholly above the other needs no more than the
// gap every label keeps.  Whichever of the two was drawn first.  The
// pieces of one label written in two fonts ("F" "AC" " = 39.34 kN") abut
// and are read as one.
std::string value_runs_into(const std::vector<const Op*>& texts, double s, double H) {
    struct Piece {
        std::string text;
        Box box;
        bool value = false;
    };
    std::vector<Piece> labels;
    for (const Op* t : texts) {
        if (t->box.y0 >= H) continue;  // (the legend below the figure)
        if (!labels.empty()) {
            Piece& last = labels.back();
            if (std::fabs(t->box.x0 - last.box.x1) < 0.01 && t->box.y0 < last.box.y1 && last.box.y0 < t->box.y1) {
                last.text += t->text;
                last.box = {last.box.x0, std::min(last.box.y0, t->box.y0), t->box.x1, std::max(last.box.y1, t->box.y1)};
                last.value = last.value || gives_a_value(*t) || states_a_number(t->text);
                continue;
            }
        }
        labels.push_back({t->text, t->box, gives_a_value(*t) || states_a_number(t->text)});
    }
    std::ostringstream out;
    for (std::size_t a = 0; a < labels.size(); ++a)
        for (std::size_t b = a + 1; b < labels.size(); ++b) {
            const Piece &p = labels[a], &q = labels[b];
            if (!p.value && !q.value) continue;
            if (meets(p.box, q.box)) continue;  // (an overlap, said above)
            if (std::min(p.box.y1, q.box.y1) - std::max(p.box.y0, q.box.y0) <= 0.0) continue;
            const double gap = std::max(q.box.x0 - p.box.x1, p.box.x0 - q.box.x1);
            if (gap < 12.0 * s)
                out << "  \"" << p.text << "\" and \"" << q.text << "\" at (" << std::lround(std::min(p.box.x0, q.box.x0))
                    << ", " << std::lround(p.box.y0) << ") on one line " << core::num::fixed(gap, 1)
                    << " px apart\n";
        }
    return out.str();
}

// Every member force reads as its own member's: the member nearest each
// printed value carries that force, no two values are nearest one member,
// and every member has its value but those the figure says it leaves out.
// A value on a leader belongs to the member the leader starts from.
std::string member_force_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, int H, double s,
                                long long stated_left_out) {
    if (!scene.axial || !scene.axial_labels) return "";
    std::ostringstream out;
    struct Bar {
        std::string key, text;
        Pt a, b;
    };
    std::vector<Bar> bars;
    for (const SceneMember& m : scene.members) {
        bars.push_back({m.key, printed_force(scene, m.key), view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    }
    std::vector<int> taken(bars.size(), 0);
    for (std::size_t n = 0; n < ops.size(); ++n) {
        const Op& t = ops[n];
        if (t.kind != "text" || t.font.family != "sans" || t.box.y0 >= H) continue;
        if (std::none_of(bars.begin(), bars.end(), [&](const Bar& b) { return b.text == t.text; })) continue;
        // A leader drawn in the value's colour from the middle of a member
        // to its background.
        // A leader that starts where another member passes (the crossing
        // of an X-braced panel) reads as that member's as well.
        std::optional<std::size_t> led;
        std::optional<std::string> shared;
        for (const Op& op : ops)
            if (op.kind == "line" && op.pts.size() == 2 && op.color == t.color && distance(t.box, op.pts[1]) < 4.0)
                for (std::size_t k = 0; k < bars.size(); ++k) {
                    const Pt mid{(bars[k].a.x + bars[k].b.x) / 2.0, (bars[k].a.y + bars[k].b.y) / 2.0};
                    const double L = std::hypot(bars[k].b.x - bars[k].a.x, bars[k].b.y - bars[k].a.y);
                    if (to_segment(op.pts[0], bars[k].a, bars[k].b) < 1.5 &&
                        std::hypot(op.pts[0].x - mid.x, op.pts[0].y - mid.y) <= 0.1 * L + 1.0) {
                        led = k;
                        // (Members drawn one over the other are one line.)
                        auto along_k = [&](const Bar& o) {
                            return to_segment(o.a, bars[k].a, bars[k].b) < 1.5 &&
                                   to_segment(o.b, bars[k].a, bars[k].b) < 1.5;
                        };
                        for (std::size_t o = 0; o < bars.size(); ++o)
                            if (o != k && to_segment(op.pts[0], bars[o].a, bars[o].b) < 1.5 && !along_k(bars[o]))
                                shared = bars[o].key;
                    }
                }
        if (shared) out << "  the leader of " << show(t) << " starts on member " << *shared << " too\n";
        std::size_t nearest = 0;
        if (led) {
            nearest = *led;
        } else {
            const Pt c = centre_of(t.box);
            double best = 1e300;
            for (std::size_t k = 0; k < bars.size(); ++k)
                if (const double dd = to_segment(c, bars[k].a, bars[k].b); dd < best) best = dd, nearest = k;
            // Members drawn one over the other (two between the same
            // joints) are one line: the value is any of theirs not yet
            // given.
            for (std::size_t k = 0; k < bars.size(); ++k)
                if (to_segment(c, bars[k].a, bars[k].b) < best + 0.5 && bars[k].text == t.text && taken[k] == 0) {
                    nearest = k;
                    break;
                }
        }
        // Without a leader a value stands beside its own member: its middle
        // nearer that member's line than any other member's, of any force,
        // by 2 px (times s) at least; a value about as far from two
        // diagonals reads as either's.
        if (!led) {
            const Pt c = centre_of(t.box);
            const Bar& own = bars[nearest];
            const double mine = to_segment(c, own.a, own.b);
            const double margin = 2.0 * s;
            for (const Bar& o : bars) {
                if (&o == &own || (to_segment(o.a, own.a, own.b) < 1.5 && to_segment(o.b, own.a, own.b) < 1.5))
                    continue;
                if (const double other = to_segment(c, o.a, o.b); other < mine + margin) {
                    out << "  " << show(t) << " stands " << core::num::fixed(mine, 1) << " px off member " << own.key
                        << " and " << core::num::fixed(other, 1) << " px off member " << o.key << " (" << o.text
                        << "), with no leader\n";
                    break;
                }
            }
        }
        // Nor beyond a joint's letter, in a row of its own past the letters
        // along its chord: its box nearer its member than any letter's.
        if (!led && bars[nearest].text == t.text) {
            const Bar& own = bars[nearest];
            double mine = to_segment(centre_of(t.box), own.a, own.b);
            for (const Pt& e : {Pt{t.box.x0, t.box.y0}, Pt{t.box.x1, t.box.y0}, Pt{t.box.x0, t.box.y1}, Pt{t.box.x1, t.box.y1}})
                mine = std::min(mine, to_segment(e, own.a, own.b));
            if (segment_meets_box(own.a, own.b, t.box)) mine = 0.0;
            for (const Op& l : ops)
                if (l.kind == "text" && l.font.family == "serif" && l.font.weight == "bold" &&
                    std::any_of(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& nd) { return nd.key == l.text; }) &&
                    std::hypot(std::max({t.box.x0 - l.box.x1, 0.0, l.box.x0 - t.box.x1}),
                               std::max({t.box.y0 - l.box.y1, 0.0, l.box.y0 - t.box.y1})) < mine) {
                    out << "  " << show(t) << " stands " << core::num::fixed(mine, 1) << " px off member " << own.key
                        << ", nearer the letter " << l.text << "\n";
                    break;
                }
        }
        if (bars[nearest].text != t.text)
            out << "  " << show(t) << " sits nearest member " << bars[nearest].key << ", whose force is "
                << bars[nearest].text << "\n";
        else if (++taken[nearest] == 2)
            out << "  two values sit nearest member " << bars[nearest].key << "\n";
    }
    // (The members of a long truss beyond the part drawn are left out too.)
    long long missing = scene.members_not_drawn;
    for (std::size_t k = 0; k < bars.size(); ++k)
        if (taken[k] == 0) ++missing;
    if (missing != stated_left_out)
        out << "  " << missing << " members have no value of their own, " << stated_left_out
            << " said to be left out\n";
    return out.str();
}

// A point's distance from a polygon: 0 inside it.
double to_polygon(Pt c, const std::vector<Pt>& poly) {
    bool inside = false;
    double best = 1e300;
    for (std::size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
        const Pt p = poly[a], q = poly[b];
        if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) inside = !inside;
        best = std::min(best, to_segment(c, p, q));
    }
    return inside ? 0.0 : best;
}

// A member's band of a force diagram as its ordinates give it (`amp` px
// per unit of the diagram's quantity): along the member from end i to end
// j, then back out along the ordinates' ends; empty for a member of no
// length.
std::vector<Pt> band_polygon(const View& view, const DiagramMember& m, double amp) {
    const Pt A = view.at_node(m.i), B = view.at_node(m.j);
    const double L = std::hypot(B.x - A.x, B.y - A.y);
    if (L <= 0.0) return {};
    const Pt t{(B.x - A.x) / L, (B.y - A.y) / L};
    std::vector<Pt> poly, ords;
    for (const auto& [x, v] : m.points) {
        const Pt base = view.p(A.x + t.x * x, A.y + t.y * x);
        poly.push_back(base);
        ords.push_back({base.x - t.y * v * amp, base.y - t.x * v * amp});
    }
    poly.insert(poly.end(), ords.rbegin(), ords.rend());
    return poly;
}

// An end value at a frame's knee (its ordinate's foot a joint another
// member of the diagram meets at an angle) set as a textbook sets it where
// the other member's band surrounds its ordinate's end: its text (as the
// figure measures it) within 12 px (times s) of its own member's band as
// its ordinates give it, off every other member's band and nearer its own
// than any other (but one with the same value at that joint, given once),
// and within a leader's reach (80 px) of its ordinate's end.  Its own
// band's outline leads from it to that end: it needs no leader, and reads
// as its own member's wherever it stands so.
class KneeEndsBesideTheirBands {
public:
    KneeEndsBesideTheirBands(const Scene& scene, const View& view, double s) : view_(view), s_(s) {
        if (!scene.diagram) return;
        double peak = 1e-12;
        for (const DiagramMember& m : scene.diagram->members)
            for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
        amp_ = 46.0 * s / peak;
        for (const DiagramMember* m : dt::unique_members(*scene.diagram)) {
            const Pt A = view.at_node(m->i), B = view.at_node(m->j);
            if (std::hypot(B.x - A.x, B.y - A.y) <= 0.0) continue;
            members_.push_back(m);
            bands_.push_back(band_polygon(view, *m, amp_));
        }
    }

    bool beside_own(const DiagramLabelRecord& l) const {
        const std::size_t own = index_of(l.key.substr(0, l.key.rfind(':')));
        if (own == members_.size()) return false;
        const DiagramMember& m = *members_[own];
        const Pt src{l.source_x, l.source_y};
        // The joint its ordinate stands at, and a member meeting it there
        // at an angle.
        std::string joint;
        for (const std::string& end : {m.i, m.j}) {
            const DiagramLabel* label = label_at(m, end, src);
            if (label != nullptr) joint = end;
        }
        if (joint.empty()) return false;
        const Pt J = view_.p(view_.at_node(joint));
        const Pt far = view_.p(view_.at_node(joint == m.i ? m.j : m.i));
        bool knee = false;
        for (const DiagramMember* o : members_) {
            if (o == &m || (o->i != joint && o->j != joint)) continue;
            const Pt K = view_.p(view_.at_node(o->i == joint ? o->j : o->i));
            const double cross = (far.x - J.x) * (K.y - J.y) - (far.y - J.y) * (K.x - J.x);
            knee = knee || std::fabs(cross) > 0.1 * std::hypot(far.x - J.x, far.y - J.y) * std::hypot(K.x - J.x, K.y - J.y);
        }
        if (!knee) return false;
        const FontMeasurer fonts;
        const Box b = place_text(fonts.metrics({std::trunc(10.5 * s_), "sans", "bold"}, l.text), {l.x, l.y}, "mm").box;
        if (distance(b, src) > 80.0 * s_) return false;
        const double mine = gap(b, bands_[own]);
        if (mine > 12.0 * s_) return false;
        for (std::size_t k = 0; k < members_.size(); ++k) {
            if (k == own) continue;
            const DiagramMember& o = *members_[k];
            if ((o.i == joint || o.j == joint) && same_at(o, joint, l.text)) continue;
            const double g = gap(b, bands_[k]);
            if (g == 0.0 || g <= mine) return false;
        }
        return true;
    }

private:
    std::size_t index_of(const std::string& member) const {
        for (std::size_t k = 0; k < members_.size(); ++k)
            if (members_[k]->member == member) return k;
        return members_.size();
    }
    // Member m's label at its end `end` whose ordinate ends at src.
    const DiagramLabel* label_at(const DiagramMember& m, const std::string& end, Pt src) const {
        const Pt A = view_.at_node(m.i), B = view_.at_node(m.j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        const Pt t{(B.x - A.x) / L, (B.y - A.y) / L};
        for (const DiagramLabel& ml : m.labels) {
            if (!((end == m.i && std::fabs(ml.x) <= 1e-6 * L) || (end == m.j && std::fabs(ml.x - L) <= 1e-6 * L))) continue;
            const Pt base = view_.p(A.x + t.x * ml.x, A.y + t.y * ml.x);
            if (std::hypot(base.x - t.y * ml.value * amp_ - src.x, base.y - t.x * ml.value * amp_ - src.y) < 1.0) return &ml;
        }
        return nullptr;
    }
    bool same_at(const DiagramMember& o, const std::string& joint, const std::string& text) const {
        const Pt A = view_.at_node(o.i), B = view_.at_node(o.j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        for (const DiagramLabel& ml : o.labels)
            if (ml.text == text && ((joint == o.i && std::fabs(ml.x) <= 1e-6 * L) || (joint == o.j && std::fabs(ml.x - L) <= 1e-6 * L)))
                return true;
        return false;
    }
    // The distance from box b to the band (0 where they meet).
    static double gap(const Box& b, const std::vector<Pt>& poly) {
        if (poly.size() < 3) return 1e300;
        const Pt c{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
        bool in = false;
        double best = 1e300;
        for (std::size_t a = 0, e = poly.size() - 1; a < poly.size(); e = a++) {
            const Pt p = poly[a], q = poly[e];
            if (draw::placement::seg_meets_box(q, p, b)) return 0.0;
            if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
            for (const Pt& k : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x1, b.y1}, Pt{b.x0, b.y1}})
                best = std::min(best, to_segment(k, q, p));
            best = std::min({best, distance(b, p), distance(b, q)});
        }
        return in ? 0.0 : best;
    }

    const View& view_;
    double s_;
    double amp_ = 1.0;
    std::vector<const DiagramMember*> members_;
    std::vector<std::vector<Pt>> bands_;
};

// Every diagram value reads as its own member's: nearer its own member's
// diagram (the band between the member and its ordinates) than the
// diagram of any other member, but for one that has the same value at the
// same point (an end value at a knee set beside its own band reads as its
// own, KneeEndsBesideTheirBands); and where other members meet at the end
// its ordinate stands at, over its own member's length, not beyond the
// joint.
std::string diagram_value_faults(const Scene& scene, const View& view, double s,
                                 const std::vector<DiagramLabelRecord>& layout) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    double peak = 1e-12;
    for (const DiagramMember& m : diag.members)
        for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
    const double amp = 46.0 * s / peak;
    struct Band {
        std::string member;
        Pt a, b;
        std::vector<Pt> poly;
    };
    std::vector<Band> bands;
    std::map<std::string, int> meeting;  // joint -> members of the diagram there
    for (const DiagramMember* m : dt::unique_members(diag)) {
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        if (std::hypot(B.x - A.x, B.y - A.y) <= 0.0) continue;
        Band band{m->member, view.p(A), view.p(B), band_polygon(view, *m, amp)};
        if (band.poly.size() >= 3) bands.push_back(std::move(band));
        ++meeting[m->i];
        ++meeting[m->j];
    }
    // Where members meet at an angle (a knee, a T), each band is drawn to
    // its member's end, and the bands overlap inside the corner; a label
    // there reads as the member's in whose sector of the joint it stands:
    // on its own side of the bisector of the corner it makes with each
    // neighbour round the joint (of the line through the joint square to a
    // neighbour straight across).  Cut each band so.
    const std::vector<Band> whole = bands;
    for (Band& band : bands)
        for (const auto& [J, o] : std::vector<std::pair<Pt, Pt>>{{band.a, band.b}, {band.b, band.a}}) {
            const Pt u = unit(o - J);
            // The other members at the joint, by their angle round it.
            std::vector<std::pair<double, Pt>> others;
            for (const Band& k : whole) {
                if (k.member == band.member) continue;
                if (std::hypot(k.a.x - J.x, k.a.y - J.y) < 0.5) others.push_back({0.0, unit(k.b - J)});
                else if (std::hypot(k.b.x - J.x, k.b.y - J.y) < 0.5) others.push_back({0.0, unit(k.a - J)});
            }
            if (others.empty()) continue;
            const double mine = std::atan2(u.y, u.x);
            for (auto& [turn, v] : others) {
                turn = std::atan2(v.y, v.x) - mine;
                while (turn <= 0.0) turn += 2.0 * std::numbers::pi;
            }
            std::sort(others.begin(), others.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
            std::vector<Pt> neighbours{others.front().second, others.back().second};
            if (std::all_of(neighbours.begin(), neighbours.end(), [&](Pt v) { return std::hypot(u.x + v.x, u.y + v.y) < 0.25; }))
                continue;  // straight on: nothing cut
            for (const Pt& v : neighbours) {
                const double bl = std::hypot(u.x + v.x, u.y + v.y);
                const Pt bis = bl < 0.25 ? Pt{-u.y, u.x} : Pt{(u.x + v.x) / bl, (u.y + v.y) / bl};
                const auto side = [&](Pt p) { return bis.x * (p.y - J.y) - bis.y * (p.x - J.x); };
                const double keep = side({J.x + u.x, J.y + u.y}) >= 0.0 ? 1.0 : -1.0;
                std::vector<Pt> cut;
                for (std::size_t k = 0; k < band.poly.size(); ++k) {
                    const Pt p = band.poly[k], q = band.poly[(k + 1) % band.poly.size()];
                    const double sp = keep * side(p), sq = keep * side(q);
                    if (sp >= 0.0) cut.push_back(p);
                    if ((sp >= 0.0) != (sq >= 0.0))
                        cut.push_back({p.x + sp / (sp - sq) * (q.x - p.x), p.y + sp / (sp - sq) * (q.y - p.y)});
                }
                band.poly = cut;
                if (band.poly.empty()) break;
            }
        }
    bands.erase(std::remove_if(bands.begin(), bands.end(), [](const Band& b) { return b.poly.size() < 3; }), bands.end());
    // An end value at a knee, where the members' bands overlap inside the
    // corner and each end ordinate runs along or over the other member's
    // band, reads as its own member's beside its own end ordinate (its
    // centre within 36 px of it) and nearer it than the end ordinate at
    // that joint of a member meeting it at an angle.
    const auto knee_end_owned = [&](const DiagramLabelRecord& l, const Band& other) {
        const Pt c{l.x, l.y}, src{l.source_x, l.source_y};
        const Band* own = nullptr;
        for (const Band& b : whole)
            if (b.member == l.member) own = &b;
        if (own == nullptr) return false;
        const double L = std::hypot(own->b.x - own->a.x, own->b.y - own->a.y);
        const Pt u = unit(own->b - own->a);
        const double ts = (src.x - own->a.x) * u.x + (src.y - own->a.y) * u.y;
        std::string joint_i, joint_j;
        for (const DiagramMember* m : dt::unique_members(diag))
            if (m->member == l.member) joint_i = m->i, joint_j = m->j;
        Pt J;
        if (std::fabs(ts) <= 2.0 * s && meeting[joint_i] >= 2) J = own->a;
        else if (std::fabs(ts - L) <= 2.0 * s && meeting[joint_j] >= 2) J = own->b;
        else return false;
        Pt far_end;
        if (std::hypot(other.a.x - J.x, other.a.y - J.y) < 0.5) far_end = other.b;
        else if (std::hypot(other.b.x - J.x, other.b.y - J.y) < 0.5) far_end = other.a;
        else return false;
        const Pt v = unit(far_end - J);
        if (std::fabs(u.x * v.y - u.y * v.x) < 0.25) return false;  // straight on
        const double mine = to_segment(c, J, src);
        if (mine > 36.0 * s) return false;
        double theirs = std::hypot(c.x - J.x, c.y - J.y);
        for (const DiagramMember* m : dt::unique_members(diag)) {
            if (m->member != other.member) continue;
            const Pt A = view.at_node(m->i), B = view.at_node(m->j);
            const double Lm = std::hypot(B.x - A.x, B.y - A.y);
            const Pt t{(B.x - A.x) / Lm, (B.y - A.y) / Lm};
            for (const DiagramLabel& ml : m->labels) {
                const Pt base = view.p(A.x + t.x * ml.x, A.y + t.y * ml.x);
                if (std::hypot(base.x - J.x, base.y - J.y) >= 0.5) continue;
                theirs = std::min(theirs, to_segment(c, J, {base.x - t.y * ml.value * amp, base.y - t.x * ml.value * amp}));
            }
        }
        return mine + 0.5 * std::max(1.0, s) < theirs;
    };
    const KneeEndsBesideTheirBands knee_ends(scene, view, s);
    for (const DiagramLabelRecord& l : layout) {
        if (l.left_out) continue;
        const Pt c{l.x, l.y}, src{l.source_x, l.source_y};
        const Band* own = nullptr;
        for (const Band& b : bands)
            if (b.member == l.member) own = &b;
        if (own == nullptr) continue;
        const double d_own = to_polygon(c, own->poly);
        const bool beside_own = knee_ends.beside_own(l);
        for (const Band& b : bands) {
            if (b.member == l.member || beside_own) continue;
            // The same value at the same point (a continuous beam's support
            // moment) or at the same joint (a knee's moment, each member's
            // ordinate at its own end) is one label for both.
            const Pt ou = unit(own->b - own->a);
            const double along_own = (src.x - own->a.x) * ou.x + (src.y - own->a.y) * ou.y;
            const Pt foot{own->a.x + ou.x * along_own, own->a.y + ou.y * along_own};
            bool same = false;
            for (const DiagramMember* m : dt::unique_members(diag)) {
                if (m->member != b.member) continue;
                const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                const Pt t{(B.x - A.x) / L, (B.y - A.y) / L};
                for (const DiagramLabel& ml : m->labels) {
                    const Pt base = view.p(A.x + t.x * ml.x, A.y + t.y * ml.x);
                    const Pt end{base.x - t.y * ml.value * amp, base.y - t.x * ml.value * amp};
                    same = same || (ml.text == l.text && (std::hypot(end.x - src.x, end.y - src.y) < 3.0 * s ||
                                                          std::hypot(base.x - foot.x, base.y - foot.y) < 0.5));
                }
            }
            if (same) continue;
            if (knee_end_owned(l, b)) continue;
            if (to_polygon(c, b.poly) <= d_own + 0.5) {
                out << "  \"" << l.text << "\" (" << l.key << ") sits nearer the diagram of " << b.member
                    << " than its own\n";
                break;
            }
        }
        // At a joint where other members meet, over its own member's
        // length.
        const double L = std::hypot(own->b.x - own->a.x, own->b.y - own->a.y);
        const Pt u{(own->b.x - own->a.x) / L, (own->b.y - own->a.y) / L};
        const double ts = (src.x - own->a.x) * u.x + (src.y - own->a.y) * u.y;
        const double tc = (c.x - own->a.x) * u.x + (c.y - own->a.y) * u.y;
        for (const auto& [end, t_end, beyond] :
             {std::tuple{std::string_view("i"), 0.0, tc < -1.0}, std::tuple{std::string_view("j"), L, tc > L + 1.0}}) {
            (void)end;
            if (!beyond || std::fabs(ts - t_end) > 2.0 * s) continue;
            std::string joint;
            for (const DiagramMember* m : dt::unique_members(diag))
                if (m->member == l.member) joint = t_end == 0.0 ? m->i : m->j;
            // (Unless every other member ending there has the same value
            // at that end: a continuous beam's support moment, given once
            // for both, reads as the value at the joint on either side.)
            bool shared = true;
            for (const DiagramMember* m : dt::unique_members(diag)) {
                if (m->member == l.member || (m->i != joint && m->j != joint)) continue;
                const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                const double Lm = std::hypot(B.x - A.x, B.y - A.y);
                const double x_at = m->i == joint ? 0.0 : Lm;
                shared = shared && std::any_of(m->labels.begin(), m->labels.end(), [&](const DiagramLabel& ml) {
                    return ml.text == l.text && std::fabs(ml.x - x_at) <= 1e-6 * std::max(1.0, Lm);
                });
            }
            if (meeting[joint] >= 2 && !shared)
                out << "  \"" << l.text << "\" (" << l.key << ") stands beyond the end of its member at " << joint
                    << ", where another member meets\n";
        }
    }
    return out.str();
}

// The strokes of the support glyph at joint J among the recorded ops: ink
// drawn close round its joint, but the joint's dot and the hinge rings on
// the members (`members`, pixels).
std::vector<std::size_t> support_strokes(Pt J, const std::vector<std::pair<Pt, Pt>>& members, const std::vector<Op>& ops,
                                         double s) {
    const Palette pal;
    std::vector<std::size_t> own;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        std::vector<Pt> pts = op.pts;
        if (op.kind == "ellipse") {
            const Pt c = centre_of(op.box);
            if (std::hypot(c.x - J.x, c.y - J.y) < 1.0 || op.outline != pal.ink) continue;
            if (op.fill == WHITE && std::any_of(members.begin(), members.end(), [&](const auto& m) {
                    return to_segment(c, m.first, m.second) < 1.0;
                }))
                continue;
            pts = {{op.box.x0, op.box.y0}, {op.box.x1, op.box.y1}};
        } else if ((op.kind != "line" && op.kind != "polygon" && op.kind != "polyline") ||
                   !(op.color == pal.ink || op.outline == pal.ink)) {
            continue;
        }
        if (pts.empty() || std::any_of(pts.begin(), pts.end(), [&](Pt q) {
                return std::hypot(q.x - J.x, q.y - J.y) > 35.0 * s;
            }))
            continue;
        // A member's own line (a short overhang) is drawn over its band.
        const bool on_member = op.kind != "ellipse" && std::any_of(members.begin(), members.end(), [&](const auto& m) {
            return std::all_of(pts.begin(), pts.end(), [&](Pt q) { return to_segment(q, m.first, m.second) < 3.0 * s; });
        });
        if (!on_member) own.push_back(k);
    }
    return own;
}

// A diagram is drawn over the supports, not the supports over it, and the
// supports show through it: the band of a value at a support stays whole
// and readable, and so does the support.
std::string support_under_diagram_faults(const Scene& scene, const View& view, const std::vector<Op>& ops,
                                         double s) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const Palette pal;
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : scene.members) members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    for (const SceneSupport& sup : scene.supports) {
        const auto it = view.node.find(sup.node);
        if (it == view.node.end()) continue;
        const Pt J = view.p(it->second);
        const std::vector<std::size_t> own = support_strokes(J, members, ops, s);
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const Op& band = ops[k];
            if (band.kind != "polygon" || !band.fill || !(light(*band.fill) || band.alpha < 1.0) ||
                band.pts.size() < 3 || *band.fill == WHITE)
                continue;
            for (std::size_t o : own) {
                const Op& op = ops[o];
                std::vector<Pt> pts = op.kind == "ellipse" ? std::vector<Pt>{centre_of(op.box)} : op.pts;
                bool over = false;
                for (const Pt& q : pts) over = over || to_polygon(q, band.pts) == 0.0;
                if (!over) continue;
                if (o > k) {
                    out << "  the support at " << sup.node << " is drawn over the diagram\n";
                    return out.str();
                }
                if (band.alpha >= 1.0) {
                    out << "  the diagram hides the support at " << sup.node << "\n";
                    return out.str();
                }
            }
        }
    }
    return out.str();
}

// A value drawn over a fill matches the fill it stands on: its white box
// (`inner`: a pixel and a half inside it) meets its own member's band, or
// that of a member with the same value at the same joint (a continuous
// beam's support moment, a knee's, given once for both), and no other
// member's: over another member's band it would read as that band's value.
std::string over_fill_faults(const Scene& scene, const View& view, double s, const DiagramLabelRecord& r, const Op& text,
                             const Box& inner) {
    if (inner.x1 <= inner.x0 || inner.y1 <= inner.y0) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    double peak = 1e-12;
    for (const DiagramMember& m : diag.members)
        for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
    const double amp = 46.0 * s / peak;
    const auto meets = [&](const std::vector<Pt>& poly) {
        if (to_polygon(centre_of(inner), poly) == 0.0) return true;
        for (std::size_t a = 0; a < poly.size(); ++a)
            if (segment_meets_box(poly[a], poly[(a + 1) % poly.size()], inner)) return true;
        return false;
    };
    bool on_own = false, met = false;  // (touching a band's edge is not over it)
    std::vector<Pt> own_ends;
    for (const DiagramMember* m : dt::unique_members(diag))
        if (m->member == r.member) own_ends = {view.p(view.at_node(m->i)), view.p(view.at_node(m->j))};
    // An end value at a knee (a joint another member of the diagram meets
    // at an angle) may stand over the other member's band as its last
    // resort, by its own ordinate.
    for (const DiagramMember* m : dt::unique_members(diag)) {
        if (m->member != r.member || own_ends.size() != 2) continue;
        const Pt a = own_ends[0], b = own_ends[1];
        const double ordinate = std::fabs(r.value) * amp;
        for (const Pt& J : own_ends) {
            const Pt far = std::hypot(J.x - a.x, J.y - a.y) < 0.5 ? b : a;
            const Pt n{(J.x - far.x) / std::hypot(J.x - far.x, J.y - far.y), (J.y - far.y) / std::hypot(J.x - far.x, J.y - far.y)};
            // The ordinate's end lies square off the member at J.
            const double along = (r.source_x - J.x) * n.x + (r.source_y - J.y) * n.y;
            const double across = std::fabs((r.source_x - J.x) * n.y - (r.source_y - J.y) * n.x);
            if (std::fabs(along) > 0.5 || std::fabs(across - ordinate) > 0.5) continue;
            for (const DiagramMember* o : dt::unique_members(diag)) {
                if (o->member == r.member) continue;
                const Pt p = view.p(view.at_node(o->i)), q = view.p(view.at_node(o->j));
                const Pt other = std::hypot(p.x - J.x, p.y - J.y) < 0.5 ? q : std::hypot(q.x - J.x, q.y - J.y) < 0.5 ? p : J;
                const double lo = std::hypot(other.x - J.x, other.y - J.y);
                if (lo > 0.0 && std::fabs(n.x * (other.y - J.y) - n.y * (other.x - J.x)) > 0.1 * lo) return "";
            }
        }
    }
    for (const DiagramMember* m : dt::unique_members(diag)) {
        const std::vector<Pt> band = band_polygon(view, *m, amp);
        if (band.size() < 3 || !meets(band)) continue;
        met = true;
        if (m->member == r.member) {
            on_own = true;
            continue;
        }
        bool shared = false;
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        const Pt u{(B.x - A.x) / L, (B.y - A.y) / L};
        for (const DiagramLabel& l : m->labels) {
            const Pt at = view.p(A.x + u.x * l.x, A.y + u.y * l.x);
            for (const Pt& e : own_ends) shared = shared || (l.text == r.text && std::hypot(at.x - e.x, at.y - e.y) < 0.5);
        }
        if (!shared) out << "  " << show(text) << " (" << r.key << ") stands over the band of " << m->member << "\n";
        on_own = on_own || shared;
    }
    if (met && !on_own) out << "  " << show(text) << " (" << r.key << ") stands over a fill, not its own member's band\n";
    return out.str();
}

// A diagram value's leader crosses no support's glyph: it would read as
// part of the support (from an ordinate's end inside the glyph it crosses
// only its way out).  And a value the layout says stands over a band's
// fill (the last resort, at a knee) is drawn over one, and one it says
// stands clear of the fills is drawn clear of them.
std::string diagram_leader_and_fill_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                           const std::vector<DiagramLabelRecord>& layout) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : scene.members) members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    std::set<std::string> values;
    for (const DiagramLabelRecord& r : layout) values.insert(r.text);
    const std::vector<Leader> leaders = leaders_of(ops, s);
    for (const SceneSupport& sup : scene.supports) {
        const auto it = view.node.find(sup.node);
        if (it == view.node.end()) continue;
        const Pt J = view.p(it->second);
        // The glyph's strokes, each once (an outline drawn over its fill
        // gives its edges twice).
        std::vector<std::pair<Pt, Pt>> strokes;
        const auto add = [&](Pt p, Pt q) {
            if (std::none_of(strokes.begin(), strokes.end(), [&](const auto& e) {
                    return (std::hypot(e.first.x - p.x, e.first.y - p.y) < 0.01 && std::hypot(e.second.x - q.x, e.second.y - q.y) < 0.01) ||
                           (std::hypot(e.first.x - q.x, e.first.y - q.y) < 0.01 && std::hypot(e.second.x - p.x, e.second.y - p.y) < 0.01);
                }))
                strokes.push_back({p, q});
        };
        for (const std::size_t k : support_strokes(J, members, ops, s)) {
            const Op& op = ops[k];
            if (op.kind == "ellipse") {
                const Box& b = op.box;
                const Pt c[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
                for (int e = 0; e < 4; ++e) add(c[e], c[(e + 1) % 4]);
            } else {
                for (std::size_t p = 0; p + 1 < op.pts.size(); ++p) add(op.pts[p], op.pts[p + 1]);
                if (op.kind == "polygon" && op.pts.size() > 2) add(op.pts.back(), op.pts.front());
            }
        }
        // Whether p lies inside the glyph's outline: a level line from it
        // crosses the strokes an odd number of times to either side.
        const auto inside = [&](Pt p) {
            const double y = p.y + 0.013;
            int left = 0, right = 0;
            for (const auto& [c, d] : strokes)
                if ((c.y > y) != (d.y > y)) ++(c.x + (y - c.y) / (d.y - c.y) * (d.x - c.x) < p.x ? left : right);
            return left % 2 == 1 && right % 2 == 1;
        };
        for (const Leader& l : leaders) {
            if (values.count(l.label->text) == 0) continue;
            const double in = std::hypot(l.from.x - J.x, l.from.y - J.y);
            std::vector<std::size_t> crossed;
            for (std::size_t e = 0; e < strokes.size(); ++e)
                if (lines_cross(l.from, l.to, strokes[e].first, strokes[e].second)) crossed.push_back(e);
            if (crossed.empty()) continue;
            // A leader from an ordinate's end inside the glyph (a small
            // value at the support) leaves it by the joint: within twice
            // the end's distance from the joint, the crossing is its way
            // out.
            if (in < 12.0 * s) {
                const double r = 2.0 * in + 2.0 * s + 0.5;
                const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y, fx = l.from.x - J.x, fy = l.from.y - J.y;
                const double A = dx * dx + dy * dy, B = fx * dx + fy * dy, C = fx * fx + fy * fy - r * r;
                const double t = A > 0.0 ? (-B + std::sqrt(std::max(0.0, B * B - A * C))) / A : 1.0;
                if (t >= 1.0) continue;
                const Pt from{l.from.x + t * dx, l.from.y + t * dy};
                if (std::none_of(strokes.begin(), strokes.end(),
                                 [&](const auto& e) { return lines_cross(from, l.to, e.first, e.second); }))
                    continue;
            }
            // Or it leaves the outline its end lies inside across one edge,
            // crossing no other stroke, and past that edge keeps a pixel
            // (times s) clear of the strokes that do not meet it.
            bool way_out = in < 12.0 * s && crossed.size() == 1 && inside(l.from);
            if (way_out) {
                const auto [e0, e1] = strokes[crossed[0]];
                const auto meets_edge = [&](Pt u) {
                    return std::hypot(u.x - e0.x, u.y - e0.y) < 0.01 || std::hypot(u.x - e1.x, u.y - e1.y) < 0.01;
                };
                for (std::size_t e = 0; e < strokes.size() && way_out; ++e) {
                    const auto [c, d] = strokes[e];
                    if (e == crossed[0] || meets_edge(c) || meets_edge(d)) continue;
                    const double gap = std::min({to_segment(c, l.from, l.to), to_segment(d, l.from, l.to),
                                                 to_segment(l.from, c, d), to_segment(l.to, c, d)});
                    if (gap < 1.0 * s) way_out = false;
                }
            }
            if (!way_out) out << "  the leader of " << show(*l.label) << " crosses the support at " << sup.node << "\n";
        }
    }
    // The bands as drawn, and each value's white box (drawn just before
    // its text).
    std::vector<const std::vector<Pt>*> bands;
    for (const Op& op : ops)
        if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) bands.push_back(&op.pts);
    const auto meets_band = [&](const Box& b) {
        if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
        for (const std::vector<Pt>* poly : bands) {
            if (to_polygon(centre_of(b), *poly) == 0.0) return true;
            for (std::size_t a = 0; a < poly->size(); ++a)
                if (segment_meets_box((*poly)[a], (*poly)[(a + 1) % poly->size()], b)) return true;
        }
        return false;
    };
    for (const DiagramLabelRecord& r : layout) {
        if (r.left_out) continue;
        for (std::size_t k = 1; k < ops.size(); ++k) {
            const Op& t = ops[k];
            if (t.kind != "text" || t.text != r.text || ops[k - 1].kind != "rectangle" ||
                std::hypot(centre_of(t.box).x - r.x, centre_of(t.box).y - r.y) > 3.0 * s)
                continue;
            const Box& bg = ops[k - 1].box;
            // Clear of the edges by more than a pixel and a half either way.
            const double in = 1.5 * std::max(1.0, s);
            if (r.over_fill && !meets_band({bg.x0 - in, bg.y0 - in, bg.x1 + in, bg.y1 + in}))
                out << "  " << show(t) << " (" << r.key << ") is said to stand over a fill, and stands clear of them\n";
            if (!r.over_fill && meets_band({bg.x0 + in, bg.y0 + in, bg.x1 - in, bg.y1 - in}))
                out << "  " << show(t) << " (" << r.key << ") stands over a fill, and is said to stand clear of them\n";
            if (r.over_fill) out << over_fill_faults(scene, view, s, r, t, {bg.x0 + in, bg.y0 + in, bg.x1 - in, bg.y1 - in});
            break;
        }
    }
    return out.str();
}

// A value at a jump inside a member (a couple's) reads as its own side's:
// its white box lies over none of the band across the jump line, nor over
// the line, nor beyond the other side's ordinate end, where the eye would
// take it for the other side's value.  (Where the other side's ordinate
// runs the other way across the member, the value's own face is open.)
std::string jump_side_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                             const std::vector<DiagramLabelRecord>& layout) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    double peak = 1e-12;
    for (const DiagramMember& m : diag.members)
        for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
    const double amp = 46.0 * s / peak;
    for (const DiagramMember* m : dt::unique_members(diag)) {
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L <= 0.0) continue;
        const Pt u{(B.x - A.x) / L, (B.y - A.y) / L};
        // On the figure: along the member, and the way a positive ordinate goes.
        const Pt along{u.x, -u.y}, up{-u.y, -u.x};
        for (std::size_t k = 0; k + 1 < m->points.size(); ++k) {
            const auto& [x0, v0] = m->points[k];
            const auto& [x1, v1] = m->points[k + 1];
            if (std::fabs(x1 - x0) > 1e-6 * L || std::fabs(v1 - v0) <= 1e-9 * peak) continue;
            const Pt foot = view.p(A.x + u.x * x0, A.y + u.y * x0);
            for (const auto& [own, other, way] : {std::tuple{v0, v1, 1.0}, std::tuple{v1, v0, -1.0}}) {
                if (std::fabs(other) <= 1e-9 * peak) continue;
                const Pt end{foot.x + up.x * own * amp, foot.y + up.y * own * amp};
                const Pt to_other{way * along.x, way * along.y};
                const double sign = other > 0.0 ? 1.0 : -1.0;
                const Pt toward{sign * up.x, sign * up.y};
                for (const DiagramLabelRecord& r : layout) {
                    // (Two ends a pixel apart tell their values apart by value.)
                    if (r.left_out || r.member != m->member || std::hypot(r.source_x - end.x, r.source_y - end.y) > 0.5 ||
                        std::fabs(r.value - own) >= std::fabs(r.value - other))
                        continue;
                    for (std::size_t j = 1; j < ops.size(); ++j) {
                        const Op& t = ops[j];
                        if (t.kind != "text" || t.text != r.text || ops[j - 1].kind != "rectangle" ||
                            std::hypot(centre_of(t.box).x - r.x, centre_of(t.box).y - r.y) > 3.0 * s)
                            continue;
                        // The white box a pixel in from its edges, in the
                        // jump's frame: how far past the jump line along the
                        // member and how far toward the other ordinate.
                        const Box bg = inner(ops[j - 1].box);
                        const auto a_of = [&](Pt p) { return (p.x - foot.x) * to_other.x + (p.y - foot.y) * to_other.y; };
                        const auto w_of = [&](Pt p) { return (p.x - foot.x) * toward.x + (p.y - foot.y) * toward.y; };
                        const Pt c[4] = {{bg.x0, bg.y0}, {bg.x1, bg.y0}, {bg.x1, bg.y1}, {bg.x0, bg.y1}};
                        bool across = false;
                        for (std::size_t e = 0; e < 4; ++e) {
                            const Pt p = c[e], q = c[(e + 1) % 4];
                            if (a_of(p) > 0.0 && w_of(p) > 0.0) across = true;
                            if ((a_of(p) > 0.0) != (a_of(q) > 0.0)) {
                                const double f = a_of(p) / (a_of(p) - a_of(q));
                                if (w_of({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)}) > 0.0) across = true;
                            }
                        }
                        if (across)
                            out << "  " << show(t) << " (" << r.key << ") stands across the jump from its ordinate\n";
                        break;
                    }
                }
            }
        }
    }
    return out.str();
}

// How far segment a-b comes to a box: 0 where it passes through it.
double box_to_segment(const Box& box, Pt a, Pt b) {
    if (segment_meets_box(a, b, box)) return 0.0;
    double best = std::min(distance(box, a), distance(box, b));
    for (const Pt& c : {Pt{box.x0, box.y0}, Pt{box.x1, box.y0}, Pt{box.x0, box.y1}, Pt{box.x1, box.y1}})
        best = std::min(best, to_segment(c, a, b));
    return best;
}

// Every label of a joint's free body reads as its own arrow's: each
// member's force ("F" with the member as its subscript and the rest of
// the text) lies nearer its own arrow than any other member's, and each
// load's or reaction's nearer its own than any other force's.  The arrows
// are drawn in the joint record's order, its members' first; a member
// found to carry no force is drawn as a bare line along its stub, with no
// head, which stands for its arrow here.
std::string joint_label_faults(const Scene& scene, const std::vector<Op>& ops, double s) {
    const SceneJoint& joint = *scene.joint;
    const std::vector<DrawnArrow> headed = arrows_of(ops);
    const std::size_t n = joint.members.size() + joint.forces.size();
    std::vector<DrawnArrow> arrows;
    std::optional<Pt> centre;  // the joint's dot, drawn last
    for (const Op& op : ops)
        if (op.kind == "ellipse") centre = Pt{(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0};
    std::size_t next = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const bool member = k < joint.members.size();
        const JointMember* m = member ? &joint.members[k] : nullptr;
        if (member && m->value && (m->text ? *m->text == "0" : std::fabs(*m->value) <= 1e-9) && centre) {
            const Pt u{std::cos(m->angle_deg * std::numbers::pi / 180.0), -std::sin(m->angle_deg * std::numbers::pi / 180.0)};
            for (std::size_t q = 0; q < ops.size(); ++q) {
                const Op& op = ops[q];
                const bool heads = q + 1 < ops.size() && ops[q + 1].kind == "polygon";
                if (op.kind != "line" || heads || op.color == Palette().fade || op.pts.size() != 2) continue;
                const Pt v{op.pts[1].x - centre->x, op.pts[1].y - centre->y};
                if (v.x * u.x + v.y * u.y > 0.0 && std::fabs(v.x * u.y - v.y * u.x) < 1.0) {
                    arrows.push_back({op.pts[0], op.pts[1], op.color, q, 0.0});
                    break;
                }
            }
        } else if (next < headed.size()) {
            arrows.push_back(headed[next++]);
        }
    }
    if (arrows.size() != n || next != headed.size())
        return "  " + std::to_string(headed.size()) + " arrows drawn for " + std::to_string(n) + " forces\n";
    std::ostringstream out;
    auto check = [&](const std::string& what, const Box& box, std::size_t own) {
        const double d_own = box_to_segment(box, arrows[own].tail, arrows[own].tip);
        const bool member = own < joint.members.size();
        for (std::size_t o = member ? 0 : joint.members.size(); o < (member ? joint.members.size() : n); ++o)
            if (o != own && box_to_segment(box, arrows[o].tail, arrows[o].tip) + 0.5 < d_own) {
                out << "  the label of " << what << " sits nearer the arrow of "
                    << (o < joint.members.size() ? "F" + joint.members[o].member : joint.forces[o - joint.members.size()].text)
                    << " than its own\n";
                return;
            }
    };
    const double sub_size = 0.82 * 13.0 * s;
    for (std::size_t k = 0; k < joint.members.size(); ++k)
        for (std::size_t t = 1; t + 1 < ops.size(); ++t) {
            const Op& sub = ops[t];
            if (sub.kind != "text" || sub.text != joint.members[k].member || std::fabs(sub.font.size - sub_size) > 1e-6)
                continue;
            // "F", the subscript, the rest: one label.
            const Box& f = ops[t - 1].box;
            const Box& rest = ops[t + 1].box;
            check("F" + joint.members[k].member,
                  {std::min({f.x0, sub.box.x0, rest.x0}), std::min({f.y0, sub.box.y0, rest.y0}),
                   std::max({f.x1, sub.box.x1, rest.x1}), std::max({f.y1, sub.box.y1, rest.y1})},
                  k);
        }
    for (std::size_t k = 0; k < joint.forces.size(); ++k)
        for (const Op& t : ops)
            if (t.kind == "text" && t.text == joint.forces[k].text) check("\"" + t.text + "\"", t.box, joint.members.size() + k);
    return out.str();
}

// Every fault of one drawn figure, one per line.
// `layout`: the places the render gave the force diagram's values.
// No couple's arc crosses or touches a force's arrow, its shaft or its
// head, nor a resultant's dashed line: arc and arrow would read as one
// symbol (a force turning round a point), and which value is whose could
// not be told.  Strokes less than a pixel apart touch.
std::string couple_crossing_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    const Palette pal;
    const bool unknowns = std::any_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; });
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil || (unknowns && c == pal.unknown); };
    std::vector<std::pair<Pt, std::string>> centres;
    for (const SceneLoad& ld : scene.loads)
        if (ld.type == "moment") {
            const std::string name = ld.label ? ld.label->substr(0, ld.label->find(" = ")) : "a couple";
            centres.push_back({dt::couple_centre(view, scene, ld, s), name});
        }
    if (centres.empty()) return "";
    // The couples' arcs (with their heads' shafts, and the heads' edges).
    struct Couple {
        std::string name;
        double width;
        std::vector<std::pair<Pt, Pt>> segs;
    };
    std::vector<Couple> couples;
    std::set<std::size_t> heads;
    for (const DrawnArc& a : arcs_of(ops)) {
        if (!ours(a.color)) continue;
        const auto at = std::find_if(centres.begin(), centres.end(), [&](const auto& c) {
            return std::hypot(c.first.x - a.c.x, c.first.y - a.c.y) < 1.0;
        });
        if (at == centres.end()) continue;
        Couple c{at->second, 0.0, a.chords};
        for (const Op& op : ops)
            if (op.kind == "arc" && std::hypot(centre_of(op.box).x - a.c.x, centre_of(op.box).y - a.c.y) < 0.01 &&
                op.start == a.start && op.end == a.end)
                c.width = op.width;
        if (a.head) {
            heads.insert(a.head->op);
            const std::vector<Pt>& tri = ops[a.head->op + 1].pts;
            for (std::size_t k = 0; k < tri.size(); ++k) c.segs.push_back({tri[k], tri[(k + 1) % tri.size()]});
        }
        couples.push_back(std::move(c));
    }
    const auto apart = [](Pt p, Pt q, Pt u, Pt v) {
        if (lines_cross(p, q, u, v)) return 0.0;
        return std::min({to_segment(p, u, v), to_segment(q, u, v), to_segment(u, p, q), to_segment(v, p, q)});
    };
    for (const DrawnArrow& a : arrows_of(ops)) {
        if (!ours(a.color) || a.head <= 7.5 * s || heads.count(a.op) != 0) continue;
        // Its shaft, run back along the dashes in line behind its head (a
        // resultant's: each at most a dash's length from the last), and its head.
        const Op& shaft = ops[a.op];
        const Pt dir = unit(a.tip - a.tail);
        const auto back_of = [&](Pt e) { return (a.tip.x - e.x) * dir.x + (a.tip.y - e.y) * dir.y; };
        const auto off_line = [&](Pt e) { return std::fabs((e.x - a.tip.x) * dir.y - (e.y - a.tip.y) * dir.x); };
        std::vector<std::pair<double, double>> dashes;  // (near end, far end) back from the tip
        for (const Op& op : ops)
            if (op.kind == "line" && op.color == a.color && op.width == shaft.width && op.pts.size() == 2 &&
                off_line(op.pts[0]) < 0.5 && off_line(op.pts[1]) < 0.5)
                dashes.push_back(std::minmax(back_of(op.pts[0]), back_of(op.pts[1])));
        std::sort(dashes.begin(), dashes.end());
        double back_most = back_of(a.tail);
        for (const auto& [from, to] : dashes)
            if (from > -0.5 && from <= back_most + 10.0 * s) back_most = std::max(back_most, to);
        const Pt tail{a.tip.x - back_most * dir.x, a.tip.y - back_most * dir.y};
        std::vector<std::pair<Pt, Pt>> segs{{tail, a.tip}};
        const std::vector<Pt>& tri = ops[a.op + 1].pts;
        for (std::size_t k = 0; k < tri.size(); ++k) segs.push_back({tri[k], tri[(k + 1) % tri.size()]});
        for (const Couple& c : couples) {
            double nearest = 1e300;
            for (const auto& [p, q] : c.segs)
                for (std::size_t k = 0; k < segs.size(); ++k)
                    nearest = std::min(nearest, apart(p, q, segs[k].first, segs[k].second) -
                                                    (k == 0 ? shaft.width / 2.0 : 0.0));
            if (nearest < c.width / 2.0 + 1.0)
                out << "  the arc of the couple " << c.name << " crosses the arrow from (" << core::num::general(tail.x, 4)
                    << ", " << core::num::general(tail.y, 4) << ") to (" << core::num::general(a.tip.x, 4) << ", "
                    << core::num::general(a.tip.y, 4) << ")\n";
        }
    }
    return out.str();
}

// A couple at a support where a distributed load ends (the only one there,
// with no force at the joint) keeps its arc and head a pixel or more off
// that load's arrows and the line over them: an arc over the load's end
// arrow reads as neither.
std::string couple_at_load_end_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    const Palette pal;
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil; };
    const auto spread = [](const SceneLoad& o) {
        return o.type != "point" && o.type != "moment" && o.member && o.a && o.b && o.stack == 0;
    };
    const std::vector<DrawnArc> arcs = arcs_of(ops);
    std::set<std::size_t> heads;  // the couples' heads
    for (const DrawnArc& a : arcs)
        if (a.head) heads.insert(a.head->op);
    std::vector<std::pair<Pt, Pt>> strokes;  // the distributed loads' arrows and lines as drawn
    for (const DrawnArrow& a : arrows_of(ops))
        if (ours(a.color) && a.head <= 7.5 * s && heads.count(a.op) == 0) {
            strokes.push_back({a.tail, a.tip});
            const std::vector<Pt>& tri = ops[a.op + 1].pts;
            for (std::size_t k = 0; k < tri.size(); ++k) strokes.push_back({tri[k], tri[(k + 1) % tri.size()]});
        }
    for (const Op& o : ops)
        if (o.kind == "polyline" && ours(o.color) && o.pts.size() >= 5)
            for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) strokes.push_back({o.pts[k], o.pts[k + 1]});
    for (const SceneLoad& ld : scene.loads) {
        if (ld.type != "moment" || !ld.node || ld.unknown || view.node.count(*ld.node) == 0) continue;
        if (std::none_of(scene.supports.begin(), scene.supports.end(), [&](const SceneSupport& sup) { return sup.node == *ld.node; }))
            continue;
        if (std::any_of(scene.loads.begin(), scene.loads.end(), [&](const SceneLoad& o) { return o.type == "point" && o.node == ld.node; }))
            continue;
        const Pt J = view.p(view.at_node(*ld.node));
        int ending = 0, near = 0;
        for (const SceneLoad& o : scene.loads) {
            if (o.type == "point" || o.type == "moment" || !o.member || !o.a || !o.b) continue;
            const Pt a = view.p(dt::at(view, scene, *o.member, *o.a).point), b = view.p(dt::at(view, scene, *o.member, *o.b).point);
            if (dt::seg_distance(J, a, b) < 60.0 * s) ++near;
            if (spread(o) && (std::hypot(a.x - J.x, a.y - J.y) < 0.5 || std::hypot(b.x - J.x, b.y - J.y) < 0.5)) ++ending;
        }
        if (ending != 1 || near != 1) continue;
        for (const DrawnArc& arc : arcs) {
            if (!ours(arc.color) || std::hypot(arc.c.x - J.x, arc.c.y - J.y) > 0.5) continue;
            std::vector<std::pair<Pt, Pt>> mine = arc.chords;
            if (arc.head) {
                const std::vector<Pt>& tri = ops[arc.head->op + 1].pts;
                for (std::size_t k = 0; k < tri.size(); ++k) mine.push_back({tri[k], tri[(k + 1) % tri.size()]});
            }
            double nearest = 1e300;
            for (const auto& [p, q] : mine)
                for (const auto& [u, v] : strokes)
                    nearest = std::min(nearest, lines_cross(p, q, u, v)
                                                    ? 0.0
                                                    : std::min({to_segment(p, u, v), to_segment(q, u, v), to_segment(u, p, q),
                                                                to_segment(v, p, q)}));
            // (Half the arc's width, half an arrow's, and a pixel.)
            if (nearest < 2.0 * s + 1.0)
                out << "  the arc of the couple at " << *ld.node << " meets the distributed load ending there ("
                    << core::num::general(nearest, 3) << " px)\n";
        }
    }
    return out.str();
}

// The name of a point load or a couple lies nearer a force's arrow or a
// couple's arc than any distributed load's line or arrows: over the end of
// a distributed load it would read as that load's.
std::string name_by_distributed_load_faults(const Scene& scene, const std::vector<Op>& ops, double s, int H) {
    std::ostringstream out;
    const Palette pal;
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil; };
    std::vector<std::pair<Pt, Pt>> forces, spreads;
    std::set<std::size_t> couple_heads;
    for (const DrawnArc& a : arcs_of(ops))
        if (ours(a.color)) {
            forces.insert(forces.end(), a.chords.begin(), a.chords.end());
            if (a.head) couple_heads.insert(a.head->op);
        }
    std::set<std::size_t> arrow_ops;
    for (const DrawnArrow& a : arrows_of(ops)) {
        if (!ours(a.color) || couple_heads.count(a.op) != 0) continue;
        arrow_ops.insert(a.op);
        (a.head > 7.5 * s ? forces : spreads).push_back({a.tail, a.tip});
    }
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (!ours(op.color)) continue;
        // (A section cut's zigzag is drawn in the highlight's colour.)
        if (op.kind == "polyline" && op.pts.size() > 2 && op.color == pal.load)
            for (std::size_t q = 0; q + 1 < op.pts.size(); ++q) spreads.push_back({op.pts[q], op.pts[q + 1]});
        // (A resultant's dashes are its own force's.)
        if (op.kind == "line" && op.pts.size() == 2 && arrow_ops.count(k) == 0) forces.push_back({op.pts[0], op.pts[1]});
    }
    if (spreads.empty() || forces.empty()) return "";
    std::set<std::string> names;
    for (const SceneLoad& ld : scene.loads)
        if ((ld.type == "point" || ld.type == "moment") && ld.label) {
            names.insert(*ld.label);
            names.insert(ld.label->substr(0, ld.label->find(" = ")));
        }
    for (const Op& t : ops) {
        if (t.kind != "text" || t.box.y0 >= H || !ours(t.color) || names.count(t.text) == 0) continue;
        const Pt c = centre_of(t.box);
        if (to_mark(c, spreads) + 0.5 < to_mark(c, forces))
            out << "  " << show(t) << " sits nearer a distributed load's line or arrows than any force or couple\n";
    }
    return out.str();
}

// A distributed load's label is left out (its value given in the legend,
// or counted among the labels left out for room) only where no room beside
// its own outline is free: a box of the text it would show (its name where
// it has one, else its value), in the label's font, anywhere within 3 to
// 24 px of its own outline (the line over its arrows, and its arrows), its
// middle and the box itself nearer that outline than any other load's
// (another distributed load's outline, a force's arrow, a couple's arc) by
// 2 px, inside the figure, with its white background on no other text,
// 4 px clear of every mark and of the box round each of the loads'
// strokes and couples' rings, off the line of another load's value (where
// the two would read as one text), and more than 36 px from a support's
// joint, whose reactions' values take the room there.  The room is sought
// on a grid of 2 px, each of those bounds with a pixel and a half to
// spare, so that a place found is room whichever point of a 2 px grid a
// label is tried at.
//
// The loads' outlines are read from the drawing: the distributed loads
// draw their lines over their arrows in the scene's order, each arrow from
// a point of its line.  A load whose value is given once in the legend for
// every member it loads ("w1–w6 = 15.00 kN/m on every beam") has no label
// to leave out.
std::string left_out_with_room_faults(const Scene& scene, const View& view, const std::vector<Op>& ops,
                                      const std::vector<const Op*>& texts, const std::vector<Mark>& marks, double s,
                                      int W, int H) {
    const Palette pal;
    const bool unknowns = std::any_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; });
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil || (unknowns && c == pal.unknown); };
    using Segs = std::vector<std::pair<Pt, Pt>>;
    const auto grow = [](const Box& b, double dx, double dy) { return Box{b.x0 - dx, b.y0 - dy, b.x1 + dx, b.y1 + dy}; };
    std::vector<const SceneLoad*> spread;
    for (const SceneLoad& ld : scene.loads)
        if (ld.type != "point" && ld.type != "moment" && ld.member && ld.a && ld.b && ld.dx && ld.dy)
            spread.push_back(&ld);
    if (spread.empty()) return "";
    // The lines over the arrows, in the order drawn (a section cut's
    // zigzag, turning back and forth at every point, is none).
    std::vector<const Op*> lines;
    for (const Op& op : ops) {
        if (op.kind != "polyline" || op.pts.size() < 5 || !ours(op.color)) continue;
        int turns = 0;
        for (std::size_t q = 1; q + 1 < op.pts.size(); ++q) {
            const Pt u = op.pts[q] - op.pts[q - 1], v = op.pts[q + 1] - op.pts[q];
            if (angle_between(u, v) > 60.0) ++turns;
        }
        if (turns + 2 < static_cast<int>(op.pts.size())) lines.push_back(&op);
    }
    // (A drawing whose lines cannot be told load by load is not judged.)
    if (lines.size() != spread.size()) return "";
    std::vector<Segs> outline(spread.size());
    for (std::size_t k = 0; k < spread.size(); ++k) {
        const std::vector<Pt>& top = lines[k]->pts;
        for (std::size_t q = 0; q + 1 < top.size(); ++q) outline[k].push_back({top[q], top[q + 1]});
    }
    // Every other stroke in a load's colour is a force's (a shaft, its
    // head's stroke, a resultant's dashes).
    Segs forces;
    for (const Op& op : ops) {
        if (op.kind != "line" || op.pts.size() != 2 || !ours(op.color)) continue;
        bool from_line = false;
        for (std::size_t k = 0; k < spread.size() && !from_line; ++k)
            for (const Pt& q : lines[k]->pts)
                if (std::hypot(q.x - op.pts[0].x, q.y - op.pts[0].y) < 0.5) {
                    outline[k].push_back({op.pts[0], op.pts[1]});
                    from_line = true;
                    break;
                }
        if (!from_line) forces.push_back({op.pts[0], op.pts[1]});
    }
    for (const DrawnArc& a : arcs_of(ops))
        if (ours(a.color)) forces.insert(forces.end(), a.chords.begin(), a.chords.end());
    const auto box_to = [](const Box& b, const Segs& segs) {
        double best = 1e300;
        for (const auto& [p, q] : segs) best = std::min(best, box_to_segment(b, p, q));
        return best;
    };
    // Each load's label on the figure: every text of it (as written or by
    // its name) goes to the nearest of the loads it may name.
    std::vector<bool> labelled(spread.size(), false);
    for (const Op* t : texts) {
        if (t->box.y0 >= H || !ours(t->color)) continue;
        std::optional<std::size_t> nearest;
        double best = 1e300;
        for (std::size_t k = 0; k < spread.size(); ++k) {
            const std::string& full = spread[k]->label.value_or("");
            const std::size_t eq = full.find(" = ");
            if (full.empty() || (t->text != full && (eq == std::string::npos || t->text != full.substr(0, eq)))) continue;
            if (labelled[k]) continue;
            if (const double d = box_to(t->box, outline[k]); d < best) best = d, nearest = k;
        }
        if (nearest) labelled[*nearest] = true;
    }
    std::vector<Pt> supports;
    for (const SceneSupport& sup : scene.supports)
        if (const auto it = view.node.find(sup.node); it != view.node.end()) supports.push_back(view.p(it->second));
    const FontMeasurer fonts;
    std::ostringstream out;
    for (std::size_t k = 0; k < spread.size(); ++k) {
        const std::string& full = spread[k]->label.value_or("");
        if (full.empty() || labelled[k]) continue;
        const std::size_t eq = full.find(" = ");
        const std::string value = eq == std::string::npos ? full : full.substr(eq + 3);
        if (std::any_of(texts.begin(), texts.end(),
                        [&](const Op* t) { return t->text.find(" = " + value + " on every ") != std::string::npos; }))
            continue;
        const std::string shown = eq == std::string::npos ? full : full.substr(0, eq);
        const TextMetrics m = fonts.metrics({12.0 * s, "serif", "regular"}, shown);
        const Box at0 = place_text(m, {0.0, 0.0}, "mm").box;
        const double hw = (at0.x1 - at0.x0) / 2.0, hh = (at0.y1 - at0.y0) / 2.0;
        Box around{1e300, 1e300, -1e300, -1e300};
        for (const auto& [p, q] : outline[k])
            for (const Pt& e : {p, q})
                around = {std::min(around.x0, e.x), std::min(around.y0, e.y), std::max(around.x1, e.x), std::max(around.y1, e.y)};
        const double reach = 24.0 * s;
        around = {around.x0 - reach - 2.0 * hw, around.y0 - reach - 2.0 * hh, around.x1 + reach + 2.0 * hw,
                  around.y1 + reach + 2.0 * hh};
        // What lies near enough to matter: the other loads' symbols, the
        // texts and marks.  (A box centred in `around` lies within its
        // half-width and half-height and 24 px of its outline.)
        const double margin = hw + hh + 30.0 * s + 4.0;
        const Box wide = grow(around, margin, margin);
        Segs others = forces;
        for (std::size_t o = 0; o < spread.size(); ++o)
            if (o != k) others.insert(others.end(), outline[o].begin(), outline[o].end());
        const auto near_box = [&](Pt p, Pt q) { return box_to_segment(wide, p, q) < 1.0; };
        std::erase_if(others, [&](const auto& e) { return !near_box(e.first, e.second); });
        Segs lines_near;
        std::vector<Box> discs;
        for (const Mark& mk : marks) {
            for (const auto& [p, q] : mk.segments)
                if (near_box(p, q)) lines_near.push_back({p, q});
            if (mk.disc && meets(*mk.disc, wide)) discs.push_back(*mk.disc);
        }
        // (The box round each stroke of a load, and each couple's ring.)
        std::vector<Box> rooms;
        const auto stroke_room = [&](Pt p, Pt q) {
            const Box r = grow({std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)}, 4.0 * s, 4.0 * s);
            if (meets(r, wide)) rooms.push_back(r);
        };
        for (const Segs& o : outline)
            for (const auto& [p, q] : o) stroke_room(p, q);
        for (const auto& [p, q] : forces) stroke_room(p, q);
        for (const DrawnArc& a : arcs_of(ops))
            if (ours(a.color)) rooms.push_back({a.c.x - a.r, a.c.y - a.r, a.c.x + a.r, a.c.y + a.r});
        std::vector<const Op*> texts_near;
        for (const Op* t : texts)
            if (t->box.y0 < H && meets(t->box, wide)) texts_near.push_back(t);
        const double edge = 2.0 * s;
        std::optional<Pt> room;
        for (double y = std::max(around.y0, edge + hh); y <= std::min(around.y1, H - edge - hh) && !room; y += 2.0)
            for (double x = std::max(around.x0, edge + hw); x <= std::min(around.x1, W - edge - hw) && !room; x += 2.0) {
                const Box b{x - hw, y - hh, x + hw, y + hh};
                const double spare = 1.5;
                const double own = box_to(b, outline[k]);
                if (own < 3.0 * s + spare || own > reach - spare) continue;
                const Pt c{x, y};
                if (box_to(b, others) < own + 2.0 * s + 2.0 * spare ||
                    !(to_mark(c, outline[k]) + 2.0 * s + 2.0 * spare < to_mark(c, others)))
                    continue;
                if (std::any_of(supports.begin(), supports.end(), [&](Pt J) { return distance(b, J) <= 36.0 * s + spare; })) continue;
                const Box pad = grow(b, 4.0 * s + spare, 4.0 * s + spare), bg = grow(b, 3.0, 2.0);
                if (std::any_of(lines_near.begin(), lines_near.end(), [&](const auto& e) { return dt::seg_hits_box(e.first, e.second, pad); }) ||
                    std::any_of(discs.begin(), discs.end(), [&](const Box& d) { return meets(d, pad); }) ||
                    std::any_of(rooms.begin(), rooms.end(), [&](const Box& r) { return meets(r, grow(b, spare, spare)); }))
                    continue;
                const bool taken = std::any_of(texts_near.begin(), texts_near.end(), [&](const Op* t) {
                    if (meets(grow(t->box, 3.0, 2.0), bg)) return true;
                    // (The label is a value: any text on its line keeps an
                    // em off it.)
                    if (std::min(b.y1, t->box.y1) - std::max(b.y0, t->box.y0) > -spare &&
                        std::max(t->box.x0 - b.x1, b.x0 - t->box.x1) < 12.0 * s + spare)
                        return true;
                    if (t->text.find(" = ") == std::string::npos) return false;
                    const double h = std::min(b.y1 - b.y0, t->box.y1 - t->box.y0);
                    const double gap = std::max(t->box.x0 - b.x1, b.x0 - t->box.x1);
                    const bool in_line = std::fabs(centre_of(b).y - centre_of(t->box).y) <= 0.25 * h + spare &&
                                         gap < 18.0 * s + spare;
                    const bool corner = gap < 4.0 * s + spare && std::max(t->box.y0 - b.y1, b.y0 - t->box.y1) < 4.0 * s + spare;
                    return in_line || corner;
                });
                if (!taken) room = c;
            }
        if (room)
            out << "  the label of the distributed load \"" << full << "\" is left out, but room beside its outline is free at ("
                << core::num::general(room->x, 4) << ", " << core::num::general(room->y, 4) << ")\n";
    }
    return out.str();
}

// The gap between two boxes (0 where they meet).
double box_gap(const Box& a, const Box& b) {
    return std::hypot(std::max({a.x0 - b.x1, b.x0 - a.x1, 0.0}), std::max({a.y0 - b.y1, b.y0 - a.y1, 0.0}));
}

// Every reaction's value keeps room round it: a clear gap off every other
// text, and more on its own line, where a joint letter or another value
// close beside it reads as part of it ("Ax = 2.68 kip A"); and a margin
// inside the W x H figure, whose edge would cut its ink or press it
// against the border, 10 px (times s) on all four sides.
std::string reaction_label_room_faults(const Scene& scene, const std::vector<const Op*>& texts, double s, int W,
                                       int H) {
    std::ostringstream out;
    const Palette pal;
    std::set<std::string> labels, letters;
    for (const SceneReaction& r : scene.reactions)
        if (r.label) labels.insert(*r.label);
    for (const SceneNode& n : scene.nodes) letters.insert(n.key);
    const auto is_value = [&](const Op* t) {
        return labels.count(t->text) != 0 && t->font.weight == "bold" && (t->color == pal.react || t->color == pal.hil);
    };
    // (Touching: the logical boxes closer than their air, a pixel each
    // at most, where the inks meet.)
    const double touch = std::min(2.0, 2.0 * s), on_line = 12.0 * s, margin = 10.0 * s;
    for (const Op* t : texts) {
        // (The legend below the figure is no part of it.)
        if (!is_value(t) || t->box.y0 >= H) continue;
        for (const Op* o : texts) {
            if (o == t) continue;
            const double gap = box_gap(t->box, o->box);
            // On one line: another value with its middle within a quarter
            // of the lower one's height, or a joint letter (taller) sharing
            // half of it.  Either there reads with it.
            const double h = std::min(t->box.y1 - t->box.y0, o->box.y1 - o->box.y0);
            const bool letter = letters.count(o->text) != 0 && !is_value(o);
            const bool value = is_value(o) || o->text.find(" = ") != std::string::npos;
            const bool line =
                (letter && std::min(t->box.y1, o->box.y1) - std::max(t->box.y0, o->box.y0) >= 0.5 * h) ||
                (value && std::fabs(centre_of(t->box).y - centre_of(o->box).y) <= 0.25 * h);
            if (gap < touch || (line && gap < on_line)) {
                out << "  " << show(*t) << " runs into " << show(*o) << " (" << core::num::general(gap, 3)
                    << " px apart)\n";
                break;
            }
        }
        // Its four sides keep as far in as the figure's title: a wide
        // figure's sides lie over the page's margins, and a value against
        // its top or foot reads as the text's above or below the figure.
        // (A hair for the rounding of a box moved in.)
        if (const double inside = std::min(t->box.y0, H - t->box.y1); inside < margin - 0.05)
            out << "  " << show(*t) << " stands " << core::num::general(inside, 3) << " px inside the figure's edge\n";
        if (const double side = std::min(t->box.x0, W - t->box.x1); side < margin - 0.05)
            out << "  " << show(*t) << " stands " << core::num::general(side, 3) << " px inside the figure's side\n";
    }
    return out.str();
}

std::string faults(const sch::Figure& f, const std::vector<Op>& ops, int width, int height, double s, bool cable,
                   const std::vector<DiagramLabelRecord>& layout) {
    std::ostringstream out;
    // (As the figure draws it: a beam's cut figure is a sketch, a long
    // truss's member forces its left end.)
    const Scene scene = ui_tk::figure_render::as_drawn(read_scene(f.scene.value()), static_cast<int>(std::trunc(width * s)),
                                                       static_cast<int>(std::trunc(height * s)), s);
    std::optional<Rgb> outline;
    if (scene.diagram) outline = dt::darker(dt::diagram_colors(Palette{}, scene.diagram->quantity).first);
    std::vector<const Op*> texts;
    for (const Op& op : ops)
        if (op.kind == "text" && !op.text.empty() && op.text.find_first_not_of(' ') != std::string::npos)
            texts.push_back(&op);
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b)
            if (meets(texts[a]->box, texts[b]->box))
                out << "  " << show(*texts[a]) << " overlaps " << show(*texts[b]) << "\n";
    const std::vector<Mark> marks = marks_of(ops, outline);
    // The reactions' values are written in one size: a smaller one reads
    // as a lesser kind of value.
    {
        const Palette pal;
        std::set<double> sizes;
        for (const Op* t : texts)
            if (t->color == pal.react && t->font.family == "serif" && t->font.weight == "bold")
                sizes.insert(t->font.size);
        if (sizes.size() > 1)
            out << "  the reaction values are written in " << sizes.size() << " sizes, "
                << core::num::general(*sizes.begin(), 3) << " to " << core::num::general(*sizes.rbegin(), 3)
                << " px\n";
    }
    // Every mark lies on the figure: a dimension line or an arrow drawn
    // past its edge leaves its label with nothing to read it by.
    {
        const double W = std::trunc(width * s), H = std::trunc(height * s);
        for (const Mark& m : marks) {
            bool off = m.disc && (m.disc->x0 < -1.0 || m.disc->y0 < -1.0 || m.disc->x1 > W + 1.0 || m.disc->y1 > H + 1.0);
            for (const auto& [p, q] : m.segments)
                for (const Pt& e : {p, q})
                    if (e.x < -1.0 || e.y < -1.0 || e.x > W + 1.0 || e.y > H + 1.0) off = true;
            if (off) {
                out << "  a " << m.what << " runs off the figure\n";
                break;
            }
        }
    }
    // No two leaders cross, and no leader passes through a label other than
    // its own: the eye would follow the wrong line to a value.
    {
        const std::vector<Leader> leaders = leaders_of(ops, s);
        for (std::size_t a = 0; a < leaders.size(); ++a) {
            for (std::size_t b = a + 1; b < leaders.size(); ++b)
                if (lines_cross(leaders[a].from, leaders[a].to, leaders[b].from, leaders[b].to))
                    out << "  the leaders of " << show(*leaders[a].label) << " and " << show(*leaders[b].label)
                        << " cross\n";
            for (const Op* t : texts)
                if (t != leaders[a].label && segment_meets_box(leaders[a].from, leaders[a].to, t->box))
                    out << "  the leader of " << show(*leaders[a].label) << " passes through " << show(*t) << "\n";
        }
    }
    for (const Op* t : texts) {
        const Box box = inner(t->box);
        for (const Mark& m : marks) {
            bool hit = m.disc && meets(*m.disc, box);
            for (const auto& [p, q] : m.segments)
                if (!hit && dt::seg_hits_box(p, q, box)) hit = true;
            if (hit) {
                out << "  a " << m.what << " runs through " << show(*t) << "\n";
                break;
            }
        }
    }
    if (scene.joint) return out.str() + joint_label_faults(scene, ops, s);
    const int W = static_cast<int>(std::trunc(width * s)), H = static_cast<int>(std::trunc(height * s));
    const View view(scene, W, H, s);
    // A crowded figure or a deformed shape may leave out joint letters
    // and reaction labels that find no free place, when it says how many:
    // exactly those that are missing.
    auto stated = [&](const char* what) {
        long long n = 0;
        const std::regex note(std::string("(\\d+) ") + what + "s? left out for room");
        for (const Op* t : texts)
            for (std::sregex_iterator m(t->text.begin(), t->text.end(), note), end; m != end; ++m)
                n += std::stoll((*m)[1].str());
        return n;
    };
    long long letters_missing = 0, reactions_missing = 0;
    // A reaction's label (MZ, the moment at Z) may read as a joint's key.
    std::set<std::string> reaction_labels;
    for (const SceneReaction& r : scene.reactions)
        if (r.label) reaction_labels.insert(*r.label);
    // (A joint stands where the shape drawn puts it: a cable's on its
    // loaded shape.)
    const auto joint_at = [&](const SceneNode& n) {
        if (scene.deformed)
            if (const auto it = scene.deformed->joints_at.find(n.key); it != scene.deformed->joints_at.end())
                return view.p(it->second);
        return view.p(n.x, n.y);
    };
    for (const SceneNode& n : scene.nodes) {
        const Pt J = joint_at(n);
        double best = 1e300;
        for (const Op* t : texts)
            if (t->text == n.key && t->font.weight == "bold" && reaction_labels.count(n.key) == 0)
                best = std::min(best, distance(t->box, J));
        if (best == 1e300)
            ++letters_missing;
        else if (best > 30.0 * s)
            out << "  the letter " << n.key << " is " << best << " px from its joint\n";
        // Read as its own joint's: no other joint nearer the letter's
        // middle.
        for (const Op* t : texts) {
            if (t->text != n.key || t->font.weight != "bold" || reaction_labels.count(n.key) != 0) continue;
            const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
            const double own = std::hypot(c.x - J.x, c.y - J.y);
            for (const SceneNode& o : scene.nodes) {
                const Pt K = joint_at(o);
                if (o.key != n.key && std::hypot(c.x - K.x, c.y - K.y) + 1.0 < own) {
                    out << "  the letter " << n.key << " sits nearer the joint " << o.key << "\n";
                    break;
                }
            }
            // A cable's joints stand in one row a segment apart: a letter
            // between two of them reads as either's unless it is plainly
            // nearer its own, half as far again from every other.
            if (cable)
                for (const SceneNode& o : scene.nodes) {
                    const Pt K = joint_at(o);
                    if (const double other = std::hypot(c.x - K.x, c.y - K.y); o.key != n.key && other < 1.5 * own) {
                        out << "  the letter " << n.key << " stands " << core::num::general(own, 3) << " px from its joint and "
                            << core::num::general(other, 3) << " px from the joint " << o.key << "\n";
                        break;
                    }
                }
        }
    }
    if (letters_missing != stated("joint letter"))
        out << "  " << letters_missing << " joint letters are missing, the figure says " << stated("joint letter")
            << "\n";
    for (const SceneReaction& r : scene.reactions) {
        if (!r.label) continue;
        auto it = view.node.find(r.node);
        if (it == view.node.end()) continue;
        const Pt J = view.p(it->second);
        double best = 1e300;
        bool led = false;
        for (const Op* t : texts)
            if (t->text == *r.label) {
                best = std::min(best, distance(t->box, J));
                // A leader from just below the lower end of its arrow to
                // the value's top.
                for (const Op& op : ops)
                    if (op.kind == "line" && op.pts.size() == 2 &&
                        std::hypot(op.pts[0].x - J.x, op.pts[0].y - J.y - 73.0 * s) < 1.0 &&
                        distance(t->box, op.pts[1]) < 3.0 * s)
                        led = true;
            }
        if (best == 1e300)
            ++reactions_missing;
        else if (best > (led ? 110.0 : 80.0) * s)
            out << "  \"" << *r.label << "\" is " << best << " px from its joint\n";
    }
    if (reactions_missing != stated("reaction label"))
        out << "  " << reactions_missing << " reaction labels are missing, " << stated("reaction label")
            << " said to be left out\n";
    out << reaction_label_room_faults(scene, texts, s, W, H);
    if (scene.diagram) {
        std::vector<std::pair<Pt, Pt>> members;
        std::vector<std::string> keys;
        for (const DiagramMember* m : dt::unique_members(*scene.diagram)) {
            members.push_back({view.p(view.at_node(m->i)), view.p(view.at_node(m->j))});
            keys.push_back(m->member);
        }
        const FontMeasurer fonts;
        // The values not drawn, by text: as many as the figure says it
        // leaves out.
        long long values_missing = 0;
        {
            std::map<std::string, long long> wanted;
            for (const DiagramLabelRecord& l : layout) ++wanted[l.text];
            for (const Op* t : texts)
                if (t->font.family == "sans" && wanted.count(t->text) != 0) --wanted[t->text];
            for (const auto& [text, n] : wanted) values_missing += std::max(0LL, n);
        }
        if (values_missing != stated("value"))
            out << "  " << values_missing << " diagram values are left out, the figure says " << stated("value") << "\n";
        const KneeEndsBesideTheirBands knee_ends(scene, view, s);
        for (std::size_t a = 0; a < layout.size(); ++a) {
            const DiagramLabelRecord& l = layout[a];
            if (l.left_out) continue;
            const Box b = place_text(fonts.metrics({std::trunc(10.5 * s), "sans", "bold"}, l.text), {l.x, l.y}, "mm").box;
            const Pt source{l.source_x, l.source_y};
            // Near its ordinate, or a short way off and joined to it by a
            // leader line in its own colour that starts at the ordinate's
            // end (a member line starts there too where the ordinate is
            // under a pixel long), or an end value at a knee beside its own
            // band's outline (KneeEndsBesideTheirBands).
            auto is_leader = [&](const Op& op) {
                return op.kind == "line" && op.color == l.color &&
                       std::hypot(op.pts[0].x - source.x, op.pts[0].y - source.y) < 1.0;
            };
            const bool leader = std::any_of(ops.begin(), ops.end(), is_leader);
            if (distance(b, source) > (leader ? 80.0 : 30.0) * s && !knee_ends.beside_own(l))
                out << "  \"" << l.text << "\" (" << l.key << ") is " << distance(b, source)
                    << " px from its ordinate\n";
            // A leader runs along no member and crosses none: it would read
            // as part of that member or lead to its side.  Lines are drawn
            // at least a pixel wide at every scale, so a leader leaving its
            // member's line at a slant meets it over its first pixels at
            // any scale: those 4 px (4·s above scale 1) are not looked at.
            for (const Op& op : ops) {
                if (!is_leader(op)) continue;
                const Pt p = op.pts[0], q = op.pts[1];
                const double len = std::hypot(q.x - p.x, q.y - p.y);
                bool along = false;
                for (double t = 4.0 * std::max(1.0, s); t <= len && !along; t += 1.0)
                    for (const auto& [m0, m1] : members) {
                        const Pt e{p.x + (q.x - p.x) * t / len, p.y + (q.y - p.y) * t / len};
                        const double L2 = (m1.x - m0.x) * (m1.x - m0.x) + (m1.y - m0.y) * (m1.y - m0.y);
                        const double u = std::clamp(((e.x - m0.x) * (m1.x - m0.x) + (e.y - m0.y) * (m1.y - m0.y)) / L2, 0.0, 1.0);
                        if (std::hypot(e.x - m0.x - u * (m1.x - m0.x), e.y - m0.y - u * (m1.y - m0.y)) < 1.0) along = true;
                    }
                if (along) out << "  the leader of \"" << l.text << "\" (" << l.key << ") runs along a member\n";
            }
            // On its own member's side: over the member's length, give or
            // take half the label and 8 px, and on the side its ordinate
            // goes to.
            const Pt c{l.x, l.y};
            bool own_side = true;
            for (std::size_t k = 0; k < members.size(); ++k) {
                if (keys[k] != l.member) continue;
                const auto [p0, p1] = members[k];
                const double L = std::hypot(p1.x - p0.x, p1.y - p0.y);
                const Pt u{(p1.x - p0.x) / L, (p1.y - p0.y) / L};
                const double t = (c.x - p0.x) * u.x + (c.y - p0.y) * u.y;
                const double half = 0.5 * (std::fabs(u.x) * (b.x1 - b.x0) + std::fabs(u.y) * (b.y1 - b.y0));
                const double ts = (source.x - p0.x) * u.x + (source.y - p0.y) * u.y;
                const Pt foot{p0.x + ts * u.x, p0.y + ts * u.y};
                const Pt cf{p0.x + t * u.x, p0.y + t * u.y};
                own_side = t >= -half - 8.0 * s && t <= L + half + 8.0 * s &&
                           (c.x - cf.x) * (source.x - foot.x) + (c.y - cf.y) * (source.y - foot.y) >= 0.0;
            }
            if (!own_side && distance(b, source) > 12.0 * s) out << "  \"" << l.text << "\" (" << l.key << ") sits by another member\n";
            for (std::size_t b2 = a + 1; b2 < layout.size(); ++b2)
                if (layout[b2].member != l.member && layout[b2].text == l.text &&
                    std::hypot(layout[b2].source_x - l.source_x, layout[b2].source_y - l.source_y) < 3.0 * s)
                    out << "  \"" << l.text << "\" is labelled twice at one joint\n";
        }
    }
    // A member force reads as its own member's.  Its box lies over its
    // own member's span (the box's extent along the member within the
    // member's length), beside it (within 40 px of its line) and nearer
    // it than any member of another force (members of equal force may
    // share the nearest place); or a leader joins the middle fifth of its
    // member to the box.
    if (scene.axial && scene.axial_labels) {
        struct Bar {
            Pt a, b;
            std::string text;
        };
        std::vector<Bar> bars;
        for (const SceneMember& m : scene.members) {
            bars.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j)), printed_force(scene, m.key)});
        }
        auto to_line = [](Pt c, const Bar& bar) {
            const double L2 = (bar.b.x - bar.a.x) * (bar.b.x - bar.a.x) + (bar.b.y - bar.a.y) * (bar.b.y - bar.a.y);
            const double u = L2 == 0.0 ? 0.0
                                       : std::clamp(((c.x - bar.a.x) * (bar.b.x - bar.a.x) +
                                                     (c.y - bar.a.y) * (bar.b.y - bar.a.y)) / L2,
                                                    0.0, 1.0);
            return std::hypot(c.x - bar.a.x - u * (bar.b.x - bar.a.x), c.y - bar.a.y - u * (bar.b.y - bar.a.y));
        };
        // The box's distance to the member's line, and its extent along the
        // member measured from the member's first end.
        auto beside = [](const Box& b, const Bar& bar, double& lo, double& hi) {
            const double L = std::hypot(bar.b.x - bar.a.x, bar.b.y - bar.a.y);
            const Pt u{(bar.b.x - bar.a.x) / L, (bar.b.y - bar.a.y) / L};
            lo = 1e300, hi = -1e300;
            double across_lo = 1e300, across_hi = -1e300;
            for (const Pt& q : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}}) {
                const double along = (q.x - bar.a.x) * u.x + (q.y - bar.a.y) * u.y;
                const double across = -(q.x - bar.a.x) * u.y + (q.y - bar.a.y) * u.x;
                lo = std::min(lo, along), hi = std::max(hi, along);
                across_lo = std::min(across_lo, across), across_hi = std::max(across_hi, across);
            }
            return across_lo > 0.0 ? across_lo : across_hi < 0.0 ? -across_hi : 0.0;
        };
        for (const Op* t : texts) {
            if (t->font.family != "sans") continue;
            const Box box = inner(t->box);
            const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
            double nearest = 1e300, own = 1e300;
            bool over_span = false, led = false;
            for (const Bar& bar : bars) {
                const double dd = to_line(c, bar);
                nearest = std::min(nearest, dd);
                if (bar.text != t->text) continue;
                own = std::min(own, dd);
                double lo = 0.0, hi = 0.0;
                const double off = beside(box, bar, lo, hi);
                const double L = std::hypot(bar.b.x - bar.a.x, bar.b.y - bar.a.y);
                if (lo >= -1.0 && hi <= L + 1.0 && off <= 40.0 * s) over_span = true;
                // A cable's segment is shorter than its value: the value's
                // middle lies over the segment, close beside it.
                if (cable && (lo + hi) / 2.0 >= 0.0 && (lo + hi) / 2.0 <= L && off <= 24.0 * s + 1.0)
                    over_span = true;
                // A leader from the middle fifth of the member to the box.
                const Pt u{(bar.b.x - bar.a.x) / L, (bar.b.y - bar.a.y) / L};
                for (const Op& op : ops)
                    if (op.kind == "line" && op.pts.size() == 2)
                        for (int e = 0; e < 2; ++e) {
                            const Pt p = op.pts[e];
                            const double along = (p.x - bar.a.x) * u.x + (p.y - bar.a.y) * u.y;
                            const double across = -(p.x - bar.a.x) * u.y + (p.y - bar.a.y) * u.x;
                            if (std::fabs(across) < 1.5 && along >= 0.4 * L - 1.0 && along <= 0.6 * L + 1.0 &&
                                distance(t->box, op.pts[1 - e]) < 4.0)
                                led = true;
                        }
            }
            if (led) continue;
            if (!over_span) out << "  " << show(*t) << " lies over no member of its force\n";
            else if (own > nearest + 1.0) out << "  " << show(*t) << " sits nearer a member of another force\n";
        }
    }
    // The name of a sideways load reads as its own arrow's: the arrows of
    // the storeys of a frame lie close above each other, and a name nearer
    // another storey's arrow than its own would be read as that one's.
    {
        struct Sideways {
            std::string full, name;
            Pt tail, tip;
        };
        std::vector<Sideways> arrows;
        for (const SceneLoad& ld : scene.loads) {
            if (ld.type != "point" || !ld.node || !ld.label || !ld.dy || std::fabs(*ld.dy) >= 0.5) continue;
            const auto it = view.node.find(*ld.node);
            if (it == view.node.end()) continue;
            // Its shaft: the level line that ends nearest the joint.
            const Pt J = view.p(it->second);
            const Op* best = nullptr;
            double near = 10.0 * s;
            for (const Op& op : ops)
                if (op.kind == "line" && op.pts.size() == 2 && std::fabs(op.pts[0].y - op.pts[1].y) < 0.01 &&
                    std::fabs(op.pts[0].x - op.pts[1].x) > 8.0 * s && op.color == Palette{}.load)
                    for (const Pt& e : op.pts)
                        if (const double dd = std::hypot(e.x - J.x, e.y - J.y); dd < near) near = dd, best = &op;
            if (best == nullptr) continue;
            const std::string& full = *ld.label;
            arrows.push_back({full, full.substr(0, full.find(" = ")), best->pts[0], best->pts[1]});
        }
        auto to_segment = [](Pt c, Pt a, Pt b) {
            const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
            const double u = L2 == 0.0 ? 0.0 : std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0);
            return std::hypot(c.x - a.x - u * (b.x - a.x), c.y - a.y - u * (b.y - a.y));
        };
        for (const Sideways& own : arrows)
            for (const Op* t : texts) {
                // (The legend below the figure gives the loads' values.)
                if ((t->text != own.full && t->text != own.name) || t->box.y0 >= H) continue;
                const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
                const double d_own = to_segment(c, own.tail, own.tip);
                for (const Sideways& other : arrows)
                    if (other.name != own.name && to_segment(c, other.tail, other.tip) + 0.5 < d_own) {
                        out << "  " << show(*t) << " sits nearer the arrow of " << other.name << "\n";
                        break;
                    }
            }
    }
    out << reaction_faults(scene, view, ops, s, H);
    if (!scene.axial || scene.axial_show_loads) out << load_faults(scene, view, ops, s, H, stated("load label"));
    if (!scene.axial || scene.axial_show_loads) out << couple_crossing_faults(scene, view, ops, s);
    if (!scene.axial || scene.axial_show_loads) out << couple_at_load_end_faults(scene, view, ops, s);
    if (!scene.axial || scene.axial_show_loads) out << name_by_distributed_load_faults(scene, ops, s, H);
    if (!scene.axial || scene.axial_show_loads) out << left_out_with_room_faults(scene, view, ops, texts, marks, s, W, H);
    out << run_together(texts, s);
    out << value_runs_into(texts, s, H);
    // A beam cut's internal moment crosses no force's arrow, couple's arc
    // or name, nor its shear a point load's arrow or name, where its region
    // ("(x0 ≤ x < x1 m)") is 40 px long or more on the figure: a shorter
    // one leaves no room behind the cut for the moment's arc.
    if (f.kind == "cut" && std::none_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; })) {
        double x0 = 0.0, x1 = 0.0;
        const std::size_t open = f.caption.find('('), lt = f.caption.find('<', open);
        const bool read = open != std::string::npos && lt != std::string::npos &&
                          std::sscanf(f.caption.c_str() + open + 1, "%lf", &x0) == 1 &&
                          std::sscanf(f.caption.c_str() + lt + 1, "%lf", &x1) == 1;
        const double metres = f.caption.find(" ft)") != std::string::npos ? 0.3048 : 1.0;
        if (!read || (x1 - x0) * metres * view.scale >= 40.0 * s) out << figure_test::cut_force_faults(ops, s);
    }
    out << member_force_faults(scene, view, ops, H, s, stated("member force"));
    out << diagram_value_faults(scene, view, s, layout);
    out << support_under_diagram_faults(scene, view, ops, s);
    out << diagram_leader_and_fill_faults(scene, view, ops, s, layout);
    out << jump_side_faults(scene, view, ops, s, layout);
    for (const SceneDimension& d : scene.dimensions) {
        const std::string& t = d.label;
        const auto dot = t.find('.');
        const auto end = t.find_first_not_of("0123456789", dot == std::string::npos ? 0 : dot + 1);
        if (dot == std::string::npos || end - dot - 1 != 2)
            out << "  the dimension \"" << t << "\" does not have two decimals\n";
    }
    return out.str();
}

// The member forces a drawing prints, as (text, how many).
std::map<std::string, int> forces_printed(const Scene& scene, const std::vector<Op>& ops) {
    std::map<std::string, int> wanted, printed;
    for (const SceneMember& m : scene.members) {
        ++wanted[printed_force(scene, m.key)];
    }
    for (const Op& op : ops)
        if (op.kind == "text" && op.font.family == "sans" && wanted.count(op.text) != 0) ++printed[op.text];
    return printed;
}

// A member-force figure on the pages leaves no value out while the page
// has room: the figure block of a crowded one grows to the widest a figure
// is drawn, and only a crowded one grows.
std::string page_width_faults(const sch::Figure& f) {
    const Scene scene = read_scene(f.scene.value());
    if (!scene.axial || !scene.axial_labels || scene.members.empty()) return "";
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    auto printed_at = [&](int w, int h) {
        auto [canvas, band] = dt::render_on(f.scene.value(), w, h, 1.0, f.highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        int n = 0;
        for (const auto& [text, count] : forces_printed(scene, static_cast<const FontRecordingCanvas&>(*canvas).ops))
            n += count;
        return n;
    };
    const int members = static_cast<int>(scene.members.size());
    const int content = static_cast<int>(std::trunc(pl::CONTENT_W * 0.92));
    std::ostringstream out;
    if (const int n = printed_at(block.w(), block.h()); n < members && block.w() < pl::FIGURE_MAX_W)
        out << "  " << members - n << " member forces left out at " << block.w() << " x " << block.h()
            << " while the page has room\n";
    if (block.w() > content && printed_at(content, block.h()) == members)
        out << "  the figure is " << block.w() << " wide though all its forces fit at " << content << "\n";
    return out.str();
}

// The scales figures are drawn at: 0.75 (the viewer's pages at 50 %), 0.85
// (a practice question's figure), 1 (the Diagrams tab), 1.5 (the viewer's
// pages at 100 %, the workbook), 2 (the PDF) and 3.125 (the DOCX pictures,
// a diagram saved as PNG).
constexpr double SCALES[] = {0.75, 0.85, 1.0, 1.5, 2.0, 3.125};

// The worked solution of a model by a method, or null and why it was not
// solved.
std::pair<sch::DocumentPtr, std::string> solved(const ms::StructuralModel& model, const std::string& method,
                                                bool us = false, const std::string& deflection = "") {
    // The labels' units are fixed when the scenes are built.
    const figure_test::UnitSystemScope system(us);
    const auto cls = ac::classify(model);
    // No method named: the one recommended for the structure, as a
    // student would take it.
    std::string code = method;
    if (code.empty()) {
        if (cls->stability() != "Stable") return {nullptr, "unstable: " + cls->stability()};
        for (const auto& m : cls->methods())
            if (m.category() == "primary" && m.state() == engine::types::MethodState::RECOMMENDED) {
                code = m.code();
                break;
            }
        if (code.empty())
            for (const auto& m : cls->methods())
                if (m.category() == "primary" && m.selectable()) {
                    code = m.code();
                    break;
                }
        if (code.empty()) return {nullptr, "no method offered"};
    }
    const auto run = ac::run_analysis(model, code, deflection.empty() ? std::nullopt : std::optional(deflection),
                                      std::nullopt, cls);
    if (!run->ok) return {nullptr, run->message};
    return {ac::build_solution(model, *run, "student", cls), ""};
}

// --- faults known and being mended elsewhere ---------------------------------

// KNOWN FAULTS: faults the corpus finds that are being mended in other
// work.  Each keeps its structures in the corpus; a fault line of a figure
// of the kind whose caption and text match is not counted.  Remove an
// entry once its mend is in, and the corpus holds those figures again.
struct KnownFault {
    const char* owner;      // the work that mends it
    const char* structure;  // a pattern of the structure's name, "" for any
    const char* kind;       // the figure's kind
    const char* caption;  // a pattern of the figure's caption
    const char* fault;    // a pattern of the fault line
    const char* what;     // what is wrong
};

const std::vector<KnownFault> KNOWN_FAULTS = {
};

// The fault lines of a figure not known to be mended elsewhere.
std::string unknown_faults(const std::string& structure, const sch::Figure& f, const std::string& found) {
    std::ostringstream out;
    std::istringstream in(found);
    for (std::string line; std::getline(in, line);) {
        bool known = false;
        for (const KnownFault& k : KNOWN_FAULTS)
            known = known || (std::regex_search(structure, std::regex(k.structure)) &&
                              std::regex_match(f.kind, std::regex(*k.kind ? k.kind : ".*")) &&
                              std::regex_search(f.caption, std::regex(k.caption)) &&
                              std::regex_search(line, std::regex(k.fault)));
        if (!known) out << line << "\n";
    }
    return out.str();
}

// A number as a text prints it, without its sign: its digits as a whole
// number and how many of them follow the point ("81.61" -> 8161, 2).
struct Printed {
    long long digits = 0;
    int decimals = 0;
};

std::vector<Printed> numbers_in(const std::string& text) {
    static const std::regex number(R"(\d+(\.\d+)?)");
    std::vector<Printed> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        std::string t = it->str();
        const auto dot = t.find('.');
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
        if (dot != std::string::npos) t.erase(dot, 1);
        if (t.size() > 17) continue;
        out.push_back({std::stoll(t), decimals});
    }
    return out;
}

long long pow10(int n) {
    long long p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Whether the text's number `t` states the figure's `f`: the same number
// at the figure's digits (the text may carry more, rounded to the
// figure's; it may carry fewer where the figure's last digits are zeros,
// "20" for "20.00").
bool states(const Printed& t, const Printed& f) {
    if (t.decimals >= f.decimals) {
        const long long p = pow10(t.decimals - f.decimals);
        return (t.digits + p / 2) / p == f.digits;
    }
    const long long p = pow10(f.decimals - t.decimals);
    return f.digits % p == 0 && f.digits / p == t.digits;
}

// The texts a student reads in one step: its title, explanation,
// equations, answer, note, caption, table and checks.
std::vector<std::string> step_text(const sch::SolutionDocument& doc, const sch::Step& step) {
    sch::SolutionDocument one;
    one.mode = doc.mode;
    sch::Step copy = step;
    copy.figure.reset();
    copy.modes = sch::ALL_MODES;
    one.sections.push_back({"", "", {std::move(copy)}});
    if (step.figure) one.sections.back().steps.back().explanation += " " + step.figure->caption;
    return one.iter_text();
}

// What a student reads in a figure is what the text beside it states:
// every value drawn is printed in the figure's own step (the heading, text,
// equations, table and caption the figure stands in), to the figure's
// digits, and every unit drawn is of the document's system, so the digits
// match the text only in that system.  A value worked out in another step
// (a reaction repeated by a later section cut) is drawn by name, or the
// step says again what its figure draws.  One exception, narrow: a load's
// label (drawn in the load colour) may give a value of the problem's data,
// which every figure of the structure repeats as a textbook does.  A
// figure that draws its values in another system (or without converting
// them), or a value its step never states, prints numbers the reader cannot
// find beside it.
std::string unstated_values(const std::string& structure, const sch::SolutionDocument& doc, bool us,
                            std::size_t figures) {
    std::vector<Printed> given;
    for (const std::string& t : doc.problem.given)
        for (const Printed& v : numbers_in(t)) given.push_back(v);
    for (const std::string& t : doc.problem.required)
        for (const Printed& v : numbers_in(t)) given.push_back(v);
    // The numbers of each numbered step ("STEP 6 — …"), for a step that
    // sends the reader to its table.
    std::map<std::string, std::vector<Printed>> numbered;
    static const std::regex step_number(R"(^STEP (\d+))"), table_of(R"(the table of Step (\d+) gives)");
    for (const sch::Section& section : doc.sections) {
        std::smatch m;
        if (!std::regex_search(section.heading, m, step_number)) continue;
        for (const sch::Step& step : section.steps)
            for (const std::string& t : step_text(doc, step))
                for (const Printed& v : numbers_in(t)) numbered[m[1].str()].push_back(v);
    }
    // Each figure with the numbers its step states.  One exception, narrow:
    // a member-force figure of more members than a sentence can list says
    // that it marks the forces "as the table of Step N gives" them, and that
    // table then states them.
    std::vector<std::pair<const sch::Figure*, std::vector<Printed>>> figs;
    if (doc.problem.figure) figs.push_back({&*doc.problem.figure, given});
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps) {
            if (!step.figure) continue;
            std::vector<Printed> stated;
            for (const std::string& t : step_text(doc, step)) {
                for (const Printed& v : numbers_in(t)) stated.push_back(v);
                std::smatch m;
                if (step.figure->kind == "member_force" && std::regex_search(t, m, table_of) && numbered.contains(m[1].str()))
                    for (const Printed& v : numbered.at(m[1].str())) stated.push_back(v);
            }
            figs.push_back({&*step.figure, std::move(stated)});
        }
    const Palette pal;
    std::ostringstream out;
    int index = 0;
    for (const auto& [f, stated] : figs) {
        if (figures != 0 && static_cast<std::size_t>(index) >= figures) break;
        ++index;
        auto [canvas, band] = dt::render_on(f->scene.value(), 880, 420, 1.0, f->highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        std::set<std::string> said;
        const auto in = [](const std::vector<Printed>& list, const Printed& v) {
            return std::any_of(list.begin(), list.end(), [&](const Printed& t) { return states(t, v); });
        };
        for (const Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops) {
            if (op.kind != "text" || op.color == pal.dim) continue;  // the dimension lines state lengths
            static const std::regex si(R"(\bkN\b)"), customary(R"(\b(kip|kips|ft|lb)\b)");
            const bool foreign = std::regex_search(op.text, us ? si : customary);
            const std::string line = "  figure " + std::to_string(index) + " (" + f->kind + ") \"" + f->caption +
                                     "\" draws \"" + op.text;
            if (foreign && said.insert(op.text).second)
                out << unknown_faults(structure, *f, line + "\" in another unit system");
            for (const Printed& v : numbers_in(op.text)) {
                if (v.decimals == 0) continue;  // names (P1), counts, the unit load's 1
                if (in(stated, v) || (op.color == pal.load && in(given, v))) continue;
                if (said.insert(op.text).second)
                    out << unknown_faults(structure, *f, line + "\", a value its step does not state");
            }
        }
    }
    return out.str();
}

// A deformed shape draws each joint where its members' deflected lines
// meet: the deflected curves of a joint's members end together (each
// member's curve in the scene runs from its end i to its end j), and the
// joint's dot stands there, whatever else the scene says of where its
// joints are drawn.  (The letters are measured from the joints as drawn,
// above.)
std::string deformed_joint_faults(const sch::Figure& f, const std::vector<Op>& ops, int width, int height, double s) {
    if (f.kind != "deflected") return "";
    const core::Value whole = f.scene.value();
    const core::Value* deformed = whole.find(solution::scene_keys::DEFORMED);
    const core::Value* curves = deformed != nullptr && deformed->is_map() ? deformed->find(solution::scene_keys::CURVES)
                                                                         : nullptr;
    if (curves == nullptr || !curves->is_map()) return "";
    const Scene scene = read_scene(whole);
    const View view(scene, static_cast<int>(std::trunc(width * s)), static_cast<int>(std::trunc(height * s)), s);
    std::map<std::string, Pt> ends;
    std::ostringstream out;
    const auto end_at = [&](const std::string& joint, Pt p) {
        const auto [it, first] = ends.try_emplace(joint, p);
        if (!first && std::hypot(it->second.x - p.x, it->second.y - p.y) > 1.5)
            out << "  the deflected members do not meet at the joint " << joint << "\n";
    };
    for (const SceneMember& m : scene.members) {
        const core::Value* curve = curves->find(m.key);
        if (curve == nullptr || curve->size() < 2) continue;  // a cable's shape is no member's
        const auto at = [&](const core::Value& p) { return view.p(p.at(0).as_number(), p.at(1).as_number()); };
        end_at(m.i, at(curve->at(0)));
        end_at(m.j, at(curve->at(curve->size() - 1)));
    }
    const Palette pal;
    // A joint is drawn by its dot, a hinge by its open circle.
    std::vector<Pt> dots;
    for (const Op& op : ops)
        if (op.kind == "ellipse" && op.fill && (*op.fill == pal.ink || *op.fill == WHITE) &&
            op.box.x1 - op.box.x0 < 10.0 * s)
            dots.push_back({(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0});
    for (const auto& [key, D] : ends)
        if (std::none_of(dots.begin(), dots.end(), [&](Pt c) { return std::hypot(c.x - D.x, c.y - D.y) < 1.5; }))
            out << "  the joint " << key << " is not drawn where its deflected members meet\n";
    return out.str();
}

// The faults of the case's figures at scale s, at each of their sizes; at
// scale 1 also the figure's width on the page, and QV_CORPUS_PNG.
std::string figure_faults(const Case& c, double s, bool page_only = false) {
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    if (!doc) return "  not solved: " + why + "\n";
    std::ostringstream out;
    if (s == (page_only ? 0.75 : 1.0)) out << unstated_values(c.name, *doc, c.us, c.figures);
    // QV_CORPUS_VALUES_ONLY=1 checks the values alone (a quick run by hand).
    if (const char* only = std::getenv("QV_CORPUS_VALUES_ONLY"); only != nullptr && *only == '1') return out.str();
    int index = 0;
    // QV_CORPUS_PNG=<folder> writes every figure of the corpus there, to be
    // looked at; at scale 1, or at QV_CORPUS_SCALE (the files then end in
    // "_x<scale>.png").
    const char* dump = std::getenv("QV_CORPUS_PNG");
    const char* dump_scale = std::getenv("QV_CORPUS_SCALE");
    const double ds = dump_scale != nullptr && *dump_scale != 0 ? core::num::parse_real(dump_scale).value_or(1.0) : 1.0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (c.figures != 0 && static_cast<std::size_t>(index) >= c.figures) break;
        ++index;
        // The figure block of a page: the size the viewer, the PDF and the
        // printed pages draw the figure at (at their own scale).
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        // (The generated corpus, checked at the page size alone, writes its
        // page figures once, on its first scale.)
        if (dump != nullptr && *dump != 0 && s == (page_only ? 0.75 : 1.0)) {
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}}) {
                if (page_only && (w != block.w() || h != block.h())) continue;
                std::string file = c.name + " " + std::to_string(index) + " " +
                                   (h == block.h() && w == block.w() ? "page" : std::to_string(w)) +
                                   (ds == 1.0 ? std::string() : "_x" + core::num::general(ds, 3));
                for (char& ch : file)
                    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.') ch = '_';
                file += ".png";
                const std::string png = platform::gfx::png_bytes(render(f->scene.value(), w, h, ds, f->highlights));
                std::FILE* fp = std::fopen((std::string(dump) + "/" + file).c_str(), "wb");
                if (fp != nullptr) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
        }
        if (s == 1.0 && !page_only)
            if (const std::string found = page_width_faults(*f); !found.empty())
                out << " figure " << index << " \"" << f->caption << "\" on the page:\n" << found;
        for (const auto& [w, h, page] :
             {std::tuple{620, 330, false}, std::tuple{880, 420, false}, std::tuple{block.w(), block.h(), true}}) {
            if ((!c.both_sizes || page_only) && w == 880 && !page) continue;
            if (page_only && !page) continue;
            RenderContext last;
            auto [canvas, band] = dt::render_on(
                f->scene.value(), w, h, s, f->highlights,
                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
            const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            const std::string found = unknown_faults(
                c.name, *f,
                faults(*f, ops, w, h, s, c.model.cable().has_value(), last.diagram_layout) +
                    deformed_joint_faults(*f, ops, w, h, s));
            if (!found.empty())
                out << " figure " << index << " \"" << f->caption << "\" at " << w << " x " << h
                    << (s == 1.0 ? std::string() : " scale " + core::num::general(s, 4)) << ":\n"
                    << found;
        }
    }
    return out.str();
}

std::vector<Case> corpus() {
    std::vector<Case> out = seen_cases();
    for (Case& c : generated_cases()) out.push_back(std::move(c));
    for (Case& c : student_cases()) out.push_back(std::move(c));
    return out;
}

const std::vector<Case>& the_corpus() {
    static const std::vector<Case> cases = corpus();
    return cases;
}

// One test per structure and scale, so that they are checked side by side.
class FigureCorpusCase : public ::testing::TestWithParam<std::tuple<std::size_t, double>> {};

TEST_P(FigureCorpusCase, TheLabelsSitBesideTheirMarks) {
    const auto [index, s] = GetParam();
    const Case& c = the_corpus()[index];
    EXPECT_EQ(figure_faults(c, s), "") << c.name << " at scale " << s;
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<std::size_t, double>>& info) {
    const auto [index, s] = info.param;
    std::string name = the_corpus()[index].name + "_" + std::to_string(index) + "_x" + core::num::general(s, 4);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, FigureCorpusCase,
                         ::testing::Combine(::testing::Range<std::size_t>(0, the_corpus().size()),
                                            ::testing::ValuesIn(SCALES)),
                         case_name);

// The generated corpus: structures a seeded generator makes, that no test
// lists by hand (tests/ui_tk/figure_corpus_generator.cpp), each solved by
// one of the methods offered for it (every offered method in turn), each figure
// drawn at the size of its block on a page at the viewer's pages at 50 %
// (0.75) and at the PDF's scale (2).  The suite runs the seeds 78, 1, 2,
// 3, 5 and 6; QV_CORPUS_SEEDS="7,8" adds the structures of other seeds, for a
// longer run by hand.  One test per group of structures, so that ctest
// runs them side by side.
constexpr std::uint64_t FIXED_SEED = 78;
constexpr std::uint64_t MORE_SEEDS[] = {1, 2, 3, 5, 6};
constexpr int PER_FAMILY = 12;  // beams, frames, template trusses, hand-made trusses, arches, cables
// Structures checked by one test: three, but a frame alone (a storey
// frame's figures by an iterative method take long in the sanitized
// build).
constexpr std::size_t GROUP = 3;

// The seeds the suite runs, and their structures (solved by the methods
// given them only when a test of the seed asks: listing the tests stays
// quick).
std::vector<std::uint64_t> the_seeds() {
    std::vector<std::uint64_t> seeds{FIXED_SEED};
    seeds.insert(seeds.end(), std::begin(MORE_SEEDS), std::end(MORE_SEEDS));
    if (const char* more = std::getenv("QV_CORPUS_SEEDS"); more != nullptr) {
        std::string text(more);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(',', at), text.size());
            if (const auto v = core::num::parse_real(text.substr(at, end - at)); v && *v >= 0.0)
                if (std::find(seeds.begin(), seeds.end(), static_cast<std::uint64_t>(*v)) == seeds.end())
                    seeds.push_back(static_cast<std::uint64_t>(*v));
            at = end + 1;
        }
    }
    return seeds;
}

struct Generated {
    std::uint64_t seed;
    std::size_t size;  // how many structures
};

const std::vector<Generated>& the_generated() {
    static const std::vector<Generated> all = [] {
        std::vector<Generated> out;
        for (std::uint64_t seed : the_seeds())
            out.push_back({seed, figure_test::generated_structures(seed, PER_FAMILY).size()});
        return out;
    }();
    return all;
}

// The cases of the g-th seed.  Every method offered, in turn: each
// structure is solved by the offered method (and deflection method) the
// seed's structures have used least so far, the one offered to fewest of
// them first, so that every method's figures are drawn at every seed.
const std::vector<Case>& generated_cases(std::size_t g) {
    static std::map<std::size_t, std::vector<Case>> made_for;
    if (const auto it = made_for.find(g); it != made_for.end()) return it->second;
    std::vector<Case>& cases = made_for[g];
    std::vector<figure_test::GeneratedStructure> made =
        figure_test::generated_structures(the_generated()[g].seed, PER_FAMILY);
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> offers;
    std::map<std::string, int> used, offered;
    for (const auto& st : made) {
        std::vector<std::string> primary, deflection;
        const auto cls = ac::classify(st.model);
        if (cls->stability() == "Stable")
            for (const auto& m : cls->methods()) {
                if (!m.selectable()) continue;
                (m.category() == "deflection" ? deflection : primary).push_back(m.code());
                ++offered[m.code()];
            }
        offers.push_back({std::move(primary), std::move(deflection)});
    }
    const auto least_used = [&](const std::vector<std::string>& codes) {
        std::string best;
        for (const std::string& code : codes)
            if (best.empty() || std::pair(used[code], offered[code]) < std::pair(used[best], offered[best]))
                best = code;
        if (!best.empty()) ++used[best];
        return best;
    };
    for (std::size_t k = 0; k < made.size(); ++k) {
        auto& st = made[k];
        const std::string method = least_used(offers[k].first), defl = least_used(offers[k].second);
        std::string name = st.name;
        if (!method.empty()) name += " by " + method + (defl.empty() ? "" : " and " + defl);
        cases.push_back({std::move(name), std::move(st.model), method, 0, true, st.us, defl});
    }
    return cases;
}

// The scales the generated corpus is drawn at: the viewer's pages at 50 %
// and the PDF; the sanitized build, many times slower, draws the first
// alone (the layouts at the PDF's scale are the release build's to check,
// the memory the sanitizers watch is the same at both).
#if defined(__SANITIZE_ADDRESS__)
constexpr double GENERATED_SCALES[] = {0.75};
#else
constexpr double GENERATED_SCALES[] = {0.75, 2.0};
#endif

// (seed index, first case of the group, how many)
using GroupParam = std::tuple<std::size_t, std::size_t, std::size_t>;

std::vector<GroupParam> generated_groups() {
    std::vector<GroupParam> out;
    const std::size_t frames = static_cast<std::size_t>(PER_FAMILY);  // the second family
    for (std::size_t g = 0; g < the_generated().size(); ++g)
        for (std::size_t k = 0; k < the_generated()[g].size;) {
            const bool frame = k >= frames && k < 2 * frames;
            const std::size_t n = frame ? 1 : std::min(GROUP, (k < frames ? frames : the_generated()[g].size) - k);
            out.push_back({g, k, n});
            k += n;
        }
    return out;
}

class GeneratedCorpusGroup : public ::testing::TestWithParam<GroupParam> {};

TEST_P(GeneratedCorpusGroup, TheLabelsSitBesideTheirMarks) {
    const auto [g, first, count] = GetParam();
    const std::vector<Case>& cases = generated_cases(g);
    for (std::size_t k = first; k < std::min(first + count, cases.size()); ++k) {
        const Case& c = cases[k];
        // A structure the generator made unstable, or that its method
        // cannot solve, is said so (and is no figure to check).
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        if (!doc) {
            std::printf("%s: %s\n", c.name.c_str(), why.c_str());
            continue;
        }
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
    }
}

std::string group_name(const ::testing::TestParamInfo<GroupParam>& info) {
    const auto [g, first, count] = info.param;
    (void)count;
    return "seed_" + std::to_string(the_generated()[g].seed) + "_from_" + std::to_string(first);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, GeneratedCorpusGroup, ::testing::ValuesIn(generated_groups()), group_name);

// Structures of seeds the suite does not run, each solved by the methods it
// was seen drawn wrong by, checked as the generated corpus checks its own
// (the first `figures` of each document): a beam whose redundant at a
// joint with a couple on it stood on a short arrow, a frame whose second
// of two equal bays had no room for its label on the row's line, and a
// continuous beam whose support moment, one value for both spans, stands
// under its roller's glyph a little past the joint; a beam whose couple on
// a section cut's figure, crowded at its support by the cut, was named over
// the end of a distributed load a hundred pixels off.
struct OtherSeed {
    std::uint64_t seed;
    const char* name;  // how the structure's name begins
    const char* method;
    const char* deflection;
    std::size_t figures;
};

void PrintTo(const OtherSeed& o, std::ostream* os) { *os << o.name << "by " << o.method; }

class GeneratedCorpusOtherSeed : public ::testing::TestWithParam<OtherSeed> {};

TEST_P(GeneratedCorpusOtherSeed, TheLabelsSitBesideTheirMarks) {
    const OtherSeed& o = GetParam();
    bool found = false;
    for (figure_test::GeneratedStructure& st : figure_test::generated_structures(o.seed, PER_FAMILY)) {
        if (st.name.rfind(o.name, 0) != 0) continue;
        found = true;
        const Case c{st.name, std::move(st.model), o.method, o.figures, true, st.us, o.deflection};
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        ASSERT_TRUE(doc) << why;
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
    }
    EXPECT_TRUE(found) << o.name;
}

const OtherSeed OTHER_SEEDS[] = {
    {11, "generated frame 10 of seed 11 ", "moment_distribution", "castigliano_deflection", 2},
    {12, "generated beam 10 of seed 12 ", "flexibility_matrix", "castigliano_deflection", 3},
    {11, "generated beam 4 of seed 11 ", "slope_deflection", "castigliano_deflection", 13},
    {13, "generated beam 5 of seed 13 ", "force_method", "moment_area", 12},
};

std::string other_seed_name(const ::testing::TestParamInfo<OtherSeed>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, GeneratedCorpusOtherSeed, ::testing::ValuesIn(OTHER_SEEDS), other_seed_name);

// Lengths too short for their labels, as the generator made them at seed
// 9, where they misled:
//   - a 12-panel North Light roof truss in US units: the levels of its
//     sloping chord, "8 × 0.49 ft" and the next one's "0.98 ft", stood one
//     over the other by the column of heights;
//   - a beam of 5 spans with a hinge in the middle of a 3 m span between
//     two reaction arrows: "2 × 1.50 m", longer than its line, went up
//     onto the arrows' shafts.
// Each is drawn as the generated corpus draws it, and every length a
// chain gives as a sum is the length between its ends (not the sum of the
// rounded lengths it joins).
TEST(FigureCorpus, ShortLengthsOfAChainAreGivenTogetherAsTheirLength) {
    const std::vector<figure_test::GeneratedStructure> made = figure_test::generated_structures(9, PER_FAMILY);
    for (const char* name : {"generated truss 16 of seed 9 (Roof:North Light, 12 panels, US)",
                             "generated beam 0 of seed 9 (5 spans, a hinge)"}) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(made.begin(), made.end(), [&](const auto& st) { return st.name == name; });
        ASSERT_NE(it, made.end()) << "the generator no longer makes it";
        const Case c{it->name, it->model, "", 2, true, it->us};
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << "at scale " << s;
        const auto [doc, why] = solved(c.model, "", c.us);
        ASSERT_TRUE(doc) << why;
        const sch::Figure& f = *test_support::figures_of(*doc).front();
        const Scene scene = read_scene(f.scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
        const FontRecordingCanvas measure(block.w(), block.h());
        int sums = 0;
        for (double s : GENERATED_SCALES)
            for (const SceneDimension& dim :
                 dt::dimension_groups(scene,
                                      View(scene, static_cast<int>(std::trunc(block.w() * s)),
                                           static_cast<int>(std::trunc(block.h() * s)), s),
                                      s, measure.measurer())) {
                if (dim.axis == "sag" || dim.label.find("\u00d7") != std::string::npos) continue;
                // The length in the unit the label names, to two decimals.
                const bool feet = dim.label.size() > 3 && dim.label.substr(dim.label.size() - 3) == " ft";
                const double length = std::fabs(dim.to - dim.from) / (feet ? 0.3048 : 1.0);
                EXPECT_EQ(dim.label, core::num::fixed_display(length, 2) + (feet ? " ft" : " m"));
                // A sum: a line over more than one of the scene's lengths.
                sums += std::count_if(scene.dimensions.begin(), scene.dimensions.end(), [&](const SceneDimension& o) {
                            return o.axis == dim.axis && o.from >= dim.from && o.to <= dim.to;
                        }) > 1
                            ? 1
                            : 0;
            }
        EXPECT_GT(sums, 0) << "no sum of lengths to check";
    }
}

// The generator makes what it says: the seed's structures again alike,
// another seed's different, and most of them solvable, so that the
// generated corpus checks figures rather than skipping them.
TEST(GeneratedCorpus, TheSameSeedMakesTheSameStructures) {
    const auto a = figure_test::generated_structures(FIXED_SEED, 4), b = figure_test::generated_structures(FIXED_SEED, 4);
    const auto c = figure_test::generated_structures(FIXED_SEED + 1, 4);
    ASSERT_EQ(a.size(), 24u);
    int same = 0, solvable = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].name, b[k].name);
        EXPECT_EQ(a[k].model.nodes().size(), b[k].model.nodes().size());
        same += a[k].name == c[k].name ? 1 : 0;
        solvable += solved(a[k].model, "", a[k].us).first ? 1 : 0;
    }
    EXPECT_LT(same, 24);
    EXPECT_GE(solvable, 18);
}

// The free bodies of every beam of the corpus, down to those whose
// supports stand close together on the page (five spans of 4 to 8 m, the
// 4 m span 46 px wide on a 32 m beam drawn 574 px wide): each vertical
// reaction's value reads as its own support's, none nearer another
// support's arrow than its own, at every size.  The check above does not
// see it: such a value sits on no mark and within reach of its joint.
TEST(FigureCorpus, TheReactionValuesOfABeamReadAsTheirOwnSupports) {
    for (const Case& c : the_corpus()) {
        if (c.name.find("beam") == std::string::npos) continue;
        const auto [doc, why] = solved(c.model, c.method);
        ASSERT_TRUE(doc) << why;
        int index = 0, with_reactions = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            ++index;
            const Scene scene = read_scene(f->scene.value());
            if (scene.reactions.empty() || scene.diagram) continue;
            ++with_reactions;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}}) {
                auto [canvas, band] = dt::render_on(f->scene.value(), w, h, 1.0, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
                });
                // (As the figure draws it: a beam's cut figure is a sketch.)
                const Scene drawn = ui_tk::figure_render::as_drawn(scene, w, h, 1.0);
                EXPECT_EQ(reaction_misreads(drawn, View(drawn, w, h, 1.0),
                                            static_cast<const FontRecordingCanvas&>(*canvas).ops, 1.0),
                          "")
                    << c.name << ", figure " << index << " at " << w << " x " << h;
            }
        }
        EXPECT_GT(with_reactions, 0) << c.name;
    }
}

// A figure drawn for the viewer's pages (scale 1.5) or the PDF (scale 2)
// is the figure of the Diagrams tab (scale 1) with every length times the
// scale: each reaction's value of the
// cable's free bodies, whose places are tight between the joint letters
// and the arrows, sits where it sits at scale 1, within the rounding of
// the font's metrics.
TEST(FigureCorpus, TheCableReactionValuesSitAlikeAtEveryScale) {
    const ms::StructuralModel model = cable();
    const auto [doc, why] = solved(model, "cable_analysis");
    ASSERT_TRUE(doc) << why;
    int seen = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (scene.reactions.empty() || scene.diagram) continue;
        ++seen;
        const auto centres = [&](double s) {
            auto [canvas, band] = dt::render_on(f->scene.value(), 620, 330, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            std::map<std::string, Pt> out;
            for (const Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops)
                for (const SceneReaction& r : scene.reactions)
                    if (op.kind == "text" && r.label && op.text == *r.label)
                        out[op.text] = {(op.box.x0 + op.box.x1) / 2.0 / s, (op.box.y0 + op.box.y1) / 2.0 / s};
            return out;
        };
        const auto at1 = centres(1.0);
        ASSERT_EQ(at1.size(), scene.reactions.size()) << f->caption;
        for (double s : {1.5, 2.0}) {
            const auto at = centres(s);
            for (const auto& [label, p] : at1) {
                ASSERT_EQ(at.count(label), 1u) << label;
                const Pt q = at.at(label);
                EXPECT_LT(std::hypot(q.x - p.x, q.y - p.y), 3.0)
                    << f->caption << ": \"" << label << "\" at (" << p.x << ", " << p.y << ") at scale 1, at ("
                    << q.x << ", " << q.y << ") (divided by the scale) at scale " << s;
            }
        }
    }
    EXPECT_GT(seen, 0);
}

// The tension figure of a cable shows its largest tension where it acts.
// Parabolic cable of 40 m span, B 6 m above A, 5 m sag at mid-span,
// 12 kN/m: H = w L^2 / (8 f) = 480 kN, V_B = w L / 2 + H h / L = 312 kN,
// so T_max = sqrt(480^2 + 312^2) = 572.49 kN at B; the segment values
// (tension at each segment's middle) stay below it.
TEST(FigureCorpus, TheCableTensionFigureShowsTheLargestTensionAtItsSupport) {
    const ms::StructuralModel model = hung_cable(40.0, 6.0, 8, 5.0, 12.0);
    const auto [doc, why] = solved(model, "cable_analysis");
    ASSERT_TRUE(doc) << why;
    int seen = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "member_force") continue;
        ++seen;
        const Scene scene = read_scene(f->scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
            const Pt B = view.p(view.at_node("B")), A = view.p(view.at_node("A"));
            bool shown = false;
            for (const Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops)
                if (op.kind == "text" && op.text == "Tmax = 572.49 kN") {
                    shown = true;
                    EXPECT_LT(distance(op.box, B), 40.0 * s) << "at " << w << " x " << h;
                    EXPECT_LT(distance(op.box, B), distance(op.box, A));
                }
            EXPECT_TRUE(shown) << "at " << w << " x " << h;
        }
    }
    EXPECT_EQ(seen, 1);
}

}  // namespace

// A long truss's member-force figure, too crowded for every value, keeps
// the largest chord and web forces, and every value it draws reads as its
// own member's (over its span and nearest it, or on a leader from its
// middle), the note counting those it leaves out.  Pratt truss of 30
// panels of 2 m, 4 m deep, 10 kN at each of the 29 inner bottom joints:
// each bearing takes 145 kN, which the end post carries as 145.00 (C); at
// mid-span M = 145·30 − 10·2·(1 + … + 14) = 2250 kN·m, so the top chord
// there carries 2250 / 4 = 562.50 (C).  The same truss of 60 panels, where
// far fewer values find room, is checked for the places of those it draws
// alone.  Each is drawn at 620 × 330, and at its block's size at the
// Diagrams tab's scale and the viewer's (1.5), where the placement tries
// many places on leaders, pass after pass.
TEST(FigureCorpus, ACrowdedTrussKeepsItsLargestForces) {
    const struct {
        int panels;
        double span;
        std::vector<std::string> largest;
    } trusses[] = {{30, 60.0, {"562.50 (C)", "145.00 (C)"}}, {60, 120.0, {}}};
    for (const auto& t : trusses) {
        SCOPED_TRACE(std::to_string(t.panels) + " panels");
        const ms::StructuralModel model = truss("Bridge:Pratt", t.panels, t.span, 4.0);
        const auto [doc, why] = solved(model, "direct_stiffness");
        ASSERT_TRUE(doc) << why;
        int seen = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            const Scene scene = read_scene(f->scene.value());
            if (!scene.axial || !scene.axial_labels) continue;
            ++seen;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 1.0},
                                          std::tuple{block.w(), block.h(), 1.5}}) {
                RenderContext last;
                auto [canvas, band] = dt::render_on(
                    f->scene.value(), w, h, s, f->highlights,
                    [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
                const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
                std::vector<std::string> texts;
                for (const Op& op : ops)
                    if (op.kind == "text") texts.push_back(op.text);
                for (const std::string& want : t.largest)
                    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end())
                        << want << " at " << w << " x " << h << " scale " << s;
                EXPECT_GT(last.forces_left_out, 0) << "not crowded at " << w << " x " << h << " scale " << s;
                EXPECT_EQ(faults(*f, ops, w, h, s, false, last.diagram_layout), "")
                    << "at " << w << " x " << h << " scale " << s;
            }
        }
        EXPECT_EQ(seen, 1);
    }
}

// A frame's diagram values lie at scale 2 (the PDF) as at scale 1 (the
// Diagrams tab), only twice as far apart: each by its ordinate or on a
// leader as it is there, at the same size and in the same place.  Measured
// in text sizes rounded down to whole pixels at each scale, the labels are
// a little larger at scale 2 and no longer find the places they take at
// scale 1 (the three-bay portal's beam-end moments at G and H went far
// off, their leaders down the columns).
TEST(FigureCorpus, TheDiagramValuesOfAFrameLieAtScale2AsAtScale1) {
    int diagrams = 0;
    for (const Case& c : the_corpus()) {
        if (c.name.find("portal") == std::string::npos && c.name.find("three-hinged") == std::string::npos &&
            c.name.find("2 x 2") == std::string::npos)
            continue;
        const auto [doc, why] = solved(c.model, c.method);
        ASSERT_TRUE(doc) << why;
        int index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            ++index;
            const Scene scene = read_scene(f->scene.value());
            if (!scene.diagram) continue;
            ++diagrams;
            // The values at a joint where members of the diagram meet at an
            // angle (a knee, a T) share the corners between the members'
            // bands, each beside its own member's band: a place there
            // turns on a pixel, and may be another (as good) one at scale
            // 2.  They are left out of this comparison; the corpus checks
            // them at every scale.
            std::map<std::string, int> meeting;
            for (const DiagramMember* m : dt::unique_members(*scene.diagram)) ++meeting[m->i], ++meeting[m->j];
            const auto at_crowded_joint = [&](const DiagramLabelRecord& r) {
                for (const DiagramMember* m : dt::unique_members(*scene.diagram)) {
                    if (m->member != r.member) continue;
                    for (const DiagramLabel& l : m->labels)
                        if (l.text == r.text) {
                            if (l.x <= 1e-9 && meeting[m->i] >= 2) return true;
                            double len = 0.0;
                            for (const SceneNode& a : scene.nodes)
                                for (const SceneNode& b : scene.nodes)
                                    if (a.key == m->i && b.key == m->j) len = std::hypot(b.x - a.x, b.y - a.y);
                            if (std::fabs(l.x - len) <= 1e-9 * std::max(1.0, len) && meeting[m->j] >= 2) return true;
                        }
                }
                return false;
            };
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}}) {
                const auto one = diagram_label_layout(f->scene.value(), w, h, 1.0);
                const auto two = diagram_label_layout(f->scene.value(), w, h, 2.0);
                ASSERT_EQ(one.size(), two.size()) << c.name << ", figure " << index;
                for (std::size_t k = 0; k < one.size(); ++k) {
                    const DiagramLabelRecord &a = one[k], &b = two[k];
                    ASSERT_EQ(a.key, b.key) << c.name << ", figure " << index;
                    if (at_crowded_joint(a)) continue;
                    // The size may be the next on the ladder of label sizes
                    // (a step of 1 px of the 13.5 px measure): a figure font
                    // takes whole pixels, so that a label at scale 2 is a
                    // little wider for its size than at scale 1, and where
                    // values crowd one may step down at one scale only.
                    EXPECT_TRUE(std::hypot(b.x / 2.0 - a.x, b.y / 2.0 - a.y) <= 1.5 && a.leader == b.leader &&
                                std::fabs(a.size - b.size) <= 1.0 / 13.5 + 1e-9)
                        << c.name << ", figure " << index << " at " << w << " x " << h << ": \"" << a.text << "\" ("
                        << a.key << ") at (" << a.x << ", " << a.y << ")" << (a.leader ? " on a leader" : "")
                        << " size " << a.size << " at scale 1, at (" << b.x / 2.0 << ", " << b.y / 2.0 << ")"
                        << (b.leader ? " on a leader" : "") << " size " << b.size << " at scale 2";
                }
            }
        }
    }
    EXPECT_GT(diagrams, 0);
}



namespace {

// Four structures the generated corpus was seen to mislead on, kept here
// as they were made (the generator may make others at those seeds), each
// drawn as the generated corpus draws it:
//   - a two-hinged arch of 12 members (in US units), 10 sideways at E beside
//     25 down at D, whose arrow runs across E's: the name of E's load stood
//     nearer D's arrow;
//   - a fixed arch of 8 members, 10 kN sideways at D under the resultants
//     of the distributed loads on its neighbouring members: its name stood
//     nearer a resultant's arrow;
//   - a beam of 5 spans with a hinge at mid-span of the 3.5 m span C-D: its
//     halves, given as "2 × 1.75 m", took a label longer than their line,
//     which stood on the next span's dimension line;
//   - a beam with a 3 m overhang carrying a couple at its middle beside a
//     point load at its tip: the couple's value stood in the opening of
//     its arc, nearer the point load's arrow.
TEST(FigureCorpus, TheLoadNamesAndLengthsOfCrowdedJointsReadAsTheirOwn) {
    // A parabolic arch of `n` members over `span`, `rise` high, its feet
    // on `foot` supports.
    const auto arch = [](int n, double span, double rise, std::string foot) {
        std::vector<ms::Node> nodes;
        std::vector<ms::Member> members;
        for (int k = 0; k <= n; ++k) {
            const double x = span * k / n, u = 2.0 * x / span - 1.0;
            nodes.emplace_back(k + 1, x, rise * (1.0 - u * u));
        }
        for (int k = 1; k < static_cast<int>(nodes.size()); ++k) members.push_back(bar(k, k, k + 1));
        const int last = static_cast<int>(nodes.size());
        return std::tuple{nodes, members, std::vector<ms::Support>{ms::Support(1, foot), ms::Support(last, foot)}};
    };
    // The length of member k, from joint k to joint k + 1.
    const auto length = [](const std::vector<ms::Node>& nodes, int k) {
        const ms::Node &a = nodes[static_cast<std::size_t>(k - 1)], &b = nodes[static_cast<std::size_t>(k)];
        return std::hypot(b.x() - a.x(), b.y() - a.y());
    };
    std::vector<Case> cases;
    {
        auto [nodes, members, supports] = arch(12, 24.0, 6.0, "pin");
        const std::vector<ms::NodalLoad> nodal{{1, 3, 0.0, -25.0}, {2, 7, 0.0, -10.0}, {3, 8, 0.0, -45.0},
                                               {4, 10, 0.0, -15.0}, {5, 4, 10.0, 0.0}};
        const std::vector<ms::MemberLoad> loads{{1, 6, "linear", 0.0, length(nodes, 6), 0.0, -1.0, 0.0, 8.0, 8.0}};
        cases.push_back({"two-hinged arch, sideways load beside a load at the next joint",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "castigliano", 0, true, true,
                         "from_displacement_method"});
    }
    {
        auto [nodes, members, supports] = arch(8, 22.0, 4.4, "fixed");
        const std::vector<ms::NodalLoad> nodal{{1, 6, 0.0, -30.0}, {2, 3, 10.0, 0.0}};
        const std::vector<ms::MemberLoad> loads{{1, 1, "linear", 0.0, length(nodes, 1), 0.0, -1.0, 0.0, 16.0, 16.0},
                                                {2, 2, "linear", 0.0, length(nodes, 2), 0.0, -1.0, 0.0, 5.0, 5.0},
                                                {3, 3, "linear", 0.0, length(nodes, 3), 0.0, -1.0, 0.0, 10.0, 10.0},
                                                {4, 7, "linear", 0.0, length(nodes, 7), 0.0, -1.0, 0.0, 12.0, 12.0}};
        cases.push_back({"fixed arch, sideways load under the resultants of distributed loads",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "flexibility_matrix", 0, true,
                         false, "castigliano_deflection"});
    }
    {
        std::vector<ms::Node> nodes;
        for (double x : {0.0, 8.0, 10.5, 12.25, 14.0, 18.5, 22.0}) nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, 0.0);
        std::vector<ms::Member> members;
        for (int k = 1; k <= 6; ++k) members.push_back(bar(k, k, k + 1, "auto", false, k == 3));
        const std::vector<ms::Support> supports{{1, "pin"},    {2, "roller"}, {3, "roller"},
                                                {5, "roller"}, {6, "roller"}, {7, "roller", 75.0}};
        const std::vector<ms::NodalLoad> nodal{{1, 7, 0.0, -10.0}, {2, 4, 0.0, -10.0}, {3, 5, 0.0, 0.0, -10.0}};
        const std::vector<ms::MemberLoad> loads{{1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 16.0, 8.0},
                                                {2, 1, "moment", 2.0, std::nullopt, 0.0, -1.0, -15.0},
                                                {3, 6, "linear", 0.0, 3.5, 0.0, -1.0, 0.0, 10.0, 10.0}};
        cases.push_back({"beam with a hinge at mid-span of a short span",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "flexibility_matrix", 0, true,
                         false, "double_integration"});
    }
    {
        std::vector<ms::Node> nodes;
        for (double x : {0.0, 3.0, 9.0, 13.5, 18.0, 22.0, 28.0, 32.5})
            nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, 0.0);
        std::vector<ms::Member> members;
        for (int k = 1; k <= 7; ++k) members.push_back(bar(k, k, k + 1));
        std::vector<ms::Support> supports{{2, "fixed"}};
        for (int n = 3; n <= 8; ++n) supports.emplace_back(n, "roller");
        const std::vector<ms::NodalLoad> nodal{{1, 1, 0.0, -15.0}};
        const std::vector<ms::MemberLoad> loads{{1, 1, "linear", 0.0, 3.0, 0.0, -1.0, 0.0, 10.0, 10.0},
                                                {2, 1, "point", 2.1, std::nullopt, 0.0, -1.0, 40.0},
                                                {3, 1, "moment", 1.5, std::nullopt, 0.0, -1.0, 20.0},
                                                {4, 4, "moment", 3.375, std::nullopt, 0.0, -1.0, -15.0},
                                                {5, 5, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 14.0, 14.0},
                                                {6, 5, "point", 1.0, std::nullopt, 0.0, -1.0, 20.0}};
        cases.push_back({"beam with a couple on its overhang beside a load at the tip",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "direct_stiffness", 0, true,
                         false, "unit_load"});
    }
    for (const Case& c : cases)
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
}

// Numbers keep an em from the texts on their line, and two texts are on
// one line wherever their boxes share any height; each structure once
// misled so:
//   - a chain of lengths starting with a 1.5 m overhang beside its 4.5 m
//     span: "1.50 m" and "4.50 m" stood 7 px apart over their lines at
//     the page's size, and where the figure left no room below the row
//     the second went on along the line, over the next length's ticks;
//   - a Pratt truss in kip on a leaning roller: "44.08 (T)" under A-C
//     stood 15 px from the letter C at the PDF's scale, its box a little
//     lower than the letter's, and "44.08 (T)" under C-E beside it.
TEST(FigureCorpus, NumbersKeepAnEmFromTheTextsOnTheirLine) {
    std::vector<Case> cases;
    {
        std::vector<ms::Node> nodes;
        for (double x : {0.0, 1.5, 6.0, 12.0, 17.0, 22.5, 27.0})
            nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, 0.0);
        std::vector<ms::Member> members;
        for (int k = 1; k <= 6; ++k) members.push_back(bar(k, k, k + 1));
        std::vector<ms::Support> supports{{2, "pin"}};
        for (int n = 3; n <= 7; ++n) supports.emplace_back(n, "roller");
        const std::vector<ms::NodalLoad> nodal{{1, 1, 0.0, -10.0}};
        const std::vector<ms::MemberLoad> loads{{1, 4, "point", 2.5, std::nullopt, 0.0, -1.0, 20.0}};
        cases.push_back({"beam with a 1.5 m overhang beside a 4.5 m span",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "direct_stiffness", 1, true});
    }
    cases.push_back({"Pratt truss in kip on a leaning roller", test_support::us_pratt_on_a_leaning_roller(),
                     "method_of_joints", 0, true, true});
    for (const Case& c : cases)
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
}

// Every figure kind of every offered method is drawn at every seed of the
// generated corpus, and the generator makes every kind of load and support
// a problem may hold: the corpus checks them all.
class GeneratedCorpusSeed : public ::testing::TestWithParam<std::size_t> {};

// The figures a method's worked solution draws, as its builder makes them:
// the problem figure, the reactions' free body, and the diagrams of a beam
// or frame (shear, moment; a frame's axial force too) or a truss's member
// forces; the joint free bodies of the method of joints, the cut of the
// method of sections; the force methods' primary structure, and for a beam
// or frame its M0 diagram and the virtual systems under each unit
// redundant; the unit-load method's virtual system; the moment-area
// method's M diagram; a cable's free body, tensions and shape.
struct MethodFigures {
    const char* method;
    const char* family;  // "beam", "frame", "truss", "cable", "" for any
    std::vector<const char*> kinds;
};

const std::vector<MethodFigures>& method_figures() {
    static const std::vector<MethodFigures> table{
        {"", "", {"structure"}},
        {"", "beam", {"sfd", "bmd"}},
        {"", "frame", {"afd", "sfd", "bmd"}},
        {"", "truss", {"member_force"}},
        {"", "cable", {"fbd", "member_force", "deflected"}},
        {"classical_equilibrium", "", {"fbd"}},
        {"method_of_joints", "", {"joint_fbd"}},
        {"method_of_sections", "", {"truss_cut"}},
        {"force_method", "", {"primary_structure"}},
        {"flexibility_matrix", "", {"primary_structure"}},
        {"castigliano", "", {"primary_structure"}},
        {"force_method", "beam", {"mdiagram", "unit_load"}},
        {"flexibility_matrix", "beam", {"mdiagram", "unit_load"}},
        {"castigliano", "beam", {"mdiagram", "unit_load"}},
        {"force_method", "frame", {"mdiagram", "unit_load"}},
        {"flexibility_matrix", "frame", {"mdiagram", "unit_load"}},
        {"castigliano", "frame", {"mdiagram", "unit_load"}},
        {"unit_load", "", {"unit_load"}},
        {"castigliano_deflection", "", {"unit_load"}},
        {"moment_area", "", {"mdiagram"}},
    };
    return table;
}

// What a structure is, as the table above names it.
std::string family_of(const ms::StructuralModel& m) {
    if (m.cable()) return "cable";
    if (std::all_of(m.members().begin(), m.members().end(), [](const ms::Member& b) { return b.role() == "truss"; }))
        return "truss";
    const bool level = std::all_of(m.members().begin(), m.members().end(), [&](const ms::Member& b) {
        return std::fabs(m.node(b.i()).y() - m.node(b.j()).y()) < 1e-9;
    });
    return level ? "beam" : "frame";
}

TEST_P(GeneratedCorpusSeed, DrawsEveryFigureKindOfEveryMethod) {
    const Generated& g = the_generated()[GetParam()];
    std::set<std::string> kinds, offered, used;
    bool highlighted = false;
    for (const Case& c : generated_cases(GetParam())) {
        const auto cls = ac::classify(c.model);
        if (cls->stability() == "Stable")
            for (const auto& m : cls->methods())
                if (m.selectable()) offered.insert(m.code());
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        if (!doc) continue;
        used.insert(c.method);
        if (!c.deflection.empty()) used.insert(c.deflection);
        std::set<std::string> own;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            own.insert(f->kind);
            kinds.insert(f->kind);
            highlighted = highlighted || f->caption.find("highlighted") != std::string::npos ||
                          f->caption.find("Zero-force member") != std::string::npos;
        }
        const std::string family = family_of(c.model);
        for (const MethodFigures& row : method_figures()) {
            if (*row.method != 0 && row.method != c.method && row.method != c.deflection) continue;
            if (*row.family != 0 && row.family != family) continue;
            for (const char* kind : row.kinds)
                EXPECT_EQ(own.count(kind), 1u) << c.name << " (" << family << ") draws no " << kind << " figure";
        }
    }
    for (const char* kind : {"structure", "fbd", "moment_arms", "cut", "joint_fbd", "truss_cut", "member_force", "afd",
                             "sfd", "bmd", "deflected", "primary_structure", "mdiagram", "unit_load"})
        EXPECT_EQ(kinds.count(kind), 1u) << "no " << kind << " figure at seed " << g.seed;
    EXPECT_TRUE(highlighted) << "no figure of a highlighted member at seed " << g.seed;
    for (const std::string& code : offered)
        EXPECT_EQ(used.count(code), 1u) << code << " is offered but never run at seed " << g.seed;
}

TEST_P(GeneratedCorpusSeed, MakesEveryKindOfLoadAndSupport) {
    const Generated& g = the_generated()[GetParam()];
    std::set<std::string> seen;
    for (const Case& c : generated_cases(GetParam())) {
        const ms::StructuralModel& m = c.model;
        const bool truss = !m.members().empty() && std::all_of(m.members().begin(), m.members().end(),
                                                                [](const ms::Member& b) { return b.role() == "truss"; });
        if (c.us) seen.insert(truss ? "truss in US units" : "US units");
        if (m.cable()) {
            const ms::CableSpec& cs = *m.cable();
            const bool points = !m.nodal_loads().empty(), uniform = cs.w() > 0.0;
            if (uniform) seen.insert("cable under a uniform load");
            if (points) seen.insert("cable with point loads");
            if (points && uniform) seen.insert("cable under a uniform load and point loads");
            const ms::Node &a = m.node(cs.nodes().front()), &b = m.node(cs.nodes().back());
            if (std::fabs(a.y() - b.y()) > 1e-9) {
                seen.insert("cable with a sloping chord");
                if (points) seen.insert("cable with point loads on a sloping chord");
            }
            if (cs.kind() == "catenary") seen.insert("catenary");
            const double span = b.x() - a.x();
            if (std::fabs(cs.sag_x() - span / 2.0) > 1e-6 * span) seen.insert("cable sag point off mid-span");
            for (const ms::NodalLoad& ld : m.nodal_loads())
                if (std::fabs(m.node(ld.node()).x() - a.x() - cs.sag_x()) < 1e-6 * span && ld.fy() != 0.0)
                    seen.insert("cable sag point at a loaded joint");
        }
        if (c.name.find("arch") != std::string::npos) seen.insert("arch");
        std::set<int> supported, hinged;
        std::map<int, double> height;
        for (const ms::Support& s : m.supports()) {
            supported.insert(s.node());
            height[s.node()] = m.node(s.node()).y();
            if (s.kind() == "roller" && std::fabs(s.angle_deg() - 90.0) > 1e-9)
                seen.insert(truss ? "truss on an inclined roller" : "inclined roller");
        }
        if (!height.empty()) {
            const auto [lo, hi] = std::minmax_element(height.begin(), height.end(),
                                                      [](const auto& a, const auto& b) { return a.second < b.second; });
            if (hi->second - lo->second > 1e-9 && !m.cable()) seen.insert("supports at different heights");
        }
        for (const ms::Member& mem : m.members()) {
            if (mem.release_i()) hinged.insert(mem.i());
            if (mem.release_j()) hinged.insert(mem.j());
        }
        for (const ms::NodalLoad& ld : m.nodal_loads()) {
            if (std::fabs(ld.mz()) > 0.0) seen.insert(supported.count(ld.node()) != 0 ? "couple at a support" : "couple at a joint");
            if (truss && std::fabs(ld.fx()) > 0.0 && ld.fy() == 0.0) seen.insert("sideways truss load");
            if (std::fabs(ld.fx()) > 0.0 && std::fabs(ld.fy()) > 0.0) seen.insert("inclined load");
            if (supported.count(ld.node()) != 0 && (ld.fx() != 0.0 || ld.fy() != 0.0)) seen.insert("load at a support");
            if (hinged.count(ld.node()) != 0) seen.insert("load at a hinge");
        }
        for (const ms::MemberLoad& ld : m.member_loads()) {
            if (ld.kind() == "moment") seen.insert("couple on a span");
            if (ld.kind() == "point" && std::fabs(ld.dx()) > 0.0) seen.insert("inclined load");
            if (ld.kind() == "linear") {
                if ((ld.w1() == 0.0) != (ld.w2() == 0.0)) {
                    seen.insert("triangular load");
                    // Ending at a hinge: at a member's end on a hinged joint.
                    const ms::Member& mem = m.member(ld.member());
                    const ms::Node &i = m.node(mem.i()), &j = m.node(mem.j());
                    const double L = std::hypot(j.x() - i.x(), j.y() - i.y());
                    if ((ld.a() < 1e-9 * L && hinged.count(mem.i()) != 0) ||
                        (ld.b() && std::fabs(*ld.b() - L) < 1e-9 * L && hinged.count(mem.j()) != 0))
                        seen.insert("triangular load ending at a hinge");
                } else if (ld.w1() != ld.w2()) {
                    seen.insert("trapezoidal load");
                }
            }
        }
        // A beam overhanging both its end supports.
        if (c.name.find("overhangs at both ends") != std::string::npos) {
            double xmin = 1e300, xmax = -1e300, smin = 1e300, smax = -1e300;
            for (const ms::Node& n : m.nodes()) xmin = std::min(xmin, n.x()), xmax = std::max(xmax, n.x());
            for (int id : supported) smin = std::min(smin, m.node(id).x()), smax = std::max(smax, m.node(id).x());
            if (xmin < smin - 1e-9 && xmax > smax + 1e-9) seen.insert("overhangs at both ends");
        }
    }
    for (const char* kind :
         {"couple on a span", "couple at a joint", "couple at a support", "triangular load",
          "triangular load ending at a hinge", "trapezoidal load", "inclined load", "load at a support",
          "load at a hinge", "inclined roller", "truss on an inclined roller", "sideways truss load",
          "supports at different heights", "overhangs at both ends", "cable with point loads",
          "cable under a uniform load", "cable under a uniform load and point loads", "cable with a sloping chord",
          "cable with point loads on a sloping chord", "cable sag point off mid-span",
          "cable sag point at a loaded joint", "catenary", "arch", "US units", "truss in US units"})
        EXPECT_EQ(seen.count(kind), 1u) << "no " << kind << " at seed " << g.seed;
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, GeneratedCorpusSeed,
                         ::testing::Range<std::size_t>(0, the_generated().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "seed_" + std::to_string(the_generated()[info.param].seed);
                         });


// The `k`-th structure a seeded generator made from `seed`, solved by one
// of the methods offered for it (the seed and `k` pick which, so that the
// structures of a seed go through each in turn): every figure is checked
// as the generated corpus checks its figures.
// With `viewer`, at the viewer's sizes too (620 x 330 and 880 x 420 at
// scale 1).
void check_by_a_method_offered(const figure_test::GeneratedStructure& st, std::uint64_t seed, int k,
                               bool viewer = false) {
    const auto cls = ac::classify(st.model);
    ASSERT_EQ(cls->stability(), "Stable") << st.name;
    std::vector<std::string> methods;
    for (const auto& m : cls->methods())
        if (m.selectable() && m.category() != "deflection") methods.push_back(m.code());
    ASSERT_FALSE(methods.empty()) << st.name;
    const std::string method = methods[static_cast<std::size_t>(k + static_cast<int>(seed)) % methods.size()];
    const Case c{st.name + " by " + method, st.model, method, 0, true, st.us};
    const auto [doc, why] = solved(c.model, c.method, c.us);
    ASSERT_TRUE(doc) << c.name << ": " << why;
    for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
    if (viewer) {
        EXPECT_EQ(figure_faults(c, 1.0), "") << c.name << " at the viewer's sizes";
    }
}

// A generated case's name: its seed and its index among the seed's.
std::string seed_and_index_name(const ::testing::TestParamInfo<std::tuple<std::uint64_t, int>>& info) {
    return "seed_" + std::to_string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
}

// Structures whose couples stand by forces, as a seeded generator makes
// them (beams and portals, tests/ui_tk/figure_corpus_generator.cpp): every
// figure of each, by each method offered for it in turn, is checked as the
// generated corpus checks its figures, and no couple's arc crosses a
// force's arrow or a resultant's line there.
constexpr std::uint64_t COUPLE_SEEDS[] = {78, 1, 2};
constexpr int COUPLES_PER_SEED = 10;

class CouplesByForces : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(CouplesByForces, TheArcsKeepOffTheForcesAndTheLabelsBesideTheirMarks) {
    const auto [seed, k] = GetParam();
    const std::vector<figure_test::GeneratedStructure> made = figure_test::generated_couples_by_forces(seed, COUPLES_PER_SEED);
    check_by_a_method_offered(made[static_cast<std::size_t>(k)], seed, k);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, CouplesByForces,
                         ::testing::Combine(::testing::ValuesIn(COUPLE_SEEDS), ::testing::Range(0, COUPLES_PER_SEED)),
                         seed_and_index_name);

// Beams with a couple at a support where a distributed load ends, and
// gable frames with one at the ridge or an eaves where loads on the
// inclined rafters end, as a seeded generator makes them: every figure of
// each is checked as the generated corpus checks its figures, the couple's
// arc off the load's end.
constexpr std::uint64_t SUPPORT_COUPLE_SEEDS[] = {78, 1, 2};
constexpr int SUPPORT_COUPLES_PER_SEED = 8;

class CouplesAtSupports : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(CouplesAtSupports, TheArcsKeepOffTheLoadsEndAndTheLabelsBesideTheirMarks) {
    const auto [seed, k] = GetParam();
    const std::vector<figure_test::GeneratedStructure> made =
        figure_test::generated_couples_at_supports(seed, SUPPORT_COUPLES_PER_SEED);
    check_by_a_method_offered(made[static_cast<std::size_t>(k)], seed, k);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, CouplesAtSupports,
                         ::testing::Combine(::testing::ValuesIn(SUPPORT_COUPLE_SEEDS), ::testing::Range(0, SUPPORT_COUPLES_PER_SEED)),
                         seed_and_index_name);

// Beams cut into many short regions, as seeded generators make them: point
// loads, couples and distributed loads at and by the places their worked
// solutions cut (beams and Gerber beams with loads by their cuts and
// hinges) and cantilevers with a couple at the fixed end.  Every figure
// of each, the section cuts among them, by each method offered in turn,
// is checked as the generated corpus checks its figures: a label with no
// room by its own mark is left out and counted, never written over another
// mark.
struct CutFamily {
    const char* what;
    std::vector<figure_test::GeneratedStructure> (*make)(std::uint64_t seed, int count);
};

const CutFamily CUT_FAMILIES[] = {
    {"loads by cuts", figure_test::generated_loads_by_cuts},
    {"Gerber loads by cuts", figure_test::generated_gerber_loads_by_cuts},
    {"couples at fixed ends", figure_test::generated_couples_at_fixed_ends},
};
constexpr std::uint64_t CUT_SEEDS[] = {78, 1};
constexpr int CUTS_PER_SEED = 8;

class SectionCuts : public ::testing::TestWithParam<std::tuple<std::size_t, std::uint64_t, int>> {};

TEST_P(SectionCuts, TheLabelsSitBesideTheirMarks) {
    const auto [family, seed, k] = GetParam();
    const std::vector<figure_test::GeneratedStructure> made = CUT_FAMILIES[family].make(seed, CUTS_PER_SEED);
    check_by_a_method_offered(made[static_cast<std::size_t>(k)], seed, k, true);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, SectionCuts,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(CUT_FAMILIES)),
                                            ::testing::ValuesIn(CUT_SEEDS), ::testing::Range(0, CUTS_PER_SEED)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, std::uint64_t, int>>& info) {
                             std::string name = std::string(CUT_FAMILIES[std::get<0>(info.param)].what) + "_seed_" +
                                                std::to_string(std::get<1>(info.param)) + "_" +
                                                std::to_string(std::get<2>(info.param));
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace

namespace {

// Every diagram value a figure of the corpus draws is in the figure's one
// value size, at the viewer's size and the page's: a value with no room
// by its ordinate goes on a leader or is left out and counted, never
// written smaller (which reads as a lesser kind of value).
TEST(FigureCorpus, EveryDiagramValueIsInTheFiguresOneSize) {
    std::ostringstream out;
    int values = 0;
    for (const Case& c : the_corpus()) {
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        if (!doc) continue;
        std::size_t index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (c.figures != 0 && index >= c.figures) break;
            ++index;
            const Scene scene = read_scene(f->scene.value());
            if (!scene.diagram) continue;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{block.w(), block.h()}})
                for (const DiagramLabelRecord& r : diagram_label_layout(f->scene.value(), w, h, 1.0)) {
                    if (r.left_out) continue;
                    ++values;
                    if (r.size != 1.0)
                        out << "  " << c.name << ", figure " << index << " at " << w << " x " << h << ": \"" << r.text
                            << "\" at " << r.size << " of the value size\n";
                }
        }
    }
    EXPECT_GT(values, 0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace

namespace {

// The diagram values a figure draws, as laid out for its drawing (with the
// note of the values left out, where there is one).
std::vector<DiagramLabelRecord> drawn_diagram_values(const sch::Figure& f, int w, int h, double s = 1.0) {
    RenderContext last;
    auto [canvas, band] = dt::render_on(
        f.scene.value(), w, h, s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
    return last.diagram_layout;
}

// Where a figure has too little room for all its values, the ridge moment
// of a gable frame is among those it keeps.  The gable frame on an inclined
// roller (span 8 m, eaves 4 m, ridge D 2 m higher, 20 kN/m over each
// rafter's length of sqrt(20) m, so W = 89.44 kN at x = 2 m and x = 6 m):
// about A, R·sin 60°·8 = W·2 + W·6 gives the roller's R = 103.28 kN, so
// A carries 51.64 kN sideways and 89.44 kN up.  The moment at D from the
// left: 51.64·6 − 89.44·4 + 89.44·2 = 130.95 kN·m (the eaves C: 51.64·4 =
// 206.56 kN·m), drawn as "−130.95".  It stands at D at the size of the
// Diagrams tab and at the page's.
TEST(FigureCorpus, TheGableFramesRidgeMomentIsDrawn) {
    const auto it = std::find_if(the_corpus().begin(), the_corpus().end(),
                                 [](const Case& c) { return c.name == "gable frame on an inclined roller"; });
    ASSERT_NE(it, the_corpus().end());
    const auto [doc, why] = solved(it->model, it->method);
    ASSERT_TRUE(doc) << why;
    int seen = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "M") continue;
        ++seen;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{block.w(), block.h()}}) {
            const View view(scene, w, h, 1.0);
            const Pt D = view.p(view.at_node("D"));
            bool drawn = false;
            for (const DiagramLabelRecord& r : drawn_diagram_values(*f, w, h)) {
                if (r.text != "\u2212" "130.95") continue;
                EXPECT_FALSE(r.left_out) << "at " << w << " x " << h;
                // Its ordinate stands at the ridge.
                EXPECT_LT(std::hypot(r.source_x - D.x, r.source_y - D.y), 60.0) << "at " << w << " x " << h;
                drawn = drawn || !r.left_out;
            }
            EXPECT_TRUE(drawn) << "at " << w << " x " << h;
        }
    }
    EXPECT_EQ(seen, 1);
}

// Where a diagram draws any of its values, it draws its largest positive
// and its largest negative value (each given once, at one of the places it
// occurs): a student reads those first.  Every diagram figure of the
// corpus, at the sizes the program draws it: among them a beam's small
// overhang moment whose ordinate ends inside the support's glyph between
// two joints' letters (seed 6's beam 1, figure 4: on a leader out of the
// glyph, on the span's side beyond the joint, or under the glyph) and the
// beam's end moment at the far knee of the two hinged portals, whose
// ordinate runs down the column (figure 12: beside the column, over the
// column's band).
TEST(FigureCorpus, EveryDiagramDrawsItsLargestValueOfEachSign) {
    std::ostringstream out;
    int checked = 0;
    for (const Case& c : the_corpus()) {
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        if (!doc) continue;
        std::size_t index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (c.figures != 0 && index >= c.figures) break;
            ++index;
            if (!read_scene(f->scene.value()).diagram) continue;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h, page] :
                 {std::tuple{620, 330, false}, std::tuple{880, 420, false}, std::tuple{block.w(), block.h(), true}}) {
                if (!c.both_sizes && w == 880 && !page) continue;
                const std::vector<DiagramLabelRecord> values = drawn_diagram_values(*f, w, h);
                if (std::all_of(values.begin(), values.end(), [](const DiagramLabelRecord& r) { return r.left_out; }))
                    continue;
                ++checked;
                for (const double sign : {1.0, -1.0}) {
                    double largest = 0.0;
                    for (const DiagramLabelRecord& r : values) largest = std::max(largest, sign * r.value);
                    if (largest <= 0.0) continue;
                    // Each text it is written as there (the same value may
                    // occur at several places: one of them is enough).
                    std::set<std::string> texts;
                    bool drawn = false;
                    for (const DiagramLabelRecord& r : values)
                        if (sign * r.value >= largest * (1.0 - 1e-9)) {
                            texts.insert(r.text);
                            drawn = drawn || !r.left_out;
                        }
                    if (!drawn)
                        out << "  " << c.name << ", figure " << index << " \"" << f->caption << "\" at " << w << " x "
                            << h << ": \"" << *texts.begin() << "\" left out\n";
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
