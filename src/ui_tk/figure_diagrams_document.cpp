// The values of a document figure's force diagram that the layout left
// out for room (figure_diagrams_layout.cpp), given on longer leaders: as
// any label's (leader_place), else through their own bands or across
// their own members.
#include "ui_tk/figure_diagrams_parts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui_tk::figure_render::diagram_parts {

using namespace detail;
using pass::grow;

namespace {

// The distance from p to the outline `poly`.
double to_outline(Pt p, const std::vector<Pt>& poly) {
    double best = 1e300;
    for (std::size_t a = 0, e = poly.size() - 1; a < poly.size(); e = a++)
        best = std::min(best, seg_distance(p, poly[e], poly[a]));
    return best;
}

// What a value's leader may run through or across where it leaves its own
// ordinate's end (through_own_band).
struct OwnBand {
    const std::vector<std::vector<Pt>>& fills;
    std::vector<std::size_t> own;
    const box_grid::BoxGrid& fill_grid;
    const std::function<bool(const Box&)>& box_on_fill;
    const std::vector<Pt>& supported;  // the supported joints
    const std::vector<std::pair<Pt, Pt>>& lines;  // the diagram's members, pixels
    const box_grid::BoxGrid& line_grid;           // `lines` by their boxes
    const std::vector<Pt>& joints;                 // every joint, pixels
    const box_grid::BoxGrid& joint_grid;          // `joints` by their points
};

// A document figure's value with no place leader_place finds: the nearest
// free place, as leader_place tries them (rings round its ordinate's end,
// then rows beyond the structure), whose leader from that end may run
// through its own band (`own`: its fills among `fills`) and across the
// strokes of its outline, and leave the band of another member that its
// end stands in (a knee's corner) near its start; it runs through no other
// band and across no member line, glyph, other mark or label.  With
// `across`, its own member's line (its ends, pixels), it may cross that
// line too, away from its joints: to the free side of the member, where a
// crowded side has no room.  None where the figure has no such place.
std::optional<LeaderFit> through_own_band(RenderContext& ctx, const Canvas& d, Pt from, const std::string& text,
                                          const FontSpec& font, const Box& structure, const OwnBand& band,
                                          std::optional<std::pair<Pt, Pt>> across) {
    const double s = ctx.s;
    const auto& fills = band.fills;
    const auto& own = band.own;
    const TextMetrics m = d.measurer().metrics(font, text);
    const Box probe = place_text(m, {0.0, 0.0}, "mm").box;
    const double w = probe.x1 - probe.x0, h = probe.y1 - probe.y0;
    std::vector<std::pair<double, Pt>> places;
    for (double r = 20.0 * s; r <= 200.0 * s; r += std::max(h, 6.0 * s)) {
        const int count =
            std::clamp(static_cast<int>(std::ceil(2.0 * std::numbers::pi * r / std::max(0.5 * w, 16.0 * s))), 8, 48);
        for (int k = 0; k < count; ++k) {
            const double a = 2.0 * std::numbers::pi * k / count;
            places.push_back({r, {from.x + r * std::cos(a), from.y - r * std::sin(a)}});
        }
    }
    std::vector<std::pair<double, Pt>> beyond;
    const double gap = 10.0 * s, step = std::max(0.5 * w, 8.0 * s);
    for (int row = 0; row < 4; ++row) {
        const double out = gap + row * (h + 4.0 * s);
        for (int k = -24; k <= 24; ++k) {
            const double along = k * step;
            for (const Pt c : {Pt{from.x + along, structure.y0 - out - 0.5 * h},
                               Pt{from.x + along, structure.y1 + out + 0.5 * h},
                               Pt{structure.x0 - out - 0.5 * w, from.y + along * h / w},
                               Pt{structure.x1 + out + 0.5 * w, from.y + along * h / w}})
                if (const double dist = std::hypot(c.x - from.x, c.y - from.y); dist <= 400.0 * s)
                    beyond.push_back({dist, c});
        }
    }
    std::stable_sort(beyond.begin(), beyond.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    places.insert(places.end(), beyond.begin(), beyond.end());
    const auto is_own = [&](std::size_t k) { return std::find(own.begin(), own.end(), k) != own.end(); };
    // The other bands its ordinate's end stands in or on (at a knee, where
    // the other member's band surrounds it or meets its own there): its
    // leader may leave them within `leave` of its start.
    std::vector<std::size_t> around;
    const double touch = 2.0 * s;
    band.fill_grid.visit({from.x - touch, from.y - touch, from.x + touch, from.y + touch}, [&](std::uint32_t k) {
        if (!is_own(k) && (pass::point_in_polygon(from, fills[k]) || to_outline(from, fills[k]) < touch))
            around.push_back(k);
        return false;
    });
    const double leave = 30.0 * s;
    const auto is_around = [&](std::size_t k) { return std::find(around.begin(), around.end(), k) != around.end(); };
    // Where a-b crosses p-q.
    const auto crossing = [](Pt a, Pt b, Pt p, Pt q) {
        const double dx = b.x - a.x, dy = b.y - a.y, ex = q.x - p.x, ey = q.y - p.y;
        const double den = dx * ey - dy * ex;
        if (den == 0.0) return a;
        const double u = ((p.x - a.x) * ey - (p.y - a.y) * ex) / den;
        return Pt{a.x + u * dx, a.y + u * dy};
    };
    // A stroke of its own band's outline (both its ends on that outline),
    // or of a band about its end crossed near its start.
    const auto band_stroke = [&](Pt p, Pt q, Pt X) {
        const auto on = [&](std::size_t k) {
            return to_outline(p, fills[k]) < 1.0 * s && to_outline(q, fills[k]) < 1.0 * s;
        };
        if (std::any_of(own.begin(), own.end(), on)) return true;
        return std::hypot(X.x - from.x, X.y - from.y) < leave && std::any_of(around.begin(), around.end(), on);
    };
    // A stroke of its own member's line (both ends by it), crossed away
    // from its joints, where it may cross it.
    const auto member_stroke = [&](Pt p, Pt q, Pt X) {
        if (!across) return false;
        const auto [A, B] = *across;
        const double by = 4.0 * s, clear = 10.0 * s;
        return seg_distance(p, A, B) < by && seg_distance(q, A, B) < by && std::hypot(X.x - A.x, X.y - A.y) > clear &&
               std::hypot(X.x - B.x, X.y - B.y) > clear;
    };
    // A small value at a support has its ordinate's end inside the
    // support's glyph, from which every leader crosses the glyph: it may
    // cross it by the joint (within twice the end's distance from it, and
    // a couple of pixels), where it reads as starting at the joint.
    std::optional<Pt> joint;
    for (const Pt& J : band.supported)
        if (std::hypot(from.x - J.x, from.y - J.y) < 12.0 * s &&
            (!joint || std::hypot(from.x - J.x, from.y - J.y) < std::hypot(from.x - joint->x, from.y - joint->y)))
            joint = J;
    // (A glyph's stroke: not one of a member's, which it crosses at the
    // joint no more than elsewhere.)
    const auto by_joint = [&](Pt p, Pt q, Pt X) {
        if (!joint) return false;
        if (band.line_grid.visit(grow(box_grid::span(p, q), 4.0 * s, 4.0 * s), [&](std::uint32_t k) {
                const auto& [A, B] = band.lines[k];
                return seg_distance(p, A, B) < 4.0 * s && seg_distance(q, A, B) < 4.0 * s;
            }))
            return false;
        const double in = std::hypot(from.x - joint->x, from.y - joint->y);
        return std::hypot(X.x - joint->x, X.y - joint->y) < 2.0 * in + 2.0 * s;
    };
    const auto through_other_band = [&](Pt b) {
        const double L = std::hypot(b.x - from.x, b.y - from.y);
        for (double t = 4.0 * s; t < L; t += 1.5 * s) {
            const Pt p{from.x + (b.x - from.x) * t / L, from.y + (b.y - from.y) * t / L};
            if (band.fill_grid.visit({p.x, p.y, p.x, p.y}, [&](std::uint32_t k) {
                    return !is_own(k) && !(t < leave && is_around(k)) && pass::point_in_polygon(p, fills[k]);
                }))
                return true;
        }
        return false;
    };
    // (Past its first 4 px: it starts on its ordinate's end, or by it.)
    const auto leader_clear = [&](Pt b) {
        const double L = std::hypot(b.x - from.x, b.y - from.y), start = 4.0 * s;
        if (L <= start) return true;
        const Pt a{from.x + (b.x - from.x) * start / L, from.y + (b.y - from.y) * start / L};
        const Box span = grow(box_grid::span(a, b), 1.0, 1.0);
        if (ctx.segments.visit(span, [&](std::uint32_t k) {
                const auto& [p, q] = ctx.segments.items()[k];
                return draw::placement::segments_cross(from, b, p, q) &&
                       (seg_distance(from, p, q) > 1.5 * s || draw::placement::segments_cross(a, b, p, q)) &&
                       !member_stroke(p, q, crossing(from, b, p, q));
            }))
            return false;
        if (ctx.marks.visit(span, [&](std::uint32_t k) {
                const auto& [p, q] = ctx.marks.items()[k];
                if (!draw::placement::segments_cross(a, b, p, q)) return false;
                const Pt X = crossing(a, b, p, q);
                return !band_stroke(p, q, X) && !by_joint(p, q, X) && !member_stroke(p, q, X);
            }))
            return false;
        if (ctx.placed.visit(span, [&](std::uint32_t k) {
                return draw::placement::seg_hits_box(a, b, grow(ctx.placed.items()[k], 1.0 * s, 1.0 * s));
            }))
            return false;
        return !through_other_band(b);
    };
    const double W = d.width(), H = d.height(), edge = 4.0 * s;
    for (const auto& [dist, c] : places) {
        const Box b = place_text(m, c, "mm").box;
        if (b.x0 < edge || b.y0 < edge || b.x1 > W - edge || b.y1 > H - edge) continue;
        if (ctx.cover.box_covered(grow(b, 2.0 * s, 2.0 * s))) continue;
        if (draw::placement::overlap(ctx, b, 3.0 * s) > 0.0) continue;
        const draw::placement::Found found = draw::placement::fit_box(
            ctx, W, H, {c}, [&](Pt xy) { return place_text(m, xy, "mm").box; }, 3.0 * s, true, true, edge,
            gives_value(text));
        const Fit f{found.point, found.box, found.free};
        if (!f.free || !(f.point == c) || on_mark(ctx, grow(f.box, 2.0 * s, 2.0 * s))) continue;
        if (band.box_on_fill(f.box)) continue;
        // (Off the joints' letters' places, right beside their joints: the
        // letters are placed after the values.)
        if (band.joint_grid.visit(grow(f.box, 14.0 * s, 14.0 * s),
                                  [&](std::uint32_t k) { return box_within(f.box, band.joints[k], 14.0 * s); }))
            continue;
        const Box bg = grow(f.box, 3.0, 2.0);
        const Pt to{std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)};
        if (!leader_clear(to)) continue;
        return LeaderFit{f, from, to};
    }
    return std::nullopt;
}

}  // namespace

void place_left_out_on_leaders(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s,
                               std::vector<DiagramLabelRecord>& layout) {
    // A document figure leaves no value out: each with no place by its
    // ordinate takes the nearest free place a leader from its ordinate's
    // end reaches over no mark, label or leader, farther out or beyond the
    // structure; only where the figure has none is it left out.
    const auto left_out =
        std::count_if(layout.begin(), layout.end(), [](const DiagramLabelRecord& r) { return r.left_out; });
    if (left_out == 0) return;
    ctx.cover.update(ctx, d.width(), d.height());
    {
        Box structure = structure_box(view);
        // The bands as drawn, which neither such a value nor its leader
        // crosses (found through a grid: a large frame has many).
        std::vector<std::vector<Pt>> fills;
        std::vector<std::string> fill_member;  // each fill's member
        double peak = 0.0;
        for (const DiagramMember* m : unique_members(*scene.diagram))
            for (const auto& [x, v] : m->points) peak = std::max(peak, std::fabs(v));
        const double amp = peak > 0.0 ? 46.0 * s / peak : 0.0;
        for (const DiagramMember* m : unique_members(*scene.diagram)) {
            if (view.node.count(m->i) == 0 || view.node.count(m->j) == 0 || m->points.empty()) continue;
            const Pt A = view.at_node(m->i), B = view.at_node(m->j);
            const double L = std::hypot(B.x - A.x, B.y - A.y);
            if (L <= 0.0) continue;
            const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
            std::vector<Pt> poly, ords;
            for (const auto& [x, v] : m->points) {
                const Pt base = view.p(A.x + tx * x, A.y + ty * x);
                poly.push_back(base);
                ords.push_back({base.x - ty * v * amp, base.y - tx * v * amp});
            }
            // (The band's pieces, station to station, cover their cells.)
            for (std::size_t k = 1; k < poly.size(); ++k) {
                const Pt q[4] = {poly[k - 1], poly[k], ords[k], ords[k - 1]};
                ctx.cover.cover_quad(q);
            }
            poly.insert(poly.end(), ords.rbegin(), ords.rend());
            fills.push_back(std::move(poly));
            fill_member.push_back(m->member);
        }
        box_grid::BoxGrid fill_grid(40.0 * std::max(s, 0.25));
        for (std::size_t k = 0; k < fills.size(); ++k) {
            Box b{1e300, 1e300, -1e300, -1e300};
            for (const Pt& p : fills[k])
                b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
            fill_grid.insert(static_cast<std::uint32_t>(k), b);
            // (The rows beyond the structure stand beyond its bands too.)
            structure = {std::min(structure.x0, b.x0), std::min(structure.y0, b.y0), std::max(structure.x1, b.x1),
                         std::max(structure.y1, b.y1)};
        }
        const auto in_fill = [&](Pt p) {
            return fill_grid.visit({p.x, p.y, p.x, p.y},
                                   [&](std::uint32_t k) { return pass::point_in_polygon(p, fills[k]); });
        };
        const auto box_on_fill = [&](const Box& b) {
            for (double u : {0.0, 0.5, 1.0})
                for (double v : {0.0, 0.5, 1.0})
                    if (in_fill({b.x0 + u * (b.x1 - b.x0), b.y0 + v * (b.y1 - b.y0)})) return true;
            return false;
        };
        const auto leader_through_fill = [&](Pt a, Pt b) {
            const double L = std::hypot(b.x - a.x, b.y - a.y);
            for (double t = 4.0 * s; t < L; t += 3.0 * s)
                if (in_fill({a.x + (b.x - a.x) * t / L, a.y + (b.y - a.y) * t / L})) return true;
            return false;
        };
        // The members' lines and their own bands by member, and the joints,
        // found through grids: each value's search costs what it passes.
        std::vector<std::pair<Pt, Pt>> member_lines;
        std::map<std::string, std::pair<Pt, Pt>> line_of;
        box_grid::BoxGrid line_grid(40.0 * std::max(s, 0.25));
        for (const DiagramMember* m : unique_members(*scene.diagram))
            if (view.node.count(m->i) != 0 && view.node.count(m->j) != 0) {
                const Pt A = view.p(view.at_node(m->i)), B = view.p(view.at_node(m->j));
                line_grid.insert(static_cast<std::uint32_t>(member_lines.size()), box_grid::span(A, B));
                member_lines.emplace_back(A, B);
                line_of[m->member] = {A, B};
            }
        std::map<std::string, std::vector<std::size_t>> fills_of;
        for (std::size_t k = 0; k < fills.size(); ++k) fills_of[fill_member[k]].push_back(k);
        std::vector<Pt> joint_points;
        box_grid::BoxGrid joint_grid(40.0 * std::max(s, 0.25));
        for (const auto& [key, q] : view.node) {
            const Pt J = view.p(q);
            joint_grid.insert(static_cast<std::uint32_t>(joint_points.size()), {J.x, J.y, J.x, J.y});
            joint_points.push_back(J);
        }
        std::vector<Pt> supported;  // the supported joints
        for (const SceneSupport& sup : scene.supports)
            if (const auto it = view.node.find(sup.node); it != view.node.end()) supported.push_back(view.p(it->second));
        for (DiagramLabelRecord& r : layout) {
            if (!r.left_out) continue;
            const FontSpec font{std::trunc(FIGURE_LABEL_SIZE * s), "sans", "bold"};
            std::optional<LeaderFit> f = leader_place(ctx, d, {r.source_x, r.source_y}, r.text, font, structure,
                                                      box_on_fill, leader_through_fill);
            // Else its leader may run through its own band (from its
            // ordinate's end across the band it belongs to), where the
            // others keep its way out closed (a small value at a support,
            // its band between the glyph and a neighbour's band).
            // Last, across its own member's line, away from the joints.
            if (!f) {
                const std::string member = r.key.substr(0, r.key.rfind(':'));
                OwnBand band{fills, {}, fill_grid, box_on_fill, supported, member_lines, line_grid, joint_points, joint_grid};
                for (const std::string& name : {member, r.member})
                    if (const auto it = fills_of.find(name); it != fills_of.end())
                        for (const std::size_t k : it->second)
                            if (std::find(band.own.begin(), band.own.end(), k) == band.own.end()) band.own.push_back(k);
                std::sort(band.own.begin(), band.own.end());
                std::optional<std::pair<Pt, Pt>> line;
                if (const auto it = line_of.find(member); it != line_of.end()) line = it->second;
                const Pt at{r.source_x, r.source_y};
                if (!band.own.empty()) f = through_own_band(ctx, d, at, r.text, font, structure, band, std::nullopt);
                if (!band.own.empty() && !f && line)
                    f = through_own_band(ctx, d, at, r.text, font, structure, band, line);
            }
            if (!f) {
                ++ctx.values_left_out;
                continue;
            }
            label_box(ctx, d, {f->fit.point}, r.text, FIGURE_LABEL_SIZE * s, r.color);
            draw_leader(ctx, d, *f, r.color);
            r.x = f->fit.point.x, r.y = f->fit.point.y;
            r.size = 1.0;
            r.leader = true;
            r.left_out = false;
            r.over_fill = false;
        }
    }
}

}  // namespace ui_tk::figure_render::diagram_parts
