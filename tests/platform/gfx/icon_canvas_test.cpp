#include "platform/gfx/icon_canvas.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

namespace gfx = platform::gfx;

namespace {

const gfx::Color RED{1, 0, 0, 1};
const gfx::Color BLUE{0, 0, 1, 1};

bool painted(const gfx::IconCanvas& c, int x, int y) { return c.canvas().rgba_at(x, y).a == 255; }
bool clear(const gfx::IconCanvas& c, int x, int y) { return c.canvas().rgba_at(x, y).a == 0; }

TEST(IconCanvas, StartsTransparentAtFourTimesTheSize) {
    gfx::IconCanvas c(24);
    EXPECT_EQ(c.side(), 96);
    EXPECT_EQ(c.canvas().width(), 96);
    for (int y = 0; y < 96; y += 7)
        for (int x = 0; x < 96; x += 7) EXPECT_EQ(c.canvas().rgba_at(x, y), (gfx::Rgba8{0, 0, 0, 0}));
    EXPECT_THROW(gfx::IconCanvas(0), core::ValueError);
    EXPECT_THROW(gfx::IconCanvas(9000), core::ValueError);
}

TEST(IconCanvas, LineIsCentredAndCutSquareWithHardEdges) {
    gfx::IconCanvas c(20, 1);
    const gfx::Point pts[] = {{5, 10}, {15, 10}};
    c.line(pts, RED, 4);
    // Rows 8..11 and columns 5..14 exactly: no caps past the ends.
    for (int x = 5; x < 15; ++x) {
        EXPECT_TRUE(painted(c, x, 8) && painted(c, x, 11)) << x;
        EXPECT_TRUE(clear(c, x, 7) && clear(c, x, 12)) << x;
    }
    EXPECT_TRUE(clear(c, 4, 10));
    EXPECT_TRUE(clear(c, 15, 10));
    EXPECT_EQ(c.canvas().rgba_at(10, 10), (gfx::Rgba8{255, 0, 0, 255}));
}

TEST(IconCanvas, OnlyCurveRoundsTheCornersOfAPolyline) {
    const gfx::Point vee[] = {{5, 30}, {20, 10}, {35, 30}};
    gfx::IconCanvas plain(40, 1), curve(40, 1);
    plain.line(vee, RED, 8);
    curve.line(vee, RED, 8, true);
    // Straight above the apex, 3.5 px out: outside both square-cut segment
    // ends, inside the round join of radius 4.
    EXPECT_TRUE(clear(plain, 20, 6));
    EXPECT_TRUE(painted(curve, 20, 6));
    EXPECT_TRUE(painted(plain, 12, 20) && painted(curve, 12, 20));
}

TEST(IconCanvas, OutlinesLieInsideTheirShapes) {
    gfx::IconCanvas rect(20, 1);
    rect.rectangle(2, 2, 18, 18, std::nullopt, RED, 3);
    EXPECT_TRUE(painted(rect, 2, 2) && painted(rect, 4, 10) && painted(rect, 17, 10));
    EXPECT_TRUE(clear(rect, 1, 10) && clear(rect, 5, 10) && clear(rect, 10, 10) && clear(rect, 18, 10));

    gfx::IconCanvas ring(20, 1);
    ring.ellipse(0, 0, 20, 20, BLUE, RED, 3);
    // Ring from radius 7 to 10 about (10, 10); the fill inside it.
    EXPECT_EQ(ring.canvas().rgba_at(10, 0).r, 255);   // centre 9.51 from the middle
    EXPECT_EQ(ring.canvas().rgba_at(10, 2).r, 255);   // 7.52
    EXPECT_EQ(ring.canvas().rgba_at(10, 4).b, 255);   // 5.52: fill
    EXPECT_TRUE(clear(ring, 0, 0));

    gfx::IconCanvas tri(40, 1);
    const gfx::Point pts[] = {{0, 0}, {40, 0}, {0, 40}};
    tri.polygon(pts, std::nullopt, RED, 4);
    EXPECT_TRUE(painted(tri, 20, 0) && painted(tri, 20, 3) && clear(tri, 20, 4));
    EXPECT_TRUE(painted(tri, 0, 20) && painted(tri, 3, 20) && clear(tri, 4, 20));
    EXPECT_TRUE(clear(tri, 10, 10));
    EXPECT_TRUE(clear(tri, 30, 30));  // nothing outside the hypotenuse
}

TEST(IconCanvas, ArcRunsClockwiseAndOnPast360) {
    gfx::IconCanvas c(40, 1);
    c.arc(0, 0, 40, 40, 270, 170, RED, 4);  // 260 degrees through 0 and 90
    EXPECT_TRUE(painted(c, 21, 1));         // about 275: just past the start
    EXPECT_TRUE(painted(c, 38, 20));        // 0: right
    EXPECT_TRUE(painted(c, 20, 38));        // 90: bottom
    EXPECT_TRUE(painted(c, 2, 26));         // about 160 degrees
    EXPECT_TRUE(clear(c, 18, 1));           // about 265: before the start
    EXPECT_TRUE(clear(c, 1, 18));           // about 185: in the gap
    EXPECT_TRUE(clear(c, 5, 5));            // 225: in the gap
    EXPECT_TRUE(clear(c, 20, 20));
    EXPECT_TRUE(painted(c, 36, 12));        // about 335 degrees
}

TEST(IconCanvas, DownsamplesStrokesToAQuarterWithoutDarkening) {
    gfx::IconCanvas c(16);
    const gfx::Point pts[] = {{0, 32}, {64, 32}};
    c.line(pts, RED, 8);
    const gfx::Image small = c.downsample();
    ASSERT_EQ(small.width(), 16);
    // Canvas rows 28..35 become icon rows 7 and 8.
    EXPECT_GT(small.rgba_at(8, 7).a, 200);
    EXPECT_GT(small.rgba_at(8, 8).a, 200);
    EXPECT_LT(small.rgba_at(8, 5).a, 30);
    EXPECT_LT(small.rgba_at(8, 10).a, 30);
    // A partly covered pixel keeps the stroke's colour.
    const gfx::Rgba8 edge = small.rgba_at(8, 6);
    if (edge.a > 0) {
        EXPECT_GT(edge.r, 200);
    }
}

TEST(IconRecorder, KeepsShapesInOrder) {
    gfx::IconRecorder r;
    const gfx::Point pts[] = {{1, 2}, {3, 4}};
    r.line(pts, RED, 8, true);
    r.arc(0, 0, 10, 10, 270, 170, BLUE, 4);
    r.ellipse(1, 1, 5, 5, RED, BLUE, 2);
    ASSERT_EQ(r.shapes.size(), 3u);
    EXPECT_EQ(r.shapes[0].kind, gfx::IconShape::Kind::Line);
    EXPECT_TRUE(r.shapes[0].curve);
    EXPECT_EQ(r.shapes[0].points[1].y, 4);
    EXPECT_EQ(r.shapes[1].start, 270);
    EXPECT_EQ(r.shapes[1].end, 170);
    EXPECT_EQ(*r.shapes[2].outline, BLUE);
}

}  // namespace
