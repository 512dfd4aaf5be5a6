#include "utils/preferences.hpp"

#include "core/errors.hpp"
#include "core/json.hpp"
#include "platform/os/os.hpp"
#include "test_support.hpp"
#include "utils/applog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
namespace prefs = utils::preferences;
using core::Value;
using utils_test::ScopedEnv;
using utils_test::ScratchDir;

namespace {

// Each test has its own roaming folder (APPDATA) and log folder, and starts
// with nothing read.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("APPDATA", (scratch / "roaming").string());
        env.set("QUORVANE_LOG_DIR", (scratch / "logs").string());
        utils::applog::detail::reset_for_testing();
        prefs::reset_cache();
    }
    void TearDown() override {
        prefs::reset_cache();
        utils::applog::detail::reset_for_testing();
    }

    fs::path folder() const { return scratch / "roaming" / "Talvenor" / "Quorvane"; }
    fs::path file() const { return folder() / "settings.json"; }
    void write_settings(const std::string& text) {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << text;
    }
    std::string settings_text() const { return platform::os::read_file(file()); }
    Value settings() const { return core::json::parse(settings_text()); }

    ScratchDir scratch;
    ScopedEnv env;
};

Value with(const std::string& section, const std::string& key, Value v) {
    Value data = prefs::defaults();
    data[section][key] = std::move(v);
    return data;
}

// ---------------------------------------------------------------------------
// Schema

TEST(PrefsSchema, DefaultsHoldTheSectionsAndKeysInOrder) {
    const Value& d = prefs::defaults();
    EXPECT_EQ(d.as_map().keys(), (std::vector<std::string>{"general", "export", "drafting", "canvas", "diagrams"}));
    EXPECT_EQ(d.get("export").as_map().keys(),
              (std::vector<std::string>{"folder", "paper", "footer_left", "footer_center", "page_numbers",
                                        "quiz_solution"}));
    EXPECT_EQ(d.get("canvas").size(), 11u);
    EXPECT_EQ(d.get("diagrams").size(), 12u);
    EXPECT_EQ(d.get("export").get("paper").as_text(), "Letter \xe2\x80\x94 8.5 \xc3\x97 11 in");
    EXPECT_TRUE(d.get("drafting").get("grid_spacing").is_real());
    // The minus sign of three labels is U+2212.
    EXPECT_EQ(prefs::labels().get("diagrams").get("shear_neg").as_text(), "Shear (\xe2\x88\x92)");
}

// ---------------------------------------------------------------------------
// Normalisation

TEST(PrefsNormalize, CleansEachValueByItsKind) {
    const std::string hundred(100, 'a');
    const struct {
        const char* section;
        const char* key;
        Value given;
        Value expected;
    } cases[] = {
        {"general", "units", "US", "SI"},
        {"general", "units", "si", "SI"},
        {"general", "units", " SI", "SI"},
        {"general", "units", "EN", "EN"},
        {"general", "practice_first", "true", false},
        {"general", "practice_first", 1, false},
        {"general", "practice_first", true, true},
        {"drafting", "grid_spacing", 2.5, 2.5},
        {"drafting", "grid_spacing", "2.5", 2.5},
        {"drafting", "grid_spacing", " 3e-1 ", 0.3},
        {"drafting", "grid_spacing", 2, 2.0},
        {"drafting", "grid_spacing", "2,5", 1.0},
        {"drafting", "grid_spacing", 0, 1.0},
        {"drafting", "grid_spacing", -1, 1.0},
        {"drafting", "grid_spacing", "word", 1.0},
        {"drafting", "grid_spacing", false, 1.0},
        {"drafting", "grid_spacing", "inf", 1.0},
        {"drafting", "grid_spacing", "1e400", 1.0},
        {"drafting", "grid_spacing", 0.001, 0.001},
        {"canvas", "background", " #ABCDEF", "#abcdef"},
        {"canvas", "background", "red", "#0f1115"},
        {"canvas", "background", "#abcd", "#0f1115"},
        {"diagrams", "load", 16777215, "#b91c1c"},
        {"export", "paper", "Letter", "Letter \u2014 8.5 \u00d7 11 in"},
        {"export", "paper", "A4 \u2014 210 \u00d7 297 mm", "A4 \u2014 210 \u00d7 297 mm"},
        {"export", "footer_left", "two\nlines\twith  blanks ", "two lines with blanks"},
        {"export", "footer_left", "a\u00a0\u3000b", "a b"},
        {"export", "footer_center", hundred, std::string(90, 'a')},
        {"export", "footer_center", "", ""},
        {"export", "footer_left", 5, "Quorvane"},
        {"export", "folder", "  /some/where \t", "/some/where"},
    };
    for (const auto& c : cases) {
        Value data = Value::Map{};
        data[c.section][c.key] = c.given;
        const Value out = prefs::normalize(data);
        EXPECT_EQ(out.get(c.section).get(c.key), c.expected) << c.section << "/" << c.key << " " << c.given.repr();
        if (c.expected.is_real()) {
            EXPECT_TRUE(out.get(c.section).get(c.key).is_real());
        }
    }
}

TEST(PrefsNormalize, FooterCutCountsCharactersNotBytes) {
    std::string wide;
    for (int i = 0; i < 95; ++i) wide += "\xc3\xa9";  // é
    const Value out = prefs::normalize(Value::Map{{"export", Value::Map{{"footer_left", wide}}}});
    const std::string& left = out.get("export").get("footer_left").as_text();
    EXPECT_EQ(left.size(), 180u);
}

TEST(PrefsNormalize, DropsUnknownAndIgnoresNonMapSections) {
    Value data = Value::Map{{"view", Value::Map{{"zoom", 2}}},
                            {"export", Value::Map{{"colour", "red"}, {"paper", "A4 \u2014 210 \u00d7 297 mm"}}},
                            {"canvas", "not a map"},
                            {"general", Value::Map{{"units", "EN"}}}};
    const Value out = prefs::normalize(data);
    EXPECT_FALSE(out.contains("view"));
    EXPECT_FALSE(out.get("export").contains("colour"));
    EXPECT_EQ(out.get("canvas"), prefs::defaults().get("canvas"));
    EXPECT_EQ(out.get("general").get("units").as_text(), "EN");
    // Order of the schema, whatever the input order.
    EXPECT_EQ(out.as_map().keys(), prefs::defaults().as_map().keys());
    EXPECT_EQ(prefs::normalize(Value(42)), prefs::defaults());
    EXPECT_EQ(prefs::normalize(Value::List{}), prefs::defaults());
}

// ---------------------------------------------------------------------------
// Validation

TEST(PrefsValidate, DefaultsHaveNoProblems) { EXPECT_TRUE(prefs::validate(prefs::defaults()).empty()); }

TEST(PrefsValidate, ReportsEachProblemWithItsMessageInCheckOrder) {
    Value form = prefs::defaults();
    form["canvas"]["background"] = "#12345";
    form["diagrams"]["glow"] = "red";
    form["drafting"]["grid_spacing"] = "0";
    form["export"]["folder"] = "/no/such/folder/anywhere";
    form["export"]["paper"] = "Letter";
    form["export"]["footer_left"] = std::string(91, 'x');
    form["export"]["footer_center"] = std::string(90, 'y');
    const std::vector<prefs::Problem> expected = {
        {"canvas", "background", "Canvas background: use the format #RRGGBB."},
        {"diagrams", "glow", "glow: use the format #RRGGBB."},
        {"drafting", "grid_spacing", "Grid spacing must be a number greater than zero."},
        {"export", "folder", "The export folder does not exist. Choose another folder or clear it."},
        {"export", "paper", "Choose a paper size from the list."},
        {"export", "footer_left", "Footer text is limited to 90 characters."},
    };
    EXPECT_EQ(prefs::validate(form), expected);
}

TEST(PrefsValidate, GridSpacingAcceptsACommaAndRefusesBadValues) {
    const struct {
        Value grid;
        bool ok;
    } cases[] = {{"2,5", true}, {"2.5", true}, {2.5, true}, {3, true}, {"0", false}, {"-1", false},
                 {"abc", false}, {"inf", false}, {"nan", false}, {true, false}, {Value(), false}};
    for (const auto& c : cases) {
        const auto problems = prefs::validate(with("drafting", "grid_spacing", c.grid));
        EXPECT_EQ(problems.empty(), c.ok) << c.grid.repr();
    }
    Value missing = prefs::defaults();
    missing.as_map().erase("drafting");
    ASSERT_EQ(prefs::validate(missing).size(), 1u);
    EXPECT_EQ(prefs::validate(missing)[0].key, "grid_spacing");
}

TEST(PrefsValidate, FooterMeasuredAsEnteredAndExistingFolderAccepted) {
    ScratchDir dir;
    Value form = with("export", "folder", "  " + dir.path().string() + " ");
    form["export"]["footer_left"] = std::string(90, ' ');
    EXPECT_TRUE(prefs::validate(form).empty());
    form["export"]["footer_left"] = std::string(91, ' ');  // collapses to "", but counted as entered
    EXPECT_EQ(prefs::validate(form).size(), 1u);
}

// ---------------------------------------------------------------------------
// Accessors

TEST(PrefsColours, HexToRgbAndValidHex) {
    EXPECT_EQ(prefs::hex_to_rgb(" #0F1115 "), (prefs::Rgb{15, 17, 21}));
    EXPECT_EQ(prefs::hex_to_rgb("##ffffff"), (prefs::Rgb{255, 255, 255}));
    EXPECT_EQ(prefs::hex_to_rgb("#10203040"), (prefs::Rgb{16, 32, 48}));
    EXPECT_THROW(prefs::hex_to_rgb("#abc"), core::ValueError);
    EXPECT_THROW(prefs::hex_to_rgb("#gg0000"), core::ValueError);

    EXPECT_TRUE(prefs::valid_hex(" #ABCDEF "));
    EXPECT_TRUE(prefs::valid_hex(Value("#abcdef")));
    EXPECT_FALSE(prefs::valid_hex("#ABCDEF0"));
    EXPECT_FALSE(prefs::valid_hex("ABCDEF"));
    EXPECT_FALSE(prefs::valid_hex("#abc"));
    EXPECT_FALSE(prefs::valid_hex(Value(16777215)));
    EXPECT_FALSE(prefs::valid_hex(Value()));
}

TEST_F(PrefsTest, AccessorsWithoutSettingsFileGiveDefaults) {
    EXPECT_EQ(prefs::paper(), "Letter \u2014 8.5 \u00d7 11 in");
    EXPECT_EQ(prefs::paper_inches(), std::make_pair(8.5, 11.0));
    EXPECT_EQ(prefs::paper_inches("A4 \u2014 210 \u00d7 297 mm"), std::make_pair(8.2677, 11.6929));
    EXPECT_EQ(prefs::paper_inches("A4"), std::make_pair(8.5, 11.0));
    EXPECT_EQ(prefs::paper_inches(""), std::make_pair(8.5, 11.0));
    EXPECT_EQ(prefs::footer_parts(), (prefs::FooterParts{"Quorvane", "", true}));
    const prefs::Rgb green{22, 163, 74};
    const prefs::Rgb red{220, 38, 38};
    for (const char* q : {"M", "V", "v", "N", "normal", "shear", "axial", ""}) {
        EXPECT_EQ(prefs::diagram_colors(q), std::make_pair(green, red)) << q;
    }
    EXPECT_EQ(prefs::export_dir(), std::nullopt);
    EXPECT_THROW(prefs::get("export", "colour"), core::KeyError);
    EXPECT_THROW(prefs::get("view", "zoom"), core::KeyError);
}

TEST_F(PrefsTest, DiagramColoursPickTheQuantityByItsFirstLetter) {
    Value p = prefs::defaults();
    p["diagrams"]["shear_pos"] = "#010203";
    p["diagrams"]["axial_neg"] = "#0a0b0c";
    prefs::save(p);
    EXPECT_EQ(prefs::diagram_colors("v").first, (prefs::Rgb{1, 2, 3}));
    EXPECT_EQ(prefs::diagram_colors("V").first, (prefs::Rgb{1, 2, 3}));
    EXPECT_EQ(prefs::diagram_colors("normal").second, (prefs::Rgb{10, 11, 12}));
    EXPECT_EQ(prefs::diagram_colors("shear").first, (prefs::Rgb{22, 163, 74}));  // "s" is not V
}

TEST_F(PrefsTest, FooterPartsMapOldDefaults) {
    const struct {
        const char* saved;
        bool quiz;
        const char* left;
    } cases[] = {
        {"Quorvane \u2013 Solution", false, "Quorvane"},
        {"Quorvane \u2013 Detailed Solution", true, "Quorvane"},
        {"My course", true, "My course"},
        {"", false, ""},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        Value p = prefs::defaults();
        p["export"]["footer_left"] = c.saved;
        p["export"]["footer_center"] = "Centre";
        p["export"]["page_numbers"] = false;
        prefs::save(p);
        EXPECT_EQ(prefs::footer_parts("Any title", c.quiz), (prefs::FooterParts{c.left, "Centre", false})) << c.saved;
    }
}

TEST_F(PrefsTest, ExportFolderMustExistNow) {
    const fs::path chosen = scratch / "exports";
    fs::create_directories(chosen);
    prefs::save(with("export", "folder", chosen.string()));
    EXPECT_EQ(prefs::export_dir(), chosen.string());
    Value opts = prefs::save_dialog_options(Value::Map{{"title", "Export PDF"}});
    EXPECT_EQ(opts.get("initialdir").as_text(), chosen.string());
    EXPECT_EQ(opts.get("title").as_text(), "Export PDF");
    opts = prefs::save_dialog_options(Value::Map{{"initialdir", "/mine"}});
    EXPECT_EQ(opts.get("initialdir").as_text(), "/mine");

    fs::remove(chosen);
    EXPECT_EQ(prefs::export_dir(), std::nullopt);
    EXPECT_EQ(prefs::save_dialog_options(Value::Map{{"title", "T"}}), (Value(Value::Map{{"title", "T"}})));
}

// ---------------------------------------------------------------------------
// Storage

TEST_F(PrefsTest, FirstSaveCreatesTheFolderAndAFileWithOnlyPreferences) {
    const Value loaded = prefs::load();
    EXPECT_EQ(loaded, prefs::defaults());
    prefs::save(loaded);
    const std::string text = settings_text();
    EXPECT_THAT(text, testing::StartsWith("{\n  \"preferences\": {\n    \"general\": {\n      \"units\": \"SI\",\n"
                                          "      \"practice_first\": false,\n"));
    // Raw UTF-8, reals with a point, no line break after the final brace.
    EXPECT_THAT(text, testing::HasSubstr("      \"paper\": \"Letter \u2014 8.5 \u00d7 11 in\",\n"));
    EXPECT_THAT(text, testing::HasSubstr("      \"grid_spacing\": 1.0,\n"));
    EXPECT_THAT(text, testing::EndsWith("      \"compression\": \"#b91c1c\"\n    }\n  }\n}"));
    EXPECT_EQ(settings().as_map().keys(), std::vector<std::string>{"preferences"});
    EXPECT_EQ(settings().get("preferences"), prefs::defaults());
}

TEST_F(PrefsTest, DamagedFilesLoadAsDefaultsAndAreReplacedAtTheNextSave) {
    for (const std::string bad : {"[]", "42", "{\"preferences\": {\"general\": {\"units\": \"EN\"", "\xef\xbb\xbf{}",
                                  "{\"preferences\": \"\xff\"}", "{\"preferences\": [1]}", ""}) {
        write_settings(bad);
        EXPECT_EQ(prefs::load(true), prefs::defaults()) << bad;
        prefs::save(prefs::load());
        EXPECT_EQ(settings().as_map().keys(), std::vector<std::string>{"preferences"}) << bad;
    }
}

TEST_F(PrefsTest, OtherMembersKeepTheirValuesAndPlaces) {
    write_settings(
        "{\"recent_files\": [\"/a/b.qvp\", \"/c \\u00e9.qvp\"], \"update_check\": {\"last\": 1700000000.5, "
        "\"skip\": NaN}, \"preferences\": {\"general\": {\"units\": \"EN\"}}, \"zzz\": {}}");
    const Value before = settings();
    Value p = prefs::load();
    EXPECT_EQ(p.get("general").get("units").as_text(), "EN");
    p["drafting"]["snap"] = true;
    prefs::save(p);
    const Value after = settings();
    EXPECT_EQ(after.as_map().keys(), (std::vector<std::string>{"recent_files", "update_check", "preferences", "zzz"}));
    EXPECT_EQ(after.get("recent_files"), before.get("recent_files"));
    EXPECT_EQ(after.get("update_check").get("last"), before.get("update_check").get("last"));
    EXPECT_TRUE(std::isnan(after.get("update_check").get("skip").as_real()));
    EXPECT_THAT(settings_text(), testing::HasSubstr("\"skip\": NaN"));
    EXPECT_THAT(settings_text(), testing::HasSubstr("\"zzz\": {}"));
    EXPECT_TRUE(after.get("preferences").get("drafting").get("snap").as_bool());
}

TEST_F(PrefsTest, PreferencesMemberGoesLastWhenTheFileHadNone) {
    write_settings("{\"recent_files\": []}");
    prefs::save(prefs::defaults());
    EXPECT_EQ(settings().as_map().keys(), (std::vector<std::string>{"recent_files", "preferences"}));
}

TEST_F(PrefsTest, SaveReadsTheFileAgainSoLaterMembersOfOthersStay) {
    prefs::save(prefs::load());
    write_settings("{\"preferences\": {}, \"recent_files\": [\"/x.qvp\"]}");  // another writer
    prefs::update("general", Value::Map{{"units", "EN"}});
    const Value after = settings();
    EXPECT_EQ(after.get("recent_files").at(0).as_text(), "/x.qvp");
    EXPECT_EQ(after.get("preferences").get("general").get("units").as_text(), "EN");
}

TEST_F(PrefsTest, ReturnedMapsAreCopies) {
    Value loaded = prefs::load();
    loaded["general"]["units"] = "EN";
    EXPECT_EQ(prefs::get("general", "units").as_text(), "SI");
    Value saved = prefs::save(prefs::defaults());
    saved["export"]["paper"] = "changed";
    EXPECT_EQ(prefs::paper(), "Letter \u2014 8.5 \u00d7 11 in");
}

TEST_F(PrefsTest, RefreshPicksUpAFileWrittenByAnotherInstance) {
    EXPECT_EQ(prefs::get("general", "units").as_text(), "SI");
    write_settings("{\"preferences\": {\"general\": {\"units\": \"EN\"}}}");
    EXPECT_EQ(prefs::get("general", "units").as_text(), "SI");  // from the values in use
    prefs::load(true);
    EXPECT_EQ(prefs::get("general", "units").as_text(), "EN");
}

TEST_F(PrefsTest, UpdateMergesOneSectionAndNormalises) {
    const Value saved = prefs::update("drafting", Value::Map{{"grid_spacing", "0.5"}, {"snap", true}});
    EXPECT_EQ(saved.get("drafting").get("grid_spacing"), Value(0.5));
    EXPECT_EQ(prefs::get("drafting", "snap"), Value(true));
    EXPECT_EQ(prefs::get("drafting", "crosshair_visible"), Value(true));
    EXPECT_THROW(prefs::update("view", Value::Map{{"zoom", 1}}), core::KeyError);
}

TEST_F(PrefsTest, FailedSaveLeavesFileAndValuesAndNoTemporaryFile) {
    prefs::save(with("general", "units", "EN"));
    // A folder in place of the settings file: the final move cannot succeed.
    fs::remove(file());
    fs::create_directories(file() / "blocker");
    EXPECT_THROW(prefs::save(with("general", "units", "SI")), std::filesystem::filesystem_error);
    EXPECT_EQ(prefs::get("general", "units").as_text(), "EN");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});

    // update returns the merged map, unsaved, and leaves a warning in the log.
    const Value merged = prefs::update("general", Value::Map{{"units", "SI"}, {"extra", 1}});
    EXPECT_EQ(merged.get("general").get("units").as_text(), "SI");
    EXPECT_EQ(merged.get("general").get("extra"), Value(1));  // not normalised
    EXPECT_EQ(prefs::get("general", "units").as_text(), "EN");
    const std::string log = platform::os::read_file(scratch / "logs" / "quorvane.log");
    EXPECT_THAT(log, testing::HasSubstr("WARNING [MainThread] quorvane: Could not save the preferences (general)"));
}

TEST_F(PrefsTest, UnresolvableFolderFailsSaveButNotReading) {
    fs::create_directories(scratch / "roaming");
    std::ofstream(scratch / "roaming" / "Talvenor") << "a file in the way";
    EXPECT_EQ(prefs::load(), prefs::defaults());
    EXPECT_THROW(prefs::save(prefs::defaults()), std::filesystem::filesystem_error);
}

TEST_F(PrefsTest, ReadersOnOtherThreadsSeeWholeSnapshots) {
    Value first = prefs::defaults();
    first["export"]["footer_left"] = "start";
    first["export"]["footer_center"] = "start";
    prefs::save(first);
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto parts = prefs::footer_parts();
                if (parts.left != parts.center) ++mixed;
                prefs::get("canvas", "background");
                ++reads;
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        Value p = prefs::defaults();
        const std::string mark = "mark " + std::to_string(i);
        p["export"]["footer_left"] = mark;
        p["export"]["footer_center"] = mark;
        prefs::save(p);
        if (i % 10 == 0) prefs::reset_cache();
    }
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
