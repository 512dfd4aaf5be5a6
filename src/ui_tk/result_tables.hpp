// The result tables of a solved structure, as finished display texts.
//
// * `tables` turns the analysed model, its result and its classification
//   into a fixed list of tables: "Reactions", "Shear", "Moment", "Axial",
//   "Extremes" and "Displacements" (a cable gets its four cable tables
//   instead).  Every cell is text written by solution::numbers::plain, in
//   the internal units of the analysis (kN, kN·m, m, MPa, mm, rad); a value
//   that does not exist is "—", and one that is rounding residue beside the
//   values of its kind about its member or joint (solution/residue.hpp: the
//   moment at a hinge that an iteration stopped short of zero, the vertical
//   translation of a column's top taken as axially rigid) is "0".  The
//   worked-solution export writes these in full.
// * `for_display` trims that list for the Tables tab of the viewer: zero
//   shear and moment tables of a truss left out, signs dropped where a
//   Direction or State column already gives the sense, a "Load Combination"
//   column of "None" removed, a truss's axial forces condensed to one row per
//   member, display titles ("Member forces (T/C)", "Largest values").
// * `read_decimal` is the one strict reader of a decimal cell ("-12.50",
//   "1e-10"); `_number` also reads the scientific form that plain writes
//   ("−3.333 × 10⁻²") and `_is_zero` tells whether a cell reads as zero.
//
//     auto full = result_tables::tables(model, result, &cls);
//     for (const auto& t : result_tables::for_display(full, &cls)) show(t);
//
// Everything here is pure (no Tk, no state): callable from any thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solution/labels.hpp"
#include "solver/result.hpp"

namespace ui_tk::result_tables {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// One table: a title, its column headings and its rows of cell texts (one
// cell per column).
struct ResultTable {
    std::string title;
    std::vector<std::string> columns;
    Rows rows;

    bool operator==(const ResultTable&) const = default;
};

// The headings whose cells are words, labels or codes; every other column
// holds numbers and is drawn right-aligned.
const std::set<std::string, std::less<>>& TEXT_COLUMNS();

// The tables of one solved structure (see the header comment).  `cls` may
// be null: the structure then counts as neither a cable nor a truss.
// Errors of the model and field queries reach the caller.
std::vector<ResultTable> tables(const model::structure::StructuralModel& model,
                                const solver::result::AnalysisResult& result,
                                const engine::types::Classification* cls);

// The four headings of the Displacements table.
std::vector<std::string> _displacement_header(bool real, bool truss);

// "Start", "End" or "Interior" for a position x on a member of `length`
// (tolerance 1e-9 × max(length, 1); "Start" wins).
std::string _location(double x, double length);

// The sense of one reaction component in words with an arrow ("↑ up",
// "↻ clockwise", "at 30.0° from +x"); "—" for a magnitude below 1e-9.
std::string reaction_direction(std::string_view component, double value, double angle_deg = 90.0);

// The end and critical ordinates of a member field without duplicates (a
// pair counts as seen when x and value agree to 10 decimals), sorted by x
// and then value.
std::vector<post::polynomial::Point> _field_points(const post::polynomial::Piecewise& f);

// One labelled ordinate: "Start", "Midspan", "Maximum" or "End".
struct Ordinate {
    std::string word;
    double x = 0.0;
    double value = 0.0;

    bool operator==(const Ordinate&) const = default;
};

// The four design ordinates of a shear or moment field: Start (0, from the
// right), Midspan (L/2, from the right), Maximum (largest |value|, signed,
// first on ties), End (L, from the left).
std::vector<Ordinate> _start_mid_max_end(const post::polynomial::Piecewise& f, double length);

// The four tables of a cable: "Reactions", "Cable Summary", "Cable
// Tension", "Cable Shape".  Reads the cable record of `result`.
std::vector<ResultTable> _cable_tables(const model::structure::StructuralModel& model,
                                       const solver::result::AnalysisResult& result,
                                       const solution::labels::Labels& lb);

// The "Load Combination" text of a result: the solved combination's name
// (with ": " and its formula), the load case's own name, or "None".
std::string _governing_combination(const solver::result::AnalysisResult& result);

// A "Reactions" table with a "Direction" column as every surface shows it:
// each "Value" without its leading minus, under the heading "Size", the
// sense in the "Direction" column alone.  Any other table is returned as
// it is.
ResultTable reaction_sizes(ResultTable table);

// The tables as the Tables tab shows them; `table_list` is not changed.
std::vector<ResultTable> for_display(const std::vector<ResultTable>& table_list,
                                     const engine::types::Classification* cls);

// One row per member of a truss's axial-force table (headings "Member",
// "Location" and "Force" required: core::KeyError otherwise), or the input
// unchanged when some member's force varies along it.
std::pair<std::vector<std::string>, Rows> _truss_member_forces(const std::vector<std::string>& cols,
                                                                const Rows& rows);

// A strict decimal number: blanks around, an optional sign, digits with an
// optional point, an optional exponent with "e" or "E", nothing else; none
// when its value is too large for a double.
std::optional<double> read_decimal(std::string_view text);

// Whether a cell reads as a decimal (commas ignored) of magnitude below 1e-9.
bool _is_zero(std::string_view text);

// The value of a cell that plain wrote, fixed or scientific ("−3.333 × 10⁻²");
// none for anything else ("—", "None", "2.5 × 10").
std::optional<double> _number(std::string_view text);

}  // namespace ui_tk::result_tables
