#include "style/controls_tk.hpp"
#include "style/ribbon_kit_tk.hpp"

#include "core/errors.hpp"
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tk = platform::tk;
namespace ctl = style::controls;
namespace rk = style::ribbon_kit;

namespace {

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->call({"wm", "geometry", ".", "600x400+0+0"});
        interp->update();
    }
    void TearDown() override { interp.reset(); }
    std::string cget(const tk::Widget& w, const char* o) { return interp->call({w, "cget", o}).str(); }
    void event(const tk::Widget& w, const char* e) {
        interp->call({"event", "generate", w, e});
        interp->update();
    }
    std::unique_ptr<tk::Interp> interp;
};

}  // namespace

// The kinds' faces, hover and the disabled state; kind options cannot be
// overridden; a caller's own <Enter> binding still runs.
TEST_F(ControlsTest, ButtonKinds) {
    const tk::Widget p = ctl::primary(*interp, tk::Widget(".p"), "Save");
    EXPECT_EQ(cget(p, "-background"), "#1d4ed8");
    EXPECT_EQ(cget(p, "-highlightbackground"), "#1e3a8a");
    EXPECT_EQ(cget(p, "-cursor"), "hand2");
    EXPECT_EQ(cget(p, "-padx"), "10");
    EXPECT_EQ(interp->call({"font", "actual", cget(p, "-font"), "-weight"}).str(), "bold");
    const tk::Widget d = ctl::danger(*interp, tk::Widget(".d"), "Delete");
    EXPECT_EQ(cget(d, "-foreground"), "#b91c1c");
    EXPECT_EQ(cget(d, "-background"), "#e8edf3");
    const tk::Widget s = ctl::secondary(*interp, tk::Widget(".s"), "Edit", {}, {.font = ctl::FontSpec{"Segoe UI", 9}, .padx = 2});
    EXPECT_EQ(cget(s, "-padx"), "2");
    EXPECT_EQ(cget(s, "-pady"), "4");
    EXPECT_THROW(ctl::secondary(*interp, tk::Widget(".bad"), "x", {}, {.extra = {{"bg", "red"}}}), core::TypeError);
    EXPECT_FALSE(interp->exists(tk::Widget(".bad")));

    int mine = 0;
    tk::Binding own = interp->bind(s, "<Enter>", [&](const tk::Event&) { ++mine; }, true);
    interp->call({"pack", p, d, s});
    interp->update();
    event(s, "<Enter>");
    EXPECT_EQ(cget(s, "-background"), "#dbe3ec");
    EXPECT_EQ(mine, 1);
    event(s, "<Leave>");
    EXPECT_EQ(cget(s, "-background"), "#e8edf3");
    interp->call({s, "configure", "-state", "disabled"});
    event(s, "<Enter>");
    EXPECT_EQ(cget(s, "-background"), "#e8edf3");
    EXPECT_EQ(cget(ctl::hint(*interp, tk::Widget(".h"), "Pick a row", "#ffffff"), "-wraplength"), "320");
}

// A self-hiding bar leaves when everything is visible and comes back to
// its packing place (before the view) or grid cell.
TEST_F(ControlsTest, AutohideScrollBar) {
    interp->call({"frame", ".f"});
    interp->call({"pack", ".f", "-fill", "both", "-expand", 1});
    interp->call({"scrollbar", ".f.bar"});
    interp->call({"listbox", ".f.list"});
    interp->call({"pack", ".f.bar", "-side", "right", "-fill", "y"});
    interp->call({"pack", ".f.list", "-side", "left", "-fill", "both", "-expand", 1});
    const tk::Obj command = ctl::autohide(*interp, tk::Widget(".f.bar"));
    interp->call({command, "0.0", "1.0"});
    EXPECT_EQ(interp->call({"winfo", "manager", ".f.bar"}).str(), "");
    interp->call({command, "0.0", "0.8"});
    EXPECT_EQ(interp->call({"pack", "slaves", ".f"}).as_strings(), (std::vector<std::string>{".f.bar", ".f.list"}));
    interp->call({command, "0.2", "1.0"});
    EXPECT_EQ(interp->call({"winfo", "manager", ".f.bar"}).str(), "pack");

    interp->call({"frame", ".g"});
    interp->call({"scrollbar", ".g.bar"});
    interp->call({"grid", ".g.bar", "-row", 3, "-column", 2, "-sticky", "ns"});
    const tk::Obj grid_command = ctl::autohide(*interp, tk::Widget(".g.bar"));
    interp->call({grid_command, 0, 1});
    EXPECT_EQ(interp->call({"winfo", "manager", ".g.bar"}).str(), "");
    interp->call({grid_command, 0, 0.5});
    const auto info = interp->call({"grid", "info", ".g.bar"}).as_strings();
    EXPECT_EQ(info[3], "2");  // -column
    EXPECT_EQ(info[5], "3");  // -row
}

// The selection gate greys buttons until a row is selected.
TEST_F(ControlsTest, SelectionGate) {
    interp->call({"ttk::treeview", ".t"});
    const tk::Widget edit = ctl::secondary(*interp, tk::Widget(".edit"), "Edit");
    auto sync = ctl::enable_on_selection(*interp, tk::Widget(".t"), {edit});
    EXPECT_EQ(cget(edit, "-state"), "disabled");
    EXPECT_EQ(cget(edit, "-cursor"), "arrow");
    const std::string row = interp->call({".t", "insert", "", "end", "-text", "A"}).str();
    interp->call({".t", "selection", "set", row});
    interp->update();
    EXPECT_EQ(cget(edit, "-state"), "normal");
    interp->call({".t", "delete", row});
    sync();
    EXPECT_EQ(cget(edit, "-state"), "disabled");
}

// Ribbon groups and buttons: sentence case, layout without an icon, the
// tooltip 8 px right and 4 px below, hidden by a press.
TEST_F(ControlsTest, RibbonAndTooltip) {
    interp->call({"frame", ".page"});
    interp->call({"pack", ".page", "-fill", "x"});
    const tk::Widget g = rk::group(*interp, tk::Widget(".page.g"), "Live Load Patterns");
    EXPECT_EQ(cget(g, "-text"), "Live load patterns");
    const tk::Widget b = rk::button(*interp, g.child("b"), "Run\nAnalysis", "run", {}, {.tooltip = "Run (F5)"});
    EXPECT_EQ(cget(b, "-text"), "Run\nanalysis");
    EXPECT_EQ(cget(b, "-compound"), "none");
    EXPECT_EQ(cget(b, "-padx"), "4");
    interp->update();
    event(b, "<Enter>");
    std::string tip;
    for (const std::string& k : interp->call({"winfo", "children", b}).as_strings()) tip = k;
    ASSERT_FALSE(tip.empty());
    interp->update();
    const long long x = interp->call({"winfo", "rootx", b}).as_int() + 8;
    const long long y = interp->call({"winfo", "rooty", b}).as_int() + interp->call({"winfo", "height", b}).as_int() + 4;
    EXPECT_EQ(interp->call({"winfo", "rootx", tk::Widget(tip)}).as_int(), x);
    EXPECT_EQ(interp->call({"winfo", "rooty", tk::Widget(tip)}).as_int(), y);
    event(b, "<Enter>");  // no second window
    EXPECT_EQ(interp->call({"winfo", "children", b}).as_strings().size(), 1u);
    event(b, "<ButtonPress-1>");
    EXPECT_FALSE(interp->exists(tk::Widget(tip)));

    const tk::Widget p = rk::button(*interp, g.child("p"), "Go", "go", {}, {.primary = true});
    interp->call({p, "configure", "-state", "disabled"});
    interp->update();
    event(p, "<Enter>");
    EXPECT_EQ(cget(p, "-background"), "#1e40af");  // the primary hover tests no state
}
