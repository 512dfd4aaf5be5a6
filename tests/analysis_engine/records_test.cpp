// Readers of stored load records shared by the analysis and the cuts, and the
// plain model of a drawing.
#include "analysis_engine/records.hpp"

#include <gtest/gtest.h>

#include "analysis_engine/scene_model.hpp"
#include "model/from_canvas/from_canvas.hpp"
#include "plain_models.hpp"

namespace {

using core::Value;

TEST(LoadRecordsTest, CoupleTurnedLikeTheModelConversion) {
    for (const std::optional<std::string>& dir : std::vector<std::optional<std::string>>{
             std::nullopt, "down", "Right", "clockwise", "CW", "left", "counter-clockwise", "ccw"}) {
        for (double M : {12.0, -5.0, 0.0}) {
            logic::Load l = plain_models::couple(1, "node", 1, M);
            l.axis_dir = dir;
            EXPECT_EQ(analysis_engine::moment_ccw(logic::load_to_record(l)), model::from_canvas::moment_ccw(l))
                << dir.value_or("null") << " " << M;
        }
    }
    // A stored 12 (clockwise) is −12 counter-clockwise.
    EXPECT_EQ(analysis_engine::moment_ccw(logic::load_to_record(plain_models::couple(1, "node", 1, 12.0))), -12.0);
}

TEST(LoadRecordsTest, DirectionsAndIds) {
    logic::Load l = plain_models::node_point(1, 1, 1.0, "sideways");
    EXPECT_EQ(analysis_engine::load_direction(logic::load_to_record(l)), (analysis_engine::XY{0.0, -1.0}));
    l.axis_dir = "LEFT";
    EXPECT_EQ(analysis_engine::load_direction(logic::load_to_record(l)), (analysis_engine::XY{-1.0, 0.0}));
    l.angle_global_deg = 0.0;  // a global angle wins, 0 included
    EXPECT_EQ(analysis_engine::load_direction(logic::load_to_record(l)), (analysis_engine::XY{1.0, 0.0}));
    EXPECT_EQ(analysis_engine::exact_id(Value(3)), 3);
    EXPECT_EQ(analysis_engine::exact_id(Value(3.0)), 3);
    EXPECT_FALSE(analysis_engine::exact_id(Value("3")));
    EXPECT_FALSE(analysis_engine::exact_id(Value(2.5)));
}

TEST(SceneModelTest, FromTheAnalysisDict) {
    model::from_canvas::AnalysisDict d;
    d.nodes.insert_or_assign(4, std::pair<double, double>{0.0, 0.0});
    d.nodes.insert_or_assign(2, std::pair<double, double>{6.0, -1.5});
    d.members.push_back({7, 4, 2});
    d.supports.push_back({4, "Hinge", std::nullopt});
    d.supports.push_back({2, "Roller", 45.0});
    d.loads.push_back(std::make_shared<logic::Load>(plain_models::member_point(3, 7, std::nullopt, 2.0)));
    d.member_releases.insert_or_assign(7, Value::Map{{"i", true}});
    const Value m = analysis_engine::scene_model(d);
    std::vector<std::string> keys;
    for (const auto& [k, v] : m.as_map()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"nodes", "members", "supports", "loads", "member_releases", "cable"}));
    std::vector<std::string> ids;
    for (const auto& [k, v] : m.get("nodes").as_map()) ids.push_back(k);
    EXPECT_EQ(ids, (std::vector<std::string>{"4", "2"}));  // drawing order, decimal-text keys
    EXPECT_EQ(m.get("nodes").get("2"), (Value::List{6.0, -1.5}));
    EXPECT_EQ(m.get("members"), (Value::List{Value::List{7, 4, 2}}));
    EXPECT_EQ(m.get("supports"), (Value::List{Value::List{4, "Hinge", 90.0}, Value::List{2, "Roller", 45.0}}));
    const Value& load = m.get("loads").at(0);
    EXPECT_EQ(load.get("member_id"), Value(7));
    EXPECT_TRUE(load.get("x").is_null());  // unset fields are present and null
    EXPECT_TRUE(load.get("node_id").is_null());
    EXPECT_TRUE(m.get("member_releases").get("7").get("i").as_bool());
    EXPECT_TRUE(m.get("cable").is_null());
}

}  // namespace
