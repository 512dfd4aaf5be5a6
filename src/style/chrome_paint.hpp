// Antialiased painting of the window chrome's shapes: a painter draws at
// four times the size on an opaque bitmap filled with the chrome background,
// which is then reduced with the Lanczos filter.  Tk-free: the Tk layer
// puts the returned image into a photo (rgba_bytes gives its pixels) and
// places it on the canvas; texts stay canvas items drawn above it.
//
//     auto paints = style::chrome::paint_entries(layout, "Geometry", std::nullopt);
//     auto metrics = style::chrome::strip_metrics(strip_h);
//     auto image = style::chrome::paint_antialiased(
//         layout.width, strip_h, style::chrome::stage_tabs_painter(paints, lengths.slant, metrics.tab_height));
//     if (!image) { /* draw the plain canvas shapes instead */ }
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gfx/icon_canvas.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "style/chrome_layout.hpp"
#include "style/chrome_theme.hpp"

namespace style::chrome {

// Supersampling factor of the chrome painting.
inline constexpr int PAINT_SCALE = 4;

// Draws shapes on `draw`, a bitmap `scale` times the target size; every
// coordinate and line width is multiplied by `scale`.
using ChromePainter = std::function<void(platform::gfx::IconSink& draw, int scale)>;

// Paints a width x height picture: a bitmap of (4 width) x (4 height) filled
// with `background` (a "#rrggbb" colour), painter(bitmap, 4), then reduced to
// width x height with the Lanczos filter.  Std::nullopt when any step throws
// (a size below 1 or beyond the bitmap limit, a bad colour, the painter
// raising): the caller keeps its earlier picture and draws plain shapes.
std::optional<platform::gfx::RgbImage> paint_antialiased(int width, int height, const ChromePainter& painter,
                                                         std::string_view background = theme::MAROON_BG);

// The stage strip's painter: for each tab in strip order, its polygon (fill,
// outline of width `scale` inside it) and then its top highlight line (width
// `scale`), from tab_shapes(paints, slant, tab_height, scale).  The paints
// are copied into the painter.
ChromePainter stage_tabs_painter(std::vector<PaintEntry> paints, int slant, int tab_height);

// Straight RGBA bytes of an image, rows top to bottom without padding
// (width x height x 4, alpha 255), as a Tk photo takes them.
std::vector<std::uint8_t> rgba_bytes(const platform::gfx::RgbImage& image);

}  // namespace style::chrome
