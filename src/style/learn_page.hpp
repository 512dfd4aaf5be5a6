// The Learn page's toolkit-free parts: its palette and call-out table, the
// reading page's text tags, the small rules of navigation, search marks and
// reflow, and the structure sketches drawn on an abstract canvas.  The page
// itself (widgets, chapters, search box) is learn_page_tk.
//
//     draw::TkCanvas ops(tk, canvas);
//     int h = style::learn_page::draw_figure(ops, spec, 620);   // 134 for a 6 m beam with dims
//     style::learn_page::inline_pieces("a **b** c");            // "a ", bold "b", " c"
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draw/canvas_ops.hpp"
#include "learn/book.hpp"

namespace style::learn_page {

// --- palette --------------------------------------------------------------------

namespace pal {
inline constexpr std::string_view ACCENT = "#2f6f73";
inline constexpr std::string_view INK = "#0f172a";
inline constexpr std::string_view MUTED = "#475569";
inline constexpr std::string_view BORDER = "#cbd5e1";
inline constexpr std::string_view BG = "#f1f5f9";
inline constexpr std::string_view CARD = "#ffffff";
inline constexpr std::string_view LOAD_RED = "#dc2626";
inline constexpr std::string_view MEMBER_INK = "#334155";
inline constexpr std::string_view EXAMPLE_BG = "#fbfaf6";
// Not in the shared group: the navigation bar and table headers, the
// selected contents row, the worked-example bar, the search marks.
inline constexpr std::string_view NAV_BG = "#e2e8f0";
inline constexpr std::string_view SELECTED = "#d9ecec";
inline constexpr std::string_view EXAMPLE_BAR = "#a16207";
inline constexpr std::string_view HIT = "#fef08a";
inline constexpr std::string_view HATCH = "#64748b";
inline constexpr std::string_view SUPPORT_FILL = "#e2e8f0";
}  // namespace pal

// A font of the page's one family, "Segoe UI": size in points and style
// ("", "bold" or "italic").
struct PageFont {
    int size = 11;
    std::string_view style;
    friend bool operator==(const PageFont&, const PageFont&) = default;
};
inline constexpr PageFont BODY{11, ""};

// --- call-outs -----------------------------------------------------------------

struct Callout {
    std::string_view kind, label, stripe, background;
};
inline constexpr std::array<Callout, 4> CALLOUTS{{
    {"note", "DISCUSSION", "#0e7490", "#ecfeff"},
    {"caution", "CAUTION", "#b45309", "#fffbeb"},
    {"app", "IN QUORVANE", "#4338ca", "#eef2ff"},
    {"ask", "PAUSE AND THINK", "#7c3aed", "#f5f3ff"},
}};
// The entry of a call-out kind; null for a kind that is not a call-out.
const Callout* callout(std::string_view kind) noexcept;
// The card's heading: "DISCUSSION · <title>" for a note, the label otherwise.
std::string callout_heading(const Callout& c, std::string_view note_title);

// --- reading page tags -----------------------------------------------------------

// One text tag: its options as Tk option/value pairs, and its font if any.
struct TagSpec {
    std::string_view name;
    std::optional<PageFont> font;
    std::vector<std::pair<std::string_view, std::string>> options;
};
// Every tag of the reading page in creation order (later tags win).
const std::vector<TagSpec>& text_tags();

// --- runs, search words, status and captions ------------------------------------

struct InlinePiece {
    std::string text;
    bool bold = false;
    friend bool operator==(const InlinePiece&, const InlinePiece&) = default;
};
// A paragraph's or step's run split at every "**": odd pieces bold, empty
// pieces dropped.
std::vector<InlinePiece> inline_pieces(std::string_view text);

// The words of a query that the reading page marks: white-space separated,
// two or more characters, in the order typed (repeats kept).
std::vector<std::string> highlight_words(std::string_view query);
// The query with leading and trailing white space removed.
std::string strip(std::string_view text);
// The line under the search box for `query` and the number of chapters found.
std::string search_status(std::string_view query, std::size_t hits);
inline constexpr std::string_view SEARCH_HINT = "Search, e.g. 'wind' or 'carry-over'";

// "<PART TITLE IN CAPITALS>  ·  CHAPTER <number>".
std::string kicker(std::string_view part_title, std::string_view number);
// Captions of Previous and Next; none: the first or last chapter.
std::string previous_caption(const ::learn::Section* previous);
std::string next_caption(const ::learn::Section* next);
std::string position_text(std::size_t index, std::size_t count);

// --- wheel and reflow ------------------------------------------------------------

// Lines to scroll for a wheel delta: -delta/120 truncated, at least one
// line in the wheel's direction (negative scrolls up).
int wheel_units(int delta) noexcept;
// The usable width of the reading page (its width less 76), or none below 200.
std::optional<int> content_width(int text_width) noexcept;
// Wrap length of a table cell in a table of `cols` columns.
int cell_wraplength(int width, int cols) noexcept;
// The column count of a "cell:N" kind; none for another kind.
std::optional<int> cell_columns(std::string_view kind) noexcept;
// The width a figure is drawn at, and whether a canvas `current` wide is
// drawn again for it.
int figure_target(int width) noexcept;
bool figure_needs_redraw(int current, int target) noexcept;

// --- structure sketches ------------------------------------------------------------

// Where a sketch puts its nodes at a given width.
struct FigureLayout {
    double scale = 0, ox = 0, min_x = 0, max_y = 0, span_x = 0, span_y = 0, bottom = 0;
    int height = 0;
    // Canvas point of a node (throws core::KeyError for an unknown name).
    std::array<double, 2> at(const ::learn::FigureSpec& spec, const std::string& name) const;
};
// Throws core::ValueError for a sketch without nodes.
FigureLayout figure_layout(const ::learn::FigureSpec& spec, int width);

using NodeAt = std::function<std::array<double, 2>(const std::string&)>;

// The node at the far end of the first member touching `name`; none when no
// member touches it.
std::optional<std::string> fixed_neighbour(const ::learn::FigureSpec& spec, const std::string& name);
// One support symbol at node `name`: a turned wall for "fixed", otherwise a
// triangle (with wheels for "roller") on hatched ground.
void draw_support(draw::CanvasOps& canvas, const ::learn::FigureSpec& spec, const std::string& name,
                  std::string_view kind, const NodeAt& at);
// Clears the canvas, draws the sketch fitted to `width` pixels and answers
// the height it needs (the caller sizes the canvas).
int draw_figure(draw::CanvasOps& canvas, const ::learn::FigureSpec& spec, int width);

}  // namespace style::learn_page
