#include "style/workspace_switch_tk.hpp"

#include "core/json.hpp"
#include "draw/view_tk.hpp"
#include "style/chrome_layout.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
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

// A workspace packed as the workspace builder packs it: the sidebar (140
// wide, propagation off) with its strip, heading, switches, a divider, the
// run buttons and a filler; then the workspace container with the canvas
// and the unpacked workspaces.
void fixture_workspace(QuorvaneApp& a) {
    tk::Interp& t = a.tk;
    app::WorkspaceFrames f;
    f.main = a.root.child("main");
    t.call({"ttk::frame", f.main});
    t.call({"pack", f.main, "-fill", "both", "-expand", 1});
    f.sidebar = f.main.child("sidebar");
    t.call({"frame", f.sidebar, "-width", 140, "-background", ss::SIDEBAR_BG, "-highlightthickness", 1,
            "-highlightbackground", "#aeb4bb"});
    t.call({"pack", f.sidebar, "-side", "left", "-fill", "y"});
    t.call({"pack", "propagate", f.sidebar, 0});
    f.canvas_frame = f.main.child("canvas_frame");
    t.call({"ttk::frame", f.canvas_frame});
    t.call({"pack", f.canvas_frame, "-side", "left", "-fill", "both", "-expand", 1});
    const tk::Widget canvas = f.canvas_frame.child("canvas");
    t.call({"canvas", canvas, "-background", "#0f1115", "-highlightthickness", 0});
    t.call({"pack", canvas, "-fill", "both", "-expand", 1});
    a.canvas = canvas;
    f.analysis_workspace = f.canvas_frame.child("analysis");
    t.call({"frame", f.analysis_workspace, "-background", "#d6d3d1"});
    f.help_workspace = f.canvas_frame.child("help");
    t.call({"frame", f.help_workspace, "-background", "#f1f5f9"});
    f.settings_workspace = f.canvas_frame.child("settings");
    t.call({"frame", f.settings_workspace, "-background", "#f1f5f9"});
    f.live_pattern_menu = f.canvas_frame.child("live_menu");
    t.call({"frame", f.live_pattern_menu, "-height", 24, "-background", "#fde68a"});
    f.rail_top = f.sidebar.child("rail_top");
    t.call({"frame", f.rail_top, "-height", 22, "-background", "#eef0f2", "-highlightthickness", 1,
            "-highlightbackground", "#c1c6cb"});
    t.call({"pack", f.rail_top, "-fill", "x"});
    f.rail_toggle = f.rail_top.child("toggle");
    t.call({"label", f.rail_toggle, "-text", "\u00ab", "-background", "#eef0f2", "-foreground", "#4b5563"});
    t.call({"pack", f.rail_toggle, "-anchor", "w", "-padx", 8});
    f.drafting_options = f.sidebar.child("options");
    a.workspace.frames = f;
    ss::sidebar_heading(a, "Show on drawing", {10, 4});
    t.call({"frame", f.drafting_options, "-background", ss::SIDEBAR_BG});
    t.call({"pack", f.drafting_options, "-fill", "x", "-padx", 9, "-pady", tk::Obj::list({0, 3})});
    ss::build_drafting_switches(a);
    ss::sidebar_divider(a, 8);
    const tk::Widget run = f.sidebar.child("run");
    t.call({"frame", run, "-background", ss::SIDEBAR_BG});
    t.call({"pack", run, "-fill", "x", "-padx", 9});
    t.call({"ttk::button", run.child("go"), "-text", "Run analysis"});
    t.call({"pack", run.child("go"), "-fill", "x"});
    const tk::Widget filler = f.sidebar.child("filler");
    t.call({"frame", filler, "-background", ss::SIDEBAR_BG});
    t.call({"pack", filler, "-fill", "both", "-expand", 1});
    ss::install_workspace_switches(a);
    const tk::Widget status = a.root.child("status");
    a.status_var = t.var("");
    t.call({"label", status, "-textvariable", *a.status_var});
    t.call({"pack", status, "-side", "bottom", "-fill", "x", "-before", f.main});
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        window.reset();
        interp.reset();
    }
    QuorvaneApp& build(const std::function<void(app::Hooks&)>& adjust = {}) {
        app::Hooks hooks = app::standard_hooks();
        ss::install_chrome_hooks(hooks);
        hooks.workspace.build_workspace = fixture_workspace;
        hooks.analysis.open_results_view = [this](QuorvaneApp& a, std::optional<tk::Widget> parent) {
            ++views_built;
            if (fail_view) throw std::runtime_error("view failed");
            const tk::Widget label = a.tk.unique_child(*parent, "view");
            a.tk.call({"label", label, "-text", "worked solution"});
            a.tk.call({"pack", label});
        };
        if (adjust) adjust(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        return *window;
    }
    const app::WorkspaceFrames& f() { return *window->workspace.frames; }
    bool shown(const tk::Widget& w) { return !interp->call({"winfo", "manager", w}).str().empty(); }
    void give_result(std::uint64_t run) {
        window->analysis.analysis_result = results::AnalysisRecord{true, true, run, "Analysis complete"};
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    int views_built = 0;
    bool fail_view = false;
};

}  // namespace

TEST_F(WorkspaceTest, AnalysisKeepsItsViewUntilTheResultOrTheLateralCasesChange) {
    QuorvaneApp& a = build();
    // Nothing to show: false, nothing changed.
    EXPECT_FALSE(ss::show_analysis_workspace(a));
    EXPECT_TRUE(shown(*a.canvas));
    EXPECT_TRUE(shown(f().sidebar));
    // Cases under other names or with empty records do not count.
    a.loads.lateral_load_cases = core::json::parse(R"({"snow": {"x": 1}, "wind": {}})");
    EXPECT_FALSE(ss::show_analysis_workspace(a));

    give_result(7);
    EXPECT_TRUE(ss::show_analysis_workspace(a));
    EXPECT_EQ(views_built, 1);
    EXPECT_TRUE(shown(f().analysis_workspace));
    EXPECT_FALSE(shown(*a.canvas));
    EXPECT_FALSE(shown(f().sidebar));
    EXPECT_TRUE(a.analysis.analysis_workspace_active);
    ss::show_drafting_workspace(a);
    EXPECT_TRUE(ss::show_analysis_workspace(a));
    EXPECT_EQ(views_built, 1);  // the same run and cases: re-packed only
    a.loads.lateral_load_cases = core::json::parse(R"({"snow": {"x": 2}, "wind": {}})");
    EXPECT_TRUE(ss::show_analysis_workspace(a));
    EXPECT_EQ(views_built, 1);  // the changes do not count
    a.loads.lateral_load_cases = core::json::parse(R"({"seismic": {"V": 25}})");
    EXPECT_TRUE(ss::show_analysis_workspace(a));
    EXPECT_EQ(views_built, 2);
    give_result(8);
    EXPECT_TRUE(ss::show_analysis_workspace(a));
    EXPECT_EQ(views_built, 3);
    EXPECT_EQ(interp->call({"winfo", "children", f().analysis_workspace}).as_strings().size(), 1u);

    // A failing view clears the token and gives the sidebar back; the next
    // entry retries.
    give_result(9);
    fail_view = true;
    EXPECT_FALSE(ss::show_analysis_workspace(a));
    EXPECT_FALSE(a.workspace.result_token.has_value());
    EXPECT_TRUE(shown(f().sidebar));
    fail_view = false;
    EXPECT_TRUE(ss::show_analysis_workspace(a));
    EXPECT_EQ(views_built, 5);
}

TEST_F(WorkspaceTest, LivePatternMenuComesBackOnlyAsRecordedAtTheLastAnalysisEntry) {
    QuorvaneApp& a = build();
    give_result(1);
    interp->call({"pack", f().live_pattern_menu, "-fill", "x", "-before", *a.canvas});
    ASSERT_TRUE(ss::show_analysis_workspace(a));
    EXPECT_FALSE(shown(f().live_pattern_menu));
    ss::show_drafting_workspace(a);
    EXPECT_TRUE(shown(f().live_pattern_menu));
    // Above the canvas.
    EXPECT_EQ(interp->call({"pack", "slaves", f().canvas_frame}).as_strings().front(), f().live_pattern_menu.path());
    // Settings, then drafting: by the same record.
    ss::show_settings_workspace(a);
    EXPECT_FALSE(shown(f().live_pattern_menu));
    ss::show_drafting_workspace(a);
    EXPECT_TRUE(shown(f().live_pattern_menu));
    // Entering analysis twice records the menu hidden.
    ASSERT_TRUE(ss::show_analysis_workspace(a));
    ASSERT_TRUE(ss::show_analysis_workspace(a));
    ss::show_drafting_workspace(a);
    EXPECT_FALSE(shown(f().live_pattern_menu));
}

TEST_F(WorkspaceTest, SettingsIsBuiltOnceThenRefreshedAndStagesPickTheirWorkspace) {
    int built = 0, refreshed = 0;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.chrome.build_settings_page = [&](QuorvaneApp&, const tk::Widget&, const ss::Helpers&) { ++built; };
        h.chrome.refresh_settings_page = [&](QuorvaneApp&) { ++refreshed; };
    });
    a.chrome.show_ribbon_tab("Settings");
    EXPECT_TRUE(shown(f().settings_workspace));
    EXPECT_FALSE(shown(*a.canvas));
    EXPECT_FALSE(shown(f().sidebar));
    a.chrome.show_ribbon_tab("Geometry");
    EXPECT_TRUE(shown(*a.canvas));
    EXPECT_TRUE(shown(f().sidebar));
    EXPECT_FALSE(shown(f().settings_workspace));
    a.chrome.show_ribbon_tab("Settings");
    EXPECT_EQ(built, 1);
    EXPECT_EQ(refreshed, 1);
    test_support::screenshot(*interp, "workspace_settings", 100);
    // Analysis with nothing to show falls back to drafting.
    a.chrome.show_ribbon_tab("Analysis and Design");
    EXPECT_TRUE(shown(*a.canvas));
    EXPECT_FALSE(a.analysis.analysis_workspace_active);
    give_result(3);
    a.chrome.show_ribbon_tab("Analysis and Design");
    EXPECT_TRUE(shown(f().analysis_workspace));
    EXPECT_TRUE(a.analysis.analysis_workspace_active);
}

TEST_F(WorkspaceTest, RailFoldsAndUnfoldsKeepingPackOrderAndOptions) {
    QuorvaneApp& a = build();
    const tk::Widget sidebar = f().sidebar;
    auto slaves = [&] { return interp->call({"pack", "slaves", sidebar}).as_strings(); };
    auto info = [&](const std::string& w) {
        std::vector<std::string> out;
        for (const auto& o : interp->call({"pack", "info", tk::Widget(w)}).as_strings()) out.push_back(o);
        return out;
    };
    const std::vector<std::string> before = slaves();
    std::vector<std::vector<std::string>> infos;
    for (const auto& w : before) infos.push_back(info(w));
    ss::set_drafting_sidebar_collapsed(a, false);  // already open: nothing
    EXPECT_EQ(interp->call({sidebar, "cget", "-width"}).as_int(), 140);

    // A click on the strip (not on the arrow) folds it.
    interp->call({"event", "generate", f().rail_top, "<Button-1>", "-x", 100, "-y", 5});
    interp->update();
    EXPECT_TRUE(a.workspace.rail_collapsed);
    EXPECT_EQ(slaves(), std::vector<std::string>{f().rail_top.path()});
    EXPECT_EQ(interp->call({sidebar, "cget", "-width"}).as_int(), 26);
    EXPECT_EQ(interp->call({f().rail_toggle, "cget", "-text"}).str(), "\u00bb");
    test_support::screenshot(*interp, "workspace_rail_folded", 100);
    // Hidden and shown again by the workspaces, it stays folded.
    give_result(1);
    ASSERT_TRUE(ss::show_analysis_workspace(a));
    ss::show_drafting_workspace(a);
    EXPECT_TRUE(a.workspace.rail_collapsed);
    EXPECT_EQ(interp->call({"pack", "slaves", f().main}).as_strings().front(), sidebar.path());

    interp->call({"event", "generate", f().rail_toggle, "<Button-1>", "-x", 3, "-y", 3});
    interp->update();
    EXPECT_FALSE(a.workspace.rail_collapsed);
    EXPECT_EQ(slaves(), before);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(info(before[i]), infos[i]) << before[i];
    EXPECT_EQ(interp->call({sidebar, "cget", "-width"}).as_int(), 140);
    EXPECT_EQ(interp->call({f().rail_toggle, "cget", "-text"}).str(), "\u00ab");
}

TEST_F(WorkspaceTest, SwitchClicksApplyOutsideWritesOnlyRepaint) {
    std::vector<bool> snaps;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.view.toggle_snap = [&](QuorvaneApp& w, std::optional<bool> on) {
            snaps.push_back(*on);
            w.view.snap_enabled = *on;
            w.installed.snap_var->set(*on);
        };
    });
    test_support::screenshot(*interp, "workspace_switches", 100);
    ASSERT_NE(a.installed.snap_var, nullptr);
    // Rows in order; the grid row is the third.
    const auto rows = interp->call({"pack", "slaves", f().drafting_options}).as_strings();
    ASSERT_EQ(rows.size(), 5u);
    auto label_of = [&](const std::string& row) {
        return interp->call({tk::Widget(row + ".label"), "cget", "-text"}).str();
    };
    EXPECT_EQ(label_of(rows[0]), "Joint names");
    EXPECT_EQ(label_of(rows[4]), "Snap to grid");
    auto thumb_is_blue = [&](const std::string& row) {
        // The picture's pixel left of the thumb's centre: the blue track when on.
        const std::string image = interp->call({tk::Widget(row + ".control"), "itemcget", "switch", "-image"}).str();
        const auto rgb = interp->call({image, "get", 12, 8}).as_ints();
        return rgb.at(2) > 150 && rgb.at(0) < 80;
    };
    EXPECT_TRUE(thumb_is_blue(rows[2]));   // grid on
    EXPECT_FALSE(thumb_is_blue(rows[4]));  // snap off

    // A click on the grid switch flips the setting and the picture.
    interp->call({"event", "generate", tk::Widget(rows[2] + ".control"), "<Button-1>", "-x", 5, "-y", 5});
    interp->update();
    EXPECT_FALSE(a.view.grid_visible);
    EXPECT_FALSE(thumb_is_blue(rows[2]));
    // The label does not react.
    interp->call({"event", "generate", tk::Widget(rows[2] + ".label"), "<Button-1>", "-x", 2, "-y", 2});
    interp->update();
    EXPECT_FALSE(a.view.grid_visible);

    // Snap by its switch goes through the snap operation.
    interp->call({"event", "generate", tk::Widget(rows[4] + ".control"), "<Button-1>", "-x", 5, "-y", 5});
    interp->update();
    EXPECT_EQ(snaps, std::vector<bool>{true});
    EXPECT_TRUE(thumb_is_blue(rows[4]));
    // An outside write (F8's way) repaints without calling the operation.
    a.installed.snap_var->set(false);
    interp->update();
    EXPECT_FALSE(thumb_is_blue(rows[4]));
    EXPECT_EQ(snaps, std::vector<bool>{true});

    // Dimensions without its operation: the switch flips, the status says so.
    interp->call({"event", "generate", tk::Widget(rows[3] + ".control"), "<Button-1>", "-x", 5, "-y", 5});
    interp->update();
    EXPECT_EQ(a.status_var->get(), "Not implemented");
    // Joint names off keeps the letter names on.
    interp->call({"event", "generate", tk::Widget(rows[0] + ".control"), "<Button-1>", "-x", 5, "-y", 5});
    interp->update();
    EXPECT_FALSE(a.view.show_node_labels);
    EXPECT_TRUE(a.view.letter_labels.value_or(false));
}

// The name switches show the names as they are, whichever way they were
// changed: the keys, the View ribbon's boxes or the switches themselves.
TEST_F(WorkspaceTest, NameSwitchesShowTheStateWhateverChangedIt) {
    QuorvaneApp& a = build([](app::Hooks& h) { draw::install_draw_hooks(h); });
    const tk::Widget labels(".labels");
    interp->call({"toplevel", labels});
    style::ribbons::populate_view(a, labels, ss::HELPERS);
    interp->update();
    const auto rows = interp->call({"pack", "slaves", f().drafting_options}).as_strings();
    ASSERT_EQ(rows.size(), 5u);
    const tk::Widget joints(rows[0] + ".control"), members(rows[1] + ".control");
    // On when the picture's track left of the thumb is blue.
    auto on = [&](const tk::Widget& control) {
        const std::string image = interp->call({control, "itemcget", "switch", "-image"}).str();
        const auto rgb = interp->call({image, "get", 12, 8}).as_ints();
        return rgb.at(2) > 150 && rgb.at(0) < 80;
    };
    auto ribbon = [&](const std::string& text) {
        for (const std::string& child : interp->call({"winfo", "children", labels}).as_strings()) {
            for (const std::string& box : test_support::descendants(*interp, child)) {
                const tk::Widget w(box);
                if (interp->call({"winfo", "class", w}).str() != "TCheckbutton") continue;
                if (interp->call({w, "cget", "-text"}).str() != text) continue;
                const std::string var = interp->call({w, "cget", "-variable"}).str();
                return std::make_pair(w, tk::Obj(interp->call({"set", var})).as_bool());
            }
        }
        ADD_FAILURE() << "no box " << text;
        return std::make_pair(tk::Widget("."), false);
    };
    auto click = [&](const tk::Widget& control) {
        interp->call({"event", "generate", control, "<Button-1>", "-x", 5, "-y", 5});
        interp->update();
    };
    auto keys = [&](const char* sequence) { test_support::key_on(*interp, *a.canvas, sequence); };
    ASSERT_TRUE(a.view.show_node_labels);
    ASSERT_TRUE(on(joints));
    ASSERT_TRUE(ribbon("Node labels").second);

    struct Step {
        const char* how;
        std::function<void()> act;
        bool joints, members;
    };
    const Step steps[] = {
        {"Ctrl+Alt+N", [&] { keys("<Control-Alt-n>"); }, false, false},
        {"Ctrl+Alt+M", [&] { keys("<Control-Alt-m>"); }, false, true},
        {"ribbon Node labels", [&] { interp->call({ribbon("Node labels").first, "invoke"}); }, true, true},
        {"Member names switch", [&] { click(members); }, true, false},
        {"Ctrl+Alt+N again", [&] { keys("<Control-Alt-n>"); }, false, false},
        {"Joint names switch", [&] { click(joints); }, true, false},
        {"ribbon Member labels", [&] { interp->call({ribbon("Member labels").first, "invoke"}); }, true, true},
    };
    for (const Step& step : steps) {
        step.act();
        interp->update();
        EXPECT_EQ(a.view.show_node_labels, step.joints) << step.how;
        EXPECT_EQ(a.view.show_member_labels, step.members) << step.how;
        EXPECT_EQ(on(joints), step.joints) << step.how;
        EXPECT_EQ(on(members), step.members) << step.how;
        EXPECT_EQ(ribbon("Node labels").second, step.joints) << step.how;
        EXPECT_EQ(ribbon("Member labels").second, step.members) << step.how;
    }

    // A switch turns the letter names on: the ribbon's box says so.
    interp->call({ribbon("Letters (A, B, AB)").first, "invoke"});
    ASSERT_EQ(a.view.letter_labels, false);
    click(joints);
    EXPECT_EQ(a.view.letter_labels, true);
    EXPECT_TRUE(ribbon("Letters (A, B, AB)").second);
}

TEST_F(WorkspaceTest, PanelWidthChangeAndHintRewrap) {
    QuorvaneApp& a = build();
    const tk::Widget panel = a.root.child("panel");
    interp->call({"frame", panel, "-width", 300});
    int done = 0;
    tk::Timer completion;
    ss::animate_right_panel(a.tk, panel, 300, 300, [&] { ++done; }, completion);
    EXPECT_EQ(done, 1);
    ss::animate_right_panel(a.tk, panel, 300, 420, [&] { ++done; }, completion);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(interp->call({panel, "cget", "-width"}).as_int(), 420);
    interp->update();
    EXPECT_EQ(done, 2);

    const tk::Widget box = a.root.child("box");
    interp->call({"toplevel", box});
    const tk::Widget hint = box.child("hint");
    interp->call({"label", hint, "-text", "x", "-wraplength", 330});
    interp->call({"pack", hint});
    ss::bind_load_hint_rewrap(a, box, hint);
    interp->call({"wm", "geometry", box, "150x40"});
    EXPECT_TRUE(pump_until(*interp, [&] { return interp->call({hint, "cget", "-wraplength"}).as_int() == 200; }));
    interp->call({"wm", "geometry", box, "500x40"});
    EXPECT_TRUE(pump_until(*interp, [&] { return interp->call({hint, "cget", "-wraplength"}).as_int() == 492; }));
}

// The switch picture: blue track with a white thumb at the right when on,
// grey with a light thumb at the left when off.
TEST(SwitchPicture, OnAndOffLooks) {
    auto px = [](const std::vector<std::uint8_t>& p, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 31 + static_cast<std::size_t>(x)) * 4;
        return std::vector<int>{p[i], p[i + 1], p[i + 2]};
    };
    const auto on = ss::switch_picture(true);
    const auto off = ss::switch_picture(false);
    ASSERT_EQ(on.size(), 31u * 17u * 4u);
    EXPECT_EQ(px(on, 23, 8), (std::vector<int>{255, 255, 255}));  // thumb
    EXPECT_EQ(px(on, 10, 8), (std::vector<int>{0x17, 0x69, 0xd1}));  // track
    EXPECT_EQ(px(off, 8, 8), (std::vector<int>{0xe5, 0xe7, 0xeb}));
    EXPECT_EQ(px(off, 20, 8), (std::vector<int>{0x9c, 0xa3, 0xaf}));
    EXPECT_EQ(px(on, 0, 0), (std::vector<int>{0xe9, 0xed, 0xf1}));  // sidebar ground at the corner
}
