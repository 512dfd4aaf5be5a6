#include "heap_counter.hpp"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

namespace {

// Each thread gathers its own change of the heap in use and adds it to the
// shared count once it passes kSlack bytes either way (and when the thread
// ends), so threads that allocate at once do not all wait on one counter.
// The shared count, and so the peak, is off by at most kSlack bytes for
// each running thread.
constexpr long long kSlack = 16 * 1024;

std::atomic<long long> g_in_use{0};
std::atomic<long long> g_peak{0};
// Blocks handed out (malloc, calloc, realloc, memalign) while counting.
std::atomic<long long> g_blocks{0};
// Only read while a benchmark runs, so the threads share it without
// contention.
std::atomic<bool> g_counting{true};

thread_local long long t_change = 0;
thread_local bool t_watched = false;

void flush() {
    const long long change = t_change;
    if (change == 0) return;
    t_change = 0;
    const long long now = g_in_use.fetch_add(change) + change;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

// A key whose destructor hands an ending thread's change on.
void flush_at_exit(void*) { flush(); }
const pthread_key_t g_exit_key = [] {
    pthread_key_t key{};
    pthread_key_create(&key, flush_at_exit);
    return key;
}();

bool counting() { return g_counting.load(std::memory_order_relaxed); }

// Called with counting on only.
void note(long long change) {
    if (!t_watched) {
        // Set first: pthread_setspecific may allocate, which comes back here.
        t_watched = true;
        static int marker = 0;
        pthread_setspecific(g_exit_key, &marker);
    }
    t_change += change;
    if (t_change > kSlack || t_change < -kSlack) flush();
}

// The flag is read first: with counting off (the timed runs) an allocation
// costs glibc's own work and nothing more.
void note_alloc(void* p) {
    if (p != nullptr && counting()) {
        g_blocks.fetch_add(1, std::memory_order_relaxed);
        note(static_cast<long long>(malloc_usable_size(p)));
    }
}

void note_free(void* p) {
    if (p != nullptr && counting()) note(-static_cast<long long>(malloc_usable_size(p)));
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

long long in_use() {
    flush();
    return g_in_use.load();
}
long long peak() {
    flush();
    return g_peak.load();
}
void reset_peak() {
    flush();
    g_peak.store(g_in_use.load());
}
double peak_mb_since(long long base) {
    flush();
    return static_cast<double>(g_peak.load() - base) / (1024.0 * 1024.0);
}
long long allocations() { return g_blocks.load(); }
void set_counting(bool on) {
    flush();
    g_counting.store(on);
}

}  // namespace bench_heap
