// Pages painted on demand: `layout` finds the page breaks and draws
// nothing; a page is painted when first asked for, once, whichever thread
// asks, and comes out the same whatever was painted before it.  The
// document is the worked solution of a two-storey, two-bay frame, which
// has a figure on most pages (a free body per member).  Several threads
// painting the pages of one document at once paint them at the same time,
// each page as when one thread paints them all in order.
#include "ui_tk/paged_layout.hpp"

#include "app/commands.hpp"
#include "core/errors.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/sketch_block.hpp"
#include "ui_tk/figure_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

sch::DocumentPtr frame_document() {
    static const sch::DocumentPtr doc = [] {
        return test_support::worked_solution(test_support::storey_frame(2, 2, 3.5, 6.0, 8.0, 15.0));
    }();
    return doc;
}

const pl::LayoutOptions FIXED_FOOTER{.footer_left = "Quorvane", .footer_center = "", .page_numbers = true};

// Counts the figures drawn (the program's renderer does the drawing, as a
// page's figure: one that leaves no label out for room); an optional pause
// makes a drawing slow enough for threads to meet in it.
class CountingRenderer {
public:
    explicit CountingRenderer(std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        pl::set_figure_renderer([this, pause](const core::Value& scene, int w, int h, double s,
                                              const std::vector<std::string>& highlights) {
            calls.fetch_add(1);
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
            return ui_tk::figure_render::render(scene, w, h, s, highlights, {.document = true});
        });
    }
    ~CountingRenderer() { pl::set_figure_renderer({}); }
    CountingRenderer(const CountingRenderer&) = delete;
    CountingRenderer& operator=(const CountingRenderer&) = delete;
    std::atomic<int> calls{0};
};

int figures_on(const pl::Page& painted) {
    int n = 0;
    for (const pl::Region& r : painted.regions) n += r.kind == "figure" ? 1 : 0;
    return n;
}

void expect_same_regions(const std::vector<pl::Region>& a, const std::vector<pl::Region>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].bbox, b[i].bbox) << i;
        EXPECT_EQ(a[i].kind, b[i].kind) << i;
        EXPECT_EQ(a[i].highlights, b[i].highlights) << i;
        EXPECT_EQ(a[i].figure, b[i].figure) << i;
        EXPECT_EQ(a[i].section, b[i].section) << i;
    }
}

// The program's renderer, with the most figures drawn at one time kept.
// Until two drawings have met, a drawing waits (up to `wait`) for another
// to begin beside it: painters that may run side by side meet at once,
// painters held one at a time never do.
class OverlapRenderer {
public:
    explicit OverlapRenderer(std::chrono::milliseconds wait) {
        pl::set_figure_renderer([this, wait](const core::Value& scene, int w, int h, double s,
                                             const std::vector<std::string>& highlights) {
            const int now = drawing.fetch_add(1) + 1;
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            for (const auto until = std::chrono::steady_clock::now() + wait;
                 most.load() < 2 && std::chrono::steady_clock::now() < until;)
                std::this_thread::yield();
            auto image = ui_tk::figure_render::render(scene, w, h, s, highlights, {.document = true});
            drawing.fetch_sub(1);
            return image;
        });
    }
    ~OverlapRenderer() { pl::set_figure_renderer({}); }
    OverlapRenderer(const OverlapRenderer&) = delete;
    OverlapRenderer& operator=(const OverlapRenderer&) = delete;
    std::atomic<int> drawing{0};
    std::atomic<int> most{0};
};

// Every page of `pages` painted by `threads` threads taking the next page
// in turn; the painted pages in page order.
std::vector<std::shared_ptr<const pl::Page>> paint_all(const std::vector<pl::Page>& pages, int threads) {
    std::vector<std::shared_ptr<const pl::Page>> painted(pages.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k = next.fetch_add(1); k < pages.size(); k = next.fetch_add(1)) painted[k] = pages[k].painted();
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t) others.emplace_back(work);
    work();
    for (std::thread& t : others) t.join();
    return painted;
}

}  // namespace

TEST(LazyPages, NoFigureIsDrawnUntilItsPageIsAskedFor) {
    const auto doc = frame_document();
    CountingRenderer counter;
    const auto pages = pl::layout(doc, 1.0, FIXED_FOOTER);
    ASSERT_GE(pages.size(), 4u);
    EXPECT_EQ(counter.calls.load(), 0);
    for (const pl::Page& p : pages) {
        EXPECT_FALSE(p.is_painted());
        EXPECT_TRUE(p.regions.empty());
        EXPECT_EQ(p.image.memory_bytes(), 0u);
    }
    // The first content page shows the problem figure: painting it draws
    // exactly its own figures, and no other page gets painted.
    const auto first = pages[1].painted();
    EXPECT_TRUE(pages[1].is_painted());
    EXPECT_GE(figures_on(*first), 1);
    EXPECT_EQ(counter.calls.load(), figures_on(*first));
    for (std::size_t k = 0; k < pages.size(); ++k)
        EXPECT_EQ(pages[k].is_painted(), k == 1) << k;
    // Asked again (or decoded), the page is not painted again.
    const pl::Image pixels = pages[1].image.decode();
    EXPECT_EQ(pages[1].painted(), first);
    EXPECT_EQ(counter.calls.load(), figures_on(*first));
    EXPECT_TRUE(pixels.same_pixels(first->image.decode()));
    EXPECT_EQ(pages[1].image.memory_bytes(), first->image.memory_bytes());

    // Let go of, the page holds no pixels; asked for again it is painted
    // again, the same, while the old painting lives on with its holder.
    pages[1].unpaint();
    EXPECT_FALSE(pages[1].is_painted());
    EXPECT_EQ(pages[1].image.memory_bytes(), 0u);
    const auto again = pages[1].painted();
    EXPECT_NE(again, first);
    EXPECT_EQ(counter.calls.load(), 2 * figures_on(*first));
    EXPECT_TRUE(again->image.decode().same_pixels(pixels));
    expect_same_regions(again->regions, first->regions);
}

TEST(LazyPages, APageAloneIsPaintedAsWhenEveryPageIsPainted) {
    const auto doc = frame_document();
    const auto all = pl::layout(doc, 1.25, FIXED_FOOTER);
    std::vector<std::shared_ptr<const pl::Page>> painted;
    for (const pl::Page& p : all) painted.push_back(p.painted());

    const auto again = pl::layout(doc, 1.25, FIXED_FOOTER);
    ASSERT_EQ(again.size(), all.size());
    const std::size_t last = all.size() - 1;
    // Out of order: the last page, a middle one, then the cover.
    for (std::size_t k : {last, last / 2, std::size_t{0}}) {
        SCOPED_TRACE(k);
        const auto alone = again[k].painted();
        EXPECT_TRUE(alone->image.decode().same_pixels(painted[k]->image.decode()));
        expect_same_regions(alone->regions, painted[k]->regions);
        EXPECT_EQ(alone->sections, painted[k]->sections);
    }
    // The section keys and heading tops known before painting are those
    // the painted pages record.
    bool any = false;
    for (std::size_t k = 0; k < all.size(); ++k) {
        EXPECT_EQ(all[k].sections, painted[k]->sections) << k;
        std::vector<double> tops;
        for (const pl::Region& r : painted[k]->regions)
            if (r.kind == "section") tops.push_back(r.bbox[1]);
        EXPECT_EQ(all[k].section_tops, tops) << k;
        any = any || !tops.empty();
    }
    EXPECT_TRUE(any);
}

// A page painted once for its pixels (an export's sheet) is painted as it
// is when kept, its image left a raster, and is not kept; a page painted
// already, or not from a layout, has none.  The raster handed back is the
// next page's on this thread, painted white again first.
TEST(LazyPages, APagePaintedOnceIsTheKeptPaintingAndIsNotKept) {
    const auto doc = frame_document();
    const auto pages = pl::layout(doc, 1.0, FIXED_FOOTER);
    ASSERT_GE(pages.size(), 4u);
    std::optional<pl::Page> once;
    {
        CountingRenderer counter;
        once = pages[1].paint_once();
        ASSERT_TRUE(once.has_value());
        EXPECT_FALSE(once->image.packed());
        EXPECT_GE(figures_on(*once), 1);
        EXPECT_EQ(counter.calls.load(), figures_on(*once));
    }
    EXPECT_FALSE(pages[1].is_painted());
    const auto kept = pages[1].painted();
    EXPECT_TRUE(once->image.decode().same_pixels(kept->image.decode()));
    expect_same_regions(once->regions, kept->regions);
    EXPECT_EQ(once->sections, kept->sections);
    EXPECT_FALSE(pages[1].paint_once().has_value());
    const pl::Page plain{pl::Image(8, 8)};
    EXPECT_FALSE(plain.paint_once().has_value());

    // Page 1's raster goes to page 2, painted here and on a thread of its
    // own (a new raster) alike.
    pl::detail::recycle_raster(std::move(once->image.raster()));
    const auto second = pages[2].paint_once();
    ASSERT_TRUE(second.has_value());
    std::shared_ptr<const pl::Page> alone;
    std::thread([&] { alone = pl::layout(doc, 1.0, FIXED_FOOTER)[2].painted(); }).join();
    EXPECT_TRUE(second->image.decode().same_pixels(alone->image.decode()));
}

TEST(LazyPages, APageAskedForByTwoThreadsAtOnceIsPaintedOnce) {
    const auto doc = frame_document();
    CountingRenderer counter(std::chrono::milliseconds(40));
    const auto pages = pl::layout(doc, 1.0, FIXED_FOOTER);
    std::atomic<int> ready{0};
    std::shared_ptr<const pl::Page> seen[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 4) std::this_thread::yield();
            seen[t] = pages[1].painted();
        });
    for (auto& t : threads) t.join();
    for (const auto& p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(counter.calls.load(), figures_on(*seen[0]));
    EXPECT_GE(counter.calls.load(), 1);
}

TEST(LazyPages, APageAskedForFirstGoesAheadOfPagesQueuedOnAnotherThread) {
    // Another thread paints every page over and over, as an export does;
    // a page asked for under PaintFirst waits for the page under way over
    // there at most (and one more that began as it asked), not for the
    // other thread's queue.  Figures take a few milliseconds each.
    const auto doc = frame_document();
    CountingRenderer slow(std::chrono::milliseconds(3));
    const auto pages = pl::layout(doc, 1.0, FIXED_FOOTER);
    ASSERT_GE(pages.size(), 6u);
    std::atomic<int> queued_done{0};
    std::atomic<bool> end{false};
    std::thread queue([&] {
        while (!end.load())
            for (std::size_t k = 0; k < pages.size() && !end.load(); ++k) {
                (void)pages[k].painted();
                pages[k].unpaint();
                queued_done.fetch_add(1);
            }
    });
    while (queued_done.load() < 1) std::this_thread::yield();
    const pl::PaintFirst asked_for;
    // The queued pages painted while each page asked for was painted.  A
    // busy machine may hold this thread back between two of its steps
    // while the other runs on, so the typical ask is judged (the median),
    // and no ask waits for the whole queue.
    std::vector<int> passed;
    for (std::size_t k = 1; k < pages.size(); k += 2) {
        const int before = queued_done.load();
        (void)pages[k].painted();
        passed.push_back(queued_done.load() - before);
        // Let go of, so the other thread paints it again in its turn.
        pages[k].unpaint();
    }
    end.store(true);
    queue.join();
    std::sort(passed.begin(), passed.end());
    EXPECT_LE(passed[passed.size() / 2], 2) << ::testing::PrintToString(passed);
    EXPECT_LT(passed.back(), static_cast<int>(pages.size())) << ::testing::PrintToString(passed);
    // Every page painted whichever thread painted it first.
    for (const pl::Page& p : pages) p.unpaint();
    for (const pl::Page& p : pages) EXPECT_FALSE(p.painted()->image.decode().same_pixels(pl::Image(1, 1)));
}

TEST(LazyPages, AFailingBlockFailsItsPaintingAndItIsTriedAgain) {
    class Breaks : public pl::Block {
    public:
        explicit Breaks(int* left) : left(left) {}
        double height(double s) const override { return 10 * s; }
        void draw(pl::Page& page, double x, double y, double, const pl::DrawContext*) const override {
            if ((*left)-- > 0) throw core::ValueError("no ink");
            page.regions.push_back(pl::Region{{x, y, x + 1, y + 1}, "equation"});
        }
        int* left;
    };
    int failures = 1;
    const auto pages = pl::detail::layout_with(frame_document(), 1.0, FIXED_FOOTER, [&] {
        std::vector<pl::Unit> units(1);
        units[0].push_back(std::make_unique<Breaks>(&failures));
        return units;
    });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_THROW(pages[1].painted(), core::ValueError);
    EXPECT_FALSE(pages[1].is_painted());
    // The lock is free again, and the next request paints the page.
    std::thread other([] {
        EXPECT_TRUE(pl::RENDER_LOCK.try_lock());
        pl::RENDER_LOCK.unlock();
    });
    other.join();
    EXPECT_EQ(pages[1].painted()->regions.size(), 1u);
}

using paged_layout_test::Sketch;

TEST(LazyPages, APaintingAskedToStopEndsAtTheNextBlockAndIsPaintedWholeLater) {
    constexpr int SKETCHES = 6;
    const auto pages = pl::detail::layout_with(frame_document(), 1.0, FIXED_FOOTER, [] {
        std::vector<pl::Unit> units(1);
        for (int k = 0; k < SKETCHES; ++k) units[0].push_back(std::make_unique<Sketch>());
        return units;
    });
    ASSERT_EQ(pages.size(), 2u);
    const pl::Page& page = pages[1];
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    // Each sketch drawn asks for the stop.
    pl::set_figure_renderer([&](const core::Value&, int w, int h, double s, const std::vector<std::string>&) {
        calls.fetch_add(1);
        stop.store(true);
        return pl::Image(static_cast<int>(w * s), static_cast<int>(h * s));
    });
    struct Case {
        const char* name;
        bool outer_stops;  // the enclosing PaintStop asks, else the inner one
    };
    for (const Case c : {Case{"asked by the innermost", false}, Case{"asked by an enclosing one", true}}) {
        SCOPED_TRACE(c.name);
        calls.store(0);
        stop.store(false);
        {
            const pl::PaintStop outer([&] { return c.outer_stops && stop.load(); });
            const pl::PaintStop inner([&] { return !c.outer_stops && stop.load(); });
            EXPECT_THROW(page.painted(), pl::LayoutCancelled);
        }
        EXPECT_EQ(calls.load(), 1);
        EXPECT_FALSE(page.is_painted());
        // Without a PaintStop the same page is painted whole.
        EXPECT_EQ(figures_on(*page.painted()), SKETCHES);
        EXPECT_EQ(calls.load(), 1 + SKETCHES);
        page.unpaint();
    }
    // A PaintStop of another thread does not stop this one's painting.
    std::atomic<bool> held{false}, release{false};
    std::thread other([&] {
        const pl::PaintStop always([] { return true; });
        held.store(true);
        while (!release.load()) std::this_thread::yield();
    });
    while (!held.load()) std::this_thread::yield();
    EXPECT_EQ(figures_on(*page.painted()), SKETCHES);
    release.store(true);
    other.join();
    pl::set_figure_renderer({});
}

TEST(ParallelPages, ThreadsPaintTheirPagesAtTheSameTimeAndEachAsOneThreadDoes) {
    const auto doc = frame_document();
    const auto alone = pl::layout(doc, 1.0, FIXED_FOOTER);
    ASSERT_GE(alone.size(), 6u);
    const auto one_by_one = paint_all(alone, 1);

    OverlapRenderer overlap(std::chrono::milliseconds(2000));
    const auto shared = pl::layout(doc, 1.0, FIXED_FOOTER);
    ASSERT_EQ(shared.size(), alone.size());
    const auto side_by_side = paint_all(shared, 4);
    // Figures of different pages were drawn at once.
    EXPECT_GE(overlap.most.load(), 2);
    for (std::size_t k = 0; k < alone.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(side_by_side[k]);
        EXPECT_TRUE(side_by_side[k]->image.decode().same_pixels(one_by_one[k]->image.decode()));
        ASSERT_EQ(side_by_side[k]->regions.size(), one_by_one[k]->regions.size());
        for (std::size_t r = 0; r < one_by_one[k]->regions.size(); ++r) {
            EXPECT_EQ(side_by_side[k]->regions[r].bbox, one_by_one[k]->regions[r].bbox);
            EXPECT_EQ(side_by_side[k]->regions[r].kind, one_by_one[k]->regions[r].kind);
        }
    }
}

TEST(ParallelPages, APageAskedForOnSeveralThreadsIsPaintedOnceAndSharedWhileOthersArePainted) {
    const auto doc = frame_document();
    OverlapRenderer overlap(std::chrono::milliseconds(2000));
    const auto pages = pl::layout(doc, 1.0, FIXED_FOOTER);
    ASSERT_GE(pages.size(), 4u);
    std::vector<std::shared_ptr<const pl::Page>> got(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            // Half the threads ask for page 1, the others each for a page of their own first.
            if (t % 2 == 1) (void)pages[2 + t / 2 % (pages.size() - 2)].painted();
            got[t] = pages[1].painted();
        });
    for (std::thread& t : threads) t.join();
    for (const auto& page : got) EXPECT_EQ(page, got[0]);
}
