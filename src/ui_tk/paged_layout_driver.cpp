// From a document to pages: the units, the page loop with its breaks,
// the cover and the footers, and the PDF of finished pages.
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "platform/gfx/rgb_painter.hpp"
#include "platform/os/os.hpp"
#include "ui_tk/cover_page.hpp"
#include "ui_tk/fonts.hpp"
#include "utils/applog.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <unordered_map>

namespace ui_tk::paged_layout {

namespace sch = solution::schema;

namespace {

constexpr Rgb FOOTER_RULE{148, 163, 184};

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

int whole(double v) { return static_cast<int>(std::trunc(v)); }

// The raster recycle_raster keeps for this thread's next page.
std::optional<Image>& spare_raster() {
    thread_local std::optional<Image> spare;
    return spare;
}

Page blank_page(double s, double page_h) {
    const int w = whole(PAGE_W * s), h = whole(page_h * s);
    std::optional<Image>& spare = spare_raster();
    if (spare && spare->width() == w && spare->height() == h) {
        Image raster = std::move(*spare);
        spare.reset();
        raster.info.clear();
        // White again, four words a store.
        typedef std::uint32_t Words __attribute__((vector_size(16)));
        const std::uint32_t white = platform::gfx::pack(platform::gfx::WHITE_RGB);
        const Words four = {white, white, white, white};
        std::uint32_t* p = raster.words();
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        std::size_t k = 0;
        for (; k + 4 <= n; k += 4) std::memcpy(p + k, &four, sizeof four);
        for (; k < n; ++k) p[k] = white;
        return Page{std::move(raster)};
    }
    return Page{Image(w, h)};
}

// The block as a plain text block, else null (a note is not split: a
// piece of it would lose its bar).
const TextBlock* plain_text(const Block* b) {
    const auto* text = dynamic_cast<const TextBlock*>(b);
    return text != nullptr && typeid(*text) == typeid(TextBlock) ? text : nullptr;
}

std::string block_name(const Block& b) {
    if (dynamic_cast<const TableBlock*>(&b) != nullptr) return "table";
    if (dynamic_cast<const EquationGroup*>(&b) != nullptr) return "equation group";
    if (dynamic_cast<const TextBlock*>(&b) != nullptr) return "text block";
    return "page block";
}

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
        stage_ = Stage::steps;
        push_ready(unit_of(text(doc.title, {.size_pt = 14, .weight = "bold", .after = 8})));

        if (!doc.problem.figure) throw core::KeyError("figure");
        auto problem_parts = figure_blocks(detail::page_parts(shared_figure(doc_, *doc.problem.figure)));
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
        const sch::Step& step = section.steps[step_++];
        steps_read_.fetch_add(step_share(step), std::memory_order_relaxed);
        if (!step.visible_in(mode_)) return;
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
        if (step.figure)
            for (auto& block : figure_blocks(detail::page_parts(shared_figure(doc_, *step.figure))))
                push_ready(unit_of(std::move(block)));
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

// ---------------------------------------------------------------------------
// Footers

FooterParts footer_settings(const sch::SolutionDocument& doc, const std::optional<std::string>& footer_left,
                            const std::optional<std::string>& footer_center, const std::optional<bool>& page_numbers) {
    FooterParts base{"Quorvane", "", true};
    try {
        base = utils::preferences::footer_parts(doc.title, doc.style == "quiz");
    } catch (const std::exception&) {
        // The Settings cannot be read: the built-in footer stands.
    }
    if (footer_left) base.left = *footer_left;
    if (footer_center) base.center = *footer_center;
    if (page_numbers) base.page_numbers = *page_numbers;
    return base;
}

namespace {
thread_local const PaintStop* innermost_stop = nullptr;
}  // namespace

PaintStop::PaintStop(std::function<bool()> stop) : stop_(std::move(stop)), outer_(innermost_stop) {
    innermost_stop = this;
}

PaintStop::~PaintStop() { innermost_stop = outer_; }

bool PaintStop::requested() {
    for (const PaintStop* p = innermost_stop; p != nullptr; p = p->outer_)
        if (p->stop_ && p->stop_()) return true;
    return false;
}

namespace detail {

void recycle_raster(Image&& raster) {
    if (raster.width() > 0 && raster.height() > 0) spare_raster() = std::move(raster);
}

platform::gfx::Font footer_text_font(double s) {
    const FontPtr font = fonts::font(page_px(10, s));
    return platform::gfx::Font{.family = font->family().empty() ? std::string("Serif") : font->family(),
                               .size = font->size_px(), .pixels = true};
}

void paint_footer(Page& page, int n, int total, const FooterParts& footer, double s, double page_h) {
    Image& raster = page.image.raster();
    const FontPtr font = fonts::font(page_px(10, s));
    const platform::gfx::Font own = footer_text_font(s);
    const auto advance = [&own](std::string_view t) { return platform::gfx::measure(t, own).width; };
    platform::gfx::RgbPainter painter(raster);
    painter.line(MARGIN * s, (page_h - 68) * s, (PAGE_W - MARGIN) * s, (page_h - 68) * s, FOOTER_RULE,
                 std::max(1, whole(s)));
    // The texts' baseline, where the page font's ascender line is at ty.
    const double ty = (page_h - 55) * s;
    const double baseline = ty + font->ascent();
    std::string right;
    if (footer.page_numbers) {
        right = "Page " + core::num::integer(n);
        if (total > 0) right += " of " + core::num::integer(total);
    }
    if (!right.empty()) font->draw(raster, (PAGE_W - MARGIN) * s, ty, right, MUTED, "ra");
    if (!footer.left.empty()) painter.text(MARGIN * s, baseline, footer.left, own, MUTED);
    const double left_end = MARGIN * s + (footer.left.empty() ? 0.0 : advance(footer.left) + 16 * s);
    const double right_start = (PAGE_W - MARGIN) * s - (right.empty() ? 0.0 : font->advance(right) + 16 * s);
    const std::string centre = shorten(footer.center, right_start - left_end, advance);
    if (!centre.empty()) painter.text((left_end + right_start) / 2, baseline, centre, own, MUTED, 0.5);
}

namespace {

// Content page n of `total`: its blocks, then its footer, packed when
// `pack` is true.
Page paint_content(const PagePlan& plan, int n, int total, const FooterParts& footer, double s, double page_h,
                   bool pack) {
    if (PaintStop::requested()) throw LayoutCancelled();
    Page page = blank_page(s, page_h);
    for (std::size_t k = 0; k < plan.placed.size(); ++k) {
        if (k > 0 && PaintStop::requested()) throw LayoutCancelled();
        plan.placed[k].block->draw(page, MARGIN * s, plan.placed[k].y, s, nullptr);
    }
    paint_footer(page, n, total, footer, s, page_h);
    if (pack) page.image.pack();
    return page;
}

Page deferred_page(double s, double page_h, std::function<Page(bool)> paint) {
    auto painting = std::make_shared<const PagePainting>(std::move(paint));
    return Page{PageImage(whole(PAGE_W * s), whole(page_h * s), std::move(painting))};
}

}  // namespace

namespace {

// The smallest share of its height a figure is drawn at to fit the rest of
// a page before it moves to the next one.
constexpr double FIGURE_FIT = 0.8;

// The room a block needs below it so that it does not end a page: a block
// that keeps with the next brings the next one along, and a run of them
// (a heading, then a step title) the whole run up to the first block that
// does not keep; of a table only its first rows count.  A figure that no
// page holds together with the run before it (one drawn as tall as a page)
// does not count: the run keeps together and the figure follows on the
// next page.
double room_after(const std::vector<std::shared_ptr<Block>>& unit, const std::vector<double>& heights,
                  std::size_t i, double s, double limit) {
    double after = 0.0;
    for (std::size_t k = i; k + 1 < unit.size() && unit[k]->keep_with_next; ++k) {
        if (dynamic_cast<const FigureBlock*>(unit[k + 1].get()) != nullptr &&
            heights[i] + after + FIGURE_FIT * heights[k + 1] > limit)
            return after;
        const auto* table = dynamic_cast<const TableBlock*>(unit[k + 1].get());
        if (table != nullptr) return after + table->min_height(s);
        // Of an equation group only its first equation: the group breaks
        // below it when the rest does not fit.
        const auto* group = dynamic_cast<const EquationGroup*>(unit[k + 1].get());
        if (group != nullptr && group->eqs().size() >= 2)
            return after + EquationGroup({group->eqs().front()}).height(s);
        // Of a text taller than a page only its first line: it runs on.
        if (const TextBlock* text = plain_text(unit[k + 1].get()); text != nullptr && heights[k + 1] > limit)
            return after + (text->before + text->size * PT * TextBlock::LEADING) * s;
        after += heights[k + 1];
    }
    return after;
}

}  // namespace

std::vector<PagePlan> paginate(double scale, const std::function<bool()>& cancelled, std::vector<Unit> all,
                               const std::function<void(const PagePlan&)>& settled, double page_h) {
    std::size_t next = 0;
    const UnitStream stream = [&all, &next]() -> std::optional<Unit> {
        if (next >= all.size()) return std::nullopt;
        return std::move(all[next++]);
    };
    return paginate(scale, cancelled, stream, settled, page_h);
}

std::vector<PagePlan> paginate(double scale, const std::function<bool()>& cancelled, const UnitStream& units,
                               const std::function<void(const PagePlan&)>& settled, double page_h) {
    const double s = scale;
    const double limit = content_height(page_h) * s;
    const auto check = [&cancelled] {
        if (cancelled && cancelled()) throw LayoutCancelled();
    };
    std::vector<PagePlan> plans;
    double y = 0.0;
    auto new_page = [&] {
        // Nothing is placed on a page once the next one is begun.
        if (settled && !plans.empty()) settled(plans.back());
        plans.emplace_back();
        y = 0.0;
    };
    // Places a block at the current height of the last page; a section
    // heading records its key and top there as it would when drawn.
    auto place = [&](std::shared_ptr<const Block> b) {
        PagePlan& plan = plans.back();
        const double top = MARGIN * s + y;
        if (const auto* heading = dynamic_cast<const TextBlock*>(b.get());
            heading != nullptr && !heading->section.empty()) {
            plan.sections.push_back(heading->section);
            plan.section_tops.push_back(top + heading->before * s);
        }
        plan.placed.push_back({std::move(b), top});
    };
    new_page();
    // Draws a figure block smaller by `overflow` page pixels when it keeps
    // at least FIGURE_FIT of its height so; true when it did.
    auto fit_figure = [s](Block* b, double overflow) {
        auto* figure = dynamic_cast<FigureBlock*>(b);
        if (figure == nullptr) return false;
        // (Of the height it shows on the page: a part drawn again at
        // another height shows the whole of that drawing.)
        const int fitted = whole(std::floor(figure->shown_h() - overflow / s));
        if (fitted >= figure->shown_h() || fitted < FIGURE_FIT * figure->h()) return false;
        figure->set_h(fitted);
        return true;
    };

    // A unit that ends in a block keeping with the next (a heading standing
    // alone) is laid out together with the unit that follows it.  Units
    // are asked for as the pages reach them.
    const auto next_unit = [&units]() -> std::optional<Unit> {
        while (std::optional<Unit> u = units())
            if (!u->empty()) return u;
        return std::nullopt;
    };
    const auto next_joined = [&next_unit]() -> std::optional<std::vector<std::shared_ptr<Block>>> {
        std::optional<Unit> first = next_unit();
        if (!first) return std::nullopt;
        std::vector<std::shared_ptr<Block>> joined;
        for (auto& b : *first) joined.push_back(std::move(b));
        while (joined.back()->keep_with_next) {
            std::optional<Unit> more = next_unit();
            if (!more) break;
            for (auto& b : *more) joined.push_back(std::move(b));
        }
        return joined;
    };

    // RENDER_LOCK is held unit by unit.  A page painting that waits for it
    // goes first: pages handed out while the rest is laid out are painted
    // meanwhile instead of after the whole document.
    std::unique_lock lock(RENDER_LOCK, std::defer_lock);
    // A page painted on this thread meanwhile (handed out early) knows
    // that the lock is this thread's.
    struct Counted {
        std::unique_lock<std::recursive_mutex>& lock;
        ~Counted() {
            if (lock.owns_lock()) --render_lock_depth();
        }
    } counted{lock};
    const auto take_lock = [&] {
        if (lock.owns_lock()) {
            if (!painting_waits()) return;
            lock.unlock();
            --render_lock_depth();
            for (int k = 0; k < 100 && painting_waits(); ++k) {
                check();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        while (!lock.try_lock()) {
            check();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++render_lock_depth();
    };

    for (;;) {
        check();
        take_lock();
        std::optional<std::vector<std::shared_ptr<Block>>> next_one = next_joined();
        if (!next_one) break;
        std::vector<std::shared_ptr<Block>>& unit = *next_one;
        // Each block measured once (a measure wraps its text or typesets),
        // when the layout first needs its height: of a unit taller than a
        // page (a long list) only the blocks that show it is, the rest as
        // the pages reach them.  A unit ending in a figure is measured
        // whole, for the figure's fit below.
        std::vector<double> heights(unit.size(), -1.0);
        const auto measured = [&](std::size_t k) {
            if (heights[k] < 0.0) {
                check();
                heights[k] = unit[k]->height(s);
            }
            return heights[k];
        };
        const bool ends_in_figure = dynamic_cast<const FigureBlock*>(unit.back().get()) != nullptr;
        double unit_h = 0.0;
        std::size_t counted = 0;
        for (; counted < unit.size() && (ends_in_figure || unit_h <= limit); ++counted) unit_h += measured(counted);
        const bool whole_unit = counted == unit.size();
        // Whether no page holds block k (a figure) at its size together
        // with the run of blocks before it that keep with it (a heading,
        // its words): only then is a figure drawn smaller than it settled
        // to (it would stand at that size on the next page, as large as
        // its labels need, where drawn smaller they leave some out or
        // shrink; a page's blank foot reads better than that).
        const auto no_page_holds = [&](std::size_t k) {
            double run = measured(k);
            for (std::size_t j = k; j > 0 && unit[j - 1]->keep_with_next; --j) run += measured(j - 1);
            return run > limit;
        };
        // A figure taller than a page is drawn as tall as a page holds it
        // (as below); one that a heading and its words keep with is drawn
        // smaller again, within limits, so that they share its page rather
        // than each stand on a page of its own.
        bool fitted_to_page = false;
        if (ends_in_figure && heights.back() > limit) {
            auto* figure = static_cast<FigureBlock*>(unit.back().get());
            figure->set_h(whole(figure->shown_h() * limit / heights.back() * 0.95));
            unit_h -= heights.back();
            heights.back() = figure->height(s);
            unit_h += heights.back();
            if (unit.size() > 1 && unit_h > limit && fit_figure(figure, unit_h - limit)) {
                unit_h -= heights.back();
                heights.back() = figure->height(s);
                unit_h += heights.back();
            }
            fitted_to_page = true;
        }
        // A unit ending in a figure that no page holds with what keeps
        // with it has the figure drawn smaller, within limits, where that
        // lets the unit finish the page instead of leaving the rest of it
        // blank.
        if (ends_in_figure && !fitted_to_page && y > 0 && y + unit_h > limit && no_page_holds(unit.size() - 1) &&
            fit_figure(unit.back().get(), y + unit_h - limit)) {
            unit_h -= heights.back();
            heights.back() = unit.back()->height(s);
            unit_h += heights.back();
        }
        // A unit ending in a figure that a page holds alone but not with the
        // heading and words that keep with it has the figure drawn smaller,
        // within limits, so that they share a page: else the run's first
        // block ends one page and the rest of it opens the next with the
        // figure (a section's heading alone at the top of a page).
        if (ends_in_figure && !fitted_to_page && unit.size() > 1 && unit_h > limit &&
            fit_figure(unit.back().get(), unit_h - limit)) {
            unit_h -= heights.back();
            heights.back() = unit.back()->height(s);
            unit_h += heights.back();
            fitted_to_page = true;
        }
        // A unit that would fit a page of its own moves to the next page,
        // unless it holds a table that can begin here and fill the foot.
        // (A unit measured in part is taller than a page.)
        if (whole_unit && y > 0 && y + unit_h > limit && unit_h <= limit &&
            !table_can_begin(unit, heights, limit - y, s))
            new_page();

        for (std::size_t i = 0; i < unit.size(); ++i) {
            check();
            std::shared_ptr<Block> b = unit[i];
            double bh = measured(i);
            for (std::size_t k = i; k + 1 < unit.size() && unit[k]->keep_with_next; ++k) measured(k + 1);
            const double after = room_after(unit, heights, i, s, limit);
            auto go_on_with = [&](std::unique_ptr<Block> rest) {
                b = std::move(rest);
                bh = b->height(s);
            };
            // (A figure already drawn to a page's height with its run is
            // not drawn smaller again to finish this page; one that a page
            // holds with its run moves on at its size.)
            if (y > 0 && y + bh + after > limit && after == 0.0 && !(fitted_to_page && i + 1 == unit.size()) &&
                dynamic_cast<const FigureBlock*>(b.get()) != nullptr && no_page_holds(i) &&
                fit_figure(b.get(), y + bh - limit))
                bh = b->height(s);
            // A block that fits here but that no page would hold together
            // with what it keeps with stays here: a break would only leave
            // it alone on the next page.
            const bool keeps_in_vain = y + bh <= limit && bh + after > limit;
            if (y > 0 && y + bh + after > limit && !keeps_in_vain) {
                auto* table = dynamic_cast<TableBlock*>(b.get());
                auto parts = table != nullptr ? table->split(s, limit - y) : std::nullopt;
                // An equation group that a heading above keeps with it breaks
                // below its first equations rather than leave the heading
                // standing alone; one longer than a whole page begins here
                // and runs on, as a long text does (on the next page it
                // would break all the same, after a page left blank).
                auto* group = dynamic_cast<EquationGroup*>(b.get());
                auto group_parts = group != nullptr && ((i > 0 && unit[i - 1]->keep_with_next) || bh > limit)
                                       ? group->split(s, limit - y)
                                       : std::nullopt;
                if (group_parts && group_parts->first->height(s) > limit - y) group_parts.reset();
                // A text longer than a whole page begins here and runs on.
                const TextBlock* text = bh > limit ? plain_text(b.get()) : nullptr;
                auto text_parts = text != nullptr ? text->split(s, limit - y) : std::nullopt;
                if (parts) {
                    place(std::move(parts->first));
                    new_page();
                    go_on_with(std::move(parts->second));
                } else if (group_parts) {
                    place(std::move(group_parts->first));
                    new_page();
                    go_on_with(std::move(group_parts->second));
                } else if (text_parts) {
                    place(std::move(text_parts->first));
                    new_page();
                    go_on_with(std::move(text_parts->second));
                } else {
                    new_page();
                }
            }
            // A table, an equation group or a text longer than a whole page breaks
            // again at the top of each page until its rest fits, so no row
            // or equation runs off the page.
            while (y == 0 && bh > limit) {
                check();
                std::unique_ptr<Block> head, rest;
                if (auto* table = dynamic_cast<TableBlock*>(b.get())) {
                    if (auto parts = table->split(s, limit)) std::tie(head, rest) = std::move(*parts);
                } else if (auto* group = dynamic_cast<EquationGroup*>(b.get())) {
                    if (auto parts = group->split(s, limit)) std::tie(head, rest) = std::move(*parts);
                } else if (const TextBlock* text = plain_text(b.get())) {
                    if (auto parts = text->split(s, limit)) std::tie(head, rest) = std::move(*parts);
                }
                if (!head) break;
                place(std::move(head));
                new_page();
                go_on_with(std::move(rest));
            }
            if (auto* figure = dynamic_cast<FigureBlock*>(b.get());
                figure != nullptr && bh > limit && !(fitted_to_page && i + 1 == unit.size())) {
                figure->set_h(whole(figure->shown_h() * limit / bh * 0.95));
                bh = figure->height(s);
            } else if (bh > limit) {
                utils::applog::warning("A %s is %s px tall, taller than a page (%s px); its end is cut off",
                                       block_name(*b), core::num::fixed(bh, 1), core::num::fixed(limit, 1));
            }
            place(b);
            y += bh;
        }
    }

    // A last page that received nothing taking room is dropped.
    if (plans.size() > 1 && y == 0 && plans.back().sections.empty()) plans.pop_back();
    return plans;
}

Page cover_of(const sch::SolutionDocument& doc, double s, double page_h) {
    return deferred_page(s, page_h, [s, page_h, info = cover_page::cover_info(doc)](bool pack) {
        Page cover = blank_page(s, page_h);
        cover_page::draw_cover(cover.image.raster(), s, info, PAGE_W, page_h, MARGIN);
        if (pack) cover.image.pack();
        return cover;
    });
}

std::vector<Page> layout_pages(const sch::SolutionDocument& doc, double scale, const FooterParts& footer,
                               const std::function<bool()>& cancelled, const UnitStream& source,
                               const std::function<void(const Page&)>& early_page,
                               const std::function<void(int)>& progress, double page_h,
                               std::optional<Page> handed_cover) {
    const double s = scale;
    const bool cover_handed = handed_cover.has_value();
    Page cover = handed_cover ? std::move(*handed_cover) : cover_of(doc, s, page_h);
    auto shared_footer = std::make_shared<const FooterParts>(footer);
    const auto content_page = [s, page_h, &shared_footer](std::shared_ptr<const PagePlan> plan, int n, int total) {
        Page page = deferred_page(s, page_h, [plan, n, total, shared_footer, s, page_h](bool pack) {
            return paint_content(*plan, n, total, *shared_footer, s, page_h, pack);
        });
        page.sections = plan->sections;
        page.section_tops = plan->section_tops;
        return page;
    };
    // Pages handed out early, kept where they are final already (a footer
    // without page numbers is the same whatever the total).
    std::vector<Page> handed;
    std::function<void(const PagePlan&)> settled;
    int settled_pages = 0;
    if (early_page && !cover_handed) early_page(cover);
    if (early_page || progress)
        settled = [&](const PagePlan& plan) {
            ++settled_pages;
            if (early_page) {
                Page page = content_page(std::make_shared<const PagePlan>(plan), settled_pages, 0);
                early_page(page);
                handed.push_back(std::move(page));
            }
            if (progress) progress(settled_pages);
        };
    const std::vector<PagePlan> plans = paginate(s, cancelled, source, settled, page_h);
    if (progress) progress(static_cast<int>(plans.size()));
    std::vector<Page> result;
    result.reserve(plans.size() + 1);
    result.push_back(std::move(cover));
    const int total = static_cast<int>(plans.size());
    for (int n = 1; n <= total; ++n) {
        const auto k = static_cast<std::size_t>(n - 1);
        if (!footer.page_numbers && k < handed.size()) {
            result.push_back(std::move(handed[k]));
            continue;
        }
        result.push_back(content_page(std::make_shared<const PagePlan>(plans[k]), n, total));
    }
    return result;
}

namespace {

// The work of a layout as its bar shows it (LayoutOptions::work): what is
// read of the document and the figures' shares, settled whole or drawn in
// part (their stop points counted).  Credits and reports come from any of
// the layout's threads; a report is made each time the work has grown by
// a five-thousandth of the whole.
class WorkMeter {
public:
    WorkMeter(std::function<void(std::int64_t, std::int64_t)> report, std::function<std::int64_t()> read,
              std::int64_t read_total)
        : report_(std::move(report)), read_(std::move(read)),
          total_(read_ ? std::max<std::int64_t>(0, read_total) * WORK_SCALE : 0) {}
    bool wanted() const { return static_cast<bool>(report_); }
    // Before the layout begins.
    void add_total(std::int64_t n) { total_ += n; }
    void credit(std::int64_t n) { credited_.fetch_add(n, std::memory_order_relaxed); }
    // On any of the layout's threads, one at a time (another's report
    // under way makes this one needless).
    void report() {
        if (!report_ || total_ <= 0) return;
        const std::unique_lock hold(mutex_, std::try_to_lock);
        if (!hold.owns_lock()) return;
        const std::int64_t done =
            std::min(total_, (read_ ? read_() * WORK_SCALE : 0) + credited_.load(std::memory_order_relaxed));
        // (The first report goes at once, with nothing done yet: the bar
        // has its total as the layout begins, whichever thread comes to
        // the first figures.)
        if (done <= shown_ ||
            (shown_ >= 0 && done < total_ && done < shown_ + std::max<std::int64_t>(1, total_ / 5000)))
            return;
        shown_ = done;
        report_(done, total_);
    }
    // On the layout's thread, once its helpers have ended.
    void finish() {
        const std::lock_guard hold(mutex_);
        if (report_ && total_ > 0 && shown_ < total_) report_(shown_ = total_, total_);
    }

private:
    std::function<void(std::int64_t, std::int64_t)> report_;
    std::function<std::int64_t()> read_;
    std::int64_t total_;
    std::atomic<std::int64_t> credited_{0};
    std::mutex mutex_;
    std::int64_t shown_ = -1;  // under mutex_
};

// The figures of a document being laid out, settled ahead of the
// pagination (FigureBlock::settle: a drawing each) side by side on helper
// threads, in reading order and up to a window ahead of the last one the
// pagination reached, so that the pagination, which needs each figure's
// size in turn, mostly finds it settled.  A figure the pagination reaches
// before a helper took it the pagination settles itself; one a helper is
// drawing it waits for (asking the layout's cancel meanwhile).  The helpers stop with the layout (its end, a
// cancel or an error), at their drawings' next stop point.
class FigureSettler {
public:
    FigureSettler(const sch::SolutionDocument& doc, std::string_view mode, double s, std::function<bool()> cancelled,
                  WorkMeter& meter)
        : s_(s), cancelled_(std::move(cancelled)), meter_(meter) {
        if (!program_draws_figures()) return;
        // (A figure drawn in parts is not: its parts are, each a slot of
        // its own.  They are made when a helper or the pagination first
        // comes to them (parts_of), so the layout begins without waiting
        // for every figure's parts; the bar's shares are counted ahead.)
        if (doc.problem.figure) add_figure(*doc.problem.figure);
        for (const sch::Section& section : doc.sections)
            for (const sch::Step& step : section.steps)
                if (step.figure && step.visible_in(mode)) add_figure(*step.figure);
        groups_ = std::make_unique<Group[]>(group_list_.size());
        for (std::size_t g = 0; g < group_list_.size(); ++g) {
            groups_[g].whole = group_list_[g].first;
            groups_[g].first_slot = group_list_[g].second;
        }
        work_ = std::make_unique<Work[]>(slots_.size());
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            const Slot& slot = slots_[k];
            work_[k].work = slot.group == NO_GROUP
                                ? figure_work(*slot.figure)
                                : part_work(*groups_[slot.group].whole, group_parts_[slot.group]);
            meter_.add_total(work_[k].work.share * WORK_SCALE);
        }
        const auto helpers = std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 12u),
                                                   slots_.size());
        window_ = 8 * helpers;
        for (std::size_t k = 0; k < helpers; ++k) helpers_.emplace_back([this] { work(); });
    }
    ~FigureSettler() {
        {
            std::lock_guard hold(mutex_);
            stopping_ = true;
        }
        window_moved_.notify_all();
        slot_done_.notify_all();
        for (std::thread& t : helpers_) t.join();
    }
    FigureSettler(const FigureSettler&) = delete;
    FigureSettler& operator=(const FigureSettler&) = delete;

    // The parts of `figure`, drawn in parts, made here the first time they
    // are asked for (on the pagination's thread or a helper's, once); null
    // for one drawn whole or not met.
    const std::vector<std::shared_ptr<const sch::Figure>>* parts_of(const sch::Figure& figure) {
        const auto at = group_of_.find(&figure);
        return at == group_of_.end() ? nullptr : &made(at->second);
    }

    // The settled figure for a block of `figure` asked at w × h and scale
    // s, waiting for a helper drawing it; none where the block is to
    // settle it itself (no helper took it, or took it asked otherwise).
    std::optional<SettledFigure> take(const sch::Figure& figure, int w, int h, double s) {
        if (s != s_) return std::nullopt;
        std::size_t k = 0;
        if (const auto at = index_.find(&figure); at != index_.end()) {
            k = at->second;
        } else {
            // (A part: its slot is known once its figure's parts are made.)
            const std::lock_guard hold(mutex_);
            const auto part = part_index_.find(&figure);
            if (part == part_index_.end()) return std::nullopt;
            k = part->second;
        }
        // A figure this thread drew itself before is done now.
        if (self_drawn_) finish_work(*std::exchange(self_drawn_, nullptr));
        std::unique_lock hold(mutex_);
        Slot& slot = slots_[k];
        // (A slot more in the window: one more helper may take one.)
        if (k + 1 > reached_) {
            const std::size_t moved = k + 1 - reached_;
            reached_ = k + 1;
            if (moved == 1)
                window_moved_.notify_one();
            else
                window_moved_.notify_all();
        }
        if (slot.state == Slot::waiting) {
            slot.state = Slot::taken;
            // The block draws it on this thread, its stop points counted.
            self_drawn_ = &work_[k];
            return std::nullopt;
        }
        // (The layout's cancel, asked on its own thread, ends the wait; the
        // bar meanwhile shows the helpers' drawing.)
        while (!slot_done_.wait_for(hold, std::chrono::milliseconds(10), [&] { return slot.state != Slot::drawing; })) {
            meter_.report();
            if ((cancelled_ && cancelled_()) || PaintStop::requested()) throw LayoutCancelled();
        }
        std::optional<SettledFigure> got;
        if (slot.state == Slot::done && slot.asked == std::pair{w, h}) got = std::move(slot.result);
        slot.state = Slot::taken;
        slot.result.reset();
        hold.unlock();
        // Settled here when the helper's drawing was not the one asked for.
        finish_work(work_[k]);
        return got;
    }

    // A stop point of the drawing on this thread (the layout's own): one
    // unit of the figure it draws, short of its whole share.
    void tick_self() {
        if (self_drawn_) tick(*self_drawn_);
    }
    // At the layout's end: a figure this thread drew last is done.
    void finish_self() {
        if (self_drawn_) finish_work(*std::exchange(self_drawn_, nullptr));
    }

private:
    static constexpr std::size_t NO_GROUP = static_cast<std::size_t>(-1);
    struct Slot {
        // The figure drawn whole; null for a part, its group's part `part`
        // once made (figure_at).
        const sch::Figure* figure = nullptr;
        std::size_t group = NO_GROUP;
        int part = 0;
        enum { waiting, drawing, done, failed, taken } state = waiting;
        std::pair<int, int> asked{};
        std::optional<SettledFigure> result;
    };

    // A figure's share of the work, its drawing's stop points so far and
    // how much of it (in 1/WORK_SCALE) is credited.
    struct Work {
        FigureWork work;
        std::atomic<std::int64_t> stops{0};
        std::atomic<std::int64_t> credited{0};
    };
    void tick(Work& w) {
        const std::int64_t part = drawing_part(w.work, w.stops.fetch_add(1, std::memory_order_relaxed) + 1);
        std::int64_t before = w.credited.load(std::memory_order_relaxed);
        while (part > before)
            if (w.credited.compare_exchange_weak(before, part)) {
                meter_.credit(part - before);
                meter_.report();
                return;
            }
    }
    // Credits the rest of a figure's share, once.
    void finish_work(Work& w) {
        const std::int64_t whole = w.work.share * WORK_SCALE;
        const std::int64_t before = w.credited.exchange(whole);
        if (before < whole) meter_.credit(whole - before);
        meter_.report();
    }

    // A figure drawn in parts and its parts, made once.  The parts are
    // written inside `once` and read only after it: call_once orders them.
    struct Group {
        const sch::Figure* whole = nullptr;
        std::size_t first_slot = 0;
        std::once_flag once;
        std::vector<std::shared_ptr<const sch::Figure>> parts;
    };

    void add_figure(const sch::Figure& figure) {
        if (index_.contains(&figure) || group_of_.contains(&figure)) return;
        const int n = figure_part_count(figure);
        if (n <= 1) {
            index_.emplace(&figure, slots_.size());
            Slot slot;
            slot.figure = &figure;
            slots_.push_back(std::move(slot));
            return;
        }
        const std::size_t g = group_list_.size();
        group_of_.emplace(&figure, g);
        group_list_.emplace_back(&figure, slots_.size());
        group_parts_.push_back(n);
        for (int k = 0; k < n; ++k) {
            Slot slot;
            slot.group = g;
            slot.part = k;
            slots_.push_back(std::move(slot));
        }
    }

    // The parts of group `g`, made on the first call; the later ones (on
    // any thread) wait for them.  An error making them passes through, and
    // the next call tries again.
    const std::vector<std::shared_ptr<const sch::Figure>>& made(std::size_t g) {
        Group& group = groups_[g];
        std::call_once(group.once, [&] {
            // (Not owned: a figure drawn whole is the document's own.)
            auto parts = figure_parts(std::shared_ptr<const sch::Figure>(std::shared_ptr<void>(), group.whole));
            // (A figure about a member keeps fewer parts than counted: the
            // slots past them stay empty.)
            const std::size_t n = std::min<std::size_t>(parts.size(), group_parts_[g]);
            const std::lock_guard hold(mutex_);
            for (std::size_t k = 0; k < n; ++k) part_index_.emplace(parts[k].get(), group.first_slot + k);
            group.parts = std::move(parts);
        });
        return group.parts;
    }

    // The figure slot `k` draws (its part made first); null for a slot
    // past the parts its figure keeps.
    const sch::Figure* figure_at(std::size_t k) {
        const std::size_t g = slots_[k].group;
        if (g == NO_GROUP) return slots_[k].figure;
        const auto& parts = made(g);
        const auto part = static_cast<std::size_t>(slots_[k].part);
        return part < parts.size() && part < static_cast<std::size_t>(group_parts_[g]) ? parts[part].get() : nullptr;
    }

    void work() {
        // Each stop point of a drawing here counts for the figure drawn.
        Work* drawing = nullptr;
        const PaintStop stop([this, &drawing] {
            if (drawing) tick(*drawing);
            return stopping_.load();
        });
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock hold(mutex_);
                window_moved_.wait(hold, [this] {
                    while (next_ < slots_.size() && slots_[next_].state != Slot::waiting) ++next_;
                    return stopping_.load() || next_ >= slots_.size() || next_ < reached_ + window_;
                });
                if (stopping_ || next_ >= slots_.size()) return;
                k = next_++;
                slots_[k].state = Slot::drawing;
            }
            std::optional<SettledFigure> settled;
            std::pair<int, int> asked{};
            drawing = &work_[k];
            bool empty = false;
            try {
                const sch::Figure* figure = figure_at(k);
                if (figure == nullptr) {
                    empty = true;
                } else {
                    asked = FigureBlock::first_size(*figure);
                    settled = settle_figure(*figure, asked.first, asked.second, s_);
                }
            } catch (...) {
                // The pagination settles the figure itself when it reaches
                // it, and meets the error (or the stop) there.
            }
            drawing = nullptr;
            if (settled || empty) finish_work(work_[k]);
            {
                std::lock_guard hold(mutex_);
                Slot& slot = slots_[k];
                slot.asked = asked;
                slot.result = std::move(settled);
                slot.state = empty ? Slot::taken : slot.result ? Slot::done : Slot::failed;
            }
            // (Only the pagination waits for a slot drawn.)
            slot_done_.notify_one();
        }
    }

    double s_;
    std::function<bool()> cancelled_;  // asked on the layout's thread alone
    WorkMeter& meter_;
    std::unique_ptr<Work[]> work_;   // one for each slot
    Work* self_drawn_ = nullptr;     // what the layout's thread draws itself
    std::vector<Slot> slots_;
    std::unordered_map<const sch::Figure*, std::size_t> index_;     // figures drawn whole: their slots
    std::unordered_map<const sch::Figure*, std::size_t> group_of_;  // figures drawn in parts: their groups
    std::vector<std::pair<const sch::Figure*, std::size_t>> group_list_;  // each group's figure and first slot
    std::vector<int> group_parts_;                                        // each group's parts, counted
    std::unique_ptr<Group[]> groups_;
    std::unordered_map<const sch::Figure*, std::size_t> part_index_;  // parts made: their slots (under mutex_)
    std::size_t window_ = 0;
    std::size_t next_ = 0;     // the first slot a helper may not have taken
    std::size_t reached_ = 0;  // past the last slot the pagination asked for
    std::mutex mutex_;
    std::condition_variable window_moved_;  // the helpers wait on it for the window to move
    std::condition_variable slot_done_;     // the pagination waits on it for a slot drawn
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> helpers_;
};

// The settler of the layout running on this thread, if any.
thread_local FigureSettler* this_threads_settler = nullptr;

}  // namespace

std::vector<std::shared_ptr<const sch::Figure>> page_parts(std::shared_ptr<const sch::Figure> figure) {
    if (figure && this_threads_settler != nullptr)
        if (const auto* parts = this_threads_settler->parts_of(*figure)) return *parts;
    return figure_parts(std::move(figure));
}

std::optional<SettledFigure> settled_ahead(const sch::Figure& figure, int w, int h, double s) {
    if (this_threads_settler == nullptr) return std::nullopt;
    return this_threads_settler->take(figure, w, h, s);
}

std::vector<Page> layout_streamed(const sch::DocumentPtr& doc, double scale, const LayoutOptions& options,
                                  const UnitStream& source, const std::function<std::int64_t()>& read,
                                  std::int64_t read_total) {
    if (!doc) throw core::ValueError("no document to lay out");
    if (!std::isfinite(scale) || scale <= 0.0) throw core::ValueError("the layout scale must be a positive number");
    if (!std::isfinite(options.page_height) || options.page_height < MIN_PAGE_H)
        throw core::ValueError("the page height must be a number of at least " + core::num::integer(MIN_PAGE_H) +
                               " pixels");
    const FooterParts footer = footer_settings(*doc, options.footer_left, options.footer_center, options.page_numbers);
    if (options.cancelled && options.cancelled()) throw LayoutCancelled();
    const std::string mode = options.mode && !options.mode->empty() ? *options.mode : doc->mode;
    // The cover reads nothing of the figures: it is handed out before the
    // figures are counted into their parts and their helpers begin (which
    // reads every scene of a large frame's document).
    std::optional<Page> cover;
    if (options.early_page) {
        cover = cover_of(*doc, scale, options.page_height);
        options.early_page(*cover);
    }
    WorkMeter meter(options.work, read, read_total);
    FigureSettler settler(*doc, mode, scale, options.cancelled, meter);
    struct Current {
        FigureSettler* outer = this_threads_settler;
        ~Current() { this_threads_settler = outer; }
    } current;
    this_threads_settler = &settler;
    if (!meter.wanted())
        return layout_pages(*doc, scale, footer, options.cancelled, source, options.early_page, options.progress,
                            options.page_height, std::move(cover));
    // The layout's checks between its blocks, and the stop points of a
    // figure it draws itself, report its work as they come.
    const std::function<bool()> cancelled = [&meter, &options] {
        meter.report();
        return options.cancelled && options.cancelled();
    };
    const PaintStop counted([&meter, &settler] {
        settler.tick_self();
        meter.report();
        return false;
    });
    meter.report();
    std::vector<Page> pages = layout_pages(*doc, scale, footer, cancelled, source, options.early_page,
                                           options.progress, options.page_height, std::move(cover));
    settler.finish_self();
    meter.finish();
    return pages;
}

std::vector<Page> layout_with(const sch::DocumentPtr& doc, double scale, const LayoutOptions& options,
                              const UnitSource& source) {
    // The units are made when the layout first asks, under RENDER_LOCK.
    std::optional<std::vector<Unit>> all;
    std::size_t next = 0;
    const UnitStream stream = [&]() -> std::optional<Unit> {
        if (!all) all = source();
        if (next >= all->size()) return std::nullopt;
        return std::move((*all)[next++]);
    };
    return layout_streamed(doc, scale, options, stream);
}

}  // namespace detail

FigureWork figure_work(const sch::Figure& figure) {
    std::int64_t n = 0;
    for (const std::string& key : figure.scene.keys())
        if (const core::Value* v = figure.scene.find(key); v != nullptr && v->kind() == core::Value::Kind::List)
            n += static_cast<std::int64_t>(v->as_list().size());
    const double d = static_cast<double>(n);
    return {1 + static_cast<std::int64_t>(d * std::sqrt(d) / 8.0), n};
}

FigureWork part_work(const sch::Figure& figure, int parts) {
    const FigureWork whole = figure_work(figure);
    if (parts <= 1) return whole;
    const double d = static_cast<double>(std::max<std::int64_t>(1, whole.entries / parts));
    return {1 + static_cast<std::int64_t>(d * std::sqrt(d) / 8.0), static_cast<std::int64_t>(d)};
}

std::vector<Page> layout(const sch::DocumentPtr& doc, double scale, const LayoutOptions& options) {
    if (!doc) throw core::ValueError("no document to lay out");
    const std::string mode = options.mode && !options.mode->empty() ? *options.mode : doc->mode;
    // The units are made as the pages reach them: the first pages of a
    // long document do not wait for the rest to be read.
    auto source = std::make_shared<DocumentUnits>(doc, mode);
    return detail::layout_streamed(
        doc, scale, options, [source] { return source->next(); }, [source] { return source->steps_read(); },
        source->steps_total());
}

// ---------------------------------------------------------------------------
// PDF

namespace {

// A PDF number: at most four decimals, trailing zeros dropped ("595.125").
std::string pdf_number(double v) {
    std::string text = core::num::fixed(v, 4);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

// A PDF text string: a literal string for printable ASCII ("(", ")" and
// "\" escaped), else UTF-16BE with its byte-order mark in hexadecimal.
std::string pdf_text(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
    if (plain) {
        std::string out = "(";
        for (const char c : text) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        return out + ")";
    }
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    const auto unit = [&out](unsigned u) {
        for (const int shift : {12, 8, 4, 0}) out += HEX[(u >> shift) & 0xFu];
    };
    for (const char32_t c : detail::code_points(text)) {
        if (c >= 0x10000) {
            const unsigned v = static_cast<unsigned>(c) - 0x10000u;
            unit(0xD800u + (v >> 10));
            unit(0xDC00u + (v & 0x3FFu));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out + ">";
}

}  // namespace

namespace {

// A pixel's colour: the unused top byte of a word (which Cairo may leave
// anything in) is not looked at.
constexpr std::uint32_t RGB_BITS = 0xFFFFFFu;

// Past the run of colour `c` that px[i] continues: the first index from i
// on whose colour is not c, or n.  Eight words at a time while they all
// match: most of a page is long runs of white.
std::size_t run_end(const std::uint32_t* px, std::size_t i, std::size_t n, std::uint32_t c) {
    typedef std::uint32_t Words __attribute__((vector_size(16)));
    const Words colour = {c, c, c, c};
    const Words bits = {RGB_BITS, RGB_BITS, RGB_BITS, RGB_BITS};
    for (; i + 8 <= n; i += 8) {
        Words a, b;
        std::memcpy(&a, px + i, sizeof a);
        std::memcpy(&b, px + i + 4, sizeof b);
        const Words d = ((a ^ colour) | (b ^ colour)) & bits;
        std::uint64_t both[2];
        std::memcpy(both, &d, sizeof both);
        if ((both[0] | both[1]) != 0) break;
    }
    while (i < n && (px[i] & RGB_BITS) == c) ++i;
    return i;
}

bool grey(std::uint32_t c) {
    const std::uint32_t r = (c >> 16) & 0xFFu, g = (c >> 8) & 0xFFu, b = c & 0xFFu;
    return r == g && g == b;
}

// Appends the run-length coding (the PDF's RunLengthDecode) of one band of
// pixels' RGB samples to `out`: a run of one grey pixel (white above all,
// the most of every page) becomes runs of one byte, counted word by word;
// everything else goes as literal bytes.  `pending` holds the literal
// bytes not yet written, carried from band to band.  The words' top bytes
// are not read.
void run_length(const std::uint32_t* px, std::size_t n, std::string& pending, std::string& out) {
    // The literals are written out once this many are pending.
    constexpr std::size_t FLUSH_AT = 128 * 64;
    const auto flush = [&] {
        for (std::size_t at = 0; at < pending.size();) {
            const std::size_t m = std::min<std::size_t>(128, pending.size() - at);
            out.push_back(static_cast<char>(m - 1));
            out.append(pending, at, m);
            at += m;
        }
        pending.clear();
    };
    // Two grey pixels are six equal bytes: a run of them is shorter than
    // their literals.
    const auto starts_run = [px, n](std::size_t k) {
        return k + 1 < n && ((px[k + 1] ^ px[k]) & RGB_BITS) == 0 && grey(px[k]);
    };
    for (std::size_t i = 0; i < n;) {
        if (starts_run(i)) {
            const std::uint32_t c = px[i] & RGB_BITS;
            const std::size_t j = run_end(px, i + 2, n, c);
            const char r = static_cast<char>((c >> 16) & 0xFFu);
            flush();
            for (std::size_t bytes = 3 * (j - i); bytes > 0;) {
                const std::size_t m = std::min<std::size_t>(128, bytes);
                if (m == 1) {
                    pending.push_back(r);
                } else {
                    out.push_back(static_cast<char>(257 - m));
                    out.push_back(r);
                }
                bytes -= m;
            }
            i = j;
            continue;
        }
        // The literal pixels up to the next run, written out whenever the
        // pending literals reach FLUSH_AT (pending holds fewer here).
        std::size_t k = i + 1;
        while (k < n && !starts_run(k)) ++k;
        while (i < k) {
            const std::size_t size = pending.size();
            std::size_t take = k - i;
            const bool full = size + 3 * take >= FLUSH_AT;
            if (full) take = (FLUSH_AT - size + 2) / 3;
            pending.resize(size + 3 * take);
            char* at = pending.data() + size;
            for (std::size_t p = 0; p < take; ++p, at += 3) {
                const std::uint32_t c = px[i + p];
                at[0] = static_cast<char>((c >> 16) & 0xFFu);
                at[1] = static_cast<char>((c >> 8) & 0xFFu);
                at[2] = static_cast<char>(c & 0xFFu);
            }
            i += take;
            if (full) flush();
        }
    }
}

}  // namespace

// The samples are run-length coded a band of rows at a time, and the runs
// deflated: a page is mostly long runs of white, which the run-length
// coding packs tenfold in a pass over its words, so zlib reads a tenth of
// the samples (and packs them tighter than it packs the samples
// themselves).  A page never needs its whole RGB copy beside its words.
struct PdfImageStream::State {
    z_stream zs{};
    bool open = false;
    std::string runs, pending;
    std::string chunk = std::string(1 << 16, '\0');
    ~State() {
        if (open) deflateEnd(&zs);
    }
};

PdfImageStream::PdfImageStream(int width, int height) : state_(std::make_unique<State>()) {
    out_.width = width;
    out_.height = height;
    if (deflateInit(&state_->zs, Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("the PDF could not be written: the page image could not be compressed");
    state_->open = true;
    if (height == 0) deflate_band(nullptr, 0);
}

PdfImageStream::~PdfImageStream() = default;

void PdfImageStream::add(const std::uint32_t* words, std::size_t rows) {
    const std::size_t left = static_cast<std::size_t>(out_.height) - rows_;
    if (rows > left || (rows != BAND && rows != left))
        throw std::logic_error("a band of a PDF page image holds PdfImageStream::BAND rows, the last one the rest");
    deflate_band(words, rows);
}

void PdfImageStream::deflate_band(const std::uint32_t* words, std::size_t rows) {
    State& st = *state_;
    st.runs.clear();
    run_length(words, rows * static_cast<std::size_t>(out_.width), st.pending, st.runs);
    rows_ += rows;
    const bool last = rows_ >= static_cast<std::size_t>(out_.height);
    if (last) {
        // The literals left, and the end of the data.
        for (std::size_t at = 0; at < st.pending.size();) {
            const std::size_t m = std::min<std::size_t>(128, st.pending.size() - at);
            st.runs.push_back(static_cast<char>(m - 1));
            st.runs.append(st.pending, at, m);
            at += m;
        }
        st.runs.push_back(static_cast<char>(128));
    }
    z_stream& zs = st.zs;
    zs.next_in = reinterpret_cast<Bytef*>(st.runs.data());
    zs.avail_in = static_cast<uInt>(st.runs.size());
    int status = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(st.chunk.data());
        zs.avail_out = static_cast<uInt>(st.chunk.size());
        status = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR)
            throw std::runtime_error("the PDF could not be written: the page image could not be compressed");
        out_.deflated.append(st.chunk.data(), st.chunk.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (last && status != Z_STREAM_END));
    finished_ = last;
}

PdfImage PdfImageStream::finish() {
    if (!finished_) throw std::logic_error("the PDF page image is not complete");
    return std::move(out_);
}

PdfImage pdf_image(const Image& image) {
    PdfImageStream stream(image.width(), image.height());
    const std::size_t width = static_cast<std::size_t>(image.width());
    const std::size_t rows = static_cast<std::size_t>(image.height());
    for (std::size_t y = 0; y < rows; y += PdfImageStream::BAND)
        stream.add(image.words() + y * width, std::min(PdfImageStream::BAND, rows - y));
    return stream.finish();
}

// Objects: 1 catalogue, 2 page tree (written last, when the pages are
// known), 3 information, then per page its page, contents and image.
namespace {
std::size_t page_id(std::size_t k) { return 4 + 3 * k; }
}  // namespace

PdfWriter::PdfWriter(Sink sink, double dpi, const PdfInfo& info) : sink_(std::move(sink)) {
    if (!std::isfinite(dpi) || dpi <= 0.0) throw core::ValueError("the resolution must be a positive number");
    points_ = 72.0 / dpi;
    put("%PDF-1.5\n%\xB5\xED\xAE\xFB\n");
    begin(1);
    put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    begin(3);
    // Texts a reader would refuse (invalid UTF-8, noncharacters) are cleaned first.
    const std::string title = core::text::interchange_text(info.title);
    const std::string author = core::text::interchange_text(info.author);
    std::string out = "<< /Producer (Quorvane)";
    if (!title.empty()) out += " /Title " + pdf_text(title);
    if (!author.empty()) out += " /Author " + pdf_text(author);
    out += " >>\nendobj\n";
    put(out);
}

void PdfWriter::put(std::string_view bytes) {
    sink_(bytes);
    at_ += bytes.size();
}

void PdfWriter::begin(std::size_t id) {
    if (offsets_.size() < id) offsets_.resize(id);
    offsets_[id - 1] = at_;
    put(std::to_string(id) + " 0 obj\n");
}

void PdfWriter::add(const PdfImage& image) { add(image, image.width, image.height); }

void PdfWriter::add(const PdfImage& image, int sheet_w, int sheet_h) {
    if (finished_) throw std::logic_error("the PDF is already finished");
    if (image.width < 1 || image.height < 1) throw core::ValueError("the page image is empty");
    if (sheet_w < 1 || sheet_h < 1) throw core::ValueError("the sheet is empty");
    const std::string w = pdf_number(sheet_w * points_);
    const std::string h = pdf_number(sheet_h * points_);
    const std::size_t id = page_id(pages_);
    begin(id);
    put("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + w + " " + h + " ] /Resources << /XObject << /Im0 " +
        std::to_string(id + 2) + " 0 R >> >> /Contents " + std::to_string(id + 1) + " 0 R >>\nendobj\n");
    const std::string contents = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    begin(id + 1);
    put("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "endstream\nendobj\n");
    begin(id + 2);
    put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
        std::to_string(image.height) +
        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate false /Filter [ /FlateDecode /RunLengthDecode ] /Length " +
        std::to_string(image.deflated.size()) + " >>\nstream\n");
    put(image.deflated);
    put("\nendstream\nendobj\n");
    ++pages_;
}

void PdfWriter::finish() {
    if (finished_) throw std::logic_error("the PDF is already finished");
    if (pages_ == 0) throw core::ValueError("there are no pages to save");
    begin(2);
    std::string out = "<< /Type /Pages /Kids [";
    for (std::size_t k = 0; k < pages_; ++k) out += " " + std::to_string(page_id(k)) + " 0 R";
    out += " ] /Count " + std::to_string(pages_) + " >>\nendobj\n";
    put(out);
    const std::uint64_t xref = at_;
    out = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::uint64_t at : offsets_) {
        std::string n = std::to_string(at);
        out += std::string(10 - std::min<std::size_t>(10, n.size()), '0') + n + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    put(out);
    finished_ = true;
}

std::string pdf_of_images(std::size_t count, const std::function<PdfImage(std::size_t)>& page, double dpi,
                          const PdfInfo& info) {
    if (count == 0) throw core::ValueError("there are no pages to save");
    std::string out;
    PdfWriter writer([&out](std::string_view bytes) { out.append(bytes); }, dpi, info);
    for (std::size_t k = 0; k < count; ++k) writer.add(page(k));
    writer.finish();
    return out;
}

std::string pdf_bytes(std::size_t count, const std::function<Image(std::size_t)>& sheet, double dpi,
                      const PdfInfo& info) {
    return pdf_of_images(count, [&sheet](std::size_t k) { return pdf_image(sheet(k)); }, dpi, info);
}

void save_pdf(const std::vector<Page>& pages, const std::filesystem::path& path, double dpi, const PdfInfo& info) {
    // A page painted only for the PDF is let go again at once, so an export
    // of a long document holds one painted page at a time.
    const std::string bytes = pdf_bytes(
        pages.size(),
        [&pages](std::size_t k) {
            const Page& page = pages[k];
            const bool was_painted = page.is_painted();
            Image image = page.image.decode();
            if (!was_painted) page.unpaint();
            return image;
        },
        dpi, info);
    platform::os::write_file_atomic(path, bytes);
}

}  // namespace ui_tk::paged_layout
