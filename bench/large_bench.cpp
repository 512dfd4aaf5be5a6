// Timing and peak heap of the whole analysis path on large models: an N × N
// moment frame (bay 6 m, storey 3.5 m, fixed bases, a lateral load at every
// floor, a uniform load on every beam) and a long Pratt truss, with the
// classification, the direct stiffness run (method and shared finishing)
// and the worked-solution build timed apart, and a classroom beam beside
// them.  Peak memory is the largest heap in use during one classify + run
// (or document build), counted by the replaced global allocation functions
// (heap_counter.cpp) in one call after the timed ones, which run with the
// counting off; the model itself is excluded.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

#include <atomic>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "solver/loads.hpp"
#include "solver/matrix.hpp"
#include "heap_counter.hpp"
#include "support/structures.hpp"


namespace {

using namespace model::structure;

StructuralModel frame_model(int n) { return test_support::storey_frame(n, n, 3.5, 6.0, 8.0, 15.0); }

StructuralModel truss_model(int panels) { return test_support::pratt_truss(panels); }


// The largest heap in use during one call of `work`, in MB above the heap
// before it.
template <typename Work>
double peak_mb_of(const Work& work) {
    bench_heap::reset_peak();
    const long long base = bench_heap::in_use();
    work();
    return bench_heap::peak_mb_since(base);
}

// Times `work` with the heap not counted (the analyses allocate on many
// threads at once, and the shared counters would cost more than the work
// itself), then measures its peak heap in one counted call.
template <typename Work>
void timed_with_peak(benchmark::State& state, const Work& work) {
    bench_heap::set_counting(false);
    for (auto _ : state) work();
    bench_heap::set_counting(true);
    state.counters["peak_MB"] = peak_mb_of(work);
}

// Classification alone.
void classify_bench(benchmark::State& state, const StructuralModel& m) {
    timed_with_peak(state, [&] {
        auto cls = app::commands::classify(m);
        benchmark::DoNotOptimize(cls);
    });
}

// The direct stiffness run (method and shared finishing) on a given
// classification.
void run_bench(benchmark::State& state, const StructuralModel& m) {
    const auto cls = app::commands::classify(m);
    timed_with_peak(state, [&] {
        auto r = app::commands::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
        if (!r->ok) state.SkipWithError(r->message.c_str());
        benchmark::DoNotOptimize(r);
    });
}

// Classification and run together: the figure the goals are set for.
void classify_run_bench(benchmark::State& state, const StructuralModel& m) {
    timed_with_peak(state, [&] {
        auto cls = app::commands::classify(m);
        auto r = app::commands::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
        if (!r->ok) state.SkipWithError(r->message.c_str());
        benchmark::DoNotOptimize(r);
    });
}

// The worked solution ("student" mode) of a finished run.
void document_bench(benchmark::State& state, const StructuralModel& m) {
    const auto cls = app::commands::classify(m);
    const auto r = app::commands::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
    if (!r->ok) {
        state.SkipWithError(r->message.c_str());
        return;
    }
    timed_with_peak(state, [&] {
        auto doc = app::commands::build_solution(m, *r, "student", cls);
        benchmark::DoNotOptimize(doc);
    });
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

// The limit a classify + run is measured against: one plain L·D·Lᵀ solve of
// the frame's stiffness with Eigen's simplicial factorisation, nothing
// more.  The stiffness is assembled into triplets over the free DOFs only
// (the fixed bases dropped), ordered by AMD, factorised and solved with the
// joint loads and the beams' equivalent joint loads.
void BM_FramePlainLdlt(benchmark::State& s) {
    const StructuralModel m = frame_model(static_cast<int>(s.range(0)));
    for (auto _ : s) {
        std::unordered_map<int, int> first;  // node → its first free DOF, or -1
        int n = 0;
        for (const int id : m.used_node_ids()) {
            const bool held = m.support_at(id).has_value();
            first[id] = held ? -1 : n;
            if (!held) n += 3;
        }
        const auto dof = [&](int node, int k) { return first[node] < 0 ? -1 : first[node] + k; };
        std::vector<Eigen::Triplet<double>> t;
        t.reserve(m.members().size() * 36);
        Eigen::VectorXd P = Eigen::VectorXd::Zero(n);
        for (const auto& mem : m.members()) {
            const auto g = m.geometry(mem);
            const auto T = solver::matrix::transformation(g.c, g.s);
            const solver::matrix::Matrix6 kg =
                T.transpose() * solver::matrix::frame_k(*mem.E(), *mem.A(), *mem.I(), g.L) * T;
            const int d[6] = {dof(mem.i(), 0), dof(mem.i(), 1), dof(mem.i(), 2),
                              dof(mem.j(), 0), dof(mem.j(), 1), dof(mem.j(), 2)};
            for (int p = 0; p < 6; ++p)
                for (int q = 0; q < 6; ++q)
                    if (d[p] >= 0 && d[q] >= 0) t.emplace_back(d[p], d[q], kg(p, q));
            if (!m.loads_on(mem.id()).empty()) {
                const auto f = solver::loads::equivalent_nodal_loads(
                    solver::loads::local_loads(m, mem.id()));
                Eigen::Matrix<double, 6, 1> fl;
                for (int p = 0; p < 6; ++p) fl(p) = f[static_cast<std::size_t>(p)];
                const Eigen::Matrix<double, 6, 1> fg = T.transpose() * fl;
                for (int p = 0; p < 6; ++p)
                    if (d[p] >= 0) P(d[p]) += fg(p);
            }
        }
        for (const auto& ld : m.nodal_loads()) {
            if (dof(ld.node(), 0) < 0) continue;
            P(dof(ld.node(), 0)) += ld.fx();
            P(dof(ld.node(), 1)) += ld.fy();
            P(dof(ld.node(), 2)) += ld.mz();
        }
        Eigen::SparseMatrix<double> K(n, n);
        K.setFromTriplets(t.begin(), t.end());
        using Ldlt =
            Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>>;
        const Ldlt f(K);
        if (f.info() != Eigen::Success) s.SkipWithError("not factorised");
        Eigen::VectorXd x = f.solve(P);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_FramePlainLdlt)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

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

// What a student waits for on a classroom model: classify, run the method
// the method dialog offers first (or the direct stiffness method) and build
// the worked solution, together.
// `method` empty: the recommended one.
void whole_bench(benchmark::State& state, const StructuralModel& m, std::string code = {}) {
    if (code.empty()) {
        const auto first = app::commands::classify(m)->recommended("primary");
        if (!first) {
            state.SkipWithError("no recommended method");
            return;
        }
        code = first->code();
    }
    state.SetLabel(code);
    for (auto _ : state) {
        auto cls = app::commands::classify(m);
        auto r = app::commands::run_analysis(m, code, std::nullopt, std::nullopt, cls);
        if (!r->ok) {
            state.SkipWithError(r->message.c_str());
            return;
        }
        auto doc = app::commands::build_solution(m, *r, "student", cls);
        benchmark::DoNotOptimize(doc);
    }
}
// A portal of two bays on fixed bases (6 m bays, 3.5 m high, a lateral
// load and 15 kN/m on both beams) and a Pratt truss of ten panels.
void BM_ClassroomPortalTwoBays(benchmark::State& s) {
    whole_bench(s, test_support::storey_frame(1, 2, 3.5, 6.0, 8.0, 15.0));
}
void BM_ClassroomPrattTenPanels(benchmark::State& s) { whole_bench(s, test_support::pratt_truss(10)); }
void BM_ClassroomPortalTwoBaysStiffness(benchmark::State& s) {
    whole_bench(s, test_support::storey_frame(1, 2, 3.5, 6.0, 8.0, 15.0), "direct_stiffness");
}
void BM_ClassroomPrattTenPanelsStiffness(benchmark::State& s) {
    whole_bench(s, test_support::pratt_truss(10), "direct_stiffness");
}
BENCHMARK(BM_ClassroomPortalTwoBays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassroomPrattTenPanels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassroomPortalTwoBaysStiffness)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassroomPrattTenPanelsStiffness)->Unit(benchmark::kMicrosecond);

// The slope-deflection run of the N × N frame: the heap its result keeps
// (`kept_MB`, the record of the method's working included) and the peak
// during the run (`peak_MB`), per unknown ((N + 1)·N joint rotations and N
// sways): both stay about level from row to row when the record grows
// with the unknowns, not with their square.
void BM_SlopeDeflectionRecord(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const StructuralModel m = frame_model(n);
    const auto cls = app::commands::classify(m);
    double kept = 0.0, peak = 0.0;
    for (auto _ : state) {
        bench_heap::reset_peak();
        const long long base = bench_heap::in_use();
        auto r = app::commands::run_analysis(m, "slope_deflection", std::nullopt, std::nullopt, cls);
        if (!r->ok) state.SkipWithError(r->message.c_str());
        kept = static_cast<double>(bench_heap::in_use() - base) / (1024.0 * 1024.0);
        peak = bench_heap::peak_mb_since(base);
        benchmark::DoNotOptimize(r);
    }
    const double unknowns = static_cast<double>(n + 1) * n + n;
    state.counters["unknowns"] = unknowns;
    state.counters["kept_MB"] = kept;
    state.counters["peak_MB"] = peak;
    state.counters["kept_kB_per_unknown"] = kept * 1024.0 / unknowns;
    state.counters["peak_kB_per_unknown"] = peak * 1024.0 / unknowns;
}
BENCHMARK(BM_SlopeDeflectionRecord)->Arg(20)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
