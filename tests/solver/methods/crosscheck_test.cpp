// The matrix cross-check at its exact limits and with a reference the test
// controls, and a determinate frame whose members lack an area (so the
// reference analysis mixes very different axial and bending stiffnesses)
// passing the cross-check through the solver entry, and portals with columns
// up to 1234 m tall on a 10 m beam (bending stiffnesses 1.9e6 apart) whose
// classical answers, right by hand, pass by every method offered.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solver/matrix.hpp"
#include "solver/methods/common.hpp"
#include "solver/methods/entry.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"
#include "support/temp_log.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using solver::matrix::MatrixResult;
using solver::result::AnalysisResult;
using solver::result::EndForces;
namespace common = solver::methods::common;

// Flagged and withheld results are logged into a private folder.
[[maybe_unused]] const auto* const kLog = test_support::temp_log();

// Any model: with `mixed` the reference is the given analysis itself.
const StructuralModel& unused_model() {
    static const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0)},
                                   {test_support::beam_member(1, 1, 2)},
                                   {Support(1, "pin"), Support(2, "roller")});
    return m;
}

// Reference: Ry = 0 at joint 1 and Ry = 4 at joint 2, so the scale is 4.
MatrixResult reference() {
    MatrixResult ref;
    ref.ok = true;
    ref.reactions = {{1, "Ry", 0.0, std::nullopt}, {2, "Ry", 4.0, std::nullopt}};
    return ref;
}

AnalysisResult answer(const std::string& method, double ry1) {
    AnalysisResult r{true, "", method};
    r.checks = core::Value(core::Value::Map{});
    r.reactions = {{2, "Ry", 4.0, std::nullopt}, {1, "Ry", ry1, std::nullopt}};
    return r;
}

TEST(CrosscheckLimits, LimitsAreInclusiveForPassingAndForKeepingTheResult) {
    struct Case {
        const char* name;
        double difference;
        bool passed;
        bool withheld;
    };
    const std::vector<Case> cases{
        {"exactly the pass tolerance", common::CROSSCHECK_TOL * 4.0, true, false},
        {"exactly the rejection limit", common::CROSSCHECK_REJECT * 4.0, false, false},
        {"beyond the rejection limit", 2.0 * common::CROSSCHECK_REJECT * 4.0, false, true},
    };
    for (const Case& c : cases) {
        AnalysisResult r = answer("three_moment", c.difference);
        const bool withheld = common::_crosscheck(r, true, reference(), unused_model(), "frame");
        EXPECT_EQ(withheld, c.withheld) << c.name;
        ASSERT_TRUE(r.crosscheck.has_value()) << c.name;
        EXPECT_EQ(r.crosscheck->passed, c.passed) << c.name;
        EXPECT_EQ(r.crosscheck->compared, 2) << c.name;
        EXPECT_EQ(r.crosscheck->scale, 4.0) << c.name;
        EXPECT_EQ(r.crosscheck->max_difference, c.difference) << c.name;
        EXPECT_EQ(r.checks.contains("crosscheck_failed"), !c.passed) << c.name;
        EXPECT_EQ(r.ok, !c.withheld) << c.name;
        EXPECT_EQ(r.message.empty(), !c.withheld) << c.name;
    }
}

TEST(CrosscheckLimits, NothingInCommonPassesWithUnitScale) {
    MatrixResult ref;
    ref.ok = true;
    AnalysisResult r{true, "", "kani"};
    r.checks = core::Value(core::Value::Map{});
    r.end_forces.insert_or_assign(1, EndForces{5.0, 5.0, 5.0, 5.0, 5.0, 5.0});
    EXPECT_FALSE(common::_crosscheck(r, true, ref, unused_model(), "frame"));
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
    EXPECT_EQ(r.crosscheck->compared, 0);
    EXPECT_EQ(r.crosscheck->max_difference, 0.0);
    EXPECT_EQ(r.crosscheck->scale, 1.0);
}

TEST(CrosscheckLimits, LoadedTrussComparesAxialForcesOfEveryMethod) {
    // On a truss with loads between its joints even the matrix stiffness
    // method is compared, and axial forces count.
    MatrixResult ref;
    ref.ok = true;
    EndForces bar;
    bar.N_i = -3.0;
    bar.N_j = 3.0;
    ref.end_forces.insert_or_assign(1, bar);
    AnalysisResult r{true, "", "direct_stiffness"};
    r.checks = core::Value(core::Value::Map{});
    EndForces wrong = bar;
    wrong.N_i = -2.0;
    r.end_forces.insert_or_assign(1, wrong);
    EXPECT_TRUE(common::_crosscheck(r, true, ref, unused_model(), "frame"));
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_EQ(r.crosscheck->compared, 6);
    EXPECT_EQ(r.crosscheck->max_difference, 1.0);
    EXPECT_EQ(r.crosscheck->scale, 3.0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, common::_crosscheck_message("direct_stiffness"));
}

TEST(CrosscheckLimits, FailedReferenceLeavesNoRecord) {
    MatrixResult ref;  // ok false
    AnalysisResult r = answer("kani", 100.0);
    EXPECT_FALSE(common::_crosscheck(r, true, ref, unused_model(), "frame"));
    EXPECT_FALSE(r.crosscheck.has_value());
    EXPECT_FALSE(r.checks.contains("crosscheck_failed"));
    EXPECT_TRUE(r.ok);
}

TEST(CrosscheckLimits, BeamComparesNoAxialForces) {
    // Propped cantilever, w = 10 kN/m, L = 6 m: R_A = 37.5 kN, M_A = 45 kN·m,
    // R_B = 22.5 kN; the answer adds a wrong axial force that the beam
    // comparison must ignore (reactions are right, so Rx stays 0).
    AnalysisResult r{true, "", "moment_distribution"};
    r.structure_type = "beam";
    r.reactions = {{1, "Rx", 0.0, std::nullopt},
                   {1, "Ry", 37.5, std::nullopt},
                   {1, "Mz", 45.0, std::nullopt},
                   {2, "Rn", 22.5, 90.0}};
    EndForces ef;
    ef.N_i = 50.0;
    ef.N_j = -50.0;
    ef.V_i = 37.5;
    ef.M_i = 45.0;
    ef.V_j = 22.5;
    r.end_forces.insert_or_assign(1, ef);
    common::finish(test_support::propped_cantilever(), test_support::classification("beam"), r,
                   std::nullopt, solver::methods::AnalysisOptions{});
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
    EXPECT_EQ(r.crosscheck->compared, 8);
    EXPECT_TRUE(r.ok);
}

// Portal 6 m wide and 4 m high on a pin (joint 1) and a roller (joint 4):
// 10 kN along +X at joint 2 and 20 kN down at joint 3.  By statics, about
// joint 1: R4·6 = 10·4 + 20·6, so R4 = 80/3 kN up, R1y = 20 − 80/3 kN and
// R1x = −10 kN.
StructuralModel portal(std::optional<double> A, std::optional<double> I) {
    using test_support::beam_member;
    using test_support::kE;
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                           {beam_member(1, 1, 2, kE, A, I), beam_member(2, 2, 3, kE, A, I),
                            beam_member(3, 3, 4, kE, A, I)},
                           {Support(1, "pin"), Support(4, "roller")},
                           {NodalLoad(1, 2, 10.0, 0.0), NodalLoad(2, 3, 0.0, -20.0)});
}

TEST(FinishThroughEntry, DeterminatePortalWithoutAreasPassesTheCrosscheck) {
    struct Case {
        const char* name;
        std::optional<double> A;
        std::optional<double> I;
        bool real;
    };
    for (const Case& c : {Case{"own E and I, unit area", std::nullopt, test_support::kI, true},
                          Case{"unit properties", std::nullopt, std::nullopt, false},
                          Case{"full section", test_support::kA, test_support::kI, true}}) {
        const AnalysisResult r = solver::methods::run(
            portal(c.A, c.I), test_support::classification("frame", 0), "classical_equilibrium");
        ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
        EXPECT_NEAR(r.reaction(4, "Rn"), 80.0 / 3.0, 1e-9) << c.name;
        EXPECT_NEAR(r.reaction(1, "Ry"), 20.0 - 80.0 / 3.0, 1e-9) << c.name;
        EXPECT_NEAR(r.reaction(1, "Rx"), -10.0, 1e-9) << c.name;
        EXPECT_EQ(r.record.get("displacements_real").as_bool(), c.real) << c.name;
        EXPECT_TRUE(r.checks.get("all_satisfied").as_bool()) << c.name;
        ASSERT_TRUE(r.crosscheck.has_value()) << c.name;
        EXPECT_TRUE(r.crosscheck->passed) << c.name << ": " << r.crosscheck->max_difference;
        EXPECT_FALSE(r.checks.contains("crosscheck_failed")) << c.name;
    }
}

// Three-hinged portal: pinned bases at joints 1 (0, 0) and 5 (6, 0), knees
// at 2 (0, 4) and 4 (6, 4), hinge at 3 (3, 4) (end j of member 2 released);
// E·I = 2e4 kN·m² and area A for every member; 10 kN along +X at joint 2
// and 4 kN/m down over the beam.  By hand: about joint 1,
// 6·R5y = 10·4 + 24·3, so R5y = 56/3 and R1y = 24 − 56/3 = 16/3 kN; about
// the hinge, the left part gives 4·R1x − 3·16/3 + 12·1.5 = 0, so
// R1x = −0.5 kN and R5x = −10 + 0.5 = −9.5 kN; the knee moments are
// 0.5·4 = 2 kN·m (left) and 9.5·4 = 38 kN·m (right), zero at the hinge.
StructuralModel three_hinged_portal(double A) {
    using test_support::beam_member;
    using test_support::kE;
    const double I = 2e4 / kE;
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 0, 4), Node(3, 3, 4), Node(4, 6, 4), Node(5, 6, 0)},
        {beam_member(1, 1, 2, kE, A, I),
         Member(2, 2, 3, "auto", false, true, kE, A, I),
         beam_member(3, 3, 4, kE, A, I), beam_member(4, 5, 4, kE, A, I)},
        {Support(1, "pin"), Support(5, "pin")}, {NodalLoad(1, 2, 10.0, 0.0)},
        {test_support::udl(1, 2, 3.0, 4.0), test_support::udl(2, 3, 3.0, 4.0)});
}

TEST(FinishThroughEntry, AxiallyRigidReferenceHoldsForAnyArea) {
    // From a thin rod to a block, the reference stays axially rigid and
    // accurate: the correct classical answer is never withheld.
    for (const double A : {1e-4, 1e-2, 1.0, 1e2, 1e3, 1e4}) {
        SCOPED_TRACE(A);
        const AnalysisResult r = solver::methods::run(
            three_hinged_portal(A), test_support::classification("frame", 0),
            "classical_equilibrium");
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NEAR(r.reaction(1, "Rx"), -0.5, 1e-9);
        EXPECT_NEAR(r.reaction(1, "Ry"), 16.0 / 3.0, 1e-9);
        EXPECT_NEAR(r.reaction(5, "Rx"), -9.5, 1e-9);
        EXPECT_NEAR(r.reaction(5, "Ry"), 56.0 / 3.0, 1e-9);
        EXPECT_NEAR(r.end_forces.at(1).M_j, 2.0, 1e-9);
        EXPECT_NEAR(r.end_forces.at(4).M_j, 38.0, 1e-9);
        EXPECT_NEAR(r.end_forces.at(2).M_j, 0.0, 1e-9);
        ASSERT_TRUE(r.crosscheck.has_value());
        EXPECT_TRUE(r.crosscheck->passed) << r.crosscheck->max_difference;
        EXPECT_LE(r.crosscheck->max_difference, 1e-6 * r.crosscheck->scale);
        EXPECT_FALSE(r.checks.contains("crosscheck_failed"));
        // The deformed shape comes from the same axially rigid analysis:
        // the knees barely move apart.
        ASSERT_TRUE(r.displacements.has_value());
        const double spread = r.displacements->at(4).ux - r.displacements->at(2).ux;
        const double sway = std::abs(r.displacements->at(2).ux);
        EXPECT_LE(std::abs(spread), 1e-6 * sway);
    }
}

TEST(AxiallyRigidModel, FactorBoundedByTheBendingStiffness) {
    using test_support::kE;
    const double I = 2e4 / kE;
    // Largest bending stiffness: the 3 m beam halves, 12·2e4/27 kN/m.
    const double kb = 12.0 * 2e4 / 27.0;
    const auto axial = [](const StructuralModel& m, int id) {
        const Member& mem = m.member(id);
        return *mem.E() * *mem.A() / m.geometry(mem).L;
    };
    struct Case {
        const char* name;
        double A;
        double beam_ratio;  // E·A'/L of a beam half over kb
    };
    // A = 0.01: a million times the area gives 6.67e11 kN/m on a beam half,
    // 7.5e7 kb, inside the bounds: unchanged.  A = 1e3 would give 7.5e15 kb:
    // the factor drops until the beam halves (the stiffest axially) reach
    // the upper bound, and the columns keep their ratio 3/4 to them.  A =
    // 1e-6: raised until the columns (the softest) reach the lower bound.
    const std::vector<Case> cases{
        {"ordinary section", 0.01, 2e8 * 0.01 * 1e6 / 3.0 / kb},
        {"block", 1e3, common::RIGID_AXIAL_MAX},
        {"thread", 1e-6, common::RIGID_AXIAL_MIN * 4.0 / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StructuralModel m = three_hinged_portal(c.A);
        const auto rigid = common::axially_rigid(m);
        EXPECT_NEAR(axial(*rigid, 2) / kb, c.beam_ratio, c.beam_ratio * 1e-12);
        EXPECT_NEAR(axial(*rigid, 1) / axial(*rigid, 2), 3.0 / 4.0, 1e-12);
        for (const Member& mem : rigid->members()) {
            EXPECT_EQ(*mem.E(), kE);
            EXPECT_EQ(*mem.I(), I);
        }
        EXPECT_EQ(rigid->nodal_loads(), m.nodal_loads());
        EXPECT_EQ(rigid->member_loads(), m.member_loads());
    }

    // Areas far apart: the factor cannot serve both, so each end of the
    // range is clamped.
    StructuralModel::Fields f = three_hinged_portal(1.0).fields();
    f.members[0] = test_support::beam_member(1, 1, 2, kE, 1e-8, I);
    f.members[2] = test_support::beam_member(3, 3, 4, kE, 1e4, I);
    const auto rigid = common::axially_rigid(StructuralModel(f));
    EXPECT_NEAR(axial(*rigid, 1) / kb, common::RIGID_AXIAL_MIN, 1e-3);
    EXPECT_NEAR(axial(*rigid, 3) / kb, common::RIGID_AXIAL_MAX, 1e-3);
}

TEST(FinishThroughEntry, MemberWithoutStiffnessBendsInUnitsOfOneOverEI) {
    // Beam 1-2-3 (0, 3, 6 m) on a pin and a roller, 20 kN down at joint 2;
    // member 1 has E and I, member 2 has no I.  Each half carries a moment
    // rising linearly between 0 and PL/4 = 30 kN·m, so ∫M dx = 45 kN·m² on
    // each member and the change of slope along it is 45 / EI: 45/(E·I)
    // for member 1 and 45 (EI = 1) for member 2.
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 0), Node(3, 6, 0)},
                            {test_support::beam_member(1, 1, 2),
                             test_support::beam_member(2, 2, 3, test_support::kE,
                                                       test_support::kA, std::nullopt)},
                            {Support(1, "pin"), Support(3, "roller")},
                            {NodalLoad(1, 2, 0.0, -20.0)});
    AnalysisResult r{true, "", "classical_equilibrium"};
    r.structure_type = "beam";
    r.reactions = {{1, "Rx", 0.0, std::nullopt},
                   {1, "Ry", 10.0, std::nullopt},
                   {3, "Rn", 10.0, 90.0}};
    EndForces left;
    left.V_i = 10.0;
    left.V_j = -10.0;
    left.M_j = 30.0;
    EndForces right;
    right.V_i = -10.0;
    right.M_i = -30.0;
    right.V_j = 10.0;
    r.end_forces.insert_or_assign(1, left);
    r.end_forces.insert_or_assign(2, right);
    common::finish(m, test_support::classification("beam"), r, std::nullopt,
                   solver::methods::AnalysisOptions{});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_FALSE(r.record.get("displacements_real").as_bool());
    EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
    const auto& f1 = r.fields.at(1);
    const auto& f2 = r.fields.at(2);
    EXPECT_NEAR(f1.M(3.0), 30.0, 1e-9);
    EXPECT_NEAR(f2.M(0.0), 30.0, 1e-9);
    ASSERT_TRUE(f1.theta.has_value());
    ASSERT_TRUE(f2.theta.has_value());
    const double EI = test_support::kE * test_support::kI;
    EXPECT_NEAR((*f1.theta)(3.0) - (*f1.theta)(0.0), 45.0 / EI, 1e-12);
    EXPECT_NEAR((*f2.theta)(3.0) - (*f2.theta)(0.0), 45.0, 1e-9);
}


// Portal 10 m wide with columns h tall, equal E·I throughout: joints 1 (0, 0),
// 2 (0, h), 3 (10, h), 4 (10, 0); members 1-2, 2-3, 4-3.  Either 40 kN along
// +X at joint 2 or 60 kN down at mid-beam.  With r = (I/L)/(I/h) = h/L and
// axially rigid members, slope-deflection worked on paper gives:
//   sway, pinned bases:  Rx = −H/2 at each base (antisymmetry), about
//     joint 1: 10·R4y = H·h, so R4y = −R1y = H·h/10;
//   sway, fixed bases:   Rx = −H/2 each; the knee rotations θ = 3ψ/(2 + 3r)
//     and the shear equation give equal base couples
//     M = (H·h/2)(1 + 3r)/(1 + 6r), and about joint 1 R4y = (H·h − 2M)/10;
//   gravity, pinned:     R1y = R4y = P/2, knee moment (PL/8)·3/(3 + 2r),
//     thrust that over h;
//   gravity, fixed:      R1y = R4y = P/2, knee moment (PL/8)·2/(2 + r), base
//     couple half of it, thrust (PL/8)·3/((2 + r)·h);
//   pin and roller:      determinate: sway Rx1 = −H, R4 = −R1y = H·h/10;
//     gravity R1y = R4 = P/2, Rx1 = 0.
enum class Base { fixed, pinned, pin_roller };

StructuralModel tall_portal(double h, Base base, bool sway) {
    using test_support::beam_member;
    const std::vector<Support> supports =
        base == Base::fixed    ? std::vector<Support>{Support(1, "fixed"), Support(4, "fixed")}
        : base == Base::pinned ? std::vector<Support>{Support(1, "pin"), Support(4, "pin")}
                               : std::vector<Support>{Support(1, "pin"), Support(4, "roller")};
    std::vector<NodalLoad> nodal;
    std::vector<MemberLoad> member;
    if (sway) {
        nodal.push_back(NodalLoad(1, 2, 40.0, 0.0));
    } else {
        member.push_back(test_support::point_load(1, 2, 5.0, 60.0));
    }
    return StructuralModel({Node(1, 0, 0), Node(2, 0, h), Node(3, 10, h), Node(4, 10, 0)},
                           {beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 4, 3)},
                           supports, nodal, member);
}

struct PortalReactions {
    double rx1, ry1, mz1, rx4, ry4, mz4;
};

PortalReactions by_hand(double h, Base base, bool sway) {
    const double L = 10.0;
    const double r = h / L;
    if (sway) {
        const double H = 40.0;
        if (base == Base::pin_roller) return {-H, -H * h / L, 0.0, 0.0, H * h / L, 0.0};
        if (base == Base::pinned) return {-H / 2, -H * h / L, 0.0, -H / 2, H * h / L, 0.0};
        const double M = H * h / 2.0 * (1.0 + 3.0 * r) / (1.0 + 6.0 * r);
        const double ry4 = (H * h - 2.0 * M) / L;
        return {-H / 2, -ry4, M, -H / 2, ry4, M};
    }
    const double P = 60.0;
    const double fem = P * L / 8.0;
    if (base == Base::pin_roller) return {0.0, P / 2, 0.0, 0.0, P / 2, 0.0};
    if (base == Base::pinned) {
        const double thrust = fem * 3.0 / (3.0 + 2.0 * r) / h;
        return {thrust, P / 2, 0.0, -thrust, P / 2, 0.0};
    }
    const double knee = fem * 2.0 / (2.0 + r);
    const double thrust = fem * 3.0 / ((2.0 + r) * h);
    return {thrust, P / 2, -knee / 2.0, -thrust, P / 2, knee / 2.0};
}

TEST(CrosscheckTallPortal, EveryClassicalMethodIsAcceptedAtAnyColumnHeight) {
    // A tall column makes no classical answer wrong: each method offered
    // for the portal is shown, agrees with the matrix check, and gives the
    // reactions worked by hand.  Each reaction is held to 1e-6 of the
    // largest reaction of its own kind (forces, couples).
    const char* const base_names[] = {"fixed", "pinned", "pin and roller"};
    for (const double h : {4.0, 12.34375, 123.4, 1234.125}) {
        for (const Base base : {Base::fixed, Base::pinned, Base::pin_roller}) {
            for (const bool sway : {true, false}) {
                const StructuralModel m = tall_portal(h, base, sway);
                const auto cls = engine::classify(m);
                const PortalReactions want = by_hand(h, base, sway);
                const double force = std::max({std::abs(want.rx1), std::abs(want.ry1),
                                               std::abs(want.rx4), std::abs(want.ry4)});
                const double couple = std::max({1.0, std::abs(want.mz1), std::abs(want.mz4)});
                int methods = 0;
                for (const auto& offer : cls->methods()) {
                    if (offer.category() != "primary" || offer.code() == "direct_stiffness") continue;
                    ++methods;
                    SCOPED_TRACE(std::string(base_names[static_cast<int>(base)]) + (sway ? " sway" : " gravity") +
                                 " h=" + std::to_string(h) + " " + offer.code());
                    const AnalysisResult r = solver::methods::run(m, *cls, offer.code());
                    EXPECT_TRUE(r.ok) << r.message;
                    if (!r.ok) continue;
                    ASSERT_TRUE(r.crosscheck.has_value());
                    EXPECT_TRUE(r.crosscheck->passed)
                        << r.crosscheck->max_difference << " of " << r.crosscheck->scale;
                    EXPECT_FALSE(r.checks.contains("crosscheck_failed"));
                    const double rn = base == Base::pin_roller ? r.reaction(4, "Rn") : r.reaction(4, "Ry");
                    EXPECT_NEAR(r.reaction(1, "Rx"), want.rx1, 1e-6 * force);
                    EXPECT_NEAR(r.reaction(1, "Ry"), want.ry1, 1e-6 * force);
                    EXPECT_NEAR(r.reaction(1, "Mz"), want.mz1, 1e-6 * couple);
                    EXPECT_NEAR(r.reaction(4, "Rx"), want.rx4, 1e-6 * force);
                    EXPECT_NEAR(rn, want.ry4, 1e-6 * force);
                    EXPECT_NEAR(r.reaction(4, "Mz"), want.mz4, 1e-6 * couple);
                }
                EXPECT_GE(methods, 1) << h;
            }
        }
    }
}


TEST(CrosscheckTallPortal, WrongAnswerOnTheTallPortalIsStillWithheld) {
    // The reference stays sharp where the members' bending stiffnesses lie
    // far apart: the pinned portal's right knee moment H·h/2 = 24 682.5 kN·m
    // put 1 % out (247 kN·m, beyond 1e-3 of the largest value compared) is
    // withheld, and 1e-4 of it (2.5 kN·m) is flagged.
    const StructuralModel m = tall_portal(1234.125, Base::pinned, true);
    const auto cls = engine::classify(m);
    const AnalysisResult right = solver::methods::run(m, *cls, "slope_deflection");
    ASSERT_TRUE(right.ok) << right.message;
    EXPECT_NEAR(std::abs(right.end_forces.at(3).M_j), 40.0 * 1234.125 / 2.0, 1e-6 * 24682.5);
    struct Case {
        double factor;
        bool withheld;
    };
    for (const Case c : {Case{1.01, true}, Case{1.0001, false}}) {
        SCOPED_TRACE(c.factor);
        AnalysisResult r = right;
        r.crosscheck.reset();
        r.end_forces.at(3).M_j *= c.factor;
        EXPECT_EQ(common::_crosscheck(r, false, MatrixResult{}, m, "frame"), c.withheld);
        ASSERT_TRUE(r.crosscheck.has_value());
        EXPECT_FALSE(r.crosscheck->passed);
        EXPECT_TRUE(r.checks.contains("crosscheck_failed"));
        EXPECT_EQ(r.ok, !c.withheld);
    }
}

}  // namespace
