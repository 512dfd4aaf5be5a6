// Hit tests, band tests, selection sets and the load angle on a member,
// against hand-worked pixel distances at 25 px/m.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include "draw/hit_test.hpp"
#include "support/recording_canvas.hpp"

using namespace draw;

namespace {

ViewState view25() {
    ViewState v;
    v.zoom = 25.0;
    v.origin = {0.0, 0.0};
    return v;
}

TEST(HitTest, JointFoundWithinEightPixelsNotNine) {
    DrawingStore dg;
    dg.add_node_direct(4, 4);  // canvas (100, 100)
    const auto v = view25();
    ASSERT_TRUE(find_node_near_canvas(dg, v, 92, 100));
    EXPECT_TRUE(find_node_near_canvas(dg, v, 100, 108));
    EXPECT_FALSE(find_node_near_canvas(dg, v, 91, 100));
    EXPECT_FALSE(find_node_near_canvas(dg, v, 100, 109));
    // Nearest wins; an exact tie goes to the earlier row.
    dg.add_node_direct(4.4, 4);  // canvas (110, 100)
    EXPECT_EQ(find_node_near_canvas(dg, v, 103, 100)->id, 1);
    EXPECT_EQ(find_node_near_canvas(dg, v, 107, 100)->id, 2);
    dg.add_node_direct(4, 4);
    EXPECT_EQ(find_node_near_canvas(dg, v, 100, 100)->id, 1);
}

TEST(HitTest, MemberWithinTolerance) {
    DrawingStore dg;
    dg.append_member_direct(4, 4, 8, 4);  // canvas (100,100)-(200,100)
    const auto v = view25();
    struct Case { double x, y; bool found; } cases[] = {
        {150, 108, true}, {150, 109, false}, {205, 100, true}, {209, 100, false}, {92, 100, true}, {91, 100, false}};
    for (const auto& c : cases) {
        auto hit = find_member_near_canvas(dg, v, c.x, c.y);
        EXPECT_EQ(hit.has_value(), c.found) << c.x << "," << c.y;
        if (hit) {
            EXPECT_EQ(hit->x0, 100);
            EXPECT_EQ(hit->x1, 200);
        }
    }
}

TEST(HitTest, SupportAtJointOrTenPixelsBelow) {
    DrawingStore dg;
    dg.add_node_direct(4, 4);
    dg.supports.push_back({1, "Hinge", 90});
    const auto v = view25();
    EXPECT_TRUE(find_support_near_canvas(dg, v, 100, 124));
    EXPECT_FALSE(find_support_near_canvas(dg, v, 100, 125));
    EXPECT_TRUE(find_support_near_canvas(dg, v, 100, 86));
    EXPECT_FALSE(find_support_near_canvas(dg, v, 100, 85));
    // Unsupported joints are never found; a support on a missing joint neither.
    dg.supports.push_back({9, "Fixed", 90});
    EXPECT_FALSE(find_support_near_canvas(dg, v, 300, 300));
}

TEST(HitTest, LoadTagParserTakesOnlyWholeNumbers) {
    struct Case { const char* tag; std::optional<Id> id; } cases[] = {
        {"load_7", 7}, {"load_-1", -1}, {"load_", std::nullopt}, {"load_7x", std::nullopt},
        {"load_ 7", std::nullopt}, {"load_99999999999999999999999", std::nullopt}, {"loads", std::nullopt},
        {"xload_7", std::nullopt}, {"load_3.0", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(parse_load_tag(c.tag), c.id) << c.tag;
}

TEST(HitTest, OverlayWinsOverJointInAutomaticMode) {
    DrawingStore dg;
    dg.add_node_direct(4, 4);
    dg.append_member_direct(4, 4, 8, 4);
    test_support::RecordingCanvas canvas;
    const auto v = view25();
    EXPECT_EQ(auto_select_mode_at_canvas(dg, v, canvas, 100, 100), "node");
    EXPECT_EQ(auto_select_mode_at_canvas(dg, v, canvas, 150, 100), "member");
    EXPECT_EQ(auto_select_mode_at_canvas(dg, v, canvas, 400, 400), std::nullopt);
    ItemOptions o;
    o.tags = {"analysis_load", "load_12"};
    canvas.create(ItemKind::Rectangle, {97, 97, 103, 103}, o);
    // 3 px right and 3 px up of the overlay corner square is still inside ±4.
    EXPECT_EQ(load_id_at_canvas(canvas, 106, 94), 12);
    EXPECT_EQ(auto_select_mode_at_canvas(dg, v, canvas, 100, 100), "load");
    // A joint or member mode chosen before goes first when its own kind is
    // under the pointer too; the joint before the member as ever.
    canvas.create(ItemKind::Rectangle, {147, 97, 153, 103}, o);  // an overlay on the member
    struct Case {
        std::optional<std::string> current;
        double x;
        std::optional<std::string> mode;
    } cases[] = {
        {std::nullopt, 100, "load"}, {"node", 100, "node"},   {"member", 100, "node"}, {"support", 100, "load"},
        {"load", 100, "load"},       {std::nullopt, 150, "load"}, {"node", 150, "load"}, {"member", 150, "member"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auto_select_mode_at_canvas(dg, v, canvas, c.x, 100, c.current), c.mode)
            << c.current.value_or("none") << " at " << c.x;
}

// A distributed load acts across its member, rather than as defined, when
// its angle is the member's normal and not the defined direction's.
TEST(LoadAngle, TurnedAcrossTheMemberOnlyOffTheDefinedDirection) {
    const MemberRow rafter{1, 0, 0, 4, -2};  // rising to the right at 1 : 2
    const MemberRow beam{2, 0, 0, 6, 0};
    const MemberRow column{3, 0, 0, 0, -4};
    auto udl = [](std::optional<double> angle, const char* type = "udl") {
        logic::Load l(0, type, "member");
        l.w_kNpm = 8.0;
        l.angle_global_deg = angle;
        return l;
    };
    // Across the rafter, below it: -90 + atan(1/2) = -63.435 degrees.
    const double across = -90.0 + std::atan(0.5) * 180.0 / std::numbers::pi;
    struct Case {
        const char* what;
        MemberRow row;
        logic::Load load;
        std::optional<std::string> defined;
        bool turned;
    } cases[] = {
        {"rafter, by a click", rafter, udl(member_load_angle_deg(rafter)), "down", true},
        {"rafter, hand normal", rafter, udl(across), std::nullopt, true},
        {"rafter, straight down", rafter, udl(-90.0), "down", false},
        {"rafter, as defined (no angle)", rafter, udl(std::nullopt), "down", false},
        {"rafter, a point load", rafter, udl(across, "point"), "down", false},
        {"beam, down", beam, udl(member_load_angle_deg(beam, std::string("down"))), "down", false},
        {"beam, up", beam, udl(member_load_angle_deg(beam, std::string("up"))), "Up", false},
        {"beam, left turned down", beam, udl(member_load_angle_deg(beam, std::string("left"))), "left", true},
        {"column, down turned across", column, udl(member_load_angle_deg(column, std::string("down"))), "down", true},
        {"column, right as defined", column, udl(0.0), "right", false},
        {"rafter, rotated to 30", rafter, udl(30.0), "down", false},
    };
    for (const Case& c : cases) EXPECT_EQ(load_turned_across_member(c.row, c.load, c.defined), c.turned) << c.what;
    EXPECT_NEAR(member_load_angle_deg(rafter), across, 1e-9);
    EXPECT_EQ(angle_text(across), "\u221263.4\u00b0");
    EXPECT_EQ(angle_text(-0.04), "0.0\u00b0");
    EXPECT_EQ(angle_text(116.56), "116.6\u00b0");
}

TEST(HitTest, MemberEndpointJoint) {
    DrawingStore dg;
    dg.add_node_direct(0, 0);
    dg.add_node_direct(4, 0);
    dg.append_member_direct(0, 0, 4, 0);
    const auto m = dg.members[0];
    EXPECT_EQ(member_endpoint_node_id(dg, m, 0.0), 1);
    EXPECT_EQ(member_endpoint_node_id(dg, m, 4.0000003), 2);
    EXPECT_EQ(member_endpoint_node_id(dg, m, 4.000001), std::nullopt);
    EXPECT_EQ(member_endpoint_node_id(dg, m, 2.0), std::nullopt);
    DrawingStore short_dg;
    short_dg.add_node_direct(0, 0);
    short_dg.append_member_direct(0, 0, 0.5, 0);
    EXPECT_EQ(member_endpoint_node_id(short_dg, short_dg.members[0], 9e-8), 1);
    EXPECT_EQ(member_endpoint_node_id(short_dg, short_dg.members[0], 2e-7), std::nullopt);
    EXPECT_EQ(member_endpoint_node_id(short_dg, short_dg.members[0], 0.5), std::nullopt);  // no joint there
}

// The sorted lookup finds what the scan of the joints finds, over seeded
// drawings whose joints stand in columns (many at one x), on top of one
// another and a hair apart, for distances at the ends and near them.
TEST(HitTest, EndpointJointsMatchTheScan) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        DrawingStore dg;
        const auto coordinate = [&rng] {
            const double grid = double(rng() % 5);
            return rng() % 4 == 0 ? grid + (double(rng() % 3) - 1.0) * 4e-8 : grid;
        };
        for (int k = 0; k < 40; ++k) dg.add_node_direct(coordinate(), coordinate());
        for (int k = 0; k < 30; ++k) dg.append_member_direct(coordinate(), coordinate(), coordinate(), coordinate());
        const EndpointJoints joints(dg);
        for (const MemberRow& m : dg.members) {
            const double L = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
            for (const double d : {0.0, 5e-8, -5e-8, 3e-7, L, L + 5e-8, L - 3e-7, L / 2})
                EXPECT_EQ(joints.at(m, d), member_endpoint_node_id(dg, m, d)) << "seed " << seed << " d " << d;
        }
    }
}

TEST(BandTest, CrossingTable) {
    const Rect r = Rect::from_corners(200, 150, 100, 50);  // x 100..200, y 50..150
    struct Case { const char* what; double ax, ay, bx, by; bool crosses; } cases[] = {
        {"through, both ends out", 50, 100, 250, 100, true},
        {"touching a corner", 90, 40, 110, 60, true},
        {"through the corner point only", 90, 60, 110, 40, true},
        {"end exactly on an edge", 100, 100, 50, 100, true},
        {"collinear with an edge, overlapping", 50, 50, 150, 50, true},
        {"on the top edge spanning the band", 0, 50, 300, 50, true},
        {"parallel one pixel above", 0, 49, 300, 49, false},
        {"parallel one pixel left", 99, 0, 99, 300, false},
        {"zero length outside", 10, 10, 10, 10, false},
        {"misses the corner by a pixel", 90, 59, 110, 39, false},
        {"wholly inside", 120, 70, 130, 80, true},
    };
    for (const auto& c : cases) EXPECT_EQ(r.crosses(c.ax, c.ay, c.bx, c.by), c.crosses) << c.what;
    EXPECT_TRUE(r.inside(100, 150));
    EXPECT_FALSE(r.inside(99, 150));
}

TEST(BandTest, WindowTakesWhollyInsideCrossingTakesTouched) {
    DrawingStore dg;
    dg.add_node_direct(4, 4);   // (100,100)
    dg.add_node_direct(8, 4);   // (200,100)
    dg.append_member_direct(4, 4, 8, 4);
    dg.supports.push_back({1, "Hinge", 90});
    auto l1 = std::make_shared<logic::Load>(5, "udl", "member");
    l1->member_id = 1;
    auto l2 = std::make_shared<logic::Load>(6, "point", "node");
    l2->node_id = 1;
    const std::vector<logic::LoadPtr> loads{l1, l2};
    const auto v = view25();
    // Window around joint 1 only.
    auto w = draw::band_select(dg, v, 90, 90, 110, 110, loads);
    EXPECT_FALSE(w.crossing);
    EXPECT_EQ(w.nodes, std::set<Id>{1});
    EXPECT_TRUE(w.members.empty());
    EXPECT_EQ(w.supports, std::set<Id>{1});
    EXPECT_EQ(w.loads, std::set<Id>{6});
    // The same box dragged leftwards crosses the member.
    auto c = draw::band_select(dg, v, 110, 90, 90, 110, loads);
    EXPECT_TRUE(c.crossing);
    EXPECT_EQ(c.members, std::set<Id>{1});
    EXPECT_EQ(c.loads, (std::set<Id>{5, 6}));
    // Window around the whole member.
    auto all = draw::band_select(dg, v, 99, 99, 201, 101, loads);
    EXPECT_EQ(all.members, std::set<Id>{1});
}

TEST(SelectionSets, SummaryClearAndSelectAll) {
    DrawingStore dg;
    dg.add_node_direct(0, 0);
    dg.add_node_direct(1, 0);
    dg.append_member_direct(0, 0, 1, 0);
    dg.supports.push_back({1, "Fixed", 90});
    select_all_sets(dg);
    dg.sel_supports.insert(1);
    auto s = summarize_selection(dg);
    EXPECT_EQ(s.nodes, 2u);
    EXPECT_EQ(s.members, 1u);
    EXPECT_EQ(s.supports, 1u);
    clear_selection_sets(dg);
    EXPECT_EQ(summarize_selection(dg).nodes + summarize_selection(dg).members, 0u);
    EXPECT_TRUE(node_has_support(dg, 1));
    EXPECT_FALSE(node_has_support(dg, 2));
    EXPECT_EQ(member_record_by_id(dg, 1)->x1, 1.0);
    EXPECT_FALSE(member_record_by_id(dg, 2));
}

TEST(LoadAngle, NormalPointsDownTheScreen) {
    struct Case { double x0, y0, x1, y1, deg; } cases[] = {
        {0, 0, 4, 0, -90}, {4, 0, 0, 0, -90}, {0, 0, 0, 3, -180}, {0, 3, 0, 0, 0},
        {0, 0, 3, -4, -36.8699}, {0, 0, 3, 4, -143.1301}};
    for (const auto& c : cases) {
        EXPECT_NEAR(member_load_angle_deg({1, c.x0, c.y0, c.x1, c.y1}), c.deg, 1e-4);
    }
    // The zero's sign is kept: drawn bottom to top gives -0.
    const double up = member_load_angle_deg({1, 0, 3, 0, 0});
    EXPECT_TRUE(std::signbit(up));
}

}  // namespace
