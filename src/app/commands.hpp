// The analysis commands: the one layer through which the user interface asks
// for an analysis.
//
// The commands stand between the windows and the pure layers.  They hold no
// user-interface code, keep no state between calls and compute no statics of
// their own: each hands its arguments to the classifier, the single solver
// entry or the worked-solution builder and returns that layer's answer
// unchanged.  Errors raised by those layers reach the caller unchanged; a
// model that cannot be analysed is no error here (the solver entry answers
// with a result whose `ok` is false).
//
// A model is classified at most once per analysis run: a caller that already
// holds the classification passes it to `run_analysis` and `build_solution`,
// and a given classification is used as it is, never compared with the model.
//
// Called on the user-interface thread; no lock is taken.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.hpp"

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/schema.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace app::commands {

// The notice that the viewer and the practice panel show when the drawing
// no longer matches the model of the solution they hold.
inline constexpr std::string_view STALE_SOLUTION_MESSAGE =
    "Model changed since this solution \u2014 run the analysis again.";

// The model's classification, exactly as the classifier gives it.
engine::types::ClassificationPtr classify(const model::structure::StructuralModel& model);

// Runs the primary method `primary` (and the deflection method `deflection`,
// when one is given) on the model through the single solver entry, and
// returns its result unchanged, `ok` true or false.  `cls` is used as the
// model's classification when given; otherwise the model is classified once
// here.  Absent `options` leave the defaults to the solver entry.  Method
// codes are not checked here.
solver::result::AnalysisResultPtr run_analysis(
    const model::structure::StructuralModel& model, std::string_view primary,
    const std::optional<std::string>& deflection = std::nullopt,
    const std::optional<solver::methods::AnalysisOptions>& options = std::nullopt,
    engine::types::ClassificationPtr cls = nullptr);

// The fingerprint of the model's analysis input: 40 lower-case hexadecimal
// characters.  Two models get the same fingerprint exactly when their
// joints, members, supports, joint loads, member loads, declared structure
// type and cable are the same, field by field and in the same order; the
// title, the load-case name and the conversion's issues and warnings take no
// part.  It is a change detector for the running program only (SHA-1 over a
// canonical text), never a security check, and is never stored or compared
// with a fingerprint from outside.
std::string model_fingerprint(const model::structure::StructuralModel& model);

// The worked solution of an analysed model in the audience mode `mode`
// ("compact", "student", "developer" or "instructor"; passed on unchecked),
// exactly as the builder makes it.  `cls` is used as the model's
// classification when given; otherwise the model is classified once here.
solution::schema::DocumentPtr build_solution(const model::structure::StructuralModel& model,
                                             const solver::result::AnalysisResult& result,
                                             std::string_view mode = "student",
                                             engine::types::ClassificationPtr cls = nullptr);

// --- the older result path's plain-record commands ---------------------------

// Solves a plain-record stiffness model: "truss" (any letter case) by the
// truss solver, "frame" or "beam" by the frame solver, the solver's record
// returned as it is.  Another type gives {"ok": false, "message":
// "Unsupported V2 structure type: <type as written>"}; a core::AnalysisError
// of the solver gives {"ok": false, "message": <its text>,
// "analysis_method": "direct_stiffness"}.  Other errors reach the caller.
core::Value run_direct_stiffness(const core::Value& model, const std::string& structure_type);

// The older single-span beam solver's record for `model_state`, or an empty
// record when the solver raises any error.
core::Value run_full_analysis(const core::Value& model_state);

// The analysis workbook writer: (results, destination path).  Empty until
// the workbook exporter installs itself.
using WorkbookExporter = std::function<void(const core::Value&, const std::string&)>;
void set_workbook_exporter(WorkbookExporter exporter);

// Writes `results` as the analysis workbook at `destination`.  When no
// workbook exporter is installed or it fails, the results are written as
// JSON (2-blank indent, keys in order, non-ASCII as \u escapes) beside
// the destination as "<stem>.json", atomically, and a core::ValueError
// naming that file follows, so a workbook name never holds JSON.  An error
// writing the JSON file reaches the caller.
void export_results(const core::Value& results, const std::string& destination);

namespace detail {

// The canonical text of the model's analysis input that the fingerprint
// digests: the seven input fields in a fixed order, every record with every
// field by name, reals in their shortest round-trip form.
std::string fingerprint_text(const model::structure::StructuralModel& model);

// SHA-1 of the bytes of `data`, as 40 lower-case hexadecimal characters.
std::string sha1_hex(std::string_view data);

}  // namespace detail

}  // namespace app::commands
