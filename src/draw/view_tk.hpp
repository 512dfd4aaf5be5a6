// The drafting canvas of the main window: the drawing store's life on the
// window, the render pass on the Tk canvas, the full and the coalesced view
// redraw, grid, mode label, start card and axis indicator, zoom, pan and
// fit, the node and member commands with their undo entries, and the label
// switches.  `install_draw_hooks` fills the main window's drawing and view
// slots with these.
//
//     app::Hooks hooks = app::standard_hooks();
//     draw::install_draw_hooks(hooks);
//     app::QuorvaneApp window(tk, std::move(hooks));
//     draw::store(window).add_node_direct(0, 0);
//     draw::redraw(window);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "draw/canvas_ops.hpp"
#include "draw/store.hpp"

namespace draw {

void install_draw_hooks(app::Hooks& hooks);

// Puts a fresh store on the window (New and Open replace it whole).
void init(app::QuorvaneApp& app);
// The window's store; a fresh one is made when there is none.
DrawingStore& store(app::QuorvaneApp& app);
// The window's canvas behind CanvasOps.
CanvasOps& canvas(app::QuorvaneApp& app);
struct LoadOverlayMemo;
// What the last load overlay pass left on the window's canvas.
LoadOverlayMemo& load_overlay_memo(app::QuorvaneApp& app);

// One render pass; with refresh_tables or without view_only the panels
// follow, and without view_only the load overlays are drawn again.
void render(app::QuorvaneApp& app, bool refresh_tables = true, bool view_only = false);
// The full redraw: grid, structure, start card, panels, axis indicator and
// mode label.
void redraw(app::QuorvaneApp& app, bool refresh_tables = true);
// After Select all on a canvas drawn with nothing (or everything) selected:
// the members and joints recoloured and the panels' selection set, without
// a render pass.  False when the canvas cannot (then render instead).
bool show_all_selected(app::QuorvaneApp& app);
// After a change of the loads alone: the load overlays drawn again, the
// model-change listeners told and the load panels refreshed; the structure
// and the geometry tables stay as drawn.
void redraw_loads(app::QuorvaneApp& app);
// At most one view redraw per 16 ms; the side panels 250 ms after the last.
void request_view_redraw(app::QuorvaneApp& app);
// A size change of the canvas: answered 16 ms after the last of a run of
// them (as bind_canvas_resize says), so a stage switch, whose side panels
// swap through several sizes, draws the canvas at most once.
void canvas_size_changed(app::QuorvaneApp& app);
// Whether a view redraw or the answer to a size change is still to come.
bool view_redraw_pending(app::QuorvaneApp& app);
// How many full redraws (`redraw`) the window's canvas has had.
std::uint64_t full_redraw_count(app::QuorvaneApp& app);
bool view_tables_pending(app::QuorvaneApp& app);
// Whether the side panels were filled after the model's last change (by a
// full redraw or the settled refresh): showing them again needs no refill.
bool side_panels_current(app::QuorvaneApp& app);
void draw_grid(app::QuorvaneApp& app);
// The program window's answer to the canvas's size changes, bound on the
// canvas (the binding lives as long as the returned handle), once they have
// settled: nothing at the size and view of the last full redraw, the layers
// that follow its edges for a change of at most RESIZE_SLACK_PX each way
// from that size (as another ribbon page's side dock makes), the full
// redraw past that.
inline constexpr int RESIZE_SLACK_PX = 32;
[[nodiscard]] platform::tk::Binding bind_canvas_resize(app::QuorvaneApp& app);
void show_mode_label(app::QuorvaneApp& app, const std::string& text, const std::string& color = "#16a34a");
void draw_start_card(app::QuorvaneApp& app);
// Moves the pointer's cross-hair, snap marker, preview and hover items
// under the start card, when the card is shown.
void keep_start_card_on_top(app::QuorvaneApp& app);

// ---- navigation ----
void zoom_at(app::QuorvaneApp& app, int x, int y, int direction);
void fit_view(app::QuorvaneApp& app);
// "Pointer at X = 1.00 m, Y = -2.00 m" (engineering Y up, metres in every
// display system); none at zoom 0.
std::optional<std::string> pointer_status_text(const ViewState& view, double cx, double cy);

// ---- node and member commands ----
void create_node(app::QuorvaneApp& app, double wx, double wy);
void create_member(app::QuorvaneApp& app, double wx0, double wy0, double wx1, double wy1);
void create_node_world_canvas(app::QuorvaneApp& app, double cx, double cy);
void create_member_world_canvas(app::QuorvaneApp& app, double cx0, double cy0, double cx1, double cy1);

// Nodes typed as coordinates (numbers or decimal text); unreadable,
// non-finite and duplicate pairs (9-decimal keys) are skipped.  One undo
// entry "Add coordinate nodes" for the batch.  Answers (created, skipped).
using CoordinateValue = std::variant<double, std::string>;
std::pair<int, int> add_nodes_from_coordinates(app::QuorvaneApp& app,
                                               const std::vector<std::array<CoordinateValue, 2>>& coordinates);
// Moves a joint and every member end on it; false (reason on the status
// line) when refused.
bool update_node_coordinates(app::QuorvaneApp& app, Id node_id, double wx, double wy);

// ---- names ----
// The names of the window's joints and members: the canvas's letters while
// the letter view is on, else the drawing ids.  The one source of every
// joint and member name the window shows, so it follows each edit at once.
Names names(app::QuorvaneApp& app);
// The joint's letter when letters are on and it has one, else "N<id>";
// the member's name likewise, else "M<id>".  Never fail.
std::string joint_name(app::QuorvaneApp& app, Id node_id);
std::string member_name(app::QuorvaneApp& app, Id member_id);

// ---- label switches ----
void set_node_labels(app::QuorvaneApp& app, bool enabled);
void toggle_node_labels(app::QuorvaneApp& app);
void set_member_labels(app::QuorvaneApp& app, bool enabled);
void toggle_member_labels(app::QuorvaneApp& app);

// ---- angle labels ----
bool start_angle_label_drag(app::QuorvaneApp& app, int sx, int sy);
bool drag_angle_label(app::QuorvaneApp& app, int sx, int sy);
bool end_angle_label_drag(app::QuorvaneApp& app);

}  // namespace draw
