#include "draw/render.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include "core/angle.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "draw/placement.hpp"
#include "model/structure.hpp"

namespace draw {

namespace {

const std::vector<std::string> ENTITIES{"entities"};
// The members' bands and the joints' marks, recoloured together when the
// whole drawing is selected.
const std::vector<std::string> MEMBER_BAND_TAGS{"entities", std::string(MEMBER_BAND_TAG)};
const std::vector<std::string> JOINT_MARK_TAGS{"entities", std::string(JOINT_MARK_TAG)};

template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
        // One member, joint, support or label failing leaves the others drawn.
    }
}

std::string color_or(const std::optional<std::string>& c, const char* fallback) {
    return c && !c->empty() ? *c : std::string(fallback);
}

// Two end points, each rounded to 9 decimals (ties to even on the exact
// value), sorted: a member and its reverse share one key.
using SegmentKey = std::array<std::string, 4>;
SegmentKey segment_key(const MemberRow& m) {
    // Correctly rounded decimal text (ties to even, no "-0"), compared as
    // the numbers they spell so that the key does not depend on the order.
    auto r = [](double v) { return core::num::fixed(v, 9); };
    auto num = [](const std::string& t) { return core::num::parse_real(t).value_or(0.0); };
    std::array<std::string, 2> a{r(m.x0), r(m.y0)}, b{r(m.x1), r(m.y1)};
    if (std::pair{num(b[0]), num(b[1])} < std::pair{num(a[0]), num(a[1])}) std::swap(a, b);
    return {a[0], a[1], b[0], b[1]};
}

std::vector<MemberRow> distinct_members(const DrawingStore& dg) {
    std::set<SegmentKey> seen;
    std::vector<MemberRow> out;
    for (const auto& m : dg.members) {
        if (seen.insert(segment_key(m)).second) out.push_back(m);
    }
    return out;
}

ItemOptions dim_options(const std::string& color) {
    ItemOptions o;
    o.fill = color;
    o.width = 1;
    o.tags = {"entities", "dimension"};
    return o;
}

std::string dimension_color(const ViewState& view) { return color_or(view.dimension_color, "#7dd3fc"); }

void dimension_items(RenderContext& ctx, CanvasInt a0, CanvasInt a1, CanvasInt d0, CanvasInt d1, CanvasInt e0,
                     CanvasInt e1) {
    const std::string color = dimension_color(ctx.view);
    ItemOptions o = dim_options(color);
    auto line = [&](CanvasInt p, CanvasInt q, const ItemOptions& opt) {
        ctx.canvas.create(ItemKind::Line,
                          {double(p[0]), double(p[1]), double(q[0]), double(q[1])}, opt);
    };
    line(a0, e0, o);
    line(a1, e1, o);
    ItemOptions dl = o;
    dl.dash = {4, 3};
    dl.arrow = "both";
    line(d0, d1, dl);
}

ItemOptions dim_text(const RenderContext& ctx, double length) {
    ItemOptions t;
    t.fill = dimension_color(ctx.view);
    t.font = Font{"Segoe UI", 9, true};
    t.text = format_length(ctx.units, length);
    t.tags = {"entities", "dimension"};
    return t;
}

// The canvas items a dimension's number may stand over where it moves off
// its usual side: the grid and the pointer's marks.
bool passable(const std::vector<std::string>& tags) {
    static const std::vector<std::string> passing{"grid", "crosshair", "snap", "preview", "hover", "marquee"};
    return std::any_of(tags.begin(), tags.end(), [](const std::string& t) {
        return std::find(passing.begin(), passing.end(), t) != passing.end();
    });
}

// Keeps the number of a dimension (text item `id`) inside the visible
// canvas when its dimension line, from d0 to d1, shows on it: where the
// number would cross the edge it takes the other side of the line when
// that is inside and meets nothing drawn (`other` its centre there), else
// it slides in just far enough to lie wholly inside.  A canvas that cannot
// tell its size, and a dimension whose line lies off it, leave the number
// where it is.
void keep_dimension_text(RenderContext& ctx, long long id, CanvasInt d0, CanvasInt d1,
                         std::optional<std::array<double, 2>> other) {
    const auto size = ctx.canvas.size();
    const double W = size[0], H = size[1];
    if (W <= 1 || H <= 1) return;
    const double lx0 = double(std::min(d0[0], d1[0])), lx1 = double(std::max(d0[0], d1[0]));
    const double ly0 = double(std::min(d0[1], d1[1])), ly1 = double(std::max(d0[1], d1[1]));
    if (lx1 < 0 || ly1 < 0 || lx0 > W || ly0 > H) return;
    const std::string key = core::num::integer(id);
    const auto b = ctx.canvas.bbox(key);
    if (!b) return;
    constexpr double EDGE = 2.0;
    auto inside = [&](const Box& x) { return x[0] >= EDGE && x[1] >= EDGE && x[2] <= W - EDGE && x[3] <= H - EDGE; };
    if (inside(*b)) return;
    if (other) {
        const double dx = (*other)[0] - ((*b)[0] + (*b)[2]) / 2, dy = (*other)[1] - ((*b)[1] + (*b)[3]) / 2;
        const Box moved{(*b)[0] + dx, (*b)[1] + dy, (*b)[2] + dx, (*b)[3] + dy};
        bool free = inside(moved);
        if (free)
            for (const long long o : ctx.canvas.find_overlapping(moved[0], moved[1], moved[2], moved[3]))
                if (o != id && !passable(ctx.canvas.gettags(o))) {
                    free = false;
                    break;
                }
        if (free) {
            ctx.canvas.move(key, dx, dy);
            return;
        }
    }
    auto shift = [](double lo, double hi, double c0, double c1) {
        if (hi - lo > c1 - c0 || lo < c0) return c0 - lo;
        return hi > c1 ? c1 - hi : 0.0;
    };
    ctx.canvas.move(key, shift((*b)[0], (*b)[2], EDGE, W - EDGE), shift((*b)[1], (*b)[3], EDGE, H - EDGE));
}

}  // namespace

VisualScale dimension_visual_scale(const ViewState& view) {
    const double zoom = std::max(1.0, view.zoom);
    const double offset = std::max({0.25, view.dimension_offset_world, 22.0 / zoom});
    const double extension = std::max({0.05, view.dimension_ext_world, 5.0 / zoom});
    return {offset, extension, zoom};
}

std::vector<double> dimension_levels(std::vector<double> values, double tolerance) {
    std::sort(values.begin(), values.end());
    std::vector<double> levels;
    std::vector<double> counts;
    for (double v : values) {
        if (levels.empty() || std::fabs(v - levels.back()) > tolerance) {
            levels.push_back(v);
            counts.push_back(1);
        } else {
            counts.back() += 1;
            levels.back() = levels.back() + (v - levels.back()) / counts.back();
        }
    }
    return levels;
}

std::optional<Box> visible_load_bounds_world(RenderContext& ctx) {
    try {
        const auto b = ctx.canvas.bbox("analysis_load");
        if (!b) return std::nullopt;
        const double zoom = std::max(1e-9, ctx.view.zoom);
        const double ox = ctx.view.origin[0], oy = ctx.view.origin[1];
        return Box{((*b)[0] + ox) / zoom, ((*b)[1] + oy) / zoom, ((*b)[2] + ox) / zoom, ((*b)[3] + oy) / zoom};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void draw_horizontal_dimension(RenderContext& ctx, double x0, double x1, double source_y, double dimension_y,
                               bool label_below) {
    if (std::fabs(x1 - x0) <= 1e-9) return;
    const double extension = dimension_visual_scale(ctx.view).extension;
    const double outward = dimension_y < source_y ? -1.0 : 1.0;
    const double ext_y = dimension_y + outward * extension;
    const auto& v = ctx.view;
    const CanvasInt d0 = to_canvas(v, x0, dimension_y), d1 = to_canvas(v, x1, dimension_y);
    dimension_items(ctx, to_canvas(v, x0, source_y), to_canvas(v, x1, source_y), d0, d1, to_canvas(v, x0, ext_y),
                    to_canvas(v, x1, ext_y));
    const double side = label_below ? 10.0 : -10.0;
    const double mx = canvas_midpoint(d0, d1)[0];
    const long long id = ctx.canvas.create(ItemKind::Text, {mx, double(d0[1]) + side}, dim_text(ctx, std::fabs(x1 - x0)));
    keep_dimension_text(ctx, id, d0, d1, std::array<double, 2>{mx, double(d0[1]) - side});
}

void draw_vertical_dimension(RenderContext& ctx, double source_x, double y0, double y1, double dimension_x) {
    if (std::fabs(y1 - y0) <= 1e-9) return;
    const double extension = dimension_visual_scale(ctx.view).extension;
    const double outward = dimension_x < source_x ? -1.0 : 1.0;
    const double ext_x = dimension_x + outward * extension;
    const auto& v = ctx.view;
    const CanvasInt d0 = to_canvas(v, dimension_x, y0), d1 = to_canvas(v, dimension_x, y1);
    dimension_items(ctx, to_canvas(v, source_x, y0), to_canvas(v, source_x, y1), d0, d1, to_canvas(v, ext_x, y0),
                    to_canvas(v, ext_x, y1));
    ItemOptions t = dim_text(ctx, std::fabs(y1 - y0));
    t.anchor = "e";
    const double my = canvas_midpoint(d0, d1)[1];
    const long long id = ctx.canvas.create(ItemKind::Text, {double(d0[0]) - 10.0, my}, t);
    // Right of the line, where the left would cross the canvas's edge:
    // the middle of the text's box as far right of it as its right end
    // stands left of it now.
    std::optional<std::array<double, 2>> other;
    if (const auto b = ctx.canvas.bbox(core::num::integer(id)))
        other = std::array<double, 2>{double(d0[0]) + 10.0 + ((*b)[2] - (*b)[0]) / 2, my};
    keep_dimension_text(ctx, id, d0, d1, other);
}

void draw_single_member_dimension(RenderContext& ctx, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0, L = std::hypot(dx, dy);
    if (L <= 1e-9) return;
    auto [offset, extension, zoom] = dimension_visual_scale(ctx.view);
    (void)zoom;
    double nx = -dy / L, ny = dx / L;
    if (ny > 0 || (std::fabs(ny) <= 1e-9 && nx > 0)) {
        nx = -nx;
        ny = -ny;
    }
    if (const auto b = visible_load_bounds_world(ctx)) {
        double reach = -std::numeric_limits<double>::infinity();
        for (double lx : {(*b)[0], (*b)[2]}) {
            for (double ly : {(*b)[1], (*b)[3]}) reach = std::max(reach, (lx - x0) * nx + (ly - y0) * ny);
        }
        if (reach > 0) offset = std::max(offset, reach + offset);
    }
    const auto& v = ctx.view;
    const double ext = offset + extension;
    const CanvasInt d0 = to_canvas(v, x0 + nx * offset, y0 + ny * offset);
    const CanvasInt d1 = to_canvas(v, x1 + nx * offset, y1 + ny * offset);
    dimension_items(ctx, to_canvas(v, x0, y0), to_canvas(v, x1, y1), d0, d1, to_canvas(v, x0 + nx * ext, y0 + ny * ext),
                    to_canvas(v, x1 + nx * ext, y1 + ny * ext));
    const auto [mx, my] = canvas_midpoint(d0, d1);
    const long long id = ctx.canvas.create(ItemKind::Text, {mx + 10.0 * nx, my + 10.0 * ny}, dim_text(ctx, L));
    keep_dimension_text(ctx, id, d0, d1, std::array<double, 2>{mx - 10.0 * nx, my - 10.0 * ny});
}

void draw_structure_dimensions(RenderContext& ctx) {
    const auto visible = distinct_members(ctx.dg);
    if (visible.size() == 1) {
        const auto& m = visible.front();
        draw_single_member_dimension(ctx, m.x0, m.y0, m.x1, m.y1);
        return;
    }
    if (ctx.dg.nodes.size() < 2) return;
    const auto [offset, extension, zoom] = dimension_visual_scale(ctx.view);
    (void)extension;
    const double tol = std::max(1e-8, 8.0 / zoom);
    std::vector<double> xs, ys;
    for (const auto& n : ctx.dg.nodes) {
        xs.push_back(n.x);
        ys.push_back(n.y);
    }
    const auto xl = dimension_levels(xs, tol), yl = dimension_levels(ys, tol);
    if (xl.size() < 2 && yl.size() < 2) return;
    const double gap = std::max({0.75, 1.25 * offset, 72.0 / zoom});
    const double xmin = xl.front(), xmax = xl.back(), ymin = yl.front(), ymax = yl.back();
    double ext_xmin = xmin, ext_ymin = ymin;
    if (const auto b = visible_load_bounds_world(ctx)) {
        ext_xmin = std::min(xmin, (*b)[0]);
        ext_ymin = std::min(ymin, (*b)[1]);
    }
    const bool is_truss = !ctx.dg.member_roles.empty();
    if (yl.size() >= 2) {
        if (is_truss) {
            draw_vertical_dimension(ctx, xmin, ymin, ymax, ext_xmin - offset);
        } else {
            for (std::size_t k = 0; k + 1 < yl.size(); ++k) {
                draw_vertical_dimension(ctx, xmin, yl[k], yl[k + 1], ext_xmin - offset);
            }
            if (yl.size() > 2) draw_vertical_dimension(ctx, xmin, ymin, ymax, ext_xmin - offset - gap);
        }
    }
    if (xl.size() >= 2) {
        for (std::size_t k = 0; k + 1 < xl.size(); ++k) {
            draw_horizontal_dimension(ctx, xl[k], xl[k + 1], ymin, ext_ymin - offset, false);
        }
        if (xl.size() > 2) draw_horizontal_dimension(ctx, xmin, xmax, ymin, ext_ymin - offset - gap, false);
    }
    draw_truss_member_angles(ctx);
}

void draw_property_labels(RenderContext& ctx) {
    if (!ctx.property_label) return;
    for (const auto& m : ctx.dg.members) {
        const std::string text = ctx.property_label(m.id);
        if (text.empty()) continue;
        const CanvasInt p0 = to_canvas(ctx.view, m.x0, m.y0), p1 = to_canvas(ctx.view, m.x1, m.y1);
        const auto [dx, dy] = canvas_step(p0, p1);
        double theta = core::degrees(std::atan2(-dy, dx));
        if (theta > 90) {
            theta -= 180;
        } else if (theta <= -90) {
            theta += 180;
        }
        const double nx = std::sin(core::radians(theta)), ny = std::cos(core::radians(theta));
        ItemOptions o;
        o.text = text;
        o.angle = theta;
        o.fill = "#7dd3fc";
        o.font = Font{"Segoe UI", 8, false};
        o.tags = {"entities", "property-label"};
        const auto [mx, my] = canvas_midpoint(p0, p1);
        ctx.canvas.create(ItemKind::Text, {mx + 11 * nx, my + 11 * ny}, o);
    }
}

void draw_truss_member_angles(RenderContext& ctx) {
    const auto& dg = ctx.dg;
    if (dg.member_roles.empty() || dg.nodes.empty()) return;
    double cx = 0, cy = 0;
    for (const auto& n : dg.nodes) {
        cx += n.x;
        cy += n.y;
    }
    cx /= double(dg.nodes.size());
    cy /= double(dg.nodes.size());
    const std::string color = dimension_color(ctx.view);
    std::set<SegmentKey> seen_segments;
    std::set<std::string> seen_keys;
    for (const auto& m : dg.members) {
        if (!dg.member_roles.count(m.id)) continue;
        const double dx = m.x1 - m.x0, dy = m.y1 - m.y0, length = std::hypot(dx, dy);
        if (length <= 1e-9 || std::fabs(dx) <= 1e-9 || std::fabs(dy) <= 1e-9) continue;
        if (!seen_segments.insert(segment_key(m)).second) continue;
        double incl = std::fabs(core::degrees(std::atan2(-dy, dx)));
        if (incl > 90) incl = 180 - incl;
        const std::string key = core::num::fixed(incl, 1);
        if (!seen_keys.insert(key).second) continue;
        const CanvasInt s0 = to_canvas(ctx.view, m.x0, m.y0), s1 = to_canvas(ctx.view, m.x1, m.y1);
        const auto [vx, vy] = canvas_step(s0, s1);
        const double L = std::max(std::hypot(vx, vy), 1.0);
        double nx = -vy / L, ny = vx / L;
        const double mx = (m.x0 + m.x1) / 2, my = (m.y0 + m.y1) / 2;
        if (nx * (mx - cx) - ny * (my - cy) < 0) {
            nx = -nx;
            ny = -ny;
        }
        const auto [ax, ay] = canvas_midpoint(s0, s1);
        draw_angle_label(ctx, key, ax, ay, ax + 13 * nx, ay + 13 * ny, "Angle=" + key + " deg", color);
    }
}

void draw_angle_label(RenderContext& ctx, const std::string& key, double ax, double ay, double lx, double ly,
                      const std::string& text, const std::string& color) {
    double dx = 0, dy = 0;
    if (ctx.dg.angle_label_offsets) {
        if (auto it = ctx.dg.angle_label_offsets->find(key); it != ctx.dg.angle_label_offsets->end()) {
            dx = it->second[0];
            dy = it->second[1];
        }
    }
    const double x = lx + dx, y = ly + dy;
    const std::vector<std::string> tags{"entities", "dimension", "truss_angle", "angle:" + key};
    std::string bg;
    try {
        bg = ctx.canvas.cget("-bg");
    } catch (const std::exception&) {
    }
    if (bg.empty()) bg = "#111827";
    if (std::hypot(dx, dy) > 6.0) {
        ItemOptions o;
        o.fill = color;
        o.width = 1;
        o.arrow = "last";
        o.arrowshape = std::array<double, 3>{8, 9, 3};
        o.tags = tags;
        ctx.canvas.create(ItemKind::Line, {x, y, ax, ay}, o);
    }
    ItemOptions t;
    t.text = text;
    t.fill = color;
    t.font = Font{"Segoe UI", 8, true};
    t.tags = tags;
    const long long tid = ctx.canvas.create(ItemKind::Text, {x, y}, t);
    const std::string tid_text = core::num::integer(tid);
    if (const auto b = ctx.canvas.bbox(tid_text)) {
        ItemOptions r;
        r.fill = bg;
        r.outline = color;
        r.width = 1;
        r.tags = tags;
        const long long rid =
            ctx.canvas.create(ItemKind::Rectangle, {(*b)[0] - 3, (*b)[1] - 1, (*b)[2] + 3, (*b)[3] + 1}, r);
        ctx.canvas.tag_lower(core::num::integer(rid), tid_text);
    }
}

std::optional<std::string> angle_label_at(CanvasOps& canvas, double sx, double sy) {
    try {
        auto ids = canvas.find_overlapping(sx - 2, sy - 2, sx + 2, sy + 2);
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            for (const auto& tag : canvas.gettags(*it)) {
                if (tag.rfind("angle:", 0) == 0) return tag.substr(6);
            }
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::vector<double> rot_to_canvas(double cx, double cy, const std::vector<std::array<double, 2>>& pts,
                                  double angle_deg) {
    const double th = core::radians(angle_deg), c = std::cos(th), s = std::sin(th);
    std::vector<double> out;
    out.reserve(pts.size() * 2);
    for (const auto& p : pts) {
        out.push_back(cx + (p[0] * c - p[1] * s));
        out.push_back(cy - (p[0] * s + p[1] * c));
    }
    return out;
}

void draw_support_glyph(CanvasOps& canvas, double zoom, const std::string& color, double cx, double cy,
                        const std::string& type, double angle_deg) {
    const double sz = std::max(5.0, std::min(10.0, 0.4 * zoom));
    // The glyph of the kind the model reads from the name.
    const std::string t = model::structure::support_kind_of(type);
    const bool pin = t == model::structure::support_kind::PIN;
    const double a = pin ? angle_deg - 90.0 : angle_deg;
    auto line = [&](const std::vector<double>& pts, double width, std::vector<int> dash = {}) {
        ItemOptions o;
        o.fill = color;
        o.width = width;
        o.dash = std::move(dash);
        o.tags = ENTITIES;
        canvas.create(ItemKind::Line, pts, o);
    };
    auto hollow = [&](const std::vector<double>& pts) {
        ItemOptions o;
        o.outline = color;
        o.fill = "";
        o.tags = ENTITIES;
        canvas.create(ItemKind::Polygon, pts, o);
    };
    auto dot = [&](double x, double y, double r) {
        ItemOptions o;
        o.outline = "";
        o.fill = color;
        o.tags = ENTITIES;
        canvas.create(ItemKind::Oval, {x - r, y - r, x + r, y + r}, o);
    };
    auto ring = [&](double x, double y, double r) {
        ItemOptions o;
        o.outline = color;
        o.fill = "";
        o.tags = ENTITIES;
        canvas.create(ItemKind::Oval, {x - r, y - r, x + r, y + r}, o);
    };
    const double c45 = std::cos(std::numbers::pi / 4), s45 = std::sin(std::numbers::pi / 4);
    if (pin) {
        const double tri_h = 1.2 * sz, half_w = 0.9 * sz, r = std::max(1.0, 0.18 * sz);
        const double ground_y = -(tri_h + 0.25 * sz), ground_half = 1.1 * half_w, tick = std::max(1.0, 0.18 * sz);
        hollow(rot_to_canvas(cx, cy, {{0, 0}, {-half_w, -tri_h}, {half_w, -tri_h}}, a));
        dot(cx, cy, r);
        line(rot_to_canvas(cx, cy, {{-ground_half, ground_y}, {ground_half, ground_y}}, a), 1);
        for (int i = -4; i <= 4; ++i) {
            const double tt = double(i + 4) / 8.0, x0 = -ground_half + tt * 2 * ground_half;
            line(rot_to_canvas(cx, cy, {{x0, ground_y}, {x0 + tick * c45, ground_y - tick * s45}}, a), 1);
        }
    } else if (t == "roller") {
        const double tri_len = 1.3 * sz, tri_h = 0.9 * sz, rdot = std::max(1.0, 0.18 * sz);
        const double r = std::max(1.5, 0.22 * sz), back_x = -(tri_len + 0.5 * r);
        hollow(rot_to_canvas(cx, cy, {{0, 0}, {-tri_len, -tri_h}, {-tri_len, tri_h}}, a));
        dot(cx, cy, rdot);
        for (double yy : {-2.2 * r, 0.0, 2.2 * r}) {
            const auto p = rot_to_canvas(cx, cy, {{back_x, yy}}, a);
            ring(p[0], p[1], r);
        }
    } else if (t == "link" || t == "cable") {
        const double th = core::radians(a);
        const double x2 = cx - 2.3 * sz * std::cos(th), y2 = cy + 2.3 * sz * std::sin(th);
        line({cx, cy, x2, y2}, 2, t == "cable" ? std::vector<int>{4, 2} : std::vector<int>{});
        ring(x2, y2, std::max(1.4, 0.22 * sz));
        ItemOptions o;
        o.text = t == "cable" ? "C" : "L";
        o.fill = color;
        o.font = Font{"Segoe UI", 8, true};
        o.tags = ENTITIES;
        canvas.create(ItemKind::Text, {x2, y2 - sz}, o);
    } else {
        const double bar_half = 1.2 * sz, stem = 1.6 * sz, tick = 0.25 * sz;
        const double thickness = std::max(2.0, std::trunc(0.24 * sz));
        line(rot_to_canvas(cx, cy, {{0, 0}, {-stem, 0}}, a), thickness);
        line(rot_to_canvas(cx, cy, {{-stem, -bar_half}, {-stem, bar_half}}, a), 2);
        for (int i = -5; i <= 5; ++i) {
            const double y0 = i * (bar_half / 5.0);
            line(rot_to_canvas(cx, cy, {{-stem, y0}, {-stem + tick * c45, y0 - tick * s45}}, a), 1);
        }
    }
    const double L = 1.4 * sz, th = core::radians(angle_deg);
    ItemOptions d;
    d.fill = "#93c5fd";
    d.width = 2;
    d.tags = ENTITIES;
    canvas.create(ItemKind::Line, {cx, cy, cx + L * std::cos(th), cy - L * std::sin(th)}, d);
}

std::array<double, 4> support_direction_tick(double zoom, double cx, double cy, double angle_deg) {
    const double sz = std::max(5.0, std::min(10.0, 0.4 * zoom)), L = 1.4 * sz, th = core::radians(angle_deg);
    return {cx, cy, cx + L * std::cos(th), cy - L * std::sin(th)};
}

Box support_glyph_extent(double zoom, double cx, double cy, const std::string& type, double angle_deg, bool with_tick) {
    const double sz = std::max(5.0, std::min(10.0, 0.4 * zoom));
    const std::string t = model::structure::support_kind_of(type);
    double a = angle_deg, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (t == model::structure::support_kind::PIN) {
        a -= 90.0;
        x0 = -1.25 * sz, x1 = 1.25 * sz, y0 = -1.8 * sz, y1 = 0.25 * sz;
    } else if (t == "roller") {
        const double r = std::max(1.5, 0.22 * sz), half = std::max(0.9 * sz, 3.2 * r);
        x0 = -(1.3 * sz + 1.5 * r), x1 = 0.25 * sz, y0 = -half, y1 = half;
    } else if (t == "link" || t == "cable") {
        // With its letter, about a glyph size beyond the far end.
        x0 = -3.6 * sz - 8.0, x1 = 0.25 * sz, y0 = -(sz + 8.0), y1 = sz + 8.0;
    } else {
        x0 = -1.9 * sz, x1 = 0.25 * sz, y0 = -1.25 * sz, y1 = 1.25 * sz;
    }
    const std::vector<double> c = rot_to_canvas(cx, cy, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, a);
    const std::array<double, 4> tick = support_direction_tick(zoom, cx, cy, angle_deg);
    Box b = with_tick ? Box{tick[2], tick[3], tick[2], tick[3]} : Box{c[0], c[1], c[0], c[1]};
    for (std::size_t k = 0; k + 1 < c.size(); k += 2)
        b = {std::min(b[0], c[k]), std::min(b[1], c[k + 1]), std::max(b[2], c[k]), std::max(b[3], c[k + 1])};
    return {b[0] - 1.0, b[1] - 1.0, b[2] + 1.0, b[3] + 1.0};
}

namespace {

const Font JOINT_NAME_FONT{"Segoe UI", 10, true};

// The mean width of a capital and the height of a joint name, measured
// once a pass on a temporary item; about 8 × 15 px where the canvas cannot
// measure.
std::array<double, 2> joint_name_metrics(CanvasOps& canvas) {
    ItemOptions probe;
    probe.text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    probe.font = JOINT_NAME_FONT;
    probe.tags = {"joint_name_probe"};
    try {
        const long long id = canvas.create(ItemKind::Text, {0.0, 0.0}, probe);
        const auto b = canvas.bbox(std::to_string(id));
        canvas.remove(std::to_string(id));
        if (b && (*b)[2] > (*b)[0] && (*b)[3] > (*b)[1]) return {((*b)[2] - (*b)[0]) / 26.0, (*b)[3] - (*b)[1]};
    } catch (const std::exception&) {
    }
    return {8.0, 15.0};
}

// The box of a name centred on (x + dx, y + dy) as it is drawn, with a
// pixel to spare each side.
std::array<double, 4> joint_name_box(double x, double y, const std::string& text, const std::array<double, 2>& m,
                                     double dx = 10.0, double dy = -10.0) {
    std::size_t chars = 0;
    for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const double w = m[0] * double(chars) + 2.0, h = m[1];
    return {x + dx - w / 2, y + dy - h / 2, x + dx + w / 2, y + dy + h / 2};
}

void draw_joint_names(RenderContext& ctx, const LetterLabels* letters, const std::string& color) {
    const auto& dg = ctx.dg;
    // The selected joints first, then the rest in store order: a name that
    // would overlap one already drawn is left out, so at a small zoom the
    // names thin out rather than pile up.
    std::vector<const NodeRow*> order;
    order.reserve(dg.nodes.size());
    for (const auto& n : dg.nodes)
        if (dg.sel_nodes.count(n.id)) order.push_back(&n);
    for (const auto& n : dg.nodes)
        if (!dg.sel_nodes.count(n.id)) order.push_back(&n);
    placement::Indexed<placement::Box> drawn;
    // The members' lines and the support glyphs: a name stands at the
    // first corner of its joint that no member runs through and no glyph
    // covers (above right where none is free).
    // Members land on whole pixels, so a large model zoomed out draws the
    // same few lines many times over: each is entered once, since the
    // search asks only whether any line meets a place.
    placement::Indexed<placement::Seg> lines;
    {
        std::vector<std::array<long long, 4>> ends;
        ends.reserve(dg.members.size());
        for (const auto& m : dg.members) {
            const CanvasInt a = to_canvas(ctx.view, m.x0, m.y0), b = to_canvas(ctx.view, m.x1, m.y1);
            ends.push_back({a[0], a[1], b[0], b[1]});
        }
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        lines.reserve(ends.size());
        for (const auto& e : ends) lines.push_back({{double(e[0]), double(e[1])}, {double(e[2]), double(e[3])}});
    }
    placement::Indexed<placement::Box> glyphs;
    {
        std::map<Id, const NodeRow*> at;
        for (const auto& n : dg.nodes) at.emplace(n.id, &n);
        for (const auto& sup : dg.supports) {
            const auto it = at.find(sup.node);
            if (it == at.end()) continue;
            const CanvasInt p = to_canvas(ctx.view, it->second->x, it->second->y);
            const Box g = support_glyph_extent(ctx.view.zoom, double(p[0]), double(p[1]), sup.type, sup.angle, false);
            glyphs.push_back({g[0], g[1], g[2], g[3]});
            const auto tick = support_direction_tick(ctx.view.zoom, double(p[0]), double(p[1]), sup.angle);
            lines.push_back({{tick[0], tick[1]}, {tick[2], tick[3]}});
        }
    }
    // The joints' places: a name over another joint than its own would be
    // read as that one's, so where the joints stand closer than a name is
    // wide (a large model zoomed out) their names are left out until the
    // view is zoomed in.  A selected joint's name may stand over joints
    // not selected (its highlight tells it apart), never over another
    // selected one: with the whole model selected the names thin out as
    // they do with none.
    // One entry per pixel that holds joints, and per whether a selected
    // one is among them: all that the test below reads.
    placement::Indexed<placement::Box> joints;
    std::vector<bool> joint_selected;
    {
        std::vector<std::array<long long, 3>> at;
        at.reserve(dg.nodes.size());
        for (const auto& n : dg.nodes) {
            const CanvasInt p = to_canvas(ctx.view, n.x, n.y);
            at.push_back({p[0], p[1], dg.sel_nodes.count(n.id) ? 1 : 0});
        }
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        joints.reserve(at.size());
        for (const auto& a : at) {
            joints.push_back({double(a[0]), double(a[1]), double(a[0]), double(a[1])});
            joint_selected.push_back(a[2] != 0);
        }
    }
    const auto metrics = joint_name_metrics(ctx.canvas);
    for (const NodeRow* n : order) {
        guarded([&] {
            std::string text = "N" + core::num::integer(n->id);
            if (letters) {
                if (auto f = letters->node.find(n->id); f != letters->node.end()) text = f->second;
            }
            const CanvasInt p = to_canvas(ctx.view, n->x, n->y);
            auto box_at = [&](const std::array<double, 2>& d) {
                const auto b = joint_name_box(double(p[0]), double(p[1]), text, metrics, d[0], d[1]);
                return placement::Box{b[0], b[1], b[2], b[3]};
            };
            const auto crossed = [&](const placement::Box& box) {
                return lines.visit(box,
                                   [&](std::uint32_t k) {
                                       return placement::seg_meets_box(lines[k].first, lines[k].second, box);
                                   }) ||
                       glyphs.visit(box, [&](std::uint32_t k) {
                           const placement::Box& g = glyphs[k];
                           return box.x0 < g.x1 && g.x0 < box.x1 && box.y0 < g.y1 && g.y0 < box.y1;
                       });
            };
            std::array<double, 2> at = JOINT_NAME_PLACES[0];
            for (const auto& d : JOINT_NAME_PLACES)
                if (!crossed(box_at(d))) {
                    at = d;
                    break;
                }
            const placement::Box box = box_at(at);
            const placement::Box near{box.x0 - 2.0, box.y0 - 2.0, box.x1 + 2.0, box.y1 + 2.0};
            const bool selected = dg.sel_nodes.count(n->id) > 0;
            if (joints.visit(near, [&](std::uint32_t k) {
                    const placement::Box& j = joints[k];
                    return (j.x0 != double(p[0]) || j.y0 != double(p[1])) && j.x0 >= near.x0 && j.x0 <= near.x1 &&
                           j.y0 >= near.y0 && j.y0 <= near.y1 && (!selected || joint_selected[k]);
                }))
                return;
            if (drawn.visit(box, [&](std::uint32_t k) {
                    const placement::Box& o = drawn[k];
                    return box.x0 < o.x1 && o.x0 < box.x1 && box.y0 < o.y1 && o.y0 < box.y1;
                }))
                return;
            drawn.push_back(box);
            ItemOptions t;
            t.text = text;
            t.fill = color;
            t.font = JOINT_NAME_FONT;
            t.tags = {"entities", "joint_name"};
            ctx.canvas.create(ItemKind::Text, {double(p[0]) + at[0], double(p[1]) + at[1]}, t);
        });
    }
}

}  // namespace

namespace {

// Relative luminance of a colour (0 black … 1 white), none when unread.
std::optional<double> luminance(const std::string& text) {
    std::string c = core::text::lower(text);
    if (c == "white") c = "#ffffff";
    if (c == "black") c = "#000000";
    if (c.size() < 4 || c[0] != '#') return std::nullopt;
    const std::size_t n = c.size() - 1;
    if (n != 3 && n != 6 && n != 12) return std::nullopt;
    const std::size_t w = n / 3;
    double channel[3];
    for (int k = 0; k < 3; ++k) {
        double v = 0.0;
        for (std::size_t i = 0; i < w; ++i) {
            const char h = c[1 + k * w + i];
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            if (d < 0) return std::nullopt;
            v = v * 16.0 + d;
        }
        const double s = v / (std::pow(16.0, double(w)) - 1.0);
        channel[k] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
}

}  // namespace

std::string contrasting_color(const std::string& color, const std::string& background) {
    const auto a = luminance(color), b = luminance(background);
    if (!a || !b) return color;
    const double ratio = (std::max(*a, *b) + 0.05) / (std::min(*a, *b) + 0.05);
    if (ratio >= 3.0) return color;
    return *b > 0.18 ? "#1f2937" : "#e5e7eb";
}

std::string canvas_background(CanvasOps& canvas) {
    try {
        return canvas.cget("-bg");
    } catch (const std::exception&) {
        return "";
    }
}

void render(RenderContext& ctx) {
    auto& dg = ctx.dg;
    const auto& v = ctx.view;
    // The bands and marks are kept from the last pass where each is drawn
    // in one run (nothing of a member drawn between two bands).
    bool keep = ctx.memo && ctx.canvas.can_update() && !v.show_member_labels;
    for (const auto& [id, rel] : dg.member_releases) keep = keep && !rel.i && !rel.j;
    if (keep) {
        ctx.canvas.remove(std::string(UNKEPT_ENTITIES));
    } else {
        ctx.canvas.remove("entities");
        if (ctx.memo) *ctx.memo = StructureMemo{};
    }
    std::vector<KeptItems::Item> bands, marks;
    const auto create = [&](std::vector<KeptItems::Item>& kept, ItemKind kind, std::vector<double> coords,
                            const ItemOptions& o) {
        if (keep) kept.push_back({kind, std::move(coords), o, {}});
        else ctx.canvas.create(kind, coords, o);
    };
    const double zoom = v.zoom;
    const std::string member_color = color_or(v.member_color, MEMBER_COLOR);
    const std::string truss_color = color_or(v.truss_member_color, TRUSS_MEMBER_COLOR);
    const std::string sel_color = color_or(v.selection_color, SELECTION_COLOR);
    const std::string node_color = color_or(v.node_color, NODE_COLOR);
    // Names and supports stand out from any background the user picks.
    const std::string background = canvas_background(ctx.canvas);
    const std::string label_color = contrasting_color(color_or(v.label_color, LABEL_COLOR), background);
    const std::string support_color = contrasting_color(color_or(v.support_color, SUPPORT_COLOR), background);
    const bool letters_on = v.letter_labels_or_default() && ctx.letters.has_value();

    for (const auto& m : dg.members) {
        const CanvasInt p0 = to_canvas(v, m.x0, m.y0), p1 = to_canvas(v, m.x1, m.y1);
        guarded([&] {
            const double x0 = double(p0[0]), y0 = double(p0[1]), x1 = double(p1[0]), y1 = double(p1[1]);
            const double dx = x1 - x0, dy = y1 - y0;
            double L = std::hypot(dx, dy);
            if (L == 0) L = 1.0;
            const double nx = -dy / L, ny = dx / L;
            const double half = std::max(0.2, std::min(2.0, 0.6 * zoom));
            const bool selected = dg.sel_members.count(m.id) > 0;
            ItemOptions band;
            band.fill = selected ? sel_color : dg.member_roles.count(m.id) ? truss_color : member_color;
            band.outline = selected ? std::string(SELECTED_BAND_OUTLINE) : "";
            band.tags = MEMBER_BAND_TAGS;
            create(bands, ItemKind::Polygon,
                   {x0 - nx * half, y0 - ny * half, x0 + nx * half, y0 + ny * half, x1 + nx * half, y1 + ny * half,
                    x1 - nx * half, y1 - ny * half},
                   band);
            if (auto it = dg.member_releases.find(m.id); it != dg.member_releases.end()) {
                for (const auto& [released, ex, ey, dir] :
                     {std::tuple{it->second.i, x0, y0, 1.0}, std::tuple{it->second.j, x1, y1, -1.0}}) {
                    if (!released) continue;
                    const double mx = ex + dir * dx / L * 7.0, my = ey + dir * dy / L * 7.0;
                    ItemOptions o;
                    o.fill = "#f8fafc";
                    o.outline = "#f97316";
                    o.width = 2;
                    o.tags = {"entities", "member-release"};
                    ctx.canvas.create(ItemKind::Oval, {mx - 4.0, my - 4.0, mx + 4.0, my + 4.0}, o);
                }
            }
            if (v.show_member_labels) {
                guarded([&] {
                    std::string text = "M" + core::num::integer(m.id);
                    if (letters_on) {
                        if (auto f = ctx.letters->member.find(m.id); f != ctx.letters->member.end()) text = f->second;
                    }
                    ItemOptions o;
                    o.text = text;
                    o.fill = label_color;
                    o.tags = ENTITIES;
                    ctx.canvas.create(ItemKind::Text, {(x0 + x1) / 2.0 + 10, (y0 + y1) / 2.0 - 10}, o);
                });
            }
        });
    }
    if (keep) guarded([&] { put_items(ctx.canvas, std::string(MEMBER_BAND_TAG), std::move(bands), &ctx.memo->bands); });
    if (v.show_section_labels || v.show_material_labels) guarded([&] { draw_property_labels(ctx); });
    if (v.dimensions_visible) guarded([&] { draw_structure_dimensions(ctx); });

    const double s = std::clamp(std::nearbyint(0.6 * zoom), 1.0, 4.0);
    for (const auto& n : dg.nodes) {
        const CanvasInt p = to_canvas(v, n.x, n.y);
        guarded([&] {
            const double x = double(p[0]), y = double(p[1]);
            ItemOptions o;
            o.fill = dg.sel_nodes.count(n.id) ? std::string(SELECTED_JOINT_COLOR) : node_color;
            o.outline = "#ffffff";
            o.tags = JOINT_MARK_TAGS;
            create(marks, ItemKind::Rectangle, {x - s, y - s, x + s, y + s}, o);
        });
    }
    if (keep) guarded([&] { put_items(ctx.canvas, std::string(JOINT_MARK_TAG), std::move(marks), &ctx.memo->marks); });
    if (v.show_node_labels) guarded([&] { draw_joint_names(ctx, letters_on ? &*ctx.letters : nullptr, label_color); });

    std::map<Id, const NodeRow*> index;
    for (const auto& n : dg.nodes) index[n.id] = &n;
    for (const auto& sup : dg.supports) {
        const auto it = index.find(sup.node);
        if (it == index.end()) continue;
        const CanvasInt p = to_canvas(v, it->second->x, it->second->y);
        guarded([&] {
            draw_support_glyph(ctx.canvas, zoom, support_color, double(p[0]), double(p[1]), sup.type, sup.angle);
            if (dg.sel_supports.count(sup.node)) {
                ItemOptions o;
                o.outline = "#60a5fa";
                o.width = 2;
                o.fill = "";
                o.tags = ENTITIES;
                ctx.canvas.create(ItemKind::Oval,
                                  {double(p[0]) - 8, double(p[1]) - 8, double(p[0]) + 8, double(p[1]) + 8}, o);
            }
        });
    }
}

bool show_all_selected(RenderContext& ctx) {
    try {
        if (ctx.canvas.find_withtag(std::string(MEMBER_BAND_TAG)).size() != ctx.dg.members.size() ||
            ctx.canvas.find_withtag(std::string(JOINT_MARK_TAG)).size() != ctx.dg.nodes.size()) {
            return false;
        }
        const std::string sel_color = color_or(ctx.view.selection_color, SELECTION_COLOR);
        if (!ctx.canvas.recolor(std::string(MEMBER_BAND_TAG), sel_color, std::string(SELECTED_BAND_OUTLINE))) {
            return false;
        }
        if (!ctx.canvas.recolor(std::string(JOINT_MARK_TAG), std::string(SELECTED_JOINT_COLOR), std::nullopt)) {
            if (ctx.memo) *ctx.memo = StructureMemo{};
            return false;
        }
        // The kept items as they now look.
        if (ctx.memo) {
            for (auto& it : ctx.memo->bands.items) {
                it.options.fill = sel_color;
                it.options.outline = std::string(SELECTED_BAND_OUTLINE);
            }
            for (auto& it : ctx.memo->marks.items) it.options.fill = std::string(SELECTED_JOINT_COLOR);
        }
        return true;
    } catch (const std::exception&) {
        if (ctx.memo) *ctx.memo = StructureMemo{};
        return false;
    }
}

}  // namespace draw

