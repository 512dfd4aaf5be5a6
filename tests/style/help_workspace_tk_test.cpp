#include "style/help_workspace_tk.hpp"

#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "platform/os/launcher.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace tk = platform::tk;
namespace ss = style::style;
namespace hp = style::help;
namespace fs = std::filesystem;
using app::QuorvaneApp;
using test_support::pump_for;

namespace {

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        platform::os::set_launcher_for_tests({});
        window.reset();
        interp.reset();
    }
    QuorvaneApp& build() {
        app::Hooks hooks = test_support::chrome_hooks();
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        call({"wm", "geometry", ".", "1300x860"});
        interp->update();
        return *window;
    }
    // Help shown through the window's Help stage.
    hp::HelpWorkspace& open() {
        QuorvaneApp& a = build();
        EXPECT_TRUE(a.select_ribbon_page("Help"));
        interp->update();
        hp::HelpWorkspace* ws = hp::help_workspace(a);
        EXPECT_NE(ws, nullptr);
        return *ws;
    }
    tk::Obj call(std::initializer_list<tk::Obj> words) { return interp->call(words); }
    std::string cget(const tk::Widget& w, const char* option) { return call({w, "cget", option}).str(); }
    void click(const tk::Widget& w) {
        interp->update();
        call({"event", "generate", w, "<Enter>", "-x", 4, "-y", 4});
        call({"event", "generate", w, "<ButtonPress-1>", "-x", 4, "-y", 4});
        call({"event", "generate", w, "<ButtonRelease-1>", "-x", 4, "-y", 4});
        interp->update();
    }
    std::string selected(hp::HelpWorkspace& ws) { return call({ws.book(), "select"}).str(); }
    bool shown(const tk::Widget& w) { return !call({"winfo", "manager", w}).str().empty(); }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

TEST(AboutText, SectionsAndWheelSteps) {
    const auto s = hp::about_sections();
    std::vector<std::string> heads;
    for (const auto& [h, b] : s) heads.push_back(h);
    EXPECT_EQ(heads, (std::vector<std::string>{"Quorvane", "Goal", "Vision", "Guiding Philosophy", "About the Developer",
                                               "Contact and Support", "Engineering Use"}));
    EXPECT_EQ(s[0].second.rfind("Version 1.0.9\nTwo-dimensional structural analysis", 0), 0u);
    EXPECT_EQ(hp::about_sections("").at(0).second.rfind("Version 1.0.0\n", 0), 0u);
    EXPECT_EQ(s[5].second, "Email: support@talvenor.example\nWebsite: https://talvenor.example/softwares/Quorvane/");
    EXPECT_EQ(hp::website_host(), "talvenor.example");
    EXPECT_TRUE(platform::os::safe_address(hp::WEBSITE));
    EXPECT_TRUE(platform::os::safe_address("mailto:" + std::string(hp::SUPPORT_EMAIL), true));
    // delta -> units (negative scrolls up).
    for (const auto& [delta, units] : std::vector<std::pair<int, int>>{
             {120, -1}, {-240, 2}, {180, -1}, {60, -1}, {-30, 1}, {-360, 3}, {0, 1}}) {
        EXPECT_EQ(hp::about_wheel_units(delta), units) << delta;
    }
}

TEST_F(HelpTest, BuiltOnceWithFourTabs) {
    QuorvaneApp& a = build();
    const tk::Widget frame = a.workspace.frames->help_workspace;
    // Left-overs of a failed earlier build are cleared first.
    call({"label", frame.child("leftover"), "-text", "x"});
    EXPECT_TRUE(a.installed.show_help_workspace());
    EXPECT_TRUE(a.installed.show_help_workspace());
    hp::HelpWorkspace& ws = *hp::help_workspace(a);
    EXPECT_EQ(call({"winfo", "children", frame}).as_strings().size(), 2u);  // header and notebook
    std::vector<std::string> labels;
    for (const auto& t : call({ws.book(), "tabs"}).as_strings())
        labels.push_back(call({ws.book(), "tab", tk::Widget(t), "-text"}).str());
    EXPECT_EQ(labels, (std::vector<std::string>{"Shortcuts", "Geometry Excel Format", "Learn", "About"}));
    EXPECT_EQ(selected(ws), ws.page("shortcuts")->path());
    EXPECT_TRUE(shown(frame));
    EXPECT_FALSE(shown(*a.canvas));
    EXPECT_FALSE(a.analysis.analysis_workspace_active);
    // Pages by key; an unknown key selects nothing.
    for (const char* key : {"geometry", "about", "learn", "shortcuts"}) {
        EXPECT_TRUE(a.installed.show_help_page(key, std::nullopt));
        EXPECT_EQ(selected(ws), ws.page(key)->path()) << key;
    }
    EXPECT_TRUE(a.installed.show_help_page("nope", std::nullopt));
    EXPECT_EQ(selected(ws), ws.page("shortcuts")->path());
    EXPECT_TRUE(a.installed.show_about());
    EXPECT_EQ(selected(ws), ws.page("about")->path());
    EXPECT_EQ(hp::help_workspace(a), &ws);
}

TEST_F(HelpTest, ShortcutTable) {
    hp::HelpWorkspace& ws = open();
    const auto rows = QuorvaneApp::SHORTCUTS();
    const auto items = call({ws.shortcut_table(), "children", ""}).as_strings();
    ASSERT_EQ(items.size(), rows.size());
    EXPECT_EQ(call({ws.shortcut_table(), "item", items.front(), "-values"}).as_strings(),
              (std::vector<std::string>{rows.front().first, rows.front().second}));
    EXPECT_EQ(call({ws.shortcut_table(), "cget", "-height"}).as_int(),
              std::max<long long>(8, static_cast<long long>(rows.size())));
    EXPECT_EQ(call({ws.shortcut_table(), "heading", "shortcut", "-text"}).str(), "Shortcut");
    EXPECT_EQ(call({ws.shortcut_table(), "heading", "action", "-text"}).str(), "Action");
    EXPECT_EQ(call({ws.shortcut_table(), "column", "shortcut", "-stretch"}).as_bool(), false);
    pump_for(*interp, 100);
    EXPECT_FALSE(shown(ws.shortcut_bar()));  // every row fits
}

TEST_F(HelpTest, ExcelGuideAndGoToGeometry) {
    hp::HelpWorkspace& ws = open();
    QuorvaneApp& a = *window;
    EXPECT_TRUE(a.installed.show_help_page("geometry", std::nullopt));
    struct Cell {
        int r, c;
        const char* text;
        const char* bg;
        bool bold;
    };
    for (const Cell& c : {Cell{2, 0, "2", "#dbeafe", true}, Cell{2, 1, "X coordinate (m)", "#eff6ff", true},
                          Cell{1, 1, "Optional title", "#ffffff", true}, Cell{3, 1, "0", "#ffffff", false},
                          Cell{3, 0, "3", "#dbeafe", false}, Cell{0, 2, "B", "#dbeafe", true}}) {
        const tk::Widget cell = ws.sample_sheet().child("r" + std::to_string(c.r) + "c" + std::to_string(c.c));
        EXPECT_EQ(cget(cell, "-text"), c.text);
        EXPECT_EQ(cget(cell, "-background"), c.bg) << c.text;
        const auto font = call({cell, "cget", "-font"}).as_strings();
        EXPECT_EQ(std::find(font.begin(), font.end(), "bold") != font.end(), c.bold) << c.text;
    }
    click(ws.import_button());
    EXPECT_FALSE(shown(a.workspace.frames->help_workspace));
    EXPECT_TRUE(shown(*a.canvas));
    EXPECT_EQ(a.chrome.stage_active_name.value_or(""), "Geometry");
    // Help again: the tab as it was left.
    EXPECT_TRUE(a.select_ribbon_page("Help"));
    interp->update();
    EXPECT_EQ(selected(ws), ws.page("geometry")->path());
}

TEST_F(HelpTest, AboutPageLinksTilesAndPictures) {
    hp::HelpWorkspace& ws = open();
    std::vector<std::vector<std::string>> opened;
    platform::os::set_launcher_for_tests([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    window->installed.show_about();
    pump_for(*interp, 100);
    EXPECT_EQ(ws.image_count(), 2u);  // icon and mark
    ASSERT_EQ(ws.links().size(), 2u);
    EXPECT_EQ(cget(ws.links()[0].first, "-text"), "support@talvenor.example");
    EXPECT_EQ(cget(ws.links()[1].first, "-text"), "talvenor.example");
    for (const auto& [w, url] : ws.links()) {
        call({"event", "generate", w, "<Button-1>"});
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", "mailto:support@talvenor.example"}));
    EXPECT_EQ(opened[1], (std::vector<std::string>{"xdg-open", "https://talvenor.example/softwares/Quorvane/"}));
    ASSERT_EQ(ws.tile_labels().size(), 3u);
    EXPECT_EQ(cget(ws.tile_labels()[2], "-text"), "\u201c" + std::string(hp::PHILOSOPHY) + "\u201d");
    for (const tk::Widget& l : ws.tile_labels()) {
        const long long body = call({"winfo", "width", tk::Widget(call({"winfo", "parent", l}).str())}).as_int();
        EXPECT_EQ(call({l, "cget", "-wraplength"}).as_int(), std::max(120LL, body - 30));
    }
    // Mission texts appear once, inside the tiles only.
    int goal = 0;
    for (const std::string& w : test_support::descendants(*interp, ws.about_inner().path())) {
        if (call({"winfo", "class", tk::Widget(w)}).str() == "Label" && cget(tk::Widget(w), "-text") == hp::GOAL) ++goal;
    }
    EXPECT_EQ(goal, 1);
    // The inner frame is as wide as the canvas.
    EXPECT_EQ(call({"winfo", "width", ws.about_inner()}).as_int(), call({"winfo", "width", ws.about_canvas()}).as_int());
}

TEST_F(HelpTest, AboutWheelScrollsWhileOverTheCanvas) {
    hp::HelpWorkspace& ws = open();
    ASSERT_TRUE(test_support::resize_window(*interp, tk::Widget("."), 1300, 520));
    window->installed.show_about();
    ASSERT_TRUE(test_support::wait_for_size(*interp, ws.about_canvas()));
    interp->update();
    ASSERT_GT(call({"winfo", "height", ws.about_inner()}).as_int(), call({"winfo", "height", ws.about_canvas()}).as_int());
    auto top = [&] { return call({ws.about_canvas(), "yview"}).as_doubles().at(0); };
    call({"event", "generate", ws.about_canvas(), "<Enter>"});
    call({"event", "generate", ws.tile_labels()[0], "<MouseWheel>", "-delta", -240});
    interp->update();
    EXPECT_GT(top(), 0.0);
    call({"event", "generate", ws.tile_labels()[0], "<MouseWheel>", "-delta", 360});
    interp->update();
    EXPECT_DOUBLE_EQ(top(), 0.0);
    call({"event", "generate", ws.about_canvas(), "<Leave>"});
    EXPECT_EQ(call({"bind", "all", "<MouseWheel>"}).str(), "");
}

TEST_F(HelpTest, MissingPicturesAreLeftOut) {
    const fs::path empty = fs::temp_directory_path() / ("qv-help-noassets-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    const char* old = std::getenv("QUORVANE_APP_ROOT");
    const std::string saved = old ? old : "";
    ::setenv("QUORVANE_APP_ROOT", empty.c_str(), 1);
    hp::HelpWorkspace& ws = open();
    if (old) ::setenv("QUORVANE_APP_ROOT", saved.c_str(), 1);
    else ::unsetenv("QUORVANE_APP_ROOT");
    fs::remove_all(empty);
    EXPECT_EQ(ws.image_count(), 0u);
    EXPECT_EQ(ws.links().size(), 2u);  // the rest of the page is there
    EXPECT_EQ(ws.tile_labels().size(), 3u);
}

TEST_F(HelpTest, Screenshots) {
    if (test_support::shot_dir() == nullptr) GTEST_SKIP() << "QUORVANE_SHOT_DIR not set";
    hp::HelpWorkspace& ws = open();
    for (const char* key : {"shortcuts", "geometry", "learn", "about"}) {
        window->installed.show_help_page(key, std::nullopt);
        test_support::screenshot(*interp, std::string("help-") + key, 250);
    }
    (void)ws;
}

}  // namespace
