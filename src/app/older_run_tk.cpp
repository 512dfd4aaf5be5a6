// The progress window, the preflight and the run of the older analysis path.
#include "app/older_run_tk.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include "analysis_engine/equilibrium.hpp"
#include "analysis_engine/member_diagrams.hpp"
#include "analysis_engine/scene_model.hpp"
#include "analysis_engine/simple_beam.hpp"
#include "analysis_engine/stiffness_model.hpp"
#include "app/analysis_model.hpp"
#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/older_methods.hpp"
#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/plain_record.hpp"
#include "draw/support_commands_tk.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "platform/tk/fonts.hpp"
#include "post/member_diagrams.hpp"
#include "post/student_solution.hpp"
#include "solver/indeterminate_beam.hpp"
#include "ui_tk/messages.hpp"
#include "utils/applog.hpp"

namespace app::older {

namespace pr = core::plain_record;
namespace tk = platform::tk;
using core::Value;
using tk::Obj;
using tk::Widget;

namespace {

using core::text::lower;


// Runs `fn` when the scope ends, whichever way it ends.
struct ScopeExit {
    std::function<void()> fn;
    ~ScopeExit() {
        if (fn) fn();
    }
};

// The progress window's shared state: the four text variables belong to
// this record (they outlive the window), the timer to the animation.
struct ProgressState {
    tk::Interp* tk = nullptr;
    Widget win, progress, activity;
    tk::Var state, values, milestone, activity_note;
    tk::Timer tick_timer;
    std::chrono::steady_clock::time_point started_at;
    std::int64_t frame_index = 0;
};

void tick(const std::shared_ptr<ProgressState>& s) {
    if (!s->tk->exists(s->win)) return;
    try {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - s->started_at).count();
        s->activity_note.set(tick_text(s->frame_index, elapsed));
        ++s->frame_index;
        s->tk->call({s->activity, "step", 9});
        std::weak_ptr<ProgressState> weak = s;
        s->tick_timer = s->tk->after(180, [weak] {
            if (auto p = weak.lock()) tick(p);
        });
    } catch (const std::exception&) {
        s->tick_timer.cancel();
    }
}

std::size_t count(const Value& model, const char* key) {
    const Value* v = pr::field(model, key);
    return v && v->is_list() ? v->size() : (v && v->is_map() ? v->size() : 0);
}

Value properties_snapshot() {
    Value::Map out;
    for (const auto& [id, props] : logic::member_property_assignments()) {
        Value material, section;
        if (props.material) {
            material = Value::Map{{"id", props.material->id}, {"name", props.material->name}, {"E_MPa", props.material->E_MPa}};
        }
        if (props.section) section = logic::section_to_record(*props.section);
        out.insert_or_assign(pr::id_key(id), Value::List{material, section});
    }
    return out;
}

Value ordered_to_record(const core::OrderedMap<int, Value>& m) {
    Value::Map out;
    for (const auto& [id, rec] : m) out.insert_or_assign(pr::id_key(id), rec);
    return out;
}

bool ok_of(const Value& rec) { return pr::to_bool(pr::value(rec, "ok", false)); }

}  // namespace

Messages& messages() {
    static Messages m{
        [](QuorvaneApp& app, const std::string& title, const std::string& message) {
            ui_tk::messages::showinfo(app.tk, title, message, {.parent = app.root});
        },
        [](QuorvaneApp& app, const std::string& title, const std::string& message) {
            ui_tk::messages::showerror(app.tk, title, message, {.parent = app.root});
        }};
    return m;
}

// ---------------------------------------------------------------------------
// The progress window

std::function<void(const std::string& milestone)>& progress_observer() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

Progress show_analysis_progress(QuorvaneApp& app, const std::optional<std::string>& method_code,
                                const std::optional<std::string>& deflection_method) {
    auto& t = app.tk;
    auto s = std::make_shared<ProgressState>();
    s->tk = &t;
    s->win = t.unique_child(app.root, "analysis_progress");
    const Widget& win = s->win;
    t.call({"toplevel", win});
    t.call({"wm", "title", win, "Calculation in progress"});
    t.call({"wm", "transient", win, app.root});
    t.call({"wm", "resizable", win, 0, 0});
    try {
        t.call({"wm", "attributes", win, "-topmost", 1});
    } catch (const std::exception&) {
        // kept above other windows only where the window manager allows it
    }
    const Widget body = win.child("body");
    t.call({"frame", body, "-background", "#f8fafc", "-padx", 18, "-pady", 16});
    t.call({"pack", body, "-fill", "both", "-expand", 1});
    const auto label = [&](const char* name, std::initializer_list<Obj> options) {
        const Widget w = body.child(name);
        std::vector<Obj> words{Obj("label"), Obj(w)};
        words.insert(words.end(), options.begin(), options.end());
        t.call(std::span<const Obj>(words));
        return w;
    };
    const Widget heading = label("heading", {"-text", "ANALYSIS IN PROGRESS", "-background", "#f8fafc", "-foreground",
                                             "#1e3a5f", "-font", tk::font_spec("Segoe UI", 14, "bold")});
    t.call({"pack", heading, "-anchor", "w"});
    const Widget header = label("header", {"-text", progress_header(method_code, deflection_method), "-background",
                                           "#f8fafc", "-foreground", "#475569", "-font", tk::font_spec("Segoe UI", 9)});
    t.call({"pack", header, "-anchor", "w", "-pady", Obj::list({2, 10})});
    s->state = t.var("Preparing the computational model\u2026");
    s->values = t.var("");
    s->milestone = t.var("Starting analysis\u2026");
    s->activity_note = t.var("Working\u2026 0.0 s elapsed");
    const Widget state = label("state", {"-textvariable", s->state.name(), "-background", "#f8fafc", "-foreground",
                                         "#0f172a", "-font", tk::font_spec("Segoe UI", 10, "bold")});
    t.call({"pack", state, "-anchor", "w"});
    t.call({"ttk::style", "configure", "Analysis.Horizontal.TProgressbar", "-troughcolor", "#dbeafe", "-background",
            "#2563eb", "-lightcolor", "#60a5fa", "-darkcolor", "#1d4ed8", "-bordercolor", "#93c5fd"});
    s->progress = body.child("progress");
    t.call({"ttk::progressbar", s->progress, "-orient", "horizontal", "-mode", "determinate", "-maximum", 100,
            "-value", 4, "-length", 380, "-style", "Analysis.Horizontal.TProgressbar"});
    t.call({"pack", s->progress, "-fill", "x", "-pady", Obj::list({7, 8})});
    const Widget milestone = label("milestone", {"-textvariable", s->milestone.name(), "-background", "#f8fafc",
                                                 "-foreground", "#2563eb", "-font", tk::font_spec("Segoe UI", 8, "bold")});
    t.call({"pack", milestone, "-anchor", "w", "-pady", Obj::list({0, 5})});
    const Widget values = label("values", {"-textvariable", s->values.name(), "-background", "#eef4fb",
                                           "-foreground", "#334155", "-font", tk::font_spec("Segoe UI", 9), "-justify", "left",
                                           "-anchor", "w", "-padx", 10, "-pady", 8, "-wraplength", 360});
    t.call({"pack", values, "-fill", "x"});
    s->activity = body.child("activity");
    t.call({"ttk::progressbar", s->activity, "-orient", "horizontal", "-mode", "indeterminate", "-length", 380,
            "-style", "Analysis.Horizontal.TProgressbar"});
    t.call({"pack", s->activity, "-fill", "x", "-pady", Obj::list({11, 2})});
    const Widget note = label("note", {"-textvariable", s->activity_note.name(), "-background", "#f8fafc",
                                       "-foreground", "#64748b", "-font", tk::font_spec("Segoe UI", 8, "italic")});
    t.call({"pack", note, "-anchor", "w"});
    const Widget closing =
        label("closing", {"-text", "The result will open automatically when calculation is complete.", "-background",
                          "#f8fafc", "-foreground", "#64748b", "-font", tk::font_spec("Segoe UI", 8, "italic")});
    t.call({"pack", closing, "-anchor", "w", "-pady", Obj::list({4, 0})});
    s->started_at = std::chrono::steady_clock::now();
    tick(s);
    try {
        app.center_dialog(win);
    } catch (const std::exception&) {
        // left where the window manager put it
    }
    Progress out;
    out.window = win;
    out.update = [s](const std::string& stage, const std::string& value_text, double percent) {
        // A window the user has closed shows nothing more.
        if (!s->tk->exists(s->win)) return;
        s->state.set(stage);
        s->values.set(value_text);
        const int completed = clamp_percent(percent);
        s->tk->call({s->progress, "configure", "-value", completed});
        const std::string milestone = milestone_text(completed, stage);
        s->milestone.set(milestone);
        try {
            s->tk->update_idletasks();
            s->tk->update();
        } catch (const std::exception&) {
            // the texts and the bar are set; the redraw waits
        }
        // A copy: the observer may replace itself.
        if (const auto observe = progress_observer()) observe(milestone);
    };
    out.close = [s] {
        try {
            s->tick_timer.cancel();
            if (s->tk->exists(s->win)) s->tk->call({"destroy", s->win});
        } catch (const std::exception&) {
            // already gone
        }
    };
    return out;
}

// ---------------------------------------------------------------------------
// Preflight and rigidity

std::pair<Value, std::vector<std::string>> direct_stiffness_preflight(QuorvaneApp& app) {
    return direct_stiffness_preflight(app, analysis_engine::scene_model(analysis_model(app)));
}

std::pair<Value, std::vector<std::string>> direct_stiffness_preflight(QuorvaneApp& app, const Value& model) {
    const auto scope = truss_analysis_scope(app);
    std::vector<std::int64_t> member_ids;
    if (scope.is_scope) {
        member_ids.assign(scope.member_ids.begin(), scope.member_ids.end());
        std::sort(member_ids.begin(), member_ids.end());
    } else if (app.dg) {
        for (const auto& m : app.dg->members) member_ids.push_back(m.id);
    }
    std::vector<std::string> issues = logic::property_assignment_issues(member_ids, analysis::analysis_member_namer(app));
    auto [stiffness, conversion] =
        analysis_engine::build_direct_stiffness_model(model, logic::member_property_assignments());
    issues.insert(issues.end(), conversion.begin(), conversion.end());
    return {std::move(stiffness), std::move(issues)};
}

std::optional<double> beam_ei_kNm2(std::int64_t member_id) {
    const auto assignments = logic::member_property_assignments();
    const auto it = assignments.find(member_id);
    if (it == assignments.end() || !it->second.material || !it->second.section) return std::nullopt;
    const double ei = it->second.material->E_MPa * it->second.section->Ixx_mm4 * 1e-9;
    if (!(ei > 0.0)) return std::nullopt;
    return ei;
}

// ---------------------------------------------------------------------------
// The run

namespace {

const std::vector<std::string> COMPATIBILITY_CODES{"flexibility_matrix", "kani",          "moment_distribution",
                                                   "force_method",       "slope_deflection", "castigliano",
                                                   "three_moment"};

// Attaches a solver's record as the window's older result record.
std::shared_ptr<Value> attach(QuorvaneApp& app, Value record) {
    auto rec = std::make_shared<Value>(std::move(record));
    app.analysis.older_result = rec;
    app.analysis.older_run = results::next_run_number();
    app.analysis.analysis_result = results::AnalysisRecord{
        ok_of(*rec), false, app.analysis.older_run, pr::to_text(pr::value(*rec, "message", ""))};
    return rec;
}

// Steps 1 to 7 of the diagram stage: best effort.
void diagram_stage(QuorvaneApp& app, const Value& model, const std::shared_ptr<Value>& rec,
                   const std::string& method_code, const std::string& deflection_method,
                   const std::string& structure_type, const Progress& progress) {
    progress.update("Generating diagrams and deflection values",
                    "Sampling shear, moment, slope, and elastic-curve ordinates...", 80);
    (*rec)["scene_model"] = model;
    (*rec)["member_property_assignments"] = properties_snapshot();
    if (method_code != "direct_stiffness" && deflection_method == "direct_stiffness") {
        auto [stiffness, issues] = direct_stiffness_preflight(app, model);
        if (!issues.empty()) throw core::ValueError(issues.front());
        progress.update("Solving the selected deflection method", "Recovering nodal displacements and elastic curves...",
                        86);
        std::string type = "frame";
        if (app.analysis.last_model_check) {
            const Value* t = pr::field(*app.analysis.last_model_check, "structure_type");
            if (t && !t->is_null()) type = pr::to_text(*t);
        }
        const Value solution = commands::run_direct_stiffness(stiffness, type);
        if (!ok_of(solution)) throw core::ValueError(pr::to_text(pr::value(solution, "message", "")));
        (*rec)["nodal_displacements"] = pr::value(solution, "nodal_displacements", Value::List{});
        (*rec)["deflection_result"] = solution;
        (*rec)["member_diagrams"] = ordered_to_record(post::member_diagrams::direct_stiffness_member_diagrams(stiffness, solution));
    }
    const bool uses_stiffness = pr::to_text(pr::value(*rec, "analysis_method", "")).rfind("direct_stiffness", 0) == 0 ||
                                method_code == "moment_distribution" || method_code == "slope_deflection";
    if (!uses_stiffness && deflection_method != "direct_stiffness") {
        const Value diagrams = analysis_engine::classical_member_diagrams(model, *rec);
        if (core::truthy(diagrams)) {
            (*rec)["member_diagrams"] = diagrams;
            if (structure_type == "beam" && diagrams.size() == 1) {
                const std::string key = diagrams.as_map().begin()->first;
                const std::int64_t member_id = pr::to_int(Value(key));
                Value& record = (*rec)["member_diagrams"].get(key);
                complete_single_member_curve(member_id, record, model, beam_ei_kNm2(member_id));
            }
        }
    }
    if (method_code == "direct_stiffness") {
        const Value trace = analysis_engine::analyze(model);
        if (ok_of(trace) && core::truthy(pr::value(trace, "steps"))) {
            (*rec)["equilibrium_steps"] = trace.get("steps");
            (*rec)["equilibrium_reactions"] = pr::value(trace, "reactions", Value::List{});
            (*rec)["equilibrium_system"] = pr::value(trace, "equilibrium_system", Value::Map{});
        }
    }
    const Value::List& members = pr::list_or_empty(model, "members");
    if (members.size() == 1) {
        const auto d = analysis_engine::simple_beam_diagrams(model, beam_ei_kNm2(pr::to_int(members[0].at(0))));
        (*rec)["beam_diagrams"] = d ? *d : Value();
        const Value& stored = rec->get("beam_diagrams");
        const auto narrative =
            post::student_solution::build_simple_beam_solution(model, stored.is_null() ? nullptr : &stored);
        (*rec)["student_solution"] = narrative ? *narrative : Value();
    }
}

}  // namespace

void run_analysis_method(QuorvaneApp& app, const std::string& method_code, std::optional<std::string> deflection_opt) {
    if (app.analysis.older_run_active) {
        app.update_status("An analysis is already running.");
        return;
    }
    // 1-4: the deflection default, the classification, the structure type
    const std::string deflection_method =
        deflection_opt.value_or(method_code == "direct_stiffness" ? "direct_stiffness" : "direct_integration");
    const Value report = app.analysis.last_model_check.value_or(Value::Map{});
    Value classification = pr::value(report, "classification");
    if (!core::truthy(classification)) classification = Value::Map{};
    const Value degree_value = pr::value(classification, "degree");
    const std::int64_t degree = core::truthy(degree_value) ? pr::to_int(degree_value) : 0;
    const bool is_indeterminate = degree > 0;
    const bool indeterminate_method =
        std::find(COMPATIBILITY_CODES.begin(), COMPATIBILITY_CODES.end(), method_code) != COMPATIBILITY_CODES.end();
    const Value* type_value = pr::field(report, "structure_type");
    const std::string structure_type = type_value ? lower(pr::to_text(*type_value)) : "";

    // 3, 5: the gates
    if (is_indeterminate && method_code == "classical_equilibrium") {
        messages().showinfo(app, "Choose an indeterminate method",
                            "This structure is statically indeterminate (degree " + pr::to_text(degree_value) +
                                "). Choose Force Method, Slope-Deflection, Moment Distribution, Castigliano, or "
                                "Matrix Stiffness.");
        app.update_status("Choose an indeterminate analysis method");
        return;
    }
    if (draw::has_member_end_releases(app) && method_code != "direct_stiffness") {
        messages().showinfo(app, "Matrix stiffness required",
                            "Member-end pins are analysed with the Matrix Stiffness Method so the released end "
                            "moment is enforced as Mz = 0.");
        app.update_status("Choose Matrix Stiffness Method for member-end pin releases.");
        return;
    }

    // 6-7: the progress window, closed on every way out
    app.analysis.older_run_active = true;
    ScopeExit active{[&app] { app.analysis.older_run_active = false; }};
    const Progress progress = show_analysis_progress(app, method_code, deflection_method);
    ScopeExit closing{progress.close};
    // The model is read once: the progress updates process events, so the
    // drawing could change while the run goes on.
    const Value scene = analysis_engine::scene_model(analysis_model(app));
    progress.update("Reading the structural model",
                    model_counts_text(count(scene, "nodes"), count(scene, "members"), count(scene, "supports"),
                                      count(scene, "loads")),
                    12);
    const std::string title = code_title(method_code);
    std::shared_ptr<Value> rec;

    // 8: the path
    const bool fixed_fixed = (method_code == "moment_distribution" || method_code == "slope_deflection") &&
                             structure_type == "beam" &&
                             pr::list_or_empty(scene, "members").size() == 1;
    if (fixed_fixed) {
        const Value& model = scene;
        try {
            const Value::List& rows = pr::list_or_empty(model, "members");
            if (rows.size() != 1) throw core::ValueError("This method currently supports one fixed-fixed beam span.");
            const std::int64_t member_id = pr::to_int(rows[0].at(0));
            const auto ei = beam_ei_kNm2(member_id);
            const std::string name = analysis::analysis_member_namer(app)(member_id);
            if (!ei) {
                throw core::ValueError("Member " + name +
                                       " needs linked material and section properties to calculate EI.");
            }
            progress.update("Solving member compatibility", fixed_fixed_text(name, *ei), 45);
            rec = attach(app, solver::indeterminate_beam::solve_fixed_fixed_udl(model, *ei, method_code));
        } catch (const core::ValueError& e) {
            progress.close();
            messages().showinfo(app, title, e.what());
            return;
        }
    } else if (method_code == "direct_stiffness" || (is_indeterminate && indeterminate_method)) {
        auto [model, issues] = direct_stiffness_preflight(app, scene);
        if (!issues.empty()) {
            std::string text = title +
                               " needs elastic material and section properties before its numerical compatibility "
                               "equations can be solved.\n";
            for (const auto& issue : issues) text += "\n" + issue;
            messages().showinfo(app, "Elastic properties required", text);
            progress.close();
            analysis::open_elastic_properties_workspace(app, issues);
            return;
        }
        const std::string solver_type = structure_type.empty() ? "frame" : structure_type;
        const int dof = solver_type == "truss" ? 2 : 3;
        progress.update("Assembling and solving stiffness equations",
                        stiffness_counts_text(count(model, "nodes"), count(model, "members"), dof), 50);
        rec = attach(app, commands::run_direct_stiffness(model, solver_type));
        progress.update("Recovering member forces and displacements",
                        "Computing reactions, member-end actions, and response ordinates...", 68);
        if (method_code == "moment_distribution" || method_code == "slope_deflection") {
            if (!rec->contains("message")) {
                (*rec)["message"] = "Analysis completed using " + title +
                                    "; its frame compatibility equations were solved by the general "
                                    "direct-stiffness matrix.";
            }
            (*rec)["compatibility_method"] = method_code;
        } else if (!rec->contains("message")) {
            (*rec)["message"] = "Analysis completed using the " + title + " compatibility solution.";
        }
        if (!rec->contains("steps")) (*rec)["steps"] = Value::List{};
        if (!rec->contains("checks")) (*rec)["checks"] = pr::value(*rec, "equilibrium_residuals", Value::Map{});
        if (ok_of(*rec) && (structure_type == "beam" || structure_type == "frame")) {
            (*rec)["member_diagrams"] = ordered_to_record(post::member_diagrams::direct_stiffness_member_diagrams(model, *rec));
        }
    } else {
        progress.update("Solving equilibrium equations",
                        "Building \u03a3Fx = 0, \u03a3Fy = 0, and \u03a3M = 0 equations...", 50);
        rec = attach(app, analysis_engine::analyze(scene));
        progress.update("Recovering support reactions", "Checking equilibrium and preparing member resultants...", 68);
    }

    // 24: the failure exit
    if (!ok_of(*rec)) {
        progress.close();
        messages().showerror(app, "The analysis could not be completed", pr::to_text(pr::value(*rec, "message", "")));
        app.update_status("Analysis could not run");
        return;
    }

    // 25-27: labelling
    (*rec)["selected_method"] = method_code;
    (*rec)["deflection_method"] = deflection_method;
    const Value* combination = active_generated_load_combination(app);
    if (app.loads.show_load_combinations_only && combination && core::truthy(*combination)) {
        (*rec)["load_case_name"] = pr::to_text(pr::value(*combination, "name", "Active load combination"));
        (*rec)["load_case_type"] = "Load combination";
        const Value formula = pr::value(*combination, "formula");
        (*rec)["load_combination_formula"] = core::truthy(formula) ? pr::to_text(formula) : "\u2014";
    } else {
        if (!rec->contains("load_case_name")) (*rec)["load_case_name"] = "Current basic load case";
        if (!rec->contains("load_case_type")) (*rec)["load_case_type"] = "Basic loads";
        if (!rec->contains("load_combination_formula")) (*rec)["load_combination_formula"] = "Nominal applied loads";
    }
    if (method_code == "beam_sections") {
        (*rec)["message"] = "Analysis completed using direct equilibrium and section-cut resultants.";
    }

    // The diagram stage, best effort
    try {
        diagram_stage(app, scene, rec, method_code, deflection_method, structure_type, progress);
    } catch (const std::exception& e) {
        utils::applog::debug(std::string("older run: diagram stage ended: ") + e.what());
        (*rec)["beam_diagrams"] = Value();
        (*rec)["student_solution"] = Value();
    }

    // The hand-over
    const std::string complete = "Analysis complete \u2014 open Detailed Solution";
    app.update_status(complete);
    progress.update("Preparing the detailed calculation",
                    "Formatting engineering reasoning, equations, values, and diagrams...", 96);
    bool shown = false;
    try {
        app.chrome.ribbon_header_active = "Analysis & Results";
        const int index = app.chrome.ribbon_workspace_indices.at("Analysis and Design");
        if (!app.chrome.ribbon) throw core::ValueError("no ribbon");
        app.tk.call({*app.chrome.ribbon, "select", index});
        shown = app.installed.show_analysis_workspace && app.installed.show_analysis_workspace();
    } catch (const std::exception& e) {
        utils::applog::debug(std::string("older run: workspace switch failed: ") + e.what());
    }
    progress.close();
    if (shown) return;
    if (app.hooks.analysis.open_results_view) {
        app.hooks.analysis.open_results_view(app, std::nullopt);
        // The older results window says it is not available yet: the
        // status line keeps the completion note.
        app.update_status(complete);
    }
}

}  // namespace app::older
