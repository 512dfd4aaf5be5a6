// The canvas's geometric edits on a bare drawing store: delete, endpoint
// moves with rotate and extend, crossing points and intersect, the three
// offsets, copy and paste, truss roles and the menu's support and load
// actions.  Numbers are hand-checked; every edit is undone and the stores
// compared with their state before it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "draw/edit_state.hpp"
#include "draw/geometry_edits.hpp"
#include "logic/load_combinations.hpp"
#include "logic/stores.hpp"

namespace {

using draw::DrawingStore;
using draw::Id;
using draw::MemberRow;
using draw::NodeRow;

class Edits : public ::testing::Test {
protected:
    void SetUp() override { logic::reset_stores(); }
    void TearDown() override { logic::reset_stores(); }

    draw::EditHost host() {
        draw::EditHost h;
        h.dg = dg;
        h.zoom = zoom;
        h.status = [this](const std::string& s) { statuses.push_back(s); };
        h.push_undo = [this](std::string label, std::function<void()> fn) {
            undo.push_back({std::move(label), std::move(fn)});
        };
        h.render = [this] { ++renders; };
        h.invalidate_results = [this](const std::string& reason) { invalidated.push_back(reason); };
        return h;
    }
    void undo_last() {
        ASSERT_FALSE(undo.empty());
        auto e = undo.back();
        undo.pop_back();
        e.undo();
    }
    std::string last_status() const { return statuses.empty() ? "" : statuses.back(); }
    Id node(double x, double y) { return dg->add_node_direct(x, y); }
    Id member(double x0, double y0, double x1, double y1, bool with_joints = true) {
        if (with_joints) {
            if (!draw::node_at_world(*dg, x0, y0, 1e-12)) node(x0, y0);
            if (!draw::node_at_world(*dg, x1, y1, 1e-12)) node(x1, y1);
        }
        return dg->append_member_direct(x0, y0, x1, y1);
    }
    logic::LoadPtr place_udl(Id member_id) {
        auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
        auto copy = logic::copy_load_for_application(*def);
        logic::apply_load_to_member(member_id, copy);
        return copy;
    }
    const MemberRow& row(Id id) const {
        for (const auto& m : dg->members) {
            if (m.id == id) return m;
        }
        throw std::runtime_error("no member");
    }

    std::shared_ptr<DrawingStore> dg = std::make_shared<DrawingStore>();
    double zoom = 40.0;  // six pixels: 0.15 m
    std::vector<draw::UndoEntry> undo;
    std::vector<std::string> statuses;
    std::vector<std::string> invalidated;
    int renders = 0;
};

// Everything an undo must bring back, in comparable form.
struct Picture {
    std::vector<NodeRow> nodes;
    std::vector<MemberRow> members;
    std::vector<draw::SupportRow> supports;
    Id next_node = 0, next_member = 0;
    std::map<Id, std::string> roles;
    std::map<Id, draw::Release> releases;
    std::set<Id> sel_nodes, sel_members;
    std::vector<std::int64_t> load_keys, history;
    std::vector<std::pair<std::int64_t, std::int64_t>> section, material;
    bool operator==(const Picture&) const = default;
};
Picture picture(const DrawingStore& d) {
    Picture p{d.nodes, d.members, d.supports, d.next_node_id, d.next_member_id, d.member_roles, d.member_releases,
              d.sel_nodes, d.sel_members, {}, {}, {}, {}};
    auto& s = logic::stores();
    p.load_keys = s.loads.keys();
    p.history = s.load_history;
    for (const auto& [k, v] : s.member_section) p.section.emplace_back(k, v);
    for (const auto& [k, v] : s.member_material) p.material.emplace_back(k, v);
    return p;
}

// ---- delete ---------------------------------------------------------------

TEST_F(Edits, DeleteTakesRowsReleasesAndPlacementsAndUndoPutsThemBack) {
    const Id m1 = member(0, 0, 4, 0);  // joints 1, 2
    const Id m2 = member(4, 0, 8, 0);  // joint 3
    dg->supports = {{1, "Fixed", 90.0}, {3, "Roller", 90.0}};
    dg->member_releases[m1] = {true, false};
    dg->member_releases[m2] = {false, true};
    auto on_m1 = place_udl(m1);
    auto on_m2 = place_udl(m2);
    const Picture before = picture(*dg);
    // Joint 1 carries an unselected support; support 3 is selected alone.
    dg->sel_nodes = {1};
    dg->sel_members = {m1};
    dg->sel_supports = {3};
    const Picture selected = picture(*dg);
    draw::delete_selected(host());

    EXPECT_TRUE(dg->supports.empty());
    ASSERT_EQ(dg->nodes.size(), 2u);
    EXPECT_EQ(dg->nodes[0].id, 2);
    EXPECT_EQ(dg->members, (std::vector<MemberRow>{{m2, 4, 0, 8, 0}}));
    EXPECT_EQ(dg->member_releases.count(m1), 0u);
    EXPECT_TRUE(dg->sel_nodes.empty() && dg->sel_members.empty() && dg->sel_supports.empty());
    EXPECT_FALSE(logic::stores().loads.contains(on_m1->id));
    EXPECT_TRUE(logic::stores().loads.contains(on_m2->id));
    EXPECT_EQ(invalidated, std::vector<std::string>{"Members deleted"});
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo[0].label, "Delete Selection");

    undo_last();
    Picture after = picture(*dg);
    EXPECT_EQ(after, selected);  // joints and members selected again, supports not
    EXPECT_EQ(after.load_keys, before.load_keys);
    EXPECT_EQ(logic::stores().loads.at(on_m1->id)->member_id, m1);
    // The counters were never lowered: the next joint is 4.
    EXPECT_EQ(dg->add_node_direct(9, 9), 4);
}

TEST_F(Edits, DeletingSupportsOnlyKeepsResultsAndMembers) {
    member(0, 0, 4, 0);
    dg->supports = {{2, "Hinge", 90.0}};
    dg->sel_supports = {2};
    draw::delete_selected(host());
    EXPECT_TRUE(dg->supports.empty());
    EXPECT_EQ(dg->nodes.size(), 2u);
    EXPECT_TRUE(invalidated.empty());
    EXPECT_EQ(undo.size(), 1u);
    // An empty selection does nothing at all.
    draw::delete_selected(host());
    EXPECT_EQ(undo.size(), 1u);
}

// A small roof truss, lettered as the canvas and the worked solution letter
// it (supported joints first, then by x and y):
//
//            D (4, 3)
//          /  |  \        (three members meet at D)
//     A (0,0)-C (4,0)-B (8,0)      hinge at A, roller at B
//
// Store y is down, so D stands at y = -3.
struct KingPost {
    Id a, b, c, d;
    Id ac, cb, ad, db, cd;
};

class DeleteJoint : public Edits {
protected:
    KingPost draw_king_post() {
        KingPost k{};
        k.a = node(0, 0);
        k.b = node(8, 0);
        k.c = node(4, 0);
        k.d = node(4, -3);
        k.ac = member(0, 0, 4, 0);
        k.cb = member(4, 0, 8, 0);
        k.ad = member(0, 0, 4, -3);
        k.db = member(4, -3, 8, 0);
        k.cd = member(4, 0, 4, -3);
        dg->supports = {{k.a, "Hinge", 90.0}, {k.b, "Roller", 90.0}};
        for (Id m : {k.ac, k.cb, k.ad, k.db, k.cd}) dg->member_roles[m] = "truss";
        core::Value::Map scope;
        scope["member_ids"] = core::Value(core::Value::List{k.ac, k.cb, k.ad, k.db, k.cd});
        scope["bearing_node_ids"] = core::Value(core::Value::List{k.a, k.b});
        scope["kind"] = core::Value("Roof:King Post");
        dg->truss_analysis = core::Value(std::move(scope));
        return k;
    }
    logic::LoadPtr place_point(Id node_id, const char* category, double P) {
        auto def = std::make_shared<logic::Load>(0, "point", "node");
        def->P_kN = P;
        def->category = category;
        logic::save_load(def);
        auto copy = logic::copy_load_for_application(*def);
        logic::apply_load_to_node(node_id, copy);
        return copy;
    }
    // The targets a combination's loads name, as "M<id>" / "N<id>".
    static std::set<std::string> combination_targets(const draw::LoadSetState& sets) {
        std::set<std::string> out;
        for (const auto& c : sets.generated_load_combinations) {
            const auto g = logic::load_combinations::GeneratedCombination::from_value(c);
            for (const auto& l : g.loads) {
                out.insert(l.load.member_id ? "M" + std::to_string(*l.load.member_id)
                                            : "N" + std::to_string(*l.load.node_id));
            }
            for (const auto& line : g.summary) out.insert("summary: " + line);
        }
        return out;
    }
    draw::LoadSetState sets;
};

TEST_F(DeleteJoint, PlanTakesTheMembersThatMeetTheJointAndItsSupport) {
    const KingPost k = draw_king_post();
    const auto on_d = place_point(k.d, "Dead", 10.0);
    const auto on_ad = place_udl(k.ad);
    const auto on_ac = place_udl(k.ac);
    struct Case {
        const char* what;
        std::set<Id> sel_nodes, sel_members, sel_supports;
        std::set<Id> nodes, members, meeting, supports;
        std::vector<Id> loads;
    } cases[] = {
        {"the apex alone", {k.d}, {}, {}, {k.d}, {k.ad, k.db, k.cd}, {k.ad, k.db, k.cd}, {}, {on_d->id, on_ad->id}},
        {"a supported joint", {k.a}, {}, {}, {k.a}, {k.ac, k.ad}, {k.ac, k.ad}, {k.a}, {on_ad->id, on_ac->id}},
        {"a joint and a member meeting it", {k.d}, {k.ad}, {}, {k.d}, {k.ad, k.db, k.cd}, {k.db, k.cd}, {},
         {on_d->id, on_ad->id}},
        {"a support alone keeps its joint", {}, {}, {k.b}, {}, {}, {}, {k.b}, {}},
        {"a member alone keeps its joints", {}, {k.cd}, {}, {}, {k.cd}, {}, {}, {}},
        {"ids of nothing", {99}, {98}, {}, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        dg->sel_nodes = c.sel_nodes;
        dg->sel_members = c.sel_members;
        dg->sel_supports = c.sel_supports;
        const draw::DeletePlan plan = draw::plan_delete(*dg);
        EXPECT_EQ(plan.nodes, c.nodes) << c.what;
        EXPECT_EQ(plan.members, c.members) << c.what;
        EXPECT_EQ(plan.meeting, c.meeting) << c.what;
        EXPECT_EQ(plan.supports, c.supports) << c.what;
        std::vector<Id> loads;
        for (const auto& l : plan.loads) loads.push_back(l->id);
        EXPECT_EQ(loads, c.loads) << c.what;
    }
}

TEST_F(DeleteJoint, AMemberEndWithAnotherJointStillThereStays) {
    // Two joints drawn at one point: deleting one leaves the member joined.
    const Id m = member(0, 0, 4, 0);
    const Id twin = node(4, 0);
    dg->sel_nodes = {twin};
    EXPECT_TRUE(draw::plan_delete(*dg).members.empty());
    // An end 1e-7 m off the joint meets it; 1e-5 m off does not.
    const Id near = member(4, 1e-7, 4, 3, false);
    member(4, 1e-5, 9, 3, false);
    dg->sel_nodes = {2, twin};
    EXPECT_EQ(draw::plan_delete(*dg).members, (std::set<Id>{m, near}));
}

TEST_F(DeleteJoint, NothingRefersToADeletedJointAfterwardsAndUndoPutsEverythingBack) {
    const KingPost k = draw_king_post();
    dg->member_releases[k.ad] = {true, false};
    const auto on_d = place_point(k.d, "Dead", 14.0);
    const auto live_on_c = place_point(k.c, "Live", 6.0);
    const auto on_ad = place_udl(k.ad);
    logic::stores().member_section.insert_or_assign(k.ad, 1);
    logic::stores().member_section.insert_or_assign(k.ac, 1);
    logic::stores().member_material.insert_or_assign(k.db, 1);
    sets.generated_load_combinations = logic::load_combinations::combinations_to_values(
        logic::load_combinations::build_generated_load_combinations(logic::list_loads(), "NSCP 2015", 0.5));
    ASSERT_FALSE(sets.generated_load_combinations.empty());
    sets.live_load_patterns = logic::load_combinations::pattern_cases_to_value({{live_on_c->id}});
    sets.active_live_pattern = core::Value(core::Value::List{live_on_c->id, on_d->id});
    sets.selected_load_id = std::to_string(on_d->id);
    dg->sel_loads = {on_d->id};
    const auto combos_before = sets.generated_load_combinations;
    const Picture before = picture(*dg);
    const core::Value scope_before = dg->truss_analysis;
    ASSERT_TRUE(combination_targets(sets).count("N" + std::to_string(k.d)));

    auto h = host();
    h.load_sets = &sets;
    const auto delete_d = [&] {
        dg->sel_nodes = {k.d};
        draw::delete_selected(h);
    };
    const auto check_deleted = [&](const char* when) {
        SCOPED_TRACE(when);
        // Joint D and the three members that met it are gone: m = 2, j = 3.
        EXPECT_EQ(dg->members, (std::vector<MemberRow>{{k.ac, 0, 0, 4, 0}, {k.cb, 4, 0, 8, 0}}));
        EXPECT_EQ(dg->nodes.size(), 3u);
        EXPECT_EQ(dg->supports.size(), 2u);
        EXPECT_EQ(dg->member_releases.count(k.ad), 0u);
        EXPECT_EQ(dg->member_roles, (std::map<Id, std::string>{{k.ac, "truss"}, {k.cb, "truss"}}));
        const core::Value* ids = dg->truss_analysis.find("member_ids");
        ASSERT_TRUE(ids);
        EXPECT_EQ(*ids, core::Value(core::Value::List{k.ac, k.cb}));
        EXPECT_FALSE(logic::stores().loads.contains(on_d->id));
        EXPECT_FALSE(logic::stores().loads.contains(on_ad->id));
        EXPECT_TRUE(logic::stores().loads.contains(live_on_c->id));
        EXPECT_FALSE(logic::stores().member_section.contains(k.ad));
        EXPECT_TRUE(logic::stores().member_section.contains(k.ac));
        EXPECT_FALSE(logic::stores().member_material.contains(k.db));
        // The combinations keep the Live load on C only; their summary
        // lines name nothing deleted.
        const auto targets = combination_targets(sets);
        for (const auto& t : targets) {
            EXPECT_EQ(t.find("N" + std::to_string(k.d)), std::string::npos) << t;
            EXPECT_EQ(t.find("M" + std::to_string(k.ad)), std::string::npos) << t;
        }
        EXPECT_TRUE(targets.count("N" + std::to_string(k.c)));
        EXPECT_EQ(*sets.live_load_patterns, logic::load_combinations::pattern_cases_to_value({{live_on_c->id}}));
        EXPECT_EQ(*sets.active_live_pattern, core::Value(core::Value::List{live_on_c->id}));
        EXPECT_FALSE(sets.selected_load_id);
        EXPECT_TRUE(dg->sel_loads.empty());
        EXPECT_TRUE(dg->sel_nodes.empty() && dg->sel_members.empty() && dg->sel_supports.empty());
    };

    delete_d();
    check_deleted("after the delete");
    EXPECT_EQ(invalidated, std::vector<std::string>{"Members deleted"});
    ASSERT_EQ(undo.size(), 1u);
    undo_last();
    Picture after = picture(*dg);
    after.sel_nodes = before.sel_nodes;
    EXPECT_EQ(after, before);
    EXPECT_EQ(dg->truss_analysis, scope_before);
    EXPECT_EQ(sets.generated_load_combinations, combos_before);
    EXPECT_EQ(sets.selected_load_id, std::optional<std::string>(std::to_string(on_d->id)));
    EXPECT_EQ(dg->sel_loads, std::set<Id>{on_d->id});
    EXPECT_EQ(logic::stores().loads.at(on_d->id)->node_id, k.d);
    // Deleting again after the undo takes the same things.
    delete_d();
    check_deleted("after the undo and a second delete");
    undo_last();
    EXPECT_EQ(sets.generated_load_combinations, combos_before);
}

TEST_F(DeleteJoint, ScopeAndCableGoWithTheirJoints) {
    KingPost k = draw_king_post();
    dg->sel_nodes = {k.a};  // a bearing of the truss scope
    auto h = host();
    draw::delete_selected(h);
    EXPECT_TRUE(dg->truss_analysis.is_null());
    undo_last();
    EXPECT_TRUE(dg->truss_analysis.is_map());

    // A cable through A, C and B: deleting the member between two of its
    // joints, or one of its joints, ends the cable record.
    core::Value::Map cable;
    cable["kind"] = core::Value("parabolic");
    cable["nodes"] = core::Value(core::Value::List{k.a, k.c, k.b});
    dg->cable = core::Value(std::move(cable));
    dg->sel_nodes.clear();
    dg->sel_members = {k.ad};  // meets A but not C or B
    draw::delete_selected(h);
    EXPECT_TRUE(dg->cable.is_map());
    dg->sel_members = {k.ac};
    draw::delete_selected(h);
    EXPECT_TRUE(dg->cable.is_null());
    undo_last();
    EXPECT_TRUE(dg->cable.is_map());
    dg->sel_members.clear();
    dg->sel_nodes = {k.c};
    draw::delete_selected(h);
    EXPECT_TRUE(dg->cable.is_null());
}

// ---- endpoint moves, rotate, extend ---------------------------------------

TEST_F(Edits, EndpointMovesAreAllOrNothing) {
    member(0, 0, 2, 0);
    auto h = host();
    struct Case {
        const char* what;
        draw::PointMapping mapping;
        bool ok;
        const char* status;
    } cases[] = {
        {"joint to itself", {{{0, 0}, {0, 0}}}, false, "That edit would place two nodes at the same location"},
        {"onto a staying joint", {{{0, 0}, {2, 1e-9}}}, false, "That edit would place two nodes at the same location"},
        {"two new points alike", {{{0, 0}, {5, 5}}, {{2, 0}, {5, 5 + 1e-10}}}, false,
         "That edit would place two nodes at the same location"},
        {"swap", {{{0, 0}, {2, 0}}, {{2, 0}, {0, 0}}}, true, ""},
    };
    for (const auto& c : cases) {
        statuses.clear();
        const auto before = picture(*dg);
        EXPECT_EQ(draw::move_member_endpoint_nodes(h, c.mapping, "Move"), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(last_status(), c.status) << c.what;
            EXPECT_EQ(picture(*dg), before) << c.what;
        }
    }
    EXPECT_EQ(row(1).x0, 2.0);  // the swap: the start now stands where the end was
    EXPECT_EQ(row(1).x1, 0.0);
    undo_last();
    EXPECT_EQ(row(1).x0, 0.0);
    // The match is a square of 1e-8: 0.9e-8 off moves, 1.1e-8 off does not.
    EXPECT_TRUE(draw::move_member_endpoint_nodes(h, {{{0.9e-8, -0.9e-8}, {-1, 0}}}, "Move"));
    EXPECT_EQ(dg->nodes[0].x, -1.0);
    undo_last();
    EXPECT_TRUE(draw::move_member_endpoint_nodes(h, {{{1.1e-8, 0}, {-1, 0}}}, "Move"));
    EXPECT_EQ(dg->nodes[0].x, 0.0);
    // A member of zero length anywhere blocks every move.
    dg->append_member_direct(7, 7, 7, 7 + 5e-9);
    EXPECT_FALSE(draw::move_member_endpoint_nodes(h, {{{0, 0}, {-3, 0}}}, "Move"));
    EXPECT_EQ(last_status(), "That edit would create a zero-length member");
}

TEST_F(Edits, RotationIsCounterClockwiseOnScreen) {
    const Id m = member(0, 0, 2, 0);
    const Id other = member(2, 0, 2, 3);  // joined at the end
    dg->sel_members = {m};
    const auto before = picture(*dg);
    ASSERT_TRUE(draw::rotate_selected_member(host(), 90.0));
    // Store y is down: the start goes below the midpoint on screen (y +1).
    EXPECT_NEAR(row(m).x0, 1.0, 1e-12);
    EXPECT_NEAR(row(m).y0, 1.0, 1e-12);
    EXPECT_NEAR(row(m).x1, 1.0, 1e-12);
    EXPECT_NEAR(row(m).y1, -1.0, 1e-12);
    EXPECT_EQ(row(other).x0, row(m).x1);  // the joined member follows
    EXPECT_EQ(row(other).y0, row(m).y1);
    EXPECT_EQ(last_status(), "Member M1 rotated 90 degrees");
    EXPECT_EQ(undo.back().label, "Rotate Member");
    undo_last();
    EXPECT_EQ(picture(*dg), before);
    // 0° gives the same points: refused as coinciding joints.
    EXPECT_FALSE(draw::rotate_selected_member(host(), 0.0));
    EXPECT_EQ(last_status(), "That edit would place two nodes at the same location");
    // The angle is checked before the selection.
    dg->sel_members = {1, 2};
    EXPECT_FALSE(draw::rotate_selected_member(host(), std::numeric_limits<double>::infinity()));
    EXPECT_EQ(last_status(), "Rotation angle must be a finite number");
    EXPECT_FALSE(draw::rotate_selected_member(host(), 30.0));
    EXPECT_EQ(last_status(), "Select exactly one member to rotate");
}

TEST_F(Edits, ExtendAlongTheAxis) {
    struct Case {
        const char* end;
        double d;
        double x0, y0, x1, y1;
    } cases[] = {{"end", 2, 0, 0, 4.2, 5.6}, {"start", 2, -1.2, -1.6, 3, 4}, {"both", 1, -0.6, -0.8, 3.6, 4.8},
                 {"END", 2, 0, 0, 4.2, 5.6}, {"", 2, 0, 0, 4.2, 5.6}};
    const Id m = member(0, 0, 3, 4);
    dg->sel_members = {m};
    for (const auto& c : cases) {
        ASSERT_TRUE(draw::extend_selected_member(host(), c.d, c.end)) << c.end;
        EXPECT_NEAR(row(m).x0, c.x0, 1e-12) << c.end;
        EXPECT_NEAR(row(m).y0, c.y0, 1e-12) << c.end;
        EXPECT_NEAR(row(m).x1, c.x1, 1e-12) << c.end;
        EXPECT_NEAR(row(m).y1, c.y1, 1e-12) << c.end;
        undo_last();
    }
    ASSERT_TRUE(draw::extend_selected_member(host(), 2, "end"));
    EXPECT_NEAR(std::hypot(row(m).x1, row(m).y1), 7.0, 1e-12);
    EXPECT_EQ(last_status(), "Member M1 extended 2 at end");
    statuses.clear();
    EXPECT_FALSE(draw::extend_selected_member(host(), 1, " end"));
    EXPECT_TRUE(statuses.empty());
    for (double bad : {0.0, -1.0, std::nan("")}) {
        EXPECT_FALSE(draw::extend_selected_member(host(), bad, "end"));
        EXPECT_EQ(last_status(), "Extension distance must be greater than zero");
    }
}

// ---- crossing point --------------------------------------------------------

TEST(SegmentIntersection, Table) {
    struct Case {
        const char* what;
        draw::Segment a, b;
        std::optional<draw::Point> p;
    } cases[] = {
        {"X crossing", {0, 0, 4, 4}, {0, 4, 4, 0}, draw::Point{2, 2}},
        {"L corner", {0, 0, 4, 0}, {4, 0, 4, 3}, draw::Point{4, 0}},
        {"T junction", {0, 0, 4, 0}, {2, 0, 2, 3}, draw::Point{2, 0}},
        {"miss past the end", {0, 0, 4, 0}, {5, -1, 5, 1}, std::nullopt},
        {"collinear overlap", {0, 0, 4, 0}, {2, 0, 6, 0}, std::nullopt},
        {"parallel", {0, 0, 4, 0}, {0, 1, 4, 1}, std::nullopt},
        {"zero length", {1, 1, 1, 1}, {0, 0, 2, 2}, std::nullopt},
        {"t = 1 + 1e-10", {0, 0, 1, 0}, {1 + 1e-10, -1, 1 + 1e-10, 1}, draw::Point{1 + 1e-10, 0}},
    };
    for (const auto& c : cases) {
        const auto p = draw::segment_intersection(c.a, c.b);
        ASSERT_EQ(p.has_value(), c.p.has_value()) << c.what;
        if (!p) continue;
        EXPECT_NEAR((*p)[0], (*c.p)[0], 1e-12) << c.what;
        EXPECT_NEAR((*p)[1], (*c.p)[1], 1e-12) << c.what;
        const auto q = draw::segment_intersection(c.b, c.a);  // swapped: the same point
        ASSERT_TRUE(q) << c.what;
        EXPECT_NEAR((*q)[0], (*p)[0], 1e-12) << c.what;
        EXPECT_NEAR((*q)[1], (*p)[1], 1e-12) << c.what;
    }
}

// ---- intersect -------------------------------------------------------------

TEST_F(Edits, IntersectSplitsAtTheCrossingAndUndoesExactly) {
    const Id a = member(0, 0, 4, 4);
    const Id b = member(0, 4, 4, 0);
    dg->member_roles[a] = "truss";
    dg->member_releases[b] = {true, true};
    auto& s = logic::stores();
    s.member_section.insert_or_assign(a, 5);
    s.member_material.insert_or_assign(b, 2);
    s.member_section.insert_or_assign(99, 1);  // another member's, ahead of none
    dg->sel_members = {a, b, 42};              // 42 is stale
    const auto before = picture(*dg);

    EXPECT_EQ(draw::intersect_selected_members(host()), 1);
    EXPECT_EQ(last_status(), "Intersect: 1 crossing point(s), 1 new node(s), 2 member(s) added by splitting");
    ASSERT_EQ(dg->nodes.size(), 5u);
    EXPECT_EQ(dg->nodes.back().x, 2.0);
    EXPECT_EQ(dg->nodes.back().y, 2.0);
    ASSERT_EQ(dg->members.size(), 4u);
    EXPECT_EQ(dg->sel_members, (std::set<Id>{3, 4, 5, 6}));
    EXPECT_EQ(dg->member_roles.at(3), "truss");
    EXPECT_EQ(dg->member_roles.at(4), "truss");
    EXPECT_EQ(dg->member_releases.at(5), (draw::Release{true, false}));
    EXPECT_EQ(dg->member_releases.at(6), (draw::Release{false, true}));
    EXPECT_EQ(s.member_section.at(3), 5);
    EXPECT_EQ(s.member_material.at(6), 2);
    EXPECT_FALSE(s.member_section.contains(a));
    // An assignment made after the intersect, outside it, survives its undo.
    s.member_section.insert_or_assign(77, 3);

    undo_last();
    EXPECT_EQ(s.member_section.at(77), 3);
    s.member_section.erase(77);
    EXPECT_EQ(picture(*dg), before);
    EXPECT_EQ(dg->append_member_direct(9, 9, 10, 10), 3);  // the same id as before the command
}

TEST_F(Edits, IntersectEndsPiecesOnAnExistingJointAndRefusesLoadedMembers) {
    const Id a = member(0, 0, 4, 0);
    const Id b = member(2, -2, 2, 2);
    node(2.0, 1e-7);  // within tol (4e-6) of the crossing, not on it
    dg->sel_members = {a, b};
    EXPECT_EQ(draw::intersect_selected_members(host()), 1);
    EXPECT_EQ(last_status(), "Intersect: 1 crossing point(s), 0 new node(s), 2 member(s) added by splitting");
    for (const auto& m : dg->members) {
        const bool at_joint = (m.x0 == 2.0 && m.y0 == 1e-7) || (m.x1 == 2.0 && m.y1 == 1e-7);
        EXPECT_TRUE(at_joint) << "member " << m.id << " does not end on the joint";
    }
    // A member made since without an undo entry keeps its id after the
    // intersect's undo: the counter never goes below one past it.
    const Id later = dg->append_member_direct(20, 0, 21, 0);
    undo_last();
    EXPECT_EQ(dg->members.size(), 3u);
    EXPECT_EQ(dg->next_member_id, later + 1);

    // Loaded members crossed inside are named, in id order.
    const Id c = member(1, -3, 1, 3);
    place_udl(c);
    place_udl(a);
    dg->sel_members = {a, b, c};
    statuses.clear();
    EXPECT_EQ(draw::intersect_selected_members(host()), 0);
    EXPECT_EQ(last_status(), "Intersect: member(s) M1, M8 carry loads. Remove their loads, intersect, then apply the "
                             "loads to the new members.");
    // The window's host names them as its canvas does.
    draw::EditHost lettered = host();
    lettered.member_name = [](Id id) { return id == 1 ? std::string("AB") : std::string("EF"); };
    EXPECT_EQ(draw::intersect_selected_members(lettered), 0);
    EXPECT_EQ(last_status(), "Intersect: member(s) AB, EF carry loads. Remove their loads, intersect, then apply the "
                             "loads to the new members.");
}

TEST_F(Edits, IntersectOneMemberCrossedTwiceAndThreeThroughOnePoint) {
    const Id a = member(0, 0, 6, 0);
    member(2, -1, 2, 1);
    member(4, -1, 4, 1);
    dg->sel_members = {1, 2, 3};
    EXPECT_EQ(draw::intersect_selected_members(host()), 2);
    std::size_t pieces_of_a = 0;
    for (const auto& m : dg->members) pieces_of_a += (m.y0 == 0.0 && m.y1 == 0.0) ? 1 : 0;
    EXPECT_EQ(pieces_of_a, 3u);
    EXPECT_EQ(dg->members.size(), 7u);
    (void)a;
    undo_last();

    dg = std::make_shared<DrawingStore>();
    member(-1, 0, 1, 0);
    member(0, -1, 0, 1);
    member(-1, -1, 1, 1);
    dg->sel_members = {1, 2, 3};
    EXPECT_EQ(draw::intersect_selected_members(host()), 1);
    EXPECT_EQ(last_status(), "Intersect: 1 crossing point(s), 1 new node(s), 3 member(s) added by splitting");
}

// ---- offsets ---------------------------------------------------------------

TEST_F(Edits, OffsetNodes) {
    node(0, 0);
    node(2, 0);
    node(0, 5);
    dg->sel_nodes = {1, 2};
    // The first copy lands on joint 2 and is skipped.
    EXPECT_EQ(draw::offset_selected_nodes(host(), "x", 1, 2.0), 1);
    EXPECT_EQ(dg->nodes.back().x, 4.0);
    dg->sel_nodes = {3};
    EXPECT_EQ(draw::offset_selected_nodes(host(), "Y", -0.5, 1.0), 1);  // −0.5 truncates to 0: up
    EXPECT_EQ(dg->nodes.back().y, 4.0);
    EXPECT_EQ(undo.size(), 2u);
    undo_last();
    EXPECT_EQ(dg->nodes.size(), 4u);  // only the later offset's joint went
    // Every target occupied: 0, no undo entry, still redrawn.
    dg->sel_nodes = {1};
    node(1e-10 + 2, 0);
    const int r = renders;
    dg->sel_nodes = {2};
    EXPECT_EQ(draw::offset_selected_nodes(host(), "X", 1, 2.0), 0);
    EXPECT_EQ(undo.size(), 1u);
    EXPECT_EQ(renders, r + 1);
    EXPECT_EQ(draw::offset_selected_nodes(host(), "X", 1, 0.0), 0);
    EXPECT_EQ(last_status(), "Offset distance must be greater than zero");
}

TEST_F(Edits, OffsetMembersToTheirOwnLeft) {
    const Id lr = member(0, 0, 4, 0);     // drawn left to right
    const Id tb = member(10, 0, 10, 4);   // top to bottom on screen
    const Id rl = member(24, 0, 20, 0);   // right to left
    dg->sel_members = {lr, tb, rl};
    EXPECT_EQ(draw::offset_selected_members(host(), 1, 2.0), 3);
    ASSERT_EQ(dg->members.size(), 6u);
    EXPECT_EQ(dg->members[3], (MemberRow{4, 0, -2, 4, -2}));    // above
    EXPECT_EQ(dg->members[4], (MemberRow{5, 12, 0, 12, 4}));    // right of it on screen
    EXPECT_EQ(dg->members[5], (MemberRow{6, 24, 2, 20, 2}));    // below
    EXPECT_EQ(last_status(), "Offset 3 member(s)");
    undo_last();
    EXPECT_EQ(dg->members.size(), 3u);
    EXPECT_EQ(dg->nodes.size(), 6u);

    // Hand-checked: (0,0)–(4,0) Left by 1 lies at y −1 (above).
    dg->sel_members = {lr};
    EXPECT_EQ(draw::offset_selected_members(host(), 0, 1.0), 1);
    EXPECT_EQ(dg->members.back().y0, -1.0);
    undo_last();

    // A copy end near (not on) a joint takes the joint's exact point; the
    // undo keeps that reused joint.
    const Id near = node(4.05, -1.0);
    EXPECT_EQ(draw::offset_selected_members(host(), 1, 1.0), 1);
    EXPECT_EQ(dg->members.back(), (MemberRow{8, 0, -1, 4.05, -1}));
    undo_last();
    EXPECT_TRUE(draw::node_at_world(*dg, 4.05, -1.0, 1e-12));
    (void)near;
}

TEST_F(Edits, OffsetMemberOntoAnotherIsSkipped) {
    member(0, 0, 4, 0);
    member(0, -3, 4, -3);  // top beam of a frame 3 m high
    dg->sel_members = {1};
    EXPECT_EQ(draw::offset_selected_members(host(), 1, 3.0), 0);
    EXPECT_EQ(last_status(), "Offset 0 member(s); skipped 1 invalid or overlapping selection(s)");
    EXPECT_TRUE(undo.empty());
}

TEST_F(Edits, OffsetSelectionRepeatsFromTheOriginal) {
    member(0, 0, 4, 0);
    dg->sel_members = {1};
    const auto before = picture(*dg);
    EXPECT_EQ(draw::offset_selected_geometry(host(), "Y", 1, 3.0, 4), (draw::CreatedCounts{8, 4}));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(dg->members[k].y0, -3.0 * k);
    undo_last();
    EXPECT_EQ(dg->nodes, before.nodes);  // the counters stay where they are
    EXPECT_EQ(dg->members, before.members);

    // A 3 m member moved 3 m along X touches its source at one end.
    dg = std::make_shared<DrawingStore>();
    member(0, 0, 3, 0);
    dg->sel_members = {1};
    EXPECT_EQ(draw::offset_selected_geometry(host(), "X", 1, 3.0, 1), (draw::CreatedCounts{1, 1}));
    EXPECT_EQ(draw::offset_selected_geometry(host(), "X", 1, 3.0, 0), (draw::CreatedCounts{0, 0}));
    EXPECT_EQ(last_status(), "Offset distance and repeat count must be greater than zero");
    dg->sel_members = {};
    EXPECT_EQ(draw::offset_selected_geometry(host(), "X", 1, 3.0, 1), (draw::CreatedCounts{0, 0}));
    EXPECT_EQ(last_status(), "Select at least one node or member to offset");
}

// ---- copy and paste --------------------------------------------------------

TEST_F(Edits, CopyAndPasteGeometry) {
    member(0, 0, 4, 0);
    dg->sel_nodes = {1, 2};
    dg->sel_members = {1};
    const auto snap = draw::copy_selected_geometry(*dg);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->nodes.size(), 2u);
    EXPECT_EQ(draw::paste_geometry_snapshot(host(), *snap, 1.0, -1.0), (draw::CreatedCounts{2, 1}));
    EXPECT_EQ(dg->members.back(), (MemberRow{2, 1, -1, 5, -1}));
    EXPECT_EQ(undo.size(), 1u);
    // Again at the same place: nothing made, no undo entry.
    EXPECT_EQ(draw::paste_geometry_snapshot(host(), *snap, 1.0, -1.0), (draw::CreatedCounts{0, 0}));
    EXPECT_EQ(undo.size(), 1u);
    undo_last();
    EXPECT_EQ(dg->members.size(), 1u);
    EXPECT_EQ(dg->nodes.size(), 2u);
    dg->sel_nodes.clear();
    dg->sel_members.clear();
    EXPECT_FALSE(draw::copy_selected_geometry(*dg));
}

TEST_F(Edits, PastedMembersKeepTheirRoles) {
    // A truss chord and a beam member copied together: the copies take the
    // roles of their sources, and undo takes the copies' roles away.
    member(0, 0, 4, 0);
    member(4, 0, 8, 0);
    dg->member_roles = {{1, "top"}};
    dg->sel_members = {1, 2};
    const auto snap = draw::copy_selected_geometry(*dg);
    ASSERT_TRUE(snap);
    EXPECT_EQ(draw::paste_geometry_snapshot(host(), *snap, 0.0, -3.0), (draw::CreatedCounts{3, 2}));
    EXPECT_EQ(dg->member_roles, (std::map<Id, std::string>{{1, "top"}, {3, "top"}}));
    undo_last();
    EXPECT_EQ(dg->member_roles, (std::map<Id, std::string>{{1, "top"}}));
}

TEST_F(Edits, PastedMembersMeetAtOneJointAndSnapToNearbyJoints) {
    member(0, 0, 2, 0, false);
    member(2, 0, 2, 2, false);
    dg->sel_members = {1, 2};
    const auto snap = draw::copy_selected_geometry(*dg);
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->nodes.empty());
    node(10.1, 0.0);  // 0.1 m from the pasted (10, 0): within six pixels
    EXPECT_EQ(draw::paste_geometry_snapshot(host(), *snap, 10.0, 0.0), (draw::CreatedCounts{2, 2}));
    EXPECT_EQ(dg->members[2], (MemberRow{3, 10.1, 0, 12, 0}));
    EXPECT_EQ(dg->members[3], (MemberRow{4, 12, 0, 12, 2}));
}

// ---- truss role ------------------------------------------------------------

TEST_F(Edits, TrussRoles) {
    EXPECT_FALSE(draw::set_truss_members(host(), "all", true));
    EXPECT_EQ(last_status(), "Draw members first, then assign them as truss members.");
    for (int k = 0; k < 9; ++k) member(k, 0, k + 1, 0);
    EXPECT_FALSE(draw::set_truss_members(host(), "selected", true));
    EXPECT_EQ(last_status(), "Select members first (Select \u2192 M, Ctrl+click or drag), or use \"All Members\".");
    dg->sel_members = {2, 1, 50};
    ASSERT_TRUE(draw::set_truss_members(host(), "selected", true));
    EXPECT_EQ(last_status(), "M1, M2: truss members (pin-jointed, shown in teal) \u2014 they carry axial force only; "
                             "the rest stay beam/frame members.");
    EXPECT_FALSE(draw::set_truss_members(host(), "selected", true));
    EXPECT_EQ(last_status(), "No change: already truss members.");
    ASSERT_TRUE(draw::set_truss_members(host(), "all", true));
    EXPECT_EQ(last_status(), "M1, M2, M3, M4, M5, M6, M7, M8 \u2026: truss members (pin-jointed, shown in teal) \u2014 "
                             "the structure is analysed as a truss.");
    undo_last();
    EXPECT_EQ(dg->member_roles.size(), 2u);
    ASSERT_TRUE(draw::set_truss_members(host(), "selected", false));
    EXPECT_EQ(last_status(), "M1, M2: now beam/frame members (rigid joints).");
    EXPECT_EQ(undo.back().label, "Remove truss role");
}

// ---- context-menu actions --------------------------------------------------

TEST_F(Edits, SupportActionsRecordUndoEntries) {
    member(0, 0, 4, 0);
    dg->supports = {{1, "Fixed", 90.0}, {2, "Roller", 90.0}};
    dg->sel_supports = {1, 2};
    const auto start = dg->supports;
    draw::set_support_angle_with_undo(host(), 2, -90.0, "N2");
    EXPECT_EQ(dg->supports[1].angle, -90.0);
    EXPECT_EQ(last_status(), "Support at joint N2 turned to -90\u00b0");
    draw::remove_support_with_undo(host(), 1, "N1");
    EXPECT_EQ(dg->supports.size(), 1u);
    EXPECT_EQ(dg->sel_supports.size(), 2u);  // the node menu leaves the selection
    draw::delete_support_with_undo(host(), 2, "N2");
    EXPECT_TRUE(dg->supports.empty());
    EXPECT_TRUE(dg->sel_supports.empty());
    EXPECT_EQ(last_status(), "Support removed at joint N2");
    while (!undo.empty()) undo_last();
    EXPECT_EQ(dg->supports, start);  // back in their places
}

TEST_F(Edits, LoadDirections) {
    logic::Load l;
    struct Case {
        std::optional<double> angle;
        std::optional<std::string> axis;
        double want;
    } cases[] = {{45.0, "down", 45.0}, {std::nullopt, "LEFT", 180.0}, {std::nullopt, std::nullopt, 270.0},
                 {std::nullopt, "up", 90.0}, {std::nullopt, "Right", 0.0}};
    for (const auto& c : cases) {
        l.angle_global_deg = c.angle;
        l.axis_dir = c.axis;
        EXPECT_EQ(draw::load_angle_of(l), c.want);
    }
    auto load = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
    load->axis_dir = "up";
    int redraws = 0;
    draw::rotate_load_to(host(), load, -90.0, [&] { ++redraws; });
    EXPECT_EQ(*load->angle_global_deg, 270.0);
    EXPECT_FALSE(load->axis_dir);
    EXPECT_EQ(last_status(), "Load " + std::to_string(load->id) + " angle = 270 degrees");
    draw::rotate_load_to(host(), load, 123.4567891, [&] { ++redraws; });
    EXPECT_EQ(last_status(), "Load " + std::to_string(load->id) + " angle = 123.457 degrees");
    draw::rotate_load_to(host(), load, -360.0, [&] { ++redraws; });
    EXPECT_EQ(*load->angle_global_deg, 0.0);
    EXPECT_FALSE(std::signbit(*load->angle_global_deg));
    while (!undo.empty()) undo_last();
    EXPECT_EQ(load->axis_dir, std::optional<std::string>("up"));
    EXPECT_FALSE(load->angle_global_deg);
}

// ---- a sequence of edits, undone one by one --------------------------------

TEST_F(Edits, UndoingEveryStepReturnsTheStartingStores) {
    const Id a = member(0, 0, 4, 4);
    const Id b = member(0, 4, 4, 0);
    const Id c = member(10, 0, 14, 0);
    dg->supports = {{1, "Fixed", 90.0}};
    dg->member_roles[c] = "truss";
    dg->member_releases[a] = {true, false};
    logic::stores().member_section.insert_or_assign(a, 1);
    logic::stores().member_material.insert_or_assign(b, 1);
    place_udl(c);
    const Picture start = picture(*dg);
    auto h = host();

    dg->sel_members = {a, b};
    ASSERT_EQ(draw::intersect_selected_members(h), 1);
    dg->sel_members = {*dg->sel_members.begin()};
    ASSERT_TRUE(draw::rotate_selected_member(h, 90.0));
    ASSERT_TRUE(draw::extend_selected_member(h, 1.0, "both"));
    dg->sel_members = {c};
    ASSERT_EQ(draw::offset_selected_geometry(h, "Y", 1, 1.0, 3).members, 3);
    ASSERT_EQ(draw::offset_selected_members(h, -1, 2.0), 1);
    dg->sel_nodes = {1};
    ASSERT_EQ(draw::offset_selected_nodes(h, "X", -1, 1.0), 1);
    auto snap = draw::copy_selected_geometry(*dg);
    ASSERT_TRUE(snap);
    ASSERT_GT(draw::paste_geometry_snapshot(h, *snap, 0.0, 5.0).members, 0);
    ASSERT_TRUE(draw::set_truss_members(h, "all", true));
    draw::set_support_angle_with_undo(h, 1, 45.0, "N1");
    draw::remove_support_with_undo(h, 1, "N1");
    dg->sel_members = {c};
    dg->sel_nodes = {};
    draw::delete_selected(h);

    while (!undo.empty()) undo_last();
    Picture end = picture(*dg);
    end.sel_members = start.sel_members;  // the selections moved with the test's own choices
    end.sel_nodes = start.sel_nodes;
    EXPECT_EQ(end, start);
}

}  // namespace
