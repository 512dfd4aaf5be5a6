// No save produces a file that cannot be opened.  Each document below is
// one the reader refuses; applied the way the program applies a document
// (drawing store and session restore) but without the reader, captured and
// written, it either never reaches the stores, or its save stops with the
// reader's own message and leaves the file on disk as it was, or the save
// repairs it and the written file opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "draw/store.hpp"
#include "logic/section_store.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "materials.hpp"
#include "model/quantity_bounds.hpp"
#include "persistence/limits.hpp"
#include "persistence/project_format.hpp"
#include "platform/os/os.hpp"
#include "read_result.hpp"

namespace fs = std::filesystem;
using core::Value;

namespace {

using persistence_test::doc;
using persistence_test::read_result;

struct TempDir {
    fs::path path;
    TempDir() {
        char pattern[] = "/tmp/qv-save-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The document a save would write after `data` had been applied without
// the reader; nullopt when applying it fails (the program then puts the
// earlier model back and saves nothing of it).
std::optional<Value> saved_after_apply(const Value& data) {
    const Value* canvas = data.find("canvas");
    if (canvas == nullptr) return std::nullopt;
    Value drawing;
    Value session = data.get_or("session", Value());
    if (!core::truthy(session)) session = Value::Map{};
    try {
        drawing = draw::DrawingStore::from_saved(*canvas).to_saved();
        (void)logic::load_session(session);
    } catch (const core::Error&) {
        return std::nullopt;
    }
    persistence::CaptureInput in;
    in.canvas = drawing;
    in.session = logic::serialize_session();
    in.load_sets = data.get_or("load_sets", Value());
    in.title = "Beam";
    in.extra = data;
    return persistence::capture(in);
}

// The drawing `dg` and the session saved to a file and read back; what the
// save or the reader refuses, as the refusal's text.
Value saved_and_opened(const draw::DrawingStore& dg) {
    persistence::CaptureInput in;
    in.canvas = dg.to_saved();
    in.session = logic::serialize_session();
    TempDir dir;
    const fs::path target = dir.path / "p.qvn";
    try {
        persistence::write(target, persistence::capture(in));
        return persistence::read(target);
    } catch (const core::ProjectError& e) {
        return std::string(e.what());
    }
}

std::string with_load(const std::string& load) {
    return doc(R"({"nodes": [[1, 0, 0], [2, 8, 0]], "members": [[1, 0, 0, 8, 0]]})",
               R"(, "session": {"loads": [)" + load + "]}");
}

}  // namespace

TEST(SaveRoundTrip, NoSaveWritesAFileTheReaderRefuses) {
    enum class After { NotApplied, SaveRefused, Saved };
    struct Case {
        std::string text;
        std::string refusal;  // the reader's message for the file
        After after;
    };
    const std::string nodes = R"({"nodes": [[1, 0, 0], [2, 8, 0]])";
    const std::string ids = "; ids run from 1 to 2147483647.";
    const std::vector<Case> cases = {
        {doc(R"({"nodes": [[1, NaN, 0]]})"), "A node record contains an invalid number (NaN or infinity).",
         After::SaveRefused},
        {doc(R"({"members": [[1, 0, 0, 8, -Infinity]]})"),
         "A member record contains an invalid number (NaN or infinity).", After::SaveRefused},
        {doc(nodes + R"(, "supports": [[1, "Fixed", Infinity]]})"),
         "A support record contains an invalid number (NaN or infinity).", After::SaveRefused},
        {doc(nodes + R"(, "supports": [[9, "Fixed", 90]]})"), "A support refers to a joint that does not exist.",
         After::SaveRefused},
        {with_load(R"({"id": 1, "type": "point", "scope": "member", "member_id": 1, "x": 2.0, "P_kN": NaN})"),
         "A load record contains an invalid number (P_kN is not finite).", After::SaveRefused},
        {with_load(R"({"id": 1, "type": "point", "scope": "member", "member_id": 1, "x": 2.0, "P_kN": "1e999"})"),
         "A load record contains an invalid number (P_kN is not finite).", After::SaveRefused},
        {with_load(R"({"__load__": {"id": 1, "type": "point", "scope": "member", "member_id": 1, "x": 2.0, )"
                   R"("P_kN": NaN}})"),
         "A load record contains an invalid number (P_kN is not finite).", After::SaveRefused},
        {with_load(R"({"id": 2, "type": "udl", "scope": "member", "member_id": 1, "w_kNpm": "-inf"})"),
         "A load record contains an invalid number (w_kNpm is not finite).", After::SaveRefused},
        {doc(R"({"nodes": [[4294967296, 0, 0]]})"), "A node record has an id out of range (4294967296)" + ids,
         After::SaveRefused},
        {doc(R"({"members": [[2147483648, 0, 0, 8, 0]]})"),
         "A member record has an id out of range (2147483648)" + ids, After::SaveRefused},
        {with_load(R"({"id": 2147483648, "type": "point", "scope": "node", "node_id": 1, "P_kN": 5})"),
         "A load record has an id out of range (2147483648)" + ids, After::SaveRefused},
        {doc(R"({"next_node_id": 2147483649})"),
         "The drawing's next node id is out of range (2147483649); it runs up to 2147483648.",
         After::SaveRefused},
        // Never reaches the stores: the drawing store refuses the rows.
        {doc(R"({"nodes": [[1, 0]]})"), "A node record is damaged.", After::NotApplied},
        {doc(R"({"nodes": [[0, 0, 0]]})"), "A node record has an id out of range (0)" + ids, After::NotApplied},
        {R"({"format": "quorvane-project", "schema_version": 1})", "The project has no drawing data.",
         After::NotApplied},
        // The save writes what the program holds, which opens.
        {doc("{}", R"(, "session": null)"), "The load and property data are damaged.", After::Saved},
        {doc("{}", R"(, "session": {"loads": [{"id": 1, "type": "point", "scope": "node", "Q": NaN}]})"),
         "A load record contains an invalid number (Q is not finite).", After::Saved},
    };

    TempDir dir;
    const fs::path target = dir.path / "project.qvn";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_result(c.text), c.refusal);

        logic::reset_stores();
        const std::optional<Value> saved = saved_after_apply(core::json::parse(c.text));
        ASSERT_EQ(saved.has_value(), c.after != After::NotApplied);
        if (!saved) continue;

        // A file that opens is on disk before the save.
        const std::string before = persistence::to_file_text(*saved_after_apply(core::json::parse(doc("{}"))));
        platform::os::write_file_atomic(target, before, {});
        std::string refused = "none";
        try {
            persistence::write(target, *saved);
        } catch (const core::ProjectError& e) {
            refused = e.what();
        }
        if (c.after == After::SaveRefused) {
            EXPECT_EQ(refused, c.refusal);
            EXPECT_TRUE(platform::os::read_file(target) == before) << "the refused save changed the file";
        } else {
            EXPECT_EQ(refused, "none");
        }
        // Whatever the save left under the name opens.
        EXPECT_NO_THROW((void)persistence::read(target));
    }
    logic::reset_stores();
}

TEST(SaveRoundTrip, SoundProjectSavesAndOpensUnchanged) {
    logic::reset_stores();
    const std::string text =
        with_load(R"({"id": 1, "type": "point", "scope": "member", "member_id": 1, "x": "2.5", "P_kN": "12"})");
    ASSERT_EQ(read_result(text), "OK");
    const std::optional<Value> saved = saved_after_apply(core::json::parse(text));
    ASSERT_TRUE(saved);
    TempDir dir;
    persistence::write(dir.path / "p.qvn", *saved);
    const Value back = persistence::read(dir.path / "p.qvn");
    // The text numbers were read as the session reads them and saved as numbers.
    const Value& load = back.get("session").get("loads").at(0);
    EXPECT_EQ(load.get("x").as_real(), 2.5);
    EXPECT_EQ(load.get("P_kN").as_real(), 12.0);
    EXPECT_EQ(back.get("canvas").get("nodes").at(1).at(1).as_real(), 8.0);
    logic::reset_stores();
}

// A project whose largest ids are the largest the reader takes opens; what
// is drawn and stored next takes ids the reader takes too (the smallest
// that nothing holds or names), so the work can always be saved.
TEST(SaveRoundTrip, WhatIsAddedAtTheIdLimitStillSaves) {
    const std::string top = "2147483647";
    const std::string text = doc(
        R"({"nodes": [[1, 0, 0], [)" + top + R"(, 8, 0]], "members": [[)" + top +
            R"(, 0, 0, 8, 0]], "supports": [[1, "Fixed", 90]], "next_node_id": 2147483648})",
        R"(, "session": {"loads": [{"id": )" + top +
            R"(, "type": "point", "scope": "member", "member_id": )" + top +
            R"(, "x": 4.0, "P_kN": 10}, {"id": 1, "type": "point", "scope": "node", "node_id": 1, "P_kN": 3}],)"
            R"( "member_section": {"1": 9007199254740992},)"
            R"( "sections": [{"id": 9007199254740992, "name": "S", "type": "rectangle", "params": {},)"
            R"( "A_mm2": 1.0, "Ixx_mm4": 1.0}]})");
    ASSERT_EQ(read_result(text), "OK");
    logic::reset_stores();
    const Value opened = core::json::parse(text);
    draw::DrawingStore dg = draw::DrawingStore::from_saved(opened.get("canvas"));
    (void)logic::load_session(opened.get("session"));

    // Joint 1 is taken and so is member 1's name (its section assignment);
    // load 1 is taken.  Every id is the smallest free one.
    const draw::Id joint = dg.add_node_direct(4.0, 0.0);
    const draw::Id second_joint = dg.add_node_direct(4.0, 3.0);
    const draw::Id member = dg.append_member_direct(4.0, 0.0, 4.0, 3.0);
    auto load = std::make_shared<logic::Load>(0, "point", "node");
    load->node_id = joint;
    load->P_kN = 5.0;
    logic::save_load(load);
    auto section = std::make_shared<logic::Section>(0, "T", "rectangle", Value::Map{{"b_mm", 100.0}, {"h_mm", 200.0}});
    logic::save_section(section);
    EXPECT_EQ(joint, 2);
    EXPECT_EQ(second_joint, 3);
    EXPECT_EQ(member, 2);
    EXPECT_EQ(load->id, 2);
    EXPECT_EQ(section->id, 1);

    const Value back = saved_and_opened(dg);
    ASSERT_TRUE(back.is_map()) << back.repr();
    EXPECT_EQ(back.get("canvas").get("nodes").size(), 4u);
    EXPECT_EQ(back.get("canvas").get("members").size(), 2u);
    EXPECT_EQ(back.get("session").get("loads").size(), 3u);
    EXPECT_EQ(back.get("session").get("sections").size(), 2u);
    logic::reset_stores();
}

// What the dialogs take at their largest opens again once saved; a file
// past the reader's bound (the dialogs' times the margin) is refused,
// naming the record and the value.
TEST(SaveRoundTrip, DialogBoundsOpenAgain) {
    namespace mb = model::bounds;
    logic::reset_stores();
    draw::DrawingStore dg;
    const double L = mb::LENGTH_MAX_M;
    (void)dg.add_node_direct(-L, 0.0);
    (void)dg.add_node_direct(L, 0.0);
    const draw::Id member = dg.append_member_direct(-L, 0.0, L, 0.0);
    const auto save = [](const char* type, const char* scope, auto&& set) {
        auto load = std::make_shared<logic::Load>(0, type, scope);
        set(*load);
        logic::save_load(load);
    };
    save("point", "member", [&](logic::Load& l) { l.member_id = member; l.x = 2 * L; l.P_kN = -mb::FORCE_MAX_KN; });
    save("moment", "node", [](logic::Load& l) { l.node_id = 1; l.M_kNm = mb::MOMENT_MAX_KNM; });
    save("udl", "member", [&](logic::Load& l) { l.member_id = member; l.w_kNpm = mb::DISTRIBUTED_MAX_KN_PER_M; });
    const double b = mb::SECTION_SIZE_MAX_MM;
    auto section =
        std::make_shared<logic::Section>(0, "Largest", "rectangle", Value::Map{{"b_mm", b}, {"h_mm", b}});
    logic::save_section(section);
    materials::Material heavy(0, "Heaviest", "Custom", mb::STRESS_MAX_MPA, mb::UNIT_WEIGHT_MAX_KN_PER_M3);
    heavy.nu = 0.3;
    (void)logic::save_material(heavy);

    const Value back = saved_and_opened(dg);
    ASSERT_TRUE(back.is_map()) << back.repr();
    EXPECT_EQ(back.get("canvas").get("nodes").at(1).at(1).as_real(), L);
    const Value& loads = back.get("session").get("loads");
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads.at(0).get("P_kN").as_real(), -mb::FORCE_MAX_KN);
    bool found = false;
    for (const Value& s : back.get("session").get("sections").as_list()) {
        if (s.get("name").as_text() != "Largest") continue;
        found = true;
        EXPECT_EQ(s.get("A_mm2").as_real(), b * b);
        EXPECT_DOUBLE_EQ(s.get("Ixx_mm4").as_real(), b * b * b * b / 12.0);
    }
    EXPECT_TRUE(found);
    logic::reset_stores();

    // Past the reader's bound.
    const double over = mb::LENGTH_MAX_M * persistence::limits::FILE_MARGIN * 2;
    EXPECT_EQ(read_result(doc(R"({"nodes": [[1, 0, 0], [2, 0, )" + core::num::general(over, 6) + "]]}")),
              "The node record 2 has a value out of range (y = 2e+06 m); coordinates run from -1e+06 to 1e+06 m.");
    const double deep = mb::SECTION_SIZE_MAX_MM * persistence::limits::FILE_MARGIN * 2;
    EXPECT_EQ(read_result(doc("{}", R"(, "session": {"sections": [{"id": 1, "name": "Deep", "type": "rectangle", )"
                                    R"("params": {"b_mm": 100, "h_mm": )" +
                                        core::num::general(deep, 6) + R"(}, "A_mm2": 1, "Ixx_mm4": 1}]})")),
              "The section \"Deep\" has a value out of range (params.h_mm = 2e+09 mm); dimensions run from -1e+09 "
              "to 1e+09 mm.");
}

TEST(SaveRoundTrip, OtherDocumentsAreWrittenAsGiven) {
    // Only project documents are read back; the settings file may hold
    // anything JSON can.
    TempDir dir;
    const Value settings =
        Value::Map{{"recent_files", Value::List{}}, {"zoom", std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_NO_THROW(persistence::write(dir.path / "settings.json", settings, false));
}
