// The analysis run behind the method dialog's "Run analysis": the chosen
// method and the worked solution are computed here, synchronously, on the
// user-interface thread, under the busy cursor.  Classroom models take
// milliseconds (bench/analysis_run_bench.cpp times a 10-bay, 5-storey
// frame).  The window's solution fields change only after both the run and
// the document build succeeded, all together; a refused or failed run
// leaves the earlier solution as it was.
#include "ui_tk/method_dialog.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "core/errors.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "results/analysis_state.hpp"
#include "solution/builder.hpp"
#include "solver/methods/options.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/method_dialog_run.hpp"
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

}  // namespace detail

namespace {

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

std::string describe(const std::exception_ptr& exc) {
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

void run_and_show(app::QuorvaneApp& app, model::structure::ModelPtr model, engine::types::ClassificationPtr cls,
                  const std::string& code, const std::optional<std::string>& dcode,
                  std::optional<std::vector<int>> cut) {
    const detail::RunSeams& seams = detail::run_seams();

    // The busy cursor, drawn before the blocking work: `update idletasks`
    // runs the pending redraws and then syncs the X display, so the server
    // has the cursor before the event loop stops.
    core::guarded([&] {
        set_cursor(app, BUSY_CURSOR);
        app.tk.update_idletasks();
    });

    solver::result::AnalysisResultPtr result;
    solution::schema::DocumentPtr doc;
    std::exception_ptr failure;
    bool refused = false;
    try {
        if (!model) throw core::ValueError("No structural model to analyse.");
        solver::methods::AnalysisOptions options;
        options.section_cut = std::move(cut);
        result = app::commands::run_analysis(*model, code, dcode, options, cls);
        if (!result->ok) {
            refused = true;
        } else {
            const core::Value* active = nullptr;
            try {
                active = app::active_generated_load_combination(app);
            } catch (...) {
                active = nullptr;
            }
            // The stored result is shared read-only: the case keys go into a copy.
            auto named = std::make_shared<solver::result::AnalysisResult>(*result);
            const core::Value keys = detail::case_record(app.loads.show_load_combinations_only, active,
                                                         model->load_case_name());
            for (const auto& [key, value] : keys.as_map()) named->record[key] = value;
            result = std::move(named);
            const std::string mode = app.analysis.v1_mode_or_default();
            doc = seams.build ? seams.build(*model, *result, mode, cls)
                              : app::commands::build_solution(*model, *result, mode, cls);
            if (!doc) throw core::ValueError("The worked solution could not be built.");
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // The boxes wait for the user with the busy cursor still showing.
    try {
        if (refused) {
            show_box(app, seams.show_info, false, std::string(RUN_REFUSED_TITLE), result->message);
        } else if (failure) {
            try {
                utils::applog::log_exception(detail::failure_log_text(code, dcode), failure);
            } catch (...) {
            }
            show_box(app, seams.show_error, true, std::string(RUN_FAILED_TITLE),
                     std::string(RUN_FAILED_TEXT) + "\n" + describe(failure));
        }
    } catch (...) {
        core::guarded([&] { set_cursor(app, ""); });
        throw;
    }
    core::guarded([&] { set_cursor(app, ""); });
    if (refused || failure) return;

    results::AnalysisState& state = app.analysis;
    state.v1_model = model;
    state.v1_cls = cls;
    state.v1_result = result;
    state.v1_document = doc;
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

}  // namespace ui_tk::method_dialog
