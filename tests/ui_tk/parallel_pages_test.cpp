// Pages painted side by side: several threads painting the pages of one
// document at once paint them at the same time, and each page comes out
// as when one thread paints them all in order.  The document is the
// worked solution of a two-storey, two-bay frame (a figure on most pages).
#include "ui_tk/paged_layout.hpp"

#include "app/commands.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace {

sch::DocumentPtr frame_document() {
    static const sch::DocumentPtr doc = [] {
        const auto model = test_support::storey_frame(2, 2, 3.5, 6.0, 8.0, 15.0);
        const auto run = app::commands::run_analysis(model, "direct_stiffness");
        EXPECT_TRUE(run->ok) << run->message;
        return app::commands::build_solution(model, *run, "student");
    }();
    return doc;
}

const pl::LayoutOptions FIXED_FOOTER{.footer_left = "Quorvane", .footer_center = "", .page_numbers = true};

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
            auto image = ui_tk::figure_render::render(scene, w, h, s, highlights);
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
