#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/figure_pass.hpp"

#include "core/errors.hpp"
#include "ui_tk/fonts.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace ui_tk::figure_render {

namespace {

bool finite(Pt p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}
bool finite(const std::vector<Pt>& pts) {
    return std::all_of(pts.begin(), pts.end(), [](Pt p) { return finite(p); });
}

// Every stroke is at least one pixel wide (a computed width of 0 would draw
// nothing at all).
double stroke_width(double w) { return std::isfinite(w) ? std::max(1.0, w) : 1.0; }

}  // namespace

TextMetrics FontMeasurer::metrics(const FontSpec& font, std::string_view text) const {
    // The key: the size's bits, family, weight and text, apart by NULs
    // (none of the names holds one), made in this thread's own buffer: a
    // figure asks this of every place it tries, and a key held anew each
    // time cost more than the look-up.
    thread_local std::string key;
    key.assign(reinterpret_cast<const char*>(&font.size), sizeof font.size);
    key.append(font.family).push_back('\0');
    key.append(font.weight).push_back('\0');
    key.append(text);
    // What this thread has measured, whichever measurer asked: the same
    // font and text measure the same, and each render (and each of its
    // tries) has a measurer of its own.
    thread_local std::unordered_map<std::string, TextMetrics> measured;
    if (const auto it = measured.find(key); it != measured.end()) return it->second;
    const auto f = ui_tk::fonts::font(font.size, font.family, font.weight);
    const TextMetrics m{f->ascent(), f->descent(), f->advance(text)};
    // A bound on what one thread keeps.
    if (measured.size() >= 65536) measured.clear();
    measured.emplace(key, m);
    return m;
}

void bad_anchor() { throw core::ValueError("invalid text anchor"); }

Box Canvas::text_box(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font) const {
    return place_text(measurer().metrics(font, text), at, anchor).box;
}

Box Canvas::turned_text_box(Pt middle, std::string_view text, const FontSpec& font) const {
    const TextMetrics m = measurer().metrics(font, text);
    const double across = (m.ascent + m.descent) / 2.0, along = m.advance / 2.0;
    return {middle.x - across, middle.y - along, middle.x + across, middle.y + along};
}

double Canvas::advance(std::string_view text, const FontSpec& font) const {
    return measurer().metrics(font, text).advance;
}

// ---------------------------------------------------------------------------

CairoCanvas::CairoCanvas(int width, int height)
    : image_(std::make_unique<platform::gfx::RgbImage>(width, height)), height_(image_->height()) {
    open();
}

CairoCanvas::CairoCanvas(int width, int height, int room_height)
    // (A side out of range throws as the plain canvas's does.)
    : image_(std::make_unique<platform::gfx::RgbImage>(width, height < 0 ? height : std::max(height, room_height))),
      height_(height) {
    open();
}

CairoCanvas::~CairoCanvas() { close(); }

void CairoCanvas::open() {
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image_->words()),
                                                   CAIRO_FORMAT_RGB24, image_->width(), height_,
                                                   image_->width() * 4);
    cr_ = cairo_create(surface_);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void CairoCanvas::close() {
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) {
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
    }
    cr_ = nullptr;
    surface_ = nullptr;
}

int CairoCanvas::width() const { return image_->width(); }
int CairoCanvas::height() const { return height_; }

void CairoCanvas::source(Rgb c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void CairoCanvas::line(Pt a, Pt b, Rgb color, double width) {
    if (!finite(a) || !finite(b)) return;
    const double w = stroke_width(width);
    // Cut where it reaches farther past the canvas than the canvas is wide:
    // Cairo's fixed-point coordinates end some 8 million px out, and a line
    // reaching beyond them is drawn in another direction.
    const double m = std::max(this->width(), this->height()) + w + 2.0;
    if (!pass::clip_to(a, b, {-m, -m, this->width() + m, this->height() + m})) return;
    source(color);
    if (a == b) {  // a dot as wide as the line
        cairo_rectangle(cr_, a.x - w / 2.0, a.y - w / 2.0, w, w);
        cairo_fill(cr_);
        return;
    }
    cairo_set_line_width(cr_, w);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    cairo_stroke(cr_);
}

void CairoCanvas::polyline(const std::vector<Pt>& points, Rgb color, double width) {
    if (points.empty() || !finite(points)) return;
    if (points.size() == 1) {
        line(points[0], points[0], color, width);
        return;
    }
    source(color);
    cairo_set_line_width(cr_, stroke_width(width));
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t k = 1; k < points.size(); ++k) cairo_line_to(cr_, points[k].x, points[k].y);
    cairo_stroke(cr_);
}

void CairoCanvas::polygon(const std::vector<Pt>& points, std::optional<Rgb> fill, std::optional<Rgb> outline) {
    if (points.size() < 2 || !finite(points)) return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t k = 1; k < points.size(); ++k) cairo_line_to(cr_, points[k].x, points[k].y);
    cairo_close_path(cr_);
    if (fill) {
        source(*fill);
        cairo_fill_preserve(cr_);
    }
    if (outline) {
        source(*outline);
        cairo_set_line_width(cr_, 1.0);
        cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
}

void CairoCanvas::wash(const std::vector<Pt>& points, Rgb fill, double opacity) {
    if (points.size() < 2 || !finite(points) || !std::isfinite(opacity)) return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t k = 1; k < points.size(); ++k) cairo_line_to(cr_, points[k].x, points[k].y);
    cairo_close_path(cr_);
    cairo_set_source_rgba(cr_, fill.r / 255.0, fill.g / 255.0, fill.b / 255.0, std::clamp(opacity, 0.0, 1.0));
    cairo_fill(cr_);
}

void CairoCanvas::washes(const std::vector<std::vector<Pt>>& polygons, Rgb fill, double opacity) {
    if (!std::isfinite(opacity)) return;
    // One path of every polygon, each turning the same way, so that the
    // non-zero rule fills an area two of them share once (and never
    // leaves it out as two turning opposite ways would).
    bool any = false;
    for (const std::vector<Pt>& points : polygons) {
        if (points.size() < 2 || !finite(points)) continue;
        double twice = 0.0;
        for (std::size_t a = 0, b = points.size() - 1; a < points.size(); b = a++)
            twice += points[b].x * points[a].y - points[a].x * points[b].y;
        const std::size_t n = points.size();
        const auto at = [&](std::size_t k) -> const Pt& { return twice >= 0.0 ? points[k] : points[n - 1 - k]; };
        cairo_move_to(cr_, at(0).x, at(0).y);
        for (std::size_t k = 1; k < n; ++k) cairo_line_to(cr_, at(k).x, at(k).y);
        cairo_close_path(cr_);
        any = true;
    }
    if (!any) return;
    cairo_set_source_rgba(cr_, fill.r / 255.0, fill.g / 255.0, fill.b / 255.0, std::clamp(opacity, 0.0, 1.0));
    cairo_fill(cr_);
}

void CairoCanvas::ellipse(Box box, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) {
    if (!finite(box)) return;
    const double cx = (box.x0 + box.x1) / 2.0, cy = (box.y0 + box.y1) / 2.0;
    const double rx = (box.x1 - box.x0) / 2.0, ry = (box.y1 - box.y0) / 2.0;
    if (rx <= 0.0 || ry <= 0.0) return;
    auto path = [&](double shrink) {
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, std::max(rx - shrink, 1e-3), std::max(ry - shrink, 1e-3));
        cairo_new_path(cr_);
        cairo_arc(cr_, 0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi);
        cairo_restore(cr_);
    };
    if (fill) {
        path(0.0);
        source(*fill);
        cairo_fill(cr_);
    }
    if (outline) {
        const double w = stroke_width(width);
        path(w / 2.0);
        source(*outline);
        cairo_set_line_width(cr_, w);
        cairo_stroke(cr_);
    }
}

void CairoCanvas::arc(Box box, double start_deg, double end_deg, Rgb color, double width) {
    if (!finite(box) || !std::isfinite(start_deg) || !std::isfinite(end_deg)) return;
    const double w = stroke_width(width);
    const double cx = (box.x0 + box.x1) / 2.0, cy = (box.y0 + box.y1) / 2.0;
    const double r = (box.x1 - box.x0) / 2.0 - w / 2.0;
    if (r <= 0.0) return;
    const double k = std::numbers::pi / 180.0;
    source(color);
    cairo_set_line_width(cr_, w);
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, cy, r, start_deg * k, end_deg * k);
    cairo_stroke(cr_);
}

void CairoCanvas::rectangle(Box box, Rgb fill) {
    if (!finite(box)) return;
    source(fill);
    cairo_rectangle(cr_, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_fill(cr_);
}

void CairoCanvas::text(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font, Rgb color) {
    const auto f = ui_tk::fonts::font(font.size, font.family, font.weight);
    const PlacedText placed =
        place_text(TextMetrics{f->ascent(), f->descent(), f->advance(text)}, at, anchor);
    if (text.empty() || !finite(Pt{placed.left, placed.baseline})) return;
    source(color);
    f->show(cr_, placed.left, placed.baseline, text);  // holds its fonts, also the turned ones of text_turned
}

void CairoCanvas::text_turned(Pt middle, std::string_view text, const FontSpec& font, Rgb color) {
    if (text.empty() || !finite(middle)) return;
    // Drawn about its middle in a frame turned a quarter turn: the text's
    // run goes up the image, its ascender line to the left.
    cairo_save(cr_);
    cairo_translate(cr_, middle.x, middle.y);
    cairo_rotate(cr_, -std::numbers::pi / 2.0);
    this->text({0.0, 0.0}, "mm", text, font, color);
    cairo_restore(cr_);
}

void CairoCanvas::grow_height(int new_height) {
    if (new_height <= height_) return;
    close();
    if (new_height > image_->height()) {
        auto grown = std::make_unique<platform::gfx::RgbImage>(image_->width(), new_height);
        platform::gfx::paste(*grown, *image_, 0, 0);
        image_ = std::move(grown);
    }
    height_ = new_height;
    open();
}

void CairoCanvas::fit_image() {
    if (height_ == image_->height()) return;
    auto fitted = std::make_unique<platform::gfx::RgbImage>(image_->width(), height_);
    platform::gfx::paste(*fitted, *image_, 0, 0);
    close();
    image_ = std::move(fitted);
    open();
}

void CairoCanvas::check() const {
    const cairo_status_t status = cairo_status(cr_);
    const cairo_status_t surface_status = cairo_surface_status(surface_);
    cairo_surface_flush(surface_);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("figure drawing failed: ") + cairo_status_to_string(status));
    if (surface_status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("figure drawing failed: ") + cairo_status_to_string(surface_status));
}

platform::gfx::RgbImage CairoCanvas::take_image() {
    check();
    fit_image();
    return *image_;
}

platform::gfx::RgbImage CairoCanvas::release_image() {
    check();
    fit_image();
    close();
    platform::gfx::RgbImage out = std::move(*image_);
    image_ = std::make_unique<platform::gfx::RgbImage>(0, 0);
    return out;
}

// ---------------------------------------------------------------------------

void RecordedCanvas::line(Pt a, Pt b, Rgb color, double width) {
    ops_.emplace_back([=](CairoCanvas& c) { c.line(a, b, color, width); });
}

void RecordedCanvas::polyline(const std::vector<Pt>& points, Rgb color, double width) {
    ops_.emplace_back([=](CairoCanvas& c) { c.polyline(points, color, width); });
}

void RecordedCanvas::polygon(const std::vector<Pt>& points, std::optional<Rgb> fill, std::optional<Rgb> outline) {
    ops_.emplace_back([=](CairoCanvas& c) { c.polygon(points, fill, outline); });
}

void RecordedCanvas::wash(const std::vector<Pt>& points, Rgb fill, double opacity) {
    ops_.emplace_back([=](CairoCanvas& c) { c.wash(points, fill, opacity); });
}

void RecordedCanvas::washes(const std::vector<std::vector<Pt>>& polygons, Rgb fill, double opacity) {
    ops_.emplace_back([=](CairoCanvas& c) { c.washes(polygons, fill, opacity); });
}

void RecordedCanvas::ellipse(Box box, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) {
    ops_.emplace_back([=](CairoCanvas& c) { c.ellipse(box, fill, outline, width); });
}

void RecordedCanvas::arc(Box box, double start_deg, double end_deg, Rgb color, double width) {
    ops_.emplace_back([=](CairoCanvas& c) { c.arc(box, start_deg, end_deg, color, width); });
}

void RecordedCanvas::rectangle(Box box, Rgb fill) {
    ops_.emplace_back([=](CairoCanvas& c) { c.rectangle(box, fill); });
}

void RecordedCanvas::text(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font, Rgb color) {
    ops_.emplace_back([at, a = std::string(anchor), t = std::string(text), font, color](CairoCanvas& c) {
        c.text(at, a, t, font, color);
    });
}

void RecordedCanvas::text_turned(Pt middle, std::string_view text, const FontSpec& font, Rgb color) {
    ops_.emplace_back(
        [middle, t = std::string(text), font, color](CairoCanvas& c) { c.text_turned(middle, t, font, color); });
}

void RecordedCanvas::grow_height(int new_height) {
    // (As a CairoCanvas: a surface never grows shorter.)
    h_ = std::max(h_, new_height);
    ops_.emplace_back([new_height](CairoCanvas& c) { c.grow_height(new_height); });
}

platform::gfx::RgbImage RecordedCanvas::draw() const {
    // (Its image as tall as the figure grows: a legend's band below is
    // drawn without the rows above copied.)
    CairoCanvas canvas(w_, first_h_, h_);
    for (const auto& op : ops_) op(canvas);
    return canvas.release_image();
}

}  // namespace ui_tk::figure_render
