// A force diagram drawn small, its members a few pixels long and each with
// several stations to a pixel (a large frame's), has its bands drawn
// through fewer stations than it gives, and still as the diagram is: each
// member's outline runs within a pixel of every ordinate's end and passes
// through the member's largest ordinate of either sign.
//
// QV_CROWDED_PNG=<folder> writes the figures there, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/washed_bands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
namespace ac = app::commands;
namespace sch = solution::schema;

double to_polyline(Pt c, const std::vector<Pt>& line) {
    if (line.size() == 1) return std::hypot(c.x - line[0].x, c.y - line[0].y);
    double best = 1e300;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) best = std::min(best, figure_test::to_segment(c, line[k], line[k + 1]));
    return best;
}

bool same(Pt a, Pt b) { return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6; }

struct Size {
    int w, h;
    double s;
};

// A 10-bay, 8-storey moment frame with 10 kN/m on every beam and a lateral
// load at every floor: its bending-moment diagram (a parabola of 60
// stations on every beam, steep at the ends) drawn at two sizes where its
// beams are some 20 px long, about three stations to a pixel.
TEST(CrowdedBands, OutlineStaysWithinAPixelOfTheDiagramThroughFewerStations) {
    const auto model = test_support::storey_frame(8, 10, 3.5, 6.0, 10.0, 10.0, 0.0);
    const auto doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int diagrams = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "M") continue;
        ++diagrams;
        double peak = 1e-12;
        for (const DiagramMember& m : scene.diagram->members)
            for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
        for (const Size& z : {Size{420, 300, 1.0}, Size{300, 210, 2.0}}) {
            auto [canvas, band] = detail::render_on(f->scene.value(), z.w, z.h, z.s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new figure_test::RecordingCanvas(cw, ch));
            });
            // (Drawn above its legend band, where it has one: the note of
            // the joint letters left out for room.)
            const View view(scene, canvas->width(), canvas->height() - band, z.s);
            const auto& ops = static_cast<const figure_test::RecordingCanvas&>(*canvas).ops;
            const double amp = ui_tk::figure_render::diagram_parts::ordinate_scale(view, *scene.diagram, z.s);
            const std::string at = " (" + scene.diagram->quantity + " at " + std::to_string(z.w) + " x " +
                                   std::to_string(z.h) + ", scale " + std::to_string(z.s) + ")";
            std::size_t stations = 0, drawn = 0;
            // The bands as washed (cut at the joints), by member: a band
            // cut at both ends short of every ordinate's end (a short
            // member's beside a long one) has no outline to draw.
            std::map<std::string, std::vector<Pt>> washed;
            {
                std::vector<figure_test::JointBand> cut;
                std::vector<std::string> names;
                for (const DiagramMember& m : scene.diagram->members) {
                    const Pt A = view.at_node(m.i), B = view.at_node(m.j);
                    const double L = std::hypot(B.x - A.x, B.y - A.y);
                    if (L <= 0.0 || m.points.empty()) continue;
                    std::vector<Pt> poly, ords;
                    double depth = 0.0;
                    for (const auto& [x, v] : m.points) {
                        const Pt b = view.p(A.x + (B.x - A.x) / L * x, A.y + (B.y - A.y) / L * x);
                        poly.push_back(b);
                        ords.push_back({b.x - (B.y - A.y) / L * v * amp, b.y - (B.x - A.x) / L * v * amp});
                        depth = std::max(depth, std::fabs(v) * amp);
                    }
                    const Pt ord_a{ords.front().x - poly.front().x, ords.front().y - poly.front().y};
                    const Pt ord_b{ords.back().x - poly.back().x, ords.back().y - poly.back().y};
                    poly.insert(poly.end(), ords.rbegin(), ords.rend());
                    cut.push_back({view.p(A), view.p(B), std::move(poly), depth, ord_a, ord_b});
                    names.push_back(m.member);
                }
                cut = figure_test::cut_at_joints(std::move(cut), 2.0 * z.s);
                for (std::size_t k = 0; k < cut.size(); ++k) washed[names[k]] = std::move(cut[k].poly);
            }
            for (const DiagramMember& m : scene.diagram->members) {
                const Pt A = view.at_node(m.i), B = view.at_node(m.j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                if (L <= 0.0 || m.points.empty()) continue;
                const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
                // The diagram's own ordinates' ends, exact.
                std::vector<Pt> ends;
                std::size_t top = 0, bottom = 0;
                for (const auto& [x, v] : m.points) {
                    const Pt b = view.p(A.x + tx * x, A.y + ty * x);
                    ends.push_back({b.x - ty * v * amp, b.y - tx * v * amp});
                    const std::size_t k = ends.size() - 1;
                    if (v > m.points[top].second) top = k;
                    if (v < m.points[bottom].second) bottom = k;
                }
                // Its outline as drawn: the polyline through most of its
                // ordinates' ends (cut at the joints where its member meets
                // another at an angle, where the band is cut, and closed
                // there along the cut to the joint).
                std::vector<Pt> line;
                const Pt pa = view.p(A), pb = view.p(B);
                for (const figure_test::Op& op : ops) {
                    if (op.kind != "polyline" || op.pts.size() < 2) continue;
                    std::vector<Pt> on;
                    bool off = false;
                    for (const Pt& p : op.pts) {
                        if (same(p, pa) || same(p, pb)) continue;
                        // (A cut's point lies on the chord it is drawn
                        // through, within a quarter pixel of the diagram.)
                        off = off || to_polyline(p, ends) > 0.3;
                        on.push_back(p);
                    }
                    if (!off && on.size() >= 2 && on.size() > line.size()) line = std::move(on);
                }
                // (The stations between the first and last the line passes
                // through.)
                std::size_t lo = ends.size(), hi = 0;
                for (std::size_t k = 0; k < ends.size(); ++k)
                    if (!line.empty() && to_polyline(ends[k], line) < 1e-6) lo = std::min(lo, k), hi = std::max(hi, k);
                // (Each ordinate's end the band keeps as washed.)
                std::vector<Pt> edge = washed[m.member];
                if (!edge.empty()) edge.push_back(edge.front());
                const auto kept = [&](Pt e) {
                    return edge.size() >= 2 && to_polyline(e, edge) < 1e-6 && !same(e, view.p(A)) && !same(e, view.p(B));
                };
                if (line.empty()) {
                    if (std::none_of(ends.begin(), ends.end(), kept)) continue;
                    out << "  member " << m.member << ": no outline drawn" << at << "\n";
                    continue;
                }
                // (A member whose band is cut at both ends short of every
                // station, a short one's, is drawn through none.)
                if (lo <= hi) {
                    stations += ends.size();
                    drawn += line.size();
                }
                double worst = 0.0;
                for (std::size_t k = lo; k <= hi && hi < ends.size(); ++k)
                    if (kept(ends[k])) worst = std::max(worst, to_polyline(ends[k], line));
                for (const Pt& p : line) worst = std::max(worst, to_polyline(p, ends));
                if (worst > 1.0)
                    out << "  member " << m.member << ": outline " << worst << " px off the diagram" << at << "\n";
                for (const std::size_t k : {top, bottom})
                    if (k >= lo && k <= hi && kept(ends[k]) && std::none_of(line.begin(), line.end(), [&](Pt p) { return same(p, ends[k]); }))
                        out << "  member " << m.member << ": its largest ordinate (" << m.points[k].second
                            << ") is not drawn" << at << "\n";
            }
            EXPECT_GT(stations, 0u) << at;
            // Several stations to a pixel: drawn through fewer of them.
            EXPECT_LT(2 * drawn, stations) << at;
            if (const char* dump = std::getenv("QV_CROWDED_PNG"); dump != nullptr && *dump != 0)
                figure_test::write_figure_png(dump, "crowded_" + scene.diagram->quantity + "_" + std::to_string(z.w), *f,
                                              z.w, z.h, z.s);
        }
    }
    EXPECT_EQ(diagrams, 1);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
