// The Tables tab on a display: the pages of a solved beam and truss, the
// "Copy table" buttons and the clipboard, and the grid table widget (column
// widths, alignment, scrolling, its own bold font).  With
// $QUORVANE_SHOT_DIR set, screenshots of the beam's and the truss's tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "solved_viewer_host.hpp"
#include "ui_tk/grid_table_tk.hpp"
#include "ui_tk/result_tables.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace {

namespace tk = platform::tk;
using model::structure::StructuralModel;

// Simply supported beam, 6 m, 10 kN down at 3 m: 5 kN up at each support.
StructuralModel loaded_beam() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::point_load(1, 1, 3.0, 10.0)});
}

using Host = test_support::SolvedViewerHost;

class TablesTab : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1300x760+0+0"});
        tk.call({"wm", "deiconify", "."});
    }
    void TearDown() override {
        viewer.reset();
        if (host) host->kept.reset();
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
        host.reset();
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
    }
    void open(StructuralModel model = loaded_beam(), const char* method = "classical_equilibrium") {
        host = std::make_unique<Host>(tk, std::move(model), method);
        viewer = ui_tk::show(*host, tk.root());
        tk.update();
    }
    tk::Widget inner() const { return viewer->tables.child("book"); }
    std::vector<std::string> page_titles() {
        std::vector<std::string> out;
        for (const auto& p : tk.call({inner(), "tabs"}).as_strings())
            out.push_back(tk.call({inner(), "tab", p, "-text"}).str());
        return out;
    }
    // Shows the Tables tab and waits for its grids (their rows are made on
    // a worker and handed back through the event loop).
    ::testing::AssertionResult show_tables() {
        tk.call({viewer->book, "select", viewer->tables});
        return test_support::wait_until(tk, "the tables' grids", [&] { return viewer->tables_ready(); });
    }
    std::string selected_title() { return tk.call({inner(), "tab", "current", "-text"}).str(); }
    std::string clipboard() { return tk.call({"clipboard", "get"}).str(); }

    tk::Interp tk;
    std::unique_ptr<Host> host;
    std::shared_ptr<ui_tk::SolutionViewer> viewer;
};

TEST_F(TablesTab, BeamPagesBuiltWhenTheTabIsFirstShown) {
    open();
    // Opening the solution builds no grid: a large model's tables would
    // hold the window while nobody looks at them.
    EXPECT_FALSE(viewer->tables_built());
    EXPECT_FALSE(tk.call({"winfo", "exists", inner()}).as_bool());
    ASSERT_TRUE(show_tables());
    EXPECT_TRUE(viewer->tables_built());
    EXPECT_EQ(page_titles(), (std::vector<std::string>{"Reactions", "Shear", "Moment", "Member forces (T/C)",
                                                       "Largest values", "Displacements"}));
    EXPECT_EQ(selected_title(), "Reactions");
    test_support::screenshot(tk, "tables_beam", 300);

    // The Reactions button copies the table as shown: sizes, no "None" column.
    const tk::Widget page(tk.call({inner(), "tabs"}).as_strings().at(0));
    tk.call({page.child("copy"), "invoke"});
    const std::string text = clipboard();
    EXPECT_TRUE(text.starts_with("Support\tType\tComponent\tSize\tUnit\tDirection\n")) << text;
    EXPECT_NE(text.find("A\tpin\tAy\t5.00\tkN\t\u2191 up"), std::string::npos) << text;
    EXPECT_EQ(text.find("None"), std::string::npos);
    EXPECT_FALSE(text.ends_with("\n"));
    EXPECT_EQ(host->status, "Table copied to the clipboard.");

    // Each button copies its own table.
    const tk::Widget shear(tk.call({inner(), "tabs"}).as_strings().at(1));
    tk.call({shear.child("copy"), "invoke"});
    EXPECT_TRUE(clipboard().starts_with("Member\tLocation\tx from start (m)")) << clipboard();
    EXPECT_NE(clipboard().find("AB\tMidspan\t3.00\t3.00\t-5.00\tkN"), std::string::npos);
}

// The rows are made away from the interface thread: the tab shows a
// line saying so until they come back, and a viewer closed meanwhile lets
// its worker end without the answer touching it.
TEST_F(TablesTab, RowsAreMadeOnAWorkerAndAClosedViewerDropsThem) {
    open(test_support::storey_frame(6, 5, 3.5, 6.0, 10.0, 10.0, 0.0), "direct_stiffness");
    tk.call({viewer->book, "select", viewer->tables});
    ASSERT_TRUE(test_support::wait_until(tk, "the tab's first show", [&] { return viewer->tables_built(); }));
    if (!viewer->tables_ready()) {
        const tk::Widget line = viewer->tables.child("building");
        ASSERT_TRUE(tk.exists(line));
        EXPECT_EQ(tk.call({line, "cget", "-text"}).str(), "Building the tables\u2026");
    }
    ASSERT_TRUE(test_support::wait_until(tk, "the tables' grids", [&] { return viewer->tables_ready(); }));
    EXPECT_FALSE(tk.exists(viewer->tables.child("building")));
    EXPECT_EQ(page_titles().front(), "Reactions");

    // Closed while its rows are made: the worker is joined, nothing shows.
    viewer.reset();
    host->kept.reset();
    open(test_support::storey_frame(6, 5, 3.5, 6.0, 10.0, 10.0, 0.0), "direct_stiffness");
    tk.call({viewer->book, "select", viewer->tables});
    ASSERT_TRUE(test_support::wait_until(tk, "the tab's first show", [&] { return viewer->tables_built(); }));
    viewer.reset();
    host->kept.reset();
    tk.update();
}

TEST_F(TablesTab, CopyWritesTabSeparatedLines) {
    open();
    viewer->copy_table({"H1", "H2"}, {{"a", "b"}});
    EXPECT_EQ(clipboard(), "H1\tH2\na\tb");
    viewer->copy_table({"H1", "H2"}, {{"a", "b"}, {"c", "d"}});
    EXPECT_EQ(clipboard(), "H1\tH2\na\tb\nc\td");
    viewer->copy_table({"-x", "H2"}, {});  // a leading "-" is no option
    EXPECT_EQ(clipboard(), "-x\tH2\n");
}

TEST_F(TablesTab, TrussOpensOnMemberForces) {
    open(test_support::pratt_truss(), "method_of_joints");
    ASSERT_TRUE(show_tables());
    EXPECT_EQ(selected_title(), "Member forces (T/C)");
    test_support::screenshot(tk, "tables_truss", 300);
    const tk::Widget page(tk.call({inner(), "select"}).str());
    tk.call({page.child("copy"), "invoke"});
    const std::string text = clipboard();
    // A heading line and one line per member.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21) << text;
}

// ---------------------------------------------------------------------------
// The grid table widget

TEST(GridTableSizes, WidthsAndScaling) {
    namespace gt = ui_tk::grid_table;
    struct Case {
        int avail;
        std::vector<int> expected;
    };
    for (const Case& c : {Case{300, {100, 200}}, Case{250, {100, 200}}, Case{330, {110, 220}},
                          Case{331, {110, 220}}, Case{600, {160, 260}}})
        EXPECT_EQ(gt::widths({100, 200}, c.avail), c.expected) << c.avail;
    EXPECT_EQ(gt::widths({}, 500), std::vector<int>{});
    for (const auto& [linespace, row_h, pad] :
         std::vector<std::tuple<int, int, int>>{{12, 26, 8}, {15, 26, 8}, {19, 32, 10}, {20, 34, 10}, {30, 52, 16}})
        EXPECT_EQ(gt::row_height_and_pad(26, linespace), std::make_pair(row_h, pad)) << linespace;
}

class GridTableTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
    }
    tk::Interp tk;
};

TEST_F(GridTableTest, DrawsAlignsScrollsAndFreesItsFont) {
    tk.call({"wm", "geometry", ".", "400x200+0+0"});
    const auto fonts_before = tk.call({"font", "names"}).as_strings();
    std::vector<std::vector<std::string>> rows;
    for (int k = 0; k < 40; ++k) rows.push_back({"AB" + std::to_string(k), "12.50", "Tension"});
    auto g = ui_tk::GridTable::create(tk, tk::Widget(".grid"), {"Member", "Force (kN)", "State"}, rows,
                                      ui_tk::result_tables::TEXT_COLUMNS());
    tk.call({"pack", g->frame, "-fill", "both", "-expand", 1});
    tk.update();
    EXPECT_TRUE(g->is_text(0));
    EXPECT_FALSE(g->is_text(1));
    EXPECT_TRUE(g->is_text(2));
    EXPECT_EQ(tk.call({"font", "actual", g->bold, "-weight"}).str(), "bold");
    for (int w : g->natural) EXPECT_GE(w, 70);

    // The first data cell of the number column is anchored on its right.
    const auto items = tk.call({g->canvas, "find", "all"}).as_strings();
    int anchored_e = 0, anchored_w = 0;
    for (const auto& id : items) {
        if (tk.call({g->canvas, "type", id}).str() != "text") continue;
        const std::string anchor = tk.call({g->canvas, "itemcget", id, "-anchor"}).str();
        (anchor == "e" ? anchored_e : anchored_w) += 1;
    }
    EXPECT_EQ(anchored_e, 41);  // heading and 40 values of "Force (kN)"
    EXPECT_EQ(anchored_w, 82);

    // Taller than the window: the wheel (X11 button 5) scrolls down one unit.
    EXPECT_DOUBLE_EQ(tk.call({g->canvas, "yview"}).as_doubles().at(0), 0.0);
    tk.call({"event", "generate", g->canvas, "<Button-5>", "-x", 20, "-y", 20});
    tk.update();
    EXPECT_GT(tk.call({g->canvas, "yview"}).as_doubles().at(0), 0.0);
    tk.call({"event", "generate", g->canvas, "<Button-4>", "-x", 20, "-y", 20});
    tk.update();
    EXPECT_DOUBLE_EQ(tk.call({g->canvas, "yview"}).as_doubles().at(0), 0.0);

    const std::string bold = g->bold;
    std::weak_ptr<ui_tk::GridTable> weak = g;
    g.reset();
    tk.call({"destroy", ".grid"});
    tk.update();
    EXPECT_TRUE(weak.expired());
    const auto fonts_after = tk.call({"font", "names"}).as_strings();
    EXPECT_EQ(std::count(fonts_after.begin(), fonts_after.end(), bold), 0);
    EXPECT_EQ(fonts_after.size(), fonts_before.size());
}

TEST_F(GridTableTest, NoRowsDrawsTheHeaderOnly) {
    auto g = ui_tk::GridTable::create(tk, tk::Widget(".empty"), {"H1", "H2"}, {});
    tk.call({"pack", g->frame, "-fill", "both", "-expand", 1});
    tk.update();
    const auto region = tk.call({g->canvas, "cget", "-scrollregion"}).as_ints();
    ASSERT_EQ(region.size(), 4u);
    EXPECT_EQ(region[3], g->row_h + 1);
    const int canvas_w = static_cast<int>(tk.call({"winfo", "width", g->canvas}).as_int());
    // Stretched by at most 60 each, never past the canvas.
    EXPECT_LE(region[2], std::max(canvas_w, 2 * 70 + 2 * 60 + 2));
}

}  // namespace
