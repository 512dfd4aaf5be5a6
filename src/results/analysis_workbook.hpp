// The analysis workbook of one older analysis result record: a "Data" sheet
// (the analysis facts, the tables of members, loads and properties, and a
// sketch of the model) followed by the response sheets of the kind of
// structure ("Stresses" and "Deflection" for a truss; "Shear", "Bending"
// and "Deflection" for a beam or a frame).
//
//     results::analysis_workbook::export_workbook(*app.analysis.older_result, "beam.xlsx");
//
// The book is laid out on the in-memory workbook of results/sheet_model,
// so the Data sheet's second pass can unmerge, read back and restyle, and
// is written only at the end, atomically.  The record is only read.  Units:
// m, kN, kN·m, MPa, mm², mm⁴; member diagrams and stiffness-solver forces
// are converted from N and N·m here.  Tk-free; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "results/sheet_model.hpp"

namespace results::analysis_workbook {

using sheet::CellValue;
using Row = std::vector<CellValue>;

inline constexpr const char* NAVY = "17365D";
inline constexpr const char* GREEN = "18794E";
inline constexpr const char* GRID = "A8B8CA";

// --- values and labels ------------------------------------------------------

// The field `name` of a record, or `fallback` when the record has no such
// field (a field holding null gives null; a value that is no record has no
// fields).
core::Value field(const core::Value& item, const std::string& name, const core::Value& fallback = {});
// A value as a cell number: a double, or "—" when it does not read as a
// number or is not finite.
CellValue cell_number(const core::Value& value);
// "M" and the member id as an integer, else the value's own text, else "—".
std::string member_name(const core::Value& member_id);
// "A" … "Z" for 0 … 25, else "N" and index + 1.
std::string node_label(std::int64_t index);
// "beam", "frame" or "truss".  A stiffness-solved truss
// ("direct_stiffness_truss") counts as a truss.
std::string structure_type(const core::Value& result);
// The display name of an analysis or deflection method code.
std::string method_name(const core::Value& value);
// A record value as a cell: null is no value, numbers stay numbers, texts
// texts, anything else its text.
CellValue to_cell(const core::Value& v);

// --- Data sheet rows ----------------------------------------------------------

std::vector<Row> structure_rows(const core::Value& scene);
std::vector<Row> load_rows(const core::Value& scene);
std::vector<Row> property_rows(const core::Value& result);
std::vector<std::pair<std::int64_t, std::string>> support_rows(const core::Value& scene);

// --- response rows ------------------------------------------------------------

struct DiagramRow {
    core::Value member;
    CellValue length;
    core::Value::List x, shear, moment, deflection;
};
std::vector<DiagramRow> member_diagram_rows(const core::Value& result);
std::vector<Row> truss_stress_rows(const core::Value& result);
std::vector<Row> truss_deflection_rows(const core::Value& result);

// --- sketch -----------------------------------------------------------------

std::map<std::int64_t, std::pair<double, double>> scene_nodes(const core::Value& scene);
std::vector<std::array<std::int64_t, 3>> scene_members(const core::Value& scene);
// A 1040 × 430 PNG of the model with its supports, loads and node letters.
std::string structural_model_image(const core::Value& scene);

// --- sheets -------------------------------------------------------------------

sheet::CellStyle table_border_style();
void style_sheet(sheet::Worksheet& sheet, const std::string& title, const std::vector<std::string>& headers,
                 const std::vector<double>& widths);
void write_rows(sheet::Worksheet& sheet, const std::vector<Row>& rows);
void response_sheet(sheet::Workbook& book, const std::string& name, const std::string& title,
                    const std::string& response, const std::string& unit, const std::vector<DiagramRow>& rows);
// Returns the row where a following table may begin.
int style_data_table(sheet::Worksheet& sheet, int row, const std::string& heading,
                     const std::vector<std::string>& headers, const std::vector<Row>& values);
void data_sheet(sheet::Workbook& book, const core::Value& result, const std::string& generated_at);
void improve_data_sheet(sheet::Worksheet& sheet, const core::Value& scene, const core::Value& result);

// The whole workbook.  `generated_at` is the "Generated at" text; by default
// the local time now ("%Y-%m-%d %H:%M:%S").
sheet::Workbook build_workbook(const core::Value& result,
                               const std::optional<std::string>& generated_at = std::nullopt);
// Builds the workbook and writes it to `destination` (replacing a file
// there) atomically: a failure leaves an existing file as it was.
void export_workbook(const core::Value& result, const std::filesystem::path& destination);

}  // namespace results::analysis_workbook
