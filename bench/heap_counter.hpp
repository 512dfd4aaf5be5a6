// The heap in use and its peak, counted by wrappers around glibc's malloc
// family (operator new and Eigen's aligned blocks go through malloc too).
// Linked into a benchmark executable, it counts every allocation there.
// Threads count apart and add up every 16 KiB, so the figures are exact to
// 16 KiB for each thread at work at the time.
//
//     bench_heap::reset_peak();
//     const long long base = bench_heap::in_use();
//     work();
//     double mb = bench_heap::peak_mb_since(base);
#pragma once

namespace bench_heap {

// Bytes allocated and not yet freed.
long long in_use();
// The highest in_use() since the last reset_peak().
long long peak();
// Starts a new peak at the present use.
void reset_peak();
// Megabytes the peak rose above `base`.
double peak_mb_since(long long base);
// Blocks allocated so far while counting was on (a realloc counts as one).
long long allocations();
// Whether allocations are counted (they are at the start).  Every thread's
// allocation goes through the two shared counters, so work that allocates on
// many threads at once spends much of its time contending for them: time
// such work with counting off, and measure its peak in a separate pass.
// A block allocated and freed on either side of a change leaves in_use()
// off by its size; a peak measured from a `base` taken at the start of the
// counted pass is unaffected.
void set_counting(bool on);

}  // namespace bench_heap
