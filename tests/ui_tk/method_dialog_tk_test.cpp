// The method and classification dialogs on a display, driven as the user
// drives them: drawings in the store, radio buttons and footer buttons
// invoked, clicks and keys generated on the main window's canvas.
// With QUORVANE_SHOT_DIR set, also writes screenshots of both dialogs.
#include "ui_tk/method_dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "engine/method_catalog.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "solver/methods/truss.hpp"
#include "support/gui.hpp"
#include "support/method_dialog_window.hpp"
#include "support/stores.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_schema/ui_schema.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "units.hpp"

namespace tk = platform::tk;
namespace md = ui_tk::method_dialog;
using app::QuorvaneApp;
using core::Value;

namespace {

class MethodDialogTk : public test_support::MethodDialogWindowTest {
protected:
    MethodDialogTk() : MethodDialogWindowTest("1200x800+0+0") {}

    void SetUp() override {
        MethodDialogWindowTest::SetUp();
        auto& s = md::detail::run_seams();
        s.show_info = [this](QuorvaneApp&, const std::string& title, const std::string& text) {
            boxes.push_back(title + "|" + text);
        };
        s.show_error = [this](QuorvaneApp&, const std::string& title, const std::string& text) {
            boxes.push_back(title + "|" + text);
        };
        // The viewer is not part of these tests.
        window->hooks.analysis.open_results_view = [](QuorvaneApp&, std::optional<tk::Widget>) {};
    }

    std::string cget(const std::string& w, const char* option) { return interp->call({w, "cget", option}).str(); }

    // Every descendant of `top` (depth first, in creation order).
    std::vector<std::string> descendants(const std::string& top) { return test_support::descendants(*interp, top); }
    // The widgets of this class under `top` whose -text is `text`.
    std::vector<std::string> with_text(const std::string& top, const std::string& cls, const std::string& text) {
        std::vector<std::string> out;
        for (const std::string& w : descendants(top)) {
            if (interp->call({"winfo", "class", w}).str() != cls) continue;
            if (cget(w, "-text") == text) out.push_back(w);
        }
        return out;
    }
    std::string one(const std::string& top, const std::string& cls, const std::string& text) {
        auto found = with_text(top, cls, text);
        EXPECT_EQ(found.size(), 1u) << cls << " " << text;
        return found.empty() ? std::string(".") : found.front();
    }
    // Whether a packed or gridded widget is placed.
    bool placed(const std::string& w) { return !interp->call({"winfo", "manager", w}).str().empty(); }
    std::string method_window() { return window->analysis.v1_method_window.value_or(""); }
    bool exists(const std::string& w) { return !w.empty() && interp->exists(tk::Widget(w)); }
    // The open "Model Classification" windows.
    std::vector<std::string> classification_windows() {
        std::vector<std::string> out;
        for (const std::string& w : interp->call({"winfo", "children", "."}).as_strings()) {
            if (interp->call({"winfo", "class", w}).str() != "Toplevel") continue;
            if (interp->call({"wm", "title", w}).str() == "Model Classification") out.push_back(w);
        }
        return out;
    }

    static void steel_section(const std::vector<std::int64_t>& members) { test_support::steel_i_section(members); }

    // Propped cantilever 8 m: fixed at A, roller at B, 10 kN/m downward.
    void propped_cantilever(bool with_section = true) {
        draw::DrawingStore& dg = draw::store(*window);
        dg.add_node_direct(0.0, 0.0);
        dg.add_node_direct(8.0, 0.0);
        dg.append_member_direct(0.0, 0.0, 8.0, 0.0);
        dg.supports.push_back({1, "Fixed", 90.0});
        dg.supports.push_back({2, "Roller", 90.0});
        if (with_section) steel_section({1});
        auto udl = std::make_shared<logic::Load>(0, "udl", "member");
        udl->w_kNpm = 10.0;
        logic::save_load(udl);
        auto copy = logic::copy_load_for_application(*udl);
        copy->start = 0.0;
        copy->end = 8.0;
        logic::apply_load_to_member(1, copy);
    }

    // The predefined moment frame's shape, drawn: bays 6 m, storeys 3.5 m,
    // fixed bases, every member a steel I section, 10 kN across the top
    // left joint.
    void draw_frame(int bays, int storeys, bool with_sections = true) {
        draw::DrawingStore& dg = draw::store(*window);
        for (int lv = 0; lv <= storeys; ++lv) {
            for (int col = 0; col <= bays; ++col) dg.add_node_direct(6.0 * col, -3.5 * lv);
        }
        for (int lv = 0; lv < storeys; ++lv) {
            for (int col = 0; col <= bays; ++col) dg.append_member_direct(6.0 * col, -3.5 * lv, 6.0 * col, -3.5 * (lv + 1));
        }
        for (int lv = 1; lv <= storeys; ++lv) {
            for (int col = 0; col < bays; ++col) dg.append_member_direct(6.0 * col, -3.5 * lv, 6.0 * (col + 1), -3.5 * lv);
        }
        for (int col = 0; col <= bays; ++col) dg.supports.push_back({col + 1, "Fixed", 90.0});
        if (with_sections) {
            std::vector<std::int64_t> ids;
            for (const draw::MemberRow& m : dg.members) ids.push_back(m.id);
            steel_section(ids);
        }
        auto lateral = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
        lateral->P_kN = 10.0;
        lateral->axis_dir = "right";
        logic::apply_load_to_node(storeys * (bays + 1) + 1, logic::copy_load_for_application(*lateral));
    }

    // A triangle truss: A (0, 0) pinned, B (4, 0) on a roller, C 2 m above
    // the middle; members 1 AB, 2 AC, 3 BC.
    void triangle_truss() {
        draw::DrawingStore& dg = draw::store(*window);
        dg.add_node_direct(0.0, 0.0);
        dg.add_node_direct(4.0, 0.0);
        dg.add_node_direct(2.0, -2.0);
        dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
        dg.append_member_direct(0.0, 0.0, 2.0, -2.0);
        dg.append_member_direct(4.0, 0.0, 2.0, -2.0);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({2, "Roller", 90.0});
        dg.structure_type = "truss";
        for (draw::Id m : {1, 2, 3}) dg.member_roles[m] = "truss";
        steel_section({1, 2, 3});
        draw::fit_view(*window);
        interp->update();
    }

    // Canvas pixel of the middle of a drawing segment.
    std::pair<long long, long long> middle(double x0, double y0, double x1, double y1) {
        const auto c = draw::to_canvas(window->view, (x0 + x1) / 2, (y0 + y1) / 2);
        return {c[0], c[1]};
    }
    void click_canvas(std::pair<long long, long long> at) {
        interp->call({"event", "generate", *window->canvas, "<Button-1>", "-x", at.first, "-y", at.second});
        interp->call({"event", "generate", *window->canvas, "<ButtonRelease-1>", "-x", at.first, "-y", at.second});
        interp->update();
    }
    void key_main(const char* sequence) {
        interp->call({"focus", "-force", *window->canvas});
        interp->update();
        interp->call({"event", "generate", *window->canvas, sequence});
        interp->update();
    }

    test_support::PrivateFolders folders;
    std::vector<std::string> boxes;
};

}  // namespace

// The propped cantilever lists its primary methods with their states, the
// recommended one selected and marked, and Run stores the solution.
TEST_F(MethodDialogTk, ProppedCantileverListsMethodsAndRuns) {
    propped_cantilever();
    const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
    ASSERT_TRUE(cls->can_analyze());
    const auto recommended = cls->recommended("primary");
    ASSERT_TRUE(recommended);

    const tk::Widget opened = md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    ASSERT_TRUE(exists(w));
    EXPECT_EQ(opened.path(), w);
    EXPECT_EQ(interp->call({"wm", "title", w}).str(), "Choose Analysis Method");
    test_support::screenshot(*interp, "method_dialog_propped_cantilever", 150);
    // One degree indeterminate: three reactions at the fixed end, one at the roller.
    EXPECT_EQ(cget(w + ".header.heading.subtitle", "-text"),
              "Beam \u00b7 " + cls->configuration() + " \u00b7 Stable \u00b7 Statically indeterminate (degree 1)");

    // One radio button per primary offer, in rank order, then every deflection method.
    std::vector<std::string> titles;
    for (const std::string& rb : descendants(w)) {
        if (interp->call({"winfo", "class", rb}).str() == "Radiobutton") titles.push_back(cget(rb, "-text"));
    }
    std::vector<std::string> expected;
    for (const auto& o : cls->options("primary")) expected.push_back(o.title());
    for (const auto& o : cls->options("approximate")) expected.push_back(o.title());
    for (const auto& o : md::deflection_rows(*cls)) expected.push_back(o.title());
    EXPECT_EQ(titles, expected);

    // The recommendation is selected and carries the badge in its row.
    const std::string rb = one(w, "Radiobutton", recommended->title());
    EXPECT_EQ(interp->call({"set", cget(rb, "-variable")}).str(), recommended->code());
    const std::string row = interp->call({"winfo", "parent", rb}).str();
    EXPECT_EQ(with_text(row, "Label", "Recommended").size(), 1u);
    EXPECT_EQ(cget(one(row, "Label", "Recommended"), "-foreground"), "#15803d");
    // The results panel: the beam's summary.
    EXPECT_EQ(cget(one(w, "Label", ui_schema::results_summary("beam", true)), "-foreground"),
              std::string(ui_tk::SUCCESS));

    // Run analysis by direct stiffness: the choice is kept and the solution stored.
    const std::string ds = one(w, "Radiobutton", cls->find("direct_stiffness")->title());
    interp->call({ds, "invoke"});
    const std::string run_btn = one(w, "Button", "Run analysis");
    EXPECT_EQ(cget(run_btn, "-state"), "normal");
    interp->call({run_btn, "invoke"});
    ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    EXPECT_FALSE(exists(w));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(window->analysis.v1_last_choice);
    EXPECT_EQ(window->analysis.v1_last_choice->primary, "direct_stiffness");
    // The deflection chosen for the recommended method stays chosen: it is
    // still offered after the switch to direct stiffness.
    const std::string first_deflection = md::deflection_options(*cls, recommended->code()).front().code();
    EXPECT_NE(first_deflection, "from_displacement_method");
    EXPECT_EQ(window->analysis.v1_last_choice->deflection, std::optional<std::string>(first_deflection));
    EXPECT_EQ(window->analysis.v1_section_cut, std::optional<std::vector<int>>(std::vector<int>{}));
    ASSERT_TRUE(window->analysis.v1_result);
    EXPECT_TRUE(window->analysis.v1_result->ok);
    EXPECT_TRUE(window->analysis.v1_document);
    ASSERT_TRUE(window->analysis.v1_cls);
    EXPECT_EQ(*window->analysis.v1_cls, *cls);

    // The next opening preselects the last choice.
    md::open_method_dialog(*window);
    interp->update();
    const std::string again = method_window();
    EXPECT_NE(again, w);
    EXPECT_EQ(interp->call({"set", cget(one(again, "Radiobutton", cls->find("direct_stiffness")->title()),
                                        "-variable")})
                  .str(),
              "direct_stiffness");
}


// Choosing a primary method moves no row of the deflection list: the row
// under the pointer before the choice is the same row after it, so a click
// there picks what the person aimed at.  Rows that do not apply are
// disabled, and the choice moves off a disabled row.
TEST_F(MethodDialogTk, DeflectionRowsKeepTheirPlaces) {
    propped_cantilever();
    const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    ASSERT_TRUE(exists(w));
    ASSERT_TRUE(cls->find("force_method") && cls->find("slope_deflection"));
    const std::string force = one(w, "Radiobutton", cls->find("force_method")->title());
    const std::string slope = one(w, "Radiobutton", cls->find("slope_deflection")->title());
    const auto rows = md::deflection_rows(*cls);
    ASSERT_GE(rows.size(), 3u);
    ASSERT_EQ(rows.front().code(), "from_displacement_method");
    interp->call({force, "invoke"});
    interp->update();
    // Where each deflection row is on the screen, by its title.
    const auto places = [&] {
        std::vector<std::pair<std::string, long long>> out;
        for (const auto& o : rows) {
            const std::string rb = one(w, "Radiobutton", o.title());
            out.emplace_back(o.title(), interp->call({"winfo", "rooty", rb}).as_int());
        }
        return out;
    };
    const auto before = places();
    const std::string from_displacement = one(w, "Radiobutton", rows.front().title());
    EXPECT_EQ(cget(from_displacement, "-state"), "disabled");
    const std::string aimed = one(w, "Radiobutton", rows[2].title());
    const long long x = interp->call({"winfo", "rootx", aimed}).as_int() + 8;
    const long long y = interp->call({"winfo", "rooty", aimed}).as_int() +
                        interp->call({"winfo", "height", aimed}).as_int() / 2;

    interp->call({slope, "invoke"});
    interp->update();
    EXPECT_EQ(places(), before);
    EXPECT_EQ(cget(from_displacement, "-state"), "normal");
    test_support::screenshot(*interp, "method_dialog_rows_kept", 150);
    // The widget under the pointer is still the row aimed at.
    EXPECT_EQ(interp->call({"winfo", "containing", x, y}).str(), aimed);

    // Back to the force method: the displacement row is disabled and no
    // longer the choice.
    interp->call({from_displacement, "invoke"});
    interp->call({force, "invoke"});
    interp->update();
    EXPECT_EQ(places(), before);
    EXPECT_EQ(cget(from_displacement, "-state"), "disabled");
    EXPECT_NE(interp->call({"set", cget(from_displacement, "-variable")}).str(), "from_displacement_method");
}

// Choosing the method of sections shows its cut line in a place kept for it,
// so no row below moves: the widget under the pointer is the one aimed at
// before the choice, and going back to another method moves nothing either.
TEST_F(MethodDialogTk, CutLineMovesNoRow) {
    triangle_truss();
    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    ASSERT_TRUE(exists(w));
    std::vector<std::string> radios;
    for (const std::string& d : descendants(w))
        if (interp->call({"winfo", "class", d}).str() == "Radiobutton") radios.push_back(d);
    const std::string sections = one(w, "Radiobutton", "Method of Sections");
    std::string other;
    for (const std::string& r : radios)
        if (r != sections && other.empty() && cget(r, "-state") == "normal") other = r;
    ASSERT_FALSE(other.empty());
    ASSERT_NE(radios.back(), sections);
    interp->call({other, "invoke"});
    interp->update();
    const std::string cut = interp->call({"winfo", "parent", one(w, "Button", "Pick on canvas\u2026")}).str();
    EXPECT_FALSE(interp->call({"winfo", "ismapped", cut}).as_int());
    const auto places = [&] {
        std::vector<long long> out;
        for (const std::string& r : radios) out.push_back(interp->call({"winfo", "rooty", r}).as_int());
        return out;
    };
    const auto before = places();
    // The lowest row, a deflection method under the cut line's place.
    const std::string aimed = radios.back();
    const long long x = interp->call({"winfo", "rootx", aimed}).as_int() + 8;
    const long long y = interp->call({"winfo", "rooty", aimed}).as_int() +
                        interp->call({"winfo", "height", aimed}).as_int() / 2;
    ASSERT_EQ(interp->call({"winfo", "containing", x, y}).str(), aimed);

    interp->call({sections, "invoke"});
    interp->update();
    EXPECT_TRUE(interp->call({"winfo", "ismapped", cut}).as_int());
    EXPECT_EQ(places(), before);
    EXPECT_EQ(interp->call({"winfo", "containing", x, y}).str(), aimed);
    test_support::screenshot(*interp, "method_dialog_cut_line_kept", 150);

    interp->call({other, "invoke"});
    interp->update();
    EXPECT_FALSE(interp->call({"winfo", "ismapped", cut}).as_int());
    EXPECT_EQ(places(), before);
    EXPECT_EQ(interp->call({"winfo", "containing", x, y}).str(), aimed);
}

// The method of sections shows the cut line; the pick hides the dialog,
// takes clicks on the canvas (no toggle, nothing for a miss) and Enter
// brings the dialog back with the members in pick order.  Run stores them.
TEST_F(MethodDialogTk, SectionCutPickOnTheCanvas) {
    triangle_truss();
    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    ASSERT_TRUE(exists(w));
    interp->call({one(w, "Radiobutton", "Method of Sections"), "invoke"});
    interp->update();
    const std::string label = one(w, "Label", "Cut members: not selected (a section near mid-span is chosen)");
    EXPECT_TRUE(placed(interp->call({"winfo", "parent", label}).str()));

    interp->call({one(w, "Button", "Pick on canvas\u2026"), "invoke"});
    interp->update();
    EXPECT_EQ(interp->call({"wm", "state", w}).str(), "withdrawn");
    EXPECT_EQ(status(), std::string(md::CUT_PICK_PROMPT));
    EXPECT_TRUE(md::cut_pick_active(*window));

    click_canvas(middle(4, 0, 2, -2));  // BC (member 3)
    click_canvas(middle(0, 0, 4, 0));   // AB (member 1)
    click_canvas(middle(4, 0, 2, -2));  // BC again: no toggle
    click_canvas({5, 5});               // nowhere near a member
    EXPECT_EQ(draw::store(*window).sel_members, (std::set<draw::Id>{1, 3}));
    key_main("<Return>");

    EXPECT_FALSE(md::cut_pick_active(*window));
    EXPECT_TRUE(window->overrides.empty());
    EXPECT_EQ(interp->call({"wm", "state", w}).str(), "normal");
    EXPECT_EQ(cget(label, "-text"), "Cut members: BC, AB");
    test_support::screenshot(*interp, "method_dialog_truss_cut", 150);
    EXPECT_TRUE(draw::store(*window).sel_members.empty());
    EXPECT_EQ(status(), "Selection cleared");

    // Another primary method hides the line and keeps the cut.
    interp->call({one(w, "Radiobutton", "Method of Joints"), "invoke"});
    interp->update();
    EXPECT_FALSE(placed(interp->call({"winfo", "parent", label}).str()));
    interp->call({one(w, "Radiobutton", "Method of Sections"), "invoke"});
    EXPECT_EQ(cget(label, "-text"), "Cut members: BC, AB");

    interp->call({one(w, "Button", "Run analysis"), "invoke"});
    ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    EXPECT_FALSE(exists(w));
    EXPECT_EQ(window->analysis.v1_section_cut, std::optional<std::vector<int>>(std::vector<int>{3, 1}));
    ASSERT_TRUE(window->analysis.v1_last_choice);
    EXPECT_EQ(window->analysis.v1_last_choice->primary, "method_of_sections");

    // The next dialog starts from the stored cut.
    md::open_method_dialog(*window);
    interp->update();
    EXPECT_EQ(with_text(method_window(), "Label", "Cut members: BC, AB").size(), 1u);
}

// The members are picked on the drawing: where the analysis workspace
// covers it (a run's results in view), the pick shows the drawing, and the
// results come back once the pick ends, accepted or not.
TEST_F(MethodDialogTk, APickFromTheResultsShowsTheDrawingAndGivesTheResultsBack) {
    triangle_truss();
    std::vector<std::string> shown;
    window->analysis.analysis_workspace_active = true;
    window->installed.show_drafting_workspace = [&] {
        shown.push_back("drawing");
        window->analysis.analysis_workspace_active = false;
    };
    window->installed.show_analysis_workspace = [&] {
        shown.push_back("analysis");
        window->analysis.analysis_workspace_active = true;
        return true;
    };
    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    interp->call({one(w, "Radiobutton", "Method of Sections"), "invoke"});
    interp->update();
    const std::string pick = one(w, "Button", "Pick on canvas\u2026");

    interp->call({pick, "invoke"});
    EXPECT_EQ(shown, (std::vector<std::string>{"drawing"}));
    EXPECT_FALSE(window->analysis.analysis_workspace_active);
    click_canvas(middle(0, 0, 4, 0));
    EXPECT_EQ(draw::store(*window).sel_members, (std::set<draw::Id>{1}));
    key_main("<Return>");
    EXPECT_EQ(shown, (std::vector<std::string>{"drawing", "analysis"}));
    EXPECT_TRUE(window->analysis.analysis_workspace_active);

    interp->call({pick, "invoke"});
    key_main("<Escape>");
    EXPECT_EQ(shown, (std::vector<std::string>{"drawing", "analysis", "drawing", "analysis"}));

    // Picked from the drawing, the drawing stays.
    window->analysis.analysis_workspace_active = false;
    shown.clear();
    interp->call({pick, "invoke"});
    key_main("<Return>");
    EXPECT_TRUE(shown.empty());
    window->installed.show_drafting_workspace = nullptr;
    window->installed.show_analysis_workspace = nullptr;
}

// A cut the method of sections would refuse says why on the cut line, at
// once, wrapped inside the dialog: one bar of the triangle divides nothing.
TEST_F(MethodDialogTk, ARefusedCutSaysWhyOnTheCutLine) {
    triangle_truss();
    window->analysis.v1_section_cut = std::vector<int>{1};
    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    interp->call({one(w, "Radiobutton", "Method of Sections"), "invoke"});
    interp->update();
    const std::string text = "Cut members: AB \u2014 " + std::string(solver::methods::truss::NOT_TWO_PARTS);
    const std::string label = one(w, "Label", text);
    test_support::screenshot(*interp, "method_dialog_refused_cut", 150);
    const auto right_edge = [&](const std::string& widget) {
        return interp->call({"winfo", "rootx", widget}).as_int() + interp->call({"winfo", "width", widget}).as_int();
    };
    EXPECT_LE(right_edge(label), right_edge(w));
    // The whole reason shows: the label has the height its lines ask for.
    EXPECT_GE(interp->call({"winfo", "height", label}).as_int(), interp->call({"winfo", "reqheight", label}).as_int());
}

// Enter before any click gives the mid-span cut; Escape keeps the cut the
// dialog had and removes the highlight.
TEST_F(MethodDialogTk, EnterWithoutClicksAndEscape) {
    triangle_truss();
    window->analysis.v1_section_cut = std::vector<int>{2, 3};
    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    interp->call({one(w, "Radiobutton", "Method of Sections"), "invoke"});
    const std::string label = one(w, "Label", "Cut members: AC, BC");
    const std::string pick = one(w, "Button", "Pick on canvas\u2026");

    interp->call({pick, "invoke"});
    click_canvas(middle(0, 0, 4, 0));
    click_canvas(middle(0, 0, 2, -2));
    key_main("<Escape>");
    EXPECT_FALSE(md::cut_pick_active(*window));
    EXPECT_EQ(cget(label, "-text"), "Cut members: AC, BC");
    EXPECT_TRUE(draw::store(*window).sel_members.empty());

    interp->call({pick, "invoke"});
    key_main("<Return>");
    EXPECT_EQ(cget(label, "-text"), "Cut members: not selected (a section near mid-span is chosen)");

    // A cancelled dialog leaves the stored cut alone.
    interp->call({one(w, "Button", "Cancel"), "invoke"});
    interp->update();
    EXPECT_EQ(window->analysis.v1_section_cut, std::optional<std::vector<int>>(std::vector<int>{2, 3}));
    EXPECT_FALSE(window->analysis.v1_last_choice);
}

// A pick ends before a new method dialog opens, so the canvas never keeps
// picking for a dialog that is gone; a pick whose dialog went meanwhile
// changes nothing when accepted; Escape in another window ends a pick too.
TEST_F(MethodDialogTk, PickEndsWithItsDialog) {
    triangle_truss();
    md::open_method_dialog(*window);
    const std::string first = method_window();
    interp->call({one(first, "Radiobutton", "Method of Sections"), "invoke"});
    interp->call({one(first, "Button", "Pick on canvas\u2026"), "invoke"});
    click_canvas(middle(0, 0, 4, 0));
    ASSERT_TRUE(md::cut_pick_active(*window));

    // F5 opens the analysis command: the method dialog again.
    window->hooks.analysis.open_analysis_dialog(*window);
    interp->update();
    EXPECT_FALSE(md::cut_pick_active(*window));
    EXPECT_TRUE(window->overrides.empty());
    EXPECT_FALSE(exists(first));
    const std::string second = method_window();
    ASSERT_TRUE(exists(second));
    EXPECT_NE(second, first);

    // Once that dialog is closed the canvas's left button belongs to the
    // tools again.
    interp->call({one(second, "Button", "Cancel"), "invoke"});
    interp->update();
    int tool_clicks = 0;
    const auto tools = window->hooks.editing.on_left_click;
    window->hooks.editing.on_left_click = [&](QuorvaneApp&, const tk::Event&) {
        ++tool_clicks;
        return true;
    };
    click_canvas({300, 200});
    EXPECT_EQ(tool_clicks, 1);
    window->hooks.editing.on_left_click = tools;

    // The dialog is destroyed while its pick runs; Enter then ends the
    // pick and touches nothing of the gone dialog.
    md::open_method_dialog(*window);
    const std::string gone = method_window();
    interp->call({one(gone, "Radiobutton", "Method of Sections"), "invoke"});
    interp->call({one(gone, "Button", "Pick on canvas\u2026"), "invoke"});
    click_canvas(middle(0, 0, 4, 0));
    interp->call({"destroy", gone});
    interp->update();
    key_main("<Return>");
    EXPECT_FALSE(md::cut_pick_active(*window));
    EXPECT_FALSE(window->analysis.v1_section_cut);

    // Escape pressed in another window of the program abandons a pick.
    md::open_method_dialog(*window);
    const std::string third = method_window();
    interp->call({one(third, "Radiobutton", "Method of Sections"), "invoke"});
    interp->call({one(third, "Button", "Pick on canvas\u2026"), "invoke"});
    ASSERT_TRUE(md::cut_pick_active(*window));
    interp->call({"toplevel", ".other"});
    interp->call({"entry", ".other.e"});
    interp->call({"pack", ".other.e"});
    interp->update();
    interp->call({"focus", "-force", ".other.e"});
    interp->call({"event", "generate", ".other.e", "<Escape>"});
    interp->update();
    EXPECT_FALSE(md::cut_pick_active(*window));
    EXPECT_EQ(interp->call({"wm", "state", third}).str(), "normal");
}

// A model that cannot be analysed opens the classification dialog instead,
// with "Choose Method…" disabled; a method window already open stays.
TEST_F(MethodDialogTk, UnstableModelOpensTheClassificationDialog) {
    propped_cantilever();
    md::open_method_dialog(*window);
    const std::string method = method_window();
    ASSERT_TRUE(exists(method));

    // The same beam on one roller only.
    window->dg.reset();
    draw::DrawingStore& dg = draw::store(*window);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(5.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 5.0, 0.0);
    dg.supports.push_back({1, "Roller", 90.0});
    const tk::Widget opened = md::open_method_dialog(*window);
    interp->update();
    EXPECT_EQ(method_window(), method);
    EXPECT_TRUE(exists(method));
    auto windows = classification_windows();
    ASSERT_EQ(windows.size(), 1u);
    const std::string c = windows.front();
    EXPECT_EQ(opened.path(), c);
    EXPECT_EQ(cget(c + ".header.heading.subtitle", "-text"), "The model needs attention before analysis");
    test_support::screenshot(*interp, "classification_unstable", 150);
    const std::string stability = one(c, "Label", "\u25cf Unstable");
    EXPECT_EQ(cget(stability, "-foreground"), std::string(ui_tk::ERROR));
    const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
    EXPECT_EQ(with_text(c, "Label", "Why the structure is unstable").size(), cls->stability_reasons().empty() ? 0u : 1u);
    for (const std::string& issue : cls->issues()) EXPECT_EQ(with_text(c, "Label", "\u2715 " + issue).size(), 1u);
    const std::string choose = one(c, "Button", "Choose Method\u2026");
    EXPECT_EQ(cget(choose, "-state"), "disabled");
    interp->call({choose, "invoke"});
    interp->call({"focus", "-force", c});
    interp->call({"event", "generate", c, "<Return>"});
    interp->update();
    EXPECT_TRUE(exists(c));
    EXPECT_EQ(method_window(), method);

    // Each check opens a dialog of its own; Close closes one.
    md::open_classification_dialog(*window);
    interp->update();
    EXPECT_EQ(classification_windows().size(), 2u);
    interp->call({one(c, "Button", "Close"), "invoke"});
    interp->update();
    EXPECT_FALSE(exists(c));
    EXPECT_EQ(classification_windows().size(), 1u);
}

// "Choose Method…" of a model that can be analysed closes the dialog and
// opens the method dialog on a fresh classification.
TEST_F(MethodDialogTk, ClassificationLeadsToTheMethodDialog) {
    propped_cantilever();
    const tk::Widget opened = md::open_classification_dialog(*window);
    interp->update();
    auto windows = classification_windows();
    ASSERT_EQ(windows.size(), 1u);
    const std::string c = windows.front();
    EXPECT_EQ(opened.path(), c);
    EXPECT_EQ(cget(c + ".header.heading.subtitle", "-text"), "Ready for analysis");
    test_support::screenshot(*interp, "classification_ready", 150);
    EXPECT_EQ(cget(one(c, "Label", "\u25cf Stable"), "-foreground"), std::string(ui_tk::SUCCESS));
    EXPECT_EQ(with_text(c, "Label", "Statically indeterminate (degree 1)").size(), 1u);
    EXPECT_TRUE(with_text(c, "Label", "Why the structure is unstable").empty());
    interp->call({one(c, "Button", "Choose Method\u2026"), "invoke"});
    interp->update();
    EXPECT_FALSE(exists(c));
    EXPECT_TRUE(exists(method_window()));
}

// A method that lacks section data can be chosen but not run; its buttons
// lead to the defaults offer or the Specifications workspace.
TEST_F(MethodDialogTk, NeedsDataRows) {
    propped_cantilever(false);
    const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
    std::optional<engine::types::MethodOption> lacking;
    for (const auto& o : cls->options("primary")) {
        if (o.state() == engine::types::MethodState::NEEDS_DATA && !o.needs().empty()) lacking = o;
    }
    ASSERT_TRUE(lacking) << "the catalogue asks for section data for some method";
    ASSERT_TRUE(engine::method_catalog::requires_member_properties(lacking->code(), "beam"));

    std::vector<std::string> offered, opened;
    std::function<void()> applied;
    window->hooks.analysis.offer_default_analysis_properties =
        [&](QuorvaneApp&, const std::string& stype, const std::vector<std::string>& issues, std::function<void()> done) {
            offered.push_back(stype);
            offered.insert(offered.end(), issues.begin(), issues.end());
            applied = std::move(done);
        };
    window->hooks.analysis.open_elastic_properties_workspace = [&](QuorvaneApp&,
                                                                   const std::vector<std::string>& issues) {
        opened = issues;
    };

    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    const std::string run = one(w, "Button", "Run analysis");
    EXPECT_EQ(cget(run, "-state"), "normal");
    const std::string rb = one(w, "Radiobutton", lacking->title());
    interp->call({rb, "invoke"});
    EXPECT_EQ(cget(run, "-state"), "disabled");
    const std::string card = interp->call({"winfo", "parent", interp->call({"winfo", "parent", rb}).str()}).str();
    EXPECT_EQ(with_text(card, "Label", md::needs_text(lacking->needs())).size(), 1u);
    // Return does not run a disabled Run analysis.
    interp->call({"focus", "-force", w});
    interp->call({"event", "generate", w, "<Return>"});
    interp->update();
    EXPECT_TRUE(exists(w));
    EXPECT_FALSE(window->analysis.v1_last_choice);

    // "Assign properties…": the dialog goes, the workspace gets the needs.
    interp->call({one(card, "Button", "Assign properties\u2026"), "invoke"});
    interp->update();
    EXPECT_FALSE(exists(w));
    EXPECT_EQ(opened, lacking->needs());

    // "Use default values…": the offer, and a fresh dialog once applied.
    md::open_method_dialog(*window);
    interp->update();
    const std::string w2 = method_window();
    const std::string rb2 = one(w2, "Radiobutton", lacking->title());
    const std::string card2 = interp->call({"winfo", "parent", interp->call({"winfo", "parent", rb2}).str()}).str();
    interp->call({one(card2, "Button", "Use default values\u2026"), "invoke"});
    interp->update();
    EXPECT_FALSE(exists(w2));
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), "beam");
    ASSERT_TRUE(applied);
    applied();
    interp->update();
    EXPECT_TRUE(exists(method_window()));
    EXPECT_NE(method_window(), w2);
}

// "Use default values…" on the method the user chose: once the defaults are
// in, the new dialog has that method selected (now runnable) and the
// deflection method the user picked, not the recommended ones.
TEST_F(MethodDialogTk, UseDefaultValuesKeepsTheChosenMethod) {
    propped_cantilever(false);
    const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
    const auto stiffness = cls->find("direct_stiffness");
    ASSERT_TRUE(stiffness);
    ASSERT_EQ(stiffness->state(), engine::types::MethodState::NEEDS_DATA);
    ASSERT_NE(cls->recommended("primary")->code(), "direct_stiffness");
    window->hooks.analysis.offer_default_analysis_properties =
        [](QuorvaneApp&, const std::string&, const std::vector<std::string>&, std::function<void()> done) {
            steel_section({1});  // as "Use Steel Defaults" assigns them
            done();
        };

    md::open_method_dialog(*window);
    interp->update();
    const std::string w = method_window();
    const std::string rb = one(w, "Radiobutton", stiffness->title());
    interp->call({rb, "invoke"});
    interp->call({one(w, "Radiobutton", cls->find("moment_area")->title()), "invoke"});
    const std::string card = interp->call({"winfo", "parent", interp->call({"winfo", "parent", rb}).str()}).str();
    interp->call({one(card, "Button", "Use default values\u2026"), "invoke"});
    interp->update();

    const std::string again = method_window();
    ASSERT_NE(again, w);
    ASSERT_TRUE(exists(again));
    const std::string rb2 = one(again, "Radiobutton", stiffness->title());
    EXPECT_EQ(interp->call({"set", cget(rb2, "-variable")}).str(), "direct_stiffness");
    EXPECT_EQ(interp->call({"set", cget(one(again, "Radiobutton", cls->find("moment_area")->title()), "-variable")})
                  .str(),
              "moment_area");
    EXPECT_EQ(cget(one(again, "Button", "Run analysis"), "-state"), "normal");
    // Nothing was run, so nothing is remembered as the last run's choice.
    EXPECT_FALSE(window->analysis.v1_last_choice);
}

// On a frame where moment distribution would take many times as long as
// the direct stiffness method, the dialog picks the stiffness method by
// itself, and moment distribution's row, Recommended all the same, says
// what it costs and why it is not selected, whichever row is chosen; a
// small frame keeps moment distribution selected and says nothing.
TEST_F(MethodDialogTk, SlowClassicalMethodIsNotTheDefaultAndSaysItsCost) {
    struct Case {
        int bays, storeys;
        const char* chosen;
        bool note;
    };
    for (const Case& c : {Case{3, 3, "moment_distribution", false}, Case{40, 30, "direct_stiffness", true}}) {
        SCOPED_TRACE(std::to_string(c.bays) + " x " + std::to_string(c.storeys));
        logic::reset_stores();
        draw::store(*window) = draw::DrawingStore{};
        draw_frame(c.bays, c.storeys);
        window->analysis.v1_last_choice.reset();
        md::open_method_dialog(*window);
        interp->update();
        const std::string w = method_window();
        const auto model = ui_tk::bridge::build_structural_model(*window);
        const auto cls = app::commands::classify(*model);
        ASSERT_EQ(cls->find("moment_distribution")->state(), engine::types::MethodState::RECOMMENDED);
        const std::string distribution = one(w, "Radiobutton", cls->find("moment_distribution")->title());
        const std::string variable = cget(distribution, "-variable");
        // Every label that names a cost, with the card of its row.
        const auto notes = [&] {
            std::vector<std::pair<std::string, std::string>> out;
            for (const std::string& l : descendants(w)) {
                if (interp->call({"winfo", "class", l}).str() != "Label") continue;
                const std::string text = cget(l, "-text");
                if (text.find(" may take ") != std::string::npos) {
                    out.emplace_back(interp->call({"winfo", "parent", l}).str(), text);
                }
            }
            return out;
        };
        EXPECT_EQ(interp->call({"set", variable}).str(), c.chosen);
        if (!c.note) {
            EXPECT_TRUE(notes().empty());
            continue;
        }
        test_support::screenshot(*interp, "slow_primary_note", 100);
        const auto shown = notes();
        ASSERT_EQ(shown.size(), 1u) << "only moment distribution is slow";
        EXPECT_EQ(shown[0].first, interp->call({"winfo", "parent", interp->call({"winfo", "parent", distribution}).str()})
                                      .str())
            << "in moment distribution's own row";
        EXPECT_EQ(shown[0].second.rfind("Recommended for this kind of structure, but on this model it may take ", 0),
                  0u)
            << shown[0].second;
        EXPECT_NE(shown[0].second.find("about 15 times as long as \u201c" + cls->find("direct_stiffness")->title()),
                  std::string::npos)
            << shown[0].second;
        EXPECT_NE(shown[0].second.find("so it is selected only when you choose it."), std::string::npos);
        // Chosen by the user, it runs; its row says the same.
        interp->call({distribution, "invoke"});
        EXPECT_EQ(interp->call({"set", variable}).str(), "moment_distribution");
        EXPECT_EQ(cget(one(w, "Button", "Run analysis"), "-state"), "normal");
        EXPECT_EQ(notes(), shown);
    }
}

// The method the dialog selects is the one with the Recommended badge, or
// else the badge's row says why not, beside the badge; the stiffness
// method, passed over for lack of sections, says so with its own badge.
// Over "Use default values…" a method the user picked stays picked, and
// one the dialog picked is picked afresh for the now complete model.
TEST_F(MethodDialogTk, PreselectionAgreesWithTheRecommendation) {
    const auto all_members = [this] {
        std::vector<std::int64_t> ids;
        for (const draw::MemberRow& m : draw::store(*window).members) ids.push_back(m.id);
        return ids;
    };
    // Three 6 m spans on a pin and three rollers: degree 2.
    const auto continuous_beam = [&] {
        draw::DrawingStore& dg = draw::store(*window);
        for (int k = 0; k <= 3; ++k) dg.add_node_direct(6.0 * k, 0.0);
        for (int k = 0; k < 3; ++k) dg.append_member_direct(6.0 * k, 0.0, 6.0 * (k + 1), 0.0);
        dg.supports.push_back({1, "Hinge", 90.0});
        for (int k = 2; k <= 4; ++k) dg.supports.push_back({k, "Roller", 90.0});
        steel_section(all_members());
    };
    // A Pratt truss of ten 3 m panels, 3 m deep: 20 joints, 37 bars, a pin
    // and a roller, so 37 + 3 = 2 x 20 (determinate).
    const auto pratt = [&] {
        draw::DrawingStore& dg = draw::store(*window);
        for (int k = 0; k <= 10; ++k) dg.add_node_direct(3.0 * k, 0.0);
        for (int k = 1; k <= 9; ++k) dg.add_node_direct(3.0 * k, -3.0);
        const auto bar = [&](double x0, double y0, double x1, double y1) { dg.append_member_direct(x0, y0, x1, y1); };
        for (int k = 0; k < 10; ++k) bar(3.0 * k, 0.0, 3.0 * (k + 1), 0.0);
        for (int k = 1; k < 9; ++k) bar(3.0 * k, -3.0, 3.0 * (k + 1), -3.0);
        bar(0.0, 0.0, 3.0, -3.0);
        bar(30.0, 0.0, 27.0, -3.0);
        for (int k = 1; k <= 9; ++k) bar(3.0 * k, 0.0, 3.0 * k, -3.0);
        for (int k = 1; k <= 4; ++k) bar(3.0 * k, -3.0, 3.0 * (k + 1), 0.0);
        for (int k = 6; k <= 9; ++k) bar(3.0 * k, -3.0, 3.0 * (k - 1), 0.0);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({11, "Roller", 90.0});
        dg.structure_type = "truss";
        for (const draw::MemberRow& m : dg.members) dg.member_roles[m.id] = "truss";
        steel_section(all_members());
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        const char* recommended;  // the row with the badge
        const char* selected;
        bool approximate = false;  // whether approximate methods are offered
    };
    // The portal (degree 6) and the large frame are rigid frames the
    // catalogue recommends moment distribution for; on the 30 x 25 frame it
    // is estimated at 0.27 s against the stiffness method's 18 ms, so the
    // dialog selects another: without sections Kani's method, the first by
    // rank that is not slow and can run (the stiffness method needs E, A
    // and I; the classical methods take EI as the same for every member).
    const Case cases[] = {
        {"continuous beam", continuous_beam, "three_moment", "three_moment"},
        // Loaded sideways only: the portal method is recommended among the
        // approximate methods as well.
        {"2-bay portal", [&] { draw_frame(2, 1); }, "moment_distribution", "moment_distribution", true},
        {"10-panel truss", pratt, "method_of_joints", "method_of_joints"},
        {"30 x 25 frame without sections", [&] { draw_frame(30, 25, false); }, "moment_distribution", "kani", true},
    };
    const auto selected = [&](const std::string& w) {
        for (const std::string& rb : descendants(w)) {
            if (interp->call({"winfo", "class", rb}).str() == "Radiobutton") {
                return interp->call({"set", cget(rb, "-variable")}).str();
            }
        }
        return std::string();
    };
    // The card of the row of `code`, and the texts of its labels.
    const auto card_of = [&](const std::string& w, const engine::types::Classification& cls, const std::string& code) {
        const std::string rb = one(w, "Radiobutton", cls.find(code)->title());
        return interp->call({"winfo", "parent", interp->call({"winfo", "parent", rb}).str()}).str();
    };
    const auto texts = [&](const std::string& card) {
        std::vector<std::string> out;
        for (const std::string& l : descendants(card)) {
            if (interp->call({"winfo", "class", l}).str() == "Label") out.push_back(cget(l, "-text"));
        }
        return out;
    };
    const auto has_reason = [](const std::vector<std::string>& labels) {
        return std::any_of(labels.begin(), labels.end(), [](const std::string& t) {
            return t.rfind("Recommended for this kind of structure, but on this model it may take ", 0) == 0;
        });
    };
    // Opens the dialog on what is drawn and checks the selection against
    // the badge; answers the window.
    const auto check = [&](const char* recommended, const char* chosen) {
        md::open_method_dialog(*window);
        interp->update();
        const std::string w = method_window();
        const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
        std::vector<std::string> badged;
        for (const auto& o : cls->options("primary")) {
            if (o.state() == engine::types::MethodState::RECOMMENDED) badged.push_back(o.code());
        }
        EXPECT_EQ(badged, std::vector<std::string>{recommended});
        EXPECT_EQ(selected(w), chosen);
        EXPECT_EQ(cget(one(w, "Button", "Run analysis"), "-state"), "normal");
        const std::vector<std::string> labels = texts(card_of(w, *cls, recommended));
        EXPECT_TRUE(std::find(labels.begin(), labels.end(), "Recommended") != labels.end());
        EXPECT_EQ(has_reason(labels), std::string(recommended) != chosen);
        // So does the approximate methods' own recommendation, which is
        // never selected by itself.
        for (const auto& o : cls->options("approximate")) {
            const std::vector<std::string> row = texts(card_of(w, *cls, o.code()));
            EXPECT_EQ(std::count(row.begin(), row.end(), std::string(md::APPROXIMATE_RECOMMENDED_NOTE)),
                      o.state() == engine::types::MethodState::RECOMMENDED ? 1 : 0)
                << o.code();
        }
        // The stiffness method, passed over where it lacks sections, says so.
        const auto stiffness = cls->find("direct_stiffness");
        if (stiffness && stiffness->state() == engine::types::MethodState::NEEDS_DATA) {
            const std::vector<std::string> row = texts(card_of(w, *cls, "direct_stiffness"));
            EXPECT_TRUE(std::find(row.begin(), row.end(), "Needs data") != row.end());
        }
        return w;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic::reset_stores();
        draw::store(*window) = draw::DrawingStore{};
        window->analysis.v1_last_choice.reset();
        c.draw();
        check(c.recommended, c.selected);
        const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
        EXPECT_EQ(!cls->options("approximate").empty(), c.approximate);
    }

    // The same frame after "Use default values…" on the stiffness method's
    // row: it can run now and is selected, moment distribution still
    // saying why it is not.  The defaults stand in for "Use Steel Defaults".
    window->hooks.analysis.offer_default_analysis_properties =
        [&](QuorvaneApp&, const std::string&, const std::vector<std::string>&, std::function<void()> done) {
            steel_section(all_members());
            done();
        };
    const auto press_defaults = [&](const std::string& w) {
        const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
        interp->call({one(card_of(w, *cls, "direct_stiffness"), "Button", "Use default values\u2026"), "invoke"});
        interp->update();
        EXPECT_NE(method_window(), w);
    };
    {
        SCOPED_TRACE("30 x 25 frame after defaults");
        press_defaults(method_window());
        check("moment_distribution", "direct_stiffness");
    }
    // Slope-deflection picked before the defaults stays picked after them.
    {
        SCOPED_TRACE("30 x 25 frame, slope-deflection picked, after defaults");
        logic::reset_stores();
        draw::store(*window) = draw::DrawingStore{};
        draw_frame(30, 25, false);
        const std::string w = check("moment_distribution", "kani");
        const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(*window));
        interp->call({one(w, "Radiobutton", cls->find("slope_deflection")->title()), "invoke"});
        press_defaults(w);
        EXPECT_EQ(selected(method_window()), "slope_deflection");
        EXPECT_EQ(cget(one(method_window(), "Button", "Run analysis"), "-state"), "normal");
        EXPECT_FALSE(window->analysis.v1_last_choice);
    }
}

// The deflection method the dialog picks by itself suits the model: the last
// run's "Unit-Load / Virtual-Work" stays on a small frame, but on a frame
// where it would take seconds the displacement method's own results are
// chosen instead.  A slow method the user picks says how long it may take,
// and stays picked: through a change of the primary method, and into the
// dialog that "Use default values…" opens again.
TEST_F(MethodDialogTk, DeflectionDefaultSuitsTheModelAndASlowChoiceSaysSo) {
    struct Case {
        int bays, storeys;
        double stand_in;     // seconds unit load is estimated at; 0: the real estimate
        const char* chosen;  // the deflection the dialog picks
        bool slow;           // whether unit load is slow on it
    };
    // Unit load chooses its redundants in one sparse elimination, so even a
    // 20 x 25 frame adds well under a second (a 10 x 10 one here); a
    // stand-in estimate shows what the dialog does where it would not.
    const Case cases[] = {{2, 2, 0.0, "unit_load", false},
                          {10, 10, 0.0, "unit_load", false},
                          {7, 7, 2.2, "from_displacement_method", true}};
    struct ResetEstimate {
        ~ResetEstimate() { md::detail::deflection_estimate_seam() = nullptr; }
    } reset_estimate;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bays) + " x " + std::to_string(c.storeys));
        md::detail::deflection_estimate_seam() = nullptr;
        if (c.stand_in > 0.0) {
            md::detail::deflection_estimate_seam() = [s = c.stand_in](const model::structure::StructuralModel&,
                                                                       const engine::types::Classification&,
                                                                       std::string_view code) {
                return code == "unit_load" || code == "castigliano_deflection" ? s : 0.0;
            };
        }
        logic::reset_stores();
        draw::store(*window) = draw::DrawingStore{};
        draw_frame(c.bays, c.storeys, false);
        window->analysis.v1_last_choice = results::MethodChoice{"moment_distribution", std::string("unit_load")};
        md::open_method_dialog(*window);
        interp->update();
        const std::string w = method_window();
        const auto model = ui_tk::bridge::build_structural_model(*window);
        const auto cls = app::commands::classify(*model);
        const std::string unit = one(w, "Radiobutton", cls->find("unit_load")->title());
        const std::string variable = cget(unit, "-variable");
        const auto deflection = [&] { return interp->call({"set", variable}).str(); };
        // The slow-method note: the label under the deflection list that names the estimate.
        const auto note = [&](const std::string& top) {
            for (const std::string& l : descendants(top)) {
                if (interp->call({"winfo", "class", l}).str() != "Label") continue;
                const std::string text = cget(l, "-text");
                if (text.find(" may add ") != std::string::npos) return text;
            }
            return std::string();
        };
        EXPECT_EQ(deflection(), c.chosen);
        EXPECT_EQ(note(w), "");
        EXPECT_EQ(md::slow_deflection_seconds(*model, *cls, "unit_load").has_value(), c.slow);

        interp->call({unit, "invoke"});
        EXPECT_EQ(deflection(), "unit_load");
        if (!c.slow) {
            EXPECT_EQ(note(w), "");
            continue;
        }
        // The stand-in's 2.2 s reads as about 2 seconds.
        test_support::screenshot(*interp, "slow_deflection_note", 100);
        EXPECT_EQ(note(w),
                  "\u201cUnit-Load / Virtual-Work Method\u201d may add about 2 seconds to this run (estimated "
                  "from the model\u2019s size). \u201cDisplacements from the Selected Displacement Method\u201d "
                  "adds next to nothing.");
        // The user's pick stays through a change of the primary method.
        interp->call({one(w, "Radiobutton", cls->find("moment_distribution")->title()), "invoke"});
        EXPECT_EQ(deflection(), "unit_load");
        EXPECT_NE(note(w), "");
        // The stiffness method lacks the sections: its defaults, then the
        // dialog again, with the user's two picks.
        window->hooks.analysis.offer_default_analysis_properties =
            [&](QuorvaneApp&, const std::string&, const std::vector<std::string>&, std::function<void()> done) {
                std::vector<std::int64_t> ids;
                for (const draw::MemberRow& m : draw::store(*window).members) ids.push_back(m.id);
                steel_section(ids);
                done();
            };
        const std::string stiffness = one(w, "Radiobutton", cls->find("direct_stiffness")->title());
        interp->call({stiffness, "invoke"});
        const std::string card =
            interp->call({"winfo", "parent", interp->call({"winfo", "parent", stiffness}).str()}).str();
        interp->call({one(card, "Button", "Use default values\u2026"), "invoke"});
        interp->update();
        ASSERT_NE(method_window(), w);
        const std::string again = method_window();
        const auto set_in = [&](const std::string& rb) { return interp->call({"set", cget(rb, "-variable")}).str(); };
        EXPECT_EQ(set_in(one(again, "Radiobutton", cls->find("direct_stiffness")->title())), "direct_stiffness");
        EXPECT_EQ(set_in(one(again, "Radiobutton", cls->find("unit_load")->title())), "unit_load");
        EXPECT_NE(note(again), "") << "the estimate shows again";
    }
}

// The overrides a pick pushes on the main window: the latest for a target
// and sequence answers; popping one gives the event back to the one
// before; a handler may pop itself while it runs.
TEST_F(MethodDialogTk, OverridesLatestAnswersAndPopRestores) {
    app::EventOverrides o;
    std::vector<std::string> calls;
    auto handler = [&calls](std::string name, bool answer) {
        return [&calls, name, answer](app::QuorvaneApp&, const platform::tk::Event&) {
            calls.push_back(name);
            return answer;
        };
    };
    auto dispatch = [&](const char* target, const char* seq) { return o.dispatch(*window, target, seq, {}); };

    EXPECT_EQ(dispatch("canvas", "<Button-1>"), std::nullopt);
    const auto first = o.push("canvas", "<Button-1>", handler("first", false));
    const auto second = o.push("canvas", "<Button-1>", handler("second", true));
    o.push("root", "<Return>", handler("enter", true));
    EXPECT_EQ(dispatch("canvas", "<Button-1>"), std::optional<bool>(true));
    EXPECT_EQ(dispatch("root", "<Escape>"), std::nullopt);
    o.pop(second);
    EXPECT_EQ(dispatch("canvas", "<Button-1>"), std::optional<bool>(false));
    o.pop(second);  // unknown now: nothing
    o.pop(first);
    EXPECT_EQ(dispatch("canvas", "<Button-1>"), std::nullopt);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));

    app::EventOverrides::Token self = 0;
    self = o.push("root", "<Escape>", [&](app::QuorvaneApp&, const platform::tk::Event&) {
        o.pop(self);
        return true;
    });
    EXPECT_EQ(dispatch("root", "<Escape>"), std::optional<bool>(true));
    EXPECT_EQ(dispatch("root", "<Escape>"), std::nullopt);
}
