// The PDF export of the worked solution of the six-panel Pratt truss
// (method of joints with unit-load deflections, "student" mode) on A4:
// the page breaks, every page painted at 192 dpi, fitted to its sheet,
// compressed and written, the work a long export hands to its worker
// threads.  `pages` is the page count of the file, `MB` its size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/commands.hpp"
#include "platform/os/os.hpp"
#include "results/solution_export.hpp"
#include "support/structures.hpp"

namespace {

namespace fs = std::filesystem;
namespace se = results::solution_export;

const std::string A4 = "A4 \u2014 210 \u00d7 297 mm";

void BM_PrattTrussPdfExport(benchmark::State& state) {
    const auto model = test_support::pratt_truss();
    const auto result = app::commands::run_analysis(model, "method_of_joints", std::string("unit_load"));
    if (!result->ok) {
        state.SkipWithError(result->message.c_str());
        return;
    }
    const auto doc = app::commands::build_solution(model, *result, "student");
    const fs::path folder = platform::os::private_temp_dir("quorvane-bench");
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

}  // namespace

BENCHMARK_MAIN();
