// Table blocks: fonts and rows by column count, widths, height, first rows
// and splitting, cell wrapping and alignment, matrix bars, captions, and the
// panels of wide tables.
#include "ui_tk/paged_layout.hpp"

#include "ui_tk/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

using namespace ui_tk::paged_layout;
using platform::gfx::WHITE_RGB;
using core::Value;

namespace {

double ten_per_char(std::string_view t) { return 10.0 * detail::code_points(t).size(); }

Value list(std::vector<Value> v) { return Value(Value::List(std::move(v))); }

// A table of `cols` columns and `rows` rows; cell (r, c) reads "r<r>c<c>".
Value table(int cols, int rows, std::optional<std::string> caption = std::nullopt) {
    Value t = Value::Map{};
    Value::List heads;
    for (int c = 0; c < cols; ++c) heads.push_back("H" + std::to_string(c));
    t["columns"] = Value(std::move(heads));
    Value::List body;
    for (int r = 1; r <= rows; ++r) {
        Value::List cells;
        for (int c = 0; c < cols; ++c) cells.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
        body.push_back(Value(std::move(cells)));
    }
    t["rows"] = Value(std::move(body));
    if (caption) t["caption"] = *caption;
    return t;
}

TableBlock block(Value t, std::optional<std::vector<Value>> rows = std::nullopt, bool caption = true) {
    return TableBlock(std::make_shared<const Value>(std::move(t)), std::move(rows), caption);
}

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

std::string first_cell(const Value& row) { return row.as_list()[0].as_text(); }

}  // namespace

TEST(TableLayout, FontAndRowHeightByColumnCount) {
    struct Case {
        int cols;
        double s;
        int px;
        double row_h;
    };
    const Case cases[] = {
        {0, 1.0, 14, 21.266666666666666},  // no columns counts as one
        {6, 1.0, 14, 21.266666666666666}, {7, 1.0, 12, 17.4}, {9, 1.0, 12, 17.4},   {10, 1.0, 10, 14.5},
        {6, 2.0, 29, 42.533333333333331}, {9, 2.0, 24, 34.8}, {10, 2.0, 20, 29.0},
    };
    for (const Case& c : cases) {
        const TableBlock::Layout l = block(table(c.cols, 2)).layout(c.s);
        EXPECT_EQ(l.f->size_px(), c.px) << c.cols;
        EXPECT_EQ(l.fb->size_px(), c.px) << c.cols;
        EXPECT_NEAR(l.row_h, c.row_h, 1e-9) << c.cols << " at " << c.s;
        EXPECT_EQ(l.widths.size(), static_cast<std::size_t>(std::max(1, c.cols)));
        EXPECT_EQ(l.cols.size(), static_cast<std::size_t>(c.cols));
    }
}

TEST(TableLayout, NaturalWidthsScaledToTheColumnOrTheWidthFraction) {
    Value t = table(3, 4);
    const TableBlock::Layout natural = block(t).layout(1.0);
    // Each column: its widest text plus 12.
    const auto f = natural.f, fb = natural.fb;
    EXPECT_DOUBLE_EQ(natural.widths[1], std::max(fb->advance("H1"), f->advance("r1c1")) + 12);
    const double total = sum(natural.widths);
    ASSERT_LT(total, 300);

    struct Case {
        double frac;
        double expected;
    };
    // Widened only when the natural total is below 624·frac.
    for (const Case& c : {Case{0.7, 624 * 0.7}, Case{0.2, total}, Case{0.0, total}}) {
        Value tf = t;
        tf["width_frac"] = c.frac;
        const TableBlock::Layout l = block(tf).layout(1.0);
        EXPECT_NEAR(sum(l.widths), c.expected, 1e-9) << c.frac;
        EXPECT_NEAR(l.widths[0] / natural.widths[0], c.expected / total, 1e-12);  // in proportion
    }
    // Wider than the column: shrunk to exactly 624·s, also with a fraction.
    Value wide = Value::Map{};
    wide["columns"] = list({std::string(60, 'W'), std::string(60, 'W')});
    wide["width_frac"] = 0.5;
    EXPECT_NEAR(sum(block(wide).layout(1.0).widths), 624, 1e-9);
    EXPECT_NEAR(sum(block(wide).layout(2.0).widths), 1248, 1e-9);
    // No columns: one column as wide as the first cells.
    Value bare = Value::Map{};
    bare["rows"] = list({list({"abc", "zzzzzzzz"})});
    const TableBlock::Layout one = block(bare).layout(1.0);
    ASSERT_EQ(one.widths.size(), 1u);
    EXPECT_DOUBLE_EQ(one.widths[0], one.f->advance("abc") + 12);
}

TEST(TableLayout, AShrunkTableKeepsItsHeadingsAndNumbersWholeAndWrapsItsTexts) {
    // Key shear values with long causes: the table is wider than the
    // column, and the text column gives up the room, so no heading and no
    // number is cut; the causes wrap onto more lines, each within its
    // column, with every word of the cause on them.
    Value t = Value::Map{};
    t["columns"] = list({"x (m)", "V just left (kN)", "V just right (kN)", "Cause"});
    const std::string cause =
        "Reaction at the pin A and the start of the uniformly distributed load over the left span";
    t["rows"] = list({list({"0.00", "0.00", "-26.67", cause}), list({"6.00", "-33.33", "26.67", cause}),
                      list({"8.00", "\u221220.00", "0.00", cause})});
    for (double s : {1.0, 2.0}) {
        const TableBlock b = block(t);
        const TableBlock::Layout l = b.layout(s);
        EXPECT_NEAR(sum(l.widths), 624 * s, 1e-9);
        ASSERT_EQ(l.lines.size(), 4u);
        ASSERT_EQ(l.heights.size(), 4u);
        const auto body = [&](std::string_view x) { return l.f->advance(x); };
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(l.lines[0][k], std::vector<std::string>{l.cols[k]}) << "at " << s;
            for (std::size_t r = 0; r < 3; ++r) {
                const std::string c = t.get("rows").as_list()[r].as_list()[k].as_text();
                if (k < 3) {
                    EXPECT_EQ(l.lines[r + 1][k], std::vector<std::string>{c}) << "at " << s;
                    continue;
                }
                const std::vector<std::string>& lines = l.lines[r + 1][k];
                EXPECT_GT(lines.size(), 1u) << "at " << s;
                std::string joined;
                for (const std::string& line : lines) {
                    EXPECT_LE(body(line), l.widths[k] - 6 * s) << line << " at " << s;
                    joined += (joined.empty() ? "" : " ") + line;
                }
                EXPECT_EQ(joined, cause) << "at " << s;
                // The row is as tall as its lines.
                EXPECT_NEAR(l.heights[r + 1], l.row_h + static_cast<double>(lines.size() - 1) * l.pitch, 1e-9);
            }
        }
        EXPECT_NEAR(l.heights[0], l.row_h, 1e-9);
        EXPECT_NEAR(b.height(s), sum(l.heights) + 10 * s + 23.36 * s, 0.05 * s);
    }
}

TEST(TableLayout, AShrunkTableKeepsTheNamesOfItsRowsWhole) {
    // A panel of the moment-distribution summary: the row names were cut
    // to "Non-sw…" and "Sway c…", which leaves the student guessing which
    // row holds the sway case.  A long text in the first column still
    // gives up its room, and wraps.
    struct Case {
        std::vector<std::string> names;
        bool whole;
    };
    const std::vector<Case> cases{
        {{"Non-sway", "Sway case 1"}, true},
        {{"The distribution with every joint held against translation, before the sway correction",
          "Sway case 1"},
         false},
    };
    for (const auto& c : cases) {
        Value t = Value::Map{};
        t["columns"] = list({"Row", "MAD", "MDA", "MBE", "MEB", "MCF", "MFC", "MDE", "MED"});
        t["rows"] = list({list({c.names[0], "−0.37037", "−0.740741", "0", "2.22222", "−0.37037",
                                "−0.740741", "0.740741", "−4.44444"}),
                          list({c.names[1], "−69.5556", "−39.1111", "0", "−34.6667", "−69.5556",
                                "−39.1111", "39.1111", "17.3333"})});
        for (double s : {1.0, 2.0}) {
            const TableBlock::Layout l = block(t).layout(s);
            EXPECT_LE(sum(l.widths), 624 * s + 1e-9);
            const auto& rows = t.get("rows").as_list();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                for (std::size_t k = 1; k < 9; ++k) {
                    const std::string cell = rows[r].as_list()[k].as_text();
                    EXPECT_EQ(l.lines[r + 1][k], std::vector<std::string>{cell}) << "at " << s;
                }
            }
            const std::string& name = c.names[0];
            EXPECT_EQ(l.lines[1][0] == std::vector<std::string>{name}, c.whole) << name << " at " << s;
            if (c.whole) {
                EXPECT_EQ(l.lines[2][0], std::vector<std::string>{c.names[1]}) << "at " << s;
            }
        }
    }
}

TEST(TableLayout, NumbersTooWideForTheColumnTakeASmallerFontNotABreak) {
    // A flexibility matrix of six redundants and its load vector, each
    // coefficient with the figures its equations need: at the size for
    // seven columns the numbers alone are wider than the column.
    Value t = Value::Map{};
    t["columns"] = list({"X1", "X2", "X3", "X4", "X5", "X6", "\u2212\u0394\u2080"});
    const auto row = [] {
        return list({"0.0040634921", "0.002031746", "0.0068571429", "0.0022857143", "0.0011428571",
                     "0.00057142857", "\u22122.1782857"});
    };
    t["rows"] = list({row(), row(), row(), list({"3.8095238 \u00d7 10\u207b\u2074", "1", "2", "3", "4", "5", "6"})});
    for (double s : {1.0, 2.0}) {
        const TableBlock::Layout l = block(t).layout(s);
        EXPECT_LE(sum(l.widths), 624 * s + 1e-9);
        const auto& rows = t.get("rows").as_list();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t k = 0; k < 7; ++k) {
                const std::string c = rows[r].as_list()[k].as_text();
                EXPECT_EQ(l.lines[r + 1][k], std::vector<std::string>{c}) << "at " << s;
            }
        }
    }
}

TEST(TableBlock, HeightMinimumAndSplitWithThePartsNumbers) {
    const Value t = table(5, 20, "Caption");
    const TableBlock no_caption = block(t, std::nullopt, false);
    EXPECT_NEAR(no_caption.height(1.0), 456.6, 1e-9);       // 21 × 21.2667 + 10
    EXPECT_NEAR(no_caption.min_height(1.0), 95.0666666666666, 1e-9);  // 4 × 21.2667 + 10
    EXPECT_NEAR(no_caption.height(2.0), 913.2, 1e-9);
    const TableBlock whole = block(t);
    EXPECT_NEAR(whole.height(1.0), 456.6 + 23.36, 1e-9);
    EXPECT_NEAR(whole.min_height(1.0), 95.0666666666666, 1e-9);  // never the caption
    EXPECT_FALSE(whole.keep_with_next);

    // floor((300 − 21.2667 − 10) / 21.2667) = 12.
    const auto parts = whole.split(1.0, 300);
    ASSERT_TRUE(parts.has_value());
    const TableBlock& head = *parts->first;
    const TableBlock& rest = *parts->second;
    ASSERT_EQ(head.rows.size(), 12u);
    ASSERT_EQ(rest.rows.size(), 8u);
    EXPECT_EQ(first_cell(head.rows.front()), "r1c0");
    EXPECT_EQ(first_cell(head.rows.back()), "r12c0");
    EXPECT_EQ(first_cell(rest.rows.front()), "r13c0");
    EXPECT_EQ(first_cell(rest.rows.back()), "r20c0");
    EXPECT_FALSE(head.show_caption);
    EXPECT_TRUE(rest.show_caption);
    EXPECT_EQ(head.table, whole.table);  // the record is shared
    EXPECT_LE(head.height(1.0), 300);
    EXPECT_EQ(whole.rows.size(), 20u);  // the split block is unchanged

    // The caption goes with the last piece, also after a second split.
    const auto again = block(t, std::nullopt, false).split(1.0, 200);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->second->show_caption);
    const auto third = again->second->split(1.0, 200);
    ASSERT_TRUE(third.has_value());
    EXPECT_FALSE(third->first->show_caption);
    EXPECT_TRUE(third->second->show_caption);
}

TEST(TableBlock, WhenSplittingGivesNothing) {
    const double row_h = 21.266666666666666;
    // Fewer than two rows fit under the heading row.
    EXPECT_FALSE(block(table(5, 20)).split(1.0, 3 * row_h + 10 - 0.001).has_value());
    EXPECT_TRUE(block(table(5, 20)).split(1.0, 3 * row_h + 10 + 0.001).has_value());
    // All rows fit: no cut.
    EXPECT_FALSE(block(table(5, 20)).split(1.0, 2000).has_value());
    // Tables of one or two rows never split.
    for (double avail = -50; avail < 400; avail += 7.3) {
        EXPECT_FALSE(block(table(5, 1)).split(1.0, avail).has_value()) << avail;
        EXPECT_FALSE(block(table(5, 2)).split(1.0, avail).has_value()) << avail;
    }
    // Without rows: heading row only.
    Value norows = table(3, 0);
    norows.as_map().erase("rows");
    const TableBlock empty = block(norows);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_NEAR(empty.height(1.0), row_h + 10 + 23.36, 1e-9);
    // A table that is never split needs its whole height (caption too)
    // below a heading kept with it.
    EXPECT_NEAR(empty.min_height(1.0), empty.height(1.0), 1e-9);
    EXPECT_NEAR(block(table(5, 3, "c")).min_height(1.0), block(table(5, 3, "c")).height(1.0), 1e-9);
    // Rows that fit without their caption: the last three rows go on with
    // it; a table of four rows, which cannot keep two rows here and three
    // there, moves whole.  One of five splits two and three, but does not
    // begin below a heading, which keeps three rows.
    const auto caption_apart = block(table(5, 6, "c")).split(1.0, 7 * row_h + 10 + 1);
    ASSERT_TRUE(caption_apart.has_value());
    EXPECT_EQ(caption_apart->first->rows.size(), 3u);
    EXPECT_EQ(caption_apart->second->rows.size(), 3u);
    EXPECT_TRUE(caption_apart->second->show_caption);
    EXPECT_FALSE(block(table(5, 4, "c")).split(1.0, 5 * row_h + 10 + 1).has_value());
    const auto five = block(table(5, 5, "c")).split(1.0, 6 * row_h + 10 + 1);
    ASSERT_TRUE(five.has_value());
    EXPECT_EQ(five->first->rows.size(), 2u);
    EXPECT_EQ(five->second->rows.size(), 3u);
    EXPECT_NEAR(block(table(5, 5, "c")).min_height(1.0), block(table(5, 5, "c")).height(1.0), 1e-9);
    EXPECT_FALSE(empty.split(1.0, 500).has_value());
    // Rows given as an empty list stay empty.
    EXPECT_TRUE(block(table(3, 9), std::vector<Value>{}).rows.empty());
    // A ten-row table's minimum is its first three rows without caption.
    const Value ten = table(4, 10, "x");
    const std::vector<Value> three(ten.get("rows").as_list().begin(), ten.get("rows").as_list().begin() + 3);
    EXPECT_NEAR(block(ten).min_height(1.0), block(ten, three, false).height(1.0), 1e-12);
}

TEST(TableCells, WrappedToTheRoomBetweenWordsThenCodePoints) {
    struct Case {
        const char* text;
        double room;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"abcdef", 60, {"abcdef"}},                    // fits exactly
        {"ab cd ef", 50, {"ab cd", "ef"}},             // between words
        {"ab cd ef", 20, {"ab", "cd", "ef"}},
        {"abcdef", 59, {"abcde", "f"}},                // one word: between code points
        {"abcdef gh", 30, {"abc", "def", "gh"}},
        {"abc", 1, {"a", "b", "c"}},                   // a code point to a line at least
        {"", 0, {""}},
        {"a\nb", 100, {"a", "b"}},                     // paragraphs keep their lines
        {"\u00e9\u00e9\u00e9\u00e9\u00e9", 45, {"\u00e9\u00e9\u00e9\u00e9", "\u00e9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::cell_lines(c.text, c.room, ten_per_char), c.lines) << c.text;
}

TEST(TableCells, NumericCellsAreRightAligned) {
    struct Case {
        const char* text;
        bool numeric;
    };
    const Case cases[] = {
        {"\u221212.5", true}, {"1.2 kN", true}, {"\u00d710", true}, {"-.5", true}, {" 7", true},
        {"\u00b2", true},                  // superscript two: a digit, not a decimal
        {"\u2083x", true},                  // subscript three
        {"\u0663", true},                   // Arabic-Indic three
        {"\u2460", true},                   // circled one
        {".-5", true}, {"..5", false}, {"--5", false}, {"A-1", false}, {"kN", false}, {"", false},
        {"   ", false}, {"\u00bd", false},  // a vulgar fraction is numeric but no digit
        {"x2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::numeric_cell(c.text), c.numeric) << c.text;
}

namespace {
// First and last inked column in a row band.
std::pair<int, int> ink_columns(const Image& img, double y0, double y1, int x0 = 0, int x1 = -1) {
    if (x1 < 0) x1 = img.width();
    int first = -1, last = -1;
    const platform::gfx::Rgb8 grid{148, 163, 184};
    for (int x = x0; x < x1; ++x)
        for (int y = static_cast<int>(y0) + 3; y < static_cast<int>(y1) - 2; ++y) {
            const auto p = img.at(x, y);
            if (!(p == WHITE_RGB) && !(p == grid) && !(p == platform::gfx::Rgb8{241, 245, 249})) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}
}  // namespace

TEST(TableBlock, DrawsCentredWithAlignedCellsGridAndCaption) {
    Value t = Value::Map{};
    t["columns"] = list({"2024", "Value"});
    t["rows"] = list({list({"A-1", "\u221212.5"}), list({"kN", "1.2 kN"}), list({"", " 7"})});
    t["caption"] = "Table caption";
    const TableBlock b = block(t);
    const double s = 1.0, x = 96, y = 300;
    const TableBlock::Layout l = b.layout(s);
    const double total = sum(l.widths);
    const double x0 = x + (624 * s - total) / 2;
    Page page{Image(816, 1056)};
    b.draw(page, x, y, s, nullptr);
    const Image& img = page.image.raster();
    const platform::gfx::Rgb8 grid{148, 163, 184};
    // Header band and grid lines at the cell edges.
    EXPECT_EQ(img.at(static_cast<int>(x0) + 3, static_cast<int>(y + 4 + 2)), (platform::gfx::Rgb8{241, 245, 249}));
    EXPECT_EQ(img.at(static_cast<int>(std::lround(x0)), static_cast<int>(y + 4 + l.row_h * 2)), grid);
    EXPECT_EQ(img.at(static_cast<int>(std::lround(x0 + total)), static_cast<int>(y + 4 + l.row_h * 2)), grid);
    // Header "2024" left and bold, first-column texts left, numbers right.
    for (int r = 0; r < 4; ++r) {
        const double top = y + 4 + r * l.row_h;
        const auto [a0, a1] = ink_columns(img, top, top + l.row_h, static_cast<int>(x0) + 1,
                                          static_cast<int>(x0 + l.widths[0]));
        if (r < 3) {
            EXPECT_NEAR(a0, x0 + 5, 2) << r;  // left-aligned (row 3 is empty)
        }
        const auto [b0, b1] = ink_columns(img, top, top + l.row_h, static_cast<int>(x0 + l.widths[0]) + 1,
                                          static_cast<int>(x0 + total));
        if (r == 0) {
            EXPECT_NEAR(b0, x0 + l.widths[0] + 5, 2);
        } else {
            EXPECT_NEAR(b1, x0 + total - 5, 3) << r;  // right-aligned numbers (ink ends by the bearing)
        }
    }
    // The caption at the content's left edge, 3 below the last row.
    const double bottom = y + 4 + 4 * l.row_h;
    const auto [c0, c1] = ink_columns(img, bottom + 3, bottom + 3 + 19.36, 0, 816);
    EXPECT_NEAR(c0, x, 2);
    EXPECT_TRUE(page.regions.empty());
    EXPECT_TRUE(page.sections.empty());

    // Without the caption flag nothing is painted below the last row.
    Page quiet{Image(816, 1056)};
    block(t, std::nullopt, false).draw(quiet, x, y, s, nullptr);
    EXPECT_EQ(ink_columns(quiet.image.raster(), bottom + 3, bottom + 25, 0, 816).first, -1);
}

TEST(TableBlock, MatrixBarsOutsideTheBodyRows) {
    Value t = Value::Map{};
    t["columns"] = list({"K", "1", "2"});
    t["rows"] = list({list({"1", "4.000", "-2.000"}), list({"2", "-2.000", "4.000"})});
    t["matrix"] = true;
    for (double s : {0.4, 1.0, 1.5}) {
        const TableBlock b = block(t);
        const TableBlock::Layout l = b.layout(s);
        const double total = sum(l.widths);
        const double x0 = 96 * s + (624 * s - total) / 2;
        const int w = std::max(1, static_cast<int>(2 * s));
        Page page{Image(static_cast<int>(816 * s), static_cast<int>(1056 * s))};
        const double y = 200 * s;
        b.draw(page, 96 * s, y, s, nullptr);
        const Image& img = page.image.raster();
        // Bars 6·s outside the table, from the header's bottom to the last row's.
        const int mid = static_cast<int>(y + 4 * s + l.row_h * 2);
        const int left = static_cast<int>(std::floor(x0 - 6 * s - w / 2.0 + 0.5));
        for (int k = 0; k < w; ++k) EXPECT_EQ(img.at(left + k, mid), INK) << s;
        EXPECT_NE(img.at(left - 1, mid), INK);
        EXPECT_NE(img.at(left + w, mid), INK);
        EXPECT_NE(img.at(left, static_cast<int>(y + 4 * s + l.row_h / 2)), INK);  // not beside the header
        const int right = static_cast<int>(std::floor(x0 + total + 6 * s - w / 2.0 + 0.5));
        EXPECT_EQ(img.at(right, mid), INK);
    }
}

TEST(TablePanels, WideTablesBecomePanelsOfEightValueColumns) {
    auto captions = [](const Value& t) {
        std::vector<std::string> out;
        for (const auto& b : table_blocks(t)) out.push_back(b->table->get("caption").as_text());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(captions(table(21, 2)), (V{"Columns 1\u20138 of 20.", "Columns 9\u201316 of 20.", "Columns 17\u201320 of 20."}));
    EXPECT_EQ(captions(table(10, 2)), (V{"Columns 1\u20138 of 9.", "Columns 9\u20139 of 9."}));
    EXPECT_EQ(captions(table(13, 1, "Moment distribution")),
              (V{"Moment distribution Columns 1\u20138 of 12.", "Moment distribution Columns 9\u201312 of 12."}));
    EXPECT_EQ(captions(table(10, 1, "  \t ")), (V{"Columns 1\u20138 of 9.", "Columns 9\u20139 of 9."}));
    EXPECT_EQ(captions(table(10, 1, "  Cycles ")), (V{"Cycles Columns 1\u20138 of 9.", "Cycles Columns 9\u20139 of 9."}));

    // Nine columns, or a matrix: one block of the unchanged record.
    const Value nine = table(9, 3, "Nine");
    const auto one = table_blocks(nine);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(*one[0]->table, nine);
    EXPECT_TRUE(one[0]->show_caption);
    EXPECT_EQ(one[0]->rows.size(), 3u);
    Value matrix = table(30, 3);
    matrix["matrix"] = true;
    EXPECT_EQ(table_blocks(matrix).size(), 1u);

    // Panel contents: the first column repeated, short rows padded with "",
    // cells past the last column dropped, other entries carried over.
    Value t = table(11, 0, "Cap");
    t["title"] = "Table 3. Cycles";
    t["rows"] = list({list({"A", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "extra"}), list({"B", "1"})});
    const auto panels = table_blocks(t);
    ASSERT_EQ(panels.size(), 2u);
    const Value& p2 = *panels[1]->table;
    EXPECT_EQ(p2.get("columns"), list({"H0", "H9", "H10"}));
    EXPECT_EQ(p2.get("rows"), list({list({"A", "9", "10"}), list({"B", "", ""})}));
    EXPECT_EQ(p2.get("title").as_text(), "Table 3. Cycles");
    EXPECT_EQ(panels[1]->rows.size(), 2u);
    EXPECT_TRUE(panels[1]->show_caption);
    EXPECT_EQ(t.get("caption").as_text(), "Cap");  // the record itself is unchanged
}

// A table split as the layout splits it: at the room left on the page,
// or on the next page when no two rows fit there, then page by page
// (816 px) until its rest fits.  Tables of 36 and 37 rows, whose rows but
// for the last fit a page, or whose rows fit without their caption, and
// tables of any length, after any room: every piece after the first
// carries at least three rows (all the rows of a shorter table), never a
// lone row with the caption; each row comes once, in order; no piece is
// taller than its room; a table the room holds whole is not cut; one
// whose minimum the room holds is cut below three rows at least; and a
// continued piece begins with the heading row.
TEST(TableBlock, ASplitTablesLastPieceCarriesRowsWithItsCaption) {
    const double s = 1.0, page = 816;
    std::mt19937 rng(118);
    std::uniform_real_distribution<double> room_of(0.0, page);
    std::uniform_int_distribution<int> rows_of(1, 90);
    for (int trial = 0; trial < 400; ++trial) {
        const int n = trial % 4 == 0 ? 36 : trial % 4 == 1 ? 37 : rows_of(rng);
        const double room = trial < 8 ? page : room_of(rng);
        SCOPED_TRACE(std::to_string(n) + " rows in " + std::to_string(room) + " px");
        const Value t = table(5, n, "Axial forces in all members.");
        auto rest = std::make_unique<TableBlock>(std::make_shared<const Value>(t));
        const bool whole_fits = rest->height(s) <= room;
        std::vector<std::unique_ptr<TableBlock>> pieces;
        double avail = room;
        while (rest->height(s) > avail) {
            auto parts = rest->split(s, avail);
            if (!parts) {
                ASSERT_LT(avail, page) << "a table taller than a page does not split";
                avail = page;
                continue;
            }
            EXPECT_LE(parts->first->height(s), avail + 1e-9);
            EXPECT_FALSE(parts->first->show_caption);
            pieces.push_back(std::move(parts->first));
            rest = std::move(parts->second);
            avail = page;
        }
        EXPECT_TRUE(rest->show_caption);
        pieces.push_back(std::move(rest));
        if (whole_fits) {
            EXPECT_EQ(pieces.size(), 1u);
            EXPECT_FALSE(block(t).split(s, room).has_value());
        } else if (room >= block(t).min_height(s)) {
            // A table may begin where its minimum fits: it splits there,
            // keeping three rows with what stands above it.
            const auto first = block(t).split(s, room);
            ASSERT_TRUE(first.has_value());
            EXPECT_GE(first->first->rows.size(), 3u);
        }
        int row = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (k > 0) {
                EXPECT_GE(pieces[k]->rows.size(), std::min<std::size_t>(3, static_cast<std::size_t>(n))) << k;
            }
            for (const Value& r : pieces[k]->rows) EXPECT_EQ(first_cell(r), "r" + std::to_string(++row) + "c0");
        }
        EXPECT_EQ(row, n);
    }
    // The last rows of a 37-row table on a page of their own, under the
    // table's heading row.
    auto parts = block(table(5, 37, "Axial forces in all members.")).split(s, page);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->first->rows.size(), 34u);
    const TableBlock& rest = *parts->second;
    ASSERT_EQ(rest.rows.size(), 3u);
    const TableBlock::Layout l = rest.layout(s);
    const double x = 96, y = 96;
    const double x0 = x + (624 * s - sum(l.widths)) / 2;
    Page drawn{Image(816, 1056)};
    rest.draw(drawn, x, y, s, nullptr);
    const Image& img = drawn.image.raster();
    EXPECT_EQ(img.at(static_cast<int>(x0) + 3, static_cast<int>(y + 4 + 2)), (platform::gfx::Rgb8{241, 245, 249}));
    EXPECT_NE(ink_columns(img, y + 4, y + 4 + l.row_h, static_cast<int>(x0) + 1,
                          static_cast<int>(x0 + l.widths[0]) - 1).first, -1);
}

TEST(TableBlock, WrappedRowsSplitWithinTheRoomAndKeepTheirColumns) {
    // Rows of one to four lines: each piece of a split is no taller than
    // the room it was cut for, begins where the one before ended, and has
    // the columns of the whole table, so every row keeps its height.
    std::mt19937 rng(82);
    Value t = Value::Map{};
    t["columns"] = list({"x (m)", "V (kN)", "Cause"});
    Value::List body;
    const std::string words = "reaction Ay, load P1, load P2, load P3, start/end of distributed load";
    for (int r = 0; r < 40; ++r) {
        std::string cause;
        const int n = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int k = 0; k < n; ++k) cause += (cause.empty() ? "" : ", ") + words;
        body.push_back(list({std::to_string(r) + ".00", "-1" + std::to_string(r) + ".50", cause.empty() ? "\u2014" : cause}));
    }
    t["rows"] = Value(std::move(body));
    t["caption"] = "Shear values";
    const TableBlock whole = block(t);
    const double s = 1.0;
    const TableBlock::Layout all = whole.layout(s);
    ASSERT_EQ(all.heights.size(), 41u);
    // A layout at another scale is measured anew, and the first comes back.
    EXPECT_NE(whole.layout(2.0).widths, all.widths);
    EXPECT_EQ(whole.layout(s).widths, all.widths);
    EXPECT_EQ(whole.layout(s).heights, all.heights);
    EXPECT_GT(*std::max_element(all.heights.begin(), all.heights.end()), 3 * all.row_h);
    for (double avail = 80; avail < 700; avail += 37) {
        SCOPED_TRACE(avail);
        std::vector<std::unique_ptr<TableBlock>> pieces;
        std::unique_ptr<TableBlock> rest = std::make_unique<TableBlock>(whole.table);
        while (auto parts = rest->split(s, avail)) {
            EXPECT_LE(parts->first->height(s), avail + 1e-9);
            EXPECT_EQ(parts->first->layout(s).widths, all.widths);
            pieces.push_back(std::move(parts->first));
            rest = std::move(parts->second);
        }
        std::size_t row = 0;
        for (const auto& p : pieces) {
            const TableBlock::Layout l = p->layout(s);
            for (std::size_t r = 1; r < l.heights.size(); ++r) EXPECT_DOUBLE_EQ(l.heights[r], all.heights[++row]);
        }
        EXPECT_EQ(row + rest->rows.size(), 40u);
        EXPECT_TRUE(rest->show_caption);
    }
    // Each line of a wrapped cell is painted, one pitch below the one
    // before: ink in the band of every line of the tallest row's cause.
    const auto tallest = static_cast<std::size_t>(
        std::max_element(all.heights.begin() + 1, all.heights.end()) - all.heights.begin());
    const TableBlock one = block(t, std::vector<Value>{t.get("rows").as_list()[tallest - 1]});
    const TableBlock::Layout l = one.layout(s);
    Page page{Image(816, 1056)};
    const double y = 100;
    one.draw(page, 96, y, s, nullptr);
    const double x0 = 96 + (624 - sum(l.widths)) / 2 + l.widths[0] + l.widths[1];
    const std::vector<std::string>& lines = l.lines[1][2];
    ASSERT_GE(lines.size(), 3u);
    const double top = y + 4 + l.heights[0] + (l.heights[1] - l.row_h - (lines.size() - 1) * l.pitch) / 2;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double mid = top + l.row_h / 2 + k * l.pitch;
        const auto [first, last] = ink_columns(page.image.raster(), mid - l.pitch / 2 - 2, mid + l.pitch / 2 + 1,
                                               static_cast<int>(x0) + 2, static_cast<int>(x0 + l.widths[2]) - 2);
        EXPECT_NEAR(first, x0 + 5, 3) << lines[k];
        EXPECT_GT(last, first + 20) << lines[k];
    }
}
