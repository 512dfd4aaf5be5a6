// The main window's own steps on the predefined multi-storey moment frame
// with a uniform load on every member, as the program builds the window:
// the work the window title's unsaved-changes mark does on the interface
// thread, the first show of a result table of one row per member, and a
// switch between two ribbon pages (the side dock resizes the canvas).
// Needs a display (run under xvfb-run).  One row per size: bays × storeys.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/load_commands_tk.hpp"
#include "app/model_change.hpp"
#include "app/project_io.hpp"
#include "core/numtext.hpp"
#include "core/ordered_map.hpp"
#include "draw/template_insert.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "platform/tk/bridge.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "ui_tk/grid_table_tk.hpp"
#include "ui_tk/project_actions.hpp"
#include "ui_tk/result_tables.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "support/structures.hpp"
#include "ui_tk/solved_viewer_host.hpp"

namespace {

namespace tk = platform::tk;

// Runs the events until none is waiting (timers due later stay).
void settle(tk::Interp& interp) {
    for (int k = 0; k < 100000 && interp.do_one_event(false); ++k) {
    }
}

// The program's window, hooks installed as the program installs those the
// steps here use, at 1400 × 900.
struct Window {
    tk::Interp interp{"quorvane-bench"};
    std::unique_ptr<app::QuorvaneApp> app;
    tk::Binding on_resize;
    Window() {
        app::Hooks hooks = app::standard_hooks();
        style::style::install_chrome_hooks(hooks);
        style::style::install_ribbon_hooks(hooks);
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        app::install_load_hooks(hooks);
        ui_tk::project_actions::install_project_hooks(hooks);
        app = std::make_unique<app::QuorvaneApp>(interp, std::move(hooks));
        interp.call({"wm", "geometry", ".", "1400x900+0+0"});
        on_resize = draw::bind_canvas_resize(*app);
        settle(interp);
        for (int k = 0; k < 2000 && interp.call({"winfo", "width", *app->canvas}).as_int() < 100; ++k) {
            interp.do_one_event(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ui_tk::project_actions::start_timers(*app);
    }
    ~Window() {
        app.reset();
        logic::reset_stores();
    }
};

// The frame as the template inserts it, one 10 kN/m dead load on every
// member, the view fitted and drawn.
void load_frame(Window& w, int bays, int storeys) {
    logic::reset_stores();
    draw::init(*w.app);
    core::OrderedMap<std::string, double> params;
    params.insert_or_assign("bay", 6.0);
    params.insert_or_assign("height", 3.5);
    params.insert_or_assign("bays", double(bays));
    params.insert_or_assign("storeys", double(storeys));
    draw::insert_predefined_frame_at(draw::TemplateHost::plain(w.app->dg), "Moment Frame (Multi-Storey)", 0.0, 0.0,
                                     params);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    for (const auto& m : w.app->dg->members) {
        auto copy = logic::copy_load_for_application(*def);
        copy->start = 0.0;
        copy->end = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
        logic::apply_load_to_member(m.id, copy);
    }
    draw::fit_view(*w.app);
    settle(w.interp);
}

Window& window() {
    static Window w;
    return w;
}

// The title's mark on the interface thread: what a change notice costs
// there (the check's copy of the model; its fingerprint is made on a
// worker, waited for outside the timing).
void title_mark(benchmark::State& state) {
    Window& w = window();
    load_frame(w, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        app::run_model_change_listeners(*w.app);
        state.PauseTiming();
        while (ui_tk::project_actions::title_check_pending(*w.app)) {
            if (!w.interp.do_one_event(false)) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        state.ResumeTiming();
    }
    state.counters["members"] = double(w.app->dg->members.size());
}

// The worker's share: the document of the copy and its fingerprint.
void title_fingerprint_worker(benchmark::State& state) {
    Window& w = window();
    load_frame(w, int(state.range(0)), int(state.range(1)));
    const auto copy = app::project_io::copy_project(*w.app);
    for (auto _ : state) benchmark::DoNotOptimize(app::project_io::fingerprint_of(copy));
    state.counters["members"] = double(w.app->dg->members.size());
}

// The mark worked out at once, as Save, Open and the question at exit do.
void title_mark_at_once(benchmark::State& state) {
    Window& w = window();
    load_frame(w, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) ui_tk::project_actions::update_title(*w.app);
    state.counters["members"] = double(w.app->dg->members.size());
}

// A table of one row per member, eight number columns, built and shown
// until its first rows are on screen.
void table_first_show(benchmark::State& state) {
    Window& w = window();
    const int members = int(state.range(0));
    std::vector<std::vector<std::string>> rows;
    for (int k = 0; k < members; ++k) {
        std::vector<std::string> row{"M" + std::to_string(k + 1)};
        for (int c = 0; c < 7; ++c) row.push_back(core::num::fixed(1000.0 * std::sin(k * 7 + c), 2));
        rows.push_back(std::move(row));
    }
    const std::vector<std::string> cols{"Member", "N i (kN)", "V i (kN)", "M i (kN·m)", "N j (kN)",
                                        "V j (kN)", "M j (kN·m)", "Max |M| (kN·m)"};
    tk::Interp& tk = w.interp;
    const tk::Widget top(".bench_table");
    for (auto _ : state) {
        tk.call({"toplevel", top});
        tk.call({"wm", "geometry", top, "1200x700+0+0"});
        const auto g = ui_tk::GridTable::create(tk, top.child("grid"), cols, rows,
                                                ui_tk::result_tables::TEXT_COLUMNS());
        tk.call({"pack", g->frame, "-fill", "both", "-expand", 1});
        // Shown: mapped, sized and its first rows drawn.
        while (tk.call({g->canvas, "find", "withtag", "all"}).as_strings().size() < 20) {
            if (!tk.do_one_event(false)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.PauseTiming();
        tk.call({"destroy", top});
        settle(tk);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(members);
}

// The solution viewer's Tables tab shown for the first time, until the
// rows in view are drawn: the frame (storeys × bays, a uniform load on every
// beam) solved by the stiffness method; the viewer holds the worked solution
// of a small beam, so that only the tables grow.
void tables_tab_first_show(benchmark::State& state) {
    Window& w = window();
    tk::Interp& tk = w.interp;
    using namespace model::structure;
    const StructuralModel beam({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                               {Support(1, "pin"), Support(2, "roller")}, {},
                               {test_support::point_load(1, 1, 3.0, 10.0)});
    test_support::SolvedViewerHost host(tk, beam, "direct_stiffness");
    test_support::SolvedViewerHost frame(
        tk, test_support::storey_frame(int(state.range(1)), int(state.range(0)), 3.5, 6.0, 10.0, 10.0, 10.0),
        "direct_stiffness");
    host.model_ = frame.model_;
    host.cls_ = frame.cls_;
    host.result_ = frame.result_;
    for (auto _ : state) {
        state.PauseTiming();
        const tk::Widget top(".tables_bench");
        tk.call({"toplevel", top});
        tk.call({"wm", "geometry", top, "1300x760+0+0"});
        auto viewer = ui_tk::show(host, top);
        // Until the small document's pages are painted and shown, so that
        // their photos do not arrive inside the timing.
        for (int quiet = 0, k = 0; quiet < 50 && k < 20000; ++k) {
            if (tk.do_one_event(false)) quiet = 0;
            else if (!viewer->busy && viewer->converted_pages() > 0) ++quiet, std::this_thread::sleep_for(std::chrono::milliseconds(2));
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        state.ResumeTiming();
        tk.call({viewer->book, "select", viewer->tables});
        // Until the selected page's grid has drawn its first rows.
        const auto drawn = [&] {
            if (!tk.exists(viewer->tables.child("book"))) return false;
            for (const std::string& c : tk.call({"winfo", "children", tk::Widget(viewer->tables.child("book"))}).as_strings()) {
                const tk::Widget canvas(c + ".grid.canvas");
                if (tk.exists(canvas) && tk.call({"winfo", "ismapped", canvas}).as_bool() &&
                    tk.call({canvas, "find", "withtag", "all"}).as_strings().size() > 20)
                    return true;
            }
            return false;
        };
        while (!drawn()) {
            if (!tk.do_one_event(false)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.PauseTiming();
        viewer.reset();
        host.kept.reset();
        tk.call({"destroy", top});
        settle(tk);
        state.ResumeTiming();
    }
    state.counters["members"] = double(frame.model_->members().size());
}

// The rows of the Tables tab alone (no display work): its share above.
void tables_rows(benchmark::State& state) {
    Window& w = window();
    test_support::SolvedViewerHost frame(
        w.interp, test_support::storey_frame(int(state.range(1)), int(state.range(0)), 3.5, 6.0, 10.0, 10.0, 10.0),
        "direct_stiffness");
    namespace rt = ui_tk::result_tables;
    for (auto _ : state)
        benchmark::DoNotOptimize(rt::for_display(rt::tables(*frame.model_, *frame.result_, frame.cls_.get()), frame.cls_.get()));
    state.counters["members"] = double(frame.model_->members().size());
}

// Geometry → Create Loads → Geometry: each switch until its events have run.
void ribbon_switch(benchmark::State& state) {
    Window& w = window();
    load_frame(w, int(state.range(0)), int(state.range(1)));
    bool loads = false;
    for (auto _ : state) {
        loads = !loads;
        w.app->select_ribbon_page(loads ? "Create Loads" : "Geometry");
        settle(w.interp);
        w.interp.update();
    }
    state.counters["members"] = double(w.app->dg->members.size());
}

void sizes(benchmark::internal::Benchmark* b) { b->Args({15, 12})->Args({30, 25})->Unit(benchmark::kMillisecond); }

BENCHMARK(title_mark)->Apply(sizes);
BENCHMARK(title_fingerprint_worker)->Apply(sizes);
BENCHMARK(title_mark_at_once)->Apply(sizes);
BENCHMARK(table_first_show)->Arg(372)->Arg(1525)->Unit(benchmark::kMillisecond);
BENCHMARK(tables_tab_first_show)->Apply(sizes)->Args({50, 50});
BENCHMARK(tables_rows)->Apply(sizes)->Args({50, 50});
BENCHMARK(ribbon_switch)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
