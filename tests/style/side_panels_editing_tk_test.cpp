// Editing the model from the docked panels, in the window as program entry
// builds it: joints typed into the Nodes table (and taken back by undo),
// a support changed from its row, end hinges applied from the End hinges
// page, the canvas following a pick in the tables, the support picker and
// the node workbook.
#include "style/side_panels_tk.hpp"

#include "app/undo_history.hpp"
#include "draw/coordinate_commands_tk.hpp"
#include "draw/hit_test.hpp"
#include "draw/support_commands_tk.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/load_combinations.hpp"
#include "logic/stores.hpp"
#include "style/ribbons_tk.hpp"
#include "style/text_tips_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"
#include "ui_tk/project_actions.hpp"
#include "ui_tk/technical_dialog.hpp"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <set>
#include <system_error>
#include <memory>
#include <string>
#include <vector>

namespace tk = platform::tk;
namespace ss = style::style;
using app::QuorvaneApp;
using test_support::pump_for;
using test_support::pump_until;

namespace {

const std::string GEOMETRY = ".main.geometry_panel.tabs";
const std::string SECTIONS = ".main.section_panel.tabs";
const std::string NODE_TABLE = GEOMETRY + ".nodes.node_table_border.node_table";
const std::string MEMBER_TABLE = GEOMETRY + ".members.member_table_border.member_table";
const std::string SUPPORT_TABLE = GEOMETRY + ".supports.support_table_border.support_table";
const std::string RELEASE_TABLE = SECTIONS + ".releases.release_table_border.release_table";

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
    }
    void TearDown() override {
        draw::workbook_seams() = {};
        window.reset();
        interp.reset();
        logic::reset_stores();
    }
    QuorvaneApp& build() {
        app::Hooks hooks = test_support::chrome_hooks<true>();
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        call({"wm", "geometry", ".", "1400x900"});
        interp->update();
        window->view.letter_labels = false;
        // The window's first view redraw refills the tables once the view
        // has settled: let it come before a test picks rows or opens a
        // cell editor, which a refill would clear.
        EXPECT_TRUE(test_support::wait_for_size(*interp, *window->canvas));
        EXPECT_TRUE(test_support::wait_until(*interp, "the first redraw and its tables", [this] {
            return !draw::view_redraw_pending(*window) && !draw::view_tables_pending(*window);
        }));
        return *window;
    }
    tk::Obj call(std::initializer_list<tk::Obj> words) { return interp->call(words); }
    std::vector<std::string> rows(const std::string& table) {
        return call({tk::Widget(table), "children", ""}).as_strings();
    }
    std::vector<std::string> values(const std::string& table, const std::string& row) {
        return call({tk::Widget(table), "item", row, "-values"}).as_strings();
    }
    void select_page(const std::string& table) {
        const auto tabs_at = table.find(".tabs.");
        const auto page_end = table.find('.', tabs_at + 6);
        call({tk::Widget(table.substr(0, tabs_at + 5)), "select", tk::Widget(table.substr(0, page_end))});
        interp->update();
    }
    void double_click(const std::string& widget, int x, int y) {
        for (int i = 0; i < 2; ++i) {
            call({"event", "generate", tk::Widget(widget), "<ButtonPress-1>", "-x", x, "-y", y});
            call({"event", "generate", tk::Widget(widget), "<ButtonRelease-1>", "-x", x, "-y", y});
        }
        interp->update();
        pump_for(*interp, 450);  // the next press starts a new click
    }
    void double_click_cell(const std::string& table, const std::string& row, const std::string& column) {
        select_page(table);
        const auto box = call({tk::Widget(table), "bbox", row, column}).as_ints();
        ASSERT_EQ(box.size(), 4u) << row << " " << column;
        double_click(table, static_cast<int>(box[0] + box[2] / 2), static_cast<int>(box[1] + box[3] / 2));
    }
    // The open cell entry of the Nodes table, if any.
    std::optional<tk::Widget> editor() {
        for (const std::string& c : call({"winfo", "children", tk::Widget(NODE_TABLE)}).as_strings())
            if (call({"winfo", "class", tk::Widget(c)}).str() == "TEntry") return tk::Widget(c);
        return std::nullopt;
    }
    // The Nodes table's marked cell, where Return and Tab moved the keyboard.
    bool cell_marked() {
        if (call({"focus"}).str() != NODE_TABLE) return false;
        for (const std::string& c : call({"winfo", "children", tk::Widget(NODE_TABLE)}).as_strings())
            if (call({"winfo", "manager", tk::Widget(c)}).str() == "place") return true;
        return false;
    }
    // The open editor, or the editor of the cell that Return moved to,
    // opened as the user opens it there: with Return in the table.
    tk::Widget wait_editor() {
        pump_until(*interp, [&] { return editor().has_value() || cell_marked(); }, 10000);
        if (!editor() && cell_marked()) {
            call({"event", "generate", tk::Widget(NODE_TABLE), "<KeyPress>", "-keysym", "Return"});
            pump_until(*interp, [&] { return editor().has_value(); }, 10000);
        }
        const auto e = editor();
        EXPECT_TRUE(e.has_value());
        return e.value_or(tk::Widget("."));
    }
    // Lets a committed editor close and whatever the idle queue holds run
    // (an editor moving on to the next cell would open there).
    void settle_editor() {
        EXPECT_TRUE(test_support::wait_until(*interp, "the cell editor to close",
                                             [&] { return !editor().has_value(); }));
        interp->update();
    }
    // Types `text` into the focused entry key by key, then presses `key`.
    void type(const tk::Widget& entry, const std::string& text, const std::string& key = "Return") {
        call({"focus", "-force", entry});
        interp->update();
        for (char c : text) {
            std::string keysym(1, c);
            if (c == '.') keysym = "period";
            if (c == '-') keysym = "minus";
            if (c == ',') keysym = "comma";
            if (c == ' ') keysym = "space";
            call({"event", "generate", entry, "<KeyPress>", "-keysym", keysym});
        }
        if (!key.empty()) call({"event", "generate", entry, "<KeyPress>", "-keysym", key});
        interp->update();
    }
    std::string status() { return window->status_var->get(); }
    std::size_t undo_depth() { return window->edit.undo_stack.size(); }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

}  // namespace

// ---- typed joints ---------------------------------------------------------------

TEST_F(EditingTest, NewRowTakesJointAfterJointWithoutTheMouse) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    double_click_cell(NODE_TABLE, "new-coordinate", "#2");
    tk::Widget e = wait_editor();
    type(e, "3");
    // Half a row: the draft shows, the entry moves to Y of the same row.
    EXPECT_EQ(values(NODE_TABLE, "new-coordinate"), (std::vector<std::string>{"New", "3", ""}));
    EXPECT_TRUE(dg.nodes.empty());
    e = wait_editor();
    type(e, "4");
    ASSERT_EQ(dg.nodes.size(), 1u);
    EXPECT_EQ(dg.nodes[0].x, 3.0);
    EXPECT_EQ(dg.nodes[0].y, -4.0);  // +Y up in the table, down in the store
    EXPECT_EQ(status(), "Created 1 coordinate node(s)");
    EXPECT_EQ(values(NODE_TABLE, "new-coordinate"), (std::vector<std::string>{"New", "", ""}));
    EXPECT_EQ(rows(NODE_TABLE), (std::vector<std::string>{"node-1", "new-coordinate"}));
    e = wait_editor();
    type(e, "5");
    e = wait_editor();
    type(e, "4");
    ASSERT_EQ(dg.nodes.size(), 2u);
    EXPECT_EQ(dg.nodes[1].x, 5.0);
    EXPECT_EQ(dg.nodes[1].y, -4.0);
    EXPECT_EQ(values(NODE_TABLE, "node-2"), (std::vector<std::string>{"N2", "5", "4"}));
    // The point of an existing joint: nothing made, the draft kept, no entry.
    e = wait_editor();
    type(e, "3");
    e = wait_editor();
    type(e, "4");
    EXPECT_EQ(dg.nodes.size(), 2u);
    EXPECT_EQ(status(), "Created 0 coordinate node(s); skipped 1 duplicate/invalid row(s)");
    settle_editor();
    EXPECT_FALSE(editor().has_value());
    EXPECT_EQ(values(NODE_TABLE, "new-coordinate"), (std::vector<std::string>{"New", "3", "4"}));
    // Each created joint is its own undo step.
    app::undo_last(a);
    EXPECT_EQ(dg.nodes.size(), 1u);
    app::undo_last(a);
    EXPECT_TRUE(dg.nodes.empty());
}

TEST_F(EditingTest, NewRowRefusesTextThatIsNoNumber) {
    QuorvaneApp& a = build();
    double_click_cell(NODE_TABLE, "new-coordinate", "#3");  // Y first
    tk::Widget e = wait_editor();
    type(e, "2");
    EXPECT_EQ(values(NODE_TABLE, "new-coordinate"), (std::vector<std::string>{"New", "", "2"}));
    e = wait_editor();  // on X of the New row
    type(e, "1,5");     // a comma is no decimal point
    EXPECT_EQ(status(), "Coordinate row is incomplete or invalid; no node created");
    EXPECT_TRUE(draw::store(a).nodes.empty());
    EXPECT_EQ(values(NODE_TABLE, "new-coordinate"), (std::vector<std::string>{"New", "1,5", "2"}));
    settle_editor();
    EXPECT_FALSE(editor().has_value());
}

TEST_F(EditingTest, JointCellMovesTheJointAndKeepsTheOtherCoordinateExactly) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(1.0, -1.0 / 3.0);  // Y (+ up) = 1/3, shown as 0.333333
    dg.add_node_direct(4.0, 0.0);
    dg.append_member_direct(1.0, -1.0 / 3.0, 4.0, 0.0);
    a.installed.refresh_geometry_tables();
    EXPECT_EQ(values(NODE_TABLE, "node-1"), (std::vector<std::string>{"N1", "1", "0.333333"}));
    const std::size_t depth = undo_depth();
    double_click_cell(NODE_TABLE, "node-1", "#2");
    tk::Widget e = wait_editor();
    call({e, "delete", 0, "end"});
    type(e, " 2.5 ");
    EXPECT_EQ(dg.nodes[0].x, 2.5);
    EXPECT_EQ(dg.nodes[0].y, -1.0 / 3.0);  // exactly, not -0.333333
    EXPECT_EQ(dg.members[0].x0, 2.5);      // the member end followed
    EXPECT_EQ(dg.members[0].y0, -1.0 / 3.0);
    EXPECT_EQ(status(), "Node N1 coordinates updated");  // as its row names it
    EXPECT_EQ(undo_depth(), depth + 1);  // Return, then the entry's focus-out: one commit
    // Return on the Y cell left as shown: no move, no undo entry, moves on.
    e = wait_editor();
    type(e, "");
    EXPECT_EQ(dg.nodes[0].y, -1.0 / 3.0);
    EXPECT_EQ(undo_depth(), depth + 1);
    e = wait_editor();  // X of the next joint row
    EXPECT_EQ(call({e, "get"}).str(), "4");
    // Tab commits and moves on; no entry opens by itself.
    call({e, "delete", 0, "end"});
    type(e, "-1e1", "Tab");
    EXPECT_EQ(dg.nodes[1].x, -10.0);
    settle_editor();
    EXPECT_FALSE(editor().has_value());
    // Bad text: status, no move, no advance.
    double_click_cell(NODE_TABLE, "node-2", "#3");
    e = wait_editor();
    call({e, "delete", 0, "end"});
    type(e, "abc");
    EXPECT_EQ(status(), "Coordinate value is invalid; no change made");
    EXPECT_EQ(dg.nodes[1].y, 0.0);
    settle_editor();
    EXPECT_FALSE(editor().has_value());
    // "nan" reads as a number and is refused by the move.
    double_click_cell(NODE_TABLE, "node-2", "#3");
    e = wait_editor();
    call({e, "delete", 0, "end"});
    type(e, "nan");
    EXPECT_EQ(status(), "Coordinate row is incomplete or invalid; no change made");
    // Onto the other joint: refused by the store.
    double_click_cell(NODE_TABLE, "node-2", "#2");
    e = wait_editor();
    call({e, "delete", 0, "end"});
    type(e, "2.5");
    double_click_cell(NODE_TABLE, "node-2", "#3");
    e = wait_editor();
    call({e, "delete", 0, "end"});
    type(e, "0.333333333333333333");  // joint 1's point, read exactly
    EXPECT_EQ(status(), "A node already exists at those coordinates; no change made");
    // Undo takes every move back exactly.
    while (undo_depth() > depth) app::undo_last(a);
    EXPECT_EQ(dg.nodes[0].x, 1.0);
    EXPECT_EQ(dg.nodes[0].y, -1.0 / 3.0);
    EXPECT_EQ(dg.nodes[1].x, 4.0);
    EXPECT_EQ(values(NODE_TABLE, "node-2"), (std::vector<std::string>{"N2", "4", "0"}));
}

TEST_F(EditingTest, CoordinateRowsCountWhatTheyCreateAndSkip) {
    QuorvaneApp& a = build();
    using V = draw::CoordinateValue;
    struct Case {
        std::vector<std::array<V, 2>> rows;
        int created, skipped;
        std::string status;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0, "Created 0 coordinate node(s)"},
        {{{V("12.5 "), V("3")}}, 1, 0, "Created 1 coordinate node(s)"},
        {{{V("12.5"), V("3")}, {V("x"), V("1")}, {V(""), V("1")}, {V("nan"), V("1")}, {V(1e308 * 10), V(1.0)},
          {V("1e999"), V("0")}, {V(7.0), V(8.0)}, {V(7.0), V(8.0)}},
         1,
         7,
         "Created 1 coordinate node(s); skipped 7 duplicate/invalid row(s)"},
    };
    std::size_t total = 0;
    for (const Case& c : cases) {
        const auto [created, skipped] = draw::add_geometry_coordinate_rows(a, c.rows);
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(status(), c.status);
        total += static_cast<std::size_t>(created);
    }
    const draw::DrawingStore& dg = draw::store(a);
    ASSERT_EQ(dg.nodes.size(), total);
    EXPECT_EQ(dg.nodes[0].x, 12.5);
    EXPECT_EQ(dg.nodes[0].y, -3.0);
    EXPECT_EQ(dg.nodes[1].y, -8.0);
    // A joint past any structure's reach (10 km of the origin) is refused,
    // its coordinate named, and nothing changes.
    EXPECT_EQ(draw::add_geometry_coordinate_rows(a, {{V(1e300), V(0.0)}, {V("2"), V("5e150")}, {V(10000.0), V(-10000.0)}}),
              (std::pair<int, int>{1, 2}));
    EXPECT_EQ(status(), "Created 1 coordinate node(s); skipped 2 duplicate/invalid row(s) (coordinate x = 1e+300: must "
                        "be 10000 m or less)");
    EXPECT_FALSE(draw::set_geometry_node_coordinates(a, std::string("1"), 12.5, -5e150));
    EXPECT_EQ(status(), "Coordinate y = -5e+150: must be at least -10000 m; no change made");
    EXPECT_EQ(draw::store(a).nodes[0].y, -3.0);
    // A node id that is no whole number.
    EXPECT_FALSE(draw::set_geometry_node_coordinates(a, std::string("1.5"), 0.0, 0.0));
    EXPECT_EQ(status(), "Coordinate row is incomplete or invalid; no change made");
    EXPECT_FALSE(draw::set_geometry_node_coordinates(a, std::string("99"), 0.0, 0.0));
    EXPECT_EQ(status(), "Node 99 no longer exists");
}

// ---- the canvas following the tables ------------------------------------------------

TEST_F(EditingTest, TablePickReplacesTheCanvasSelection) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(4.0, 0.0);
    dg.add_node_direct(8.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 8.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 8.0, 0.0);
    dg.supports = {{1, "Fixed", 90.0}};
    dg.sel_supports = {1};
    dg.sel_loads = {5};
    a.loads.selected_load_id = "5";
    a.installed.refresh_geometry_tables();
    interp->update();
    call({tk::Widget(NODE_TABLE), "selection", "set", "node-2"});
    interp->update();
    EXPECT_EQ(dg.sel_nodes, (std::set<draw::Id>{2}));
    EXPECT_TRUE(dg.sel_members.empty() && dg.sel_supports.empty() && dg.sel_loads.empty());
    EXPECT_FALSE(a.loads.selected_load_id.has_value());
    EXPECT_EQ(a.tools.select_mode, "node");
    EXPECT_EQ(a.tools.active_tool, app::Tool::SELECT);
    EXPECT_EQ(status(), "Selected 1 node from Geometry Tables");
    call({tk::Widget(MEMBER_TABLE), "selection", "set", tk::Obj::list({"member-1", "member-2", "member-3"})});
    interp->update();
    EXPECT_EQ(dg.sel_members, (std::set<draw::Id>{1, 2, 3}));
    EXPECT_TRUE(dg.sel_nodes.empty());
    EXPECT_EQ(status(), "Selected 3 members from Geometry Tables");
    // The pick did not refill the tables: the node row stays highlighted.
    EXPECT_EQ(call({tk::Widget(NODE_TABLE), "selection"}).as_strings(), (std::vector<std::string>{"node-2"}));
    // Taking the last row out changes nothing.
    call({tk::Widget(MEMBER_TABLE), "selection", "set", tk::Obj::list({})});
    interp->update();
    EXPECT_EQ(dg.sel_members, (std::set<draw::Id>{1, 2, 3}));
}

TEST_F(EditingTest, TablesFollowTheDrawing) {
    QuorvaneApp& a = build();
    draw::create_node(a, 0.0, 0.0);
    draw::create_node(a, 5.0, 0.0);
    draw::create_member(a, 0.0, 0.0, 5.0, 0.0);
    interp->update();
    EXPECT_EQ(rows(NODE_TABLE), (std::vector<std::string>{"node-1", "node-2", "new-coordinate"}));
    EXPECT_EQ(rows(MEMBER_TABLE), (std::vector<std::string>{"member-1"}));
    EXPECT_EQ(values(MEMBER_TABLE, "member-1").at(5), "5");
    app::undo_last(a);
    interp->update();
    EXPECT_TRUE(rows(MEMBER_TABLE).empty());
}

// ---- supports -------------------------------------------------------------------

namespace {
// Closes the information box titled `title` once it shows, keeping its text.
struct BoxCloser {
    tk::Interp& t;
    std::string title, text;
    std::list<tk::Timer> timers;  // never moved while one runs
    void arm() {
        timers.push_back(t.after(30, [this] {
            const auto box = test_support::mapped_window_titled(t, title);
            if (!box) return arm();
            for (const std::string& w : test_support::descendants(t, box->path())) {
                const std::string cls = t.call({"winfo", "class", tk::Widget(w)}).str();
                if (cls == "Label" || cls == "TLabel" || cls == "Message") {
                    const std::string s = t.call({tk::Widget(w), "cget", "-text"}).str();
                    if (s.size() > text.size()) text = s;
                }
            }
            t.call({"destroy", *box});
        }));
    }
};
}  // namespace

TEST_F(EditingTest, SupportChangedFromItsRowWithUndo) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(6.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 6.0, 0.0);
    dg.supports = {{1, "Hinge", 90.0}, {2, "Roller", 37.5}};
    a.installed.refresh_geometry_tables();
    select_page(SUPPORT_TABLE);
    call({tk::Widget(SUPPORT_TABLE), "selection", "set", "support-2"});
    interp->update();
    const auto box = call({tk::Widget(SUPPORT_TABLE), "bbox", "support-2"}).as_ints();
    ASSERT_EQ(box.size(), 4u);
    double_click(SUPPORT_TABLE, static_cast<int>(box[0] + 10), static_cast<int>(box[1] + box[3] / 2));
    const auto dialog = test_support::mapped_window_titled(*interp, "Change Support \u2014 N2");
    ASSERT_TRUE(dialog.has_value());
    ui_tk::TechnicalDialog* d = a.dialogs().find(dialog->path());
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->entries().size(), 1u);
    // The kind's box and the angle's entry, in form order.
    std::optional<tk::Widget> kind_box, angle_entry;
    for (const std::string& w : test_support::descendants(*interp, dialog->path())) {
        const std::string cls = call({"winfo", "class", tk::Widget(w)}).str();
        if (cls == "TCombobox" && !kind_box) kind_box = tk::Widget(w);
        if (cls == "Entry" && !angle_entry) angle_entry = tk::Widget(w);
    }
    ASSERT_TRUE(kind_box && angle_entry);
    EXPECT_EQ(call({*kind_box, "get"}).str(), "Roller");
    EXPECT_EQ(call({*angle_entry, "get"}).str(), "37.5");
    const std::string description =
        "One reaction along the force direction; the roller is free to move at right angles to it.";
    auto shown_texts = [&] {
        std::vector<std::string> out;
        for (const std::string& w : test_support::descendants(*interp, dialog->path())) {
            const std::string cls = call({"winfo", "class", tk::Widget(w)}).str();
            if (cls == "Label" || cls == "TLabel") out.push_back(call({tk::Widget(w), "cget", "-text"}).str());
            const std::string var = cls == "Label" || cls == "TLabel"
                                        ? call({tk::Widget(w), "cget", "-textvariable"}).str()
                                        : std::string();
            if (!var.empty()) out.push_back(call({"set", var}).str());
        }
        return out;
    };
    auto shows = [&](const std::string& s) {
        const auto texts = shown_texts();
        return std::find(texts.begin(), texts.end(), s) != texts.end();
    };
    EXPECT_TRUE(shows(description));
    call({*kind_box, "set", "Link"});
    call({"set", call({*kind_box, "cget", "-textvariable"}), "Link"});
    EXPECT_TRUE(shows("One force along the link; motion perpendicular to the link is free."));
    call({"set", call({*kind_box, "cget", "-textvariable"}), "Roller"});
    const std::size_t depth = undo_depth();
    for (const char* bad : {"abc", "", "nan", "inf", "1e999"}) {
        call({*angle_entry, "delete", 0, "end"});
        call({*angle_entry, "insert", 0, bad});
        call({*d->primary_button(), "invoke"});
        EXPECT_TRUE(shows("Enter a valid direction angle.")) << bad;
        EXPECT_EQ(dg.supports[1], (draw::SupportRow{2, "Roller", 37.5})) << bad;
    }
    EXPECT_EQ(undo_depth(), depth);
    call({*angle_entry, "delete", 0, "end"});
    call({*angle_entry, "insert", 0, " 0 "});
    call({*d->primary_button(), "invoke"});
    interp->update();
    EXPECT_FALSE(test_support::mapped_window_titled(*interp, "Change Support \u2014 N2").has_value());
    EXPECT_EQ(dg.supports[1], (draw::SupportRow{2, "Roller", 0.0}));
    EXPECT_EQ(values(SUPPORT_TABLE, "support-2"),
              (std::vector<std::string>{"N2", "Roller", "Normal direction", "1", "0\u00b0"}));
    app::undo_last(a);
    EXPECT_EQ(dg.supports[1], (draw::SupportRow{2, "Roller", 37.5}));
    EXPECT_EQ(values(SUPPORT_TABLE, "support-2").at(4), "37.5\u00b0");
}

TEST_F(EditingTest, SupportDialogNeedsExactlyOneSupport) {
    QuorvaneApp& a = build();
    a.view.letter_labels = true;  // the dialog names the joint as the canvas does
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(6.0, 0.0);
    dg.supports = {{1, "Fixed", 90.0}, {2, "Hinge", 90.0}};
    struct Case {
        std::set<draw::Id> selected;
        std::optional<draw::Id> node;
        std::string box_text;  // empty: the dialog opens
        std::string title;
    };
    const std::string pick = "Click a support with the Support tool, double-click it, or select exactly one support first.";
    const std::vector<Case> cases = {
        {{}, std::nullopt, pick, ""},
        {{1, 2}, std::nullopt, pick, ""},
        {{1, 2}, 2, "", "Change Support \u2014 B"},  // a given joint wins over the selection
        {{2}, std::nullopt, "", "Change Support \u2014 B"},
        {{}, 7, "Joint N7 has no support.", ""},  // no such joint: its drawing id
    };
    for (const Case& c : cases) {
        dg.sel_supports = c.selected;
        BoxCloser closer{*interp, "Change Support", "", {}};
        if (!c.box_text.empty()) closer.arm();
        ui_tk::TechnicalDialog* d = draw::change_selected_support(a, c.node);
        if (c.box_text.empty()) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(call({"wm", "title", d->window()}).str(), c.title);
            d->close();
        } else {
            EXPECT_EQ(d, nullptr);
            EXPECT_EQ(closer.text, c.box_text);
        }
        interp->update();
    }
}

// The dialog names the joint by its letter as drawn (a heading in sentence
// case never lowers it) and starts at the kind it is asked for: the kind
// the Support tool has armed when a click of that tool opened it.
TEST_F(EditingTest, SupportDialogKeepsTheJointLetterAndStartsAtTheArmedKind) {
    QuorvaneApp& a = build();
    a.view.letter_labels = true;
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(6.0, 0.0);
    dg.supports = {{1, "Hinge", 90.0}};
    struct Case {
        std::optional<std::string> preset;
        std::string kind;
    };
    const Case cases[] = {{std::nullopt, "Hinge"}, {"Fixed", "Fixed"}, {"Nonsense", "Hinge"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset.value_or("none"));
        ui_tk::TechnicalDialog* d = draw::change_selected_support(a, 1, c.preset);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(call({"wm", "title", d->window()}).str(), "Change Support \u2014 A");
        EXPECT_EQ(call({tk::Widget(d->window().path() + ".header.heading.title"), "cget", "-text"}).str(),
                  "Change support \u2014 A");
        std::optional<std::string> kind;
        for (const auto& w : test_support::descendants(*interp, d->window().path()))
            if (!kind && call({"winfo", "class", tk::Widget(w)}).str() == "TCombobox") kind = call({tk::Widget(w), "get"}).str();
        EXPECT_EQ(kind, c.kind);
        d->close();
        interp->update();
    }
    // The Support tool's click on a joint that has a support asks for the
    // armed kind.
    std::optional<std::pair<std::int64_t, std::string>> asked;
    a.hooks.tools.change_support_as = [&](QuorvaneApp&, std::int64_t node, const std::string& kind) {
        asked = std::pair{node, kind};
    };
    a.set_tool(app::Tool::SUPPORT);
    draw::set_support_type(a, "Fixed", 90.0);
    draw::redraw(a);
    interp->update();
    const draw::CanvasInt at = draw::to_canvas(a.view, 0.0, 0.0);
    draw::on_left_click(a, static_cast<int>(at[0]), static_cast<int>(at[1]));
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, (std::pair<std::int64_t, std::string>{1, "Fixed"}));
}

TEST_F(EditingTest, SupportPickerArmsTheToolAndIsRebuiltEachTime) {
    QuorvaneApp& a = build();
    const tk::Widget first = draw::open_support_picker(a, std::pair{200, 200});
    call({"event", "generate", first, "<Escape>"});
    call({first, "unpost"});
    interp->update();
    std::vector<std::string> labels;
    const long long last = call({first, "index", "end"}).as_int();
    for (long long i = 0; i <= last; ++i) {
        if (call({first, "type", i}).str() == "command") labels.push_back(call({first, "entrycget", i, "-label"}).str());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Choose support type", "Fixed support", "Pin / hinge support",
                                                "Roller support", "Link support", "Cable support", "Cancel"}));
    EXPECT_EQ(call({first, "entrycget", 0, "-state"}).str(), "disabled");
    const std::string old_command = call({first, "entrycget", 3, "-command"}).str();
    const tk::Widget menu = draw::open_support_picker(a, std::pair{200, 200});
    call({menu, "unpost"});
    interp->update();
    // The earlier menu's commands went with it.
    EXPECT_TRUE(call({"info", "commands", old_command}).as_list().empty());
    call({menu, "invoke", 3});  // "Pin / hinge support"
    interp->update();
    EXPECT_EQ(a.tools.active_tool, app::Tool::SUPPORT);
    EXPECT_EQ(draw::store(a).support_type, (std::pair<std::string, double>{"Hinge", 90.0}));
    EXPECT_EQ(call({a.tools.tool_btns.at("SUPPORT_HINGE"), "cget", "-style"}).str(), "ToolActive.TButton");
    EXPECT_EQ(a.view.mode_label_text, "SUPPORT HINGE");
    EXPECT_EQ(status(), "Hinge support selected \u2014 click a node to place it.");
}

// ---- end releases -----------------------------------------------------------------

TEST_F(EditingTest, EndHingesFromTheirRowsWithUndo) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(4.0, 0.0);
    dg.add_node_direct(8.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 8.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 4.0, -3.0);
    dg.member_roles[3] = "truss";
    dg.member_releases[1] = {false, true};
    a.select_ribbon_page("Specifications");
    interp->update();
    select_page(RELEASE_TABLE);
    const tk::Widget apply(SECTIONS + ".releases.release_actions.apply");
    const std::string i_var = call({tk::Widget(SECTIONS + ".releases.release_editor.pin_i"), "cget", "-variable"}).str();
    const std::string j_var = call({tk::Widget(SECTIONS + ".releases.release_editor.pin_j"), "cget", "-variable"}).str();
    // Pin the start of M2 from its row.
    call({tk::Widget(RELEASE_TABLE), "selection", "set", "release-2"});
    interp->update();
    call({"set", i_var, 1});
    const std::size_t depth = undo_depth();
    call({apply, "invoke"});
    interp->update();
    EXPECT_EQ(dg.member_releases.at(2), (draw::Release{true, false}));
    EXPECT_EQ(dg.member_releases.at(1), (draw::Release{false, true}));  // the other member keeps its own
    EXPECT_EQ(status(), "M2: start end pinned (Mz = 0; axial and shear remain connected).");
    EXPECT_EQ(values(RELEASE_TABLE, "release-2"), (std::vector<std::string>{"M2", "Pin", "Rigid", "Pinned at start"}));
    EXPECT_EQ(undo_depth(), depth + 1);
    // The hinges drawn: the end of M1 and the start of M2.
    EXPECT_EQ(call({*a.canvas, "find", "withtag", "member-release"}).as_list().size(), 2u);
    // Clearing M1 removes its record.
    call({tk::Widget(RELEASE_TABLE), "selection", "set", "release-1"});
    interp->update();
    EXPECT_EQ(call({"set", j_var}).str(), "1");
    call({"set", j_var, 0});
    call({apply, "invoke"});
    EXPECT_FALSE(dg.member_releases.contains(1));
    EXPECT_EQ(status(), "M1: end releases cleared (Mz = 0; axial and shear remain connected).");
    // A truss member takes none.
    call({tk::Widget(RELEASE_TABLE), "selection", "set", "release-3"});
    interp->update();
    call({"set", i_var, 1});
    call({apply, "invoke"});
    EXPECT_FALSE(dg.member_releases.contains(3));
    EXPECT_EQ(status(), "Moment releases apply to beam/frame members, not pin-jointed truss members.");
    EXPECT_EQ(undo_depth(), depth + 2);
    // Undo puts each map back whole.
    app::undo_last(a);
    EXPECT_EQ(dg.member_releases.at(1), (draw::Release{false, true}));
    app::undo_last(a);
    EXPECT_FALSE(dg.member_releases.contains(2));
    EXPECT_EQ(values(RELEASE_TABLE, "release-2"), (std::vector<std::string>{"M2", "Rigid", "Rigid", "Rigid"}));
    EXPECT_FALSE(draw::has_member_end_releases(a) && dg.member_releases.empty());
    EXPECT_TRUE(draw::has_member_end_releases(a));
}

// With the canvas lettering its joints, the End hinges list names each
// member by its letters (AB, BC, BD), as the canvas and the solution do.
TEST_F(EditingTest, EndHingesListNamesMembersByTheirLetters) {
    QuorvaneApp& a = build();
    a.view.letter_labels = true;
    draw::DrawingStore& dg = draw::store(a);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(4.0, 0.0);
    dg.add_node_direct(8.0, 0.0);
    dg.add_node_direct(4.0, -3.0);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 8.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 4.0, -3.0);
    dg.supports = {{1, "Hinge", 90.0}, {3, "Roller", 90.0}};
    draw::redraw(a);
    a.select_ribbon_page("Specifications");
    interp->update();
    select_page(RELEASE_TABLE);
    ASSERT_TRUE(test_support::wait_until(*interp, "the End hinges rows",
                                         [&] { return rows(RELEASE_TABLE).size() == 3; }));
    // Supports first: A (0, 0) and B (8, 0); then C (4, 0), D (4, 3).
    EXPECT_EQ(values(RELEASE_TABLE, "release-1").at(0), "AC");
    EXPECT_EQ(values(RELEASE_TABLE, "release-2").at(0), "BC");
    EXPECT_EQ(values(RELEASE_TABLE, "release-3").at(0), "CD");
    const tk::Widget member(SECTIONS + ".releases.release_editor.member");
    std::vector<std::string> choices = call({member, "cget", "-values"}).as_strings();
    EXPECT_EQ(choices, (std::vector<std::string>{"AC", "BC", "CD"}));
    // Picking a row names its member; Apply acts on it and says so by name.
    call({tk::Widget(RELEASE_TABLE), "selection", "set", "release-2"});
    interp->update();
    EXPECT_EQ(call({member, "get"}).str(), "BC");
    const std::string i_var = call({tk::Widget(SECTIONS + ".releases.release_editor.pin_i"), "cget", "-variable"}).str();
    call({"set", i_var, 1});
    call({tk::Widget(SECTIONS + ".releases.release_actions.apply"), "invoke"});
    interp->update();
    EXPECT_EQ(dg.member_releases.at(2), (draw::Release{true, false}));
    EXPECT_EQ(status(), "BC: start end pinned (Mz = 0; axial and shear remain connected).");
    test_support::screenshot(*interp, "end_hinges_letters", 150);
}

TEST_F(EditingTest, ReleaseRefusalsAndStatusTexts) {
    QuorvaneApp& a = build();
    draw::DrawingStore& dg = draw::store(a);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    dg.append_member_direct(4.0, 0.0, 8.0, 0.0);
    dg.append_member_direct(8.0, 0.0, 9.0, 0.0);
    struct Case {
        std::string member;
        bool i, j, ok;
        std::string status;
    };
    const std::string tail = " (Mz = 0; axial and shear remain connected).";
    const std::vector<Case> cases = {
        {"3", true, false, true, "M3: start end pinned" + tail},
        {"3", false, true, true, "M3: far end pinned" + tail},
        {"3", true, true, true, "M3: both ends pinned" + tail},
        {"2", false, false, true, "M2: end releases cleared" + tail},  // none to clear: still an entry
        {"x", true, false, false, "Choose a valid member before applying a release."},
        {"9", true, false, false, "Member M9 no longer exists."},
    };
    std::size_t expected_depth = undo_depth();
    for (const Case& c : cases) {
        EXPECT_EQ(draw::set_member_end_releases(a, c.member, c.i, c.j), c.ok) << c.member;
        EXPECT_EQ(status(), c.status);
        if (c.ok) ++expected_depth;
        EXPECT_EQ(undo_depth(), expected_depth);
    }
    EXPECT_EQ(dg.member_releases.at(3), (draw::Release{true, true}));
    EXPECT_FALSE(dg.member_releases.contains(2));
    draw::set_member_end_releases(a, "3", false, false);
    EXPECT_FALSE(draw::has_member_end_releases(a));
}

// ---- the node workbook ---------------------------------------------------------------

TEST_F(EditingTest, ExampleWorkbookIsWrittenPrivatelyOpenedAndImported) {
    QuorvaneApp& a = build();
    std::vector<std::filesystem::path> opened;
    std::vector<std::string> errors;
    draw::workbook_seams().open_file = [&](const std::filesystem::path& p) { opened.push_back(p); };
    draw::workbook_seams().show_error = [&](QuorvaneApp&, const std::string& title, const std::string& text) {
        errors.push_back(title + "|" + text);
    };
    const std::filesystem::path sample = draw::show_geometry_excel_sample(a);
    ASSERT_EQ(opened, (std::vector<std::filesystem::path>{sample}));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(sample.filename().string().starts_with("Quorvane_Geometry_Nodes_Sample_"));
    EXPECT_EQ(sample.extension(), ".xlsx");
    EXPECT_GT(std::filesystem::file_size(sample), 0u);
    EXPECT_EQ(std::filesystem::status(sample.parent_path()).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    EXPECT_EQ(status(), "Opened geometry Excel sample: " + sample.filename().string());
    // A second sample is a new file.
    const std::filesystem::path second = draw::show_geometry_excel_sample(a);
    EXPECT_NE(second, sample);
    // Its example rows import as joints, in one undo step.
    draw::workbook_seams().ask_open_path = [&](QuorvaneApp&) { return sample.string(); };
    const std::size_t depth = undo_depth();
    call({tk::Widget(GEOMETRY + ".nodes.excel_node_actions.import"), "invoke"});
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(draw::store(a).nodes.empty());
    EXPECT_EQ(undo_depth(), depth + 1);
    EXPECT_TRUE(status().starts_with("Created ")) << status();
    // Cancelling the question does nothing; a file that is no workbook adds nothing.
    const std::size_t nodes = draw::store(a).nodes.size();
    draw::workbook_seams().ask_open_path = [](QuorvaneApp&) { return std::string(); };
    draw::import_geometry_nodes_from_excel(a);
    const std::filesystem::path junk = sample.parent_path() / "not_a_workbook.xlsx";
    std::ofstream(junk) << "plain text";
    draw::workbook_seams().ask_open_path = [&](QuorvaneApp&) { return junk.string(); };
    draw::import_geometry_nodes_from_excel(a);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Import Nodes|")) << errors[0];
    EXPECT_EQ(draw::store(a).nodes.size(), nodes);
    // A half-filled row: the row is named and no row of the sheet is taken.
    const std::filesystem::path half = sample.parent_path() / "half_row.xlsx";
    {
        lxw_workbook* book = workbook_new(half.string().c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        worksheet_write_number(sheet, 2, 0, 1.0, nullptr);  // A3, B3
        worksheet_write_number(sheet, 2, 1, 2.0, nullptr);
        worksheet_write_number(sheet, 3, 0, 3.0, nullptr);  // A4 without B4
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    draw::workbook_seams().ask_open_path = [&](QuorvaneApp&) { return half.string(); };
    draw::import_geometry_nodes_from_excel(a);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "Import Nodes|Row 4: both A4 (X) and B4 (Y) are required.");
    EXPECT_EQ(draw::store(a).nodes.size(), nodes);
    std::filesystem::remove(half);
    // No program to open it with: the box gives the path.
    draw::workbook_seams().open_file = [](const std::filesystem::path&) {
        throw std::system_error(ENOENT, std::generic_category(), "xdg-open");
    };
    const std::filesystem::path third = draw::show_geometry_excel_sample(a);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(errors[2].starts_with("Geometry Excel Sample|The sample was created at:\n" + third.string() +
                                      "\n\nIt could not be opened automatically:\n"))
        << errors[2];
    for (const auto& p : {sample, second, third, junk}) std::filesystem::remove(p);
}

// ---- the load table ---------------------------------------------------------------

namespace {
logic::LoadPtr stored_load(const std::string& type, const std::string& category, std::optional<double> value,
                           const std::string& axis = "down") {
    auto load = std::make_shared<logic::Load>(0, type, "member");
    load->category = category;
    load->axis_dir = axis;
    if (type == "point") load->P_kN = value;
    if (type == "udl") load->w_kNpm = value;
    if (type == "trapezoid") {
        load->w1_kNpm = value;
        load->w2_kNpm = 99.0;
    }
    if (type == "moment") load->M_kNm = value;
    return logic::save_load(load);
}

core::Value display_copy(std::int64_t member, double w, std::optional<std::string> label = std::nullopt) {
    logic::load_combinations::CombinationLoad copy;
    copy.load = logic::Load(-1, "udl", "member");
    copy.load.member_id = member;
    copy.load.w_kNpm = w;
    copy.load.axis_dir = "down";
    copy.combined_source_label = label;
    return copy.to_record();
}
}  // namespace

TEST(LoadTableRows, DefinitionsThenGroupedCombinationRows) {
    logic::reset_stores();
    const auto udl = stored_load("udl", "Dead", 5.0);
    udl->applied_targets = {"M3", "M4", "N2"};
    const auto point = stored_load("point", "Live", 10.0);
    const auto up = stored_load("point", "Custom: Crane", 10.0, "up");
    const auto trap = stored_load("trapezoid", "Snow", 2.0);
    const auto moment = stored_load("moment", "", std::nullopt);
    // Placed copies, no row of their own: on the rafter M3 laid across it by
    // a click (marked), on the beam M4 across it and so down (not marked).
    const std::vector<draw::MemberRow> members{{3, 0, 0, 4, -2}, {4, 0, 0, 6, 0}};
    for (const draw::MemberRow& m : members) {
        auto copy = std::make_shared<logic::Load>(*udl);
        copy->id = 0;
        copy->definition_id = udl->id;
        copy->member_id = m.id;
        copy->angle_global_deg = draw::member_load_angle_deg(m, udl->axis_dir);
        copy->axis_dir.reset();
        logic::save_load(copy);
    }
    using V = core::Value;
    V::Map first;  // no name, terms and a pattern; two members in one group, another load apart
    first.insert_or_assign("terms", V(V::List{V(V::List{V("Dead"), V(1.2)}), V(V::List{V("Live"), V(1.6)}),
                                              V(V::List{V("Roof Live Load"), V(0.5)})}));
    first.insert_or_assign("pattern", V("P2"));
    first.insert_or_assign("display_loads", V(V::List{display_copy(1, 6.0), display_copy(2, 6.0), display_copy(1, 6.0),
                                                      display_copy(1, 6.0, "DL + LL"), display_copy(3, 7.5)}));
    V::Map second;  // display loads present but empty: no rows even with loads
    second.insert_or_assign("name", V("U2"));
    second.insert_or_assign("formula", V("1.4D"));
    second.insert_or_assign("loads", V(V::List{display_copy(1, 1.0)}));
    second.insert_or_assign("display_loads", V(V::List{}));
    V::Map third;  // no terms: the formula is the label; loads stand in for display loads
    third.insert_or_assign("name", V("U3"));
    third.insert_or_assign("formula", V("0.9D"));
    third.insert_or_assign("loads", V(V::List{display_copy(5, 1.0)}));
    const auto rows = ss::load_table_rows(logic::list_loads(), {V(first), V(second), V(third)}, point->id, {}, members);
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    const auto n = [](std::int64_t id) { return std::to_string(id); };
    EXPECT_EQ(ids, (std::vector<std::string>{n(udl->id), n(point->id), n(up->id), n(trap->id), n(moment->id),
                                             "combination:0:0", "combination:0:1", "combination:0:2",
                                             "combination:2:0"}));
    using Cells = std::array<std::string, 5>;
    // Every value with its unit and the way it acts, as the canvas draws it.
    EXPECT_EQ(rows[0].cells, (Cells{n(udl->id), "UDL", "DL", "M3 \u22a5, M4, N2", "5 kN/m down"}));
    EXPECT_EQ(rows[1].cells, (Cells{n(point->id), "PL", "LL", "Not applied", "10 kN down"}));
    EXPECT_EQ(rows[2].cells, (Cells{n(up->id), "PL", "C", "Not applied", "10 kN up"}));
    EXPECT_EQ(rows[3].cells, (Cells{n(trap->id), "TRP", "S", "Not applied", "2 \u2192 99 kN/m down"}));  // both ends
    EXPECT_EQ(rows[4].cells, (Cells{n(moment->id), "M", "DL", "Not applied", "0 kN.m"}));
    EXPECT_TRUE(rows[1].selected);
    EXPECT_FALSE(rows[0].selected || rows[2].selected);
    const std::string label = "1.2DL + 1.6LL + 0.5Lr [P2]";
    EXPECT_EQ(rows[5].cells, (Cells{"LC1", "COMB", label, "M1, M2", "6 kN/m down"}));
    EXPECT_EQ(rows[6].cells, (Cells{"LC1", "COMB", label, "M1", "6 kN/m down"}));  // merged label apart
    EXPECT_EQ(rows[7].cells, (Cells{"LC1", "COMB", label, "M3", "7.5 kN/m down"}));
    EXPECT_EQ(rows[8].cells, (Cells{"U3", "COMB", "0.9D", "M5", "1 kN/m down"}));
    logic::reset_stores();
}

// Past three targets a row counts them by kind, so that a load on a whole
// model leaves room for its value; the copies laid across their member are
// counted too.
TEST(LoadTableRows, ManyTargetsAreCounted) {
    struct Case {
        const char* what;
        int members, joints, across;
        std::string cell;
    };
    const Case cases[] = {
        {"three named", 2, 1, 0, "M1, M2, N1"},
        {"four members", 4, 0, 0, "4 members"},
        {"a model and a joint", 899, 1, 0, "899 members, 1 joint"},
        {"joints", 0, 5, 0, "5 joints"},
        {"some across", 4, 0, 2, "4 members (2 \u22a5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logic::reset_stores();
        const auto udl = stored_load("udl", "Dead", 5.0);
        std::vector<draw::MemberRow> members;
        for (int m = 1; m <= c.members; ++m) {
            udl->applied_targets.push_back("M" + std::to_string(m));
            // A rafter for the copies laid across it, a beam for the rest.
            members.push_back({m, 0, 0, 4, m <= c.across ? -2.0 : 0.0});
            auto copy = std::make_shared<logic::Load>(*udl);
            copy->id = 0;
            copy->applied_targets.clear();
            copy->definition_id = udl->id;
            copy->member_id = m;
            if (m <= c.across) {
                copy->angle_global_deg = draw::member_load_angle_deg(members.back(), udl->axis_dir);
                copy->axis_dir.reset();
            }
            logic::save_load(copy);
        }
        for (int j = 1; j <= c.joints; ++j) udl->applied_targets.push_back("N" + std::to_string(j));
        const auto rows = ss::load_table_rows(logic::list_loads(), {}, std::nullopt, {}, members);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells[3], c.cell);
    }
    // A combination's group of factored loads on five members.
    logic::reset_stores();
    using V = core::Value;
    V::Map combination;
    combination.insert_or_assign("name", V("U1"));
    combination.insert_or_assign("formula", V("1.4D"));
    V::List shown;
    for (int m = 1; m <= 5; ++m) shown.push_back(display_copy(m, 7.0));
    combination.insert_or_assign("display_loads", V(std::move(shown)));
    const auto rows = ss::load_table_rows({}, {V(combination)}, std::nullopt);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[3], "5 members");
    logic::reset_stores();
}

TEST_F(EditingTest, LoadRowSelectsItsTargetsAndEscapeClearsThemForGood) {
    QuorvaneApp& a = build();
    for (const auto& [x0, x1] : std::vector<std::pair<double, double>>{{0, 4}, {4, 8}, {8, 12}}) {
        draw::create_member(a, x0, 0.0, x1, 0.0);
    }
    const auto udl = stored_load("udl", "Dead", 5.0);
    for (std::int64_t m : {1, 3}) logic::apply_load_to_member(m, logic::copy_load_for_application(*udl));
    const auto point = stored_load("point", "Live", 10.0);
    a.installed.set_load_sidebar_visible(true);
    interp->update();
    const std::string table = ".main.load_panel.tabs.library.canvas.content.load_table";
    EXPECT_EQ(rows(table), (std::vector<std::string>{std::to_string(udl->id), std::to_string(point->id)}));
    EXPECT_EQ(values(table, std::to_string(udl->id)).at(3), "M1, M3");
    std::set<draw::Id> related;
    for (const auto& l : logic::list_loads())
        if (l->id == udl->id || l->definition_id == udl->id) related.insert(l->id);
    EXPECT_EQ(related.size(), 3u);
    call({tk::Widget(table), "selection", "set", std::to_string(udl->id)});
    interp->update();
    const draw::DrawingStore& dg = draw::store(a);
    EXPECT_EQ(dg.sel_members, (std::set<draw::Id>{1, 3}));
    EXPECT_EQ(dg.sel_loads, related);
    EXPECT_EQ(status(), "Selected load #" + std::to_string(udl->id) + "; all of its applied targets are highlighted.");
    // Before a distributed load is placed, how each button will lay it.
    EXPECT_EQ(a.installed.load_apply_reason_var->get(),
              "Click on drawing and Click several lay this load at right angles to each member you click (\u22a5 in "
              "the list; right-click the member to rotate it); On selected members keeps its direction (down). "
              "Select members first (Select \u2192 Members) for bulk application.");
    EXPECT_EQ(call({tk::Widget(table), "item", std::to_string(udl->id), "-tags"}).str(), "selected_load");
    // Esc clears the selection; the redraw refills the table and restores
    // the current row, which must not select its targets again.
    draw::main_on_escape(a, nullptr);
    interp->update();
    ASSERT_TRUE(test_support::wait_until(*interp, "the redraw and its tables", [&] {
        return !draw::view_redraw_pending(a) && !draw::view_tables_pending(a);
    }));
    interp->update();  // the refill's own selection settles
    EXPECT_TRUE(dg.sel_members.empty());
    EXPECT_TRUE(dg.sel_loads.empty());
    EXPECT_EQ(call({tk::Widget(table), "selection"}).as_strings(), (std::vector<std::string>{std::to_string(udl->id)}));
    // A user's pick still runs: the point load alone, with its hint.
    call({tk::Widget(table), "selection", "set", std::to_string(point->id)});
    interp->update();
    EXPECT_EQ(dg.sel_loads, (std::set<draw::Id>{point->id}));
    EXPECT_TRUE(dg.sel_members.empty());
    EXPECT_EQ(a.installed.load_apply_reason_var->get(),
              "Point load: Apply One/Multiple, then click a node for an N# joint load or a member for a span position.");
    EXPECT_EQ(call({tk::Widget(table), "item", std::to_string(udl->id), "-tags"}).str(), "");
    // Members picked first, then a load placed nowhere: nothing of the load
    // to show, so the members stay picked for On selected members.
    call({tk::Widget(table), "selection", "set", std::to_string(udl->id)});
    interp->update();
    draw::store(a).sel_members = {1, 2};
    call({tk::Widget(table), "selection", "set", std::to_string(point->id)});
    interp->update();
    EXPECT_EQ(dg.sel_members, (std::set<draw::Id>{1, 2}));
    EXPECT_EQ(dg.sel_loads, (std::set<draw::Id>{point->id}));
    EXPECT_EQ(status(), "Selected load #" + std::to_string(point->id) +
                            "; it is not placed yet. On selected members puts it on M1 and M2.");
}

// A load placed nowhere, picked with members selected: the status line
// names up to eight of them and counts more (Select all on a large model
// would otherwise run a thousand names off the line).
TEST_F(EditingTest, ALoadPlacedNowhereNamesAFewSelectedMembersAndCountsMore) {
    QuorvaneApp& a = build();
    for (int k = 0; k < 9; ++k) draw::create_member(a, 4.0 * k, 0.0, 4.0 * (k + 1), 0.0);
    const auto point = stored_load("point", "Live", 10.0);
    a.installed.set_load_sidebar_visible(true);
    interp->update();
    const std::string table = ".main.load_panel.tabs.library.canvas.content.load_table";
    const struct {
        std::set<draw::Id> members;
        std::string on;
    } cases[] = {
        {{1, 2}, "M1 and M2"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, "M1, M2, M3, M4, M5, M6, M7 and M8"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "the 9 selected members"},
    };
    for (const auto& c : cases) {
        call({tk::Widget(table), "selection", "remove", std::to_string(point->id)});
        interp->update();
        draw::store(a).sel_members = c.members;
        call({tk::Widget(table), "selection", "set", std::to_string(point->id)});
        interp->update();
        EXPECT_EQ(status(), "Selected load #" + std::to_string(point->id) +
                                "; it is not placed yet. On selected members puts it on " + c.on + ".");
    }
}

// ---- a look at the panels with a drawn frame -------------------------------------------

TEST_F(EditingTest, Screenshots) {
    if (test_support::shot_dir() == nullptr) GTEST_SKIP() << "QUORVANE_SHOT_DIR not set";
    QuorvaneApp& a = build();
    // A two-bay portal frame: columns 4 m high, bays of 5 m.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0, -4}, {5, -4}, {5, 0}, {10, -4}, {10, 0}})
        draw::create_node(a, x, y);
    for (const auto& [x0, y0, x1, y1] : std::vector<std::array<double, 4>>{
             {0, 0, 0, -4}, {0, -4, 5, -4}, {5, -4, 5, 0}, {5, -4, 10, -4}, {10, -4, 10, 0}}) {
        draw::create_member(a, x0, y0, x1, y1);
    }
    draw::DrawingStore& dg = draw::store(a);
    dg.supports = {{1, "Fixed", 90.0}, {4, "Hinge", 90.0}, {6, "Roller", 0.0}};
    draw::set_member_end_releases(a, 2, true, false);
    a.view.letter_labels = true;
    draw::fit_view(a);
    draw::redraw(a);
    const auto udl = stored_load("udl", "Dead", 12.0);
    for (std::int64_t m : {2, 4}) logic::apply_load_to_member(m, logic::copy_load_for_application(*udl));
    stored_load("point", "Live", 20.0);
    interp->update();
    double_click_cell(NODE_TABLE, "new-coordinate", "#2");
    wait_editor();
    test_support::screenshot(*interp, "editing-nodes-editor", 150);
    call({"focus", "."});
    interp->update();
    auto shot = [&](const std::string& notebook, const std::string& page, const std::string& name) {
        call({tk::Widget(notebook), "select", tk::Widget(notebook + "." + page)});
        test_support::screenshot(*interp, name, 150);
    };
    shot(GEOMETRY, "supports", "editing-supports");
    a.select_ribbon_page("Create Loads");
    interp->update();
    const std::string loads = ".main.load_panel.tabs";
    call({tk::Widget(loads + ".library.canvas.content.load_table"), "selection", "set", std::to_string(udl->id)});
    interp->update();
    for (const char* page : {"library", "combos", "display"}) shot(loads, page, std::string("editing-loads-") + page);
    a.installed.set_live_pattern_menu_visible(true);
    test_support::screenshot(*interp, "editing-live-bar", 150);
    a.installed.set_live_pattern_menu_visible(false);
    a.select_ribbon_page("Specifications");
    interp->update();
    for (const char* page : {"sections", "materials", "releases"})
        shot(SECTIONS, page, std::string("editing-sections-") + page);
    a.select_ribbon_page("Geometry");
    interp->update();
    a.installed.set_geometry_sidebar_accordion(true);
    test_support::screenshot(*interp, "editing-folded-rail", 400);
}

TEST_F(EditingTest, DisplayPageSwitchesOneCategoryOrAll) {
    QuorvaneApp& a = build();
    stored_load("udl", "Live", 2.0);
    stored_load("udl", "", 3.0);  // no category: Dead
    stored_load("udl", "Dead", 4.0);
    stored_load("point", "Custom: Construction Load", 1.0);
    a.loads.load_category_visibility["Live"] = false;
    a.installed.set_load_sidebar_visible(true);
    interp->update();
    const tk::Widget filters(".main.load_panel.tabs.display.display_filters");
    auto boxes = [&] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& b : call({"winfo", "children", filters}).as_strings()) {
            out.emplace_back(call({tk::Widget(b), "cget", "-text"}).str(),
                             call({"set", call({tk::Widget(b), "cget", "-variable"})}).str());
        }
        return out;
    };
    using Boxes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(boxes(), (Boxes{{"Show C \u2014 Custom: Construction Load", "1"},
                              {"Show DL \u2014 Dead", "1"},
                              {"Show LL \u2014 Live", "0"}}));
    // A box hands its new state on.
    const std::string dead = call({"winfo", "children", filters}).as_strings().at(1);
    call({tk::Widget(dead), "invoke"});
    interp->update();
    EXPECT_EQ(a.loads.load_category_visibility.at("Dead"), false);
    EXPECT_EQ(status(), "Dead loads hidden on canvas");
    EXPECT_EQ(boxes().at(1).second, "0");
    call({tk::Widget(".main.load_panel.tabs.display.display_actions.show_all"), "invoke"});
    interp->update();
    EXPECT_EQ(status(), "All load categories shown");
    for (const auto& [text, value] : boxes()) EXPECT_EQ(value, "1") << text;
    call({tk::Widget(".main.load_panel.tabs.display.display_actions.hide_all"), "invoke"});
    interp->update();
    EXPECT_EQ(status(), "All load categories hidden");
    for (const auto& [text, value] : boxes()) EXPECT_EQ(value, "0") << text;
}

TEST(CombinationRows, NameCountAndPreview) {
    using V = core::Value;
    auto record = [](std::optional<std::string> name, std::size_t loads, std::vector<std::string> summary) {
        V::Map m;
        if (name) m.insert_or_assign("name", V(*name));
        m.insert_or_assign("formula", V("1.2D + 1.6L"));
        m.insert_or_assign("loads", V(V::List(loads, V(V::Map{}))));
        V::List s;
        for (const auto& t : summary) s.emplace_back(t);
        m.insert_or_assign("summary", V(s));
        return V(m);
    };
    struct Case {
        V record;
        std::size_t index;
        std::string name, loads, preview;
    };
    const std::vector<Case> cases = {
        {record(std::nullopt, 4, {"a", "b", "c", "d"}), 2, "C3", "4", "a, b, c + 1 more"},
        {record("U1", 5, {"a", "b"}), 0, "U1", "5", "a, b + 2 more"},
        {record("U2", 5, {}), 0, "U2", "5", " + 2 more"},
        {record("U3", 2, {"a", "b"}), 0, "U3", "2", "a, b"},
    };
    for (const Case& c : cases) {
        const auto row = ss::combination_row(c.record, c.index);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.formula, "1.2D + 1.6L");
        EXPECT_EQ(row.loads, c.loads);
        EXPECT_EQ(row.preview, c.preview);
    }
}

// The factored loads of a combination name their joints and members as
// the drawing letters them: 1.4 × 10 kN at joint 6, lettered D, reads
// "DL D = 14 kN down", never "DL N6".
TEST(CombinationRows, FactoredLoadsNameTargetsByTheirLetters) {
    logic::reset_stores();
    auto point = std::make_shared<logic::Load>(0, "point", "node");
    point->P_kN = 10.0;
    logic::save_load(point);
    auto at6 = logic::copy_load_for_application(*point);
    logic::apply_load_to_node(6, at6);
    auto udl = std::make_shared<logic::Load>(0, "udl", "member");
    udl->w_kNpm = 5.0;
    logic::save_load(udl);
    auto on9 = logic::copy_load_for_application(*udl);
    on9->start = 0.0;
    on9->end = 4.0;
    logic::apply_load_to_member(9, on9);
    const auto combos = logic::load_combinations::build_generated_load_combinations(logic::list_loads(), "NSCP 2015", 0.5);
    ASSERT_FALSE(combos.empty());
    ASSERT_EQ(combos.front().formula, "1.4D");
    draw::Names names;
    names.letters = draw::LetterLabels{{{6, "D"}}, {{9, "BF"}}};
    const auto row = ss::combination_row(combos.front().to_value(), 0, names);
    EXPECT_EQ(row.preview, "DL D = 14 kN down, DL BF = 7 kN/m down");
    // Without letters (the letter view off) the drawing ids are the names.
    EXPECT_EQ(ss::combination_row(combos.front().to_value(), 0).preview, "DL N6 = 14 kN down, DL M9 = 7 kN/m down");
    logic::reset_stores();
}

TEST_F(EditingTest, CombosTableKeepsTheActiveCombinationSelected) {
    QuorvaneApp& a = build();
    std::vector<std::int64_t> picked;
    a.hooks.side_panels.select_generated_load_combination = [&](QuorvaneApp&, std::int64_t i) { picked.push_back(i); };
    for (const char* name : {"U1", "U2", "U3"}) {
        core::Value::Map m;
        m.insert_or_assign("name", core::Value(name));
        a.loads.generated_load_combinations.emplace_back(m);
    }
    a.loads.active_load_combination_id = 1;
    a.installed.set_load_sidebar_visible(true);
    a.installed.refresh_load_combinations_table();
    interp->update();
    const tk::Widget table(".main.load_panel.tabs.combos.combination_table");
    EXPECT_EQ(rows(table.path()), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(values(table.path(), "1"), (std::vector<std::string>{"U2", "", "0", ""}));
    EXPECT_EQ(call({table, "selection"}).as_strings(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(call({table, "focus"}).str(), "1");
    EXPECT_TRUE(picked.empty());  // the refill's own selection
    call({table, "selection", "set", "2"});
    interp->update();
    EXPECT_EQ(picked, (std::vector<std::int64_t>{2}));

    // A long name reads whole: the Combo column grows to it.
    a.loads.generated_load_combinations[2]["name"] = core::Value("NSCP-03-12 [P4]");
    a.installed.refresh_load_combinations_table();
    interp->update();
    const long long shown = call({table, "column", "name", "-width"}).as_int();
    const long long needed =
        call({"font", "measure", style::text_tips::tree_font(*interp, table, false), "NSCP-03-12 [P4]"}).as_int();
    EXPECT_GT(shown, needed);
    // In the Load Library a combination's row carries its name in the first
    // column: that column grows to it too.
    a.loads.generated_load_combinations[2]["display_loads"] = core::Value(core::Value::List{display_copy(1, 6.0)});
    a.installed.refresh_load_assignment_table();
    interp->update();
    const tk::Widget library(".main.load_panel.tabs.library.canvas.content.load_table");
    EXPECT_EQ(values(library.path(), "combination:2:0").at(0), "NSCP-03-12 [P4]");
    EXPECT_GT(call({library, "column", "id", "-width"}).as_int(),
              call({"font", "measure", style::text_tips::tree_font(*interp, library, false), "NSCP-03-12 [P4]"}).as_int());
    // The list says in one line which of the code's forms are not generated.
    EXPECT_EQ(call({tk::Widget(".main.load_panel.tabs.combos.not_generated"), "cget", "-text"}).str(),
              "Not generated: the 0.5W alternative of row 03 and the 0.5(Lr or R) term of rows 04\u00b1; the Load "
              "Combinations lecture gives the code's full forms.");
}

// Project ▸ New leaves no panel speaking of the project before it: each
// panel's status line reads as in a fresh window again.
TEST_F(EditingTest, NewProjectClearsEveryPanelsStatusLine) {
    QuorvaneApp& a = build();
    const std::vector<std::string> lines = {SECTIONS + ".sections.detail", SECTIONS + ".materials.detail",
                                            SECTIONS + ".releases.detail",
                                            ".main.load_panel.tabs.library.canvas.content.controls.apply_hint"};
    auto line = [&](const std::string& label) {
        return call({"set", call({tk::Widget(label), "cget", "-textvariable"})}).str();
    };
    // As a fresh window shows them once its panels are filled.
    a.installed.refresh_section_details_table();
    a.installed.refresh_material_details_table();
    std::vector<std::string> fresh;
    for (const std::string& l : lines) fresh.push_back(line(l));

    // An old project's words on each line: a hinge applied, a material
    // picked, a load placed.
    draw::DrawingStore& dg = draw::store(a);
    dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
    draw::redraw(a);
    a.select_ribbon_page("Specifications");
    interp->update();
    select_page(RELEASE_TABLE);
    ASSERT_TRUE(test_support::wait_until(*interp, "the End hinges row", [&] { return rows(RELEASE_TABLE).size() == 1; }));
    call({tk::Widget(RELEASE_TABLE), "selection", "set", "release-1"});
    interp->update();
    call({"set", call({tk::Widget(SECTIONS + ".releases.release_editor.pin_i"), "cget", "-variable"}), 1});
    call({tk::Widget(SECTIONS + ".releases.release_actions.apply"), "invoke"});
    const std::string material_table = SECTIONS + ".materials.material_table_border.material_table";
    select_page(material_table);
    const std::vector<std::string> materials = rows(material_table);
    ASSERT_FALSE(materials.empty());
    call({tk::Widget(material_table), "selection", "set", materials.front()});
    interp->update();
    a.installed.load_apply_reason_var->set("Applied load #3 to 900 selected member(s).");
    for (std::size_t k = 1; k < lines.size(); ++k) ASSERT_NE(line(lines[k]), fresh[k]) << lines[k];

    ui_tk::project_actions::prompts().ask_yes_no_cancel = [](QuorvaneApp&, const std::string&, const std::string&) {
        return std::optional<bool>(false);  // discard the old project
    };
    ui_tk::project_actions::new_project(a);
    ui_tk::project_actions::reset_prompts();
    ASSERT_TRUE(test_support::wait_until(*interp, "the redraw and its tables", [&] {
        return !draw::view_redraw_pending(a) && !draw::view_tables_pending(a);
    }));
    interp->update();
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(line(lines[k]), fresh[k]) << lines[k];
    EXPECT_EQ(call({tk::Widget(SECTIONS + ".releases.release_editor.member"), "get"}).str(), "");
    EXPECT_FALSE(a.installed.selected_material_id);
    EXPECT_FALSE(a.installed.selected_section_id);
    EXPECT_EQ(status(), "New project");
}
