// The cover page of a laid-out worked solution, and its artwork.
//
//     auto info = cover_info(doc);                  // method, structure, date, ...
//     draw_cover(page, 1.5, info, 816, 1056, 96);   // page: white RgbImage
//
// * `cover_info` collects the cover texts: the document's own cover
//   entries, else the method and structure from the title (split at its
//   first em dash), today's date with English month names in any locale, an
//   empty name, and the subtitle by the document's style.
// * `draw_cover` paints bands, the brand mark, "STRUCTURAL ANALYSIS", the
//   subtitle, a rule, four detail lines (a too long value ends in "…"), the
//   footer and a faint frame drawing in the lower right corner.
// * `brand_mark` is the program icon beside the word "QUORVANE" on a
//   transparent image; without a readable icon it is the word alone.
//
// Lengths are base pixels (96 per inch) times the scale s.  Nothing here
// keeps state or takes a lock; it runs inside the page layout and the
// exporters alike.
#pragma once

#include "core/ordered_map.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/gfx/rgb_painter.hpp"
#include "solution/schema.hpp"

#include <ctime>
#include <string>
#include <string_view>

namespace ui_tk::cover_page {

using Rgb = platform::gfx::Rgb8;

inline constexpr Rgb NAVY{15, 35, 66};
inline constexpr Rgb BLUE{37, 99, 235};
inline constexpr Rgb INK{15, 23, 42};
inline constexpr Rgb MUTED{100, 116, 139};
inline constexpr Rgb RULE{148, 163, 184};
inline constexpr Rgb FRAME{203, 213, 225};
inline constexpr Rgb VALUE{30, 41, 59};  // the detail values

inline constexpr std::string_view HEADING = "STRUCTURAL ANALYSIS";
inline constexpr std::string_view DETAILED_SUBTITLE = "Detailed Solution";
inline constexpr std::string_view QUIZ_SUBTITLE = "Quiz-Type Solution (answers without explanations)";
inline constexpr std::string_view FOOTER = "Prepared with Quorvane";
inline constexpr std::string_view WORD = "QUORVANE";
inline constexpr std::string_view ICON = "assets/qvn_icon.png";

// Cover texts by key: "method", "structure", "date", "name", "subtitle".
using CoverInfo = core::OrderedMap<std::string, std::string>;

// The cover texts of `doc` for the local date of today.
CoverInfo cover_info(const solution::schema::SolutionDocument& doc);
// The same for the given local date.
CoverInfo cover_info(const solution::schema::SolutionDocument& doc, const std::tm& today);

// Paints the cover on `page`, a white image of int(page_w·s) × int(page_h·s).
void draw_cover(platform::gfx::RgbImage& page, double s, const CoverInfo& info, int page_w, double page_h,
                int margin);

// The brand mark max(16, height_px) pixels high on a transparent image.
platform::gfx::Image brand_mark(int height_px);

// The 3-bay, 4-storey frame drawing in the box (x0, y0, w, h); s sets the
// line width.
void frame_art(platform::gfx::RgbPainter& d, double x0, double y0, double w, double h, double s);

namespace detail {
// "%B %d, %Y" in English with the day's leading zero dropped: "March 5, 2025".
std::string english_date(const std::tm& date);
// The mark with the icon file at `icon` (any failure: no icon).
platform::gfx::Image brand_mark(int height_px, const std::string& icon);
}  // namespace detail

}  // namespace ui_tk::cover_page
