// How promptly an analysis run stops when the user cancels it: the longest
// time between two cancellation checks (core/cancel.hpp) of one "Run
// analysis" — the method, its deflection method and the worked solution —
// on the predefined moment frame's shape (bays 6 m, storeys 3.5 m, fixed
// bases, 10 kN lateral at each floor, 10 kN/m on every beam), for each
// method the method dialog offers it.  A Cancel waits at most that long
// (plus the hand-over to the window), so it should stay well under half a
// second.  A run longer than the budget is cut there (it counts as
// cancelled) and its longest gap so far is the figure.
//
//     cancel_bench --benchmark_filter=20x25
//
// Counters: max_gap_ms (longest time between checks), checks, seconds (of
// the run, to the budget), cut (1 when the budget ended it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "app/commands.hpp"
#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "model/structure.hpp"
#include "support/structures.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using model::structure::StructuralModel;

constexpr double BUDGET_S = 30.0;

const StructuralModel& frame(int bays, int storeys) {
    static const StructuralModel small = test_support::storey_frame(10, 10, 3.5, 6.0, 10.0, 10.0, 0.0);
    static const StructuralModel large = test_support::storey_frame(25, 20, 3.5, 6.0, 10.0, 10.0, 0.0);
    return bays == 10 && storeys == 10 ? small : large;
}

void run_once(benchmark::State& state, int bays, int storeys, const char* primary, const char* deflection) {
    const StructuralModel& m = frame(bays, storeys);
    const auto cls = app::commands::classify(m);
    for (auto _ : state) {
        core::cancel::Token token;
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        double max_gap = 0.0;
        token.also_when([&] {
            const Clock::time_point now = Clock::now();
            max_gap = std::max(max_gap, std::chrono::duration<double>(now - last).count());
            last = now;
            return std::chrono::duration<double>(now - start).count() > BUDGET_S;
        });
        bool cut = false;
        {
            const core::cancel::Scope scope(token);
            try {
                const std::optional<std::string> dcode =
                    deflection ? std::optional<std::string>(deflection) : std::nullopt;
                const auto r = app::commands::run_analysis(m, primary, dcode, std::nullopt, cls);
                if (!r->ok) {
                    state.SkipWithError(r->message.c_str());
                    return;
                }
                benchmark::DoNotOptimize(app::commands::build_solution(m, *r, "student", cls));
            } catch (const core::Cancelled&) {
                cut = true;
            }
        }
        const Clock::time_point end = Clock::now();
        // The stretch after the last check counts too.
        max_gap = std::max(max_gap, std::chrono::duration<double>(end - last).count());
        state.counters["max_gap_ms"] = max_gap * 1e3;
        state.counters["checks"] = static_cast<double>(token.checks());
        state.counters["seconds"] = std::chrono::duration<double>(end - start).count();
        state.counters["cut"] = cut ? 1.0 : 0.0;
    }
}

#define QV_CANCEL_CASE(name, bays, storeys, primary, deflection)                          \
    void BM_Cancel_##name(benchmark::State& state) { run_once(state, bays, storeys, primary, deflection); } \
    BENCHMARK(BM_Cancel_##name)->Iterations(1)->Unit(benchmark::kMillisecond)

QV_CANCEL_CASE(10x10_Stiffness_FromDisplacement, 10, 10, "direct_stiffness", "from_displacement_method");
QV_CANCEL_CASE(10x10_Stiffness_UnitLoad, 10, 10, "direct_stiffness", "unit_load");
QV_CANCEL_CASE(10x10_Stiffness_Castigliano, 10, 10, "direct_stiffness", "castigliano_deflection");
QV_CANCEL_CASE(10x10_MomentDistribution, 10, 10, "moment_distribution", "from_displacement_method");
QV_CANCEL_CASE(10x10_ForceMethod, 10, 10, "force_method", nullptr);
QV_CANCEL_CASE(20x25_Stiffness_FromDisplacement, 20, 25, "direct_stiffness", "from_displacement_method");
QV_CANCEL_CASE(20x25_Stiffness_UnitLoad, 20, 25, "direct_stiffness", "unit_load");
QV_CANCEL_CASE(20x25_Stiffness_Castigliano, 20, 25, "direct_stiffness", "castigliano_deflection");
QV_CANCEL_CASE(20x25_MomentDistribution, 20, 25, "moment_distribution", "from_displacement_method");
QV_CANCEL_CASE(20x25_Kani, 20, 25, "kani", "from_displacement_method");
QV_CANCEL_CASE(20x25_SlopeDeflection, 20, 25, "slope_deflection", "from_displacement_method");
QV_CANCEL_CASE(20x25_SlopeDeflection_UnitLoad, 20, 25, "slope_deflection", "unit_load");

#undef QV_CANCEL_CASE

}  // namespace

BENCHMARK_MAIN();
