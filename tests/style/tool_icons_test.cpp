#include "style/tool_icons.hpp"
#include "support/icon_shapes.hpp"
#include "style/ribbon_icons.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace gfx = platform::gfx;
namespace ti = style::tool_icons;
using Kind = gfx::IconShape::Kind;

namespace {

std::vector<gfx::IconShape> record(std::string_view family, std::string_view kind, int size) {
    gfx::IconRecorder r;
    ti::compose(family, kind, size, r);
    return r.shapes;
}

using test_support::expect_points;

TEST(ToolIcons, DrawIconsAt24Pixels) {
    // Object box (5.76, 15.36, 76.8, 90.24): w 71.04, h 74.88.
    const auto node = record("draw", "node", 24);
    ASSERT_EQ(node.size(), 6u);  // disc, two bars, badge disc, two bars
    expect_points(node[0], {{27.072, 38.592}, {55.488, 67.008}});
    EXPECT_EQ(*node[0].fill, ti::OBJECT_INK);
    EXPECT_EQ(node[1].width, 5);
    EXPECT_EQ(node[2].width, 5);

    const auto member = record("draw", "member", 24);
    ASSERT_EQ(member.size(), 6u);
    expect_points(member[0], {{14.2848, 75.264}, {68.2752, 30.336}});
    EXPECT_EQ(member[0].width, 9);
    // The badge comes last: r 19.2 about (74.88, 21.12).
    const auto& badge = member[3];
    EXPECT_EQ(badge.kind, Kind::Ellipse);
    expect_points(badge, {{55.68, 1.92}, {94.08, 40.32}});
    EXPECT_EQ(*badge.fill, ti::DRAW_GREEN);
    EXPECT_EQ(*badge.outline, ti::WHITE);
    EXPECT_EQ(badge.width, 4);
    expect_points(member[4], {{74.88 - 10.56, 21.12}, {74.88 + 10.56, 21.12}});
    EXPECT_EQ(member[4].width, 5);
    expect_points(member[5], {{74.88, 21.12 - 10.56}, {74.88, 21.12 + 10.56}});
}

TEST(ToolIcons, SelectIconsAt24Pixels) {
    const auto node = record("select", "node", 24);
    ASSERT_EQ(node.size(), 3u + 8u + 1u);
    expect_points(node[0], {{27.456, 27.456}, {55.104, 55.104}});
    EXPECT_EQ(*node[0].fill, ti::OBJECT_SLATE);
    expect_points(node[1], {{10.176, 41.28}, {72.384, 41.28}});
    EXPECT_EQ(node[1].width, 5);  // int(5.5296)
    // Corners: arm 15.36, width 4, top-left first.
    expect_points(node[3], {{1.92, 1.92}, {1.92 + 15.36, 1.92}});
    expect_points(node[10], {{80.64, 80.64}, {80.64, 80.64 - 15.36}});
    EXPECT_EQ(node[3].width, 4);
    EXPECT_EQ(*node[3].fill, ti::SELECT_BLUE);
    const auto& ptr = node[11];
    EXPECT_EQ(ptr.kind, Kind::Polygon);
    expect_points(ptr, {{57.6, 49.92}, {57.6, 89.52}, {67.68, 79.8}, {75.6, 94.92}, {82.8, 91.32}, {74.88, 76.56},
                        {88.2, 76.56}});
    EXPECT_EQ(*ptr.fill, ti::SELECT_BLUE);
    EXPECT_EQ(*ptr.outline, ti::WHITE);
    EXPECT_EQ(ptr.width, 4);

    const auto support = record("select", "support", 24);
    expect_points(support[0], {{32.9856, 13.632}, {49.5744, 30.2208}});
    expect_points(support[1], {{41.28, 30.2208}, {19.1616, 60.6336}, {63.3984, 60.6336}});
    EXPECT_FALSE(support[1].fill.has_value());
    EXPECT_EQ(support[1].width, 4);
    expect_points(support[2], {{12.2496, 67.5456}, {70.3104, 67.5456}});

    const auto load = record("select", "load", 24);
    expect_points(load[0], {{41.28, 10.176}, {41.28, 55.104}});
    EXPECT_EQ(load[0].width, 6);
    EXPECT_EQ(*load[0].fill, ti::LOAD_RED);
    expect_points(load[1], {{41.28, 72.384}, {26.0736, 51.648}, {56.4864, 51.648}});

    const auto member = record("select", "member", 24);
    expect_points(member[0], {{15.0144, 62.016}, {67.5456, 20.544}});
    EXPECT_EQ(member[0].width, 9);
    EXPECT_NEAR(member[1].points[1].x - member[1].points[0].x, 2 * 7.6032, 1e-9);
    EXPECT_EQ(*member[0].fill, ti::OBJECT_SLATE);
}

TEST(ToolIcons, WidthFloorsAtSmallSizes) {
    const auto node = record("select", "node", 8);
    EXPECT_EQ(node[1].width, 2);
    EXPECT_EQ(node[3].width, 2);   // corners: 32 div 20 = 1
    EXPECT_EQ(node[11].width, 2);  // pointer edge
    EXPECT_EQ(record("select", "load", 8)[0].width, 3);
    EXPECT_EQ(record("select", "member", 8)[0].width, 3);
    const auto support = record("select", "support", 8);
    EXPECT_EQ(support[1].width, 2);
    EXPECT_EQ(support[2].width, 2);
    const auto badge = record("draw", "none", 8);
    ASSERT_EQ(badge.size(), 3u);
    EXPECT_EQ(badge[0].width, 2);
    EXPECT_EQ(badge[1].width, 2);
    // At 16 px: corners 3 wide, the badge ring 2.
    EXPECT_EQ(record("select", "x", 16)[0].width, 3);
    EXPECT_EQ(record("draw", "x", 16)[0].width, 2);
}

TEST(ToolIcons, UnknownKindsAndFamilies) {
    for (std::string_view kind : {"beam", "", "Node"}) {
        gfx::IconRecorder r;
        ti::object(r, kind, {0, 0, 10, 10}, ti::OBJECT_INK);
        EXPECT_TRUE(r.shapes.empty()) << kind;
        EXPECT_EQ(record("select", kind, 24).size(), 9u);  // corners and pointer
        EXPECT_EQ(record("draw", kind, 24).size(), 3u);    // the badge
    }
    // Any family but "select" is drawn as Draw.
    const auto other = record("paint", "node", 24);
    ASSERT_EQ(other.size(), 6u);
    EXPECT_EQ(*other[0].fill, ti::OBJECT_INK);
    EXPECT_EQ(record("Select", "node", 24).size(), 6u);
}

TEST(ToolIcons, RenderedIconIsTransparentAroundThePicture) {
    const gfx::Image image = ti::render("draw", "member", 24);
    ASSERT_EQ(image.width(), 24);
    EXPECT_EQ(image.rgba_at(0, 0).a, 0);
    EXPECT_GT(image.rgba_at(18, 5).a, 200);  // the badge
    EXPECT_EQ(image.rgba_at(0, 23).a, 0);
}

// With QUORVANE_ICON_SHEET=<file.png>: every ribbon and tool icon at 16,
// 24, 32 and 64 px on white, one kind per column.
TEST(IconSheet, WritesTheContactSheetWhenAsked) {
    const char* path = std::getenv("QUORVANE_ICON_SHEET");
    if (path == nullptr) GTEST_SKIP() << "set QUORVANE_ICON_SHEET to write the sheet";
    const int sizes[] = {16, 24, 32, 64};
    const int cell = 72;
    std::vector<std::pair<std::string, std::string>> kinds;
    for (auto k : style::ribbon_kit::ICON_KINDS) kinds.push_back({"", std::string(k)});
    for (auto k : ti::SELECT_KINDS) kinds.push_back({"select", std::string(k)});
    for (auto k : ti::DRAW_KINDS) kinds.push_back({"draw", std::string(k)});
    gfx::Image sheet(cell * static_cast<int>(kinds.size()), cell * 4);
    gfx::Painter painter(sheet);
    painter.fill_background(gfx::Color{1, 1, 1, 1});
    cairo_t* cr = painter.context();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        for (int row = 0; row < 4; ++row) {
            const int size = sizes[row];
            gfx::Image icon = kinds[i].first.empty() ? *style::ribbon_kit::render_icon(kinds[i].second, size)
                                                     : ti::render(kinds[i].first, kinds[i].second, size);
            cairo_set_source_surface(cr, icon.surface(), static_cast<double>(i) * cell + 4, row * cell + 4);
            cairo_paint(cr);
        }
    }
    cairo_surface_flush(sheet.surface());
    sheet.write_png(path);
}

}  // namespace
