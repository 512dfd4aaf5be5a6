// The main window's editing commands on the drafting canvas: the right-click
// menus of a placed load, a support, members and a joint; the Delete key;
// copy and paste; rotating and extending one member; the three offset
// dialogs; the truss role.  Each collects its arguments (message boxes,
// dialogs) and calls the Tk-free edits of draw/geometry_edits, which push
// the undo entry and redraw; the command writes the final status.
//
//     app::Hooks hooks = app::standard_hooks();
//     draw::install_draw_hooks(hooks);
//     draw::install_tool_hooks(hooks);
//     draw::install_editing_hooks(hooks);   // editing, tools.on_right_click, ribbon slots
//
// Distances are typed and shown in the window's length unit (m, or ft in
// US units) and handed to the edits in metres.  Dialogs that wait (the
// number prompt, the offset dialogs) run a nested event loop: the commands
// hold no reference into the drawing store across them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "draw/geometry_edits.hpp"

namespace ui_tk {
class TechnicalDialog;
}

namespace draw {

// Fills hooks.editing.{on_delete_key, copy, paste, offset_selected_geometry},
// hooks.tools.on_right_click and hooks.ribbon_commands.{offset_node,
// offset_member, set_truss_members}.
void install_editing_hooks(app::Hooks& hooks);

// The edits' view of the window: its store, zoom, status line, undo
// history, structure redraw and result invalidation.
EditHost make_edit_host(app::QuorvaneApp& app);

// The length shown for `metres` in the window's unit system, and back.
double length_to_display(const app::QuorvaneApp& app, double metres);
double length_from_display(const app::QuorvaneApp& app, double shown);

// ---- commands ----
// The Delete key (event: its widget decides) or the menu's Delete (none).
bool on_delete_key(app::QuorvaneApp& app, const platform::tk::Event* event);
// The question before the selection is deleted: the counts, then the loads
// placed on the selected members and joints, which go with them
// ("... The 2 loads placed on them are deleted too: UDL (DL) on AB, ...").
std::string delete_question(app::QuorvaneApp& app);
void copy_geometry(app::QuorvaneApp& app);
void paste_geometry(app::QuorvaneApp& app);
void rotate_selected_members(app::QuorvaneApp& app);
// The "Extend Member M<id>" dialog (returns at once), or none after the
// information box.
ui_tk::TechnicalDialog* extend_selected_members(app::QuorvaneApp& app);
void offset_selected_geometry_command(app::QuorvaneApp& app);
void offset_node(app::QuorvaneApp& app);
void offset_member(app::QuorvaneApp& app);
bool set_truss_members_command(app::QuorvaneApp& app, const std::string& scope, bool as_truss);

// ---- context menus ----
// Selects what lies under the canvas point and posts its menu; false when
// nothing is there (the caller pans).
bool on_right_click(app::QuorvaneApp& app, int sx, int sy);
// The menu of the latest right click (destroyed by the next one).
std::optional<platform::tk::Widget> last_context_menu(app::QuorvaneApp& app);

}  // namespace draw
