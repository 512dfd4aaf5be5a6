// The structures of the figure corpus listed by hand: the seven the labels
// were seen to fail on, the generated sizes of each kind and those a new
// student was seen to bring (figure_corpus_checks.hpp).
#include "figure_corpus_checks.hpp"

#include "support/truss_templates.hpp"
#include "figure_corpus_generator.hpp"
#include "support/structures.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace figure_corpus {

ms::Member bar(int id, int i, int j, std::string role, bool rel_i, bool rel_j) {
    return ms::Member(id, i, j, std::move(role), rel_i, rel_j, 200e6, 0.01, 80e-6);
}

namespace {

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

}  // namespace

ms::StructuralModel truss(const std::string& kind, int panels, double span, double height) {
    const test_support::TemplateTruss t = test_support::template_truss_bars(kind, panels, span, height);
    const std::vector<ms::Node>& nodes = t.nodes;
    std::vector<ms::Member> members;
    for (const auto& [i, j] : t.bars) members.push_back(bar(static_cast<int>(members.size()) + 1, i, j, "truss"));
    const int left = t.left, right = t.right;
    const bool roof = t.roof;
    std::vector<ms::NodalLoad> loads;
    for (const ms::Node& n : nodes)
        if (n.id() != left && n.id() != right && (roof ? n.y() > 0.0 : n.y() == 0.0))
            loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -10.0);
    return ms::StructuralModel(nodes, members, {ms::Support(left, "pin"), ms::Support(right, "roller")}, loads);
}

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

ms::StructuralModel hung_cable(double span, double rise, int segments, double sag, double w,
                               const std::vector<double>& loads) {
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

namespace {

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

std::vector<Case> corpus() {
    std::vector<Case> out = seen_cases();
    for (Case& c : generated_cases()) out.push_back(std::move(c));
    for (Case& c : student_cases()) out.push_back(std::move(c));
    return out;
}

}  // namespace

const std::vector<Case>& the_corpus() {
    static const std::vector<Case> cases = corpus();
    return cases;
}

}  // namespace figure_corpus
