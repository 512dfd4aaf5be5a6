// The marks that stand in the canvas's free room rather than on the
// drawing: the banner that names the armed tool ("PLACE POINT LOAD"), the
// axis mark and the length shown beside a member being drawn; and the
// fitted view, which keeps the banner's strip clear.  Tk-free.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "draw/canvas_ops.hpp"
#include "draw/store.hpp"
#include "draw/view_state.hpp"

namespace draw {

inline constexpr const char* MODE_BANNER_TAG = "mode_label";
inline const Font MODE_BANNER_FONT{"Segoe UI", 10, true};
// The banner's usual place: its top-left corner, canvas pixels.
inline constexpr double MODE_BANNER_X = 10.0;
inline constexpr double MODE_BANNER_Y = 8.0;
// The room kept clear round the banner's text, and the nearest it comes to
// the canvas's left and right edges, pixels.
inline constexpr double MODE_BANNER_PAD = 2.0;
inline constexpr double MODE_BANNER_EDGE = 6.0;
// The strip at the canvas's top the fitted view keeps clear for it.
inline constexpr double MODE_BANNER_STRIP = 32.0;

// Draws `text` as the canvas's mode banner (removing any earlier one) in
// the first place where it meets nothing drawn: the top-left corner, the
// top-right, the bottom-right, the bottom-left beside the axis mark, then
// along the top and the bottom edges.  Grid lines and the pointer's marks
// (crosshair, snap, preview, hover) do not count.  Where no place is free
// it stands at the top-left on a backing in the canvas's background, so
// it stays readable.  Answers the banner's box (none for an empty text).
std::optional<Box> draw_mode_banner(CanvasOps& canvas, const std::string& text, const std::string& color);

// The axis mark: X and Y arrows (world x right, y up), in `color`, in the
// first place the banner's search finds free of drawn marks, starting from
// the bottom-left corner: the bottom-right, the top-right, the top-left,
// then along the bottom and the top edges.  Where none is free it stands
// at the bottom-left on a backing in the canvas's background.  Removes any
// earlier one; answers its box.  The banner drawn after it keeps off it.
inline constexpr const char* AXIS_MARK_TAG = "axis-ind";
std::optional<Box> draw_axis_mark(CanvasOps& canvas, const std::string& color);
// The bottom-left corner the axis mark takes at its usual place (its
// arrows, letters and padding) on a canvas `h` px high: the loads' labels
// keep off it, so that the mark stands there clear of them.
inline Box axis_mark_corner(double h) { return {8.0, h - 76.0, 78.0, h - 8.0}; }

// The length of a member being drawn, `text`, beside its rubber-band line
// from canvas point a to b, in `color` and tagged "hover": by the line's
// middle above it (right of a vertical one) where that meets nothing
// drawn but the grid and the crosshair, else below, else farther along
// (within the middle LENGTH_PREVIEW_SPAN of the line), then a little
// farther off it (within LABEL_REACH); on the canvas; where it can, with
// no other line or mark nearer it than the rubber band, else no member or
// dimension line.  Where no such place is free it stands over the lines
// and marks there, on a backing, but over no other text: at the first such
// place beside the line, else at the nearest place farther off the line's
// middle part that meets no text (on a backing where it meets a line or
// mark); only where texts fill the canvas all round, above the middle on a
// backing.  Answers the text's box.
inline constexpr double LENGTH_PREVIEW_SPAN = 0.7;  // the middle part of the line the length stands beside
std::optional<Box> draw_length_preview(CanvasOps& canvas, const std::array<double, 2>& a,
                                       const std::array<double, 2>& b, const std::string& text,
                                       const std::string& color);

// The view that shows every joint of the drawing on a W x H canvas: a
// tenth of the canvas clear on each side, and at the top the banner's
// strip besides.  Leaves the view as it is where there are no joints.
void fit_view_to(const DrawingStore& dg, double W, double H, ViewState& view);

}  // namespace draw
