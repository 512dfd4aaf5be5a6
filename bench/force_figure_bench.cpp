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
#include <vector>

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/structures.hpp"
#include "support/truss_templates.hpp"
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

// Writes `img` as QV_BENCH_PNG/<name> where that folder is set.
void keep_png(const platform::gfx::RgbImage& img, const std::string& name) {
    const char* dump = std::getenv("QV_BENCH_PNG");
    if (dump == nullptr || *dump == 0) return;
    const std::string png = platform::gfx::png_bytes(img);
    if (std::FILE* fp = std::fopen((std::string(dump) + "/" + name).c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

// The member-force figure of the worked solution of `model`, solved by
// stiffness; null when there is none.
std::shared_ptr<const sch::Figure> member_force_figure(const model::structure::StructuralModel& model) {
    const auto cls = app::commands::classify(model);
    const auto run = app::commands::run_analysis(model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    if (!run->ok) return nullptr;
    const auto doc = app::commands::build_solution(model, *run, "student", cls);
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (step.figure && step.figure->kind == "member_force") return std::make_shared<const sch::Figure>(*step.figure);
    return nullptr;
}

// That of a Pratt truss of `panels` panels.
std::shared_ptr<const sch::Figure> force_figure(int panels) {
    static std::map<int, std::shared_ptr<const sch::Figure>> made;
    if (const auto it = made.find(panels); it != made.end()) return it->second;
    return made[panels] = member_force_figure(test_support::pratt_truss(panels));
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
        keep_png(img, "pratt_" + std::to_string(panels) + "_forces.png");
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

// The member-force figure of a deep K-truss as a document draws it (its
// page block at scale 2, as the PDF export): 12 and 24 panels of 5 ft,
// 36 ft deep, in kip, 10 kip down at each bottom-chord joint between the
// bearings.  Its panels are narrower than its values are wide: the values
// of its web find room only turned along their bars, on the figure's
// last drawing, after the drawings that leave some out.  (At 12 panels
// that leaves none out; at 24, drawn in two rows that the page's height
// holds, its panels are too small for most of its web's values even so.)
std::shared_ptr<const sch::Figure> deep_k_truss_figure(int panels) {
    static std::map<int, std::shared_ptr<const sch::Figure>> made;
    if (const auto it = made.find(panels); it != made.end()) return it->second;
    constexpr double FT = 0.3048;
    const test_support::TemplateTruss t =
        test_support::template_truss_bars("Bridge:K-Truss", panels, 5.0 * FT * panels, 36.0 * FT);
    std::vector<model::structure::Member> members;
    for (const auto& [i, j] : t.bars)
        members.emplace_back(static_cast<int>(members.size()) + 1, i, j, "truss", false, false, 200e6, 0.003, 1e-6);
    std::vector<model::structure::NodalLoad> loads;
    for (const model::structure::Node& n : t.nodes)
        if (n.id() != t.left && n.id() != t.right && n.y() <= t.lowest + 1e-9)
            loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -44.482216);
    return made[panels] = member_force_figure(model::structure::StructuralModel(
               t.nodes, members,
               {model::structure::Support(t.left, "pin"), model::structure::Support(t.right, "roller")}, loads));
}

void BM_DeepKTrussDocumentFigure(benchmark::State& state) {
    const int panels = static_cast<int>(state.range(0));
    const std::shared_ptr<const sch::Figure> figure = deep_k_truss_figure(panels);
    if (!figure) {
        state.SkipWithError("no member-force figure");
        return;
    }
    const pl::FigureBlock block(figure);
    for (auto _ : state) {
        auto img = ui_tk::figure_render::render(
            figure->scene.value(), block.w(), block.h(), 2.0, figure->highlights,
            {.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(block.h())});
        benchmark::DoNotOptimize(img.width());
        keep_png(img, "deep_k_" + std::to_string(panels) + "_forces.png");
    }
    state.counters["panels"] = panels;
}
BENCHMARK(BM_DeepKTrussDocumentFigure)->Arg(12)->Arg(24)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole worked solution of a Pratt truss of 12 panels (stiffness),
// laid out as the solution viewer lays it out (scale 1.5) and then as the
// PDF export does (scale 2), each page painted: its member-force figure,
// tried whole at the PDF's scale before its page block is given the room
// of rows, is drawn whole, grown to the page's width and brought back
// from a larger canvas at each scale.  The document is made afresh for
// each run (outside the timed part), so that no figure's size or drawing
// is taken from the run before.  For instruction counts of the layouts
// alone:
//
//     valgrind --tool=callgrind --instr-atstart=no bench/force_figure_bench --benchmark_filter=PrattDocument
void BM_PrattDocument(benchmark::State& state) {
    const int panels = static_cast<int>(state.range(0));
    const model::structure::StructuralModel model = test_support::pratt_truss(panels);
    const auto cls = app::commands::classify(model);
    const auto run = app::commands::run_analysis(model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    if (!run->ok) {
        state.SkipWithError(run->message.c_str());
        return;
    }
    std::size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto doc = app::commands::build_solution(model, *run, "student", cls);
        state.ResumeTiming();
        CALLGRIND_START_INSTRUMENTATION;
        pages = 0;
        for (const double scale : {1.5, 2.0}) {
            const std::vector<pl::Page> laid = pl::layout(doc, scale);
            for (const pl::Page& p : laid) benchmark::DoNotOptimize(p.painted()->image.width());
            pages += laid.size();
        }
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_PrattDocument)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
