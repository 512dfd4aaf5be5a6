// The drafting canvas's settings and the drafting sidebar's two read-outs:
// the "Grid and Dimension Settings" and "Crosshair Settings" dialogs, the
// snap and dimension switches with every control that shows them, the
// dimension colour, the selection inspector and the structure-type line.
//
//     draw::toggle_snap(window, std::nullopt);   // F8: flips snapping, "Snap: ON"
//     draw::toggle_dimensions(window, true);     // sidebar and ribbon switches follow
//     draw::open_grid_settings(window);          // modal; Apply saves "drafting", "canvas"
//     draw::update_selection_inspector(window);  // "Selected Node" / "N4"
//
// A control that shows a state (the sidebar switch, the ribbon toggle, the
// status-bar indicator) is brought into line by the operation that changes
// the state; writing its variable never runs its command.  Controls the
// workspace has not built yet are skipped without a message.  UI thread
// only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "draw/store.hpp"
#include "logic/records.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace draw {

// Fills the view slots of the snap and dimension switches, the dimension
// style and the crosshair dialog, and the ribbon's Grid Settings command.
// Called by install_draw_hooks.
void install_view_settings_hooks(app::Hooks& hooks);

// ---- snap and dimensions ----
// Snapping on, off, or flipped (none); the sidebar switch, the ribbon
// toggle and "Snap: ON"/"Snap: OFF" follow; full redraw (a failure of it
// ignored); "Snap to grid enabled"/"disabled" on the status line.
void toggle_snap(app::QuorvaneApp& app, std::optional<bool> enabled = std::nullopt);
// Dimension lines shown or hidden; both switches follow; full redraw (its
// failure reaches the caller).  No status message.
void toggle_dimensions(app::QuorvaneApp& app, bool visible);
// A non-empty colour replaces the dimension colour as given (no check);
// always redraws.  `units` has no effect.
void set_dimension_style(app::QuorvaneApp& app, const std::string& color,
                         const std::optional<std::string>& units = std::nullopt);

// ---- settings dialogs ----
// Both open a new modal dialog from the window's present values and return
// it at once; Apply checks, sets the window, saves the preferences and
// closes it; Cancel and Escape change nothing.
ui_tk::TechnicalDialog& open_grid_settings(app::QuorvaneApp& app);
ui_tk::TechnicalDialog& open_crosshair_settings(app::QuorvaneApp& app);

// ---- selection inspector ----
struct SelectionSummary {
    std::string heading = "Selection";
    std::string detail = "Nothing selected";
    friend bool operator==(const SelectionSummary&, const SelectionSummary&) = default;
};
// The sidebar's record of the selection: a selected load wins ("Selected
// Load" / "Dead udl\nLoad 7", or "Load <id>" when no record has that id);
// else one entry per non-empty set of nodes, members and supports, ids in
// ascending order ("Selected Node" / "N4", or "C" with the letter of
// `names`, as the canvas names it; "Selected Items" / one "<label>: <names>" line per entry; past eight
// names, the first eight and "and <n> more").  A
// load id that is not an integer leaves the starting texts.  Null reads as
// an empty drawing.
SelectionSummary selection_summary(const DrawingStore* dg, const std::optional<std::string>& selected_load_id,
                                   const std::vector<logic::LoadPtr>& loads, const Names& names = {});
// Puts selection_summary of the window into the sidebar's heading and
// detail variables.  Never fails; does nothing before the sidebar exists.
void update_selection_inspector(app::QuorvaneApp& app);

// ---- structure-type line ----
// Puts app::structure_type_panel_text of the window's drawing into the
// sidebar's line.  Never fails; the line keeps its text on a failure.
void update_structure_type_panel(app::QuorvaneApp& app);

// ---- side panels ----
// The six panels that follow the model, each under its own guard (a
// failure logged at debug level, the next one follows): selection
// inspector, geometry tables, load table, structure-type line, release
// table, lateral-load buttons.  A panel not installed yet is skipped.
// Notifies no model-change listener.  What the settled view refresh and
// the workspace's installed.refresh_side_panels run; without `tables` the
// geometry tables and the load table keep their rows.
void refresh_side_panels(app::QuorvaneApp& app, bool tables = true);
// The full redraw's share after the listeners are notified: load table,
// structure-type line, release table, lateral-load buttons (guarded as
// above).
void refresh_panels_after_redraw(app::QuorvaneApp& app);
// The render pass's share (not for a view-only render): selection
// inspector and structure-type line, then with `refresh_tables` the
// geometry tables; every failure swallowed silently.
void render_panels(app::QuorvaneApp& app, bool refresh_tables);

}  // namespace draw
