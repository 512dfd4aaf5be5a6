// The windows of the load combinations and live-load patterns, driven by
// generated events on the real main window: the pattern panel of the Loads
// panel, the combination member-target editor, the older pattern table, the
// out-of-date marks and the two lectures.
//
// Hand numbers: member M4 from (0, 0) to (3, 4) is 5 m long, M5 from
// (0, 0) to (8, 0) is 8 m; a point load goes to mid-span (2.5 m, 4 m) and a
// UDL over 0 … L.  The lecture's example 1.2 × 6.0 + 1.6 × 4.0 + 0.5 × 1.5
// = 7.2 + 6.4 + 0.75 = 14.35 kN/m.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/combination_commands_tk.hpp"
#include "app/combination_lectures_tk.hpp"
#include "app/combination_windows_tk.hpp"
#include "app/load_commands_tk.hpp"
#include "app/project_io.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/load_combinations.hpp"
#include "logic/stores.hpp"
#include "persistence/project_format.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/gui.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/standalone_equations.hpp"

namespace tk = platform::tk;
namespace lc = logic::load_combinations;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

class CombinationWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        style::style::install_chrome_hooks(hooks);
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        ui_tk::method_dialog::install_method_dialog_hooks(hooks);
        app::analysis::install_analysis_request_hooks(hooks);
        app::install_load_hooks(hooks);
        app::install_combination_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        // As large as the screen allows (the screenshots at 800×500 too).
        const long long w = std::min<long long>(1400, interp->call({"winfo", "screenwidth", "."}).as_int());
        const long long h = std::min<long long>(900, interp->call({"winfo", "screenheight", "."}).as_int());
        interp->call({"wm", "geometry", ".", std::to_string(w) + "x" + std::to_string(h) + "+0+0"});
        interp->update();
        pump_until(*interp, [&] { return interp->call({"winfo", "width", *window->canvas}).as_int() > 100; });
    }
    void TearDown() override {
        app::detail::lecture_typesetter() = nullptr;
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        answer = tk::Timer();
        window.reset();
        interp.reset();
        logic::reset_stores();
        app::analysis::detail::links() = {};
    }

    QuorvaneApp& app() { return *window; }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    std::string cget(const tk::Widget& w, const char* option) { return interp->call({w, "cget", option}).str(); }
    void press(const tk::Widget& w, const char* k) {
        interp->call({"focus", "-force", w});
        interp->update();
        interp->call({"event", "generate", w, std::string("<KeyPress-") + k + ">"});
        if (interp->exists(w)) interp->call({"event", "generate", w, std::string("<KeyRelease-") + k + ">"});
        interp->update();
    }
    // A press and release of the first button in the middle of `w`.
    void click(const tk::Widget& w) {
        interp->update();
        const int x = interp->call({"winfo", "width", w}).as_int() / 2;
        const int y = interp->call({"winfo", "height", w}).as_int() / 2;
        interp->call({"event", "generate", w, "<Enter>", "-x", x, "-y", y});
        interp->call({"event", "generate", w, "<ButtonPress-1>", "-x", x, "-y", y});
        if (interp->exists(w)) interp->call({"event", "generate", w, "<ButtonRelease-1>", "-x", x, "-y", y});
        interp->update();
    }
    void pick_rows(const tk::Widget& tree, std::vector<tk::Obj> rows) {
        interp->call({tree, "selection", "set", tk::Obj(rows)});
        interp->call({"event", "generate", tree, "<<TreeviewSelect>>"});
        interp->update();
    }
    std::vector<std::string> row_values(const tk::Widget& tree, const std::string& row) {
        return interp->call({tree, "item", row, "-values"}).as_strings();
    }
    // The window titled `title` once it is mapped (the X server may take a moment).
    std::optional<tk::Widget> shown(const std::string& title) {
        std::optional<tk::Widget> w;
        pump_until(*interp, [&] { return (w = test_support::mapped_window_titled(*interp, title)).has_value(); });
        return w;
    }
    std::vector<tk::Widget> toplevels() {
        std::vector<tk::Widget> out;
        for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings())
            if (interp->call({"winfo", "toplevel", tk::Widget(child)}).str() == child) out.emplace_back(child);
        return out;
    }
    std::vector<std::string> rows(const tk::Widget& tree) {
        return interp->call({tree, "children", ""}).as_strings();
    }
    void when_shown(const std::string& title, std::function<void(const tk::Widget&)> fn) {
        answer = interp->after(30, [this, title, fn] {
            if (auto w = test_support::mapped_window_titled(*interp, title)) return fn(*w);
            when_shown(title, fn);
        });
    }
    // Answers the next box titled `title` with the button `key` (Return: the
    // default), remembering that it came.
    void expect_box(const std::string& title, bool& seen, const char* key = "Return") {
        seen = false;
        when_shown(title, [this, &seen, key](const tk::Widget& w) {
            seen = true;
            press(w, key);
            if (interp->exists(w)) interp->call({"destroy", w});
        });
    }
    std::vector<tk::Widget> widgets_of(const tk::Widget& top, const std::string& cls) {
        std::vector<tk::Widget> out;
        for (const std::string& w : test_support::descendants(*interp, top.path()))
            if (interp->call({"winfo", "class", tk::Widget(w)}).str() == cls) out.emplace_back(w);
        return out;
    }
    std::optional<tk::Widget> labelled(const tk::Widget& top, const std::string& cls, const std::string& text) {
        for (const tk::Widget& w : widgets_of(top, cls))
            if (cget(w, "-text") == text) return w;
        return std::nullopt;
    }
    // The formula labels of a lecture: (text, has an image) in order.
    std::vector<std::pair<std::string, bool>> formula_labels(const tk::Widget& top) {
        std::vector<std::pair<std::string, bool>> out;
        for (const std::string& w : test_support::descendants(*interp, top.path()))
            if (w.ends_with(".equation"))
                out.emplace_back(cget(tk::Widget(w), "-text"), !cget(tk::Widget(w), "-image").empty());
        return out;
    }
    std::string selected_tab() {
        const tk::Widget notebook = app().installed.live_pattern_sidebar->parent();
        return interp->call({notebook, "select"}).str();
    }

    logic::LoadPtr place(const std::string& category, const std::string& type, double value, std::int64_t member) {
        auto def = std::make_shared<logic::Load>(0, type, "member");
        def->category = category;
        if (type == "udl") def->w_kNpm = value;
        if (type == "point") def->P_kN = value;
        def->axis_dir = "down";
        def->angle_global_deg = 270.0;
        def->ref_mode = "global";
        logic::save_load(def);
        const auto& m = *std::find_if(app().dg->members.begin(), app().dg->members.end(),
                                      [&](const draw::MemberRow& r) { return r.id == member; });
        auto copy = app::bulk_member_load_copy(*def, m.x0, m.y0, m.x1, m.y1);
        copy->member_id = member;
        copy->definition_id = def->id;
        if (type == "point") copy->x = 1.0;
        return logic::save_load(copy);
    }
    // One story of three 5 m spans, with a column; Live 4 kN/m on every span.
    void three_span_frame() {
        auto& members = app().dg->members;
        members.push_back({1, 0.0, 0.0, 5.0, 0.0});
        members.push_back({2, 5.0, 0.0, 10.0, 0.0});
        members.push_back({3, 10.0, 0.0, 15.0, 0.0});
        members.push_back({4, 0.0, 0.0, 0.0, 4.0});
        for (std::int64_t id = 1; id <= 3; ++id) live.push_back(place("Live", "udl", 4.0, id));
    }

    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    test_support::PrivateFolders folders;
    tk::Timer answer;
    std::vector<logic::LoadPtr> live;
};

// ---------------------------------------------------------------------------
// Generated live-load pattern panel

TEST_F(CombinationWindowsTest, PatternPanelListsPreviewsAndDeletesCases) {
    three_span_frame();
    app().hooks.ribbon_commands.generate_live_load_patterns(app());
    const tk::Widget panel = *app().installed.live_pattern_sidebar;
    const tk::Widget table = panel.child("table");
    ASSERT_TRUE(interp->exists(table));
    EXPECT_EQ(selected_tab(), panel.path());
    EXPECT_EQ(cget(panel.child("description"), "-text"),
              "Generated from 1 story(s) \u00d7 3 span(s). Click a pattern to draw it.");
    ASSERT_EQ(rows(table).size(), 7U);
    EXPECT_EQ(row_values(table, "0"), (std::vector<std::string>{"Pattern 1", "All stories / all spans", "M1, M2, M3"}));
    EXPECT_EQ(row_values(table, "1"), (std::vector<std::string>{"Pattern 2", "Odd-numbered spans", "M1, M3"}));
    EXPECT_EQ(interp->call({table, "selection"}).as_strings(), std::vector<std::string>{"0"});
    EXPECT_EQ(app().loads.active_live_pattern_id, "1");
    EXPECT_EQ(app().installed.live_pattern_view_var->get(), "generated");
    test_support::screenshot(*interp, "pattern_panel", 200);

    // A row click draws that case.
    pick_rows(table, {"3"});
    EXPECT_EQ(status(), "Previewing Load Pattern 4 on canvas");
    EXPECT_EQ(app().loads.active_live_pattern_id, "4");
    ASSERT_TRUE(app().loads.active_live_pattern);
    EXPECT_EQ(app().loads.active_live_pattern->as_list().size(), 1U);  // "Span 1 only"

    // "Show Live Loads Only" goes to the command of the same name.
    const bool before = app().loads.generated_pattern_show_live_only;
    click(panel.child("show_live_only"));
    EXPECT_NE(app().loads.generated_pattern_show_live_only, before);

    // Deleting case 2 of 7: the rows are numbered afresh, case 1 drawn.
    pick_rows(table, {"1", "4"});  // two rows: only the first goes
    click(panel.child("actions").child("delete"));
    const tk::Widget rebuilt = panel.child("table");
    ASSERT_EQ(rows(rebuilt).size(), 6U);
    EXPECT_EQ(row_values(rebuilt, "1")[1], "Even-numbered spans");
    EXPECT_EQ(app().loads.live_load_pattern_labels->size(), 6U);
    EXPECT_EQ(app().loads.active_live_pattern_id, "1");

    // Nothing selected: a warning, nothing deleted.
    interp->call({rebuilt, "selection", "set", tk::Obj::list({})});
    bool warned = false;
    expect_box("Delete Pattern", warned);
    click(panel.child("actions").child("delete"));
    EXPECT_TRUE(warned);
    EXPECT_EQ(rows(rebuilt).size(), 6U);

    // "Delete all": No keeps everything, Yes clears the cases and hides the panel and the bar.
    bool asked = false;
    expect_box("Delete All Patterns", asked, "Escape");
    click(panel.child("actions").child("delete_all"));
    EXPECT_TRUE(asked);
    EXPECT_EQ(lc::pattern_cases_from_value(*app().loads.live_load_patterns).size(), 6U);
    when_shown("Delete All Patterns", [this](const tk::Widget& w) {
        if (auto yes = labelled(w, "Button", "Yes")) interp->call({*yes, "invoke"});
    });
    click(panel.child("actions").child("delete_all"));
    EXPECT_TRUE(lc::pattern_cases_from_value(*app().loads.live_load_patterns).empty());
    EXPECT_FALSE(app().loads.active_live_pattern);
    EXPECT_NE(selected_tab(), panel.path());
    EXPECT_FALSE(interp->call({"winfo", "ismapped", *app().installed.live_pattern_menu}).as_bool());
}

TEST_F(CombinationWindowsTest, PatternPanelRowsFromStoredCases) {
    // Loads 4 and 5 on member 3 and load 6 on joint 7; five cases, three labels.
    app().dg->members.push_back({3, 0.0, 0.0, 5.0, 0.0});
    std::vector<std::int64_t> ids;
    for (int k = 0; k < 2; ++k) ids.push_back(place("Live", "udl", 2.0, 3)->id);
    auto node_load = std::make_shared<logic::Load>(0, "point", "node");
    node_load->category = "Live";
    node_load->P_kN = 3.0;
    node_load->node_id = 7;
    ids.push_back(logic::save_load(node_load)->id);
    app().loads.live_load_patterns =
        lc::pattern_cases_to_value({{ids[0], ids[1], ids[2]}, {ids[0]}, {999}, {ids[2]}, {ids[1]}});
    app().loads.live_load_pattern_labels = std::vector<std::string>{"A", "B", "C"};
    app().loads.live_load_pattern_dimensions.reset();

    app::open_generated_live_load_patterns(app());
    const tk::Widget panel = *app().installed.live_pattern_sidebar;
    const tk::Widget table = panel.child("table");
    EXPECT_EQ(cget(panel.child("description"), "-text"), "Click a pattern to draw it.");
    EXPECT_EQ(row_values(table, "0")[2], "M3, M3, N7");
    EXPECT_EQ(row_values(table, "2")[2], "");  // no load of the case is placed
    EXPECT_EQ(row_values(table, "3")[1], "Generated case 4");
    EXPECT_EQ(row_values(table, "4")[1], "Generated case 5");
    pick_rows(table, {"2"});
    EXPECT_EQ(app().loads.active_live_pattern_id, "3");  // still made active
    EXPECT_FALSE(app::preview_live_load_pattern(app(), 5));
    EXPECT_EQ(app().loads.active_live_pattern_id, "3");
}

TEST_F(CombinationWindowsTest, OpeningWithoutCasesOnlyInforms) {
    bool informed = false;
    expect_box("Generated Live Load Patterns", informed);
    app::open_generated_live_load_patterns(app());
    EXPECT_TRUE(informed);
    EXPECT_TRUE(interp->call({"winfo", "children", *app().installed.live_pattern_sidebar}).as_list().empty());
}

// ---------------------------------------------------------------------------
// Out-of-date marks

TEST_F(CombinationWindowsTest, ChangedLoadsMarkCombinationsAndCasesOutOfDate) {
    three_span_frame();
    auto dead = place("Dead", "udl", 9.0, 1);
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    app().hooks.ribbon_commands.generate_live_load_patterns(app());
    const tk::Widget panel = *app().installed.live_pattern_sidebar;
    const tk::Widget combos = tk::Widget(interp->call({"winfo", "parent", panel}).str())
                                  .child("combos")
                                  .child("combination_table");
    ASSERT_TRUE(interp->exists(combos)) << combos.path();
    const tk::Widget combos_mark = combos.parent().child("stale");
    app().installed.refresh_load_assignment_table();
    EXPECT_FALSE(interp->call({"winfo", "manager", combos_mark}).str() == "pack");
    EXPECT_FALSE(interp->call({"winfo", "manager", panel.child("stale")}).str() == "pack");

    dead->w_kNpm = 12.0;  // a Dead load changed: the combinations, not the cases
    app().installed.refresh_load_assignment_table();
    EXPECT_EQ(interp->call({"winfo", "manager", combos_mark}).str(), "pack");
    for (const std::string& row : rows(combos))
        EXPECT_EQ(interp->call({combos, "item", row, "-tags"}).str(), std::string(app::OUT_OF_DATE_TAG));
    EXPECT_NE(interp->call({"winfo", "manager", panel.child("stale")}).str(), "pack");

    live[0]->w_kNpm = 5.0;  // now a Live load too
    app().installed.refresh_load_assignment_table();
    EXPECT_EQ(interp->call({"winfo", "manager", panel.child("stale")}).str(), "pack");
    interp->call({panel.parent(), "select", combos.parent()});
    test_support::screenshot(*interp, "combos_out_of_date", 200);

    // Generated again: current, no mark.
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    EXPECT_NE(interp->call({"winfo", "manager", combos_mark}).str(), "pack");
    EXPECT_EQ(interp->call({combos, "item", "0", "-tags"}).str(), "");
}

TEST_F(CombinationWindowsTest, AReopenedProjectStillKnowsWhenItsLoadSetsAreOutOfDate) {
    three_span_frame();
    place("Dead", "udl", 9.0, 1);
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    app::generate_live_load_patterns(app());
    const core::Value saved = app::project_io::snapshot(app());
    const std::string text = persistence::to_file_text(saved);

    // Reopened unchanged: current.
    app::project_io::apply(app(), persistence::read_bytes(text));
    EXPECT_FALSE(app::load_combinations_out_of_date(app()));
    EXPECT_FALSE(app::live_load_patterns_out_of_date(app()));
    ASSERT_EQ(app().loads.generated_load_combinations.size(), 4U);
    // Then a Dead load edited: the combinations, not the cases.
    for (const auto& load : logic::list_loads())
        if (load->definition_id && load->category == "Dead") load->w_kNpm = 10.0;
    EXPECT_TRUE(app::load_combinations_out_of_date(app()));
    EXPECT_FALSE(app::live_load_patterns_out_of_date(app()));
    for (const auto& load : logic::list_loads())
        if (load->definition_id && load->category == "Live") load->w_kNpm = 1.0;
    EXPECT_TRUE(app::live_load_patterns_out_of_date(app()));

    // A file written before the fingerprints were kept opens as current.
    core::Value old = saved;
    core::Value::Map sets = old.get("load_sets").as_map();
    EXPECT_EQ(sets.erase("_load_combinations_fingerprint"), 1U);
    EXPECT_EQ(sets.erase("_live_load_patterns_fingerprint"), 1U);
    old.as_map()["load_sets"] = core::Value(std::move(sets));
    app::project_io::apply(app(), persistence::read_bytes(persistence::to_file_text(old)));
    EXPECT_EQ(app().loads.generated_load_combinations.size(), 4U);
    for (const auto& load : logic::list_loads()) load->w_kNpm = 3.0;
    EXPECT_FALSE(app::load_combinations_out_of_date(app()));
}

// ---------------------------------------------------------------------------
// Combination member-target editor

// Nodal 10 kN on joint 2, UDL 12.5 on M1, the same UDL on M2, point 8 kN on M1.
lc::GeneratedCombination editor_combination() {
    lc::GeneratedCombination c;
    c.name = "NSCP-01";
    c.code = "NSCP 2015";
    c.formula = "1.4D";
    auto copy = [](logic::Load l) {
        lc::CombinationLoad c;
        c.combination_name = "NSCP-01";
        c.combination_factor = 1.4;
        c.source_load_id = -l.id;
        c.load = std::move(l);
        return c;
    };
    logic::Load nodal(-1, "point", "node");
    nodal.node_id = 2;
    nodal.P_kN = 10.0;
    logic::Load udl1(-2, "udl", "member");
    udl1.member_id = 1;
    udl1.start = 1.0;
    udl1.end = 3.0;
    udl1.w_kNpm = 12.5;
    logic::Load udl2 = udl1;
    udl2.member_id = 2;
    udl2.start = 0.0;
    udl2.end = 6.0;
    logic::Load point(-4, "point", "member");
    point.member_id = 1;
    point.x = 2.0;
    point.P_kN = 8.0;
    c.loads = {copy(nodal), copy(udl1), copy(udl2), copy(point)};
    c.display_loads = lc::merge_compatible_combination_udls(c.loads);
    return c;
}

TEST(CombinationTargets, RetargetingClonesEachSignatureOntoEachMember) {
    auto c = editor_combination();
    EXPECT_EQ(app::current_member_targets(c), "M1, M2");
    const std::map<std::int64_t, draw::MemberRow> rows = {{4, {4, 0.0, 0.0, 3.0, 4.0}}, {5, {5, 0.0, 0.0, 8.0, 0.0}}};
    app::retarget_combination_members(c, {4, 5}, rows);
    ASSERT_EQ(c.loads.size(), 5U);
    EXPECT_EQ(c.loads[0].load.node_id, 2);  // the nodal copy first
    EXPECT_FALSE(c.loads[0].load.member_id);
    const std::pair<std::int64_t, std::string> order[] = {{4, "udl"}, {5, "udl"}, {4, "point"}, {5, "point"}};
    for (std::size_t k = 0; k < 4; ++k) {
        const logic::Load& l = c.loads[k + 1].load;
        EXPECT_EQ(l.member_id, order[k].first);
        EXPECT_EQ(l.type, order[k].second);
        EXPECT_EQ(l.scope, "member");
        EXPECT_EQ(c.loads[k + 1].combination_name, "NSCP-01");
    }
    EXPECT_EQ(c.loads[1].load.start, 0.0);
    EXPECT_EQ(c.loads[1].load.end, 5.0);  // 3-4-5
    EXPECT_EQ(c.loads[2].load.end, 8.0);
    EXPECT_EQ(c.loads[3].load.x, 2.5);
    EXPECT_EQ(c.loads[4].load.x, 4.0);
    EXPECT_EQ(c.summary, (std::vector<std::string>{"DL N2 = 10 kN down", "DL M4 = 12.5 kN/m down",
                                                   "DL M5 = 12.5 kN/m down", "DL M4 = 8 kN down",
                                                   "DL M5 = 8 kN down"}));

    // A moment goes to the start of its member.
    lc::GeneratedCombination m;
    lc::CombinationLoad moment;
    moment.load = logic::Load(-7, "moment", "member");
    moment.load.member_id = 1;
    moment.load.x = 3.0;
    moment.load.M_kNm = 5.0;
    m.loads = {moment};
    app::retarget_combination_members(m, {5}, rows);
    EXPECT_EQ(m.loads.at(0).load.x, 0.0);
}

TEST_F(CombinationWindowsTest, MemberTargetEditorSavesChecksAndRefuses) {
    auto& members = app().dg->members;
    members.push_back({1, 0.0, 0.0, 6.0, 0.0});
    members.push_back({2, 6.0, 0.0, 12.0, 0.0});
    members.push_back({4, 0.0, 0.0, 3.0, 4.0});
    members.push_back({5, 0.0, 0.0, 8.0, 0.0});
    members.push_back({6, 2.0, 2.0, 2.0, 2.0});  // zero length
    auto& list = app().loads.generated_load_combinations;
    list.push_back(editor_combination().to_value());
    lc::GeneratedCombination nodal_only;
    nodal_only.name = "NSCP-09";
    lc::CombinationLoad n;
    n.load = logic::Load(-1, "point", "node");
    n.load.node_id = 2;
    nodal_only.loads = {n};
    list.push_back(nodal_only.to_value());
    lc::GeneratedCombination empty;
    empty.name = "NSCP-10";
    list.push_back(empty.to_value());

    const std::pair<std::int64_t, std::string_view> refused[] = {
        {3, app::COMBINATION_GONE},
        {-1, app::COMBINATION_GONE},
        {1, app::ONLY_NODAL_LOADS},
        {2, app::NO_EDITABLE_LOADS}};
    for (const auto& refusal : refused) {
        const auto& index = refusal.first;
        const auto& message = refusal.second;
        bool warned = false;
        when_shown("Edit Load Combination", [this, &warned, message](const tk::Widget& w) {
            warned = labelled(w, "Label", std::string(message)).has_value();
            press(w, "Return");
        });
        EXPECT_FALSE(app::edit_generated_load_combination_targets(app(), index)) << index;
        EXPECT_TRUE(warned) << index;
    }

    // Opened from the load table's combination row.
    app().hooks.side_panels.open_load_table_item(app(), tk::Widget(), "combination:0:1");
    const auto dlg = shown("Edit Combination Members");
    ASSERT_TRUE(dlg);
    const tk::Widget entry = widgets_of(*dlg, "TEntry").empty() ? widgets_of(*dlg, "Entry").at(0)
                                                                : widgets_of(*dlg, "TEntry").at(0);
    EXPECT_EQ(interp->call({entry, "get"}).str(), "M1, M2");
    EXPECT_TRUE(labelled(*dlg, "Label", "1.4D"));  // the subtitle
    test_support::screenshot(*interp, "combination_editor", 200);

    auto type = [&](const std::string& text) {
        interp->call({entry, "delete", 0, "end"});
        interp->call({entry, "insert", 0, text});
        press(entry, "Return");
    };
    const std::pair<std::string, std::string> errors[] = {
        {"M0, x2, M1", "Use member IDs such as M1, M2. Invalid target(s): M0, X2."},
        {" ;, ", std::string(app::NO_MEMBER_TARGET)},
        {"M4, M9", "Not possible: member(s) M9 do not exist."},
        {"M6", "Not possible: member(s) M6 have zero length."},
    };
    const core::Value before = list[0];
    for (const auto& [text, message] : errors) {
        type(text);
        ASSERT_TRUE(interp->exists(*dlg)) << text;
        EXPECT_TRUE(labelled(*dlg, "Label", message)) << text;
        EXPECT_EQ(list[0], before);
    }
    test_support::screenshot(*interp, "combination_editor_error", 100);

    type("m4; M5  m4");
    EXPECT_FALSE(interp->exists(*dlg));
    EXPECT_EQ(status(), "Updated generated combination member targets.");
    EXPECT_EQ(app().loads.active_load_combination_id, 0U);
    EXPECT_TRUE(app().loads.show_load_combinations_only);
    const auto edited = lc::GeneratedCombination::from_value(list[0]);
    ASSERT_EQ(edited.loads.size(), 5U);
    EXPECT_EQ(edited.loads[1].load.member_id, 4);
    EXPECT_EQ(edited.loads[3].load.x, 2.5);
    EXPECT_EQ(edited.name, "NSCP-01");
    EXPECT_EQ(edited.summary.at(1), "DL M4 = 12.5 kN/m down");
}

TEST_F(CombinationWindowsTest, LibraryEditOnACombinationRowOpensTheEditor) {
    three_span_frame();
    place("Dead", "udl", 9.0, 1);
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    app().installed.set_load_sidebar_visible(true);
    std::optional<tk::Widget> table;
    for (const std::string& w : test_support::descendants(*interp, app().installed.load_sidebar->path()))
        if (w.ends_with(".load_table")) table = tk::Widget(w);
    ASSERT_TRUE(table);
    app().installed.refresh_load_assignment_table();
    interp->update();  // the refill's own selection settles
    const tk::Widget edit(table->parent().path() + ".controls.edit");
    ASSERT_TRUE(interp->exists(edit));
    pick_rows(*table, {"combination:1:0"});
    click(edit);
    const auto dlg = shown("Edit Combination Members");
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(labelled(*dlg, "Label", "1.2D + 1.6L"));  // NSCP-02-1
    press(*dlg, "Escape");
    EXPECT_FALSE(interp->exists(*dlg));

    // A definition row goes back to the definition's own editor.
    const std::string definition = live[0]->definition_id ? std::to_string(*live[0]->definition_id) : "";
    pick_rows(*table, {definition});
    click(edit);
    EXPECT_FALSE(test_support::mapped_window_titled(*interp, "Edit Combination Members"));
    bool definition_editor = false;
    for (const tk::Widget& w : toplevels()) {
        if (!interp->call({"wm", "title", w}).str().starts_with("Edit Load #")) continue;
        definition_editor = true;
        interp->call({"destroy", w});
    }
    EXPECT_TRUE(definition_editor);
}

// ---------------------------------------------------------------------------
// Older live-load pattern generator

TEST_F(CombinationWindowsTest, OlderPatternTableCombinesLiveDefinitions) {
    bool warned = false;
    expect_box("Live Load Patterns", warned);
    EXPECT_FALSE(app::generate_live_load_patterns_legacy(app()));
    EXPECT_TRUE(warned);
    EXPECT_FALSE(app().loads.live_load_patterns);

    for (int k = 0; k <= 3; ++k) app().dg->add_node_direct(5.0 * k, 0.0);
    auto& members = app().dg->members;
    for (std::int64_t id = 1; id <= 3; ++id) members.push_back({id, 5.0 * (id - 1), 0.0, 5.0 * id, 0.0});
    std::vector<std::int64_t> copies, definitions;
    for (std::int64_t id = 1; id <= 3; ++id) {
        auto def = std::make_shared<logic::Load>(0, "udl", "member");
        def->category = "Live";
        def->w_kNpm = 2.0;
        logic::save_load(def);
        definitions.push_back(def->id);
        auto copy = logic::copy_load_for_application(*def);
        copy->start = 0.0;
        copy->end = 5.0;
        logic::apply_load_to_member(id, copy);
        copies.push_back(copy->id);
    }
    const auto top = app::generate_live_load_patterns_legacy(app());
    ASSERT_TRUE(top);
    EXPECT_EQ(interp->call({"wm", "title", *top}).str(), "Live Load Pattern Table");
    EXPECT_EQ(status(), "Generated 7 live-load patterns");
    EXPECT_EQ(cget(top->child("heading"), "-text"), "3 defined Live loads \u2192 7 non-empty load patterns.");
    const tk::Widget tree = top->child("tree");
    ASSERT_EQ(rows(tree).size(), 7U);
    // Pattern 5 = definitions 1 and 3, as the Load Library numbers them,
    // on the members as the canvas names them.
    const std::string first = "L" + std::to_string(definitions[0]), third = "L" + std::to_string(definitions[2]);
    ASSERT_NE(third, "L" + std::to_string(copies[2]));
    EXPECT_EQ(row_values(tree, "5")[1], first + ", " + third);
    EXPECT_EQ(row_values(tree, "5")[2], first + " \u2192 AB; " + third + " \u2192 CD");
    EXPECT_FALSE(app().loads.active_live_pattern);  // nothing active until a preview
    test_support::screenshot(*interp, "legacy_pattern_table", 200);

    pick_rows(tree, {"5"});
    EXPECT_EQ(app().loads.active_live_pattern_id, "5");
    EXPECT_EQ(status(), "Previewing Live Load Pattern 5; it will be used in analysis");
    // The list replaced by fewer cases: a row beyond it does nothing.
    app().loads.live_load_patterns = lc::pattern_cases_to_value({{copies[0]}});
    app().update_status("before");
    click(top->child("use"));
    EXPECT_EQ(app().loads.active_live_pattern_id, "5");
    EXPECT_EQ(status(), "before");
}

// ---------------------------------------------------------------------------
// Lectures

TEST(LectureWheel, UnitsFromDeltaOrButton) {
    const std::tuple<int, int, int> cases[] = {
        {120, 0, -1}, {-240, 0, 2}, {60, 0, -1}, {-30, 0, 1}, {360, 5, -3}, {0, 4, -1}, {0, 5, 1}, {0, 0, 1}};
    for (const auto& [delta, button, units] : cases)
        EXPECT_EQ(app::lecture_wheel_units(delta, button), units) << delta << " " << button;
}

TEST(LectureFormulas, EveryFormulaTypesets) {
    EXPECT_EQ(app::load_combinations_lecture_formulas().size(), 18U);
    EXPECT_EQ(app::live_load_pattern_lecture_formulas().size(), 14U);
    for (const auto* list : {&app::load_combinations_lecture_formulas(), &app::live_load_pattern_lecture_formulas()})
        for (const std::string& tex : *list) EXPECT_NO_THROW(ui_tk::render_latex_math_png(tex)) << tex;
    EXPECT_NE(app::load_combinations_lecture_formulas().back().find("14.35"), std::string::npos);
    EXPECT_NEAR(1.2 * 6.0 + 1.6 * 4.0 + 0.5 * 1.5, 14.35, 1e-12);
}

TEST_F(CombinationWindowsTest, CombinationsLectureIsOneWindowAndScrollsFromAnyWidget) {
    app().hooks.ribbon_commands.open_load_combinations_lecture(app());
    const auto top = shown(std::string(app::LOAD_COMBINATIONS_LECTURE_TITLE));
    ASSERT_TRUE(top);
    const auto formulas = formula_labels(*top);
    ASSERT_EQ(formulas.size(), 18U);
    for (const auto& [text, image] : formulas) EXPECT_TRUE(image) << text;
    EXPECT_TRUE(labelled(*top, "Label", "5. Quick numerical example"));
    EXPECT_TRUE(labelled(*top, "Label",
                         "This is the factored gravity intensity for D = 6.0 kN/m, L = 4.0 kN/m, and Lr = 1.5 kN/m."));
    const auto tables = widgets_of(*top, "Treeview");
    ASSERT_EQ(tables.size(), 1U);
    EXPECT_EQ(rows(tables[0]).size(), 5U);
    test_support::screenshot(*interp, "combinations_lecture", 300);

    // A second request brings the same window forward.
    EXPECT_EQ(app::open_load_combinations_lecture(app()), *top);
    int count = 0;
    for (const tk::Widget& w : toplevels())
        if (interp->call({"wm", "title", w}).str() == app::LOAD_COMBINATIONS_LECTURE_TITLE) ++count;
    EXPECT_EQ(count, 1);

    // The wheel over the table scrolls the lesson, never the table.
    std::string viewport;
    for (const std::string& w : test_support::descendants(*interp, top->path()))
        if (interp->call({"winfo", "class", tk::Widget(w)}).str() == "Canvas" && w.ends_with(".canvas")) viewport = w;
    ASSERT_FALSE(viewport.empty());
    auto top_fraction = [&] { return interp->call({tk::Widget(viewport), "yview"}).as_list().at(0).as_double(); };
    interp->update();
    EXPECT_EQ(top_fraction(), 0.0);
    interp->call({"event", "generate", tables[0], "<MouseWheel>", "-delta", -240});
    interp->update();
    const double two_down = top_fraction();
    EXPECT_GT(two_down, 0.0);
    EXPECT_EQ(interp->call({tables[0], "yview"}).as_list().at(0).as_double(), 0.0);
    interp->call({"event", "generate", tables[0], "<MouseWheel>", "-delta", 120});
    interp->update();
    const double one_down = top_fraction();
    EXPECT_GT(one_down, 0.0);
    EXPECT_LT(one_down, two_down);
    // X11's buttons: 5 one unit down (over the footer), 4 one unit up.
    interp->call({"event", "generate", top->path() + ".footer", "<ButtonPress-5>"});
    interp->update();
    const double after_five = top_fraction();
    EXPECT_GT(after_five, one_down);
    EXPECT_NEAR(after_five - one_down, one_down, 0.01);  // one unit, as the delta of 120 was
    interp->call({"event", "generate", tables[0], "<ButtonPress-4>"});
    interp->update();
    EXPECT_LT(top_fraction(), after_five);
    EXPECT_NEAR(top_fraction(), one_down, 0.01);

    // Escape closes it; the next request builds a new window.
    press(*top, "Escape");
    EXPECT_FALSE(interp->exists(*top));
    const tk::Widget again = app::open_load_combinations_lecture(app());
    EXPECT_NE(again, *top);
    interp->call({"destroy", again});
}

TEST_F(CombinationWindowsTest, LecturesNeverWaitOnTheTypesettingLock) {
    // A page layout holds the lock on another thread.
    std::mutex m;
    bool release = false, held = false;
    std::condition_variable cv;
    std::thread layout([&] {
        std::lock_guard lock(ui_tk::paged_layout::RENDER_LOCK);
        std::unique_lock g(m);
        held = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    });
    {
        std::unique_lock g(m);
        cv.wait(g, [&] { return held; });
    }
    const auto start = std::chrono::steady_clock::now();
    const tk::Widget top = app::open_load_combinations_lecture(app());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    auto formulas = formula_labels(top);
    ASSERT_EQ(formulas.size(), 18U);
    EXPECT_EQ(formulas[1].first, "Equation: U_1 = 1.4D");  // the first ACI box
    for (const auto& [text, image] : formulas) EXPECT_FALSE(image) << text;
    EXPECT_TRUE(labelled(top, "Label",
                         "U is required strength, Q is a nominal load effect, and \u03b3 is its applicable load "
                         "factor."));
    test_support::screenshot(*interp, "combinations_lecture_waiting", 200);
    {
        std::lock_guard g(m);
        release = true;
    }
    cv.notify_all();
    layout.join();
    ASSERT_TRUE(pump_until(*interp, [&] {
        for (const auto& [text, image] : formula_labels(top))
            if (!image) return false;
        return true;
    }));
    interp->call({"destroy", top});
}

TEST_F(CombinationWindowsTest, FailedTypesettingShowsTheTexAndTheMeanings) {
    app::detail::lecture_typesetter() = [](std::string_view) -> std::string { throw std::runtime_error("no fonts"); };
    const tk::Widget top = app::open_live_load_pattern_lecture(app());
    const auto formulas = formula_labels(top);
    ASSERT_EQ(formulas.size(), 14U);
    EXPECT_EQ(formulas[0].first, R"(Equation: P_{ij}^{(k)} \in \{0,1\})");
    for (const auto& [text, image] : formulas) EXPECT_FALSE(image) << text;
    EXPECT_TRUE(labelled(top, "Label",
                         "Each row of the pattern matrix represents one story; each column represents one span."));
    EXPECT_TRUE(labelled(top, "Label", "The generator saves one binary n \u00d7 m matrix for every case."));
    interp->call({"destroy", top});
}

TEST_F(CombinationWindowsTest, PatternLectureOpensOneWindowPerRequestWithItsFigures) {
    three_span_frame();
    app().hooks.ribbon_commands.generate_live_load_patterns(app());
    const tk::Widget panel = *app().installed.live_pattern_sidebar;
    click(panel.child("actions").child("lecture"));
    click(panel.child("actions").child("lecture"));
    std::vector<tk::Widget> lectures;
    for (const tk::Widget& w : toplevels())
        if (interp->call({"wm", "title", w}).str() == app::LIVE_PATTERN_LECTURE_TITLE) lectures.push_back(w);
    ASSERT_EQ(lectures.size(), 2U);
    const tk::Widget top = lectures[1];
    const auto formulas = formula_labels(top);
    ASSERT_EQ(formulas.size(), 14U);
    for (const auto& [text, image] : formulas) EXPECT_TRUE(image) << text;

    // The canvases: the Case 1 sketch, the matrix, the Case 2 sketch.
    std::vector<std::vector<std::string>> texts;
    for (const tk::Widget& c : widgets_of(top, "Canvas")) {
        std::vector<std::string> items;
        for (const long long id : interp->call({c, "find", "all"}).as_ints())
            if (interp->call({c, "type", id}).str() == "text")
                items.push_back(interp->call({c, "itemcget", id, "-text"}).str());
        if (!items.empty() && items[0].starts_with("Case")) texts.push_back(items);
    }
    ASSERT_EQ(texts.size(), 3U);
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(has(texts[0], "P[2,3]=1"));
    EXPECT_TRUE(has(texts[2], "P[1,2]=0"));
    EXPECT_TRUE(has(texts[2], "P[2,2]=0"));
    EXPECT_TRUE(has(texts[2], "P[1,3]=1"));
    // Matrix: 1 0 1 in each of the two rows.
    std::vector<std::string> digits;
    for (const auto& s : texts[1])
        if (s == "0" || s == "1") digits.push_back(s);
    EXPECT_EQ(digits, (std::vector<std::string>{"1", "0", "1", "1", "0", "1"}));
    interp->call({"wm", "geometry", top, "840x740+0+0"});
    test_support::screenshot(*interp, "pattern_lecture", 300);
    // Scroll to the matrix for a second look.
    interp->call({"event", "generate", top, "<MouseWheel>", "-delta", -1200});
    test_support::screenshot(*interp, "pattern_lecture_scrolled", 200);

    press(lectures[0], "Escape");
    EXPECT_FALSE(interp->exists(lectures[0]));
    EXPECT_EQ(formula_labels(top).size(), 14U);  // the other keeps its images
    for (const auto& [text, image] : formula_labels(top)) EXPECT_TRUE(image) << text;
}

}  // namespace
