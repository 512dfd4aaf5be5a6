#include "style/chrome_layout.hpp"

#include <algorithm>
#include <cmath>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace style::chrome {

namespace {

int scaled(double base, double ui_k) { return static_cast<int>(core::num::round_half_even(base * ui_k)); }

// Floored integer division (the "div" of the layout rules).
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

double ui_k_from_dpi(std::optional<double> pixels_per_inch) {
    if (!pixels_per_inch || !std::isfinite(*pixels_per_inch)) return 1.0;
    return std::max(1.0, *pixels_per_inch / 96.0);
}

ChromeLengths chrome_lengths(double ui_k) {
    return {scaled(9, ui_k), scaled(6, ui_k), scaled(5, ui_k), scaled(48, ui_k), scaled(16, ui_k)};
}

int strip_height(int linespace, double ui_k) { return std::max(38, linespace + scaled(16, ui_k)); }

int common_page_height(int current, int inner_requested_height, double ui_k) {
    return std::max({current, scaled(78, ui_k), inner_requested_height + 2});
}

std::optional<std::size_t> page_index(std::string_view page) {
    for (std::size_t i = 0; i < PAGE_NAMES.size(); ++i)
        if (PAGE_NAMES[i] == page) return i;
    return std::nullopt;
}

std::string_view stage_text(std::string_view label, bool compact) {
    if (compact && label == "Analysis & Results") return "Analysis";
    return label;
}

std::string_view default_stage_label(std::string_view page) {
    for (const StageTab& tab : STAGE_TABS)
        if (tab.target && *tab.target == page) return tab.label;
    throw core::KeyError("not a ribbon page: " + std::string(page));
}

int stage_icon_size(std::optional<double> pixels_per_inch) {
    const double dpi = pixels_per_inch.value_or(96.0);
    return dpi >= 140.0 ? 24 : 16;
}

std::string stage_icon_path(std::string_view icon_name, int size) {
    return "assets/icons/stage_" + std::string(icon_name) + "_" + std::to_string(size) + ".png";
}

StageLayout stage_layout(bool compact, const ChromeLengths& lengths, const TextMeasure& measure,
                         const IconWidth& icon_width) {
    StageLayout out;
    out.tabs.reserve(STAGE_TABS.size());
    int x = 1;
    for (const StageTab& stage : STAGE_TABS) {
        TabEntry tab;
        tab.label = stage.label;
        tab.text = stage_text(stage.label, compact);
        tab.target = stage.target;
        if (!compact && icon_width) tab.icon_width = icon_width(stage.label);
        int content = measure(tab.text);
        if (tab.icon_width) content += *tab.icon_width + lengths.icon_gap;
        tab.left = x;
        tab.width = std::max(lengths.min_tab_width, content + 2 * (lengths.slant + lengths.stage_pad));
        x += tab.width - lengths.slant + 2;
        out.tabs.push_back(tab);
    }
    out.width = x + 4;
    return out;
}

StripMetrics strip_metrics(int strip_h) { return {strip_h - 3, floor_div(strip_h, 2) - 2}; }

std::string_view active_stage_label(std::string_view active_page, std::optional<std::string_view> header) {
    const std::string_view fallback = default_stage_label(active_page);
    return header ? *header : fallback;
}

std::vector<PaintEntry> paint_entries(const StageLayout& layout, std::string_view active_page,
                                      std::optional<std::string_view> header) {
    const std::string_view active = active_stage_label(active_page, header);
    std::vector<PaintEntry> out;
    out.reserve(layout.tabs.size());
    for (const TabEntry& tab : layout.tabs) {
        const bool selected = tab.label == active;
        out.push_back({tab.left, tab.width, tab.label, tab.target, selected ? STAGE_ACCENT : TAB_FILL,
                       selected ? TAB_OUTLINE_SELECTED : TAB_OUTLINE,
                       selected ? TAB_HIGHLIGHT_SELECTED : TAB_HIGHLIGHT, selected});
    }
    return out;
}

std::vector<TabShape> tab_shapes(const std::vector<PaintEntry>& paints, int slant, int tab_height, int scale) {
    std::vector<TabShape> out;
    out.reserve(paints.size());
    const double k = scale;
    for (const PaintEntry& p : paints) {
        const double l = p.left, w = p.width, s = slant, h = tab_height;
        TabShape shape;
        shape.corners = {Point{l * k, 1 * k}, Point{(l + w - s) * k, 1 * k}, Point{(l + w) * k, (h - 1) * k},
                         Point{(l + s) * k, (h - 1) * k}};
        shape.highlight = {Point{l * k, 2 * k}, Point{(l + w - s - 1) * k, 2 * k}};
        shape.fill = p.fill;
        shape.outline = p.outline;
        shape.highlight_colour = p.highlight;
        shape.line_width = k;
        out.push_back(shape);
    }
    return out;
}

ContentPlacement place_tab_content(const TabEntry& tab, int text_width, int icon_gap, int mid_y) {
    int content = text_width;
    if (tab.icon_width) content += *tab.icon_width + icon_gap;
    int x = tab.left + floor_div(tab.width - content, 2);
    ContentPlacement out;
    if (tab.icon_width) {
        out.icon_centre = Point{static_cast<double>(x + floor_div(*tab.icon_width, 2)), static_cast<double>(mid_y + 1)};
        x += *tab.icon_width + icon_gap;
    }
    out.text_anchor = Point{static_cast<double>(x), static_cast<double>(mid_y)};
    return out;
}

std::vector<Hitbox> stage_hitboxes(const std::vector<PaintEntry>& paints) {
    std::vector<Hitbox> out;
    out.reserve(paints.size());
    for (const PaintEntry& p : paints) out.push_back({p.left, p.left + p.width, p.label, p.target});
    return out;
}

std::optional<std::size_t> hit_stage(const std::vector<Hitbox>& hitboxes, double x) {
    for (std::size_t i = 0; i < hitboxes.size(); ++i)
        if (hitboxes[i].left <= x && x <= hitboxes[i].right) return i;
    return std::nullopt;
}

std::optional<bool> compact_for_width(int available, int full_strip_width) {
    if (available <= 1) return std::nullopt;
    return available < full_strip_width + COMPACT_MARGIN;
}

int clamp_docked_panel_width(int requested, int workspace_width, int left_rail_width, int minimum,
                             int minimum_canvas) {
    // Wide arithmetic: extreme inputs must not overflow; the result lies
    // between 1 and max(requested, minimum), so it fits an int again.
    using Wide = long long;
    const Wide maximum =
        std::max<Wide>(1, Wide{workspace_width} - std::max<Wide>(0, left_rail_width) - Wide{minimum_canvas});
    const Wide effective_minimum = std::min<Wide>(minimum, maximum);
    return static_cast<int>(std::max<Wide>(effective_minimum, std::min<Wide>(requested, maximum)));
}

PanelWidthChange plan_panel_width_change(int start, int end) {
    if (start == end) return {std::nullopt, true};
    return {end, false};
}

int load_hint_wraplength(int container_width) { return std::max(200, container_width - 8); }

}  // namespace style::chrome
