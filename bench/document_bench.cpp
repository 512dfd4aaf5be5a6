// The worked solution of square moment frames (bay 6 m, storey 3.5 m,
// fixed bases, a lateral load at every floor, 15 kN/m on every beam), one
// row per size, and what the solution viewer does before it can show the
// document: its page breaks and its first pages painted.
//
// The worked solution shows every member's free body on the whole frame,
// so its figures grow with the members; the structure they draw is built
// once and shared, and the rows show time and heap growing in step with
// the members: the counters `members`, `time_per_member` and
// `kB_per_member` stay about level from row to row.  Peak memory is the
// largest heap in use during one document build, counted by the replaced
// allocation functions below, with the model and the analysis excluded.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "heap_counter.hpp"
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

using model::structure::StructuralModel;
namespace pl = ui_tk::paged_layout;

// CPU seconds of the whole process so far (every thread, user and system).
double process_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

StructuralModel frame(int n) { return test_support::storey_frame(n, n, 3.5, 6.0, 8.0, 15.0); }

// A finished analysis of the N × N frame, ready for its worked solution.
struct Analysed {
    StructuralModel model;
    engine::types::ClassificationPtr cls;
    solver::result::AnalysisResultPtr run;

    explicit Analysed(int n) : Analysed(frame(n)) {}
    explicit Analysed(StructuralModel m, const char* method = "direct_stiffness")
        : model(std::move(m)), cls(app::commands::classify(model)),
          run(app::commands::run_analysis(model, method, std::nullopt, std::nullopt, cls)) {}
};

// The largest frame the templates offer: 30 bays by 25 storeys, a load on
// every beam.
StructuralModel largest_frame() { return test_support::storey_frame(25, 30, 3.5, 6.0, 10.0, 10.0, 0.0); }

// The figures of a document in reading order: the problem's, then each
// step's.
std::vector<const solution::schema::Figure*> document_figures(const solution::schema::SolutionDocument& doc) {
    std::vector<const solution::schema::Figure*> all;
    if (doc.problem.figure) all.push_back(&*doc.problem.figure);
    for (const auto& section : doc.sections)
        for (const auto& step : section.steps)
            if (step.figure) all.push_back(&*step.figure);
    return all;
}

// The heap's counting off while a benchmark that allocates on many threads
// at once is timed (its shared counters would be what is measured).
struct HeapUncounted {
    HeapUncounted() { bench_heap::set_counting(false); }
    ~HeapUncounted() { bench_heap::set_counting(true); }
    HeapUncounted(const HeapUncounted&) = delete;
    HeapUncounted& operator=(const HeapUncounted&) = delete;
};

// The worked solution ("student" mode) of the N × N frame.
void BM_FrameWorkedSolution(benchmark::State& state) {
    const Analysed a(static_cast<int>(state.range(0)));
    if (!a.run->ok) {
        state.SkipWithError(a.run->message.c_str());
        return;
    }
    double peak_mb = 0.0;
    for (auto _ : state) {
        bench_heap::reset_peak();
        const long long base = bench_heap::in_use();
        auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
        benchmark::DoNotOptimize(doc);
        peak_mb = std::max(peak_mb, bench_heap::peak_mb_since(base));
    }
    const double members = static_cast<double>(a.model.members().size());
    state.counters["members"] = members;
    state.counters["peak_MB"] = peak_mb;
    state.counters["kB_per_member"] = peak_mb * 1024.0 / members;
    state.counters["time_per_member"] = benchmark::Counter(
        members, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWorkedSolution)
    ->Arg(10)
    ->Arg(20)
    ->Arg(30)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// What the solution viewer waits for before it shows the first page: the
// page breaks of the whole document (the viewer's scale) and the painting
// of what it shows first, the cover and the first content page (the
// program's figure renderer).  The other pages are painted when they are
// needed, so this grows with the page-break pass, not with the figures of
// the whole document; `rest_s` is what painting every other page would
// add (measured once, for 10 × 10 and smaller only).  (The 3 × 3 frame's
// member figures each draw the whole frame, its other members faded.)
void BM_FrameViewerFirstPage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Analysed a(n);
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::size_t pages = 0;
    std::vector<pl::Page> last;
    // (The layout settles its figures on helper threads: the CPU time of
    // every thread of the process is counted beside the wall time.)
    const HeapUncounted uncounted;
    double cpu = 0.0;
    for (auto _ : state) {
        const double cpu0 = process_cpu_s();
        auto laid = pl::layout(doc, 1.5);
        for (std::size_t k = 0; k < laid.size() && k < 2; ++k)
            benchmark::DoNotOptimize(laid[k].painted()->image.width());
        cpu += process_cpu_s() - cpu0;
        pages = laid.size();
        last = std::move(laid);
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["all_threads_cpu_s"] = cpu / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    if (n <= 10) {
        const auto start = std::chrono::steady_clock::now();
        for (const pl::Page& p : last) benchmark::DoNotOptimize(p.painted()->image.width());
        state.counters["rest_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}
BENCHMARK(BM_FrameViewerFirstPage)->Arg(3)->Arg(5)->Arg(10)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

// The figures of the worked solution at the size the page gives them
// (viewer scale 1.5): the problem figure (the loaded structure) and the
// first figures of the steps after it, of the N × N frame (0: the largest
// frame the templates offer, 30 bays by 25 storeys).  Their labels are
// placed against every mark and label near them, and the loads' outlines
// are found through a grid, so the time grows with the figure's marks, not
// with their square.
void BM_FrameFigure(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto which = static_cast<std::size_t>(state.range(1));
    const Analysed a(n == 0 ? largest_frame() : frame(n));
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::vector<std::shared_ptr<const solution::schema::Figure>> figures;
    if (doc->problem.figure) figures.push_back(std::make_shared<const solution::schema::Figure>(*doc->problem.figure));
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (step.figure && figures.size() < 4)
                figures.push_back(std::make_shared<const solution::schema::Figure>(*step.figure));
    if (which >= figures.size()) {
        state.SkipWithError("the document has fewer figures");
        return;
    }
    const pl::FigureBlock block(figures[which]);
    for (auto _ : state) {
        auto img = ui_tk::figure_render::render(block.figure->scene.value(), block.w(), block.h(), 1.5,
                                                block.figure->highlights);
        benchmark::DoNotOptimize(img.width());
        // QV_BENCH_PNG=<folder> keeps the figure there, to be looked at.
        const char* dump = std::getenv("QV_BENCH_PNG");
        if (dump != nullptr && *dump != 0) {
            const std::string png = platform::gfx::png_bytes(img);
            const std::string path = std::string(dump) + "/frame_" + std::to_string(n) + "_figure_" +
                                     std::to_string(which + 1) + ".png";
            if (std::FILE* fp = std::fopen(path.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
    }
    state.counters["members"] = static_cast<double>(a.model.members().size());
}
BENCHMARK(BM_FrameFigure)
    ->ArgsProduct({{5, 10, 25, 50, 0}, {0}})
    ->ArgsProduct({{25}, {1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A document figure of the N × N frame (0: 30 × 25) settled as the page
// layout settles it (at its block's first size and the viewer's scale,
// every try a crowded figure takes): the structure and its loading, the
// free body and the reactions (`which` 0, 1, 2), then the axial, shear
// and moment diagrams and the deformed shape (3 to 6); one the page draws
// in parts on following figures, each of its parts (`parts`); and the
// 5 × 5 frame's first, which its first content page waits for, and its
// diagrams, which its first page of worked steps waits for.  The layout
// waits for each in turn, so the slowest of them bounds the whole document.
void BM_FrameDocumentFigureSettle(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto which = static_cast<std::size_t>(state.range(1));
    const Analysed a(n == 0 ? largest_frame() : frame(n));
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    const std::vector<const solution::schema::Figure*> all = document_figures(*doc);
    if (all.size() < 7) {
        state.SkipWithError("the document has fewer figures");
        return;
    }
    const solution::schema::Figure& figure = which < 3 ? *all[which] : *all[all.size() - 7 + which];
    // (A figure the page draws in parts on following figures: each part.)
    const auto parts = pl::figure_parts(std::make_shared<const solution::schema::Figure>(figure));
    for (auto _ : state)
        for (const auto& part : parts) {
            const auto [w, h] = pl::FigureBlock::first_size(*part);
            benchmark::DoNotOptimize(pl::detail::settle_figure(*part, w, h, 1.5));
        }
    state.counters["parts"] = static_cast<double>(parts.size());
    state.SetLabel(figure.caption.substr(0, 40));
}
BENCHMARK(BM_FrameDocumentFigureSettle)
    ->ArgsProduct({{5}, {0, 1, 2, 3, 4, 5}})
    ->ArgsProduct({{10, 0}, {0, 1, 2, 3, 4, 5, 6}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The member-highlight figures of the N × N frame's document ("Member …
// highlighted"), each settled as the layout settles it (its first size,
// the larger ones it grows to, its reactions' values on leaders): the
// time of them all, the slowest one's (`slowest_ms`, its caption the
// label) and how many there are.  A few of them, crowded by the
// reactions of the frame's bases, come last in the first page's wait.
void BM_FrameMemberFiguresSettle(benchmark::State& state) {
    const Analysed a(static_cast<int>(state.range(0)));
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::vector<const solution::schema::Figure*> members;
    for (const solution::schema::Figure* f : document_figures(*doc))
        if (f->caption.find(" highlighted") != std::string::npos) members.push_back(f);
    if (members.empty()) {
        state.SkipWithError("the document has no member-highlight figures");
        return;
    }
    double slowest = 0.0;
    std::string slowest_caption;
    for (auto _ : state)
        for (const solution::schema::Figure* f : members) {
            const auto start = std::chrono::steady_clock::now();
            const auto [w, h] = pl::FigureBlock::first_size(*f);
            pl::detail::SettledFigure settled = pl::detail::settle_figure(*f, w, h, 1.5, false);
            if (settled.finish) settled.finish();
            benchmark::DoNotOptimize(settled.w);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ms > slowest) slowest = ms, slowest_caption = f->caption.substr(0, 40);
        }
    state.counters["figures"] = static_cast<double>(members.size());
    state.counters["slowest_ms"] = slowest;
    state.SetLabel(slowest_caption);
}
BENCHMARK(BM_FrameMemberFiguresSettle)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every figure of the N × N frame's document made into the parts the page
// draws it in (no part drawn): `parts` in all, the slowest figure's time
// (`slowest_ms`).
void BM_FrameFigureParts(benchmark::State& state) {
    const Analysed a(static_cast<int>(state.range(0)));
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    const std::vector<const solution::schema::Figure*> all = document_figures(*doc);
    std::size_t parts = 0;
    double slowest = 0.0;
    for (auto _ : state) {
        parts = 0;
        for (const solution::schema::Figure* f : all) {
            const auto start = std::chrono::steady_clock::now();
            const auto made = pl::figure_parts(std::shared_ptr<const solution::schema::Figure>(std::shared_ptr<void>(), f));
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            slowest = std::max(slowest, ms);
            parts += made.size();
        }
    }
    state.counters["parts"] = static_cast<double>(parts);
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_FrameFigureParts)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the viewer's early-pages path does before it shows the first
// content page: the layout of the whole document at the viewer's scale
// until that page is settled (the next one begun), the cover and that
// page painted; the rest of the layout is then cancelled.  The time is
// the whole run's, the cancel's end included; `content_s` is when the
// first content page is painted and handed out, what the viewer waits
// for before it shows it.
void BM_FrameViewerFirstContentPage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Analysed a(n);
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    double cover_s = 0.0, content_s = 0.0;
    const HeapUncounted uncounted;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int handed = 0;
        bool stop = false;
        pl::LayoutOptions options;
        options.cancelled = [&stop] { return stop; };
        options.early_page = [&](const pl::Page& page) {
            benchmark::DoNotOptimize(page.painted()->image.width());
            if (++handed == 1)
                cover_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (handed == 2) {
                content_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                stop = true;
            }
        };
        try {
            benchmark::DoNotOptimize(pl::layout(doc, 1.5, options).size());
        } catch (const pl::LayoutCancelled&) {
        }
        if (handed < 2) state.SkipWithError("no content page was handed out early");
    }
    state.counters["cover_s"] = cover_s;
    state.counters["content_s"] = content_s;
}
BENCHMARK(BM_FrameViewerFirstContentPage)->Arg(5)->Arg(10)->Arg(25)->Arg(30)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

// The part of that layout that finds where the pages break: the page
// blocks of the document and their heights (every equation typeset),
// without drawing a page.
void BM_FramePageBreaks(benchmark::State& state) {
    const Analysed a(static_cast<int>(state.range(0)));
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    for (auto _ : state) {
        double height = 0.0;
        for (const pl::Unit& unit : pl::units(doc, doc->mode))
            for (const auto& block : unit) height += block->height(1.5);
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_FramePageBreaks)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// The whole document of the N × N frame (0: 30 × 25) laid out and every
// page painted at the viewer's scale, the pages shared out among `threads` painters (the second
// argument) as an export's helpers share them: the time from the
// document to its last page painted (`whole_s`, also the row's time),
// the layout alone (`layout_s`) and the painting per page
// (`ms_per_page`).  `pixels` sums a hash of every page's pixels, the same
// whatever the number of painters.
void BM_FrameWholeDocument(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    // 0: the largest moment frame the templates offer, 30 bays by 25
    // storeys with a load on every beam.
    const Analysed a(n == 0 ? largest_frame() : frame(n));
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    double whole_s = 0.0, layout_s = 0.0, cpu_s = 0.0, layout_cpu_s = 0.0, hash_cpu_s = 0.0, layout_thread_cpu_s = 0.0;
    std::vector<double> page_ms;  // thread CPU of each page's painting
    std::size_t pages = 0;
    std::uint64_t pixels = 0;
    std::vector<std::uint64_t> sums;
    const HeapUncounted uncounted;
    for (auto _ : state) {
        const double cpu0 = process_cpu_s();
        std::atomic<long long> hash_ns{0};
        const auto start = std::chrono::steady_clock::now();
        timespec m0{}, m1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m0);
        const auto laid = pl::layout(doc, 1.5);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m1);
        layout_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        layout_thread_cpu_s = static_cast<double>(m1.tv_sec - m0.tv_sec) + static_cast<double>(m1.tv_nsec - m0.tv_nsec) / 1e9;
        layout_cpu_s = process_cpu_s() - cpu0;
        std::atomic<std::size_t> next{0};
        sums.assign(laid.size(), 0);
        page_ms.assign(laid.size(), 0.0);
        const auto paint = [&] {
            for (std::size_t k = next.fetch_add(1); k < laid.size(); k = next.fetch_add(1)) {
                timespec p0{}, t0{}, t1{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &p0);
                const auto painted = laid[k].painted();
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
                page_ms[k] = (t0.tv_sec - p0.tv_sec) * 1e3 + (t0.tv_nsec - p0.tv_nsec) / 1e6;
                const auto image = painted->image.decode();
                std::uint64_t h = 1469598103934665603ull;
                for (std::size_t i = 0; i < static_cast<std::size_t>(image.width()) * image.height(); ++i)
                    h = (h ^ image.words()[i]) * 1099511628211ull;
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
                hash_ns += (t1.tv_sec - t0.tv_sec) * 1000000000ll + (t1.tv_nsec - t0.tv_nsec);
                sums[k] = h;
                laid[k].unpaint();
            }
        };
        std::vector<std::thread> painters;
        for (int t = 1; t < threads; ++t) painters.emplace_back(paint);
        paint();
        for (std::thread& t : painters) t.join();
        whole_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu_s = process_cpu_s() - cpu0;
        hash_cpu_s = static_cast<double>(hash_ns.load()) / 1e9;
        pages = laid.size();
        pixels = 0;
        for (const std::uint64_t h : sums) pixels += h;
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["whole_s"] = whole_s;
    state.counters["layout_s"] = layout_s;
    state.counters["ms_per_page"] = (whole_s - layout_s) * 1000.0 / static_cast<double>(std::max<std::size_t>(pages, 1));
    state.counters["pixels"] = static_cast<double>(pixels % 1000000007ull);
    // CPU of every thread: the layout's, and the painting's per page (the
    // benchmark's own unpacking and hashing of the pages left out).
    state.counters["layout_cpu_s"] = layout_cpu_s;
    // The pagination's own thread (its helpers drawing the figures aside).
    state.counters["layout_thread_cpu_s"] = layout_thread_cpu_s;
    state.counters["cpu_ms_per_page"] = (cpu_s - layout_cpu_s - hash_cpu_s) * 1000.0 /
                                        static_cast<double>(std::max<std::size_t>(pages, 1));
    // The slowest page, which no number of painters makes shorter, and the
    // share of the painting in the slowest tenth of the pages.
    std::vector<double> sorted = page_ms;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    double all_ms = 0.0, top_ms = 0.0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        all_ms += sorted[k];
        if (k < (sorted.size() + 9) / 10) top_ms += sorted[k];
    }
    state.counters["slowest_page_ms"] = sorted.empty() ? 0.0 : sorted.front();
    state.counters["slowest_tenth_share"] = all_ms > 0.0 ? top_ms / all_ms : 0.0;
    // QV_BENCH_HASHES=<folder> writes each page's hash there, one a line, to
    // compare the pages of two builds.
    const char* keep = std::getenv("QV_BENCH_HASHES");
    if (keep != nullptr && *keep != 0) {
        const std::string path = std::string(keep) + "/whole_" + std::to_string(n) + ".txt";
        if (std::FILE* fp = std::fopen(path.c_str(), "w")) {
            for (const std::uint64_t h : sums) std::fprintf(fp, "%016llx\n", static_cast<unsigned long long>(h));
            std::fclose(fp);
        }
    }
}
BENCHMARK(BM_FrameWholeDocument)
    ->ArgsProduct({{10}, {1, 4, 8, 12}})
    ->Args({20, 12})
    ->Args({30, 12})
    ->Args({0, 12})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every figure of the largest frame's worked solution (30 bays by 25
// storeys, a load on every beam) drawn once at the viewer's scale, side by
// side on `threads` painters: `figures`, the CPU time of all of them
// (`cpu_s`, summed over the painters) and the slowest (`slowest_ms`).
// QV_BENCH_FIGURES=<file> writes each figure's kind, time and pixel hash
// there, one a line, to compare two builds.
void BM_LargeFrameEveryFigure(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const Analysed a(largest_frame());
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::vector<std::shared_ptr<const solution::schema::Figure>> figures;
    if (doc->problem.figure) figures.push_back(std::make_shared<const solution::schema::Figure>(*doc->problem.figure));
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (step.figure) figures.push_back(std::make_shared<const solution::schema::Figure>(*step.figure));
    // QV_BENCH_ONLY=<k> draws figure k alone (to be profiled).
    if (const char* only = std::getenv("QV_BENCH_ONLY"); only != nullptr && *only != 0) {
        const std::size_t k = std::strtoul(only, nullptr, 10);
        if (k < figures.size()) figures = {figures[k]};
    }
    std::vector<double> ms(figures.size(), 0.0);
    std::vector<std::uint64_t> hashes(figures.size(), 0);
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        const auto paint = [&] {
            for (std::size_t k = next.fetch_add(1); k < figures.size(); k = next.fetch_add(1)) {
                timespec t0{}, t1{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
                const pl::FigureBlock block(figures[k]);
                const auto img = ui_tk::figure_render::render(figures[k]->scene.value(), block.w(), block.h(), 1.5,
                                                              figures[k]->highlights);
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
                ms[k] = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
                std::uint64_t h = 1469598103934665603ull ^ (static_cast<std::uint64_t>(img.width()) << 32 | img.height());
                for (std::size_t i = 0; i < static_cast<std::size_t>(img.width()) * img.height(); ++i)
                    h = (h ^ (img.words()[i] & 0xFFFFFFu)) * 1099511628211ull;
                hashes[k] = h;
                // QV_BENCH_PNG=<folder> keeps every 100th figure and the
                // last three there, to be looked at.
                const char* dump = std::getenv("QV_BENCH_PNG");
                if (dump != nullptr && *dump != 0 && (k % 100 == 0 || k + 3 >= figures.size())) {
                    const std::string png = platform::gfx::png_bytes(img);
                    const std::string path = std::string(dump) + "/large_" + std::to_string(k) + "_" +
                                             figures[k]->kind + ".png";
                    if (std::FILE* fp = std::fopen(path.c_str(), "wb")) {
                        std::fwrite(png.data(), 1, png.size(), fp);
                        std::fclose(fp);
                    }
                }
            }
        };
        std::vector<std::thread> painters;
        for (int t = 1; t < threads; ++t) painters.emplace_back(paint);
        paint();
        for (std::thread& t : painters) t.join();
    }
    double cpu = 0.0, slowest = 0.0;
    for (const double m : ms) cpu += m, slowest = std::max(slowest, m);
    state.counters["figures"] = static_cast<double>(figures.size());
    state.counters["cpu_s"] = cpu / 1e3;
    state.counters["slowest_ms"] = slowest;
    const char* keep = std::getenv("QV_BENCH_FIGURES");
    if (keep != nullptr && *keep != 0)
        if (std::FILE* fp = std::fopen(keep, "w")) {
            for (std::size_t k = 0; k < figures.size(); ++k)
                std::fprintf(fp, "%zu %s %.1f %016llx\n", k, figures[k]->kind.c_str(), ms[k],
                             static_cast<unsigned long long>(hashes[k]));
            std::fclose(fp);
        }
}
BENCHMARK(BM_LargeFrameEveryFigure)->Arg(1)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The diagrams of the worked solution (bending moment, shear, axial force)
// at the viewer's size and scale: every member's values placed on the whole
// frame.  The label layout is bounded per label, so the time grows about
// linearly with the members; `left_out` is how many values had no room.
void BM_FrameDiagramFigure(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Analysed a(n);
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::vector<std::shared_ptr<const solution::schema::Figure>> figures;
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (step.figure && step.figure->scene.find("diagram") != nullptr && figures.size() < 3)
                figures.push_back(std::make_shared<const solution::schema::Figure>(*step.figure));
    if (figures.empty()) {
        state.SkipWithError("the document has no diagram");
        return;
    }
    for (auto _ : state)
        for (std::size_t k = 0; k < figures.size(); ++k) {
            const pl::FigureBlock block(figures[k]);
            auto img = ui_tk::figure_render::render(figures[k]->scene.value(), block.w(), block.h(), 1.5,
                                                    figures[k]->highlights);
            benchmark::DoNotOptimize(img.width());
            // QV_BENCH_PNG=<folder> keeps the diagram there, to be looked at.
            const char* dump = std::getenv("QV_BENCH_PNG");
            if (dump != nullptr && *dump != 0) {
                const std::string png = platform::gfx::png_bytes(img);
                const std::string path = std::string(dump) + "/frame_" + std::to_string(n) + "_diagram_" +
                                         std::to_string(k + 1) + ".png";
                if (std::FILE* fp = std::fopen(path.c_str(), "wb")) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
        }
    state.counters["figures"] = static_cast<double>(figures.size());
    state.counters["members"] = static_cast<double>(a.model.members().size());
}
BENCHMARK(BM_FrameDiagramFigure)->Arg(5)->Arg(10)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

// How long a stop waits inside one figure: the diagrams above drawn under
// a page painting's stop that never says yes, timing the longest stretch
// between two of its questions (`longest_ms`) against the whole render.
void BM_FrameFigureStopGap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Analysed a(n);
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::vector<std::shared_ptr<const solution::schema::Figure>> figures;
    int diagrams = 0, others = 0;
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (step.figure) {
                // The first few figures and the diagrams, the most crowded.
                const bool diagram = step.figure->scene.find("diagram") != nullptr;
                int& taken = diagram ? diagrams : others;
                if (taken < 3) {
                    ++taken;
                    figures.push_back(std::make_shared<const solution::schema::Figure>(*step.figure));
                }
            }
    double longest = 0.0, whole = 0.0;
    int asks = 0;
    for (auto _ : state)
        for (const auto& figure : figures) {
            auto last = std::chrono::steady_clock::now();
            const auto start = last;
            const pl::PaintStop stop([&] {
                const auto now = std::chrono::steady_clock::now();
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
                ++asks;
                return false;
            });
            const pl::FigureBlock block(figure);
            auto img = ui_tk::figure_render::render(figure->scene.value(), block.w(), block.h(), 1.5, figure->highlights);
            benchmark::DoNotOptimize(img.width());
            const auto end = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(end - last).count());
            whole = std::max(whole, std::chrono::duration<double, std::milli>(end - start).count());
        }
    state.counters["longest_ms"] = longest;
    state.counters["slowest_figure_ms"] = whole;
    state.counters["asks"] = asks;
}
BENCHMARK(BM_FrameFigureStopGap)->Arg(10)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

// The three diagram figures (bending moment, shear, axial force) of the
// moment-frame template's shape with a load on every beam, `bays` by
// `storeys`, painted as the document's pages paint them: thread CPU per
// figure (`M_ms`, `V_ms`, `N_ms`), so that two sizes show how the
// label layout grows with the members.
void BM_LoadedFrameDiagrams(benchmark::State& state) {
    const int bays = static_cast<int>(state.range(0)), storeys = static_cast<int>(state.range(1));
    const Analysed a(test_support::storey_frame(storeys, bays, 3.5, 6.0, 10.0, 10.0, 0.0));
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::vector<std::shared_ptr<const solution::schema::Figure>> figures;
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (step.figure && step.figure->scene.find("diagram") != nullptr && figures.size() < 3)
                figures.push_back(std::make_shared<const solution::schema::Figure>(*step.figure));
    if (figures.empty()) {
        state.SkipWithError("the document has no diagram");
        return;
    }
    std::vector<double> ms(figures.size(), 0.0);
    for (auto _ : state)
        for (std::size_t k = 0; k < figures.size(); ++k) {
            timespec t0{}, t1{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
            const pl::FigureBlock block(figures[k]);
            // (Grown where it would leave labels out, as its page draws it.)
            auto img = ui_tk::figure_render::render(
                figures[k]->scene.value(), block.w(), block.h(), 1.5, figures[k]->highlights,
                {.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(block.h())});
            benchmark::DoNotOptimize(img.width());
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
            ms[k] = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
            // QV_BENCH_PNG=<folder> keeps the diagrams there, to be looked at.
            if (const char* dump = std::getenv("QV_BENCH_PNG"); dump != nullptr && *dump != 0) {
                const std::string png = platform::gfx::png_bytes(img);
                const std::string path = std::string(dump) + "/loaded_" + std::to_string(bays) + "x" +
                                         std::to_string(storeys) + "_" + std::to_string(k) + ".png";
                if (std::FILE* fp = std::fopen(path.c_str(), "wb")) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
        }
    for (std::size_t k = 0; k < ms.size(); ++k) {
        const auto* q = figures[k]->scene.find("diagram")->find("quantity");
        state.counters[(q != nullptr && q->is_text() ? q->as_text() : std::to_string(k)) + "_ms"] = ms[k];
    }
    state.counters["members"] = static_cast<double>(a.model.members().size());
}
BENCHMARK(BM_LoadedFrameDiagrams)
    ->Args({15, 12})
    ->Args({30, 25})
    ->Args({30, 30})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The bending-moment diagram alone of the moment-frame template's shape
// with a load on every member's beam, `bays` by `storeys` (10 × 10, 25 × 25,
// 30 × 25, 50 × 50), painted as its page paints it: thread CPU (`M_ms`) and its
// share per member, which stays about level from row to row where the
// label layout grows linearly with the members.  For instruction counts of
// the figure alone (under callgrind only the render is instrumented):
//
//     valgrind --tool=callgrind --instr-atstart=no bench/document_bench --benchmark_filter='MomentDiagramFigure/30/'
void BM_MomentDiagramFigure(benchmark::State& state) {
    const int bays = static_cast<int>(state.range(0)), storeys = static_cast<int>(state.range(1));
    const Analysed a(test_support::storey_frame(storeys, bays, 3.5, 6.0, 10.0, 10.0, 0.0));
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::shared_ptr<const solution::schema::Figure> figure;
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps)
            if (!figure && step.figure && step.figure->scene.find("diagram") != nullptr) {
                const auto* q = step.figure->scene.find("diagram")->find("quantity");
                if (q != nullptr && q->is_text() && q->as_text() == "M")
                    figure = std::make_shared<const solution::schema::Figure>(*step.figure);
            }
    if (!figure) {
        state.SkipWithError("the document has no bending-moment diagram");
        return;
    }
    double ms = 0.0;
    for (auto _ : state) {
        timespec t0{}, t1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        CALLGRIND_START_INSTRUMENTATION;
        const pl::FigureBlock block(figure);
        auto img = ui_tk::figure_render::render(figure->scene.value(), block.w(), block.h(), 1.5, figure->highlights);
        benchmark::DoNotOptimize(img.width());
        CALLGRIND_STOP_INSTRUMENTATION;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        ms = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
        // QV_BENCH_PNG=<folder> keeps the diagram there, to be looked at.
        if (const char* dump = std::getenv("QV_BENCH_PNG"); dump != nullptr && *dump != 0) {
            const std::string png = platform::gfx::png_bytes(img);
            const std::string path =
                std::string(dump) + "/moment_" + std::to_string(bays) + "x" + std::to_string(storeys) + ".png";
            if (std::FILE* fp = std::fopen(path.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
    }
    const double members = static_cast<double>(a.model.members().size());
    state.counters["M_ms"] = ms;
    state.counters["members"] = members;
    state.counters["us_per_member"] = 1e3 * ms / members;
}
BENCHMARK(BM_MomentDiagramFigure)
    ->Args({10, 10})
    ->Args({25, 25})
    ->Args({30, 25})
    ->Args({50, 50})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The largest frame the templates offer, 30 bays by 25 storeys with a load
// on every beam, by a few of the methods offered for it: the page breaks of
// the whole document (what the viewer waits for before its contents and
// exports are complete; `pages`), the first content page as the viewer's
// early path hands it out (`first_s`), and the painting of the page of its
// bending-moment diagram (`diagram_page_s`, the two pages that hold its
// heading and its figure).
void BM_LargeFrameLayout(benchmark::State& state, const char* method) {
    const Analysed a(largest_frame(), method);
    if (!a.run->ok) {
        state.SkipWithError(a.run->message.c_str());
        return;
    }
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::size_t pages = 0;
    double first_s = 0.0, diagram_s = 0.0, cpu_s = 0.0;
    for (auto _ : state) {
        const double cpu0 = process_cpu_s();
        const auto laid = pl::layout(doc, 1.5);
        cpu_s = process_cpu_s() - cpu0;
        pages = laid.size();
        state.PauseTiming();
        {
            const auto start = std::chrono::steady_clock::now();
            bool stop = false;
            int handed = 0;
            pl::LayoutOptions options;
            options.cancelled = [&stop] { return stop; };
            options.early_page = [&](const pl::Page& page) {
                benchmark::DoNotOptimize(page.painted()->image.width());
                if (++handed == 2) stop = true;
            };
            try {
                (void)pl::layout(doc, 1.5, options);
            } catch (const pl::LayoutCancelled&) {
            }
            first_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // The page that opens the section and the next, where its figure goes.
        for (std::size_t k = 0; k < laid.size(); ++k)
            if (std::find(laid[k].sections.begin(), laid[k].sections.end(), "bmd") != laid[k].sections.end()) {
                const auto start = std::chrono::steady_clock::now();
                for (std::size_t j = k; j < laid.size() && j <= k + 1; ++j)
                    benchmark::DoNotOptimize(laid[j].painted()->image.width());
                diagram_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                break;
            }
        state.ResumeTiming();
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["first_s"] = first_s;
    state.counters["diagram_page_s"] = diagram_s;
    state.counters["cpu_s"] = cpu_s;
    state.counters["ms_per_page"] = benchmark::Counter(static_cast<double>(pages),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_LargeFrameLayout, direct_stiffness, "direct_stiffness")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeFrameLayout, slope_deflection, "slope_deflection")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeFrameLayout, moment_distribution, "moment_distribution")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeFrameLayout, kani, "kani")->Iterations(1)->Unit(benchmark::kMillisecond);

// The page breaks alone of that frame's whole document by each method
// that offers a worked solution for it, nothing painted: the part of the
// layout that differs between the methods (their steps' equations and
// tables), to be profiled apart from the figures.
void BM_LargeFramePageBreaks(benchmark::State& state, const char* method) {
    const Analysed a(largest_frame(), method);
    if (!a.run->ok) {
        state.SkipWithError(a.run->message.c_str());
        return;
    }
    const auto doc = app::commands::build_solution(a.model, *a.run, "student", a.cls);
    std::size_t pages = 0;
    for (auto _ : state) pages = pl::layout(doc, 1.5).size();
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["ms_per_page"] = benchmark::Counter(static_cast<double>(pages),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_LargeFramePageBreaks, direct_stiffness, "direct_stiffness")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeFramePageBreaks, slope_deflection, "slope_deflection")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeFramePageBreaks, moment_distribution, "moment_distribution")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A table of N rows (a member's name and four end forces a row) broken
// page by page as the layout breaks it, its rows measured beforehand: the
// breaks alone (`us_per_row` stays level from row to row when a break
// costs only the rows of its page).
void BM_LongTableBreaks(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    core::Value::List rows;
    for (std::size_t r = 0; r < n; ++r)
        rows.emplace_back(core::Value::List{core::Value("M" + std::to_string(r + 1)), core::Value(12.5 + r),
                                            core::Value(-3.25 * r), core::Value(0.5 * r), core::Value(-1.0 - r)});
    core::Value::Map record;
    record.insert_or_assign("columns", core::Value(core::Value::List{core::Value("Member"), core::Value("N (kN)"),
                                                                     core::Value("V (kN)"), core::Value("M_i (kN m)"),
                                                                     core::Value("M_j (kN m)")}));
    record.insert_or_assign("rows", core::Value(std::move(rows)));
    record.insert_or_assign("caption", core::Value("End forces of the members."));
    const auto table = std::make_shared<const core::Value>(std::move(record));
    const double s = 1.5, page = 900 * s;
    std::size_t pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rest = std::make_unique<pl::TableBlock>(table);
        benchmark::DoNotOptimize(rest->height(s));
        state.ResumeTiming();
        pieces = 1;
        while (auto parts = rest->split(s, page)) {
            rest = std::move(parts->second);
            ++pieces;
        }
        benchmark::DoNotOptimize(rest);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(n) * 1e-6,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_LongTableBreaks)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Breaks `whole` page by page as the layout breaks it, each rest measured
// as the layout measures what is left, the whole measured beforehand: the
// breaks alone, with the pieces and the time for each of the row's N
// items (`per_item`, which stays level from row to row when a break costs
// only its page's share).
template <typename LongBlock>
void time_breaks(benchmark::State& state, const LongBlock& whole, const char* per_item) {
    const double s = 1.5, page = 900 * s;
    benchmark::DoNotOptimize(whole.height(s));
    std::size_t pieces = 0;
    for (auto _ : state) {
        pieces = 1;
        for (auto parts = whole.split(s, page); parts; parts = parts->second->split(s, page)) {
            benchmark::DoNotOptimize(parts->second->height(s));
            ++pieces;
        }
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.counters[per_item] = benchmark::Counter(static_cast<double>(state.range(0)) * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// A step of N equations (a member's end moment each, every fifth a
// fraction, numbered) broken page by page.
void BM_LongEquationGroupBreaks(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<solution::schema::Equation> eqs;
    for (std::size_t k = 0; k < n; ++k) {
        solution::schema::Equation eq;
        const std::string m = std::to_string(k % 97 + 1);
        eq.latex = k % 5 == 0 ? "M_{" + m + "} = \\frac{w L^{2}}{12} = " + m + ".25" : "M_{" + m + "} = " + m + ".50";
        eq.number = static_cast<int>(k + 1);
        eq.highlights = {"M" + std::to_string(k + 1), "joint " + std::to_string(k % 31)};
        eqs.push_back(std::move(eq));
    }
    time_breaks(state, pl::EquationGroup(std::move(eqs)), "us_per_equation");
}
BENCHMARK(BM_LongEquationGroupBreaks)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A paragraph of N words (the resultants of a large frame's loads) broken
// page by page.
void BM_LongTextBreaks(benchmark::State& state) {
    std::string text = "The resultants drawn:";
    for (std::int64_t k = 1; k <= state.range(0); ++k) text += " W" + std::to_string(k) + " = 35.00 kN,";
    time_breaks(state, pl::TextBlock(std::move(text)), "us_per_word");
}
BENCHMARK(BM_LongTextBreaks)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
