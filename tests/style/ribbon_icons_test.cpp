#include "style/ribbon_icons.hpp"
#include "support/icon_shapes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace gfx = platform::gfx;
namespace rk = style::ribbon_kit;
using Kind = gfx::IconShape::Kind;

namespace {

std::vector<gfx::IconShape> record(std::string_view kind, int size) {
    gfx::IconRecorder r;
    EXPECT_TRUE(rk::draw_icon(kind, size, r)) << kind;
    return r.shapes;
}

using test_support::expect_points;

const gfx::Color INK = gfx::Color::from_hex(rk::INK);
const gfx::Color LOAD = gfx::Color::from_hex(rk::LOAD);

TEST(RibbonIcons, TableListsTheKindsInRibbonOrder) {
    ASSERT_EQ(rk::ICON_KINDS.size(), 22u);
    EXPECT_EQ(rk::ICON_KINDS.front(), "truss_role");
    EXPECT_EQ(rk::ICON_KINDS[6], "check");
    EXPECT_EQ(rk::ICON_KINDS[11], "point");
    EXPECT_EQ(rk::ICON_KINDS.back(), "lecture");
    for (std::size_t i = 0; i < rk::DRAW.size(); ++i) EXPECT_EQ(rk::DRAW[i].kind, rk::ICON_KINDS[i]);
}

TEST(RibbonIcons, GridUnitsScaleWithTheSize) {
    EXPECT_EQ(rk::GridMap(4 * 32).flat({16, 4}), (std::vector<double>{64.0, 16.0}));
    EXPECT_EQ(rk::GridMap(4 * 24).flat({16, 4}), (std::vector<double>{48.0, 12.0}));
    EXPECT_EQ(rk::GridMap(4 * 28).flat({1, 2, 3}).size(), 3u);
}

TEST(RibbonIcons, UnknownKindDrawsNothing) {
    gfx::IconRecorder r;
    EXPECT_FALSE(rk::draw_icon("Point", 32, r));
    EXPECT_FALSE(rk::draw_icon("", 32, r));
    EXPECT_TRUE(r.shapes.empty());
    EXPECT_FALSE(rk::render_icon("pointy", 32).has_value());
    EXPECT_FALSE(rk::render_icon("point", 0).has_value());
}

TEST(RibbonIcons, PointLoadArrowStopsAboveTheBeam) {
    // At 32 px one unit is 4 canvas pixels.
    const auto s = record("point", 32);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].kind, Kind::Line);
    expect_points(s[0], {{12, 104}, {116, 104}});  // beam at y 26
    EXPECT_EQ(*s[0].fill, INK);
    EXPECT_EQ(s[0].width, 8);
    expect_points(s[1], {{64, 16}, {64, 84}});  // shaft to y 21
    EXPECT_EQ(*s[1].fill, LOAD);
    EXPECT_EQ(s[2].kind, Kind::Polygon);
    expect_points(s[2], {{50, 76}, {78, 76}, {64, 96}});  // tip at y 24, 2 units above the beam
    EXPECT_FALSE(s[2].outline.has_value());
}

TEST(RibbonIcons, ShapesFollowTheirDescriptions) {
    const double k = 4;  // size 32
    {
        const auto s = record("wind", 32);
        ASSERT_EQ(s.size(), 5u);
        EXPECT_EQ(s[1].kind, Kind::Arc);
        EXPECT_EQ(s[1].start, 270);
        EXPECT_EQ(s[1].end, 170);
        expect_points(s[4], {{13 * k, 20 * k}, {21 * k, 28 * k}});
        EXPECT_EQ(s[4].start, 190);
        EXPECT_EQ(s[4].end, 90);
    }
    {
        const auto s = record("diagram", 32);
        ASSERT_EQ(s.size(), 5u);
        EXPECT_TRUE(s[1].curve);
        ASSERT_EQ(s[1].points.size(), 14u);
        EXPECT_NEAR(s[1].points[6].y, 20.08 * k, 1e-9);  // x = 15
        EXPECT_NEAR(s[3].points[1].y, 20.14 * k, 1e-9);  // ordinate at x = 16
        EXPECT_EQ(s[3].width, 4);
    }
    {
        const auto s = record("units", 32);
        ASSERT_EQ(s.size(), 6u);  // the ruler and five ticks
        expect_points(s[5], {{21.6 * k, 1.4 * k}, {24.4 * k, 4.2 * k}});
        expect_points(s[2], {{11.4 * k, 11.6 * k}, {13.15 * k, 13.35 * k}});
    }
    {
        const auto s = record("about", 32);
        EXPECT_EQ(s[2].width, 12);
        EXPECT_EQ(s[0].kind, Kind::Ellipse);
        EXPECT_FALSE(s[0].fill.has_value());
    }
    {
        const auto s = record("truss_role", 24);  // 3 canvas pixels a unit
        ASSERT_EQ(s.size(), 6u);
        expect_points(s[0], {{12, 78}, {84, 78}, {48, 18}, {12, 78}});
        EXPECT_TRUE(s[0].curve);
        EXPECT_EQ(*s[5].fill, gfx::Color::from_hex("#ffffff"));
        EXPECT_EQ(s[5].width, 4);
    }
    {
        const auto s = record("udl", 32);
        ASSERT_EQ(s.size(), 10u);
        expect_points(s[1], {{5 * k, 8 * k}, {27 * k, 8 * k}});
        expect_points(s[2], {{7 * k, 8 * k}, {7 * k, 21 * k}});
        expect_points(s[9], {{21.5 * k, 19 * k}, {28.5 * k, 19 * k}, {25 * k, 24 * k}});
    }
}

TEST(RibbonIcons, EveryKindStaysOnItsCanvas) {
    for (int size : {16, 24, 28, 32, 64}) {
        for (std::string_view kind : rk::ICON_KINDS) {
            const auto s = record(kind, size);
            EXPECT_FALSE(s.empty()) << kind;
            for (const auto& shape : s)
                for (const auto& pt : shape.points) {
                    EXPECT_GE(std::min(pt.x, pt.y), 0.0) << kind << " " << size;
                    EXPECT_LE(std::max(pt.x, pt.y), 4.0 * size) << kind << " " << size;
                }
        }
    }
}

TEST(RibbonIcons, SeismicAndWindHaveNoStructure) {
    for (std::string_view kind : {"seismic", "wind"}) {
        for (const auto& shape : record(kind, 32)) {
            EXPECT_NE(shape.fill, INK) << kind;
            EXPECT_NE(shape.outline, INK) << kind;
        }
    }
}

TEST(RibbonIcons, ToolIconsIgnoreArrowAndBeam) {
    const rk::GridMap p(128);
    int calls = 0;
    const rk::ArrowFn arrow = [&](double, double, double, std::string_view) { ++calls; };
    const rk::BeamFn beam = [&](double) { ++calls; };
    for (std::string_view kind : {"check", "run", "solution", "diagram", "table", "grid", "crosshair", "units",
                                  "truss_role", "about", "update"}) {
        const auto it = std::find_if(rk::DRAW.begin(), rk::DRAW.end(), [&](const auto& e) { return e.kind == kind; });
        ASSERT_NE(it, rk::DRAW.end());
        gfx::IconRecorder r;
        it->draw(r, p, 8, arrow, beam);
        EXPECT_EQ(r.shapes.size(), record(kind, 32).size()) << kind;
    }
    EXPECT_EQ(calls, 0);
}

// Opaque rows of a column of the finished icon.
int stroke_rows(const gfx::Image& image, int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += image.rgba_at(x, y).a >= 128;
    return n;
}

TEST(RibbonIcons, StrokesAreTwoPixelsAtEverySize) {
    for (int size : {16, 32, 64}) {
        const auto image = rk::render_icon("point", size);
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->width(), size);
        ASSERT_EQ(image->height(), size);
        EXPECT_EQ(image->rgba_at(0, 0).a, 0);
        // The beam at y 26 (3/16 of the way in, clear of the arrow).
        const int x = size * 6 / 32;
        EXPECT_EQ(stroke_rows(*image, x, size * 20 / 32, size - 1), 2) << size;
        // The arrow shaft at x 16, crossed at y 10.
        int cols = 0;
        for (int c = 0; c < size; ++c) cols += image->rgba_at(c, size * 10 / 32).a >= 128;
        EXPECT_EQ(cols, 2) << size;
        const gfx::Rgba8 beam = image->rgba_at(x, size * 26 / 32);
        EXPECT_NEAR(beam.r, 0x20, 2);
        EXPECT_NEAR(beam.g, 0x33, 2);
    }
    // A thin stroke covers one pixel's worth: the grey line of patterns
    // at y 10, x 23 (centred on a pixel edge, so shared by two rows).
    for (int size : {16, 32, 64}) {
        const auto patterns = rk::render_icon("patterns", size);
        ASSERT_TRUE(patterns.has_value());
        double cover = 0;
        for (int y = 0; y < size * 20 / 32; ++y) cover += patterns->rgba_at(size * 23 / 32, y).a / 255.0;
        EXPECT_NEAR(cover, 1.0, 0.25) << size;  // the filter's lobes add a little
    }
}

}  // namespace
