// The project files' share of the main window's state.  All absent for an
// untitled project that was never saved.  Tk-free.
#pragma once

#include <optional>
#include <string>

#include "core/value.hpp"

namespace persistence {

struct ProjectState {
    std::optional<std::string> project_path;
    std::optional<std::string> project_created;
    std::optional<core::Value> project_extra;
    std::optional<std::string> project_clean_fp;
    std::optional<core::Value> project_load_report;
    std::optional<std::string> project_title;  // "" while absent
    std::optional<std::string> autosave_id;

    std::string project_title_or_default() const { return project_title.value_or(""); }
};

}  // namespace persistence
