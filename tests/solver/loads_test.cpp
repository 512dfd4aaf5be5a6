#include "solver/loads.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/structures.hpp"

namespace {

using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using post::polynomial::Side;
using solver::loads::CoupleLoad;
using solver::loads::LocalLoads;
using solver::loads::PointLoad;
using test_support::unloaded;
namespace ld = solver::loads;

constexpr double kTol = 1e-9;

// One member from (x1, y1) to (x2, y2) carrying the given loads.
StructuralModel one_member(double x1, double y1, double x2, double y2,
                           std::vector<MemberLoad> loads = {}) {
    return StructuralModel({Node(1, x1, y1), Node(2, x2, y2)}, {Member(10, 1, 2)}, {}, {},
                           std::move(loads));
}

// Loads on member 10.
MemberLoad point(int id, double a, double p, double dx = 0.0, double dy = -1.0) {
    return test_support::point_load(id, 10, a, p, dx, dy);
}
MemberLoad couple(int id, double a, double C) { return test_support::couple_load(id, 10, a, C); }
MemberLoad linear(int id, double a, double b, double w1, double w2, double dx = 0.0,
                  double dy = -1.0) {
    return test_support::linear_load(id, 10, a, b, w1, w2, dx, dy);
}
MemberLoad parabolic(int id, double a, double b, double w1) {
    return MemberLoad(id, 10, "parabolic", a, b, 0.0, -1.0, 0.0, w1);
}

LocalLoads transverse(double L, const Poly& q) {
    return LocalLoads{L, Piecewise::zero(L), Piecewise({0.0, L}, {q})};
}

void expect_vec(const std::array<double, 6>& got, const std::array<double, 6>& want,
                double tol = kTol) {
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], tol) << "entry " << k;
}

// ---------------------------------------------------------------------------
// Intensity and resultant

TEST(IntensityAndResultant, LinearAndParabolicLoads) {
    const MemberLoad lin = linear(1, 1.0, 3.0, 2.0, 6.0);
    EXPECT_NEAR(ld::intensity_poly(lin)(1.0), 2.0, 1e-15);
    EXPECT_NEAR(ld::intensity_poly(lin)(3.0), 6.0, 1e-15);
    EXPECT_NEAR(ld::intensity_poly(lin)(2.0), 4.0, 1e-15);
    auto [W, xc] = ld::resultant(lin);
    EXPECT_NEAR(W, 8.0, 1e-12);
    EXPECT_NEAR(xc, 13.0 / 6.0, 1e-12);

    const MemberLoad par = parabolic(2, 0.0, 4.0, 3.0);
    const Poly w = ld::intensity_poly(par);
    EXPECT_NEAR(w(0.0), 0.0, 1e-15);
    EXPECT_NEAR(w(2.0), 3.0, 1e-15);
    EXPECT_NEAR(w(4.0), 0.0, 1e-15);
    std::tie(W, xc) = ld::resultant(par);
    // Parabola: two thirds of the peak times the length.
    EXPECT_NEAR(W, 2.0 / 3.0 * 3.0 * 4.0, 1e-12);
    EXPECT_NEAR(xc, 2.0, 1e-12);
}

TEST(IntensityAndResultant, TriangleResultantSitsAtTwoThirds) {
    const double w = 9.0, L = 7.5;
    auto [W, xc] = ld::resultant(linear(1, 0.0, L, 0.0, w));
    EXPECT_NEAR(W, w * L / 2.0, 1e-12);
    EXPECT_NEAR(xc, 2.0 * L / 3.0, 1e-12);
}

TEST(IntensityAndResultant, BalancedLoadAndPointLoad) {
    auto [W, xc] = ld::resultant(linear(1, 0.0, 2.0, 2.0, -2.0));
    EXPECT_EQ(W, 0.0);
    EXPECT_EQ(xc, 1.0);
    // A point load is returned as given, without projection.
    std::tie(W, xc) = ld::resultant(point(2, 1.25, -7.0, 1.0, 0.0));
    EXPECT_EQ(W, -7.0);
    EXPECT_EQ(xc, 1.25);
}

TEST(IntensityAndResultant, FirstMomentAndZeroTotal) {
    struct Case {
        const char* name;
        MemberLoad load;
        double about;
        double moment;  // ∫ (x − about)·w dx, by hand
        bool zero_total;
    };
    const std::vector<Case> cases{
        // 5 → −5 over 6 m: w = 5 − 5x/3, ∫ x·w dx = 5·18 − (5/3)·72 = −30,
        // and, the total being zero, the same about any point.
        {"antisymmetric, about the start", linear(1, 0.0, 6.0, 5.0, -5.0), 0.0, -30.0, true},
        {"antisymmetric, about the middle", linear(1, 0.0, 6.0, 5.0, -5.0), 3.0, -30.0, true},
        {"antisymmetric, about a far point", linear(1, 0.0, 6.0, 5.0, -5.0), -40.0, -30.0, true},
        // 2 → 6 over [1, 3]: total 8 at 13/6, so 8·13/6 = 52/3 about 0 and
        // nothing about the centroid.
        {"trapezoid about 0", linear(1, 1.0, 3.0, 2.0, 6.0), 0.0, 52.0 / 3.0, false},
        {"trapezoid about its centroid", linear(1, 1.0, 3.0, 2.0, 6.0), 13.0 / 6.0, 0.0, false},
        // Nearly balanced: −4.9 leaves a total of 0.3 kN, far above rounding.
        {"nearly balanced", linear(1, 0.0, 6.0, 5.0, -4.9), 3.0, -29.7, false},
        {"no intensity at all", linear(1, 0.0, 6.0, 0.0, 0.0), 3.0, 0.0, true},
        // Parabola over [0, 4] with peak 3: total 8 at the middle.
        {"parabola about its start", parabolic(1, 0.0, 4.0, 3.0), 0.0, 16.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ld::first_moment(c.load, c.about), c.moment, 1e-12);
        EXPECT_EQ(ld::total_is_zero(c.load), c.zero_total);
    }
    // A balance that rounding alone upsets still counts as zero: 0.1 → −0.1
    // over 0.3 m.
    EXPECT_TRUE(ld::total_is_zero(linear(1, 0.0, 0.3, 0.1, -0.1)));
    const MemberLoad no_end(1, 10, "linear", 1.0, std::nullopt, 0.0, -1.0, 0.0, 2.0, -2.0);
    EXPECT_THROW((void)ld::first_moment(no_end, 0.0), core::ValueError);
    EXPECT_THROW((void)ld::total_is_zero(no_end), core::ValueError);
}

TEST(IntensityAndResultant, DistributedLoadWithoutEndIsRejected) {
    const MemberLoad no_end(1, 10, "linear", 1.0, std::nullopt, 0.0, -1.0, 0.0, 2.0, 2.0);
    EXPECT_THROW(ld::resultant(no_end), core::ValueError);
    const auto m = one_member(0, 0, 4, 0, {no_end});
    EXPECT_THROW(ld::local_loads(m, 10), core::ValueError);
}

TEST(IntensityAndResultant, ZeroLengthParabolaCarriesNothing) {
    const MemberLoad par = parabolic(1, 2.0, 2.0, 5.0);
    EXPECT_EQ(ld::intensity_poly(par), Poly::of(0.0));
    auto [W, xc] = ld::resultant(par);
    EXPECT_EQ(W, 0.0);
    EXPECT_EQ(xc, 2.0);
    const LocalLoads ll = ld::local_loads(one_member(0, 0, 4, 0, {par}), 10);
    for (const Poly& p : ll.qy.pieces()) EXPECT_EQ(p, Poly::of(0.0));
}

// ---------------------------------------------------------------------------
// Local loads

TEST(LocalLoadsBuild, UnloadedMember) {
    const LocalLoads ll = ld::local_loads(one_member(0, 0, 5, 0), 10);
    EXPECT_EQ(ll.L, 5.0);
    EXPECT_EQ(ll.qx, Piecewise({0.0, 5.0}, {Poly::of(0.0)}));
    EXPECT_EQ(ll.qy, Piecewise({0.0, 5.0}, {Poly::of(0.0)}));
    EXPECT_TRUE(ll.points.empty());
    EXPECT_TRUE(ll.couples.empty());
    EXPECT_EQ(ll.breaks(), (std::vector<double>{0.0, 5.0}));
}

struct ProjectionCase {
    const char* name;
    double x2, y2;  // end j; end i at the origin
    double dx, dy;  // load direction
    double px, py;  // expected local components of a 10 kN force
};

TEST(LocalLoadsBuild, ForcesAreProjectedOnTheMemberAxes) {
    const std::vector<ProjectionCase> cases = {
        {"left to right, down", 4.0, 0.0, 0.0, -1.0, 0.0, -10.0},
        {"right to left, down", -4.0, 0.0, 0.0, -1.0, 0.0, 10.0},
        {"bottom to top, to the right", 0.0, 4.0, 1.0, 0.0, 0.0, -10.0},
        // 3-4-5 member: a vertical load has −P·sinθ along and −P·cosθ across.
        {"inclined 3-4-5, down", 3.0, 4.0, 0.0, -1.0, -8.0, -6.0},
        // Not normalised: a direction of length 2 doubles the force.
        {"left to right, (0, -2)", 4.0, 0.0, 0.0, -2.0, 0.0, -20.0},
    };
    for (const auto& c : cases) {
        const auto m = one_member(0, 0, c.x2, c.y2, {point(1, 1.0, 10.0, c.dx, c.dy)});
        const LocalLoads ll = ld::local_loads(m, 10);
        ASSERT_EQ(ll.points.size(), 1u) << c.name;
        EXPECT_EQ(ll.points[0].x, 1.0) << c.name;
        EXPECT_NEAR(ll.points[0].px, c.px, 1e-12) << c.name;
        EXPECT_NEAR(ll.points[0].py, c.py, 1e-12) << c.name;
        EXPECT_EQ(ll.points[0].load_id, 1) << c.name;
    }
}

TEST(LocalLoadsBuild, InclinedDistributedLoadSplitsIntoBothAxes) {
    // 3-4-5 member (L = 5) under 2 kN/m straight down along its length.
    const auto m = one_member(0, 0, 3, 4, {linear(1, 0.0, 5.0, 2.0, 2.0)});
    const LocalLoads ll = ld::local_loads(m, 10);
    ASSERT_EQ(ll.qy.pieces().size(), 1u);
    EXPECT_NEAR(ll.qx(2.0), -1.6, 1e-12);
    EXPECT_NEAR(ll.qy(2.0), -1.2, 1e-12);
    // Fixed-end values from the two components: axial halves, and ∓qL²/12
    // of the transverse part (1.2·25/12 = 2.5).
    expect_vec(ld::equivalent_nodal_loads(ll), {-4.0, -3.0, -2.5, -4.0, -3.0, 2.5}, 1e-12);
    // The couples are not projected.
    const auto m2 = one_member(0, 0, 3, 4, {couple(2, 1.0, 5.0)});
    EXPECT_EQ(ld::local_loads(m2, 10).couples[0].C, 5.0);
}

TEST(LocalLoadsBuild, PartialLoadCoversOnlyItsOwnInterval) {
    const auto m = one_member(0, 0, 6, 0, {linear(1, 2.0, 4.0, 3.0, 3.0)});
    const LocalLoads ll = ld::local_loads(m, 10);
    ASSERT_EQ(ll.qy.breaks(), (std::vector<double>{0.0, 2.0, 4.0, 6.0}));
    EXPECT_EQ(ll.qx.breaks(), ll.qy.breaks());
    EXPECT_EQ(ll.qy.pieces()[0], Poly::of(0.0));
    EXPECT_EQ(ll.qy.pieces()[1], Poly::of(-3.0));
    EXPECT_EQ(ll.qy.pieces()[2], Poly::of(0.0));
}

TEST(LocalLoadsBuild, OverlappingLoadsAddUpPieceByPiece) {
    const auto m = one_member(0, 0, 6, 0,
                              {linear(1, 0.0, 4.0, 1.0, 1.0), linear(2, 2.0, 6.0, 0.0, 4.0)});
    const LocalLoads ll = ld::local_loads(m, 10);
    ASSERT_EQ(ll.qy.breaks(), (std::vector<double>{0.0, 2.0, 4.0, 6.0}));
    EXPECT_NEAR(ll.qy(1.0), -1.0, 1e-12);
    EXPECT_NEAR(ll.qy(3.0), -1.0 - 1.0, 1e-12);
    EXPECT_NEAR(ll.qy(5.0), -3.0, 1e-12);
}

TEST(LocalLoadsBuild, LoadReachingBeyondTheMemberCountsInsideOnly) {
    const MemberLoad over = linear(1, -1.0, 3.0, 2.0, 2.0);
    const LocalLoads ll = ld::local_loads(one_member(0, 0, 2, 0, {over}), 10);
    EXPECT_EQ(ll.qy.breaks(), (std::vector<double>{0.0, 2.0}));
    EXPECT_EQ(ll.qy.pieces()[0], Poly::of(-2.0));
    // The resultant still integrates the whole load.
    EXPECT_NEAR(ld::resultant(over).first, 8.0, 1e-12);
}

TEST(LocalLoadsBuild, ReversedLoadCoversNothingButLeavesItsBreaks) {
    const LocalLoads ll = ld::local_loads(one_member(0, 0, 6, 0, {linear(1, 4.0, 2.0, 3.0, 3.0)}), 10);
    EXPECT_EQ(ll.qy.breaks(), (std::vector<double>{0.0, 2.0, 4.0, 6.0}));
    for (const Poly& p : ll.qy.pieces()) EXPECT_EQ(p, Poly::of(0.0));
}

TEST(LocalLoadsBuild, NearlyEqualLoadEndsBecomeOneBreak) {
    const auto m = one_member(0, 0, 6, 0,
                              {linear(1, 2.0, 6.0 - 5e-10, 1.0, 1.0), linear(2, 2.0 + 4e-10, 3.0, 1.0, 1.0)});
    const LocalLoads ll = ld::local_loads(m, 10);
    EXPECT_EQ(ll.qy.breaks(), (std::vector<double>{0.0, 2.0, 3.0, 6.0}));
    EXPECT_EQ(ll.qy.breaks().back(), 6.0);
}

TEST(LocalLoadsBuild, PointsAndCouplesAreSortedAsTuples) {
    const auto m = one_member(0, 0, 6, 0,
                              {point(5, 3.0, 2.0), point(4, 1.0, 9.0), point(3, 3.0, 5.0),
                               point(2, 3.0, 5.0), couple(7, 2.0, 1.0), couple(6, 2.0, -1.0),
                               point(1, 8.0, 1.0)});
    const LocalLoads ll = ld::local_loads(m, 10);
    // Same position: by px (all 0), then py (−5 < −2), then id.
    std::vector<int> ids;
    for (const auto& p : ll.points) ids.push_back(p.load_id);
    EXPECT_EQ(ids, (std::vector<int>{4, 2, 3, 5, 1}));
    ASSERT_EQ(ll.couples.size(), 2u);
    EXPECT_EQ(ll.couples[0].load_id, 6);
    EXPECT_EQ(ll.couples[1].load_id, 7);
    // The point outside the member is kept but is no break.
    EXPECT_EQ(ll.breaks(), (std::vector<double>{0.0, 1.0, 2.0, 3.0, 6.0}));
    EXPECT_EQ(ll.qy.breaks(), (std::vector<double>{0.0, 6.0}));
}

TEST(LocalLoadsBuild, PointsAtOnePositionCompareByPxBeforePy) {
    // Load 21: px = 3, py = −9; load 22: px = −3, py = 0.  The x' component
    // decides before the y' component.
    const auto m = one_member(0, 0, 6, 0, {point(21, 2.0, 3.0, 1.0, -3.0), point(22, 2.0, 3.0, -1.0, 0.0)});
    const LocalLoads ll = ld::local_loads(m, 10);
    ASSERT_EQ(ll.points.size(), 2u);
    EXPECT_EQ(ll.points[0].load_id, 22);
    EXPECT_EQ(ll.points[1].load_id, 21);

    // An upward load has px = −0.0 and a downward one px = +0.0: equal
    // components, so py orders them (−5 before 10), whatever the sign of zero.
    const auto z = one_member(0, 0, 6, 0, {point(31, 1.0, -10.0), point(32, 1.0, 5.0)});
    const LocalLoads lz = ld::local_loads(z, 10);
    ASSERT_EQ(lz.points.size(), 2u);
    EXPECT_TRUE(std::signbit(lz.points[1].px) || std::signbit(lz.points[0].px));
    EXPECT_EQ(lz.points[0].load_id, 32);
    EXPECT_EQ(lz.points[1].load_id, 31);
}

TEST(LocalLoadsBuild, ExtraLoadsFollowTheModelLoads) {
    MemberLoad other_member(9, 99, "point", 1.0, std::nullopt, 0.0, -1.0, 4.0);
    const auto m = one_member(0, 0, 6, 0, {linear(1, 0.0, 6.0, 1.0, 1.0)});
    const LocalLoads ll = ld::local_loads(m, 10, {other_member, linear(8, 0.0, 3.0, 2.0, 2.0)});
    ASSERT_EQ(ll.points.size(), 1u);
    EXPECT_EQ(ll.points[0].load_id, 9);
    EXPECT_NEAR(ll.qy(1.0), -3.0, 1e-12);
    EXPECT_NEAR(ll.qy(4.0), -1.0, 1e-12);
}

TEST(LocalLoadsBuild, UnknownMemberAndDegenerateGeometry) {
    EXPECT_THROW(ld::local_loads(one_member(0, 0, 6, 0), 11), core::KeyError);

    // End j missing: length 0, x' taken as the global X axis.
    const StructuralModel broken({Node(1, 0, 0)}, {Member(10, 1, 2)}, {}, {},
                                 {point(1, 0.5, 10.0), linear(2, 0.0, 2.0, 1.0, 1.0)});
    const LocalLoads ll = ld::local_loads(broken, 10);
    EXPECT_EQ(ll.L, 0.0);
    EXPECT_EQ(ll.qy.breaks(), (std::vector<double>{0.0}));
    EXPECT_TRUE(ll.qy.pieces().empty());
    ASSERT_EQ(ll.points.size(), 1u);
    EXPECT_EQ(ll.points[0].px, 0.0);
    EXPECT_EQ(ll.points[0].py, -10.0);
}

// ---------------------------------------------------------------------------
// Shape functions, equivalent joint loads and fixed-end actions

TEST(Hermite, EndValuesAndSlopes) {
    const double L = 3.7;
    const auto N = ld::hermite(L);
    // Values at 0 and L: Na1, N1, N2, Na2, N3, N4.
    const std::array<double, 6> at0 = {1, 1, 0, 0, 0, 0};
    const std::array<double, 6> atL = {0, 0, 0, 1, 1, 0};
    const std::array<double, 6> slope0 = {-1 / L, 0, 1, 1 / L, 0, 0};
    const std::array<double, 6> slopeL = {-1 / L, 0, 0, 1 / L, 0, 1};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(N[k](0.0), at0[k], 1e-12) << k;
        EXPECT_NEAR(N[k](L), atL[k], 1e-12) << k;
        EXPECT_NEAR(N[k].derivative()(0.0), slope0[k], 1e-12) << k;
        EXPECT_NEAR(N[k].derivative()(L), slopeL[k], 1e-12) << k;
    }
    EXPECT_THROW(ld::hermite(0.0), core::ZeroDivisionError);
    EXPECT_THROW(ld::equivalent_nodal_loads(unloaded(0.0)), core::ZeroDivisionError);
}

TEST(FixedEndActions, UniformLoadTextbookValues) {
    const double w = 10.0, L = 6.0;
    const LocalLoads ll = transverse(L, Poly::of(-w));
    expect_vec(ld::equivalent_nodal_loads(ll),
               {0, -w * L / 2, -w * L * L / 12, 0, -w * L / 2, w * L * L / 12});
    expect_vec(ld::fixed_end_actions(ll),
               {0, w * L / 2, w * L * L / 12, 0, w * L / 2, -w * L * L / 12});
    const auto [ij, ji] = ld::fixed_end_moments_cw(ll);
    EXPECT_NEAR(ij, -30.0, 1e-12);
    EXPECT_NEAR(ji, 30.0, 1e-12);
}

struct FemCase {
    const char* name;
    LocalLoads ll;
    std::array<double, 6> f_eq;
};

LocalLoads with_point(double L, double a, double px, double py) {
    LocalLoads ll = unloaded(L);
    ll.points.push_back(PointLoad{a, px, py, 1});
    return ll;
}

LocalLoads with_couple(double L, double a, double C) {
    LocalLoads ll = unloaded(L);
    ll.couples.push_back(CoupleLoad{a, C, 1});
    return ll;
}

TEST(FixedEndActions, TableOfTextbookCases) {
    const double L = 8.0, P = 12.0, w = 5.0, C = 9.0, a = 3.0, b = L - a;
    const double L2 = L * L, L3 = L2 * L;
    // Uniform load on the left half only, from the piecewise intensity.
    LocalLoads half{L, Piecewise::zero(L), Piecewise({0.0, L / 2, L}, {Poly::of(-w), Poly::of(0.0)})};
    // Symmetric parabola with peak w over the whole span.
    const Poly par = Poly::of(0.0, L, -1.0) * (-4.0 * w / L2);
    const std::vector<FemCase> cases = {
        {"point at mid-span", with_point(L, L / 2, 0, -P),
         {0, -P / 2, -P * L / 8, 0, -P / 2, P * L / 8}},
        {"point at a", with_point(L, a, 0, -P),
         {0, -P * b * b * (3 * a + b) / L3, -P * a * b * b / L2, 0, -P * a * a * (a + 3 * b) / L3,
          P * a * a * b / L2}},
        {"triangle rising to end j", transverse(L, Poly::of(0.0, -w / L)),
         {0, -3 * w * L / 20, -w * L2 / 30, 0, -7 * w * L / 20, w * L2 / 20}},
        {"uniform on left half", half,
         {0, -13 * w * L / 32, -11 * w * L2 / 192, 0, -3 * w * L / 32, 5 * w * L2 / 192}},
        {"parabola", transverse(L, par),
         {0, -w * L / 3, -w * L2 / 15, 0, -w * L / 3, w * L2 / 15}},
        {"couple at mid-span", with_couple(L, L / 2, C),
         {0, -3 * C / (2 * L), -C / 4, 0, 3 * C / (2 * L), -C / 4}},
        {"axial uniform", LocalLoads{L, Piecewise({0.0, L}, {Poly::of(w)}), Piecewise::zero(L)},
         {w * L / 2, 0, 0, w * L / 2, 0, 0}},
        {"axial point", with_point(L, a, P, 0), {P * (1 - a / L), 0, 0, P * a / L, 0, 0}},
        {"point at end i", with_point(L, 0.0, 2.0, -P), {2.0, -P, 0, 0, 0, 0}},
        {"point at end j", with_point(L, L, 2.0, -P), {0, 0, 0, 2.0, -P, 0}},
        {"couple at end i", with_couple(L, 0.0, C), {0, 0, C, 0, 0, 0}},
        {"couple at end j", with_couple(L, L, C), {0, 0, 0, 0, 0, C}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_vec(ld::equivalent_nodal_loads(c.ll), c.f_eq, 1e-9);
    }
}

TEST(FixedEndActions, NoLoadsGiveZerosAndNegativeZeros) {
    const LocalLoads ll = unloaded(5.0);
    for (double v : ld::equivalent_nodal_loads(ll)) {
        EXPECT_EQ(v, 0.0);
        EXPECT_FALSE(std::signbit(v));
    }
    for (double v : ld::fixed_end_actions(ll)) {
        EXPECT_EQ(v, 0.0);
        EXPECT_TRUE(std::signbit(v));
    }
    EXPECT_EQ(ld::fixed_end_moments_cw(ll), std::make_pair(0.0, 0.0));
}

TEST(FixedEndActions, MixedLoadsBalanceTheMemberAndAgreeExactly) {
    // Loads built from model records on an inclined member.
    const auto m = one_member(1.0, 2.0, 5.5, 4.0,
                              {linear(1, 0.5, 3.0, 2.0, 7.0), parabolic(2, 1.0, 4.5, 3.0),
                               point(3, 2.2, 11.0, 0.6, -0.8), couple(4, 3.1, -4.0),
                               linear(5, 0.0, 4.9244, 1.5, 1.5, 1.0, 0.0)});
    const LocalLoads ll = ld::local_loads(m, 10);
    const double L = ll.L;
    const auto f = ld::equivalent_nodal_loads(ll);

    double Fx = ll.qx.integrate(), Fy = ll.qy.integrate(), Mi = 0.0;
    const auto& br = ll.qy.breaks();
    for (std::size_t k = 0; k + 1 < br.size(); ++k) {
        const Poly F = (ll.qy.pieces()[k] * Poly::of(0.0, 1.0)).integral();
        Mi += F(br[k + 1]) - F(br[k]);
    }
    for (const auto& p : ll.points) {
        Fx += p.px;
        Fy += p.py;
        Mi += p.py * p.x;
    }
    for (const auto& c : ll.couples) Mi += c.C;

    EXPECT_NEAR(f[0] + f[3], Fx, 1e-10);
    EXPECT_NEAR(f[1] + f[4], Fy, 1e-10);
    EXPECT_NEAR(f[2] + f[5] + L * f[4], Mi, 1e-10);

    const auto fea = ld::fixed_end_actions(ll);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(fea[k], -f[k]);
    const auto fem = ld::fixed_end_moments_cw(ll);
    EXPECT_EQ(fem.first, f[2]);
    EXPECT_EQ(fem.second, f[5]);
}

// ---------------------------------------------------------------------------
// Simple-span moment

TEST(SimpleSpanMoment, UniformLoad) {
    const double w = 10.0, L = 6.0;
    const Piecewise M = ld::simple_span_moment(transverse(L, Poly::of(-w)));
    for (double x : {0.0, 1.0, 3.0, 4.5, 6.0}) EXPECT_NEAR(M(x), w * x * (L - x) / 2, 1e-9) << x;
    EXPECT_NEAR(M(3.0), 45.0, 1e-12);
}

TEST(SimpleSpanMoment, TriangularLoadPeak) {
    // Load rising from 0 at end i to w at end j: Mmax = wL²/(9√3) at L/√3.
    const double w = 6.0, L = 9.0;
    const Piecewise M = ld::simple_span_moment(transverse(L, Poly::of(0.0, -w / L)));
    const auto [x, v] = M.max();
    EXPECT_NEAR(x, L / std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(v, w * L * L / (9.0 * std::sqrt(3.0)), 1e-9);
    EXPECT_NEAR(M(L), 0.0, 1e-9);
}

TEST(SimpleSpanMoment, PointLoadAndItsBreak) {
    const double P = 12.0, L = 10.0, a = 3.0;
    const Piecewise M = ld::simple_span_moment(with_point(L, a, 0.0, -P));
    EXPECT_EQ(M.breaks(), (std::vector<double>{0.0, a, L}));
    EXPECT_NEAR(M(a), P * a * (L - a) / L, 1e-12);
    EXPECT_NEAR(M(L), 0.0, 1e-12);
    // Mid-span point load: PL/4.
    EXPECT_NEAR(ld::simple_span_moment(with_point(L, L / 2, 0.0, -P))(L / 2), P * L / 4, 1e-12);
}

TEST(SimpleSpanMoment, CouplesAtAndInsideTheSpan) {
    const double C = 6.0, L = 4.0;
    const Piecewise mid = ld::simple_span_moment(with_couple(L, 1.0, C));
    EXPECT_NEAR(mid(1.0, Side::Left), C * 1.0 / L, 1e-12);
    EXPECT_NEAR(mid(1.0), C * 1.0 / L - C, 1e-12);
    EXPECT_NEAR(mid(L), 0.0, 1e-12);

    const Piecewise at_j = ld::simple_span_moment(with_couple(L, L, C));
    EXPECT_NEAR(at_j(L), C, 1e-12);
    EXPECT_NEAR(at_j(2.0), C * 2.0 / L, 1e-12);

    const Piecewise at_i = ld::simple_span_moment(with_couple(L, 0.0, C));
    EXPECT_NEAR(at_i(0.0), -C, 1e-12);
    EXPECT_NEAR(at_i(L), 0.0, 1e-12);
}

TEST(SimpleSpanMoment, LoadsThatDoNotBendTheSpan) {
    const double L = 5.0;
    LocalLoads axial{L, Piecewise({0.0, L}, {Poly::of(3.0)}), Piecewise::zero(L)};
    axial.points.push_back(PointLoad{2.0, 4.0, 0.0, 1});
    for (const LocalLoads& ll : {axial, with_point(L, 0.0, 0.0, -7.0), with_point(L, L, 0.0, -7.0)}) {
        const Piecewise M = ld::simple_span_moment(ll);
        for (const Poly& p : M.pieces()) EXPECT_TRUE(p.is_zero());
    }
    EXPECT_THROW(ld::simple_span_moment(unloaded(0.0)), core::ZeroDivisionError);
}

}  // namespace
