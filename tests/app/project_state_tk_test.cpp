// What the window shows agrees with the project it holds: New starts from a
// fresh view, one display unit system everywhere, the snap status at start,
// load overlays that follow every model change and undo, a live-load case
// preview that is what the canvas draws, and the analysed loads named in the
// method dialog and the worked solution.
//
// The structures: a 6 m pin–roller beam under 10 kN/m Dead and 5 kN/m Live,
// and a one-story frame of three 5 m spans under 4 kN/m Live on each span.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis_model.hpp"
#include "app/apply_preferences.hpp"
#include "app/app.hpp"
#include "app/combination_commands_tk.hpp"
#include "app/combination_windows_tk.hpp"
#include "app/load_commands_tk.hpp"
#include "app/project_io.hpp"
#include "app/undo_history.hpp"
#include "core/ordered_map.hpp"
#include "draw/coordinate_commands_tk.hpp"
#include "draw/store.hpp"
#include "draw/template_insert.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "persistence/project_format.hpp"
#include "style/settings_tk.hpp"
#include "support/gui.hpp"
#include "support/program_window.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/project_actions.hpp"
#include "units.hpp"
#include "utils/preferences.hpp"

namespace tk = platform::tk;
namespace pa = ui_tk::project_actions;
using app::Tool;
using core::Value;
using test_support::pump_until;

namespace {

class ProjectStateTest : public test_support::ProgramWindowTest {
protected:
    void install(app::Hooks& hooks) override {
        app::install_load_hooks(hooks);
        app::install_combination_hooks(hooks);
        pa::install_project_hooks(hooks);
    }
    void SetUp() override {
        ProgramWindowTest::SetUp();
        // Unsaved changes are given up without a question.
        pa::prompts().ask_yes_no_cancel = [](app::QuorvaneApp&, const std::string&, const std::string&) {
            return std::optional<bool>(false);
        };
        pa::prompts().show = [this](app::QuorvaneApp&, const std::string&, const std::string&,
                                    const std::string& text) { shown.push_back(text); };
    }
    void TearDown() override {
        pa::reset_prompts();
        ProgramWindowTest::TearDown();
        units::set_system("SI");
    }

    // A library UDL of `category` placed over the whole of `member`.
    logic::LoadPtr place_udl(const std::string& category, double w, const draw::MemberRow& m) {
        auto def = std::make_shared<logic::Load>(0, "udl", "member");
        def->w_kNpm = w;
        def->category = category;
        def->axis_dir = "down";
        def->angle_global_deg = 270.0;
        def->ref_mode = "global";
        logic::save_load(def);
        auto copy = app::bulk_member_load_copy(*def, m.x0, m.y0, m.x1, m.y1);
        copy->member_id = m.id;
        copy->definition_id = def->id;
        return logic::save_load(copy);
    }
    // The beam with both loads, drawn.
    void loaded_beam() {
        draw_pin_roller_beam();
        const draw::MemberRow m = app().dg->members.at(0);
        place_udl("Dead", 10.0, m);
        place_udl("Live", 5.0, m);
        app().hooks.view.redraw(app());
    }
    // Three 5 m spans at one level and a column below the first joint.
    void three_span_frame() {
        auto& members = app().dg->members;
        members.push_back({1, 0.0, 0.0, 5.0, 0.0});
        members.push_back({2, 5.0, 0.0, 10.0, 0.0});
        members.push_back({3, 10.0, 0.0, 15.0, 0.0});
        members.push_back({4, 0.0, 0.0, 0.0, 4.0});
        for (std::size_t k = 0; k < 3; ++k) place_udl("Live", 4.0, members[k]);
    }

    std::vector<long long> load_items() {
        return interp->call({*app().canvas, "find", "withtag", "analysis_load"}).as_ints();
    }
    // The texts of the load labels on the canvas.
    std::vector<std::string> load_labels() {
        std::vector<std::string> out;
        for (const long long id : load_items())
            if (interp->call({*app().canvas, "type", id}).str() == "text")
                out.push_back(interp->call({*app().canvas, "itemcget", id, "-text"}).str());
        return out;
    }
    std::vector<std::string> dimension_texts() {
        std::vector<std::string> out;
        for (const long long id : interp->call({*app().canvas, "find", "withtag", "dimension"}).as_ints())
            if (interp->call({*app().canvas, "type", id}).str() == "text")
                out.push_back(interp->call({*app().canvas, "itemcget", id, "-text"}).str());
        return out;
    }
    // The box around every load item (x0, y0, x1, y1).
    std::vector<long long> load_box() {
        return interp->call({*app().canvas, "bbox", "analysis_load"}).as_ints();
    }
    // A label of `parent`'s tree whose text starts with `prefix`.
    std::optional<std::string> label_text(const tk::Widget& parent, const std::string& prefix) {
        if (const auto w = find(parent, "Label", prefix)) return interp->call({*w, "cget", "-text"}).str();
        return std::nullopt;
    }
    bool open_method_dialog() {
        key("<F5>");
        return pump_until(*interp, [&] { return window_titled("Choose Analysis Method").has_value(); });
    }
    bool run_classical() {
        const auto dialog = window_titled("Choose Analysis Method");
        if (!dialog) return false;
        const auto radio = find(*dialog, "Radiobutton", "Classical");
        if (!radio) return false;
        const auto before = app().analysis.v1_document;
        interp->call({*radio, "invoke"});
        interp->call({"focus", "-force", *dialog});
        interp->call({"event", "generate", *dialog, "<Return>"});
        return pump_until(
            *interp, [&] { return app().analysis.v1_document != nullptr && app().analysis.v1_document != before; },
            20000);
    }
    std::vector<std::string> given() const { return window->analysis.v1_document->problem.given; }

    std::vector<std::string> shown;
};

}  // namespace

// After combinations hid every category in use and put the canvas on a
// combination, New shows the loads of the new project again.
TEST_F(ProjectStateTest, NewStartsFromTheDisplayStateOfAFreshProject) {
    loaded_beam();
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    ASSERT_TRUE(app().loads.show_load_combinations_only);
    ASSERT_TRUE(app().installed.load_combinations_only_var);
    EXPECT_EQ(app().installed.load_combinations_only_var->get(), "1");

    app().new_model();
    EXPECT_EQ(status(), "New project");
    EXPECT_TRUE(logic::list_loads().empty());
    EXPECT_TRUE(load_items().empty());
    EXPECT_FALSE(app().loads.show_load_combinations_only);
    EXPECT_EQ(app().installed.load_combinations_only_var->get(), "0");
    EXPECT_TRUE(app().loads.load_category_visibility.empty());
    EXPECT_FALSE(app().loads.selected_load_id);

    // The first load of the new project is on the canvas.
    draw_pin_roller_beam();
    place_udl("Dead", 10.0, app().dg->members.at(0));
    app().hooks.view.redraw(app());
    const auto labels = load_labels();
    ASSERT_EQ(labels.size(), 1U);
    EXPECT_NE(labels[0].find("10"), std::string::npos) << labels[0];
}

// A project opened after another shows what it shows when opened at start:
// the categories the combinations of the first project hid are shown, its
// combination view is not carried over, and the load display's switches
// show what the opened file holds.
TEST_F(ProjectStateTest, OpenShowsTheLoadsAsAFreshWindowWouldAndTheSwitchesShowTheFile) {
    loaded_beam();
    const auto basic = folders.path() / "basic.qvn";
    persistence::write(basic, app::project_io::snapshot(app()));
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    const auto combined = folders.path() / "combined.qvn";
    persistence::write(combined, app::project_io::snapshot(app()));
    // The first project on its basic loads: the categories stay hidden.
    app::set_show_load_combinations_only(app(), false);
    ASSERT_TRUE(load_labels().empty());
    ASSERT_EQ(app().installed.load_combinations_only_var->get(), "0");

    // Opened at start, the file shows both loads.
    const auto fresh_labels = [&] {
        app().new_model();
        EXPECT_TRUE(pa::open_path(app(), basic.string())) << (shown.empty() ? "" : shown.back());
        return load_labels();
    };
    app::set_show_load_combinations_only(app(), true);  // the combination view left on
    const std::vector<std::string> labels = fresh_labels();
    EXPECT_EQ(labels.size(), 2U);
    EXPECT_TRUE(app().loads.load_category_visibility.empty());
    EXPECT_FALSE(app().loads.show_load_combinations_only);
    EXPECT_EQ(app().installed.load_combinations_only_var->get(), "0");

    // Opened after the first project, the same.
    ASSERT_TRUE(pa::open_path(app(), combined.string()));
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    app::set_show_load_combinations_only(app(), false);
    ASSERT_TRUE(load_labels().empty());  // its categories hidden again
    ASSERT_TRUE(pa::open_path(app(), basic.string())) << (shown.empty() ? "" : shown.back());
    EXPECT_EQ(load_labels(), labels);
    EXPECT_TRUE(app().loads.load_category_visibility.empty());
    // Every category switch of the Loads panel is ticked.
    ASSERT_TRUE(app().installed.refresh_load_display_filters);
    int switches = 0;
    for (const std::string& d : test_support::descendants(*interp, ".")) {
        const tk::Widget w(d);
        if (interp->call({"winfo", "class", w}).str() != "TCheckbutton") continue;
        const std::string text = interp->call({w, "cget", "-text"}).str();
        if (text.rfind("Show ", 0) != 0 || text.find(" \u2014 ") == std::string::npos) continue;
        ++switches;
        const std::string var = interp->call({w, "cget", "-variable"}).str();
        EXPECT_EQ(interp->call({"set", var}).str(), "1") << text;
    }
    EXPECT_EQ(switches, 2);

    // A file on a combination: the canvas shows it and the switch says so.
    ASSERT_TRUE(pa::open_path(app(), combined.string()));
    EXPECT_TRUE(app().loads.show_load_combinations_only);
    EXPECT_EQ(app().installed.load_combinations_only_var->get(), "1");
    const auto combination = load_labels();
    ASSERT_FALSE(combination.empty());
    for (const auto& label : combination) EXPECT_EQ(label.rfind("NSCP", 0), 0U) << label;
    // Its basic loads, asked for, are all there.
    app::set_show_load_combinations_only(app(), false);
    EXPECT_EQ(load_labels(), labels);
}

// A live-load case stored in the file is what the canvas draws, and the
// live-load display bar says so; a file without one leaves no bar.
TEST_F(ProjectStateTest, OpenShowsTheLiveLoadCaseTheFileHolds) {
    three_span_frame();
    app().hooks.ribbon_commands.generate_live_load_patterns(app());
    interp->update();  // the panel's first row shown
    ASSERT_TRUE(app::preview_live_load_pattern(app(), 1));
    app::set_generated_live_patterns_in_analysis(app(), false);
    const auto patterned = folders.path() / "patterned.qvn";
    persistence::write(patterned, app::project_io::snapshot(app()));
    app().new_model();
    three_span_frame();
    const auto plain = folders.path() / "plain.qvn";
    persistence::write(plain, app::project_io::snapshot(app()));

    ASSERT_TRUE(app().installed.live_pattern_menu && app().installed.live_pattern_view_var);
    const tk::Widget bar = *app().installed.live_pattern_menu;
    ASSERT_TRUE(pa::open_path(app(), patterned.string()));
    interp->update();
    EXPECT_TRUE(app().loads.live_pattern_active());
    EXPECT_EQ(app().installed.live_pattern_view_var->get(), "generated");
    EXPECT_EQ(app().installed.generated_live_pattern_analysis_var->get(), "0");
    EXPECT_TRUE(interp->call({"winfo", "ismapped", bar}).as_bool());
    EXPECT_LT(load_labels().size(), 3U);  // the case loads some of the three spans

    ASSERT_TRUE(pa::open_path(app(), plain.string()));
    interp->update();
    EXPECT_FALSE(app().loads.live_pattern_active());
    EXPECT_EQ(app().installed.live_pattern_view_var->get(), "original");
    EXPECT_EQ(app().installed.generated_live_pattern_analysis_var->get(), "1");
    EXPECT_FALSE(interp->call({"winfo", "ismapped", bar}).as_bool());
    EXPECT_EQ(load_labels().size(), 3U);
}

// A project saved in US units is shown in US units everywhere, the Settings
// page included; New goes back to the saved preference (SI).
TEST_F(ProjectStateTest, OneDisplayUnitSystemShownOnTheSettingsPageAndNewUsesThePreference) {
    loaded_beam();
    app::project_io::set_display_units(app(), "US");
    const auto file = folders.path() / "us.qvn";
    persistence::write(file, app::project_io::snapshot(app()));
    app::project_io::set_display_units(app(), "SI");
    app().new_model();
    ASSERT_EQ(units::system(), "SI");

    ASSERT_TRUE(pa::open_path(app(), file.string())) << (shown.empty() ? "" : shown.back());
    EXPECT_EQ(units::system(), "US");
    EXPECT_EQ(app().units, "EN");
    ASSERT_TRUE(app().installed.show_settings_workspace && app().installed.show_settings_workspace());
    auto* page = style::settings::settings_page(app());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->var("general", "units").get(), "EN");
    EXPECT_EQ(utils::preferences::load().get("general").get("units").as_text(), "SI");  // not written by Open

    app().installed.show_drafting_workspace();
    app().new_model();
    EXPECT_EQ(units::system(), "SI");
    EXPECT_EQ(app().units, "SI");
    app().installed.show_settings_workspace();
    EXPECT_EQ(page->var("general", "units").get(), "SI");

    // Chosen on the page, the other system reaches the canvas at once: the
    // 6 m beam's dimension reads 19.685 ft.
    draw_pin_roller_beam();
    app().hooks.view.toggle_dimensions(app(), true);
    const auto before = dimension_texts();
    EXPECT_NE(std::find(before.begin(), before.end(), "6.000 m"), before.end());
    page->var("general", "units").set("EN");
    ASSERT_TRUE(page->save());
    EXPECT_EQ(units::system(), "US");
    EXPECT_EQ(app().units, "EN");
    EXPECT_EQ(utils::preferences::load().get("general").get("units").as_text(), "EN");
    const auto texts = dimension_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "19.685 ft"), texts.end());
}

// New and Open from the Settings or Help page bring the drawing back with
// the Geometry ribbon and panel, and the tab strip says Geometry.
TEST_F(ProjectStateTest, NewAndOpenFromTheSettingsPageShowTheGeometryTab) {
    loaded_beam();
    const auto file = folders.path() / "beam.qvn";
    persistence::write(file, app::project_io::snapshot(app()));
    ASSERT_TRUE(app().chrome.show_ribbon_tab);
    for (const char* page : {"Settings", "Help"}) {
        for (const bool open : {false, true}) {
            app().chrome.show_ribbon_tab(page);
            interp->update();
            ASSERT_EQ(app().chrome.ribbon_header_active, std::string(page));
            if (open) {
                ASSERT_TRUE(pa::open_path(app(), file.string()));
            } else {
                app().new_model();
            }
            interp->update();
            EXPECT_EQ(app().chrome.ribbon_header_active, std::string("Geometry")) << page << open;
            EXPECT_TRUE(interp->call({"winfo", "ismapped", *app().canvas}).as_bool()) << page << open;
        }
    }
}

// The saved snap preference on: the status bar says so from the start.
TEST_F(ProjectStateTest, SnapStatusFollowsTheSavedPreferenceAtStart) {
    ASSERT_TRUE(app().installed.status_snap_var);
    EXPECT_EQ(app().installed.status_snap_var->get(), "Snap: OFF");
    Value::Map drafting;
    drafting.insert_or_assign("snap", Value(true));
    (void)utils::preferences::update("drafting", Value(std::move(drafting)));
    app::apply_to_app(app(), std::nullopt, true);  // the constructor's step
    EXPECT_TRUE(app().view.snap_enabled);
    EXPECT_EQ(app().installed.status_snap_var->get(), "Snap: ON");
}

// The overlays stand on the joints as they are after a move in the table,
// and after each undo.
TEST_F(ProjectStateTest, LoadOverlaysFollowATableMoveAndEachUndo) {
    loaded_beam();
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    const auto start = load_box();
    ASSERT_EQ(start.size(), 4U);
    // Joint 1 moves 1 m to the left, 25 px: the loads on the first 6 m of
    // the member move with it.
    const draw::NodeRow joint = app().dg->nodes.at(0);
    const long long step = px(1.0);
    const auto shifted = [&](long long by) {
        return std::vector<long long>{start[0] - by, start[1], start[2] - by, start[3]};
    };
    ASSERT_TRUE(draw::set_geometry_node_coordinates(app(), "1", joint.x - 1.0, -joint.y)) << status();
    EXPECT_EQ(load_box(), shifted(step));
    ASSERT_TRUE(draw::set_geometry_node_coordinates(app(), "1", joint.x - 2.0, -joint.y)) << status();
    EXPECT_EQ(load_box(), shifted(2 * step));

    app::undo_last(app());
    EXPECT_EQ(load_box(), shifted(step));
    app::undo_last(app());
    EXPECT_EQ(load_box(), start);

    // The basic loads follow the same way.
    app().loads.load_category_visibility.clear();
    app::set_show_load_combinations_only(app(), false);
    const auto basic = load_box();
    ASSERT_EQ(basic.size(), 4U);
    ASSERT_TRUE(draw::set_geometry_node_coordinates(app(), "1", joint.x - 1.0, -joint.y)) << status();
    EXPECT_EQ(load_box(), (std::vector<long long>{basic[0] - step, basic[1], basic[2] - step, basic[3]}));
    app::undo_last(app());
    EXPECT_EQ(load_box(), basic);
}

// Previewing a live-load case while the canvas showed a combination puts the
// case on the canvas, as the status says, and the analysis follows it.
TEST_F(ProjectStateTest, LiveLoadCasePreviewIsWhatTheCanvasShows) {
    three_span_frame();
    app().hooks.ribbon_commands.generate_live_load_patterns(app());
    ASSERT_TRUE(app().loads.live_load_patterns);
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    ASSERT_TRUE(app().loads.show_load_combinations_only);
    for (const auto& label : load_labels()) EXPECT_EQ(label.rfind("NSCP", 0), 0U) << label;

    ASSERT_TRUE(app::preview_live_load_pattern(app(), 1));
    EXPECT_EQ(status(), "Previewing Load Pattern 2 on canvas");
    EXPECT_FALSE(app().loads.show_load_combinations_only);
    EXPECT_EQ(app().installed.load_combinations_only_var->get(), "0");
    // Case 2 loads some of the spans: unfactored Live loads only, fewer than three.
    const auto labels = load_labels();
    ASSERT_FALSE(labels.empty());
    EXPECT_LT(labels.size(), 3U);
    for (const auto& label : labels) EXPECT_EQ(label.find("NSCP"), std::string::npos) << label;
    // The categories that the combinations hid are shown again with the case.
    for (const auto& [category, visible] : app().loads.load_category_visibility)
        EXPECT_TRUE(visible || category != "Live") << category;
    // The analysis solves the case, under its name; left out of the
    // analysis, the case leaves the Live loads out.
    EXPECT_EQ(ui_tk::bridge::build_structural_model(app())->load_case_name(), "Live-load pattern 2");
    app::set_generated_live_patterns_in_analysis(app(), false);
    const auto without = ui_tk::bridge::build_structural_model(app());
    EXPECT_EQ(without->load_case_name(), "Basic loads without the Live loads");
    EXPECT_TRUE(without->member_loads().empty());
}

// The method dialog and the worked solution's problem statement name the
// loads analysed: the basic loads, or the combination by its name.
TEST_F(ProjectStateTest, MethodDialogAndProblemStatementNameTheAnalysedLoads) {
    loaded_beam();
    ASSERT_TRUE(open_method_dialog());
    EXPECT_EQ(label_text(*window_titled("Choose Analysis Method"), "Loads analysed"), "Loads analysed: basic loads");
    ASSERT_TRUE(run_classical()) << status();
    const auto basic = given();
    EXPECT_NE(std::find(basic.begin(), basic.end(), "Loads analysed: basic loads"), basic.end());

    app().installed.show_drafting_workspace();
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    interp->update();  // the combination table's first row picked
    app::select_generated_load_combination(app(), 1);  // NSCP-02-1 = 1.2D + 1.6L
    const Value* active = app::active_generated_load_combination(app());
    ASSERT_TRUE(active);
    const std::string formula = active->get("formula").as_text();
    const std::string expected = "Loads analysed: load combination NSCP-02-1 (" + formula + ")";
    ASSERT_TRUE(open_method_dialog());
    EXPECT_EQ(label_text(*window_titled("Choose Analysis Method"), "Loads analysed"), expected);
    ASSERT_TRUE(run_classical()) << status();
    const auto combined = given();
    EXPECT_NE(std::find(combined.begin(), combined.end(), expected), combined.end());
    EXPECT_NEAR(app().analysis.v1_result->reaction(1, "Ry"), 60.0, 1e-9);  // (1.2·10 + 1.6·5)·6/2
}

// Switching pages changes the canvas's size and so redraws it, but a switch
// that changed nothing in the model refills no geometry table (at a large
// frame a refill costs a noticeable pause) and the refresh after the
// redraw refills no table; the load table is filled as its page shows.  A
// switch after an edit refills the geometry tables.
TEST_F(ProjectStateTest, PageSwitchRefillsTheTablesOnlyAfterTheModelChanged) {
    draw::DrawingStore& dg = *app().dg;
    dg.append_member_direct(0.0, 0.0, 0.0, -3.0);
    dg.append_member_direct(0.0, -3.0, 5.0, -3.0);
    dg.append_member_direct(5.0, -3.0, 5.0, 0.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    def->w_kNpm = 10.0;
    for (const auto& m : dg.members) {
        auto copy = logic::copy_load_for_application(*def);
        copy->start = 0.0;
        copy->end = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
        logic::apply_load_to_member(m.id, copy);
    }
    draw::redraw(app());
    auto settle = [&] {
        interp->update();
        return pump_until(*interp, [&] {
            return !draw::view_redraw_pending(app()) && !draw::view_tables_pending(app()) &&
                   !app().model_change_job.pending();
        });
    };
    ASSERT_TRUE(settle());
    int geometry = 0, loads = 0;
    auto count = [](std::function<void()>& slot, int& n) {
        slot = [inner = slot, &n] {
            ++n;
            if (inner) inner();
        };
    };
    count(app().installed.refresh_geometry_tables, geometry);
    count(app().installed.refresh_load_assignment_table, loads);
    const auto before = interp->call({*app().canvas, "find", "all"}).as_ints().size();
    for (const char* page : {"Create Loads", "Geometry", "Specifications", "Geometry", "Create Loads"}) {
        ASSERT_TRUE(app().select_ribbon_page(page)) << page;
        ASSERT_TRUE(settle()) << page;
    }
    EXPECT_EQ(geometry, 0);
    EXPECT_EQ(loads, 2);  // the two showings of the load page
    // The canvas still shows the frame and its loads.
    EXPECT_EQ(interp->call({*app().canvas, "find", "all"}).as_ints().size(), before);
    EXPECT_FALSE(load_labels().empty());

    // An edit that records an undo entry but draws nothing yet: the next
    // page that shows the tables fills them again, and once only.
    app().dg->append_member_direct(5.0, -3.0, 10.0, -3.0);
    app::push_undo(app(), "Member 4", [] {});
    ASSERT_TRUE(app().select_ribbon_page("Geometry"));
    ASSERT_TRUE(settle());
    EXPECT_GE(geometry, 1);
    EXPECT_GE(loads, 3);  // the settled refresh fills it again
    const int filled = geometry;
    ASSERT_TRUE(app().select_ribbon_page("Create Loads"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(app().select_ribbon_page("Geometry"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(geometry, filled);
}

// One load on every member of the largest frame the templates offer: the
// load table's "Applied to" cell lists 1,525 members.  The table stays
// narrow enough to draw (a widget wider than 32767 pixels ends the program
// with an X error when it is drawn); the cut cell shows whole in its tip.
TEST_F(ProjectStateTest, ALoadOnEveryMemberOfTheLargestFrameKeepsTheTablesDrawable) {
    core::OrderedMap<std::string, double> params;
    params.insert_or_assign("bay", 6.0);
    params.insert_or_assign("height", 3.5);
    params.insert_or_assign("bays", 30.0);
    params.insert_or_assign("storeys", 25.0);
    draw::insert_predefined_frame_at(draw::TemplateHost::plain(app().dg), "Moment Frame (Multi-Storey)", 0.0, 0.0,
                                     params);
    ASSERT_EQ(app().dg->members.size(), 1525u);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    for (const auto& m : app().dg->members) {
        auto copy = logic::copy_load_for_application(*def);
        copy->start = 0.0;
        copy->end = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
        logic::apply_load_to_member(m.id, copy);
    }
    draw::fit_view(app());
    for (const char* page : {"Create Loads", "Geometry", "Specifications"}) {
        ASSERT_TRUE(app().select_ribbon_page(page)) << page;
        interp->update();
        for (const std::string& d : test_support::descendants(*interp, ".")) {
            const tk::Widget w(d);
            if (interp->call({"winfo", "class", w}).str() != "Treeview") continue;
            long long total = 0;
            for (const std::string& key : interp->call({w, "cget", "-columns"}).as_strings()) {
                const long long width = interp->call({w, "column", key, "-width"}).as_int();
                EXPECT_LE(width, 4000) << d << " " << key;
                total += width;
            }
            EXPECT_LT(total, 32767) << d;
            EXPECT_LT(interp->call({"winfo", "width", w}).as_int(), 32767) << d;
        }
    }
    EXPECT_FALSE(load_labels().empty());
}
