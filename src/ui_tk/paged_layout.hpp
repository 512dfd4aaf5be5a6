// The paged layout: a worked-solution document becomes Letter-size page
// images, or pages of another sheet's proportions (LayoutOptions::
// page_height), a cover page, then the content pages with their footers,
// each with the hover regions and section keys the viewer reads.
//
//     auto pages = layout(doc, 1.5, {.cancelled = [&] { return gen != mine; }});
//     save_pdf(pages, "solution.pdf", 96 * 1.5);
//     RgbImage first = pages[1].image.decode();
//
// * `layout` reads the footer settings, then finds the page breaks under
//   RENDER_LOCK, taken unit by unit so that two layouts take turns;
//   `cancelled` is asked before the first unit and before each unit
//   and block and ends the run with LayoutCancelled.  `early_page` gets
//   the pages as they are laid out, before the last one.  It draws nothing:
//   each page keeps the blocks placed on it, its size and its section keys,
//   and is painted on first need (`Page::painted`, `page.image.decode()`),
//   once, from any thread, several pages at once on several threads;
//   `unpaint` lets go of the painting again.  A painted page keeps its image run-length packed and
//   decodes it on demand.
// * A document becomes units (`units`): lists of blocks meant to share a
//   page.  Blocks measure themselves (`height(s)`) and paint themselves
//   (`draw`) at any scale s; lengths are page pixels at scale 1 (96 per inch)
//   times s, font sizes int(pt·PT·s) pixels (`page_px`).
// * Tables (`TableBlock`) split across pages with their heading row
//   repeated, also again and again at the top of pages for a table longer
//   than a page; an equation group longer than a page breaks between its
//   equations; a figure taller than a page is shrunk.
// * Figures are drawn by the figure renderer through `figure_renderer()`;
//   tests put a stand-in there with `set_figure_renderer`.
//
// Equation images:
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
// RENDER_LOCK is a process-wide recursive mutex that the page layout holds
// while it places a unit; a page painting does not take it.  A typesetting takes it where it is free, but never waits for
// it: each typesetting is self-contained, so one on the user-interface
// thread goes ahead while a long layout holds the lock.
//
//     auto img = equation_image("\\sum F_y = 0", 1.5);
//     EquationGroup group(step.equations);
//     double h = group.height(s);  group.draw(page, MARGIN * s, y, s, nullptr);
#pragma once

#include "platform/gfx/gfx.hpp"
#include "platform/gfx/packed_image.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/gfx/truetype.hpp"
#include "solution/schema.hpp"
#include "ui_tk/paged_layout_figures.hpp"
#include "ui_tk/paged_layout_page.hpp"
#include "ui_tk/paged_layout_parts.hpp"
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

// ---------------------------------------------------------------------------
// Tables

// A ruled table: a shaded heading row, the body rows, bracket bars for a
// matrix, the caption below.  `table` is the document's table record
// ("columns", "rows", "caption", "width_frac", "matrix"), shared by the
// pieces of a split table; `rows` the rows this block shows.
class TableBlock : public Block {
public:
    explicit TableBlock(std::shared_ptr<const core::Value> table,
                        std::optional<std::vector<core::Value>> rows = std::nullopt, bool show_caption = true);

    struct Layout {
        std::vector<std::string> cols;  // heading texts
        std::vector<double> widths;     // column widths in pixels, at least one
        double row_h = 0.0;             // a row of one line, the heading row included
        double pitch = 0.0;             // from one line of a wrapped cell to the next
        FontPtr f;                      // body: serif regular
        FontPtr fb;                     // heading: serif bold
        // The lines of each cell, the heading row first, then this block's
        // rows: a text wider than its column wraps between words (a word
        // wider than the column between its characters); nothing is cut.
        std::vector<std::vector<std::vector<std::string>>> lines;
        // The height of each of those rows: row_h, and a pitch more for each
        // further line of its cell of most lines.
        std::vector<double> heights;
    };
    // The columns are measured over the record's rows (the block's own when
    // the record has none), so the pieces of a split table share their
    // widths: each column as wide as its widest text; when the table is
    // wider than the content column, the headings, numbers and short row
    // names keep their widths, the other text columns give up room, down to
    // their widest word where all fit so, and their cells wrap.
    Layout layout(double s) const;

    double height(double s) const override;
    // What must fit below a heading kept with the table: the heading row,
    // three rows and the spacing; the whole table (caption included) when
    // it has fewer than six rows, since it never splits with three rows on
    // either side then.
    double min_height(double s) const;
    // The rows that fit into `avail` pixels (at least two) and the rest,
    // which takes the caption and at least three rows (all of a table of
    // fewer), so that no page holds a lone row and the caption: rows fit
    // here go on with it as needed, as when the rows fit but the caption
    // does not; none when fewer than two rows stay or the whole table fits.
    virtual std::optional<std::pair<std::unique_ptr<TableBlock>, std::unique_ptr<TableBlock>>> split(
        double s, double avail) const;
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override;

    std::shared_ptr<const core::Value> table;
    // The block's rows: the record's, those it was given, or a run of
    // them for a piece of a split table (which shares them, never copies).
    std::span<const core::Value> rows;
    bool show_caption;

private:
    // A layout made once for a scale: the columns' (shared by the pieces
    // this block splits into, which measure the same record), and this
    // block's own with its rows' lines.  The pieces of a split table share
    // the layout of the block they were split from, each its run of its
    // rows from `first`, so that a break costs no more than its page's
    // rows.  `rows`, `table` and `show_caption` are not changed after the
    // first layout.
    struct Measured {
        std::mutex lock;
        double s = -1.0;
        std::shared_ptr<const Layout> layout;
        std::size_t first = 0;  // this block's first row among the layout's rows
    };
    struct Sized {
        std::shared_ptr<const Layout> layout;
        std::size_t first = 0;
        // The height of row r of the block (0 the heading row) and its lines.
        double height(std::size_t r) const { return layout->heights[r == 0 ? 0 : first + r]; }
        const std::vector<std::vector<std::string>>& lines(std::size_t r) const {
            return layout->lines[r == 0 ? 0 : first + r];
        }
    };
    std::shared_ptr<const Layout> columns(double s) const;
    Sized measured(double s) const;
    std::shared_ptr<const std::vector<core::Value>> given_rows_;
    // The caption, wrapped once for the table and the pieces it splits into.
    std::shared_ptr<const TextBlock> caption_;
    std::shared_ptr<Measured> columns_ = std::make_shared<Measured>();
    std::shared_ptr<Measured> own_ = std::make_shared<Measured>();
};

// Whether a unit that does not fit the `room` left on a page can begin
// there all the same: it holds a table, and its blocks up to that table
// with the table's first rows (min_height) fit, so the table is split to
// fill the page instead of the unit moving whole and leaving the foot
// blank.  `heights` are the blocks' heights at scale s.
bool table_can_begin(const std::vector<std::shared_ptr<Block>>& unit, const std::vector<double>& heights,
                     double room, double s);

// The blocks of one step table: the whole table when it has at most nine
// columns or is a matrix, else panels of at most eight value columns, each
// repeating the first column and captioned "Columns 1–8 of 20.".
std::vector<std::unique_ptr<TableBlock>> table_blocks(const core::Value& table);
// Those panels as tables (the whole table alone when it is not split), as
// the Word document sets them too.
std::vector<core::Value> table_panels(const core::Value& table);

// ---------------------------------------------------------------------------
// Document to pages

using Unit = std::vector<std::unique_ptr<Block>>;

// The document's units in reading order for an audience mode.  Figure
// records are shared with the document (the regions keep it alive).
std::vector<Unit> units(const solution::schema::DocumentPtr& doc, std::string_view mode);

// The same units one at a time, made as they are asked for, so that the
// first pages of a long document are laid out before the rest is read.
// `next` gives none after the last; an error of the document (no problem
// figure: core::KeyError) comes from the `next` that reaches it.
class DocumentUnits {
public:
    // core::ValueError for no document.
    DocumentUnits(solution::schema::DocumentPtr doc, std::string_view mode);
    std::optional<Unit> next();
    // The document's reading done so far, of `steps_total()`: every step
    // (shown in the mode or not) as it is read, counted one and one for each
    // of its equations and table rows, and the final answers, their tables'
    // rows as each table is handed out.
    // (Read on any thread: the bar's report may come from a helper.)
    std::int64_t steps_read() const { return steps_read_.load(std::memory_order_relaxed); }
    std::int64_t steps_total() const;

private:
    enum class Stage { problem, steps, done };
    std::atomic<std::int64_t> steps_read_{0};
    void more();
    void finals();
    void push_ready(Unit u, std::int64_t credit = 0);

    solution::schema::DocumentPtr doc_;
    std::string mode_;
    Stage stage_ = Stage::problem;
    std::deque<Unit> ready_;
    std::deque<std::int64_t> credits_;  // of each unit in ready_, added as it is handed out
    std::size_t section_ = 0;
    std::size_t step_ = 0;
    bool section_begun_ = false;
    std::unique_ptr<Block> heading_;
};

using FooterParts = utils::preferences::FooterParts;

// Footer texts: each given argument wins (an empty text or false too);
// the others come from the Settings; when those cannot be read at all,
// ("Quorvane", "", true).  Never fails.
FooterParts footer_settings(const solution::schema::SolutionDocument& doc,
                            const std::optional<std::string>& footer_left,
                            const std::optional<std::string>& footer_center, const std::optional<bool>& page_numbers);

struct LayoutOptions {
    std::optional<std::string> mode{};  // absent or empty: the document's own mode
    std::optional<std::string> footer_left{};
    std::function<bool()> cancelled{};
    std::optional<std::string> footer_center{};
    std::optional<bool> page_numbers{};
    // Called on the layout's thread while it runs, with the cover and then
    // each content page as soon as its place is settled, so a viewer can
    // show the first pages of a long document early.  The total is not
    // known yet: such a page's footer says "Page n" without it.  The pages
    // `layout` returns are the document's final pages all the same.
    std::function<void(const Page&)> early_page{};
    // Called on the layout's thread with the number of content pages laid
    // out so far, as each one's place is settled, and with the total at
    // the end: the progress a viewer shows.
    std::function<void(int)> progress{};
    // Called on the layout's thread or its helpers' (one at a time) with
    // the layout's work done so far of its whole (`done` of `total`, in
    // 1/WORK_SCALE of units: one unit for each step of the document read,
    // and each figure its `figure_work`, its drawing counted as it goes by
    // its stop points): a bar's measure that moves while a long figure is
    // drawn and no page is settled.  Called each time the work grows by a
    // five-thousandth of the whole or more, and with (total, total) once
    // the pages are known.  A helper whose figure has ended waits for a
    // call under way (each figure's end is shown before its thread draws
    // another): the call should be short.
    std::function<void(std::int64_t done, std::int64_t total)> work{};
    // The page's height in page pixels at scale 1 (at least MIN_PAGE_H);
    // its width is always PAGE_W.  A page for a sheet of other proportions
    // than Letter is as tall as the sheet's proportions make it: an A4
    // page is 816 × 1154.3, its page breaks set for that height.  The
    // page image is int(PAGE_W·s) × int(page_height·s).
    double page_height = PAGE_H;
};

// A figure's share of a document's work: its drawing takes longer the
// more its scene holds (joints, members, loads, labels: the entries of its
// lists, n), and more than in proportion, for each label is placed clear
// of the others: 1 + n·√n / 8 units.  Its drawing passes some stop points
// (PaintStop::requested) for each entry, some 8n in all.
struct FigureWork {
    std::int64_t share = 1;
    std::int64_t entries = 0;
};
FigureWork figure_work(const solution::schema::Figure& figure);
// The work of each of the `parts` parts of `figure`, known before they are
// made: that of a figure holding its share of the whole's entries.
FigureWork part_work(const solution::schema::Figure& figure, int parts);
// The work counted in 1/WORK_SCALE of a unit, so a long drawing's stop
// points each move its part.
inline constexpr std::int64_t WORK_SCALE = 1024;
// The part (in 1/WORK_SCALE) of a figure's drawing credited after
// `stops` of its stop points: share·t/(t + 8n), which grows with every
// stop point and stays short of the whole, however many stop points the
// drawing has (they are not known ahead).
inline std::int64_t drawing_part(const FigureWork& work, std::int64_t stops) {
    const double k = 8.0 * static_cast<double>(std::max<std::int64_t>(1, work.entries));
    const double t = static_cast<double>(std::max<std::int64_t>(0, stops));
    const auto part = static_cast<std::int64_t>(static_cast<double>(work.share * WORK_SCALE) * t / (t + k));
    return std::min(part, work.share * WORK_SCALE - 1);
}

// The cover page followed by the content pages.  Throws LayoutCancelled
// when `cancelled` answers true; any other error of a block or the cover
// passes through, with no pages.
std::vector<Page> layout(const solution::schema::DocumentPtr& doc, double scale = 1.0,
                         const LayoutOptions& options = {});

// The document information of a PDF; an empty entry is left out.  Each
// entry is written as core::text::interchange_text makes it.
struct PdfInfo {
    std::string title{};
    std::string author{};
};

// The bytes of one PDF of `count` pages: page k shows the image `sheet(k)`
// (asked for in page order, one at a time, so only one is held), w × h
// pixels becoming a page of w/dpi × h/dpi inches, each page its own size.
// Throws core::ValueError for no pages or a dpi that is not a positive
// number, std::runtime_error when a page cannot be compressed; an error of
// `sheet` passes through.
std::string pdf_bytes(std::size_t count, const std::function<Image(std::size_t)>& sheet, double dpi,
                      const PdfInfo& info = {});

// A page image as the PDF holds it: its size and its RGB samples
// run-length coded, then deflated (the filters RunLengthDecode, then
// FlateDecode, undo them); a pixel's unused top byte is not read.
// `pdf_image` makes one on any thread, so the pages of a long PDF can be
// compressed several at once; std::runtime_error when zlib fails.
struct PdfImage {
    int width = 0;
    int height = 0;
    std::string deflated;
};
PdfImage pdf_image(const Image& image);

// The same PdfImage made from the image's rows as they come, a band of
// BAND rows at a time (the last band the rows left), so the image is never
// held whole.  std::logic_error for a band of another size or `finish`
// before the last row; std::runtime_error when zlib fails.
class PdfImageStream {
public:
    static constexpr std::size_t BAND = 64;
    PdfImageStream(int width, int height);
    ~PdfImageStream();
    PdfImageStream(const PdfImageStream&) = delete;
    PdfImageStream& operator=(const PdfImageStream&) = delete;
    // `rows` rows of width() words each, from `words` on.
    void add(const std::uint32_t* words, std::size_t rows);
    PdfImage finish();

private:
    struct State;
    void deflate_band(const std::uint32_t* words, std::size_t rows);
    std::unique_ptr<State> state_;
    PdfImage out_;
    std::size_t rows_ = 0;
    bool finished_ = false;
};

// A PDF written page by page as its pages come, so a long document never
// needs to be held whole: each `add` hands the page's objects to `sink` at
// once, and only the objects' offsets are kept for the cross-reference
// table that `finish` writes with the page tree and the trailer.  The same
// bytes as `pdf_of_images` for the same pages.  core::ValueError for a dpi
// that is not a positive number, an empty page image or `finish` without a
// page; an error of `sink` passes through.
class PdfWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    PdfWriter(Sink sink, double dpi, const PdfInfo& info = {});
    // A page of the image's own size at the writer's dpi.
    void add(const PdfImage& page);
    // A page of sheet_w × sheet_h pixels at the writer's dpi that the image
    // covers whole (drawn at that size, whatever its own).
    void add(const PdfImage& page, int sheet_w, int sheet_h);
    void finish();
    std::size_t pages() const { return pages_; }

private:
    void begin(std::size_t id);
    void put(std::string_view bytes);

    Sink sink_;
    double points_ = 0.0;
    std::uint64_t at_ = 0;
    std::vector<std::uint64_t> offsets_;
    std::size_t pages_ = 0;
    bool finished_ = false;
};

// `pdf_bytes` of images already compressed: page k shows `page(k)` (asked
// for in page order, one at a time); the same errors.
std::string pdf_of_images(std::size_t count, const std::function<PdfImage(std::size_t)>& page, double dpi,
                          const PdfInfo& info = {});

// The pages as one PDF (pdf_bytes), written atomically; a page not painted
// before is painted for it and let go again.  Throws core::ValueError for an
// empty list or a dpi that is not a positive number, std::runtime_error
// when a page cannot be compressed and std::filesystem::filesystem_error
// when the file cannot be written; nothing is left at `path` then.
void save_pdf(const std::vector<Page>& pages, const std::filesystem::path& path, double dpi,
              const PdfInfo& info = {});

namespace detail {
// A Python-like truth value of a scene or table entry: false for none,
// null, false, zero, "" and an empty list or map.
bool truthy(const core::Value* v);

// UTF-8 text as code points (invalid bytes become U+FFFD) and back.
std::u32string code_points(std::string_view text);
std::string utf8(std::u32string_view text);

// `text` shortened for `room` pixels: while wider, its last two code points
// are dropped, trailing white space stripped (always with `strip_always`,
// else only when it did not end in "…") and "…" appended.  A lone "…" that
// is still too wide ends the shortening with "" (nothing is drawn).
std::string shorten(std::string_view text, double room, const std::function<double(std::string_view)>& advance,
                    bool strip_always = false);

// A table cell's text as lines no wider than `room` pixels: the text itself
// when it fits, else wrapped between words (`wrap`), a word wider than the
// room broken between its code points, at least one to a line.  Every
// code point of the text but the spaces wrapped at is on some line.
std::vector<std::string> cell_lines(std::string_view text, double room,
                                    const std::function<double(std::string_view)>& advance);

// True for a body cell drawn right-aligned: after "−" → "-", dropping the
// first "." and the first "-", every "×" and leading white space, it starts
// with a digit (any decimal or digit code point, superscripts included).
bool numeric_cell(std::string_view text);

// The units of a layout come from here, so tests can hand in fixed blocks.
using UnitSource = std::function<std::vector<Unit>()>;
// Or one at a time: the next unit, none after the last.
using UnitStream = std::function<std::optional<Unit>()>;

// `layout` with its units from `source` (called once, when the layout
// first asks for a unit, under RENDER_LOCK).
std::vector<Page> layout_with(const solution::schema::DocumentPtr& doc, double scale, const LayoutOptions& options,
                              const UnitSource& source);
// `layout` with its units asked for one at a time from `source`; its work
// (LayoutOptions::work) counts `read()` of `read_total` as read so far
// (none when not given) and the figures the layout settles.
std::vector<Page> layout_streamed(const solution::schema::DocumentPtr& doc, double scale,
                                  const LayoutOptions& options, const UnitStream& source,
                                  const std::function<std::int64_t()>& read = {}, std::int64_t read_total = 0);

// The painting of one page from `layout`: a function run on first need,
// on the thread that asks (pages are painted side by side, each once at a
// time), whose page is kept (and shared) until `forget`.  Two threads
// asking at once get the one painting.
class PagePainting {
public:
    // `paint(pack)` paints the page, its image packed when `pack` is true.
    explicit PagePainting(std::function<Page(bool pack)> paint);
    PagePainting(const PagePainting&) = delete;
    PagePainting& operator=(const PagePainting&) = delete;
    ~PagePainting();

    std::shared_ptr<const Page> page() const;
    // The page painted anew with its image unpacked, not kept (Page::paint_once).
    Page fresh() const;
    bool done() const;
    void forget() const;

private:
    const std::function<Page(bool)> paint_;
    mutable std::mutex slot_;  // guards page_ and under_way_; never held while painting
    mutable std::condition_variable painted_;
    mutable std::shared_ptr<const Page> page_;
    mutable bool under_way_ = false;  // a thread paints the page now
};

// A block placed on a page: drawn with its top at `y` (page pixels).
struct Placement {
    std::shared_ptr<const Block> block;
    double y = 0.0;
};

// What a content page needs to paint itself later.
struct PagePlan {
    std::vector<Placement> placed;
    std::vector<std::string> sections;
    std::vector<double> section_tops;
};

// Where the blocks of `units` go at scale `scale`: one plan per content
// page, in order.  A unit ending in a block that keeps with the next is
// laid out with the unit after it; a block that keeps with the next moves
// to a new page when it and what it keeps with do not fit; a figure unit
// that does not fit the rest of a page moves on, the figure at the size it
// settled to, unless no page holds the figure at that size with the blocks
// that keep with it: then it is drawn down to 80 % of its height where
// that makes it fit, else it moves.  `cancelled` is asked before
// each unit and each block (throws LayoutCancelled); `settled`, when given,
// gets each plan as soon as the next page is begun (all but the last).
// Holds RENDER_LOCK unit by unit, and lets a page painting that waits for
// it go first.  Draws nothing.
// Pages are `page_h` page pixels high at scale 1 (content_height(page_h)
// for the blocks).
std::vector<PagePlan> paginate(double scale, const std::function<bool()>& cancelled, std::vector<Unit> units,
                               const std::function<void(const PagePlan&)>& settled = {}, double page_h = PAGE_H);
// The same with the units asked for one at a time, as the layout reaches
// them (under RENDER_LOCK).  `first_page_first`: the first content page is
// handed out as soon as it is settled, and the pagination does no other
// work until then (else it reads ahead from the start while it waits for
// a figure: the first page waits for the last one's break all the same).
std::vector<PagePlan> paginate(double scale, const std::function<bool()>& cancelled, const UnitStream& units,
                               const std::function<void(const PagePlan&)>& settled = {}, double page_h = PAGE_H,
                               bool first_page_first = true);

// The block as a plain text block, else null (a note is not split: a
// piece of it would lose its bar).
const TextBlock* plain_text(const Block* b);

// The cover of `doc` at scale s, its painting deferred.
Page cover_of(const solution::schema::SolutionDocument& doc, double s, double page_h = PAGE_H);

// The page loop: places the units, breaks pages and gives each page the
// painting of its blocks and footer, and the cover; draws nothing.  Takes
// RENDER_LOCK unit by unit (paginate).  With `early_page`, hands out the
// cover (unless `handed_cover`, the cover handed out already, is given),
// then each content page once the next one is begun, before the total is
// known: its footer says "Page n" without the total.  The pages returned
// are painted with the total (those handed out are returned themselves
// where the footer shows no page numbers).
std::vector<Page> layout_pages(const solution::schema::SolutionDocument& doc, double scale,
                               const FooterParts& footer, const std::function<bool()>& cancelled,
                               const UnitStream& source, const std::function<void(const Page&)>& early_page = {},
                               const std::function<void(int)>& progress = {}, double page_h = PAGE_H,
                               std::optional<Page> handed_cover = std::nullopt);

// Keeps a page's raster that is done with for this thread's next blank
// page of the same size, which then need not be allocated (and its memory
// faulted in) again; one is kept a thread.
void recycle_raster(Image&& raster);

// Whether a page painting asked for first (PaintFirst) is under way now
// (a pagination lets it go first between its units).
bool painting_waits();

// Whether the figures are drawn by the program's renderer (no stand-in
// installed with set_figure_renderer).
bool program_draws_figures();


// How deep this thread holds RENDER_LOCK through a page painting or a
// pagination (a thread that holds it never waits for its turn).
int& render_lock_depth();

// The footer of content page n of `total`; "Page n" alone for a total
// of 0 (not known yet); the page is `page_h` page pixels high at scale 1.
void paint_footer(Page& page, int n, int total, const FooterParts& footer, double s, double page_h = PAGE_H);
// The font of the footer's own texts (left and centre, written in the
// Settings in any script) at scale s: the page font's family and size,
// drawn through Pango, so a character it lacks (Chinese, Japanese) comes
// from another installed font rather than showing as an empty box.
platform::gfx::Font footer_text_font(double s);

// Markup as plain text: UNICODE_TABLE, then "{", "}", "\", "_", "^" dropped.
std::string unicode(std::string_view src);
// One line of text in the serif font at 12 pt x scale on white.
Image text_image(std::string_view text, double scale);
// The terms of `tex`, cut before top-level "+" and "-" and after top-level
// commas (a term after a comma keeps the spacing that follows it).
std::vector<std::string> terms(std::string_view tex);
// `term` as a continuation line starts: without its leading spacing.
std::string line_start(const std::string& term);
// Typesets without the cache; safe on any thread.
ImagePtr typeset_equation(std::string_view tex, double scale, double size_pt, std::string_view color);

// The size of an equation's image in pixels and its number of lines.
struct EquationSize {
    int width = 0;
    int height = 0;
    int lines = 1;
};
// The size of text_image(text, scale), not drawn.
EquationSize text_image_size(std::string_view text, double scale);
// The size of typeset_equation's image, found without drawing; safe on any
// thread.
EquationSize typeset_size(std::string_view tex, double scale, double size_pt);
// The sizes of equation_image's and equation_block_image's images, found
// without drawing (cached).
EquationSize equation_size(std::string_view tex, double scale, double size_pt = 12.0);
EquationSize equation_block_size(std::string_view tex, double scale, double max_w, double size_pt = 12.0);
}  // namespace detail

}  // namespace ui_tk::paged_layout
