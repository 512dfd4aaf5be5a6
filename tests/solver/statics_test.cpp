// Determinate statics: member relations, the equilibrium matrix, the
// axially compatible solution and the cantilever root action.  Expected
// numbers are textbook results worked by hand (derivations in the comments).
#include "solver/statics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "solver/matrix.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace st = solver::statics;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using solver::loads::CoupleLoad;
using solver::loads::LocalLoads;
using solver::loads::PointLoad;
using test_support::couple_load;
using test_support::linear_load;
using test_support::member;
using test_support::point_load;
using test_support::unloaded;

constexpr double kTol = 1e-9;

// ---------------------------------------------------------------------------
// Builders

// A model from its parts.
ms::StructuralModel make(std::vector<ms::Node> nodes, std::vector<ms::Member> members,
                         std::vector<ms::Support> supports,
                         std::vector<ms::NodalLoad> nodal = {},
                         std::vector<ms::MemberLoad> member_loads = {}) {
    return ms::StructuralModel(std::move(nodes), std::move(members), std::move(supports),
                               std::move(nodal), std::move(member_loads));
}

const solver::result::ReactionEntry& reaction(const st::DeterminateResult& r, int node,
                                              const std::string& comp) {
    for (const auto& e : r.reactions)
        if (e.node == node && e.component == comp) return e;
    throw std::runtime_error("no reaction " + comp + " at joint " + std::to_string(node));
}

void expect_end_forces(const solver::result::EndForces& f, std::array<double, 6> want,
                       double tol = kTol) {
    EXPECT_NEAR(f.N_i, want[0], tol);
    EXPECT_NEAR(f.V_i, want[1], tol);
    EXPECT_NEAR(f.M_i, want[2], tol);
    EXPECT_NEAR(f.N_j, want[3], tol);
    EXPECT_NEAR(f.V_j, want[4], tol);
    EXPECT_NEAR(f.M_j, want[5], tol);
}

// ---------------------------------------------------------------------------
// Member end-action relations

struct SumsCase {
    const char* name;
    LocalLoads ll;
    st::LoadSums want;
};

TEST(LoadSums, ExactSumsOfPointsCouplesAndPieces) {
    const std::vector<SumsCase> cases = {
        {"no loads", unloaded(5.0), {0.0, 0.0, 0.0}},
        // 10 against y' at x = 1: moment about end i is 1·(−10).
        {"point load", LocalLoads{4.0, Piecewise::zero(4.0), Piecewise::zero(4.0),
                                  {PointLoad{1.0, 0.0, -10.0, 1}}, {}},
         {0.0, -10.0, -10.0}},
        // 2 per m over 6 m: resultant 12 at 3 m.
        {"uniform", LocalLoads{6.0, Piecewise::zero(6.0),
                               Piecewise({0.0, 6.0}, {Poly::of(-2.0)}), {}, {}},
         {0.0, -12.0, -36.0}},
        // Triangle 0 → 1 over 3 m: resultant 1.5 at 2 m.
        {"triangle", LocalLoads{3.0, Piecewise::zero(3.0),
                                Piecewise({0.0, 3.0}, {Poly::of(0.0, -1.0 / 3.0)}), {}, {}},
         {0.0, -1.5, -3.0}},
        // 3 per m on [1, 3] of 5 m: resultant 6 at 2 m; pieces are written
        // in the member coordinate, not shifted to their start.
        {"partial", LocalLoads{5.0, Piecewise::zero(5.0),
                               Piecewise({0.0, 1.0, 3.0, 5.0},
                                         {Poly::of(0.0), Poly::of(-3.0), Poly::of(0.0)}),
                               {}, {}},
         {0.0, -6.0, -12.0}},
        // A couple adds its whole value to mi wherever it is.
        {"couple", LocalLoads{4.0, Piecewise::zero(4.0), Piecewise::zero(4.0), {},
                              {CoupleLoad{3.0, 8.0, 1}}},
         {0.0, 0.0, 8.0}},
        // Axial loads enter sx only: 2 at x = 1 plus 0.5 per m over 4 m.
        {"axial", LocalLoads{4.0, Piecewise({0.0, 4.0}, {Poly::of(0.5)}), Piecewise::zero(4.0),
                             {PointLoad{1.0, 2.0, 0.0, 1}}, {}},
         {4.0, 0.0, 0.0}},
        // Transverse loads at the ends: nothing at x = 0, py·L at x = L.
        {"end points", LocalLoads{4.0, Piecewise::zero(4.0), Piecewise::zero(4.0),
                                  {PointLoad{0.0, 0.0, -3.0, 1}, PointLoad{4.0, 0.0, -5.0, 2}},
                                  {}},
         {0.0, -8.0, -20.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const st::LoadSums got = st::load_sums(c.ll);
        EXPECT_NEAR(got.sx, c.want.sx, kTol);
        EXPECT_NEAR(got.sy, c.want.sy, kTol);
        EXPECT_NEAR(got.mi, c.want.mi, kTol);
    }
}

TEST(EndRelations, UnloadedMember) {
    const LocalLoads ll = unloaded(5.0);
    const st::EndActions j = st::end_j_from_i(ll, 2.0, 3.0, 4.0);
    EXPECT_DOUBLE_EQ(j.N, -2.0);
    EXPECT_DOUBLE_EQ(j.V, -3.0);
    EXPECT_DOUBLE_EQ(j.M, -4.0 + 5.0 * 3.0);
    const auto [V_i, V_j] = st::shears_from_end_moments(ll, 4.0, 6.0);
    EXPECT_DOUBLE_EQ(V_j, -2.0);
    EXPECT_DOUBLE_EQ(V_i, 2.0);
}

TEST(EndRelations, SimpleSpanUnderPointLoad) {
    // L = 4, 10 down at 1 m from end i: reactions 7.5 and 2.5 (Pb/L, Pa/L).
    const LocalLoads ll{4.0, Piecewise::zero(4.0), Piecewise::zero(4.0),
                        {PointLoad{1.0, 0.0, -10.0, 1}}, {}};
    const auto [V_i, V_j] = st::shears_from_end_moments(ll, 0.0, 0.0);
    EXPECT_NEAR(V_i, 7.5, kTol);
    EXPECT_NEAR(V_j, 2.5, kTol);
    const st::EndActions j = st::end_j_from_i(ll, 0.0, 7.5, 0.0);
    EXPECT_NEAR(j.N, 0.0, kTol);
    EXPECT_NEAR(j.V, 2.5, kTol);
    EXPECT_NEAR(j.M, 0.0, kTol);
}

TEST(EndRelations, UniformLoadAndCouple) {
    const LocalLoads udl{6.0, Piecewise::zero(6.0), Piecewise({0.0, 6.0}, {Poly::of(-2.0)}), {},
                         {}};
    const auto [a, b] = st::shears_from_end_moments(udl, 0.0, 0.0);
    EXPECT_NEAR(a, 6.0, kTol);
    EXPECT_NEAR(b, 6.0, kTol);
    // A couple of 8 on a span of 4 is carried by a shear couple of 2,
    // wherever it acts.
    for (double x : {0.0, 1.0, 4.0}) {
        const LocalLoads ll{4.0, Piecewise::zero(4.0), Piecewise::zero(4.0), {},
                            {CoupleLoad{x, 8.0, 1}}};
        const auto [V_i, V_j] = st::shears_from_end_moments(ll, 0.0, 0.0);
        EXPECT_NEAR(V_i, 2.0, kTol);
        EXPECT_NEAR(V_j, -2.0, kTol);
    }
}

TEST(EndRelations, AxialLoadsChangeOnlyNj) {
    const LocalLoads ll{4.0, Piecewise({0.0, 4.0}, {Poly::of(1.0)}), Piecewise::zero(4.0),
                        {PointLoad{2.0, 3.0, 0.0, 1}}, {}};
    const st::EndActions j = st::end_j_from_i(ll, 1.0, 2.0, 3.0);
    EXPECT_NEAR(j.N, -1.0 - 7.0, kTol);
    EXPECT_NEAR(j.V, -2.0, kTol);
    EXPECT_NEAR(j.M, -3.0 + 4.0 * 2.0, kTol);
}

TEST(EndRelations, ShearsAndEndJAgree) {
    // Mixed loads: the shears for given end moments, fed back through
    // end_j_from_i, must return the given M_j.
    const LocalLoads ll{5.0, Piecewise({0.0, 2.0, 5.0}, {Poly::of(0.3), Poly::of(0.0)}),
                        Piecewise({0.0, 2.0, 5.0}, {Poly::of(-1.0, -0.5), Poly::of(-4.0)}),
                        {PointLoad{1.5, 2.0, -7.0, 1}},
                        {CoupleLoad{3.5, -6.0, 2}}};
    const double M_i = 12.5;
    const double M_j = -8.25;
    const auto [V_i, V_j] = st::shears_from_end_moments(ll, M_i, M_j);
    const st::EndActions j = st::end_j_from_i(ll, 0.0, V_i, M_i);
    EXPECT_NEAR(j.V, V_j, 1e-12);
    EXPECT_NEAR(j.M, M_j, 1e-12);
}

TEST(EndRelations, ZeroLengthShearsIsDivisionByZero) {
    EXPECT_THROW(st::shears_from_end_moments(unloaded(0.0), 1.0, 2.0), core::ZeroDivisionError);
    // The other relations do not divide.
    EXPECT_NO_THROW(st::end_j_from_i(unloaded(0.0), 1.0, 2.0, 3.0));
}

TEST(EndRelations, Rotation) {
    const Eigen::Matrix2d I = st::_rot(1.0, 0.0);
    EXPECT_TRUE(I.isApprox(Eigen::Matrix2d::Identity()));
    // A member pointing along +Y: x' is global +Y and y' is global −X.
    const Eigen::Matrix2d R = st::_rot(0.0, 1.0);
    EXPECT_EQ(R * Eigen::Vector2d(1.0, 0.0), Eigen::Vector2d(0.0, 1.0));
    EXPECT_EQ(R * Eigen::Vector2d(0.0, 1.0), Eigen::Vector2d(-1.0, 0.0));
    // Taken as given, not normalised.
    const Eigen::Matrix2d S = st::_rot(2.0, 3.0);
    EXPECT_EQ(S(0, 0), 2.0);
    EXPECT_EQ(S(0, 1), -3.0);
    EXPECT_EQ(S(1, 0), 3.0);
    EXPECT_EQ(S(1, 1), 2.0);
}

// ---------------------------------------------------------------------------
// Equilibrium matrix: textbook structures

TEST(SolveDeterminate, SimplySupportedBeamPointLoad) {
    // L = 6, P = 12 at a = 2 (b = 4): R_A = Pb/L = 8, R_B = Pa/L = 4.
    const auto model = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                            {point_load(1, 1, 2.0, 12.0)});
    const st::DeterminateResult r = st::solve_determinate(model);
    ASSERT_EQ(r.reactions.size(), 3u);
    EXPECT_EQ(r.reactions[0].node, 1);
    EXPECT_EQ(r.reactions[0].component, "Rx");
    EXPECT_FALSE(r.reactions[0].angle_deg.has_value());
    EXPECT_EQ(r.reactions[1].component, "Ry");
    EXPECT_FALSE(r.reactions[1].angle_deg.has_value());
    EXPECT_EQ(r.reactions[2].node, 2);
    EXPECT_EQ(r.reactions[2].component, "Rn");
    ASSERT_TRUE(r.reactions[2].angle_deg.has_value());
    EXPECT_EQ(*r.reactions[2].angle_deg, 90.0);
    EXPECT_NEAR(r.reactions[0].value, 0.0, kTol);
    EXPECT_NEAR(r.reactions[1].value, 8.0, kTol);
    EXPECT_NEAR(r.reactions[2].value, 4.0, kTol);
    // End i: V_i = R_A = 8.  End j: the roller pushes up 4 on the member.
    expect_end_forces(r.end_forces.at(1), {0.0, 8.0, 0.0, 0.0, 4.0, 0.0});
    EXPECT_NEAR(r.axial.at(1), 0.0, kTol);
    EXPECT_LT(r.residual, 1e-12);
}

TEST(SolveDeterminate, CantileverJointLoad) {
    // Fixed at joint 1, P = 10 down at the free joint 2, L = 6.
    const auto model = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 2, 0.0, -10.0)});
    const st::DeterminateResult r = st::solve_determinate(model);
    ASSERT_EQ(r.reactions.size(), 3u);
    EXPECT_EQ(r.reactions[2].component, "Mz");
    EXPECT_NEAR(reaction(r, 1, "Rx").value, 0.0, kTol);
    EXPECT_NEAR(reaction(r, 1, "Ry").value, 10.0, kTol);
    EXPECT_NEAR(reaction(r, 1, "Mz").value, 60.0, kTol);
    expect_end_forces(r.end_forces.at(1), {0.0, 10.0, 60.0, 0.0, -10.0, 0.0});
}

TEST(SolveDeterminate, ThreeHingedPortalUnderUniformLoad) {
    // Span b = 8, height h = 4, hinge at mid-span of the beam, w = 10 on the
    // beam.  By symmetry V = wb/2 = 40 at each base; moments about the crown
    // hinge of the left half: 40·4 − 10·4·2 − H·4 = 0, so H = wb²/8h = 20,
    // pushing inward at both bases.  Knee moment H·h = 80.
    const auto model = make(
        {{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 4.0, 4.0}, {4, 8.0, 4.0}, {5, 8.0, 0.0}},
        {member(1, 1, 2), member(2, 2, 3, false, true), member(3, 3, 4), member(4, 4, 5)},
        {ms::Support(1, "pin"), ms::Support(5, "pin")}, {},
        {linear_load(1, 2, 0.0, 4.0, 10.0, 10.0), linear_load(2, 3, 0.0, 4.0, 10.0, 10.0)});
    const st::DeterminateResult r = st::solve_determinate(model);
    EXPECT_NEAR(reaction(r, 1, "Rx").value, 20.0, 1e-8);
    EXPECT_NEAR(reaction(r, 5, "Rx").value, -20.0, 1e-8);
    EXPECT_NEAR(reaction(r, 1, "Ry").value, 40.0, 1e-8);
    EXPECT_NEAR(reaction(r, 5, "Ry").value, 40.0, 1e-8);
    // Left column (x' up, y' = −X): compression 40; the base pushes +X on
    // the column, i.e. −20 along y'; at the top the knee moment of 80 acts
    // clockwise on the column.
    expect_end_forces(r.end_forces.at(1), {40.0, -20.0, 0.0, -40.0, 20.0, -80.0}, 1e-8);
    EXPECT_NEAR(r.axial.at(1), -40.0, 1e-8);
    // The beam half at the crown hinge carries no moment there, and the
    // beam is in compression H.
    EXPECT_NEAR(r.end_forces.at(2).M_j, 0.0, 1e-8);
    EXPECT_NEAR(std::abs(r.end_forces.at(2).M_i), 80.0, 1e-8);
    EXPECT_NEAR(r.axial.at(2), -20.0, 1e-8);
    EXPECT_NEAR(r.axial.at(3), -20.0, 1e-8);
}

TEST(SolveDeterminate, TriangularTruss345) {
    // A(0,0) pin, B(8,0) roller, C(4,3) with P = 12 down.  Sides AC, BC are
    // 5 long (sin 3/5, cos 4/5).  Joint C: 2·F·3/5 = −P gives F = −5P/6
    // = −10 (compression).  Joint A: AB + F·4/5 = 0 gives AB = +2P/3 = 8.
    // Reactions P/2 = 6 each.
    const auto model = make({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                            {member(1, 1, 2), member(2, 1, 3), member(3, 2, 3)},
                            {ms::Support(1, "pin"), ms::Support(2, "roller")},
                            {ms::NodalLoad(1, 3, 0.0, -12.0)});
    const st::DeterminateResult r = st::solve_determinate(model, "truss");
    ASSERT_EQ(r.reactions.size(), 3u);
    EXPECT_NEAR(reaction(r, 1, "Rx").value, 0.0, kTol);
    EXPECT_NEAR(reaction(r, 1, "Ry").value, 6.0, kTol);
    EXPECT_NEAR(reaction(r, 2, "Rn").value, 6.0, kTol);
    EXPECT_NEAR(r.axial.at(1), 8.0, kTol);
    EXPECT_NEAR(r.axial.at(2), -10.0, kTol);
    EXPECT_NEAR(r.axial.at(3), -10.0, kTol);
    // Truss entries: N_i = −N, N_j = N, no shears or moments.
    for (const auto& [mid, f] : r.end_forces) {
        const double N = r.axial.at(mid);
        EXPECT_EQ(f.N_i, -N);
        EXPECT_EQ(f.N_j, N);
        EXPECT_EQ(f.V_i, 0.0);
        EXPECT_EQ(f.M_i, 0.0);
        EXPECT_EQ(f.V_j, 0.0);
        EXPECT_EQ(f.M_j, 0.0);
    }
}

TEST(SolveDeterminate, PinJointedMembersInAFrameSystemActAsTruss) {
    // The same triangle with every member of role "truss", solved as a
    // frame: every joint's moment equation repeats the release conditions,
    // which least squares absorbs; the axial forces are the truss's.
    const auto model = make({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                            {member(1, 1, 2, false, false, "truss"),
                             member(2, 1, 3, false, false, "truss"),
                             member(3, 2, 3, false, false, "truss")},
                            {ms::Support(1, "pin"), ms::Support(2, "roller")},
                            {ms::NodalLoad(1, 3, 0.0, -12.0)});
    const st::DeterminateResult r = st::solve_determinate(model, "frame");
    EXPECT_NEAR(r.axial.at(1), 8.0, 1e-9);
    EXPECT_NEAR(r.axial.at(2), -10.0, 1e-9);
    EXPECT_NEAR(r.axial.at(3), -10.0, 1e-9);
    for (const auto& [mid, f] : r.end_forces) {
        EXPECT_NEAR(f.M_i, 0.0, 1e-9) << mid;
        EXPECT_NEAR(f.M_j, 0.0, 1e-9) << mid;
        EXPECT_NEAR(f.V_i, 0.0, 1e-9) << mid;
    }
}

TEST(SolveDeterminate, InclinedRoller) {
    // Beam 4 m, pin at A, roller at 60° at B, 10 down at mid-span.
    // Moments about A: Rn·sin 60°·4 = 10·2, Rn = 5/sin 60° = 5.7735.
    // Its horizontal part Rn·cos 60° = 2.8868 is balanced at A (Rx = −2.8868)
    // and puts the beam in tension 2.8868; A carries 5 vertically.
    const auto model = make({{1, 0.0, 0.0}, {2, 4.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "pin"), ms::Support(2, "roller", 60.0)}, {},
                            {point_load(1, 1, 2.0, 10.0)});
    const st::DeterminateResult r = st::solve_determinate(model);
    const double Rn = 5.0 / std::sin(std::numbers::pi / 3.0);
    EXPECT_NEAR(reaction(r, 2, "Rn").value, Rn, 1e-9);
    EXPECT_EQ(*reaction(r, 2, "Rn").angle_deg, 60.0);
    EXPECT_NEAR(reaction(r, 1, "Rx").value, -Rn * 0.5, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Ry").value, 5.0, 1e-9);
    EXPECT_NEAR(r.axial.at(1), Rn * 0.5, 1e-9);
}

TEST(SolveDeterminate, TwoLinksAtOneJointActInTheirOwnDirections) {
    // Joint 1 held by a horizontal and a vertical link acts as a pin: the
    // simple beam of 6 m with 12 down at 2 m gives 8 and 4 again, and each
    // "Rn" entry reports its own support's direction.
    const auto model = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "link", 0.0), ms::Support(1, "link", 90.0),
                             ms::Support(2, "roller")},
                            {}, {point_load(1, 1, 2.0, 12.0)});
    const auto r = st::solve_determinate(model);
    ASSERT_EQ(r.reactions.size(), 3u);
    EXPECT_EQ(r.reactions[0].angle_deg, std::optional<double>(0.0));
    EXPECT_EQ(r.reactions[1].angle_deg, std::optional<double>(90.0));
    EXPECT_NEAR(r.reactions[0].value, 0.0, kTol);
    EXPECT_NEAR(r.reactions[1].value, 8.0, kTol);
    EXPECT_NEAR(r.reactions[2].value, 4.0, kTol);
}

// Two bars from pins at A(0, 0) and B(2, 0) meeting at C(1, h), 10 down at
// C.  Joint C: 2·N·sinθ = −10, so N = −5/sinθ in both bars (sinθ =
// h/√(1 + h²)); joint A: Ax = −N·cosθ, Ay = 5.
ms::StructuralModel two_bars_at_apex(double h) {
    return make({{1, 0.0, 0.0}, {2, 2.0, 0.0}, {3, 1.0, h}}, {member(1, 1, 3), member(2, 2, 3)},
                {ms::Support(1, "pin"), ms::Support(2, "pin")}, {ms::NodalLoad(1, 3, 0.0, -10.0)});
}

// A truss near a mechanism is solved while its equations keep full rank by
// the rank rule, however flat: the bars' forces grow as 1/h (h from 1 down
// to 1e-9, where the forces are 5e9; the mechanism itself is below).
TEST(SolveDeterminate, TrussesNearAMechanismHaveTheHandForces) {
    for (const double h : {1.0, 1e-4, 1e-7, 1e-9}) {
        SCOPED_TRACE(h);
        const double sin = h / std::sqrt(1.0 + h * h);
        const double cos = 1.0 / std::sqrt(1.0 + h * h);
        const double N = -5.0 / sin;
        const st::DeterminateResult r = st::solve_determinate(two_bars_at_apex(h), "truss");
        EXPECT_NEAR(r.axial.at(1), N, 1e-6 * std::abs(N));
        EXPECT_NEAR(r.axial.at(2), N, 1e-6 * std::abs(N));
        EXPECT_NEAR(reaction(r, 1, "Rx").value, -N * cos, 1e-6 * std::abs(N));
        EXPECT_NEAR(reaction(r, 1, "Ry").value, 5.0, 1e-6 * std::abs(N));
        EXPECT_NEAR(reaction(r, 2, "Ry").value, 5.0, 1e-6 * std::abs(N));
    }
}

// A Howe truss of 8 panels on a slope of 1 in 5 (panels 2.5 m, 3 m deep;
// a pin at the low end, a roller at the high end) under 25, 25, 15, 20, 10
// and 20 kN on top joints.  By hand (moments about the pin, then tension
// coefficients, all in eighths): reactions 505/8 and 415/8 kN, and the
// vertical at x = 2.5 m carries 15/8 = 1.875 kN, a half at two decimals,
// so it reads 1.88 only if the force is the exact one within a few units
// in the last place (the least-squares SVD left it 152 units below).
TEST(SolveDeterminate, TrussForcesAreTheExactOnesWithinAFewUnitsInTheLastPlace) {
    std::vector<ms::Node> nodes;
    for (int k = 0; k <= 8; ++k) {
        const double x = -10.0 + 2.5 * k;
        nodes.emplace_back(k + 1, x, x / 5.0);         // bottom chord, joints 1 … 9
        nodes.emplace_back(k + 10, x, x / 5.0 + 3.0);  // top chord, joints 10 … 18
    }
    std::vector<ms::Member> members;
    int id = 1;
    for (int k = 0; k < 8; ++k) members.push_back(member(id++, k + 1, k + 2));
    for (int k = 0; k < 8; ++k) members.push_back(member(id++, k + 10, k + 11));
    for (int k = 0; k <= 8; ++k) members.push_back(member(id++, k + 1, k + 10));
    const int vertical_at_2_5 = 8 + 8 + 5 + 1;  // joint 6 to joint 15
    for (int k = 0; k < 4; ++k) members.push_back(member(id++, k + 1, k + 11));  // towards mid-span
    for (int k = 4; k < 8; ++k) members.push_back(member(id++, k + 2, k + 10));
    const auto model = make(nodes, members, {ms::Support(1, "pin"), ms::Support(9, "roller")},
                            {ms::NodalLoad(1, 10, 0.0, -25.0), ms::NodalLoad(2, 11, 0.0, -25.0),
                             ms::NodalLoad(3, 14, 0.0, -15.0), ms::NodalLoad(4, 15, 0.0, -20.0),
                             ms::NodalLoad(5, 17, 0.0, -10.0), ms::NodalLoad(6, 18, 0.0, -20.0)});
    const st::DeterminateResult r = st::solve_determinate(model, "truss");
    const auto ulps = [](double value, double exact) {
        return std::abs(value - exact) / (std::nextafter(exact, 2 * exact) - exact);
    };
    EXPECT_LE(ulps(reaction(r, 1, "Ry").value, 505.0 / 8.0), 4.0);
    EXPECT_LE(ulps(reaction(r, 9, "Rn").value, 415.0 / 8.0), 4.0);
    const double N = r.axial.at(vertical_at_2_5);
    EXPECT_LE(ulps(N, 15.0 / 8.0), 16.0) << N;
    EXPECT_EQ(core::num::fixed_display(N, 2), "1.88");
}

TEST(SolveDeterminate, NoUniqueSolutionIsStaticsError) {
    // A beam between two pins: the horizontal reactions cannot be split.
    const auto pinned = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                             {ms::Support(1, "pin"), ms::Support(2, "pin")}, {},
                             {point_load(1, 1, 3.0, 10.0)});
    // A square truss with both diagonals: one member too many.
    const auto braced = make({{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 4.0, 4.0}, {4, 0.0, 4.0}},
                             {member(1, 1, 2), member(2, 2, 3), member(3, 3, 4), member(4, 4, 1),
                              member(5, 1, 3), member(6, 2, 4)},
                             {ms::Support(1, "pin"), ms::Support(2, "roller")},
                             {ms::NodalLoad(1, 3, 0.0, -5.0)});
    // A square truss without a diagonal pushed sideways: a mechanism, whose
    // equations have full column rank but no solution.
    const auto sway = make({{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 4.0, 4.0}, {4, 0.0, 4.0}},
                           {member(1, 1, 2), member(2, 2, 3), member(3, 3, 4), member(4, 4, 1)},
                           {ms::Support(1, "pin"), ms::Support(2, "roller")},
                           {ms::NodalLoad(1, 3, 5.0, 0.0)});
    // The same panel on two pins: as many equations as unknowns, two of
    // them in line (the top bar's), so the square system is singular.
    const auto pinned_panel = make({{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 4.0, 4.0}, {4, 0.0, 4.0}},
                                   {member(1, 1, 2), member(2, 2, 3), member(3, 3, 4), member(4, 4, 1)},
                                   {ms::Support(1, "pin"), ms::Support(2, "pin")},
                                   {ms::NodalLoad(1, 3, 5.0, 0.0)});
    struct Case {
        const char* name;
        const ms::StructuralModel* model;
        const char* kind;
        st::StaticsOptions options;
    };
    const auto flat = two_bars_at_apex(1e-17);
    st::StaticsOptions with_known;
    with_known.known_moments.insert_or_assign(1, std::pair{0.0, 0.0});
    const std::vector<Case> cases = {
        {"two pins", &pinned, "frame", {}},
        {"braced square truss", &braced, "truss", {}},
        // A truss never takes the axially compatible way out.
        {"braced square truss with known moments", &braced, "truss", with_known},
        {"swaying square truss", &sway, "truss", {}},
        {"square truss on two pins without a diagonal", &pinned_panel, "truss", {}},
        // Singular values 2e-17 against a cut-off near 2e-15.
        {"two bars 1e-17 out of line", &flat, "truss", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            st::solve_determinate(*c.model, c.kind, c.options);
            ADD_FAILURE() << "no error";
        } catch (const core::StaticsError& e) {
            EXPECT_EQ(std::string(e.what()), st::STATICS_MESSAGE);
            // Callers that do not know the kind see a value error.
            const core::ValueError* as_value = &e;
            EXPECT_NE(as_value, nullptr);
        }
    }
}

// Beam 1 → 2 (L = 6) on two vertical rollers with a joint load (fx, fy) at
// joint 2: nothing resists fx, so the X rows of the two joints contradict
// each other (−N_i = 0 and N_i = −fx); least squares takes N_i = −fx/2 and
// leaves a residual of |fx|/2.
ms::StructuralModel rollers_with_push(double fx, double fy) {
    return make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                {ms::Support(1, "roller"), ms::Support(2, "roller")},
                {ms::NodalLoad(1, 2, fx, fy)});
}

TEST(SolveDeterminate, ResidualCheck) {
    // Vertical loads only: rank is full and the residual zero.
    EXPECT_NO_THROW(st::solve_determinate(rollers_with_push(0.0, -10.0)));

    const auto model = rollers_with_push(3.0, -10.0);
    EXPECT_THROW(st::solve_determinate(model), core::StaticsError);
    st::StaticsOptions off;
    off.check = false;
    const st::DeterminateResult r = st::solve_determinate(model, "frame", off);
    EXPECT_NEAR(r.end_forces.at(1).N_i, -1.5, 1e-12);
    EXPECT_NEAR(r.residual, 1.5 / 10.0, 1e-12);
}

TEST(SolveDeterminate, ResidualScaleIsAbsoluteBelowOneAndRelativeAbove) {
    struct Case {
        const char* name;
        double fx, fy, tol;
        bool passes;
    };
    // Residual = |fx|/2 in every case.
    const std::vector<Case> cases = {
        // Every right-hand side below 1: compared with tol itself.
        {"small loads, tol above residual", 0.3, -0.5, 0.2, true},
        {"small loads, tol below residual", 0.3, -0.5, 0.1, false},
        // Largest right-hand side 500: compared with 500·tol.
        {"large loads, within 500·tol", 3.0, -500.0, 0.004, true},
        {"large loads, beyond 500·tol", 3.0, -500.0, 0.0029, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st::StaticsOptions o;
        o.tol = c.tol;
        const auto model = rollers_with_push(c.fx, c.fy);
        if (c.passes)
            EXPECT_NO_THROW(st::solve_determinate(model, "frame", o));
        else
            EXPECT_THROW(st::solve_determinate(model, "frame", o), core::StaticsError);
    }
}

TEST(SolveDeterminate, ResidualEqualToToleranceTimesScalePasses) {
    // Right-hand sides below 1, so the scale is exactly 1 and the reported
    // relative residual is the absolute one.
    const auto model = rollers_with_push(0.3, -0.5);
    st::StaticsOptions o;
    o.check = false;
    const double residual = st::solve_determinate(model, "frame", o).residual;
    ASSERT_GT(residual, 0.1);
    o.check = true;
    o.tol = residual;
    EXPECT_NO_THROW(st::solve_determinate(model, "frame", o));
    o.tol = std::nextafter(residual, 0.0);
    EXPECT_THROW(st::solve_determinate(model, "frame", o), core::StaticsError);
}

TEST(SolveDeterminate, TrussSystemIgnoresMomentsMemberLoadsAndMz) {
    // A fixed support gives only Rx, Ry in a truss system; a joint moment
    // and a member load have no part in it.
    const auto base = make({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                           {member(1, 1, 2), member(2, 1, 3), member(3, 2, 3)},
                           {ms::Support(1, "fixed"), ms::Support(2, "roller")},
                           {ms::NodalLoad(1, 3, 0.0, -12.0)});
    const auto extra = make({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                            {member(1, 1, 2, true, true), member(2, 1, 3), member(3, 2, 3)},
                            {ms::Support(1, "fixed"), ms::Support(2, "roller")},
                            {ms::NodalLoad(1, 3, 0.0, -12.0, 7.0)},
                            {point_load(1, 1, 4.0, 100.0)});
    st::StaticsOptions o;
    o.end_moments.insert_or_assign({1, "i"}, 50.0);
    o.extra_nodal.insert_or_assign(3, std::array{0.0, 0.0, 9.0});
    const auto a = st::solve_determinate(base, "truss");
    const auto b = st::solve_determinate(extra, "truss", o);
    ASSERT_EQ(a.reactions.size(), 3u);
    EXPECT_EQ(a.reactions[0].component, "Rx");
    EXPECT_EQ(a.reactions[1].component, "Ry");
    EXPECT_EQ(a.reactions[2].component, "Rn");
    EXPECT_EQ(a, b);
}

TEST(SolveDeterminate, KindOtherThanTrussIsFrame) {
    const auto model = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 2, 0.0, -10.0)});
    const auto beam = st::solve_determinate(model, "beam");
    EXPECT_EQ(beam, st::solve_determinate(model, "frame"));
    EXPECT_EQ(beam.reactions.size(), 3u);
}

TEST(SolveDeterminate, UnusedJointsTakeNoPart) {
    // Joint 3 is used by no member: its support and its load change nothing.
    const auto plain = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                            {point_load(1, 1, 2.0, 12.0)});
    const auto extra = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}, {3, 9.0, 9.0}}, {member(1, 1, 2)},
                            {ms::Support(3, "fixed"), ms::Support(1, "pin"),
                             ms::Support(2, "roller")},
                            {ms::NodalLoad(1, 3, 5.0, -5.0, 5.0)}, {point_load(1, 1, 2.0, 12.0)});
    st::StaticsOptions o;
    o.extra_nodal.insert_or_assign(3, std::array{1.0, 2.0, 3.0});
    EXPECT_EQ(st::solve_determinate(plain), st::solve_determinate(extra, "frame", o));
}

TEST(SolveDeterminate, ExtraNodalLoadsAddToJointLoads) {
    // The cantilever of 6 m with the load given as an extra joint load.
    const auto model = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 2, 0.0, -4.0)});
    st::StaticsOptions o;
    o.extra_nodal.insert_or_assign(2, std::array{2.0, -6.0, 5.0});
    const auto r = st::solve_determinate(model, "frame", o);
    EXPECT_NEAR(reaction(r, 1, "Rx").value, -2.0, kTol);
    EXPECT_NEAR(reaction(r, 1, "Ry").value, 10.0, kTol);
    // 10 down at 6 m and a counter-clockwise couple of 5: Mz = 60 − 5.
    EXPECT_NEAR(reaction(r, 1, "Mz").value, 55.0, kTol);
}

TEST(SolveDeterminate, ReleasedEndsAndGerberBeam) {
    // Gerber beam: fixed at 1, hinge at 2 (end j of member 1 released),
    // roller at 3.  L1 = 4, L2 = 6, P = 12 at mid-span of member 2.
    // Member 2 as a simple span: 6 at the hinge, 6 at the roller.  Member 1
    // is a cantilever carrying 6 at its tip: Ry = 6, Mz = 24.
    const auto model = make({{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 10.0, 0.0}},
                            {member(1, 1, 2, false, true), member(2, 2, 3)},
                            {ms::Support(1, "fixed"), ms::Support(3, "roller")}, {},
                            {point_load(1, 2, 3.0, 12.0)});
    const auto r = st::solve_determinate(model);
    EXPECT_NEAR(reaction(r, 1, "Ry").value, 6.0, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Mz").value, 24.0, 1e-9);
    EXPECT_NEAR(reaction(r, 3, "Rn").value, 6.0, 1e-9);
    EXPECT_NEAR(r.end_forces.at(1).M_j, 0.0, 1e-9);
    EXPECT_NEAR(r.end_forces.at(2).M_i, 0.0, 1e-9);
}

// Systems of some hundreds of unknowns: a Pratt truss of 60 panels (2 m by
// 2.5 m, pin and roller, 10 kN down at each of the 59 inner bottom joints)
// as a truss, and as a frame of members released at both ends (its joint
// moment equations then repeat the release conditions).  By hand: each
// support carries 590 / 2 = 295; at the cut through panel 30 (x 58 … 60,
// diagonal from the top joint at 58 to the bottom joint at 60), moments
// about the top joint at 58 give the bottom chord
// (295·58 − 10·Σ(58 − 2k), k = 1 … 28) / 2.5 = 8990 / 2.5 = 3596, and about
// the bottom joint at 60 the top chord −(295·60 − 10·Σ(60 − 2k),
// k = 1 … 29) / 2.5 = −9000 / 2.5 = −3600.  One bar more, and equilibrium
// alone has no unique answer.
TEST(SolveDeterminate, LargeSystemsHaveTheHandAnswers) {
    const ms::StructuralModel truss = test_support::pratt_truss(60);
    std::vector<ms::Member> pinned;
    for (const ms::Member& m : truss.members()) {
        pinned.push_back(m.with([](auto& f) {
            f.role = "auto";
            f.release_i = true;
            f.release_j = true;
            f.I = 1e-4;
        }));
    }
    const ms::StructuralModel frame = *truss.replace({.members = pinned});
    for (const auto& [model, kind] : {std::pair{&truss, "truss"}, std::pair{&frame, "frame"}}) {
        SCOPED_TRACE(kind);
        const auto r = st::solve_determinate(*model, kind);
        EXPECT_NEAR(reaction(r, 1, "Rx").value, 0.0, 1e-9);
        EXPECT_NEAR(reaction(r, 1, "Ry").value, 295.0, 1e-9);
        EXPECT_NEAR(reaction(r, 61, "Rn").value, 295.0, 1e-9);
        EXPECT_NEAR(r.axial.at(4 * 29 + 1), 3596.0, 1e-8);
        EXPECT_NEAR(r.axial.at(4 * 29 + 2), -3600.0, 1e-8);
        double largest_moment = 0.0;
        for (const auto& [id, f] : r.end_forces)
            largest_moment = std::max({largest_moment, std::abs(f.M_i), std::abs(f.M_j)});
        EXPECT_LE(largest_moment, 1e-9);
    }
    std::vector<ms::Member> extra = truss.members();
    extra.emplace_back(1000, 2, 63, "truss");  // a second diagonal in the first panel
    EXPECT_THROW(st::solve_determinate(*truss.replace({.members = extra}), "truss"), st::StaticsError);
}

// ---------------------------------------------------------------------------
// Prescribed moments and the axially compatible solution

TEST(SolveDeterminate, KnownMomentsOfAFixedFixedBeam) {
    // w = 10 over L = 6 between two fixed ends.  The fixed-end moments act on
    // the member counter-clockwise at end i (+wL²/12 = 30) and clockwise at
    // end j (−30).  Shears wL/2 = 30; no axial force.
    const auto model = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                            {linear_load(1, 1, 0.0, 6.0, 10.0, 10.0)});
    st::StaticsOptions o;
    o.known_moments.insert_or_assign(1, std::pair{30.0, -30.0});
    o.check = false;
    const auto r = st::solve_determinate(model, "frame", o);
    EXPECT_NEAR(reaction(r, 1, "Ry").value, 30.0, 1e-9);
    EXPECT_NEAR(reaction(r, 2, "Ry").value, 30.0, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Mz").value, 30.0, 1e-9);
    EXPECT_NEAR(reaction(r, 2, "Mz").value, -30.0, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Rx").value, 0.0, 1e-9);
    EXPECT_NEAR(reaction(r, 2, "Rx").value, 0.0, 1e-9);
    const auto& f = r.end_forces.at(1);
    EXPECT_EQ(f.M_i, 30.0);  // the prescribed value, unchanged
    EXPECT_NEAR(f.M_j, -30.0, 1e-9);
    EXPECT_NEAR(f.V_i, 30.0, 1e-9);
    EXPECT_NEAR(f.V_j, 30.0, 1e-9);
    EXPECT_NEAR(r.axial.at(1), 0.0, 1e-9);
    EXPECT_LT(r.residual, 1e-12);
}

TEST(SolveDeterminate, KnownMomentsDropReleaseRowsAndEndMomentConditions) {
    const auto plain = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                            {linear_load(1, 1, 0.0, 6.0, 10.0, 10.0)});
    const auto released = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2, true, true)},
                               {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                               {linear_load(1, 1, 0.0, 6.0, 10.0, 10.0)});
    st::StaticsOptions o;
    o.known_moments.insert_or_assign(1, std::pair{30.0, -30.0});
    o.check = false;
    st::StaticsOptions o2 = o;
    o2.end_moments.insert_or_assign({1, "i"}, 999.0);
    EXPECT_EQ(st::solve_determinate(plain, "frame", o), st::solve_determinate(released, "frame", o2));
}

TEST(SolveDeterminate, EndMomentsOfATwoSpanBeam) {
    // Two spans of 6 m, w = 10, pin + two rollers.  The support moment of
    // the continuous beam is wL²/8 = 45 hogging: clockwise (−45) on the end
    // j of span 1, counter-clockwise (+45) on the end i of span 2.
    // Reactions 3wL/8 = 22.5, 10wL/8 = 75, 22.5.
    const auto model =
        make({{1, 0.0, 0.0}, {2, 6.0, 0.0}, {3, 12.0, 0.0}}, {member(1, 1, 2), member(2, 2, 3)},
             {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
             {linear_load(1, 1, 0.0, 6.0, 10.0, 10.0), linear_load(2, 2, 0.0, 6.0, 10.0, 10.0)});
    for (const std::string end : {"j", "x"}) {  // any end other than "i" is end j
        SCOPED_TRACE(end);
        st::StaticsOptions o;
        o.end_moments.insert_or_assign({1, end}, -45.0);
        o.end_moments.insert_or_assign({2, "i"}, 45.0);
        o.check = false;
        const auto r = st::solve_determinate(model, "frame", o);
        EXPECT_NEAR(reaction(r, 1, "Ry").value, 22.5, 1e-8);
        EXPECT_NEAR(reaction(r, 2, "Rn").value, 75.0, 1e-8);
        EXPECT_NEAR(reaction(r, 3, "Rn").value, 22.5, 1e-8);
        EXPECT_NEAR(r.end_forces.at(1).M_j, -45.0, 1e-8);
        EXPECT_NEAR(r.end_forces.at(2).M_i, 45.0, 1e-8);
        EXPECT_LT(r.residual, 1e-12);
    }
}

TEST(SolveDeterminate, FreeStateBeyondAxialForcesIsStaticsError) {
    // Fixed at both ends with a single end moment prescribed: the beam is
    // still indeterminate in bending, so the free states move shears and
    // moments, not only axial forces.
    const auto model = make({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                            {linear_load(1, 1, 0.0, 6.0, 10.0, 10.0)});
    st::StaticsOptions o;
    o.end_moments.insert_or_assign({1, "i"}, 30.0);
    o.check = false;
    EXPECT_THROW(st::solve_determinate(model, "frame", o), core::StaticsError);
}

ms::Member bar(int id, int i, int j, std::optional<double> E, std::optional<double> A,
               std::optional<double> I) {
    return ms::Member(id, i, j, "auto", false, false, E, A, I);
}

TEST(AxialCompatibility, BarWithAxialPointLoadBetweenTwoPins) {
    // L = 10 between two pins, P = 6 along +x' at a = 4.  Compatibility
    // (equal and opposite elongations of the two parts): the part before
    // the load is in tension P(L − a)/L = 3.6, the part beyond it in
    // compression Pa/L = 2.4, whatever EA.
    for (const auto& props : std::vector<std::array<std::optional<double>, 3>>{
             {200e6, 0.01, 1e-4}, {std::nullopt, std::nullopt, std::nullopt}, {5.0, 0.0, 2.0}}) {
        const auto model = make({{1, 0.0, 0.0}, {2, 10.0, 0.0}},
                                {bar(1, 1, 2, props[0], props[1], props[2])},
                                {ms::Support(1, "pin"), ms::Support(2, "pin")}, {},
                                {point_load(1, 1, 4.0, 6.0, 1.0, 0.0)});
        st::StaticsOptions o;
        o.known_moments.insert_or_assign(1, std::pair{0.0, 0.0});
        o.check = false;
        const auto r = st::solve_determinate(model, "frame", o);
        EXPECT_NEAR(r.axial.at(1), 3.6, 1e-9);
        EXPECT_NEAR(r.end_forces.at(1).N_j, -2.4, 1e-9);
        EXPECT_NEAR(reaction(r, 1, "Rx").value, -3.6, 1e-9);
        EXPECT_NEAR(reaction(r, 2, "Rx").value, -2.4, 1e-9);
        EXPECT_LT(r.residual, 1e-12);
    }
}

TEST(AxialCompatibility, UniformAxialLoadSplitsEvenly) {
    // q = 2 along +x' over L = 5 between two fixed ends, end moments 0:
    // tension qL/2 = 5 at end i falling to compression 5 at end j.
    const auto model = make({{1, 0.0, 0.0}, {2, 5.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                            {linear_load(1, 1, 0.0, 5.0, 2.0, 2.0, 1.0, 0.0)});
    st::StaticsOptions o;
    o.known_moments.insert_or_assign(1, std::pair{0.0, 0.0});
    o.check = false;
    const auto r = st::solve_determinate(model, "frame", o);
    EXPECT_NEAR(r.axial.at(1), 5.0, 1e-9);
    EXPECT_NEAR(r.end_forces.at(1).N_j, -5.0, 1e-9);
}

TEST(AxialCompatibility, TwoBarsInSeriesShareByStiffness) {
    // Bars 1 (L = 3) and 2 (L = 7) in a line between two pins, P = 10 along
    // +X at the joint between them.  The joint moves by δ; bar 1 stretches
    // and bar 2 shortens by δ: P = (k1 + k2)·δ with k = EA/L, so bar 1
    // carries tension P·k1/(k1 + k2) and bar 2 compression P·k2/(k1 + k2).
    struct Case {
        const char* name;
        std::optional<double> A1, A2, I2;
        double k1, k2;
    };
    const std::vector<Case> cases = {
        {"equal EA", 1.0, 1.0, 1.0, 1.0 / 3.0, 1.0 / 7.0},
        {"EA 2:1", 2.0, 1.0, 1.0, 2.0 / 3.0, 1.0 / 7.0},
        // One member without I: every EA is 1, the split follows lengths.
        {"no real rigidities", 2.0, 1.0, std::nullopt, 1.0 / 3.0, 1.0 / 7.0},
        // A missing area counts as 1.
        {"missing area", std::nullopt, 3.0, 1.0, 1.0 / 3.0, 3.0 / 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = make({{1, 0.0, 0.0}, {2, 3.0, 0.0}, {3, 10.0, 0.0}},
                                {bar(1, 1, 2, 1000.0, c.A1, 1.0), bar(2, 2, 3, 1000.0, c.A2, c.I2)},
                                {ms::Support(1, "pin"), ms::Support(3, "pin")},
                                {ms::NodalLoad(1, 2, 10.0, 0.0)});
        st::StaticsOptions o;
        o.known_moments.insert_or_assign(1, std::pair{0.0, 0.0});
        o.known_moments.insert_or_assign(2, std::pair{0.0, 0.0});
        o.check = false;
        const auto r = st::solve_determinate(model, "frame", o);
        EXPECT_NEAR(r.axial.at(1), 10.0 * c.k1 / (c.k1 + c.k2), 1e-9);
        EXPECT_NEAR(r.axial.at(2), -10.0 * c.k2 / (c.k1 + c.k2), 1e-9);
    }
}

TEST(AxialCompatibility, Rigidities) {
    const std::vector<ms::Node> nodes = {{1, 0.0, 0.0}, {2, 1.0, 0.0}, {3, 2.0, 0.0}};
    // Every member with E and I: E·A, A missing or zero taken as 1.
    const auto real = make(nodes,
                           {bar(7, 1, 2, 200.0, 0.5, 1.0), bar(3, 2, 3, 300.0, std::nullopt, 1.0),
                            bar(5, 1, 3, 400.0, 0.0, 2.0)},
                           {});
    const auto ea = st::axial_rigidities(real);
    ASSERT_EQ(ea.size(), 3u);
    EXPECT_EQ(ea.begin()->first, 7);
    EXPECT_EQ(ea.at(7), 100.0);
    EXPECT_EQ(ea.at(3), 300.0);
    EXPECT_EQ(ea.at(5), 400.0);
    // One member without I (or with a zero E) makes every EA 1.
    for (const auto& weak : {bar(5, 1, 3, 400.0, 2.0, std::nullopt), bar(5, 1, 3, 0.0, 2.0, 1.0)}) {
        const auto m = make(nodes, {bar(7, 1, 2, 200.0, 0.5, 1.0), weak}, {});
        const auto e = st::axial_rigidities(m);
        EXPECT_EQ(e.at(7), 1.0);
        EXPECT_EQ(e.at(5), 1.0);
    }
}

TEST(AxialCompatibility, AxialLoadIntegral) {
    // ∫₀ᴸ g(x) dx with g the axial load between end i and x.
    EXPECT_EQ(st::_axial_load_integral(unloaded(4.0)), 0.0);
    // Transverse loads and couples take no part.
    EXPECT_EQ(st::_axial_load_integral(LocalLoads{4.0, Piecewise::zero(4.0),
                                                  Piecewise({0.0, 4.0}, {Poly::of(-3.0)}),
                                                  {PointLoad{1.0, 0.0, -5.0, 1}},
                                                  {CoupleLoad{2.0, 4.0, 2}}}),
              0.0);
    // Uniform q over L: g = q·x, ∫ = qL²/2.
    EXPECT_NEAR(st::_axial_load_integral(
                    LocalLoads{4.0, Piecewise({0.0, 4.0}, {Poly::of(3.0)}), Piecewise::zero(4.0)}),
                3.0 * 16.0 / 2.0, 1e-12);
    // A point load px at a: px·(L − a); px·L at end i, 0 at end j.
    const auto at = [](double a) {
        return st::_axial_load_integral(LocalLoads{
            5.0, Piecewise::zero(5.0), Piecewise::zero(5.0), {PointLoad{a, 2.0, 0.0, 1}}, {}});
    };
    EXPECT_NEAR(at(1.5), 2.0 * 3.5, 1e-12);
    EXPECT_NEAR(at(0.0), 10.0, 1e-12);
    EXPECT_NEAR(at(5.0), 0.0, 1e-12);
    // A partial load 1 on [2, 4] of L = 5: ∫₂⁴ (5 − t) dt = 4.
    EXPECT_NEAR(st::_axial_load_integral(LocalLoads{
                    5.0,
                    Piecewise({0.0, 2.0, 4.0, 5.0}, {Poly::of(0.0), Poly::of(1.0), Poly::of(0.0)}),
                    Piecewise::zero(5.0)}),
                4.0, 1e-12);
}

TEST(AxialCompatibility, FreeStateOnlyAlongAxialColumnsAndKeepsTheResidual) {
    // Direct call: the least-squares solution of the two-pin bar, moved only
    // along the null space.
    const auto model = make({{1, 0.0, 0.0}, {2, 10.0, 0.0}}, {member(1, 1, 2)},
                            {ms::Support(1, "pin"), ms::Support(2, "pin")}, {},
                            {point_load(1, 1, 4.0, 6.0, 1.0, 0.0)});
    // Columns N, Rx1, Ry1, Rx2, Ry2; rows X, Y, M at joints 1 and 2.
    st::Matrix A = st::Matrix::Zero(6, 5);
    A(0, 0) = -1.0;
    A(3, 0) = 1.0;
    A(0, 1) = 1.0;
    A(1, 2) = 1.0;
    A(3, 3) = 1.0;
    A(4, 4) = 1.0;
    st::Vector b = st::Vector::Zero(6);
    b(3) = -6.0;  // −(c·sx) at end j
    const auto ls = core::linalg::lstsq(A, b);
    ASSERT_EQ(ls.rank, 4);
    const std::vector<st::MemberColumn> cols = {{"N", 1}};
    const std::vector<st::ReactionColumn> rcols = {{1, "Rx"}, {1, "Ry"}, {2, "Rx"}, {2, "Ry"}};
    st::MemberLoadsMap lls;
    lls.insert_or_assign(1, solver::loads::local_loads(model, 1));
    const st::Vector x = st::_axially_compatible(model, A, ls.x, ls.rank, cols, rcols, lls);
    EXPECT_NEAR(x(0), -3.6, 1e-12);  // N_i: tension 3.6 near end i
    EXPECT_NEAR((A * x - b).cwiseAbs().maxCoeff(), (A * ls.x - b).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_NEAR(x(2), ls.x(2), 1e-12);
    EXPECT_NEAR(x(4), ls.x(4), 1e-12);
}

// ---------------------------------------------------------------------------
// Cantilever root action

TEST(CantileverRootAction, TipLoadAndUniformLoad) {
    const double L = 3.0;
    const double P = 7.0;
    const double w = 4.0;
    // Root joint 1 at (0, 0), tip joint 2 at (L, 0).
    const std::vector<ms::Node> nodes = {{1, 0.0, 0.0}, {2, L, 0.0}};
    struct Case {
        const char* name;
        ms::StructuralModel model;
        std::array<double, 3> want;
    };
    const std::vector<Case> cases = {
        {"no loads", make(nodes, {member(1, 1, 2)}, {}), {0.0, 0.0, 0.0}},
        // P at the tip: (0, −P, −P·L) whichever end is end i.
        {"tip load, end i at root", make(nodes, {member(1, 1, 2)}, {}, {}, {point_load(1, 1, L, P)}),
         {0.0, -P, -P * L}},
        {"tip load, end i at tip", make(nodes, {member(1, 2, 1)}, {}, {}, {point_load(1, 1, 0.0, P)}),
         {0.0, -P, -P * L}},
        // Uniform w: (0, −wL, −wL²/2).
        {"uniform load", make(nodes, {member(1, 1, 2)}, {}, {}, {linear_load(1, 1, 0.0, L, w, w)}),
         {0.0, -w * L, -w * L * L / 2.0}},
        {"uniform load, end i at tip",
         make(nodes, {member(1, 2, 1)}, {}, {}, {linear_load(1, 1, 0.0, L, w, w)}),
         {0.0, -w * L, -w * L * L / 2.0}},
        // A load at the root: its force and no moment.
        {"load at root", make(nodes, {member(1, 1, 2)}, {}, {}, {point_load(1, 1, 0.0, P)}),
         {0.0, -P, 0.0}},
        // A couple anywhere adds its value only.
        {"couple", make(nodes, {member(1, 1, 2)}, {}, {}, {couple_load(1, 1, 1.2, 5.0)}),
         {0.0, 0.0, 5.0}},
        // Joint loads at the tip count; at the root they never do.
        {"joint loads", make(nodes, {member(1, 1, 2)}, {},
                             {ms::NodalLoad(1, 2, 2.0, -P, 1.5), ms::NodalLoad(2, 1, 9.0, 9.0, 9.0)}),
         {2.0, -P, 1.5 - P * L}},
        // An axial load on a member with end i at the root: force, no moment.
        {"axial load", make(nodes, {member(1, 1, 2)}, {}, {}, {linear_load(1, 1, 0.0, L, 2.0, 2.0, 1.0, 0.0)}),
         {2.0 * L, 0.0, 0.0}},
        // Loads on part of the member only: the unloaded pieces add nothing.
        {"partial load", make(nodes, {member(1, 1, 2)}, {}, {}, {linear_load(1, 1, 1.0, 2.0, w, w)}),
         {0.0, -w, -w * 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = st::cantilever_root_action(c.model, 1, 1, 2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-12);
    }
}

TEST(CantileverRootAction, InclinedMemberAndCarriedActions) {
    // Root (1, 1), tip (4, 5): a 3-4-5 member.  A global force F = (2, −6)
    // at the tip gives the moment (3)(−6) − (4)(2) = −26 about the root,
    // whether it is a joint load or carried from further out.
    const std::vector<ms::Node> nodes = {{1, 1.0, 1.0}, {2, 4.0, 5.0}};
    const auto loaded = make(nodes, {member(1, 1, 2)}, {}, {ms::NodalLoad(1, 2, 2.0, -6.0, 0.5)});
    const auto unloaded = make(nodes, {member(1, 1, 2)}, {});
    const auto a = st::cantilever_root_action(loaded, 1, 1, 2);
    const auto b = st::cantilever_root_action(unloaded, 1, 1, 2, {2.0, -6.0, 0.5});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-12);
    EXPECT_NEAR(a[0], 2.0, 1e-12);
    EXPECT_NEAR(a[1], -6.0, 1e-12);
    EXPECT_NEAR(a[2], 0.5 - 26.0, 1e-12);
    // A downward load of 10 at 2.5 m along the member (global (2.5, 3)):
    // moment 1.5·(−10) = −15 about the root.
    const auto mid = make(nodes, {member(1, 1, 2)}, {}, {}, {point_load(1, 1, 2.5, 10.0)});
    const auto m = st::cantilever_root_action(mid, 1, 1, 2);
    EXPECT_NEAR(m[0], 0.0, 1e-12);
    EXPECT_NEAR(m[1], -10.0, 1e-12);
    EXPECT_NEAR(m[2], -15.0, 1e-12);
    // The same downward load spread uniformly over the member (w per m of
    // member): resultant 5w at the member's mid-point, arm 1.5.
    const auto spread =
        make(nodes, {member(1, 1, 2)}, {}, {}, {linear_load(1, 1, 0.0, 5.0, 2.0, 2.0)});
    const auto s = st::cantilever_root_action(spread, 1, 1, 2);
    EXPECT_NEAR(s[0], 0.0, 1e-12);
    EXPECT_NEAR(s[1], -10.0, 1e-12);
    EXPECT_NEAR(s[2], -15.0, 1e-12);
}

TEST(CantileverRootAction, UnknownIdsAreKeyErrors) {
    const auto model = make({{1, 0.0, 0.0}, {2, 3.0, 0.0}}, {member(1, 1, 2)}, {});
    EXPECT_THROW(st::cantilever_root_action(model, 9, 1, 2), core::KeyError);
    EXPECT_THROW(st::cantilever_root_action(model, 1, 1, 9), core::KeyError);
    EXPECT_THROW(st::cantilever_root_action(model, 1, 9, 2), core::KeyError);
}

// ---------------------------------------------------------------------------
// Statics against the matrix analysis: for a determinate structure the
// stiffnesses do not matter, so both must give the same forces.

struct Template {
    const char* name;
    const char* kind;
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;  // without properties
    std::vector<ms::Support> supports;
    std::vector<ms::NodalLoad> nodal;
    std::vector<ms::MemberLoad> member_loads;
};

std::vector<Template> determinate_templates() {
    std::vector<Template> t;
    t.push_back({"simple beam, mixed loads", "frame", {{1, 0.0, 0.0}, {2, 7.0, 0.0}},
                 {member(1, 1, 2)}, {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                 {point_load(1, 1, 2.0, 12.0), linear_load(2, 1, 1.0, 5.0, 3.0, 8.0),
                  couple_load(3, 1, 6.0, -4.0)}});
    t.push_back({"cantilever, inclined and axial loads", "frame", {{1, 0.0, 0.0}, {2, 5.0, 0.0}},
                 {member(1, 1, 2)}, {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 2, 3.0, -4.0, 2.0)},
                 {point_load(1, 1, 2.0, 10.0, 0.6, -0.8),
                  linear_load(2, 1, 0.0, 5.0, 1.0, 1.0, 1.0, 0.0)}});
    t.push_back({"overhanging beam", "frame", {{1, 0.0, 0.0}, {2, 6.0, 0.0}, {3, 8.0, 0.0}},
                 {member(1, 1, 2), member(2, 2, 3)},
                 {ms::Support(1, "pin"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 3, 0.0, -5.0)},
                 {linear_load(1, 1, 0.0, 6.0, 4.0, 4.0)}});
    t.push_back({"Gerber beam", "frame", {{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 10.0, 0.0}},
                 {member(1, 1, 2, false, true), member(2, 2, 3)},
                 {ms::Support(1, "fixed"), ms::Support(3, "roller")}, {},
                 {point_load(1, 2, 3.0, 12.0), linear_load(2, 1, 0.0, 4.0, 2.0, 2.0)}});
    t.push_back({"three-hinged portal", "frame",
                 {{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 4.0, 4.0}, {4, 8.0, 4.0}, {5, 8.0, 0.0}},
                 {member(1, 1, 2), member(2, 2, 3, false, true), member(3, 3, 4), member(4, 5, 4)},
                 {ms::Support(1, "pin"), ms::Support(5, "pin")}, {ms::NodalLoad(1, 2, 6.0, 0.0)},
                 {linear_load(1, 2, 0.0, 4.0, 10.0, 10.0), linear_load(2, 3, 0.0, 4.0, 10.0, 10.0),
                  point_load(3, 4, 1.0, 3.0, -1.0, 0.0)}});
    t.push_back({"inclined roller", "frame", {{1, 0.0, 0.0}, {2, 4.0, 0.0}}, {member(1, 1, 2)},
                 {ms::Support(1, "pin"), ms::Support(2, "roller", 60.0)}, {},
                 {point_load(1, 1, 2.0, 10.0)}});
    t.push_back({"sloping L-frame cantilever", "frame", {{1, 0.0, 0.0}, {2, 3.0, 4.0}, {3, 7.0, 4.0}},
                 {member(1, 1, 2), member(2, 2, 3)}, {ms::Support(1, "fixed")},
                 {ms::NodalLoad(1, 3, -2.0, -3.0, 1.0)},
                 {linear_load(1, 1, 0.0, 5.0, 2.0, 0.0, 1.0, 0.0), point_load(2, 2, 1.5, 6.0)}});
    t.push_back({"3-4-5 truss", "truss", {{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                 {member(1, 1, 2), member(2, 1, 3), member(3, 2, 3)},
                 {ms::Support(1, "pin"), ms::Support(2, "roller")},
                 {ms::NodalLoad(1, 3, 2.0, -12.0)}, {}});
    t.push_back({"two-panel truss", "truss",
                 {{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 8.0, 0.0}, {4, 4.0, 3.0}},
                 {member(1, 1, 2), member(2, 2, 3), member(3, 1, 4), member(4, 4, 3),
                  member(5, 2, 4)},
                 {ms::Support(1, "pin"), ms::Support(3, "roller", 75.0)},
                 {ms::NodalLoad(1, 2, 0.0, -9.0), ms::NodalLoad(2, 4, 4.0, 0.0)}, {}});
    return t;
}

struct Properties {
    double E, A, I;
};

ms::StructuralModel with_properties(const Template& t, Properties p) {
    std::vector<ms::Member> members;
    int k = 0;
    for (const auto& m : t.members) {
        const double f = 1.0 + 0.37 * k++;  // members differ from each other
        members.push_back(m.with([&](ms::Member::Fields& fl) {
            fl.E = p.E * f;
            fl.A = p.A / f;
            fl.I = p.I * f * f;
        }));
    }
    return make(t.nodes, members, t.supports, t.nodal, t.member_loads);
}

TEST(StaticsAgainstMatrix, DeterminateStructuresGiveTheSameForces) {
    const std::vector<Properties> property_sets = {
        {200e6, 0.01, 1e-4}, {1.0, 1.0, 1.0}, {30e6, 0.3, 5e-3}};
    for (const Template& t : determinate_templates()) {
        for (const Properties& p : property_sets) {
            SCOPED_TRACE(std::string(t.name) + ", E = " + std::to_string(p.E));
            const auto model = with_properties(t, p);
            const auto stat = st::solve_determinate(model, t.kind);
            const auto mat = solver::matrix::solve(model, t.kind);
            ASSERT_TRUE(mat.ok) << mat.message;
            double scale = 1.0;
            for (const auto& e : stat.reactions) scale = std::max(scale, std::abs(e.value));
            const double tol = 1e-7 * scale;
            ASSERT_EQ(stat.reactions.size(), mat.reactions.size());
            for (const auto& e : stat.reactions) {
                bool found = false;
                for (const auto& m : mat.reactions) {
                    if (m.node != e.node || m.component != e.component) continue;
                    found = true;
                    EXPECT_NEAR(e.value, m.value, tol) << e.component << "@" << e.node;
                }
                EXPECT_TRUE(found) << e.component << "@" << e.node;
            }
            for (const auto& [mid, f] : stat.end_forces) {
                const auto& g = mat.end_forces.at(mid);
                for (const auto key : solver::result::EndForces::keys)
                    EXPECT_NEAR(f.at(key), g.at(key), tol) << key << " of member " << mid;
                EXPECT_NEAR(stat.axial.at(mid), mat.axial.at(mid), tol) << "axial " << mid;
            }
        }
    }
}

TEST(StaticsAgainstMatrix, KnownMomentsReproduceAnIndeterminateFrame) {
    // A fixed-base portal with a sway load and a beam load: take the end
    // moments of the matrix analysis (axially stiff) as known and recover
    // the reactions and shears by statics.
    const auto model = make(
        {{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 6.0, 4.0}, {4, 6.0, 0.0}},
        {ms::Member(1, 1, 2, "auto", false, false, 200e6, 0.01, 2e-4),
         ms::Member(2, 2, 3, "auto", false, false, 200e6, 0.01, 4e-4),
         ms::Member(3, 4, 3, "auto", false, false, 200e6, 0.01, 2e-4)},
        {ms::Support(1, "fixed"), ms::Support(4, "fixed")}, {ms::NodalLoad(1, 2, 10.0, 0.0)},
        {linear_load(1, 2, 0.0, 6.0, 5.0, 5.0)});
    solver::matrix::SolveOptions mo;
    mo.axial_scale = 1e6;
    const auto mat = solver::matrix::solve(model, "frame", mo);
    ASSERT_TRUE(mat.ok) << mat.message;
    st::StaticsOptions o;
    for (const auto& [mid, f] : mat.end_forces) o.known_moments.insert_or_assign(mid, std::pair{f.M_i, f.M_j});
    o.check = false;
    const auto r = st::solve_determinate(model, "frame", o);
    // With both end moments of every column known, the column shears and
    // so the base reactions follow from statics alone.
    for (const auto& m : mat.reactions)
        EXPECT_NEAR(reaction(r, m.node, m.component).value, m.value, 1e-5) << m.component << m.node;
    // Horizontal equilibrium: the two base shears together resist 10.
    EXPECT_NEAR(reaction(r, 1, "Rx").value + reaction(r, 4, "Rx").value, -10.0, 1e-6);
    for (const auto& [mid, f] : r.end_forces) {
        EXPECT_NEAR(f.V_i, mat.end_forces.at(mid).V_i, 1e-5) << mid;
        EXPECT_NEAR(f.M_j, mat.end_forces.at(mid).M_j, 1e-9) << mid;
    }
}

}  // namespace
