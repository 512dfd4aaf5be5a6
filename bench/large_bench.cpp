// Timing and peak heap of the whole analysis path on large models: an N × N
// moment frame (bay 6 m, storey 3.5 m, fixed bases, a lateral load at every
// floor, a uniform load on every beam) and a long Pratt truss, with the
// classification, the direct stiffness run (method and shared finishing)
// and the worked-solution build timed apart, and a classroom beam beside
// them.  Peak memory is the largest heap in use during one classify + run
// (or document build), counted by the replaced global allocation functions
// below; the model itself is excluded.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "solver/matrix.hpp"
#include "support/structures.hpp"

namespace {

std::atomic<long long> g_in_use{0};
std::atomic<long long> g_peak{0};

void note_alloc(void* p) {
    if (p == nullptr) return;
    const long long now = g_in_use.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void note_free(void* p) {
    if (p != nullptr) g_in_use.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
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

namespace {

using namespace model::structure;

StructuralModel frame_model(int n) { return test_support::storey_frame(n, n, 3.5, 6.0, 8.0, 15.0); }

StructuralModel truss_model(int panels) { return test_support::pratt_truss(panels); }

void reset_peak() { g_peak.store(g_in_use.load()); }

// Classification alone.
void classify_bench(benchmark::State& state, const StructuralModel& m) {
    double peak = 0.0;
    for (auto _ : state) {
        reset_peak();
        const long long base = g_in_use.load();
        auto cls = app::commands::classify(m);
        benchmark::DoNotOptimize(cls);
        peak = std::max(peak, static_cast<double>(g_peak.load() - base) / (1024.0 * 1024.0));
    }
    state.counters["peak_MB"] = peak;
}

// The direct stiffness run (method and shared finishing) on a given
// classification.
void run_bench(benchmark::State& state, const StructuralModel& m) {
    const auto cls = app::commands::classify(m);
    double peak = 0.0;
    for (auto _ : state) {
        reset_peak();
        const long long base = g_in_use.load();
        auto r = app::commands::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
        if (!r->ok) state.SkipWithError(r->message.c_str());
        benchmark::DoNotOptimize(r);
        peak = std::max(peak, static_cast<double>(g_peak.load() - base) / (1024.0 * 1024.0));
    }
    state.counters["peak_MB"] = peak;
}

// Classification and run together: the figure the goals are set for.
void classify_run_bench(benchmark::State& state, const StructuralModel& m) {
    double peak = 0.0;
    for (auto _ : state) {
        reset_peak();
        const long long base = g_in_use.load();
        auto cls = app::commands::classify(m);
        auto r = app::commands::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
        if (!r->ok) state.SkipWithError(r->message.c_str());
        benchmark::DoNotOptimize(r);
        peak = std::max(peak, static_cast<double>(g_peak.load() - base) / (1024.0 * 1024.0));
    }
    state.counters["peak_MB"] = peak;
}

// The worked solution ("student" mode) of a finished run.
void document_bench(benchmark::State& state, const StructuralModel& m) {
    const auto cls = app::commands::classify(m);
    const auto r = app::commands::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
    if (!r->ok) {
        state.SkipWithError(r->message.c_str());
        return;
    }
    double peak = 0.0;
    for (auto _ : state) {
        reset_peak();
        const long long base = g_in_use.load();
        auto doc = app::commands::build_solution(m, *r, "student", cls);
        benchmark::DoNotOptimize(doc);
        peak = std::max(peak, static_cast<double>(g_peak.load() - base) / (1024.0 * 1024.0));
    }
    state.counters["peak_MB"] = peak;
}

void BM_FrameClassify(benchmark::State& s) { classify_bench(s, frame_model(static_cast<int>(s.range(0)))); }
void BM_FrameRun(benchmark::State& s) { run_bench(s, frame_model(static_cast<int>(s.range(0)))); }
void BM_FrameClassifyRun(benchmark::State& s) {
    classify_run_bench(s, frame_model(static_cast<int>(s.range(0))));
}
void BM_FrameDocument(benchmark::State& s) { document_bench(s, frame_model(static_cast<int>(s.range(0)))); }

// The two sparse factorisations of a classify + run apart: the stability
// test of the classification (unit properties) and the solve of the direct
// stiffness method (real properties), each assembled and factorised in
// every iteration (the fill-reducing ordering of the repeated pattern is
// taken again, as in a classify + run of one model).
void BM_FrameStability(benchmark::State& s) {
    const StructuralModel m = frame_model(static_cast<int>(s.range(0)));
    for (auto _ : s) {
        auto st = solver::matrix::is_stable(m, "frame");
        if (!st.ok) s.SkipWithError("unstable");
        benchmark::DoNotOptimize(st);
    }
}
void BM_FrameSolve(benchmark::State& s) {
    const StructuralModel m = frame_model(static_cast<int>(s.range(0)));
    for (auto _ : s) {
        auto r = solver::matrix::solve(m, "frame");
        if (!r.ok) s.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(r);
    }
}

#define FRAME_SIZES ->Arg(5)->Arg(10)->Arg(20)->Arg(30)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FrameClassify) FRAME_SIZES;
BENCHMARK(BM_FrameRun) FRAME_SIZES;
BENCHMARK(BM_FrameClassifyRun) FRAME_SIZES;
BENCHMARK(BM_FrameDocument) FRAME_SIZES;
BENCHMARK(BM_FrameStability)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSolve)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_TrussClassify(benchmark::State& s) { classify_bench(s, truss_model(static_cast<int>(s.range(0)))); }
void BM_TrussRun(benchmark::State& s) { run_bench(s, truss_model(static_cast<int>(s.range(0)))); }
void BM_TrussDocument(benchmark::State& s) { document_bench(s, truss_model(static_cast<int>(s.range(0)))); }
BENCHMARK(BM_TrussClassify)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrussRun)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrussDocument)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A classroom model: the propped cantilever.
void BM_ClassroomClassifyRun(benchmark::State& s) {
    classify_run_bench(s, test_support::propped_cantilever());
}
void BM_ClassroomDocument(benchmark::State& s) { document_bench(s, test_support::propped_cantilever()); }
BENCHMARK(BM_ClassroomClassifyRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassroomDocument)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
