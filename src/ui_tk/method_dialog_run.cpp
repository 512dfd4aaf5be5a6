// The analysis run behind the method dialog's "Run analysis".
//
// The chosen method, its deflection method and the worked solution are
// computed on a worker thread (one of the viewer's, joined at exit), under
// a cancel token, while the window goes on painting and answering.  The
// worker shares with the window only immutable inputs (model,
// classification, the options and texts read here beforehand), the token
// and one outcome record it fills before it posts the hand-over to the
// event loop; it never touches Tcl.  A run that takes longer than
// PROGRESS_DELAY shows the progress window (modal: the drawing does not
// change under a run) with the stage, the elapsed time and Cancel.
// Cancel, Escape or the progress window's close box cancel the token,
// close the window and leave everything as it was; the worker stops at
// its next check and its outcome is dropped.  The window's solution
// fields change only after both the run and the document build succeeded,
// all together, on the UI thread; a refused, failed or cancelled run
// leaves the earlier solution as it was.
#include "ui_tk/method_dialog.hpp"

#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "core/cancel.hpp"
#include "core/parallel.hpp"
#include "core/errors.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "engine/method_catalog.hpp"
#include "results/analysis_state.hpp"
#include "solution/builder.hpp"
#include "solver/methods/options.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_tk/progress_window_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "utils/applog.hpp"

namespace ui_tk::method_dialog {

namespace detail {

RunSeams& run_seams() {
    static RunSeams seams;
    return seams;
}

void reset_run_seams() { run_seams() = RunSeams{}; }

namespace {

// A record entry as text: texts as they are, other values in JSON form;
// none for a missing, null or empty entry.
std::optional<std::string> entry_text(const core::Value& record, const std::string& key) {
    const core::Value* v = record.find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    std::string text = v->is_text() ? v->as_text() : core::json::dump(*v);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

core::Value case_record(bool show_combinations_only, const core::Value* active, const std::string& load_case_name) {
    core::Value out = core::Value::Map{};
    if (show_combinations_only && active != nullptr && active->is_map() && active->size() > 0) {
        out["load_case_type"] = "Load combination";
        out["load_combination_name"] = entry_text(*active, "name").value_or(load_case_name);
        out["load_combination_formula"] = entry_text(*active, "formula").value_or("\u2014");
    } else {
        out["load_case_type"] = "Basic loads";
    }
    return out;
}

std::string analysed_loads_line(bool show_combinations_only, const core::Value* active,
                                const std::string& load_case_name) {
    const core::Value keys = case_record(show_combinations_only, active, load_case_name);
    const auto text = [&](const char* key) {
        const core::Value* v = keys.find(key);
        return v != nullptr && v->is_text() ? v->as_text() : std::string();
    };
    const bool combination = text("load_case_type") == "Load combination";
    return "Loads analysed: " +
           solution::builder::analysed_loads(combination, combination ? text("load_combination_name") : load_case_name,
                                             text("load_combination_formula"));
}

std::string failure_log_text(std::string_view code, const std::optional<std::string>& dcode) {
    return "Analysis run failed (method=" + std::string(code) + ", deflection=" + dcode.value_or("None") + ")";
}

namespace {

std::string method_title(const engine::types::Classification* cls, std::string_view code) {
    if (cls != nullptr) {
        if (const std::optional<engine::types::MethodOption> o = cls->find(std::string(code))) {
            if (!o->title().empty()) return o->title();
        }
    }
    const std::string_view title = engine::method_catalog::title_of(code);
    return title.empty() ? std::string(code) : std::string(title);
}

}  // namespace

std::string progress_header(const engine::types::Classification* cls, std::string_view code,
                            const std::optional<std::string>& dcode) {
    std::string out = "Method: " + method_title(cls, code);
    if (dcode && !dcode->empty()) out += "  |  Deflection: " + method_title(cls, *dcode);
    return out;
}

std::string progress_stage(const char* stage) {
    return stage != nullptr ? std::string(stage) : std::string(PROGRESS_STARTING);
}

std::string progress_elapsed(double seconds, unsigned frame) { return ui_tk::progress_elapsed(seconds, frame); }

}  // namespace detail

namespace {

namespace tk = platform::tk;

// A decorating step: its failure is ignored and the fallback stands.

void set_cursor(app::QuorvaneApp& app, std::string_view cursor) {
    app.tk.call({app.root, "configure", "-cursor", std::string(cursor)});
}

void show_box(app::QuorvaneApp& app, const detail::BoxFn& seam, bool error, const std::string& title,
              const std::string& text) {
    if (seam) {
        seam(app, title, text);
        return;
    }
    messages::Options options;
    options.parent = app.root;
    if (error) messages::showerror(app.tk, title, text, options);
    else messages::showinfo(app.tk, title, text, options);
}

// What the worker is given: everything it reads, made on the UI thread
// before it starts, and never changed afterwards.
struct Job {
    model::structure::ModelPtr model;
    engine::types::ClassificationPtr cls;
    std::string code;
    std::optional<std::string> dcode;
    solver::methods::AnalysisOptions options;
    core::Value case_keys;  // written into the result's record
    std::string mode;
    detail::AnalyseFn analyse;
    detail::BuildFn build;
};

// What the worker hands back: filled on the worker, read on the UI thread
// only after the worker has posted its hand-over (the post orders the two).
struct Outcome {
    solver::result::AnalysisResultPtr result;
    solution::schema::DocumentPtr doc;
    std::exception_ptr failure;
    bool refused = false;
    bool cancelled = false;
};

// One run on one window, from Run analysis to its hand-over or Cancel.
// UI thread only; the worker holds the token and the outcome, never this.
struct Run {
    app::QuorvaneApp* app = nullptr;
    std::string code;
    std::optional<std::string> dcode;
    core::cancel::Token token;
    bool over = false;  // handed over or cancelled: nothing more happens
    // The progress window (withdrawn until it shows, after PROGRESS_DELAY).
    std::shared_ptr<ProgressWindow> progress;
    // What a cancel puts back on the main window (restore_on_cancel).
    std::function<void(app::QuorvaneApp&)> undo;
    // The question at exit is open: a result waits in `held` for its answer.
    bool holding = false;
    std::function<void()> held;

    ~Run() { token.cancel(); }  // a run whose window went stops too
};
using RunPtr = std::shared_ptr<Run>;

// The run under way on each window, held weakly: its progress window
// holds it (tk keep_while_exists), so a run goes with its window.
std::map<const app::QuorvaneApp*, std::weak_ptr<Run>>& runs() {
    static std::map<const app::QuorvaneApp*, std::weak_ptr<Run>> r;
    return r;
}

RunPtr running(const app::QuorvaneApp& app) {
    auto it = runs().find(&app);
    if (it == runs().end()) return nullptr;
    RunPtr run = it->second.lock();
    if (!run || run->over) {
        runs().erase(it);
        return nullptr;
    }
    return run;
}

// Closes the run's window, gives the grab back and forgets the run; the
// cursor too unless `keep_cursor`.  Once only.
void end(const RunPtr& run, bool keep_cursor = false) {
    if (run->over) return;
    run->over = true;
    app::QuorvaneApp& app = *run->app;
    auto it = runs().find(&app);
    if (it != runs().end() && it->second.lock() == run) runs().erase(it);
    // The window holds the run: keep it until this call is over.
    const RunPtr keep = run;
    if (run->progress) run->progress->close();
    if (!keep_cursor) core::guarded([&] { set_cursor(app, ""); });
}

void cancel(const RunPtr& run) {
    if (run->over) return;
    run->held = nullptr;  // a result that waited is dropped
    run->holding = false;
    run->token.cancel();
    app::QuorvaneApp& app = *run->app;
    end(run);
    if (run->undo) run->undo(app);
    core::guarded([&] { app.update_status(RUN_CANCELLED_STATUS); });
}

// The progress window, with Cancel; built withdrawn, shown once the run
// has taken PROGRESS_DELAY.
void build_progress(const RunPtr& run, const engine::types::Classification* cls) {
    app::QuorvaneApp& app = *run->app;
    ProgressTexts texts;
    texts.title = std::string(PROGRESS_TITLE);
    texts.heading = std::string(PROGRESS_HEADING);
    texts.header = detail::progress_header(cls, run->code, run->dcode);
    texts.starting = std::string(PROGRESS_STARTING);
    texts.foot = std::string(PROGRESS_FOOT);
    const core::cancel::Token token = run->token;
    std::weak_ptr<Run> weak = run;
    run->progress = ProgressWindow::open(
        app.tk, app.root, std::move(texts), [token] { return token.stage_text(); },
        [weak] {
            if (const RunPtr r = weak.lock()) cancel(r);
        },
        PROGRESS_DELAY, PROGRESS_TICK);
    // The window holds the run: a run goes with its window (and with the
    // main window it belongs to).
    app.tk.keep_while_exists(run->progress->window(), run);
}

// On the UI thread, from the event loop, once the worker is done.
void hand_over(const RunPtr& run, const Job& job, const std::shared_ptr<Outcome>& outcome) {
    if (run->over) return;  // cancelled meanwhile: the outcome is dropped
    app::QuorvaneApp& app = *run->app;
    const detail::RunSeams& seams = detail::run_seams();
    if (outcome->cancelled) {
        // Stopped from elsewhere (the program ends): nothing to show.
        end(run);
        return;
    }
    // The run is over; the boxes wait for the user with the busy cursor
    // still showing.
    end(run, true);
    try {
        if (outcome->refused) {
            show_box(app, seams.show_info, false, std::string(RUN_REFUSED_TITLE), outcome->result->message);
        } else if (outcome->failure) {
            try {
                utils::applog::log_exception(detail::failure_log_text(job.code, job.dcode), outcome->failure);
            } catch (...) {
            }
            show_box(app, seams.show_error, true, std::string(RUN_FAILED_TITLE),
                     std::string(RUN_FAILED_TEXT) + "\n" + core::message_of(outcome->failure));
        }
    } catch (...) {
        core::guarded([&] { set_cursor(app, ""); });
        throw;
    }
    core::guarded([&] { set_cursor(app, ""); });
    if (outcome->refused || outcome->failure) return;

    const model::structure::ModelPtr& model = job.model;
    results::AnalysisState& state = app.analysis;
    state.v1_model = model;
    state.v1_cls = job.cls;
    state.v1_result = outcome->result;
    state.v1_document = outcome->doc;
    try {
        state.v1_model_fingerprint =
            seams.fingerprint ? seams.fingerprint(*model) : app::commands::model_fingerprint(*model);
    } catch (...) {
        state.v1_model_fingerprint.reset();  // never reported stale
    }
    state.last_run = results::next_run_number();
    state.analysis_result = results::AnalysisRecord{true, true, state.last_run, std::string(RUN_COMPLETE_MESSAGE)};

    core::guarded([&] { app.update_status(RUN_COMPLETE_STATUS); });

    // The stage strip marks "Analysis & Results"; the page switch keeps
    // that label when the notebook's page-change event shows the page.
    app.chrome.ribbon_header_active = "Analysis & Results";
    core::guarded([&] { app.select_ribbon_page("Analysis and Design"); });
    if (app.installed.show_analysis_workspace) {
        bool shown = false;
        try {
            shown = app.installed.show_analysis_workspace();
        } catch (...) {
            shown = false;  // the viewer opens in a window of its own
        }
        if (shown) return;
    }
    if (app.hooks.analysis.open_results_view) {
        app.hooks.analysis.open_results_view(app, std::nullopt);
    } else {
        app.todo();
    }
}

// The worker's part: the run and the worked solution, under the token.
void work(const Job& job, Outcome& out, const core::cancel::Token& token) {
    const core::cancel::Scope scope(token);
    // The results a run drops are freed on a thread of their own: a large
    // frame's records take a good part of a second to free, and the worker
    // ends at once when it is cancelled.
    solver::result::AnalysisResultPtr result;
    const auto drop = [&] {
        core::parallel::release_later(std::move(result));
        core::parallel::release_later(std::move(out.result));
    };
    try {
        if (!job.model) throw core::ValueError("No structural model to analyse.");
        core::cancel::stage(STAGE_ANALYSIS);
        result = job.analyse ? job.analyse(*job.model, job.code, job.dcode, job.options, job.cls)
                             : app::commands::run_analysis(*job.model, job.code, job.dcode, job.options, job.cls);
        if (!result) throw core::ValueError("The analysis gave no result.");
        if (!result->ok) {
            out.result = std::move(result);
            out.refused = true;
            return;
        }
        // The stored result is shared read-only: the case keys go into a copy.
        auto named = std::make_shared<solver::result::AnalysisResult>(*result);
        for (const auto& [key, value] : job.case_keys.as_map()) named->record[key] = value;
        out.result = std::move(named);
        core::parallel::release_later(std::move(result));
        core::cancel::check();
        core::cancel::stage(STAGE_SOLUTION);
        out.doc = job.build ? job.build(*job.model, *out.result, job.mode, job.cls)
                            : app::commands::build_solution(*job.model, *out.result, job.mode, job.cls);
        if (!out.doc) throw core::ValueError("The worked solution could not be built.");
        core::cancel::check();
    } catch (const core::Cancelled&) {
        drop();
        out = Outcome{};
        out.cancelled = true;
    } catch (...) {
        // A failure that a cancel caused is no failure.
        const bool stopped = core::cancel::requested();
        drop();
        out = Outcome{};
        if (stopped) out.cancelled = true;
        else out.failure = std::current_exception();
    }
}

}  // namespace

namespace detail {

void restore_on_cancel(app::QuorvaneApp& app, std::optional<results::MethodChoice> choice,
                       std::optional<std::vector<int>> cut) {
    const RunPtr run = running(app);
    if (!run) return;
    run->undo = [choice = std::move(choice), cut = std::move(cut)](app::QuorvaneApp& a) {
        a.analysis.v1_last_choice = choice;
        a.analysis.v1_section_cut = cut;
    };
}

std::optional<platform::tk::Widget> progress_window(const app::QuorvaneApp& app) {
    const RunPtr run = running(app);
    if (!run || !run->progress) return std::nullopt;
    return run->progress->window();
}

void hold_result(app::QuorvaneApp& app, bool hold) {
    const RunPtr run = running(app);
    if (!run) return;
    run->holding = hold;
    if (hold || !run->held) return;
    const std::function<void()> deliver = std::move(run->held);
    run->held = nullptr;
    deliver();
}

bool result_waiting(const app::QuorvaneApp& app) {
    const RunPtr run = running(app);
    return run && static_cast<bool>(run->held);
}

}  // namespace detail

bool run_active(const app::QuorvaneApp& app) { return running(app) != nullptr; }

void cancel_run(app::QuorvaneApp& app) {
    if (const RunPtr run = running(app)) cancel(run);
}

void run_and_show(app::QuorvaneApp& app, model::structure::ModelPtr model, engine::types::ClassificationPtr cls,
                  const std::string& code, const std::optional<std::string>& dcode,
                  std::optional<std::vector<int>> cut) {
    if (running(app)) {
        core::guarded([&] { app.update_status(RUN_BUSY_STATUS); });
        return;
    }
    const detail::RunSeams& seams = detail::run_seams();

    // The busy cursor while the run is under way.
    core::guarded([&] { set_cursor(app, BUSY_CURSOR); });

    // Everything the worker reads, read here.
    auto job = std::make_shared<Job>();
    job->model = std::move(model);
    job->cls = std::move(cls);
    job->code = code;
    job->dcode = dcode;
    job->options.section_cut = std::move(cut);
    {
        const core::Value* active = nullptr;
        try {
            active = app::active_generated_load_combination(app);
        } catch (...) {
            active = nullptr;
        }
        const std::string case_name = job->model ? job->model->load_case_name() : std::string();
        job->case_keys = detail::case_record(app.loads.show_load_combinations_only, active, case_name);
    }
    job->mode = app.analysis.v1_mode_or_default();
    job->analyse = seams.analyse;
    job->build = seams.build;

    auto run = std::make_shared<Run>();
    run->app = &app;
    run->code = code;
    run->dcode = dcode;
    // The run also stops when the program ends with it still going.
    run->token.also_when([] { return solution_viewer::workers_stopping(); });
    try {
        build_progress(run, job->cls.get());
    } catch (...) {
        core::guarded([&] { set_cursor(app, ""); });
        throw;
    }
    runs()[&app] = run;

    auto outcome = std::make_shared<Outcome>();
    const tk::Poster poster = app.tk.poster();
    std::weak_ptr<Run> weak = run;
    const core::cancel::Token token = run->token;
    const bool started = solution_viewer::start_output_worker([job, outcome, token, poster, weak] {
        work(*job, *outcome, token);
        poster.post([job, outcome, weak] {
            const RunPtr r = weak.lock();
            if (!r) return;
            if (r->holding) {
                r->held = [job, outcome, weak] {
                    if (const RunPtr again = weak.lock()) hand_over(again, *job, outcome);
                };
                return;
            }
            hand_over(r, *job, outcome);
        });
    });
    if (!started) {
        outcome->failure = std::make_exception_ptr(core::ValueError(std::string(RUN_NO_WORKER_TEXT)));
        hand_over(run, *job, outcome);
        return;
    }
}

}  // namespace ui_tk::method_dialog
