// Draws the program's icon and splash pictures:
//   assets/qvn_icon.png   256 x 256 icon
//   assets/quorvane.ico   the same icon in a Windows icon file (PNG entry)
//   assets/logo-ss.png    1200 x 400 splash picture (shown at 600 x 200)
//   assets/logo-s.png     288 x 288 maker's mark of the About page (shown 72 high)
//   assets/icons/stage_<name>_<16|24>.png  the stage strip's icons, light
//                         line drawings on a transparent ground
// Usage: quorvane_make_assets <assets folder>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/gfx/gfx.hpp"
#include "platform/gfx/icon_canvas.hpp"
#include "platform/os/os.hpp"

namespace gfx = platform::gfx;

namespace {

constexpr const char* NAVY = "#0b1f3f";
constexpr const char* NAVY_LIGHT = "#16325e";
constexpr const char* STEEL = "#e2e8f0";
constexpr const char* ACCENT = "#38bdf8";
constexpr const char* LOAD = "#f59e0b";

void rounded_rect(gfx::Painter& p, double x, double y, double w, double h, double r) {
    std::vector<gfx::Point> pts;
    const double pi = std::numbers::pi;
    auto corner = [&](double cx, double cy, double a0) {
        for (int i = 0; i <= 12; ++i) {
            const double a = a0 + (pi / 2) * i / 12.0;
            pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    };
    corner(x + w - r, y + r, -pi / 2);
    corner(x + w - r, y + h - r, 0);
    corner(x + r, y + h - r, pi / 2);
    corner(x + r, y + r, pi);
    p.fill_polygon(pts);
}

// A Warren truss on two supports with one load arrow, in a box of size s
// at (ox, oy).
void truss_mark(gfx::Painter& p, double ox, double oy, double s) {
    const double left = ox + 0.16 * s;
    const double right = ox + 0.84 * s;
    const double bottom = oy + 0.66 * s;
    const double top = oy + 0.40 * s;
    const int panels = 5;
    const double step = (right - left) / panels;
    std::vector<gfx::Point> low, high;
    for (int i = 0; i <= panels; ++i) low.push_back({left + i * step, bottom});
    for (int i = 0; i < panels; ++i) high.push_back({left + (i + 0.5) * step, top});

    p.set_line_cap(gfx::LineCap::Round);
    p.set_line_join(gfx::LineJoin::Round);
    p.set_color(STEEL);
    p.set_line_width(0.035 * s);
    p.line(low.front().x, low.front().y, low.back().x, low.back().y);
    p.line(high.front().x, high.front().y, high.back().x, high.back().y);
    p.set_line_width(0.026 * s);
    for (int i = 0; i < panels; ++i) {
        p.line(low[static_cast<std::size_t>(i)].x, bottom, high[static_cast<std::size_t>(i)].x, top);
        p.line(high[static_cast<std::size_t>(i)].x, top, low[static_cast<std::size_t>(i + 1)].x, bottom);
    }
    // Joints.
    p.set_color(ACCENT);
    for (const auto& pt : low) p.fill_ellipse(pt.x, pt.y, 0.028 * s, 0.028 * s);
    for (const auto& pt : high) p.fill_ellipse(pt.x, pt.y, 0.028 * s, 0.028 * s);
    // Pin and roller supports.
    const double t = 0.07 * s;
    p.set_color(ACCENT);
    std::vector<gfx::Point> pin = {{left, bottom + 0.02 * s}, {left - t, bottom + t * 1.3}, {left + t, bottom + t * 1.3}};
    p.fill_polygon(pin);
    std::vector<gfx::Point> roller = {
        {right, bottom + 0.02 * s}, {right - t, bottom + t * 1.1}, {right + t, bottom + t * 1.1}};
    p.fill_polygon(roller);
    p.fill_ellipse(right - 0.45 * t, bottom + t * 1.35, 0.18 * t, 0.18 * t);
    p.fill_ellipse(right + 0.45 * t, bottom + t * 1.35, 0.18 * t, 0.18 * t);
    // A point load on the middle top joint.
    const double lx = high[2].x;  // the middle top joint
    p.set_color(LOAD);
    p.set_line_width(0.026 * s);
    p.line(lx, oy + 0.14 * s, lx, top - 0.07 * s);
    std::vector<gfx::Point> head = {{lx, top - 0.035 * s}, {lx - 0.04 * s, top - 0.095 * s}, {lx + 0.04 * s, top - 0.095 * s}};
    p.fill_polygon(head);
}

gfx::Image icon(int size) {
    gfx::Image img(size, size);
    gfx::Painter p(img);
    const double s = size;
    p.set_color(NAVY);
    rounded_rect(p, 0.04 * s, 0.04 * s, 0.92 * s, 0.92 * s, 0.18 * s);
    p.set_color(NAVY_LIGHT);
    rounded_rect(p, 0.07 * s, 0.07 * s, 0.86 * s, 0.86 * s, 0.15 * s);
    p.set_color(NAVY);
    rounded_rect(p, 0.08 * s, 0.08 * s, 0.84 * s, 0.84 * s, 0.14 * s);
    truss_mark(p, 0, 0.0, s);
    return img;
}

// The maker's mark: a slate roundel holding a "T" drawn as a beam on a
// column over a small support, with a sky-blue accent bar.
gfx::Image maker_mark(int size) {
    gfx::Image img(size, size);
    gfx::Painter p(img);
    const double s = size;
    p.set_color("#1e3a5f");
    rounded_rect(p, 0.02 * s, 0.02 * s, 0.96 * s, 0.96 * s, 0.22 * s);
    p.set_color("#ffffff");
    p.fill_rectangle(0.20 * s, 0.22 * s, 0.60 * s, 0.13 * s);  // the beam
    p.fill_rectangle(0.435 * s, 0.34 * s, 0.13 * s, 0.38 * s);  // the column
    std::vector<gfx::Point> support = {{0.5 * s, 0.69 * s}, {0.38 * s, 0.82 * s}, {0.62 * s, 0.82 * s}};
    p.fill_polygon(support);
    p.set_color(ACCENT);
    p.fill_rectangle(0.30 * s, 0.855 * s, 0.40 * s, 0.035 * s);
    return img;
}

gfx::Image splash() {
    const int w = 1200;
    const int h = 400;
    gfx::Image img(w, h);
    gfx::Painter p(img);
    p.fill_background(gfx::Color::from_hex(NAVY));
    // A soft band behind the mark.
    p.set_color(NAVY_LIGHT);
    p.fill_rectangle(0, 0, 400, h);
    truss_mark(p, 40, 40, 320);
    // A thin accent rule.
    p.set_color(ACCENT);
    p.fill_rectangle(400, 0, 6, h);

    gfx::Font title{"DejaVu Sans", 76, true};
    title.pixels = true;
    p.set_color("#ffffff");
    p.draw_text(460, 120, "Quorvane", title, gfx::Anchor::NW);
    gfx::Font tag{"DejaVu Sans", 30};
    tag.pixels = true;
    p.set_color("#bcd3ea");
    p.draw_text(464, 226, "Structural analysis, step by step", tag, gfx::Anchor::NW);
    gfx::Font small{"DejaVu Sans", 22};
    small.pixels = true;
    p.set_color("#7f9bbd");
    p.draw_text(464, 330, "Beams \u00b7 Frames \u00b7 Trusses \u00b7 Cables", small, gfx::Anchor::NW);
    return img;
}

void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A Windows icon file with one PNG entry (256 x 256 is written as 0 x 0).
std::string ico_file(const std::string& png, int size) {
    std::string out;
    put16(out, 0);
    put16(out, 1);  // icon
    put16(out, 1);  // one image
    out.push_back(static_cast<char>(size >= 256 ? 0 : size));
    out.push_back(static_cast<char>(size >= 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(png.size()));
    put32(out, 6 + 16);
    return out + png;
}

// The stage icons, designed on a 24 x 24 grid: light strokes for the dark
// top bar, the second colour for what the stage is about.
void stage_icon(const std::string& name, gfx::IconCanvas& c) {
    const double k = c.side() / 24.0;
    const double w = (c.size() <= 16 ? 2.0 : 1.6) * k;  // strokes of about 2 px at 16, 1.6 px at 24
    const gfx::Color ink = gfx::Color::from_hex("#eef3f6");
    const gfx::Color accent = gfx::Color::from_hex("#8fd0ea");
    auto P = [k](double x, double y) { return gfx::Point{x * k, y * k}; };
    auto line = [&](std::vector<gfx::Point> pts, const gfx::Color& col, bool curve = false) {
        c.line(pts, col, w, curve);
    };
    if (name == "project") {  // a folder
        const std::vector<gfx::Point> outline = {P(3, 6), P(9, 6), P(11, 8.5), P(21, 8.5), P(21, 19), P(3, 19)};
        c.polygon(outline, std::nullopt, ink, w);
        line({P(3, 11), P(21, 11)}, accent);
    } else if (name == "geometry") {  // a small truss with its joints
        line({P(3, 18), P(21, 18)}, ink);
        line({P(3, 18), P(12, 6), P(21, 18)}, ink);
        line({P(12, 6), P(12, 18)}, ink);
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{3, 18}, {12, 6}, {21, 18}, {12, 18}}) {
            c.ellipse((x - 2) * k, (y - 2) * k, (x + 2) * k, (y + 2) * k, accent);
        }
    } else if (name == "loads") {  // arrows onto a beam
        line({P(3, 20), P(21, 20)}, ink);
        for (double x : {6.0, 12.0, 18.0}) {
            line({P(x, 4), P(x, 14)}, accent);
            const std::vector<gfx::Point> head = {P(x - 3, 13), P(x + 3, 13), P(x, 17.5)};
            c.polygon(head, accent);
        }
    } else if (name == "specs") {  // an I-section
        const std::vector<gfx::Point> section = {P(5, 4),   P(19, 4),  P(19, 7.5), P(13.5, 7.5), P(13.5, 16.5), P(19, 16.5),
                                                 P(19, 20), P(5, 20),  P(5, 16.5), P(10.5, 16.5), P(10.5, 7.5), P(5, 7.5)};
        c.polygon(section, accent, ink, w);
    } else if (name == "analysis") {  // a moment diagram under a beam
        line({P(3, 6), P(21, 6)}, ink);
        std::vector<gfx::Point> curve;
        for (int i = 0; i <= 12; ++i) {
            const double t = i / 12.0;
            curve.push_back(P(3 + 18 * t, 6 + 13 * 4 * t * (1 - t)));
        }
        line(curve, accent, true);
        line({P(3, 6), P(3, 9)}, ink);
        line({P(21, 6), P(21, 9)}, ink);
    } else if (name == "tools") {  // a gear
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            line({P(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)), P(12 + 10 * std::cos(a), 12 + 10 * std::sin(a))},
                 ink);
        }
        c.ellipse(4.5 * k, 4.5 * k, 19.5 * k, 19.5 * k, std::nullopt, ink, w * 1.4);
        c.ellipse(9 * k, 9 * k, 15 * k, 15 * k, std::nullopt, accent, w);
    } else if (name == "help") {  // a question mark in a ring
        c.ellipse(2.5 * k, 2.5 * k, 21.5 * k, 21.5 * k, std::nullopt, ink, w);
        c.arc(8.5 * k, 6 * k, 15.5 * k, 13 * k, 180, 90, accent, w * 1.2);
        line({P(12, 13), P(12, 15.5)}, accent);
        c.ellipse(10.6 * k, 16.6 * k, 13.4 * k, 19.4 * k, accent);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quorvane_make_assets <assets folder>\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const gfx::Image ic = icon(256);
    ic.write_png(dir / "qvn_icon.png");
    platform::os::write_file_atomic(dir / "quorvane.ico", ico_file(ic.png_bytes(), 256));
    splash().write_png(dir / "logo-ss.png");
    maker_mark(288).write_png(dir / "logo-s.png");
    std::filesystem::create_directories(dir / "icons");
    for (const char* name : {"project", "geometry", "loads", "specs", "analysis", "tools", "help"}) {
        for (int size : {16, 24}) {
            gfx::IconCanvas c(size);
            stage_icon(name, c);
            c.downsample().write_png(dir / "icons" / ("stage_" + std::string(name) + "_" + std::to_string(size) + ".png"));
        }
    }
    return 0;
}
