// The results viewer on the frame solved by the stiffness method, or by
// moment distribution with the unit-load deflection: each step is timed
// from its call until its window has settled (its events run, and the
// condition it waits for met).  Besides the wall time, each row counts the
// longest single event the interface thread ran meanwhile (`max_event_ms`),
// the figure that says whether the window stayed responsive while a
// worker did the long part.  Beside each such counter, `max_event_cpu_ms`
// is the longest processor time the interface thread spent in one of those
// events, the figure to read on a loaded machine.

#include "window_bench.hpp"

namespace {

using namespace window_bench;

// The host rebuilds the document in another audience mode as the main
// window does (on the viewer's worker).
struct BenchHost : test_support::SolvedViewerHost {
    using SolvedViewerHost::SolvedViewerHost;
    solution::schema::DocumentPtr rebuild_document(std::string_view mode) override {
        doc_ = app::commands::build_solution(*model_, *result_, mode, cls_);
        return doc_;
    }
    std::function<solution::schema::DocumentPtr()> document_maker(std::string_view mode) override {
        return [model = model_, result = result_, cls = cls_, m = std::string(mode)] {
            return app::commands::build_solution(*model, *result, m, cls);
        };
    }
    void adopt_document(std::string_view, const solution::schema::DocumentPtr& doc) override { doc_ = doc; }
};

// The analyses, kept across rows: (bays, storeys, method) -> host.
struct Solved {
    std::unique_ptr<BenchHost> host;
};
BenchHost& solved(int b, int s, int method) {
    static std::map<std::array<int, 3>, Solved> done;
    Solved& slot = done[{b, s, method}];
    if (!slot.host) {
        const auto model = test_support::storey_frame(s, b, 3.5, 6.0, 10.0, 10.0, 0.0);
        slot.host = method == 0 ? std::make_unique<BenchHost>(window().interp, model, "direct_stiffness")
                                : std::make_unique<BenchHost>(
                                      window().interp, model, "moment_distribution", std::string("unit_load"));
    }
    return *slot.host;
}

// Times `step` (the call itself counts as an event) and the settling after it.
void timed_viewer_step(benchmark::State& state, const std::function<void()>& step, const std::function<bool()>& done,
                       double& longest) {
    const auto t = Clock::now();
    const double c = thread_cpu_ms();
    timed_step(step);
    note_event(longest, ms_since(t), thread_cpu_ms() - c);
    if (!settle_until(done, longest)) state.SkipWithError("the window did not settle");
}

// Runs events until `done` holds and the viewer has nothing left to do
// unasked (SolutionViewer::idle: both solutions laid out, the pages near
// their views painted and converted), the events queued by then run: the
// state itself, however long a loaded machine takes to reach it, and no
// quiet time waited for.  False when the deadline came first.
bool settle_viewer(const ui_tk::SolutionViewer& v, const std::function<bool()>& done, double& longest) {
    return settle_until([&] { return done() && v.idle(); }, longest, 0.0);
}

// A viewer step timed until `done` holds and the viewer is idle.
void timed_viewer_step(benchmark::State& state, const ui_tk::SolutionViewer& v, const std::function<void()>& step,
                       const std::function<bool()>& done, double& longest) {
    const auto t = Clock::now();
    const double c = thread_cpu_ms();
    timed_step(step);
    note_event(longest, ms_since(t), thread_cpu_ms() - c);
    if (!settle_viewer(v, done, longest)) state.SkipWithError("the viewer did not settle");
}

// Whether every viewer worker has ended (layouts, paintings, conversions,
// the tabs' figures): nothing more arrives from a closed viewer.
bool viewer_workers_ended() { return ui_tk::solution_viewer::running_workers() == 0; }

// The stage tabs in turn, each until its page is drawn and the window has
// settled (the canvas's redraw after the side panels swap included): the
// drafting pages Geometry → Create Loads → Specifications → Geometry, or
// (`all`) those with Settings and Help between, which hide the canvas.
// Besides the wall time, `max_event_ms` is the longest single event the
// interface thread ran (the switch's own call counts as one) and `redraws`
// the full canvas redraws a switch made, on average.
struct OpenViewer {
    BenchHost* host = nullptr;
    std::shared_ptr<ui_tk::SolutionViewer> viewer;
    tk::Widget top{".results_bench"};
};

// The first pages on show and the layout done.
bool viewer_ready(const ui_tk::SolutionViewer& v) { return !v.busy && v.converted_pages() > 0; }

OpenViewer open_viewer(benchmark::State& state, double& longest) {
    static int opened = 0;
    OpenViewer o;
    o.top = tk::Widget(".results_bench" + std::to_string(++opened));
    o.host = &solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    tk.call({"toplevel", o.top});
    tk.call({"wm", "geometry", o.top, "1300x820+0+0"});
    tk.update();
    o.viewer = ui_tk::show(*o.host, o.top);
    if (!settle_viewer(*o.viewer, [&] { return viewer_ready(*o.viewer); }, longest)) state.SkipWithError("no pages shown");
    return o;
}

void close_viewer(OpenViewer& o) {
    tk::Interp& tk = window().interp;
    o.viewer.reset();
    o.host->kept.reset();
    if (tk.exists(o.top)) tk.call({"destroy", o.top});
    double ignored = 0.0;
    settle_until(viewer_workers_ended, ignored, 0.0);
}

void viewer_shot(const benchmark::State& s, std::string_view step) {
    const char* dir = std::getenv("QUORVANE_SHOT_DIR");
    if (dir == nullptr) return;
    window().interp.update();
    const std::string name = std::string(dir) + "/viewer_" + std::string(step) + "_" + std::to_string(s.range(0)) +
                             "x" + std::to_string(s.range(1)) + "_" + std::to_string(s.range(2)) + ".png";
    if (std::system(("import -window root '" + name + "'").c_str()) != 0) std::fprintf(stderr, "no %s\n", name.c_str());
}

// The viewer opened, until its first pages are shown and its layout done.
void viewer_open(benchmark::State& state) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    double longest = 0.0;
    std::size_t pages = 0;
    for (auto _ : state) {
        OpenViewer o = open_viewer(state, longest);
        pages = o.viewer->pages ? o.viewer->pages->size() : 0;
        state.PauseTiming();
        viewer_shot(state, "open");
        close_viewer(o);
        state.ResumeTiming();
    }
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["pages"] = double(pages);
}

// The tabs of the viewer: which one and what shows it settled.
enum class Tab { quiz, diagrams, tables, practice, interactive, animate };
tk::Widget tab_widget(const ui_tk::SolutionViewer& v, Tab t) {
    switch (t) {
        case Tab::quiz: return v.quiz;
        case Tab::diagrams: return v.diagrams;
        case Tab::tables: return v.tables;
        case Tab::practice: return v.practice;
        case Tab::interactive: return v.interactive;
        case Tab::animate: return v.animate;
    }
    return v.detail;
}
// Every view of the Diagrams tab shows its figure with all its labels.
bool diagrams_drawn(const ui_tk::SolutionViewer& v) {
    return std::all_of(v.diagram_views.begin(), v.diagram_views.end(), [](const auto& d) { return d->drawn(); });
}
bool tab_settled(const ui_tk::SolutionViewer& v, Tab t) {
    switch (t) {
        case Tab::quiz: return v.quiz_laid_out;
        case Tab::diagrams: return !v.diagram_views.empty() && diagrams_drawn(v);
        case Tab::tables: return v.tables_ready();
        case Tab::interactive: return v.interactive_panel && v.interactive_panel->ready();
        case Tab::animate: return v.animate_panel && (v.animate_panel->builds > 0 || !v.animate_panel->scene);
        case Tab::practice: return v.practice_panel && v.practice_panel->ready();
        default: return true;
    }
}
const char* tab_name(Tab t) {
    const char* names[] = {"quiz", "diagrams", "tables", "practice", "interactive", "animate"};
    return names[int(t)];
}

// A tab shown the first time (on a new viewer each row), then shown again
// after the Detailed solution (the `again_ms` counter, its median).
void viewer_tab(benchmark::State& state, Tab t) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    double longest = 0.0, longest_again = 0.0;
    std::vector<double> again;
    for (auto _ : state) {
        state.PauseTiming();
        double ignored = 0.0;
        OpenViewer o = open_viewer(state, ignored);
        ui_tk::SolutionViewer& v = *o.viewer;
        // A step that did not settle ends the row with its error (the
        // timer is not to be touched after one).
        if (state.error_occurred()) {
            close_viewer(o);
            break;
        }
        state.ResumeTiming();
        timed_viewer_step(state, v, [&] { tk.call({v.book, "select", tab_widget(v, t)}); tk.update(); },
                          [&] { return tab_settled(v, t); }, longest);
        if (state.error_occurred()) {
            close_viewer(o);
            break;
        }
        state.PauseTiming();
        viewer_shot(state, std::string("tab_") + tab_name(t));
        for (int k = 0; k < 3 && !state.error_occurred(); ++k) {
            tk.call({v.book, "select", v.detail});
            if (!settle_viewer(v, [] { return true; }, ignored)) state.SkipWithError("the viewer did not settle");
            const auto start = Clock::now();
            timed_viewer_step(state, v, [&] { tk.call({v.book, "select", tab_widget(v, t)}); tk.update(); },
                              [&] { return tab_settled(v, t); }, longest_again);
            again.push_back(ms_since(start));
        }
        if (t == Tab::animate && v.animate_panel) v.animate_panel->stop();
        close_viewer(o);
        state.ResumeTiming();
    }
    std::sort(again.begin(), again.end());
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["again_ms"] = again.empty() ? 0.0 : again[again.size() / 2];
    state.counters["again_max_event_ms"] = longest_again;
    state.counters["again_max_event_cpu_ms"] = max_event_cpu_ms(longest_again);
}

// The Diagrams tab shown the first time on a viewer left to settle first
// (the pages near its view converted), until every figure is on show with
// all its labels: the tab's own work alone.  Each event is timed on its
// own (the selection's handler, each figure's arrival, each batch of
// labels); `max_event_ms` is the longest, `first_show_ms` the median of the
// whole show.
void viewer_diagrams_first_show(benchmark::State& state) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    double longest = 0.0;
    std::vector<double> shows;
    std::size_t views = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double ignored = 0.0;
        OpenViewer o = open_viewer(state, ignored);
        ui_tk::SolutionViewer& v = *o.viewer;
        settle_until([] { return true; }, ignored, 500.0);
        state.ResumeTiming();
        const auto start = Clock::now();
        timed_viewer_step(state, [&] { tk.call({v.book, "select", v.diagrams}); },
                          [&] { return tab_settled(v, Tab::diagrams); }, longest);
        shows.push_back(ms_since(start));
        state.PauseTiming();
        views = v.diagram_views.size();
        viewer_shot(state, "diagrams_first_show");
        close_viewer(o);
        state.ResumeTiming();
    }
    std::sort(shows.begin(), shows.end());
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["first_show_ms"] = shows.empty() ? 0.0 : shows[shows.size() / 2];
    state.counters["views"] = double(views);
}

// Wheel notches over the Diagrams tab of a viewer just opened, from the
// moment the tab is first chosen, while the solution is still laid out and
// painted and the tab's figures drawn on the workers: five down and five
// up in turn, one every 40 ms as a person's wheel gives them, the events
// that come meanwhile run between.  Each notch is queued behind the events
// waiting and timed until the tab has scrolled and redrawn (`notch_ms`,
// the median; `max_notch_ms` the longest): what a reader feels.
void viewer_diagrams_scroll_busy(benchmark::State& state) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    std::vector<double> notches;
    double longest = 0.0, ignored = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        static int opened = 0;
        OpenViewer o;
        o.top = tk::Widget(".results_busy" + std::to_string(++opened));
        o.host = &solved(bays(state), storeys(state), int(state.range(2)));
        tk.call({"toplevel", o.top});
        tk.call({"wm", "geometry", o.top, "1300x820+0+0"});
        tk.update();
        o.viewer = ui_tk::show(*o.host, o.top);
        ui_tk::SolutionViewer& v = *o.viewer;
        state.ResumeTiming();
        tk.call({v.book, "select", v.diagrams});
        const tk::Widget over(v.diagrams.path() + ".canvas");
        // The tab is built when its selection's event comes round.
        settle_until([&] { return tk.exists(over); }, ignored, 0.0);
        for (int k = 0; k < 30 && tk.exists(over); ++k) {
            const std::string before = tk.call({over, "yview"}).str();
            const auto t = Clock::now();
            tk.call({"event", "generate", over, k % 10 < 5 ? "<Button-5>" : "<Button-4>", "-x", 200, "-y", 200,
                     "-when", "tail"});
            while (tk.call({over, "yview"}).str() == before && ms_since(t) < 60000.0)
                if (!tk.do_one_event(false)) std::this_thread::sleep_for(std::chrono::microseconds(200));
            tk.call({"update", "idletasks"});
            const double ms = ms_since(t);
            notches.push_back(ms);
            longest = std::max(longest, ms);
            settle_until([] { return false; }, ignored, 0.0, 40.0);
        }
        state.PauseTiming();
        if (!settle_viewer(v, [&] { return tab_settled(v, Tab::diagrams); }, ignored))
            state.SkipWithError("the tab did not settle");
        close_viewer(o);
        state.ResumeTiming();
    }
    std::sort(notches.begin(), notches.end());
    state.counters["notch_ms"] = notches.empty() ? 0.0 : notches[notches.size() / 2];
    state.counters["max_notch_ms"] = longest;
}

// One viewer kept open across the rows of the steps below (the same size
// and method), its pages shown.
OpenViewer& kept_viewer(benchmark::State& state) {
    static OpenViewer kept;
    static std::array<long, 3> key{-1, -1, -1};
    const std::array<long, 3> want{long(state.range(0)), long(state.range(1)), long(state.range(2))};
    if (key != want || !kept.viewer || !kept.viewer->alive()) {
        if (kept.viewer) close_viewer(kept);
        double ignored = 0.0;
        kept = open_viewer(state, ignored);
        key = want;
    }
    return kept;
}

// The Mode box: Student → Instructor → Student, each until the new pages
// are shown.
void viewer_mode(benchmark::State& state) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    OpenViewer& o = kept_viewer(state);
    ui_tk::SolutionViewer& v = *o.viewer;
    double longest = 0.0;
    bool instructor = false;
    for (auto _ : state) {
        instructor = !instructor;
        timed_viewer_step(state, v, [&] {
            tk.call({v.mode_box, "set", instructor ? "Instructor" : "Student"});
            tk.call({"event", "generate", v.mode_box, "<<ComboboxSelected>>"});
            tk.update();
        }, [&] { return viewer_ready(v); }, longest);
    }
    if (instructor) {
        tk.call({v.mode_box, "set", "Student"});
        tk.call({"event", "generate", v.mode_box, "<<ComboboxSelected>>"});
        double ignored = 0.0;
        settle_viewer(v, [&] { return viewer_ready(v); }, ignored);
    }
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
}

// Whether every sheet in view shows its page (none says "Laying out…").
bool view_shown(const ui_tk::SolutionViewer& v) {
    tk::Interp& tk = window().interp;
    const double x = tk.call({v.canvas, "canvasx", 0}).as_double();
    const double y = tk.call({v.canvas, "canvasy", 0}).as_double();
    const double w = tk.call({"winfo", "width", v.canvas}).as_double();
    const double h = tk.call({"winfo", "height", v.canvas}).as_double();
    for (const auto& item : tk.call({v.canvas, "find", "overlapping", x, y, x + w, y + h}).as_strings())
        for (const auto& tag : tk.call({v.canvas, "gettags", item}).as_strings())
            if (tag == "pending") return false;
    return true;
}

// The first equation that lights elements of a figure on its page, from
// page `from` on: its page and its centre in canvas pixels.
std::optional<std::pair<std::size_t, std::array<double, 2>>> hover_target(const ui_tk::SolutionViewer& v,
                                                                         std::size_t from) {
    for (std::size_t k = from; v.pages && k < v.pages->size() && k < v.page_offsets.size(); ++k) {
        const auto painted = (*v.pages)[k].painted();
        const bool figure = std::any_of(painted->regions.begin(), painted->regions.end(),
                                        [](const auto& r) { return r.kind == "figure" && r.figure; });
        if (!figure) continue;
        for (const auto& r : painted->regions)
            if (r.kind == "equation" && !r.highlights.empty())
                return std::make_pair(k, std::array<double, 2>{v.page_offsets[k].x + (r.bbox[0] + r.bbox[2]) / 2 * v.zoom,
                                                               v.page_offsets[k].y + (r.bbox[1] + r.bbox[3]) / 2 * v.zoom});
    }
    return std::nullopt;
}

// The toolbar's −, + and Fit width, a Contents click and a scroll of the
// page column by half a view, each until the pages in view are converted;
// `ui_cpu_ms` is the median processor time of the interface thread in a
// step.
enum class PageStep { zoom, fit, contents, scroll };
void viewer_pages(benchmark::State& state, PageStep what) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    OpenViewer& o = kept_viewer(state);
    ui_tk::SolutionViewer& v = *o.viewer;
    double longest = 0.0;
    int turn = 0;
    const int entries = int(tk.call({v.nav, "size"}).as_int());
    std::vector<double> cpu;
    for (auto _ : state) {
        ++turn;
        const double c = thread_cpu_ms();
        timed_viewer_step(state, [&] {
            switch (what) {
                case PageStep::zoom: v.step_zoom(turn % 2 ? -1 : 1); v.flush_zoom(); break;
                case PageStep::fit:
                    if (turn % 2) v.step_zoom(-1), v.flush_zoom();
                    v.fit_width();
                    v.flush_zoom();
                    break;
                case PageStep::contents: {
                    const int k = entries > 1 ? (turn * 7919) % entries : 0;
                    tk.call({v.nav, "selection", "clear", 0, "end"});
                    tk.call({v.nav, "selection", "set", k});
                    tk.call({"event", "generate", v.nav, "<<ListboxSelect>>"});
                    break;
                }
                case PageStep::scroll: tk.call({v.canvas, "yview", "scroll", turn % 4 == 0 ? -3 : 1, "pages"}); break;
            }
            tk.update();
        }, [&] { return viewer_ready(v) && view_shown(v); }, longest);
        cpu.push_back(thread_cpu_ms() - c);
    }
    const char* names[] = {"zoom", "fit", "contents", "scroll"};
    viewer_shot(state, names[int(what)]);
    std::sort(cpu.begin(), cpu.end());
    state.counters["max_event_ms"] = longest;
    state.counters["ui_cpu_ms"] = cpu.empty() ? 0.0 : cpu[cpu.size() / 2];
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["contents_entries"] = entries;
}

// The pointer onto an equation that lights a figure on its page and off
// it again, each until the page shows it (no highlight still being
// drawn), at 100 %: on a simply supported beam solved by equilibrium,
// whose free body figure shares its page with the equations naming its
// forces (the frames' pages have no such equation).
void viewer_hover(benchmark::State& state) {
    window();
    static BenchHost beam(window().interp, test_support::simple_beam(), "classical_equilibrium");
    tk::Interp& tk = window().interp;
    OpenViewer o;
    o.host = &beam;
    o.top = tk::Widget(".results_hover");
    tk.call({"toplevel", o.top});
    tk.call({"wm", "geometry", o.top, "1300x820+0+0"});
    tk.update();
    o.viewer = ui_tk::show(beam, o.top);
    ui_tk::SolutionViewer& v = *o.viewer;
    double ignored = 0.0, longest = 0.0;
    settle_until([&] { return viewer_ready(v); }, ignored);
    v.set_zoom(1.0);
    v.flush_zoom();
    settle_until([&] { return viewer_ready(v) && view_shown(v); }, ignored);
    const auto target = hover_target(v, 0);
    if (!target) {
        state.SkipWithError("no equation lights a figure");
        close_viewer(o);
        return;
    }
    const auto region = tk.call({v.canvas, "cget", "-scrollregion"}).as_doubles();
    tk.call({v.canvas, "yview", "moveto", std::max(0.0, target->second[1] - 300) / region[3]});
    settle_until([&] { return viewer_ready(v) && view_shown(v); }, ignored);
    std::vector<double> cpu;
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        const double c = thread_cpu_ms();
        timed_viewer_step(state, [&] {
            if (turn % 2) v.hover_at(target->second[0], target->second[1]);
            else v.hover_at(-100, -100);
            tk.update();
        }, [&] { return view_shown(v) && v.highlights_under_way() == 0; }, longest);
        cpu.push_back(thread_cpu_ms() - c);
    }
    close_viewer(o);
    std::sort(cpu.begin(), cpu.end());
    state.counters["max_event_ms"] = longest;
    state.counters["ui_cpu_ms"] = cpu.empty() ? 0.0 : cpu[cpu.size() / 2];
}

// The quiz-type solution scrolled a view down (every fourth turn three
// views up), each until the pages near its view are converted.
void viewer_quiz_scroll(benchmark::State& state) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    OpenViewer& o = kept_viewer(state);
    ui_tk::SolutionViewer& v = *o.viewer;
    double ignored = 0.0, longest = 0.0;
    tk.call({v.book, "select", v.quiz});
    if (!settle_viewer(v, [&] { return v.quiz_laid_out; }, ignored)) state.SkipWithError("the quiz was not shown");
    std::vector<double> cpu;
    int turn = 0;
    for (auto _ : state) {
        if (state.error_occurred()) break;
        ++turn;
        const double c = thread_cpu_ms();
        timed_viewer_step(state, v, [&] {
            tk.call({v.quiz_canvas, "yview", "scroll", turn % 4 == 0 ? -3 : 1, "pages"});
            tk.update();
        }, [] { return true; }, longest);
        cpu.push_back(thread_cpu_ms() - c);
    }
    viewer_shot(state, "quiz_scroll");
    tk.call({v.book, "select", v.detail});
    settle_viewer(v, [] { return true; }, ignored);
    std::sort(cpu.begin(), cpu.end());
    state.counters["max_event_ms"] = longest;
    state.counters["ui_cpu_ms"] = cpu.empty() ? 0.0 : cpu[cpu.size() / 2];
    state.counters["quiz_pages"] = v.quiz_pages ? double(v.quiz_pages->size()) : 0.0;
}

// The Diagrams tab's own controls: a member's page of a force diagram
// chosen, a view's − and + (zoom), and six notches of the wheel over the
// tab (down, and up again every fourth turn), once the tab is built.
enum class DiagramStep { member, zoom, scroll };
void viewer_diagrams(benchmark::State& state, DiagramStep what) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    OpenViewer& o = kept_viewer(state);
    ui_tk::SolutionViewer& v = *o.viewer;
    tk.call({v.book, "select", v.diagrams});
    double ignored = 0.0, longest = 0.0;
    settle_until([&] { return tab_settled(v, Tab::diagrams); }, ignored);
    // The first notebook of member pages.
    std::optional<tk::Widget> members;
    for (std::size_t k = 0; k < 20 && !members; ++k) {
        const tk::Widget box(v.diagrams.path() + ".canvas.inner.fig" + std::to_string(k) + ".members");
        if (tk.exists(box)) members = box;
    }
    if (what == DiagramStep::member && !members) {
        state.SkipWithError("no member pages");
        return;
    }
    int pages = members ? int(tk.call({*members, "index", "end"}).as_int()) : 0;
    // A member box in place of a tab per member, when there is one.
    std::optional<tk::Widget> pick;
    std::vector<std::string> keys;
    if (members) {
        std::vector<std::string> all;
        window().descend(members->path(), all);
        for (const std::string& c : all)
            if (tk.call({"winfo", "class", tk::Widget(c)}).str() == "TCombobox") {
                pick = tk::Widget(c);
                keys = tk.call({*pick, "cget", "-values"}).as_strings();
                tk.call({*members, "select", 1});
                settle_until([&] { return diagrams_drawn(v); }, ignored);
                break;
            }
    }
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        timed_viewer_step(state, [&] {
            if (what == DiagramStep::member && pick && !keys.empty()) {
                tk.call({*pick, "set", keys[std::size_t(turn * 997) % keys.size()]});
                tk.call({"event", "generate", *pick, "<<ComboboxSelected>>"});
            } else if (what == DiagramStep::member) {
                tk.call({*members, "select", pages > 1 ? 1 + (turn * 997) % (pages - 1) : 0});
            } else if (what == DiagramStep::scroll) {
                const tk::Widget over(v.diagrams.path() + ".canvas");
                const char* notch = turn % 4 == 0 ? "<Button-4>" : "<Button-5>";
                for (int k = 0; k < 6; ++k) tk.call({"event", "generate", over, notch, "-x", 200, "-y", 200});
            } else if (!v.diagram_views.empty()) {
                ui_tk::InteractiveDiagram& d = *v.diagram_views.front();
                tk.call({turn % 2 ? d.plus_btn : d.minus_btn, "invoke"});
            }
            tk.update();
        }, [&] { return diagrams_drawn(v); }, longest);
    }
    viewer_shot(state, what == DiagramStep::member ? "diagram_member"
                       : what == DiagramStep::zoom ? "diagram_zoom"
                                                   : "diagram_scroll");
    tk.call({v.book, "select", v.detail});
    settle_until([] { return true; }, ignored);
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["member_pages"] = pages;
    state.counters["member_choices"] = double(keys.size());
}

// "Export PNG…" of the Diagrams tab's first force diagram (the save
// question answered at once), timed until the file is there (written
// atomically, so complete once it appears); the file is removed between
// rows (with $QUORVANE_SHOT_DIR set, kept there first).  `max_event_ms` is the longest event meanwhile: the figure drawn
// and encoded on the interface thread shows here, on a worker it does not.
void viewer_diagrams_export_png(benchmark::State& state) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    OpenViewer& o = kept_viewer(state);
    ui_tk::SolutionViewer& v = *o.viewer;
    tk.call({v.book, "select", v.diagrams});
    double ignored = 0.0, longest = 0.0;
    settle_until([&] { return tab_settled(v, Tab::diagrams); }, ignored);
    std::optional<tk::Widget> button;
    for (std::size_t k = 0; k < 20 && !button; ++k) {
        const std::string fig = v.diagrams.path() + ".canvas.inner.fig" + std::to_string(k);
        if (tk.exists(tk::Widget(fig + ".members"))) button = tk::Widget(fig + ".head.export");
    }
    if (!button) {
        state.SkipWithError("no force diagram");
        return;
    }
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / "qv_bench_export.png";
    o.host->save_answer = target.string();
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        timed_viewer_step(state, [&] { tk.call({*button, "invoke"}); },
                          [&] { return std::filesystem::exists(target); }, longest);
        state.PauseTiming();
        settle_until([] { return true; }, ignored);
        bytes = std::filesystem::file_size(target);
        // With $QUORVANE_SHOT_DIR set, the exported file is kept there.
        if (const char* dir = std::getenv("QUORVANE_SHOT_DIR"))
            std::filesystem::copy_file(target,
                                       std::string(dir) + "/viewer_export_png_" + std::to_string(state.range(0)) + "x" +
                                           std::to_string(state.range(1)) + "_" + std::to_string(state.range(2)) + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(target);
        state.ResumeTiming();
    }
    o.host->save_answer.clear();
    tk.call({v.book, "select", v.detail});
    settle_until([] { return true; }, ignored);
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["png_bytes"] = double(bytes);
}

// The Interactive tab: the pointer moved over the plot (hover), and the
// member box set to another member.
enum class InteractiveStep { hover, member };
void viewer_interactive(benchmark::State& state, InteractiveStep what) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    OpenViewer& o = kept_viewer(state);
    ui_tk::SolutionViewer& v = *o.viewer;
    tk.call({v.book, "select", v.interactive});
    double ignored = 0.0, longest = 0.0;
    settle_until([&] { return tab_settled(v, Tab::interactive); }, ignored);
    ui_tk::InteractiveResultsPanel* panel = v.interactive_panel.get();
    if (!panel || panel->plots.empty()) {
        state.SkipWithError("no plot");
        return;
    }
    const std::vector<std::string> members = tk.call({panel->member_box, "cget", "-values"}).as_strings();
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        timed_viewer_step(state, [&] {
            if (what == InteractiveStep::hover) {
                const tk::Widget c = panel->plots.front()->canvas;
                const int w = int(tk.call({"winfo", "width", c}).as_int());
                tk.call({"event", "generate", c, "<Motion>", "-x", 80 + (turn * 37) % std::max(1, w - 160), "-y", 100});
            } else if (!members.empty()) {
                tk.call({panel->member_box, "set", members[std::size_t(turn * 131) % members.size()]});
                tk.call({"event", "generate", panel->member_box, "<<ComboboxSelected>>"});
            }
            tk.update();
        }, [] { return true; }, longest);
    }
    viewer_shot(state, what == InteractiveStep::hover ? "interactive_hover" : "interactive_member");
    tk.call({v.book, "select", v.detail});
    settle_until([] { return true; }, ignored);
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["members"] = double(members.size());
}

// Pause and Play of the deflection animation, each with a quarter second
// of frames after it (the frame timer's events count in max_event_ms).
void viewer_animation(benchmark::State& state) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    OpenViewer& o = kept_viewer(state);
    ui_tk::SolutionViewer& v = *o.viewer;
    tk.call({v.book, "select", v.animate});
    double ignored = 0.0, longest = 0.0;
    settle_until([&] { return tab_settled(v, Tab::animate); }, ignored);
    if (!v.animate_panel || !v.animate_panel->scene) {
        state.SkipWithError("no deformed shape");
        return;
    }
    for (auto _ : state) {
        timed_viewer_step(state, [&] { tk.call({v.animate_panel->play_btn, "invoke"}); tk.update(); },
                          [] { return true; }, longest);
        const auto start = Clock::now();
        settle_until([&] { return ms_since(start) > 250.0; }, longest, 0.0);
    }
    viewer_shot(state, "animation");
    v.animate_panel->stop();
    tk.call({v.book, "select", v.detail});
    settle_until([] { return true; }, ignored);
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
}

// The parts of the Practice tab's first show, each timed alone (medians,
// ms): making the questions (on the worker), drawing the problem figure at
// the card's size, and the tab until its card shows (`tab_ms`, the widgets
// and the rest, on a new viewer each time).  Then the move to the next
// question (`next_ms`, its longest event `next_max_event_ms`).
void viewer_practice_parts(benchmark::State& state) {
    window();
    BenchHost& host = solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::vector<double> making, figure, tab, next;
    double longest = 0.0, longest_next = 0.0;
    std::size_t questions = 0, rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto model = host.held_model();
        const auto cls = host.held_classification();
        const auto result = host.held_result();
        const auto doc = host.document();
        auto t = Clock::now();
        const auto labels = solution::labels::make_labels(*model);
        questions = solution::practice::generate(model.get(), cls.get(), *result, labels, doc.get()).size();
        making.push_back(ms_since(t));
        if (doc && doc->problem.figure) {
            t = Clock::now();
            (void)ui_tk::paged_layout::figure_renderer()(doc->problem.figure->scene.value(), 1040, 468, 1.0,
                                                         doc->problem.figure->highlights);
            figure.push_back(ms_since(t));
        }
        double ignored = 0.0;
        OpenViewer o = open_viewer(state, ignored);
        ui_tk::SolutionViewer& v = *o.viewer;
        state.ResumeTiming();
        t = Clock::now();
        timed_viewer_step(state, [&] { tk.call({v.book, "select", v.practice}); tk.update(); },
                          [&] { return tab_settled(v, Tab::practice); }, longest);
        tab.push_back(ms_since(t));
        state.PauseTiming();
        if (v.practice_panel && !v.practice_panel->questions.empty()) {
            ui_tk::PracticePanel& p = *v.practice_panel;
            for (int k = 0; k < 3; ++k) {
                t = Clock::now();
                timed_viewer_step(state, [&] { p.show(p.index + 1); tk.update(); }, [] { return true; },
                                  longest_next);
                next.push_back(ms_since(t));
            }
            rows = p.rows.size();
        }
        close_viewer(o);
        state.ResumeTiming();
    }
    state.counters["questions"] = double(questions);
    state.counters["rows_made"] = double(rows);
    state.counters["questions_ms"] = median(making);
    state.counters["figure_ms"] = median(figure);
    state.counters["tab_ms"] = median(tab);
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["next_ms"] = median(next);
    state.counters["next_max_event_ms"] = longest_next;
    state.counters["next_max_event_cpu_ms"] = max_event_cpu_ms(longest_next);
}

// The steps of the Practice tab, each timed until the window has settled
// and the card's pictures are shown: the tab's first show with its first
// card (`open`, a new viewer each time), Next (`next`), a checked answer
// (`check`), a hint (`hint`), the diagram-choice card (`choice`; its
// pictures drawn the first time only; `choice_pictures` 0 where the
// structure has no diagram question and a plain choice stands in), "Show me the step" until the
// worked step shows (`solution`), the question list scrolled a view down
// (`scroll`), Shuffle and Reset (`shuffle`, `reset`), and the viewer closed
// with the tab in use (`close`).  Besides
// the wall time and the longest event, `ui_cpu_ms` is the median processor
// time of the interface thread in a step, the figure a loaded machine
// leaves alone.
enum class PracticeStep { open, next, check, hint, choice, solution, scroll, shuffle, reset, close };
void viewer_practice(benchmark::State& state, PracticeStep what) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    double longest = 0.0, ignored = 0.0;
    std::vector<double> cpu;
    auto settled = [](const ui_tk::SolutionViewer& v) {
        return v.practice_panel && v.practice_panel->ready() && !v.practice_panel->drawing();
    };
    auto step = [&](const std::function<void()>& act, const std::function<bool()>& done) {
        const double c = thread_cpu_ms();
        timed_viewer_step(state, act, done, longest);
        cpu.push_back(thread_cpu_ms() - c);
    };
    auto position = [](const ui_tk::PracticePanel& p, const std::function<bool(const solution::practice::Question&)>& f) {
        for (std::size_t k = 0; k < p.questions.size(); ++k)
            if (f(p.questions[k])) return int(k);
        return -1;
    };
    std::size_t questions = 0, rows = 0;
    if (what == PracticeStep::open || what == PracticeStep::close) {
        for (auto _ : state) {
            state.PauseTiming();
            OpenViewer o = open_viewer(state, ignored);
            ui_tk::SolutionViewer& v = *o.viewer;
            if (what == PracticeStep::close) {
                tk.call({v.book, "select", v.practice});
                settle_until([&] { return settled(v); }, ignored);
                ui_tk::PracticePanel& p = *v.practice_panel;
                for (int k = 0; k < 5; ++k) {
                    tk.call({p.list_canvas, "yview", "scroll", 1, "pages"});
                    settle_until([&] { return settled(v); }, ignored);
                }
                int choice = position(p, [](const auto& q) { return q.key.starts_with("diagram:"); });
                if (choice < 0) choice = position(p, [](const auto& q) { return q.kind == "choice"; });
                if (choice >= 0) p.show(choice);
                settle_until([&] { return settled(v); }, ignored);
                rows = p.rows.size();
            }
            state.ResumeTiming();
            if (what == PracticeStep::open) {
                step([&] { tk.call({v.book, "select", v.practice}); tk.update(); }, [&] { return settled(v); });
                questions = v.practice_panel ? v.practice_panel->questions.size() : 0;
                state.PauseTiming();
                viewer_shot(state, "practice_open");
                close_viewer(o);
                state.ResumeTiming();
            } else {
                step([&] {
                    o.viewer.reset();
                    o.host->kept.reset();
                    tk.call({"destroy", o.top});
                    tk.update();
                }, [] { return true; });
            }
        }
    } else {
        OpenViewer& o = kept_viewer(state);
        ui_tk::SolutionViewer& v = *o.viewer;
        tk.call({v.book, "select", v.practice});
        settle_until([&] { return settled(v); }, ignored);
        if (!v.practice_panel || v.practice_panel->questions.empty()) {
            state.SkipWithError("no practice questions");
            return;
        }
        ui_tk::PracticePanel& p = *v.practice_panel;
        questions = p.questions.size();
        const int numeric = position(p, [](const auto& q) { return q.kind == "number"; });
        // The diagram choice (three pictures) where there is one.
        int choice = position(p, [](const auto& q) { return q.kind == "choice" && q.key.starts_with("diagram:"); });
        if (choice < 0) choice = position(p, [](const auto& q) { return q.kind == "choice"; });
        if (choice >= 0) state.counters["choice_pictures"] = double(p.questions[std::size_t(choice)].key.starts_with("diagram:"));
        if ((what == PracticeStep::choice && choice < 0) || numeric < 0) {
            state.SkipWithError("no such question");
            return;
        }
        p.show(numeric);
        settle_until([&] { return settled(v); }, ignored);
        for (auto _ : state) {
            switch (what) {
                case PracticeStep::next:
                    if (p.index + 1 >= int(p.questions.size())) p.show(0);
                    step([&] { tk.call({p.next_btn, "invoke"}); tk.update(); }, [&] { return settled(v); });
                    break;
                case PracticeStep::check:
                    step([&] {
                        p.value_var.set("123456789");
                        tk.call({p.check_btn, "invoke"});
                        tk.update();
                    }, [&] { return settled(v); });
                    break;
                case PracticeStep::hint:
                    step([&] { tk.call({p.hint_btn, "invoke"}); tk.update(); }, [&] { return settled(v); });
                    break;
                case PracticeStep::choice:
                    state.PauseTiming();
                    p.show(numeric);
                    settle_until([&] { return settled(v); }, ignored);
                    state.ResumeTiming();
                    step([&] { p.show(choice); tk.update(); }, [&] { return settled(v); });
                    break;
                case PracticeStep::solution:
                    step([&] { tk.call({p.step_btn, "invoke"}); tk.update(); }, [&] {
                        return viewer_ready(v) && tk.call({v.book, "select"}).str() == v.detail.path();
                    });
                    state.PauseTiming();
                    tk.call({v.book, "select", v.practice});
                    settle_until([&] { return settled(v); }, ignored);
                    state.ResumeTiming();
                    break;
                case PracticeStep::scroll:
                    step([&] { tk.call({p.list_canvas, "yview", "scroll", 1, "pages"}); tk.update(); },
                         [&] { return settled(v); });
                    break;
                case PracticeStep::shuffle:
                case PracticeStep::reset:
                    step([&] {
                        tk.call({what == PracticeStep::shuffle ? p.shuffle_btn : p.reset_btn, "invoke"});
                        tk.update();
                    }, [&] { return settled(v); });
                    break;
                default: break;
            }
        }
        rows = p.rows.size();
        const char* names[] = {"open", "next", "check", "hint", "choice", "solution", "scroll", "shuffle", "reset", "close"};
        viewer_shot(state, std::string("practice_") + names[int(what)]);
        tk.call({v.book, "select", v.detail});
        settle_until([] { return true; }, ignored);
    }
    std::sort(cpu.begin(), cpu.end());
    state.counters["max_event_ms"] = longest;
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
    state.counters["ui_cpu_ms"] = cpu.empty() ? 0.0 : cpu[cpu.size() / 2];
    state.counters["questions"] = double(questions);
    state.counters["rows_made"] = double(rows);
}

// Closing the viewer with every tab built (the window destroyed).
void viewer_close(benchmark::State& state) {
    window();
    (void)solved(bays(state), storeys(state), int(state.range(2)));
    tk::Interp& tk = window().interp;
    double longest = 0.0;
    std::vector<double> cpu;
    for (auto _ : state) {
        state.PauseTiming();
        double ignored = 0.0;
        OpenViewer o = open_viewer(state, ignored);
        // Every tab built and settled first: a tab still at work would
        // make the close wait for its worker instead of timing the close.
        for (Tab t : {Tab::quiz, Tab::diagrams, Tab::tables, Tab::practice, Tab::interactive, Tab::animate}) {
            if (state.error_occurred()) break;
            tk.call({o.viewer->book, "select", tab_widget(*o.viewer, t)});
            if (!settle_viewer(*o.viewer, [&] { return tab_settled(*o.viewer, t); }, ignored))
                state.SkipWithError((std::string("the ") + tab_name(t) + " tab did not settle").c_str());
        }
        if (state.error_occurred()) {
            close_viewer(o);
            break;
        }
        state.ResumeTiming();
        const double c = thread_cpu_ms();
        // Until the viewer's workers have ended and what they sent has run.
        const auto t = Clock::now();
        timed_step([&] {
            o.viewer.reset();
            o.host->kept.reset();
            tk.call({"destroy", o.top});
        });
        note_event(longest, ms_since(t), thread_cpu_ms() - c);
        if (!settle_until(viewer_workers_ended, longest, 0.0)) state.SkipWithError("the viewer's workers did not end");
        cpu.push_back(thread_cpu_ms() - c);
    }
    std::sort(cpu.begin(), cpu.end());
    state.counters["max_event_ms"] = longest;
    state.counters["ui_cpu_ms"] = cpu.empty() ? 0.0 : cpu[cpu.size() / 2];
    state.counters["max_event_cpu_ms"] = max_event_cpu_ms(longest);
}

void viewer_sizes(benchmark::internal::Benchmark* b) {
    for (int method : {0, 1}) b->Args({10, 10, method})->Args({30, 25, method});
    b->ArgNames({"bays", "storeys", "method"})->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(viewer_open)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_tab, quiz, Tab::quiz)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_tab, diagrams, Tab::diagrams)->Apply(viewer_sizes);
BENCHMARK(viewer_diagrams_first_show)->Apply(viewer_sizes);
BENCHMARK(viewer_diagrams_scroll_busy)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_tab, tables, Tab::tables)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_tab, practice, Tab::practice)->Apply(viewer_sizes);
BENCHMARK(viewer_practice_parts)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, open, PracticeStep::open)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, next, PracticeStep::next)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, check, PracticeStep::check)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, hint, PracticeStep::hint)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, choice, PracticeStep::choice)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, solution, PracticeStep::solution)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, scroll, PracticeStep::scroll)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, shuffle, PracticeStep::shuffle)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, reset, PracticeStep::reset)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_practice, close, PracticeStep::close)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_tab, interactive, Tab::interactive)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_tab, animate, Tab::animate)->Apply(viewer_sizes);
BENCHMARK(viewer_mode)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_pages, zoom, PageStep::zoom)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_pages, fit_width, PageStep::fit)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_pages, contents, PageStep::contents)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_pages, scroll, PageStep::scroll)->Apply(viewer_sizes);
BENCHMARK(viewer_hover)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(viewer_quiz_scroll)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_diagrams, member, DiagramStep::member)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_diagrams, zoom, DiagramStep::zoom)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_diagrams, scroll, DiagramStep::scroll)->Apply(viewer_sizes);
BENCHMARK(viewer_diagrams_export_png)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_interactive, hover, InteractiveStep::hover)->Apply(viewer_sizes);
BENCHMARK_CAPTURE(viewer_interactive, member, InteractiveStep::member)->Apply(viewer_sizes);
BENCHMARK(viewer_animation)->Apply(viewer_sizes);
BENCHMARK(viewer_close)->Apply(viewer_sizes);

}  // namespace
