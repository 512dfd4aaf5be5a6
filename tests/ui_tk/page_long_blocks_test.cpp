// Long blocks laid out across many pages: a step of thousands of equations
// and a paragraph of thousands of words.  Each page's piece is the block a
// group of that page's equations (a paragraph of that page's lines) would
// be on its own: the same height, the same pixels and regions, the page
// filled as far as it holds; and the pieces show the block's own
// equations and lines, never copies of them.
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

constexpr double S = 1.0;
constexpr double LIMIT = CONTENT_H * S;

Page blank() { return Page{Image(static_cast<int>(PAGE_W * S), static_cast<int>(PAGE_H * S))}; }

// The same pixels and the same hover regions.
void expect_same_drawing(const Block& piece, const Block& alone, double y, const std::string& where) {
    Page a = blank(), b = blank();
    piece.draw(a, MARGIN * S, y, S, nullptr);
    alone.draw(b, MARGIN * S, y, S, nullptr);
    const Image& ia = a.image.raster();
    const Image& ib = b.image.raster();
    ASSERT_EQ(ia.width(), ib.width());
    ASSERT_EQ(ia.height(), ib.height());
    EXPECT_EQ(std::memcmp(ia.words(), ib.words(), sizeof(std::uint32_t) * ia.width() * ia.height()), 0) << where;
    ASSERT_EQ(a.regions.size(), b.regions.size()) << where;
    for (std::size_t k = 0; k < a.regions.size(); ++k) {
        EXPECT_EQ(a.regions[k].bbox, b.regions[k].bbox) << where << ", region " << k;
        EXPECT_EQ(a.regions[k].kind, b.regions[k].kind) << where << ", region " << k;
        EXPECT_EQ(a.regions[k].highlights, b.regions[k].highlights) << where << ", region " << k;
        EXPECT_EQ(a.regions[k].section, b.regions[k].section) << where << ", region " << k;
    }
    EXPECT_EQ(a.sections, b.sections) << where;
}

// A step's equations of mixed heights, from a seeded generator: plain
// lines, tall fractions and sums too wide for the column (broken onto
// continuation lines), some numbered; each marks its own highlight.
std::vector<sch::Equation> mixed_equations(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> kind(0, 5), value(1, 12);
    std::vector<sch::Equation> out;
    for (std::size_t k = 0; k < n; ++k) {
        sch::Equation eq;
        const std::string v = std::to_string(value(rng));
        switch (kind(rng)) {
        case 0:
        case 1:
        case 2: eq.latex = "M_{" + v + "} = " + v + ".50"; break;
        case 3: eq.latex = "\\frac{w L^{2}}{" + v + "} = " + v + ".25"; break;
        case 4:
            eq.latex = "R_{" + v + "} = ";
            for (int t = 0; t < 14; ++t) eq.latex += (t > 0 ? " + " : "") + v + ".0" + std::to_string(t % 10) + " \\cdot 3.50";
            break;
        default: eq.latex = "\\sum F_{y} = V_{" + v + "} - " + v + ".00 = 0"; break;
        }
        if (k % 3 == 0) eq.number = static_cast<int>(k + 1);
        eq.highlights = {"eq" + std::to_string(k)};
        out.push_back(std::move(eq));
    }
    return out;
}

Unit unit_of(std::unique_ptr<Block> a, std::unique_ptr<Block> b = nullptr) {
    Unit u;
    u.push_back(std::move(a));
    if (b) u.push_back(std::move(b));
    return u;
}

// A group of 3000 equations below a heading on a page begun 300 px down:
// broken on every page as far as the page holds, each piece the group of
// its own equations, in order; the pieces show the group's equations where
// the group holds them.
TEST(PageLongBlocks, AGroupOfThousandsOfEquationsPagesAsGroupsOfEachPagesEquations) {
    const std::vector<sch::Equation> eqs = mixed_equations(3000, 20270102);
    auto group = std::make_unique<EquationGroup>(eqs);
    const sch::Equation* held = group->eqs().data();
    std::vector<Unit> units;
    units.push_back(unit_of(std::make_unique<Spacer>(300)));
    units.push_back(unit_of(std::make_unique<TextBlock>("STEP 4", TextStyle{.size_pt = 14, .keep_with_next = true}),
                            std::move(group)));
    const std::vector<detail::PagePlan> plans = detail::paginate(S, {}, std::move(units));

    std::size_t shown = 0, pieces = 0;
    for (std::size_t p = 0; p < plans.size(); ++p)
        for (const detail::Placement& placed : plans[p].placed) {
            const auto* piece = dynamic_cast<const EquationGroup*>(placed.block.get());
            if (piece == nullptr) continue;
            const std::string where = "page " + std::to_string(p + 1);
            ++pieces;
            ASSERT_FALSE(piece->eqs().empty()) << where;
            ASSERT_LE(shown + piece->eqs().size(), eqs.size()) << where;
            EXPECT_EQ(piece->eqs().data(), held + shown) << where << ": the piece shows a copy";
            for (std::size_t k = 0; k < piece->eqs().size(); ++k)
                ASSERT_EQ(piece->eqs()[k].highlights, eqs[shown + k].highlights) << where;
            const EquationGroup alone(std::vector<sch::Equation>(eqs.begin() + static_cast<std::ptrdiff_t>(shown),
                                                                 eqs.begin() + static_cast<std::ptrdiff_t>(shown + piece->eqs().size())));
            shown += piece->eqs().size();
            const double top = placed.y - MARGIN * S;
            EXPECT_EQ(piece->height(S), alone.height(S)) << where;
            EXPECT_LE(top + alone.height(S), LIMIT) << where;
            // The page holds no more: the next equation would run off it.
            if (shown < eqs.size()) {
                const EquationGroup more(std::vector<sch::Equation>(
                    eqs.begin() + static_cast<std::ptrdiff_t>(shown - piece->eqs().size()),
                    eqs.begin() + static_cast<std::ptrdiff_t>(shown + 1)));
                EXPECT_GT(top + more.height(S), LIMIT - 1e-6) << where;
            }
            expect_same_drawing(*piece, alone, placed.y, where);
        }
    EXPECT_EQ(shown, eqs.size());
    EXPECT_GE(pieces, 100u);
    // The heading begins the group's first page, below the 300 px block.
    ASSERT_GE(plans.size(), 2u);
    EXPECT_EQ(plans[0].placed.size(), 3u);
}

// A step's heading and words, then its equations, longer than a page (the
// resultants of a large frame's every member load): the equations begin
// on the page of the words, under them, and fill it, rather than leave it
// blank below the words and begin on the next.
TEST(PageLongBlocks, AGroupLongerThanAPageBeginsUnderTheWordsBeforeIt) {
    for (const double above : {0.0, 300.0, 0.8 * LIMIT}) {
        const std::string where = "begun " + std::to_string(above) + " px down";
        const std::vector<sch::Equation> eqs = mixed_equations(400, 7);
        std::vector<Unit> units;
        if (above > 0.0) units.push_back(unit_of(std::make_unique<Spacer>(above)));
        Unit step;
        step.push_back(std::make_unique<TextBlock>("STEP 2", TextStyle{.size_pt = 14, .keep_with_next = true}));
        step.push_back(std::make_unique<TextBlock>("Equivalent resultants", TextStyle{.size_pt = 13, .keep_with_next = true}));
        step.push_back(std::make_unique<TextBlock>("The resultant equals the area of the load diagram.", TextStyle{}));
        step.push_back(std::make_unique<EquationGroup>(eqs));
        units.push_back(std::move(step));
        const std::vector<detail::PagePlan> plans = detail::paginate(S, {}, std::move(units));
        ASSERT_GE(plans.size(), 2u) << where;
        const auto& first = plans[0].placed;
        ASSERT_FALSE(first.empty()) << where;
        const auto* piece = dynamic_cast<const EquationGroup*>(first.back().block.get());
        ASSERT_NE(piece, nullptr) << where << ": the page ends on the step's words";
        EXPECT_EQ(piece->eqs().front().highlights, eqs.front().highlights) << where;
        // The page holds no more of them.
        const EquationGroup more(std::vector<sch::Equation>(eqs.begin(), eqs.begin() + static_cast<std::ptrdiff_t>(piece->eqs().size() + 1)));
        EXPECT_GT(first.back().y - MARGIN * S + more.height(S), LIMIT - 1e-6) << where;
    }
}

// Words of a seeded generator: names, numbers and units, with paragraph
// breaks now and then.
std::string long_text(std::size_t words, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 9), len(1, 9);
    std::string out = "The resultants drawn:";
    for (std::size_t k = 0; k < words; ++k) {
        switch (pick(rng)) {
        case 0: out += "\n"; break;
        case 1: out += " kN,"; break;
        case 2: out += " " + std::string(static_cast<std::size_t>(len(rng)), 'm'); break;
        default: out += " W" + std::to_string(k) + " = " + std::to_string(len(rng)) + "5.00"; break;
        }
    }
    return out;
}

// A paragraph of 20 000 words below a heading, its style other than a
// plain paragraph's: broken on every page as far as the page holds, each
// piece a block of its page's lines of the paragraph wrapped once (the
// space above with the first piece, below with the last, the section with
// the first), in order; the pieces show the lines the paragraph was
// wrapped into, never copies.
TEST(PageLongBlocks, AParagraphOfThousandsOfWordsPagesAsBlocksOfEachPagesLines) {
    const TextStyle style{.size_pt = 11, .weight = "italic", .before = 6, .after = 10, .indent = 24,
                          .family = "serif", .section = "resultants"};
    const std::string text = long_text(20000, 7);
    const std::vector<std::string> all = TextBlock(text, style).lines(S).second;
    const double pitch = style.size_pt * PT * TextBlock::LEADING * S;
    std::vector<Unit> units;
    units.push_back(unit_of(std::make_unique<Spacer>(200)));
    units.push_back(unit_of(std::make_unique<TextBlock>("Loads", TextStyle{.size_pt = 14, .keep_with_next = true}),
                            std::make_unique<TextBlock>(text, style)));
    units.push_back(unit_of(std::make_unique<Spacer>(40)));
    const std::vector<detail::PagePlan> plans = detail::paginate(S, {}, std::move(units));

    std::size_t shown = 0, pieces = 0;
    std::shared_ptr<const std::vector<std::string>> held;
    for (std::size_t p = 0; p < plans.size(); ++p)
        for (const detail::Placement& placed : plans[p].placed) {
            const auto* piece = dynamic_cast<const TextBlock*>(placed.block.get());
            if (piece == nullptr || piece->text == "Loads") continue;
            const std::string where = "page " + std::to_string(p + 1);
            const bool first = pieces++ == 0;
            const TextBlock::LineRun run = piece->line_run(S);
            ASSERT_FALSE(run.run.empty()) << where;
            ASSERT_LE(shown + run.run.size(), all.size()) << where;
            if (first) held = run.all;
            EXPECT_EQ(run.all, held) << where << ": the piece wrapped the text again";
            EXPECT_EQ(run.run.data(), held->data() + shown) << where << ": the piece shows a copy";
            std::string lines;
            for (std::size_t k = 0; k < run.run.size(); ++k) {
                ASSERT_EQ(run.run[k], all[shown + k]) << where << ", line " << k;
                lines += (k > 0 ? "\n" : "") + all[shown + k];
            }
            shown += run.run.size();
            const bool last = shown == all.size();
            TextStyle own = style;
            own.before = first ? style.before : 0.0;
            own.after = last ? style.after : 0.0;
            own.section = first ? style.section : "";
            const TextBlock alone(lines, own);
            EXPECT_EQ(alone.lines(S).second.size(), run.run.size()) << where;
            EXPECT_EQ(piece->height(S), alone.height(S)) << where;
            EXPECT_EQ(piece->section, own.section) << where;
            const double top = placed.y - MARGIN * S;
            EXPECT_LE(top + alone.height(S), LIMIT) << where;
            // The page holds no more lines.
            if (!last) {
                EXPECT_EQ(run.run.size(), static_cast<std::size_t>(std::floor((LIMIT - top - own.before * S) / pitch)))
                    << where;
            }
            expect_same_drawing(*piece, alone, placed.y, where);
        }
    EXPECT_EQ(shown, all.size());
    EXPECT_GE(pieces, 100u);
    // The section opens on the paragraph's first page alone.
    std::size_t opened = 0;
    for (const detail::PagePlan& plan : plans)
        opened += static_cast<std::size_t>(std::count(plan.sections.begin(), plan.sections.end(), "resultants"));
    EXPECT_EQ(opened, 1u);
    // The block after it follows the paragraph's last line.
    EXPECT_EQ(plans.back().placed.size(), 2u);
}

}  // namespace
