#include "app/apply_preferences.hpp"

#include <exception>

#include "app/app.hpp"
#include "core/guarded.hpp"
#include "units.hpp"
#include "utils/preferences.hpp"

namespace app {

void apply_to_app(QuorvaneApp& app, const std::optional<core::Value>& prefs, bool startup) {
    const core::Value all = (prefs && prefs->is_map() && prefs->size() > 0) ? *prefs : utils::preferences::load();
    const core::Value& canvas = all.get("canvas");
    const core::Value& drafting = all.get("drafting");

    // Colours, each group read whole before any is set.
    {
        std::string grid = canvas.get("grid").as_text();
        std::string dimension = canvas.get("dimension").as_text();
        std::string crosshair = canvas.get("crosshair").as_text();
        app.view.grid_color = grid;
        app.view.dimension_color = dimension;
        app.view.crosshair_color = crosshair;
    }
    {
        std::string member = canvas.get("member").as_text();
        std::string truss = canvas.get("truss_member").as_text();
        app.view.member_color = member;
        app.view.truss_member_color = truss;
    }
    {
        std::string node = canvas.get("node").as_text();
        std::string support = canvas.get("support").as_text();
        std::string label = canvas.get("label").as_text();
        app.view.node_color = node;
        app.view.support_color = support;
        app.view.label_color = label;
    }
    {
        std::string selection = canvas.get("selection").as_text();
        std::string load = canvas.get("load").as_text();
        app.view.selection_color = selection;
        app.view.load_color = load;
    }
    core::guarded([&] {
        if (app.canvas) app.tk.call({*app.canvas, "configure", "-background", canvas.get("background").as_text()});
    });

    app.view.grid_step_world = drafting.get("grid_spacing").as_number();

    app.view.snap_enabled = drafting.get("snap").as_bool();
    core::guarded([&] {
        if (app.installed.snap_var) app.installed.snap_var->set(app.view.snap_enabled);
    });
    core::guarded([&] {
        if (app.installed.ribbon_snap_var) app.installed.ribbon_snap_var->set(app.view.snap_enabled);
    });
    core::guarded([&] {
        if (app.installed.status_snap_var)
            app.installed.status_snap_var->set(app.view.snap_enabled ? "Snap: ON" : "Snap: OFF");
    });

    app.view.crosshair_visible = drafting.get("crosshair_visible").as_bool();
    app.view.crosshair_dashed = drafting.get("crosshair_dashed").as_bool();
    app.view.crosshair_small = drafting.get("crosshair_small").as_bool();

    const std::string wanted = all.get("general").get("units").as_text();
    if (app.units != wanted) {
        if (startup) {
            core::guarded([&] {
                units::set_system(wanted == "EN" ? "US" : "SI");
                app.units = wanted;
            });
        } else {
            core::guarded([&] { app.toggle_units(); });
        }
    }
    if (startup) return;

    core::guarded([&] {
        if (!app.canvas) return;
        app.tk.call({*app.canvas, "delete", "crosshair"});
        if (app.hooks.view.redraw) app.hooks.view.redraw(app);
    });
    core::guarded([&] {
        if (app.analysis.v1_viewer && app.hooks.viewer.refresh_appearance) app.hooks.viewer.refresh_appearance(app);
    });
}

}  // namespace app
