#include "style/settings_previews.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/numtext.hpp"
#include "utils/preferences.hpp"

namespace style::settings {

namespace prefs = utils::preferences;

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string hex(int r, int g, int b) {
    std::array<char, 8> out{};
    std::snprintf(out.data(), out.size(), "#%02x%02x%02x", r, g, b);
    return std::string(out.data());
}

PreviewItem line(std::vector<double> coords, std::string colour, double width = 1.0) {
    PreviewItem it;
    it.kind = PreviewItem::Kind::Line;
    it.coords = std::move(coords);
    it.fill = std::move(colour);
    it.width = width;
    return it;
}

PreviewItem text(double x, double y, std::string content, std::string colour, std::string anchor, int size,
                 bool bold) {
    PreviewItem it;
    it.kind = PreviewItem::Kind::Text;
    it.coords = {x, y};
    it.text = std::move(content);
    it.fill = std::move(colour);
    it.anchor = std::move(anchor);
    it.font_size = size;
    it.bold = bold;
    return it;
}

}  // namespace

// ---------------------------------------------------------------------------

Preview canvas_preview(int width, const ColourFn& col, bool crosshair_dashed) {
    Preview p;
    const int W = std::max(width, 300);
    p.background = col("canvas", "background");
    for (int x = 0; x < W; x += 20) p.items.push_back(line({double(x), 0, double(x), 150}, col("canvas", "grid")));
    for (int y = 0; y <= 140; y += 20) p.items.push_back(line({0, double(y), double(W), double(y)}, col("canvas", "grid")));
    const int x0 = 50, x1 = std::min(W - 60, 380), yb = 110, yt = 50;
    p.items.push_back(line({double(x0), double(yb), double(x0), double(yt)}, col("canvas", "member"), 3));
    p.items.push_back(line({double(x0), double(yt), double(x1), double(yt)}, col("canvas", "selection"), 3));
    p.items.push_back(line({double(x1), double(yt), double(x1), double(yb)}, col("canvas", "member"), 3));
    p.items.push_back(line({double(x0), double(yb), double(x1), double(yt)}, col("canvas", "truss_member"), 3));
    // The joints named as the canvas letters them: the supported joints
    // first, then the rest, each group from left to right.
    const std::array<std::pair<const char*, std::array<int, 2>>, 4> nodes = {
        {{"A", {x0, yb}}, {"C", {x0, yt}}, {"D", {x1, yt}}, {"B", {x1, yb}}}};
    for (const auto& [name, at] : nodes) {
        const double x = at[0], y = at[1];
        PreviewItem sq;
        sq.kind = PreviewItem::Kind::Rectangle;
        sq.coords = {x - 3, y - 3, x + 3, y + 3};
        sq.fill = col("canvas", "node");
        sq.outline = "#ffffff";
        p.items.push_back(sq);
        p.items.push_back(text(x + 12, y - 9, name, col("canvas", "label"), "center", 8, false));
    }
    for (const int x : {x0, x1}) {
        PreviewItem tri;
        tri.kind = PreviewItem::Kind::Polygon;
        tri.coords = {double(x), double(yb), double(x - 9), double(yb + 13), double(x + 9), double(yb + 13)};
        tri.outline = col("canvas", "support");
        p.items.push_back(tri);
        p.items.push_back(line({double(x - 12), double(yb + 16), double(x + 12), double(yb + 16)}, col("canvas", "support")));
    }
    const int mid = (x0 + x1) / 2;
    PreviewItem load = line({double(mid), double(yt - 32), double(mid), double(yt - 4)}, col("canvas", "load"), 2);
    load.arrow_last = true;
    p.items.push_back(load);
    p.items.push_back(line({double(x0), 134, double(x1), 134}, col("canvas", "dimension")));
    p.items.push_back(text(mid, 127, "6.000 m", col("canvas", "dimension"), "center", 8, false));
    const double cx = x1 + 30, cy = 80;
    PreviewItem h = line({cx - 18, cy, cx + 18, cy}, col("canvas", "crosshair"));
    h.dashed = crosshair_dashed;
    p.items.push_back(h);
    PreviewItem v = line({cx, 62, cx, 98}, col("canvas", "crosshair"));
    v.dashed = crosshair_dashed;
    p.items.push_back(v);
    return p;
}

Preview diagram_preview(int width, const ColourFn& col) {
    Preview p;
    const int w = std::max(width, 300);
    const double x0 = 40, x1 = w - 40, span = x1 - x0;
    const std::string ink = col("diagrams", "member");
    constexpr int N = 24;
    auto strip = [&](double y, std::string_view quantity, const std::vector<std::pair<double, double>>& values,
                     const char* title) {
        const std::string pos = col("diagrams", std::string(quantity) + "_pos");
        const std::string neg = col("diagrams", std::string(quantity) + "_neg");
        std::vector<std::pair<double, double>> pts;
        for (const auto& [t, v] : values) pts.emplace_back(x0 + span * t, y - 22 * v);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const auto [xa, ya] = pts[i];
            const auto [xb, yb] = pts[i + 1];
            PreviewItem poly;
            poly.kind = PreviewItem::Kind::Polygon;
            poly.coords = {xa, y, xa, ya, xb, yb, xb, y};
            poly.fill = fill_of((y - ya) + (y - yb) >= 0 ? pos : neg);
            p.items.push_back(poly);
        }
        std::vector<double> curve;
        for (const auto& [x, yy] : pts) {
            curve.push_back(x);
            curve.push_back(yy);
        }
        p.items.push_back(line(curve, darker(pos), 2));
        p.items.push_back(line({x0, y, x1, y}, ink, 2));
        p.items.push_back(text(6, y - 30, title, ink, "w", 8, true));
    };
    std::vector<std::pair<double, double>> moment, shear;
    for (int i = 0; i <= N; ++i) {
        const double t = double(i) / N;
        moment.emplace_back(t, t <= 0.75 ? 4 * t * (0.75 - t) / 0.5625 : -(t - 0.75) * 2.2);
        shear.emplace_back(t, t < 0.75 ? 0.9 - 2.4 * t : 0.55);
    }
    strip(52, "moment", moment, "M");
    strip(118, "shear", shear, "V");
    PreviewItem defl = line({x0, 150, x0 + 0.25 * span, 158, x0 + 0.5 * span, 160, x0 + 0.75 * span, 152, x1, 140},
                            col("diagrams", "deflected"), 2);
    defl.smooth = true;
    p.items.push_back(defl);
    p.items.push_back(text(6, 146, "\u03b4", col("diagrams", "deflected"), "w", 9, true));
    const double lx = x0 + 0.4 * span;
    PreviewItem load = line({lx, 6, lx, 22}, col("diagrams", "load"), 2);
    load.arrow_last = true;
    p.items.push_back(load);
    PreviewItem reaction = line({x0, 100, x0, 84}, col("diagrams", "reaction"), 2);
    reaction.arrow_last = true;
    p.items.push_back(reaction);
    return p;
}

std::string fill_of(std::string_view colour, double strength) {
    const prefs::Rgb c = prefs::hex_to_rgb(colour);
    auto f = [strength](int v) { return static_cast<int>(255.0 - (255.0 - v) * strength); };
    return hex(f(c[0]), f(c[1]), f(c[2]));
}

std::string darker(std::string_view colour) {
    const prefs::Rgb c = prefs::hex_to_rgb(colour);
    auto f = [](int v) { return static_cast<int>(v * 0.78); };
    return hex(f(c[0]), f(c[1]), f(c[2]));
}

// ---------------------------------------------------------------------------

std::string trimmed(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && is_space(text[a])) ++a;
    while (b > a && is_space(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

std::string collapsed(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char c : text) {
        if (is_space(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

std::string form_colour(std::string_view text, std::string_view section, std::string_view key) {
    const std::string value = trimmed(text);
    if (prefs::valid_hex(std::string_view(value))) return value;
    return prefs::defaults().get(std::string(section)).get(std::string(key)).as_text();
}

std::string form_text(const core::Value& value) {
    if (value.is_bool()) return value.as_bool() ? "1" : "0";
    if (value.is_number()) return core::num::general(value.as_number(), 6);
    if (value.is_text()) return value.as_text();
    return value.str();
}

std::string tab_of_section(std::string_view section) {
    if (section == "canvas" || section == "diagrams") return "appearance";
    return std::string(section);
}

bool has_unsaved_changes(const core::Value& form, const core::Value& saved, std::string_view title_field,
                         std::string_view project_title) {
    if (!(prefs::normalize(form) == saved)) return true;
    return trimmed(title_field) != project_title;
}

}  // namespace style::settings
