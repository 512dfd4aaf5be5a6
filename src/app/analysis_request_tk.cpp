#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/errors.hpp"
#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/model_change.hpp"
#include "core/cancel.hpp"
#include "draw/store.hpp"
#include "logic/model_check.hpp"
#include "logic/stores.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/progress_window_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "utils/applog.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"

namespace app::analysis {

namespace tk = platform::tk;
using core::Value;

namespace detail {
Links& links() {
    static Links l;
    return l;
}
}  // namespace detail

namespace {

// A step whose failure is dropped (refreshes after a change).
template <class F>
void ignore_errors(F&& fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

void redraw(QuorvaneApp& app) {
    ignore_errors([&] {
        if (app.hooks.view.redraw) app.hooks.view.redraw(app);
    });
}

std::string text_of(const Value& report, const std::string& key, const std::string& fallback) {
    const Value* v = report.is_map() ? report.find(key) : nullptr;
    if (!v || v->is_null()) return fallback;
    return v->is_text() ? v->as_text() : v->str();
}

using core::text::lower;

}  // namespace

// ---------------------------------------------------------------------------
// The analysis command

void open_analysis_dialog(QuorvaneApp& app) {
    auto& links = detail::links();
    // An older analysis run processes pending events while it works: F5
    // waits until it has finished, as it does for a check under way.
    if (app.analysis.older_run_active || (links.run_active && links.run_active(app)) || check_running(app)) {
        app.update_status(ALREADY_RUNNING_STATUS);
        return;
    }
    // 1. A drawn cable goes to the method dialog without a check.
    if (app.dg && truthy(app.dg->cable)) {
        if (!links.build_structural_model) throw core::ValueError("The model bridge is not available.");
        const model::structure::ModelPtr model = links.build_structural_model(app);
        if (model && model->cable()) {
            choose_analysis_method(app, Value::Map{});
            return;
        }
    }
    // 2. The steps after the check continue once it is over (at once for
    // a small model; a large one is checked on a worker thread).
    check_model_then(app, false, [](QuorvaneApp& a, Value report) { after_model_check(a, std::move(report)); });
}

void after_model_check(QuorvaneApp& app, Value report) {
    // 3.
    std::vector<std::string> property_issues = text_list(report, "elastic_property_issues");
    // 4. A stable, determinate beam runs by statics alone.
    if (!property_issues.empty() && statics_only_run_allowed(report)) {
        report = statics_only_report(report, property_issues);
        app.update_status(STATICS_ONLY_STATUS);
        property_issues.clear();
    }
    // What stands in the way besides the properties is said first: the
    // default properties are offered only where they let the model run.
    if (!property_issues.empty() && blocked_beyond_properties(report)) {
        ui_tk::messages::showerror(app.tk, std::string(CANNOT_RUN_TITLE),
                                   refusal_message(without_property_issues(report, property_issues)),
                                   {.parent = app.root});
        return;
    }
    // 5.
    if (!property_issues.empty()) {
        const std::string structure_type = text_of(report, "structure_type", "beam");
        offer_default_analysis_properties(app, structure_type, property_issues,
                                          [&app] { open_analysis_dialog(app); });
        return;
    }
    // 6.
    const Value* can = report.find("can_analyze");
    if (can && truthy(*can)) {
        app.analysis.last_model_check = report;
        choose_analysis_method(app, report);
        return;
    }
    // 7.
    ui_tk::messages::showerror(app.tk, std::string(CANNOT_RUN_TITLE), refusal_message(report), {.parent = app.root});
}

void choose_analysis_method(QuorvaneApp& app, const Value&) {
    auto& links = detail::links();
    if (links.open_method_dialog) {
        links.open_method_dialog(app);
        return;
    }
    app.update_status("The analysis method dialog is not available.");
}

void open_results_view(QuorvaneApp& app, std::optional<tk::Widget> parent) {
    auto& links = detail::links();
    if (app.analysis.v1_document) {
        if (links.show_viewer) {
            links.show_viewer(app, std::move(parent));
            return;
        }
        app.update_status("The worked-solution viewer is not available.");
        return;
    }
    if (links.open_results_view_legacy) {
        links.open_results_view_legacy(app, std::move(parent));
        return;
    }
    // Without the older results window, and without any result, only this.
    if (!app.analysis.analysis_result) {
        ui_tk::messages::showinfo(app.tk, "Detailed Solution",
                                  "Compute a lateral load or run analysis first to generate a detailed report.",
                                  {.parent = app.root});
        return;
    }
    app.update_status("The older results window is not available.");
}

// ---------------------------------------------------------------------------
// The model check

namespace {
// The drawing's names, letters where it can be lettered.
std::shared_ptr<const draw::Names> analysis_names(const QuorvaneApp& app) {
    auto names = std::make_shared<draw::Names>();
    if (app.dg) names->letters = draw::make_letter_labels(*app.dg);
    return names;
}

// The check's texts name joints and members by the drawing's letters, as
// the worked solution does (also while the letter view is off), and loads
// by their Load Library number.
logic::CheckNames check_names(const QuorvaneApp& app) {
    const auto names = analysis_names(app);
    logic::CheckNames out;
    out.joint = [names](std::int64_t id) { return names->joint(id); };
    out.member = [names](std::int64_t id) { return names->member(id); };
    out.load = [](const logic::Load& load) { return core::num::integer(load.library_number()); };
    return out;
}
}  // namespace

std::function<std::string(std::int64_t)> analysis_member_namer(const QuorvaneApp& app) {
    const auto names = analysis_names(app);
    return [names](std::int64_t id) { return names->member(id); };
}

namespace {
// The check's warnings about what the classifier does not look at: joints
// that no member uses count nowhere in its verdict, so its dialog would
// not mention them.
std::vector<std::string> classifier_blind_notes(const Value& report) {
    std::vector<std::string> out;
    const Value* warnings = report.find("warnings");
    if (warnings == nullptr || !warnings->is_list()) return out;
    for (const Value& w : warnings->as_list()) {
        if (w.is_text() && w.as_text().starts_with(logic::check_text::ISOLATED_NODES)) out.push_back(w.as_text());
    }
    return out;
}
}  // namespace

namespace {

// What the check reads, taken from the window beforehand, so that the check
// itself reads nothing that an edit could change while it runs.
struct CheckJob {
    logic::PointMap points;
    logic::MemberMap members;
    logic::SupportList supports;
    std::vector<logic::LoadPtr> loads;  // copies of the stored records
    std::vector<std::string> member_types;
    logic::MemberReleases releases;
    std::vector<std::int64_t> unjoined;
    logic::CheckNames names;
    std::shared_ptr<const std::set<std::int64_t>> with_material;
    bool is_truss_scope = false;
};

std::shared_ptr<const CheckJob> prepare_check(QuorvaneApp& app) {
    auto& links = detail::links();
    if (!links.analysis_model) throw core::ValueError("The analysis model is not available.");
    model::from_canvas::AnalysisDict dict = links.analysis_model(app);

    auto job = std::make_shared<CheckJob>();
    for (const auto& [id, xy] : dict.nodes) job->points.insert_or_assign(id, xy);
    for (const auto& m : dict.members) job->members.insert_or_assign(m[0], std::make_pair(m[1], m[2]));
    job->is_truss_scope = links.truss_scope_in_force && links.truss_scope_in_force(app);
    if (links.member_types) job->member_types = links.member_types(app, job->is_truss_scope);
    for (const auto& s : dict.supports) job->supports.push_back({s.node, s.type, s.angle.value_or(90.0)});
    job->loads.reserve(dict.loads.size());
    for (const logic::LoadPtr& load : dict.loads) {
        if (load) job->loads.push_back(std::make_shared<logic::Load>(*load));
    }
    job->releases = std::move(dict.member_releases);
    job->unjoined = std::move(dict.unjoined_members);
    job->names = check_names(app);
    auto with_material = std::make_shared<std::set<std::int64_t>>();
    for (const auto& [member, material] : logic::stores().member_material) with_material->insert(member);
    job->with_material = std::move(with_material);
    return job;
}

// The check proper: reads only the job (any thread).
Value run_check(const CheckJob& job) {
    const std::shared_ptr<const std::set<std::int64_t>> with_material = job.with_material;
    Value report = logic::check_model(job.points, job.members, job.supports, job.loads, job.member_types,
                                      job.releases, job.names,
                                      [with_material](std::int64_t id) { return with_material->contains(id); });
    logic::add_unjoined_member_issues(report, job.unjoined, job.names);
    return report;
}

// What follows the check on the UI thread: the property issues of a beam,
// the roof-scope warning, the kept report, the status line and the window.
Value finish_check(QuorvaneApp& app, const CheckJob& job, Value report, bool show_window) {
    auto& links = detail::links();
    if (lower(text_of(report, "structure_type", "")) == "beam") {
        std::vector<std::int64_t> ids;
        for (const auto& [id, ends] : job.members) ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        add_property_issues(report, logic::property_assignment_issues(ids, job.names.member));
    }
    if (job.is_truss_scope) add_roof_scope_warning(report);
    app.analysis.last_model_check = report;

    const Value* passed = report.find("passed");
    const std::string_view status = passed && truthy(*passed) ? CHECK_PASSED : CHECK_FOUND_ISSUES;
    if (!show_window) {
        app.update_status(status);
        return report;
    }
    try {
        if (!links.open_classification_dialog) throw core::ValueError("The classification dialog is not available.");
        links.open_classification_dialog(app, classifier_blind_notes(report));
        return report;
    } catch (const std::exception&) {
        // The classification dialog could not open: the plain window instead.
    }
    show_model_check_window(app, report);
    app.update_status(status);
    return report;
}

// --- the check on a worker thread ------------------------------------------------

// What the worker hands back: filled on the worker, read on the UI thread
// only after the worker has posted its hand-over (the post orders the two).
struct CheckOutcome {
    std::optional<Value> report;
    std::exception_ptr failure;
    bool cancelled = false;
};

// One check under way on one window.  UI thread only; the worker holds the
// token, the job and the outcome, never this.  The progress window holds
// it: it goes with that window, and its token is cancelled then.
struct CheckRun {
    QuorvaneApp* app = nullptr;
    core::cancel::Token token;
    std::uint64_t generation = 0;  // of the model when the check began
    std::shared_ptr<ui_tk::ProgressWindow> progress;
    tk::Timer watch;
    bool over = false;
    ~CheckRun() { token.cancel(); }
};
using CheckRunPtr = std::shared_ptr<CheckRun>;

std::map<const QuorvaneApp*, std::weak_ptr<CheckRun>>& check_runs() {
    static std::map<const QuorvaneApp*, std::weak_ptr<CheckRun>> runs;
    return runs;
}

CheckRunPtr running_check(const QuorvaneApp& app) {
    auto& runs = check_runs();
    const auto it = runs.find(&app);
    if (it == runs.end()) return nullptr;
    CheckRunPtr run = it->second.lock();
    if (!run || run->over) {
        runs.erase(it);
        return nullptr;
    }
    return run;
}

void set_cursor(QuorvaneApp& app, std::string_view cursor) {
    ignore_errors([&] { app.tk.call({app.root, "configure", "-cursor", std::string(cursor)}); });
}

// Ends the run: its window closes and the run is forgotten.
void end_check(const CheckRunPtr& run) {
    if (run->over) return;
    run->over = true;
    run->token.cancel();  // the worker (if still going) stops at its next check
    run->watch.cancel();
    QuorvaneApp& app = *run->app;
    auto& runs = check_runs();
    if (auto it = runs.find(&app); it != runs.end() && it->second.lock() == run) runs.erase(it);
    const CheckRunPtr keep = run;  // the window holds the run
    if (run->progress) run->progress->close();
    set_cursor(app, "");
}

void cancel_check_run(const CheckRunPtr& run) {
    if (run->over) return;
    QuorvaneApp& app = *run->app;
    end_check(run);
    ignore_errors([&] { app.update_status(CHECK_CANCELLED_STATUS); });
}

// An edit since the check began makes its answer stale: the check stops.
void watch_for_edits(const std::weak_ptr<CheckRun>& weak) {
    const CheckRunPtr run = weak.lock();
    if (!run || run->over) return;
    if (run->app->model_change.generation != run->generation) {
        cancel_check_run(run);
        return;
    }
    run->watch = run->app->tk.after(static_cast<int>(CHECK_WATCH_INTERVAL.count()), [weak] { watch_for_edits(weak); });
}

using AfterCheck = std::function<void(QuorvaneApp&, Value)>;

// On the UI thread, from the event loop, once the worker is done.
void hand_over_check(const CheckRunPtr& run, const CheckJob& job, CheckOutcome& outcome, bool show_window,
                     const AfterCheck& next) {
    if (run->over) return;  // cancelled meanwhile: the outcome is dropped
    QuorvaneApp& app = *run->app;
    if (app.model_change.generation != run->generation) {
        cancel_check_run(run);
        return;
    }
    end_check(run);
    if (outcome.cancelled) return;  // stopped from elsewhere (the program ends)
    if (outcome.failure) {
        ignore_errors([&] { utils::applog::log_exception("Model check failed", outcome.failure); });
        ui_tk::messages::showerror(app.tk, std::string(CHECK_FAILED_TITLE),
                                   std::string(CHECK_FAILED_TEXT) + "\n" + core::message_of(outcome.failure),
                                   {.parent = app.root});
        return;
    }
    Value report = finish_check(app, job, std::move(*outcome.report), show_window);
    if (next) next(app, std::move(report));
}

// The worker's part.
void work_check(const CheckJob& job, CheckOutcome& out, const core::cancel::Token& token) {
    const core::cancel::Scope scope(token);
    try {
        out.report = run_check(job);
        core::cancel::check();
    } catch (const core::Cancelled&) {
        out = CheckOutcome{};
        out.cancelled = true;
    } catch (...) {
        // A failure that a cancel caused is no failure.
        const bool stopped = core::cancel::requested();
        out = CheckOutcome{};
        if (stopped) out.cancelled = true;
        else out.failure = std::current_exception();
    }
}

// Starts the check of `job` on a worker thread; false when no worker could
// be had (nothing has changed then).
bool start_check(QuorvaneApp& app, std::shared_ptr<const CheckJob> job, bool show_window, AfterCheck next) {
    auto run = std::make_shared<CheckRun>();
    run->app = &app;
    run->generation = app.model_change.generation;
    // The check also stops when the program ends with it still going.
    run->token.also_when([] { return ui_tk::solution_viewer::workers_stopping(); });

    ui_tk::ProgressTexts texts;
    texts.title = std::string(CHECK_PROGRESS_TITLE);
    texts.heading = std::string(CHECK_PROGRESS_HEADING);
    const auto count = [](std::size_t n) { return core::num::integer(static_cast<std::int64_t>(n)); };
    texts.header = "Members: " + count(job->members.size()) + "  |  Joints: " + count(job->points.size()) +
                   "  |  Loads: " + count(job->loads.size());
    texts.starting = std::string(CHECK_PROGRESS_STARTING);
    texts.foot = std::string(CHECK_PROGRESS_FOOT);
    const core::cancel::Token token = run->token;
    // Cancel calls this before it closes the window (which lets the run
    // go): it needs only the main window and the token.
    run->progress = ui_tk::ProgressWindow::open(
        app.tk, app.root, std::move(texts), [token] { return token.stage_text(); },
        [&app, token] {
            token.cancel();
            set_cursor(app, "");
            ignore_errors([&] { app.update_status(CHECK_CANCELLED_STATUS); });
        },
        CHECK_PROGRESS_DELAY, CHECK_PROGRESS_TICK);
    app.tk.keep_while_exists(run->progress->window(), run);
    check_runs()[&app] = run;

    auto outcome = std::make_shared<CheckOutcome>();
    const tk::Poster poster = app.tk.poster();
    const std::weak_ptr<CheckRun> weak = run;
    const bool started =
        ui_tk::solution_viewer::start_display_worker([job, outcome, token, poster, weak, show_window, next] {
            work_check(*job, *outcome, token);
            poster.post([job, outcome, weak, show_window, next] {
                if (const CheckRunPtr r = weak.lock()) hand_over_check(r, *job, *outcome, show_window, next);
            });
        });
    if (!started) {
        end_check(run);
        return false;
    }
    set_cursor(app, "watch");
    watch_for_edits(weak);
    return true;
}

}  // namespace

bool check_running(const QuorvaneApp& app) { return running_check(app) != nullptr; }

void cancel_check(QuorvaneApp& app) {
    if (const CheckRunPtr run = running_check(app)) cancel_check_run(run);
}

std::optional<tk::Widget> check_progress_window(const QuorvaneApp& app) {
    const CheckRunPtr run = running_check(app);
    if (!run || !run->progress) return std::nullopt;
    return run->progress->window();
}

void check_model_then(QuorvaneApp& app, bool show_window, std::function<void(QuorvaneApp&, Value)> next) {
    if (check_running(app)) {
        app.update_status(ALREADY_RUNNING_STATUS);
        return;
    }
    const std::shared_ptr<const CheckJob> job = prepare_check(app);
    if (job->members.size() >= WORKER_CHECK_FROM && start_check(app, job, show_window, next)) return;
    Value report = finish_check(app, *job, run_check(*job), show_window);
    if (next) next(app, std::move(report));
}

Value check_model(QuorvaneApp& app, bool show_window) {
    const std::shared_ptr<const CheckJob> job = prepare_check(app);
    return finish_check(app, *job, run_check(*job), show_window);
}

ui_tk::TechnicalDialog& show_model_check_window(QuorvaneApp& app, const Value& report) {
    const Value* passed = report.find("passed");
    ui_tk::DialogOptions options;
    options.subtitle = std::string(passed && truthy(*passed) ? MODEL_CHECK_READY : MODEL_CHECK_ATTENTION);
    options.modal = false;
    ui_tk::TechnicalDialog& dlg = ui_tk::TechnicalDialog::open(app, MODEL_CHECK_TITLE, options);
    dlg.facts(model_check_facts(report), {}, {"Stability"});
    dlg.notes("Issues", text_list(report, "issues"), ui_tk::ERROR, "\u2715");
    dlg.notes("Warnings", text_list(report, "warnings"), ui_tk::WARNING, "!");
    dlg.text(MODEL_CHECK_TEXT);
    dlg.actions(std::nullopt, {}, "Close");
    dlg.show();
    return dlg;
}

// ---------------------------------------------------------------------------
// Results invalidation and the stale notice

bool invalidate_analysis_results(QuorvaneApp& app, std::string_view reason) {
    auto& a = app.analysis;
    // The lateral load cases are not part of this program yet: none can exist.
    const bool had_results = a.analysis_result || a.v1_document || a.v1_result || a.v1_model || a.v1_cls ||
                             a.v1_model_fingerprint.has_value() || a.older_result;
    if (a.v1_viewer) {
        // The solution of the next run opens where the reader was in this one.
        ignore_errors([&] {
            if (auto& remember = detail::links().remember_reading_place) remember(app);
        });
        ignore_errors([&] {
            auto& links = detail::links();
            const std::optional<tk::Widget> frame = links.viewer_frame ? links.viewer_frame(app) : std::nullopt;
            if (!frame) return;
            const tk::Widget top(app.tk.call({"winfo", "toplevel", *frame}).str());
            if (top != app.root) {
                app.tk.call({"destroy", top});
            } else if (app.tk.exists(*frame)) {
                app.tk.call({"destroy", *frame});
            }
        });
    }
    a.v1_viewer.reset();
    a.analysis_result.reset();
    a.older_result.reset();
    a.v1_document.reset();
    a.v1_result.reset();
    a.v1_model.reset();
    a.v1_cls.reset();
    a.v1_model_fingerprint.reset();
    a.analysis_workspace_active = false;
    app.workspace.result_token.reset();
    ignore_errors([&] {
        if (app.installed.show_drafting_workspace) app.installed.show_drafting_workspace();
    });
    if (had_results) app.update_status(invalidated_status(reason));
    return had_results;
}

std::optional<std::string> solution_stale_message(QuorvaneApp& app) {
    if (!app.analysis.v1_result) return std::nullopt;
    const std::optional<std::string>& stored = app.analysis.v1_model_fingerprint;
    if (!stored || stored->empty()) return std::nullopt;
    try {
        auto& links = detail::links();
        if (!links.build_structural_model) throw core::ValueError("The model bridge is not available.");
        const model::structure::ModelPtr model = links.build_structural_model(app);
        if (!model) throw core::ValueError("The drawing gave no model.");
        if (commands::model_fingerprint(*model) == *stored) return std::nullopt;
        return std::string(commands::STALE_SOLUTION_MESSAGE);
    } catch (const std::exception&) {
        utils::applog::warning(STALE_COMPARE_FAILED);  // with the error being handled
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Default properties and the hand-off

namespace {
// Member names read by the canvas's lettering, where the window has one.
MemberNameReader member_name_reader(QuorvaneApp& app) {
    if (app.hooks.view.member_reader) return app.hooks.view.member_reader(app);
    if (!app.hooks.view.member_id) return {};
    return [&app](std::string_view name) { return app.hooks.view.member_id(app, name); };
}
}  // namespace

void offer_default_analysis_properties(QuorvaneApp& app, const std::optional<std::string>& structure_type,
                                       const std::vector<std::string>& issues, std::function<void()> on_applied) {
    const std::vector<std::int64_t> member_ids = offer_member_ids(issues, member_name_reader(app));
    auto apply = [&app, structure_type, member_ids, on_applied](const std::string& kind) {
        const DefaultAssignmentResult result = apply_default_analysis_properties(
            app, structure_type, kind,
            member_ids.empty() ? std::nullopt : std::optional<std::vector<std::int64_t>>(member_ids));
        if (!result.member_ids.empty() && on_applied) on_applied();
    };
    const std::string stype = lower(structure_type.value_or(""));

    if (stype == "truss") {
        if (ui_tk::messages::askyesno(app.tk, std::string(TRUSS_TITLE), std::string(TRUSS_QUESTION),
                                      {.parent = app.root})) {
            apply("steel");
        } else {
            open_elastic_properties_workspace(app, issues);
        }
        return;
    }

    ui_tk::DialogOptions options;
    options.subtitle = std::string(DEFAULTS_SUBTITLE);
    options.modal = true;
    ui_tk::TechnicalDialog& dlg = ui_tk::TechnicalDialog::open(app, DEFAULTS_TITLE, options);
    ui_tk::TechnicalDialog* d = &dlg;
    dlg.text(DEFAULTS_TEXT);
    dlg.section("Defaults");
    // Each tile closes the dialog first; the dialog object itself stays
    // alive until its callback has returned and is freed later.
    const tk::Widget rc_tile = dlg.option(RC_TILE, RC_DETAIL, [d, apply] {
        d->close();
        apply("concrete");
    });
    dlg.option(STEEL_TILE, STEEL_DETAIL, [d, apply] {
        d->close();
        apply("steel");
    });
    dlg.section("Or");
    dlg.option(SPECS_TILE, SPECS_DETAIL, [d, &app, issues] {
        d->close();
        open_elastic_properties_workspace(app, issues);
    });
    dlg.actions(std::nullopt, {}, "Cancel");
    dlg.show(rc_tile);
}

DefaultAssignmentResult apply_default_analysis_properties(QuorvaneApp& app,
                                                          const std::optional<std::string>& structure_type,
                                                          const std::string& material_kind,
                                                          const std::optional<std::vector<std::int64_t>>& member_ids) {
    const DefaultAssignmentResult result =
        apply_default_properties(app.dg.get(), structure_type, material_kind, member_ids);
    // The Materials and Sections tables of the Specifications panel are not
    // part of this program yet; the canvas shows the new section labels, so
    // it is drawn again only while it shows them.  Either way the model has
    // changed for whatever follows it.
    if (!result.member_ids.empty()) {
        if (app.view.show_section_labels || app.view.show_material_labels) {
            redraw(app);
        } else {
            ignore_errors([&] { notify_model_changed(app); });
        }
    }
    if (!result.member_ids.empty()) app.update_status(default_assignment_status(result));
    return result;
}

void open_elastic_properties_workspace(QuorvaneApp& app, const std::vector<std::string>& issues) {
    std::set<std::int64_t> target_members = handoff_member_ids(issues, member_name_reader(app));
    if (target_members.empty() && app.dg) {
        for (const draw::MemberRow& row : app.dg->members) target_members.insert(row.id);
    }
    if (!target_members.empty() && app.dg) {
        app.dg->sel_members = target_members;
        redraw(app);
    }
    if (app.chrome.show_ribbon_tab) app.chrome.show_ribbon_tab("Specifications");
    const auto& names = app.chrome.ribbon_tab_names;
    if (app.chrome.ribbon && std::find(names.begin(), names.end(), "Specifications") != names.end()) {
        ignore_errors([&] { app.select_ribbon_page("Specifications"); });
    }
    app.update_status(HANDOFF_STATUS);
}

// ---------------------------------------------------------------------------
// Hooks

void fill_analysis_request_hooks(Hooks& hooks) {
    // Closing the main window stops a check under way first.
    if (hooks.project.request_exit) {
        hooks.project.request_exit = [inner = std::move(hooks.project.request_exit)](QuorvaneApp& app) {
            cancel_check(app);
            inner(app);
        };
    }
    auto& h = hooks.analysis;
    h.open_analysis_dialog = [](QuorvaneApp& app) { open_analysis_dialog(app); };
    h.check_model = [](QuorvaneApp& app) { check_model_then(app, true, {}); };
    h.open_results_view = [](QuorvaneApp& app, std::optional<tk::Widget> parent) {
        open_results_view(app, std::move(parent));
    };
    h.solution_stale_message = [](QuorvaneApp& app) { return solution_stale_message(app); };
    h.invalidate_analysis_results = [](QuorvaneApp& app, const std::string& reason) {
        invalidate_analysis_results(app, reason);
    };
    h.offer_default_analysis_properties = [](QuorvaneApp& app, const std::string& structure_type,
                                             const std::vector<std::string>& issues,
                                             std::function<void()> on_applied) {
        offer_default_analysis_properties(app, structure_type, issues, std::move(on_applied));
    };
    h.open_elastic_properties_workspace = [](QuorvaneApp& app, const std::vector<std::string>& issues) {
        open_elastic_properties_workspace(app, issues);
    };
}

}  // namespace app::analysis
