// The cancel token: checks answer to the token installed on their thread
// (none: no effect), scopes nest, the extra condition counts, and the
// runs of core::parallel::split answer to the token of the thread that
// split, whichever thread makes them.
#include "core/cancel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/parallel.hpp"

namespace cc = core::cancel;

namespace {

bool check_throws() {
    try {
        cc::check();
        return false;
    } catch (const core::Cancelled&) {
        return true;
    }
}

}  // namespace

TEST(CancelToken, ChecksAnswerToTheInstalledToken) {
    // No token: nothing stops, nothing is counted anywhere.
    EXPECT_FALSE(check_throws());
    EXPECT_FALSE(cc::requested());

    cc::Token outer;
    cc::Token inner;
    {
        const cc::Scope a(outer);
        EXPECT_FALSE(check_throws());
        inner.cancel();
        EXPECT_FALSE(check_throws()) << "another token's cancel does not reach this work";
        {
            const cc::Scope b(inner);
            EXPECT_TRUE(check_throws());
            EXPECT_TRUE(cc::requested());
        }
        // The outer token is back, and still live.
        EXPECT_FALSE(check_throws());
        const cc::Token copy = outer;
        copy.cancel();
        EXPECT_TRUE(outer.cancelled()) << "copies share one state";
        EXPECT_TRUE(check_throws());
        EXPECT_TRUE(check_throws()) << "a cancel stays";
    }
    EXPECT_FALSE(check_throws());
    EXPECT_EQ(outer.checks(), 5u) << "the inner scope's checks count for the inner token";
}

TEST(CancelToken, ExtraConditionStopsTheWork) {
    cc::Token token;
    int asked = 0;
    token.also_when([&asked] { return ++asked >= 3; });
    const cc::Scope scope(token);
    EXPECT_FALSE(check_throws());
    EXPECT_FALSE(check_throws());
    EXPECT_TRUE(check_throws());
    EXPECT_FALSE(token.cancelled()) << "the condition is asked, not written into the token";
}

TEST(CancelToken, StageReachesAnotherThread) {
    cc::Token token;
    EXPECT_EQ(token.stage_text(), nullptr);
    std::thread worker([token] {
        const cc::Scope scope(token);
        cc::stage("Counting");
    });
    worker.join();
    EXPECT_STREQ(token.stage_text(), "Counting");
    // Without a token nothing is kept.
    cc::stage("Nowhere");
    EXPECT_STREQ(token.stage_text(), "Counting");
}

// A split's runs, on the shared workers, stop once the splitting thread's
// token is cancelled from a third thread; without a token they run on.
TEST(CancelToken, SplitRunsAnswerToTheCallersToken) {
    const std::size_t workers = 4;
    std::atomic<int> started{0};
    const auto runs = [&](std::size_t) {
        ++started;
        // Runs until cancelled, checking at every turn.
        for (;;) {
            cc::check();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    cc::Token token;
    std::thread canceller([&] {
        while (started.load() < 1) std::this_thread::yield();
        token.cancel();
    });
    bool stopped = false;
    {
        const cc::Scope scope(token);
        try {
            core::parallel::split(workers, runs);
        } catch (const core::Cancelled&) {
            stopped = true;
        }
    }
    canceller.join();
    EXPECT_TRUE(stopped);
    // Every run began (and each stopped at a check), wherever it was made.
    EXPECT_EQ(started.load(), static_cast<int>(workers));

    // With no token at the caller, a worker's check does nothing even when
    // that worker last served a cancelled split.
    std::vector<int> made(workers, 0);
    core::parallel::split(workers, [&](std::size_t w) {
        cc::check();
        made[w] = 1;
    });
    EXPECT_EQ(made, std::vector<int>(workers, 1));
}
