// End to end through the analysis commands: the deflection section of the
// worked solution for every deflection method, held against hand results
// (simple span 8 m under 15 kN/m: 5wL⁴/384 = 800 over EI at mid-span,
// wL³/24 = 320; cantilever 3 m with 40 kN at the tip: PL³/3 = 360;
// L-frame 5 m column, 4 m beam, 12 kN at the tip: PL³/3 + PL²h = 1216).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "core/errors.hpp"
#include "solution/builder.hpp"
#include "solution/deflection_sections.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/numbers.hpp"
#include "solver/deflection/record.hpp"
#include "support/si_units.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ac = app::commands;
namespace sd = solver::deflection;
namespace ds = solution::deflection_sections;
using model::structure::Member;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using solution::schema::Section;
using solution::schema::SolutionDocument;
using solution::schema::Step;
using solver::methods::AnalysisOptions;
using solver::methods::DeflectionTarget;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

const std::string EM = "\u2014";
constexpr double kE = 200e6;
constexpr double kI = 2e-4;  // EI = 40 000 kN·m²

Member beam(int id, int i, int j, bool section) {
    return section ? Member(id, i, j, "auto", false, false, kE, 0.01, kI)
                   : Member(id, i, j, "auto", false, false);
}

StructuralModel simple_span(bool section = false) {
    return StructuralModel({Node(1, 0, 0), Node(2, 8, 0)}, {beam(1, 1, 2, section)},
                           {Support(1, "pin"), Support(2, "roller")}, {},
                           {test_support::udl(1, 1, 8.0, 15.0)});
}

StructuralModel cantilever() {
    return StructuralModel({Node(1, 0, 0), Node(2, 3, 0)}, {beam(1, 1, 2, false)},
                           {Support(1, "fixed")}, {NodalLoad(1, 2, 0.0, -40.0)});
}

StructuralModel l_frame() {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 5), Node(3, 4, 5)},
                           {beam(1, 1, 2, false), beam(2, 2, 3, false)}, {Support(1, "fixed")},
                           {NodalLoad(1, 3, 0.0, -12.0)});
}

struct Solved {
    solver::result::AnalysisResultPtr result;
    solution::schema::DocumentPtr doc;
    const Section& section() const {
        const Section* s = doc->section("deflection");
        EXPECT_NE(s, nullptr);
        return *s;
    }
};

Solved solve(const StructuralModel& m, const char* deflection,
             std::optional<AnalysisOptions> options = std::nullopt) {
    Solved s;
    s.result = ac::run_analysis(m, "classical_equilibrium", std::string(deflection), options);
    EXPECT_TRUE(s.result->ok) << s.result->message;
    s.doc = ac::build_solution(m, *s.result);
    return s;
}

using test_support::latex;
using test_support::titles;

// The heading's text after the step number.
std::string heading_text(const Section& s) { return s.heading.substr(s.heading.find(EM)); }

const std::string kMax800 = "v_{max} = \\frac{-800.00\\ \\mathrm{kN \\cdot m^{3}}}{EI}";
// 800 / 40 000 = 0.02 m (below 0.05 the metres take the exponent form).
const std::string kMax20 =
    "v_{max} = -2.000 \\times 10^{-2}\\ \\mathrm{m} = -20.000\\ \\mathrm{mm}";
const std::string kAt4 = "\\quad \\mathrm{at}\\ x = 4.00\\ \\mathrm{m}";

TEST(DeflectionSolution, SimpleSpanByDoubleIntegration) {
    const Solved s = solve(simple_span(), "double_integration");
    const Section& sec = s.section();
    EXPECT_EQ(heading_text(sec), EM + " Deflection (Double Integration (Macaulay))");
    EXPECT_EQ(titles(sec), (std::vector<std::string>{"Bending moment in singularity (Macaulay) form",
                                                     "Integrate twice", "Boundary conditions",
                                                     "Maximum deflection", "Stiffness"}));
    EXPECT_EQ(latex(sec.steps[0]), (std::vector<std::string>{"M(x) = -7.500x^{2} + 60.000x"}));
    EXPECT_EQ(latex(sec.steps[1]),
              (std::vector<std::string>{"EI\\frac{d^{2}v}{dx^{2}} = M(x)",
                                        "EI\\,\\theta(x) = -2.500x^{3} + 30.000x^{2} + C_1",
                                        "EI\\,v(x) = -0.625x^{4} + 10.000x^{3} + C_1 x + C_2"}));
    // Four numbered equations, consecutive.
    const int first = *sec.steps[0].equations[0].number;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sec.steps[1].equations[k].number, first + 1 + k);
    EXPECT_EQ(latex(sec.steps[2]),
              (std::vector<std::string>{
                  "v(0) = 0\\quad \\mathrm{(support\\ A)}", "v(8.00) = 0\\quad \\mathrm{(support\\ B)}",
                  "C_1 = -320.000\\ \\mathrm{kN \\cdot m^{2}},\\quad C_2 = 0\\ \\mathrm{kN \\cdot m^{3}}"}));
    EXPECT_FALSE(sec.steps[2].equations[0].number.has_value());
    EXPECT_EQ(latex(sec.steps[3]),
              (std::vector<std::string>{
                  // −2.5(4)³ + 30(4)² − 320 = 0: the slope is zero at midspan.
                  "EI\\,\\theta(x) = -2.500x^{3} + 30.000x^{2} - 320.000 = 0", kMax800 + kAt4}));
    EXPECT_EQ(sec.steps[3].answer,
              "\\delta_{max} = \\frac{800.00\\ \\mathrm{kN \\cdot m^{3}}}{EI}\\ \\mathrm{(downward)}");
    EXPECT_EQ(sec.steps.back().explanation,
              "E and I are not assigned, so the deflection is expressed in terms of EI (or AE). "
              "Assign a section and material to obtain numerical values.");
    EXPECT_TRUE(s.doc->completeness.at("deflection"));
}

// A section stored with A = 0 and I = 0 is assigned: the texts say what is
// wrong with it, never that E and I are missing.
TEST(DeflectionSolution, ZeroSectionIsNamedNotCalledUnassigned) {
    StructuralModel m({Node(1, 0, 0), Node(2, 8, 0)},
                      {Member(1, 1, 2, "auto", false, false, kE, 0.0, 0.0, "W 0", "Steel")},
                      {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::udl(1, 1, 8.0, 15.0)});
    const Solved s = solve(m, "double_integration");
    EXPECT_EQ(s.section().steps.back().explanation,
              "The section \"W 0\" (member AB) has A = 0 and I = 0, so the deflection is expressed in terms of EI "
              "(or AE). Give each a positive value to obtain numerical values.");
    // Every text of the document that gives values over EI says the same.
    std::string all;
    for (const Section& sec : s.doc->sections)
        for (const Step& st : sec.steps) all += st.explanation + "\n";
    EXPECT_EQ(all.find("not assigned"), std::string::npos) << all;
    // A zero modulus is named by its material, beside an unassigned member.
    StructuralModel two({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                        {Member(1, 1, 2, "auto", false, false, 0.0, 0.01, kI, "W", "Soft"),
                         Member(2, 2, 3, "auto", false, false, 0.0, 0.01, kI, "W", "Soft")},
                        {Support(1, "pin"), Support(3, "roller")}, {}, {test_support::udl(1, 1, 4.0, 15.0)});
    const Solved t = solve(two, "double_integration");
    EXPECT_EQ(t.section().steps.back().explanation,
              "The material \"Soft\" (members AC, BC) has E = 0, so the deflection is expressed in terms of EI "
              "(or AE). Give each a positive value to obtain numerical values.");
}

TEST(DeflectionSolution, SimpleSpanByTheOtherMethodsEndsAtTheSameValue) {
    struct Case {
        const char* method;
        const char* title;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"moment_area", "Moment-Area Method",
         {"Moment-area theorems", "Slope at A", "Deflection at the point of maximum deflection",
          "Stiffness"}},
        {"conjugate_beam", "Conjugate-Beam Method",
         {"Conjugate beam", "Conjugate reactions",
          "Conjugate moment at the point of maximum deflection", "Stiffness"}},
        {"unit_load", "Unit-Load / Virtual-Work Method",
         {"Unit-load method", "Member contributions", "Displacement", "Stiffness"}},
        // The Castigliano record is made by the unit-load routine; the
        // section is headed and worded for the method the student chose.
        {"castigliano_deflection", "Castigliano's Theorem",
         {"Castigliano's theorem", "Member contributions", "Displacement", "Stiffness"}},
        {"from_displacement_method", "Displacements from the Selected Displacement Method",
         {"Joint displacements", "Maximum deflection", "Stiffness"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const Solved s = solve(simple_span(), c.method);
        const Section& sec = s.section();
        EXPECT_EQ(heading_text(sec), EM + " Deflection (" + c.title + ")");
        EXPECT_EQ(titles(sec), c.steps);
        const Step& last = sec.steps[sec.steps.size() - 2];
        const std::string value = last.equations.back().latex;
        if (std::string(c.method).find("unit") == 0 || std::string(c.method) == "castigliano_deflection")
            EXPECT_EQ(value, "\\Delta = \\frac{-800.00\\ \\mathrm{kN \\cdot m^{3}}}{EI}");
        else
            EXPECT_EQ(value, kMax800 + kAt4);
    }
    // The theorems and the slope at A over EI (wL³/24 = 320, t_B/A = 2560).
    const Section ma = solve(simple_span(), "moment_area").section();
    EXPECT_EQ(ma.steps[0].figure->kind, "mdiagram");
    EXPECT_EQ(latex(ma.steps[1]),
              (std::vector<std::string>{"t_{B/A} = 2560.000/EI",
                                        "\\theta_{A} = -\\frac{t_{B/A}}{L} = \\frac{-320.000}{EI}"}));
    // Castigliano's own governing line, and its sum named by ∂M/∂Q.
    const Section cg = solve(simple_span(), "castigliano_deflection").section();
    EXPECT_EQ(cg.steps[0].equations[0].latex,
              "\\Delta = \\frac{\\partial U}{\\partial Q}\\Big|_{Q=0} = \\sum \\int "
              "\\frac{M}{EI}\\frac{\\partial M}{\\partial Q}dx");
    const core::Value& sum = *cg.steps[1].table;
    EXPECT_EQ(sum.get("columns").as_list().at(1).as_text(), "\u222bM(\u2202M/\u2202Q) dx (kN\u00b7m\u00b3)");
    EXPECT_EQ(sum.get("caption").as_text(), "Strain-energy derivative, summed over the members at Q = 0.");
    // Q's point and sense, and what the sign of the answer means: the
    // midspan deflection 5wL⁴/384 = 800/EI is downward, against Q.
    EXPECT_NE(cg.steps[0].explanation.find("A dummy load Q is applied at x = 4.00 m from the left end of the beam "
                                           "(where the beam deflects most) in the vertical direction, pointing "
                                           "upward."),
              std::string::npos)
        << cg.steps[0].explanation;
    EXPECT_NE(cg.steps[0].explanation.find("at that one point along that one direction"), std::string::npos);
    EXPECT_EQ(cg.steps[2].explanation,
              "A positive value is a displacement upward, the way the dummy load Q points; a negative one is downward.");
    EXPECT_EQ(cg.steps[2].equations[0].latex.find("\\Delta = \\frac{-800.00"), 0u) << cg.steps[2].equations[0].latex;
    // The conjugate moment at the point of largest deflection, summed: the
    // conjugate reaction θ_A = −wL³/24 = −320/EI times 4 m, and the M/EI
    // load between A and x = 4 by its moment about x: (2/3)(4)(120)(1.5) =
    // 480/EI, so M̄ = −1280 + 480 = −800/EI.
    const Section cj = solve(simple_span(), "conjugate_beam").section();
    const Step& cm = cj.steps[2];
    ASSERT_EQ(cm.equations.size(), 4u);
    EXPECT_EQ(cm.equations[0].latex,
              "\\bar{M}_{x} = \\bar{V}_{A}(x - x_{A}) + \\int_{x_{A}}^{x} \\frac{M}{EI}(x - "
              "\\xi)\\,d\\xi = v(x)");
    EXPECT_TRUE(cm.equations[0].number.has_value());
    EXPECT_EQ(cm.equations[1].latex, "\\int_{x_{A}}^{x} \\frac{M}{EI}(x - \\xi)\\,d\\xi = 480.000/EI");
    EXPECT_EQ(cm.equations[2].latex, "EI\\,\\bar{M}_{max} = (-320.000)(4.00 - 0) + 480.000");
    EXPECT_EQ(cm.equations[3].latex, kMax800 + kAt4);
}

TEST(DeflectionSolution, MomentAreaNamesTheFarSupportAndTheFigureItPlots) {
    // Two 6 m spans A–B–C, 10 kN/m on BC only: M_B = −wL²/16 = −22.5, so the
    // largest deflection is in BC and the tangent is taken at B.  The
    // deviation of C from it: the M_B triangle (area −67.5, centroid 4 m
    // from C) and the parabola (area wL³/12 = 180, centroid 3 m from C):
    // t_C/B = −270 + 540 = 270/EI, θ_B = −270/6 = −45/EI.
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0), Node(3, 12, 0)},
                            {beam(1, 1, 2, false), beam(2, 2, 3, false)},
                            {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                            {test_support::udl(1, 2, 6.0, 10.0)});
    Solved s;
    s.result = ac::run_analysis(m, "moment_distribution", std::string("moment_area"));
    ASSERT_TRUE(s.result->ok) << s.result->message;
    s.doc = ac::build_solution(m, *s.result);
    const Section& sec = s.section();
    EXPECT_EQ(titles(sec)[1], "Slope at B");
    // The explanation names the same deviation as the equation under it.
    EXPECT_EQ(sec.steps[1].explanation,
              "The tangent at B deviates from the support at x = 12.00 m by tC/B; because that "
              "support does not deflect, the slope at the left support follows.");
    EXPECT_EQ(latex(sec.steps[1]),
              (std::vector<std::string>{"t_{C/B} = 270.000/EI",
                                        "\\theta_{B} = -\\frac{t_{C/B}}{L} = \\frac{-45.000}{EI}"}));
    // The figure plots M in kN·m: its caption says it is read over EI.
    const std::string& caption = sec.steps[0].figure->caption;
    EXPECT_EQ(caption.substr(caption.find(". ") + 2),
              "M diagram (divide by EI) used with the moment-area theorems.");
}

TEST(DeflectionSolution, NumericValueLinesWithAStiffness) {
    const Solved s = solve(simple_span(true), "double_integration");
    const Section& sec = s.section();
    EXPECT_EQ(sec.steps.back().title, "Maximum deflection");
    // 800 / 40 000 = 0.02 m = 20 mm, downward.
    EXPECT_EQ(sec.steps.back().equations.back().latex,
              kMax20 + kAt4);
    EXPECT_EQ(sec.steps.back().answer,
              "\\delta_{max} = 2.000 \\times 10^{-2}\\ \\mathrm{m} = 20.000\\ \\mathrm{mm}\\ \\mathrm{(downward)}");
    // Constants are numerators over the one EI of the beam.
    EXPECT_EQ(sec.steps[2].equations.back().latex,
              "C_1 = -320.000\\ \\mathrm{kN \\cdot m^{2}},\\quad C_2 = 0\\ \\mathrm{kN \\cdot m^{3}}");
    const Section cj = solve(simple_span(true), "conjugate_beam").section();
    EXPECT_EQ(cj.steps[1].equations[0].latex,
              "\\bar{V}_{A} = \\theta_{A} = " + solution::numbers::sci(-0.008) + "\\ \\mathrm{rad}");
}

TEST(DeflectionSolution, CantileverConditionsAndConjugateSupports) {
    const Section di = solve(cantilever(), "double_integration").section();
    const Step& bc = di.steps[2];
    ASSERT_GE(bc.equations.size(), 3u);
    EXPECT_EQ(bc.equations[0].latex, "v(0) = 0\\quad \\mathrm{(support\\ A)}");
    EXPECT_EQ(bc.equations[1].latex, "\\theta(0) = 0\\quad \\mathrm{(support\\ A)}");
    // At the tip the slope is PL²/2EI = 180/EI, not zero: the page does not
    // claim θ = 0 there, and says where the largest deflection is.
    EXPECT_EQ(latex(di.steps[3]),
              (std::vector<std::string>{
                  "\\mathrm{The\\ largest\\ deflection\\ is\\ at\\ the\\ free\\ end\\ B,\\ where\\ the\\ slope\\ is\\ not\\ zero}",
                  "v_{max} = \\frac{-360.00\\ \\mathrm{kN \\cdot m^{3}}}{EI}\\quad \\mathrm{at}\\ x = "
                  "3.00\\ \\mathrm{m}"}));
    const Section cj = solve(cantilever(), "conjugate_beam").section();
    EXPECT_EQ(latex(cj.steps[0]),
              (std::vector<std::string>{"\\mathrm{A:\\ free}", "\\mathrm{B:\\ fixed}"}));
    EXPECT_EQ(cj.steps[1].equations[0].latex,
              "\\bar{V}_{A} = \\theta_{A} = \\frac{0}{EI}");
    const Section ma = solve(cantilever(), "moment_area").section();
    EXPECT_EQ(ma.steps[1].title, "Reference tangent at A");
    EXPECT_TRUE(ma.steps[1].equations.empty());
}

TEST(DeflectionSolution, LFrameByUnitLoad) {
    AnalysisOptions down;
    down.deflection_target = DeflectionTarget::at_node(3, "y");
    const Solved s = solve(l_frame(), "unit_load", down);
    const Section& sec = s.section();
    EXPECT_EQ(sec.steps[0].explanation,
              "A unit load is applied at joint C (a joint that moves most, along its larger translation) in the "
              "vertical direction, pointing downward. The method gives the "
              "displacement at that one point along that one direction; the displacement at another point, or along "
              "another direction, takes a load of its own there. The virtual system carries a load of 1 kN there "
              "and no other load. The reactions drawn: Ay = 1.00 kN and MA = 4.00 kN\u00b7m.");
    EXPECT_EQ(sec.steps[0].equations[0].latex, "\\Delta = \\sum \\int \\frac{M m}{EI} dx");
    const core::Value& table = *sec.steps[1].table;
    EXPECT_EQ(table.get("columns").as_list().back().as_text(), "\u222bMm/EI dx (\u00d71/EI, kN\u00b7m\u00b3)");
    EXPECT_EQ(table.get("rows").as_list().size(), 2u);
    const Step& disp = sec.steps[2];
    EXPECT_EQ(disp.explanation,
              "A positive value is a displacement downward, the way the unit load points; a negative one is upward.");
    // C moves down, so the unit load points down and Δ is positive.
    EXPECT_EQ(disp.equations[0].latex, "\\Delta = \\frac{1216.00\\ \\mathrm{kN \\cdot m^{3}}}{EI}");
    // The box gives the size and says which way.
    EXPECT_EQ(disp.answer, "|\\Delta| = \\frac{1216.00\\ \\mathrm{kN \\cdot m^{3}}}{EI}\\ \\mathrm{(downward)}");
    // A frame's displacement-method deflections: the table only.  Without E
    // and I a translation is E·I·u in kN·m³: metres once divided by EI in
    // kN·m², never millimetres.
    const Section fd = solve(l_frame(), "from_displacement_method").section();
    EXPECT_EQ(titles(fd), (std::vector<std::string>{"Joint displacements", "Stiffness"}));
    EXPECT_EQ(fd.steps[0].table->get("columns").as_list().at(1).as_text(), "u\u2093 (m)");
    // E·I·θ is of an ordinary size, written as E·I·u is: the column carries
    // 48 kN·m over 5 m, so EIθ_B = −240; the cantilevered beam adds
    // PL²/2 = 96, EIθ_C = −336 (clockwise).
    const auto& rows = fd.steps[0].table->get("rows").as_list();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].as_list().back().as_text(), "\u2212240.000/EI");
    EXPECT_EQ(rows[2].as_list().back().as_text(), "\u2212336.000/EI");
}

TEST(DeflectionSolution, TrussUnitLoadOverAE) {
    const auto m = test_support::pratt_truss();
    const auto r = ac::run_analysis(m, "method_of_joints", std::string("unit_load"));
    ASSERT_TRUE(r->ok) << r->message;
    ASSERT_TRUE(r->deflection->symbolic);
    const auto doc = ac::build_solution(m, *r);
    const Section* sec = doc->section("deflection");
    ASSERT_NE(sec, nullptr);
    EXPECT_EQ(sec->steps[0].equations[0].latex, "\\Delta = \\sum \\frac{N n L}{AE}");
    const core::Value& table = *sec->steps[1].table;
    EXPECT_EQ(table.get("columns"),
              core::Value(core::Value::List{"Member", "N (kN)", "n", "L (m)", "AE (kN)",
                                            "NnL/AE (\u00d71/AE, kN\u00b7m)"}));
    EXPECT_EQ(table.get("rows").as_list().at(0).at(4).as_text(), "AE");
    const std::string delta = sec->steps[2].equations[0].latex;
    const std::string tail = "\\ \\mathrm{kN \\cdot m}}{AE}";
    ASSERT_GT(delta.size(), tail.size());
    EXPECT_EQ(delta.substr(delta.size() - tail.size()), tail);
    EXPECT_TRUE(doc->completeness.at("joint_deflection"));
}

TEST(DeflectionSolution, CastiglianoOnATrussSpeaksOfAxialForces) {
    // A truss member carries no moment: the dummy load's derivative that
    // enters the sum is ∂N/∂Q = n, the bar force of a unit load, summed
    // member by member, not ∂M/∂Q integrated along them.
    const auto m = test_support::pratt_truss();
    const auto r = ac::run_analysis(m, "method_of_joints", std::string("castigliano_deflection"));
    ASSERT_TRUE(r->ok) << r->message;
    const auto doc = ac::build_solution(m, *r);
    const Section* sec = doc->section("deflection");
    ASSERT_NE(sec, nullptr);
    const std::string& why = sec->steps[0].explanation;
    EXPECT_NE(why.find("\u2202N/\u2202Q = n (the axial force due to a unit load)"), std::string::npos) << why;
    EXPECT_EQ(why.find("\u2202M/\u2202Q"), std::string::npos) << why;
    EXPECT_EQ(why.find("integral"), std::string::npos) << why;
}

TEST(DeflectionSolution, FromDisplacementLeavesTheResultAlone) {
    const Solved s = solve(simple_span(true), "from_displacement_method");
    const sd::Record before = *s.result->deflection;
    const Section& sec = s.section();
    ASSERT_EQ(sec.steps.size(), 2u);
    EXPECT_EQ(sec.steps[1].equations[0].latex,
              kMax20 + kAt4);
    // Building the document again finds the same, and the result is unchanged.
    EXPECT_EQ(*ac::build_solution(simple_span(true), *s.result), *s.doc);
    EXPECT_EQ(*s.result->deflection, before);
}

TEST(DeflectionSolution, ValueWritersAndTermWriter) {
    // Term writer, first and later terms, integrated 0–2 times.
    const sd::Term five{5.0, 0.0, 1, {}};
    const sd::Term minus_ten{-10.0, 3.0, 1, {}};
    const sd::Term couple{4.0, 2.5, 0, {}};
    const sd::Term fixed_end{-120.0, 0.0, 0, {}};
    EXPECT_EQ(ds::tt(five, true, 0), "5.000x");
    EXPECT_EQ(ds::tt(five, true, 1), "2.500x^{2}");
    EXPECT_EQ(ds::tt(five, true, 2), "0.833333x^{3}");  // six figures of 5/6
    EXPECT_EQ(ds::tt(minus_ten, false, 0), " - 10.000\\langle x - 3.00 \\rangle");
    EXPECT_EQ(ds::tt(minus_ten, false, 1), " - 5.000\\langle x - 3.00 \\rangle^{2}");
    EXPECT_EQ(ds::tt(minus_ten, false, 2), " - 1.66667\\langle x - 3.00 \\rangle^{3}");
    EXPECT_EQ(ds::tt(couple, false, 0), " + 4.000\\langle x - 2.50 \\rangle^{0}");
    EXPECT_EQ(ds::tt(couple, false, 1), " + 4.000\\langle x - 2.50 \\rangle");
    EXPECT_EQ(ds::tt(couple, false, 2), " + 2.000\\langle x - 2.50 \\rangle^{2}");
    EXPECT_EQ(ds::tt(fixed_end, true, 0), "-120.000");
    EXPECT_EQ(ds::tt(sd::Term{0.0, 1.0, 1, {}}, false, 0), " + 0\\langle x - 1.00 \\rangle");
}

TEST(DeflectionSolution, RefusalsAndUnknownCodes) {
    // A frame asked for double integration: the refusal is the only step.
    const Solved s = solve(l_frame(), "double_integration");
    const Section& sec = s.section();
    EXPECT_EQ(heading_text(sec), EM + " Deflection");
    ASSERT_EQ(sec.steps.size(), 1u);
    EXPECT_EQ(sec.steps[0].explanation,
              "This deflection method applies to beams; use the unit-load method for frames.");
    // A record whose code no builder knows is a lookup error.
    solver::result::AnalysisResult r = *ac::run_analysis(simple_span(), "classical_equilibrium",
                                                         std::string("double_integration"));
    r.deflection->method = "no_such_method";
    EXPECT_THROW((void)ac::build_solution(simple_span(), r), core::KeyError);
    // A record whose working does not match its code, too.
    r.deflection->method = "unit_load";
    EXPECT_THROW((void)ac::build_solution(simple_span(), r), core::KeyError);
}

// Simply supported, 4 m + 4 m with EI 40 000 then 80 000, 15 kN/m: EI
// varies, so no single EI scales the constants or the deviations.
StructuralModel stepped_span() {
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
        {Member(1, 1, 2, "auto", false, false, kE, 0.01, kI),
         Member(2, 2, 3, "auto", false, false, kE, 0.01, 2.0 * kI)},
        {Support(1, "pin"), Support(3, "roller")}, {},
        {test_support::udl(1, 1, 4.0, 15.0), test_support::udl(2, 2, 4.0, 15.0)});
}

TEST(DeflectionSolution, VaryingStiffnessWritesSlopesAndDeflectionsThemselves) {
    const Solved di = solve(stepped_span(), "double_integration");
    const Section& sec = di.section();
    EXPECT_EQ(sec.steps[0].title, "Elastic curve");
    ASSERT_EQ(sec.steps[0].equations.size(), 1u);
    const auto* rec = di.result->deflection->payload_if<sd::DoubleIntegration>();
    ASSERT_NE(rec, nullptr);
    EXPECT_FALSE(rec->EI.has_value());
    EXPECT_EQ(sec.steps[1].equations.back().latex,
              "C_1 = \\theta(0) = " + solution::numbers::num(rec->curve.C1, 3) +
                  "\\ \\mathrm{rad},\\quad C_2 = v(0) = 0\\ \\mathrm{m}");
    const Solved ma = solve(stepped_span(), "moment_area");
    const auto* mrec = ma.result->deflection->payload_if<sd::MomentArea>();
    ASSERT_NE(mrec, nullptr);
    EXPECT_EQ(ma.section().steps[1].equations[0].latex,
              "t_{B/A} = " + solution::numbers::num(*mrec->t_BA, 3) + "\\ \\mathrm{m}");
    EXPECT_EQ(ma.section().steps[2].equations[1].latex.find("/EI"), std::string::npos);
}

TEST(DeflectionSolution, UsUnitsThroughTheWorking) {
    // The simple span (8 m = 26.2467 ft, 15 kN/m = 1.027826 kip/ft) worked by
    // hand in kip and ft: M(x) = −(w/2)x² + (wL/2)x = −0.513913x² + 13.4885x,
    // EI·θ = −(w/6)x³ + (wL/4)x² + C1 = −0.171304x³ + 6.74427x² + C1, EI·v =
    // −(w/24)x⁴ + (wL/12)x³ + … = −0.0428261x⁴ + 2.248089x³ + … (the
    // figures the equations need to give C1, and the curve to give the
    // tabled deflections to their two decimals: 7, the span 26.24672 ft);
    // C1 = −wL³/24 = −774.343 kip·ft² (−320 kN·m²); 5wL⁴/384 = 6351.24
    // kip·ft³ (800 kN·m³) at x = 13.12 ft; the tangent at A deviates from B
    // by wL⁴/24 = 2560 kN·m³ = 20323.975 kip·ft³ over EI.  The L-frame's PL³/3 + PL²h =
    // 9653.89 kip·ft³ (1216 kN·m³).  With E·I = 40 000 kN·m²: 20 mm =
    // 0.0656 ft = 0.787 in.
    test_support::UnitsGuard us("US");
    const Section di = solve(simple_span(), "double_integration").section();
    EXPECT_EQ(latex(di.steps[0]), (std::vector<std::string>{"M(x) = -0.513913x^{2} + 13.4885x"}));
    EXPECT_EQ(latex(di.steps[1])[1], "EI\\,\\theta(x) = -0.1713044x^{3} + 6.744268x^{2} + C_1");
    EXPECT_EQ(latex(di.steps[1])[2], "EI\\,v(x) = -0.0428261x^{4} + 2.248089x^{3} + C_1 x + C_2");
    EXPECT_EQ(latex(di.steps[2]),
              (std::vector<std::string>{
                  "v(0) = 0\\quad \\mathrm{(support\\ A)}", "v(26.24672) = 0\\quad \\mathrm{(support\\ B)}",
                  "C_1 = -774.343\\ \\mathrm{kip \\cdot ft^{2}},\\quad C_2 = 0\\ \\mathrm{kip \\cdot ft^{3}}"}));
    EXPECT_EQ(latex(di.steps[3])[1],
              "v_{max} = \\frac{-6351.24\\ \\mathrm{kip \\cdot ft^{3}}}{EI}\\quad \\mathrm{at}\\ x = "
              "13.12\\ \\mathrm{ft}");
    const Section ma = solve(simple_span(), "moment_area").section();
    EXPECT_EQ(latex(ma.steps[1]),
              (std::vector<std::string>{"t_{B/A} = 20323.975/EI",
                                        "\\theta_{A} = -\\frac{t_{B/A}}{L} = \\frac{-774.343}{EI}"}));
    EXPECT_NE(ma.steps[1].explanation.find("at x = 26.25 ft by t"), std::string::npos) << ma.steps[1].explanation;
    AnalysisOptions down;
    down.deflection_target = DeflectionTarget::at_node(3, "y");
    EXPECT_EQ(solve(l_frame(), "unit_load", down).section().steps[2].equations[0].latex,
              "\\Delta = \\frac{9653.89\\ \\mathrm{kip \\cdot ft^{3}}}{EI}");
    EXPECT_EQ(solve(simple_span(true), "double_integration").section().steps.back().equations.back().latex,
              // 0.0656 ft, of which 0.787 in follows (0.07 ft would be 0.84 in).
              "v_{max} = -0.0656\\ \\mathrm{ft} = -0.787\\ \\mathrm{in}\\quad \\mathrm{at}\\ x = 13.12\\ \\mathrm{ft}");
    // No working line of any method, over EI or with real stiffness, names a
    // metric unit; only the tables keep them.
    for (bool section : {false, true}) {
        for (const char* method : {"double_integration", "moment_area", "conjugate_beam", "unit_load",
                                   "castigliano_deflection", "from_displacement_method"}) {
            SCOPED_TRACE(std::string(method) + (section ? " with E and I" : " over EI"));
            EXPECT_EQ(test_support::si_units_in_working({solve(simple_span(section), method).section()}),
                      std::vector<std::string>{});
        }
    }
    // With EI varying, v(0) and the deviations are lengths of their own.
    for (const char* method : {"double_integration", "moment_area"}) {
        SCOPED_TRACE(std::string(method) + " with a stepped EI");
        EXPECT_EQ(test_support::si_units_in_working({solve(stepped_span(), method).section()}),
                  std::vector<std::string>{});
    }
    const auto truss = test_support::pratt_truss();
    const auto r = ac::run_analysis(truss, "method_of_joints", std::string("unit_load"));
    ASSERT_TRUE(r->ok) << r->message;
    const std::string delta = ac::build_solution(truss, *r)->section("deflection")->steps[2].equations[0].latex;
    EXPECT_NE(delta.find("\\ \\mathrm{kip \\cdot ft}}{AE}"), std::string::npos) << delta;
}

TEST(DeflectionSolution, UnfixedElasticCurveDropsOnlyTheMaximumStep) {
    // The displacement-method record of the simple span, shown for a model
    // whose one support cannot fix the elastic curve.
    const Solved s = solve(simple_span(true), "from_displacement_method");
    const StructuralModel one_support(
        {Node(1, 0, 0), Node(2, 8, 0)}, {beam(1, 1, 2, true)}, {Support(1, "pin")}, {},
        {test_support::udl(1, 1, 8.0, 15.0)});
    const auto cls = ac::classify(simple_span(true));
    auto labels = solution::labels::make_labels(one_support);
    auto lbl = solution::equations::load_labels(one_support, &labels);
    solution::builder::Ctx ctx(one_support, *cls, *s.result, "student", std::move(labels),
                               std::move(lbl));
    const auto list = ds::sections(ctx, 6);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(titles(list[0]), (std::vector<std::string>{"Joint displacements"}));
    EXPECT_TRUE(ctx.gates.at("deflection"));
}

}  // namespace

namespace {

// A 2 m overhang at the left (free tip D, pin at x = 2, rollers at 7 and
// 13): 20 kN 60° below the horizontal pointing left 0.5 m from the tip, a
// 24 kN·m clockwise couple 2 m into the first span, 16 kN·m counter-
// clockwise at the middle support, 0 → 12 kN/m over the last span.  By hand
// (moment distribution, then virtual work) the tip moves 5.794 mm down.
TEST(DeflectionSolution, OverhangTipByUnitLoadSaysWhichWayInTheBoxAndTheAnswers) {
    using test_support::couple_load;
    using test_support::linear_load;
    using test_support::point_load;
    using test_support::steel;
    const double c = std::cos(M_PI / 3.0), s = std::sin(M_PI / 3.0);
    const StructuralModel m({Node(1, 0, 0), Node(2, 2, 0), Node(3, 7, 0), Node(4, 13, 0)},
                            {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)},
                            {Support(2, "pin"), Support(3, "roller"), Support(4, "roller")},
                            {NodalLoad(1, 3, 0.0, 0.0, 16.0)},
                            {point_load(1, 1, 0.5, 20.0, -c, -s), couple_load(2, 2, 2.0, -24.0),
                             linear_load(3, 3, 0.0, 6.0, 0.0, 12.0)});
    const auto r = ac::run_analysis(m, "moment_distribution", std::string("unit_load"));
    ASSERT_TRUE(r->ok) << r->message;
    const auto doc = ac::build_solution(m, *r);
    const Step& disp = doc->section("deflection")->steps.back();
    EXPECT_EQ(disp.equations.back().latex,
              "\\Delta = -5.794 \\times 10^{-3}\\ \\mathrm{m} = -5.794\\ \\mathrm{mm}");
    EXPECT_EQ(disp.answer.value_or(""), "|\\Delta| = 5.794 \\times 10^{-3}\\ \\mathrm{m} = 5.794\\ \\mathrm{mm}\\ \\mathrm{(downward)}");
    EXPECT_NE(std::find(doc->final_answers.begin(), doc->final_answers.end(),
                        "|\\Delta| = 5.794\\ \\mathrm{mm}\\ \\mathrm{(downward)}"),
              doc->final_answers.end());
    // The part left of the first load carries nothing: said so, plainly.
    bool said = false;
    for (const std::string& t : doc->iter_text()) {
        EXPECT_EQ(t.find("no forces"), std::string::npos) << t;
        said = said || t.find("keep the left segment. No load acts on it. ") != std::string::npos;
    }
    EXPECT_TRUE(said);
}

}  // namespace
