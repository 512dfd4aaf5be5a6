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

// Pratt truss of `panels` panels: 4·panels + 1 bars (200 bars for 50 panels).
StructuralModel truss_model(int panels) {
    const double w = 2.0, h = 2.5;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<NodalLoad> loads;
    // Bottom joints 1 … panels+1, top joints panels+2 … 2·panels+2.
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(k + 1, k * w, 0.0);
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(panels + 2 + k, k * w, h);
    auto bottom = [](int k) { return k + 1; };
    auto top = [panels](int k) { return panels + 2 + k; };
    int mid = 1;
    auto add = [&](int i, int j) {
        members.emplace_back(mid++, i, j, "truss", false, false, 2.1e8, 0.004, std::nullopt);
    };
    for (int k = 0; k < panels; ++k) {
        add(bottom(k), bottom(k + 1));
        add(top(k), top(k + 1));
        add(bottom(k), top(k));
        add(k < panels / 2 ? top(k) : bottom(k), k < panels / 2 ? bottom(k + 1) : top(k + 1));
    }
    add(bottom(panels), top(panels));
    for (int k = 1; k < panels; ++k) loads.emplace_back(k, bottom(k), 0.0, -10.0, 0.0);
    return StructuralModel(nodes, members, {Support(bottom(0), "pin"), Support(bottom(panels), "roller")},
                           loads);
}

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
