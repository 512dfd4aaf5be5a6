// Bands across a gap: two members that meet at no joint (the beams of a
// short storey, one over the other, or a column under a neighbouring bay's
// rafter) have bands that keep off each other, as washed: each cut at its
// joints as the figure cuts it, so that a column's band reaching along a
// short beam counts only as far as it is drawn.
#include "figure_corpus_checks_detail.hpp"

#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/washed_bands.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace figure_corpus {

namespace {

struct Line {
    const DiagramMember* m;
    Pt P, Q;               // pixels
    Pt t;                  // the way from i to j, in the model
    double length = 0.0;   // model units
    std::vector<Pt> band;  // as its ordinates give it
};

bool inside(Pt c, const std::vector<Pt>& poly) {
    bool in = false;
    for (std::size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
        const Pt p = poly[a], q = poly[b];
        if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
    }
    return in;
}

Box extent_of(const std::vector<Pt>& pts) {
    Box e{1e300, 1e300, -1e300, -1e300};
    for (const Pt& p : pts) e = {std::min(e.x0, p.x), std::min(e.y0, p.y), std::max(e.x1, p.x), std::max(e.y1, p.y)};
    return e;
}

}  // namespace

std::string facing_band_faults(const Scene& scene, const View& view, double s) {
    if (!scene.diagram) return "";
    const SceneDiagram& diag = *scene.diagram;
    double peak = 0.0;
    for (const DiagramMember& m : diag.members)
        for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
    if (peak <= 0.0) return "";
    std::vector<Line> lines;
    for (const DiagramMember* m : dt::unique_members(diag)) {
        if (m->points.empty() || m->i == m->j) continue;
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L <= 0.0) continue;
        lines.push_back({m, view.p(A), view.p(B), {(B.x - A.x) / L, (B.y - A.y) / L}, L, {}});
    }
    const double amp = ui_tk::figure_render::diagram_parts::ordinate_scale(view, diag, s);
    std::ostringstream out;
    for (Line& l : lines) {
        for (const auto& [x, v] : l.m->points) l.band.push_back({l.P.x + x / l.length * (l.Q.x - l.P.x), l.P.y + x / l.length * (l.Q.y - l.P.y)});
        for (auto it = l.m->points.rbegin(); it != l.m->points.rend(); ++it) {
            const Pt F{l.P.x + it->first / l.length * (l.Q.x - l.P.x), l.P.y + it->first / l.length * (l.Q.y - l.P.y)};
            l.band.push_back({F.x - l.t.y * it->second * amp, F.y - l.t.x * it->second * amp});
        }
    }
    // (Each cut at its joints, within 2 px times the figure's scale.)
    std::vector<figure_test::JointBand> cut;
    for (const Line& l : lines) {
        double depth = 0.0;
        for (const auto& [x, v] : l.m->points) depth = std::max(depth, std::fabs(v) * amp);
        const std::size_t half = l.band.size() / 2;
        cut.push_back({l.P, l.Q, l.band, depth, {l.band.back().x - l.band.front().x, l.band.back().y - l.band.front().y},
                       {l.band[half].x - l.band[half - 1].x, l.band[half].y - l.band[half - 1].y}});
    }
    cut = figure_test::cut_at_joints(std::move(cut), 2.0 * s);
    for (std::size_t k = 0; k < lines.size(); ++k) lines[k].band = std::move(cut[k].poly);
    const auto side = [](const Line& l, Pt p) { return (l.Q.x - l.P.x) * (p.y - l.P.y) - (l.Q.y - l.P.y) * (p.x - l.P.x); };
    for (std::size_t a = 0; a < lines.size(); ++a)
        for (std::size_t b = a + 1; b < lines.size(); ++b) {
            const Line &la = lines[a], &lb = lines[b];
            const DiagramMember &ma = *la.m, &mb = *lb.m;
            if (ma.i == mb.i || ma.i == mb.j || ma.j == mb.i || ma.j == mb.j) continue;
            // (Members that cross, a crossed panel's braces, share their
            // bands about the crossing.)
            if (side(la, lb.P) * side(la, lb.Q) <= 0.0 && side(lb, la.P) * side(lb, la.Q) <= 0.0) continue;
            if (la.band.size() < 3 || lb.band.size() < 3) continue;
            const Box ea = extent_of(la.band), eb = extent_of(lb.band);
            const int x0 = static_cast<int>(std::floor(std::max(ea.x0, eb.x0)));
            const int x1 = static_cast<int>(std::ceil(std::min(ea.x1, eb.x1)));
            const int y0 = static_cast<int>(std::floor(std::max(ea.y0, eb.y0)));
            const int y1 = static_cast<int>(std::ceil(std::min(ea.y1, eb.y1)));
            std::size_t both = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const Pt c{x + 0.5137, y + 0.5291};
                    if (inside(c, la.band) && inside(c, lb.band)) ++both;
                }
            if (static_cast<double>(both) > 4.0 * std::max(1.0, s))
                out << "  the bands of " << ma.member << " and " << mb.member << " overlap (" << both << " px)\n";
        }
    return out.str();
}

}  // namespace figure_corpus
