// Worked solutions of structures a student brings, read line by line against
// hand results: a two-span beam with an overhang and a couple, a portal with
// a sloping rafter hinged at mid-length on fixed feet, a truss on three
// supports and an L-frame on an inclined roller.  Each test holds one line
// that taught something false or left a symbol unexplained.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "core/numtext.hpp"
#include "solution/numbers.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ac = app::commands;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using solution::schema::SolutionDocument;
using solution::schema::Step;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

// EI = 200 GPa × 80 × 10⁶ mm⁴ = 16 000 kN·m².
Member steel(int id, int i, int j, bool release_j = false) {
    return Member(id, i, j, "auto", false, release_j, 200e6, 0.01, 80e-6);
}

// Pin A at 0, rollers B at 5 m and C at 11 m, overhang to D at 13 m; 12 kN/m
// on AB, a 20 kN·m clockwise couple 3 m into BC, 15 kN down at D.  By the
// three-moment equation M_B = −7.50 kN·m, M_C = −30 kN·m; A_y = 28.50,
// B_y = 24.42, C_y = 22.08 kN.
StructuralModel overhang_beam() {
    return StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 11, 0), Node(4, 13, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")},
                           {NodalLoad(1, 4, 0, -15)},
                           {MemberLoad(1, 1, "linear", 0, 5.0, 0, -1, 0, 12, 12),
                            MemberLoad(2, 2, "moment", 3.0, std::nullopt, 0, -1, -20)});
}

// Fixed feet A (0, 0) and B (6, 0), knees C (0, 4) and E (6, 6), a straight
// sloping rafter hinged at D (3, 5); 10 kN to the right at C, 8 kN/m down on
// the rafter.  Two sway modes: C and E sideways, and D across the rafter.
StructuralModel hinged_rafter_portal() {
    const double L = std::sqrt(10.0);
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 3, 5), Node(4, 6, 6), Node(5, 6, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3, true), steel(3, 3, 4), steel(4, 5, 4)},
                           {Support(1, "fixed"), Support(5, "fixed")}, {NodalLoad(1, 2, 10, 0)},
                           {MemberLoad(1, 2, "linear", 0, L, 0, -1, 0, 8, 8),
                            MemberLoad(2, 3, "linear", 0, L, 0, -1, 0, 8, 8)});
}

// The same portal on pins: two support hinges and the crown hinge.
StructuralModel three_hinged_portal() {
    StructuralModel m = hinged_rafter_portal();
    model::structure::ModelChanges c;
    c.supports = std::vector<Support>{Support(1, "pin"), Support(5, "pin")};
    return *m.replace(c);
}

// A 4-panel Pratt truss of 3 m panels, 3 m deep, on a pin and two rollers
// (at mid-span and at the right end), 20 kN at each top joint.  Degree 1.
// Its forces: bottom chord 8.28 T, top chord 3.43 T, end diagonals
// 11.72 C, the two diagonals into the middle support 16.57 C.
StructuralModel three_support_truss() {
    std::vector<Node> n;
    for (int k = 0; k <= 4; ++k) n.emplace_back(k + 1, 3.0 * k, 0);
    for (int k = 1; k <= 3; ++k) n.emplace_back(5 + k, 3.0 * k, 3);
    std::vector<Member> mm;
    int id = 1;
    const auto bar = [&](int a, int b) { mm.emplace_back(id++, a, b, "truss", false, false, 200e6, 0.002, 1e-6); };
    for (int k = 1; k <= 4; ++k) bar(k, k + 1);
    bar(6, 7);
    bar(7, 8);
    bar(1, 6);
    bar(8, 5);
    bar(2, 6);
    bar(3, 7);
    bar(4, 8);
    bar(6, 3);
    bar(8, 3);
    return StructuralModel(n, mm, {Support(1, "pin"), Support(3, "roller"), Support(5, "roller")},
                           {NodalLoad(1, 6, 0, -20), NodalLoad(2, 7, 0, -20), NodalLoad(3, 8, 0, -20)}, {});
}

// Pin A (0, 0), column to C (0, 4), beam to B (5, 4) on a roller whose
// reaction acts at 120° (a 30° incline); 5 kN to the right at C, 20 kN down
// at mid-beam.  ΣM_A: B_n(5 sin 120° − 4 cos 120°) = 6.330 B_n = 70, so
// B_n = 11.06 kN; the beam, stored from C to B, is named BC.
StructuralModel inclined_roller_frame() {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 5, 4)}, {steel(1, 1, 2), steel(2, 2, 3)},
                           {Support(1, "pin"), Support(3, "roller", 120.0)}, {NodalLoad(1, 2, 5, 0)},
                           {MemberLoad(1, 2, "point", 2.5, std::nullopt, 0, -1, 20)});
}

solution::schema::DocumentPtr solved(const StructuralModel& m, const std::string& method,
                                     const std::optional<std::string>& deflection = std::nullopt) {
    const auto cls = ac::classify(m);
    const auto r = ac::run_analysis(m, method, deflection, std::nullopt, cls);
    EXPECT_TRUE(r->ok) << method << ": " << r->message;
    return ac::build_solution(m, *r, "student", cls);
}

// The first step of the document with this title; fails the test when none.
const Step& step(const SolutionDocument& doc, const std::string& title) {
    for (const auto& s : doc.sections)
        for (const auto& st : s.steps)
            if (st.title == title) return st;
    ADD_FAILURE() << "no step \"" << title << "\"";
    static const Step none{};
    return none;
}

bool has_step(const SolutionDocument& doc, const std::string& title) {
    for (const auto& s : doc.sections)
        for (const auto& st : s.steps)
            if (st.title == title) return true;
    return false;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string cell(const core::Value& table, std::size_t row, std::size_t col) {
    return table.get("rows").as_list().at(row).as_list().at(col).as_text();
}

// A printed number; a negative one is printed with "−".
double number(std::string text) {
    if (text.starts_with("\u2212")) text.replace(0, 3, "-");
    const auto v = core::num::parse_real(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(0.0);
}

// A table number as printed, also "−4.89300 × 10⁻³".
double printed(const std::string& text) {
    const std::string times = " \u00d7 10";
    const std::size_t at = text.find(times);
    std::string mantissa = text.substr(0, at);
    if (mantissa.rfind("\u2212", 0) == 0) mantissa = "-" + mantissa.substr(3);
    double value = number(mantissa);
    if (at == std::string::npos) return value;
    static const char* const digits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                         "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string rest = text.substr(at + times.size());
    int sign = 1, exponent = 0;
    if (rest.rfind("\u207b", 0) == 0) {
        sign = -1;
        rest = rest.substr(3);
    }
    while (!rest.empty()) {
        bool matched = false;
        for (int d = 0; d < 10; ++d) {
            const std::string g = digits[d];
            if (rest.rfind(g, 0) == 0) {
                exponent = 10 * exponent + d;
                rest = rest.substr(g.size());
                matched = true;
                break;
            }
        }
        if (!matched) {
            ADD_FAILURE() << "unreadable exponent in " << text;
            break;
        }
    }
    return value * std::pow(10.0, sign * exponent);
}

TEST(UnseenStructures, MatrixStiffnessEndForcesAddTheFixedEndForces) {
    // Beam AB of the overhang beam: [k′][T]{d} gives V_i = 6EI/L²(θA + θB)
    // = 3840(−3.51563 + 3.12500) × 10⁻³ = −1.50 kN, and the fixed-end shear
    // of 12 kN/m over 5 m is wL/2 = +30 kN; the table's 28.50 is their sum.
    const auto doc = solved(overhang_beam(), "direct_stiffness");
    const Step& s = step(*doc, "Member end forces");
    ASSERT_TRUE(s.table.has_value());
    EXPECT_EQ(cell(*s.table, 0, 0), "AB");
    EXPECT_NEAR(number(cell(*s.table, 0, 2)), -1.50 + 30.0, 0.006);
    EXPECT_TRUE(contains(s.explanation, "[k\u2032][T]{d} + {fixed-end forces")) << s.explanation;
    EXPECT_FALSE(contains(s.explanation, "\u2212 {fixed-end forces}")) << s.explanation;
}

TEST(UnseenStructures, OnlyAFrameOnTwoPinsWithOneHingeIsThreeHinged) {
    struct Case {
        const char* name;
        StructuralModel model;
        const char* config;
    };
    const Case cases[] = {
        {"fixed feet, hinge in the rafter", hinged_rafter_portal(), "Rigid Frame with Hinges"},
        {"pinned feet, hinge in the rafter", three_hinged_portal(), "Three-Hinged Frame"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ac::classify(c.model)->configuration(), c.config) << c.name;
    }
    EXPECT_FALSE(contains(solved(hinged_rafter_portal(), "slope_deflection")->title, "Three-Hinged"));
}

TEST(UnseenStructures, SwayUnknownsSayWhichTranslationTheyAre) {
    // Δ1 = 0.00743687 m is the sway of the knees C and E (uₓ of C), Δ2 =
    // 0.0129291 m the horizontal translation of the hinge D, which moves
    // across the rafter with it.
    const auto sd = solved(hinged_rafter_portal(), "slope_deflection");
    const std::string& unknowns = step(*sd, "Unknown displacements").explanation;
    EXPECT_TRUE(contains(unknowns, "\u03941 is the horizontal translation of joint C")) << unknowns;
    EXPECT_TRUE(contains(unknowns, "\u03942 the horizontal translation of joint D")) << unknowns;
    const auto md = solved(hinged_rafter_portal(), "moment_distribution");
    const std::string& sway = step(*md, "Sway correction").explanation;
    EXPECT_TRUE(contains(sway, "Sway case 1 moves joint C horizontally")) << sway;
    EXPECT_TRUE(contains(sway, "sway case 2 joint D")) << sway;
}

TEST(UnseenStructures, StoryDriftIsTakenAtFloorsOnly) {
    // The hinged-rafter portal has no floor: its knees (4 m, 6 m) and the
    // hinge (5 m) are joints of one sloping rafter, whose "drifts" 5.492 and
    // −5.492 mm are no storey's.  The L-frame's beam is a floor at 4 m.
    const auto portal = solved(hinged_rafter_portal(), "slope_deflection");
    EXPECT_FALSE(has_step(*portal, "Story drift"));
    const auto frame = solved(inclined_roller_frame(), "classical_equilibrium");
    const Step& drift = step(*frame, "Story drift");
    ASSERT_TRUE(drift.table.has_value());
    ASSERT_EQ(drift.table->get("rows").as_list().size(), 1u);
    EXPECT_EQ(cell(*drift.table, 0, 0), "4.00");
}

TEST(UnseenStructures, MemberStepSaysWhichWayItsLocalAxisRuns) {
    // The beam of the L-frame runs from C to B (x′ = 0 at C, as its table
    // lists C first), although its name is BC.
    const auto doc = solved(inclined_roller_frame(), "classical_equilibrium");
    EXPECT_FALSE(contains(step(*doc, "Member-by-member analysis").explanation, "first-named"));
    const Step& bc = step(*doc, "Member BC");
    EXPECT_TRUE(contains(bc.explanation, "runs from C to B")) << bc.explanation;
    ASSERT_TRUE(bc.table.has_value());
    EXPECT_EQ(cell(*bc.table, 0, 0), "C");
}

TEST(UnseenStructures, InclinedReactionNamesItsDirection) {
    const auto doc = solved(inclined_roller_frame(), "classical_equilibrium");
    const Step& s = step(*doc, "Support reactions");
    bool found = false;
    for (const auto& e : s.equations) {
        if (e.latex.rfind("B_n = 11.06", 0) == 0) {
            found = true;
            EXPECT_TRUE(contains(e.latex, "120.0")) << e.latex;
        }
    }
    EXPECT_TRUE(found);
}

TEST(UnseenStructures, TrussForceMethodNamesAxialForcesN) {
    const auto fm = solved(three_support_truss(), "force_method");
    const std::string& unit = step(*fm, "Unit value of X1").explanation;
    EXPECT_TRUE(contains(unit, "internal forces are n1")) << unit;
    const auto cg = solved(three_support_truss(), "castigliano");
    const std::string& least = step(*cg, "Theorem of least work").explanation;
    EXPECT_TRUE(contains(least, "\u2202N/\u2202Xk = nk")) << least;
    const auto ul = solved(three_support_truss(), "force_method", "unit_load");
    const std::string& virt = step(*ul, "Virtual system").explanation;
    EXPECT_TRUE(contains(virt, "member forces N")) << virt;
    EXPECT_FALSE(contains(virt, "moments")) << virt;
    EXPECT_FALSE(has_step(*fm, "Member shears and support reactions"));
    EXPECT_TRUE(has_step(*fm, "Member forces and support reactions"));
}

TEST(UnseenStructures, LeastWorkShowsTheTermsOfItsEquation) {
    // Primary beam: B released.  Δ10 = −439.0496 (AB) − 226.8595 (BC) =
    // −665.9091 over EI and f11 = a²b²/3L = 25·36/33 = 27.2727 over EI, the
    // numbers of the printed compatibility equation.
    const auto doc = solved(overhang_beam(), "castigliano");
    const Step& s = step(*doc, "Theorem of least work");
    ASSERT_TRUE(s.table.has_value());
    double delta = 0.0, f11 = 0.0;
    for (const auto& row : s.table->get("rows").as_list()) {
        const auto& r = row.as_list();
        if (r.at(1).as_text() == "\u039410") delta += number(r.at(2).as_text());
        if (r.at(1).as_text() == "f11") f11 += number(r.at(2).as_text());
    }
    EXPECT_NEAR(delta, -665.9091, 2e-4);
    EXPECT_NEAR(f11, 27.2727, 2e-4);
}

TEST(UnseenStructures, UnitLoadNamesThePrimaryStructureItUses) {
    // The member integrals (45.45, −170.45, −40.00 kN·m³) are those of the
    // unit load at D on the beam with By released: m = 2x/11 on AB.
    const auto doc = solved(overhang_beam(), "three_moment", "unit_load");
    const std::string& s = step(*doc, "Virtual system").explanation;
    EXPECT_TRUE(contains(s, "with By released")) << s;
}

TEST(UnseenStructures, KaniJointSumIncludesTheOverhang) {
    // At C: FEM_CB = 5.00 and the overhang CD holds −30.00, so ΣFEM = −25.00.
    const auto doc = solved(overhang_beam(), "kani");
    const Step& s = step(*doc, "Joint fixed-end moment sums");
    ASSERT_TRUE(s.table.has_value());
    EXPECT_EQ(cell(*s.table, 2, 1), "\u221225.00");
    EXPECT_TRUE(contains(s.table->get("caption").as_text(), "overhang")) << s.table->get("caption").as_text();
}

TEST(UnseenStructures, InclinedRollerMovesAlongItsSurfaceInTheStiffnessSystem) {
    // The roller at B lets B move only along its surface, at 30° to +x: uB
    // and vB are one unknown sB = 0.866uB + 0.5vB.  An independent stiffness
    // solution gives uB = 4.23747, vB = 2.44650, so sB = 4.89300 × 10⁻³ m.
    // The printed system, solved as printed, gives the printed displacements.
    const auto doc = solved(inclined_roller_frame(), "direct_stiffness");
    const Step& k = step(*doc, "Assembled free-DOF equations");
    const Step& d = step(*doc, "Joint displacements");
    ASSERT_TRUE(k.table.has_value());
    ASSERT_TRUE(d.table.has_value());
    const auto& cols = k.table->get("columns").as_list();
    std::vector<std::string> names;
    for (std::size_t c = 1; c + 1 < cols.size(); ++c) names.push_back(cols[c].as_text());
    EXPECT_EQ(names, (std::vector<std::string>{"\u03b8A", "uC", "vC", "\u03b8C", "sB", "\u03b8B"}));
    EXPECT_TRUE(contains(step(*doc, "Degrees of freedom").explanation, "sB")) << step(*doc, "Degrees of freedom").explanation;
    const std::size_t n = names.size();
    ASSERT_EQ(d.table->get("rows").as_list().size(), n);
    std::vector<double> D(n);
    for (std::size_t r = 0; r < n; ++r) {
        EXPECT_EQ(cell(*d.table, r, 0), names[r]);
        D[r] = printed(cell(*d.table, r, 1));
    }
    EXPECT_NEAR(D[4], 4.89300e-3, 2e-8);
    for (std::size_t r = 0; r < n; ++r) {
        double sum = 0.0, scale = 0.0;
        for (std::size_t c = 0; c < n; ++c) {
            const double kc = number(cell(*k.table, r, c + 1));
            sum += kc * D[c];
            scale = std::max(scale, std::abs(kc * D[c]));
        }
        const double p = number(cell(*k.table, r, n + 1));
        EXPECT_NEAR(sum, p, 1e-3 * std::max(scale, 1.0)) << "row " << names[r];
    }
}

TEST(UnseenStructures, HingedEndRotationIsNamedByItsJoint) {
    // The rafter's released end at the hinge D turns apart from D itself
    // (−5.729 × 10⁻³ against the joint's 6.517 × 10⁻³ rad): its unknown is
    // named by the joint and the member, not by an end code.
    const auto doc = solved(hinged_rafter_portal(), "direct_stiffness");
    const Step& k = step(*doc, "Assembled free-DOF equations");
    ASSERT_TRUE(k.table.has_value());
    std::vector<std::string> names;
    for (const auto& c : k.table->get("columns").as_list()) names.push_back(c.as_text());
    EXPECT_NE(std::find(names.begin(), names.end(), "\u03b8D(CD)"), names.end());
    const std::string& dof = step(*doc, "Degrees of freedom").explanation;
    EXPECT_TRUE(contains(dof, "\u03b8D(CD) is the rotation of that member's end at the joint named")) << dof;
}

}  // namespace
