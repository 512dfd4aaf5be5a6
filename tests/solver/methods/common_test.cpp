// Shared finishing of analysis results: deformation model, equilibrium
// scales and checks, joint and hinge checks, the matrix cross-check and the
// finishing steps, against hand-computed statics.
#include "solver/methods/common.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/member_fields.hpp"
#include "solver/loads.hpp"
#include "solver/matrix.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"
#include "support/temp_log.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using engine::types::Classification;
using solver::methods::AnalysisOptions;
using solver::result::AnalysisResult;
using solver::result::EndForces;
using solver::result::ReactionEntry;
namespace common = solver::methods::common;

using test_support::beam_member;
using test_support::classification;
using test_support::kA;
using test_support::kE;
using test_support::kI;
using test_support::point_load;
using test_support::propped_cantilever;
using test_support::simple_beam;
using test_support::simple_beam_answer;

// The textbook answer (w = 10 kN/m, L = 6 m): R_A = 5wL/8 = 37.5 kN,
// R_B = 3wL/8 = 22.5 kN, M_A = wL²/8 = 45 kN·m counter-clockwise; every
// value multiplied by (1 + error).
AnalysisResult propped_cantilever_answer(const std::string& method, double error = 0.0) {
    const double f = 1.0 + error;
    AnalysisResult r{true, "", method};
    r.structure_type = "beam";
    r.reactions = {{1, "Rx", 0.0, std::nullopt},
                   {1, "Ry", 37.5 * f, std::nullopt},
                   {1, "Mz", 45.0 * f, std::nullopt},
                   {2, "Rn", 22.5 * f, 90.0}};
    EndForces ef;
    ef.V_i = 37.5 * f;
    ef.M_i = 45.0 * f;
    ef.V_j = 22.5 * f;
    r.end_forces.insert_or_assign(1, ef);
    return r;
}

const core::Value& row(const core::Value::List& rows, std::size_t k) { return rows.at(k); }

// ---------------------------------------------------------------------------
// Deformation model

TEST(DeformationModel, RealTrussIsTheVeryModel) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0)},
                            {Member(1, 1, 2, "truss", false, false, kE, kA, std::nullopt)},
                            {Support(1, "pin"), Support(2, "roller")});
    const auto [dm, real] = common::deformation_model(m, "truss");
    EXPECT_TRUE(real);
    EXPECT_EQ(dm.get(), &m);
}

TEST(DeformationModel, UnitPropertiesWhenAnyMemberLacksWhatTheKindNeeds) {
    struct Case {
        const char* name;
        std::string stype;
        std::vector<Member> members;
    };
    const std::vector<Case> cases{
        {"truss member without A", "truss",
         {Member(1, 1, 2, "truss", false, false, kE, kA, kI),
          Member(2, 2, 3, "truss", false, false, kE, std::nullopt, kI)}},
        {"truss member with E = 0", "truss",
         {Member(1, 1, 2, "truss", false, false, 0.0, kA, kI),
          Member(2, 2, 3, "truss", false, false, kE, kA, kI)}},
        {"frame member without I", "frame",
         {beam_member(1, 1, 2), beam_member(2, 2, 3, kE, kA, std::nullopt)}},
    };
    for (const Case& c : cases) {
        const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 3)}, c.members,
                                {Support(1, "pin"), Support(3, "pin")});
        const StructuralModel before = m;
        const auto [dm, real] = common::deformation_model(m, c.stype);
        EXPECT_FALSE(real) << c.name;
        ASSERT_EQ(dm->members().size(), 2u) << c.name;
        for (const Member& mm : dm->members()) {
            EXPECT_EQ(mm.E(), 1.0) << c.name;
            EXPECT_EQ(mm.A(), 1.0) << c.name;
            EXPECT_EQ(mm.I(), 1.0) << c.name;
        }
        EXPECT_EQ(dm->members()[1].i(), 2) << c.name;
        EXPECT_EQ(dm->supports(), m.supports()) << c.name;
        EXPECT_EQ(m, before) << c.name;
    }
}

TEST(DeformationModel, RealBeamGetsUnitAreaOnlyWhereMissingOrZero) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0), Node(4, 12, 0)},
                            {beam_member(1, 1, 2, kE, std::nullopt, kI),
                             beam_member(2, 2, 3, kE, 0.0, kI), beam_member(3, 3, 4, kE, -0.5, kI)},
                            {Support(1, "pin"), Support(4, "roller")});
    const auto [dm, real] = common::deformation_model(m, "beam");
    EXPECT_TRUE(real);
    EXPECT_NE(dm.get(), &m);
    EXPECT_EQ(dm->members()[0].A(), 1.0);
    EXPECT_EQ(dm->members()[1].A(), 1.0);
    EXPECT_EQ(dm->members()[2].A(), -0.5);  // a negative area is kept
    EXPECT_EQ(dm->members()[0].E(), kE);
    EXPECT_EQ(dm->members()[0].I(), kI);
    EXPECT_FALSE(m.members()[0].A().has_value());
}

TEST(DeformationModel, ModelWithoutMembersCountsAsReal) {
    const StructuralModel m({Node(1, 0, 0)}, {}, {Support(1, "fixed")});
    const auto [same, real_t] = common::deformation_model(m, "truss");
    EXPECT_TRUE(real_t);
    EXPECT_EQ(same.get(), &m);
    const auto [fresh, real_b] = common::deformation_model(m, "beam");
    EXPECT_TRUE(real_b);
    EXPECT_NE(fresh.get(), &m);
    EXPECT_TRUE(fresh->members().empty());
}

// ---------------------------------------------------------------------------
// Scales

TEST(EquilibriumScales, FromAppliedLoadsAndExtent) {
    // Portal 20 m wide, 5 m high, one vertical 10 kN load at the top.
    const StructuralModel portal({Node(1, 0, 0), Node(2, 0, 5), Node(3, 20, 5), Node(4, 20, 0)},
                                 {beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 3, 4)},
                                 {Support(1, "fixed"), Support(4, "fixed")},
                                 {NodalLoad(1, 2, 0.0, -10.0)});
    const auto [F, M, L] = common::_scales(portal);
    EXPECT_DOUBLE_EQ(F, 10.0);
    EXPECT_DOUBLE_EQ(M, 200.0);
    EXPECT_DOUBLE_EQ(L, 20.0);

    // A 5 m beam with only a 50 kN·m couple: force scale 50 / 5 = 10.
    const StructuralModel couple({Node(1, 0, 0), Node(2, 5, 0)}, {beam_member(1, 1, 2)},
                                 {Support(1, "pin"), Support(2, "roller")}, {},
                                 {MemberLoad(1, 1, "moment", 2.0, std::nullopt, 0, -1, 50.0)});
    const auto [F2, M2, L2] = common::_scales(couple);
    EXPECT_DOUBLE_EQ(F2, 10.0);
    EXPECT_DOUBLE_EQ(M2, 50.0);
    EXPECT_DOUBLE_EQ(L2, 5.0);
}

TEST(EquilibriumScales, EdgeCases) {
    const std::vector<Node> nodes{Node(1, 0, 0), Node(2, 4, 0)};
    const std::vector<Member> one{beam_member(1, 1, 2)};
    const std::vector<Support> sup{Support(1, "pin"), Support(2, "roller")};

    // No loads: force scale 1, moment scale max(1, L).
    const auto [F0, M0, L0] = common::_scales(StructuralModel(nodes, one, sup));
    EXPECT_DOUBLE_EQ(F0, 1.0);
    EXPECT_DOUBLE_EQ(M0, 4.0);
    EXPECT_DOUBLE_EQ(L0, 4.0);

    // Magnitudes of the direction components add: 10 kN along (0.6, −0.8) → 14.
    const auto [F1, M1, L1] = common::_scales(
        StructuralModel(nodes, one, sup, {}, {point_load(1, 1, 2.0, 10.0, 0.6, -0.8)}));
    EXPECT_NEAR(F1, 14.0, 1e-12);
    (void)M1;
    (void)L1;

    // A linear load from +10 to −10 kN/m totals zero and adds nothing.
    const auto [F2, M2, L2] = common::_scales(StructuralModel(
        nodes, one, sup, {}, {MemberLoad(1, 1, "linear", 0.0, 4.0, 0, -1, 0, 10.0, -10.0)}));
    EXPECT_DOUBLE_EQ(F2, 1.0);
    (void)M2;
    (void)L2;

    // Measured joints at one point: reference length 1e-9, couple / 1e-9.
    const StructuralModel point_model({Node(1, 2, 3), Node(2, 2, 3)}, one, sup,
                                      {NodalLoad(1, 1, 0, 0, 2.0)});
    const auto [F3, M3, L3] = common::_scales(point_model);
    EXPECT_DOUBLE_EQ(L3, 1e-9);
    EXPECT_DOUBLE_EQ(F3, 2.0 / 1e-9);
    EXPECT_DOUBLE_EQ(M3, F3);
}

// ---------------------------------------------------------------------------
// Joint and hinge checks

// One bar along +X from joint 1 to joint 2 in 10 kN tension.
struct JointChecksTensionBar : ::testing::Test {
    StructuralModel model{{Node(1, 0, 0), Node(2, 4, 0)},
                          {beam_member(1, 1, 2)},
                          {Support(1, "pin")},
                          {NodalLoad(1, 2, 10.0, 0.0)}};
    AnalysisResult result = [] {
        AnalysisResult r{true};
        EndForces ef;
        ef.N_i = -10.0;
        ef.N_j = 10.0;
        r.end_forces.insert_or_assign(1, ef);
        r.reactions = {{1, "Rx", -10.0, std::nullopt}};
        return r;
    }();
};

TEST_F(JointChecksTensionBar, JointsBalanceWithLoadAndReaction) {
    const auto [rows, ok] = common::_joint_checks(model, result, "frame", 1e-6, 1e-6);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(row(rows, 0).get("node").as_int(), 1);
    EXPECT_EQ(row(rows, 1).get("node").as_int(), 2);
    for (const core::Value& r : rows) {
        EXPECT_DOUBLE_EQ(r.get("fx").as_number(), 0.0);
        EXPECT_DOUBLE_EQ(r.get("fy").as_number(), 0.0);
        EXPECT_TRUE(r.get("satisfied").as_bool());
    }
    // Key order of a row.
    std::vector<std::string> keys = row(rows, 0).as_map().keys();
    EXPECT_EQ(keys, (std::vector<std::string>{"node", "fx", "fy", "m", "satisfied"}));
}

TEST_F(JointChecksTensionBar, EmptyEndForcesGiveNoRows) {
    result.end_forces = {};
    const auto [jrows, jok] = common::_joint_checks(model, result, "frame", 1e-6, 1e-6);
    const auto [hrows, hok] = common::_hinge_checks(model, result, "frame", 1e-6);
    EXPECT_TRUE(jrows.empty());
    EXPECT_TRUE(jok);
    EXPECT_TRUE(hrows.empty());
    EXPECT_TRUE(hok);
}

TEST(JointChecks, VerticalMemberTurnsShearAndMomentOntoTheJoint) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 0, 3)}, {beam_member(1, 1, 2)},
                            {Support(1, "fixed")});
    AnalysisResult r{true};
    EndForces ef;
    ef.V_i = 5.0;
    ef.M_i = 3.0;
    r.end_forces.insert_or_assign(1, ef);
    const auto [rows, ok] = common::_joint_checks(m, r, "frame", 1e-6, 1e-6);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(row(rows, 0).get("fx").as_number(), 5.0);
    EXPECT_DOUBLE_EQ(row(rows, 0).get("fy").as_number(), 0.0);
    EXPECT_DOUBLE_EQ(row(rows, 0).get("m").as_number(), -3.0);
    EXPECT_FALSE(ok);
}

TEST(JointChecks, UnbalancedLoadIsReportedAndToleranceIsInclusive) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0)}, {beam_member(1, 1, 2)}, {},
                            {NodalLoad(1, 2, 0.0, -10.0), NodalLoad(2, 1, 0.0, -1e-6)});
    AnalysisResult r{true};
    r.end_forces.insert_or_assign(1, EndForces{});
    const auto [rows, ok] = common::_joint_checks(m, r, "frame", 1e-6, 1e-6);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(row(rows, 0).get("fy").as_number(), -1e-6);
    EXPECT_TRUE(row(rows, 0).get("satisfied").as_bool());  // exactly at the tolerance
    EXPECT_DOUBLE_EQ(row(rows, 1).get("fy").as_number(), -10.0);
    EXPECT_FALSE(row(rows, 1).get("satisfied").as_bool());
    EXPECT_FALSE(ok);
}

TEST(JointChecks, JointWithAMemberWithoutEndForcesGetsNoRow) {
    // Joints 1-2-3 in a line; member 2 (2-3) has no end forces.
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                            {beam_member(1, 1, 2), beam_member(2, 2, 3)}, {Support(1, "fixed")},
                            {NodalLoad(1, 2, 0, -5.0)});
    AnalysisResult r{true};
    r.end_forces.insert_or_assign(1, EndForces{});
    r.reactions = {{2, "Ry", 99.0, std::nullopt}};  // ignored: joint 2 has no row
    const auto [rows, ok] = common::_joint_checks(m, r, "frame", 1e-6, 1e-6);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(row(rows, 0).get("node").as_int(), 1);
    EXPECT_TRUE(ok);
}

TEST(JointChecks, InclinedReactionsAndTrussMoments) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0)}, {beam_member(1, 1, 2)}, {},
                            {NodalLoad(1, 1, 0, -10.0, 7.0), NodalLoad(2, 2, -10.0, 0.0)});
    AnalysisResult r{true};
    r.end_forces.insert_or_assign(1, EndForces{});
    // "Rn" without an angle acts vertically; any unknown component is inclined.
    r.reactions = {{1, "Rn", 10.0, std::nullopt}, {2, "Rq", 10.0, 0.0}};
    const auto [rows, ok] = common::_joint_checks(m, r, "truss", 1e-6, 1e-6);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(row(rows, 0).get("fx").as_number(), 0.0, 1e-12);
    EXPECT_NEAR(row(rows, 0).get("fy").as_number(), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(row(rows, 0).get("m").as_number(), 0.0);  // couple ignored in a truss
    EXPECT_NEAR(row(rows, 1).get("fx").as_number(), 0.0, 1e-12);
    EXPECT_TRUE(ok);
}

TEST(HingeChecks, TestedEndsAndOrder) {
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0), Node(4, 12, 0)},
        {Member(1, 1, 2, "truss"), Member(2, 2, 3, "auto", false, true), Member(3, 3, 4),
         Member(4, 1, 4, "auto", true, false)},
        {Support(1, "pin")});
    AnalysisResult r{true};
    EndForces e1;
    e1.M_i = 0.0;
    e1.M_j = 1e-7;
    EndForces e2;
    e2.M_j = -0.2;
    r.end_forces.insert_or_assign(2, e2);
    r.end_forces.insert_or_assign(1, e1);
    r.end_forces.insert_or_assign(3, EndForces{});
    // Member 4 is released but has no end forces: no row.
    const auto [rows, ok] = common::_hinge_checks(m, r, "frame", 1e-6);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(row(rows, 0).get("member").as_int(), 1);
    EXPECT_EQ(row(rows, 0).get("end").as_text(), "i");
    EXPECT_EQ(row(rows, 1).get("member").as_int(), 1);
    EXPECT_EQ(row(rows, 1).get("end").as_text(), "j");
    EXPECT_TRUE(row(rows, 1).get("satisfied").as_bool());
    EXPECT_EQ(row(rows, 2).get("member").as_int(), 2);
    EXPECT_EQ(row(rows, 2).get("end").as_text(), "j");
    EXPECT_DOUBLE_EQ(row(rows, 2).get("M").as_number(), -0.2);
    EXPECT_FALSE(row(rows, 2).get("satisfied").as_bool());
    EXPECT_FALSE(ok);
    EXPECT_EQ(row(rows, 0).as_map().keys(),
              (std::vector<std::string>{"member", "end", "M", "satisfied"}));

    // A generous tolerance passes the −0.2 kN·m end; a truss has no hinge rows.
    EXPECT_TRUE(common::_hinge_checks(m, r, "frame", 0.2).second);
    const auto [trows, tok] = common::_hinge_checks(m, r, "truss", 1e-6);
    EXPECT_TRUE(trows.empty());
    EXPECT_TRUE(tok);
}

// ---------------------------------------------------------------------------
// Equilibrium checks

TEST(EquilibriumChecks, SolvedSimpleBeamIsSatisfied) {
    const StructuralModel m = simple_beam();
    const core::Value checks =
        common::equilibrium_checks(m, simple_beam_answer("classical_equilibrium"), "frame");
    EXPECT_EQ(checks.as_map().keys(),
              (std::vector<std::string>{"sum_fx", "sum_fy", "sum_m", "satisfied",
                                        "tolerance_force", "tolerance_moment", "joints",
                                        "joints_satisfied", "hinges", "hinges_satisfied",
                                        "max_joint_residual", "max_residual", "all_satisfied"}));
    EXPECT_NEAR(checks.get("sum_fx").as_number(), 0.0, 1e-12);
    EXPECT_NEAR(checks.get("sum_fy").as_number(), 0.0, 1e-12);
    EXPECT_NEAR(checks.get("sum_m").as_number(), 0.0, 1e-12);
    EXPECT_TRUE(checks.get("satisfied").as_bool());
    EXPECT_DOUBLE_EQ(checks.get("tolerance_force").as_number(), 20.0 * 1e-6);
    EXPECT_DOUBLE_EQ(checks.get("tolerance_moment").as_number(), 120.0 * 1e-6);
    EXPECT_EQ(checks.get("joints").size(), 2u);
    EXPECT_TRUE(checks.get("joints_satisfied").as_bool());
    EXPECT_EQ(checks.get("hinges").size(), 0u);
    EXPECT_TRUE(checks.get("all_satisfied").as_bool());
}

TEST(EquilibriumChecks, WrongReactionsFailAndSumsAreAboutTheFirstSupport) {
    AnalysisResult wrong = simple_beam_answer("classical_equilibrium");
    wrong.reactions = {{1, "Ry", 15.0, std::nullopt}, {2, "Rn", 10.0, std::nullopt}};
    const core::Value c = common::equilibrium_checks(simple_beam(), wrong, "frame");
    EXPECT_DOUBLE_EQ(c.get("sum_fy").as_number(), 5.0);
    // About joint 1: 10·6 − 20·3 = 0 from the roller and the load.
    EXPECT_NEAR(c.get("sum_m").as_number(), 0.0, 1e-12);
    EXPECT_FALSE(c.get("satisfied").as_bool());
    EXPECT_FALSE(c.get("joints_satisfied").as_bool());  // joint 1 is 5 kN out
    EXPECT_FALSE(c.get("all_satisfied").as_bool());
    EXPECT_DOUBLE_EQ(c.get("max_joint_residual").as_number(), 5.0);
    EXPECT_DOUBLE_EQ(c.get("max_residual").as_number(), 5.0);
}

TEST(EquilibriumChecks, ForceSumsAreTestedSeparatelyAgainstTheTolerance) {
    // No loads: force scale 1, tolerance 1e-6 kN.
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0)}, {beam_member(1, 1, 2)},
                            {Support(1, "fixed")});
    AnalysisResult r{true};
    r.reactions = {{1, "Rx", 0.9e-6, std::nullopt}, {1, "Ry", 0.9e-6, std::nullopt}};
    EXPECT_TRUE(common::equilibrium_checks(m, r, "frame").get("satisfied").as_bool());
    r.reactions = {{1, "Rx", 1.1e-6, std::nullopt}};
    EXPECT_FALSE(common::equilibrium_checks(m, r, "frame").get("satisfied").as_bool());
    // An "Mz" reaction changes only the moment sum.
    r.reactions = {{1, "Mz", 3.0, std::nullopt}};
    const core::Value c = common::equilibrium_checks(m, r, "frame");
    EXPECT_DOUBLE_EQ(c.get("sum_fx").as_number(), 0.0);
    EXPECT_DOUBLE_EQ(c.get("sum_fy").as_number(), 0.0);
    EXPECT_DOUBLE_EQ(c.get("sum_m").as_number(), 3.0);
    // No joint rows: the largest residual comes from the sums.
    EXPECT_DOUBLE_EQ(c.get("max_joint_residual").as_number(), 0.0);
    EXPECT_DOUBLE_EQ(c.get("max_residual").as_number(), 3.0);
}

TEST(EquilibriumChecks, HingeMomentFailsOnlyTheOverallVerdict) {
    // Cantilever released at its free end, where a 0.5 kN·m couple acts; a
    // wrong result carries the couple through the hinge.  Joints and the
    // whole structure balance, the hinge does not.
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)},
                            {Member(1, 1, 2, "auto", false, true, kE, kA, kI)},
                            {Support(1, "fixed")}, {NodalLoad(1, 2, 0, 0, 0.5)});
    AnalysisResult r{true};
    EndForces ef;
    ef.M_i = -0.5;
    ef.M_j = 0.5;
    r.end_forces.insert_or_assign(1, ef);
    r.reactions = {{1, "Mz", -0.5, std::nullopt}};
    const core::Value c = common::equilibrium_checks(m, r, "frame");
    EXPECT_TRUE(c.get("satisfied").as_bool());
    EXPECT_TRUE(c.get("joints_satisfied").as_bool());
    EXPECT_FALSE(c.get("hinges_satisfied").as_bool());
    EXPECT_FALSE(c.get("all_satisfied").as_bool());
    EXPECT_DOUBLE_EQ(c.get("max_residual").as_number(), 0.5);
}

TEST(EquilibriumChecks, ModelWithoutSupportOrMemberHasNoReferencePoint) {
    const StructuralModel m({Node(1, 0, 0)}, {}, {});
    EXPECT_THROW(common::equilibrium_checks(m, AnalysisResult{true}, "frame"), core::IndexError);
}

// ---------------------------------------------------------------------------
// Cross-check message

TEST(CrosscheckMessage, NamesTheMethodAndSuggestsOthers) {
    EXPECT_EQ(common::_crosscheck_message("slope_deflection"),
              "The Slope-Deflection Method result for this structure did not agree with the "
              "independent matrix stiffness check, so it is not shown. Use Moment Distribution "
              "or the Matrix Stiffness Method for this structure.");
    EXPECT_EQ(common::_crosscheck_message("kani"),
              "The Kani's Method result for this structure did not agree with the independent "
              "matrix stiffness check, so it is not shown. Use Slope-Deflection or the Matrix "
              "Stiffness Method for this structure.");
    EXPECT_EQ(common::_crosscheck_message("no_such_method"),
              "The selected method result for this structure did not agree with the "
              "independent matrix stiffness check, so it is not shown. Use Slope-Deflection or "
              "the Matrix Stiffness Method for this structure.");
}

// ---------------------------------------------------------------------------
// Shared finishing

TEST(SharedFinish, CrosscheckThresholds) {
    const StructuralModel m = propped_cantilever();
    const Classification cls = classification("beam");
    struct Case {
        double error;
        bool passed;
        bool ok;
    };
    // Largest reference value 45 kN·m: pass within 4.5e-4, withhold beyond 4.5e-2.
    for (const Case& c :
         {Case{1e-6, true, true}, Case{1e-4, false, true}, Case{1e-2, false, false}}) {
        AnalysisResult r = propped_cantilever_answer("moment_distribution", c.error);
        common::finish(m, cls, r, std::string("moment_area"), AnalysisOptions{});
        ASSERT_TRUE(r.crosscheck.has_value()) << c.error;
        EXPECT_EQ(r.crosscheck->passed, c.passed) << c.error;
        EXPECT_EQ(r.crosscheck->compared, 8) << c.error;  // 4 reactions + 4 end values
        EXPECT_NEAR(r.crosscheck->scale, 45.0, 1e-6) << c.error;
        EXPECT_NEAR(r.crosscheck->max_difference, 45.0 * c.error, 1e-6) << c.error;
        EXPECT_EQ(r.ok, c.ok) << c.error;
        EXPECT_EQ(r.checks.contains("crosscheck_failed"), !c.passed) << c.error;
        if (c.ok) {
            EXPECT_TRUE(r.message.empty());
            EXPECT_EQ(r.deflection_method, std::optional<std::string>("moment_area"));
            ASSERT_TRUE(r.deflection.has_value());
            EXPECT_EQ(r.deflection->method, "moment_area");
            EXPECT_TRUE(r.deflection->ok) << r.deflection->message;
        } else {
            EXPECT_EQ(r.message, common::_crosscheck_message("moment_distribution"));
            EXPECT_TRUE(r.checks.get("crosscheck_failed").as_bool());
            EXPECT_FALSE(r.deflection.has_value());
            EXPECT_FALSE(r.deflection_method.has_value());
            // Steps before the cross-check still ran.
            EXPECT_EQ(r.fields.size(), 1u);
            EXPECT_TRUE(r.displacements.has_value());
        }
    }
}

// Every finishing of this file logs into a private folder.
[[maybe_unused]] const auto* const kLog = test_support::temp_log();

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(SharedFinish, FlaggedResultIsLoggedOnce) {
    const std::string line =
        "Cross-check failed: method=moment_distribution structure=beam max_difference=0.0045 "
        "scale=45";
    const std::size_t before = count(kLog->text(), line);
    AnalysisResult r = propped_cantilever_answer("moment_distribution", 1e-4);
    common::finish(propped_cantilever(), classification("beam"), r, std::nullopt,
                   AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(count(kLog->text(), line), before + 1) << kLog->text();

    // A passing result writes nothing.
    const std::size_t lines = count(kLog->text(), "Cross-check failed");
    AnalysisResult good = propped_cantilever_answer("moment_distribution");
    common::finish(propped_cantilever(), classification("beam"), good, std::nullopt,
                   AnalysisOptions{});
    EXPECT_EQ(count(kLog->text(), "Cross-check failed"), lines);
}

TEST(SharedFinish, MissingReactionCountsInFull) {
    AnalysisResult r = propped_cantilever_answer("three_moment");
    r.reactions.erase(r.reactions.begin() + 2);  // the fixed-end moment
    common::finish(propped_cantilever(), classification("beam"), r, std::nullopt,
                   AnalysisOptions{});
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_NEAR(r.crosscheck->max_difference, 45.0, 1e-6);
    EXPECT_FALSE(r.ok);
}

TEST(SharedFinish, StiffnessPortalAndCantileverAreNotCrosschecked) {
    for (const char* method : {"direct_stiffness", "portal_method", "cantilever_method"}) {
        AnalysisResult r = propped_cantilever_answer(method, 0.5);
        common::finish(propped_cantilever(), classification("beam"), r, std::nullopt,
                       AnalysisOptions{});
        EXPECT_FALSE(r.crosscheck.has_value()) << method;
        EXPECT_TRUE(r.ok) << method;
        EXPECT_FALSE(r.checks.contains("crosscheck_failed")) << method;
    }
}

TEST(SharedFinish, FieldsDisplacementsAndChecksOfASimpleBeam) {
    const StructuralModel m = simple_beam();
    AnalysisResult r = simple_beam_answer("classical_equilibrium");
    common::finish(m, classification("beam"), r, std::nullopt, AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.displacements.has_value());
    EXPECT_TRUE(r.record.get("displacements_real").as_bool());
    ASSERT_EQ(r.fields.size(), 1u);
    const auto& f = r.fields.at(1);
    // M = PL/4 = 30 kN·m at mid-span; deflection PL³/48EI downward.
    EXPECT_NEAR(f.M(3.0), 30.0, 1e-9);
    ASSERT_TRUE(f.v.has_value());
    const double EI = kE * kI;
    EXPECT_NEAR((*f.v)(3.0), -20.0 * 216.0 / (48.0 * EI), 1e-9);
    EXPECT_NEAR((*f.v)(6.0), 0.0, 1e-9);
    EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
    EXPECT_FALSE(r.deflection.has_value());
    EXPECT_FALSE(r.deflection_method.has_value());
}

TEST(SharedFinish, MembersWithoutStiffnessGetUnitEI) {
    // Two spans; member 2 has no I, so the displacements are relative.
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                            {beam_member(1, 1, 2), beam_member(2, 2, 3, kE, kA, std::nullopt),
                             beam_member(3, 3, 1)},
                            {Support(1, "pin"), Support(3, "roller")});
    AnalysisResult r{true, "", "classical_equilibrium"};
    EndForces zero;
    r.end_forces.insert_or_assign(1, zero);
    r.end_forces.insert_or_assign(2, zero);
    r.record["displacements_real"] = "kept";  // a method's own value stays
    post::member_fields::FieldOptions own;
    own.member_id = 99;  // marks the method's own entry
    r.fields.insert_or_assign(
        3, post::member_fields::build_fields(solver::loads::local_loads(m, 3), zero.as_map(), own));
    common::finish(m, classification("beam"), r, std::nullopt, AnalysisOptions{});
    EXPECT_EQ(r.record.get("displacements_real").as_text(), "kept");
    EXPECT_EQ(r.fields.size(), 3u);  // member 3 keeps the method's entry
    EXPECT_EQ(r.fields.at(3).member, 99);
    ASSERT_TRUE(r.fields.at(2).theta.has_value());
    ASSERT_TRUE(r.fields.at(1).theta.has_value());

    AnalysisResult fresh{true, "", "classical_equilibrium"};
    common::finish(m, classification("beam"), fresh, std::nullopt, AnalysisOptions{});
    EXPECT_FALSE(fresh.record.get("displacements_real").as_bool());
}

TEST(SharedFinish, AxialStiffnessOfTheDisplacementAnalysis) {
    // Cantilever bar along +X pulled by 100 kN at its free end.
    const StructuralModel m({Node(1, 0, 0), Node(2, 2, 0)}, {beam_member(1, 1, 2)},
                            {Support(1, "fixed")}, {NodalLoad(1, 2, 100.0, 0.0)});
    auto answer = [](const std::string& method) {
        AnalysisResult r{true, "", method};
        r.reactions = {{1, "Rx", -100.0, std::nullopt}, {1, "Ry", 0.0, std::nullopt},
                       {1, "Mz", 0.0, std::nullopt}};
        EndForces ef;
        ef.N_i = -100.0;  // tension
        ef.N_j = 100.0;
        r.end_forces.insert_or_assign(1, ef);
        return r;
    };
    const double real_ux = 100.0 * 2.0 / (kE * kA);
    struct Case {
        const char* method;
        bool include_axial;
        double ux;
    };
    // Axially rigid, as the classical methods take it: the bar does not
    // stretch (the rigid limit, not the stand-in stiffness's stretch).
    for (const Case& c : {Case{"classical_equilibrium", false, 0.0},
                          Case{"classical_equilibrium", true, real_ux},
                          Case{"direct_stiffness", false, real_ux}}) {
        AnalysisResult r = answer(c.method);
        AnalysisOptions o;
        o.include_axial_deformation = c.include_axial;
        common::finish(m, classification("frame"), r, std::nullopt, o);
        ASSERT_TRUE(r.displacements.has_value()) << c.method;
        EXPECT_NEAR(r.displacements->at(2).ux, c.ux, real_ux * 1e-9) << c.method;
        EXPECT_TRUE(r.ok) << c.method;
    }
}

TEST(SharedFinish, AxialNoteOnceForStiffnessFramesOnly) {
    AnalysisResult r = propped_cantilever_answer("direct_stiffness");
    r.record["notes"] = core::Value::List{std::string(common::AXIAL_NOTE)};
    common::finish(propped_cantilever(), classification("beam"), r, std::nullopt,
                   AnalysisOptions{});
    EXPECT_EQ(r.record.get("notes").size(), 1u);

    AnalysisResult fresh = propped_cantilever_answer("direct_stiffness");
    common::finish(propped_cantilever(), classification("beam"), fresh, std::nullopt,
                   AnalysisOptions{});
    ASSERT_TRUE(fresh.record.contains("notes"));
    ASSERT_EQ(fresh.record.get("notes").size(), 1u);
    EXPECT_EQ(fresh.record.get("notes").at(0).as_text(), common::AXIAL_NOTE);

    AnalysisResult other = propped_cantilever_answer("slope_deflection");
    common::finish(propped_cantilever(), classification("beam"), other, std::nullopt,
                   AnalysisOptions{});
    EXPECT_FALSE(other.record.contains("notes"));
}

TEST(SharedFinish, TrussWithoutMemberLoadsHasNoBendingFields) {
    // Two-bar truss: joints 1 (0, 0) and 2 (4, 0) pinned, joint 3 (2, 2)
    // loaded by 10 kN downward; each bar carries 10/√2 kN compression.
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 2)},
                            {Member(1, 1, 3, "truss", false, false, kE, kA, kI),
                             Member(2, 2, 3, "truss", false, false, kE, std::nullopt, kI)},
                            {Support(1, "pin"), Support(2, "pin")}, {NodalLoad(1, 3, 0, -10.0)});
    const double C = 10.0 / std::sqrt(2.0);
    AnalysisResult r{true, "", "method_of_joints"};
    r.reactions = {{1, "Rx", 5.0, std::nullopt}, {1, "Ry", 5.0, std::nullopt},
                   {2, "Rx", -5.0, std::nullopt}, {2, "Ry", 5.0, std::nullopt}};
    EndForces e;
    e.N_i = C;  // compression: pushes on the member towards end j
    e.N_j = -C;
    r.end_forces.insert_or_assign(1, e);
    r.end_forces.insert_or_assign(2, e);
    common::finish(m, classification("truss"), r, std::nullopt, AnalysisOptions{});
    EXPECT_FALSE(r.record.get("displacements_real").as_bool());
    EXPECT_FALSE(r.fields.at(1).theta.has_value());
    EXPECT_FALSE(r.fields.at(2).theta.has_value());
    EXPECT_TRUE(r.fields.at(1).u.has_value());   // E and A
    EXPECT_FALSE(r.fields.at(2).u.has_value());  // no A
    EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
    EXPECT_EQ(r.checks.get("hinges").size(), 0u);
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
    EXPECT_EQ(r.crosscheck->compared, 4 + 2);  // reactions and N_j only
}

TEST(SharedFinish, DeflectionFailureIsRecordedAndTheResultStands) {
    AnalysisResult r = simple_beam_answer("classical_equilibrium");
    common::finish(simple_beam(), classification("beam"), r, std::string("no_such_method"),
                   AnalysisOptions{});
    EXPECT_TRUE(r.ok);
    ASSERT_TRUE(r.deflection.has_value());
    EXPECT_EQ(*r.deflection, solver::deflection::Record::refusal(
                                 "no_such_method", "This deflection method is not available."));
    EXPECT_EQ(r.deflection_method, std::optional<std::string>("no_such_method"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared finishing of a large model (its member fields are built on several
// threads beside the equilibrium checks)

// A 12-storey, 12-bay frame (300 members) solved by the matrix analysis, as
// the direct stiffness method hands it over.
struct LargeFrame {
    StructuralModel model = test_support::storey_frame(12, 12, 3.5, 6.0, 8.0, 15.0);
    AnalysisResult result{true, "", "direct_stiffness"};
    LargeFrame() {
        const solver::matrix::MatrixResult mr = solver::matrix::solve(model, "frame");
        EXPECT_TRUE(mr.ok);
        result.structure_type = "frame";
        result.reactions = mr.reactions;
        result.end_forces = mr.end_forces;
        result.axial = mr.axial;
        result.displacements = mr.displacements;
        result.end_rotations = mr.end_rotations;
    }
};

TEST(SharedFinishLargeModel, EveryMemberGetsItsOwnFieldsAndTheChecksPass) {
    LargeFrame f;
    const AnalysisResult before = f.result;
    common::finish(f.model, classification("frame"), f.result, std::nullopt, AnalysisOptions{});
    ASSERT_TRUE(f.result.ok);
    EXPECT_EQ(f.result.checks, common::equilibrium_checks(f.model, before, "frame"));
    EXPECT_TRUE(f.result.checks.get("all_satisfied").as_bool());

    // In model order, each field starting from its member's own end actions
    // at end i, ending on those at end j, and bending into the displaced
    // position of its own end j (v(L) from the joint displacements).
    ASSERT_EQ(f.result.fields.size(), f.model.members().size());
    std::size_t k = 0;
    for (const auto& [id, fields] : f.result.fields) {
        const Member& m = f.model.members()[k++];
        ASSERT_EQ(id, m.id());
        SCOPED_TRACE(id);
        const EndForces& ef = f.result.end_forces.at(id);
        const double L = fields.L;
        const double scale = std::max({1.0, std::abs(ef.M_i), std::abs(ef.M_j), std::abs(ef.V_i)});
        EXPECT_NEAR(fields.M(0.0), -ef.M_i, 1e-9 * scale);
        EXPECT_NEAR(fields.M(L), ef.M_j, 1e-6 * scale);
        EXPECT_NEAR(fields.V(0.0), ef.V_i, 1e-9 * scale);
        EXPECT_NEAR(fields.N(0.0), -ef.N_i, 1e-9 * std::max(1.0, std::abs(ef.N_i)));
        const auto g = f.model.geometry(m);
        const auto& dj = f.result.displacements->at(m.j());
        ASSERT_TRUE(fields.v.has_value());
        const double vj = -dj.ux * g.s + dj.uy * g.c;
        EXPECT_NEAR((*fields.v)(L), vj, 1e-6 * std::max(1e-6, std::abs(vj)));
    }
}

TEST(SharedFinishLargeModel, FirstMemberInModelOrderThatFailsGivesTheError) {
    // Distributed loads without an end on the members at positions 100 and
    // 250, listed in the opposite order: the fields fail first at member
    // position 100 (the equilibrium scales would fail on the other load).
    LargeFrame f;
    const int early = f.model.members()[100].id();
    const int late = f.model.members()[250].id();
    std::vector<MemberLoad> loads = f.model.member_loads();
    loads.emplace_back(901, late, "linear", 0.0, std::nullopt, 0.0, -1.0, 0.0, 5.0, 5.0);
    loads.emplace_back(902, early, "linear", 0.0, std::nullopt, 0.0, -1.0, 0.0, 5.0, 5.0);
    ModelChanges changes;
    changes.member_loads = loads;
    const ModelPtr bad = f.model.replace(changes);
    try {
        common::finish(*bad, classification("frame"), f.result, std::nullopt, AnalysisOptions{});
        FAIL() << "no error";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Distributed member load 902 has no end position.");
    }
    // The members before it have their fields, as built one after another.
    EXPECT_EQ(f.result.fields.size(), 100u);
}
