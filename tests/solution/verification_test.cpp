// Verification, final answers, final tables and the deformed-shape section
// on hand-made results, with values worked by hand.

#include "solution/verification.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/member_fields.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solver/loads.hpp"
#include "solver/result.hpp"
#include "units.hpp"
#include "support/solution_ctx.hpp"

namespace {

namespace ms = model::structure;
namespace et = engine::types;
using solution::builder::Ctx;
using solver::deflection::Record;
using solver::deflection::ReportPoint;
using solver::result::AnalysisResult;
using solver::result::ReactionEntry;

const std::string KN = "\\ \\mathrm{kN}";
const std::string KNM = "\\ \\mathrm{kN \\cdot m}";

using test_support::UnitsGuard;

et::Classification cls_of(const std::string& stype) {
    return et::Classification(stype, "Test", "Stable", {}, et::Determinacy(3, 1, 2, 0, 0, 0, 0, ""),
                              {}, 1, {}, {}, {}, true);
}

// Simply supported 6 m beam, 20 kN down at 3 m (no section data).
ms::StructuralModel ss_beam() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {ms::Member(1, 1, 2)},
                               {{1, "pin"}, {2, "roller", 90.0}}, {},
                               {ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, 0.0, -1.0, 20.0)});
}

// Its solved result with the exact fields from A's end shear `ay`.
AnalysisResult ss_result(double ay = 10.0, double by = 10.0) {
    AnalysisResult r;
    r.ok = true;
    r.primary_method = "classical_equilibrium";
    r.reactions = {{1, "Rx", 0.0, std::nullopt}, {1, "Ry", ay, std::nullopt}, {2, "Rn", by, 90.0}};
    post::member_fields::EndForceMap ends;
    ends.insert_or_assign("N_i", 0.0);
    ends.insert_or_assign("V_i", ay);
    ends.insert_or_assign("M_i", 0.0);
    r.fields.insert_or_assign(
        1, post::member_fields::build_fields(solver::loads::local_loads(ss_beam(), 1), ends));
    return r;
}

// A context over `m` classified as a stable `stype` structure.
struct Fixture : test_support::CtxFixture {
    Fixture(ms::StructuralModel m, const std::string& stype, AnalysisResult r)
        : CtxFixture(std::move(m), cls_of(stype), std::move(r)) {}
};

std::vector<std::string> row(const core::Value& table, std::size_t k) {
    std::vector<std::string> out;
    for (const auto& c : table.get("rows").at(k).as_list()) out.push_back(c.as_text());
    return out;
}

TEST(Verification, ResidualBeyondTheRelativeBoundFailsAndIsShown) {
    // A_y = 10.35: ΣFy = 10.35 + 10 − 20 = 0.35 against 1e-6·(1 + 20 + 20.35).
    Fixture f(ss_beam(), "beam", ss_result(10.35));
    const auto s = solution::verification::verification_section(f.ctx, 9);
    EXPECT_EQ(s.key, "verification");
    EXPECT_EQ(s.heading, "STEP 9 \u2014 Verification");
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[0].equations.back().latex, "0 = 0");
    EXPECT_EQ(s.steps[1].title, "Vertical equilibrium");
    EXPECT_EQ(s.steps[1].equations[0].latex, "\\sum F_y = 0");
    EXPECT_EQ(s.steps[1].equations[0].role, "governing");
    EXPECT_EQ(s.steps[1].equations[1].role, "substituted");
    EXPECT_EQ(s.steps[1].equations[2].latex, "0.35 \\neq 0");
    EXPECT_EQ(s.steps[1].checks.at(0), (solution::schema::Check{"Not satisfied", false}));
    EXPECT_EQ(s.steps[2].title, "Moment equilibrium about B");
    EXPECT_EQ(s.steps[2].equations[0].latex, "\\sum M_{B} = 0");
    EXPECT_FALSE(f.ctx.gates.at("verification"));

    // A residual under 0.05 prints in the exponent form: 0.01 → 1.000×10⁻².
    Fixture g(ss_beam(), "beam", ss_result(10.01));
    const auto t = solution::verification::verification_section(g.ctx, 9);
    EXPECT_EQ(t.steps[1].equations[2].latex, "1.000 \\times 10^{-2} \\neq 0");
}

TEST(Verification, CrossCheckStepIsForInstructorsOnly) {
    AnalysisResult r = ss_result();
    r.crosscheck = solver::result::Crosscheck{true, 0.00225, 8, 40.0};
    Fixture f(ss_beam(), "beam", r);
    const auto s = solution::verification::verification_section(f.ctx, 1);
    ASSERT_EQ(s.steps.size(), 4u);
    EXPECT_EQ(s.steps[3].title, "Independent check (instructor)");
    EXPECT_EQ(s.steps[3].explanation,
              "The same structure was analysed independently by the matrix stiffness method "
              "(axially rigid members). Largest difference in reactions and end forces: 2.250 "
              "\u00D7 10\u207B\u00B3.");
    EXPECT_EQ(s.steps[3].modes, solution::schema::INSTRUCTOR_MODES);
    EXPECT_TRUE(f.ctx.gates.at("verification"));

    r.crosscheck->max_difference = 0.0;
    Fixture g(ss_beam(), "beam", r);
    const std::string zero =
        solution::verification::verification_section(g.ctx, 1).steps[3].explanation;
    EXPECT_TRUE(zero.ends_with("end forces: 0.")) << zero;
}

TEST(Verification, MomentPointIsTheSupportFarthestRightFirstListedOnTie) {
    // Cantilever fixed at A (x = 0): moments about A with M_A coefficient 1.
    const ms::StructuralModel cant({{1, 0.0, 0.0}, {2, 3.0, 0.0}}, {ms::Member(1, 1, 2)},
                                   {{1, "fixed"}}, {ms::NodalLoad(1, 2, 0.0, -10.0)});
    AnalysisResult r;
    r.reactions = {{1, "Rx", 0.0, {}}, {1, "Ry", 10.0, {}}, {1, "Mz", 30.0, {}}};
    Fixture f(cant, "beam", r);
    const auto s = solution::verification::verification_section(f.ctx, 1);
    EXPECT_EQ(s.steps[2].title, "Moment equilibrium about A");
    EXPECT_EQ(s.steps[2].equations[2].latex, "0 = 0");
    EXPECT_TRUE(f.ctx.gates.at("verification"));

    // In US units the check is written in kip and ft: 10 kN = 2.25 kip at
    // 3 m = 9.84 ft, M_A = 30 kN·m = 22.13 kip·ft.  Those figures would sum
    // to 22.13 − 22.14 = −0.01, so the moment check carries more:
    // 22.1269 − 2.24809 × 9.84252 = 0.0000.
    UnitsGuard us("US");
    Fixture g(cant, "beam", r);
    const auto u = solution::verification::verification_section(g.ctx, 1);
    EXPECT_EQ(u.steps[1].equations[1].latex, "(2.25) - 2.25 = 0");
    EXPECT_EQ(u.steps[2].equations[1].latex, "(22.1269) - 2.24809(9.84252) = 0");
    EXPECT_EQ(u.steps[2].equations[2].latex, "0 = 0");
    EXPECT_TRUE(g.ctx.gates.at("verification"));
}

TEST(FinalAnswers, TypedDeflectionRecordAndItsSymbolicForm) {
    AnalysisResult r = ss_result();
    Record d;
    d.method = "double_integration";
    d.ok = true;
    d.max = ReportPoint{3.0, -0.005625};  // PL³/48EI with EI = 16 000
    r.deflection = d;
    {
        Fixture f(ss_beam(), "beam", r);
        const auto a = solution::verification::final_answers(f.ctx);
        EXPECT_EQ(a.back(),
                  "\\delta_{max} = 5.625\\ \\mathrm{mm}\\ \\mathrm{(downward)}\\ \\mathrm{at}\\ x = 3.00\\ \\mathrm{m}");
    }
    r.deflection->symbolic = true;
    r.deflection->max = ReportPoint{3.0, -90.0};  // PL³/48 = 90 kN·m³ over EI
    {
        Fixture f(ss_beam(), "beam", r);
        EXPECT_EQ(
            solution::verification::final_answers(f.ctx).back(),
            "\\delta_{max} = \\frac{90.00\\ \\mathrm{kN \\cdot m^{3}}}{EI}\\ \\mathrm{(downward)}\\ \\mathrm{at}\\ x "
            "= 3.00\\ \\mathrm{m}");
    }
    // A unit-load record with only "max", a refusal and the displacement
    // method's record give no deflection line.
    for (const char* method : {"unit_load", "from_displacement_method"}) {
        r.deflection->method = method;
        Fixture f(ss_beam(), "beam", r);
        EXPECT_EQ(solution::verification::final_answers(f.ctx).back().substr(0, 11), "|V|_{max} =")
            << method;
    }
    r.deflection = Record::refusal("double_integration", "No.");
    Fixture f(ss_beam(), "beam", r);
    EXPECT_EQ(solution::verification::final_answers(f.ctx).size(), 5u);
}

// Two equal 6 m spans A–B–C with the same point load `P` at each midspan
// (P > 0 down): mirror images, so each span's moment peaks at 3·V at 3 m
// from its left end.  Span BC's end shear is AB's times `factor`, which
// stands for the last bits a solve leaves to rounding (or for a real
// difference).
ms::StructuralModel two_spans(double P) {
    return ms::StructuralModel(
        {{1, 0.0, 0.0}, {2, 6.0, 0.0}, {3, 12.0, 0.0}}, {ms::Member(1, 1, 2), ms::Member(2, 2, 3)},
        {{1, "pin"}, {2, "roller", 90.0}, {3, "roller", 90.0}}, {},
        {ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, 0.0, -1.0, P),
         ms::MemberLoad(2, 2, "point", 3.0, std::nullopt, 0.0, -1.0, P)});
}

AnalysisResult two_spans_result(const ms::StructuralModel& m, double V, double factor) {
    AnalysisResult r;
    r.ok = true;
    r.primary_method = "classical_equilibrium";
    r.reactions = {{1, "Rx", 0.0, std::nullopt}, {1, "Ry", V, std::nullopt}, {2, "Rn", 2.0 * V, 90.0},
                   {3, "Rn", V, 90.0}};
    for (const auto& [id, v] : {std::pair{1, V}, std::pair{2, V * factor}}) {
        post::member_fields::EndForceMap ends;
        ends.insert_or_assign("N_i", 0.0);
        ends.insert_or_assign("V_i", v);
        ends.insert_or_assign("M_i", 0.0);
        r.fields.insert_or_assign(id, post::member_fields::build_fields(solver::loads::local_loads(m, id), ends));
    }
    return r;
}

TEST(FinalAnswers, LargestMomentNamesTheFirstMemberAmongThoseEqualAsPrinted) {
    struct Case {
        const char* what;
        double P;        // load at each midspan (down when positive)
        double factor;   // BC's end shear over AB's
        std::string line;
    };
    // 3 · 10 kN = 30.00 kN·m in each span.
    const std::vector<Case> cases = {
        {"BC larger in the last bits", 20.0, 1.0 + 1e-13, "M_{max}^{+} = 30.00" + KNM + "\\ \\mathrm{(member\\ AB)}"},
        {"BC smaller in the last bits", 20.0, 1.0 - 1e-13, "M_{max}^{+} = 30.00" + KNM + "\\ \\mathrm{(member\\ AB)}"},
        {"exactly equal", 20.0, 1.0, "M_{max}^{+} = 30.00" + KNM + "\\ \\mathrm{(member\\ AB)}"},
        {"BC larger by a printed digit", 20.0, 1.0 + 4e-4, "M_{max}^{+} = 30.01" + KNM + "\\ \\mathrm{(member\\ BC)}"},
        {"hogging, BC larger in the last bits", -20.0, 1.0 + 1e-13, "M_{max}^{-} = -30.00" + KNM + "\\ \\mathrm{(member\\ AB)}"},
        {"hogging, BC larger by a printed digit", -20.0, 1.0 + 4e-4, "M_{max}^{-} = -30.01" + KNM + "\\ \\mathrm{(member\\ BC)}"},
    };
    for (const Case& c : cases) {
        const ms::StructuralModel m = two_spans(c.P);
        Fixture f(m, "beam", two_spans_result(m, c.P / 2.0, c.factor));
        const std::vector<std::string> answers = solution::verification::final_answers(f.ctx);
        std::vector<std::string> largest;
        for (const std::string& a : answers)
            if (a.starts_with("M_{max}")) largest.push_back(a);
        EXPECT_EQ(largest, std::vector<std::string>{c.line}) << c.what;
    }
}

TEST(FinalAnswers, NeverThrowsWithoutFieldsAndConvertsToUsUnits) {
    AnalysisResult r = ss_result();
    r.fields = {};
    Fixture f(ss_beam(), "beam", r);
    EXPECT_EQ(solution::verification::final_answers(f.ctx),
              (std::vector<std::string>{"A_x = 0" + KN, "A_y = 10.00" + KN, "B_y = 10.00" + KN}));

    UnitsGuard us("US");
    AnalysisResult kip = ss_result(44.48222, 44.48222);
    Fixture g(ss_beam(), "beam", kip);
    EXPECT_EQ(solution::verification::final_answers(g.ctx)[1], "A_y = 10.00\\ \\mathrm{kip}");
}

TEST(FinalAnswers, TrussForceStatesAndSymbolicUnitLoad) {
    const ms::StructuralModel truss(
        {{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
        {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"), ms::Member(3, 2, 3, "truss")},
        {{1, "pin"}, {2, "roller", 90.0}});
    AnalysisResult r;
    r.axial.insert_or_assign(1, 1e-9);   // zero force (bound is strict)
    r.axial.insert_or_assign(2, -12.5);  // member 3 absent: zero force
    Record d;
    d.method = "unit_load";
    d.ok = true;
    d.symbolic = true;
    d.value = -40.0;
    // A downward unit load: −40/AE is 40/AE upward.
    solver::deflection::UnitLoad ul;
    ul.direction = {0.0, -1.0};
    d.payload = ul;
    r.deflection = d;
    Fixture f(truss, "truss", r);
    EXPECT_EQ(solution::verification::final_answers(f.ctx),
              (std::vector<std::string>{"F_{AB} = 0" + KN + "\\ \\mathrm{(zero\\ force)}",
                                        "F_{AC} = 12.50" + KN + "\\ (C)",
                                        "F_{BC} = 0" + KN + "\\ \\mathrm{(zero\\ force)}",
                                        "|\\Delta| = \\frac{40.00\\ \\mathrm{kN \\cdot m}}{AE}\\ \\mathrm{(upward)}"}));
    const auto tables = solution::verification::final_tables(f.ctx);
    ASSERT_EQ(tables.size(), 1u);  // no reactions: only the member forces
    EXPECT_EQ(tables[0].get("title").as_text(), "Table 1: Member forces");
    EXPECT_EQ(tables[0].get("caption").as_text(), "");
    EXPECT_EQ(row(tables[0], 1), (std::vector<std::string>{"AC", "12.50", "Compression"}));
    EXPECT_EQ(row(tables[0], 0), (std::vector<std::string>{"AB", "0", "Zero force"}));
}

TEST(FinalTables, ReactionDirectionsAndTheEiTable) {
    AnalysisResult r = ss_result();
    r.reactions = {{1, "Rx", -1e-12, {}},
                   {1, "Ry", -25.0, {}},
                   {2, "Rn", -5.0, 30.0},
                   {2, "Mz", 0.0, {}},
                   {1, "Mz", -40.0, {}}};
    // Fields with a deflection everywhere, E and I not assigned.
    auto f1 = r.fields.at(1);
    f1.v = f1.M;
    r.fields.insert_or_assign(1, f1);
    r.record.as_map().insert_or_assign("displacements_real", core::Value(false));
    Fixture f(ss_beam(), "beam", r);
    const auto t = solution::verification::final_tables(f.ctx);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(row(t[0], 0), (std::vector<std::string>{"A", "Ax", "0", "kN", "\u2014"}));
    EXPECT_EQ(row(t[0], 1), (std::vector<std::string>{"A", "Ay", "25.00", "kN", "downward"}));
    EXPECT_EQ(row(t[0], 2)[4], "at -150.0\u00B0 from the +x axis");
    // A zero moment has no sense, as a zero force has none.
    EXPECT_EQ(row(t[0], 3), (std::vector<std::string>{"B", "MB", "0", "kN\u00B7m", "\u2014"}));
    EXPECT_EQ(row(t[0], 4),
              (std::vector<std::string>{"A", "MA", "40.00", "kN\u00B7m", "clockwise"}));
    EXPECT_EQ(t[3].get("title").as_text(), "Table 4: Deflection");
    EXPECT_EQ(t[3].get("columns").at(3).as_text(), "EI\u00B7v (kN\u00B7m\u00B3)");
    EXPECT_EQ(row(t[3], 1), (std::vector<std::string>{"", "Midspan", "3.00", "30.00"}));
    for (const auto& table : t) EXPECT_EQ(table.get("width_frac").as_number(), 0.7);

    UnitsGuard us("US");
    const auto u = solution::verification::final_tables(f.ctx);
    EXPECT_EQ(u[1].get("columns").at(2).as_text(), "x (ft)");
    EXPECT_EQ(u[1].get("columns").at(3).as_text(), "Shear (kip)");
    EXPECT_EQ(u[2].get("columns").at(3).as_text(), "Moment (kip\u00B7ft)");
    // EI·v = 30 kN·m³ at midspan = 30 / 0.125960 = 238.17 kip·ft³.
    EXPECT_EQ(u[3].get("columns").at(3).as_text(), "EI\u00B7v (kip\u00B7ft\u00B3)");
    EXPECT_EQ(row(u[3], 1), (std::vector<std::string>{"", "Midspan", "9.84", "238.17"}));
}

TEST(DeformedSection, NoDisplacementsStillGivesTheSectionAndGate) {
    AnalysisResult r = ss_result();
    r.record.as_map().insert_or_assign("displacements_real", core::Value(false));
    Fixture f(ss_beam(), "beam", r);
    f.ctx.fig_no = 4;
    const auto s = solution::verification::deformed_section(f.ctx, 6);
    EXPECT_EQ(s.key, "deformed");
    EXPECT_EQ(s.heading, "STEP 6 \u2014 Deformed Shape");
    ASSERT_EQ(s.steps.size(), 1u);
    EXPECT_EQ(s.steps[0].title, "Deformed shape");
    EXPECT_EQ(s.steps[0].explanation,
              "The original geometry is drawn thin; the deformed shape is drawn with a "
              "magnification of 0\u00D7. The magnification affects the drawing only, not the "
              "calculated values. Because E and I are not assigned, the drawing shows the shape "
              "only.");
    EXPECT_EQ(s.steps[0].figure->caption, "Figure 5. Deformed shape.");
    EXPECT_EQ(s.steps[0].figure->kind, "deflected");
    EXPECT_NE(s.steps[0].figure->scene.find("deformed"), nullptr);
    EXPECT_TRUE(f.ctx.gates.at("deformed_shape"));
}

}  // namespace
