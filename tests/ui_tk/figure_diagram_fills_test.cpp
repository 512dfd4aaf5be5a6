// A diagram's values stand beside its bands, not on white boxes over their
// fills, wherever a neighbour can make room.  A propped cantilever with an
// overhang crowds one span with three values a few pixels apart: a
// clockwise couple's jump (two values at one point) and the start of a
// trapezoidal load half a metre on; its moment diagrams are drawn flat at
// the viewer's small size, where the first value placed took the room
// under the curve and the third stood on its own fill.  Each method's
// diagrams are checked at the viewer's two sizes and at the page's.
#include "support/structures.hpp"
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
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
    const auto cls = ac::classify(model);
    const auto run = ac::run_analysis(model, GetParam(), std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(run->ok) << run->message;
    const sch::DocumentPtr doc = ac::build_solution(model, *run, "student", cls);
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

}  // namespace
