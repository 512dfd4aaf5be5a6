// The paged layout's shared pieces (page records, constants, block
// protocol, the render lock) and its equation images:
//
// * `equation_image` typesets one equation at a page scale into an opaque
//   RGB image on white, cached; markup that cannot be typeset comes back as
//   a one-line plain-text image instead of an error.
// * `equation_block_image` breaks a too-wide equation before its top-level
//   "+" and "-" onto indented continuation lines.
// * `EquationGroup` is the page block that stacks a step's equations, each
//   at the indent (never aligned on "="), numbered flush right, with one
//   hover region per equation.
//
// Images are shared, immutable values: std::shared_ptr<const RgbImage>.
// Every typesetting runs under RENDER_LOCK, a process-wide recursive mutex
// that the page layout also holds for a whole layout.
//
//     auto img = equation_image("\\sum F_y = 0", 1.5);
//     EquationGroup group(step.equations);
//     double h = group.height(s);  group.draw(page, MARGIN * s, y, s, nullptr);
#pragma once

#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui_tk::paged_layout {

using Image = platform::gfx::RgbImage;
using ImagePtr = std::shared_ptr<const Image>;

// Page geometry in page pixels at scale 1 (a Letter page at 96 px/in).
inline constexpr int PAGE_W = 816;
inline constexpr int PAGE_H = 1056;
inline constexpr int MARGIN = 96;
inline constexpr int CONTENT_W = PAGE_W - 2 * MARGIN;       // 624
inline constexpr int CONTENT_H = PAGE_H - 2 * MARGIN - 48;  // 816
inline constexpr double PT = 1.3333333333333333;            // pixels per point
inline constexpr platform::gfx::Rgb8 INK{15, 23, 42};
inline constexpr platform::gfx::Rgb8 MUTED{71, 85, 105};
inline constexpr platform::gfx::Rgb8 SUB{30, 58, 95};
inline constexpr int INDENT = 24;
inline constexpr int NUMBER_W = 44;     // kept right of a numbered equation
inline constexpr int CONT_INDENT = 36;  // continuation lines of a broken equation
inline constexpr int LINE_GAP = 4;      // between the lines of a broken equation

// Serialises page layouts and all typesetting; taken again by the thread
// that holds it.
inline std::recursive_mutex RENDER_LOCK;

// Plain-text stand-ins for markup, applied in order (so "\leftarrow" turns
// into an arrow before "\left" is removed).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 18> UNICODE_TABLE{{
    {"\\sum", "\u03A3"},
    {"\\Delta", "\u0394"},
    {"\\theta", "\u03B8"},
    {"\\psi", "\u03C8"},
    {"\\lambda", "\u03BB"},
    {"\\cdot", "\u00B7"},
    {"\\times", "\u00D7"},
    {"\\uparrow", "\u2191"},
    {"\\downarrow", "\u2193"},
    {"\\leftarrow", "\u2190"},
    {"\\rightarrow", "\u2192"},
    {"\\quad", "  "},
    {"\\,", " "},
    {"\\ ", " "},
    {"\\left", ""},
    {"\\right", ""},
    {"\\mathrm", ""},
    {"\\frac", ""},
}};

// One hover area of a page: bbox = (left, top, right, bottom) in page-image
// pixels, not rounded.
struct Region {
    std::array<double, 4> bbox{};
    std::string kind;  // "equation", "figure" or "section"
    std::vector<std::string> highlights{};
    std::shared_ptr<const solution::schema::Figure> figure{};
    std::string section{};
};

struct Page {
    Image image;
    std::vector<Region> regions{};
    std::vector<std::string> sections{};
};

// Carries nothing; the layout passes it to every block.
struct DrawContext {};

// A page block: `height(s)` is the vertical space in page pixels at scale
// s; `draw` paints onto page.image with the content column's left edge at
// x and the block's top at y, and records its regions.
class Block {
public:
    virtual ~Block() = default;
    virtual double height(double s) const = 0;
    virtual void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const = 0;
    bool keep_with_next = false;
};

// Typeset image of `tex` at page scale `scale` (96 x scale dpi), or the
// plain-text image when no font set can typeset it.  Cached (2048 entries).
ImagePtr equation_image(std::string_view tex, double scale, double size_pt = 12.0,
                        std::string_view color = "#0f172a");

// `tex` no wider than `max_w` where breaking before top-level signs allows;
// a broken image has info["lines"] >= 2.
ImagePtr equation_block_image(std::string_view tex, double scale, double max_w, double size_pt = 12.0);

class EquationGroup : public Block {
public:
    // `compact` is accepted for the layout's sake and changes nothing.
    explicit EquationGroup(std::vector<solution::schema::Equation> equations, bool compact = false);
    double height(double s) const override;
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override;
    const std::vector<solution::schema::Equation>& eqs() const { return eqs_; }

    // The image drawn for each equation at scale s (fitted to its room).
    std::vector<ImagePtr> images(double s) const;

private:
    std::vector<solution::schema::Equation> eqs_;
};

namespace detail {
// Markup as plain text: UNICODE_TABLE, then "{", "}", "\", "_", "^" dropped.
std::string unicode(std::string_view src);
// One line of text in the serif font at 12 pt x scale on white.
Image text_image(std::string_view text, double scale);
// The terms of `tex`, cut before top-level "+" and "-".
std::vector<std::string> terms(std::string_view tex);
// Typesets without the cache (the caller holds RENDER_LOCK).
ImagePtr typeset_equation(std::string_view tex, double scale, double size_pt, std::string_view color);
}  // namespace detail

}  // namespace ui_tk::paged_layout
