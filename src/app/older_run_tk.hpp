// The older analysis chooser and run of the main window: the method and
// deflection choosers, the progress window, the run over the three solver
// paths (fixed-fixed beam, matrix stiffness, classical equilibrium) that
// leaves the older result record on `app.analysis.older_result`, and the
// lateral calculation tab of the older results window.
//
//     app::older::choose_analysis_method_legacy(app, report);    // a modal chooser
//     app::older::run_analysis_method(app, "classical_equilibrium", "direct_integration");
//     app.analysis.older_result->get("reactions");
//
// UI thread only.  While a run is under way `app.analysis.older_run_active`
// is set and the choosers and the run refuse; the progress window is closed
// on every way out of the run, errors included.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "platform/tk/bridge.hpp"

namespace app {
class QuorvaneApp;
}

namespace app::older {

// The progress window's two operations.  `update` sets the stage, the
// value text and the bar (percent truncated and clamped to 0 … 100) and
// lets the event loop run once; on a closed window it does nothing.
// `close` stops the animation and removes the window; it may be called any
// number of times.
struct Progress {
    std::function<void(const std::string& stage, const std::string& value_text, double percent)> update;
    std::function<void()> close;
    platform::tk::Widget window;  // "Calculation in progress"
};

Progress show_analysis_progress(QuorvaneApp& app, const std::optional<std::string>& method_code,
                                const std::optional<std::string>& deflection_method = std::nullopt);

// Called with each milestone text ("80% complete  •  Active stage: …") as a
// progress window's `update` sets it, once the window shows it; nothing by
// default.  Tests listen here to see every stage of a run.
std::function<void(const std::string& milestone)>& progress_observer();

// The stiffness model the matrix stiffness solver would be given, and every
// reason it cannot be solved (member properties first, then the
// conversion's messages).
std::pair<core::Value, std::vector<std::string>> direct_stiffness_preflight(QuorvaneApp& app);
// The same for the scene model `model` the caller already built from the drawing.
std::pair<core::Value, std::vector<std::string>> direct_stiffness_preflight(QuorvaneApp& app,
                                                                             const core::Value& model);

// The member's EI in kN·m² from the property assignments as they stand;
// none without a material or section, or when EI is not positive.
std::optional<double> beam_ei_kNm2(std::int64_t member_id);

// One run of the older path on the current model (see the file comment).
void run_analysis_method(QuorvaneApp& app, const std::string& method_code,
                         std::optional<std::string> deflection_method = std::nullopt);

// The chooser "Choose Analysis Method" for a model-check report, or the
// message when no method can be chosen.  Returns at once.
void choose_analysis_method_legacy(QuorvaneApp& app, const core::Value& report);

// The chooser "Choose Deflection Method" (the run starts at once for the
// matrix stiffness method).
void choose_deflection_method(QuorvaneApp& app, const std::string& primary_method, const core::Value& report);

// A tab of `book` titled `title` with the audit report of a seismic or wind
// calculation and its frame drawing.
void add_lateral_calculation_tab(QuorvaneApp& app, const platform::tk::Widget& book, const std::string& title,
                                 const core::Value& calculation);

// The message boxes the run and the choosers show; tests replace them.
struct Messages {
    std::function<void(QuorvaneApp&, const std::string& title, const std::string& message)> showinfo;
    std::function<void(QuorvaneApp&, const std::string& title, const std::string& message)> showerror;
};
Messages& messages();

}  // namespace app::older
