// The shared structure records of a document's figure scenes: the scenes
// StructureParts makes read like structure_scene's, share every record of
// the structure, keep member styles beside the shared members, and stay
// apart from their copies once written to.

#include "solution/scenes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "model/structure.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"

namespace {

namespace ms = model::structure;
namespace K = solution::scene_keys;
using core::Value;
using solution::equations::LoadLabels;
using solution::labels::Labels;
using solution::scenes::SceneOptions;
using solution::scenes::StructureParts;
using solution::schema::FigureScene;
using solver::result::Reactions;

std::string text(const Value& v) { return core::json::dump(v); }

// A propped portal: A (0, 0) fixed, B (0, 4), C (6, 4), D (6, 0) roller;
// a joint force at B, a couple at C, a point load and a uniform load on BC.
ms::StructuralModel portal() {
    return ms::StructuralModel(
        {{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 6.0, 4.0}, {4, 6.0, 0.0}}, {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}},
        {{1, "fixed"}, {4, "roller"}}, {ms::NodalLoad(1, 2, 10.0, 0.0), ms::NodalLoad(2, 3, 0.0, 0.0, 5.0)},
        {ms::MemberLoad(1, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 8.0),
         ms::MemberLoad(2, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 3.0, 3.0)});
}

Labels portal_labels() {
    Labels l;
    for (auto [id, name] : std::vector<std::pair<int, std::string>>{{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}})
        l.node.insert_or_assign(id, name);
    for (auto [id, name] : std::vector<std::pair<int, std::string>>{{1, "AB"}, {2, "BC"}, {3, "CD"}})
        l.member.insert_or_assign(id, name);
    return l;
}

LoadLabels portal_lbl() {
    LoadLabels lbl;
    lbl.insert_or_assign({"n", 1}, "P_{1}");
    lbl.insert_or_assign({"m", 1}, "P_{2}");
    lbl.insert_or_assign({"m", 2}, "w_{1}");
    return lbl;
}

const Reactions SOLVED = {{1, "Rx", -10.0, std::nullopt}, {1, "Ry", 12.0, std::nullopt},
                          {1, "Mz", 4.5, std::nullopt}, {4, "Ry", 14.0, std::nullopt}};

TEST(StructureParts, ScenesReadLikeStructureScenes) {
    const ms::StructuralModel m = portal();
    const Labels labels = portal_labels();
    const LoadLabels lbl = portal_lbl();
    struct Case {
        const char* name;
        SceneOptions options;
    };
    SceneOptions extra;
    extra.extra.insert_or_assign(K::LOADS, Value(Value::List{}));  // replaced in its place
    extra.extra.insert_or_assign(K::CUTS, Value(Value::List{Value(Value::Map{{"member", "BC"}})}));
    const std::vector<Case> cases = {
        {"defaults", {}},
        {"no loads, no dimensions", {.loads = false, .dims = false}},
        {"resultants", {.resultants = true}},
        {"assumed reactions", {.reactions = std::string("assumed")}},
        {"solved reactions", {.reactions = SOLVED, .highlights = {"A", "reaction:A:x"}}},
        {"extra entries", extra},
    };
    StructureParts parts;
    for (const Case& c : cases) {
        const Value expected = solution::scenes::structure_scene(m, labels, lbl, c.options);
        const FigureScene scene = parts.scene(m, labels, lbl, c.options);
        EXPECT_EQ(text(scene.value()), text(expected)) << c.name;
        EXPECT_FALSE(scene.contains(K::STYLES)) << c.name;
    }
    EXPECT_THROW(parts.scene(m, labels, lbl, {.reactions = std::string("guessed")}), core::ValueError);
}

TEST(StructureParts, EverySceneSharesTheRecordsOfTheStructure) {
    const ms::StructuralModel m = portal();
    const Labels labels = portal_labels();
    const LoadLabels lbl = portal_lbl();
    StructureParts parts;
    std::vector<FigureScene> scenes;
    scenes.push_back(parts.scene(m, labels, lbl));
    scenes.push_back(parts.scene(m, labels, lbl, {.reactions = SOLVED, .dims = false}));
    scenes.push_back(parts.scene(m, labels, lbl, {.reactions = SOLVED, .styles = {{2, "highlight"}}}));
    scenes.push_back(parts.scene(m, labels, lbl, {.reactions = std::string("assumed"), .resultants = true}));
    scenes.push_back(parts.scene(m, labels, lbl, {.loads = false, .reactions = SOLVED}));

    for (const char* key : {K::NODES, K::MEMBERS, K::SUPPORTS}) {
        std::set<const Value*> distinct;
        for (const FigureScene& s : scenes) distinct.insert(s.entry(key).get());
        EXPECT_EQ(distinct.size(), 1u) << key;
    }
    // One record per variant: loads as given and by resultants, plus the
    // empty list that stands for "none" everywhere.
    EXPECT_EQ(scenes[0].entry(K::LOADS), scenes[1].entry(K::LOADS));
    EXPECT_NE(scenes[0].entry(K::LOADS), scenes[3].entry(K::LOADS));
    EXPECT_EQ(scenes[1].entry(K::DIMENSIONS), scenes[4].entry(K::LOADS));
    EXPECT_EQ(scenes[1].entry(K::REACTIONS), scenes[2].entry(K::REACTIONS));
    EXPECT_EQ(scenes[1].entry(K::REACTIONS), scenes[4].entry(K::REACTIONS));
    // Other solved values are another record.
    Reactions other = SOLVED;
    other[1].value = 13.0;
    EXPECT_NE(parts.scene(m, labels, lbl, {.reactions = other}).entry(K::REACTIONS), scenes[1].entry(K::REACTIONS));
}

TEST(StructureParts, MemberStylesStandBesideTheSharedMembers) {
    const ms::StructuralModel m = portal();
    const Labels labels = portal_labels();
    StructureParts parts;
    // Member BC as it is, the others faded; an id the model lacks is left out.
    const SceneOptions focus{.styles = {{2, K::STYLE_NORMAL}, {99, K::STYLE_CUT}}, .other_style = K::STYLE_FADED};
    const FigureScene scene = parts.scene(m, labels, {}, focus);
    EXPECT_EQ(scene.keys(), (std::vector<std::string>{"nodes", "members", "supports", "loads", "reactions",
                                                      "dimensions", "highlights", "styles"}));
    EXPECT_EQ(scene.get(K::STYLES).repr(), "{'others': 'faded', 'members': {'BC': 'normal'}}");
    for (const Value& member : scene.get(K::MEMBERS).as_list()) EXPECT_EQ(member.get(K::STYLE), Value("normal"));
    // The styles drawn are those structure_scene writes into the records.
    const Value own = solution::scenes::structure_scene(m, labels, {}, focus);
    std::vector<std::string> drawn, written;
    const Value& styles = scene.get(K::STYLES);
    for (const Value& member : scene.get(K::MEMBERS).as_list()) {
        const Value* listed = styles.get(K::MEMBERS).find(member.get(K::KEY).as_text());
        drawn.push_back((listed != nullptr ? *listed : styles.get(K::OTHERS)).as_text());
    }
    for (const Value& member : own.get(K::MEMBERS).as_list()) written.push_back(member.get(K::STYLE).as_text());
    EXPECT_EQ(drawn, (std::vector<std::string>{"faded", "normal", "faded"}));
    EXPECT_EQ(drawn, written);
}

TEST(FigureScene, CopiesShareUntilWrittenTo) {
    const ms::StructuralModel m = portal();
    StructureParts parts;
    const FigureScene first = parts.scene(m, portal_labels(), portal_lbl());
    const std::string before = text(first.value());

    FigureScene copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(copy.entry(K::LOADS), first.entry(K::LOADS));
    copy[K::LOADS].as_list().clear();            // a shared record: copied first
    copy[K::HIGHLIGHTS].push_back(Value("AB"));  // its own, but shared with `first`
    copy["note"] = Value("added");
    EXPECT_EQ(text(first.value()), before);
    EXPECT_EQ(parts.scene(m, portal_labels(), portal_lbl()).get(K::LOADS).size(), 4u);
    EXPECT_EQ(copy.get(K::LOADS).size(), 0u);
    EXPECT_EQ(copy.get(K::HIGHLIGHTS).repr(), "['AB']");
    EXPECT_EQ(copy.keys().back(), "note");
    EXPECT_NE(copy, first);

    // Equal records compare equal whoever holds them; order does not count.
    FigureScene rebuilt(first.value());
    EXPECT_EQ(rebuilt, first);
    FigureScene reordered(Value(Value::Map{{"b", 2}, {"a", 1}}));
    EXPECT_EQ(reordered, FigureScene(Value(Value::Map{{"a", 1}, {"b", 2}})));

    // A null record is the empty scene; other values are not scenes.
    EXPECT_EQ(FigureScene(Value()).size(), 0u);
    EXPECT_THROW(FigureScene(Value(Value::List{})), core::TypeError);
    EXPECT_THROW(first.get("absent"), core::KeyError);
    EXPECT_EQ(first.find("absent"), nullptr);
    FigureScene s;
    EXPECT_THROW(s.share("nodes", nullptr), core::ValueError);
}

}  // namespace
