#include "solver/cable.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using solver::cable::CableDist;
using solver::cable::CableLoads;
using solver::cable::CablePoint;

constexpr double kTol = 1e-12;

CableLoads dists(std::vector<CableDist> pieces) { return CableLoads({}, std::move(pieces)); }

TEST(CableLoadsTest, EmptyRecordCarriesNothing) {
    const CableLoads none;
    for (double x : {0.0, 3.0, 10.0}) {
        EXPECT_EQ(none.q(x), 0.0);
        EXPECT_EQ(none.force_left(x), 0.0);
        EXPECT_EQ(none.force_left(x, true), 0.0);
        EXPECT_EQ(none.moment_left(x), 0.0);
    }
    EXPECT_TRUE(none.breaks().empty());
}

// Values checked by hand: a load's resultant and its moment about the section
// from its area and centroid.
TEST(CableLoadsTest, DistributedPieces) {
    struct Case {
        const char* name;
        CableLoads loads;
        double x;
        double q;
        double force;
        double moment;
    };
    const CableLoads uniform = dists({{0, 10, 2, 2, "linear"}});
    const CableLoads parabola = dists({{0, 10, 6, 6, "parabolic"}});
    // A parabolic piece never reads q2.
    const CableLoads parabola_q2 = dists({{0, 10, 6, 99, "parabolic"}});
    const CableLoads triangle = dists({{2, 6, 0, 8, "linear"}});
    const std::vector<Case> cases = {
        // 2 kN/m over 4 m: 8 kN at 2 m from the section.
        {"uniform inside", uniform, 4, 2, 8, 16},
        {"uniform at the end", uniform, 10, 2, 20, 100},
        {"uniform beyond", uniform, 10.5, 0, 20, 110},
        // Peak 6 over 10 m: 2/3·6·10 = 40 kN at mid-span.
        {"parabola whole", parabola, 10, 0, 40, 200},
        {"parabola half", parabola, 5, 6, 20, 37.5},
        {"parabola quarter", parabola, 2.5, 4.5, 2.5 * 2.5 * (1.2 - 0.08 * 2.5),
         2.5 * 2.5 * 2.5 * (0.4 - 0.02 * 2.5)},
        {"parabola ignores q2", parabola_q2, 5, 6, 20, 37.5},
        // Triangle 0 → 8 over [2, 6]: at x = 4 the part left is 4 kN at
        // 2/3 of the way from 2, lever 2/3 m.
        {"triangle inside", triangle, 4, 4, 4, 8.0 / 3.0},
        {"triangle before", triangle, 1, 0, 0, 0},
        // Whole triangle: 16 kN at x = 2 + 8/3, lever 9 − 14/3 = 13/3.
        {"triangle after", triangle, 9, 0, 16, 208.0 / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.loads.q(c.x), c.q, kTol);
        EXPECT_NEAR(c.loads.force_left(c.x), c.force, 1e-11);
        EXPECT_NEAR(c.loads.force_left(c.x, true), c.force, 1e-11);
        EXPECT_NEAR(c.loads.moment_left(c.x), c.moment, 1e-11);
    }
}

TEST(CableLoadsTest, TouchingAndOverlappingPiecesAdd) {
    const CableLoads touching = dists({{0, 2, 5, 5, "linear"}, {2, 4, 5, 5, "linear"}});
    EXPECT_EQ(touching.q(2), 10.0);  // both pieces count at the shared end
    EXPECT_EQ(touching.q(1.9), 5.0);
    EXPECT_NEAR(touching.force_left(4), 20.0, kTol);

    const CableLoads overlapping = dists({{0, 4, 1, 1, "linear"}, {2, 6, 3, 3, "linear"}});
    EXPECT_EQ(overlapping.q(3), 4.0);
    EXPECT_NEAR(overlapping.force_left(6), 4.0 + 12.0, kTol);

    // Any shape text but "parabolic" is linear.
    const CableLoads odd = dists({{0, 4, 0, 4, "triangular"}});
    EXPECT_NEAR(odd.q(1), 1.0, kTol);
    EXPECT_NEAR(odd.force_left(4), 8.0, kTol);
}

TEST(CableLoadsTest, PointLoadAtTheSection) {
    const CableLoads one({{3, 10}});
    EXPECT_EQ(one.force_left(3), 0.0);
    EXPECT_EQ(one.force_left(3, true), 10.0);
    EXPECT_EQ(one.force_left(3 + 2e-9), 10.0);
    EXPECT_EQ(one.force_left(3 + 0.5e-9), 0.0);
    EXPECT_EQ(one.force_left(3 + 0.5e-9, true), 10.0);
    EXPECT_EQ(one.force_left(3 - 0.5e-9, true), 10.0);
    EXPECT_EQ(one.force_left(2), 0.0);
    EXPECT_DOUBLE_EQ(one.moment_left(5), 20.0);
    EXPECT_EQ(one.moment_left(3), 0.0);  // zero lever arm
    EXPECT_EQ(one.q(3), 0.0);            // point loads have no intensity
}

TEST(CableLoadsTest, IntegrateAgainstAWeight) {
    // First moment about the left support of 2 kN/m over [0, 10]: 20 kN · 5 m.
    const CableLoads uniform = dists({{0, 10, 2, 2, "linear"}});
    EXPECT_NEAR(uniform._integrate(10, [](double xi) { return xi; }), 100.0, kTol);
    // Only the part up to x counts: 2·3²/2.
    EXPECT_NEAR(uniform._integrate(3, [](double xi) { return xi; }), 9.0, kTol);
    // Point loads are never integrated.
    const CableLoads point_only({{3, 10}});
    EXPECT_EQ(point_only._integrate(10, [](double) { return 1.0; }), 0.0);
}

TEST(CableLoadsTest, BreaksKeepRecordOrder) {
    const CableLoads loads({{3, 10}},
                           {{0, 10, 2, 2, "linear"}, {4, 8, 1, 1, "parabolic"}});
    EXPECT_EQ(loads.breaks(), (std::vector<double>{3, 0, 10, 4, 8}));
}

TEST(CableLoadsTest, PieceOfNoLengthIsLeftOut) {
    const CableLoads flat = dists({{5, 5, 3, 3, "linear"}});
    EXPECT_EQ(flat.q(5), 0.0);
    EXPECT_EQ(flat.force_left(10), 0.0);
    EXPECT_EQ(flat.moment_left(10), 0.0);
    EXPECT_EQ(flat.breaks(), (std::vector<double>{5, 5}));
}

}  // namespace
