// The Geometry and Specifications ribbons' drawn icons: the shapes each
// drawer emits (pixel-index coordinates, checked against hand-worked
// values), and the crisp pictures (only transparent or full-colour pixels).
#include "style/geometry_icons.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace geo = style::geometry;
namespace gfx = platform::gfx;
using Kind = gfx::IconShape::Kind;

namespace {

// A shape as a flat row: kind letter, then its numbers.
struct Flat {
    char kind;
    std::vector<double> v;
    double width;
};

std::vector<Flat> record(geo::IconDrawer drawer, int size) {
    gfx::IconRecorder rec;
    drawer(rec, size, gfx::Color::from_hex("#000000"));
    std::vector<Flat> out;
    for (const gfx::IconShape& s : rec.shapes) {
        Flat f{};
        switch (s.kind) {
            case Kind::Line: f.kind = 'L'; break;
            case Kind::Polygon: f.kind = 'P'; break;
            case Kind::Rectangle: f.kind = 'R'; break;
            case Kind::Ellipse: f.kind = 'E'; break;
            case Kind::Arc: f.kind = 'A'; break;
        }
        for (const gfx::Point& p : s.points) {
            f.v.push_back(p.x);
            f.v.push_back(p.y);
        }
        if (s.kind == Kind::Arc) {
            f.v.push_back(s.start);
            f.v.push_back(s.end);
        }
        f.width = s.width;
        out.push_back(std::move(f));
    }
    return out;
}

void expect_shape(const Flat& got, char kind, const std::vector<double>& v, double width = -1.0) {
    EXPECT_EQ(got.kind, kind);
    ASSERT_EQ(got.v.size(), v.size()) << kind;
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(got.v[i], v[i], 1e-9) << kind << " value " << i;
    if (width >= 0.0) {
        EXPECT_DOUBLE_EQ(got.width, width) << kind;
    }
}

TEST(GeometryIcons, DraftingToolShapesAt24) {
    auto on = record(&geo::draw_offset_node, 24);
    ASSERT_EQ(on.size(), 3U);
    expect_shape(on[0], 'E', {8, 8, 16, 16});
    expect_shape(on[1], 'L', {12, 12, 19, 5}, 2);
    expect_shape(on[2], 'P', {17, 5, 19, 5, 19, 7});

    auto om = record(&geo::draw_offset_member, 24);
    ASSERT_EQ(om.size(), 3U);
    expect_shape(om[0], 'L', {5, 12, 19, 12}, 3);
    expect_shape(om[1], 'L', {12, 12, 19, 5}, 2);
    expect_shape(om[2], 'P', {17, 5, 19, 5, 19, 7});

    auto node = record(&geo::draw_node, 24);
    ASSERT_EQ(node.size(), 3U);
    expect_shape(node[0], 'R', {8, 8, 16, 16});
    expect_shape(node[1], 'L', {3, 12, 21, 12}, 2);
    expect_shape(node[2], 'L', {12, 3, 12, 21}, 2);

    auto beam = record(&geo::draw_beam, 24);
    ASSERT_EQ(beam.size(), 1U);
    expect_shape(beam[0], 'L', {4, 12, 20, 12}, 2);

    auto grid = record(&geo::draw_grid, 24);
    ASSERT_EQ(grid.size(), 7U);
    expect_shape(grid[0], 'L', {6, 3, 6, 21}, 1);
    expect_shape(grid[1], 'L', {3, 6, 21, 6}, 1);
    expect_shape(grid[4], 'L', {18, 3, 18, 21}, 1);
    expect_shape(grid[6], 'R', {2, 2, 22, 22}, 1);

    auto snap = record(&geo::draw_snap, 24);
    ASSERT_EQ(snap.size(), 5U);
    expect_shape(snap[0], 'E', {8, 8, 16, 16}, 2);
    expect_shape(snap[1], 'A', {4, 8, 20, 16, 200, 340}, 2);
    expect_shape(snap[2], 'L', {4, 4, 8, 8}, 2);
    expect_shape(snap[3], 'L', {20, 4, 16, 8}, 2);
    expect_shape(snap[4], 'L', {12, 20, 12, 16}, 2);

    auto dim = record(&geo::draw_dimension, 24);
    ASSERT_EQ(dim.size(), 5U);
    expect_shape(dim[0], 'L', {4, 12, 20, 12}, 2);
    expect_shape(dim[1], 'P', {4, 12, 9, 8, 9, 16});
    expect_shape(dim[2], 'P', {20, 12, 15, 8, 15, 16});
    expect_shape(dim[3], 'L', {4, 4, 4, 20}, 1);
    expect_shape(dim[4], 'L', {20, 4, 20, 20}, 1);
}

TEST(GeometryIcons, DraftingToolShapesAtOtherSizes) {
    expect_shape(record(&geo::draw_node, 40)[0], 'R', {14, 14, 26, 26});
    expect_shape(record(&geo::draw_beam, 40)[0], 'L', {6, 20, 34, 20}, 4);
    expect_shape(record(&geo::draw_snap, 40)[1], 'A', {7, 14, 33, 26, 200, 340}, 2);
    expect_shape(record(&geo::draw_dimension, 40)[3], 'L', {6, 12, 6, 28}, 1);
    // Not a multiple of 4: the grid is not centred.
    auto g30 = record(&geo::draw_grid, 30);
    expect_shape(g30[0], 'L', {7, 3, 7, 27}, 1);
    expect_shape(g30[4], 'L', {21, 3, 21, 27}, 1);
    expect_shape(g30[6], 'R', {2, 2, 28, 28}, 1);
    // The lower bounds decide at 16.
    expect_shape(record(&geo::draw_node, 16)[0], 'R', {5, 5, 11, 11});
    expect_shape(record(&geo::draw_beam, 16)[0], 'L', {3, 8, 13, 8}, 2);
    expect_shape(record(&geo::draw_dimension, 16)[0], 'L', {3, 8, 13, 8}, 2);
    // The offset arrows end at (size - 5, 5) at every size.
    for (int s : {16, 20, 24, 26, 40}) {
        auto o = record(&geo::draw_offset_node, s);
        expect_shape(o[1], 'L', {double(s / 2), double(s / 2), double(s - 5), 5}, 2);
        expect_shape(o[2], 'P', {double(s - 7), 5, double(s - 5), 5, double(s - 5), 7});
    }
}

TEST(GeometryIcons, PredefinedShapes) {
    auto beam = record(&geo::draw_predef_beam, 24);
    ASSERT_EQ(beam.size(), 2U);
    expect_shape(beam[0], 'R', {3, 6, 21, 18}, 2);
    expect_shape(beam[1], 'L', {5, 12, 19, 12}, 2);

    const std::vector<std::vector<double>> truss24 = {{3, 19, 21, 19}, {3, 6, 21, 6},    {3, 19, 7, 6},
                                                      {7, 6, 11, 19},  {7, 19, 11, 6},   {11, 6, 15, 19},
                                                      {11, 19, 15, 6}, {15, 6, 19, 19},  {15, 19, 19, 6}};
    auto truss = record(&geo::draw_predef_truss, 24);
    ASSERT_EQ(truss.size(), truss24.size());
    for (std::size_t i = 0; i < truss.size(); ++i) expect_shape(truss[i], 'L', truss24[i], 2);
    // The web ends at 3 + 4 step: 15 at 20 (chords to 17), 23 at 26.
    EXPECT_DOUBLE_EQ(record(&geo::draw_predef_truss, 20).back().v[2], 15);
    EXPECT_DOUBLE_EQ(record(&geo::draw_predef_truss, 20)[0].v[2], 17);
    EXPECT_DOUBLE_EQ(record(&geo::draw_predef_truss, 26).back().v[2], 23);

    auto frame = record(&geo::draw_predef_frame, 24);
    ASSERT_EQ(frame.size(), 3U);
    expect_shape(frame[0], 'L', {4, 20, 4, 4}, 2);
    expect_shape(frame[1], 'L', {20, 20, 20, 4}, 2);
    expect_shape(frame[2], 'L', {4, 4, 20, 4}, 2);

    auto cable = record(&geo::draw_predef_cable, 24);
    ASSERT_EQ(cable.size(), 3U);
    ASSERT_EQ(cable[0].v.size(), 26U);
    EXPECT_DOUBLE_EQ(cable[0].v[0], 3.0);
    EXPECT_DOUBLE_EQ(cable[0].v[1], 5.0);
    EXPECT_DOUBLE_EQ(cable[0].v[2], 4.5);
    EXPECT_NEAR(cable[0].v[3], 8.0 + 2.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(cable[0].v[12], 12.0);
    EXPECT_DOUBLE_EQ(cable[0].v[13], 17.0);
    EXPECT_DOUBLE_EQ(cable[0].v[24], 21.0);
    EXPECT_DOUBLE_EQ(cable[0].v[25], 5.0);
    EXPECT_DOUBLE_EQ(cable[0].width, 2.0);
    expect_shape(cable[1], 'E', {1, 3, 5, 7});
    expect_shape(cable[2], 'E', {19, 3, 23, 7});
}

TEST(GeometryIcons, SupportShapes) {
    auto hinge = record(&geo::draw_support_hinge, 24);
    ASSERT_EQ(hinge.size(), 5U);
    expect_shape(hinge[0], 'E', {9, 5, 15, 11});
    expect_shape(hinge[1], 'P', {12, 13, 8, 17, 16, 17});
    expect_shape(hinge[2], 'E', {11, 12, 13, 14});
    expect_shape(hinge[3], 'L', {8, 19, 16, 19}, 1);
    expect_shape(hinge[4], 'L', {11, 19, 12, 20}, 1);
    auto hinge40 = record(&geo::draw_support_hinge, 40);
    ASSERT_EQ(hinge40.size(), 7U);
    expect_shape(hinge40[3], 'L', {13, 30, 27, 30}, 1);
    EXPECT_DOUBLE_EQ(hinge40[4].v[0], 16);
    EXPECT_DOUBLE_EQ(hinge40[5].v[0], 21);
    EXPECT_DOUBLE_EQ(hinge40[6].v[0], 26);
    // base_span 8 below 25, 9 at 25 (ground from cx - 4 to cx + 4 either way).
    EXPECT_DOUBLE_EQ(record(&geo::draw_support_hinge, 25)[3].v[0], 12 - 4);

    auto roller = record(&geo::draw_support_roller, 24);
    ASSERT_EQ(roller.size(), 6U);
    expect_shape(roller[1], 'P', {12, 13, 8, 17, 16, 17});
    expect_shape(roller[2], 'E', {4, 17, 8, 21}, 1);
    expect_shape(roller[3], 'E', {10, 17, 14, 21}, 1);
    expect_shape(roller[4], 'E', {16, 17, 20, 21}, 1);
    expect_shape(roller[5], 'L', {4, 23, 20, 23}, 1);
    // Below 24 the wheel radius is 1.
    EXPECT_DOUBLE_EQ(record(&geo::draw_support_roller, 23)[2].v[2] - record(&geo::draw_support_roller, 23)[2].v[0], 2);

    auto fixed = record(&geo::draw_support_fixed, 24);
    ASSERT_EQ(fixed.size(), 7U);
    expect_shape(fixed[1], 'L', {12, 12, 12, 20}, 2);
    expect_shape(fixed[2], 'L', {4, 20, 20, 20}, 2);
    for (int i = 0; i < 4; ++i) expect_shape(fixed[3 + i], 'L', {6.0 + 4 * i, 20, 8.0 + 4 * i, 22}, 1);
    auto fixed40 = record(&geo::draw_support_fixed, 40);
    ASSERT_EQ(fixed40.size(), 10U);
    expect_shape(fixed40[1], 'L', {20, 19, 20, 33}, 2);
    expect_shape(fixed40[2], 'L', {6, 33, 34, 33}, 2);
    expect_shape(fixed40[9], 'L', {32, 33, 34, 35}, 1);

    auto link = record(&geo::draw_support_link, 24);
    ASSERT_EQ(link.size(), 4U);
    expect_shape(link[0], 'E', {15, 4, 19, 8});
    expect_shape(link[1], 'L', {17, 6, 7, 17}, 3);
    expect_shape(link[2], 'E', {5, 15, 9, 19}, 1);
    expect_shape(link[3], 'L', {3, 21, 20, 21}, 1);
    EXPECT_DOUBLE_EQ(record(&geo::draw_support_link, 26)[0].v[2] - record(&geo::draw_support_link, 26)[0].v[0], 4);
    EXPECT_DOUBLE_EQ(record(&geo::draw_support_link, 27)[0].v[2] - record(&geo::draw_support_link, 27)[0].v[0], 6);

    auto cable = record(&geo::draw_support_cable, 24);
    ASSERT_EQ(cable.size(), 6U);
    expect_shape(cable[1], 'L', {15.75, 7.375, 14.5, 8.75}, 2);
    expect_shape(cable[2], 'L', {13.25, 10.125, 12.0, 11.5}, 2);
    expect_shape(cable[3], 'L', {10.75, 12.875, 9.5, 14.25}, 2);
    expect_shape(cable[4], 'E', {5, 15, 9, 19}, 1);

    auto change = record(&geo::draw_change_support, 24);
    ASSERT_EQ(change.size(), 4U);
    expect_shape(change[0], 'A', {4, 4, 20, 20, 35, 220}, 2);
    expect_shape(change[1], 'A', {4, 4, 20, 20, 215, 400}, 2);
    expect_shape(change[2], 'P', {19, 7, 14, 7, 17, 11});
    expect_shape(change[3], 'P', {5, 17, 10, 17, 7, 13});
}

// Every pixel is transparent or the icon's colour at full opacity, and
// every icon paints something, at each size the ribbon might ask for.
TEST(GeometryIcons, CrispPicturesInOneColour) {
    EXPECT_EQ(geo::BUILTIN_DRAWERS.size(), 19U);
    for (const geo::BuiltinIcon& b : geo::BUILTIN_DRAWERS) {
        const gfx::Color fg = gfx::Color::from_hex(b.fg);
        const gfx::Rgba8 want{static_cast<std::uint8_t>(std::lround(fg.r * 255)),
                              static_cast<std::uint8_t>(std::lround(fg.g * 255)),
                              static_cast<std::uint8_t>(std::lround(fg.b * 255)), 255};
        for (int size : {16, 20, 24, 26, 40}) {
            const auto image = geo::render_builtin(b.name, size);
            ASSERT_TRUE(image) << b.name;
            ASSERT_EQ(image->width(), size);
            int painted = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const gfx::Rgba8 px = image->rgba_at(x, y);
                    if (px.a == 0) continue;
                    ++painted;
                    ASSERT_EQ(px, want) << b.name << "@" << size << " (" << x << "," << y << ")";
                }
            EXPECT_GT(painted, size / 2) << b.name << "@" << size;
        }
    }
    const auto dim = geo::render_builtin("dimension", 24);
    EXPECT_EQ(dim->rgba_at(12, 12), (gfx::Rgba8{125, 211, 252, 255}));
    EXPECT_FALSE(geo::render_builtin("no-such-icon", 24));
}

TEST(GeometryIcons, EndPixelsAndBoxesAreInside) {
    // The node square (8, 8, 16, 16) covers both corner pixels; the beam
    // line (4, 12)-(20, 12) covers columns 4 to 20 and nothing outside.
    const auto node = geo::render_builtin("node", 24);
    EXPECT_EQ(node->rgba_at(8, 8).a, 255);
    EXPECT_EQ(node->rgba_at(16, 16).a, 255);
    EXPECT_EQ(node->rgba_at(17, 17).a, 0);
    EXPECT_EQ(node->rgba_at(7, 7).a, 0);
    const auto beam = geo::render_builtin("beam", 24);
    EXPECT_EQ(beam->rgba_at(4, 12).a, 255);
    EXPECT_EQ(beam->rgba_at(20, 12).a, 255);
    EXPECT_EQ(beam->rgba_at(3, 12).a, 0);
    EXPECT_EQ(beam->rgba_at(21, 12).a, 0);
    // "wizard" and "predef-frame" are the same picture; so are "ortho" and "grid-settings".
    EXPECT_EQ(geo::render_builtin("wizard", 24)->rgba(), geo::render_builtin("predef-frame", 24)->rgba());
    EXPECT_EQ(geo::render_builtin("ortho", 24)->rgba(), geo::render_builtin("grid-settings", 24)->rgba());
}

TEST(GeometryIcons, IconSizeForScaling) {
    struct Case {
        std::optional<double> scaling;
        int want;
    };
    for (const Case& c : {Case{1.0, 24}, Case{1.3333, 32}, Case{2.0, 40}, Case{0.75, 20}, Case{1.0625, 26},
                          Case{1.1875, 28}, Case{std::nullopt, 24}}) {
        EXPECT_EQ(geo::icon_size_for(c.scaling), c.want) << (c.scaling ? *c.scaling : -1.0);
    }
}

TEST(SpecIcons, ShapesAt32) {
    gfx::IconRecorder rec;
    geo::draw_spec_icon(rec, "assign", 32);
    ASSERT_EQ(rec.shapes.size(), 5U);
    const auto& s = rec.shapes;
    EXPECT_EQ(s[0].kind, Kind::Rectangle);
    EXPECT_DOUBLE_EQ(s[0].points[0].x, 7);
    EXPECT_DOUBLE_EQ(s[0].points[1].x, 25);
    EXPECT_DOUBLE_EQ(s[0].points[1].y, 8);
    EXPECT_DOUBLE_EQ(s[0].width, 2);
    EXPECT_DOUBLE_EQ(s[1].points[0].y, 24);
    EXPECT_DOUBLE_EQ(s[1].points[1].y, 28);
    // The web (14, 8, 18, 24), filled.
    EXPECT_TRUE(s[2].fill);
    EXPECT_DOUBLE_EQ(s[2].points[0].x, 14);
    EXPECT_DOUBLE_EQ(s[2].points[1].x, 18);
    EXPECT_DOUBLE_EQ(s[2].points[1].y, 24);
    // The arrow (4, 24)-(27, 24) and its head (28, 24), (22, 20), (22, 28).
    EXPECT_DOUBLE_EQ(s[3].points[1].x, 27);
    EXPECT_DOUBLE_EQ(s[4].points[0].x, 28);
    EXPECT_DOUBLE_EQ(s[4].points[1].y, 20);
    EXPECT_DOUBLE_EQ(s[4].points[2].y, 28);

    gfx::IconRecorder plus;
    geo::draw_spec_icon(plus, "section", 32);
    ASSERT_EQ(plus.shapes.size(), 5U);
    EXPECT_DOUBLE_EQ(plus.shapes[3].points[0].x, 24);
    EXPECT_DOUBLE_EQ(plus.shapes[3].points[1].y, 13);
    EXPECT_DOUBLE_EQ(plus.shapes[4].points[0].x, 20);
    EXPECT_DOUBLE_EQ(plus.shapes[4].points[1].x, 28);

    gfx::IconRecorder mat;
    geo::draw_spec_icon(mat, "materials", 32);
    ASSERT_EQ(mat.shapes.size(), 5U);
    EXPECT_DOUBLE_EQ(mat.shapes[0].points[1].x, 2);
    EXPECT_DOUBLE_EQ(mat.shapes[0].points[1].y, 25);
    EXPECT_DOUBLE_EQ(mat.shapes[1].points[0].x, 6);
    EXPECT_DOUBLE_EQ(mat.shapes[1].points[0].y, 14);
    EXPECT_DOUBLE_EQ(mat.shapes[2].points[2].x, 27);

    gfx::IconRecorder ribs;
    geo::draw_spec_icon(ribs, "reinforcement", 32);
    int thin = 0;
    for (const auto& sh : ribs.shapes) thin += sh.width == 1.0 ? 1 : 0;
    EXPECT_EQ(thin, 9);

    // Stroke width max(2, S // 12): 2 at 12 and 24, 4 at 48.
    for (auto [size, w] : std::vector<std::pair<int, double>>{{12, 2}, {24, 2}, {48, 4}}) {
        gfx::IconRecorder r;
        geo::draw_spec_icon(r, "steel", size);
        EXPECT_DOUBLE_EQ(r.shapes[0].width, w) << size;
        EXPECT_DOUBLE_EQ(r.shapes[2].points[0].x, size / 2 - w) << size;
    }
}

TEST(SpecIcons, PicturesUnknownKindAndOverlay) {
    const auto blank = geo::render_spec_icon("nothing", 32);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->width(), 32);
    for (std::uint8_t byte : blank->rgba()) ASSERT_EQ(byte, 0);
    // "section" keeps every pixel of "steel" that its plus does not cover.
    const auto steel = geo::render_spec_icon("steel", 32);
    const auto section = geo::render_spec_icon("section", 32);
    const gfx::Rgba8 accent{0x15, 0x70, 0xa6, 255};
    int kept = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const auto a = steel->rgba_at(x, y), b = section->rgba_at(x, y);
            if (a.a == 0 || b == accent) continue;
            EXPECT_EQ(a, b) << x << "," << y;
            ++kept;
        }
    EXPECT_GT(kept, 50);
    EXPECT_FALSE(geo::render_spec_icon("steel", 0));
}

}  // namespace
