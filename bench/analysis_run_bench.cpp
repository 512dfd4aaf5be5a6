// The work of one "Run analysis" from the method dialog, which runs on the
// user-interface thread: classify the model, run the method and build the
// worked solution ("student" mode), on a 10-bay, 5-storey moment frame
// (bays 6 m, storeys 3.5 m, fixed bases, a lateral load and gravity loads
// at every floor, 15 kN/m on every beam).  A slow step shows up here rather
// than as a frozen window; each step is also timed alone.
#include <benchmark/benchmark.h>

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "support/structures.hpp"

namespace {

using model::structure::StructuralModel;

const StructuralModel& frame() {
    static const StructuralModel m = test_support::storey_frame(5, 10, 3.5, 6.0, 8.0, 15.0);
    return m;
}

// Classification, direct stiffness run and worked solution together.
void BM_RunFrame10x5(benchmark::State& state) {
    const StructuralModel& m = frame();
    for (auto _ : state) {
        auto cls = app::commands::classify(m);
        auto r = app::commands::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
        if (!r->ok) {
            state.SkipWithError(r->message.c_str());
            return;
        }
        auto doc = app::commands::build_solution(m, *r, "student", cls);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_RunFrame10x5)->Unit(benchmark::kMillisecond);

void BM_RunFrame10x5Classify(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(app::commands::classify(frame()));
}
BENCHMARK(BM_RunFrame10x5Classify)->Unit(benchmark::kMillisecond);

void BM_RunFrame10x5Analysis(benchmark::State& state) {
    const auto cls = app::commands::classify(frame());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            app::commands::run_analysis(frame(), "direct_stiffness", std::nullopt, std::nullopt, cls));
    }
}
BENCHMARK(BM_RunFrame10x5Analysis)->Unit(benchmark::kMillisecond);

void BM_RunFrame10x5Document(benchmark::State& state) {
    const auto cls = app::commands::classify(frame());
    const auto r = app::commands::run_analysis(frame(), "direct_stiffness", std::nullopt, std::nullopt, cls);
    if (!r->ok) {
        state.SkipWithError(r->message.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(app::commands::build_solution(frame(), *r, "student", cls));
}
BENCHMARK(BM_RunFrame10x5Document)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
