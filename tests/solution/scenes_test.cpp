#include "solution/scenes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "model/structure.hpp"
#include "post/member_fields.hpp"
#include "solver/loads.hpp"
#include "solver/result.hpp"
#include "units.hpp"
#include "support/solution_ctx.hpp"

namespace {

namespace ms = model::structure;
namespace K = solution::scene_keys;
using core::Value;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using solution::equations::LoadLabels;
using solution::labels::Labels;
using solution::scenes::SceneOptions;
using solver::result::AnalysisResult;
using solver::result::FieldsMap;
using solver::result::JointDisplacement;
using solver::result::Reactions;

using test_support::UnitsGuard;

// A scene (or part of one) as one line of JSON: keys in order, reals and
// integers told apart, so equal texts mean equal records.
std::string text(const Value& v) { return core::json::dump(v); }
std::string text(const char* json) { return core::json::dump(core::json::parse(json)); }

// Labels given by hand, so the tests do not depend on the lettering order.
Labels labels_of(std::vector<std::pair<int, std::string>> nodes,
                 std::vector<std::pair<int, std::string>> members) {
    Labels l;
    for (auto& [id, name] : nodes) l.node.insert_or_assign(id, name);
    for (auto& [id, name] : members) l.member.insert_or_assign(id, name);
    return l;
}

std::vector<std::string> keys(const Value& record) { return record.as_map().keys(); }

// cos 90° in floating point.
const double COS90 = 6.123233995736766e-17;

// ---------------------------------------------------------------------------
// Beam A (0, 0), B (4, 0), C (10, 0): members AB and BC, pin at A, roller at C.

ms::StructuralModel abc_beam(std::vector<ms::NodalLoad> nodal = {},
                             std::vector<ms::MemberLoad> member = {}) {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 10.0, 0.0}},
                               {{1, 1, 2}, {2, 2, 3}}, {{1, "pin"}, {3, "roller"}},
                               std::move(nodal), std::move(member));
}
Labels abc_labels() { return labels_of({{1, "A"}, {2, "B"}, {3, "C"}}, {{1, "AB"}, {2, "BC"}}); }

TEST(StructureScene, BeamWithoutLoads) {
    SceneOptions o;
    o.loads = false;
    const Value scene = solution::scenes::structure_scene(abc_beam(), abc_labels(), {}, o);
    EXPECT_EQ(text(scene), text(R"({
      "nodes": [{"key": "A", "id": 1, "x": 0.0, "y": 0.0}, {"key": "B", "id": 2, "x": 4.0, "y": 0.0},
                {"key": "C", "id": 3, "x": 10.0, "y": 0.0}],
      "members": [
        {"key": "AB", "id": 1, "i": "A", "j": "B", "release_i": false, "release_j": false, "style": "normal"},
        {"key": "BC", "id": 2, "i": "B", "j": "C", "release_i": false, "release_j": false, "style": "normal"}],
      "supports": [{"node": "A", "kind": "pin", "angle_deg": 90.0, "released": []},
                   {"node": "C", "kind": "roller", "angle_deg": 90.0, "released": []}],
      "loads": [],
      "reactions": [],
      "dimensions": [{"axis": "x", "from": 0.0, "to": 4.0, "label": "4.00 m"},
                     {"axis": "x", "from": 4.0, "to": 10.0, "label": "6.00 m"}],
      "highlights": []})"));
}

TEST(StructureScene, OptionsStylesHighlightsAndExtra) {
    const ms::StructuralModel model = abc_beam({{1, 2, 0.0, -12.0}});
    const Labels labels = abc_labels();

    // Defaults: loads, no reactions, dimension lines.
    const Value plain = solution::scenes::structure_scene(model, labels, {});
    EXPECT_EQ(keys(plain), (std::vector<std::string>{"nodes", "members", "supports", "loads",
                                                     "reactions", "dimensions", "highlights"}));
    EXPECT_EQ(plain.get(K::LOADS).size(), 1u);
    EXPECT_EQ(plain.get(K::REACTIONS).size(), 0u);
    EXPECT_EQ(plain.get(K::DIMENSIONS).size(), 2u);

    SceneOptions o;
    o.reactions = std::string("assumed");
    o.styles = {{2, "faded"}, {99, "cut"}};
    o.highlights = {"A", "AB"};
    o.extra.insert_or_assign(K::LOADS, Value(Value::List{}));
    o.extra.insert_or_assign(K::DIAGRAM, Value(Value::Map{{"quantity", "M"}}));
    const Value scene = solution::scenes::structure_scene(model, labels, {}, o);
    EXPECT_EQ(keys(scene), (std::vector<std::string>{"nodes", "members", "supports", "loads",
                                                     "reactions", "dimensions", "highlights",
                                                     "diagram"}));
    EXPECT_EQ(scene.get(K::LOADS).size(), 0u);  // emptied by extra although loads is true
    EXPECT_EQ(scene.get(K::MEMBERS).at(0).get(K::STYLE).as_text(), "normal");
    EXPECT_EQ(scene.get(K::MEMBERS).at(1).get(K::STYLE).as_text(), "faded");
    EXPECT_EQ(text(scene.get(K::HIGHLIGHTS)), text(R"(["A", "AB"])"));
    // Assumed: one arrow per component, no values.
    ASSERT_EQ(scene.get(K::REACTIONS).size(), 3u);
    for (const Value& r : scene.get(K::REACTIONS).as_list()) EXPECT_TRUE(r.get(K::VALUE).is_null());

    SceneOptions solved;
    solved.reactions = Reactions{{1, "Rx", 0.0, std::nullopt}, {1, "Ry", 5.0, std::nullopt}};
    solved.dims = false;
    const Value s2 = solution::scenes::structure_scene(model, labels, {}, solved);
    EXPECT_EQ(s2.get(K::REACTIONS).at(1).get(K::LABEL).as_text(), "Ay = 5.00 kN");
    EXPECT_EQ(s2.get(K::DIMENSIONS).size(), 0u);

    SceneOptions bad;
    bad.reactions = std::string("solved");
    EXPECT_THROW(solution::scenes::structure_scene(model, labels, {}, bad), core::ValueError);
}

// A figure whose step is about something else draws the reactions worked
// out before by name, each still the way it acts; the step states those it
// draws with their values, as the figure prints them.
TEST(StructureScene, ReactionsOutsideTheirStepAreDrawnByName) {
    const ms::StructuralModel model = abc_beam({{1, 2, 0.0, -12.0}});
    const Labels labels = abc_labels();
    SceneOptions o;
    o.reactions = Reactions{{1, "Rx", 0.0, std::nullopt}, {1, "Ry", 5.0, std::nullopt}, {3, "Rn", -7.0, 90.0}};
    o.reaction_values = std::set<std::string>{solution::scenes::reaction_entry_key(labels, 1, "Ry")};
    const Value scene = solution::scenes::structure_scene(model, labels, {}, o);
    const Value& r = scene.get(K::REACTIONS);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.at(1).get(K::LABEL).as_text(), "Ay = 5.00 kN");
    EXPECT_EQ(r.at(2).get(K::LABEL).as_text(), "Cy");
    EXPECT_EQ(r.at(2).get(K::VALUE).as_number(), -7.0);  // still drawn downward
    EXPECT_EQ(solution::scenes::reactions_drawn_text(r), "The reaction drawn: Ay = 5.00 kN.");
    // The shared parts give the same scene.
    solution::scenes::StructureParts parts;
    const Value shared = parts.scene(model, labels, {}, o).value();
    EXPECT_EQ(shared.get(K::REACTIONS), r);
    o.reaction_values.reset();
    EXPECT_EQ(solution::scenes::reactions_drawn_text(solution::scenes::structure_scene(model, labels, {}, o).get(K::REACTIONS)),
              "The reactions drawn: Ay = 5.00 kN and Cy = 7.00 kN.");  // Ax = 0 draws no arrow
}

TEST(StructureScene, ReleasedSupportsAreDrawnAsWhatTheyStillHold) {
    struct Case {
        const char* what;
        const char* kind;
        double angle;
        std::set<std::string> released;
        const char* drawn;  // the supports entry as JSON, "" when not drawn
    };
    const std::vector<Case> cases = {
        {"nothing released", "fixed", 90.0, {}, R"({"kind": "fixed", "angle_deg": 90.0})"},
        {"fixed without Mz", "fixed", 90.0, {"Mz"}, R"({"kind": "pin", "angle_deg": 90.0})"},
        {"fixed holding Ry", "fixed", 90.0, {"Rx", "Mz"}, R"({"kind": "roller", "angle_deg": 90.0})"},
        {"pin holding Rx", "pin", 90.0, {"Ry"}, R"({"kind": "roller", "angle_deg": 0.0})"},
        {"pin holding Ry", "pin", 90.0, {"Rx"}, R"({"kind": "roller", "angle_deg": 90.0})"},
        // Moment with a translation: no symbol for it, the kind stays.
        {"fixed holding Ry and Mz", "fixed", 90.0, {"Rx"}, R"({"kind": "fixed", "angle_deg": 90.0})"},
        {"fixed, all released", "fixed", 90.0, {"Rx", "Ry", "Mz"}, ""},
        {"inclined roller released", "roller", 30.0, {"Rn"}, ""},
        {"inclined roller kept", "roller", 30.0, {}, R"({"kind": "roller", "angle_deg": 30.0})"},
    };
    const Labels labels = labels_of({{1, "A"}, {2, "B"}}, {{1, "AB"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 4.0, 0.0}}, {{1, 1, 2, "auto", false, false}},
                                        {{1, c.kind, c.angle, c.released}});
        const Value supports = solution::scenes::structure_scene(model, labels, {}).get(K::SUPPORTS);
        if (std::string(c.drawn).empty()) {
            EXPECT_EQ(supports.size(), 0u) << text(supports);
            continue;
        }
        ASSERT_EQ(supports.size(), 1u);
        const Value want = core::json::parse(c.drawn);
        EXPECT_EQ(supports.at(0).get(K::KIND), want.get("kind"));
        EXPECT_EQ(supports.at(0).get(K::ANGLE_DEG), want.get("angle_deg"));
    }
}

TEST(StructureScene, UnusedJointsReleasesAndEmptyModel) {
    // Joint 4 at (20, 5) carries a support but no member: it is nowhere.
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {2, 4.0, 0.0}, {4, 20.0, 5.0}}, {{1, 1, 2, "auto", false, true}},
        {{1, "fixed", 90.0, {"Mz"}}, {2, "pin", 90.0, {"Ry", "Rx"}}, {4, "pin"}});
    const Labels labels = labels_of({{1, "A"}, {2, "B"}}, {{1, "AB"}});
    const Value scene = solution::scenes::structure_scene(model, labels, {});
    EXPECT_EQ(scene.get(K::NODES).size(), 2u);
    // A fixed support without its moment is drawn as the pin it has become;
    // a pin without both forces holds nothing and is not drawn.
    EXPECT_EQ(text(scene.get(K::SUPPORTS)), text(R"([
      {"node": "A", "kind": "pin", "angle_deg": 90.0, "released": ["Mz"]}])"));
    EXPECT_TRUE(scene.get(K::MEMBERS).at(0).get(K::RELEASE_J).as_bool());
    EXPECT_EQ(text(scene.get(K::DIMENSIONS)),
              text(R"([{"axis": "x", "from": 0.0, "to": 4.0, "label": "4.00 m"}])"));

    const ms::StructuralModel empty({{1, 0.0, 0.0}}, {}, {{1, "pin"}});
    const Value none = solution::scenes::structure_scene(empty, Labels{}, {});
    for (const char* key : {K::NODES, K::MEMBERS, K::SUPPORTS, K::DIMENSIONS}) {
        EXPECT_EQ(none.get(key).size(), 0u) << key;
    }
}

// ---------------------------------------------------------------------------
// Dimension lines

TEST(Dimensions, ChainsLevelsAndUnits) {
    const ms::StructuralModel portal({{1, 0, 0}, {2, 0, 3}, {3, 5, 3}, {4, 5, 0}},
                                     {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}}, {});
    EXPECT_EQ(text(solution::scenes::dimensions(portal, Labels{})), text(R"([
      {"axis": "x", "from": 0.0, "to": 5.0, "label": "5.00 m"},
      {"axis": "y", "from": 0.0, "to": 3.0, "label": "3.00 m"}])"));

    // 2 and 2 + 1e-10 are one level (9 decimals); 1 mm is not merged.
    const ms::StructuralModel close({{1, 0, 0}, {2, 2.0, 0}, {3, 2.0 + 1e-10, 0}, {4, 2.001, 0}},
                                    {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}}, {});
    const Value d = solution::scenes::dimensions(close, Labels{});
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.at(0).get(K::TO).as_real(), 2.0);
    EXPECT_EQ(d.at(1).get(K::FROM).as_real(), 2.0);
    EXPECT_EQ(d.at(1).get(K::TO).as_real(), 2.001);

    // US: metres stay, the label is in feet (4 / 0.3048 = 13.123…).
    const UnitsGuard us("US");
    const Value beam = solution::scenes::dimensions(abc_beam(), Labels{});
    EXPECT_EQ(beam.at(0).get(K::LABEL).as_text(), "13.12 ft");
    EXPECT_EQ(beam.at(0).get(K::TO).as_real(), 4.0);
}

// ---------------------------------------------------------------------------
// Load scene

TEST(LoadsScene, JointLoads) {
    const Labels labels = abc_labels();
    LoadLabels lbl;
    lbl.insert_or_assign({"n", 1}, "P_{1}");

    // 12 kN down at A: one joint load with every key, in order.
    const Value one = solution::scenes::loads_scene(abc_beam({{1, 1, 0.0, -12.0}}), labels, lbl);
    EXPECT_EQ(text(one), text(R"([{"key": "load:n1", "type": "point", "node": "A", "dx": 0.0,
        "dy": -1.0, "p": 12.0, "label": "P1 = 12.00 kN", "case": "", "stack": 0}])"));

    // Force 3, 4 (F = 5) and a couple: two entries with one key, force first.
    const Value both =
        solution::scenes::loads_scene(abc_beam({{1, 2, 3.0, 4.0, -5.0, "", "D"}}), labels, {});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_DOUBLE_EQ(both.at(0).get(K::DX).as_real(), 0.6);
    EXPECT_DOUBLE_EQ(both.at(0).get(K::DY).as_real(), 0.8);
    EXPECT_EQ(both.at(0).get(K::P).as_real(), 5.0);
    EXPECT_EQ(both.at(0).get(K::LABEL).as_text(), "P = 5.00 kN");  // no symbol: "P"
    EXPECT_EQ(both.at(0).get(K::CASE).as_text(), "D");
    EXPECT_EQ(text(both.at(1)), text(R"({"key": "load:n1", "type": "moment", "node": "B",
        "p": -5.0, "label": "5.00 kN\u00b7m"})"));
    // With its symbol, the couple is called what the text calls it.
    LoadLabels couple;
    couple.insert_or_assign({"n", 1}, "P_{1}");
    couple.insert_or_assign({"nm", 1}, "M_{1}");
    const Value named = solution::scenes::loads_scene(abc_beam({{1, 2, 3.0, 4.0, -5.0}}), labels, couple);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named.at(0).get(K::LABEL).as_text(), "P1 = 5.00 kN");
    EXPECT_EQ(named.at(1).get(K::LABEL).as_text(), "M1 = 5.00 kN\u00b7m");

    // Nothing above 1e-12: no entry.
    EXPECT_EQ(solution::scenes::loads_scene(abc_beam({{1, 2, 1e-12, 0.0, 1e-12}}), labels, {}).size(),
              0u);
    EXPECT_EQ(solution::scenes::loads_scene(abc_beam(), labels, {}).size(), 0u);
}

TEST(LoadsScene, MemberLoadsAndLabels) {
    const Labels labels = abc_labels();
    // Member BC is 6 m long.
    const ms::StructuralModel model = abc_beam(
        {}, {ms::MemberLoad(1, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 8.0),
             ms::MemberLoad(2, 2, "moment", 3.0, std::nullopt, 0.0, -1.0, -7.0),
             ms::MemberLoad(3, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0, "", "L"),
             ms::MemberLoad(4, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 20.0),
             ms::MemberLoad(5, 1, "parabolic", 0.0, 4.0, 0.0, -1.0, 0.0, 8.0),
             ms::MemberLoad(6, 1, "linear", 1.0, 3.0, 0.0, -1.0, 0.0, 0.0, 0.0)});
    LoadLabels lbl;
    lbl.insert_or_assign({"m", 1}, "P_{2}");
    lbl.insert_or_assign({"m", 2}, "M_{1}");
    lbl.insert_or_assign({"m", 3}, "w_{1}");
    lbl.insert_or_assign({"m", 4}, "w_{2}");
    lbl.insert_or_assign({"m", 5}, "w_{3}");

    const Value loads = solution::scenes::loads_scene(model, labels, lbl);
    ASSERT_EQ(loads.size(), 6u);  // every member load gives one entry, the zero one too
    EXPECT_EQ(text(loads.at(0)), text(R"({"key": "load:m1", "case": "", "member": "BC", "i": "B",
        "j": "C", "dx": 0.0, "dy": -1.0, "type": "point", "a": 2.0, "p": 8.0, "label": "P2 = 8.00 kN",
        "stack": 0})"));
    EXPECT_EQ(text(loads.at(1)), text(R"({"key": "load:m2", "case": "", "member": "BC", "i": "B",
        "j": "C", "dx": 0.0, "dy": -1.0, "type": "moment", "a": 3.0, "p": -7.0,
        "label": "M1 = 7.00 kN\u00b7m"})"));
    EXPECT_EQ(text(loads.at(2)), text(R"({"key": "load:m3", "case": "L", "member": "BC", "i": "B",
        "j": "C", "dx": 0.0, "dy": -1.0, "type": "linear", "a": 0.0, "b": 6.0, "w1": 10.0,
        "w2": 10.0, "label": "w1 = 10.00 kN/m", "stack": 0})"));
    EXPECT_EQ(loads.at(3).get(K::LABEL).as_text(), "w2 = 10.00 \u2192 20.00 kN/m");
    EXPECT_EQ(loads.at(4).get(K::LABEL).as_text(), "w3 = peak 8.00 kN/m");
    EXPECT_EQ(loads.at(5).get(K::LABEL).as_text(), "0 kN/m");  // no symbol: its value alone
    // On AB the three distributed loads overlap: levels 0, 1, 2.
    EXPECT_EQ(loads.at(4).get(K::STACK).as_int(), 1);
    EXPECT_EQ(loads.at(5).get(K::STACK).as_int(), 2);

    // By resultants: 10 kN/m over 6 m is 60 kN at 3 m; couples and point
    // loads unchanged.
    const Value res = solution::scenes::loads_scene(model, labels, lbl, true);
    EXPECT_EQ(text(res.at(0)), text(loads.at(0)));
    EXPECT_EQ(text(res.at(1)), text(loads.at(1)));
    EXPECT_EQ(text(res.at(2)), text(R"({"key": "load:m3", "case": "L", "member": "BC", "i": "B",
        "j": "C", "dx": 0.0, "dy": -1.0, "type": "point", "a": 3.0, "p": 60.0, "dashed": true,
        "label": "W1 = 60.00 kN", "stack": 0})"));
    // (10 + 20)/2 · 4 = 60 kN; without a symbol a resultant shows its value
    // alone: 0 · 2 = 0 kN.
    EXPECT_EQ(res.at(3).get(K::LABEL).as_text(), "W2 = 60.00 kN");
    EXPECT_EQ(res.at(5).get(K::LABEL).as_text(), "0 kN");

    // No symbols at all: every member load shows its value alone.
    const Value bare = solution::scenes::loads_scene(model, labels, {});
    EXPECT_EQ(bare.at(0).get(K::LABEL).as_text(), "8.00 kN");
    EXPECT_EQ(bare.at(1).get(K::LABEL).as_text(), "7.00 kN\u00b7m");
    EXPECT_EQ(bare.at(2).get(K::LABEL).as_text(), "10.00 kN/m");
    EXPECT_EQ(bare.at(3).get(K::LABEL).as_text(), "10.00 \u2192 20.00 kN/m");
    EXPECT_EQ(bare.at(4).get(K::LABEL).as_text(), "peak 8.00 kN/m");

    // A load on a member the model lacks.
    const ms::StructuralModel wrong = abc_beam({}, {ms::MemberLoad(1, 9, "point", 1.0)});
    EXPECT_THROW(solution::scenes::loads_scene(wrong, labels, {}), core::KeyError);
}

TEST(LoadsScene, UsLabelsKeepInternalNumbers) {
    const UnitsGuard us("US");
    LoadLabels lbl;
    lbl.insert_or_assign({"n", 1}, "P_{1}");
    lbl.insert_or_assign({"m", 1}, "w_{1}");
    const ms::StructuralModel model =
        abc_beam({{1, 1, 0.0, -12.0}},
                 {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 20.0)});
    const Value loads = solution::scenes::loads_scene(model, abc_labels(), lbl);
    // 12 / 4.448222 = 2.698 kip; 10 and 20 kN/m × 0.3048 / 4.448222 = 0.685 and 1.370 kip/ft.
    EXPECT_EQ(loads.at(0).get(K::LABEL).as_text(), "P1 = 2.70 kip");
    EXPECT_EQ(loads.at(0).get(K::P).as_real(), 12.0);
    EXPECT_EQ(loads.at(1).get(K::LABEL).as_text(), "w1 = 0.69 \u2192 1.37 kip/ft");
    EXPECT_EQ(loads.at(1).get(K::W2).as_real(), 20.0);
}

TEST(PlainSym, RemovesBracesAndUnderscores) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"P_{1}", "P1"}, {"W_{2}", "W2"}, {"w_{12}", "w12"}, {"P_1", "P1"}, {"P", "P"}, {"", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(solution::scenes::plain_sym(in), out) << in;
}

// ---------------------------------------------------------------------------
// Stacking levels

Value joint_force(const char* node, double dx, double dy) {
    return Value(Value::Map{{"type", "point"}, {"node", node}, {"dx", dx}, {"dy", dy}});
}
Value point_on(const char* member, double a, double dx = 0.0, double dy = -1.0) {
    return Value(
        Value::Map{{"type", "point"}, {"member", member}, {"dx", dx}, {"dy", dy}, {"a", a}});
}
Value dist_on(const char* member, double a, double b) {
    return Value(Value::Map{
        {"type", "linear"}, {"member", member}, {"dx", 0.0}, {"dy", -1.0}, {"a", a}, {"b", b}});
}
Value couple_on(const char* member) {
    return Value(Value::Map{{"type", "moment"}, {"member", member}, {"a", 1.0}});
}

TEST(StackLevels, FirstFitPerSpot) {
    // Member AB of 10 m (tol 0.4 m); "XY" is not in the model (tol 0.04 m).
    const ms::StructuralModel model({{1, 0, 0}, {2, 10, 0}}, {{1, 1, 2}}, {});
    const Labels labels = labels_of({{1, "A"}, {2, "B"}}, {{1, "AB"}});
    struct Case {
        const char* name;
        std::vector<Value> entries;
        std::vector<int> levels;  // -1: no stack key
    };
    const std::vector<Case> cases = {
        {"joint: down, down, up", {joint_force("A", 0, -1), joint_force("A", 0, -1), joint_force("A", 0, 1)}, {0, 1, 0}},
        {"points 2.0 and 2.8 touch", {point_on("AB", 2.0), point_on("AB", 2.8)}, {0, 1}},
        {"points 2.0 and 2.81 apart", {point_on("AB", 2.0), point_on("AB", 2.81)}, {0, 0}},
        {"spans [0,4] [3,6] [5,8]", {dist_on("AB", 0, 4), dist_on("AB", 3, 6), dist_on("AB", 5, 8)}, {0, 1, 0}},
        {"spans touching end to end", {dist_on("AB", 0, 3), dist_on("AB", 3, 6)}, {0, 1}},
        {"spans apart", {dist_on("AB", 0, 3), dist_on("AB", 3.1, 6)}, {0, 0}},
        {"point inside a span", {dist_on("AB", 0, 6), point_on("AB", 3.0)}, {0, 0}},
        {"direction 1e-7 rounds away", {point_on("AB", 2.0), point_on("AB", 2.0, 1e-7, -1)}, {0, 1}},
        {"direction 1e-5 differs", {point_on("AB", 2.0), point_on("AB", 2.0, 1e-5, -1)}, {0, 0}},
        {"joint and member never share", {joint_force("A", 0, -1), point_on("AB", 0.0)}, {0, 0}},
        {"unknown member: 0.08 apart share", {point_on("XY", 2.0), point_on("XY", 2.08)}, {0, 1}},
        {"unknown member: 0.09 apart", {point_on("XY", 2.0), point_on("XY", 2.09)}, {0, 0}},
        {"free lower level reused", {dist_on("AB", 0, 2), dist_on("AB", 1, 5), dist_on("AB", 3, 4), dist_on("AB", 3.5, 6)}, {0, 1, 0, 2}},
        {"couples get none", {couple_on("AB"), point_on("AB", 1.0)}, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value loads(Value::List(c.entries.begin(), c.entries.end()));
        solution::scenes::detail::assign_stack_levels(model, labels, loads);
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            const Value* stack = loads.at(k).find(K::STACK);
            if (c.levels[k] < 0) {
                EXPECT_EQ(stack, nullptr) << k;
            } else {
                ASSERT_NE(stack, nullptr) << k;
                EXPECT_EQ(stack->as_int(), c.levels[k]) << k;
            }
        }
    }

    Value no_type(Value::List{Value(Value::Map{{"member", "AB"}, {"a", 1.0}})});
    EXPECT_THROW(solution::scenes::detail::assign_stack_levels(model, labels, no_type),
                 core::KeyError);
    Value no_end(Value::List{Value(Value::Map{{"type", "linear"}, {"member", "AB"}, {"a", 1.0}, {"b", Value()}})});
    EXPECT_THROW(solution::scenes::detail::assign_stack_levels(model, labels, no_end),
                 core::TypeError);
}

// A long list (read in several runs at once): every level depends on all
// the earlier entries of its spot, across the runs, and an entry that cannot
// be read stops the levels there, with its own error.
TEST(StackLevels, LongListLevelsRunOnAndStopAtTheFirstUnreadableEntry) {
    const ms::StructuralModel model({{1, 0, 0}, {2, 10, 0}}, {{1, 1, 2}}, {});
    const Labels labels = labels_of({{1, "A"}, {2, "B"}}, {{1, "AB"}});
    // Even entries: one span [0, 1] on AB over and over (levels 0, 1, 2, …);
    // odd entries: a downward force at joint A each time (levels 0, 1, 2, …).
    Value::List entries;
    for (int k = 0; k < 600; ++k) entries.push_back(k % 2 == 0 ? dist_on("AB", 0, 1) : joint_force("A", 0, -1));
    Value loads(entries);
    solution::scenes::detail::assign_stack_levels(model, labels, loads);
    for (int k = 0; k < 600; ++k) ASSERT_EQ(loads.at(static_cast<std::size_t>(k)).get(K::STACK).as_int(), k / 2) << k;

    Value broken(entries);
    broken.at(451) = Value(Value::Map{{"type", "linear"}, {"member", "AB"}, {"a", 1.0}, {"b", Value()}});
    broken.at(520) = Value(Value::Map{{"member", "AB"}, {"a", 1.0}});  // no type: a KeyError
    EXPECT_THROW(solution::scenes::detail::assign_stack_levels(model, labels, broken), core::TypeError);
    for (std::size_t k = 0; k < 600; ++k) {
        const Value* stack = broken.at(k).find(K::STACK);
        if (k < 451) {
            ASSERT_NE(stack, nullptr) << k;
            EXPECT_EQ(stack->as_int(), static_cast<std::int64_t>(k / 2)) << k;
        } else {
            EXPECT_EQ(stack, nullptr) << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Reaction scene

TEST(ReactionsScene, AssumedAndSolvedArrows) {
    const ms::StructuralModel model(
        {{1, 0, 0}, {2, 4, 0}, {3, 8, 0}, {4, 12, 0}, {5, 20, 0}},
        {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}},
        {{1, "fixed"}, {2, "pin"}, {3, "roller", 30.0}, {4, "pin", 90.0, {"Ry"}}, {5, "pin"}});
    const Labels labels =
        labels_of({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}}, {{1, "AB"}, {2, "BC"}, {3, "CD"}});

    const Value assumed = solution::scenes::reactions_scene(model, labels);
    ASSERT_EQ(assumed.size(), 7u);  // A: 3, B: 2, C: 1, D: Rx only, joint 5 unused
    EXPECT_EQ(text(Value(Value::List(assumed.as_list().begin(), assumed.as_list().begin() + 3))),
              text(R"([
      {"key": "reaction:A:x", "node": "A", "type": "force", "dx": 1.0, "dy": 0.0, "value": null, "label": "Ax"},
      {"key": "reaction:A:y", "node": "A", "type": "force", "dx": 0.0, "dy": 1.0, "value": null, "label": "Ay"},
      {"key": "reaction:A:m", "node": "A", "type": "moment", "value": null, "label": "MA"}])"));
    EXPECT_EQ(assumed.at(5).get(K::KEY).as_text(), "reaction:C:n");
    EXPECT_EQ(assumed.at(5).get(K::LABEL).as_text(), "Cn");
    EXPECT_NEAR(assumed.at(5).get(K::DX).as_real(), std::sqrt(3.0) / 2.0, 1e-15);
    EXPECT_NEAR(assumed.at(5).get(K::DY).as_real(), 0.5, 1e-15);
    EXPECT_EQ(assumed.at(6).get(K::KEY).as_text(), "reaction:D:x");

    // An empty list is the same as none.
    EXPECT_EQ(text(solution::scenes::reactions_scene(model, labels, Reactions{})), text(assumed));

    const Value solved = solution::scenes::reactions_scene(
        model, labels,
        Reactions{{1, "Mz", -15.0, std::nullopt},
                  {2, "Rx", -12.5, std::nullopt},
                  {2, "Ry", 99.0, std::nullopt},
                  {2, "Ry", 30.0, std::nullopt},  // the later record wins
                  {3, "Rn", -10.0, 30.0},
                  {4, "Rx", -1e-15, std::nullopt},
                  {7, "Rx", 1.0, std::nullopt}});  // no such support: ignored
    // A has no Rx/Ry records: assumed arrows beside its solved moment.
    EXPECT_TRUE(solved.at(0).get(K::VALUE).is_null());
    EXPECT_EQ(solved.at(0).get(K::LABEL).as_text(), "Ax");
    EXPECT_EQ(text(solved.at(2)), text(R"({"key": "reaction:A:m", "node": "A", "type": "moment",
        "value": -15.0, "label": "MA = 15.00 kN\u00b7m"})"));
    EXPECT_EQ(solved.at(3).get(K::DX).as_real(), -1.0);
    EXPECT_EQ(solved.at(3).get(K::VALUE).as_real(), -12.5);
    EXPECT_EQ(solved.at(3).get(K::LABEL).as_text(), "Bx = 12.50 kN");
    EXPECT_EQ(solved.at(4).get(K::DY).as_real(), 1.0);
    EXPECT_EQ(solved.at(4).get(K::LABEL).as_text(), "By = 30.00 kN");
    EXPECT_NEAR(solved.at(5).get(K::DX).as_real(), -std::sqrt(3.0) / 2.0, 1e-15);
    EXPECT_NEAR(solved.at(5).get(K::DY).as_real(), -0.5, 1e-15);
    EXPECT_EQ(solved.at(5).get(K::LABEL).as_text(), "Cn = 10.00 kN");
    // A tiny negative value reverses the arrow while the label reads 0.
    EXPECT_EQ(solved.at(6).get(K::DX).as_real(), -1.0);
    EXPECT_EQ(solved.at(6).get(K::LABEL).as_text(), "Dx = 0 kN");
}

TEST(ReactionsScene, InclinedSymbolsZeroAndUsUnits) {
    struct Case {
        double angle;
        const char* label;
        double dx;
    };
    const std::vector<Case> cases = {{90.0, "Ay", COS90}, {0.0, "Ax", 1.0}, {180.0, "Ax", -1.0}};
    for (const Case& c : cases) {
        const ms::StructuralModel model({{1, 0, 0}, {2, 4, 0}}, {{1, 1, 2}}, {{1, "roller", c.angle}});
        const Value r = solution::scenes::reactions_scene(model, labels_of({{1, "A"}, {2, "B"}}, {}));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r.at(0).get(K::KEY).as_text(), "reaction:A:n") << c.angle;
        EXPECT_EQ(r.at(0).get(K::LABEL).as_text(), c.label) << c.angle;
        EXPECT_EQ(r.at(0).get(K::DX).as_real(), c.dx) << c.angle;
    }

    const ms::StructuralModel fixed({{1, 0, 0}, {2, 4, 0}}, {{1, 1, 2}}, {{1, "fixed"}});
    const Labels labels = labels_of({{1, "A"}, {2, "B"}}, {});
    const Reactions values{{1, "Rx", 0.0, std::nullopt}, {1, "Ry", 10.0, std::nullopt},
                           {1, "Mz", 10.0, std::nullopt}};
    const Value si = solution::scenes::reactions_scene(fixed, labels, values);
    EXPECT_EQ(si.at(0).get(K::DX).as_real(), 1.0);  // zero keeps the positive way
    EXPECT_EQ(si.at(0).get(K::LABEL).as_text(), "Ax = 0 kN");

    const UnitsGuard us("US");
    // 10 kN = 2.248 kip; 10 kN·m = 7.376 kip·ft.
    const Value r = solution::scenes::reactions_scene(fixed, labels, values);
    EXPECT_EQ(r.at(1).get(K::LABEL).as_text(), "Ay = 2.25 kip");
    EXPECT_EQ(r.at(2).get(K::LABEL).as_text(), "MA = 7.38 kip\u00b7ft");
    EXPECT_EQ(r.at(2).get(K::VALUE).as_real(), 10.0);
}

// ---------------------------------------------------------------------------
// Force diagrams

// Fields of member 1 of `model` from its end-i actions (V_i up, M_i CCW).
post::member_fields::MemberFields fields_of(const ms::StructuralModel& model, int id, double V_i,
                                            double M_i = 0.0, double N_i = 0.0) {
    return post::member_fields::build_fields(solver::loads::local_loads(model, id),
                                             {{"N_i", N_i}, {"V_i", V_i}, {"M_i", M_i}});
}

std::string labels_text(const Value& member) { return text(member.get(K::LABELS)); }

TEST(DiagramScene, SimplySupportedSpanUnderUniformLoad) {
    // 4 m, 10 kN/m: end shears ±20 kN, M = 20x − 5x², peak wL²/8 = 20 kN·m at 2 m.
    const ms::StructuralModel model({{1, 0, 0}, {2, 4, 0}}, {{1, 1, 2}}, {{1, "pin"}, {2, "roller"}},
                                    {}, {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
    const Labels labels = labels_of({{1, "A"}, {2, "B"}}, {{1, "AB"}});
    FieldsMap fields;
    fields.insert_or_assign(1, fields_of(model, 1, 20.0));

    const Value m = solution::scenes::diagram_scene(model, labels, fields, "M", "kN\u00b7m");
    EXPECT_EQ(keys(m), (std::vector<std::string>{"quantity", "unit", "members"}));
    EXPECT_EQ(m.get(K::QUANTITY).as_text(), "M");
    EXPECT_EQ(m.get(K::UNIT).as_text(), "kN\u00b7m");
    const Value& mm = m.get(K::MEMBERS).at(0);
    EXPECT_EQ(keys(mm), (std::vector<std::string>{"member", "i", "j", "points", "labels"}));
    EXPECT_EQ(mm.get(K::MEMBER).as_text(), "AB");
    EXPECT_EQ(mm.get(K::I).as_text(), "A");
    ASSERT_EQ(mm.get(K::POINTS).size(), 60u);
    EXPECT_EQ(mm.get(K::POINTS).at(59).at(0).as_real(), 4.0);
    ASSERT_EQ(mm.get(K::LABELS).size(), 3u);
    const Value& peak = mm.get(K::LABELS).at(2);
    EXPECT_NEAR(peak.get(K::X).as_real(), 2.0, 1e-12);
    EXPECT_NEAR(peak.get(K::VALUE).as_real(), 20.0, 1e-9);
    EXPECT_EQ(peak.get(K::TEXT).as_text(), "20.00");
    EXPECT_EQ(mm.get(K::LABELS).at(0).get(K::TEXT).as_text(), "0");
    EXPECT_EQ(mm.get(K::LABELS).at(1).get(K::X).as_real(), 4.0);
    EXPECT_EQ(mm.get(K::LABELS).at(1).get(K::TEXT).as_text(), "0");

    const Value v = solution::scenes::diagram_scene(model, labels, fields, "V", "kN");
    const Value& vm = v.get(K::MEMBERS).at(0);
    EXPECT_EQ(vm.get(K::POINTS).size(), 2u);
    EXPECT_EQ(labels_text(vm), text(R"([{"x": 0.0, "value": 20.0, "text": "20.00"},
                                        {"x": 4.0, "value": -20.0, "text": "-20.00"}])"));

    // US: the label reads kip·ft (20 × 0.7376 = 14.75), the value stays kN·m.
    const UnitsGuard us("US");
    const Value us_m = solution::scenes::diagram_scene(model, labels, fields, "M", "kip\u00b7ft");
    const Value& us_peak = us_m.get(K::MEMBERS).at(0).get(K::LABELS).at(2);
    EXPECT_EQ(us_peak.get(K::TEXT).as_text(), "14.75");
    EXPECT_NEAR(us_peak.get(K::VALUE).as_real(), 20.0, 1e-9);
}

TEST(DiagramScene, PointLoadJumpsZeroFieldsAndMemberOrder) {
    // Two members; member 1 (AB, 4 m) has 10 kN down at mid-span: V 5 | −5,
    // M peaks 10 at 2 m (a kink, no stationary point).  Member 2 (BC)
    // carries nothing and has a zero field.
    const ms::StructuralModel model({{1, 0, 0}, {2, 4, 0}, {3, 8, 0}}, {{1, 1, 2}, {2, 2, 3}},
                                    {{1, "pin"}, {3, "roller"}}, {},
                                    {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 10.0)});
    const Labels labels = labels_of({{1, "A"}, {2, "B"}, {3, "C"}}, {{1, "AB"}, {2, "BC"}});
    FieldsMap fields;
    fields.insert_or_assign(2, fields_of(model, 2, 0.0));  // listed first, drawn second
    fields.insert_or_assign(1, fields_of(model, 1, 5.0));

    const Value v = solution::scenes::diagram_scene(model, labels, fields, "V", "kN");
    ASSERT_EQ(v.get(K::MEMBERS).size(), 2u);
    const Value& ab = v.get(K::MEMBERS).at(0);
    EXPECT_EQ(ab.get(K::MEMBER).as_text(), "AB");
    EXPECT_EQ(ab.get(K::POINTS).size(), 4u);
    EXPECT_EQ(labels_text(ab), text(R"([{"x": 0.0, "value": 5.0, "text": "5.00"},
        {"x": 2.0, "value": 5.0, "text": "5.00"}, {"x": 2.0, "value": -5.0, "text": "-5.00"},
        {"x": 4.0, "value": -5.0, "text": "-5.00"}])"));
    // Zero field: scale 1e-9, one "0" at each break.
    EXPECT_EQ(labels_text(v.get(K::MEMBERS).at(1)),
              text(R"([{"x": 0.0, "value": 0.0, "text": "0"}, {"x": 4.0, "value": 0.0, "text": "0"}])"));

    const Value m = solution::scenes::diagram_scene(model, labels, fields, "M", "kN\u00b7m");
    EXPECT_EQ(labels_text(m.get(K::MEMBERS).at(0)), text(R"([{"x": 0.0, "value": 0.0, "text": "0"},
        {"x": 2.0, "value": 10.0, "text": "10.00"}, {"x": 4.0, "value": 0.0, "text": "0"}])"));

    // N is zero here and shares the breaks: "0" at 0, at the load (2) and at 4.
    EXPECT_EQ(solution::scenes::diagram_scene(model, labels, fields, "N", "kN")
                  .get(K::MEMBERS).at(0).get(K::LABELS).size(),
              3u);
}

TEST(DiagramScene, SmallValuesMissingFieldsAndBadQuantity) {
    const ms::StructuralModel model({{1, 0, 0}, {2, 4, 0}}, {{1, 1, 2}}, {});
    const Labels labels = labels_of({{1, "A"}, {2, "B"}}, {{1, "AB"}});
    FieldsMap small;
    small.insert_or_assign(1, fields_of(model, 1, 0.0, 0.0, 0.00225));  // N = −0.00225 kN
    const Value n = solution::scenes::diagram_scene(model, labels, small, "N", "kN");
    EXPECT_EQ(n.get(K::MEMBERS).at(0).get(K::LABELS).at(0).get(K::TEXT).as_text(),
              "\u22122.250 \u00d7 10\u207b\u00b3");

    const Value none = solution::scenes::diagram_scene(model, labels, {}, "Q", "kN");
    EXPECT_EQ(text(none), text(R"({"quantity": "Q", "unit": "kN", "members": []})"));
    EXPECT_THROW(solution::scenes::diagram_scene(model, labels, small, "Q", "kN"), core::KeyError);
}

// ---------------------------------------------------------------------------
// One-member variants

TEST(IsolatedDiagramScenes, OneVariantPerMember) {
    // A (0,0) – B (4,0) – C (10,0); a joint load at B, a point load on BC.
    const ms::StructuralModel model =
        abc_beam({{1, 2, 0.0, -5.0}}, {ms::MemberLoad(1, 2, "point", 3.0, std::nullopt, 0.0, -1.0, 6.0)});
    const Labels labels = abc_labels();
    FieldsMap fields;
    fields.insert_or_assign(1, fields_of(model, 1, 1.0));
    fields.insert_or_assign(2, fields_of(model, 2, 1.0));
    SceneOptions o;
    o.reactions = std::string("assumed");
    o.highlights = {"B"};
    o.extra.insert_or_assign(K::DIAGRAM,
                             solution::scenes::diagram_scene(model, labels, fields, "M", "kN\u00b7m"));
    const Value scene = solution::scenes::structure_scene(model, labels, {}, o);
    const std::string before = text(scene);

    auto variants = solution::scenes::isolated_diagram_scenes(scene);
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(text(scene), before);

    const auto& [ab_key, ab] = variants[0];
    EXPECT_EQ(ab_key, "AB");
    EXPECT_EQ(keys(ab), keys(scene));
    EXPECT_EQ(text(ab.get(K::MEMBERS)), text(Value(Value::List{scene.get(K::MEMBERS).at(0)})));
    EXPECT_EQ(ab.get(K::NODES).size(), 2u);
    EXPECT_EQ(ab.get(K::SUPPORTS).size(), 1u);   // pin A only
    EXPECT_EQ(ab.get(K::REACTIONS).size(), 2u);  // Ax, Ay
    ASSERT_EQ(ab.get(K::LOADS).size(), 1u);      // the joint load at B, not BC's load
    EXPECT_EQ(ab.get(K::LOADS).at(0).get(K::KEY).as_text(), "load:n1");
    EXPECT_EQ(ab.get(K::DIMENSIONS).size(), 0u);
    EXPECT_EQ(text(ab.get(K::HIGHLIGHTS)), text(R"(["B"])"));
    ASSERT_EQ(ab.get(K::DIAGRAM).get(K::MEMBERS).size(), 1u);
    EXPECT_EQ(ab.get(K::DIAGRAM).get(K::MEMBERS).at(0).get(K::MEMBER).as_text(), "AB");
    EXPECT_EQ(ab.get(K::DIAGRAM).get(K::QUANTITY).as_text(), "M");

    const auto& [bc_key, bc] = variants[1];
    EXPECT_EQ(bc_key, "BC");
    EXPECT_EQ(bc.get(K::LOADS).size(), 2u);  // the joint load at B and BC's own
    EXPECT_EQ(bc.get(K::REACTIONS).size(), 1u);

    // A variant is independent of the scene and of the other variant.
    variants[0].second[K::NODES].push_back(1);
    EXPECT_EQ(variants[1].second.get(K::NODES).size(), 2u);
    EXPECT_EQ(text(scene), before);
}

TEST(IsolatedDiagramScenes, MissingPartsAndUnknownMembers) {
    using solution::scenes::isolated_diagram_scenes;
    EXPECT_TRUE(isolated_diagram_scenes(Value(Value::Map{{"nodes", Value::List{}}})).empty());
    EXPECT_TRUE(isolated_diagram_scenes(Value(Value::Map{{"diagram", Value::Map{}}})).empty());
    EXPECT_TRUE(
        isolated_diagram_scenes(Value(Value::Map{{"diagram", Value::Map{{"members", Value::List{}}}}}))
            .empty());

    // Only members and diagram: the six lists are written anyway; a diagram
    // entry without a member record gives no variant; two entries of one
    // member give two variants holding both.
    const Value entry_ab = Value::Map{{"member", "AB"}, {"points", Value::List{}}};
    const Value scene = Value::Map{
        {"members", Value::List{Value::Map{{"key", "AB"}, {"i", "A"}, {"j", "B"}}}},
        {"diagram", Value::Map{{"members", Value::List{entry_ab, Value::Map{{"member", "ZZ"}}, entry_ab}}}}};
    const auto v = isolated_diagram_scenes(scene);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(keys(v[0].second), (std::vector<std::string>{"members", "diagram", "nodes", "supports",
                                                           "reactions", "loads", "dimensions"}));
    EXPECT_EQ(v[1].second.get(K::DIAGRAM).get(K::MEMBERS).size(), 2u);
}

// ---------------------------------------------------------------------------
// Deformed shape

TEST(Magnification, OneTwoOrFiveTimesAPowerOfTen) {
    const std::vector<std::pair<double, double>> cases = {
        {80.0, 50.0},  {320.0, 200.0}, {100.0, 100.0}, {std::nextafter(100.0, 0.0), 100.0},
        {0.8, 0.5},    {1.0, 1.0},     {0.3, 0.2},     {999.0, 500.0},
        {1e-5, 1e-5},  {0.08 * 10.0 / 1e-9, 5e8},      {2.5e-3, 2e-3},
    };
    for (const auto& [raw, scale] : cases) {
        EXPECT_EQ(solution::scenes::detail::magnification(raw), scale) << raw;
    }
    // No scale: a clear error that says why, never "math domain error".
    const double inf = std::numeric_limits<double>::infinity();
    for (const double raw : {0.0, -0.0, -1.0, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        try {
            (void)solution::scenes::detail::magnification(raw);
            ADD_FAILURE() << raw;
        } catch (const core::AnalysisError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("The deformed shape cannot be drawn to scale: its magnification", 0),
                      0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("not a finite positive number."), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(solution::scenes::detail::magnification(std::numeric_limits<double>::max()), 1e308);
}

ms::StructuralModel cantilever() {
    return ms::StructuralModel({{1, 0, 0}, {2, 10, 0}}, {{1, 1, 2}}, {{1, "fixed"}});
}
Labels cantilever_labels() { return labels_of({{1, "A"}, {2, "B"}}, {{1, "AB"}}); }

// Tip 0.01 m down: v(x) = −1e-4·x², nothing along the axis.
AnalysisResult cantilever_result() {
    AnalysisResult r;
    r.ok = true;
    r.displacements = solver::result::Displacements{};
    r.displacements->insert_or_assign(1, JointDisplacement{0.0, 0.0, 0.0});
    r.displacements->insert_or_assign(2, JointDisplacement{0.0, -0.01, -0.002});
    post::member_fields::MemberFields f{.member = 1,
                                        .L = 10.0,
                                        .N = Piecewise::zero(10.0),
                                        .V = Piecewise::zero(10.0),
                                        .M = Piecewise::zero(10.0)};
    f.v = Piecewise({0.0, 10.0}, {Poly::of(0.0, 0.0, -1e-4)});
    r.fields.insert_or_assign(1, f);
    return r;
}

TEST(DeformedScene, Cantilever) {
    const Value d =
        solution::scenes::deformed_scene(cantilever(), cantilever_labels(), cantilever_result());
    // size 10 m, umax 0.01 m: raw 80, scale 50.
    EXPECT_EQ(keys(d), (std::vector<std::string>{"scale", "points", "curves", "base", "joints_at", "joints_base"}));
    EXPECT_EQ(d.get(K::SCALE).as_real(), 50.0);
    const Value& curve = d.get(K::CURVES).get("AB");
    const Value& base = d.get(K::BASE).get("AB");
    ASSERT_EQ(curve.size(), 25u);
    ASSERT_EQ(base.size(), 25u);
    EXPECT_EQ(text(curve.at(0)), text("[0.0, 0.0]"));
    EXPECT_EQ(text(base.at(0)), text("[0.0, 0.0]"));
    EXPECT_EQ(text(base.at(24)), text("[10.0, 0.0]"));
    EXPECT_NEAR(curve.at(24).at(0).as_real(), 10.0, 1e-12);
    EXPECT_NEAR(curve.at(24).at(1).as_real(), -0.5, 1e-12);
    // Station 12 is the midpoint: v(5) = −0.0025, drawn −0.125.
    EXPECT_EQ(base.at(12).at(0).as_real(), 5.0);
    EXPECT_NEAR(curve.at(12).at(1).as_real(), -0.125, 1e-12);
    EXPECT_EQ(text(d.get(K::POINTS)), text(R"({"A": [0.0, 0.0], "B": [10.0, -0.5]})"));
    // The joints are drawn where the shape carries them: B at the tip,
    // 50 × 0.01 m down.
    EXPECT_EQ(text(d.get(K::JOINTS_AT)), text(R"({"A": [0.0, 0.0], "B": [10.0, -0.5]})"));
    EXPECT_EQ(text(d.get(K::JOINTS_BASE)), text(R"({"A": [0.0, 0.0], "B": [10.0, 0.0]})"));
}

// A field bent from end i that misses joint j's displacement (an
// approximate method's forces beside the stiffness solution's joints) is
// drawn ending at the joint: moved by a straight line from nothing at A to
// the miss at B.  Field v = −1e-4·x² ends 0.01 m down, joint B is 0.02 m
// down: the miss is −0.01 m; at mid-span v = −0.0025 − 0.5 × 0.01 =
// −0.0075.  umax 0.02 over 10 m: raw 40, scale 20.
TEST(DeformedScene, AFieldThatMissesItsJointIsDrawnEndingThere) {
    AnalysisResult r = cantilever_result();
    r.displacements->insert_or_assign(2, JointDisplacement{0.0, -0.02, -0.002});
    const Value d = solution::scenes::deformed_scene(cantilever(), cantilever_labels(), r);
    EXPECT_EQ(d.get(K::SCALE).as_real(), 20.0);
    const Value& curve = d.get(K::CURVES).get("AB");
    EXPECT_NEAR(curve.at(0).at(1).as_real(), 0.0, 1e-12);
    EXPECT_NEAR(curve.at(12).at(1).as_real(), 20.0 * -0.0075, 1e-12);
    EXPECT_NEAR(curve.at(24).at(0).as_real(), 10.0, 1e-12);
    EXPECT_NEAR(curve.at(24).at(1).as_real(), -0.4, 1e-12);
    EXPECT_NEAR(d.get(K::JOINTS_AT).get("B").at(1).as_real(), -0.4, 1e-12);
}

TEST(DeformedScene, TrussColumnWithoutAxialFieldAndZeroLength) {
    // Truss: the deflection field is ignored and the member stays straight,
    // drawn by its two ends alone.  Ends (0, 0) and (0, −0.01); size 10, umax
    // 0.01 → scale 50.
    AnalysisResult truss = cantilever_result();
    truss.structure_type = "truss";
    const Value t = solution::scenes::deformed_scene(cantilever(), cantilever_labels(), truss);
    EXPECT_EQ(t.get(K::SCALE).as_real(), 50.0);
    EXPECT_EQ(text(t.get(K::CURVES).get("AB")), text("[[0.0, 0.0], [10.0, -0.5]]"));
    EXPECT_EQ(text(t.get(K::BASE).get("AB")), text("[[0.0, 0.0], [10.0, 0.0]]"));

    // Column from (0, 0) up to (0, 4): c = 0, s = 1.  Top moves (0.02, −0.004);
    // v(x) = −0.005·x along y' (= −X).  At t = 2: axial blend −0.002, v −0.01
    // → gx = 0.01, gy = −0.002.  umax 0.02 (gx at the top), raw 0.32/0.02 = 16
    // → scale 10: station 12 drawn at (0.1, 1.98).
    const ms::StructuralModel column({{1, 0, 0}, {2, 0, 4}}, {{1, 1, 2}}, {{1, "fixed"}});
    AnalysisResult r;
    r.structure_type = "frame";
    r.displacements = solver::result::Displacements{};
    r.displacements->insert_or_assign(2, JointDisplacement{0.02, -0.004, 0.0});
    post::member_fields::MemberFields f{.member = 1,
                                        .L = 4.0,
                                        .N = Piecewise::zero(4.0),
                                        .V = Piecewise::zero(4.0),
                                        .M = Piecewise::zero(4.0)};
    f.v = Piecewise({0.0, 4.0}, {Poly::of(0.0, -0.005)});
    r.fields.insert_or_assign(1, f);
    const Value c = solution::scenes::deformed_scene(column, cantilever_labels(), r);
    EXPECT_EQ(c.get(K::SCALE).as_real(), 10.0);
    EXPECT_NEAR(c.get(K::CURVES).get("AB").at(12).at(0).as_real(), 0.1, 1e-12);
    EXPECT_NEAR(c.get(K::CURVES).get("AB").at(12).at(1).as_real(), 1.98, 1e-12);
    // Joint 1 has no displacement entry, so no point.
    EXPECT_EQ(keys(c.get(K::POINTS)), std::vector<std::string>{"B"});
    EXPECT_NEAR(c.get(K::POINTS).get("B").at(0).as_real(), 0.2, 1e-12);
    EXPECT_NEAR(c.get(K::POINTS).get("B").at(1).as_real(), 3.96, 1e-12);
    // Every joint is drawn, A where it stands: (0, 0) and (0.2, 3.96).
    EXPECT_EQ(keys(c.get(K::JOINTS_AT)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(text(c.get(K::JOINTS_AT).get("A")), text("[0.0, 0.0]"));
    EXPECT_NEAR(c.get(K::JOINTS_AT).get("B").at(0).as_real(), 0.2, 1e-12);
    EXPECT_NEAR(c.get(K::JOINTS_AT).get("B").at(1).as_real(), 3.96, 1e-12);

    // Zero-length member BC (B and C both at (5, 0)): its stations sit at
    // end B's displacement, no division by L.  size 5, umax 0.01 → scale 20.
    const ms::StructuralModel model({{1, 0, 0}, {2, 5, 0}, {3, 5, 0}}, {{1, 1, 2}, {2, 2, 3}}, {});
    AnalysisResult z;
    z.displacements = solver::result::Displacements{};
    z.displacements->insert_or_assign(2, JointDisplacement{0.0, -0.01, 0.0});
    const Value d = solution::scenes::deformed_scene(
        model, labels_of({{1, "A"}, {2, "B"}, {3, "C"}}, {{1, "AB"}, {2, "BC"}}), z);
    EXPECT_EQ(d.get(K::SCALE).as_real(), 20.0);
    for (const Value& p : d.get(K::CURVES).get("BC").as_list()) {
        EXPECT_EQ(text(p), text("[5.0, -0.2]"));
    }
}

TEST(DeformedScene, EmptyRecords) {
    const std::string empty = text(R"({"scale": 0.0, "points": {}, "curves": {}})");
    AnalysisResult none;
    EXPECT_EQ(text(solution::scenes::deformed_scene(cantilever(), cantilever_labels(), none)), empty);
    none.displacements = solver::result::Displacements{};
    EXPECT_EQ(text(solution::scenes::deformed_scene(cantilever(), cantilever_labels(), none)), empty);

    AnalysisResult still;
    still.displacements = solver::result::Displacements{};
    still.displacements->insert_or_assign(1, JointDisplacement{});
    still.displacements->insert_or_assign(2, JointDisplacement{});
    EXPECT_EQ(text(solution::scenes::deformed_scene(cantilever(), cantilever_labels(), still)), empty);

    // No member, so no used joint: nothing to measure.
    AnalysisResult moved;
    moved.displacements = solver::result::Displacements{};
    moved.displacements->insert_or_assign(1, JointDisplacement{0.1, 0.0, 0.0});
    const ms::StructuralModel lone({{1, 0, 0}}, {}, {});
    EXPECT_EQ(text(solution::scenes::deformed_scene(lone, Labels{}, moved)), empty);
}

// ---------------------------------------------------------------------------
// Animation frames

TEST(DeformedFrame, InterpolatesAndSharesOneExtent) {
    const Value d =
        solution::scenes::deformed_scene(cantilever(), cantilever_labels(), cantilever_result());
    const std::string before = text(d);

    const Value f0 = solution::scenes::deformed_frame(d, 0.0);
    const Value f5 = solution::scenes::deformed_frame(d, 0.5);
    const Value f1 = solution::scenes::deformed_frame(d, 1.0);
    EXPECT_EQ(text(d), before);
    EXPECT_EQ(keys(f5), (std::vector<std::string>{"scale", "points", "curves", "base", "joints_at", "joints_base",
                                                  "extent"}));
    EXPECT_EQ(text(f0.get(K::CURVES).get("AB")), text(d.get(K::BASE).get("AB")));
    EXPECT_EQ(f5.get(K::SCALE).as_real(), 50.0);  // scale and points stay the full ones
    EXPECT_EQ(text(f5.get(K::POINTS)), text(d.get(K::POINTS)));
    EXPECT_NEAR(f5.get(K::CURVES).get("AB").at(24).at(1).as_real(), -0.25, 1e-12);
    EXPECT_NEAR(f1.get(K::CURVES).get("AB").at(24).at(1).as_real(), -0.5, 1e-12);
    const Value f15 = solution::scenes::deformed_frame(d, 1.5);  // beyond the full shape
    EXPECT_NEAR(f15.get(K::CURVES).get("AB").at(24).at(1).as_real(), -0.75, 1e-12);
    // The joints move with their members' ends: B from (10, 0) to (10, -0.5).
    for (const auto& [f, y] : {std::pair{&f0, 0.0}, std::pair{&f5, -0.25}, std::pair{&f1, -0.5}, std::pair{&f15, -0.75}}) {
        EXPECT_NEAR(f->get(K::JOINTS_AT).get("B").at(0).as_real(), 10.0, 1e-12) << y;
        EXPECT_NEAR(f->get(K::JOINTS_AT).get("B").at(1).as_real(), y, 1e-12);
        EXPECT_EQ(text(f->get(K::JOINTS_AT).get("A")), text("[0.0, 0.0]")) << y;
    }

    // One extent for every frame: the 25 full points, then the 25 base points.
    EXPECT_EQ(text(f0.get(K::EXTENT)), text(f1.get(K::EXTENT)));
    EXPECT_EQ(text(f5.get(K::EXTENT)), text(f1.get(K::EXTENT)));
    ASSERT_EQ(f0.get(K::EXTENT).size(), 50u);
    EXPECT_EQ(text(f0.get(K::EXTENT).at(24)), text(d.get(K::CURVES).get("AB").at(24)));
    EXPECT_EQ(text(f0.get(K::EXTENT).at(49)), text("[10.0, 0.0]"));
}

TEST(DeformedFrame, UnevenAndUnmatchedCurves) {
    const Value rec = core::json::parse(R"({
      "scale": 2.0,
      "curves": {"AB": [[0.0, 1.0], [1.0, 1.0], [2.0, 1.0], [3.0, 1.0]], "shape": [[9.0, 9.0]]},
      "base": {"AB": [[0.0, 0.0], [1.0, 0.0], [2.0, 0.0], [3.0, 0.0], [4.0, 0.0]], "XY": [[7.0, 7.0]]}})");
    const Value f = solution::scenes::deformed_frame(rec, 0.5);
    EXPECT_EQ(text(f.get(K::CURVES)),
              text(R"({"AB": [[0.0, 0.5], [1.0, 0.5], [2.0, 0.5], [3.0, 0.5]]})"));
    EXPECT_EQ(f.get(K::EXTENT).size(), 4u + 1u + 5u + 1u);  // unmatched curves still count
    EXPECT_EQ(text(f.get(K::EXTENT).at(4)), text("[9.0, 9.0]"));

    // Joints drawn on a shape of their own (a cable's loaded shape), with
    // no undeformed place to move from, stay where the record puts them.
    const Value own = core::json::parse(R"({"curves": {"shape": [[0.0, 0.0], [4.0, -1.0]]},
      "joints_at": {"A": [0.0, 0.0], "B": [4.0, -1.0]}})");
    EXPECT_EQ(text(solution::scenes::deformed_frame(own, 0.5).get(K::JOINTS_AT)), text(own.get(K::JOINTS_AT)));

    const Value empty = core::json::parse(R"({"scale": 0.0, "points": {}, "curves": {}})");
    EXPECT_EQ(text(solution::scenes::deformed_frame(empty, 0.3)),
              text(R"({"scale": 0.0, "points": {}, "curves": {}, "extent": []})"));
}

}  // namespace
