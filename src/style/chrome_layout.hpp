// Geometry of the window chrome: the lengths that follow from the display
// scale `ui_k`, the stage strip's layout, shapes, hit boxes and compact mode,
// the common height of the ribbon pages and the width rules of the docked
// panels.  Tk-free: the Tk layer measures texts and icons and passes them in
// through small callables, then draws what these functions return.
//
// Every "round" here is to the nearest integer with ties to the even
// neighbour (core::num::round_half_even): 6 x 1.25 = 7.5 gives 8, 6 x 1.75 = 10.5
// gives 10.
//
//     auto len = style::chrome::chrome_lengths(1.25);  // slant 11, pad 8, gap 6
//     auto lay = style::chrome::stage_layout(false, len, measure, icon_width);
//     auto hit = style::chrome::hit_stage(style::chrome::stage_hitboxes(
//         style::chrome::paint_entries(lay, "Geometry", std::nullopt)), x);
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace style::chrome {

// ---- Display scale and the lengths it gives --------------------------------

// Screen pixels per inch divided by 96, never below 1.0; 1.0 when the query
// failed (std::nullopt) or gave no finite number.
double ui_k_from_dpi(std::optional<double> pixels_per_inch);

struct ChromeLengths {
    int slant = 9;           // round(9 ui_k): horizontal run of a tab's slanted edge
    int stage_pad = 6;       // round(6 ui_k): padding each side of a tab's content
    int icon_gap = 5;        // round(5 ui_k): gap between a tab's icon and text
    int min_tab_width = 48;  // round(48 ui_k)
    int strip_addend = 16;   // round(16 ui_k): added to the font's linespace
    friend bool operator==(const ChromeLengths&, const ChromeLengths&) = default;
};
ChromeLengths chrome_lengths(double ui_k);

// Height of the stage strip (and of its tabs' box): max(38, linespace +
// round(16 ui_k)).  The top bar is 4 pixels taller.
int strip_height(int linespace, double ui_k);
inline constexpr int TOPBAR_EXTRA = 4;

// Common height of the ribbon pages' canvases after a page is built: the
// largest of the current height, round(78 ui_k) and the inner frame's
// requested height + 2.  It only grows.
int common_page_height(int current, int inner_requested_height, double ui_k);

// ---- Stages and ribbon pages -----------------------------------------------

// Ribbon page names in notebook order (indices 0 to 5).
inline constexpr std::array<std::string_view, 6> PAGE_NAMES{
    "Geometry", "Create Loads", "Specifications", "Analysis and Design", "Settings", "Help"};
// Index of a ribbon page name, or std::nullopt.
std::optional<std::size_t> page_index(std::string_view page);

struct StageTab {
    std::string_view label;
    std::optional<std::string_view> target;  // ribbon page; none for "Project"
};
inline constexpr std::array<StageTab, 7> STAGE_TABS{{
    {"Project", std::nullopt},
    {"Geometry", "Geometry"},
    {"Loads", "Create Loads"},
    {"Specs", "Specifications"},
    {"Analysis & Results", "Analysis and Design"},
    {"Settings", "Settings"},
    {"Help", "Help"},
}};

// Text shown on a tab: "Analysis & Results" reads "Analysis" in compact
// mode; every other label is shown unchanged.
std::string_view stage_text(std::string_view label, bool compact);

// Stage label that is current by default for a ribbon page ("Loads" for
// "Create Loads").  Throws core::KeyError for a name that is not a page.
std::string_view default_stage_label(std::string_view page);

// Stage label to icon file name, in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> STAGE_ICON_NAMES{{
    {"Project", "project"},
    {"Geometry", "geometry"},
    {"Loads", "loads"},
    {"Specs", "specs"},
    {"Analysis & Results", "analysis"},
    {"Settings", "tools"},
    {"Help", "help"},
}};
// Icon size for a screen density: 24 from 140 pixels per inch up, else 16
// (96 when the density cannot be read).
int stage_icon_size(std::optional<double> pixels_per_inch);
// Relative path of a stage icon: "assets/icons/stage_tools_16.png".
std::string stage_icon_path(std::string_view icon_name, int size);

// Colours of the strip.
inline constexpr std::string_view STAGE_ACCENT = "#39718c";  // fill of the current tab (every page)
inline constexpr std::string_view TAB_FILL = "#27343b";
inline constexpr std::string_view TAB_OUTLINE = "#51616a";
inline constexpr std::string_view TAB_OUTLINE_SELECTED = "#8fa0a8";
inline constexpr std::string_view TAB_HIGHLIGHT = "#7b8a91";
inline constexpr std::string_view TAB_HIGHLIGHT_SELECTED = "#d5e2e7";
inline constexpr std::string_view TAB_TEXT = "#f6f8f9";
inline constexpr int STRIP_INITIAL_WIDTH = 390;

// ---- Stage strip layout ----------------------------------------------------

struct TabEntry {
    int left = 0;   // x of the upper-left corner and of the box's left end
    int width = 0;  // width of the bounding box
    std::string_view label;                  // always the full stage label
    std::string_view text;                   // text shown
    std::optional<std::string_view> target;  // ribbon page, none for "Project"
    std::optional<int> icon_width;           // none: text-only tab
};
struct StageLayout {
    std::vector<TabEntry> tabs;  // seven, in strip order
    int width = 0;               // total strip width
};

// Width in pixels of a text in the stage font.
using TextMeasure = std::function<int(std::string_view text)>;
// Width of a stage's icon, none when the stage has no usable icon.
using IconWidth = std::function<std::optional<int>(std::string_view label)>;

// Lays the seven tabs out from x = 1: width = max(min_tab_width, content +
// 2 (slant + stage_pad)), with content = text width (+ icon width +
// icon_gap); the next tab starts width - slant + 2 further right; the strip
// is the final x + 4 wide.  In compact mode `icon_width` is not consulted.
StageLayout stage_layout(bool compact, const ChromeLengths& lengths, const TextMeasure& measure,
                         const IconWidth& icon_width);

// Tab height and text line of a strip of height strip_h.
struct StripMetrics {
    int tab_height = 0;  // strip_h - 3
    int mid_y = 0;       // strip_h div 2 - 2
};
StripMetrics strip_metrics(int strip_h);

// Current stage label: the header when one is set (whatever its value), else
// default_stage_label(active_page).  The default is looked up first, so an
// unknown page throws core::KeyError even with a header.
std::string_view active_stage_label(std::string_view active_page, std::optional<std::string_view> header);

struct PaintEntry {
    int left = 0;
    int width = 0;
    std::string_view label;
    std::optional<std::string_view> target;
    std::string_view fill;
    std::string_view outline;
    std::string_view highlight;
    bool selected = false;
};
// One paint entry per tab; the current tab (label equal to the current stage
// label) is filled with the accent of the active page.
std::vector<PaintEntry> paint_entries(const StageLayout& layout, std::string_view active_page,
                                      std::optional<std::string_view> header);

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
// A tab's outline polygon and top highlight line, every coordinate and the
// line width multiplied by `scale` (4 for the supersampled painting, 1 for
// the plain canvas shapes).
struct TabShape {
    std::array<Point, 4> corners;  // upper left, upper right, lower right, lower left
    std::array<Point, 2> highlight;
    std::string_view fill;
    std::string_view outline;
    std::string_view highlight_colour;
    double line_width = 1;
};
std::vector<TabShape> tab_shapes(const std::vector<PaintEntry>& paints, int slant, int tab_height, int scale);

// Where a tab's icon (centre) and text (west anchor) go.
struct ContentPlacement {
    std::optional<Point> icon_centre;
    Point text_anchor;
};
ContentPlacement place_tab_content(const TabEntry& tab, int text_width, int icon_gap, int mid_y);

// ---- Hit boxes and compact mode ----------------------------------------------

struct Hitbox {
    int left = 0;
    int right = 0;  // left + width
    std::string_view label;
    std::optional<std::string_view> target;
};
std::vector<Hitbox> stage_hitboxes(const std::vector<PaintEntry>& paints);
// Index of the first hit box with left <= x <= right, so a click in the
// overlap of two neighbours picks the left tab; std::nullopt when none.
std::optional<std::size_t> hit_stage(const std::vector<Hitbox>& hitboxes, double x);

// Spare pixels the top bar keeps beside the full strip.
inline constexpr int COMPACT_MARGIN = 13;
// Compact mode for a top bar `available` pixels wide: std::nullopt (leave it
// as it is) while the bar is not laid out (<= 1), else available <
// full_strip_width + 13.
std::optional<bool> compact_for_width(int available, int full_strip_width);

// ---- Docked panels -------------------------------------------------------------

inline constexpr int DOCKED_PANEL_MINIMUM = 280;
inline constexpr int DOCKED_MINIMUM_CANVAS = 320;
// Width of a right-side docked panel: at most workspace - max(0, rail) -
// minimum_canvas (never below 1), at least min(minimum, that maximum).
int clamp_docked_panel_width(int requested, int workspace_width, int left_rail_width,
                             int minimum = DOCKED_PANEL_MINIMUM, int minimum_canvas = DOCKED_MINIMUM_CANVAS);

// What a docked panel's width change does: equal widths call the completion
// at once and leave the panel alone; otherwise the panel is configured to the
// end width in one step and the completion runs from the idle queue.
struct PanelWidthChange {
    std::optional<int> configure_width;  // the single width to set, none when unchanged
    bool complete_at_once = false;
    friend bool operator==(const PanelWidthChange&, const PanelWidthChange&) = default;
};
PanelWidthChange plan_panel_width_change(int start, int end);

// Wrap length of the Loads panel's hint for a container width.
inline constexpr int LOAD_HINT_INITIAL_WRAP = 330;
int load_hint_wraplength(int container_width);

}  // namespace style::chrome
