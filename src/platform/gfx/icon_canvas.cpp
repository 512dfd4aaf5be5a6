#include "platform/gfx/icon_canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/errors.hpp"

namespace platform::gfx {

Color rgba255(int r, int g, int b, int a) {
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

// ---- recording ----

void IconRecorder::line(std::span<const Point> points, const Color& color, double width, bool curve) {
    shapes.push_back({IconShape::Kind::Line, {points.begin(), points.end()}, color, std::nullopt, width, curve});
}

void IconRecorder::polygon(std::span<const Point> points, const std::optional<Color>& fill,
                           const std::optional<Color>& outline, double width) {
    shapes.push_back({IconShape::Kind::Polygon, {points.begin(), points.end()}, fill, outline, width});
}

void IconRecorder::rectangle(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                             const std::optional<Color>& outline, double width) {
    shapes.push_back({IconShape::Kind::Rectangle, {{x0, y0}, {x1, y1}}, fill, outline, width});
}

void IconRecorder::ellipse(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                           const std::optional<Color>& outline, double width) {
    shapes.push_back({IconShape::Kind::Ellipse, {{x0, y0}, {x1, y1}}, fill, outline, width});
}

void IconRecorder::arc(double x0, double y0, double x1, double y1, double start, double end, const Color& color,
                       double width) {
    shapes.push_back(
        {IconShape::Kind::Arc, {{x0, y0}, {x1, y1}}, color, std::nullopt, width, false, start, end});
}

// ---- raster ----

namespace {

// A Cairo context on the canvas that paints hard-edged, opaque shapes.
class Context {
public:
    explicit Context(const Image& image) : cr_(cairo_create(image.surface())) {
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    }
    ~Context() { cairo_destroy(cr_); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    cairo_t* operator*() const { return cr_; }

    void color(const Color& c) const { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }

private:
    cairo_t* cr_;
};

void path_polygon(cairo_t* cr, std::span<const Point> points) {
    cairo_new_path(cr);
    for (const Point& pt : points) cairo_line_to(cr, pt.x, pt.y);
    cairo_close_path(cr);
}

// The ellipse inscribed in the box, or an arc of it from `a0` to `a1`
// (radians, clockwise on screen).
void path_ellipse(cairo_t* cr, double x0, double y0, double x1, double y1, double a0 = 0.0,
                  double a1 = 2.0 * std::numbers::pi, bool closed = true) {
    const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
    const double rx = std::abs(x1 - x0) / 2.0, ry = std::abs(y1 - y0) / 2.0;
    cairo_new_path(cr);
    if (rx <= 0.0 || ry <= 0.0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0.0, 0.0, 1.0, a0, a1);
    if (closed) cairo_close_path(cr);
    cairo_restore(cr);
}

bool finite(std::span<const Point> points) {
    return std::all_of(points.begin(), points.end(),
                       [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Paints the current path: its fill, then an outline of `width` inside it
// (a stroke twice as wide, clipped to the shape).
void fill_and_outline(const Context& c, const std::optional<Color>& fill, const std::optional<Color>& outline,
                      double width) {
    cairo_t* cr = *c;
    cairo_path_t* path = cairo_copy_path(cr);
    if (fill) {
        c.color(*fill);
        cairo_fill_preserve(cr);
    }
    if (outline && width > 0.0) {
        cairo_save(cr);
        cairo_clip(cr);
        cairo_new_path(cr);
        cairo_append_path(cr, path);
        c.color(*outline);
        cairo_set_line_width(cr, 2.0 * width);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_new_path(cr);
    cairo_path_destroy(path);
}

}  // namespace

IconCanvas::IconCanvas(int size, int factor) : size_(size), width_(size), height_(size), canvas_(0, 0) {
    if (size < 1 || factor < 1 || size > 32767 / factor) {
        throw core::ValueError("icon size and supersampling factor must be from 1 up to a canvas of 32767 pixels");
    }
    canvas_ = Image(size * factor, size * factor);
}

IconCanvas::IconCanvas(int width, int height, int factor, const Color& background)
    : size_(width), width_(width), height_(height), canvas_(0, 0) {
    if (width < 1 || height < 1 || factor < 1 || width > 32767 / factor || height > 32767 / factor) {
        throw core::ValueError("picture size and supersampling factor must be from 1 up to a canvas of 32767 pixels");
    }
    background_ = Color{background.r, background.g, background.b, 1.0};
    canvas_ = Image(width * factor, height * factor);
    Context c(canvas_);
    cairo_set_operator(*c, CAIRO_OPERATOR_SOURCE);
    c.color(*background_);
    cairo_paint(*c);
}

Image IconCanvas::downsample() const { return resize_lanczos3(canvas_, width_, height_); }

RgbImage IconCanvas::downsample_rgb() const {
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    const Color bg = background_.value_or(Color{0.0, 0.0, 0.0, 1.0});
    return over_background(downsample(), Rgb8{byte(bg.r), byte(bg.g), byte(bg.b)});
}

void IconCanvas::line(std::span<const Point> points, const Color& color, double width, bool curve) {
    if (points.size() < 2 || !finite(points) || !(width > 0.0)) return;
    Context c(canvas_);
    cairo_t* cr = *c;
    c.color(color);
    cairo_set_line_width(cr, width);
    if (curve) {
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_new_path(cr);
        for (const Point& pt : points) cairo_line_to(cr, pt.x, pt.y);
        cairo_stroke(cr);
        return;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        cairo_move_to(cr, points[i - 1].x, points[i - 1].y);
        cairo_line_to(cr, points[i].x, points[i].y);
        cairo_stroke(cr);
    }
}

void IconCanvas::polygon(std::span<const Point> points, const std::optional<Color>& fill,
                         const std::optional<Color>& outline, double width) {
    if (points.size() < 3 || !finite(points)) return;
    Context c(canvas_);
    path_polygon(*c, points);
    fill_and_outline(c, fill, outline, width);
}

void IconCanvas::rectangle(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                           const std::optional<Color>& outline, double width) {
    const Point corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    polygon(corners, fill, outline, width);
}

void IconCanvas::ellipse(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                         const std::optional<Color>& outline, double width) {
    const Point box[] = {{x0, y0}, {x1, y1}};
    if (!finite(box)) return;
    Context c(canvas_);
    path_ellipse(*c, x0, y0, x1, y1);
    fill_and_outline(c, fill, outline, width);
}

void IconCanvas::arc(double x0, double y0, double x1, double y1, double start, double end, const Color& color,
                     double width) {
    const Point box[] = {{x0, y0}, {x1, y1}};
    if (!finite(box) || !std::isfinite(start) || !std::isfinite(end) || !(width > 0.0)) return;
    while (end < start) end += 360.0;
    end = std::min(end, start + 360.0);
    if (end == start) return;
    const double rad = std::numbers::pi / 180.0;
    Context c(canvas_);
    cairo_t* cr = *c;
    path_ellipse(cr, x0, y0, x1, y1);
    cairo_clip(cr);
    path_ellipse(cr, x0, y0, x1, y1, start * rad, end * rad, false);
    c.color(color);
    cairo_set_line_width(cr, 2.0 * width);
    cairo_stroke(cr);
}

}  // namespace platform::gfx
