// The analysis workbook and report of real older runs on the main window:
// a drawn simple span of 6 m under 10 kN/m, a 10 m span's sketch, and the
// truss A(0,0), D(4,0), B(8,0), C(4,3) by joints and by stiffness, each
// exported and read back by LibreOffice (workbooks as CSV, the Word report
// as text) and poppler (the PDF report).
//
// Hand values: span 6 m, w = 10 kN/m: R = wL/2 = 30 kN, V = ±30 kN at the
// ends, M(3) = wL²/8 = 45 kN·m.  Truss, 30 kN down at D and 12 kN right at
// C, A = 1000 mm²: AD = DB = 26 kN (26 MPa tension), AC −17.5 kN (17.5 MPa
// compression), BC −32.5 kN (32.5 MPa compression), CD 30 kN (30 MPa).
//
// With QUORVANE_SHOT_DIR set, LibreOffice's and poppler's renderings are
// saved there as PNG files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/older_run_tk.hpp"
#include "core/plain_record.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "platform/os/os.hpp"
#include "results/analysis_report.hpp"
#include "results/analysis_workbook.hpp"
#include "results/raster_sketch.hpp"
#include "results/results_test_support.hpp"
#include "support/drawing_window.hpp"
#include "support/gui.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace tk = platform::tk;
namespace older = app::older;
namespace fs = std::filesystem;
namespace wb = results::analysis_workbook;
namespace rp = results::analysis_report;
using app::QuorvaneApp;
using core::Value;

using results_test::run;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// LibreOffice headless with a profile of its own per run.
void soffice(const fs::path& folder, const std::string& filter, const fs::path& input, const std::string& profile) {
    int status = -1;
    const std::string cmd = "soffice -env:UserInstallation=file://" + (folder / profile).string() +
                            " --headless --convert-to " + results_test::quoted(filter) + " --outdir " + results_test::quoted(folder) + " " +
                            results_test::quoted(input) + " 2>&1";
    const std::string out = run(cmd, &status);
    ASSERT_EQ(status, 0) << cmd << "\n" << out;
}

// Every sheet, cells as shown (number formats applied).
const char* CSV_ALL_SHEETS = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1";

// The sheets LibreOffice wrote for `book` ("<stem>-<sheet>.csv"), by name.
std::map<std::string, std::string> sheets_as_csv(const fs::path& folder, const fs::path& book) {
    soffice(folder, CSV_ALL_SHEETS, book, "lo-" + book.stem().string());
    std::map<std::string, std::string> out;
    const std::string prefix = book.stem().string() + "-";
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && n.size() > prefix.size() + 4 && n.substr(n.size() - 4) == ".csv")
            out[n.substr(prefix.size(), n.size() - prefix.size() - 4)] = read(e.path());
    }
    return out;
}

// The CSV line whose first cells are `start`, or "".
std::string line_starting(const std::string& csv, const std::string& start) {
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

void look(const fs::path& pdf, const std::string& name, int pages = 2) {
    const char* dir = std::getenv("QUORVANE_SHOT_DIR");
    if (!dir || !*dir) return;
    run("pdftoppm -r 60 -png -f 1 -l " + std::to_string(pages) + " " + results_test::quoted(pdf) + " " + results_test::quoted(fs::path(dir) / name));
}

void keep_png(const std::string& png, const std::string& name) {
    const char* dir = std::getenv("QUORVANE_SHOT_DIR");
    if (dir && *dir) platform::os::write_file_atomic(fs::path(dir) / (name + ".png"), png);
}

// A main window at the size Tk gives it.
class AnalysisExportsTest : public test_support::DrawingWindowTest {
protected:
    AnalysisExportsTest() : DrawingWindowTest("") {}

    void install(app::Hooks& hooks) override { app::analysis::fill_analysis_request_hooks(hooks); }
    void SetUp() override {
        DrawingWindowTest::SetUp();
        saved = older::messages();
        older::messages().showinfo = [this](QuorvaneApp&, const std::string& t, const std::string& m) {
            boxes.push_back(t + ": " + m);
        };
        older::messages().showerror = older::messages().showinfo;
    }
    void TearDown() override {
        older::messages() = saved;
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        DrawingWindowTest::TearDown();
    }

    void properties(const std::vector<std::int64_t>& members, double b_mm, double h_mm) {
        logic::Material steel(0, "Steel 200 GPa", "Steel", 200000.0, 77.0);
        logic::save_material(steel);
        logic::assign_material_to_members(steel.id, members);
        auto section = std::make_shared<logic::Section>(0, "Bar", "rectangle",
                                                        Value::Map{{"b_mm", b_mm}, {"h_mm", h_mm}});
        logic::save_section(section);
        logic::assign_section_to_members(section->id, members);
    }

    // A pin–roller span of `L` m under 10 kN/m down.
    void udl_span(double L) {
        auto& dg = *app().dg;
        dg.add_node_direct(0, 0);
        dg.add_node_direct(L, 0);
        dg.append_member_direct(0, 0, L, 0);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({2, "Roller", 90.0});
        auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
        def->w_kNpm = 10.0;
        def->axis_dir = "down";
        logic::apply_load_to_member(1, logic::copy_load_for_application(*def));
        properties({1}, 200.0, 300.0);
        app().analysis.last_model_check =
            Value::Map{{"structure_type", "beam"},
                       {"can_analyze", true},
                       {"classification", Value::Map{{"degree", 0}, {"stability", "Stable"}}}};
    }

    // The truss of the file comment: nodes A 1, D 2, B 3, C 4; members AD 1,
    // DB 2, AC 3, CB 4, CD 5, each 10 × 100 mm (A = 1000 mm²).  The drawing's
    // y runs down the screen: C 3 m up is y = −3.
    void truss() {
        auto& dg = *app().dg;
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {4, 0}, {8, 0}, {4, -3}})
            dg.add_node_direct(x, y);
        dg.append_member_direct(0, 0, 4, 0);
        dg.append_member_direct(4, 0, 8, 0);
        dg.append_member_direct(0, 0, 4, -3);
        dg.append_member_direct(4, -3, 8, 0);
        dg.append_member_direct(4, 0, 4, -3);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({3, "Roller", 90.0});
        const auto nodal = [](std::int64_t node, double p, const char* dir) {
            auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
            def->P_kN = p;
            def->axis_dir = dir;
            logic::apply_load_to_node(node, logic::copy_load_for_application(*def));
        };
        nodal(2, 30.0, "down");
        nodal(4, 12.0, "right");
        properties({1, 2, 3, 4, 5}, 10.0, 100.0);
        app().analysis.last_model_check =
            Value::Map{{"structure_type", "truss"},
                       {"can_analyze", true},
                       {"classification", Value::Map{{"degree", 0}, {"stability", "Stable"}}}};
    }

    Value run_method(const std::string& code) {
        older::run_analysis_method(app(), code);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_TRUE(app().analysis.older_result);
        return app().analysis.older_result ? *app().analysis.older_result : Value::Map{};
    }

    older::Messages saved;
    std::vector<std::string> boxes;
};

TEST_F(AnalysisExportsTest, SimpleSpanWorkbookAndReports) {
    results_test::PrivateFolders folders;
    udl_span(6.0);
    const Value record = run_method("classical_equilibrium");
    const Value before = record;

    // The workbook through the analysis command's slot.
    app::commands::set_workbook_exporter(
        [](const Value& r, const std::string& path) { wb::export_workbook(r, path); });
    const fs::path book = folders / "span.xlsx";
    app::commands::export_results(record, book.string());
    app::commands::set_workbook_exporter({});
    EXPECT_FALSE(fs::exists(folders / "span.json"));
    const auto sheets = sheets_as_csv(folders.path(), book);
    std::vector<std::string> names;
    for (const auto& [name, csv] : sheets) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Bending", "Data", "Deflection", "Shear"}));
    const std::string& data = sheets.at("Data");
    EXPECT_NE(data.find("QUORVANE \u2014 ANALYSIS DATA"), std::string::npos) << data;
    EXPECT_NE(line_starting(data, "Structure type,Beam").size(), 0u) << data;
    EXPECT_NE(line_starting(data, "Analysis method,Classical Equilibrium").size(), 0u) << data;
    EXPECT_NE(line_starting(data, "Deflection method,Double Integration Method").size(), 0u) << data;
    EXPECT_EQ(line_starting(data, "M1,N1,N2,").rfind("M1,N1,N2,6.000000", 0), 0u) << data;
    EXPECT_NE(data.find(",Udl,M1,10.000000,down"), std::string::npos) << data;
    EXPECT_NE(line_starting(data, "M1,Steel 200 GPa,200000.000000,Bar,60000.000000,").size(), 0u) << data;
    const std::string& shear = sheets.at("Shear");
    EXPECT_NE(shear.find("Shear (kN)"), std::string::npos);
    EXPECT_EQ(line_starting(shear, "1,M1,").rfind("1,M1,6.000000,0.000000,30.000000", 0), 0u) << shear;
    EXPECT_NE(shear.find(",6.000000,-30.000000"), std::string::npos) << shear;
    EXPECT_NE(sheets.at("Bending").find(",3.000000,45.000000"), std::string::npos) << sheets.at("Bending");
    EXPECT_NE(sheets.at("Bending").find("Bending moment (kN\u00B7m)"), std::string::npos);
    // No cell holds a non-number where a number belongs.
    for (const auto& [name, csv] : sheets) {
        EXPECT_EQ(csv.find("nan"), std::string::npos) << name;
        EXPECT_EQ(csv.find("inf"), std::string::npos) << name;
    }
    // The sketch shows 530 × 260 px (9525 EMU a pixel) from G26.
    const std::string drawing = run("unzip -p " + results_test::quoted(book) + " xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find("cx=\"5048250\" cy=\"2476500\""), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("<xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>25</xdr:row>"), std::string::npos);
    // The sketch of the Data sheet: the span fills 880 pixels.
    const results::sheet::Workbook model = wb::build_workbook(record, std::string("now"));
    const std::string& sketch = model.sheet(0).pictures.at(0).png;
    EXPECT_EQ(results::raster::png_pixel(sketch, 80, 243), "#0f172a");
    EXPECT_EQ(results::raster::png_pixel(sketch, 960, 243), "#0f172a");
    keep_png(sketch, "analysis_sketch_span");
    keep_png(rp::diagram_image(record.get("beam_diagrams")), "analysis_figure_span");

    // The Word report: reactions 30 and 30 as LibreOffice reads them.
    const fs::path docx = folders / "span.docx";
    rp::export_report(record, docx);
    soffice(folders.path(), "txt:Text (encoded):UTF8", docx, "lo-docx");
    const std::string report = read(folders / "span.txt");
    EXPECT_NE(report.find("Quorvane Analysis Report"), std::string::npos) << report;
    EXPECT_NE(report.find("Method: Classical Equilibrium"), std::string::npos) << report;
    EXPECT_NE(report.find("Support reactions"), std::string::npos);
    EXPECT_NE(report.find("Shear, moment, and deflection"), std::string::npos);
    int thirty = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "30") ++thirty;
    }
    EXPECT_GE(thirty, 2) << report;  // the two reactions (and the table's ends)
    const std::string styles = run("unzip -p " + results_test::quoted(docx) + " word/styles.xml");
    EXPECT_NE(styles.find("w:styleId=\"Heading1\""), std::string::npos);
    EXPECT_NE(styles.find("w:styleId=\"Title\""), std::string::npos);
    const std::string body = run("unzip -p " + results_test::quoted(docx) + " word/document.xml");
    EXPECT_NE(body.find("<w:pStyle w:val=\"Title\""), std::string::npos);
    EXPECT_NE(body.find("cx=\"5943600\""), std::string::npos);  // the figure, 6.5 in wide
    soffice(folders.path(), "pdf", docx, "lo-docx-pdf");
    look(folders / "span.pdf", "analysis_report_docx");

    // The PDF report on Letter.
    const fs::path pdf = folders / "span_report.pdf";
    rp::export_report(record, pdf);
    const std::string info = run("pdfinfo " + results_test::quoted(pdf));
    EXPECT_NE(info.find("Title:           Quorvane Analysis Report"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
    const std::string txt = run("pdftotext " + results_test::quoted(pdf) + " -");
    EXPECT_NE(txt.find("Step-by-step solution"), std::string::npos) << txt;
    EXPECT_NE(txt.find("Shear, moment, and deflection"), std::string::npos);
    const std::string images = run("pdfimages -list " + results_test::quoted(pdf));
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3) << images;  // two header lines, one image
    look(pdf, "analysis_report_pdf");

    // LibreOffice's rendering of the workbook.
    soffice(folders.path(), "pdf", book, "lo-xlsx-pdf");
    look(folders / "span.pdf", "analysis_workbook", 8);
    EXPECT_EQ(record, before);  // the record is only read
}

TEST_F(AnalysisExportsTest, TenMetreSpanSketch) {
    udl_span(10.0);
    const Value record = run_method("classical_equilibrium");
    const std::string png = wb::structural_model_image(record.get("scene_model"));
    EXPECT_EQ(results::raster::png_pixel(png, 80, 243), "#0f172a");
    EXPECT_EQ(results::raster::png_pixel(png, 960, 243), "#0f172a");
    EXPECT_EQ(results::raster::png_pixel(png, 520, 191), "#dc2626");  // the middle load arrow, above the span
}

TEST_F(AnalysisExportsTest, TrussStressesByJointsAndByStiffness) {
    results_test::PrivateFolders folders;
    truss();
    for (const char* method : {"method_of_joints", "direct_stiffness"}) {
        SCOPED_TRACE(method);
        const Value record = run_method(method);
        keep_png(wb::structural_model_image(record.get("scene_model")), std::string("analysis_sketch_") + method);
        const fs::path book = folders / (std::string(method) + ".xlsx");
        wb::export_workbook(record, book);
        const auto sheets = sheets_as_csv(folders.path(), book);
        std::vector<std::string> names;
        for (const auto& [name, csv] : sheets) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"Data", "Deflection", "Stresses"}));
        const std::string stresses = sheets.count("Stresses") ? sheets.at("Stresses") : "";
        for (const auto& [member, row] : std::vector<std::pair<std::string, std::string>>{
                 {"M1", "26.000000,Tension"},
                 {"M2", "26.000000,Tension"},
                 {"M3", "17.500000,Compression"},
                 {"M4", "32.500000,Compression"},
                 {"M5", "30.000000,Tension"}}) {
            EXPECT_NE(stresses.find("," + member + "," + row), std::string::npos) << member << "\n" << stresses;
        }
        EXPECT_NE(sheets.count("Data") ? sheets.at("Data").find("Structure type,Truss") : std::string::npos,
                  std::string::npos);
        if (std::string(method) == "direct_stiffness") {
            // Nodal displacements in m: the supports do not move.
            EXPECT_NE(line_starting(sheets.at("Deflection"), "1,N1,0.000000,0.000000,0.000000").size(), 0u)
                << sheets.at("Deflection");
        } else {
            EXPECT_NE(sheets.at("Deflection").find("No nodal displacement result"), std::string::npos);
        }
        app::analysis::invalidate_analysis_results(app(), "edit");
    }
}

}  // namespace
