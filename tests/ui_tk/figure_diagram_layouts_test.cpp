// A diagram's value layouts: the pixels its marks certainly cover answer
// as a box_grid::CoverMask of the same boxes and points does, a band's
// distance found within a short reach is the one found within a long, and the
// layouts and tries of one drawing that share what they find alike (the
// values and their places, the bands, the sides at the joints) draw what
// each finding it anew draws, and a layout given one more mark along the
// figure's top that meets nothing it found free there ends as it did.
#include "app/commands.hpp"
#include "support/same_drawings.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/box_grid.hpp"
#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/figure_scene.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace parts = ui_tk::figure_render::diagram_parts;
namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;
using draw::placement::Box;
using draw::placement::Pt;

// Seeded figures of several sizes (narrower and wider than a word of
// pixels, a few pixels to hundreds), each with boxes (some reaching past
// the figure's edges, some thinner than a pixel, some not finite) and
// points (some outside) put in, asked about boxes of every size: the
// bits answer as the sums do.
TEST(DiagramPixelMask, AnswersAsTheCoverMask) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::uint64_t seed : {1u, 7u, 42u, 1234u}) {
        std::mt19937_64 rng(seed);
        const auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int figure = 0; figure < 12; ++figure) {
            const int w = whole(0, 3) == 0 ? whole(0, 70) : whole(60, 900);
            const int h = whole(0, 3) == 0 ? whole(0, 20) : whole(20, 700);
            ui_tk::box_grid::CoverMask sums(w, h);
            parts::PixelMask bits(w, h);
            const auto some_box = [&](double most) {
                const double x = real(-30.0, w + 30.0), y = real(-30.0, h + 30.0);
                // (Whole-pixel edges too: a box's edge on a pixel's.)
                Box b{x, y, x + real(0.0, most), y + real(0.0, most)};
                if (whole(0, 4) == 0) b = {std::floor(b.x0), std::floor(b.y0), std::ceil(b.x1), std::ceil(b.y1)};
                if (whole(0, 50) == 0) b.x1 = nan;
                return b;
            };
            const int boxes = whole(0, 40), points = whole(0, 300);
            for (int k = 0; k < boxes; ++k) {
                const Box b = some_box(whole(0, 3) == 0 ? 2.0 : 120.0);
                sums.box(b);
                bits.box(b);
            }
            for (int k = 0; k < points; ++k) {
                const Pt p = whole(0, 60) == 0 ? Pt{nan, 1.0} : Pt{real(-5.0, w + 5.0), real(-5.0, h + 5.0)};
                sums.point(p);
                bits.point(p);
            }
            sums.finish();
            int differ = 0, covered = 0;
            for (int k = 0; k < 4000; ++k) {
                const Box b = some_box(whole(0, 2) == 0 ? 3.0 : whole(0, 1) == 0 ? 40.0 : 400.0);
                covered += sums.covers(b) ? 1 : 0;
                differ += sums.covers(b) != bits.covers(b) ? 1 : 0;
            }
            EXPECT_EQ(differ, 0) << "seed " << seed << ", figure " << figure << " (" << w << " x " << h << ")";
            if (boxes + points > 20 && w > 100 && h > 100) {
                EXPECT_GT(covered, 0) << "seed " << seed << ", figure " << figure;
            }
        }
    }
}

// A value's own band is asked how near a box stands within a short reach
// first, and within the whole reach only where it stands farther: over
// seeded bands (a member's ordinates' ends and back along it, long and
// short, smooth and jagged) and boxes about them, a distance found within
// the short reach is the very one found within the long.
TEST(DiagramLayouts, ABandsDistanceWithinAShortReachIsItsDistanceWithinALongOne) {
    int near = 0;
    for (const std::uint64_t seed : {3u, 11u, 78u}) {
        std::mt19937_64 rng(seed);
        const auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        for (int band = 0; band < 30; ++band) {
            const int stations = std::uniform_int_distribution<int>(2, 60)(rng);
            const double length = real(20.0, 600.0), x0 = real(0.0, 200.0), y0 = real(50.0, 400.0);
            std::vector<Pt> poly{{x0, y0}};
            double v = real(-80.0, 80.0);
            for (int k = 0; k < stations; ++k) {
                v += real(-30.0, 30.0);
                poly.push_back({x0 + length * k / (stations - 1), y0 - v});
            }
            poly.push_back({x0 + length, y0});
            const std::vector<Box> runs = parts::band_runs(poly);
            for (int k = 0; k < 400; ++k) {
                const double x = real(x0 - 100.0, x0 + length + 100.0), y = real(y0 - 250.0, y0 + 250.0);
                const Box b{x, y, x + real(1.0, 90.0), y + real(1.0, 40.0)};
                const double close = real(0.0, 40.0);
                const double short_reach = parts::box_to_band(b, poly, runs, close);
                if (!(short_reach <= close)) continue;
                ++near;
                EXPECT_EQ(short_reach, parts::box_to_band(b, poly, runs, close + real(0.0, 500.0)))
                    << "seed " << seed << ", band " << band << ", box " << k;
            }
        }
    }
    EXPECT_GT(near, 1000);
}

// The layouts of one drawing share what they find alike: every diagram
// (axial, shear, moment) of storey frames of two sizes (whose moment
// figures lay their values out again with the note among their marks,
// and try their values on leaders), a gable frame, a continuous beam with
// a couple and a transfer frame, whole and in the parts a page draws it
// in, settled at the viewer's scale and the PDF's, is the same drawing
// with them shared as with each layout finding them anew.
TEST(DiagramLayouts, SharedAlikeDrawAsFoundAnew) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const std::vector<std::pair<std::string, model::structure::StructuralModel>> structures{
        {"storey frame 2", test_support::storey_frame(2, 2, 3.5, 6.0, 8.0, 15.0)},
        {"storey frame 4", test_support::storey_frame(4, 4, 3.5, 6.0, 8.0, 15.0)},
        {"gable frame", test_support::gable_frame()},
        {"continuous beam", test_support::continuous_beam_with_a_couple()},
        {"transfer frame", test_support::transfer_frame()},
    };
    int diagrams = 0;
    for (const auto& [name, model] : structures) {
        const auto doc = test_support::worked_solution(model);
        ASSERT_TRUE(doc) << name;
        std::vector<const sch::Figure*> figures;
        for (const auto& section : doc->sections)
            for (const auto& step : section.steps)
                if (step.figure && ui_tk::figure_render::read_scene(step.figure->scene.value()).diagram)
                    figures.push_back(&*step.figure);
        for (const sch::Figure* f : figures) {
            ++diagrams;
            test_support::expect_drawn_alike(name, *f, parts::set_layouts_shared);
        }
    }
    EXPECT_GT(diagrams, 4);
}

// A document figure's value layout given one more mark in the band along
// its top (where the note of the values left out stands) ends as it did
// where the mark meets none of the places and leaders it found free
// there: seeded marks over the band, over every diagram of a storey frame
// and a gable frame drawn at the page's size, at the viewer's scale and
// the PDF's, each layout given the room the first found (as the figure
// lays its values out again with the note).  Some marks meet what the
// layout found free, and some of those move a value.
TEST(DiagramLayouts, AMarkMeetingNothingFoundFreeAlongTheTopChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "laid out at the PDF's scale by the release build";
#endif
    namespace fr = ui_tk::figure_render;
    const std::vector<std::pair<std::string, model::structure::StructuralModel>> structures{
        {"storey frame 2", test_support::storey_frame(2, 2, 3.5, 6.0, 8.0, 15.0)},
        {"storey frame 3", test_support::storey_frame(3, 3, 3.5, 6.0, 8.0, 15.0)},
        {"gable frame", test_support::gable_frame()},
    };
    const auto same = [](const std::vector<fr::DiagramLabelRecord>& a, const std::vector<fr::DiagramLabelRecord>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (a[k].key != b[k].key || a[k].member != b[k].member || a[k].x != b[k].x || a[k].y != b[k].y ||
                a[k].size != b[k].size || a[k].leader != b[k].leader || a[k].left_out != b[k].left_out ||
                a[k].over_fill != b[k].over_fill || a[k].beside_own_band != b[k].beside_own_band ||
                a[k].lead_x != b[k].lead_x || a[k].lead_y != b[k].lead_y)
                return false;
        return true;
    };
    int clear = 0, met = 0, moved = 0;
    std::mt19937_64 rng(2027);
    const auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const fr::FontMeasurer fonts;
    for (const auto& [name, model] : structures) {
        const auto doc = test_support::worked_solution(model);
        ASSERT_TRUE(doc) << name;
        for (const auto& section : doc->sections)
            for (const auto& step : section.steps) {
                if (!step.figure || !fr::read_scene(step.figure->scene.value()).diagram) continue;
                const auto [w, h] = pl::FigureBlock::first_size(*step.figure);
                for (const double s : {1.5, 2.0}) {
                    const int W = static_cast<int>(std::trunc(w * s)), H = static_cast<int>(std::trunc(h * s));
                    const fr::Scene scene = fr::as_drawn(fr::read_scene(step.figure->scene.value()), W, H, s);
                    const fr::View view(scene, W, H, s);
                    fr::RenderContext ctx;
                    ctx.document = true;
                    fr::detail::collect_marks(ctx, scene, W, H, s, {}, fonts);
                    std::vector<bool> room;
                    parts::TopAsked top;
                    top.below = 52.0 * s;
                    const auto first = parts::layout_labels(scene, view, s, &ctx, &room, nullptr, nullptr, nullptr, &top);
                    ASSERT_TRUE(top.exact) << name << ", " << step.figure->caption;
                    for (int k = 0; k < 12; ++k) {
                        const double x = real(0.0, W), y = real(0.0, 30.0 * s);
                        const Box mark{x, y, x + real(4.0, 360.0) * s, y + real(4.0, 16.0) * s};
                        fr::RenderContext with = ctx;
                        with.placed.push_back(mark);
                        std::vector<bool> given = room;
                        const auto again = parts::layout_labels(scene, view, s, &with, &given);
                        if (top.same_with(mark, 2.0 * s)) {
                            ++clear;
                            EXPECT_TRUE(same(first, again)) << name << ", " << step.figure->caption << " at " << s
                                                            << ", mark " << k;
                        } else {
                            ++met;
                            moved += same(first, again) ? 0 : 1;
                        }
                    }
                }
            }
    }
    EXPECT_GT(clear, 20);
    EXPECT_GT(met, 20);
    EXPECT_GT(moved, 0);
}

}  // namespace
