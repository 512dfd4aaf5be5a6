// The drawing on the drafting canvas: member bands with release markers,
// property labels, exterior dimensions with truss inclination labels,
// joints with their names, and support glyphs.  Every item carries the tag
// "entities"; a pass deletes exactly those items first.  Tk-free: drawn
// through draw::CanvasOps.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "draw/canvas_ops.hpp"
#include "draw/kept_items.hpp"
#include "draw/store.hpp"
#include "draw/view_state.hpp"

namespace draw {

// The members' bands and the joints' marks the last pass left on a canvas,
// which the next pass uses again where it can (see put_items).
struct StructureMemo {
    KeptItems bands, marks;
};

struct RenderContext {
    DrawingStore& dg;
    const ViewState& view;
    CanvasOps& canvas;
    std::string units = "SI";  // "SI" or "EN"
    // The letter names, computed once per pass; none falls back to N/M names.
    std::optional<LetterLabels> letters;
    // The section/material caption of a member ("" for none); empty function:
    // no property labels.
    std::function<std::string(Id)> property_label;
    // What the last pass on this canvas drew (none: every pass draws anew).
    // Used on a canvas that changes items in place, when no release marker
    // or member name is drawn between the bands.
    StructureMemo* memo = nullptr;
};

// The items of the drawing but the bands and marks a pass keeps.
inline constexpr std::string_view UNKEPT_ENTITIES = "entities && !member_band && !joint_mark";

// One render pass (the panel refreshes after it are the caller's).  With a
// memo, the canvas ends as a pass without one would leave it.
void render(RenderContext& ctx);

// The tags of the members' bands and the joints' marks that `render` draws,
// and the colours a selected one takes.
inline constexpr std::string_view MEMBER_BAND_TAG = "member_band";
inline constexpr std::string_view JOINT_MARK_TAG = "joint_mark";
inline constexpr std::string_view SELECTED_BAND_OUTLINE = "#bfdbfe";
inline constexpr std::string_view SELECTED_JOINT_COLOR = "#ef4444";

// Shows every member and joint selected, in two steps instead of a render
// pass, on a canvas that the last pass drew from this store with nothing
// selected (or everything): a selection changes nothing else drawn then.
// False, and nothing changed, when the canvas cannot recolour or holds
// another number of bands or marks than the store has members and joints.
bool show_all_selected(RenderContext& ctx);

// ---- parts of the pass, reachable for tests -----------------------------

struct VisualScale {
    double offset, extension, zoom;
};
VisualScale dimension_visual_scale(const ViewState& view);
std::vector<double> dimension_levels(std::vector<double> values, double tolerance);
// Box of the load graphics (tag "analysis_load") in drawing units, if any.
std::optional<Box> visible_load_bounds_world(RenderContext& ctx);

// The dimensions' numbers stand at their usual side of their lines; one
// that would cross the canvas's edge, on a dimension whose line shows on
// the canvas, takes the line's other side where that is inside and free,
// else slides in to lie wholly inside.
void draw_structure_dimensions(RenderContext& ctx);
void draw_horizontal_dimension(RenderContext& ctx, double x0, double x1, double source_y, double dimension_y,
                               bool label_below);
void draw_vertical_dimension(RenderContext& ctx, double source_x, double y0, double y1, double dimension_x);
void draw_single_member_dimension(RenderContext& ctx, double x0, double y0, double x1, double y1);
void draw_property_labels(RenderContext& ctx);
void draw_truss_member_angles(RenderContext& ctx);
void draw_angle_label(RenderContext& ctx, const std::string& key, double ax, double ay, double lx, double ly,
                      const std::string& text, const std::string& color);
// The key of the angle label under the canvas point, if any.
std::optional<std::string> angle_label_at(CanvasOps& canvas, double sx, double sy);

// Support glyphs: size max(5, min(10, 0.4·zoom)); the glyph of the kind the
// model reads from the name (model::structure::support_kind_of): fixed,
// pin, roller, link or cable.
void draw_support_glyph(CanvasOps& canvas, double zoom, const std::string& color, double cx, double cy,
                        const std::string& type, double angle_deg);
// The box the glyph of a support takes at joint (cx, cy) as
// draw_support_glyph draws it (its parts' reach in the glyph's own axes,
// turned as it is turned), with a pixel to spare; with its direction tick
// unless `with_tick` is false.
Box support_glyph_extent(double zoom, double cx, double cy, const std::string& type, double angle_deg,
                         bool with_tick = true);
// The direction tick of a support's glyph: from its joint 1.4 glyph sizes
// along the support's angle (x0, y0, x1, y1).
std::array<double, 4> support_direction_tick(double zoom, double cx, double cy, double angle_deg);
// Points (x, y) turned counter-clockwise on the screen by angle_deg about
// (cx, cy): flat canvas coordinates.
std::vector<double> rot_to_canvas(double cx, double cy, const std::vector<std::array<double, 2>>& pts,
                                  double angle_deg);

// `color` where it stands out from `background` (a contrast ratio of 3 or
// more of their relative luminances), else a dark grey on a light
// background and a light grey on a dark one.  Colours are "#rgb",
// "#rrggbb", "#rrrrggggbbbb", "white" or "black"; a colour read otherwise
// is kept.
std::string contrasting_color(const std::string& color, const std::string& background);
// The canvas's background colour, "" when it cannot be read.
std::string canvas_background(CanvasOps& canvas);

// The corners of its joint a joint name may stand at, offsets of its
// middle in pixels, in the order tried: above right, above left, below
// right, below left.
inline constexpr std::array<std::array<double, 2>, 4> JOINT_NAME_PLACES{
    {{10.0, -10.0}, {-10.0, -10.0}, {10.0, 10.0}, {-10.0, 10.0}}};

// Default colours of the drawing.
inline constexpr const char* MEMBER_COLOR = "#eab308";
inline constexpr const char* TRUSS_MEMBER_COLOR = "#2dd4bf";
inline constexpr const char* SELECTION_COLOR = "#2563eb";
inline constexpr const char* NODE_COLOR = "#16a34a";
inline constexpr const char* LABEL_COLOR = "#e5e7eb";
inline constexpr const char* SUPPORT_COLOR = "#e5e7eb";

}  // namespace draw
