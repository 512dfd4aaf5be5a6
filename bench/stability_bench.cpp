// Timing of the stability test alone (and of the whole solve) on long chains of short members (a
// simply supported beam of 40 m, straight or as a parabolic arch, with or
// without a hinge at mid-span) and on large rigid frames, to show that its
// cost grows with the model's size and no faster.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solver/matrix.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;

// `n` equal members over a 40 m span, straight (rise 0) or a parabolic arch,
// on a pin and a roller; with `hinge`, the member arriving at mid-span
// released there (a mechanism).
StructuralModel chain(int n, double rise, bool hinge) {
    std::vector<Node> nodes;
    std::vector<Member> members;
    for (int k = 0; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        nodes.emplace_back(k + 1, 40.0 * t, rise * 4.0 * t * (1.0 - t));
    }
    for (int e = 1; e <= n; ++e)
        members.emplace_back(e, e, e + 1, "auto", false, hinge && e == n / 2, 2e8, 0.01, 1e-4);
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(n + 1, "roller")},
                           {NodalLoad(1, n / 2 + 1, 0.0, -50.0, 0.0)});
}

void check(benchmark::State& state, const StructuralModel& m, bool stable) {
    for (auto _ : state) {
        const auto s = solver::matrix::is_stable(m, "frame");
        if (s.ok != stable) state.SkipWithError("wrong verdict");
        benchmark::DoNotOptimize(s);
    }
    state.counters["members"] = static_cast<double>(m.members().size());
    state.SetComplexityN(static_cast<benchmark::IterationCount>(m.members().size()));
}

void BM_StraightBeamIsStable(benchmark::State& state) {
    check(state, chain(static_cast<int>(state.range(0)), 0.0, false), true);
}
BENCHMARK(BM_StraightBeamIsStable)
    ->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ArchIsStable(benchmark::State& state) {
    check(state, chain(static_cast<int>(state.range(0)), 10.0, false), true);
}
BENCHMARK(BM_ArchIsStable)
    ->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_HingedBeamIsAMechanism(benchmark::State& state) {
    check(state, chain(static_cast<int>(state.range(0)), 0.0, true), false);
}
BENCHMARK(BM_HingedBeamIsAMechanism)
    ->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The whole solve of the straight beam (not only its stability test): its
// refinement included; a chain too fine to be solved accurately is refused,
// and the counter `ok` says which.
void BM_StraightBeamSolve(benchmark::State& state) {
    const StructuralModel m = chain(static_cast<int>(state.range(0)), 0.0, false);
    bool ok = false;
    for (auto _ : state) {
        const auto r = solver::matrix::solve(m, "frame");
        ok = r.ok;
        benchmark::DoNotOptimize(r);
    }
    state.counters["ok"] = ok ? 1.0 : 0.0;
}
BENCHMARK(BM_StraightBeamSolve)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// `size` × `size` rigid frame on fixed bases with wind on every floor.
void BM_FrameIsStable(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    check(state, test_support::storey_frame(size, size, 3.5, 6.0, 10.0, 15.0), true);
}
BENCHMARK(BM_FrameIsStable)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
