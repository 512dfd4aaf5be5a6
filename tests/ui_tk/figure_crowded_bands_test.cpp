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
#include "ui_tk/figure_recording.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
    const auto cls = ac::classify(model);
    const auto run = ac::run_analysis(model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(run->ok) << run->message;
    const auto doc = ac::build_solution(model, *run, "student", cls);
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
            const View view(scene, canvas->width(), canvas->height(), z.s);
            const auto& ops = static_cast<const figure_test::RecordingCanvas&>(*canvas).ops;
            const double amp = 46.0 * z.s / peak;
            const std::string at = " (" + scene.diagram->quantity + " at " + std::to_string(z.w) + " x " +
                                   std::to_string(z.h) + ", scale " + std::to_string(z.s) + ")";
            std::size_t stations = 0, drawn = 0;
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
                // Its outline as drawn: the polyline from its first
                // ordinate's end to its last.
                std::vector<Pt> line;
                for (const figure_test::Op& op : ops) {
                    if (op.kind != "polyline" || op.pts.size() < 2 || !line.empty()) continue;
                    const std::size_t n = op.pts.size();
                    for (std::size_t from = 0; from < 2 && line.empty(); ++from)
                        for (std::size_t to = n - 1; to + 2 >= n && to > from && line.empty(); --to)
                            if (same(op.pts[from], ends.front()) && same(op.pts[to], ends.back()))
                                line.assign(op.pts.begin() + static_cast<std::ptrdiff_t>(from),
                                            op.pts.begin() + static_cast<std::ptrdiff_t>(to) + 1);
                }
                if (line.empty()) {
                    out << "  member " << m.member << ": no outline drawn" << at << "\n";
                    continue;
                }
                stations += ends.size();
                drawn += line.size();
                double worst = 0.0;
                for (const Pt& e : ends) worst = std::max(worst, to_polyline(e, line));
                for (const Pt& p : line) worst = std::max(worst, to_polyline(p, ends));
                if (worst > 1.0)
                    out << "  member " << m.member << ": outline " << worst << " px off the diagram" << at << "\n";
                for (const std::size_t k : {top, bottom})
                    if (std::none_of(line.begin(), line.end(), [&](Pt p) { return same(p, ends[k]); }))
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
