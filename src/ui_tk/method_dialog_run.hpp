// Texts and test seams of the analysis run (method_dialog::run_and_show).
//
// The seams stand in for the message boxes, the worked-solution build and
// the fingerprint, so a test can script the boxes, make the build fail and
// look at the window while a box would be open:
//
//     auto& s = ui_tk::method_dialog::detail::run_seams();
//     s.show_error = [&](app::QuorvaneApp&, const std::string& title, const std::string& text) { ... };
//     ...
//     ui_tk::method_dialog::detail::reset_run_seams();
//
// An empty seam uses the real thing.  UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/schema.hpp"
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

namespace detail {

using BoxFn = std::function<void(app::QuorvaneApp&, const std::string& title, const std::string& text)>;
using BuildFn = std::function<solution::schema::DocumentPtr(
    const model::structure::StructuralModel&, const solver::result::AnalysisResult&, std::string_view mode,
    engine::types::ClassificationPtr)>;
using FingerprintFn = std::function<std::string(const model::structure::StructuralModel&)>;

struct RunSeams {
    BoxFn show_info;     // the "Analysis could not be completed" box
    BoxFn show_error;    // the "Analysis failed" box
    BuildFn build;       // app::commands::build_solution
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

}  // namespace detail

}  // namespace ui_tk::method_dialog
