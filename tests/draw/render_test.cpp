// The render pass on a recording canvas: dimensions (worked example in SI
// and US units), inclination labels, property labels, support glyphs,
// member bands, joints and their names.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "draw/overlay_view.hpp"
#include "draw/render.hpp"
#include "support/recording_canvas.hpp"
#include "updating_canvas.hpp"

namespace {

using draw::ItemKind;
using test_support::RecordedItem;
using test_support::RecordingCanvas;

struct Fixture {
    draw::DrawingStore dg;
    draw::ViewState view;
    RecordingCanvas canvas;
    draw::RenderContext ctx{dg, view, canvas, "SI", std::nullopt, {}};
};

std::vector<RecordedItem> of_kind(const std::vector<RecordedItem>& items, ItemKind kind) {
    std::vector<RecordedItem> out;
    for (const auto& it : items) {
        if (it.kind == kind) out.push_back(it);
    }
    return out;
}

void expect_line(const RecordedItem& it, std::vector<double> coords, const char* what) {
    EXPECT_EQ(it.kind, ItemKind::Line) << what;
    ASSERT_EQ(it.coords.size(), coords.size()) << what;
    for (std::size_t k = 0; k < coords.size(); ++k) EXPECT_NEAR(it.coords[k], coords[k], 1e-9) << what << " " << k;
}

// A frame: joints (0,0), (0,-3), (4,-3), (10,-3), (10,0), four members.
void portal(draw::DrawingStore& dg) {
    const double pts[][2] = {{0, 0}, {0, -3}, {4, -3}, {10, -3}, {10, 0}};
    for (const auto& p : pts) dg.add_node_direct(p[0], p[1]);
    for (int k = 0; k < 4; ++k) dg.append_member_direct(pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1]);
}

TEST(Dimensions, WorkedExampleInSiAndUs) {
    for (const char* units : {"SI", "EN"}) {
        Fixture f;
        f.view.zoom = 25;
        f.view.origin = {-100, -200};
        f.view.dimension_offset_world = 1.0;
        f.view.dimension_ext_world = 0.1;
        f.ctx.units = units;
        portal(f.dg);
        const auto scale = draw::dimension_visual_scale(f.view);
        EXPECT_DOUBLE_EQ(scale.offset, 1.0);
        EXPECT_DOUBLE_EQ(scale.extension, 0.2);
        draw::draw_structure_dimensions(f.ctx);
        const auto& items = f.canvas.items;
        // Left 4 items, top two segments 8, overall 4.
        ASSERT_EQ(items.size(), 16u) << units;
        for (const auto& it : items) {
            EXPECT_TRUE(it.has_tag("entities") && it.has_tag("dimension"));
            EXPECT_EQ(it.kind == ItemKind::Text ? it.options.fill : it.options.fill, "#7dd3fc");
        }
        expect_line(items[0], {100, 125, 70, 125}, "left ext 1");
        expect_line(items[1], {100, 200, 70, 200}, "left ext 2");
        expect_line(items[2], {75, 125, 75, 200}, "left dim");
        EXPECT_EQ(items[2].options.dash, (std::vector<int>{4, 3}));
        EXPECT_EQ(items[2].options.arrow, "both");
        EXPECT_EQ(items[3].options.anchor, "e");
        EXPECT_EQ(items[3].coords, (std::vector<double>{65, 162.5}));
        expect_line(items[4], {100, 125, 100, 95}, "top ext 1");
        expect_line(items[5], {200, 125, 200, 95}, "top ext 2");
        expect_line(items[6], {100, 100, 200, 100}, "top dim 1");
        EXPECT_EQ(items[7].coords, (std::vector<double>{150, 90}));
        expect_line(items[10], {200, 100, 350, 100}, "top dim 2");
        EXPECT_EQ(items[11].coords, (std::vector<double>{275, 90}));
        expect_line(items[12], {100, 125, 100, 23}, "overall ext 1");
        expect_line(items[13], {350, 125, 350, 23}, "overall ext 2");
        expect_line(items[14], {100, 28, 350, 28}, "overall dim");
        EXPECT_EQ(items[15].coords, (std::vector<double>{225, 18}));
        const bool si = std::string(units) == "SI";
        EXPECT_EQ(items[3].options.text, si ? "3.000 m" : "9.843 ft");
        EXPECT_EQ(items[7].options.text, si ? "4.000 m" : "13.123 ft");
        EXPECT_EQ(items[11].options.text, si ? "6.000 m" : "19.685 ft");
        EXPECT_EQ(items[15].options.text, si ? "10.000 m" : "32.808 ft");
        EXPECT_EQ(items[15].options.font, (draw::Font{"Segoe UI", 9, true}));
    }
}

TEST(Dimensions, TrussGetsOnlyOverallHeightAndBeamNoVertical) {
    Fixture f;
    f.view.zoom = 25;
    f.view.origin = {-100, -200};
    portal(f.dg);
    f.dg.add_node_direct(0, -6);  // a third height level
    f.dg.member_roles[1] = "truss";
    draw::draw_structure_dimensions(f.ctx);
    // Left: one vertical dimension from −6 to 0 at the near line.
    const auto texts = f.canvas.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].options.text, "6.000 m");
    EXPECT_EQ(texts[0].coords[0], 65);

    Fixture beam;
    beam.dg.add_node_direct(0, 0);
    beam.dg.add_node_direct(4, 0);
    beam.dg.add_node_direct(10, 0);
    beam.dg.append_member_direct(0, 0, 4, 0);
    beam.dg.append_member_direct(4, 0, 10, 0);
    draw::draw_structure_dimensions(beam.ctx);
    std::vector<std::string> labels;
    for (const auto& t : beam.canvas.texts()) labels.push_back(t.options.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"4.000 m", "6.000 m", "10.000 m"}));
}

TEST(Dimensions, SingleMemberAlignedAndClearOfLoads) {
    Fixture f;
    f.view.zoom = 25;
    f.view.origin = {0, 0};
    f.dg.add_node_direct(0, 0);
    f.dg.add_node_direct(5, 0);
    f.dg.append_member_direct(0, 0, 5, 0);
    f.dg.append_member_direct(5, 0, 0, 0);  // the same member reversed counts once
    draw::draw_structure_dimensions(f.ctx);
    auto& it = f.canvas.items;
    ASSERT_EQ(it.size(), 4u);
    expect_line(it[0], {0, 0, 0, -30}, "ext 1");
    expect_line(it[1], {125, 0, 125, -30}, "ext 2");
    expect_line(it[2], {0, -25, 125, -25}, "dim");
    EXPECT_EQ(it[3].coords, (std::vector<double>{62.5, -35}));
    EXPECT_EQ(it[3].options.text, "5.000 m");

    // A load box 0.6 m above the member pushes the line out by 0.6 m.
    Fixture l;
    l.view.zoom = 25;
    l.dg = f.dg;
    draw::ItemOptions load;
    load.tags = {"analysis_load"};
    l.canvas.create(ItemKind::Line, {10, -15, 110, 0}, load);
    draw::draw_structure_dimensions(l.ctx);
    expect_line(l.canvas.items[3], {0, -40, 125, -40}, "dim beyond loads");
    expect_line(l.canvas.items[1], {0, 0, 0, -45}, "ext beyond loads");
}

// Which side the single-member dimension takes: offset 1.0 and extension
// 0.2 at zoom 25 (25 and 30 px out).  The normal turns up the screen; an
// exactly vertical member gets (−1, 0), whichever end comes first.  Inclined
// members use the 3-4-5 normal (∓0.6, −0.8): 15, 20 px to the dimension
// line, 18, 24 px to the extension ends; pixels are truncated, hence the
// 1 px tolerance.
TEST(Dimensions, SingleMemberSideFollowsTheMember) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        std::vector<double> ext0, ext1, dim, text;
    };
    const Case cases[] = {
        {"vertical, drawn down", 0, 0, 0, 4, {0, 0, -30, 0}, {0, 100, -30, 100}, {-25, 0, -25, 100}, {-35, 50}},
        {"vertical, drawn up", 0, 4, 0, 0, {0, 100, -30, 100}, {0, 0, -30, 0}, {-25, 100, -25, 0}, {-35, 50}},
        // Rising to the right: the dimension on the upper left side.
        {"rising", 0, 0, 4, -3, {0, 0, -18, -24}, {100, -75, 82, -99}, {-15, -20, 85, -95}, {29, -65.5}},
        {"rising, reversed", 4, -3, 0, 0, {100, -75, 82, -99}, {0, 0, -18, -24}, {85, -95, -15, -20}, {29, -65.5}},
        // Falling to the right: the dimension on the upper right side.
        {"falling", 0, 0, 4, 3, {0, 0, 18, -24}, {100, 75, 118, 51}, {15, -20, 115, 55}, {71, 9.5}},
        {"falling, reversed", 4, 3, 0, 0, {100, 75, 118, 51}, {0, 0, 18, -24}, {115, 55, 15, -20}, {71, 9.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        draw::draw_single_member_dimension(f.ctx, c.x0, c.y0, c.x1, c.y1);
        const auto& items = f.canvas.items;
        ASSERT_EQ(items.size(), 4u);
        const std::vector<double>* expected[] = {&c.ext0, &c.ext1, &c.dim, &c.text};
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(items[k].coords.size(), expected[k]->size()) << k;
            for (std::size_t j = 0; j < items[k].coords.size(); ++j) {
                EXPECT_NEAR(items[k].coords[j], (*expected[k])[j], 1.0) << "item " << k << " coordinate " << j;
            }
        }
        EXPECT_EQ(items[3].options.text, c.name[0] == 'v' ? "4.000 m" : "5.000 m");
        EXPECT_FALSE(items[3].options.angle.has_value());  // the text stays horizontal
    }
}

// Joints 1e17 m and more apart at zoom 25 map beyond ±2^62 pixels and are
// clamped there; labels placed from two clamped points must land between
// them, not at a wrapped-around place.
TEST(Dimensions, FarApartJointsKeepLabelsInPlace) {
    constexpr double edge = 4611686018427387904.0;  // 2^62
    // One member, both ends clamped to x = 2^62: the label is at x = 2^62,
    // 10 px beyond the dimension line at y = −25.
    Fixture one;
    one.dg.add_node_direct(2e17, 0);
    one.dg.add_node_direct(4e17, 0);
    one.dg.append_member_direct(2e17, 0, 4e17, 0);
    draw::draw_structure_dimensions(one.ctx);
    ASSERT_EQ(one.canvas.texts().size(), 1u);
    EXPECT_EQ(one.canvas.texts()[0].coords, (std::vector<double>{edge, -35}));

    // A frame whose joints all clamp to (2^62, 2^62): every label there.
    Fixture frame;
    const double pts[][2] = {{2e17, 2e17}, {2e17, 3e17}, {3e17, 3e17}};
    for (const auto& p : pts) frame.dg.add_node_direct(p[0], p[1]);
    frame.dg.append_member_direct(2e17, 2e17, 2e17, 3e17);
    frame.dg.append_member_direct(2e17, 3e17, 3e17, 3e17);
    draw::draw_structure_dimensions(frame.ctx);
    ASSERT_EQ(frame.canvas.texts().size(), 2u);
    for (const auto& t : frame.canvas.texts()) EXPECT_EQ(t.coords, (std::vector<double>{edge, edge}));

    // A diagonal from (−2^62, −2^62) to (2^62, 2^62): the property label
    // sits 11 px off the middle (0, 0) at −45°.
    Fixture diag;
    diag.view.zoom = 1;
    diag.dg.append_member_direct(-5e18, -5e18, 5e18, 5e18);
    diag.ctx.property_label = [](draw::Id) { return std::string("IPE 200"); };
    draw::draw_property_labels(diag.ctx);
    ASSERT_EQ(diag.canvas.items.size(), 1u);
    EXPECT_NEAR(*diag.canvas.items[0].options.angle, -45, 1e-9);
    EXPECT_NEAR(diag.canvas.items[0].coords[0], -11 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(diag.canvas.items[0].coords[1], 11 / std::sqrt(2.0), 1e-9);

    // A truss bar from (−2^62, 2^62) to (2^62, −2^62) on the screen: the
    // screen vector (2^63, −2^63) has the normal (1, 1)/√2, so the label
    // sits 13 px from the middle (0, 0) along it.
    Fixture truss;
    truss.dg.add_node_direct(-4e17, 3e17);
    truss.dg.add_node_direct(4e17, -3e17);
    truss.dg.append_member_direct(-4e17, 3e17, 4e17, -3e17);
    truss.dg.member_roles[1] = "truss";
    draw::draw_truss_member_angles(truss.ctx);
    ASSERT_EQ(truss.canvas.texts().size(), 1u);
    EXPECT_EQ(truss.canvas.texts()[0].options.text, "Angle=36.9 deg");
    EXPECT_NEAR(truss.canvas.texts()[0].coords[0], 13 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(truss.canvas.texts()[0].coords[1], 13 / std::sqrt(2.0), 1e-9);
}

// A dimension's number keeps inside the canvas where its line shows on
// it.  The frame of WorkedExampleInSiAndUs with a third level (joints at
// x 0, 4, 10 and y 0, −3, −6), at zoom 25: offset 25 px, the overall
// dimension 72 px farther out.  At the number's usual side it would cross
// the edge; it takes the other side of its line, between the overall line
// and the chain, where that is free, and else slides in over its line.
TEST(Dimensions, NumbersKeepInsideTheCanvas) {
    struct Case {
        const char* name;
        std::array<double, 2> origin;
        std::string text;           // the overall dimension's number
        bool vertical;
        bool taken;                 // a label stands at the number's other side
        std::array<double, 2> at;   // the middle of its box
    };
    const Case cases[] = {
        // The overall height's line at x = 3: its number right of it.
        {"height at the left edge", {-100, -200}, "6.000 m", true, false, {37.5, 125}},
        {"height at the left edge, right side taken", {-100, -200}, "6.000 m", true, true, {26.5, 125}},
        // The overall width's line at y = 4: its number below it.
        {"width at the top edge", {-100, -251}, "10.000 m", false, false, {225, 14}},
        {"width at the top edge, below taken", {-100, -251}, "10.000 m", false, true, {225, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.view.zoom = 25;
        f.view.origin = c.origin;
        f.view.dimension_offset_world = 1.0;
        f.view.dimension_ext_world = 0.1;
        portal(f.dg);
        f.dg.add_node_direct(0, -6);
        if (c.taken) {
            draw::ItemOptions o;
            o.tags = {"analysis_load_label"};
            o.text = "5 kN";
            f.canvas.create(ItemKind::Text, c.vertical ? std::vector<double>{37, 125} : std::vector<double>{225, 14}, o);
        }
        draw::draw_structure_dimensions(f.ctx);
        const auto texts = f.canvas.texts();
        const auto it = std::find_if(texts.begin(), texts.end(), [&](const RecordedItem& t) {
            return t.options.text == c.text && t.has_tag("dimension") && (t.options.anchor == "e") == c.vertical;
        });
        ASSERT_NE(it, texts.end());
        const draw::Box b = test_support::item_box(it->kind, it->coords, it->options);
        EXPECT_TRUE(b[0] >= 0 && b[1] >= 0 && b[2] <= 1000 && b[3] <= 600)
            << "box " << b[0] << ", " << b[1] << ", " << b[2] << ", " << b[3];
        EXPECT_NEAR((b[0] + b[2]) / 2, c.at[0], 0.5);
        EXPECT_NEAR((b[1] + b[3]) / 2, c.at[1], 0.5);
        // Over no other text where the other side is free.
        if (!c.taken)
            for (const auto& t : texts)
                if (&t != &*it) {
                    const draw::Box o = test_support::item_box(t.kind, t.coords, t.options);
                    EXPECT_FALSE(b[0] < o[2] && o[0] < b[2] && b[1] < o[3] && o[1] < b[3]) << t.options.text;
                }
    }
}

TEST(Levels, MeanOfMergedValues) {
    EXPECT_EQ(draw::dimension_levels({4, 0, 0.3, 10}, 0.32), (std::vector<double>{0.15, 4, 10}));
    EXPECT_EQ(draw::dimension_levels({0, 0.32}, 0.32), (std::vector<double>{0.16}));
    EXPECT_EQ(draw::dimension_levels({}, 1), std::vector<double>{});
}

TEST(AngleLabels, OneLabelPerInclination) {
    Fixture f;
    f.view.zoom = 25;
    f.view.origin = {-100, -200};
    f.dg.add_node_direct(0, 0);
    f.dg.add_node_direct(4, -3);
    f.dg.add_node_direct(8, 0);
    f.dg.append_member_direct(0, 0, 4, -3);
    f.dg.append_member_direct(8, 0, 4, -3);
    f.dg.append_member_direct(0, 0, 8, 0);
    for (draw::Id id : {1, 2, 3}) f.dg.member_roles[id] = "truss";
    draw::draw_truss_member_angles(f.ctx);
    const auto texts = f.canvas.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].options.text, "Angle=36.9 deg");
    // Anchor (150, 162.5); normal of the screen vector (100, −75) is (0.6, 0.8),
    // reversed by the centre rule (the label goes outside the triangle).
    EXPECT_NEAR(texts[0].coords[0], 150 - 13 * 0.6, 1e-9);
    EXPECT_NEAR(texts[0].coords[1], 162.5 - 13 * 0.8, 1e-9);
    EXPECT_TRUE(texts[0].has_tag("angle:36.9"));
    // The box sits directly under the text, filled with the canvas colour.
    const auto& items = f.canvas.items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, ItemKind::Rectangle);
    EXPECT_EQ(items[0].options.fill, "#0b1220");
    EXPECT_EQ(draw::angle_label_at(f.canvas, texts[0].coords[0], texts[0].coords[1]), "36.9");
    EXPECT_FALSE(draw::angle_label_at(f.canvas, 0, 0).has_value());
}

TEST(AngleLabels, NearlyVerticalAndOffsetsWithLeader) {
    Fixture f;
    f.dg.add_node_direct(0, 0);
    f.dg.append_member_direct(0, 0, 1e-6, 1);
    f.dg.member_roles[1] = "web";
    f.dg.angle_label_offsets.emplace();
    (*f.dg.angle_label_offsets)["90.0"] = {6, 1};
    draw::draw_truss_member_angles(f.ctx);
    ASSERT_FALSE(f.canvas.texts().empty());
    EXPECT_EQ(f.canvas.texts()[0].options.text, "Angle=90.0 deg");
    EXPECT_EQ(of_kind(f.canvas.items, ItemKind::Line).size(), 1u);  // leader: √37 > 6
    Fixture g;
    g.dg = f.dg;
    (*g.dg.angle_label_offsets)["90.0"] = {6, 0};
    draw::draw_truss_member_angles(g.ctx);
    EXPECT_TRUE(of_kind(g.canvas.items, ItemKind::Line).empty());
}

TEST(PropertyLabels, TextFollowsTheMember) {
    struct Case {
        double x1, y1, angle, ox, oy;
    };
    // Zoom 1: screen vector equals the drawing vector.
    const Case cases[] = {{100, -100, 45, 7.7781745930520225, 7.7781745930520225},
                          {100, 100, -45, -7.7781745930520225, 7.7781745930520225},
                          {0, 100, 90, 11, 0},
                          {-100, 0, 0, 0, 11}};
    for (const auto& c : cases) {
        Fixture f;
        f.view.zoom = 1;
        f.dg.append_member_direct(0, 0, c.x1, c.y1);
        f.ctx.property_label = [](draw::Id) { return std::string("IPE 200 \u00b7 Steel"); };
        draw::draw_property_labels(f.ctx);
        ASSERT_EQ(f.canvas.items.size(), 1u);
        const auto& t = f.canvas.items[0];
        EXPECT_NEAR(*t.options.angle, c.angle, 1e-9);
        EXPECT_NEAR(t.coords[0], c.x1 / 2 + c.ox, 1e-9);
        EXPECT_NEAR(t.coords[1], c.y1 / 2 + c.oy, 1e-9);
        EXPECT_TRUE(t.has_tag("property-label"));
    }
}

TEST(SupportGlyphs, CountsAndCoordinates) {
    RecordingCanvas c;
    draw::draw_support_glyph(c, 25, "#e5e7eb", 100, 100, "Fixed", 90);
    ASSERT_EQ(c.items.size(), 14u);  // 13 glyph items and the direction line
    expect_line(c.items[0], {100, 100, 100, 116}, "stem");
    EXPECT_EQ(c.items[0].options.width, 2.0);
    expect_line(c.items[1], {112, 116, 88, 116}, "bar");
    expect_line(c.items[2], {112, 116, 113.76776695296637, 114.23223304703363}, "first stroke");
    expect_line(c.items[13], {100, 100, 100, 86}, "direction");
    c.items.clear();
    draw::draw_support_glyph(c, 25, "#e5e7eb", 100, 100, "Fixed", 0);
    expect_line(c.items[0], {100, 100, 84, 100}, "stem at 0");
    expect_line(c.items[1], {84, 112, 84, 88}, "bar at 0");

    c.items.clear();
    draw::draw_support_glyph(c, 25, "#e5e7eb", 100, 100, "Hinge", 90);
    ASSERT_EQ(c.items.size(), 13u);
    EXPECT_EQ(c.items[0].kind, ItemKind::Polygon);
    const std::vector<double> tri{100, 100, 91, 112, 109, 112};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(c.items[0].coords[k], tri[k], 1e-9);
    EXPECT_EQ(c.items[0].options.fill, "");
    EXPECT_EQ(c.items[1].coords, (std::vector<double>{98.2, 98.2, 101.8, 101.8}));
    expect_line(c.items[2], {90.1, 114.5, 109.9, 114.5}, "ground");
    EXPECT_NEAR(c.items[4].coords[0], 92.575, 1e-9);

    c.items.clear();
    draw::draw_support_glyph(c, 25, "#e5e7eb", 100, 100, "Roller", 90);
    ASSERT_EQ(c.items.size(), 6u);
    const std::vector<double> rtri{100, 100, 109, 113, 91, 113};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(c.items[0].coords[k], rtri[k], 1e-9);
    const double centres[][2] = {{104.84, 114.1}, {100, 114.1}, {95.16, 114.1}};
    for (int k = 0; k < 3; ++k) {
        const auto& w = c.items[2 + k].coords;
        EXPECT_NEAR((w[0] + w[2]) / 2, centres[k][0], 1e-9);
        EXPECT_NEAR((w[1] + w[3]) / 2, centres[k][1], 1e-9);
        EXPECT_NEAR(w[2] - w[0], 4.4, 1e-9);
    }

    c.items.clear();
    draw::draw_support_glyph(c, 25, "#e5e7eb", 100, 100, "Link", 90);
    ASSERT_EQ(c.items.size(), 4u);
    expect_line(c.items[0], {100, 100, 100, 123}, "link");
    EXPECT_EQ(c.items[2].options.text, "L");
    EXPECT_NEAR(c.items[2].coords[1], 113, 1e-9);

    // Size: zoom 20 → 8, 10 → 5 (lower bound), 100 → 10.
    for (const auto& [zoom, sz] : {std::pair{20.0, 8.0}, std::pair{10.0, 5.0}, std::pair{100.0, 10.0}}) {
        c.items.clear();
        draw::draw_support_glyph(c, zoom, "#fff", 0, 0, "Fixed", 0);
        EXPECT_NEAR(c.items[0].coords[2], -1.6 * sz, 1e-9) << zoom;
    }
}

// The glyph is the one of the kind the model reads from the name: a
// "Pinned" the model holds as a pin is never drawn as a fixed support.
TEST(SupportGlyphs, DrawTheKindTheModelReads) {
    const auto glyph = [](const std::string& type) {
        RecordingCanvas c;
        draw::draw_support_glyph(c, 25, "#fff", 100, 100, type, 60);
        std::vector<std::pair<ItemKind, std::vector<double>>> shape;
        for (const auto& item : c.items) shape.emplace_back(item.kind, item.coords);
        return shape;
    };
    for (const auto& [name, drawn_as] :
         std::vector<std::pair<std::string, std::string>>{{"Pinned", "Hinge"}, {"pinned", "Hinge"},
                                                          {"Hinged", "Hinge"}, {" PIN ", "Hinge"},
                                                          {"Magnet", "Roller"}, {"Spring", "Roller"},
                                                          {"fixed ", "Fixed"}, {"CABLE", "Cable"}}) {
        EXPECT_EQ(glyph(name), glyph(drawn_as)) << name;
        EXPECT_EQ(draw::support_glyph_extent(25, 100, 100, name, 60, true),
                  draw::support_glyph_extent(25, 100, 100, drawn_as, 60, true))
            << name;
    }
}

TEST(RenderPass, SizesNamesAndReleases) {
    struct Case {
        double zoom, band, joint;
    };
    for (const auto& c : {Case{25, 4, 8}, Case{1, 1.2, 2}, Case{0.05, 0.4, 2}, Case{2.5, 3, 4}, Case{5, 4, 6},
                          Case{6, 4, 8}}) {
        Fixture f;
        f.view.zoom = c.zoom;
        f.dg.add_node_direct(0, 0);
        f.dg.add_node_direct(40, 0);
        f.dg.append_member_direct(0, 0, 40, 0);
        f.view.letter_labels = false;
        draw::render(f.ctx);
        const auto& band = f.canvas.items[0];
        EXPECT_NEAR(band.coords[1] - band.coords[3], -c.band, 1e-9) << c.zoom;
        const auto rects = of_kind(f.canvas.items, ItemKind::Rectangle);
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].coords[2] - rects[0].coords[0], c.joint) << c.zoom;
    }
    Fixture f;
    f.view.zoom = 25;
    f.dg.add_node_direct(0, 0);
    f.dg.add_node_direct(4, 0);
    f.dg.add_node_direct(12, 0);
    f.dg.append_member_direct(0, 0, 4, 0);
    f.dg.member_releases[1] = {true, true};
    f.dg.supports.push_back({1, "Hinge", 90});
    f.dg.supports.push_back({99, "Fixed", 90});  // no joint: skipped
    f.dg.sel_members.insert(1);
    f.view.show_member_labels = true;
    f.view.letter_labels = false;
    draw::ItemOptions grid;
    grid.tags = {"grid"};
    f.canvas.create(ItemKind::Line, {0, 0, 1, 1}, grid);
    draw::render(f.ctx);
    EXPECT_EQ(f.canvas.with_tag("grid").size(), 1u);
    EXPECT_EQ(f.canvas.items[1].options.fill, "#2563eb");
    EXPECT_EQ(f.canvas.items[1].options.outline, "#bfdbfe");
    const auto markers = f.canvas.with_tag("member-release");
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].coords, (std::vector<double>{3, -4, 11, 4}));
    EXPECT_EQ(markers[1].coords, (std::vector<double>{89, -4, 97, 4}));
    std::vector<std::string> names;
    for (const auto& t : f.canvas.texts()) names.push_back(t.options.text);
    EXPECT_EQ(names, (std::vector<std::string>{"M1", "N1", "N2", "N3"}));
    // Letters replace the names where the drawing can be lettered.
    f.ctx.letters = draw::make_letter_labels(f.dg);
    f.view.letter_labels = true;
    draw::render(f.ctx);
    names.clear();
    for (const auto& t : f.canvas.texts()) names.push_back(t.options.text);
    // The joint no member reaches takes the next letter.
    EXPECT_EQ(names, (std::vector<std::string>{"AB", "A", "B", "C"}));
    EXPECT_EQ(f.canvas.with_tag("joint_name").size(), 3u);
    // A second pass leaves the same picture.
    const auto before = f.canvas.items.size();
    draw::render(f.ctx);
    EXPECT_EQ(f.canvas.items.size(), before);
}

}  // namespace

namespace {

TEST(OverlayView, GridAxesCrosshairPreviewAndSnap) {
    RecordingCanvas c;
    c.canvas_size = {100, 60};
    draw::CanvasView view(c, [](double wx, double wy) { return std::array<double, 2>{80 + wx * 60, 520 - wy * 60}; });
    view.apply_view(60, {-10, 80});
    view.draw_grid();
    // Minor spacing 30: x from −10 mod 30 = 20: 20, 50, 80; y from 80 mod 30 = 20: 20, 50.
    std::vector<std::pair<double, std::string>> vertical;
    for (const auto& it : c.items) {
        if (it.kind == ItemKind::Line && it.coords[0] == it.coords[2] && it.coords[1] == 0 && !it.options.width) {
            vertical.emplace_back(it.coords[0], *it.options.fill);
        }
    }
    EXPECT_EQ(vertical, (std::vector<std::pair<double, std::string>>{
                            {20, "#283347"}, {50, "#36445e"}, {80, "#283347"}}));
    ASSERT_EQ(c.items.size(), 3u + 2u + 4u);
    EXPECT_EQ(c.items[7].options.text, "+X ->");
    EXPECT_EQ(c.items[7].coords, (std::vector<double>{110, 510}));
    view.draw_grid();  // drawing again replaces it
    EXPECT_EQ(c.items.size(), 9u);

    view.draw_crosshair(30, 30, 50);
    const auto cross = c.with_tag("crosshair");
    ASSERT_EQ(cross.size(), 2u);
    EXPECT_EQ(cross[0].coords, (std::vector<double>{5, 30, 55, 30}));
    EXPECT_EQ(cross[1].coords, (std::vector<double>{30, 15, 30, 45}));
    view.draw_preview_line({0, 0}, {1, 1});
    EXPECT_EQ(c.with_tag("preview")[0].coords, (std::vector<double>{80, 520, 140, 460}));
    view.set_theme({{"snap", "#ffffff"}});
    view.draw_snap_marker(0, 0);
    EXPECT_EQ(c.with_tag("snap")[0].options.outline, "#ffffff");
    EXPECT_EQ(draw::CanvasView::default_theme().at("snap"), "#f59e0b");
}

}  // namespace

namespace {

// Joint names that would overlap at the current zoom thin out: the names
// drawn never overlap nor stand over another joint, a lone selected joint
// keeps its name, and zoomed in every joint is named again.  With every
// joint selected (Select all on a large model) the names thin out as they
// do with none: a selected name may stand over joints not selected only.
TEST(JointNames, ThinOutWhereTheyWouldOverlap) {
    const struct {
        double zoom;
        bool all_selected;
        bool all_named;
    } cases[] = {{4.0, false, false}, {12.0, false, false}, {60.0, false, true},
                 {4.0, true, false},  {12.0, true, false},  {60.0, true, true}};
    for (const auto& c : cases) {
        const std::string at = std::to_string(c.zoom) + (c.all_selected ? " (all selected)" : "");
        Fixture f;
        f.view.zoom = c.zoom;
        f.view.origin = {-40, -300};
        // A 12 × 4 grid of joints 1 m apart, the names N1…N48.
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 12; ++i) f.dg.add_node_direct(double(i), -double(j));
        f.dg.sel_nodes = {30};
        if (c.all_selected)
            for (const auto& n : f.dg.nodes) f.dg.sel_nodes.insert(n.id);
        draw::render(f.ctx);
        const auto names = f.canvas.with_tag("joint_name");
        std::vector<draw::Box> boxes;
        bool selected_named = false;
        for (const auto& n : names) {
            boxes.push_back(*f.canvas.bbox(std::to_string(n.id)));
            selected_named = selected_named || n.options.text == "N30";
        }
        EXPECT_EQ(names.size() == 48, c.all_named) << at << ": " << names.size() << " names";
        EXPECT_FALSE(names.empty()) << at;
        if (!c.all_selected) {
            EXPECT_TRUE(selected_named) << at;
        }
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) {
                const auto &a = boxes[i], &b = boxes[j];
                EXPECT_FALSE(a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3])
                    << at << ": " << names[i].options.text << " over " << names[j].options.text;
            }
        // No name stands over another joint than its own (it would read as
        // that one's), the lone selected one's aside.
        for (const auto& n : names) {
            if (n.options.text == "N30" && !c.all_selected) continue;
            const auto b = *f.canvas.bbox(std::to_string(n.id));
            int inside = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 12; ++i) {
                    const double x = (double(i) * c.zoom) + 40.0, y = (-double(j) * c.zoom) + 300.0;
                    inside += x >= b[0] - 2.0 && x <= b[2] + 2.0 && y >= b[1] - 2.0 && y <= b[3] + 2.0;
                }
            EXPECT_EQ(inside, 0) << at << ": " << n.options.text << " over another joint";
        }
        // Every joint keeps its square.
        std::size_t squares = 0;
        for (const auto& it : f.canvas.items) squares += it.kind == ItemKind::Rectangle;
        EXPECT_EQ(squares, 48u) << at;
    }
}

}  // namespace

namespace {

// Relative luminances by the sRGB formula: #e5e7eb 0.80, #1f2937 0.022,
// #ef4444 0.23, #0b1220 0.006, white 1.
TEST(Contrast, ColoursThatVanishOnTheBackgroundAreReplaced) {
    const struct {
        const char *color, *background, *expected;
    } cases[] = {
        {"#e5e7eb", "#ffffff", "#1f2937"},  // ratio 1.24
        {"#e5e7eb", "white", "#1f2937"},
        {"#E5E7EB", "#FFFFFFFFFFFF", "#1f2937"},
        {"#e5e7eb", "#0b1220", "#e5e7eb"},  // 15.3: kept
        {"#ef4444", "#ffffff", "#ef4444"},  // 3.76: kept
        {"#fff", "#f8fafc", "#1f2937"},
        {"#111827", "black", "#e5e7eb"},
        {"#1f2937", "#111827", "#e5e7eb"},
        {"red", "#ffffff", "red"},          // a name not read: kept
        {"#e5e7eb", "", "#e5e7eb"},
        {"#e5e7ez", "#ffffff", "#e5e7ez"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(draw::contrasting_color(c.color, c.background), c.expected) << c.color << " on " << c.background;
}

// On a white canvas the supports and joint names are drawn dark; on the
// dark default they keep their light grey.
TEST(Contrast, SupportsAndNamesStandOutFromAWhiteCanvas) {
    for (const char* bg : {"#ffffff", "#0b1220"}) {
        Fixture f;
        f.canvas.background = bg;
        f.view.origin = {-100, -200};
        f.dg.add_node_direct(0, 0);
        f.dg.add_node_direct(4, 0);
        f.dg.append_member_direct(0, 0, 4, 0);
        f.dg.supports.push_back({1, "Fixed", 90});
        f.dg.supports.push_back({2, "Roller", 90});
        draw::render(f.ctx);
        const std::string want = std::string(bg) == "#ffffff" ? "#1f2937" : "#e5e7eb";
        int support_items = 0;
        for (const auto& it : f.canvas.items) {
            if (it.has_tag("joint_name")) { EXPECT_EQ(it.options.fill, want) << bg; }
            if (it.options.fill == draw::SUPPORT_COLOR || it.options.outline == draw::SUPPORT_COLOR ||
                it.options.fill == std::string("#1f2937") || it.options.outline == std::string("#1f2937"))
                ++support_items;
            if (std::string(bg) == "#ffffff") {
                EXPECT_NE(it.options.fill.value_or(""), draw::SUPPORT_COLOR) << "an item vanishes on white";
                EXPECT_NE(it.options.outline.value_or(""), draw::SUPPORT_COLOR) << "an item vanishes on white";
            }
        }
        EXPECT_GT(support_items, 10) << bg;
    }
}

}  // namespace

namespace {

// The items as a person sees them: kind, place and options, bottom first.
std::vector<std::tuple<ItemKind, std::vector<double>, draw::ItemOptions>> seen(const RecordingCanvas& c) {
    std::vector<std::tuple<ItemKind, std::vector<double>, draw::ItemOptions>> out;
    for (const auto& it : c.items) out.emplace_back(it.kind, it.coords, it.options);
    return out;
}

std::vector<long long> ids_of(const RecordingCanvas& c, std::string_view tag) {
    std::vector<long long> out;
    for (const auto& it : c.items)
        if (it.has_tag(std::string(tag))) out.push_back(it.id);
    return out;
}

// On a canvas that changes items in place, the next pass keeps the bands
// and marks and changes them where they stand (a zoom, a pan, a selection,
// Select all shown by recolouring); where something of a member is drawn
// between two bands (names, release markers) it draws anew.  Either way
// the canvas looks as a pass on a clean canvas leaves it.
TEST(RenderPass, KeepsTheBandsAndMarksOfTheLastPass) {
    draw::DrawingStore dg;
    portal(dg);
    dg.supports.push_back({1, "fixed", 90.0});
    draw::ViewState view;
    view.zoom = 40.0;
    view.origin = {-100.0, -300.0};
    test_support::UpdatingCanvas kept;
    kept.counted = std::string(draw::MEMBER_BAND_TAG);
    draw::StructureMemo memo;
    const auto pass = [&](RecordingCanvas& canvas, draw::StructureMemo* m) {
        draw::RenderContext ctx{dg, view, canvas, "SI", draw::make_letter_labels(dg), {}, m};
        draw::render(ctx);
    };
    pass(kept, &memo);
    const struct {
        const char* what;
        std::function<void()> change;
        bool keeps;
    } changes[] = {
        {"nothing", [] {}, true},
        {"zoom", [&] { view.zoom = 55.0; }, true},
        {"pan", [&] { view.origin[0] += 30.0; }, true},
        {"a member and a joint selected", [&] {
             dg.sel_members = {2};
             dg.sel_nodes = {3};
         },
         true},
        {"all shown selected, then the selection cleared", [&] {
             dg.sel_members.clear();
             dg.sel_nodes.clear();
             draw::RenderContext ctx{dg, view, kept, "SI", std::nullopt, {}, &memo};
             ASSERT_TRUE(draw::show_all_selected(ctx));
         },
         true},
        {"member names", [&] { view.show_member_labels = true; }, false},
        {"names off again", [&] { view.show_member_labels = false; }, false},
        {"a release", [&] { dg.member_releases[2] = {true, false}; }, false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const auto bands = ids_of(kept, draw::MEMBER_BAND_TAG), marks = ids_of(kept, draw::JOINT_MARK_TAG);
        const std::size_t created = kept.created;
        c.change();
        RecordingCanvas fresh;
        pass(fresh, nullptr);
        pass(kept, &memo);
        EXPECT_EQ(seen(kept), seen(fresh));
        ASSERT_EQ(ids_of(kept, draw::MEMBER_BAND_TAG).size(), dg.members.size());
        if (c.keeps) {
            EXPECT_EQ(ids_of(kept, draw::MEMBER_BAND_TAG), bands);
            EXPECT_EQ(ids_of(kept, draw::JOINT_MARK_TAG), marks);
            EXPECT_EQ(kept.created, created);
        } else {
            EXPECT_EQ(kept.created, created + dg.members.size());
        }
    }
}

}  // namespace
