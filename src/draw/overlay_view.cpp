#include "draw/overlay_view.hpp"

#include <algorithm>

#include "core/numtext.hpp"

namespace draw {

namespace {

ItemOptions line_options(const std::string& color, const char* tag) {
    ItemOptions o;
    o.fill = color;
    o.tags = {tag};
    return o;
}

}  // namespace

const std::map<std::string, std::string>& CanvasView::default_theme() {
    static const std::map<std::string, std::string> theme{
        {"grid_minor", "#283347"}, {"grid_major", "#36445e"}, {"axis", "#36445e"}, {"axis_label", "#8aa0c4"},
        {"crosshair", "#4ade80"},  {"preview", "#60a5fa"},    {"snap", "#f59e0b"}};
    return theme;
}

CanvasView::CanvasView(CanvasOps& c, Transform t)
    : canvas(c), world_to_canvas(std::move(t)), theme(default_theme()) {}

void CanvasView::apply_view(double s, std::array<double, 2> offset) {
    scale = s;
    offset_px = offset;
}

void CanvasView::set_theme(const std::map<std::string, std::string>& t) {
    for (const auto& [k, v] : t) theme[k] = v;
}

void CanvasView::clear_grid() { canvas.remove("grid"); }
void CanvasView::clear_crosshair() { canvas.remove("crosshair"); }
void CanvasView::clear_preview() { canvas.remove("preview"); }
void CanvasView::clear_snap() { canvas.remove("snap"); }

void CanvasView::draw_grid() {
    clear_grid();
    auto [w, h] = canvas.size();
    const double W = w == 0 ? 1000 : w, H = h == 0 ? 600 : h;
    const double spacing = scale * grid_minor_factor;
    const double dx = offset_px[0], dy = offset_px[1];
    auto color = [&](double world_mod) { return theme[world_mod != 0 ? "grid_minor" : "grid_major"]; };
    if (spacing > 0) {
        for (double x = core::num::floor_mod(dx, spacing); x < W; x += spacing) {
            canvas.create(ItemKind::Line, {x, 0, x, H},
                          line_options(color(core::num::floor_mod((x - dx) / scale, 1.0)), "grid"));
        }
        for (double y = core::num::floor_mod(dy, spacing); y < H; y += spacing) {
            canvas.create(ItemKind::Line, {0, y, W, y},
                          line_options(color(core::num::floor_mod((dy - y) / scale, 1.0)), "grid"));
        }
    }
    const auto o = world_to_canvas(0, 0);
    ItemOptions axis = line_options(theme["axis"], "grid");
    axis.width = 2;
    canvas.create(ItemKind::Line, {0, o[1], W, o[1]}, axis);
    canvas.create(ItemKind::Line, {o[0], 0, o[0], H}, axis);
    ItemOptions label = line_options(theme["axis_label"], "grid");
    label.text = "+X ->";
    canvas.create(ItemKind::Text, {o[0] + 30, o[1] - 10}, label);
    label.text = "+Y ^";
    canvas.create(ItemKind::Text, {o[0] - 20, o[1] - 30}, label);
}

void CanvasView::draw_crosshair(double x, double y, int size_pct) {
    clear_crosshair();
    auto [w, h] = canvas.size();
    const double W = w == 0 ? 1 : w, H = h == 0 ? 1 : h;
    const double size = std::max(0.05, std::min(1.0, size_pct / 100.0));
    const double hw = W * size / 2.0, hh = H * size / 2.0;
    ItemOptions o = line_options(theme["crosshair"], "crosshair");
    o.width = 1;
    o.dash = {2, 2};
    canvas.create(ItemKind::Line, {std::max(0.0, x - hw), y, std::min(W, x + hw), y}, o);
    canvas.create(ItemKind::Line, {x, std::max(0.0, y - hh), x, std::min(H, y + hh)}, o);
}

void CanvasView::draw_preview_line(std::array<double, 2> p1, std::array<double, 2> p2) {
    clear_preview();
    const auto a = world_to_canvas(p1[0], p1[1]), b = world_to_canvas(p2[0], p2[1]);
    ItemOptions o = line_options(theme["preview"], "preview");
    o.width = 2;
    o.dash = {6, 3};
    canvas.create(ItemKind::Line, {a[0], a[1], b[0], b[1]}, o);
}

void CanvasView::draw_snap_marker(double wx, double wy) {
    clear_snap();
    const auto p = world_to_canvas(wx, wy);
    ItemOptions o;
    o.outline = theme["snap"];
    o.width = 2;
    o.fill = "";
    o.tags = {"snap"};
    canvas.create(ItemKind::Oval, {p[0] - 4, p[1] - 4, p[0] + 4, p[1] + 4}, o);
}

}  // namespace draw
