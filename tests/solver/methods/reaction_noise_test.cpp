// Reactions that equilibrium makes zero come out as exact zeros, however
// large the loads: a remainder within the equilibrium checks' tolerance is
// rounding, not a force a student should read or see drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solver/matrix.hpp"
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

namespace {

// An n × n-bay plane moment frame: bays 6 m, storeys 3.5 m, fixed bases;
// every floor takes 10 kN along +X at its left joint and every beam 10 kN/m
// downward, all members E = 200 GPa, A = 8000 mm², I = 80 × 10⁶ mm⁴.
StructuralModel square_frame(int n) {
    constexpr double E = 200e6, A = 8e-3, I = 80e-6;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<Support> supports;
    std::vector<NodalLoad> joint_loads;
    std::vector<MemberLoad> member_loads;
    const auto id = [n](int level, int col) { return level * (n + 1) + col + 1; };
    for (int lv = 0; lv <= n; ++lv)
        for (int c = 0; c <= n; ++c) nodes.emplace_back(id(lv, c), 6.0 * c, 3.5 * lv);
    int mid = 1;
    for (int lv = 0; lv < n; ++lv)
        for (int c = 0; c <= n; ++c) members.push_back(beam_member(mid++, id(lv, c), id(lv + 1, c), E, A, I));
    for (int lv = 1; lv <= n; ++lv) {
        joint_loads.emplace_back(lv, id(lv, 0), 10.0, 0.0);
        for (int c = 0; c < n; ++c) {
            member_loads.push_back(udl(mid, mid, 6.0, 10.0));
            members.push_back(beam_member(mid++, id(lv, c), id(lv, c + 1), E, A, I));
        }
    }
    for (int c = 0; c <= n; ++c) supports.emplace_back(id(0, c), "fixed");
    return StructuralModel(nodes, members, supports, joint_loads, member_loads);
}

// Every reaction of the analysis is the plain stiffness solution's, the
// base moments included: the loads on the thousands of other members say
// nothing about the rounding at one base.  Returns the moment at the first
// base.
double expect_reactions_of_plain_solve(int n) {
    const StructuralModel model = square_frame(n);
    const auto ref = solver::matrix::solve(model, "frame");
    EXPECT_TRUE(ref.ok) << ref.message;
    const auto r = solver::methods::run(model, classification("frame", 3 * n * n), "direct_stiffness");
    EXPECT_TRUE(r.ok) << r.message;
    if (!ref.ok || !r.ok) return 0.0;
    EXPECT_EQ(r.reactions.size(), ref.reactions.size());
    int base_moments = 0;
    for (const auto& e : ref.reactions) {
        SCOPED_TRACE("joint " + std::to_string(e.node) + " " + e.component);
        if (e.component == "Mz") {
            ++base_moments;
            EXPECT_GT(std::abs(e.value), 1.0);  // a real moment at every base
        }
        EXPECT_NEAR(r.reaction(e.node, e.component), e.value, 1e-9 * std::abs(e.value));
    }
    EXPECT_EQ(base_moments, n + 1);
    return r.reaction(1, "Mz");
}

TEST(ReactionNoise, LargeFrameKeepsItsBaseMoments) {
    // Before, 40 of the 41 base moments of the 40 × 40 frame were written 0.
    expect_reactions_of_plain_solve(40);
}

TEST(ReactionNoise, LargeFrameKeepsItsBaseMomentsAtFiftyBays) {
    // Before, all 51 base moments (14.12 to 24.78 kN·m) were written 0.
    EXPECT_NEAR(std::abs(expect_reactions_of_plain_solve(50)), 14.1221526, 1e-7);
}

}  // namespace
