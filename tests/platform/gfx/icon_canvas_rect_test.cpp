// The rectangular, opaque mode of the supersampled canvas.
#include "platform/gfx/icon_canvas.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/errors.hpp"

namespace gfx = platform::gfx;

namespace {

const gfx::Color BG = gfx::rgba255(0x27, 0x34, 0x3b);
const gfx::Color WHITE{1, 1, 1, 1};

void expect_near(gfx::Rgb8 got, gfx::Rgb8 want, int tol, const char* where) {
    EXPECT_LE(std::abs(got.r - want.r), tol) << where;
    EXPECT_LE(std::abs(got.g - want.g), tol) << where;
    EXPECT_LE(std::abs(got.b - want.b), tol) << where;
}

TEST(IconCanvasRect, StartsOpaqueInTheBackgroundAtFactorTimesEachSide) {
    // A translucent background is made opaque.
    gfx::IconCanvas c(30, 7, 4, gfx::Color{BG.r, BG.g, BG.b, 0.25});
    EXPECT_EQ(c.canvas().width(), 120);
    EXPECT_EQ(c.canvas().height(), 28);
    EXPECT_EQ(c.width(), 30);
    EXPECT_EQ(c.height(), 7);
    for (int y = 0; y < 28; y += 3)
        for (int x = 0; x < 120; x += 7)
            EXPECT_EQ(c.canvas().rgba_at(x, y), (gfx::Rgba8{0x27, 0x34, 0x3b, 255})) << x << "," << y;
    const gfx::RgbImage small = c.downsample_rgb();
    ASSERT_EQ(small.width(), 30);
    ASSERT_EQ(small.height(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 30; ++x) EXPECT_EQ(small.at(x, y), (gfx::Rgb8{0x27, 0x34, 0x3b})) << x << "," << y;
    EXPECT_EQ(c.downsample().rgba_at(29, 6).a, 255);
}

TEST(IconCanvasRect, RejectsEmptyOrOversizedPictures) {
    struct Case { int w, h, factor; };
    const Case bad[] = {{0, 5, 4}, {5, 0, 4}, {5, 5, 0}, {8192, 5, 4}, {5, 8192, 4}, {-1, 5, 4}};
    for (const Case& k : bad) EXPECT_THROW(gfx::IconCanvas(k.w, k.h, k.factor, BG), core::ValueError) << k.w << "x" << k.h;
    EXPECT_NO_THROW(gfx::IconCanvas(8191, 1, 4, BG));
}

TEST(IconCanvasRect, ReducesEdgesToTheCoveredShare) {
    // White over the left 4.5 of 10 pixels: pixel 4 is half covered, so by
    // the filter's symmetry it is the mean of the two colours; pixels more
    // than three away from the edge keep their colour exactly.
    gfx::IconCanvas c(10, 6, 4, BG);
    c.rectangle(0, 0, 18, 24, WHITE);
    const gfx::RgbImage small = c.downsample_rgb();
    const gfx::Rgb8 mid{(0x27 + 255 + 1) / 2, (0x34 + 255 + 1) / 2, (0x3b + 255 + 1) / 2};
    for (int y = 0; y < 6; ++y) {
        expect_near(small.at(4, y), mid, 1, "half-covered column");
        expect_near(small.at(0, y), {255, 255, 255}, 1, "covered column");
        expect_near(small.at(8, y), {0x27, 0x34, 0x3b}, 1, "background column");
        EXPECT_LT(small.at(5, y).g, mid.g);
        EXPECT_GT(small.at(3, y).g, mid.g);
    }
}

TEST(IconCanvasRect, ShapesAreClippedToTheCanvas) {
    gfx::IconCanvas c(4, 4, 4, BG);
    const gfx::Point pts[] = {{-50, 8}, {100, 8}};
    c.line(pts, WHITE, 4);
    EXPECT_EQ(c.canvas().rgba_at(0, 8).r, 255);
    EXPECT_EQ(c.canvas().rgba_at(15, 7).r, 255);
    EXPECT_EQ(c.canvas().rgba_at(15, 0).r, 0x27);
}

TEST(IconCanvasRect, SquareCanvasReducesOverBlack) {
    gfx::IconCanvas c(4);
    EXPECT_FALSE(c.background());
    EXPECT_EQ(c.width(), 4);
    EXPECT_EQ(c.height(), 4);
    c.rectangle(0, 0, 16, 16, WHITE);
    const gfx::RgbImage full = c.downsample_rgb();
    EXPECT_EQ(full.at(2, 2), (gfx::Rgb8{255, 255, 255}));
    gfx::IconCanvas empty(4);
    EXPECT_EQ(empty.downsample_rgb().at(1, 1), (gfx::Rgb8{0, 0, 0}));
}

}  // namespace
