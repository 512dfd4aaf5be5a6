#include "style/workspace_builder_tk.hpp"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/guarded.hpp"
#include "draw/view_settings_tk.hpp"
#include "draw/view_tk.hpp"
#include "style/controls_tk.hpp"
#include "style/docked_panel_tk.hpp"
#include "style/side_panels_tk.hpp"
#include "style/workspace_switch_tk.hpp"

namespace style::style {

namespace tk = platform::tk;

namespace {

// The builder's own handles, kept as long as the workspace.
struct BuilderState {
    std::vector<tk::Command> commands;
    std::vector<tk::Binding> bindings;
    std::shared_ptr<DockedPanel> loads, geometry, sections;
    tk::Widget load_library_tab, live_patterns_tab;
};

// A command that calls a hook slot, or says "Not implemented" without one.
template <class Slot>
tk::Command slot_command(app::QuorvaneApp& app, Slot slot) {
    return app.tk.command([&app, slot] {
        const auto& fn = slot(app);
        if (fn) {
            fn(app);
        } else {
            app.todo();
        }
    });
}

// ---- 1. Drafting sidebar -----------------------------------------------------

void build_sidebar(app::QuorvaneApp& app, BuilderState& b, app::WorkspaceFrames& f) {
    tk::Interp& t = app.tk;
    f.sidebar = f.main.child("sidebar");
    t.call({"frame", f.sidebar, "-width", SIDEBAR_W, "-background", SIDEBAR_BG, "-highlightbackground", "#aeb4bb",
            "-highlightthickness", 1});
    t.call({"pack", f.sidebar, "-side", "left", "-fill", "y"});
    t.call({"pack", "propagate", f.sidebar, 0});
    app.installed.drafting_sidebar = f.sidebar;
    f.rail_top = f.sidebar.child("rail_top");
    t.call({"frame", f.rail_top, "-height", 22, "-background", "#eef0f2", "-highlightbackground", "#c1c6cb",
            "-highlightthickness", 1});
    t.call({"pack", f.rail_top, "-fill", "x"});
    f.rail_toggle = f.rail_top.child("toggle");
    t.call({"label", f.rail_toggle, "-text", "\u00ab", "-background", "#eef0f2", "-foreground", "#4b5563", "-cursor",
            "hand2", "-font", controls::tk_font("Segoe UI Symbol", 11, true)});
    t.call({"pack", f.rail_toggle, "-anchor", "w", "-padx", 8});
    f.drafting_options = f.sidebar.child("options");
    app.workspace.frames = f;  // the heading and switches need the sidebar
    sidebar_heading(app, "Show on drawing", {10, 4});
    t.call({"frame", f.drafting_options, "-background", SIDEBAR_BG});
    t.call({"pack", f.drafting_options, "-fill", "x", "-padx", 9, "-pady", tk::Obj::list({0, 3})});
    build_drafting_switches(app);
    sidebar_divider(app, 8);
    const tk::Widget run = f.sidebar.child("run_actions");
    t.call({"frame", run, "-background", SIDEBAR_BG});
    t.call({"pack", run, "-fill", "x", "-padx", 9});
    b.commands.push_back(slot_command(app, [](app::QuorvaneApp& a) -> const app::AppFn& {
        return a.hooks.analysis.open_analysis_dialog;
    }));
    const tk::Widget go = controls::primary(t, run.child("run"), "Run analysis", b.commands.back(),
                                            {.font = controls::FontSpec{"Segoe UI", 9, true}, .padx = 4});
    t.call({"pack", go, "-fill", "x", "-pady", tk::Obj::list({0, 5})});
    b.commands.push_back(
        slot_command(app, [](app::QuorvaneApp& a) -> const app::AppFn& { return a.hooks.analysis.check_model; }));
    const tk::Widget check = controls::secondary(t, run.child("check"), "Check model", b.commands.back(),
                                                 {.font = controls::FontSpec{"Segoe UI", 9, false}, .padx = 4});
    t.call({"pack", check, "-fill", "x"});
    sidebar_divider(app, 8);
    app.installed.selection_heading_var = t.var("Selection");
    app.installed.selection_detail_var = t.var("Nothing selected");
    const tk::Widget heading = f.sidebar.child("selection_heading");
    t.call({"label", heading, "-textvariable", *app.installed.selection_heading_var, "-background", SIDEBAR_BG,
            "-foreground", "#334155", "-font", controls::tk_font("Segoe UI", 9, true), "-wraplength", 120,
            "-justify", "left"});
    t.call({"pack", heading, "-anchor", "w", "-padx", 9});
    const tk::Widget detail = f.sidebar.child("selection_detail");
    t.call({"label", detail, "-textvariable", *app.installed.selection_detail_var, "-background", SIDEBAR_BG,
            "-foreground", "#334155", "-font", controls::tk_font("Segoe UI", 9), "-wraplength", 120, "-justify",
            "left"});
    t.call({"pack", detail, "-anchor", "w", "-padx", 9, "-pady", tk::Obj::list({1, 0})});
    sidebar_divider(app, 8);
    const tk::Widget structure = f.sidebar.child("structure_heading");
    t.call({"label", structure, "-text", "Structure", "-background", SIDEBAR_BG, "-foreground", "#334155", "-font",
            controls::tk_font("Segoe UI", 9, true)});
    t.call({"pack", structure, "-anchor", "w", "-padx", 9});
    app.installed.structure_type_var = t.var("No structure drawn");
    const tk::Widget type = f.sidebar.child("structure_type");
    t.call({"label", type, "-textvariable", *app.installed.structure_type_var, "-background", SIDEBAR_BG,
            "-foreground", "#1e293b", "-font", controls::tk_font("Segoe UI", 9), "-wraplength", 120, "-justify",
            "left"});
    t.call({"pack", type, "-anchor", "w", "-padx", 9, "-pady", tk::Obj::list({2, 0})});
    const tk::Widget spacer = f.sidebar.child("spacer");
    t.call({"frame", spacer, "-background", SIDEBAR_BG});
    t.call({"pack", spacer, "-fill", "both", "-expand", 1});
    app.installed.set_drafting_sidebar_collapsed = [&app](bool collapsed) {
        set_drafting_sidebar_collapsed(app, collapsed);
    };
    app.installed.drafting_sidebar_collapsed = [&app] { return app.workspace.rail_collapsed; };
}

// ---- 2. Canvas frame, live-load pattern bar, canvas ----------------------------

void build_canvas_frame(app::QuorvaneApp& app, BuilderState& b, app::WorkspaceFrames& f) {
    tk::Interp& t = app.tk;
    f.canvas_frame = f.main.child("canvas_frame");
    t.call({"ttk::frame", f.canvas_frame});
    t.call({"pack", f.canvas_frame, "-side", "left", "-fill", "both", "-expand", 1});
    f.live_pattern_menu = f.canvas_frame.child("live_pattern_menu");
    t.call({"ttk::frame", f.live_pattern_menu, "-padding", tk::Obj::list({8, 4})});
    const tk::Widget title = f.live_pattern_menu.child("title");
    t.call({"ttk::label", title, "-text", "LIVE LOAD DISPLAY", "-font", controls::tk_font("Segoe UI", 9, true)});
    t.call({"pack", title, "-side", "left", "-padx", tk::Obj::list({0, 12})});
    app.installed.live_pattern_view_var = t.var("original");
    app.installed.generated_live_pattern_analysis_var = t.var(app.loads.generated_live_patterns_in_analysis);
    b.commands.push_back(t.command([&app] {
        const auto& h = app.hooks.live_patterns;
        const app::AppFn& fn = app.installed.live_pattern_view_var->get() == "original"
                                   ? h.show_original_live_loads
                                   : h.show_generated_live_load_patterns;
        if (fn) {
            fn(app);
        } else {
            app.todo();
        }
    }));
    const tk::Obj select_view = b.commands.back();
    const tk::Widget original = f.live_pattern_menu.child("original");
    t.call({"ttk::radiobutton", original, "-text", "Original", "-value", "original", "-variable",
            *app.installed.live_pattern_view_var, "-command", select_view});
    t.call({"pack", original, "-side", "left", "-padx", tk::Obj::list({0, 8})});
    const tk::Widget generated = f.live_pattern_menu.child("generated");
    t.call({"ttk::radiobutton", generated, "-text", "Generated Live Load Patterns", "-value", "generated",
            "-variable", *app.installed.live_pattern_view_var, "-command", select_view});
    t.call({"pack", generated, "-side", "left", "-padx", tk::Obj::list({0, 14})});
    b.commands.push_back(t.command([&app] {
        const auto& fn = app.hooks.live_patterns.set_generated_live_patterns_in_analysis;
        const std::string v = app.installed.generated_live_pattern_analysis_var->get();
        if (fn) {
            fn(app, !(v.empty() || v == "0"));
        } else {
            app.todo();
        }
    }));
    const tk::Widget include = f.live_pattern_menu.child("include");
    t.call({"ttk::checkbutton", include, "-text", "Add to analysis", "-variable",
            *app.installed.generated_live_pattern_analysis_var, "-command", b.commands.back()});
    t.call({"pack", include, "-side", "left"});
    app.installed.live_pattern_menu = f.live_pattern_menu;
    const tk::Widget bar = f.live_pattern_menu;
    app.installed.set_live_pattern_menu_visible = [&app, bar](bool visible) {
        if (visible) {
            if (!app.tk.managed(bar)) {
                std::vector<tk::Obj> words = {"pack", bar, "-fill", "x"};
                if (app.canvas) {
                    words.emplace_back("-before");
                    words.emplace_back(*app.canvas);
                }
                app.tk.call(words);
            }
        } else {
            app.tk.call({"pack", "forget", bar});
        }
    };
    const tk::Widget canvas = f.canvas_frame.child("canvas");
    t.call({"canvas", canvas, "-bg", "#0f1115", "-highlightthickness", 0});
    app.canvas = canvas;
    t.call({"pack", canvas, "-fill", "both", "-expand", 1});
}

// ---- 3. Workspace frames --------------------------------------------------------

void build_workspace_frames(app::QuorvaneApp& app, app::WorkspaceFrames& f) {
    tk::Interp& t = app.tk;
    f.analysis_workspace = f.canvas_frame.child("analysis_workspace");
    t.call({"frame", f.analysis_workspace, "-bg", "#d6d3d1"});
    f.help_workspace = f.canvas_frame.child("help_workspace");
    t.call({"frame", f.help_workspace, "-bg", "#f1f5f9"});
    f.settings_workspace = f.canvas_frame.child("settings_workspace");
    t.call({"frame", f.settings_workspace, "-bg", "#f1f5f9"});
    app.workspace.frames = f;
    install_workspace_switches(app);
    app.installed.show_help_workspace = [&app] { return show_help_workspace(app); };
    app.installed.show_help_page = [&app](const std::string& page, std::optional<std::string> section) {
        return show_help_page(app, page, section);
    };
    app.installed.show_about = [&app] { return show_help_page(app, "about"); };
    app.installed.show_learn_workspace = [&app](std::optional<std::string> section) {
        return show_help_page(app, "learn", section);
    };
}

// ---- 4. Docked Loads panel --------------------------------------------------------

int next_tag_number() {
    static std::atomic<int> counter{0};
    return ++counter;
}

void build_load_panel(app::QuorvaneApp& app, BuilderState& b, const app::WorkspaceFrames& f) {
    tk::Interp& t = app.tk;
    b.loads = std::make_shared<DockedPanel>(
        app, f.main, f.sidebar, DockedPanel::Config{.name = "load_panel", .title = "Loads", .open_width = 400, .tabs_pad = 6});
    DockedPanel& panel = *b.loads;
    app.installed.load_sidebar = panel.frame();
    app.installed.set_load_sidebar_accordion = [p = b.loads.get()](std::optional<bool> c) { p->set_accordion(c); };
    b.load_library_tab = panel.add_page("library", "Library");
    b.live_patterns_tab = panel.add_page("patterns", "Patterns");
    const tk::Widget combos = panel.add_page("combos", "Combos");
    const tk::Widget display = panel.add_page("display", "Display");
    app.installed.live_pattern_sidebar = b.live_patterns_tab;
    app.installed.live_pattern_panel_active = false;
    // The library page scrolls its content vertically.
    const tk::Widget cv = b.load_library_tab.child("canvas");
    const tk::Widget bar = b.load_library_tab.child("scrollbar");
    const tk::Widget content = cv.child("content");
    b.commands.push_back(t.command([&t, cv, bar](const std::vector<tk::Obj>& args) {
        if (args.size() < 2) return;
        t.call({bar, "set", args[0], args[1]});
        const bool overflow = args[0].as_double() > 0.0 || args[1].as_double() < 1.0;
        if (overflow && !t.managed(bar)) {
            t.call({"pack", bar, "-side", "right", "-fill", "y", "-pady", 2, "-before", cv});
        } else if (!overflow && t.managed(bar)) {
            t.call({"pack", "forget", bar});
        }
    }));
    t.call({"canvas", cv, "-bg", DockedPanel::OPEN_BG, "-highlightthickness", 0, "-borderwidth", 0,
            "-yscrollcommand", b.commands.back()});
    t.call({"ttk::scrollbar", bar, "-orient", "vertical", "-command", tk::Obj::list({cv.path(), "yview"})});
    t.call({"pack", cv, "-side", "left", "-fill", "both", "-expand", 1});
    t.call({"frame", content, "-bg", DockedPanel::OPEN_BG});
    const std::string window =
        t.call({cv, "create", "window", 0, 0, "-window", content, "-anchor", "nw"}).str();
    b.bindings.push_back(t.bind(content, "<Configure>", [&t, cv](const tk::Event&) {
        t.call({cv, "configure", "-scrollregion", t.call({cv, "bbox", "all"})});
    }));
    b.bindings.push_back(t.bind(cv, "<Configure>", [&t, cv, window](const tk::Event& e) {
        t.call({cv, "itemconfigure", window, "-width", e.width});
    }));
    const std::string wheel_tag = "LoadLibraryScroll-" + std::to_string(next_tag_number());
    auto wheel = [&t, cv](int direction) {
        if (direction != 0) t.call({cv, "yview", "scroll", direction, "units"});
        return true;
    };
    b.bindings.push_back(t.bind_break(wheel_tag, "<MouseWheel>", [wheel](const tk::Event& e) {
        return wheel(e.delta > 0 ? -1 : (e.delta < 0 ? 1 : 0));
    }));
    b.bindings.push_back(t.bind_break(wheel_tag, "<Button-4>", [wheel](const tk::Event&) { return wheel(-1); }));
    b.bindings.push_back(t.bind_break(wheel_tag, "<Button-5>", [wheel](const tk::Event&) { return wheel(1); }));
    for (const tk::Widget& w : {cv, content}) {
        std::vector<tk::Obj> tags = {wheel_tag};
        for (const tk::Obj& tag : t.call({"bindtags", w}).as_list()) tags.push_back(tag);
        t.call({"bindtags", w, tags});
    }
    build_load_pages(app, content, wheel_tag, combos, display);
}

// ---- Panel visibility ---------------------------------------------------------------

void install_panel_visibility(app::QuorvaneApp& app, const std::shared_ptr<BuilderState>& b) {
    tk::Interp& t = app.tk;
    DockedPanel* loads = b->loads.get();
    DockedPanel* geometry = b->geometry.get();
    DockedPanel* sections = b->sections.get();
    const tk::Widget library = b->load_library_tab;
    const tk::Widget patterns = b->live_patterns_tab;
    auto refresh = [](const std::function<void()>& fn) {
        if (fn) fn();
    };
    // The geometry tables (a row per joint and per member) are filled by
    // every full redraw and by the settled view refresh; showing their page
    // refills them only when the model changed since.
    auto refresh_if_stale = [&app](const std::function<void()>& fn) {
        if (fn && !draw::side_panels_current(app)) fn();
    };
    auto leave_patterns = [&app] {
        if (app.installed.set_live_pattern_sidebar_visible) app.installed.set_live_pattern_sidebar_visible(false);
    };
    app.installed.set_live_pattern_sidebar_visible = [&app, &t, loads, library, patterns, refresh](bool visible) {
        if (visible) {
            loads->dock();
            loads->set_accordion(false);
            refresh(app.installed.refresh_load_assignment_table);
            t.call({loads->tabs(), "select", patterns});
        } else {
            loads->set_accordion(false);
            if (t.call({loads->tabs(), "select"}).str() == patterns.path()) t.call({loads->tabs(), "select", library});
        }
    };
    app.installed.set_load_sidebar_visible = [&app, &t, loads, library, refresh, leave_patterns](bool visible) {
        if (visible) {
            loads->set_accordion(false);
            loads->dock();
            t.call({loads->tabs(), "select", library});
            refresh(app.installed.refresh_load_assignment_table);
        } else {
            loads->undock();
            leave_patterns();
        }
    };
    app.installed.set_geometry_sidebar_accordion = [geometry](std::optional<bool> c) { geometry->set_accordion(c); };
    app.installed.set_geometry_sidebar_visible = [&app, loads, geometry, refresh_if_stale,
                                                  leave_patterns](bool visible) {
        if (visible) {
            core::guarded(leave_patterns);
            loads->undock();
            geometry->dock();
            geometry->set_accordion(std::nullopt);
            refresh_if_stale(app.installed.refresh_geometry_tables);
        } else {
            geometry->undock();
        }
    };
    app.installed.set_geometry_sidebar_width = [geometry](int requested) { return geometry->set_width(requested); };
    app.installed.geometry_sidebar = geometry->frame();
    app.installed.geometry_resize_grip = geometry->grip();
    app.installed.section_sidebar = sections->frame();
    app.installed.set_section_sidebar_visible = [&app, loads, geometry, sections, refresh,
                                                 leave_patterns](bool visible) {
        if (visible) {
            core::guarded(leave_patterns);
            loads->undock();
            geometry->undock();
            sections->dock();
            sections->set_accordion(std::nullopt);
            refresh(app.installed.refresh_section_details_table);
            refresh(app.installed.refresh_material_details_table);
            refresh(app.installed.refresh_release_table);
        } else {
            sections->undock();
        }
    };
    app.installed.set_section_sidebar_accordion = [sections](std::optional<bool> c) { sections->set_accordion(c); };
}

// ---- 8. Status bar ------------------------------------------------------------------

void build_status_bar(app::QuorvaneApp& app, const app::WorkspaceFrames& f) {
    tk::Interp& t = app.tk;
    app.status_var = t.var("");
    app.installed.status_coords_var = t.var("");
    app.installed.status_snap_var = t.var(app.view.snap_enabled ? "Snap: ON" : "Snap: OFF");
    app.installed.status_toolstep_var = t.var("");
    const tk::Widget bar = app.root.child("status_bar");
    t.call({"ttk::frame", bar});
    t.call({"pack", bar, "-side", "bottom", "-fill", "x", "-before", f.main});
    const tk::Widget coords = bar.child("coords");
    // At least 24 characters wide: the full pointer text ("Pointer at X =
    // 12.00 m, Y = -3.50 m") is longer and must not be cut.
    t.call({"ttk::label", coords, "-textvariable", *app.installed.status_coords_var, "-width", -24, "-anchor", "w"});
    t.call({"pack", coords, "-side", "left", "-padx", 6});
    const tk::Widget snap = bar.child("snap");
    t.call({"ttk::label", snap, "-textvariable", *app.installed.status_snap_var, "-width", 12, "-anchor", "w"});
    t.call({"pack", snap, "-side", "left"});
    const tk::Widget step = bar.child("toolstep");
    t.call({"ttk::label", step, "-textvariable", *app.installed.status_toolstep_var, "-anchor", "w"});
    t.call({"pack", step, "-side", "left", "-padx", 8});
    const tk::Widget message = bar.child("message");
    t.call({"ttk::label", message, "-textvariable", *app.status_var, "-anchor", "e"});
    t.call({"pack", message, "-side", "right", "-padx", 8});
}

}  // namespace

bool show_help_workspace(app::QuorvaneApp& app) {
    if (!app.workspace.frames) throw core::ValueError("The workspace is not built.");
    const app::WorkspaceFrames& f = *app.workspace.frames;
    tk::Interp& t = app.tk;
    set_drafting_rail_visible(app, false);
    t.call({"pack", "forget", f.analysis_workspace});
    t.call({"pack", "forget", f.settings_workspace});
    t.call({"pack", "forget", f.live_pattern_menu});
    if (app.canvas) t.call({"pack", "forget", *app.canvas});
    if (!app.workspace.help_built) {
        if (app.hooks.workspace.build_help_workspace) {
            app.hooks.workspace.build_help_workspace(app, f.help_workspace);
        } else {
            app.todo();
        }
        app.workspace.help_built = true;
    }
    if (!t.managed(f.help_workspace)) t.call({"pack", f.help_workspace, "-fill", "both", "-expand", 1});
    app.analysis.analysis_workspace_active = false;
    return true;
}

bool show_help_page(app::QuorvaneApp& app, const std::string& page, const std::optional<std::string>& section_id) {
    show_help_workspace(app);
    if (app.hooks.workspace.select_help_page) app.hooks.workspace.select_help_page(app, page, section_id);
    return true;
}

void build_workspace(app::QuorvaneApp& app) {
    tk::Interp& t = app.tk;
    auto b = std::make_shared<BuilderState>();
    keep_with_workspace(app, b);
    app::WorkspaceFrames f;
    f.main = app.root.child("main");
    t.call({"ttk::frame", f.main});
    t.call({"pack", f.main, "-fill", "both", "-expand", 1});
    build_sidebar(app, *b, f);
    build_canvas_frame(app, *b, f);
    build_workspace_frames(app, f);
    build_load_panel(app, *b, f);
    b->geometry = std::make_shared<DockedPanel>(
        app, f.main, f.sidebar,
        DockedPanel::Config{.name = "geometry_panel", .title = "Geometry", .open_width = 390, .tabs_pad = 8});
    build_geometry_pages(app, *b->geometry);
    b->sections = std::make_shared<DockedPanel>(
        app, f.main, f.sidebar,
        DockedPanel::Config{
            .name = "section_panel", .title = "Specifications", .open_width = 400, .tabs_pad = 8, .grip = false});
    build_section_pages(app, *b->sections);
    install_panel_visibility(app, b);
    app.installed.refresh_side_panels = [&app] { draw::refresh_side_panels(app); };
    app.installed.set_geometry_sidebar_visible(true);
    build_status_bar(app, f);
}

}  // namespace style::style
