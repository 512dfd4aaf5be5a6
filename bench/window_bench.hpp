// The main window the window benchmarks drive (window_bench.cpp: the
// drawing window's steps; window_bench_viewer.cpp: the results viewer's),
// built once with the program's hooks, and what their rows share.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/analysis_gates.hpp"
#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/combination_commands_tk.hpp"
#include "app/lateral_dialogs.hpp"
#include "app/load_commands_tk.hpp"
#include "app/load_edits_tk.hpp"
#include "app/predefined_commands_tk.hpp"
#include "app/property_assignment_tk.hpp"
#include "app/solution_view.hpp"
#include "app/undo_history.hpp"
#include "core/value.hpp"
#include "core/ordered_map.hpp"
#include "draw/editing_tk.hpp"
#include "draw/hit_test.hpp"
#include "draw/load_overlays_tk.hpp"
#include "draw/template_insert.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "mathtex/fonts.hpp"
#include "platform/tk/bridge.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/project_actions.hpp"
#include "ui_tk/deflection_animation_tk.hpp"
#include "ui_tk/interactive_diagram_tk.hpp"
#include "ui_tk/interactive_results_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/practice_panel_tk.hpp"
#include "solution/labels.hpp"
#include "solution/practice.hpp"
#include "support/structures.hpp"
#include "ui_tk/solved_viewer_host.hpp"

#include <chrono>
#include <ctime>
#include <map>
#include <thread>


namespace window_bench {

namespace tk = platform::tk;

// The window as the program builds it (the hooks in the program's order).
struct Window {
    tk::Interp interp{"quorvane-bench"};
    std::unique_ptr<app::QuorvaneApp> app;
    tk::Binding on_resize;
    int bays = 0, storeys = 0;

    Window() {
        mathtex::register_bundled_fonts();
        app::Hooks hooks = app::standard_hooks();
        style::style::install_chrome_hooks(hooks);
        style::style::install_ribbon_hooks(hooks);
        app::lateral::install_lateral_hooks(hooks);
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        draw::install_editing_hooks(hooks);
        app::install_load_hooks(hooks);
        app::install_property_hooks(hooks);
        app::install_property_panel_slots(hooks);
        ui_tk::project_actions::install_project_hooks(hooks);
        app::install_viewer_hooks(hooks);
        ui_tk::method_dialog::install_method_dialog_hooks(hooks);
        app::analysis::install_analysis_request_hooks(hooks);
        app::install_combination_hooks(hooks);
        app::predefined::install_predefined_hooks(hooks);
        app = std::make_unique<app::QuorvaneApp>(interp, std::move(hooks));
        // The canvas's size changes answered as the program answers them.
        on_resize = draw::bind_canvas_resize(*app);
        interp.call({"wm", "geometry", ".", "1500x950+0+0"});
        interp.update();
    }
    ~Window() {
        (void)ui_tk::shutdown_layout_workers();
        on_resize = tk::Binding();
        app.reset();
    }

    // The frame of this size, inserted as the template menu does, with one
    // 10 kN/m dead load placed on every member through "On selected
    // members", the selection cleared and the view fitted.
    void frame(int b, int s) {
        if (b == bays && s == storeys) return;
        close_dialogs();
        logic::reset_stores();
        app->dg = std::make_shared<draw::DrawingStore>();
        core::OrderedMap<std::string, double> params;
        params.insert_or_assign("bay", 6.0);
        params.insert_or_assign("height", 3.5);
        params.insert_or_assign("bays", double(b));
        params.insert_or_assign("storeys", double(s));
        draw::insert_predefined_frame_at(app::predefined::template_host(*app), "Moment Frame (Multi-Storey)", 0.0,
                                         0.0, params);
        if (app->hooks.view.fit_view) app->hooks.view.fit_view(*app);
        load_every_member();
        app->dg->sel_members.clear();
        app->dg->sel_nodes.clear();
        draw::redraw(*app);
        interp.update();
        bays = b, storeys = s;
    }

    logic::LoadPtr definition() {
        for (const auto& l : logic::list_loads()) {
            if (!l->definition_id) return l;
        }
        auto def = std::make_shared<logic::Load>(0, "udl", "member");
        def->w_kNpm = 10.0;
        def->axis_dir = "down";
        return logic::save_load(def);
    }

    void load_every_member() {
        const auto def = definition();
        app->loads.selected_load_definition_id = std::to_string(def->id);
        draw::select_all(*app);
        app::apply_selected_load_to_selected_members(*app);
    }

    std::vector<std::string> toplevels(std::string_view title) {
        std::vector<std::string> out;
        for (const std::string& w : interp.call({"winfo", "children", "."}).as_strings()) {
            if (interp.call({"winfo", "class", tk::Widget(w)}).str() != "Toplevel") continue;
            if (interp.call({"wm", "title", tk::Widget(w)}).str() == title) out.push_back(w);
        }
        return out;
    }
    void descend(const std::string& w, std::vector<std::string>& out) {
        for (const std::string& c : interp.call({"winfo", "children", tk::Widget(w)}).as_strings()) {
            out.push_back(c);
            descend(c, out);
        }
    }
    // The widget under `top` whose -text is `text`.
    std::optional<std::string> with_text(const std::string& top, std::string_view text) {
        std::vector<std::string> all;
        descend(top, all);
        for (const std::string& w : all) {
            try {
                if (interp.call({tk::Widget(w), "cget", "-text"}).str() == text) return w;
            } catch (const tk::TclError&) {
            }
        }
        return std::nullopt;
    }
    void close_dialogs() {
        for (const std::string_view title : {std::string_view("Choose Analysis Method"), app::analysis::DEFAULTS_TITLE}) {
            for (const std::string& w : toplevels(title)) {
                try {
                    interp.call({"grab", "release", tk::Widget(w)});
                    interp.call({"destroy", tk::Widget(w)});
                } catch (const tk::TclError&) {
                }
            }
        }
        interp.update();
    }
    // Every member without a section again, as the template leaves them.
    void clear_properties() {
        logic::stores().member_section.clear();
        logic::stores().member_material.clear();
    }
};

Window& window();
// With $QUORVANE_SHOT_DIR set, the screen after a step (window_bench.cpp).
void shot(const benchmark::State& s, std::string_view step);
void shot_kept_and_fresh(const benchmark::State& s, std::string_view step);
// One timed step, kept out of line (window_bench.cpp).
void timed_step(const std::function<void()>& step);
inline int bays(const benchmark::State& s) { return int(s.range(0)); }
inline int storeys(const benchmark::State& s) { return int(s.range(1)); }

// The timing of a step and its settling, as every row measures it.
using Clock = std::chrono::steady_clock;
inline double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Runs events until `done` holds and nothing has been waiting for `quiet`
// (timers due later stay), at most `limit`; the longest event is kept in
// `longest` (ms).  False when the limit came first.
// The interface thread's processor time, ms (the load of the other
// threads on the machine leaves it unchanged).
inline double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Beside each tally of the longest event (a `longest` variable), the
// longest processor time of one of its events, kept by the variable's
// address; a tally still at zero starts afresh.  `max_event_cpu_ms` reads
// and drops it.
inline std::map<const double*, double>& event_cpu_slots() {
    static std::map<const double*, double> slots;
    return slots;
}
inline void note_event(double& longest, double wall_ms, double cpu_ms) {
    double& slot = event_cpu_slots()[&longest];
    if (longest == 0.0) slot = 0.0;
    slot = std::max(slot, cpu_ms);
    longest = std::max(longest, wall_ms);
}
inline double max_event_cpu_ms(const double& longest) {
    auto& slots = event_cpu_slots();
    const auto it = slots.find(&longest);
    if (it == slots.end()) return 0.0;
    const double v = it->second;
    slots.erase(it);
    return v;
}

// How long a step may take to settle: long enough for a 30 × 25 frame's
// quiz-type solution laid out and painted on a machine loaded several
// times over, where it takes minutes.
constexpr double SETTLE_LIMIT_MS = 20 * 60 * 1000.0;

inline bool settle_until(const std::function<bool()>& done, double& longest, double quiet_ms = 30.0,
                  double limit_ms = SETTLE_LIMIT_MS) {
    tk::Interp& tk = window().interp;
    const auto start = Clock::now();
    auto last_event = Clock::now();
    while (ms_since(start) < limit_ms) {
        const auto t = Clock::now();
        const double c = thread_cpu_ms();
        if (tk.do_one_event(false)) {
            note_event(longest, ms_since(t), thread_cpu_ms() - c);
            last_event = Clock::now();
            continue;
        }
        if (done() && ms_since(last_event) >= quiet_ms) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
}

}  // namespace window_bench
