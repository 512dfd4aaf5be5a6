// Moment distribution: active ends, stiffness and carry-over, start moments,
// the Hardy Cross cycles and their table, the sway correction and the
// method's record and refusals.
#include "solver/methods/moment_distribution.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "support/end_maps.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace dp = solver::methods::displacement;
namespace md = solver::methods::moment_distribution;
using dp::DisplacementSetup;
using dp::EndMap;
using ms::Member;
using ms::NodalLoad;
using ms::Node;
using ms::StructuralModel;
using ms::Support;
using solver::methods::AnalysisOptions;
using test_support::classification;
using test_support::expect_ends;
using test_support::kEI;
using test_support::steel;
using test_support::udl;

DisplacementSetup setup_of(StructuralModel m) {
    return dp::prepare(std::make_shared<const StructuralModel>(std::move(m)), true);
}

md::MomentDistributionRecord solved(const StructuralModel& m, const char* stype = "beam") {
    const auto r = md::solve(m, classification(stype, 1), AnalysisOptions{});
    EXPECT_TRUE(r.ok) << r.message;
    return md::MomentDistributionRecord::from_value(r.record);
}

std::vector<std::string> labels(const std::vector<md::TableRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label);
    return out;
}

// Span of 6 m, 10 kN/m (clockwise FEMs ±30), ends "fixed" or "roller".
StructuralModel span(const char* left, const char* right, double couple_right = 0.0,
                     bool with_section = true) {
    std::vector<NodalLoad> loads;
    if (couple_right != 0.0) loads.emplace_back(1, 2, 0.0, 0.0, couple_right);
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)},
                           {test_support::frame_member(1, 1, 2, with_section)},
                           {Support(1, left), Support(2, right)}, loads, {udl(1, 1, 6.0, 10.0)});
}

// ---------------------------------------------------------------------------
// Ends, stiffness, start moments

TEST(MomentDistributionEnds, StiffnessCarryOverAndStartMoments) {
    using E = std::vector<std::pair<dp::MemberEnd, double>>;
    struct Row {
        const char* what;
        StructuralModel model;
        E K;
        E cof;
        E start;
    };
    const double k3 = 3.0 * kEI / 6.0;
    const double k4 = 4.0 * kEI / 6.0;
    const std::vector<Row> rows = {
        // wL²/8 = 45 at the fixed end: 30 + (0 + 30)/2.
        {"fixed – roller",
         span("fixed", "roller"),
         {{{1, "i"}, k3}},
         {{{1, "i"}, 0.0}},
         {{{1, "i"}, 45.0}, {{1, "j"}, 0.0}}},
        // A couple 7 at the roller: start 7 there, 30 + (7 + 30)/2.
        {"fixed – roller with a couple",
         span("fixed", "roller", 7.0),
         {{{1, "i"}, k3}},
         {{{1, "i"}, 0.0}},
         {{{1, "i"}, 48.5}, {{1, "j"}, 7.0}}},
        // Only end i known: end j's entry comes first.
        {"roller – fixed",
         span("roller", "fixed"),
         {{{1, "j"}, k3}},
         {{{1, "j"}, 0.0}},
         {{{1, "j"}, -45.0}, {{1, "i"}, 0.0}}},
        {"fixed – fixed",
         span("fixed", "fixed"),
         {{{1, "i"}, k4}, {{1, "j"}, k4}},
         {{{1, "i"}, 0.5}, {{1, "j"}, 0.5}},
         {{{1, "i"}, 30.0}, {{1, "j"}, -30.0}}},
        // Without sections EI is 1.0: 4/L.
        {"no section",
         span("fixed", "fixed", 0.0, false),
         {{{1, "i"}, 4.0 / 6.0}, {{1, "j"}, 4.0 / 6.0}},
         {{{1, "i"}, 0.5}, {{1, "j"}, 0.5}},
         {{{1, "i"}, 30.0}, {{1, "j"}, -30.0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const DisplacementSetup s = setup_of(r.model);
        const auto [K, cof] = md::stiffness_and_carry(s);
        expect_ends(K, r.K);
        expect_ends(cof, r.cof, 0.0);
        expect_ends(md::initial_moments(s), r.start, 1e-12);
        EXPECT_EQ(md::_ends(s).size(), r.K.size());
    }

    // A truss member: no active end, both start moments its known 0.
    const StructuralModel truss({Node(1, 0, 0), Node(2, 6, 0), Node(3, 3, 2)},
                                {steel(1, 1, 2), steel(2, 2, 3, false, false, "truss")},
                                {Support(1, "fixed"), Support(3, "pin")});
    const DisplacementSetup s = setup_of(truss);
    const auto ends = md::_ends(s);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1], (md::ActiveEnd{1, "j", 2}));
    EXPECT_FALSE(md::stiffness_and_carry(s).first.contains({2, "i"}));
    expect_ends(md::initial_moments(s),
                {{{1, "i"}, 0.0}, {{1, "j"}, 0.0}, {{2, "i"}, 0.0}, {{2, "j"}, 0.0}});
}

// ---------------------------------------------------------------------------
// Cycles

// Fixed 1 – roller 2 – fixed 3, spans of 5 m, a couple C = 10 at joint 2.
TEST(MomentDistributionCycles, CoupleAtAJointSettlesInTheSecondCycle) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0)},
                            {steel(1, 1, 2), steel(2, 2, 3)},
                            {Support(1, "fixed"), Support(2, "roller"), Support(3, "fixed")},
                            {NodalLoad(1, 2, 0.0, 0.0, 10.0)});
    const DisplacementSetup s = setup_of(m);
    const md::Distribution d = md::distribute(s, md::initial_moments(s), s.applied);
    EXPECT_TRUE(d.converged);
    EXPECT_EQ(labels(d.rows),
              (std::vector<std::string>{"FEM", "Bal 1", "CO 1", "Bal 2", "CO 2", "Final"}));
    expect_ends(d.DF, {{{1, "j"}, 0.5}, {{2, "i"}, 0.5}}, 0.0);
    EXPECT_EQ(d.K.size(), 4u);
    // U = −C: C/2 to each side, C/4 carried to the fixed ends.
    expect_ends(d.rows[1].values, {{{1, "j"}, 5.0}, {{2, "i"}, 5.0}});
    expect_ends(d.rows[2].values, {{{1, "i"}, 2.5}, {{2, "j"}, 2.5}});
    expect_ends(d.rows[4].values, {{{1, "i"}, 0.0}, {{2, "j"}, 0.0}}, 0.0);
    expect_ends(d.M, {{{1, "i"}, 2.5}, {{1, "j"}, 5.0}, {{2, "i"}, 5.0}, {{2, "j"}, 2.5}});
    EXPECT_EQ(d.rows.back().values, d.M);

    // Without its cycles kept (as for a sway case) the table holds the start
    // and the end only, and the moments are the same to the last bit.
    const md::Distribution bare =
        md::distribute(s, md::initial_moments(s), s.applied, 200, md::SETTLE_TOLERANCE, false);
    EXPECT_TRUE(bare.converged);
    EXPECT_EQ(labels(bare.rows), (std::vector<std::string>{"FEM", "Final"}));
    EXPECT_EQ(bare.M, d.M);
}

TEST(MomentDistributionCycles, CycleLimitsAndJointsThatDoNotRotate) {
    const DisplacementSetup s = setup_of(test_support::fixed_roller_fixed());
    const EndMap M0 = md::initial_moments(s);
    const md::Distribution none = md::distribute(s, M0, s.applied, 0);
    EXPECT_FALSE(none.converged);
    EXPECT_EQ(labels(none.rows), (std::vector<std::string>{"FEM", "Final"}));
    EXPECT_EQ(none.M, M0);

    const DisplacementSetup fixed = setup_of(span("fixed", "fixed"));
    const md::Distribution d = md::distribute(fixed, md::initial_moments(fixed), fixed.applied);
    EXPECT_TRUE(d.converged);
    EXPECT_EQ(labels(d.rows), (std::vector<std::string>{"FEM", "Bal 1", "Final"}));
    EXPECT_TRUE(d.rows[1].values.empty());
    EXPECT_TRUE(d.DF.empty());

    // A start map without an end of a rotating joint.
    EXPECT_THROW(md::distribute(s, EndMap{{{1, "i"}, 0.0}}, s.applied), core::KeyError);
}

// Pin – roller – roller, 8 + 6 m, 15 kN/m: both ends at B are modified
// (3EI/8 : 3EI/6 = 3/7 : 4/7), nothing is carried over, and one balance of
// the released start moments (−(60 + 30), 45 + 22.5 clockwise …) settles B.
TEST(MomentDistributionCycles, ModifiedEndsCarryNothing) {
    const auto rec = solved(test_support::two_span_beam());
    expect_ends(rec.DF, {{{1, "j"}, 3.0 / 7.0}, {{2, "i"}, 4.0 / 7.0}}, 1e-15);
    expect_ends(rec.K, {{{1, "j"}, 3.0 * kEI / 8.0}, {{2, "i"}, 3.0 * kEI / 6.0}});
    // wL²/8 at the continuous ends: −120 and 67.5.
    expect_ends(rec.initial,
                {{{1, "j"}, -120.0}, {{1, "i"}, 0.0}, {{2, "i"}, 67.5}, {{2, "j"}, 0.0}});
    EXPECT_EQ(labels(rec.rows), (std::vector<std::string>{"FEM", "Release pinned ends + carry-over",
                                                          "Bal 1", "Final"}));
    EXPECT_NEAR(rec.moments.at(1).second, -97.5, 1e-9);
    EXPECT_NEAR(rec.moments.at(2).first, 97.5, 1e-9);
}

// Fixed A (x 0), rollers at 6, 14 and 19: AB (EI) 20 kN/m, BC (2EI) 100 kN
// at mid-span, CD (EI) 15 kN/m.
TEST(MomentDistributionCycles, ContinuousBeamOfThreeSpans) {
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 6, 0), Node(3, 14, 0), Node(4, 19, 0)},
        {steel(1, 1, 2),
         Member(2, 2, 3, "auto", false, false, test_support::kE, test_support::kA,
                2.0 * test_support::kI),
         steel(3, 3, 4)},
        {Support(1, "fixed"), Support(2, "roller"), Support(3, "roller"), Support(4, "roller")}, {},
        {udl(1, 1, 6.0, 20.0), test_support::point_load(2, 2, 4.0, 100.0), udl(3, 3, 5.0, 15.0)});
    const auto r = md::solve(m, classification("beam", 3), AnalysisOptions{});
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = md::MomentDistributionRecord::from_value(r.record);
    // K: 4EI/6, 4·2EI/8, 3EI/5.
    expect_ends(rec.K, {{{1, "i"}, kEI * 4.0 / 6.0},
                        {{1, "j"}, kEI * 4.0 / 6.0},
                        {{2, "i"}, kEI},
                        {{2, "j"}, kEI},
                        {{3, "i"}, kEI * 0.6}});
    expect_ends(rec.DF, {{{1, "j"}, 0.4}, {{2, "i"}, 0.6}, {{2, "j"}, 0.625}, {{3, "i"}, 0.375}},
                1e-15);
    ASSERT_GE(rec.rows.size(), 5u);
    EXPECT_EQ(rec.rows[0].label, "FEM");
    expect_ends(rec.rows[0].values, {{{1, "i"}, 60.0},
                                     {{1, "j"}, -60.0},
                                     {{2, "i"}, 100.0},
                                     {{2, "j"}, -100.0},
                                     {{3, "i"}, 31.25},
                                     {{3, "j"}, -31.25}});
    EXPECT_EQ(rec.rows[1].label, "Release pinned ends + carry-over");
    expect_ends(rec.rows[1].values, {{{3, "i"}, 15.625}, {{3, "j"}, 31.25}});
    EXPECT_EQ(rec.rows[2].label, "Bal 1");
    expect_ends(
        rec.rows[2].values,
        {{{1, "j"}, -16.0}, {{2, "i"}, -24.0}, {{2, "j"}, 33.203125}, {{3, "i"}, 19.921875}});
    EXPECT_EQ(rec.rows[3].label, "CO 1");
    expect_ends(rec.rows[3].values, {{{1, "i"}, -8.0}, {{2, "j"}, -12.0}, {{2, "i"}, 16.6015625}});
    EXPECT_EQ(rec.rows.back().label, "Final");
    // Exact: (5511/116, −4929/58), (4929/58, −17127/232), (17127/232, 0).
    const double tol = 1e-6;
    EXPECT_NEAR(rec.moments.at(1).first, 5511.0 / 116.0, tol);
    EXPECT_NEAR(rec.moments.at(1).second, -4929.0 / 58.0, tol);
    EXPECT_NEAR(rec.moments.at(2).first, 4929.0 / 58.0, tol);
    EXPECT_NEAR(rec.moments.at(2).second, -17127.0 / 232.0, tol);
    EXPECT_NEAR(rec.moments.at(3).first, 17127.0 / 232.0, tol);
    EXPECT_NEAR(rec.moments.at(3).second, 0.0, tol);
    // R_D = 15·5/2 − M_C/5.
    EXPECT_NEAR(r.reaction(4, "Rn"), 37.5 - 17127.0 / 232.0 / 5.0, 1e-6);
    EXPECT_NEAR(r.reaction(1, "Mz"), 5511.0 / 116.0, 1e-6);
}

// ---------------------------------------------------------------------------
// Presented table

TEST(MomentDistributionTable, ReleaseRowAndDroppedCycles) {
    // Fixed – roller, 5 m, 12 kN/m: FEM ±25, release 12.5 and 25, final 37.5.
    const StructuralModel propped({Node(1, 0, 0), Node(2, 5, 0)}, {steel(1, 1, 2)},
                                  {Support(1, "fixed"), Support(2, "roller")}, {},
                                  {udl(1, 1, 5.0, 12.0)});
    const auto p = solved(propped);
    EXPECT_EQ(labels(p.rows),
              (std::vector<std::string>{"FEM", "Release pinned ends + carry-over", "Final"}));
    expect_ends(p.rows[0].values, {{{1, "i"}, 25.0}, {{1, "j"}, -25.0}});
    expect_ends(p.rows[1].values, {{{1, "i"}, 12.5}, {{1, "j"}, 25.0}});
    expect_ends(p.rows[2].values, {{{1, "i"}, 37.5}, {{1, "j"}, 0.0}});
    EXPECT_TRUE(p.sway_cases.empty());
    EXPECT_FALSE(p.sway.has_value());

    // No zero end, so no release row; cycle 2 holds only zeros and goes.
    const auto t = solved(test_support::fixed_roller_fixed());
    EXPECT_EQ(labels(t.rows), (std::vector<std::string>{"FEM", "Bal 1", "CO 1", "Final"}));
    expect_ends(t.rows[1].values, {{{1, "j"}, 12.5}, {{2, "i"}, 12.5}});
    expect_ends(t.rows[2].values, {{{1, "i"}, 6.25}, {{2, "j"}, 6.25}});
    EXPECT_NEAR(t.moments.at(1).first, 31.25, 1e-9);
    EXPECT_NEAR(t.moments.at(2).second, 6.25, 1e-9);
}

// ---------------------------------------------------------------------------
// Sway correction

// Every solved case: R + A·λ = 0, and each case carries its λ.
void expect_sway_solved(const md::MomentDistributionRecord& rec) {
    ASSERT_TRUE(rec.sway.has_value());
    const auto& sw = *rec.sway;
    ASSERT_EQ(rec.sway_cases.size(), sw.R.size());
    for (std::size_t k = 0; k < sw.R.size(); ++k) {
        double lhs = sw.R[k];
        for (std::size_t s = 0; s < sw.R.size(); ++s) lhs += sw.A[k][s] * sw.lambda[s];
        EXPECT_NEAR(lhs, 0.0, 1e-9 * std::max(1.0, std::abs(sw.R[k])));
        EXPECT_EQ(rec.sway_cases[k].lambda, sw.lambda[k]);
        EXPECT_EQ(rec.sway_cases[k].mode, static_cast<int>(k));
        EXPECT_EQ(rec.sway_cases[k].rows.front().label, "FEM");
    }
}

TEST(MomentDistributionSway, PortalWithAReleasedBeam) {
    // h 3, L 8, 12 kN at joint 2; the beam carries no moment.  The sway case
    // starts at 100 in both columns and settles with 50 at the bases:
    // A = 2·50·(−1/3), λ = 12·3/100, each base takes 12·3/2.
    const StructuralModel m({Node(1, 0, 0), Node(2, 0, 3), Node(3, 8, 3), Node(4, 8, 0)},
                            {steel(1, 1, 2), steel(2, 2, 3, true, true), steel(3, 3, 4)},
                            {Support(1, "fixed"), Support(4, "fixed")},
                            {NodalLoad(1, 2, 12.0, 0.0)});
    const auto rec = solved(m, "frame");
    expect_sway_solved(rec);
    ASSERT_EQ(rec.sway_cases.size(), 1u);
    const md::SwayCase& c = rec.sway_cases[0];
    expect_ends(c.rows.front().values, {{{1, "i"}, 100.0},
                                        {{1, "j"}, 100.0},
                                        {{2, "i"}, 0.0},
                                        {{2, "j"}, 0.0},
                                        {{3, "i"}, 100.0},
                                        {{3, "j"}, 100.0}});
    EXPECT_NEAR(c.moments.at({1, "i"}), 50.0, 1e-9);
    EXPECT_NEAR(c.moments.at({1, "j"}), 0.0, 1e-9);
    EXPECT_NEAR(c.moments.at({3, "j"}), 50.0, 1e-9);
    EXPECT_NEAR(c.scale, 100.0 / (6.0 * kEI / 9.0), 1e-15);
    EXPECT_NEAR(rec.sway->R[0], 12.0, 1e-12);
    EXPECT_NEAR(rec.sway->A[0][0], -100.0 / 3.0, 1e-9);
    EXPECT_NEAR(rec.sway->lambda[0], 0.36, 1e-12);
    EXPECT_NEAR(rec.moments.at(1).first, 18.0, 1e-9);
    EXPECT_NEAR(rec.moments.at(2).first, 0.0, 1e-12);
    EXPECT_NEAR(rec.moments.at(3).second, 18.0, 1e-9);
}

TEST(MomentDistributionSway, PortalsFixedAndPinned) {
    // Fixed bases, 12 kN sideways: raw 6EI/16 = 7500 → scale 1/75; the case
    // settles at 500/7, 300/7 per column; A = −400/7, λ = 12·7/400.
    const auto fixed = solved(test_support::small_portal(), "frame");
    expect_sway_solved(fixed);
    const md::SwayCase& c = fixed.sway_cases[0];
    EXPECT_NEAR(c.scale, 1.0 / 75.0, 1e-15);
    EXPECT_NEAR(c.fem.at(1).first, 100.0, 1e-9);
    EXPECT_NEAR(c.fem.at(2).first, 0.0, 1e-9);
    EXPECT_NEAR(c.moments.at({1, "i"}), 500.0 / 7.0, 1e-6);
    EXPECT_NEAR(c.moments.at({1, "j"}), 300.0 / 7.0, 1e-6);
    EXPECT_NEAR(c.moments.at({2, "i"}), -300.0 / 7.0, 1e-6);
    EXPECT_NEAR(fixed.sway->R[0], 12.0, 1e-12);
    EXPECT_NEAR(fixed.sway->A[0][0], -400.0 / 7.0, 1e-6);
    EXPECT_NEAR(fixed.sway->lambda[0], 0.21, 1e-9);

    // Only 60 kN on the beam 2 m from joint 2 (W = 0): the non-sway stage
    // leaves R = 135/14, and λ = 27/160.
    const auto loaded = solved(test_support::small_portal("fixed", 0.0, true), "frame");
    expect_sway_solved(loaded);
    EXPECT_NEAR(loaded.nonsway.at({1, "i"}), -171.0 / 7.0, 1e-6);
    EXPECT_NEAR(loaded.nonsway.at({2, "i"}), 342.0 / 7.0, 1e-6);
    EXPECT_NEAR(loaded.sway->R[0], 135.0 / 14.0, 1e-6);
    EXPECT_NEAR(loaded.sway->lambda[0], 27.0 / 160.0, 1e-9);
    EXPECT_NEAR(loaded.moments.at(1).first, -99.0 / 8.0, 1e-6);
    EXPECT_NEAR(loaded.moments.at(3).second, 189.0 / 8.0, 1e-6);

    // Pinned bases are known-zero ends: DF 0.6 / 0.4 at the corners, raw
    // 3EI/16 = 3750 → scale 1/37.5; A = −25, λ = 0.48.
    const auto pinned = solved(test_support::small_portal("pin"), "frame");
    expect_sway_solved(pinned);
    EXPECT_TRUE(pinned.setup.members.at(1).zero_i);
    EXPECT_TRUE(pinned.setup.rot_nodes == (std::vector<int>{2, 3}));
    expect_ends(pinned.DF, {{{1, "j"}, 0.6}, {{2, "i"}, 0.4}, {{2, "j"}, 0.4}, {{3, "i"}, 0.6}},
                1e-15);
    EXPECT_NEAR(pinned.sway_cases[0].scale, 1.0 / 37.5, 1e-15);
    EXPECT_EQ(pinned.sway_cases[0].fem.at(1).first, 0.0);
    EXPECT_NEAR(pinned.sway->A[0][0], -25.0, 1e-7);
    EXPECT_NEAR(pinned.sway->lambda[0], 0.48, 1e-9);
    EXPECT_NEAR(pinned.moments.at(1).second, 24.0, 1e-9);
}

TEST(MomentDistributionSway, TwoStoreysTwoCases) {
    const auto rec = solved(test_support::two_storey_frame(), "frame");
    expect_sway_solved(rec);
    ASSERT_EQ(rec.sway_cases.size(), 2u);
    EXPECT_NEAR(rec.sway->R[0], 10.0, 1e-9);
    EXPECT_NEAR(rec.sway->R[1], 10.0, 1e-9);
    EXPECT_NEAR(rec.sway_cases[0].scale, 1.0 / 75.0, 1e-15);
    EXPECT_NEAR(rec.sway_cases[1].scale, 1.0 / 75.0, 1e-15);
    EXPECT_NEAR(rec.sway->A[0][0], -174.468, 1e-3);
    EXPECT_NEAR(rec.sway->A[0][1], 77.660, 1e-3);
    EXPECT_NEAR(rec.sway->A[1][1], -61.702, 1e-3);
    EXPECT_NEAR(rec.sway->lambda[0], 0.294382, 1e-6);
    EXPECT_NEAR(rec.sway->lambda[1], 0.532584, 1e-6);
    expect_ends(rec.DF,
                {{{1, "j"}, 0.3},
                 {{2, "i"}, 0.3},
                 {{5, "i"}, 0.4},
                 {{2, "j"}, 3.0 / 7.0},
                 {{6, "i"}, 4.0 / 7.0},
                 {{3, "j"}, 0.3},
                 {{4, "i"}, 0.3},
                 {{5, "j"}, 0.4},
                 {{4, "j"}, 3.0 / 7.0},
                 {{6, "j"}, 4.0 / 7.0}},
                1e-15);
}

TEST(MomentDistributionSway, ResidualReadsOnlyRotatingMembers) {
    DisplacementSetup s;
    solver::kinematics::SwayMode mode;
    mode.psi = {{1, 0.5}, {2, 1e-14}, {3, -0.25}};
    s.modes = {mode};
    s.work = {3.0};
    EndMap M{{{1, "i"}, 2.0}, {{1, "j"}, 4.0}, {{3, "i"}, 8.0}, {{3, "j"}, 0.0}};
    // (2 + 4)·0.5 + (8 + 0)·(−0.25) = 1, plus W.
    EXPECT_EQ(md::sway_residual(s, M, 0, false), 1.0);
    EXPECT_EQ(md::sway_residual(s, M, 0), 4.0);
    M.erase({3, "j"});
    EXPECT_THROW(md::sway_residual(s, M, 0), core::KeyError);
}

// ---------------------------------------------------------------------------
// Refusals and record

TEST(MomentDistributionSolve, Refusals) {
    const auto truss =
        md::solve(test_support::portal(), classification("truss"), AnalysisOptions{});
    EXPECT_FALSE(truss.ok);
    EXPECT_EQ(truss.message, md::TRUSS_REFUSAL);
    EXPECT_EQ(truss.record, solver::result::empty_record());

    // One cycle settles the loads (nothing to balance) but not the sway case.
    const auto sway = md::solve(test_support::portal(), classification("frame"),
                                AnalysisOptions{.max_iterations = 1});
    EXPECT_FALSE(sway.ok);
    EXPECT_EQ(sway.message, md::SWAY_NOT_SETTLED);
    EXPECT_TRUE(sway.reactions.empty());

    for (int limit : {0, -3}) {
        const auto r = md::solve(test_support::portal(), classification("frame"),
                                 AnalysisOptions{.max_iterations = limit});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, md::not_settled_message(limit));
    }
    EXPECT_EQ(md::not_settled_message(0),
              "The distribution did not settle after 0 cycles. Use Slope-Deflection or the Matrix "
              "Stiffness Method for this structure.");
    EXPECT_EQ(md::not_settled_message(-3),
              "The distribution did not settle after -3 cycles. Use Slope-Deflection or the Matrix "
              "Stiffness Method for this structure.");

    // A beam on two rollers: its sway case has no moment at all, A = [[0]].
    const StructuralModel sliding({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                                  {Support(1, "roller"), Support(2, "roller")});
    EXPECT_THROW(md::solve(sliding, classification("beam"), AnalysisOptions{}),
                 core::SingularMatrixError);
}

TEST(MomentDistributionSolve, RecordKeysAndRoundTrip) {
    const auto r = md::solve(test_support::small_portal("fixed", 12.0, true),
                             classification("frame"), AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.record.as_map().keys(),
              (std::vector<std::string>{"method", "setup", "rows", "DF", "K", "initial", "nonsway",
                                        "sway_cases", "sway", "moments"}));
    EXPECT_EQ(r.record.get("sway_cases").at(0).as_map().keys(),
              (std::vector<std::string>{"mode", "fem", "scale", "moments", "rows", "lambda"}));
    EXPECT_EQ(r.record.get("sway").as_map().keys(), (std::vector<std::string>{"R", "A", "lambda"}));
    EXPECT_EQ(r.record.get("DF").as_map().keys().front(), "1:j");
    const auto rec = md::MomentDistributionRecord::from_value(r.record);
    EXPECT_EQ(md::MomentDistributionRecord::from_value(rec.to_value()), rec);

    const auto beam =
        md::solve(test_support::fixed_roller_fixed(), classification("beam"), AnalysisOptions{});
    EXPECT_TRUE(beam.record.get("sway").is_null());
    EXPECT_TRUE(beam.record.get("sway_cases").as_list().empty());
}

}  // namespace
