#include "style/workspace_switch_tk.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "app/solution_view.hpp"
#include "core/errors.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "draw/view_tk.hpp"
#include "platform/gfx/icon_canvas.hpp"
#include "style/chrome_layout.hpp"
#include "style/chrome_paint.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace style::style {

namespace tk = platform::tk;
namespace gfx = platform::gfx;

namespace {

void forget_if_managed(tk::Interp& t, const tk::Widget& w) {
    if (t.managed(w)) t.call({"pack", "forget", w});
}

struct SwitchRow {
    tk::Widget row, control;
    tk::Var* variable = nullptr;
    std::function<void()> command;
    std::shared_ptr<tk::Photo> image;  // the picture shown, kept while shown
    tk::Binding click_control, click_row;
};

// The switches' own state, kept for the life of the main window.
struct SwitchState {
    tk::Var side_joint_names, side_member_names, side_grid, side_dimensions, side_snap;
    std::vector<std::unique_ptr<SwitchRow>> rows;
    tk::Binding rail_toggle_click, rail_top_click;
    std::vector<tk::Binding> bindings;
    std::vector<std::shared_ptr<void>> kept;
};

SwitchState& switch_state(app::QuorvaneApp& app) {
    if (!app.workspace.state) app.workspace.state = std::make_shared<SwitchState>();
    return *static_cast<SwitchState*>(app.workspace.state.get());
}

const app::WorkspaceFrames& frames_of(const app::QuorvaneApp& app) {
    if (!app.workspace.frames) throw core::ValueError("The workspace is not built.");
    return *app.workspace.frames;
}

bool truth(const tk::Var& var) {
    const std::string v = var.get();
    return !(v.empty() || v == "0" || v == "false" || v == "no" || v == "off");
}

void paint_switch(app::QuorvaneApp& app, SwitchRow& row) {
    tk::Interp& t = app.tk;
    const bool enabled = truth(*row.variable);
    try {
        const std::vector<std::uint8_t> pixels = switch_picture(enabled);
        auto photo = std::make_shared<tk::Photo>(t.photo());
        photo->put_rgba(pixels.data(), 31, 17, 31 * 4);
        t.call({row.control, "delete", "switch"});
        t.call({row.control, "create", "image", 0, 0, "-image", *photo, "-anchor", "nw", "-tags", "switch"});
        row.image = std::move(photo);
        return;
    } catch (const std::exception&) {
        // Plain canvas shapes of the same geometry below.
    }
    const std::string_view track = enabled ? "#1769d1" : "#9ca3af";
    const std::string_view edge = enabled ? "#1769d1" : "#7f8791";
    const std::string_view thumb = enabled ? "#ffffff" : "#e5e7eb";
    const int centre = enabled ? 23 : 8;
    t.call({row.control, "delete", "switch"});
    t.call({row.control, "create", "oval", 1, 2, 15, 15, "-fill", track, "-outline", edge, "-width", 1, "-tags",
            "switch"});
    t.call({row.control, "create", "rectangle", 8, 2, 23, 15, "-fill", track, "-outline", track, "-tags", "switch"});
    t.call({row.control, "create", "oval", 16, 2, 30, 15, "-fill", track, "-outline", edge, "-width", 1, "-tags",
            "switch"});
    t.call({row.control, "create", "oval", centre - 5, 4, centre + 5, 14, "-fill", thumb, "-outline", "", "-tags",
            "switch"});
}

void apply_side_names(app::QuorvaneApp& app) {
    SwitchState& s = switch_state(app);
    app.view.letter_labels = true;
    core::guarded([&] {
        if (app.installed.ribbon_letter_labels_var) app.installed.ribbon_letter_labels_var->set("1");
    });
    core::guarded([&] {
        draw::set_node_labels(app, truth(s.side_joint_names));
        draw::set_member_labels(app, truth(s.side_member_names));
    });
}

void apply_side_grid(app::QuorvaneApp& app) {
    app.view.grid_visible = truth(switch_state(app).side_grid);
    // The view alone changes: the canvas is redrawn, the tables and the
    // model-change listeners are not run.
    core::guarded([&] {
        if (app.canvas) draw::redraw(app, false);
    });
}

void apply_side_dimensions(app::QuorvaneApp& app) {
    if (!app.hooks.view.toggle_dimensions) return app.todo();
    app.hooks.view.toggle_dimensions(app, truth(switch_state(app).side_dimensions));
}

void apply_side_snap(app::QuorvaneApp& app) {
    if (!app.hooks.view.toggle_snap) return app.todo();
    app.hooks.view.toggle_snap(app, truth(switch_state(app).side_snap));
}

}  // namespace

// ---------------------------------------------------------------------------
// Workspaces

std::optional<std::string> analysis_token(const app::QuorvaneApp& app) {
    core::Value::Map lateral;
    if (app.loads.lateral_load_cases && app.loads.lateral_load_cases->is_map()) {
        for (const auto& [name, record] : app.loads.lateral_load_cases->as_map()) {
            if ((name == "wind" || name == "seismic") && core::truthy(record)) lateral.insert_or_assign(name, record);
        }
    }
    const std::optional<results::AnalysisRecord>& result = app.analysis.analysis_result;
    if (!result && lateral.empty()) return std::nullopt;
    const std::string run = result ? std::to_string(result->run) : std::string("none");
    return run + " " + core::json::dump(core::Value(std::move(lateral)));
}

void set_analysis_hint_visible(app::QuorvaneApp& app, bool visible) {
    if (!app.chrome.analysis_hint_group) return;
    const tk::Widget hint = *app.chrome.analysis_hint_group;
    try {
        if (!app.tk.exists(hint)) return;
        const bool shown = app.tk.managed(hint);
        if (visible && !shown) {
            app.tk.call({"pack", hint, "-side", "left", "-padx", tk::Obj::list({0, 1}), "-pady", tk::Obj::list({2, 1}),
                         "-fill", "y", "-anchor", "n"});
        } else if (!visible && shown) {
            app.tk.call({"pack", "forget", hint});
        }
    } catch (const tk::TclError&) {
    }
}

void show_drafting_workspace(app::QuorvaneApp& app) {
    const app::WorkspaceFrames& f = frames_of(app);
    tk::Interp& t = app.tk;
    set_drafting_rail_visible(app, true);
    set_analysis_hint_visible(app, true);
    for (const tk::Widget& w : {f.analysis_workspace, f.help_workspace, f.settings_workspace}) forget_if_managed(t, w);
    if (app.canvas && !t.managed(*app.canvas)) t.call({"pack", *app.canvas, "-fill", "both", "-expand", 1});
    if (app.workspace.live_menu_visible && !t.managed(f.live_pattern_menu)) {
        std::vector<tk::Obj> words = {"pack", f.live_pattern_menu, "-fill", "x"};
        if (app.canvas) {
            words.emplace_back("-before");
            words.emplace_back(*app.canvas);
        }
        t.call(words);
    }
    app.analysis.analysis_workspace_active = false;
}

bool show_analysis_workspace(app::QuorvaneApp& app) {
    const app::WorkspaceFrames& f = frames_of(app);
    tk::Interp& t = app.tk;
    const std::optional<std::string> token = analysis_token(app);
    if (!token) return false;
    set_drafting_rail_visible(app, false);
    set_analysis_hint_visible(app, false);
    t.call({"pack", "forget", f.help_workspace});
    t.call({"pack", "forget", f.settings_workspace});
    app.workspace.live_menu_visible = t.managed(f.live_pattern_menu);
    t.call({"pack", "forget", f.live_pattern_menu});
    if (app.canvas) t.call({"pack", "forget", *app.canvas});
    if (token != app.workspace.result_token) {
        // The view built anew opens where the reader was in the old one.
        core::guarded([&] { app::remember_reading_place(app); });
        for (const std::string& child : t.call({"winfo", "children", f.analysis_workspace}).as_strings()) {
            t.call({"destroy", tk::Widget(child)});
        }
        app.workspace.result_token = token;
        try {
            if (!app.hooks.analysis.open_results_view) throw core::ValueError("No results view.");
            app.hooks.analysis.open_results_view(app, f.analysis_workspace);
        } catch (const std::exception&) {
            app.workspace.result_token.reset();
            set_drafting_rail_visible(app, true);
            return false;
        }
    }
    if (!t.managed(f.analysis_workspace)) t.call({"pack", f.analysis_workspace, "-fill", "both", "-expand", 1});
    app.analysis.analysis_workspace_active = true;
    core::guarded([&] {
        if (app.analysis.v1_viewer) app.analysis.v1_viewer->update_stale_notice();
    });
    return true;
}

bool show_settings_workspace(app::QuorvaneApp& app) {
    const app::WorkspaceFrames& f = frames_of(app);
    tk::Interp& t = app.tk;
    set_drafting_rail_visible(app, false);
    t.call({"pack", "forget", f.analysis_workspace});
    t.call({"pack", "forget", f.help_workspace});
    t.call({"pack", "forget", f.live_pattern_menu});
    if (app.canvas) t.call({"pack", "forget", *app.canvas});
    if (!app.workspace.settings_built) {
        if (app.hooks.chrome.build_settings_page) {
            app.hooks.chrome.build_settings_page(app, f.settings_workspace, HELPERS);
        } else {
            app.todo();
        }
        app.workspace.settings_built = true;
    } else if (app.hooks.chrome.refresh_settings_page) {
        app.hooks.chrome.refresh_settings_page(app);
    }
    if (!t.managed(f.settings_workspace)) t.call({"pack", f.settings_workspace, "-fill", "both", "-expand", 1});
    app.analysis.analysis_workspace_active = false;
    return true;
}

void install_workspace_switches(app::QuorvaneApp& app) {
    const app::WorkspaceFrames& f = frames_of(app);
    SwitchState& s = switch_state(app);
    app.installed.show_drafting_workspace = [&app] { show_drafting_workspace(app); };
    app.installed.show_analysis_workspace = [&app] { return show_analysis_workspace(app); };
    app.installed.show_settings_workspace = [&app] { return show_settings_workspace(app); };
    app.installed.set_drafting_rail_visible = [&app](bool visible) { set_drafting_rail_visible(app, visible); };
    auto toggle = [&app](const tk::Event&) {
        toggle_drafting_sidebar(app);
        return true;
    };
    s.rail_toggle_click = app.tk.bind_break(f.rail_toggle, "<Button-1>", toggle);
    s.rail_top_click = app.tk.bind_break(f.rail_top, "<Button-1>", toggle);
}

// ---------------------------------------------------------------------------
// Drafting sidebar

void set_drafting_sidebar_collapsed(app::QuorvaneApp& app, bool collapsed) {
    const app::WorkspaceFrames& f = frames_of(app);
    tk::Interp& t = app.tk;
    if (collapsed == app.workspace.rail_collapsed) return;
    if (collapsed) {
        std::vector<app::WorkspaceGroup::PackedChild> packed;
        for (const std::string& child : t.call({"pack", "slaves", f.sidebar}).as_strings()) {
            const tk::Widget w(child);
            if (w == f.rail_top) continue;
            std::vector<tk::Obj> options;
            const std::vector<tk::Obj> info = t.call({"pack", "info", w}).as_list();
            for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
                if (info[i].str() == "-in") continue;
                options.push_back(info[i]);
                options.push_back(info[i + 1]);
            }
            packed.push_back({w, std::move(options)});
        }
        for (const auto& p : packed) t.call({"pack", "forget", p.widget});
        app.workspace.rail_packed = std::move(packed);
        t.call({"pack", "configure", f.rail_top, "-fill", "both", "-expand", 1});
        t.call({"pack", "configure", f.rail_toggle, "-anchor", "n", "-padx", 0, "-pady", tk::Obj::list({4, 0})});
        t.call({f.rail_toggle, "configure", "-text", "\u00bb"});
        t.call({f.sidebar, "configure", "-width", COLLAPSED_RAIL_W});
    } else {
        t.call({"pack", "configure", f.rail_top, "-fill", "x", "-expand", 0});
        t.call({"pack", "configure", f.rail_toggle, "-anchor", "w", "-padx", 8, "-pady", 0});
        t.call({f.rail_toggle, "configure", "-text", "\u00ab"});
        for (const auto& p : app.workspace.rail_packed) {
            std::vector<tk::Obj> words = {"pack", p.widget};
            words.insert(words.end(), p.pack_options.begin(), p.pack_options.end());
            words.emplace_back("-in");
            words.emplace_back(f.sidebar);
            t.call(words);
        }
        app.workspace.rail_packed.clear();
        t.call({f.sidebar, "configure", "-width", SIDEBAR_W});
    }
    app.workspace.rail_collapsed = collapsed;
}

void toggle_drafting_sidebar(app::QuorvaneApp& app) {
    set_drafting_sidebar_collapsed(app, !app.workspace.rail_collapsed);
}

void set_drafting_rail_visible(app::QuorvaneApp& app, bool visible) {
    const app::WorkspaceFrames& f = frames_of(app);
    tk::Interp& t = app.tk;
    if (!visible) {
        t.call({"pack", "forget", f.sidebar});
        return;
    }
    if (t.managed(f.sidebar)) return;
    t.call({"pack", f.sidebar, "-side", "left", "-fill", "y", "-before", f.canvas_frame});
}

void keep_with_workspace(app::QuorvaneApp& app, std::shared_ptr<void> object) {
    switch_state(app).kept.push_back(std::move(object));
}

// ---------------------------------------------------------------------------
// Docked panels

void animate_right_panel(tk::Interp& tk, const tk::Widget& panel, int start, int end, std::function<void()> complete,
                         tk::Timer& completion) {
    const chrome::PanelWidthChange plan = chrome::plan_panel_width_change(start, end);
    if (plan.complete_at_once) {
        if (complete) complete();
        return;
    }
    tk.call({panel, "configure", "-width", *plan.configure_width});
    completion = tk.after_idle([complete = std::move(complete)] {
        if (complete) complete();
    });
}

void bind_load_hint_rewrap(app::QuorvaneApp& app, const tk::Widget& container, const tk::Widget& label) {
    tk::Interp* t = &app.tk;
    switch_state(app).bindings.push_back(app.tk.bind(
        container, "<Configure>",
        [t, label](const tk::Event& e) {
            t->call({label, "configure", "-wraplength", chrome::load_hint_wraplength(e.width)});
        },
        true));
}

// ---------------------------------------------------------------------------
// "Show on drawing" switches

std::vector<std::uint8_t> switch_picture(bool enabled, std::string_view background) {
    const gfx::Color track = gfx::Color::from_hex(enabled ? "#1769d1" : "#9ca3af");
    const gfx::Color edge = gfx::Color::from_hex(enabled ? "#1769d1" : "#7f8791");
    const gfx::Color thumb = gfx::Color::from_hex(enabled ? "#ffffff" : "#e5e7eb");
    const double centre = enabled ? 23 : 8;
    gfx::IconCanvas c(31, 17, 4, gfx::Color::from_hex(background));
    // The track: a rounded rectangle (4, 8)-(120, 60) whose radius 28 is
    // held to half its height, a pill; its 4-pixel outline lies inside it.
    auto pill = [&c](double x0, double y0, double x1, double y1, const gfx::Color& fill) {
        const double d = y1 - y0;
        c.ellipse(x0, y0, x0 + d, y1, fill);
        c.ellipse(x1 - d, y0, x1, y1, fill);
        c.rectangle(x0 + d / 2, y0, x1 - d / 2, y1, fill);
    };
    pill(4, 8, 120, 60, edge);
    pill(8, 12, 116, 56, track);
    c.ellipse((centre - 5) * 4, 16, (centre + 5) * 4, 56, thumb);
    return chrome::rgba_bytes(c.downsample_rgb());
}

void sidebar_heading(app::QuorvaneApp& app, const std::string& text, std::pair<int, int> pady) {
    const app::WorkspaceFrames& f = frames_of(app);
    const tk::Widget label = app.tk.unique_child(f.sidebar, "heading");
    app.tk.call({"label", label, "-text", text, "-background", SIDEBAR_BG, "-foreground", "#334155", "-font",
                 controls::tk_font("Segoe UI", 9, true)});
    app.tk.call({"pack", label, "-anchor", "w", "-padx", 9, "-pady", tk::Obj::list({pady.first, pady.second})});
}

void sidebar_divider(app::QuorvaneApp& app, int pady) {
    const app::WorkspaceFrames& f = frames_of(app);
    const tk::Widget line = app.tk.unique_child(f.sidebar, "divider");
    app.tk.call({"frame", line, "-height", 1, "-background", "#b8bec5"});
    app.tk.call({"pack", line, "-fill", "x", "-padx", 8, "-pady", pady});
}

void toggle_switch(app::QuorvaneApp& app, const std::string& label, tk::Var& variable, std::function<void()> command) {
    const app::WorkspaceFrames& f = frames_of(app);
    tk::Interp& t = app.tk;
    SwitchState& s = switch_state(app);
    auto row = std::make_unique<SwitchRow>();
    row->row = t.unique_child(f.drafting_options, "switch");
    row->control = row->row.child("control");
    row->variable = &variable;
    row->command = std::move(command);
    const tk::Widget text = row->row.child("label");
    t.call({"frame", row->row, "-background", SIDEBAR_BG});
    t.call({"pack", row->row, "-fill", "x", "-pady", 2});
    t.call({"label", text, "-text", label, "-background", SIDEBAR_BG, "-foreground", "#1e293b", "-font",
            controls::tk_font("Segoe UI", 9)});
    t.call({"pack", text, "-side", "left", "-anchor", "w"});
    t.call({"canvas", row->control, "-width", 31, "-height", 17, "-background", SIDEBAR_BG, "-highlightthickness", 0,
            "-borderwidth", 0, "-cursor", "hand2"});
    // Packed ahead of its label, so a long label never squeezes the switch.
    t.call({"pack", row->control, "-side", "right", "-before", text});
    SwitchRow* r = row.get();
    auto click = [&app, r](const tk::Event&) {
        r->variable->set(!truth(*r->variable));
        if (r->command) r->command();
    };
    r->click_control = t.bind(r->control, "<Button-1>", click);
    r->click_row = t.bind(r->row, "<Button-1>", click);
    variable.on_write([&app, r](const std::string&) { paint_switch(app, *r); });
    paint_switch(app, *r);
    s.rows.push_back(std::move(row));
}

void build_drafting_switches(app::QuorvaneApp& app) {
    SwitchState& s = switch_state(app);
    tk::Interp& t = app.tk;
    s.side_grid = t.var(app.view.grid_visible);
    s.side_snap = t.var(app.view.snap_enabled);
    s.side_dimensions = t.var(app.view.dimensions_visible);
    app.installed.snap_var = &s.side_snap;
    app.installed.dimension_visibility_var = &s.side_dimensions;
    s.side_joint_names = t.var(app.view.show_node_labels);
    s.side_member_names = t.var(app.view.show_member_labels);
    app.installed.joint_names_var = &s.side_joint_names;
    app.installed.member_names_var = &s.side_member_names;
    toggle_switch(app, "Joint names", s.side_joint_names, [&app] { apply_side_names(app); });
    toggle_switch(app, "Member names", s.side_member_names, [&app] { apply_side_names(app); });
    toggle_switch(app, "Grid", s.side_grid, [&app] { apply_side_grid(app); });
    toggle_switch(app, "Dimensions", s.side_dimensions, [&app] { apply_side_dimensions(app); });
    toggle_switch(app, "Snap to grid", s.side_snap, [&app] { apply_side_snap(app); });
}

}  // namespace style::style
