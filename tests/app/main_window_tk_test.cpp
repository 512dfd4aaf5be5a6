#include "app/app.hpp"

#include "app/apply_preferences.hpp"
#include "app/entry.hpp"
#include "app/model_change.hpp"
#include "app/undo_history.hpp"
#include "core/errors.hpp"
#include "support/gui.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "units.hpp"
#include "utils/preferences.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tk = platform::tk;
using app::QuorvaneApp;
using app::Tool;
using test_support::pump_for;
using test_support::pump_until;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        window.reset();
        interp.reset();
        units::set_system("SI");
    }

    // Builds the window with the standard hooks plus `adjust`'s changes,
    // and shows it.
    QuorvaneApp& build(const std::function<void(app::Hooks&)>& adjust = {}) {
        app::Hooks hooks = app::standard_hooks();
        if (adjust) adjust(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->update();
        return *window;
    }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }

    // A key press delivered to the widget with the focus.
    void key(const tk::Widget& focus, const char* sequence) {
        interp->call({"focus", "-force", focus});
        interp->update();
        interp->call({"event", "generate", focus, sequence});
        interp->update();
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

}  // namespace

// The start values with no saved preferences.
TEST_F(MainWindowTest, StartValues) {
    QuorvaneApp& a = build();
    EXPECT_EQ(interp->call({"wm", "title", "."}).str(), "Quorvane");
    EXPECT_EQ(a.units, "SI");
    EXPECT_EQ(a.view.grid_step_world, 1.0);
    EXPECT_EQ(a.view.zoom, 25.0);
    EXPECT_EQ(a.view.grid_step, 25);
    EXPECT_FALSE(a.view.snap_enabled);
    EXPECT_TRUE(a.view.grid_visible);
    EXPECT_FALSE(a.view.dimensions_visible);
    EXPECT_EQ(a.view.grid_color, "#1a1f29");
    EXPECT_EQ(a.view.crosshair_color, "#4ade80");
    EXPECT_EQ(a.view.dimension_color, "#7dd3fc");
    EXPECT_EQ(status(), "Ready");
    EXPECT_TRUE(a.edit.undo_stack.empty());
    EXPECT_FALSE(a.tools.active_tool.has_value());
    EXPECT_EQ(a.analysis.v1_document, nullptr);
    EXPECT_EQ(a.analysis.v1_mode_or_default(), "student");
    EXPECT_FALSE(a.view.panning_or_default());
    EXPECT_TRUE(a.view.letter_labels_or_default());
    EXPECT_EQ(a.project.project_title_or_default(), "");
    EXPECT_EQ(interp->call({"wm", "minsize", "."}).as_strings(), (std::vector<std::string>{"1024", "640"}));
    EXPECT_EQ(interp->call({"ttk::style", "lookup", "ToolActive.TButton", "-background"}).str(), "#b23b3b");
    EXPECT_EQ(QuorvaneApp::SHORTCUTS().size(), 21u);
    EXPECT_EQ(static_cast<int>(Tool::SELECT), 1);
    EXPECT_EQ(static_cast<int>(Tool::ZOOM_OUT), 8);
}

// Saved units "EN" and grid 0.5 m: applied at start without a redraw or
// a preference write; the pixel step waits for the first grid drawing.
TEST_F(MainWindowTest, SavedPreferencesAtStart) {
    core::Value prefs = utils::preferences::load();
    prefs.get("general").get("units") = core::Value("EN");
    prefs.get("drafting").get("grid_spacing") = core::Value(0.5);
    prefs.get("canvas").get("background") = core::Value("#202020");
    utils::preferences::save(prefs);
    int redraws = 0;
    QuorvaneApp& a = build([&](app::Hooks& h) { h.view.redraw = [&](QuorvaneApp&) { ++redraws; }; });
    EXPECT_EQ(a.units, "EN");
    EXPECT_EQ(units::system(), "US");
    EXPECT_EQ(a.view.grid_step_world, 0.5);
    EXPECT_EQ(a.view.grid_step, 25);
    EXPECT_EQ(interp->call({*a.canvas, "cget", "-background"}).str(), "#202020");
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(a.length_unit_label(), "ft");
}

// After Save Settings a change of units goes through the unit switch once.
TEST_F(MainWindowTest, PreferencesAfterSaveSettings) {
    QuorvaneApp& a = build();
    core::Value prefs = utils::preferences::load();
    prefs.get("general").get("units") = core::Value("EN");
    app::apply_to_app(a, prefs, false);
    EXPECT_EQ(a.units, "EN");
    EXPECT_TRUE(status().starts_with("Units: US customary (kip, ft) for results;")) << status();
    a.update_status("unchanged");
    app::apply_to_app(a, prefs, false);  // the same units: no switch
    EXPECT_EQ(status(), "unchanged");
}

// Without a drafting canvas nothing is bound, shortcuts included.
TEST_F(MainWindowTest, NoCanvasNoBindings) {
    QuorvaneApp& a = build([](app::Hooks& h) { h.workspace.build_workspace = {}; });
    EXPECT_FALSE(a.canvas.has_value());
    EXPECT_EQ(interp->call({"bind", "all", "<Control-z>"}).str(), "");
    EXPECT_EQ(interp->call({"bind", "all", "<F8>"}).str(), "");
}

// One Ctrl+Z undoes one entry from the canvas, from a button of the main
// window and from a dialog's button; in a text field it steps aside.
TEST_F(MainWindowTest, CtrlZUndoesOneEntryWhereverTheFocusIs) {
    QuorvaneApp& a = build();
    std::vector<std::string> undone;
    for (const char* label : {"A", "B", "C", "D", "E"}) {
        app::push_undo(a, label, [&undone, label] { undone.emplace_back(label); });
    }
    key(*a.canvas, "<Control-z>");
    EXPECT_EQ(undone, (std::vector<std::string>{"E"}));
    EXPECT_EQ(status(), "Undid: E");

    const tk::Widget button(".workspace.button");
    interp->call({"ttk::button", button, "-text", "Any"});
    interp->call({"pack", button});
    key(button, "<Control-z>");
    EXPECT_EQ(undone.size(), 2u);

    ui_tk::TechnicalDialog& d = ui_tk::TechnicalDialog::open(a, "Offset");
    auto& distance = d.var("1.5");
    const tk::Widget entry = d.field("Distance", distance);
    d.actions("Apply", [] {});
    d.show(entry);
    interp->update();
    key(entry, "<Control-z>");
    EXPECT_EQ(undone.size(), 2u);  // the entry keeps the key
    key(*d.primary_button(), "<Control-z>");
    EXPECT_EQ(undone.size(), 3u);
    EXPECT_EQ(a.edit.undo_stack.size(), 2u);
}

// The program keeps no redo: the keys other programs use for it take back
// nothing and say so, from the canvas, a button and a dialog alike.
TEST_F(MainWindowTest, RedoKeysUndoNothingAndSaySo) {
    QuorvaneApp& a = build();
    std::vector<std::string> undone;
    for (const char* label : {"A", "B"}) {
        app::push_undo(a, label, [&undone, label] { undone.emplace_back(label); });
    }
    const tk::Widget button(".workspace.button");
    interp->call({"ttk::button", button, "-text", "Any"});
    interp->call({"pack", button});
    ui_tk::TechnicalDialog& d = ui_tk::TechnicalDialog::open(a, "Offset");
    auto& distance = d.var("1.5");
    d.field("Distance", distance);
    d.actions("Apply", [] {});
    d.show();
    interp->update();
    const tk::Widget targets[] = {*a.canvas, button, *d.primary_button()};
    for (const auto& w : targets) {
        for (const char* seq : {"<Control-Shift-Z>", "<Control-y>", "<Control-Shift-Y>"}) {
            a.update_status("before");
            key(w, seq);
            EXPECT_EQ(status(), app::NO_REDO_STATUS) << w.path() << " " << seq;
        }
    }
    EXPECT_TRUE(undone.empty());
    EXPECT_EQ(a.edit.undo_stack.size(), 2u);
    // Ctrl+Z with Caps Lock (an upper-case Z, Control and Lock, no Shift)
    // still undoes.
    interp->call({"focus", "-force", *a.canvas});
    interp->update();
    interp->call({"event", "generate", *a.canvas, "<KeyPress>", "-keysym", "Z", "-state", 4 | 2});
    interp->update();
    EXPECT_EQ(undone, (std::vector<std::string>{"B"}));
}

// Ctrl+A in a text field selects all of the field's text and leaves the
// drawing's selection alone; on the canvas it selects the drawing.
TEST_F(MainWindowTest, CtrlASelectsTheTextOfAField) {
    int drawing_selections = 0;
    QuorvaneApp& a = build([&](app::Hooks& h) { h.drawing.select_all = [&](QuorvaneApp&) { ++drawing_selections; }; });
    const tk::Widget entry(".workspace.entry");
    const tk::Widget plain(".workspace.plain");
    const tk::Widget text(".workspace.text");
    interp->call({"ttk::entry", entry});
    interp->call({"entry", plain});
    interp->call({"text", text, "-height", 2});
    interp->call({"pack", entry, plain, text});
    for (const auto& w : {entry, plain}) {
        interp->call({w, "insert", 0, "12.5 kN"});
        interp->call({w, "icursor", 3});
        key(w, "<Control-a>");
        EXPECT_TRUE(interp->call({w, "selection", "present"}).as_bool()) << w.path();
        EXPECT_EQ(interp->call({w, "index", "sel.first"}).as_int(), 0) << w.path();
        EXPECT_EQ(interp->call({w, "index", "sel.last"}).as_int(), 7) << w.path();
    }
    interp->call({text, "insert", "1.0", "first line\nsecond"});
    key(text, "<Control-a>");
    EXPECT_EQ(interp->call({text, "get", "sel.first", "sel.last"}).str(), "first line\nsecond");
    EXPECT_EQ(drawing_selections, 0);
    key(*a.canvas, "<Control-a>");
    EXPECT_EQ(drawing_selections, 1);
}

// Guarded keys step aside in text widgets; the letter O only for entries,
// text and combo boxes (a spin box lets it through); C never with Control.
TEST_F(MainWindowTest, ShortcutsStepAsideWhileTyping) {
    std::map<std::string, int> calls;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.editing.copy = [&](QuorvaneApp&) { ++calls["copy"]; };
        h.view.fit_view = [&](QuorvaneApp&) { ++calls["fit"]; };
        h.editing.offset_selected_geometry = [&](QuorvaneApp&) { ++calls["offset"]; };
        h.sections.open_section_dialog = [&](QuorvaneApp&, std::optional<std::int64_t>) { ++calls["section"]; };
        h.project.save = [&](QuorvaneApp&) {
            ++calls["save"];
            return true;
        };
    });
    const tk::Widget entry(".workspace.entry");
    const tk::Widget spin(".workspace.spin");
    interp->call({"ttk::entry", entry});
    interp->call({"spinbox", spin, "-from", 0, "-to", 9});
    interp->call({"pack", entry, spin});
    key(entry, "<Control-c>");
    key(entry, "<KeyPress-f>");
    key(entry, "<KeyPress-o>");
    key(entry, "<KeyPress-C>");
    EXPECT_TRUE(calls.empty());
    key(entry, "<Control-s>");  // acts in a text field
    EXPECT_EQ(calls["save"], 1);
    key(spin, "<KeyPress-o>");
    key(spin, "<KeyPress-c>");
    EXPECT_EQ(calls["offset"], 1);
    EXPECT_EQ(calls["section"], 1);
    key(*a.canvas, "<Control-c>");
    key(*a.canvas, "<KeyPress-f>");
    EXPECT_EQ(calls["copy"], 1);
    EXPECT_EQ(calls["section"], 1);  // Ctrl+C never opens the section dialog
    EXPECT_EQ(calls["fit"], 1);
}

// While a modal dialog holds the input (a file chooser, a question, one of
// ours), the keys that open a dialog of their own or replace the project
// wait until it is closed: a file chooser opened inside an export's chooser
// handed its answer to both, and the export wrote its PDF over the project
// file just opened.  A dialog window without a grab still takes them.
TEST_F(MainWindowTest, FileKeysWaitWhileAModalDialogHoldsTheInput) {
    std::map<std::string, int> calls;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.project.new_project = [&](QuorvaneApp&) { ++calls["new"]; };
        h.project.open_dialog = [&](QuorvaneApp&) { ++calls["open"]; };
        h.project.save = [&](QuorvaneApp&) {
            ++calls["save"];
            return true;
        };
        h.project.save_as = [&](QuorvaneApp&) {
            ++calls["save as"];
            return true;
        };
        h.analysis.open_analysis_dialog = [&](QuorvaneApp&) { ++calls["analysis"]; };
        h.editing.offset_selected_geometry = [&](QuorvaneApp&) { ++calls["offset"]; };
        h.sections.open_section_dialog = [&](QuorvaneApp&, std::optional<std::int64_t>) { ++calls["section"]; };
    });
    const tk::Widget dlg(".modal");
    const tk::Widget entry(".modal.e");
    const tk::Widget button(".modal.b");
    interp->call({"toplevel", dlg});
    interp->call({"ttk::entry", entry});
    interp->call({"ttk::button", button, "-text", "OK"});
    interp->call({"pack", entry, button});
    ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "viewable", dlg}).as_bool(); }));
    interp->call({"grab", "set", dlg});
    for (const tk::Widget& w : {entry, button}) {
        for (const char* seq : {"<Control-n>", "<Control-o>", "<Control-s>", "<Control-S>", "<F5>"}) key(w, seq);
    }
    key(button, "<KeyPress-o>");
    key(button, "<KeyPress-C>");
    EXPECT_TRUE(calls.empty());
    a.update_status("x");
    key(entry, "<Control-p>");
    EXPECT_EQ(status(), "x");

    interp->call({"grab", "release", dlg});
    key(entry, "<Control-o>");
    key(button, "<KeyPress-o>");
    EXPECT_EQ(calls["open"], 1);
    EXPECT_EQ(calls["offset"], 1);
    interp->call({"destroy", dlg});
    key(*a.canvas, "<Control-s>");
    key(*a.canvas, "<Control-S>");
    key(*a.canvas, "<Control-n>");
    key(*a.canvas, "<F5>");
    EXPECT_EQ(calls["save"], 1);
    EXPECT_EQ(calls["save as"], 1);
    EXPECT_EQ(calls["new"], 1);
    EXPECT_EQ(calls["analysis"], 1);
}

// Commands whose subsystem is not there yet say so.
TEST_F(MainWindowTest, MissingCommandsSayNotImplemented) {
    QuorvaneApp& a = build();
    key(*a.canvas, "<Control-n>");
    EXPECT_EQ(status(), "Not implemented");
    a.update_status("x");
    key(*a.canvas, "<F8>");
    EXPECT_EQ(status(), "Not implemented");
    a.update_status("x");
    EXPECT_FALSE(a.save_model());
    EXPECT_EQ(status(), "Not implemented");
    a.print_solution();
    EXPECT_EQ(status(), "Run an analysis first; the detailed solution is printed.");
}

// Esc closes a dialog through its close handler, wherever the focus is in
// it; never a window titled "Calculation…", a borderless one or the main window.
TEST_F(MainWindowTest, EscapeClosesDialogsThroughTheirCloseHandler) {
    QuorvaneApp& a = build();
    int closes = 0;
    const tk::Widget dlg(".plain");
    interp->call({"toplevel", dlg});
    interp->call({"entry", ".plain.e"});
    interp->call({"pack", ".plain.e"});
    tk::Command on_close = interp->command([&] {
        ++closes;
        interp->call({"destroy", dlg});
    });
    interp->call({"wm", "protocol", dlg, "WM_DELETE_WINDOW", on_close});
    interp->update();
    key(tk::Widget(".plain.e"), "<Escape>");
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(interp->exists(dlg));

    interp->call({"toplevel", ".calc"});
    interp->call({"wm", "title", ".calc", "Calculation in progress"});
    interp->call({"toplevel", ".tip"});
    interp->call({"wm", "overrideredirect", ".tip", 1});
    interp->update();
    EXPECT_FALSE(a.close_dialog_on_escape(".calc"));
    EXPECT_FALSE(a.close_dialog_on_escape(".tip"));
    EXPECT_FALSE(a.close_dialog_on_escape(a.canvas->path()));
    EXPECT_FALSE(a.close_dialog_on_escape(".nothing"));
    EXPECT_TRUE(interp->exists(tk::Widget(".calc")));
    // No handler registered: the dialog is destroyed.
    interp->call({"toplevel", ".bare"});
    EXPECT_TRUE(a.close_dialog_on_escape(".bare"));
    EXPECT_FALSE(interp->exists(tk::Widget(".bare")));
}

// Tools, selection modes and the marked button.
TEST_F(MainWindowTest, ToolsAndSelectionModes) {
    std::vector<std::tuple<int, int, int>> zooms;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.view.zoom_at = [&](QuorvaneApp&, int x, int y, int d) { zooms.emplace_back(x, y, d); };
    });
    interp->call({"wm", "geometry", ".", "801x700"});
    interp->call({"pack", "forget", ".workspace"});
    interp->call({"pack", ".workspace", "-fill", "both", "-expand", 1});
    const tk::Widget pan(".workspace.pan");
    const tk::Widget sel(".workspace.sel");
    interp->call({"ttk::button", pan});
    interp->call({"ttk::button", sel});
    a.register_tool_button("SELECT_SUPPORT", sel);
    a.register_tool_button("POINT", pan);
    interp->update();

    a.set_tool(Tool::PAN);
    EXPECT_EQ(status(), "Tool: PAN");
    EXPECT_EQ(a.view.mode_label_text, "PAN");
    EXPECT_EQ(interp->call({*a.canvas, "cget", "-cursor"}).str(), "fleur");
    EXPECT_EQ(interp->call({pan, "cget", "-style"}).str(), "Tool.TButton");

    const int w = static_cast<int>(interp->call({"winfo", "width", *a.canvas}).as_int());
    const int h = static_cast<int>(interp->call({"winfo", "height", *a.canvas}).as_int());
    a.set_tool(Tool::ZOOM_IN);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0], std::make_tuple(w / 2, h / 2, 1));
    EXPECT_EQ(status(), "Zoomed in");
    EXPECT_EQ(a.tools.active_tool, Tool::PAN);  // the zoom tools never become active

    a.set_select_mode("support");
    EXPECT_EQ(a.tools.active_tool, Tool::SELECT);
    EXPECT_EQ(status(), "Tool: SELECT");
    EXPECT_EQ(a.view.mode_label_text, "SELECT SUPPORT");
    EXPECT_EQ(interp->call({sel, "cget", "-style"}).str(), "ToolActive.TButton");
    EXPECT_EQ(interp->call({*a.canvas, "cget", "-cursor"}).str(), "crosshair");

    a.set_tool(Tool::MEMBER);
    EXPECT_EQ(a.view.mode_label_text, "DRAW MEMBER");
    a.set_tool(Tool::SELECT);
    EXPECT_EQ(a.view.mode_label_text, "SELECT SUPPORT");  // the filter stays stored
    a.highlight_tool(std::string());
    EXPECT_EQ(interp->call({sel, "cget", "-style"}).str(), "Tool.TButton");
    // A destroyed button is passed over and stays registered.
    interp->call({"destroy", sel});
    a.highlight_tool(std::string("POINT"));
    EXPECT_EQ(interp->call({pan, "cget", "-style"}).str(), "ToolActive.TButton");
    EXPECT_EQ(a.tools.tool_btns.size(), 2u);
    a.todo();
    EXPECT_EQ(status(), "Not implemented");
}

TEST_F(MainWindowTest, DeveloperModeSwitch) {
    QuorvaneApp& a = build();
    key(*a.canvas, "<Control-D>");
    EXPECT_EQ(a.analysis.v1_mode, "developer");
    EXPECT_EQ(status(), "Solution mode: developer");
    a.toggle_developer_mode();
    EXPECT_EQ(a.analysis.v1_mode, "student");
    a.analysis.v1_mode = "instructor";
    a.toggle_developer_mode();
    EXPECT_EQ(a.analysis.v1_mode, "developer");
}

// The unit switch: system, saved preference, status, length label; two
// calls return; an unknown code goes to SI.
TEST_F(MainWindowTest, UnitSwitch) {
    QuorvaneApp& a = build();
    a.toggle_units();
    EXPECT_EQ(a.units, "EN");
    EXPECT_EQ(units::system(), "US");
    // Said once, at the switch: what is shown in US units and what is still
    // typed in SI.
    EXPECT_EQ(status(), "Units: US customary (kip, ft) for results; geometry, loads and sections are still entered "
                        "in SI (m, kN, kN/m, MPa, mm).");
    EXPECT_EQ(a.length_unit_label(), "ft");
    utils::preferences::reset_cache();
    EXPECT_EQ(utils::preferences::get("general", "units"), core::Value("EN"));
    a.toggle_units();
    EXPECT_EQ(a.units, "SI");
    EXPECT_EQ(status(), "Units: SI (kN, m)");
    a.units = "XX";
    a.toggle_units();
    EXPECT_EQ(a.units, "SI");
    EXPECT_EQ(a.length_unit_label(), "m");
    EXPECT_EQ(app::units_button_text("EN"), "Units:\nUS (kip, ft)");
    for (const char* other : {"SI", "US", "en", ""}) EXPECT_EQ(app::units_button_text(other), "Units:\nSI (kN, m)");
}

// The undo history: newest first, 200 entries at most, a failing action
// is gone and reported.
TEST_F(MainWindowTest, UndoHistory) {
    QuorvaneApp& a = build();
    app::undo_last(a);
    EXPECT_EQ(status(), "Nothing to undo");
    for (int i = 0; i < 250; ++i) app::push_undo(a, "E" + std::to_string(i), [] {});
    EXPECT_EQ(a.edit.undo_stack.size(), 200u);
    EXPECT_EQ(a.edit.undo_stack.front().label, "E50");
    a.update_status("kept");
    app::push_undo(a, "F", [] { throw core::ValueError("gone"); });
    EXPECT_EQ(status(), "kept");  // a push writes no status
    app::undo_last(a);
    EXPECT_EQ(status(), "Undo failed");
    app::undo_last(a);
    EXPECT_EQ(status(), "Undid: E249");
    app::clear_undo(a);
    app::undo_last(a);
    EXPECT_EQ(status(), "Nothing to undo");
}

// A burst of notifications runs the listeners once; Remove unregisters;
// a failing listener stays; one added during a run waits for the next.
TEST_F(MainWindowTest, ModelChangeNotification) {
    QuorvaneApp& a = build();
    app::run_model_change_listeners(a);  // nothing registered: nothing happens
    int keep = 0, once = 0, failing = 0, late = 0;
    app::add_model_change_listener(a, [&] { ++keep; });
    app::add_model_change_listener(a, draw::ModelChangeListener([&] {
                                       ++once;
                                       return draw::ListenerAnswer::Remove;
                                   }));
    app::add_model_change_listener(a, draw::ModelChangeListener([&]() -> draw::ListenerAnswer {
                                       ++failing;
                                       throw core::ValueError("listener failed");
                                   }));
    app::add_model_change_listener(a, draw::ModelChangeListener([&] {
                                       if (keep == 1) app::add_model_change_listener(a, [&] { ++late; });
                                       return draw::ListenerAnswer::Keep;
                                   }));
    for (int i = 0; i < 10; ++i) app::notify_model_changed(a);
    ASSERT_TRUE(pump_until(*interp, [&] { return keep == 1; }));
    pump_for(*interp, 400);
    EXPECT_EQ(keep, 1);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(late, 0);
    app::notify_model_changed(a);
    ASSERT_TRUE(pump_until(*interp, [&] { return keep == 2; }));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(failing, 2);
    EXPECT_EQ(late, 1);
}

// The shortcut page: the Help workspace when installed, else the
// Shortcut Library window with every row.
TEST_F(MainWindowTest, ShortcutLibrary) {
    QuorvaneApp& a = build();
    a.open_shortcut_library();
    const std::vector<std::string> kids = interp->call({"winfo", "children", "."}).as_strings();
    std::string win;
    for (const std::string& k : kids) {
        if (k.rfind(".shortcuts", 0) == 0) win = k;
    }
    ASSERT_FALSE(win.empty());
    EXPECT_EQ(interp->call({"wm", "title", tk::Widget(win)}).str(), "Shortcut Library");
    EXPECT_EQ(interp->call({tk::Widget(win + ".frame.table"), "children", ""}).as_list().size(), 21u);
    int shown = 0;
    a.installed.show_help_workspace = [&] { ++shown; return true; };
    a.open_shortcut_library();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(interp->call({"winfo", "children", "."}).as_strings().size(), kids.size());
}

// The export chooser: non-modal; cancelling the save question writes
// nothing; a failing writer shows "CAD Export" and keeps the chooser; a
// successful export reports the path and closes the chooser after the box.
TEST_F(MainWindowTest, ExportChooser) {
    std::vector<std::string> written;
    bool fail = false;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.exports.export_dxf = [&](QuorvaneApp&, const std::string& path) {
            if (fail) throw std::filesystem::filesystem_error("cannot write", path, std::make_error_code(std::errc::permission_denied));
            written.push_back(path);
        };
    });
    interp->call({"wm", "geometry", ".", "1000x700+0+0"});
    interp->update();
    std::string answer;
    a.ask_save_filename = [&](const core::Value& options) {
        EXPECT_EQ(options.get("initialfile").as_text(), "quorvane_drawing.dxf");
        return answer;
    };
    a.export_results();
    interp->update();
    EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
    ASSERT_EQ(a.dialogs().size(), 1u);
    std::string chooser;
    for (const std::string& k : interp->call({"winfo", "children", "."}).as_strings()) {
        if (k.rfind(".dialog", 0) == 0) chooser = k;
    }
    const tk::Widget tile(interp->call({"grid", "slaves", tk::Widget(chooser + ".body"), "-row", 0}).as_strings().at(0));
    a.update_status("before");
    interp->call({"event", "generate", tile, "<Button-1>"});
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(status(), "before");

    // The answer box is dismissed from inside its wait: our own box (an
    // error over the chooser, the closing answer over the main window once
    // the chooser is gone), or the toolkit's box when the owner was not
    // viewable yet on a loaded machine.  A box that never shows fails the
    // test instead of hanging it.
    tk::Timer dismiss;
    int tries = 0;
    std::function<void()> look = [&] {
        std::vector<std::string> candidates;
        for (const std::string& parent : {chooser, std::string(".")}) {
            if (!interp->exists(tk::Widget(parent))) continue;
            for (const std::string& k : interp->call({"winfo", "children", tk::Widget(parent)}).as_strings()) {
                const bool over_chooser = parent == chooser && k.find(".dialog") != std::string::npos;
                const bool over_main = parent == "." && k.rfind(".dialog", 0) == 0 && k != chooser;
                if (over_chooser || over_main || k.find("__tk__messagebox") != std::string::npos)
                    candidates.push_back(k);
            }
        }
        for (const std::string& k : candidates) {
            if (interp->call({"winfo", "ismapped", tk::Widget(k)}).as_bool()) {
                interp->call({"event", "generate", tk::Widget(k), "<Escape>"});
                return;
            }
        }
        if (++tries > 500) {
            ADD_FAILURE() << "no answer box appeared";
            for (const std::string& k : candidates) interp->call({"destroy", tk::Widget(k)});
            return;
        }
        dismiss = interp->after(20, look);
    };
    answer = "/tmp/out.dxf";
    fail = true;
    tries = 0;
    dismiss = interp->after(20, look);
    interp->call({"event", "generate", tile, "<Button-1>"});
    EXPECT_EQ(status(), "before");
    EXPECT_TRUE(interp->exists(tk::Widget(chooser)));

    fail = false;
    tries = 0;
    dismiss = interp->after(20, look);
    interp->call({"event", "generate", tile, "<Button-1>"});
    EXPECT_EQ(written, (std::vector<std::string>{"/tmp/out.dxf"}));
    EXPECT_EQ(status(), "CAD drawing exported: /tmp/out.dxf");
    EXPECT_FALSE(interp->exists(tk::Widget(chooser)));
}

// The project named on the command line: the first existing ".qvn" file in
// any letter case; folders and missing files are passed over.
TEST_F(MainWindowTest, CommandLineProject) {
    std::vector<std::string> opened;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.project.open_path = [&](QuorvaneApp&, const std::string& p) {
            opened.push_back(p);
            return true;
        };
    });
    const auto dir = folders.path();
    std::filesystem::create_directories(dir / "folder.qvn");
    std::ofstream(dir / "notes.txt") << "x";
    std::ofstream(dir / "BEAM.QVN") << "{}";
    std::ofstream(dir / "second.qvn") << "{}";
    EXPECT_FALSE(app::open_argv_project(a, {}));
    EXPECT_FALSE(app::open_argv_project(a, {(dir / "missing.qvn").string(), (dir / "folder.qvn").string()}));
    EXPECT_TRUE(app::open_argv_project(a, {(dir / "missing.qvn").string(), (dir / "notes.txt").string(),
                                           (dir / "BEAM.QVN").string(), (dir / "second.qvn").string()}));
    ASSERT_TRUE(pump_until(*interp, [&] { return !opened.empty(); }));
    pump_for(*interp, 50);
    EXPECT_EQ(opened, (std::vector<std::string>{(dir / "BEAM.QVN").string()}));
    EXPECT_EQ(app::escape_controls("a\nb\x1b"), "a\\nb\\x1b");
}

// Numeric input and the member list of dialog subtitles.
TEST(MainWindowHelpers, FiniteFloatAndMemberList) {
    EXPECT_EQ(app::finite_float("  2.5 "), 2.5);
    EXPECT_EQ(app::finite_float("1e3"), 1000.0);
    EXPECT_EQ(app::finite_float(7.0), 7.0);
    for (const char* bad : {"nan", "-Inf", "INFINITY", "1e400"}) {
        try {
            app::finite_float(bad);
            ADD_FAILURE() << bad;
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), app::FINITE_NUMBER_MESSAGE) << bad;
        }
    }
    for (const char* bad : {"", "abc", "2,5"}) {
        try {
            app::finite_float(bad);
            ADD_FAILURE() << bad;
        } catch (const core::ValueError& e) {
            EXPECT_NE(std::string(e.what()), app::FINITE_NUMBER_MESSAGE) << bad;
        }
    }
    const auto positive = [](double v) { return v > 0; };
    EXPECT_TRUE(app::material_value_ok("200", positive));
    EXPECT_FALSE(app::material_value_ok("-1", positive));
    EXPECT_FALSE(app::material_value_ok("x", positive));
    EXPECT_FALSE(app::material_value_ok("1", [](double) -> bool { throw core::ValueError("no"); }));

    EXPECT_EQ(app::member_list_text({}), "");
    std::vector<long long> ids;
    for (int i = 1; i <= 13; ++i) ids.push_back(i);
    EXPECT_EQ(app::member_list_text(std::vector<long long>(ids.begin(), ids.begin() + 12)),
              "M1, M2, M3, M4, M5, M6, M7, M8, M9, M10, M11, M12");
    EXPECT_EQ(app::member_list_text(ids), "M1, M2, M3, M4, M5, M6, M7, M8, M9, M10, M11, M12 \u2026 (+1 more)");
    EXPECT_EQ(app::member_list_text({1, 2, 5}, 0), " \u2026 (+3 more)");
}

// On X11 the wheel arrives as buttons 4 and 5: one zoom step in or out
// about the pointer.
TEST_F(MainWindowTest, WheelButtonsZoomAtThePointer) {
    std::vector<std::tuple<int, int, int>> zooms;
    QuorvaneApp& a = build([&](app::Hooks& h) {
        h.view.zoom_at = [&](QuorvaneApp&, int x, int y, int d) { zooms.emplace_back(x, y, d); };
    });
    interp->call({"event", "generate", *a.canvas, "<Button-4>", "-x", 40, "-y", 30});
    interp->call({"event", "generate", *a.canvas, "<Button-5>", "-x", 12, "-y", 7});
    interp->update();
    EXPECT_EQ(zooms, (std::vector<std::tuple<int, int, int>>{{40, 30, 1}, {12, 7, -1}}));
}
