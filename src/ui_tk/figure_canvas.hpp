// The drawing surface of figure images and the one text measure/place rule.
//
// * `Canvas` is what every figure layer draws on: lines, polylines, filled
//   polygons, ellipses, arcs, rectangles and text.  `CairoCanvas` draws on an
//   RGB image; `RecordedCanvas` measures as it does and keeps what is drawn,
//   to be drawn on one later (a figure tried at several sizes is painted
//   only at the one kept); tests use a recording canvas with a fixed-metric
//   measurer.
// * `place_text` turns a text's metrics (ascender, descender, advance) and a
//   two-letter anchor into its baseline origin and its box.  Measuring and
//   drawing both go through it, so a label's recorded box is exactly where
//   its text is drawn.  No surface is needed to measure.
//
// Anchors: horizontal "l" (left end), "m" (middle of the advance), "r"
// (right end); vertical "t"/"a" (ascender line), "m" (halfway between the
// ascender and descender lines), "s" (baseline), "b"/"d" (descender line).
// The box is the logical box: advance wide, ascender to descender tall.
//
//     CairoCanvas c(620, 330);
//     c.line({0, 0}, {30, 40}, {15, 23, 42}, 2);
//     c.text({100, 50}, "mm", "A", {14, "serif", "bold"}, {15, 23, 42});
//     RgbImage img = c.take_image();   // throws when Cairo failed
#pragma once

#include "draw/placement.hpp"
#include "platform/gfx/rgb_image.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui_tk::figure_render {

using Rgb = platform::gfx::Rgb8;

inline constexpr Rgb WHITE{255, 255, 255};

// Points and boxes in pixels, y down: those of the label placement.
// Box is (x0, y0, x1, y1): left, top, right, bottom.
using Pt = draw::placement::Pt;
using Box = draw::placement::Box;

// A font as the figure code asks for it: requested pixel size (the font
// takes its whole part, at least 6), family "serif"/"sans", weight
// "regular"/"bold"/"italic".
struct FontSpec {
    double size = 12.0;
    std::string family = "serif";
    std::string weight = "regular";
    bool operator==(const FontSpec&) const = default;
};

struct TextMetrics {
    double ascent = 0.0;   // ascender line above the baseline
    double descent = 0.0;  // descender line below the baseline
    double advance = 0.0;  // advance width of the text
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual TextMetrics metrics(const FontSpec& font, std::string_view text) const = 0;
};

// Metrics from the shared TrueType fonts (ui_tk::fonts::font).  The
// metrics measured are kept by (font, text) for the thread that measured
// them, whichever measurer asked, as a figure measures the same label at
// many places and each of its renders with a measurer of its own.
class FontMeasurer : public TextMeasurer {
public:
    TextMetrics metrics(const FontSpec& font, std::string_view text) const override;
};

struct PlacedText {
    double left = 0.0;
    double baseline = 0.0;
    Box box;
};

// Throws place_text's core::ValueError.
[[noreturn]] void bad_anchor();

// Where a text with metrics `m` goes when `anchor` lies at `at`.  Throws
// core::ValueError for an anchor outside the table above.
// (Inline: a crowded figure's leader searches ask it of millions of places.)
[[gnu::always_inline]] inline PlacedText place_text(const TextMetrics& m, Pt at, std::string_view anchor) {
    if (anchor.size() != 2) bad_anchor();
    PlacedText out;
    switch (anchor[0]) {
    case 'l': out.left = at.x; break;
    case 'm': out.left = at.x - m.advance / 2.0; break;
    case 'r': out.left = at.x - m.advance; break;
    default: bad_anchor();
    }
    switch (anchor[1]) {
    case 't':
    case 'a': out.baseline = at.y + m.ascent; break;
    case 'm': out.baseline = at.y + (m.ascent - m.descent) / 2.0; break;
    case 's': out.baseline = at.y; break;
    case 'b':
    case 'd': out.baseline = at.y - m.descent; break;
    default: bad_anchor();
    }
    out.box = Box{out.left, out.baseline - m.ascent, out.left + m.advance, out.baseline + m.descent};
    return out;
}

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const TextMeasurer& measurer() const = 0;

    // Every width below is in pixels; strokes are at least 1 px wide,
    // joined round with butt caps.
    virtual void line(Pt a, Pt b, Rgb color, double width) = 0;
    virtual void polyline(const std::vector<Pt>& points, Rgb color, double width) = 0;
    // A closed polygon, filled (non-zero winding) and/or outlined 1 px.
    virtual void polygon(const std::vector<Pt>& points, std::optional<Rgb> fill, std::optional<Rgb> outline) = 0;
    // A closed polygon filled with `fill` at `opacity` (0 to 1) over what
    // is drawn, so that it shows through; no outline.  A surface without
    // blending fills it opaque.
    virtual void wash(const std::vector<Pt>& points, Rgb fill, double opacity) {
        (void)opacity;
        polygon(points, fill, std::nullopt);
    }
    // Closed polygons washed as one: every point inside any of them takes
    // `fill` at `opacity` once, however many of them it lies in.  (Drawing
    // them together costs one fill, not one for each.)  A surface that
    // does not draw them together washes each in turn.
    virtual void washes(const std::vector<std::vector<Pt>>& polygons, Rgb fill, double opacity) {
        for (const std::vector<Pt>& p : polygons) wash(p, fill, opacity);
    }
    // The ellipse inscribed in `box`; its outline stays inside the box.
    virtual void ellipse(Box box, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) = 0;
    // Arc of the circle inscribed in `box` from screen angle `start` to
    // `end` (degrees, growing clockwise on screen).
    virtual void arc(Box box, double start_deg, double end_deg, Rgb color, double width) = 0;
    virtual void rectangle(Box box, Rgb fill) = 0;
    virtual void text(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font, Rgb color) = 0;
    // `text` turned a quarter turn counter-clockwise, read from its foot
    // up, with its middle (as anchor "mm" takes it) at `middle`: a value
    // standing along a steep member.
    virtual void text_turned(Pt middle, std::string_view text, const FontSpec& font, Rgb color) = 0;
    // Extends the surface downward to `new_height` rows of white.
    virtual void grow_height(int new_height) = 0;
    // A canvas holding what this one holds, to draw on further apart from
    // it; none where it cannot be copied (a surface that draws at once).
    virtual std::unique_ptr<Canvas> copy() const { return nullptr; }

    // The box of `text` drawn at `at` with `anchor`.
    Box text_box(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font) const;
    // The box of `text` drawn turned (text_turned) about `middle`: as tall
    // as its advance, as wide as from its ascender line to its descender
    // line.
    Box turned_text_box(Pt middle, std::string_view text, const FontSpec& font) const;
    double advance(std::string_view text, const FontSpec& font) const;
};

// Draws on an opaque RGB image (white at the start) through Cairo.
// Operations with a non-finite coordinate are dropped.
class CairoCanvas : public Canvas {
public:
    CairoCanvas(int width, int height);
    // One whose image has room below for growing to `room_height`: a
    // grow_height within it only opens the surface over more of the rows,
    // all white till then, where one beyond its image copies the image.
    CairoCanvas(int width, int height, int room_height);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    int width() const override;
    int height() const override;
    const TextMeasurer& measurer() const override { return measurer_; }
    void line(Pt a, Pt b, Rgb color, double width) override;
    void polyline(const std::vector<Pt>& points, Rgb color, double width) override;
    void polygon(const std::vector<Pt>& points, std::optional<Rgb> fill, std::optional<Rgb> outline) override;
    void wash(const std::vector<Pt>& points, Rgb fill, double opacity) override;
    void washes(const std::vector<std::vector<Pt>>& polygons, Rgb fill, double opacity) override;
    void ellipse(Box box, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) override;
    void arc(Box box, double start_deg, double end_deg, Rgb color, double width) override;
    void rectangle(Box box, Rgb fill) override;
    void text(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font, Rgb color) override;
    void text_turned(Pt middle, std::string_view text, const FontSpec& font, Rgb color) override;
    void grow_height(int new_height) override;

    // The drawn image.  Throws std::runtime_error when the drawing context
    // went into an error state (the image would be blank or partial).
    platform::gfx::RgbImage take_image();
    // The same image moved out rather than copied: the canvas is done with
    // and draws nothing more after it.
    platform::gfx::RgbImage release_image();

    // The underlying Cairo context, for drawing code that needs more.
    cairo_t* context() const { return cr_; }

private:
    void open();
    void close();
    void check() const;
    void source(Rgb c);
    // The image cut to the surface's rows, where it has room below.
    void fit_image();

    std::unique_ptr<platform::gfx::RgbImage> image_;
    int height_ = 0;  // the surface's rows: the image's first ones
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    FontMeasurer measurer_;
};

// A canvas that measures as a CairoCanvas does and keeps what is drawn on
// it, in order, to be drawn later on a CairoCanvas of its first size
// (`draw`): the image is then the one a CairoCanvas drawn on directly
// would hold.  A figure tried at several sizes is laid out on these, and
// only the drawing kept is painted.
class RecordedCanvas : public Canvas {
public:
    RecordedCanvas(int width, int height) : w_(width), h_(height), first_h_(height) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    const TextMeasurer& measurer() const override { return measurer_; }
    void line(Pt a, Pt b, Rgb color, double width) override;
    void polyline(const std::vector<Pt>& points, Rgb color, double width) override;
    void polygon(const std::vector<Pt>& points, std::optional<Rgb> fill, std::optional<Rgb> outline) override;
    void wash(const std::vector<Pt>& points, Rgb fill, double opacity) override;
    void washes(const std::vector<std::vector<Pt>>& polygons, Rgb fill, double opacity) override;
    void ellipse(Box box, std::optional<Rgb> fill, std::optional<Rgb> outline, double width) override;
    void arc(Box box, double start_deg, double end_deg, Rgb color, double width) override;
    void rectangle(Box box, Rgb fill) override;
    void text(Pt at, std::string_view anchor, std::string_view text, const FontSpec& font, Rgb color) override;
    void text_turned(Pt middle, std::string_view text, const FontSpec& font, Rgb color) override;
    void grow_height(int new_height) override;
    std::unique_ptr<Canvas> copy() const override { return std::make_unique<RecordedCanvas>(*this); }

    // The image of what was drawn (CairoCanvas::release_image).
    platform::gfx::RgbImage draw() const;

private:
    int w_, h_, first_h_;
    FontMeasurer measurer_;
    std::vector<std::function<void(CairoCanvas&)>> ops_;
};

}  // namespace ui_tk::figure_render
