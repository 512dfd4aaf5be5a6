// The main window's steps on the predefined multi-storey moment frame with
// a uniform dead load on every member, through the program's own hooks on a
// real Tk window (run under xvfb-run): a redraw with the loads shown,
// Select all, "On selected members" with every member selected and its
// undo, the deletion of every load, a zoom, a pan, a box selection, the stage tabs, opening the
// method dialog, its "Use default values…" and the steel tile that opens it
// again.  Each step is timed until the window has drawn it (the events it
// queued and the idle tasks run).  One row per size: bays × storeys.  The
// results viewer's steps, in the same program: window_bench_viewer.cpp.
#include "window_bench.hpp"

namespace window_bench {

Window& window() {
    static Window w;
    return w;
}

// With $QUORVANE_SHOT_DIR set, the screen after a step, for a person to
// look at: <dir>/window_<step>_<bays>x<storeys>.png.
void shot(const benchmark::State& s, std::string_view step) {
    const char* dir = std::getenv("QUORVANE_SHOT_DIR");
    if (dir == nullptr) return;
    window().interp.update();
    const std::string name = std::string(dir) + "/window_" + std::string(step) + "_" + std::to_string(s.range(0)) +
                             "x" + std::to_string(s.range(1)) + ".png";
    if (std::system(("import -window root '" + name + "'").c_str()) != 0) std::fprintf(stderr, "no %s\n", name.c_str());
}

// With $QUORVANE_SHOT_DIR set, the screen after a step that drew over the
// last pass's items, then after the same redraw on a cleared canvas
// (<step>_fresh): the two should not differ.
void shot_kept_and_fresh(const benchmark::State& s, std::string_view step) {
    if (std::getenv("QUORVANE_SHOT_DIR") == nullptr) return;
    shot(s, step);
    Window& w = window();
    w.interp.call({*w.app->canvas, "delete", "all"});
    draw::redraw(*w.app, false);
    shot(s, std::string(step) + "_fresh");
}

// One timed step; kept out of line so that callgrind can collect inside it
// alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timed_step*'
//       bench/window_bench --benchmark_filter='redraw_with_loads/30/25'
// and divide the total by the calls of timed_step (5 a row).
[[gnu::noinline]] void timed_step(const std::function<void()>& step) { step(); }

}  // namespace window_bench

namespace {

using namespace window_bench;


void redraw_with_loads(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    for (auto _ : state) {
        timed_step([&] {
            draw::redraw(*w.app);
            w.interp.update();
        });
    }
    state.counters["members"] = double(w.app->dg->members.size());
}

// The parts of that redraw, each until the window has drawn it: the
// structure's render pass on the Tk canvas (no panels), the load overlay
// pass, and the display of the items without drawing them again.
void redraw_part(benchmark::State& state, int part) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    for (auto _ : state) {
        if (part == 2) {
            state.PauseTiming();
            draw::canvas(*w.app).move("all", 0, 0);
            state.ResumeTiming();
        }
        timed_step([&] {
            if (part == 0) draw::render(*w.app, false, true);
            else if (part == 1) draw::draw_load_overlays(*w.app);
            w.interp.update();
        });
    }
}

// Nothing selected, the canvas drawn so.
void deselect_and_redraw(Window& w) {
    w.app->dg->sel_members.clear();
    w.app->dg->sel_nodes.clear();
    draw::redraw(*w.app);
}

// Every member selected and the load definition picked, as before "On
// selected members".
void select_all_with_the_load(Window& w) {
    draw::select_all(*w.app);
    w.app->loads.selected_load_definition_id = std::to_string(w.definition()->id);
}

void select_all(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    for (auto _ : state) {
        state.PauseTiming();
        deselect_and_redraw(w);
        w.interp.update();
        state.ResumeTiming();
        timed_step([&] {
            draw::select_all(*w.app);
            w.interp.update();
        });
    }
    shot(state, "select_all");
    deselect_and_redraw(w);
}

// "On selected members" with every member selected, on the frame as it
// stands (`loaded`: each member already carries a copy of the load, which
// the new copies replace) or with every copy taken off first (a placement on
// bare members).  The undo between iterations puts back what the step
// replaced, so every iteration starts from the same frame.
void on_selected_members(benchmark::State& state, bool loaded) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    if (!loaded) {
        std::vector<std::int64_t> copies;
        for (const auto& l : logic::list_loads())
            if (l->definition_id) copies.push_back(l->id);
        logic::delete_loads(copies);
        draw::redraw_loads(*w.app);
    }
    std::size_t placements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        select_all_with_the_load(w);
        w.interp.update();
        state.ResumeTiming();
        timed_step([&] {
            app::apply_selected_load_to_selected_members(*w.app);
            w.interp.update();
        });
        state.PauseTiming();
        shot(state, loaded ? "on_selected_members" : "on_selected_members_bare");
        placements = 0;
        for (const auto& l : logic::list_loads()) placements += l->definition_id ? 1 : 0;
        app::undo_last(*w.app);
        w.interp.update();
        state.ResumeTiming();
    }
    state.counters["placements"] = double(placements);
    if (!loaded) w.load_every_member();
    deselect_and_redraw(w);
}

// Undo of "On selected members" with every member selected: the 1,525
// copies deleted in bulk and the canvas redrawn.
void undo_placement(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    for (auto _ : state) {
        state.PauseTiming();
        select_all_with_the_load(w);
        app::apply_selected_load_to_selected_members(*w.app);
        w.interp.update();
        state.ResumeTiming();
        timed_step([&] {
            app::undo_last(*w.app);
            w.interp.update();
        });
    }
    shot_kept_and_fresh(state, "undo_placement");
    deselect_and_redraw(w);
}

// "Delete" of the load definition in the Load Library, which takes its
// 1,525 placements with it, the question answered Yes as soon as it is
// shown (polled every millisecond, so the box's own showing is counted);
// its undo puts them back between rows.
void delete_all_loads(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    tk::Timer answer;
    std::function<void()> say_yes = [&] {
        answer = w.interp.after(1, [&] {
            const auto tops = w.toplevels("Delete Load");
            const auto yes = tops.empty() ? std::nullopt : w.with_text(tops.front(), "Yes");
            if (!yes) return say_yes();
            w.interp.call({tk::Widget(*yes), "invoke"});
        });
    };
    std::size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.app->loads.selected_load_definition_id = std::to_string(w.definition()->id);
        w.interp.update();
        state.ResumeTiming();
        timed_step([&] {
            say_yes();
            app::delete_selected_load_definition(*w.app);
            w.interp.update();
        });
        state.PauseTiming();
        left = logic::list_loads().size();
        shot(state, "delete_all_loads");
        app::undo_last(*w.app);
        w.interp.update();
        state.ResumeTiming();
    }
    answer.cancel();
    state.counters["loads_left"] = double(left);
}

// The mouse wheel over the middle of the canvas, in and out in turn, each
// until the view's redraw has been drawn: everything on the canvas moves,
// so nothing drawn before is kept.
void zoom_in_out(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    const auto [cw, ch] = draw::canvas(*w.app).size();
    int direction = 1;
    for (auto _ : state) {
        timed_step([&] {
            w.app->hooks.view.zoom_at(*w.app, cw / 2, ch / 2, direction);
            // The view's redraw comes on a timer, as it does for the wheel.
            while (draw::view_redraw_pending(*w.app)) w.interp.do_one_event(true);
            w.interp.update();
        });
        direction = -direction;
    }
    shot_kept_and_fresh(state, "zoom");
    if (direction < 0) w.app->hooks.view.zoom_at(*w.app, cw / 2, ch / 2, -1);
    while (draw::view_redraw_pending(*w.app)) w.interp.do_one_event(true);
    draw::redraw(*w.app);
}

// A drag of the view by 40 px and back, each until its redraw is drawn.
void pan(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    double step = 40.0;
    for (auto _ : state) {
        timed_step([&] {
            w.app->view.origin[0] += step;
            draw::redraw(*w.app, false);
            w.interp.update();
        });
        step = -step;
    }
    shot_kept_and_fresh(state, "pan");
    if (step < 0) {
        w.app->view.origin[0] -= 40.0;
        draw::redraw(*w.app);
    }
}

// A box dragged with the mouse, as a person drags one: pressed on empty
// canvas near the top left corner (no joint, member or load mark under the
// press, so that the press starts a band rather than picking a load),
// moved in steps to the middle of the canvas (about a quarter of the
// frame) and released there, until the selection is drawn.  The members
// the band took are counted, so that a band which took none is seen.
void box_select(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    const tk::Widget cv = *w.app->canvas;
    const auto [cw, ch] = draw::canvas(*w.app).size();
    w.app->tools.select_mode = "member";
    w.app->set_tool(app::Tool::SELECT);
    // The first empty point along the diagonal from the top left corner.
    std::optional<std::array<int, 2>> press;
    for (int d = 8; d < std::min(cw, ch) / 2 && !press; d += 2) {
        const auto mode = draw::auto_select_mode_at_canvas(*w.app->dg, w.app->view, draw::canvas(*w.app), d, d,
                                                           w.app->tools.select_mode);
        if (!mode) press = std::array<int, 2>{d, d};
    }
    if (!press) {
        state.SkipWithError("no empty point to press on");
        return;
    }
    const int x0 = (*press)[0], y0 = (*press)[1], x1 = cw / 2, y1 = ch / 2;
    constexpr int STEPS = 8;
    std::size_t taken = 0;
    // Event times a second apart, so that the next row's press is not taken
    // for the second click of a double click.
    long long time = 0;
    const auto at = [&] { return time += 1000; };
    for (auto _ : state) {
        state.PauseTiming();
        draw::clear_selection(*w.app);
        w.interp.call({"event", "generate", cv, "<Motion>", "-x", x0, "-y", y0, "-time", at()});
        w.interp.update();
        state.ResumeTiming();
        timed_step([&] {
            w.interp.call({"event", "generate", cv, "<ButtonPress-1>", "-x", x0, "-y", y0, "-time", at()});
            for (int k = 1; k <= STEPS; ++k) {
                w.interp.call({"event", "generate", cv, "<B1-Motion>", "-x", x0 + (x1 - x0) * k / STEPS, "-y",
                               y0 + (y1 - y0) * k / STEPS, "-state", 256, "-time", at()});
            }
            w.interp.call({"event", "generate", cv, "<ButtonRelease-1>", "-x", x1, "-y", y1, "-state", 256, "-time",
                           at()});
            w.interp.update();
        });
        taken = w.app->dg->sel_members.size();
        if (taken == 0) {
            state.SkipWithError("the band took no member");
            break;
        }
    }
    state.counters["selected_members"] = double(taken);
    state.counters["press_x"] = x0;
    state.counters["press_y"] = y0;
    shot(state, "box_select");
    draw::clear_selection(*w.app);
    w.interp.update();
}

void open_method_dialog(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    for (auto _ : state) {
        state.PauseTiming();
        w.close_dialogs();
        w.clear_properties();
        state.ResumeTiming();
        ui_tk::method_dialog::open_method_dialog(*w.app);
        w.interp.update();
    }
    w.close_dialogs();
}

// "Use default values…" of the first method that needs sections.
void use_default_values(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    for (auto _ : state) {
        state.PauseTiming();
        w.close_dialogs();
        w.clear_properties();
        const tk::Widget dlg = ui_tk::method_dialog::open_method_dialog(*w.app);
        w.interp.update();
        const auto button = w.with_text(dlg.path(), "Use default values\u2026");
        if (!button) {
            state.SkipWithError("no \"Use default values…\" button");
            break;
        }
        state.ResumeTiming();
        w.interp.call({tk::Widget(*button), "invoke"});
        w.interp.update();
    }
    shot(state, "use_default_values");
    w.close_dialogs();
}

// The steel tile: defaults on every member, the redraw, the method dialog
// opened again.
void choose_steel(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    for (auto _ : state) {
        state.PauseTiming();
        w.close_dialogs();
        w.clear_properties();
        const tk::Widget dlg = ui_tk::method_dialog::open_method_dialog(*w.app);
        w.interp.update();
        const auto button = w.with_text(dlg.path(), "Use default values\u2026");
        if (!button) {
            state.SkipWithError("no \"Use default values…\" button");
            break;
        }
        w.interp.call({tk::Widget(*button), "invoke"});
        w.interp.update();
        const auto tops = w.toplevels(app::analysis::DEFAULTS_TITLE);
        const auto tile = tops.empty() ? std::nullopt : w.with_text(tops.front(), app::analysis::STEEL_TILE);
        if (!tile) {
            state.SkipWithError("no steel tile");
            break;
        }
        state.ResumeTiming();
        w.interp.call({"event", "generate", tk::Widget(*tile), "<Button-1>"});
        w.interp.update();
    }
    shot(state, "choose_steel");
    w.close_dialogs();
}

// Save as… to a file (the answer of the file dialog given): the project
// written from the interface thread.  With $QUORVANE_SAVE_PROJECT set, the
// project is written there (for a trial of the program on this model),
// else to a file in the temporary folder, removed afterwards.
void save_project(benchmark::State& state) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    const char* kept = std::getenv("QUORVANE_SAVE_PROJECT");
    const std::string path = kept ? std::string(kept)
                                  : (std::filesystem::temp_directory_path() / "quorvane-window-bench.qvn").string();
    auto& prompts = ui_tk::project_actions::prompts();
    prompts.ask_save_file = [path](app::QuorvaneApp&, const core::Value&) { return path; };
    for (auto _ : state) {
        if (!ui_tk::project_actions::save_as(*w.app)) {
            state.SkipWithError("the project was not written");
            break;
        }
        w.interp.update();
    }
    ui_tk::project_actions::reset_prompts();
    w.app->project.project_path.reset();
    if (!kept) std::filesystem::remove(path);
}

void tab_switches(benchmark::State& state, bool all) {
    Window& w = window();
    w.frame(bays(state), storeys(state));
    const std::vector<const char*> pages =
        all ? std::vector<const char*>{"Create Loads", "Settings", "Specifications", "Help", "Geometry"}
            : std::vector<const char*>{"Create Loads", "Specifications", "Geometry"};
    std::size_t next = 0;
    double longest = 0.0, ignored = 0.0;
    auto settled = [&] { return !draw::view_redraw_pending(*w.app) && !draw::view_tables_pending(*w.app); };
    for (const char* p : pages) {
        w.app->select_ribbon_page(p);  // each page built once before timing
        settle_until(settled, ignored);
    }
    const std::uint64_t redraws = draw::full_redraw_count(*w.app);
    std::size_t switches = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        const double c = thread_cpu_ms();
        timed_step([&] { w.app->select_ribbon_page(pages[next]); });
        note_event(longest, ms_since(t), thread_cpu_ms() - c);
        if (!settle_until(settled, longest)) state.SkipWithError("the window did not settle");
        next = (next + 1) % pages.size();
        ++switches;
    }
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["redraws"] =
        switches ? double(draw::full_redraw_count(*w.app) - redraws) / double(switches) : 0.0;
    w.app->select_ribbon_page("Geometry");
    settle_until(settled, ignored);
    shot(state, all ? "tab_switches_all" : "tab_switches");
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({15, 12})->Args({30, 25})->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK(redraw_with_loads)->Apply(sizes);
BENCHMARK_CAPTURE(redraw_part, render_pass, 0)->Apply(sizes);
BENCHMARK_CAPTURE(redraw_part, load_overlays, 1)->Apply(sizes);
BENCHMARK_CAPTURE(redraw_part, display_only, 2)->Apply(sizes);
BENCHMARK(select_all)->Apply(sizes);
BENCHMARK_CAPTURE(on_selected_members, loaded, true)->Apply(sizes);
BENCHMARK_CAPTURE(on_selected_members, bare, false)->Apply(sizes);
BENCHMARK(undo_placement)->Apply(sizes);
BENCHMARK(delete_all_loads)->Apply(sizes);
BENCHMARK(zoom_in_out)->Apply(sizes);
BENCHMARK(pan)->Apply(sizes);
BENCHMARK(box_select)->Apply(sizes);
BENCHMARK_CAPTURE(tab_switches, drafting, false)->Apply(sizes);
BENCHMARK_CAPTURE(tab_switches, all, true)->Apply(sizes);
BENCHMARK(open_method_dialog)->Apply(sizes);
BENCHMARK(use_default_values)->Apply(sizes);
BENCHMARK(choose_steel)->Apply(sizes);
BENCHMARK(save_project)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
