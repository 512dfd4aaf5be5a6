#include "app/lateral_dialogs.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/hooks.hpp"
#include "app/lateral_cases.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/value.hpp"
#include "lateral_loads.hpp"
#include "ui_tk/code_load_dialog.hpp"
#include "ui_tk/messages.hpp"

namespace app::lateral {

namespace tk = platform::tk;
using core::Value;

namespace {

void configure_state(QuorvaneApp& app, const std::optional<tk::Widget>& button, bool enabled) {
    if (!button || !app.tk.exists(*button)) return;
    app.tk.call({*button, "configure", "-state", enabled ? "normal" : "disabled"});
}

std::string trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

ui_tk::messages::Options owned_by_root(QuorvaneApp& app) {
    ui_tk::messages::Options options;
    options.parent = app.root;
    return options;
}

// The drawn levels, or a message box and none.
std::optional<std::vector<DrawnLevel>> drawn_levels(QuorvaneApp& app, std::string_view box_title) {
    try {
        return lateral_level_rows(app::analysis_model(app).nodes);
    } catch (const core::ValueError& e) {
        ui_tk::messages::showerror(app.tk, std::string(box_title), std::string(e.what()), owned_by_root(app));
        return std::nullopt;
    }
}

// The level table rows of the drawn levels, each with a new variable
// starting at `initial`.
std::vector<ui_tk::LevelRow> table_rows(ui_tk::CodeLoadDialog& form, const std::vector<DrawnLevel>& levels,
                                        const char* initial, std::vector<tk::Var*>& vars) {
    std::vector<ui_tk::LevelRow> rows;
    for (const DrawnLevel& level : levels) {
        tk::Var* v = &form.var(initial);
        vars.push_back(v);
        rows.push_back({level.name, core::num::general(level.elevation_m), v});
    }
    return rows;
}

// Level inputs: each drawn level row's keys, then `key` with the typed text.
Value level_inputs(const std::vector<DrawnLevel>& levels, const std::vector<tk::Var*>& vars, const char* key) {
    Value out = Value::List{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        Value row = drawn_level_record(levels[i]);
        row[key] = number_text(vars[i]->get());
        out.push_back(std::move(row));
    }
    return out;
}

// Ties each computed level to the joints of the drawn level at its place.
void attach_joints(Value& calculation, const std::vector<DrawnLevel>& levels) {
    Value& rows = calculation.get("levels");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i >= levels.size()) throw core::ValueError("The calculation returned more levels than were drawn.");
        rows.at(i)["node_ids"] = drawn_level_record(levels[i]).get("node_ids");
    }
}

CaseContext case_context(QuorvaneApp& app) {
    QuorvaneApp* a = &app;
    return CaseContext{app.dg.get(), [a] { return app::analysis_model(*a).nodes; },
                       [a] {
                           if (a->hooks.view.redraw) a->hooks.view.redraw(*a);
                       }};
}

// A coefficient row: its input key (the row's label is the calculation's
// label of the key, so that a refusal names the row as it reads) and the
// text it starts with.
struct Coefficient {
    const char* key;
    const char* initial;
};

constexpr Coefficient SEISMIC_COEFFICIENTS[] = {
    {"importance_factor", "1.0"}, {"zone_factor_z", "0.4"},     {"near_source_na", "1.0"},
    {"near_source_nv", "1.0"},    {"ca", "0.4"},                {"cv", "0.4"},
    {"response_factor_r", "8.0"}, {"ct", "0.035"},              {"frame_share", "1.0"},
};

constexpr Coefficient WIND_COEFFICIENTS[] = {
    {"wind_speed_kph", "200"}, {"kzt", "1.0"},          {"kd", "0.85"},
    {"gust_factor", "0.85"},   {"cp_windward", "0.8"},  {"cp_leeward", "-0.5"},
    {"gcpi", "0.18"},          {"tributary_width_m", "1.0"}, {"frame_share", "1.0"},
};

constexpr const char* ENTIRE_BUILDING = "Entire building represented by this frame";
constexpr const char* ONE_FRAME_LINE = "One frame line \u2014 user-defined share";

}  // namespace

std::string number_text(std::string_view typed) {
    std::string out = trim(typed);
    std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

// ---- ribbon buttons -----------------------------------------------------------------

void refresh_lateral_load_tool_buttons(QuorvaneApp& app) {
    const ToolStates states = lateral_tool_states(lateral_structure_type(app.dg.get()));
    configure_state(app, app.ribbon_widgets.lateral_seismic_button, states.seismic);
    configure_state(app, app.ribbon_widgets.lateral_wind_button, states.wind);
}

void install_lateral_hooks(Hooks& hooks) {
    hooks.lateral.refresh_lateral_load_tool_buttons = [](QuorvaneApp& app) { refresh_lateral_load_tool_buttons(app); };
    hooks.ribbon_commands.open_seismic_load_dialog = [](QuorvaneApp& app) { open_seismic_dialog(app); };
    hooks.ribbon_commands.open_wind_load_dialog = [](QuorvaneApp& app) { open_wind_dialog(app); };
}

// ---- seismic ------------------------------------------------------------------------

void open_seismic_dialog(QuorvaneApp& app) {
    if (lateral_structure_type(app.dg.get()) != "frame") {
        ui_tk::messages::showinfo(app.tk, std::string(SEISMIC_BOX_TITLE), std::string(SEISMIC_FRAME_ONLY),
                                  owned_by_root(app));
        return;
    }
    const auto levels = drawn_levels(app, SEISMIC_BOX_TITLE);
    if (!levels) return;

    auto& form = ui_tk::CodeLoadDialog::open(app, SEISMIC_TITLE, SEISMIC_SUBTITLE,
                                             {"Project", "Coefficients", "Floor Weights"});
    tk::Var& location = form.var("");
    tk::Var& occupancy = form.var("");
    tk::Var& system = form.var("");
    tk::Var& soil = form.var("");
    tk::Var& direction = form.var("right");
    tk::Var& representation = form.var(ENTIRE_BUILDING);
    tk::Var& dynamic_required = form.var(0);
    tk::Var& educational = form.var(0);
    std::vector<std::pair<const char*, tk::Var*>> values;
    for (const Coefficient& c : SEISMIC_COEFFICIENTS) values.emplace_back(c.key, &form.var(c.initial));

    const tk::Widget first = form.field("Project", "Project location", location);
    form.field("Project", "Occupancy / risk category", occupancy);
    form.field("Project", "2-D lateral system", system);
    form.field("Project", "Soil profile type", soil);
    form.choice("Project", "Load direction", direction, {"right", "left"});
    form.choice("Project", "2-D model assumption", representation, {ENTIRE_BUILDING, ONE_FRAME_LINE});
    form.checkbox("Project", "NSCP requires dynamic analysis", dynamic_required);
    form.checkbox("Project", "Educational demonstration only (required if dynamic)", educational);
    for (std::size_t i = 0; i < values.size(); ++i) {
        form.field("Coefficients", lateral_loads::input_label(SEISMIC_COEFFICIENTS[i].key), *values[i].second);
    }
    std::vector<tk::Var*> weights;
    const auto rows = table_rows(form, *levels, "100", weights);
    form.level_table("Floor Weights", "Effective seismic weight assigned to the building",
                     {"Level", "Elevation h (m)", "Weight w (kN)"}, rows);

    QuorvaneApp* a = &app;
    ui_tk::CodeLoadDialog* f = &form;
    const std::vector<DrawnLevel> drawn = *levels;
    form.actions(std::string(COMPUTE_AND_APPLY), [=, &location, &occupancy, &system, &soil, &direction,
                                                  &representation, &dynamic_required, &educational] {
        f->clear_error();
        const bool dynamic = dynamic_required.get() == "1";
        const bool demonstration = educational.get() == "1";
        if (dynamic && !demonstration) {
            f->set_error(DYNAMIC_REQUIRED, std::nullopt, "Project");
            return;
        }
        Value calculation;
        try {
            const Value level_rows = level_inputs(drawn, weights, "weight_kN");
            double height = 0.0;
            for (const DrawnLevel& d : drawn) height = std::max(height, d.elevation_m);
            Value data = Value::Map{};
            for (const auto& [key, var] : values) data[key] = number_text(var->get());
            data["height_hn_m"] = height;
            data["location"] = location.get();
            data["occupancy"] = occupancy.get();
            data["system"] = system.get();
            data["soil"] = soil.get();
            data["representation"] = representation.get();
            data["dynamic_required"] = dynamic;
            data["educational_only"] = demonstration;
            calculation = lateral_loads::seismic_static_force(data, level_rows);
            attach_joints(calculation, drawn);
        } catch (const core::ValueError& e) {
            f->set_error(e.what(), std::nullopt, "Coefficients");
            return;
        }
        calculation["model_assumption"] =
            representation.get().starts_with("Entire")
                ? "This plane frame represents the complete lateral-force-resisting system."
                : "User-defined frame share is applied; plan torsion is not evaluated.";
        const auto ids = replace_lateral_case_loads(a->loads.lateral_load_cases, case_context(*a), "seismic",
                                                    calculation, direction.get(), "floor");
        a->update_status("Computed and applied " + std::to_string(ids.size()) +
                         " NSCP seismic lateral load(s) to the frame.");
        f->close();
    });
    form.show(first);
}

// ---- wind ---------------------------------------------------------------------------

void open_wind_dialog(QuorvaneApp& app) {
    const std::string kind = lateral_structure_type(app.dg.get());
    if (kind != "frame" && kind != "truss") {
        ui_tk::messages::showinfo(app.tk, std::string(WIND_BOX_TITLE), std::string(WIND_FRAME_OR_TRUSS),
                                  owned_by_root(app));
        return;
    }
    const auto levels = drawn_levels(app, WIND_BOX_TITLE);
    if (!levels) return;

    auto& form = ui_tk::CodeLoadDialog::open(app, WIND_TITLE, WIND_SUBTITLE, {"Project", "Coefficients", "Level Kz"});
    tk::Var& location = form.var("");
    tk::Var& risk = form.var("");
    tk::Var& exposure = form.var("C");
    tk::Var& enclosure = form.var("Enclosed");
    tk::Var& roof_shape = form.var("Flat");
    tk::Var& roof_slope = form.var("0");
    tk::Var& direction = form.var("right");
    const bool frame = kind == "frame";
    tk::Var& application = form.var(frame ? "columns" : "top_chord_joints");
    std::vector<std::pair<const char*, tk::Var*>> values;
    for (const Coefficient& c : WIND_COEFFICIENTS) values.emplace_back(c.key, &form.var(c.initial));

    const tk::Widget first = form.field("Project", "Project location", location);
    form.field("Project", "Risk / occupancy category", risk);
    form.field("Project", "Exposure category", exposure);
    form.field("Project", "Enclosure classification", enclosure);
    form.field("Project", "Roof shape", roof_shape);
    form.field("Project", "Roof slope (degrees)", roof_slope);
    form.choice("Project", "Wind direction", direction, {"right", "left"});
    form.choice("Project", "Apply as", application,
                frame ? std::vector<std::string>{"columns", "floor_forces"}
                      : std::vector<std::string>{"top_chord_joints"});
    for (std::size_t i = 0; i < values.size(); ++i) {
        form.field("Coefficients", lateral_loads::input_label(WIND_COEFFICIENTS[i].key), *values[i].second);
    }
    std::vector<tk::Var*> kz;
    const auto rows = table_rows(form, *levels, "1.0", kz);
    form.level_table("Level Kz", "Height-varying velocity pressure coefficient",
                     {"Level", "Elevation z (m)", "Kz from NSCP"}, rows);

    QuorvaneApp* a = &app;
    ui_tk::CodeLoadDialog* f = &form;
    const std::vector<DrawnLevel> drawn = *levels;
    form.actions(std::string(COMPUTE_AND_APPLY), [=, &location, &risk, &exposure, &enclosure, &roof_shape,
                                                  &roof_slope, &direction, &application] {
        f->clear_error();
        Value calculation;
        try {
            const Value level_rows = level_inputs(drawn, kz, "kz");
            Value data = Value::Map{};
            for (const auto& [key, var] : values) data[key] = number_text(var->get());
            data["location"] = location.get();
            data["risk_category"] = risk.get();
            data["exposure"] = exposure.get();
            data["enclosure"] = enclosure.get();
            data["roof_shape"] = roof_shape.get();
            data["roof_slope_deg"] = number_text(roof_slope.get());
            calculation = lateral_loads::wind_mwfrs(data, level_rows);
            attach_joints(calculation, drawn);
        } catch (const core::ValueError& e) {
            f->set_error(e.what(), std::nullopt, "Coefficients");
            return;
        }
        const auto ids = replace_lateral_case_loads(a->loads.lateral_load_cases, case_context(*a), "wind",
                                                    calculation, direction.get(), application.get());
        a->update_status("Computed and applied " + std::to_string(ids.size()) + " NSCP wind load(s) to the " +
                         kind + ".");
        f->close();
    });
    form.show(first);
}

}  // namespace app::lateral
