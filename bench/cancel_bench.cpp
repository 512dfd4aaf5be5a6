// How promptly an analysis run stops when the user cancels it, for one "Run
// analysis" — the method, its deflection method and the worked solution —
// on the predefined moment frame's shape (bays 6 m, storeys 3.5 m, fixed
// bases, 10 kN lateral at each floor, 10 kN/m on every beam): every primary
// method the method dialog offers the frame, alone and with every deflection
// method it offers that primary, on frames from 10 x 10 to 50 x 50 (bays x
// storeys), and the force method as the primary method on the 10 x 10
// frame.
//
// The run is made once to its end, timing the stretches between the
// cancellation checks (core/cancel.hpp), and then again cancelled at
// evenly spread checks of each stage it names (the analysis, its
// deflections, the worked solution, as the method dialog's worker names
// them) and at each stage's last check, timing how long the work goes on
// after the cancel: to its next check, then unwinding and freeing what it
// had made, as the method dialog's worker does before it is gone (the
// analysis result it hands to core::parallel::release_later).  Both
// should stay well under half a second.  A run longer than the budget is
// cut there (it counts as cancelled) and its figures so far stand.
//
//     cancel_bench --benchmark_filter=20x25/moment_distribution
//
// Counters: max_gap_ms (the longest stretch without a check, from the start
// to the end of the work), stop_ms (the longest time from a cancel to the
// end of the work, what it made freed), unwind_ms (of that stop, the part
// from the last check to the worker's catch: destructors run while the
// exception leaves the work), checks, seconds (of the run to its end or
// the budget), free_ms (freeing the result and the worked solution of the
// whole run: not under the token, as the window keeps them), cut (1 when
// the budget ended the run); the label names the stage during which the
// longest stretch ended and the stage of the slowest stop
// (core::cancel::stage).
//
// QV_CANCEL_STOPS=1 writes each cancelled run's figures: the check it was
// cancelled at, its stage, and when the last check, the catch and the end
// came after the cancel.
//
// QV_CANCEL_TRACE=1 also writes, for the run to its end, the six longest
// stretches with the call stacks of the checks that open and close them
// (offsets into this program: `addr2line -f -C -e cancel_bench OFFSET…`),
// and makes no cancelled runs.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offered_methods.hpp"
#include "app/commands.hpp"
#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/parallel.hpp"
#include "engine/method_catalog.hpp"
#include "model/structure.hpp"
#include "support/structures.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using model::structure::StructuralModel;

constexpr double BUDGET_S = 30.0;
// Each stage of the run is cancelled at its checks a + (b - a)·k/CANCEL_POINTS
// (k = 1 … CANCEL_POINTS) when it made checks a … b.
constexpr std::uint64_t CANCEL_POINTS = 8;

// The stages the method dialog's worker names (ui_tk/method_dialog_run.hpp);
// the deflection methods name theirs.
constexpr const char* STAGE_ANALYSIS = "Solving the structure";
constexpr const char* STAGE_SOLUTION = "Building the worked solution";

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

const StructuralModel& frame(int bays, int storeys) {
    static std::map<std::pair<int, int>, StructuralModel> made;
    const auto it = made.find({bays, storeys});
    if (it != made.end()) return it->second;
    return made.emplace(std::pair{bays, storeys}, test_support::storey_frame(storeys, bays, 3.5, 6.0, 10.0, 10.0, 0.0))
        .first->second;
}

// Where a long stretch between two checks begins and ends.
struct Gap {
    double seconds = 0.0;
    std::string stage;
    std::vector<void*> from, to;
};
constexpr std::size_t TRACED_GAPS = 6;

bool tracing() {
    static const bool on = std::getenv("QV_CANCEL_TRACE") != nullptr;
    return on;
}

bool listing_stops() {
    static const bool on = std::getenv("QV_CANCEL_STOPS") != nullptr;
    return on;
}

std::uintptr_t program_base() {
    std::uintptr_t base = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
            return 1;  // the first object is the program itself
        },
        &base);
    return base;
}

void print_gaps(const std::vector<Gap>& gaps) {
    const std::uintptr_t base = program_base();
    const auto frames = [base](const std::vector<void*>& stack) {
        std::string out;
        for (void* f : stack) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " 0x%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(f) - base));
            out += buf;
        }
        return out;
    };
    for (const Gap& g : gaps)
        std::fprintf(stderr, "gap %.1f ms [%s]\n  from:%s\n  to:%s\n", g.seconds * 1e3, g.stage.c_str(),
                     frames(g.from).c_str(), frames(g.to).c_str());
}

// The checks one stage made in a run, numbered from 1 over the run.
struct StageChecks {
    std::string stage;
    std::uint64_t first = 0, last = 0;
};

struct Timing {
    double max_gap = 0.0;       // s
    std::string gap_stage;      // the stage the work named last before the longest gap
    double stop = 0.0;          // s, from the cancelling check to the end (cancelled runs)
    double unwind = 0.0;        // s, of `stop`: from the last check to the catch
    std::string stop_stage;     // the stage of the cancelling check
    std::vector<StageChecks> stages;  // in the order the run reached them
    double free = 0.0;          // s, freeing what a whole run made
    double seconds = 0.0;       // of the work
    std::uint64_t checks = 0;
    bool cut = false;           // the budget ended it
    bool cancelled = false;     // it ended at `cancel_at`
    std::optional<std::string> refused;  // the method refused the structure
};

// One run under a token, cancelled at check number `cancel_at` when given.
// The checks come from several threads at once.
Timing timed(const StructuralModel& m, const engine::types::ClassificationPtr& cls, const char* primary,
             const char* deflection, std::optional<std::uint64_t> cancel_at) {
    Timing t;
    core::cancel::Token token;
    std::mutex mutex;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    Clock::time_point cancelled_at{};
    Clock::time_point last_check{};  // the last check after the cancel
    bool stopping = false;
    const bool trace = tracing() && !cancel_at;
    std::vector<void*> previous;
    std::vector<Gap> gaps;
    token.also_when([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        const Clock::time_point now = Clock::now();
        if (trace) {
            void* stack[40];
            const int n = backtrace(stack, 40);
            std::vector<void*> here(stack, stack + n);
            const double gap = seconds(last, now);
            if (gaps.size() < TRACED_GAPS || gap > gaps.back().seconds) {
                const char* stage = token.stage_text();
                gaps.push_back({gap, stage ? stage : "", previous, here});
                std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.seconds > b.seconds; });
                if (gaps.size() > TRACED_GAPS) gaps.pop_back();
            }
            previous = std::move(here);
        }
        if (seconds(last, now) > t.max_gap) {
            t.max_gap = seconds(last, now);
            const char* stage = token.stage_text();
            t.gap_stage = stage ? stage : "";
        }
        last = now;
        ++t.checks;
        const char* stage_now = token.stage_text();
        const std::string_view named = stage_now ? stage_now : "";
        if (t.stages.empty() || t.stages.back().stage != named) t.stages.push_back({std::string(named), t.checks, 0});
        t.stages.back().last = t.checks;
        if (!stopping && cancel_at && t.checks >= *cancel_at) {
            stopping = true;
            cancelled_at = now;
            t.stop_stage = named;
        }
        if (stopping) last_check = now;
        if (!stopping && seconds(start, now) > BUDGET_S) {
            stopping = true;
            t.cut = true;
        }
        return stopping;
    });
    solver::result::AnalysisResultPtr result;
    solution::schema::DocumentPtr doc;
    Clock::time_point worked = start;
    Clock::time_point caught = start;
    {
        const core::cancel::Scope scope(token);
        try {
            const std::optional<std::string> dcode =
                deflection ? std::optional<std::string>(deflection) : std::nullopt;
            core::cancel::stage(STAGE_ANALYSIS);
            result = app::commands::run_analysis(m, primary, dcode, std::nullopt, cls);
            if (!result->ok) {
                t.refused = result->message;
                return t;
            }
            core::cancel::stage(STAGE_SOLUTION);
            doc = app::commands::build_solution(m, *result, "student", cls);
            worked = Clock::now();
        } catch (const core::Cancelled&) {
            caught = Clock::now();
            // What the worker drops: the result goes to the thread that
            // frees it, as the method dialog's worker hands it over.
            core::parallel::release_later(std::move(result));
            doc.reset();
            worked = Clock::now();
            t.cancelled = !t.cut;
        }
    }
    // The stretch after the last check counts too.
    if (seconds(last, worked) > t.max_gap) {
        t.max_gap = seconds(last, worked);
        t.gap_stage = "after the last check";
    }
    if (trace) print_gaps(gaps);
    // The next run starts once the dropped result is freed.
    core::parallel::release_pending();
    t.seconds = seconds(start, worked);
    if (t.cancelled) {
        t.stop = seconds(cancelled_at, worked);
        t.unwind = seconds(last_check, caught);
        if (listing_stops())
            std::fprintf(stderr, "cancel at check %llu [%s]: last check +%.1f ms, caught +%.1f ms, ended +%.1f ms\n",
                         static_cast<unsigned long long>(*cancel_at), t.stop_stage.c_str(),
                         seconds(cancelled_at, last_check) * 1e3, seconds(cancelled_at, caught) * 1e3, t.stop * 1e3);
    }
    const Clock::time_point before_free = Clock::now();
    result.reset();
    doc.reset();
    t.free = seconds(before_free, Clock::now());
    return t;
}

void run_case(benchmark::State& state, int bays, int storeys, const char* primary, const char* deflection) {
    const StructuralModel& m = frame(bays, storeys);
    const auto cls = app::commands::classify(m);
    for (auto _ : state) {
        const Timing whole = timed(m, cls, primary, deflection, std::nullopt);
        if (whole.refused) {
            state.SkipWithError(whole.refused->c_str());
            return;
        }
        double stop = 0.0, unwind = 0.0;
        std::string stop_stage;
        // A traced run is only the one to its end.
        if (!whole.cut && !tracing()) {
            std::vector<std::uint64_t> points;
            for (const StageChecks& s : whole.stages)
                for (std::uint64_t k = 1; k <= CANCEL_POINTS; ++k)
                    points.push_back(s.first + (s.last - s.first) * k / CANCEL_POINTS);
            std::sort(points.begin(), points.end());
            points.erase(std::unique(points.begin(), points.end()), points.end());
            for (const std::uint64_t at : points) {
                const Timing cancelled = timed(m, cls, primary, deflection, at);
                if (cancelled.stop > stop) {
                    stop = cancelled.stop;
                    unwind = cancelled.unwind;
                    stop_stage = cancelled.stop_stage;
                }
            }
        }
        state.counters["max_gap_ms"] = whole.max_gap * 1e3;
        state.counters["stop_ms"] = stop * 1e3;
        state.counters["unwind_ms"] = unwind * 1e3;
        state.counters["checks"] = static_cast<double>(whole.checks);
        state.counters["seconds"] = whole.seconds;
        state.counters["free_ms"] = whole.free * 1e3;
        state.counters["cut"] = whole.cut ? 1.0 : 0.0;
        state.SetLabel("gap: " + whole.gap_stage + "; stop: " + stop_stage);
    }
}

// The methods the method dialog offers the frame, read from its
// classification: each selectable primary (and approximate) offer with no
// deflection method and with each deflection method offered for it,
// "from_displacement_method" with a displacement method only.
std::vector<std::string> offered_primaries(const engine::types::Classification& cls) {
    std::vector<std::string> out;
    for (const char* category : {"primary", "approximate"})
        for (const auto& o : cls.options(category))
            if (o.selectable()) out.push_back(o.code());
    return out;
}

using bench_support::offered_deflections;

void register_cases() {
    for (const auto& [bays, storeys] :
         {std::pair{10, 10}, std::pair{20, 25}, std::pair{30, 25}, std::pair{40, 30}, std::pair{50, 50}}) {
        const auto cls = app::commands::classify(frame(bays, storeys));
        for (const std::string& primary : offered_primaries(*cls)) {
            for (const std::optional<std::string>& deflection : offered_deflections(*cls, primary)) {
                const std::string name = "BM_Cancel_" + std::to_string(bays) + "x" + std::to_string(storeys) + "/" +
                                         primary + "/" + deflection.value_or("none");
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                    run_case(s, bays, storeys, primary.c_str(), deflection ? deflection->c_str() : nullptr);
                })->Iterations(1)->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::RegisterBenchmark("BM_Cancel_10x10/force_method", [](benchmark::State& s) {
        run_case(s, 10, 10, "force_method", nullptr);
    })->Iterations(1)->Unit(benchmark::kMillisecond);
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
