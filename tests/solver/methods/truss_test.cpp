// The determinate truss methods: refusals and the shared result assembly,
// zero-force rules, the joint sequence, the method of joints, tension
// coefficients, section cuts (with the proposal that never cuts members
// meeting at one point) and the method of sections — checked on textbook
// trusses worked by hand, and end to end through the solver entry.
#include "solver/methods/truss.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "model/structure.hpp"
#include "solution/labels.hpp"
#include "solver/methods/entry.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace tr = solver::methods::truss;
using solver::methods::AnalysisOptions;
using solver::result::AnalysisResult;
using test_support::classification;
using test_support::four_joint_truss;
using test_support::pratt_truss;
using test_support::warren_truss;

// Pratt ids (see tests/support/structures.hpp).
// clang-format off
enum PrattJoint { L0 = 1, L1, L2, L3, L4, L5, L6, U1, U2, U3, U4, U5 };
enum PrattMember {
    L0L1 = 1, L1L2, L2L3, L3L4, L4L5, L5L6, U1U2, U2U3, U3U4, U4U5, L0U1, U5L6,
    L1U1, L2U2, L3U3, L4U4, L5U5, U1L2, U2L3, U4L3, U5L4
};
// Warren ids.
enum WarrenJoint { A = 1, B, C, D, E, F, G, H, I };
enum WarrenMember { AD = 1, DF, FH, HB, CE, EG, GI, AC, CD, DE, EF, FG, GH, HI, IB };
// clang-format on

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "(no error)";
}

// ---------------------------------------------------------------------------
// Frame

TEST(TrussFrame, CheckRefusesNonTrussesFirstThenIndeterminateTrusses) {
    EXPECT_EQ(tr::_check(classification("frame", 3)), std::string(tr::NOT_PIN_JOINTED));
    EXPECT_EQ(tr::_check(classification("beam", 0)), std::string(tr::NOT_PIN_JOINTED));
    EXPECT_EQ(tr::_check(classification("truss", 2)),
              "This truss is statically indeterminate (degree 2); choose an indeterminate method.");
    EXPECT_EQ(tr::_check(classification("truss", 0)), std::nullopt);
}

TEST(TrussFrame, RefusedOrUnsolvableTrussesGiveFailedResultsWithoutRecord) {
    const ms::StructuralModel model = four_joint_truss();
    for (const auto& fn : {&tr::solve_joints, &tr::solve_sections, &tr::solve_tension_coefficients,
                           &tr::solve_equilibrium_matrix}) {
        const AnalysisResult r = fn(model, classification("truss", 1), AnalysisOptions{});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message,
                  "This truss is statically indeterminate (degree 1); choose an indeterminate "
                  "method.");
        EXPECT_TRUE(r.axial.empty());
        EXPECT_EQ(r.record, solver::result::empty_record());
    }
    // A mechanism (roller only): the statics have no unique solution.
    const ms::StructuralModel loose(
        {{1, 0, 0}, {2, 4, 0}, {3, 2, 2}},
        {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"), ms::Member(3, 2, 3, "truss")},
        {ms::Support(1, "roller"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 3, 1.0, -5.0)});
    const AnalysisResult r = tr::solve_joints(loose, classification("truss", 0), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, solver::statics::STATICS_MESSAGE);
}

TEST(TrussFrame, ResultEndForcesFollowTheAxialForces) {
    solver::statics::DeterminateResult sol;
    sol.axial.insert_or_assign(4, 12.5);
    sol.axial.insert_or_assign(2, -8.0);
    sol.reactions = {{1, "Ry", 3.0, std::nullopt}};
    const AnalysisResult r = tr::_result(four_joint_truss(), sol, core::Value("rec"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.axial.keys(), (std::vector<int>{4, 2}));
    EXPECT_EQ(r.end_forces.at(4), (solver::result::EndForces{-12.5, 0, 0, 12.5, 0, 0}));
    EXPECT_EQ(r.end_forces.at(2), (solver::result::EndForces{8.0, 0, 0, -8.0, 0, 0}));
    EXPECT_EQ(r.reactions, sol.reactions);
    EXPECT_EQ(r.record, core::Value("rec"));
    EXPECT_EQ(r.primary_method, "");
    EXPECT_EQ(r.structure_type, "beam");
}

TEST(TrussFrame, EquilibriumMatrixGivesEveryMemberForce) {
    const AnalysisResult r =
        tr::solve_equilibrium_matrix(pratt_truss(), classification("truss", 0), {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.record.repr(), "{'method': 'equilibrium_matrix'}");
    EXPECT_EQ(r.axial.size(), 21u);
    EXPECT_NEAR(r.axial.at(L2L3), 320.0 / 3.0, 1e-9);
    EXPECT_NEAR(r.axial.at(U2U3), -120.0, 1e-9);
    EXPECT_NEAR(r.reaction(L0, "Ry"), 50.0, 1e-9);
}

// ---------------------------------------------------------------------------
// Zero-force members

TEST(ZeroForce, RulesOnTheFourJointTruss) {
    // Loaded at 4: the vertical at unloaded joint 2 between collinear chords.
    auto z = tr::zero_force_members(four_joint_truss(10.0));
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0], (tr::ZeroForceEntry{3, 2, 2, std::make_pair(1, 2)}));
    // Unloaded: the cascade finds members 4 and 5 at joint 4 by rule 1 next.
    z = tr::zero_force_members(four_joint_truss(0.0));
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[1], (tr::ZeroForceEntry{4, 4, 1, std::nullopt}));
    EXPECT_EQ(z[2], (tr::ZeroForceEntry{5, 4, 1, std::nullopt}));
    // A load at joint 2 (even two cancelling loads) switches the rule off.
    const ms::StructuralModel base = four_joint_truss(10.0);
    ms::StructuralModel::Fields f = base.fields();
    f.nodal_loads.emplace_back(2, 2, 3.0, 0.0);
    f.nodal_loads.emplace_back(3, 2, -3.0, 0.0);
    EXPECT_TRUE(tr::zero_force_members(ms::StructuralModel(f)).empty());
    // A load of 1e-12 is no load.
    f.nodal_loads.erase(f.nodal_loads.begin() + 1, f.nodal_loads.end());
    f.nodal_loads.emplace_back(2, 2, 1e-12, -1e-12, 5.0);
    EXPECT_EQ(tr::zero_force_members(ms::StructuralModel(f)).size(), 1u);
}

TEST(ZeroForce, AnglesStraddlingThePlusMinusPiCut) {
    // Joint 1 at (0, 0): members to (−4, −1e-3) and (−4, 1e-3) leave nearly
    // along −180° and +180°, 2·atan(1e-3/4) = 5e-4 rad apart (rule 1
    // applies); a truncating remainder of the negative difference would read
    // them as almost opposite.
    const ms::StructuralModel m(
        {{1, 0, 0}, {2, -4, 1e-3}, {3, -4, -1e-3}},
        {ms::Member(1, 1, 3, "truss"), ms::Member(2, 1, 2, "truss"), ms::Member(3, 2, 3, "truss")},
        {ms::Support(2, "pin"), ms::Support(3, "roller")});
    const auto z = tr::zero_force_members(m);
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[0].joint, 1);
    EXPECT_EQ(z[0].rule, 1);
}

TEST(ZeroForce, PrattVerticalUnderTheUnloadedTopJoint) {
    const auto z = tr::zero_force_members(pratt_truss());
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0], (tr::ZeroForceEntry{L3U3, U3, 2, std::make_pair(int(U2U3), int(U3U4))}));
}

// ---------------------------------------------------------------------------
// Joint sequence and the method of joints

TEST(JointSequence, PrattOrderAndForces) {
    const AnalysisResult r = tr::solve_joints(pratt_truss(), classification("truss", 0), {});
    ASSERT_TRUE(r.ok) << r.message;
    const tr::JointsRecord rec = tr::JointsRecord::from_value(r.record);
    std::vector<int> order;
    for (const auto& e : rec.sequence) order.push_back(e.joint);
    EXPECT_EQ(order, (std::vector<int>{L0, L1, L6, L5, U1, L2, U2, L3, L4, U3, U4}));
    EXPECT_TRUE(rec.simultaneous.empty());

    struct Case {
        int member;
        double force;
    };
    const double third = 1.0 / 3.0;
    for (const Case& c :
         {Case{L0L1, 200 * third}, Case{L1L2, 200 * third}, Case{L2L3, 320 * third},
          Case{U1U2, -320 * third}, Case{U2U3, -120.0}, Case{L0U1, -250 * third}, Case{L1U1, 20.0},
          Case{L2U2, -10.0}, Case{U1L2, 50.0}, Case{U2L3, 50 * third}, Case{L3U3, 0.0},
          Case{L5L6, 200 * third}, Case{U4L3, 50 * third}, Case{U5L6, -250 * third}}) {
        EXPECT_NEAR(r.axial.at(c.member), c.force, 1e-9) << c.member;
    }
    EXPECT_EQ(r.axial.at(L3U3), 0.0);         // exactly, from the zero-force rule
    EXPECT_EQ(r.axial.keys().front(), L0L1);  // member order, not solving order

    // Joint L0: unknowns L0L1 and L0U1, the reaction (0, 50), no load.
    const tr::JointEntry& first = rec.sequence.front();
    EXPECT_EQ(first.unknowns, (std::vector<int>{L0L1, L0U1}));
    EXPECT_EQ(first.load, (tr::Pair{0.0, 0.0}));
    EXPECT_NEAR(first.reaction.second, 50.0, 1e-9);
    ASSERT_EQ(first.members.size(), 2u);
    EXPECT_NEAR(first.members[1].c, 0.8, 1e-15);
    EXPECT_NEAR(first.members[1].angle_deg, 36.86989764584402, 1e-12);
    EXPECT_FALSE(first.members[1].known.has_value());
    // Joint L6 sees L5L6 from its right end: c = −1, 180°.
    EXPECT_EQ(rec.sequence[2].members[0].c, -1.0);
    EXPECT_EQ(rec.sequence[2].members[0].angle_deg, 180.0);
    // At U3 the zero-force vertical is a known term.
    const tr::JointEntry& u3 = rec.sequence[9];
    EXPECT_EQ(u3.unknowns, (std::vector<int>{U3U4}));
    for (const auto& m : u3.members) {
        if (m.member == L3U3) {
            EXPECT_EQ(m.known, std::optional<double>(0.0));
        }
    }
}

TEST(JointSequence, SpecExampleAndTieBreaks) {
    const ms::StructuralModel model = four_joint_truss();
    const AnalysisResult r = tr::solve_joints(model, classification("truss", 0), {});
    ASSERT_TRUE(r.ok) << r.message;
    const tr::JointsRecord rec = tr::JointsRecord::from_value(r.record);
    std::vector<int> order;
    for (const auto& e : rec.sequence) order.push_back(e.joint);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3}));
    const std::vector<double> expected{3.75, 3.75, 0.0, -6.25, -6.25};
    for (int id = 1; id <= 5; ++id) EXPECT_NEAR(r.axial.at(id), expected[id - 1], 1e-12) << id;

    // Without reactions or loads every joint has flag 1: order by x, y, id.
    core::OrderedMap<int, double> seed;
    seed.insert_or_assign(3, 0.0);
    const auto [seq, known] = tr::joint_sequence(four_joint_truss(0.0), {}, seed);
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(seq[0].joint, 1);
    EXPECT_EQ(seed.size(), 1u);  // the caller's map stays as it was
    EXPECT_EQ(known.keys().front(), 3);

    // Everything known: nothing to do.
    core::OrderedMap<int, double> all;
    for (int id = 1; id <= 5; ++id) all.insert_or_assign(id, 1.0);
    const auto [none, same] = tr::joint_sequence(model, {}, all);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(same, all);
}

TEST(JointSequence, SingleUnknownAt45DegreesUsesTheXEquation) {
    // Joint 3 (1, 1) hangs on member 2 from joint 1 (0, 0) at 45°; member 1
    // is known at 0.  Load (2, −4) at joint 3: x gives N = −2/cos 45°, y
    // would give +4/sin 45°.
    const ms::StructuralModel m({{1, 0, 0}, {2, 2, 0}, {3, 1, 1}},
                                {ms::Member(1, 3, 2, "truss"), ms::Member(2, 1, 3, "truss")}, {},
                                {ms::NodalLoad(1, 3, 2.0, -4.0)});
    core::OrderedMap<int, double> seed;
    seed.insert_or_assign(1, 0.0);
    const auto [seq, known] = tr::joint_sequence(m, {}, seed);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0].joint, 3);
    EXPECT_NEAR(known.at(2), 2.0 * std::sqrt(2.0), 1e-12);  // bx = −2, c = −1/√2
}

TEST(JointSequence, CollinearUnknownsWaitUntilOneOfThemIsKnown) {
    // A (0,0), B (4,0), C (2,0) between them, D (2, 2) above; AC and CB on
    // one line, CD known.  C is the only joint with a load, so it comes
    // first, and its two unknowns are collinear: it is passed over, A is
    // solved, and C then has CB alone.  No reactions are given, so A sees
    // no external force: AC = AD = 0, and at C the x sum gives CB = AC.
    const ms::StructuralModel m(
        {{1, 0, 0}, {2, 4, 0}, {3, 2, 0}, {4, 2, 2}},
        {ms::Member(1, 1, 3, "truss"), ms::Member(2, 3, 2, "truss"), ms::Member(3, 1, 4, "truss"),
         ms::Member(4, 4, 2, "truss"), ms::Member(5, 3, 4, "truss")},
        {ms::Support(1, "pin"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 3, 0.0, -10.0)});
    core::OrderedMap<int, double> seed;
    seed.insert_or_assign(5, 10.0);
    const auto [seq, known] = tr::joint_sequence(m, {}, seed);
    std::vector<int> order;
    for (const auto& e : seq) order.push_back(e.joint);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(seq[1].unknowns, (std::vector<int>{2}));
    EXPECT_EQ(known.size(), 5u);
}

// A K-truss of six 15 m panels, 20 m deep, on a pin at the left bearing and
// a roller at the right bearing leaning at 75°: bottom joints 1 … 7, top
// joints 8 … 14, the split verticals' middle joints 15 … 18 (panels 1, 2,
// 4 and 5).  10, 15, 20 and 5 kN down at bottom joints 2, 3, 5 and 6, 6 kN
// to the right at the top left corner.
ms::StructuralModel k_truss() { return test_support::k_truss_on_a_leaning_roller(1.0, 1.0); }

TEST(MethodOfJoints, AJointOfTwoCollinearUnknownsDoesNotEndTheSequence) {
    // Top joint 13 (x = 75 m) holds two collinear chords and a zero-force
    // half vertical, so once the left half is solved it is the first open
    // joint and cannot be solved; the top right corner 14 still can, and
    // from it the rest of the truss joint by joint (13's chords are then
    // found at its neighbours).  By hand: moments
    // about the pin give R_n sin 75° = (10·15 + 15·30 + 20·60 + 5·75 +
    // 6·20)/90 = 25.5 kN, so at the roller the end vertical carries
    // −25.5 kN; at 14 the diagonal to joint 6 (cos = 0.6, sin = 0.8) carries
    // 25.5/0.8 = 31.875 kN and the top chord −0.6·31.875 = −19.125 kN, and
    // through the zero-force joint 13 the next chord the same.
    const ms::StructuralModel m = k_truss();
    const AnalysisResult r = tr::solve_joints(m, classification("truss", 0), {});
    ASSERT_TRUE(r.ok) << r.message;
    const tr::JointsRecord rec = tr::JointsRecord::from_value(r.record);
    EXPECT_TRUE(rec.simultaneous.empty());
    std::set<int> visited;
    for (const auto& e : rec.sequence) visited.insert(e.joint);
    EXPECT_TRUE(visited.contains(14));
    const int br = 15, r6 = 16, t56 = 12, t45 = 11;  // members: 7–14, 14–6, 13–14, 12–13
    EXPECT_NEAR(r.axial.at(br), -25.5, 1e-9);
    EXPECT_NEAR(r.axial.at(r6), 31.875, 1e-9);
    EXPECT_NEAR(r.axial.at(t56), -19.125, 1e-9);
    EXPECT_NEAR(r.axial.at(t45), -19.125, 1e-9);
}

TEST(MethodOfJoints, HandValuesDisagreeingWithTheStaticsAreRefused) {
    // Joint 2 of the four-joint truss raised by 1e-6 m: its chords meet at
    // π − 6.7e-7 rad, which the zero-force rule takes as straight, but the
    // vertical really carries 2·375·(1e-6/3) = 2.5e-4 kN under 1000 kN.
    ms::StructuralModel::Fields f = four_joint_truss(1000.0).fields();
    f.nodes[1] = ms::Node(2, 3.0, 1e-6);
    const ms::StructuralModel bent(f);
    ASSERT_EQ(tr::zero_force_members(bent).size(), 1u);
    EXPECT_EQ(message_of([&] { (void)tr::solve_joints(bent, classification("truss", 0), {}); }),
              std::string(tr::INCONSISTENT));
    // Straight, the same check passes and the vertical reports exactly 0.
    const AnalysisResult ok =
        tr::solve_joints(four_joint_truss(1000.0), classification("truss", 0), {});
    ASSERT_TRUE(ok.ok) << ok.message;
    EXPECT_EQ(ok.axial.at(3), 0.0);
}

TEST(MethodOfJoints, ZeroLengthMemberIsADivisionByZero) {
    // Joint 4 placed on joint 2: member 3 has no length.
    const ms::StructuralModel m(
        {{1, 0, 0}, {2, 3, 0}, {3, 6, 0}, {4, 3, 0}, {5, 3, 4}},
        {ms::Member(1, 1, 2, "truss"), ms::Member(2, 2, 3, "truss"), ms::Member(3, 2, 4, "truss"),
         ms::Member(4, 1, 5, "truss"), ms::Member(5, 5, 3, "truss"), ms::Member(6, 4, 5, "truss")},
        {ms::Support(1, "pin"), ms::Support(3, "roller")}, {ms::NodalLoad(1, 5, 0.0, -10.0)});
    core::OrderedMap<int, double> none;
    EXPECT_THROW((void)tr::joint_sequence(m, {}, none), core::ZeroDivisionError);
}

// ---------------------------------------------------------------------------
// Tension coefficients

TEST(TensionCoefficients, TableRowsInMemberOrder) {
    const AnalysisResult r =
        tr::solve_tension_coefficients(pratt_truss(), classification("truss", 0), {});
    ASSERT_TRUE(r.ok) << r.message;
    const auto& keys = r.record.as_map().keys();
    EXPECT_EQ(keys, (std::vector<std::string>{"method", "zero_force", "sequence", "simultaneous",
                                              "table"}));
    EXPECT_EQ(r.record.get("method"), core::Value("tension_coefficients"));
    const auto rows = tr::TensionRow::list_from_value(r.record.get("table"));
    ASSERT_EQ(rows.size(), 21u);
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].member, int(k) + 1);
    const tr::TensionRow& l0u1 = rows[L0U1 - 1];
    EXPECT_EQ(l0u1.dx, 4.0);
    EXPECT_EQ(l0u1.dy, 3.0);
    EXPECT_EQ(l0u1.L, 5.0);
    EXPECT_NEAR(l0u1.t, -50.0 / 3.0, 1e-12);  // −83.33 / 5
    EXPECT_NEAR(rows[U1L2 - 1].t, 10.0, 1e-12);
    EXPECT_EQ(rows[U1L2 - 1].dy, -3.0);  // j minus i: U1 (4, 3) to L2 (8, 0)
    EXPECT_EQ(rows[L3U3 - 1].t, 0.0);
    EXPECT_EQ(rows[L3U3 - 1].N, 0.0);
}

// ---------------------------------------------------------------------------
// Section cuts

TEST(SectionCuts, ValidationMessagesAndParts) {
    const ms::StructuralModel m = four_joint_truss();
    const std::string one_to_four(tr::SELECT_ONE_TO_FOUR);
    const std::string two_parts(tr::NOT_TWO_PARTS);
    struct Case {
        std::optional<std::vector<int>> cut;
        std::string message;
    };
    // Four members pass the count (a K panel is cut through four); these
    // four leave three parts.  A member with both ends on one side is not
    // crossed by the cut: 1 and 4 cut joint A out, and member 5 (BD) lies
    // wholly in the rest.
    for (const Case& c :
         {Case{std::nullopt, one_to_four}, Case{std::vector<int>{}, one_to_four},
          Case{std::vector<int>{1, 2, 3, 4, 5}, one_to_four},
          Case{std::vector<int>{1, 2, 3, 4}, two_parts},
          Case{std::vector<int>{1, 9}, one_to_four}, Case{std::vector<int>{1}, two_parts},
          Case{std::vector<int>{1, 5}, two_parts},
          Case{std::vector<int>{1, 4, 5}, tr::not_crossing_message("BD")}}) {
        EXPECT_EQ(message_of([&] { (void)tr::validate_cut(m, c.cut); }), c.message);
    }
    // Repeats count once; the first part holds joint 1 whatever the order.
    const auto [first, second] = tr::validate_cut(m, std::vector<int>{3, 2, 3, 1, 2});
    EXPECT_EQ(first, (std::set<int>{1, 3, 4}));
    EXPECT_EQ(second, (std::set<int>{2}));
}

TEST(SectionCuts, IsolatingCutsExcludeConcurrentAndParallelMembers) {
    const ms::StructuralModel m = four_joint_truss();
    EXPECT_FALSE(tr::isolating_cut(m, {1, 2, 3}));  // all meet at joint 2
    EXPECT_TRUE(tr::isolating_cut(m, {1, 3, 4}));
    EXPECT_TRUE(tr::isolating_cut(m, {2}));
    EXPECT_FALSE(tr::isolating_cut(m, {1, 2}));  // one line
    EXPECT_TRUE(tr::isolating_cut(m, {1, 4}));
    // Pratt: chords on one line plus the vertical at their joint.
    const ms::StructuralModel p = pratt_truss();
    EXPECT_FALSE(tr::isolating_cut(p, {U2U3, U3U4, L3U3}));
    EXPECT_FALSE(tr::isolating_cut(p, {L2L3, U2U3, U3U4}));  // three parallel members
    EXPECT_TRUE(tr::isolating_cut(p, {L2L3, U2U3, U2L3}));
}

TEST(SectionCuts, DefaultCutSkipsCutsThroughOneJoint) {
    // Unmended, the Pratt proposal would be U2U3, U3U4, L3U3 (score 0),
    // cutting joint U3 out.  The mended one is the first valid three-member
    // cut of score 2.
    EXPECT_EQ(tr::default_cut(pratt_truss()), (std::vector<int>{L2L3, U2U3, U2L3}));
    EXPECT_EQ(tr::default_cut(warren_truss()), (std::vector<int>{DF, EG, EF}));
    const ms::StructuralModel empty({{1, 0, 0}}, {}, {});
    EXPECT_EQ(message_of([&] { (void)tr::default_cut(empty); }), std::string(tr::SELECT_CUT));
    // A lone bar has no cut of two or three members.
    const ms::StructuralModel bar({{1, 0, 0}, {2, 4, 0}}, {ms::Member(1, 1, 2, "truss")},
                                  {ms::Support(1, "pin")});
    EXPECT_EQ(message_of([&] { (void)tr::default_cut(bar); }), std::string(tr::SELECT_CUT));
}

// The proposal by its definition: of every three-member combination in
// lexicographic order of member positions that validate_cut takes and that
// isolates each force, the first whose mean member midpoint x is nearest
// mid-span.
std::optional<std::vector<int>> nearest_three_member_cut(const ms::StructuralModel& m) {
    double lo = 1e300, hi = -1e300;
    for (int id : m.used_node_ids()) {
        lo = std::min(lo, m.node(id).x());
        hi = std::max(hi, m.node(id).x());
    }
    const double mid = (lo + hi) / 2.0;
    const auto& members = m.members();
    std::optional<std::vector<int>> best;
    double best_score = 0.0;
    for (std::size_t a = 0; a < members.size(); ++a) {
        for (std::size_t b = a + 1; b < members.size(); ++b) {
            for (std::size_t c = b + 1; c < members.size(); ++c) {
                const std::vector<int> cut{members[a].id(), members[b].id(), members[c].id()};
                try {
                    (void)tr::validate_cut(m, cut);
                } catch (const core::ValueError&) {
                    continue;
                }
                if (!tr::isolating_cut(m, cut)) continue;
                double sum = 0.0;
                for (std::size_t p : {a, b, c}) sum += (m.node(members[p].i()).x() + m.node(members[p].j()).x()) / 2.0;
                const double score = std::abs(sum / 3.0 - mid);
                if (!best || score < best_score) {
                    best = cut;
                    best_score = score;
                }
            }
        }
    }
    return best;
}

TEST(SectionCuts, DefaultCutIsTheNearestValidIsolatingCut) {
    // A Pratt truss with its members listed backwards under descending ids,
    // and one with a diagonal doubled (two members on the same joints, which
    // no cut may separate from each other).
    const auto reversed = [](const ms::StructuralModel& m) {
        std::vector<ms::Member> members;
        for (auto it = m.members().rbegin(); it != m.members().rend(); ++it)
            members.emplace_back(1000 - it->id(), it->i(), it->j(), "truss");
        return ms::StructuralModel(m.nodes(), members, m.supports(), m.nodal_loads());
    };
    const auto doubled = [](const ms::StructuralModel& m, int id) {
        std::vector<ms::Member> members = m.members();
        const ms::Member& twin = m.member(id);
        members.emplace_back(999, twin.i(), twin.j(), "truss");
        return ms::StructuralModel(m.nodes(), members, m.supports(), m.nodal_loads());
    };
    // A bar from the second joint of the list to a joint of its own: alone,
    // or with any two others, it parts the truss.
    const auto hanging = [](const ms::StructuralModel& m) {
        std::vector<ms::Node> nodes = m.nodes();
        const ms::Node at = nodes[1];  // a copy: the list grows below
        nodes.emplace_back(900, at.x() + 0.5, at.y() + 1.0);
        std::vector<ms::Member> members = m.members();
        members.emplace_back(900, at.id(), 900, "truss");
        return ms::StructuralModel(nodes, members, m.supports(), m.nodal_loads());
    };
    const std::vector<std::pair<std::string, ms::StructuralModel>> cases{
        {"pratt", pratt_truss()},
        {"warren", warren_truss()},
        {"pratt 3", test_support::pratt_truss(3)},
        {"pratt 4", test_support::pratt_truss(4)},
        {"pratt 7", test_support::pratt_truss(7)},
        {"pratt 10", test_support::pratt_truss(10)},
        {"pratt reversed", reversed(pratt_truss())},
        {"pratt 10 reversed", reversed(test_support::pratt_truss(10))},
        {"pratt, U2L3 doubled", doubled(pratt_truss(), U2L3)},
        {"warren, EF doubled", doubled(warren_truss(), EF)},
        {"four-joint truss", four_joint_truss()},
        {"pratt 6, a bar hanging from U2", hanging(test_support::pratt_truss(6))},
        {"pratt 5 leaning", test_support::pratt_truss(5, 2.0, 60.0)},
    };
    for (const auto& [name, m] : cases) {
        SCOPED_TRACE(name);
        const auto expected = nearest_three_member_cut(m);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(tr::default_cut(m), *expected);
    }
}

TEST(SectionCuts, TwoMemberProposalWhenNoThreeMemberCutExists) {
    // A two-bar triangle side: A (0,0) pin, B (4,0) roller, C (2,2): three
    // members; any three-member cut leaves three parts, so two members.
    const ms::StructuralModel m(
        {{1, 0, 0}, {2, 4, 0}, {3, 2, 2}},
        {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"), ms::Member(3, 3, 2, "truss")},
        {ms::Support(1, "pin"), ms::Support(2, "roller")});
    // Candidates (1,2) cut A out (mean x 1.5), (1,3) cut B out (mean 2.5),
    // (2,3) cut C out (mean 2): mid-span 2, so (2, 3).
    EXPECT_EQ(tr::default_cut(m), (std::vector<int>{2, 3}));
}

TEST(SectionCuts, IntersectionOfMemberLines) {
    const ms::StructuralModel p = pratt_truss();
    // U1U2 (y = 3) with U1L2: they meet at U1 (4, 3).
    const auto pt = tr::_intersection(p, U1U2, U1L2);
    ASSERT_TRUE(pt.has_value());
    EXPECT_NEAR(pt->first, 4.0, 1e-12);
    EXPECT_NEAR(pt->second, 3.0, 1e-12);
    EXPECT_FALSE(tr::_intersection(p, L0L1, U2U3).has_value());
    // Lines beyond the members: L0U1 (slope 3/4) meets y = 3 at x = 4 and
    // U4U5's line there too.
    const auto far = tr::_intersection(p, L0U1, U4U5);
    ASSERT_TRUE(far.has_value());
    EXPECT_NEAR(far->first, 4.0, 1e-12);
}

// ---------------------------------------------------------------------------
// Method of sections

TEST(MethodOfSections, PrattDefaultCutKeepsTheLeftPart) {
    const AnalysisResult r = tr::solve_sections(pratt_truss(), classification("truss", 0), {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.record.as_map().keys(),
              (std::vector<std::string>{"method", "cut", "side", "equations", "values", "joint"}));
    const tr::SectionsRecord rec = tr::SectionsRecord::from_value(r.record);
    EXPECT_EQ(rec.cut, (std::vector<int>{L2L3, U2U3, U2L3}));
    // Left part: supports L0 (1) + loads at L1, L2 (2) = 3 against 1 + 3.
    EXPECT_EQ(rec.side, (std::vector<int>{L0, L1, L2, U1, U2}));
    ASSERT_EQ(rec.equations.size(), 3u);
    EXPECT_EQ(rec.equations[0].target, L2L3);
    ASSERT_TRUE(rec.equations[0].about.has_value());
    EXPECT_NEAR(rec.equations[0].about->first, 8.0, 1e-12);  // U2
    EXPECT_NEAR(rec.equations[0].about->second, 3.0, 1e-12);
    EXPECT_EQ(rec.equations[0].others, (std::vector<int>{U2U3, U2L3}));
    ASSERT_TRUE(rec.equations[1].about.has_value());
    EXPECT_NEAR(rec.equations[1].about->first, 12.0, 1e-12);  // L3
    EXPECT_NEAR(rec.equations[1].about->second, 0.0, 1e-12);
    EXPECT_FALSE(rec.equations[2].about.has_value());  // chords parallel
    // Moments about U2: 50·8 − 20·4 − 3·F = 0 → F = 106.67; about L3:
    // 50·12 − 20·8 − 20·4 + 3·F = 0 → F = −120; ΣFy: 50 − 40 − 0.6·F = 0.
    EXPECT_NEAR(rec.values.at(L2L3), 320.0 / 3.0, 1e-9);
    EXPECT_NEAR(rec.values.at(U2U3), -120.0, 1e-9);
    EXPECT_NEAR(rec.values.at(U2L3), 50.0 / 3.0, 1e-9);
    EXPECT_EQ(rec.values.at(L2L3), r.axial.at(L2L3));
}

TEST(MethodOfSections, WarrenStudentCut) {
    AnalysisOptions opts;
    opts.section_cut = std::vector<int>{DF, EG, EF};
    const AnalysisResult r = tr::solve_sections(warren_truss(), classification("truss", 0), opts);
    ASSERT_TRUE(r.ok) << r.message;
    const tr::SectionsRecord rec = tr::SectionsRecord::from_value(r.record);
    EXPECT_EQ(rec.side, (std::vector<int>{A, C, D, E}));
    EXPECT_NEAR(rec.equations[0].about->first, 9.0, 1e-12);  // DF about E (9, 4)
    EXPECT_NEAR(rec.equations[0].about->second, 4.0, 1e-12);
    EXPECT_NEAR(rec.equations[1].about->first, 12.0, 1e-12);  // EG about F (12, 0)
    EXPECT_FALSE(rec.equations[2].about.has_value());
    EXPECT_NEAR(rec.values.at(DF), 112.5, 1e-9);
    EXPECT_NEAR(rec.values.at(EG), -126.0, 1e-9);
    EXPECT_NEAR(rec.values.at(EF), 22.5, 1e-9);
    EXPECT_NEAR(r.axial.at(AC), -82.5, 1e-9);
    EXPECT_NEAR(r.axial.at(CD), 52.5, 1e-9);
}

TEST(MethodOfSections, SmallCutsRepeatsAndRefusals) {
    const ms::StructuralModel m = four_joint_truss();
    AnalysisOptions opts;
    // Two members cut joint 1 out: each entry sums forces, no centre.
    opts.section_cut = std::vector<int>{1, 4};
    AnalysisResult r = tr::solve_sections(m, classification("truss", 0), opts);
    ASSERT_TRUE(r.ok) << r.message;
    tr::SectionsRecord rec = tr::SectionsRecord::from_value(r.record);
    EXPECT_EQ(rec.side, (std::vector<int>{1}));  // support only: weight 1 vs 2
    EXPECT_FALSE(rec.equations[0].about.has_value());
    EXPECT_EQ(rec.equations[0].others, (std::vector<int>{4}));

    // A repeated id: an equation per entry, one value per member.
    opts.section_cut = std::vector<int>{1, 4, 1};
    r = tr::solve_sections(m, classification("truss", 0), opts);
    ASSERT_TRUE(r.ok) << r.message;
    rec = tr::SectionsRecord::from_value(r.record);
    EXPECT_EQ(rec.cut, (std::vector<int>{1, 4, 1}));
    EXPECT_EQ(rec.equations.size(), 3u);
    EXPECT_EQ(rec.values.size(), 2u);

    // Members meeting at one joint: refused, like an invalid cut.
    opts.section_cut = std::vector<int>{1, 2, 3};
    EXPECT_EQ(message_of([&] { (void)tr::solve_sections(m, classification("truss", 0), opts); }),
              std::string(tr::CONCURRENT_CUT));
    opts.section_cut = std::vector<int>{1, 2, 3, 4, 5};
    EXPECT_EQ(message_of([&] { (void)tr::solve_sections(m, classification("truss", 0), opts); }),
              std::string(tr::SELECT_ONE_TO_FOUR));
    // The applicability check comes before the cut.
    r = tr::solve_sections(m, classification("frame", 0), opts);
    EXPECT_EQ(r.message, std::string(tr::NOT_PIN_JOINTED));
}

// The K truss of test_support::k_truss (members 2 L1L2, 6 U1U2, 20 M1U2,
// 21 M1L2 in its second panel; M1 is joint 12).  No three members make a
// section there: a vertical cut through a K panel crosses four, and the
// panel's middle joint M1 gives the fourth equation (its vertical pieces
// drop out of its horizontal sum).
TEST(MethodOfSections, KTrussIsCutThroughAPanelWithItsMiddleJoint) {
    const ms::StructuralModel k = test_support::k_truss();
    // Mid-span 6: the panels x 3–6 and 6–9 lie 1.5 from it; the first wins.
    EXPECT_EQ(tr::default_cut(k), (std::vector<int>{2, 6, 20, 21}));
    EXPECT_EQ(tr::cut_joint(k, {2, 6, 20, 21}), (tr::CutJoint{12, {1.0, 0.0}}));
    EXPECT_EQ(tr::cut_joint(k, {3, 7, 22, 23}), (tr::CutJoint{13, {1.0, 0.0}}));

    const AnalysisResult r = tr::solve_sections(k, classification("truss", 0), {});
    ASSERT_TRUE(r.ok) << r.message;
    const tr::SectionsRecord rec = tr::SectionsRecord::from_value(r.record);
    EXPECT_EQ(rec.cut, (std::vector<int>{2, 6, 20, 21}));
    // Left part: the pin and the load at L1 (2) against the roller and two
    // loads (3).
    EXPECT_EQ(rec.side, (std::vector<int>{1, 3, 6, 7, 11, 12}));
    ASSERT_TRUE(rec.joint.has_value());
    EXPECT_EQ(rec.joint->joint, 12);
    EXPECT_NEAR(rec.values.at(2), 33.75, 1e-9);
    EXPECT_NEAR(rec.values.at(6), -33.75, 1e-9);
    EXPECT_NEAR(rec.values.at(20), -15.0 * std::sqrt(13.0) / 4.0, 1e-9);
    EXPECT_NEAR(rec.values.at(21), 15.0 * std::sqrt(13.0) / 4.0, 1e-9);
    EXPECT_EQ(tr::SectionsRecord::from_value(rec.to_value()), rec);

    // Cuts the method refuses, each with the reason a student can act on.
    struct Case {
        const char* name;
        std::vector<int> cut;
        std::string message;
    };
    const auto labels = solution::labels::make_labels(k);
    const std::vector<Case> cases{
        // L0L1 and L0M0 cut the pin joint out; L4M4 lies wholly in the rest.
        {"a member the cut misses", {1, 9, 16}, tr::not_crossing_message(labels.m(16))},
        {"three bars of a K panel", {2, 6, 20},
         "This cut does not divide the truss into two parts: a straight cut through these "
         "members also crosses member " +
             labels.m(21) + ". Select all four (a K panel is cut through four members)."},
        // The four bars at M1 cut it out, but no joint gives a fourth equation.
        {"four bars around one joint", {11, 12, 20, 21}, std::string(tr::FOUR_WITHOUT_JOINT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tr::cut_refusal(k, c.cut), c.message);
        AnalysisOptions opts;
        opts.section_cut = c.cut;
        EXPECT_EQ(message_of([&] { (void)tr::solve_sections(k, classification("truss", 0), opts); }),
                  c.message);
    }
    EXPECT_EQ(tr::cut_refusal(k, {2, 6, 20, 21}), std::nullopt);
}

TEST(MethodOfSections, KeptPartByWeightThenLeftmostJoint) {
    // Cut 2 and 5 isolate joint 3: parts {1, 2, 4} and {3}.
    AnalysisOptions opts;
    opts.section_cut = std::vector<int>{2, 5};
    // Support 1 and the load at 4 (weight 2) against support 3 (weight 1):
    // joint 3 is kept.
    AnalysisResult r = tr::solve_sections(four_joint_truss(), classification("truss", 0), opts);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(tr::SectionsRecord::from_value(r.record).side, (std::vector<int>{3}));
    // A load record at joint 3, even one of zero, makes the weights equal:
    // the part reaching further left (x 0 against 6) is kept.
    ms::StructuralModel::Fields f = four_joint_truss().fields();
    f.nodal_loads.emplace_back(2, 3, 0.0, 0.0);
    r = tr::solve_sections(ms::StructuralModel(f), classification("truss", 0), opts);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(tr::SectionsRecord::from_value(r.record).side, (std::vector<int>{1, 2, 4}));
}

// ---------------------------------------------------------------------------
// Records

TEST(TrussRecords, RoundTripAndKeyOrder) {
    tr::JointEntry e;
    e.joint = 4;
    e.members = {{3, 0.0, -1.0, -90.0, 0.0}, {5, 0.6, -0.8, -53.13, std::nullopt}};
    e.unknowns = {5};
    e.solution.insert_or_assign(5, -6.25);
    e.load = {0.0, -10.0};
    e.reaction = {0.0, 0.0};
    const core::Value v = e.to_value();
    EXPECT_EQ(v.repr(),
              "{'joint': 4, 'members': [{'member': 3, 'c': 0.0, 's': -1.0, 'angle_deg': -90.0, "
              "'known': 0.0}, {'member': 5, 'c': 0.6, 's': -0.8, 'angle_deg': -53.13, 'known': "
              "None}], 'unknowns': [5], 'solution': {'5': -6.25}, 'external': {'load': [0.0, "
              "-10.0], 'reaction': [0.0, 0.0]}}");
    EXPECT_EQ(tr::JointEntry::from_value(v), e);

    const tr::ZeroForceEntry rule1{4, 4, 1, std::nullopt};
    EXPECT_EQ(rule1.to_value().repr(), "{'member': 4, 'joint': 4, 'rule': 1}");
    const tr::ZeroForceEntry rule2{3, 2, 2, std::make_pair(1, 2)};
    EXPECT_EQ(tr::ZeroForceEntry::from_value(rule2.to_value()), rule2);
    core::Value broken = rule2.to_value();
    broken.as_map().erase("collinear");
    EXPECT_THROW(tr::ZeroForceEntry::from_value(broken), core::KeyError);

    // The worked solution's reading of a joints record: missing lists are
    // empty; a missing key inside an entry is a lookup error.
    const tr::JointsRecord empty = tr::JointsRecord::from_value(solver::result::empty_record());
    EXPECT_TRUE(empty.sequence.empty() && empty.zero_force.empty() && empty.simultaneous.empty());
    core::Value rec = tr::JointsRecord{"method_of_joints", {}, {e}, {}, std::nullopt}.to_value();
    rec.get("sequence").at(0).as_map().erase("external");
    EXPECT_THROW(tr::JointsRecord::from_value(rec), core::KeyError);

    tr::SectionsRecord s;
    s.cut = {2, 4, 8};
    s.side = {1, 2, 5};
    s.equations = {{2, tr::Pair{4.5, 2.0}, {4, 8}}, {8, std::nullopt, {2, 4}}};
    s.values.insert_or_assign(2, 82.5);
    EXPECT_EQ(tr::SectionsRecord::from_value(s.to_value()), s);
    core::Value no_values = s.to_value();
    no_values.as_map().erase("values");
    EXPECT_THROW(tr::SectionsRecord::from_value(no_values), core::KeyError);
    core::Value bad_about = s.to_value();
    bad_about.get("equations").at(0)["about"] = core::Value(core::Value::List{1.0});
    EXPECT_THROW(tr::SectionsRecord::from_value(bad_about), core::ValueError);
}

// ---------------------------------------------------------------------------
// Through the solver entry: all four methods agree, checks hold, the matrix
// cross-check passes.

TEST(TrussMethodsThroughTheEntry, AllFourAgreeOnBothTrusses) {
    struct Truss {
        const char* name;
        ms::StructuralModel model;
        std::optional<std::vector<int>> cut;
    };
    for (const Truss& t : {Truss{"Pratt", pratt_truss(), std::nullopt},
                           Truss{"Warren", warren_truss(), std::vector<int>{DF, EG, EF}}}) {
        SCOPED_TRACE(t.name);
        AnalysisOptions opts;
        opts.section_cut = t.cut;
        std::optional<AnalysisResult> first;
        for (const char* code : {"method_of_joints", "method_of_sections", "tension_coefficients",
                                 "equilibrium_matrix"}) {
            SCOPED_TRACE(code);
            const AnalysisResult r =
                solver::methods::run(t.model, classification("truss", 0), code, std::nullopt, opts);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.primary_method, code);
            EXPECT_EQ(r.record.get("method"), core::Value(code));
            ASSERT_TRUE(r.crosscheck.has_value());
            EXPECT_TRUE(r.crosscheck->passed);
            EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
            if (!first) {
                first = r;
                continue;
            }
            ASSERT_EQ(r.axial.keys(), first->axial.keys());
            for (const auto& [id, N] : first->axial) EXPECT_NEAR(r.axial.at(id), N, 1e-9) << id;
            ASSERT_EQ(r.reactions.size(), first->reactions.size());
            for (std::size_t k = 0; k < r.reactions.size(); ++k) {
                EXPECT_NEAR(r.reactions[k].value, first->reactions[k].value, 1e-9);
            }
        }
    }
}

TEST(TrussMethodsThroughTheEntry, BadCutsBecomeFailedResults) {
    AnalysisOptions opts;
    opts.section_cut = std::vector<int>{U2U3, U3U4, L3U3};
    const AnalysisResult r = solver::methods::run(pratt_truss(), classification("truss", 0),
                                                  "method_of_sections", std::nullopt, opts);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, std::string(tr::CONCURRENT_CUT));
    EXPECT_EQ(r.primary_method, "method_of_sections");
}

}  // namespace
