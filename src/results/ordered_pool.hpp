// Jobs run ahead of a consumer that takes their results in order, by a few
// helper threads: the PDF export's sheets and the Word export's pictures.
//
//     OrderedPool<Sheet> pool(count, [&](std::size_t k) { return make(k); },
//                             {.threads = 6, .ahead = 8, .cancelled = cancelled});
//     for (std::size_t k = 0; k < count; ++k) write(pool.take(k));
//
// Each helper takes the next job, runs it and hands its result over; at
// most `ahead` results wait for the consumer, so a long export holds a few
// results, not all.  A helper runs its jobs under a paged_layout::PaintStop
// that answers the pool's end or `cancelled`, so a page or a figure under
// way gives up at its next stop point; a job may also throw
// paged_layout::LayoutCancelled or ExportCancelled itself when it sees the
// stop.  The first error of a job ends the run and reaches the consumer;
// a cancellation ends it with ExportCancelled.  The helpers are joined
// when the pool goes.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "results/solution_export.hpp"
#include "ui_tk/paged_layout.hpp"

namespace results::solution_export::detail {

struct PoolOptions {
    int threads = 1;          // helpers, at least one, at most one per job
    std::size_t ahead = 1;    // results made but not yet taken, at most
    std::function<bool()> cancelled{};  // asked from any thread
    // Called on the consumer's thread while it waits for a result (every
    // 20 ms or so), to report the work the helpers do meanwhile.
    std::function<void()> waiting{};
    // Called on a helper's thread at each stop point of its job, once the
    // point is counted (ticks), to report the work as it goes.
    std::function<void()> ticked{};
};

template <typename Result>
class OrderedPool {
public:
    using Job = std::function<Result(std::size_t)>;

    OrderedPool(std::size_t count, Job job, PoolOptions options)
        : job_(std::move(job)), cancelled_(std::move(options.cancelled)), waiting_(std::move(options.waiting)),
          ticked_(std::move(options.ticked)),
          done_(count), ticks_(std::make_unique<std::atomic<std::int64_t>[]>(count)),
          ahead_(std::max<std::size_t>(1, options.ahead)) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, options.threads)), count);
        try {
            for (std::size_t k = 0; k < n; ++k) helpers_.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;
    ~OrderedPool() { stop(); }

    // The result of job k, waiting for it; results are taken in order.
    Result take(std::size_t k) {
        std::unique_lock hold(mutex_);
        while (!done_[k]) {
            if (error_) std::rethrow_exception(error_);
            // Ended without an error: a helper saw the cancellation.
            if (ended_ || is_cancelled()) throw ExportCancelled();
            // Woken by a finished job or an error; the deadline only lets
            // a cancellation be seen while a job runs, and the work so
            // far be reported.
            changed_.wait_for(hold, std::chrono::milliseconds(20));
            if (waiting_ && !done_[k]) {
                hold.unlock();
                waiting_();
                hold.lock();
            }
        }
        Result out = std::move(*done_[k]);
        done_[k].reset();
        taken_ = k + 1;
        changed_.notify_all();
        return out;
    }

    // The stop points job k's drawing has passed so far (any thread): how
    // far a long figure has got.
    std::int64_t ticks(std::size_t k) const { return ticks_[k].load(std::memory_order_relaxed); }

private:
    bool is_cancelled() const { return cancelled_ && cancelled_(); }
    bool stopped() const { return stopping_.load() || is_cancelled(); }

    void work() {
        std::size_t k = 0;
        const ui_tk::paged_layout::PaintStop paint_stop([this, &k] {
            ticks_[k].fetch_add(1, std::memory_order_relaxed);
            if (ticked_) ticked_();
            return stopped();
        });
        for (;;) {
            {
                std::unique_lock hold(mutex_);
                changed_.wait(hold, [this] { return ended_ || next_ >= done_.size() || next_ < taken_ + ahead_; });
                if (ended_ || next_ >= done_.size()) return;
                k = next_++;
            }
            try {
                if (stopped()) throw ExportCancelled();
                Result result = job_(k);
                std::lock_guard hold(mutex_);
                done_[k] = std::move(result);
                changed_.notify_all();
            } catch (const ExportCancelled&) {
                end(nullptr);
                return;
            } catch (const ui_tk::paged_layout::LayoutCancelled&) {
                // Stopped by the cancellation, which the consumer sees itself.
                end(nullptr);
                return;
            } catch (...) {
                end(std::current_exception());
                return;
            }
        }
    }

    void end(std::exception_ptr error) {
        std::lock_guard hold(mutex_);
        if (error && !error_) error_ = std::move(error);
        ended_ = true;
        changed_.notify_all();
    }

    void stop() {
        stopping_.store(true);
        end(nullptr);
        for (std::thread& t : helpers_) {
            if (t.joinable()) t.join();
        }
    }

    const Job job_;
    const std::function<bool()> cancelled_;
    const std::function<void()> waiting_;
    const std::function<void()> ticked_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<Result>> done_;  // guarded by mutex_
    std::unique_ptr<std::atomic<std::int64_t>[]> ticks_;  // one for each job
    std::size_t next_ = 0;                     // the next job a helper takes
    std::size_t taken_ = 0;                    // results the consumer has taken
    const std::size_t ahead_;
    bool ended_ = false;
    std::atomic<bool> stopping_{false};  // read by the helpers' paintings
    std::exception_ptr error_;
    std::vector<std::thread> helpers_;
};

}  // namespace results::solution_export::detail
