// Figures of structures far beyond any real size still cost what their
// pixels cost.  The view's smallest scale (1e-6 px per metre) draws a truss
// of 3e13 m panels 30 million px wide per panel, and a dashed member (a
// zero-force bar, a resultant's shaft) was drawn with one dash per few
// pixels of that whole length: millions of line items per figure, and past
// 2e16 m a dash count beyond the range of an int.  Every figure of the
// solved truss is drawn here on a recording canvas, and what it draws is
// bounded by the canvas: few items, each near the canvas.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "solution/schema.hpp"
#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/figure_pass.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::Op;
using figure_test::RecordingCanvas;
using ui_tk::figure_render::CairoCanvas;
namespace ac = app::commands;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

// The trusses are test_support's Pratt truss with panels of any length (its
// middle vertical carries no force and is drawn dashed).

// A simply supported beam `span` m long under 10 kN/m over its length.
model::structure::StructuralModel loaded_beam(double span) {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, span, 0)}, {test_support::beam_member(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::udl(1, 1, span, 10.0)});
}

// Every figure of the worked solution of `model` by `method`.
std::vector<std::shared_ptr<const sch::Figure>> figures(const model::structure::StructuralModel& model,
                                                        const char* method) {
    std::string why;
    const auto doc = test_support::worked_solution(model, method, {.why = &why});
    std::vector<std::shared_ptr<const sch::Figure>> out;
    if (!doc) return out;
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (step.figure) out.push_back(std::make_shared<const sch::Figure>(*step.figure));
    return out;
}

struct Drawn {
    std::vector<Op> ops;
    int W = 0, H = 0;
};

Drawn draw(const sch::Figure& f, int w, int h, double s) {
    auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
        return std::unique_ptr<Canvas>(new RecordingCanvas(cw, ch));
    });
    (void)band;
    return {static_cast<const RecordingCanvas&>(*canvas).ops, canvas->width(), canvas->height()};
}

struct Huge {
    const char* what;
    model::structure::StructuralModel (*make)(double);
    const char* method;
    double usual, huge;  // the textbook size (m) and the hostile one
};

void PrintTo(const Huge& h, std::ostream* os) { *os << h.what; }

class HugeStructure : public ::testing::TestWithParam<Huge> {};

TEST_P(HugeStructure, ItsFiguresDrawWhatTheirPixelsHold) {
    const Huge& c = GetParam();
    // The structure as drawn in the textbook, for the counts to compare.
    std::size_t usual = 0;
    for (const auto& f : figures(c.make(c.usual), c.method))
        usual = std::max(usual, draw(*f, 760, 420, 2.0).ops.size());
    ASSERT_GT(usual, 0u);
    const double panel = c.huge;
    const auto figs = figures(c.make(c.huge), c.method);
    ASSERT_FALSE(figs.empty());
    for (const auto& f : figs) {
        SCOPED_TRACE(f->caption);
        const pl::FigureBlock block(f);
        // QV_FIGURE_PNG=<folder> writes each figure there as drawn.
        if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0)
            figure_test::write_figure_png(dump, std::to_string(panel) + " " + f->caption.substr(0, 30), *f,
                                          block.w(), block.h(), 2.0);
        const Drawn d = draw(*f, block.w(), block.h(), 2.0);
        // A dash per few pixels of 30 million px drew some 200 000 items
        // per dashed member; the usual truss draws a few hundred.
        EXPECT_LT(d.ops.size(), 4 * usual + 2000);
    }
}

// Truss panels of 3e13 m: 30 million px each at the view's smallest
// scale; of 1e17 m: dash counts beyond the range of an int.  A beam of
// 3e13 m: its load's arrows, one every 38 px of its length.
INSTANTIATE_TEST_SUITE_P(Sizes, HugeStructure,
                         ::testing::Values(Huge{"truss_of_3e13_m_panels", test_support::pratt_truss_of_panel, "method_of_joints", 4.0, 3e13},
                                           Huge{"truss_of_1e17_m_panels", test_support::pratt_truss_of_panel, "method_of_joints", 4.0, 1e17},
                                           Huge{"beam_of_3e13_m", loaded_beam, "direct_stiffness", 6.0, 3e13}),
                         [](const ::testing::TestParamInfo<Huge>& info) { return std::string(info.param.what); });

TEST(HostileSizes, ADashedLineDrawsTheDashesOfItsVisiblePartOnly) {
    const Rgb ink{0, 0, 0};
    const struct {
        const char* what;
        Pt a, b;
        std::size_t least, most;  // dashes drawn
    } cases[] = {
        // 800 px in dashes of 8 px: 100 pieces, every other one drawn.
        {"wholly on the canvas", {100, 100}, {900, 100}, 50, 50},
        // A line from far off the left to far off the right: the dashes
        // across the 1000 px canvas and its margin.
        {"across it from far away", {-3e7, 250}, {3e7, 250}, 55, 80},
        {"across it from a length beyond an int's dashes", {-1e17, 250}, {1e17, 250}, 55, 80},
        // Ends where no place is held to the pixel: a bounded few dashes
        // at the most.
        {"across it from the double range's end", {-1e300, 250}, {1e300, 250}, 0, 80},
        {"slanting across it from far away", {-2e12, -1e12}, {2e12, 1e12}, 55, 90},
        {"along its bottom edge reaching far off", {500, 500}, {4e12, 500}, 28, 40},
        // Wholly off the canvas: nothing.
        {"wholly below it", {-3e7, 9000}, {3e7, 9000}, 0, 0},
        {"of a non-finite end", {0, 0}, {std::numeric_limits<double>::infinity(), 0}, 0, 0},
        {"of a NaN end", {0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, 0, 0},
    };
    for (const auto& c : cases) {
        RecordingCanvas d(1000, 500);
        dt::dashed(d, c.a, c.b, ink, 2.0, 8.0);
        EXPECT_GE(d.ops.size(), c.least) << c.what;
        EXPECT_LE(d.ops.size(), c.most) << c.what;
        for (const Op& op : d.ops) {
            // Each dash a dash long (8 px, the last one maybe shorter).
            EXPECT_LE(std::hypot(op.pts[1].x - op.pts[0].x, op.pts[1].y - op.pts[0].y), 8.0 + 1e-6) << c.what;
            for (const Pt& p : op.pts) {
                EXPECT_GT(p.x, -100.0) << c.what;
                EXPECT_LT(p.x, 1100.0) << c.what;
            }
        }
    }
    // A line wholly on the canvas keeps its dashes where they were: the
    // first from its start, 8 px long, the next 16 px on.
    RecordingCanvas d(1000, 500);
    dt::dashed(d, {100, 100}, {900, 100}, ink, 2.0, 8.0);
    ASSERT_GE(d.ops.size(), 2u);
    EXPECT_DOUBLE_EQ(d.ops[0].pts[0].x, 100.0);
    EXPECT_DOUBLE_EQ(d.ops[0].pts[1].x, 108.0);
    EXPECT_DOUBLE_EQ(d.ops[1].pts[0].x, 116.0);
}

TEST(HostileSizes, ALineReachingMillionsOfPixelsOffKeepsItsDirection) {
    // From (20, 180) up and to the right at 3 in 4, its far end 4e7 px off
    // (beyond Cairo's fixed-point range): it leaves the 200 px canvas at
    // its top, through (200, 45).  Drawn as one line and as a member.
    const Rgb ink{0, 0, 0};
    const Pt a{20, 180}, b{20 + 4e7, 180 - 3e7};
    for (const bool member : {false, true}) {
        CairoCanvas c(200, 200);
        if (member)
            dt::solid(c, a, b, ink, 3.0);
        else
            c.line(a, b, ink, 2.0);
        const auto img = c.take_image();
        const auto inked = [&](double x) {
            const double y = 180.0 - 0.75 * (x - 20.0);
            return img.at(static_cast<int>(x), static_cast<int>(std::lround(y))) != platform::gfx::WHITE_RGB;
        };
        for (const double x : {30.0, 100.0, 190.0}) EXPECT_TRUE(inked(x)) << (member ? "member" : "line") << " at x " << x;
        // Nothing where no part of it runs (below its start).
        EXPECT_EQ(img.at(150, 190), platform::gfx::WHITE_RGB);
        EXPECT_EQ(img.at(190, 150), platform::gfx::WHITE_RGB);
    }
}

TEST(HostileSizes, TruncIntSaturatesForEveryDouble) {
    namespace ps = ui_tk::figure_render::pass;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int want;
    } cases[] = {
        {0.0, 0},          {-0.0, 0},        {2.9, 2},        {-2.9, -2},
        {2147483647.9, INT_MAX},             {-2147483648.9, INT_MIN},
        {2147483648.0, INT_MAX},             {-2147483649.0, INT_MIN},
        {1e10, INT_MAX},   {-1e10, INT_MIN}, {1e300, INT_MAX}, {-1e300, INT_MIN},
        {inf, INT_MAX},    {-inf, INT_MIN},  {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ps::trunc_int(c.v), c.want) << c.v;
    EXPECT_EQ(ps::width_of(1e300, 2.0), static_cast<double>(INT_MAX));
}

}  // namespace
