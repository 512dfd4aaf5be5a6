// A sideways load's arrow at a storey starts clear of the ticks of the
// storeys' dimension line beside it: an arrow starting on a tick reads as
// part of the dimension.  Checked on the problem figures of storey frames
// at the sizes the program draws them.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
namespace ac = app::commands;
namespace sch = solution::schema;
namespace pl = ui_tk::paged_layout;

class StoreyDimensions : public ::testing::TestWithParam<int> {};

TEST_P(StoreyDimensions, SidewaysLoadsStartClearOfTheTicks) {
    const int n = GetParam();
    const auto model = test_support::storey_frame(n, n, 3.5, 6.0, 8.0, 15.0);
    const auto cls = ac::classify(model);
    const auto run = ac::run_analysis(model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(run->ok) << run->message;
    const auto doc = ac::build_solution(model, *run, "student", cls);
    const sch::Figure* f = test_support::figures_of(*doc).front();
    const Palette pal;
    std::ostringstream out;
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
    for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}})
        for (double s : {0.75, 1.0, 2.0}) {
            auto [canvas, band] = detail::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
            });
            const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
            // The ticks: short level lines of the dimension colour; the
            // shafts: level lines of the load colour.
            std::vector<std::pair<Pt, Pt>> ticks, shafts;
            for (const figure_test::Op& op : ops) {
                if (op.kind != "line" || std::fabs(op.pts[0].y - op.pts[1].y) > 0.5) continue;
                const double len = std::fabs(op.pts[0].x - op.pts[1].x);
                if (op.color == pal.dim && len <= 15.0 * s) ticks.push_back({op.pts[0], op.pts[1]});
                if (op.color == pal.load && len > 10.0 * s) shafts.push_back({op.pts[0], op.pts[1]});
            }
            for (const auto& [p, q] : shafts) {
                const Pt tail = p.x < q.x ? p : q;
                for (const auto& [u, v] : ticks) {
                    if (std::fabs(u.y - tail.y) > 1.0) continue;
                    const double gap = tail.x - std::max(u.x, v.x);
                    if (gap < 3.0 * s && tail.x > std::min(u.x, v.x) - 3.0 * s)
                        out << "  at " << w << " x " << h << " scale " << s << ": an arrow starts "
                            << std::lround(gap) << " px from a tick\n";
                }
            }
        }
    EXPECT_EQ(out.str(), "") << n << " storeys";
}

INSTANTIATE_TEST_SUITE_P(Frames, StoreyDimensions, ::testing::Values(2, 3, 4));

}  // namespace
