// The seismic and wind load cases on the drawing: the structure type and
// levels read from it, the loads generated from a calculation (joints,
// columns, top chord) and their removal when the case is computed again.
#include "app/lateral_cases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "app/default_properties.hpp"
#include "core/errors.hpp"
#include "draw/load_set_state.hpp"
#include "draw/store.hpp"
#include "lateral_loads.hpp"
#include "logic/stores.hpp"
#include "model/from_canvas/project_model.hpp"

namespace {

using app::lateral::JointMap;
using core::Value;
using Seg = std::array<double, 4>;

// Members and the joints at their ends (drawing axes, +Y down).
draw::DrawingStore drawing(const std::vector<Seg>& segments) {
    draw::DrawingStore dg;
    auto joint = [&](double x, double y) {
        for (const auto& n : dg.nodes) {
            if (n.x == x && n.y == y) return;
        }
        dg.add_node_direct(x, y);
    };
    for (const Seg& s : segments) {
        dg.append_member_direct(s[0], s[1], s[2], s[3]);
        joint(s[0], s[1]);
        joint(s[2], s[3]);
    }
    return dg;
}

// The joints of the analysis model of a drawing (engineering axes).
JointMap model_joints(const draw::DrawingStore& dg) {
    return model::from_canvas::build_model_from_canvas(dg, {}).nodes;
}

std::int64_t joint_id(const draw::DrawingStore& dg, double x, double y) {
    for (const auto& n : dg.nodes) {
        if (n.x == x && n.y == y) return n.id;
    }
    ADD_FAILURE() << "no joint at " << x << "," << y;
    return 0;
}

// One bay of 6 m, two storeys of 3 m: columns 1-4 (lower pair first), beams 5-6.
draw::DrawingStore portal() {
    return drawing({{0, 0, 0, -3}, {6, 0, 6, -3}, {0, -3, 0, -6}, {6, -3, 6, -6}, {0, -3, 6, -3}, {0, -6, 6, -6}});
}

std::vector<std::int64_t> ints(const Value& list) {
    std::vector<std::int64_t> out;
    for (const Value& v : list.as_list()) out.push_back(v.as_int());
    return out;
}

double num_of(const Value& rec, const std::string& key) { return rec.get(key).as_number(); }

std::vector<std::string> keys(const Value& rec) {
    std::vector<std::string> out;
    for (const auto& [k, v] : rec.as_map()) out.push_back(k);
    return out;
}

logic::LoadPtr load(std::int64_t id) {
    auto& loads = logic::stores().loads;
    auto it = loads.find(id);
    return it == loads.end() ? nullptr : it->second;
}

// A calculation's level rows completed with the drawn levels' joints, as
// the dialogs hand them over.
void attach_joints(Value& calculation, const std::vector<app::lateral::DrawnLevel>& drawn) {
    Value& levels = calculation.get("levels");
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        levels.at(i)["node_ids"] = app::lateral::drawn_level_record(drawn[i]).get("node_ids");
    }
}

Value level_row(double elevation, const char* force_key, double force, std::vector<std::int64_t> joints = {},
                bool with_joints = true) {
    Value row = Value::Map{{"elevation_m", elevation}, {force_key, force}};
    if (with_joints) {
        Value ids = Value::List{};
        for (auto j : joints) ids.push_back(j);
        row["node_ids"] = ids;
    }
    return row;
}

class LateralCases : public ::testing::Test {
protected:
    void SetUp() override { logic::reset_stores(); }
    void TearDown() override { logic::reset_stores(); }

    std::vector<std::int64_t> replace(const draw::DrawingStore& dg, const std::string& name, Value& calc,
                                      const std::string& direction, const std::string& application) {
        app::lateral::CaseContext ctx{&dg, [&dg] { return model_joints(dg); }, [this] { ++redraws; }};
        return app::lateral::replace_lateral_case_loads(cases, ctx, name, calc, direction, application);
    }

    std::optional<Value> cases;
    int redraws = 0;
};

// ---- structure type and levels -----------------------------------------------------------

TEST(LateralStructureType, FromRolesThenGeometry) {
    struct Case {
        const char* what;
        std::vector<Seg> members;
        std::map<draw::Id, std::string> roles;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"empty drawing", {}, {}, "unknown"},
        {"single beam", {{0, 0, 6, 0}}, {}, "unknown"},
        {"portal", {{0, 0, 0, -3}, {6, 0, 6, -3}, {0, -3, 6, -3}}, {}, "frame"},
        {"template truss",
         {{0, 0, 0, -3}, {0, 0, 6, 0}, {0, -3, 6, 0}},
         {{1, "web"}, {2, "bottom"}, {3, "top"}},
         "truss"},
        {"role in capitals", {{0, 0, 6, 0}}, {{1, "TOP"}}, "truss"},
        {"marked truss members", {{0, 0, 0, -3}, {0, -3, 6, -3}}, {{1, "truss"}, {2, "truss"}}, "frame"},
        {"vertical within 1e-6", {{0, 0, 0.000001, -3}, {0, -3, 6, -3}}, {}, "frame"},
        {"not vertical at 1e-5", {{0, 0, 0.00001, -3}, {0, -3, 6, -3}}, {}, "unknown"},
        {"inclined only", {{0, 0, 4, -3}, {4, -3, 8, 0}}, {}, "unknown"},
    };
    for (const Case& c : cases) {
        draw::DrawingStore dg = drawing(c.members);
        dg.member_roles = c.roles;
        EXPECT_EQ(app::lateral::lateral_structure_type(&dg), c.type) << c.what;
    }
    EXPECT_EQ(app::lateral::lateral_structure_type(nullptr), "unknown");
}

TEST(LateralStructureType, ToolStates) {
    using app::lateral::ToolStates;
    EXPECT_EQ(app::lateral::lateral_tool_states("frame"), (ToolStates{true, true}));
    EXPECT_EQ(app::lateral::lateral_tool_states("truss"), (ToolStates{false, true}));
    EXPECT_EQ(app::lateral::lateral_tool_states("unknown"), (ToolStates{false, false}));
}

TEST(LateralLevelRows, TwoStoreyFrame) {
    const draw::DrawingStore dg = portal();
    const auto rows = app::lateral::lateral_level_rows(model_joints(dg));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Level 1");
    EXPECT_EQ(rows[0].elevation_m, 3.0);
    EXPECT_EQ(rows[0].node_ids, (std::vector<std::int64_t>{joint_id(dg, 0, -3), joint_id(dg, 6, -3)}));
    EXPECT_EQ(rows[1].name, "Roof");
    EXPECT_EQ(rows[1].elevation_m, 6.0);
    EXPECT_EQ(keys(app::lateral::drawn_level_record(rows[1])),
              (std::vector<std::string>{"name", "elevation_m", "node_ids"}));
}

TEST(LateralLevelRows, RoundingBaseAndErrors) {
    auto rows = [](std::vector<std::pair<double, double>> xy) {
        JointMap nodes;
        std::int64_t id = 1;
        for (auto p : xy) nodes[id++] = p;
        return app::lateral::lateral_level_rows(nodes);
    };
    // Within a rounding of 6 decimals, joints share a level.
    auto shared = rows({{0, 0}, {0, 2.9999996}, {1, 3.0000004}, {2, 3.001}});
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].elevation_m, 3.0);
    EXPECT_EQ(shared[0].node_ids, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(shared[1].elevation_m, 3.001);
    EXPECT_EQ(shared[1].name, "Roof");
    // The base is the lowest joint; a higher support joint forms a level.
    auto stepped = rows({{0, 1.5}, {6, -1.5}, {0, 4.5}});
    ASSERT_EQ(stepped.size(), 2u);
    EXPECT_EQ(stepped[0].elevation_m, 3.0);
    EXPECT_EQ(stepped[0].node_ids, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(stepped[1].elevation_m, 6.0);
    // 1e-6 above the base lies on it; 1e-5 forms a level.
    auto fine = rows({{0, 0}, {1, 0.000001}, {2, 0.00001}});
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_EQ(fine[0].node_ids, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(fine[0].name, "Roof");

    auto message = [&](std::vector<std::pair<double, double>> xy) {
        try {
            rows(xy);
        } catch (const core::ValueError& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(message({}), "Draw the frame or truss before computing lateral load.");
    EXPECT_EQ(message({{0, 0}, {6, 0}, {7, 0.000001}}), "Draw at least one floor or roof level above the base.");
}

// ---- the direction of a top-chord load ----------------------------------------------------------

TEST(TopChordLoadAngle, NormalTurnedIntoTheWind) {
    const double slope = std::atan2(4.0, 3.0) * 180 / std::numbers::pi;  // 53.13°
    struct Case {
        Seg member;
        const char* direction;
        double angle;
    };
    const std::vector<Case> cases = {
        {{0, 0, 4, -3}, "right", 360 - slope},  // rising to the right: pushes in (right and down)
        {{4, -3, 0, 0}, "right", 360 - slope},  // drawn the other way
        {{4, -3, 8, 0}, "right", slope},        // falling to the right: pulls away (right and up)
        {{0, 0, 4, -3}, "left", 180 - slope},
        {{4, -3, 8, 0}, "left", 180 + slope},
        // A horizontal chord has no sideways normal: the load acts along the
        // wind, whichever way the chord was drawn.
        {{0, 0, 6, 0}, "right", 0.0},
        {{6, 0, 0, 0}, "right", 0.0},
        {{0, 0, 6, 0}, "left", 180.0},
        {{6, 0, 0, 0}, "left", 180.0},
    };
    for (const Case& c : cases) {
        const draw::MemberRow m{1, c.member[0], c.member[1], c.member[2], c.member[3]};
        EXPECT_NEAR(app::lateral::top_chord_load_angle(m, c.direction), c.angle, 1e-9)
            << c.member[0] << "," << c.member[1] << " → " << c.member[2] << "," << c.member[3] << " " << c.direction;
    }
}

// ---- generating cases ------------------------------------------------------------------------------

TEST_F(LateralCases, SeismicDefaultsOnTheTwoStoreyFrame) {
    const draw::DrawingStore dg = portal();
    const auto drawn = app::lateral::lateral_level_rows(model_joints(dg));
    const Value data = Value::Map{{"importance_factor", "1.0"}, {"ca", "0.4"},        {"cv", "0.4"},
                                  {"response_factor_r", "8.0"}, {"ct", "0.035"},      {"zone_factor_z", "0.4"},
                                  {"near_source_nv", "1.0"},    {"height_hn_m", "6"}, {"frame_share", "1.0"}};
    Value levels = Value::List{};
    for (const auto& d : drawn)
        levels.push_back(Value::Map{{"name", d.name}, {"elevation_m", d.elevation_m}, {"weight_kN", "100"}});
    Value calc = lateral_loads::seismic_static_force(data, levels);
    attach_joints(calc, drawn);

    const auto ids = replace(dg, "seismic", calc, "right", "floor");
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(redraws, 1);
    const std::vector<std::int64_t> joints = {joint_id(dg, 0, -3), joint_id(dg, 6, -3), joint_id(dg, 0, -6),
                                              joint_id(dg, 6, -6)};
    const std::vector<double> forces = {25.0 / 6, 25.0 / 6, 50.0 / 6, 50.0 / 6};
    const Value& stored = cases->get("seismic");
    const auto definitions = ints(stored.get("definition_ids"));
    ASSERT_EQ(definitions.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto copy = load(ids[i]);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->type, "point");
        EXPECT_EQ(copy->scope, "node");
        EXPECT_EQ(copy->node_id, joints[i]);
        EXPECT_NEAR(*copy->P_kN, forces[i], 1e-9 * forces[i]);
        EXPECT_EQ(copy->axis_dir, "right");
        EXPECT_FALSE(copy->angle_global_deg);
        EXPECT_EQ(copy->category, "Seismic");
        EXPECT_EQ(copy->definition_id, definitions[i]);
        const auto def = load(definitions[i]);
        ASSERT_TRUE(def);
        EXPECT_FALSE(def->node_id);
        EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"N" + std::to_string(joints[i])}));
    }
    EXPECT_EQ(logic::list_loads().size(), 8u);
    // The stored case is the calculation with the five keys at its end.
    EXPECT_EQ(ints(stored.get("load_ids")), ids);
    EXPECT_TRUE(stored.get("applied").as_bool());
    EXPECT_EQ(stored.get("direction").as_text(), "right");
    EXPECT_EQ(stored.get("application").as_text(), "floor");
    const auto k = keys(stored);
    EXPECT_EQ(std::vector<std::string>(k.end() - 5, k.end()),
              (std::vector<std::string>{"load_ids", "definition_ids", "applied", "direction", "application"}));
    EXPECT_EQ(k.front(), "kind");
    EXPECT_EQ(calc.as_map(), stored.as_map());
}

TEST_F(LateralCases, WindDefaultsOnTheColumns) {
    const draw::DrawingStore dg = portal();
    const auto drawn = app::lateral::lateral_level_rows(model_joints(dg));
    const Value data =
        Value::Map{{"wind_speed_kph", "200"}, {"kzt", "1.0"},         {"kd", "0.85"},   {"gust_factor", "0.85"},
                   {"cp_windward", "0.8"},    {"cp_leeward", "-0.5"}, {"gcpi", "0.18"}, {"tributary_width_m", "1.0"},
                   {"frame_share", "1.0"}};
    Value levels = Value::List{};
    for (const auto& d : drawn)
        levels.push_back(Value::Map{{"name", d.name}, {"elevation_m", d.elevation_m}, {"kz", "1.0"}});
    Value calc = lateral_loads::wind_mwfrs(data, levels);
    attach_joints(calc, drawn);

    const auto ids = replace(dg, "wind", calc, "right", "columns");
    ASSERT_EQ(ids.size(), 4u);
    const double q = 0.613 * 0.85 * (200 / 3.6) * (200 / 3.6) / 1000;
    const double w = (q * 0.85 * 1.3 + q * 0.18) * 3 / 6;
    const std::vector<std::int64_t> members = {1, 2, 3, 4};  // lower columns for Level 1, then the roof's
    for (std::size_t i = 0; i < 4; ++i) {
        const auto copy = load(ids[i]);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->type, "udl");
        EXPECT_EQ(copy->member_id, members[i]);
        EXPECT_NEAR(*copy->w_kNpm, w, 1e-9 * w);
        EXPECT_NEAR(*copy->w_kNpm, 1.033255, 5e-7);
        EXPECT_EQ(copy->axis_dir, "right");
        EXPECT_EQ(copy->category, "Wind");
    }
    EXPECT_EQ(cases->get("wind").get("application").as_text(), "columns");
}

TEST_F(LateralCases, ColumnsShareALevelByLength) {
    // Columns of 4 m and 3 m both end at 4 m (the second stands on a step).
    const draw::DrawingStore dg = drawing({{0, 0, 0, -4}, {6, -1, 6, -4}, {0, -4, 6, -4}});
    Value calc = Value::Map{{"kind", "wind"}, {"levels", Value::List{level_row(4, "floor_force_kN", 14, {})}}};
    const auto ids = replace(dg, "wind", calc, "left", "columns");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_DOUBLE_EQ(*load(ids[0])->w_kNpm, 2.0);
    EXPECT_DOUBLE_EQ(*load(ids[1])->w_kNpm, 2.0);
    EXPECT_EQ(load(ids[0])->axis_dir, "left");
}

TEST_F(LateralCases, ColumnThroughTwoLevelsFallsBackToJointLoads) {
    // Columns drawn whole from base to roof; beams at 3 m and 6 m.
    const draw::DrawingStore dg = drawing({{0, 0, 0, -6}, {6, 0, 6, -6}, {0, -3, 6, -3}, {0, -6, 6, -6}});
    const auto drawn = app::lateral::lateral_level_rows(model_joints(dg));
    ASSERT_EQ(drawn.size(), 2u);
    Value calc = Value::Map{{"kind", "wind"},
                            {"levels", Value::List{level_row(3, "floor_force_kN", 4, drawn[0].node_ids),
                                                   level_row(6, "floor_force_kN", 6, drawn[1].node_ids)}}};
    const auto ids = replace(dg, "wind", calc, "right", "columns");
    ASSERT_EQ(ids.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(load(ids[i])->type, "point");
        EXPECT_EQ(load(ids[i])->axis_dir, "right");
        EXPECT_EQ(load(ids[i])->category, "Wind");
        EXPECT_DOUBLE_EQ(*load(ids[i])->P_kN, i < 2 ? 2.0 : 3.0);
    }

    // A level without force needs no column: the roof alone goes to the columns.
    logic::reset_stores();
    cases.reset();
    calc.get("levels").at(0)["floor_force_kN"] = 0.0;
    const auto roof_only = replace(dg, "wind", calc, "right", "columns");
    ASSERT_EQ(roof_only.size(), 2u);
    EXPECT_DOUBLE_EQ(*load(roof_only[0])->w_kNpm, 0.5);
    EXPECT_EQ(load(roof_only[0])->member_id, 1);
    EXPECT_EQ(load(roof_only[1])->member_id, 2);

    // Applied as floor forces, the same frame takes joint loads.
    logic::reset_stores();
    cases.reset();
    const auto floor = replace(dg, "wind", calc, "right", "floor_forces");
    ASSERT_EQ(floor.size(), 2u);
    EXPECT_EQ(load(floor[0])->type, "point");
}

TEST_F(LateralCases, WindOnATrussGoesNormalToTheTopChord) {
    // Gable truss of 8 m, rise 3 m, top chord marked "top".
    draw::DrawingStore dg = drawing({{0, 0, 2, -1.5},
                                     {2, -1.5, 4, -3},
                                     {4, -3, 6, -1.5},
                                     {6, -1.5, 8, 0},
                                     {0, 0, 4, 0},
                                     {4, 0, 8, 0},
                                     {4, 0, 4, -3},
                                     {2, 0, 2, -1.5}});
    dg.member_roles = {{1, "top"},    {2, "top"},    {3, "top"}, {4, "top"},
                       {5, "bottom"}, {6, "bottom"}, {7, "web"}, {8, "web"}};
    ASSERT_EQ(app::lateral::lateral_structure_type(&dg), "truss");
    const auto drawn = app::lateral::lateral_level_rows(model_joints(dg));
    ASSERT_EQ(drawn.size(), 2u);  // 1.5 m and the ridge
    const std::int64_t left = joint_id(dg, 2, -1.5), right = joint_id(dg, 6, -1.5), ridge = joint_id(dg, 4, -3);
    // The web (2,0)-(2,-1.5) leaves a bottom joint at (2, 0) on the base.
    Value calc = Value::Map{{"kind", "wind"},
                            {"levels", Value::List{level_row(1.5, "floor_force_kN", 4, drawn[0].node_ids),
                                                   level_row(3, "floor_force_kN", 3, drawn[1].node_ids)}}};
    const auto ids = replace(dg, "wind", calc, "right", "top_chord_joints");
    ASSERT_EQ(ids.size(), 3u);
    const double slope = std::atan2(4.0, 3.0) * 180 / std::numbers::pi;
    std::map<std::int64_t, double> angle;
    for (auto id : ids) {
        const auto copy = load(id);
        EXPECT_FALSE(copy->axis_dir);
        EXPECT_EQ(copy->category, "Wind");
        angle[*copy->node_id] = *copy->angle_global_deg;
    }
    EXPECT_NEAR(angle.at(left), 360 - slope, 1e-9);  // windward slope: pushed
    EXPECT_NEAR(angle.at(right), slope, 1e-9);       // leeward slope: pulled
    EXPECT_NEAR(angle.at(ridge), slope, 1e-9);       // the later chord member decides
    EXPECT_DOUBLE_EQ(*load(ids[0])->P_kN, 2.0);
    EXPECT_DOUBLE_EQ(*load(ids[2])->P_kN, 3.0);

    // A level with no top-chord joint: horizontal loads at all its joints.
    logic::reset_stores();
    cases.reset();
    const std::vector<std::int64_t> bottom = {joint_id(dg, 4, 0), joint_id(dg, 2, 0)};
    Value off_chord = Value::Map{{"kind", "wind"}, {"levels", Value::List{level_row(1, "floor_force_kN", 5, bottom)}}};
    const auto side = replace(dg, "wind", off_chord, "left", "top_chord_joints");
    ASSERT_EQ(side.size(), 2u);
    EXPECT_EQ(load(side[0])->axis_dir, "left");
    EXPECT_FALSE(load(side[0])->angle_global_deg);
}

TEST_F(LateralCases, NothingGeneratedStillStoresTheCase) {
    const draw::DrawingStore dg = portal();
    // All forces zero.
    Value zero = Value::Map{{"kind", "seismic"}, {"levels", Value::List{level_row(3, "frame_force_kN", 0, {3, 4})}}};
    EXPECT_TRUE(replace(dg, "seismic", zero, "right", "floor").empty());
    EXPECT_FALSE(cases->get("seismic").get("applied").as_bool());
    EXPECT_TRUE(cases->get("seismic").get("load_ids").as_list().empty());
    // No joints and no column distribution.
    Value bare = Value::Map{{"kind", "seismic"}, {"levels", Value::List{level_row(3, "frame_force_kN", 9, {}, false)}}};
    EXPECT_TRUE(replace(dg, "seismic", bare, "right", "floor").empty());
    EXPECT_TRUE(logic::list_loads().empty());
    EXPECT_EQ(redraws, 2);
}

TEST_F(LateralCases, ComputingAgainReplacesOnlyThatCase) {
    const draw::DrawingStore dg = portal();
    const std::int64_t a = joint_id(dg, 0, -3), b = joint_id(dg, 6, -3);
    Value seismic =
        Value::Map{{"kind", "seismic"}, {"levels", Value::List{level_row(3, "frame_force_kN", 10, {a, b})}}};
    Value wind = Value::Map{{"kind", "wind"}, {"levels", Value::List{level_row(3, "floor_force_kN", 6, {a, b})}}};
    // The user's own load.
    auto own = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    const auto first = replace(dg, "seismic", seismic, "right", "floor");
    const auto wind_ids = replace(dg, "wind", wind, "right", "floor_forces");
    // A copy of a generated definition placed by hand on another joint.
    const std::int64_t generated_definition = ints(cases->get("seismic").get("definition_ids"))[0];
    auto by_hand = logic::copy_load_for_application(*load(generated_definition));
    logic::apply_load_to_node(joint_id(dg, 0, -6), by_hand);

    const auto second = replace(dg, "seismic", seismic, "left", "floor");
    for (auto id : first) EXPECT_FALSE(load(id)) << id;
    EXPECT_FALSE(load(generated_definition));
    EXPECT_FALSE(load(by_hand->id));
    for (auto id : wind_ids) EXPECT_TRUE(load(id)) << id;
    EXPECT_TRUE(load(own->id));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(load(second[0])->axis_dir, "left");
    EXPECT_EQ(ints(cases->get("seismic").get("load_ids")), second);
    // The wind case keeps its place in the map, the seismic entry its own.
    EXPECT_EQ(keys(*cases), (std::vector<std::string>{"seismic", "wind"}));
    // 1 own + 2×2 seismic + 2×2 wind.
    EXPECT_EQ(logic::list_loads().size(), 9u);
}

TEST_F(LateralCases, ClearingSkipsGoneIdsAndKeepsTheRecord) {
    const draw::DrawingStore dg = portal();
    Value seismic = Value::Map{
        {"kind", "seismic"},
        {"levels", Value::List{level_row(3, "frame_force_kN", 10, {joint_id(dg, 0, -3), joint_id(dg, 6, -3)}),
                               level_row(6, "frame_force_kN", 10, {joint_id(dg, 0, -6), joint_id(dg, 6, -6)})}}};
    const auto ids = replace(dg, "seismic", seismic, "right", "floor");
    ASSERT_EQ(ids.size(), 4u);
    logic::delete_load(ids[1]);  // the user removed one
    app::lateral::clear_lateral_case_loads(cases, "seismic");
    EXPECT_TRUE(logic::list_loads().empty());
    EXPECT_TRUE(cases->contains("seismic"));
    EXPECT_NO_THROW(app::lateral::clear_lateral_case_loads(cases, "seismic"));
    EXPECT_NO_THROW(app::lateral::clear_lateral_case_loads(cases, "wind"));
    EXPECT_NO_THROW(app::lateral::clear_lateral_case_loads(std::nullopt, "seismic"));
    // Ids kept as whole reals (as a project file may hold them) still count.
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    std::optional<Value> stored =
        Value(Value::Map{{"seismic", Value::Map{{"definition_ids", Value::List{static_cast<double>(def->id)}},
                                                {"load_ids", Value::List{"x"}}}}});
    app::lateral::clear_lateral_case_loads(stored, "seismic");
    EXPECT_FALSE(load(def->id));
}

TEST_F(LateralCases, AFailurePartWayLeavesEveryMadeLoadListed) {
    const draw::DrawingStore dg = portal();
    const std::int64_t a = joint_id(dg, 0, -3), b = joint_id(dg, 6, -3);
    Value broken = Value::Map{{"kind", "seismic"},
                              {"levels", Value::List{level_row(3, "frame_force_kN", 10, {a, b}),
                                                     Value::Map{{"elevation_m", 6}, {"frame_force_kN", "ten"}}}}};
    EXPECT_THROW(replace(dg, "seismic", broken, "right", "floor"), core::ValueError);
    ASSERT_EQ(logic::list_loads().size(), 4u);
    EXPECT_EQ(cases->get("seismic").get("load_ids").as_list().size(), 2u);
    EXPECT_EQ(cases->get("seismic").get("definition_ids").as_list().size(), 2u);

    // The next computation removes them.
    Value good = Value::Map{
        {"kind", "seismic"},
        {"levels", Value::List{level_row(6, "frame_force_kN", 8, {joint_id(dg, 0, -6), joint_id(dg, 6, -6)})}}};
    const auto ids = replace(dg, "seismic", good, "right", "floor");
    EXPECT_EQ(logic::list_loads().size(), 4u);
    for (const auto& l : logic::list_loads()) {
        if (l->definition_id) {
            EXPECT_TRUE(std::find(ids.begin(), ids.end(), l->id) != ids.end()) << l->id;
        }
    }
}

// Both cases with the forms' defaults on the 2-storey frame with fixed
// bases, analysed: the frame is symmetric and every lateral load acts to
// the right, so each base takes half of 25 kN (seismic) + 2 × 6.19953 kN
// (wind on the columns).
TEST_F(LateralCases, BothCasesOnTheFrameGiveHalfTheShearAtEachBase) {
    draw::DrawingStore dg = portal();
    const std::int64_t left = joint_id(dg, 0, 0), right = joint_id(dg, 6, 0);
    dg.supports = {{left, "Fixed", 90.0}, {right, "Fixed", 90.0}};
    app::apply_default_properties(&dg, "frame", "steel");
    const auto drawn = app::lateral::lateral_level_rows(model_joints(dg));

    Value seismic_levels = Value::List{}, wind_levels = Value::List{};
    for (const auto& d : drawn) {
        seismic_levels.push_back(Value::Map{{"name", d.name}, {"elevation_m", d.elevation_m}, {"weight_kN", "100"}});
        wind_levels.push_back(Value::Map{{"name", d.name}, {"elevation_m", d.elevation_m}, {"kz", "1.0"}});
    }
    Value seismic = lateral_loads::seismic_static_force(
        Value::Map{{"importance_factor", "1.0"}, {"ca", "0.4"}, {"cv", "0.4"}, {"response_factor_r", "8.0"},
                   {"ct", "0.035"}, {"zone_factor_z", "0.4"}, {"near_source_nv", "1.0"}, {"height_hn_m", "6"},
                   {"frame_share", "1.0"}},
        seismic_levels);
    attach_joints(seismic, drawn);
    Value wind = lateral_loads::wind_mwfrs(
        Value::Map{{"wind_speed_kph", "200"}, {"kzt", "1.0"}, {"kd", "0.85"}, {"gust_factor", "0.85"},
                   {"cp_windward", "0.8"}, {"cp_leeward", "-0.5"}, {"gcpi", "0.18"}, {"tributary_width_m", "1.0"},
                   {"frame_share", "1.0"}},
        wind_levels);
    attach_joints(wind, drawn);
    ASSERT_EQ(replace(dg, "seismic", seismic, "right", "floor").size(), 4u);
    ASSERT_EQ(replace(dg, "wind", wind, "right", "columns").size(), 4u);

    const draw::LoadSetState sets;
    const auto [dict, scope] = model::from_canvas::analysis_dict(dg, logic::list_loads(), sets);
    const auto model = model::from_canvas::structural_model(dict, dg, logic::member_property_assignments(), scope);
    const auto result = app::commands::run_analysis(*model, "direct_stiffness");
    ASSERT_TRUE(result->ok) << result->message;
    const double wind_total = num_of(wind, "total_force_kN");
    EXPECT_NEAR(wind_total, 12.39906, 5e-6);
    const double half = (25.0 + wind_total) / 2;
    EXPECT_NEAR(half, 18.6995, 5e-5);
    EXPECT_NEAR(result->reaction(static_cast<int>(left), "Rx"), -half, 1e-6 * half);
    EXPECT_NEAR(result->reaction(static_cast<int>(right), "Rx"), -half, 1e-6 * half);
}

}  // namespace
