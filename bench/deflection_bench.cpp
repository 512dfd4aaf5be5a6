// The deflection methods the method dialog offers for a moment frame, each
// timed beside the direct stiffness run they follow, and the force method as
// the primary method.  The frame: bays 6 m, storeys 3.5 m, fixed bases, 10 kN
// lateral at the left joint of every floor, 10 kN/m down on every beam.
// The classification is made once outside the timed loop, as the method
// dialog holds it; each timed run is one `run_analysis`.
//
//   deflection_bench --benchmark_filter='Frame/10/10'
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;

StructuralModel frame(int bays, int storeys) {
    return test_support::storey_frame(storeys, bays, 3.5, 6.0, 10.0, 10.0, 0.0);
}

// One run of `primary` (with `deflection` when given) on the frame of
// bays × storeys.
void run(benchmark::State& state, std::string_view primary, std::optional<std::string> deflection) {
    const StructuralModel m = frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto cls = app::commands::classify(m);
    state.counters["members"] = static_cast<double>(m.members().size());
    state.counters["degree"] = cls->degree();
    for (auto _ : state) {
        auto r = app::commands::run_analysis(m, primary, deflection, std::nullopt, cls);
        if (!r->ok) {
            state.SkipWithError(r->message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_FrameStiffness(benchmark::State& s) { run(s, "direct_stiffness", std::nullopt); }
void BM_FrameUnitLoad(benchmark::State& s) { run(s, "direct_stiffness", "unit_load"); }
void BM_FrameCastigliano(benchmark::State& s) { run(s, "direct_stiffness", "castigliano_deflection"); }
void BM_FrameFromDisplacements(benchmark::State& s) {
    run(s, "direct_stiffness", "from_displacement_method");
}
void BM_FrameForceMethod(benchmark::State& s) { run(s, "force_method", std::nullopt); }

#define FRAMES ->Args({3, 3})->Args({5, 5})->Args({10, 10})->Args({20, 25})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FrameStiffness) FRAMES;
BENCHMARK(BM_FrameUnitLoad) FRAMES;
BENCHMARK(BM_FrameCastigliano) FRAMES;
BENCHMARK(BM_FrameFromDisplacements) FRAMES;
BENCHMARK(BM_FrameForceMethod)->Args({3, 3})->Args({5, 5})->Args({10, 10})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
