// The keyboard in the Nodes table of the Geometry panel, driven by
// generated clicks and key presses: a click on an X or Y cell opens its
// editor, Return, Tab and Shift+Tab commit and move to the next or the
// previous cell without opening an editor by themselves, typing a number in
// the table opens the editor of that cell, and the window's shortcut keys
// (F fits the view) act while no editor is open.
//
// With QUORVANE_SHOT_DIR set, the table with its marked cell is saved there.
#include "style/side_panels_tk.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"

namespace tk = platform::tk;
namespace ss = style::style;
using app::QuorvaneApp;
using test_support::pump_for;
using test_support::pump_until;

namespace {

const std::string GEOMETRY = ".main.geometry_panel.tabs";
const std::string NODE_TABLE = GEOMETRY + ".nodes.node_table_border.node_table";

class NodeTableKeys : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = test_support::chrome_hooks<true>();
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        call({"wm", "geometry", ".", "1400x900"});
        interp->update();
        window->view.letter_labels = false;
        call({tk::Widget(GEOMETRY), "select", tk::Widget(GEOMETRY + ".nodes")});
        interp->update();
    }
    void TearDown() override {
        window.reset();
        interp.reset();
        logic::reset_stores();
    }

    tk::Obj call(std::initializer_list<tk::Obj> words) { return interp->call(words); }
    std::vector<std::string> values(const std::string& row) {
        return call({tk::Widget(NODE_TABLE), "item", row, "-values"}).as_strings();
    }
    std::optional<tk::Widget> editor() {
        for (const std::string& c : call({"winfo", "children", tk::Widget(NODE_TABLE)}).as_strings())
            if (call({"winfo", "class", tk::Widget(c)}).str() == "TEntry") return tk::Widget(c);
        return std::nullopt;
    }
    std::string focus() { return call({"focus"}).str(); }
    // One click of the left button on a cell; the pause keeps the next
    // press from making a double click.
    void click_cell(const std::string& row, const std::string& column) {
        const auto box = call({tk::Widget(NODE_TABLE), "bbox", row, column}).as_ints();
        ASSERT_EQ(box.size(), 4u) << row << " " << column;
        const long long x = box[0] + box[2] / 2, y = box[1] + box[3] / 2;
        call({"focus", "-force", tk::Widget(NODE_TABLE)});
        call({"event", "generate", tk::Widget(NODE_TABLE), "<ButtonPress-1>", "-x", x, "-y", y});
        call({"event", "generate", tk::Widget(NODE_TABLE), "<ButtonRelease-1>", "-x", x, "-y", y});
        interp->update();
        pump_for(*interp, 450);
    }
    // Key presses where the keyboard focus is, one key symbol each.
    void keys(const std::vector<std::string>& symbols) {
        for (const std::string& k : symbols) {
            const std::string f = focus();
            ASSERT_FALSE(f.empty()) << "no keyboard focus for " << k;
            call({"event", "generate", tk::Widget(f), "<KeyPress>", "-keysym", k});
            interp->update();  // and the idle move to the next cell
        }
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

TEST_F(NodeTableKeys, CellsOpenOnAClickOrTypingAndTabMovesBetweenThem) {
    draw::DrawingStore& dg = draw::store(*window);
    click_cell("new-coordinate", "#2");
    ASSERT_TRUE(editor());
    EXPECT_EQ(focus(), editor()->path());

    // Return commits and moves to Y, but opens no editor: the keyboard is
    // the table's, and F fits the view instead of typing an "f".
    keys({"3", "Return"});
    EXPECT_EQ(values("new-coordinate"), (std::vector<std::string>{"New", "3", ""}));
    EXPECT_FALSE(editor());
    EXPECT_EQ(focus(), NODE_TABLE);
    test_support::screenshot(*interp, "node_table_current_cell", 150);
    keys({"f"});
    EXPECT_FALSE(editor());
    EXPECT_EQ(values("new-coordinate"), (std::vector<std::string>{"New", "3", ""}));

    // Typing a number opens the cell moved to, with what was typed.
    keys({"4"});
    ASSERT_TRUE(editor());
    EXPECT_EQ(call({*editor(), "get"}).str(), "4");
    keys({"Return"});
    ASSERT_EQ(dg.nodes.size(), 1u);
    EXPECT_EQ(dg.nodes[0].x, 3.0);
    EXPECT_EQ(dg.nodes[0].y, -4.0);
    EXPECT_FALSE(editor());

    // Tab moves from X to Y of the same row; the second joint needs no mouse.
    keys({"5", "Tab", "6", "Return"});
    ASSERT_EQ(dg.nodes.size(), 2u);
    EXPECT_EQ(dg.nodes[1].x, 5.0);
    EXPECT_EQ(dg.nodes[1].y, -6.0);
    const double zoom = window->view.zoom;
    keys({"f"});  // the window's shortcut: the view is fitted to the joints
    EXPECT_NE(window->view.zoom, zoom);
    EXPECT_FALSE(editor());
    EXPECT_EQ(values("new-coordinate"), (std::vector<std::string>{"New", "", ""}));

    // Shift+Tab goes back from Y to X.
    click_cell("new-coordinate", "#3");
    ASSERT_TRUE(editor());
    keys({"7", "ISO_Left_Tab", "8", "Return"});
    ASSERT_EQ(dg.nodes.size(), 3u);
    EXPECT_EQ(dg.nodes[2].x, 8.0);
    EXPECT_EQ(dg.nodes[2].y, -7.0);

    // Tab on a joint's X moves to its Y with the joint moved; Shift+Tab on
    // a joint's X goes to the Y of the row above.
    click_cell("node-2", "#2");
    ASSERT_TRUE(editor());
    call({*editor(), "delete", 0, "end"});
    keys({"9", "Tab"});
    EXPECT_EQ(dg.nodes[1].x, 9.0);
    keys({"ISO_Left_Tab", "ISO_Left_Tab"});  // back to X of node 2, then Y of node 1
    keys({"1", "Return"});
    EXPECT_EQ(dg.nodes[0].y, -1.0);
    EXPECT_EQ(dg.nodes[0].x, 3.0);
}

// A click elsewhere takes the keyboard away from the table: typing there
// opens nothing.
TEST_F(NodeTableKeys, TypingOutsideTheTableOpensNothing) {
    click_cell("new-coordinate", "#2");
    keys({"2", "Return"});
    EXPECT_EQ(focus(), NODE_TABLE);
    call({"focus", "-force", *window->canvas});
    interp->update();
    keys({"3"});
    EXPECT_FALSE(editor());
    EXPECT_EQ(values("new-coordinate"), (std::vector<std::string>{"New", "2", ""}));
}

}  // namespace
