// The load overlays' and load combinations' share of the main window's
// state, with its start values.  Starting or opening a project resets the
// members marked "reset" (their absent state reads as the start value).
// Tk-free.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace draw {

struct LoadSetState {
    bool loads_visible = true;
    bool generated_live_patterns_in_analysis = true;  // reset
    bool generated_pattern_show_live_only = false;
    std::map<std::string, bool> load_category_visibility;  // a missing category is shown
    std::vector<core::Value> generated_load_combinations;  // reset
    std::optional<std::size_t> active_load_combination_id;  // reset
    bool show_load_combinations_only = false;  // reset

    // Set by later commands.
    std::optional<core::Value> live_load_patterns;
    std::optional<core::Value> active_live_pattern;
    std::optional<std::string> active_live_pattern_id;
    std::optional<core::Value> lateral_load_cases;
    std::optional<std::string> selected_load_id;
    std::optional<std::string> selected_load_definition_id;
    std::optional<core::Value> pending_load_to_apply;
    std::optional<core::Value> pending_predef;

    // What starting or opening a project does to the load sets.
    void reset_for_new_project() {
        generated_load_combinations.clear();
        active_load_combination_id.reset();
        show_load_combinations_only = false;
        generated_live_patterns_in_analysis = true;
    }
};

}  // namespace draw
