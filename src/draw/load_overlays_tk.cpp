#include "draw/load_overlays_tk.hpp"

#include "app/app.hpp"
#include "draw/load_overlays.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"

namespace draw {

namespace {

std::string category_key(const std::string& category) { return category.empty() ? std::string("Dead") : category; }

}  // namespace

void draw_load_overlays(app::QuorvaneApp& app) {
    if (!app.canvas || !app.dg) return;
    LoadOverlayContext ctx{*app.dg, app.view, app.loads, canvas(app), logic::list_loads(), app.units,
                           &load_overlay_memo(app)};
    draw::draw_load_overlays(ctx);
}

void toggle_load_visibility(app::QuorvaneApp& app, std::optional<bool> visible) {
    app.loads.loads_visible = visible ? *visible : !app.loads.loads_visible;
    try {
        if (app.ribbon_widgets.load_visibility_var)
            app.ribbon_widgets.load_visibility_var->set(app.loads.loads_visible ? "1" : "0");
    } catch (const std::exception&) {
    }
    draw_load_overlays(app);
    app.update_status(app.loads.loads_visible ? "Loads shown" : "Loads hidden");
}

bool is_load_category_visible(const app::QuorvaneApp& app, const std::string& category) {
    const auto it = app.loads.load_category_visibility.find(category_key(category));
    return it == app.loads.load_category_visibility.end() || it->second;
}

void set_load_category_visible(app::QuorvaneApp& app, const std::string& category, bool visible) {
    app.loads.load_category_visibility[category_key(category)] = visible;
    if (visible && app.loads.show_load_combinations_only) {
        app.loads.show_load_combinations_only = false;
        try {
            if (app.installed.load_combinations_only_var) app.installed.load_combinations_only_var->set("0");
        } catch (const std::exception&) {
        }
    }
    draw_load_overlays(app);
    try {
        if (app.installed.refresh_load_display_filters) app.installed.refresh_load_display_filters();
    } catch (const std::exception&) {
    }
    app.update_status(category + " loads " + (visible ? "shown" : "hidden") + " on canvas");
}

}  // namespace draw
