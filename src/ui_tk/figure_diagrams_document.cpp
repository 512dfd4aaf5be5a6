// The values of a document figure's force diagram that the layout left
// out for room (figure_diagrams_layout.cpp), given on longer leaders.
#include "ui_tk/figure_diagrams_parts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace ui_tk::figure_render::diagram_parts {

using namespace detail;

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
            return fill_grid.visit({p.x, p.y, p.x, p.y}, [&](std::uint32_t k) {
                const std::vector<Pt>& poly = fills[k];
                bool in = false;
                for (std::size_t a = 0, c = poly.size() - 1; a < poly.size(); c = a++)
                    if ((poly[a].y > p.y) != (poly[c].y > p.y) &&
                        p.x < (poly[c].x - poly[a].x) * (p.y - poly[a].y) / (poly[c].y - poly[a].y) + poly[a].x)
                        in = !in;
                return in;
            });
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
        for (DiagramLabelRecord& r : layout) {
            if (!r.left_out) continue;
            const FontSpec font{std::trunc(FIGURE_LABEL_SIZE * s), "sans", "bold"};
            const std::optional<LeaderFit> f = leader_place(ctx, d, {r.source_x, r.source_y}, r.text, font, structure,
                                                            box_on_fill, leader_through_fill);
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
