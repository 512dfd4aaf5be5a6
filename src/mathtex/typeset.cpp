#include "mathtex/typeset.hpp"

#include "platform/gfx/truetype.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace mathtex {

namespace {

struct Bounds {
    double min_x = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();  // y up
    double max_y = -std::numeric_limits<double>::infinity();
    void add(double x0, double x1, double y0, double y1) {
        min_x = std::min(min_x, x0);
        max_x = std::max(max_x, x1);
        min_y = std::min(min_y, y0);
        max_y = std::max(max_y, y1);
    }
};

void ink_bounds(const Box& b, double x, double y, Bounds& out) {
    const double X = x + b.x;
    const double Y = y + b.y;
    switch (b.kind) {
    case BoxKind::Glyph:
        if (b.ink_right > b.ink_left) out.add(X + b.ink_left, X + b.ink_right, Y - b.ink_bottom, Y + b.ink_top);
        break;
    case BoxKind::Rule:
    case BoxKind::Delimiter:
    case BoxKind::Surd:
        out.add(X, X + b.width, Y - b.depth, Y + b.height);
        break;
    default: break;
    }
    for (const Box& k : b.kids) ink_bounds(k, X, Y, out);
}

void place(const Box& b, double x, double y, double ox, double base, int depth, std::vector<PlacedBox>& out) {
    const double X = x + b.x;
    const double Y = y + b.y;
    PlacedBox p;
    p.kind = b.kind;
    p.tag = b.tag;
    p.cp = b.cp;
    p.left = ox + X;
    p.right = ox + X + b.width;
    p.baseline = base - Y;
    p.top = p.baseline - b.height;
    p.bottom = p.baseline + b.depth;
    p.depth = depth;
    out.push_back(std::move(p));
    for (const Box& k : b.kids) place(k, X, Y, ox, base, depth + 1, out);
}

// Parenthesis as a filled crescent from (xl..xr) between top and bottom
// (image coordinates, y down).
void paren(cairo_t* cr, double x0, double w, double top, double bottom, double thick, double thin, bool open) {
    const double h = bottom - top;
    const double margin = 0.12 * w;
    const double outer = open ? x0 + margin : x0 + w - margin;
    const double end = open ? x0 + w - margin : x0 + margin;
    const double dir = open ? 1.0 : -1.0;
    auto control = [&](double extreme) { return (extreme - 0.25 * end) / 0.75; };
    const double c_out = control(outer);
    const double c_in = control(outer + dir * thick);
    cairo_new_path(cr);
    cairo_move_to(cr, end, top);
    cairo_curve_to(cr, c_out, top + h * 0.25, c_out, bottom - h * 0.25, end, bottom);
    cairo_line_to(cr, end + dir * thin, bottom);
    cairo_curve_to(cr, c_in + dir * thin * 0.25, bottom - h * 0.25, c_in + dir * thin * 0.25, top + h * 0.25,
                   end + dir * thin, top);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void draw_delimiter(cairo_t* cr, const Box& b, double left, double baseline) {
    const double top = baseline - b.height;
    const double bottom = baseline + b.depth;
    const double w = b.width;
    const double t = b.thickness;
    const double mid = (top + bottom) / 2;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    switch (b.cp) {
    case U'(':
    case U')': {
        const double thick = t * (1.2 + 0.08 * std::min(6.0, (bottom - top) / (w * 2.5)));
        paren(cr, left, w, top, bottom, thick, t * 0.45, b.cp == U'(');
        break;
    }
    case U'[':
    case U']': {
        const bool open = b.cp == U'[';
        const double xs = open ? left + 0.28 * w : left + w - 0.28 * w;
        const double xe = open ? left + w * 0.88 : left + w * 0.12;
        const double dir = open ? 1.0 : -1.0;
        cairo_rectangle(cr, std::min(xs, xs + dir * t), top, t, bottom - top);
        cairo_rectangle(cr, std::min(xs, xe), top, std::fabs(xe - xs), t * 0.8);
        cairo_rectangle(cr, std::min(xs, xe), bottom - t * 0.8, std::fabs(xe - xs), t * 0.8);
        cairo_fill(cr);
        break;
    }
    case U'|':
        cairo_rectangle(cr, left + w / 2 - t / 2, top, t, bottom - top);
        cairo_fill(cr);
        break;
    case U'\u2016':
        cairo_rectangle(cr, left + w * 0.3 - t / 2, top, t, bottom - top);
        cairo_rectangle(cr, left + w * 0.7 - t / 2, top, t, bottom - top);
        cairo_fill(cr);
        break;
    case U'\u27E8':
    case U'\u27E9': {
        const bool open = b.cp == U'\u27E8';
        const double xp = open ? left + 0.15 * w : left + 0.85 * w;
        const double xo = open ? left + 0.85 * w : left + 0.15 * w;
        cairo_set_line_width(cr, t);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_move_to(cr, xo, top + t / 2);
        cairo_line_to(cr, xp, mid);
        cairo_line_to(cr, xo, bottom - t / 2);
        cairo_stroke(cr);
        break;
    }
    case U'{':
    case U'}': {
        const bool open = b.cp == U'{';
        const double dir = open ? 1.0 : -1.0;
        const double xm = left + w / 2;
        const double xo = xm + dir * 0.3 * w;  // outer ends
        const double xc = xm - dir * 0.3 * w;  // centre cusp
        const double r = std::min(0.25 * w, (bottom - top) / 8);
        cairo_set_line_width(cr, t);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, xo, top + t / 2);
        cairo_curve_to(cr, xm, top + t / 2, xm, top + r, xm, top + 2 * r);
        cairo_line_to(cr, xm, mid - r);
        cairo_curve_to(cr, xm, mid, xm, mid, xc, mid);
        cairo_curve_to(cr, xm, mid, xm, mid, xm, mid + r);
        cairo_line_to(cr, xm, bottom - 2 * r);
        cairo_curve_to(cr, xm, bottom - r, xm, bottom - t / 2, xo, bottom - t / 2);
        cairo_stroke(cr);
        break;
    }
    default:
        cairo_rectangle(cr, left + w / 2 - t / 2, top, t, bottom - top);
        cairo_fill(cr);
        break;
    }
}

void draw_surd(cairo_t* cr, const Box& b, double left, double baseline) {
    const double bottom = baseline + b.depth;  // b.y < 0: reference at the surd's bottom
    const double h = b.height;
    const double w = b.width;
    const double t = b.thickness;
    const double top = bottom - h;
    // The hook starts about halfway up a one-em sign; taller signs keep it.
    const double small = std::min(h * 0.45, 0.8 * w);
    const double ax = left, ay = bottom - small;
    const double bx = left + 0.22 * w, by = ay - 0.12 * small;
    const double cx = left + 0.5 * w, cy = bottom;
    const double dx = left + w, dy = top + t / 2;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, t);
    cairo_move_to(cr, ax + t / 2, ay);
    cairo_line_to(cr, bx, by);
    cairo_stroke(cr);
    cairo_set_line_width(cr, t * 2.0);
    cairo_move_to(cr, bx, by);
    cairo_line_to(cr, cx, cy - t);
    cairo_stroke(cr);
    cairo_set_line_width(cr, t);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, cx, cy - t / 2);
    cairo_line_to(cr, dx, dy);
    cairo_stroke(cr);
}

void draw(cairo_t* cr, const Box& b, double x, double y, double ox, double base) {
    const double X = x + b.x;
    const double Y = y + b.y;
    const double left = ox + X;
    const double baseline = base - Y;
    switch (b.kind) {
    case BoxKind::Glyph: {
        cairo_set_font_face(cr, b.face->cairo_face());
        cairo_set_font_size(cr, b.size);
        platform::gfx::hold_drawing_font(cr);  // drawn with on other threads too
        cairo_glyph_t g{b.glyph, left, baseline};
        cairo_show_glyphs(cr, &g, 1);
        break;
    }
    case BoxKind::Rule: {
        // Snapped to whole pixels so bars stay crisp.
        const double t = std::max(1.0, std::round(b.height));
        const double y0 = std::round(baseline - b.height);
        const double x0 = std::round(left);
        const double x1 = std::max(x0 + 1.0, std::round(left + b.width));
        cairo_rectangle(cr, x0, y0, x1 - x0, t);
        cairo_fill(cr);
        break;
    }
    case BoxKind::Delimiter: draw_delimiter(cr, b, left, baseline); break;
    case BoxKind::Surd: draw_surd(cr, b, left, baseline); break;
    default: break;
    }
    for (const Box& k : b.kids) draw(cr, k, X, Y, ox, base);
}

}  // namespace

Outcome typeset(std::string_view src, const Options& options) {
    std::vector<Atom> atoms;
    try {
        atoms = parse(src);
    } catch (const TexError& e) {
        Outcome out;
        out.error = e.what();
        out.offset = e.offset();
        return out;
    }
    return typeset(atoms, options);
}

namespace {

// Where the laid-out formula goes in its image: the image's size and the
// origin of the drawing in it.
struct Frame {
    double width = 0.0;
    double height = 0.0;
    double ox = 0.0;
    double base = 0.0;
};

// The frame of the formula's logical and ink boxes plus a margin of 1/16 em
// (at least 1 pixel); throws TexError for a bad size or resolution, an
// empty formula, or an image larger than MAX_IMAGE_SIDE.
Box laid_out(const std::vector<Atom>& atoms, const Options& options, Frame& frame) {
    if (!std::isfinite(options.size_pt) || options.size_pt <= 0 || !std::isfinite(options.dpi) || options.dpi <= 0)
        throw TexError("invalid size or resolution", 0);
    if (atoms.empty()) throw TexError("the formula is empty", 0);
    const Faces& set = faces(options.font_set);
    const double em = options.size_pt * options.dpi / 72.0;
    Box root = layout(atoms, set, em);

    Bounds ink;
    ink_bounds(root, 0.0, 0.0, ink);
    const double min_x = std::min(0.0, std::isfinite(ink.min_x) ? ink.min_x : 0.0);
    const double max_x = std::max(root.width, std::isfinite(ink.max_x) ? ink.max_x : 0.0);
    const double top = std::max(root.height, std::isfinite(ink.max_y) ? ink.max_y : 0.0);
    const double bottom = std::max(root.depth, std::isfinite(ink.min_y) ? -ink.min_y : 0.0);
    // A margin of 1/16 em (1 px at 16 px per em) keeps antialiased
    // edges inside and scales with the image.
    const double margin = std::max(1.0, std::round(em / 16.0));
    const double left_px = std::floor(min_x);
    frame.width = std::ceil(max_x) - left_px + 2.0 * margin;
    frame.height = std::ceil(top) + std::ceil(bottom) + 2.0 * margin;
    if (!(frame.width <= MAX_IMAGE_SIDE) || !(frame.height <= MAX_IMAGE_SIDE))
        throw TexError("the formula is too large for an image", 0);
    frame.ox = margin - left_px;
    frame.base = margin + std::ceil(top);
    return root;
}

}  // namespace

Outcome typeset(const std::vector<Atom>& atoms, const Options& options) {
    Outcome out;
    try {
        Frame frame;
        const Box root = laid_out(atoms, options, frame);
        const double ox = frame.ox;
        const double base = frame.base;

        platform::gfx::Image image(std::max(1, static_cast<int>(frame.width)),
                                   std::max(1, static_cast<int>(frame.height)));
        cairo_t* cr = cairo_create(image.surface());
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, fo);
        cairo_font_options_destroy(fo);
        const auto& c = options.color;
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        draw(cr, root, 0.0, 0.0, ox, base);
        const cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_flush(image.surface());
        if (status != CAIRO_STATUS_SUCCESS) throw TexError(cairo_status_to_string(status), 0);

        Typeset t{std::move(image), base, {}};
        place(root, 0.0, 0.0, ox, base, 0, t.boxes);
        out.result = std::move(t);
    } catch (const TexError& e) {
        out.error = e.what();
        out.offset = e.offset();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

std::optional<ImageSize> measure(const std::vector<Atom>& atoms, const Options& options) {
    try {
        Frame frame;
        (void)laid_out(atoms, options, frame);
        return ImageSize{std::max(1, static_cast<int>(frame.width)), std::max(1, static_cast<int>(frame.height))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace mathtex
