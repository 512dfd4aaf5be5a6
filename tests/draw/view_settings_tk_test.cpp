// The canvas settings and the drafting sidebar's read-outs on the real main
// window: the Grid and Dimension Settings dialog (its checks in order, what
// Apply sets and saves), F8 and the snap and dimension switches with every
// control that shows them, the dimension colour, the Crosshair Settings
// dialog, the selection inspector and the structure-type line as the render
// pass and the settled view refresh bring them up to date.
// With QUORVANE_SHOT_DIR set, also writes screenshots of both dialogs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "draw/view_settings_tk.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "style/workspace_switch_tk.hpp"
#include "support/gui.hpp"
#include "utils/preferences.hpp"

namespace tk = platform::tk;
namespace prefs = utils::preferences;
using app::QuorvaneApp;
using test_support::pump_until;
using ui_tk::TechnicalDialog;

namespace {

// What the test's workspace makes besides the stand-in's canvas and status
// line: the sidebar's real switch rows and read-out variables, the ribbon's
// two switch variables and the status bar's snap indicator.
struct Controls {
    tk::Var ribbon_snap;
    tk::Var ribbon_dimensions;
};

class ViewSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        logic::reset_stores();
    }
    void TearDown() override {
        window.reset();
        controls.reset();
        interp.reset();
        logic::reset_stores();
    }

    QuorvaneApp& build() {
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        // Count the snap operation's calls, to see that no control's
        // variable runs it again.
        hooks.view.toggle_snap = [this, inner = hooks.view.toggle_snap](QuorvaneApp& a, std::optional<bool> on) {
            ++snap_calls;
            inner(a, on);
        };
        hooks.workspace.build_workspace = [this](QuorvaneApp& a) { workspace(a); };
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1200x760+0+0"});
        interp->update();
        EXPECT_TRUE(test_support::resize_window(*interp, tk::Widget("."), 1200, 760));
        EXPECT_TRUE(test_support::wait_for_size(*interp, *window->canvas));
        EXPECT_TRUE(test_support::wait_until(*interp, "the canvas's first redraw",
                                             [&] { return !draw::view_redraw_pending(*window); }));
        return *window;
    }

    void workspace(QuorvaneApp& a) {
        app::standin::build_workspace(a);
        tk::Interp& t = a.tk;
        app::WorkspaceFrames f;
        f.sidebar = a.root.child("sidebar");
        t.call({"frame", f.sidebar, "-background", style::style::SIDEBAR_BG});
        t.call({"pack", f.sidebar, "-side", "left", "-fill", "y", "-before", a.root.child("workspace")});
        f.drafting_options = f.sidebar.child("options");
        t.call({"frame", f.drafting_options, "-background", style::style::SIDEBAR_BG});
        t.call({"pack", f.drafting_options, "-fill", "x", "-padx", 9});
        a.workspace.frames = f;
        style::style::build_drafting_switches(a);
        a.installed.selection_heading_var = t.var("Selection");
        a.installed.selection_detail_var = t.var("Nothing selected");
        a.installed.structure_type_var = t.var("No structure drawn");
        a.installed.status_snap_var = t.var(a.view.snap_enabled ? "Snap: ON" : "Snap: OFF");
        controls = std::make_unique<Controls>(Controls{t.var(a.view.snap_enabled), t.var(a.view.dimensions_visible)});
        a.installed.ribbon_snap_var = &controls->ribbon_snap;
        a.installed.ribbon_dimension_var = &controls->ribbon_dimensions;
    }

    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    std::string var(const std::optional<tk::Var>& v) const { return v ? v->get() : "<none>"; }

    // The drawn switch of the sidebar row labelled `label`.
    tk::Widget switch_control(const std::string& label) {
        for (const std::string& row : interp->call({"winfo", "children", window->workspace.frames->drafting_options}).as_strings()) {
            const tk::Widget r(row);
            if (interp->call({r.child("label"), "cget", "-text"}).str() == label) return r.child("control");
        }
        ADD_FAILURE() << "no switch " << label;
        return tk::Widget(".");
    }
    // The picture the switch shows now (a new one at every repaint).
    std::string switch_picture(const std::string& label) {
        const tk::Widget c = switch_control(label);
        const auto items = interp->call({c, "find", "withtag", "switch"}).as_ints();
        if (items.size() != 1) return "<" + std::to_string(items.size()) + " items>";
        return interp->call({c, "itemcget", items[0], "-image"}).str();
    }

    void type(const tk::Widget& entry, const std::string& text) {
        interp->call({entry, "delete", 0, "end"});
        interp->call({entry, "insert", 0, text});
    }
    void apply(TechnicalDialog& d) {
        interp->call({*d.primary_button(), "invoke"});
        interp->update();
    }
    std::vector<tk::Widget> checkboxes(TechnicalDialog& d) {
        std::vector<tk::Widget> out;
        for (const std::string& w : interp->call({"winfo", "children", d.body()}).as_strings()) {
            if (interp->call({"winfo", "class", tk::Widget(w)}).str() == "Checkbutton") out.emplace_back(w);
        }
        return out;
    }
    bool marked(const tk::Widget& entry) {
        return interp->call({entry, "cget", "-highlightbackground"}).str() == ui_tk::ERROR;
    }
    int count(const char* tag) {
        return static_cast<int>(interp->call({*window->canvas, "find", "withtag", tag}).as_ints().size());
    }
    // x of every vertical grid line.
    std::vector<double> grid_xs() {
        std::vector<double> xs;
        for (long long id : interp->call({*window->canvas, "find", "withtag", "grid"}).as_ints()) {
            const auto c = interp->call({*window->canvas, "coords", id}).as_doubles();
            if (c[0] == c[2]) xs.push_back(c[0]);
        }
        return xs;
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<Controls> controls;
    std::unique_ptr<QuorvaneApp> window;
    int snap_calls = 0;
};

}  // namespace

TEST_F(ViewSettingsTest, GridSettingsRefuseBadInputInOrderAndChangeNothing) {
    QuorvaneApp& a = build();
    struct Case {
        const char* spacing;
        const char* grid;
        const char* dimension;
        const char* offset;
        const char* message;
        int marked;  // entry index: spacing, grid colour, dimension colour, offset
    };
    const Case cases[] = {
        {"abc", "#1a1f29", "#7dd3fc", "1", "Grid spacing: enter a valid number.", 0},
        {"nan", "#1a1f29", "#7dd3fc", "1", "Grid spacing: enter a valid number.", 0},
        {"inf", "#1a1f29", "#7dd3fc", "1", "Grid spacing: enter a valid number.", 0},
        {"1e999", "#1a1f29", "#7dd3fc", "1", "Grid spacing: enter a valid number.", 0},
        {"1,000.5", "#1a1f29", "#7dd3fc", "1", "Grid spacing: enter a valid number.", 0},
        // Both numbers are read before either range is checked.
        {"0", "#1a1f29", "#7dd3fc", "x", "Dimension offset: enter a valid number.", 3},
        {"0", "#1a1f29", "#7dd3fc", "1", "Grid spacing must be greater than zero.", 0},
        {"-1", "#1a1f29", "#7dd3fc", "-3", "Grid spacing must be greater than zero.", 0},
        {"2", "#1a1f29", "#7dd3fc", "-0.5", "Dimension offset cannot be negative.", 3},
        {"2", "#abc", "nope", "1", "Grid colour must use the format #RRGGBB.", 1},
        {"2", "abcdef", "#7dd3fc", "1", "Grid colour must use the format #RRGGBB.", 1},
        {"2", "#1a1f29", "7dd3fc", "1", "Dimension colour must use the format #RRGGBB.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spacing) + " | " + c.grid + " | " + c.dimension + " | " + c.offset);
        // Held here: a closed dialog is freed from the event loop.
        const auto keep = draw::open_grid_settings(a).shared_from_this();
        TechnicalDialog& d = *keep;
        ASSERT_EQ(d.entries().size(), 4u);
        type(d.entries()[0], c.spacing);
        type(d.entries()[1], c.grid);
        type(d.entries()[2], c.dimension);
        type(d.entries()[3], c.offset);
        interp->call({checkboxes(d).at(0), "invoke"});  // snapping on
        apply(d);
        EXPECT_EQ(d.error_var().get(), c.message);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(marked(d.entries()[k]), k == c.marked) << "entry " << k;
        EXPECT_FALSE(d.closed());
        // The window and the saved preferences are untouched.
        EXPECT_DOUBLE_EQ(a.view.grid_step_world, 1.0);
        EXPECT_DOUBLE_EQ(a.view.dimension_offset_world, 1.0);
        EXPECT_EQ(a.view.grid_color, "#1a1f29");
        EXPECT_FALSE(a.view.snap_enabled);
        EXPECT_EQ(var(a.installed.status_snap_var), "Snap: OFF");
        const core::Value saved = prefs::load(true);
        EXPECT_DOUBLE_EQ(saved.get("drafting").get("grid_spacing").as_number(), 1.0);
        EXPECT_FALSE(saved.get("drafting").get("snap").as_bool());
        // Cancel closes and changes nothing.
        interp->call({*d.cancel_button(), "invoke"});
        interp->update();
        EXPECT_FALSE(a.view.snap_enabled);
    }
}

TEST_F(ViewSettingsTest, GridSettingsApplySetsSyncsRedrawsAndSaves) {
    QuorvaneApp& a = build();
    a.view.grid_step_world = 0.5;
    // The ribbon's "Grid Settings" command opens it.
    ASSERT_TRUE(a.hooks.ribbon_commands.open_grid_settings);
    a.hooks.ribbon_commands.open_grid_settings(a);
    interp->update();
    const auto shown = test_support::mapped_window_titled(*interp, "Grid and Dimension Settings");
    ASSERT_TRUE(shown);
    ASSERT_NE(a.dialogs().find(shown->path()), nullptr);
    const auto keep = a.dialogs().find(shown->path())->shared_from_this();
    TechnicalDialog& d = *keep;
    // Present values, %g: 0.5 and 1 (not 1.0).
    EXPECT_EQ(interp->call({d.entries()[0], "get"}).str(), "0.5");
    EXPECT_EQ(interp->call({d.entries()[1], "get"}).str(), "#1a1f29");
    EXPECT_EQ(interp->call({d.entries()[2], "get"}).str(), "#7dd3fc");
    EXPECT_EQ(interp->call({d.entries()[3], "get"}).str(), "1");
    // Focus in the spacing with its text selected.
    interp->update();
    EXPECT_EQ(interp->call({"focus"}).str(), d.entries()[0].path());
    EXPECT_TRUE(interp->call({d.entries()[0], "selection", "present"}).as_bool());

    type(d.entries()[0], "2,5");
    type(d.entries()[1], " #ABCDEF ");
    type(d.entries()[2], "#123456");
    type(d.entries()[3], "0");
    interp->call({checkboxes(d).at(0), "invoke"});
    test_support::screenshot(*interp, "grid_and_dimension_settings", 150);
    const std::string before = switch_picture("Snap to grid");
    apply(d);

    EXPECT_EQ(d.error_var().get(), "");
    EXPECT_TRUE(d.closed());
    EXPECT_DOUBLE_EQ(a.view.grid_step_world, 2.5);
    EXPECT_EQ(a.view.grid_color, "#ABCDEF");  // blanks gone, letter case kept
    EXPECT_EQ(a.view.dimension_color, "#123456");
    EXPECT_DOUBLE_EQ(a.view.dimension_offset_world, 0.0);
    EXPECT_TRUE(a.view.snap_enabled);
    // Every snap control shows it; no control ran the snap operation.
    EXPECT_EQ(a.installed.snap_var->get(), "1");
    EXPECT_EQ(controls->ribbon_snap.get(), "1");
    EXPECT_EQ(var(a.installed.status_snap_var), "Snap: ON");
    EXPECT_NE(switch_picture("Snap to grid"), before);
    EXPECT_EQ(snap_calls, 0);
    EXPECT_EQ(status(), "Grid settings applied");
    // The grid came back at 2.5 m x 25 px/m = 62.5 px in the new colour.
    const auto xs = grid_xs();
    ASSERT_GE(xs.size(), 3u);
    EXPECT_NEAR(xs[2] - xs[1], 62.5, 1.0);
    const long long any_line = interp->call({*a.canvas, "find", "withtag", "grid"}).as_ints().front();
    EXPECT_EQ(interp->call({*a.canvas, "itemcget", any_line, "-fill"}).str(), "#ABCDEF");
    // Saved: spacing and snap, both colours in lower case; no offset key.
    const core::Value saved = prefs::load(true);
    EXPECT_DOUBLE_EQ(saved.get("drafting").get("grid_spacing").as_number(), 2.5);
    EXPECT_TRUE(saved.get("drafting").get("snap").as_bool());
    EXPECT_EQ(saved.get("canvas").get("grid").as_text(), "#abcdef");
    EXPECT_EQ(saved.get("canvas").get("dimension").as_text(), "#123456");
    EXPECT_EQ(saved.get("drafting").find("dimension_offset"), nullptr);
}

TEST_F(ViewSettingsTest, F8AndTheSwitchesKeepEveryControlInStep) {
    QuorvaneApp& a = build();
    EXPECT_EQ(var(a.installed.status_snap_var), "Snap: OFF");
    const std::string off_picture = switch_picture("Snap to grid");

    interp->call({"focus", "-force", *a.canvas});
    interp->update();
    interp->call({"event", "generate", *a.canvas, "<F8>"});
    interp->update();
    EXPECT_EQ(snap_calls, 1);  // setting the switch's variable did not call it again
    EXPECT_TRUE(a.view.snap_enabled);
    EXPECT_EQ(a.installed.snap_var->get(), "1");
    EXPECT_EQ(controls->ribbon_snap.get(), "1");
    EXPECT_EQ(var(a.installed.status_snap_var), "Snap: ON");
    EXPECT_EQ(status(), "Snap to grid enabled");
    EXPECT_NE(switch_picture("Snap to grid"), off_picture);

    interp->call({"event", "generate", *a.canvas, "<F8>"});
    interp->update();
    EXPECT_EQ(snap_calls, 2);
    EXPECT_FALSE(a.view.snap_enabled);
    EXPECT_EQ(var(a.installed.status_snap_var), "Snap: OFF");
    EXPECT_EQ(status(), "Snap to grid disabled");

    // Given a state, it sets rather than flips.
    draw::toggle_snap(a, true);
    draw::toggle_snap(a, true);
    EXPECT_TRUE(a.view.snap_enabled);
    EXPECT_EQ(status(), "Snap to grid enabled");
    draw::toggle_snap(a, false);

    // A switch's variable written from outside only repaints the switch.
    snap_calls = 0;
    const std::string before = switch_picture("Snap to grid");
    a.installed.snap_var->set(true);
    interp->update();
    EXPECT_NE(switch_picture("Snap to grid"), before);
    EXPECT_EQ(snap_calls, 0);
    EXPECT_FALSE(a.view.snap_enabled);
    EXPECT_EQ(var(a.installed.status_snap_var), "Snap: OFF");
    EXPECT_EQ(controls->ribbon_snap.get(), "0");

    // A click on the Dimensions switch shows the dimensions and the ribbon follows.
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 0);
    dg.add_node_direct(6, 0);
    dg.append_member_direct(0, 0, 6, 0);
    draw::redraw(a);
    EXPECT_EQ(count("dimension"), 0);
    interp->call({"event", "generate", switch_control("Dimensions"), "<Button-1>", "-x", 5, "-y", 5});
    interp->update();
    EXPECT_TRUE(a.view.dimensions_visible);
    EXPECT_EQ(controls->ribbon_dimensions.get(), "1");
    EXPECT_GT(count("dimension"), 0);
    // The ribbon's toggle goes through the same operation: the sidebar follows.
    draw::toggle_dimensions(a, false);
    EXPECT_EQ(a.installed.dimension_visibility_var->get(), "0");
    EXPECT_EQ(controls->ribbon_dimensions.get(), "0");
    EXPECT_EQ(count("dimension"), 0);
}

TEST_F(ViewSettingsTest, DimensionStyleSetsANonEmptyColourAndAlwaysRedraws) {
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 0);
    dg.add_node_direct(6, 0);
    dg.append_member_direct(0, 0, 6, 0);
    a.view.dimensions_visible = true;
    auto dimension_fill = [&] {
        const auto ids = interp->call({*a.canvas, "find", "withtag", "dimension"}).as_ints();
        return ids.empty() ? std::string("<none>") : interp->call({*a.canvas, "itemcget", ids.front(), "-fill"}).str();
    };
    a.hooks.view.set_dimension_style(a, "#123456", std::string("SI"));
    EXPECT_EQ(a.view.dimension_color, "#123456");
    EXPECT_EQ(dimension_fill(), "#123456");
    // Empty: colour kept, still redrawn (the drawing's new member shows).
    dg.add_node_direct(6, -4);
    dg.append_member_direct(6, 0, 6, -4);
    const int items_before = count("entities");
    a.hooks.view.set_dimension_style(a, "", std::nullopt);
    EXPECT_EQ(a.view.dimension_color, "#123456");
    EXPECT_GT(count("entities"), items_before);
}

TEST_F(ViewSettingsTest, CrosshairSettingsDialog) {
    QuorvaneApp& a = build();
    // Never set: shown, solid, full size.
    a.view.crosshair_visible.reset();
    a.view.crosshair_dashed.reset();
    a.view.crosshair_small.reset();
    ASSERT_TRUE(a.hooks.view.open_crosshair_settings);
    const auto keep = draw::open_crosshair_settings(a).shared_from_this();
    TechnicalDialog& d = *keep;
    EXPECT_EQ(interp->call({"wm", "title", d.window()}).str(), "Crosshair Settings");
    const auto boxes = checkboxes(d);
    ASSERT_EQ(boxes.size(), 3u);
    auto ticked = [&](const tk::Widget& box) {
        return interp->call({"set", interp->call({box, "cget", "-variable"})}).as_bool();
    };
    EXPECT_TRUE(ticked(boxes[0]));
    EXPECT_FALSE(ticked(boxes[1]));
    EXPECT_FALSE(ticked(boxes[2]));
    ASSERT_EQ(d.entries().size(), 1u);
    const tk::Widget colour = d.entries()[0];
    interp->update();
    EXPECT_EQ(interp->call({"focus"}).str(), colour.path());
    test_support::screenshot(*interp, "crosshair_settings", 150);

    // A bad colour: message, nothing changes, not even the check boxes.
    interp->call({boxes[1], "invoke"});
    for (const char* bad : {"#12345", "4ade80"}) {
        SCOPED_TRACE(bad);
        type(colour, bad);
        apply(d);
        EXPECT_EQ(d.error_var().get(), "Crosshair colour must use the format #RRGGBB.");
        EXPECT_TRUE(marked(colour));
        EXPECT_FALSE(d.closed());
        EXPECT_FALSE(a.view.crosshair_dashed.has_value());
        EXPECT_EQ(a.view.crosshair_color, "#4ade80");
    }

    interp->call({*a.canvas, "create", "line", 0, 10, 100, 10, "-tags", "crosshair"});
    interp->call({boxes[0], "invoke"});  // hide
    interp->call({boxes[2], "invoke"});  // compact
    type(colour, " #A1B2C3 ");
    apply(d);
    EXPECT_TRUE(d.closed());
    EXPECT_EQ(a.view.crosshair_visible, false);
    EXPECT_EQ(a.view.crosshair_dashed, true);
    EXPECT_EQ(a.view.crosshair_small, true);
    EXPECT_EQ(a.view.crosshair_color, "#A1B2C3");
    EXPECT_EQ(count("crosshair"), 0);
    EXPECT_EQ(status(), "Crosshair settings applied");
    const core::Value saved = prefs::load(true);
    EXPECT_FALSE(saved.get("drafting").get("crosshair_visible").as_bool());
    EXPECT_TRUE(saved.get("drafting").get("crosshair_dashed").as_bool());
    EXPECT_TRUE(saved.get("drafting").get("crosshair_small").as_bool());
    EXPECT_EQ(saved.get("canvas").get("crosshair").as_text(), "#a1b2c3");
}

TEST(SelectionSummary, NamesTheSelectionFromIdsAlone) {
    auto load = [](std::int64_t id, const char* type, std::optional<std::string> category) {
        auto l = std::make_shared<logic::Load>();
        l->id = id;
        l->type = type;
        l->category = std::move(category);
        return l;
    };
    // Placement 11 of definition 3: the Load Library lists it as load 3.
    auto placed = load(11, "point", "Live");
    placed->definition_id = 3;
    placed->node_id = 2;
    const std::vector<logic::LoadPtr> loads{load(3, "point", "Live"), load(7, "udl", "Dead"),
                                            load(9, "moment", std::nullopt), placed};
    struct Case {
        const char* what;
        std::set<draw::Id> nodes, members, supports;
        std::optional<std::string> load_id;
        draw::SelectionSummary expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {}, std::nullopt, {"Selection", "Nothing selected"}},
        {"one node", {4}, {}, {}, std::nullopt, {"Selected Node", "N4"}},
        {"numeric order", {10, 2}, {}, {}, std::nullopt, {"Selected Nodes", "N2, N10"}},
        {"supports", {}, {}, {1, 5}, std::nullopt, {"Selected Supports", "N1, N5"}},
        {"one member", {}, {3}, {}, std::nullopt, {"Selected Member", "M3"}},
        {"nodes and a member", {1, 3}, {2}, {}, std::nullopt,
         {"Selected Items", "Selected Nodes: N1, N3\nSelected Member: M2"}},
        {"all three", {1}, {2, 4}, {1}, std::nullopt,
         {"Selected Items", "Selected Node: N1\nSelected Members: M2, M4\nSelected Support: N1"}},
        {"eight named", {}, {1, 2, 3, 4, 5, 6, 7, 8}, {}, std::nullopt,
         {"Selected Members", "M1, M2, M3, M4, M5, M6, M7, M8"}},
        {"the rest counted", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, std::nullopt,
         {"Selected Items", "Selected Nodes: N1, N2, N3, N4, N5, N6, N7, N8 and 3 more\n"
                            "Selected Members: M1, M2, M3, M4, M5, M6, M7, M8 and 1 more"}},
        {"load wins", {1, 3}, {2}, {}, "7", {"Selected Load", "Dead udl\nLoad 7"}},
        {"no category", {}, {}, {}, "9", {"Selected Load", "Load moment\nLoad 9"}},
        {"deleted load", {}, {}, {}, "42", {"Selected Load", "Load 42"}},
        {"a placement by its library number", {}, {}, {}, "11", {"Selected Load", "Live point\nLoad 3"}},
        {"unreadable load id", {1}, {}, {}, "7x", {"Selection", "Nothing selected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        draw::DrawingStore dg;
        dg.sel_nodes = c.nodes;
        dg.sel_members = c.members;
        dg.sel_supports = c.supports;
        EXPECT_EQ(draw::selection_summary(&dg, c.load_id, loads), c.expected);
    }
    EXPECT_EQ(draw::selection_summary(nullptr, std::nullopt, {}), draw::SelectionSummary{});
}

TEST_F(ViewSettingsTest, RenderAndTheSettledViewRefreshFillTheReadOuts) {
    QuorvaneApp& a = build();
    EXPECT_EQ(var(a.installed.selection_heading_var), "Selection");
    EXPECT_EQ(var(a.installed.structure_type_var), "No structure drawn");
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 0);
    dg.add_node_direct(3, 0);
    dg.add_node_direct(6, 0);
    dg.append_member_direct(0, 0, 3, 0);
    dg.append_member_direct(3, 0, 6, 0);
    dg.sel_nodes = {1, 3};
    dg.sel_members = {2};
    draw::render(a);
    EXPECT_EQ(var(a.installed.selection_heading_var), "Selected Items");
    EXPECT_EQ(var(a.installed.selection_detail_var), "Selected Nodes: A, C\nSelected Member: BC");
    EXPECT_EQ(var(a.installed.structure_type_var), "Beam");

    // A selected load from the store wins.
    auto udl = std::make_shared<logic::Load>();
    udl->id = 7;
    udl->type = "udl";
    udl->category = "Dead";
    logic::save_load(udl);
    a.loads.selected_load_id = "7";
    draw::redraw(a);
    EXPECT_EQ(var(a.installed.selection_heading_var), "Selected Load");
    EXPECT_EQ(var(a.installed.selection_detail_var), "Dead udl\nLoad 7");

    // A view redraw (pan, zoom) leaves the read-outs; the refresh 250 ms
    // after it brings them up to date.
    a.loads.selected_load_id.reset();
    dg.sel_nodes.clear();
    dg.sel_members.clear();
    dg.add_node_direct(6, -4);
    dg.append_member_direct(6, 0, 6, -4);
    draw::request_view_redraw(a);
    ASSERT_TRUE(pump_until(*interp, [&] { return !draw::view_redraw_pending(a); }, 10000));
    EXPECT_EQ(var(a.installed.selection_heading_var), "Selected Load");
    EXPECT_EQ(var(a.installed.structure_type_var), "Beam");
    ASSERT_TRUE(pump_until(*interp, [&] { return !draw::view_tables_pending(a); }, 10000));
    EXPECT_EQ(var(a.installed.selection_heading_var), "Selection");
    EXPECT_EQ(var(a.installed.selection_detail_var), "Nothing selected");
    EXPECT_EQ(var(a.installed.structure_type_var), "Frame");

    // The same six panels as installed.refresh_side_panels runs them.
    dg.sel_supports = {1};
    draw::refresh_side_panels(a);
    EXPECT_EQ(var(a.installed.selection_detail_var), "A");
}

TEST_F(ViewSettingsTest, ReadOutsAndTogglesWithoutTheirControlsDoNothingAndNeverFail) {
    app::Hooks hooks = app::standard_hooks();
    draw::install_draw_hooks(hooks);
    window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));  // the stand-in workspace
    QuorvaneApp& a = *window;
    draw::store(a).sel_nodes = {4};
    EXPECT_NO_THROW(draw::update_selection_inspector(a));
    EXPECT_NO_THROW(draw::update_structure_type_panel(a));
    EXPECT_NO_THROW(draw::refresh_side_panels(a));
    EXPECT_NO_THROW(draw::toggle_snap(a));
    EXPECT_TRUE(a.view.snap_enabled);
    EXPECT_EQ(status(), "Snap to grid enabled");
    EXPECT_NO_THROW(draw::toggle_dimensions(a, true));
    EXPECT_TRUE(a.view.dimensions_visible);
}

// The window as program entry builds it (chrome, ribbons, workspace,
// drawing, tools): a 6 m beam shows "Beam" and the selection read-out, and
// F8 turns snapping on in the sidebar, the ribbon and the status bar.
TEST(ViewSettingsProgramWindow, BeamReadOutsAndF8) {
    test_support::PrivateFolders folders;
    auto interp = std::make_unique<tk::Interp>("quorvane-test");
    logic::reset_stores();
    {
        app::Hooks hooks = app::standard_hooks();
        style::style::install_chrome_hooks(hooks);
        style::style::install_ribbon_hooks(hooks);
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        QuorvaneApp a(*interp, std::move(hooks));
        interp->update();
        const auto& in = a.installed;
        ASSERT_TRUE(in.structure_type_var && in.selection_heading_var && in.selection_detail_var &&
                    in.status_snap_var && in.snap_var);
        draw::create_node(a, 0, 0);
        draw::create_node(a, 6, 0);
        draw::create_member(a, 0, 0, 6, 0);
        EXPECT_EQ(in.structure_type_var->get(), "Beam");
        draw::store(a).sel_nodes = {1, 2};
        draw::store(a).sel_members = {1};
        draw::render(a);
        EXPECT_EQ(in.selection_heading_var->get(), "Selected Items");
        EXPECT_EQ(in.selection_detail_var->get(), "Selected Nodes: A, B\nSelected Member: AB");

        interp->call({"focus", "-force", *a.canvas});
        interp->update();
        interp->call({"event", "generate", *a.canvas, "<F8>"});
        interp->update();
        EXPECT_TRUE(a.view.snap_enabled);
        EXPECT_EQ(in.status_snap_var->get(), "Snap: ON");
        EXPECT_EQ(in.snap_var->get(), "1");
        ASSERT_TRUE(in.ribbon_snap_var);  // the Geometry page is built with the window
        EXPECT_EQ(in.ribbon_snap_var->get(), "1");
    }
    logic::reset_stores();
}
