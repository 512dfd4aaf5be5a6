#include "solver/cable.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace {

using solver::cable::CableDist;
using solver::cable::CableLoads;
using solver::cable::CablePoint;
using solver::cable::CableSample;
using solver::cable::CableSolution;
namespace sc = solver::cable;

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
    const CableLoads loads({{3, 10}}, {{0, 10, 2, 2, "linear"}, {4, 8, 1, 1, "parabolic"}});
    EXPECT_EQ(loads.breaks(), (std::vector<double>{3, 0, 10, 4, 8}));
}

TEST(CableLoadsTest, PieceOfNoLengthIsLeftOut) {
    const CableLoads flat = dists({{5, 5, 3, 3, "linear"}});
    EXPECT_EQ(flat.q(5), 0.0);
    EXPECT_EQ(flat.force_left(10), 0.0);
    EXPECT_EQ(flat.moment_left(10), 0.0);
    EXPECT_EQ(flat.breaks(), (std::vector<double>{5, 5}));
}

// ---------------------------------------------------------------------------
// Cable solution queries

CableSolution five_samples() {
    CableSolution c;
    c.H = 10.0;
    c.samples = {{0, 0, -5, 0},
                 {1, -1, -3, 1.4142},
                 {2, -1.5, -1, 2.5},
                 {2, -1.5, 4, 2.5},
                 {3, -0.5, 6, 3.9}};
    return c;
}

void expect_sample(const CableSample& got, const CableSample& want) {
    EXPECT_NEAR(got.x, want.x, 1e-12);
    EXPECT_NEAR(got.y, want.y, 1e-12);
    EXPECT_NEAR(got.V, want.V, 1e-12);
    EXPECT_NEAR(got.s, want.s, 1e-12);
}

TEST(CableSolutionTest, SidesAndInterpolation) {
    const CableSolution c = five_samples();
    EXPECT_EQ(c._index(2, "left"), 2u);
    EXPECT_EQ(c._index(2, "right"), 3u);
    EXPECT_EQ(c._index(5, "right"), 5u);
    expect_sample(c.state(2), {2, -1.5, 4, 2.5});
    expect_sample(c.state(2, "left"), {2, -1.5, -1, 2.5});
    expect_sample(c.state(2 + 0.5e-9, "left"), {2, -1.5, -1, 2.5});
    expect_sample(c.state(1.5), {1.5, -1.25, -2, 1.9571});
    expect_sample(c.state(2.5, "left"), {2.5, -1, 5, 3.2});
    expect_sample(c.state(2.5), {2.5, -1, 5, 3.2});
    expect_sample(c.state(-1), {0, 0, -5, 0});
    // Beyond the last sample the line through the last two goes on.
    expect_sample(c.state(3.5), {3.5, 0, 7, 4.6});
    EXPECT_EQ(c.y(2), -1.5);
    EXPECT_NEAR(c.y(1.5), -1.25, 1e-12);
    EXPECT_NEAR(c.tension(2), std::sqrt(116.0), 1e-12);
    EXPECT_NEAR(c.tension(2, "left"), std::sqrt(101.0), 1e-12);
    EXPECT_NEAR(c.max_tension().first, std::sqrt(136.0), 1e-12);
    EXPECT_EQ(c.max_tension().second, 3.0);
    EXPECT_EQ(c.lowest(), (std::pair<double, double>{2, -1.5}));
    EXPECT_EQ(c.length(), 3.9);
}

TEST(CableSolutionTest, TiesTakeTheFirstAndEmptyTablesAreAnError) {
    CableSolution c;
    c.H = 3.0;
    c.samples = {{0, 0, -4, 0}, {1, -1, 0, 1}, {2, 0, 4, 2}};
    EXPECT_EQ(c.max_tension(), (std::pair<double, double>{5, 0}));
    c.samples = {{0, 0, -1, 0}, {1, -1, 0, 1}, {2, -1, 0, 2}, {3, 0, 1, 3}};
    EXPECT_EQ(c.lowest(), (std::pair<double, double>{1, -1}));
    // Two samples at the last x give no line beyond it: the last one stands.
    c.samples = {{0, 0, -1, 0}, {1, 0, -1, 1}, {1, 0, 2, 1}};
    expect_sample(c.state(5), {1, 0, 2, 1});
    EXPECT_THROW(CableSolution{}.length(), core::IndexError);
    EXPECT_THROW(CableSolution{}.y(1.0), core::IndexError);
}

// ---------------------------------------------------------------------------
// Solver: checks and the parabolic cable

std::string refusal_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(CableSolverTest, RefusalsInOrder) {
    const std::string span(sc::MSG_SPAN), sag(sc::MSG_SAG), sag_x(sc::MSG_SAG_X),
        none(sc::MSG_NO_LOAD), tension(sc::MSG_TENSION);
    const CableLoads up({{4, -10}});
    const CableLoads at_supports({{0, 10}, {10, 10}});
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"span before sag", [] { sc::solve_shape("parabolic", 0, 0, 0, 5, 1); }, span},
        {"sag", [] { sc::solve_shape("parabolic", 10, 0, 0, 5, 1); }, sag},
        {"sag point at a support", [] { sc::solve_shape("parabolic", 10, 0, 2, 10, 1); }, sag_x},
        {"no load", [] { sc::solve_shape("catenary", 10, 0, 2, 5, 0); }, none},
        {"negative w alone", [] { sc::solve_shape("parabolic", 10, 0, 2, 5, -1); }, none},
        {"upward load", [&] { sc::solve_shape("parabolic", 10, 0, 2, 4, 0, up); }, tension},
        {"loads on the supports",
         [&] { sc::solve_shape("parabolic", 10, 0, 2, 4, 0, at_supports); }, tension},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of(c.call), c.message);
    }
}

TEST(CableSolverTest, GridStations) {
    EXPECT_EQ(sc::_grid(10, {}), (std::vector<double>{0, 10}));
    // Outside or at the supports nothing is added; values within TOL merge.
    EXPECT_EQ(sc::_grid(10, {5, 0, 10, -1, 12, 5 + 0.5e-9, 3, 5}),
              (std::vector<double>{0, 3, 5, 10}));
    EXPECT_EQ(sc::_grid(10, {10 - 0.5e-9}), (std::vector<double>{0, 10 - 0.5e-9}));
}

TEST(CableSolverTest, ParabolicUniformLoad) {
    // Span 20, sag 2 at 10, w 5: V0a 50, M0 = 50·10 − 5·10²/2 = 250, H 125.
    const CableSolution c = sc::solve_shape("parabolic", 20, 0, 2, 10, 5);
    EXPECT_EQ(c.kind, "parabolic");
    EXPECT_NEAR(c.H, 125.0, 1e-9);
    EXPECT_NEAR(c.V_a, 50.0, 1e-9);
    EXPECT_NEAR(c.V_b, 50.0, 1e-9);
    ASSERT_TRUE(c.beam);
    EXPECT_NEAR(c.beam->V0a, 50.0, 1e-9);
    EXPECT_NEAR(c.beam->V0b, 50.0, 1e-9);
    EXPECT_NEAR(c.beam->M0, 250.0, 1e-9);
    // Two segments of 200 steps, 201 samples each.
    EXPECT_EQ(c.samples.size(), 402u);
    EXPECT_EQ(c.samples[200].x, 10.0);
    EXPECT_EQ(c.samples[201].x, 10.0);
    EXPECT_NEAR(c.y(10), -2.0, 1e-12);
    // The right support 4 m higher: H stays, V_a = 50 − 125·4/20.
    const CableSolution r = sc::solve_shape("parabolic", 20, 4, 2, 10, 5);
    EXPECT_NEAR(r.H, 125.0, 1e-9);
    EXPECT_NEAR(r.V_a, 25.0, 1e-9);
    EXPECT_NEAR(r.V_b, 75.0, 1e-9);
    EXPECT_NEAR(r.y(20), 4.0, 1e-12);
}

TEST(CableSolverTest, ParabolicPointLoad) {
    // 10 kN at x 4 on span 10, sag 2 there: V0a 6, M0 24, H 12.
    const CableSolution c = sc::solve_shape("parabolic", 10, 0, 2, 4, 0, CableLoads({{4, 10}}));
    EXPECT_NEAR(c.H, 12.0, 1e-12);
    EXPECT_NEAR(c.V_a, 6.0, 1e-12);
    EXPECT_NEAR(c.V_b, 4.0, 1e-12);
    // Counts 160 and 240, plus the extra right sample at the load.
    ASSERT_EQ(c.samples.size(), 403u);
    EXPECT_EQ(c.samples[160].x, 4.0);
    EXPECT_NEAR(c.samples[160].V, -6.0, 1e-12);
    EXPECT_NEAR(c.samples[161].V, 4.0, 1e-12);
    EXPECT_NEAR(c.samples[162].V, 4.0, 1e-12);
    EXPECT_NEAR(c.y(4), -2.0, 1e-12);
    EXPECT_NEAR(c.tension(4, "left"), std::sqrt(144.0 + 36.0), 1e-12);
    // A catenary without weight takes this road and keeps its kind.
    const CableSolution k = sc::solve_shape("catenary", 10, 0, 2, 4, 0, CableLoads({{4, 10}}));
    EXPECT_EQ(k.kind, "catenary");
    EXPECT_EQ(k.samples, c.samples);
    // A short segment still gets 4 steps (5 samples).
    const CableSolution s = sc::solve_shape("parabolic", 10, 0, 2, 5, 1, std::nullopt, {5.01});
    EXPECT_EQ(s.samples.size(), 201u + 5u + 201u);
}

TEST(CableSolverTest, ParabolicTextbookCables) {
    struct Case {
        const char* name;
        double span, rise, sag, sag_x, w;
        double H, V_a, V_b, T_a, T_b;
    };
    // H = wL²/8d; V from the chord slope H·rise/span; T = √(H² + V²).
    const std::vector<Case> cases = {
        {"span 90 level", 90, 0, 6, 45, 16, 2700, 720, 720, 2794.351, 2794.351},
        {"span 90 inclined", 90, 3, 6, 45, 16, 2700, 630, 810, 2772.526, 2818.883},
        {"span 80 level", 80, 0, 5, 40, 10, 1600, 400, 400, 1649.242, 1649.242},
        {"span 80 inclined", 80, 4, 5, 40, 10, 1600, 320, 480, 1631.686, 1670.449},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CableSolution s = sc::solve_shape("parabolic", c.span, c.rise, c.sag, c.sag_x, c.w);
        EXPECT_NEAR(s.H, c.H, 1e-9);
        EXPECT_NEAR(s.V_a, c.V_a, 1e-9);
        EXPECT_NEAR(s.V_b, c.V_b, 1e-9);
        EXPECT_NEAR(s.tension(0, "right"), c.T_a, 1e-3);
        EXPECT_NEAR(s.tension(c.span, "left"), c.T_b, 1e-3);
        // Depth below the chord at the quarter point: 3/4 of the sag.
        EXPECT_NEAR(c.rise / 4 - s.y(c.span / 4), 0.75 * c.sag, 1e-9);
    }
    const CableSolution level = sc::solve_shape("parabolic", 90, 0, 6, 45, 16);
    EXPECT_NEAR(level.max_tension().first, 2794.351, 1e-3);
    EXPECT_EQ(level.max_tension().second, 0.0);
    // The 400-step polyline is 6.4e-6 m short of the exact arc 91.055568.
    EXPECT_NEAR(level.length(), 91.055562, 2e-6);
    EXPECT_NEAR(sc::solve_shape("parabolic", 80, 0, 5, 40, 10).length(), 80.826, 5e-4);
}

TEST(CableSolverTest, TwoPointLoads) {
    // 20 kN at 10 and 20 m on 30 m, sag 3 at 10: M0 = 20·10 = 200, H = 200/3.
    const CableSolution c =
        sc::solve_shape("parabolic", 30, 0, 3, 10, 0, CableLoads({{10, 20}, {20, 20}}));
    EXPECT_NEAR(c.H, 200.0 / 3.0, 1e-9);
    EXPECT_NEAR(c.V_a, 20.0, 1e-9);
    EXPECT_NEAR(c.V_b, 20.0, 1e-9);
    EXPECT_NEAR(c.max_tension().first, 69.60, 5e-3);
    EXPECT_NEAR(c.y(20), -3.0, 1e-12);
}

// ---------------------------------------------------------------------------
// Catenary

TEST(CatenaryTest, ClosedFormCables) {
    struct Case {
        const char* name;
        double span, rise, sag, w;
        double H, V_a, V_b, length;
    };
    // c·(cosh(L/2c) − 1) = d with H = w·c; V_b − V_a = w·(rise-weighted arc).
    const std::vector<Case> cases = {
        {"span 90 level", 90, 0, 6, 1, 169.740680, 45.528981, 45.528981, 91.057963},
        {"span 90 inclined", 90, 3, 6, 1, 169.831714, 39.760190, 51.346041, 91.106231},
        {"span 10", 10, 0, 2, 1, 6.558626, 5.498591, 5.498591, 10.997182},
        {"span 80", 80, 0, 8, 0.5, 50.653, 20.524, 20.524, 82.095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CableSolution s = sc::solve_shape("catenary", c.span, c.rise, c.sag, c.span / 2, c.w);
        const double tol = c.H > 100 ? 1e-5 : 1e-3;
        EXPECT_EQ(s.kind, "catenary");
        EXPECT_FALSE(s.beam);
        EXPECT_NEAR(s.H, c.H, tol);
        EXPECT_NEAR(s.V_a, c.V_a, tol);
        EXPECT_NEAR(s.V_b, c.V_b, tol);
        EXPECT_NEAR(s.length(), c.length, tol);
        EXPECT_EQ(s.samples.size(), 401u);
        EXPECT_EQ(s.samples.front(), (CableSample{0, 0, -s.V_a, 0}));
        EXPECT_NEAR(s.samples.back().y, c.rise, 1e-7);
        EXPECT_NEAR(s.rise / 2 - s.y(c.span / 2), c.sag, 1e-7);
        // The tensions at the supports differ by w·rise; T_max = H + w·f at a
        // level cable.
        EXPECT_NEAR(s.tension(c.span, "left") - s.tension(0), c.w * c.rise, 1e-6);
    }
    const CableSolution level = sc::solve_shape("catenary", 90, 0, 6, 45, 1);
    EXPECT_NEAR(level.max_tension().first, 175.740680, 1e-5);
    EXPECT_NEAR(level.lowest().first, 45.0, 1e-9);
    EXPECT_NEAR(level.lowest().second, -6.0, 1e-7);
    const CableSolution c80 = sc::solve_shape("catenary", 80, 0, 8, 40, 0.5);
    EXPECT_NEAR(c80.max_tension().first, c80.H + 0.5 * 8.0, 1e-6);
    EXPECT_NEAR(c80.max_tension().first, 54.653, 1e-3);
}

TEST(CatenaryTest, PointLoadAtAStationJumps) {
    const CableSolution s =
        sc::solve_shape("catenary", 20, 0, 2, 10, 1, CableLoads({{5, 4}, {5 + 1e-11, 1}}));
    // The two loads agree to 9 decimals and act as one jump of 5 kN at x 5.
    const auto at5 = std::find_if(s.samples.begin(), s.samples.end(),
                                  [](const CableSample& r) { return std::abs(r.x - 5) < 1e-9; });
    ASSERT_NE(at5, s.samples.end());
    const auto next = at5 + 1;
    ASSERT_EQ(next->x, 5.0);
    EXPECT_NEAR(next->V - at5->V, 5.0, 1e-12);
    EXPECT_EQ(next->y, at5->y);
    EXPECT_EQ(next->s, at5->s);
    // Equilibrium: the supports carry the load and the weight of the cable.
    EXPECT_NEAR(s.V_a + s.V_b, 5.0 + s.length(), 1e-6);
}

TEST(CatenaryTest, UnsolvableSagsAreRefused) {
    // A sag a hundred times the span: the starting tension is so small that
    // the first integration overflows.
    EXPECT_EQ(refusal_of([] { sc::solve_shape("catenary", 10, 0, 1000, 5, 1); }),
              std::string(sc::MSG_NOT_SOLVED));
    // Ten times the span: the iteration starts but stalls above the limit.
    EXPECT_EQ(refusal_of([] { sc::solve_shape("catenary", 10, 0, 100, 5, 1); }),
              std::string(sc::MSG_NO_CONVERGENCE));
}

// ---------------------------------------------------------------------------
// Shapes and sag for length

TEST(CableShapesTest, ShapePointsAtTheStations) {
    const std::vector<double> xs{0, 2.5, 5, 7.5, 10};
    const std::vector<double> p = sc::shape_points("parabolic", 10, 2, 1, 5, xs);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_NEAR(p[1], 0.5 - 0.75, 1e-12);
    EXPECT_NEAR(p[2], 1.0 - 1.0, 1e-12);
    EXPECT_NEAR(p[4], 2.0, 1e-12);
    const std::vector<double> k = sc::shape_points("catenary", 10, 0, 1, 5, xs);
    EXPECT_NEAR(k[2], -1.0, 1e-7);
    EXPECT_NEAR(k[1], k[3], 1e-7);
    EXPECT_NEAR(k[4], 0.0, 1e-7);
    EXPECT_TRUE(sc::shape_points("parabolic", 10, 0, 1, 5, {}).empty());
}

TEST(CableShapesTest, SagForLength) {
    EXPECT_NEAR(sc::sag_for_length("parabolic", 10, 0, 10.5), 1.3993, 5e-5);
    EXPECT_NEAR(sc::sag_for_length("catenary", 10, 0, 10.5), 1.3930, 5e-5);
    EXPECT_NEAR(sc::sag_for_length("parabolic", 10, 2, 11), 1.8386, 5e-5);
    EXPECT_NEAR(sc::sag_for_length("catenary", 10, 2, 11), 1.8297, 5e-5);
    const sc::CatenaryShape shape = sc::catenary_shape(10, 0, 10.5);
    EXPECT_NEAR(shape.a, 9.1964, 5e-5);
    EXPECT_NEAR(shape.x0, 5.0, 1e-12);
    EXPECT_NEAR(shape(0), 0.0, 1e-12);
    EXPECT_NEAR(sc::catenary_shape(10, 2, 11)(10), 2.0, 1e-9);
    EXPECT_NEAR(sc::_parabola_length(10, 0, 0), 10.0, 1e-12);
    EXPECT_NEAR(sc::_parabola_length(10, 3, 0), std::sqrt(109.0), 1e-12);
    EXPECT_EQ(refusal_of([] { sc::sag_for_length("parabolic", 10, 0, 10); }),
              "The cable must be longer than the straight distance between its supports "
              "(10.000 m).");
    EXPECT_EQ(refusal_of([] { sc::sag_for_length("catenary", 10, 0, 10 * (1 + 0.5e-9)); }),
              "The cable must be longer than the straight distance between its supports "
              "(10.000 m).");
    EXPECT_EQ(refusal_of([] { sc::sag_for_length("parabolic", 0, 0, 0); }),
              std::string(sc::MSG_SPAN));

    // A very long cable hangs about half its length deep: the parabola of
    // sag s over span L has length √(L² + 16s²)/2 + L²/(8s)·asinh(4s/L) ≈ 2s.
    EXPECT_NEAR(sc::sag_for_length("parabolic", 10, 0, 1e100), 5e99, 1e93);
    // Beyond the range where the slope's square is a number, no sag found
    // gives the length back: refused, not answered with a sag of another length.
    for (const auto& [kind, length] : {std::pair{"parabolic", 1e160}, std::pair{"parabolic", 1e300},
                                       std::pair{"catenary", 1e300}}) {
        EXPECT_EQ(refusal_of([kind = kind, length = length] { sc::sag_for_length(kind, 10, 0, length); }),
                  std::string(sc::MSG_TOO_LONG))
            << kind << " " << length;
    }
}

}  // namespace
