// The work of one "Run analysis" from the method dialog: classify the model,
// run the method and build the worked solution ("student" mode), together
// and each step alone.  Models: a 10-bay, 5-storey moment frame (bays 6 m,
// storeys 3.5 m, fixed bases, a lateral load and gravity loads at every
// floor, 15 kN/m on every beam), where a slow step shows up here rather than
// as a frozen window, and the classroom models a student waits for, each by
// the method the method dialog offers first and by the direct stiffness
// method: a portal of two bays on fixed bases (6 m bays, 3.5 m high, a
// lateral load and 15 kN/m on both beams) by moment distribution,
// slope-deflection and stiffness, a Pratt truss of ten panels by joints,
// sections and stiffness, and a continuous beam of three spans by the
// three-moment equation and moment distribution; and a Pratt truss of 160
// panels by joints, to show that the steps grow with the truss.
//
// Each benchmark does one untimed run before its timed ones, so that the
// figures leave out first-use costs (shared worker threads, tables built
// once).  For instruction counts, run one benchmark under callgrind with
// collection only inside the timed step:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timed_step*'
//       bench/analysis_run_bench --benchmark_filter='Pratt10Joints$'
// and divide the total by the calls of timed_step (callgrind_annotate
// --inclusive=yes shows both).  The timed runs go uncounted; one counted run
// after them gives the heap blocks a run allocates ("allocs").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "heap_counter.hpp"
#include "model/structure.hpp"
#include "support/structures.hpp"

namespace {

using model::structure::StructuralModel;

const StructuralModel& frame() {
    static const StructuralModel m = test_support::storey_frame(5, 10, 3.5, 6.0, 8.0, 15.0);
    return m;
}

const StructuralModel& portal() {
    static const StructuralModel m = test_support::storey_frame(1, 2, 3.5, 6.0, 8.0, 15.0);
    return m;
}

// Three spans of 4, 6 and 5 m with a 1.5 m overhang (tests/support).
const StructuralModel& continuous() {
    static const StructuralModel m = test_support::continuous_beam_with_a_couple();
    return m;
}

const StructuralModel& pratt() {
    static const StructuralModel m = test_support::pratt_truss(10);
    return m;
}

// The same truss with 160 panels, where a step whose cost grows faster than
// the truss shows up beside the ten-panel one.
const StructuralModel& long_pratt() {
    static const StructuralModel m = test_support::pratt_truss(160);
    return m;
}

// An n × n moment frame (bays 6 m, storeys 3.5 m, fixed bases) with every
// member loaded: 15 kN/m on the beams, 2 kN/m sideways on the columns, a
// lateral load and gravity at every floor.  The classical methods take its
// members as axially rigid, and the displacements they print come from a
// matrix analysis of that rigid limit.
StructuralModel loaded_frame(int n) {
    using model::structure::MemberLoad;
    const StructuralModel base = test_support::storey_frame(n, n, 3.5, 6.0, 8.0, 15.0);
    std::vector<MemberLoad> loads = base.member_loads();
    int id = 0;
    for (const MemberLoad& l : loads) id = std::max(id, l.id());
    for (const auto& m : base.members()) {
        if (base.node(m.i()).x() != base.node(m.j()).x()) continue;
        loads.emplace_back(++id, m.id(), "linear", 0.0, 3.5, 1.0, 0.0, 0.0, 2.0, 2.0);
    }
    model::structure::ModelChanges changes;
    changes.member_loads = std::move(loads);
    return *base.replace(changes);
}

const StructuralModel& frame10x10() {
    static const StructuralModel m = loaded_frame(10);
    return m;
}

const StructuralModel& frame30x30() {
    static const StructuralModel m = loaded_frame(30);
    return m;
}

// One timed step; kept out of line so that callgrind can collect inside it
// alone.
[[gnu::noinline]] void timed_step(const std::function<void()>& step) { step(); }

// The timed runs pay nothing for the heap counter.
const bool g_uncounted = [] {
    bench_heap::set_counting(false);
    return true;
}();

// Runs `step` once untimed, then in every iteration, then once counting the
// heap blocks it allocates.
void repeat(benchmark::State& state, const std::function<void()>& step) {
    step();
    for (auto _ : state) timed_step(step);
    bench_heap::set_counting(true);
    const long long before = bench_heap::allocations();
    step();
    state.counters["allocs"] = static_cast<double>(bench_heap::allocations() - before);
    bench_heap::set_counting(false);
}

// A method's run on a classification; the state is failed when it fails.
bool ran_ok(benchmark::State& state, const solver::result::AnalysisResultPtr& r) {
    if (r->ok) return true;
    state.SkipWithError(r->message.c_str());
    return false;
}

// Classification, run by `code` and worked solution together.
void whole(benchmark::State& state, const StructuralModel& m, const std::string& code) {
    state.SetLabel(code);
    repeat(state, [&] {
        auto cls = app::commands::classify(m);
        auto r = app::commands::run_analysis(m, code, std::nullopt, std::nullopt, cls);
        if (!ran_ok(state, r)) return;
        auto doc = app::commands::build_solution(m, *r, "student", cls);
        benchmark::DoNotOptimize(doc);
    });
}

void classify_only(benchmark::State& state, const StructuralModel& m) {
    repeat(state, [&] { benchmark::DoNotOptimize(app::commands::classify(m)); });
}

void run_only(benchmark::State& state, const StructuralModel& m, const std::string& code) {
    state.SetLabel(code);
    const auto cls = app::commands::classify(m);
    repeat(state, [&] {
        auto r = app::commands::run_analysis(m, code, std::nullopt, std::nullopt, cls);
        ran_ok(state, r);
        benchmark::DoNotOptimize(r);
    });
}

void document_only(benchmark::State& state, const StructuralModel& m, const std::string& code) {
    state.SetLabel(code);
    const auto cls = app::commands::classify(m);
    const auto r = app::commands::run_analysis(m, code, std::nullopt, std::nullopt, cls);
    if (!ran_ok(state, r)) return;
    repeat(state, [&] { benchmark::DoNotOptimize(app::commands::build_solution(m, *r, "student", cls)); });
}

// The 10 × 5 frame by the direct stiffness method.
void BM_RunFrame10x5(benchmark::State& s) { whole(s, frame(), "direct_stiffness"); }
void BM_RunFrame10x5Classify(benchmark::State& s) { classify_only(s, frame()); }
void BM_RunFrame10x5Analysis(benchmark::State& s) { run_only(s, frame(), "direct_stiffness"); }
void BM_RunFrame10x5Document(benchmark::State& s) { document_only(s, frame(), "direct_stiffness"); }
BENCHMARK(BM_RunFrame10x5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunFrame10x5Classify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunFrame10x5Analysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunFrame10x5Document)->Unit(benchmark::kMillisecond);

// The loaded frames by the classical methods, the analysis alone.
void BM_LoadedFrame10x10SlopeDeflection(benchmark::State& s) { run_only(s, frame10x10(), "slope_deflection"); }
void BM_LoadedFrame30x30SlopeDeflection(benchmark::State& s) { run_only(s, frame30x30(), "slope_deflection"); }
void BM_LoadedFrame10x10MomentDistribution(benchmark::State& s) { run_only(s, frame10x10(), "moment_distribution"); }
void BM_LoadedFrame30x30MomentDistribution(benchmark::State& s) { run_only(s, frame30x30(), "moment_distribution"); }
BENCHMARK(BM_LoadedFrame10x10SlopeDeflection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadedFrame30x30SlopeDeflection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadedFrame10x10MomentDistribution)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadedFrame30x30MomentDistribution)->Unit(benchmark::kMillisecond);

// The classroom models, the whole run and each step.
#define CLASSROOM(name, model, code)                                                       \
    void BM_##name(benchmark::State& s) { whole(s, model(), code); }                       \
    void BM_##name##Analysis(benchmark::State& s) { run_only(s, model(), code); }          \
    void BM_##name##Document(benchmark::State& s) { document_only(s, model(), code); }     \
    BENCHMARK(BM_##name)->Unit(benchmark::kMicrosecond);                                   \
    BENCHMARK(BM_##name##Analysis)->Unit(benchmark::kMicrosecond);                         \
    BENCHMARK(BM_##name##Document)->Unit(benchmark::kMicrosecond);

CLASSROOM(PortalMomentDistribution, portal, "moment_distribution")
CLASSROOM(PortalSlopeDeflection, portal, "slope_deflection")
CLASSROOM(PortalStiffness, portal, "direct_stiffness")
CLASSROOM(Pratt10Joints, pratt, "method_of_joints")
CLASSROOM(Pratt10Sections, pratt, "method_of_sections")
CLASSROOM(Pratt10Stiffness, pratt, "direct_stiffness")
CLASSROOM(ContinuousThreeMoment, continuous, "three_moment")
CLASSROOM(ContinuousMomentDistribution, continuous, "moment_distribution")
#undef CLASSROOM

// The long truss by joints, the whole run and each step.
void BM_Pratt160Joints(benchmark::State& s) { whole(s, long_pratt(), "method_of_joints"); }
void BM_Pratt160JointsAnalysis(benchmark::State& s) { run_only(s, long_pratt(), "method_of_joints"); }
void BM_Pratt160JointsDocument(benchmark::State& s) { document_only(s, long_pratt(), "method_of_joints"); }
BENCHMARK(BM_Pratt160Joints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pratt160JointsAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pratt160JointsDocument)->Unit(benchmark::kMillisecond);

void BM_PortalClassify(benchmark::State& s) { classify_only(s, portal()); }
void BM_Pratt10Classify(benchmark::State& s) { classify_only(s, pratt()); }
BENCHMARK(BM_PortalClassify)->Unit(benchmark::kMicrosecond);
void BM_ContinuousClassify(benchmark::State& s) { classify_only(s, continuous()); }
BENCHMARK(BM_Pratt10Classify)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContinuousClassify)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
