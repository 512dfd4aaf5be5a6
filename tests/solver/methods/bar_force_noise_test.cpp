// A bar force that is zero to the solution's precision comes out as an
// exact zero, a zero-force member, however long the truss and however its
// bars' stiffnesses differ; a small real force beside large ones stays.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solver/methods/entry.hpp"
#include "solver/result.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using test_support::classification;

// A Warren truss of `panels` panels on a pin and a roller, each bottom-chord
// panel split at its middle by a joint M hung from the top joint above it
// (two collinear chord bars and a vertical meet there).  Loads act at the
// top joints only, but for `small` kN at the first M: at every other M, by
// hand, the vertical is a zero-force member, and the first M's vertical
// carries exactly `small` in tension.
struct Hung {
    StructuralModel model;
    std::vector<int> zero_bars;  // the verticals of the unloaded M joints
    int small_bar = 0;           // the first M's vertical
};

Hung hung_warren(std::mt19937& rng, double small) {
    std::uniform_int_distribution<int> panels_of(4, 14);
    std::uniform_real_distribution<double> panel_of(1.5, 5.0), height_of(1.0, 6.0), load_of(5.0, 200.0),
        area_of(1e-3, 2e-2);
    const int n = panels_of(rng);
    const double panel = panel_of(rng), height = height_of(rng);
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<NodalLoad> loads;
    const auto node = [&](double x, double y) {
        nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, y);
        return nodes.back().id();
    };
    const auto member = [&](int i, int j) {
        members.emplace_back(static_cast<int>(members.size()) + 1, i, j, "truss", false, false, 200e6, area_of(rng),
                             std::nullopt);
        return members.back().id();
    };
    std::vector<int> bottom, mid, top;
    for (int k = 0; k <= n; ++k) bottom.push_back(node(k * panel, 0.0));
    for (int k = 0; k < n; ++k) mid.push_back(node((k + 0.5) * panel, 0.0));
    for (int k = 0; k < n; ++k) top.push_back(node((k + 0.5) * panel, height));
    std::vector<int> zero_bars;
    int small_bar = 0;
    for (int k = 0; k < n; ++k) {
        member(bottom[k], mid[k]);
        member(mid[k], bottom[k + 1]);
        member(bottom[k], top[k]);
        member(top[k], bottom[k + 1]);
        const int vertical = member(mid[k], top[k]);
        if (k == 0) small_bar = vertical;
        else zero_bars.push_back(vertical);
        if (k > 0) member(top[k - 1], top[k]);
        loads.emplace_back(static_cast<int>(loads.size()) + 1, top[k], load_of(rng) - 100.0, -load_of(rng));
    }
    loads.emplace_back(static_cast<int>(loads.size()) + 1, mid[0], 0.0, -small);
    return Hung{StructuralModel(nodes, members, {Support(bottom.front(), "pin"), Support(bottom.back(), "roller")},
                                loads),
                zero_bars, small_bar};
}

TEST(BarForceNoise, AZeroForceMemberByHandIsAnExactZeroBySolution) {
    // Before, the unloaded verticals came out as rounding of either sign
    // (some 1e-14 kN) by the stiffness solution, drawn and printed as
    // tension or compression.
    std::mt19937 rng(20270104);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const double small = 1e-3;  // kN: 1 N, far above the rounding
        const Hung t = hung_warren(rng, small);
        const auto r = solver::methods::run(t.model, classification("truss", 0), "direct_stiffness");
        ASSERT_TRUE(r.ok) << r.message;
        for (const int bar : t.zero_bars) {
            SCOPED_TRACE("bar " + std::to_string(bar));
            EXPECT_EQ(r.axial.at(bar), 0.0);
            EXPECT_EQ(r.end_forces.at(bar).N_i, 0.0);
            EXPECT_EQ(r.end_forces.at(bar).N_j, 0.0);
        }
        EXPECT_NEAR(r.axial.at(t.small_bar), small, 1e-9);
        // The chords and diagonals carry the loads (a Warren truss has no
        // zero-force member of its own).
        int zeros = 0;
        for (const auto& [bar, N] : r.axial) zeros += N == 0.0;
        EXPECT_EQ(zeros, static_cast<int>(t.zero_bars.size()));
    }
}

}  // namespace
