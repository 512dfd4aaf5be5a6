// The force method and the three-moment equation end to end through the
// analysis commands: the same continuous beam gives the same support moment
// by all four codes as by the matrix stiffness method, and each passes the
// matrix cross-check.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/commands.hpp"
#include "model/structure.hpp"

namespace {

namespace ac = app::commands;
using namespace model::structure;

// Pin A (x 0), rollers B (8) and C (14), 15 kN/m on both spans, EI 16 000.
StructuralModel two_spans() {
    auto m = [](int id, int i, int j) {
        return Member(id, i, j, "auto", false, false, 2.0e8, 0.01, 8.0e-5);
    };
    return StructuralModel({Node(1, 0, 0), Node(2, 8, 0), Node(3, 14, 0)}, {m(1, 1, 2), m(2, 2, 3)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                           {MemberLoad(1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 15.0, 15.0),
                            MemberLoad(2, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 15.0, 15.0)});
}

TEST(ForceAndThreeMoment, TwoSpanBeamAgreesWithTheStiffnessMethod) {
    // X1 = By = 2135/16 = 133.44 kN; hogging 97.50 kN·m at B.
    const StructuralModel model = two_spans();
    const auto cls = ac::classify(model);
    const auto stiff = ac::run_analysis(model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(stiff->ok) << stiff->message;
    EXPECT_NEAR(stiff->end_forces.at(1).M_j, -97.5, 1e-6);

    for (const char* code : {"force_method", "flexibility_matrix", "castigliano", "three_moment"}) {
        SCOPED_TRACE(code);
        const auto r = ac::run_analysis(model, code, std::nullopt, std::nullopt, cls);
        ASSERT_TRUE(r->ok) << r->message;
        EXPECT_EQ(r->primary_method, code);
        EXPECT_NEAR(r->end_forces.at(1).M_j, stiff->end_forces.at(1).M_j, 1e-6);
        EXPECT_NEAR(r->end_forces.at(2).M_i, stiff->end_forces.at(2).M_i, 1e-6);
        EXPECT_NEAR(r->reaction(2, "Rn"), 133.4375, 1e-9);
        ASSERT_TRUE(r->crosscheck.has_value());
        EXPECT_TRUE(r->crosscheck->passed);
        EXPECT_TRUE(r->checks.get("all_satisfied").as_bool());
        EXPECT_NO_THROW(ac::build_solution(model, *r, "student", cls));
    }
}

TEST(ForceAndThreeMoment, TwoHingedPortalByCastigliano) {
    // h 3, L 9, equal EI, 20 kN/m on the beam: X1 = −405/11 = −36.82 kN at
    // the right base.
    auto m = [](int id, int i, int j) {
        return Member(id, i, j, "auto", false, false, 2.0e8, 0.01, 8.0e-5);
    };
    const StructuralModel model(
        {Node(1, 0, 0), Node(2, 0, 3), Node(3, 9, 3), Node(4, 9, 0)},
        {m(1, 1, 2), m(2, 2, 3), m(3, 3, 4)}, {Support(1, "pin"), Support(4, "pin")}, {},
        {MemberLoad(1, 2, "linear", 0.0, 9.0, 0.0, -1.0, 0.0, 20.0, 20.0)});
    const auto r = ac::run_analysis(model, "castigliano");
    ASSERT_TRUE(r->ok) << r->message;
    EXPECT_NEAR(r->reaction(4, "Rx"), -405.0 / 11.0, 1e-9);
    ASSERT_TRUE(r->crosscheck.has_value());
    EXPECT_TRUE(r->crosscheck->passed);
}

}  // namespace
