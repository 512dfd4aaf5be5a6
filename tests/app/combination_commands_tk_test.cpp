// The load-combination and live-load-pattern commands, driven like a user on
// a 6 m pin–roller beam and on a one-story, three-span frame.
//
// By hand, NSCP-02-1 = 1.2D + 1.6L with D 10 and L 5 kN/m gives
// w = 12 + 8 = 20 kN/m: reactions wL/2 = 60 kN, midspan moment wL²/8 = 90 kN·m.
// D and L alone leave NSCP-01 (1.4D), 02-1, 03-1 (1.2D + 0.5L) and 06+ (0.9D):
// four combinations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/combination_commands_tk.hpp"
#include "app/load_commands_tk.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/gui.hpp"
#include "support/program_window.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace tk = platform::tk;
namespace an = app::analysis;
using app::QuorvaneApp;
using app::Tool;
using test_support::pump_until;

namespace {

class CombinationCommandsTest : public test_support::ProgramWindowTest {
protected:
    void install(app::Hooks& hooks) override {
        app::install_load_hooks(hooks);
        app::install_combination_hooks(hooks);
    }

    // Answers the next message box titled `title`, remembering that it came.
    void expect_box(const std::string& title, bool& seen) {
        seen = false;
        when_shown(title, [this, &seen](const tk::Widget& w) {
            seen = true;
            press(w, "Return");
            if (interp->exists(w)) interp->call({"destroy", w});
        });
    }

    // A library UDL definition of `category` and its placement over the
    // whole of the member from (x0, y0) to (x1, y1); returns the placement.
    logic::LoadPtr place_udl(const std::string& category, double w, std::int64_t member, double x0, double y0,
                             double x1, double y1) {
        auto def = std::make_shared<logic::Load>(0, "udl", "member");
        def->w_kNpm = w;
        def->category = category;
        def->axis_dir = "down";
        def->angle_global_deg = 270.0;
        def->ref_mode = "global";
        logic::save_load(def);
        auto copy = app::bulk_member_load_copy(*def, x0, y0, x1, y1);
        copy->member_id = member;
        copy->definition_id = def->id;
        return logic::save_load(copy);
    }
    void generate_in_dialog() {
        app().hooks.ribbon_commands.generate_load_combinations(app());
        const auto dlg = test_support::mapped_window_titled(*interp, "Generate Load Combinations");
        ASSERT_TRUE(dlg);
        press(*dlg, "Return");
        EXPECT_FALSE(test_support::mapped_window_titled(*interp, "Generate Load Combinations"));
    }
    bool run_analysis() {
        key("<F5>");
        const auto dialog = test_support::mapped_window_titled(*interp, "Choose Analysis Method");
        if (!dialog) return false;
        const auto radio = find(*dialog, "Radiobutton", "Classical");
        if (!radio) return false;
        interp->call({*radio, "invoke"});
        interp->call({"focus", "-force", *dialog});
        interp->call({"event", "generate", *dialog, "<Return>"});
        return pump_until(*interp, [&] { return app().analysis.v1_document != nullptr; }, 20000);
    }

};

TEST_F(CombinationCommandsTest, GeneratedCombinationIsShownAndAnalysedUnderItsName) {
    draw_pin_roller_beam();
    const auto& m = app().dg->members.at(0);
    place_udl("Dead", 10.0, m.id, m.x0, m.y0, m.x1, m.y1);
    place_udl("Live", 5.0, m.id, m.x0, m.y0, m.x1, m.y1);

    generate_in_dialog();
    EXPECT_EQ(status(), "Generated 4 NSCP 2015 load combinations; displaying NSCP-01");
    ASSERT_EQ(app().loads.generated_load_combinations.size(), 4U);
    EXPECT_EQ(app().loads.active_load_combination_id, 0U);
    EXPECT_TRUE(app().loads.show_load_combinations_only);
    EXPECT_FALSE(app().loads.load_category_visibility.at("Dead"));
    EXPECT_FALSE(app().loads.load_category_visibility.at("Live"));

    app().hooks.side_panels.select_generated_load_combination(app(), 1);
    EXPECT_EQ(status(), "Displaying NSCP-02-1 factored loads only");
    const core::Value* active = app::active_generated_load_combination(app());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->get("name").as_text(), "NSCP-02-1");
    ASSERT_EQ(active->get("display_loads").as_list().size(), 1U);
    EXPECT_DOUBLE_EQ(active->get("display_loads").at(0).get("w_kNpm").as_number(), 20.0);
    // One labelled glyph on the canvas, the merged 20 kN/m.
    std::vector<std::string> labels;
    for (const long long id : interp->call({*app().canvas, "find", "withtag", "analysis_load"}).as_ints())
        if (interp->call({*app().canvas, "type", id}).str() == "text")
            labels.push_back(interp->call({*app().canvas, "itemcget", id, "-text"}).str());
    ASSERT_EQ(labels.size(), 1U);
    EXPECT_NE(labels[0].find("20"), std::string::npos) << labels[0];
    EXPECT_EQ(labels[0].rfind("NSCP-02-1", 0), 0U) << labels[0];

    // Out of range: nothing changes, not even the status.
    app().hooks.side_panels.select_generated_load_combination(app(), 4);
    app().hooks.side_panels.select_generated_load_combination(app(), -1);
    EXPECT_EQ(app().loads.active_load_combination_id, 1U);
    EXPECT_EQ(status(), "Displaying NSCP-02-1 factored loads only");

    ASSERT_TRUE(run_analysis()) << status();
    const auto& r = *app().analysis.v1_result;
    EXPECT_EQ(r.load_case_name, "NSCP-02-1");
    double vertical = 0.0;
    for (const auto& e : r.reactions)
        if (e.component == "Ry" || e.component == "Rn") vertical += e.value;
    EXPECT_NEAR(vertical, 120.0, 1e-9);
    EXPECT_NEAR(r.reaction(1, "Ry"), 60.0, 1e-9);
    ASSERT_EQ(r.fields.size(), 1U);
    EXPECT_NEAR(std::abs(r.fields.begin()->second.M(3.0)), 90.0, 1e-9);
}

TEST_F(CombinationCommandsTest, ChangedBasicLoadsMakeTheCombinationOutOfDateAndF5Refuses) {
    draw_pin_roller_beam();
    const auto& m = app().dg->members.at(0);
    auto dead = place_udl("Dead", 10.0, m.id, m.x0, m.y0, m.x1, m.y1);
    place_udl("Live", 5.0, m.id, m.x0, m.y0, m.x1, m.y1);
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    app::select_generated_load_combination(app(), 1);
    EXPECT_FALSE(app::load_combinations_out_of_date(app()));
    EXPECT_FALSE(app::load_sets_out_of_date_message(app()));

    dead->w_kNpm = 12.0;  // an edited magnitude
    EXPECT_TRUE(app::load_combinations_out_of_date(app()));
    ASSERT_TRUE(app::load_sets_out_of_date_message(app()));
    app::select_generated_load_combination(app(), 1);
    EXPECT_NE(status().find("out of date"), std::string::npos) << status();

    bool warned = false;
    expect_box("Load Combinations", warned);
    key("<F5>");
    ASSERT_TRUE(pump_until(*interp, [&] { return warned; }, 5000));
    interp->update();
    EXPECT_FALSE(test_support::mapped_window_titled(*interp, "Choose Analysis Method"));
    EXPECT_EQ(status(), std::string(app::COMBINATIONS_OUT_OF_DATE));
    EXPECT_FALSE(app().analysis.v1_result);

    // The basic view analyses the loads as they are now; a new generation is current again.
    app::set_show_load_combinations_only(app(), false);
    EXPECT_EQ(status(), "Displaying selected basic load categories");
    EXPECT_FALSE(app::load_sets_out_of_date_message(app()));
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    EXPECT_FALSE(app::load_combinations_out_of_date(app()));
    // A deleted basic load makes it out of date too.
    logic::delete_load(dead->id);
    EXPECT_TRUE(app::load_combinations_out_of_date(app()));
}

TEST_F(CombinationCommandsTest, CategoriesInNoCombinationAreNamedInTheStatus) {
    app().dg->members.push_back({1, 0.0, 0.0, 6.0, 0.0});
    place_udl("Dead", 10.0, 1, 0.0, 0.0, 6.0, 0.0);
    place_udl("Snow", 1.0, 1, 0.0, 0.0, 6.0, 0.0);
    place_udl("Custom: Crane", 2.0, 1, 0.0, 0.0, 6.0, 0.0);
    // Dead alone: 1.4D, 1.2D (02-1; 03-1 repeats it) and 0.9D.
    ASSERT_TRUE(app::generate_load_combinations(app(), "NSCP 2015", 0.5));
    EXPECT_EQ(status(),
              "Generated 3 NSCP 2015 load combinations; displaying NSCP-01; not in any combination: Snow, "
              "Custom: Crane");
    // Every category is hidden, also those that no combination uses.
    EXPECT_FALSE(app().loads.load_category_visibility.at("Snow"));
    EXPECT_FALSE(app().loads.load_category_visibility.at("Custom: Crane"));
}

TEST_F(CombinationCommandsTest, NothingAppliedOrNothingCombinableChangesNothing) {
    // A library definition alone is not applied: the warning, no dialog.
    auto def = std::make_shared<logic::Load>(0, "udl", "member");
    def->w_kNpm = 3.0;
    logic::save_load(def);
    bool warned = false;
    expect_box("Load Combinations", warned);
    app().hooks.ribbon_commands.generate_load_combinations(app());
    EXPECT_TRUE(warned);
    EXPECT_FALSE(test_support::mapped_window_titled(*interp, "Generate Load Combinations"));

    // Only Snow applied: the template forms nothing, the dialog says so and stays.
    app().dg->members.push_back({1, 0.0, 0.0, 6.0, 0.0});
    place_udl("Snow", 1.0, 1, 0.0, 0.0, 6.0, 0.0);
    app().hooks.ribbon_commands.generate_load_combinations(app());
    const auto dlg = test_support::mapped_window_titled(*interp, "Generate Load Combinations");
    ASSERT_TRUE(dlg);
    press(*dlg, "Return");
    ASSERT_TRUE(interp->exists(*dlg));
    EXPECT_TRUE(find(*dlg, "Label", std::string(app::NO_COMBINATION))) << "inline error";
    EXPECT_TRUE(app().loads.generated_load_combinations.empty());
    EXPECT_FALSE(app().loads.show_load_combinations_only);
    press(*dlg, "Escape");

    // The view switched on with no combination: no status of its own.
    app().update_status("before");
    app::set_show_load_combinations_only(app(), true);
    EXPECT_TRUE(app().loads.show_load_combinations_only);
    EXPECT_EQ(status(), "before");
}

TEST_F(CombinationCommandsTest, LiveLoadPatternsOnAThreeSpanFrame) {
    // Three 5 m spans at one level (y grows downward), two columns below.
    auto& members = app().dg->members;
    members.push_back({1, 0.0, 0.0, 5.0, 0.0});
    members.push_back({2, 5.0, 0.0, 10.0, 0.0});
    members.push_back({3, 10.0, 0.0, 15.0, 0.0});
    members.push_back({4, 0.0, 0.0, 0.0, 4.0});
    std::vector<logic::LoadPtr> live;
    for (const auto& m : std::vector<draw::MemberRow>(members.begin(), members.begin() + 3))
        live.push_back(place_udl("Live", 4.0, m.id, m.x0, m.y0, m.x1, m.y1));
    place_udl("Live", 4.0, 4, 0.0, 0.0, 0.0, 4.0);  // on the column: no span
    place_udl("Dead", 9.0, 1, 0.0, 0.0, 5.0, 0.0);

    app().hooks.ribbon_commands.generate_live_load_patterns(app());
    EXPECT_EQ(status(),
              "Generated 7 live-load cases for 1 story(s) \u00d7 3 span(s); 1 non-span live load(s) not patterned");
    const auto& s = app().loads;
    ASSERT_TRUE(s.live_load_pattern_labels);
    EXPECT_EQ(s.live_load_pattern_labels->size(), 7U);
    EXPECT_EQ(s.live_load_pattern_dimensions, std::make_pair(1, 3));
    EXPECT_EQ(s.live_load_pattern_ignored_ids->size(), 1U);
    EXPECT_EQ(s.active_live_pattern_id, "1");
    ASSERT_TRUE(s.active_live_pattern && s.active_live_pattern->is_list());
    EXPECT_EQ(s.active_live_pattern->as_list().size(), 3U);  // all spans
    EXPECT_TRUE(s.generated_pattern_show_live_only);

    app().hooks.live_patterns.set_generated_live_patterns_in_analysis(app(), false);
    EXPECT_EQ(status(), "Generated live-load pattern excluded from analysis");
    app().hooks.live_patterns.show_original_live_loads(app());
    EXPECT_EQ(status(), "Displaying original live loads");
    EXPECT_FALSE(s.active_live_pattern);
    app().update_status("before");
    app().hooks.live_patterns.set_generated_live_patterns_in_analysis(app(), true);
    EXPECT_EQ(status(), "before");  // no active case: no status

    ASSERT_TRUE(app::activate_live_load_pattern(app(), 3));
    app().loads.active_live_pattern_id = "9";  // names no case
    app().hooks.live_patterns.show_generated_live_load_patterns(app());
    EXPECT_EQ(s.active_live_pattern_id, "1");

    // A Live load changed after the generation: the active case is refused.
    EXPECT_FALSE(app::load_sets_out_of_date_message(app()));
    live[1]->w_kNpm = 6.0;
    EXPECT_TRUE(app::live_load_patterns_out_of_date(app()));
    EXPECT_EQ(app::load_sets_out_of_date_message(app()), std::string(app::PATTERNS_OUT_OF_DATE));
    // Left out of the analysis, the Live loads no longer matter.
    app::set_generated_live_patterns_in_analysis(app(), false);
    EXPECT_FALSE(app::load_sets_out_of_date_message(app()));
}

TEST_F(CombinationCommandsTest, PatternWarningsStoreNothing) {
    place_udl("Live", 4.0, 1, 0.0, 0.0, 0.0, 4.0);
    bool warned = false;
    expect_box("Live Load Patterns", warned);
    app::generate_live_load_patterns(app());  // no member drawn
    EXPECT_TRUE(warned);
    app().dg->members.push_back({1, 0.0, 0.0, 0.0, 4.0});  // a column only
    app().dg->members.push_back({2, 0.0, 0.0, 5.0, 0.0});
    expect_box("Live Load Patterns", warned);
    app::generate_live_load_patterns(app());  // the Live load is on the column
    EXPECT_TRUE(warned);
    EXPECT_FALSE(app().loads.live_load_patterns);
    expect_box("Generated Live Load Patterns", warned);
    app::show_generated_live_load_patterns(app());
    EXPECT_TRUE(warned);
}

}  // namespace
