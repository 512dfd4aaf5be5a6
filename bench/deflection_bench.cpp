// Every primary method the method dialog offers a moment frame (its primary
// and approximate offers, read from the frame's classification), alone and
// with each deflection method it offers that primary, on frames up to 100
// bays by 100 storeys, and the force method as the primary method up to 10
// by 10.  The frame: bays 6 m, storeys 3.5 m, fixed bases, 10 kN lateral at
// the left joint of every floor, 10 kN/m down on every beam (the predefined
// moment frame's shape and loads).  The classification is made once outside
// the timed loop, as the method dialog holds it; each timed run is one
// `run_analysis`.  Compare each row with BM_Frame/<size>/direct_stiffness/none.
//
// Counters: members, degree, and the estimates the method dialog goes by:
// estimate_s (the primary's, solver::methods::estimated_seconds, plus the
// deflection method's, solver::deflection::estimated_seconds) and
// stiffness_estimate_s (the direct stiffness method's).  The dialog calls a
// primary slow when its estimate is at least 10 times the stiffness one
// and at least 0.2 s, and a deflection method when its own passes 2 s.
//
//   deflection_bench --benchmark_filter='40x30'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offered_methods.hpp"
#include "app/commands.hpp"
#include "engine/method_catalog.hpp"
#include "model/structure.hpp"
#include "solver/deflection/deflection.hpp"
#include "solver/methods/entry.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;

const StructuralModel& frame(int bays, int storeys) {
    static std::map<std::pair<int, int>, StructuralModel> made;
    const auto it = made.find({bays, storeys});
    if (it != made.end()) return it->second;
    return made.emplace(std::pair{bays, storeys}, test_support::storey_frame(storeys, bays, 3.5, 6.0, 10.0, 10.0, 0.0))
        .first->second;
}

const engine::types::ClassificationPtr& classification(int bays, int storeys) {
    static std::map<std::pair<int, int>, engine::types::ClassificationPtr> made;
    auto& cls = made[{bays, storeys}];
    if (!cls) cls = app::commands::classify(frame(bays, storeys));
    return cls;
}

// One run of `primary` (with `deflection` when given) on the frame of
// bays × storeys.
void run(benchmark::State& state, int bays, int storeys, std::string primary, std::optional<std::string> deflection) {
    const StructuralModel& m = frame(bays, storeys);
    const auto& cls = classification(bays, storeys);
    state.counters["members"] = static_cast<double>(m.members().size());
    state.counters["degree"] = cls->degree();
    const double estimate = solver::methods::estimated_seconds(m, *cls, primary).value_or(0.0) +
                            (deflection ? solver::deflection::estimated_seconds(m, *cls, *deflection) : 0.0);
    state.counters["estimate_s"] = estimate;
    state.counters["stiffness_estimate_s"] =
        solver::methods::estimated_seconds(m, *cls, "direct_stiffness").value_or(0.0);
    for (auto _ : state) {
        auto r = app::commands::run_analysis(m, primary, deflection, std::nullopt, cls);
        if (!r->ok) {
            state.SkipWithError(r->message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}

// The primary methods the method dialog lists for the frame, the direct
// stiffness method first, and the deflection methods it offers each:
// "from_displacement_method" with a displacement method only.
std::vector<std::string> offered_primaries(const engine::types::Classification& cls) {
    std::vector<std::string> out{"direct_stiffness"};
    for (const char* category : {"primary", "approximate"})
        for (const auto& o : cls.options(category))
            if (o.selectable() && std::find(out.begin(), out.end(), o.code()) == out.end()) out.push_back(o.code());
    return out;
}

using bench_support::offered_deflections;

constexpr std::pair<int, int> SIZES[] = {{3, 3}, {5, 5}, {10, 10}, {20, 25}, {30, 25}, {40, 30}, {50, 50}, {100, 100}};

void register_cases() {
    for (const auto& [bays, storeys] : SIZES) {
        const std::string size = std::to_string(bays) + "x" + std::to_string(storeys);
        const auto& cls = *classification(bays, storeys);
        for (const std::string& primary : offered_primaries(cls)) {
            for (const std::optional<std::string>& d : offered_deflections(cls, primary)) {
                const std::string name = "BM_Frame/" + size + "/" + primary + "/" + d.value_or("none");
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                    run(s, bays, storeys, primary, d);
                })->Unit(benchmark::kMillisecond);
            }
        }
        // The method dialog offers the force method up to degree 4; it is
        // timed on the smaller frames as before.
        if (bays > 10) continue;
        const std::string name = "BM_Frame/" + size + "/force_method/none";
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
            run(s, bays, storeys, "force_method", std::nullopt);
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_cases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
