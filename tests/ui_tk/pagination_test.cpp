// The layout driver with fixed-height blocks: unit and block breaks,
// keep-with-next, table splits (also of tables longer than a page),
// equation groups longer than a page, shrunk figures, the dropped empty
// page, cover and footers, cancellation, determinism, page sizes, the
// footer settings and the PDF of pages.
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include "core/errors.hpp"
#include "platform/os/os.hpp"
#include "ui_tk/cover_page.hpp"
#include "ui_tk/fonts.hpp"
#include "support/temp_log.hpp"
#include "utils/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <regex>
#include <thread>

using namespace ui_tk::paged_layout;
namespace sch = solution::schema;
using core::Value;
using platform::gfx::WHITE_RGB;

namespace {

// A block of a fixed height that records where it was drawn as an
// "equation" region named after it (or nothing, when `blank`).
class Fixed : public Block {
public:
    Fixed(std::string name, double h, bool keep = false, bool blank = false)
        : name(std::move(name)), h(h), blank(blank) {
        keep_with_next = keep;
    }
    double height(double s) const override { return h * s; }
    void draw(Page& page, double x, double y, double s, const DrawContext*) const override {
        if (blank) return;
        Region r;
        r.bbox = {x, y, x + 10, y + h * s};
        r.kind = "equation";
        r.highlights = {name};
        page.regions.push_back(std::move(r));
    }
    std::string name;
    double h;
    bool blank;
};

// Where each named block landed: (content page index from 0, y from the
// content top at scale 1).
struct Place {
    int page;
    double y;
};
std::map<std::string, Place> places(const std::vector<Page>& pages, double s = 1.0) {
    std::map<std::string, Place> out;
    for (std::size_t k = 1; k < pages.size(); ++k)
        for (const Region& r : pages[k].painted()->regions)
            if (!r.highlights.empty() && r.kind != "rows")
                out[r.highlights[0]] = {static_cast<int>(k) - 1, r.bbox[1] / s - 96};
    return out;
}

// The table rows drawn, in drawing order, with their content page index.
std::vector<std::pair<std::string, int>> drawn_rows(const std::vector<Page>& pages) {
    std::vector<std::pair<std::string, int>> out;
    for (std::size_t k = 1; k < pages.size(); ++k)
        for (const Region& r : pages[k].painted()->regions)
            if (r.kind == "rows")
                for (const std::string& row : r.highlights) out.emplace_back(row, static_cast<int>(k) - 1);
    return out;
}

// The bottom of each drawn piece of a table, page pixels.
struct RowLog {
    std::vector<double> bottoms;
};

std::vector<Value> rows_of(const TableBlock& t) { return {t.rows.begin(), t.rows.end()}; }

class RecordingTable : public TableBlock {
public:
    RecordingTable(std::shared_ptr<const Value> t, std::optional<std::vector<Value>> rows, bool caption, RowLog* log)
        : TableBlock(std::move(t), std::move(rows), caption), log(log) {}
    std::optional<std::pair<std::unique_ptr<TableBlock>, std::unique_ptr<TableBlock>>> split(
        double s, double avail) const override {
        auto parts = TableBlock::split(s, avail);
        if (!parts) return parts;
        return std::pair<std::unique_ptr<TableBlock>, std::unique_ptr<TableBlock>>{
            std::make_unique<RecordingTable>(table, rows_of(*parts->first), parts->first->show_caption, log),
            std::make_unique<RecordingTable>(table, rows_of(*parts->second), parts->second->show_caption, log)};
    }
    // Also records its rows on the page as a region named "rows".
    void draw(Page& page, double x, double y, double s, const DrawContext* ctx) const override {
        log->bottoms.push_back(y + height(s));
        TableBlock::draw(page, x, y, s, ctx);
        Region r;
        r.bbox = {x, y, x, y};
        r.kind = "rows";
        for (const Value& row : rows) r.highlights.push_back(row.as_list()[0].as_text());
        page.regions.push_back(std::move(r));
    }
    RowLog* log;
};

Value numbered_table(int rows, int cols = 5, std::string caption = "Stations") {
    Value t = Value::Map{};
    Value::List heads;
    for (int c = 0; c < cols; ++c) heads.push_back("H" + std::to_string(c));
    t["columns"] = Value(std::move(heads));
    Value::List body;
    for (int r = 1; r <= rows; ++r) {
        Value::List cells{"row " + std::to_string(r)};
        for (int c = 1; c < cols; ++c) cells.push_back(std::to_string(r * c));
        body.push_back(Value(std::move(cells)));
    }
    t["rows"] = Value(std::move(body));
    t["caption"] = caption;
    return t;
}

sch::DocumentPtr tiny_doc() {
    auto doc = std::make_shared<sch::SolutionDocument>();
    doc->title = "Simple Beam \u2014 Classical Equilibrium";
    sch::Figure f;
    f.scene = Value(Value::Map{});
    doc->problem.figure = f;
    return doc;
}

// Lays out units built by `make`, footers fixed so the Settings play no part.
std::vector<Page> run(std::function<std::vector<Unit>()> make, double s = 1.0, LayoutOptions o = {}) {
    if (!o.footer_left) o.footer_left = "Quorvane";
    if (!o.footer_center) o.footer_center = "";
    if (!o.page_numbers) o.page_numbers = true;
    return detail::layout_with(tiny_doc(), s, o, std::move(make));
}

template <class... B>
Unit unit(std::unique_ptr<B>... blocks) {
    Unit u;
    (u.push_back(std::move(blocks)), ...);
    return u;
}

std::unique_ptr<Fixed> fixed(std::string name, double h, bool keep = false) {
    return std::make_unique<Fixed>(std::move(name), h, keep);
}

bool same(const Image& a, const Image& b) { return a.same_pixels(b); }

// A scratch settings folder, so the Settings of the person running the
// tests never reach these layouts.
class PrivateSettings : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<utils_test::ScratchDir>();
        env_.set("XDG_CONFIG_HOME", dir_->path().string());
        env_.set("APPDATA", dir_->path().string());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<utils_test::ScratchDir> dir_;
    utils_test::ScopedEnv env_;
};
const auto* const settings_env = ::testing::AddGlobalTestEnvironment(new PrivateSettings);
const auto* const log_env = test_support::temp_log();

}  // namespace

TEST(Pagination, EverythingOnOnePageGivesCoverAndPageOneOfOne) {
    const auto pages = run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("a", 100)));
        u.push_back(unit(fixed("b", 200)));
        return u;
    });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].painted()->regions.empty());
    EXPECT_TRUE(pages[0].sections.empty());
    const auto at = places(pages);
    EXPECT_EQ(at.at("a").page, 0);
    EXPECT_DOUBLE_EQ(at.at("a").y, 0);
    EXPECT_DOUBLE_EQ(at.at("b").y, 100);

    // The footer: "Page 1 of 1" right-aligned at the right margin, ascender
    // line at 1001, the rule at 988.
    Image expected(816, 1056);
    const auto font = ui_tk::fonts::font(13);
    font->draw(expected, 720, 1001, "Page 1 of 1", MUTED, "ra");
    const Image page = pages[1].image.decode();
    for (int y = 995; y < 1030; ++y)
        for (int x = 400; x < 816; ++x) ASSERT_EQ(page.at(x, y), expected.at(x, y)) << x << "," << y;
    EXPECT_EQ(page.at(400, 988), (platform::gfx::Rgb8{148, 163, 184}));
    EXPECT_EQ(page.at(95, 988), WHITE_RGB);
    EXPECT_EQ(page.at(400, 987), WHITE_RGB);
}

TEST(Pagination, NoUnitsStillGiveOneContentPageWithItsFooter) {
    const auto pages = run([] { return std::vector<Unit>{}; });
    ASSERT_EQ(pages.size(), 2u);
    const Image page = pages[1].image.decode();
    EXPECT_EQ(page.at(400, 988), (platform::gfx::Rgb8{148, 163, 184}));
    // A page with only a blank block is kept too.
    const auto blank = run([] {
        std::vector<Unit> u;
        u.push_back(unit(std::make_unique<Fixed>("z", 0, false, true)));
        return u;
    });
    EXPECT_EQ(blank.size(), 2u);
}

TEST(Pagination, UnitAndBlockBreaks) {
    const auto pages = run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("a", 700)));
        u.push_back(unit(fixed("b", 200)));                              // fits a page, not the rest: moves
        u.push_back(unit(fixed("c", 400), fixed("d", 400), fixed("e", 400)));  // taller than a page: breaks inside
        u.push_back(unit(fixed("f", 16)));                               // exactly to the limit
        return u;
    });
    const auto at = places(pages);
    EXPECT_EQ(at.at("a").page, 0);
    EXPECT_EQ(at.at("b").page, 1);
    EXPECT_DOUBLE_EQ(at.at("b").y, 0);
    EXPECT_EQ(at.at("c").page, 1);  // the tall unit starts where the page stands
    EXPECT_DOUBLE_EQ(at.at("c").y, 200);
    EXPECT_EQ(at.at("d").page, 2);
    EXPECT_DOUBLE_EQ(at.at("d").y, 0);
    EXPECT_EQ(at.at("e").page, 2);
    EXPECT_DOUBLE_EQ(at.at("e").y, 400);
    EXPECT_EQ(at.at("f").page, 2);  // 800 + 16 = 816 is not past the limit
    EXPECT_DOUBLE_EQ(at.at("f").y, 800);
    EXPECT_EQ(pages.size(), 4u);
}

TEST(Pagination, KeepWithNextLooksAtTheNextBlockOrTheTablesFirstRows) {
    // min_height of a 20-row, 5-column table: 4 × 21.2667 + 10 = 95.07.
    // The unit is taller than a page, so only the block rules decide.
    auto with_table = [](double before) {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", before)));
        Unit v;
        v.push_back(fixed("heading", 30, true));
        v.push_back(std::make_unique<TableBlock>(std::make_shared<const Value>(numbered_table(40))));
        u.push_back(std::move(v));
        return u;
    };
    // 700 + 30 + 95.07 > 816: the heading moves with the table's start.
    EXPECT_EQ(places(run([&] { return with_table(700); })).at("heading").page, 1);
    // 690 + 30 + 95.07 = 815.07: it stays, and the table is split below it.
    const auto stays = places(run([&] { return with_table(690); }));
    EXPECT_EQ(stays.at("heading").page, 0);
    // Another block: its whole height counts.
    auto with_block = [](double next) {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 600)));
        u.push_back(unit(fixed("title", 50, true), fixed("body", next), fixed("after", 700)));
        return u;
    };
    EXPECT_EQ(places(run([&] { return with_block(166); })).at("title").page, 0);  // 816 exactly
    EXPECT_EQ(places(run([&] { return with_block(167); })).at("title").page, 1);
}

TEST(Pagination, AHeadingNeverEndsAPage) {
    // A heading standing alone in its unit goes with the unit after it.
    const auto alone = places(run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 700)));
        u.push_back(unit(fixed("end", 50, true)));
        u.push_back(unit(fixed("next", 500)));
        return u;
    }));
    EXPECT_EQ(alone.at("end").page, 1);
    EXPECT_DOUBLE_EQ(alone.at("end").y, 0);
    EXPECT_EQ(alone.at("next").page, 1);
    EXPECT_DOUBLE_EQ(alone.at("next").y, 50);
    // When they fit, the heading and its unit stay where they are.
    const auto fits = places(run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 200)));
        u.push_back(unit(fixed("end", 50, true)));
        u.push_back(unit(fixed("next", 500)));
        return u;
    }));
    EXPECT_EQ(fits.at("end").page, 0);
    EXPECT_EQ(fits.at("next").page, 0);
    // A run of headings (a section heading, then a step title) moves as
    // one with the first block that does not keep with the next: here the
    // two headings fit the page but the title and its text do not.  The
    // unit is taller than a page, so the block rules decide.
    const auto run_of = places(run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 650)));
        u.push_back(unit(fixed("section", 40, true), fixed("title", 30, true), fixed("text", 120),
                         fixed("more", 700)));
        return u;
    }));
    EXPECT_EQ(run_of.at("section").page, 1);
    EXPECT_DOUBLE_EQ(run_of.at("section").y, 0);
    EXPECT_EQ(run_of.at("title").page, 1);
    EXPECT_EQ(run_of.at("text").page, 1);
    // The last heading of a document has nothing to go with and stays.
    const auto last = places(run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 790)));
        u.push_back(unit(fixed("end", 20, true)));
        return u;
    }));
    EXPECT_EQ(last.at("end").page, 0);
}

// A figure that almost fits the foot of a page moves on whole, at its
// size (drawn smaller it would draw its labels smaller or leave some out);
// only one that no page holds at its size with the block that keeps with
// it (its step's words) is drawn smaller under them, down to four fifths
// of its height.
TEST(Pagination, AFigureThatAlmostFitsMovesOnUnlessNoPageHoldsItWithItsWords) {
    std::vector<std::pair<int, int>> sizes;
    set_figure_renderer([&](const Value&, int w, int h, double s, const std::vector<std::string>&) {
        sizes.emplace_back(w, h);
        return Image(static_cast<int>(w * s), static_cast<int>(h * s));
    });
    auto fig = std::make_shared<sch::Figure>();
    fig->scene = Value(Value::Map{});  // drawn 260 high
    const double fh = FigureBlock(fig).height(1.0);
    // Above the figure: a page less the figure, less `short_by`; the block
    // above keeps with the figure in one unit (`words`) or stands alone.
    auto lay = [&](double short_by, bool words) {
        sizes.clear();
        const auto pages = run([&] {
            std::vector<Unit> u;
            if (words) {
                u.push_back(unit(fixed("words", 816 - fh + short_by, true), std::make_unique<FigureBlock>(fig)));
            } else {
                u.push_back(unit(fixed("top", 816 - fh + short_by)));
                u.push_back(unit(std::make_unique<FigureBlock>(fig)));
            }
            return u;
        });
        for (std::size_t k = 1; k < pages.size(); ++k) pages[k].painted();
        return pages;
    };
    // 40 px short, below a block of its own: it moves whole.
    auto pages = lay(40, false);
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].second, 260);
    EXPECT_EQ(pages[2].painted()->regions.back().kind, "figure");
    // 40 px short below its words: drawn 220 high at the foot of the page.
    pages = lay(40, true);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].second, 220);
    const auto& region = pages[1].painted()->regions.back();
    EXPECT_EQ(region.kind, "figure");
    EXPECT_LE(region.bbox[3] + (fh - 260 - 8) + 8, 96 + 816 + 1e-9);
    // 52 px short is exactly four fifths of 260: still drawn smaller.
    pages = lay(52, true);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(sizes.at(0).second, 208);
    // 60 px short would take it below four fifths: it moves whole.
    pages = lay(60, true);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(sizes.at(0).second, 260);
    EXPECT_EQ(pages[2].painted()->regions.back().kind, "figure");
    set_figure_renderer({});
}

TEST(Pagination, TablesSplitWhenTwoRowsFitElseMove) {
    // A 40-row table (905 high) after a small block: its unit is taller
    // than a page, so the table itself meets the page end.
    auto layout_rows = [](double before) {
        RowLog log;
        return drawn_rows(run([before, &log] {
            std::vector<Unit> u;
            u.push_back(unit(fixed("top", before)));
            u.push_back(unit(fixed("x", 10), std::make_unique<RecordingTable>(
                                                  std::make_shared<const Value>(numbered_table(40)), std::nullopt,
                                                  true, &log)));
            return u;
        }));
    };
    // 300 left: floor((300 − 21.27 − 10) / 21.27) = 12 rows here, the rest
    // with its heading row and the caption on the next page.
    const auto rows = layout_rows(506);
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(rows[11], (std::pair<std::string, int>{"row 12", 0}));
    EXPECT_EQ(rows[12], (std::pair<std::string, int>{"row 13", 1}));
    EXPECT_EQ(rows[39], (std::pair<std::string, int>{"row 40", 1}));
    // Less than 3 rows + 10 left: fewer than two body rows fit, the table
    // moves to the next page (and splits there, being taller than a page).
    const auto moved = layout_rows(816 - 10 - (3 * 21.266666666666666 + 10) + 0.5);
    ASSERT_EQ(moved.size(), 40u);
    EXPECT_EQ(moved.front().second, 1);
    EXPECT_EQ(moved.back().second, 2);
}

// A table's title and its table as one unit (as the final tables come),
// after a block of every height from half a page to nearly a whole one:
// the title is never left at a page's foot without the table's first rows
// (short tables, and tables whose rows fit but whose caption does not,
// included), and no piece of the table is drawn past the page's foot.
TEST(Pagination, ATableTitleIsNeverLeftWithoutItsFirstRows) {
    for (const int rows : {1, 2, 3, 4, 5, 8, 15}) {
        for (double top = 400; top < 800; top += 3.5) {
            SCOPED_TRACE(std::to_string(rows) + " rows after " + std::to_string(top) + " px");
            RowLog log;
            const auto pages = run([&] {
                std::vector<Unit> u;
                u.push_back(unit(fixed("top", top)));
                u.push_back(unit(fixed("title", 30, true),
                                 std::make_unique<RecordingTable>(std::make_shared<const Value>(numbered_table(rows)),
                                                                  std::nullopt, true, &log)));
                return u;
            });
            const auto where = places(pages);
            const auto drawn = drawn_rows(pages);
            ASSERT_EQ(drawn.size(), static_cast<std::size_t>(rows));
            ASSERT_EQ(drawn.front().first, "row 1");
            EXPECT_EQ(where.at("title").page, drawn.front().second);
            // A table of up to three rows stays whole; a longer one keeps
            // three rows with its title.
            const std::size_t kept =
                static_cast<std::size_t>(std::count_if(drawn.begin(), drawn.end(), [&](const auto& r) {
                    return r.second == drawn.front().second;
                }));
            EXPECT_GE(kept, std::min<std::size_t>(static_cast<std::size_t>(rows), 3));
            for (const double bottom : log.bottoms) EXPECT_LE(bottom, 96.0 + 816.0 + 1e-9);
        }
    }
}

// A step whose heading, title and few words introduce its table keeps
// them with the table's first rows: wherever the step falls, the page
// never ends on them with the table on the next.  Words longer than a
// quarter of a page keep only their heading.
TEST(Pagination, AStepsWordsNeverEndAPageAboveTheirTable) {
    const auto step_units = [](const std::string& words, RowLog* log) {
        auto doc = std::make_shared<sch::SolutionDocument>(*tiny_doc());
        sch::Section section;
        section.key = "forces";
        section.heading = "STEP 3 \u2014 Member forces";
        sch::Step step;
        step.title = "Forces by joints";
        step.explanation = words;
        step.table = numbered_table(20);
        section.steps = {step};
        doc->sections = {section};
        std::vector<Unit> out;
        bool begun = false;
        for (Unit& u : units(doc, "student")) {
            const auto* head = dynamic_cast<const TextBlock*>(u.front().get());
            begun = begun || (head != nullptr && head->section == "forces");
            if (!begun || (head != nullptr && head->section == "final")) continue;
            if (const auto* t = dynamic_cast<const TableBlock*>(u.front().get()))
                u.front() = std::make_unique<RecordingTable>(t->table, std::nullopt, true, log);
            out.push_back(std::move(u));
        }
        return out;
    };
    const auto heading_page = [](const std::vector<Page>& pages) {
        for (std::size_t k = 1; k < pages.size(); ++k)
            for (const std::string& key : pages[k].painted()->sections)
                if (key == "forces") return static_cast<int>(k) - 1;
        return -1;
    };
    for (double top = 560; top < 800; top += 6) {
        SCOPED_TRACE("after " + std::to_string(top) + " px");
        RowLog log;
        const auto pages = run([&] {
            std::vector<Unit> u;
            u.push_back(unit(fixed("top", top)));
            for (Unit& v : step_units("The member forces follow from each joint in turn.", &log)) u.push_back(std::move(v));
            return u;
        });
        const auto drawn = drawn_rows(pages);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(heading_page(pages), drawn.front().second);
    }
    // Words of a dozen lines, more than a quarter of a page, after a 450 px
    // block: they and their heading fill the page's foot, and the table
    // follows on the next page, rather than all of them moving on and
    // leaving the foot blank.
    std::string long_words;
    for (int k = 0; k < 180; ++k) long_words += "word ";
    RowLog log;
    const auto pages = run([&] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 450)));
        for (Unit& v : step_units(long_words, &log)) u.push_back(std::move(v));
        return u;
    });
    EXPECT_EQ(heading_page(pages), 0);
    ASSERT_FALSE(drawn_rows(pages).empty());
    EXPECT_EQ(drawn_rows(pages).front().second, 1);
}

// A table's title and its table as one unit (as the final tables come),
// then a block of a third of a page (as the next step's figure), after a
// block of any height: tables of 36 and 37 rows, whose rows but for the
// last fit a page or whose rows fit without their caption, and of any
// length.  No page holds a lone row of a table with its caption: every
// piece after the first carries at least three rows (all of a shorter
// table's); every row is drawn once, in order; no piece runs past the
// page's foot; the title stands with the first rows; and a table that fits
// whole below its title is drawn on one page.
TEST(Pagination, ASplitTableNeverLeavesALoneRowWithItsCaption) {
    std::mt19937 rng(118);
    std::uniform_real_distribution<double> top_of(0.0, 800.0);
    std::uniform_int_distribution<int> rows_of(1, 90);
    for (int trial = 0; trial < 120; ++trial) {
        const int n = trial % 3 == 0 ? 36 : trial % 3 == 1 ? 37 : rows_of(rng);
        const double top = trial < 6 ? 0.0 : top_of(rng);
        SCOPED_TRACE(std::to_string(n) + " rows after " + std::to_string(top) + " px");
        RowLog log;
        const auto table = std::make_shared<const Value>(numbered_table(n, 5, "Axial forces in all members."));
        const auto pages = run([&] {
            std::vector<Unit> u;
            if (top > 0) u.push_back(unit(fixed("top", top)));
            u.push_back(unit(fixed("title", 30, true), std::make_unique<RecordingTable>(table, std::nullopt, true, &log)));
            u.push_back(unit(fixed("figure", 272)));
            return u;
        });
        const auto drawn = drawn_rows(pages);
        ASSERT_EQ(drawn.size(), static_cast<std::size_t>(n));
        std::vector<std::size_t> pieces;
        for (std::size_t r = 0; r < drawn.size(); ++r) {
            EXPECT_EQ(drawn[r].first, "row " + std::to_string(r + 1));
            if (r == 0 || drawn[r].second != drawn[r - 1].second) pieces.push_back(0);
            ++pieces.back();
        }
        for (std::size_t k = 1; k < pieces.size(); ++k)
            EXPECT_GE(pieces[k], std::min<std::size_t>(3, static_cast<std::size_t>(n))) << "piece " << k;
        EXPECT_EQ(places(pages).at("title").page, drawn.front().second);
        for (const double bottom : log.bottoms) EXPECT_LE(bottom, 96.0 + 816.0 + 1e-9);
        if (top + 30 + RecordingTable(table, std::nullopt, true, &log).height(1.0) <= 816) {
            EXPECT_EQ(pieces.size(), 1u);
        }
    }
}

// A title and its 15-row table (about 393 px with the caption) after a
// 500 px block: the 316 px left take the title and the first rows, the
// rest goes on the next page under its repeated heading row, instead of
// the whole unit moving and leaving the foot blank.
TEST(Pagination, ATableFillsTheFootOfThePageItCanStartIn) {
    RowLog log;
    const auto pages = run([&] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 500)));
        u.push_back(unit(fixed("title", 30, true),
                         std::make_unique<RecordingTable>(std::make_shared<const Value>(numbered_table(15)),
                                                          std::nullopt, true, &log)));
        u.push_back(unit(fixed("after", 100)));
        return u;
    });
    const auto where = places(pages);
    const auto drawn = drawn_rows(pages);
    EXPECT_EQ(where.at("title").page, 0);
    ASSERT_EQ(drawn.size(), 15u);
    // floor((816 − 500 − 30 − 21.27 − 10) / 21.27) = 11 rows on the first page.
    EXPECT_EQ(drawn[10], (std::pair<std::string, int>{"row 11", 0}));
    EXPECT_EQ(drawn[11], (std::pair<std::string, int>{"row 12", 1}));
    EXPECT_EQ(where.at("after").page, 1);
    // A unit without a table still moves whole.
    const auto moved = places(run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 500)));
        u.push_back(unit(fixed("title", 30, true), fixed("body", 390)));
        return u;
    }));
    EXPECT_EQ(moved.at("title").page, 1);
}

TEST(Pagination, EveryRowOfAHundredTwentyRowTableExactlyOnce) {
    for (double s : {1.0, 1.5, 0.75}) {
        for (double before : {0.0, 500.0}) {
            RowLog log;
            const auto pages = run(
                [&] {
                    std::vector<Unit> u;
                    if (before > 0) u.push_back(unit(fixed("top", before)));
                    u.push_back(unit(std::make_unique<RecordingTable>(
                        std::make_shared<const Value>(numbered_table(120)), std::nullopt, true, &log)));
                    u.push_back(unit(fixed("after", 20)));
                    return u;
                },
                s);
            const auto rows = drawn_rows(pages);
            ASSERT_EQ(rows.size(), 120u) << s;
            std::set<int> used;
            for (int r = 0; r < 120; ++r) {
                EXPECT_EQ(rows[static_cast<std::size_t>(r)].first, "row " + std::to_string(r + 1));
                used.insert(rows[static_cast<std::size_t>(r)].second);
            }
            EXPECT_GE(used.size(), 4u);
            // No piece runs past the content area.
            for (double bottom : log.bottoms) EXPECT_LE(bottom, (96 + 816) * s + 1e-9) << s;
            EXPECT_EQ(places(pages, s).count("after"), 1u);
        }
    }
}

TEST(Pagination, AnEquationGroupLongerThanAPageBreaksBetweenEquations) {
    std::vector<sch::Equation> eqs;
    for (int k = 1; k <= 70; ++k) {
        sch::Equation e;
        e.latex = "M_{" + std::to_string(k) + "} = " + std::to_string(k) + ".00";
        e.number = k;
        e.highlights = {"eq" + std::to_string(k)};
        eqs.push_back(e);
    }
    const auto pages = run([&] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 300)));
        u.push_back(unit(std::make_unique<EquationGroup>(eqs)));
        return u;
    });
    const auto at = places(pages);
    int previous_page = -1;
    double previous_y = -1;
    for (int k = 1; k <= 70; ++k) {
        const std::string key = "eq" + std::to_string(k);
        ASSERT_EQ(at.count(key), 1u) << key;
        const Place p = at.at(key);
        EXPECT_TRUE(p.page > previous_page || p.y > previous_y) << key;  // in order
        previous_page = p.page;
        previous_y = p.y;
    }
    for (std::size_t k = 1; k < pages.size(); ++k)
        for (const Region& r : pages[k].painted()->regions) EXPECT_LE(r.bbox[3], 96 + 816 + 1e-9);
    EXPECT_GE(pages.size(), 4u);
}

// A step's title kept with an equation group longer than a page, after a
// block of every height up to nearly a page: the title stays with the
// group's first equation, and no page holds the title alone (a page blank
// but for its heading); the group breaks between its equations.
TEST(Pagination, AHeadingKeptWithALongEquationGroupNeverStandsAlone) {
    std::vector<sch::Equation> eqs;
    for (int k = 1; k <= 70; ++k) {
        sch::Equation e;
        e.latex = "M_{" + std::to_string(k) + "} = " + std::to_string(k) + ".00";
        e.highlights = {"eq" + std::to_string(k)};
        eqs.push_back(e);
    }
    for (const double top : {0.0, 300.0, 700.0, 770.0}) {
        SCOPED_TRACE("after " + std::to_string(top) + " px");
        const auto pages = run([&] {
            std::vector<Unit> u;
            if (top > 0) u.push_back(unit(fixed("top", top)));
            u.push_back(unit(fixed("STEP 9", 30, true), std::make_unique<EquationGroup>(eqs)));
            return u;
        });
        const auto at = places(pages);
        EXPECT_EQ(at.at("STEP 9").page, at.at("eq1").page);
        // The title's page holds more than the title.
        std::size_t marks = 0;
        for (const Region& r : pages[static_cast<std::size_t>(at.at("STEP 9").page) + 1].painted()->regions)
            marks += r.kind == "equation" ? 1 : 0;
        EXPECT_GE(marks, 2u);
        for (int k = 1; k <= 70; ++k) EXPECT_EQ(at.count("eq" + std::to_string(k)), 1u) << k;
    }
}

// The pieces of a broken group measure as groups of their own equations
// would, at the scale it was broken at and at any other: each piece's
// heights are its own equations', taken over from the whole group.
TEST(Pagination, TheRestOfABrokenEquationGroupMeasuresAsItsOwnEquations) {
    std::vector<sch::Equation> eqs;
    for (int k = 1; k <= 30; ++k) {
        sch::Equation e;
        // Tall fractions and plain lines mixed, so that a slice taken from
        // the wrong place would measure differently.
        e.latex = k % 3 == 0 ? "\\frac{M_{" + std::to_string(k) + "}}{EI} = \\frac{1}{" + std::to_string(k) + "}"
                             : "V_{" + std::to_string(k) + "} = " + std::to_string(k) + ".0";
        eqs.push_back(e);
    }
    const auto alone = [](std::span<const sch::Equation> part, double s) {
        return EquationGroup(std::vector<sch::Equation>(part.begin(), part.end())).height(s);
    };
    for (const double s : {1.0, 1.5}) {
        const EquationGroup whole(eqs);
        ASSERT_NEAR(whole.height(s), alone(eqs, s), 1e-9);
        auto parts = whole.split(s, 0.4 * whole.height(s));
        ASSERT_TRUE(parts);
        auto& [head, rest] = *parts;
        EXPECT_EQ(head->eqs().size() + rest->eqs().size(), eqs.size());
        EXPECT_LE(head->height(s), 0.4 * whole.height(s));
        EXPECT_NEAR(head->height(s), alone(head->eqs(), s), 1e-9);
        EXPECT_NEAR(rest->height(s), alone(rest->eqs(), s), 1e-9);
        // Broken again, and measured at another scale.
        auto again = rest->split(s, 0.3 * whole.height(s));
        ASSERT_TRUE(again);
        EXPECT_NEAR(again->second->height(s), alone(again->second->eqs(), s), 1e-9);
        EXPECT_NEAR(rest->height(2.0), alone(rest->eqs(), 2.0), 1e-9);
    }
}

TEST(Pagination, AFigureTallerThanThePageIsShrunkOnAFreshPage) {
    std::vector<std::pair<int, int>> sizes;
    set_figure_renderer([&](const Value&, int w, int h, double s, const std::vector<std::string>&) {
        sizes.emplace_back(w, h);
        return Image(static_cast<int>(w * s), static_cast<int>(h * s));
    });
    auto fig = std::make_shared<sch::Figure>();
    fig->scene = Value(Value::Map{});  // 260 high
    std::string caption;
    for (int k = 0; k < 30; ++k) caption += "line\n";
    fig->caption = caption;  // 31 caption lines
    const double bh = (260 + 8) + 4 + 31 * 11 * PT * 1.32;
    ASSERT_GT(bh, 816);
    const auto pages = run([&] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("top", 100)));
        u.push_back(unit(std::make_unique<FigureBlock>(fig)));
        return u;
    });
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(sizes.empty());  // drawn when its page is painted
    const auto painted = pages[2].painted();
    set_figure_renderer({});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].second, static_cast<int>(260 * 816 / bh * 0.95));
    ASSERT_EQ(painted->regions.size(), 1u);
    EXPECT_EQ(pages[2].painted()->regions[0].kind, "figure");
    EXPECT_DOUBLE_EQ(pages[2].painted()->regions[0].bbox[1], 96);
}

TEST(Pagination, WhatStaysTallerThanAPageIsLogged) {
    const auto pages = run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("tall", 900)));
        return u;
    });
    EXPECT_EQ(places(pages).at("tall").y, 0);
    EXPECT_NE(test_support::temp_log()->text().find("is 900.0 px tall, taller than a page (816.0 px)"),
              std::string::npos);
}

TEST(Pagination, AnEmptyLastPageIsDropped) {
    // After a block taller than the page, a zero-height unit opens a page
    // that receives nothing.
    const auto pages = run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("tall", 900)));
        u.push_back(unit(std::make_unique<Fixed>("nothing", 0, false, true)));
        return u;
    });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(places(pages).at("tall").page, 0);
}

TEST(Pagination, CoverFirstThenNumberedContentPages) {
    const auto doc = tiny_doc();
    LayoutOptions o;
    o.footer_left = "Left text";
    o.page_numbers = false;
    const auto pages = detail::layout_with(doc, 1.0, o, [] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("a", 800)));
        u.push_back(unit(fixed("b", 800)));
        return u;
    });
    ASSERT_EQ(pages.size(), 3u);
    Image cover(816, 1056);
    ui_tk::cover_page::draw_cover(cover, 1.0, ui_tk::cover_page::cover_info(*doc), 816, 1056, 96);
    EXPECT_TRUE(same(pages[0].image.decode(), cover));
    // Page numbers off: nothing right of the left text.
    const Image p1 = pages[1].image.decode();
    for (int x = 300; x < 816; ++x)
        for (int y = 995; y < 1030; ++y) ASSERT_EQ(p1.at(x, y), WHITE_RGB);
    bool left_text = false;
    for (int x = 96; x < 200; ++x)
        for (int y = 995; y < 1020; ++y) left_text = left_text || !(p1.at(x, y) == WHITE_RGB);
    EXPECT_TRUE(left_text);
}

TEST(Pagination, CentreFooterIsShortenedAndEndsEvenWithoutRoom) {
    auto footer_band = [](const std::vector<Page>& pages) {
        const Image img = pages[1].image.decode();
        int first = -1, last = -1;
        for (int x = 0; x < 816; ++x)
            for (int y = 995; y < 1030; ++y)
                if (!(img.at(x, y) == WHITE_RGB)) {
                    if (first < 0) first = x;
                    last = x;
                }
        return std::pair{first, last};
    };
    auto one_unit = [] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("a", 10)));
        return u;
    };
    // A long centre text stays between the left text and the page number.
    LayoutOptions o;
    o.footer_left = "L";
    o.footer_center = std::string(200, 'c');
    o.page_numbers = true;
    const auto pages = run(one_unit, 1.0, o);
    const auto [first, last] = footer_band(pages);
    EXPECT_GE(first, 96);
    EXPECT_LE(last, 720);
    // A left text reaching the right margin leaves no room: the layout ends
    // and draws no centre text.
    const auto font = ui_tk::fonts::font(13);
    LayoutOptions full;
    full.footer_left = std::string(90, 'W');
    full.footer_center = "centre";
    full.page_numbers = true;
    ASSERT_GT(font->advance(*full.footer_left), 624);
    const auto crowded = run(one_unit, 1.0, full);
    LayoutOptions none = full;
    none.footer_center = "";
    EXPECT_TRUE(same(crowded[1].image.decode(), run(one_unit, 1.0, none)[1].image.decode()));
    // Without page numbers the centre text may use the space to the margin.
    EXPECT_EQ(detail::shorten("centre", 1e9, [&](std::string_view t) { return font->advance(t); }), "centre");
}

// Footer texts in Chinese and Japanese, left and centre: every character
// has a glyph in the footer's font (fallen back to an installed font that
// has them), and two texts of as many characters are drawn differently,
// as they would not be as rows of empty boxes.
TEST(Pagination, FooterTextsInChineseAndJapaneseAreDrawnWithTheirGlyphs) {
    const auto one_unit = [] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("a", 10)));
        return u;
    };
    const auto footer_of = [&](const std::string& left, const std::string& centre) {
        LayoutOptions o;
        o.footer_left = left;
        o.footer_center = centre;
        o.page_numbers = true;
        const Image img = run(one_unit, 1.0, o)[1].image.decode();
        std::vector<platform::gfx::Rgb8> band;
        for (int y = 995; y < 1030; ++y)
            for (int x = 96; x < 720; ++x) band.push_back(img.at(x, y));
        return band;
    };
    struct Case {
        const char* what;
        std::string left, centre, other_left, other_centre;
    };
    const Case cases[] = {
        {"Chinese", "结构分析", "钢筋混凝土", "梁柱节点",
         "荷载内力图"},
        {"Japanese", "構造解析", "こんにちは", "ラーメン",
         "さようなら"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& text : {c.left, c.centre, c.other_left, c.other_centre})
            EXPECT_EQ(platform::gfx::unknown_glyphs(text, detail::footer_text_font(1.0)), 0) << text;
        EXPECT_NE(footer_of(c.left, ""), footer_of(c.other_left, ""));
        EXPECT_NE(footer_of("L", c.centre), footer_of("L", c.other_centre));
    }
}

TEST(Shorten, DropsTwoThenOneAndStopsAtALoneEllipsis) {
    auto ten = [](std::string_view t) { return 10.0 * detail::code_points(t).size(); };
    struct Case {
        const char* text;
        double room;
        bool strip_always;
        const char* out;
    };
    const Case cases[] = {
        {"abcdef", 60, false, "abcdef"},          // equal to the room: whole
        {"abcdefg", 60, false, "abcde\u2026"},    // one too wide: two off, "…" on
        {"abcdefgh", 50, false, "abcd\u2026"},    // then one more each time
        {"abc  de", 60, false, "abc\u2026"},      // a cut ending in blanks drops them
        {"ab   cdefgh", 60, false, "ab   \u2026"},  // after "…" the footer keeps them
        {"ab   cdefgh", 60, true, "ab\u2026"},   // the cover drops them always
        {"abc d\u2026", 50, false, "abc \u2026"}, // after "…" the footer keeps the blank
        {"abc d\u2026", 50, true, "abc\u2026"},   // the cover strips it always
        {"abcdef", 10, false, "\u2026"},
        {"abcdef", 9, false, ""},                 // narrower than "…": nothing
        {"abcdef", -40, true, ""},
        {"", -1, false, ""},
        {"\u00e9\u00e9\u00e9\u00e9", 30, false, "\u00e9\u00e9\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::shorten(c.text, c.room, ten, c.strip_always), c.out) << c.text;
}

TEST(Layout, CancelledBeforeTheFirstUnitNeverAsksForUnits) {
    int asked = 0;
    LayoutOptions o;
    o.cancelled = [] { return true; };
    EXPECT_THROW(detail::layout_with(tiny_doc(), 1.0, o,
                                     [&] {
                                         ++asked;
                                         return std::vector<Unit>{};
                                     }),
                 LayoutCancelled);
    EXPECT_EQ(asked, 0);
    // Cancelled between units: no pages come back, and the lock is free.
    int polls = 0;
    o.cancelled = [&] { return ++polls == 3; };
    EXPECT_THROW(run(
                     [] {
                         std::vector<Unit> u;
                         for (int k = 0; k < 5; ++k) u.push_back(unit(fixed("u" + std::to_string(k), 10)));
                         return u;
                     },
                     1.0, o),
                 LayoutCancelled);
    EXPECT_EQ(polls, 3);
    std::thread other([] { EXPECT_TRUE(RENDER_LOCK.try_lock()); RENDER_LOCK.unlock(); });
    other.join();
}

// A fixed block that counts how often blocks were measured, so a test
// can tell how far the pagination had got.
class Counted : public Fixed {
public:
    Counted(std::string name, double h, int* measured) : Fixed(std::move(name), h), measured(measured) {}
    double height(double s) const override {
        ++*measured;
        return Fixed::height(s);
    }
    int* measured;
};

// A blank block whose measure takes `ms` milliseconds and calls `measured`
// first.
class Slow : public Block {
public:
    Slow(int ms, std::function<void()> measured) : ms(ms), measured(std::move(measured)) {}
    double height(double s) const override {
        if (measured) measured();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return 10 * s;
    }
    void draw(Page&, double, double, double, const DrawContext*) const override {}
    int ms;
    std::function<void()> measured;
};

TEST(EarlyPages, ComeAsTheyAreLaidOutWithoutTheTotalAndLeaveTheFinalPagesAlone) {
    int measured = 0;
    const auto make = [&measured] {
        std::vector<Unit> u;
        for (const char* name : {"a", "b", "c", "d"}) u.push_back(unit(std::make_unique<Counted>(name, 800, &measured)));
        return u;
    };
    struct Handed {
        Page page;
        int measured;
    };
    std::vector<Handed> handed;
    LayoutOptions o;
    o.early_page = [&](const Page& p) { handed.push_back({p, measured}); };
    const auto pages = run(make, 1.0, o);
    const auto plain = run(make);
    ASSERT_EQ(pages.size(), 5u);
    // The cover first, before anything is measured (it is the final cover
    // itself), then each content page as soon as the next one is begun:
    // page k once the block of page k + 1 is measured.  The last page
    // comes with the finished layout only.
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[0].measured, 0);
    EXPECT_EQ(handed[0].page.image.deferred(), pages[0].image.deferred());
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(handed[k].measured, k + 1);
        const Image early = handed[k].page.image.decode();
        const Image final_page = pages[k].image.decode();
        // The same content down to the footer rule ...
        for (int y = 0; y <= 988; ++y)
            for (int x = 0; x < 816; ++x) ASSERT_EQ(early.at(x, y), final_page.at(x, y)) << x << "," << y;
        // ... and "Page k" without a total, which is not known yet.
        Image expected(816, 1056);
        ui_tk::fonts::font(13)->draw(expected, 720, 1001, "Page " + std::to_string(k), MUTED, "ra");
        for (int y = 995; y < 1030; ++y)
            for (int x = 400; x < 816; ++x) ASSERT_EQ(early.at(x, y), expected.at(x, y)) << x << "," << y;
    }
    // The pages returned are those of a layout that hands nothing out.
    for (std::size_t k = 0; k < pages.size(); ++k) EXPECT_TRUE(same(pages[k].image.decode(), plain[k].image.decode())) << k;

    // Without page numbers an early page is final already: it is returned
    // itself, painted once.
    handed.clear();
    o.page_numbers = false;
    const auto unnumbered = run(make, 1.0, o);
    ASSERT_EQ(handed.size(), 4u);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(handed[k].page.image.deferred(), unnumbered[k].image.deferred()) << k;
    EXPECT_NE(unnumbered[4].image.deferred(), nullptr);
}

// A long document's first pages are laid out before the rest of it is
// read: its units are made as the pages reach them, and a figure block
// reads its scene only when it is measured.  A step figure far down whose
// scene is broken (a joint without "y") lets the first pages out, and its
// error then ends the layout with no pages.
TEST(EarlyPages, TheFirstPagesComeBeforeTheRestOfTheDocumentIsRead) {
    auto doc = std::make_shared<sch::SolutionDocument>(*tiny_doc());
    sch::Section section;
    section.key = "steps";
    section.heading = "Steps";
    for (int k = 0; k < 200; ++k) {
        sch::Step step;
        step.title = "Step " + std::to_string(k + 1);
        step.explanation = "Each step takes some room on its page.";
        section.steps.push_back(step);
    }
    Value broken = Value::Map{};
    broken["nodes"] = Value(Value::List{Value(Value::Map{{"x", 1.0}})});
    sch::Figure late;
    late.scene = broken;
    section.steps.back().figure = late;
    doc->sections.push_back(section);
    LayoutOptions o;
    o.footer_left = "Quorvane";
    o.footer_center = "";
    o.page_numbers = true;
    int handed = 0;
    o.early_page = [&handed](const Page&) { ++handed; };
    EXPECT_THROW(layout(doc, 1.0, o), core::KeyError);
    // The cover and the content pages before the broken figure's.
    EXPECT_GE(handed, 3);

    // With units asked for one at a time, the first content page comes
    // once its next page is begun: after the third of a thousand units.
    int asked = 0, asked_at_first = -1;
    const detail::UnitStream stream = [&asked]() -> std::optional<Unit> {
        if (asked == 1000) return std::nullopt;
        ++asked;
        return unit(fixed("u", 400));
    };
    o.early_page = [&](const Page&) {
        if (asked_at_first < 0 && asked > 0) asked_at_first = asked;
    };
    const auto pages = detail::layout_streamed(tiny_doc(), 1.0, o, stream);
    EXPECT_EQ(asked, 1000);
    EXPECT_EQ(pages.size(), 501u);
    EXPECT_EQ(asked_at_first, 3);
}

TEST(EarlyPages, APageHandedOutIsPaintedWhileTheLayoutGoesOn) {
    // Page 1 is full when the second unit comes; two hundred slow units of
    // 10 ms each follow.  The page is painted on another thread as soon as
    // it is handed out, before the layout ends.
    std::atomic<bool> painted{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> painted_before_end{false};
    std::future<void> painter;
    LayoutOptions o;
    std::vector<Page> handed;
    o.early_page = [&](const Page& p) {
        handed.push_back(p);
        if (handed.size() != 2) return;
        painter = std::async(std::launch::async, [&, page = p] {
            (void)page.painted();
            painted.store(true);
            painted_before_end.store(!ended.load());
        });
    };
    const auto pages = run(
        [] {
            std::vector<Unit> u;
            u.push_back(unit(fixed("a", 800)));
            u.push_back(unit(fixed("b", 800)));
            for (int k = 0; k < 200; ++k) u.push_back(unit(std::make_unique<Slow>(10, nullptr)));
            return u;
        },
        1.0, o);
    ended.store(true);
    ASSERT_TRUE(painter.valid());
    painter.get();
    EXPECT_TRUE(painted.load());
    EXPECT_TRUE(painted_before_end.load());
    ASSERT_GE(pages.size(), 3u);
}

TEST(Layout, CancelEndsWithinHalfASecondInsideALongUnit) {
    // One unit of ten blocks whose measures take 300 ms each: Cancel comes
    // with the first measure, and the layout ends at the next block, not
    // after the unit's three seconds.
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> cancel{false};
    std::atomic<Clock::rep> cancelled_at{0};
    LayoutOptions o;
    o.cancelled = [&] { return cancel.load(); };
    const auto start = Clock::now();
    EXPECT_THROW(run(
                     [&] {
                         Unit u;
                         for (int k = 0; k < 10; ++k)
                             u.push_back(std::make_unique<Slow>(300, [&] {
                                 if (!cancel.exchange(true))
                                     cancelled_at.store(Clock::now().time_since_epoch().count());
                             }));
                         std::vector<Unit> all;
                         all.push_back(std::move(u));
                         return all;
                     },
                     1.0, o),
                 LayoutCancelled);
    const auto ended = Clock::now();
    ASSERT_TRUE(cancel.load());
    const auto took = ended - Clock::time_point(Clock::duration(cancelled_at.load()));
    std::printf("layout ended %.0f ms after Cancel (%.0f ms in all)\n",
                std::chrono::duration<double, std::milli>(took).count(),
                std::chrono::duration<double, std::milli>(ended - start).count());
    EXPECT_LT(std::chrono::duration<double>(took).count(), 0.5);
}

TEST(Layout, BadArgumentsAreRefused) {
    EXPECT_THROW(layout(nullptr), core::ValueError);
    EXPECT_THROW(layout(tiny_doc(), 0.0), core::ValueError);
    EXPECT_THROW(layout(tiny_doc(), std::nan("")), core::ValueError);
    auto no_figure = std::make_shared<sch::SolutionDocument>();
    EXPECT_THROW(layout(no_figure), core::KeyError);
}

TEST(Layout, PageSizesByScaleAndPackedPages) {
    struct Case {
        double s;
        int w, h;
    };
    set_figure_renderer([](const Value&, int w, int h, double s, const std::vector<std::string>&) {
        return Image(static_cast<int>(w * s), static_cast<int>(h * s));
    });
    for (const Case& c : {Case{0.75, 612, 792}, Case{1.0, 816, 1056}, Case{1.1, 897, 1161}, Case{1.25, 1020, 1320},
                          Case{2.0, 1632, 2112}}) {
        const auto pages = layout(tiny_doc(), c.s);
        ASSERT_GE(pages.size(), 2u);
        for (const Page& p : pages) {
            EXPECT_EQ(p.image.width(), c.w) << c.s;
            EXPECT_EQ(p.image.height(), c.h) << c.s;
            // Nothing is painted before it is asked for; the painted page
            // keeps its image packed.
            EXPECT_FALSE(p.is_painted());
            EXPECT_EQ(p.image.memory_bytes(), 0u);
            const auto painted = p.painted();
            EXPECT_EQ(painted->image.width(), c.w) << c.s;
            EXPECT_EQ(painted->image.height(), c.h) << c.s;
            EXPECT_TRUE(painted->image.packed());
            EXPECT_GT(painted->image.memory_bytes(), 0u);
            EXPECT_LT(painted->image.memory_bytes(), static_cast<std::size_t>(c.w) * c.h / 5);
            EXPECT_EQ(p.image.memory_bytes(), painted->image.memory_bytes());
        }
    }
    set_figure_renderer({});
}

TEST(Layout, TheSameDocumentTwiceGivesTheSamePages) {
    set_figure_renderer([](const Value&, int w, int h, double s, const std::vector<std::string>&) {
        return Image(static_cast<int>(w * s), static_cast<int>(h * s), platform::gfx::Rgb8{230, 230, 240});
    });
    auto doc = std::make_shared<sch::SolutionDocument>(*tiny_doc());
    doc->problem.given = {"Span 6 m", "Load 20 kN"};
    doc->problem.required = {"Reactions"};
    sch::Section sec;
    sec.key = "reactions";
    sec.heading = "STEP 1 \u2014 Reactions";
    sch::Step st;
    st.title = "Moments about A";
    st.explanation = "Counter-clockwise moments are positive.";
    st.equations = {{"\\sum M_A = 0", 1, "governing", {}}, {"B_y = 10.00\\ \\mathrm{kN}", std::nullopt, "result", {}}};
    st.answer = "B_y = 10.00\\ \\mathrm{kN}";
    st.checks = {{"\\sum F_y = 0", true}};
    st.note = "Positive upward.";
    st.table = numbered_table(30);
    sec.steps = {st};
    doc->sections = {sec};
    doc->final_answers = {"A_y = 10.00\\ \\mathrm{kN}"};
    const sch::DocumentPtr shared = doc;
    const auto a = layout(shared, 1.25, {.footer_center = "Course CE 3101"});
    const auto b = layout(shared, 1.25, {.footer_center = "Course CE 3101"});
    set_figure_renderer({});
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_TRUE(same(a[k].image.decode(), b[k].image.decode())) << k;
        EXPECT_EQ(a[k].sections, b[k].sections);
        EXPECT_EQ(a[k].painted()->regions.size(), b[k].painted()->regions.size());
    }
    // Sections in reading order, the figure region keeping the document's figure.
    std::vector<std::string> keys;
    for (const Page& p : a) keys.insert(keys.end(), p.sections.begin(), p.sections.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"problem", "reactions", "final"}));
    EXPECT_EQ(a[1].painted()->regions[1].kind, "figure");
    EXPECT_EQ(a[1].painted()->regions[1].figure.get(), &*shared->problem.figure);
}

TEST(Layout, LayoutsOnSeveralThreadsWaitForEachOtherAndAgree) {
    auto doc = std::make_shared<sch::SolutionDocument>(*tiny_doc());
    sch::Section sec;
    sec.key = "reactions";
    sec.heading = "STEP 1 \u2014 Reactions";
    sch::Step st;
    st.equations = {{"\\sum M_A = 0", 1, "governing", {}}, {"B_y = \\dfrac{60}{6}", 2, "result", {}}};
    st.table = numbered_table(60);
    sec.steps = {st};
    doc->sections = {sec};
    set_figure_renderer([](const Value&, int w, int h, double s, const std::vector<std::string>&) {
        return Image(static_cast<int>(w * s), static_cast<int>(h * s));
    });
    const sch::DocumentPtr shared = doc;
    std::vector<std::vector<Page>> results(3);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = layout(shared, 1.0, {.footer_left = "Q"}); });
    for (auto& th : threads) th.join();
    set_figure_renderer({});
    for (std::size_t t = 1; t < results.size(); ++t) {
        ASSERT_EQ(results[t].size(), results[0].size());
        for (std::size_t k = 0; k < results[0].size(); ++k)
            EXPECT_TRUE(same(results[t][k].image.decode(), results[0][k].image.decode())) << t << " " << k;
    }
}

TEST(FooterSettings, GivenArgumentsWinElseTheSettings) {
    sch::SolutionDocument doc;
    const FooterParts prefs = utils::preferences::footer_parts("", false);
    EXPECT_EQ(footer_settings(doc, std::nullopt, std::nullopt, std::nullopt), prefs);
    const FooterParts given = footer_settings(doc, std::string(), std::string("Mid"), false);
    EXPECT_EQ(given.left, "");
    EXPECT_EQ(given.center, "Mid");
    EXPECT_FALSE(given.page_numbers);
    const FooterParts mixed = footer_settings(doc, std::nullopt, std::nullopt, true);
    EXPECT_EQ(mixed.left, prefs.left);
    EXPECT_TRUE(mixed.page_numbers);
    doc.style = "quiz";
    EXPECT_EQ(footer_settings(doc, std::nullopt, std::nullopt, std::nullopt), utils::preferences::footer_parts("", true));
    // The built-in Settings: the product name, no centre text, numbers on.
    EXPECT_EQ(prefs, (FooterParts{"Quorvane", "", true}));
}

namespace {
std::string read(const std::filesystem::path& p) { return platform::os::read_file(p); }
int count_pages(const std::string& pdf) {
    const std::regex page(R"(/Type\s*/Page[^s])");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}
}  // namespace

TEST(SavePdf, LetterPagesAtTheirResolutionWrittenAtomically) {
    utils_test::ScratchDir dir;
    // The layout's helpers paint the cover ahead for a reader whenever they
    // come to it, which may be after the export below let it go: this test
    // asks what the export itself keeps painted, so that is off here.
    struct NotPaintedAhead {
        NotPaintedAhead() { detail::set_first_pages_painted_ahead(false); }
        ~NotPaintedAhead() { detail::set_first_pages_painted_ahead(true); }
    } not_ahead;
    const auto pages = run([] {
        std::vector<Unit> u;
        u.push_back(unit(fixed("a", 800)));
        u.push_back(unit(fixed("b", 800)));
        return u;
    }, 2.0);
    ASSERT_EQ(pages.size(), 3u);
    const auto path = dir / "solution.pdf";
    platform::os::write_file_atomic(path, "old content");
    // A page painted before stays painted; the others are let go again.
    const auto shown = pages[1].painted();
    save_pdf(pages, path, 192);
    EXPECT_TRUE(pages[1].is_painted());
    EXPECT_EQ(pages[1].painted(), shown);
    EXPECT_FALSE(pages[0].is_painted());
    EXPECT_FALSE(pages[2].is_painted());
    const std::string pdf = read(path);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(count_pages(pdf), 3);
    const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+612\s+792\s*\])");
    EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), box), std::sregex_iterator()), 3);
    EXPECT_NE(pdf.find("/Interpolate false"), std::string::npos);

    // One page at 96 dpi from scale 1 is Letter too; at 72 dpi it is larger.
    std::vector<Page> one;
    one.push_back(Page{Image(816, 1056)});
    save_pdf(one, dir / "one.pdf", 96);
    const std::string single = read(dir / "one.pdf");
    EXPECT_EQ(count_pages(single), 1);
    EXPECT_TRUE(std::regex_search(single, box));
    save_pdf(one, dir / "big.pdf", 72);
    EXPECT_TRUE(std::regex_search(read(dir / "big.pdf"), std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+816\s+1056\s*\])")));

    // Nothing to save, or no sensible resolution: an error and no file.
    EXPECT_THROW(save_pdf({}, dir / "empty.pdf", 96), core::ValueError);
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.pdf"));
    EXPECT_THROW(save_pdf(one, dir / "zero.pdf", 0), core::ValueError);
    EXPECT_FALSE(std::filesystem::exists(dir / "zero.pdf"));
    // A folder that does not exist: the writing error reaches the caller.
    EXPECT_THROW(save_pdf(one, dir / "missing" / "x.pdf", 96), std::filesystem::filesystem_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
