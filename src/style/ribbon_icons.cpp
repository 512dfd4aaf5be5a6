#include "style/ribbon_icons.hpp"

#include <exception>

namespace style::ribbon_kit {

namespace gfx = platform::gfx;

std::vector<double> GridMap::flat(std::initializer_list<double> values) const {
    std::vector<double> out;
    out.reserve(values.size());
    for (double v : values) out.push_back((*this)(v));
    return out;
}

std::vector<gfx::Point> GridMap::points(std::initializer_list<double> xy) const {
    std::vector<gfx::Point> out;
    const double* v = xy.begin();
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) out.push_back((*this)(v[i], v[i + 1]));
    return out;
}

namespace {

gfx::Color hex(std::string_view text) { return gfx::Color::from_hex(text); }

void line(gfx::IconSink& d, const GridMap& p, std::initializer_list<double> xy, std::string_view color, int width,
          bool curve = false) {
    d.line(p.points(xy), hex(color), width, curve);
}

void filled(gfx::IconSink& d, const GridMap& p, std::initializer_list<double> xy, std::string_view color) {
    d.polygon(p.points(xy), hex(color));
}

void outlined(gfx::IconSink& d, const GridMap& p, std::initializer_list<double> xy, std::string_view color,
              int width) {
    d.polygon(p.points(xy), std::nullopt, hex(color), width);
}

void disc(gfx::IconSink& d, const GridMap& p, double x0, double y0, double x1, double y1, std::string_view color) {
    d.ellipse(p(x0), p(y0), p(x1), p(y1), hex(color));
}

void ring(gfx::IconSink& d, const GridMap& p, double x0, double y0, double x1, double y1, std::string_view color,
          int width) {
    d.ellipse(p(x0), p(y0), p(x1), p(y1), std::nullopt, hex(color), width);
}

void arc(gfx::IconSink& d, const GridMap& p, double x0, double y0, double x1, double y1, double start, double end,
         std::string_view color, int width) {
    d.arc(p(x0), p(y0), p(x1), p(y1), start, end, hex(color), width);
}

void frame(gfx::IconSink& d, const GridMap& p, double x0, double y0, double x1, double y1, std::string_view color,
           int width) {
    d.rectangle(p(x0), p(y0), p(x1), p(y1), std::nullopt, hex(color), width);
}

// ---- load icons ----

void point(gfx::IconSink&, const GridMap&, int, const ArrowFn& arrow, const BeamFn& beam) {
    beam(26);
    arrow(16, 4, 24, LOAD);
}

void udl(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn& arrow, const BeamFn& beam) {
    beam(26);
    line(d, p, {5, 8, 27, 8}, LOAD, w);
    for (double x : {6, 12, 18, 24}) arrow(x + 1, 8, 24, LOAD);
}

void triangle(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn& arrow, const BeamFn& beam) {
    beam(26);
    line(d, p, {5, 22, 27, 6}, LOAD, w);
    const double arrows[][2] = {{11, 18}, {18, 13}, {25, 8}};
    for (const auto& a : arrows) arrow(a[0], a[1], 24, LOAD);
}

void trapezoid(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn& arrow, const BeamFn& beam) {
    beam(26);
    line(d, p, {5, 14, 27, 6}, LOAD, w);
    const double arrows[][2] = {{6, 14}, {13, 11.5}, {20, 9}, {26, 7}};
    for (const auto& a : arrows) arrow(a[0], a[1], 24, LOAD);
}

void moment(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn& beam) {
    beam(24);
    arc(d, p, 6, 4, 26, 24, 200, 340, LOAD, w);
    filled(d, p, {24, 7, 28, 14, 20, 13}, LOAD);
    disc(d, p, 14, 22, 18, 26, INK);
}

void lateral(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    line(d, p, {22, 4, 22, 29}, INK, w);
    line(d, p, {16, 29, 28, 29}, INK, w);
    for (double y : {9, 17}) {
        line(d, p, {3, y, 16, y}, LOAD, w);
        filled(d, p, {15, y - 3.5, 15, y + 3.5, 20, y}, LOAD);
    }
}

void patterns(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn& arrow, const BeamFn& beam) {
    beam(26);
    for (double x : {3, 16, 29}) filled(d, p, {x, 26, x - 2.5, 30, x + 2.5, 30}, INK);
    for (double x : {4, 9}) arrow(x + 1, 10, 24, LOAD);
    line(d, p, {4, 10, 13, 10}, LOAD, w);
    line(d, p, {18, 10, 28, 10}, "#94a3b8", w / 2);
}

void combinations(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    frame(d, p, 3, 6, 13, 16, INK, w);
    frame(d, p, 19, 16, 29, 26, LOAD, w);
    line(d, p, {13, 21, 19, 21}, ACCENT, w);
    line(d, p, {16, 18, 16, 24}, ACCENT, w);
}

void seismic(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    line(d, p, {2, 16, 7, 16, 10, 6, 14, 26, 18, 9, 21, 22, 24, 13, 26, 16, 30, 16}, LOAD, w, true);
}

void wind(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    line(d, p, {3, 10, 20, 10}, ACCENT, w);
    arc(d, p, 17, 4, 25, 12, 270, 170, ACCENT, w);
    line(d, p, {3, 17, 26, 17}, ACCENT, w);
    line(d, p, {3, 24, 16, 24}, ACCENT, w);
    arc(d, p, 13, 20, 21, 28, 190, 90, ACCENT, w);
}

void lecture(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    outlined(d, p, {16, 8, 3, 5, 3, 25, 16, 28}, INK, w);
    outlined(d, p, {16, 8, 29, 5, 29, 25, 16, 28}, INK, w);
    for (double y : {12, 16, 20}) line(d, p, {19, y, 26, y - 1}, ACCENT, w / 2);
}

// ---- tool and result icons ----

void check(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    frame(d, p, 6, 5, 26, 29, INK, w);
    d.rectangle(p(11), p(3), p(21), p(8), hex(INK));
    line(d, p, {10, 18, 14, 22, 22, 12}, "#15803d", w, true);
}

void run(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    ring(d, p, 3, 3, 29, 29, ACCENT, w);
    filled(d, p, {12, 9, 24, 16, 12, 23}, ACCENT);
}

void solution(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    frame(d, p, 6, 3, 26, 29, INK, w);
    const double rows[][2] = {{9, 22}, {13, 18}, {17, 22}, {21, 16}};
    for (const auto& r : rows) line(d, p, {10, r[0], r[1], r[0]}, INK, w / 2);
    line(d, p, {17, 24, 23, 24}, ACCENT, w / 2);
    line(d, p, {17, 26, 23, 26}, ACCENT, w / 2);
}

double diagram_y(double x) { return 10 + 0.06 * (x - 3) * (29 - x); }

void diagram(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    line(d, p, {3, 10, 29, 10}, INK, w);
    std::vector<gfx::Point> curve;
    for (int u = 0; u <= 26; u += 2) curve.push_back(p(3.0 + u, 10 + 0.06 * u * (26 - u)));
    d.line(curve, hex(ACCENT), w, true);
    for (double x : {9, 16, 23}) line(d, p, {x, 10, x, diagram_y(x)}, ACCENT, w / 2);
}

void table(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    frame(d, p, 4, 6, 28, 26, INK, w);
    d.rectangle(p(4), p(6), p(28), p(11), hex(INK));
    line(d, p, {4, 16, 28, 16}, INK, w / 2);
    line(d, p, {4, 21, 28, 21}, INK, w / 2);
    line(d, p, {12, 11, 12, 26}, INK, w / 2);
    line(d, p, {20, 11, 20, 26}, INK, w / 2);
}

void grid(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    for (double v : {6, 13, 20, 27}) {
        line(d, p, {v, 4, v, 28}, INK, w / 2);
        line(d, p, {4, v, 28, v}, INK, w / 2);
    }
    disc(d, p, 17, 10, 23, 16, ACCENT);
}

void crosshair(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    ring(d, p, 8, 8, 24, 24, INK, w);
    line(d, p, {16, 2, 16, 12}, INK, w);
    line(d, p, {16, 20, 16, 30}, INK, w);
    line(d, p, {2, 16, 12, 16}, INK, w);
    line(d, p, {20, 16, 30, 16}, INK, w);
    disc(d, p, 14, 14, 18, 18, ACCENT);
}

void units(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    outlined(d, p, {3, 20, 20, 3, 29, 12, 12, 29}, INK, w);
    for (int k = 0; k < 5; ++k) {
        const double x = 8 + 3.4 * k, y = 15 - 3.4 * k;
        const double length = k % 2 == 0 ? 4.0 : 2.5;
        line(d, p, {x, y, x + 0.7 * length, y + 0.7 * length}, ACCENT, w / 2);
    }
}

void truss_role(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    line(d, p, {4, 26, 28, 26, 16, 6, 4, 26}, "#0f9f8f", w, true);
    line(d, p, {16, 6, 16, 26}, "#0f9f8f", w);
    const double joints[][2] = {{4, 26}, {28, 26}, {16, 6}, {16, 26}};
    for (const auto& j : joints) {
        d.ellipse(p(j[0] - 3), p(j[1] - 3), p(j[0] + 3), p(j[1] + 3), hex("#ffffff"), hex(INK), w / 2);
    }
}

void about(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    ring(d, p, 3, 3, 29, 29, ACCENT, w);
    disc(d, p, 14, 7.5, 18, 11.5, ACCENT);
    line(d, p, {16, 14, 16, 24}, ACCENT, w + w / 2);
}

void update(gfx::IconSink& d, const GridMap& p, int w, const ArrowFn&, const BeamFn&) {
    arc(d, p, 5, 5, 27, 27, 200, 340, ACCENT, w);
    arc(d, p, 5, 5, 27, 27, 20, 160, ACCENT, w);
    filled(d, p, {26, 7, 28, 15, 20, 13}, ACCENT);
    filled(d, p, {6, 25, 4, 17, 12, 19}, ACCENT);
}

}  // namespace

const std::array<IconEntry, 22> DRAW = {{
    {"truss_role", truss_role},
    {"about", about},
    {"update", update},
    {"units", units},
    {"grid", grid},
    {"crosshair", crosshair},
    {"check", check},
    {"run", run},
    {"solution", solution},
    {"diagram", diagram},
    {"table", table},
    {"point", point},
    {"udl", udl},
    {"triangle", triangle},
    {"trapezoid", trapezoid},
    {"moment", moment},
    {"lateral", lateral},
    {"patterns", patterns},
    {"combinations", combinations},
    {"seismic", seismic},
    {"wind", wind},
    {"lecture", lecture},
}};

const std::array<std::string_view, 22> ICON_KINDS = [] {
    std::array<std::string_view, 22> kinds{};
    for (std::size_t i = 0; i < DRAW.size(); ++i) kinds[i] = DRAW[i].kind;
    return kinds;
}();

void arrow_down(gfx::IconSink& d, const GridMap& p, int w, double x, double y0, double y1, std::string_view color) {
    line(d, p, {x, y0, x, y1 - 3}, color, w);
    filled(d, p, {x - 3.5, y1 - 5, x + 3.5, y1 - 5, x, y1}, color);
}

void beam(gfx::IconSink& d, const GridMap& p, int w, double y) { line(d, p, {3, y, 29, y}, INK, w); }

bool draw_icon(std::string_view kind, int size, gfx::IconSink& d) {
    const IconEntry* entry = nullptr;
    for (const IconEntry& e : DRAW) {
        if (e.kind == kind) entry = &e;
    }
    if (entry == nullptr) return false;
    const GridMap p(4 * size);
    const int w = STROKE;
    const ArrowFn arrow = [&](double x, double y0, double y1, std::string_view color) {
        arrow_down(d, p, w, x, y0, y1, color);
    };
    const BeamFn beam_fn = [&](double y) { beam(d, p, w, y); };
    entry->draw(d, p, w, arrow, beam_fn);
    return true;
}

std::optional<gfx::Image> render_icon(std::string_view kind, int size) {
    try {
        gfx::IconCanvas canvas(size);
        if (!draw_icon(kind, size, canvas)) return std::nullopt;
        return canvas.downsample();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace style::ribbon_kit
