#include "solution/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using solution::parallel::in_order;
using solution::parallel::kItemsPerWorker;
using solution::parallel::kSharedFrom;

// Lists shorter than the threshold, at it, and long enough to be cut into
// the most runs: every item once, in its place.
TEST(ParallelInOrder, EveryItemOnceInItsPlace) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, kSharedFrom - 1, kSharedFrom,
                                kSharedFrom + 1, std::size_t{5003}}) {
        SCOPED_TRACE(n);
        // Move-only results: nothing is copied on the way.
        const std::vector<std::unique_ptr<std::size_t>> out =
            in_order(n, [](std::size_t k) { return std::make_unique<std::size_t>(3 * k + 1); });
        ASSERT_EQ(out.size(), n);
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(*out[k], 3 * k + 1) << k;
    }
}

// The error passed on is the one a plain loop meets first, whichever run
// the failing items fall in.
TEST(ParallelInOrder, FirstFailingItemsErrorIsPassedOn) {
    struct Case {
        std::size_t n;
        std::vector<std::size_t> failing;
    };
    const Case cases[] = {
        {10, {4, 7}},            // a short list, on the calling thread
        {4000, {3999, 2500}},    // both in late runs
        {4000, {100, 3000}},     // the first run and a late one
        {4000, {2100, 2101}},    // two neighbours in one run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const std::set<std::size_t> failing(c.failing.begin(), c.failing.end());
        try {
            (void)in_order(c.n, [&](std::size_t k) {
                if (failing.contains(k)) throw std::runtime_error("item " + std::to_string(k));
                return k;
            });
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "item " + std::to_string(*failing.begin()));
        }
    }
}

// A long list is shared out: more than one thread makes its items.  The
// calling thread makes any run no worker has begun yet, so its first item
// holds it until another thread has made one (a deadline far beyond any
// wake-up: without workers the test fails then).
TEST(ParallelInOrder, LongListIsSharedOut) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> other_made_one{false};
    bool held = false;
    const std::vector<std::thread::id> ids = in_order(20 * kItemsPerWorker, [&](std::size_t) {
        const std::thread::id me = std::this_thread::get_id();
        if (me != caller) {
            other_made_one.store(true);
        } else if (!held) {
            held = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!other_made_one.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return me;
    });
    const std::set<std::thread::id> distinct(ids.begin(), ids.end());
    EXPECT_GT(distinct.size(), 1u);
    EXPECT_TRUE(distinct.contains(caller));
}

}  // namespace
