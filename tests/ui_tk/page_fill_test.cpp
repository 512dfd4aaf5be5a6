// Whole worked solutions laid out into pages, looked at the way a reader
// turns them: no page ends on a heading (a heading goes with what it
// introduces), and a figure that starts the next page stands there at the
// size it settled to (not drawn smaller to fill the foot of the page
// before, which would draw its labels smaller or leave some out).
// With $QV_PAGE_COUNTS set, the page count of each document is printed;
// with $QUORVANE_SHOT_DIR set, each document's PDF is written there for a
// look.
#include "ui_tk/paged_layout.hpp"

#include "app/commands.hpp"
#include "core/errors.hpp"
#include "support/structures.hpp"
#include "support/truss_templates.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_corpus_generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace pl = ui_tk::paged_layout;
namespace ac = app::commands;
namespace ms = model::structure;

namespace {

struct Case {
    const char* name;
    ms::StructuralModel model;
    const char* method;
    const char* deflection = nullptr;
};

std::vector<Case> cases() {
    using test_support::steel;
    std::vector<Case> out;
    out.push_back({"simple beam, point load",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {steel(1, 1, 2)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                       {test_support::point_load(1, 1, 3.0, 20.0)}),
                   "classical_equilibrium"});
    out.push_back({"overhanging beam",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8, 0)},
                                       {steel(1, 1, 2), steel(2, 2, 3)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                       {test_support::udl(1, 1, 6, 10), test_support::udl(2, 2, 2, 10)}),
                   "classical_equilibrium"});
    // A three-panel truss of nine members: bottom chord 0–12 m, top chord
    // 4–8 m at 3 m, verticals and one diagonal in the middle panel.
    auto truss = [](int id, int i, int j) { return steel(id, i, j, false, false, "truss"); };
    out.push_back({"nine-member truss",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0), ms::Node(4, 12, 0),
                                        ms::Node(5, 4, 3), ms::Node(6, 8, 3)},
                                       {truss(1, 1, 2), truss(2, 2, 3), truss(3, 3, 4), truss(4, 5, 6),
                                        truss(5, 1, 5), truss(6, 6, 4), truss(7, 2, 5), truss(8, 3, 6),
                                        truss(9, 2, 6)},
                                       {ms::Support(1, "pin"), ms::Support(4, "roller")},
                                       {ms::NodalLoad(1, 2, 0.0, -10.0), ms::NodalLoad(2, 3, 0.0, -10.0)}, {}),
                   "method_of_joints"});
    out.push_back({"portal frame",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                                       {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                                       {ms::Support(1, "fixed"), ms::Support(4, "fixed")},
                                       {ms::NodalLoad(1, 2, 10.0, 0.0)}, {}),
                   "direct_stiffness"});
    out.push_back({"two-span beam by moment distribution",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 14, 0)},
                                       {steel(1, 1, 2), steel(2, 2, 3)},
                                       {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "roller")},
                                       {},
                                       {test_support::udl(1, 1, 6, 20), test_support::point_load(2, 2, 4.0, 50.0)}),
                   "moment_distribution"});
    // A scissor roof of eight 2 m panels, 4 m high, 10 kN at each inner
    // joint of its top chord: its member-force figure, drawn in rows, is
    // as tall as a page, so the step's heading, title and words cannot
    // share its page; they keep together rather than each stand on a page
    // of its own.
    {
        const test_support::TemplateTruss t = test_support::template_truss_bars("Roof:Scissor", 8, 16.0, 4.0);
        const std::vector<ms::Node>& nodes = t.nodes;
        std::vector<ms::Member> members;
        for (const auto& [i, j] : t.bars) members.push_back(truss(static_cast<int>(members.size()) + 1, i, j));
        const int left = t.left, right = t.right;
        // The top chord's inner joints: above the bearings' line, highest at each x.
        std::vector<ms::NodalLoad> loads;
        for (const ms::Node& n : nodes) {
            if (n.y() <= 0.0) continue;
            const bool highest = std::none_of(nodes.begin(), nodes.end(), [&](const ms::Node& o) {
                return o.x() == n.x() && o.y() > n.y();
            });
            if (highest) loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -10.0);
        }
        out.push_back({"scissor roof truss by sections",
                       ms::StructuralModel(nodes, members, {ms::Support(left, "pin"), ms::Support(right, "roller")},
                                           loads, {}),
                       "method_of_sections"});
    }
    // The same roof 3 m high, 8 kN at each joint of its top chord, by
    // tension coefficients: the deformed shape's section heading stood
    // alone at the top of a page, its step's title, words and figure on
    // the next.
    {
        const test_support::TemplateTruss t = test_support::template_truss_bars("Roof:Scissor", 8, 16.0, 3.0);
        std::vector<ms::Member> members;
        // (Bars without properties, the deflection in terms of AE.)
        for (const auto& [i, j] : t.bars) members.emplace_back(static_cast<int>(members.size()) + 1, i, j, "truss");
        std::vector<ms::NodalLoad> loads;
        for (const ms::Node& n : t.nodes) {
            if (n.y() <= t.lowest + 1e-9) continue;
            const bool highest = std::none_of(t.nodes.begin(), t.nodes.end(), [&](const ms::Node& o) {
                return o.x() == n.x() && o.y() > n.y();
            });
            if (highest) loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -8.0);
        }
        out.push_back({"scissor roof truss by tension coefficients",
                       ms::StructuralModel(t.nodes, members, {ms::Support(t.left, "pin"), ms::Support(t.right, "roller")},
                                           loads, {}),
                       "tension_coefficients", "unit_load"});
    }
    return out;
}

solution::schema::DocumentPtr solve(const Case& c) {
    std::string why;
    const auto doc = test_support::worked_solution(
        c.model, c.method,
        {.deflection = c.deflection != nullptr ? std::optional<std::string>(c.deflection) : std::nullopt, .why = &why});
    if (!doc) throw std::runtime_error(why);
    return doc;
}

double bottom(const pl::detail::Placement& p, double s) { return p.y + p.block->height(s); }

// True when page k ends on a block that keeps with the next (a heading, a
// figure's words) although the run of them at its foot and the block that
// opens the next page would have shared a page.  A run that could not
// (a figure as tall as a page) may end the page: moving it on would only
// leave each of its blocks on a page of its own.
bool ends_on_a_heading(const std::vector<pl::detail::PagePlan>& plans, std::size_t k, double s, double limit) {
    const auto& placed = plans[k].placed;
    if (placed.empty() || !placed.back().block->keep_with_next || k + 1 >= plans.size()) return false;
    double run = 0.0;
    for (auto it = placed.rbegin(); it != placed.rend() && it->block->keep_with_next; ++it)
        run += it->block->height(s);
    return run + plans[k + 1].placed.front().block->height(s) <= limit;
}

}  // namespace

TEST(PageFill, NoPageEndsOnAHeadingAndAFigureMovesOnAtItsSize) {
    // (At the viewer's scales and the PDF's.)
    for (const Case& c : cases()) {
        const auto doc = solve(c);
        for (const double s : {1.0, 1.15, 2.0}) {
            const double limit = pl::CONTENT_H * s;
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(s));
            const auto plans = pl::detail::paginate(s, {}, pl::units(doc, doc->mode));
            ASSERT_FALSE(plans.empty());
            if (std::getenv("QV_PAGE_COUNTS") != nullptr)
                std::cout << c.name << ": " << plans.size() << " content pages\n";
            for (std::size_t k = 0; k + 1 < plans.size(); ++k) {
                SCOPED_TRACE("content page " + std::to_string(k + 1));
                const auto& placed = plans[k].placed;
                ASSERT_FALSE(placed.empty());
                EXPECT_FALSE(ends_on_a_heading(plans, k, s, limit)) << "the page ends on a heading";
                // The figure that opens the next page, which did not fit the
                // foot of this one, stands there at its size where a page
                // holds it (the scissor roof's rows, 800 px, do not fit a page
                // with their caption: they are drawn as tall as a page).
                const auto& next = plans[k + 1].placed.front();
                if (const auto* figure = dynamic_cast<const pl::FigureBlock*>(next.block.get())) {
                    const double free = limit - (bottom(placed.back(), s) - pl::MARGIN * s);
                    EXPECT_GT(figure->height(s), free)
                        << "a figure of " << figure->height(s) << " px moved past a foot of " << free << " px";
                    const pl::FigureBlock alone(figure->figure);
                    if (alone.height(s) <= limit) { EXPECT_EQ(figure->h(), alone.h()); }
                }
            }
        }
    }
}

// A figure stands on its page at the size its block settles to (as large
// as its labels need, at their size), at the viewer's scale and the PDF's,
// wherever a page holds it at that size with the blocks that keep with it
// (a heading, its step's words): a unit that does not fit the rest of a
// page moves on whole rather than have its figure drawn smaller, which
// drew the labels smaller or left some out (a Gerber beam's loads in their
// short names over a legend, its reactions' values a size smaller).
// Gerber beams whose loads stand at and by their hinges, and a Fink roof
// truss, whose member-force figure is one row's (310 px tall).
TEST(PageFill, AFigureStandsAtTheSizeItSettlesToWhereAPageHoldsIt) {
    std::vector<Case> all;
    for (auto& g : figure_test::generated_gerber_loads_by_cuts(16, 8))
        all.push_back({"", std::move(g.model), "classical_equilibrium"});
    {
        const test_support::TemplateTruss t = test_support::template_truss_bars("Roof:Fink", 4, 12.0, 3.0);
        std::vector<ms::Member> members;
        for (const auto& [i, j] : t.bars)
            members.push_back(test_support::steel(static_cast<int>(members.size()) + 1, i, j, false, false, "truss"));
        std::vector<ms::NodalLoad> loads;
        for (const ms::Node& n : t.nodes)
            if (n.y() > t.lowest + 1e-9) loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -10.0);
        all.push_back({"Fink roof truss",
                       ms::StructuralModel(t.nodes, members, {ms::Support(t.left, "pin"), ms::Support(t.right, "roller")},
                                           loads, {}),
                       "method_of_joints"});
    }
    int figures = 0, member_forces = 0;
    for (const double s : {1.5, 2.0}) {
        const double limit = pl::CONTENT_H * s;
        for (std::size_t n = 0; n < all.size(); ++n) {
            const Case& c = all[n];
            SCOPED_TRACE((*c.name != 0 ? std::string(c.name) : "Gerber beam " + std::to_string(n)) + " at scale " +
                         std::to_string(s));
            const auto doc = solve(c);
            if (const char* dir = std::getenv("QUORVANE_SHOT_DIR"); dir != nullptr && *dir != 0 && s == 2.0)
                pl::save_pdf(pl::layout(doc, s), std::string(dir) + "/settled_" + std::to_string(n) + ".pdf", 96.0 * s);
            const auto plans = pl::detail::paginate(s, {}, pl::units(doc, doc->mode));
            for (std::size_t k = 0; k < plans.size(); ++k) {
                const auto& placed = plans[k].placed;
                for (std::size_t i = 0; i < placed.size(); ++i) {
                    const auto* figure = dynamic_cast<const pl::FigureBlock*>(placed[i].block.get());
                    if (figure == nullptr) continue;
                    ++figures;
                    const pl::FigureBlock alone(figure->figure);
                    const double settled = alone.height(s);
                    double run = settled;
                    for (std::size_t j = i; j > 0 && placed[j - 1].block->keep_with_next; --j)
                        run += placed[j - 1].block->height(s);
                    const std::string where = "page " + std::to_string(k + 1) + " \"" + figure->figure->caption + "\"";
                    EXPECT_EQ(figure->w(), alone.w()) << where;
                    if (run <= limit) { EXPECT_EQ(figure->h(), alone.h()) << where; }
                    if (figure->figure->kind == "member_force") {
                        ++member_forces;
                        EXPECT_EQ(figure->h(), 310) << where;
                    }
                }
            }
        }
    }
    EXPECT_GT(figures, 100);
    EXPECT_EQ(member_forces, 2);
}

// At the viewer's and the PDF's scales: no page is blank, no page ends on
// a heading (a table's title stays with its first rows), and a table that
// opens a page could not have begun in the foot of the page before (its
// heading row and the three rows a title keeps with it, or the whole of a
// table of fewer than six rows, which never splits with three rows on each
// side, would not have fitted there).
TEST(PageFill, NoBlankPageAndATableFillsTheFootItCanStartIn) {
    for (const double s : {1.5, 2.0}) {
        const double limit = pl::CONTENT_H * s;
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(s));
            const auto doc = solve(c);
            const auto plans = pl::detail::paginate(s, {}, pl::units(doc, doc->mode));
            if (const char* dir = std::getenv("QUORVANE_SHOT_DIR"); dir != nullptr && *dir != 0 && s == 2.0) {
                std::string name = c.name;
                for (char& ch : name)
                    if (ch == ' ' || ch == ',') ch = '_';
                pl::save_pdf(pl::layout(doc, s), std::string(dir) + "/pages_" + name + ".pdf", 96.0 * s);
            }
            for (std::size_t k = 0; k < plans.size(); ++k) {
                SCOPED_TRACE("content page " + std::to_string(k + 1));
                const auto& placed = plans[k].placed;
                double ink = 0.0;
                for (const auto& p : placed) ink += p.block->height(s);
                EXPECT_GT(ink, 0.0) << "a blank page";
                if (placed.empty() || k + 1 == plans.size()) continue;
                EXPECT_FALSE(ends_on_a_heading(plans, k, s, limit)) << "the page ends on a heading";
                const double free = limit - (bottom(placed.back(), s) - pl::MARGIN * s);
                double titles = 0.0;  // a table's title goes with it
                for (const auto& p : plans[k + 1].placed) {
                    const auto* table = dynamic_cast<const pl::TableBlock*>(p.block.get());
                    if (table == nullptr) {
                        if (!p.block->keep_with_next) break;
                        titles += p.block->height(s);
                        continue;
                    }
                    // The heading row and the first three rows, each as tall
                    // as its lines; a table that is not split (fewer than six
                    // rows) whole.
                    const pl::TableBlock::Layout l = table->layout(s);
                    double first_rows = table->height(s);
                    if (table->rows.size() >= 6) {
                        first_rows = 10 * s;
                        for (std::size_t r = 0; r <= 3; ++r) first_rows += l.heights[r];
                    }
                    EXPECT_GT(titles + first_rows, free) << "a table of " << table->rows.size()
                                                << " rows moved past a foot of " << free << " px";
                    break;
                }
            }
        }
    }
}

TEST(PageFill, EveryBlockIsPlacedOnceAndInsideThePage) {
    const double s = 1.5;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto doc = solve(c);
        std::size_t blocks = 0;
        for (const auto& u : pl::units(doc, doc->mode)) blocks += u.size();
        const auto plans = pl::detail::paginate(s, {}, pl::units(doc, doc->mode));
        std::size_t placed = 0;
        for (const auto& plan : plans) {
            placed += plan.placed.size();
            for (const auto& p : plan.placed)
                EXPECT_LE(bottom(p, s), (pl::MARGIN + pl::CONTENT_H) * s + 1e-9);
        }
        // Tables and equation groups may be split into pieces, never lost.
        EXPECT_GE(placed, blocks);
    }
}

namespace {

// A block of a fixed height that counts how often it is measured.
class CountedBlock : public pl::Block {
public:
    CountedBlock(double h, int* measures) : h_(h), measures_(measures) {}
    double height(double s) const override {
        ++*measures_;
        return h_ * s;
    }
    void draw(pl::Page&, double, double, double, const pl::DrawContext*) const override {}

private:
    double h_;
    int* measures_;
};

pl::Unit blocks_of(int n, double h, int* measures) {
    pl::Unit u;
    for (int k = 0; k < n; ++k) u.push_back(std::make_unique<CountedBlock>(h, measures));
    return u;
}

}  // namespace

// A list taller than a page (the given data of a large frame, one line a
// member) is measured as the pages reach it: the first page is settled,
// and can be shown, once the list shows itself taller than a page, not
// after every line of it is measured.  Where the breaks fall is as before:
// the list starts at the foot of the first page; a list that fits a page
// of its own moves to the next page whole.
TEST(PageFill, ALongListIsMeasuredAsThePagesReachIt) {
    const double s = 1.0;
    const auto page_counts = [](const std::vector<pl::detail::PagePlan>& plans) {
        std::vector<std::size_t> counts;
        for (const auto& plan : plans) counts.push_back(plan.placed.size());
        return counts;
    };
    {
        // 500 px, then 1000 lines of 20 px: 15 lines fit below the 500 px
        // (816 px a page), 40 on each page after.
        int measures = 0;
        std::vector<pl::Unit> units;
        units.push_back(blocks_of(1, 500, &measures));
        units.push_back(blocks_of(1000, 20, &measures));
        int measured_at_first = -1;
        const auto plans = pl::detail::paginate(s, {}, std::move(units), [&](const pl::detail::PagePlan&) {
            if (measured_at_first < 0) measured_at_first = measures;
        });
        // The 500 px block and 41 lines (820 px, more than a page).
        EXPECT_EQ(measured_at_first, 42);
        EXPECT_EQ(measures, 1001) << "each block is measured once";
        std::vector<std::size_t> expected{16};
        for (int k = 0; k < 24; ++k) expected.push_back(40);
        expected.push_back(25);
        EXPECT_EQ(page_counts(plans), expected);
    }
    {
        // A 400 px list below 500 px moves to the next page whole.
        int measures = 0;
        std::vector<pl::Unit> units;
        units.push_back(blocks_of(1, 500, &measures));
        units.push_back(blocks_of(20, 20, &measures));
        const auto plans = pl::detail::paginate(s, {}, std::move(units));
        EXPECT_EQ(page_counts(plans), (std::vector<std::size_t>{1, 20}));
        EXPECT_EQ(measures, 21);
    }
}

// A page holds what its height holds: 1000 lines of 20 px go 40 to a
// Letter page (816 px for blocks), 45 to an A4 page (816 × 297/210 =
// 1154.3 high, 914.3 for blocks) and 55 to a Legal page (1344 high, 1104
// for blocks), at any scale.  A page too low for a few lines is refused.
TEST(PageFill, APageHoldsWhatItsHeightHolds) {
    struct Case {
        const char* paper;
        double page_h;
        double s;
        std::size_t per_page;
    };
    const Case papers[] = {{"Letter", 1056.0, 1.0, 40},
                          {"A4", 816.0 * 2245.0 / 1587.0, 2.0, 45},
                          {"A4 at scale 1", 816.0 * 2245.0 / 1587.0, 1.0, 45},
                          {"Legal", 1344.0, 2.0, 55}};
    for (const Case& c : papers) {
        SCOPED_TRACE(c.paper);
        int measures = 0;
        std::vector<pl::Unit> units;
        units.push_back(blocks_of(1000, 20, &measures));
        const auto plans = pl::detail::paginate(c.s, {}, std::move(units), {}, c.page_h);
        ASSERT_EQ(plans.size(), (1000 + c.per_page - 1) / c.per_page);
        for (std::size_t p = 0; p + 1 < plans.size(); ++p) EXPECT_EQ(plans[p].placed.size(), c.per_page) << p;
        EXPECT_EQ(plans.back().placed.size(), 1000 - (plans.size() - 1) * c.per_page);
    }
    const auto doc = solve(cases().front());
    for (const double low : {100.0, -1.0, std::nan("")}) {
        pl::LayoutOptions options;
        options.page_height = low;
        EXPECT_THROW(pl::layout(doc, 1.0, options), core::ValueError) << low;
    }
    pl::LayoutOptions a4;
    a4.page_height = 816.0 * 2245.0 / 1587.0;
    const auto pages = pl::layout(doc, 2.0, a4);
    ASSERT_GE(pages.size(), 2u);
    for (const auto& page : pages) {
        EXPECT_EQ(page.image.width(), 1632);
        EXPECT_EQ(page.image.height(), 2308) << "int(1154.33 × 2)";
    }
}

// A paragraph taller than a page (the resultants of a large frame's loads,
// one a member) runs on from page to page below its heading, every line
// of it drawn once and in order, instead of standing on one page with its
// end cut off.  A paragraph that fits moves on whole.
TEST(PageFill, AParagraphTallerThanAPageRunsOnAcrossPages) {
    const double s = 1.0;
    std::string resultants = "The resultants drawn:";
    for (int k = 1; k <= 1500; ++k) resultants += " W" + std::to_string(k) + " = 35.00 kN,";
    const pl::TextBlock whole(resultants);
    const auto [font, wrapped] = whole.lines(s);
    ASSERT_GT(whole.height(s), 3 * pl::CONTENT_H);

    int measures = 0;
    std::vector<pl::Unit> units;
    units.push_back(blocks_of(1, 300, &measures));
    pl::Unit unit;
    unit.push_back(std::make_unique<pl::TextBlock>(
        "Free-body diagram", pl::TextStyle{.size_pt = 16, .weight = "bold", .keep_with_next = true}));
    unit.push_back(std::make_unique<pl::TextBlock>(resultants));
    units.push_back(std::move(unit));
    units.push_back(blocks_of(1, 100, &measures));
    const auto plans = pl::detail::paginate(s, {}, std::move(units));

    std::vector<std::string> drawn;
    double text_height = 0.0;
    std::size_t pieces = 0;
    for (std::size_t p = 0; p < plans.size(); ++p)
        for (const auto& placed : plans[p].placed) {
            const double h = placed.block->height(s);
            EXPECT_LE(placed.y - pl::MARGIN * s + h, pl::CONTENT_H * s + 1e-9) << "page " << p + 1 << " runs over";
            const auto* text = dynamic_cast<const pl::TextBlock*>(placed.block.get());
            if (text == nullptr || text->text == "Free-body diagram") continue;
            if (pieces++ == 0) {
                EXPECT_EQ(p, 0U) << "the paragraph begins below its heading";
            }
            text_height += h;
            for (std::string& line : text->lines(s).second) drawn.push_back(std::move(line));
        }
    EXPECT_GE(pieces, 4U);
    EXPECT_EQ(drawn, wrapped);
    EXPECT_NEAR(text_height, whole.height(s), 1e-6);
    // The block after it follows the paragraph's last line.
    EXPECT_EQ(plans.back().placed.size(), 2U);

    // A short paragraph below 700 px moves to the next page whole.
    std::vector<pl::Unit> short_units;
    short_units.push_back(blocks_of(1, 700, &measures));
    pl::Unit short_unit;
    short_unit.push_back(std::make_unique<pl::TextBlock>(resultants.substr(0, 2000)));
    short_units.push_back(std::move(short_unit));
    const auto short_plans = pl::detail::paginate(s, {}, std::move(short_units));
    ASSERT_EQ(short_plans.size(), 2U);
    EXPECT_EQ(short_plans[1].placed.size(), 1U);
}

namespace {

// A block of a part of a frame's figure ("… Part 2 of 9 of the frame: bays
// 4–7, storeys 1–3."), or null.
const pl::FigureBlock* frame_part(const pl::detail::Placement& p) {
    const auto* figure = dynamic_cast<const pl::FigureBlock*>(p.block.get());
    return figure != nullptr && figure->figure->caption.find(" of the frame: bay") != std::string::npos ? figure
                                                                                                       : nullptr;
}

// The caption of the whole figure a part is of.
std::string whole_caption(const pl::FigureBlock& part) {
    const std::string& c = part.figure->caption;
    const std::size_t cut = c.find(" Part ");
    const std::size_t continued = c.rfind(" (continued)", cut);
    return c.substr(0, continued == std::string::npos ? cut : continued);
}

}  // namespace

// A large frame's figures are drawn in parts, groups of bays and storeys,
// one under the other.  Laid out as the PDF export lays them out (at its
// scale, 2) and as the viewer does (1.5), the parts share pages: the part
// that opens a page could not have stood in the foot of the page before,
// which ends on the part before it, and a page of parts alone that the
// next part of the figure follows holds two of them or more, unless one of
// the two is drawn wider than a page's usual figure (grown so that its
// labels find room).  In the PDF's pages as painted, each part's picture
// has no more than FIGURE_PAD of white above and below what it draws, its
// caption right under it.  (Each part stood on a page of its own, with
// the white its drawing kept for loads and values it did not have, and
// the foot of the page blank: 53 of the 59 pages of this frame's parts.)
TEST(PageFill, AFramesPartsShareAPageWhereTheyFit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "laid out at the PDF's scale by the release build";
#endif
    // The predefined 10 x 10 moment frame, 10 kN/m on every beam, by Kani's method.
    const auto doc = solve({"10 x 10 frame", test_support::storey_frame(10, 10, 3.5, 6.0, 10.0, 10.0, 0.0), "kani"});
    const int usual_w = pl::FigureBlock::first_size(*doc->problem.figure).first;
    for (const double s : {1.5, 2.0}) {
        SCOPED_TRACE("at scale " + std::to_string(s));
        const double limit = pl::CONTENT_H * s;
        if (const char* dir = std::getenv("QUORVANE_SHOT_DIR"); dir != nullptr && *dir != 0)
            pl::save_pdf(pl::layout(doc, s), std::string(dir) + "/frame_parts_" + std::to_string(s).substr(0, 3) + ".pdf",
                         96.0 * s);
        const auto plans = pl::detail::paginate(s, {}, pl::units(doc, doc->mode));
        int part_pages = 0, shared = 0;
        for (std::size_t k = 0; k + 1 < plans.size(); ++k) {
            const auto& placed = plans[k].placed;
            const auto parts = std::count_if(placed.begin(), placed.end(),
                                             [](const pl::detail::Placement& p) { return frame_part(p) != nullptr; });
            if (parts == 0) continue;
            ++part_pages;
            shared += parts >= 2 ? 1 : 0;
            const pl::FigureBlock* last = frame_part(placed.back());
            const pl::FigureBlock* next = frame_part(plans[k + 1].placed.front());
            if (last == nullptr || next == nullptr || whole_caption(*last) != whole_caption(*next)) continue;
            const double used = bottom(placed.back(), s) - pl::MARGIN * s;
            EXPECT_GT(used + next->height(s), limit) << "content page " << k + 1;
            if (last->w() > usual_w || next->w() > usual_w || parts != static_cast<std::ptrdiff_t>(placed.size()))
                continue;
            EXPECT_GE(parts, 2) << "content page " << k + 1 << " holds one part, " << used / limit * 100
                                << " % of it, before \"" << next->figure->caption << "\"";
        }
        EXPECT_GT(part_pages, 20);
        EXPECT_GT(shared, part_pages * 3 / 4) << shared << " of " << part_pages << " pages of parts hold two or more";
    }

    const double s = 2.0;
    int looked = 0;
    for (const pl::Page& page : pl::layout(doc, s)) {
        const std::shared_ptr<const pl::Page> painted = page.painted();
        std::optional<pl::Image> img;
        for (const pl::Region& r : painted->regions) {
            if (r.kind != "figure" || !r.figure || r.figure->caption.find(" of the frame: bay") == std::string::npos)
                continue;
            if (!img) img = painted->image.decode();
            const int x0 = std::max(0, static_cast<int>(r.bbox[0])), y0 = static_cast<int>(r.bbox[1]);
            const int x1 = std::min(img->width(), static_cast<int>(r.bbox[2])), y1 = static_cast<int>(r.bbox[3]);
            const auto white = [&](int y) {
                for (int x = x0; x < x1; ++x)
                    if (!(img->at(x, y) == platform::gfx::WHITE_RGB)) return false;
                return true;
            };
            int top = 0, foot = 0;
            while (y0 + top < y1 && white(y0 + top)) ++top;
            while (y1 - 1 - foot > y0 && white(y1 - 1 - foot)) ++foot;
            EXPECT_LE(top, (pl::FIGURE_PAD + 1) * s) << r.figure->caption;
            EXPECT_LE(foot, (pl::FIGURE_PAD + 1) * s) << r.figure->caption;
            ++looked;
        }
        if (looked >= 40) break;
    }
    EXPECT_GE(looked, 40);
}
