// Timing of the general matrix analysis, the stability test and the sway
// modes on a multi-storey frame and a long truss.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/structure.hpp"
#include "solver/kinematics.hpp"
#include "solver/matrix.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;

// `storeys` × `bays` rigid frame on fixed bases, with gravity loads on every
// floor joint, a lateral load on every floor and a uniform load on every beam.
StructuralModel frame_model(int storeys, int bays) {
    return test_support::storey_frame(storeys, bays, 3.5, 6.0, 8.0, 15.0);
}

// Pratt truss of 4·panels + 1 bars (200 bars for 50 panels).
StructuralModel truss_model(int panels) { return test_support::pratt_truss(panels); }

void BM_FrameSolve(benchmark::State& state) {
    const StructuralModel m = frame_model(10, 5);
    solver::matrix::SolveOptions o;
    o.axial_scale = static_cast<double>(state.range(0));
    for (auto _ : state) {
        auto r = solver::matrix::solve(m, "frame", o);
        if (!r.ok) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FrameSolve)->Arg(1)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FrameIsStable(benchmark::State& state) {
    const StructuralModel m = frame_model(10, 5);
    for (auto _ : state) benchmark::DoNotOptimize(solver::matrix::is_stable(m, "frame"));
}
BENCHMARK(BM_FrameIsStable)->Unit(benchmark::kMillisecond);

void BM_FrameSwayModes(benchmark::State& state) {
    const StructuralModel m = frame_model(10, 5);
    for (auto _ : state) benchmark::DoNotOptimize(solver::kinematics::sway_modes(m));
}
BENCHMARK(BM_FrameSwayModes)->Unit(benchmark::kMillisecond);

void BM_TrussSolve(benchmark::State& state) {
    const StructuralModel m = truss_model(50);
    for (auto _ : state) {
        auto r = solver::matrix::solve(m, "truss");
        if (!r.ok) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_TrussSolve)->Unit(benchmark::kMillisecond);

void BM_TrussIsStable(benchmark::State& state) {
    const StructuralModel m = truss_model(50);
    for (auto _ : state) benchmark::DoNotOptimize(solver::matrix::is_stable(m, "truss"));
}
BENCHMARK(BM_TrussIsStable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
