// The three exports of the simply supported beam's worked solution, opened
// by real clients: poppler reads the PDF (pages, sizes, title, author, image
// resolution), LibreOffice turns the Word document into a PDF and every
// sheet of the workbook into CSV.  The tools are part of the development
// machine (scripts/setup): a missing tool fails these tests.
#include <gtest/gtest.h>
#include <zip.h>

#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "results/solution_export.hpp"
#include "results_test_support.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"

namespace {

namespace fs = std::filesystem;
namespace se = results::solution_export;
using results_test::run;

const std::string LETTER = "Letter \u2014 8.5 \u00d7 11 in";
const std::string A4 = "A4 \u2014 210 \u00d7 297 mm";
const std::string LEGAL = "Legal \u2014 8.5 \u00d7 14 in";

struct Solved {
    Solved() {
        model = std::make_shared<const model::structure::StructuralModel>(test_support::simple_beam());
        cls = app::commands::classify(*model);
        result = app::commands::run_analysis(*model, "classical_equilibrium", std::nullopt, std::nullopt, cls);
        doc = app::commands::build_solution(*model, *result, "student", cls);
    }
    model::structure::ModelPtr model;
    engine::types::ClassificationPtr cls;
    solver::result::AnalysisResultPtr result;
    solution::schema::DocumentPtr doc;
};

const Solved& solved() {
    static const Solved s;
    return s;
}

std::string tool(const char* name) {
    const std::string found = run(std::string("command -v ") + name);
    EXPECT_FALSE(found.empty()) << name << " is missing: run scripts/setup";
    return name;
}

// LibreOffice headless with a profile of its own per run.
void soffice(const fs::path& folder, const std::string& filter, const fs::path& input, const std::string& profile) {
    int status = -1;
    const std::string cmd = tool("soffice") + " -env:UserInstallation=file://" + (folder / profile).string() +
                            " --headless --convert-to " + results_test::quoted(filter) + " --outdir " + results_test::quoted(folder) + " " +
                            results_test::quoted(input) + " 2>&1";
    const std::string out = run(cmd, &status);
    ASSERT_EQ(status, 0) << cmd << "\n" << out;
}

// With $QUORVANE_SHOT_DIR set, the first pages of `pdf` as PNG files there
// for a look.
void look(const fs::path& pdf, const std::string& name, int pages) {
    const char* dir = std::getenv("QUORVANE_SHOT_DIR");
    if (!dir || !*dir) return;
    run(tool("pdftoppm") + " -r 50 -png -f 1 -l " + std::to_string(pages) + " " + results_test::quoted(pdf) + " " +
        results_test::quoted(fs::path(dir) / name));
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string info_field(const std::string& info, const std::string& key) {
    std::smatch m;
    if (std::regex_search(info, m, std::regex(key + R"(:\s+([^\n]*))"))) return m[1];
    return "";
}

TEST(ExportFiles, PdfOnEachPaperReadByPoppler) {
    results_test::PrivateFolders folders;
    const auto& s = solved();
    // A page is painted at 192 pixels per inch for Letter and Legal; an
    // A4 page, 1632 × 2308, covers the 595.125 × 841.875 pt sheet at
    // 1632 / 8.2656 in = 197.4 per inch.
    struct Case {
        std::string paper;
        std::string size;
        std::string image;
        std::string ppi;
    };
    const Case cases[] = {{LETTER, "612 x 792 pts (letter)", "1632  2112", "192"},
                          {A4, "595.125 x 841.875 pts (A4)", "1632  2308", "197"},
                          {LEGAL, "612 x 1008 pts", "1632  2688", "192"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        const fs::path pdf = folders / "beam solution.pdf";
        se::_save(pdf, "an older file");
        const int n = se::export_pdf(s.doc, pdf, c.paper);
        const std::string info = run(tool("pdfinfo") + " " + results_test::quoted(pdf));
        EXPECT_EQ(info_field(info, "Pages"), std::to_string(n));
        EXPECT_GE(n, 2);
        EXPECT_EQ(info_field(info, "Page size"), c.size);
        EXPECT_EQ(info_field(info, "Title"), s.doc->title);
        EXPECT_EQ(info_field(info, "Author"), "Quorvane");
        // One full-page image per page.
        const std::string images = run(tool("pdfimages") + " -list " + results_test::quoted(pdf));
        int rows = 0;
        const std::regex row(R"(\n\s*\d+\s+\d+\s+image\s+(\d+)\s+(\d+)\s+rgb.*?\s(\d+)\s+(\d+)\s+\S+\s+\S+\s*(?=\n|$))");
        for (std::sregex_iterator it(images.begin(), images.end(), row), end;
             it != end; ++it) {
            ++rows;
            EXPECT_EQ((*it)[1].str() + "  " + (*it)[2].str(), c.image);
            EXPECT_EQ((*it)[3].str(), c.ppi);
            EXPECT_EQ((*it)[4].str(), c.ppi);
        }
        EXPECT_EQ(rows, n) << images;
        // Nothing but the target in the folder.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folders.path()))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"beam solution.pdf"});
    }
    // A look at the first pages of the last export.
    look(folders / "beam solution.pdf", "export_pdf_legal", 2);
}

// The samples of image `n` (from 0) of `pdf` as poppler reads them.
struct Samples {
    int w = 0, h = 0;
    std::string rgb;
    bool white(int x, int y) const { return rgb.compare(3 * (static_cast<std::size_t>(y) * w + x), 3, "\xff\xff\xff") == 0; }
};
Samples image_samples(const fs::path& pdf, int page, const fs::path& folder) {
    const fs::path stem = folder / ("page" + std::to_string(page));
    run(tool("pdfimages") + " -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
        results_test::quoted(pdf) + " " + results_test::quoted(stem));
    const std::string ppm = read(stem.string() + "-000.ppm");
    Samples out;
    std::istringstream in(ppm);
    std::string magic;
    int depth = 0;
    in >> magic >> out.w >> out.h >> depth;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(depth, 255);
    out.rgb = ppm.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(out.rgb.size(), 3u * out.w * out.h);
    return out;
}

// A page is laid out for its sheet, not laid out for Letter and shrunk or
// bordered onto it: on every paper the footer rule stands 68 page pixels
// (136 at 192 per inch) above the page image's foot, the cover's bands
// run to the image's top and foot, and a longer sheet takes more of the
// document a page.  Laid out for Letter and fitted, the A4 rule stood
// some 227 pixels above the foot of a 2245-row image (95 white rows below
// the page, 1977 × 0.972 above them), the Legal one 2688 − 288 − 1976 =
// 424 above.
TEST(ExportFiles, PdfPagesAreLaidOutForTheirSheet) {
    results_test::PrivateFolders folders;
    const auto& s = solved();
    int letter_pages = 0;
    for (const std::string& paper : {LETTER, A4, LEGAL}) {
        SCOPED_TRACE(paper);
        const fs::path pdf = folders / "beam.pdf";
        const int n = se::export_pdf(s.doc, pdf, paper);
        if (paper == LETTER) letter_pages = n;
        else EXPECT_LE(n, letter_pages) << "a longer sheet holds more a page";
        const Samples cover = image_samples(pdf, 1, folders.path());
        ASSERT_GT(cover.w, 0);
        for (const int x : {0, cover.w / 2, cover.w - 1}) {
            EXPECT_FALSE(cover.white(x, 0)) << "the cover's top band at x = " << x;
            EXPECT_FALSE(cover.white(x, cover.h - 1)) << "the cover's foot band at x = " << x;
        }
        const Samples page = image_samples(pdf, 2, folders.path());
        ASSERT_GT(page.w, 0);
        // The rule spans the text column; the page's middle column is white
        // below it (no centre footer), so the lowest ink there is the rule.
        int lowest = -1;
        for (int y = page.h - 1; y >= 0 && lowest < 0; --y)
            if (!page.white(page.w / 2, y)) lowest = y;
        EXPECT_NEAR(page.h - lowest, 136, 2) << "the footer rule sits at row " << lowest << " of " << page.h;
    }
}

TEST(ExportFiles, PdfIntoAMissingFolderIsAnOsError) {
    results_test::PrivateFolders folders;
    EXPECT_THROW(se::export_pdf(solved().doc, folders / "missing" / "x.pdf"), std::system_error);
}

// A long export reports every page in order and stops when asked: before
// the layout, or between pages with several pages being fitted at once.
// A cancelled export leaves an older file as it was and no temporary file.
TEST(ExportFiles, PdfReportsEachPageAndCancelsWithoutAFile) {
    results_test::PrivateFolders folders;
    const auto& s = solved();
    const fs::path pdf = folders / "beam.pdf";
    std::vector<std::pair<int, int>> reports;
    se::PdfExportControl control;
    control.progress = [&](int done, int total) { reports.emplace_back(done, total); };
    control.threads = 3;
    const int n = se::export_pdf(s.doc, pdf, A4, control);
    ASSERT_GE(n, 2);
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) EXPECT_EQ(reports[static_cast<std::size_t>(k)], std::make_pair(k, n));
    EXPECT_EQ(info_field(run(tool("pdfinfo") + " " + results_test::quoted(pdf)), "Pages"), std::to_string(n));

    struct Case {
        const char* name;
        int stop_after;  // pages reported done when Cancel comes; -1: before anything
        int threads;
    };
    for (const Case c : {Case{"before the layout", -1, 0}, Case{"after the first page", 1, 1},
                         Case{"after the first page, four helpers", 1, 4}}) {
        SCOPED_TRACE(c.name);
        se::_save(pdf, "an older file");
        std::atomic<bool> cancel{c.stop_after < 0};
        int last = -1;
        se::PdfExportControl stop;
        stop.threads = c.threads;
        stop.cancelled = [&] { return cancel.load(); };
        stop.progress = [&](int done, int) {
            last = done;
            if (done >= c.stop_after) cancel.store(true);
        };
        EXPECT_THROW(se::export_pdf(s.doc, pdf, A4, stop), se::ExportCancelled);
        EXPECT_LT(last, n);
        EXPECT_EQ(read(pdf), "an older file");
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folders.path()))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"beam.pdf"});
    }
}

// The last word on an export is asked once, after the last page is in the
// file and before it is saved: a refusal cancels like Cancel (the older
// file stays), a yes saves even though Cancel comes meanwhile.
TEST(ExportFiles, PdfLastWordDecidesTheSave) {
    results_test::PrivateFolders folders;
    const auto& s = solved();
    const fs::path pdf = folders / "beam.pdf";
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        se::_save(pdf, "an older file");
        std::atomic<bool> cancel{false};
        std::vector<std::string> events;
        se::PdfExportControl control;
        control.cancelled = [&] { return cancel.load(); };
        control.progress = [&](int done, int total) {
            events.push_back(std::to_string(done) + "/" + std::to_string(total));
        };
        control.confirm = [&] {
            events.push_back("asked");
            cancel.store(true);  // a Cancel that comes too late
            return yes;
        };
        if (yes) {
            const int n = se::export_pdf(s.doc, pdf, A4, control);
            ASSERT_GE(n, 2);
            const std::string last = std::to_string(n - 1) + "/" + std::to_string(n);
            const std::string all = std::to_string(n) + "/" + std::to_string(n);
            ASSERT_EQ(events.size(), static_cast<std::size_t>(n) + 2);
            EXPECT_EQ(events[events.size() - 3], last);
            EXPECT_EQ(events[events.size() - 2], "asked");
            EXPECT_EQ(events.back(), all);
            EXPECT_EQ(read(pdf).rfind("%PDF-", 0), 0u);
        } else {
            EXPECT_THROW(se::export_pdf(s.doc, pdf, A4, control), se::ExportCancelled);
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back(), "asked");
            EXPECT_EQ(read(pdf), "an older file");
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folders.path()))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"beam.pdf"});
    }
}

TEST(ExportFiles, WordDocumentConvertedByLibreOffice) {
    results_test::PrivateFolders folders;
    const auto& s = solved();
    const fs::path docx = folders / "beam.docx";
    se::export_docx(s.doc, docx, A4);
    soffice(folders.path(), "pdf", docx, "lo-docx");
    const fs::path pdf = folders / "beam.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = run(tool("pdfinfo") + " " + results_test::quoted(pdf));
    EXPECT_GE(std::stoi(info_field(info, "Pages")), 2);
    EXPECT_EQ(info_field(info, "Page size").substr(0, 5), "595.3");  // 8.2677 x 11.6929 in
    const std::string page1 = run(tool("pdftotext") + " -layout -f 1 -l 1 " + results_test::quoted(pdf) + " -");
    EXPECT_NE(page1.find("STRUCTURAL ANALYSIS"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Prepared with Quorvane"), std::string::npos);
    EXPECT_NE(page1.find("Method of"), std::string::npos);  // the label may wrap with a substituted font
    EXPECT_NE(page1.find("Type of Structure"), std::string::npos);
    EXPECT_EQ(page1.find("Page "), std::string::npos);
    const std::string rest = run(tool("pdftotext") + " -f 2 " + results_test::quoted(pdf) + " -");
    std::size_t at = 0;
    for (const std::string& part : {s.doc->title.substr(0, s.doc->title.find(" \u2014")), std::string("PROBLEM"),
                                    std::string("GIVEN"), std::string("REQUIRED"), std::string("SOLUTION"),
                                    std::string("FINAL ANSWERS")}) {
        const std::size_t found = rest.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " after " << at << "\n" << rest.substr(0, 2000);
        at = found + part.size();
    }
    EXPECT_NE(rest.find("Page "), std::string::npos);
    // Equation and figure pictures made it into the rendering.
    const std::string images = run(tool("pdfimages") + " -list " + results_test::quoted(pdf));
    EXPECT_GT(std::count(images.begin(), images.end(), '\n'), 6);
    look(pdf, "export_docx", 3);
}

// The Word document of a two-storey frame by moment distribution, whose
// tables run to twenty columns of signed numbers ("−29.538", "0.461538"),
// turned into a PDF by LibreOffice: every number of every table reads
// whole on one line of the text, none broken across two lines of its cell.
TEST(ExportFiles, WordTablesKeepEachNumberOnOneLine) {
    results_test::PrivateFolders folders;
    const auto model = test_support::storey_frame(2, 2, 3.5, 6.0, 10.0, 10.0, 0.0);
    const auto doc = test_support::worked_solution(model, "moment_distribution");
    ASSERT_TRUE(doc);
    const fs::path docx = folders / "frame.docx";
    se::export_docx(doc, docx, A4);
    soffice(folders.path(), "pdf", docx, "lo-docx-tables");
    const std::string text = run(tool("pdftotext") + " -layout " + results_test::quoted(folders / "frame.pdf") + " -");
    // The text's tokens, split at white space.
    std::set<std::string> tokens;
    std::istringstream words(text);
    for (std::string w; words >> w;) tokens.insert(w);
    const std::regex number("^(\u2212|-)?[0-9]+\\.[0-9]+$");
    std::size_t checked = 0;
    std::vector<std::string> broken;
    const auto check_table = [&](const core::Value& table) {
        const core::Value* rows = table.find("rows");
        if (rows == nullptr || rows->kind() != core::Value::Kind::List) return;
        for (const core::Value& row : rows->as_list())
            for (const core::Value& cell : row.as_list()) {
                const std::string t = cell.str();
                if (!std::regex_match(t, number)) continue;
                ++checked;
                if (tokens.count(t) == 0 && broken.size() < 12) broken.push_back(t);
            }
    };
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (step.table) check_table(*step.table);
    for (const core::Value& table : doc->final_tables) check_table(table);
    EXPECT_GT(checked, 100u);
    EXPECT_TRUE(broken.empty()) << "numbers broken across lines, such as: " << ::testing::PrintToString(broken);
    look(folders / "frame.pdf", "export_docx_tables", 6);
}

// The parts of a package by name.
std::string part(const fs::path& file, const std::string& name) {
    const std::string bytes = read(file);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    std::string data;
    if (za) {
        if (zip_file_t* f = zip_fopen(za, name.c_str(), 0)) {
            zip_stat_t st;
            zip_stat(za, name.c_str(), 0, &st);
            data.resize(static_cast<std::size_t>(st.size));
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        zip_close(za);
    }
    zip_error_fini(&err);
    return data;
}

TEST(ExportFiles, WorkbookSheetsReadByLibreOffice) {
    results_test::PrivateFolders folders;
    utils::preferences::update("export", core::Value::Map{{"footer_left", "R&D"}, {"paper", A4}});
    const auto& s = solved();
    const fs::path book = folders / "beam.xlsx";
    se::export_xlsx(*s.model, *s.result, *s.doc, book);
    soffice(folders.path(), "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", book,
            "lo-xlsx");
    std::vector<std::string> sheets;
    for (const auto& e : fs::directory_iterator(folders.path())) {
        const std::string n = e.path().filename().string();
        if (n.rfind("beam-", 0) == 0 && n.size() > 9 && n.substr(n.size() - 4) == ".csv")
            sheets.push_back(n.substr(5, n.size() - 9));
    }
    std::sort(sheets.begin(), sheets.end());
    EXPECT_EQ(sheets, (std::vector<std::string>{"Axial", "Displacements", "Extremes", "Figures", "Moment", "Reactions",
                                                "Shear", "Structure"}));
    const std::string reactions = read(folders / "beam-Reactions.csv");
    EXPECT_EQ(reactions.rfind(s.doc->title, 0), 0u) << reactions;
    EXPECT_NE(reactions.find(",10,"), std::string::npos) << reactions;  // 10 kN read as a number
    EXPECT_NE(read(folders / "beam-Figures.csv").find("Shear-force diagram"), std::string::npos);
    EXPECT_NE(read(folders / "beam-Structure.csv").find("The structure and its loading"), std::string::npos);

    // The package: footer, paper and the pictures' displayed size.
    const std::string sheet1 = part(book, "xl/worksheets/sheet3.xml");
    EXPECT_NE(sheet1.find("<oddFooter>&amp;LR&amp;&amp;D&amp;RPage &amp;P of &amp;N</oddFooter>"), std::string::npos);
    EXPECT_NE(sheet1.find("paperSize=\"9\""), std::string::npos);
    const std::string drawing = part(book, "xl/drawings/drawing2.xml");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(drawing, m, std::regex(R"re(<a:ext cx="(\d+)" cy="(\d+)")re"))) << drawing;
    EXPECT_NEAR(std::stod(m[1]), 6858000, 9525);
    EXPECT_NEAR(std::stod(m[2]), 3429000, 9525);
    if (std::getenv("QUORVANE_SHOT_DIR")) {
        soffice(folders.path(), "pdf", book, "lo-xlsx-pdf");
        look(folders / "beam.pdf", "export_xlsx", 4);
    }
}

// A truss pushed to the right: the pin holds it with 20 kN to the left.  The
// Reactions sheet gives that reaction as the window does, its size with the
// direction word (20, "← left"), not a signed value whose sign and word read
// together as the other sense.
TEST(ExportFiles, WorkbookReactionsGiveSizesWithTheirDirectionWord) {
    results_test::PrivateFolders folders;
    const auto model = std::make_shared<const model::structure::StructuralModel>(test_support::pratt_truss(2, 20.0));
    const auto cls = app::commands::classify(*model);
    const auto result = app::commands::run_analysis(*model, "method_of_joints", std::nullopt, std::nullopt, cls);
    const auto doc = app::commands::build_solution(*model, *result, "student", cls);
    const fs::path book = folders / "truss.xlsx";
    se::export_xlsx(*model, *result, *doc, book);

    // The sheets in workbook order are sheet1.xml, sheet2.xml, …
    const std::string workbook = part(book, "xl/workbook.xml");
    const std::regex sheet_name(R"re(<sheet name="([^"]*)")re");
    int index = 0, reactions = 0;
    for (std::sregex_iterator it(workbook.begin(), workbook.end(), sheet_name), end; it != end; ++it) {
        ++index;
        if ((*it)[1].str() == "Reactions") reactions = index;
    }
    ASSERT_GT(reactions, 0) << workbook;
    const std::string sheet = part(book, "xl/worksheets/sheet" + std::to_string(reactions) + ".xml");
    const std::string strings = part(book, "xl/sharedStrings.xml");
    EXPECT_EQ(sheet.find("<v>-"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>20</v>"), std::string::npos) << sheet;
    EXPECT_NE(strings.find(">Size<"), std::string::npos);
    EXPECT_NE(strings.find("\u2190 left"), std::string::npos);
}

TEST(ExportFiles, WorkbookCellsNumbersTextsAndBorders) {
    results_test::PrivateFolders folders;
    solution::schema::SolutionDocument doc;
    doc.title = "=cmd|'/c calc'!A0";
    const std::vector<se::SheetTable> tables = {
        {"Values", {"Member", "Load Combination", "Force"},
         {{"12.500", "\u22123.25", "\u2014"}, {"=HYPERLINK(\"x\")", "Tension", "\u22123.333 \u00d7 10\u207b\u00b2"}, {"1"}}},
        {"Va/lues", {"A"}, {}},
        {"Values", {"B"}, {}}};
    const fs::path book = folders / "cells.xlsx";
    se::_save(book, se::xlsx_bytes(doc, tables, LETTER));
    soffice(folders.path(), "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", book,
            "lo-cells");
    const std::string values = read(folders / "cells-Values.csv");
    EXPECT_NE(values.find("12.5,-3.25,\u2014"), std::string::npos) << values;
    EXPECT_NE(values.find("\"=HYPERLINK(\"\"x\"\")\",Tension"), std::string::npos) << values;
    EXPECT_NE(values.find("\u22123.333 \u00d7 10\u207b\u00b2"), std::string::npos);
    EXPECT_EQ(values.substr(0, values.find('\n')), "=cmd|'/c calc'!A0,,");
    EXPECT_TRUE(fs::exists(folders / "cells-Va_lues.csv"));
    EXPECT_TRUE(fs::exists(folders / "cells-Values (2).csv"));

    // Blank grid cells carry the border too; widths follow the headings.
    const std::string sheet = part(book, "xl/worksheets/sheet2.xml");  // after "Structure"
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<c r="B6" s="(\d+)"/>)re"))) << sheet.substr(sheet.find("<sheetData"), 1500);
    const std::string styles = part(book, "xl/styles.xml");
    EXPECT_NE(styles.find("<left style=\"thin\"><color rgb=\"FF94A3B8\"/></left>"), std::string::npos);
    EXPECT_NE(styles.find("<patternFill patternType=\"solid\"><fgColor rgb=\"FF17365D\"/>"), std::string::npos);
    EXPECT_NE(styles.find("<color rgb=\"FFFFFFFF\"/>"), std::string::npos);  // white header text
    EXPECT_NE(sheet.find("width=\"12.7109375\""), std::string::npos);  // "Member": 12
    EXPECT_NE(sheet.find("width=\"20.7109375\""), std::string::npos);  // "Load Combination": 20
    EXPECT_NE(sheet.find("<f>"), 0u);
    EXPECT_EQ(sheet.find("<f>"), std::string::npos);  // no formula anywhere
}

}  // namespace

// The words of a PDF page by page as poppler places them: (page, xMax, text).
struct Word {
    int page;
    double x_max;
    double height;
    std::string text;
};
std::vector<Word> words(const fs::path& pdf) {
    const std::string html = run(tool("pdftotext") + " -bbox " + results_test::quoted(pdf) + " -");
    std::vector<Word> out;
    int page = 0;
    const std::regex item(R"re(<page |<word xMin="[^"]*" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)</word>)re");
    for (std::sregex_iterator it(html.begin(), html.end(), item), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m[0].str() == "<page ") ++page;
        else out.push_back({page, std::stod(m[2].str()), std::stod(m[3].str()) - std::stod(m[1].str()), m[4].str()});
    }
    return out;
}

// The Word document as LibreOffice lays it out (poppler reads the text and
// the drawn lines): the body footer counts its pages with a filled-in total,
// each answer is framed once, and the equation numbers stand at the right
// margin, one under the other.
TEST(ExportFiles, WordLayoutFooterTotalAnswerFramesEquationNumbers) {
    results_test::PrivateFolders folders;
    const auto& s = solved();
    const fs::path docx = folders / "beam.docx";
    se::export_docx(s.doc, docx, LETTER);
    soffice(folders.path(), "pdf", docx, "lo-layout");
    const fs::path pdf = folders / "beam.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const int pages = std::stoi(info_field(run(tool("pdfinfo") + " " + results_test::quoted(pdf)), "Pages"));
    ASSERT_GE(pages, 3);

    // "Page k of N" on every body page, k the sheet's place in the file and N
    // the file's page count (the cover has no footer).
    for (int page = 2; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const std::string text = run(tool("pdftotext") + " -layout -f " + std::to_string(page) + " -l " +
                                     std::to_string(page) + " " + results_test::quoted(pdf) + " -");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(Page (\d+) of (\d+))"))) << text.substr(text.size() > 300 ? text.size() - 300 : 0);
        EXPECT_EQ(m[1].str(), std::to_string(page));
        EXPECT_EQ(m[2].str(), std::to_string(pages));
    }

    const std::vector<Word> all = words(pdf);
    // The page number and the total in the footer's 9 pt, like "Page" and "of".
    int footers = 0;
    for (std::size_t k = 0; k + 3 < all.size(); ++k) {
        if (all[k].text != "Page" || all[k + 2].text != "of") continue;
        ++footers;
        EXPECT_NEAR(all[k + 1].height, all[k].height, 0.5) << "page " << all[k].page;
        EXPECT_NEAR(all[k + 3].height, all[k].height, 0.5) << "page " << all[k].page;
    }
    EXPECT_EQ(footers, pages - 1);

    // Equation numbers (1), (2), ... each once, right-aligned at the text's
    // right edge: 8.5 in less the 1 in margin is 540 pt.
    std::vector<double> right_edges;
    int expected = 1;
    for (const Word& w : all) {
        if (!std::regex_match(w.text, std::regex(R"(\(\d+\))"))) continue;
        EXPECT_EQ(w.text, "(" + std::to_string(expected) + ")");
        ++expected;
        right_edges.push_back(w.x_max);
    }
    ASSERT_GE(right_edges.size(), 3u);
    for (const double x : right_edges) EXPECT_NEAR(x, 540.0, 1.5);

    // Each answer framed once: one framed paragraph per answer of the shown
    // steps, each holding the answer's picture and no text beside it.
    pugi::xml_document body;
    const std::string document = part(docx, "word/document.xml");
    ASSERT_TRUE(body.load_string(document.c_str()));
    std::size_t answers = 0;
    for (const auto& section : s.doc->sections)
        for (const auto& step : section.steps)
            if (step.visible_in(s.doc->mode) && step.answer && !step.answer->empty()) ++answers;
    ASSERT_GE(answers, 3u);
    // On the body pages, a frame is the top and bottom line of 1.5 pt (LibreOffice
    // may stroke a line twice: distinct lines are counted).
    std::set<std::string> rules;
    const std::regex rule(R"re(stroke-width:1\.5;[^"]*" d="M ([\d.]+) ([\d.]+) L ([\d.]+) ([\d.]+) ")re");
    for (int page = 2; page <= pages; ++page) {
        const std::string svg = run(tool("pdftocairo") + " -svg -f " + std::to_string(page) + " -l " +
                                    std::to_string(page) + " " + results_test::quoted(pdf) + " -");
        for (std::sregex_iterator it(svg.begin(), svg.end(), rule), end; it != end; ++it)
            if ((*it)[2] == (*it)[4])
                rules.insert(std::to_string(page) + ":" + std::min((*it)[1].str(), (*it)[3].str()) + ":" + (*it)[2].str());
    }
    EXPECT_EQ(rules.size(), 2 * answers);
    const pugi::xpath_node_set framed = body.select_nodes("//w:p[w:pPr/w:pBdr/w:left]");
    EXPECT_EQ(framed.size(), answers);
    for (const pugi::xpath_node& p : framed) {
        EXPECT_EQ(p.node().select_nodes(".//w:drawing").size(), 1u);
        EXPECT_EQ(p.node().select_nodes(".//w:t").size(), 0u);
    }
    look(pdf, "export_docx_layout", 4);
}

// Every sheet of the workbook converts, and no cell shows a non-finite number.
TEST(ExportFiles, WorkbookEverySheetConvertsWithoutNonFiniteCells) {
    results_test::PrivateFolders folders;
    const auto& s = solved();
    const fs::path book = folders / "beam.xlsx";
    se::export_xlsx(*s.model, *s.result, *s.doc, book);
    soffice(folders.path(), "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", book,
            "lo-finite");
    const std::string workbook = part(book, "xl/workbook.xml");
    const std::regex sheet_name(R"re(<sheet name="([^"]*)")re");
    int sheets = 0;
    const std::regex non_finite(R"((^|[^A-Za-z])([Nn][Aa][Nn]|[Ii][Nn][Ff](inity)?)([^A-Za-z]|$))");
    for (std::sregex_iterator it(workbook.begin(), workbook.end(), sheet_name), end; it != end; ++it) {
        ++sheets;
        const fs::path csv = folders / ("beam-" + (*it)[1].str() + ".csv");
        SCOPED_TRACE(csv.string());
        ASSERT_TRUE(fs::exists(csv));
        std::istringstream lines(read(csv));
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(std::regex_search(line, non_finite)) << line;
    }
    EXPECT_GE(sheets, 5);
}
