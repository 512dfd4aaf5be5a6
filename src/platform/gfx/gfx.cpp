#include "platform/gfx/gfx.hpp"

#include "core/errors.hpp"
#include "platform/gfx/truetype.hpp"
#include "platform/os/os.hpp"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace platform::gfx {

namespace {

constexpr int MAX_SIDE = 32767;  // Cairo's largest image side

bool all_finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool all_finite(std::span<const Point> points) {
    return std::all_of(points.begin(), points.end(),
                       [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Straight (un-premultiplied) 8-bit component from a premultiplied one,
// rounded to nearest.
std::uint8_t unpremultiply(std::uint32_t c, std::uint32_t a) {
    if (a == 0) return 0;
    std::uint32_t v = (c * 255 + a / 2) / a;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
}

Rgba8 unpremultiply_pixel(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    return Rgba8{unpremultiply((argb >> 16) & 0xFF, a), unpremultiply((argb >> 8) & 0xFF, a),
                 unpremultiply(argb & 0xFF, a), static_cast<std::uint8_t>(a)};
}

void check_surface(cairo_surface_t* surface) {
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) return;
    cairo_surface_destroy(surface);
    if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    throw std::runtime_error(std::string("image surface: ") + cairo_status_to_string(status));
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct ReadCursor {
    std::string_view bytes;
    std::size_t pos = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->bytes.size() - cursor->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->bytes.data() + cursor->pos, length);
    cursor->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// The main thread's font map is never freed by Pango itself (a thread's
// map goes when the thread ends); it is dropped at normal exit instead.
void release_at_exit() { release_font_caches(); }

// Valid UTF-8 for Pango: invalid bytes become U+FFFD instead of the whole
// text being dropped.
std::string valid_utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

// A layout of `text` for drawing on `cr`.  Hinting is off so the sizes do
// not depend on the target, and the language is fixed so the result does
// not depend on the process locale.
LayoutPtr make_layout(cairo_t* cr, std::string_view text, const Font& font, double dpi) {
    if (!std::isfinite(font.size) || font.size <= 0.0)
        throw core::ValueError("font size must be a positive number");
    if (!std::isfinite(dpi) || dpi <= 0.0)
        throw core::ValueError("resolution must be a positive number");

    static std::once_flag exit_hook;
    std::call_once(exit_hook, [] { std::atexit(release_at_exit); });

    LayoutPtr layout(pango_cairo_create_layout(cr));
    PangoContext* context = pango_layout_get_context(layout.get());

    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, dpi);
    pango_context_set_language(context, pango_language_from_string("en"));
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_layout_context_changed(layout.get());

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    if (font.pixels)
        pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    else
        pango_font_description_set_size(desc, pango_units_from_double(font.size));
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);

    const std::string utf8 = valid_utf8(text);
    pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    hold_layout_fonts(layout.get());  // shared with other threads' fonts
    return layout;
}

TextExtents extents_of(PangoLayout* layout) {
    PangoRectangle ink{};
    PangoRectangle logical{};
    pango_layout_get_extents(layout, &ink, &logical);
    const double s = PANGO_SCALE;
    TextExtents e;
    e.width = logical.width / s;
    e.height = logical.height / s;
    e.baseline = (pango_layout_get_baseline(layout) - logical.y) / s;
    e.ink_x = (ink.x - logical.x) / s;
    e.ink_y = (ink.y - logical.y) / s;
    e.ink_width = ink.width / s;
    e.ink_height = ink.height / s;
    return e;
}

// Replaces the context's transform after checking that the new one can be
// inverted: an invalid matrix would put the context in a permanent error
// state.
void set_checked_matrix(cairo_t* cr, const cairo_matrix_t& m) {
    const double det = m.xx * m.yy - m.yx * m.xy;
    cairo_matrix_t inverse = m;
    if (!std::isfinite(det) || det == 0.0 || !all_finite({m.x0, m.y0}) ||
        cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        throw core::ValueError("transform cannot be inverted");
    cairo_set_matrix(cr, &m);
}

}  // namespace

// ---------------------------------------------------------------------------
// Color

Color Color::from_hex(std::string_view text) {
    auto bad = [&]() -> core::ValueError {
        return core::ValueError("invalid colour: \"" + std::string(text) + "\"");
    };
    if (text.empty() || text.front() != '#') throw bad();
    const std::string_view digits = text.substr(1);
    for (char c : digits)
        if (hex_digit(c) < 0) throw bad();
    auto pair = [&](std::size_t i) {
        return (hex_digit(digits[i]) * 16 + hex_digit(digits[i + 1])) / 255.0;
    };
    switch (digits.size()) {
    case 3:
        return Color{hex_digit(digits[0]) * 17 / 255.0, hex_digit(digits[1]) * 17 / 255.0,
                     hex_digit(digits[2]) * 17 / 255.0, 1.0};
    case 6:
        return Color{pair(0), pair(2), pair(4), 1.0};
    case 8:
        return Color{pair(0), pair(2), pair(4), pair(6)};
    default:
        throw bad();
    }
}

// ---------------------------------------------------------------------------
// Image

Image::Image(int width, int height) {
    if (width < 0 || height < 0 || width > MAX_SIDE || height > MAX_SIDE)
        throw core::ValueError("invalid image size");
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    check_surface(s);
    surface_ = s;
}

Image::Image(cairo_surface_t* adopted) : surface_(adopted) {}

Image::~Image() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

Image::Image(Image&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        if (surface_ != nullptr) cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
    }
    return *this;
}

int Image::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int Image::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }
int Image::stride() const { return surface_ ? cairo_image_surface_get_stride(surface_) : 0; }

std::uint8_t* Image::data() {
    if (surface_ == nullptr) return nullptr;
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

const std::uint8_t* Image::data() const {
    if (surface_ == nullptr) return nullptr;
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

void Image::mark_dirty() {
    if (surface_ != nullptr) cairo_surface_mark_dirty(surface_);
}

std::uint32_t Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height())
        throw core::IndexError("pixel outside the image");
    std::uint32_t value;
    std::memcpy(&value, data() + static_cast<std::size_t>(y) * stride() + 4 * static_cast<std::size_t>(x),
                sizeof value);
    return value;
}

Rgba8 Image::rgba_at(int x, int y) const { return unpremultiply_pixel(pixel(x, y)); }

std::vector<std::uint8_t> Image::rgba() const {
    const int w = width();
    const int h = height();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    if (out.empty()) return out;
    const std::uint8_t* rows = data();
    const std::size_t step = static_cast<std::size_t>(stride());
    std::uint8_t* dst = out.data();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = rows + step * y;
        for (int x = 0; x < w; ++x) {
            std::uint32_t argb;
            std::memcpy(&argb, row + 4 * static_cast<std::size_t>(x), sizeof argb);
            const Rgba8 p = unpremultiply_pixel(argb);
            *dst++ = p.r;
            *dst++ = p.g;
            *dst++ = p.b;
            *dst++ = p.a;
        }
    }
    return out;
}

std::string Image::png_bytes() const {
    if (surface_ == nullptr || width() == 0 || height() == 0)
        throw core::ValueError("an empty image cannot be saved as PNG");
    std::string out;
    cairo_status_t status = cairo_surface_write_to_png_stream(surface_, append_png, &out);
    if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("PNG encoding failed: ") + cairo_status_to_string(status));
    return out;
}

void Image::write_png(const std::filesystem::path& path) const {
    platform::os::write_file_atomic(path, png_bytes());
}

Image Image::from_png_bytes(std::string_view bytes) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.substr(0, signature.size()) != signature)
        throw core::ValueError("not a PNG image");
    ReadCursor cursor{bytes, 0};
    cairo_surface_t* loaded = cairo_image_surface_create_from_png_stream(read_png, &cursor);
    if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
        // Cairo reports damaged data in several ways, "out of memory"
        // among them; all of them mean the image cannot be read.
        cairo_surface_destroy(loaded);
        throw core::ValueError("not a readable PNG image");
    }
    if (cairo_image_surface_get_format(loaded) == CAIRO_FORMAT_ARGB32) return Image(loaded);

    // Opaque, grey or other formats: copy into ARGB32.
    Image converted(cairo_image_surface_get_width(loaded), cairo_image_surface_get_height(loaded));
    cairo_t* cr = cairo_create(converted.surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, loaded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(loaded);
    return converted;
}

Image Image::load_png(const std::filesystem::path& path) {
    return from_png_bytes(platform::os::read_file(path));
}

// ---------------------------------------------------------------------------
// Text

void release_font_caches() { pango_cairo_font_map_set_default(nullptr); }

namespace {

// What `read` answers of the layout of `text` on a scratch surface.
template <typename Read>
auto on_scratch_layout(std::string_view text, const Font& font, double dpi, Read read) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    check_surface(scratch);
    cairo_t* cr = cairo_create(scratch);
    try {
        auto answer = read(make_layout(cr, text, font, dpi).get());
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        return answer;
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        throw;
    }
}

}  // namespace

TextExtents measure(std::string_view text, const Font& font, double dpi) {
    return on_scratch_layout(text, font, dpi, [](PangoLayout* layout) { return extents_of(layout); });
}

int unknown_glyphs(std::string_view text, const Font& font, double dpi) {
    return on_scratch_layout(text, font, dpi,
                             [](PangoLayout* layout) { return pango_layout_get_unknown_glyphs_count(layout); });
}

void draw_text_on_baseline(cairo_t* cr, double x, double baseline, std::string_view text, const Font& font,
                           double align) {
    LayoutPtr layout = make_layout(cr, text, font, DEFAULT_DPI);
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const double w = logical.width / double(PANGO_SCALE);
    const double above = pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE);
    cairo_new_path(cr);
    cairo_move_to(cr, x - align * w - logical.x / double(PANGO_SCALE), baseline - above);
    pango_cairo_show_layout(cr, layout.get());
    cairo_new_path(cr);
}

// ---------------------------------------------------------------------------
// Painter

Painter::Painter(Image& image) : image_(image) {
    if (image.surface() == nullptr) throw std::logic_error("painter on a moved-from image");
    cr_ = cairo_create(image.surface());
    cairo_status_t status = cairo_status(cr_);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr_);
        if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
        throw std::runtime_error(std::string("drawing context: ") + cairo_status_to_string(status));
    }
    cairo_set_source_rgba(cr_, 0.0, 0.0, 0.0, 1.0);
    cairo_set_line_width(cr_, 1.0);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
}

Painter::~Painter() {
    cairo_destroy(cr_);
    if (image_.surface() != nullptr) cairo_surface_flush(image_.surface());
}

void Painter::set_color(const Color& color) {
    if (!all_finite({color.r, color.g, color.b, color.a}))
        throw core::ValueError("colour components must be numbers");
    cairo_set_source_rgba(cr_, std::clamp(color.r, 0.0, 1.0), std::clamp(color.g, 0.0, 1.0),
                          std::clamp(color.b, 0.0, 1.0), std::clamp(color.a, 0.0, 1.0));
}

void Painter::set_color(std::string_view hex) { set_color(Color::from_hex(hex)); }

void Painter::set_line_width(double width) {
    if (!std::isfinite(width) || width < 0.0)
        throw core::ValueError("line width must be a non-negative number");
    cairo_set_line_width(cr_, width);
}

void Painter::set_dash(std::span<const double> pattern, double offset) {
    if (!std::isfinite(offset)) throw core::ValueError("dash offset must be a number");
    bool any_positive = false;
    for (double d : pattern) {
        if (!std::isfinite(d) || d < 0.0)
            throw core::ValueError("dash lengths must be non-negative numbers");
        any_positive = any_positive || d > 0.0;
    }
    if (!pattern.empty() && !any_positive)
        throw core::ValueError("dash lengths must not all be zero");
    cairo_set_dash(cr_, pattern.data(), static_cast<int>(pattern.size()), offset);
}

void Painter::set_line_cap(LineCap cap) {
    switch (cap) {
    case LineCap::Butt: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT); break;
    case LineCap::Round: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND); break;
    case LineCap::Square: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE); break;
    }
}

void Painter::set_line_join(LineJoin join) {
    switch (join) {
    case LineJoin::Miter: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER); break;
    case LineJoin::Round: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND); break;
    case LineJoin::Bevel: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL); break;
    }
}

void Painter::set_dpi(double dpi) {
    if (!std::isfinite(dpi) || dpi <= 0.0)
        throw core::ValueError("resolution must be a positive number");
    dpi_ = dpi;
}

void Painter::clear() {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void Painter::fill_background(const Color& color) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    try {
        set_color(color);
    } catch (...) {
        cairo_restore(cr_);
        throw;
    }
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void Painter::line(double x1, double y1, double x2, double y2) {
    if (!all_finite({x1, y1, x2, y2})) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
}

void Painter::path_polygon(std::span<const Point> points, bool close) {
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    if (close) cairo_close_path(cr_);
}

void Painter::polyline(std::span<const Point> points) {
    if (points.size() < 2 || !all_finite(points)) return;
    path_polygon(points, false);
    cairo_stroke(cr_);
}

void Painter::fill_polygon(std::span<const Point> points) {
    if (points.size() < 3 || !all_finite(points)) return;
    path_polygon(points, true);
    cairo_fill(cr_);
}

void Painter::stroke_polygon(std::span<const Point> points) {
    if (points.size() < 2 || !all_finite(points)) return;
    path_polygon(points, true);
    cairo_stroke(cr_);
}

void Painter::fill_rectangle(double x, double y, double w, double h) {
    if (!all_finite({x, y, w, h})) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
}

void Painter::stroke_rectangle(double x, double y, double w, double h) {
    if (!all_finite({x, y, w, h})) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_stroke(cr_);
}

void Painter::path_ellipse(double cx, double cy, double rx, double ry) {
    // Four cubic quarter arcs (radial error below 0.03 % of the radius),
    // built directly so no transform is involved: a scale by a tiny radius
    // would leave the context unusable.
    constexpr double k = 0.55228474983079339840;  // 4/3 (sqrt(2) - 1)
    const double kx = k * rx;
    const double ky = k * ry;
    cairo_new_path(cr_);
    cairo_move_to(cr_, cx + rx, cy);
    cairo_curve_to(cr_, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr_, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr_, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr_, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cr_);
}

void Painter::fill_ellipse(double cx, double cy, double rx, double ry) {
    if (!all_finite({cx, cy, rx, ry}) || rx <= 0.0 || ry <= 0.0) return;
    path_ellipse(cx, cy, rx, ry);
    cairo_fill(cr_);
}

void Painter::stroke_ellipse(double cx, double cy, double rx, double ry) {
    if (!all_finite({cx, cy, rx, ry}) || rx <= 0.0 || ry <= 0.0) return;
    path_ellipse(cx, cy, rx, ry);
    cairo_stroke(cr_);
}

void Painter::arc(double cx, double cy, double radius, double start, double end) {
    if (!all_finite({cx, cy, radius, start, end}) || radius <= 0.0) return;
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, cy, radius, start, end);
    cairo_stroke(cr_);
}

void Painter::draw_text(double x, double y, std::string_view text, const Font& font,
                        Anchor anchor) {
    if (!all_finite({x, y})) return;
    LayoutPtr layout = make_layout(cr_, text, font, dpi_);
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const double w = logical.width / double(PANGO_SCALE);
    const double h = logical.height / double(PANGO_SCALE);
    double fx = 0.0;  // fraction of the width left of the anchor point
    double fy = 0.0;  // fraction of the height above it
    switch (anchor) {
    case Anchor::NW: break;
    case Anchor::N: fx = 0.5; break;
    case Anchor::NE: fx = 1.0; break;
    case Anchor::W: fy = 0.5; break;
    case Anchor::Center: fx = 0.5; fy = 0.5; break;
    case Anchor::E: fx = 1.0; fy = 0.5; break;
    case Anchor::SW: fy = 1.0; break;
    case Anchor::S: fx = 0.5; fy = 1.0; break;
    case Anchor::SE: fx = 1.0; fy = 1.0; break;
    }
    cairo_new_path(cr_);
    cairo_move_to(cr_, x - fx * w - logical.x / double(PANGO_SCALE),
                  y - fy * h - logical.y / double(PANGO_SCALE));
    pango_cairo_show_layout(cr_, layout.get());
    cairo_new_path(cr_);
}

TextExtents Painter::measure(std::string_view text, const Font& font) const {
    return extents_of(make_layout(cr_, text, font, dpi_).get());
}

void Painter::save() {
    cairo_save(cr_);
    ++depth_;
}

void Painter::restore() {
    if (depth_ == 0) throw std::logic_error("restore() without a matching save()");
    cairo_restore(cr_);
    --depth_;
}

void Painter::translate(double dx, double dy) {
    if (!all_finite({dx, dy})) throw core::ValueError("translation must be finite");
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    cairo_matrix_translate(&m, dx, dy);
    set_checked_matrix(cr_, m);
}

void Painter::scale(double sx, double sy) {
    if (!all_finite({sx, sy}) || sx == 0.0 || sy == 0.0)
        throw core::ValueError("scale factors must be finite and non-zero");
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    cairo_matrix_scale(&m, sx, sy);
    set_checked_matrix(cr_, m);
}

void Painter::rotate(double angle) {
    if (!std::isfinite(angle)) throw core::ValueError("rotation angle must be finite");
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    cairo_matrix_rotate(&m, angle);
    set_checked_matrix(cr_, m);
}

}  // namespace platform::gfx
