// The geometry-node workbook: joint coordinates prepared in a spreadsheet.
//
// Layout of the active sheet: rows above the start row are free (title and
// headers); from the start row down, column A holds X and column B holds Y
// (positive upward), one joint per row, down to the row before the first
// row whose A and B cells are both empty, or to the last used row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

namespace utils::geometry {

// Reads the (x, y) pairs of the workbook at `path`, starting at the 1-based
// sheet row `start_row`.  All or nothing: a faulty row fails the whole call
// with a core::ValueError naming the row:
//   "Row 7: both A7 (X) and B7 (Y) are required."
//   "Row 4: A4 and B4 must be numeric coordinates."  (the conversion failure
//                                                     nested as its cause)
//   "No coordinates found. Enter X/Y data from A3/B3 downward."
// A workbook that cannot be read fails with utils::xlsx::WorkbookError.
std::vector<std::pair<double, double>> read_excel_coordinate_rows(const std::filesystem::path& path,
                                                                   std::int64_t start_row = 3);

// Writes the ready-to-fill sample workbook to `path` (missing folders are
// created, an existing file is replaced) and returns `path`.  Throws
// std::filesystem::filesystem_error when the folder or the file cannot be
// written.
std::filesystem::path write_excel_coordinate_sample(const std::filesystem::path& path);

// Length of the vector (dx, dy), without overflow or underflow in the
// intermediate squares.
double length(double dx, double dy);

}  // namespace utils::geometry
