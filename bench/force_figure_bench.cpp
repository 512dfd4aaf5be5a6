// The member-force figure of long Pratt trusses (20, 80, 160 and 320 panels,
// 81 to 1281 members: each size twice or four times the last, for the
// slope) at the size the page gives it (viewer scale 1.5): the values are
// placed beside their members, tried at each size, and where they do not
// all fit, by the rule that puts the largest of each chord and of the web
// first.  Each value's search looks only at the members, letters, leaders,
// marks and labels near its places, and only at the cells that hold some;
// a place that fails on what never moves (the marks drawn before the
// leaders, the members, letters and reactions) is not tried again in a
// later pass.  The timed part includes the page's measure of the figure
// (a placement at the page's width, to see whether it leaves values out).
//
// From 80 panels the page's figure draws the truss's left end alone (the
// whole would draw its members too short to read), the same part at every
// length: the cost beyond it is that of reading the scene and choosing the
// part.
//
// The analysis and the worked solution are made once per size, outside the
// timed loop.  For instruction counts of the figure's drawing alone (under
// callgrind the render is instrumented and the rest runs at full speed):
//
//     valgrind --tool=callgrind --instr-atstart=no bench/force_figure_bench --benchmark_filter='/80/'
//
// QV_BENCH_PNG=<folder> keeps each figure there as pratt_<panels>_forces.png
// and counts the member forces it leaves out (`left_out`).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_render.hpp"
#include "ui_tk/paged_layout.hpp"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

// The member-force figure of the worked solution of a Pratt truss of
// `panels` panels, solved by stiffness; null when there is none.
std::shared_ptr<const sch::Figure> force_figure(int panels) {
    static std::map<int, std::shared_ptr<const sch::Figure>> made;
    if (const auto it = made.find(panels); it != made.end()) return it->second;
    const model::structure::StructuralModel model = test_support::pratt_truss(panels);
    const auto cls = app::commands::classify(model);
    const auto run = app::commands::run_analysis(model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    std::shared_ptr<const sch::Figure> out;
    if (run->ok) {
        const auto doc = app::commands::build_solution(model, *run, "student", cls);
        for (const auto& section : doc->sections)
            for (const auto& step : section.steps)
                if (!out && step.figure && step.figure->kind == "member_force")
                    out = std::make_shared<const sch::Figure>(*step.figure);
    }
    return made[panels] = out;
}

void BM_PrattForceFigure(benchmark::State& state) {
    const int panels = static_cast<int>(state.range(0));
    const std::shared_ptr<const sch::Figure> figure = force_figure(panels);
    if (!figure) {
        state.SkipWithError("no member-force figure");
        return;
    }
    const pl::FigureBlock block(figure);
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        auto img = ui_tk::figure_render::render(figure->scene.value(), block.w(), block.h(), 1.5, figure->highlights);
        benchmark::DoNotOptimize(img.width());
        CALLGRIND_STOP_INSTRUMENTATION;
        const char* dump = std::getenv("QV_BENCH_PNG");
        if (dump != nullptr && *dump != 0) {
            const std::string png = platform::gfx::png_bytes(img);
            const std::string path = std::string(dump) + "/pratt_" + std::to_string(panels) + "_forces.png";
            if (std::FILE* fp = std::fopen(path.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
    }
    const double members = 4.0 * panels + 1.0;
    state.counters["members"] = members;
    // (A second placement: only when the figures are kept to be looked at,
    // so that an instruction count of the placement counts one.)
    const char* dump = std::getenv("QV_BENCH_PNG");
    if (dump != nullptr && *dump != 0)
        state.counters["left_out"] = static_cast<double>(
            ui_tk::figure_render::member_forces_left_out(figure->scene.value(), block.w(), block.h(), 1.5));
    state.counters["time_per_member"] =
        benchmark::Counter(members, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrattForceFigure)->Arg(20)->Arg(80)->Arg(160)->Arg(320)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
