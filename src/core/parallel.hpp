// Work over a list of items cut into runs of consecutive items, each run on
// a thread of its own.  The callers (member loads and member fields of the
// analysis, the per-member parts of a worked solution) read only data that
// nothing changes meanwhile and write only their own items' slots, so the
// outcome is that of one loop over the items, whatever the thread count.
//
//   const std::size_t workers = core::parallel::workers_for(n, 512, 256);
//   core::parallel::split(workers, [&](std::size_t w) {
//       const auto [lo, hi] = core::parallel::bounds(n, workers, w);
//       for (std::size_t k = lo; k < hi; ++k) slots[k] = make(k);  // catches its own errors
//   });
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// Calls run(w) for every w in [0, workers), then `beside()` on the calling
// thread, and returns when all are done.  With `caller_runs_first` the
// calling thread makes run 0 itself before `beside()`; otherwise every run
// has a thread and the calling thread does `beside()` meanwhile.  A run
// whose thread cannot be started is made on the calling thread.  `run` must
// not throw (each run keeps its own error); should `beside` throw, the
// threads are joined before the error goes on.
template <typename Run, typename Beside>
void split(std::size_t workers, const Run& run, const Beside& beside, bool caller_runs_first = true) {
    const std::size_t first = caller_runs_first ? 1 : 0;
    struct Joined {
        std::vector<std::thread> threads;
        ~Joined() {
            for (std::thread& t : threads) t.join();
        }
    } joined;
    joined.threads.reserve(workers > first ? workers - first : 0);
    std::size_t started = first;
    try {
        for (; started < workers; ++started) joined.threads.emplace_back([&run, started] { run(started); });
    } catch (const std::system_error&) {
        // No more threads to be had: the remaining runs are made below.
    }
    if (caller_runs_first && workers > 0) run(0);
    for (std::size_t w = started; w < workers; ++w) run(w);
    beside();
}

template <typename Run>
void split(std::size_t workers, const Run& run) {
    split(workers, run, [] {});
}

}  // namespace core::parallel
