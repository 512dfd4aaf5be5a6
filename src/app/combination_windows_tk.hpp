// The windows of the load combinations and live-load patterns: the
// generated-pattern panel in the Loads panel's "Patterns" tab, the member
// target editor of one generated combination, and the older pattern table
// that combines whole Live definitions.  None of them changes a stored load.
//
//     app::open_generated_live_load_patterns(app);          // rows, case 1 drawn
//     app::preview_live_load_pattern(app, 2);               // "Previewing Load Pattern 3 on canvas"
//     app::edit_generated_load_combination_targets(app, 1); // "Edit Combination Members"
//     app::retarget_combination_members(record, {4, 5}, rows); // the editor's save, Tk-free
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "draw/store.hpp"
#include "logic/load_combinations.hpp"
#include "platform/tk/bridge.hpp"

namespace app {

class QuorvaneApp;

inline constexpr std::string_view NO_GENERATED_PATTERNS =
    "No generated patterns yet. Use Generate Live Load Patterns first.";
inline constexpr std::string_view EDIT_COMBINATION_TITLE = "Edit Load Combination";
inline constexpr std::string_view COMBINATION_GONE = "The selected generated combination is no longer available.";
inline constexpr std::string_view NO_EDITABLE_LOADS = "This combination has no editable member loads.";
inline constexpr std::string_view ONLY_NODAL_LOADS =
    "Not possible: this combination has only nodal loads. Edit its source service load targets instead.";
inline constexpr std::string_view NO_MEMBER_TARGET = "Enter at least one member target.";
inline constexpr std::string_view PATTERNS_OUT_OF_DATE_MARK =
    "Out of date: the Live loads changed after these cases were generated. Generate the patterns again.";

// -- generated live-load pattern panel
// Builds the panel anew in the "Patterns" tab from the stored cases, shows
// it and draws case 1; an information box when there is no case.
void open_generated_live_load_patterns(QuorvaneApp& app);
// Makes case `index` (0-based) active and draws it; false (nothing done)
// outside the stored cases.
bool preview_live_load_pattern(QuorvaneApp& app, std::int64_t index);
// Shows or hides the panel's out-of-date line by the current Live loads;
// nothing when the panel is not built.
void refresh_live_pattern_mark(QuorvaneApp& app);

// -- combination member-target editor
// "AB, BC" (or "M1, M2" without letters): the distinct members of the member
// loads, in first-seen order, named by `names`.
std::string current_member_targets(const logic::load_combinations::GeneratedCombination& combination,
                                   const draw::Names& names = {});
// The editor's save: the nodal loads copied, then one clone of the first
// member load of each signature on each target (point loads at mid-span,
// moments at the start, distributed loads over the whole member), the
// display merge and the summary lines rebuilt.  `rows` holds every target.
void retarget_combination_members(logic::load_combinations::GeneratedCombination& combination,
                                  const std::vector<std::int64_t>& targets,
                                  const std::map<std::int64_t, draw::MemberRow>& rows);
// Opens the modal editor of combination `index` (a warning instead when it
// is gone or has no member load); returns the dialog window when opened.
std::optional<platform::tk::Widget> edit_generated_load_combination_targets(QuorvaneApp& app, std::int64_t index);

// -- older live-load pattern generator
// Stores 2^n − 1 patterns of the n Live definitions and opens the
// "Live Load Pattern Table" window; a warning (nothing changed) when a check
// fails.  Returns the window when opened.
std::optional<platform::tk::Widget> generate_live_load_patterns_legacy(QuorvaneApp& app);

}  // namespace app
