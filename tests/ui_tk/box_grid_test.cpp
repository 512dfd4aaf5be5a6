// The grids a diagram's label layout finds its neighbours through: against
// a plain search over every item, on seeded random boxes that are put in,
// moved and taken out again, and the pixel mask that answers "certainly
// covered" never answering it for a box that meets nothing; and a diagram
// band's polygon, tested by its rows, answering as the plain test over
// every edge does.  The covered cells a document figure's leader search
// asks first (CoverGrid) answer for a box and for a leader as a plain look
// at every cell the box meets and every point the leader's test samples,
// also over closed rooms (where a leader is refused without its walk), and
// the places a search passes over are those that answer so.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "ui_tk/box_grid.hpp"
#include "ui_tk/figure_pass.hpp"
#include "ui_tk/figure_render_state.hpp"

namespace {

using ui_tk::box_grid::Box;
using ui_tk::box_grid::BoxGrid;
using ui_tk::box_grid::CoverMask;
using ui_tk::box_grid::Pt;
using ui_tk::box_grid::RowedPolygon;

bool meets_closed(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

Box random_box(std::mt19937& rng, double extent, double largest) {
    std::uniform_real_distribution<double> at(-50.0, extent), size(0.0, largest);
    const double x = at(rng), y = at(rng);
    return {x, y, x + size(rng), y + size(rng)};
}

// Every item whose box meets the query is visited, once, whatever was put
// in, moved or taken out before; items of boxes the grid cannot hold (not
// finite, or spanning a great many cells) are found too.  The same with
// the cells over an extent held in an array: the boxes lie inside it,
// across its edges and beyond it.
TEST(BoxGrid, FindsEveryItemThatMeetsTheQueryOnce) {
    for (const std::optional<Box> extent : {std::optional<Box>(), std::optional<Box>(Box{0.0, 0.0, 800.0, 600.0})})
    for (const double cell : {7.5, 40.0, 300.0}) {
        std::mt19937 rng(84);
        BoxGrid grid = extent ? BoxGrid(cell, *extent) : BoxGrid(cell);
        std::vector<std::optional<Box>> held(300);
        const auto put = [&](std::uint32_t id, const Box& b) {
            if (held[id]) grid.erase(id, *held[id]);
            grid.insert(id, b);
            held[id] = b;
        };
        for (std::uint32_t id = 0; id < held.size(); ++id) put(id, random_box(rng, 1200.0, 90.0));
        put(7, {-1e9, -1e9, 1e9, 1e9});  // too many cells: looked at by every query
        put(8, {0.0, 0.0, std::numeric_limits<double>::infinity(), 5.0});
        std::uniform_int_distribution<std::uint32_t> pick(0, static_cast<std::uint32_t>(held.size() - 1));
        for (int round = 0; round < 400; ++round) {
            const std::uint32_t id = pick(rng);
            if (round % 3 == 0 && held[id]) {
                grid.erase(id, *held[id]);
                held[id].reset();
            } else if (id != 7 && id != 8) {
                put(id, random_box(rng, 1200.0, 90.0));
            }
            const Box q = random_box(rng, 1200.0, round % 50 == 0 ? 2000.0 : 120.0);
            std::vector<std::uint32_t> visited;
            grid.visit(q, [&](std::uint32_t k) {
                visited.push_back(k);
                return false;
            });
            std::vector<std::uint32_t> sorted = visited;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an item visited twice";
            for (std::uint32_t k = 0; k < held.size(); ++k) {
                const bool found = std::binary_search(sorted.begin(), sorted.end(), k);
                if (held[k] && meets_closed(*held[k], q)) {
                    EXPECT_TRUE(found) << "cell " << cell << " item " << k << (extent ? " (extent)" : "");
                }
                if (!held[k]) {
                    EXPECT_FALSE(found) << "taken out, still found: " << k;
                }
            }
            EXPECT_EQ(grid.near(q), sorted);
        }
    }
}

TEST(BoxGrid, StopsAtTheFirstItemThatSaysSo) {
    BoxGrid grid(10.0);
    for (std::uint32_t id = 0; id < 5; ++id) grid.insert(id, {0.0, 0.0, 5.0, 5.0});
    int calls = 0;
    EXPECT_TRUE(grid.visit({1.0, 1.0, 2.0, 2.0}, [&](std::uint32_t) { return ++calls == 2; }));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(grid.visit({100.0, 100.0, 101.0, 101.0}, [](std::uint32_t) { return true; }));
}

// "Certainly covered" holds only where the box meets a box put in (with
// overlap) or holds a point put in; and a box holding a whole pixel of a
// box put in, or the pixel of a point, is found.
TEST(CoverMask, CoversOnlyWhatIsCertainlyTaken) {
    std::mt19937 rng(1525);
    const int w = 300, h = 200;
    CoverMask mask(w, h);
    std::vector<Box> boxes;
    std::vector<Pt> points;
    std::uniform_real_distribution<double> x(-20.0, w + 20.0), y(-20.0, h + 20.0), size(0.0, 30.0);
    for (int k = 0; k < 25; ++k) {
        const double bx = x(rng), by = y(rng);
        boxes.push_back({bx, by, bx + size(rng), by + size(rng)});
        mask.box(boxes.back());
    }
    for (int k = 0; k < 60; ++k) {
        points.push_back({x(rng), y(rng)});
        mask.point(points.back());
    }
    mask.finish();
    const auto meets_open = [](const Box& a, const Box& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    int covered = 0;
    for (int k = 0; k < 4000; ++k) {
        const double qx = x(rng), qy = y(rng);
        const Box q{qx, qy, qx + size(rng), qy + size(rng)};
        if (!mask.covers(q)) continue;
        ++covered;
        const bool taken = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return meets_open(q, b); }) ||
                           std::any_of(points.begin(), points.end(), [&](const Pt& p) {
                               return q.x0 <= p.x && p.x <= q.x1 && q.y0 <= p.y && p.y <= q.y1;
                           });
        EXPECT_TRUE(taken) << q.x0 << " " << q.y0 << " " << q.x1 << " " << q.y1;
    }
    EXPECT_GT(covered, 100);  // the mask answers for a good share of the queries
    // A point's own pixel and a box's inner pixels are covered; a thin box
    // of no whole pixel and the outside of the figure are not.
    CoverMask small(10, 10);
    small.point({3.5, 4.25});
    small.box({5.2, 5.2, 7.9, 7.9});  // holds the pixel (6, 6) only
    small.box({0.1, 8.1, 9.9, 8.9});  // no whole pixel
    small.finish();
    EXPECT_TRUE(small.covers({3.0, 4.0, 4.0, 5.0}));
    EXPECT_FALSE(small.covers({3.0, 4.0, 3.9, 5.0}));
    EXPECT_TRUE(small.covers({6.0, 6.0, 7.0, 7.0}));
    EXPECT_FALSE(small.covers({5.0, 5.0, 6.5, 6.5}));
    EXPECT_FALSE(small.covers({0.0, 8.0, 10.0, 9.0}));
    EXPECT_FALSE(small.covers({-5.0, -5.0, 0.0, 0.0}));
    EXPECT_FALSE(CoverMask().covers({0.0, 0.0, 5.0, 5.0}));
}

// A box's whole pixels at its edges: an edge on a pixel's border keeps
// the pixel, a hair inside loses it; past the figure's edges the box is
// held to them, and a box at or beyond an edge holds no pixel there.
TEST(CoverMask, WholePixelsAtTheEdgesOfABoxAndOfTheFigure) {
    CoverMask mask(10, 8);
    mask.box({-0.5, -0.5, 1.0, 1.0});   // the pixel (0, 0)
    mask.box({4.0, 4.0, 5.0, 5.0});     // (4, 4)
    mask.box({8.9999, 6.0, 10.5, 7.0});  // (9, 6): held to the width
    mask.box({2.5, 2.0, 3.9, 3.0});     // no whole pixel: nothing
    mask.box({-3.0, 7.0, -1.0, 8.0});   // left of the figure: nothing
    mask.finish();
    const struct {
        Box query;
        bool covered;
    } cases[] = {
        {{4.0, 4.0, 5.0, 5.0}, true},
        {{3.9999, 3.9999, 5.0001, 5.0001}, true},
        {{4.0001, 4.0, 5.0, 5.0}, false},
        {{4.0, 4.0, 4.9999, 5.0}, false},
        {{4.0, 4.0, 5.0, 4.9999}, false},
        {{-0.75, -0.75, 0.99, 1.0}, false},
        {{-7.0, -7.0, 1.0, 1.0}, true},
        {{9.0, 6.0, 1e9, 7.0}, true},
        {{9.0, 6.0, 9.999, 7.0}, false},
        {{10.0, 6.0, 12.0, 7.0}, false},
        {{2.0, 2.0, 4.0, 3.0}, false},
        {{-3.0, 7.0, 0.5, 8.0}, false},
        {{0.0, 0.0, 10.0, 8.0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask.covers(c.query), c.covered)
            << c.query.x0 << " " << c.query.y0 << " " << c.query.x1 << " " << c.query.y1;
}

// The mask answers as a look at every whole pixel of the query would, on
// figures whose sides are and are not whole numbers of its blocks, for
// queries large and small, inside the figure and across its edges.
TEST(CoverMask, AnswersAsEveryWholePixelLookedAt) {
    std::mt19937 rng(3301);
    // The whole pixels of a box within a w × h figure, as the mask takes
    // them: [ceil x0, floor x1) × [ceil y0, floor y1), held to the figure.
    const auto whole = [](const Box& b, int w, int h) {
        const auto ceil_in = [](double v, int hi) { return static_cast<int>(std::clamp(std::ceil(v), 0.0, double(hi))); };
        const auto floor_in = [](double v, int hi) { return static_cast<int>(std::clamp(std::floor(v), 0.0, double(hi))); };
        return std::array<int, 4>{ceil_in(b.x0, w), ceil_in(b.y0, h), floor_in(b.x1, w), floor_in(b.y1, h)};
    };
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 9}, std::pair{8, 8}, std::pair{17, 40}, std::pair{64, 23},
                               std::pair{131, 97}}) {
        for (const int crowd : {1, 6, 40}) {
            CoverMask mask(w, h);
            std::vector<std::uint8_t> taken(static_cast<std::size_t>(w) * h, 0);
            std::uniform_real_distribution<double> x(-3.0, w + 3.0), y(-3.0, h + 3.0), size(0.0, 0.3 * (w + h));
            for (int k = 0; k < crowd; ++k) {
                const double bx = x(rng), by = y(rng);
                const Box b{bx, by, bx + 0.3 * size(rng), by + 0.3 * size(rng)};
                mask.box(b);
                const auto [x0, y0, x1, y1] = whole(b, w, h);
                for (int py = y0; py < y1; ++py)
                    for (int px = x0; px < x1; ++px) taken[static_cast<std::size_t>(py) * w + px] = 1;
                const Pt p{x(rng), y(rng)};
                mask.point(p);
                if (p.x >= 0.0 && p.y >= 0.0 && p.x < w && p.y < h)
                    taken[static_cast<std::size_t>(p.y) * w + static_cast<std::size_t>(p.x)] = 1;
            }
            mask.finish();
            for (int k = 0; k < 3000; ++k) {
                const double qx = x(rng), qy = y(rng);
                const Box q{qx, qy, qx + size(rng), qy + size(rng)};
                const auto [x0, y0, x1, y1] = whole(q, w, h);
                bool any = false;
                for (int py = y0; py < y1 && !any; ++py)
                    for (int px = x0; px < x1 && !any; ++px) any = taken[static_cast<std::size_t>(py) * w + px] != 0;
                ASSERT_EQ(mask.covers(q), any) << w << "x" << h << " crowd " << crowd << ": " << q.x0 << " " << q.y0
                                               << " " << q.x1 << " " << q.y1;
            }
        }
    }
}

// A mask of one box answers as a CoverMask holding that box alone, on
// figures whose sides are and are not whole, for boxes inside the figure,
// across its edges, beyond it, of no whole pixel and not finite.
TEST(OneBoxMask, AnswersAsACoverMaskOfThatBoxAlone) {
    std::mt19937 rng(6011);
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{9, 7}, std::pair{64, 23}, std::pair{131, 97}}) {
        std::uniform_real_distribution<double> x(-5.0, w + 5.0), y(-5.0, h + 5.0), size(0.0, 0.4 * (w + h));
        std::vector<Box> held;
        for (int k = 0; k < 40; ++k) {
            const double bx = x(rng), by = y(rng);
            held.push_back({bx, by, bx + (k % 4 == 0 ? 0.6 : 1.0) * size(rng), by + size(rng)});
        }
        held.push_back({std::floor(x(rng)), std::floor(y(rng)), std::floor(x(rng)) + 3.0, std::floor(y(rng)) + 2.0});
        held.push_back({-inf, 0.0, 2.0, 2.0});
        for (const Box& b : held) {
            CoverMask plain(w, h);
            plain.box(b);
            plain.finish();
            const ui_tk::box_grid::OneBoxMask one(w, h, b);
            for (int k = 0; k < 600; ++k) {
                const double qx = x(rng), qy = y(rng);
                // (Some queries' sides on whole pixels, as a box's edge on a
                // pixel's border keeps it.)
                const Box q = k % 5 == 0 ? Box{std::round(qx), std::round(qy), std::round(qx + size(rng)),
                                                std::round(qy + size(rng))}
                                          : Box{qx, qy, qx + size(rng), qy + size(rng)};
                ASSERT_EQ(one.covers(q), plain.covers(q)) << w << "x" << h << " box " << b.x0 << " " << b.y0 << " "
                                                          << b.x1 << " " << b.y1 << ": " << q.x0 << " " << q.y0
                                                          << " " << q.x1 << " " << q.y1;
            }
        }
    }
}

// A member's band as a diagram draws it: the stations along the member
// from a to b, then the ordinates back, `v(t)` pixels across.
template <class F>
std::vector<Pt> band(Pt a, Pt b, int stations, F&& v) {
    const double L = std::hypot(b.x - a.x, b.y - a.y), tx = (b.x - a.x) / L, ty = (b.y - a.y) / L;
    std::vector<Pt> poly, ords;
    for (int k = 0; k < stations; ++k) {
        const double t = stations == 1 ? 0.0 : static_cast<double>(k) / (stations - 1);
        const Pt base{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        poly.push_back(base);
        ords.push_back({base.x - ty * v(t), base.y - tx * v(t)});
    }
    poly.insert(poly.end(), ords.rbegin(), ords.rend());
    return poly;
}

// Hand-worked boxes against a 20 x 10 rectangle from (100, 50): a box that
// overlaps it by more than a pixel meets it (one holding it whole too), one
// that touches it or overlaps it by a pixel or less does not.
TEST(RowedPolygon, MeetsABoxThatOverlapsItByMoreThanAPixel) {
    const std::vector<Pt> square{{100, 50}, {120, 50}, {120, 60}, {100, 60}};
    const RowedPolygon rowed(square);
    struct Case {
        Box box;
        bool meets;
        const char* what;
    };
    for (const Case& c : {
             Case{{105, 52, 110, 58}, true, "inside it"},
             Case{{90, 40, 130, 70}, true, "holding it whole"},
             Case{{118, 40, 130, 70}, true, "over its right side by 2 px"},
             Case{{119.5, 40, 130, 70}, false, "over its right side by half a pixel"},
             Case{{120, 52, 130, 58}, false, "touching its right side"},
             Case{{80, 61, 140, 70}, false, "below it"},
             Case{{105, 20, 110, 48}, false, "above it"},
             Case{{300, 300, 320, 310}, false, "far from it"},
         }) {
        EXPECT_EQ(rowed.meets(c.box), c.meets) << c.what;
        EXPECT_EQ(ui_tk::figure_render::pass::box_meets_polygon(c.box, square), c.meets) << c.what << " (plain)";
    }
    EXPECT_FALSE(RowedPolygon({{0, 0}, {10, 10}}).meets({0, 0, 10, 10}));  // no polygon: two corners
    EXPECT_FALSE(RowedPolygon({}).meets({0, 0, 10, 10}));
}

// On seeded bands of every slope (level, upright, sloping, a band crossing
// its member, stations closer than half a pixel) and boxes in, across and
// around them (some thinner than two pixels, some turned inside out, some
// not finite), at rows of several heights, near the origin and far from
// it, the rowed test answers as the plain one: a letter's cost is the same
// either way.
TEST(RowedPolygon, AnswersAsThePlainTestOnBands) {
    std::mt19937 rng(2250);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    std::vector<std::vector<Pt>> polys;
    for (int k = 0; k < 60; ++k) {
        const Pt a{in(0, 600), in(0, 400)};
        const double ang = k % 4 == 0 ? 0.0 : k % 4 == 1 ? 3.14159265358979 / 2 : in(0, 6.3);
        const double len = k % 7 == 0 ? in(0.5, 4.0) : in(20, 300);
        const Pt b{a.x + len * std::cos(ang), a.y + len * std::sin(ang)};
        const double p0 = in(-46, 46), p1 = in(-46, 46), bow = in(-40, 40);
        const int stations = k % 5 == 0 ? 2 : 1 + static_cast<int>(in(2, 60));
        polys.push_back(band(a, b, stations, [&](double t) { return p0 + (p1 - p0) * t + bow * 4 * t * (1 - t); }));
    }
    // Far from the origin, where a level's crossing rounds coarser.
    for (std::size_t k = 0; k < 20; ++k) {
        std::vector<Pt> far = polys[k];
        for (Pt& q : far) q = {q.x + 123456.789, q.y + 2.5e6};
        polys.push_back(std::move(far));
    }
    polys.push_back({{10, 10}, {10, 10}, {10, 10}, {10, 10}});                    // one point
    polys.push_back({{50, 50}, {90, 50}, {90, 50.2}, {90, 90}, {50, 90}, {50, 50.1}});  // edges under half a pixel
    polys.push_back({{0, 0}, {40, 40}, {40, 0}, {0, 40}});                        // crossing itself
    polys.push_back({{0, 0}, {30, 0}, {30, std::numeric_limits<double>::quiet_NaN()}, {0, 30}});  // not finite
    const double inf = std::numeric_limits<double>::infinity();
    int met = 0, total = 0;
    for (const double row : {0.75, 8.0, 50.0})
        for (const std::vector<Pt>& poly : polys) {
            const RowedPolygon rowed(poly, row);
            Box e{1e300, 1e300, -1e300, -1e300};
            for (const Pt& q : poly) e = {std::min(e.x0, q.x), std::min(e.y0, q.y), std::max(e.x1, q.x), std::max(e.y1, q.y)};
            for (int q = 0; q < 300; ++q) {
                const double x = in(e.x0 - 30, e.x1 + 10), y = in(e.y0 - 30, e.y1 + 10);
                Box b{x, y, x + in(0, q % 10 == 0 ? 1.5 : 40), y + in(0, q % 10 == 0 ? 1.5 : 25)};
                if (q % 37 == 0) std::swap(b.x0, b.x1);
                if (q % 53 == 0) b.x1 = inf;
                if (q % 61 == 0) b.y0 = std::numeric_limits<double>::quiet_NaN();
                if (q % 17 == 0) b = {e.x1 + 1.0 + 1e-9 + 1.0, y, e.x1 + 30, y + 20};  // just clear of the extent
                const bool plain = ui_tk::figure_render::pass::box_meets_polygon(b, poly);
                EXPECT_EQ(rowed.meets(b), plain) << "row " << row << " box " << b.x0 << " " << b.y0 << " " << b.x1
                                                 << " " << b.y1 << " polygon of " << poly.size();
                met += plain ? 1 : 0;
                ++total;
            }
        }
    // Both answers are asked often: the boxes meet a good share of the bands.
    EXPECT_GT(met, total / 5);
    EXPECT_LT(met, total * 4 / 5);
}


// Boxes and leaders over a grid whose rows run across several words of
// cells (350 cells a row at 2 px), against the plain look: each cell is
// asked alone first (a box within it), then each box is covered where any
// cell from its corner's to its far corner's is, and each leader where any
// of its points (steps of half a cell, the ends included, those on the
// canvas) lies in a covered cell.  Seeded boxes and segments, long and
// short, some off the canvas.
TEST(CoverGrid, AnswersAsEveryCellAndPointLookedAt) {
    namespace fr = ui_tk::figure_render;
    using P = draw::placement::Pt;
    std::mt19937 rng(20270103);
    const auto in = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double W = 700.0, H = 300.0, cell = 2.0;
    for (int round = 0; round < 6; ++round) {
        draw::placement::Stores st;
        st.s = 1.0;
        const int boxes = 5 + 10 * round, lines = 3 + 6 * round;
        for (int k = 0; k < boxes; ++k) {
            const double x = in(-20.0, W), y = in(-20.0, H);
            st.placed.push_back({x, y, x + in(0.0, 60.0), y + in(0.0, 20.0)});
        }
        for (int k = 0; k < lines; ++k)
            (k % 2 ? st.segments : st.marks).push_back({P{in(-50.0, W + 50.0), in(-50.0, H + 50.0)},
                                                       P{in(-50.0, W + 50.0), in(-50.0, H + 50.0)}});
        fr::CoverGrid grid;
        grid.update(st, W, H);
        const int cols = static_cast<int>(std::ceil(W / cell)), rows = static_cast<int>(std::ceil(H / cell));
        std::vector<char> covered(static_cast<std::size_t>(cols * rows));
        int count = 0;
        for (int cy = 0; cy < rows; ++cy)
            for (int cx = 0; cx < cols; ++cx) {
                const bool c = grid.box_covered({cx * cell + 0.5, cy * cell + 0.5, cx * cell + 1.5, cy * cell + 1.5});
                covered[static_cast<std::size_t>(cy * cols + cx)] = c;
                count += c ? 1 : 0;
            }
        ASSERT_GT(count, 0);
        ASSERT_LT(count, cols * rows / 2);
        const auto at = [&](int cx, int cy) { return covered[static_cast<std::size_t>(cy * cols + cx)] != 0; };
        int met = 0;
        for (int q = 0; q < 2000; ++q) {
            const double x = in(-30.0, W + 10.0), y = in(-30.0, H + 10.0);
            const Box b{x, y, x + in(0.0, q % 3 == 0 ? 300.0 : 30.0), y + in(0.0, 25.0)};
            bool plain = false;
            const int cx0 = std::max(0, static_cast<int>(std::floor(b.x0 / cell))),
                      cx1 = std::min(cols - 1, static_cast<int>(std::floor(b.x1 / cell)));
            const int cy0 = std::max(0, static_cast<int>(std::floor(b.y0 / cell))),
                      cy1 = std::min(rows - 1, static_cast<int>(std::floor(b.y1 / cell)));
            for (int cy = cy0; cy <= cy1 && !plain; ++cy)
                for (int cx = cx0; cx <= cx1 && !plain; ++cx) plain = at(cx, cy);
            EXPECT_EQ(grid.box_covered(b), plain) << "box " << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1;
            met += plain ? 1 : 0;
            const P a{in(-40.0, W + 40.0), in(-40.0, H + 40.0)};
            const P e = q % 4 == 0 ? P{a.x + in(-6.0, 6.0), a.y + in(-6.0, 6.0)}
                                   : P{in(-40.0, W + 40.0), in(-40.0, H + 40.0)};
            const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(e.x - a.x, e.y - a.y) / (0.5 * cell))));
            bool crossed = false;
            for (int k = 0; k <= steps && !crossed; ++k) {
                const double u = static_cast<double>(k) / steps;
                const double px = a.x + (e.x - a.x) * u, py = a.y + (e.y - a.y) * u;
                if (px < 0.0 || py < 0.0 || px >= W || py >= H) continue;
                crossed = at(static_cast<int>(px / cell), static_cast<int>(py / cell));
            }
            EXPECT_EQ(grid.segment_covered(a, e), crossed)
                << "leader " << a.x << " " << a.y << " to " << e.x << " " << e.y;
        }
        EXPECT_GT(met, 100);
    }
}

// Over a grid cut into closed rooms (a frame's members as lines, upright,
// level and sloping, some rooms crossed by a diagonal, with labels' boxes
// and marks strewn over them), the quicker answers stay the plain look's:
// a leader's (those from one room to another included), and the two a
// search asks before its places' own tests.  Where a box's middle lies
// in a cell the middles mark, the box meets a covered cell; and a leader
// from `radius` off a point that ends_within bounds, where it is clear,
// ends within one of the spans.  Seeded frames of 2 to 6 bays and
// storeys at cells of 2 and 3 px.
TEST(CoverGrid, ClosedRoomsLeadersAndMiddlesAnswerAsThePlainLook) {
    namespace fr = ui_tk::figure_render;
    using P = draw::placement::Pt;
    std::mt19937 rng(20270104);
    const auto in = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int parted = 0, bounded = 0, middles = 0;
    for (int round = 0; round < 8; ++round) {
        const double s = round % 2 ? 1.5 : 1.0, cell = 2.0 * s;
        const double W = in(400.0, 900.0), H = in(250.0, 600.0);
        draw::placement::Stores st;
        st.s = s;
        const int bays = 2 + round % 5, storeys = 2 + (round * 3) % 5;
        // (Some frames run past the canvas's edges: rooms cut by them.)
        const double x0 = in(-60.0, 30.0), y0 = in(-60.0, 30.0);
        const double bw = (W + in(-30.0, 60.0) - x0) / bays, sh = (H + in(-30.0, 60.0) - y0) / storeys;
        const auto node = [&](int i, int j) { return P{x0 + i * bw, y0 + j * sh}; };
        for (int i = 0; i <= bays; ++i)
            for (int j = 0; j <= storeys; ++j) {
                if (j < storeys) st.segments.push_back({node(i, j), node(i, j + 1)});
                if (i < bays) st.segments.push_back({node(i, j), node(i + 1, j)});
                if (i < bays && j < storeys && (i + j + round) % 3 == 0) st.segments.push_back({node(i, j), node(i + 1, j + 1)});
            }
        for (int k = 0; k < 10 + 4 * round; ++k) {
            const double x = in(0.0, W), y = in(0.0, H);
            st.placed.push_back({x, y, x + in(4.0, 50.0), y + in(4.0, 16.0)});
            const P a{in(0.0, W), in(0.0, H)};
            st.marks.push_back({a, P{a.x + in(-30.0, 30.0), a.y + in(-30.0, 30.0)}});
        }
        fr::CoverGrid grid;
        const int cols = static_cast<int>(std::ceil(W / cell)), rows = static_cast<int>(std::ceil(H / cell));
        std::vector<char> covered(static_cast<std::size_t>(cols * rows));
        // Asked, then asked again once more labels and marks are drawn
        // (the grid keeps what it found where it holds still).
        for (int phase = 0; phase < 2; ++phase) {
            if (phase == 1)
                for (int k = 0; k < 30; ++k) {
                    const double x = in(0.0, W), y = in(0.0, H);
                    st.placed.push_back({x, y, x + in(4.0, 30.0), y + in(4.0, 12.0)});
                    const P a{in(0.0, W), in(0.0, H)};
                    st.marks.push_back({a, P{a.x + in(-30.0, 30.0), a.y + in(-30.0, 30.0)}});
                }
            grid.update(st, W, H);
            for (int cy = 0; cy < rows; ++cy)
                for (int cx = 0; cx < cols; ++cx)
                    covered[static_cast<std::size_t>(cy * cols + cx)] = grid.box_covered(
                        {cx * cell + 0.25 * cell, cy * cell + 0.25 * cell, cx * cell + 0.75 * cell, cy * cell + 0.75 * cell});
            const auto at = [&](int cx, int cy) { return covered[static_cast<std::size_t>(cy * cols + cx)] != 0; };
            const auto plain_box = [&](const Box& b) {
                const int cx0 = std::max(0, static_cast<int>(std::floor(b.x0 / cell))),
                          cx1 = std::min(cols - 1, static_cast<int>(std::floor(b.x1 / cell)));
                const int cy0 = std::max(0, static_cast<int>(std::floor(b.y0 / cell))),
                          cy1 = std::min(rows - 1, static_cast<int>(std::floor(b.y1 / cell)));
                for (int cy = cy0; cy <= cy1; ++cy)
                    for (int cx = cx0; cx <= cx1; ++cx)
                        if (at(cx, cy)) return true;
                return false;
            };
            const auto plain_leader = [&](P a, P e) {
                const int steps = std::max(1, static_cast<int>(std::ceil(std::sqrt((e.x - a.x) * (e.x - a.x) +
                                                                                  (e.y - a.y) * (e.y - a.y)) /
                                                                        (0.5 * cell))));
                for (int k = 0; k <= steps; ++k) {
                    const double u = static_cast<double>(k) / steps;
                    const double px = a.x + (e.x - a.x) * u, py = a.y + (e.y - a.y) * u;
                    if (px < 0.0 || py < 0.0 || px >= W || py >= H) continue;
                    if (at(static_cast<int>(px / cell), static_cast<int>(py / cell))) return true;
                }
                return false;
            };
            // Leaders from a point of one room to points of it and of others.
            for (int q = 0; q < 3000; ++q) {
                const P a{in(0.0, W), in(0.0, H)};
                const P e = q % 2 ? P{a.x + in(-0.6, 0.6) * bw, a.y + in(-0.6, 0.6) * sh} : P{in(-20.0, W + 20.0), in(-20.0, H + 20.0)};
                const bool plain = plain_leader(a, e);
                ASSERT_EQ(grid.segment_covered(a, e, q % 3 != 0), plain)
                    << "leader " << a.x << " " << a.y << " to " << e.x << " " << e.y;
                parted += plain ? 1 : 0;
            }
            // A box's middles (also over a few small boxes alone, where the
            // cells at a middle's reach are the only ones covered).
            for (int q = 0; q < 40; ++q) {
                const double hw = in(0.4 * cell, 40.0), hh = in(0.4 * cell, 12.0);
                const auto mids = grid.middles(hw, hh);
                for (int k = 0; k < 200; ++k) {
                    const P c{in(-10.0, W + 10.0), in(-10.0, H + 10.0)};
                    if (!mids->covered(c)) continue;
                    ++middles;
                    ASSERT_TRUE(plain_box({c.x - hw, c.y - hh, c.x + hw, c.y + hh})) << c.x << " " << c.y << " " << hw << " " << hh;
                }
            }
            // Where leaders from `radius` off a point may end clear.
            std::vector<std::pair<double, double>> spans;
            for (int q = 0; q < 300; ++q) {
                const P c{in(0.0, W), in(0.0, H)};
                const double radius = in(2.0, 16.0);
                if (!grid.ends_within(c, radius, spans)) continue;
                ++bounded;
                for (int k = 0; k < 40; ++k) {
                    const double t = in(0.0, 2.0 * 3.14159265358979);
                    const P a{c.x + radius * std::cos(t), c.y + radius * std::sin(t)};
                    const P e = k % 3 == 0   ? P{in(-40.0, W + 40.0), in(-40.0, H + 40.0)}
                                : k % 3 == 1 ? P{in(0.0, W), in(0.0, H)}
                                             : P{c.x + in(-40.0, 40.0), c.y + in(-40.0, 40.0)};
                    if (grid.segment_covered(a, e, true)) continue;
                    const double d = std::hypot(e.x - c.x, e.y - c.y);
                    EXPECT_TRUE(std::any_of(spans.begin(), spans.end(), [&](const auto& sp) {
                        return d >= sp.first && d <= sp.second;
                    })) << "from " << c.x << " " << c.y << " to " << e.x << " " << e.y;
                }
            }
            }
        }
        for (int round = 0; round < 20; ++round) {
            const double s = round % 2 ? 1.5 : 1.0, cell = 2.0 * s, W = 120.0, H = 90.0;
            draw::placement::Stores st;
            st.s = s;
            for (int k = 0; k < 1 + round % 3; ++k) {
                const double x = in(10.0, W - 10.0), y = in(10.0, H - 10.0);
                st.placed.push_back({x, y, x + in(0.0, 1.0), y + in(0.0, 1.0)});
            }
            fr::CoverGrid grid;
            grid.update(st, W, H);
            for (int q = 0; q < 20; ++q) {
                const double hw = in(0.4 * cell, 20.0), hh = in(0.4 * cell, 10.0);
                const auto mids = grid.middles(hw, hh);
                for (int k = 0; k < 2000; ++k) {
                    const P c{in(-5.0, W + 5.0), in(-5.0, H + 5.0)};
                    if (!mids->covered(c)) continue;
                    ++middles;
                    ASSERT_TRUE(grid.box_covered({c.x - hw, c.y - hh, c.x + hw, c.y + hh}))
                        << c.x << " " << c.y << " " << hw << " " << hh;
                }
        }
    }
    // Each answer is asked of both outcomes.
    EXPECT_GT(parted, 3000);
    EXPECT_GT(middles, 1000);
    EXPECT_GT(bounded, 100);
}

// The middles of a grid that gains covered cells in steps, each size asked
// after each step (made, kept a while, then brought up to date by the
// cells covered since), mark every cell that those of a grid given the
// same stores at once mark, and only cells from every point of which the
// box reaches a covered cell (the plain look), whenever they were made at
// its count of covered cells; and a copy of the grid taken between steps
// keeps answering so for its own stores, though it shares what it held
// with the grid gone on.
TEST(CoverGrid, MiddlesBroughtUpAnswerAsMadeAnew) {
    namespace fr = ui_tk::figure_render;
    using P = draw::placement::Pt;
    std::mt19937 rng(20270103);
    const auto in = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int compared = 0;
    for (int round = 0; round < 6; ++round) {
        const double s = round % 2 ? 1.5 : 1.0, cell = 2.0 * s;
        const double W = in(300.0, 700.0), H = in(200.0, 500.0);
        const int cols = static_cast<int>(std::ceil(W / cell)), rows = static_cast<int>(std::ceil(H / cell));
        draw::placement::Stores st;
        st.s = s;
        std::vector<std::pair<double, double>> sizes;
        for (int k = 0; k < 5; ++k) sizes.push_back({in(0.4 * cell, 40.0), in(0.4 * cell, 14.0)});
        // The covered cells of a grid, counted.
        const auto covered_cells = [&](const fr::CoverGrid& g) {
            std::size_t n = 0;
            for (int cy = 0; cy < rows; ++cy)
                for (int cx = 0; cx < cols; ++cx)
                    n += g.box_covered({cx * cell + 0.25 * cell, cy * cell + 0.25 * cell, cx * cell + 0.75 * cell,
                                        cy * cell + 0.75 * cell});
            return n;
        };
        // Whether g's middles for each size (those made at the count of
        // covered cells of a grid made at once from `stores`) mark every
        // cell that grid's mark, and only cells from whose every point (its
        // corners, a hair inside, and its middle) the box meets a covered
        // cell.
        const auto answers_as_anew = [&](const fr::CoverGrid& g, const draw::placement::Stores& stores) {
            fr::CoverGrid anew;
            anew.update(stores, W, H);
            const std::size_t count = covered_cells(anew);
            for (const auto& [hw, hh] : sizes) {
                const auto mids = g.middles(hw, hh);
                if (mids->made_at() != count) continue;
                ++compared;
                const auto fresh = anew.middles(hw, hh);
                for (int cy = 0; cy < rows; ++cy)
                    for (int cx = 0; cx < cols; ++cx) {
                        const P c{(cx + 0.5) * cell, (cy + 0.5) * cell};
                        if (fresh->covered(c) && !mids->covered(c)) return false;
                        if (!mids->covered(c)) continue;
                        for (const double fx : {0.001, 0.5, 0.999})
                            for (const double fy : {0.001, 0.5, 0.999}) {
                                const P p{(cx + fx) * cell, (cy + fy) * cell};
                                if (!anew.box_covered({p.x - hw, p.y - hh, p.x + hw, p.y + hh})) return false;
                            }
                    }
            }
            return true;
        };
        fr::CoverGrid grid;
        std::optional<fr::CoverGrid> copy;
        draw::placement::Stores copied;
        for (int step = 0; step < 12; ++step) {
            // (Labels' boxes and leaders, and now and then a long mark: a
            // few at a time, as a search's tries draw them.)
            // (Now and then a leader drawn on from where the last ended,
            // after the grid was asked.)
            if (step % 3 == 2) {
                const P a = st.marks.back().second;
                st.marks.push_back({a, P{a.x + in(-40.0, 40.0), a.y + in(-3.0, 3.0)}});
                st.marks.push_back({st.marks.back().second, P{a.x + in(-3.0, 3.0), a.y + in(-40.0, 40.0)}});
                grid.update(st, W, H);
                ASSERT_TRUE(answers_as_anew(grid, st)) << "round " << round << " step " << step << ", led on";
                const P b = st.marks.back().second;
                st.marks.push_back({b, P{b.x + in(-40.0, 40.0), b.y + in(-3.0, 3.0)}});
            }
            for (int k = 0; k < (step == 0 ? 30 : 8); ++k) {
                const double x = in(-10.0, W), y = in(-10.0, H);
                st.placed.push_back({x, y, x + in(4.0, 45.0), y + in(4.0, 16.0)});
                if (k % 4 == 0) {
                    const P a{in(0.0, W), in(0.0, H)};
                    st.marks.push_back({a, P{a.x + in(-40.0, 40.0), a.y + in(-40.0, 40.0)}});
                }
            }
            if (step % 5 == 4) st.segments.push_back({P{in(0.0, W), 0.0}, P{in(0.0, W), H}});
            grid.update(st, W, H);
            ASSERT_TRUE(answers_as_anew(grid, st)) << "round " << round << " step " << step;
            if (copy) {
                ASSERT_TRUE(answers_as_anew(*copy, copied)) << "copy, round " << round << " step " << step;
            }
            if (step == 4) copy = grid, copied = st;
        }
    }
    EXPECT_GT(compared, 100);
}

// A grid asked its leaders between steps, each step adding a few labels
// and leaders of every slant (level and upright ones, whose cells come one
// after another along a row or a column, steep, shallow and short ones),
// answers every leader as the plain look at the points its test samples
// (the first test above), with the grid grown for its walk brought up to
// the cells covered since; and its first-cell test answers that a leader
// is covered only where the cell its start lies in is.
TEST(CoverGrid, LeadersAskedBetweenStepsAnswerAsThePlainLook) {
    namespace fr = ui_tk::figure_render;
    using P = draw::placement::Pt;
    std::mt19937 rng(20270105);
    const auto in = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int asked = 0, crossed_count = 0, started = 0;
    for (int round = 0; round < 4; ++round) {
        const double s = round % 2 ? 1.5 : 1.0, cell = 2.0 * s;
        const double W = in(300.0, 600.0), H = in(200.0, 400.0);
        const int cols = static_cast<int>(std::ceil(W / cell)), rows = static_cast<int>(std::ceil(H / cell));
        draw::placement::Stores st;
        st.s = s;
        fr::CoverGrid grid;
        for (int step = 0; step < 16; ++step) {
            for (int k = 0; k < (step == 0 ? 12 : 2); ++k) {
                const double x = in(0.0, W), y = in(0.0, H);
                st.placed.push_back({x, y, x + in(4.0, 40.0), y + in(4.0, 14.0)});
            }
            // (Level, upright, steep, shallow and short leaders.)
            const P a{in(0.0, W), in(0.0, H)};
            const double L = in(10.0, 90.0);
            for (const P way : {P{1.0, 0.0}, P{0.0, 1.0}, P{0.3, 1.0}, P{1.0, 0.2}, P{-0.7, 0.7}})
                st.marks.push_back({a, P{a.x + way.x * L * in(0.2, 1.0), a.y + way.y * L * in(0.2, 1.0)}});
            st.marks.push_back({a, P{a.x + in(-3.0, 3.0), a.y + in(-3.0, 3.0)}});
            grid.update(st, W, H);
            // The plain look: each cell as a grid made at once covers it.
            fr::CoverGrid anew;
            anew.update(st, W, H);
            std::vector<char> covered(static_cast<std::size_t>(cols * rows));
            for (int cy = 0; cy < rows; ++cy)
                for (int cx = 0; cx < cols; ++cx)
                    covered[static_cast<std::size_t>(cy * cols + cx)] = anew.box_covered(
                        {(cx + 0.25) * cell, (cy + 0.25) * cell, (cx + 0.75) * cell, (cy + 0.75) * cell});
            const auto at = [&](double px, double py) {
                return covered[static_cast<std::size_t>(static_cast<int>(py / cell) * cols + static_cast<int>(px / cell))] != 0;
            };
            for (int q = 0; q < 300; ++q) {
                const P p{in(-10.0, W + 10.0), in(-10.0, H + 10.0)};
                const P e = q % 3 == 0 ? P{p.x + in(-60.0, 60.0), p.y + in(-4.0, 4.0)}
                            : q % 3 == 1 ? P{p.x + in(-4.0, 4.0), p.y + in(-60.0, 60.0)}
                                         : P{in(-10.0, W + 10.0), in(-10.0, H + 10.0)};
                const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(e.x - p.x, e.y - p.y) / (0.5 * cell))));
                bool crossed = false;
                for (int k = 0; k <= steps && !crossed; ++k) {
                    const double u = static_cast<double>(k) / steps;
                    const double px = p.x + (e.x - p.x) * u, py = p.y + (e.y - p.y) * u;
                    if (px < 0.0 || py < 0.0 || px >= W || py >= H) continue;
                    crossed = at(px, py);
                }
                ++asked;
                crossed_count += crossed ? 1 : 0;
                ASSERT_EQ(grid.segment_covered(p, e, q % 2 == 0), crossed)
                    << "round " << round << " step " << step << ": leader " << p.x << " " << p.y << " to " << e.x << " " << e.y;
                const bool on = p.x >= 0.0 && p.y >= 0.0 && p.x < W && p.y < H;
                const bool first = grid.start_covered(p, e);
                started += first ? 1 : 0;
                ASSERT_EQ(first, on && at(p.x, p.y)) << "round " << round << " step " << step << ": start " << p.x << " " << p.y;
            }
        }
    }
    EXPECT_GT(crossed_count, asked / 10);
    EXPECT_LT(crossed_count, asked - asked / 10);
    EXPECT_GT(started, 100);
}

}  // namespace
