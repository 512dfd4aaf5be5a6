// The Project menu: New, Open…, Open Recent, Save, Save As…, Project
// Properties…, Export (three worked-solution reports and the CAD drawing),
// Print Solution… and Exit.  Made once with the chrome's top bar, inside a
// "Project" menu button that is never placed; the chrome pops the menu up
// from the strip's "Project" tab.
//
//     hooks.chrome.build_project_menu = style::project_menu::build_project_menu;
//
// The Open Recent submenu is filled anew each time it is about to be shown,
// from the settings file's recent list.  Paths become entry labels and
// commands as Tcl values bound to C++ closures, never as script text, so a
// path holding braces, brackets or "$" opens exactly that path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "platform/tk/bridge.hpp"
#include "style/chrome_theme.hpp"

namespace style::project_menu {

inline constexpr std::string_view EXPORT_NEEDS_ANALYSIS = "Run an analysis first; the detailed solution is exported.";
inline constexpr std::string_view NO_RECENT = "(no recent projects)";

// Makes the "Project" menu button in `parent` (coloured from `colors`:
// MAROON_BG, MAROON_BG_2, FG_LIGHT) and answers its menu.
platform::tk::Widget build_project_menu(app::QuorvaneApp& app, const platform::tk::Widget& parent,
                                        const ::style::theme::ChromePalette& colors);

// "2  frame.qvn   (/home/u/frame.qvn)": the number, the file name (after
// the last "/" or "\"), the full path in parentheses.
std::string recent_label(std::size_t number, std::string_view path);

// Replaces the entries of the Open Recent submenu with the recent list.
void fill_recent(app::QuorvaneApp& app);

// Exports the worked solution the viewer shows ("docx", "pdf", "xlsx");
// without a viewer and its document only the status line answers.
void export_solution(app::QuorvaneApp& app, const std::string& kind);

struct ProjectMenuView {
    platform::tk::Widget button, menu, recent, exports;
};
// None before the menu is built.
std::optional<ProjectMenuView> project_menu_view(app::QuorvaneApp& app);

}  // namespace style::project_menu
