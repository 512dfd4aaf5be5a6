#include "style/ribbons_tk.hpp"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "draw/view_tk.hpp"
#include "style/controls.hpp"
#include "style/controls_tk.hpp"
#include "style/geometry_icons.hpp"
#include "style/geometry_ribbon_tk.hpp"
#include "style/project_menu_tk.hpp"
#include "style/ribbon_kit_tk.hpp"
#include "style/ribbon_state_tk.hpp"

namespace style::ribbons {

namespace tk = platform::tk;
namespace ctl = ::style::controls;
namespace kit = ::style::ribbon_kit;
using app::QuorvaneApp;
using ribbon_pages::guarded;
using ribbon_pages::keep_command;

namespace {

struct LoadsState {
    tk::Var load_visibility;
};

struct SpecsState {
    tk::Var section_labels, material_labels;
};

struct ViewState {
    tk::Var node_labels, member_labels, letters;
};

// The command of a button: the slot as found now, or "Not implemented".
std::function<void()> slot_or_todo(QuorvaneApp& app, std::function<void(QuorvaneApp&)> fn) {
    return [&app, fn = std::move(fn)] {
        if (fn) {
            fn(app);
        } else {
            app.todo();
        }
    };
}

kit::ButtonOptions compact(QuorvaneApp& app, std::string tooltip) {
    kit::ButtonOptions o;
    o.compact = true;
    o.tooltip = std::move(tooltip);
    o.icon = app.hooks.icons.icon;
    return o;
}

}  // namespace

std::string capitalised(std::string_view title) {
    std::string out = ribbon_pages::lower(title);
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// ---- Analysis and Design ---------------------------------------------------

void populate_analysis(QuorvaneApp& app, const tk::Widget& parent, const ::style::style::Helpers&) {
    tk::Interp& t = app.tk;
    const tk::Widget g = kit::group(t, parent.child("analysis"), "Analysis");
    kit::button(t, g.child("check"), "Check\nmodel", "check", keep_command(t, g, slot_or_todo(app, app.hooks.analysis.check_model)),
                compact(app, "Check supports, stability and determinacy before running"));
    kit::button(t, g.child("run"), "Run\nanalysis", "run",
                keep_command(t, g, slot_or_todo(app, app.hooks.analysis.open_analysis_dialog)),
                compact(app, "Choose a method and run the analysis"));
    const tk::Widget hint = kit::group(t, parent.child("hint"), "What happens");
    const tk::Widget label = hint.child("text");
    t.call({"label", label, "-text",
            "Check model: finds missing supports, loose joints and an unstable structure.\n"
            "Run analysis: you pick a method (for a truss: joints or sections). The results\n"
            "then open below in tabs, from the detailed solution to practice questions.",
            "-bg", kit::GROUP_BG, "-fg", "#334155", "-font", ctl::tk_font("Segoe UI", 9), "-justify", "left",
            "-anchor", "nw"});
    t.call({"pack", label, "-side", "left", "-anchor", "nw", "-padx", tk::Obj::list({4, 6}), "-pady",
            tk::Obj::list({4, 0})});
    app.chrome.analysis_hint_group = hint;
}

// ---- Create Loads ------------------------------------------------------------

void populate_loading(QuorvaneApp& app, const tk::Widget& parent, const ::style::style::Helpers&) {
    tk::Interp& t = app.tk;
    auto state = std::make_shared<LoadsState>();
    ribbon_pages::ribbon_state(app).loads = state;
    const auto& rc = app.hooks.ribbon_commands;

    const tk::Widget create = kit::group(t, parent.child("create"), "Create Loads");
    // Found once and shared by the six buttons.
    const auto creator = rc.open_load_creator;
    struct Kind {
        const char* text;
        const char* icon;
        const char* kind;
        const char* tip;
    };
    for (const Kind& k : {Kind{"Point", "point", "point", "Concentrated (point) load"},
                          Kind{"UDL", "udl", "udl", "Uniformly distributed load"},
                          Kind{"Triangular", "triangle", "triangle", "Triangular (linearly varying) load"},
                          Kind{"Trapezoidal", "trapezoid", "trapezoid", "Trapezoidal load"},
                          Kind{"Moment", "moment", "moment", "Applied couple (moment)"},
                          Kind{"Lateral", "lateral", "lateral", "Lateral (horizontal) load"}}) {
        const std::string kind = k.kind;
        kit::button(t, create.child(k.kind), k.text, k.icon, keep_command(t, create, [&app, creator, kind] {
                        if (creator) {
                            creator(app, kind);
                        } else {
                            app.todo();
                        }
                    }),
                    compact(app, k.tip));
    }

    const tk::Widget gen = kit::group(t, parent.child("generate"), "Generate");
    kit::button(t, gen.child("patterns"), "Live Load\nPatterns", "patterns",
                keep_command(t, gen, slot_or_todo(app, rc.generate_live_load_patterns)),
                compact(app, "Generate live load patterns"));
    kit::button(t, gen.child("combinations"), "Load\nCombinations", "combinations",
                keep_command(t, gen, slot_or_todo(app, rc.generate_load_combinations)),
                compact(app, "Generate load combinations"));

    const tk::Widget nscp = kit::group(t, parent.child("nscp"), "NSCP 2015 Tools");
    app.ribbon_widgets.lateral_seismic_button =
        kit::button(t, nscp.child("seismic"), "Seismic", "seismic",
                    keep_command(t, nscp, slot_or_todo(app, rc.open_seismic_load_dialog)),
                    compact(app, "Seismic static force (NSCP 2015). Needs a frame drawn first."));
    app.ribbon_widgets.lateral_wind_button =
        kit::button(t, nscp.child("wind"), "Wind", "wind", keep_command(t, nscp, slot_or_todo(app, rc.open_wind_load_dialog)),
                    compact(app, "Wind load, MWFRS (NSCP 2015). Needs a frame or truss drawn first."));
    // The buttons take their states from the drawing at once, not at the next redraw.
    if (app.hooks.lateral.refresh_lateral_load_tool_buttons) {
        try {
            app.hooks.lateral.refresh_lateral_load_tool_buttons(app);
        } catch (const std::exception&) {
        }
    }
    kit::button(t, nscp.child("lecture"), "How combos\nwork", "lecture",
                keep_command(t, nscp, slot_or_todo(app, rc.open_load_combinations_lecture)),
                compact(app, "NSCP 2015 / ACI 318-25 load combinations lecture"));

    const tk::Widget view = kit::group(t, parent.child("view"), "View");
    state->load_visibility = t.var(app.loads.loads_visible);
    app.ribbon_widgets.load_visibility_var = &state->load_visibility;
    tk::Var* var = &state->load_visibility;
    const tk::Widget box = view.child("show");
    t.call({"checkbutton", box, "-text", "Show loads\non canvas", "-justify", "left", "-variable", *var, "-bg",
            kit::GROUP_BG, "-activebackground", kit::GROUP_BG, "-fg", "#17212b", "-activeforeground", "#17212b",
            "-selectcolor", "#ffffff", "-font", ctl::tk_font("Segoe UI", 8), "-highlightbackground", kit::GROUP_BG});
    // Looked up on every click.
    t.call({box, "configure", "-command", keep_command(t, box, [&app, var] {
                const bool shown = tk::Obj(var->get()).as_bool();
                if (app.hooks.ribbon_commands.toggle_load_visibility) {
                    app.hooks.ribbon_commands.toggle_load_visibility(app, shown);
                } else {
                    app.todo();
                }
            })});
    t.call({"pack", box, "-anchor", "w", "-padx", 2, "-pady", 6});
}

// ---- Specifications -----------------------------------------------------------

void populate_specification(QuorvaneApp& app, const tk::Widget& parent, const ::style::style::Helpers&) {
    tk::Interp& t = app.tk;
    auto state = std::make_shared<SpecsState>();
    ribbon_pages::ribbon_state(app).specs = state;
    auto command_group = [&](const char* name, std::string_view title) {
        const tk::Widget g = parent.child(name);
        t.call({"labelframe", g, "-text", capitalised(title), "-labelanchor", "s", "-bg", "#ffffff", "-fg", "#66737c",
                "-font", ctl::tk_font("Segoe UI", 8), "-bd", 0, "-relief", "flat", "-highlightthickness", 1,
                "-highlightbackground", "#cbd2d7", "-padx", 4, "-pady", 2});
        t.call({"pack", g, "-side", "left", "-padx", tk::Obj::list({0, 1}), "-pady", tk::Obj::list({2, 1}), "-fill",
                "y", "-anchor", "n"});
        return g;
    };
    auto command_button = [&](const tk::Widget& w, const char* text, const char* icon_kind,
                              std::function<void()> fn) {
        t.call({"button", w, "-text", text, "-compound", "top", "-bg", ctl::SECONDARY_BG, "-fg", "#17212b",
                "-activebackground", ctl::SECONDARY_HOVER, "-activeforeground", "#17212b", "-relief", "raised", "-bd",
                1, "-highlightthickness", 1, "-highlightbackground", ctl::SECONDARY_EDGE, "-highlightcolor", "#5b9bd5",
                "-font", ctl::tk_font("Segoe UI", 9), "-padx", 5, "-pady", 1, "-cursor", "hand2"});
        t.call({w, "configure", "-command", keep_command(t, w, std::move(fn))});
        if (auto image = geometry::render_spec_icon(icon_kind, 32)) {
            auto photo = std::make_shared<tk::Photo>(t.photo());
            photo->put_argb32_premultiplied(image->data(), image->width(), image->height(), image->stride());
            t.call({w, "configure", "-image", *photo});
            t.keep_while_exists(w, photo);
        }
        return w;
    };
    const auto& rc = app.hooks.ribbon_commands;

    const tk::Widget sections = command_group("sections", "Sections");
    const tk::Widget create = command_button(sections.child("create"), "Create\nsection", "section",
                                             [&app] {
                                                 if (!app.hooks.sections.open_section_dialog) return app.todo();
                                                 app.hooks.sections.open_section_dialog(app, std::nullopt);
                                             });
    t.call({"pack", create, "-side", "left", "-padx", tk::Obj::list({0, 3}), "-fill", "y"});
    const tk::Widget assign =
        command_button(sections.child("assign"), "Assign\nsection", "assign", slot_or_todo(app, rc.assign_section));
    t.call({"pack", assign, "-side", "left", "-fill", "y"});

    const tk::Widget materials = command_group("materials", "Materials");
    const tk::Widget edit = command_button(materials.child("edit"), "Add or edit\nmaterials", "materials",
                                           slot_or_todo(app, rc.open_materials_sections_dialog));
    t.call({"pack", edit, "-side", "left", "-fill", "y"});

    const tk::Widget common = command_group("common", "Common materials");
    const tk::Widget row = common.child("row");
    t.call({"frame", row, "-bg", "#ffffff"});
    t.call({"pack", row, "-fill", "x"});
    struct Preset {
        const char* name;
        const char* text;
        const char* icon;
        const char* category;
        const char* match;
    };
    for (const Preset& p : {Preset{"concrete", "Concrete", "concrete", "Concrete", "f'c 21 MPa"},
                            Preset{"reinforcement", "Reinforcement", "reinforcement", "Reinforcing Steel",
                                   "ASTM A615 60"},
                            Preset{"a36", "A36 / S36", "plate", "Structural Steel", "ASTM A36"},
                            Preset{"a992", "A992", "steel", "Structural Steel", "ASTM A992"}}) {
        const std::string category = p.category, match = p.match;
        const tk::Widget b = command_button(row.child(p.name), p.text, p.icon, [&app, category, match] {
            // Looked up on every press.
            if (app.hooks.ribbon_commands.open_common_material_preset) {
                app.hooks.ribbon_commands.open_common_material_preset(app, category, match);
            } else {
                app.todo();
            }
        });
        t.call({"pack", b, "-side", "left", "-padx", 2});
    }

    const tk::Widget show = command_group("show", "Show");
    const tk::Widget box = show.child("boxes");
    t.call({"frame", box, "-bg", "#ffffff"});
    t.call({"pack", box, "-side", "top", "-anchor", "w", "-padx", 6, "-pady", 2});
    struct Switch {
        const char* name;
        const char* label;
        bool draw::ViewState::*flag;
        tk::Var SpecsState::*var;
        tk::Var* app::RibbonWidgets::*published;
    };
    for (const Switch& sw : {Switch{"sections", "Section labels", &draw::ViewState::show_section_labels,
                                    &SpecsState::section_labels, &app::RibbonWidgets::show_section_labels_var},
                             Switch{"materials", "Material labels", &draw::ViewState::show_material_labels,
                                    &SpecsState::material_labels, &app::RibbonWidgets::show_material_labels_var}}) {
        tk::Var& var = (*state).*sw.var;
        var = t.var(app.view.*sw.flag);
        app.ribbon_widgets.*sw.published = &var;
        const tk::Widget cb = box.child(sw.name);
        t.call({"checkbutton", cb, "-text", sw.label, "-variable", var, "-bg", "#ffffff", "-activebackground",
                "#ffffff", "-font", ctl::tk_font("Segoe UI", 9), "-anchor", "w", "-highlightbackground", "#ffffff"});
        const std::string label = sw.label;
        auto flag = sw.flag;
        tk::Var* v = &var;
        t.call({cb, "configure", "-command", keep_command(t, cb, [&app, v, flag, label] {
                    const bool on = tk::Obj(v->get()).as_bool();
                    app.view.*flag = on;
                    guarded([&] { draw::render(app); });
                    guarded([&] { app.update_status(label + ": " + (on ? "ON" : "OFF")); });
                })});
        t.call({"pack", cb, "-side", "top", "-anchor", "w"});
    }
}

// ---- View ("Labels") ---------------------------------------------------------------

void populate_view(QuorvaneApp& app, const tk::Widget& parent, const ::style::style::Helpers& helpers) {
    if (helpers.group == nullptr) return;
    tk::Interp& t = app.tk;
    auto state = std::make_shared<ViewState>();
    ribbon_pages::ribbon_state(app).view = state;
    const tk::Widget g = helpers.group(t, parent.child("labels"), "Labels");
    const tk::Widget f = g.child("f");
    t.call({"ttk::frame", f});
    t.call({"pack", f, "-side", "top", "-anchor", "w", "-padx", 6, "-pady", 2});
    state->node_labels = t.var(app.view.show_node_labels);
    state->member_labels = t.var(app.view.show_member_labels);
    state->letters = t.var(app.view.letter_labels_or_default());
    app.installed.ribbon_node_labels_var = &state->node_labels;
    app.installed.ribbon_member_labels_var = &state->member_labels;
    app.installed.ribbon_letter_labels_var = &state->letters;
    auto add = [&](const char* name, const char* text, tk::Var& var, std::function<void(bool)> fn) {
        const tk::Widget cb = f.child(name);
        t.call({"ttk::checkbutton", cb, "-text", text, "-variable", var});
        tk::Var* v = &var;
        t.call({cb, "configure", "-command", keep_command(t, cb, [v, fn = std::move(fn)] {
                    fn(tk::Obj(v->get()).as_bool());
                })});
        t.call({"pack", cb, "-side", "top", "-anchor", "w"});
    };
    add("nodes", "Node labels", state->node_labels, [&app](bool on) { draw::set_node_labels(app, on); });
    add("members", "Member labels", state->member_labels, [&app](bool on) { draw::set_member_labels(app, on); });
    add("letters", "Letters (A, B, AB)", state->letters, [&app](bool on) {
        app.view.letter_labels = on;
        guarded([&] {
            if (app.hooks.view.redraw) app.hooks.view.redraw(app);
        });
    });
}

}  // namespace style::ribbons

namespace style::style {

void install_ribbon_hooks(app::Hooks& hooks) {
    hooks.chrome.populate_geometry = ::style::geometry::populate;
    hooks.chrome.populate_loading = ::style::ribbons::populate_loading;
    hooks.chrome.populate_specification = ::style::ribbons::populate_specification;
    hooks.chrome.populate_analysis = ::style::ribbons::populate_analysis;
    hooks.chrome.build_project_menu = ::style::project_menu::build_project_menu;
}

}  // namespace style::style
