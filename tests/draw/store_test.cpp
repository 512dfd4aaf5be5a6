// The drawing store: coordinate mapping, geometric predicates, member
// splitting, saved form and letter names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "core/errors.hpp"
#include "draw/store.hpp"

namespace {

using draw::DrawingStore;

TEST(Mapping, TruncatesTowardZeroAndClampsHugeValues) {
    draw::ViewState v;
    v.zoom = 1.0;
    v.origin = {0.0, 0.0};
    EXPECT_EQ(draw::to_canvas(v, -0.25, -77.5), (draw::CanvasInt{0, -77}));
    EXPECT_EQ(draw::to_canvas(v, 2.9, -2.9), (draw::CanvasInt{2, -2}));
    const auto huge = draw::to_canvas(v, 1e300, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(huge[0], 4611686018427387904LL);
    EXPECT_EQ(huge[1], -4611686018427387904LL);
    EXPECT_EQ(draw::to_canvas(v, std::nan(""), 0)[0], 0);
    v.zoom = 25;
    v.origin = {-100, -200};
    const auto w = draw::to_world(v, 125, 150);
    EXPECT_DOUBLE_EQ(w[0], 1.0);
    EXPECT_DOUBLE_EQ(w[1], -2.0);
}

TEST(Mapping, SnapOriginRoundsHalfToEven) {
    draw::ViewState v;
    v.grid_step = 25;
    v.origin = {0, 0};
    // Half sizes 200, 120 (fallback): 200/25 = 8 → 200; 120/25 = 4.8 → 125.
    EXPECT_EQ(draw::snap_origin(v, std::nullopt), (draw::CanvasInt{200, 125}));
    // Halves rounded down (51 → 25); 2.5 steps rounds to 2 (even), 3.5 to 4,
    // then the result is truncated (12.5 → 12, 37.5 → 37).
    v.origin = {37.5, 62.5};
    EXPECT_EQ(draw::snap_origin(v, std::array<int, 2>{50, 51}), (draw::CanvasInt{12, 37}));
    v.grid_step = 0;
    EXPECT_EQ(draw::grid_step(v), 25);
}

TEST(Store, DirectAppendsTakeConsecutiveIds) {
    DrawingStore dg;
    EXPECT_EQ(dg.add_node_direct(0, 0), 1);
    EXPECT_EQ(dg.add_node_direct(0, 0), 2);  // a second joint at the same place
    EXPECT_EQ(dg.append_member_direct(0, 0, 1, 0), 1);
    EXPECT_EQ(dg.next_node_id, 3);
    EXPECT_EQ(dg.next_member_id, 2);
    ASSERT_EQ(dg.nodes.size(), 2u);
}

struct OnSegmentCase {
    const char* name;
    double ax, ay, bx, by, px, py, tol;
    bool hit;
    double t;
};

TEST(Predicates, PointOnSegment) {
    const OnSegmentCase cases[] = {
        {"middle", 0, 0, 10, 0, 5, 0.1, 0.24, true, 0.5},
        {"on the tolerance", 0, 0, 10, 0, 5, 0.25, 0.25, true, 0.5},
        {"beyond the tolerance", 0, 0, 10, 0, 5, 0.2500001, 0.25, false, 0.5},
        {"at the start", 0, 0, 10, 0, 0, 0, 0.24, false, 0.0},
        {"a millionth from the end", 0, 0, 10, 0, 9.99999, 0, 0.24, false, 0.999999},
        {"just inside", 0, 0, 10, 0, 9.9999, 0, 0.24, true, 0.99999},
        {"before the start", 0, 0, 10, 0, -1, 0, 2, false, -0.1},
        {"degenerate", 1, 1, 1, 1, 1, 1, 1, false, 0.0},
    };
    for (const auto& c : cases) {
        const auto r = draw::point_on_segment_world(c.ax, c.ay, c.bx, c.by, c.px, c.py, c.tol);
        EXPECT_EQ(r.hit, c.hit) << c.name;
        EXPECT_NEAR(r.t, c.t, 1e-12) << c.name;
    }
    // The projection of a degenerate segment is (0, 0), not A.
    const auto d = draw::point_on_segment_world(1, 1, 1, 1, 3, 3, 1);
    EXPECT_EQ(d.px, 0.0);
    EXPECT_EQ(d.py, 0.0);
    const auto p = draw::point_on_segment_world(0, 0, 10, 0, 3, 0.2, 0.5);
    EXPECT_DOUBLE_EQ(p.px, 3.0);
    EXPECT_DOUBLE_EQ(p.py, 0.0);
}

TEST(Predicates, SamePointIsASquareWindow) {
    EXPECT_TRUE(draw::same_point(0, 0, 1e-9, 1e-9));
    EXPECT_FALSE(draw::same_point(0, 0, 1.1e-9, 0));
    EXPECT_FALSE(draw::same_point(0, 0, 0, -1.1e-9));
}

TEST(Predicates, NearestNodeWinsFirstOnTie) {
    DrawingStore dg;
    dg.add_node_direct(0.2, 0);
    dg.add_node_direct(-0.2, 0);
    dg.add_node_direct(0.1, 0);
    EXPECT_EQ(draw::node_at_world(dg, 0, 0, 0.24)->id, 3);
    EXPECT_EQ(draw::node_at_world(dg, 0, 0, 0.2)->id, 3);
    DrawingStore tie;
    tie.add_node_direct(0.2, 0);
    tie.add_node_direct(-0.2, 0);
    EXPECT_EQ(draw::node_at_world(tie, 0, 0, 0.24)->id, 1);
    EXPECT_FALSE(draw::node_at_world(tie, 0, 0, 0.19).has_value());
    // Six pixels at zoom 25; a zoom that is no number gives 0.01.
    EXPECT_DOUBLE_EQ(draw::pick_tolerance(25), 0.24);
    EXPECT_DOUBLE_EQ(draw::pick_tolerance(0), 60000.0);
    EXPECT_DOUBLE_EQ(draw::pick_tolerance(std::nan("")), 0.01);
}

struct OverlapCase {
    const char* name;
    double x0, y0, x1, y1;
    bool overlaps;
};

TEST(Predicates, MemberOverlapsExisting) {
    DrawingStore dg;
    dg.append_member_direct(0, 0, 4, 0);
    const OverlapCase cases[] = {
        {"same", 0, 0, 4, 0, true},
        {"reversed", 4, 0, 0, 0, true},
        {"zero length", 1, 1, 1, 1, true},
        {"inside", 1, 0, 2, 0, true},
        {"runs back from a shared end", 4, 0, 2, 0, true},
        {"reaches in by a hair", 4 - 4e-10, 0, 8, 0, true},
        {"continuation", 4, 0, 8, 0, false},
        {"collinear with a gap", 5, 0, 8, 0, false},
        {"at an angle from the end", 4, 0, 4, 3, false},
        {"crossing", 2, -1, 2, 1, false},
        {"ending on the interior", 2, 0, 2, 3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(draw::member_overlaps_existing(dg, c.x0, c.y0, c.x1, c.y1), c.overlaps) << c.name;
    }
    // The existing member is the reference: a tiny existing member inside a
    // long candidate is caught only by the duplicate tests.
    EXPECT_FALSE(draw::segments_collinear_overlap(0, 0, 4, 0, 0, 1e-8, 4, 1e-8));
    EXPECT_TRUE(draw::segments_collinear_overlap(0, 0, 4, 0, 0, 1e-9, 4, 1e-9));
}

TEST(Split, CutsEveryHitMemberAndHandsOnRolesAndReleases) {
    DrawingStore dg;
    dg.append_member_direct(0, 0, 10, 0);  // 1, cut
    dg.append_member_direct(0, 5, 10, 5);  // 2, kept
    dg.append_member_direct(5, -5, 5, 5);  // 3, cut at (5, 0)
    dg.member_roles[1] = "truss";
    dg.member_releases[1] = {true, true};
    dg.member_releases[3] = {false, true};
    const auto res = draw::split_members_at_point(dg, 5, 0, 0.24);
    ASSERT_EQ(res.removed.size(), 2u);
    ASSERT_EQ(res.created.size(), 2u);
    EXPECT_EQ(res.created[0], (std::array<draw::Id, 2>{4, 5}));
    EXPECT_EQ(res.created[1], (std::array<draw::Id, 2>{6, 7}));
    ASSERT_EQ(dg.members.size(), 5u);
    EXPECT_EQ(dg.members[0].id, 2);
    EXPECT_EQ(dg.members[1], (draw::MemberRow{4, 0, 0, 5, 0}));
    EXPECT_EQ(dg.members[2], (draw::MemberRow{5, 5, 0, 10, 0}));
    EXPECT_EQ(dg.member_roles.count(1), 0u);
    EXPECT_EQ(dg.member_roles.at(4), "truss");
    EXPECT_EQ(dg.member_roles.at(5), "truss");
    EXPECT_EQ(dg.member_releases.at(4), (draw::Release{true, false}));
    EXPECT_EQ(dg.member_releases.at(5), (draw::Release{false, true}));
    EXPECT_EQ(dg.member_releases.count(6), 0u);
    EXPECT_EQ(dg.member_releases.at(7), (draw::Release{false, true}));
    EXPECT_EQ(dg.next_member_id, 8);
}

TEST(Split, PointsBesideOrAtEndsCutNothing) {
    DrawingStore dg;
    dg.append_member_direct(0, 0, 10, 0);
    EXPECT_TRUE(draw::split_members_at_point(dg, 0, 0, 0.24).empty());
    EXPECT_TRUE(draw::split_members_at_point(dg, 5, 0.3, 0.24).empty());
    // A point beside the member within reach: the pieces meet at the point.
    const auto res = draw::split_members_at_point(dg, 5, 0.2, 0.24);
    ASSERT_FALSE(res.empty());
    EXPECT_EQ(dg.members[0], (draw::MemberRow{2, 0, 0, 5, 0.2}));
}

TEST(SavedForm, RoundTripsAndChecksIds) {
    DrawingStore dg;
    dg.add_node_direct(0, 0);
    dg.add_node_direct(4, -3);
    dg.append_member_direct(0, 0, 4, -3);
    dg.supports.push_back({1, "Fixed", 90.0});
    dg.member_roles[1] = "truss";
    dg.member_releases[1] = {true, false};
    dg.structure_type = "truss";
    const core::Value saved = dg.to_saved();
    const auto& keys = saved.as_map();
    std::vector<std::string> names;
    for (const auto& [k, v] : keys) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"nodes", "members", "supports", "member_releases", "member_roles",
                                                "truss_analysis", "cable", "next_node_id", "next_member_id",
                                                "structure_type"}));
    const DrawingStore back = DrawingStore::from_saved(saved);
    EXPECT_EQ(back.nodes, dg.nodes);
    EXPECT_EQ(back.members, dg.members);
    EXPECT_EQ(back.supports, dg.supports);
    EXPECT_EQ(back.member_roles, dg.member_roles);
    EXPECT_EQ(back.member_releases, dg.member_releases);
    EXPECT_EQ(back.next_node_id, 3);
    EXPECT_EQ(back.structure_type_or_default(), "truss");

    // Counter 0 or absent: the largest id plus one.  Old release keys read.
    core::Value::Map m;
    m["nodes"] = core::Value::List{core::Value::List{7, "1.5", 2}};
    m["next_node_id"] = 0;
    core::Value::Map rel;
    core::Value::Map r1;
    r1["start"] = true;
    rel["3"] = std::move(r1);
    m["member_releases"] = std::move(rel);
    const DrawingStore old = DrawingStore::from_saved(core::Value(m));
    EXPECT_EQ(old.next_node_id, 8);
    EXPECT_EQ(old.nodes[0].x, 1.5);
    EXPECT_EQ(old.member_releases.at(3), (draw::Release{true, false}));
    EXPECT_EQ(old.structure_type_or_default(), "auto");

    // A stored counter at or below an id in use would give that id out
    // again: it starts above the largest id.  A higher one is kept.
    for (const auto& [stored, node, member] : {std::tuple{3, 6, 5}, std::tuple{5, 6, 5}, std::tuple{9, 9, 9}}) {
        core::Value::Map low;
        low["nodes"] = core::Value::List{core::Value::List{1, 0, 0}, core::Value::List{5, 4, 0}};
        low["members"] = core::Value::List{core::Value::List{4, 0, 0, 4, 0}};
        low["next_node_id"] = stored;
        low["next_member_id"] = stored;
        const DrawingStore read = DrawingStore::from_saved(core::Value(low));
        EXPECT_EQ(read.next_node_id, node) << stored;
        EXPECT_EQ(read.next_member_id, member) << stored;
    }

    for (const core::Value& bad : {core::Value(0), core::Value(-1), core::Value(2.5),
                                  core::Value(9007199254740993.0 * 2), core::Value("x")}) {
        core::Value::Map b;
        b["nodes"] = core::Value::List{core::Value::List{bad, 0, 0}};
        EXPECT_THROW(DrawingStore::from_saved(core::Value(b)), core::ValueError) << bad.repr();
    }
}

// The beam example: joints 1 (0,0) supported, 2 (4,0), 3 (8,0) supported;
// members 1 (1–2) and 2 (2–3).  Lettered A (1), B (3), C (2).
DrawingStore supported_beam() {
    DrawingStore dg;
    dg.add_node_direct(0, 0);
    dg.add_node_direct(4, 0);
    dg.add_node_direct(8, 0);
    dg.append_member_direct(0, 0, 4, 0);
    dg.append_member_direct(4, 0, 8, 0);
    dg.supports.push_back({1, "Hinge", 90});
    dg.supports.push_back({3, "Roller", 90});
    return dg;
}

TEST(LetterLabels, SupportedJointsFirstAndCacheFollowsGeometry) {
    DrawingStore dg = supported_beam();
    draw::LetterLabelCache cache;
    const auto& l = cache.get(dg);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->node.at(1), "A");
    EXPECT_EQ(l->node.at(3), "B");
    EXPECT_EQ(l->node.at(2), "C");
    EXPECT_EQ(l->member.at(1), "AC");
    EXPECT_EQ(l->member.at(2), "BC");
    // A support's type is no part of the key; a moved joint is.
    dg.supports[0].type = "Fixed";
    EXPECT_EQ(cache.get(dg)->node.at(1), "A");
    dg.nodes[0].x = 12;
    dg.members[0].x0 = 12;
    EXPECT_EQ(cache.get(dg)->node.at(1), "B");
    // Loose members get no name.
    DrawingStore loose;
    loose.add_node_direct(0, 0);
    loose.append_member_direct(0, 0, 3, 0);
    EXPECT_EQ(draw::make_letter_labels(loose)->member.count(1), 0u);
}

TEST(LetterLabels, AJointNoMemberReachesYetTakesTheNextLetters) {
    // The beam A–C–B, then joints drawn alone at (−5, 0), (20, 1) and
    // (20, 0): the worked solution letters only A, B and C, so the loose
    // joints follow it, by x then y: D (−5, 0), E (20, 0), F (20, 1).
    DrawingStore dg = supported_beam();
    const draw::Id left = dg.add_node_direct(-5, 0);
    const draw::Id up = dg.add_node_direct(20, -1);  // store y is down: 1 m up
    const draw::Id right = dg.add_node_direct(20, 0);
    dg.supports.push_back({right, "Fixed", 90});
    const auto l = draw::make_letter_labels(dg);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->node.at(1), "A");
    EXPECT_EQ(l->node.at(3), "B");
    EXPECT_EQ(l->node.at(2), "C");
    EXPECT_EQ(l->node.at(left), "D");
    EXPECT_EQ(l->node.at(right), "E");
    EXPECT_EQ(l->node.at(up), "F");
    // Once a member reaches one, it is lettered with the structure.
    dg.append_member_direct(8, 0, 20, 0);
    const auto m = draw::make_letter_labels(dg);
    EXPECT_EQ(m->node.at(right), "C");  // supported: A (0, 0), B (8, 0), C (20, 0)
    EXPECT_EQ(m->node.at(2), "D");
    EXPECT_EQ(m->node.at(left), "E");
    EXPECT_EQ(m->node.at(up), "F");
}

TEST(Names, LettersWhereInUseIdsElseAndTypedReferencesReadBoth) {
    // Joints 1 (0,0) and 3 (8,0) supported, 2 (4,0) between: A, C, B.
    DrawingStore dg = supported_beam();
    dg.append_member_direct(4, 0, 8, 0);  // a second member between C and B
    const draw::Names on{draw::make_letter_labels(dg)};
    const draw::Names off{};
    EXPECT_EQ(on.joint(2), "C");
    EXPECT_EQ(on.member(2), "BC");
    EXPECT_EQ(on.member(3), "BC\u2082");
    EXPECT_EQ(on.joint_with_id(2), "C (N2)");
    EXPECT_EQ(on.member_with_id(1), "AC (M1)");
    EXPECT_EQ(off.joint(2), "N2");
    EXPECT_EQ(off.member_with_id(1), "M1");
    // A joint that is not in the drawing has no letter.
    EXPECT_EQ(on.joint(9), "N9");
    EXPECT_EQ(on.joint_with_id(9), "N9");
    EXPECT_EQ(on.target("M2"), "BC");
    EXPECT_EQ(on.target("n3"), "B");
    EXPECT_EQ(on.target("Not applied"), "Not applied");
    EXPECT_EQ(off.target("M2"), "M2");

    struct Typed {
        const char* text;
        std::optional<draw::Id> member, joint;
    };
    const Typed typed[] = {
        {"AC", 1, std::nullopt},  {"ca", std::nullopt, std::nullopt}, {" bc ", 2, std::nullopt},
        {"BC2", 3, std::nullopt}, {"BC\u2082", 3, std::nullopt},     {"M2", 2, std::nullopt},
        {"m7", 7, std::nullopt},  {"C", std::nullopt, 2},             {"N3", std::nullopt, 3},
        {"M0", std::nullopt, std::nullopt}, {"X", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
    };
    for (const Typed& t : typed) {
        EXPECT_EQ(on.member_id(t.text), t.member) << t.text;
        EXPECT_EQ(on.joint_id(t.text), t.joint) << t.text;
    }
    // Without letters only the ids are read.
    EXPECT_EQ(off.member_id("AC"), std::nullopt);
    EXPECT_EQ(off.member_id("M1"), 1);
}

TEST(SpokenList, CommasAndAFinalAnd) {
    EXPECT_EQ(draw::spoken_list({}), "");
    EXPECT_EQ(draw::spoken_list({"AB"}), "AB");
    EXPECT_EQ(draw::spoken_list({"1", "2"}), "1 and 2");
    EXPECT_EQ(draw::spoken_list({"1", "2", "3"}), "1, 2 and 3");
}

TEST(LengthText, MetresOrFeet) {
    EXPECT_EQ(draw::format_length("SI", 3.0), "3.000 m");
    EXPECT_EQ(draw::format_length("EN", 3.0), "9.843 ft");
    EXPECT_EQ(draw::format_length("EN", 5.0), "16.404 ft");
    EXPECT_EQ(draw::format_length("SI", -0.0001), "0.000 m");
}

}  // namespace
