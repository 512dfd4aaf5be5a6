// A look at worked solutions as the PDF export prints them: structures a
// student brings (a two-span beam with an overhang and a couple, cables on
// sloping chords, a roof truss on an inclined roller in US units, a gable
// frame under wind), each solved with a chosen method and exported exactly
// as the program's export does.  The files are for a person to read: the
// tests run only when $QV_TRIAL_OUT names a folder, and leave there
// <name>.pdf, its pages as <name>-<n>.png at 60 dpi (pdftoppm), its text as
// <name>.txt (pdftotext -layout), the document's texts as <name>.doc.txt
// and its Word export as <name>.docx.
// $QV_TRIAL_PAPER ("A4 — 210 × 297 mm") sets the paper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "results/solution_export.hpp"
#include "results_test_support.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"

namespace {

namespace fs = std::filesystem;
namespace ac = app::commands;
using model::structure::CableSpec;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using results_test::quoted;
using results_test::run;

constexpr double FT = 0.3048;     // m
constexpr double KIP = 4.448222;  // kN

// The output folder, or empty when the look is not asked for.
fs::path out_dir() {
    const char* dir = std::getenv("QV_TRIAL_OUT");
    return (dir && *dir) ? fs::path(dir) : fs::path();
}

#define LOOK_OR_SKIP()                                                      \
    if (out_dir().empty()) GTEST_SKIP() << "set QV_TRIAL_OUT to a folder"; \
    fs::create_directories(out_dir())

// EI = 200 GPa × 80 × 10⁶ mm⁴ = 16 000 kN·m², EA = 2 × 10⁶ kN.
Member steel(int id, int i, int j) { return Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); }

// Solves `m` by `method` (and `deflection`), builds the student's document
// and exports it as <name>.pdf, then its pages and text beside it.
void look(const std::string& name, const StructuralModel& m, const std::string& method,
          const std::optional<std::string>& deflection = std::nullopt,
          const std::optional<solver::methods::AnalysisOptions>& options = std::nullopt) {
    const auto cls = ac::classify(m);
    const auto r = ac::run_analysis(m, method, deflection, options, cls);
    ASSERT_TRUE(r->ok) << name << " by " << method << ": " << r->message;
    const auto doc = ac::build_solution(m, *r, "student", cls);
    const fs::path pdf = out_dir() / (name + ".pdf");
    // $QV_TRIAL_PAPER names the paper (exactly as the Settings list it),
    // else the saved paper.
    const char* paper = std::getenv("QV_TRIAL_PAPER");
    const int pages = results::solution_export::export_pdf(
        doc, pdf, paper && *paper ? std::optional<std::string>(paper) : std::nullopt);
    EXPECT_GE(pages, 1);
    int status = -1;
    const std::string raster = "pdftoppm -r 60 -png " + quoted(pdf) + " " + quoted(out_dir() / name) + " 2>&1";
    const std::string out = run(raster, &status);
    EXPECT_EQ(status, 0) << raster << "\n" << out;
    const std::string text = "pdftotext -layout " + quoted(pdf) + " " + quoted(out_dir() / (name + ".txt")) + " 2>&1";
    const std::string tout = run(text, &status);
    EXPECT_EQ(status, 0) << text << "\n" << tout;
    // The pages are images, so their text is also written from the
    // document, one text a line in reading order, as <name>.doc.txt.
    std::ofstream lines(out_dir() / (name + ".doc.txt"));
    for (const std::string& t : doc->iter_text()) lines << t << "\n";
    results::solution_export::export_docx(doc, out_dir() / (name + ".docx"),
                                          paper && *paper ? std::optional<std::string>(paper) : std::nullopt);
}

// Pin A at 0, rollers B at 4 m and C at 10 m, overhang to D at 11.5 m;
// 12 kN/m on AB, a 25 kN·m clockwise couple 2 m into BC, 20 kN down at D.
StructuralModel two_span_overhang_beam() {
    return StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 10, 0), Node(4, 11.5, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")},
                           {NodalLoad(1, 4, 0, -20)},
                           {MemberLoad(1, 1, "linear", 0, 4.0, 0, -1, 0, 12, 12),
                            MemberLoad(2, 2, "moment", 2.0, std::nullopt, 0, -1, -25)});
}

// A parabolic cable of 8 equal segments over 40 m between pins, the right
// support 4 m below the left, 5 m below the chord at mid-span, 8 kN per
// horizontal metre.
StructuralModel sloping_parabolic_cable() {
    const double span = 40.0, rise = -4.0, sag = 5.0;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<int> chain;
    for (int k = 0; k <= 8; ++k) {
        const double x = span * k / 8;
        nodes.emplace_back(k + 1, x, rise * x / span - 4.0 * sag * x * (span - x) / (span * span));
        chain.push_back(k + 1);
        if (k > 0) members.emplace_back(k, k, k + 1);
    }
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(9, "pin")}, {}, {}, std::nullopt,
                           model::structure::DEFAULT_LOAD_CASE_NAME, "",
                           CableSpec("parabolic", chain, sag, 20.0, 8.0));
}

// A cable over 30 m with 12, 18 and 10 kN at 8, 16 and 24 m, its right
// support 3 m above the left, 4 m below the chord at the 18 kN load; the
// joints sit on the funicular shape of the loads.
StructuralModel three_load_cable() {
    return test_support::funicular_cable({0.0, 8.0, 16.0, 24.0, 30.0}, {12.0, 18.0, 10.0}, 3.0, 4.0, 16.0);
}

// A 6-panel Howe roof truss of 10 ft panels, 15 ft high at the ridge: pin
// at the left heel, roller at the right heel bearing at 105° (15° off the
// vertical); 4 kip down at each of the five top-chord joints.  By statics
// R_n = 600 / (60 sin 105°) = 10.35 kip, A_y = 10 kip, A_x = 2.68 kip.
StructuralModel howe_roof_truss() {
    std::vector<Node> n;
    for (int k = 0; k <= 6; ++k) n.emplace_back(k + 1, 10.0 * FT * k, 0);         // L0 … L6: 1 … 7
    for (int k = 1; k <= 5; ++k) n.emplace_back(7 + k, 10.0 * FT * k, 5.0 * FT * std::min(k, 6 - k));  // U1 … U5: 8 … 12
    std::vector<Member> mm;
    int id = 1;
    const auto bar = [&](int a, int b) { mm.emplace_back(id++, a, b, "truss", false, false, 200e6, 0.003, 1e-6); };
    for (int k = 1; k <= 6; ++k) bar(k, k + 1);  // bottom chord
    bar(1, 8);
    for (int k = 8; k < 12; ++k) bar(k, k + 1);  // top chord
    bar(12, 7);
    for (int k = 1; k <= 5; ++k) bar(k + 1, k + 7);  // verticals
    bar(8, 3);
    bar(9, 4);
    bar(11, 4);
    bar(12, 5);  // diagonals falling towards mid-span, in compression under gravity
    std::vector<NodalLoad> loads;
    for (int k = 1; k <= 5; ++k) loads.emplace_back(k, 7 + k, 0, -4.0 * KIP);
    return StructuralModel(n, mm, {Support(1, "pin"), Support(7, "roller", 105.0)}, loads, {});
}

// A gable frame on fixed feet: columns 4 m high at 0 and 10 m, ridge 2.5 m
// above the eaves at 5 m.  Wind of 3 kN/m pushes square onto the left
// rafter; a 10 kN·m counter-clockwise couple acts at the ridge joint.
StructuralModel gable_frame() {
    const double L = std::hypot(5.0, 2.5);
    const double nx = 2.5 / L, ny = -5.0 / L;  // into the left rafter, normal to it
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 5, 6.5), Node(4, 10, 4), Node(5, 10, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4), steel(4, 4, 5)},
                           {Support(1, "fixed"), Support(5, "fixed")}, {NodalLoad(1, 3, 0, 0, 10.0)},
                           {MemberLoad(1, 2, "linear", 0, L, nx, ny, 0, 3, 3)});
}

TEST(Look, TwoSpanBeamWithOverhangByMomentDistribution) {
    LOOK_OR_SKIP();
    // The conjugate beam refuses an indeterminate beam; the document then
    // says so in its deflection step.  Double integration gives the values.
    look("beam_md_cb", two_span_overhang_beam(), "moment_distribution", "conjugate_beam");
    look("beam_md", two_span_overhang_beam(), "moment_distribution", "double_integration");
}

TEST(Look, CablesOnSlopingChords) {
    LOOK_OR_SKIP();
    look("cable_parabolic", sloping_parabolic_cable(), "cable_analysis");
    look("cable_points", three_load_cable(), "cable_analysis");
}

TEST(Look, RoofTrussInUsUnitsByJointsAndBySections) {
    LOOK_OR_SKIP();
    const test_support::UnitsGuard us("US");
    look("truss_joints", howe_roof_truss(), "method_of_joints");
    look("truss_sections", howe_roof_truss(), "method_of_sections");
}

TEST(Look, GableFrameUnderWindBySlopeDeflection) {
    LOOK_OR_SKIP();
    look("gable_sd", gable_frame(), "slope_deflection");
}

// A two-storey three-bay frame (10 kN at each floor's left joint, 10 kN/m
// on the beams) whose reactions and force diagrams crowd at the figures'
// first size: the pages draw them larger.
TEST(Look, TwoStoreyThreeBayFrameByTheStiffnessMethod) {
    LOOK_OR_SKIP();
    look("storey_frame_2x3", test_support::storey_frame(2, 3, 3.5, 6.0, 10.0, 10.0), "direct_stiffness");
}

// A two-span Gerber beam: pin A at 0, roller B at 6 m, a hinge H at 9 m,
// roller C at 13 m.  A 20 kN·m clockwise couple 2 m from A, 0 → 12 kN/m
// down over BH (ending at the hinge), 16 kN 2 m beyond H pointing down and
// to the left at 60° below the horizontal.  By statics (HC first):
// C = 6.93 kN, then B_y = 37.73 kN, A_y = −12.80 kN, A_x = 8.00 kN.
StructuralModel gerber_beam() {
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0), Node(3, 9, 0), Node(4, 13, 0)},
                           {steel(1, 1, 2), Member(2, 2, 3, "auto", false, true, 200e6, 0.01, 80e-6), steel(3, 3, 4)},
                           {Support(1, "pin"), Support(2, "roller"), Support(4, "roller")}, {},
                           {MemberLoad(1, 1, "moment", 2.0, std::nullopt, 0, -1, -20),
                            MemberLoad(2, 2, "linear", 0, 3.0, 0, -1, 0, 0, 12),
                            MemberLoad(3, 3, "point", 2.0, std::nullopt, -0.5, -std::sqrt(3.0) / 2.0, 16)});
}

// A parabolic cable of 10 equal segments over 50 m, the right support 5 m
// above the left, 6 m below the chord at mid-span, 9 kN per horizontal
// metre: H = wL²/8s = 468.75 kN, A_y = 178.13 kN, B_y = 271.88 kN.
StructuralModel rising_parabolic_cable() {
    const double span = 50.0, rise = 5.0, sag = 6.0;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<int> chain;
    for (int k = 0; k <= 10; ++k) {
        const double x = span * k / 10;
        nodes.emplace_back(k + 1, x, rise * x / span - 4.0 * sag * x * (span - x) / (span * span));
        chain.push_back(k + 1);
        if (k > 0) members.emplace_back(k, k, k + 1);
    }
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(11, "pin")}, {}, {}, std::nullopt,
                           model::structure::DEFAULT_LOAD_CASE_NAME, "",
                           CableSpec("parabolic", chain, sag, 25.0, 9.0));
}

// A cable over 32 m with 6, 14, 9 and 20 kN at 5, 12, 20 and 26 m, its
// right support 5 m above the left, 6 m below the chord at the 9 kN load.
StructuralModel four_load_cable() {
    return test_support::funicular_cable({0.0, 5.0, 12.0, 20.0, 26.0, 32.0}, {6.0, 14.0, 9.0, 20.0}, 5.0, 6.0, 20.0);
}

// A K-truss bridge of six 15 ft panels, 20 ft deep: bottom joints 1 … 7,
// top joints 8 … 14, the split verticals' middle joints 15 … 18 (at
// panels 1, 2, 4, 5), the middle vertical whole.  Pin at the left bearing,
// roller at the right bearing at 75°; 10, 15, 20 and 5 kip down at the
// bottom joints 2, 3, 5 and 6 and 6 kip to the right at the top left
// corner.  By statics R_n = 2295 / (90 sin 75°) = 26.40 kip,
// A_y = 24.50 kip, A_x = −12.83 kip.
StructuralModel k_truss_us() { return test_support::k_truss_on_a_leaning_roller(FT, KIP); }

TEST(Look, GerberBeamWithCoupleInclinedLoadAndTriangleToTheHinge) {
    LOOK_OR_SKIP();
    look("gerber_eq_di", gerber_beam(), "classical_equilibrium", "double_integration");
    look("gerber_eq_ul", gerber_beam(), "classical_equilibrium", "unit_load");
    look("gerber_ds_ca", gerber_beam(), "direct_stiffness", "castigliano_deflection");
}

TEST(Look, RisingCablesUnderPointAndDistributedLoads) {
    LOOK_OR_SKIP();
    look("cable_rising_w", rising_parabolic_cable(), "cable_analysis");
    look("cable_rising_p", four_load_cable(), "cable_analysis");
}

TEST(Look, KTrussInUsUnitsOnAnInclinedRoller) {
    LOOK_OR_SKIP();
    const test_support::UnitsGuard us("US");
    look("ktruss_joints", k_truss_us(), "method_of_joints", "unit_load");
    look("ktruss_sections", k_truss_us(), "method_of_sections");
    look("ktruss_tc", k_truss_us(), "tension_coefficients", "castigliano_deflection");
}

// A three-hinged arch of straight members: pins A (0, 0) and E (12, 0),
// joints at (3, 3), the crown C (6, 4) with a hinge, and (9, 3); 10 kN
// down at (3, 3), 20 kN down at the crown, 5 kN/m down over the right
// upper member.  By statics A_y = 17.5 kN, E_y = 27.5 kN and, about the
// crown, H = (17.5 × 6 − 10 × 3) / 4 = 18.75 kN.
StructuralModel hinged_arch() {
    return StructuralModel({Node(1, 0, 0), Node(2, 3, 3), Node(3, 6, 4), Node(4, 9, 3), Node(5, 12, 0)},
                           {steel(1, 1, 2), Member(2, 2, 3, "auto", false, true, 200e6, 0.01, 80e-6), steel(3, 3, 4),
                            steel(4, 4, 5)},
                           {Support(1, "pin"), Support(5, "pin")}, {NodalLoad(1, 2, 0, -10), NodalLoad(2, 3, 0, -20)},
                           {MemberLoad(1, 3, "linear", 0, std::hypot(3.0, 1.0), 0, -1, 0, 5, 5)});
}

// A portal on one vertical and one inclined leg: fixed A (0, 0), knee B
// (0, 4), knee C (7, 4), pinned D (8, 0); 30 kN at 3 m along BC, 60°
// below the horizontal leaning right, and 8 kN to the right at B.
StructuralModel inclined_leg_portal() {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 7, 4), Node(4, 8, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)}, {Support(1, "fixed"), Support(4, "pin")},
                           {NodalLoad(1, 2, 8, 0)},
                           {MemberLoad(1, 2, "point", 3.0, std::nullopt, 0.5, -std::sqrt(3.0) / 2.0, 30)});
}

TEST(Look, HingedArchOfStraightMembers) {
    LOOK_OR_SKIP();
    look("arch_eq", hinged_arch(), "classical_equilibrium");
    look("arch_ds", hinged_arch(), "direct_stiffness");
}

TEST(Look, PortalOnAnInclinedLegUnderAnInclinedLoad) {
    LOOK_OR_SKIP();
    look("incleg_ds", inclined_leg_portal(), "direct_stiffness");
    look("incleg_sd", inclined_leg_portal(), "slope_deflection");
    look("incleg_md", inclined_leg_portal(), "moment_distribution");
}

TEST(Look, TwoBayTwoStoreyFrameUnderLateralLoads) {
    LOOK_OR_SKIP();
    const StructuralModel m = test_support::storey_frame(2, 2, 3.5, 6.0, 15.0, 10.0, 0.0);
    look("storey22_portal", m, "portal_method");
    look("storey22_ds", m, "direct_stiffness");
    look("storey22_md", m, "moment_distribution");
}

// The unsymmetric gable on fixed bases at different heights
// (tests/support), solved two ways.
TEST(Look, UnsymmetricGableOnBasesAtDifferentHeights) {
    LOOK_OR_SKIP();
    look("ugable_sd", test_support::unsymmetric_gable(), "slope_deflection");
    look("ugable_ds", test_support::unsymmetric_gable(), "direct_stiffness");
}

// A Gerber beam with two hinges: pin A at 0, roller B at 5 m, hinges at 7
// and 11 m, rollers C at 13 m and D at 18 m; 10 kN/m from 3 m to 15 m
// across both hinges (a member load on each member it covers) and 20 kN
// down at 16.5 m.  By statics: the hinges carry 20 kN each, B = 68,
// A_y = -8, C = 74, D = 6 kN.
TEST(Look, GerberBeamWithALoadAcrossItsHinges) {
    LOOK_OR_SKIP();
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 5, 0), Node(3, 7, 0), Node(4, 11, 0), Node(5, 13, 0), Node(6, 18, 0)},
        {steel(1, 1, 2), Member(2, 2, 3, "auto", false, true, 200e6, 0.01, 80e-6),
         Member(3, 3, 4, "auto", false, true, 200e6, 0.01, 80e-6), steel(4, 4, 5), steel(5, 5, 6)},
        {Support(1, "pin"), Support(2, "roller"), Support(5, "roller"), Support(6, "roller")}, {},
        {MemberLoad(1, 1, "linear", 3.0, 5.0, 0, -1, 0, 10, 10), MemberLoad(2, 2, "linear", 0, 2.0, 0, -1, 0, 10, 10),
         MemberLoad(3, 3, "linear", 0, 4.0, 0, -1, 0, 10, 10), MemberLoad(4, 4, "linear", 0, 2.0, 0, -1, 0, 10, 10),
         MemberLoad(5, 5, "linear", 0, 2.0, 0, -1, 0, 10, 10),
         MemberLoad(6, 5, "point", 3.5, std::nullopt, 0, -1, 20)});
    look("gerber2_eq", m, "classical_equilibrium", "double_integration");
    look("gerber2_ds", m, "direct_stiffness");
}

// The frame with a truss strut (tests/support).
TEST(Look, FrameWithATrussStrut) {
    LOOK_OR_SKIP();
    const StructuralModel m = test_support::frame_with_a_truss_strut();
    look("strut_ds", m, "direct_stiffness");
    look("strut_fm", m, "force_method");
}

// The 60-panel Pratt truss (tests/support): 2 m panels, 2.5 m deep, 10 kN
// at each inner bottom joint.
TEST(Look, SixtyPanelPrattTruss) {
    LOOK_OR_SKIP();
    look("pratt60_sec", test_support::pratt_truss(60), "method_of_sections");
    look("pratt60_jt", test_support::pratt_truss(60), "method_of_joints");
}

// A portal whose columns are twice as stiff as its beam, on a fixed base A
// (0, 0) and a pinned base D (6, 0), 4 m high: 15 kN/m down on the beam
// and 20 kN to the right at the knee B.
StructuralModel stiff_column_portal() {
    const auto column = [](int id, int i, int j) { return Member(id, i, j, "auto", false, false, 200e6, 0.01, 160e-6); };
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                           {column(1, 1, 2), steel(2, 2, 3), column(3, 3, 4)}, {Support(1, "fixed"), Support(4, "pin")},
                           {NodalLoad(1, 2, 20, 0)}, {MemberLoad(1, 2, "linear", 0, 6.0, 0, -1, 0, 15, 15)});
}

// A two-hinged arch of eight straight members on pins at 0 and 16 m, its
// joints on the parabola of rise 4 m; 20 kN down at the third and the
// crown joints and 10 kN to the right at the second.
StructuralModel two_hinged_arch() {
    std::vector<Node> nodes;
    std::vector<Member> members;
    for (int k = 0; k <= 8; ++k) {
        const double x = 2.0 * k;
        nodes.emplace_back(k + 1, x, 4.0 * 4.0 * x * (16.0 - x) / (16.0 * 16.0));
        if (k > 0) members.push_back(steel(k, k, k + 1));
    }
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(9, "pin")},
                           {NodalLoad(1, 3, 10, 0), NodalLoad(2, 4, 0, -20), NodalLoad(3, 5, 0, -20)}, {});
}

// A Pratt truss of 12 panels of 3 m, 4 m deep, over two spans: a pin at
// the left end, rollers at mid-length and at the right end; 20 kN at each
// inner bottom joint.
StructuralModel two_span_truss() {
    std::vector<Node> n;
    for (int k = 0; k <= 12; ++k) n.emplace_back(k + 1, 3.0 * k, 0);        // bottom: 1 … 13
    for (int k = 1; k <= 11; ++k) n.emplace_back(13 + k, 3.0 * k, 4.0);     // top: 14 … 24
    std::vector<Member> mm;
    int id = 1;
    const auto bar = [&](int a, int b) { mm.emplace_back(id++, a, b, "truss", false, false, 200e6, 0.003, 1e-6); };
    for (int k = 1; k <= 12; ++k) bar(k, k + 1);
    for (int k = 14; k < 24; ++k) bar(k, k + 1);
    bar(1, 14);
    bar(24, 13);
    for (int k = 1; k <= 11; ++k) bar(k + 1, k + 13);       // verticals
    for (int k = 1; k <= 5; ++k) bar(k + 13, k + 2);        // diagonals falling to mid-length
    for (int k = 7; k <= 11; ++k) bar(k + 13, k);
    std::vector<NodalLoad> loads;
    for (int k = 2; k <= 12; ++k) loads.emplace_back(k, k, 0, -20);
    return StructuralModel(n, mm, {Support(1, "pin"), Support(7, "roller"), Support(13, "roller")}, loads, {});
}

// A cantilever truss from a wall: pins A (0, 0) and B (0, 2.5) on one
// vertical line, 4 panels of 2.5 m, 15 kN down at the tip and 10 kN down
// at each inner top joint.
StructuralModel wall_truss() {
    std::vector<Node> n;
    for (int k = 0; k <= 4; ++k) n.emplace_back(k + 1, 2.5 * k, 0);   // bottom: 1 … 5
    for (int k = 0; k <= 3; ++k) n.emplace_back(6 + k, 2.5 * k, 2.5);  // top: 6 … 9
    std::vector<Member> mm;
    int id = 1;
    const auto bar = [&](int a, int b) { mm.emplace_back(id++, a, b, "truss", false, false, 200e6, 0.003, 1e-6); };
    for (int k = 1; k <= 4; ++k) bar(k, k + 1);
    for (int k = 6; k <= 8; ++k) bar(k, k + 1);
    bar(9, 5);
    for (int k = 1; k <= 3; ++k) bar(k + 1, k + 6);  // verticals
    for (int k = 0; k <= 2; ++k) bar(k + 6, k + 2);  // diagonals falling away from the wall
    return StructuralModel(n, mm, {Support(1, "pin"), Support(6, "pin")},
                           {NodalLoad(1, 5, 0, -15), NodalLoad(2, 7, 0, -10), NodalLoad(3, 8, 0, -10)}, {});
}

TEST(Look, StructuresWhereMembersMeetAndReactionsCrowd) {
    LOOK_OR_SKIP();
    look("stiffportal_md", stiff_column_portal(), "moment_distribution");
    look("stiffportal_sd", stiff_column_portal(), "slope_deflection");
    look("arch8_ds", two_hinged_arch(), "direct_stiffness");
    look("truss2span_ds", two_span_truss(), "direct_stiffness");
    look("walltruss_jt", wall_truss(), "method_of_joints");
    look("walltruss_sec", wall_truss(), "method_of_sections");
}

}  // namespace
