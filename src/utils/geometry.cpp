#include "utils/geometry.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/value.hpp"
#include "utils/xlsx_reader.hpp"

#include <xlsxwriter.h>

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

namespace utils::geometry {

namespace fs = std::filesystem;

namespace {

using utils::xlsx::CellValue;

std::string num(std::int64_t v) { return core::num::integer(v); }

// A cell value as a coordinate, or a value error saying why it is not one.
double to_coordinate(const CellValue& cell) {
    switch (cell.kind) {
        case CellValue::Kind::Number:
            return cell.number;
        case CellValue::Kind::Text: {
            // A decimal number with optional sign, point and exponent; blanks
            // around it are allowed.  Words such as "nan" or "inf" are not
            // coordinates, nor is a number too large to be finite.
            const std::string& t = cell.text;
            const bool has_digit = t.find_first_of("0123456789") != std::string::npos;
            const bool plain = t.find('_') == std::string::npos;
            const std::optional<double> v = core::num::parse_real(t);
            if (has_digit && plain && v && std::isfinite(*v)) return *v;
            throw core::ValueError(core::repr_text(t) + " is not a number");
        }
        case CellValue::Kind::Date:
            throw core::ValueError("a date or time is not a number");
        case CellValue::Kind::Bool:
            throw core::ValueError("a logical value is not a number");
        case CellValue::Kind::Error:
            throw core::ValueError("the cell holds the error value " + cell.text);
    }
    throw core::ValueError("not a number");
}

// Owns the workbook being written.  close() saves it; when a step fails
// before that, the workbook is only freed, so no half-made file is written
// over whatever stands at the path.
class SampleWorkbook {
public:
    explicit SampleWorkbook(const fs::path& path) : path_(path) {
        book_ = workbook_new(path.c_str());
        if (!book_) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    ~SampleWorkbook() {
        if (book_) lxw_workbook_free(book_);
    }
    SampleWorkbook(const SampleWorkbook&) = delete;
    SampleWorkbook& operator=(const SampleWorkbook&) = delete;

    lxw_workbook* get() const { return book_; }

    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR) fail(error);
    }

    void close() {
        lxw_workbook* book = book_;
        book_ = nullptr;
        check(workbook_close(book));
    }

private:
    [[noreturn]] void fail(lxw_error error) const {
        throw fs::filesystem_error(std::string("cannot write the workbook: ") + lxw_strerror(error), path_,
                                   std::make_error_code(std::errc::io_error));
    }
    fs::path path_;
    lxw_workbook* book_ = nullptr;
};

}  // namespace

std::vector<std::pair<double, double>> read_excel_coordinate_rows(const fs::path& path, std::int64_t start_row) {
    const xlsx::SheetValues sheet = xlsx::read_active_sheet(path, 2);
    std::vector<std::pair<double, double>> pairs;
    for (std::int64_t r = start_row; r <= static_cast<std::int64_t>(sheet.last_row()); ++r) {
        const CellValue* a = r >= 1 ? sheet.cell(static_cast<std::uint32_t>(r), 1) : nullptr;
        const CellValue* b = r >= 1 ? sheet.cell(static_cast<std::uint32_t>(r), 2) : nullptr;
        if (!a && !b) break;
        const std::string row = num(r);
        if (!a || !b) {
            throw core::ValueError("Row " + row + ": both A" + row + " (X) and B" + row + " (Y) are required.");
        }
        double x = 0.0;
        double y = 0.0;
        try {
            x = to_coordinate(*a);
            y = to_coordinate(*b);
        } catch (const core::ValueError&) {
            std::throw_with_nested(
                core::ValueError("Row " + row + ": A" + row + " and B" + row + " must be numeric coordinates."));
        }
        pairs.emplace_back(x, y);
    }
    if (pairs.empty()) {
        const std::string s = num(start_row);
        throw core::ValueError("No coordinates found. Enter X/Y data from A" + s + "/B" + s + " downward.");
    }
    return pairs;
}

fs::path write_excel_coordinate_sample(const fs::path& path) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());

    SampleWorkbook book(path);
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), "Node Coordinates");
    if (!sheet) book.check(LXW_ERROR_MEMORY_MALLOC_FAILED);

    lxw_format* title = workbook_add_format(book.get());
    format_set_bold(title);
    format_set_font_color(title, 0xFFFFFF);
    format_set_font_size(title, 12);
    format_set_pattern(title, LXW_PATTERN_SOLID);
    format_set_bg_color(title, 0x1E3A5F);
    format_set_align(title, LXW_ALIGN_CENTER);

    lxw_format* header = workbook_add_format(book.get());
    format_set_bold(header);
    format_set_font_color(header, 0x1E3A5F);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_bg_color(header, 0xDBEAFE);
    format_set_align(header, LXW_ALIGN_CENTER);

    book.check(worksheet_merge_range(sheet, 0, 0, 0, 1, "Quorvane Geometry Node Import Sample", title));
    book.check(worksheet_write_string(sheet, 1, 0, "X coordinate", header));
    book.check(worksheet_write_string(sheet, 1, 1, "Y coordinate (+ up)", header));

    // The corners of a 4 by 3 rectangle, counter-clockwise from the origin.
    const int corners[4][2] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    for (lxw_row_t i = 0; i < 4; ++i) {
        book.check(worksheet_write_number(sheet, 2 + i, 0, corners[i][0], nullptr));
        book.check(worksheet_write_number(sheet, 2 + i, 1, corners[i][1], nullptr));
    }
    book.check(worksheet_set_column(sheet, 0, 0, 20, nullptr));
    book.check(worksheet_set_column(sheet, 1, 1, 22, nullptr));
    worksheet_freeze_panes(sheet, 2, 0);  // rows 1 and 2 stay in view

    book.close();
    return path;
}

double length(double dx, double dy) { return std::hypot(dx, dy); }

}  // namespace utils::geometry
