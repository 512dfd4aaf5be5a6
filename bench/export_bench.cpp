// The exports of the worked solution: PDF, DOCX and XLSX.
//
// BM_PrattTrussPdfExport: the six-panel Pratt truss (method of joints with
// unit-load deflections, "student" mode) on A4 with 0, 1, 4 and 8 helper
// threads (0: the default).
//
// BM_FramePdfExport / BM_FrameDocxExport / BM_FrameXlsxExport: the worked
// solution of large moment frames by the stiffness method ("student"
// mode): 10 × 10 (bay 6 m, storey 3.5 m, 15 kN/m on every beam) and the
// largest predefined moment frame, 30 bays × 25 storeys.  The PDF goes on
// A4 (every page laid out for it) with the default helpers; the time includes the
// page breaks of the whole document (`layout_s`, until the page count is
// known).  Counters: `pages`, `ms_per_page` (the time after the page
// breaks, per page), `MB` (the file) and `peak_MB`, the largest heap in use
// above what was in use before the export (bench/heap_counter).
//
// BM_FrameSheetSteps / BM_SheetFit: where a PDF sheet's time goes, one
// page at a time on one thread (painting a page laid out for A4,
// compressing it), and fitting a Letter page onto A4 alone on forty pages
// (what the export did before it laid its pages out for their sheet).
//
// BM_DocxPicturePng: the PNG coding of the Word export's pictures alone:
// the first forty step figures of the 10 × 10 frame's document drawn once
// at the export's size (300 dpi), then coded again and again
// (`ms_per_picture`; `KB_per_picture`, the coded size).
//
// BM_FrameDocxExportStart: the first seconds of the Word export of the
// n × n frame (n = 10, 30) with 10 kN/m on every member, by Kani's method:
// how soon and how steadily its bar moves (below).
//
// BM_FrameDocxExportCancel: the time from a Cancel to the end of the Word
// export of the 10 × 10 frame, mid-way and while the package is zipped,
// and of the 30 × 25 frame mid-way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "heap_counter.hpp"
#include "model/structure.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/os/os.hpp"
#include "results/solution_export.hpp"
#include "results/solution_export_detail.hpp"
#include "support/structures.hpp"
#include "ui_tk/paged_layout.hpp"

namespace {

namespace fs = std::filesystem;
namespace se = results::solution_export;
using model::structure::StructuralModel;

const std::string A4 = "A4 \u2014 210 \u00d7 297 mm";

// A folder of this run's own, so runs side by side keep apart.
fs::path own_folder() {
    const fs::path folder = platform::os::private_temp_dir("quorvane-export-bench") /
                            ("export-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    return folder;
}

void BM_PrattTrussPdfExport(benchmark::State& state) {
    const auto model = test_support::pratt_truss();
    const auto result = app::commands::run_analysis(model, "method_of_joints", std::string("unit_load"));
    if (!result->ok) {
        state.SkipWithError(result->message.c_str());
        return;
    }
    const auto doc = app::commands::build_solution(model, *result, "student");
    const fs::path folder = own_folder();
    const fs::path file = folder / "pratt.pdf";
    int pages = 0;
    se::PdfExportControl control;
    control.threads = static_cast<int>(state.range(0));
    for (auto _ : state) pages = se::export_pdf(doc, file, A4, control);
    state.counters["pages"] = pages;
    state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
// The argument is the number of pages fitted at once (0: the default).
BENCHMARK(BM_PrattTrussPdfExport)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Argument 0 is a 10 × 10 frame, 1 the 30-bay, 25-storey frame.
StructuralModel frame(int which) {
    if (which == 0) return test_support::storey_frame(10, 10, 3.5, 6.0, 8.0, 15.0);
    return test_support::storey_frame(25, 30, 3.5, 6.0, 10.0, 10.0, 0.0);
}

struct Solved {
    StructuralModel model;
    solver::result::AnalysisResultPtr run;
    se::DocumentPtr doc;

    explicit Solved(int which)
        : model(frame(which)), run(app::commands::run_analysis(model, "direct_stiffness")),
          doc(run->ok ? app::commands::build_solution(model, *run, "student") : nullptr) {}
};

// CPU seconds of the whole process so far (every thread, user and system).
double process_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `write` once with the heap counted; sets the time and peak
// counters.  `write` returns the page count (0 for none) and may set
// `layout_s`, the seconds until the page count was known.
template <typename Write>
void measure(benchmark::State& state, const fs::path& file, Write write) {
    double peak_mb = 0.0, seconds = 0.0, layout_s = 0.0, cpu_s = 0.0;
    int pages = 0;
    for (auto _ : state) {
        bench_heap::reset_peak();
        const long long base = bench_heap::in_use();
        const double cpu0 = process_cpu_s();
        const auto start = std::chrono::steady_clock::now();
        pages = write(start, layout_s);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu_s = process_cpu_s() - cpu0;
        peak_mb = bench_heap::peak_mb_since(base);
    }
    // The CPU of every thread of the export: what a quiet machine's cores
    // share, whatever the load of this one.
    state.counters["cpu_s"] = cpu_s;
    state.counters["peak_MB"] = peak_mb;
    state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    // QV_BENCH_KEEP=<folder> keeps a copy of the file there, to be compared.
    const char* keep = std::getenv("QV_BENCH_KEEP");
    if (keep != nullptr && *keep != 0) {
        std::error_code ignored;
        std::string name = std::to_string(state.range(0)) + "-" + file.filename().string();
        fs::copy_file(file, fs::path(keep) / name, fs::copy_options::overwrite_existing, ignored);
    }
    if (pages > 0) {
        state.counters["pages"] = pages;
        state.counters["layout_s"] = layout_s;
        // The export's own work per page, after the page breaks are known.
        state.counters["ms_per_page"] = (seconds - layout_s) * 1000.0 / pages;
        state.counters["cpu_ms_per_page"] = cpu_s * 1000.0 / pages;
    }
}

void BM_FramePdfExport(benchmark::State& state) {
    const Solved s(static_cast<int>(state.range(0)));
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    const fs::path folder = own_folder();
    const fs::path file = folder / "frame.pdf";
    measure(state, file, [&](std::chrono::steady_clock::time_point start, double& layout_s) {
        se::PdfExportControl control;
        control.progress = [&](int done, int) {
            if (done == 0)
                layout_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        return se::export_pdf(s.doc, file, A4, control);
    });
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_FramePdfExport)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs `exporter` once per iteration, cancelling it once `stop_at(total)`
// of its units (sheets or steps) are done: `cancel_ms` is the time from the
// Cancel to the export's end and `file_left` the files left in `folder`
// (it should be 0); the folder is removed at the end.
template <class StopAt, class Export>
void time_cancel(benchmark::State& state, const fs::path& folder, StopAt stop_at, Export exporter) {
    double cancel_ms = 0.0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point asked;
        se::PdfExportControl control;
        control.cancelled = [&stop] { return stop.load(); };
        control.progress = [&](int done, int total) {
            if (done >= stop_at(total) && !stop.load()) {
                asked = std::chrono::steady_clock::now();
                stop.store(true);
            }
        };
        try {
            exporter(control);
            state.SkipWithError("the export was not cancelled");
        } catch (const se::ExportCancelled&) {
        }
        cancel_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    }
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(folder)) left += e.is_regular_file() ? 1 : 0;
    state.counters["cancel_ms"] = cancel_ms;
    state.counters["file_left"] = static_cast<double>(left);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A Cancel during the PDF export of the 30-bay, 25-storey frame: cancelled
// once `pages` sheets are written (the argument), `cancel_ms` is the time
// from the Cancel to the export's end and `file_left` says whether
// anything is left in the folder (it should be 0).
void BM_FramePdfExportCancel(benchmark::State& state) {
    const Solved s(1);
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    const fs::path folder = own_folder();
    const fs::path file = folder / "frame.pdf";
    time_cancel(state, folder, [&](int) { return static_cast<int>(state.range(0)); },
                [&](const se::PdfExportControl& control) { se::export_pdf(s.doc, file, A4, control); });
}
BENCHMARK(BM_FramePdfExportCancel)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with every figure drawn as a blank image of its size: what the
// export itself costs (pages painted with their text and equations,
// fitted, compressed and written) apart from drawing the figures, whose
// label placement on a frame of this size takes most of the time above.
void BM_FramePdfExportBlankFigures(benchmark::State& state) {
    const Solved s(static_cast<int>(state.range(0)));
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    ui_tk::paged_layout::set_figure_renderer(
        [](const core::Value&, int w, int h, double scale, const std::vector<std::string>&) {
            return platform::gfx::RgbImage(std::max(1, static_cast<int>(w * scale)),
                                           std::max(1, static_cast<int>(h * scale)));
        });
    const fs::path folder = own_folder();
    const fs::path file = folder / "frame.pdf";
    measure(state, file, [&](std::chrono::steady_clock::time_point start, double& layout_s) {
        se::PdfExportControl control;
        control.progress = [&](int done, int) {
            if (done == 0)
                layout_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        return se::export_pdf(s.doc, file, A4, control);
    });
    ui_tk::paged_layout::set_figure_renderer({});
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_FramePdfExportBlankFigures)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the PDF export that runs one page at a time: painting each
// page of the document at the PDF's scale (its figures drawn), with no
// fitting, compression or file.
void BM_FramePagePainting(benchmark::State& state) {
    const Solved s(static_cast<int>(state.range(0)));
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    std::size_t pages = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto laid = ui_tk::paged_layout::layout(s.doc, se::PDF_SCALE);
        const auto start = std::chrono::steady_clock::now();
        for (const auto& page : laid) {
            benchmark::DoNotOptimize(page.image.decode().width());
            page.unpaint();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pages = laid.size();
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["ms_per_page"] = seconds * 1000.0 / static_cast<double>(std::max<std::size_t>(pages, 1));
}
BENCHMARK(BM_FramePagePainting)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps of one PDF sheet, one page at a time on one thread, the page
// laid out for A4 as the export lays it out: painting the page
// (`paint_ms`, its raster as the export paints it) and compressing it for
// the file (`encode_ms`), each per page; and the same page's image made
// from the page painted and packed, as for a page the viewer painted
// before (`packed_ms`: painting, packing and compressing).
void BM_FrameSheetSteps(benchmark::State& state) {
    const Solved s(static_cast<int>(state.range(0)));
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    using clock = std::chrono::steady_clock;
    double paint = 0.0, encode = 0.0, packed_ms = 0.0;
    std::size_t pages = 0;
    const se::SheetLayout sheet = se::sheet_layout(A4, 96.0 * se::PDF_SCALE);
    ui_tk::paged_layout::LayoutOptions options;
    options.page_height = sheet.page_height;
    for (auto _ : state) {
        const auto laid = ui_tk::paged_layout::layout(s.doc, sheet.scale, options);
        for (const auto& page : laid) {
            const auto t0 = clock::now();
            std::optional<ui_tk::paged_layout::Page> once = page.paint_once();
            const auto t1 = clock::now();
            if (once) benchmark::DoNotOptimize(ui_tk::paged_layout::pdf_image(once->image.raster()).deflated.size());
            const auto t2 = clock::now();
            const auto painted = page.painted();
            if (const auto* packed = painted->image.packed_pixels())
                benchmark::DoNotOptimize(se::detail::pdf_page_image(*packed).deflated.size());
            page.unpaint();
            const auto t3 = clock::now();
            paint += std::chrono::duration<double, std::milli>(t1 - t0).count();
            encode += std::chrono::duration<double, std::milli>(t2 - t1).count();
            packed_ms += std::chrono::duration<double, std::milli>(t3 - t2).count();
        }
        pages = laid.size();
    }
    const double n = static_cast<double>(std::max<std::size_t>(pages, 1));
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["paint_ms"] = paint / n;
    state.counters["encode_ms"] = encode / n;
    state.counters["packed_ms"] = packed_ms / n;
}
BENCHMARK(BM_FrameSheetSteps)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fitting alone: forty Letter pages of the 10 × 10 frame's document painted
// once, then each fitted onto an A4 sheet, again and again (`ms_per_page`,
// the median of five repetitions is the figure to quote).  The export no
// longer does this: its pages are laid out for their sheet.
void BM_SheetFit(benchmark::State& state) {
    static const Solved s(0);
    static const std::vector<platform::gfx::RgbImage> images = [] {
        std::vector<platform::gfx::RgbImage> out;
        const auto laid = ui_tk::paged_layout::layout(s.doc, se::PDF_SCALE);
        for (std::size_t k = 1; k < laid.size() && out.size() < 40; k += std::max<std::size_t>(1, laid.size() / 40))
            out.push_back(laid[k].image.decode());
        return out;
    }();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& image : images) benchmark::DoNotOptimize(se::fit_pdf_page(image, A4, 96.0 * se::PDF_SCALE).width());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_page"] =
        seconds * 1000.0 / (static_cast<double>(state.iterations()) * static_cast<double>(images.size()));
}
BENCHMARK(BM_SheetFit)->Iterations(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DocxPicturePng(benchmark::State& state) {
    static const Solved s(0);
    static const std::vector<platform::gfx::RgbImage> figures = [] {
        std::vector<platform::gfx::RgbImage> out;
        for (const auto& section : s.doc->sections) {
            for (const auto& step : section.steps) {
                if (!step.figure || out.size() >= 40) continue;
                const int w = ui_tk::paged_layout::figure_width(*step.figure, 620, 300);
                out.push_back(ui_tk::paged_layout::figure_renderer()(step.figure->scene.value(), w, 300, 3.125,
                                                                     step.figure->highlights));
            }
        }
        return out;
    }();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& image : figures) bytes += platform::gfx::png_bytes(image, 300.0).size();
    }
    const double n = static_cast<double>(std::max<std::size_t>(figures.size(), 1));
    state.counters["pictures"] = static_cast<double>(figures.size());
    state.counters["ms_per_picture"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
    state.counters["KB_per_picture"] = static_cast<double>(bytes) / 1000.0 / n;
}
BENCHMARK(BM_DocxPicturePng)->Unit(benchmark::kMillisecond);

void BM_FrameDocxExport(benchmark::State& state) {
    const Solved s(static_cast<int>(state.range(0)));
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    const fs::path folder = own_folder();
    const fs::path file = folder / "frame.docx";
    measure(state, file, [&](auto, double&) {
        se::export_docx(s.doc, file, A4);
        return 0;
    });
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_FrameDocxExport)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A Cancel during the Word export of a frame (the first argument, as
// above), once `steps` steps are written (the second; -1: once all are,
// while the package is zipped): `cancel_ms` is the time from the Cancel to
// the export's end and `file_left` whether anything is left in the folder
// (it should be 0).
void BM_FrameDocxExportCancel(benchmark::State& state) {
    const Solved s(static_cast<int>(state.range(0)));
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    const fs::path folder = own_folder();
    const fs::path file = folder / "frame.docx";
    time_cancel(state, folder,
                [&](int total) { return state.range(1) < 0 ? total : static_cast<int>(state.range(1)); },
                [&](const se::PdfExportControl& control) { se::export_docx(s.doc, file, A4, control); });
}
BENCHMARK(BM_FrameDocxExportCancel)->Args({0, 40})->Args({0, -1})->Args({1, 40})->Args({1, 400})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameXlsxExport(benchmark::State& state) {
    const Solved s(static_cast<int>(state.range(0)));
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    const fs::path folder = own_folder();
    const fs::path file = folder / "frame.xlsx";
    measure(state, file, [&](auto, double&) {
        se::export_xlsx(s.model, *s.run, *s.doc, file, A4);
        return 0;
    });
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_FrameXlsxExport)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

namespace {

// The n-bay, n-storey moment frame (bay 6 m, storey 3.5 m, fixed bases)
// with 10 kN/m down on every member, columns and beams, solved by Kani's
// method: the largest model the frame templates offer at n = 30.
struct KaniFrame {
    StructuralModel model;
    solver::result::AnalysisResultPtr run;
    se::DocumentPtr doc;

    static StructuralModel loaded(int n) {
        const StructuralModel bare = test_support::storey_frame(n, n, 3.5, 6.0, 0.0, 0.0, 0.0);
        std::vector<model::structure::MemberLoad> loads;
        std::vector<model::structure::Member> members;  // (without sections: EI the same throughout)
        int id = 1;
        for (const auto& m : bare.members()) {
            members.emplace_back(m.id(), m.i(), m.j());
            const auto& a = bare.node(m.i());
            const auto& b = bare.node(m.j());
            loads.push_back(test_support::udl(id++, m.id(), std::hypot(b.x() - a.x(), b.y() - a.y()), 10.0));
        }
        return StructuralModel(bare.nodes(), members, bare.supports(), {}, loads);
    }
    explicit KaniFrame(int n)
        : model(loaded(n)), run(app::commands::run_analysis(model, "kani")),
          doc(run->ok ? app::commands::build_solution(model, *run, "student") : nullptr) {}
};

// The first seconds of the Word export of the n × n frame loaded on every
// member (the argument) by Kani's method: `first_report_s`, the time to
// the bar's first report; `bar_at_half_s`, the bar's fraction half a
// second after it; `longest_still_s`, the longest time between two
// reports; `total_s`, the whole export.  QV_BENCH_TRACE=1 prints the bar's
// reports (some two hundred of them, with the time and the steps written)
// and each stretch of over 0.2 s between two.
void BM_FrameDocxExportStart(benchmark::State& state) {
    const KaniFrame s(static_cast<int>(state.range(0)));
    if (!s.doc) {
        state.SkipWithError(s.run->message.c_str());
        return;
    }
    const fs::path folder = own_folder();
    const fs::path file = folder / "frame.docx";
    double longest = 0.0, total = 0.0, first_report = 0.0, at_half_s = 0.0;
    int steps = 0;
    const bool trace = std::getenv("QV_BENCH_TRACE") != nullptr;
    for (auto _ : state) {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        struct Seen {
            double t;
            std::int64_t done;
            int steps;
        };
        std::vector<Seen> seen;
        std::atomic<int> step_now{0};
        std::mutex held;
        se::PdfExportControl control;
        control.progress = [&](int done, int of) {
            if (done == 0) steps = of;
            step_now.store(done);
        };
        control.work = [&](std::int64_t done, std::int64_t) {
            const std::lock_guard hold(held);
            seen.push_back({std::chrono::duration<double>(clock::now() - start).count(), done, step_now.load()});
        };
        se::export_docx(s.doc, file, A4, control);
        total = std::chrono::duration<double>(clock::now() - start).count();
        if (seen.empty()) continue;
        first_report = seen.front().t;
        const auto fraction = [&](const Seen& r) {
            return static_cast<double>(r.done) / static_cast<double>(seen.back().done);
        };
        for (std::size_t k = 0; k < seen.size(); ++k) {
            if (seen[k].t <= first_report + 0.5) at_half_s = fraction(seen[k]);
            if (k == 0) continue;
            const double still = seen[k].t - seen[k - 1].t;
            longest = std::max(longest, still);
            if (trace && still > 0.2)
                std::fprintf(stderr, "still %.3f s from %.3f s, steps %d-%d, at %.4f\n", still, seen[k - 1].t,
                             seen[k - 1].steps, seen[k].steps, fraction(seen[k - 1]));
        }
        if (trace)
            for (std::size_t k = 0; k < seen.size(); k += std::max<std::size_t>(1, seen.size() / 200))
                std::fprintf(stderr, "%8.3f s  step %5d  %7.4f\n", seen[k].t, seen[k].steps, fraction(seen[k]));
    }
    state.counters["first_report_s"] = first_report;
    state.counters["bar_at_half_s"] = at_half_s;
    state.counters["longest_still_s"] = longest;
    state.counters["total_s"] = total;
    state.counters["steps"] = steps;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_FrameDocxExportStart)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
