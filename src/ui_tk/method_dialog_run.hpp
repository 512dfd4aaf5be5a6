// Texts and test seams of the analysis run (method_dialog::run_and_show).
//
// The seams stand in for the message boxes, the analysis, the worked-solution
// build and the fingerprint, so a test can script the boxes, make a run slow
// or fail and look at the window while a box would be open:
//
//     auto& s = ui_tk::method_dialog::detail::run_seams();
//     s.show_error = [&](app::QuorvaneApp&, const std::string& title, const std::string& text) { ... };
//     ...
//     ui_tk::method_dialog::detail::reset_run_seams();
//
// An empty seam uses the real thing.  The analysis and build seams run on
// the run's worker thread, under its cancel token; the others on the UI
// thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "platform/tk/bridge.hpp"
#include "results/analysis_state.hpp"
#include "solution/schema.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace app {
class QuorvaneApp;
}

namespace ui_tk::method_dialog {

inline constexpr std::string_view RUN_REFUSED_TITLE = "Analysis could not be completed";
inline constexpr std::string_view RUN_FAILED_TITLE = "Analysis failed";
inline constexpr std::string_view RUN_FAILED_TEXT = "The analysis could not be completed because of an internal error:";
inline constexpr std::string_view RUN_COMPLETE_STATUS = "Analysis complete \u2014 Detailed Solution opened";
inline constexpr std::string_view RUN_COMPLETE_MESSAGE = "Analysis complete";
inline constexpr std::string_view BUSY_CURSOR = "watch";
inline constexpr std::string_view RUN_CANCELLED_STATUS = "Analysis cancelled.";
inline constexpr std::string_view RUN_BUSY_STATUS = "An analysis is already running.";
inline constexpr std::string_view RUN_NO_WORKER_TEXT = "No worker thread could be started for the analysis.";

// The progress window of a run.
inline constexpr std::string_view PROGRESS_TITLE = "Analysis in progress";
inline constexpr std::string_view PROGRESS_HEADING = "ANALYSIS IN PROGRESS";
inline constexpr std::string_view PROGRESS_FOOT = "The result will open automatically when calculation is complete.";
inline constexpr std::string_view PROGRESS_STARTING = "Starting the analysis\u2026";
// The stages the run names; the solver names its own ("Computing the deflections").
inline constexpr const char* STAGE_ANALYSIS = "Solving the structure";
inline constexpr const char* STAGE_SOLUTION = "Building the worked solution";
// How long a run may take before its progress window shows: a quick run
// shows none.
inline constexpr std::chrono::milliseconds PROGRESS_DELAY{250};
// How often the progress window is brought up to date.
inline constexpr std::chrono::milliseconds PROGRESS_TICK{150};

// The question when the main window is closed during a run.
inline constexpr std::string_view EXIT_RUNNING_TITLE = "Analysis Running";
inline constexpr std::string_view EXIT_RUNNING_TEXT =
    "An analysis is still running. Stop it and exit?";
// The question when the main window is closed while a worked solution is
// still being laid out, printed or exported.
inline constexpr std::string_view EXIT_WORKING_TITLE = "Work Running";
inline constexpr std::string_view EXIT_WORKING_TEXT =
    "The worked solution is still being laid out or written. Stop it and exit?";
// How long the answer Yes waits for that work to end (it ends at its next
// page or block, well within this).
inline constexpr std::chrono::milliseconds EXIT_STOP_WAIT{3000};

namespace detail {

using BoxFn = std::function<void(app::QuorvaneApp&, const std::string& title, const std::string& text)>;
using BuildFn = std::function<solution::schema::DocumentPtr(
    const model::structure::StructuralModel&, const solver::result::AnalysisResult&, std::string_view mode,
    engine::types::ClassificationPtr)>;
using FingerprintFn = std::function<std::string(const model::structure::StructuralModel&)>;
using AnalyseFn = std::function<solver::result::AnalysisResultPtr(
    const model::structure::StructuralModel&, std::string_view code, const std::optional<std::string>& dcode,
    const solver::methods::AnalysisOptions&, engine::types::ClassificationPtr)>;

struct RunSeams {
    BoxFn show_info;     // the "Analysis could not be completed" box
    BoxFn show_error;    // the "Analysis failed" box
    AnalyseFn analyse;   // app::commands::run_analysis (on the worker)
    BuildFn build;       // app::commands::build_solution (on the worker)
    FingerprintFn fingerprint;  // app::commands::model_fingerprint
};
RunSeams& run_seams();
void reset_run_seams();

// The record keys that name the solved case: "load_case_type" always;
// with the combination display on and a non-empty active combination also
// "load_combination_name" (its "name", else `load_case_name`) and
// "load_combination_formula" (its "formula", else "—").
core::Value case_record(bool show_combinations_only, const core::Value* active, const std::string& load_case_name);

// The dialog's line naming the loads the run will solve: "Loads analysed: "
// and the worked solution's words for the case (solution::builder::
// analysed_loads) that case_record names.
std::string analysed_loads_line(bool show_combinations_only, const core::Value* active,
                                const std::string& load_case_name);

// "Analysis run failed (method=<code>, deflection=<dcode or None>)".
std::string failure_log_text(std::string_view code, const std::optional<std::string>& dcode);

// The progress window's line under its heading: "Method: <title>", and
// "  |  Deflection: <title>" when a deflection method was chosen; a code
// without a title is shown as it is.
std::string progress_header(const engine::types::Classification* cls, std::string_view code,
                            const std::optional<std::string>& dcode);
// The stage line: the stage, or PROGRESS_STARTING before the first.
std::string progress_stage(const char* stage);
// "Working…  3.2 s elapsed" (the activity dots cycle with `frame`).
std::string progress_elapsed(double seconds, unsigned frame);

// Has a cancel of the run under way on this window (if any) put back the
// main window's remembered method choice and section cut as they were
// before Run analysis wrote them.
void restore_on_cancel(app::QuorvaneApp& app, std::optional<results::MethodChoice> choice,
                       std::optional<std::vector<int>> cut);

// The running run's progress window (also before it is shown), if a run
// is under way on this window.
std::optional<platform::tk::Widget> progress_window(const app::QuorvaneApp& app);

// While the question at exit waits for its answer, the run's result (if it
// ends meanwhile) waits too: shown after No, dropped after Yes (cancel_run).
// `hold` false hands over a result that waited.
void hold_result(app::QuorvaneApp& app, bool hold);
// Whether a result waits for that answer.
bool result_waiting(const app::QuorvaneApp& app);

}  // namespace detail

}  // namespace ui_tk::method_dialog
