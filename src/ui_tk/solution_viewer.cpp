#include "ui_tk/solution_viewer.hpp"

#include <algorithm>
#include <cmath>

namespace ui_tk::solution_viewer {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Floor division of integers (Python's //).
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

double clamp_zoom(double zoom) { return std::max(ZOOM_MIN, std::min(ZOOM_MAX, zoom)); }

int zoom_percent(double zoom) { return static_cast<int>(std::nearbyint(zoom * BASE_SCALE * 100.0)); }

double step_zoom(double zoom, int direction) {
    const double p = std::nearbyint(zoom * BASE_SCALE * 100.0 * 1000.0) / 1000.0;
    const double target = direction > 0 ? (std::floor(p / 10.0) + 1.0) * 10.0 : (std::ceil(p / 10.0) - 1.0) * 10.0;
    return target / 100.0 / BASE_SCALE;
}

double fit_width(int canvas_width, int page_width) {
    if (page_width <= 0) return 1.0 / BASE_SCALE;
    return static_cast<double>(std::max(300, canvas_width - 40)) / page_width;
}

Size page_size(int width, int height, double zoom) {
    return {static_cast<int>(width * zoom), static_cast<int>(height * zoom)};
}

Placement place_sheets(const std::vector<Size>& sizes, int canvas_width) {
    Placement out;
    int y = 16;
    int widest = 0;
    for (const Size& s : sizes) {
        widest = std::max(widest, s.w);
        out.offsets.push_back({std::max(16, floor_div(canvas_width - s.w, 2)), y});
        y += s.h + 18;
    }
    out.scroll_width = std::max(canvas_width, widest + 32);
    out.scroll_height = y;
    return out;
}

std::vector<int> visible_pages(const std::vector<Point>& offsets, const std::vector<Size>& sizes, double top,
                               int height) {
    const double bottom = top + std::max(1, height);
    std::vector<int> out;
    for (std::size_t k = 0; k < offsets.size() && k < sizes.size(); ++k)
        if (offsets[k].y + sizes[k].h >= top && offsets[k].y <= bottom) out.push_back(static_cast<int>(k));
    return out;
}

std::vector<int> pages_near(int first, int last, int reach, int count) {
    std::vector<int> out;
    if (first > last || count <= 0) return out;
    for (int k = std::max(first, 0); k <= std::min(last, count - 1); ++k) out.push_back(k);
    for (int d = 1; d <= reach; ++d) {
        if (last + d >= 0 && last + d < count) out.push_back(last + d);
        if (first - d >= 0 && first - d < count) out.push_back(first - d);
    }
    return out;
}

std::optional<int> active_contents_at_scroll(const std::vector<NavPosition>& nav_positions,
                                             const std::vector<Point>& page_offsets, double zoom,
                                             double viewport_top) {
    std::optional<int> active;
    for (std::size_t i = 0; i < nav_positions.size(); ++i) {
        const auto [p, s] = nav_positions[i];
        if (p < 0 || static_cast<std::size_t>(p) >= page_offsets.size()) continue;
        const double y = page_offsets[static_cast<std::size_t>(p)].y + s * zoom;
        if (y > viewport_top) break;
        active = static_cast<int>(i);
    }
    if (!active && !nav_positions.empty()) return 0;
    return active;
}

std::optional<int> active_contents_index(const std::vector<int>& nav_targets, int page_index) {
    std::optional<int> active;
    for (std::size_t i = 0; i < nav_targets.size(); ++i)
        if (nav_targets[i] <= page_index) active = static_cast<int>(i);
    if (!active && !nav_targets.empty()) return 0;
    return active;
}

int current_page_index(const std::vector<Point>& page_offsets, double reading_line) {
    int n = 0;
    for (const Point& p : page_offsets)
        if (p.y <= reading_line) ++n;
    return std::max(0, n - 1);
}

std::string page_label(int index, int count) {
    if (index == 0) return "Cover page";
    return "Page " + std::to_string(index) + " of " + std::to_string(count - 1);
}

std::string contents_title(const std::optional<std::string>& heading, std::string_view key) {
    std::string title;
    if (heading) title = *heading;
    else if (key == "problem") title = "Problem";
    else if (key == "final") title = "Final Answers";
    else title = std::string(key);
    return replace_all(replace_all(std::move(title), "STEP ", ""), " \u2014 ", "  ");
}

std::string progress_text(int ticks) {
    const int dots = 1 + (ticks / 5) % 3;
    return "Preparing the detailed solution" + std::string(static_cast<std::size_t>(dots), '.') + "   (" +
           std::to_string(ticks / 10) + " s)\nLarge models take a few seconds. The other tabs already work.";
}

std::optional<std::string> progress_update(int ticks, bool pages_shown) {
    if (pages_shown || ticks <= 0 || ticks % 5 != 0) return std::nullopt;
    return progress_text(ticks);
}

DetailPanes detail_panes(double pixels_per_inch) {
    DetailPanes out;
    if (std::isfinite(pixels_per_inch)) out.factor = std::max(1.0, pixels_per_inch / 96.0);
    out.contents_width = static_cast<int>(270 * out.factor);
    out.contents_min = static_cast<int>(200 * out.factor);
    out.pages_min = static_cast<int>(300 * out.factor);
    return out;
}

std::vector<std::string> method_notes(const core::Value& record) {
    std::vector<std::string> out;
    const core::Value* notes = record.is_map() ? record.find("notes") : nullptr;
    if (notes == nullptr || !notes->is_list()) return out;
    for (const core::Value& note : notes->as_list()) {
        std::string text = note.str();
        if (text.find_first_not_of(" \t\n\r\f\v") != std::string::npos) out.push_back(std::move(text));
    }
    return out;
}

std::string notes_text(const std::vector<std::string>& notes) {
    std::string text;
    for (const std::string& n : notes) text += (text.empty() ? "" : "\n") + std::string("\u2139 Note: ") + n;
    return text;
}

QuizPlacement quiz_placement(int canvas_width, const std::vector<Size>& image_sizes) {
    QuizPlacement out;
    out.width = std::max(300, canvas_width);
    if (image_sizes.empty() || image_sizes.front().w <= 0) return out;
    out.scale = clamp_zoom(static_cast<double>(out.width - 40) / image_sizes.front().w);
    for (const Size& s : image_sizes) out.sizes.push_back(page_size(s.w, s.h, out.scale));
    out.placement = place_sheets(out.sizes, out.width);
    return out;
}

}  // namespace ui_tk::solution_viewer
