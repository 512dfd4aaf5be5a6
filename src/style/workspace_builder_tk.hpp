// Everything of the main window below the ribbon, built once by the main
// window's constructor right after the chrome: the drafting sidebar with
// its switches, run buttons and readouts; the canvas frame with the
// live-load pattern bar and the drafting canvas; the analysis, help and
// settings workspaces; the docked Loads, Geometry and Sections & Materials
// panels; and the status bar.  The widgets, variables and operations the
// rest of the program uses are installed on `app.installed` (and
// `app.canvas`, `app.status_var`), each once.
//
//     app::Hooks hooks = app::standard_hooks();
//     style::style::install_chrome_hooks(hooks);   // chrome and this workspace
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"

namespace style::style {

void build_workspace(app::QuorvaneApp& app);

// The help workspace in the canvas's place: built on first show through
// the help slot (without one it stays empty and the status says "Not
// implemented").
bool show_help_workspace(app::QuorvaneApp& app);
bool show_help_page(app::QuorvaneApp& app, const std::string& page = "shortcuts",
                    const std::optional<std::string>& section_id = std::nullopt);

}  // namespace style::style
