// The load overlays' and load combinations' share of the main window's
// state, with its start values.  Starting or opening a project resets the
// members marked "reset" (their absent state reads as the start value).
// Tk-free.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
    // The last pattern generation's case labels, (stories, spans) and the
    // applied Live loads no case covers.  Not saved with the project.
    std::optional<std::vector<std::string>> live_load_pattern_labels;
    std::optional<std::pair<int, int>> live_load_pattern_dimensions;
    std::optional<std::vector<std::int64_t>> live_load_pattern_ignored_ids;
    // Categories of the applied loads that no generated combination uses.
    std::vector<std::string> load_combination_left_out_categories;
    // Fingerprints of the applied loads when the combinations and the
    // pattern cases were generated; none when unknown (an opened project).
    std::optional<std::string> load_combinations_fingerprint;
    std::optional<std::string> live_load_patterns_fingerprint;
    std::optional<core::Value> lateral_load_cases;
    std::optional<std::string> selected_load_id;
    std::optional<std::string> selected_load_definition_id;
    std::optional<core::Value> pending_load_to_apply;
    std::optional<core::Value> pending_predef;

    // Whether a live-load pattern is active, and the ids of the loads it
    // holds: the whole numbers of its list (also written as a real, 3.0).
    // Other entries, or a pattern that is not a list (a hand-edited file),
    // name no load, so such a pattern holds none.
    bool live_pattern_active() const { return active_live_pattern && !active_live_pattern->is_null(); }
    std::set<std::int64_t> active_pattern_load_ids() const {
        std::set<std::int64_t> ids;
        if (!live_pattern_active() || !active_live_pattern->is_list()) return ids;
        for (const core::Value& v : active_live_pattern->as_list()) {
            if (v.is_int()) {
                ids.insert(v.as_int());
            } else if (v.is_real()) {
                const double d = v.as_real();
                if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 0x1p63)
                    ids.insert(static_cast<std::int64_t>(d));
            }
        }
        return ids;
    }

    // What starting or opening a project does to the load sets.
    void reset_for_new_project() {
        generated_load_combinations.clear();
        active_load_combination_id.reset();
        show_load_combinations_only = false;
        generated_live_patterns_in_analysis = true;
        live_load_pattern_labels.reset();
        live_load_pattern_dimensions.reset();
        live_load_pattern_ignored_ids.reset();
        load_combination_left_out_categories.clear();
        load_combinations_fingerprint.reset();
        live_load_patterns_fingerprint.reset();
    }
};

}  // namespace draw
