// The cable of a structural model: its loads for the cable solver and the
// check of its drawn geometry.
#include "solver/methods/cable.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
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
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 4, -3), Node(3, 6, -3), Node(4, 10, 0), Node(9, 1e-6, 5),
         Node(10, 2e-6, 5)},
        {Member(1, 1, 2), Member(2, 2, 3), Member(3, 4, 3)}, {Support(1, "pin"), Support(4, "pin")},
        std::move(nodal), std::move(member), std::nullopt, "Current basic load case", "",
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
    const mc::GatheredLoads g = mc::gather_loads(cable_model(
        {down(1, 1, 10), down(2, 3, 7), down(3, 2, 5), down(4, 2, 3), down(5, 4, 2),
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
    const mc::GatheredLoads g = mc::gather_loads(cable_model(
        {},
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
         cable_model({}, {MemberLoad(1, 2, "moment", 1.0, std::nullopt, 1.0, 0.0, 2.0)}),
         kMoment},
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
    EXPECT_THROW(mc::gather_loads(cable_model({}, {point_load(1, 42, 1.0, 1.0)})),
                 core::KeyError);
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
         drawn_cable({0, 4, 8, 12}, {Support(1, "pin"), Support(4, "roller")}, 6), {kHinges}},
        {"third support inside",
         drawn_cable({0, 4, 8, 12}, {Support(1, "pin"), Support(2, "pin"), Support(4, "pin")},
                     6),
         {kHinges}},
        {"left end unsupported", drawn_cable({0, 4, 8, 12}, {Support(4, "pin")}, 6), {kHinges}},
        {"support off the cable",
         drawn_cable({0, 4, 8, 12}, {Support(1, "pin"), Support(4, "pin"), Support(7, "pin")},
                     6),
         {kHinges}},
        {"a later support replaces an earlier one",
         drawn_cable({0, 4, 8, 12}, {Support(1, "pin"), Support(4, "roller"), Support(4, "pin")},
                     6),
         {}},
        {"sag at the left support", drawn_cable({0, 4, 8, 12}, pins, 0), {kSag}},
        {"sag at the right support", drawn_cable({0, 4, 8, 12}, pins, 12), {kSag}},
        {"sag just inside", drawn_cable({0, 4, 8, 12}, pins, 11.9), {}},
        {"everything wrong", drawn_cable({0, 8, 4, 12}, {Support(1, "fixed")}, 13),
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

}  // namespace
