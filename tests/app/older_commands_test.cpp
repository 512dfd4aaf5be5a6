// The older path's plain-record commands: the stiffness solve by structure
// type (a propped cantilever against its hand values), the beam solver's
// empty answer on error, and the JSON fallback of the results export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/commands.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/plain_record.hpp"

namespace {

using core::Value;
using List = Value::List;
using Map = Value::Map;
namespace cmd = app::commands;

// Propped cantilever 8 m, fixed at 1, roller at 2, 10 kN/m down:
// R1 = 5wL/8 = 50 kN, R2 = 3wL/8 = 30 kN, M1 = wL²/8 = 80 kN·m.
Value propped(const char* type = "frame") {
    return Map{{"nodes", List{Map{{"id", 1}, {"x", 0.0}, {"y", 0.0}}, Map{{"id", 2}, {"x", 8.0}, {"y", 0.0}}}},
               {"members", List{Map{{"id", 1}, {"i", 1}, {"j", 2}, {"E", 200e9}, {"A", 0.01}, {"I", 1e-4}}}},
               {"supports", List{Map{{"node", 1}, {"type", "fixed"}, {"angle_deg", 90.0}},
                                 Map{{"node", 2}, {"type", type == std::string("frame") ? "roller" : "pin"},
                                     {"angle_deg", 90.0}}}},
               {"nodal_loads", List{}},
               {"member_loads", List{Map{{"member", 1}, {"qy", -10000.0}}}}};
}

double reaction(const Value& r, std::int64_t node, const std::string& component) {
    for (const Value& row : r.get("reactions").as_list()) {
        if (row.get("node").as_int() == node && row.get("component").as_text() == component) {
            return row.get("value").as_number();
        }
    }
    ADD_FAILURE() << "no reaction " << node << " " << component;
    return 0.0;
}

TEST(OlderCommands, DirectStiffnessByStructureType) {
    for (const char* type : {"frame", "Beam", "FRAME"}) {
        const Value r = cmd::run_direct_stiffness(propped(), type);
        ASSERT_TRUE(r.get("ok").as_bool()) << type;
        EXPECT_NEAR(reaction(r, 1, "uy"), 50000.0, 1e-6);
        EXPECT_NEAR(reaction(r, 2, "uy"), 30000.0, 1e-6);
        EXPECT_NEAR(std::abs(reaction(r, 1, "rz")), 80000.0, 1e-6);
    }
    const Value cable = cmd::run_direct_stiffness(propped(), "Cable");
    EXPECT_EQ(cable.as_map().size(), 2u);
    EXPECT_EQ(cable.get("message").as_text(), "Unsupported V2 structure type: Cable");
    // A mechanism is the solver's analysis error, turned into a refusal.
    Value loose = propped();
    loose["supports"] = List{Map{{"node", 1}, {"type", "roller"}, {"angle_deg", 90.0}}};
    const Value refused = cmd::run_direct_stiffness(loose, "frame");
    EXPECT_FALSE(refused.get("ok").as_bool());
    EXPECT_EQ(refused.get("analysis_method").as_text(), "direct_stiffness");
    EXPECT_EQ(refused.as_map().size(), 3u);
}

TEST(OlderCommands, FullAnalysisNeverRaises) {
    EXPECT_EQ(cmd::run_full_analysis(Value("not a beam")), Value(Map{}));
}

TEST(OlderCommands, ExportFallsBackToJsonBesideTheWorkbook) {
    const auto dir = std::filesystem::temp_directory_path() / "qv_older_export_test";
    std::filesystem::create_directories(dir);
    const auto workbook = dir / "results.xlsx";
    std::filesystem::remove(workbook);
    const Value results = Map{{"ok", true}, {"message", "Analysis complete \u2014 3 kN"}};
    cmd::set_workbook_exporter([](const Value&, const std::string&) { throw core::ValueError("disk full"); });
    try {
        cmd::export_results(results, workbook.string());
        FAIL() << "the fallback must say where the results went";
    } catch (const core::ValueError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "results.json").string()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(workbook));  // never JSON under a workbook's name
    std::ifstream in(dir / "results.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\\u2014"), std::string::npos);
    EXPECT_NE(text.str().find("\n  \"ok\": true"), std::string::npos);
    // A working exporter writes the workbook and nothing else.
    std::string written;
    cmd::set_workbook_exporter([&](const Value&, const std::string& path) { written = path; });
    cmd::export_results(results, workbook.string());
    EXPECT_EQ(written, workbook.string());
    cmd::set_workbook_exporter({});
    std::filesystem::remove_all(dir);
}

}  // namespace
