#include "core/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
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

// Waits for `flag` with a deadline far beyond any wake-up of a thread.
bool wait_for(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// What the runs of one throwing split share.
struct Throwing {
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> caller_made{false};  // the calling thread has made a run
    std::atomic<bool> worker_threw{false};
    std::atomic<int> ended{0};
    std::vector<std::atomic<int>> begun;
    std::mutex mutex;
    std::set<std::size_t> threw;  // the runs that threw, under `mutex`
    explicit Throwing(std::size_t runs) : begun(runs) {}
    bool on_caller() const { return std::this_thread::get_id() == caller; }
    [[noreturn]] void fail(std::size_t w) {
        {
            std::lock_guard lock(mutex);
            threw.insert(w);
        }
        throw std::runtime_error("run " + std::to_string(w));
    }
};

// A split after a throwing one: every run once, shared out to other
// threads (the calling thread holds its run 0 until another thread has
// made a run).
void expect_a_normal_split() {
    constexpr std::size_t kRuns = 16;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> made(kRuns);
    std::atomic<bool> other{false};
    std::atomic<bool> other_in_time{true};
    split(kRuns, [&](std::size_t w) {
        if (std::this_thread::get_id() != caller) {
            other.store(true);
        } else if (w == 0) {
            other_in_time.store(wait_for(other));
        }
        made[w].fetch_add(1);
    });
    for (std::size_t w = 0; w < kRuns; ++w) EXPECT_EQ(made[w].load(), 1) << w;
    EXPECT_TRUE(other_in_time.load()) << "no other thread made a run";
}

// Runs that throw, on the calling thread or on workers: the split ends
// only after every run has ended and then throws the error of the
// lowest-numbered run that threw (or that of `beside`); nothing ends the
// process, and the next split is served as before.
TEST(ParallelSplit, ThrowingRunsEndTheSplitAfterEveryRun) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no worker threads";
    constexpr std::size_t kRuns = 16;  // more than the shared workers
    struct Case {
        const char* name;
        bool caller_first;
        std::function<void(Throwing&, std::size_t)> body;
        bool beside_throws;
        bool beside_called;
        const char* expected;  // nullptr: that of the lowest run that threw
    };
    const Case cases[] = {
        // The workers hold their runs until the calling thread has made
        // one, so it takes runs inside the finish; those throw.
        {"a run on the caller inside the finish", false,
         [](Throwing& t, std::size_t w) {
             if (t.on_caller()) {
                 t.caller_made.store(true);
                 t.fail(w);
             }
             EXPECT_TRUE(wait_for(t.caller_made));
         },
         false, true, nullptr},
        // Every run off the calling thread throws; run 0 on the caller
        // waits until one has.
        {"a run on a worker", true,
         [](Throwing& t, std::size_t w) {
             if (!t.on_caller()) {
                 t.worker_threw.store(true);
                 t.fail(w);
             }
             if (w == 0) {
                 EXPECT_TRUE(wait_for(t.worker_threw));
             }
         },
         false, true, nullptr},
        {"several runs", true,
         [](Throwing& t, std::size_t w) {
             if (w % 3 == 2) t.fail(w);
         },
         false, true, "run 2"},
        {"run 0 on the caller, before beside", true,
         [](Throwing& t, std::size_t w) {
             if (w == 0 || w % 4 == 3) t.fail(w);
         },
         false, false, "run 0"},
        {"beside, and a run too", false,
         [](Throwing& t, std::size_t w) {
             if (w == 5) t.fail(w);
         },
         true, true, "beside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Throwing t(kRuns);
        bool beside_called = false;
        std::string error;
        int ended_at_error = -1;
        try {
            split(
                kRuns,
                [&](std::size_t w) {
                    t.begun[w].fetch_add(1);
                    struct End {
                        std::atomic<int>& ended;
                        ~End() { ended.fetch_add(1); }
                    } end{t.ended};
                    c.body(t, w);
                },
                [&] {
                    beside_called = true;
                    if (c.beside_throws) throw std::runtime_error("beside");
                },
                c.caller_first);
        } catch (const std::runtime_error& e) {
            ended_at_error = t.ended.load();
            error = e.what();
        }
        EXPECT_EQ(ended_at_error, static_cast<int>(kRuns)) << "every run ends before the error goes on";
        for (std::size_t w = 0; w < kRuns; ++w) EXPECT_EQ(t.begun[w].load(), 1) << w;
        EXPECT_EQ(beside_called, c.beside_called);
        if (c.expected) {
            EXPECT_EQ(error, c.expected);
        } else {
            ASSERT_FALSE(t.threw.empty());
            EXPECT_EQ(error, "run " + std::to_string(*t.threw.begin()));
        }
        expect_a_normal_split();
    }
}

}  // namespace

namespace {

// What release_later hands over is freed on another thread, in the order
// given, and the caller goes on before the freeing ends.
TEST(ParallelRelease, FreesOnAnotherThreadInOrderWithoutWaiting) {
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<bool> hold{true};
    const auto made = [&](int k) {
        return std::shared_ptr<const void>(new int(k), [&, k](const int* p) {
            while (k == 0 && hold.load()) std::this_thread::yield();  // the first one frees slowly
            const std::lock_guard lock(mutex);
            order.push_back(k);
            threads.insert(std::this_thread::get_id());
            delete p;
        });
    };
    for (int k = 0; k < 5; ++k) core::parallel::release_later(made(k));
    {
        const std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty());  // the caller did not wait for the first one
    }
    hold = false;
    core::parallel::release_pending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    core::parallel::release_later(nullptr);  // nothing to free
    core::parallel::release_pending();
}

}  // namespace

namespace {

// A list watched by ReleasedOnUnwind: freed on the release thread when an
// exception leaves its scope, kept as it is when the scope ends normally.
TEST(ParallelRelease, WatchedListFreedOffTheUnwindingThreadOnlyOnAnError) {
    std::mutex mutex;
    std::vector<std::thread::id> freed_on;
    const auto item = [&] {
        return std::shared_ptr<int>(new int(0), [&](const int* p) {
            const std::lock_guard lock(mutex);
            freed_on.push_back(std::this_thread::get_id());
            delete p;
        });
    };
    using List = std::vector<std::shared_ptr<int>>;

    List kept;
    {
        const core::parallel::ReleasedOnUnwind<List> watched(kept);
        kept.push_back(item());
    }
    core::parallel::release_pending();
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(freed_on.empty());

    List dropped;
    EXPECT_THROW(
        {
            const core::parallel::ReleasedOnUnwind<List> watched(dropped);
            for (int k = 0; k < 3; ++k) dropped.push_back(item());
            throw std::runtime_error("cancelled");
        },
        std::runtime_error);
    EXPECT_TRUE(dropped.empty());
    core::parallel::release_pending();
    const std::lock_guard lock(mutex);
    ASSERT_EQ(freed_on.size(), 3u);
    for (const std::thread::id id : freed_on) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
