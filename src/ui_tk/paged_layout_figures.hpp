// The paged layout's figure blocks: a document's figure drawn on a page at
// the size it settles to, and the figures settled ahead of the pagination.
// paged_layout.hpp tells the whole.
#pragma once

#include "ui_tk/paged_layout_page.hpp"
#include "ui_tk/paged_layout_parts.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui_tk::paged_layout {

// ---------------------------------------------------------------------------
// Figures

// The figure renderer as the figure blocks call it: an RGB image of
// int(width·s) × int(height·s) pixels with the scene drawn and the listed
// elements highlighted.
using FigureRenderer = std::function<Image(const core::Value& scene, int width, int height, double s,
                                           const std::vector<std::string>& highlights)>;

// The renderer figure blocks use: figure_render::render unless another was
// set.  Set it before layouts run (tests put a stand-in here); an empty
// function restores the program's renderer.
void set_figure_renderer(FigureRenderer renderer);
FigureRenderer figure_renderer();

// The most height (base px) a figure asking for `h` may grow to.
int figure_room(int h);

// The image of a document's figure drawn `w` × `h` base pixels (times s)
// by the installed renderer: where that is the program's, a figure that
// would leave labels out for room there is drawn larger (up to max_w ×
// figure_room(h)), so the image may be larger than int(w·s) × int(h·s).
// For the DOCX pictures, whose size follows their image.
Image document_figure(const solution::schema::Figure& figure, int w, int h, double s, int max_w);

// The width a figure is drawn at, `w` base pixels, or FIGURE_MAX_W when at
// `w` × `h` its member-force diagram would leave values out for room.
int figure_width(const solution::schema::Figure& figure, int w, int h);

// (figure_parts and figure_part_count: paged_layout_parts.hpp.)

// A figure: rendered at `w()` × `h()` page pixels (times s), centred, with
// its caption below.  `w()` is CONTENT_W · width_frac, or FIGURE_MAX_W for a
// crowded member-force figure (figure_width); `h()` follows from the scene
// and `w()` (170 to 520 for a structure, 300 for a joint free body, 260
// without nodes).  Both are found when first asked, from the extent of the
// joints and the loads' stacks: making a block reads nothing of the scene,
// and a scene's error (a joint without "y") comes from there.  The size
// is settled (`settle(s)`, which the layout's first `height(s)` asks for;
// a layout settles the document's figures ahead, side by side on helper
// threads, detail::settled_ahead): with the program's renderer, the
// figure is drawn at `w()` × `h()` and scale s, and one that would leave
// labels out for room there grows (figure_render::render_grown, up to
// FIGURE_MAX_W × figure_room); `w()` × `h()` is the size drawn from then
// on, and the drawing is kept for the first painting at that scale: as
// drawn, painted then (figure_render::layout_grown), or, for a part that
// leaves its blank rows out, painted at once and packed; a figure laid
// out as one whose block settled before it (detail::twin_size) takes that
// one's size, its own drawing laid out by an idle helper of the layout or
// by its painting.  A stand-in renderer's figure keeps its size.  The layout may
// lower the height (`set_h`), which then stays.  A part of a figure drawn
// in parts (`trim_blank_rows`, figure_parts) takes on its page only the
// rows its drawing fills, FIGURE_PAD above and below: the rows of white
// its settled drawing leaves above and below what it draws (the room a
// part keeps for loads or values it does not have) are left out, the
// drawing itself neither smaller nor moved against its caption, so that
// parts share a page where they fit at the size they are drawn.  Safe to
// use from several threads.
class FigureBlock : public Block {
public:
    explicit FigureBlock(std::shared_ptr<const solution::schema::Figure> figure, double width_frac = 0.92);
    double height(double s) const override;
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override;
    int w() const;
    // The height the figure is drawn at; the page shows shown_h() of it.
    int h() const;
    // h() less the blank rows left out above and below (all of it until
    // the block settles, or where it does not trim).
    int shown_h() const;
    void set_h(int h);
    void settle(double s) const;
    // Leaves the blank rows of its settled drawing out (set before it
    // settles).
    void trim_blank_rows();
    // The size a block of `figure` (at the usual width) asks for before
    // it settles.
    static std::pair<int, int> first_size(const solution::schema::Figure& figure);

    std::shared_ptr<const solution::schema::Figure> figure;

private:
    void measure() const;  // under mutex_

    struct Kept {
        double s;
        // The drawing, packed; or (none) what paints it when first asked.
        std::optional<platform::gfx::PackedImage> image;
        std::function<platform::gfx::RgbImage()> paint;
    };
    int base_w_;
    bool trims_ = false;
    mutable std::mutex mutex_;
    // The base px of the drawing left out above and below it (trims_).
    mutable int top_ = 0, bottom_ = 0;
    mutable std::optional<int> w_;
    mutable std::optional<int> h_;
    mutable bool grown_ = false;  // its size is settled: grown or set
    mutable std::unique_ptr<Kept> kept_;
};

namespace detail {

// A figure's settled size (page px at scale 1) and its drawing at that
// size, packed (FigureBlock::settle); no drawing where its scene cannot be
// read (drawing it reports the fault).
struct SettledFigure {
    int w = 0;
    int h = 0;
    std::optional<platform::gfx::PackedImage> image;
    // The rows of white above and below what the drawing draws (image px).
    int blank_top = 0, blank_bottom = 0;
    // Settled with its painting left for later (settle_figure): what
    // paints the same drawing, with no `image` and no blank rows known.
    std::function<platform::gfx::RgbImage()> paint;
    // What runs the rounds of the drawing's making that were left for
    // later (figure_render::GrownDrawing::finish: they move labels, never
    // the size), which `paint` runs too where they have not run; empty
    // where none are left.
    std::function<void()> finish;
};
// The rows of white at the top and at the foot of `image` (both its height
// for an image all white).
std::pair<int, int> blank_rows(const Image& image);
// Draws the figure asked at w × h (times s) as a page does, growing where
// it would leave labels out for room; painted now (its blank rows known)
// with `paint_now`, else only laid out, its painting kept for the page
// that shows it.
// `left_out`, if given, is told how many labels the drawing still leaves
// out for room (none for a scene that cannot be read).
SettledFigure settle_figure(const solution::schema::Figure& figure, int w, int h, double s, bool paint_now = true,
                            std::int64_t* left_out = nullptr);
// The scale a figure's whole is tried at (whole_holds_labels): the PDF's.
inline constexpr double WHOLE_TRIAL_SCALE = 2.0;
// whole_holds_labels for a layout at WHOLE_TRIAL_SCALE, which draws a
// figure kept whole at its first size as the trial does: the trial is
// made as that layout's settle_figure (its painting left for the page),
// and `settled` given the drawing when the trial was drawn here (none
// where the answer was kept from before, or the figure is not tried).
bool whole_holds_labels_settled(const solution::schema::Figure& figure, int parts,
                                std::optional<SettledFigure>& settled);
// Told on the drawing's thread as each document figure the program's
// renderer draws (settle_figure, document_figure) begins (false) and ends
// (true): what a test measures an export's progress against.  Set it
// before the drawings run; an empty function removes it.
void set_figure_drawing_hook(std::function<void(const solution::schema::Figure&, bool done)> hook);
// What the layout running on this thread settled ahead for a block of
// `figure` asked at w × h and scale s (layout_streamed settles the
// document's figures ahead on helper threads); none where the block is to
// settle itself.
std::optional<SettledFigure> settled_ahead(const solution::schema::Figure& figure, int w, int h, double s);
// The size a block of `figure` asked at w × h and scale s settles to
// where the layout running on this thread has it already: a figure laid
// out as one before it, which differs from it only in the members it
// draws faded, settles at the size that one's block settled to when
// asked alike (settled_as).  None where the block is to settle itself.
std::optional<std::pair<int, int>> twin_size(const solution::schema::Figure& figure, int w, int h, double s);
// Tells the layout running on this thread that a block of `figure` asked
// at w × h and scale s settled to settled_w × settled_h.
void settled_as(const solution::schema::Figure& figure, int w, int h, double s, int settled_w, int settled_h);
// Hands a settled figure's rounds left for later (SettledFigure::finish)
// to the helpers of the layout running on this thread, which run them
// when they have no figure to settle; the painting runs those still left.
// Nothing where no layout runs here or `finish` is empty.
void finish_ahead(std::function<void()> finish);
// Work the pagination on this thread does while it waits for a figure a
// helper draws: one piece at a time, true where there was one (the units
// after the figure read and their words measured, paginate).  Never while
// the units are being read (a figure's parts waiting for its trial).
// While a piece runs, the parts of a figure whose trial is not made are
// not waited for: PartsNotReady is thrown instead, before anything of the
// figure's step is read.  A WaitWork lives on the pagination's thread for
// the pagination's time.
class WaitWork {
public:
    explicit WaitWork(std::function<bool()> piece);
    ~WaitWork();
    WaitWork(const WaitWork&) = delete;
    WaitWork& operator=(const WaitWork&) = delete;
    // One piece of the work of this thread's WaitWork, if any; false where
    // there is none, or one is running already.
    static bool run_piece();
    // Whether a piece runs on this thread now.
    static bool running();

private:
    std::function<bool()> piece_;
    WaitWork* outer_;
    bool running_ = false;
};
struct PartsNotReady {};
// Whether a pagination reads ahead while it waits (WaitWork): on unless a
// test turns it off, to lay a document out both ways and compare.
void set_pagination_reads_ahead(bool on);
bool pagination_reads_ahead();
// Whether a layout's helpers paint its cover and its first content page's
// blocks ahead (layout_pages): on unless a test turns it off.
void set_first_pages_painted_ahead(bool on);
bool first_pages_painted_ahead();
// Whether a layout's trials and the figures its pagination comes to next
// hand the larger sizes they are likely to try to spare threads, drawn
// there side by side (figure_render::TriesAhead): on unless a test turns
// it off.
void set_tries_drawn_ahead(bool on);
bool tries_drawn_ahead();
// Whether a layout settles a figure laid out as one before it at that
// one's size (twin_size) rather than draw it to find its own: on unless a
// test turns it off.
void set_twins_settled_alike(bool on);
bool twins_settled_alike();

}  // namespace detail

}  // namespace ui_tk::paged_layout
