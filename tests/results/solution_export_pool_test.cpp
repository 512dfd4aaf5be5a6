// The helpers that make an export's sheets and pictures ahead of its
// writer: results come in order, only a few wait, an error or a Cancel
// ends the run, and a long figure being drawn hears the Cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "results/ordered_pool.hpp"
#include "results/solution_export.hpp"
#include "results_test_support.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/paged_layout.hpp"

namespace {

namespace se = results::solution_export;
namespace pl = ui_tk::paged_layout;
using platform::gfx::RgbImage;
using Clock = std::chrono::steady_clock;

// Waits for `done` to hold, at most ten seconds; whether it held.
template <typename Done>
bool wait_for(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Results come in job order though later jobs finish first, and a helper
// starts a job only while fewer than `ahead` results wait untaken: the
// taker lets the helpers run as far ahead as they will before each take.
TEST(ExportPool, ResultsInOrderWithABoundedLookAhead) {
    constexpr std::size_t COUNT = 40, AHEAD = 3;
    std::atomic<std::size_t> taken{0}, started{0}, finished{0};
    std::atomic<bool> overran{false};
    se::detail::OrderedPool<std::string> pool(
        COUNT,
        [&](std::size_t k) {
            // `taken` lags the pool's own count by at most the take under way.
            if (k >= taken.load() + AHEAD + 1) overran = true;
            started.fetch_add(1);
            // Job 0 ends only after job 1 and job 2: out of order.
            if (k == 0) wait_for([&] { return finished.load() >= 2; });
            finished.fetch_add(1);
            return "job " + std::to_string(k);
        },
        {3, AHEAD, {}});
    for (std::size_t k = 0; k < COUNT; ++k) {
        ASSERT_TRUE(wait_for([&] { return started.load() >= std::min(COUNT, k + AHEAD); }));
        EXPECT_EQ(pool.take(k), "job " + std::to_string(k));
        taken.store(k + 1);
    }
    EXPECT_FALSE(overran.load()) << "a helper ran more than " << AHEAD << " results ahead of the taker";
    EXPECT_EQ(started.load(), COUNT);
}

// How a run ends early: the first error of a job reaches the taker as it
// was thrown; a Cancel (asked by the pool, or heard by a job that gives up
// with the painting's own stop) reaches it as ExportCancelled.  Either way
// the helpers stop taking jobs and are joined.
TEST(ExportPool, AnErrorOrACancelEndsTheRun) {
    struct Case {
        const char* name;
        bool cancel;              // the run is cancelled once job 3 starts
        bool job_throws_stop;     // job 3 gives up as a stopped painting does
    };
    const Case cases[] = {
        {"error", false, false},
        {"cancel asked by the pool", true, false},
        {"cancel heard by the painting", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t COUNT = 200;
        std::atomic<bool> cancel{false};
        std::atomic<std::size_t> ran{0};
        bool threw_runtime = false, threw_cancelled = false;
        {
            se::detail::OrderedPool<int> pool(
                COUNT,
                [&](std::size_t k) {
                    ran.fetch_add(1);
                    if (k != 3) return static_cast<int>(k);
                    if (!c.cancel) throw std::runtime_error("job 3 failed");
                    cancel = true;
                    if (c.job_throws_stop) {
                        // A long painting under the helper's stop hears it.
                        EXPECT_TRUE(wait_for([] { return pl::PaintStop::requested(); }));
                        throw pl::LayoutCancelled();
                    }
                    return 3;
                },
                {4, 8, [&] { return cancel.load(); }});
            try {
                for (std::size_t k = 0; k < COUNT; ++k) pool.take(k);
            } catch (const std::runtime_error& e) {
                threw_runtime = true;
                EXPECT_STREQ(e.what(), "job 3 failed");
            } catch (const se::ExportCancelled&) {
                threw_cancelled = true;
            }
        }
        EXPECT_EQ(threw_runtime, !c.cancel);
        EXPECT_EQ(threw_cancelled, c.cancel);
        // The run ended within the look-ahead of job 3, not at the last job.
        EXPECT_LE(ran.load(), 3u + 8u + 4u);
    }
}

// A Cancel while a helper draws a long figure of the Word export: the
// stand-in figure keeps drawing until its painting is told to stop, as
// the figure renderer does between its passes and labels.  The export ends
// cancelled, the figure was told to stop (not left to its deadline) and no
// file is left.
TEST(DocxExportCancel, ALongFigureHearsTheCancel) {
    results_test::PrivateFolders folders;
    const auto model = test_support::storey_frame(2, 2, 3.5, 6.0, 8.0, 15.0);
    const auto doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);
    std::atomic<bool> cancel{false};
    std::atomic<int> stopped{0}, unheard{0};
    pl::set_figure_renderer([&](const core::Value&, int w, int h, double s, const std::vector<std::string>&) {
        cancel = true;
        if (wait_for([] { return pl::PaintStop::requested(); })) {
            stopped.fetch_add(1);
            throw pl::LayoutCancelled();
        }
        unheard.fetch_add(1);
        return RgbImage(std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s)));
    });
    se::PdfExportControl control;
    control.threads = 3;
    control.cancelled = [&] { return cancel.load(); };
    const auto file = folders / "frame.docx";
    EXPECT_THROW(se::export_docx(doc, file, std::nullopt, control), se::ExportCancelled);
    pl::set_figure_renderer({});
    EXPECT_GE(stopped.load(), 1);
    EXPECT_EQ(unheard.load(), 0);
    std::size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(folders.path())) left += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(left, 0u);
}

}  // namespace
