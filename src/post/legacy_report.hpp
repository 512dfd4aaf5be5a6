// The Tk-free content of the older "Detailed Solution" report: the texts,
// equation sources, table rows and canvas drawings that its writer
// (app::LegacyReportWriter) appends to the older paged document.
//
//   auto blocks = post::legacy::classical_reaction_algebra(selected, scene, labels, reactions);
//   for (const auto& b : blocks) writer.emit(b);
//   auto rows = post::legacy::response_table_rows("AB", xs, shear, "kN");
//
// Everything reads the older result's plain records (core::Value) with the
// conversions of core::plain_record: a key that is absent takes the
// documented default, a key that is present is used as it is; a value that
// does not read as a number raises the conversion's error.  Numbers are
// written with core::num (never a "-0").  Pure; any thread, except the
// drawing functions, which draw on the caller's canvas.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "draw/canvas_ops.hpp"

namespace post::legacy {

// Node id → point letters (A, B, …), as post::scene::point_labels makes.
using NodeLabels = std::map<std::int64_t, std::string>;

// A compact calculation table (title line, header row, body rows).
struct CalculationTable {
    std::string title;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> widths;  // empty: the default widths
    bool operator==(const CalculationTable&) const = default;
};

// One step of the report as its writer carries it out, in order.
struct Block {
    enum class Kind {
        Heading,      // text inserted with the "heading" style
        Subheading,   // "subheading"
        Body,         // "body" (the text as given, line breaks included)
        Paragraph,    // paragraph(text)
        Equation,     // equation(tex)
        Answer,       // answer(tex)
        Table,        // calculation_table(table)
        StartPage,    // start_page()
        SelectedDeflectionMethod,  // insert_selected_deflection_method()
    };
    Kind kind = Kind::Body;
    std::string text;
    CalculationTable table;
    bool operator==(const Block&) const = default;
};
using Blocks = std::vector<Block>;

// Title case: a letter after a non-letter (or first) upper-cased, every
// other letter lower-cased ("2-d frame" → "2-D Frame").
std::string title_case(const std::string& text);

// --- calculation table (tables' own geometry) -----------------------------
// max(10, characters of the header + 2) per header.
std::vector<int> default_table_widths(const std::vector<std::string>& headers);
// max(52, 6 × width) px.
int table_wraplength(int width);
// "#ffffff" for an even grid row, "#f8fafc" for an odd one.
std::string table_row_background(int grid_row);
// 74 + 30 × max(1, rows) px.
int table_space_estimate(std::size_t rows);

// --- engineering matrix figure --------------------------------------------
// "" → ""; text that is no number → the text; |x| < 5e-13 → "0"; else the
// mantissa (".4g") and a multiple-of-three exponent ("12.35e+03").
// Not-a-number and infinities are written "nan", "inf", "-inf".
std::string engineering_value(const core::Value& value);

struct MatrixLayout {
    std::vector<std::vector<core::Value>> rows;  // padded with "" to `columns`
    int columns = 1;
    int matrix_width = 600;   // W
    int canvas_width = 580;
    int row_height = 25;
    int font_size = 10;
    int matrix_height = 48;   // H
    double cell_width = 498.0;
    int space_estimate = 113;
};
// `rows`: a list of rows (a row that is a list is copied, any other value is
// a row of one cell); null or empty gives a single blank row.
MatrixLayout matrix_layout(const core::Value& rows, int content_width, bool has_dof_line);
// Brackets and entries on the figure's canvas.
void draw_matrix(draw::CanvasOps& canvas, const MatrixLayout& layout);

// --- classification summary -----------------------------------------------
// The heading and four indented lines (each with its "\n").
Blocks classification_blocks(const core::Value& model_check_report);

// --- response rows and evaluations ----------------------------------------
using ResponseRow = std::vector<std::string>;  // member, location, x text, result
// Rows at the supports, midspan, the largest magnitude and interior zeros.
std::vector<ResponseRow> response_table_rows(const std::string& member, const core::Value& xs,
                                             const core::Value& values, const std::string& unit);
// ".3f", trailing zeros and point stripped ("2.5", "3"; a tiny negative "0").
std::string location_text(double x);

// One group of consecutive rows with the same member text.
struct ResponseGroup {
    std::size_t first = 0;  // index into the rows
    std::size_t span = 1;
    std::string background;  // "#ffffff" / "#f8fafc"
    bool operator==(const ResponseGroup&) const = default;
};
// Maximal runs of equal item 0; background by (first row index // span)
// parity.  Throws core::IndexError for a row with fewer than four items.
std::vector<ResponseGroup> response_groups(const std::vector<ResponseRow>& rows);
// "78 + 29 × max(1, rows)" px.
int response_table_space(std::size_t rows);
// The result header: quantity + " (" + unit + ")", or the quantity alone.
std::string response_result_header(const std::string& quantity, const std::string& unit);

// The equation lines symbol(x)=value\ \mathrm{unit} at the ends, midspan,
// the largest magnitude and the sign changes, merged by x (6 decimals).
std::vector<std::string> response_evaluations(const std::string& symbol, const core::Value& xs,
                                              const core::Value& values, const std::string& unit);

// --- reactions ------------------------------------------------------------
// "A_x", "B_y" or "M_{A}" of a reaction record.
std::string reaction_symbol(const core::Value& reaction, const NodeLabels& labels);
// The solver's R_y_{3} ids replaced by symbols, or by "(value)" when
// `substitute`.
std::string friendly_equation(const std::string& tex, const core::Value::List& reactions, const NodeLabels& labels,
                              bool substitute = false);
// The load lines, moment, vertical and horizontal equations of a
// single-member beam solved by a classical method; empty when the algebra
// does not apply or when the loads it can show do not account for the solved
// reactions (couples, shaped loads and sideways loads are not shown).
Blocks classical_reaction_algebra(const std::string& selected, const core::Value& scene_model, const NodeLabels& labels,
                                  const core::Value::List& reactions);

// --- method texts and worked derivations ----------------------------------
// Reaction method, shear-and-moment method, deflection method.
std::array<std::string, 3> method_summary(const core::Value& result);
// The reasoning map: heading, paragraph, table, closing paragraph.
Blocks reasoning_map_blocks(const core::Value& result);
// The fixed-end elastic curve of a span under a full UDL; empty for an empty
// record or one without a positive span and EI.
Blocks method_deflection_work(const core::Value& deflection, const std::string& method_name);
// The Hardy Cross record, its tables and final moments, then the deflection
// work.
Blocks moment_distribution_work(const core::Value& work);

// --- material and section properties --------------------------------------
struct PropertyGroup {
    std::vector<std::int64_t> members;
    core::Value material;  // the material record
    core::Value section;   // the section record
    std::vector<std::string> lines;  // six lines, the first a subheading
};
// `assignments`: member id text → [material or null, section or null];
// `member_order`: the ids in drawing order (empty: the sorted keys).
// Members without a complete pair are left out.
std::vector<PropertyGroup> property_groups(const core::Value& assignments, const std::vector<std::int64_t>& member_order);

// --- beam free-body diagram from the simple-beam narrative record ---------
// The 620 × 220 fixed-layout beam (pin at A, roller at B, loads, reactions,
// span line).  Throws core::KeyError for a record without "span", "labels",
// "loads" or "reactions".
void draw_narrative_free_body(draw::CanvasOps& canvas, const core::Value& solution);

}  // namespace post::legacy
