// The part of a structure a member's figure shows, worked out by hand on
// two small scenes: the joints within reach of the member and the members
// between them with their loads, supports and reactions, and the rest of
// the structure cut at the figure's window; and, where too many joints lie
// within reach, the nearest of them.
#include "solution/member_surroundings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "solution/scene_keys.hpp"

namespace {

namespace K = solution::scene_keys;
using core::Value;
using List = Value::List;
using Map = Value::Map;
using solution::scenes::MemberSurroundings;

struct Sketch {
    List nodes, members, supports, loads, reactions;
    void joint(const std::string& key, double x, double y) {
        nodes.emplace_back(Map{{K::KEY, Value(key)}, {K::ID, Value(static_cast<std::int64_t>(nodes.size() + 1))},
                               {K::X, Value(x)}, {K::Y, Value(y)}});
    }
    void member(const std::string& key, const std::string& i, const std::string& j) {
        members.emplace_back(Map{{K::KEY, Value(key)}, {K::ID, Value(static_cast<std::int64_t>(members.size() + 1))},
                                 {K::I, Value(i)}, {K::J, Value(j)}, {K::RELEASE_I, Value(false)},
                                 {K::RELEASE_J, Value(false)}, {K::STYLE, Value(K::STYLE_NORMAL)}});
    }
    solution::schema::FigureScene scene() const {
        return solution::schema::FigureScene(Map{{K::NODES, Value(nodes)},
                                                 {K::MEMBERS, Value(members)},
                                                 {K::SUPPORTS, Value(supports)},
                                                 {K::LOADS, Value(loads)},
                                                 {K::REACTIONS, Value(reactions)},
                                                 {K::DIMENSIONS, Value(List{})},
                                                 {K::HIGHLIGHTS, Value(List{})}});
    }
};

std::vector<std::string> keys(const solution::schema::FigureScene& scene, const char* list) {
    std::vector<std::string> out;
    for (const Value& v : scene.get(list).as_list()) out.push_back(v.get(K::KEY).as_text());
    return out;
}

std::vector<std::pair<double, double>> ends(const Value& segment) {
    return {{segment.at(0).at(0).as_number(), segment.at(0).at(1).as_number()},
            {segment.at(1).at(0).as_number(), segment.at(1).at(1).as_number()}};
}

// Four 4 m members in a row, A to E, and a brace from (2, -10) to (10, 10)
// that passes between B and C without a joint there.  Member BC reaches
// 4 m (its length and its neighbours'): A, B, C and D lie within it, so
// AB, BC and CD are drawn; the window is their box grown by 0.4 × 4 =
// 1.6 m, x from -1.6 to 13.6 and y from -1.6 to 1.6.  DE is cut at
// x = 13.6; the brace (x = 2 + 8t, y = -10 + 20t) enters at y = -1.6, t =
// 0.42, x = 5.36 and leaves at y = 1.6, t = 0.58, x = 6.64.
TEST(MemberSurroundings, DrawsTheMembersWithinReachAndCutsTheRestAtTheWindow) {
    Sketch s;
    for (const auto& [key, x] : {std::pair{"A", 0.0}, {"B", 4.0}, {"C", 8.0}, {"D", 12.0}, {"E", 16.0}})
        s.joint(key, x, 0.0);
    s.joint("F", 2.0, -10.0);
    s.joint("G", 10.0, 10.0);
    s.member("AB", "A", "B");
    s.member("BC", "B", "C");
    s.member("CD", "C", "D");
    s.member("DE", "D", "E");
    s.member("FG", "F", "G");
    for (const char* at : {"A", "E"}) {
        s.supports.emplace_back(Map{{K::NODE, Value(at)}, {K::KIND, Value("pin")}});
        s.reactions.emplace_back(Map{{K::KEY, Value(std::string("reaction:") + at + ":y")}, {K::NODE, Value(at)}});
    }
    s.loads.emplace_back(Map{{K::KEY, Value("load:m1")}, {K::MEMBER, Value("BC")}});
    s.loads.emplace_back(Map{{K::KEY, Value("load:m2")}, {K::MEMBER, Value("DE")}});
    s.loads.emplace_back(Map{{K::KEY, Value("load:n1")}, {K::NODE, Value("D")}});
    s.loads.emplace_back(Map{{K::KEY, Value("load:n2")}, {K::NODE, Value("E")}});

    const MemberSurroundings parts(s.scene());
    const auto scene = parts.around("BC");
    EXPECT_EQ(keys(scene, K::NODES), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(keys(scene, K::MEMBERS), (std::vector<std::string>{"AB", "BC", "CD"}));
    EXPECT_EQ(keys(scene, K::LOADS), (std::vector<std::string>{"load:m1", "load:n1"}));
    EXPECT_EQ(keys(scene, K::REACTIONS), (std::vector<std::string>{"reaction:A:y"}));
    ASSERT_EQ(scene.get(K::SUPPORTS).size(), 1u);
    EXPECT_EQ(scene.get(K::SUPPORTS).at(0).get(K::NODE), Value("A"));

    const List& around = scene.get(K::SURROUNDINGS).as_list();
    ASSERT_EQ(around.size(), 2u);
    const std::vector<std::vector<std::pair<double, double>>> expected{{{12.0, 0.0}, {13.6, 0.0}},
                                                                       {{5.36, -1.6}, {6.64, 1.6}}};
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t e = 0; e < 2; ++e) {
            EXPECT_NEAR(ends(around[k])[e].first, expected[k][e].first, 1e-9) << k << " " << e;
            EXPECT_NEAR(ends(around[k])[e].second, expected[k][e].second, 1e-9) << k << " " << e;
        }
    // The entries the part does not change stay shared with the whole.
    EXPECT_EQ(scene.keys(), (std::vector<std::string>{K::NODES, K::MEMBERS, K::SUPPORTS, K::LOADS, K::REACTIONS,
                                                      K::DIMENSIONS, K::HIGHLIGHTS, K::SURROUNDINGS}));
    EXPECT_THROW((void)parts.around("XY"), core::KeyError);
}

// A row of 0.5 m members from x = 0 to 40 m with a 30 m post at its left
// end: the first member reaches 30 m, within which lie 62 joints of the row
// and the post's top.  The 48 nearest are drawn, x = 0 to 23.5 m, with the
// 47 members between them; the window, their box grown by 0.4 × 30 = 12 m,
// cuts the row at x = 35.5 (24 members beyond 23.5 m) and the post at y = 12.
TEST(MemberSurroundings, ShowsTheNearestJointsWhereTooManyLieWithinReach) {
    Sketch s;
    for (int k = 0; k <= 80; ++k) s.joint("J" + std::to_string(k), 0.5 * k, 0.0);
    s.joint("T", 0.0, 30.0);
    for (int k = 0; k < 80; ++k) s.member("M" + std::to_string(k), "J" + std::to_string(k), "J" + std::to_string(k + 1));
    s.member("POST", "J0", "T");

    const auto scene = MemberSurroundings(s.scene()).around("M0");
    const std::vector<std::string> joints = keys(scene, K::NODES);
    ASSERT_EQ(joints.size(), MemberSurroundings::MOST_JOINTS);
    EXPECT_EQ(joints.front(), "J0");
    EXPECT_EQ(joints.back(), "J47");
    EXPECT_EQ(scene.get(K::MEMBERS).size(), 47u);
    const List& around = scene.get(K::SURROUNDINGS).as_list();
    ASSERT_EQ(around.size(), 25u);
    double reach_x = 0.0, reach_y = 0.0;
    for (const Value& segment : around)
        for (const auto& [x, y] : ends(segment)) reach_x = std::max(reach_x, x), reach_y = std::max(reach_y, y);
    EXPECT_NEAR(reach_x, 35.5, 1e-9);
    EXPECT_NEAR(reach_y, 12.0, 1e-9);
}

}  // namespace
