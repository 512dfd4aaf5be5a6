#include "style/tool_icons.hpp"

#include <algorithm>

namespace style::tool_icons {

namespace gfx = platform::gfx;

namespace {

// max(floor, int(k * length)): truncation toward zero.
int width_of(double k, double length, int floor) { return std::max(floor, static_cast<int>(k * length)); }

void segment(gfx::IconSink& d, double x0, double y0, double x1, double y1, const Color& color, int width) {
    const gfx::Point pts[] = {{x0, y0}, {x1, y1}};
    d.line(pts, color, width);
}

void dot(gfx::IconSink& d, double cx, double cy, double r, const Color& color) {
    d.ellipse(cx - r, cy - r, cx + r, cy + r, color);
}

}  // namespace

void object(gfx::IconSink& d, std::string_view kind, const Box& box, const Color& color) {
    const auto [x0, y0, x1, y1] = box;
    const double w = x1 - x0, h = y1 - y0;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    if (kind == "node") {
        dot(d, cx, cy, 0.2 * w, color);
        const int lw = width_of(0.08, w, 2);
        segment(d, x0 + 0.05 * w, cy, x1 - 0.05 * w, cy, color, lw);
        segment(d, cx, y0 + 0.05 * h, cx, y1 - 0.05 * h, color, lw);
    } else if (kind == "member") {
        const gfx::Point a{x0 + 0.12 * w, y1 - 0.2 * h};
        const gfx::Point b{x1 - 0.12 * w, y0 + 0.2 * h};
        const double r = 0.11 * w;
        segment(d, a.x, a.y, b.x, b.y, color, width_of(0.14, w, 3));
        dot(d, a.x, a.y, r, color);
        dot(d, b.x, b.y, r, color);
    } else if (kind == "support") {
        const double r = 0.12 * w;
        const double ny = y0 + 0.22 * h;
        const double top = ny + r;
        const double base = y1 - 0.22 * h;
        const int lw = width_of(0.07, w, 2);
        dot(d, cx, ny, r, color);
        const gfx::Point tri[] = {{cx, top}, {cx - 0.32 * w, base}, {cx + 0.32 * w, base}};
        d.polygon(tri, std::nullopt, color, lw);
        segment(d, x0 + 0.08 * w, base + 0.1 * h, x1 - 0.08 * w, base + 0.1 * h, color, lw);
    } else if (kind == "load") {
        const int lw = width_of(0.1, w, 3);
        segment(d, cx, y0 + 0.05 * h, cx, y1 - 0.3 * h, color, lw);
        const gfx::Point head[] = {{cx, y1 - 0.05 * h}, {cx - 0.22 * w, y1 - 0.35 * h}, {cx + 0.22 * w, y1 - 0.35 * h}};
        d.polygon(head, color);
    }
}

void dashed_corners(gfx::IconSink& d, const Box& box, const Color& color, int s) {
    const double arm = 0.16 * s;
    const int lw = std::max(2, s / 20);
    const double corners[][4] = {
        {box.x0, box.y0, 1, 1}, {box.x1, box.y0, -1, 1}, {box.x0, box.y1, 1, -1}, {box.x1, box.y1, -1, -1}};
    for (const auto& c : corners) {
        const double x = c[0], y = c[1], dx = c[2], dy = c[3];
        segment(d, x, y, x + dx * arm, y, color, lw);
        segment(d, x, y, x, y + dy * arm, color, lw);
    }
}

void pointer(gfx::IconSink& d, gfx::Point tip, double s) {
    const double u = s / 24;
    const double shape[][2] = {{0, 0}, {0, 11}, {2.8, 8.3}, {5, 12.5}, {7, 11.5}, {4.8, 7.4}, {8.5, 7.4}};
    std::vector<gfx::Point> pts;
    for (const auto& xy : shape) pts.push_back({tip.x + xy[0] * u, tip.y + xy[1] * u});
    d.polygon(pts, SELECT_BLUE, WHITE, width_of(1.2, u, 2));
}

void plus_badge(gfx::IconSink& d, int s) {
    const double r = 0.2 * s;
    const double cx = s - r - 0.02 * s;
    const double cy = r + 0.02 * s;
    d.ellipse(cx - r, cy - r, cx + r, cy + r, DRAW_GREEN, WHITE, std::max(2, s / 24));
    const double arm = 0.55 * r;
    const int lw = width_of(0.06, s, 2);
    segment(d, cx - arm, cy, cx + arm, cy, WHITE, lw);
    segment(d, cx, cy - arm, cx, cy + arm, WHITE, lw);
}

void compose(std::string_view family, std::string_view kind, int size, gfx::IconSink& d) {
    const int s = size * SS;
    if (family == "select") {
        const Box box{0.02 * s, 0.02 * s, 0.84 * s, 0.84 * s};
        const double m = 0.05 * s;
        const Box inner{box.x0 + m, box.y0 + m, box.x1 - m, box.y1 - m};
        object(d, kind, inner, kind == "load" ? LOAD_RED : OBJECT_SLATE);
        dashed_corners(d, box, SELECT_BLUE, s);
        pointer(d, {0.6 * s, 0.52 * s}, 0.9 * s);
    } else {
        object(d, kind, {0.06 * s, 0.16 * s, 0.8 * s, 0.94 * s}, OBJECT_INK);
        plus_badge(d, s);
    }
}

gfx::Image render(std::string_view family, std::string_view kind, int size) {
    gfx::IconCanvas canvas(size, SS);
    compose(family, kind, size, canvas);
    return canvas.downsample();
}

}  // namespace style::tool_icons
