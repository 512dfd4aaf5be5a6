#include "style/window_chrome_tk.hpp"

#include "app/analysis_request.hpp"
#include "draw/store.hpp"
#include "style/chrome_layout.hpp"
#include "style/ribbon_icons.hpp"
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tk = platform::tk;
namespace chrome = style::chrome;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

class ChromeTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        window.reset();
        interp.reset();
    }

    QuorvaneApp& build(const std::function<void(app::Hooks&)>& adjust = {}) {
        app::Hooks hooks = app::standard_hooks();
        style::style::install_chrome_hooks(hooks);
        // Fixture pages: a builder counting its calls that makes a frame of
        // the asked size.
        auto page = [this](const char* name) {
            return [this, name](QuorvaneApp& a, const tk::Widget& parent, const style::style::Helpers& h) {
                ++builds[name];
                const auto [w, ht] = page_size.contains(name) ? page_size[name] : std::pair{200, 60};
                const tk::Widget g = h.group(a.tk, parent.child("g"), std::string(name));
                a.tk.call({"frame", g.child("body"), "-width", w, "-height", ht, "-background", "#ffffff"});
                a.tk.call({"pack", g.child("body")});
            };
        };
        hooks.chrome.populate_geometry = page("Geometry");
        hooks.chrome.populate_loading = page("Create Loads");
        hooks.chrome.populate_specification = page("Specifications");
        hooks.chrome.populate_analysis = page("Analysis and Design");
        if (adjust) adjust(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        return *window;
    }

    style::style::ChromeView view() { return *style::style::chrome_view(*window); }
    std::string selected_page() {
        const tk::Widget nb = *window->chrome.ribbon;
        const long long i = interp->call({nb, "index", interp->call({nb, "select"})}).as_int();
        return window->chrome.ribbon_tab_names.at(static_cast<std::size_t>(i));
    }
    // The page frame packed in the content area, or "" for none.
    std::string shown_page() {
        const auto v = view();
        const auto slaves = interp->call({"pack", "slaves", v.ribbon_content_area}).as_strings();
        for (const auto& [name, frame] : v.pages)
            if (!slaves.empty() && slaves.front() == frame.path()) return name;
        return "";
    }
    // A press of the first button at canvas x of the stage strip.
    void click_strip(int x, int y = 10) {
        const tk::Widget strip = view().stage_strip;
        interp->call({"event", "generate", strip, "<Button-1>", "-x", x, "-y", y});
        interp->call({"event", "generate", strip, "<ButtonRelease-1>", "-x", x, "-y", y});
        interp->update();
    }
    // The full strip's width: the x after the last tab + 4.
    static int strip_width(const style::style::ChromeView& v) {
        return v.hitboxes.back().right - chrome::chrome_lengths(v.ui_k).slant + 2 + 4;
    }
    int tab_middle(std::string_view label) {
        for (const chrome::Hitbox& h : view().hitboxes)
            if (h.label == label) return (h.left + h.right) / 2;
        ADD_FAILURE() << label;
        return 0;
    }
    void resize(int width, int height = 700) {
        interp->call({"wm", "minsize", ".", 1, 1});
        interp->call({"wm", "geometry", ".", std::to_string(width) + "x" + std::to_string(height)});
        pump_until(*interp, [&] { return interp->call({"winfo", "width", "."}).as_int() == width; }, 10000);
        interp->update();
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    std::map<std::string, int> builds;
    std::map<std::string, std::pair<int, int>> page_size;
};

}  // namespace

TEST_F(ChromeTest, ConstructionLeavesGeometryBuiltShownAndCurrent) {
    QuorvaneApp& a = build();
    const auto v = view();
    EXPECT_EQ(a.chrome.ribbon_tab_names,
              (std::vector<std::string>{"Geometry", "Create Loads", "Specifications", "Analysis and Design",
                                        "Settings", "Help"}));
    for (std::size_t i = 0; i < a.chrome.ribbon_tab_names.size(); ++i) {
        EXPECT_EQ(a.chrome.ribbon_workspace_indices.at(a.chrome.ribbon_tab_names[i]), static_cast<int>(i));
    }
    EXPECT_EQ(builds, (std::map<std::string, int>{{"Geometry", 1}}));
    EXPECT_TRUE(v.built.at("Geometry"));
    EXPECT_FALSE(v.built.at("Create Loads"));
    EXPECT_EQ(shown_page(), "Geometry");
    EXPECT_EQ(selected_page(), "Geometry");
    EXPECT_EQ(a.chrome.ribbon_header_active, "Geometry");
    EXPECT_FALSE(a.chrome.stage_compact);
    ASSERT_TRUE(a.chrome.ui_profile.has_value());
    // The notebook and the top bar's height.
    EXPECT_EQ(interp->call({"winfo", "manager", *a.chrome.ribbon}).str(), "");
    EXPECT_GE(v.strip_h, 38);
    EXPECT_EQ(interp->call({"winfo", "height", v.topbar}).as_int(), v.strip_h + 4);
    EXPECT_EQ(interp->call({"wm", "minsize", "."}).as_ints(), (std::vector<long long>{1024, 640}));
    // Seven tabs, the strip as wide as their layout.
    ASSERT_EQ(v.hitboxes.size(), 7u);
    EXPECT_EQ(v.hitboxes.front().label, "Project");
    EXPECT_EQ(interp->call({v.stage_strip, "cget", "-width"}).as_int(), strip_width(v));
    // The tool button styles survive the theme switch.
    EXPECT_EQ(interp->call({"ttk::style", "lookup", "ToolActive.TButton", "-background"}).str(), "#b23b3b");
    EXPECT_EQ(interp->call({"ttk::style", "theme", "use"}).str(), "clam");
    // Ribbon icons come from the drawn set.
    ASSERT_TRUE(static_cast<bool>(a.hooks.icons.icon));
    EXPECT_NE(a.hooks.icons.icon(style::ribbon_kit::ICON_KINDS[0], 24, a.root), nullptr);
}

TEST_F(ChromeTest, StageClicksMarkTheTabAndShowThePage) {
    QuorvaneApp& a = build();
    struct Case {
        std::string_view label;
        std::string page;
        bool ribbon;  // a ribbon page is packed (Settings and Help fold the area)
    };
    const Case cases[] = {{"Loads", "Create Loads", true},   {"Specs", "Specifications", true},
                          {"Analysis & Results", "Analysis and Design", true}, {"Settings", "Settings", false},
                          {"Help", "Help", false},           {"Geometry", "Geometry", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        click_strip(tab_middle(c.label));
        ASSERT_TRUE(pump_until(*interp, [&] { return selected_page() == c.page; }, 10000));
        interp->update();
        EXPECT_EQ(a.chrome.ribbon_header_active, std::string(c.label));
        EXPECT_EQ(a.chrome.stage_active_name, c.page);
        if (c.ribbon) {
            EXPECT_EQ(shown_page(), c.page);
        } else {
            EXPECT_EQ(shown_page(), "");
            EXPECT_EQ(interp->call({"winfo", "height", view().ribbon_content_area}).as_int(), 1);
        }
        test_support::screenshot(*interp, "chrome_stage_" + std::string(c.page == "Analysis and Design" ? "analysis" : c.page), 100);
    }
    // Each ribbon page was built once, Settings and Help never.
    EXPECT_EQ(builds, (std::map<std::string, int>{
                          {"Analysis and Design", 1}, {"Create Loads", 1}, {"Geometry", 1}, {"Specifications", 1}}));
    // A click on the current stage shows it again without a notebook change.
    click_strip(tab_middle("Geometry"), 30);
    EXPECT_EQ(shown_page(), "Geometry");
}

// The strip's painted tabs are kept: a page shown again gets the picture
// painted for it before (its photo), while another page, which marks
// another tab, has its own.
TEST_F(ChromeTest, APageShownAgainKeepsItsPaintedStrip) {
    build();
    const auto art = [&] {
        const auto items = interp->call({view().stage_strip, "find", "withtag", "tab_art"}).as_strings();
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? std::string() : interp->call({view().stage_strip, "itemcget", items.front(), "-image"}).str();
    };
    const std::string geometry = art();
    ASSERT_FALSE(geometry.empty());
    click_strip(tab_middle("Loads"));
    ASSERT_TRUE(pump_until(*interp, [&] { return selected_page() == "Create Loads"; }, 10000));
    const std::string loads = art();
    EXPECT_NE(loads, geometry);
    // The two pictures differ where the marked tab is.
    const int x = tab_middle("Loads"), y = view().strip_h / 2;
    EXPECT_NE(interp->call({geometry, "get", x, y}).str(), interp->call({loads, "get", x, y}).str());
    for (const auto& tab :
         {std::tuple{"Geometry", "Geometry", geometry}, std::tuple{"Loads", "Create Loads", loads}}) {
        const auto& label = std::get<0>(tab);
        const auto& page = std::get<1>(tab);
        const auto& photo = std::get<2>(tab);
        SCOPED_TRACE(label);
        click_strip(tab_middle(label));
        ASSERT_TRUE(pump_until(*interp, [&] { return selected_page() == page; }, 10000));
        EXPECT_EQ(art(), photo);
    }
}

// A viewer tab's "Showing: Practice" never stays on the status line over
// Help or Settings, nor over a drafting page shown after it.
TEST_F(ChromeTest, StatusLineNamesThePageShownNotATabLeftBehind) {
    QuorvaneApp& a = build();
    ASSERT_TRUE(a.status_var);
    struct Case {
        std::string_view label;
        std::string page;
        std::string status;
    };
    const Case cases[] = {{"Help", "Help", "Showing: Help"},
                          {"Settings", "Settings", "Showing: Settings"},
                          {"Geometry", "Geometry", "Showing: Geometry"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        a.update_status("Showing: Practice");
        click_strip(tab_middle(c.label));
        ASSERT_TRUE(pump_until(*interp, [&] { return selected_page() == c.page; }, 10000));
        EXPECT_EQ(a.status_var->get(), c.status);
    }
    // Any other message stays when a drafting page is shown.
    a.update_status("Snap to grid enabled");
    click_strip(tab_middle("Loads"));
    ASSERT_TRUE(pump_until(*interp, [&] { return selected_page() == "Create Loads"; }, 10000));
    EXPECT_EQ(a.status_var->get(), "Snap to grid enabled");
}

TEST_F(ChromeTest, OverlapPicksTheLeftTabAndProjectWithoutAMenuSaysSo) {
    QuorvaneApp& a = build();
    const auto boxes = view().hitboxes;
    // The right bound of "Geometry" lies inside "Loads" too.
    ASSERT_GT(boxes[1].right, boxes[2].left);
    click_strip(boxes[1].right);
    interp->update();
    EXPECT_EQ(a.chrome.ribbon_header_active, "Geometry");
    click_strip(boxes[2].left);  // inside both boxes: still the left one
    EXPECT_EQ(a.chrome.ribbon_header_active, "Geometry");
    click_strip(tab_middle("Project"));
    EXPECT_EQ(a.status_var->get(), "Not implemented");
    EXPECT_EQ(a.chrome.ribbon_header_active, "Geometry");
    click_strip(boxes.back().right + 20);  // right of the last tab: nothing
    EXPECT_EQ(selected_page(), "Geometry");
}

TEST_F(ChromeTest, ProjectTabPostsTheMenuBelowThePointerAndLeavesNoGrab) {
    tk::Widget menu(".pm");
    build([&](app::Hooks& h) {
        h.chrome.build_project_menu = [&](QuorvaneApp& a, const tk::Widget&, const style::theme::ChromePalette&) {
            a.tk.call({"menu", menu, "-tearoff", 0});
            a.tk.call({menu, "add", "command", "-label", "New"});
            return menu;
        };
    });
    interp->call({"wm", "geometry", ".", "+0+0"});
    interp->update();
    const tk::Widget strip = view().stage_strip;
    const int x = tab_middle("Project");
    const int rx = static_cast<int>(interp->call({"winfo", "rootx", strip}).as_int()) + x;
    const int ry = static_cast<int>(interp->call({"winfo", "rooty", strip}).as_int()) + 10;
    interp->call({"event", "generate", strip, "<Button-1>", "-x", x, "-y", 10, "-rootx", rx, "-rooty", ry});
    ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "ismapped", menu}).as_bool(); }, 10000));
    EXPECT_EQ(interp->call({"winfo", "rootx", menu}).as_int(), rx);
    EXPECT_EQ(interp->call({"winfo", "rooty", menu}).as_int(), ry + 2);
    EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
    test_support::screenshot(*interp, "chrome_project_menu", 100);
    interp->call({menu, "unpost"});
}

TEST_F(ChromeTest, PagesShareTheTallestHeightAndScrollSideways) {
    page_size["Create Loads"] = {900, 140};
    QuorvaneApp& a = build();
    const double k = view().ui_k;
    const int floor = chrome::common_page_height(0, 0, k);
    const int geometry_cv = [&] {
        return static_cast<int>(interp->call({view().scroll.at("Geometry").canvas, "cget", "-height"}).as_int());
    }();
    EXPECT_EQ(geometry_cv, std::max(floor, view().ribbon_height));
    a.select_ribbon_page("Create Loads");
    ASSERT_TRUE(pump_until(*interp, [&] { return shown_page() == "Create Loads"; }, 10000));
    interp->update();
    const int common = view().ribbon_height;
    EXPECT_GE(common, 142);  // the inner frame's height + 2 at least
    for (const char* page : {"Geometry", "Create Loads"}) {
        EXPECT_EQ(interp->call({view().scroll.at(page).canvas, "cget", "-height"}).as_int(), common) << page;
    }
    // Back to a shorter page: the common height stays.
    a.select_ribbon_page("Geometry");
    pump_until(*interp, [&] { return shown_page() == "Geometry"; }, 10000);
    EXPECT_EQ(view().ribbon_height, common);

    // The 900-pixel page in a wide window: no bar; in a narrow one: a bar.
    a.select_ribbon_page("Create Loads");
    pump_until(*interp, [&] { return shown_page() == "Create Loads"; }, 10000);
    const tk::Widget bar = view().scroll.at("Create Loads").bar;
    resize(1200);
    EXPECT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "manager", bar}).str().empty(); }, 10000));
    resize(800);
    EXPECT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "manager", bar}).str() == "pack"; }, 10000));
    test_support::screenshot(*interp, "chrome_page_scroll_800", 100);
    resize(1200);
    EXPECT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "manager", bar}).str().empty(); }, 10000));
}

TEST_F(ChromeTest, NarrowWindowsGetTheCompactStripWithEveryTab) {
    QuorvaneApp& a = build();
    resize(1280);
    test_support::screenshot(*interp, "chrome_window_1280", 150);
    const int full = strip_width(view());
    resize(full + 13);
    pump_until(*interp, [&] { return a.chrome.stage_compact; }, 300);
    EXPECT_FALSE(a.chrome.stage_compact);
    resize(full + 12);
    EXPECT_TRUE(pump_until(*interp, [&] { return a.chrome.stage_compact; }, 10000));
    resize(1024);
    test_support::screenshot(*interp, "chrome_window_1024", 150);
    const auto boxes = view().hitboxes;
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_LE(boxes.back().right, interp->call({"winfo", "width", view().topbar}).as_int());
    resize(std::max(1400, full + 20));
    EXPECT_TRUE(pump_until(*interp, [&] { return !a.chrome.stage_compact; }, 10000));
}

TEST_F(ChromeTest, RunMarksAnalysisAndTheHandOffLandsOnSpecs) {
    QuorvaneApp& a = build();
    // The finished run's way: the label first, then the page.
    a.chrome.ribbon_header_active = "Analysis & Results";
    a.select_ribbon_page("Analysis and Design");
    ASSERT_TRUE(pump_until(*interp, [&] { return selected_page() == "Analysis and Design"; }, 10000));
    interp->update();
    EXPECT_EQ(a.chrome.ribbon_header_active, "Analysis & Results");
    // The Specifications hand-off selects the members and lands on Specs.
    app::analysis::open_elastic_properties_workspace(a, {"Member 3 has no section"});
    pump_until(*interp, [&] { return selected_page() == "Specifications"; }, 10000);
    interp->update();
    EXPECT_EQ(selected_page(), "Specifications");
    EXPECT_EQ(shown_page(), "Specifications");
    EXPECT_EQ(a.chrome.ribbon_header_active, "Specs");
}

TEST_F(ChromeTest, AFailedPageBuildIsRetriedOnAClearedFrame) {
    int calls = 0;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.chrome.populate_loading = [&](QuorvaneApp& w, const tk::Widget& parent, const style::style::Helpers&) {
            ++calls;
            w.tk.call({"frame", parent.child("part")});
            if (calls == 1) throw std::runtime_error("builder failed");
        };
    });
    EXPECT_THROW(a.chrome.show_ribbon_tab("Create Loads"), std::runtime_error);
    EXPECT_FALSE(view().built.at("Create Loads"));
    a.chrome.show_ribbon_tab("Create Loads");
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(view().built.at("Create Loads"));
    EXPECT_EQ(shown_page(), "Create Loads");
    // An unknown page fails before anything changes.
    EXPECT_ANY_THROW(a.chrome.show_ribbon_tab("Nowhere"));
    EXPECT_EQ(shown_page(), "Create Loads");
}
