// Cairo and Pango drawings encoded as PNG in memory.
#include "results/raster_sketch.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/errors.hpp"
#include "platform/gfx/truetype.hpp"

namespace results::raster {

Rgb parse_colour(const std::string& colour) {
    if (colour.size() != 7 || colour[0] != '#') throw core::ValueError("not a colour: " + colour);
    unsigned v = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const char c = colour[i];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
        else throw core::ValueError("not a colour: " + colour);
    }
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct Reader {
    const std::string* data;
    std::size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->data->data() + r->at, length, data);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Sketch::Sketch(int width, int height, const std::string& background) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cr_ = cairo_create(surface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        throw std::runtime_error("the drawing could not be made");
    }
    source(background);
    cairo_paint(cr_);
    // Coordinates name pixel centres, so 1 and 3 pixel lines on whole
    // coordinates cover whole pixel rows and columns.
    cairo_translate(cr_, 0.5, 0.5);
}

Sketch::~Sketch() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Sketch::source(const std::string& colour) {
    const Rgb c = parse_colour(colour);
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
}

void Sketch::line(const std::vector<Point>& points, const std::string& colour, double width) {
    if (points.size() < 2) return;
    source(colour);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].first, points[0].second);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].first, points[i].second);
    cairo_stroke(cr_);
}

void Sketch::rectangle_outline(double x0, double y0, double x1, double y1, const std::string& colour, double width) {
    // The border lies inside the box whose corner pixels are given.
    source(colour);
    cairo_set_line_width(cr_, width);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x0 - 0.5 + width / 2.0, y0 - 0.5 + width / 2.0, x1 - x0 + 1 - width, y1 - y0 + 1 - width);
    cairo_stroke(cr_);
}

void Sketch::polygon(const std::vector<Point>& points, const std::string& outline, const std::string& fill) {
    if (points.size() < 3) return;
    const auto path = [&] {
        cairo_new_path(cr_);
        cairo_move_to(cr_, points[0].first, points[0].second);
        for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].first, points[i].second);
        cairo_close_path(cr_);
    };
    if (!fill.empty()) {
        source(fill);
        path();
        cairo_fill(cr_);
    }
    if (!outline.empty()) {
        source(outline);
        cairo_set_line_width(cr_, 1.0);
        path();
        cairo_stroke(cr_);
    }
}

void Sketch::ellipse(double x0, double y0, double x1, double y1, const std::string& outline, const std::string& fill) {
    const auto path = [&](double inset) {
        cairo_new_path(cr_);
        cairo_save(cr_);
        cairo_translate(cr_, (x0 + x1) / 2.0, (y0 + y1) / 2.0);
        const double rx = (x1 - x0) / 2.0 - inset, ry = (y1 - y0) / 2.0 - inset;
        if (rx > 0 && ry > 0) {
            cairo_scale(cr_, rx, ry);
            cairo_arc(cr_, 0, 0, 1, 0, 6.283185307179586);
        }
        cairo_restore(cr_);
    };
    if (!fill.empty()) {
        source(fill);
        path(0);
        cairo_fill(cr_);
    }
    if (!outline.empty()) {
        source(outline);
        cairo_set_line_width(cr_, 1.0);
        path(0.5);
        cairo_stroke(cr_);
    }
}

void Sketch::text(double x, double y, const std::string& text, const std::string& colour) {
    source(colour);
    PangoLayout* layout = pango_cairo_create_layout(cr_);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    // (Its Cairo fonts are shared with other threads' text.)
    platform::gfx::hold_layout_fonts(layout, cr_);
    cairo_move_to(cr_, x - 0.5, y - 0.5);
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
}

std::string Sketch::png() {
    cairo_surface_flush(surface_);
    std::string out;
    if (cairo_surface_write_to_png_stream(surface_, append, &out) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("the drawing could not be encoded as PNG");
    return out;
}

std::pair<int, int> png_size(const std::string& png) {
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    const auto be32 = [&](std::size_t at) {
        return (static_cast<int>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<int>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<int>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<int>(static_cast<unsigned char>(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

std::string png_pixel(const std::string& png, int x, int y) {
    Reader r{&png};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read_png, &r);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw std::runtime_error("not a PNG");
    }
    cairo_surface_flush(s);
    std::string out;
    if (x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) && y < cairo_image_surface_get_height(s)) {
        const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        std::uint32_t px = 0;
        std::memcpy(&px, row + 4 * x, 4);
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", (px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
        out = buf;
    }
    cairo_surface_destroy(s);
    return out;
}

}  // namespace results::raster
