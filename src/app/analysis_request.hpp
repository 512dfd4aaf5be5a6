// The analysis request of the main window: the analysis command (F5, the
// ribbon's and the sidebar's Run analysis), the model check command and its
// window, the property gates with the offer of default properties, the
// hand-off to the Specifications workspace, the results view, and the
// discarding of results an edit has made obsolete.
//
//     app::Hooks hooks = app::standard_hooks();
//     ...                                              // the method dialog's install first
//     app::analysis::install_analysis_request_hooks(hooks);
//
// Free functions over the main window, on the UI thread.  Texts that come
// from the model (issues, section and material names) reach message boxes,
// dialogs and the status line as Tcl objects, never inside a script.
//
// The operations of neighbouring subsystems that this module calls (the
// analysis model of the drawing, the model bridge, the method and
// classification dialogs, the viewer) are reached through `detail::links()`,
// which install_analysis_request_hooks fills; tests set their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/analysis_gates.hpp"
#include "app/default_properties.hpp"
#include "app/hooks.hpp"
#include "core/value.hpp"
#include "model/from_canvas/from_canvas.hpp"
#include "model/structure.hpp"
#include "platform/tk/bridge.hpp"

namespace ui_tk {
class TechnicalDialog;
}

namespace app {
class QuorvaneApp;
}

namespace app::analysis {

// The analysis command: the model check without a window, the statics-only
// gate, the "Cannot Run Analysis" box for a model that the properties alone
// would not let run, the default-property offer, then the method dialog or
// the "Cannot Run Analysis" box.  A drawn cable goes straight to the method
// dialog.  While an analysis or a check runs, only the status line answers.
// A model of WORKER_CHECK_FROM members or more is checked on a worker thread
// (check_model_then) and the steps after the check follow when it is over.
void open_analysis_dialog(QuorvaneApp& app);
// The steps of the analysis command after the check, from its report.
void after_model_check(QuorvaneApp& app, core::Value report);

// From this many members the check runs on a worker thread: below it the
// check takes well under a tenth of a second.
inline constexpr std::size_t WORKER_CHECK_FROM = 500;
// How long a check on a worker may take before its progress window shows,
// and how often that window is brought up to date (as for an analysis run).
inline constexpr std::chrono::milliseconds CHECK_PROGRESS_DELAY{250};
inline constexpr std::chrono::milliseconds CHECK_PROGRESS_TICK{150};
// How often a check on a worker looks whether the model has been edited
// since it began (it then stops: its answer would be about another model).
inline constexpr std::chrono::milliseconds CHECK_WATCH_INTERVAL{50};

// The model check, then `next` with its report (kept in
// app.analysis.last_model_check).  The records and names the check reads
// are taken at once; a large model is then checked on a worker thread
// under a cancel token while the window goes on answering, with the
// progress window after CHECK_PROGRESS_DELAY.  Cancel there, Escape, its
// close box, an edit of the model meanwhile or the closing of the main
// window stop the check and leave everything as it was: neither the kept
// report nor anything else changes and `next` is not called.  While a
// check is under way another is refused on the status line.
void check_model_then(QuorvaneApp& app, bool show_window, std::function<void(QuorvaneApp&, core::Value)> next);
// Whether a check runs on a worker for this window.
bool check_running(const QuorvaneApp& app);
// Stops the check under way on this window, if any (as its Cancel does).
void cancel_check(QuorvaneApp& app);
// The progress window of the check under way (also before it shows).
std::optional<platform::tk::Widget> check_progress_window(const QuorvaneApp& app);

// The method dialog (the report is not passed on: the dialog classifies
// the model itself).
void choose_analysis_method(QuorvaneApp& app, const core::Value& report);

// The viewer for the held worked solution inside `parent`, or in a window
// of its own; without a document, the older results window (not built:
// an information box or a status line says so).
void open_results_view(QuorvaneApp& app, std::optional<platform::tk::Widget> parent = std::nullopt);

// The model check on the UI thread, whatever the model's size; keeps the
// report in app.analysis.last_model_check and returns it.  With a window:
// the classification dialog, or the "Model Check" window when that cannot
// open.  The model check command goes through check_model_then.
core::Value check_model(QuorvaneApp& app, bool show_window = true);

// How the analysis's texts name a member: by the drawing's letters (also
// while the letter view is off), else "M" and its id.
std::function<std::string(std::int64_t member_id)> analysis_member_namer(const QuorvaneApp& app);

// The fallback "Model Check" window (non-modal) for a report.
ui_tk::TechnicalDialog& show_model_check_window(QuorvaneApp& app, const core::Value& report);

// Discards the held results, closes the viewer and goes back to the
// drafting workspace; the status line names `reason` only when results
// existed.  Returns whether any did.
bool invalidate_analysis_results(QuorvaneApp& app, std::string_view reason = DEFAULT_REASON);

// The stale-solution notice when the drawing no longer gives the model of
// the worked solution on show; none when it does, when nothing is held, or
// when the comparison fails (logged).  Rebuilds the model on every call.
std::optional<std::string> solution_stale_message(QuorvaneApp& app);

// The offer of default properties: the truss question for "truss", else the
// default-property dialog (returns at once).  `on_applied` runs after an
// assignment that gave at least one member defaults.
void offer_default_analysis_properties(QuorvaneApp& app, const std::optional<std::string>& structure_type,
                                       const std::vector<std::string>& issues,
                                       std::function<void()> on_applied = {});

// Assigns the defaults, refreshes the canvas and writes the status line.
DefaultAssignmentResult apply_default_analysis_properties(
    QuorvaneApp& app, const std::optional<std::string>& structure_type, const std::string& material_kind,
    const std::optional<std::vector<std::int64_t>>& member_ids);

// Selects the members the issues name (every member when they name none)
// and opens the Specifications workspace where the window has one.
void open_elastic_properties_workspace(QuorvaneApp& app, const std::vector<std::string>& issues);

// Fills the analysis slots of the hooks table with the functions above
// (this module's own part; no links).
void fill_analysis_request_hooks(Hooks& hooks);

// Sets the links to the program's neighbouring subsystems, then fills the
// analysis slots.  Call after the method dialog's own install.
void install_analysis_request_hooks(Hooks& hooks);

namespace detail {

// What this module calls of its neighbours; an empty link counts as "not
// available" (the operation says so or falls back).
struct Links {
    std::function<model::from_canvas::AnalysisDict(QuorvaneApp&)> analysis_model;
    std::function<bool(QuorvaneApp&)> truss_scope_in_force;
    std::function<std::vector<std::string>(QuorvaneApp&, bool is_truss_scope)> member_types;
    std::function<model::structure::ModelPtr(QuorvaneApp&)> build_structural_model;
    std::function<void(QuorvaneApp&)> open_method_dialog;
    // Whether the method dialog's run is under way on the window.
    std::function<bool(QuorvaneApp&)> run_active;
    // `notes`: the model check's own notes that the classifier does not give.
    std::function<void(QuorvaneApp&, const std::vector<std::string>& notes)> open_classification_dialog;
    // Opens the viewer for the held document inside `parent` (or a window).
    std::function<void(QuorvaneApp&, std::optional<platform::tk::Widget> parent)> show_viewer;
    // The open viewer's outer frame.
    std::function<std::optional<platform::tk::Widget>(QuorvaneApp&)> viewer_frame;
    // Keeps where the reader is in the open viewer, for the next one.
    std::function<void(QuorvaneApp&)> remember_reading_place;
    // The older "Detailed Solution" window (inside `parent`, or a window).
    std::function<void(QuorvaneApp&, std::optional<platform::tk::Widget> parent)> open_results_view_legacy;
};
Links& links();

}  // namespace detail

}  // namespace app::analysis
