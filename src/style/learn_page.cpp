#include "style/learn_page.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace style::learn_page {

namespace {

std::string num(long long v) { return core::num::integer(v); }

// White space as the book's search splits at it.
bool is_space(gunichar c) { return g_unichar_isspace(c) || (c >= 0x1C && c <= 0x1F) || c == 0x85; }

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

draw::Font font(int size, bool bold) { return draw::Font{"Segoe UI", size, bold}; }

}  // namespace

// --- call-outs -----------------------------------------------------------------

const Callout* callout(std::string_view kind) noexcept {
    for (const Callout& c : CALLOUTS)
        if (c.kind == kind) return &c;
    return nullptr;
}

std::string callout_heading(const Callout& c, std::string_view note_title) {
    if (c.kind == "note") return std::string(c.label) + " \u00B7 " + std::string(note_title);
    return std::string(c.label);
}

// --- tags --------------------------------------------------------------------------

const std::vector<TagSpec>& text_tags() {
    static const std::vector<TagSpec> tags = [] {
        const std::string accent(pal::ACCENT), ink(pal::INK), muted(pal::MUTED), ex(pal::EXAMPLE_BG);
        std::vector<TagSpec> t;
        t.push_back({"kicker", PageFont{9, "bold"}, {{"-foreground", accent}, {"-spacing3", "4"}}});
        t.push_back({"title", PageFont{21, "bold"}, {{"-foreground", ink}, {"-spacing3", "6"}}});
        t.push_back({"summary", PageFont{12, ""}, {{"-foreground", muted}, {"-spacing3", "18"}}});
        t.push_back({"h", PageFont{13, "bold"}, {{"-foreground", ink}, {"-spacing1", "14"}, {"-spacing3", "6"}}});
        t.push_back({"p", std::nullopt, {{"-spacing3", "10"}, {"-lmargin1", "0"}, {"-lmargin2", "0"}}});
        t.push_back({"bold", PageFont{11, "bold"}, {}});
        t.push_back({"eq", std::nullopt, {{"-justify", "center"}, {"-spacing1", "6"}, {"-spacing3", "4"}}});
        t.push_back({"caption", PageFont{9, "italic"},
                     {{"-justify", "center"}, {"-foreground", muted}, {"-spacing3", "12"}}});
        t.push_back({"block", std::nullopt, {{"-spacing1", "4"}, {"-spacing3", "10"}}});
        t.push_back({"step", std::nullopt, {{"-lmargin1", "6"}, {"-lmargin2", "34"}, {"-spacing3", "8"}}});
        t.push_back({"stepno", PageFont{10, "bold"}, {{"-foreground", accent}}});
        t.push_back({"example",
                     std::nullopt,
                     {{"-background", ex},
                      {"-lmargin1", "22"},
                      {"-lmargin2", "22"},
                      {"-rmargin", "22"},
                      {"-lmargincolor", ex},
                      {"-rmargincolor", ex}}});
        t.push_back({"exstep", std::nullopt, {{"-lmargin1", "28"}, {"-lmargin2", "56"}}});
        t.push_back({"hit", std::nullopt, {{"-background", std::string(pal::HIT)}}});
        return t;
    }();
    return tags;
}

// --- runs, words, captions -------------------------------------------------------

std::vector<InlinePiece> inline_pieces(std::string_view text) {
    std::vector<InlinePiece> out;
    std::size_t start = 0;
    for (std::size_t index = 0;; ++index) {
        const std::size_t mark = text.find("**", start);
        const std::string_view piece = text.substr(start, mark == std::string_view::npos ? text.npos : mark - start);
        if (!piece.empty()) out.push_back({std::string(piece), index % 2 == 1});
        if (mark == std::string_view::npos) break;
        start = mark + 2;
    }
    return out;
}

std::vector<std::string> highlight_words(std::string_view query) {
    std::vector<std::string> out;
    for (std::string& w : ::learn::words(query))
        if (code_points(w) >= 2) out.push_back(std::move(w));
    return out;
}

std::string strip(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Leading white space.
    while (begin < end) {
        const gunichar c = g_utf8_get_char_validated(begin, end - begin);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_space(c)) break;
        begin = g_utf8_next_char(begin);
    }
    // Trailing: the last code point that is not white space ends the text.
    const char* last_kept = begin;
    for (const char* p = begin; p < end;) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        const bool bad = c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2);
        const char* next = bad ? p + 1 : g_utf8_next_char(p);
        if (bad || !is_space(c)) last_kept = next;
        p = next;
    }
    return std::string(begin, last_kept);
}

std::string search_status(std::string_view query, std::size_t hits) {
    const std::string q = strip(query);
    if (q.empty()) return std::string(SEARCH_HINT);
    if (hits == 0) return "No chapter mentions '" + q + "'";
    return num(static_cast<long long>(hits)) + " chapter(s) mention '" + q + "'";
}

std::string kicker(std::string_view part_title, std::string_view number) {
    gchar* upper = g_utf8_strup(part_title.data(), static_cast<gssize>(part_title.size()));
    std::string out = upper != nullptr ? std::string(upper) : std::string(part_title);
    g_free(upper);
    return out + "  \u00B7  CHAPTER " + std::string(number);
}

std::string previous_caption(const ::learn::Section* previous) {
    if (previous == nullptr) return "\u25C0  Previous";
    return "\u25C0  " + previous->number + " " + previous->title;
}

std::string next_caption(const ::learn::Section* next) {
    if (next == nullptr) return "Next  \u25B6";
    return next->number + " " + next->title + "  \u25B6";
}

std::string position_text(std::size_t index, std::size_t count) {
    return "Chapter " + num(static_cast<long long>(index) + 1) + " of " + num(static_cast<long long>(count));
}

// --- wheel and reflow ------------------------------------------------------------

int wheel_units(int delta) noexcept {
    int n = -delta / 120;
    if (n == 0) n = delta > 0 ? -1 : 1;
    return n;
}

std::optional<int> content_width(int text_width) noexcept {
    const int w = text_width - 68 - 8;
    if (w < 200) return std::nullopt;
    return w;
}

int cell_wraplength(int width, int cols) noexcept {
    const int c = std::max(cols, 1);
    return std::max(110, (width - 40) / c - 22);
}

std::optional<int> cell_columns(std::string_view kind) noexcept {
    if (!kind.starts_with("cell:")) return std::nullopt;
    std::string_view digits = kind.substr(5);
    digits = digits.substr(0, digits.find(':'));
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1) return std::nullopt;
    return n;
}

int figure_target(int width) noexcept { return std::min(720, width - 60); }

bool figure_needs_redraw(int current, int target) noexcept { return std::abs(current - target) > 4; }

// --- sketches ------------------------------------------------------------------------

std::array<double, 2> FigureLayout::at(const ::learn::FigureSpec& spec, const std::string& name) const {
    const ::learn::Point& p = spec.nodes.at(name);
    return {ox + (p.x - min_x) * scale, 64.0 + (max_y - p.y) * scale};
}

FigureLayout figure_layout(const ::learn::FigureSpec& spec, int width) {
    if (spec.nodes.empty()) throw core::ValueError("A sketch needs at least one node.");
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool first = true;
    for (const auto& [name, p] : spec.nodes) {
        if (first) {
            min_x = max_x = p.x;
            min_y = max_y = p.y;
            first = false;
            continue;
        }
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    FigureLayout f;
    f.min_x = min_x;
    f.max_y = max_y;
    f.span_x = max_x - min_x;
    if (f.span_x == 0.0) f.span_x = 1.0;
    f.span_y = max_y - min_y;
    f.bottom = spec.dims.empty() ? 44.0 : 70.0;
    f.scale = (width - 140.0) / f.span_x;
    if (f.span_y != 0.0) f.scale = std::min(f.scale, 190.0 / f.span_y);
    const double drawn_w = f.span_x * f.scale;
    f.ox = 70.0 + (width - 140.0 - drawn_w) / 2.0;
    f.height = static_cast<int>(64.0 + f.span_y * f.scale + f.bottom);
    return f;
}

std::optional<std::string> fixed_neighbour(const ::learn::FigureSpec& spec, const std::string& name) {
    for (const ::learn::MemberSpec& m : spec.members) {
        if (m.a != name && m.b != name) continue;
        return m.a == name ? m.b : m.a;
    }
    return std::nullopt;
}

void draw_support(draw::CanvasOps& canvas, const ::learn::FigureSpec& spec, const std::string& name,
                  std::string_view kind, const NodeAt& at) {
    using draw::ItemKind;
    const auto [x, y] = at(name);
    const std::string ink(pal::MEMBER_INK), hatch(pal::HATCH);
    if (kind == "fixed") {
        double fx = x + 1.0, fy = y;
        if (const auto other = fixed_neighbour(spec, name); other && !other->empty()) {
            const auto far = at(*other);
            fx = far[0];
            fy = far[1];
        }
        const double dx = x - fx, dy = y - fy;
        double n = std::hypot(dx, dy);
        if (n == 0.0) n = 1.0;
        const double ux = dx / n, uy = dy / n;
        const double px = -uy, py = ux;
        draw::ItemOptions wall;
        wall.fill = ink;
        wall.width = 3.0;
        canvas.create(ItemKind::Line, {x - 18 * px, y - 18 * py, x + 18 * px, y + 18 * py}, wall);
        draw::ItemOptions stroke;
        stroke.fill = hatch;
        for (int k = -3; k <= 3; ++k) {
            const double bx = x + 5 * k * px, by = y + 5 * k * py;
            canvas.create(ItemKind::Line, {bx, by, bx + 8 * ux - 5 * px, by + 8 * uy - 5 * py}, stroke);
        }
        return;
    }
    draw::ItemOptions tri;
    tri.fill = std::string(pal::SUPPORT_FILL);
    tri.outline = ink;
    tri.width = 1.5;
    canvas.create(ItemKind::Polygon, {x, y + 2, x - 11, y + 18.5, x + 11, y + 18.5}, tri);
    double ground = y + 18.5;
    if (kind == "roller") {
        draw::ItemOptions wheel;
        wheel.outline = ink;
        wheel.fill = std::string(pal::CARD);
        for (double cx : {x - 6, x + 6})
            canvas.create(ItemKind::Oval, {cx - 3.5, ground + 1, cx + 3.5, ground + 8}, wheel);
        ground += 9;
    }
    draw::ItemOptions line;
    line.fill = ink;
    line.width = 1.5;
    canvas.create(ItemKind::Line, {x - 18, ground, x + 18, ground}, line);
    draw::ItemOptions stroke;
    stroke.fill = hatch;
    for (int k = -3; k <= 3; ++k)
        canvas.create(ItemKind::Line, {x + 5 * k, ground, x + 5 * k - 5, ground + 6}, stroke);
}

int draw_figure(draw::CanvasOps& canvas, const ::learn::FigureSpec& spec, int width) {
    using draw::ItemKind;
    canvas.remove("all");
    const FigureLayout f = figure_layout(spec, width);
    const NodeAt at = [&](const std::string& name) { return f.at(spec, name); };
    const std::string red(pal::LOAD_RED);

    // Members.
    for (const ::learn::MemberSpec& m : spec.members) {
        const auto a = at(m.a), b = at(m.b);
        draw::ItemOptions o;
        o.fill = std::string(pal::MEMBER_INK);
        o.width = spec.truss ? 2.5 : 3.5;
        o.capstyle = "round";
        canvas.create(ItemKind::Line, {a[0], a[1], b[0], b[1]}, o);
    }
    // Supports.
    for (const auto& [name, kind] : spec.supports) draw_support(canvas, spec, name, kind, at);
    // Distributed loads, level with their first node.
    for (const ::learn::SpanLabel& u : spec.udl) {
        const auto [x1, y1] = at(u.a);
        const double x2 = at(u.b)[0];
        draw::ItemOptions band;
        band.fill = red;
        band.width = 1.5;
        canvas.create(ItemKind::Line, {x1, y1 - 30, x2, y1 - 30}, band);
        const int count = std::max(2, static_cast<int>(std::floor(std::abs(x2 - x1) / 26.0)) + 1);
        draw::ItemOptions arrow;
        arrow.fill = red;
        arrow.arrow = "last";
        arrow.arrowshape = std::array<double, 3>{6, 7, 3};
        for (int k = 0; k < count; ++k) {
            const double x = x1 + (x2 - x1) * k / (count - 1);
            canvas.create(ItemKind::Line, {x, y1 - 30, x, y1 - 3}, arrow);
        }
        draw::ItemOptions label;
        label.fill = red;
        label.font = font(9, true);
        label.text = u.label;
        canvas.create(ItemKind::Text, {(x1 + x2) / 2, y1 - 38}, label);
    }
    // Point loads: the head stops 3 px short of the node.
    for (const ::learn::PointLoad& l : spec.loads) {
        const auto [x, y] = at(l.node);
        double n = std::hypot(l.dx, l.dy);
        if (n == 0.0) n = 1.0;
        const double ux = l.dx / n, uy = -l.dy / n;
        const double length = l.dy != 0.0 ? 46.0 : 52.0;
        const double sx = x - ux * length, sy = y - uy * length;
        draw::ItemOptions shaft;
        shaft.fill = red;
        shaft.width = 2.2;
        shaft.arrow = "last";
        shaft.arrowshape = std::array<double, 3>{10, 12, 4};
        canvas.create(ItemKind::Line, {sx, sy, x - 3 * ux, y - 3 * uy}, shaft);
        draw::ItemOptions label;
        label.fill = red;
        label.font = font(9, true);
        label.text = l.label;
        if (std::abs(ux) < 0.5) {
            label.anchor = "w";
            canvas.create(ItemKind::Text, {sx + 7, sy + 6}, label);
        } else {
            label.anchor = ux > 0 ? "w" : "e";
            canvas.create(ItemKind::Text, {sx, sy - 9}, label);
        }
    }
    // Moments.
    for (const ::learn::Couple& m : spec.moments) {
        const auto [x, y] = at(m.node);
        draw::ItemOptions arc;
        arc.start = 30.0;
        arc.extent = m.sense == "ccw" ? 240.0 : -240.0;
        arc.style = "arc";
        arc.outline = red;
        arc.width = 2.0;
        canvas.create(ItemKind::Arc, {x - 18, y - 18, x + 18, y + 18}, arc);
        draw::ItemOptions label;
        label.fill = red;
        label.font = font(9, true);
        label.anchor = "w";
        label.text = m.label;
        canvas.create(ItemKind::Text, {x + 22, y - 20}, label);
    }
    // Node names (and truss joints); hidden nodes get neither.
    for (const auto& [name, p] : spec.nodes) {
        if (name.starts_with("_")) continue;
        const auto [x, y] = at(name);
        if (spec.truss) {
            draw::ItemOptions joint;
            joint.fill = std::string(pal::CARD);
            joint.outline = std::string(pal::MEMBER_INK);
            joint.width = 2.0;
            canvas.create(ItemKind::Oval, {x - 4.5, y - 4.5, x + 4.5, y + 4.5}, joint);
        }
        draw::ItemOptions label;
        label.fill = std::string(pal::INK);
        label.font = font(10, true);
        label.anchor = "se";
        label.text = name;
        canvas.create(ItemKind::Text, {x - 9, y - 9}, label);
    }
    // Dimension lines, 40 px below the lowest node.
    const double base = 64.0 + f.span_y * f.scale + 40.0;
    for (const ::learn::SpanLabel& d : spec.dims) {
        const double x1 = at(d.a)[0], x2 = at(d.b)[0];
        draw::ItemOptions line;
        line.fill = std::string(pal::MUTED);
        canvas.create(ItemKind::Line, {x1, base, x2, base}, line);
        for (double x : {x1, x2}) canvas.create(ItemKind::Line, {x, base - 5, x, base + 5}, line);
        draw::ItemOptions label;
        label.fill = std::string(pal::MUTED);
        label.font = font(9, false);
        label.text = d.label;
        canvas.create(ItemKind::Text, {(x1 + x2) / 2, base + 11}, label);
    }
    return f.height;
}

}  // namespace style::learn_page
