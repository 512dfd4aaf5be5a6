// The load overlays on a recording canvas: arrow lengths and directions,
// stacking on one member, distributed-load glyphs, the moment symbol, the
// lateral lanes, the choice of the loads shown, colours, label separation
// and the dimension refresh after a failed pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "draw/hit_test.hpp"
#include "draw/load_overlays.hpp"
#include "logic/session.hpp"
#include "core/numtext.hpp"
#include "core/ordered_map.hpp"
#include "draw/render.hpp"
#include "draw/template_insert.hpp"
#include "support/indexed_canvas.hpp"
#include "support/recording_canvas.hpp"
#include "updating_canvas.hpp"

namespace {

using draw::DisplayLoad;
using draw::ItemKind;
using logic::Load;
using logic::LoadPtr;
using test_support::RecordedItem;
using test_support::RecordingCanvas;
using test_support::UpdatingCanvas;

LoadPtr point_on_node(std::int64_t id, std::int64_t node, double p, const char* axis = "down") {
    auto l = std::make_shared<Load>(id, "point", "node");
    l->node_id = node;
    l->P_kN = p;
    l->axis_dir = axis;
    return l;
}

LoadPtr on_member(std::int64_t id, const char* type, std::int64_t member) {
    auto l = std::make_shared<Load>(id, type, "member");
    l->member_id = member;
    return l;
}

struct Fixture {
    draw::DrawingStore dg;
    draw::ViewState view;
    draw::LoadSetState sets;
    RecordingCanvas canvas;
    std::vector<LoadPtr> library;

    void run() {
        draw::LoadOverlayContext ctx{dg, view, sets, canvas, library};
        draw::draw_load_overlays(ctx);
    }
    std::vector<RecordedItem> of(std::int64_t id, ItemKind kind) const {
        std::vector<RecordedItem> out;
        for (const auto& it : canvas.with_tag("load_" + std::to_string(id))) {
            if (it.kind == kind && it.options.fill != draw::LABEL_BACKING_COLOR) out.push_back(it);
        }
        return out;
    }
    // A horizontal member 1 from (0, 0) to (len, 0): canvas x = 25·m.
    void beam(double len = 6.0) {
        dg.nodes = {{1, 0.0, 0.0}, {2, len, 0.0}};
        dg.members = {{1, 0.0, 0.0, len, 0.0}};
    }
};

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

namespace {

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
        if (zoom_factor > 1.0) EXPECT_GT(labels.size(), 20u) << zoom_factor;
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

namespace {

// A beam of four spans with a uniform load on each and a point load on a
// joint, drawn as a redraw draws it: the structure with its joint names,
// then the loads.
struct Redrawn {
    draw::DrawingStore dg;
    draw::ViewState view;
    draw::LoadSetState sets;
    std::vector<LoadPtr> library;

    Redrawn() {
        for (int k = 0; k <= 4; ++k) dg.nodes.push_back({k + 1, 3.0 * k, 0.0});
        for (int k = 0; k < 4; ++k) {
            dg.members.push_back({k + 1, 3.0 * k, 0.0, 3.0 * (k + 1), 0.0});
            auto udl = on_member(k + 1, "udl", k + 1);
            udl->w_kNpm = 10.0;
            library.push_back(udl);
        }
        library.push_back(point_on_node(5, 3, 20.0));
        view.zoom = 60.0;
        view.origin = {-100.0, -300.0};
    }
    void redraw(RecordingCanvas& canvas, draw::LoadOverlayMemo* memo) {
        draw::RenderContext rc{dg, view, canvas, "SI", draw::make_letter_labels(dg), {}};
        draw::render(rc);
        draw::LoadOverlayContext ctx{dg, view, sets, canvas, library, "SI", memo};
        draw::draw_load_overlays(ctx);
    }
};

// The items as a person sees them: kind, place and options, bottom first.
std::vector<std::tuple<ItemKind, std::vector<double>, draw::ItemOptions>> seen(const RecordingCanvas& c) {
    std::vector<std::tuple<ItemKind, std::vector<double>, draw::ItemOptions>> out;
    for (const auto& it : c.items) out.emplace_back(it.kind, it.coords, it.options);
    return out;
}

std::vector<long long> load_ids(const RecordingCanvas& c) {
    std::vector<long long> out;
    for (const auto& it : c.items)
        if (it.has_tag(draw::LOAD_TAG)) out.push_back(it.id);
    return out;
}

TEST(LoadOverlays, ARedrawThatChangesNothingKeepsTheLoadItemsAndTheirStacking) {
    Redrawn r;
    RecordingCanvas fresh, kept;
    draw::LoadOverlayMemo memo;
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    const auto first_ids = load_ids(kept);
    ASSERT_FALSE(first_ids.empty());
    EXPECT_EQ(seen(kept), seen(fresh));

    // Stacking as when the pass drew straight onto the canvas: the load
    // marks under the joint names' backings, the names over those, the
    // load labels over the names.
    auto first_of = [&](auto pred) {
        const auto it = std::find_if(kept.items.begin(), kept.items.end(), pred);
        return std::distance(kept.items.begin(), it);
    };
    auto last_of = [&](auto pred) {
        const auto it = std::find_if(kept.items.rbegin(), kept.items.rend(), pred);
        return std::distance(kept.items.begin(), it.base()) - 1;
    };
    const auto is_mark = [](const RecordedItem& i) { return i.has_tag(draw::LOAD_TAG) && i.kind == ItemKind::Line; };
    const auto is_label = [](const RecordedItem& i) { return i.has_tag(draw::LOAD_TAG) && i.kind == ItemKind::Text; };
    const auto is_back = [](const RecordedItem& i) { return i.has_tag("joint_name_back"); };
    const auto is_name = [](const RecordedItem& i) { return i.has_tag("joint_name"); };
    ASSERT_LT(first_of(is_back), std::ptrdiff_t(kept.items.size()));
    ASSERT_LT(first_of(is_label), std::ptrdiff_t(kept.items.size()));
    EXPECT_LT(last_of(is_mark), first_of(is_back));
    EXPECT_LT(last_of(is_back), first_of(is_name));
    EXPECT_LT(last_of(is_name), first_of(is_label));

    // The same redraw again: the load items are the same ones, the canvas
    // looks as a fresh pass leaves it.
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    EXPECT_EQ(memo.kept, 1u);
    EXPECT_EQ(load_ids(kept), first_ids);
    EXPECT_EQ(seen(kept), seen(fresh));

    // What changes a few items in place (a load selected, another one
    // selected instead) draws those anew where they stood and keeps the rest;
    // what moves them (a zoom) or load items removed by someone else draws
    // them all anew.
    auto ids_of = [&](const char* tag) {
        std::vector<long long> out;
        for (const auto& it : kept.items)
            if (it.has_tag(tag)) out.push_back(it.id);
        return out;
    };
    const struct {
        std::function<void()> change;
        bool in_place;
    } changes[] = {
        {[&] { r.dg.sel_loads = {1}; }, true},
        {[&] {
             r.dg.sel_loads.clear();
             r.sets.selected_load_id = "5";
         },
         true},
        {[&] { r.view.zoom = 80.0; }, false},
        {[&] { kept.remove("load_2"); }, false},
    };
    std::size_t kept_passes = memo.kept;
    for (std::size_t k = 0; k < std::size(changes); ++k) {
        const auto before = load_ids(kept);
        const auto load_2 = ids_of("load_2");
        changes[k].change();
        r.redraw(fresh, nullptr);
        r.redraw(kept, &memo);
        EXPECT_EQ(seen(kept), seen(fresh)) << k;
        const auto after = load_ids(kept);
        const auto common = std::count_if(after.begin(), after.end(), [&](long long id) {
            return std::find(before.begin(), before.end(), id) != before.end();
        });
        if (changes[k].in_place) {
            EXPECT_EQ(memo.kept, ++kept_passes) << k;
            EXPECT_GT(common, 0) << k;
            EXPECT_LT(std::size_t(common), after.size()) << k;
        } else {
            EXPECT_EQ(memo.kept, kept_passes) << k;
            EXPECT_EQ(common, 0) << k;
        }
        if (changes[k].in_place) { EXPECT_EQ(ids_of("load_2"), load_2) << "a load whose look stayed keeps its items"; }
    }
    // Hidden loads leave none behind, and the next pass draws them again.
    r.sets.loads_visible = false;
    r.redraw(kept, &memo);
    EXPECT_TRUE(load_ids(kept).empty());
    r.sets.loads_visible = true;
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    EXPECT_EQ(seen(kept), seen(fresh));
}

// On a canvas that can change items in place, a zoom, a pan, a selection
// or the same loads under new ids (an undo that puts placements back) keeps
// every load item and changes it where it stands (a zoom draws the arrows
// a distributed load's longer span now holds at the canvas's spacing); a
// pan moves the layer in one step.  The canvas looks as a fresh pass
// leaves it.
TEST(LoadOverlays, ARedrawChangesTheLoadItemsInPlace) {
    Redrawn r;
    RecordingCanvas fresh;
    UpdatingCanvas kept;
    draw::LoadOverlayMemo memo;
    r.redraw(kept, &memo);
    const struct {
        const char* what;
        std::function<void()> change;
        bool one_move;  // the layer moved in one step
        bool respaced = false;  // the distributed loads' arrows spaced anew
    } changes[] = {
        {"zoom", [&] { r.view.zoom = 80.0; }, false, true},
        {"pan", [&] { r.view.origin[0] += 40.0; }, true},
        {"pan back and up", [&] {
             r.view.origin[0] -= 40.0;
             r.view.origin[1] -= 25.0;
         },
         true},
        {"a load selected", [&] { r.dg.sel_loads = {2}; }, false},
        {"the same loads under new ids", [&] {
             r.dg.sel_loads.clear();
             for (auto& l : r.library) {
                 auto copy = std::make_shared<Load>(*l);
                 copy->id += 100;
                 l = copy;
             }
         },
         false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const auto before = load_ids(kept);
        const std::size_t created = kept.created, moves = kept.moves, passes = memo.kept;
        c.change();
        fresh.items.clear();
        r.redraw(fresh, nullptr);
        r.redraw(kept, &memo);
        EXPECT_EQ(seen(kept), seen(fresh));
        EXPECT_EQ(memo.kept, passes + 1);
        if (c.respaced) {
            // Every item of the last pass kept, the new arrows drawn.
            const auto now = load_ids(kept);
            for (const auto id : before) EXPECT_TRUE(std::find(now.begin(), now.end(), id) != now.end()) << id;
            EXPECT_EQ(kept.created - created, now.size() - before.size());
            EXPECT_GT(memo.updated, 0u);
            continue;
        }
        EXPECT_EQ(load_ids(kept), before) << "the same items";
        EXPECT_EQ(memo.drawn, 0u);
        EXPECT_EQ(kept.created, created) << "no load item drawn anew";
        if (c.one_move) {
            EXPECT_GT(kept.moves, moves);
            EXPECT_LT(memo.updated, before.size() / 2);
        } else {
            EXPECT_GT(memo.updated, 0u);
        }
    }
    // A load taken away: its items go (the others' arrows spaced anew,
    // the run they stood in broken).
    const auto before = load_ids(kept);
    const std::string gone = "load_" + std::to_string(r.library[1]->id);
    r.library.erase(r.library.begin() + 1);
    fresh.items.clear();
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    EXPECT_EQ(seen(kept), seen(fresh));
    for (const auto& it : kept.items) EXPECT_FALSE(it.has_tag(gone));
}

// The joint names as they stand, in stacking order.
std::vector<std::vector<double>> joint_names(const RecordingCanvas& c) {
    std::vector<std::vector<double>> out;
    for (const auto& it : c.items)
        if (it.has_tag("joint_name")) out.push_back(it.coords);
    return out;
}

// A joint name moved off a load's marks goes back where the drawing put it
// once the load is gone, whether the loads are removed (an undo, a
// delete) or hidden, on a pass that redraws the loads alone; shown again,
// they move it as a fresh pass does.
TEST(LoadOverlays, AJointNameMovedOffALoadGoesBackWhenTheLoadIsGone) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "loads hidden" : "loads removed");
        Redrawn r;
        // Spans of alternate intensities: the end arrows stand inside
        // their own spans, beside the joints, through the names there.
        for (int k = 0; k < 4; ++k) r.library[std::size_t(k)]->w_kNpm = k % 2 ? 30.0 : 10.0;
        const auto library = r.library;
        RecordingCanvas bare, fresh, kept;
        draw::LoadOverlayMemo memo;
        r.library.clear();
        r.redraw(bare, nullptr);
        r.library = library;
        r.redraw(fresh, nullptr);
        r.redraw(kept, &memo);
        ASSERT_NE(joint_names(fresh), joint_names(bare)) << "no joint name stood in a load's way";
        EXPECT_EQ(joint_names(kept), joint_names(fresh));

        // The loads alone drawn again, without them and then with them.
        draw::LoadOverlayContext without{r.dg, r.view, r.sets, kept, {}, "SI", &memo};
        if (hidden) {
            r.sets.loads_visible = false;
            without.library = library;
        }
        draw::draw_load_overlays(without);
        EXPECT_EQ(joint_names(kept), joint_names(bare));
        r.sets.loads_visible = true;
        draw::LoadOverlayContext with{r.dg, r.view, r.sets, kept, library, "SI", &memo};
        draw::draw_load_overlays(with);
        EXPECT_EQ(joint_names(kept), joint_names(fresh));
        EXPECT_EQ(seen(kept), seen(fresh));
    }
}

}  // namespace

namespace {

// A beam crowded with loads at a small zoom: two uniform loads on each
// span, a point load and a moment at each joint, so that labels are moved
// off their own places and some are left out.
struct Crowded : Redrawn {
    Crowded() {
        for (int k = 0; k < 4; ++k) {
            auto udl = on_member(11 + k, "udl", k + 1);
            udl->w_kNpm = 4.0 + k;
            library.push_back(udl);
        }
        for (int k = 0; k < 5; ++k) {
            library.push_back(point_on_node(21 + k, k + 1, 12.0 + k, k % 2 ? "left" : "down"));
            auto m = std::make_shared<Load>(31 + k, "moment", "node");
            m->node_id = k + 1;
            m->M_kNm = 5.0 + k;
            library.push_back(m);
        }
        view.zoom = 28.0;
        view.origin = {-60.0, -200.0};
    }
};

std::size_t texts(const RecordingCanvas& c) {
    return std::count_if(c.items.begin(), c.items.end(),
                         [](const RecordedItem& i) { return i.has_tag(draw::LOAD_TAG) && i.kind == ItemKind::Text; });
}

// A redraw whose labels were placed from the same room, the same boxes and
// the same canvas places them as the last pass did, without searching
// again; a change to any of those places them afresh.  Either way the
// canvas looks as a pass without the memo leaves it.
TEST(LoadOverlays, ARedrawPlacesItsLabelsAsTheLastOnlyWhenWhatTheyWereFoundFromStays) {
    Crowded r;
    RecordingCanvas fresh, kept;
    draw::LoadOverlayMemo memo;
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    EXPECT_EQ(memo.labels_kept, 0u);
    const std::size_t shown = texts(fresh);
    ASSERT_GT(shown, 3u);
    ASSERT_LT(shown, r.library.size()) << "some labels left out";
    const struct {
        const char* what;
        std::function<void()> change;
        bool same_places;
    } changes[] = {
        {"nothing", [] {}, true},
        {"a load selected", [&] { r.dg.sel_loads = {3}; }, true},
        // A moment's symbol is the same whatever its size.
        {"a wider label", [&] { r.library[14]->M_kNm = 7.0625; }, false},
        {"a narrower label", [&] { r.library[7]->w_kNpm = 5.0; }, false},
        {"a smaller canvas", [&] { kept.canvas_size = fresh.canvas_size = {520, 600}; }, false},
        {"a joint moved", [&] {
             r.dg.nodes[2].x += 0.5;
             r.dg.members[1].x1 += 0.5;
             r.dg.members[2].x0 += 0.5;
         },
         false},
        {"a pan", [&] { r.view.origin[0] += 13.0; }, false},
        // A line across the labels, its ends at no joint.
        {"a member without loads", [&] { r.dg.members.push_back({9, 1.0, -2.5, 11.0, -1.5}); }, false},
        {"the joint names hidden", [&] { r.view.show_node_labels = false; }, false},
        {"a load taken away", [&] { r.library.erase(r.library.begin() + 9); }, false},
        // A label reads as its load's by which marks share its load, not
        // by the id: the places found under the old ids hold.
        {"the same loads under new ids", [&] {
             for (auto& l : r.library) {
                 auto copy = std::make_shared<Load>(*l);
                 copy->id += 100;
                 l = copy;
             }
         },
         true},
        // Two loads trading ids are drawn in another order: placed afresh.
        {"two loads trading ids", [&] { std::swap(r.library[0]->id, r.library[5]->id); }, false},
        {"nothing again", [] {}, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const std::size_t passes = memo.labels_kept;
        c.change();
        fresh.items.clear();
        r.redraw(fresh, nullptr);
        r.redraw(kept, &memo);
        EXPECT_EQ(seen(kept), seen(fresh));
        EXPECT_EQ(memo.labels_kept, passes + (c.same_places ? 1 : 0));
    }
}

}  // namespace

namespace {

// A label beside a line keeps its place when the line passes a third of a
// pixel outside the room it keeps round its box (2 px across, 1 px up and
// down), and gives it up when the line passes that far inside: for lines
// across, along and slanting, on either side of the label, at every
// fraction of a pixel.  Beside the line the label's steps up and down are
// free, so a label that gives up its place is drawn elsewhere.
TEST(LoadOverlays, ALabelKeepsItsPlaceExactlyWhileALineStaysOutOfItsRoom) {
    enum Line { left, right, above, below, slanting };
    struct Case {
        Line line;
        double fraction;  // of a pixel, where the line lies
        double gap;       // between the line and the label's room: < 0 inside it
    };
    std::vector<Case> cases;
    for (const Line line : {left, right, above, below, slanting})
        for (const double fraction : {0.0, 0.001, 0.3, 0.5, 0.999, 1.7, 2.0, 2.6, 3.3, 3.7, 3.999})
            for (const double gap : {1.0 / 3.0, -1.0 / 3.0}) cases.push_back({line, fraction, gap});
    draw::LabelMarks marks;
    struct Expect {
        double x, y;
        bool kept;
    };
    std::vector<Expect> expected;
    // Each label in a cell of its own, 70 px wide and 130 px high; a label
    // is 35 x 12 px ("w = 1"), its room 39 x 14.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const double cx = 40.0 + 70.0 * double(k % 13), cy = 70.0 + 130.0 * double(k / 13);
        double x = cx, y = cy;
        const double at = std::floor(cx) + c.fraction;  // the line's place across or up
        switch (c.line) {
            case left:  // a line up the left of the room
                x = at + c.gap + 19.5;
                marks.marks.push_back({at, cy - 50.0, at, cy + 50.0});
                break;
            case right:
                x = at - c.gap - 19.5;
                marks.marks.push_back({at, cy - 50.0, at, cy + 50.0});
                break;
            case above:  // a line along the top of the room
                y = cy - 40.0 + c.fraction;
                marks.marks.push_back({cx - 30.0, y - 7.0 - c.gap, cx + 30.0, y - 7.0 - c.gap});
                break;
            case below:
                y = cy - 40.0 + c.fraction;
                marks.marks.push_back({cx - 30.0, y + 7.0 + c.gap, cx + 30.0, y + 7.0 + c.gap});
                break;
            case slanting: {
                // y − x = d along the line; the room's lower left corner
                // (x − 19.5, y + 7) lies on it for d = y − x + 26.5.
                x = at;
                const double d = y - x + 26.5 + c.gap * std::sqrt(2.0);
                marks.marks.push_back({x - 40.0, x - 40.0 + d, x + 10.0, x + 10.0 + d});
                break;
            }
        }
        draw::ItemOptions o;
        o.text = "w = 1";
        o.tags = {draw::LOAD_TAG};
        marks.pending.push_back({x, y, o, {x, y}, std::nullopt, std::nullopt});
        expected.push_back({x, y, c.gap > 0.0});
    }
    RecordingCanvas canvas;
    canvas.canvas_size = {1000, 1300};
    ASSERT_LT(expected.back().y + 60.0, 1300.0);
    draw::separate_load_labels(canvas, nullptr, draw::ViewState{}, marks);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("line " + std::to_string(int(cases[k].line)) + " at +" + std::to_string(cases[k].fraction) +
                     " px, gap " + std::to_string(cases[k].gap));
        const Expect& e = expected[k];
        bool at_own = false, drawn = false;
        for (const auto& it : canvas.items) {
            if (it.kind != ItemKind::Text || it.coords.size() < 2) continue;
            if (std::abs(it.coords[0] - e.x) < 1e-9 && std::abs(it.coords[1] - e.y) < 1e-9) at_own = true;
            if (std::abs(it.coords[0] - e.x) < 1e-9 && std::abs(it.coords[1] - e.y) < 140.0) drawn = true;
        }
        EXPECT_EQ(at_own, e.kept);
        EXPECT_TRUE(drawn);
    }
}

}  // namespace
