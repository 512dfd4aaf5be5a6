// The cable of a structural model: its loads for the cable solver and the
// check of its drawn geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "solver/methods/cable.hpp"
#include "support/structures.hpp"

namespace {

using model::structure::CableSpec;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using solver::cable::CableDist;
using solver::cable::CablePoint;
using test_support::point_load;
namespace mc = solver::methods::cable;

const std::string kMoment = "A cable cannot resist a moment. Remove the moment load.";
const std::string kVertical =
    "Cable analysis takes vertical loads only. Remove the horizontal or inclined load.";
const std::string kOrder =
    "The cable joints must run from left to right. Do not move one past another.";
const std::string kHinges = "A cable needs a hinge at both ends and no other support.";
const std::string kSag =
    "The sag location no longer lies between the two supports. Insert the cable again.";

// Cable joints 1 (0, 0), 2 (4, −3), 3 (6, −3), 4 (10, 0), hinged at 1 and 4.
// Member 1 runs 1 → 2 (c = 0.8), member 2 runs 2 → 3 (c = 1) and member 3 is
// drawn from right to left, 4 → 3 (end i at x = 10, c = −0.8).  Joints 9
// and 10 lie off the cable, 1e-6 m and 2e-6 m right of the left support.
StructuralModel cable_model(std::vector<NodalLoad> nodal, std::vector<MemberLoad> member) {
    return StructuralModel({Node(1, 0, 0), Node(2, 4, -3), Node(3, 6, -3), Node(4, 10, 0),
                            Node(9, 1e-6, 5), Node(10, 2e-6, 5)},
                           {Member(1, 1, 2), Member(2, 2, 3), Member(3, 4, 3)},
                           {Support(1, "pin"), Support(4, "pin")}, std::move(nodal),
                           std::move(member), std::nullopt, "Current basic load case", "",
                           CableSpec("parabolic", {1, 2, 3, 4}, 3.0, 5.0));
}

NodalLoad down(int id, int node, double p) { return NodalLoad(id, node, 0.0, -p); }
MemberLoad member_dist(int id, int member, std::string kind, double a, double b, double w1,
                       double w2) {
    return MemberLoad(id, member, std::move(kind), a, b, 0.0, -1.0, 0.0, w1, w2);
}

std::string refusal(const StructuralModel& model) {
    try {
        mc::gather_loads(model);
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "(accepted)";
}

// ---------------------------------------------------------------------------
// Loads

TEST(GatherLoadsTest, NoLoads) {
    const mc::GatheredLoads g = mc::gather_loads(cable_model({}, {}));
    EXPECT_TRUE(g.loads.points().empty());
    EXPECT_TRUE(g.loads.dists().empty());
    EXPECT_EQ(g.direct_a, 0.0);
    EXPECT_EQ(g.direct_b, 0.0);
}

TEST(GatherLoadsTest, JointLoadsGoToTheSupportsOrBecomePoints) {
    const mc::GatheredLoads g = mc::gather_loads(
        cable_model({down(1, 1, 10), down(2, 3, 7), down(3, 2, 5), down(4, 2, 3), down(5, 4, 2),
                     down(6, 9, 1), down(7, 10, 4), NodalLoad(8, 2, 0.0, 1.5)},
                    {}));
    EXPECT_EQ(g.direct_a, 10.0 + 1.0);  // the end joint, and 1e-6 m inside
    EXPECT_EQ(g.direct_b, 2.0);
    // Ascending x, equal x by ascending value, never merged; an upward load
    // is a negative downward value.
    const std::vector<CablePoint> want = {{2e-6, 4}, {4, -1.5}, {4, 3}, {4, 5}, {6, 7}};
    EXPECT_EQ(g.loads.points(), want);
    EXPECT_TRUE(g.loads.dists().empty());
}

TEST(GatherLoadsTest, MemberLoadsAlongTheSpan) {
    const mc::GatheredLoads g = mc::gather_loads(
        cable_model({},
                    {// 2 m along member 3 from x = 10 leftward: 10 − 2·0.8 = 8.4.
                     point_load(1, 3, 2.0, 6.0),
                     // At the left support's end of the first segment: onto the support.
                     point_load(2, 1, 0.0, 4.0),
                     // At the right support's end of the last segment.
                     point_load(3, 3, 0.0, 5.0),
                     // 2 → 6 kN/m per metre of member on the right-to-left member:
                     // per horizontal metre 2/0.8 at x = 10 and 6/0.8 at x = 6.
                     member_dist(4, 3, "linear", 0.0, 5.0, 2.0, 6.0),
                     // Peak 5 on a member with c = 0.8: 6.25 per horizontal metre, q2 unread.
                     member_dist(5, 1, "parabolic", 0.0, 5.0, 5.0, 99.0),
                     // Uniform 3 on the level member 2 → 3.
                     member_dist(6, 2, "linear", 0.5, 1.5, 3.0, 3.0)}));
    ASSERT_EQ(g.loads.points().size(), 1u);
    EXPECT_NEAR(g.loads.points()[0].x, 8.4, 1e-12);
    EXPECT_EQ(g.loads.points()[0].P, 6.0);
    EXPECT_EQ(g.direct_a, 4.0);
    EXPECT_EQ(g.direct_b, 5.0);

    ASSERT_EQ(g.loads.dists().size(), 3u);
    const CableDist& lin = g.loads.dists()[0];
    EXPECT_NEAR(lin.x1, 6.0, 1e-12);
    EXPECT_NEAR(lin.x2, 10.0, 1e-12);
    EXPECT_NEAR(lin.q1, 7.5, 1e-12);
    EXPECT_NEAR(lin.q2, 2.5, 1e-12);
    EXPECT_EQ(lin.shape, "linear");
    const CableDist& par = g.loads.dists()[1];
    EXPECT_NEAR(par.x1, 0.0, 1e-12);
    EXPECT_NEAR(par.x2, 4.0, 1e-12);
    EXPECT_NEAR(par.q1, 6.25, 1e-12);
    EXPECT_NEAR(par.q2, 6.25, 1e-12);
    EXPECT_EQ(par.shape, "parabolic");
    EXPECT_EQ(g.loads.dists()[2], (CableDist{4.5, 5.5, 3.0, 3.0, "linear"}));

    // The total vertical load is kept: 4·(2.5 + 7.5)/2 = 20 on the linear
    // piece, 2/3·6.25·4 on the parabola, 3 on the uniform piece.
    EXPECT_NEAR(g.loads.force_left(10), 6.0 + 20.0 + 2.0 / 3.0 * 25.0 + 3.0, 1e-9);
}

TEST(GatherLoadsTest, RefusalsInOrder) {
    struct Case {
        const char* name;
        StructuralModel model;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"couple at the tolerance", cable_model({NodalLoad(1, 2, 0, -1, 1e-9)}, {}), "(accepted)"},
        {"couple above it", cable_model({NodalLoad(1, 2, 0, -1, 2e-9)}, {}), kMoment},
        {"couple and horizontal force", cable_model({NodalLoad(1, 2, 3.0, -1, 5.0)}, {}), kMoment},
        {"inclined joint load", cable_model({NodalLoad(1, 2, -0.5, -3.0)}, {}), kVertical},
        {"horizontal at the tolerance", cable_model({NodalLoad(1, 2, 1e-9, -3.0)}, {}),
         "(accepted)"},
        {"member couple whatever its direction",
         cable_model({}, {MemberLoad(1, 2, "moment", 1.0, std::nullopt, 1.0, 0.0, 2.0)}), kMoment},
        {"inclined member load", cable_model({}, {point_load(1, 2, 1.0, 5.0, 0.6, -0.8)}),
         kVertical},
        {"joint loads are examined first",
         cable_model({NodalLoad(1, 2, 1.0, 0.0)},
                     {MemberLoad(1, 2, "moment", 1.0, std::nullopt, 0.0, -1.0, 2.0)}),
         kVertical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.model), c.message);
    }
}

TEST(GatherLoadsTest, InputOutsideACable) {
    // A distributed load on a vertical segment has no horizontal extent.
    const StructuralModel vertical(
        {Node(1, 0, 0), Node(2, 4, -3), Node(3, 4, -5), Node(4, 10, 0)},
        {Member(1, 1, 2), Member(2, 2, 3), Member(3, 3, 4)}, {Support(1, "pin"), Support(4, "pin")},
        {}, {member_dist(1, 2, "linear", 0.0, 2.0, 1.0, 1.0)}, std::nullopt,
        "Current basic load case", "", CableSpec("parabolic", {1, 2, 3, 4}, 3.0, 5.0));
    EXPECT_THROW(mc::gather_loads(vertical), core::ValueError);
    // A load on a member the model lacks is the model's key error.
    EXPECT_THROW(mc::gather_loads(cable_model({}, {point_load(1, 42, 1.0, 1.0)})), core::KeyError);
    // No cable at all.
    const StructuralModel plain({Node(1, 0, 0), Node(2, 4, 0)}, {Member(1, 1, 2)}, {});
    EXPECT_THROW(mc::gather_loads(plain), core::ValueError);
    EXPECT_THROW(mc::geometry_issues(plain), core::ValueError);
}

// ---------------------------------------------------------------------------
// Geometry

// A cable through joints at x = xs (ids 1, 2, …) with the given supports.
StructuralModel drawn_cable(const std::vector<double>& xs, std::vector<Support> supports,
                            double sag_x) {
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<int> ids;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const int id = static_cast<int>(k) + 1;
        nodes.emplace_back(id, xs[k], k == 0 || k + 1 == xs.size() ? 0.0 : -2.0);
        ids.push_back(id);
        if (k > 0) members.emplace_back(id - 1, id - 1, id);
    }
    return StructuralModel(std::move(nodes), std::move(members), std::move(supports), {}, {},
                           std::nullopt, "Current basic load case", "",
                           CableSpec("catenary", ids, 2.0, sag_x, 1.0));
}

TEST(GeometryIssuesTest, Checks) {
    const std::vector<Support> pins = {Support(1, "pin"), Support(4, "pin")};
    struct Case {
        const char* name;
        StructuralModel model;
        std::vector<std::string> issues;
    };
    const std::vector<Case> cases = {
        {"sound cable", drawn_cable({0, 4, 8, 12}, pins, 6), {}},
        {"joints at the same x", drawn_cable({0, 8, 8, 12}, pins, 6), {kOrder}},
        {"roller at the right end",
         drawn_cable({0, 4, 8, 12}, {Support(1, "pin"), Support(4, "roller")}, 6),
         {kHinges}},
        {"third support inside",
         drawn_cable({0, 4, 8, 12}, {Support(1, "pin"), Support(2, "pin"), Support(4, "pin")}, 6),
         {kHinges}},
        {"left end unsupported", drawn_cable({0, 4, 8, 12}, {Support(4, "pin")}, 6), {kHinges}},
        {"support off the cable",
         drawn_cable({0, 4, 8, 12}, {Support(1, "pin"), Support(4, "pin"), Support(7, "pin")}, 6),
         {kHinges}},
        {"a later support replaces an earlier one",
         drawn_cable({0, 4, 8, 12}, {Support(1, "pin"), Support(4, "roller"), Support(4, "pin")},
                     6),
         {}},
        {"sag at the left support", drawn_cable({0, 4, 8, 12}, pins, 0), {kSag}},
        {"sag at the right support", drawn_cable({0, 4, 8, 12}, pins, 12), {kSag}},
        {"sag just inside", drawn_cable({0, 4, 8, 12}, pins, 11.9), {}},
        {"everything wrong",
         drawn_cable({0, 8, 4, 12}, {Support(1, "fixed")}, 13),
         {kOrder, kHinges, kSag}},
        {"last joint left of the first", drawn_cable({12, 8, 4, 0}, pins, 6), {kOrder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mc::geometry_issues(c.model), c.issues);
    }
}

TEST(GeometryIssuesTest, CableWithoutJoints) {
    const StructuralModel empty({Node(1, 0, 0)}, {}, {Support(1, "pin")}, {}, {}, std::nullopt,
                                "Current basic load case", "", CableSpec("parabolic", {}, 1, 1));
    EXPECT_EQ(mc::geometry_issues(empty),
              std::vector<std::string>{"The cable has no joints. Insert the cable again."});
    EXPECT_THROW(mc::gather_loads(empty), core::ValueError);
}

// ---------------------------------------------------------------------------
// Method entry

const engine::types::Classification kCable = test_support::classification("cable");

// A cable of span 80 between pins at joint 1 (x 0) and joint 5 (x 80, `rise`
// higher), joints every 20 m drawn on the parabola with sag 5 at mid-span
// (the cable's own sag `sag`),
// members 1 → 2 … 4 → 5, the last drawn from right to left.
StructuralModel span80(const std::string& kind, double w, double rise = 0.0,
                       std::vector<NodalLoad> loads = {}, double sag = 5.0) {
    std::vector<Node> nodes;
    for (int k = 0; k <= 4; ++k) {
        const double x = 20.0 * k;
        nodes.emplace_back(k + 1, 100 + x, 50 + rise * x / 80 - 20.0 * x * (80 - x) / 6400);
    }
    return StructuralModel(
        nodes, {Member(1, 1, 2), Member(2, 2, 3), Member(3, 3, 4), Member(4, 5, 4)},
        {Support(1, "pin"), Support(5, "pin")}, std::move(loads), {}, std::nullopt, "Case 7", "",
        CableSpec(kind, {1, 2, 3, 4, 5}, sag, 40.0, w));
}

TEST(CableMethodTest, ParabolicCableUnderUniformLoad) {
    const StructuralModel m = span80("parabolic", 10.0);
    const solver::result::AnalysisResult r = mc::solve(m, kCable, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.primary_method, "cable_analysis");
    EXPECT_EQ(r.structure_type, "cable");
    EXPECT_EQ(r.load_case_name, "Case 7");
    // H = wL²/8d = 1600, V = 400 at each support.
    ASSERT_EQ(r.reactions.size(), 4u);
    EXPECT_EQ(r.reactions[0].node, 1);
    EXPECT_EQ(r.reactions[0].component, "Rx");
    EXPECT_NEAR(r.reactions[0].value, -1600.0, 1e-9);
    EXPECT_NEAR(r.reactions[1].value, 400.0, 1e-9);
    EXPECT_EQ(r.reactions[2].node, 5);
    EXPECT_NEAR(r.reactions[2].value, 1600.0, 1e-9);
    EXPECT_NEAR(r.reactions[3].value, 400.0, 1e-9);
    EXPECT_TRUE(r.end_forces.empty());
    EXPECT_TRUE(r.fields.empty());
    EXPECT_FALSE(r.displacements.has_value());

    const mc::CableRecord rec = mc::CableRecord::from_value(r.record);
    EXPECT_EQ(rec.kind, "parabolic");
    EXPECT_EQ(rec.span, 80.0);
    EXPECT_NEAR(rec.T_max, 1649.242, 1e-3);
    EXPECT_EQ(rec.T_max_x, 0.0);
    EXPECT_NEAR(rec.T_a, rec.T_b, 1e-9);
    EXPECT_NEAR(rec.length, 80.826, 5e-4);
    EXPECT_NEAR(rec.low_x, 40.0, 1e-9);
    EXPECT_NEAR(rec.low_y, -5.0, 1e-9);
    EXPECT_NEAR(rec.total_down, 800.0, 1e-9);
    EXPECT_NEAR(rec.moment_a, 10.0 * 80 * 80 / 2, 1e-9);
    EXPECT_NEAR(rec.sag_found, 5.0, 1e-9);
    EXPECT_NEAR(rec.reshaped, 0.0, 1e-9);
    EXPECT_FALSE(rec.has_other_loads);
    ASSERT_TRUE(rec.beam);
    EXPECT_NEAR(rec.beam->M0, 8000.0, 1e-9);
    // Joint at the quarter point: 3.75 below the chord.
    ASSERT_EQ(rec.rows.size(), 5u);
    EXPECT_EQ(rec.rows[1].node, 2);
    EXPECT_EQ(rec.rows[1].x, 20.0);
    EXPECT_NEAR(rec.rows[1].y, -3.75, 1e-9);
    EXPECT_NEAR(rec.rows[1].drawn_y, -3.75, 1e-9);
    // Segments in cable order; the tension of a segment at its mid-station,
    // x 10: V = 400 − 10·10.
    ASSERT_EQ(rec.segments.size(), 4u);
    EXPECT_EQ(rec.segments[3], (mc::CableSegmentRow{4, rec.segments[3].T, 4, 5}));
    EXPECT_NEAR(rec.segments[0].T, std::hypot(1600.0, 300.0), 1e-9);
    EXPECT_EQ(r.axial.at(1), rec.segments[0].T);
    EXPECT_EQ(r.axial.keys(), (std::vector<int>{1, 2, 3, 4}));
    // The curve is in model coordinates.
    EXPECT_EQ(rec.curve.front(), (std::pair<double, double>{100.0, 50.0}));
    EXPECT_NEAR(rec.curve.back().first, 180.0, 1e-9);

    const std::vector<std::string> keys{"kind",       "span",     "rise",
                                        "sag",        "sag_x",    "w",
                                        "H",          "V_a",      "V_b",
                                        "direct_a",   "direct_b", "T_a",
                                        "T_b",        "T_max",    "T_max_x",
                                        "length",     "low_x",    "low_y",
                                        "rows",       "segments", "beam",
                                        "total_down", "moment_a", "sag_found",
                                        "curve",      "reshaped", "has_other_loads"};
    EXPECT_EQ(r.record.as_map().keys(), keys);
    EXPECT_EQ(mc::CableRecord::from_value(r.record).to_value().as_map(), r.record.as_map());
}

TEST(CableMethodTest, ClosureOfInclinedAndLoadedCables) {
    struct Case {
        const char* name;
        StructuralModel model;
    };
    const std::vector<Case> cases = {
        {"parabolic inclined", span80("parabolic", 10.0, 4.0)},
        {"parabolic with a joint load", span80("parabolic", 10.0, 0.0, {NodalLoad(1, 2, 0, -50)})},
        {"catenary", span80("catenary", 0.5)},
        {"catenary inclined with a joint load",
         span80("catenary", 0.5, 4.0, {NodalLoad(1, 3, 0, -20)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const solver::result::AnalysisResult r = mc::solve(c.model, kCable, {});
        const mc::CableRecord rec = mc::CableRecord::from_value(r.record);
        EXPECT_NEAR(r.reactions[0].value + r.reactions[2].value, 0.0, 1e-12);
        EXPECT_NEAR(rec.V_a + rec.V_b, rec.total_down, 1e-6);
        EXPECT_NEAR(rec.V_b * rec.span - rec.H * rec.rise, rec.moment_a, 1e-4);
        EXPECT_NEAR(rec.sag_found, rec.sag, 1e-7);
        EXPECT_EQ(rec.beam.has_value(), rec.kind == "parabolic");
    }
    // The catenary of the brief: T_max = H + w·f at the supports.
    const mc::CableRecord cat = mc::CableRecord::from_value(
        mc::solve(span80("catenary", 0.5, 0.0, {}, 8.0), kCable, {}).record);
    EXPECT_NEAR(cat.H, 50.653, 1e-3);
    EXPECT_NEAR(cat.V_a, 20.524, 1e-3);
    EXPECT_NEAR(cat.T_max, 54.653, 1e-3);
    EXPECT_NEAR(cat.length, 82.095, 1e-3);
    EXPECT_NEAR(cat.total_down, 0.5 * cat.length, 1e-12);
    // Drawn on a parabola, the joints move to the catenary.
    EXPECT_GT(cat.reshaped, 1e-3);
    // Right support 4 m higher under the parabola: V_A 320, V_B 480.
    const mc::CableRecord inc =
        mc::CableRecord::from_value(mc::solve(span80("parabolic", 10.0, 4.0), kCable, {}).record);
    EXPECT_NEAR(inc.V_a, 320.0, 1e-9);
    EXPECT_NEAR(inc.V_b, 480.0, 1e-9);
    EXPECT_NEAR(inc.T_a, 1631.686, 1e-3);
    EXPECT_NEAR(inc.T_b, 1670.449, 1e-3);
}

TEST(CableMethodTest, JointLoadsAndLoadsOnTheSupports) {
    // 50 kN on joint 3 (mid-span) and 30 kN on the left support.
    const StructuralModel m =
        span80("parabolic", 10.0, 0.0, {NodalLoad(1, 3, 0, -50), NodalLoad(2, 1, 0, -30)});
    const solver::result::AnalysisResult r = mc::solve(m, kCable, {});
    const mc::CableRecord rec = mc::CableRecord::from_value(r.record);
    EXPECT_EQ(rec.direct_a, 30.0);
    EXPECT_NEAR(rec.V_a, 425.0, 1e-9);
    EXPECT_NEAR(r.reactions[1].value, 455.0, 1e-9);
    EXPECT_NEAR(rec.total_down, 850.0, 1e-9);
    EXPECT_TRUE(rec.has_other_loads);
    // At the loaded joint the heavier side counts: |V| = 25 on either side.
    EXPECT_NEAR(rec.rows[2].T, std::hypot(rec.H, 25.0), 1e-9);
    // A load on a support alone is no other load.
    const StructuralModel only_support = span80("parabolic", 10.0, 0.0, {NodalLoad(1, 5, 0, -30)});
    const mc::CableRecord s =
        mc::CableRecord::from_value(mc::solve(only_support, kCable, {}).record);
    EXPECT_FALSE(s.has_other_loads);
    EXPECT_EQ(s.direct_b, 30.0);
    EXPECT_NEAR(s.total_down, 800.0, 1e-9);
}

TEST(CableMethodTest, MemberChain) {
    // Two members between joints 2 and 3: the later one is the chain's.
    const StructuralModel base = span80("parabolic", 10.0);
    std::vector<Member> members = base.members();
    members.emplace_back(9, 3, 2);
    const StructuralModel doubled(base.nodes(), members, base.supports(), {}, {}, std::nullopt, "",
                                  "", base.cable());
    std::vector<int> ids;
    for (const Member& mm : mc::_chain_members(doubled)) ids.push_back(mm.id());
    EXPECT_EQ(ids, (std::vector<int>{1, 9, 3, 4}));
    const solver::result::AnalysisResult r = mc::solve(doubled, kCable, {});
    EXPECT_FALSE(r.axial.contains(2));
    EXPECT_TRUE(r.axial.contains(9));

    // A gap in the chain names the pair.
    members = base.members();
    members.erase(members.begin() + 1);
    const StructuralModel broken(base.nodes(), members, base.supports(), {}, {}, std::nullopt, "",
                                 "", base.cable());
    try {
        mc::_chain_members(broken);
        FAIL() << "accepted";
    } catch (const core::KeyError& e) {
        EXPECT_NE(std::string(e.what()).find("2 and 3"), std::string::npos) << e.what();
    }
}

TEST(CableMethodTest, RefusalsOfTheSolverReachTheCaller) {
    const StructuralModel none = span80("parabolic", 0.0);
    EXPECT_THROW(mc::solve(none, kCable, {}), core::ValueError);
    const StructuralModel up = span80("parabolic", 0.0, 0.0, {NodalLoad(1, 3, 0, 10)});
    try {
        mc::solve(up, kCable, {});
        FAIL() << "accepted";
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), solver::cable::MSG_TENSION);
    }
}

}  // namespace
