// Switching the workspace below the ribbon (drafting canvas, analysis,
// settings; help installs its own), the drafting sidebar's fold into an
// edge rail, its "Show on drawing" switches, and the docked panels' width
// change and hint rewrap.  They act on the frames the workspace builder
// records in `app.workspace.frames`:
//
//     app.workspace.frames = frames;                  // packed by the builder
//     style::style::install_workspace_switches(app);  // app.installed.show_*
//     style::style::sidebar_heading(app, "Show on drawing", {10, 4});
//     style::style::build_drafting_switches(app);     // the five switch rows
//
// Workspaces are exchanged with pack and pack forget, never destroyed; the
// analysis workspace keeps its view while the run number and the wind and
// seismic cases stay the same.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "platform/tk/bridge.hpp"

namespace style::style {

// Installs show_drafting_workspace, show_analysis_workspace,
// show_settings_workspace and set_drafting_rail_visible on `app.installed`
// and binds the rail strip's click.  `app.workspace.frames` must be set.
void install_workspace_switches(app::QuorvaneApp& app);

// The analysis workspace's token of the held result: its run number and the
// canonical JSON of the non-empty "wind" and "seismic" lateral cases; none
// when there is neither a result nor such a case.
std::optional<std::string> analysis_token(const app::QuorvaneApp& app);

// The switches (also reachable through app.installed).
void show_drafting_workspace(app::QuorvaneApp& app);
bool show_analysis_workspace(app::QuorvaneApp& app);
bool show_settings_workspace(app::QuorvaneApp& app);
// The Analysis page's "What happens" group shown while drafting.
void set_analysis_hint_visible(app::QuorvaneApp& app, bool visible);

// The drafting sidebar folded into a 26-pixel rail (true) or opened to its
// 140 pixels; asking for the current state changes nothing.
void set_drafting_sidebar_collapsed(app::QuorvaneApp& app, bool collapsed);
void toggle_drafting_sidebar(app::QuorvaneApp& app);
// The whole sidebar taken off the screen (false) or put back at the left
// of the workspace container.
void set_drafting_rail_visible(app::QuorvaneApp& app, bool visible);
inline constexpr int SIDEBAR_W = 140;
inline constexpr int COLLAPSED_RAIL_W = 26;
inline constexpr std::string_view SIDEBAR_BG = "#e9edf1";

// A docked panel's width set to `end` in one geometry step; `complete`
// runs from the idle queue (held by `completion`, which its owner keeps and
// which cancels it when it dies), or at once when the width does not change.
void animate_right_panel(platform::tk::Interp& tk, const platform::tk::Widget& panel, int start, int end,
                         std::function<void()> complete, platform::tk::Timer& completion);
// Keeps the Loads panel's hint wrapped to its container's width.
void bind_load_hint_rewrap(app::QuorvaneApp& app, const platform::tk::Widget& container,
                           const platform::tk::Widget& label);

// The sidebar's section heading and thin divider, packed into the sidebar.
void sidebar_heading(app::QuorvaneApp& app, const std::string& text, std::pair<int, int> pady = {10, 5});
void sidebar_divider(app::QuorvaneApp& app, int pady = 10);
// One "Show on drawing" row in frames.drafting_options: the label and a
// drawn switch showing `variable`; a click on the switch or the row's free
// space flips the variable and then calls `command`.
void toggle_switch(app::QuorvaneApp& app, const std::string& label, platform::tk::Var& variable,
                   std::function<void()> command);
// The five rows ("Joint names", "Member names", "Grid", "Dimensions",
// "Snap to grid") from the main window's view state; the snap and
// dimension variables become app.installed.snap_var and
// dimension_visibility_var.
void build_drafting_switches(app::QuorvaneApp& app);

// Keeps `object` (a panel, its handles) as long as the workspace lives.
void keep_with_workspace(app::QuorvaneApp& app, std::shared_ptr<void> object);

// The 31 x 17 switch picture: drawn at four times the size and reduced;
// straight RGBA bytes.
std::vector<std::uint8_t> switch_picture(bool enabled, std::string_view background = SIDEBAR_BG);

}  // namespace style::style
