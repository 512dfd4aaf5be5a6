// Tips for cut texts: a list line or tree item too long for its room shows
// whole in a tip under the pointer, one that fits shows none, and leaving
// the widget takes the tip away.
#include "style/text_tips_tk.hpp"

#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tk = platform::tk;
namespace tt = style::text_tips;
using test_support::pump_until;

namespace {

const std::string LONG = "8  Deflection (Double Integration (Macaulay)) of every member of the frame";

class TextTipsTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->call({"wm", "geometry", ".", "600x400+0+0"});
    }
    void TearDown() override { interp.reset(); }
    tk::Obj call(std::initializer_list<tk::Obj> words) { return interp->call(words); }
    // The texts of the tips open over `widget`.
    std::vector<std::string> tips(const tk::Widget& widget) {
        std::vector<std::string> out;
        for (const std::string& w : call({"winfo", "children", widget}).as_strings())
            if (call({"winfo", "class", tk::Widget(w)}).str() == "Toplevel")
                out.push_back(call({tk::Widget(w + ".text"), "cget", "-text"}).str());
        return out;
    }
    void motion(const tk::Widget& widget, long long x, long long y) {
        call({"event", "generate", widget, "<Motion>", "-x", x, "-y", y});
    }
    std::unique_ptr<tk::Interp> interp;
};

}  // namespace

TEST_F(TextTipsTest, ListLinesCutShortShowWhole) {
    const tk::Widget list(".list");
    call({"listbox", list, "-width", 20, "-font", "TkDefaultFont"});
    call({"pack", list});
    call({list, "insert", "end", "Problem", LONG});
    tt::listbox_tips(*interp, list);
    interp->update();
    const auto line = [&](int index) { return call({list, "bbox", index}).as_ints(); };
    ASSERT_EQ(line(1).size(), 4u);
    motion(list, 10, line(1)[1] + line(1)[3] / 2);
    ASSERT_TRUE(pump_until(*interp, [&] { return tips(list) == std::vector<std::string>{LONG}; }));
    // The same line again keeps the one tip; a line that fits shows none.
    motion(list, 20, line(1)[1] + line(1)[3] / 2);
    ASSERT_TRUE(pump_until(*interp, [&] { return tips(list).size() == 1u; }));
    motion(list, 10, line(0)[1] + line(0)[3] / 2);
    ASSERT_TRUE(pump_until(*interp, [&] { return tips(list).empty(); }));
    motion(list, 10, line(1)[1] + line(1)[3] / 2);
    ASSERT_TRUE(pump_until(*interp, [&] { return tips(list).size() == 1u; }));
    call({"event", "generate", list, "<Leave>"});
    ASSERT_TRUE(pump_until(*interp, [&] { return tips(list).empty(); }));
}

TEST_F(TextTipsTest, TreeItemsCutShortShowWhole) {
    const tk::Widget tree(".tree");
    call({"ttk::treeview", tree, "-show", "tree"});
    call({tree, "column", "#0", "-width", 160});
    call({"pack", tree, "-side", "left", "-fill", "y"});
    call({tree, "insert", "", "end", "-id", "part", "-text", "Part 1", "-open", 1});
    call({tree, "insert", "part", "end", "-id", "long", "-text", LONG});
    call({tree, "insert", "part", "end", "-id", "short", "-text", "1.1  Joints"});
    tt::tree_tips(*interp, tree);
    interp->update();
    const auto row = [&](const char* item) { return call({tree, "bbox", item}).as_ints(); };
    ASSERT_EQ(row("long").size(), 4u);
    motion(tree, 60, row("long")[1] + row("long")[3] / 2);
    ASSERT_TRUE(pump_until(*interp, [&] { return tips(tree) == std::vector<std::string>{LONG}; }));
    motion(tree, 60, row("short")[1] + row("short")[3] / 2);
    ASSERT_TRUE(pump_until(*interp, [&] { return tips(tree).empty(); }));
}
