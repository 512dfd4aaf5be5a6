// The load overlays on a recording canvas: arrow lengths and directions,
// stacking on one member, distributed-load glyphs, the moment symbol, the
// lateral lanes, the choice of the loads shown, colours, joint loads drawn
// clear of the members and supports at their joints, and the dimension
// refresh after a failed pass.  Their labels are tested in
// load_labels_test.cpp, a redraw with the pass's memo in
// load_overlays_redraw_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "draw/hit_test.hpp"
#include "draw/load_overlays.hpp"
#include "draw/render.hpp"
#include "logic/session.hpp"
#include "load_overlay_fixture.hpp"
#include "support/recording_canvas.hpp"

namespace {

using namespace load_overlay_fixture;
using draw::DisplayLoad;

double length(const RecordedItem& line) {
    return std::hypot(line.coords[2] - line.coords[0], line.coords[3] - line.coords[1]);
}

TEST(LoadOverlays, PointArrowLengthFollowsSquareRootAndIsHeld) {
    // 14 + 6·√P: 100 kN → 74; 1000 kN → 203.7, held at 90; 0.25 kN → 17, raised to 20.
    const struct {
        double p, expected;
    } cases[] = {{100, 74}, {1000, 90}, {0.25, 20}, {0, 20}, {-100, 74}};
    for (const auto& c : cases) {
        Fixture f;
        f.dg.nodes = {{1, 4.0, 4.0}};
        f.library = {point_on_node(3, 1, c.p)};
        f.run();
        const auto lines = f.of(3, ItemKind::Line);
        ASSERT_EQ(lines.size(), 1u) << c.p;
        EXPECT_NEAR(length(lines[0]), c.expected, 1e-9) << c.p;
        // The tip stands on the joint (100, 100).
        EXPECT_DOUBLE_EQ(lines[0].coords[2], 100.0);
        EXPECT_DOUBLE_EQ(lines[0].coords[3], 100.0);
        EXPECT_EQ(lines[0].options.arrow, "last");
    }
}

TEST(LoadOverlays, ArrowDirectionFromAngleAxisAndSign) {
    const struct {
        const char* axis;
        std::optional<double> angle;
        double p, dx, dy;  // unit direction on the canvas (y down)
    } cases[] = {
        {"down", std::nullopt, 100, 0, 1},  {"down", std::nullopt, -100, 0, -1}, {"Up", std::nullopt, 100, 0, -1},
        {"left", std::nullopt, 100, -1, 0}, {"right", std::nullopt, 100, 1, 0},  {"down", 0.0, 100, 1, 0},
        {"down", 90.0, 100, 0, -1},         {"sideways", std::nullopt, 100, 0, 1},
    };
    for (const auto& c : cases) {
        auto l = point_on_node(1, 1, c.p, c.axis);
        l->angle_global_deg = c.angle;
        const auto v = draw::point_arrow_vector(*l, 74.0);
        EXPECT_NEAR(v[0], 74.0 * c.dx, 1e-9) << c.axis << " " << c.p;
        EXPECT_NEAR(v[1], 74.0 * c.dy, 1e-9) << c.axis << " " << c.p;
    }
}

TEST(LoadOverlays, UdlMomentAndPointStackOnOneMember) {
    Fixture f;
    f.beam();
    auto udl = on_member(4, "udl", 1);
    udl->w_kNpm = 10.0;
    auto m = on_member(2, "moment", 1);
    m->M_kNm = 12.0;
    m->x = 2.0;
    auto p = on_member(1, "point", 1);
    p->P_kN = 20.0;
    p->x = 3.0;
    f.library = {p, m, udl};
    const std::vector<DisplayLoad> shown{{*p, "", {}}, {*m, "", {}}, {*udl, "", {}}};
    const auto s = draw::stack_offsets(shown, f.dg.members, 10.0);
    EXPECT_DOUBLE_EQ(s.distributed.at(4), 0.0);
    EXPECT_DOUBLE_EQ(s.other.at(2), 90.0);  // 50 + 28 + 12
    EXPECT_DOUBLE_EQ(s.point.at(1), 24.0);  // held, not 120

    f.run();
    // The point load's tip is lifted 24 px above the member at 3 m (x 75).
    const auto arrow = f.of(1, ItemKind::Line);
    ASSERT_EQ(arrow.size(), 1u);
    EXPECT_NEAR(arrow[0].coords[2], 75.0, 1e-9);
    EXPECT_NEAR(arrow[0].coords[3], -24.0, 1e-9);
    // The moment symbol stands on the member at 2 m; its arc is 44 px wide.
    const auto arc = f.of(2, ItemKind::Arc);
    ASSERT_EQ(arc.size(), 1u);
    EXPECT_EQ(arc[0].coords, (std::vector<double>{28, -22, 72, 22}));
    // Drawing order: the UDL first, then the moment, then the point load.
    std::vector<std::string> order;
    for (const auto& it : f.canvas.items) {
        if (it.has_tag("analysis_load") && (order.empty() || order.back() != it.options.tags[1]))
            order.push_back(it.options.tags[1]);
    }
    EXPECT_EQ(order.front(), "load_4");
}

// A 4 m member at 25 px a metre: 100 px, three spaces of 33 1/3 px near
// the canvas's pitch of 38 px.
TEST(LoadOverlays, LargestUdlDrawsArrowsOfFiftyPixelsAtOneSpacingWithLabelAbove) {
    Fixture f;
    f.canvas.canvas_size = {0, 0};  // no canvas edge: the glyph's own geometry
    f.beam(4.0);
    auto udl = on_member(7, "udl", 1);
    udl->w_kNpm = 10.0;
    f.library = {udl};
    f.run();
    const auto lines = f.of(7, ItemKind::Line);
    ASSERT_EQ(lines.size(), 5u);  // four arrows and the outline
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(lines[k].coords[0], 100.0 * k / 3.0, 1e-9);  // tail over the station
        EXPECT_NEAR(lines[k].coords[1], -50.0, 1e-9);
        EXPECT_NEAR(lines[k].coords[2], 100.0 * k / 3.0, 1e-9);  // head on the member
        EXPECT_NEAR(lines[k].coords[3], 0.0, 1e-9);
        EXPECT_EQ(lines[k].options.width, 1.0);
    }
    EXPECT_EQ(lines[4].options.width, 2.0);
    EXPECT_EQ(lines[4].options.smooth, false);
    EXPECT_EQ(lines[4].coords.size(), 8u);
    const auto labels = f.of(7, ItemKind::Text);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NEAR(labels[0].coords[0], 50.0, 1e-9);
    EXPECT_NEAR(labels[0].coords[1], -66.0, 1e-9);  // 50 + 16
    EXPECT_EQ(labels[0].options.text, "DL = 10 kN/m");  // the intensity as stored
}

// A uniform load's arrows stand a whole number of spaces apart near the
// pitch of 38 px, as many as its length holds to the nearest: a member
// short on the screen has its two end arrows alone, a long one many.
TEST(LoadOverlays, ArrowsStandAtOneSpacingNearThePitch) {
    const struct {
        double zoom;  // a 4 m member: 4 × zoom pixels
        std::vector<double> arrow_x;
    } cases[] = {{100.0, {0, 400.0 / 11, 800.0 / 11, 1200.0 / 11, 1600.0 / 11, 2000.0 / 11, 2400.0 / 11, 2800.0 / 11,
                          3200.0 / 11, 3600.0 / 11, 4000.0 / 11, 400}},
                 {50.0, {0, 40, 80, 120, 160, 200}},
                 {25.0, {0, 100.0 / 3, 200.0 / 3, 100}},
                 {12.0, {0, 48}},
                 {5.0, {0, 20}}};
    for (const auto& c : cases) {
        Fixture f;
        f.canvas.canvas_size = {0, 0};
        f.view.zoom = c.zoom;
        f.beam(4.0);
        auto udl = on_member(7, "udl", 1);
        udl->w_kNpm = 10.0;
        f.library = {udl};
        f.run();
        const auto lines = f.of(7, ItemKind::Line);
        ASSERT_EQ(lines.size(), c.arrow_x.size() + 1) << c.zoom;
        for (std::size_t k = 0; k < c.arrow_x.size(); ++k) EXPECT_NEAR(lines[k].coords[2], c.arrow_x[k], 1e-9) << c.zoom;
        EXPECT_EQ(lines.back().coords.size(), 2 * c.arrow_x.size()) << c.zoom;
    }
}

TEST(LoadOverlays, DistributedGlyphHeightsByType) {
    const struct {
        const char* type;
        double w, w1, w2;
        const char* direction;
        std::vector<double> heights;
    } cases[] = {
        // (100 px: three spaces; a parabola keeps four, for its curve.)
        {"triangle", 10, 0, 0, "LtoR", {8, 22, 36, 50}},
        {"triangle", 10, 0, 0, "RtoL", {50, 36, 22, 8}},
        {"parabola", 10, 0, 0, "", {8, 39.5, 50, 39.5, 8}},
        {"trapezoid", 0, -5, 5, "", {50, 22, 22, 50}},
        {"udl", 0, 0, 0, "", {8, 8, 8, 8}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.beam(4.0);
        auto l = on_member(1, c.type, 1);
        l->w_kNpm = c.w;
        l->wmax_kNpm = c.w;
        l->w1_kNpm = c.w1;
        l->w2_kNpm = c.w2;
        if (*c.direction) l->direction = c.direction;
        f.library = {l};
        f.run();
        const auto lines = f.of(1, ItemKind::Line);
        const std::size_t n = c.heights.size();
        ASSERT_EQ(lines.size(), n + 1) << c.type;
        for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(length(lines[k]), c.heights[k], 1e-9) << c.type << " " << k;
        EXPECT_EQ(lines[n].options.smooth, std::string(c.type) == "parabola") << c.type;
    }
}

TEST(LoadOverlays, DistributedDirectionAndSpan) {
    // A negative UDL hangs below with arrows up; angle 90 on a horizontal
    // member points up and is opposite; start 1 end 3 on 4 m puts arrows at
    // 1 and 3 m (50 px: one space).
    {
        Fixture f;
        f.beam(4.0);
        auto l = on_member(1, "udl", 1);
        l->w_kNpm = -5.0;
        f.library = {l};
        f.run();
        const auto a = f.of(1, ItemKind::Line)[0];
        EXPECT_NEAR(a.coords[1], 50.0, 1e-9);  // tail below
        EXPECT_NEAR(a.coords[3], 0.0, 1e-9);
    }
    {
        Fixture f;
        f.beam(4.0);
        auto l = on_member(1, "udl", 1);
        l->w_kNpm = 5.0;
        l->angle_global_deg = 90.0;
        l->axis_dir = "up";
        f.library = {l};
        f.run();
        const auto a = f.of(1, ItemKind::Line)[0];
        EXPECT_NEAR(a.coords[1], 50.0, 1e-9);
        // The arrows point up, the way the load acts: the label gives its size.
        EXPECT_EQ(f.of(1, ItemKind::Text)[0].options.text, "DL = 5 kN/m");
    }
    {
        Fixture f;
        f.beam(4.0);
        auto l = on_member(1, "udl", 1);
        l->w_kNpm = 5.0;
        l->start = 1.0;
        l->end = 3.0;
        f.library = {l};
        f.run();
        const auto lines = f.of(1, ItemKind::Line);
        ASSERT_EQ(lines.size(), 3u);
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(lines[k].coords[2], 25.0 * (1.0 + 2.0 * k), 1e-9);
    }
    {
        Fixture f;
        f.beam(4.0);
        auto l = on_member(1, "UDL", 1);  // case matters
        l->w_kNpm = 5.0;
        f.library = {l};
        f.run();
        EXPECT_TRUE(f.canvas.with_tag("load_1").empty());
    }
}

TEST(LoadOverlays, DistributedArrowsPointWhereTheLoadActs) {
    // Without an angle a distributed load acts in its direction word (down
    // when it has none), on any member: the arrows say so, whichever way the
    // member runs, and only an angle turns them.
    const draw::MemberRow rafter{1, 0, 4, 8, -2}, column_down{1, 2, 0, 2, 4}, column_up{1, 2, 4, 2, 0};
    const struct {
        draw::MemberRow row;
        std::optional<std::string> axis;
        std::optional<double> angle;
        double dx, dy;  // unit canvas direction of every arrow
    } cases[] = {
        {rafter, "down", std::nullopt, 0, 1},
        {rafter, std::nullopt, std::nullopt, 0, 1},
        {rafter, "up", std::nullopt, 0, -1},
        {column_down, "right", std::nullopt, 1, 0},
        {column_up, "right", std::nullopt, 1, 0},
        {column_down, "left", std::nullopt, -1, 0},
        {column_down, "down", std::nullopt, 0, 1},
        {rafter, "down", -53.13010235415598, 0.6, 0.8},  // across the 3-4-5 rafter
    };
    for (const auto& c : cases) {
        Fixture f;
        f.dg.members = {c.row};
        auto l = on_member(1, "udl", 1);
        l->w_kNpm = 5.0;
        l->axis_dir = c.axis;
        l->angle_global_deg = c.angle;
        f.library = {l};
        f.run();
        const auto lines = f.of(1, ItemKind::Line);
        ASSERT_GE(lines.size(), 3u);
        for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
            const double len = length(lines[k]);
            EXPECT_NEAR((lines[k].coords[2] - lines[k].coords[0]) / len, c.dx, 1e-9) << c.axis.value_or("none") << k;
            EXPECT_NEAR((lines[k].coords[3] - lines[k].coords[1]) / len, c.dy, 1e-9) << c.axis.value_or("none") << k;
        }
    }
}

TEST(LoadOverlays, MomentSymbolSenseAndArrowEnd) {
    const struct {
        std::optional<double> magnitude;
        double start, extent, ey;
    } cases[] = {
        {12.0, 315, -300, -1}, {0.0, 315, -300, -1}, {std::nullopt, 315, -300, -1},
        {500.0, 315, -300, -1}, {-5.0, 45, 300, 1},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        draw::draw_moment_symbol(canvas, 0.0, 0.0, c.magnitude, "#fff");
        ASSERT_EQ(canvas.items.size(), 2u);
        const auto& arc = canvas.items[0];
        EXPECT_EQ(arc.kind, ItemKind::Arc);
        EXPECT_EQ(arc.options.start, c.start);
        EXPECT_EQ(arc.options.extent, c.extent);
        EXPECT_EQ(arc.options.style, "arc");
        EXPECT_EQ(arc.options.outline, "#fff");
        EXPECT_EQ(arc.coords, (std::vector<double>{-22, -22, 22, 22}));
        const auto& line = canvas.items[1];
        EXPECT_NEAR(line.coords[0], 18.66, 0.005);
        EXPECT_NEAR(line.coords[1], c.ey * 15.35, 0.005);
        EXPECT_NEAR(line.coords[2], 21.25, 0.005);
        EXPECT_NEAR(line.coords[3], c.ey * 5.69, 0.005);
        EXPECT_EQ(line.options.arrow, "last");
        for (const auto& it : canvas.items) EXPECT_EQ(it.options.tags, std::vector<std::string>{"analysis_load"});
    }
}

// A moment at a joint where a distributed load ends (a beam's support):
// its symbol keeps its 300° arc, radius and sense, and is turned round the
// joint so that neither the arc nor its arrow meets the load's end arrow or
// outline; where nothing is near, it opens on the right as usual.
TEST(LoadOverlays, AJointMomentWhereADistributedLoadEndsKeepsOffItsEnd) {
    const struct {
        const char* what;
        const char* type;
        double w, w1, w2;
        const char* direction;
        std::int64_t node;  // where the moment acts
        double m;           // clockwise positive
    } cases[] = {
        {"a clockwise moment where a uniform load ends", "udl", 10, 0, 0, "", 1, 12.0},
        {"a counter-clockwise moment where a uniform load ends", "udl", 10, 0, 0, "", 1, -5.0},
        {"a moment at the far end of a uniform load", "udl", 10, 0, 0, "", 2, 12.0},
        {"a moment where a triangular load peaks", "triangle", 10, 0, 0, "RtoL", 1, -5.0},
        {"a moment where a triangular load starts from nothing", "triangle", 10, 0, 0, "LtoR", 1, 12.0},
        {"a moment where a trapezoidal load ends", "trapezoid", 0, 15, 5, "", 2, -5.0},
    };
    const auto to_seg = [](double x, double y, double ax, double ay, double bx, double by) {
        const double vx = bx - ax, vy = by - ay, L2 = vx * vx + vy * vy;
        const double t = L2 > 0.0 ? std::clamp(((x - ax) * vx + (y - ay) * vy) / L2, 0.0, 1.0) : 0.0;
        return std::hypot(x - ax - t * vx, y - ay - t * vy);
    };
    for (const auto& c : cases) {
        Fixture f;
        f.canvas.canvas_size = {0, 0};
        f.beam(6.0);
        f.dg.supports.push_back({1, "Hinge", 90.0});
        f.dg.supports.push_back({2, "Roller", 90.0});
        auto l = on_member(1, c.type, 1);
        l->w_kNpm = c.w;
        l->w1_kNpm = c.w1;
        l->w2_kNpm = c.w2;
        if (*c.direction) l->direction = c.direction;
        auto m = std::make_shared<Load>(2, "moment", "node");
        m->node_id = c.node;
        m->M_kNm = c.m;
        f.library = {l, m};
        f.run();
        const auto arcs = f.of(2, ItemKind::Arc);
        const auto heads = f.of(2, ItemKind::Line);
        ASSERT_EQ(arcs.size(), 1u) << c.what;
        ASSERT_EQ(heads.size(), 1u) << c.what;
        const auto& arc = arcs[0];
        const double cx = c.node == 1 ? 0.0 : 150.0;
        EXPECT_EQ(arc.coords, (std::vector<double>{cx - 22, -22, cx + 22, 22})) << c.what;
        EXPECT_EQ(arc.options.extent, c.m >= 0.0 ? -300.0 : 300.0) << c.what;
        // The points of the arc (canvas angles, counter-clockwise, y down)
        // and of its arrow.
        std::vector<std::array<double, 2>> mine;
        const double deg = std::numbers::pi / 180.0;
        for (int k = 0; k <= 300; ++k) {
            const double a = (*arc.options.start + *arc.options.extent * k / 300.0) * deg;
            mine.push_back({cx + 22.0 * std::cos(a), -22.0 * std::sin(a)});
        }
        const auto& h = heads[0].coords;
        for (int k = 0; k <= 20; ++k) mine.push_back({h[0] + (h[2] - h[0]) * k / 20.0, h[1] + (h[3] - h[1]) * k / 20.0});
        // The arrow ends where the arc does, on its way round.
        const double end = (*arc.options.start + *arc.options.extent) * deg;
        EXPECT_NEAR(h[2], cx + 22.0 * std::cos(end), 1e-6) << c.what;
        EXPECT_NEAR(h[3], -22.0 * std::sin(end), 1e-6) << c.what;
        const double sign = *arc.options.extent > 0 ? 1.0 : -1.0;
        EXPECT_GT(((h[2] - h[0]) * -std::sin(end) + (h[3] - h[1]) * -std::cos(end)) * sign, 9.9) << c.what;
        // Nothing of it within a pixel of the load's arrows and outline
        // (half their widths and the arc's taken off).
        for (const auto& line : f.of(1, ItemKind::Line)) {
            double gap = 1e300;
            for (std::size_t k = 0; k + 3 < line.coords.size(); k += 2)
                for (const auto& p : mine)
                    gap = std::min(gap, to_seg(p[0], p[1], line.coords[k], line.coords[k + 1], line.coords[k + 2],
                                               line.coords[k + 3]) -
                                            line.options.width.value_or(1.0) / 2.0 - 1.0);
            EXPECT_GT(gap, 1.0) << c.what << ": the moment's symbol meets the load's line from (" << line.coords[0]
                                << ", " << line.coords[1] << ")";
        }
    }
    // With no load by it, the symbol opens on the right as ever.
    Fixture f;
    f.canvas.canvas_size = {0, 0};
    f.beam(6.0);
    auto m = std::make_shared<Load>(2, "moment", "node");
    m->node_id = 1;
    m->M_kNm = 12.0;
    f.library = {m};
    f.run();
    const auto arcs = f.of(2, ItemKind::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(*arcs[0].options.start, 315.0);
    EXPECT_EQ(*arcs[0].options.extent, -300.0);
}

TEST(LoadOverlays, LateralLanes) {
    auto lat = [](std::int64_t id, const char* cat, std::int64_t node, std::optional<double> angle,
                  const char* axis = "") {
        auto l = point_on_node(id, node, 10, axis);
        l->category = cat;
        l->angle_global_deg = angle;
        return DisplayLoad{*l, "", {}};
    };
    using Lanes = std::map<std::int64_t, double>;
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(12, "Seismic", 3, {}, "down"), lat(5, "Wind", 3, {}, "down")}),
              (Lanes{{12, -0.5}, {5, 0.5}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(7, "Wind", 3, {}, "x"), lat(4, "wind", 3, {}, "x")}),
              (Lanes{{4, -0.5}, {7, 0.5}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(1, "Wind", 3, -90.0), lat(2, "Wind", 3, 270.0)}),
              (Lanes{{1, -0.5}, {2, 0.5}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(1, "Wind", 3, 10.0001), lat(2, "Wind", 3, 10.0004)}),
              (Lanes{{1, -0.5}, {2, 0.5}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(1, "Wind", 3, 359.9996), lat(2, "Wind", 3, 0.0)}),
              (Lanes{{1, 0.0}, {2, 0.0}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(1, "Wind", 3, 0.0, "right"), lat(2, "Wind", 3, {}, "right")}),
              (Lanes{{1, 0.0}, {2, 0.0}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(1, "Wind", 3, {}, "Down"), lat(2, "Wind", 3, {}, "down")}),
              (Lanes{{1, -0.5}, {2, 0.5}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(1, "Wind", 3, {}), lat(2, "Wind", 4, {})}),
              (Lanes{{1, 0.0}, {2, 0.0}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(1, "Dead", 3, {}), lat(2, "Wind", 3, {})}), (Lanes{{2, 0.0}}));
    EXPECT_EQ(draw::lateral_point_display_lanes({lat(1, "Wind", 3, {}), lat(2, "Wind", 3, {}), lat(3, "Wind", 3, {}),
                                                 lat(4, "Wind", 3, {})}),
              (Lanes{{1, -1.5}, {2, -0.5}, {3, 0.5}, {4, 1.5}}));
    EXPECT_TRUE(draw::lateral_point_display_lanes({}).empty());
}

TEST(LoadOverlays, LanedJointLoadsAreDrawnTwentyPixelsApart) {
    Fixture f;
    f.dg.nodes = {{3, 4.0, 4.0}};
    auto s = point_on_node(12, 3, 50, "right");
    s->category = "Seismic";
    auto w = point_on_node(5, 3, 50, "right");
    w->category = "Wind";
    f.library = {s, w};
    f.run();
    const auto a = f.of(12, ItemKind::Line), b = f.of(5, ItemKind::Line);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Arrows to the right, shifted across by −0.5 and +0.5 lanes of 20 px.
    EXPECT_NEAR(a[0].coords[3], 100.0 - 10.0, 1e-9);
    EXPECT_NEAR(b[0].coords[3], 100.0 + 10.0, 1e-9);
    EXPECT_NEAR(a[0].coords[2], 100.0, 1e-9);
    EXPECT_EQ(a[0].options.fill, draw::SEISMIC_LOAD_COLOR);
    EXPECT_EQ(b[0].options.fill, draw::WIND_LOAD_COLOR);
}

TEST(LoadOverlays, LoadsShownByCombinationPatternAndCategory) {
    auto dead = point_on_node(1, 1, 10);
    auto live = point_on_node(2, 1, 10);
    live->category = "Live";
    auto live2 = point_on_node(3, 1, 10);
    live2->category = "Live";
    auto none = point_on_node(4, 1, 10);
    none->category.reset();
    const std::vector<LoadPtr> lib{dead, live, live2, none};
    auto ids = [](const std::vector<DisplayLoad>& v) {
        std::vector<std::int64_t> out;
        for (const auto& d : v) out.push_back(d.load.id);
        return out;
    };
    draw::LoadSetState s;
    EXPECT_EQ(ids(draw::shown_loads(s, lib)), (std::vector<std::int64_t>{1, 2, 3, 4}));
    s.load_category_visibility["Dead"] = false;  // also hides the load without a category
    EXPECT_EQ(ids(draw::shown_loads(s, lib)), (std::vector<std::int64_t>{2, 3}));
    s.load_category_visibility.clear();
    s.active_live_pattern = core::Value(core::Value::List{core::Value(std::int64_t{3})});
    EXPECT_EQ(ids(draw::shown_loads(s, lib)), (std::vector<std::int64_t>{1, 3, 4}));
    // The overlays show what the analysis takes: a whole real names its load.
    s.active_live_pattern = core::Value(core::Value::List{core::Value(3.0), core::Value(2.5)});
    EXPECT_EQ(ids(draw::shown_loads(s, lib)), (std::vector<std::int64_t>{1, 3, 4}));
    s.generated_pattern_show_live_only = true;
    EXPECT_EQ(ids(draw::shown_loads(s, lib)), (std::vector<std::int64_t>{3}));
    s = {};

    core::Value rec = logic::load_to_record(*dead);
    rec["id"] = std::int64_t{-7};
    rec["P_kN"] = 14.0;
    rec["_combination_name"] = std::string("1.2D + 1.6L");
    core::Value combo = core::Value::Map{};
    combo["loads"] = core::Value::List{rec};
    s.generated_load_combinations = {combo};
    s.active_load_combination_id = 0;
    s.show_load_combinations_only = true;
    s.load_category_visibility["Dead"] = false;  // the combination is not filtered
    auto shown = draw::shown_loads(s, lib);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].load.id, -7);
    EXPECT_EQ(draw::format_magnitude(shown[0], 14.0, "kN"), "1.2D + 1.6L \u2022 DL = 14 kN");
    rec["_combined_source_label"] = std::string("D+L");
    s.generated_load_combinations[0]["display_loads"] = core::Value::List{rec, rec};
    EXPECT_EQ(draw::shown_loads(s, lib).size(), 2u);
    EXPECT_EQ(draw::format_magnitude(draw::shown_loads(s, lib)[0], 14.0, "kN"), "1.2D + 1.6L \u2022 D+L = 14 kN");
    s.active_load_combination_id = 1;  // out of range: the basic loads
    EXPECT_EQ(ids(draw::shown_loads(s, lib)), (std::vector<std::int64_t>{2, 3}));  // Dead still switched off
}

TEST(LoadOverlays, MagnitudeTextInGeneralFormat) {
    const DisplayLoad d{*point_on_node(1, 1, 0), "", {}};
    const struct {
        double v;
        const char* text;
    } cases[] = {{12.5, "DL = 12.5 kN"}, {3.0, "DL = 3 kN"}, {-12.0, "DL = -12 kN"}, {1234567, "DL = 1.23457e+06 kN"}};
    for (const auto& c : cases) EXPECT_EQ(draw::format_magnitude(d, c.v, "kN"), c.text);
    EXPECT_EQ(draw::format_magnitude(d, 5.0, "kN/m", true), "DL = -5 kN/m");
}

TEST(LoadOverlays, ColoursAndSelection) {
    Fixture f;
    f.dg.nodes = {{1, 2.0, 2.0}, {2, 6.0, 2.0}, {3, 10.0, 2.0}};
    f.view.load_color = "#123456";
    auto a = point_on_node(1, 1, 10);
    a->category = "Seismic";
    auto b = point_on_node(2, 2, 10);
    b->category = "seismic";
    auto c = point_on_node(3, 3, 10);
    f.library = {a, b, c};
    f.dg.sel_loads = {1};
    f.run();
    EXPECT_EQ(f.of(1, ItemKind::Line)[0].options.fill, draw::SELECTED_LOAD_COLOR);
    EXPECT_EQ(f.of(2, ItemKind::Line)[0].options.fill, draw::SEISMIC_LOAD_COLOR);
    EXPECT_EQ(f.of(3, ItemKind::Line)[0].options.fill, "#123456");
    f.view.load_color.reset();
    f.sets.selected_load_id = "3";
    f.dg.sel_loads.clear();
    f.run();
    EXPECT_EQ(f.of(3, ItemKind::Line)[0].options.fill, draw::SELECTED_LOAD_COLOR);
    EXPECT_EQ(f.of(1, ItemKind::Line)[0].options.fill, draw::SEISMIC_LOAD_COLOR);
    EXPECT_EQ(f.of(1, ItemKind::Line)[0].options.tags, (std::vector<std::string>{"analysis_load", "load_1"}));
}

// The least distance from point (px, py) to segment a–b.
double to_segment(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay, L2 = vx * vx + vy * vy;
    const double t = L2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / L2, 0.0, 1.0) : 0.0;
    return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

// A vertical load at a truss joint is not drawn along the vertical member
// there: it comes from the free side, or stands beside members on both
// sides.  Joint D at (8, 8) m, (200, 200) px; E 3 m below or above it.
TEST(LoadOverlays, AJointLoadIsDrawnClearOfTheMembersAtItsJoint) {
    const struct {
        const char* what;
        std::vector<double> member_ends_y;  // the far ends of vertical members at D, metres
        const char* axis;
        double p;
    } cases[] = {
        {"down, member above", {5.0}, "down", 40.0},  {"down, member below", {11.0}, "down", 40.0},
        {"up, member below", {11.0}, "up", 40.0},     {"down as a negative up", {11.0}, "up", -40.0},
        {"members above and below", {5.0, 11.0}, "down", 40.0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.dg.nodes = {{1, 8.0, 8.0}};
        draw::Id id = 1;
        for (const double y : c.member_ends_y) {
            f.dg.nodes.push_back({++id, 8.0, y});
            f.dg.members.push_back({id, 8.0, 8.0, 8.0, y});
        }
        // A chord through D too, as in a truss.
        f.dg.nodes.push_back({10, 4.0, 8.0});
        f.dg.nodes.push_back({11, 12.0, 8.0});
        f.dg.members.push_back({10, 4.0, 8.0, 8.0, 8.0});
        f.dg.members.push_back({11, 8.0, 8.0, 12.0, 8.0});
        f.library = {point_on_node(1, 1, c.p, c.axis)};
        f.run();
        const auto lines = f.of(1, ItemKind::Line);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const auto& a = lines[0].coords;
        // Every point of the arrow more than 3 px from the vertical members
        // but at the joint itself.
        for (int k = 0; k <= 20; ++k) {
            const double t = k / 20.0, x = a[0] + (a[2] - a[0]) * t, y = a[1] + (a[3] - a[1]) * t;
            if (std::hypot(x - 200, y - 200) < 4.0) continue;
            for (const double ey : c.member_ends_y)
                EXPECT_GT(to_segment(x, y, 200, 200, 200, 25 * ey), 3.0) << c.what << " at t = " << t;
        }
        // The arrow still acts at D (its head or tail there, or beside it)
        // and points the way the load acts: down the screen for all but up.
        const bool down = (std::string(c.axis) == "down") == (c.p > 0);
        EXPECT_EQ(a[3] > a[1], down) << c.what;
        EXPECT_LT(std::min(std::hypot(a[0] - 200, a[1] - 200), std::hypot(a[2] - 200, a[3] - 200)), 11.0) << c.what;
        // The label off the arrow.
        const auto texts = f.of(1, ItemKind::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_FALSE(draw::box_hits_segments(*f.canvas.bbox(std::to_string(texts[0].id)), {{{a[0], a[1], a[2], a[3]}}}))
            << c.what;
    }
}

// A load at a supported joint is not drawn over the support's glyph: a
// downward load at a roller under a vertical member, an upward load at a
// pin, a sideways load at a roller turned to the wall.  Joint D at (8, 8) m,
// (200, 200) px, on a chord.
TEST(LoadOverlays, AJointLoadIsDrawnClearOfItsSupportsGlyph) {
    const struct {
        const char* what;
        const char* support;
        double angle;
        bool member_above;
        const char* axis;
    } cases[] = {
        {"down at a roller under a post", "Roller", 90.0, true, "down"},
        {"down at a pin under a post", "Hinge", 90.0, true, "down"},
        {"up at a pin", "Hinge", 90.0, false, "up"},
        {"up at a roller under a post", "Roller", 90.0, true, "up"},
        {"left at a roller turned to a wall", "Roller", 0.0, false, "left"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.dg.nodes = {{1, 8.0, 8.0}, {10, 4.0, 8.0}, {11, 12.0, 8.0}};
        f.dg.members.push_back({10, 4.0, 8.0, 8.0, 8.0});
        f.dg.members.push_back({11, 8.0, 8.0, 12.0, 8.0});
        if (c.member_above) {
            f.dg.nodes.push_back({2, 8.0, 5.0});
            f.dg.members.push_back({2, 8.0, 8.0, 8.0, 5.0});
        }
        f.dg.supports.push_back({1, c.support, c.angle});
        f.library = {point_on_node(1, 1, 40.0, c.axis)};
        f.run();
        const auto lines = f.of(1, ItemKind::Line);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const auto& a = lines[0].coords;
        const draw::Box g = draw::support_glyph_extent(f.view.zoom, 200.0, 200.0, c.support, c.angle, false);
        // No point of the shaft inside the glyph's box but by the joint
        // itself (an arrow beside a post ends 10 px off the joint, above
        // the glyph's sloping side).
        for (int k = 0; k <= 40; ++k) {
            const double t = k / 40.0, x = a[0] + (a[2] - a[0]) * t, y = a[1] + (a[3] - a[1]) * t;
            if (std::hypot(x - 200, y - 200) < 12.0) continue;
            EXPECT_FALSE(x > g[0] && x < g[2] && y > g[1] && y < g[3]) << c.what << " at t = " << t;
            if (c.member_above) { EXPECT_GT(to_segment(x, y, 200, 200, 200, 125), 3.0) << c.what << " at t = " << t; }
        }
        // It still acts at D.
        EXPECT_LT(std::min(std::hypot(a[0] - 200, a[1] - 200), std::hypot(a[2] - 200, a[3] - 200)), 11.0) << c.what;
    }
}

// A level load at a joint pushes on it: the arrowhead stands at the joint
// (level with it along the load's line, at most a side step off where the
// shaft would run along a member or over a support's glyph) and the tail
// lies back up the load's line, whichever side of the joint is taken.  A
// beam A (0, 0) – B (6, 0) m, 150 px long, with a post or a support where
// a case says.
TEST(LoadOverlays, ALevelJointLoadsHeadStandsAtItsJoint) {
    const struct {
        const char* what;
        draw::Id joint;
        const char* axis;
        double p;
        const char* support;  // at the joint, "" for none
        bool beam_beyond;     // a second span B – C (6, 0) – (10, 0)
    } cases[] = {
        {"right at the beam's right end", 2, "right", 30.0, "", false},
        {"left at the beam's left end", 1, "left", 30.0, "", false},
        {"left as a negative right at the left end", 1, "right", -30.0, "", false},
        {"right at the left end, its push side free", 1, "right", 30.0, "", false},
        {"right at a roller at the right end", 2, "right", 30.0, "Roller", false},
        {"left at a pin at the left end", 1, "left", 30.0, "Hinge", false},
        {"right between two spans", 2, "right", 30.0, "", true},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.beam();
        if (c.beam_beyond) {
            f.dg.nodes.push_back({3, 10.0, 0.0});
            f.dg.members.push_back({2, 6.0, 0.0, 10.0, 0.0});
        }
        if (*c.support != 0) f.dg.supports.push_back({c.joint, c.support, 90.0});
        f.library = {point_on_node(1, c.joint, c.p, c.axis)};
        f.run();
        const auto lines = f.of(1, ItemKind::Line);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const auto& a = lines[0].coords;
        ASSERT_EQ(lines[0].options.arrow, "last") << c.what;
        const double jx = c.joint == 1 ? 0.0 : 150.0, jy = 0.0;
        const double ux = (std::string(c.axis) == "right") == (c.p > 0) ? 1.0 : -1.0;
        // The head at the joint's station on the load's line, and close by.
        EXPECT_NEAR(a[2], jx, 1e-9) << c.what;
        EXPECT_LE(std::abs(a[3] - jy), 10.0 + 1e-9) << c.what;
        // The tail back up the load's line: the arrow points the way it acts.
        EXPECT_LT((a[0] - jx) * ux, -19.0) << c.what;
        EXPECT_NEAR(a[1], a[3], 1e-9) << c.what;
        // Not drawn along a member: off the beam by more than 3 px but at
        // the joint itself.
        for (int k = 0; k <= 20; ++k) {
            const double t = k / 20.0, x = a[0] + (a[2] - a[0]) * t, y = a[1] + (a[3] - a[1]) * t;
            if (std::hypot(x - jx, y - jy) < 4.0) continue;
            EXPECT_GT(to_segment(x, y, 0, 0, c.beam_beyond ? 250 : 150, 0), 3.0) << c.what << " at t = " << t;
        }
        // And above the support's glyph, not over it.
        if (*c.support != 0) {
            const draw::Box g = draw::support_glyph_extent(f.view.zoom, jx, jy, c.support, 90.0, false);
            EXPECT_LT(std::max(a[1], a[3]), g[1] + 1e-9) << c.what;
        }
    }
}

TEST(LoadOverlays, HiddenLoadsAndDimensionRefreshAfterFailure) {
    Fixture f;
    f.beam();
    f.view.dimensions_visible = true;
    f.library = {on_member(1, "point", 1)};
    f.run();
    EXPECT_FALSE(f.canvas.with_tag("load_1").empty());
    f.sets.loads_visible = false;
    f.run();
    EXPECT_TRUE(f.canvas.with_tag("analysis_load").empty());
    EXPECT_FALSE(f.canvas.with_tag("dimension").empty());

    // A canvas that fails on arcs: the pass fails, the dimensions still come.
    struct Failing : RecordingCanvas {
        long long create(ItemKind kind, const std::vector<double>& c, const draw::ItemOptions& o) override {
            if (kind == ItemKind::Arc) throw std::runtime_error("arc");
            return RecordingCanvas::create(kind, c, o);
        }
    } failing;
    auto m = on_member(2, "moment", 1);
    f.library = {m};
    f.sets.loads_visible = true;
    draw::LoadOverlayContext ctx{f.dg, f.view, f.sets, failing, f.library};
    EXPECT_THROW(draw::draw_load_overlays(ctx), std::runtime_error);
    EXPECT_FALSE(failing.with_tag("dimension").empty());
}

TEST(LoadOverlays, ClickPlacedNormalFollowsTheDirectionWord) {
    const draw::MemberRow flat{1, 0, 0, 6, 0}, down_the_screen{2, 0, 0, 0, 4};
    const struct {
        draw::MemberRow row;
        std::optional<std::string> axis;
        double angle;
    } cases[] = {
        {flat, std::nullopt, -90}, {flat, "down", -90}, {flat, "Up", 90},    {flat, "left", -90},
        {down_the_screen, std::nullopt, -180}, {down_the_screen, "right", 0}, {down_the_screen, "left", -180},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(draw::member_load_angle_deg(c.row, c.axis), c.angle, 1e-9) << c.axis.value_or("none");
    }
}

}  // namespace
