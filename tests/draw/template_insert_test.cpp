// The predefined structures put into a drawing store: the truss placement
// (bridge, roof on a frame beam, refusals, chord stop, undo), the segment
// tests, the beam templates, frame layouts and insertion, and the cable.
#include "draw/template_insert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using draw::Id;

struct Fixture {
    std::shared_ptr<draw::DrawingStore> dg = std::make_shared<draw::DrawingStore>();
    std::vector<std::pair<std::string, std::function<void()>>> undo;
    std::string status;
    draw::TemplateHost host;

    Fixture() {
        host = draw::TemplateHost::plain(dg, [this](std::string label, std::function<void()> fn) {
            undo.emplace_back(std::move(label), std::move(fn));
        });
        host.zoom = 25.0;
        host.status = [this](const std::string& s) { status = s; };
    }
    void undo_last() {
        auto fn = undo.back().second;
        undo.pop_back();
        fn();
    }
    Id node_at(double x, double y) const {
        for (const auto& n : dg->nodes) {
            if (std::abs(n.x - x) < 1e-9 && std::abs(n.y - y) < 1e-9) return n.id;
        }
        return -1;
    }
    std::string support_at(double x, double y) const {
        const Id id = node_at(x, y);
        for (const auto& s : dg->supports) {
            if (s.node == id) return s.type;
        }
        return "";
    }
    void member(double x0, double y0, double x1, double y1) {
        if (node_at(x0, y0) < 0) dg->add_node_direct(x0, y0);
        if (node_at(x1, y1) < 0) dg->add_node_direct(x1, y1);
        dg->append_member_direct(x0, y0, x1, y1);
    }
};

}  // namespace

TEST(TrussPlacement, PrattBridgeInEmptyDrawing) {
    Fixture f;
    ASSERT_TRUE(draw::insert_predefined_truss_at(f.host, "Bridge:Pratt", 0.0, 0.0, 6, 12.0, 3.0));
    EXPECT_EQ(f.dg->nodes.size(), 14u);
    EXPECT_EQ(f.dg->members.size(), 25u);
    // Ids follow the template: bottom joints first, left to right.
    EXPECT_EQ(f.dg->nodes[0].id, 1);
    EXPECT_EQ(f.dg->nodes[0].x, -6.0);
    EXPECT_EQ(f.dg->nodes[6].x, 6.0);
    EXPECT_EQ(f.dg->nodes[7].y, -3.0);
    EXPECT_EQ(f.support_at(-6, 0), "Hinge");
    EXPECT_EQ(f.support_at(6, 0), "Roller");
    EXPECT_EQ(f.dg->supports.size(), 2u);
    EXPECT_EQ(f.dg->member_roles.size(), 25u);
    EXPECT_EQ(f.dg->member_roles.at(1), "bottom");
    EXPECT_EQ(f.dg->member_roles.at(7), "top");
    EXPECT_EQ(f.dg->member_roles.at(13), "web");
    EXPECT_TRUE(f.dg->truss_analysis.is_null());
    // One undo entry takes the whole truss back.
    ASSERT_EQ(f.undo.size(), 1u);
    EXPECT_EQ(f.undo[0].first, "Insert Truss: Bridge:Pratt");
    f.undo_last();
    EXPECT_TRUE(f.dg->nodes.empty() && f.dg->members.empty() && f.dg->supports.empty() && f.dg->member_roles.empty());
}

TEST(TrussPlacement, RefusalsLeaveTheDrawingAlone) {
    // The joints keep the typed panels, so 60 panels of 0.2 m go in; a
    // height that leaves no length to the verticals is refused.
    Fixture wide;
    EXPECT_TRUE(draw::insert_predefined_truss_at(wide.host, "Bridge:Pratt", 0.0, 0.0, 60, 12.0, 3.0)) << wide.status;
    EXPECT_EQ(wide.dg->nodes.size(), 122u);
    Fixture f;
    EXPECT_FALSE(draw::insert_predefined_truss_at(f.host, "Bridge:Pratt", 0.0, 0.0, 6, 12.0, 1e-10));
    EXPECT_EQ(f.status,
              "Cannot insert: 6 panels are too many for a 12 m span and 1e-10 m height on the 0.5 m grid. Use fewer "
              "panels or a larger size.");
    EXPECT_TRUE(f.dg->nodes.empty());
    EXPECT_TRUE(f.undo.empty());

    // A top joint on an existing joint, and a web along an existing member.
    f.dg->add_node_direct(0.0, -3.0);
    EXPECT_FALSE(draw::insert_predefined_truss_at(f.host, "Bridge:Pratt", 0.0, 0.0, 6, 12.0, 3.0));
    EXPECT_EQ(f.status, "Cannot insert: roof node conflicts with an existing node");
    Fixture g;
    g.member(4.0, 0.0, 4.0, -2.0);
    EXPECT_FALSE(draw::insert_predefined_truss_at(g.host, "Bridge:Pratt", 0.0, 0.0, 6, 12.0, 3.0));
    EXPECT_EQ(g.status, "Cannot insert: truss member conflicts with an existing member");
    EXPECT_EQ(g.dg->nodes.size(), 2u);
    EXPECT_EQ(g.dg->members.size(), 1u);
}

TEST(TrussPlacement, BottomJointReuseTolerance) {
    Fixture near, far;
    near.dg->add_node_direct(-6.0 + 5e-7, 0.0);
    far.dg->add_node_direct(-6.0 + 2e-6, 0.0);
    ASSERT_TRUE(draw::insert_predefined_truss_at(near.host, "Bridge:Pratt", 0.0, 0.0, 6, 12.0, 3.0));
    ASSERT_TRUE(draw::insert_predefined_truss_at(far.host, "Bridge:Pratt", 0.0, 0.0, 6, 12.0, 3.0));
    EXPECT_EQ(near.dg->nodes.size(), 14u);  // reused
    EXPECT_EQ(far.dg->nodes.size(), 15u);   // one beside it
    EXPECT_EQ(near.dg->supports[0].node, 1);
}

// A roof on a portal's beam: bearings reuse the column tops, the beam is cut
// at the new bottom joints and its pieces become the bottom chord.  The
// Howe Roof's end diagonals lie on the bearing line; they are the chord.
TEST(TrussPlacement, RoofOnAFrameBeam) {
    for (const char* kind : {"Roof:Pratt Roof", "Roof:Howe Roof"}) {
        Fixture f;
        f.member(0, 6, 0, 0);
        f.member(12, 6, 12, 0);
        f.member(0, 0, 12, 0);
        f.dg->supports.push_back({1, "Fixed", 90.0});
        const Id beam = 3;
        ASSERT_TRUE(draw::insert_predefined_truss_at(f.host, kind, 6.0, 0.0, 4, 12.0, 3.0)) << kind << f.status;
        EXPECT_EQ(f.status, "Roof truss attached to frame top; analysis is set to Truss");
        EXPECT_EQ(f.dg->supports.size(), 1u) << kind;
        for (const auto& m : f.dg->members) EXPECT_NE(m.id, beam);
        int bottoms = 0;
        for (const auto& [id, role] : f.dg->member_roles) bottoms += role == "bottom";
        EXPECT_EQ(bottoms, 4) << kind;
        const auto& scope = f.dg->truss_analysis;
        ASSERT_TRUE(scope.is_map());
        EXPECT_EQ(scope.get("bearing_node_ids").as_list().at(0).as_int(), f.node_at(0, 0));
        EXPECT_EQ(scope.get("bearing_node_ids").as_list().at(1).as_int(), f.node_at(12, 0));
        EXPECT_EQ(scope.get("kind").as_text(), kind);
        EXPECT_EQ(scope.get("member_ids").as_list().size(), 13u) << kind;  // 4 bottom, 4 top, 3 verticals, 2 own diagonals
        // Undo brings the beam back whole and forgets the scope and roles.
        f.undo_last();
        EXPECT_EQ(f.dg->members.size(), 3u);
        EXPECT_EQ(f.dg->members[2].id, beam);
        EXPECT_TRUE(f.dg->truss_analysis.is_null());
        EXPECT_TRUE(f.dg->member_roles.empty());
    }
}

// The bottom chord over two collinear members whose common joint is no
// template joint: the chord cannot be connected and the drawing is as
// before.
TEST(TrussPlacement, ChordStopRestoresTheDrawing) {
    Fixture f;
    f.member(-6, 0, 1, 0);
    f.member(1, 0, 6, 0);
    const auto nodes = f.dg->nodes;
    const auto members = f.dg->members;
    EXPECT_FALSE(draw::insert_predefined_truss_at(f.host, "Bridge:Pratt", 0.0, 0.0, 6, 12.0, 3.0));
    EXPECT_EQ(f.status, "Truss insertion stopped: a chord could not be connected");
    EXPECT_EQ(f.dg->nodes, nodes);
    EXPECT_EQ(f.dg->members, members);
    EXPECT_TRUE(f.dg->member_roles.empty());
    EXPECT_TRUE(f.dg->supports.empty());
    EXPECT_TRUE(f.undo.empty());
}

TEST(TrussPlacement, SegmentCoverage) {
    struct Case {
        std::vector<std::array<double, 4>> members;
        std::array<double, 4> segment;
        bool covered;
    };
    const Case cases[] = {
        {{{0, 0, 4, 0}, {4, 0, 10, 0}}, {0, 0, 10, 0}, true},
        {{{0, 0, 4, 0}, {4.5, 0, 10, 0}}, {0, 0, 10, 0}, false},
        {{{0, 0, 6, 0}, {4, 0, 10, 0}}, {0, 0, 10, 0}, true},
        {{{0, 0, 5, 1e-9}}, {0, 0, 5, 0}, true},
        {{{0, 0, 5, 3e-9}}, {0, 0, 5, 0}, false},
        {{{0, 0, 1, 0}}, {0, 0, 1e-7, 0}, false},
    };
    for (const Case& c : cases) {
        draw::DrawingStore dg;
        for (const auto& m : c.members) dg.append_member_direct(m[0], m[1], m[2], m[3]);
        EXPECT_EQ(draw::segment_is_covered_by_existing_members(dg, c.segment[0], c.segment[1], c.segment[2],
                                                               c.segment[3]),
                  c.covered);
    }
    draw::DrawingStore dg;
    dg.append_member_direct(0, 0, 4, 0);
    EXPECT_EQ(draw::member_id_for_segment(dg, 4, 0, 0, 0), 1);
    EXPECT_FALSE(draw::member_id_for_segment(dg, 4, 0, 1, 0));
}

TEST(BeamTemplates, KindsAndUndoEntries) {
    struct Case {
        const char* kind;
        std::vector<double> joints;
        std::vector<std::string> supports;  // by joint, "" for none
        std::size_t undo;
    };
    const std::vector<Case> cases = {
        {"Simply Supported", {8, 12}, {"Hinge", "Roller"}, 3},
        {"cantilever", {8, 12}, {"Fixed", ""}, 2},
        {" FIXED ", {8, 12}, {"Fixed", "Fixed"}, 3},
        {"Continuous (3 Spans)", {4, 8, 12, 16}, {"Hinge", "Roller", "Roller", "Roller"}, 7},
        {"overhang right", {8, 12, 13}, {"Hinge", "Roller", ""}, 4},
        {"Overhang Left", {12, 8, 7}, {"Hinge", "Roller", ""}, 4},
        {"extends beyond supports", {7, 8, 12, 13}, {"", "Hinge", "Roller", ""}, 5},
        {"combination", {8, 12}, {"Fixed", "Roller"}, 3},
        {"simply", {8, 12}, {"", ""}, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(draw::insert_predefined_beam_at(f.host, c.kind, 10.0, 5.0)) << c.kind;
        ASSERT_EQ(f.dg->nodes.size(), c.joints.size()) << c.kind;
        for (std::size_t i = 0; i < c.joints.size(); ++i) {
            EXPECT_EQ(f.dg->nodes[i].x, c.joints[i]) << c.kind;
            EXPECT_EQ(f.support_at(c.joints[i], 5.0), c.supports[i]) << c.kind << " joint " << i;
        }
        EXPECT_EQ(f.undo.size(), c.undo) << c.kind;
    }
    // Overhang left runs its members right to left.
    Fixture left;
    draw::insert_predefined_beam_at(left.host, "overhang left", 10.0, 5.0);
    EXPECT_EQ(left.dg->members[0].x0, 12.0);
    EXPECT_EQ(left.dg->members[1].x1, 7.0);
}

TEST(BeamTemplates, ChecksAnglesAndViewCentre) {
    // Six pixels at zoom 24 is 0.25 m: the limit refuses, just beyond accepts.
    Fixture at, beyond;
    at.host.zoom = beyond.host.zoom = 24.0;
    at.dg->add_node_direct(7.75, 5.0);
    beyond.dg->add_node_direct(7.7499, 5.0);
    EXPECT_FALSE(draw::insert_predefined_beam_at(at.host, "simply supported", 10.0, 5.0));
    EXPECT_EQ(at.status, "Cannot insert: node would overlap existing node");
    EXPECT_EQ(at.dg->nodes.size(), 1u);
    EXPECT_TRUE(draw::insert_predefined_beam_at(beyond.host, "simply supported", 10.0, 5.0));
    Fixture over;
    over.member(9, 5, 11, 5);
    over.dg->nodes.clear();
    EXPECT_FALSE(draw::insert_predefined_beam_at(over.host, "simply supported", 10.0, 5.0));
    EXPECT_EQ(over.status, "Cannot insert: member would overlap existing member");

    Fixture angles;
    draw::insert_predefined_beam_at(angles.host, "Continuous (3 Spans)", 0, 0, {4.0, 1.0, 30.0, 120.0});
    EXPECT_EQ(angles.dg->supports.front().angle, 30.0);
    EXPECT_EQ(angles.dg->supports[1].angle, 90.0);
    EXPECT_EQ(angles.dg->supports.back().angle, 120.0);

    Fixture centre;
    draw::insert_predefined_beam(centre.host, "nothing known", 0.0, 0.0);
    EXPECT_EQ(centre.dg->supports.size(), 2u);
    EXPECT_EQ(centre.undo.back().first, "Insert Beam: nothing known");
    centre.undo_last();
    EXPECT_TRUE(centre.dg->nodes.empty() && centre.dg->members.empty() && centre.dg->supports.empty());
}

TEST(FrameTemplates, Layouts) {
    const auto l = draw::frame_layout("Moment Frame (2-Storey)", {{"bay", 6.0}, {"height", 3.5}});
    const std::vector<draw::truss::Point> joints = {{-3, 0}, {-3, 3.5}, {-3, 7}, {3, 0}, {3, 3.5}, {3, 7}};
    EXPECT_EQ(l.nodes, joints);
    const std::vector<std::array<int, 2>> members = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {1, 4}, {2, 5}};
    EXPECT_EQ(l.members, members);
    EXPECT_EQ(l.bases, (std::vector<int>{0, 3}));
    const auto multi = draw::frame_layout("Moment Frame (Multi-Storey)", {{"bay", 6.0}, {"height", 3.0}});
    EXPECT_EQ(multi.nodes.size(), 12u);
    EXPECT_EQ(multi.members.size(), 15u);
    EXPECT_EQ(multi.bases.size(), 3u);
    const auto gable = draw::frame_layout("  GABLE FRAME ", {{"bay", 8.0}, {"height", 4.0}});
    EXPECT_EQ(gable.nodes.size(), 5u);
    EXPECT_EQ(gable.members.size(), 4u);
    EXPECT_EQ(gable.nodes[4], (draw::truss::Point{0, 6}));
    const auto braced = draw::frame_layout("Braced Frame", {{"bay", 8.0}, {"height", 4.0}, {"bays", 3.0}});
    EXPECT_EQ(braced.nodes.size(), 4u);
    EXPECT_EQ(braced.members.size(), 5u);
    EXPECT_EQ(draw::frame_layout("", {{"bay", 8.0}, {"height", 4.0}}).members.size(), 3u);
    EXPECT_EQ(draw::frame_layout("Portal (1-Bay)", {{"bay", 8.0}, {"height", 4.0}, {"bays", 3.0}}).bases.size(), 4u);
    EXPECT_ANY_THROW(draw::frame_layout("Gable Frame", {{"bay", 8.0}}));
}

TEST(FrameTemplates, InsertionGuardAndUndo) {
    Fixture f;
    f.dg->next_node_id = 7;
    f.dg->next_member_id = 3;
    ASSERT_TRUE(draw::insert_predefined_frame_at(f.host, "Portal (Multi-Bay)", 10.0, 20.0,
                                                 {{"bays", 2.0}, {"bay", 6.0}, {"height", 4.0}}));
    const std::vector<std::pair<double, double>> joints = {{4, 20}, {4, 16}, {10, 20}, {10, 16}, {16, 20}, {16, 16}};
    ASSERT_EQ(f.dg->nodes.size(), 6u);
    for (std::size_t i = 0; i < joints.size(); ++i) {
        EXPECT_EQ(f.dg->nodes[i].id, static_cast<Id>(7 + i));
        EXPECT_EQ(std::pair(f.dg->nodes[i].x, f.dg->nodes[i].y), joints[i]);
    }
    EXPECT_EQ(f.dg->members.front().id, 3);
    EXPECT_EQ(f.dg->members[3], (draw::MemberRow{6, 4, 16, 10, 16}));
    EXPECT_EQ(f.dg->next_member_id, 8);
    EXPECT_EQ(f.support_at(10, 20), "Fixed");
    EXPECT_EQ(f.dg->supports.size(), 3u);
    EXPECT_EQ(f.status, "Inserted Portal (Multi-Bay)");
    EXPECT_EQ(f.undo.back().first, "Insert Frame: Portal (Multi-Bay)");
    // A second one on the same place is refused by the guard.
    EXPECT_FALSE(draw::insert_predefined_frame_at(f.host, "Portal (1-Bay)", 7.0, 20.0, {{"bay", 6.0}, {"height", 4.0}}));
    EXPECT_EQ(f.status, "Cannot insert: the frame would land on an existing node");
    EXPECT_EQ(f.undo.size(), 1u);
    f.undo_last();
    EXPECT_TRUE(f.dg->nodes.empty());
    EXPECT_EQ(f.dg->next_node_id, 13);  // ids are not handed out twice
}

TEST(CableTemplates, PointsSupportsAndRecord) {
    // A parabola through both supports, heights measured up from the left.
    const draw::ShapeFn parabola = [](std::string_view, double span, double rise, double sag, double,
                                      const std::vector<double>& xs) {
        std::vector<double> h;
        for (double x : xs) h.push_back(rise * x / span - 4.0 * sag * x * (span - x) / (span * span));
        return h;
    };
    Fixture f;
    ASSERT_TRUE(draw::insert_predefined_cable_at(f.host, "parabolic", 2.0, 3.0, {20.0, 0.0, 3, 0.0, 2.0, 10.0},
                                                 parabola));
    ASSERT_EQ(f.dg->nodes.size(), 3u);
    EXPECT_EQ(f.dg->nodes[1].y, 5.0);  // the sag below the supports
    EXPECT_EQ(f.dg->members.size(), 2u);
    EXPECT_EQ(f.support_at(2, 3), "Hinge");
    EXPECT_EQ(f.support_at(22, 3), "Hinge");
    EXPECT_EQ(f.dg->cable.get("kind").as_text(), "parabolic");
    EXPECT_EQ(f.dg->cable.get("nodes").as_list().size(), 3u);
    EXPECT_EQ(f.dg->cable.get("w").as_number(), 0.0);
    EXPECT_EQ(f.undo.back().first, "Insert Parabolic Cable");
    EXPECT_EQ(f.status, "Inserted parabolic cable");
    Fixture risen;
    draw::insert_predefined_cable_at(risen.host, "catenary", 0.0, 0.0, {10.0, 2.0, 5, 1.0, 1.0, 5.0}, parabola);
    EXPECT_EQ(risen.dg->nodes.back().y, -2.0);
    EXPECT_EQ(risen.dg->nodes.back().x, 10.0);
    f.undo_last();
    EXPECT_TRUE(f.dg->cable.is_null());
    EXPECT_TRUE(f.dg->nodes.empty());
}
