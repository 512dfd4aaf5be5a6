#include "heap_counter.hpp"

#include <malloc.h>

#include <atomic>
#include <cstddef>

namespace {

std::atomic<long long> g_in_use{0};
std::atomic<long long> g_peak{0};
// Only read while a benchmark runs, so the threads share it without
// contention; the two counters above are written on every allocation.
std::atomic<bool> g_counting{true};

void note_alloc(void* p) {
    if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
    const long long now = g_in_use.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void note_free(void* p) {
    if (p != nullptr && g_counting.load(std::memory_order_relaxed)) g_in_use.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

}  // namespace

// Every heap allocation (operator new and Eigen's aligned blocks alike) goes
// through malloc: glibc's own functions behind counting wrappers.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    note_alloc(p);
    return p;
}
void* calloc(std::size_t n, std::size_t size) {
    void* p = __libc_calloc(n, size);
    note_alloc(p);
    return p;
}
void* realloc(void* old, std::size_t n) {
    note_free(old);
    void* p = __libc_realloc(old, n);
    if (p == nullptr && old != nullptr && n != 0) note_alloc(old);
    note_alloc(p);
    return p;
}
void* memalign(std::size_t align, std::size_t n) {
    void* p = __libc_memalign(align, n);
    note_alloc(p);
    return p;
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    void* p = memalign(align, n);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    note_free(p);
    __libc_free(p);
}
}

namespace bench_heap {

long long in_use() { return g_in_use.load(); }
long long peak() { return g_peak.load(); }
void reset_peak() { g_peak.store(g_in_use.load()); }
double peak_mb_since(long long base) { return static_cast<double>(g_peak.load() - base) / (1024.0 * 1024.0); }
void set_counting(bool on) { g_counting.store(on); }

}  // namespace bench_heap
