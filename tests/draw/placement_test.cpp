// The label placement's searches: the grid of cells must give exactly what
// a look at every stored item gives (same sums, same counts), for items
// across cell edges, long diagonals, bands far wider than the grid allows,
// boxes given corner-first the wrong way round and coordinates that are
// not finite; and the fit takes the first free place.
#include "draw/placement.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace draw::placement;

Box grown(const Box& b, double dx, double dy) { return {b.x0 - dx, b.y0 - dy, b.x1 + dx, b.y1 + dy}; }

// The searches written as plain scans over every item.
double scan_overlap(const std::vector<Box>& placed, const Box& box, double pad) {
    double total = 0.0;
    for (const Box& p : placed) {
        const double w = std::min(box.x1, p.x1) - std::max(box.x0, p.x0) + pad;
        const double h = std::min(box.y1, p.y1) - std::max(box.y0, p.y0) + pad;
        if (w > 0.0 && h > 0.0) total += w * h;
    }
    return total;
}

int scan_hits(const std::vector<Seg>& segs, const Box& box) {
    int n = 0;
    for (const Seg& s : segs) n += seg_hits_box(s.first, s.second, box) ? 1 : 0;
    return n;
}

int scan_discs(const std::vector<Box>& discs, const Box& t) {
    int n = 0;
    for (const Box& c : discs) n += (c.x0 < t.x1 && t.x0 < c.x1 && c.y0 < t.y1 && t.y0 < c.y1) ? 1 : 0;
    return n;
}

double scan_line_cover(const Stores& st, const Box& box) {
    const int hits = scan_hits(st.segments.items(), grown(box, 3.0, 2.0)) +
                     scan_hits(st.marks.items(), grown(box, 1.0, 1.0)) +
                     scan_discs(st.discs.items(), grown(box, 1.0, 1.0));
    return hits * (box.x1 - box.x0 + 6.0) * (box.y1 - box.y0 + 4.0);
}

void expect_same_as_scan(const Stores& st, const Box& q, const std::string& what) {
    for (double pad : {0.0, 1.0, 2.0, 3.0, -1.0}) {
        EXPECT_EQ(overlap(st, q, pad), scan_overlap(st.placed.items(), q, pad)) << what << " pad " << pad;
        EXPECT_EQ(overlaps_any(st, q, pad), scan_overlap(st.placed.items(), q, pad) > 0.0) << what << " pad " << pad;
    }
    const double cover = scan_line_cover(st, q);
    EXPECT_EQ(line_cover(st, q), cover) << what;
    // The bounded searches: exact below the bound, at least the bound
    // beyond it.
    for (double bound : {1.0, 500.0, 5000.0, 1e5, 1e9}) {
        const double below = line_cover_below(st, q, bound);
        if (cover < bound) {
            EXPECT_EQ(below, cover) << what << " bound " << bound;
        } else {
            EXPECT_GE(below, bound) << what << " bound " << bound;
        }
        const double area = 1e4 * scan_overlap(st.placed.items(), q, 2.0);
        const double ov = overlap_below(st, q, 2.0, bound);
        if (area < bound * 0.999) {
            EXPECT_EQ(ov, scan_overlap(st.placed.items(), q, 2.0)) << what << " bound " << bound;
        } else if (area >= bound) {
            EXPECT_GE(1e4 * ov, bound) << what << " bound " << bound;
        }
    }
    const int all = scan_hits(st.segments.items(), q);
    for (int limit : {1, 2, 5})
        EXPECT_EQ(crossings(st.segments, q, limit), std::min(all, limit)) << what << " limit " << limit;
    const Box t = grown(q, 1.0, 1.0);
    EXPECT_EQ(on_mark(st, q), scan_hits(st.marks.items(), t) + scan_discs(st.discs.items(), t) > 0) << what;
}

TEST(Placement, SearchesAgreeWithHandResults) {
    Stores st;
    st.placed.push_back({5, 5, 20, 20});
    // Overlap 5 x 5; with a pad of 2 each side of it grows by 2.
    EXPECT_EQ(overlap(st, {0, 0, 10, 10}, 0.0), 25.0);
    EXPECT_EQ(overlap(st, {0, 0, 10, 10}, 2.0), 49.0);
    // Boxes 1 px apart meet only with a pad above 1.
    EXPECT_EQ(overlap(st, {21, 5, 30, 20}, 1.0), 0.0);
    EXPECT_EQ(overlap(st, {21, 5, 30, 20}, 2.0), 1.0 * 17.0);
    // A member line 2 px below a 40 x 10 box counts once for line_cover
    // ((40 + 6) x (10 + 4)) and is no mark under the text.
    st.segments.push_back({{-100, 32}, {500, 32}});
    EXPECT_EQ(line_cover(st, {100, 20, 140, 30}), 46.0 * 14.0);
    EXPECT_FALSE(on_mark(st, {100, 20, 140, 30}));
    // A long diagonal mark whose ends are far outside the box still
    // crosses it.
    st.marks.push_back({{0, 400}, {400, 0}});
    EXPECT_TRUE(on_mark(st, {195, 195, 205, 205}));
    EXPECT_EQ(line_cover(st, {195, 195, 205, 205}), 16.0 * 14.0);
    EXPECT_FALSE(on_mark(st, {250, 250, 260, 260}));
}

// A figure drawn at s times the base size is the same layout with every
// length times s, so a box near a line gets the same answer at every s:
// a member line within 3 px × s across counts for line_cover, a mark
// within 1 px × s of the text is on it, and a little further off neither.
TEST(Placement, LineReachGrowsWithTheScale) {
    struct Case {
        std::string name;
        double gap;  // base pixels between the box's right side and the line
        bool covers, on;
    };
    const std::vector<Case> cases{
        {"a mark just beside the text", 0.75, true, true},
        {"a line 2.5 px off: near, yet off the text", 2.5, true, false},
        {"a line 3.5 px off: clear", 3.5, false, false},
    };
    for (double scale : {1.0, 1.5, 2.0})
        for (const Case& c : cases) {
            // A 40 x 10 box; a vertical line `gap` to its right, as member
            // line and as mark.
            const Box box{100 * scale, 20 * scale, 140 * scale, 30 * scale};
            const double x = (140 + c.gap) * scale;
            Stores members;
            members.s = scale;
            members.segments.push_back({{x, 0}, {x, 100 * scale}});
            Stores marks;
            marks.s = scale;
            marks.marks.push_back({{x, 0}, {x, 100 * scale}});
            EXPECT_EQ(line_cover(members, box) > 0.0, c.covers) << c.name << " at scale " << scale;
            EXPECT_EQ(on_mark(marks, box), c.on) << c.name << " at scale " << scale;
            EXPECT_EQ(line_cover(marks, box) > 0.0, c.on) << c.name << " at scale " << scale;
        }
}

// Two leader lines cross where each passes between the ends of the other,
// or an end of one lies on the other; leaders that only share an end (two
// drawn from one mark) do not.
TEST(Placement, SegmentsCrossOnlyWhereTheyMeet) {
    struct Case {
        const char* what;
        Pt a, b, c, d;
        bool cross;
    };
    const Case cases[] = {
        {"an X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"parallel, 1 px apart", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
        {"one end shared", {0, 0}, {10, 0}, {0, 0}, {0, 10}, false},
        {"an end on the other's middle", {0, 0}, {10, 0}, {5, 0}, {5, 5}, true},
        {"in line and overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, true},
        {"in line, a gap between", {0, 0}, {4, 0}, {5, 0}, {9, 0}, false},
        {"the other's line crosses, the segment stops short", {0, 0}, {10, 10}, {6, 5}, {10, 0}, false},
        // Slopes of 1/3 and -1/2 meeting at (6, 2).
        {"askew", {0, 0}, {9, 3}, {2, 4}, {12, -1}, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(segments_cross(k.a, k.b, k.c, k.d), k.cross) << k.what;
        EXPECT_EQ(segments_cross(k.d, k.c, k.b, k.a), k.cross) << k.what << ", reversed";
    }
}

// The exact test finds a segment that clips only a box's corner, between
// two of the samples of seg_hits_box and with its point nearest the box's
// centre outside: the line x + y = 109 through the corner of
// (0, 0)–(100, 10) near (100, 10).
TEST(Placement, SegMeetsBoxFindsACornerTheSamplesMiss) {
    const Box wide{0, 0, 100, 10};
    const Pt a{60, 49}, b{120, -11};
    EXPECT_FALSE(seg_hits_box(a, b, wide));
    EXPECT_TRUE(seg_meets_box(a, b, wide));
    EXPECT_FALSE(seg_meets_box({60, 50}, {120, -10}, {0, 0, 100, 9.5}));  // x + y = 110 misses it
    EXPECT_TRUE(seg_meets_box({-5, 5}, {5, 5}, wide));                     // from outside into it
}

TEST(Placement, GridGivesWhatAScanGives) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Stores st;
    // Items on and across cell edges (multiples of 32), reversed corners,
    // a band far wider than the grid, and coordinates beyond it.
    st.placed = {{32, 32, 64, 64},      {63.5, 0, 64.5, 200}, {90, 90, 80, 80},  {-1e12, 300, 1e12, 310},
                 {1e15, 0, 1e15 + 5, 5}, {0, 0, inf, 10},      {nan, 0, 10, 10}, {-40, -40, -33, -33}};
    st.marks = {{{0, 0}, {1000, 700}}, {{64, -5}, {64, 500}}, {{-1e13, 150}, {1e13, 150}}, {{10, 10}, {10, 10}},
                {{nan, 0}, {50, 50}}};
    st.segments = {{{0, 96}, {620, 96}}, {{310, 0}, {310, 330}}};
    st.discs = {{100, 100, 108, 108}, {200, 200, 190, 190}};
    const std::vector<Box> queries{{30, 30, 34, 34},   {64, 64, 64, 64},     {60, 100, 70, 110}, {82, 82, 88, 88},
                                   {0, 295, 20, 305},  {-1e6, 0, -1e6 + 9, 9}, {500, 345, 520, 360},
                                   {305, 90, 315, 100}, {101, 101, 102, 102}, {192, 192, 195, 195},
                                   {-45, -45, -30, -30}, {5, 5, 15, 15},     {0, 0, 2000, 2000}};
    for (const Box& q : queries)
        expect_same_as_scan(st, q, "query " + std::to_string(q.x0) + "," + std::to_string(q.y0));

    // Many small labels among many marks, as in a large frame's figure.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(-50.0, 1450.0), len(-60.0, 60.0), size(1.0, 70.0);
    Stores big;
    for (int k = 0; k < 3000; ++k) {
        const double x = at(rng), y = at(rng) / 2.0;
        big.marks.push_back({{x, y}, {x + len(rng), y + len(rng)}});
        if (k % 3 == 0) big.segments.push_back({{x, y}, {x + 4.0 * len(rng), y}});
        if (k % 2 == 0) big.placed.push_back({x, y, x + size(rng), y + size(rng) / 3.0});
        if (k % 7 == 0) big.discs.push_back({x - 3, y - 3, x + 3, y + 3});
    }
    for (int k = 0; k < 2000; ++k) {
        const double x = at(rng), y = at(rng) / 2.0;
        expect_same_as_scan(big, {x, y, x + size(rng), y + size(rng) / 3.0}, "random query " + std::to_string(k));
        if (HasFailure()) break;
    }
}

// A long truss drawn small: thousands of short marks in a thin band.  The
// cells grow finer as the band fills, and every answer stays a scan's,
// before and after each remaking of the grid, for queries on the band,
// beside it, across it and far from it (where only an item too large for
// the grid is met).
TEST(Placement, CrowdedGridGivesWhatAScanGives) {
    Stores band;
    band.marks.push_back({{-1e13, 400}, {1e13, 400}});  // beyond the grid
    const std::vector<Box> queries{{100, 98, 140, 112},  {100, 60, 140, 74},   {300, 80, 360, 130},
                                   {-80, 95, -10, 105},  {900, 0, 960, 20},    {500, 395, 520, 405},
                                   {0, 90, 1200, 110},   {655.5, 101, 656, 101.5}};
    for (int k = 0; k < 1200; ++k) {
        // Panels of 2.5 px between y = 100 and y = 105: chords, posts and
        // diagonals.
        const double x = 2.5 * k;
        band.marks.push_back({{x, 100}, {x + 2.5, 100}});
        band.marks.push_back({{x, 105}, {x + 2.5, 105}});
        band.marks.push_back({{x, 100}, {x, 105}});
        band.marks.push_back({{x, 105}, {x + 2.5, 100}});
        band.discs.push_back({x - 0.8, 99.2, x + 0.8, 100.8});
        band.placed.push_back({x, 106, x + 2.0, 108});
        if (k % 150 == 0) {
            for (const Box& q : queries)
                expect_same_as_scan(band, q, "after " + std::to_string(k) + " panels, query " + std::to_string(q.x0) +
                                                 "," + std::to_string(q.y0));
        }
    }
    EXPECT_LT(band.marks.cell(), CELL);
    EXPECT_GE(band.marks.cell(), MIN_CELL);
    for (const Box& q : queries) expect_same_as_scan(band, q, "full band, query " + std::to_string(q.x0));
    // The item too large for the grid is met beside the band.
    EXPECT_TRUE(on_mark(band, {500, 395, 520, 405}));
    EXPECT_FALSE(on_mark(band, {100, 60, 140, 74}));
    // Cleared, the store starts again at the first cells.
    band.marks.clear();
    EXPECT_EQ(band.marks.cell(), CELL);
}

// A truss drawn at a scale that gathers its joints at one point, with the
// figure's other marks and labels far from it: the gathered items make the
// cells small everywhere, and a query over many empty cells, or one whose
// edge lies in the crowded cell without reaching the point, still meets
// what a scan meets (and an item not yet in a column's middle, entered
// after the cells below and above it, is found in its place).
TEST(Placement, AStoreCrowdedAtOnePointGivesWhatAScanGives) {
    Stores st;
    for (int k = 0; k < 600; ++k) {
        const double e = 1e-6 * k;
        st.marks.push_back({{300.0 + e, 150.0}, {300.0, 150.0 + e}});
        st.segments.push_back({{300.0, 150.0}, {300.0 + e, 150.0 + e}});
        st.discs.push_back({299.5, 149.5, 300.5, 150.5});
        st.placed.push_back({299.0, 149.0, 301.0 + e, 151.0});
        if (k % 100 == 0) {
            // Far off, above and below the point in one column, and one
            // between them once those are in.
            const double y = k % 200 == 0 ? 10.0 + k / 10.0 : 250.0 + k / 10.0;
            st.marks.push_back({{302.0, y}, {302.0, y + 2.0}});
            st.placed.push_back({10.0 + k, 300.0, 40.0 + k, 312.0});
            st.discs.push_back({600.0, 20.0 + k / 5.0, 606.0, 26.0 + k / 5.0});
        }
    }
    st.marks.push_back({{302.0, 100.0}, {302.0, 101.0}});
    EXPECT_EQ(st.marks.cell(), MIN_CELL);
    const std::vector<Box> queries{{250, 120, 350, 180},     {301.2, 140, 340, 160}, {0, 0, 620, 330},
                                   {298, 100, 298.9, 149.9}, {301.5, 95, 303, 106},  {301.5, 240, 303, 320},
                                   {100, 290, 200, 330},     {590, 10, 610, 200},    {400, 0, 420, 20}};
    for (const Box& q : queries)
        expect_same_as_scan(st, q, "query " + std::to_string(q.x0) + "," + std::to_string(q.y0));
    EXPECT_TRUE(on_mark(st, {301.5, 95, 303, 106}));
    EXPECT_FALSE(on_mark(st, {400, 0, 420, 20}));
}

// Stores given their items at once (assigned from a list) are entered in
// one pass, at a side chosen from all of them: a frame's member bands and
// load arrows crowded into small cells, items spread too far for the
// pass's dense count (entered one by one instead), and boxes with their
// corners reversed, not finite or of no size.  Each answers as a scan
// does, and goes on doing so as items are added after.
TEST(Placement, AStoreEnteredAtOnceGivesWhatAScanGives) {
    struct Case {
        const char* name;
        std::vector<Seg> segs;
        std::vector<Box> boxes;
        bool small_cells;  // the crowd makes the cells smaller than CELL
    };
    std::vector<Case> cases;
    {
        // 12 x 8 bays of 40 px: each member as three lines 0.6 px apart,
        // with four arrows (shaft and head) along each beam.
        Case c{"frame bands", {}, {}, true};
        for (int i = 0; i <= 12; ++i)
            for (int j = 0; j <= 8; ++j) {
                const double x = 20.0 + 40.0 * i, y = 20.0 + 40.0 * j;
                for (double d : {0.0, 0.6, -0.6}) {
                    if (i < 12) c.segs.push_back({{x, y + d}, {x + 40.0, y + d}});
                    if (j < 8) c.segs.push_back({{x + d, y}, {x + d, y + 40.0}});
                }
                if (i < 12)
                    for (int a = 1; a <= 4; ++a) {
                        const double ax = x + 8.0 * a;
                        c.segs.push_back({{ax, y - 12.0}, {ax, y - 1.0}});
                        c.segs.push_back({{ax - 2.0, y - 4.0}, {ax, y - 1.0}});
                        c.segs.push_back({{ax + 2.0, y - 4.0}, {ax, y - 1.0}});
                    }
                c.boxes.push_back({x - 2.0, y - 2.0, x + 2.0, y + 2.0});
            }
        cases.push_back(std::move(c));
    }
    {
        // A crowd of short shafts on both sides of the origin (cells of
        // negative number), with lines running out of it.
        Case c{"crowd round the origin", {}, {}, true};
        for (int i = -40; i < 40; ++i)
            for (int j = -3; j < 3; ++j) {
                const double x = 1.5 * i, y = 7.0 * j;
                c.segs.push_back({{x, y}, {x + 0.5, y + 6.0}});
                c.boxes.push_back({x - 1.0, y - 1.0, x + 1.0, y + 1.0});
            }
        c.segs.push_back({{-300.0, -5.0}, {290.0, 5.0}});
        c.segs.push_back({{-2.0, -250.0}, {3.0, 240.0}});
        cases.push_back(std::move(c));
    }
    {
        Case c{"spread far", {}, {}, false};
        for (int k = 0; k < 50; ++k) {
            const double x = 30.0 * k;
            c.segs.push_back({{x, 100.0}, {x + 25.0, 130.0}});
            c.boxes.push_back({x, 50.0, x + 20.0, 62.0});
        }
        c.segs.push_back({{2e7, -2e7}, {2e7 + 10.0, -2e7}});
        c.boxes.push_back({-3e7, 3e7, -3e7 + 10.0, 3e7 + 10.0});
        cases.push_back(std::move(c));
    }
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        Case c{"odd boxes",
               {{{300, 200}, {10, 20}}, {{50, 50}, {50, 50}}, {{nan, 5}, {40, 5}}, {{-inf, 150}, {inf, 150}},
                {{-1e12, 90}, {1e12, 95}}, {{100, 0}, {100, 330}}},
               {{90, 90, 80, 80}, {200, 10, 200, 10}, {0, nan, 5, 5}, {-inf, 300, inf, 310}, {400, 250, 300, 200}},
               false};
        cases.push_back(std::move(c));
    }
    const std::vector<Box> queries{{0, 0, 620, 330},  {18, 18, 22, 22},       {58, 5, 70, 19},  {99, 140, 101, 160},
                                   {85, 85, 95, 95},  {199, 9, 201, 11},      {305, 199, 340, 230},
                                   {45, 45, 55, 55},  {400, 120, 520, 140},   {-1, -1, 0, 0},  {2e7, -2e7 - 1, 2e7 + 5, -2e7 + 1},
                                   {-9, -9, 3, 4},    {-61, -22, -55, -14},   {-300, -6, -280, 6}, {-4, 200, 4, 260}};
    for (const Case& c : cases) {
        Stores st;
        st.marks = c.segs;
        st.segments = c.segs;
        st.placed = c.boxes;
        st.discs = c.boxes;
        ASSERT_EQ(st.marks.size(), c.segs.size()) << c.name;
        if (c.small_cells) { EXPECT_LT(st.marks.cell(), CELL) << c.name; }
        for (const Box& q : queries)
            expect_same_as_scan(st, q, std::string(c.name) + ", query " + std::to_string(q.x0) + "," + std::to_string(q.y0));
        // Added after: found beside what was entered at once.
        st.marks.push_back({{58, 10}, {70, 12}});
        st.placed.push_back({199, 9, 203, 13});
        for (const Box& q : queries)
            expect_same_as_scan(st, q, std::string(c.name) + " and more, query " + std::to_string(q.x0));
        EXPECT_TRUE(on_mark(st, {60, 8, 62, 14})) << c.name;
    }
}

// Items added one by one after a store was entered at once sit in cells
// of their own, which a query asks only within their range: every query,
// inside, across or beside that range, still finds what a scan finds, as
// the added items crowd (the cells made smaller) and after a clear.
TEST(Placement, ItemsAddedAfterAreFoundByEveryQuery) {
    std::mt19937 gen(20270105);
    std::uniform_real_distribution<double> any_x(-50.0, 650.0), any_y(-50.0, 350.0), size(0.0, 30.0);
    const auto seg_near = [&](double cx, double cy, double spread) {
        std::uniform_real_distribution<double> d(-spread, spread);
        const Pt a{cx + d(gen), cy + d(gen)};
        return Seg{a, {a.x + d(gen) * 0.3, a.y + d(gen) * 0.3}};
    };
    const auto box_near = [&](double cx, double cy, double spread) {
        std::uniform_real_distribution<double> d(-spread, spread);
        const double x = cx + d(gen), y = cy + d(gen);
        return Box{x, y, x + 0.2 * size(gen), y + 0.2 * size(gen)};
    };
    std::vector<Box> queries;
    for (int k = 0; k < 60; ++k) {
        const double x = any_x(gen), y = any_y(gen);
        queries.push_back({x, y, x + size(gen), y + size(gen)});
    }
    // (Those along the edges of the clusters added below: a query one cell
    // short of them, touching them, or reaching into them.)
    for (const double e : {368.0, 379.5, 380.0, 381.0, 420.0, 440.0, 441.0})
        queries.push_back({e, 150.0, e + 2.0, 250.0}), queries.push_back({300.0, e - 220.0, 500.0, e - 219.0});
    // (A point's cell: the one-cell look.)
    for (int k = 0; k < 30; ++k) {
        const double x = any_x(gen), y = any_y(gen);
        queries.push_back({x, y, x, y});
    }
    {
        // Two boxes added after a store of two far apart: a query that
        // meets one of them only in the first or last column or row of
        // their cells, or in one cell, finds it.
        Stores few;
        few.placed = std::vector<Box>{{0.0, 0.0, 1.0, 1.0}, {600.0, 300.0, 601.0, 301.0}};
        few.placed.push_back({100.0, 100.0, 101.0, 101.0});
        few.placed.push_back({164.0, 170.0, 165.0, 171.0});
        for (const Box& q : {Box{95.0, 95.0, 105.0, 105.0}, Box{160.0, 166.0, 170.0, 176.0},
                             Box{99.0, 60.0, 100.5, 100.5}, Box{164.5, 170.5, 300.0, 320.0},
                             Box{100.5, 100.5, 100.6, 100.6}, Box{164.2, 170.2, 164.3, 170.3}})
            EXPECT_TRUE(overlaps_any(few, q, 0.0)) << q.x0 << "," << q.y0;
        EXPECT_FALSE(overlaps_any(few, {102.0, 102.0, 163.0, 169.0}, 0.0));
    }
    Stores st;
    std::vector<Seg> segs;
    std::vector<Box> boxes;
    for (int k = 0; k < 40; ++k) {
        segs.push_back(seg_near(300.0, 150.0, 300.0));
        boxes.push_back(box_near(300.0, 150.0, 300.0));
    }
    st.marks = segs;
    st.discs = boxes;
    st.placed = boxes;
    for (int round = 0; round < 2; ++round) {
        // A cluster, a tighter one apart (in round 1 so many that they
        // crowd, and the cells are made smaller) and one item far off on
        // the negative side.
        for (int k = 0; k < (round == 0 ? 45 : 150); ++k) {
            const bool first = k % 3 != 0;
            st.marks.push_back(seg_near(first ? 400.0 : 200.0, first ? 200.0 : 60.0, first ? 40.0 : 15.0));
            st.placed.push_back(box_near(first ? 400.0 : 200.0, first ? 200.0 : 60.0, first ? 40.0 : 15.0));
            st.discs.push_back(box_near(first ? 410.0 : 210.0, first ? 190.0 : 70.0, 20.0));
            if (k % 15 == 0)
                for (const Box& q : queries)
                    expect_same_as_scan(st, q, "round " + std::to_string(round) + ", added " + std::to_string(k));
        }
        st.marks.push_back({{-40.0, -30.0}, {-35.0, -20.0}});
        st.placed.push_back({-45.0, -45.0, -41.0, -42.0});
        for (const Box& q : queries) expect_same_as_scan(st, q, "round " + std::to_string(round) + ", all added");
        // Forgotten on a clear, then added again from nothing.
        st.marks.clear(), st.placed.clear(), st.discs.clear();
        for (const Box& q : queries) expect_same_as_scan(st, q, "cleared");
    }
}

TEST(Placement, StoresReadAsListsAndForgetOnClear) {
    Indexed<Box> placed{{0, 0, 10, 10}};
    placed.emplace_back(Box{20, 0, 30, 10});
    const std::vector<Box> more{{40, 0, 50, 10}};
    placed.insert(placed.end(), more.begin(), more.end());
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed.back(), (Box{40, 0, 50, 10}));
    EXPECT_THROW(placed.insert(placed.begin(), more.begin(), more.end()), core::ValueError);
    Stores st;
    st.placed = placed;
    EXPECT_GT(overlap(st, {45, 5, 46, 6}, 0.0), 0.0);
    st.placed.clear();
    EXPECT_EQ(overlap(st, {45, 5, 46, 6}, 0.0), 0.0);
    // A copy keeps its own grid.
    st.placed = more;
    Stores copy = st;
    st.placed.clear();
    EXPECT_GT(overlap(copy, {45, 5, 46, 6}, 0.0), 0.0);
}

TEST(Placement, FitTakesTheFirstFreePlace) {
    const auto box_at = [](Pt p) { return Box{p.x - 20, p.y - 7, p.x + 20, p.y + 7}; };
    struct Case {
        std::string name;
        std::vector<Pt> candidates;
        bool avoid_lines;
        Pt point;
        bool free;
    };
    Stores st;
    st.marks.push_back({{0, 50}, {620, 50}});
    st.placed.push_back({200, 0, 260, 30});
    st.segments.push_back({{0, 150}, {620, 150}});
    const std::vector<Case> cases{
        {"the first place is on the line, the second free", {{30, 50}, {30, 80}}, false, {30, 80}, true},
        {"on a label costs more than on a mark", {{230, 15}, {400, 50}}, false, {400, 50}, false},
        // A box off the left edge moves in: its left side at 0.
        {"moved back inside the figure", {{5, 120}}, false, {20, 120}, true},
        // The member line at y = 150 is 2 px below the first box.
        {"a member line near the box counts with avoid_lines", {{100, 141}, {100, 200}}, true, {100, 200}, true},
        {"and is no mark without it", {{100, 141}, {100, 200}}, false, {100, 141}, true},
    };
    for (const Case& c : cases) {
        const Found f = fit_box(st, 620, 330, c.candidates, box_at, 2.0, c.avoid_lines);
        EXPECT_EQ(f.point, c.point) << c.name;
        EXPECT_EQ(f.free, c.free) << c.name;
        EXPECT_EQ(f.box, box_at(f.point)) << c.name;
    }
    // Asked to keep 3 px from the edge, a box off it or flush with it moves
    // in to 3 px (the last letter's ink is not cut off); one further in
    // stays where it is.
    for (const auto& [at, want] : {std::pair{Pt{5, 120}, Pt{23, 120}}, std::pair{Pt{600, 120}, Pt{597, 120}},
                                   std::pair{Pt{30, 120}, Pt{30, 120}}}) {
        const Found f = fit_box(st, 620, 330, {at}, box_at, 2.0, false, true, 3.0);
        EXPECT_EQ(f.point, want) << at.x;
        EXPECT_TRUE(f.free) << at.x;
    }
    EXPECT_THROW(fit_box(st, 620, 330, {}, box_at), core::ValueError);
}

// Along a line a value and any other text keep an em (12 px × s) apart,
// whichever was placed first; two texts that give no value may stand
// closer.  Two texts are on one line wherever their boxes share any
// height: one more than half a line lower still stands beside the other
// diagonally; only one wholly below it is on another line.
TEST(Placement, AValueKeepsAnEmFromTheOtherTextsOnItsLine) {
    const auto box_at = [](Pt p) { return Box{p.x - 20, p.y - 7, p.x + 20, p.y + 7}; };
    struct Case {
        std::string name;
        bool first_a_value;
        Box first;  // placed before
        bool value;  // the text being placed
        double s;
        Pt at;
        bool free;
    };
    // The text at (100, 50) spans x 80–120, y 43–57.
    const std::vector<Case> cases{
        {"a name 11 px after a value", true, {130, 43, 160, 57}, false, 1.0, {100, 50}, false},
        {"a value 11 px before a letter placed first", false, {131, 43, 141, 57}, true, 1.0, {100, 50}, false},
        {"a value 11 px after a value", true, {30, 43, 69, 57}, true, 1.0, {100, 50}, false},
        {"a value an em from a letter", false, {132, 43, 142, 57}, true, 1.0, {100, 50}, true},
        {"a name 11 px from a name", false, {131, 43, 141, 57}, false, 1.0, {100, 50}, true},
        {"a letter 6.9 px lower beside a value", true, {131, 49.9, 141, 63.9}, false, 1.0, {100, 50}, false},
        {"a letter 7 px lower beside a value", true, {131, 50, 141, 64}, false, 1.0, {100, 50}, false},
        {"a letter 13.9 px lower beside a value", true, {131, 56.9, 141, 70.9}, false, 1.0, {100, 50}, false},
        {"a letter 13.9 px higher beside a value", true, {131, 29.1, 141, 43.1}, false, 1.0, {100, 50}, false},
        {"a letter wholly below a value's line", true, {131, 57, 141, 71}, false, 1.0, {100, 50}, true},
        {"a value wholly above another", true, {70, 20, 130, 43}, true, 1.0, {100, 50}, true},
        // At scale 2 the em is 24 px.
        {"a letter 23 px from a value at scale 2", true, {143, 43, 153, 57}, false, 2.0, {100, 50}, false},
        {"a letter 24 px from a value at scale 2", true, {144, 43, 154, 57}, false, 2.0, {100, 50}, true},
    };
    for (const Case& c : cases) {
        Stores st;
        st.s = c.s;
        st.lines_apart = true;
        took_text(st, c.first, c.first_a_value);
        const Found f = fit_box(st, 620, 330, {c.at}, box_at, 0.0, false, true, 0.0, c.value);
        EXPECT_EQ(f.free, c.free) << c.name;
        EXPECT_EQ(runs_into(st, box_at(c.at), c.value), !c.free) << c.name;
        // The next free place is taken instead.
        if (!c.free) {
            EXPECT_EQ(fit_box(st, 620, 330, {c.at, {100, 200}}, box_at, 0.0, false, true, 0.0, c.value).point, (Pt{100, 200}))
                << c.name;
        }
        // Without the rule, every place is free.
        st.lines_apart = false;
        EXPECT_TRUE(fit_box(st, 620, 330, {c.at}, box_at, 0.0, false, true, 0.0, c.value).free) << c.name;
    }
}

// free_of_lines answers what fit_box finds of one place inside the edges
// and off the placed boxes (its own test, with the costs counted), and
// free_of_lines_off_marks that and on_mark's answer of the box grown: over
// seeded crowds of member lines, marks, discs and texts, at both scales,
// for a value and a name, both where the answer is free and where it is
// not.
TEST(Placement, FreeOfLinesIsFitBoxOfOnePlace) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0.0, 600.0), y(0.0, 320.0), len(2.0, 80.0), turn(0.0, 6.283185307179586);
    int free = 0, not_free = 0;
    for (int figure = 0; figure < 40; ++figure) {
        Stores st;
        st.s = figure % 2 == 0 ? 1.5 : 2.0;
        st.lines_apart = figure % 3 != 0;
        const auto seg = [&] {
            const Pt a{x(rng), y(rng)};
            const double l = len(rng), t = turn(rng);
            return Seg{a, {a.x + l * std::cos(t), a.y + l * std::sin(t)}};
        };
        for (int k = 0; k < 6 + figure % 7; ++k) st.segments.push_back(seg());
        for (int k = 0; k < 10 + figure % 11; ++k) st.marks.push_back(seg());
        for (int k = 0; k < 3; ++k) {
            const Pt c{x(rng), y(rng)};
            st.discs.push_back({c.x - 3.0, c.y - 3.0, c.x + 3.0, c.y + 3.0});
        }
        for (int k = 0; k < 8; ++k) {
            const Pt c{x(rng), y(rng)};
            const Box b{c.x - 15.0, c.y - 6.0, c.x + 15.0, c.y + 6.0};
            st.placed.push_back(b);
            took_text(st, b, k % 2 == 0);
        }
        const double pad = 3.0 * st.s, edge = 4.0 * st.s;
        for (int place = 0; place < 200; ++place) {
            const Pt c{x(rng), y(rng)};
            const double hw = 6.0 + 10.0 * (place % 4), hh = 5.0 + place % 3;
            const auto box_at = [&](Pt p) { return Box{p.x - hw, p.y - hh, p.x + hw, p.y + hh}; };
            const Box b = box_at(c);
            if (b.x0 < edge || b.y0 < edge || b.x1 > 620 - edge || b.y1 > 330 - edge || overlap(st, b, pad) > 0.0)
                continue;
            for (const bool value : {false, true}) {
                const Found f = fit_box(st, 620, 330, {c}, box_at, pad, true, true, edge, value);
                ASSERT_EQ(f.point, c);
                EXPECT_EQ(free_of_lines(st, b, value), f.free) << "figure " << figure << " place " << place;
                for (const double off : {0.0, 0.5, 2.0 * st.s})
                    EXPECT_EQ(free_of_lines_off_marks(st, b, value, off),
                              f.free && !on_mark(st, {b.x0 - off, b.y0 - off, b.x1 + off, b.y1 + off}))
                        << "figure " << figure << " place " << place << " off " << off;
                ++(f.free ? free : not_free);
            }
        }
    }
    EXPECT_GT(free, 100);
    EXPECT_GT(not_free, 100);
}

}  // namespace
