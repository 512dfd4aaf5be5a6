// The paged layout's page records and its text blocks: the page sizes,
// a page's image and hover regions, the painting's stop points and turns,
// and the blocks a page is made of (equations, spacing, text, notes,
// answers and checks).  paged_layout.hpp tells the whole.
#pragma once


#include "platform/gfx/gfx.hpp"
#include "platform/gfx/packed_image.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/gfx/truetype.hpp"
#include "solution/schema.hpp"
#include "utils/preferences.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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
// The room for blocks on a page `page_h` pixels high (at scale 1): the
// page less its margins and its footer (CONTENT_H on a Letter page).
constexpr double content_height(double page_h) { return page_h - 2 * MARGIN - 48; }
// The lowest page a layout takes: room for a few lines.
inline constexpr int MIN_PAGE_H = 2 * MARGIN + 48 + 96;
// The widest a figure is drawn: the page less half its side margins, so a
// crowded figure's own side margin lies over the page's and its outermost
// labels keep clear of the paper's edge.
inline constexpr int FIGURE_MAX_W = PAGE_W - MARGIN / 2;   // 768
// The tallest a document figure grows to leave no label out for room
// (and at most twice the height it asked for: figure_room).
inline constexpr int FIGURE_TALLEST = 720;
// The white a figure part keeps above and below its drawing where the
// blank rows of its drawing are left out (FigureBlock::trim_blank_rows).
inline constexpr int FIGURE_PAD = 10;
inline constexpr double PT = 1.3333333333333333;            // pixels per point
inline constexpr platform::gfx::Rgb8 INK{15, 23, 42};
inline constexpr platform::gfx::Rgb8 MUTED{71, 85, 105};
inline constexpr platform::gfx::Rgb8 SUB{30, 58, 95};
inline constexpr int INDENT = 24;
inline constexpr int NUMBER_W = 44;     // kept right of a numbered equation
inline constexpr double ALIGN_MAX = 0.45;
inline constexpr int CONT_INDENT = 36;  // continuation lines of a broken equation
inline constexpr int LINE_GAP = 4;      // between the lines of a broken equation

using Rgb = platform::gfx::Rgb8;
using FontPtr = std::shared_ptr<const platform::gfx::TrueTypeFont>;

// Pixel size of a font of `pt` points at scale s: int(pt·PT·s), multiplied
// in that order (14 pt at 1.5 is 27, not 28).
int page_px(double pt, double s);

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

struct Page;

namespace detail {
class PagePainting;
}

// The image of a page: a raster that blocks draw on, kept run-length
// packed once the page is finished (`pack`).  A finished Letter page at
// scale 2 holds some hundred kilobytes instead of 13.8 MB.  The image of a
// page from `layout` is deferred: it knows its size, and its pixels are
// painted on first need (`decode`, `raster`).
class PageImage {
public:
    PageImage(Image raster);  // NOLINT(google-explicit-constructor): Page{Image(w, h)}
    // A w × h image painted by `painting` when first needed.
    PageImage(int w, int h, std::shared_ptr<const detail::PagePainting> painting);

    int width() const { return width_; }
    int height() const { return height_; }
    // The drawable raster; a packed image is unpacked first, a deferred one
    // painted and copied first (the image then stands alone).
    Image& raster();
    // The pixels as a new image, packed or not; a deferred image is
    // painted first.
    Image decode() const;
    void pack();
    // True for a packed image and for a deferred one (which holds no raster).
    bool packed() const { return !raster_.has_value(); }
    // Bytes of pixel memory held now: a deferred image counts its painted
    // image once it is painted, nothing before.
    std::size_t memory_bytes() const;
    // The painting of a deferred image, else null.
    const detail::PagePainting* deferred() const { return deferred_.get(); }
    // The same, shared (for a painting made on another thread).
    std::shared_ptr<const detail::PagePainting> deferred_shared() const { return deferred_; }
    // The packed pixels of a packed image that is not deferred, else null.
    const platform::gfx::PackedImage* packed_pixels() const {
        return raster_.has_value() || deferred_ ? nullptr : &packed_;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::optional<Image> raster_;
    platform::gfx::PackedImage packed_;
    std::shared_ptr<const detail::PagePainting> deferred_;
};

// A page: what blocks draw on (`image`, `regions`, `sections`), or a page
// from `layout`, whose image is deferred and whose `regions` are empty:
// its painted image and hover regions are in `painted()`, while its
// `sections` (the sections whose headings it holds) and `section_tops`
// (the top of each such heading in page pixels) are known from the start.
struct Page {
    PageImage image;
    std::vector<Region> regions{};
    std::vector<std::string> sections{};
    std::vector<double> section_tops{};

    // The page as painted: for a page from `layout` its blocks and footer
    // drawn (on the first call, once at a time; any thread may
    // call, and a block's error, or LayoutCancelled when a PaintStop of the
    // calling thread asks, passes through, leaving the page unpainted);
    // for any other page the page itself (not owned: it lives as long as
    // this page).
    std::shared_ptr<const Page> painted() const;
    // Whether `painted()` returns without painting.
    bool is_painted() const;
    // Lets go of the painted page of a page from `layout` (whoever holds it
    // keeps it); the next `painted()` paints the page again, the same.
    void unpaint() const;
    // For one use, the pixels then let go (an export's sheet): a page from
    // `layout` not painted yet painted anew, its image left a raster (not
    // packed) and not kept, in turn with the other paintings as `painted()`
    // takes it; none for a page painted already or not from `layout`
    // (`painted()` serves those).  Errors and stops as for `painted()`.
    std::optional<Page> paint_once() const;
};

// Raised by `layout` when its `cancelled` callback answers true.
class LayoutCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "layout cancelled"; }
};

// While one lives on a thread, every page painting on that thread asks its
// `stop` (and that of each enclosing PaintStop) before each block and
// gives up with LayoutCancelled when one answers true; the page stays
// unpainted, to be painted whole by whoever asks next.  A worker that may
// be told to end holds one around its paintings, so a page of long
// figures holds it up by one block at most.
class PaintStop {
public:
    explicit PaintStop(std::function<bool()> stop);
    ~PaintStop();
    PaintStop(const PaintStop&) = delete;
    PaintStop& operator=(const PaintStop&) = delete;
    // Whether a PaintStop of this thread asks the painting to end.
    static bool requested();

private:
    std::function<bool()> stop_;
    const PaintStop* outer_;
};

// While one lives on a thread, that thread's page paintings go first: a
// painting on another thread that has not begun yet waits until every
// painting under one of these has ended, and a pagination waits between
// its units (up to 100 ms).  The
// viewer paints the pages the reader asked for under one, so they jump
// ahead of the pages an export or a prefetch has queued; a painting under
// way is not cut short by it.
class PaintFirst {
public:
    PaintFirst();
    ~PaintFirst();
    PaintFirst(const PaintFirst&) = delete;
    PaintFirst& operator=(const PaintFirst&) = delete;
    static bool active();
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
// plain-text image when no font set can typeset it.  Cached (2048 entries);
// never waits for RENDER_LOCK.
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
    // The group's equations: those it was given, or a run of them for a
    // piece of a split group (which shares them, never copies).
    std::span<const solution::schema::Equation> eqs() const { return eqs_; }

    // The image drawn for each equation at scale s (fitted to its room).
    std::vector<ImagePtr> images(double s) const;

    // The group cut between its equations so that the first piece fits
    // into `avail` pixels (at least one equation goes first, even when it
    // alone is taller); none when everything fits or there is one equation.
    // The pieces show their runs of this group's equations and know their
    // heights at s from this group: a long group broken page by page is
    // measured once, and neither its equations nor their heights are
    // copied for what is left at each page.
    std::optional<std::pair<std::unique_ptr<EquationGroup>, std::unique_ptr<EquationGroup>>> split(
        double s, double avail) const;

private:
    // The height of each equation's image at s, as the group's run of the
    // heights of the group it was split from (the whole's own for a group
    // not split).  The heights at the last scale asked are kept (not the
    // images: a long step's equations would hold many megabytes), so that
    // a group broken again and again across pages measures each equation
    // once, not once for every page.
    struct Heights {
        std::shared_ptr<const std::vector<double>> all;
        std::span<const double> run;
    };
    Heights heights(double s) const;

    struct Measured {
        std::mutex mutex;
        double scale = -1.0;
        std::shared_ptr<const std::vector<double>> heights;
        std::size_t first = 0;  // this group's first equation among `heights`
    };
    std::shared_ptr<const std::vector<solution::schema::Equation>> given_;
    std::span<const solution::schema::Equation> eqs_;
    std::shared_ptr<Measured> measured_ = std::make_shared<Measured>();
};

// ---------------------------------------------------------------------------
// Simple blocks

// Blank vertical space of `h` page pixels at scale 1.
class Spacer : public Block {
public:
    explicit Spacer(double h) : h(h) {}
    double height(double s) const override { return h * s; }
    void draw(Page&, double, double, double, const DrawContext*) const override {}
    double h;
};

// How a text block looks; the defaults are those of a plain paragraph.
struct TextStyle {
    double size_pt = 12;
    std::string weight = "regular";  // "regular", "bold", "italic"
    Rgb color = INK;
    double before = 0;  // page pixels at scale 1 above the first line
    double after = 4;   // ... below the last line
    double indent = 0;  // ... from the content column's left edge
    bool keep_with_next = false;
    std::string family = "sans";  // "sans" or "serif"
    std::string section{};        // the document section this heading opens
    std::string align = "left";   // "center" centres the lines; anything else is left
};

// Word-wrapped text: headings, paragraphs, list lines, captions.  A block
// with a section records it on its page with a "section" region.
class TextBlock : public Block {
public:
    static constexpr double LEADING = 1.32;  // line pitch in font sizes

    explicit TextBlock(std::string text, TextStyle style = {});

    // The font at scale s and the text wrapped to (CONTENT_W − indent)·s.
    std::pair<FontPtr, std::vector<std::string>> lines(double s) const;
    // The same lines as they are kept, not copied: the font, the lines
    // wrapped (shared by the block and the pieces it splits into) and this
    // block's run of them.
    struct LineRun {
        FontPtr font;
        std::shared_ptr<const std::vector<std::string>> all;
        std::span<const std::string> run;
    };
    LineRun line_run(double s) const;
    double height(double s) const override;
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override;
    // The block cut between its lines at s so that the first piece fits
    // into `avail` pixels, its lines as wrapped here, the space above with
    // the first piece and the space below with the second (which opens no
    // section); none when it all fits or not even its first line does.
    // The pieces show their runs of this block's lines and hold no text of
    // their own (`text` empty): a long text broken page by page is wrapped
    // once, and neither its text nor its lines are copied for what is left
    // at each page.  A piece measured at another scale, or changed, wraps
    // its lines joined at "\n" (or the text it is given).
    std::optional<std::pair<std::unique_ptr<TextBlock>, std::unique_ptr<TextBlock>>> split(double s,
                                                                                         double avail) const;

    std::string text;
    double size;
    std::string weight;
    Rgb color;
    double before;
    double after;
    double indent;
    std::string family;
    std::string section;
    std::string align;

private:
    // A piece's run of the lines of the block it was split from.
    struct Run {
        std::shared_ptr<const std::vector<std::string>> lines;
        std::size_t first = 0, count = 0;
    };
    // What a piece wraps when it is not measured as it was cut: its run's
    // lines joined at "\n" while its text is empty, else its text.
    std::string source() const;
    // The lines last wrapped and what they were wrapped from, so that a
    // block measured, split and drawn wraps its text once at a scale.  A
    // copy wraps its own (from its text, or a piece's from its run).
    struct Wrapped {
        Wrapped() = default;
        Wrapped(const Wrapped&) {}
        Wrapped& operator=(const Wrapped&) { return *this; }
        std::mutex lock;
        double s = -1.0, size = 0.0, indent = 0.0;
        std::string text, weight, family;
        FontPtr font;
        std::shared_ptr<const std::vector<std::string>> lines;
        std::size_t first = 0, count = 0;  // this block's run of `lines`
    };
    std::optional<Run> run_;
    mutable Wrapped wrapped_;
};

// Lines of `text` no wider than `width` where words allow: paragraphs at
// "\n", words at single spaces; a word wider than the width stands alone.
// Every paragraph gives at least one line.  Measures through `advance`.
std::vector<std::string> wrap(std::string_view text, const std::function<double(std::string_view)>& advance,
                              double width);
std::vector<std::string> wrap(std::string_view text, const platform::gfx::TrueTypeFont& font, double width);

// A muted italic remark with a grey bar in the indent.
class Note : public TextBlock {
public:
    explicit Note(std::string text);
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override;
};

// A step's answer, typeset and framed.
class AnswerBox : public Block {
public:
    explicit AnswerBox(std::string latex) : latex(std::move(latex)) {}
    // The equation image, shrunk once (never enlarged) to at most
    // (CONTENT_W − 2·INDENT − 16)·s wide and 64·s high.
    ImagePtr image(double s) const;
    double height(double s) const override;
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override;
    std::string latex;
};

// The verdict line of a check: a green tick and "Satisfied", or a red
// cross and "Not satisfied".
class CheckBlock : public Block {
public:
    explicit CheckBlock(bool ok) : ok(ok) {}
    double height(double s) const override { return 20 * s; }
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override;
    bool ok;
};

inline constexpr std::string_view SATISFIED = "Satisfied";
inline constexpr std::string_view NOT_SATISFIED = "Not satisfied";

}  // namespace ui_tk::paged_layout
