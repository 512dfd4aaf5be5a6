#include "solver/truss_member_loads.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "solver/matrix.hpp"
#include "solver/statics.hpp"
#include "support/structures.hpp"

namespace {

using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::ModelPtr;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using solver::result::AnalysisResult;
using solver::result::EndForces;
using test_support::couple_load;
using test_support::linear_load;
using test_support::point_load;
namespace tml = solver::truss_member_loads;

constexpr double kTol = 1e-9;

// One member 7 from joint 1 at (x1, y1) to joint 2 at (x2, y2).
StructuralModel one_member(double x1, double y1, double x2, double y2,
                           std::vector<MemberLoad> loads, std::vector<NodalLoad> nodal = {}) {
    return StructuralModel({Node(1, x1, y1), Node(2, x2, y2)}, {Member(7, 1, 2, "truss")},
                           {Support(1, "pin"), Support(2, "roller")}, std::move(nodal),
                           std::move(loads));
}

void expect_vector(const std::array<double, 6>& got, const std::array<double, 6>& want) {
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], kTol) << "entry " << k;
}

// ---------------------------------------------------------------------------
// Condensation of one member

TEST(CondenseTest, PointLoadOnHorizontalMemberSplitsByLeverArms) {
    // 10 kN down at 1 m on a 4 m member: P·b/L = 7.5 to end i, P·a/L = 2.5 to end j.
    const StructuralModel model = one_member(0, 0, 4, 0, {point_load(1, 7, 1.0, 10.0)});
    const auto [truss, info] = tml::condense(model);

    ASSERT_EQ(info.members.size(), 1u);
    const tml::MemberTransfer& t = info.members.at(7);
    expect_vector(t.f, {0, -7.5, 0, 0, -2.5, 0});
    EXPECT_NEAR(t.end_forces.V_i, 7.5, kTol);
    EXPECT_NEAR(t.end_forces.V_j, 2.5, kTol);
    EXPECT_EQ(t.end_forces.N_i, 0.0);
    EXPECT_EQ(t.end_forces.M_i, 0.0);
    EXPECT_EQ(t.end_forces.N_j, 0.0);
    EXPECT_EQ(t.end_forces.M_j, 0.0);
    ASSERT_EQ(t.joint_loads.keys(), (std::vector<int>{1, 2}));
    EXPECT_NEAR(t.joint_loads.at(1).first, 0.0, kTol);
    EXPECT_NEAR(t.joint_loads.at(1).second, -7.5, kTol);
    EXPECT_NEAR(t.joint_loads.at(2).second, -2.5, kTol);
    EXPECT_TRUE(t.beam_column);
    EXPECT_DOUBLE_EQ(t.L, 4.0);
    EXPECT_EQ(info.beam_columns, std::vector<int>{7});
    EXPECT_TRUE(info.axial_only_loaded.empty());

    EXPECT_TRUE(truss->member_loads().empty());
    ASSERT_EQ(truss->nodal_loads().size(), 2u);
    const NodalLoad& a = truss->nodal_loads()[0];
    const NodalLoad& b = truss->nodal_loads()[1];
    EXPECT_EQ(a.id(), 1);
    EXPECT_EQ(a.node(), 1);
    EXPECT_NEAR(a.fy(), -7.5, kTol);
    EXPECT_EQ(a.mz(), 0.0);
    EXPECT_EQ(a.label(), "from member 7");
    EXPECT_EQ(a.case_(), "");
    EXPECT_EQ(b.id(), 2);
    EXPECT_EQ(b.node(), 2);
    EXPECT_NEAR(b.fy(), -2.5, kTol);
    // The rest of the model travels unchanged.
    EXPECT_EQ(truss->members(), model.members());
    EXPECT_EQ(truss->supports(), model.supports());
    EXPECT_EQ(truss->nodes(), model.nodes());
    // The input model is not changed.
    EXPECT_EQ(model.member_loads().size(), 1u);
}

struct VectorCase {
    const char* name;
    StructuralModel model;
    std::array<double, 6> f;
    // Global joint loads at end i and end j.
    std::array<double, 4> joints;
    bool bending;
};

TEST(CondenseTest, CondensedVectorsMatchSimpleBeamReactions) {
    const std::vector<VectorCase> cases = {
        // w = 10 kN/m over 3 m: wL/2 = 15 to each end.
        {"uniform", one_member(0, 0, 3, 0, {linear_load(1, 7, 0, 3, 10, 10)}),
         {0, -15, 0, 0, -15, 0}, {0, -15, 0, -15}, true},
        // Triangular 0 → 6 kN/m over 3 m: W = 9, W/3 to end i and 2W/3 to end j.
        {"triangular", one_member(0, 0, 3, 0, {linear_load(1, 7, 0, 3, 0, 6)}),
         {0, -3, 0, 0, -6, 0}, {0, -3, 0, -6}, true},
        // 3-4-5 member, 10 kN down at mid-span: local (−8, −6) split in halves;
        // globally each joint takes 5 kN down.
        {"inclined", one_member(0, 0, 3, 4, {point_load(1, 7, 2.5, 10.0)}),
         {-4, -3, 0, -4, -3, 0}, {0, -5, 0, -5}, true},
        // A couple C = 12 kN·m on L = 4: the end reactions are the pair ∓C/L
        // wherever it sits.
        {"couple near i", one_member(0, 0, 4, 0, {couple_load(1, 7, 1.0, 12.0)}),
         {0, -3, 0, 0, 3, 0}, {0, -3, 0, 3}, true},
        {"couple near j", one_member(0, 0, 4, 0, {couple_load(1, 7, 3.0, 12.0)}),
         {0, -3, 0, 0, 3, 0}, {0, -3, 0, 3}, true},
        // 10 kN along +x' at 1 m of 4 m: (1 − a/L) = 0.75 to end i, a/L to end j.
        {"axial point", one_member(0, 0, 4, 0, {point_load(1, 7, 1.0, 10.0, 1.0, 0.0)}),
         {7.5, 0, 0, 2.5, 0, 0}, {7.5, 0, 2.5, 0}, false},
        // The same along a vertical member drawn downward: loads stay on its axis.
        {"axial on vertical", one_member(0, 4, 0, 0, {point_load(1, 7, 1.0, 10.0, 0.0, -1.0)}),
         {7.5, 0, 0, 2.5, 0, 0}, {0, -7.5, 0, -2.5}, false},
        // Several loads on one member are summed: 15 + 7.5 and 15 + 2.5.
        {"several loads",
         one_member(0, 0, 4, 0, {linear_load(1, 7, 0, 4, 7.5, 7.5), point_load(2, 7, 1.0, 10.0)}),
         {0, -22.5, 0, 0, -17.5, 0}, {0, -22.5, 0, -17.5}, true},
    };
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_vector(tml::condensed_load_vector(c.model, 7), c.f);
        EXPECT_EQ(tml::carries_bending(c.model, 7), c.bending);
        const auto [truss, info] = tml::condense(c.model);
        const auto& jl = info.members.at(7).joint_loads;
        EXPECT_NEAR(jl.at(1).first, c.joints[0], kTol);
        EXPECT_NEAR(jl.at(1).second, c.joints[1], kTol);
        EXPECT_NEAR(jl.at(2).first, c.joints[2], kTol);
        EXPECT_NEAR(jl.at(2).second, c.joints[3], kTol);
        EXPECT_EQ(info.members.at(7).beam_column, c.bending);
        EXPECT_EQ(info.beam_columns.size() + info.axial_only_loaded.size(), 1u);
        EXPECT_EQ(info.beam_columns.empty(), !c.bending);
        // The transferred loads carry the same global components.
        ASSERT_EQ(truss->nodal_loads().size(), 2u);
        EXPECT_NEAR(truss->nodal_loads()[0].fx(), c.joints[0], kTol);
        EXPECT_NEAR(truss->nodal_loads()[1].fy(), c.joints[3], kTol);
    }
}

TEST(CondenseTest, BendingThresholdAndZeroLoads) {
    // A transverse component counts only above 1e-12 (strictly).
    EXPECT_FALSE(tml::carries_bending(one_member(0, 0, 4, 0, {point_load(1, 7, 2.0, 1e-12)}), 7));
    EXPECT_TRUE(tml::carries_bending(one_member(0, 0, 4, 0, {point_load(1, 7, 2.0, 2e-12)}), 7));
    EXPECT_FALSE(
        tml::carries_bending(one_member(0, 0, 4, 0, {linear_load(1, 7, 0, 4, 1e-12, 1e-12)}), 7));
    EXPECT_TRUE(
        tml::carries_bending(one_member(0, 0, 4, 0, {linear_load(1, 7, 0, 4, 0, 1e-9)}), 7));
    // A couple makes a beam-column even at zero magnitude.
    EXPECT_TRUE(tml::carries_bending(one_member(0, 0, 4, 0, {couple_load(1, 7, 2.0, 0.0)}), 7));

    // A zero point load still gives an entry and two (zero) transferred loads.
    const auto [truss, info] = tml::condense(one_member(0, 0, 4, 0, {point_load(1, 7, 2.0, 0.0)}));
    EXPECT_EQ(info.axial_only_loaded, std::vector<int>{7});
    ASSERT_EQ(truss->nodal_loads().size(), 2u);
    EXPECT_EQ(truss->nodal_loads()[0].fy(), 0.0);
    EXPECT_EQ(truss->nodal_loads()[1].fy(), 0.0);
}

TEST(CondenseTest, TransferredLoadsFollowExistingIdsInMemberOrder) {
    // Joints 1..4 on a line, then 5 above joint 4; members listed 5 before 2,
    // loads listed on member 5 first: the transfer still goes by ascending id.
    const StructuralModel model(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0), Node(4, 12, 0), Node(5, 12, 3)},
        {Member(5, 4, 5), Member(2, 1, 2), Member(9, 2, 4)}, {},
        {NodalLoad(3, 4, 1.0, 0.0), NodalLoad(7, 2, 0.0, -2.0)},
        {point_load(40, 5, 1.0, 6.0), point_load(41, 2, 2.0, 8.0)});
    const auto [truss, info] = tml::condense(model);
    const auto& loads = truss->nodal_loads();
    ASSERT_EQ(loads.size(), 6u);
    std::vector<int> ids;
    std::vector<int> nodes;
    std::vector<std::string> labels;
    for (const NodalLoad& l : loads) {
        ids.push_back(l.id());
        nodes.push_back(l.node());
        labels.push_back(l.label());
    }
    EXPECT_EQ(ids, (std::vector<int>{3, 7, 8, 9, 10, 11}));
    EXPECT_EQ(nodes, (std::vector<int>{4, 2, 1, 2, 4, 5}));
    EXPECT_EQ(labels[2], "from member 2");
    EXPECT_EQ(labels[3], "from member 2");
    EXPECT_EQ(labels[4], "from member 5");
    EXPECT_EQ(labels[5], "from member 5");
    // The joint's own load is kept as it was, not merged.
    EXPECT_EQ(loads[0], model.nodal_loads()[0]);
    EXPECT_EQ(loads[1], model.nodal_loads()[1]);
    EXPECT_EQ(info.members.keys(), (std::vector<int>{2, 5}));
    // Member 5 is vertical: its downward load acts along its axis.
    EXPECT_EQ(info.beam_columns, (std::vector<int>{2}));
    EXPECT_EQ(info.axial_only_loaded, (std::vector<int>{5}));
}

TEST(CondenseTest, LoadsOfTwoMembersAtOneJointStaySeparate) {
    const StructuralModel model({Node(1, 0, 0), Node(4, 3, 0), Node(2, 6, 0)},
                                {Member(1, 1, 4), Member(2, 4, 2)}, {},
                                {NodalLoad(1, 4, 0.0, -5.0)},
                                {point_load(1, 1, 1.5, 10.0), point_load(2, 2, 1.5, 4.0)});
    const auto [truss, info] = tml::condense(model);
    std::vector<double> at_joint4;
    for (const NodalLoad& l : truss->nodal_loads()) {
        if (l.node() == 4) at_joint4.push_back(l.fy());
    }
    // Own load −5, then half of member 1's 10 kN, then half of member 2's 4 kN.
    ASSERT_EQ(at_joint4.size(), 3u);
    EXPECT_EQ(at_joint4[0], -5.0);
    EXPECT_NEAR(at_joint4[1], -5.0, kTol);
    EXPECT_NEAR(at_joint4[2], -2.0, kTol);
}

TEST(CondenseTest, ModelWithoutMemberLoads) {
    const StructuralModel model = one_member(0, 0, 4, 0, {}, {NodalLoad(2, 2, 0.0, -3.0)});
    EXPECT_FALSE(tml::has_member_loads(model));
    const auto [truss, info] = tml::condense(model);
    EXPECT_EQ(truss->nodal_loads(), model.nodal_loads());
    EXPECT_TRUE(truss->member_loads().empty());
    EXPECT_TRUE(info.members.empty());
    EXPECT_TRUE(info.beam_columns.empty());
    EXPECT_TRUE(info.axial_only_loaded.empty());
    EXPECT_TRUE(tml::has_member_loads(one_member(0, 0, 4, 0, {point_load(1, 7, 1.0, 1.0)})));
}

TEST(CondenseTest, FailuresPassThrough) {
    // A load on a member the model lacks: the member look-up's key error.
    const StructuralModel unknown = one_member(0, 0, 4, 0, {point_load(1, 99, 1.0, 10.0)});
    EXPECT_THROW(tml::condense(unknown), core::KeyError);
    // A loaded member whose ends coincide has no simple-beam reactions.
    const StructuralModel zero({Node(1, 2, 2), Node(2, 2, 2)}, {Member(7, 1, 2)}, {}, {},
                               {point_load(1, 7, 0.0, 10.0)});
    EXPECT_THROW(tml::condense(zero), core::ZeroDivisionError);
    EXPECT_THROW(tml::condensed_load_vector(zero, 7), core::ZeroDivisionError);
}

TEST(PinJointedTest, EveryMemberBecomesTrussKeepingTheRest) {
    const StructuralModel model(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 3)},
        {Member(1, 1, 2, "truss"),
         Member(2, 2, 3, "auto", true, false, 2e8, 0.01, 1e-4, "S1", "Steel"), Member(3, 1, 3)},
        {Support(1, "pin")}, {}, {point_load(1, 2, 1.0, 5.0)}, std::string("truss"), "Case 2", "T");
    const ModelPtr pinned = tml::pin_jointed(model);
    ASSERT_EQ(pinned->members().size(), 3u);
    EXPECT_EQ(pinned->members()[0], model.members()[0]);
    const Member& m2 = pinned->members()[1];
    EXPECT_EQ(m2.role(), "truss");
    EXPECT_TRUE(m2.release_i());
    EXPECT_FALSE(m2.release_j());
    EXPECT_EQ(m2.E(), std::optional<double>(2e8));
    EXPECT_EQ(m2.section_name(), "S1");
    EXPECT_EQ(m2.material_name(), "Steel");
    EXPECT_EQ(m2.i(), 2);
    EXPECT_EQ(pinned->members()[2].role(), "truss");
    EXPECT_EQ(pinned->member_loads(), model.member_loads());
    EXPECT_EQ(pinned->supports(), model.supports());
    EXPECT_EQ(pinned->declared_type(), model.declared_type());
    EXPECT_EQ(pinned->load_case_name(), "Case 2");
    EXPECT_EQ(pinned->title(), "T");
    EXPECT_EQ(model.members()[2].role(), "auto");
}

// ---------------------------------------------------------------------------
// Beam action

TEST(BeamActionTest, SuperposesOwnActionOnTrussForces) {
    struct Case {
        const char* name;
        std::optional<EndForces> start;
        EndForces own;
        EndForces want;
        double axial;
    };
    const std::vector<Case> cases = {
        // Truss force 3 plus transverse own action: axial stays N_j = 3.
        {"transverse", EndForces{-3, 0, 0, 3, 0, 0}, EndForces{0, 7.5, 0, 0, 2.5, 0},
         EndForces{-3, 7.5, 0, 3, 2.5, 0}, 3.0},
        // Load along the axis: −5 − 6 = −11 at i, 5 − 2 = 3 at j; the ends
        // differ, so the tension at end i (11) is reported.
        {"axial", EndForces{-5, 0, 0, 5, 0, 0}, EndForces{-6, 0, 0, -2, 0, 0},
         EndForces{-11, 0, 0, 3, 0, 0}, 11.0},
        // Ends differing by exactly 1e-12 count as equal: N_j.
        {"at tolerance", EndForces{}, EndForces{0, 0, 0, 1e-12, 0, 0},
         EndForces{0, 0, 0, 1e-12, 0, 0}, 1e-12},
        // Just above it, the tension at end i (zero) is reported.
        {"above tolerance", EndForces{}, EndForces{0, 0, 0, 2e-12, 0, 0},
         EndForces{0, 0, 0, 2e-12, 0, 0}, 0.0},
        // No record in the result: the own action alone.
        {"no record", std::nullopt, EndForces{-2, 4, 0, -1, 6, 0}, EndForces{-2, 4, 0, -1, 6, 0},
         2.0},
        // End moments are zero whatever either record held.
        {"moments", EndForces{-1, 0, 5, 1, 0, -7}, EndForces{0, 1, 2, 0, 1, 3},
         EndForces{-1, 1, 0, 1, 1, 0}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisResult result{true};
        result.end_forces.insert_or_assign(1, EndForces{-8, 0, 0, 8, 0, 0});
        result.axial.insert_or_assign(1, 8.0);
        if (c.start) {
            result.end_forces.insert_or_assign(4, *c.start);
            result.axial.insert_or_assign(4, c.start->N_j);
        }
        tml::TransferInfo info;
        tml::MemberTransfer t;
        t.end_forces = c.own;
        info.members.insert_or_assign(4, t);
        tml::add_beam_action(result, info);

        const EndForces& got = result.end_forces.at(4);
        EXPECT_NEAR(got.N_i, c.want.N_i, 1e-15);
        EXPECT_NEAR(got.V_i, c.want.V_i, 1e-15);
        EXPECT_EQ(got.M_i, 0.0);
        EXPECT_NEAR(got.N_j, c.want.N_j, 1e-15);
        EXPECT_NEAR(got.V_j, c.want.V_j, 1e-15);
        EXPECT_EQ(got.M_j, 0.0);
        EXPECT_DOUBLE_EQ(result.axial.at(4), c.axial);
        // Other members are untouched.
        EXPECT_EQ(result.end_forces.at(1), (EndForces{-8, 0, 0, 8, 0, 0}));
        EXPECT_EQ(result.axial.at(1), 8.0);
        EXPECT_TRUE(result.ok);
    }
}

TEST(BeamActionTest, EmptyInfoLeavesResultUnchanged) {
    AnalysisResult result{true};
    result.end_forces.insert_or_assign(1, EndForces{-8, 0, 0, 8, 0, 0});
    result.axial.insert_or_assign(1, 8.0);
    const AnalysisResult before = result;
    tml::add_beam_action(result, tml::TransferInfo{});
    EXPECT_EQ(result, before);
    EXPECT_EQ(tml::explanation(tml::TransferInfo{}),
              std::vector<std::string>{
                  "All other members are axial-only truss members (no shear or bending). Joints "
                  "remain pinned; no joint is made rigid."});
}

// ---------------------------------------------------------------------------
// Whole truss: condense, solve as an ideal truss, add the beam action, and
// compare with hand statics and with the frame analysis of the pin-jointed
// model.

// Pratt truss, 4 panels of 3 m, height 4 m: joints L0..L4 = 1..5, U1..U3 =
// 6..8; pin at L0, roller at L4; 30 kN down at L1, L2, L3 and 10 kN/m down on
// the bottom chord L1L2 (member 2).
StructuralModel pratt_with_chord_load() {
    std::vector<Node> nodes = {Node(1, 0, 0), Node(2, 3, 0), Node(3, 6, 0), Node(4, 9, 0),
                               Node(5, 12, 0), Node(6, 3, 4), Node(7, 6, 4), Node(8, 9, 4)};
    std::vector<Member> members = {
        Member(1, 1, 2, "truss"),  Member(2, 2, 3, "truss"),  Member(3, 3, 4, "truss"),
        Member(4, 4, 5, "truss"),  Member(5, 6, 7, "truss"),  Member(6, 7, 8, "truss"),
        Member(7, 1, 6, "truss"),  Member(8, 8, 5, "truss"),  Member(9, 2, 6, "truss"),
        Member(10, 3, 7, "truss"), Member(11, 4, 8, "truss"), Member(12, 6, 3, "truss"),
        Member(13, 8, 3, "truss")};
    return StructuralModel(std::move(nodes), std::move(members),
                           {Support(1, "pin"), Support(5, "roller")},
                           {NodalLoad(1, 2, 0, -30), NodalLoad(2, 3, 0, -30),
                            NodalLoad(3, 4, 0, -30)},
                           {linear_load(1, 2, 0, 3, 10, 10)});
}

TEST(WholeTrussTest, ChordLoadOnPrattTruss) {
    const StructuralModel model = pratt_with_chord_load();
    const auto [truss, info] = tml::condense(model);
    expect_vector(info.members.at(2).f, {0, -15, 0, 0, -15, 0});

    const auto sol = solver::statics::solve_determinate(*truss, "truss");
    AnalysisResult result{true};
    result.reactions = sol.reactions;
    result.end_forces = sol.end_forces;
    result.axial = sol.axial;

    // Hand statics: Ry(L0) = (45·9 + 45·6 + 30·3)/12 = 63.75, Ry(L4) = 56.25.
    EXPECT_NEAR(result.reaction(1, "Ry"), 63.75, 1e-7);
    EXPECT_NEAR(result.reaction(5, "Rn"), 56.25, 1e-7);
    // Joint L0: F(L0U1)·0.8 = −63.75, F(L0L1) = −0.6·F(L0U1).
    const std::vector<std::pair<int, double>> forces = {
        {1, 47.8125}, {2, 47.8125},  {3, 42.1875},   {4, 42.1875}, {5, -61.875},
        {6, -61.875}, {7, -79.6875}, {8, -70.3125},  {9, 45.0},    {10, 0.0},
        {11, 30.0},   {12, 23.4375}, {13, 32.8125}};
    for (const auto& [id, value] : forces) EXPECT_NEAR(result.axial.at(id), value, 1e-7) << id;

    tml::add_beam_action(result, info);
    const EndForces& chord = result.end_forces.at(2);
    EXPECT_NEAR(chord.N_i, -47.8125, 1e-7);
    EXPECT_NEAR(chord.V_i, 15.0, 1e-9);
    EXPECT_NEAR(chord.N_j, 47.8125, 1e-7);
    EXPECT_NEAR(chord.V_j, 15.0, 1e-9);
    EXPECT_EQ(chord.M_i, 0.0);
    EXPECT_EQ(chord.M_j, 0.0);
    EXPECT_NEAR(result.axial.at(2), 47.8125, 1e-7);

    // The same structure analysed as a frame whose members are all released
    // at both ends, with the chord load where it acts.
    const auto frame = solver::matrix::solve(*tml::pin_jointed(model), "frame");
    ASSERT_TRUE(frame.ok) << frame.message;
    for (const auto& [id, ef] : frame.end_forces) {
        SCOPED_TRACE(id);
        const EndForces& ours = result.end_forces.at(id);
        EXPECT_NEAR(ours.N_i, ef.N_i, 1e-6);
        EXPECT_NEAR(ours.V_i, ef.V_i, 1e-6);
        EXPECT_NEAR(ours.N_j, ef.N_j, 1e-6);
        EXPECT_NEAR(ours.V_j, ef.V_j, 1e-6);
        EXPECT_NEAR(ef.M_i, 0.0, 1e-6);
        EXPECT_NEAR(ef.M_j, 0.0, 1e-6);
    }
}

// ---------------------------------------------------------------------------
// Notes

TEST(ExplanationTest, NotesNameMembersInListOrder) {
    const std::string beam_tail =
        " load between the joints and is analysed as a pin-ended beam-column: the end moments "
        "are zero, but it keeps its bending stiffness and develops shear and bending moment "
        "along its span. Its simple-beam end reactions are transferred to the joints (static "
        "condensation of the released end rotations).";
    const std::string closing =
        "All other members are axial-only truss members (no shear or bending). Joints remain "
        "pinned; no joint is made rigid.";

    tml::TransferInfo one;
    one.beam_columns = {1};
    EXPECT_EQ(tml::explanation(one),
              (std::vector<std::string>{"Member 1 carries" + beam_tail, closing}));

    tml::TransferInfo many;
    many.beam_columns = {3, 5};
    many.axial_only_loaded = {4, 7};
    EXPECT_EQ(tml::explanation(many),
              (std::vector<std::string>{
                  "Members 3, 5 carry" + beam_tail,
                  "The load on member 4, 7 acts along the member axis, so it causes axial force "
                  "only (no bending).",
                  closing}));

    // With letter names: the order stays that of the ids, not alphabetical.
    const tml::MemberNamer letters = [](int id) {
        switch (id) {
            case 3: return std::string("CD");
            case 5: return std::string("AB");
            case 4: return std::string("BC");
            default: return std::string("M") + std::to_string(id);
        }
    };
    const auto named = tml::explanation(many, letters);
    EXPECT_EQ(named[0], "Members CD, AB carry" + beam_tail);
    EXPECT_EQ(named[1],
              "The load on member BC, M7 acts along the member axis, so it causes axial force "
              "only (no bending).");

    tml::TransferInfo axial_only;
    axial_only.axial_only_loaded = {2};
    EXPECT_EQ(tml::explanation(axial_only).size(), 2u);
}

// ---------------------------------------------------------------------------
// Record form

TEST(RecordTest, KeyedRecordRoundTrips) {
    const StructuralModel model = one_member(0, 0, 3, 4, {point_load(1, 7, 2.5, 10.0)});
    const tml::TransferInfo info = tml::condense(model).second;
    const core::Value rec = tml::to_value(info);

    const auto& top = rec.as_map();
    EXPECT_EQ(top.keys(), (std::vector<std::string>{"members", "beam_columns",
                                                     "axial_only_loaded"}));
    const core::Value& entry = rec.get("members").get("7");
    EXPECT_EQ(entry.as_map().keys(),
              (std::vector<std::string>{"f", "end_forces", "joint_loads", "beam_column", "L"}));
    EXPECT_EQ(entry.get("end_forces").as_map().keys(),
              (std::vector<std::string>{"N_i", "V_i", "M_i", "N_j", "V_j", "M_j"}));
    EXPECT_NEAR(entry.get("f").at(0).as_number(), -4.0, kTol);
    EXPECT_NEAR(entry.get("joint_loads").get("2").at(1).as_number(), -5.0, kTol);
    EXPECT_TRUE(entry.get("beam_column").as_bool());
    EXPECT_EQ(rec.get("beam_columns").at(0).as_int(), 7);

    EXPECT_EQ(tml::from_value(rec), info);
    EXPECT_THROW(tml::from_value(core::Value(core::Value::Map{})), core::KeyError);
}

}  // namespace
