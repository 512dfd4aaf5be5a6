// The per-member parts of a worked solution made on several threads and put
// back in order: `in_order(n, make)` gives the list make(0), …, make(n − 1),
// the same list whatever the number of threads.
//
//   std::vector<core::Value> rows = parallel::in_order(members.size(), [&](std::size_t k) {
//       return member_row(members[k]);  // reads only shared, unchanging data
//   });
//
// `make` must be safe to call from several threads at once: it may read
// what nothing changes while the call runs (the model, the result, the
// labels, the display unit system) and must not change anything shared (no
// running equation or figure numbers, no caches).  A short list (fewer than
// `from` items) is made on the calling thread alone; a longer one is cut
// into at most kMaxWorkers runs of consecutive items, the first made on the
// calling thread.  When `make` throws, the error passed on is that of the
// first item that failed, as in a plain loop; when no thread can be
// started, the runs are made on the calling thread.  Each item is a
// cancellation point (core::cancel::check) of the work that builds the list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/parallel.hpp"

namespace solution::parallel {

inline constexpr unsigned kMaxWorkers = core::parallel::MAX_WORKERS;
// Items a worker is given at least.
inline constexpr std::size_t kItemsPerWorker = 64;
// Lists at least this long are shared out (by default): below it the cost
// of waking the workers outweighs their help.
inline constexpr std::size_t kSharedFrom = 4 * kItemsPerWorker;

template <typename Make>
    requires(!std::is_same_v<std::invoke_result_t<Make&, std::size_t>, bool>)  // no packed bits
auto in_order(std::size_t n, Make&& make, std::size_t from = kSharedFrom)
    -> std::vector<std::invoke_result_t<Make&, std::size_t>> {
    using T = std::invoke_result_t<Make&, std::size_t>;
    std::vector<T> out;
    const std::size_t workers = core::parallel::workers_for(n, from, kItemsPerWorker);
    if (workers <= 1) {
        out.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            core::cancel::check();
            out.push_back(make(k));
        }
        return out;
    }

    // A result that has an empty state is made in its place in the list;
    // any other waits in a slot of its own until all are made.
    constexpr bool in_place = std::is_default_constructible_v<T> && std::is_move_assignable_v<T>;
    using Slot = std::conditional_t<in_place, T, std::optional<T>>;
    std::vector<Slot> slots(n);
    std::vector<std::exception_ptr> errors(workers);
    const auto run = [&](std::size_t w) {
        const auto [lo, hi] = core::parallel::bounds(n, workers, w);
        for (std::size_t k = lo; k < hi; ++k) {
            try {
                core::cancel::check();
                if constexpr (in_place) {
                    slots[k] = make(k);
                } else {
                    slots[k].emplace(make(k));
                }
            } catch (...) {
                errors[w] = std::current_exception();
                return;
            }
        }
    };
    core::parallel::split(workers, run);

    for (std::size_t w = 0; w < workers; ++w) {
        if (errors[w]) std::rethrow_exception(errors[w]);
    }
    if constexpr (in_place) {
        return slots;
    } else {
        out.reserve(n);
        for (std::optional<T>& slot : slots) out.push_back(std::move(*slot));
        return out;
    }
}

}  // namespace solution::parallel
