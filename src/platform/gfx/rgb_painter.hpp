// Lines, rectangles and pictures with transparency drawn onto an opaque
// RgbImage (page images, figures) through Cairo.
//
// Whole-pixel rules, so rules and grids come out crisp:
// * a horizontal or vertical line of width w at coordinate c covers the w
//   pixel rows (or columns) centred on c, from floor(c − w/2 + 0.5); along
//   the line it covers round(start) to round(end), both included;
// * `fill` covers the pixels from round(x0) to round(x1) − 1 (the right and
//   bottom edges excluded), so touching fills never overlap;
// * `outline` draws a border w pixels wide inside the box whose corner
//   pixels are (round(x0), round(y0)) and (round(x1), round(y1)), both
//   included, so neighbouring cells share their common border line.
// Oblique lines and polylines are antialiased.  Text is drawn by the fonts
// themselves (TrueTypeFont::draw), or here through Pango (`text`).  Every operation throws
// std::runtime_error when Cairo reports a failure; shapes with a
// non-finite coordinate are not drawn.
//
//     RgbPainter p(page);
//     p.line(96, 318, 720, 318, INK, 1);
//     p.outline(x, y, x + w, y + h, GRID, 1);
//     p.composite(mark, 381, 120);
#pragma once

#include "platform/gfx/gfx.hpp"
#include "platform/gfx/rgb_image.hpp"

#include <optional>
#include <span>

namespace platform::gfx {

class RgbPainter {
public:
    explicit RgbPainter(RgbImage& image);
    ~RgbPainter();
    RgbPainter(const RgbPainter&) = delete;
    RgbPainter& operator=(const RgbPainter&) = delete;

    // A straight line `width` pixels wide (at least 1) with butt ends.
    void line(double x1, double y1, double x2, double y2, Rgb8 colour, int width);
    // Connected straight segments; `round_joins` rounds the corners.
    void polyline(std::span<const Point> points, Rgb8 colour, int width, bool round_joins = true);
    void fill(double x0, double y0, double x1, double y1, Rgb8 colour);
    void outline(double x0, double y0, double x1, double y1, Rgb8 colour, int width);
    // `picture` laid over the image through its own alpha, top-left corner
    // at (x, y).
    void composite(const Image& picture, int x, int y);
    // Text through Pango with fontconfig's fallback (draw_text_on_baseline),
    // for texts a user writes in any script.
    void text(double x, double baseline, std::string_view text, const Font& font, Rgb8 colour, double align = 0.0);

private:
    void source(Rgb8 colour);
    void check();
    RgbImage& image_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

}  // namespace platform::gfx
