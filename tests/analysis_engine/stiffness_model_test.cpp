// The SI stiffness record of a plain model and its compatibility messages.
#include "analysis_engine/stiffness_model.hpp"

#include <gtest/gtest.h>

#include "plain_models.hpp"

namespace {

using analysis_engine::build_direct_stiffness_model;
using core::Value;
using namespace plain_models;

logic::MemberProperties props(double E = 200000.0, double A = 1200.0, double I = 8e6) {
    return {logic::Material(1, "Steel", "Steel", E, 78.5),
            std::make_shared<logic::Section>(1, "S", "Custom", Value::Map{}, A, I)};
}

TEST(StiffnessModelTest, EmptyDrawing) {
    const auto [rec, messages] = build_direct_stiffness_model(plain_model({}, {}, {}), {});
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(rec, (Value::Map{{"nodes", Value::List{}}, {"members", Value::List{}}, {"supports", Value::List{}},
                               {"nodal_loads", Value::List{}}, {"member_loads", Value::List{}}}));
}

TEST(StiffnessModelTest, MembersPropertiesAndReleases) {
    Value m = plain_model({{1, 0, 0}, {2, 6, 0}, {3, 6, 4}}, {{5, 1, 2}, {6, 2, 3}, {7, 1, 3}, {8, 1, 3}},
                    {{1, "Fixed", 90.0}, {2, "Roller", 45.0}},
                    {member_udl(1, 5, 2.0, 0.0, std::nullopt), member_udl(2, 5, 2.0, 0.0, 6.0 + 1e-10)});
    m["member_releases"] = Value::Map{{"5", Value::Map{{"start", true}}},
                                      {"7", Value::Map{{"i", false}, {"start", true}, {"end", true}}}};
    std::map<std::int64_t, logic::MemberProperties> p{{5, props()}, {7, props()}, {8, props(0.0)}};
    p[6] = {logic::Material(1, "Steel", "Steel", 200000.0, 78.5), nullptr};
    const auto [rec, messages] = build_direct_stiffness_model(m, p);
    EXPECT_EQ(messages, (std::vector<std::string>{"Member 6 needs both material and section for direct stiffness.",
                                                  "Member 8 needs positive E, area, and Ixx."}));
    const Value::List& members = rec.get("members").as_list();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], (Value::Map{{"id", 5}, {"i", 1}, {"j", 2}, {"E", 2.0e11}, {"A", 0.0012}, {"I", 8e-6},
                                      {"release_i", true}, {"release_j", false}}));
    EXPECT_FALSE(members[1].get("release_i").as_bool());  // a present "i" decides
    EXPECT_TRUE(members[1].get("release_j").as_bool());
    EXPECT_EQ(rec.get("supports").at(1), (Value::Map{{"node", 2}, {"type", "Roller"}, {"angle_deg", 45.0}}));
    EXPECT_EQ(rec.get("nodes").at(2), (Value::Map{{"id", 3}, {"x", 6.0}, {"y", 4.0}}));
    EXPECT_EQ(rec.get("member_loads"), (Value::List{Value::Map{{"member", 5}, {"qy", -2000.0}},
                                                    Value::Map{{"member", 5}, {"qy", -2000.0}}}));
}

TEST(StiffnessModelTest, LoadsAndTheirMessages) {
    logic::Load angled = node_point(3, 2, 10.0, "left");
    angled.angle_global_deg = 90.0;
    logic::Load no_dir = node_point(7, 2, 10.0);
    no_dir.axis_dir.reset();
    logic::Load tri(8, "triangle", "member");
    tri.member_id = 2;
    tri.definition_id = 4;
    logic::Load loose(9, "udl", "node");
    loose.node_id = 1;
    logic::Load nowhere(10, "parabola", "member");
    nowhere.definition_id = 0;
    const Value m = plain_model({{1, 0, 0}, {2, 6, 0}, {3, 0, 4}}, {{1, 1, 2}, {2, 3, 1}}, {},
                          {node_point(1, 2, 10.0, "Down"), couple(2, "node", 3, 5.0), angled, no_dir, tri, loose,
                           member_udl(11, 2, 3.0, 0.5, std::nullopt), member_udl(12, 1, 3.0, std::nullopt, std::nullopt, "right"),
                           nowhere});
    std::map<std::int64_t, logic::MemberProperties> p{{1, props()}, {2, props()}};
    const auto [rec, messages] = build_direct_stiffness_model(m, p);
    const Value::List& nodal = rec.get("nodal_loads").as_list();
    ASSERT_EQ(nodal.size(), 3u);
    EXPECT_EQ(nodal[0], (Value::Map{{"node", 2}, {"fx", 0.0}, {"fy", -10000.0}}));
    // A stored (clockwise) 5 kN·m is −5000 N·m counter-clockwise.
    EXPECT_EQ(nodal[1], (Value::Map{{"node", 3}, {"mz", -5000.0}}));
    EXPECT_NEAR(nodal[2].get("fx").as_real(), 6.123233995736766e-13, 1e-25);  // the angle wins, unsnapped
    EXPECT_EQ(nodal[2].get("fy").as_real(), 10000.0);
    EXPECT_EQ(rec.get("member_loads"), (Value::List{Value::Map{{"member", 1}, {"qy", 0.0}}}));
    const std::string tail = " is not supported by the matrix-stiffness method yet; choose the available classical "
                             "method for this model.";
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Point load 7 on N2" + tail, "Triangular load 4 on M2" + tail, "Load 9 on N1" + tail,
                            "Load 11 is a partial UDL; direct stiffness currently requires a full member span.",
                            "Parabolic load 10 on the model" + tail}));
}

}  // namespace
