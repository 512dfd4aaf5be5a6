// The steps between a drawing and its analysis on long chains of members,
// straight and bent, at 1,000, 10,000 and 100,000 members: reading a project
// file into a drawing, the analysis records of the drawing (each member's
// end joints found), the structural model, the joint and member letters,
// the model check, and one canvas redraw on test_support::IndexedCanvas
// (whose item queries cost what the Tk canvas's do).  Each row reports the
// time per member, which stays level when the cost grows with the drawing.
// The records and the letters are what F5 does on the UI thread before a
// large model's check goes to a worker; model_check_stop times how long that
// worker goes on after its Cancel (stop_ms, the longest over cancels made
// 20, 200 and 1000 ms into the check), which should stay well under half a
// second; QV_CHECK_STOPS=1 writes each cancel's stage and stop time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "core/cancel.hpp"
#include "core/errors.hpp"

#include "core/value.hpp"
#include "draw/render.hpp"
#include "draw/store.hpp"
#include "logic/model_check.hpp"
#include "logic/stores.hpp"
#include "model/from_canvas/project_model.hpp"
#include "persistence/project_format.hpp"
#include "support/indexed_canvas.hpp"

namespace {

// A chain of `members` 2 m members from (0, 0) to the right, on a hinge at
// its first joint and a roller at its last; a bent chain zigzags 1 m up and
// down.  Joints are added in drawing order, members join them end to end.
draw::DrawingStore chain(std::int64_t members, bool bent) {
    draw::DrawingStore dg;
    auto y_of = [bent](std::int64_t k) { return bent && (k % 2 == 1) ? -1.0 : 0.0; };
    for (std::int64_t k = 0; k <= members; ++k) dg.add_node_direct(2.0 * double(k), y_of(k));
    for (std::int64_t k = 0; k < members; ++k) {
        dg.append_member_direct(2.0 * double(k), y_of(k), 2.0 * double(k + 1), y_of(k + 1));
    }
    dg.supports.push_back({dg.nodes.front().id, "Hinge", 90.0});
    dg.supports.push_back({dg.nodes.back().id, "Roller", 90.0});
    return dg;
}

void per_member(benchmark::State& state, std::int64_t members) {
    state.counters["members"] = double(members);
    state.counters["per_member"] =
        benchmark::Counter(double(members), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

std::string project_text(const draw::DrawingStore& dg) {
    persistence::CaptureInput in;
    in.canvas = dg.to_saved();
    in.session = core::Value::Map{{"loads", core::Value::List{}}};
    return persistence::to_file_text(persistence::capture(in));
}

void read_project(benchmark::State& state, bool bent) {
    const std::int64_t n = state.range(0);
    const std::string text = project_text(chain(n, bent));
    for (auto _ : state) {
        const core::Value doc = persistence::read_bytes(text);
        const draw::DrawingStore dg = draw::DrawingStore::from_saved(*doc.find("canvas"));
        benchmark::DoNotOptimize(dg.members.size());
    }
    per_member(state, n);
}

void analysis_records(benchmark::State& state, bool bent) {
    const std::int64_t n = state.range(0);
    const draw::DrawingStore dg = chain(n, bent);
    for (auto _ : state) {
        const auto dict = model::from_canvas::build_model_from_canvas(dg, {});
        benchmark::DoNotOptimize(dict.members.size());
    }
    per_member(state, n);
}

void structural_model(benchmark::State& state, bool bent) {
    const std::int64_t n = state.range(0);
    const draw::DrawingStore dg = chain(n, bent);
    for (auto _ : state) {
        const auto dict = model::from_canvas::build_model_from_canvas(dg, {});
        const auto m = model::from_canvas::structural_model(dict, dg, {}, false);
        benchmark::DoNotOptimize(m.get());
    }
    per_member(state, n);
}

void letters(benchmark::State& state, bool bent) {
    const std::int64_t n = state.range(0);
    const draw::DrawingStore dg = chain(n, bent);
    for (auto _ : state) {
        const auto labels = draw::make_letter_labels(dg);
        benchmark::DoNotOptimize(labels->member.size());
    }
    per_member(state, n);
}

core::Value check_drawing(const draw::DrawingStore& dg) {
    const auto dict = model::from_canvas::build_model_from_canvas(dg, {});
    logic::PointMap points;
    for (const auto& [id, xy] : dict.nodes) points.insert_or_assign(id, xy);
    logic::MemberMap members;
    for (const auto& m : dict.members) members.insert_or_assign(m[0], std::make_pair(m[1], m[2]));
    logic::SupportList supports;
    for (const auto& s : dict.supports) supports.push_back({s.node, s.type, s.angle.value_or(90.0)});
    return logic::check_model(points, members, supports, dict.loads, std::vector<std::string>{"frame"},
                              dict.member_releases, {});
}

void model_check(benchmark::State& state, bool bent) {
    const std::int64_t n = state.range(0);
    const draw::DrawingStore dg = chain(n, bent);
    for (auto _ : state) {
        const core::Value report = check_drawing(dg);
        benchmark::DoNotOptimize(report.size());
    }
    per_member(state, n);
}

void model_check_stop(benchmark::State& state, bool bent) {
    using Clock = std::chrono::steady_clock;
    const std::int64_t n = state.range(0);
    const draw::DrawingStore dg = chain(n, bent);
    double stop_ms = 0.0;
    int cancelled = 0;
    for (auto _ : state) {
        for (const int after_ms : {20, 200, 1000}) {
            const core::cancel::Token token;
            std::atomic<bool> done{false};
            Clock::time_point ended;
            std::thread worker([&] {
                const core::cancel::Scope scope(token);
                try {
                    benchmark::DoNotOptimize(check_drawing(dg).size());
                } catch (const core::Cancelled&) {
                }
                ended = Clock::now();
                done = true;
            });
            const Clock::time_point until = Clock::now() + std::chrono::milliseconds(after_ms);
            while (!done && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const Clock::time_point asked = Clock::now();

            const bool still_going = !done;
            token.cancel();
            worker.join();
            if (still_going) {
                if (std::getenv("QV_CHECK_STOPS") != nullptr) {
                    std::fprintf(stderr, "cancelled %d ms in, at \"%s\": stopped %.1f ms later\n", after_ms,
                                 token.stage_text() != nullptr ? token.stage_text() : "-",
                                 std::chrono::duration<double, std::milli>(ended - asked).count());
                }
                ++cancelled;
                stop_ms = std::max(stop_ms, std::chrono::duration<double, std::milli>(ended - asked).count());
            }
        }
    }
    state.counters["stop_ms"] = stop_ms;
    state.counters["cancelled"] = cancelled;
    state.counters["members"] = double(n);
}

void redraw(benchmark::State& state, bool bent) {
    const std::int64_t n = state.range(0);
    draw::DrawingStore dg = chain(n, bent);
    draw::ViewState view;
    view.zoom = 1300.0 / (2.0 * double(n));
    view.origin = {-40.0, -400.0};
    test_support::IndexedCanvas canvas;
    for (auto _ : state) {
        draw::RenderContext rc{dg, view, canvas, "SI", draw::make_letter_labels(dg), {}};
        draw::render(rc);
    }
    per_member(state, n);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_CAPTURE(read_project, straight, false)->Apply(sizes);
BENCHMARK_CAPTURE(read_project, bent, true)->Apply(sizes);
BENCHMARK_CAPTURE(analysis_records, straight, false)->Apply(sizes);
BENCHMARK_CAPTURE(analysis_records, bent, true)->Apply(sizes);
BENCHMARK_CAPTURE(structural_model, straight, false)->Apply(sizes);
BENCHMARK_CAPTURE(structural_model, bent, true)->Apply(sizes);
BENCHMARK_CAPTURE(letters, straight, false)->Apply(sizes);
BENCHMARK_CAPTURE(letters, bent, true)->Apply(sizes);
// The check's stability verdict has a bench of its own; these rows time the
// whole check at the sizes where the rest of it shows its growth.
void check_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK_CAPTURE(model_check, straight, false)->Apply(check_sizes);
BENCHMARK_CAPTURE(model_check, bent, true)->Apply(check_sizes);
BENCHMARK_CAPTURE(model_check_stop, straight, false)->Apply(sizes);
BENCHMARK_CAPTURE(model_check_stop, bent, true)->Apply(sizes);
BENCHMARK_CAPTURE(redraw, straight, false)->Apply(sizes);
BENCHMARK_CAPTURE(redraw, bent, true)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
