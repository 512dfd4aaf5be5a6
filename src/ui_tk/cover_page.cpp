#include "ui_tk/cover_page.hpp"

#include "core/numtext.hpp"
#include "platform/gfx/resample.hpp"
#include "ui_tk/fonts.hpp"
#include "ui_tk/paged_layout.hpp"
#include "utils/paths.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace ui_tk::cover_page {

namespace {

constexpr std::array<std::string_view, 12> MONTHS{"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> DETAILS{{
    {"Method of Analysis", "method"},
    {"Type of Structure", "structure"},
    {"Date", "date"},
    {"Name", "name"},
}};

constexpr std::string_view EM_DASH = "\u2014";

int whole(double v) { return static_cast<int>(std::trunc(v)); }

std::string strip(std::string_view text) {
    const std::string_view ws = " \t\n\r\v\f";
    const std::size_t a = text.find_first_not_of(ws);
    if (a == std::string_view::npos) return {};
    const std::size_t b = text.find_last_not_of(ws);
    return std::string(text.substr(a, b - a + 1));
}

std::string two_digits(int v) {
    const std::string d = core::num::integer(v);
    return d.size() < 2 ? "0" + d : d;
}

std::string four_digits(int v) {
    std::string d = core::num::integer(v);
    while (d.size() < 4) d = "0" + d;
    return d;
}

void add_missing(CoverInfo& info, const std::string& key, std::string value) {
    if (!info.contains(key)) info.insert_or_assign(key, std::move(value));
}

}  // namespace

namespace detail {

std::string english_date(const std::tm& date) {
    const int month = std::clamp(date.tm_mon, 0, 11);
    std::string text = std::string(MONTHS[static_cast<std::size_t>(month)]) + " " + two_digits(date.tm_mday) + ", " +
                       four_digits(date.tm_year + 1900);
    // Every " 0" loses its zero: the day never shows a leading zero.
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == ' ' && k + 1 < text.size() && text[k + 1] == '0') {
            out += ' ';
            ++k;
        } else {
            out += text[k];
        }
    }
    return out;
}

platform::gfx::Image brand_mark(int height_px, const std::string& icon_path) {
    const int h = std::max(16, height_px);
    const auto font = fonts::font(whole(h * 0.62), "sans", "bold");
    const int gap = whole(h * 0.22);
    const int tw = whole(font->advance(WORD));
    std::optional<platform::gfx::Image> icon;
    try {
        const platform::gfx::Image loaded = platform::gfx::Image::load_png(icon_path);
        icon = platform::gfx::resize_lanczos3(loaded, h, h);
    } catch (const std::exception&) {
        // No icon: the mark is the word alone.
    }
    const int gw = icon ? h : 0;
    platform::gfx::Image mark(gw + 2 * gap + 2 + tw, h);
    double x = 0.0;
    if (icon) {
        platform::gfx::Painter p(mark);
        cairo_set_source_surface(p.context(), icon->surface(), 0, 0);
        cairo_paint(p.context());
        x = gw + gap;
        const int w = std::max(1, h / 28);
        p.set_color(platform::gfx::Color{NAVY.r / 255.0, NAVY.g / 255.0, NAVY.b / 255.0, 1.0});
        // Whole pixel columns centred on x, as a line of that width.
        p.fill_rectangle(std::floor(x - w / 2.0 + 0.5), 0.12 * h, w, 0.76 * h);
    }
    font->draw(mark, x + gap, h / 2.0, WORD, NAVY, "lm");
    return mark;
}

}  // namespace detail

CoverInfo cover_info(const solution::schema::SolutionDocument& doc, const std::tm& today) {
    CoverInfo info;
    if (doc.cover.method) info.insert_or_assign("method", *doc.cover.method);
    if (doc.cover.structure) info.insert_or_assign("structure", *doc.cover.structure);
    if (doc.cover.name) info.insert_or_assign("name", *doc.cover.name);
    std::string structure = doc.title;
    std::string method;
    if (const std::size_t dash = doc.title.find(EM_DASH); dash != std::string::npos) {
        structure = strip(std::string_view(doc.title).substr(0, dash));
        method = strip(std::string_view(doc.title).substr(dash + EM_DASH.size()));
    }
    add_missing(info, "method", std::move(method));
    add_missing(info, "structure", std::move(structure));
    add_missing(info, "date", detail::english_date(today));
    add_missing(info, "name", "");
    add_missing(info, "subtitle", std::string(doc.style == "quiz" ? QUIZ_SUBTITLE : DETAILED_SUBTITLE));
    return info;
}

CoverInfo cover_info(const solution::schema::SolutionDocument& doc) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return cover_info(doc, local);
}

platform::gfx::Image brand_mark(int height_px) {
    std::string path;
    try {
        path = utils::paths::resource_path(ICON);
    } catch (const std::exception&) {
        // No asset root: the mark goes without its icon.
    }
    return detail::brand_mark(height_px, path);
}

void frame_art(platform::gfx::RgbPainter& d, double x0, double y0, double w, double h, double s) {
    const double bw = w * 0.62 / 3;
    const double sh = h * 0.92 / 4;
    const double ox = w * 0.32;
    const double oy = -h * 0.16;
    const int lw = std::max(1, whole(1.4 * s));
    auto p = [&](int i, int j, int k) { return std::pair{x0 + i * bw + k * ox, y0 + h - j * sh + k * oy}; };
    auto line = [&](std::pair<double, double> a, std::pair<double, double> b) {
        d.line(a.first, a.second, b.first, b.second, FRAME, lw);
    };
    for (int k : {1, 0}) {
        for (int i = 0; i <= 3; ++i) line(p(i, 0, k), p(i, 4, k));
        for (int j = 1; j <= 4; ++j) line(p(0, j, k), p(3, j, k));
    }
    for (int i = 0; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j) line(p(i, j, 0), p(i, j, 1));
}

void draw_cover(platform::gfx::RgbImage& page, double s, const CoverInfo& info, int page_w, double page_h,
                int margin) {
    const double W = page_w * s;
    const double H = page_h * s;
    const double left = margin * s;
    const double right = W - margin * s;
    auto value_of = [&info](const std::string& key) {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };
    {
        platform::gfx::RgbPainter d(page);
        d.fill(0, 0, W, 14 * s, NAVY);
        d.fill(0, 14 * s, W, 18 * s, BLUE);
        frame_art(d, W - 330 * s, H - 330 * s, 330 * s, 300 * s, s);
        const platform::gfx::Image mark = brand_mark(whole(54 * s));
        d.composite(mark, whole((W - mark.width()) / 2), whole(120 * s));
        const double mark_h = mark.height();

        double y = 120 * s + mark_h + 46 * s;
        fonts::font(whole(40 * s), "sans", "bold")->draw(page, W / 2, y, HEADING, INK, "ma");
        y += 58 * s;
        std::string subtitle = value_of("subtitle");
        if (subtitle.empty()) subtitle = DETAILED_SUBTITLE;
        fonts::font(whole(15 * s), "sans")->draw(page, W / 2, y, subtitle, MUTED, "ma");
        y += 40 * s;
        d.line(left, y, right, y, INK, std::max(1, whole(1.6 * s)));
        d.line(W / 2 - 40 * s, y + 5 * s, W / 2 + 40 * s, y + 5 * s, BLUE, std::max(1, whole(3 * s)));

        y += 64 * s;
        const auto label_font = fonts::font(whole(16 * s), "sans", "bold");
        const auto value_font = fonts::font(whole(15 * s), "sans");
        const double colon_x =
            left + std::max(label_font->advance("Method of Analysis"), label_font->advance("Type of Structure")) +
            14 * s;
        const double line_x = colon_x + 22 * s;
        const double room = right - line_x - 8 * s;
        for (const auto& [label, key] : DETAILS) {
            label_font->draw(page, left, y, label, INK, "ls");
            label_font->draw(page, colon_x, y, ":", INK, "ls");
            const std::string value = paged_layout::detail::shorten(
                value_of(std::string(key)), room, [&](std::string_view t) { return value_font->advance(t); }, true);
            if (!value.empty()) value_font->draw(page, line_x + 6 * s, y - 4 * s, value, VALUE, "ls");
            d.line(line_x, y + 4 * s, right, y + 4 * s, RULE, std::max(1, whole(1.2 * s)));
            y += 50 * s;
        }
        fonts::font(whole(11 * s), "sans")->draw(page, left, H - 56 * s, FOOTER, MUTED, "ls");
        d.fill(0, H - 8 * s, W, H, NAVY);
    }
}

}  // namespace ui_tk::cover_page
