// The hinge condition at a support that holds its members by a pin: beam
// A–B of 8 m, A at (0, 0), B at (8, 0) on a roller, 15 kN/m downward over
// the whole span.  When every member end at A is released (or the member
// is a truss bar), the members are a portion of their own even though they
// are the whole structure, and its moment about A leaves A's reactions out:
//     8 B_y − 120 · 4 = 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "support/solution_ctx.hpp"

namespace {

namespace ms = model::structure;
namespace et = engine::types;

ms::StructuralModel beam(const std::string& support_at_a, bool released_at_a, const std::string& role = "auto") {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 8.0, 0.0}},
                               {ms::Member(1, 1, 2, role, released_at_a, false)},
                               {{1, support_at_a}, {2, "roller", 90.0}}, {},
                               {ms::MemberLoad(1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 15.0, 15.0)});
}

std::vector<solution::equations::LinEq> hinge_equations(const ms::StructuralModel& m) {
    test_support::CtxFixture f(
        m,
        et::Classification("beam", "Beam", "Stable", {}, et::Determinacy(4, 1, 2, 1, 0, 0, 0, ""), {}, 1, {}, {},
                           {}, true, false),
        solver::result::AnalysisResult{});
    return solution::builder::hinge_side_equations(
        f.ctx, solution::equations::reaction_unknowns(f.model, f.ctx.labels));
}

TEST(HingeAtAFixedSupport, ReleasedMemberEndGivesTheConditionWithoutTheCouple) {
    for (const auto& m : {beam("fixed", true), beam("fixed", false, "truss")}) {
        const auto eqs = hinge_equations(m);
        ASSERT_EQ(eqs.size(), 1u);
        const auto& eq = eqs[0];
        EXPECT_EQ(eq.kind, "M");
        EXPECT_EQ(eq.about, "A");
        EXPECT_EQ(eq.body, "portion AB");
        EXPECT_EQ(eq.governing, "\\sum M_{A}^{AB} = 0");
        ASSERT_EQ(eq.coefs.size(), 1u);
        EXPECT_NEAR(eq.coefs.at("Rn@2"), 8.0, 1e-12);
        EXPECT_NEAR(eq.constant(), -480.0, 1e-9);  // 120 kN at 4 m, clockwise
    }
}

TEST(HingeAtAFixedSupport, NoConditionWhereItSaysNothingNew) {
    // A rigid end at the fixed support: no hinge.  A pin support: the
    // condition would repeat the moment sum about A.
    EXPECT_TRUE(hinge_equations(beam("fixed", false)).empty());
    EXPECT_TRUE(hinge_equations(beam("pin", true)).empty());
    // A second, rigid member at A carries the couple into the structure.
    const ms::StructuralModel two({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 0.0, 3.0}},
                                  {ms::Member(1, 1, 2, "auto", true, false), ms::Member(2, 1, 3),
                                   ms::Member(3, 3, 2)},
                                  {{1, "fixed"}, {2, "roller", 90.0}});
    EXPECT_TRUE(hinge_equations(two).empty());
}

}  // namespace
