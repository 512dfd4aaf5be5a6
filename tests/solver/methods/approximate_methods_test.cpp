// The portal and cantilever methods: load resultants above a cut, assumed
// end moments, the equilibrium gate and both methods against hand-worked
// frames.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "solver/methods/approximate.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"

namespace {

using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
namespace ap = solver::methods::approximate;
using solver::result::AnalysisResult;

constexpr double kTol = 1e-9;

const engine::types::Classification kFrame = test_support::classification("frame", 3);

void expect_pair(const ap::EndMomentMap& moments, int id, double mi, double mj, double tol = kTol) {
    SCOPED_TRACE("member " + std::to_string(id));
    ASSERT_TRUE(moments.contains(id));
    EXPECT_NEAR(moments.at(id).first, mi, tol);
    EXPECT_NEAR(moments.at(id).second, mj, tol);
}

// A column carrying a load along +X: distributed 3 kN/m over its whole
// length, or a 5 kN point load at `point_at`.
StructuralModel loaded_column(Node bottom_or_top_i, Node other_j,
                              std::optional<double> point_at = std::nullopt) {
    const double L =
        std::hypot(other_j.x() - bottom_or_top_i.x(), other_j.y() - bottom_or_top_i.y());
    std::vector<MemberLoad> loads;
    if (point_at) {
        loads.push_back(test_support::point_load(1, 1, *point_at, 5.0, 1.0, 0.0));
    } else {
        loads.push_back(test_support::linear_load(1, 1, 0.0, L, 3.0, 3.0, 1.0, 0.0));
    }
    const int bottom = bottom_or_top_i.y() < other_j.y() ? bottom_or_top_i.id() : other_j.id();
    return StructuralModel({bottom_or_top_i, other_j}, {test_support::member(1, 1, 2)},
                           {Support(bottom, "fixed")}, {}, loads);
}

void expect_triple(const ap::Resultant& got, double fx, double fy, double mz) {
    EXPECT_NEAR(got[0], fx, kTol);
    EXPECT_NEAR(got[1], fy, kTol);
    EXPECT_NEAR(got[2], mz, kTol);
}

// ---------------------------------------------------------------------------
// Load resultants above a cut

TEST(LoadsAboveCutTest, ColumnWithUniformLateralLoad) {
    // 3 kN/m over 4 m, cut at 2: 6 kN above the cut at y = 3 (lever 1 m
    // above the centre), 6 kN below at y = 1.
    const StructuralModel up = loaded_column(Node(1, 0, 0), Node(2, 0, 4));
    const StructuralModel down = loaded_column(Node(1, 0, 4), Node(2, 0, 0));
    const auto r_up = ap::_member_range_above(up, up.members()[0], 2.0);
    ASSERT_TRUE(r_up);
    EXPECT_EQ(*r_up, (ap::RangeAbove{2.0, 4.0, 2.0}));
    const auto r_down = ap::_member_range_above(down, down.members()[0], 2.0);
    ASSERT_TRUE(r_down);
    EXPECT_EQ(*r_down, (ap::RangeAbove{0.0, 2.0, 2.0}));
    for (const StructuralModel* m : {&up, &down}) {
        expect_triple(ap::_loads_above(*m, 2.0), 6.0, 0.0, -6.0);
        EXPECT_NEAR(ap::_story_shear(*m, 2.0), 6.0, kTol);
        const auto [m_up, m_dn] = ap::_column_segments(*m, m->members()[0], 2.0);
        EXPECT_NEAR(m_up, 6.0, kTol);
        EXPECT_NEAR(m_dn, -6.0, kTol);
    }
    // A cut above every load: no shear.
    EXPECT_EQ(ap::_story_shear(up, 4.0), 0.0);
}

TEST(LoadsAboveCutTest, RangesOfInclinedAndHorizontalMembers) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 4), Node(3, 3, 6), Node(4, 9, 6)},
                            {test_support::member(1, 1, 2), test_support::member(2, 3, 4)}, {});
    // Inclined, s = 0.8: the cut at 2 lies 2.5 m along the axis.
    EXPECT_EQ(*ap::_member_range_above(m, m.members()[0], 2.0), (ap::RangeAbove{2.5, 5.0, 2.5}));
    EXPECT_FALSE(ap::_member_range_above(m, m.members()[0], 4.0));
    // A horizontal member counts only when it stands more than TOL above.
    EXPECT_EQ(*ap::_member_range_above(m, m.members()[1], 5.0),
              (ap::RangeAbove{0.0, 6.0, std::nullopt}));
    EXPECT_FALSE(ap::_member_range_above(m, m.members()[1], 6.0 - 0.5e-6));
}

TEST(LoadsAboveCutTest, JointLoadsAboveTheCut) {
    const auto model_with_joint_at = [](double y) {
        return StructuralModel({Node(1, 5, y)}, {}, {}, {NodalLoad(1, 1, 10.0, 0.0)});
    };
    // 10 kN at height 3 about (0, 0): −30 kN·m.
    expect_triple(ap::_loads_above(model_with_joint_at(3.0), 0.0), 10.0, 0.0, -30.0);
    EXPECT_EQ(ap::_story_shear(model_with_joint_at(1e-7), 0.0), 0.0);
    EXPECT_EQ(ap::_story_shear(model_with_joint_at(1e-5), 0.0), 10.0);
}

TEST(LoadsAboveCutTest, PointLoadAtTheCutBelongsBelow) {
    const StructuralModel m = loaded_column(Node(1, 0, 0), Node(2, 0, 4), 2.0);
    expect_triple(ap::_loads_above(m, 2.0), 0.0, 0.0, 0.0);
    const auto [m_up, m_dn] = ap::_column_segments(m, m.members()[0], 2.0);
    EXPECT_EQ(m_up, 0.0);
    EXPECT_NEAR(m_dn, -10.0, kTol);  // 5 kN at 2 m above the bottom
}

TEST(LoadsAboveCutTest, CoupleOnAMemberAboveCountsWhereverTheCentre) {
    const StructuralModel m({Node(1, 0, 4), Node(2, 6, 4)}, {test_support::member(1, 1, 2)}, {}, {},
                            {test_support::couple_load(1, 1, 3.0, 12.0)});
    expect_triple(ap::_loads_above(m, 0.0, 0.0), 0.0, 0.0, 12.0);
    expect_triple(ap::_loads_above(m, 0.0, 100.0), 0.0, 0.0, 12.0);
}

// ---------------------------------------------------------------------------
// End moments and the gate

TEST(EndMomentsTest, ColumnPairFollowsTheMemberEnds) {
    // small_portal: member 1 from its base up, member 3 from its top down.
    const StructuralModel m = test_support::small_portal();
    EXPECT_EQ(ap::_column_end_moments(m, m.members()[0], 4.0, 2.0, 6.0),
              (std::pair<double, double>{12.0, 12.0}));
    // Pinned base (y0 = 0): bottom 0, top V·h, reversed for a top-down column.
    EXPECT_EQ(ap::_column_end_moments(m, m.members()[2], 4.0, 0.0, 6.0),
              (std::pair<double, double>{24.0, 0.0}));
    ap::EndMomentMap cols;
    cols.insert_or_assign(1, std::pair<double, double>{1.0, 2.0});
    cols.insert_or_assign(3, std::pair<double, double>{4.0, 8.0});
    EXPECT_EQ(ap::_end_at(cols, m, 2), 2.0);
    EXPECT_EQ(ap::_end_at(cols, m, 3), 4.0);
    EXPECT_EQ(ap::_end_at(cols, m, 1), 1.0);
}

TEST(EndMomentsTest, OneBayLevelTakesTheJointRows) {
    // Column tops 12 at both knees and a couple of 4 at joint 2: the beam
    // gets (4 − 12, −12) and departs from the mid-span inflection by 4.
    const StructuralModel plain = test_support::small_portal();
    const StructuralModel m(plain.nodes(), plain.members(), plain.supports(),
                            {NodalLoad(1, 2, 0.0, 0.0, 4.0)});
    ap::EndMomentMap cols;
    cols.insert_or_assign(1, std::pair<double, double>{12.0, 12.0});
    cols.insert_or_assign(3, std::pair<double, double>{12.0, 12.0});
    const std::vector<Member> beams{m.members()[1]};
    const auto [out, dev] = ap::_beam_joint_moments(m, beams, cols, 4.0);
    expect_pair(out, 2, -8.0, -12.0);
    EXPECT_NEAR(dev, 4.0, kTol);
    const auto [none, zero] = ap::_beam_joint_moments(m, beams, cols, 4.0 + 1e-6);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(zero, 0.0);
}

TEST(EndMomentsTest, GateMessageResidualText) {
    const std::string head =
        "The cantilever-method assumptions do not satisfy equilibrium for this frame (largest "
        "residual ";
    const std::string tail =
        "), so no approximate result is given. Use an exact method such as slope-deflection or "
        "the stiffness method.";
    const std::pair<double, const char*> cases[] = {
        {0.012345, "0.0123"}, {1234.5, "1.23e+03"}, {0.00001234, "1.23e-05"},
        {2.0, "2"},           {100.0, "100"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(ap::_gate_message("cantilever_method", value), head + text + tail);
    }
    EXPECT_EQ(ap::_gate_message("other", 2.0), head + "2" + tail);
    EXPECT_EQ(ap::_gate_message("portal_method", 2.0).substr(0, 10), "The portal");
}

TEST(EndMomentsTest, GateRefusesMomentsThatBreakJointEquilibrium) {
    // Column tops 12 but a beam without moments: the knees do not balance.
    const StructuralModel m = test_support::small_portal();
    ap::EndMomentMap moments;
    moments.insert_or_assign(1, std::pair<double, double>{12.0, 12.0});
    moments.insert_or_assign(3, std::pair<double, double>{12.0, 12.0});
    moments.insert_or_assign(2, std::pair<double, double>{0.0, 0.0});
    core::Value rec = core::Value::Map{{"method", "portal_method"}};
    const AnalysisResult r = ap::_finish(m, kFrame, moments, rec, "portal_method");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.primary_method, "portal_method");
    EXPECT_EQ(r.message.rfind("The portal-method assumptions do not satisfy equilibrium", 0), 0u)
        << r.message;
    EXPECT_TRUE(r.reactions.empty());
    EXPECT_TRUE(r.end_forces.empty());
    EXPECT_EQ(r.record, solver::result::empty_record());

    // The balanced moments pass, carrying the record unchanged.
    moments.insert_or_assign(2, std::pair<double, double>{-12.0, -12.0});
    const AnalysisResult ok = ap::_finish(m, kFrame, moments, rec, "portal_method");
    ASSERT_TRUE(ok.ok) << ok.message;
    EXPECT_EQ(ok.record, rec);
    EXPECT_TRUE(ok.primary_method.empty());
}

// ---------------------------------------------------------------------------
// Portal method

TEST(PortalMethodTest, TwoBayFrame) {
    const AnalysisResult r = ap::solve_portal(test_support::two_bay_frame(), kFrame, {});
    ASSERT_TRUE(r.ok) << r.message;
    const ap::PortalRecord rec = ap::PortalRecord::from_value(r.record);
    ASSERT_EQ(rec.stories.size(), 1u);
    const ap::PortalStory& st = rec.stories[0];
    EXPECT_EQ(st.V, 45.0);
    EXPECT_EQ(st.cut, 3.0);
    EXPECT_EQ(st.base, "fixed");
    const double shares[] = {11.25, 22.5, 11.25};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(st.columns[k].member, static_cast<int>(k + 1));
        EXPECT_EQ(st.columns[k].shear, shares[k]);
        EXPECT_NEAR(st.columns[k].moment, 3.0 * shares[k], kTol);
        EXPECT_NEAR(st.columns[k].moment_bottom, 3.0 * shares[k], kTol);
    }
    expect_pair(rec.moments, 1, 33.75, 33.75);
    expect_pair(rec.moments, 2, 67.5, 67.5);
    expect_pair(rec.moments, 4, -33.75, -33.75);
    expect_pair(rec.moments, 5, -33.75, -33.75);
    EXPECT_FALSE(rec.beam_inflection_relaxed);
    // Beam shears 67.5/6 and 67.5/9 pass down the columns.
    const double ry[] = {-11.25, 3.75, 7.5};
    const double rx[] = {-11.25, -22.5, -11.25};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NEAR(r.reaction(n, "Ry"), ry[n - 1], 1e-9);
        EXPECT_NEAR(r.reaction(n, "Rx"), rx[n - 1], 1e-9);
        EXPECT_NEAR(r.reaction(n, "Mz"), -3.0 * rx[n - 1], 1e-9);
    }
}

TEST(PortalMethodTest, TwoStoreyTwoBayPublishedFrame) {
    const AnalysisResult r = ap::solve_portal(test_support::two_storey_two_bay(), kFrame, {});
    ASSERT_TRUE(r.ok) << r.message;
    const ap::PortalRecord rec = ap::PortalRecord::from_value(r.record);
    ASSERT_EQ(rec.stories.size(), 2u);
    EXPECT_EQ(rec.stories[0].V, 50.0);
    EXPECT_EQ(rec.stories[1].V, 20.0);
    EXPECT_EQ(rec.stories[0].cut, 3.0);
    EXPECT_EQ(rec.stories[1].cut, 8.5);
    EXPECT_EQ(rec.stories[1].base, std::nullopt);
    expect_pair(rec.moments, 1, 37.5, 37.5);
    expect_pair(rec.moments, 2, 75.0, 75.0);
    expect_pair(rec.moments, 5, 25.0, 25.0);  // drawn from its top down
    expect_pair(rec.moments, 6, 12.5, 12.5);
    expect_pair(rec.moments, 7, -50.0, -50.0);
    expect_pair(rec.moments, 8, -50.0, -50.0);
    expect_pair(rec.moments, 9, -12.5, -12.5);
    expect_pair(rec.moments, 10, -12.5, -12.5);
    // Columns first (ground story, then upper), then beams level by level.
    const std::vector<int> order{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(rec.moments.keys(), order);
    EXPECT_FALSE(rec.beam_inflection_relaxed);
    EXPECT_NEAR(r.reaction(1, "Ry"), -15.625, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Ry"), 0.0, 1e-9);
    EXPECT_NEAR(r.reaction(3, "Ry"), 15.625, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Rx"), -25.0, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Mz"), 75.0, 1e-9);
}

TEST(PortalMethodTest, PinnedBasesAndLoadsAlongAColumn) {
    // Pinned bases: tops carry V/2·h, bases nothing; vertical reactions ∓6.
    const AnalysisResult pinned = ap::solve_portal(test_support::small_portal("pin"), kFrame, {});
    ASSERT_TRUE(pinned.ok) << pinned.message;
    const ap::PortalRecord p = ap::PortalRecord::from_value(pinned.record);
    EXPECT_EQ(p.stories[0].y0, 0.0);
    EXPECT_EQ(p.stories[0].base, "pinned");
    expect_pair(p.moments, 1, 0.0, 24.0);
    expect_pair(p.moments, 3, 24.0, 0.0);
    expect_pair(p.moments, 2, -24.0, -24.0);
    EXPECT_NEAR(pinned.reaction(1, "Ry"), -6.0, 1e-9);
    EXPECT_NEAR(pinned.reaction(4, "Ry"), 6.0, 1e-9);

    // 3 kN/m along the left column only: V = 6 above the cut, the left
    // column (M_bot, M_top) = (12, 0), the beam (0, −6): relaxed.
    const StructuralModel base = test_support::small_portal("fixed", 0.0);
    const StructuralModel m(base.nodes(), base.members(), base.supports(), {},
                            {test_support::linear_load(1, 1, 0.0, 4.0, 3.0, 3.0, 1.0, 0.0)});
    const AnalysisResult r = ap::solve_portal(m, kFrame, {});
    ASSERT_TRUE(r.ok) << r.message;
    const ap::PortalRecord rec = ap::PortalRecord::from_value(r.record);
    EXPECT_NEAR(rec.stories[0].V, 6.0, kTol);
    expect_pair(rec.moments, 1, 12.0, 0.0);
    expect_pair(rec.moments, 3, 6.0, 6.0);
    expect_pair(rec.moments, 2, 0.0, -6.0);
    EXPECT_TRUE(rec.beam_inflection_relaxed);
    EXPECT_NEAR(r.reaction(1, "Rx") + r.reaction(4, "Rx"), -12.0, 1e-9);
}

TEST(PortalMethodTest, StoryWithOneColumnIsRefused) {
    // One column on the left knee carries a short roof beam: an upper story
    // of a single column.
    const StructuralModel base = test_support::small_portal();
    std::vector<Node> nodes = base.nodes();
    nodes.emplace_back(5, 0, 8);
    nodes.emplace_back(6, 3, 8);
    std::vector<Member> members = base.members();
    members.push_back(test_support::steel(4, 2, 5));
    members.push_back(test_support::steel(5, 5, 6));
    const StructuralModel m(nodes, members, base.supports(), base.nodal_loads());
    try {
        ap::solve_portal(m, kFrame, {});
        FAIL() << "accepted";
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), ap::PORTAL_TWO_COLUMNS);
    }
    try {
        ap::solve_cantilever(m, kFrame, {});
        FAIL() << "accepted";
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), ap::CANTILEVER_TWO_COLUMNS);
    }
}

// Two bays 6 m wide, 4 m columns on fixed feet, the second beam drawn in
// two pieces through a joint F at x = 8 that no column meets; 12 kN at the
// top left.  Shares 3, 6, 3; column moments 6, 12, 6 kN·m.  The second
// span from E (x 6) to G (x 12) is one span: its moment runs from 6 at E
// through zero at x = 9 to −6 at G, so 2 kN·m at F.  Counter-clockwise on
// the members: EF (−6, 2), GF (i at G: −6, −2); every beam shear is
// 12/6 = 2 kN, so the outer feet take ∓2 kN and the middle one none.
StructuralModel two_bays_with_a_pieced_beam() {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0),
                            Node(5, 8, 4), Node(6, 12, 4), Node(7, 12, 0)},
                           {test_support::member(1, 1, 2), test_support::member(2, 2, 3),
                            test_support::member(3, 4, 3), test_support::member(4, 3, 5),
                            test_support::member(5, 6, 5), test_support::member(6, 7, 6)},
                           {Support(1, "fixed"), Support(4, "fixed"), Support(7, "fixed")},
                           {NodalLoad(1, 2, 12.0, 0.0)});
}

// One 6 m bay, 4 m columns on fixed feet, its beam in two pieces through a
// joint at mid-span; 10 kN at the top left.  Both methods give 5 kN shears,
// 10 kN·m column moments, and the beam's moment zero at the middle joint.
StructuralModel portal_with_a_pieced_beam() {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 3, 4), Node(4, 6, 4), Node(5, 6, 0)},
                           {test_support::member(1, 1, 2), test_support::member(2, 2, 3),
                            test_support::member(3, 3, 4), test_support::member(4, 5, 4)},
                           {Support(1, "fixed"), Support(5, "fixed")}, {NodalLoad(1, 2, 10.0, 0.0)});
}

TEST(PortalMethodTest, ABeamInPiecesIsOneSpanWithItsInflectionAtTheMiddle) {
    {
        const AnalysisResult r = ap::solve_portal(two_bays_with_a_pieced_beam(), kFrame, {});
        ASSERT_TRUE(r.ok) << r.message;
        const ap::PortalRecord rec = ap::PortalRecord::from_value(r.record);
        expect_pair(rec.moments, 1, 6.0, 6.0);
        expect_pair(rec.moments, 3, 12.0, 12.0);
        expect_pair(rec.moments, 2, -6.0, -6.0);
        expect_pair(rec.moments, 4, -6.0, 2.0);
        expect_pair(rec.moments, 5, -6.0, -2.0);
        EXPECT_FALSE(rec.beam_inflection_relaxed);
        const double ry[] = {-2.0, 0.0, 2.0};
        const double rx[] = {-3.0, -6.0, -3.0};
        const int feet[] = {1, 4, 7};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(r.reaction(feet[k], "Ry"), ry[k], 1e-9);
            EXPECT_NEAR(r.reaction(feet[k], "Rx"), rx[k], 1e-9);
        }
    }
    const StructuralModel one = portal_with_a_pieced_beam();
    for (const bool portal : {true, false}) {
        SCOPED_TRACE(portal ? "portal" : "cantilever");
        const AnalysisResult r = portal ? ap::solve_portal(one, kFrame, {})
                                        : ap::solve_cantilever(one, kFrame, {});
        ASSERT_TRUE(r.ok) << r.message;
        const ap::EndMomentMap m = portal ? ap::PortalRecord::from_value(r.record).moments
                                          : ap::CantileverRecord::from_value(r.record).moments;
        expect_pair(m, 1, 10.0, 10.0);
        expect_pair(m, 4, 10.0, 10.0);
        expect_pair(m, 2, -10.0, 0.0);
        expect_pair(m, 3, 0.0, -10.0);
        if (portal) { EXPECT_FALSE(ap::PortalRecord::from_value(r.record).beam_inflection_relaxed); }
        // Beam shear 20/6: the windward foot is pulled down.
        EXPECT_NEAR(r.reaction(1, "Ry"), -10.0 / 3.0, 1e-9);
        EXPECT_NEAR(r.reaction(5, "Ry"), 10.0 / 3.0, 1e-9);
        EXPECT_NEAR(r.reaction(1, "Mz"), 10.0, 1e-9);
    }
    // The spans of the level: the first beam alone, then EF and GF.
    const StructuralModel two = two_bays_with_a_pieced_beam();
    const ap::FrameLayout layout = ap::_frame_layout(two);
    const std::vector<ap::BeamSpan> spans = ap::_level_spans(two, layout.beams, 4.0);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].members.size(), 1u);
    ASSERT_EQ(spans[1].members.size(), 2u);
    EXPECT_EQ(spans[1].members[0].id(), 4);
    EXPECT_EQ(spans[1].members[1].id(), 5);
    EXPECT_NEAR(spans[1].length, 6.0, kTol);
}

// ---------------------------------------------------------------------------
// Cantilever method

TEST(CantileverMethodTest, TwoBayFrameWindwardColumnInTension) {
    const AnalysisResult r = ap::solve_cantilever(test_support::two_bay_frame(true), kFrame, {});
    ASSERT_TRUE(r.ok) << r.message;
    const ap::CantileverRecord rec = ap::CantileverRecord::from_value(r.record);
    ASSERT_EQ(rec.stories.size(), 1u);
    const ap::CantileverStory& st = rec.stories[0];
    EXPECT_NEAR(st.xbar, 7.0, kTol);
    EXPECT_EQ(st.Mot, 135.0);
    EXPECT_EQ(st.mid, st.cut);
    // N = −Mot·A·(x − x̄)/ΣA(x − x̄)², Σ = 49 + 1 + 64 = 114.
    const double N[] = {135.0 * 7.0 / 114.0, 135.0 / 114.0, -135.0 * 8.0 / 114.0};
    const double dx[] = {-7.0, -1.0, 8.0};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(st.columns[k].x, dx[k], kTol);
        EXPECT_NEAR(st.columns[k].N, N[k], kTol);
    }
    EXPECT_GT(st.columns[0].N, 0.0);  // windward column in tension
    EXPECT_NEAR(N[0], 8.289, 5e-4);
    EXPECT_NEAR(N[2], -9.474, 5e-4);
    // Beams first, then columns.
    const std::vector<int> order{4, 5, 1, 2, 3};
    EXPECT_EQ(rec.moments.keys(), order);
    const double b4 = -N[0] * 3.0;
    const double b5 = -(N[0] + N[1]) * 4.5;
    EXPECT_NEAR(b4, -24.87, 5e-3);
    EXPECT_NEAR(b5, -42.63, 5e-3);
    expect_pair(rec.moments, 4, b4, b4);
    expect_pair(rec.moments, 5, b5, b5);
    expect_pair(rec.moments, 1, -b4, -b4);
    expect_pair(rec.moments, 2, 67.5, 67.5);
    expect_pair(rec.moments, 3, -b5, -b5);
    // Column shears 8.29, 22.5, 14.21 are the base reactions; the windward
    // base is pulled down.
    EXPECT_NEAR(r.reaction(1, "Rx"), b4 / 3.0, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Rx"), -22.5, 1e-9);
    EXPECT_NEAR(r.reaction(3, "Rx"), b5 / 3.0, 1e-9);
    EXPECT_NEAR(r.reaction(1, "Ry"), -N[0], 1e-9);
    EXPECT_NEAR(r.reaction(3, "Ry"), -N[2], 1e-9);
}

TEST(CantileverMethodTest, SymmetricFrameMatchesThePortalMethod) {
    const StructuralModel m = test_support::two_storey_two_bay();
    const AnalysisResult c = ap::solve_cantilever(m, kFrame, {});
    const AnalysisResult p = ap::solve_portal(m, kFrame, {});
    ASSERT_TRUE(c.ok) << c.message;
    ASSERT_TRUE(p.ok) << p.message;
    const ap::CantileverRecord rec = ap::CantileverRecord::from_value(c.record);
    EXPECT_EQ(rec.stories[0].Mot, 250.0);
    EXPECT_EQ(rec.stories[1].Mot, 50.0);
    EXPECT_NEAR(rec.stories[0].columns[0].N, 125.0 / 8.0, kTol);
    EXPECT_NEAR(rec.stories[1].columns[2].N, -25.0 / 8.0, kTol);
    const ap::EndMomentMap pm = ap::PortalRecord::from_value(p.record).moments;
    for (const auto& [id, pair] : pm) expect_pair(rec.moments, id, pair.first, pair.second);
}

TEST(CantileverMethodTest, UnequalBaysTwoStoreys) {
    // Columns at x 0, 6, 10, storeys of 4 m; 40 kN at the floor, 20 at the roof.
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 6, 0), Node(3, 10, 0), Node(4, 0, 4), Node(5, 6, 4), Node(6, 10, 4),
         Node(7, 0, 8), Node(8, 6, 8), Node(9, 10, 8)},
        {test_support::member(1, 1, 4), test_support::member(2, 2, 5),
         test_support::member(3, 3, 6), test_support::member(4, 4, 7),
         test_support::member(5, 5, 8), test_support::member(6, 6, 9),
         test_support::member(7, 4, 5), test_support::member(8, 5, 6),
         test_support::member(9, 7, 8), test_support::member(10, 8, 9)},
        {Support(1, "fixed"), Support(2, "fixed"), Support(3, "fixed")},
        {NodalLoad(1, 4, 40.0, 0.0), NodalLoad(2, 7, 20.0, 0.0)});
    const AnalysisResult r = ap::solve_cantilever(m, kFrame, {});
    ASSERT_TRUE(r.ok) << r.message;
    const ap::CantileverRecord rec = ap::CantileverRecord::from_value(r.record);
    EXPECT_NEAR(rec.stories[0].xbar, 16.0 / 3.0, kTol);
    EXPECT_NEAR(rec.stories[0].Mot, 200.0, kTol);
    EXPECT_NEAR(rec.stories[1].Mot, 40.0, kTol);
    const double ground[] = {400.0 / 19, -50.0 / 19, -350.0 / 19};
    const double upper[] = {80.0 / 19, -10.0 / 19, -70.0 / 19};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(rec.stories[0].columns[k].N, ground[k], kTol);
        EXPECT_NEAR(rec.stories[1].columns[k].N, upper[k], kTol);
    }
    expect_pair(rec.moments, 9, -240.0 / 19, -240.0 / 19);
    expect_pair(rec.moments, 10, -140.0 / 19, -140.0 / 19);
    expect_pair(rec.moments, 7, -960.0 / 19, -960.0 / 19);
    expect_pair(rec.moments, 8, -560.0 / 19, -560.0 / 19);
    // Column shears (M_i + M_j)/h: upper 120/19, 10, 70/19; ground 360/19, 30, 210/19.
    const double shears[] = {360.0 / 19, 30.0, 210.0 / 19, 120.0 / 19, 10.0, 70.0 / 19};
    for (int id = 1; id <= 6; ++id) {
        const auto& pair = rec.moments.at(id);
        EXPECT_NEAR((pair.first + pair.second) / 4.0, shears[id - 1], 1e-9) << "column " << id;
    }
    // The portal method differs on this frame.
    const ap::PortalRecord p = ap::PortalRecord::from_value(ap::solve_portal(m, kFrame, {}).record);
    expect_pair(p.moments, 1, 30.0, 30.0);
    expect_pair(p.moments, 7, -40.0, -40.0);
    expect_pair(p.moments, 9, -10.0, -10.0);
}

TEST(CantileverMethodTest, PinnedBasesAndReversedLoad) {
    // h = 4, L = 8, P = 12 at the left knee.  Pinned: Mot = P·h about the
    // base, N = ±P·h/L, beam −P·h/2, tops +P·h/2.
    const AnalysisResult pinned =
        ap::solve_cantilever(test_support::small_portal("pin"), kFrame, {});
    ASSERT_TRUE(pinned.ok) << pinned.message;
    const ap::CantileverRecord p = ap::CantileverRecord::from_value(pinned.record);
    EXPECT_EQ(p.stories[0].Mot, 48.0);
    EXPECT_EQ(p.stories[0].columns[0].N, 6.0);
    expect_pair(p.moments, 2, -24.0, -24.0);
    expect_pair(p.moments, 1, 0.0, 24.0);
    expect_pair(p.moments, 3, 24.0, 0.0);  // drawn from its top down

    // Fixed, load toward −X: every sign turns.
    const AnalysisResult rev =
        ap::solve_cantilever(test_support::small_portal("fixed", -12.0), kFrame, {});
    ASSERT_TRUE(rev.ok) << rev.message;
    const ap::CantileverRecord q = ap::CantileverRecord::from_value(rev.record);
    EXPECT_EQ(q.stories[0].Mot, -24.0);
    EXPECT_EQ(q.stories[0].columns[0].N, -3.0);
    expect_pair(q.moments, 2, 12.0, 12.0);
    expect_pair(q.moments, 1, -12.0, -12.0);
}

TEST(CantileverMethodTest, ColumnsOnOneVerticalLineAreRefused) {
    // Two columns drawn over each other between the same levels.
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 0, 4), Node(3, 0, 0), Node(4, 0, 4), Node(5, 5, 4)},
        {test_support::member(1, 1, 2), test_support::member(2, 3, 4),
         test_support::member(3, 2, 5)},
        {Support(1, "fixed"), Support(3, "fixed")}, {NodalLoad(1, 2, 10.0, 0.0)});
    try {
        ap::solve_cantilever(m, kFrame, {});
        FAIL() << "accepted";
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), ap::CANTILEVER_ONE_LINE);
    }
}

TEST(ApproximateRecordsTest, ValueFormRoundTrips) {
    const AnalysisResult p = ap::solve_portal(test_support::two_bay_frame(), kFrame, {});
    const AnalysisResult c = ap::solve_cantilever(test_support::two_bay_frame(), kFrame, {});
    ASSERT_TRUE(p.ok && c.ok);
    EXPECT_EQ(ap::PortalRecord::from_value(p.record).to_value().as_map(), p.record.as_map());
    EXPECT_EQ(ap::CantileverRecord::from_value(c.record).to_value().as_map(), c.record.as_map());
    EXPECT_EQ(p.record.as_map().keys(), (std::vector<std::string>{"method", "stories", "moments",
                                                                  "beam_inflection_relaxed"}));
    EXPECT_EQ(p.record.get("stories").at(0).as_map().keys(),
              (std::vector<std::string>{"top", "h", "V", "columns", "y0", "cut", "base"}));
    EXPECT_EQ(
        c.record.get("stories").at(0).as_map().keys(),
        (std::vector<std::string>{"top", "mid", "Mot", "xbar", "columns", "y0", "cut", "base"}));
    EXPECT_EQ(c.record.get("moments").get("4").at(1).as_number(),
              ap::CantileverRecord::from_value(c.record).moments.at(4).second);
    EXPECT_THROW(ap::PortalRecord::from_value(c.record), core::ValueError);
}

}  // namespace
