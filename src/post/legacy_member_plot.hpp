// The member diagram plots of the older "Detailed Solution" report, drawn
// on a draw::CanvasOps: the member as a bar with its supports, span
// dimension and loads, then one panel per diagram (axial, shear, moment,
// deflection) with end values, callouts at the critical points and dashed
// guides through every panel.  The values, names and lengths are placed
// after every line, glyph and curve is down, each at the first of its
// places (its usual one first) that meets no other label and no mark, with
// a leader where it had to move (post/legacy_labels.hpp).
//
//   auto plan = post::legacy::member_plot_plan(record, {"moment"});
//   if (plan) {   // a canvas 620 × plan->height
//       post::legacy::draw_member_plot(canvas, record, *plan, scene_model);
//   }
//
// The shading and curve are canvas items (a polygon and a smoothed line);
// a caller with a raster path hands `draw_member_plot` a CurveRaster that
// draws them itself and falls back to the items on failure.  Pure apart
// from the canvas it draws on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "draw/canvas_ops.hpp"
#include "post/legacy_report.hpp"

namespace post::legacy {

inline constexpr int PLOT_REFERENCE_HEIGHT = 158;
inline constexpr int PLOT_PANEL_HEIGHT = 165;
// Lane step of successive load glyphs (px): small enough that later loads
// stay on the reference band.
inline constexpr double PLOT_LANE_STEP = 12.0;

// What one record's figure shows.
struct MemberPlotPlan {
    std::string label;
    std::vector<double> xs;
    bool has_axial = false, show_shear = false, show_moment = false, has_deflection = false;
    int diagram_count = 0;
    int height = 0;  // 158 + 33 + 165 × diagram_count
};

// None when the record has fewer than two stations or nothing to show.
// `responses` empty: all four diagrams.
std::optional<MemberPlotPlan> member_plot_plan(const core::Value& record, const std::vector<std::string>& responses);

// "0" below 1e-10 in magnitude, else ".3g".
std::string ordinate_text(double value);

// The anti-aliased shading and curve of one panel: (points, shade, colour,
// left, top, right, base) → true when drawn; false or an exception falls
// back to canvas items.
using CurveRaster = std::function<bool(const std::vector<double>& points, const std::string& shade,
                                       const std::string& colour, double left, double top, double right, double base)>;

// The load glyph order of a member: indices into the scene's "loads".
std::vector<std::size_t> member_plot_loads(const core::Value& scene, std::optional<std::int64_t> member_id);

// Draws the whole figure of one record.
void draw_member_plot(draw::CanvasOps& canvas, const core::Value& record, const MemberPlotPlan& plan,
                      const core::Value& scene_model, const CurveRaster& raster = {});

}  // namespace post::legacy
