#include "core/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using core::parallel::split;

// Every run made once, whether the calling thread makes run 0 first or
// does `beside` meanwhile, and the caller's run 0 is its own.
TEST(ParallelSplit, EveryRunOnceAndRunZeroOnTheCallerFirst) {
    for (const bool caller_first : {true, false}) {
        for (const std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{8},
                                          std::size_t{23}}) {
            SCOPED_TRACE(workers);
            std::vector<std::atomic<int>> made(workers);
            std::thread::id zero;
            bool beside_done = false;
            split(
                workers,
                [&](std::size_t w) {
                    if (w == 0) zero = std::this_thread::get_id();
                    made[w].fetch_add(1);
                },
                [&] { beside_done = true; }, caller_first);
            EXPECT_TRUE(beside_done);
            for (std::size_t w = 0; w < workers; ++w) EXPECT_EQ(made[w].load(), 1) << w;
            if (caller_first && workers > 0) {
                EXPECT_EQ(zero, std::this_thread::get_id());
            }
        }
    }
}

// A split inside a run, and splits from several threads at once, each
// make all their runs (the shared workers serve one split at a time).
TEST(ParallelSplit, NestedAndSimultaneousSplitsFinish) {
    constexpr std::size_t kOuter = 8;
    constexpr std::size_t kInner = 6;
    std::atomic<int> inner_runs{0};
    split(kOuter, [&](std::size_t) { split(kInner, [&](std::size_t) { inner_runs.fetch_add(1); }); });
    EXPECT_EQ(inner_runs.load(), static_cast<int>(kOuter * kInner));

    std::atomic<int> runs{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) split(8, [&](std::size_t) { runs.fetch_add(1); });
        });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(runs.load(), 4 * 50 * 8);
}

// An error of `beside` goes on only after every run is made, so the runs
// never outlive what they write to.
TEST(ParallelSplit, BesideErrorWaitsForTheRuns) {
    std::vector<std::atomic<int>> made(8);
    EXPECT_THROW(split(
                     8,
                     [&](std::size_t w) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(w == 7 ? 30 : 1));
                         made[w].store(1);
                     },
                     [] { throw std::runtime_error("beside"); }, false),
                 std::runtime_error);
    for (std::size_t w = 0; w < made.size(); ++w) EXPECT_EQ(made[w].load(), 1) << w;
}

}  // namespace
