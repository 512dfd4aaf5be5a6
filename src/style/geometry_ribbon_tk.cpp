#include "style/geometry_ribbon_tk.hpp"

#include <exception>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

#include "app/analysis_model.hpp"
#include "app/model_change.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/value.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_settings_tk.hpp"
#include "style/controls.hpp"
#include "style/controls_tk.hpp"
#include "style/geometry_icons.hpp"
#include "style/ribbon_kit_tk.hpp"
#include "style/ribbon_state_tk.hpp"
#include "style/tool_icons_tk.hpp"
#include "ui_schema/ui_schema.hpp"

namespace style::geometry {

namespace tk = platform::tk;
using app::QuorvaneApp;
using app::Tool;
using ribbon_pages::guarded;
using ribbon_pages::keep_command;
using ribbon_pages::upper;

namespace {

constexpr const char* PREDEFINED_STYLE = "Predefined.TMenubutton";
// The look of a tool button for a button that arms no tool (never highlighted).
constexpr const char* COMMAND_STYLE = "Ribbon.TButton";

struct GeometryState {
    tk::Var structure_type_var, detected_var;
    tk::Var v_ortho, v_snap, v_dim;
    tk::Timer tick;
    GeometryRibbonView view;
};

GeometryState* geometry_state(QuorvaneApp& app) {
    return static_cast<GeometryState*>(ribbon_pages::ribbon_state(app).geometry.get());
}

// The group frame's background, or "" when it cannot be read.
// The detection line: the drawing's one reading (the declared type as the
// analysis takes it), the sidebar's "Structure" line, so the two never
// disagree ("Beam" there, "Reads as a beam" here).
// A reading that is not a kind of structure stands as it is.
std::string detected_text(const std::string& panel_text) {
    if (panel_text == "Structure geometry incomplete") return panel_text;
    return "Reads as a " + ribbon_pages::lower(panel_text);
}

std::string bg_of(tk::Interp& t, const tk::Widget& w) {
    try {
        return t.call({w, "cget", "-bg"}).str();
    } catch (const std::exception&) {
        return "";
    }
}

// A plain row frame in `group` with the group's background, packed at the top.
tk::Widget make_row(tk::Interp& t, const tk::Widget& group, const char* name, tk::Obj pady) {
    const tk::Widget row = group.child(name);
    t.call({"frame", row, "-bg", t.call({group, "cget", "-bg"})});
    t.call({"pack", row, "-side", "top", "-fill", "x", "-pady", std::move(pady)});
    return row;
}

// Shows `photo` on `w` above its text and keeps it as long as `w`.
void show_image(tk::Interp& t, const tk::Widget& w, const std::shared_ptr<tk::Photo>& photo) {
    t.call({w, "configure", "-image", *photo, "-compound", "top"});
    t.keep_while_exists(w, photo);
}

std::shared_ptr<tk::Photo> get_icon(tk::Interp& t, std::string_view name) { return builtin_icon(t, name, 24); }

// Runs a main-window operation from a button: an empty slot writes
// "Not implemented".
void run_or_todo(QuorvaneApp& app, const std::function<void(QuorvaneApp&)>& fn) {
    if (fn) {
        fn(app);
    } else {
        app.todo();
    }
}

// ---- Structure Type ----------------------------------------------------------

void structure_type_group(QuorvaneApp& app, GeometryState& s, const tk::Widget& parent,
                          const ::style::style::Helpers& helpers, const std::weak_ptr<GeometryState>& weak) {
    tk::Interp& t = app.tk;
    const tk::Widget g = helpers.group(t, parent.child("structure_type"), "Structure Type");
    const std::string stored = app.dg ? app.dg->structure_type_or_default() : "auto";
    s.structure_type_var = t.var(std::string(structure_type_label(stored)));
    const tk::Widget box = g.child("type");
    std::vector<tk::Obj> labels;
    for (const auto& [label, code] : STRUCTURE_TYPE_CODES) labels.emplace_back(label);
    t.call({"ttk::combobox", box, "-state", "readonly", "-width", 13, "-values", tk::Obj(labels), "-textvariable",
            s.structure_type_var});
    t.call({"pack", box, "-side", "top", "-anchor", "w", "-padx", 6, "-pady", tk::Obj::list({4, 2})});
    s.detected_var = t.var("");
    const std::string bg = bg_of(t, g);
    const tk::Widget line = g.child("detected");
    std::vector<tk::Obj> words = {"label", line, "-textvariable", s.detected_var, "-fg", "#334155", "-font",
                                  controls::tk_font("Segoe UI", 9)};
    if (!bg.empty()) {
        words.emplace_back("-bg");
        words.emplace_back(bg);
    }
    t.call(words);
    t.call({"pack", line, "-side", "top", "-anchor", "w", "-padx", 6});
    s.view.structure_type_box = box;
    s.view.structure_type_var = &s.structure_type_var;
    s.view.detected_var = &s.detected_var;

    // Answers false once the selector is gone; never redraws (a redraw
    // would notify the listeners again).
    auto refresh = [&app, weak, box]() -> bool {
        auto st = weak.lock();
        if (!st) return false;
        try {
            if (!app.tk.exists(box)) return false;
        } catch (const tk::TclError&) {
            return false;
        }
        try {
            if (!app.dg || app.dg->members.empty()) {
                st->detected_var.set("Nothing drawn yet");
            } else {
                st->detected_var.set(detected_text(app::structure_type_panel_text(app.dg.get())));
            }
            const std::string code = app.dg ? app.dg->structure_type_or_default() : "auto";
            const std::string label(structure_type_label(code));
            if (st->structure_type_var.get() != label) st->structure_type_var.set(label);
        } catch (...) {
            st->detected_var.set("");
        }
        return true;
    };
    s.view.refresh_detected = refresh;

    auto on_change = [&app, weak, refresh] {
        auto st = weak.lock();
        if (!st) return;
        const std::string label = st->structure_type_var.get();
        std::string code = "auto";
        for (const auto& [l, c] : STRUCTURE_TYPE_CODES)
            if (l == label) code = std::string(c);
        if (!app.dg) throw core::ValueError("There is no drawing to declare a structure type for.");
        app.dg->structure_type = code;  // no undo entry, no notification
        refresh();
        // The sidebar's structure line and the member table's roles read the
        // declared type too.
        draw::render_panels(app, true);
    };
    auto selected = std::make_shared<tk::Binding>(
        t.bind(box, "<<ComboboxSelected>>", [on_change](const tk::Event&) { on_change(); }));
    t.keep_while_exists(box, selected);

    app::add_model_change_listener(app, draw::ModelChangeListener([refresh] {
                                       return refresh() ? draw::ListenerAnswer::Keep : draw::ListenerAnswer::Remove;
                                   }));
    // The slow fallback tick: first after 500 ms, then every 10 s while the
    // selector exists.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [&app, weak, refresh, tick_weak = std::weak_ptr<std::function<void()>>(tick)] {
        auto st = weak.lock();
        if (!st || !refresh()) return;
        auto again = tick_weak.lock();
        if (!again) return;
        try {
            st->tick = app.tk.after(STRUCTURE_TYPE_FALLBACK_MS, [again] { (*again)(); });
        } catch (const tk::TclError&) {
        }
    };
    t.keep_while_exists(box, tick);
    s.tick = t.after(500, [tick_weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (auto fn = tick_weak.lock()) (*fn)();
    });
}

// ---- Tools (built, never shown) -------------------------------------------------

void tools_group(QuorvaneApp& app, GeometryState& s, const tk::Widget& parent, const ::style::style::Helpers& helpers) {
    tk::Interp& t = app.tk;
    const tk::Widget g = helpers.group(t, parent.child("tools"), "Tools");
    t.call({"pack", "forget", g});
    s.view.tools_group = g;
    const auto ico_ortho = get_icon(t, "ortho");
    const auto ico_snap = get_icon(t, "snap");
    const auto ico_dim = get_icon(t, "dimension");
    s.v_ortho = t.var(app.ribbon_widgets.ortho_enabled.value_or(true));
    s.v_snap = t.var(app.view.snap_enabled);
    s.v_dim = t.var(app.view.dimensions_visible);
    app.installed.ribbon_snap_var = &s.v_snap;
    app.installed.ribbon_dimension_var = &s.v_dim;

    auto read = [](tk::Var& v) { return tk::Obj(v.get()).as_bool(); };
    tk::Var* v_ortho = &s.v_ortho;
    tk::Var* v_snap = &s.v_snap;
    tk::Var* v_dim = &s.v_dim;
    auto apply_ortho = [&app, v_ortho, read] {
        app.ribbon_widgets.ortho_enabled = read(*v_ortho);
        app.todo();  // the drafting tools need no ortho mode
    };
    auto apply_snap = [&app, v_snap, read] {
        app.view.snap_enabled = read(*v_snap);
        if (app.hooks.view.toggle_snap) {
            app.hooks.view.toggle_snap(app, read(*v_snap));
        } else {
            app.todo();
        }
    };
    auto apply_dim = [&app, v_dim, read] {
        app.view.dimensions_visible = read(*v_dim);
        if (app.hooks.view.toggle_dimensions) {
            app.hooks.view.toggle_dimensions(app, read(*v_dim));
        } else {
            app.todo();
        }
        if (read(*v_dim)) {
            app.view.dimension_color = "#7dd3fc";
            if (app.hooks.view.redraw) app.hooks.view.redraw(app);
        }
    };

    const tk::Widget tools_row = make_row(t, g, "toggles", 2);
    struct Toggle {
        const char* name;
        const std::shared_ptr<tk::Photo>& icon;
        tk::Var& var;
        std::function<void()> apply;
        const char* tip;
    };
    const Toggle toggles[] = {
        {"ortho", ico_ortho, s.v_ortho, apply_ortho,
         "Ortho: not needed. Members always connect two existing nodes; place nodes with the grid or the "
         "coordinate table."},
        {"snap", ico_snap, s.v_snap, apply_snap, "Snap Grid (F8)"},
        {"dimension", ico_dim, s.v_dim, apply_dim, "Display Dimensions"},
    };
    for (const Toggle& tg : toggles) {
        const tk::Widget b = tools_row.child(tg.name);
        t.call({"ttk::checkbutton", b, "-variable", tg.var});
        t.call({b, "configure", "-command", keep_command(t, b, tg.apply)});
        if (tg.icon) {
            t.call({b, "configure", "-image", *tg.icon});
            t.keep_while_exists(b, tg.icon);
        }
        t.call({"pack", b, "-side", "left", "-padx", 2});
        if (std::string_view(tg.name) == "ortho") t.call({b, "state", "disabled"});
        tooltip(t, b, tg.tip);
    }

    const tk::Widget quick_row = make_row(t, g, "quick", 4);
    struct Quick {
        const char* icon;
        std::function<void(QuorvaneApp&)> fn;  // as found now
        const char* tip;
    };
    const auto& rc = app.hooks.ribbon_commands;
    const Quick quick[] = {{"grid-settings", rc.open_grid_settings, "Grid Settings"},
                           {"offset-node", rc.offset_node, "Offset Node"},
                           {"offset-member", rc.offset_member, "Offset Member"}};
    for (const Quick& q : quick) {
        const tk::Widget b = quick_row.child(q.icon);
        t.call({"ttk::button", b});
        auto fn = q.fn;
        t.call({b, "configure", "-command", keep_command(t, b, [&app, fn] { run_or_todo(app, fn); })});
        if (const auto img = get_icon(t, q.icon)) {
            t.call({b, "configure", "-image", *img});
            t.keep_while_exists(b, img);
        }
        t.call({"pack", b, "-side", "left", "-padx", 2});
        tooltip(t, b, q.tip);
    }
}

// ---- Select -------------------------------------------------------------------------

void select_group(QuorvaneApp& app, const tk::Widget& parent, const ::style::style::Helpers& helpers) {
    tk::Interp& t = app.tk;
    // Found once: a load-select command installed later is not seen.
    const app::AppFn select_load = app.hooks.tools.set_load_select_mode;
    const tk::Widget g = helpers.group(t, parent.child("select"), "Select");
    const tk::Widget row = make_row(t, g, "row", tk::Obj::list({1, 0}));
    struct Filter {
        const char* kind;
        const char* tip;
        const char* key;
        const char* letter;
    };
    for (const Filter& f : {Filter{"node", "Select Node", "SELECT_NODE", "N"},
                            Filter{"member", "Select Member", "SELECT_MEMBER", "M"},
                            Filter{"support", "Select Support", "SELECT_SUPPORT", "S"},
                            Filter{"load", "Select Load", "SELECT_LOAD", "L"}}) {
        const std::string kind = f.kind;
        std::function<void()> command;
        if (kind == "load") {
            if (!select_load) continue;
            command = [&app, select_load] { select_load(app); };
        } else {
            command = [&app, kind] { app.set_select_mode(kind); };
        }
        const tk::Widget b = row.child(kind);
        t.call({"ttk::button", b, "-text", "Select\n" + kind + "s", "-width", -6, "-compound", "top"});
        t.call({b, "configure", "-command", keep_command(t, b, std::move(command))});
        std::shared_ptr<tk::Photo> icon;
        guarded([&] { icon = tool_icons::icon(t, "select", kind, 24, row); });
        if (icon) {
            show_image(t, b, icon);
        } else {
            t.call({b, "configure", "-text", f.letter, "-width", 3});
        }
        t.call({"pack", b, "-side", "left", "-padx", 1});
        tooltip(t, b, f.tip);
        app.register_tool_button(f.key, b);
    }
}

// ---- Draw new and the truss-member menu ----------------------------------------------

void draw_group(QuorvaneApp& app, GeometryState& s, const tk::Widget& parent, const ::style::style::Helpers& helpers) {
    tk::Interp& t = app.tk;
    const tk::Widget g = helpers.group(t, parent.child("draw"), "Draw new");
    const tk::Widget row = make_row(t, g, "row", tk::Obj::list({1, 0}));
    struct ToolButton {
        const char* name;
        const char* text;
        Tool tool;
        const char* kit_kind;
        const char* fallback_icon;
        const char* tip;
        const char* key;
    };
    for (const ToolButton& d : {ToolButton{"node", "Add\nnode", Tool::POINT, "node", "node", "Draw Node", "POINT"},
                                ToolButton{"member", "Add\nmember", Tool::MEMBER, "member", "beam", "Draw Member",
                                           "MEMBER"}}) {
        const tk::Widget b = row.child(d.name);
        t.call({"ttk::button", b, "-text", d.text, "-width", -6, "-compound", "top"});
        const Tool tool = d.tool;
        t.call({b, "configure", "-command", keep_command(t, b, [&app, tool] { app.set_tool(tool); })});
        std::shared_ptr<tk::Photo> icon;
        guarded([&] { icon = tool_icons::icon(t, "draw", d.kit_kind, 24, row); });
        if (!icon) icon = get_icon(t, d.fallback_icon);
        if (icon) show_image(t, b, icon);
        t.call({"pack", b, "-side", "left", "-padx", 2});
        tooltip(t, b, d.tip);
        app.register_tool_button(d.key, b);
    }

    const tk::Widget mb = row.child("truss_role");
    t.call({"ttk::button", mb, "-text", "Make\ntruss", "-width", -6, "-compound", "top", "-style", COMMAND_STYLE});
    std::shared_ptr<tk::Photo> icon;
    guarded([&] { icon = ribbon_kit::icon(t, "truss_role", 24, row); });
    if (icon) {
        show_image(t, mb, icon);
    } else {
        t.call({mb, "configure", "-text", "T", "-width", 3});
    }
    const tk::Widget menu = mb.child("menu");
    t.call({"menu", menu, "-tearoff", 0});
    t.call({mb, "configure", "-command", keep_command(t, mb, [&t, mb, menu] {
                std::exception_ptr failed;
                try {
                    const long long x = t.call({"winfo", "rootx", mb}).as_int();
                    const long long y =
                        t.call({"winfo", "rooty", mb}).as_int() + t.call({"winfo", "height", mb}).as_int();
                    t.call({"tk_popup", menu, x, y});
                } catch (...) {
                    failed = std::current_exception();
                }
                guarded([&] { t.call({"grab", "release", menu}); });
                if (failed) std::rethrow_exception(failed);
            })});
    // Found once, when the page is built.
    const auto set_truss = app.hooks.ribbon_commands.set_truss_members;
    auto truss_cmd = [&app, set_truss](std::string scope, bool as_truss) {
        return [&app, set_truss, scope = std::move(scope), as_truss] {
            if (set_truss) {
                set_truss(app, scope, as_truss);
            } else {
                app.todo();
            }
        };
    };
    auto add = [&](const char* label, std::function<void()> fn) {
        t.call({menu, "add", "command", "-label", label, "-command", keep_command(t, menu, std::move(fn))});
    };
    add("Selected Members \u2192 Truss", truss_cmd("selected", true));
    add("All Members \u2192 Truss", truss_cmd("all", true));
    t.call({menu, "add", "separator"});
    add("Selected Members \u2192 Beam/Frame", truss_cmd("selected", false));
    add("All Members \u2192 Beam/Frame", truss_cmd("all", false));
    t.call({"pack", mb, "-side", "left", "-padx", 2});
    tooltip(t, mb,
            "Truss Members: set the selected or all members as pin-jointed truss bars (axial force only, shown in "
            "teal), or back to beam/frame.");
    s.view.truss_role_button = mb;
    s.view.truss_role_menu = menu;
}

// ---- Supports -------------------------------------------------------------------------

// The support tool armed with `type` at 90 degrees: the tool, then the
// kind with its button highlighted and its mode label.  Nothing is reported.
void set_support(QuorvaneApp& app, const std::string& type) {
    guarded([&] { app.set_tool(Tool::SUPPORT); });
    guarded([&] {
        draw::set_support_type(app, type, 90.0);
        app.highlight_tool("SUPPORT_" + upper(type));
        if (app.hooks.view.show_mode_label) app.hooks.view.show_mode_label(app, "SUPPORT " + type);
    });
}

void supports_group(QuorvaneApp& app, GeometryState& s, const tk::Widget& parent,
                    const ::style::style::Helpers& helpers) {
    tk::Interp& t = app.tk;
    const tk::Widget g = helpers.group(t, parent.child("supports"), "Supports");
    const tk::Widget row = make_row(t, g, "row", tk::Obj::list({1, 0}));
    struct Kind {
        const char* type;
        const char* icon;
        const char* tip;
    };
    const Kind kinds[] = {{"Fixed", "support-fixed", "Fixed Support (vertical)"},
                          {"Hinge", "support-hinge", "Hinge/Pin Support (vertical)"},
                          {"Roller", "support-roller", "Roller Support (vertical)"},
                          {"Link", "support-link", "Link Support \u2014 one force along the link"},
                          {"Cable", "support-cable", "Cable Support \u2014 tension only along the cable"}};
    std::vector<std::shared_ptr<tk::Photo>> icons;
    for (const Kind& k : kinds) icons.push_back(get_icon(t, k.icon));
    const auto change_icon = get_icon(t, "change-support");
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const std::string type = kinds[i].type;
        const tk::Widget b = row.child(ribbon_pages::lower(type));
        t.call({"ttk::button", b, "-text", type, "-width", -6, "-compound", "top"});
        t.call({b, "configure", "-command", keep_command(t, b, [&app, type] { set_support(app, type); })});
        if (icons[i]) show_image(t, b, icons[i]);
        t.call({"pack", b, "-side", "left", "-padx", 2});
        tooltip(t, b, kinds[i].tip);
        app.register_tool_button("SUPPORT_" + upper(type), b);
    }
    // The combined Link/Cable button: made and registered, never shown.
    const tk::Widget lc_menu = row.child("link_cable_menu");
    t.call({"menu", lc_menu, "-tearoff", 0});
    t.call({lc_menu, "add", "command", "-label", "Link \u2014 one axial force", "-command",
            keep_command(t, lc_menu, [&app] { set_support(app, "Link"); })});
    t.call({lc_menu, "add", "command", "-label", "Cable \u2014 tension only", "-command",
            keep_command(t, lc_menu, [&app] { set_support(app, "Cable"); })});
    const tk::Widget lc = row.child("link_cable");
    t.call({"ttk::menubutton", lc, "-text", "Link/Cable", "-menu", lc_menu, "-width", 9});
    tooltip(t, lc, "Place a Link or Cable support");
    app.register_tool_button("SUPPORT_LINK_CABLE", lc);
    s.view.link_cable_button = lc;

    // Found once: without a change-support command the button does nothing.
    const auto change = app.hooks.tools.change_selected_support;
    const tk::Widget cb = row.child("change");
    t.call({"ttk::button", cb, "-text", "Change\nsupport", "-width", -6, "-compound", "top"});
    t.call({cb, "configure", "-command", keep_command(t, cb, [&app, change] {
                if (change) change(app, std::nullopt);
            })});
    if (change_icon) show_image(t, cb, change_icon);
    t.call({"pack", cb, "-side", "left", "-padx", tk::Obj::list({2, 0})});
    tooltip(t, cb, "Change Support: change the selected support type or direction");
    app.register_tool_button("CHANGE_SUPPORT", cb);
    s.view.change_support_button = cb;
}

// ---- Predefined ------------------------------------------------------------------------

// The truss insert; a failure is reported and a default placement armed.
void insert_truss(QuorvaneApp& app, const std::string& kind) {
    try {
        if (app.hooks.ribbon_commands.insert_predefined_truss) {
            app.hooks.ribbon_commands.insert_predefined_truss(app, kind);
        } else {
            app.todo();
        }
        return;
    } catch (const std::exception& e) {
        guarded([&] { app.update_status(std::string("Truss command failed: ") + e.what()); });
    } catch (...) {
        guarded([&] { app.update_status("Truss command failed: "); });
    }
    guarded([&] {
        if (app.hooks.view.show_mode_label) app.hooks.view.show_mode_label(app, "INSERT " + upper(kind));
        core::Value::Map record;
        record.insert_or_assign("type", core::Value("truss"));
        record.insert_or_assign("kind", core::Value(kind));
        record.insert_or_assign("panels", core::Value(6));
        record.insert_or_assign("span", core::Value(12.0));
        record.insert_or_assign("height", core::Value(3.0));
        record.insert_or_assign("grid", core::Value(0.5));
        app.loads.pending_predef = core::Value(std::move(record));
        app.update_status("Insert " + kind + ": click canvas to place (fallback)");
    });
}

void predefined_group(QuorvaneApp& app, GeometryState& s, const tk::Widget& parent,
                      const ::style::style::Helpers& helpers) {
    tk::Interp& t = app.tk;
    const tk::Widget g = helpers.group(t, parent.child("predefined"), "Predefined");
    using Slot = std::function<void(QuorvaneApp&, const std::string&)> app::RibbonCommandHooks::*;
    // The slot is read when the entry is chosen.
    auto insert = [&app](Slot slot, std::string kind) {
        return [&app, slot, kind = std::move(kind)] {
            const auto& fn = app.hooks.ribbon_commands.*slot;
            if (fn) {
                fn(app, kind);
            } else {
                app.todo();
            }
        };
    };
    auto make_button = [&](const char* name, const char* text, const char* icon) {
        const tk::Widget mb = g.child(name);
        t.call({"ttk::menubutton", mb, "-text", text, "-direction", "below", "-width", -6, "-style",
                PREDEFINED_STYLE});
        if (const auto img = get_icon(t, icon)) show_image(t, mb, img);
        const tk::Widget menu = mb.child("menu");
        t.call({"menu", menu, "-tearoff", 0});
        t.call({mb, "configure", "-menu", menu});
        return std::pair{mb, menu};
    };
    auto add = [&](const tk::Widget& menu, const std::string& label, std::function<void()> fn) {
        t.call({menu, "add", "command", "-label", label, "-command", keep_command(t, menu, std::move(fn))});
    };
    auto pack = [&](const tk::Widget& mb) { t.call({"pack", mb, "-side", "left", "-padx", 2, "-pady", 2}); };

    const auto [mb_beam, m_beam] = make_button("beam", "Beam", "predef-beam");
    for (const std::string& label : ui_schema::predefined_kinds("beam"))
        add(m_beam, label, insert(&app::RibbonCommandHooks::insert_predefined_beam, label));
    pack(mb_beam);

    const auto [mb_truss, m_truss] = make_button("truss", "Truss", "predef-truss");
    const tk::Widget m_bridge = m_truss.child("bridge"), m_roof = m_truss.child("roof");
    t.call({"menu", m_bridge, "-tearoff", 0});
    t.call({"menu", m_roof, "-tearoff", 0});
    for (const std::string& label : ui_schema::predefined_kinds("truss", "bridge"))
        add(m_bridge, label, [&app, kind = "Bridge:" + label] { insert_truss(app, kind); });
    for (const std::string& label : ui_schema::predefined_kinds("truss", "roof"))
        add(m_roof, label, [&app, kind = "Roof:" + label] { insert_truss(app, kind); });
    t.call({m_truss, "add", "cascade", "-label", "Bridge Trusses", "-menu", m_bridge});
    t.call({m_truss, "add", "cascade", "-label", "Roof Trusses", "-menu", m_roof});
    pack(mb_truss);

    const auto [mb_frame, m_frame] = make_button("frame", "Frame", "predef-frame");
    for (const std::string& label : ui_schema::predefined_kinds("frame"))
        add(m_frame, label, insert(&app::RibbonCommandHooks::insert_predefined_frame, label));
    t.call({m_frame, "add", "separator"});
    add(m_frame, "Structure Wizard\u2026", [&app] {
        if (app.hooks.ribbon_commands.open_structure_wizard) {
            app.hooks.ribbon_commands.open_structure_wizard(app);
        } else {
            app.todo();
        }
    });
    pack(mb_frame);

    const auto [mb_cable, m_cable] = make_button("cable", "Cable", "predef-cable");
    for (const auto& item : ui_schema::predefined("cable").items)
        add(m_cable, std::string(item.label),
            insert(&app::RibbonCommandHooks::insert_predefined_cable, std::string(item.kind.value_or(item.label))));
    pack(mb_cable);

    s.view.predefined_beam = mb_beam;
    s.view.predefined_truss = mb_truss;
    s.view.predefined_frame = mb_frame;
    s.view.predefined_cable = mb_cable;
    s.view.truss_bridge_menu = m_bridge;
    s.view.truss_roof_menu = m_roof;
}

// Key "name:size" -> photo.  UI thread only.
std::map<std::string, std::shared_ptr<tk::Photo>, std::less<>>& icon_cache() {
    static std::map<std::string, std::shared_ptr<tk::Photo>, std::less<>> photos;
    return photos;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string_view structure_type_label(std::string_view code) {
    for (const auto& [label, c] : STRUCTURE_TYPE_CODES)
        if (c == code) return label;
    return STRUCTURE_TYPE_CODES[0].first;
}

std::shared_ptr<tk::Photo> builtin_icon(tk::Interp& t, std::string_view name, int size) {
    const std::string key = std::string(name) + ":" + core::num::integer(size);
    auto& cache = icon_cache();
    if (auto it = cache.find(key); it != cache.end()) {
        try {
            (void)it->second->width();  // "image width": fails once Tk lost the image
            return it->second;
        } catch (const std::exception&) {
            cache.erase(it);
        }
    }
    std::optional<platform::gfx::Image> image = render_builtin(name, size);
    if (!image) return nullptr;
    auto photo = std::make_shared<tk::Photo>(t.photo());
    photo->put_argb32_premultiplied(image->data(), image->width(), image->height(), image->stride());
    cache[key] = photo;
    return photo;
}

std::size_t builtin_icon_cache_size() { return icon_cache().size(); }

void tooltip(tk::Interp& t, const tk::Widget& widget, std::string text) {
    struct Tip {
        std::optional<tk::Widget> win;
        tk::Binding show, hide;
    };
    auto state = std::make_shared<Tip>();
    std::weak_ptr<Tip> weak = state;
    state->show = t.bind(widget, "<Enter>", [&t, weak, widget, text](const tk::Event&) {
        auto s = weak.lock();
        if (!s || s->win) return;
        const tk::Widget w = t.unique_child(widget, "tip");
        s->win = w;
        t.call({"toplevel", w});
        t.call({"wm", "overrideredirect", w, 1});
        guarded([&] { t.call({"wm", "attributes", w, "-topmost", 1}); });
        const long long x = t.call({"winfo", "rootx", widget}).as_int() + 10;
        const long long y =
            t.call({"winfo", "rooty", widget}).as_int() + t.call({"winfo", "height", widget}).as_int() + 2;
        t.call({"wm", "geometry", w, "+" + core::num::integer(x) + "+" + core::num::integer(y)});
        const tk::Widget label = w.child("l");
        t.call({"label", label, "-text", text, "-bg", "#111", "-fg", "#fff", "-relief", "solid", "-bd", 1, "-padx", 6,
                "-pady", 2});
        t.call({"pack", label});
    });
    state->hide = t.bind(widget, "<Leave>", [&t, weak](const tk::Event&) {
        auto s = weak.lock();
        if (!s || !s->win) return;
        const tk::Widget w = *s->win;
        s->win.reset();
        if (t.exists(w)) t.call({"destroy", w});
    });
    t.keep_while_exists(widget, state);
}

void legacy_poll(QuorvaneApp& app, std::function<std::optional<bool>()> fn, tk::Timer& slot, int ms) {
    const std::optional<bool> answer = fn();
    if (answer && !*answer) return;
    try {
        slot = app.tk.after(ms, [&app, fn = std::move(fn), &slot, ms] { legacy_poll(app, fn, slot, ms); });
    } catch (const tk::TclError&) {
    }
}

std::optional<GeometryRibbonView> geometry_ribbon_view(QuorvaneApp& app) {
    GeometryState* s = geometry_state(app);
    if (s == nullptr) return std::nullopt;
    return s->view;
}

// The ribbon's tool buttons and menu buttons: the secondary face and the
// ribbon kit's Segoe UI 9, with snug padding, like the other pages' buttons.
void ribbon_button_styles(tk::Interp& t) {
    namespace ctl = ::style::controls;
    for (const char* name : {"Tool.TButton", "ToolActive.TButton", PREDEFINED_STYLE, COMMAND_STYLE}) {
        t.call({"ttk::style", "configure", name, "-padding", tk::Obj::list({2, 2}), "-font",
                ctl::tk_font("Segoe UI", 9)});
    }
    // White text on the active tool's red.
    t.call({"ttk::style", "configure", "ToolActive.TButton", "-foreground", "#ffffff"});
    t.call({"ttk::style", "configure", PREDEFINED_STYLE, "-background",
            ctl::SECONDARY_BG, "-bordercolor", ctl::SECONDARY_EDGE, "-lightcolor", ctl::SECONDARY_BG, "-darkcolor",
            ctl::SECONDARY_EDGE, "-relief", "raised", "-arrowcolor", ctl::INK});
    // Picture over the label, no drop-down arrow: the page then fits 1280 pixels.
    t.call({"ttk::style", "layout", PREDEFINED_STYLE,
            "Menubutton.border -sticky nswe -children {Menubutton.focus -sticky nswe -children "
            "{Menubutton.padding -sticky nswe -children {Menubutton.label -sticky nswe}}}"});
    t.call({"ttk::style", "map", PREDEFINED_STYLE, "-background",
            tk::Obj::list({"pressed", "#cbd5e1", "active", ctl::SECONDARY_HOVER})});
}

void populate(QuorvaneApp& app, const tk::Widget& parent, const ::style::style::Helpers& helpers) {
    if (helpers.group == nullptr) throw core::KeyError("group");
    guarded([&] { ribbon_button_styles(app.tk); });
    auto state = std::make_shared<GeometryState>();
    ribbon_pages::ribbon_state(app).geometry = state;
    std::weak_ptr<GeometryState> weak = state;
    structure_type_group(app, *state, parent, helpers, weak);
    tools_group(app, *state, parent, helpers);
    select_group(app, parent, helpers);
    draw_group(app, *state, parent, helpers);
    supports_group(app, *state, parent, helpers);
    predefined_group(app, *state, parent, helpers);
}

}  // namespace style::geometry
