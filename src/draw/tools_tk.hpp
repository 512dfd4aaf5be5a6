// The canvas tools of the main window: what a click, a pointer move and a
// release do under each tool (joints, members, selection by click and by
// band, supports, placing an armed load), the hover highlight and drawing
// previews, the support records with their undo entries, and the main
// window's mouse and Escape handlers that reach the tools.
// `install_tool_hooks` fills the window's editing slots with these; call it
// after draw::install_draw_hooks.
//
//     app::Hooks hooks = app::standard_hooks();
//     draw::install_draw_hooks(hooks);
//     draw::install_tool_hooks(hooks);
//     app::QuorvaneApp window(tk, std::move(hooks));
//     window.set_tool(app::Tool::POINT);
//     draw::on_left_click(window, 100, 100);      // a joint at 4 m, 4 m
//
// A click that opens a position dialog runs a nested event loop: the armed
// load is held by shared pointer and checked again after the dialog.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"
#include "draw/store.hpp"
#include "logic/records.hpp"

namespace draw {

void install_tool_hooks(app::Hooks& hooks);

// ---- the armed load ----
struct PendingLoad {
    logic::LoadPtr load;                          // the definition a click applies (never changed)
    std::optional<std::string> application_mode;  // "single", "multiple", or other: keep applying
    std::optional<std::string> target_mode;       // "node_or_member" lets a point load go on a joint
};
PendingLoad& pending_load(app::QuorvaneApp& app);
// The canvas banner while a load of `type` is armed, in words: "Place point
// load", "Place uniform load", …; "Place load" for a type without words.
std::string load_mode_label(const std::optional<std::string>& type);
// Arms `load`, takes the load tool and names the load on the banner.
void arm_load(app::QuorvaneApp& app, logic::LoadPtr load, std::optional<std::string> application_mode,
              std::optional<std::string> target_mode);
void disarm_load(app::QuorvaneApp& app);

// ---- tool handlers (canvas pixels; state: the event's modifier mask) ----
inline constexpr int CONTROL_MASK = 0x0004;
void on_left_click(app::QuorvaneApp& app, int sx, int sy, int state = 0);
void on_mouse_move(app::QuorvaneApp& app, int sx, int sy);
void on_left_drag(app::QuorvaneApp& app, int sx, int sy, int state = 0);
void on_left_release(app::QuorvaneApp& app, int sx, int sy, int state = 0);
void set_tool(app::QuorvaneApp& app, app::Tool tool);
void clear_selection(app::QuorvaneApp& app);
void select_all(app::QuorvaneApp& app);

// ---- support records ----
// Refused (status, false) when the joint has a support; undo "Support <typ> @ node <id>".
bool add_support(app::QuorvaneApp& app, Id node_id, const std::string& type, double angle);
bool change_support(app::QuorvaneApp& app, Id node_id, const std::string& type, double angle);
void replace_support(app::QuorvaneApp& app, Id node_id, const std::string& type, double angle);
// The kind and direction the support tool places; absent angle: 90.
void set_support_type(app::QuorvaneApp& app, const std::string& type, std::optional<double> angle = std::nullopt);
void update_support_angle(app::QuorvaneApp& app, Id node_id, double angle);
void remove_support_at_node(app::QuorvaneApp& app, Id node_id);

// ---- the main window's handlers ----
bool main_on_left_click(app::QuorvaneApp& app, const platform::tk::Event& e);
bool main_on_escape(app::QuorvaneApp& app, const platform::tk::Event* e);
void clear_all_selection(app::QuorvaneApp& app);
bool main_on_mouse_move(app::QuorvaneApp& app, const platform::tk::Event& e);
bool main_on_left_drag(app::QuorvaneApp& app, const platform::tk::Event& e);
bool main_on_left_release(app::QuorvaneApp& app, const platform::tk::Event& e);
bool main_on_right_button(app::QuorvaneApp& app, const platform::tk::Event& e);
bool main_on_canvas_double_click(app::QuorvaneApp& app, const platform::tk::Event& e);
// The canvas point of a pointer position, on the grid when snapping is on.
std::array<double, 2> snapped_point(const ViewState& view, double x, double y);

// The marks a click leaves when the tools themselves fail: a numbered
// square under the point tool, a line between two clicks under the member
// tool.  Gone at the next render.
void fallback_mark(app::QuorvaneApp& app, int ix, int iy);

}  // namespace draw
