#include "platform/gfx/rgb_painter.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace platform::gfx {

namespace {

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Pixel index of a coordinate, rounded half up and kept in int range.
double snap(double v) { return std::floor(std::clamp(v, -1e9, 1e9) + 0.5); }

}  // namespace

RgbPainter::RgbPainter(RgbImage& image) : image_(image) {
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.words()),
                                                   CAIRO_FORMAT_RGB24, image.width(), image.height(),
                                                   image.width() * 4);
    cr_ = cairo_create(surface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        const std::string why = cairo_status_to_string(cairo_status(cr_));
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        throw std::runtime_error("drawing failed: " + why);
    }
}

RgbPainter::~RgbPainter() {
    cairo_destroy(cr_);
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
}

void RgbPainter::check() {
    const cairo_status_t status = cairo_status(cr_);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("drawing failed: ") + cairo_status_to_string(status));
}

void RgbPainter::source(Rgb8 c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void RgbPainter::text(double x, double baseline, std::string_view text, const Font& font, Rgb8 colour,
                      double align) {
    if (!finite({x, baseline}) || text.empty()) return;
    source(colour);
    draw_text_on_baseline(cr_, x, baseline, text, font, align);
    check();
}

void RgbPainter::line(double x1, double y1, double x2, double y2, Rgb8 colour, int width) {
    if (!finite({x1, y1, x2, y2})) return;
    const int w = std::max(1, width);
    source(colour);
    if (y1 == y2 || x1 == x2) {
        // Axis-aligned: whole pixels, centred on the coordinate.
        const bool horizontal = y1 == y2;
        const double across = std::floor((horizontal ? y1 : x1) - w / 2.0 + 0.5);
        const double a = snap(horizontal ? std::min(x1, x2) : std::min(y1, y2));
        const double b = snap(horizontal ? std::max(x1, x2) : std::max(y1, y2)) + 1.0;
        if (horizontal) cairo_rectangle(cr_, a, across, b - a, w);
        else cairo_rectangle(cr_, across, a, w, b - a);
        cairo_fill(cr_);
    } else {
        cairo_set_line_width(cr_, w);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_move_to(cr_, x1, y1);
        cairo_line_to(cr_, x2, y2);
        cairo_stroke(cr_);
    }
    check();
}

void RgbPainter::polyline(std::span<const Point> points, Rgb8 colour, int width, bool round_joins) {
    if (points.size() < 2) return;
    for (const Point& p : points)
        if (!finite({p.x, p.y})) return;
    source(colour);
    cairo_set_line_width(cr_, std::max(1, width));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, round_joins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t k = 1; k < points.size(); ++k) cairo_line_to(cr_, points[k].x, points[k].y);
    cairo_stroke(cr_);
    check();
}

void RgbPainter::fill(double x0, double y0, double x1, double y1, Rgb8 colour) {
    if (!finite({x0, y0, x1, y1})) return;
    const double l = snap(std::min(x0, x1)), r = snap(std::max(x0, x1));
    const double t = snap(std::min(y0, y1)), b = snap(std::max(y0, y1));
    if (r <= l || b <= t) return;
    source(colour);
    cairo_rectangle(cr_, l, t, r - l, b - t);
    cairo_fill(cr_);
    check();
}

void RgbPainter::outline(double x0, double y0, double x1, double y1, Rgb8 colour, int width) {
    if (!finite({x0, y0, x1, y1})) return;
    const double l = snap(std::min(x0, x1)), r = snap(std::max(x0, x1)) + 1.0;
    const double t = snap(std::min(y0, y1)), b = snap(std::max(y0, y1)) + 1.0;
    const double w = std::max(1, width);
    source(colour);
    // Outer box minus inner box, filled even-odd: a border w pixels wide
    // inside the box (the whole box when it is narrower than two borders).
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr_, l, t, r - l, b - t);
    if (r - l > 2 * w && b - t > 2 * w) cairo_rectangle(cr_, l + w, t + w, r - l - 2 * w, b - t - 2 * w);
    cairo_fill(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    check();
}

void RgbPainter::composite(const Image& picture, int x, int y) {
    if (picture.width() == 0 || picture.height() == 0) return;
    cairo_set_source_surface(cr_, picture.surface(), x, y);
    cairo_paint(cr_);
    check();
}

}  // namespace platform::gfx
