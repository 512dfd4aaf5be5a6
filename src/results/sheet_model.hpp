// An in-memory workbook that can be read back and restyled before it is
// written: cells with a value and a style, merged ranges (which can be
// removed again), column widths, row heights, frozen panes, hidden grid
// lines, an auto-filter and PNG pictures.  `xlsx_bytes` emits the whole book
// through libxlsxwriter, one format per distinct cell style.
//
//     results::sheet::Workbook book;
//     auto& s = book.sheet(0);                 // the first sheet, "Sheet1"
//     s.cell(1, 1).value = std::string("Title");
//     s.cell(1, 1).style.bold = true;
//     s.merge(1, 1, 1, 4);
//     std::string bytes = results::sheet::xlsx_bytes(book);
//
// Rows and columns count from 1 (column 1 is A).  A floating-point value that
// is not finite is never stored: it becomes the placeholder "—".  Cell texts
// are written as SpreadsheetML strings (core::text::ooxml_text), sheet
// names without the characters XML 1.0 forbids.  Pure; any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace results::sheet {

inline constexpr const char* PLACEHOLDER = "\u2014";

// No value, an integer, a floating-point number or a text.
using CellValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// A value made safe for a cell: non-finite numbers become the placeholder.
CellValue safe(CellValue v);

struct CellStyle {
    bool bold = false;
    std::string font_color;  // "FFFFFF"; empty: the default colour
    double font_size = 0;    // 0: the default size
    std::string fill;        // solid fill colour; empty: none
    std::string h_align;     // "left", "center"; empty: general
    std::string v_align;     // "center"; empty: bottom
    bool wrap = false;
    std::string border;      // colour of a thin border on all four sides; empty: none
    std::string num_format;  // "0.000000"; empty: general
    auto operator<=>(const CellStyle&) const = default;
};

struct Cell {
    CellValue value{};
    CellStyle style{};
    bool has_value() const { return !std::holds_alternative<std::monostate>(value); }
};

struct Range {
    int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
    auto operator<=>(const Range&) const = default;
};

struct Picture {
    int row = 1, col = 1;  // the top-left corner's cell
    std::string png;
    int width_px = 0, height_px = 0;  // shown size
};

class Worksheet {
public:
    explicit Worksheet(std::string name) : name(std::move(name)) {}

    std::string name;
    std::map<std::pair<int, int>, Cell> cells;  // (row, column)
    std::vector<Range> merges;
    std::map<int, double> column_widths;
    std::map<int, double> row_heights;
    std::optional<std::pair<int, int>> freeze;  // the first row and column not frozen
    bool gridlines = true;
    std::optional<Range> autofilter;
    std::vector<Picture> pictures;

    // The cell, made (empty and unstyled) when it does not exist yet.
    Cell& cell(int row, int col);
    Cell& cell(const std::string& ref);
    // The cell, or nullptr when nothing was ever written or styled there.
    const Cell* find(int row, int col) const;
    void set(int row, int col, CellValue value);

    void merge(int r1, int c1, int r2, int c2);
    void merge(const std::string& ref);  // "A1:D1"
    // Removes a merged range; false when the range is not merged.
    bool unmerge(int r1, int c1, int r2, int c2);
    bool unmerge(const std::string& ref);

    // The used extent: the largest row and column of a cell that exists or
    // of a merged range; 0 on an empty sheet.
    int last_row() const;
    int last_column() const;
};

class Workbook {
public:
    // A new book holds one empty sheet, "Sheet1", which is active.
    Workbook();
    Worksheet& sheet(std::size_t index) { return sheets_.at(index); }
    const Worksheet& sheet(std::size_t index) const { return sheets_.at(index); }
    Worksheet& add_sheet(const std::string& name);
    std::size_t size() const { return sheets_.size(); }
    const std::deque<Worksheet>& sheets() const { return sheets_; }
    // A sheet by name, or nullptr.
    const Worksheet* find(const std::string& name) const;

private:
    std::deque<Worksheet> sheets_;  // references stay valid as sheets are added
};

// "A" for 1, "Z" for 26, "AA" for 27.
std::string column_letter(int col);
// "B7" → (7, 2); core::ValueError on anything else.
std::pair<int, int> parse_ref(const std::string& ref);
std::string ref(int row, int col);

// The XLSX package of `book`.  Throws std::runtime_error when libxlsxwriter
// fails.
std::string xlsx_bytes(const Workbook& book);

}  // namespace results::sheet
