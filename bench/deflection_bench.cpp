// Every primary method the method dialog offers a moment frame, alone and
// with each deflection method it offers, on frames up to 100 bays by 100
// storeys, and the force method as the primary method up to 10 by 10.  The frame: bays
// 6 m, storeys 3.5 m, fixed bases, 10 kN lateral at the left joint of every
// floor, 10 kN/m down on every beam.  The classification is made once
// outside the timed loop, as the method dialog holds it; each timed run is
// one `run_analysis`.  Compare each row with BM_Frame/direct_stiffness/none
// of the same size.
//
//   deflection_bench --benchmark_filter='40x30'
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands.hpp"
#include "model/structure.hpp"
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

// One run of `primary` (with `deflection` when given) on the frame of
// bays × storeys.
void run(benchmark::State& state, int bays, int storeys, std::string primary, std::optional<std::string> deflection) {
    const StructuralModel& m = frame(bays, storeys);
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

constexpr std::pair<int, int> SIZES[] = {{3, 3}, {5, 5}, {10, 10}, {20, 25}, {30, 25}, {40, 30}, {50, 50}, {100, 100}};
constexpr const char* PRIMARIES[] = {"direct_stiffness", "moment_distribution", "kani", "slope_deflection"};
constexpr const char* DEFLECTIONS[] = {nullptr, "from_displacement_method", "unit_load", "castigliano_deflection"};

void register_cases() {
    for (const auto& [bays, storeys] : SIZES) {
        const std::string size = std::to_string(bays) + "x" + std::to_string(storeys);
        for (const char* primary : PRIMARIES) {
            // The slope-deflection record holds its equations as a dense
            // matrix: over 800 MB at 100 x 100.
            if (bays >= 100 && std::string_view(primary) == "slope_deflection") continue;
            for (const char* deflection : DEFLECTIONS) {
                const std::string name =
                    "BM_Frame/" + size + "/" + primary + "/" + (deflection ? deflection : "none");
                const std::optional<std::string> d = deflection ? std::optional<std::string>(deflection) : std::nullopt;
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
