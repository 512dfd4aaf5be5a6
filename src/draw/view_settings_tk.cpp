#include "draw/view_settings_tk.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include "app/analysis_model.hpp"
#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/value.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "utils/preferences.hpp"

namespace draw {

namespace tk = platform::tk;
using ui_tk::TechnicalDialog;

namespace {

template <class F>
void quiet(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

template <class F>
void logged(std::string_view message, F&& f) {
    try {
        f();
    } catch (const std::exception&) {
        app::log_swallowed(message, true);
    }
}

void status(app::QuorvaneApp& app, const std::string& text) { quiet([&] { app.update_status(text); }); }

std::string trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

using core::text::lower;

// A check box's variable read as a truth value; anything unreadable is false.
bool truth(const tk::Var& var) {
    try {
        return tk::Obj(var.get()).as_bool();
    } catch (const std::exception&) {
        return false;
    }
}

// Each control on its own: a missing one or one whose variable refuses
// the value is skipped.
void set_control(tk::Var* var, const tk::Obj& value) {
    quiet([&] {
        if (var) var->set(value);
    });
}
void set_control(std::optional<tk::Var>& var, const tk::Obj& value) {
    quiet([&] {
        if (var) var->set(value);
    });
}

void sync_snap_controls(app::QuorvaneApp& app) {
    const bool on = app.view.snap_enabled;
    set_control(app.installed.snap_var, on);
    set_control(app.installed.ribbon_snap_var, on);
    set_control(app.installed.status_snap_var, on ? "Snap: ON" : "Snap: OFF");
}

// A number field of a settings dialog: blanks stripped, every comma read
// as a point, then the program's finite-number reader.  On a value error
// the error line says "<label>: enter a valid number." on that entry.
std::optional<double> read_number(TechnicalDialog& dialog, const tk::Var& var, const tk::Widget& entry,
                                  std::string_view label) {
    std::string text = trim(var.get());
    std::replace(text.begin(), text.end(), ',', '.');
    try {
        return app::finite_float(text);
    } catch (const core::ValueError&) {
        dialog.set_error(std::string(label) + ": enter a valid number.", entry);
        return std::nullopt;
    }
}

void save_preferences(std::string_view section, std::initializer_list<std::pair<const char*, core::Value>> values) {
    core::Value::Map map;
    for (const auto& [key, value] : values) map.insert_or_assign(key, value);
    utils::preferences::update(section, core::Value(std::move(map)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Snap and dimensions

void toggle_snap(app::QuorvaneApp& app, std::optional<bool> enabled) {
    app.view.snap_enabled = enabled ? *enabled : !app.view.snap_enabled;
    sync_snap_controls(app);
    quiet([&] { redraw(app); });
    status(app, app.view.snap_enabled ? "Snap to grid enabled" : "Snap to grid disabled");
}

void toggle_dimensions(app::QuorvaneApp& app, bool visible) {
    app.view.dimensions_visible = visible;
    set_control(app.installed.dimension_visibility_var, visible);
    set_control(app.installed.ribbon_dimension_var, visible);
    redraw(app);
}

void set_dimension_style(app::QuorvaneApp& app, const std::string& color, const std::optional<std::string>&) {
    if (!color.empty()) app.view.dimension_color = color;
    redraw(app);
}

// ---------------------------------------------------------------------------
// Grid and Dimension Settings

TechnicalDialog& open_grid_settings(app::QuorvaneApp& app) {
    ui_tk::DialogOptions options;
    options.subtitle = "Drafting spacing, colours and snapping";
    TechnicalDialog& dialog = TechnicalDialog::open(app, "Grid and Dimension Settings", options);
    tk::Var& spacing = dialog.var(core::num::general(app.view.grid_step_world, 6));
    tk::Var& grid_colour = dialog.var(app.view.grid_color);
    tk::Var& dimension_colour = dialog.var(app.view.dimension_color);
    tk::Var& offset = dialog.var(core::num::general(app.view.dimension_offset_world, 6));
    tk::Var& snap = dialog.var(app.view.snap_enabled);
    const tk::Widget spacing_entry = dialog.field("Grid spacing", spacing, {.unit = "model units"});
    const tk::Widget grid_entry = dialog.field("Grid colour", grid_colour, {.colour = true});
    const tk::Widget dimension_entry = dialog.field("Dimension colour", dimension_colour, {.colour = true});
    const tk::Widget offset_entry = dialog.field("Dimension offset", offset, {.unit = "model units"});
    dialog.checkbox("Snap drawing tools to the grid", snap);

    std::weak_ptr<TechnicalDialog> weak = dialog.weak_from_this();
    app::QuorvaneApp* window = &app;
    dialog.actions("Apply", [=, &spacing, &grid_colour, &dimension_colour, &offset, &snap] {
        const std::shared_ptr<TechnicalDialog> self = weak.lock();
        if (!self) return;
        TechnicalDialog& d = *self;
        app::QuorvaneApp& a = *window;
        d.clear_error();
        // Both numbers are read before either is held against its range.
        const auto step = read_number(d, spacing, spacing_entry, "Grid spacing");
        if (!step) return;
        const auto off = read_number(d, offset, offset_entry, "Dimension offset");
        if (!off) return;
        if (*step <= 0) return d.set_error("Grid spacing must be greater than zero.", spacing_entry);
        if (*off < 0) return d.set_error("Dimension offset cannot be negative.", offset_entry);
        const std::string grid = grid_colour.get(), dimension = dimension_colour.get();
        if (!ui_tk::valid_hex_colour(grid)) {
            return d.set_error("Grid colour must use the format #RRGGBB.", grid_entry);
        }
        if (!ui_tk::valid_hex_colour(dimension)) {
            return d.set_error("Dimension colour must use the format #RRGGBB.", dimension_entry);
        }
        a.view.grid_step_world = *step;
        a.view.grid_color = trim(grid);
        a.view.dimension_color = trim(dimension);
        a.view.dimension_offset_world = *off;
        a.view.snap_enabled = truth(snap);
        sync_snap_controls(a);
        // A failure from here on leaves the dialog open and goes to the
        // event loop's report of failed callbacks.
        redraw(a);
        save_preferences("drafting", {{"grid_spacing", core::Value(*step)}, {"snap", core::Value(a.view.snap_enabled)}});
        save_preferences("canvas", {{"grid", core::Value(lower(a.view.grid_color))},
                                    {"dimension", core::Value(lower(a.view.dimension_color))}});
        status(a, "Grid settings applied");
        d.close();
    });
    dialog.show(spacing_entry);
    return dialog;
}

// ---------------------------------------------------------------------------
// Crosshair Settings

TechnicalDialog& open_crosshair_settings(app::QuorvaneApp& app) {
    ui_tk::DialogOptions options;
    options.subtitle = "Cursor visibility and drafting appearance";
    TechnicalDialog& dialog = TechnicalDialog::open(app, "Crosshair Settings", options);
    tk::Var& visible = dialog.var(app.view.crosshair_visible.value_or(true));
    tk::Var& dashed = dialog.var(app.view.crosshair_dashed.value_or(false));
    tk::Var& small = dialog.var(app.view.crosshair_small.value_or(false));
    tk::Var& colour = dialog.var(app.view.crosshair_color);
    dialog.checkbox("Show crosshair", visible);
    dialog.checkbox("Use dashed guide lines", dashed);
    dialog.checkbox("Use compact 40 px cursor", small);
    const tk::Widget colour_entry = dialog.field("Crosshair colour", colour, {.colour = true});

    std::weak_ptr<TechnicalDialog> weak = dialog.weak_from_this();
    app::QuorvaneApp* window = &app;
    dialog.actions("Apply", [=, &visible, &dashed, &small, &colour] {
        const std::shared_ptr<TechnicalDialog> self = weak.lock();
        if (!self) return;
        TechnicalDialog& d = *self;
        app::QuorvaneApp& a = *window;
        d.clear_error();
        const std::string text = colour.get();
        if (!ui_tk::valid_hex_colour(text)) {
            return d.set_error("Crosshair colour must use the format #RRGGBB.", colour_entry);
        }
        a.view.crosshair_visible = truth(visible);
        a.view.crosshair_dashed = truth(dashed);
        a.view.crosshair_small = truth(small);
        a.view.crosshair_color = trim(text);
        // The next pointer move draws the crosshair in its new form.
        if (a.canvas) a.tk.call({*a.canvas, "delete", "crosshair"});
        save_preferences("drafting", {{"crosshair_visible", core::Value(*a.view.crosshair_visible)},
                                      {"crosshair_dashed", core::Value(*a.view.crosshair_dashed)},
                                      {"crosshair_small", core::Value(*a.view.crosshair_small)}});
        save_preferences("canvas", {{"crosshair", core::Value(lower(a.view.crosshair_color))}});
        status(a, "Crosshair settings applied");
        d.close();
    });
    dialog.show(colour_entry);
    return dialog;
}

// ---------------------------------------------------------------------------
// Selection inspector

SelectionSummary selection_summary(const DrawingStore* dg, const std::optional<std::string>& selected_load_id,
                                   const std::vector<logic::LoadPtr>& loads, const Names& names) {
    SelectionSummary out;
    if (selected_load_id) {
        const std::optional<std::int64_t> id = core::num::parse_integer(*selected_load_id);
        if (!id) return out;
        out.heading = "Selected Load";
        const auto it = std::find_if(loads.begin(), loads.end(), [&](const logic::LoadPtr& l) { return l && l->id == *id; });
        if (it != loads.end()) {
            const logic::Load& load = **it;
            // The number the Load Library lists it under.
            out.detail = load.category.value_or("Load") + " " + load.type.value_or("") + "\nLoad " +
                         core::num::integer(load.library_number());
        } else {
            out.detail = "Load " + *selected_load_id;
        }
        return out;
    }
    if (!dg) return out;
    struct Entry {
        std::string label, text;
    };
    std::vector<Entry> entries;
    // A few names each; past that the sidebar would show a slice of a
    // list it cannot hold (the whole model selected), so the first few and
    // the number of the rest.
    constexpr std::size_t MAX_NAMED = 8;
    const auto add = [&](const std::set<Id>& ids, const char* one, const char* many, bool joints) {
        if (ids.empty()) return;
        std::string text;
        std::size_t named = 0;
        for (const Id id : ids) {
            if (named == MAX_NAMED) break;
            text += (text.empty() ? "" : ", ") + (joints ? names.joint(id) : names.member(id));
            ++named;
        }
        if (ids.size() > named)
            text += " and " + core::num::integer(static_cast<std::int64_t>(ids.size() - named)) + " more";
        entries.push_back({ids.size() == 1 ? one : many, std::move(text)});
    };
    add(dg->sel_nodes, "Selected Node", "Selected Nodes", true);
    add(dg->sel_members, "Selected Member", "Selected Members", false);
    add(dg->sel_supports, "Selected Support", "Selected Supports", true);
    if (entries.size() == 1) {
        out.heading = entries[0].label;
        out.detail = entries[0].text;
    } else if (entries.size() > 1) {
        out.heading = "Selected Items";
        out.detail.clear();
        for (const Entry& e : entries) out.detail += (out.detail.empty() ? "" : "\n") + e.label + ": " + e.text;
    }
    return out;
}

void update_selection_inspector(app::QuorvaneApp& app) {
    SelectionSummary summary;
    try {
        const auto& selected = app.loads.selected_load_id;
        summary = selection_summary(app.dg.get(), selected, selected ? logic::list_loads() : std::vector<logic::LoadPtr>{},
                                    app.dg ? names(app) : Names{});
    } catch (const std::exception&) {
        summary = SelectionSummary{};
    }
    // The heading first; when it cannot be set, neither is the detail.
    quiet([&] {
        if (!app.installed.selection_heading_var) return;
        app.installed.selection_heading_var->set(summary.heading);
        if (app.installed.selection_detail_var) app.installed.selection_detail_var->set(summary.detail);
    });
}

// ---------------------------------------------------------------------------
// Structure-type line

void update_structure_type_panel(app::QuorvaneApp& app) {
    quiet([&] {
        if (!app.installed.structure_type_var) return;
        const std::string text = app::structure_type_panel_text(app.dg.get());
        app.installed.structure_type_var->set(text);
    });
}

// ---------------------------------------------------------------------------
// Side panels

void refresh_side_panels(app::QuorvaneApp& app, bool tables) {
    auto& in = app.installed;
    logged("Selection inspector refresh failed", [&] { update_selection_inspector(app); });
    logged("Geometry table refresh failed", [&] {
        if (tables && in.refresh_geometry_tables) in.refresh_geometry_tables();
    });
    logged("Load assignment table refresh failed", [&] {
        if (tables && in.refresh_load_assignment_table) in.refresh_load_assignment_table();
    });
    logged("Structure type panel refresh failed", [&] { update_structure_type_panel(app); });
    logged("Release table refresh failed", [&] {
        if (in.refresh_release_table) in.refresh_release_table();
    });
    logged("Lateral load tool refresh failed", [&] {
        if (app.hooks.lateral.refresh_lateral_load_tool_buttons) app.hooks.lateral.refresh_lateral_load_tool_buttons(app);
    });
}

void refresh_panels_after_redraw(app::QuorvaneApp& app) {
    auto& in = app.installed;
    logged("Load assignment table refresh failed", [&] {
        if (in.refresh_load_assignment_table) in.refresh_load_assignment_table();
    });
    logged("Structure type panel refresh failed", [&] { update_structure_type_panel(app); });
    logged("Release table refresh failed", [&] {
        if (in.refresh_release_table) in.refresh_release_table();
    });
    logged("Lateral load tool refresh failed", [&] {
        if (app.hooks.lateral.refresh_lateral_load_tool_buttons) app.hooks.lateral.refresh_lateral_load_tool_buttons(app);
    });
}

void render_panels(app::QuorvaneApp& app, bool refresh_tables) {
    quiet([&] { update_selection_inspector(app); });
    quiet([&] { update_structure_type_panel(app); });
    if (!refresh_tables) return;
    quiet([&] {
        if (app.installed.refresh_geometry_tables) app.installed.refresh_geometry_tables();
    });
}

// ---------------------------------------------------------------------------

void install_view_settings_hooks(app::Hooks& hooks) {
    hooks.view.toggle_snap = [](app::QuorvaneApp& a, std::optional<bool> enabled) { toggle_snap(a, enabled); };
    hooks.view.toggle_dimensions = [](app::QuorvaneApp& a, bool visible) { toggle_dimensions(a, visible); };
    hooks.view.set_dimension_style = [](app::QuorvaneApp& a, const std::string& color,
                                        const std::optional<std::string>& units) {
        set_dimension_style(a, color, units);
    };
    hooks.ribbon_commands.open_grid_settings = [](app::QuorvaneApp& a) { open_grid_settings(a); };
    hooks.view.open_crosshair_settings = [](app::QuorvaneApp& a) { open_crosshair_settings(a); };
}

}  // namespace draw
