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
#include "ui_tk/paged_layout_parts.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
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

namespace ordinates {

using ui_tk::figure_render::DiagramMember;
using ui_tk::figure_render::Scene;
using ui_tk::figure_render::SceneDiagram;
using ui_tk::figure_render::View;

struct FacingCase {
    const char* what;
    double gap;                                          // metres between the beams, 10 px each at scale 1
    double upper_from;                                   // where the upper beam starts along, metres
    std::vector<std::pair<double, double>> lower, upper;  // (x, value), each beam 10 m long, i to j left to right
    double s;
    double expected;  // pixels per unit, by hand
};

// Two beams 10 m long one over the other (a positive value stands up off
// a beam drawn left to right): where their bands face each other across
// the gap, the two ordinates at any place sum to the gap less 4 px (times
// the scale), the whole diagram drawn to that one scale; else its largest
// value stands 46 px off its member.
TEST(DiagramOrdinateScale, KeepsBandsFacingAcrossAGapApart) {
    const FacingCase cases[] = {
        // 62 px apart, 77 up off the lower, 30 down off the upper: at 46 px
        // for 77, 64 px together; limited to (62 - 4) / (77 + 30).
        {"facing", 6.2, 0.0, {{0, 77}, {10, 77}}, {{0, -30}, {10, -30}}, 1.0, 58.0 / 107.0},
        {"facing at scale 2", 6.2, 0.0, {{0, 77}, {10, 77}}, {{0, -30}, {10, -30}}, 2.0, 116.0 / 107.0},
        // The upper band up, away: the lower alone reaches 46 of 58 px.
        {"the upper facing away", 6.2, 0.0, {{0, 77}, {10, 77}}, {{0, 30}, {10, 30}}, 1.0, 46.0 / 77.0},
        {"the lower facing away", 6.2, 0.0, {{0, -77}, {10, -77}}, {{0, -30}, {10, -30}}, 1.0, 46.0 / 77.0},
        // Side by side end to end, a storey apart: beside each other nowhere.
        {"end to end", 6.2, 10.0, {{0, 77}, {10, 77}}, {{0, -30}, {10, -30}}, 1.0, 46.0 / 77.0},
        // Half over each other: the overlap is as tight as the whole.
        {"half over", 6.2, 5.0, {{0, 77}, {10, 77}}, {{0, -30}, {10, -30}}, 1.0, 58.0 / 107.0},
        // 40 px apart, the lower rising 0 to 77, the upper falling -30 to 0:
        // together 77 t + 30 (1 - t), most at the right end, 77: 36 / 77.
        {"varying", 4.0, 0.0, {{0, 0}, {10, 77}}, {{0, -30}, {10, 0}}, 1.0, 36.0 / 77.0},
        // 8 px apart: never below a quarter of 46 px for the largest.
        {"almost on each other", 0.8, 0.0, {{0, 77}, {10, 77}}, {{0, -30}, {10, -30}}, 1.0, 0.25 * 46.0 / 77.0},
    };
    for (const FacingCase& c : cases) {
        View view(Scene{}, 620, 330, c.s);
        view.ox = 100.0, view.oy = 200.0, view.scale = 10.0 * c.s;
        view.node = {{"A", {0.0, 0.0}}, {"B", {10.0, 0.0}}, {"C", {c.upper_from, c.gap}}, {"D", {c.upper_from + 10.0, c.gap}}};
        SceneDiagram diag;
        diag.quantity = "N";
        diag.members = {DiagramMember{"AB", "A", "B", c.lower, {}}, DiagramMember{"CD", "C", "D", c.upper, {}},
                        DiagramMember{"AC", "A", "C", {{0, 0}, {c.gap, 0}}, {}}};
        EXPECT_NEAR(parts::ordinate_scale(view, diag, c.s), c.expected, 1e-9) << c.what;
    }
}

struct SlantCase {
    const char* what;
    Pt c, d;       // the rafter's ends, metres
    double value;  // all along the rafter
    double s;
    double expected;  // pixels per unit, by hand
};

// A column 4 m high carrying -100 (its band standing to its right) and a
// rafter at 45 degrees meeting it at no joint, rising to the left from
// beside it (a positive value stands down and left off it): the rafter's
// band at its foot C reaches along its ray square to the rafter towards
// the column, which it meets 4 sqrt 2 m off, 1 m over the column's foot,
// running into the column's band for 100 / cos 45 of its ordinate.  The
// two keep 4 px (times the scale) apart along that ray.
TEST(DiagramOrdinateScale, KeepsAColumnsBandOffASlantingMembersAcrossABay) {
    const double root2 = std::sqrt(2.0);
    const SlantCase cases[] = {
        // 40 sqrt 2 px along the ray; 50 + 100 sqrt 2 across it.
        {"a rafter's band reaching down to a column's", {4, 5}, {2, 7}, 50, 1.0,
         (40.0 * root2 - 4.0) / (50.0 + 100.0 * root2)},
        {"at scale 2", {4, 5}, {2, 7}, 50, 2.0, (80.0 * root2 - 8.0) / (50.0 + 100.0 * root2)},
        // The rafter's band up and right, away: the column's band, under
        // the rafter's foot, meets it at no scale; its largest 46 px.
        {"the rafter's band facing away", {4, 5}, {2, 7}, -50, 1.0, 46.0 / 100.0},
        // A rafter passing half a metre over the column's head: never below
        // a quarter of 46 px for the largest.
        {"a rafter just over the column's head", {1.5, 3}, {-0.5, 5}, 50, 1.0, 0.25 * 46.0 / 100.0},
    };
    for (const SlantCase& c : cases) {
        View view(Scene{}, 620, 330, c.s);
        view.ox = 100.0, view.oy = 200.0, view.scale = 10.0 * c.s;
        view.node = {{"A", {0.0, 0.0}}, {"B", {0.0, 4.0}}, {"C", c.c}, {"D", c.d}};
        const double length = std::hypot(c.d.x - c.c.x, c.d.y - c.c.y);
        SceneDiagram diag;
        diag.quantity = "N";
        diag.members = {DiagramMember{"AB", "A", "B", {{0, -100}, {4, -100}}, {}},
                        DiagramMember{"CD", "C", "D", {{0, c.value}, {length, c.value}}, {}}};
        EXPECT_NEAR(parts::ordinate_scale(view, diag, c.s), c.expected, 1e-9) << c.what;
    }
}

struct MovedCase {
    const char* what;
    double gap;    // metres between the beams, 10 px each at scale 1
    double upper;  // all along the upper beam
    double expected;  // pixels per unit, by hand
};

// One figure asked again and again as its beams move apart or together
// (their joints alone moving) and its upper values change, the same view
// and diagram each time (as a
// figure drawn at another size, or another figure drawn where one was
// freed, asks it): each answer is the figure's as it now stands, whatever
// was asked before, in an order that comes back to each state after
// others.
TEST(DiagramOrdinateScale, FollowsItsFigureAsItsMembersMoveAndItsValuesChange) {
    // 77 up off the lower beam throughout; a gap of g m is 10 g px, of
    // which 4 px stay clear: (10 g - 4) / (77 + |upper|) where that is
    // below 46 px for the largest value and above a quarter of it.
    const MovedCase cases[] = {
        {"62 px apart", 6.2, -30, 58.0 / 107.0},
        {"50 px apart", 5.0, -30, 46.0 / 107.0},
        {"62 px apart, the upper twice as deep", 6.2, -60, 58.0 / 137.0},
        {"40 px apart", 4.0, -30, 36.0 / 107.0},
        {"70 px apart: the largest at 46 px", 7.0, -30, 46.0 / 77.0},
        {"the upper facing away", 5.0, 30, 46.0 / 77.0},
        {"8 px apart: a quarter of 46 px", 0.8, -30, 0.25 * 46.0 / 77.0},
    };
    View view(Scene{}, 620, 330, 1.0);
    view.ox = 100.0, view.oy = 200.0, view.scale = 10.0;
    SceneDiagram diag;
    diag.quantity = "N";
    diag.members = {DiagramMember{"AB", "A", "B", {{0, 77}, {10, 77}}, {}}, DiagramMember{"CD", "C", "D", {}, {}}};
    for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            // (Forwards, then backwards, then every other one.)
            const MovedCase& c = cases[round == 1 ? std::size(cases) - 1 - k : round == 2 ? (2 * k) % std::size(cases) : k];
            view.node = {{"A", {0.0, 0.0}}, {"B", {10.0, 0.0}}, {"C", {0.0, c.gap}}, {"D", {10.0, c.gap}}};
            diag.members[1].points = {{0, c.upper}, {10, c.upper}};
            EXPECT_NEAR(parts::ordinate_scale(view, diag, 1.0), c.expected, 1e-9) << c.what << ", round " << round;
        }
}

}  // namespace ordinates

namespace parted {

using core::Value;
namespace k = solution::scene_keys;
namespace fr = ui_tk::figure_render;

// A frame of two bays of 6 m whose second storey is 0.6 m high, drawn in
// two parts, a bay each: every beam carries 10 all along, the first bay's
// two facing each other across the short storey (the lower's band up, the
// upper's down), the second bay's facing away.  Both parts draw 10 at one
// ordinate length: the one that keeps the first bay's bands clear.
TEST(DiagramOrdinateScale, IsOneForEveryPartOfAFigureDrawnInParts) {
    Value::List nodes, members, diagram_members;
    const std::pair<const char*, std::pair<double, double>> joints[] = {
        {"A", {0, 0}}, {"B", {6, 0}}, {"C", {12, 0}}, {"D", {0, 3}},   {"E", {6, 3}},
        {"F", {12, 3}}, {"G", {0, 3.6}}, {"H", {6, 3.6}}, {"I", {12, 3.6}}};
    for (const auto& [key, at] : joints)
        nodes.push_back(Value::Map{{k::KEY, Value(key)}, {k::X, Value(at.first)}, {k::Y, Value(at.second)}});
    // (Each beam left to right: a positive value stands up off it.)
    const std::tuple<const char*, const char*, const char*, double> beams[] = {
        {"DE", "D", "E", 10.0}, {"GH", "G", "H", -10.0}, {"EF", "E", "F", -10.0}, {"HI", "H", "I", 10.0}};
    for (const auto& [key, i, j] : {std::tuple{"AD", "A", "D"}, std::tuple{"BE", "B", "E"}, std::tuple{"CF", "C", "F"},
                                    std::tuple{"DG", "D", "G"}, std::tuple{"EH", "E", "H"}, std::tuple{"FI", "F", "I"}})
        members.push_back(Value::Map{{k::KEY, Value(key)}, {k::I, Value(i)}, {k::J, Value(j)}});
    for (const auto& [key, i, j, v] : beams) {
        members.push_back(Value::Map{{k::KEY, Value(key)}, {k::I, Value(i)}, {k::J, Value(j)}});
        diagram_members.push_back(Value::Map{{k::MEMBER, Value(key)}, {k::I, Value(i)}, {k::J, Value(j)},
                                             {k::POINTS, Value::List{Value::List{0.0, v}, Value::List{6.0, v}}}});
    }
    solution::schema::FigureScene whole(Value::Map{
        {k::NODES, Value(nodes)},
        {k::MEMBERS, Value(members)},
        {k::DIAGRAM, Value::Map{{k::QUANTITY, Value("M")}, {k::UNIT, Value("kN·m")}, {k::MEMBERS, Value(diagram_members)}}}});
    pl::FrameGrid grid;
    grid.across = 2, grid.down = 1;
    grid.x_cuts = {0.0, 6.0, 12.0}, grid.y_cuts = {0.0, 3.6};
    grid.eps = 1e-9;
    grid.names = {"bay 1, storeys 1\u20132", "bay 2, storeys 1\u20132"};
    const std::vector<solution::schema::FigureScene> parts = pl::frame_part_scenes(whole, grid);
    ASSERT_EQ(parts.size(), 2u);
    for (const double s : {1.0, 2.0}) {
        // Each part's bands as washed: each one's depth off its beam (the
        // wash of a beam's band, a rectangle cut at most at its corners,
        // is as tall as its ordinate), and where each lies.
        std::vector<std::vector<std::pair<double, double>>> spans(parts.size());  // (top, bottom) pixels
        for (std::size_t q = 0; q < parts.size(); ++q) {
            auto [canvas, band] = fr::detail::render_on(parts[q].value(), 620, 330, s, {}, [](int cw, int ch) {
                return std::unique_ptr<fr::Canvas>(new figure_test::RecordingCanvas(cw, ch));
            });
            for (const figure_test::Op& op : static_cast<const figure_test::RecordingCanvas&>(*canvas).ops) {
                if (op.kind != "polygon" || op.alpha >= 1.0 || op.pts.size() < 3) continue;
                double top = 1e300, bottom = -1e300;
                for (const Pt& p : op.pts) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
                spans[q].push_back({top, bottom});
            }
            ASSERT_EQ(spans[q].size(), 2u) << "part " << q + 1 << " at scale " << s;
            std::sort(spans[q].begin(), spans[q].end());
        }
        const auto depth = [](const std::pair<double, double>& b) { return b.second - b.first; };
        for (std::size_t q = 0; q < parts.size(); ++q)
            for (const auto& b : spans[q])
                EXPECT_NEAR(depth(b), depth(spans[0][0]), 0.5) << "part " << q + 1 << " at scale " << s;
        // In the first part the upper beam's band hangs from its line (the
        // first's top) and the lower's stands on its own (the second's
        // bottom): the two ordinates and 4 px (times s) fill the gap.
        const double gap = spans[0][1].second - spans[0][0].first;
        EXPECT_NEAR(depth(spans[0][0]) + depth(spans[0][1]) + 4.0 * s, gap, 0.5) << "at scale " << s;
        EXPECT_LT(spans[0][0].second, spans[0][1].first) << "at scale " << s;
    }
}

}  // namespace parted
