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

}  // namespace bench_heap
