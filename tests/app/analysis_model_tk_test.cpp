// The analysis model of the main window: which loads reach the analysis
// for each state of the load sets, the roof-truss scope, the orphan
// clean-up and the member kinds the drawing declares.
#include "app/analysis_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"

namespace tk = platform::tk;
using app::QuorvaneApp;
using core::Value;
using Ids = std::vector<std::int64_t>;

namespace {

// A drawing store built row by row (canvas sense: y down).
struct Drawing {
    std::shared_ptr<draw::DrawingStore> dg = std::make_shared<draw::DrawingStore>();
    Drawing& node(draw::Id id, double x, double y) {
        dg->nodes.push_back({id, x, y});
        return *this;
    }
    Drawing& member(draw::Id id, double x0, double y0, double x1, double y1) {
        dg->members.push_back({id, x0, y0, x1, y1});
        return *this;
    }
};

logic::LoadPtr placement(std::int64_t id, std::optional<std::string> category, std::int64_t member = 1) {
    auto l = std::make_shared<logic::Load>(id, "point", "member");
    l->definition_id = 1;
    l->member_id = member;
    l->x = 1.0;
    l->P_kN = 1.0;
    l->category = std::move(category);
    return logic::save_load(l);
}

Ids ids_of(const std::vector<logic::LoadPtr>& loads) {
    Ids out;
    for (const auto& l : loads) out.push_back(l->id);
    return out;
}

class AnalysisModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        window = std::make_unique<QuorvaneApp>(*interp, app::standard_hooks());
        interp->update();
    }
    void TearDown() override {
        window.reset();
        interp.reset();
        logic::reset_stores();
    }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

}  // namespace

// Library definition 1; placements 2 (Dead), 3 and 4 (Live), 5 (no
// category: counts as Dead); live pattern {3}; one generated combination
// holding a factored copy with id −1.
TEST_F(AnalysisModelTest, LoadsOfTheAnalysedCase) {
    window->dg = Drawing().node(1, 0, 0).node(2, 6, 0).member(1, 0, 0, 6, 0).dg;
    auto def = std::make_shared<logic::Load>(1, "point", "member");
    def->P_kN = 1.0;
    logic::save_load(def);
    placement(2, "Dead");
    placement(3, "Live");
    placement(4, "Live");
    placement(5, std::nullopt);
    logic::Load factored(-1, "point", "member");
    factored.member_id = 1;
    factored.x = 2.0;
    factored.P_kN = 1.5;
    const Value combo = Value::Map{{"name", "1.5D"}, {"loads", Value::List{logic::load_to_record(factored)}}};

    struct Case {
        const char* what;
        bool show_only;
        std::optional<std::size_t> active;
        bool pattern;
        bool include;
        Ids expected;
    };
    const Case cases[] = {
        {"start values: every placement, no definition", false, std::nullopt, false, true, {2, 3, 4, 5}},
        {"pattern included: Live only in the pattern", false, std::nullopt, true, true, {2, 3, 5}},
        {"pattern not included: no Live at all", false, std::nullopt, true, false, {2, 5}},
        {"combination only, valid index, even with a pattern", true, 0, true, true, {-1}},
        {"combination only, no index", true, std::nullopt, false, true, {2, 3, 4, 5}},
        {"combination only, index past the end", true, 1, false, true, {2, 3, 4, 5}},
        {"combination active, display off", false, 0, false, true, {2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        draw::LoadSetState& sets = window->loads;
        sets = draw::LoadSetState{};
        sets.generated_load_combinations = {combo};
        sets.show_load_combinations_only = c.show_only;
        sets.active_load_combination_id = c.active;
        if (c.pattern) sets.active_live_pattern = Value::List{3};
        sets.generated_live_patterns_in_analysis = c.include;
        const auto dict = app::analysis_model(*window);
        EXPECT_EQ(ids_of(dict.loads), c.expected);
    }
    // The combination's factored load keeps its own magnitude.
    window->loads.show_load_combinations_only = true;
    window->loads.active_load_combination_id = 0;
    EXPECT_EQ(app::analysis_model(*window).loads.at(0)->P_kN, 1.5);
    // Nothing was removed: the status line keeps its text.
    EXPECT_EQ(status(), "Ready");
}

// Placements 7 (on erased member 3) and 12 (on erased joint 9) go, in store
// order; the definition and the placement on a member with a loose end stay.
TEST_F(AnalysisModelTest, OrphanedPlacementsRemoved) {
    window->dg = Drawing().node(1, 0, 0).node(2, 6, 0).member(1, 0, 0, 6, 0).member(2, 6, 0, 8, 0).dg;
    auto def = std::make_shared<logic::Load>(1, "point", "member");
    def->member_id = 3;  // a definition is never deleted
    logic::save_load(def);
    placement(7, "Dead", 3);
    auto on_joint = std::make_shared<logic::Load>(12, "point", "node");
    on_joint->definition_id = 1;
    on_joint->node_id = 9;
    logic::save_load(on_joint);
    placement(14, "Dead", 2);  // member 2 has a loose end: not converted, still drawn

    const auto dict = app::analysis_model(*window);
    EXPECT_EQ(status(), "Removed obsolete load placement(s): #7, #12");
    EXPECT_EQ(ids_of(logic::list_loads()), (Ids{1, 14}));
    EXPECT_EQ(dict.members.size(), 1u);
    EXPECT_EQ(ids_of(dict.loads), (Ids{1, 14}));  // the definition names a member: it counts as placed
}

// A roof truss on a portal: joints 2, 3 and the apex 5; the model holds the
// truss alone on a hinge at the first bearing and a roller at the second,
// with the loads on its members and joints only.
TEST_F(AnalysisModelTest, RoofTrussScope) {
    Drawing d;
    d.node(1, 0, 0).node(2, 0, -3).node(3, 6, -3).node(4, 6, 0).node(5, 3, -5);
    d.member(1, 0, 0, 0, -3).member(2, 6, 0, 6, -3).member(3, 0, -3, 3, -5).member(4, 3, -5, 6, -3).member(5, 0, -3, 6, -3);
    d.dg->supports = {{1, "Fixed", 90.0}, {4, "Fixed", 90.0}};
    d.dg->member_roles = {{3, "truss"}, {4, "truss"}, {5, "truss"}};
    d.dg->truss_analysis = Value::Map{{"member_ids", Value::List{3, 4, 5}}, {"bearing_node_ids", Value::List{2, 3}}};
    window->dg = d.dg;
    placement(2, "Dead", 1);  // on a column: left out
    placement(3, "Dead", 4);  // on a rafter: kept
    auto apex = std::make_shared<logic::Load>(4, "point", "node");
    apex->definition_id = 1;
    apex->node_id = 5;
    logic::save_load(apex);
    auto base = std::make_shared<logic::Load>(6, "point", "node");
    base->definition_id = 1;
    base->node_id = 1;
    logic::save_load(base);

    EXPECT_TRUE(app::truss_analysis_scope(*window).is_scope);
    const auto dict = app::analysis_model(*window);
    EXPECT_EQ(ids_of(dict.loads), (Ids{3, 4}));
    std::vector<std::int64_t> nodes;
    for (const auto& [id, xy] : dict.nodes) nodes.push_back(id);
    EXPECT_EQ(nodes, (Ids{2, 3, 5}));
    EXPECT_EQ(dict.nodes.at(5).second, 5.0);  // engineering axes: y up
    EXPECT_EQ(dict.members.size(), 3u);
    ASSERT_EQ(dict.supports.size(), 2u);
    EXPECT_EQ(dict.supports[0], (model::from_canvas::SupportRow{2, "Hinge", 90.0}));
    EXPECT_EQ(dict.supports[1], (model::from_canvas::SupportRow{3, "Roller", 90.0}));
    EXPECT_EQ(app::analysis_member_types(d.dg.get(), true), (std::vector<std::string>{"truss"}));
    EXPECT_EQ(app::analysis_member_types(d.dg.get(), false), (std::vector<std::string>{"truss", "frame"}));
}

TEST(StructureTypeText, ByDrawing) {
    using Texts = std::vector<std::string>;
    Drawing none;
    Drawing beam;  // two collinear members, one drawn backwards
    beam.member(1, 0, 0, 4, 0).member(2, 10, 0, 4, 0);
    Drawing stacked;  // parallel members at two heights still read as a beam
    stacked.member(1, 0, 0, 4, 0).member(2, 0, -3, 4, -3);
    Drawing frame;
    frame.member(1, 0, 0, 0, -3).member(2, 0, -3, 6, -3);
    Drawing truss;
    truss.member(1, 0, 0, 4, 0).member(2, 4, 0, 2, -2);
    truss.dg->member_roles = {{1, "truss"}, {2, "truss"}, {9, "truss"}};
    Drawing mixed = frame;
    mixed.dg = std::make_shared<draw::DrawingStore>(*frame.dg);
    mixed.dg->member_roles = {{2, "truss"}};
    Drawing stale_roles = frame;  // roles of erased members only
    stale_roles.dg = std::make_shared<draw::DrawingStore>(*frame.dg);
    stale_roles.dg->member_roles = {{7, "truss"}};
    Drawing points;
    points.member(1, 2, 2, 2, 2);
    Drawing cable;
    cable.member(1, 0, 0, 5, 1).member(2, 5, 1, 10, 0);
    cable.dg->cable = Value::Map{{"kind", "parabolic"}, {"nodes", Value::List{1, 2, 3}}};
    Drawing cable_plus = cable;  // a member more than the cable has spans
    cable_plus.dg = std::make_shared<draw::DrawingStore>(*cable.dg);
    cable_plus.dg->members.push_back({3, 0, -4, 10, -4});
    Drawing cable_damaged = cable;  // joints that are no list: no cable
    cable_damaged.dg = std::make_shared<draw::DrawingStore>(*cable.dg);
    cable_damaged.dg->cable = Value::Map{{"kind", "parabolic"}, {"nodes", Value::Map{}}};

    // A declared type reads as the analysis takes it.
    auto declared = [](const Drawing& d, const char* type) {
        Drawing copy = d;
        copy.dg = std::make_shared<draw::DrawingStore>(*d.dg);
        copy.dg->structure_type = type;
        return copy;
    };
    auto fixed_at_start = [](Drawing d) {
        d.dg = std::make_shared<draw::DrawingStore>(*d.dg);
        d.dg->supports = {{1, "Fixed", 90.0}};
        return d;
    };
    const Drawing frame_as_truss = declared(frame, "truss");
    const Drawing fixed_frame_as_truss = fixed_at_start(declared(frame, "truss"));
    const Drawing fixed_truss = fixed_at_start(truss);
    const Drawing beam_as_frame = declared(beam, "frame");
    const Drawing frame_as_beam = declared(frame, "beam");
    const Drawing truss_as_frame = declared(truss, "frame");
    const Drawing mixed_as_frame = declared(mixed, "frame");

    struct Case {
        const char* what;
        const draw::DrawingStore* state;
        std::string text;
        Texts kinds;
    };
    const Case cases[] = {
        {"null", nullptr, "No structure drawn", {}},
        {"empty", none.dg.get(), "No structure drawn", {}},
        {"beam", beam.dg.get(), "Beam", {"beam"}},
        {"parallel at two heights", stacked.dg.get(), "Beam", {"beam"}},
        {"frame", frame.dg.get(), "Frame", {"frame"}},
        {"truss", truss.dg.get(), "Truss", {"truss"}},
        {"truss and frame", mixed.dg.get(), "Combined Truss + Frame", {"truss", "frame"}},
        {"roles of erased members", stale_roles.dg.get(), "Frame", {"frame"}},
        {"no member with a direction", points.dg.get(), "Structure geometry incomplete", {}},
        {"cable", cable.dg.get(), "Parabolic cable", {}},
        {"cable and another member", cable_plus.dg.get(), "Frame", {"frame"}},
        {"cable whose joints are no list", cable_damaged.dg.get(), "Frame", {"frame"}},
        {"frame declared a truss", frame_as_truss.dg.get(), "Truss", {"truss"}},
        {"declared truss on a fixed support", fixed_frame_as_truss.dg.get(), "Frame", {"frame"}},
        {"truss members on a fixed support", fixed_truss.dg.get(), "Frame", {"frame"}},
        {"beam declared a frame", beam_as_frame.dg.get(), "Frame", {"frame"}},
        {"frame declared a beam", frame_as_beam.dg.get(), "Beam", {"beam"}},
        {"truss members declared a frame", truss_as_frame.dg.get(), "Truss", {"truss"}},
        {"truss and frame declared a frame", mixed_as_frame.dg.get(), "Combined Truss + Frame", {"truss", "frame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(app::structure_type_panel_text(c.state), c.text);
        EXPECT_EQ(app::analysis_member_types(c.state, false), c.kinds);
        EXPECT_EQ(app::analysis_member_types(c.state, true), (Texts{"truss"}));
    }
}

// The member table's role follows the drawing's reading: a frame declared a
// truss is analysed with truss members only, a truss on a fixed support
// with frame members only.
TEST(StructureTypeText, MemberRoleFollowsTheReading) {
    struct Case {
        const char* reading;
        bool truss_role;
        const char* role;
    };
    const Case cases[] = {
        {"Truss", false, "Truss"},
        {"Frame", true, "Beam/Frame"},
        {"Beam", false, "Beam/Frame"},
        {"Combined Truss + Frame", true, "Truss"},
        {"Combined Truss + Frame", false, "Beam/Frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reading) + (c.truss_role ? " truss role" : ""));
        EXPECT_EQ(app::member_role_text(c.reading, c.truss_role), c.role);
    }
}
