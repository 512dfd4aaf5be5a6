// Shared icons for the Select and Draw tools: the object in slate inside
// blue selection corners with a blue arrow pointer (Select), or the object
// in near-black with a green "+" badge (Draw).  Painted at four times the
// size and reduced (platform/gfx/icon_canvas.hpp).  The cached Tk photos
// are in tool_icons_tk.hpp.
#pragma once

#include <array>
#include <string_view>

#include "platform/gfx/icon_canvas.hpp"

namespace style::tool_icons {

using platform::gfx::Color;

// Supersampling factor: the canvas side is SS times the icon size.
inline constexpr int SS = 4;

inline const Color SELECT_BLUE = platform::gfx::rgba255(37, 99, 235);
inline const Color DRAW_GREEN = platform::gfx::rgba255(22, 163, 74);
inline const Color OBJECT_SLATE = platform::gfx::rgba255(51, 65, 85);
inline const Color OBJECT_INK = platform::gfx::rgba255(17, 24, 39);
inline const Color WHITE = platform::gfx::rgba255(255, 255, 255);
inline const Color LOAD_RED = platform::gfx::rgba255(220, 38, 38);

inline constexpr std::array<std::string_view, 4> SELECT_KINDS = {"node", "member", "support", "load"};
inline constexpr std::array<std::string_view, 2> DRAW_KINDS = {"node", "member"};

// (x0, y0, x1, y1) in canvas pixels.
struct Box {
    double x0, y0, x1, y1;
};

// Draw the structural object inside box = (x0, y0, x1, y1).  Any kind
// other than "node", "member", "support" and "load" paints nothing.
void object(platform::gfx::IconSink& d, std::string_view kind, const Box& box, const Color& color);
// An L-shaped mark at each corner of `box`; `s` is the canvas side.
void dashed_corners(platform::gfx::IconSink& d, const Box& box, const Color& color, int s);
// Classic arrow cursor (blue with a white edge) whose tip is at `tip`; one
// twenty-fourth of `s` is its drawing unit.
void pointer(platform::gfx::IconSink& d, platform::gfx::Point tip, double s);
// A green disc with a white ring and a white "+" in the upper-right corner
// of a canvas of side `s`.
void plus_badge(platform::gfx::IconSink& d, int s);

// Emits the pieces of the icon of `family` ("select"; anything else gives
// the Draw composition) and `kind` on a canvas of side SS * size.
void compose(std::string_view family, std::string_view kind, int size, platform::gfx::IconSink& d);
// The finished size x size image.  Throws core::ValueError for a bad size.
platform::gfx::Image render(std::string_view family, std::string_view kind, int size);

}  // namespace style::tool_icons
