#include "utils/geometry.hpp"

#include "core/errors.hpp"
#include "test_support.hpp"
#include "utils/applog.hpp"
#include "utils/xlsx_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
namespace geometry = utils::geometry;
namespace xlsx = utils::xlsx;
using utils_test::ScratchDir;
using Pairs = std::vector<std::pair<double, double>>;

namespace {

// ---------------------------------------------------------------------------
// Workbooks made for the tests

// A cell to write with libxlsxwriter.
struct Number {
    double v;
};
struct Text {
    std::string v;
};
struct Formula {
    std::string f;
    double result;
};
struct Date {};
struct Bool {
    bool v;
};
struct Blank {};  // a formatted cell without a value
using Cell = std::variant<Number, Text, Formula, Date, Bool, Blank>;
using Cells = std::map<std::pair<int, int>, Cell>;  // (row, col), 1-based

Cells rows(const std::vector<std::pair<int, std::pair<double, double>>>& data) {
    Cells cells;
    for (const auto& [r, xy] : data) {
        cells[{r, 1}] = Number{xy.first};
        cells[{r, 2}] = Number{xy.second};
    }
    return cells;
}

void write_cells(lxw_workbook* book, lxw_worksheet* sheet, const Cells& cells) {
    lxw_format* date_format = workbook_add_format(book);
    format_set_num_format(date_format, "yyyy-mm-dd");
    lxw_format* fill = workbook_add_format(book);
    format_set_bg_color(fill, 0xFFFF00);
    for (const auto& [rc, cell] : cells) {
        const auto r = static_cast<lxw_row_t>(rc.first - 1);
        const auto c = static_cast<lxw_col_t>(rc.second - 1);
        if (const auto* n = std::get_if<Number>(&cell)) worksheet_write_number(sheet, r, c, n->v, nullptr);
        if (const auto* t = std::get_if<Text>(&cell)) worksheet_write_string(sheet, r, c, t->v.c_str(), nullptr);
        if (const auto* f = std::get_if<Formula>(&cell))
            worksheet_write_formula_num(sheet, r, c, f->f.c_str(), nullptr, f->result);
        if (std::get_if<Date>(&cell)) {
            lxw_datetime when = {2024, 9, 30, 0, 0, 0};
            worksheet_write_datetime(sheet, r, c, &when, date_format);
        }
        if (const auto* b = std::get_if<Bool>(&cell)) worksheet_write_boolean(sheet, r, c, b->v, nullptr);
        if (std::get_if<Blank>(&cell)) worksheet_write_blank(sheet, r, c, fill);
    }
}

void make_workbook(const fs::path& path, const Cells& cells) {
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
    write_cells(book, sheet, cells);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// A workbook assembled part by part, for layouts libxlsxwriter does not write.
void make_raw_workbook(const fs::path& path, const std::string& sheet_xml,
                       const std::map<std::string, std::string>& extra = {},
                       const std::string& workbook_rels_extra = "") {
    std::map<std::string, std::string> parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
         R"(</Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)" +
             workbook_rels_extra + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet_xml},
    };
    for (const auto& [name, text] : extra) parts[name] = text;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, text] : parts) {
        zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);  // the buffers are read here, while `parts` lives
}

std::string sheet(const std::string& data, const std::string& before = "") {
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
           before + "<sheetData>" + data + "</sheetData></worksheet>";
}

std::string part_of(const fs::path& xlsx_path, const std::string& name) {
    int err = 0;
    zip_t* z = zip_open(xlsx_path.c_str(), ZIP_RDONLY, &err);
    if (!z) return {};
    std::string out;
    if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

// The message of the value error a call raises, and of its nested cause.
struct Failure {
    std::string message;
    std::string cause;
};

std::optional<Failure> failure_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const core::ValueError& e) {
        Failure f{e.what(), ""};
        try {
            std::rethrow_if_nested(e);
        } catch (const std::exception& cause) {
            f.cause = cause.what();
        }
        return f;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

TEST(CoordinateSample, ReadsBackAsTheRectangleCorners) {
    ScratchDir dir;
    const fs::path path = dir / "a/b/sample.xlsx";
    EXPECT_EQ(geometry::write_excel_coordinate_sample(path), path);
    EXPECT_EQ(geometry::read_excel_coordinate_rows(path), (Pairs{{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}, {0.0, 3.0}}));

    const auto values = xlsx::read_active_sheet(path);
    ASSERT_NE(values.cell(1, 1), nullptr);
    EXPECT_EQ(values.cell(1, 1)->text, "Quorvane Geometry Node Import Sample");
    EXPECT_EQ(values.cell(2, 1)->text, "X coordinate");
    EXPECT_EQ(values.cell(2, 2)->text, "Y coordinate (+ up)");
    EXPECT_EQ(values.last_row(), 6u);
}

TEST(CoordinateSample, CarriesItsLayoutAndFormatting) {
    ScratchDir dir;
    const fs::path path = dir / "sample.xlsx";
    geometry::write_excel_coordinate_sample(path);
    EXPECT_THAT(part_of(path, "xl/workbook.xml"), testing::HasSubstr("name=\"Node Coordinates\""));
    const std::string ws = part_of(path, "xl/worksheets/sheet1.xml");
    EXPECT_THAT(ws, testing::HasSubstr("<mergeCell ref=\"A1:B1\"/>"));
    EXPECT_THAT(ws, testing::HasSubstr("topLeftCell=\"A3\""));
    EXPECT_THAT(ws, testing::HasSubstr("state=\"frozen\""));
    EXPECT_THAT(ws, testing::HasSubstr("<col min=\"1\" max=\"1\" width=\"20."));
    EXPECT_THAT(ws, testing::HasSubstr("<col min=\"2\" max=\"2\" width=\"22."));
    const std::string styles = part_of(path, "xl/styles.xml");
    EXPECT_THAT(styles, testing::HasSubstr("<sz val=\"12\"/><color rgb=\"FFFFFFFF\"/>"));
    EXPECT_THAT(styles, testing::HasSubstr("<color rgb=\"FF1E3A5F\"/>"));
    EXPECT_THAT(styles, testing::HasSubstr("<patternFill patternType=\"solid\"><fgColor rgb=\"FF1E3A5F\"/>"));
    EXPECT_THAT(styles, testing::HasSubstr("<patternFill patternType=\"solid\"><fgColor rgb=\"FFDBEAFE\"/>"));
    EXPECT_THAT(styles, testing::HasSubstr("<alignment horizontal=\"center\"/>"));
}

TEST(CoordinateSample, ReplacesAnExistingFileAndFailsOnAFolder) {
    ScratchDir dir;
    const fs::path path = dir / "sample.xlsx";
    std::ofstream(path) << "old content";
    geometry::write_excel_coordinate_sample(path);
    EXPECT_EQ(geometry::read_excel_coordinate_rows(path).size(), 4u);
    fs::create_directories(dir / "taken.xlsx");
    EXPECT_THROW(geometry::write_excel_coordinate_sample(dir / "taken.xlsx"), fs::filesystem_error);
}

// The sample opens in a spreadsheet program (LibreOffice, when installed).
TEST(CoordinateSample, OpensInASpreadsheetProgram) {
    std::string program;
    const char* path_env = std::getenv("PATH");
    for (std::string dirs = path_env ? path_env : ""; program.empty() && !dirs.empty();) {
        const std::size_t colon = dirs.find(':');
        const std::string dir = dirs.substr(0, colon);
        dirs = colon == std::string::npos ? "" : dirs.substr(colon + 1);
        for (const char* name : {"soffice", "libreoffice"}) {
            if (!dir.empty() && fs::exists(fs::path(dir) / name)) {
                program = (fs::path(dir) / name).string();
                break;
            }
        }
    }
    if (program.empty()) GTEST_SKIP() << "LibreOffice is not installed";
    ScratchDir dir;
    const fs::path sample = geometry::write_excel_coordinate_sample(dir / "sample.xlsx");
    // A profile of its own, so a run never waits on another office process
    // or on a profile left behind in the user's home.
    const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
    std::vector<std::string> args = {program, profile, "--headless", "--convert-to", "csv", "--outdir",
                                     dir.path().string(), sample.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the conversion failed";
    std::ifstream csv(dir / "sample.csv");
    std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, testing::HasSubstr("Quorvane Geometry Node Import Sample"));
    EXPECT_THAT(text, testing::HasSubstr("0,0\n4,0\n4,3\n0,3"));
}

TEST(CoordinateWorkbook, RowsAndErrors) {
    const struct {
        const char* name;
        Cells cells;
        std::int64_t start_row;
        Pairs pairs;
        const char* message;
        const char* cause;
    } cases[] = {
        {"headers only", {{{1, 1}, Text{"Title"}}, {{2, 1}, Text{"X"}}, {{2, 2}, Text{"Y"}}}, 3, {},
         "No coordinates found. Enter X/Y data from A3/B3 downward.", ""},
        {"stops at the first empty row", rows({{3, {0, 0}}, {4, {1, 0}}, {5, {1, 1}}, {7, {9, 9}}}), 3,
         {{0, 0}, {1, 0}, {1, 1}}, nullptr, nullptr},
        {"B missing on row 7",
         [] {
             Cells c = rows({{3, {0, 0}}, {4, {1, 0}}, {5, {1, 1}}, {6, {0, 1}}});
             c[{7, 1}] = Number{2};
             return c;
         }(),
         3, {}, "Row 7: both A7 (X) and B7 (Y) are required.", ""},
        {"text that is no number",
         {{{3, 1}, Number{0}}, {{3, 2}, Number{0}}, {{4, 1}, Text{"abc"}}, {{4, 2}, Number{1}}}, 3, {},
         "Row 4: A4 and B4 must be numeric coordinates.", "'abc' is not a number"},
        {"numbers as text with blanks", {{{3, 1}, Text{" 2.5 "}}, {{3, 2}, Text{"-1e1"}}}, 3, {{2.5, -10.0}}, nullptr,
         nullptr},
        {"blank text is not empty", {{{3, 1}, Text{"  "}}, {{3, 2}, Text{"  "}}}, 3, {},
         "Row 3: A3 and B3 must be numeric coordinates.", "'  ' is not a number"},
        {"blank text beside an empty cell", {{{3, 1}, Text{"  "}}}, 3, {},
         "Row 3: both A3 (X) and B3 (Y) are required.", ""},
        {"formula gives its stored result", {{{3, 1}, Formula{"=2+3", 5}}, {{3, 2}, Number{1}}}, 3, {{5.0, 1.0}},
         nullptr, nullptr},
        {"start row beyond the data", rows({{3, {0, 0}}, {6, {1, 1}}}), 10, {},
         "No coordinates found. Enter X/Y data from A10/B10 downward.", ""},
        {"data to the last used row", rows({{3, {1, 2}}, {4, {1, 2}}}), 3, {{1, 2}, {1, 2}}, nullptr, nullptr},
        {"other columns are ignored", {{{3, 1}, Number{1}}, {{3, 2}, Number{2}}, {{3, 3}, Text{"note"}}}, 3,
         {{1, 2}}, nullptr, nullptr},
        {"a date is not a coordinate", {{{3, 1}, Date{}}, {{3, 2}, Number{1}}}, 3, {},
         "Row 3: A3 and B3 must be numeric coordinates.", "a date or time is not a number"},
        {"a logical value is not a coordinate", {{{3, 1}, Number{1}}, {{3, 2}, Bool{true}}}, 3, {},
         "Row 3: A3 and B3 must be numeric coordinates.", "a logical value is not a number"},
        {"words for infinity are not numbers", {{{3, 1}, Text{"inf"}}, {{3, 2}, Number{1}}}, 3, {},
         "Row 3: A3 and B3 must be numeric coordinates.", "'inf' is not a number"},
        {"a formatted blank is empty", {{{3, 1}, Number{1}}, {{3, 2}, Blank{}}}, 3, {},
         "Row 3: both A3 (X) and B3 (Y) are required.", ""},
        {"start row 1 reads the first rows", rows({{1, {7, 8}}}), 1, {{7, 8}}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const fs::path path = dir / "in.xlsx";
        make_workbook(path, c.cells);
        Pairs got;
        const auto failure = failure_of([&] { got = geometry::read_excel_coordinate_rows(path, c.start_row); });
        if (c.message) {
            ASSERT_TRUE(failure.has_value()) << c.name;
            EXPECT_EQ(failure->message, c.message) << c.name;
            EXPECT_EQ(failure->cause, c.cause) << c.name;
        } else {
            EXPECT_FALSE(failure.has_value()) << c.name << ": " << (failure ? failure->message : "");
            EXPECT_EQ(got, c.pairs) << c.name;
        }
    }
}

TEST(CoordinateWorkbook, CauseIsWrittenBeforeTheErrorInTheLogText) {
    ScratchDir dir;
    make_workbook(dir / "in.xlsx", {{{3, 1}, Text{"x1"}}, {{3, 2}, Number{1}}});
    try {
        geometry::read_excel_coordinate_rows(dir / "in.xlsx");
        FAIL() << "no error";
    } catch (const core::ValueError&) {
        EXPECT_EQ(utils::applog::format_exception(std::current_exception()),
                  "ValueError: 'x1' is not a number\n\n"
                  "The error above caused the following one:\n\n"
                  "ValueError: Row 3: A3 and B3 must be numeric coordinates.\n");
    }
}

TEST(CoordinateWorkbook, ReadsTheActiveSheet) {
    ScratchDir dir;
    const fs::path path = dir / "two.xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* first = workbook_add_worksheet(book, "First");
    lxw_worksheet* second = workbook_add_worksheet(book, "Second");
    write_cells(book, first, rows({{3, {1, 1}}}));
    write_cells(book, second, rows({{3, {2, 2}}, {4, {3, 3}}}));
    worksheet_activate(second);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    EXPECT_EQ(geometry::read_excel_coordinate_rows(path), (Pairs{{2, 2}, {3, 3}}));
}

TEST(CoordinateWorkbook, InlineStringsAsWrittenInConstantMemoryMode) {
    ScratchDir dir;
    const fs::path path = dir / "inline.xlsx";
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(ws, 2, 0, "1.5", nullptr);
    worksheet_write_string(ws, 2, 1, " 2 ", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    EXPECT_THAT(part_of(path, "xl/worksheets/sheet1.xml"), testing::HasSubstr("inlineStr"));
    EXPECT_EQ(geometry::read_excel_coordinate_rows(path), (Pairs{{1.5, 2.0}}));
}

TEST(CoordinateWorkbook, HandMadeParts) {
    const std::string shared =
        R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><r><t>1</t></r><r><t xml:space="preserve">2.5</t></r><rPh><t>9</t></rPh></si></sst>)";
    const std::string shared_rel =
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/>)";
    const struct {
        const char* name;
        std::string sheet_xml;
        Pairs pairs;
        const char* message;
    } cases[] = {
        {"formula without a stored result is empty",
         sheet(R"(<row r="3"><c r="A3"><f>B3*2</f></c><c r="B3"><v>1</v></c></row>)"), {},
         "Row 3: both A3 (X) and B3 (Y) are required."},
        {"rich shared text joins its runs, not phonetic ones",
         sheet(R"(<row r="3"><c r="A3" t="s"><v>0</v></c><c r="B3"><v>4</v></c></row>)"), {{12.5, 4}}, nullptr},
        {"stored formula text", sheet(R"(<row r="3"><c r="A3" t="str"><f>"7"</f><v>7</v></c><c r="B3"><v>4</v></c></row>)"),
         {{7, 4}}, nullptr},
        {"error value", sheet(R"(<row r="3"><c r="A3" t="e"><v>#DIV/0!</v></c><c r="B3"><v>4</v></c></row>)"), {},
         "Row 3: A3 and B3 must be numeric coordinates."},
        {"rows and cells without references",
         sheet(R"(<row><c/></row><row><c/></row><row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c><c><v>4</v></c></row>)"),
         {{1, 2}, {3, 4}}, nullptr},
        {"prefixed element names",
         R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
         R"(<x:row r="3"><x:c r="A3"><x:v>5</x:v></x:c><x:c r="B3"><x:v>6</x:v></x:c></x:row></x:sheetData></x:worksheet>)",
         {{5, 6}}, nullptr},
        {"a stale used range does not hide data",
         sheet(R"(<row r="3"><c r="A3"><v>1</v></c><c r="B3"><v>1</v></c></row><row r="4"><c r="A4"><v>2</v></c><c r="B4"><v>2</v></c></row>)",
               R"(<dimension ref="A1"/>)"),
         {{1, 1}, {2, 2}}, nullptr},
        {"entities are not expanded",
         R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY e "1">]><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         R"(<sheetData><row r="3"><c r="A3" t="inlineStr"><is><t>&e;</t></is></c><c r="B3"><v>1</v></c></row></sheetData></worksheet>)",
         {}, "Row 3: A3 and B3 must be numeric coordinates."},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const fs::path path = dir / "raw.xlsx";
        make_raw_workbook(path, c.sheet_xml, {{"xl/sharedStrings.xml", shared}}, shared_rel);
        Pairs got;
        const auto failure = failure_of([&] { got = geometry::read_excel_coordinate_rows(path); });
        if (c.message) {
            ASSERT_TRUE(failure.has_value()) << c.name;
            EXPECT_EQ(failure->message, c.message) << c.name;
        } else {
            EXPECT_FALSE(failure.has_value()) << c.name << ": " << (failure ? failure->message : "");
            EXPECT_EQ(got, c.pairs) << c.name;
        }
    }
}

TEST(CoordinateWorkbook, UnreadableFilesFailWithTheReadersError) {
    ScratchDir dir;
    EXPECT_THROW(geometry::read_excel_coordinate_rows(dir / "missing.xlsx"), xlsx::WorkbookError);
    std::ofstream(dir / "text.xlsx") << "not a zip archive";
    EXPECT_THROW(geometry::read_excel_coordinate_rows(dir / "text.xlsx"), xlsx::WorkbookError);
    make_raw_workbook(dir / "damaged.xlsx", "<worksheet><sheetData><row></sheetData>");
    EXPECT_THROW(geometry::read_excel_coordinate_rows(dir / "damaged.xlsx"), xlsx::WorkbookError);
}

TEST(XlsxReader, CapsPartSizeAndCellCount) {
    ScratchDir dir;
    std::string data;
    for (int r = 1; r <= 2000; ++r) {
        data += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
    }
    make_raw_workbook(dir / "big.xlsx", sheet(data));
    EXPECT_EQ(xlsx::read_active_sheet(dir / "big.xlsx").last_row(), 2000u);
    xlsx::ReadLimits small_part;
    small_part.max_part_bytes = 4096;
    EXPECT_THROW(xlsx::read_active_sheet(dir / "big.xlsx", 2, small_part), xlsx::WorkbookError);
    xlsx::ReadLimits few_cells;
    few_cells.max_cells = 3999;
    EXPECT_THROW(xlsx::read_active_sheet(dir / "big.xlsx", 2, few_cells), xlsx::WorkbookError);
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t k = 0; k < times; ++k) out += piece;
    return out;
}

const std::string kSharedRel =
    R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";

std::string shared_strings(const std::string& items) {
    return R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + items +
           "</sst>";
}

std::string workbook_xml(const std::string& inside) {
    return R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
           R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets>)" +
           inside + "</workbook>";
}

// Rows 3.. holding (k, k) in A and B, and `extra` after them in each row.
std::string coordinate_rows(int rows, const std::string& extra = "") {
    std::string data;
    for (int r = 3; r < 3 + rows; ++r) {
        const std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><v>" + n +
                "</v></c>" + extra + "</row>";
    }
    return data;
}

// Small files that decompress into parts built to make a parser or a copy
// loop allocate without bound; each is refused with the reader's error
// before the parse tree or the copies grow.
TEST(XlsxReader, HostileWorkbooksAreRefused) {
    const std::string tiny = repeated("<a/>", 2'000'001);  // 8 MB of markup, a few KB zipped
    const std::string big_text(4u << 20, 'x');            // 4 MiB
    const std::string one_string = shared_strings("<si><t>" + big_text + "</t></si>");
    std::string many_refs;
    for (int k = 0; k < 16; ++k) many_refs += R"(<c t="s"><v>0</v></c>)";
    const struct {
        const char* name;
        std::string sheet_xml;
        std::map<std::string, std::string> extra;
        const char* message;
        bool import_fails = true;  // the coordinate import (columns A and B) hits it too
    } cases[] = {
        {"sheet of tiny elements", sheet(tiny), {}, "The workbook part xl/worksheets/sheet1.xml is too large."},
        {"shared strings of tiny elements", sheet(coordinate_rows(1)),
         {{"xl/sharedStrings.xml", shared_strings(tiny)}}, "The workbook part xl/sharedStrings.xml is too large."},
        {"workbook part of tiny elements", sheet(coordinate_rows(1)),
         {{"xl/workbook.xml", workbook_xml("<definedNames>" + tiny + "</definedNames>")}},
         "The workbook part xl/workbook.xml is too large."},
        {"sheet of many attributes", sheet("<row r=\"3\" " + repeated("a='' ", 2'000'001) + "/>"), {},
         "The workbook part xl/worksheets/sheet1.xml is too large.", true},
        // 16 cells naming one 4 MiB string would hold 64 MiB of copies.
        {"one long shared string in many kept cells", sheet("<row r=\"3\">" + many_refs + "</row>"),
         {{"xl/sharedStrings.xml", one_string}}, "The workbook part xl/worksheets/sheet1.xml is too large.", false},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const fs::path path = dir / "hostile.xlsx";
        make_raw_workbook(path, c.sheet_xml, c.extra, kSharedRel);
        EXPECT_LT(fs::file_size(path), 200'000u) << c.name;
        try {
            xlsx::read_active_sheet(path);
            ADD_FAILURE() << c.name << ": read without error";
        } catch (const xlsx::WorkbookError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        // The coordinate import passes the reader's error on unchanged.
        if (c.import_fails) {
            EXPECT_THROW(geometry::read_excel_coordinate_rows(path), xlsx::WorkbookError) << c.name;
        }
    }
}

// Cells outside the columns asked for are counted but never decoded, so a long
// shared string they name is not copied; the columns asked for are read.
TEST(XlsxReader, CellsOutsideTheColumnsAskedForAreNotCopied) {
    ScratchDir dir;
    const fs::path path = dir / "wide.xlsx";
    std::string far_refs;
    for (int k = 0; k < 128; ++k) far_refs += R"(<c t="s"><v>0</v></c>)";
    make_raw_workbook(path, sheet(coordinate_rows(2, far_refs)),
                      {{"xl/sharedStrings.xml", shared_strings("<si><t>" + std::string(1u << 20, 'x') + "</t></si>")}},
                      kSharedRel);
    EXPECT_EQ(geometry::read_excel_coordinate_rows(path), (Pairs{{3, 3}, {4, 4}}));
    xlsx::ReadLimits limits;
    limits.max_text_bytes = 2u << 20;  // two copies fit, 256 do not
    EXPECT_EQ(xlsx::read_active_sheet(path, 2, limits).last_row(), 4u);
    EXPECT_EQ(xlsx::read_active_sheet(path, 3, limits).cell(3, 3)->text.size(), 1u << 20);
    EXPECT_THROW(xlsx::read_active_sheet(path, 16384, limits), xlsx::WorkbookError);
}

// Counts the bytes the XML parser holds, through its allocation hooks.
class ParserMemory {
public:
    ParserMemory()
        : allocate_(pugi::get_memory_allocation_function()), deallocate_(pugi::get_memory_deallocation_function()) {
        live_ = 0;
        peak_ = 0;
        pugi::set_memory_management_functions(&allocate, &deallocate);
    }
    ~ParserMemory() { pugi::set_memory_management_functions(allocate_, deallocate_); }
    ParserMemory(const ParserMemory&) = delete;
    ParserMemory& operator=(const ParserMemory&) = delete;
    std::size_t peak() const { return peak_; }
    void reset() { peak_ = live_; }

private:
    static constexpr std::size_t kHeader = 16;  // keeps the malloc alignment
    static void* allocate(std::size_t n) {
        char* p = static_cast<char*>(std::malloc(n + kHeader));
        if (!p) return nullptr;
        *reinterpret_cast<std::size_t*>(p) = n;
        live_ += n;
        peak_ = std::max(peak_, live_);
        return p + kHeader;
    }
    static void deallocate(void* q) {
        if (!q) return;
        char* p = static_cast<char*>(q) - kHeader;
        live_ -= *reinterpret_cast<std::size_t*>(p);
        std::free(p);
    }
    static inline std::size_t live_ = 0;
    static inline std::size_t peak_ = 0;
    pugi::allocation_function allocate_;
    pugi::deallocation_function deallocate_;
};

// The workbook part's tree is gone before the sheet's is built: reading a
// workbook whose workbook part and sheet are both large holds about as much
// parser memory at its peak as the larger of the two alone, not their sum.
TEST(XlsxReader, OnePartTreeAtATime) {
    std::string names;
    for (int k = 0; k < 40'000; ++k) names += "<definedName name=\"n" + std::to_string(k) + "\">S!$A$1</definedName>";
    const std::string big_book = workbook_xml("<definedNames>" + names + "</definedNames>");
    const std::string big_sheet = sheet(coordinate_rows(20'000));
    const std::string small_sheet = sheet(coordinate_rows(1));
    ScratchDir dir;
    make_raw_workbook(dir / "book.xlsx", small_sheet, {{"xl/workbook.xml", big_book}});
    make_raw_workbook(dir / "sheet.xlsx", big_sheet);
    make_raw_workbook(dir / "both.xlsx", big_sheet, {{"xl/workbook.xml", big_book}});

    ParserMemory memory;
    std::size_t peak[3];
    const char* files[3] = {"book.xlsx", "sheet.xlsx", "both.xlsx"};
    for (int k = 0; k < 3; ++k) {
        memory.reset();
        EXPECT_GT(xlsx::read_active_sheet(dir / files[k], 2).last_row(), 2u);
        peak[k] = memory.peak();
    }
    const std::size_t larger = std::max(peak[0], peak[1]);
    const std::size_t smaller = std::min(peak[0], peak[1]);
    ASSERT_GT(smaller, larger / 3) << "the two parts should be of like size";
    EXPECT_LT(peak[2], larger + smaller / 4) << "book " << peak[0] << ", sheet " << peak[1] << ", both " << peak[2];
}

TEST(XlsxReader, DateFormats) {
    const struct {
        const char* code;
        bool date;
    } cases[] = {{"yyyy-mm-dd", true}, {"d-mmm-yy", true},   {"[h]:mm:ss", true},  {"[$-409]mmmm d", true},
                 {"hh:mm AM/PM", true}, {"General", false},  {"0.00", false},      {"#,##0.00_);(#,##0.00)", false},
                 {"[Red]0.0", false},  {"\"days\" 0", false}, {"0.0\\d", false},    {"0_d", false},
                 {"0;yyyy", false},    {"@", false}};
    for (const auto& c : cases) EXPECT_EQ(xlsx::detail::is_date_format(c.code), c.date) << c.code;
}

TEST(XlsxReader, CellReferences) {
    EXPECT_EQ(xlsx::detail::parse_ref("A1"), std::make_pair(1u, 1u));
    EXPECT_EQ(xlsx::detail::parse_ref("AB12"), std::make_pair(12u, 28u));
    EXPECT_EQ(xlsx::detail::parse_ref("XFD1048576"), std::make_pair(1048576u, 16384u));
    EXPECT_EQ(xlsx::detail::parse_ref("XFE1"), std::make_pair(0u, 0u));
    EXPECT_EQ(xlsx::detail::parse_ref("A0"), std::make_pair(0u, 0u));
    EXPECT_EQ(xlsx::detail::parse_ref("12"), std::make_pair(0u, 0u));
}

TEST(Length, IsTheHypotenuseWithoutOverflow) {
    EXPECT_EQ(geometry::length(3, 4), 5.0);
    EXPECT_EQ(geometry::length(-3, 4), 5.0);
    const double big = geometry::length(1e200, 1e200);
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(big / 1e200, 1.4142135623730951, 1e-15);
    EXPECT_GT(geometry::length(1e-200, 1e-200), 0.0);
}

}  // namespace
