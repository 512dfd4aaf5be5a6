// A long grid table on a display: the rows in view are drawn at once and
// the others from the event loop, ending with every cell and rule a table
// drawn in one go has; its column widths are those of its widest cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/gui.hpp"
#include "ui_tk/grid_table_tk.hpp"
#include "ui_tk/result_tables.hpp"

namespace {

namespace tk = platform::tk;
using test_support::wait_until;

class GridTableFill : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
    }
    long long count(const tk::Widget& canvas, const std::string& type) {
        long long n = 0;
        for (const auto& id : tk.call({canvas, "find", "all"}).as_strings())
            if (tk.call({canvas, "type", id}).str() == type) ++n;
        return n;
    }
    tk::Interp tk;
};

TEST_F(GridTableFill, ALongTableShowsItsFirstRowsAtOnceAndTheRestFromTheEventLoop) {
    tk.call({"wm", "geometry", ".", "600x300+0+0"});
    // Numbers of different lengths and a non-ASCII text, the widest of each
    // column somewhere in the middle.
    const int n = 1500;
    std::vector<std::vector<std::string>> rows;
    for (int k = 0; k < n; ++k) {
        rows.push_back({"M" + std::to_string(k + 1), std::to_string(k * 37 % 1000) + ".25",
                        k == 777 ? "Compression \xE2\x80\x94 buckled" : "Tension"});
    }
    rows[911][1] = "-123456.75";
    auto g = ui_tk::GridTable::create(tk, tk::Widget(".grid"), {"Member", "Force (kN)", "State"}, rows,
                                      ui_tk::result_tables::TEXT_COLUMNS());
    tk.call({"pack", g->frame, "-fill", "both", "-expand", 1});
    ASSERT_TRUE(wait_until(tk, "the first rows", [&] { return count(g->canvas, "text") > 0; }));
    // The window holds about ten rows: far fewer than the table's are drawn yet.
    EXPECT_TRUE(g->filling());
    EXPECT_LT(count(g->canvas, "text"), 3 * (n + 1) / 4);
    // The scroll region is the whole table's from the start.
    EXPECT_EQ(tk.call({g->canvas, "cget", "-scrollregion"}).as_ints().at(3), g->row_h * (n + 1) + 1);
    ASSERT_TRUE(wait_until(tk, "every row", [&] { return !g->filling(); }));
    EXPECT_EQ(count(g->canvas, "text"), 3 * (n + 1));
    EXPECT_EQ(count(g->canvas, "rectangle"), 1 + n / 2);  // the header and every second row
    // A table's rules: a line under every row and over the header, the rule
    // under the header; the column rules may be cut into runs.
    const auto lines = count(g->canvas, "line");
    EXPECT_GE(lines, (n + 2) + 1 + 4);
    // The last row sits where one drawn in one go sits.
    const auto last = tk.call({g->canvas, "find", "overlapping", 0, g->row_h * n + g->row_h / 2 - 1, 60, g->row_h * n + g->row_h / 2 + 1}).as_strings();
    bool found = false;
    for (const auto& id : last)
        if (tk.call({g->canvas, "type", id}).str() == "text" &&
            tk.call({g->canvas, "itemcget", id, "-text"}).str() == "M" + std::to_string(n))
            found = true;
    EXPECT_TRUE(found);

    // Each column as wide as its widest cell measured whole (and padded).
    for (std::size_t k = 0; k < 3; ++k) {
        long long widest = tk.call({"font", "measure", g->bold, g->columns[k]}).as_int();
        for (const auto& row : rows) widest = std::max(widest, tk.call({"font", "measure", g->font, row[k]}).as_int());
        EXPECT_EQ(g->natural[k], std::max<long long>(ui_tk::grid_table::MIN_WIDTH, widest + 2 * g->pad)) << k;
    }
}

TEST_F(GridTableFill, ARedrawDuringTheFillStartsAgainAndTheTableGoesWithItsWindow) {
    tk.call({"wm", "geometry", ".", "600x300+0+0"});
    std::vector<std::vector<std::string>> rows;
    for (int k = 0; k < 900; ++k) rows.push_back({"M" + std::to_string(k), "1.00"});
    auto g = ui_tk::GridTable::create(tk, tk::Widget(".grid"), {"Member", "Force (kN)"}, rows);
    tk.call({"pack", g->frame, "-fill", "both", "-expand", 1});
    ASSERT_TRUE(wait_until(tk, "the first rows", [&] { return count(g->canvas, "text") > 0; }));
    ASSERT_TRUE(g->filling());
    g->redraw();  // as a resize does
    ASSERT_TRUE(wait_until(tk, "every row", [&] { return !g->filling(); }));
    EXPECT_EQ(count(g->canvas, "text"), 2 * 901);  // once each, not twice
    // Destroyed in the middle of a fill: nothing more is drawn, nothing fails.
    g->redraw();
    ASSERT_TRUE(g->filling());
    tk.call({"destroy", ".grid"});
    g.reset();
    test_support::pump_for(tk, 50);
}

}  // namespace
