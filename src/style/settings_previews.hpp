// The Settings page's pure parts: the page palette, the two live colour
// previews as lists of drawing items, the tint and shade of diagram colours,
// the colour reader of the form and the form's text rules.  No UI toolkit:
// style/settings_tk.cpp turns the item lists into canvas items.
//
//     auto col = [&](std::string_view s, std::string_view k) { return form_colour(text_of(s, k), s, k); };
//     Preview p = canvas_preview(canvas_width, col, dashed);   // p.background, p.items
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace style::settings {

// ---------------------------------------------------------------------------
// Page palette

namespace pal {
inline constexpr std::string_view ACCENT = "#1e3a5f";       // field focus ring, header band
inline constexpr std::string_view ACCENT_DARK = "#172e4b";  // card titles
inline constexpr std::string_view BG = "#f1f5f9";           // page and tab background
inline constexpr std::string_view CARD = "#ffffff";         // card face
inline constexpr std::string_view BORDER = "#cbd5e1";       // card border
inline constexpr std::string_view INK = "#1f2937";          // body text
inline constexpr std::string_view MUTED = "#475569";        // subtitles, hints, neutral status
inline constexpr std::string_view ERROR = "#b91c1c";        // refused field, failed save
inline constexpr std::string_view OK = "#166534";           // saved
inline constexpr std::string_view FIELD_RING = "#94a3b8";   // field border without focus
inline constexpr std::string_view BAR = "#e2e8f0";          // action bar, header subtitle text
inline constexpr std::string_view FOOTER_STRIP = "#f8fafc"; // footer preview
}  // namespace pal

// ---------------------------------------------------------------------------
// Previews

// One canvas item.  Colours are "#rrggbb" texts; an empty `fill` or
// `outline` is written as the empty option (no fill, no outline).
struct PreviewItem {
    enum class Kind { Line, Polygon, Rectangle, Text };
    Kind kind = Kind::Line;
    std::vector<double> coords;
    std::string fill;     // line colour, polygon fill, text colour
    std::string outline;  // polygons and rectangles
    double width = 1.0;
    bool arrow_last = false;
    bool smooth = false;
    bool dashed = false;  // dash pattern 4 drawn, 3 left out
    std::string text;
    std::string anchor;   // texts: "center" or "w"
    int font_size = 8;
    bool bold = false;
};

struct Preview {
    std::string background;  // empty: leave the canvas background alone
    std::vector<PreviewItem> items;
};

// The colour to draw for section/key.
using ColourFn = std::function<std::string(std::string_view section, std::string_view key)>;

// The drafting canvas sample at the canvas's reported width.
Preview canvas_preview(int width, const ColourFn& col, bool crosshair_dashed);
// The diagram sample (moment and shear strips, deflected shape, two arrows):
// always 58 items.
Preview diagram_preview(int width, const ColourFn& col);

// Light tint of a colour: each channel c -> int(255 - (255 - c) * strength).
std::string fill_of(std::string_view colour, double strength = 0.28);
// Darkened colour: each channel c -> int(c * 0.78).
std::string darker(std::string_view colour);

// ---------------------------------------------------------------------------
// Form rules

// Surrounding white space removed.
std::string trimmed(std::string_view text);
// Every run of white space one blank, ends trimmed.
std::string collapsed(std::string_view text);

// The colour a form field stands for: the trimmed text, case kept, when it
// is a valid colour, else the key's built-in default.
std::string form_colour(std::string_view text, std::string_view section, std::string_view key);

// A preference value as the form shows it: booleans "1"/"0", numbers in the
// general format with six significant digits, texts unchanged.
std::string form_text(const core::Value& value);

// The notebook tab that shows a section's fields.
std::string tab_of_section(std::string_view section);

// Whether the form differs from the saved preferences: the normalised form
// against `saved`, or else the trimmed title field against the project's
// title.
bool has_unsaved_changes(const core::Value& form, const core::Value& saved, std::string_view title_field,
                         std::string_view project_title);

}  // namespace style::settings
