// The Create Loads, Specifications and Analysis pages and the Project menu
// in the real main window, pressed like a user would; and the whole first
// path driven from the ribbon: draw, support, read the type, load, run from
// the Analysis page, save with Project -> Save and reopen with Open Recent.
//
// With QUORVANE_SHOT_DIR set, each page (at 1280 px and scrolled at 1024 px)
// and the Project menu are saved there as PNGs.
#include "ribbon_fixture.hpp"

#include <filesystem>
#include <fstream>

#include "app/project_io.hpp"
#include "style/ribbon_icons.hpp"

namespace ribbon_test {
namespace {

namespace pm = style::project_menu;

class RibbonPagesTest : public RibbonTest {};

TEST_F(RibbonPagesTest, LoadButtonsHandTheirOwnKinds) {
    std::vector<std::string> kinds;
    std::vector<bool> shown;
    int seismic = 0;
    build([&](app::Hooks& h) {
        h.ribbon_commands.open_load_creator = [&](QuorvaneApp&, const std::string& k) { kinds.push_back(k); };
        h.ribbon_commands.open_seismic_load_dialog = [&](QuorvaneApp&) { ++seismic; };
    });
    app().loads.loads_visible = false;
    const tk::Widget inner = page("Create Loads");
    for (const char* text : {"Point", "UDL", "Triangular", "Trapezoidal", "Moment", "Lateral"}) {
        const auto b = find(inner, "Button", text);
        ASSERT_TRUE(b) << text;
        press(*b);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"point", "udl", "triangle", "trapezoid", "moment", "lateral"}));
    ASSERT_TRUE(app().ribbon_widgets.lateral_seismic_button);
    ASSERT_TRUE(app().ribbon_widgets.lateral_wind_button);
    press(*app().ribbon_widgets.lateral_seismic_button);
    EXPECT_EQ(seismic, 1);
    press(*app().ribbon_widgets.lateral_wind_button);
    EXPECT_EQ(status(), "Not implemented");
    // The switch shows the window's state and hands the new one on.
    ASSERT_NE(app().ribbon_widgets.load_visibility_var, nullptr);
    EXPECT_FALSE(tk::Obj(app().ribbon_widgets.load_visibility_var->get()).as_bool());
    app().hooks.ribbon_commands.toggle_load_visibility = [&](QuorvaneApp&, bool v) { shown.push_back(v); };
    const auto box = find(inner, "Checkbutton", "Show loads");
    ASSERT_TRUE(box);
    EXPECT_EQ(interp->call({*box, "cget", "-text"}).str(), "Show loads\non canvas");
    press(*box);
    press(*box);
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    EXPECT_TRUE(find(inner, "Button", "Live load\npatterns"));
    EXPECT_TRUE(find(inner, "Button", "How combos\nwork"));
    shot("ribbon_loads_1280");
}

TEST_F(RibbonPagesTest, SpecificationsPresetsAndLabelSwitches) {
    std::vector<std::string> presets;
    build([&](app::Hooks& h) {
        h.ribbon_commands.open_common_material_preset = [&](QuorvaneApp&, const std::string& c, const std::string& m) {
            presets.push_back(c + "|" + m);
        };
    });
    const tk::Widget inner = page("Specifications");
    std::vector<std::string> captions;
    for (const std::string& w : interp->call({"pack", "slaves", inner}).as_strings())
        captions.push_back(interp->call({tk::Widget(w), "cget", "-text"}).str());
    EXPECT_EQ(captions, (std::vector<std::string>{"Sections", "Materials", "Common materials", "Show"}));
    for (const char* text : {"A36 / S36", "Reinforcement", "Concrete", "A992"}) press(*find(inner, "Button", text));
    EXPECT_EQ(presets, (std::vector<std::string>{"Structural Steel|ASTM A36", "Reinforcing Steel|ASTM A615 60",
                                                 "Concrete|f'c 21 MPa", "Structural Steel|ASTM A992"}));
    press(*find(inner, "Button", "Assign\nsection"));
    EXPECT_EQ(status(), "Not implemented");
    const auto sections = find(inner, "Checkbutton", "Section labels");
    ASSERT_TRUE(sections);
    press(*sections);
    EXPECT_TRUE(app().view.show_section_labels);
    EXPECT_EQ(status(), "Section labels: ON");
    press(*sections);
    EXPECT_FALSE(app().view.show_section_labels);
    EXPECT_EQ(status(), "Section labels: OFF");
    EXPECT_FALSE(interp->call({*find(inner, "Button", "A992"), "cget", "-image"}).str().empty());
    shot("ribbon_specifications_1280");
}

TEST_F(RibbonPagesTest, AnalysisPageCommandsAndTheHintGroup) {
    int checks = 0;
    build([&](app::Hooks& h) { h.analysis.check_model = [&](QuorvaneApp&) { ++checks; }; });
    EXPECT_FALSE(app().chrome.analysis_hint_group);
    const tk::Widget inner = page("Analysis and Design");
    press(*find(inner, "Button", "Check\nmodel"));
    EXPECT_EQ(checks, 1);
    ASSERT_TRUE(app().chrome.analysis_hint_group);
    EXPECT_EQ(interp->call({*app().chrome.analysis_hint_group, "cget", "-text"}).str(), "What happens");
    const auto hint = find(*app().chrome.analysis_hint_group, "Label", "Check model: finds missing supports");
    ASSERT_TRUE(hint);
    EXPECT_EQ(interp->call({*hint, "cget", "-justify"}).str(), "left");
    shot("ribbon_analysis_1280");
}

// The "Labels" group no page shows: built into a frame of its own here.
TEST_F(RibbonPagesTest, ViewLabelsGroupSwitchesTheCanvasNames) {
    build();
    const tk::Widget top(".labels");
    interp->call({"toplevel", top});
    style::ribbons::populate_view(app(), top, style::style::HELPERS);
    interp->update();
    const auto members = find(top, "TCheckbutton", "Member labels");
    const auto letters = find(top, "TCheckbutton", "Letters (A, B, AB)");
    ASSERT_TRUE(members && letters);
    EXPECT_FALSE(app().view.show_member_labels);
    press(*members);
    EXPECT_TRUE(app().view.show_member_labels);
    EXPECT_EQ(status(), "Member labels: ON");
    press(*members);
    EXPECT_EQ(status(), "Member labels: OFF");
    // Letters start ticked (absent reads true); a click turns them off.
    press(*letters);
    EXPECT_EQ(app().view.letter_labels, false);
}

TEST_F(RibbonPagesTest, PagesScrollSidewaysAt1024) {
    if (test_support::shot_dir() == nullptr) GTEST_SKIP() << "pictures only";
    build({}, "1024x700+0+0");
    for (const char* name : {"Geometry", "Create Loads", "Specifications", "Analysis and Design"}) {
        page(name);
        test_support::pump_for(*interp, 150);
        const auto v = style::style::chrome_view(app());
        interp->call({v->scroll.at(name).canvas, "xview", "moveto", 1.0});
        std::string file = std::string("ribbon_") + name + "_1024_scrolled";
        for (char& c : file) c = c == ' ' ? '_' : c;
        shot(file);
    }
}

TEST_F(RibbonPagesTest, ProjectMenuEntriesAndExportWithoutSolution) {
    build();
    const auto v = pm::project_menu_view(app());
    ASSERT_TRUE(v);
    EXPECT_EQ(entries(v->menu),
              (std::vector<std::string>{"New", "Open\u2026", "Open Recent", "-", "Save", "Save As\u2026",
                                        "Project Properties\u2026", "-", "Export", "Print Solution\u2026", "-",
                                        "Exit"}));
    EXPECT_EQ(interp->call({v->menu, "entrycget", 4, "-accelerator"}).str(), "Ctrl+S");
    EXPECT_EQ(entries(v->exports),
              (std::vector<std::string>{"Solution Report (Word)\u2026", "Solution Report (PDF)\u2026",
                                        "Results Workbook (Excel)\u2026", "-", "CAD Drawing (DXF)\u2026"}));
    invoke_entry(v->exports, "Solution Report (PDF)\u2026");
    EXPECT_EQ(status(), std::string(pm::EXPORT_NEEDS_ANALYSIS));
    // The "Project" tab of the strip pops it up.
    const auto cv = style::style::chrome_view(app());
    int x = -1;
    for (const auto& hb : cv->hitboxes)
        if (!hb.target) x = (hb.left + hb.right) / 2;
    ASSERT_GE(x, 0);
    interp->call({"event", "generate", cv->stage_strip, "<Button-1>", "-x", x, "-y", 10});
    ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "ismapped", v->menu}).as_bool(); }));
    EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
    shot("project_menu");
    interp->call({v->menu, "unpost"});
}

TEST_F(RibbonPagesTest, RecentPathsAreLabelsAndClosuresNeverScript) {
    std::vector<std::string> opened;
    build([&](app::Hooks& h) {
        h.project.open_recent = [&](QuorvaneApp&, const std::string& path) { opened.push_back(path); };
    });
    EXPECT_EQ(pm::recent_label(2, "/home/u/frame.qvn"), "2  frame.qvn   (/home/u/frame.qvn)");
    const auto v = *pm::project_menu_view(app());
    pm::fill_recent(app());
    EXPECT_EQ(entries(v.recent), (std::vector<std::string>{"(no recent projects)", "-", "Clear Recent"}));
    EXPECT_EQ(interp->call({v.recent, "entrycget", 0, "-state"}).str(), "disabled");

    // Paths that would be Tcl if spliced into a script.
    const std::filesystem::path dir = folders.path() / "pro jects";
    std::filesystem::create_directories(dir);
    const std::vector<std::string> names = {"a{b}.qvn", "[exit 3].qvn", "$env(HOME).qvn", "plain.qvn"};
    for (const std::string& n : names) {
        std::ofstream(dir / n) << "{}";
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) app::project_io::push_recent((dir / *it).string());
    std::filesystem::remove(dir / "plain.qvn");  // a file gone is not listed
    // What the submenu's post command runs just before it is shown.
    interp->call({interp->call({v.recent, "cget", "-postcommand"})});
    const auto listed = entries(v.recent);
    ASSERT_EQ(listed.size(), 5U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i], pm::recent_label(i + 1, (dir / names[i]).string()));
        interp->call({v.recent, "invoke", static_cast<int>(i)});
    }
    EXPECT_EQ(opened, (std::vector<std::string>{(dir / names[0]).string(), (dir / names[1]).string(),
                                                (dir / names[2]).string()}));
    invoke_entry(v.recent, "Clear Recent");
    pm::fill_recent(app());
    EXPECT_EQ(entries(v.recent).front(), "(no recent projects)");
}

// The Open Recent submenu shows the list as it is now, also when it stayed
// on screen while the list changed: a posted menu stays up when the pointer
// clicks elsewhere, so a project can be saved (or the list cleared) while
// the submenu shows "(no recent projects)" without being posted again.
TEST_F(RibbonPagesTest, OpenRecentFollowsTheListWhileItIsShown) {
    build();
    const auto v = *pm::project_menu_view(app());
    interp->call({interp->call({v.recent, "cget", "-postcommand"})});  // posted: nothing yet
    ASSERT_EQ(entries(v.recent).front(), std::string(pm::NO_RECENT));

    const std::filesystem::path file = folders.path() / "beam.qvn";
    std::ofstream(file) << "{}";
    app::project_io::push_recent(file.string());
    EXPECT_TRUE(pump_until(*interp, [&] { return entries(v.recent).front() == pm::recent_label(1, file.string()); }))
        << entries(v.recent).front();
    app::project_io::clear_recent();
    EXPECT_TRUE(pump_until(*interp, [&] { return entries(v.recent).front() == pm::NO_RECENT; }));
}

// The first path, from the ribbon and the Project menu only.
TEST_F(RibbonPagesTest, DrawSupportRunSaveAndReopenFromTheRibbon) {
    build();
    const auto gv = *style::geometry::geometry_ribbon_view(app());
    const int y = px(8.0), xa = px(4.0), xm = px(7.0), xb = px(10.0);
    press(tool_button("POINT"));
    click(xa, y);
    click(xm, y);
    click(xb, y);
    press(tool_button("MEMBER"));
    click(xa, y);
    click(xm, y);
    click(xb, y);
    click(xm, y);
    key("<Escape>");
    ASSERT_EQ(app().dg->members.size(), 2U) << status();
    press(tool_button("SUPPORT_HINGE"));
    click(xa, y);
    press(tool_button("SUPPORT_ROLLER"));
    click(xb, y);
    ASSERT_EQ(app().dg->supports.size(), 2U) << status();
    EXPECT_EQ(app().dg->supports[0].type, "Hinge");
    EXPECT_EQ(app().dg->supports[1].type, "Roller");
    EXPECT_TRUE(pump_until(*interp, [&] { return gv.detected_var->get() == "Reads as a beam"; }, 10000))
        << gv.detected_var->get();
    auto load = std::make_shared<logic::Load>(0, "point", "member");
    load->P_kN = 20.0;
    load->axis_dir = "down";
    load->angle_global_deg = 270.0;
    logic::save_load(load);
    draw::arm_load(app(), load, "single", "node_or_member");
    click(xm, y);
    ASSERT_EQ(logic::list_loads_for_node(app().dg->nodes[1].id).size(), 1U) << status();
    shot("ribbon_path_drawn");

    const tk::Widget inner = page("Analysis and Design");
    press(*find(inner, "Button", "Run\nanalysis"));
    const auto dialog = test_support::mapped_window_titled(*interp, "Choose Analysis Method");
    ASSERT_TRUE(dialog) << status();
    const auto radio = find(*dialog, "Radiobutton", "Classical");
    ASSERT_TRUE(radio);
    press(*radio);
    interp->call({"focus", "-force", *dialog});
    interp->call({"event", "generate", *dialog, "<Return>"});
    ASSERT_TRUE(pump_until(*interp, [&] { return app().analysis.v1_document != nullptr; }, 20000)) << status();
    std::string answers;
    for (const auto& sec : app().analysis.v1_document->sections)
        for (const auto& st : sec.steps)
            for (const auto& e : st.equations) answers += e.latex + "\n";
    EXPECT_NE(answers.find("A_y = 10.00\\ \\mathrm{kN}"), std::string::npos) << answers;
    EXPECT_NE(answers.find("B_y = 10.00\\ \\mathrm{kN}"), std::string::npos) << answers;

    // Project -> Save asks for a file the first time, then Open Recent lists it.
    const std::string target = (folders.path() / "beam.qvn").string();
    ui_tk::project_actions::prompts().ask_save_file = [&](QuorvaneApp&, const core::Value&) { return target; };
    const auto v = *pm::project_menu_view(app());
    invoke_entry(v.menu, "Save");
    ASSERT_TRUE(std::filesystem::exists(target)) << status();
    pm::fill_recent(app());
    ASSERT_EQ(entries(v.recent).front(), pm::recent_label(1, target));
    // A new project empties the drawing; Open Recent brings the beam back.
    ui_tk::project_actions::prompts().ask_yes_no_cancel = [](QuorvaneApp&, const std::string&, const std::string&) {
        return std::optional<bool>(false);
    };
    invoke_entry(v.menu, "New");
    ASSERT_TRUE(app().dg->members.empty()) << status();
    pm::fill_recent(app());
    interp->call({v.recent, "invoke", 0});
    interp->update();
    EXPECT_EQ(app().dg->members.size(), 2U) << status();
    EXPECT_EQ(app().dg->supports.size(), 2U);
}

}  // namespace
}  // namespace ribbon_test
