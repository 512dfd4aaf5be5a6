// The first path from drawing to worked solution, driven like a new user:
// joints and members drawn with the canvas tools by generated pointer
// events, supports by the support tool, a load armed in the load store and
// placed by the load tool, F5, the method dialog, the run.  The window is
// built with the program's own hooks.
//
// With QUORVANE_SHOT_DIR set, each stage is saved there as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/solution_view.hpp"
#include "draw/coordinate_commands_tk.hpp"
#include "draw/store.hpp"
#include "style/window_chrome_tk.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "support/program_window.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/method_dialog.hpp"

namespace tk = platform::tk;
namespace an = app::analysis;
using app::QuorvaneApp;
using app::Tool;
using test_support::pump_until;

namespace {

class AnalysisPathTest : public test_support::ProgramWindowTest {
protected:

    bool shown(const tk::Widget& w) { return !interp->call({"winfo", "manager", w}).str().empty(); }
    void press_widget(const tk::Widget& w) {
        interp->call({"event", "generate", w, "<Enter>"});
        interp->call({"event", "generate", w, "<Button-1>", "-x", 4, "-y", 4});
        // A tile's press closes its dialog: no release to send then.
        if (interp->exists(w)) interp->call({"event", "generate", w, "<ButtonRelease-1>", "-x", 4, "-y", 4});
        interp->update();
    }


    // A 6 m beam drawn left to right at y = 8 m with a joint at mid-span,
    // supports `left` and `right`, and 20 kN down at mid-span.
    void draw_beam(const std::string& left, const std::string& right) {
        const int y = px(8.0), xa = px(4.0), xm = px(7.0), xb = px(10.0);
        app().set_tool(Tool::POINT);
        click(xa, y);
        click(xm, y);
        click(xb, y);
        ASSERT_EQ(app().dg->nodes.size(), 3U);
        app().set_tool(Tool::MEMBER);
        click(xa, y);
        click(xm, y);
        click(xb, y);
        click(xm, y);
        key("<Escape>");
        ASSERT_EQ(app().dg->members.size(), 2U) << status();
        shot("path_1_members_" + left);

        app().set_tool(Tool::SUPPORT);
        draw::set_support_type(app(), left);
        click(xa, y);
        draw::set_support_type(app(), right);
        click(xb, y);
        ASSERT_EQ(app().dg->supports.size(), 2U) << status();

        auto load = std::make_shared<logic::Load>(0, "point", "member");
        load->P_kN = 20.0;
        load->axis_dir = "down";
        load->angle_global_deg = 270.0;
        logic::save_load(load);
        draw::arm_load(app(), load, "single", "node_or_member");
        click(xm, y);
        ASSERT_EQ(logic::list_loads_for_node(app().dg->nodes[1].id).size(), 1U) << status();
        shot("path_2_supports_and_load_" + left);
    }

};

TEST_F(AnalysisPathTest, SimpleBeamRunsByStaticsToTheWorkedSolution) {
    draw_beam("Hinge", "Roller");
    key("<F5>");
    EXPECT_EQ(status(), std::string(an::STATICS_ONLY_STATUS));
    const auto dialog = window_titled("Choose Analysis Method");
    ASSERT_TRUE(dialog);
    shot("path_3_method_dialog");

    const auto radio = find(*dialog, "Radiobutton", "Classical");
    ASSERT_TRUE(radio);
    press_widget(*radio);
    ASSERT_TRUE(find(*dialog, "Button", "Run analysis"));
    // Return answers the dialog's primary button, "Run analysis".
    interp->call({"focus", "-force", *dialog});
    interp->call({"event", "generate", *dialog, "<Return>"});
    ASSERT_TRUE(pump_until(*interp, [&] { return app().analysis.v1_document != nullptr; }, 20000)) << status();
    ASSERT_TRUE(app().analysis.v1_result);
    // Supports at joints 1 (A) and 3 (B): 20 kN at mid-span shares equally.
    EXPECT_NEAR(reaction(1, "Ry"), 10.0, 1e-9);
    EXPECT_NEAR(reaction(1, "Rx"), 0.0, 1e-9);
    EXPECT_NEAR(reaction(3, "Rn"), 10.0, 1e-9);  // the roller's reaction, normal to its bed (vertical)
    // The finished run marks "Analysis & Results" and selects its page.
    EXPECT_EQ(app().chrome.ribbon_header_active, "Analysis & Results");
    ASSERT_TRUE(pump_until(*interp, [&] { return app().chrome.stage_active_name == "Analysis and Design"; }, 5000));
    EXPECT_EQ(app().chrome.ribbon_header_active, "Analysis & Results");
    // The worked solution states both reactions to two decimals.
    std::string answers;
    for (const std::string& a : app().analysis.v1_document->final_answers) answers += a + "\n";
    for (const auto& sec : app().analysis.v1_document->sections) {
        for (const auto& st : sec.steps) {
            for (const auto& e : st.equations) answers += e.latex + "\n";
        }
    }
    // 20 kN at the middle of 6 m: 10 kN at each support (PL/2).
    EXPECT_NE(answers.find("A_y = 10.00\\ \\mathrm{kN}"), std::string::npos) << answers;
    EXPECT_NE(answers.find("B_y = 10.00\\ \\mathrm{kN}"), std::string::npos) << answers;
    // The viewer opens inside the window, in the analysis workspace, and
    // lays its pages out.
    const tk::Widget viewer_window = app().workspace.frames->analysis_workspace;
    ASSERT_TRUE(pump_until(*interp, [&] { return shown(viewer_window) && app().analysis.v1_viewer; }, 10000));
    EXPECT_FALSE(window_titled("Detailed Solution"));
    EXPECT_FALSE(shown(*app().canvas));
    EXPECT_TRUE(app().analysis.analysis_workspace_active);
    const auto* viewer_before = app().analysis.v1_viewer.get();
    // A click on "Support Reactions" in the contents list shows its page.
    std::optional<tk::Widget> contents;
    std::function<void(const tk::Widget&)> walk = [&](const tk::Widget& w) {
        if (interp->call({"winfo", "class", w}).str() == "Listbox") contents = w;
        for (const std::string& c : interp->call({"winfo", "children", w}).as_strings()) walk(tk::Widget(c));
    };
    walk(viewer_window);
    ASSERT_TRUE(contents);
    // The contents fill in when the pages are laid out (seconds on a busy machine).
    int row = -1;
    const auto find_row = [&] {
        const auto items = interp->call({*contents, "get", 0, "end"}).as_strings();
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (items[k].find("Support Reactions") != std::string::npos) row = static_cast<int>(k);
        }
        return row >= 0;
    };
    ASSERT_TRUE(pump_until(*interp, find_row, 60000));
    // The row is on screen once the list has been laid out.
    ASSERT_TRUE(test_support::wait_until(*interp, "the contents row on screen",
                                         [&] { return interp->call({*contents, "bbox", row}).as_ints().size() == 4U; }));
    shot("path_4_detailed_solution");
    const auto box = interp->call({*contents, "bbox", row}).as_ints();
    ASSERT_EQ(box.size(), 4U);
    const int cx = static_cast<int>(box[0] + 10), cy = static_cast<int>(box[1] + box[3] / 2);
    interp->call({"event", "generate", *contents, "<Button-1>", "-x", cx, "-y", cy});
    interp->call({"event", "generate", *contents, "<ButtonRelease-1>", "-x", cx, "-y", cy});
    test_support::pump_for(*interp, 2500);
    shot("path_5_support_reactions_page");

    // Geometry gives the canvas back.
    app().select_ribbon_page("Geometry");
    ASSERT_TRUE(pump_until(*interp, [&] { return shown(*app().canvas); }, 10000));
    EXPECT_FALSE(shown(viewer_window));
    // The drawing still gives the solved model; a moved support does not.
    EXPECT_EQ(app().hooks.analysis.solution_stale_message(app()), std::nullopt);
    app().dg->supports[1].type = "Hinge";
    EXPECT_EQ(app().hooks.analysis.solution_stale_message(app()),
              std::string("Model changed since this solution \u2014 run the analysis again."));
    // The Analysis stage shows that solution again, not rebuilt.
    app().select_ribbon_page("Analysis and Design");
    ASSERT_TRUE(pump_until(*interp, [&] { return shown(viewer_window); }, 10000));
    EXPECT_EQ(app().analysis.v1_viewer.get(), viewer_before);
    shot("path_5b_stale_solution_in_window");
    // Invalidation empties the analysis workspace and gives the canvas back.
    app().hooks.analysis.invalidate_analysis_results(app(), "Structure changed");
    interp->update();
    EXPECT_FALSE(window_titled("Detailed Solution"));
    EXPECT_FALSE(app().analysis.v1_viewer);
    EXPECT_TRUE(interp->call({"winfo", "children", viewer_window}).as_strings().empty());
    EXPECT_TRUE(shown(*app().canvas));
    EXPECT_EQ(status(), "Structure changed; run analysis again to refresh results");
}

TEST_F(AnalysisPathTest, ProppedCantileverTakesSteelDefaultsThenTheMethodDialog) {
    draw_beam("Fixed", "Roller");
    key("<F5>");
    const auto dialog = window_titled("Use Default Section Properties");
    ASSERT_TRUE(dialog) << status();
    EXPECT_FALSE(window_titled("Choose Analysis Method"));
    shot("path_6_default_dialog");
    const auto tile = find(*dialog, "Label", "Use Steel Defaults");
    ASSERT_TRUE(tile);
    press_widget(*tile);
    EXPECT_FALSE(interp->exists(*dialog));
    EXPECT_TRUE(window_titled("Choose Analysis Method"));
    const auto props = logic::member_property_assignments();
    ASSERT_EQ(props.size(), 2U);
    for (const auto& [id, p] : props) {
        ASSERT_TRUE(p.section) << id;
        EXPECT_EQ(p.section->name, "Default Steel W300x200");
    }
    shot("path_7_method_dialog_again");
}

}  // namespace

// A run after the first, and one after an edit dropped the results, opens
// its new solution at the zoom the reader had chosen, at its start; the
// same solution shown again opens at the page the reader had.
TEST_F(AnalysisPathTest, RunsKeepTheReadersZoomAndOpenTheNewSolutionAtItsStart) {
    draw_beam("Hinge", "Roller");
    std::shared_ptr<ui_tk::SolutionViewer> before;
    // F5, Return on the method dialog, and the new viewer laid out.
    const auto run = [&] {
        key("<F5>");
        const auto dialog = window_titled("Choose Analysis Method");
        if (!dialog) return std::shared_ptr<ui_tk::SolutionViewer>();
        interp->call({"focus", "-force", *dialog});
        interp->call({"event", "generate", *dialog, "<Return>"});
        const bool shown = pump_until(
            *interp,
            [&] {
                const auto& v = app().analysis.v1_viewer;
                return v && v != before && v->pages && !v->pages->empty() && v->idle() &&
                       v->page_offsets.size() == v->pages->size();
            },
            60000);
        return shown ? app().analysis.v1_viewer : std::shared_ptr<ui_tk::SolutionViewer>();
    };
    const auto top = [&](const ui_tk::SolutionViewer& v) {
        return interp->call({v.canvas, "canvasy", 0}).as_double();
    };
    const auto first = run();
    ASSERT_TRUE(first) << status();
    ASSERT_GE(first->pages->size(), 3U);
    EXPECT_EQ(top(*first), 0.0);  // at the top, at the viewer's own fitted zoom

    // The reader zooms out twice and reads the third page, 40 page pixels down.
    const double fitted = first->zoom;
    first->step_zoom(-1);
    first->step_zoom(-1);
    first->flush_zoom();
    ASSERT_TRUE(pump_until(*interp, [&] { return first->idle(); }, 60000));
    const double chosen = first->zoom;
    ASSERT_LT(chosen, fitted);
    const auto region = interp->call({first->canvas, "cget", "-scrollregion"}).as_doubles();
    ASSERT_EQ(region.size(), 4U);
    const double wanted = first->page_offsets.at(2).y + 40.0 * chosen;
    interp->call({first->canvas, "yview", "moveto", wanted / (region[3] - region[1])});
    interp->update();
    const double reading = top(*first);
    ASSERT_GT(reading, first->page_offsets.at(2).y);

    for (const bool after_edit : {false, true}) {
        if (after_edit) app().hooks.analysis.invalidate_analysis_results(app(), "Structure changed");
        before = app().analysis.v1_viewer;
        const auto next = run();
        ASSERT_TRUE(next) << after_edit << " " << status();
        ASSERT_NE(next->doc, first->doc);
        // A new solution: at the reader's zoom, at its start once its pages
        // are in and nothing more is under way.
        EXPECT_TRUE(pump_until(*interp, [&] { return next->zoom == chosen && next->idle() && !next->busy; }, 60000))
            << after_edit << " " << next->zoom;
        EXPECT_EQ(next->zoom_percent(), first->zoom_percent()) << after_edit;
        EXPECT_EQ(top(*next), 0.0) << after_edit;
        before = next;
    }

    // The same solution shown again (its view rebuilt) opens where the
    // reader was in it.
    const auto shown = app().analysis.v1_viewer;
    ASSERT_TRUE(shown);
    const double again_at = shown->page_offsets.at(2).y + 40.0 * shown->zoom;
    const auto shown_region = interp->call({shown->canvas, "cget", "-scrollregion"}).as_doubles();
    ASSERT_EQ(shown_region.size(), 4U);
    interp->call({shown->canvas, "yview", "moveto", again_at / (shown_region[3] - shown_region[1])});
    interp->update();
    const double place = top(*shown);
    ASSERT_GT(place, shown->page_offsets.at(2).y);
    const platform::tk::Widget parent(interp->call({"winfo", "parent", shown->frame}).str());
    app::remember_reading_place(app());
    const auto rebuilt = app::show_solution(app(), parent);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->doc, shown->doc);
    EXPECT_TRUE(pump_until(
        *interp, [&] { return std::abs(top(*rebuilt) - place) <= 1.0 && rebuilt->idle(); }, 60000))
        << top(*rebuilt) << " " << place;
}

// A joint typed into the Nodes table at a point of a member stays apart from
// it (the member is not cut there), and Check model says so: its window
// names the joint as one that no member uses, beside the classifier's own
// notes, which count only the joints that members use.
TEST_F(AnalysisPathTest, CheckModelNamesAJointTypedOntoAMember) {
    draw::DrawingStore& dg = *app().dg;
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(6.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 6.0, 0.0);
    dg.supports = {{1, "Hinge", 90.0}, {2, "Roller", 90.0}};
    ASSERT_EQ(draw::add_geometry_coordinate_rows(app(), {{draw::CoordinateValue(3.0), draw::CoordinateValue(0.0)}}),
              std::make_pair(1, 0));
    ASSERT_EQ(dg.nodes.size(), 3u);
    ASSERT_EQ(dg.members.size(), 1u);  // not cut at the new joint

    app().hooks.analysis.check_model(app());
    interp->update();
    const auto dialog = window_titled("Model Classification");
    ASSERT_TRUE(dialog);
    const core::Value report = app().analysis.last_model_check.value_or(core::Value());
    std::string isolated;
    for (const core::Value& w : report.get("warnings").as_list())
        if (w.as_text().rfind("Isolated nodes without members: [", 0) == 0) isolated = w.as_text();
    ASSERT_FALSE(isolated.empty()) << "the check finds the joint";
    std::vector<std::string> seen;
    for (const std::string& w : test_support::descendants(*interp, dialog->path()))
        if (interp->call({"winfo", "class", tk::Widget(w)}).str() == "Label")
            seen.push_back(interp->call({tk::Widget(w), "cget", "-text"}).str());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Notes"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "! " + isolated), seen.end()) << testing::PrintToString(seen);
    shot("check_model_isolated_joint");
}
