#include "app/combination_commands_tk.hpp"

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/combination_lectures_tk.hpp"
#include "app/combination_windows_tk.hpp"
#include "app/hooks.hpp"
#include "core/guarded.hpp"
#include "core/numtext.hpp"
#include "draw/load_overlays_tk.hpp"
#include "logic/load_combinations.hpp"
#include "logic/stores.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {

namespace lc = logic::load_combinations;

namespace {

bool applied(const logic::Load& load) {
    return load.definition_id.has_value() || load.member_id.has_value() || load.node_id.has_value();
}

std::vector<logic::LoadPtr> applied_loads() {
    std::vector<logic::LoadPtr> out;
    for (auto& load : logic::list_loads())
        if (load && applied(*load)) out.push_back(load);
    return out;
}

std::vector<logic::LoadPtr> applied_live_loads() {
    std::vector<logic::LoadPtr> out;
    for (auto& load : logic::list_loads())
        if (load && load->category && *load->category == "Live" && (load->member_id || load->node_id))
            out.push_back(load);
    return out;
}

std::string category_of(const logic::Load& load) {
    return load.category && !load.category->empty() ? *load.category : std::string("Dead");
}


// The 1-based active case number when it names a stored case.
std::optional<std::int64_t> active_case_number(const QuorvaneApp& app, std::size_t case_count) {
    if (!app.loads.active_live_pattern_id) return std::nullopt;
    const auto n = core::num::parse_integer(*app.loads.active_live_pattern_id);
    if (!n || *n < 1 || static_cast<std::size_t>(*n) > case_count) return std::nullopt;
    return n;
}

using core::guarded;

// The combination index of a load-table row "combination:<c>:<g>".
std::optional<std::int64_t> combination_row_index(const std::string& row) {
    constexpr std::string_view prefix = "combination:";
    if (!row.starts_with(prefix)) return std::nullopt;
    const auto colon = row.find(':', prefix.size());
    return core::num::parse_integer(row.substr(prefix.size(), colon == std::string::npos ? std::string::npos
                                                                                          : colon - prefix.size()));
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Combinations

bool generate_load_combinations(QuorvaneApp& app, const std::string& code, double accompanying_live_factor) {
    const auto loads = logic::list_loads();
    std::vector<lc::PatternCase> cases = stored_pattern_cases(app);
    std::vector<std::string> labels = app.loads.live_load_pattern_labels.value_or(std::vector<std::string>{});
    const auto combos = lc::build_generated_load_combinations(loads, code, accompanying_live_factor, cases, labels);
    if (combos.empty()) return false;

    auto& s = app.loads;
    s.generated_load_combinations = lc::combinations_to_values(combos);
    s.active_load_combination_id = 0;
    s.show_load_combinations_only = true;
    s.load_combination_left_out_categories = lc::categories_left_out(loads, code);
    s.load_combinations_fingerprint = lc::applied_loads_fingerprint(loads);
    for (const auto& load : loads)
        if (load) s.load_category_visibility[category_of(*load)] = false;

    try {
        if (app.installed.load_combinations_only_var) app.installed.load_combinations_only_var->set("1");
        if (app.installed.refresh_load_display_filters) app.installed.refresh_load_display_filters();
        if (app.installed.refresh_load_combinations_table) app.installed.refresh_load_combinations_table();
        if (app.installed.set_load_sidebar_visible) app.installed.set_load_sidebar_visible(true);
    } catch (const std::exception&) {
    }
    draw::draw_load_overlays(app);
    std::string status = "Generated " + std::to_string(combos.size()) + " " + code +
                         " load combinations; displaying " + combos.front().name;
    if (!s.load_combination_left_out_categories.empty())
        status += "; not in any combination: " + joined(s.load_combination_left_out_categories);
    app.update_status(status);
    return true;
}

void open_generate_load_combinations(QuorvaneApp& app) {
    if (applied_loads().empty()) {
        ui_tk::messages::showwarning(app.tk, std::string(COMBINATIONS_TITLE), std::string(NO_APPLIED_LOAD));
        return;
    }
    auto& dlg = ui_tk::TechnicalDialog::open(app, "Generate Load Combinations",
                                             {.subtitle = "Factored load combinations from the applied basic loads"});
    auto& code = dlg.var(std::string(lc::NSCP_CODE));
    auto& factor = dlg.var("0.5");
    dlg.choice("Code template", code, {std::string(lc::NSCP_CODE), std::string(lc::ACI_CODE)});
    dlg.choice("NSCP accompanying L factor f\u2081", factor, {"0.5", "1.0"});
    dlg.text(
        "Basic loads remain nominal. Generated records scale only magnitudes; member/node targets, directions, and "
        "positions are preserved.");
    dlg.text(lc::NOT_GENERATED_NOTE);
    dlg.actions("Generate", [&app, &dlg, &code, &factor] {
        if (!generate_load_combinations(app, code.get(), finite_float(factor.get())))
            return dlg.set_error(NO_COMBINATION);
        dlg.close();
    });
    dlg.show();
}

void select_generated_load_combination(QuorvaneApp& app, std::int64_t index) {
    const auto count = static_cast<std::int64_t>(app.loads.generated_load_combinations.size());
    if (index < 0 || index >= count) return;
    app.loads.active_load_combination_id = static_cast<std::size_t>(index);
    set_show_load_combinations_only(app, true);
}

void set_show_load_combinations_only(QuorvaneApp& app, bool enabled) {
    app.loads.show_load_combinations_only = enabled;
    if (app.installed.load_combinations_only_var) app.installed.load_combinations_only_var->set(enabled ? "1" : "0");
    draw::draw_load_overlays(app);
    const core::Value* active = active_generated_load_combination(app);
    if (enabled && active) {
        const core::Value* name = active->is_map() ? active->find("name") : nullptr;
        std::string text = name && name->is_text() ? name->as_text() : std::string();
        std::string status = "Displaying " + text + " factored loads only";
        if (load_combinations_out_of_date(app)) status += " (out of date: generate the load combinations again)";
        app.update_status(status);
    } else if (!enabled) {
        app.update_status("Displaying selected basic load categories");
    }
}

bool load_combinations_out_of_date(const QuorvaneApp& app) {
    const auto& s = app.loads;
    if (s.generated_load_combinations.empty() || !s.load_combinations_fingerprint) return false;
    return lc::applied_loads_fingerprint(logic::list_loads()) != *s.load_combinations_fingerprint;
}

bool live_load_patterns_out_of_date(const QuorvaneApp& app) {
    const auto& s = app.loads;
    if (!s.live_load_patterns_fingerprint || stored_pattern_cases(app).empty()) return false;
    return lc::applied_loads_fingerprint(applied_live_loads()) != *s.live_load_patterns_fingerprint;
}

std::optional<std::string> load_sets_out_of_date_message(const QuorvaneApp& app) {
    const auto& s = app.loads;
    if (s.show_load_combinations_only && active_generated_load_combination(app)) {
        // The combination view goes before the live-load cases.
        if (load_combinations_out_of_date(app)) return std::string(COMBINATIONS_OUT_OF_DATE);
        return std::nullopt;
    }
    const bool case_active = s.active_live_pattern && !s.active_live_pattern->is_null();
    if (case_active && s.generated_live_patterns_in_analysis && live_load_patterns_out_of_date(app))
        return std::string(PATTERNS_OUT_OF_DATE);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Live-load patterns

void show_live_load_case_view(QuorvaneApp& app) {
    app.loads.show_load_combinations_only = false;
    guarded([&] {
        if (app.installed.load_combinations_only_var) app.installed.load_combinations_only_var->set("0");
    });
    const auto live = app.loads.load_category_visibility.find("Live");
    if (live != app.loads.load_category_visibility.end() && !live->second) {
        live->second = true;
        guarded([&] {
            if (app.installed.refresh_load_display_filters) app.installed.refresh_load_display_filters();
        });
    }
}

bool activate_live_load_pattern(QuorvaneApp& app, std::int64_t number) {
    const auto cases = stored_pattern_cases(app);
    if (number < 1 || static_cast<std::size_t>(number) > cases.size()) return false;
    show_live_load_case_view(app);
    core::Value::List ids;
    for (const auto id : cases[static_cast<std::size_t>(number - 1)]) ids.emplace_back(id);
    app.loads.active_live_pattern = core::Value(std::move(ids));
    app.loads.active_live_pattern_id = std::to_string(number);
    return true;
}

namespace {

// Shows the cases: the panel of the "Patterns" tab, case 1 drawn; without a
// built panel, case 1 is drawn all the same.
void open_pattern_view(QuorvaneApp& app) {
    if (app.installed.live_pattern_sidebar) {
        open_generated_live_load_patterns(app);
        return;
    }
    activate_live_load_pattern(app, 1);
    draw::draw_load_overlays(app);
    const auto& labels = app.loads.live_load_pattern_labels;
    std::string status = "Displaying live-load case 1";
    if (labels && !labels->empty()) status += ": " + labels->front();
    app.update_status(status);
}

}  // namespace

void generate_live_load_patterns(QuorvaneApp& app) {
    const auto live = applied_live_loads();
    std::vector<lc::FrameMember> members;
    if (app.dg)
        for (const auto& m : app.dg->members) members.push_back({m.id, m.x0, m.y0, m.x1, m.y1});
    auto result = lc::build_story_span_live_load_patterns(members, live);
    if (result.story_count == 0 || result.span_count == 0) {
        ui_tk::messages::showwarning(app.tk, std::string(PATTERNS_TITLE), std::string(NO_SPANS));
        return;
    }
    if (result.patterns.empty()) {
        ui_tk::messages::showwarning(app.tk, std::string(PATTERNS_TITLE), std::string(NO_SPAN_LIVE_LOAD));
        return;
    }
    auto& s = app.loads;
    const std::size_t n = result.patterns.size();
    const std::size_t k = result.ignored_load_ids.size();
    s.live_load_patterns = lc::pattern_cases_to_value(result.patterns);
    s.live_load_pattern_labels = std::move(result.labels);
    s.live_load_pattern_dimensions = std::make_pair(result.story_count, result.span_count);
    s.live_load_pattern_ignored_ids = std::move(result.ignored_load_ids);
    s.live_load_patterns_fingerprint = lc::applied_loads_fingerprint(live);
    s.generated_live_patterns_in_analysis = true;
    s.generated_pattern_show_live_only = true;
    if (app.installed.generated_live_pattern_analysis_var) app.installed.generated_live_pattern_analysis_var->set("1");
    if (app.installed.live_pattern_view_var) app.installed.live_pattern_view_var->set("generated");
    guarded([&] {
        if (app.installed.set_live_pattern_menu_visible) app.installed.set_live_pattern_menu_visible(true);
    });
    open_pattern_view(app);
    std::string status = "Generated " + std::to_string(n) + " live-load cases for " +
                         std::to_string(result.story_count) + " story(s) \u00d7 " +
                         std::to_string(result.span_count) + " span(s)";
    if (k != 0) status += "; " + std::to_string(k) + " non-span live load(s) not patterned";
    app.update_status(status);
}

void set_generated_live_patterns_in_analysis(QuorvaneApp& app, bool enabled) {
    app.loads.generated_live_patterns_in_analysis = enabled;
    if (app.installed.generated_live_pattern_analysis_var)
        app.installed.generated_live_pattern_analysis_var->set(enabled ? "1" : "0");
    if (app.loads.active_live_pattern && !app.loads.active_live_pattern->is_null())
        app.update_status(enabled ? "Generated live-load pattern included in analysis"
                                  : "Generated live-load pattern excluded from analysis");
}

void set_generated_pattern_show_live_only(QuorvaneApp& app, bool enabled) {
    app.loads.generated_pattern_show_live_only = enabled;
    draw::draw_load_overlays(app);
    app.update_status(enabled ? "Showing Live loads only" : "Showing all visible load categories");
}

void show_original_live_loads(QuorvaneApp& app) {
    app.loads.active_live_pattern.reset();
    app.loads.active_live_pattern_id.reset();
    if (app.installed.live_pattern_view_var) app.installed.live_pattern_view_var->set("original");
    guarded([&] {
        if (app.installed.set_live_pattern_sidebar_visible) app.installed.set_live_pattern_sidebar_visible(false);
    });
    if (app.hooks.view.redraw)
        app.hooks.view.redraw(app);
    else
        draw::draw_load_overlays(app);
    app.update_status("Displaying original live loads");
}

void show_generated_live_load_patterns(QuorvaneApp& app) {
    const auto cases = stored_pattern_cases(app);
    if (cases.empty()) {
        ui_tk::messages::showinfo(app.tk, std::string(GENERATED_PATTERNS_TITLE),
                                  std::string(GENERATE_PATTERNS_FIRST));
        return;
    }
    app.loads.generated_pattern_show_live_only = true;
    if (!active_case_number(app, cases.size())) activate_live_load_pattern(app, 1);
    if (app.installed.live_pattern_view_var) app.installed.live_pattern_view_var->set("generated");
    guarded([&] {
        if (app.installed.set_live_pattern_menu_visible) app.installed.set_live_pattern_menu_visible(true);
    });
    open_pattern_view(app);
}

// ---------------------------------------------------------------------------

void install_combination_hooks(Hooks& hooks) {
    hooks.ribbon_commands.generate_load_combinations = [](QuorvaneApp& app) { open_generate_load_combinations(app); };
    hooks.ribbon_commands.generate_live_load_patterns = [](QuorvaneApp& app) { generate_live_load_patterns(app); };
    hooks.side_panels.select_generated_load_combination = [](QuorvaneApp& app, std::int64_t index) {
        select_generated_load_combination(app, index);
    };
    hooks.side_panels.set_show_load_combinations_only = [](QuorvaneApp& app, bool enabled) {
        set_show_load_combinations_only(app, enabled);
    };
    hooks.live_patterns.show_original_live_loads = [](QuorvaneApp& app) { show_original_live_loads(app); };
    hooks.live_patterns.show_generated_live_load_patterns = [](QuorvaneApp& app) {
        show_generated_live_load_patterns(app);
    };
    hooks.live_patterns.set_generated_live_patterns_in_analysis = [](QuorvaneApp& app, bool included) {
        set_generated_live_patterns_in_analysis(app, included);
    };
    hooks.ribbon_commands.open_load_combinations_lecture = [](QuorvaneApp& app) {
        open_load_combinations_lecture(app);
    };
    // The Loads panel's load table: a combination row opens the member-target
    // editor, by double-click or by the library's Edit button (which reads
    // the row the table has selected now).
    auto load_table = std::make_shared<std::optional<platform::tk::Widget>>();
    hooks.side_panels.select_load_from_panel = [inner = std::move(hooks.side_panels.select_load_from_panel),
                                                load_table](QuorvaneApp& app, const platform::tk::Widget& table) {
        *load_table = table;
        if (inner) inner(app, table);
    };
    hooks.side_panels.edit_selected_load_entry = [inner = std::move(hooks.side_panels.edit_selected_load_entry),
                                                  load_table](QuorvaneApp& app) {
        std::optional<std::int64_t> combination;
        if (*load_table && app.tk.exists(**load_table)) {
            const auto rows = app.tk.call({**load_table, "selection"}).as_strings();
            if (!rows.empty()) combination = combination_row_index(rows.front());
        }
        if (combination) {
            edit_generated_load_combination_targets(app, *combination);
        } else if (inner) {
            inner(app);
        } else {
            app.todo();
        }
    };
    hooks.side_panels.open_load_table_item = [inner = std::move(hooks.side_panels.open_load_table_item)](
                                                 QuorvaneApp& app, const platform::tk::Widget& table,
                                                 const std::string& row) {
        if (const auto index = combination_row_index(row)) {
            edit_generated_load_combination_targets(app, *index);
        } else if (inner) {
            inner(app, table, row);
        }
    };
    // Out-of-date marks: the combinations table's rows, the pattern panel's line.
    hooks.side_panels.refresh_load_combinations_table =
        [inner = std::move(hooks.side_panels.refresh_load_combinations_table)](QuorvaneApp& app,
                                                                              const platform::tk::Widget& table) {
            if (inner) inner(app, table);
            if (!load_combinations_out_of_date(app)) return;
            for (const std::string& row : app.tk.call({table, "children", ""}).as_strings())
                app.tk.call({table, "item", row, "-tags", platform::tk::Obj::list({std::string(OUT_OF_DATE_TAG)})});
        };
    hooks.side_panels.refresh_load_assignment_table =
        [inner = std::move(hooks.side_panels.refresh_load_assignment_table), load_table](
            QuorvaneApp& app, const platform::tk::Widget& table) {
            *load_table = table;
            if (inner) inner(app, table);
            guarded([&] { refresh_live_pattern_mark(app); });
        };
    // The analysis command refuses loads that no longer match the drawing.
    hooks.analysis.open_analysis_dialog = [inner = std::move(hooks.analysis.open_analysis_dialog)](QuorvaneApp& app) {
        if (const auto message = load_sets_out_of_date_message(app)) {
            app.update_status(*message);
            const bool combination = app.loads.show_load_combinations_only && active_generated_load_combination(app);
            const std::string_view title = combination ? COMBINATIONS_TITLE : PATTERNS_TITLE;
            ui_tk::messages::showwarning(app.tk, std::string(title), *message);
            return;
        }
        if (inner) inner(app);
    };
}

std::vector<lc::PatternCase> stored_pattern_cases(const QuorvaneApp& app) {
    return app.loads.live_load_patterns ? lc::pattern_cases_from_value(*app.loads.live_load_patterns)
                                        : std::vector<lc::PatternCase>{};
}

}  // namespace app
