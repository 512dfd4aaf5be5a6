// The load overlays' labels on a recording canvas: the steps of their
// placement, whose load a label reads as, their places beside their arrows
// and inside the canvas, the labels left out for room and counted, and the
// largest predefined frame with every member loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "core/ordered_map.hpp"
#include "draw/hit_test.hpp"
#include "draw/load_overlays.hpp"
#include "draw/render.hpp"
#include "draw/template_insert.hpp"
#include "load_overlay_fixture.hpp"
#include "support/indexed_canvas.hpp"

namespace {

using namespace load_overlay_fixture;

TEST(LoadOverlays, LabelPlacement) {
    using Shifts = std::vector<std::optional<double>>;
    const draw::Box b{0, 0, 70, 12};  // h + 2 = 14
    // Same anchor: stays, up, down, up two.
    EXPECT_EQ(draw::place_labels({}, {b, b, b, b}, {}), (Shifts{0, -14, 14, -28}));
    // Side by side: a 2 px gap is free, 1 px is not.
    EXPECT_EQ(draw::place_labels({{0, 0, 70, 12}}, {{72, 0, 142, 12}}, {}), (Shifts{0}));
    EXPECT_EQ(draw::place_labels({{0, 0, 70, 12}}, {{71, 0, 141, 12}}, {}), (Shifts{-14}));
    // Touching vertically is free.
    EXPECT_EQ(draw::place_labels({{0, 0, 70, 12}}, {{0, 12, 70, 24}}, {}), (Shifts{0}));
    // A member through the label moves it up one step.
    EXPECT_EQ(draw::place_labels({}, {b}, {{{-100, 6, 100, 6}}}), (Shifts{-14}));
    // The backing's margin counts: 2 px beside, 1 px above.
    EXPECT_TRUE(draw::box_hits_segments({-2, -1, 72, 13}, {{{72, -50, 72, 50}}}));
    EXPECT_TRUE(draw::box_hits_segments({-2, -1, 72, 13}, {{{-100, -1, 100, -1}}}));
    EXPECT_FALSE(draw::box_hits_segments({-2, -1, 72, 13}, {{{73, -50, 73, 50}}}));
    // Nowhere free within eight steps: the label is left out; the eighth
    // step up is still tried.
    std::vector<draw::Box> wall;
    for (int k = -8; k <= 8; ++k) wall.push_back({0, 14.0 * k, 70, 14.0 * k + 12});
    EXPECT_EQ(draw::place_labels(wall, {b}, {}), (Shifts{std::nullopt}));
    wall.erase(wall.begin());
    EXPECT_EQ(draw::place_labels(wall, {b}, {}), (Shifts{-112}));
}

// A label 70 × 12 px at (0, 0) under a row of vertical marks: it reads as
// its load's only where every other load's mark is clearly farther off
// than its own, or is drawn over its own (two loads at one place).
TEST(LoadOverlays, ALabelReadsAsItsOwnLoadsOnlyWhereNoOtherLoadIsAboutAsNear) {
    const draw::Box box{0, 0, 70, 12};
    const struct {
        const char* what;
        draw::Segment own, other;
        bool reads;
    } cases[] = {
        {"own above its middle, the other far off", {35, -40, 35, -5}, {200, -40, 200, -5}, true},
        // A wide label under two columns' feet: 5 px from each.
        {"two columns' feet above it alike", {10, -40, 10, -5}, {60, -40, 60, -5}, false},
        {"the other 1 px farther", {10, -40, 10, -5}, {60, -40, 60, -6}, false},
        {"the other a clear 4 px farther", {10, -40, 10, -5}, {60, -40, 60, -9}, true},
        {"the other nearer", {10, -40, 10, -8}, {60, -40, 60, -5}, false},
        // 20 px off: the other must be 5 px farther still.
        {"far off, the other 4 px farther", {35, -60, 35, -20}, {60, -60, 60, -24}, false},
        {"far off, the other 6 px farther", {35, -60, 35, -20}, {60, -60, 60, -26}, true},
        {"out of reach", {35, -80, 35, -30}, {500, 0, 500, 10}, false},
        {"the other drawn over its own", {35, -40, 35, -5}, {35, -30, 35, -5}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(draw::reads_as_own(box, {c.own}, {c.other}), c.reads) << c.what;
    EXPECT_EQ(draw::label_clearance(4.0), 3.0);
    EXPECT_EQ(draw::label_clearance(20.0), 5.0);
}

TEST(LoadOverlays, AJointLoadsLabelLiesBeyondItsArrowInEveryDirection) {
    // A 10 kN arrow is 33 px long: a label centred past its tail, as on a
    // vertical arrow, would cover a horizontal one's whole shaft.
    const struct {
        const char* axis;
        std::optional<double> angle;
    } cases[] = {{"right", std::nullopt}, {"left", std::nullopt}, {"down", std::nullopt}, {"up", std::nullopt},
                 {"down", 30.0},          {"down", 150.0},        {"down", 225.0},        {"down", 315.0}};
    for (const auto& c : cases) {
        Fixture f;
        f.dg.nodes = {{1, 4.0, 4.0}};
        auto l = point_on_node(1, 1, 10.0, c.axis);
        l->angle_global_deg = c.angle;
        f.library = {l};
        f.run();
        const auto lines = f.of(1, ItemKind::Line);
        const auto texts = f.of(1, ItemKind::Text);
        ASSERT_EQ(lines.size(), 1u) << c.axis;
        ASSERT_EQ(texts.size(), 1u) << c.axis;
        const auto box = f.canvas.bbox(std::to_string(texts[0].id));
        ASSERT_TRUE(box) << c.axis;
        const auto& a = lines[0].coords;
        EXPECT_FALSE(draw::box_hits_segments(*box, {{{a[0], a[1], a[2], a[3]}}}))
            << c.axis << " " << c.angle.value_or(-1) << ": the label lies over its arrow";
        // ... and beside the tail: its nearest corner within a few pixels.
        const double gap_x = std::max({(*box)[0] - a[0], a[0] - (*box)[2], 0.0});
        const double gap_y = std::max({(*box)[1] - a[1], a[1] - (*box)[3], 0.0});
        EXPECT_LT(std::hypot(gap_x, gap_y), 12.0) << c.axis << " " << c.angle.value_or(-1);
    }
}

TEST(LoadOverlays, LabelsMovedOnCanvasAndBacked) {
    Fixture f;
    f.canvas.canvas_size = {0, 0};  // no canvas edge: the steps alone
    f.dg.nodes = {{1, 4.0, 4.0}};
    f.library = {point_on_node(1, 1, 100), point_on_node(2, 1, 100)};
    f.run();
    const auto l1 = f.of(1, ItemKind::Text), l2 = f.of(2, ItemKind::Text);
    ASSERT_EQ(l1.size(), 1u);
    ASSERT_EQ(l2.size(), 1u);
    // Their arrows side by side, 20 px apart about the joint (100, 100),
    // each label beside its tail (100 − 74) on its outer side.
    EXPECT_NEAR(l1[0].coords[0], 110 + 4, 1e-9);
    EXPECT_NEAR(l1[0].coords[1], 100 - 74, 1e-9);
    EXPECT_EQ(l1[0].options.anchor, std::optional<std::string>("w"));
    EXPECT_NEAR(l2[0].coords[0], 90 - 4, 1e-9);
    EXPECT_NEAR(l2[0].coords[1], 100 - 74, 1e-9);
    EXPECT_EQ(l2[0].options.anchor, std::optional<std::string>("e"));
    // Each label has a backing with its tags right below it, on top.
    const auto& items = f.canvas.items;
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[items.size() - 2].kind, ItemKind::Rectangle);
    // (The labels are placed left to right: load 1's, on the right, last.)
    EXPECT_EQ(items[items.size() - 2].options.tags, (std::vector<std::string>{"analysis_load", "load_1"}));
    EXPECT_EQ(items.back().id, l1[0].id);
}

// The labels of loads drawn near each edge of a 1000 × 600 canvas lie
// wholly inside it with their backing, off their own arrows.
TEST(LoadOverlays, LabelsAtTheCanvasEdgeAreKeptInside) {
    const struct {
        double x, y;  // joint, metres (25 px each)
        const char* axis;
    } cases[] = {{0.4, 12.0, "right"}, {39.6, 12.0, "left"}, {20.0, 0.4, "down"}, {20.0, 23.6, "up"},
                 {39.8, 0.2, "down"},  {0.2, 23.8, "up"}};
    for (const auto& c : cases) {
        Fixture f;
        f.dg.nodes = {{1, c.x, c.y}};
        f.library = {point_on_node(1, 1, 20.0, c.axis)};
        f.run();
        const auto texts = f.of(1, ItemKind::Text);
        const auto lines = f.of(1, ItemKind::Line);
        ASSERT_EQ(texts.size(), 1u) << c.axis;
        ASSERT_EQ(lines.size(), 1u) << c.axis;
        const auto box = f.canvas.bbox(std::to_string(texts[0].id));
        ASSERT_TRUE(box);
        EXPECT_GE((*box)[0] - 2, 0.0) << c.x << " " << c.y << " " << c.axis;
        EXPECT_GE((*box)[1] - 1, 0.0) << c.x << " " << c.y << " " << c.axis;
        EXPECT_LE((*box)[2] + 2, 1000.0) << c.x << " " << c.y << " " << c.axis;
        EXPECT_LE((*box)[3] + 1, 600.0) << c.x << " " << c.y << " " << c.axis;
        const auto& a = lines[0].coords;
        EXPECT_FALSE(draw::box_hits_segments(*box, {{{a[0], a[1], a[2], a[3]}}})) << c.axis;
    }
}

// Twenty loads at one joint: the labels that find no free place within the
// bounded search are left out, and a note on the canvas counts them.
TEST(LoadOverlays, LabelsWithoutRoomAreLeftOutAndCounted) {
    Fixture f;
    f.dg.nodes = {{1, 20.0, 16.0}};  // (500, 400) px
    // (Each pointing its own way, 18 degrees from the last: loads pointing
    // one way stand side by side.)
    for (int k = 1; k <= 20; ++k) {
        f.library.push_back(point_on_node(k, 1, 100.0, "right"));
        f.library.back()->angle_global_deg = 18.0 * k;
    }
    f.run();
    std::vector<draw::Box> labels;
    for (int k = 1; k <= 20; ++k)
        for (const auto& t : f.of(k, ItemKind::Text)) labels.push_back(*f.canvas.bbox(std::to_string(t.id)));
    ASSERT_GT(labels.size(), 0u);
    ASSERT_LT(labels.size(), 20u);
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const auto &a = labels[i], &b = labels[j];
            EXPECT_FALSE(a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]) << i << " over " << j;
        }
    const auto notes = f.canvas.with_tag(draw::LOAD_NOTE_TAG);
    std::vector<RecordedItem> note_texts;
    for (const auto& n : notes)
        if (n.kind == ItemKind::Text) note_texts.push_back(n);
    ASSERT_EQ(note_texts.size(), 1u);
    EXPECT_EQ(note_texts[0].options.text, draw::left_out_note(20 - labels.size()));
    EXPECT_EQ(draw::left_out_note(1), "1 load label left out for room: zoom in to see them.");
    EXPECT_EQ(draw::left_out_note(3), "3 load labels left out for room: zoom in to see them.");
    // The note is no load's item.
    for (const auto& n : notes) EXPECT_FALSE(n.has_tag(draw::LOAD_TAG));
    // Room again, or the loads hidden: the note goes with the next pass.
    f.sets.loads_visible = false;
    f.run();
    EXPECT_TRUE(f.canvas.with_tag(draw::LOAD_NOTE_TAG).empty());
    f.sets.loads_visible = true;
    f.run();
    EXPECT_FALSE(f.canvas.with_tag(draw::LOAD_NOTE_TAG).empty());
    f.library.resize(1);
    f.run();
    EXPECT_TRUE(f.canvas.with_tag(draw::LOAD_NOTE_TAG).empty());
}


// The largest predefined frame, 30 bays by 25 storeys with a uniform load
// on every member, fitted to the canvas and drawn with its joint names:
// every label drawn lies inside the canvas, over no other label, joint
// name or member, and the labels drawn and those the note counts are one
// a load.
TEST(LoadOverlaysLarge, EveryMemberLoadedFrameKeepsItsLabelsApart) {
    for (const double zoom_factor : {1.0, 3.0}) {
        auto dg = std::make_shared<draw::DrawingStore>();
        core::OrderedMap<std::string, double> params;
        params.insert_or_assign("bay", 6.0);
        params.insert_or_assign("height", 3.5);
        params.insert_or_assign("bays", 30.0);
        params.insert_or_assign("storeys", 25.0);
        ASSERT_TRUE(draw::insert_predefined_frame_at(draw::TemplateHost::plain(dg), "Moment Frame (Multi-Storey)", 0.0,
                                                     0.0, params));
        ASSERT_EQ(dg->members.size(), 1525u);
        draw::ViewState view;
        view.zoom = 1320.0 / 180.0 * zoom_factor;
        view.origin = {-90.0 * 1320.0 / 180.0 - 40.0, -87.5 * view.zoom - 40.0};
        test_support::IndexedCanvas canvas;
        std::vector<LoadPtr> library;
        for (const auto& m : dg->members) {
            auto l = on_member(m.id, "udl", m.id);
            l->w_kNpm = 10.0;
            library.push_back(l);
        }
        draw::RenderContext rc{*dg, view, canvas, "SI", draw::make_letter_labels(*dg), {}};
        draw::render(rc);
        draw::LoadSetState sets;
        draw::LoadOverlayContext ctx{*dg, view, sets, canvas, library};
        draw::draw_load_overlays(ctx);

        std::vector<draw::Box> labels, names;
        std::size_t counted = 0;
        for (const auto* it : canvas.with_tag(draw::LOAD_TAG))
            if (it->kind == ItemKind::Text) labels.push_back(test_support::IndexedCanvas::box_of(*it));
        for (const auto* it : canvas.with_tag(draw::LOAD_NOTE_TAG)) {
            if (it->kind != ItemKind::Text) continue;
            const std::string& t = it->options.text;
            counted = std::size_t(*core::num::parse_integer(t.substr(0, t.find(' '))));
        }
        for (const auto* it : canvas.with_tag("joint_name")) names.push_back(test_support::IndexedCanvas::box_of(*it));
        EXPECT_EQ(labels.size() + counted, 1525u) << zoom_factor;
        // At the first zoom a bay is narrower than a label, which would
        // stand as near the next bay's load as its own: all may be left out.
        if (zoom_factor > 1.0) { EXPECT_GT(labels.size(), 20u) << zoom_factor; }
        std::vector<draw::Segment> members;
        for (const auto& m : dg->members) {
            const auto a = draw::to_canvas(view, m.x0, m.y0), b = draw::to_canvas(view, m.x1, m.y1);
            members.push_back({double(a[0]), double(a[1]), double(b[0]), double(b[1])});
        }
        auto meet = [](const draw::Box& a, const draw::Box& b) {
            return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
        };
        int faults = 0;
        for (std::size_t i = 0; i < labels.size() && faults < 5; ++i) {
            const auto& b = labels[i];
            // A label on the canvas at all lies wholly inside it.
            const bool off = b[2] < 0 || b[0] > 1400 || b[3] < 0 || b[1] > 900;
            const bool inside = off || (b[0] >= 0 && b[1] >= 0 && b[2] <= 1400 && b[3] <= 900);
            bool over = draw::box_hits_segments(b, members);
            for (std::size_t j = 0; j < i && !over; ++j) over = meet(b, labels[j]);
            for (const auto& n : names) over = over || meet(b, n);
            if (!inside || over) {
                ++faults;
                ADD_FAILURE() << zoom_factor << ": label " << i << " at " << b[0] << ", " << b[1]
                              << (inside ? " lies over another mark" : " runs off the canvas");
            }
        }
    }
}

}  // namespace
