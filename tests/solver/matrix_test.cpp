// General matrix analysis: member matrices, constraint null space, stability
// test and the full solution, checked against hand and textbook results.
#include "solver/matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "core/linalg.hpp"
#include "model/structure.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using solver::matrix::Matrix;
using solver::matrix::Matrix6;
using solver::matrix::MatrixResult;
using solver::matrix::SolveOptions;
using solver::matrix::Vector;
using test_support::udl;

constexpr const char* kUnstable = "The structure is unstable (a mechanism exists).";

Member frame(int id, int i, int j, double E = 1.0, double A = 1.0, double I = 1.0) {
    return Member(id, i, j, "auto", false, false, E, A, I);
}
Member bar(int id, int i, int j, double E = 1.0, double A = 1.0) {
    return Member(id, i, j, "truss", false, false, E, A, std::nullopt);
}

// Reaction value of an entry, failing the test when it is missing.
double reaction(const MatrixResult& r, int node, const std::string& comp) {
    for (const auto& e : r.reactions)
        if (e.node == node && e.component == comp) return e.value;
    ADD_FAILURE() << "no reaction " << comp << " at " << node;
    return NAN;
}

// Global balance: reactions plus applied joint loads and member-load
// resultants sum to zero in X, Y and moment about the origin.
struct Balance {
    double fx = 0, fy = 0, m = 0;
};
Balance reaction_sums(const StructuralModel& model, const MatrixResult& r) {
    Balance b;
    for (const auto& e : r.reactions) {
        const Node& n = model.node(e.node);
        double fx = 0, fy = 0, mz = 0;
        if (e.component == "Rx") fx = e.value;
        else if (e.component == "Ry") fy = e.value;
        else if (e.component == "Mz") mz = e.value;
        else {
            const double a = e.direction_deg() * std::numbers::pi / 180.0;
            fx = e.value * std::cos(a);
            fy = e.value * std::sin(a);
        }
        b.fx += fx;
        b.fy += fy;
        b.m += n.x() * fy - n.y() * fx + mz;
    }
    return b;
}

// ---------------------------------------------------------------------------
// Member matrices and support directions

TEST(MemberMatrices, FrameStiffnessOfUnitMember) {
    const Matrix6 k = solver::matrix::frame_k(1, 1, 1, 1);
    Matrix6 expected;
    expected << 1, 0, 0, -1, 0, 0,  //
        0, 12, 6, 0, -12, 6,        //
        0, 6, 4, 0, -6, 2,          //
        -1, 0, 0, 1, 0, 0,          //
        0, -12, -6, 0, 12, -6,      //
        0, 6, 2, 0, -6, 4;
    EXPECT_EQ(k, expected);
}

TEST(MemberMatrices, FrameStiffnessScalesWithLengthPowers) {
    // E = 2, A = 3, I = 5, L = 2: a = 3, b = 10.
    const Matrix6 k = solver::matrix::frame_k(2, 3, 5, 2);
    EXPECT_DOUBLE_EQ(k(0, 0), 3.0);
    EXPECT_DOUBLE_EQ(k(0, 3), -3.0);
    EXPECT_DOUBLE_EQ(k(1, 1), 15.0);   // 12·10/8
    EXPECT_DOUBLE_EQ(k(1, 2), 15.0);   // 6·10/4
    EXPECT_DOUBLE_EQ(k(2, 2), 20.0);   // 4·10/2
    EXPECT_DOUBLE_EQ(k(2, 5), 10.0);   // 2·10/2
    EXPECT_DOUBLE_EQ(k(4, 5), -15.0);
    EXPECT_EQ(k, k.transpose());
}

TEST(MemberMatrices, BendingEntriesDivideByTheCorrectlyRoundedPowerOfL) {
    // L = 1.3: L³ is 2.197 when raised as a power but 2.1970000000000005 as
    // L·L·L, so 12/L³ differs in the last bit between the two.
    const Matrix6 k = solver::matrix::frame_k(1, 1, 1, 1.3);
    EXPECT_EQ(k(1, 1), 5.461993627674101);
    EXPECT_EQ(k(4, 4), 5.461993627674101);
    EXPECT_EQ(k(1, 4), -5.461993627674101);
    EXPECT_EQ(k(1, 2), 3.550295857988165);
    EXPECT_EQ(k(2, 2), 3.0769230769230766);
}

TEST(MemberMatrices, NoBendingWithoutSecondMoment) {
    const Matrix6 k = solver::matrix::frame_k(200e6, 0.01, 0.0, 5.0);
    EXPECT_EQ(k(0, 0), 400000.0);
    EXPECT_EQ(k(3, 0), -400000.0);
    for (int r : {1, 2, 4, 5})
        for (int c : {1, 2, 4, 5}) EXPECT_EQ(k(r, c), 0.0);
}

TEST(MemberMatrices, TransformationCarriesGlobalIntoLocal) {
    EXPECT_EQ(solver::matrix::transformation(1.0, 0.0), Matrix6::Identity());
    // Member pointing up: local x' along +Y, y' along −X.
    const Matrix6 T = solver::matrix::transformation(0.0, 1.0);
    Eigen::Matrix<double, 6, 1> g;
    g << 1, 2, 3, 4, 5, 6;
    Eigen::Matrix<double, 6, 1> expected;
    expected << 2, -1, 3, 5, -4, 6;
    EXPECT_EQ(T * g, expected);
    const Matrix6 T2 = solver::matrix::transformation(0.6, 0.8);
    EXPECT_TRUE((T2.transpose() * T2).isApprox(Matrix6::Identity(), 1e-15));
}

TEST(MemberMatrices, SupportDirectionIsNotSnapped) {
    auto [dx, dy] = solver::matrix::support_dir(90);
    EXPECT_EQ(dx, 6.123233995736766e-17);
    EXPECT_EQ(dy, 1.0);
    std::tie(dx, dy) = solver::matrix::support_dir(0);
    EXPECT_EQ(dx, 1.0);
    EXPECT_EQ(dy, 0.0);
    struct Case {
        double deg, dx, dy;
    };
    for (const Case& c : {Case{-90, 6.123233995736766e-17, -1.0},
                          Case{180, -1.0, 1.2246467991473532e-16},
                          Case{30, 0.8660254037844387, 0.49999999999999994},
                          // Degrees times the constant π/180: (deg·π)/180
                          // would give 0.05233595624294383 and
                          // (0.788010753606722, 0.6156614753256582).
                          Case{3, 0.9986295347545738, 0.052335956242943835},
                          Case{38, 0.7880107536067219, 0.6156614753256583}}) {
        SCOPED_TRACE(c.deg);
        std::tie(dx, dy) = solver::matrix::support_dir(c.deg);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
    std::tie(dx, dy) = solver::matrix::support_dir(60);
    EXPECT_NEAR(dx, 0.5, 1e-15);
    EXPECT_NEAR(dy, std::sqrt(3.0) / 2.0, 1e-15);
}

// ---------------------------------------------------------------------------
// Constraint null space

TEST(NullSpace, RankRuleAndShapes) {
    struct Case {
        const char* name;
        Matrix C;
        long n;
        long expected_cols;
    };
    Matrix one_row(1, 3);
    one_row << 1, 0, 0;
    Matrix near_dependent(2, 2);
    near_dependent << 1, 0, 1, 1e-11;
    Matrix tiny(1, 2);
    tiny << 1e-12, 0;
    Matrix zero_row = Matrix::Zero(1, 2);
    const std::vector<Case> cases = {
        {"no rows", Matrix(0, 5), 5, 5},
        {"single row", one_row, 3, 2},
        {"identity", Matrix::Identity(3, 3), 3, 0},
        {"zero row", zero_row, 2, 2},
        {"second singular value below relative threshold", near_dependent, 2, 1},
        {"small matrix uses absolute threshold", tiny, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix Z = solver::matrix::null_space(c.C, c.n);
        ASSERT_EQ(Z.rows(), c.n);
        ASSERT_EQ(Z.cols(), c.expected_cols);
        if (Z.cols() > 0) {
            EXPECT_TRUE((Z.transpose() * Z).isApprox(Matrix::Identity(Z.cols(), Z.cols()), 1e-12));
        }
    }
    EXPECT_EQ(solver::matrix::null_space(Matrix(0, 5), 5), Matrix::Identity(5, 5));
    const Matrix Z = solver::matrix::null_space(one_row, 3);
    EXPECT_NEAR(Z.row(0).norm(), 0.0, 1e-15);
}

// ---------------------------------------------------------------------------
// Stage one: numbering, member matrices and loads

TEST(MatrixNumbering, SingleFrameMemberAssemblesItsLocalMatrix) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {frame(1, 1, 2, 3, 2, 5)},
                            {Support(1, "fixed")}, {NodalLoad(1, 2, 0, -1, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_TRUE(r.system);
    EXPECT_EQ(r.system->labels,
              (std::vector<std::string>{"ux@1", "uy@1", "rz@1", "ux@2", "uy@2", "rz@2"}));
    const Matrix expected = solver::matrix::frame_k(3, 2, 5, 6);
    EXPECT_TRUE(Matrix(r.system->K).isApprox(expected, 1e-15));
}

TEST(MatrixNumbering, TrussKindUsesTwoDofsAndAxialMatrix) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {frame(1, 1, 2, 3, 2, 5)},
                            {Support(1, "pin"), Support(2, "roller")}, {});
    // Axially the bar is held only at joint 1; the roller holds uy at 2.
    const MatrixResult r = solver::matrix::solve(m, "truss");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.kind, "truss");
    EXPECT_EQ(r.system->labels, (std::vector<std::string>{"ux@1", "uy@1", "ux@2", "uy@2"}));
    Matrix expected(4, 4);
    expected << 1, 0, -1, 0, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0;
    expected *= 3.0 * 2.0 / 6.0;
    EXPECT_TRUE(Matrix(r.system->K).isApprox(expected, 1e-15));
    EXPECT_TRUE(r.end_rotations.size() == 0);
}

TEST(MatrixNumbering, ReleasedEndsGetOwnRotationsAfterJoints) {
    // Member 7 released at j; member 8 of role truss (own rotations at both
    // ends in a frame analysis), members in model order, end i before j.
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 3)},
        {Member(7, 1, 2, "auto", false, true, 1.0, 1.0, 1.0), bar(8, 1, 3), frame(9, 2, 3)},
        {Support(1, "fixed"), Support(2, "roller")}, {NodalLoad(1, 3, 1, 0, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto& labels = r.system->labels;
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels[9], "rz@7j");
    EXPECT_EQ(labels[10], "rz@8i");
    EXPECT_EQ(labels[11], "rz@8j");
    // Truss kind: no own rotations at all.
    const MatrixResult t = solver::matrix::solve(m, "truss");
    ASSERT_TRUE(t.system);
    EXPECT_EQ(t.system->labels.size(), 6u);
}

TEST(MatrixNumbering, FullyReleasedJointRotationHasZeroStiffness) {
    // Member 7 released at j; nothing else at joint 2: rz@2 row and column
    // stay zero (the rotation is locked, not a mechanism).
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)},
                            {Member(7, 1, 2, "auto", false, true, 1.0, 1.0, 1.0)},
                            {Support(1, "fixed")}, {NodalLoad(1, 2, 0, -10, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.system->labels[6], "rz@7j");
    EXPECT_EQ(Matrix(r.system->K).row(5).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EQ(Matrix(r.system->K).col(5).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_EQ(r.system->C.rows(), 4);  // Rx, Ry, Mz at 1 and the lock of rz@2
    // The cantilever still carries its tip load; the released end's moment is zero.
    EXPECT_NEAR(r.end_forces.at(7).M_i, 60.0, 1e-9);
    EXPECT_NEAR(r.end_forces.at(7).M_j, 0.0, 1e-9);
    // Released end rotation: PL²/2EI of the tip, joint rotation locked at zero.
    EXPECT_NEAR(r.end_rotations.at({7, "j"}), -180.0, 1e-7);
    EXPECT_EQ(r.displacements.at(2).rz, 0.0);
}

TEST(MatrixNumbering, JointOrderFollowsTheModel) {
    const StructuralModel m({Node(5, 6, 0), Node(2, 0, 0)}, {frame(1, 2, 5)},
                            {Support(2, "fixed")}, {NodalLoad(1, 5, 0, -10, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.system->labels[0], "ux@5");
    EXPECT_EQ(r.system->labels[3], "ux@2");
    // Same physics as the cantilever drawn the other way round.
    EXPECT_NEAR(r.displacements.at(5).uy, -720.0, 1e-8);
    EXPECT_EQ(r.displacements.begin()->first, 5);
}

TEST(MatrixNumbering, MemberLoadsEnterAsWorkEquivalentJointLoads) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {frame(1, 1, 2)},
                            {Support(1, "fixed"), Support(2, "fixed")}, {}, {udl(1, 1, 6, 10)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    Vector expected(6);
    expected << 0, -30, -30, 0, -30, 30;
    EXPECT_TRUE(r.system->P.isApprox(expected, 1e-12));
    // Fixed-fixed beam: end moments wL²/12 = 30, shears wL/2 = 30.
    const auto& f = r.end_forces.at(1);
    EXPECT_NEAR(f.V_i, 30.0, 1e-9);
    EXPECT_NEAR(f.M_i, 30.0, 1e-9);
    EXPECT_NEAR(f.V_j, 30.0, 1e-9);
    EXPECT_NEAR(f.M_j, -30.0, 1e-9);

    SolveOptions no_loads;
    no_loads.include_member_loads = false;
    const MatrixResult r2 = solver::matrix::solve(m, "frame", no_loads);
    ASSERT_TRUE(r2.ok);
    EXPECT_EQ(r2.system->P, Vector::Zero(6));
    EXPECT_NEAR(r2.end_forces.at(1).M_i, 0.0, 1e-12);

    const MatrixResult t = solver::matrix::solve(m, "truss");
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.system->P, Vector::Zero(4));
}

TEST(MatrixNumbering, VerticalMemberLoadTurnsIntoGlobalX) {
    // A column from (0,0) up to (0,4) under a load along +X (local −y').
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 0, 4)}, {frame(1, 1, 2)}, {Support(1, "fixed"), Support(2, "fixed")},
        {}, {MemberLoad(1, 1, "linear", 0.0, 4.0, 1.0, 0.0, 0.0, 3.0, 3.0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.system->P(0), 6.0, 1e-12);  // wL/2 along +X at each end
    EXPECT_NEAR(r.system->P(3), 6.0, 1e-12);
    EXPECT_NEAR(r.system->P(1), 0.0, 1e-12);
}

TEST(MatrixNumbering, ExtraJointLoadsAddAndUnusedJointsAreIgnored) {
    const StructuralModel m({Node(1, 0, 0), Node(5, 6, 0), Node(9, 20, 0)}, {frame(1, 1, 5)},
                            {Support(1, "fixed"), Support(5, "roller")},
                            {NodalLoad(1, 5, 0, -4, 0), NodalLoad(2, 5, 0, -6, 0),
                             NodalLoad(3, 9, 0, -100, 0)});
    SolveOptions o;
    o.extra_nodal = solver::matrix::ExtraNodal{{5, {0.0, -10.0, 2.0}}, {9, {1.0, 1.0, 1.0}}};
    const MatrixResult r = solver::matrix::solve(m, "frame", o);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.system->P(4), -20.0);
    EXPECT_EQ(r.system->P(5), 2.0);
    EXPECT_EQ(r.system->labels.size(), 6u);
    EXPECT_FALSE(r.displacements.contains(9));
    const MatrixResult t = solver::matrix::solve(m, "truss", o);
    ASSERT_TRUE(t.system);
    EXPECT_EQ(t.system->P(3), -20.0);
}

TEST(MatrixNumbering, PropertiesDefaultsUnitAndAxialScale) {
    // A bar along X, held at 1, pulled at 2: elongation = F·L/(E·A).
    const double L = 5.0, F = 7.0;
    auto ux2 = [&](const Member& mem, const SolveOptions& o) {
        const StructuralModel m({Node(1, 0, 0), Node(2, L, 0)}, {mem},
                                {Support(1, "pin"), Support(2, "roller")},
                                {NodalLoad(1, 2, F, 0, 0)});
        const MatrixResult r = solver::matrix::solve(m, "truss", o);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_NEAR(r.axial.at(1), F, 1e-12);
        return r.displacements.at(2).ux;
    };
    const SolveOptions plain;
    EXPECT_NEAR(ux2(bar(1, 1, 2, 200.0, 0.5), plain), F * L / 100.0, 1e-12);
    // Zero E and an absent A take the defaults.
    EXPECT_NEAR(ux2(Member(1, 1, 2, "truss", false, false, 0.0, std::nullopt, 0.0), plain),
                F * L, 1e-12);
    SolveOptions unit;
    unit.unit_properties = true;
    EXPECT_NEAR(ux2(bar(1, 1, 2, 200.0, 0.5), unit), F * L, 1e-12);
    SolveOptions stiff = unit;
    stiff.axial_scale = 1e6;
    EXPECT_NEAR(ux2(bar(1, 1, 2, 200.0, 0.5), stiff), F * L / 1e6, 1e-15);
}

// ---------------------------------------------------------------------------
// Refusals

TEST(MatrixRefusals, NoMembersAndZeroLength) {
    const StructuralModel empty({Node(1, 0, 0), Node(2, 1, 0)}, {}, {Support(1, "fixed")});
    MatrixResult r = solver::matrix::solve(empty, "beam");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "The model has no members.");
    EXPECT_EQ(r.kind, "beam");

    // Length exactly 1e-12 is refused; so is a member naming a missing joint.
    // The first offender in model order is reported.
    const StructuralModel tiny({Node(1, 0, 0), Node(2, 1e-12, 0), Node(3, 5, 0)},
                               {frame(3, 1, 3), frame(4, 1, 2), frame(5, 2, 3)},
                               {Support(1, "fixed")});
    r = solver::matrix::solve(tiny);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Member 4 has zero length.");
    EXPECT_FALSE(r.system);

    const StructuralModel missing({Node(1, 0, 0), Node(2, 5, 0)}, {frame(1, 1, 2), frame(6, 2, 42)},
                                  {Support(1, "fixed")});
    r = solver::matrix::solve(missing);
    EXPECT_EQ(r.message, "Member 6 has zero length.");
    const auto st = solver::matrix::is_stable(missing, "frame");
    EXPECT_FALSE(st.ok);
    EXPECT_TRUE(st.modes.empty());
}

// ---------------------------------------------------------------------------
// Solutions against hand results

TEST(MatrixSolve, UnitCantileverGivesExactValues) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {frame(1, 1, 2)},
                            {Support(1, "fixed")}, {NodalLoad(1, 2, 0, -10, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.reactions.size(), 3u);
    EXPECT_EQ(r.reactions[0].component, "Rx");
    EXPECT_EQ(r.reactions[1].component, "Ry");
    EXPECT_EQ(r.reactions[2].component, "Mz");
    EXPECT_NEAR(r.reactions[0].value, 0.0, 1e-9);
    EXPECT_NEAR(r.reactions[1].value, 10.0, 1e-9);
    EXPECT_NEAR(r.reactions[2].value, 60.0, 1e-9);
    EXPECT_FALSE(r.reactions[1].angle_deg);
    // Tip: PL³/3EI = 720 down, PL²/2EI = 180 clockwise.
    EXPECT_NEAR(r.displacements.at(2).uy, -720.0, 1e-8);
    EXPECT_NEAR(r.displacements.at(2).rz, -180.0, 1e-9);
    EXPECT_NEAR(r.displacements.at(2).ux, 0.0, 1e-12);
    EXPECT_EQ(r.displacements.at(1), (solver::result::JointDisplacement{0, 0, 0}));
    const auto& f = r.end_forces.at(1);
    EXPECT_NEAR(f.N_i, 0, 1e-9);
    EXPECT_NEAR(f.V_i, 10, 1e-9);
    EXPECT_NEAR(f.M_i, 60, 1e-9);
    EXPECT_NEAR(f.N_j, 0, 1e-9);
    EXPECT_NEAR(f.V_j, -10, 1e-9);
    EXPECT_NEAR(f.M_j, 0, 1e-9);
    EXPECT_NEAR(r.end_rotations.at({1, "i"}), 0.0, 1e-12);
    EXPECT_NEAR(r.end_rotations.at({1, "j"}), -180.0, 1e-9);
    EXPECT_NEAR(r.axial.at(1), 0.0, 1e-12);
    EXPECT_NEAR(r.residual, 0.0, 1e-9);
}

TEST(MatrixSolve, CantileverWithRealSectionMatchesBeamTheory) {
    const double E = 200e6, I = 8e-5, A = 0.01, L = 3.5, P = 12.0;
    const StructuralModel m({Node(1, 0, 0), Node(2, L, 0)}, {frame(1, 1, 2, E, A, I)},
                            {Support(1, "fixed")}, {NodalLoad(1, 2, 0, -P, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.displacements.at(2).uy, -P * L * L * L / (3 * E * I), 1e-12);
    EXPECT_NEAR(reaction(r, 1, "Mz"), P * L, 1e-9);
}

TEST(MatrixSolve, ProppedCantileverUnderUniformLoad) {
    const double L = 6, w = 10;
    const StructuralModel m({Node(1, 0, 0), Node(2, L, 0)}, {frame(1, 1, 2, 2e8, 0.01, 1e-4)},
                            {Support(1, "fixed"), Support(2, "roller")}, {}, {udl(1, 1, L, w)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(reaction(r, 1, "Ry"), 5 * w * L / 8, 1e-8);
    EXPECT_NEAR(reaction(r, 2, "Rn"), 3 * w * L / 8, 1e-8);
    EXPECT_NEAR(reaction(r, 1, "Mz"), w * L * L / 8, 1e-8);
    EXPECT_EQ(r.reactions.back().angle_deg, 90.0);
    // Rotation at the prop: wL³/48EI, counter-clockwise (the span sags
    // towards it from the left).
    EXPECT_NEAR(r.displacements.at(2).rz, w * L * L * L / (48 * 2e8 * 1e-4), 1e-12);
}

TEST(MatrixSolve, TwoEqualSpansUnderUniformLoad) {
    const double L = 6, w = 10;
    const StructuralModel m({Node(1, 0, 0), Node(2, L, 0), Node(3, 2 * L, 0)},
                            {frame(1, 1, 2), frame(2, 2, 3)},
                            {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                            {udl(1, 1, L, w), udl(2, 2, L, w)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(reaction(r, 1, "Ry"), 3 * w * L / 8, 1e-8);
    EXPECT_NEAR(reaction(r, 2, "Rn"), 10 * w * L / 8, 1e-8);
    EXPECT_NEAR(reaction(r, 3, "Rn"), 3 * w * L / 8, 1e-8);
    EXPECT_NEAR(reaction(r, 1, "Rx"), 0.0, 1e-9);
    // Hogging moment wL²/8 over the middle support: the counter-clockwise end
    // moments on the members there are −45 (left span, end j) and +45.
    EXPECT_NEAR(r.end_forces.at(1).M_j, -w * L * L / 8, 1e-8);
    EXPECT_NEAR(r.end_forces.at(2).M_i, w * L * L / 8, 1e-8);
    EXPECT_NEAR(r.end_forces.at(1).M_i, 0.0, 1e-8);
}

TEST(MatrixSolve, FixedEndsWithCentralJointLoad) {
    const double L = 6, P = 10;
    const StructuralModel m({Node(1, 0, 0), Node(2, L / 2, 0), Node(3, L, 0)},
                            {frame(1, 1, 2), frame(2, 2, 3)},
                            {Support(1, "fixed"), Support(3, "fixed")}, {NodalLoad(1, 2, 0, -P, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.displacements.at(2).uy, -P * L * L * L / 192.0, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Mz"), P * L / 8, 1e-9);
    EXPECT_NEAR(reaction(r, 3, "Mz"), -P * L / 8, 1e-9);
}

// Portal h = b = 4, equal EI, horizontal load P = 10 at the left knee,
// members axially rigid.  Hand results (slope-deflection, antisymmetric
// sway with θ = 0.6ψ): base moments 80/7, knee moments 60/7; Ry = ∓30/7.
StructuralModel portal(const std::string& base) {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 4, 4), Node(4, 4, 0)},
                           {frame(1, 1, 2, 2e8, 0.02, 1e-4), frame(2, 2, 3, 2e8, 0.02, 1e-4),
                            frame(3, 4, 3, 2e8, 0.02, 1e-4)},
                           {Support(1, base), Support(4, base)}, {NodalLoad(1, 2, 10, 0, 0)});
}

TEST(MatrixSolve, FixedBasePortalUnderKneeLoad) {
    const StructuralModel m = portal("fixed");
    SolveOptions rigid;
    rigid.axial_scale = 1e6;
    const MatrixResult r = solver::matrix::solve(m, "frame", rigid);
    ASSERT_TRUE(r.ok) << r.message;
    const double base = 80.0 / 7.0, knee = 60.0 / 7.0;
    EXPECT_NEAR(reaction(r, 1, "Rx"), -5.0, 1e-6);
    EXPECT_NEAR(reaction(r, 4, "Rx"), -5.0, 1e-6);
    // The bases resist the clockwise overturning of the load: counter-clockwise.
    EXPECT_NEAR(reaction(r, 1, "Mz"), base, 1e-6);
    EXPECT_NEAR(reaction(r, 4, "Mz"), base, 1e-6);
    EXPECT_NEAR(reaction(r, 1, "Ry"), -30.0 / 7.0, 1e-6);
    EXPECT_NEAR(reaction(r, 4, "Ry"), 30.0 / 7.0, 1e-6);
    EXPECT_NEAR(std::abs(r.end_forces.at(1).M_j), knee, 1e-6);
    EXPECT_NEAR(std::abs(r.end_forces.at(2).M_i), knee, 1e-6);
    EXPECT_NEAR(std::abs(r.end_forces.at(2).M_j), knee, 1e-6);
    // Member 3 drawn from its base upward: the base moment is at its end i.
    EXPECT_NEAR(std::abs(r.end_forces.at(3).M_i), base, 1e-6);
    // Beam compression: the knee load is shared by the two columns.
    EXPECT_NEAR(r.axial.at(2), -5.0, 1e-6);
}

TEST(MatrixSolve, PinnedBasePortalSharesTheShearEqually) {
    const StructuralModel m = portal("pin");
    SolveOptions rigid;
    rigid.axial_scale = 1e6;
    const MatrixResult r = solver::matrix::solve(m, "frame", rigid);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(reaction(r, 1, "Rx"), -5.0, 1e-6);
    EXPECT_NEAR(reaction(r, 4, "Rx"), -5.0, 1e-6);
    EXPECT_NEAR(reaction(r, 1, "Ry"), -10.0, 1e-6);  // P·h/b
    EXPECT_NEAR(reaction(r, 4, "Ry"), 10.0, 1e-6);
    EXPECT_NEAR(std::abs(r.end_forces.at(1).M_j), 20.0, 1e-6);  // P·h/2
    EXPECT_NEAR(r.end_forces.at(1).M_i, 0.0, 1e-9);
}

TEST(MatrixSolve, ThreeHingedPortalThrust) {
    // Pinned bases, hinge at the crown (end j of the left beam half),
    // b = 8, h = 4, w = 10 over the whole beam: H = wb²/8h = 20, V = wb/2.
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 0, 4), Node(3, 4, 4), Node(4, 8, 4), Node(5, 8, 0)},
        {frame(1, 1, 2, 2e8, 0.01, 1e-4), Member(2, 2, 3, "auto", false, true, 2e8, 0.01, 1e-4),
         frame(3, 3, 4, 2e8, 0.01, 1e-4), frame(4, 5, 4, 2e8, 0.01, 1e-4)},
        {Support(1, "pin"), Support(5, "pin")}, {}, {udl(1, 2, 4, 10), udl(2, 3, 4, 10)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(reaction(r, 1, "Rx"), 20.0, 1e-8);
    EXPECT_NEAR(reaction(r, 5, "Rx"), -20.0, 1e-8);
    EXPECT_NEAR(reaction(r, 1, "Ry"), 40.0, 1e-8);
    EXPECT_NEAR(reaction(r, 5, "Ry"), 40.0, 1e-8);
    EXPECT_NEAR(std::abs(r.end_forces.at(1).M_j), 80.0, 1e-7);  // knee: H·h
    EXPECT_NEAR(r.end_forces.at(2).M_j, 0.0, 1e-8);              // crown hinge
    EXPECT_NEAR(r.end_forces.at(3).M_i, 0.0, 1e-8);  // the joint passes none on
    EXPECT_NEAR(r.axial.at(2), -20.0, 1e-8);         // the beam carries the thrust
}

TEST(MatrixSolve, ThreeFourFiveTriangularTruss) {
    const double P = 12;
    const StructuralModel m({Node(1, 0, 0), Node(2, 8, 0), Node(3, 4, 3)},
                            {bar(1, 1, 2), bar(2, 1, 3), bar(3, 2, 3)},
                            {Support(1, "pin"), Support(2, "roller")}, {NodalLoad(1, 3, 0, -P, 0)});
    const MatrixResult r = solver::matrix::solve(m, "truss");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(r.axial.at(1), 2 * P / 3, 1e-9);
    EXPECT_NEAR(r.axial.at(2), -5 * P / 6, 1e-9);
    EXPECT_NEAR(r.axial.at(3), -5 * P / 6, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Ry"), P / 2, 1e-9);
    EXPECT_NEAR(reaction(r, 2, "Rn"), P / 2, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Rx"), 0.0, 1e-9);
    const auto& f = r.end_forces.at(2);
    EXPECT_EQ(f.N_i, -r.axial.at(2));
    EXPECT_EQ(f.N_j, r.axial.at(2));
    EXPECT_EQ(f.V_i, 0.0);
    EXPECT_EQ(f.M_j, 0.0);
    EXPECT_TRUE(r.end_rotations.size() == 0);
    for (const auto& [id, d] : r.displacements) EXPECT_EQ(d.rz, 0.0);
}

TEST(MatrixSolve, TrussKindDropsSupportMoments) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 0, 3)},
                            {bar(1, 1, 2), bar(2, 2, 3)},
                            {Support(1, "fixed"), Support(3, "pin")}, {NodalLoad(1, 2, 0, -6, 0)});
    const MatrixResult r = solver::matrix::solve(m, "truss");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.reactions.size(), 4u);
    for (const auto& e : r.reactions) EXPECT_NE(e.component, "Mz");
    // Joint 2: the inclined bar takes the vertical load, N2·(3/5) = 6, so
    // N2 = 10 (tension) and N1 = −N2·(4/5) = −8.
    EXPECT_NEAR(r.axial.at(2), 10.0, 1e-9);
    EXPECT_NEAR(r.axial.at(1), -8.0, 1e-9);
}

TEST(MatrixSolve, InclinedRollerReactionAlongItsDirection) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0)}, {frame(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller", 60.0)}, {},
                            {MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 10.0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    const double rn = 5.0 / std::sin(std::numbers::pi / 3);
    EXPECT_NEAR(reaction(r, 2, "Rn"), rn, 1e-9);
    ASSERT_EQ(r.reactions.size(), 3u);
    EXPECT_EQ(r.reactions[2].angle_deg, 60.0);
    EXPECT_NEAR(reaction(r, 1, "Rx"), -rn * 0.5, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Ry"), 5.0, 1e-9);
    EXPECT_NEAR(r.axial.at(1), rn * 0.5, 1e-9);  // tension
    // The roller joint moves only across its direction.
    const auto& d = r.displacements.at(2);
    EXPECT_NEAR(d.ux * 0.5 + d.uy * std::sqrt(3.0) / 2, 0.0, 1e-12);
}

TEST(MatrixSolve, ReleasedEndCarriesNoMoment) {
    // Propped beam with an internal hinge: fixed at 1, hinge at the end j of
    // member 1, roller at 3.  Statically determinate: the hinge moment is 0.
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 0), Node(3, 7, 0)},
                            {Member(1, 1, 2, "auto", false, true, 1.0, 1.0, 1.0), frame(2, 2, 3)},
                            {Support(1, "fixed"), Support(3, "roller")}, {},
                            {udl(1, 2, 4, 5.0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(r.end_forces.at(1).M_j, 0.0, 1e-9);
    // Span 2 rests on the hinge as a simple span: 10 each side; the
    // cantilever root then carries 10·3 = 30.
    EXPECT_NEAR(reaction(r, 3, "Rn"), 10.0, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Ry"), 10.0, 1e-9);
    EXPECT_NEAR(reaction(r, 1, "Mz"), 30.0, 1e-9);
    EXPECT_NE(r.end_rotations.at({1, "j"}), r.displacements.at(2).rz);
}

TEST(MatrixSolve, ReactionsFollowSupportAndComponentOrder) {
    // Supports given right to left; pin with Ry released, fixed with Mz released.
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0), Node(4, 30, 0)},
        {frame(1, 1, 2), frame(2, 2, 3)},
        {Support(3, "fixed", 90.0, {"Mz"}), Support(4, "pin"), Support(2, "roller"),
         Support(1, "pin", 90.0, {"Rx"})},
        {NodalLoad(1, 2, 0, -10, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<std::pair<int, std::string>> order;
    for (const auto& e : r.reactions) order.emplace_back(e.node, e.component);
    EXPECT_EQ(order, (std::vector<std::pair<int, std::string>>{
                         {3, "Rx"}, {3, "Ry"}, {2, "Rn"}, {1, "Ry"}}));
}

TEST(MatrixSolve, NothingFreeGivesZeroDisplacementAndDirectReactions) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 0)}, {frame(1, 1, 2)},
                            {Support(1, "fixed"), Support(2, "fixed")}, {NodalLoad(1, 2, 4, -10, 2)});
    SolveOptions check;
    check.check_only = true;
    EXPECT_TRUE(solver::matrix::solve(m, "frame", check).ok);
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.system->Z.cols(), 0);
    EXPECT_EQ(r.residual, 0.0);
    EXPECT_EQ(r.displacements.at(2), (solver::result::JointDisplacement{0, 0, 0}));
    EXPECT_NEAR(reaction(r, 2, "Rx"), -4.0, 1e-12);
    EXPECT_NEAR(reaction(r, 2, "Ry"), 10.0, 1e-12);
    EXPECT_NEAR(reaction(r, 2, "Mz"), -2.0, 1e-12);
    EXPECT_NEAR(reaction(r, 1, "Ry"), 0.0, 1e-12);
}

TEST(MatrixSolve, RepeatedConstraintsShareTheReactionEqually) {
    // A fixed support and a pin at the same joint: the vertical and
    // horizontal restraints are doubled, and the minimum-norm multipliers
    // split the reaction evenly between them.
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {frame(1, 1, 2)},
                            {Support(1, "fixed"), Support(1, "pin")}, {NodalLoad(1, 2, 4, -10, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.reactions.size(), 5u);
    EXPECT_NEAR(r.reactions[1].value, 5.0, 1e-9);
    EXPECT_NEAR(r.reactions[4].value, 5.0, 1e-9);
    EXPECT_NEAR(r.reactions[0].value, -2.0, 1e-9);
    EXPECT_NEAR(r.reactions[3].value, -2.0, 1e-9);
    EXPECT_NEAR(r.reactions[2].value, 60.0, 1e-9);
}

TEST(MatrixSolve, SupportsAtUnusedJointsAreIgnored) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 0), Node(3, 9, 9)}, {frame(1, 1, 2)},
                            {Support(3, "fixed"), Support(1, "fixed")}, {NodalLoad(1, 2, 0, -1, 0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reactions.size(), 3u);
    EXPECT_EQ(r.reactions[0].node, 1);
}

TEST(MatrixSolve, GlobalBalanceHoldsForAFrameWithMixedLoads) {
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 0, 3), Node(3, 5, 4), Node(4, 6, 0)},
        {frame(1, 1, 2, 2e8, 0.01, 2e-4), frame(2, 2, 3, 2e8, 0.01, 3e-4),
         Member(3, 3, 4, "auto", true, false, 2e8, 0.01, 2e-4)},
        {Support(1, "fixed"), Support(4, "roller", 120.0)},
        {NodalLoad(1, 2, 5, 0, 3), NodalLoad(2, 3, 0, -8, 0)},
        {MemberLoad(1, 2, "linear", 0.5, 4.0, 0.0, -1.0, 0.0, 2.0, 6.0),
         MemberLoad(2, 1, "point", 1.0, std::nullopt, 1.0, 0.0, 4.0)});
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    // Applied loads by hand: joint loads, then member 2's trapezoid (length
    // 3.5 along the member of length √26, vertical, linearly 2 → 6) and
    // member 1's point load 4 along +X at height 1.
    const double L2 = std::sqrt(26.0);
    const double c2 = 5 / L2;
    const double total = (2.0 + 6.0) / 2 * 3.5;
    const double xbar = 0.5 + 3.5 * (2.0 + 2 * 6.0) / (3 * (2.0 + 6.0));  // from end i
    const double px = 0 + xbar * c2;  // only the x of the resultant has a lever arm
    const double load_fx = 5 + 4;
    const double load_fy = -8 - total;
    const double load_m = 3 + (0 * 0 - 3 * 5) + (5 * -8) + (px * -total) + (-(1.0) * 4);
    const Balance b = reaction_sums(m, r);
    EXPECT_NEAR(b.fx + load_fx, 0.0, 1e-7);
    EXPECT_NEAR(b.fy + load_fy, 0.0, 1e-7);
    EXPECT_NEAR(b.m + load_m, 0.0, 1e-6);
    EXPECT_NEAR(r.end_forces.at(3).M_i, 0.0, 1e-7);  // released end
    EXPECT_LT(r.residual, 1e-8);
}

// Seven members of odd lengths, angles and sections meeting at joint 1, the
// other ends fixed: the entries at joint 1 are sums of seven products that
// round differently in another order.
StructuralModel fan() {
    std::vector<Node> nodes{Node(1, 0.0, 0.0)};
    std::vector<Member> members;
    std::vector<Support> supports;
    for (int k = 0; k < 7; ++k) {
        const double angle = 0.3 + 0.87 * k;
        const double length = 2.0 + 0.37 * k;
        nodes.emplace_back(k + 2, length * std::cos(angle), length * std::sin(angle));
        members.emplace_back(k + 1, 1, k + 2, "auto", false, false, 2e8 * (1.0 + 0.1 * k),
                             0.01 / (1.0 + 0.3 * k), 2e-4 * (1.0 + 0.7 * k));
        supports.emplace_back(k + 2, "fixed");
    }
    return StructuralModel(nodes, members, supports, {NodalLoad(1, 1, 3.0, -7.0, 1.0)}, {});
}

// The stiffness is the sum of the members' global matrices at their DOFs,
// added member by member: the very bits of Eigen's compressed sum of the
// members' triplets, on frames (a hinge, a bar, an inclined roller: DOFs of
// released ends) and a truss.
TEST(MatrixNumbering, StiffnessIsTheMembersTripletsSummedInMemberOrder) {
    using test_support::steel;
    const std::vector<std::tuple<const char*, StructuralModel, std::string>> models{
        {"storey frame 7 x 5", test_support::storey_frame(7, 5, 3.5, 6.0, 8.0, 15.0), "frame"},
        {"braced portal with a hinge on an inclined roller",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {steel(1, 1, 2), steel(2, 2, 3, false, true), steel(3, 3, 4),
                          steel(4, 1, 3, false, false, "truss")},
                         {Support(1, "fixed"), Support(4, "roller", 60.0)}, {}, {}),
         "frame"},
        {"pratt truss", test_support::pratt_truss(8, 3.0, 75.0), "truss"},
        {"fan of members at odd angles", fan(), "frame"},
        {"fan of bars at odd angles", fan(), "truss"},
    };
    for (const auto& [name, model, kind] : models) {
        SCOPED_TRACE(name);
        const MatrixResult r = solver::matrix::solve(model, kind);
        ASSERT_TRUE(r.ok) << r.message;
        const auto& labels = r.system->labels;
        const auto dof = [&](const std::string& label) {
            const auto it = std::find(labels.begin(), labels.end(), label);
            return it == labels.end() ? -1 : static_cast<int>(it - labels.begin());
        };
        std::vector<Eigen::Triplet<double>> t;
        for (const Member& mem : model.members()) {
            const auto g = model.geometry(mem);
            const std::string i = std::to_string(mem.i()), j = std::to_string(mem.j());
            const std::string id = std::to_string(mem.id());
            if (kind == "truss") {
                const int d[4] = {dof("ux@" + i), dof("uy@" + i), dof("ux@" + j), dof("uy@" + j)};
                // E·A/L times [[cc, cs, −cc, −cs], [cs, ss, −cs, −ss], …].
                const double f = (*mem.E() * *mem.A()) / g.L;
                for (int p = 0; p < 4; ++p)
                    for (int q = 0; q < 4; ++q) {
                        const double sign = (p < 2) == (q < 2) ? 1.0 : -1.0;
                        const double a = p % 2 == 0 ? g.c : g.s, b = q % 2 == 0 ? g.c : g.s;
                        t.emplace_back(d[p], d[q], f * (sign * (a * b)));
                    }
                continue;
            }
            const int ri = dof("rz@" + id + "i") >= 0 ? dof("rz@" + id + "i") : dof("rz@" + i);
            const int rj = dof("rz@" + id + "j") >= 0 ? dof("rz@" + id + "j") : dof("rz@" + j);
            const int d[6] = {dof("ux@" + i), dof("uy@" + i), ri, dof("ux@" + j), dof("uy@" + j), rj};
            const auto T = solver::matrix::transformation(g.c, g.s);
            const Matrix6 kg = T.transpose() * solver::matrix::frame_k(*mem.E(), *mem.A(), *mem.I(), g.L) * T;
            for (int p = 0; p < 6; ++p)
                for (int q = 0; q < 6; ++q) t.emplace_back(d[p], d[q], kg(p, q));
        }
        const auto n = static_cast<Eigen::Index>(labels.size());
        solver::matrix::SparseMatrix K(n, n);
        K.setFromTriplets(t.begin(), t.end());
        const auto& got = r.system->K;
        ASSERT_EQ(got.nonZeros(), K.nonZeros());
        for (Eigen::Index c = 0; c < n; ++c) {
            solver::matrix::SparseMatrix::InnerIterator a(got, c), b(K, c);
            for (; a && b; ++a, ++b) {
                ASSERT_EQ(a.row(), b.row()) << "column " << c;
                ASSERT_EQ(std::signbit(a.value()), std::signbit(b.value())) << labels[a.row()] << ", " << labels[c];
                ASSERT_EQ(a.value(), b.value()) << labels[a.row()] << ", " << labels[c];
            }
            ASSERT_EQ(static_cast<bool>(a), static_cast<bool>(b)) << "column " << c;
        }
    }
}

// A continuous beam of many spans, each with its own uniform load w_k (the
// work-equivalent joint loads of so many members are found on several
// threads): every joint carries its two spans' loads by hand, and every
// span's end shears balance its own load.
TEST(MatrixSolve, ManySpansEachKeepTheirOwnEquivalentLoads) {
    const int spans = 600;
    const double L = 4.0;
    const auto w = [](int k) { return 1.0 + (k % 7); };
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<Support> supports;
    std::vector<MemberLoad> loads;
    for (int k = 0; k <= spans; ++k) {
        nodes.emplace_back(k + 1, k * L, 0.0);
        supports.emplace_back(k + 1, k == 0 ? "pin" : "roller");
    }
    for (int k = 0; k < spans; ++k) {
        members.push_back(frame(k + 1, k + 1, k + 2, 2e8, 0.01, 2e-4));
        loads.push_back(udl(k + 1, k + 1, L, w(k)));
    }
    const StructuralModel m(nodes, members, supports, {}, loads);
    const MatrixResult r = solver::matrix::solve(m);
    ASSERT_TRUE(r.ok) << r.message;
    const Vector& P = r.system->P;
    for (int j = 0; j <= spans; ++j) {
        SCOPED_TRACE(j);
        // Span j − 1 ends here (−wL/2, +wL²/12), span j starts (−wL/2, −wL²/12).
        const double left = j > 0 ? w(j - 1) : 0.0;
        const double right = j < spans ? w(j) : 0.0;
        EXPECT_EQ(P(3 * j), 0.0);
        EXPECT_NEAR(P(3 * j + 1), -(left + right) * L / 2.0, 1e-12 * 16.0);
        EXPECT_NEAR(P(3 * j + 2), (left - right) * L * L / 12.0, 1e-12 * 16.0);
    }
    for (int k = 0; k < spans; ++k) {
        const auto& f = r.end_forces.at(k + 1);
        EXPECT_NEAR(f.V_i + f.V_j, w(k) * L, 1e-9 * w(k) * L) << "span " << k + 1;
    }
}

// ---------------------------------------------------------------------------
// Stability

bool has_label(const solver::matrix::MechanismMode& m, const std::string& l) {
    return m.contains(l);
}

void expect_normalised(const solver::matrix::MechanismMode& mode) {
    double peak = 0;
    for (const auto& [label, v] : mode) {
        EXPECT_GT(std::abs(v), 1e-9) << label;
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_EQ(peak, 1.0);
}

TEST(Stability, SimplySupportedBeamIsStable) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {frame(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller")});
    const auto s = solver::matrix::is_stable(m, "frame");
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.modes.empty());
}

// A triangle of bars on a pin and a roller whose joint basis is not a
// selection of the displacements (a roller at an angle, or at 90° where the
// cosine leaves 6e-17): held unless the roller's reaction passes through the
// pin, when it turns about the pin.
TEST(Stability, TriangleOnPinAndRollerAtAnAngle) {
    const struct {
        double angle_deg;
        bool stable;
    } cases[] = {{90.0, true}, {30.0, true}, {135.0, true}, {0.0, false}, {180.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle_deg);
        const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 3)},
                                {bar(1, 1, 2), bar(2, 2, 3), bar(3, 1, 3)},
                                {Support(1, "pin"), Support(2, "roller", c.angle_deg)});
        for (const char* kind : {"truss", "frame"}) {
            SCOPED_TRACE(kind);
            const auto s = solver::matrix::is_stable(m, kind);
            EXPECT_EQ(s.ok, c.stable);
            EXPECT_EQ(s.modes.empty(), c.stable);
        }
    }
}

TEST(Stability, BeamOnTwoVerticalRollersSlidesSideways) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {frame(1, 1, 2, 5.0, 2.0, 0.3)},
                            {Support(1, "roller"), Support(2, "roller")});
    const auto s = solver::matrix::is_stable(m, "frame");
    ASSERT_FALSE(s.ok);
    ASSERT_EQ(s.modes.size(), 1u);
    const auto& mode = s.modes[0];
    EXPECT_EQ(mode.size(), 2u);
    ASSERT_TRUE(has_label(mode, "ux@1") && has_label(mode, "ux@2"));
    EXPECT_NEAR(mode.at("ux@1"), mode.at("ux@2"), 1e-12);
    EXPECT_NEAR(std::abs(mode.at("ux@1")), 1.0, 1e-12);
    expect_normalised(mode);

    // A full analysis reports the mechanism too, whether or not a load
    // drives it.
    const StructuralModel loaded({Node(1, 0, 0), Node(2, 6, 0)}, {frame(1, 1, 2, 2e8, 0.01, 1e-4)},
                                 {Support(1, "roller"), Support(2, "roller")},
                                 {NodalLoad(1, 2, 3, -10, 0)});
    const MatrixResult r = solver::matrix::solve(loaded);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kUnstable);
    EXPECT_TRUE(r.mechanism_modes.empty());
    EXPECT_FALSE(r.system);
    // Under unit properties the eigenvalue test finds it with its mode.
    SolveOptions unit;
    unit.unit_properties = true;
    const MatrixResult u = solver::matrix::solve(loaded, "frame", unit);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.mechanism_modes.size(), 1u);
}

TEST(Stability, FullAnalysisNeverReturnsAMechanismAsASolution) {
    // Real sections, no unit properties: the solve itself must notice the
    // mechanism whether a load drives it strongly, weakly or not at all,
    // also with stiffened members.
    auto rollers = [](double fx) {
        return StructuralModel({Node(1, 0, 0), Node(2, 3, 0), Node(3, 6, 0)},
                               {frame(1, 1, 2, 2e8, 0.01, 1e-4), frame(2, 2, 3, 2e8, 0.01, 1e-4)},
                               {Support(1, "roller"), Support(3, "roller")},
                               {NodalLoad(1, 2, fx, -10, 0)});
    };
    // Portal whose beam is pinned at both knees on pinned bases: it sways.
    auto hinged_portal = [](double fx) {
        return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                               {frame(1, 1, 2, 2e8, 0.02, 2e-4),
                                Member(2, 2, 3, "auto", true, true, 2e8, 0.02, 2e-4),
                                frame(3, 4, 3, 2e8, 0.02, 2e-4)},
                               {Support(1, "pin"), Support(4, "pin")},
                               {NodalLoad(1, 2, fx, -100, 0), NodalLoad(2, 3, 0, -100, 0)});
    };
    for (double fx : {1.0, 1e-2, 1e-4, 0.0}) {
        for (double scale : {1.0, 1e6}) {
            SCOPED_TRACE(testing::Message() << "fx " << fx << " axial scale " << scale);
            SolveOptions o;
            o.axial_scale = scale;
            const MatrixResult a = solver::matrix::solve(rollers(fx), "frame", o);
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.message, kUnstable);
            const MatrixResult b = solver::matrix::solve(hinged_portal(fx), "frame", o);
            if (fx != 0.0) {
                EXPECT_FALSE(b.ok);
                EXPECT_EQ(b.message, kUnstable);
            } else if (b.ok) {
                // Symmetric gravity load: no sway, and no drift either.
                EXPECT_NEAR(b.displacements.at(2).ux, -b.displacements.at(3).ux, 1e-9);
                EXPECT_LT(std::abs(b.displacements.at(2).ux), 1e-3);
            }
        }
    }
}

StructuralModel square_truss(bool diagonal, double load_x) {
    std::vector<Member> members = {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4), bar(4, 4, 1)};
    if (diagonal) members.push_back(bar(5, 1, 3));
    return StructuralModel({Node(1, 0, 0), Node(2, 3, 0), Node(3, 3, 3), Node(4, 0, 3)}, members,
                           {Support(1, "pin"), Support(2, "roller")},
                           {NodalLoad(1, 3, load_x, -5, 0)});
}

TEST(Stability, SquareTrussWithoutDiagonalIsAMechanism) {
    const auto s = solver::matrix::is_stable(square_truss(false, 0), "truss");
    ASSERT_FALSE(s.ok);
    ASSERT_EQ(s.modes.size(), 1u);
    const auto& mode = s.modes[0];
    EXPECT_EQ(mode.keys(), (std::vector<std::string>{"ux@3", "ux@4"}));
    EXPECT_NEAR(mode.at("ux@3"), mode.at("ux@4"), 1e-12);
    expect_normalised(mode);

    EXPECT_TRUE(solver::matrix::is_stable(square_truss(true, 0), "truss").ok);

    // Full analyses, loaded along the mechanism: reported, never "solved".
    const MatrixResult r = solver::matrix::solve(square_truss(false, 2.0), "truss");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kUnstable);
    const MatrixResult ok = solver::matrix::solve(square_truss(true, 2.0), "truss");
    ASSERT_TRUE(ok.ok);
    EXPECT_NEAR(ok.axial.at(5), 2.0 * std::sqrt(2.0), 1e-9);  // joint 3 across
}

TEST(Stability, AllReleasedJointIsHeldUnlessACoupleActsThere) {
    // Two beams meeting at joint 2 with both ends released there; fixed at
    // the far ends: a stable structure whose joint rotation no member resists.
    auto model = [](double couple) {
        return StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                               {Member(1, 1, 2, "auto", false, true, 1.0, 1.0, 1.0),
                                Member(2, 2, 3, "auto", true, false, 1.0, 1.0, 1.0)},
                               {Support(1, "fixed"), Support(3, "fixed")},
                               {NodalLoad(1, 2, 0, -10, couple)});
    };
    const auto held = solver::matrix::is_stable(model(0.0), "frame");
    EXPECT_TRUE(held.ok);
    const MatrixResult r = solver::matrix::solve(model(0.0));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reactions.size(), 6u);  // no entry for the lock
    EXPECT_NEAR(reaction(r, 1, "Ry"), 5.0, 1e-9);

    const auto driven = solver::matrix::is_stable(model(3.0), "frame");
    ASSERT_FALSE(driven.ok);
    ASSERT_EQ(driven.modes.size(), 1u);
    EXPECT_EQ(driven.modes[0].keys(), (std::vector<std::string>{"rz@2"}));
    EXPECT_EQ(std::abs(driven.modes[0].at("rz@2")), 1.0);
}

TEST(Stability, InternalHingesNeedEnoughSupports) {
    // Gerber beam: hinge in the second span, three supports: stable.
    const StructuralModel gerber({Node(1, 0, 0), Node(2, 6, 0), Node(3, 8, 0), Node(4, 14, 0)},
                                 {frame(1, 1, 2), Member(2, 2, 3, "auto", false, true, 1, 1, 1),
                                  frame(3, 3, 4)},
                                 {Support(1, "pin"), Support(2, "roller"), Support(4, "roller")});
    EXPECT_TRUE(solver::matrix::is_stable(gerber, "frame").ok);
    // A hinge between a pin and a roller: the hinge can drop.
    const StructuralModel hinged({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                                 {Member(1, 1, 2, "auto", false, true, 1, 1, 1), frame(2, 2, 3)},
                                 {Support(1, "pin"), Support(3, "roller")});
    const auto s = solver::matrix::is_stable(hinged, "frame");
    ASSERT_FALSE(s.ok);
    ASSERT_EQ(s.modes.size(), 1u);
    EXPECT_TRUE(s.modes[0].contains("uy@2"));
    EXPECT_FALSE(s.modes[0].contains("ux@2"));
}

TEST(Stability, FreeStructureHasTheThreeRigidBodyModes) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 3)},
                            {frame(1, 1, 2), frame(2, 2, 3)}, {});
    const auto s = solver::matrix::is_stable(m, "frame");
    ASSERT_FALSE(s.ok);
    ASSERT_EQ(s.modes.size(), 3u);
    const std::vector<std::string> labels = {"ux@1", "uy@1", "rz@1", "ux@2", "uy@2",
                                             "rz@2", "ux@3", "uy@3", "rz@3"};
    Matrix got = Matrix::Zero(9, 3);
    for (int k = 0; k < 3; ++k) {
        expect_normalised(s.modes[static_cast<std::size_t>(k)]);
        for (int q = 0; q < 9; ++q)
            got(q, k) = s.modes[static_cast<std::size_t>(k)].get(labels[static_cast<std::size_t>(q)], 0.0);
    }
    // Translations along X and Y, and the rotation about the origin
    // (ux = −y, uy = x, rz = 1 at every joint).
    Matrix rigid(9, 3);
    rigid << 1, 0, 0,  //
        0, 1, 0,       //
        0, 0, 1,       //
        1, 0, 0,       //
        0, 1, 4,       //
        0, 0, 1,       //
        1, 0, -3,      //
        0, 1, 4,       //
        0, 0, 1;
    EXPECT_TRUE(core::linalg::span_equal(got, rigid, 1e-8));
}

TEST(Stability, AnswerDoesNotDependOnSectionProperties) {
    for (bool diagonal : {false, true}) {
        StructuralModel real = square_truss(diagonal, 0);
        std::vector<Member> zeroed;
        for (const Member& mem : real.members())
            zeroed.push_back(mem.with([](auto& f) { f.E = 0.0; f.A = 0.0; f.I = 0.0; }));
        const StructuralModel z(real.nodes(), zeroed, real.supports(), real.nodal_loads());
        EXPECT_EQ(solver::matrix::is_stable(real, "truss").ok, solver::matrix::is_stable(z, "truss").ok);
        EXPECT_EQ(solver::matrix::is_stable(z, "truss").ok, diagonal);
    }
}

TEST(Stability, CheckOnlyOnStableStructureLeavesEverythingEmpty) {
    SolveOptions check;
    check.check_only = true;
    const MatrixResult r = solver::matrix::solve(portal("fixed"), "frame", check);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.displacements.size(), 0u);
    EXPECT_EQ(r.end_rotations.size(), 0u);
    EXPECT_TRUE(r.reactions.empty());
    EXPECT_EQ(r.end_forces.size(), 0u);
    EXPECT_EQ(r.axial.size(), 0u);
    EXPECT_TRUE(r.mechanism_modes.empty());
    EXPECT_FALSE(r.system);
    EXPECT_EQ(r.residual, 0.0);
}

// ---------------------------------------------------------------------------
// Badly scaled but stable structures must never be taken for mechanisms.

TEST(MatrixSolve, TallFrameWithStiffenedMembersSolvesAndBalances) {
    // 20 storeys of 3.2 m, 3 bays of 6 m, 5 kN lateral on every floor.
    const StructuralModel m = test_support::storey_frame(20, 3, 3.2, 6.0, 5.0);
    for (double scale : {1.0, 1e6}) {
        SCOPED_TRACE(scale);
        SolveOptions o;
        o.axial_scale = scale;
        const MatrixResult r = solver::matrix::solve(m, "frame", o);
        ASSERT_TRUE(r.ok) << r.message;
        double fx = 0, fy = 0, mom = 0, total = 0;
        for (const auto& ld : m.nodal_loads()) {
            const Node& n = m.node(ld.node());
            fx += ld.fx();
            fy += ld.fy();
            mom += n.x() * ld.fy() - n.y() * ld.fx();
            total += std::abs(ld.fx()) + std::abs(ld.fy());
        }
        // Balanced to a millionth of the applied load (the stiffened case
        // is conditioned like 1e11).
        const Balance b = reaction_sums(m, r);
        EXPECT_NEAR(b.fx + fx, 0.0, 1e-6 * total);
        EXPECT_NEAR(b.fy + fy, 0.0, 1e-6 * total);
        EXPECT_NEAR(b.m + mom, 0.0, 1e-6 * total * 64.0);
    }
}

// The same model with its members' areas times `factor`, a bar's (role
// "truss") kept, as the rigid limit's second solution takes them.
StructuralModel with_areas(const StructuralModel& m, double factor) {
    std::vector<Member> members;
    for (const Member& mem : m.members()) {
        if (mem.role() == "truss") {
            members.push_back(mem);
            continue;
        }
        const double A = mem.A().value_or(1.0) * factor;
        members.push_back(mem.with([A](Member::Fields& f) { f.A = A; }));
    }
    ModelChanges changes;
    changes.members = std::move(members);
    return *m.replace(changes);
}

// Both solutions of a pair are, number for number, what each model gives
// alone: on the sparse path (a 10-bay, 5-storey frame), on the small dense
// one (a two-bay portal), with a bar that keeps its area, an inclined
// roller, stiffnesses that stand in for rigid members (whose solution the
// stability test confirms), and a second model on other supports, which is
// solved on its own.
TEST(MatrixSolvePair, EachSolutionIsTheOneItsModelGivesAlone) {
    const auto exact_same = [](const MatrixResult& a, const MatrixResult& b) {
        ASSERT_EQ(a.ok, b.ok);
        EXPECT_EQ(a.message, b.message);
        ASSERT_EQ(a.displacements.size(), b.displacements.size());
        for (const auto& [id, d] : a.displacements) {
            ASSERT_TRUE(b.displacements.contains(id));
            const auto& e = b.displacements.at(id);
            EXPECT_EQ(d.ux, e.ux) << "joint " << id;
            EXPECT_EQ(d.uy, e.uy) << "joint " << id;
            EXPECT_EQ(d.rz, e.rz) << "joint " << id;
        }
        ASSERT_EQ(a.end_rotations.size(), b.end_rotations.size());
        for (const auto& [end, r] : a.end_rotations) EXPECT_EQ(r, b.end_rotations.at(end));
        ASSERT_EQ(a.reactions.size(), b.reactions.size());
        for (std::size_t k = 0; k < a.reactions.size(); ++k) EXPECT_EQ(a.reactions[k].value, b.reactions[k].value);
        for (const auto& [id, f] : a.end_forces) EXPECT_EQ(f.M_i, b.end_forces.at(id).M_i) << "member " << id;
    };
    StructuralModel braced = test_support::storey_frame(1, 2, 3.5, 6.0, 8.0, 15.0);
    {
        std::vector<Member> members = braced.members();
        members.push_back(bar(100, 1, 5, 2.1e8, 1e-3));
        std::vector<Support> supports = braced.supports();
        supports.back() = Support(supports.back().node(), "roller", 60.0);
        ModelChanges changes;
        changes.members = std::move(members);
        changes.supports = std::move(supports);
        braced = *braced.replace(changes);
    }
    struct Case {
        const char* name;
        StructuralModel model;
        double stand_in;  // the areas' factor of the first model
    };
    const std::vector<Case> cases{
        {"10 x 5 frame", test_support::storey_frame(5, 10, 3.5, 6.0, 8.0, 15.0), 1.0},
        {"10 x 5 frame, rigid stand-in", test_support::storey_frame(5, 10, 3.5, 6.0, 8.0, 15.0), 1e6},
        {"portal", test_support::storey_frame(1, 2, 3.5, 6.0, 8.0, 15.0), 1.0},
        {"portal, rigid stand-in", test_support::storey_frame(1, 2, 3.5, 6.0, 8.0, 15.0), 1e6},
        {"braced portal on an inclined roller", braced, 1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StructuralModel first = with_areas(c.model, c.stand_in);
        const StructuralModel second = with_areas(first, 2.0);
        const auto [a, b] = solver::matrix::solve_pair(first, second, "frame");
        ASSERT_TRUE(a.ok) << a.message;
        exact_same(a, solver::matrix::solve(first, "frame"));
        exact_same(b, solver::matrix::solve(second, "frame"));
        // Twice the axial stiffness moves the joints otherwise.
        const int top = c.model.nodes().back().id();
        EXPECT_NE(a.displacements.at(top).uy, b.displacements.at(top).uy);
    }
    // Other supports: the second is its own model's solution.
    const StructuralModel portal = test_support::storey_frame(1, 2, 3.5, 6.0, 8.0, 15.0);
    std::vector<Support> pinned;
    for (const Support& s : portal.supports()) pinned.emplace_back(s.node(), "pin");
    ModelChanges changes;
    changes.supports = pinned;
    const StructuralModel other = *with_areas(portal, 2.0).replace(changes);
    const auto [a, b] = solver::matrix::solve_pair(portal, other, "frame");
    exact_same(a, solver::matrix::solve(portal, "frame"));
    exact_same(b, solver::matrix::solve(other, "frame"));
    // A mechanism leaves the second unsolved.
    const StructuralModel loose({Node(1, 0, 0), Node(2, 4, 0)}, {frame(1, 1, 2)}, {Support(1, "roller")},
                                {NodalLoad(1, 2, 0.0, -1.0)});
    const auto [m1, m2] = solver::matrix::solve_pair(loose, with_areas(loose, 2.0), "frame");
    EXPECT_FALSE(m1.ok);
    EXPECT_EQ(m1.message, kUnstable);
    EXPECT_FALSE(m2.ok);
}

}  // namespace
