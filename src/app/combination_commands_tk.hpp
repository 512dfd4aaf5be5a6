// The load-combination and live-load-pattern commands of the main window:
// generating code combinations from the applied basic loads, choosing the
// active combination and the combination view, generating story-by-span
// live-load cases and switching between them and the loads as applied.
// `install_combination_hooks` fills the ribbon, Loads panel and pattern
// bar slots these commands answer, and puts a check in front of the
// analysis command: once the applied loads differ from those a generation
// saw, the combination view or an active case is refused with a request to
// generate again.
//
//     app::generate_load_combinations(app, "NSCP 2015", 0.5);   // the dialog's "Generate"
//     app::select_generated_load_combination(app, 1);            // NSCP-02-1
//     app::load_sets_out_of_date_message(app);                   // none while the loads are unchanged
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/load_combinations.hpp"

#include "core/value.hpp"

namespace app {

class QuorvaneApp;
struct Hooks;

inline constexpr std::string_view COMBINATIONS_TITLE = "Load Combinations";
inline constexpr std::string_view NO_APPLIED_LOAD = "Apply at least one basic load to the structure first.";
inline constexpr std::string_view NO_COMBINATION =
    "No applicable combinations could be formed from the applied load categories.";
inline constexpr std::string_view PATTERNS_TITLE = "Live Load Patterns";
inline constexpr std::string_view NO_SPANS =
    "Draw horizontal frame spans first, then apply Live Loads (LL) to those spans.";
inline constexpr std::string_view NO_SPAN_LIVE_LOAD =
    "Apply at least one Live Load (LL) to a horizontal frame span before generating patterns.";
inline constexpr std::string_view GENERATED_PATTERNS_TITLE = "Generated Live Load Patterns";
inline constexpr std::string_view GENERATE_PATTERNS_FIRST = "Generate Live Load Patterns first.";
inline constexpr std::string_view COMBINATIONS_OUT_OF_DATE =
    "The basic loads have changed since the load combinations were generated. Generate the load combinations "
    "again before analysing this combination.";
inline constexpr std::string_view PATTERNS_OUT_OF_DATE =
    "The Live loads have changed since the live-load patterns were generated. Generate the live-load patterns "
    "again before analysing this case.";

// The tag of the combinations table's rows while the combinations are out
// of date (the Loads panel greys them and says why).
inline constexpr std::string_view OUT_OF_DATE_TAG = "out_of_date";
inline constexpr std::string_view COMBINATIONS_OUT_OF_DATE_MARK =
    "Out of date: the basic loads changed after these combinations were generated. Generate them again.";

// Fills the combination and pattern slots (the Generate group, the lecture,
// the load table's combination rows, the pattern bar), marks out-of-date
// combinations and cases in the Loads panel, and wraps the analysis command
// with the out-of-date check (install after the analysis request and the
// side panel hooks).
void install_combination_hooks(Hooks& hooks);

// -- combinations
// The ribbon command: the warning box without an applied load, else the
// "Generate Load Combinations" dialog (returns at once).
void open_generate_load_combinations(QuorvaneApp& app);
// The dialog's "Generate": false (nothing changed) when the template forms
// no combination; otherwise stores the list, makes combination 0 active,
// turns the combination view on, hides every category and sets the status.
bool generate_load_combinations(QuorvaneApp& app, const std::string& code, double accompanying_live_factor);
// The active combination record is `active_generated_load_combination`
// (app/analysis_model.hpp), the rule the analysis follows too.
void select_generated_load_combination(QuorvaneApp& app, std::int64_t index);
void set_show_load_combinations_only(QuorvaneApp& app, bool enabled);
// Whether the combinations (or the pattern cases) were built from applied
// loads that have since changed.  False when nothing was generated or the
// generation's loads are unknown (a project opened from a file).
bool load_combinations_out_of_date(const QuorvaneApp& app);
bool live_load_patterns_out_of_date(const QuorvaneApp& app);
// Why an analysis now would use loads that no longer exist: the combination
// view on an out-of-date combination, or an out-of-date active case that
// governs the analysis.  None when the analysis may run.
std::optional<std::string> load_sets_out_of_date_message(const QuorvaneApp& app);

// -- live-load patterns
void generate_live_load_patterns(QuorvaneApp& app);
void set_generated_live_patterns_in_analysis(QuorvaneApp& app, bool enabled);
void set_generated_pattern_show_live_only(QuorvaneApp& app, bool enabled);
void show_original_live_loads(QuorvaneApp& app);
void show_generated_live_load_patterns(QuorvaneApp& app);
// Makes case `number` (1-based) active and draws it; false when no such case.
// A live-load case shown leaves the combination view, so the canvas shows it.
bool activate_live_load_pattern(QuorvaneApp& app, std::int64_t number);
// What showing a live-load case does to the display options, so that the
// canvas draws the case: the combination view off (its switch unticked) and
// the Live category shown (its switch ticked).  No redraw, no status.
void show_live_load_case_view(QuorvaneApp& app);
// The generated live-load pattern cases stored on the window, in order.
std::vector<logic::load_combinations::PatternCase> stored_pattern_cases(const QuorvaneApp& app);

}  // namespace app
