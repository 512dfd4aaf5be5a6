// The drawing store turned into the analysis dict and the model of the
// analysed case: joint axes, member ends by coincidence, the roof-truss
// scope, and the choice of loads by combination and live-load pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <numeric>
#include <random>

#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "model/from_canvas/project_model.hpp"

using namespace model::from_canvas;
using draw::DrawingStore;

namespace {

logic::LoadPtr placed(std::int64_t id, std::optional<std::int64_t> member, std::optional<std::int64_t> node,
                      std::optional<std::string> category = "Dead") {
    auto l = std::make_shared<logic::Load>(id, member ? "udl" : "point", member ? "member" : "node");
    l->member_id = member;
    l->node_id = node;
    l->category = std::move(category);
    return l;
}

std::vector<std::int64_t> ids(const std::vector<logic::LoadPtr>& loads) {
    std::vector<std::int64_t> out;
    for (const auto& l : loads) out.push_back(l->id);
    return out;
}

TEST(AnalysisDictTest, JointsFlipToYUpAndMembersFindTheirEnds) {
    DrawingStore empty;
    const auto e = build_model_from_canvas(empty, {});
    EXPECT_TRUE(e.nodes.empty() && e.members.empty() && e.supports.empty() && e.member_releases.empty());
    EXPECT_TRUE(e.cable.is_null());

    DrawingStore dg;
    dg.add_node_direct(3.0, 2.5);
    dg.add_node_direct(0, 0);
    dg.add_node_direct(0, 0);  // a second joint on the same point: the earlier row wins
    dg.append_member_direct(5e-10, 5e-10, 3.0, 2.5);
    dg.append_member_direct(1e-9, 0, 3.0, 2.5);  // 1e-9 off: no joint there, member left out
    dg.append_member_direct(3.0, 2.5, 6.000001, 2.5);  // far end 1 µm past any joint
    dg.supports.push_back({2, "Hinge", 30.0});
    dg.member_releases[1] = {true, false};
    const auto d = build_model_from_canvas(dg, {placed(4, 1, std::nullopt)});
    EXPECT_EQ(d.nodes.at(1), (std::pair<double, double>{3.0, -2.5}));
    ASSERT_EQ(d.members.size(), 1u);
    EXPECT_EQ(d.members[0], (std::array<std::int64_t, 3>{1, 2, 1}));
    // The members left out are named, so the check can refuse the model.
    EXPECT_EQ(d.unjoined_members, (std::vector<std::int64_t>{2, 3}));
    EXPECT_TRUE(e.unjoined_members.empty());
    EXPECT_EQ(d.supports[0].angle, 30.0);
    EXPECT_EQ(d.loads.size(), 1u);
    EXPECT_TRUE(d.member_releases.at(1).get("i").as_bool());
}

// Long chains, straight and zigzag, with their joint rows in a shuffled
// order, a second row on some joints (after the first, which keeps the
// member ends), and a few members with an end 2e-9 m off its joint: every
// member finds the joints it was drawn between, and only the moved ones
// are left out, in member order.
TEST(AnalysisDictTest, LongChainsFindEveryMemberEnd) {
    for (const bool bent : {false, true}) {
        SCOPED_TRACE(bent ? "bent" : "straight");
        const std::int64_t n = 20'000;
        std::mt19937_64 rng(bent ? 5 : 3);
        auto at = [bent](std::int64_t k) {
            return std::pair{1.5 * double(k), bent && k % 2 ? -0.75 : 0.0};
        };
        std::vector<std::int64_t> order(n + 1);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        DrawingStore dg;
        std::vector<draw::Id> joint(n + 1);
        for (const std::int64_t k : order) joint[k] = dg.add_node_direct(at(k).first, at(k).second);
        std::uniform_int_distribution<std::int64_t> any(0, n);
        for (int d = 0; d < 200; ++d) {
            const auto [x, y] = at(any(rng));
            dg.add_node_direct(x, y + 1e-10);  // within tolerance of a joint drawn earlier
        }
        std::vector<std::array<std::int64_t, 3>> joined;
        std::vector<std::int64_t> unjoined;
        for (std::int64_t k = 0; k < n; ++k) {
            auto [x0, y0] = at(k);
            const auto [x1, y1] = at(k + 1);
            const bool moved = k % 997 == 5;
            if (moved) x0 += 2e-9;
            const draw::Id id = dg.append_member_direct(x0, y0, x1, y1);
            if (moved) unjoined.push_back(id);
            else joined.push_back({id, joint[k], joint[k + 1]});
        }
        dg.supports.push_back({joint[0], "Hinge", 90.0});
        dg.supports.push_back({joint[n], "Roller", 90.0});

        const auto d = build_model_from_canvas(dg, {});
        EXPECT_EQ(d.members, joined);
        EXPECT_EQ(d.unjoined_members, unjoined);
        const auto m = structural_model(d, dg, {}, false);
        ASSERT_EQ(m->members().size(), joined.size());
        for (std::size_t k = 0; k < joined.size(); k += 1999) {
            EXPECT_EQ(m->members()[k].i(), joined[k][1]);
            EXPECT_EQ(m->members()[k].j(), joined[k][2]);
        }
    }
}

// A portal frame (joints 1–4) fixed at its feet, with a roof truss on it.
DrawingStore frame_with_roof_truss() {
    DrawingStore dg;
    dg.add_node_direct(0, 0);    // 1
    dg.add_node_direct(8, 0);    // 2
    dg.add_node_direct(0, -4);   // 3
    dg.add_node_direct(8, -4);   // 4
    dg.add_node_direct(4, -6);   // 5
    dg.append_member_direct(0, 0, 0, -4);    // 1
    dg.append_member_direct(8, 0, 8, -4);    // 2
    dg.members.push_back({7, 0, -4, 8, -4});
    dg.members.push_back({8, 0, -4, 4, -6});
    dg.members.push_back({9, 4, -6, 8, -4});
    dg.supports = {{1, "Fixed", 90.0}, {2, "Fixed", 90.0}};
    core::Value rec = core::Value::Map{};
    rec["member_ids"] = core::Value::List{7, 8, 9};
    rec["bearing_node_ids"] = core::Value::List{3, 4};
    rec["kind"] = "roof";
    dg.truss_analysis = rec;
    return dg;
}

TEST(TrussScopeTest, RoofTrussOnFrameIsAnalysedAlone) {
    const DrawingStore dg = frame_with_roof_truss();
    const auto s = truss_analysis_scope_from_canvas(dg);
    ASSERT_TRUE(s.is_scope);
    const auto& sc = s.effective(dg);
    std::vector<draw::Id> node_ids, member_ids;
    for (const auto& n : sc.nodes) node_ids.push_back(n.id);
    for (const auto& m : sc.members) member_ids.push_back(m.id);
    EXPECT_EQ(node_ids, (std::vector<draw::Id>{3, 4, 5}));
    EXPECT_EQ(member_ids, (std::vector<draw::Id>{7, 8, 9}));
    EXPECT_EQ(sc.supports, (std::vector<draw::SupportRow>{{3, "Hinge", 90.0}, {4, "Roller", 90.0}}));
    EXPECT_EQ(s.member_ids, (std::set<std::int64_t>{7, 8, 9}));
    EXPECT_EQ(s.node_ids, (std::set<std::int64_t>{3, 4, 5}));
    EXPECT_EQ(dg.supports.size(), 2u);  // the drawing itself is untouched

    // Loads: only those on the scope; roles all truss, declared truss.
    logic::reset_stores();
    auto [dict, is_scope] = analysis_dict(dg, {placed(1, 7, std::nullopt), placed(2, 1, std::nullopt),
                                               placed(3, std::nullopt, 5), placed(4, std::nullopt, 1)},
                                          draw::LoadSetState{});
    EXPECT_TRUE(is_scope);
    EXPECT_EQ(ids(dict.loads), (std::vector<std::int64_t>{1, 3}));
    auto m = structural_model(dict, dg, {}, true);
    for (const auto& mem : m->members()) EXPECT_EQ(mem.role(), "truss");
}

TEST(TrussScopeTest, NoScopeForMalformedOrStaleRecords) {
    const DrawingStore base = frame_with_roof_truss();
    struct Case {
        const char* what;
        std::function<void(DrawingStore&)> edit;
    } cases[] = {
        {"null record", [](DrawingStore& d) { d.truss_analysis = core::Value(); }},
        {"not a record", [](DrawingStore& d) { d.truss_analysis = core::Value::List{1}; }},
        {"empty members", [](DrawingStore& d) { d.truss_analysis["member_ids"] = core::Value::List{}; }},
        {"one bearing", [](DrawingStore& d) { d.truss_analysis["bearing_node_ids"] = core::Value::List{3}; }},
        {"three bearings", [](DrawingStore& d) { d.truss_analysis["bearing_node_ids"] = core::Value::List{3, 4, 5}; }},
        {"equal bearings", [](DrawingStore& d) { d.truss_analysis["bearing_node_ids"] = core::Value::List{3, 3}; }},
        {"unreadable id", [](DrawingStore& d) { d.truss_analysis["member_ids"] = core::Value::List{7, "x", 9}; }},
        {"NaN id", [](DrawingStore& d) { d.truss_analysis["member_ids"] = core::Value::List{7, std::numeric_limits<double>::quiet_NaN(), 9}; }},
        {"huge id", [](DrawingStore& d) { d.truss_analysis["member_ids"] = core::Value::List{7, 1e300, 9}; }},
        {"fractional id", [](DrawingStore& d) { d.truss_analysis["member_ids"] = core::Value::List{7, 8.5, 9}; }},
        {"a deleted member", [](DrawingStore& d) { d.members.pop_back(); }},
        {"a deleted bearing", [](DrawingStore& d) { d.truss_analysis["bearing_node_ids"] = core::Value::List{3, 44}; }},
    };
    for (const auto& c : cases) {
        DrawingStore dg = base;
        c.edit(dg);
        const auto s = truss_analysis_scope_from_canvas(dg);
        EXPECT_FALSE(s.is_scope) << c.what;
        EXPECT_EQ(&s.effective(dg), &dg) << c.what;
    }
    // Whole numbers written as reals or text still name the members.
    DrawingStore dg = base;
    dg.truss_analysis["member_ids"] = core::Value::List{7.0, "8", 9};
    EXPECT_TRUE(truss_analysis_scope_from_canvas(dg).is_scope);
}

TEST(AnalysedCaseTest, CombinationPatternAndScopeTable) {
    const std::vector<logic::LoadPtr> library{
        placed(1, 1, std::nullopt, "Dead"), placed(2, 1, std::nullopt, "Live"), placed(3, std::nullopt, 2, "Live"),
        placed(4, 1, std::nullopt, "live"), placed(5, 1, std::nullopt, "Roof Live Load"),
        placed(6, std::nullopt, std::nullopt, "Dead"),  // a definition never placed
        placed(7, 1, std::nullopt, std::nullopt)};
    core::Value combo = core::Value::Map{};
    combo["name"] = "1.2D + 1.6L";
    core::Value factored = logic::load_to_record(*placed(9, 1, std::nullopt));
    factored["id"] = std::int64_t{-3};
    combo["loads"] = core::Value::List{factored};
    core::Value unnamed = core::Value::Map{};
    unnamed["loads"] = core::Value::List{};

    struct Case {
        const char* what;
        std::function<void(draw::LoadSetState&)> set;
        std::vector<std::int64_t> loads;
        std::string name;
    } cases[] = {
        {"no settings: every placed load", [](auto&) {}, {1, 2, 3, 4, 5, 7}, BASIC_CASE},
        {"active combination shown", [&](auto& s) {
             s.generated_load_combinations = {combo};
             s.active_load_combination_id = 0;
             s.show_load_combinations_only = true;
             s.active_live_pattern = core::Value::List{};
         }, {-3}, "1.2D + 1.6L"},
        {"index equal to the count", [&](auto& s) {
             s.generated_load_combinations = {combo};
             s.active_load_combination_id = 1;
             s.show_load_combinations_only = true;
         }, {1, 2, 3, 4, 5, 7}, BASIC_CASE},
        {"combination without a name", [&](auto& s) {
             s.generated_load_combinations = {combo, unnamed};
             s.active_load_combination_id = 1;
             s.show_load_combinations_only = true;
         }, {}, "Active load combination"},
        {"combination not shown", [&](auto& s) {
             s.generated_load_combinations = {combo};
             s.active_load_combination_id = 0;
         }, {1, 2, 3, 4, 5, 7}, BASIC_CASE},
        {"empty pattern, included: no Live", [](auto& s) { s.active_live_pattern = core::Value::List{}; },
         {1, 4, 5, 7}, BASIC_CASE},
        {"pattern {3}, included", [](auto& s) { s.active_live_pattern = core::Value::List{3}; },
         {1, 3, 4, 5, 7}, BASIC_CASE},
        // A hand-edited file: a whole real names its load, other entries none.
        {"pattern {3.0, 2.5, \"1\", null}, included", [](auto& s) {
             s.active_live_pattern = core::Value::List{3.0, 2.5, "1", core::Value()};
         }, {1, 3, 4, 5, 7}, BASIC_CASE},
        {"pattern that is not a list: no Live", [](auto& s) { s.active_live_pattern = core::Value(3); },
         {1, 4, 5, 7}, BASIC_CASE},
        {"pattern {3}, not included", [](auto& s) {
             s.active_live_pattern = core::Value::List{3};
             s.generated_live_patterns_in_analysis = false;
         }, {1, 4, 5, 7}, BASIC_CASE},
    };
    for (const auto& c : cases) {
        draw::LoadSetState s;
        c.set(s);
        EXPECT_EQ(ids(select_loads(library, s)), c.loads) << c.what;
        EXPECT_EQ(case_name(s), c.name) << c.what;
    }

    // Scope filter: scope text in any case; a member load without member id is dropped.
    auto upper = placed(10, 7, std::nullopt);
    upper->scope = "MEMBER";
    auto no_member = placed(11, std::nullopt, 5);
    no_member->scope = "member";
    auto other = placed(12, 7, std::nullopt);
    other->scope = "global";
    EXPECT_EQ(ids(scope_loads({upper, no_member, other, placed(13, 1, std::nullopt)}, {7}, {5})),
              (std::vector<std::int64_t>{10}));
}

TEST(AnalysedCaseTest, RolesAndDeclaredType) {
    DrawingStore dg;
    dg.add_node_direct(0, 0);
    dg.add_node_direct(4, 0);
    dg.add_node_direct(8, 0);
    dg.append_member_direct(0, 0, 4, 0);
    dg.append_member_direct(4, 0, 8, 0);
    dg.supports = {{1, "Hinge", 90.0}, {3, "Roller", 90.0}};
    dg.member_roles[2] = "web";
    dg.structure_type = "";
    auto [dict, scope] = analysis_dict(dg, {}, draw::LoadSetState{});
    EXPECT_FALSE(scope);
    auto m = structural_model(dict, dg, {}, false, "Case A", "Title");
    EXPECT_EQ(m->members()[0].role(), "auto");
    EXPECT_EQ(m->members()[1].role(), "truss");
    EXPECT_FALSE(m->declared_type().has_value());
    auto t = structural_model(dict, dg, {}, true);
    EXPECT_EQ(t->members()[0].role(), "truss");
    ASSERT_TRUE(t->declared_type().has_value());
}

// A load off its member is named with the member's letters on the canvas:
// joints at 3 (N1), 0 (N2, pin) and 6 (N3, roller) letter A at 0, B at 6
// and C at 3, so M2 from 3 to 6 is BC.  It is 3 m long, a point at 4 m lies
// beyond its end.
TEST(AnalysedCaseTest, ALoadOffItsMemberNamesTheMemberByItsLetters) {
    DrawingStore dg;
    dg.add_node_direct(3, 0);
    dg.add_node_direct(0, 0);
    dg.add_node_direct(6, 0);
    dg.append_member_direct(0, 0, 3, 0);
    dg.append_member_direct(3, 0, 6, 0);
    dg.supports = {{2, "Hinge", 90.0}, {3, "Roller", 90.0}};
    auto off = std::make_shared<logic::Load>(9, "point", "member");
    off->definition_id = 1;
    off->member_id = 2;
    off->x = 4.0;
    off->P_kN = 10.0;
    auto [dict, scope] = analysis_dict(dg, {off}, draw::LoadSetState{});
    const auto m = structural_model(dict, dg, {}, scope);
    EXPECT_EQ(m->input_issues(), (std::vector<std::string>{
        "Load 1 on member BC lies outside the member (position 4 m; the member is 3 m long). "
        "Move the load onto the member."}));
}

}  // namespace
