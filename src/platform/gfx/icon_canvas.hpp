// Supersampled icon drawing: a drawing emits its shapes to an `IconSink`;
// `IconCanvas` paints them without antialiasing on a transparent canvas
// `factor` times the icon's size and reduces it with the Lanczos filter,
// `IconRecorder` keeps them as data.  A rectangular `IconCanvas` starts
// opaque in a background colour instead (antialiased chrome shapes).
//
// Coordinates are canvas pixels (origin top-left, y down); widths are
// canvas pixels.  Painting rules, shared by every backend:
// - a line (or polyline) is a band of the width centred on its path, cut
//   square at its ends; with `curve` the corners between its segments are
//   rounded, otherwise each segment is painted on its own;
// - the outline of a rectangle, ellipse, polygon or arc lies inside its box
//   or polygon, its width measured inward from the edge; the fill, when
//   given, is painted first;
// - an arc is given by the box of its full ellipse and two angles in
//   degrees from three o'clock turning clockwise on screen; it runs
//   clockwise from `start` to `end`, on past 360 degrees when `end` is
//   smaller than `start`;
// - paint is opaque and later shapes cover earlier ones.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/gfx/gfx.hpp"
#include "platform/gfx/rgb_image.hpp"

namespace platform::gfx {

// A colour from 8-bit components (0-255).
Color rgba255(int r, int g, int b, int a = 255);

class IconSink {
public:
    virtual ~IconSink() = default;
    virtual void line(std::span<const Point> points, const Color& color, double width, bool curve = false) = 0;
    virtual void polygon(std::span<const Point> points, const std::optional<Color>& fill,
                         const std::optional<Color>& outline = std::nullopt, double width = 0.0) = 0;
    virtual void rectangle(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                           const std::optional<Color>& outline = std::nullopt, double width = 0.0) = 0;
    virtual void ellipse(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                         const std::optional<Color>& outline = std::nullopt, double width = 0.0) = 0;
    virtual void arc(double x0, double y0, double x1, double y1, double start, double end, const Color& color,
                     double width) = 0;
};

// One shape as emitted.  `points` holds the path of a line or polygon, or
// the two corners of a rectangle, ellipse or arc box.
struct IconShape {
    enum class Kind { Line, Polygon, Rectangle, Ellipse, Arc };
    Kind kind = Kind::Line;
    std::vector<Point> points;
    std::optional<Color> fill;     // lines and arcs: their colour
    std::optional<Color> outline;
    double width = 0.0;
    bool curve = false;
    double start = 0.0;  // arcs only
    double end = 0.0;
};

class IconRecorder final : public IconSink {
public:
    void line(std::span<const Point> points, const Color& color, double width, bool curve = false) override;
    void polygon(std::span<const Point> points, const std::optional<Color>& fill,
                 const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void rectangle(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                   const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void ellipse(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                 const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void arc(double x0, double y0, double x1, double y1, double start, double end, const Color& color,
             double width) override;

    std::vector<IconShape> shapes;
};

class IconCanvas final : public IconSink {
public:
    // A transparent canvas of (factor * size) pixels square.  Throws
    // core::ValueError for a size or factor below 1 or a canvas beyond 32767.
    explicit IconCanvas(int size, int factor = 4);

    // An opaque canvas of (factor * width) x (factor * height) pixels, every
    // pixel first set to `background` (its alpha is taken as 1), for a
    // rectangular picture of width x height.  Throws core::ValueError for a
    // side or factor below 1 or a canvas side beyond 32767.
    IconCanvas(int width, int height, int factor, const Color& background);

    int size() const { return size_; }
    // Size of the reduced picture (both equal size() for a square canvas).
    int width() const { return width_; }
    int height() const { return height_; }
    // The canvas side in pixels (its width for a rectangular canvas).
    int side() const { return canvas_.width(); }
    const Image& canvas() const { return canvas_; }
    // The background of an opaque canvas; none for a transparent one.
    const std::optional<Color>& background() const { return background_; }
    // The canvas reduced to width() x height() with the Lanczos filter (on
    // premultiplied pixels).
    Image downsample() const;
    // The reduced canvas as an opaque RGB image: laid over the background
    // (black for a transparent canvas).
    RgbImage downsample_rgb() const;

    void line(std::span<const Point> points, const Color& color, double width, bool curve = false) override;
    void polygon(std::span<const Point> points, const std::optional<Color>& fill,
                 const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void rectangle(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                   const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void ellipse(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                 const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void arc(double x0, double y0, double x1, double y1, double start, double end, const Color& color,
             double width) override;

private:
    int size_;
    int width_;
    int height_;
    std::optional<Color> background_;
    Image canvas_;
};

}  // namespace platform::gfx
