// A small read-only XLSX reader: the stored cell values of a workbook's
// active sheet.
//
// Workbooks come from outside and are treated as untrusted: every part is
// decompressed with a size cap, its XML is refused before parsing when it
// holds too many elements, text runs and attributes, the cell count and the
// total text of the returned cells are capped, only one part's XML tree lives
// at a time, and the XML is parsed without any document-type processing (no
// entity expansion, nothing fetched).  Formulas are never evaluated: a formula cell gives the result
// the file stored from its last calculation, or nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "core/errors.hpp"

namespace utils::xlsx {

// The workbook cannot be read (missing file, not a zip archive, not a
// workbook, a part too large, damaged XML).
class WorkbookError : public core::ValueError {
public:
    using core::ValueError::ValueError;
    const char* kind() const noexcept override { return "WorkbookError"; }
};

struct CellValue {
    enum class Kind {
        Number,  // a plain number
        Date,    // a number shown in a date or time format, or an ISO date cell
        Text,    // shared, inline or formula text (may be empty)
        Bool,    // a logical value
        Error,   // an error value such as #DIV/0!
    };
    Kind kind = Kind::Number;
    double number = 0.0;  // Number, Date (serial), Bool (0 or 1)
    std::string text;     // Text, Error, Date (ISO text of a "d" cell)
};

struct ReadLimits {
    // Largest decompressed size of one part (sheet, shared strings, ...).
    std::uint64_t max_part_bytes = 32ull * 1024 * 1024;
    // Most cells with a value in the sheet.
    std::uint64_t max_cells = 2'000'000;
    // Most XML items in one part, counted before parsing as the number of
    // markup openings ('<') plus attribute assignments ('='): a bound on the
    // nodes and attributes its parse tree can hold.
    std::uint64_t max_xml_items = 2'000'000;
    // Most text, in bytes, that the returned cells hold together (a shared
    // string named by many cells counts once per cell).
    std::uint64_t max_text_bytes = 32ull * 1024 * 1024;
};

// The stored values of one sheet.  Rows and columns count from 1.
class SheetValues {
public:
    // The cell's value, or nullptr when the cell holds no value at all.
    const CellValue* cell(std::uint32_t row, std::uint32_t col) const;
    // The last row that the sheet uses: the larger of its recorded used
    // range and the last row holding a value; 0 for an empty sheet.
    std::uint32_t last_row() const noexcept { return last_row_; }

private:
    friend SheetValues read_active_sheet(const std::filesystem::path&, std::uint32_t, const ReadLimits&);
    std::map<std::pair<std::uint32_t, std::uint32_t>, CellValue> cells_;
    std::uint32_t last_row_ = 0;
};

// Opens the workbook at `path`, reads the values of the active sheet's
// columns 1..max_col and closes it again.  Throws WorkbookError.
SheetValues read_active_sheet(const std::filesystem::path& path, std::uint32_t max_col = 16384,
                              const ReadLimits& limits = {});

namespace detail {

// True when an Excel number format shows a date or a time.
bool is_date_format(std::string_view code);

// "B12" -> (row 12, column 2); (0, 0) when not a cell reference.
std::pair<std::uint32_t, std::uint32_t> parse_ref(std::string_view ref);

}  // namespace detail

}  // namespace utils::xlsx
