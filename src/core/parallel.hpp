// Work over a list of items cut into runs of consecutive items, the runs
// made at once on the calling thread and shared worker threads.  The
// callers (member loads and member fields of the analysis, the per-member
// parts of a worked solution and its freeing) read only data that nothing
// changes meanwhile and write only their own items' slots, so the outcome
// is that of one loop over the items, whatever the thread count.
//
//   const std::size_t workers = core::parallel::workers_for(n, 512, 256);
//   core::parallel::split(workers, [&](std::size_t w) {
//       const auto [lo, hi] = core::parallel::bounds(n, workers, w);
//       for (std::size_t k = lo; k < hi; ++k) slots[k] = make(k);  // catches its own errors
//   });
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/cancel.hpp"

namespace core::parallel {

inline constexpr unsigned MAX_WORKERS = 8;

// The number of runs for n items: one below `from` items, otherwise as many
// as the machine has cores (at most MAX_WORKERS), each of at least
// `per_worker` items.
inline std::size_t workers_for(std::size_t n, std::size_t from, std::size_t per_worker) {
    if (n < from) return 1;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min<std::size_t>(std::min(hardware, MAX_WORKERS), n / per_worker));
}

// The items [lo, hi) of run w of `workers` over n items.
inline std::pair<std::size_t, std::size_t> bounds(std::size_t n, std::size_t workers, std::size_t w) {
    return {(n * w) / workers, (n * (w + 1)) / workers};
}

namespace detail {

// One split's runs [first, last) of a type-erased `run`, offered to the
// shared worker threads (started on first use and kept for the life of the
// process, as starting a thread costs far more than waking one).  While
// another split holds the shared workers (a split from two threads at once,
// or one inside a run), the runs get threads of their own instead.  Any
// run no thread has taken is made by the calling thread in `finish`, which
// returns when every run is done; so is a run whose thread cannot be
// started.  A run that throws is caught on the thread that made it; the
// error of the lowest-numbered such run is kept for `finish`.
class Batch {
public:
    using Call = void (*)(const void* run, std::size_t w);
    Batch(Call call, const void* run, std::size_t first, std::size_t last);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { wait(); }

    // Makes the runs not yet taken, waits for the others and for every
    // worker to let go of the batch, then throws the kept error, if any.
    void finish();
    // Takes and makes runs until none is left.
    void help() noexcept;
    // Makes run w here, keeping its error as a worker would; false when
    // it threw.
    bool make(std::size_t w) noexcept;

private:
    // finish() without the error: the batch is no longer touched by any
    // other thread when it returns.
    void wait() noexcept;
    void keep(std::size_t w, std::exception_ptr error) noexcept;

    Call call_;
    const void* run_;
    std::atomic<std::size_t> next_;
    std::size_t last_;
    bool pooled_ = false;
    bool waited_ = false;
    std::vector<std::thread> own_;
    std::mutex error_mutex_;
    std::exception_ptr error_;  // of run error_run_, guarded by error_mutex_
    std::size_t error_run_ = 0;
};

}  // namespace detail

// Calls run(w) for every w in [0, workers), then `beside()` on the calling
// thread, and returns when all are done.  With `caller_runs_first` the
// calling thread makes run 0 itself before `beside()`; the other runs go to
// worker threads, and any that none has begun by the time `beside()`
// returns is made on the calling thread.  Without it `beside()` comes
// first and every run is left to the workers meanwhile.
//
// Every run sees the cancel token of the calling thread (core/cancel.hpp),
// so the checks inside a run answer to the work that split it.
//
// A run that throws does not stop the others.  Once every run has ended
// (and no worker holds the split any more) the error of the
// lowest-numbered run that threw goes on, as in a plain loop over the
// runs; `beside` is left out when run 0 on the calling thread threw.
// Should `beside` throw, its error goes on, again only after every run has
// ended.  Either way the workers serve the next split as before.
template <typename Run, typename Beside>
void split(std::size_t workers, const Run& run, const Beside& beside, bool caller_runs_first = true) {
    const std::size_t first = caller_runs_first ? 1 : 0;
    // Each run sees the calling thread's cancel token, whichever thread makes it.
    struct Carried {
        const Run* run;
        cancel::detail::State* token;
    };
    const Carried carried{&run, cancel::current_state()};
    const auto call = [](const void* r, std::size_t w) {
        const Carried& c = *static_cast<const Carried*>(r);
        const cancel::Scope scope(c.token);
        (*c.run)(w);
    };
    detail::Batch batch(call, &carried, std::min(first, workers), workers);
    const bool zero_made = !(caller_runs_first && workers > 0) || batch.make(0);
    if (zero_made) beside();
    batch.finish();
}

template <typename Run>
void split(std::size_t workers, const Run& run) {
    split(workers, run, [] {});
}

// Lets go of `held` on a thread kept for that, so that the caller does not
// wait while a large result is freed: a cancelled run's worker ends at
// once.  What is handed over is freed in the order given; a thread that
// cannot be started or a full memory frees it here instead.  At exit the
// thread frees what is left, then ends.  Only for objects whose freeing
// needs nothing but memory (no other thread's work, no shared workers).
void release_later(std::shared_ptr<const void> held) noexcept;
// Returns when everything handed to release_later before the call is
// freed.
void release_pending();

// A value of T made once and handed to release_later when its holder goes
// out of scope, whether the scope ends or an exception (a cancel) leaves it:
//
//     const core::parallel::FreedLater<Record> held(Record::from_value(v));
//     const Record& rec = *held;
template <typename T>
class FreedLater {
public:
    explicit FreedLater(T value) : held_(std::make_shared<const T>(std::move(value))) {}
    ~FreedLater() { release_later(std::move(held_)); }
    FreedLater(const FreedLater&) = delete;
    FreedLater& operator=(const FreedLater&) = delete;
    const T& operator*() const noexcept { return *held_; }
    const T* operator->() const noexcept { return held_.get(); }

private:
    std::shared_ptr<const T> held_;
};

// Watches `value`, a large list being built in the enclosing scope: should
// an exception (a cancel) leave the scope, what the list holds by then is
// moved to release_later, so the unwinding thread does not stay to free it.
// Declare it after `value`; a scope left normally keeps `value` as it is.
//
//     schema::SolutionDocument doc;
//     const core::parallel::ReleasedOnUnwind<schema::SolutionDocument> dropped(doc);
template <typename T>
class ReleasedOnUnwind {
public:
    explicit ReleasedOnUnwind(T& value) noexcept : value_(value), unwinding_(std::uncaught_exceptions()) {}
    ~ReleasedOnUnwind() {
        if (std::uncaught_exceptions() <= unwinding_) return;
        try {
            release_later(std::make_shared<const T>(std::move(value_)));
        } catch (...) {
            // No memory for the holder: the value is freed here as it unwinds.
        }
    }
    ReleasedOnUnwind(const ReleasedOnUnwind&) = delete;
    ReleasedOnUnwind& operator=(const ReleasedOnUnwind&) = delete;

private:
    T& value_;
    int unwinding_;
};

}  // namespace core::parallel
