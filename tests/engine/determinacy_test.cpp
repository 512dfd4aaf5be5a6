#include "engine/determinacy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/structures.hpp"

namespace {

using engine::determinacy::determinacy;
using engine::determinacy::release_count;
using model::structure::Member;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using test_support::member;

struct Expect {
    int r, m, j, h, degree, external, internal;
};

void expect_counts(const engine::types::Determinacy& d, const Expect& e) {
    EXPECT_EQ(d.r(), e.r);
    EXPECT_EQ(d.m(), e.m);
    EXPECT_EQ(d.j(), e.j);
    EXPECT_EQ(d.h(), e.h);
    EXPECT_EQ(d.degree(), e.degree);
    EXPECT_EQ(d.external(), e.external);
    EXPECT_EQ(d.internal(), e.internal);
}

// Beam of `n` spans of 5 m along x, joints 1..n+1.
std::vector<Node> beam_nodes(int n) {
    std::vector<Node> out;
    for (int k = 0; k <= n; ++k) out.emplace_back(k + 1, 5.0 * k, 0.0);
    return out;
}

TEST(Determinacy, TextbookBeamsAndFrames) {
    struct Case {
        const char* name;
        StructuralModel model;
        Expect expect;
    };
    const std::vector<Case> cases{
        {"simply supported beam",
         StructuralModel(beam_nodes(1), {member(1, 1, 2)},
                         {Support(1, "pin"), Support(2, "roller")}),
         {3, 1, 2, 0, 0, 0, 0}},
        {"cantilever",
         StructuralModel(beam_nodes(1), {member(1, 1, 2)}, {Support(1, "fixed")}),
         {3, 1, 2, 0, 0, 0, 0}},
        {"propped cantilever",
         StructuralModel(beam_nodes(1), {member(1, 1, 2)},
                         {Support(1, "fixed"), Support(2, "roller")}),
         {4, 1, 2, 0, 1, 1, 0}},
        {"fixed-fixed beam",
         StructuralModel(beam_nodes(1), {member(1, 1, 2)},
                         {Support(1, "fixed"), Support(2, "fixed")}),
         {6, 1, 2, 0, 3, 3, 0}},
        {"two-span beam on a pin and two rollers",
         StructuralModel(beam_nodes(2), {member(1, 1, 2), member(2, 2, 3)},
                         {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}),
         {4, 2, 3, 0, 1, 1, 0}},
        {"beam on two rollers (too few restraints)",
         StructuralModel(beam_nodes(1), {member(1, 1, 2)},
                         {Support(1, "roller"), Support(2, "roller")}),
         {2, 1, 2, 0, -1, 0, -1}},
        {"fixed-base portal",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {member(1, 1, 2), member(2, 2, 3), member(3, 4, 3)},
                         {Support(1, "fixed"), Support(4, "fixed")}),
         {6, 3, 4, 0, 3, 3, 0}},
        {"three-hinged portal (crown hinge)",
         StructuralModel(
             {Node(1, 0, 0), Node(2, 0, 4), Node(3, 3, 5), Node(4, 6, 4), Node(5, 6, 0)},
             {member(1, 1, 2), member(2, 2, 3, false, true), member(3, 3, 4, true, false),
              member(4, 5, 4)},
             {Support(1, "pin"), Support(5, "pin")}),
         {4, 4, 5, 1, 0, 1, -1}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        expect_counts(determinacy(tc.model, "frame"), tc.expect);
        expect_counts(determinacy(tc.model, "beam"), tc.expect);
    }
}

TEST(Determinacy, FormulaTextsUseTheMinusSignAndAHyphenForNegativeNumbers) {
    const StructuralModel ss(beam_nodes(1), {member(1, 1, 2)},
                             {Support(1, "pin"), Support(2, "roller")});
    EXPECT_EQ(determinacy(ss, "beam").formula(),
              "r + 3m \u2212 3j \u2212 h = 3 + 3(1) \u2212 3(2) \u2212 0 = 0");

    const StructuralModel hinged(beam_nodes(2),
                                 {member(1, 1, 2, false, true), member(2, 2, 3, true)},
                                 {Support(1, "pin"), Support(3, "roller")});
    const auto d = determinacy(hinged, "beam");
    expect_counts(d, {3, 2, 3, 1, -1, 0, -1});
    EXPECT_EQ(d.formula(), "r + 3m \u2212 3j \u2212 h = 3 + 3(2) \u2212 3(3) \u2212 1 = -1");

    const StructuralModel tri({Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 3)},
                              {member(1, 1, 2), member(2, 2, 3), member(3, 3, 1)},
                              {Support(1, "pin"), Support(2, "roller")});
    EXPECT_EQ(determinacy(tri, "truss").formula(), "m + r \u2212 2j = 3 + 3 \u2212 2(3) = 0");
}

TEST(ReleaseCount, RulesAtEachKindOfJoint) {
    struct Case {
        const char* name;
        StructuralModel model;
        int h;
    };
    const std::vector<Case> cases{
        {"hinge: both ends released at a joint of two ends count once",
         StructuralModel(beam_nodes(2), {member(1, 1, 2, false, true), member(2, 2, 3, true)},
                         {Support(1, "pin"), Support(3, "roller")}),
         1},
        {"hinge: one of the two ends released",
         StructuralModel(beam_nodes(2), {member(1, 1, 2, false, true), member(2, 2, 3)},
                         {Support(1, "pin"), Support(3, "roller")}),
         1},
        {"release at the fixed support counts even for a single member",
         StructuralModel(beam_nodes(1), {member(1, 1, 2, true)},
                         {Support(1, "fixed"), Support(2, "roller")}),
         1},
        {"releases at a pin, a roller and a free end add nothing",
         StructuralModel(beam_nodes(2),
                         {member(1, 1, 2, true, false), member(2, 2, 3, false, true)},
                         {Support(1, "pin"), Support(2, "roller")}),
         0},
        {"fixed support whose moment is released is no moment restraint",
         StructuralModel(beam_nodes(1), {member(1, 1, 2, true)},
                         {Support(1, "fixed", 90.0, {"Mz"}), Support(2, "roller")}),
         0},
        {"truss-role member meeting two rigid members at a free joint",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 3, 0)},
                         {member(1, 1, 2), member(2, 2, 3), member(3, 4, 2, false, false, "truss")},
                         {Support(1, "fixed"), Support(3, "pin"), Support(4, "pin")}),
         1},
        {"three released ends at a free joint of three members count two",
         StructuralModel(
             {Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0), Node(4, 5, 5)},
             {member(1, 1, 2, false, true), member(2, 2, 3, true), member(3, 2, 4, true)},
             {Support(1, "fixed"), Support(3, "fixed"), Support(4, "fixed")}),
         2},
        {"member whose two ends name one joint gives two ends there",
         StructuralModel({Node(1, 0, 0), Node(2, 5, 0)},
                         {member(1, 1, 2), member(2, 2, 2, true, true)},
                         {Support(1, "pin"), Support(2, "roller")}),
         2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(release_count(tc.model), tc.h);
        EXPECT_EQ(determinacy(tc.model, "frame").h(), tc.h);
    }
}

TEST(Determinacy, FixedSupportWithReleasedMomentCountsTwo) {
    const StructuralModel m(beam_nodes(1), {member(1, 1, 2)},
                            {Support(1, "fixed", 90.0, {"Mz"}), Support(2, "roller")});
    expect_counts(determinacy(m, "beam"), {3, 1, 2, 0, 0, 0, 0});
}

TEST(Determinacy, TrussCounts) {
    const std::vector<Node> tri_nodes{Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 3)};
    const std::vector<Member> tri{member(1, 1, 2), member(2, 2, 3), member(3, 3, 1)};

    const StructuralModel pin_roller(tri_nodes, tri, {Support(1, "pin"), Support(2, "roller")});
    expect_counts(determinacy(pin_roller, "truss"), {3, 3, 3, 0, 0, 0, 0});

    // A fixed support counts two components in a truss, three in a frame.
    const StructuralModel fixed_roller(tri_nodes, tri,
                                       {Support(1, "fixed"), Support(2, "roller")});
    expect_counts(determinacy(fixed_roller, "truss"), {3, 3, 3, 0, 0, 0, 0});
    EXPECT_EQ(determinacy(fixed_roller, "frame").r(), 4);

    // Fewer than three reactions: external is held at 0, internal is m − (2j − 3).
    const StructuralModel one_pin(tri_nodes, tri, {Support(1, "pin")});
    expect_counts(determinacy(one_pin, "truss"), {2, 3, 3, 0, -1, 0, 0});

    // End releases play no part in a truss count.
    const StructuralModel released(tri_nodes,
                                   {member(1, 1, 2, true, true), member(2, 2, 3, true, true),
                                    member(3, 3, 1, true, true)},
                                   {Support(1, "fixed"), Support(2, "roller")});
    EXPECT_EQ(determinacy(released, "truss").h(), 0);

    // Type text compared exactly: "Truss" takes the general formula.
    EXPECT_EQ(determinacy(fixed_roller, "Truss").r(), 4);

    // Pratt truss, 4 panels of 3 m, height 3 m: 13 members, 8 joints, pin + roller.
    std::vector<Node> nodes;
    for (int k = 0; k <= 4; ++k) nodes.emplace_back(k + 1, 3.0 * k, 0.0);   // 1..5 bottom
    for (int k = 1; k <= 3; ++k) nodes.emplace_back(k + 5, 3.0 * k, 3.0);   // 6..8 top
    const std::vector<Member> pratt{
        member(1, 1, 2),  member(2, 2, 3),  member(3, 3, 4),  member(4, 4, 5),    // bottom chord
        member(5, 6, 7),  member(6, 7, 8),                                  // top chord
        member(7, 1, 6),  member(8, 8, 5),                                  // end posts
        member(9, 2, 6),  member(10, 3, 7), member(11, 4, 8),                  // verticals
        member(12, 6, 3), member(13, 8, 3),                                 // diagonals
    };
    const StructuralModel pratt_model(nodes, pratt, {Support(1, "pin"), Support(5, "roller")});
    const auto d = determinacy(pratt_model, "truss");
    expect_counts(d, {3, 13, 8, 0, 0, 0, 0});
    EXPECT_EQ(d.formula(), "m + r \u2212 2j = 13 + 3 \u2212 2(8) = 0");
}

TEST(Determinacy, SupportsAndJointsThatNoMemberUsesAreNotCounted) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 5, 0), Node(3, 9, 9)}, {member(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller"), Support(3, "fixed"),
                             Support(42, "fixed")});
    expect_counts(determinacy(m, "beam"), {3, 1, 2, 0, 0, 0, 0});

    // A member end naming a missing joint adds no joint but the member counts.
    const StructuralModel dangling({Node(1, 0, 0), Node(2, 5, 0)},
                                   {member(1, 1, 2), member(2, 2, 7)},
                                   {Support(1, "pin"), Support(2, "roller")});
    const auto d = determinacy(dangling, "beam");
    EXPECT_EQ(d.m(), 2);
    EXPECT_EQ(d.j(), 2);

    // Two supports at one used joint both add.
    const StructuralModel doubled(beam_nodes(1), {member(1, 1, 2)},
                                  {Support(1, "pin"), Support(1, "roller"), Support(2, "roller")});
    EXPECT_EQ(determinacy(doubled, "beam").r(), 4);
}

TEST(Determinacy, ModelWithoutSupportsOrMembers) {
    const StructuralModel free(beam_nodes(1), {member(1, 1, 2)}, {});
    expect_counts(determinacy(free, "beam"), {0, 1, 2, 0, -3, 0, -3});
    const StructuralModel empty({}, {}, {});
    expect_counts(determinacy(empty, "frame"), {0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(determinacy(empty, "truss").internal(), 3);
}

}  // namespace
