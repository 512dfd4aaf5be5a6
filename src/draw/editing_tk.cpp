#include "draw/editing_tk.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/load_commands_tk.hpp"
#include "app/load_edits_tk.hpp"
#include "app/property_assignment_tk.hpp"
#include "app/undo_history.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "model/quantity_bounds.hpp"
#include "draw/hit_test.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/predefined_dialogs.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "units.hpp"
#include "utils/angles.hpp"

namespace draw {

namespace tk = platform::tk;
using app::QuorvaneApp;
using core::num::general;
using core::num::integer;

namespace {

template <class F>
void quiet(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

std::string system_of(const QuorvaneApp& app) { return app.units == "EN" ? "US" : "SI"; }

std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A length typed in the window's unit past what any structure spans (10
// km), refused by its field's label, or nothing.
std::optional<std::string> past_any_structure(const QuorvaneApp& app, double shown, std::string_view label) {
    if (length_from_display(app, shown) <= model::bounds::LENGTH_MAX_M) return std::nullopt;
    return std::string(label) + ": must be " +
           model::bounds::readable(length_to_display(app, model::bounds::LENGTH_MAX_M)) + " " +
           app.length_unit_label() + " or less.";
}

// A positive finite number typed in a field, or none.
std::optional<double> positive_number(const std::string& text) {
    try {
        const double v = app::finite_float(trim(text));
        if (v > 0.0) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The one selected member, sorted selection; none when not exactly one.
std::optional<Id> single_selected_member(QuorvaneApp& app) {
    if (!app.dg || app.dg->sel_members.size() != 1) return std::nullopt;
    return *app.dg->sel_members.begin();
}

// The edits' host whose redraw is the window's full repaint.
EditHost full_repaint_host(QuorvaneApp& app) {
    EditHost h = make_edit_host(app);
    h.render = [&app] { redraw(app); };
    return h;
}

// Builds a menu whose entry commands live exactly as long as its window.
class MenuBuilder {
public:
    MenuBuilder(tk::Interp& t, tk::Widget path) : t_(t), path_(std::move(path)) {
        commands_ = std::make_shared<std::vector<tk::Command>>();
        t_.call({"menu", path_, "-tearoff", 0});
        t_.keep_while_exists(path_, commands_);
    }
    const tk::Widget& path() const { return path_; }
    void header(const std::string& label, bool disabled = true) {
        if (disabled) t_.call({path_, "add", "command", "-label", label, "-state", "disabled"});
        else t_.call({path_, "add", "command", "-label", label});
    }
    void command(const std::string& label, std::function<void()> fn, bool enabled = true) {
        commands_->push_back(t_.command(std::move(fn)));
        t_.call({path_, "add", "command", "-label", label, "-command", commands_->back(), "-state",
                 enabled ? "normal" : "disabled"});
    }
    void separator() { t_.call({path_, "add", "separator"}); }
    MenuBuilder cascade(const std::string& label, const std::string& child) {
        MenuBuilder sub(t_, path_.child(child));
        t_.call({path_, "add", "cascade", "-label", label, "-menu", sub.path()});
        return sub;
    }

private:
    tk::Interp& t_;
    tk::Widget path_;
    std::shared_ptr<std::vector<tk::Command>> commands_;
};

// A fresh top-level context menu; the previous one goes with its commands.
MenuBuilder new_context_menu(QuorvaneApp& app) {
    const tk::Widget path = app.canvas->child("ctx_menu");
    if (app.tk.exists(path)) app.tk.call({"destroy", path});
    return MenuBuilder(app.tk, path);
}

// Posts at the pointer's screen point, then releases the grab; a failing
// post is raised after the release.
void post(QuorvaneApp& app, const tk::Widget& menu, int sx, int sy) {
    const long long x = app.tk.call({"winfo", "rootx", *app.canvas}).as_int() + sx;
    const long long y = app.tk.call({"winfo", "rooty", *app.canvas}).as_int() + sy;
    try {
        app.tk.call({"tk_popup", menu, x, y});
    } catch (...) {
        quiet([&] { app.tk.call({"grab", "release", menu}); });
        throw;
    }
    quiet([&] { app.tk.call({"grab", "release", menu}); });
}

// A load as the Load Library numbers it: a placement by its definition.
std::string load_label(const logic::Load& l) {
    return l.category.value_or("Load") + " " + l.type.value_or("") + " #" + integer(l.library_number());
}

// A placed load as its context menu names it, with where it is.
std::string placed_load_words(const Names& names, const logic::Load& load) {
    std::string where;
    if (load.scope == "member" && load.member_id) where = " on " + names.member(*load.member_id);
    if (load.scope == "node" && load.node_id) where = " at " + names.joint(*load.node_id);
    return load_label(load) + where;
}

// ---- the menus' load and support actions ----

void custom_load_angle(QuorvaneApp& app, Id load_id) {
    auto load = app::placed_load(load_id);
    if (!load) return;
    const auto value = ui_tk::ask_number(app, "Custom Load Angle", "Angle from global +X", load_angle_of(*load),
                                         {.unit = "deg", .hint = "0 = right, 90 = up", .low = -360.0, .high = 360.0});
    if (!value) return;
    // The dialog ran the event loop: look the load up again.
    load = app::placed_load(load_id);
    if (!load) return;
    rotate_load_to(make_edit_host(app), load, *value, [&app] { redraw(app); });
}

void add_rotation_options(QuorvaneApp& app, MenuBuilder& menu, Id load_id) {
    for (int ang = 0; ang <= 330; ang += 30) {
        menu.command(integer(ang) + " degrees", [&app, load_id, ang] {
            if (auto load = app::placed_load(load_id)) {
                rotate_load_to(make_edit_host(app), load, ang, [&app] { redraw(app); });
            }
        });
    }
    menu.separator();
    menu.command("Custom angle...", [&app, load_id] { custom_load_angle(app, load_id); });
}

void custom_support_angle(QuorvaneApp& app, Id nid, double angle) {
    const auto value = ui_tk::ask_number(app, "Support Angle", "Screen direction", angle,
                                         {.unit = "deg",
                                          .hint = "0 = right, 90 = up, 180 = left, 270 = down",
                                          .low = -360.0,
                                          .high = 360.0});
    if (!value) return;
    set_support_angle_with_undo(make_edit_host(app), nid, *value, joint_name(app, nid));
}

// ---- the four menus ----

void load_menu(QuorvaneApp& app, const logic::Load& load, int sx, int sy) {
    MenuBuilder m = new_context_menu(app);
    m.header(placed_load_words(draw::names(app), load));
    m.separator();
    const Id id = load.id;
    m.command("Edit Applied Load...", [&app, id] { app::edit_placed_load(app, id); });
    MenuBuilder rot = m.cascade("Rotate", "rotate");
    add_rotation_options(app, rot, id);
    m.separator();
    m.command("Delete Applied Load", [&app, id] { app::delete_placed_load(app, id, true); });
    post(app, m.path(), sx, sy);
}

void support_menu(QuorvaneApp& app, Id node, const std::string& typ, int sx, int sy) {
    MenuBuilder m = new_context_menu(app);
    m.header(typ + " support at " + joint_name(app, node));
    m.separator();
    m.command("Change Support...", [&app, node] {
        if (app.hooks.tools.change_selected_support) app.hooks.tools.change_selected_support(app, node);
        else app.todo();
    });
    m.command("Delete Support",
              [&app, node] { delete_support_with_undo(full_repaint_host(app), node, joint_name(app, node)); });
    post(app, m.path(), sx, sy);
}

void member_menu(QuorvaneApp& app, Id mid, std::size_t many, int sx, int sy) {
    DrawingStore& dg = store(app);
    MenuBuilder m = new_context_menu(app);
    m.header(many < 2 ? "Member " + member_name(app, mid) : integer(static_cast<long long>(many)) + " members selected");
    m.separator();
    m.command("Intersect (add node where they cross)", [&app] { intersect_selected_members(make_edit_host(app)); },
              many >= 2);
    m.separator();
    m.command("Change Material...", [&app] { app::open_assignment_dialog(app, "material"); });
    m.command("Change Section...", [&app] { app::open_assignment_dialog(app, "section"); });
    m.separator();
    m.command("Rotate...", [&app] { rotate_selected_members(app); });
    m.command("Offset...", [&app] { offset_selected_geometry_command(app); });
    m.command("Copy", [&app] { copy_geometry(app); });
    m.command("Extend...", [&app] { extend_selected_members(app); });
    m.separator();
    const bool truss = dg.member_roles.count(mid) != 0;
    m.command(truss ? "Set as Beam/Frame Member" : "Set as Truss Member",
              [&app, truss] { set_truss_members_command(app, "selected", !truss); });
    m.separator();
    m.command("Delete", [&app] { on_delete_key(app, nullptr); });
    try {
        const auto loads = logic::list_loads_for_member(mid);
        if (!loads.empty()) {
            m.separator();
            int k = 0;
            for (const auto& ld : loads) {
                MenuBuilder sub = m.cascade(load_label(*ld), "load" + std::to_string(k++));
                const Id id = ld->id;
                sub.command("Edit Applied Load...", [&app, id] { app::edit_placed_load(app, id); });
                MenuBuilder rot = sub.cascade("Rotate", "rotate");
                add_rotation_options(app, rot, id);
                sub.separator();
                sub.command("Delete Applied Load", [&app, id] { app::delete_placed_load(app, id, true); });
            }
        }
    } catch (const std::exception&) {
        // The menu opens with what it holds.
    }
    post(app, m.path(), sx, sy);
}

void node_menu(QuorvaneApp& app, Id nid, const std::optional<SupportRow>& sup, int sx, int sy) {
    MenuBuilder m = new_context_menu(app);
    if (sup) {
        const double a = sup->angle;
        m.header("Support: " + sup->type + " @ " + core::num::fixed(a, 0) + " deg (" +
                     utils::angles::screen_angle_label(a) + ")",
                 false);
        m.separator();
        for (int ang : {0, 30, 45, 60, 90, 120, 135, 150, 180, 270}) {
            m.command("Rotate to " + integer(ang) + " deg (" + utils::angles::screen_angle_label(ang) + ")",
                      [&app, nid, ang] {
                          set_support_angle_with_undo(make_edit_host(app), nid, ang, joint_name(app, nid));
                      });
        }
        m.separator();
        m.command("Custom angle...", [&app, nid, a] { custom_support_angle(app, nid, a); });
        m.separator();
        m.command("Delete support",
                  [&app, nid] { remove_support_with_undo(make_edit_host(app), nid, joint_name(app, nid)); });
    } else {
        const auto [t, a] = store(app).support_type;
        m.command("Add " + t + " (" + core::num::fixed(a, 0) + " deg) here",
                  [&app, nid, t = t, a = a] { replace_support(app, nid, t, a); });
    }
    post(app, m.path(), sx, sy);
}

// ---- offset dialogs ----

struct SelectionOffset {
    std::string axis, sense;
    double distance = 0.0;  // shown unit
    long long repeats = 1;
};

std::optional<SelectionOffset> offset_selection_dialog(QuorvaneApp& app) {
    auto result = std::make_shared<std::optional<SelectionOffset>>();
    auto& dlg = ui_tk::TechnicalDialog::open(
        app, "Offset Selected Geometry",
        {.subtitle = "Copies use global X/Y directions, measured from the original selection"});
    auto& axis = dlg.var("Y");
    auto& sense = dlg.var("+");
    auto& dist = dlg.var(general(length_to_display(app, app.view.grid_step_world)));
    auto& repeat = dlg.var("1");
    dlg.radios("Direction", axis, {{"X (horizontal)", "X"}, {"Y (vertical)", "Y"}});
    dlg.radios("Sense", sense, {{"+ (right / up)", "+"}, {"\u2212 (left / down)", "-"}});
    const tk::Widget entry = dlg.field("Distance", dist, {.unit = app.length_unit_label(), .width = 14});
    dlg.integer("Repeat copies", repeat, {.lo = 1, .hi = 1000});
    tk::Interp& t = app.tk;
    dlg.actions("Offset", [&app, &dlg, &axis, &sense, &dist, &repeat, entry, result] {
        const auto d = positive_number(dist.get());
        const auto n = core::num::parse_integer(trim(repeat.get()));
        if (!d || !n || *n < 1) {
            dlg.set_error("Distance must be positive and repeat copies must be at least 1.", entry);
            return;
        }
        // (The last copy lands the distance times the copies away.)
        if (const auto past = past_any_structure(app, *d * static_cast<double>(*n), "Distance times the copies")) {
            dlg.set_error(*past, entry);
            return;
        }
        *result = SelectionOffset{axis.get(), sense.get(), *d, *n};
        dlg.close();
    });
    dlg.show(entry);
    quiet([&] { t.call({entry, "selection", "range", 0, "end"}); });
    const tk::Widget window = dlg.window();
    ui_tk::wait_window(t, window);
    return *result;
}

struct AxisOffset {
    std::string axis, sense;
    double distance = 0.0;
};

// The joint dialog (with_axis) or the member dialog (side only).
std::optional<AxisOffset> offset_dialog(QuorvaneApp& app, bool with_axis) {
    auto result = std::make_shared<std::optional<AxisOffset>>();
    auto& dlg = ui_tk::TechnicalDialog::open(
        app, with_axis ? "Offset Node" : "Offset Member",
        {.subtitle = with_axis ? "Move the selected node(s) along a global axis"
                               : "Create a parallel copy at a perpendicular distance"});
    auto& axis = dlg.var("X");
    auto& sense = dlg.var("+");
    auto& dist = dlg.var(general(length_to_display(app, app.view.grid_step_world)));
    if (with_axis) {
        dlg.radios("Axis", axis, {{"X (horizontal)", "X"}, {"Y (vertical)", "Y"}});
        dlg.radios("Direction", sense, {{"+ (right / up)", "+"}, {"\u2212 (left / down)", "-"}});
    } else {
        dlg.radios("Side", sense, {{"Left", "+"}, {"Right", "-"}});
    }
    const tk::Widget entry = dlg.field("Distance", dist, {.unit = app.length_unit_label(), .width = 14});
    tk::Interp& t = app.tk;
    dlg.actions("Offset", [&app, &dlg, &axis, &sense, &dist, entry, result] {
        const auto d = positive_number(dist.get());
        if (!d) {
            dlg.set_error("Distance must be a positive number.", entry);
            return;
        }
        if (const auto past = past_any_structure(app, *d, "Distance")) {
            dlg.set_error(*past, entry);
            return;
        }
        std::string a = axis.get();
        a = a.empty() ? "X" : std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(a[0]))));
        const std::string s = sense.get().empty() ? "+" : sense.get();
        *result = AxisOffset{a, s, *d};
        dlg.close();
    });
    dlg.show(entry);
    quiet([&] { t.call({entry, "selection", "range", 0, "end"}); });
    const tk::Widget window = dlg.window();
    quiet([&] { ui_tk::wait_window(t, window); });
    return *result;
}

}  // namespace

// ---- host ----

EditHost make_edit_host(QuorvaneApp& app) {
    store(app);  // makes the store when there is none
    EditHost h;
    h.dg = app.dg;
    h.zoom = app.view.zoom;
    h.status = [&app](const std::string& s) { app.update_status(s); };
    h.push_undo = [&app](std::string label, std::function<void()> fn) {
        app::push_undo(app, std::move(label), std::move(fn));
    };
    // An edit (and its undo) may take loads off members and joints or give
    // them back: the load table follows with the drawing.
    h.render = [&app] {
        render(app);
        quiet([&] {
            if (app.installed.refresh_load_assignment_table) app.installed.refresh_load_assignment_table();
        });
    };
    h.invalidate_results = [&app](const std::string& reason) {
        if (app.hooks.analysis.invalidate_analysis_results) app.hooks.analysis.invalidate_analysis_results(app, reason);
    };
    h.load_sets = &app.loads;
    h.member_name = [&app](Id id) { return names(app).member(id); };
    return h;
}

double length_to_display(const QuorvaneApp& app, double metres) {
    return units::to_display(metres, "length", system_of(app));
}
double length_from_display(const QuorvaneApp& app, double shown) {
    return units::from_display(shown, "length", system_of(app));
}

// ---- Delete ----

namespace {

// "AB, BC and CD", the first twelve and "and N more" beyond.
std::string name_list(std::vector<std::string> items) {
    constexpr std::size_t SHOWN = 12;
    if (items.size() > SHOWN) {
        const std::size_t more = items.size() - SHOWN;
        items.resize(SHOWN);
        items.push_back(integer(static_cast<long long>(more)) + " more");
    }
    return spoken_list(items);
}

template <class F>
std::vector<std::string> names_of(const std::set<Id>& ids, F&& name) {
    std::vector<std::string> out;
    for (Id id : ids) out.push_back(name(id));
    return out;
}

}  // namespace

std::string delete_question(QuorvaneApp& app) {
    const DrawingStore& dg = store(app);
    const DeletePlan plan = plan_delete(dg);
    const Names names = draw::names(app);
    const auto joint = [&](Id id) { return names.joint(id); };
    const auto member = [&](Id id) { return names.member(id); };
    std::string question = "Delete " + integer(static_cast<long long>(plan.nodes.size())) + " node(s), " +
                           integer(static_cast<long long>(plan.members.size())) + " member(s), " +
                           integer(static_cast<long long>(plan.supports.size())) + " support(s)?";
    std::vector<std::string> lines;
    std::set<Id> supports_with_joints, supports_alone;
    for (Id id : plan.supports) (plan.nodes.count(id) ? supports_with_joints : supports_alone).insert(id);
    if (!plan.nodes.empty()) {
        const bool one = plan.nodes.size() == 1;
        std::string line = (one ? "Joint " : "Joints ") + name_list(names_of(plan.nodes, joint));
        std::vector<std::string> with;
        if (!plan.meeting.empty()) {
            const std::size_t k = plan.meeting.size();
            with.push_back((k == 1 ? "the member that meets " : "the " + integer(static_cast<long long>(k)) +
                                                                    " members that meet ") +
                           (one ? "it" : "them") + " (" + name_list(names_of(plan.meeting, member)) + ")");
        }
        if (!supports_with_joints.empty()) {
            with.push_back(one ? std::string("its support")
                               : (supports_with_joints.size() == 1 ? "the support at " : "the supports at ") +
                                     name_list(names_of(supports_with_joints, joint)));
        }
        if (!with.empty()) line += ", with " + spoken_list(with);
        lines.push_back(line + ".");
    }
    std::set<Id> selected_members;
    for (Id id : plan.members) {
        if (!plan.meeting.count(id)) selected_members.insert(id);
    }
    if (!selected_members.empty()) {
        lines.push_back((selected_members.size() == 1 ? "Member " : "Members ") +
                        name_list(names_of(selected_members, member)) + ".");
    }
    if (!supports_alone.empty()) {
        lines.push_back((supports_alone.size() == 1 ? "The support at " : "The supports at ") +
                        name_list(names_of(supports_alone, joint)) + ".");
    }
    // The placements on what goes are deleted with it: name them.
    std::vector<std::string> going;
    for (const logic::LoadPtr& load : plan.loads) going.push_back(placed_load_words(names, *load));
    if (!going.empty()) {
        std::set<std::pair<bool, Id>> targets;
        for (const logic::LoadPtr& load : plan.loads) {
            targets.insert(load->scope == "member" ? std::pair{true, load->member_id.value_or(0)}
                                                   : std::pair{false, load->node_id.value_or(0)});
        }
        const std::string them = targets.size() == 1 ? "it" : "them";
        lines.push_back(going.size() == 1 ? "The load placed on " + them + " is deleted too: " + going.front() + "."
                                          : "The " + integer(static_cast<long long>(going.size())) +
                                                " loads placed on " + them + " are deleted too: " +
                                                name_list(going) + ".");
    }
    if (!lines.empty()) question += "\n";
    for (const std::string& line : lines) question += "\n" + line;
    return question;
}

bool on_delete_key(QuorvaneApp& app, const tk::Event* event) {
    if (event) {
        if (app.is_text_widget(event->widget)) return false;
        try {
            if (!event->widget.empty() &&
                app.tk.call({"winfo", "toplevel", tk::Widget(event->widget)}).str() != app.root.path()) {
                return false;
            }
        } catch (const std::exception&) {
        }
    }
    if (app.loads.selected_load_id) {
        try {
            const auto id = core::num::parse_integer(*app.loads.selected_load_id);
            if (id && app::placed_load(*id)) {
                app::delete_placed_load(app, *id, true);
            } else {
                app.update_status("Use the Load workspace Delete button to delete a reusable load definition");
            }
        } catch (const std::exception&) {
            app.update_status("Could not delete selected load");
        }
        return true;
    }
    SelectionSummary sum;
    quiet([&] { sum = summarize_selection(store(app)); });
    if (sum.nodes + sum.members + sum.supports == 0) {
        app.update_status("Nothing selected to delete");
        return true;
    }
    std::string question;
    quiet([&] { question = delete_question(app); });
    if (question.empty()) question = "Delete the selection?";
    bool yes = true;
    try {
        yes = ui_tk::messages::askyesno(app.tk, "Confirm Delete", question, {.parent = app.root});
    } catch (const std::exception&) {
        yes = true;
    }
    if (!yes) {
        app.update_status("Delete canceled");
        return true;
    }
    try {
        delete_selected(make_edit_host(app));
        app.update_status("Deleted selection");
    } catch (const std::exception&) {
        app.update_status("Delete failed or not supported");
    }
    return true;
}

// ---- copy and paste ----

void copy_geometry(QuorvaneApp& app) {
    std::optional<GeometrySnapshot> snap;
    quiet([&] { snap = copy_selected_geometry(store(app)); });
    auto& clip = app.edit.clipboard.as_map();
    if (snap) {
        core::Value::List nodes, members;
        for (const auto& n : snap->nodes) nodes.push_back(core::Value::List{n.id, n.x, n.y});
        for (const auto& m : snap->members) {
            const auto role = snap->roles.find(m.id);
            members.push_back(core::Value::List{m.id, m.x0, m.y0, m.x1, m.y1,
                                                role == snap->roles.end() ? std::string() : role->second});
        }
        core::Value::Map g;
        g.insert_or_assign("nodes", core::Value(std::move(nodes)));
        g.insert_or_assign("members", core::Value(std::move(members)));
        clip.insert_or_assign("geometry", core::Value(std::move(g)));
        app.update_status("Copied " + integer(static_cast<long long>(snap->nodes.size())) + " node(s) and " +
                          integer(static_cast<long long>(snap->members.size())) + " member(s).");
        return;
    }
    if (!app.edit.last_snap) {
        app.update_status("Nothing to copy");
        return;
    }
    const auto x = static_cast<long long>((*app.edit.last_snap)[0]);
    const auto y = static_cast<long long>((*app.edit.last_snap)[1]);
    clip.insert_or_assign("point", core::Value(core::Value::List{x, y}));
    app.update_status("Copied point (" + integer(x) + ", " + integer(y) + ")");
}

void paste_geometry(QuorvaneApp& app) {
    auto& clip = app.edit.clipboard.as_map();
    if (clip.contains("geometry")) {
        try {
            const core::Value& g = clip.at("geometry");
            GeometrySnapshot snap;
            for (const auto& r : g.get("nodes").as_list()) {
                if (r.as_list().size() != 3) throw core::ValueError("bad joint row");
                snap.nodes.push_back({r.at(0).as_int(), r.at(1).as_number(), r.at(2).as_number()});
            }
            for (const auto& r : g.get("members").as_list()) {
                if (r.as_list().size() != 6) throw core::ValueError("bad member row");
                snap.members.push_back({r.at(0).as_int(), r.at(1).as_number(), r.at(2).as_number(),
                                        r.at(3).as_number(), r.at(4).as_number()});
                if (const std::string& role = r.at(5).as_text(); !role.empty())
                    snap.roles.insert_or_assign(r.at(0).as_int(), role);
            }
            const double d = app.view.grid_step_world;
            const CreatedCounts n = paste_geometry_snapshot(make_edit_host(app), snap, d, -d);
            app.update_status("Pasted " + integer(n.nodes) + " node(s) and " + integer(n.members) +
                              " member(s) +X/+Y by " + general(length_to_display(app, d)) + ".");
        } catch (const std::exception&) {
            app.update_status("Paste failed");
        }
        return;
    }
    if (!clip.contains("point") || !app.canvas) {
        app.update_status("Nothing to paste");
        return;
    }
    const auto& p = clip.at("point");
    const long long x = p.at(0).as_int(), y = p.at(1).as_int();
    const std::string item = app.tk
                                 .call({*app.canvas, "create", "oval", x - 6, y - 6, x + 6, y + 6, "-outline",
                                        "#ffffff", "-fill", "#3b82f6", "-tags", "paste_marker"})
                                 .str();
    app.update_status("Pasted at " + integer(x) + "," + integer(y));
    app::push_undo(app, "Paste", [&app, item] {
        quiet([&] {
            if (app.canvas) app.tk.call({*app.canvas, "delete", item});
        });
    });
}

// ---- rotate and extend ----

void rotate_selected_members(QuorvaneApp& app) {
    if (!single_selected_member(app)) {
        ui_tk::messages::showinfo(app.tk, "Rotate Member", "Select exactly one member to rotate.", {.parent = app.root});
        return;
    }
    const auto angle = ui_tk::ask_number(app, "Rotate Member", "Rotation angle", 0.0,
                                         {.unit = "deg",
                                          .hint = "Positive is counter-clockwise",
                                          .low = -360.0,
                                          .high = 360.0,
                                          .action = "Rotate"});
    if (!angle) return;
    bool ok = false;
    try {
        ok = rotate_selected_member(make_edit_host(app), *angle);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) app.update_status("Member rotation was not applied");
}

ui_tk::TechnicalDialog* extend_selected_members(QuorvaneApp& app) {
    const auto mid = single_selected_member(app);
    if (!mid) {
        ui_tk::messages::showinfo(app.tk, "Extend Member", "Select exactly one member to extend.", {.parent = app.root});
        return nullptr;
    }
    auto& dlg = ui_tk::TechnicalDialog::open(app, "Extend Member " + names(app).member(*mid),
                                             {.subtitle = "Lengthen the member along its own axis"});
    auto& ext = dlg.var(general(length_to_display(app, app.view.grid_step_world)));
    auto& end = dlg.var("end");
    const tk::Widget entry = dlg.field("Extension", ext, {.unit = app.length_unit_label(), .width = 14});
    dlg.choice("Extend from", end, {"end", "start", "both"}, {.width = 14});
    dlg.actions("Extend", [&app, &dlg, &ext, &end, entry] {
        const auto shown = positive_number(ext.get());
        if (!shown) {
            dlg.set_error("Extension must be a positive number.", entry);
            return;
        }
        if (const auto past = past_any_structure(app, *shown, "Extension")) {
            dlg.set_error(*past, entry);
            return;
        }
        const std::string word = end.get();
        const EditHost host = make_edit_host(app);
        if (extend_selected_member(host, length_from_display(app, *shown), word)) {
            // The distance as the user typed it, in the window's unit.
            if (app.dg && app.dg->sel_members.size() == 1) {
                app.update_status("Member " + names(app).member(*app.dg->sel_members.begin()) + " extended " + general(*shown) +
                                  " at " + word);
            }
            dlg.close();
        } else {
            dlg.set_error("The extension would create invalid or overlapping geometry.", entry);
        }
    });
    dlg.show(entry);
    return &dlg;
}

// ---- offsets ----

void offset_selected_geometry_command(QuorvaneApp& app) {
    SelectionSummary sum;
    quiet([&] { sum = summarize_selection(store(app)); });
    if (sum.nodes == 0 && sum.members == 0) {
        quiet([&] {
            ui_tk::messages::showinfo(app.tk, "Offset Selection", "Select at least one node or member, then press O.",
                                      {.parent = app.root});
        });
        app.update_status("Select geometry before using O");
        return;
    }
    const auto options = offset_selection_dialog(app);
    if (!options) {
        app.update_status("Offset canceled");
        return;
    }
    CreatedCounts n;
    try {
        n = offset_selected_geometry(make_edit_host(app), options->axis, options->sense == "+" ? 1.0 : -1.0,
                                     length_from_display(app, options->distance), options->repeats);
    } catch (const std::exception&) {
        app.update_status("Offset failed");
        return;
    }
    app.update_status("Offset created " + integer(n.members) + " member(s) and " + integer(n.nodes) +
                      " node(s): " + integer(options->repeats) + " copy/copies at " + general(options->distance) +
                      " " + app.length_unit_label() + " along " + options->axis + options->sense + ".");
}

void offset_node(QuorvaneApp& app) {
    quiet([&] { show_mode_label(app, "OFFSET NODE"); });
    SelectionSummary sum;
    quiet([&] { sum = summarize_selection(store(app)); });
    if (sum.nodes == 0) {
        quiet([&] {
            ui_tk::messages::showwarning(app.tk, "Offset Node", "Select at least one node to offset.",
                                         {.parent = app.root});
        });
        app.update_status("Select at least one node to offset");
        return;
    }
    const auto o = offset_dialog(app, true);
    if (!o) {
        app.update_status("Offset canceled");
        return;
    }
    try {
        const int n = offset_selected_nodes(make_edit_host(app), o->axis, o->sense == "+" ? 1.0 : -1.0,
                                            length_from_display(app, o->distance));
        app.update_status("Offset " + integer(n) + " node(s) along " + o->axis + o->sense + " by " +
                          general(o->distance));
    } catch (const std::exception&) {
        app.update_status("Offset failed");
    }
}

void offset_member(QuorvaneApp& app) {
    quiet([&] { show_mode_label(app, "OFFSET MEMBER"); });
    SelectionSummary sum;
    quiet([&] { sum = summarize_selection(store(app)); });
    if (sum.members == 0) {
        quiet([&] {
            ui_tk::messages::showwarning(app.tk, "Offset Member", "Select at least one member to offset.",
                                         {.parent = app.root});
        });
        app.update_status("Select at least one member to offset");
        return;
    }
    const auto o = offset_dialog(app, false);
    if (!o) {
        app.update_status("Offset canceled");
        return;
    }
    try {
        const double sign = o->sense == "+" ? 1.0 : -1.0;
        const int n = offset_selected_members(make_edit_host(app), sign, length_from_display(app, o->distance));
        app.update_status("Offset " + integer(n) + " member(s) " + (sign > 0 ? "Left" : "Right") + " by " +
                          general(o->distance));
    } catch (const std::exception&) {
        app.update_status("Offset failed");
    }
}

bool set_truss_members_command(QuorvaneApp& app, const std::string& scope, bool as_truss) {
    return set_truss_members(full_repaint_host(app), scope, as_truss);
}

// ---- context menus ----

bool on_right_click(QuorvaneApp& app, int sx, int sy) {
    if (!app.canvas) return false;
    DrawingStore& dg = store(app);
    // 1. A placed load's overlay.
    if (const auto lid = load_id_at_canvas(canvas(app), sx, sy)) {
        try {
            logic::LoadPtr load;
            for (const auto& l : logic::list_loads()) {
                if (l->id == *lid && l->definition_id) {
                    load = l;
                    break;
                }
            }
            if (load) {
                app.loads.selected_load_id = integer(load->id);
                dg.sel_nodes.clear();
                dg.sel_members.clear();
                dg.sel_supports.clear();
                dg.sel_loads = {load->id};
                render(app);
                load_menu(app, *load, sx, sy);
                return true;
            }
        } catch (const std::exception&) {
        }
    }
    // 2. A support.
    if (const auto node = find_support_near_canvas(dg, app.view, sx, sy)) {
        std::string typ;
        for (const auto& s : dg.supports) {
            if (s.node == *node) {
                typ = s.type;
                break;
            }
        }
        dg.sel_nodes.clear();
        dg.sel_members.clear();
        dg.sel_loads.clear();
        dg.sel_supports = {*node};
        app.loads.selected_load_id.reset();
        render(app);
        support_menu(app, *node, typ, sx, sy);
        return true;
    }
    // A joint's menu.
    auto joint_menu = [&](Id nid) {
        if (!dg.sel_nodes.count(nid)) {
            dg.sel_nodes.insert(nid);
            render(app);
        }
        std::optional<SupportRow> sup;
        for (const auto& s : dg.supports) {
            if (s.node == nid) {
                sup = s;
                break;
            }
        }
        node_menu(app, nid, sup, sx, sy);
        return true;
    };
    // While nodes are being selected, a joint at a member's end is what the
    // click is aimed at, not the member it ends.
    const bool selecting_nodes = app.tools.active_tool == app::Tool::SELECT && app.tools.select_mode == "node";
    if (selecting_nodes) {
        if (const auto hit = find_node_near_canvas(dg, app.view, sx, sy)) return joint_menu(hit->id);
    }
    // 3. A member.
    if (const auto hit = find_member_near_canvas(dg, app.view, sx, sy)) {
        const Id mid = hit->id;
        if (!dg.sel_members.count(mid)) {
            dg.sel_nodes.clear();
            dg.sel_supports.clear();
            dg.sel_loads.clear();
            dg.sel_members = {mid};
            app.loads.selected_load_id.reset();
            render(app);
        }
        member_menu(app, mid, dg.sel_members.size(), sx, sy);
        return true;
    }
    // 4. A joint.
    const auto hit = find_node_near_canvas(dg, app.view, sx, sy);
    if (!hit) return false;
    return joint_menu(hit->id);
}

std::optional<tk::Widget> last_context_menu(QuorvaneApp& app) {
    if (!app.canvas) return std::nullopt;
    const tk::Widget path = app.canvas->child("ctx_menu");
    if (app.tk.exists(path)) return path;
    return std::nullopt;
}

// ---- hooks ----

void install_editing_hooks(app::Hooks& hooks) {
    hooks.editing.on_delete_key = [](QuorvaneApp& app, const tk::Event& e) { return on_delete_key(app, &e); };
    hooks.editing.copy = [](QuorvaneApp& app) { copy_geometry(app); };
    hooks.editing.paste = [](QuorvaneApp& app) { paste_geometry(app); };
    hooks.editing.offset_selected_geometry = [](QuorvaneApp& app) { offset_selected_geometry_command(app); };
    hooks.tools.on_right_click = [](QuorvaneApp& app, int x, int y) { return on_right_click(app, x, y); };
    hooks.ribbon_commands.offset_node = [](QuorvaneApp& app) { offset_node(app); };
    hooks.ribbon_commands.offset_member = [](QuorvaneApp& app) { offset_member(app); };
    hooks.ribbon_commands.set_truss_members = [](QuorvaneApp& app, const std::string& scope, bool as_truss) {
        set_truss_members_command(app, scope, as_truss);
    };
}

}  // namespace draw
