// The grids a diagram's label layout finds its neighbours through: against
// a plain search over every item, on seeded random boxes that are put in,
// moved and taken out again, and the pixel mask that answers "certainly
// covered" never answering it for a box that meets nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "ui_tk/box_grid.hpp"

namespace {

using ui_tk::box_grid::Box;
using ui_tk::box_grid::BoxGrid;
using ui_tk::box_grid::CoverMask;
using ui_tk::box_grid::Pt;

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
                if (held[k] && meets_closed(*held[k], q)) EXPECT_TRUE(found) << "cell " << cell << " item " << k << (extent ? " (extent)" : "");
                if (!held[k]) EXPECT_FALSE(found) << "taken out, still found: " << k;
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

}  // namespace
