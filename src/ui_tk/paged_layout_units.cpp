// The units of a document as the page loop reads them: each step's
// heading, words, equations, table and figure (a figure drawn in parts, a
// block for each part) grouped so that what keeps together stays
// together, read as the pages reach them.
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"

#include <memory>
#include <string>
#include <utility>

namespace ui_tk::paged_layout {

namespace sch = solution::schema;

namespace {

std::unique_ptr<Block> text(std::string t, TextStyle style) {
    return std::make_unique<TextBlock>(std::move(t), std::move(style));
}

template <class... Blocks>
Unit unit_of(Blocks&&... blocks) {
    Unit u;
    (u.push_back(std::forward<Blocks>(blocks)), ...);
    return u;
}

std::shared_ptr<const sch::Figure> shared_figure(const sch::DocumentPtr& doc, const sch::Figure& figure) {
    // Shares the document's ownership: a region keeps the figure (and so
    // the document) alive as long as the pages live.
    return std::shared_ptr<const sch::Figure>(doc, &figure);
}

using detail::plain_text;

}  // namespace

// ---------------------------------------------------------------------------
// Units

DocumentUnits::DocumentUnits(sch::DocumentPtr doc, std::string_view mode) : doc_(std::move(doc)), mode_(mode) {
    if (!doc_) throw core::ValueError("no document to lay out");
}

std::optional<Unit> DocumentUnits::next() {
    while (ready_.empty() && stage_ != Stage::done) more();
    if (ready_.empty()) return std::nullopt;
    Unit u = std::move(ready_.front());
    ready_.pop_front();
    steps_read_.fetch_add(credits_.front(), std::memory_order_relaxed);
    credits_.pop_front();
    return u;
}

void DocumentUnits::push_ready(Unit u, std::int64_t credit) {
    ready_.push_back(std::move(u));
    credits_.push_back(credit);
}

namespace {

// The rows of a table record.
std::int64_t table_rows(const core::Value& table) {
    const core::Value* rows = table.is_map() ? table.find("rows") : nullptr;
    return rows != nullptr && rows->kind() == core::Value::Kind::List ? static_cast<std::int64_t>(rows->as_list().size())
                                                                      : 0;
}

// A step's share of the reading, as its pages cost to lay out: one, and one
// for each equation and each row of its table.
std::int64_t step_share(const sch::Step& step) {
    return 1 + static_cast<std::int64_t>(step.equations.size()) + (step.table ? table_rows(*step.table) : 0);
}

}  // namespace

namespace detail {
// A figure as the page draws it (figure_parts): the parts the layout's
// settler made of it ahead, where it made them, so that the page's blocks
// are the figures it settles.
std::vector<std::shared_ptr<const sch::Figure>> page_parts(std::shared_ptr<const sch::Figure> figure);

}  // namespace detail

namespace {
// The blocks of a figure's parts: of a figure drawn in parts, each takes
// only the rows its drawing fills, so that parts share pages.
std::vector<std::unique_ptr<FigureBlock>> figure_blocks(std::vector<std::shared_ptr<const sch::Figure>> parts) {
    std::vector<std::unique_ptr<FigureBlock>> blocks;
    for (auto& part : parts) {
        blocks.push_back(std::make_unique<FigureBlock>(std::move(part)));
        if (parts.size() > 1) blocks.back()->trim_blank_rows();
    }
    return blocks;
}
}  // namespace

void DocumentUnits::more() {
    const sch::SolutionDocument& doc = *doc_;
    if (stage_ == Stage::problem) {
        // (A figure's parts are asked for before anything of its step is
        // read: where they are not ready for a pagination reading ahead
        // (detail::PartsNotReady), the step is read again when it comes.)
        if (!doc.problem.figure) throw core::KeyError("figure");
        auto problem_parts = figure_blocks(detail::page_parts(shared_figure(doc_, *doc.problem.figure)));
        stage_ = Stage::steps;
        push_ready(unit_of(text(doc.title, {.size_pt = 14, .weight = "bold", .after = 8})));
        push_ready(unit_of(text("PROBLEM", {.size_pt = 13, .weight = "bold", .color = SUB, .before = 6,
                                                  .after = 4, .keep_with_next = true, .section = "problem"}),
                                 std::move(problem_parts.front())));
        for (std::size_t k = 1; k < problem_parts.size(); ++k) push_ready(unit_of(std::move(problem_parts[k])));

        Unit given = unit_of(text(
            "GIVEN", {.size_pt = 13, .weight = "bold", .color = SUB, .before = 8, .after = 2, .keep_with_next = true}));
        for (const std::string& entry : doc.problem.given)
            given.push_back(text("\u2022  " + entry, {.after = 1, .indent = 12}));
        push_ready(std::move(given));

        Unit required = unit_of(text("REQUIRED", {.size_pt = 13, .weight = "bold", .color = SUB, .before = 8,
                                                  .after = 2, .keep_with_next = true}));
        std::int64_t number = 0;
        for (const std::string& entry : doc.problem.required)
            required.push_back(text(core::num::integer(++number) + ".  " + entry, {.after = 1, .indent = 12}));
        push_ready(std::move(required));

        push_ready(unit_of(
            text("SOLUTION", {.size_pt = 14, .weight = "bold", .before = 14, .after = 4, .keep_with_next = true})));
        return;
    }
    if (stage_ == Stage::steps) {
        if (section_ >= doc.sections.size()) {
            stage_ = Stage::done;
            finals();
            return;
        }
        const sch::Section& section = doc.sections[section_];
        if (!section_begun_) {
            section_begun_ = true;
            heading_ = text(section.heading, {.size_pt = 14, .weight = "bold", .before = 14, .after = 6,
                                              .keep_with_next = true, .section = section.key});
        }
        if (step_ >= section.steps.size()) {
            if (heading_) push_ready(unit_of(std::move(heading_)));
            ++section_;
            step_ = 0;
            section_begun_ = false;
            return;
        }
        const sch::Step& step = section.steps[step_];
        if (!step.visible_in(mode_)) {
            ++step_;
            steps_read_.fetch_add(step_share(step), std::memory_order_relaxed);
            return;
        }
        std::vector<std::unique_ptr<FigureBlock>> figure;
        if (step.figure) figure = figure_blocks(detail::page_parts(shared_figure(doc_, *step.figure)));
        ++step_;
        steps_read_.fetch_add(step_share(step), std::memory_order_relaxed);
        const bool compact = mode_ == "compact";
        Unit u;
        if (heading_) u.push_back(std::move(heading_));
        if (!step.title.empty())
            u.push_back(text(step.title, {.size_pt = 13, .weight = "bold", .color = SUB, .before = 8, .after = 3,
                                          .keep_with_next = true}));
        if (!step.explanation.empty() && !compact) u.push_back(text(step.explanation, {}));
        std::vector<sch::Equation> eqs;
        for (const sch::Equation& eq : step.equations)
            if (!compact || eq.role == "governing" || eq.role == "result") eqs.push_back(eq);
        if (!eqs.empty()) u.push_back(std::make_unique<EquationGroup>(std::move(eqs)));
        if (step.answer && !step.answer->empty()) u.push_back(std::make_unique<AnswerBox>(*step.answer));
        for (const sch::Check& check : step.checks) u.push_back(std::make_unique<CheckBlock>(check.ok));
        if (step.note && !step.note->empty()) u.push_back(std::make_unique<Note>(*step.note));
        // A step that only says what its figure shows (a free-body diagram)
        // keeps its heading and words with the figure: the page never ends
        // on them with the figure over the leaf.
        const bool table = sch::table_has_entries(step.table);
        if (step.figure && !table && !u.empty() &&
            std::all_of(u.begin(), u.end(), [](const std::unique_ptr<Block>& b) { return plain_text(b.get()) != nullptr; }))
            u.back()->keep_with_next = true;
        push_ready(std::move(u));
        if (table)
            for (auto& block : table_blocks(*step.table)) push_ready(unit_of(std::move(block)));
        for (auto& block : figure) push_ready(unit_of(std::move(block)));
    }
}

std::int64_t DocumentUnits::steps_total() const {
    std::int64_t n = 1;  // the final answers, and their tables' rows
    for (const core::Value& table : doc_->final_tables) n += table_rows(table);
    for (const sch::Section& section : doc_->sections)
        for (const sch::Step& step : section.steps) n += step_share(step);
    return n;
}

void DocumentUnits::finals() {
    steps_read_.fetch_add(1, std::memory_order_relaxed);
    const sch::SolutionDocument& doc = *doc_;
    Unit final_unit = unit_of(text("FINAL ANSWERS", {.size_pt = 14, .weight = "bold", .before = 18, .after = 6,
                                                     .keep_with_next = true, .section = "final"}));
    if (!doc.final_tables.empty()) {
        bool first = true;
        for (const core::Value& table : doc.final_tables) {
            Unit u = first ? std::move(final_unit) : Unit{};
            const core::Value* title = table.find("title");
            std::string title_text = title == nullptr || title->is_null() ? std::string()
                                     : title->is_text()                  ? title->as_text()
                                                                         : title->str();
            u.push_back(text(std::move(title_text), {.size_pt = 13, .weight = "bold", .color = SUB,
                                                     .before = first ? 4.0 : 10.0, .after = 3,
                                                     .keep_with_next = true}));
            u.push_back(std::make_unique<TableBlock>(std::make_shared<const core::Value>(table)));
            push_ready(std::move(u), table_rows(table));
            first = false;
        }
    } else {
        for (const std::string& answer : doc.final_answers) {
            sch::Equation eq;
            eq.latex = answer;
            eq.role = "result";
            final_unit.push_back(std::make_unique<EquationGroup>(std::vector<sch::Equation>{eq}));
        }
        push_ready(std::move(final_unit));
    }
}

std::vector<Unit> units(const sch::DocumentPtr& docp, std::string_view mode) {
    DocumentUnits source(docp, mode);
    std::vector<Unit> out;
    while (std::optional<Unit> u = source.next()) out.push_back(std::move(*u));
    return out;
}

}  // namespace ui_tk::paged_layout
