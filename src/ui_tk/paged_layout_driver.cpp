// From units to pages: the page loop with its breaks, the cover, the
// footers and the deferred painting of each page.  (The units of a
// document: paged_layout_units.cpp; the figures settled ahead and the
// layout's entry: paged_layout_settle.cpp; the PDF: paged_layout_pdf.cpp.)
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "platform/gfx/rgb_painter.hpp"
#include "ui_tk/cover_page.hpp"
#include "ui_tk/fonts.hpp"
#include "utils/applog.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cmath>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace ui_tk::paged_layout {

namespace sch = solution::schema;

namespace {

constexpr Rgb FOOTER_RULE{148, 163, 184};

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

std::string block_name(const Block& b) {
    if (dynamic_cast<const TableBlock*>(&b) != nullptr) return "table";
    if (dynamic_cast<const EquationGroup*>(&b) != nullptr) return "equation group";
    if (dynamic_cast<const TextBlock*>(&b) != nullptr) return "text block";
    return "page block";
}

}  // namespace

const TextBlock* detail::plain_text(const Block* b) {
    const auto* text = dynamic_cast<const TextBlock*>(b);
    return text != nullptr && typeid(*text) == typeid(TextBlock) ? text : nullptr;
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

// A content page's blocks, painted on a blank page.
Page paint_blocks(const PagePlan& plan, double s, double page_h) {
    if (PaintStop::requested()) throw LayoutCancelled();
    Page page = blank_page(s, page_h);
    for (std::size_t k = 0; k < plan.placed.size(); ++k) {
        if (k > 0 && PaintStop::requested()) throw LayoutCancelled();
        plan.placed[k].block->draw(page, MARGIN * s, plan.placed[k].y, s, nullptr);
    }
    return page;
}

// A content page's blocks painted ahead of its footer, which waits for the
// page count, by the program's renderer: taken by the page's painting once
// (`taken`), which paints them itself where they were not painted by then.
// `mutex` is held while either paints them.
struct BlocksAhead {
    std::mutex mutex;
    std::optional<Page> page;
    bool taken = false;
};

// Content page n of `total`: its blocks (those painted ahead, where
// `ahead` holds them), then its footer, packed when `pack` is true.
Page paint_content(const PagePlan& plan, int n, int total, const FooterParts& footer, double s, double page_h,
                   bool pack, BlocksAhead* ahead = nullptr) {
    std::optional<Page> painted;
    if (ahead != nullptr) {
        const std::lock_guard hold(ahead->mutex);
        // (Not where a stand-in renderer was installed since: the page is
        // painted by the renderer installed when it is painted.)
        if (!ahead->taken && program_draws_figures()) painted = std::move(ahead->page);
        ahead->taken = true;
        ahead->page.reset();
    }
    Page page = painted ? std::move(*painted) : paint_blocks(plan, s, page_h);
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
// How many units the pagination reads ahead at most while it waits for a
// figure.
constexpr std::size_t MOST_READ_AHEAD = 256;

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
                               const std::function<void(const PagePlan&)>& settled, double page_h,
                               bool first_page_first) {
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
    // While it waits for a figure that a helper draws, the pagination
    // reads the units after it and measures their blocks but the figures'
    // (each height is its block's own, whatever comes before it): those
    // words are not measured after the last figure is settled.  A figure
    // whose trial is not made stops the reading ahead until the pagination
    // comes to it, and so does the end of the units; an error reading or
    // measuring is met there and then.  (Only once the first content page
    // is settled where that page is handed out then: until then the
    // pagination gives that page, the one a reader waits for, all its
    // time.)
    std::deque<Unit> ahead;
    bool read_all = false;
    const auto read = [&]() -> std::optional<Unit> {
        if (!ahead.empty()) {
            Unit u = std::move(ahead.front());
            ahead.pop_front();
            return u;
        }
        if (read_all) return std::nullopt;
        return units();
    };
    const WaitWork read_ahead([&] {
        if (read_all || ahead.size() >= MOST_READ_AHEAD || (first_page_first && plans.size() < 2) || !pagination_reads_ahead())
            return false;
        std::optional<Unit> u;
        try {
            u = units();
        } catch (const PartsNotReady&) {
            return false;
        }
        if (!u) {
            read_all = true;
            return false;
        }
        for (const auto& b : *u)
            if (dynamic_cast<const FigureBlock*>(b.get()) == nullptr) b->height(s);
        ahead.push_back(std::move(*u));
        return true;
    });
    const auto next_unit = [&read]() -> std::optional<Unit> {
        while (std::optional<Unit> u = read())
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
    const auto content_page = [s, page_h, &shared_footer](std::shared_ptr<const PagePlan> plan, int n, int total,
                                                         std::shared_ptr<BlocksAhead> ahead = nullptr) {
        Page page = deferred_page(s, page_h, [plan, n, total, shared_footer, s, page_h, ahead](bool pack) {
            return paint_content(*plan, n, total, *shared_footer, s, page_h, pack, ahead.get());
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
    // The first pages a reader sees, the cover and the first content page,
    // are painted ahead by the layout's helpers once they have no figure
    // left to draw: the cover whole, the page's blocks as soon as the page
    // is settled (its footer waits for the page count).  (A layout that
    // hands its pages out early leaves their painting to whoever takes
    // them.)
    std::shared_ptr<BlocksAhead> first_blocks;
    if (!early_page && first_pages_painted_ahead()) {
        first_blocks = std::make_shared<BlocksAhead>();
        finish_ahead([painting = cover.image.deferred_shared()] {
            if (painting && !painting_waits()) painting->page();
        });
    }
    if (early_page || progress || first_blocks)
        settled = [&](const PagePlan& plan) {
            ++settled_pages;
            if (first_blocks && settled_pages == 1)
                finish_ahead([first_blocks, plan = std::make_shared<const PagePlan>(plan), s, page_h] {
                    const std::lock_guard hold(first_blocks->mutex);
                    if (first_blocks->taken || painting_waits() || !program_draws_figures()) return;
                    first_blocks->page = paint_blocks(*plan, s, page_h);
                });
            if (early_page) {
                Page page = content_page(std::make_shared<const PagePlan>(plan), settled_pages, 0);
                early_page(page);
                handed.push_back(std::move(page));
            }
            if (progress) progress(settled_pages);
        };
    // (A first page handed out early is settled first; one that waits
    // for the page count waits for the whole pagination.)
    const std::vector<PagePlan> plans = paginate(s, cancelled, source, settled, page_h, static_cast<bool>(early_page));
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
        result.push_back(content_page(std::make_shared<const PagePlan>(plans[k]), n, total, n == 1 ? first_blocks : nullptr));
    }
    return result;
}

}  // namespace detail

}  // namespace ui_tk::paged_layout
