// The analysis run's share of the main window's state: the last worked
// solution with what it was built from, and the record the results
// workspace watches.  A kept result is named by its run number, never by
// an address.  All absent until an analysis has run.  Tk-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"

namespace ui_tk {
class SolutionViewer;  // the worked-solution viewer, defined by its own library
}

namespace results {

// The record the results workspace watches: a new run number means a new
// worked solution to show.
struct AnalysisRecord {
    bool ok = false;
    bool v1 = false;
    std::uint64_t run = 0;
    std::string message;  // "Analysis complete" after a run
    bool operator==(const AnalysisRecord&) const = default;
};

// A run number never handed out before in this process (any thread).
inline std::uint64_t next_run_number() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The method pair last run from the method dialog; it is preselected the
// next time the dialog opens.
struct MethodChoice {
    std::string primary;
    std::optional<std::string> deflection;  // none when no deflection method was chosen
    bool operator==(const MethodChoice&) const = default;
};

struct AnalysisState {
    model::structure::ModelPtr v1_model;
    engine::types::ClassificationPtr v1_cls;
    solver::result::AnalysisResultPtr v1_result;  // null: no worked solution held
    solution::schema::DocumentPtr v1_document;
    std::optional<std::string> v1_model_fingerprint;
    // The open viewer, or none; it lets go here when its window closes.
    std::shared_ptr<ui_tk::SolutionViewer> v1_viewer;
    std::optional<std::string> v1_mode;  // "student" while absent
    // The report of the last model check (or the one that passed the
    // analysis command's gates); absent until the first check.
    std::optional<core::Value> last_model_check;
    std::optional<AnalysisRecord> analysis_result;
    // What the method dialog remembers between openings.
    std::optional<MethodChoice> v1_last_choice;
    std::optional<std::vector<int>> v1_section_cut;  // member ids in pick order
    std::optional<std::string> v1_method_window;     // path of the open method dialog
    bool analysis_workspace_active = false;
    // The run number of the record above, taken from next_run_number().
    std::uint64_t last_run = 0;
    // The older result record of the older analysis run, changed in place by
    // that run and named by its run number (next_run_number()); none until
    // a run attaches one.
    std::shared_ptr<core::Value> older_result;
    std::uint64_t older_run = 0;
    // True while an older analysis run is under way: the analysis commands
    // refuse (the run's progress updates process every pending event).
    bool older_run_active = false;

    std::string v1_mode_or_default() const { return v1_mode.value_or("student"); }

    // What starting or opening a project does to the held results.
    void reset_for_new_project() {
        v1_model.reset();
        v1_cls.reset();
        v1_result.reset();
        v1_document.reset();
        v1_model_fingerprint.reset();
        analysis_result.reset();
        older_result.reset();
        older_run = 0;
    }
};

}  // namespace results
