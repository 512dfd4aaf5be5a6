// Writing the stores into the project's session block and restoring them.
#include "logic/session.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"

namespace {

using namespace logic;
using core::Value;

class Session : public ::testing::Test {
protected:
    void SetUp() override { reset_stores(); }
    void TearDown() override { reset_stores(); }
};

Value counts(std::int64_t loads, std::int64_t sections) {
    Value v = Value::Map{};
    v["loads"] = loads;
    v["sections"] = sections;
    return v;
}

TEST_F(Session, RoundTripThroughJsonText) {
    auto def = std::make_shared<Load>(0, "triangle", "member");
    def->wmax_kNpm = 6;
    def->direction = "RtoL";
    def->category = "Custom: Crane";
    save_load(def);
    auto p = copy_load_for_application(*def);
    p->start = 0.0;
    p->end = 4.0;
    apply_load_to_member(12, p);
    stores().loads.erase(def->id);  // ids 2 then 1 after re-saving: order must survive
    save_load(def);
    Value params = Value::Map{};
    params["b_mm"] = 300;
    params["h_mm"] = 500;
    auto s = save_section(std::make_shared<Section>(0, "RC", "rectangle", params));
    s->material_id = 1;
    assign_section_to_members(s->id, {12});
    assign_material_to_members(2, {12, 13});

    const Value before = serialize_session();
    EXPECT_EQ(before.as_map().keys(),
              (std::vector<std::string>{"loads", "member_material", "member_section", "materials", "sections"}));
    EXPECT_EQ(before.get("loads").at(0).size(), 25u);
    EXPECT_EQ(before.get("sections").at(0).size(), 23u);
    EXPECT_EQ(before.get("member_material").repr(), "{'12': 2, '13': 2}");

    const Value text_form = core::json::parse(core::json::dump(before));
    const auto loads_before = list_loads();
    reset_stores();
    EXPECT_EQ(load_session(text_form), counts(0, 0));
    EXPECT_EQ(serialize_session(), before);
    ASSERT_EQ(list_loads().size(), 2u);
    EXPECT_EQ(*list_loads()[0], *loads_before[0]);
    EXPECT_EQ(*list_loads()[1], *loads_before[1]);
    EXPECT_EQ(stores().next_load_id, 3);
    EXPECT_EQ(stores().next_section_id, 2);
    EXPECT_EQ(*list_sections()[0], *s);
}

TEST_F(Session, EmptySessionAndNewProject) {
    save_load(std::make_shared<Load>(0, "point", "node"));
    Material m(0, "Mine", "Custom", 1000, 1);
    logic::save_material(m);
    // A new project keeps the library and empties the rest.
    Value fresh = Value::Map{};
    fresh["materials"] = serialize_session().get("materials");
    EXPECT_EQ(load_session(fresh), counts(0, 0));
    EXPECT_TRUE(list_loads().empty());
    EXPECT_EQ(list_materials().back().name, "Mine");
    // An empty map empties the library too; the defaults come back.
    EXPECT_EQ(load_session(Value::Map{}), counts(0, 0));
    EXPECT_EQ(stores().next_load_id, 1);
    EXPECT_EQ(list_materials().size(), 4u);
}

// Files are outside input: bad records are skipped and counted, bad maps fail.
TEST_F(Session, MalformedRecords) {
    const Value data = core::json::parse(R"({
      "loads": [
        {"id": 1, "type": "point", "scope": "node", "P_kN": 5, "unknown": true},
        {"id": 7, "type": "point"},
        {"id": 2.5, "type": "point", "scope": "node"},
        {"id": 9007199254740993, "type": "point", "scope": "node"},
        {"id": -3, "type": "point", "scope": "node"},
        {"id": "4", "type": "point", "scope": "node"},
        {"id": 5, "type": "point", "scope": "node", "P_kN": "heavy"},
        {"__load__": {"id": 6, "type": "udl", "scope": "member"}},
        {"id": 1, "type": "moment", "scope": "node"},
        "text", 17, null
      ],
      "member_material": {"12": 3},
      "sections": [
        {"id": 3, "name": "S", "type": "rect", "params": {}, "Ixx_mm4": 1},
        {"id": 4, "name": "S", "type": "rect", "params": {}, "A_mm2": 1, "Ixx_mm4": 1, "extra": 0}
      ],
      "materials": [{"id": 1, "name": "X", "type": "Steel", "E_MPa": 1, "density_kNpm3": 1, "bogus": 1}]
    })");
    EXPECT_EQ(load_session(data), counts(9, 1));
    const auto loads = list_loads();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(*loads[0]->type, "moment");  // the later duplicate, at the first place
    EXPECT_EQ(loads[1]->id, 6);
    EXPECT_EQ(stores().next_load_id, 7);
    EXPECT_EQ(stores().member_material.at(12), 3);
    EXPECT_EQ(list_sections().size(), 1u);
    EXPECT_EQ(list_sections()[0]->id, 4);
    EXPECT_EQ(stores().next_section_id, 5);
    EXPECT_EQ(list_materials().size(), 4u);  // the bad material dropped, defaults back

    // A text where a list belongs is walked by characters: each one skipped.
    Value chars = Value::Map{};
    chars["loads"] = "ab\xc3\xa9";
    EXPECT_EQ(load_session(chars), counts(3, 0));
}

// A section dimension that reads as no number is not given: the section
// keeps the dimensions that are numbers (text read as its number), so every
// reader of the section sees the same.
TEST_F(Session, DimensionsThatAreNoNumbersAreNotGiven) {
    const Value data = core::json::parse(R"({"sections": [{"id": 1, "name": "R", "type": "rectangle",
      "params": {"b_mm": "", "h_mm": "abc", "t_mm": null, "d_mm": 300, "s_mm": " 12.5 ", "x_mm": true,
                 "y_mm": [1], "z_mm": NaN, "rotation_deg": 15.0},
      "A_mm2": 30000.0, "Ixx_mm4": 225000000.0}]})");
    EXPECT_EQ(load_session(data), counts(0, 0));
    ASSERT_EQ(list_sections().size(), 1u);
    const Value& params = list_sections()[0]->params;
    EXPECT_EQ(core::json::dump(params), R"({"d_mm": 300, "s_mm": 12.5, "rotation_deg": 15.0})");
    // Saved and restored again, it is the same section.
    const Value saved = serialize_session();
    EXPECT_EQ(load_session(saved), counts(0, 0));
    EXPECT_EQ(serialize_session(), saved);
}

TEST_F(Session, MalformedMapsFail) {
    for (const char* json : {R"({"member_material": {"twelve": 3}})", R"({"member_section": {"1": 0}})",
                             R"({"member_section": {"9007199254740993": 1}})", R"({"member_material": [1]})",
                             R"({"loads": null})", R"({"sections": 3})", R"({"materials": true})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(load_session(core::json::parse(json)), core::Error);
    }
    // null, false and 0 mean no materials.
    EXPECT_NO_THROW(load_session(core::json::parse(R"({"materials": 0})")));
    // A failed map stores none of its entries.
    stores().member_material.insert_or_assign(1, 1);
    EXPECT_ANY_THROW(load_session(core::json::parse(R"({"member_material": {"1": 2, "x": 3}})")));
    EXPECT_TRUE(stores().member_material.empty());
}

// A material stored under an id below 1 is given a new id when it is read;
// the members and sections that name it keep naming it.
TEST_F(Session, ReferencesFollowARenumberedMaterial) {
    const Value data = core::json::parse(R"({
      "member_material": {"1": 0, "2": 3, "4": -2},
      "sections": [{"id": 5, "name": "S", "type": "rect", "params": {}, "A_mm2": 1, "Ixx_mm4": 1,
                    "material_id": 0}],
      "materials": [{"id": 3, "name": "Held", "type": "Steel", "E_MPa": 200000, "density_kNpm3": 77},
                    {"id": 0, "name": "Zero", "type": "Timber", "E_MPa": 11000, "density_kNpm3": 5},
                    {"id": -2, "name": "Below", "type": "Timber", "E_MPa": 9000, "density_kNpm3": 5},
                    {"id": 0, "name": "Zero again", "type": "Timber", "E_MPa": 8000, "density_kNpm3": 5}]
    })");
    EXPECT_EQ(load_session(data), counts(0, 0));
    // Renumbered in reading order after the largest id: Zero 4, Below 5, Zero again 6.
    const auto named = [](std::int64_t id) {
        for (const auto& m : list_materials())
            if (m.id == id) return m.name;
        return std::string("(none)");
    };
    EXPECT_EQ(stores().member_material.at(1), 4);
    EXPECT_EQ(named(stores().member_material.at(1)), "Zero");
    EXPECT_EQ(stores().member_material.at(2), 3);
    EXPECT_EQ(named(stores().member_material.at(4)), "Below");
    ASSERT_EQ(list_sections().size(), 1u);
    EXPECT_EQ(list_sections()[0]->material_id, 4);
    // Saved and read again, every reference still names the same material.
    const Value saved = serialize_session();
    EXPECT_EQ(load_session(saved), counts(0, 0));
    EXPECT_EQ(named(stores().member_material.at(1)), "Zero");
    EXPECT_EQ(list_sections()[0]->material_id, 4);

    // A member naming an id below 1 that no material had is refused, and
    // no assignment is kept.
    EXPECT_THROW(load_session(core::json::parse(R"({"member_material": {"1": 0}})")), core::ValueError);
    EXPECT_TRUE(stores().member_material.empty());
}

TEST_F(Session, LoadFromRecordNeedsIdTypeScope) {
    EXPECT_THROW(load_from_record(core::json::parse(R"({"id": 1, "type": "point"})")), core::KeyError);
    auto l = load_from_record(core::json::parse(R"({"id": 1, "type": null, "scope": "node", "category": null})"));
    EXPECT_FALSE(l->type);
    EXPECT_FALSE(l->category);
    EXPECT_EQ(known_fields("Load", core::json::parse(R"({"zz": 1, "id": 2})")).repr(), "{'id': 2}");
}

// The project reader checks loads through restore_load: it must take an
// element exactly as load_session does, and report the numbers it would
// restore as NaN or infinity.
TEST_F(Session, RestoreLoadIsTheRestoreOfOneElement) {
    struct Case {
        const char* element;
        const char* expected;  // "skipped", "finite" or the non-finite field
    };
    const Case cases[] = {
        {R"({"id": 1, "type": "point", "scope": "member", "P_kN": "1e999"})", "P_kN"},
        {R"({"__load__": {"id": 1, "type": "point", "scope": "member", "x": 1, "P_kN": NaN}})", "P_kN"},
        {R"({"id": 1, "type": "udl", "scope": "member", "start": " -Infinity ", "w_kNpm": NaN})", "start"},
        {R"({"id": 1, "type": "point", "scope": "node", "angle_global_deg": "inf"})", "angle_global_deg"},
        {R"({"id": 1, "type": "point", "scope": "member", "P_kN": "12.5", "x": 2})", "finite"},
        // Unknown keys are ignored by the restore.
        {R"({"id": 1, "type": "point", "scope": "member", "Q": NaN})", "finite"},
        // What the restore skips: no id, a wrapper with further keys read as
        // a plain record, a wrapper inside a wrapper, a number that is no number.
        {R"({"type": "point", "scope": "member", "P_kN": NaN})", "skipped"},
        {R"({"__load__": {"id": 1, "type": "point", "scope": "member"}, "more": 1})", "skipped"},
        {R"({"__load__": {"__load__": {"id": 1, "type": "point", "scope": "member", "P_kN": NaN}}})", "skipped"},
        {R"({"id": 1, "type": "point", "scope": "member", "P_kN": [1e999]})", "skipped"},
        {R"("text")", "skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const Value element = core::json::parse(c.element);
        const LoadPtr load = restore_load(element);
        std::string got = "skipped";
        if (load) got = std::string(non_finite_field(*load).value_or("finite"));
        EXPECT_EQ(got, c.expected);
        // load_session agrees: it skips exactly these, and keeps the others.
        Value session = Value::Map{};
        session["loads"] = Value::List{element};
        EXPECT_EQ(load_session(session).get("loads").as_int(), load ? 0 : 1);
        if (load) {
            ASSERT_EQ(list_loads().size(), 1u);
            EXPECT_EQ(load_to_record(*list_loads()[0]).repr(), load_to_record(*load).repr());  // NaN ≠ NaN
        }
    }
}

}  // namespace
