#include "persistence/project_format.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/json.hpp"
#include "persistence/migrations.hpp"
#include "read_result.hpp"
#include "platform/os/os.hpp"

namespace fs = std::filesystem;
using core::Value;
using namespace persistence;

namespace {

using persistence_test::doc;
using persistence_test::read_result;

// A document whose one generated combination holds `load` (JSON text).
std::string combination_loads(const std::string& load) {
    return doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"name": "ULS-1", "loads": [)" +
                                     load + "]}]}");
}

struct TempDir {
    fs::path path;
    TempDir() {
        char pattern[] = "/tmp/qv-project-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

std::string slurp(const fs::path& p) { return platform::os::read_file(p); }

}  // namespace

TEST(ProjectWriter, FileFormBytes) {
    EXPECT_EQ(to_file_text(Value::Map{{"a", Value::List{1, Value::Map{}}}, {"b", Value::List{}}}),
              "{\r\n \"a\": [\r\n  1,\r\n  {}\r\n ],\r\n \"b\": []\r\n}");
    struct Case {
        double value;
        const char* text;
    };
    const std::vector<Case> numbers = {
        {0.1, "0.1"},     {2.0, "2.0"},       {-0.0, "-0.0"},  {1e-05, "1e-05"},
        {0.0001, "0.0001"}, {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {-1e16, "-1e+16"},
        {1.5e-07, "1.5e-07"}, {1.2345678901234568e+17, "1.2345678901234568e+17"}, {5e-324, "5e-324"},
        {std::nan(""), "NaN"}, {HUGE_VAL, "Infinity"}, {-HUGE_VAL, "-Infinity"}};
    for (const auto& c : numbers) EXPECT_EQ(to_file_text(Value(c.value)), c.text) << c.text;
    EXPECT_EQ(to_file_text(Value("\xc3\xbc\x7f\t/\xf0\x9f\x98\x80\x01")),
              "\"\\u00fc\\u007f\\t/\\ud83d\\ude00\\u0001\"");
}

TEST(ProjectWriter, CaptureDefaultsAndOrder) {
    CaptureInput in;
    in.extra = Value::Map{{"format", "x"}, {"zeta", 1}, {"title", "old"}, {"autosave_source", "/a"}, {"alpha", 2}};
    Value doc = capture(in);
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.as_map()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "format", "schema_version", "app_version",
                                               "created_utc", "modified_utc", "title", "units", "canvas",
                                               "session", "load_sets", "last_analysis"}));
    EXPECT_EQ(doc.get("app_version").as_text(), current_app_version());
    EXPECT_EQ(doc.get("title").as_text(), "");
    EXPECT_EQ(doc.get("units").get("display").as_text(), "SI");
    const Value& canvas = doc.get("canvas");
    EXPECT_EQ(canvas.get("nodes").size(), 0u);
    EXPECT_TRUE(canvas.get("truss_analysis").is_null());
    EXPECT_TRUE(canvas.get("next_node_id").is_null());
    EXPECT_EQ(canvas.get("structure_type").as_text(), "auto");
    EXPECT_TRUE(doc.get("last_analysis").is_map());
    EXPECT_EQ(doc.get("created_utc").as_text().size(), 20u);
    // A document the program writes validates as itself.
    EXPECT_TRUE(validate(doc).as_map() == doc.as_map());
    in.created = "2025-03-01T14:05:09Z";
    EXPECT_EQ(capture(in).get("created_utc").as_text(), "2025-03-01T14:05:09Z");
}

TEST(ProjectWriter, BackupKeepsPreviousContents) {
    TempDir dir;
    const fs::path target = dir.path / "p.qvn";
    write(target, Value::Map{{"v", 1}});
    EXPECT_FALSE(fs::exists(dir.path / "p.qvn.bak"));
    write(target, Value::Map{{"v", 2}});
    EXPECT_EQ(slurp(dir.path / "p.qvn.bak"), "{\r\n \"v\": 1\r\n}");
    write(target, Value::Map{{"v", 3}});
    EXPECT_EQ(slurp(dir.path / "p.qvn.bak"), "{\r\n \"v\": 2\r\n}");
    write(target, Value::Map{{"v", 4}}, false);
    EXPECT_EQ(slurp(dir.path / "p.qvn.bak"), "{\r\n \"v\": 2\r\n}");
    EXPECT_EQ(slurp(target), "{\r\n \"v\": 4\r\n}");
    // Nothing is left beside the target.
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.path)) (void)e, ++entries;
    EXPECT_EQ(entries, 2);
}

TEST(ProjectWriter, FailuresLeaveTheOldFileWhole) {
    TempDir dir;
    const fs::path target = dir.path / "p.qvn";
    write(target, Value::Map{{"v", 1}});
    const std::string old = slurp(target);
    // The backup cannot be made (a folder holds its name): the save goes on.
    fs::create_directory(dir.path / "p.qvn.bak");
    fs::create_directory(dir.path / "p.qvn.bak" / "x");
    write(target, Value::Map{{"v", 2}});
    EXPECT_EQ(slurp(target), "{\r\n \"v\": 2\r\n}");
    fs::remove_all(dir.path / "p.qvn.bak");
    // The temporary file cannot be created (folder not writable).
    if (::geteuid() != 0) {
        fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(write(target, Value::Map{{"v", 3}}), fs::filesystem_error);
        fs::permissions(dir.path, fs::perms::owner_all);
        EXPECT_EQ(slurp(target), "{\r\n \"v\": 2\r\n}");
    }
    // The final rename fails (the target name is a non-empty folder).
    const fs::path folder_target = dir.path / "d.qvn";
    fs::create_directories(folder_target / "inner");
    EXPECT_THROW(write(folder_target, Value::Map{{"v", 5}}), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(folder_target / "inner"));
    // A missing folder is not created.
    EXPECT_THROW(write(dir.path / "missing" / "p.qvn", Value::Map{}), fs::filesystem_error);
}

// The child of the kill test: saves generation after generation until killed.
[[noreturn]] static void write_generations_forever(const fs::path& target, const Value& big) {
    for (int g = 1;; ++g) {
        Value doc = big;
        doc["generation"] = g;
        write(target, doc);
    }
}

TEST(ProjectWriter, KilledMidSaveLosesNothing) {
    TempDir dir;
    const fs::path target = dir.path / "p.qvn";
    Value big = Value::Map{};
    Value::List rows;
    for (int k = 0; k < 20000; ++k) rows.push_back(Value::List{k, 0.5 * k, -1.25 * k});
    big["nodes"] = rows;
    write(target, Value::Map{{"generation", 0}});
    for (int round = 0; round < 5; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) write_generations_forever(target, big);
        ::usleep(static_cast<useconds_t>(20000 + 15000 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The target and the backup both parse as whole documents.
        Value now = core::json::parse(slurp(target));
        EXPECT_TRUE(now.contains("generation"));
        if (fs::exists(dir.path / "p.qvn.bak")) {
            EXPECT_NO_THROW((void)core::json::parse(slurp(dir.path / "p.qvn.bak")));
        }
    }
}

TEST(ProjectReader, BytesAndSyntax) {
    EXPECT_EQ(read_result(""), "The file is damaged or is not a Quorvane project.");
    EXPECT_EQ(read_result("\xEF\xBB\xBF"), "The file is damaged or is not a Quorvane project.");
    EXPECT_EQ(read_result("{\"a\": "), "The file is damaged or is not a Quorvane project.");
    EXPECT_EQ(read_result(std::string(600, '[') + std::string(600, ']')),
              "The file is damaged or is not a Quorvane project.");
    EXPECT_EQ(read_result(std::string("\xFF\xFE{\0\"\0", 6)),
              "The file is not a Quorvane project (it is not UTF-8 text).");
    EXPECT_EQ(read_result("[]"), "The file does not contain a Quorvane project.");
    // A written document preceded by a byte-order mark reads as without it.
    Value doc = capture({});
    EXPECT_EQ(read_result("\xEF\xBB\xBF" + to_file_text(doc)), "OK");
    EXPECT_TRUE(read_bytes("\xEF\xBB\xBF" + to_file_text(doc)).as_map() == doc.as_map());
    // Repeated keys: first place, last value; huge reals become infinity.
    Value dup = core::json::parse(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(dup.as_map().begin()->first, "a");
    EXPECT_EQ(dup.get("a").as_int(), 3);
    EXPECT_TRUE(std::isinf(core::json::parse("1e400").as_real()));
}

TEST(ProjectReader, FileErrors) {
    TempDir dir;
    try {
        (void)read(dir.path / "none.qvn");
        FAIL();
    } catch (const core::ProjectError& e) {
        EXPECT_EQ(std::string(e.what()), "The file could not be read (No such file or directory).");
    }
    try {
        (void)read(dir.path);
        FAIL();
    } catch (const core::ProjectError& e) {
        EXPECT_EQ(std::string(e.what()), "The file could not be read (Is a directory).");
    }
}

TEST(ProjectReader, ValidationTable) {
    struct Case {
        std::string text;
        std::string result;
    };
    const std::string nodes1 = R"({"nodes": [[1, 0, 0]])";
    const std::vector<Case> cases = {
        {R"({"schema_version": 1})", "The project has no drawing data."},
        {doc(R"({"nodes": [[1, 0, 0, 5]]})"), "A node record is damaged."},
        {doc(R"({"nodes": [[]]})"), "A node record is damaged."},
        {doc(R"({"nodes": [[1, 0, 0], []]})"), "A node record is damaged."},
        {doc(R"({"nodes": [[], [1, 0, 0]]})"), "A node record is damaged."},
        {doc(R"({"nodes": [[1, "x", 0]]})"), "A node record is damaged."},
        {doc(R"({"nodes": [[1, NaN, 0]]})"),
         "A node record contains an invalid number (NaN or infinity)."},
        {doc(R"({"nodes": [["7", 1.5, "2"], [1.9, 0, 0]], "supports": [[7, "Fixed"], [1]]})"), "OK"},
        // Two rows under one id: the drawing would join members to the wrong joint.
        {doc(R"({"nodes": [[1, 0, 0], [1, 2, 0]]})"),
         "Two node records have the same id (1); each node needs an id of its own."},
        {doc(R"({"nodes": [["7", 0, 0], [7.9, 2, 0]]})"),
         "Two node records have the same id (7); each node needs an id of its own."},
        {doc(R"({"members": [[2, 0, 0, 1, 0], [3, 1, 0, 2, 0], [2, 2, 0, 3, 0]]})"),
         "Two member records have the same id (2); each member needs an id of its own."},
        {doc(R"({"nodes": [[1, 0, 0], [2, 0, 0]], "members": [[1, 0, 0, 1, 0], [2, 1, 0, 2, 0]]})"),
         "OK"},
        {doc(nodes1 + R"(, "supports": [[9, "Fixed", 90]]})"),
         "A support refers to a joint that does not exist."},
        {doc(nodes1 + R"(, "supports": [[1, "Fixed", Infinity]]})"),
         "A support record contains an invalid number (NaN or infinity)."},
        {doc(nodes1 + R"(, "supports": [[1, "Fixed", null]]})"), "A support record is damaged."},
        {doc(nodes1 + R"(, "supports": [[]]})"), "IndexError"},
        // A drawn cable's joints are a list (or absent); any other value is refused.
        {doc(R"({"cable": {"kind": "parabolic", "nodes": {}}})"),
         "The cable record is damaged: its joints (\"nodes\") are not a list."},
        {doc(R"({"cable": {"kind": "parabolic", "nodes": 3}})"),
         "The cable record is damaged: its joints (\"nodes\") are not a list."},
        {doc(R"({"cable": {"kind": "catenary", "nodes": "AB"}})"),
         "The cable record is damaged: its joints (\"nodes\") are not a list."},
        {doc(R"({"cable": {"nodes": true}})"),
         "The cable record is damaged: its joints (\"nodes\") are not a list."},
        {doc(R"({"cable": {"kind": "parabolic", "nodes": [1, "x", 3], "sag": "?"}})"), "OK"},
        {doc(R"({"cable": {"kind": "parabolic", "nodes": null}})"), "OK"},
        {doc(R"({"cable": "AB"})"), "OK"},
        {doc(R"({"nodes": [[Infinity, 0, 0]]})"), "OverflowError"},
        {doc(R"({"members": [[5, 0, 0, 3, -Infinity]]})"),
         "A member record contains an invalid number (NaN or infinity)."},
        {doc(R"({"members": [[5, 0, 0, 3]]})"), "A member record is damaged."},
        {doc(R"({"members": [[5, 10, 10, 30, 40]]})"), "OK"},
        {doc(R"({"members": [{"a":1,"b":2,"c":3,"d":4,"e":5}]})"), "The project data are damaged."},
        {doc("{}", R"(, "session": {"loads": [{"id": 1, "P_kN": NaN}]})"),
         "A load record contains an invalid number (P_kN is not finite)."},
        {doc("{}", R"(, "session": {"loads": [{"P_kN": "NaN"}, 3, "x"]})"), "OK"},
        {doc("{}", R"(, "session": {"loads": true})"), "The project data are damaged."},
        {doc("{}", R"(, "session": null)"), "The load and property data are damaged."},
        {doc("{}", R"(, "session": [])"), "The load and property data are damaged."},
        {doc(R"({"nodes": null})"), "The project data are damaged."},
        {doc(R"({"nodes": [[1, 0]]})", R"(, "session": {"loads": [{"P": NaN}]})"),
         "A node record is damaged."},
        {doc(R"({"nodes": [[1, 0, 0]], "supports": [[1, "Fixed", 90]]})"), "OK"},
        // Load numbers as the session reads them: text through the number
        // parser, wrapped records unwrapped.  A record the session skips
        // (no id here) is no refusal: it is reported and not saved again.
        {doc("{}", R"(, "session": {"loads": [{"id": 1, "type": "point", "scope": "member", )"
                               R"("member_id": 1, "x": 2.0, "P_kN": "1e999"}]})"),
         "A load record contains an invalid number (P_kN is not finite)."},
        {doc("{}", R"(, "session": {"loads": [{"__load__": {"id": 1, "type": "point", )"
                               R"("scope": "member", "P_kN": NaN}}]})"),
         "A load record contains an invalid number (P_kN is not finite)."},
        {doc("{}", R"(, "session": {"loads": [{"__load__": {"id": 2, "type": "udl", )"
                               R"("scope": "member", "start": "0", "w_kNpm": " -Infinity "}}]})"),
         "A load record contains an invalid number (w_kNpm is not finite)."},
        {doc("{}", R"(, "session": {"loads": [{"id": 3, "type": "point", "scope": "node", )"
                               R"("angle_global_deg": "nan"}]})"),
         "A load record contains an invalid number (angle_global_deg is not finite)."},
        {doc("{}", R"(, "session": {"loads": [{"id": 1, "type": "point", "scope": "member", )"
                               R"("P_kN": "12.5", "x": 2}, {"__load__": {"type": "point", "P_kN": NaN}}]})"),
         "OK"},
        // Ids the structural model cannot hold (it keeps them as int).
        {doc(R"({"nodes": [[2147483647, 0, 0]], "members": [[2147483647, 0, 0, 1, 0]]})"), "OK"},
        {doc(R"({"nodes": [[4294967296, 0, 0]]})"),
         "A node record has an id out of range (4294967296); ids run from 1 to 2147483647."},
        {doc(R"({"nodes": [[" 0 ", 0, 0]]})"),
         "A node record has an id out of range (0); ids run from 1 to 2147483647."},
        {doc(R"({"members": [[2147483648, 0, 0, 1, 0]]})"),
         "A member record has an id out of range (2147483648); ids run from 1 to 2147483647."},
        {doc("{}", R"(, "session": {"loads": [{"id": 2147483648, "type": "point", "scope": "node"}]})"),
         "A load record has an id out of range (2147483648); ids run from 1 to 2147483647."},
        {doc("{}", R"(, "session": {"loads": [{"__load__": {"id": 4294967296.0, "type": "udl", )"
                               R"("scope": "member"}}]})"),
         "A load record has an id out of range (4294967296); ids run from 1 to 2147483647."},
        // The factored loads of generated combinations carry negative ids.
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"name": "ULS-1", "loads": )"
                               R"([{"id": -2147483647, "type": "point", "scope": "node"}, )"
                               R"({"id": 2147483647, "type": "udl", "scope": "member", "member_id": 2147483647}]}]})"),
         "OK"},
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"name": "ULS-1", "loads": )"
                               R"([{"id": -1, "type": "point", "scope": "node"}]}, {"name": "ULS-2", "loads": )"
                               R"([{"id": 2147483648, "type": "point"}]}]})"),
         "The load combination \"ULS-2\" has a load with an id out of range (2147483648); ids run from "
         "-2147483647 to 2147483647."},
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"loads": )"
                               R"([{"id": -4294967296.0}]}]})"),
         "The load combination 1 has a load with an id out of range (-4294967296); ids run from -2147483647 "
         "to 2147483647."},
        // A whole real is an id; a fraction or a text is none, and no id is 0.
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"loads": )"
                               R"([{"id": -3.0, "type": "point", "scope": "node"}, {"type": "point", "scope": "node"}, )"
                               R"({"id": null, "type": "moment", "scope": "node"}]}]})"),
         "OK"},
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"loads": )"
                               R"([{"id": -1, "type": "point", "scope": "node"}, {"id": 1.5, "type": "point"}]}]})"),
         "The load combination 1 has a load with an id out of range (1.5); ids run from -2147483647 to "
         "2147483647."},
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"loads": )"
                               R"([{"id": "3", "type": "point"}]}]})"),
         "The load combination 1 has a load with an id out of range ('3'); ids run from -2147483647 to "
         "2147483647."},
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"loads": )"
                               R"([{"id": true}]}]})"),
         "The load combination 1 has a load with an id out of range (True); ids run from -2147483647 to "
         "2147483647."},
        // Each factored load is read as a stored load is: its type and scope
        // present and texts, its numbers finite, its place an id the model holds.
        {combination_loads(R"({"id": -1, "type": "point", "scope": "member", "member_id": 1, "x": 2, "P_kN": 3})"),
         "OK"},
        // A refusal names the combination and the field.
        {combination_loads(R"({"id": -1, "scope": "member", "member_id": 1})"),
         "The load combination \"ULS-1\" has a damaged load: it has no \"type\"."},
        {combination_loads(R"({"id": -1, "type": "point"})"),
         "The load combination \"ULS-1\" has a damaged load: it has no \"scope\"."},
        {combination_loads(R"({"id": -1, "type": "point", "scope": 3})"),
         "The load combination \"ULS-1\" has a damaged load: its \"scope\" cannot hold 3."},
        {combination_loads(R"({"id": -1, "type": null, "scope": "node"})"),
         "The load combination \"ULS-1\" has a damaged load: it has no \"type\"."},
        {combination_loads(R"({"id": -1, "type": "point", "scope": "member", "member_id": "one"})"),
         "The load combination \"ULS-1\" has a damaged load: its \"member_id\" cannot hold 'one'."},
        {combination_loads(R"({"id": -1, "type": "point", "scope": "node", "x": [1, 2]})"),
         "The load combination \"ULS-1\" has a damaged load: its \"x\" cannot hold [1, 2]."},
        {combination_loads(R"({"id": -1, "type": "point", "scope": "node", "_combination_name": 5})"),
         "The load combination \"ULS-1\" has a damaged load: its \"_combination_name\" cannot hold 5."},
        {combination_loads(R"(7)"), "The load combination \"ULS-1\" has a damaged load: it is not a record (7)."},
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"name": "A", "loads": []}, )"
                               R"({"loads": [{"id": -1, "type": "point", "scope": "node", "P_kN": {}}]}]})"),
         "The load combination 2 has a damaged load: its \"P_kN\" cannot hold {}."},
        {combination_loads(R"({"id": -1, "type": "point", "scope": "member", "member_id": 2147483648})"),
         "The load combination \"ULS-1\" has a load placed on a member id out of range (2147483648); ids run "
         "from 1 to 2147483647."},
        {combination_loads(R"({"id": -1, "type": "point", "scope": "node", "node_id": 0})"),
         "The load combination \"ULS-1\" has a load placed on a joint id out of range (0); ids run from 1 to "
         "2147483647."},
        {combination_loads(R"({"id": -1, "type": "point", "scope": "node", "P_kN": "-1e999"})"),
         "The load combination \"ULS-1\" has a load with an invalid number (P_kN is not finite)."},
        {combination_loads(R"({"id": -1, "type": "point", "scope": "node", "_combination_factor": NaN})"),
         "The load combination \"ULS-1\" has a load with an invalid number (_combination_factor is not finite)."},
        {doc(R"({"next_node_id": 2147483648, "next_member_id": "2147483648"})"), "OK"},
        {doc(R"({"next_node_id": 2147483649})"),
         "The drawing's next node id is out of range (2147483649); it runs up to 2147483648."},
        {doc(R"({"next_member_id": "4294967296"})"),
         "The drawing's next member id is out of range (4294967296); it runs up to 2147483648."},
    };
    for (const auto& c : cases) EXPECT_EQ(read_result(c.text), c.result) << c.text;
    // Validation leaves texts in the rows.
    Value ok = read_bytes(doc(R"({"nodes": [["7", 1.5, "2"]]})"));
    EXPECT_EQ(ok.get("canvas").get("nodes").at(0).at(0).as_text(), "7");
}

TEST(ProjectMigration, VersionTable) {
    struct Case {
        std::string version;  // JSON text
        std::string result;   // "same", "legacy" or the message
    };
    const std::string not_recognized = "The project version is not recognized.";
    const std::string newer = "This project was created by a newer version of Quorvane.";
    const std::vector<Case> cases = {
        {"1", "same"}, {"1.0", "same"}, {"\"1\"", "same"}, {"\" 1 \"", "same"}, {"\"1.0\"", "same"},
        {"\"1e0\"", "same"}, {"1.9", "same"}, {"null", "legacy"}, {"0", "legacy"}, {"\"0\"", "legacy"},
        {"0.5", "legacy"}, {"\" 0.9 \"", "legacy"}, {"2", newer}, {"\"2\"", newer}, {"\"2.0\"", newer},
        {"2.5", newer}, {"true", not_recognized}, {"false", not_recognized}, {"\"\"", not_recognized},
        {"\"1,0\"", not_recognized}, {"\"abc\"", not_recognized}, {"[1]", not_recognized},
        {"{}", not_recognized}, {"\"nan\"", not_recognized}, {"\"inf\"", not_recognized},
        {"-1", not_recognized}, {"\"-0.5\"", not_recognized}};
    for (const auto& c : cases) {
        Value doc = core::json::parse(R"({"schema_version": )" + c.version + R"(, "canvas": {}, "zz": 5})");
        std::string got;
        try {
            Value out = migrate(doc);
            got = out.as_map() == doc.as_map() ? "same" : "legacy";
            if (got == "legacy") {
                EXPECT_EQ(out.get("schema_version").as_int(), 1);
            }
        } catch (const core::ProjectError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result) << c.version;
    }
    auto message = [](const std::string& text) -> std::string {
        try {
            (void)migrate(core::json::parse(text));
            return "OK";
        } catch (const core::ProjectError& e) {
            return e.what();
        }
    };
    EXPECT_EQ(message("{}"), "The file does not contain a Quorvane project.");
    EXPECT_EQ(message(R"({"schema_version": 0})"), "The file does not contain a Quorvane project.");
    EXPECT_EQ(message(R"({"schema_version": 1})"), "OK");
    EXPECT_EQ(message(R"({"schema_version": 1, "format": null})"), "OK");
    EXPECT_EQ(message(R"({"schema_version": 1, "format": "other"})"),
              "The file does not contain a Quorvane project.");
    EXPECT_EQ(message(R"({"schema_version": 3, "format": "other"})"), newer);
    EXPECT_EQ(message(R"({"schema_version": "x", "format": "other"})"), not_recognized);
    EXPECT_EQ(message(R"({"canvas": {}, "format": "other"})"), "OK");
    // A legacy title does not come across; an unknown entry does.
    Value legacy = migrate(core::json::parse(R"({"canvas": {}, "title": "Old", "mine": [1]})"));
    EXPECT_EQ(legacy.get("title").as_text(), "");
    EXPECT_EQ(legacy.get("mine").at(0).as_int(), 1);
}

TEST(ProjectMigration, LegacyExample) {
    Value doc = from_v0(core::json::parse(
        R"({"canvas": {"nodes": [[0, 0], [6, 0], [6, 4]], "members": [[0, 1], [1, 2]],
            "supports": [[0, "Hinge"], [1, "Roller", 90]]}, "session": {"loads": []}})"));
    const Value& c = doc.get("canvas");
    EXPECT_EQ(core::json::dump(c.get("nodes")), "[[1, 0.0, 0.0], [2, 6.0, 0.0], [3, 6.0, 4.0]]");
    EXPECT_EQ(core::json::dump(c.get("members")), "[[1, 0.0, 0.0, 6.0, 0.0], [2, 6.0, 0.0, 6.0, 4.0]]");
    EXPECT_EQ(core::json::dump(c.get("supports")), "[[1, \"Hinge\", 90.0], [2, \"Roller\", 90.0]]");
    EXPECT_EQ(c.get("next_node_id").as_int(), 4);
    EXPECT_EQ(c.get("next_member_id").as_int(), 3);
    EXPECT_FALSE(c.contains("cable"));
    EXPECT_TRUE(doc.get("created_utc").is_null());
    EXPECT_TRUE(doc.get("last_analysis").is_map());
    EXPECT_EQ(core::json::dump(doc.get("session")), "{\"loads\": []}");

    Value ids = from_v0(core::json::parse(
        R"({"canvas": {"nodes": [[5, 0, 0], [7, 3, 0]], "members": [[4, 6]], "supports": [[5, "Fixed"]]}})"));
    EXPECT_EQ(core::json::dump(ids.get("canvas").get("members")), "[[1, 0.0, 0.0, 3.0, 0.0]]");
    EXPECT_EQ(core::json::dump(ids.get("canvas").get("supports")), "[[5, \"Fixed\", 90.0]]");
    EXPECT_EQ(ids.get("canvas").get("next_node_id").as_int(), 8);
    EXPECT_THROW(from_v0(core::json::parse(R"({"canvas": {"nodes": [[5, 0, 0]], "members": [[0, 1]]}})")),
                 core::KeyError);
}

TEST(ProjectMigration, LegacyRowsAndErrors) {
    auto canvas = [](const std::string& c) { return from_v0(core::json::parse(R"({"canvas": )" + c + "}")).get("canvas"); };
    for (const char* empty : {"null", "false", "{}"}) {
        Value c = canvas(empty);
        EXPECT_EQ(c.get("nodes").size(), 0u);
        EXPECT_EQ(c.get("next_node_id").as_int(), 1);
        EXPECT_EQ(c.get("next_member_id").as_int(), 1);
    }
    EXPECT_EQ(core::json::dump(canvas(R"({"nodes": [["2.5", 1]]})").get("nodes")), "[[1, 2.5, 1.0]]");
    EXPECT_EQ(core::json::dump(canvas(R"({"nodes": [[0,0],[1,0]], "members": [[0, 1, 99]]})").get("members")),
              "[[1, 0.0, 0.0, 1.0, 0.0]]");
    EXPECT_EQ(canvas(R"({"members": [[4,0,0,1,1],[9,0,0,2,2]]})").get("next_member_id").as_int(), 10);
    EXPECT_EQ(core::json::dump(canvas(R"({"nodes": [[0,0]], "supports": [[0, "Fixed", "45"], [0, 1]]})").get("supports")),
              "[[1, \"Fixed\", 45.0], [1, \"1\", 90.0]]");
    EXPECT_THROW(canvas(R"({"nodes": 5})"), core::TypeError);
    EXPECT_THROW(canvas(R"({"nodes": [null]})"), core::TypeError);
    EXPECT_THROW(canvas(R"({"nodes": [[0,0]], "supports": [[0]]})"), core::IndexError);
    EXPECT_THROW(canvas("[1]"), NotAMappingError);
    // The reader turns these into its messages (or passes them on).
    // A joint row of another length than its form's, an empty one too, is
    // refused as a damaged row of a current project is.
    for (const char* nodes : {"[[]]", "[[], [0, 0]]", "[[0, 0], []]", "[[1, 0, 0], []]", "[[0, 0], [1, 0, 0]]",
                              "[[1, 0, 0], [2, 0]]", "[[1, 0, 0], [2, 0, 0, 0]]", "[\"\"]"})
        EXPECT_EQ(read_result(std::string(R"({"canvas": {"nodes": )") + nodes + "}}"), "A node record is damaged.")
            << nodes;
}
