#include "style/workspace_builder_tk.hpp"

#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "style/docked_panel_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "style/workspace_switch_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tk = platform::tk;
namespace ss = style::style;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

// The window as program entry builds it: chrome, workspace, drawing.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        window.reset();
        interp.reset();
    }
    QuorvaneApp& build() {
        app::Hooks hooks = test_support::chrome_hooks();
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        return *window;
    }
    bool shown(const tk::Widget& w) { return !interp->call({"winfo", "manager", w}).str().empty(); }
    std::vector<std::string> switch_states() {
        std::vector<std::string> out;
        const auto& f = *window->workspace.frames;
        for (const std::string& row : interp->call({"pack", "slaves", f.drafting_options}).as_strings()) {
            const std::string image =
                interp->call({tk::Widget(row + ".control"), "itemcget", "switch", "-image"}).str();
            const auto rgb = interp->call({image, "get", 12, 8}).as_ints();
            out.push_back(rgb.at(2) > 150 && rgb.at(0) < 80 ? "on" : "off");
        }
        return out;
    }
    // Which docked panels are packed: "L", "G", "S".
    std::string docked() {
        std::string out;
        const auto& in = window->installed;
        if (shown(*in.load_sidebar)) out += "L";
        if (shown(*in.geometry_sidebar)) out += "G";
        if (shown(*in.section_sidebar)) out += "S";
        return out;
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

}  // namespace

TEST_F(BuilderTest, FreshWindowState) {
    QuorvaneApp& a = build();
    const auto& in = a.installed;
    EXPECT_EQ(switch_states(), (std::vector<std::string>{"on", "off", "on", "off", "off"}));
    EXPECT_EQ(in.selection_heading_var->get(), "Selection");
    EXPECT_EQ(in.selection_detail_var->get(), "Nothing selected");
    EXPECT_EQ(in.structure_type_var->get(), "No structure drawn");
    EXPECT_FALSE(in.drafting_sidebar_collapsed());
    EXPECT_EQ(in.status_snap_var->get(), "Snap: OFF");
    EXPECT_EQ(in.status_coords_var->get(), "");
    EXPECT_EQ(a.status_var->get(), "Ready");
    // The Geometry panel docked at the right, 390 wide; the live bar hidden.
    EXPECT_EQ(docked(), "G");
    EXPECT_EQ(interp->call({*in.geometry_sidebar, "cget", "-width"}).as_int(), 390);
    EXPECT_EQ(interp->call({"winfo", "width", *in.geometry_sidebar}).as_int(), 390);
    EXPECT_FALSE(shown(*in.live_pattern_menu));
    const auto& f = *a.workspace.frames;
    for (const tk::Widget& w : {f.analysis_workspace, f.help_workspace, f.settings_workspace}) EXPECT_FALSE(shown(w));
    EXPECT_EQ(interp->call({"pack", "slaves", f.canvas_frame}).as_strings(),
              std::vector<std::string>{a.canvas->path()});
    // The status bar comes first in the root's packing order after the chrome.
    const auto root_slaves = interp->call({"pack", "slaves", "."}).as_strings();
    const auto bar = std::find(root_slaves.begin(), root_slaves.end(), ".status_bar");
    const auto main = std::find(root_slaves.begin(), root_slaves.end(), f.main.path());
    ASSERT_NE(bar, root_slaves.end());
    EXPECT_LT(bar, main);
    test_support::screenshot(*interp, "workspace_fresh", 150);
}

TEST_F(BuilderTest, EachStageDocksOnlyItsPanel) {
    QuorvaneApp& a = build();
    struct Case {
        const char* page;
        const char* panel;
    };
    for (const Case c : {Case{"Create Loads", "L"}, Case{"Specifications", "S"}, Case{"Analysis and Design", ""},
                         Case{"Geometry", "G"}, Case{"Settings", ""}, Case{"Help", ""}, Case{"Create Loads", "L"}}) {
        SCOPED_TRACE(c.page);
        a.select_ribbon_page(c.page);
        ASSERT_TRUE(pump_until(*interp, [&] { return a.chrome.stage_active_name == c.page; }, 10000));
        interp->update();
        EXPECT_EQ(docked(), c.panel);
        const bool drafting = std::string(c.page) != "Settings" && std::string(c.page) != "Help";
        EXPECT_EQ(shown(*a.canvas), drafting);
        EXPECT_EQ(shown(*a.installed.drafting_sidebar), drafting);
        // The Settings and Help pages are built: no stand-in message.
        if (!drafting) {
            EXPECT_NE(a.status_var->get(), "Not implemented");
        }
        test_support::screenshot(*interp, std::string("workspace_stage_") + c.page, 100);
    }
}

TEST_F(BuilderTest, DockedPanelsFoldResizeAndKeepTheirState) {
    QuorvaneApp& a = build();
    a.select_ribbon_page("Create Loads");
    pump_until(*interp, [&] { return a.chrome.stage_active_name == "Create Loads"; }, 10000);
    interp->update();
    const tk::Widget loads = *a.installed.load_sidebar;
    auto width = [&](const tk::Widget& w) { return interp->call({"winfo", "width", w}).as_int(); };
    ASSERT_EQ(width(loads), 400);
    // A drag of the grip 50 px to the left widens it; 200 px right narrows it to the minimum.
    const tk::Widget grip = loads.child("grip");
    const int x0 = 900;
    interp->call({"event", "generate", grip, "<ButtonPress-1>", "-rootx", x0, "-x", 2, "-y", 50});
    interp->call({"event", "generate", grip, "<B1-Motion>", "-rootx", x0 - 50, "-x", 2, "-y", 50});
    interp->update();
    EXPECT_EQ(width(loads), 450);
    interp->call({"event", "generate", grip, "<ButtonRelease-1>", "-rootx", x0 - 50});
    interp->call({"event", "generate", grip, "<ButtonPress-1>", "-rootx", x0, "-x", 2, "-y", 50});
    interp->call({"event", "generate", grip, "<B1-Motion>", "-rootx", x0 + 200, "-x", 2, "-y", 50});
    interp->update();
    EXPECT_EQ(width(loads), 280);
    interp->call({"event", "generate", grip, "<ButtonRelease-1>", "-rootx", x0 + 200});
    // Two folds in one burst: the second is refused while the first is pending.
    a.installed.set_load_sidebar_accordion(true);
    a.installed.set_load_sidebar_accordion(false);
    interp->update();
    EXPECT_EQ(width(loads), 42);
    test_support::screenshot(*interp, "workspace_loads_folded", 100);
    // A folded panel refuses the grip.
    interp->call({"event", "generate", grip, "<ButtonPress-1>", "-rootx", x0, "-x", 2, "-y", 50});
    interp->call({"event", "generate", grip, "<B1-Motion>", "-rootx", x0 - 100, "-x", 2, "-y", 50});
    interp->update();
    EXPECT_EQ(width(loads), 42);
    // The Loads panel comes back open at its dragged width; Geometry keeps its fold.
    a.select_ribbon_page("Geometry");
    pump_until(*interp, [&] { return a.chrome.stage_active_name == "Geometry"; }, 10000);
    a.installed.set_geometry_sidebar_accordion(true);
    interp->update();
    a.select_ribbon_page("Create Loads");
    pump_until(*interp, [&] { return a.chrome.stage_active_name == "Create Loads"; }, 10000);
    interp->update();
    EXPECT_EQ(width(loads), 280);
    a.select_ribbon_page("Geometry");
    pump_until(*interp, [&] { return a.chrome.stage_active_name == "Geometry"; }, 10000);
    interp->update();
    EXPECT_EQ(width(*a.installed.geometry_sidebar), 42);
}

TEST_F(BuilderTest, LivePatternBarSitsAboveTheCanvasAndCallsItsSlots) {
    QuorvaneApp& a = build();
    std::vector<std::string> calls;
    a.hooks.live_patterns.show_original_live_loads = [&](QuorvaneApp&) { calls.push_back("original"); };
    a.hooks.live_patterns.set_generated_live_patterns_in_analysis = [&](QuorvaneApp&, bool on) {
        calls.push_back(on ? "in" : "out");
    };
    a.installed.set_live_pattern_menu_visible(true);
    a.installed.set_live_pattern_menu_visible(true);
    const auto& f = *a.workspace.frames;
    EXPECT_EQ(interp->call({"pack", "slaves", f.canvas_frame}).as_strings(),
              (std::vector<std::string>{f.live_pattern_menu.path(), a.canvas->path()}));
    interp->update();
    interp->call({f.live_pattern_menu.child("original"), "invoke"});
    interp->call({f.live_pattern_menu.child("include"), "invoke"});
    interp->call({f.live_pattern_menu.child("generated"), "invoke"});
    EXPECT_EQ(calls, (std::vector<std::string>{"original", "out"}));
    EXPECT_EQ(a.status_var->get(), "Not implemented");  // no slot for the generated view yet
    a.installed.set_live_pattern_menu_visible(false);
    EXPECT_FALSE(shown(f.live_pattern_menu));
}
