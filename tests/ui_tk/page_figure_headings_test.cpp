// Worked solutions of seeded structures laid out into pages: a step that
// only says what its figure shows (the free-body diagram) never leaves its
// heading and words at a page's foot with the figure over the leaf, unless
// heading, words and figure together are taller than a page.
#include "ui_tk/paged_layout.hpp"

#include "app/commands.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "support/worked_solutions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace pl = ui_tk::paged_layout;
namespace ac = app::commands;
namespace sch = solution::schema;

namespace {

// The worked solution by the method recommended for the structure (else
// the first one offered), as a student would take it; none when it cannot
// be solved.
sch::DocumentPtr solved(const model::structure::StructuralModel& model) {
    const auto cls = ac::classify(model);
    if (cls->stability() != "Stable") return nullptr;
    std::string code;
    for (const auto& m : cls->methods())
        if (m.category() == "primary" && m.state() == engine::types::MethodState::RECOMMENDED) {
            code = m.code();
            break;
        }
    if (code.empty())
        for (const auto& m : cls->methods())
            if (m.category() == "primary" && m.selectable()) {
                code = m.code();
                break;
            }
    if (code.empty()) return nullptr;
    std::string why;
    return test_support::worked_solution(model, code, {.why = &why, .cls = cls});
}

// The figures of the steps whose only other blocks are texts, with the
// step's title.
std::map<const sch::Figure*, std::string> figures_under_their_words(const sch::SolutionDocument& doc,
                                                                     const std::string& mode) {
    std::map<const sch::Figure*, std::string> out;
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps) {
            if (!step.visible_in(mode) || !step.figure || step.title.empty()) continue;
            bool words_only = !sch::table_has_entries(step.table) && !step.answer && step.checks.empty() &&
                              !(step.note && !step.note->empty());
            for (const sch::Equation& eq : step.equations)
                if (mode != "compact" || eq.role == "governing" || eq.role == "result") words_only = false;
            if (words_only) out.emplace(&*step.figure, step.title);
        }
    return out;
}

}  // namespace

// (One case a seed, a quarter of its structures and a mode, the
// document's own or the compact one, so that the layouts run side by
// side.)
constexpr std::size_t kQuarters = 4;

class PageFigureHeadings : public ::testing::TestWithParam<std::tuple<std::uint64_t, std::size_t, bool>> {};

TEST_P(PageFigureHeadings, AFiguresHeadingNeverEndsThePageBeforeIt) {
    const double s = 1.0;
    const double limit = pl::CONTENT_H * s;
    int looked_at = 0;
    {
        const auto [seed, quarter, compact] = GetParam();
        const auto structures = figure_test::generated_structures(seed, 3);
        for (std::size_t n = quarter; n < structures.size(); n += kQuarters) {
            const figure_test::GeneratedStructure& g = structures[n];
            const sch::DocumentPtr doc = solved(g.model);
            if (!doc) continue;
            {
                const std::string mode = compact ? std::string("compact") : doc->mode;
                SCOPED_TRACE(g.name + ", " + mode);
                const auto under_words = figures_under_their_words(*doc, mode);
                const auto plans = pl::detail::paginate(s, {}, pl::units(doc, mode));
                // The last heading met (its page and top), walking the pages in order.
                struct Met {
                    std::string text;
                    std::size_t page;
                    double top;
                };
                std::optional<Met> heading;
                for (std::size_t p = 0; p < plans.size(); ++p)
                    for (const pl::detail::Placement& placed : plans[p].placed) {
                        if (const auto* text = dynamic_cast<const pl::TextBlock*>(placed.block.get());
                            text != nullptr && text->weight == "bold")
                            heading = Met{text->text, p, placed.y};
                        const auto* figure = dynamic_cast<const pl::FigureBlock*>(placed.block.get());
                        if (figure == nullptr) continue;
                        const auto it = under_words.find(figure->figure.get());
                        if (it == under_words.end()) continue;
                        ++looked_at;
                        ASSERT_TRUE(heading && heading->text == it->second) << "no heading before " << it->second;
                        if (heading->page == p) continue;
                        // Heading to the figure's foot, on a page of their own.
                        const double together = limit - heading->top + placed.y + figure->height(s);
                        EXPECT_GT(together, limit) << "\"" << it->second << "\" ends content page "
                                                    << heading->page + 1 << ", its figure opens the next";
                    }
            }
        }
    }
    EXPECT_GT(looked_at, 6);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PageFigureHeadings,
                         ::testing::Combine(::testing::Values(std::uint64_t{5}, std::uint64_t{16}, std::uint64_t{29}),
                                            ::testing::Range(std::size_t{0}, kQuarters), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::uint64_t, std::size_t, bool>>& info) {
                             return "seed_" + std::to_string(std::get<0>(info.param)) + "_quarter_" +
                                    std::to_string(std::get<1>(info.param) + 1) +
                                    (std::get<2>(info.param) ? "_compact" : "_own_mode");
                         });
