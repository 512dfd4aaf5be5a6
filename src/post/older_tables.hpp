// The display-ready records of one solved case on the older result path:
// the analysed case and the generated combinations that were not analysed,
// the applied loads, the support reactions, every sampled member response
// with its Start, Midspan, Maximum and End rows, and the extremes of each
// quantity.  The response tables (the "Results" page of the older
// "Detailed Solution" window and the "Analysis Tables" window) show them.
//
//   core::Value table = post::older_tables::build_results_table_data(*app.analysis.older_result,
//                                                                    app.loads.generated_combinations);
//   table.get("moments");   // four rows per member, each with its "location"
//
// Everything leaves in kN, kN*m, m and kN/m: records of the matrix
// stiffness solvers (`analysis_method` beginning "direct_stiffness") and
// every `member_diagrams` set are in N and N*m and are divided by 1000 on
// the way in.  Empty values are null.  The older result record is only
// read; the returned record shares nothing with it.  Pure; any thread.
#pragma once

#include <optional>
#include <string>

#include "core/value.hpp"

namespace post::older_tables {

// The value as a number: a number (or a bool, as 1 or 0) keeps its value,
// a text holding a decimal number (blanks around allowed) is read; anything
// else (null, other text, a list or a record) gives none.
std::optional<double> number(const core::Value& v);

// General notation with six significant digits ("12.5", "150", "1e-05",
// "1.23457e+06", "-0", "nan").
std::string number_text(double v);

// The number format of the response tables: "—" for null, else the value
// (a number, or a text holding one) in number_text.  A text that holds no
// number, or a value of another kind, is a core::ValueError.
std::string formatted(const core::Value& v);

// The result-table record of one older result record (null or an empty
// record: no result) with the generated load combinations (records with
// `name` and `formula`).  Keys, in order: load_case, load_case_type,
// governing_combination, available_cases, applied_loads, reactions, shear,
// moments, axial, deflections, extremes.  A result that is not a record,
// or an entry of its reactions or member forces that is not one, is a
// core::TypeError; member identifiers that are not integers a
// core::ValueError.
core::Value build_results_table_data(const core::Value& result, const core::Value::List& available_combinations = {});

// For one quantity key ("shear_kN", "moment_kNm") of the response rows:
// per member (in order of first appearance among the rows that have a
// value) four copies of a row, with `location` "Start", "Midspan",
// "Maximum" and "End" added.  Midspan is the sample at the middle of the
// sampled range (within 1e-9 m) or interpolated between its neighbours.
core::Value::List start_mid_max_end_rows(const core::Value::List& response_rows, const std::string& value_key);

// The ordinate of a sampled diagram at `x_value`: clamped to the end
// samples, linear between samples, the first of two samples at one
// distance; none without samples.  Elements are numbers or texts holding
// numbers (anything else is a core::ValueError).
std::optional<double> interpolate_plot_ordinate(const core::Value::List& xs, const core::Value::List& values,
                                                double x_value);

}  // namespace post::older_tables
