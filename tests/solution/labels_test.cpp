#include "solution/labels.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "model/structure.hpp"

namespace {

using namespace solution::labels;
namespace ms = model::structure;

ms::StructuralModel make_model(std::vector<ms::Node> nodes, std::vector<ms::Member> members,
                               std::vector<ms::Support> supports) {
    return ms::StructuralModel(std::move(nodes), std::move(members), std::move(supports));
}

TEST(Labels, LettersAreBijectiveBase26) {
    const std::vector<std::pair<std::int64_t, const char*>> cases = {
        {0, "A"}, {1, "B"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"},
        {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}, {18278, "AAAA"},
    };
    for (const auto& [index, expected] : cases) EXPECT_EQ(letters(index), expected) << index;
    EXPECT_THROW(letters(-1), core::ValueError);
    EXPECT_FALSE(letters(std::numeric_limits<std::int64_t>::max()).empty());
}

TEST(Labels, SimplySupportedBeamLettersSupportsFirst) {
    // Joints at x = 0, 3, 6 (ids 1, 2, 3); supports at the two ends.
    const auto model = make_model({{1, 0, 0}, {2, 3, 0}, {3, 6, 0}},
                                  {{10, 1, 2}, {11, 2, 3}},
                                  {{1, "pin"}, {3, "roller"}});
    const Labels labels = make_labels(model);
    EXPECT_EQ(labels.n(1), "A");
    EXPECT_EQ(labels.n(3), "B");
    EXPECT_EQ(labels.n(2), "C");
    EXPECT_EQ(labels.m(10), "AC");
    EXPECT_EQ(labels.m(11), "BC");  // member from C to B is still BC
    // Lettering order is the map order.
    EXPECT_EQ(labels.node.keys(), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(labels.member.keys(), (std::vector<int>{10, 11}));
}

TEST(Labels, OrderByRoundedXThenYThenModelOrder) {
    // Supported: (0,4), (0,0), (-2,9) -> (-2,9) first, then y = 0, then y = 4.
    // Unsupported: x = 1 + 1e-10 and x = 1 round to the same x; y decides,
    // and with equal y the model order stays.
    const auto model = make_model(
        {{1, 0, 4}, {2, 0, 0}, {3, -2, 9}, {4, 1.0 + 1e-10, 0}, {5, 1.0, -1},
         {6, 1.0, 0}, {7, 50, 50}},
        {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}, {5, 5, 6}, {6, 6, 1}},
        {{1, "pin"}, {2, "pin"}, {3, "fixed"}, {7, "fixed"}});
    const Labels labels = make_labels(model);
    EXPECT_EQ(labels.n(3), "A");
    EXPECT_EQ(labels.n(2), "B");
    EXPECT_EQ(labels.n(1), "C");
    EXPECT_EQ(labels.n(5), "D");  // y = -1
    EXPECT_EQ(labels.n(4), "E");  // y = 0, earlier in the model than joint 6
    EXPECT_EQ(labels.n(6), "F");
    // A supported joint that no member uses gets no letter.
    EXPECT_FALSE(labels.node.contains(7));
    EXPECT_EQ(labels.n(7), "J7");
    EXPECT_EQ(labels.node.size(), 6u);
}

TEST(Labels, RepeatedMembersGetSubscriptsCappedAtNine) {
    std::vector<ms::Member> members;
    for (int k = 0; k < 11; ++k) members.emplace_back(100 + k, k % 2 == 0 ? 1 : 2, k % 2 == 0 ? 2 : 1);
    const auto model = make_model({{1, 0, 0}, {2, 5, 0}}, members, {});
    const Labels labels = make_labels(model);
    const std::vector<std::string> expected = {
        "AB", "AB\u2082", "AB\u2083", "AB\u2084", "AB\u2085", "AB\u2086",
        "AB\u2087", "AB\u2088", "AB\u2089", "AB\u2089", "AB\u2089"};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(labels.m(100 + k), expected[k]) << k;
}

TEST(Labels, MissingEndsAndLongLetters) {
    // 28 joints on a line: the 27th and 28th in order are AA and AB.
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    for (int k = 0; k < 28; ++k) nodes.emplace_back(k + 1, double(k), 0.0);
    for (int k = 0; k < 27; ++k) members.emplace_back(k + 1, k + 1, k + 2);
    members.emplace_back(90, 2, 27);    // B to AA
    members.emplace_back(91, 27, 26);   // AA to Z
    members.emplace_back(92, 3, 999);   // C to a missing joint
    members.emplace_back(93, 999, 27);  // missing joint to AA
    members.emplace_back(94, 998, 999);
    const auto model = make_model(nodes, members, {});
    const Labels labels = make_labels(model);
    EXPECT_EQ(labels.n(27), "AA");
    EXPECT_EQ(labels.n(28), "AB");
    // A name of two letters stands apart from the other end's: "BAA" could
    // be B–AA or BA–A.
    EXPECT_EQ(labels.m(25), "YZ");
    EXPECT_EQ(labels.m(26), "Z\u2013AA");
    EXPECT_EQ(labels.m(27), "AA\u2013AB");
    EXPECT_EQ(labels.m(90), "B\u2013AA");
    EXPECT_EQ(labels.m(91), "Z\u2013AA\u2082");
    EXPECT_EQ(labels.m(92), "?C");
    EXPECT_EQ(labels.m(93), "?\u2013AA");
    EXPECT_EQ(labels.m(94), "??");
    EXPECT_EQ(labels.m(7777), "M7777");
}

TEST(Labels, NonFiniteCoordinatesStillGetLetters) {
    // Labels are made before the model is checked, so a bad coordinate must
    // not upset the ordering.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<ms::Node> nodes = {{1, nan, 0}, {2, 3, nan}, {3, 1, 0}, {4, inf, 0},
                                   {5, -inf, 0}, {6, nan, nan}, {7, 2, 0}};
    std::vector<ms::Member> members;
    for (int k = 1; k < 7; ++k) members.emplace_back(k, k, k + 1);
    const Labels labels = make_labels(make_model(nodes, members, {}));
    ASSERT_EQ(labels.node.size(), 7u);
    EXPECT_EQ(labels.n(5), "A");  // -inf first
    EXPECT_EQ(labels.n(3), "B");
    EXPECT_EQ(labels.n(7), "C");
    EXPECT_EQ(labels.n(2), "D");  // x = 3, y NaN
    EXPECT_EQ(labels.n(4), "E");  // +inf
    EXPECT_EQ(labels.n(1), "F");  // NaN x after every number, model order kept
    EXPECT_EQ(labels.n(6), "G");
}

TEST(Labels, ModelWithoutMembers) {
    const auto model = make_model({{1, 0, 0}, {2, 1, 0}}, {}, {{1, "fixed"}});
    const Labels labels = make_labels(model);
    EXPECT_TRUE(labels.node.empty());
    EXPECT_TRUE(labels.member.empty());
    EXPECT_EQ(labels.n(1), "J1");
}

TEST(Labels, ReactionSymbols) {
    const auto model = make_model({{1, 0, 0}, {2, 4, 0}}, {{1, 1, 2}}, {{1, "pin"}});
    const Labels labels = make_labels(model);
    struct Case {
        const char* component;
        double angle;
        const char* symbol;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"Mz", 0.0, "M_{A}", "MA"},
        {"Rx", 90.0, "A_x", "Ax"},
        {"Ry", 0.0, "A_y", "Ay"},
        {"Rn", 90.0, "A_y", "Ay"},   {"Rn", 270.0, "A_y", "Ay"},
        {"Rn", -90.0, "A_y", "Ay"},  {"Rn", 89.5, "A_y", "Ay"},
        {"Rn", 90.5, "A_y", "Ay"},   {"Rn", 0.0, "A_x", "Ax"},
        {"Rn", 180.0, "A_x", "Ax"},  {"Rn", -180.0, "A_x", "Ax"},
        {"Rn", 0.5, "A_x", "Ax"},    {"Rn", 179.5, "A_x", "Ax"},
        {"Rn", 45.0, "A_n", "An"},   {"Rn", 135.0, "A_n", "An"},
        {"Rn", -45.0, "A_n", "An"},  {"Rn", 89.4, "A_n", "An"},
        {"Rn", 91.5, "A_n", "An"},   {"Rn", -0.5, "A_x", "Ax"},
        {"Rn", 1e300, "A_x", "Ax"},  // huge angles reduce exactly (1e300 is a multiple of 180)
        {"Rn", 1180591620717411303424.0, "A_n", "An"},  // 2^70 mod 180 = 124
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labels.reaction(1, c.component, c.angle), c.symbol)
            << c.component << " " << c.angle;
        EXPECT_EQ(labels.reaction_text(1, c.component, c.angle), c.text)
            << c.component << " " << c.angle;
    }
    EXPECT_EQ(labels.reaction(1, "Rn"), "A_y");  // default angle 90
    // Fallback letter for a joint without one.
    EXPECT_EQ(labels.reaction(7, "Mz"), "M_{J7}");
    EXPECT_EQ(labels.reaction(7, "Rx"), "J7_x");
    EXPECT_EQ(labels.reaction_text(7, "Mz"), "MJ7");
    EXPECT_EQ(labels.reaction_text(7, "Rx"), "J7x");
}

TEST(Labels, NonFiniteAngleFailsOnlyWhereItIsRounded) {
    const auto model = make_model({{1, 0, 0}, {2, 4, 0}}, {{1, 1, 2}}, {{1, "roller"}});
    const Labels labels = make_labels(model);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(labels.reaction(1, "Rn", nan), core::ValueError);
    EXPECT_THROW(labels.reaction(1, "Rn", inf), core::OverflowError);
    EXPECT_THROW(labels.reaction_text(1, "Rn", -inf), core::OverflowError);
    EXPECT_EQ(labels.reaction(1, "Rx", nan), "A_x");
    EXPECT_EQ(labels.reaction(1, "Mz", inf), "M_{A}");
}

}  // namespace
