// The equations of the worked solutions, taken as printed: the numbers are
// read back from the document's own text (rounded as the reader sees them),
// the printed system is solved, and its solution must agree with the printed
// unknowns to the precision they are printed with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/labels.hpp"
#include "solver/methods/entry.hpp"
#include "solution/numbers.hpp"
#include "solution/printed_reading.hpp"
#include "support/si_units.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "units.hpp"

namespace {

namespace ms = model::structure;
using namespace printed;
using solution::schema::Equation;
using solution::schema::SolutionDocument;

// ---------------------------------------------------------------------------
// Structures

// Three spans of 5, 7 and 5 m on a pin and three rollers, 15 kN/m on every
// span, steel-like section.  By hand (three-moment equation, symmetry):
// 31·M_B = −15·(5³ + 7³)/4, so M_B = M_C = −1755/31 = −56.61 kN·m.
ms::StructuralModel three_span_beam() {
    using namespace test_support;
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 12, 0), ms::Node(4, 17, 0)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 3, 4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"),
         ms::Support(4, "roller")},
        {}, {udl(1, 1, 5.0, 15.0), udl(2, 2, 7.0, 15.0), udl(3, 3, 5.0, 15.0)});
}

// Propped cantilever of 7 m, fixed at A, roller at B, 10 kN/m.  By hand:
// M_A = wL²/8 = 61.25 kN·m (hogging), B_y = 3wL/8 = 26.25 kN, the fixed-end
// moment wL²/12 = 40.8333 kN·m and EI·θ_B = wL³/48 = 71.4583 kN·m².
ms::StructuralModel propped_cantilever() {
    using namespace test_support;
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 7, 0)}, {beam_member(1, 1, 2)},
                               {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {},
                               {udl(1, 1, 7.0, 10.0)});
}

// Simply supported 7 m beam, 10 kN down at 3 m.  By hand (Macaulay):
// A_y = 40/7 kN, EI·v = (20/21)x³ − (5/3)⟨x − 3⟩³ + C₁x + C₂ with C₂ = 0 and
// C₁ = −P·b·(L² − b²)/(6L) = −10·4·33/42 = −31.4286 kN·m².
ms::StructuralModel point_loaded_beam() {
    using namespace test_support;
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 7, 0)}, {beam_member(1, 1, 2)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                               {point_load(1, 1, 3.0, 10.0)});
}

// The point-loaded beam with twice the second moment right of the load, so
// that EI varies along the span.
ms::StructuralModel stepped_point_loaded_beam() {
    using namespace test_support;
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 7, 0)},
                               {beam_member(1, 1, 2), beam_member(2, 2, 3, kE, kA, 2e-4)},
                               {ms::Support(1, "pin"), ms::Support(3, "roller")},
                               {ms::NodalLoad(1, 2, 0.0, -10.0)});
}

// The point-loaded beam without E and I: deflections are written over EI.
ms::StructuralModel symbolic_point_loaded_beam() {
    using namespace test_support;
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 7, 0)},
                               {beam_member(1, 1, 2, std::nullopt, std::nullopt, std::nullopt)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                               {point_load(1, 1, 3.0, 10.0)});
}

// Two-bay portal on fixed bases, 4 m storey, 6 m bays, 20 kN sideways at the
// left top joint and 12 kN/m on both beams: it sways.
ms::StructuralModel two_bay_portal() { return test_support::storey_frame(1, 2, 4.0, 6.0, 20.0, 12.0); }

// Three storeys of 3.5 m and two bays of 6 m on fixed bases, 15 kN
// sideways at every floor and 10 kN/m on the beams: three sway modes.
ms::StructuralModel three_storey_frame() { return test_support::storey_frame(3, 2, 3.5, 6.0, 15.0, 10.0); }

// A square 4 m × 3 m panel with both diagonals (one redundant bar), pin and
// roller at the bottom, 20 kN sideways at the top left and 10 kN down at the
// top right; no section data, so A·E stays a symbol.
ms::StructuralModel braced_panel() {
    return ms::StructuralModel(
        {{1, 0, 0}, {2, 4, 0}, {3, 4, 3}, {4, 0, 3}},
        {ms::Member(1, 1, 2, "truss"), ms::Member(2, 2, 3, "truss"), ms::Member(3, 3, 4, "truss"),
         ms::Member(4, 4, 1, "truss"), ms::Member(5, 1, 3, "truss"), ms::Member(6, 2, 4, "truss")},
        {ms::Support(1, "pin"), ms::Support(2, "roller")},
        {ms::NodalLoad(1, 4, 20.0, 0.0), ms::NodalLoad(2, 3, 0.0, -10.0)});
}

// ---------------------------------------------------------------------------

// Three spans of 20, 25 and 20 ft on a pin and rollers under 2 kN/m
// (2 / 14.5939 = 0.1370435 kip/ft), read in US units.  By hand (three-moment
// equation, symmetry, lengths in ft): 2M(20 + 25) + 25M = −w(20³ + 25³)/4,
// so M_B = M_C = −51.3587w = −7.0384 kip·ft (−9.5427 kN·m); the first
// span's load is W₁ = 0.137044 × 20 = 2.74 kip.
ms::StructuralModel twenty_twentyfive_twenty_ft_beam() {
    using namespace test_support;
    constexpr double ft = units::M_PER_FT;
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 20 * ft, 0), ms::Node(3, 45 * ft, 0), ms::Node(4, 65 * ft, 0)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 3, 4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"), ms::Support(4, "roller")}, {},
        {udl(1, 1, 20 * ft, 2.0), udl(2, 2, 25 * ft, 2.0), udl(3, 3, 20 * ft, 2.0)});
}

TEST(PrintedEquations, TwentyTwentyFiveTwentyFootBeamReadsInKipAndFeetThroughout) {
    const test_support::UnitsGuard us("US");
    struct Method {
        const char* code;
        void (*check)(const Solved&, const std::string&);
    };
    const std::vector<Method> methods = {
        {"three_moment", check_three_moment},
        {"three_moment", check_three_moment_table},
        {"force_method", check_force_method},
        {"force_method", check_force_tables},
        {"flexibility_matrix", check_force_tables},
        {"moment_distribution", check_region_ends},
        {"slope_deflection", check_slope_deflection},
    };
    for (const Method& m : methods) {
        SCOPED_TRACE(m.code);
        const Solved s = solve(twenty_twentyfive_twenty_ft_beam(), m.code);
        m.check(s, m.code);
        check_resultants(s, m.code);
        check_regions(s, m.code);
        check_region_ends(s, m.code);
        // Every table and line of the page in kip and ft.
        EXPECT_EQ(test_support::si_units_in_document(s.doc), std::vector<std::string>{});
        // The support moments are the hand ones.
        bool found = false;
        for (const auto& section : s.doc.sections) {
            for (const auto& st : section.steps) {
                for (const Equation& e : st.equations) {
                    if (e.latex == "M_{B} = -7.04\\ \\mathrm{kip \\cdot ft}" ||
                        e.latex.rfind("M_{BA} = 7.04\\ \\mathrm{kip \\cdot ft}", 0) == 0 ||
                        (e.latex.rfind("M(20.00) = ", 0) == 0 && e.latex.find("= -7.04\\ ") != std::string::npos)) {
                        found = true;
                    }
                }
            }
        }
        EXPECT_TRUE(found) << m.code << ": no support moment of −7.04 kip·ft";
        // W₁ = wL with the factors of a coefficient.
        const auto* fbd = s.doc.section("fbd");
        ASSERT_NE(fbd, nullptr);
        EXPECT_EQ(fbd->steps.at(0).equations.at(0).latex, "W_{1} = wL = (0.137044)(20.00) = 2.74\\ \\mathrm{kip}");
    }
}

// A two-bay portal on fixed bases, its columns 4 m and 5 m (the two right
// bases a metre lower), beams of 6 m and 5 m, 10 kN sideways at the top
// left and 15 kN/m on the right beam; no E or I, so the displacements are
// written over EI.  The beams are axially rigid in the slope-deflection
// method, so each top joint moves sideways by the sway Δ₁ itself.
ms::StructuralModel two_bay_portal_over_EI() {
    using namespace test_support;
    return ms::StructuralModel({{1, 0, 0}, {2, 6, -1}, {3, 11, -1}, {4, 0, 4}, {5, 6, 4}, {6, 11, 4}},
                               {member(1, 1, 4), member(2, 2, 5), member(3, 3, 6), member(4, 4, 5), member(5, 5, 6)},
                               {ms::Support(1, "fixed"), ms::Support(2, "fixed"), ms::Support(3, "fixed")},
                               {ms::NodalLoad(1, 4, 10.0, 0.0)}, {udl(1, 5, 5.0, 15.0)});
}

TEST(PrintedEquations, DisplacementsOverEiNameTheUnitOfTheirValues) {
    // The slope-deflection step prints EIΔ₁ in kN·m³ (kip·ft³); the joint
    // displacements read from it print the same numbers over EI, so their
    // unit is the length unit (m, ft), not the millimetre or inch of a
    // numeric deflection.
    for (const char* system : {"SI", "US"}) {
        SCOPED_TRACE(system);
        const test_support::UnitsGuard guard(system);
        const Solved s = solve(two_bay_portal_over_EI(), "slope_deflection", "from_displacement_method");
        check_slope_deflection(s, system);
        std::optional<Printed> sway;
        for (const Equation& e : lines_of(s.doc, "slope_deflection")) {
            if (e.role == "result" && starts_with(e.latex, "EI\\Delta_{1} = ")) {
                sway = printed_value(e.latex).second;
                EXPECT_NE(e.latex.find(solution::numbers::unit("rigidity_length")), std::string::npos) << e.latex;
            }
        }
        ASSERT_TRUE(sway.has_value());
        const core::Value& t = table_of(s.doc, "deflection", "Joint displacements");
        EXPECT_EQ(t.get("columns").at(1).as_text(), std::string("u\u2093 (") + units::quantity("length").text + ")");
        std::size_t top = 0;
        for (const core::Value& row : t.get("rows").as_list()) {
            const std::string ux = row.as_list().at(1).as_text();
            if (ux == "0") continue;
            ASSERT_TRUE(ux.ends_with("/EI")) << ux;
            EXPECT_NEAR(number_of(ux).value, sway->value, sway->half_unit + 0.0005) << ux;
            ++top;
        }
        EXPECT_EQ(top, 3u);
    }
}

// A 7 m beam fixed at both ends under a load rising from 0 to 18 kN/m; by
// hand: M_A = −wL²/30 = −29.4 kN·m, M_B = −wL²/20 = −44.1 kN·m, A_y =
// 3wL/20 = 18.9 kN, so V = 18.9 − (9/7)x² = 18.9 − 1.285714x² and M =
// −29.4 + 18.9x − (3/7)x³ = −29.4 + 18.9x − 0.428571x³; at x = 7,
// V = −44.1 kN and M = −44.1 kN·m.  `area` is the section's area (m²).
ms::StructuralModel fixed_triangular_beam(double area) {
    using namespace test_support;
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 7, 0)}, {beam_member(1, 1, 2, kE, area, kI)},
                               {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                               {linear_load(1, 1, 0.0, 7.0, 0.0, 18.0)});
}

TEST(PrintedEquations, TriangularLoadRegionKeepsTheFiguresItsEndValuesNeed) {
    const Solved s = solve(fixed_triangular_beam(test_support::kA), "force_method");
    check_force_method(s, "fixed-fixed triangular");
    check_regions(s, "fixed-fixed triangular");
    check_region_ends(s, "fixed-fixed triangular");
    std::vector<std::string> results;
    for (const Equation& e : lines_of(s.doc, "regions")) {
        if (e.role == "result") results.push_back(e.latex);
    }
    EXPECT_EQ(results, (std::vector<std::string>{"V(x) = 18.90 - 1.28571x^{2}\\ \\mathrm{kN}",
                                                 "M(x) = -29.40 + 18.90x - 0.428571x^{3}\\ \\mathrm{kN \\cdot m}"}));
}

TEST(PrintedEquations, AnAxialRedundantKeepsTheCoefficientThatGivesIt) {
    // The same beam with a section of 1000 m²: its axial flexibility L/(AE)
    // = 7/(2 × 10⁸ × 10³) = 3.5 × 10⁻¹¹ m/kN is tiny but exact, so the axial
    // line still gives X₃ = B_x = 0 rather than reading 0 + 0X₃ = 0.
    const Solved s = solve(fixed_triangular_beam(1e3), "force_method");
    check_force_method(s, "stiff fixed-fixed beam");
    std::optional<std::string> axial;
    for (const Equation& e : lines_of(s.doc, "force_method")) {
        if (starts_with(e.latex, "\\mathrm{Axial:}")) axial = e.latex;
    }
    ASSERT_TRUE(axial.has_value());
    EXPECT_EQ(*axial, "\\mathrm{Axial:}\\ 0 + 3.500 \\times 10^{-11}X_{3} = 0");
}

// The two-bay portal with a hinge in the middle of its left beam (joint 7
// at 3 m); no E or I.
ms::StructuralModel hinged_two_bay_portal_over_EI() {
    using namespace test_support;
    return ms::StructuralModel(
        {{1, 0, 0}, {2, 6, -1}, {3, 11, -1}, {4, 0, 4}, {5, 6, 4}, {6, 11, 4}, {7, 3, 4}},
        {member(1, 1, 4), member(2, 2, 5), member(3, 3, 6), member(4, 4, 7, false, true), member(6, 7, 5),
         member(5, 5, 6)},
        {ms::Support(1, "fixed"), ms::Support(2, "fixed"), ms::Support(3, "fixed")},
        {ms::NodalLoad(1, 4, 10.0, 0.0)}, {udl(1, 5, 5.0, 15.0)});
}

TEST(PrintedEquations, RoundingBesideTheValuesOfItsPlaceIsWrittenZero) {
    // The columns are axially rigid in these solutions (EI alone is a
    // symbol), so the top joints do not move vertically: what the solve
    // leaves there (some 10⁻⁷/EI beside the sway of 26/EI), and in the
    // beams' deflections and at the hinge's end moments, reads 0.
    for (const char* method : {"force_method", "slope_deflection", "moment_distribution"}) {
        SCOPED_TRACE(method);
        const Solved s = solve(hinged_two_bay_portal_over_EI(), method, "from_displacement_method");
        check_no_noise(s, method);
        const auto labels = solution::labels::make_labels(s.model);
        const core::Value& t = table_of(s.doc, "deflection", "Joint displacements");
        std::size_t tops = 0;
        for (const core::Value& row : t.get("rows").as_list()) {
            const std::string joint = row.as_list().at(0).as_text();
            if (joint != labels.n(4) && joint != labels.n(5) && joint != labels.n(6)) continue;
            EXPECT_EQ(row.as_list().at(2).as_text(), "0") << method << ", joint " << joint;
            ++tops;
        }
        EXPECT_EQ(tops, 3u);
    }
}

TEST(PrintedEquations, ThreeSpanBeamByThreeMomentsGivesTheTextbookMoments) {
    const Solved s = solve(three_span_beam(), "three_moment");
    check_three_moment(s, "three-span beam");
    // The printed answer itself is the textbook one, −1755/31.
    std::map<std::string, Printed> printed;
    for (const Equation& e : lines_of(s.doc, "three_moment")) {
        if (e.role == "result") printed[printed_value(e.latex).first] = printed_value(e.latex).second;
    }
    ASSERT_TRUE(printed.contains("M_{B}") && printed.contains("M_{C}"));
    EXPECT_NEAR(printed["M_{B}"].value, -1755.0 / 31.0, 0.005);
    EXPECT_NEAR(printed["M_{C}"].value, -1755.0 / 31.0, 0.005);
}

struct Case {
    const char* name;
    ms::StructuralModel (*make)();
    const char* method;
    void (*check)(const Solved&, const std::string&);
};

TEST(PrintedEquations, SolvingThePrintedEquationsGivesThePrintedUnknowns) {
    const std::vector<Case> cases = {
        {"three-span beam", three_span_beam, "three_moment", check_three_moment},
        {"propped cantilever", propped_cantilever, "three_moment", check_three_moment},
        {"three-span beam", three_span_beam, "slope_deflection", check_slope_deflection},
        {"propped cantilever", propped_cantilever, "slope_deflection", check_slope_deflection},
        {"two-bay portal", two_bay_portal, "slope_deflection", check_slope_deflection},
        {"two-bay portal", two_bay_portal, "moment_distribution", check_sway_correction},
        {"three-storey frame", three_storey_frame, "slope_deflection", check_slope_deflection},
        {"three-storey frame", three_storey_frame, "moment_distribution", check_sway_correction},
        {"three-storey frame", three_storey_frame, "force_method", check_force_method},
        {"three-span beam", three_span_beam, "kani", check_kani},
        {"propped cantilever", propped_cantilever, "kani", check_kani},
        {"two-bay portal", two_bay_portal, "kani", check_kani},
        {"three-storey frame", three_storey_frame, "kani", check_kani},
        {"three-span beam", three_span_beam, "force_method", check_force_method},
        {"propped cantilever", propped_cantilever, "force_method", check_force_method},
        {"propped cantilever", propped_cantilever, "castigliano", check_force_method},
        {"two-bay portal", two_bay_portal, "flexibility_matrix", check_force_method},
        {"braced panel", braced_panel, "force_method", check_force_method},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " by " + c.method);
        c.check(solve(c.make(), c.method), std::string(c.name) + " by " + c.method);
    }
}

// Pratt trusses of 2 m panels on a pin and a roller inclined at 45° or 60°,
// 10 kN down and a sideways load at every inner bottom joint.  By hand for
// the five panels: the roller carries B_n = 4·10·5 m / (0.7071·10 m) =
// 28.28 kN and A_x = −(0.7071·28.28 + 4·3) = −32.00 kN.
ms::StructuralModel pratt_45() { return test_support::pratt_truss(5, 3.0, 45.0); }
ms::StructuralModel pratt_60() { return test_support::pratt_truss(4, 7.0, 60.0); }

TEST(PrintedEquations, SubstitutingThePrintedValuesGivesThePrintedResults) {
    const std::vector<Case> cases = {
        {"three-span beam", three_span_beam, "slope_deflection", check_sd_substitution},
        {"propped cantilever", propped_cantilever, "slope_deflection", check_sd_substitution},
        {"two-bay portal", two_bay_portal, "slope_deflection", check_sd_substitution},
        {"three-storey frame", three_storey_frame, "slope_deflection", check_sd_substitution},
        {"braced panel", braced_panel, "force_method", check_truss_superposition},
        {"Pratt truss on a 45° roller", pratt_45, "method_of_joints", check_reaction_steps},
        {"Pratt truss on a 60° roller", pratt_60, "method_of_joints", check_reaction_steps},
        {"point-loaded beam", point_loaded_beam, "classical_equilibrium", check_reaction_steps},
        {"three-span beam", three_span_beam, "three_moment", check_regions},
        {"propped cantilever", propped_cantilever, "force_method", check_regions},
        {"point-loaded beam", point_loaded_beam, "classical_equilibrium", check_regions},
        {"two-bay portal", two_bay_portal, "moment_distribution", check_md_superposition},
        {"three-storey frame", three_storey_frame, "moment_distribution", check_md_superposition},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " by " + c.method);
        c.check(solve(c.make(), c.method), std::string(c.name) + " by " + c.method);
    }
}

TEST(PrintedEquations, PrintedMacaulayConstantsSatisfyThePrintedConditions) {
    const std::vector<std::pair<const char*, ms::StructuralModel (*)()>> cases = {
        {"point-loaded beam", point_loaded_beam}, {"propped cantilever", propped_cantilever}};
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        check_macaulay(solve(make(), "direct_stiffness", "double_integration"), name);
    }
    // By hand for the point-loaded beam: C₁ = −31.4286 kN·m², C₂ = 0.
    const Solved s = solve(point_loaded_beam(), "direct_stiffness", "double_integration");
    for (const Equation& e : lines_of(s.doc, "deflection")) {
        if (!starts_with(e.latex, "C_1 = ")) continue;
        EXPECT_NEAR(printed_value(e.latex.substr(0, e.latex.find(",\\quad "))).second.value,
                    -1320.0 / 42.0, 5e-4);
    }
}

TEST(PrintedEquations, MomentAreaSubstitutionGivesThePrintedDeflection) {
    struct Beam {
        const char* name;
        ms::StructuralModel (*make)();
        const char* primary;
    };
    const std::vector<Beam> cases = {
        {"point-loaded beam", point_loaded_beam, "direct_stiffness"},
        {"propped cantilever", propped_cantilever, "direct_stiffness"},
        {"stepped point-loaded beam", stepped_point_loaded_beam, "direct_stiffness"},
        {"point-loaded beam without a section", symbolic_point_loaded_beam, "classical_equilibrium"}};
    for (const Beam& c : cases) {
        SCOPED_TRACE(c.name);
        check_moment_area(solve(c.make(), c.primary, "moment_area"), c.name);
    }
    // By hand for the point-loaded beam (EI = 20000 kN·m², a = 3 m, b = 4 m):
    // θ_A = −P·b(L² − b²)/(6L·EI) = −1.5714 × 10⁻³ rad and the largest
    // deflection P·a(L² − a²)^{3/2}/(9√3·L·EI) = 3.4776 mm.
    const Solved s = solve(point_loaded_beam(), "direct_stiffness", "moment_area");
    for (const Equation& e : lines_of(s.doc, "deflection")) {
        if (e.role != "result") continue;
        if (starts_with(e.latex, "\\theta_{A}")) {
            EXPECT_NEAR(number_of(e.latex.substr(e.latex.rfind(" = ") + 3)).value, -1320.0 / 840000.0, 5e-6);
        }
        if (starts_with(e.latex, "v_{max}")) {
            const double hand = 30.0 * std::pow(40.0, 1.5) / (9.0 * std::sqrt(3.0) * 7.0 * 20000.0);
            const std::string value = e.latex.substr(0, e.latex.find("\\quad"));
            EXPECT_NEAR(number_of(value.substr(value.rfind(" = ") + 3)).value, -1000.0 * hand, 5e-4);
        }
    }
}

TEST(PrintedEquations, VirtualWorkContributionsAddUpToThePrintedDisplacement) {
    struct Sum {
        const char* name;
        ms::StructuralModel (*make)();
        const char* primary;
        const char* deflection;
    };
    const std::vector<Sum> cases = {
        {"two-bay portal", two_bay_portal, "direct_stiffness", "unit_load"},
        {"two-bay portal", two_bay_portal, "direct_stiffness", "castigliano_deflection"},
        {"braced panel", braced_panel, "force_method", "unit_load"},
        {"point-loaded beam", point_loaded_beam, "direct_stiffness", "unit_load"},
    };
    for (const Sum& c : cases) {
        const std::string what = std::string(c.name) + " by " + c.deflection;
        SCOPED_TRACE(what);
        check_virtual_work_sum(solve(c.make(), c.primary, std::string(c.deflection)), what);
    }
}

}  // namespace
