// Raster drawing: images in memory, a painter with lines, shapes and
// transforms, and text laid out through Pango with fontconfig fonts.
//
// Coordinates are pixels with the origin at the top-left corner and y
// growing downwards; a pixel's centre lies at (x + 0.5, y + 0.5).  Every
// number and text handled here is locale-independent; text is UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Cairo's types, so the header does not pull in cairo.h.
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace platform::gfx {

// A colour with components in [0, 1] (not premultiplied).
struct Color {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;

    // "#rgb", "#rrggbb" or "#rrggbbaa" (hexadecimal digits in either case).
    // Throws core::ValueError for any other text.
    static Color from_hex(std::string_view text);

    bool operator==(const Color&) const = default;
};

// One pixel as 8-bit straight (not premultiplied) components.
struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    bool operator==(const Rgba8&) const = default;
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// An image in memory: 32-bit premultiplied ARGB in native byte order (the
// Cairo ARGB32 format), starting fully transparent.  Move-only.
class Image {
public:
    // Throws core::ValueError for a negative size or one beyond 32767.
    Image(int width, int height);
    ~Image();
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const;
    int height() const;
    // Bytes per row of the raw pixel data.
    int stride() const;

    // Raw pixel rows (premultiplied ARGB32, native byte order), `stride()`
    // bytes apart.  Pending drawing is flushed first; call mark_dirty()
    // after writing through the pointer so later drawing sees the change.
    std::uint8_t* data();
    const std::uint8_t* data() const;
    void mark_dirty();

    // The raw premultiplied ARGB32 value of one pixel.  Throws
    // core::IndexError outside the image.
    std::uint32_t pixel(int x, int y) const;
    // One pixel un-premultiplied.  Throws core::IndexError outside the image.
    Rgba8 rgba_at(int x, int y) const;
    // Every pixel un-premultiplied, as R, G, B, A bytes, rows top to bottom
    // with no padding (width * height * 4 bytes).
    std::vector<std::uint8_t> rgba() const;

    // PNG encoding of the image.
    std::string png_bytes() const;
    // Writes the image as a PNG file, atomically.  Throws
    // std::filesystem::filesystem_error when the file cannot be written.
    void write_png(const std::filesystem::path& path) const;

    // Decodes a PNG image (any colour type) into ARGB32.  Throws
    // core::ValueError when the bytes are not a readable PNG.
    static Image from_png_bytes(std::string_view bytes);
    // Reads a PNG file.  Throws std::filesystem::filesystem_error when the
    // file cannot be read, core::ValueError when it is not a PNG image.
    static Image load_png(const std::filesystem::path& path);

    // The underlying Cairo surface, for drawing code that needs more than
    // the painter offers.  Owned by the image.
    cairo_surface_t* surface() const { return surface_; }

private:
    explicit Image(cairo_surface_t* adopted);
    cairo_surface_t* surface_ = nullptr;
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// Where the point given to draw_text lies on the text's box, as in Tk:
// the compass points of the box and its centre.
enum class Anchor { NW, N, NE, W, Center, E, SW, S, SE };

struct Font {
    // A fontconfig family name or alias ("DejaVu Sans", "Sans", "Serif",
    // "Monospace").
    std::string family = "DejaVu Sans";
    // Size in points (1/72 inch), or in pixels when `pixels` is set.
    double size = 10.0;
    bool pixels = false;
    bool bold = false;
    bool italic = false;
};

// Sizes of a laid-out text in pixels.  The logical box is the one used for
// placing text (full line height, advance widths); the ink box is what the
// glyphs actually cover, relative to the logical box's top-left corner.
struct TextExtents {
    double width = 0.0;
    double height = 0.0;
    // Distance from the top of the logical box to the first line's baseline.
    double baseline = 0.0;
    double ink_x = 0.0;
    double ink_y = 0.0;
    double ink_width = 0.0;
    double ink_height = 0.0;
};

// Resamples `source` to `width` x `height` pixels with a Lanczos-3 filter
// (separable; when shrinking, the filter widens with the reduction so that
// every source pixel contributes).  Works on the premultiplied pixels, so
// transparent edges do not bleed dark.  Throws core::ValueError for a size
// below 1 or beyond 32767, or an empty source.
Image resize_lanczos3(const Image& source, int width, int height);

// Screen resolution used to turn point sizes into pixels.
inline constexpr double DEFAULT_DPI = 96.0;

// Drops the calling thread's font caches (Pango keeps one font map per
// thread); text drawn afterwards builds them again.  A thread's caches go
// when it ends, and the main thread's are dropped at normal process exit,
// so this is only needed to reclaim memory earlier.
void release_font_caches();

// Measures `text` (UTF-8; "\n" starts a new line) in `font`.
TextExtents measure(std::string_view text, const Font& font, double dpi = DEFAULT_DPI);

// How many characters of `text` no installed font has a glyph for, after
// fontconfig's fallback from `font` (each would show as an empty box).
int unknown_glyphs(std::string_view text, const Font& font, double dpi = DEFAULT_DPI);

// Draws `text` on `cr` in its current source through Pango (a character
// `font` lacks comes from another installed font that has it), its first
// line's baseline at `baseline` and `align` of its width left of x (0: x
// is its left end, 0.5 its middle, 1 its right end).
void draw_text_on_baseline(cairo_t* cr, double x, double baseline, std::string_view text, const Font& font,
                           double align = 0.0);

// Draws on one image.  The painter starts with opaque black, a line width
// of 1 pixel, solid lines, butt caps, miter joins and the identity
// transform.  The image must outlive the painter.  Shapes with a
// non-finite coordinate are not drawn.
class Painter {
public:
    explicit Painter(Image& image);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Style
    void set_color(const Color& color);
    // Same as set_color(Color::from_hex(hex)).
    void set_color(std::string_view hex);
    // Throws core::ValueError for a negative or non-finite width.
    void set_line_width(double width);
    // Alternating on/off lengths in pixels; empty for solid lines.  Throws
    // core::ValueError for negative or non-finite lengths or all zeros.
    void set_dash(std::span<const double> pattern, double offset = 0.0);
    void set_line_cap(LineCap cap);
    void set_line_join(LineJoin join);
    // Points per inch for text sizes given in points.
    void set_dpi(double dpi);

    // Whole image: clear() makes every pixel transparent; fill_background
    // paints every pixel with the colour (replacing what was there).  Both
    // ignore the transform and keep the current colour.
    void clear();
    void fill_background(const Color& color);

    // Lines and shapes in the current colour.
    void line(double x1, double y1, double x2, double y2);
    void polyline(std::span<const Point> points);
    void fill_polygon(std::span<const Point> points);
    void stroke_polygon(std::span<const Point> points);
    void fill_rectangle(double x, double y, double w, double h);
    void stroke_rectangle(double x, double y, double w, double h);
    // Axis-aligned ellipse by centre and radii (nothing drawn for a radius
    // that is not positive).
    void fill_ellipse(double cx, double cy, double rx, double ry);
    void stroke_ellipse(double cx, double cy, double rx, double ry);
    // Circular arc from angle `start` to angle `end` (radians, growing from
    // +x towards +y, i.e. clockwise on screen).
    void arc(double cx, double cy, double radius, double start, double end);

    // Text: (x, y) is where `anchor` of the text's logical box goes.
    void draw_text(double x, double y, std::string_view text, const Font& font,
                   Anchor anchor = Anchor::NW);
    TextExtents measure(std::string_view text, const Font& font) const;

    // State stack (style and transform) and transforms.  restore() without
    // a matching save() throws std::logic_error.  Non-finite arguments and a
    // zero scale throw core::ValueError.
    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Radians, clockwise on screen for a positive angle.
    void rotate(double angle);

    // The underlying Cairo context, for drawing code that needs more.
    cairo_t* context() const { return cr_; }

private:
    void path_polygon(std::span<const Point> points, bool close);
    void path_ellipse(double cx, double cy, double rx, double ry);

    Image& image_;
    cairo_t* cr_ = nullptr;
    double dpi_ = DEFAULT_DPI;
    int depth_ = 0;
};

}  // namespace platform::gfx
