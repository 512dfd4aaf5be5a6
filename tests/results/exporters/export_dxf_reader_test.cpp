// The exported sheet read back by an independent DXF reader: Debian's
// python3-ezdxf under the distribution's python3 (tests/results/exporters/
// read_dxf.py reports what it read as JSON).  Without the reader the test
// fails: scripts/setup installs it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/build_paths.hpp"
#include "core/json.hpp"
#include "platform/os/os.hpp"
#include "results/exporters/export_dxf.hpp"
#include "results/hostile_texts.hpp"
#include "utils/test_support.hpp"

extern char** environ;

namespace {

namespace dxf = results::exporters::export_dxf;
namespace fs = std::filesystem;

constexpr const char* PYTHON = "/usr/bin/python3";

// Runs read_dxf.py on `sheet`; the exit status and the JSON it wrote.
core::Value read_back(const fs::path& sheet, const fs::path& found) {
    const fs::path script = fs::path(core::build_paths::source_root()) / "tests" / "results" / "exporters" /
                            "read_dxf.py";
    std::vector<std::string> args{PYTHON, script.string(), sheet.string(), found.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, PYTHON, nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << PYTHON << " could not be started: install python3-ezdxf (scripts/setup)";
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the DXF reader failed (is python3-ezdxf installed? scripts/setup installs it)";
        return {};
    }
    return core::json::parse(platform::os::read_file(found));
}

TEST(DxfReader, PortalSheetReadsBackAsDrawn) {
    draw::DrawingStore dg;
    dg.nodes = {{1, 0, 0}, {2, 0, -5}, {3, 10, -5}, {4, 10, 0}};
    dg.members = {{1, 0, 0, 0, -5}, {2, 0, -5, 10, -5}, {3, 10, -5, 10, 0}};
    core::Value dims = core::Value::Map{};
    dims["h_mm"] = 300;
    dims["bf_mm"] = 200;
    auto column = std::make_shared<logic::Section>(1, "Stütze σ-1", "i-section", dims);
    auto beam = std::make_shared<logic::Section>(2, "Rohr Ø 20 ∞", "circle", core::Value::Map{});
    const logic::Material steel(1, "Stahl — S355 €", "Steel", 210000, 78.5);
    const dxf::Assignments assignments{{1, {steel, column}}, {2, {steel, beam}}, {3, {steel, column}}};

    utils_test::ScratchDir dir;
    const fs::path sheet = dir / "portal.dxf";
    dxf::export_dxf(dg, assignments, sheet);
    const core::Value found = read_back(sheet, dir / "found.json");
    ASSERT_TRUE(found.is_map());

    EXPECT_EQ(found.get("dxfversion").as_text(), "AC1009");
    EXPECT_EQ(found.get("header").get("$DWGCODEPAGE").as_text(), "ANSI_1252");
    EXPECT_EQ(found.get("header").get("$INSUNITS").as_number(), 4);
    EXPECT_EQ(found.get("encoding").as_text(), "cp1252");
    EXPECT_TRUE(found.get("errors").as_list().empty()) << found.get("errors").repr();

    int border_lines = 0;
    std::vector<std::array<double, 2>> joints;
    std::vector<std::string> all_texts;
    for (const core::Value& e : found.get("entities").as_list()) {
        const std::string type = e.get("type").as_text();
        const std::string layer = e.get("layer").as_text();
        if (type == "LINE" && layer == "BORDER") ++border_lines;
        if (type == "CIRCLE" && layer == "NODE") {
            const auto& c = e.get("points").at(0);
            joints.push_back({c.at(0).as_number(), c.at(1).as_number()});
            EXPECT_EQ(e.get("size").as_number(), 1.25);
        }
        if (type == "TEXT") all_texts.push_back(e.get("text").as_text());
        // Everything lies on the sheet.
        for (const core::Value& p : e.get("points").as_list()) {
            EXPECT_GE(p.at(0).as_number(), 0.0) << e.repr();
            EXPECT_LE(p.at(0).as_number(), dxf::SHEET_WIDTH_MM) << e.repr();
            EXPECT_GE(p.at(1).as_number(), 0.0) << e.repr();
            EXPECT_LE(p.at(1).as_number(), dxf::SHEET_HEIGHT_MM) << e.repr();
        }
    }
    EXPECT_EQ(border_lines, 8);
    // Scale 17.6 mm per metre: (0, 0) → (31, 36), (10, −5) → (207, 124).
    EXPECT_EQ(joints, (std::vector<std::array<double, 2>>{{31, 36}, {31, 124}, {207, 124}, {207, 36}}));
    // The letters of the canvas: A (0, 0), B (0, 5), C (10, 0), D (10, 5);
    // the columns AB and CD, the beam BD.
    for (const char* text : {"QUORVANE CAD STRUCTURAL DRAWING", "A", "C", "AB", "CD", "OVERALL WIDTH = 10 m",
                             "OVERALL HEIGHT = 5 m", "Members: AB, CD", "Section: Stütze σ-1 (i-section)",
                             "Section: Rohr Ø 20 ∞ (circle)", "h=300 mm, bf=200 mm",
                             "Material: Stahl — S355 €", "E = 210000 MPa"}) {
        EXPECT_NE(std::find(all_texts.begin(), all_texts.end(), text), all_texts.end()) << text;
    }
}

// Hostile material names, one schedule row each, read back as a CAD
// program shows them: "Material: " and the name as a DXF text holds it.
// Beside the hostile texts of every export, the special codes of a DXF
// text ("%%d" a degree sign, "%%u" an underline, "%%%" a percent sign)
// and tabs: a name holding them reads back as typed.  ezdxf's plain text
// knows no code for a percent sign, so names with "%%" are judged by the
// codes of the DXF reference alone.
TEST(DxfReader, HostileNamesReadBackAsWritten) {
    draw::DrawingStore dg;
    dg.nodes = {{1, 0, 0}, {2, 4, 0}};
    dg.members = {{1, 0, 0, 4, 0}};
    const auto section = std::make_shared<logic::Section>(1, "S", "circle", core::Value::Map{});
    std::vector<results_test::Hostile> cases = results_test::hostile_texts();
    for (const char* text : {"S355 %%d %%c %%p %%u %%o %%k %%% 100%%", "%%123 %%%%d 50% 7%d %", "S355\t\tgrade\t"}) {
        cases.push_back({std::string("DXF codes: ") + text, text, text, text, text});
    }
    for (const results_test::Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        const logic::Material material(1, c.text, "Steel", 210000, 78.5);
        utils_test::ScratchDir dir;
        const fs::path sheet = dir / "hostile.dxf";
        ASSERT_NO_THROW(dxf::export_dxf(dg, {{1, {material, section}}}, sheet));
        const core::Value found = read_back(sheet, dir / "found.json");
        ASSERT_TRUE(found.is_map());
        EXPECT_TRUE(found.get("errors").as_list().empty()) << found.get("errors").repr();
        std::vector<std::string> plain, shown;
        for (const core::Value& e : found.get("entities").as_list()) {
            if (e.get("type").as_text() != "TEXT") continue;
            if (const std::string text = e.get("plain").as_text(); text.rfind("Material: ", 0) == 0)
                plain.push_back(text);
            if (const std::string text = e.get("shown").as_text(); text.rfind("Material: ", 0) == 0)
                shown.push_back(text);
        }
        EXPECT_EQ(shown, std::vector<std::string>{"Material: " + c.dxf});
        if (c.dxf.find("%%") == std::string::npos) {
            EXPECT_EQ(plain, std::vector<std::string>{"Material: " + c.dxf});
        }
    }
}

}  // namespace
