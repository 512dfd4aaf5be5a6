// Reactions that equilibrium makes zero come out as exact zeros, however
// large the loads: a remainder within the equilibrium checks' tolerance is
// rounding, not a force a student should read or see drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solver/methods/entry.hpp"
#include "solver/result.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using test_support::beam_member;
using test_support::classification;
using test_support::udl;

// Two spans, 6 m and 4 m, pin at A and rollers at B and C, w downward on
// both: nothing pushes along the beam, so A_x = 0 exactly; the vertical
// reactions carry the 10·w of load.
StructuralModel two_span(double w, double push = 0.0) {
    std::vector<NodalLoad> joint_loads;
    if (push != 0.0) joint_loads.emplace_back(1, 2, push, 0.0);
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0), Node(3, 10, 0)}, {beam_member(1, 1, 2), beam_member(2, 2, 3)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, joint_loads,
                           {udl(1, 1, 6.0, w), udl(2, 2, 4.0, w)});
}

const char* const METHODS[] = {"direct_stiffness", "slope_deflection", "moment_distribution", "force_method",
                               "three_moment"};

TEST(ReactionNoise, RoundingUnderHugeLoadsIsAnExactZero) {
    // Before, A_x came out between 0.23 and 0.46 kN under 1e15 kN/m.
    for (const double w : {10.0, 1e15}) {
        for (const char* code : METHODS) {
            SCOPED_TRACE(std::string(code) + " w = " + std::to_string(w));
            const auto r = solver::methods::run(two_span(w), classification("beam", 1), code);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.reaction(1, "Rx"), 0.0);
            const double vertical = r.reaction(1, "Ry") + r.reaction(2, "Rn") + r.reaction(3, "Rn");
            EXPECT_NEAR(vertical, 10.0 * w, 1e-9 * 10.0 * w);
        }
    }
}

TEST(ReactionNoise, ASmallRealReactionStays) {
    // 1 N along the beam beside 10 kN/m: 1e-3 kN is far above the checks'
    // tolerance (1e-6 of the load scale), so A_x = −0.001 kN stays.
    for (const char* code : METHODS) {
        SCOPED_TRACE(code);
        const auto r = solver::methods::run(two_span(10.0, 1e-3), classification("beam", 1), code);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NEAR(r.reaction(1, "Rx"), -1e-3, 1e-9);
    }
}

}  // namespace
