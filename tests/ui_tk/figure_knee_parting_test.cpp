// Where two bands part at a knee along the line through the crossing of
// their far edges, and a band would keep there a part over the band of a
// member meeting at neither of its joints, the line turns back toward the
// bisector just as far as it must.  An L of a column and a short beam that
// runs on straight into a longer one: the column's constant compression,
// the diagram's largest, keeps its depth up to the short beam's shallow
// band, which would leave it a wedge reaching along the short beam past
// its far joint into the deeper band of the beam beyond.
//
// QV_KNEE_PNG=<folder> writes the figure there, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "core/json.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/washed_bands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
namespace dt = ui_tk::figure_render::detail;

// Column AJ 4 m tall under J, beam JK 0.5 m to the right of J, beam KP 4 m
// on in line with it.  Compressions: 20 in the column (the peak), 2 in JK,
// 8 in KP, each one value all along its member.  Drawn from i to j, a
// negative value stands to the right of the column and below the beams:
// the column's and JK's bands both stand in the corner at J, KP's under
// the beam beyond K.
constexpr double COLUMN = -20.0, SHORT_BEAM = -2.0, BEAM_BEYOND = -8.0;

core::Value knee_scene() {
    return core::json::parse(R"({
      "nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "J", "x": 0, "y": 4},
                {"key": "K", "x": 0.5, "y": 4}, {"key": "P", "x": 4.5, "y": 4}],
      "members": [{"key": "AJ", "i": "A", "j": "J"}, {"key": "JK", "i": "J", "j": "K"},
                  {"key": "KP", "i": "K", "j": "P"}],
      "diagram": {"quantity": "N", "unit": "kN", "members": [
        {"member": "AJ", "i": "A", "j": "J", "points": [[0, -20], [4, -20]]},
        {"member": "JK", "i": "J", "j": "K", "points": [[0, -2], [0.5, -2]]},
        {"member": "KP", "i": "K", "j": "P", "points": [[0, -8], [4, -8]]}]}})");
}

double twice_area(const std::vector<Pt>& p) {
    double a = 0.0;
    for (std::size_t k = 0, z = p.size() - 1; k < p.size(); z = k++) a += p[z].x * p[k].y - p[k].x * p[z].y;
    return a;
}

TEST(KneeParting, TurnsBackTowardTheBisectorJustClearOfTheBandBeyond) {
    const core::Value scene_value = knee_scene();
    const Scene scene = read_scene(scene_value);
    for (const double s : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(s));
        auto [canvas, band] = dt::render_on(scene_value, 620, 330, s, {}, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new figure_test::RecordingCanvas(cw, ch));
        });
        if (const char* dump = std::getenv("QV_KNEE_PNG"); dump != nullptr && *dump != 0) {
            const std::string png = platform::gfx::png_bytes(render(scene_value, 620, 330, s));
            if (std::FILE* fp = std::fopen((std::string(dump) + "/knee_parting_x" + std::to_string(int(s)) + ".png").c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        const View view(scene, canvas->width(), canvas->height() - band, s);
        const Pt J = view.p(view.at_node("J")), K = view.p(view.at_node("K"));
        // Pixels per kN: the column's compression, the largest, stands
        // 46 px (times the scale) off its member.
        const double amp = 46.0 * s / std::fabs(COLUMN);
        ASSERT_NEAR(diagram_parts::ordinate_scale(view, *scene.diagram, s), amp, 1e-9 * amp);
        const double deep = std::fabs(COLUMN) * amp;          // the column's band, right of it
        const double shallow = std::fabs(SHORT_BEAM) * amp;   // JK's band, below it
        const double beyond = std::fabs(BEAM_BEYOND) * amp;   // KP's band, below it
        const double lb = K.x - J.x;                          // JK, drawn
        // (The fixture as meant: JK shorter than the column's band is
        // deep, KP's band deeper than the far edges' crossing leaves
        // room for and shallower than JK is long.)
        ASSERT_LT(lb, deep);
        ASSERT_GT(beyond, shallow * lb / deep);
        ASSERT_LT(beyond, lb);
        // From J, x to the right and y down.  The far edges cross at
        // (deep, shallow): the line through there, y = (shallow / deep) x,
        // leaves the column the wedge between it and the bisector y = x
        // out to x = deep, which overlaps KP's band (x ≥ lb, y ≤ beyond).
        // Turned to y = k x, the column keeps of KP's band the triangle
        // from x = lb to beyond / k under y = beyond: (beyond − k lb)² /
        // (2k) square pixels.  It turns as far as leaves that a square
        // pixel at most: (beyond − k lb)² = 2k, the root below beyond / lb.
        const double b = 2.0 * beyond * lb + 2.0, c = beyond * beyond, a2 = lb * lb;
        const double k = (b - std::sqrt(b * b - 4.0 * a2 * c)) / (2.0 * a2);
        ASSERT_LT(k, beyond / lb);
        ASSERT_GT(k, shallow / deep);
        // The column's wash: the one reaching out to its far edge.  Its
        // outline meets that edge where the turned line does, k · deep
        // below J: neither where the far edges cross (shallow below J) nor
        // at the bisector (deep below J).
        const auto& ops = static_cast<const figure_test::RecordingCanvas&>(*canvas).ops;
        std::vector<std::vector<Pt>> washes;
        for (const figure_test::Op& op : ops)
            if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) washes.push_back(op.pts);
        const std::vector<Pt>* column = nullptr;
        for (const std::vector<Pt>& w : washes)
            if (std::any_of(w.begin(), w.end(), [&](Pt p) { return std::fabs(p.x - (J.x + deep)) < 0.01 && p.y > J.y + 60.0 * s; }))
                column = &w;
        ASSERT_NE(column, nullptr);
        double top = 1e300;
        for (const Pt& p : *column)
            if (std::fabs(p.x - (J.x + deep)) < 0.01) top = std::min(top, p.y);
        EXPECT_NEAR(top - J.y, k * deep, 0.05 * s) << "the far edge's crossing gives " << shallow
                                                    << ", the bisector " << deep;
        // Every point of the column's wash stands on or below that line
        // (within the bisection's last step).
        for (const Pt& p : *column) EXPECT_GE(p.y - J.y - k * (p.x - J.x), -0.05 * s) << p.x << ", " << p.y;
        // The column's wash and KP's share at most that square pixel.
        const std::vector<Pt>* kp = nullptr;
        for (const std::vector<Pt>& w : washes)
            if (std::any_of(w.begin(), w.end(), [&](Pt p) { return p.x > K.x + 100.0 * s; })) kp = &w;
        ASSERT_NE(kp, nullptr);
        EXPECT_LE(figure_test::shared_area(*column, *kp), 1.0 + 1e-6);
        // The tests' band model takes the same step to the same line.
        std::vector<figure_test::JointBand> model;
        for (const DiagramMember& m : scene.diagram->members) {
            const Pt a = view.p(view.at_node(m.i)), e = view.p(view.at_node(m.j));
            const double l = std::hypot(e.x - a.x, e.y - a.y);
            const double v = m.points.front().second;
            // (A positive ordinate stands to the left of i to j, in the
            // figure's pixels turned a quarter the other way.)
            const Pt ord{(e.y - a.y) / l * v * amp, -(e.x - a.x) / l * v * amp};
            model.push_back({a, e, {a, e, {e.x + ord.x, e.y + ord.y}, {a.x + ord.x, a.y + ord.y}}, std::fabs(v) * amp, ord, ord});
        }
        model = figure_test::cut_at_joints(std::move(model), 2.0 * s);
        const std::vector<Pt>& cut = model.front().poly;  // AJ
        ASSERT_GE(cut.size(), 3u);
        double model_top = 1e300;
        for (const Pt& p : cut)
            if (std::fabs(p.x - (J.x + deep)) < 0.01) model_top = std::min(model_top, p.y);
        EXPECT_NEAR(model_top - J.y, k * deep, 0.05 * s);
        EXPECT_NEAR(std::fabs(twice_area(cut)), std::fabs(twice_area(*column)), 0.1 * s * s);
    }
}

}  // namespace
