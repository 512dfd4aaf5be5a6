// The equations of the worked solutions, taken as printed: the numbers are
// read back from the document's own text (rounded as the reader sees them),
// the printed system is solved, and its solution must agree with the printed
// unknowns to the precision they are printed with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <set>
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
#include "solution/printed_beams.hpp"
#include "solution/printed_deflections.hpp"
#include "solution/printed_methods.hpp"
#include "solution/printed_page_checks.hpp"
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

// A 1 m (1 ft) cantilever without E or I, its middle a joint, carrying P
// at its tip: by hand E·I·v(x) = −Px²(3L − x)/6 and E·I·θ(x) = −Px(2L −
// x)/2, so for P = 0.016 kN (kip) v is −0.0016667 at the middle and
// −0.0053333 kN·m³ (kip·ft³) at the tip, θ −0.006 and −0.008 kN·m²
// (kip·ft²); for P = 0.16 ten times that.  Values just above the size at
// which the exponent form takes over keep the four figures that form
// shows, "−0.005333/EI" and not "−0.005/EI", in the joint table, in each
// method's result, and in the moment-area and conjugate-beam sums, which
// would otherwise print E·I·v_max = −0.005 beside v_max = −5.333 × 10⁻³/EI.
TEST(PrintedEquations, ASmallDisplacementOverEiKeepsItsFigures) {
    struct Case {
        double P;
        std::vector<std::string> uy, rz;
        const char* sum;     // E·I·v at the tip, as the sums print it
        const char* result;  // the same as the result lines print it
    };
    const Case cases[] = {
        {0.016, {"0", "\u22121.667 \u00d7 10\u207b\u00b3/EI", "\u22120.005333/EI"},
         {"0", "\u22120.006/EI", "\u22120.008/EI"}, "-0.005333", "-5.333 \\times 10^{-3}"},
        {0.16, {"0", "\u22120.01667/EI", "\u22120.05333/EI"}, {"0", "\u22120.060/EI", "\u22120.080/EI"},
         "-0.05333", "-0.05333"},
    };
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard guard(system);
        const bool us = std::string(system) == "US";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(system) + ", P = " + core::num::shortest(c.P));
            const double L = us ? 0.3048 : 1.0, P = us ? c.P * units::KN_PER_KIP : c.P;
            const ms::StructuralModel cantilever({ms::Node(1, 0, 0), ms::Node(2, L / 2.0, 0), ms::Node(3, L, 0)},
                                                 {ms::Member(1, 1, 2), ms::Member(2, 2, 3)},
                                                 {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 3, 0.0, -P)});
            const Solved table = solve(cantilever, "classical_equilibrium", "from_displacement_method");
            const core::Value& t = table_of(table.doc, "deflection", "Joint displacements");
            std::vector<std::string> uy, rz;
            for (const core::Value& row : t.get("rows").as_list()) {
                uy.push_back(row.as_list().at(2).as_text());
                rz.push_back(row.as_list().at(3).as_text());
            }
            EXPECT_EQ(uy, c.uy);
            EXPECT_EQ(rz, c.rz);
            for (const char* method : {"unit_load", "double_integration", "moment_area", "conjugate_beam"}) {
                SCOPED_TRACE(method);
                const Solved s = solve(cantilever, "classical_equilibrium", method);
                std::optional<std::string> result, sum;
                for (const Equation& e : lines_of(s.doc, "deflection")) {
                    if (e.role == "result") result = e.latex;
                    if (starts_with(e.latex, "EI\\,v_{max} = ") || starts_with(e.latex, "EI\\,\\bar{M}_{max} = "))
                        sum = e.latex;
                }
                ASSERT_TRUE(result.has_value());
                EXPECT_NE(result->find(std::string("\\frac{") + c.result + "\\ "), std::string::npos) << *result;
                if (std::string(method) == "moment_area" || std::string(method) == "conjugate_beam") {
                    ASSERT_TRUE(sum.has_value());
                    EXPECT_TRUE(sum->ends_with(std::string(" = ") + c.sum)) << *sum;
                }
            }
        }
    }
}

// A 10 ft steel cantilever (E = 200 GPa, I = 80 × 10⁶ mm⁴) with 1 kip at its
// tip, on a US page: by hand E·I = 2 × 10⁸ kPa × 8 × 10⁻⁵ m⁴ = 16000 kN·m²
// = 16000 / (4.448222 × 0.3048²) = 38717.2 kip·ft², and δ = PL³/3EI =
// 1000 / (3 × 38717.2) = 8.609 × 10⁻³ ft = 0.103 in.  The given E and I
// stay in GPa and mm⁴, so the step whose working divides by E·I says how
// they make the kip·ft² it uses.
TEST(PrintedEquations, AUsDeflectionStatesTheRigidityItDividesBy) {
    const test_support::UnitsGuard guard("US");
    const ms::StructuralModel cantilever(
        {ms::Node(1, 0, 0), ms::Node(2, 10 * 0.3048, 0)},
        {ms::Member(1, 1, 2, "auto", false, false, 200e6, 0.01, 8e-5)}, {ms::Support(1, "fixed")},
        {ms::NodalLoad(1, 2, 0.0, -units::KN_PER_KIP)});
    const std::string conversion =
        "E\u00b7I = 200.0 GPa \u00d7 80.00 \u00d7 10\u2076 mm\u2074 = 38717.2 kip\u00b7ft\u00b2.";
    struct Case {
        const char* method;
        const char* divides;  // the printed line that divides by E·I, if any
    };
    const Case cases[] = {
        {"double_integration", nullptr},
        {"moment_area", "v_{max} = -\\frac{333.333}{38717}"},
        {"conjugate_beam", "\\bar{M}_{max} = -\\frac{333.333}{38717}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const Solved s = solve(cantilever, "classical_equilibrium", c.method);
        const solution::schema::Step* result = nullptr;
        for (const auto& step : s.doc.section("deflection")->steps) {
            for (const Equation& e : step.equations) {
                if (e.role == "result" && starts_with(e.latex, "v_{max} = ")) result = &step;
            }
        }
        ASSERT_NE(result, nullptr);
        EXPECT_NE(result->explanation.find(conversion), std::string::npos) << result->explanation;
        std::string lines;
        for (const Equation& e : result->equations) lines += e.latex + "\n";
        EXPECT_NE(lines.find("-8.609 \\times 10^{-3}\\ \\mathrm{ft} = -0.103\\ \\mathrm{in}"), std::string::npos) << lines;
        if (c.divides) {
            EXPECT_NE(lines.find(c.divides), std::string::npos) << lines;
        }
    }
}

// A 20 ft + 16 ft steel beam on a US page, fixed at A, its second span twice
// as stiff (I = 80 and 160 × 10⁶ mm⁴): the force method's terms carry each
// member's own E·I, 38717.2 and 2 × 38717.2 = 77434.3 kip·ft² (by hand as
// above), so their table says how the given E and I make them; with one
// E·I for both spans it is factored out and the table needs no such line.
TEST(PrintedEquations, AUsForceMethodStatesTheRigiditiesOfItsTerms) {
    const test_support::UnitsGuard guard("US");
    const auto beam = [](double I2) {
        return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 20 * 0.3048, 0), ms::Node(3, 36 * 0.3048, 0)},
                                   {ms::Member(1, 1, 2, "auto", false, false, 200e6, 0.01, 8e-5),
                                    ms::Member(2, 2, 3, "auto", false, false, 200e6, 0.01, I2)},
                                   {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                                   {test_support::udl(1, 1, 20 * 0.3048, 14.6)});
    };
    const std::string both =
        " E\u00b7I = 200.0 GPa \u00d7 80.00 \u00d7 10\u2076 mm\u2074 = 38717.2 kip\u00b7ft\u00b2; "
        "E\u00b7I = 200.0 GPa \u00d7 160.00 \u00d7 10\u2076 mm\u2074 = 77434.3 kip\u00b7ft\u00b2.";
    for (const char* method : {"force_method", "castigliano"}) {
        SCOPED_TRACE(method);
        for (const double I2 : {1.6e-4, 8e-5}) {
            const Solved s = solve(beam(I2), method);
            std::optional<std::string> caption;
            for (const auto& step : s.doc.section("force_method")->steps) {
                if (step.table && (step.title == "Displacements by virtual work" || step.title == "Theorem of least work"))
                    caption = step.table->get("caption").as_text();
            }
            ASSERT_TRUE(caption.has_value());
            if (I2 > 1e-4) EXPECT_TRUE(caption->ends_with(both)) << *caption;
            else EXPECT_EQ(caption->find("GPa"), std::string::npos) << *caption;
        }
    }
}

// A 24 ft truss 9 ft high (3-4-5 triangles) with 10 kip at its bottom middle
// joint C, every bar of 2000 mm², on a US page: by hand A = 2000 / 645.16 =
// 3.10001 in²; 5 kip at each support, so F_AD = −5/0.6 = −8.333 kip and
// F_AC = 8.333 × 0.8 = 6.667 kip, σ = N/A = 2.15 ksi in AC and −2.69 ksi in
// AD.  The areas stay in mm² in the given data, so the caption of the
// stresses says what they are in in².
TEST(PrintedEquations, AUsTrussStatesTheAreasOfItsStresses) {
    const test_support::UnitsGuard guard("US");
    const double ft = 0.3048;
    const auto bar = [](int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.002, 1e-4); };
    const ms::StructuralModel truss({ms::Node(1, 0, 0), ms::Node(2, 12 * ft, 0), ms::Node(3, 24 * ft, 0),
                                     ms::Node(4, 12 * ft, 9 * ft)},
                                    {bar(1, 1, 2), bar(2, 2, 3), bar(3, 1, 4), bar(4, 4, 3), bar(5, 2, 4)},
                                    {ms::Support(1, "pin"), ms::Support(3, "roller")},
                                    {ms::NodalLoad(1, 2, 0.0, -10.0 * units::KN_PER_KIP)}, {});
    const Solved s = solve(truss, "method_of_joints");
    const core::Value* table = nullptr;
    for (const auto& section : s.doc.sections)
        for (const auto& step : section.steps)
            if (step.title == "Member forces" && step.table) table = &*step.table;
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->get("caption").as_text().ends_with(" Stress = N/A with A = 2000 mm\u00b2 = 3.100 in\u00b2."))
        << table->get("caption").as_text();
    const auto row_of = [&](const std::string& member) {
        for (const core::Value& r : table->get("rows").as_list())
            if (r.as_list().at(0).as_text() == member) return r.as_list();
        ADD_FAILURE() << "no row " << member;
        return core::Value::List(4, core::Value(std::string()));
    };
    EXPECT_EQ(row_of("AC").at(1).as_text(), "6.67");
    EXPECT_EQ(row_of("AC").at(3).as_text(), "2.15");
    EXPECT_EQ(row_of("AD").at(1).as_text(), "8.33");
    EXPECT_EQ(row_of("AD").at(3).as_text(), "\u22122.69");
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
        // (A hinge's joint has a row per member end, in a column of its own.)
        const std::size_t uy = t.get("columns").at(1).as_text() == "Member end" ? 3 : 2;
        std::set<std::string> tops;
        for (const core::Value& row : t.get("rows").as_list()) {
            const std::string joint = row.as_list().at(0).as_text();
            if (joint != labels.n(4) && joint != labels.n(5) && joint != labels.n(6)) continue;
            EXPECT_EQ(row.as_list().at(uy).as_text(), "0") << method << ", joint " << joint;
            tops.insert(joint);
        }
        EXPECT_EQ(tops.size(), 3u);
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

// Reactions whose loads or lever arms take more than six figures to be
// exact: each equation, worked with its printed numbers, gives the printed
// reaction, and the reactions are the hand values.  By hand: a beam of
// 2468.25 m with 12345.67 kN at 1234.375 m carries B_y = 12345.67 ·
// 1234.375 / 2468.25 = 6174.09 kN (1234.38 for the arm would give
// 6174.11); one of 7.3 m with it at 1.125 m, B_y = 12345.67 · 1.125 / 7.3 =
// 1902.59 kN (1.13 would give 1911.04, and 12345.7 with 1.125 1902.59 only
// by luck of the last figure); a portal 10 m wide on columns 12.34375 m
// high, pinned at A and on a roller at D, 4000 kN sideways at its top,
// D_y = 4000 · 12.34375 / 10 = 4937.50 kN (12.3438 would give 4937.52).
TEST(PrintedEquations, AReactionsLoadsAndArmsOfManyFiguresArePrintedWithThem) {
    using namespace test_support;
    const struct {
        const char* name;
        ms::StructuralModel model;
        double pin_y;     // the pin's vertical reaction, up positive
        double roller_y;  // the roller's
    } cases[] = {
        {"long beam", ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 2468.25, 0)}, {beam_member(1, 1, 2)},
                                          {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                          {point_load(1, 1, 1234.375, 12345.67)}),
         12345.67 - 12345.67 * 1234.375 / 2468.25, 12345.67 * 1234.375 / 2468.25},
        {"short beam, large load", ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 7.3, 0)}, {beam_member(1, 1, 2)},
                                                       {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                                       {point_load(1, 1, 1.125, 12345.67)}),
         12345.67 - 12345.67 * 1.125 / 7.3, 12345.67 * 1.125 / 7.3},
        {"portal", ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 12.34375), ms::Node(3, 10, 12.34375),
                                        ms::Node(4, 10, 0)},
                                       {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)},
                                       {ms::Support(1, "pin"), ms::Support(4, "roller")},
                                       {ms::NodalLoad(1, 2, 4000.0, 0.0)}),
         -4937.5, 4937.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Solved s = solve(c.model, "classical_equilibrium");
        ASSERT_TRUE(s.result.ok) << s.result.message;
        EXPECT_NEAR(s.result.reaction(1, "Ry"), c.pin_y, 1e-6 * c.roller_y);
        check_reaction_steps(s, c.name);
        // The answer as printed is the hand value to its two decimals.
        bool found = false;
        for (const Equation& e : lines_of(s.doc, "reactions"))
            if (e.role == "result" && e.latex.find(" = " + solution::numbers::num(c.roller_y)) != std::string::npos)
                found = true;
        EXPECT_TRUE(found) << c.name << ": no line gives " << solution::numbers::num(c.roller_y);
    }
    // Seeded beams of spans and load places in eighths of a metre with four
    // figures before the point, under loads of up to seven figures.
    std::uint64_t state = 0x5EEDu;
    const auto next = [&state](std::uint64_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % n;
    };
    for (int k = 0; k < 12; ++k) {
        const double L = 1000.0 + 0.125 * double(next(72000));
        const double a = 0.125 * double(1 + next(std::uint64_t(L / 0.125) - 1));
        const double P = 1000.0 + 0.01 * double(next(9900000));
        const std::string what = "beam of " + solution::numbers::plain(L, 3) + " m, " +
                                 solution::numbers::plain(P, 2) + " kN at " + solution::numbers::plain(a, 3) + " m";
        SCOPED_TRACE(what);
        const Solved s = solve(ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, L, 0)}, {beam_member(1, 1, 2)},
                                                   {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                                   {point_load(1, 1, a, P)}),
                               "classical_equilibrium");
        ASSERT_TRUE(s.result.ok) << s.result.message;
        EXPECT_NEAR(s.result.reaction(1, "Ry"), P * (L - a) / L, 1e-9 * P);
        check_reaction_steps(s, what);
    }
}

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

namespace {

// An unsymmetric gable: A (0, 0) fixed, B (0, 4), apex C (3, 6), D (8, 4),
// E (8, 2) fixed; 10 kN/m normal to each rafter.  The fixed-end moments
// wL²/12 are 10·13/12 = 10.8333… on BC and 10·29/12 = 24.1667… on CD, each
// printed in the table and again as the constant of its slope-deflection
// line: with the same figures in both.
TEST(PrintedEquations, AFixedEndMomentReadsAlikeInItsTableAndItsSlopeDeflectionLine) {
    const double r13 = std::sqrt(13.0), r29 = std::sqrt(29.0);
    const ms::StructuralModel m(
        {ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 8, 2), ms::Node(4, 8, 4), ms::Node(5, 3, 6)},
        {ms::Member(1, 1, 2), ms::Member(2, 3, 4), ms::Member(3, 2, 5), ms::Member(4, 5, 4)},
        {ms::Support(1, "fixed"), ms::Support(3, "fixed")}, {},
        {ms::MemberLoad(1, 3, "linear", 0.0, r13, 2.0 / r13, -3.0 / r13, 0.0, 10.0, 10.0),
         ms::MemberLoad(2, 4, "linear", 0.0, r29, -2.0 / r29, -5.0 / r29, 0.0, 10.0, 10.0)});
    const Solved s = solve(m, "slope_deflection");
    const auto labels = solution::labels::make_labels(m);
    const core::Value& fem = table_of(s.doc, "slope_deflection", "Fixed-end moments");
    std::map<std::string, std::pair<std::string, std::string>> table;  // member → (near, far)
    for (const core::Value& row : fem.get("rows").as_list()) {
        const auto& cells = row.as_list();
        table[cells[0].as_text()] = {cells[3].as_text(), cells[4].as_text()};
    }
    int compared = 0;
    for (const auto& section : s.doc.sections) {
        if (section.key != "slope_deflection") continue;
        for (const auto& st : section.steps) {
            for (const Equation& e : st.equations) {
                if (e.role != "substituted") continue;
                for (const int member : {3, 4}) {
                    const std::string name = labels.m(member);
                    for (const bool near : {true, false}) {
                        const std::string end = "M_{" + (near ? name : std::string{name[1], name[0]}) + "} = ";
                        if (!starts_with(e.latex, end)) continue;
                        std::string constant = e.latex.substr(end.size());
                        constant = constant.substr(0, constant.find(' '));
                        std::string want = near ? table[name].first : table[name].second;
                        if (starts_with(want, "\u2212")) want = "-" + want.substr(3);
                        EXPECT_EQ(constant, want) << e.latex;
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 4);
}

}  // namespace

namespace {

// A 6 m simple beam of two members meeting at B (3 m), each under 2 kN/m,
// so that the load runs on across B: by hand M = 6x − x², EI θ = 3x² − x³/3
// + C₁ and EI v = x³ − x⁴/12 + C₁x + C₂, with no bracket at B, where the
// end of the one load and the start of the other cancel.  Under 4 kN/m on
// BC they do not, +1.000⟨x − 3.00⟩² − 2.000⟨x − 3.00⟩², and are written.
TEST(PrintedEquations, MacaulayFormWritesNoBracketsThatCancel) {
    struct Case {
        double w2;
        std::vector<std::string> lines;  // M(x), EI θ(x), EI v(x)
    };
    const std::vector<Case> cases = {
        {2.0,
         {"M(x) = -1.000x^{2} + 6.000x", "EI\\,\\theta(x) = -0.333333x^{3} + 3.000x^{2} + C_1",
          "EI\\,v(x) = -0.0833333x^{4} + 1.000x^{3} + C_1 x + C_2"}},
        {4.0, {}},
    };
    for (const Case& c : cases) {
        const ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 6, 0)},
                                    {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3)},
                                    {ms::Support(1, "pin"), ms::Support(3, "roller")}, {},
                                    {test_support::udl(1, 1, 3, 2), test_support::udl(2, 2, 3, c.w2)});
        const Solved s = solve(m, "classical_equilibrium", "double_integration");
        std::vector<std::string> lines;
        for (const auto& section : s.doc.sections) {
            if (section.key != "deflection") continue;
            for (const auto& st : section.steps) {
                for (const Equation& e : st.equations) {
                    if (starts_with(e.latex, "M(x) = ") || starts_with(e.latex, "EI\\,\\theta(x) = ") ||
                        starts_with(e.latex, "EI\\,v(x) = "))
                        lines.push_back(e.latex);
                }
            }
        }
        ASSERT_GE(lines.size(), 3u) << "w2 = " << c.w2;
        lines.resize(3);
        if (!c.lines.empty()) {
            EXPECT_EQ(lines, c.lines);
        } else {
            EXPECT_NE(lines[0].find("+ 1.000\\langle x - 3.00 \\rangle^{2} - 2.000\\langle x - 3.00 \\rangle^{2}"),
                      std::string::npos)
                << lines[0];
        }
    }
}

}  // namespace
