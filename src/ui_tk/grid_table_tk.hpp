// A read-only table drawn on a canvas like a printed one: a border round
// every cell, a tinted header row in bold, every second data row striped,
// text columns left-aligned and number columns right-aligned.  It scrolls
// both ways (self-hiding bars, the wheel, Shift+wheel sideways) and widens
// its columns, by at most 60 pixels each, to use a wide window.
//
//     auto grid = ui_tk::GridTable::create(tk, page.child("grid"), cols, rows,
//                                          result_tables::TEXT_COLUMNS());
//     tk.call({"pack", grid->frame, "-fill", "both", "-expand", 1});
//
// The widget object lives as long as its frame (the frame keeps it); its
// bold font is deleted with it.  Nothing is drawn before the canvas's first
// <Configure>; then the rows in view at once and the others from the event
// loop, a run at a time.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/tk/bridge.hpp"

namespace ui_tk {

namespace grid_table {

inline constexpr const char* HEADER_BG = "#e2e8f0";
inline constexpr const char* HEADER_FG = "#0f172a";
inline constexpr const char* GRID = "#94a3b8";
inline constexpr const char* STRIPE = "#f8fafc";
inline constexpr const char* INK = "#1f2937";
inline constexpr const char* RULE = "#475569";
inline constexpr int MIN_WIDTH = 70;
inline constexpr int MAX_STRETCH = 60;
// Rows drawn at once (at least; twice those in view when more), and per
// run of the event loop after them.
inline constexpr int FIRST_ROWS = 80;
inline constexpr std::size_t FILL_ROWS = 150;

// The column widths for `avail` pixels: the natural widths when they fill
// it (or sum to 0), else each widened in proportion by at most MAX_STRETCH.
std::vector<int> widths(const std::vector<int>& natural, int avail);

// The scaled row height and cell padding for a default font of `linespace`
// pixels: scale = max(1, linespace / 15), both truncated.
std::pair<int, int> row_height_and_pad(int row_height, int linespace);

}  // namespace grid_table

class GridTable {
public:
    static std::shared_ptr<GridTable> create(platform::tk::Interp& tk, const platform::tk::Widget& path,
                                             std::vector<std::string> columns,
                                             std::vector<std::vector<std::string>> rows,
                                             std::set<std::string, std::less<>> text_columns = {},
                                             int row_height = 26);
    ~GridTable();
    GridTable(const GridTable&) = delete;
    GridTable& operator=(const GridTable&) = delete;

    bool is_text(std::size_t k) const;
    std::vector<int> widths(int avail) const { return grid_table::widths(natural, avail); }
    // Draws the rows in view at once and the others from the event loop.
    void redraw();
    // True while rows are still to be drawn.
    bool filling() const;

    platform::tk::Interp& tk;
    platform::tk::Widget frame, canvas;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::set<std::string, std::less<>> text_columns;
    std::string font = "TkDefaultFont";
    std::string bold;  // a font of its own, deleted with the widget
    int row_h = 26;
    int pad = 8;
    std::vector<int> natural;

private:
    explicit GridTable(platform::tk::Interp& t) : tk(t) {}
    std::vector<int> natural_widths() const;
    // Rows [from, to) of the drawing (0 is the header) with their rules;
    // then the next run from the event loop.
    void draw_rows(std::size_t from, std::size_t to);
    std::vector<int> xs_;  // column edges of the last redraw
    platform::tk::Timer fill_;
    std::vector<platform::tk::Binding> bindings_;
};

}  // namespace ui_tk
