#include "style/settings_tk.hpp"

#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "app/project_io.hpp"
#include "platform/os/launcher.hpp"
#include "platform/os/os.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"
#include "utils/preferences.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

namespace tk = platform::tk;
namespace ss = style::style;
namespace st = style::settings;
namespace prefs = utils::preferences;
namespace fs = std::filesystem;
using app::QuorvaneApp;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        platform::os::set_launcher_for_tests({});
        window.reset();
        interp.reset();
    }
    // The window as program entry builds it, on the Settings workspace.
    st::SettingsPage& open(const std::function<void(app::Hooks&)>& adjust = {}) {
        app::Hooks hooks = test_support::chrome_hooks();
        if (adjust) adjust(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        call({"wm", "geometry", ".", "1300x860"});
        interp->update();
        // The Settings stage of the window's strip.
        EXPECT_TRUE(window->select_ribbon_page("Settings"));
        interp->update();
        st::SettingsPage* page = st::settings_page(*window);
        EXPECT_NE(page, nullptr);
        return *page;
    }
    tk::Obj call(std::initializer_list<tk::Obj> words) { return interp->call(words); }
    std::string cget(const tk::Widget& w, const char* option) { return call({w, "cget", option}).str(); }
    // A press and release of the left button in the middle of `w`.
    void click(const tk::Widget& w) {
        interp->update();
        const long long x = call({"winfo", "width", w}).as_int() / 2, y = call({"winfo", "height", w}).as_int() / 2;
        call({"event", "generate", w, "<Enter>", "-x", x, "-y", y});
        call({"event", "generate", w, "<ButtonPress-1>", "-x", x, "-y", y});
        call({"event", "generate", w, "<ButtonRelease-1>", "-x", x, "-y", y});
        interp->update();
    }
    // Replaces the text of an entry by typing: select all, delete, keys.
    void type(const tk::Widget& entry, const std::string& text) {
        call({"focus", "-force", entry});
        interp->update();
        call({"event", "generate", entry, "<Control-slash>"});
        call({"event", "generate", entry, "<BackSpace>"});
        for (const char c : text) {
            std::string keysym(1, c);
            if (c == ',') keysym = "comma";
            if (c == '.') keysym = "period";
            if (c == '-') keysym = "minus";
            if (c == '#') keysym = "numbersign";
            if (c == ' ') keysym = "space";
            call({"event", "generate", entry, "<KeyPress>", "-keysym", keysym});
        }
        interp->update();
    }
    std::string selected_tab(st::SettingsPage& p) { return call({p.notebook(), "select"}).str(); }
    std::string tab(st::SettingsPage& p, const std::string& key) {
        for (const auto& [k, w] : p.tab_frames())
            if (k == key) return w.path();
        return {};
    }
    std::string status(st::SettingsPage& p) { return cget(p.status(), "-text"); }
    void select_tab(st::SettingsPage& p, const std::string& key) {
        call({p.notebook(), "select", tk::Widget(tab(p, key))});
        interp->update();
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

TEST_F(SettingsTest, FreshPageLayout) {
    st::SettingsPage& p = open();
    std::vector<std::string> texts;
    for (const auto& t : call({p.notebook(), "tabs"}).as_strings())
        texts.push_back(call({p.notebook(), "tab", tk::Widget(t), "-text"}).str());
    EXPECT_EQ(texts, (std::vector<std::string>{"General", "Exports & Reports", "Drafting", "Appearance"}));
    EXPECT_EQ(selected_tab(p), tab(p, "general"));
    EXPECT_EQ(status(p), "");
    // One variable per preference, Boolean exactly for the switches.
    const auto keys = p.var_keys();
    EXPECT_EQ(keys.size(), 37u);
    std::vector<std::string> booleans;
    for (const auto& [s, k] : keys)
        if (p.is_boolean(s, k)) booleans.push_back(s + "." + k);
    EXPECT_EQ(booleans, (std::vector<std::string>{"general.practice_first", "general.auto_update_check",
                                                  "export.page_numbers", "export.quiz_solution", "drafting.snap",
                                                  "drafting.crosshair_visible", "drafting.crosshair_dashed",
                                                  "drafting.crosshair_small"}));
    EXPECT_EQ(p.var("drafting", "grid_spacing").get(), "1");
    EXPECT_TRUE(p.entry("project", "title"));
    EXPECT_FALSE(p.entry("export", "paper"));
    EXPECT_TRUE(p.entry("diagrams", "compression"));
    // The paper list takes no typing and offers the three names.
    const tk::Widget paper(call({"winfo", "parent", *p.entry("export", "folder")}).str());
    bool found = false;
    for (const std::string& w : test_support::descendants(*interp, paper.path())) {
        if (call({"winfo", "class", tk::Widget(w)}).str() != "TCombobox") continue;
        found = true;
        EXPECT_EQ(cget(tk::Widget(w), "-state"), "readonly");
        EXPECT_EQ(call({tk::Widget(w), "cget", "-values"}).as_strings(),
                  (std::vector<std::string>{"Letter \u2014 8.5 \u00d7 11 in", "A4 \u2014 210 \u00d7 297 mm",
                                            "Legal \u2014 8.5 \u00d7 14 in"}));
    }
    EXPECT_TRUE(found);
    // The version line and the unit radio buttons.
    bool version = false;
    for (const std::string& w : test_support::descendants(*interp, tab(p, "general"))) {
        const std::string cls = call({"winfo", "class", tk::Widget(w)}).str();
        if (cls == "Label" && cget(tk::Widget(w), "-text") == "Version 1.0.9") version = true;
        if (cls == "Radiobutton" && cget(tk::Widget(w), "-text") == "US customary (kip, ft)") click(tk::Widget(w));
    }
    EXPECT_TRUE(version);
    EXPECT_EQ(p.var("general", "units").get(), "EN");
    EXPECT_EQ(status(p), st::UNSAVED_NOTICE);
    // The colour cards: 6 rows left and 5 right for the canvas, 6 and 6 for diagrams.
    for (const auto& [section, left, right] : {std::tuple{"canvas", 6, 5}, std::tuple{"diagrams", 6, 6}}) {
        int l = 0, r = 0;
        for (const auto& [s, k] : keys) {
            if (s != section) continue;
            const auto info = call({"grid", "info", *p.entry(s, k)}).as_strings();
            const std::string column = info.at(std::find(info.begin(), info.end(), "-column") - info.begin() + 1);
            (column == "2" ? l : r)++;
        }
        EXPECT_EQ(l, left) << section;
        EXPECT_EQ(r, right) << section;
    }
}

// Saving the US display says once, on the main status line, that only what
// is shown changes: geometry, loads and sections are still typed in SI.
TEST_F(SettingsTest, SwitchToUsSaysOnceThatEntryStaysInSi) {
    st::SettingsPage& p = open();
    QuorvaneApp& a = *window;
    auto choose = [&](const std::string& label) {
        for (const std::string& w : test_support::descendants(*interp, tab(p, "general"))) {
            if (call({"winfo", "class", tk::Widget(w)}).str() == "Radiobutton" && cget(tk::Widget(w), "-text") == label)
                click(tk::Widget(w));
        }
    };
    choose("US customary (kip, ft)");
    click(p.save_button());
    EXPECT_EQ(status(p), st::SAVED_NOTICE);
    EXPECT_EQ(a.status_var->get(), "Units: US customary (kip, ft) for results; geometry, loads and sections are "
                                   "still entered in SI (m, kN, kN/m, MPa, mm).");
    click(p.save_button());  // nothing changed: said once only
    EXPECT_EQ(a.status_var->get(), "Settings saved");
    choose("SI (kN, m)");
    click(p.save_button());
    EXPECT_EQ(a.status_var->get(), "Units: SI (kN, m)");
}

// Typing "0,5" as grid spacing and saving: stored as 0.5, shown as "0.5",
// and the canvas grid is drawn with the new step at once.
TEST_F(SettingsTest, GridSpacingWithCommaIsSavedAndApplied) {
    st::SettingsPage& p = open();
    QuorvaneApp& a = *window;
    const int step_before = a.view.grid_step;
    select_tab(p, "drafting");
    type(*p.entry("drafting", "grid_spacing"), "0,5");
    EXPECT_EQ(p.var("drafting", "grid_spacing").get(), "0,5");
    EXPECT_EQ(status(p), st::UNSAVED_NOTICE);
    click(p.save_button());
    EXPECT_EQ(status(p), st::SAVED_NOTICE);
    EXPECT_EQ(cget(p.status(), "-foreground"), st::pal::OK);
    EXPECT_EQ(a.status_var->get(), "Settings saved");
    EXPECT_DOUBLE_EQ(prefs::load(true).get("drafting").get("grid_spacing").as_number(), 0.5);
    EXPECT_EQ(p.var("drafting", "grid_spacing").get(), "0.5");
    EXPECT_DOUBLE_EQ(a.view.grid_step_world, 0.5);
    // The grid was redrawn: half the world step gives about half the pixel step.
    EXPECT_NEAR(a.view.grid_step, step_before / 2.0, 1.0);
    EXPECT_GT(call({*a.canvas, "find", "withtag", "grid"}).as_list().size(), 0u);
}

TEST_F(SettingsTest, SaveRefusesEachBadValue) {
    st::SettingsPage& p = open();
    const fs::path file = prefs::detail::settings_path();
    const bool existed = fs::exists(file);
    struct Case {
        const char* section;
        const char* key;
        std::string text;
        const char* tab;
        std::string message;
        bool marked;
    };
    const std::string missing = (fs::temp_directory_path() / "qv-no-such-folder-xyz").string();
    const Case cases[] = {
        {"drafting", "grid_spacing", "0", "drafting", "Grid spacing must be a number greater than zero.", true},
        {"drafting", "grid_spacing", "-1", "drafting", "Grid spacing must be a number greater than zero.", true},
        {"drafting", "grid_spacing", "abc", "drafting", "Grid spacing must be a number greater than zero.", true},
        {"drafting", "grid_spacing", "", "drafting", "Grid spacing must be a number greater than zero.", true},
        {"canvas", "member", "#12", "appearance", "Members: use the format #RRGGBB.", true},
        {"diagrams", "moment_neg", "#1234567", "appearance", "Bending moment (\u2212): use the format #RRGGBB.", true},
        {"export", "folder", missing, "export",
         "The export folder does not exist. Choose another folder or clear it.", true},
        {"export", "paper", "A5", "export", "Choose a paper size from the list.", false},
        {"export", "footer_center", std::string(91, 'x'), "export", "Footer text is limited to 90 characters.", true},
    };
    for (const Case& c : cases) {
        p.refresh();
        select_tab(p, "general");
        call({"focus", "."});
        p.var(c.section, c.key).set(c.text);
        click(p.save_button());
        EXPECT_EQ(status(p), c.message) << c.key << " " << c.text;
        EXPECT_EQ(cget(p.status(), "-foreground"), st::pal::ERROR);
        EXPECT_EQ(selected_tab(p), tab(p, c.tab)) << c.key;
        if (c.marked) {
            const tk::Widget e = *p.entry(c.section, c.key);
            EXPECT_EQ(cget(e, "-highlightbackground"), st::pal::ERROR) << c.key;
            EXPECT_EQ(call({"focus"}).str(), e.path()) << c.key;
        }
        EXPECT_EQ(p.var(c.section, c.key).get(), c.text);  // the form keeps it
        EXPECT_EQ(fs::exists(file), existed) << "nothing written for " << c.key;
    }
    // Several problems: the first in the store's order, then the next.
    p.refresh();
    p.var("drafting", "grid_spacing").set("abc");
    p.var("canvas", "grid").set("nope");
    click(p.save_button());
    EXPECT_EQ(status(p), "Grid lines: use the format #RRGGBB.");
    p.var("canvas", "grid").set("#101010");
    click(p.save_button());
    EXPECT_EQ(status(p), "Grid spacing must be a number greater than zero.");
    // The mark goes at the next save.
    EXPECT_EQ(cget(*p.entry("canvas", "grid"), "-highlightbackground"), "#94a3b8");
    EXPECT_EQ(fs::exists(file), existed);
}

TEST_F(SettingsTest, UnsavedNoticeRestoreAndRefresh) {
    st::SettingsPage& p = open();
    // Upper case of the saved colour, and an invalid colour where the saved one is the default: no change.
    p.var("canvas", "member").set("#EAB308");
    EXPECT_EQ(status(p), "");
    p.var("canvas", "member").set("#EAB3");
    EXPECT_EQ(status(p), "");
    EXPECT_EQ(cget(*p.swatch("canvas", "member"), "-background"), st::pal::CARD);  // blank swatch
    p.var("canvas", "member").set(" #AbCdEf ");
    EXPECT_EQ(status(p), st::UNSAVED_NOTICE);
    EXPECT_EQ(cget(*p.swatch("canvas", "member"), "-background"), "#AbCdEf");
    EXPECT_EQ(p.col("canvas", "member"), "#AbCdEf");
    // Saving writes lower case and shows it.
    EXPECT_TRUE(p.save());
    EXPECT_EQ(prefs::load().get("canvas").get("member").as_text(), "#abcdef");
    EXPECT_EQ(p.var("canvas", "member").get(), "#abcdef");
    EXPECT_EQ(window->view.member_color, "#abcdef");
    // Restore defaults only refills the form.
    p.var("export", "footer_left").set("My school");
    p.restore_defaults();
    EXPECT_EQ(status(p), st::DEFAULTS_NOTICE);
    EXPECT_EQ(p.var("canvas", "member").get(), "#eab308");
    EXPECT_EQ(p.var("export", "footer_left").get(), "Quorvane");
    EXPECT_EQ(prefs::load().get("canvas").get("member").as_text(), "#abcdef");
    // Showing the page again brings the saved values back and drops edits.
    window->installed.show_drafting_workspace();
    EXPECT_TRUE(window->installed.show_settings_workspace());
    EXPECT_EQ(st::settings_page(*window), &p);
    EXPECT_EQ(p.var("canvas", "member").get(), "#abcdef");
    EXPECT_EQ(status(p), "");
    // Clear empties the folder field like typing.
    p.var("export", "folder").set(fs::temp_directory_path().string());
    ASSERT_TRUE(p.save());
    select_tab(p, "export");
    click(*p.button("Clear"));
    EXPECT_EQ(p.var("export", "folder").get(), "");
    EXPECT_EQ(status(p), st::UNSAVED_NOTICE);
}

TEST_F(SettingsTest, ProjectTitleIsStoredWithOneBlank) {
    st::SettingsPage& p = open();
    select_tab(p, "export");
    type(*p.entry("project", "title"), "  my   beam  ");
    EXPECT_EQ(status(p), st::UNSAVED_NOTICE);
    click(p.save_button());
    EXPECT_EQ(window->project.project_title_or_default(), "my beam");
    EXPECT_EQ(status(p), std::string(st::SAVED_NOTICE) + std::string(st::TITLE_NOTICE));
    EXPECT_EQ(p.project_title().get(), "my beam");
    // The window title names the project by its new title.
    EXPECT_NE(call({"wm", "title", "."}).str().find("my beam"), std::string::npos);
    // Only inner blanks differ: a notice, but nothing new is stored.
    p.project_title().set("my  beam");
    EXPECT_EQ(status(p), st::UNSAVED_NOTICE);
    EXPECT_TRUE(p.save());
    EXPECT_EQ(status(p), st::SAVED_NOTICE);
    EXPECT_EQ(p.project_title().get(), "my beam");
}

// Settings are no project content: of what the page saves, only the
// display units are kept in the project file (with the title, above), so
// only they give an empty untitled project unsaved changes.
TEST_F(SettingsTest, OnlyTheDisplayUnitsOfTheSettingsChangeTheProject) {
    st::SettingsPage& p = open();
    namespace io = app::project_io;
    io::mark_clean(*window);
    struct Case {
        std::string section, key, value;
        bool dirty;
    };
    const std::vector<Case> cases = {
        {"canvas", "member", "#123456", false},       {"diagrams", "moment_pos", "#654321", false},
        {"drafting", "grid_spacing", "0.5", false},   {"drafting", "snap", "1", false},
        {"drafting", "crosshair_dashed", "1", false}, {"export", "footer_left", "My school", false},
        {"export", "quiz_solution", "0", false},      {"general", "practice_first", "1", false},
        {"general", "units", "EN", true},             {"general", "units", "SI", false},
    };
    for (const Case& c : cases) {
        p.var(c.section, c.key).set(c.value);
        ASSERT_TRUE(p.save()) << c.section << "." << c.key;
        EXPECT_EQ(io::is_dirty(*window), c.dirty) << c.section << "." << c.key << " = " << c.value;
    }
}

TEST_F(SettingsTest, WriteFailureKeepsTheForm) {
    st::SettingsPage& p = open();
    const fs::path file = prefs::detail::settings_path();
    fs::remove(file);
    fs::create_directories(file / "blocker");  // a folder where the file goes: the rename fails
    p.var("export", "footer_left").set("Kept");
    EXPECT_FALSE(p.save());
    EXPECT_EQ(status(p).rfind(st::SAVE_FAILED, 0), 0u) << status(p);
    EXPECT_GT(status(p).size(), st::SAVE_FAILED.size());
    EXPECT_EQ(cget(p.status(), "-foreground"), st::pal::ERROR);
    EXPECT_EQ(p.var("export", "footer_left").get(), "Kept");
    fs::remove_all(file);
}

TEST_F(SettingsTest, FolderButtonsUseTheirSeams) {
    st::SettingsPage& p = open();
    std::vector<std::optional<std::string>> asked;
    std::optional<std::string> answer;
    p.choose_directory = [&](const std::optional<std::string>& initial) {
        asked.push_back(initial);
        return answer;
    };
    std::vector<std::vector<std::string>> launched;
    platform::os::set_launcher_for_tests([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    select_tab(p, "export");
    click(*p.button("Browse\u2026"));  // empty field: the home folder, cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], platform::os::home_dir().string());
    EXPECT_EQ(p.var("export", "folder").get(), "");
    p.var("export", "folder").set("/no/such/folder");
    click(*p.button("Browse\u2026"));
    EXPECT_FALSE(asked.at(1).has_value());
    const fs::path tmp = fs::temp_directory_path();
    answer = (tmp / "x" / ".." / ".").string();
    click(*p.button("Browse\u2026"));
    EXPECT_EQ(fs::path(p.var("export", "folder").get()), (tmp / "").lexically_normal());
    // Open: nothing for a missing folder, the absolute folder otherwise.
    p.var("export", "folder").set("/no/such/folder");
    click(*p.button("Open"));
    EXPECT_TRUE(launched.empty());
    p.var("export", "folder").set("  " + tmp.string() + "  ");
    click(*p.button("Open"));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", fs::canonical(tmp).string()}));
}

TEST_F(SettingsTest, SwatchPicksThroughTheChooser) {
    st::SettingsPage& p = open();
    std::vector<std::pair<std::optional<std::string>, std::string>> asked;
    std::optional<std::string> answer;
    p.choose_colour = [&](const std::optional<std::string>& initial, const std::string& title) {
        asked.emplace_back(initial, title);
        return answer;
    };
    select_tab(p, "appearance");
    p.var("diagrams", "deflected").set("  #ABCDEF ");
    click(*p.swatch("diagrams", "deflected"));  // cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "#ABCDEF");
    EXPECT_EQ(asked[0].second, "Deflected shape");
    EXPECT_EQ(p.var("diagrams", "deflected").get(), "  #ABCDEF ");
    answer = "#ABCDEF";
    click(*p.swatch("diagrams", "deflected"));
    EXPECT_EQ(p.var("diagrams", "deflected").get(), "#abcdef");
    p.var("diagrams", "deflected").set("#12");
    click(*p.swatch("diagrams", "deflected"));
    EXPECT_FALSE(asked.back().first.has_value());
}

TEST_F(SettingsTest, PreviewsFollowTheForm) {
    st::SettingsPage& p = open();
    select_tab(p, "appearance");
    interp->update();
    EXPECT_EQ(call({p.diagram_preview(), "find", "all"}).as_list().size(), 58u);
    auto crosshair_dash = [&] {
        const auto items = call({p.canvas_preview(), "find", "all"}).as_strings();
        return call({p.canvas_preview(), "itemcget", items.back(), "-dash"}).str();
    };
    EXPECT_EQ(crosshair_dash(), "");
    select_tab(p, "drafting");
    for (const std::string& w : test_support::descendants(*interp, tab(p, "drafting"))) {
        if (call({"winfo", "class", tk::Widget(w)}).str() == "Checkbutton" &&
            cget(tk::Widget(w), "-text") == "Use dashed crosshair guide lines")
            click(tk::Widget(w));
    }
    EXPECT_EQ(p.var("drafting", "crosshair_dashed").get(), "1");
    EXPECT_EQ(crosshair_dash(), "4 3");
    p.var("canvas", "background").set("#123456");
    EXPECT_EQ(cget(p.canvas_preview(), "-background"), "#123456");
    // The footer preview.
    const auto pv = p.footer_preview();
    p.var("export", "footer_center").set("  Centre  text ");
    EXPECT_EQ(cget(pv[1], "-text"), "Centre  text");
    EXPECT_EQ(cget(pv[2], "-text"), "Page 1 of 3");
    p.var("export", "page_numbers").set(false);
    EXPECT_EQ(cget(pv[2], "-text"), "");
}

TEST_F(SettingsTest, WheelScrollsOnlyWhilePointerIsOverTheTab) {
    st::SettingsPage& p = open();
    ASSERT_TRUE(test_support::resize_window(*interp, tk::Widget("."), 1300, 560));
    select_tab(p, "appearance");
    const tk::Widget body(p.tab_bodies()[3].second);
    const tk::Widget canvas(call({"winfo", "parent", body}).str());
    const tk::Widget holder(call({"winfo", "parent", canvas}).str());
    ASSERT_TRUE(test_support::wait_for_size(*interp, canvas));
    interp->update();
    auto top = [&] { return call({canvas, "yview"}).as_doubles().at(0); };
    ASSERT_GT(call({"winfo", "reqheight", body}).as_int(), call({"winfo", "height", canvas}).as_int());
    call({"event", "generate", holder, "<Enter>"});
    call({"event", "generate", *p.entry("canvas", "grid"), "<MouseWheel>", "-delta", -240});
    interp->update();
    const double one_down = top();
    EXPECT_GT(one_down, 0.0);
    call({"event", "generate", *p.entry("canvas", "grid"), "<MouseWheel>", "-delta", -30});
    interp->update();
    EXPECT_GT(top(), one_down);
    call({"event", "generate", body, "<MouseWheel>", "-delta", 120});
    call({"event", "generate", body, "<MouseWheel>", "-delta", 240});
    interp->update();
    EXPECT_DOUBLE_EQ(top(), 0.0);
    call({"event", "generate", holder, "<Leave>"});
    EXPECT_EQ(call({"bind", "all", "<MouseWheel>"}).str(), "");
    call({"event", "generate", body, "<MouseWheel>", "-delta", -120});
    interp->update();
    EXPECT_DOUBLE_EQ(top(), 0.0);
}

TEST_F(SettingsTest, CheckForUpdatesGoesToItsHook) {
    int checks = 0;
    st::SettingsPage& p = open([&](app::Hooks& h) { h.update.check_for_updates = [&](QuorvaneApp&) { ++checks; }; });
    click(*p.button("Check for updates"));
    EXPECT_EQ(checks, 1);
}

TEST_F(SettingsTest, BuildingAgainReplacesThePage) {
    st::SettingsPage& first = open();
    const tk::Widget container = window->workspace.frames->settings_workspace;
    const auto children = call({"winfo", "children", container}).as_strings().size();
    st::SettingsPage& second = st::build_page(*window, container);
    EXPECT_NE(&first, &second);
    EXPECT_EQ(st::settings_page(*window), &second);
    EXPECT_EQ(call({"winfo", "children", container}).as_strings().size(), children);
    second.var("drafting", "snap").set(true);
    EXPECT_EQ(status(second), st::UNSAVED_NOTICE);
}

TEST_F(SettingsTest, Screenshots) {
    if (test_support::shot_dir() == nullptr) GTEST_SKIP() << "QUORVANE_SHOT_DIR not set";
    st::SettingsPage& p = open();
    for (const char* key : {"general", "export", "drafting", "appearance"}) {
        select_tab(p, key);
        test_support::screenshot(*interp, std::string("settings-") + key, 200);
    }
    // The lower halves: the footer preview and the diagram preview.
    for (const auto& [index, key] : {std::pair{1, "export"}, std::pair{3, "appearance"}}) {
        select_tab(p, key);
        const tk::Widget canvas(call({"winfo", "parent", p.tab_bodies()[index].second}).str());
        call({canvas, "yview", "moveto", 1.0});
        test_support::screenshot(*interp, std::string("settings-") + key + "-lower", 200);
    }
    p.var("drafting", "grid_spacing").set("abc");
    p.save();
    test_support::screenshot(*interp, "settings-refused", 200);
}

}  // namespace
