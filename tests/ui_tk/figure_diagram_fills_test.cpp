// A diagram's values stand beside its bands, not on white boxes over their
// fills, wherever a neighbour can make room.  A propped cantilever with an
// overhang crowds one span with three values a few pixels apart: a
// clockwise couple's jump (two values at one point) and the start of a
// trapezoidal load half a metre on; its moment diagrams are drawn flat at
// the viewer's small size, where the first value placed took the room
// under the curve and the third stood on its own fill.  Each method's
// diagrams are checked at the viewer's two sizes and at the page's.
#include "support/structures.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

// Fixed at A, roller at B 6 m on, free tip C 2.5 m beyond; 12 kN at 30
// degrees off the vertical at C, 8 kN·m counter-clockwise at B, an 18 kN·m
// clockwise couple 2.5 m into AB and 4 -> 10 kN/m over its last 3 m.
ms::StructuralModel crowded_span() {
    using namespace test_support;
    const double a = std::numbers::pi / 6.0;
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8.5, 0)},
                               {beam_member(1, 1, 2), beam_member(2, 2, 3)},
                               {ms::Support(1, "fixed"), ms::Support(2, "roller")},
                               {ms::NodalLoad(1, 3, 12.0 * std::sin(a), -12.0 * std::cos(a)), ms::NodalLoad(2, 2, 0, 0, 8.0)},
                               {couple_load(1, 1, 2.5, -18.0), linear_load(2, 1, 3.0, 6.0, 4.0, 10.0)});
}

class DiagramFills : public ::testing::TestWithParam<const char*> {};

TEST_P(DiagramFills, ValuesStandOffTheFillsWhereANeighbourMakesRoom) {
    const ms::StructuralModel model = crowded_span();
    const sch::DocumentPtr doc = test_support::worked_solution(model, GetParam());
    ASSERT_TRUE(doc);
    std::ostringstream faults;
    int diagrams = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        ++diagrams;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{880, 420, 1.0},
                                      std::tuple{block.w(), block.h(), 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            RenderContext last;
            dt::render_on(
                f->scene.value(), w, h, s, f->highlights,
                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
            for (const DiagramLabelRecord& r : last.diagram_layout)
                if (r.over_fill)
                    faults << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ": \"" << r.text
                           << "\" on its white box over a fill\n";
        }
    }
    EXPECT_GT(diagrams, 0);
    EXPECT_EQ(faults.str(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, DiagramFills,
                         ::testing::Values("force_method", "slope_deflection", "moment_distribution", "castigliano",
                                           "direct_stiffness"));

// A bracket: a column fixed at A (0, 0) through B (0, 1.5) to C (0, 4), an
// arm C-D-E along the top (hinged to the column at C), held by a
// pin-ended strut from B to D (2.5, 4); 6 kN/m over the arm and 20 kN at
// its tip E (4, 4).
ms::StructuralModel strut_bracket() {
    using namespace test_support;
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 0, 1.5), ms::Node(3, 0, 4), ms::Node(4, 2.5, 4), ms::Node(5, 4, 4)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3), steel(3, 3, 4, true, false), beam_member(4, 4, 5),
         steel(5, 2, 4, true, true)},
        {ms::Support(1, "fixed")}, {},
        {udl(1, 3, 2.5, 6.0), udl(2, 4, 1.5, 6.0), point_load(3, 4, 1.5, 20.0)});
}

// Each member's axial band stays on its own member: where members meet at
// an angle, no part of one's wash crosses the line the two part along
// into the other's band's side (the strut's end ordinate at B lay over the
// column's band under it, where the two read as one); beside the arm
// beyond D, which carries no axial force, the strut's band is whole.
TEST(DiagramFills, AnAxialBandStaysOnItsOwnMemberAtAKnee) {
    const ms::StructuralModel model = strut_bracket();
    const sch::DocumentPtr doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);
    int looked = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "N") continue;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, sc] : {std::tuple{block.w(), block.h(), 2.0}, std::tuple{620, 330, 1.0}}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, sc, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            // QV_AXIAL_PNG=<folder> writes the figure there as drawn.
            if (const char* dump = std::getenv("QV_AXIAL_PNG"); dump != nullptr && *dump != 0)
                figure_test::write_figure_png(dump, "axial " + std::to_string(w) + " x" + std::to_string(static_cast<int>(sc)), *f,
                                              w, h, sc);
            const View view(scene, static_cast<int>(std::trunc(w * sc)), static_cast<int>(std::trunc(h * sc)), sc);
            const double amp = diagram_parts::ordinate_scale(view, *scene.diagram, sc);
            struct Axis {
                std::string i, j;
                Pt a, b;
            };
            std::vector<Axis> axes;
            for (const SceneMember& m : scene.members)
                axes.push_back({m.i, m.j, view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
            // (A member with no band at all, the unloaded arm beyond the
            // strut, has no side to keep: a band beside it is whole.)
            double peak = 0.0;
            for (const DiagramMember& m : scene.diagram->members)
                for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
            std::set<std::pair<std::string, std::string>> banded;
            for (const DiagramMember& m : scene.diagram->members)
                for (const auto& [x, v] : m.points)
                    if (std::fabs(v) > 1e-9 * peak) banded.insert({m.i, m.j}), banded.insert({m.j, m.i});
            for (const figure_test::Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops) {
                if (op.kind != "polygon" || op.alpha >= 1.0 || op.pts.size() < 3) continue;
                ++looked;
                Pt c{0.0, 0.0};
                for (const Pt& q : op.pts) c = {c.x + q.x / op.pts.size(), c.y + q.y / op.pts.size()};
                const auto own = std::min_element(axes.begin(), axes.end(), [&](const Axis& x, const Axis& y) {
                    return figure_test::to_segment(c, x.a, x.b) < figure_test::to_segment(c, y.a, y.b);
                });
                for (const Axis& other : axes) {
                    if (&other == &*own || banded.count({other.i, other.j}) == 0) continue;
                    for (const auto& end : {std::tuple{own->i, own->a, own->b}, std::tuple{own->j, own->b, own->a}}) {
                        const auto& key = std::get<0>(end);
                        const auto& J = std::get<1>(end);
                        const auto& far = std::get<2>(end);
                        if (other.i != key && other.j != key) continue;
                        const Pt to = other.i == key ? other.b : other.a;
                        const double lo = std::hypot(far.x - J.x, far.y - J.y), lt = std::hypot(to.x - J.x, to.y - J.y);
                        const Pt u{(far.x - J.x) / lo, (far.y - J.y) / lo}, v{(to.x - J.x) / lt, (to.y - J.y) / lt};
                        if (u.x * v.x + u.y * v.y < -0.97) continue;  // straight on
                        // (The line the two part along: the bisector, or
                        // where both end ordinates stand in the corner, the
                        // line through the crossing of the two bands' far
                        // edges, which runs the way e·u + d·v for end
                        // ordinates d (own) and e.)
                        const auto end_ordinate = [&](const std::string& a, const std::string& b, Pt to_far) {
                            for (const DiagramMember& m : scene.diagram->members) {
                                if (!((m.i == a && m.j == b) || (m.i == b && m.j == a)) || m.points.empty()) continue;
                                const double val = m.i == a ? m.points.front().second : m.points.back().second;
                                // (A positive ordinate stands square to its
                                // member, turned from i to j the way of
                                // a pixel's -90 degrees.)
                                const Pt t = m.i == a ? to_far : Pt{-to_far.x, -to_far.y};
                                return Pt{t.y * val * amp, -t.x * val * amp};
                            }
                            return Pt{0.0, 0.0};
                        };
                        const Pt d = end_ordinate(key, own->i == key ? own->j : own->i, u);
                        const Pt e = end_ordinate(key, other.i == key ? other.j : other.i, v);
                        const auto cross = [](Pt p, Pt q) { return p.x * q.y - p.y * q.x; };
                        Pt bis{u.x + v.x, u.y + v.y};
                        if (cross(u, d) * cross(u, v) > 0.0 && cross(v, e) * cross(v, u) > 0.0 &&
                            u.x * v.x + u.y * v.y >= -std::sqrt(0.5)) {
                            bis = {std::hypot(e.x, e.y) * u.x + std::hypot(d.x, d.y) * v.x,
                                   std::hypot(e.x, e.y) * u.y + std::hypot(d.x, d.y) * v.y};
                            if (bis.x * u.x + bis.y * u.y < 0.0) bis = d;
                            else if (bis.x * v.x + bis.y * v.y < 0.0) bis = e;
                        }
                        const double bl = std::hypot(bis.x, bis.y);
                        bis = {bis.x / bl, bis.y / bl};
                        const auto side = [&](Pt q) { return bis.x * (q.y - J.y) - bis.y * (q.x - J.x); };
                        const double mine = side(far) >= 0.0 ? 1.0 : -1.0;
                        for (const Pt& q : op.pts)
                            EXPECT_GE(mine * side(q), -1.0)
                                << "\"" << f->caption << "\" at " << w << " x " << h << " scale " << sc << ": the band of "
                                << own->i << "-" << own->j << " reaches past the corner at " << key << " into "
                                << other.i << "-" << other.j << "'s side";
                    }
                }
            }
        }
    }
    EXPECT_GE(looked, 5);
}

}  // namespace
