// The arithmetic of the solution viewer, free of Tk: zoom steps and bounds,
// where the page sheets go on the canvas, which sheets are in view, which
// contents entry the reading position has reached, and the texts the
// viewer shows for them.  The window itself is in solution_viewer_tk.hpp.
//
//     double z = step_zoom(0.75, +1);          // 112 % -> 120 %: 0.8
//     auto placed = place_sheets(sizes, 1000); // offsets and scroll region
//     page_label(3, 9);                        // "Page 3 of 8"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.hpp"

namespace ui_tk::solution_viewer {

// Pages are laid out at this scale; a zoom of 1/BASE_SCALE shows them at
// their 96-dpi size (100 %).
inline constexpr double BASE_SCALE = 1.5;
inline constexpr double ZOOM_MIN = 0.5 / BASE_SCALE;  // 50 %
inline constexpr double ZOOM_MAX = 2.0 / BASE_SCALE;  // 200 %
inline constexpr int ZOOM_DEBOUNCE_MS = 150;

struct Size {
    int w = 0;
    int h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The zoom kept within [ZOOM_MIN, ZOOM_MAX].
double clamp_zoom(double zoom);
// The shown percentage: zoom x 150, halves to the even integer (0.75 -> 112).
int zoom_percent(double zoom);
// The zoom of the next multiple of 10 % above (direction > 0) or below the
// shown percentage rounded to three decimals; not yet clamped.
double step_zoom(double zoom, int direction);
// The zoom that fits the first page (`page_width` pixels at the layout
// scale) into a canvas `canvas_width` wide with 20 px each side, at least
// 300 px wide; not yet clamped.
double fit_width(int canvas_width, int page_width);
// Drawn size of a page image at `zoom`: each side truncated.
Size page_size(int width, int height, double zoom);

// The column of sheets: 16 px above the first, 18 px under each; each
// centred in the canvas width but never closer than 16 px to the left.
struct Placement {
    std::vector<Point> offsets;
    int scroll_width = 0;
    int scroll_height = 0;
};
Placement place_sheets(const std::vector<Size>& sizes, int canvas_width);
// Indices of the sheets touching [top, top + max(1, height)], edges included.
std::vector<int> visible_pages(const std::vector<Point>& offsets, const std::vector<Size>& sizes, double top,
                               int height);

// Which pages hold photos.  A document of at most SMALL_DOCUMENT_PAGES pages
// has every page converted while idle; a longer one only the pages within
// AHEAD_PAGES of those in view, and it lets go of the photos of pages more
// than KEPT_PAGES away, so its memory does not grow with its length.
inline constexpr int SMALL_DOCUMENT_PAGES = 60;
inline constexpr int AHEAD_PAGES = 3;
inline constexpr int KEPT_PAGES = 8;
// The pages from first − reach to last + reach (within 0 … count − 1):
// first to last, then outwards, the page after before the page before at
// each distance.  Empty when first > last.
std::vector<int> pages_near(int first, int last, int reach, int count);

// A contents entry's heading position: page index and y in layout pixels.
using NavPosition = std::pair<int, double>;
// The last entry whose heading is at or above `viewport_top`; 0 when none
// is yet, none for no entries.
std::optional<int> active_contents_at_scroll(const std::vector<NavPosition>& nav_positions,
                                             const std::vector<Point>& page_offsets, double zoom,
                                             double viewport_top);
// The last entry whose page is at or before `page_index`; 0 when none,
// none for no entries.
std::optional<int> active_contents_index(const std::vector<int>& nav_targets, int page_index);
// The page whose sheet top is the last at or above the reading line.
int current_page_index(const std::vector<Point>& page_offsets, double reading_line);
// "Cover page" for index 0, otherwise "Page <index> of <count - 1>".
std::string page_label(int index, int count);
// A contents entry: the heading without "STEP " and with " — " as two
// blanks; without a heading "Problem", "Final Answers" or the key itself.
std::string contents_title(const std::optional<std::string>& heading, std::string_view key);
// The waiting text of the detailed tab after `ticks` polls.
std::string progress_text(int ticks);
// What the poll after `ticks` unanswered polls (100 ms apart) writes on the
// canvas: the progress text every fifth poll while no pages are shown,
// otherwise nothing.
std::optional<std::string> progress_update(int ticks, bool pages_shown);

// The widths of the detailed tab's two panes on a screen of
// `pixels_per_inch`: scaled by the screen's resolution over 96 dpi, never
// by less than 1 (an unreadable resolution counts as 96).
struct DetailPanes {
    double factor = 1.0;
    int contents_width = 270;
    int contents_min = 200;
    int pages_min = 300;
    friend bool operator==(const DetailPanes&, const DetailPanes&) = default;
};
DetailPanes detail_panes(double pixels_per_inch);

// The notes the analysis method left for the student in its result record
// (entry "notes", a list): each entry as text, blank ones dropped, in
// order.  Anything else (no record, no list) gives none.
std::vector<std::string> method_notes(const core::Value& record);
// The text of the notes strip: each note after "ℹ Note: ", one a line.
std::string notes_text(const std::vector<std::string>& notes);

// The quiz tab shows every page fitted to the canvas width at once.
struct QuizPlacement {
    double scale = 0;
    std::vector<Size> sizes;
    Placement placement;
    int width = 0;  // canvas width used (at least 300)
};
QuizPlacement quiz_placement(int canvas_width, const std::vector<Size>& image_sizes);

}  // namespace ui_tk::solution_viewer
