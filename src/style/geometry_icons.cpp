#include "style/geometry_icons.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/errors.hpp"

namespace style::geometry {

namespace gfx = platform::gfx;
using gfx::Point;

namespace {

void seg(IconSink& d, double x0, double y0, double x1, double y1, const Color& c, double w) {
    const Point p[] = {{x0, y0}, {x1, y1}};
    d.line(p, c, w);
}

void tri(IconSink& d, Point a, Point b, Point c, const std::optional<Color>& fill,
         const std::optional<Color>& outline = std::nullopt, double w = 0.0) {
    const Point p[] = {a, b, c};
    d.polygon(p, fill, outline, w);
}

// A disc or ring of radius r about (x, y).
void circle(IconSink& d, int x, int y, int r, const std::optional<Color>& fill,
            const std::optional<Color>& outline = std::nullopt, double w = 0.0) {
    d.ellipse(x - r, y - r, x + r, y + r, fill, outline, w);
}

// The copy of a finished canvas.
gfx::Image copy_of(const gfx::Image& src) {
    gfx::Image out(src.width(), src.height());
    const int rows = src.height();
    const int bytes = std::min(src.stride(), out.stride());
    for (int y = 0; y < rows; ++y) {
        std::memcpy(out.data() + static_cast<std::ptrdiff_t>(y) * out.stride(),
                    src.data() + static_cast<std::ptrdiff_t>(y) * src.stride(), static_cast<std::size_t>(bytes));
    }
    out.mark_dirty();
    return out;
}

// The support symbols' node on ground: a disc about (size // 2, size // 3).
struct NodeOnGround {
    int cx, node_r, node_y;
    explicit NodeOnGround(int size) : cx(size / 2), node_r(std::max(2, size / 7)), node_y(size / 3) {}
    void disc(IconSink& d, const Color& fg) const { circle(d, cx, node_y, node_r, fg); }
};

struct Diagonal {
    int node_x, node_y, anchor_x, anchor_y, radius;
    explicit Diagonal(int size)
        : node_x(size - 7), node_y(6), anchor_x(7), anchor_y(size - 7), radius(std::max(2, size / 9)) {}
};

void ground(IconSink& d, const Diagonal& g, int size, const Color& fg) {
    const int y = g.anchor_y + g.radius + 2;
    seg(d, 3, y, size - 4, y, fg, 1);
}

}  // namespace

// ---- Drafting tools ----------------------------------------------------------

void draw_offset_node(IconSink& d, int size, const Color& fg) {
    const int c = size / 2, r = size / 5;
    circle(d, c, c, r, fg);
    seg(d, c, c, size - 5, 5, fg, 2);
    tri(d, {double(size - 7), 5}, {double(size - 5), 5}, {double(size - 5), 7}, fg);
}

void draw_offset_member(IconSink& d, int size, const Color& fg) {
    const int y = size / 2;
    seg(d, 5, y, size - 5, y, fg, 3);
    seg(d, size / 2, y, size - 5, 5, fg, 2);
    tri(d, {double(size - 7), 5}, {double(size - 5), 5}, {double(size - 5), 7}, fg);
}

void draw_node(IconSink& d, int size, const Color& fg) {
    const int pad = std::max(2, size / 8), c = size / 2, half = std::max(3, size / 6);
    d.rectangle(c - half, c - half, c + half, c + half, fg);
    seg(d, pad, c, size - pad, c, fg, 2);
    seg(d, c, pad, c, size - pad, fg, 2);
}

void draw_beam(IconSink& d, int size, const Color& fg) {
    const int y = size / 2, pad = std::max(3, size / 6), thickness = std::max(2, size / 10);
    seg(d, pad, y, size - pad, y, fg, thickness);
}

void draw_grid(IconSink& d, int size, const Color& fg) {
    const int step = size / 4;
    for (int i = 1; i <= 3; ++i) {
        const int x = i * step;
        seg(d, x, 3, x, size - 3, fg, 1);
        seg(d, 3, x, size - 3, x, fg, 1);
    }
    d.rectangle(2, 2, size - 2, size - 2, std::nullopt, fg, 1);
}

void draw_snap(IconSink& d, int size, const Color& fg) {
    const int c = size / 2, r = size / 5, u_w = size / 3;
    const int left = c - u_w, right = c + u_w, top = c - u_w / 2, bottom = c + u_w / 2;
    circle(d, c, c, r, std::nullopt, fg, 2);
    d.arc(left, top, right, bottom, 200, 340, fg, 2);
    seg(d, c - 2 * r, c - 2 * r, c - r, c - r, fg, 2);
    seg(d, c + 2 * r, c - 2 * r, c + r, c - r, fg, 2);
    seg(d, c, c + 2 * r, c, c + r, fg, 2);
}

void draw_dimension(IconSink& d, int size, const Color& fg) {
    const int y = size / 2, pad = std::max(3, size / 6);
    seg(d, pad, y, size - pad, y, fg, 2);
    tri(d, {double(pad), double(y)}, {double(pad + 5), double(y - 4)}, {double(pad + 5), double(y + 4)}, fg);
    tri(d, {double(size - pad), double(y)}, {double(size - pad - 5), double(y - 4)},
        {double(size - pad - 5), double(y + 4)}, fg);
    seg(d, pad, y - 8, pad, y + 8, fg, 1);
    seg(d, size - pad, y - 8, size - pad, y + 8, fg, 1);
}

// ---- Predefined structures ---------------------------------------------------

void draw_predef_beam(IconSink& d, int size, const Color& fg) {
    d.rectangle(3, 6, size - 3, size - 6, std::nullopt, fg, 2);
    seg(d, 5, size / 2, size - 5, size / 2, fg, 2);
}

void draw_predef_truss(IconSink& d, int size, const Color& fg) {
    const int base_y = size - 5, top_y = size / 4, step = (size - 6) / 4;
    seg(d, 3, base_y, size - 3, base_y, fg, 2);
    seg(d, 3, top_y, size - 3, top_y, fg, 2);
    int x = 3;
    for (int i = 0; i < 4; ++i) {
        seg(d, x, base_y, x + step, top_y, fg, 2);
        if (i < 3) seg(d, x + step, top_y, x + 2 * step, base_y, fg, 2);
        x += step;
    }
}

void draw_predef_frame(IconSink& d, int size, const Color& fg) {
    seg(d, 4, size - 4, 4, 4, fg, 2);
    seg(d, size - 4, size - 4, size - 4, 4, fg, 2);
    seg(d, 4, 4, size - 4, 4, fg, 2);
}

void draw_predef_cable(IconSink& d, int size, const Color& fg) {
    const int pad = 3;
    std::vector<Point> points;
    for (int k = 0; k <= 12; ++k) {
        const double x = pad + static_cast<double>((size - 2 * pad) * k) / 12.0;
        const double t = 2.0 * k / 12.0 - 1.0;
        const double y = (pad + 2) + (size - 2 * pad - 6) * (1.0 - t * t);
        points.push_back({x, y});
    }
    d.line(points, fg, 2);
    for (const Point& p : {points.front(), points.back()}) d.ellipse(p.x - 2, p.y - 2, p.x + 2, p.y + 2, fg);
}

// ---- Supports ----------------------------------------------------------------

void draw_support_hinge(IconSink& d, int size, const Color& fg) {
    const NodeOnGround n(size);
    const int base_y = n.node_y + n.node_r + 2, tri_h = size / 5, gy = base_y + tri_h + 2;
    const int base_span = std::max(8, static_cast<int>(tri_h * 1.8));
    n.disc(d, fg);
    tri(d, {double(n.cx), double(base_y)}, {double(n.cx - tri_h), double(base_y + tri_h)},
        {double(n.cx + tri_h), double(base_y + tri_h)}, std::nullopt, fg, 1);
    d.ellipse(n.cx - 1, base_y - 1, n.cx + 1, base_y + 1, fg);
    seg(d, n.cx - base_span / 2, gy, n.cx + base_span / 2, gy, fg, 1);
    const int tick = 1;
    for (int x = n.cx - base_span / 2 + 3; x < n.cx + base_span / 2; x += 5) seg(d, x, gy, x + tick, gy + tick, fg, 1);
}

void draw_support_roller(IconSink& d, int size, const Color& fg) {
    const NodeOnGround n(size);
    const int base_y = n.node_y + n.node_r + 2, tri_h = size / 6, ry = base_y + tri_h + 2;
    const int r = std::max(1, size / 12), gy = ry + r + 2;
    n.disc(d, fg);
    tri(d, {double(n.cx), double(base_y)}, {double(n.cx - tri_h), double(base_y + tri_h)},
        {double(n.cx + tri_h), double(base_y + tri_h)}, std::nullopt, fg, 1);
    for (int dx : {-3 * r, 0, 3 * r}) circle(d, n.cx + dx, ry, r, std::nullopt, fg, 1);
    seg(d, 4, gy, size - 4, gy, fg, 1);
}

void draw_support_fixed(IconSink& d, int size, const Color& fg) {
    const NodeOnGround n(size);
    const int stem_len = std::max(6, static_cast<int>(size * 0.35));
    const int leg_top = n.node_y + n.node_r + 1, leg_bot = leg_top + stem_len, bar_half = stem_len;
    n.disc(d, fg);
    seg(d, n.cx, leg_top, n.cx, leg_bot, fg, 2);
    seg(d, n.cx - bar_half, leg_bot, n.cx + bar_half, leg_bot, fg, 2);
    const int tick = 2;
    for (int x = n.cx - bar_half + 2; x < n.cx + bar_half; x += 4) seg(d, x, leg_bot, x + tick, leg_bot + tick, fg, 1);
}

void draw_support_link(IconSink& d, int size, const Color& fg) {
    const Diagonal g(size);
    circle(d, g.node_x, g.node_y, g.radius, fg);
    seg(d, g.node_x, g.node_y, g.anchor_x, g.anchor_y, fg, 3);
    circle(d, g.anchor_x, g.anchor_y, g.radius, std::nullopt, fg, 1);
    ground(d, g, size, fg);
}

void draw_support_cable(IconSink& d, int size, const Color& fg) {
    const Diagonal g(size);
    circle(d, g.node_x, g.node_y, g.radius, fg);
    const double dx = g.anchor_x - g.node_x, dy = g.anchor_y - g.node_y;
    for (int step : {1, 3, 5}) {
        const double t0 = step / 8.0, t1 = std::min(1.0, (step + 1) / 8.0);
        seg(d, g.node_x + dx * t0, g.node_y + dy * t0, g.node_x + dx * t1, g.node_y + dy * t1, fg, 2);
    }
    circle(d, g.anchor_x, g.anchor_y, g.radius, std::nullopt, fg, 1);
    ground(d, g, size, fg);
}

void draw_change_support(IconSink& d, int size, const Color& fg) {
    const int pad = 4;
    d.arc(pad, pad, size - pad, size - pad, 35, 220, fg, 2);
    d.arc(pad, pad, size - pad, size - pad, 215, 400, fg, 2);
    tri(d, {double(size - 5), 7}, {double(size - 10), 7}, {double(size - 7), 11}, fg);
    tri(d, {5, double(size - 7)}, {10, double(size - 7)}, {7, double(size - 11)}, fg);
}

// ---- Table -------------------------------------------------------------------

const std::array<BuiltinIcon, 19> BUILTIN_DRAWERS = {{
    {"node", &draw_node, "#000308"},
    {"beam", &draw_beam, "#000205"},
    {"ortho", &draw_grid, "#000207"},
    {"snap", &draw_snap, "#000307"},
    {"dimension", &draw_dimension, "#7dd3fc"},
    {"grid-settings", &draw_grid, "#000207"},
    {"wizard", &draw_predef_frame, "#00030a"},
    {"predef-beam", &draw_predef_beam, "#00030a"},
    {"predef-truss", &draw_predef_truss, "#00030a"},
    {"predef-frame", &draw_predef_frame, "#00030a"},
    {"predef-cable", &draw_predef_cable, "#00030a"},
    {"offset-node", &draw_offset_node, "#000308"},
    {"offset-member", &draw_offset_member, "#000207"},
    {"support-fixed", &draw_support_fixed, "#0b0b0b"},
    {"support-hinge", &draw_support_hinge, "#0b0b0b"},
    {"support-roller", &draw_support_roller, "#0b0b0b"},
    {"support-link", &draw_support_link, "#0b0b0b"},
    {"support-cable", &draw_support_cable, "#0b0b0b"},
    {"change-support", &draw_change_support, "#0b0b0b"},
}};

const BuiltinIcon* find_builtin(std::string_view name) {
    for (const BuiltinIcon& b : BUILTIN_DRAWERS)
        if (b.name == name) return &b;
    return nullptr;
}

Color fg_of(std::string_view name) {
    const BuiltinIcon* b = find_builtin(name);
    if (b == nullptr) throw core::KeyError(std::string(name));
    return Color::from_hex(b->fg);
}

// ---- Pixel grid ----------------------------------------------------------------

void PixelGridSink::line(std::span<const Point> points, const Color& color, double width, bool curve) {
    if (curve) {
        std::vector<Point> moved;
        for (const Point& p : points) moved.push_back({p.x + 0.5, p.y + 0.5});
        target_.line(moved, color, width, true);
        return;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        Point a{points[i - 1].x + 0.5, points[i - 1].y + 0.5};
        Point b{points[i].x + 0.5, points[i].y + 0.5};
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len > 0.0) {
            // Square ends half a pixel past the centres: the end pixels are drawn.
            const double ux = (b.x - a.x) / len * 0.5, uy = (b.y - a.y) / len * 0.5;
            a = {a.x - ux, a.y - uy};
            b = {b.x + ux, b.y + uy};
        } else {
            b = {b.x + 0.5, b.y};
            a = {a.x - 0.5, a.y};
        }
        const Point p[] = {a, b};
        target_.line(p, color, width);
    }
}

void PixelGridSink::polygon(std::span<const Point> points, const std::optional<Color>& fill,
                            const std::optional<Color>& outline, double width) {
    std::vector<Point> moved;
    for (const Point& p : points) moved.push_back({p.x + 0.5, p.y + 0.5});
    if (fill && !outline) {
        // A filled shape covers its edge pixels too.
        target_.polygon(moved, fill);
        std::vector<Point> ring = moved;
        ring.push_back(moved.front());
        target_.line(ring, *fill, 1.0, true);
        return;
    }
    if (outline) {
        if (fill) target_.polygon(moved, fill);
        std::vector<Point> ring = moved;
        ring.push_back(moved.front());
        target_.line(ring, *outline, width > 0.0 ? width : 1.0, true);
        return;
    }
    target_.polygon(moved, fill, outline, width);
}

void PixelGridSink::rectangle(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                              const std::optional<Color>& outline, double width) {
    target_.rectangle(x0, y0, x1 + 1, y1 + 1, fill, outline, width);
}

void PixelGridSink::ellipse(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                            const std::optional<Color>& outline, double width) {
    target_.ellipse(x0, y0, x1 + 1, y1 + 1, fill, outline, width);
}

void PixelGridSink::arc(double x0, double y0, double x1, double y1, double start, double end, const Color& color,
                        double width) {
    target_.arc(x0, y0, x1 + 1, y1 + 1, start, end, color, width);
}

gfx::Image render_drawer(IconDrawer drawer, int size, const Color& fg) {
    gfx::IconCanvas canvas(size, 1);
    PixelGridSink grid(canvas);
    drawer(grid, size, fg);
    return copy_of(canvas.canvas());
}

std::optional<gfx::Image> render_builtin(std::string_view name, int size) {
    const BuiltinIcon* b = find_builtin(name);
    if (b == nullptr) return std::nullopt;
    return render_drawer(b->draw, size, Color::from_hex(b->fg));
}

int icon_size_for(std::optional<double> scaling, int base, int min_px, int max_px) {
    const double k = scaling && std::isfinite(*scaling) ? *scaling : 1.0;
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(base * k);
    std::fesetround(saved);
    const double clamped = std::max<double>(min_px, std::min<double>(max_px, rounded));
    return static_cast<int>(clamped);
}

// ---- Specifications pictures ---------------------------------------------------

void draw_spec_icon(IconSink& d, std::string_view kind, int size) {
    const int S = size, W = std::max(2, S / 12), M = S / 2;
    const Color ink = Color::from_hex(SPEC_INK), shade = Color::from_hex(SPEC_SHADE),
                accent = Color::from_hex(SPEC_ACCENT);
    auto i_section = [&] {
        d.rectangle(7, 4, S - 7, 8, std::nullopt, ink, W);
        d.rectangle(7, S - 8, S - 7, S - 4, std::nullopt, ink, W);
        d.rectangle(M - W, 8, M + W, S - 8, ink);
    };
    if (kind == "steel") {
        i_section();
    } else if (kind == "section") {
        i_section();
        seg(d, S - 8, 4, S - 8, 13, accent, W);
        seg(d, S - 12, 8, S - 4, 8, accent, W);
    } else if (kind == "assign") {
        i_section();
        seg(d, 4, S - 8, S - 5, S - 8, accent, W);
        tri(d, {double(S - 4), double(S - 8)}, {double(S - 10), double(S - 12)}, {double(S - 10), double(S - 4)},
            accent);
    } else if (kind == "materials") {
        for (int x : {8, 21}) {
            tri(d, {double(x), 5}, {double(x - 6), double(S - 7)}, {double(x + 6), double(S - 7)}, std::nullopt, ink, W);
            d.ellipse(x - 2, M - 2, x + 2, M + 2, shade);
        }
        seg(d, 3, 7, 29, 27, shade, W);
    } else if (kind == "concrete") {
        const Point top[] = {{5, 10}, {17, 5}, {28, 10}, {17, 16}};
        const Point left[] = {{5, 10}, {17, 16}, {17, 28}, {5, 22}};
        const Point right[] = {{17, 16}, {28, 10}, {28, 22}, {17, 28}};
        d.polygon(top, std::nullopt, ink, W);
        d.polygon(left, std::nullopt, ink, W);
        d.polygon(right, std::nullopt, ink, W);
        seg(d, 10, 14, 14, 18, shade, 1);
    } else if (kind == "reinforcement") {
        for (int o : {0, 5, 10}) {
            seg(d, 5 + o, 24, 18 + o, 8, ink, 3);
            for (int k = 0; k < 3; ++k) seg(d, 7 + o + 3 * k, 19 - 4 * k, 12 + o + 3 * k, 22 - 4 * k, shade, 1);
        }
    } else if (kind == "plate") {
        d.rectangle(5, 5, 27, 27, std::nullopt, ink, W);
        d.rectangle(9, 9, 23, 23, std::nullopt, shade, 1);
        d.ellipse(14, 14, 18, 18, ink);
    }
}

std::optional<gfx::Image> render_spec_icon(std::string_view kind, int size) noexcept {
    try {
        gfx::IconCanvas canvas(size, 1);
        PixelGridSink grid(canvas);
        draw_spec_icon(grid, kind, size);
        return copy_of(canvas.canvas());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace style::geometry
