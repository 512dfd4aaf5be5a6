// Antialiased painting of the stage strip, checked at hand-worked pixels.
#include "style/chrome_paint.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace {

using namespace style::chrome;
namespace gfx = platform::gfx;

constexpr gfx::Rgb8 MAROON{0x27, 0x34, 0x3b};
constexpr gfx::Rgb8 ACCENT{0x39, 0x71, 0x8c};
constexpr gfx::Rgb8 OUTLINE_SELECTED{0x8f, 0xa0, 0xa8};

bool near(gfx::Rgb8 a, gfx::Rgb8 b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string hex(gfx::Rgb8 c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// ui_k 1.0 (slant 9, pad 6), texts 6 px a character, no icons: widths 72,
// 78, 60, 60, 138, 78, 54 at x = 1, 66, 137, 190, 243, 374, 445; the strip
// is 496 wide.  strip_h 38 gives tab height 35: tabs from y 1 to 34.
struct Strip {
    StageLayout layout;
    std::vector<PaintEntry> paints;
    int strip_h = 38;
    int tab_height = 35;
    int slant = 9;
};

Strip loads_strip() {
    Strip s;
    const ChromeLengths len = chrome_lengths(1.0);
    s.layout = stage_layout(
        false, len, [](std::string_view text) { return static_cast<int>(text.size()) * 6; },
        [](std::string_view) { return std::optional<int>{}; });
    s.paints = paint_entries(s.layout, "Create Loads", std::nullopt);
    return s;
}

TEST(ChromePaint, StripLayoutMatchesTheHandFigures) {
    const Strip s = loads_strip();
    ASSERT_EQ(s.layout.width, 496);
    ASSERT_EQ(s.paints.size(), 7u);
    EXPECT_EQ(s.paints[2].left, 137);
    EXPECT_EQ(s.paints[2].width, 60);
    EXPECT_TRUE(s.paints[2].selected);
}

TEST(ChromePaint, TabsPainterDrawsEachPolygonThenItsHighlightAtTheScale) {
    const Strip s = loads_strip();
    gfx::IconRecorder rec;
    stage_tabs_painter(s.paints, s.slant, s.tab_height)(rec, 4);
    ASSERT_EQ(rec.shapes.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i)
        EXPECT_EQ(rec.shapes[i].kind, i % 2 == 0 ? gfx::IconShape::Kind::Polygon : gfx::IconShape::Kind::Line) << i;
    // Loads at L 137, W 60: corners (137,1) (188,1) (197,34) (146,34) times 4.
    const gfx::IconShape& poly = rec.shapes[4];
    ASSERT_EQ(poly.points.size(), 4u);
    const double want[4][2] = {{548, 4}, {752, 4}, {788, 136}, {584, 136}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(poly.points[k].x, want[k][0]) << k;
        EXPECT_EQ(poly.points[k].y, want[k][1]) << k;
    }
    EXPECT_EQ(*poly.fill, gfx::Color::from_hex("#39718c"));
    EXPECT_EQ(*poly.outline, gfx::Color::from_hex("#8fa0a8"));
    EXPECT_EQ(poly.width, 4);
    // Highlight from (137, 2) to (137 + 60 - 9 - 1, 2), times 4.
    const gfx::IconShape& hl = rec.shapes[5];
    EXPECT_EQ(hl.points[0].x, 548);
    EXPECT_EQ(hl.points[1].x, 748);
    EXPECT_EQ(hl.points[0].y, 8);
    EXPECT_EQ(hl.points[1].y, 8);
    EXPECT_EQ(*hl.fill, gfx::Color::from_hex("#d5e2e7"));
    EXPECT_EQ(hl.width, 4);
    // An unselected tab: the background as fill, the plain outline and highlight.
    EXPECT_EQ(*rec.shapes[0].fill, gfx::Color::from_hex("#27343b"));
    EXPECT_EQ(*rec.shapes[0].outline, gfx::Color::from_hex("#51616a"));
    EXPECT_EQ(*rec.shapes[1].fill, gfx::Color::from_hex("#7b8a91"));
}

TEST(ChromePaint, PaintedStripShowsFillsBackgroundAndSoftEdges) {
    const Strip s = loads_strip();
    const auto image = paint_antialiased(s.layout.width, s.strip_h, stage_tabs_painter(s.paints, s.slant, s.tab_height));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 496);
    ASSERT_EQ(image->height(), 38);

    if (const char* path = std::getenv("QUORVANE_CHROME_SHEET")) {
        std::ofstream(path, std::ios::binary) << gfx::png_bytes(*image);
    }

    // Inside the selected tab (at y 20 its edges run at x 142.2 and 193.2),
    // more than the filter's reach from any edge: the accent exactly.
    for (int x = 150; x <= 185; x += 5) EXPECT_TRUE(near(image->at(x, 20), ACCENT, 1)) << x << " " << hex(image->at(x, 20));
    // Inside an unselected tab (Geometry, edges at 71.2 and 140.2) the fill is
    // the background.
    EXPECT_TRUE(near(image->at(105, 20), MAROON, 1)) << hex(image->at(105, 20));
    // Below the tabs (they end at y 34): the bare background on the whole row.
    for (int x = 0; x < 496; ++x) EXPECT_TRUE(near(image->at(x, 37), MAROON, 1)) << x << " " << hex(image->at(x, 37));

    // The selected tab's slanted left edge, row 20: from the background
    // outside through the outline to the accent inside, with blended pixels
    // in between that none of the three colours matches.
    EXPECT_TRUE(near(image->at(136, 20), MAROON, 4)) << hex(image->at(136, 20));
    int blended = 0;
    for (int x = 138; x <= 147; ++x) {
        const gfx::Rgb8 c = image->at(x, 20);
        if (!near(c, MAROON, 6) && !near(c, ACCENT, 6) && !near(c, OUTLINE_SELECTED, 6)) ++blended;
    }
    EXPECT_GE(blended, 1);
    // Down the edge the crossing moves right; a pixel just left of it turns
    // from lit (row 2, edge near 137.5) to background (row 31, edge near 145).
    EXPECT_GT(image->at(139, 5).g, image->at(139, 30).g);
    EXPECT_TRUE(near(image->at(139, 30), MAROON, 6)) << hex(image->at(139, 30));
}

TEST(ChromePaint, PainterGetsABitmapFourTimesTheArea) {
    int seen = 0;
    const auto image = paint_antialiased(10, 3, [&](gfx::IconSink& draw, int scale) {
        seen = scale;
        draw.rectangle(0, 0, 10.0 * scale, 3.0 * scale, gfx::Color{1, 1, 1, 1});
    });
    EXPECT_EQ(seen, 4);
    ASSERT_TRUE(image);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(image->at(x, y), (gfx::Rgb8{255, 255, 255})) << x << "," << y;
    // Untouched: the chrome background, or the colour passed.
    EXPECT_EQ(paint_antialiased(5, 2, [](gfx::IconSink&, int) {})->at(4, 1), MAROON);
    EXPECT_EQ(paint_antialiased(5, 2, [](gfx::IconSink&, int) {}, "#102030")->at(0, 0), (gfx::Rgb8{0x10, 0x20, 0x30}));
}

TEST(ChromePaint, AnyFailingStepGivesNoImage) {
    const ChromePainter nothing = [](gfx::IconSink&, int) {};
    const ChromePainter raises_after_drawing = [](gfx::IconSink& draw, int) {
        draw.rectangle(0, 0, 8, 8, gfx::Color{1, 1, 1, 1});
        throw std::runtime_error("painter failed");
    };
    const ChromePainter raises_value_error = [](gfx::IconSink&, int) { throw core::ValueError("bad"); };
    EXPECT_FALSE(paint_antialiased(20, 10, raises_after_drawing));
    EXPECT_FALSE(paint_antialiased(20, 10, raises_value_error));
    EXPECT_FALSE(paint_antialiased(0, 10, nothing));
    EXPECT_FALSE(paint_antialiased(20, 0, nothing));
    EXPECT_FALSE(paint_antialiased(9000, 10, nothing));  // 36000 pixels: beyond the bitmap limit
    EXPECT_FALSE(paint_antialiased(20, 10, nothing, "maroon"));
    EXPECT_FALSE(paint_antialiased(20, 10, ChromePainter{}));  // no painter
    EXPECT_TRUE(paint_antialiased(20, 10, nothing));
}

TEST(ChromePaint, RgbaBytesAreStraightOpaqueRows) {
    gfx::RgbImage img(2, 2, MAROON);
    img.set(1, 0, {1, 2, 3});
    img.set(0, 1, {250, 128, 0});
    const std::vector<std::uint8_t> want{0x27, 0x34, 0x3b, 255, 1, 2, 3, 255, 250, 128, 0, 255, 0x27, 0x34, 0x3b, 255};
    EXPECT_EQ(rgba_bytes(img), want);
}

}  // namespace
