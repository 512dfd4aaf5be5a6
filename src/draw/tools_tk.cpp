#include "draw/tools_tk.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "app/undo_history.hpp"
#include "core/numtext.hpp"
#include "draw/hit_test.hpp"
#include "draw/mode_banner.hpp"
#include "draw/render.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "utils/applog.hpp"

namespace draw {

namespace tk = platform::tk;
using app::QuorvaneApp;
using app::Tool;

namespace {

template <class F>
void quiet(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

void status(QuorvaneApp& app, const std::string& text) { quiet([&] { app.update_status(text); }); }

std::string num(Id v) { return core::num::integer(v); }

// The armed load of each window, released with its root window.
struct ToolSession {
    PendingLoad pending;
    std::string root_path;
};

std::map<const QuorvaneApp*, std::weak_ptr<ToolSession>>& sessions() {
    static std::map<const QuorvaneApp*, std::weak_ptr<ToolSession>> r;
    return r;
}

ToolSession& session(QuorvaneApp& app) {
    auto& slot = sessions()[&app];
    auto held = slot.lock();
    if (!held || held->root_path != app.root.path()) {
        held = std::make_shared<ToolSession>();
        held->root_path = app.root.path();
        app.tk.keep_while_exists(app.root, held);
        slot = held;
    }
    return *held;
}

bool is_distributed(const std::string& type) {
    return type == "udl" || type == "trapezoid" || type == "triangle" || type == "parabola";
}

// Toggles `id` in `set`.
void flip(std::set<Id>& set, Id id) {
    if (!set.erase(id)) set.insert(id);
}

void set_selected_load(QuorvaneApp& app, std::optional<Id> id) {
    if (id) {
        app.loads.selected_load_id = num(*id);
    } else {
        app.loads.selected_load_id.reset();
    }
}

// The marks of a member being drawn: its dashed line ("preview") and the
// length beside it ("hover").
void clear_drawing_marks(QuorvaneApp& app) {
    quiet([&] {
        canvas(app).remove("preview");
        canvas(app).remove("hover");
    });
}

ItemOptions tagged(const char* tag) {
    ItemOptions o;
    o.tags = {tag};
    return o;
}

// ---- selection click ----

void select_load_at(QuorvaneApp& app, int sx, int sy, bool additive) {
    DrawingStore& dg = store(app);
    try {
        std::vector<logic::LoadPtr> candidates;
        if (auto lid = load_id_at_canvas(canvas(app), sx, sy)) {
            for (const auto& l : logic::list_loads()) {
                if (l->id == *lid) candidates.push_back(l);
            }
        } else if (auto m = find_member_near_canvas(dg, app.view, sx, sy)) {
            candidates = logic::list_loads_for_member(m->id);
        } else if (auto n = find_node_near_canvas(dg, app.view, sx, sy)) {
            candidates = logic::list_loads_for_node(n->id);
        }
        if (candidates.empty()) {
            status(app, "No load found. Click a loaded member or node.");
            return;
        }
        const auto target = candidates.back();  // the newest
        std::set<Id> sel = additive ? dg.sel_loads : std::set<Id>{};
        flip(sel, target->id);
        dg.sel_loads = sel;
        if (sel.count(target->id)) {
            set_selected_load(app, target->id);
        } else if (!sel.empty()) {
            set_selected_load(app, *sel.rbegin());
        } else {
            set_selected_load(app, std::nullopt);
        }
        const std::string category = target->category.value_or("");
        status(app, "Selected " + (category.empty() ? std::string("Load") : category) + " load #" + num(target->id) +
                        "; press Delete to remove it");
        redraw(app);
    } catch (const std::exception&) {
        status(app, "Could not select load");
    }
}

void selection_click(QuorvaneApp& app, int sx, int sy, int state) {
    DrawingStore& dg = store(app);
    std::string mode = app.tools.select_mode.value_or("node");
    const bool additive = (state & CONTROL_MASK) != 0;
    if (app.auto_select_enabled) {
        try {
            // A mode the user chose keeps a click on its own kind of thing.
            if (auto ans = auto_select_mode_at_canvas(dg, app.view, canvas(app), sx, sy, app.tools.select_mode)) {
                mode = *ans;
                if (*ans == "load" && app.hooks.tools.set_load_select_mode) {
                    app.hooks.tools.set_load_select_mode(app);
                } else if (*ans == "load") {
                    app.tools.select_mode = "load";
                } else {
                    try {
                        app.set_select_mode(*ans);
                    } catch (const std::exception&) {
                        app.tools.select_mode = *ans;
                    }
                }
            }
        } catch (const std::exception&) {
        }
    }
    if (!additive) {
        clear_selection_sets(dg);
        app.loads.selected_load_id.reset();
    }
    if (mode == "load") {
        select_load_at(app, sx, sy, additive);
        return;
    }
    dg.sel_drag = SelDrag{mode, sx, sy, additive};
    if (mode == "member") {
        if (auto m = find_member_near_canvas(dg, app.view, sx, sy)) {
            flip(dg.sel_members, m->id);
            render(app);
        }
        return;
    }
    auto n = find_node_near_canvas(dg, app.view, sx, sy);
    if (!n) return;
    if (mode == "support") {
        if (!node_has_support(dg, n->id)) return;
        flip(dg.sel_supports, n->id);
    } else {
        flip(dg.sel_nodes, n->id);
    }
    render(app);
}

// ---- placing the armed load ----

// `note`: what a placement turned off its defined direction tells, first
// on the status line ("" for a load placed as defined).
void finish_application(QuorvaneApp& app, bool node_or_member, const std::string& note = {}) {
    quiet([&] { render(app); });
    quiet([&] { redraw(app); });
    const auto mode = pending_load(app).application_mode.value_or("");
    const std::string target = node_or_member ? "node or member" : "member";
    // The usual words, or shorter ones after the note, so that the status
    // line holds both.
    if (mode == "single") {
        disarm_load(app);
        quiet([&] { app.set_tool(Tool::SELECT); });
        status(app, note.empty() ? "Load applied. Crosshair ready." : note + " Crosshair ready.");
    } else if (mode == "multiple") {
        status(app, note.empty() ? "Load applied. Click another " + target +
                                       ", or press Esc to finish and return to the crosshair."
                                 : note + " Click another " + target + ", or press Esc to finish.");
    } else {
        status(app, note.empty() ? "Load applied. Click another target to apply the same load again, or choose "
                                   "another tool to finish."
                                 : note + " Click another target, or choose another tool to finish.");
    }
}

// A distributed load laid across an inclined member by a click acts at
// right angles to it, not in the direction its definition names: said at
// once (the load library's line says how to change it).
std::string turned_load_note(QuorvaneApp& app, const MemberRow& row, const logic::Load& placed,
                             const std::optional<std::string>& defined) {
    if (!load_turned_across_member(row, placed, defined)) return {};
    return "Load applied at right angles to " + member_name(app, row.id) + " (" +
           angle_text(*placed.angle_global_deg) + " from +x), not " + defined.value_or("down") + " as defined.";
}

// The placements of the same definition already on a target: applying
// replaces them, so the undo puts them back.
std::vector<logic::LoadPtr> replaced_on(const std::vector<logic::LoadPtr>& on_target, const logic::Load& copy) {
    std::vector<logic::LoadPtr> out;
    for (const auto& l : on_target) {
        if (l->definition_id && l->definition_id == copy.definition_id) out.push_back(l);
    }
    return out;
}

void push_apply_undo(QuorvaneApp& app, Id load_id, std::vector<logic::LoadPtr> replaced) {
    quiet([&] {
        app::push_undo(app, "Apply load", [&app, load_id, replaced = std::move(replaced)] {
            logic::delete_load(load_id);
            for (const auto& r : replaced) logic::restore_load_placement(r);
            redraw(app);
        });
    });
}

void apply_pending_load(QuorvaneApp& app, int sx, int sy) {
    // Held by shared pointer: a position dialog may disarm the tool meanwhile.
    const logic::LoadPtr pending = pending_load(app).load;
    if (!pending) return;
    const std::string target_mode = pending_load(app).target_mode.value_or("");
    try {
        DrawingStore& dg = store(app);
        auto copy = logic::copy_load_for_application(*pending);
        const std::string type = copy->type.value_or("");
        const bool point_node_or_member = type == "point" && target_mode == "node_or_member";
        if (point_node_or_member) {
            if (auto n = find_node_near_canvas(dg, app.view, sx, sy)) {
                auto replaced = replaced_on(logic::list_loads_for_node(n->id), *copy);
                logic::apply_load_to_node(n->id, copy);
                push_apply_undo(app, copy->id, std::move(replaced));
                status(app, "Point load applied at joint " + joint_name(app, n->id));
                finish_application(app, point_node_or_member);
                return;
            }
        }
        if (copy->scope.value_or("") == "member" || point_node_or_member) {
            auto hit = find_member_near_canvas(dg, app.view, sx, sy);
            if (!hit) {
                status(app, point_node_or_member ? "Click a node or member to apply this point load"
                                                 : "Click a member to apply this load");
                return;
            }
            const Id mid = hit->id;
            auto row = member_record_by_id(dg, mid);
            if (!row) return;
            if (is_distributed(type)) {
                copy->angle_global_deg = member_load_angle_deg(*row, copy->axis_dir);
                copy->axis_dir.reset();
            }
            const auto& hooks = app.hooks.tools;
            bool ok = true;
            // What a cancelled question leaves: the tool stays armed, and
            // the status says so rather than that the load was given up;
            // only a dialog that disarmed the load meanwhile gets the old
            // "canceled" wording.
            std::string not_loaded, disarmed;
            if (type == "point" && hooks.configure_member_point_location) {
                ok = hooks.configure_member_point_location(app, mid, *copy);
                not_loaded = point_node_or_member
                                 ? "Member not loaded; the load is still armed \u2014 click a joint or member or press Esc"
                                 : "Member not loaded; the load is still armed \u2014 click a member or press Esc";
                disarmed = "Point-load application canceled";
            } else if (type == "moment" && hooks.configure_member_moment_location) {
                ok = hooks.configure_member_moment_location(app, mid, *copy);
                not_loaded = "Member not loaded; the load is still armed \u2014 click a member or press Esc";
                disarmed = "Moment application canceled";
            } else if (type != "point" && type != "moment" && hooks.configure_member_load_span) {
                ok = hooks.configure_member_load_span(app, mid, *copy);
                not_loaded = "Span not loaded; the load is still armed \u2014 click a member or press Esc";
                disarmed = "Load application canceled";
            }
            if (!ok) {
                status(app, pending_load(app).load == pending ? not_loaded : disarmed);
                return;
            }
            // The dialog ran its own event loop: the load may have been
            // disarmed or replaced, and the drawing may have changed.
            if (pending_load(app).load != pending) return;
            DrawingStore& now = store(app);
            row = member_record_by_id(now, mid);
            if (!row) return;
            if (type == "point" && copy->x) {
                if (auto end = member_endpoint_node_id(now, *row, *copy->x)) {
                    auto replaced = replaced_on(logic::list_loads_for_node(*end), *copy);
                    copy->x.reset();
                    logic::apply_load_to_node(*end, copy);
                    push_apply_undo(app, copy->id, std::move(replaced));
                    status(app, "Point load applied to endpoint node N" + num(*end));
                    finish_application(app, point_node_or_member);
                    return;
                }
            }
            auto replaced = replaced_on(logic::list_loads_for_member(mid), *copy);
            logic::apply_load_to_member(mid, copy);
            push_apply_undo(app, copy->id, std::move(replaced));
            status(app, "Load applied to member " + member_name(app, mid) + "; right-click the member to rotate it");
            finish_application(app, point_node_or_member, turned_load_note(app, *row, *copy, pending->axis_dir));
            return;
        }
        auto n = find_node_near_canvas(dg, app.view, sx, sy);
        if (!n) {
            status(app, "Click a node to apply this load");
            return;
        }
        auto replaced = replaced_on(logic::list_loads_for_node(n->id), *copy);
        logic::apply_load_to_node(n->id, copy);
        push_apply_undo(app, copy->id, std::move(replaced));
        status(app, "Load applied at joint " + joint_name(app, n->id));
        finish_application(app, false);
    } catch (const std::exception&) {
        status(app, "Load placement failed; review the load definition");
    }
}

// ---- supports ----

void place_support(QuorvaneApp& app, int sx, int sy) {
    DrawingStore& dg = store(app);
    auto n = find_node_near_canvas(dg, app.view, sx, sy);
    if (!n) {
        status(app, "Place support at a node");
        return;
    }
    const auto [type, angle] = dg.support_type;
    if (node_has_support(dg, n->id)) {
        if (app.hooks.tools.change_support_as) {
            app.hooks.tools.change_support_as(app, n->id, type);
        } else if (app.hooks.tools.change_selected_support) {
            app.hooks.tools.change_selected_support(app, n->id);
        } else {
            status(app, "This node already has a support");
        }
        return;
    }
    add_support(app, n->id, type, angle);
}

// ---- members ----

void member_click(QuorvaneApp& app, int sx, int sy) {
    DrawingStore& dg = store(app);
    auto n = find_node_near_canvas(dg, app.view, sx, sy);
    if (!dg.member_start) {
        if (!n) {
            status(app, "Start member at a node");
            return;
        }
        dg.member_start = std::array<double, 2>{n->x, n->y};
        status(app, "Pick end node");
        return;
    }
    if (!n) {
        status(app, "End member at a node");
        return;
    }
    const auto start = *dg.member_start;
    dg.member_start.reset();
    // The dashed line and its length label go with the drawing they showed.
    clear_drawing_marks(app);
    if (start[0] == n->x && start[1] == n->y) {
        status(app, "Member requires two distinct nodes");
        return;
    }
    // What the drawing is before: a truss (every member a truss bar), or a
    // frame some of whose members at these joints are truss bars.
    auto has_role = [&dg](const MemberRow& m) { return dg.member_roles.count(m.id) != 0; };
    auto ends_at = [](const MemberRow& m, double x, double y) {
        return (m.x0 == x && m.y0 == y) || (m.x1 == x && m.y1 == y);
    };
    const bool truss = !dg.members.empty() && std::all_of(dg.members.begin(), dg.members.end(), has_role);
    const bool at_truss_bars = std::any_of(dg.members.begin(), dg.members.end(), [&](const MemberRow& m) {
        return has_role(m) && (ends_at(m, start[0], start[1]) || ends_at(m, n->x, n->y));
    });
    const std::size_t before = dg.members.size();
    create_member(app, start[0], start[1], n->x, n->y);
    DrawingStore& now = store(app);
    if (now.members.size() == before) return;  // refused
    const Id mid = now.members.back().id;
    const std::string drawn = app.status_var ? app.status_var->get() : std::string();
    if (truss) {
        // A bar drawn into a truss is a truss bar: the role comes with the
        // member and goes with the member's undo.
        now.member_roles[mid] = "truss";
        auto& history = app.edit.undo_stack;
        if (!history.empty() && history.back().label == "Member " + member_name(app, mid)) {
            history.back().undo = [&app, mid, take_back = std::move(history.back().undo)] {
                store(app).member_roles.erase(mid);
                if (take_back) take_back();
            };
        }
        render(app);
        status(app, drawn + "; a truss member (pin-jointed), like the rest of the truss");
    } else if (at_truss_bars) {
        status(app, drawn + "; a beam/frame member (rigid joints): right-click it and choose Set as Truss Member to "
                            "make it a truss bar");
    }
}

// A member's length beside its line from canvas point a to b.
void length_label(QuorvaneApp& app, const std::array<double, 2>& a, const std::array<double, 2>& b, double length_m) {
    quiet([&] {
        CanvasOps& c = canvas(app);
        draw_length_preview(c, a, b, format_length(app.units, length_m),
                            contrasting_color(LABEL_COLOR, canvas_background(c)));
    });
}

void member_length_label(QuorvaneApp& app, const MemberHit& hit) {
    auto row = member_record_by_id(store(app), hit.id);
    if (!row) return;
    length_label(app, {hit.x0, hit.y0}, {hit.x1, hit.y1}, std::hypot(row->x1 - row->x0, row->y1 - row->y0));
}

}  // namespace

// ---------------------------------------------------------------------------

PendingLoad& pending_load(QuorvaneApp& app) { return session(app).pending; }

std::string load_mode_label(const std::optional<std::string>& type) {
    static const std::map<std::string, std::string, std::less<>> words{
        {"point", "Point load"},           {"udl", "Uniform load"},         {"triangle", "Triangular load"},
        {"trapezoid", "Trapezoidal load"}, {"parabola", "Parabolic load"}, {"moment", "Moment"},
        {"lateral", "Lateral load"}};
    if (type) {
        if (const auto it = words.find(*type); it != words.end()) return "Place " + it->second;
    }
    return "Place load";
}

void arm_load(QuorvaneApp& app, logic::LoadPtr load, std::optional<std::string> application_mode,
              std::optional<std::string> target_mode) {
    auto& p = pending_load(app);
    const std::string label = load_mode_label(load ? load->type : std::nullopt);
    p.load = std::move(load);
    p.application_mode = std::move(application_mode);
    p.target_mode = std::move(target_mode);
    app.set_tool(Tool::LOAD_POINT);
    // The banner names the load being placed in words.
    quiet([&] {
        if (app.hooks.view.show_mode_label) app.hooks.view.show_mode_label(app, label);
    });
}

void disarm_load(QuorvaneApp& app) { pending_load(app) = PendingLoad{}; }

void on_left_click(QuorvaneApp& app, int sx, int sy, int state) {
    const auto tool = app.tools.active_tool;
    if (tool == Tool::LOAD_POINT && pending_load(app).load) {
        apply_pending_load(app, sx, sy);
        return;
    }
    if (tool == Tool::MEMBER) {
        bool empty = true;
        try {
            empty = store(app).nodes.empty();
        } catch (const std::exception&) {
        }
        if (empty) {
            status(app, "No nodes found. Draw a node first.");
            return;
        }
    }
    if (tool == Tool::POINT) {
        create_node_world_canvas(app, sx, sy);
    } else if (tool == Tool::MEMBER) {
        member_click(app, sx, sy);
    } else if (tool == Tool::SELECT) {
        selection_click(app, sx, sy, state);
    } else if (tool == Tool::SUPPORT) {
        place_support(app, sx, sy);
    }
}

void on_mouse_move(QuorvaneApp& app, int sx, int sy) {
    CanvasOps& c = canvas(app);
    quiet([&] { c.remove("preview"); });
    quiet([&] { c.remove("hover"); });
    DrawingStore& dg = store(app);
    const auto tool = app.tools.active_tool;
    if (tool == Tool::MEMBER && dg.member_start) {
        if (auto n = find_node_near_canvas(dg, app.view, sx, sy)) {
            const auto a = to_canvas(app.view, (*dg.member_start)[0], (*dg.member_start)[1]);
            const auto b = to_canvas(app.view, n->x, n->y);
            ItemOptions o = tagged("preview");
            o.fill = "#7dd3fc";
            o.dash = {4, 3};
            quiet([&] { c.create(ItemKind::Line, {double(a[0]), double(a[1]), double(b[0]), double(b[1])}, o); });
            length_label(app, {double(a[0]), double(a[1])}, {double(b[0]), double(b[1])},
                         std::hypot(n->x - (*dg.member_start)[0], n->y - (*dg.member_start)[1]));
        }
    }
    if (tool == Tool::SELECT) {
        const std::string mode = app.tools.select_mode.value_or("node");
        if (mode == "member") {
            if (auto hit = find_member_near_canvas(dg, app.view, sx, sy)) {
                ItemOptions o = tagged("hover");
                o.fill = "#60a5fa";
                o.width = 3;
                o.dash = {4, 2};
                quiet([&] { c.create(ItemKind::Line, {hit->x0, hit->y0, hit->x1, hit->y1}, o); });
                member_length_label(app, *hit);
            }
        } else if (auto n = find_node_near_canvas(dg, app.view, sx, sy)) {
            if (mode != "support" || node_has_support(dg, n->id)) {
                const auto p = to_canvas(app.view, n->x, n->y);
                ItemOptions o = tagged("hover");
                o.outline = "#60a5fa";
                quiet([&] { c.create(ItemKind::Oval, {p[0] - 8.0, p[1] - 8.0, p[0] + 8.0, p[1] + 8.0}, o); });
            }
        }
    } else if (auto hit = find_member_near_canvas(dg, app.view, sx, sy)) {
        member_length_label(app, *hit);
    }
    if (dg.sel_drag) {
        quiet([&] { c.remove("marquee"); });
        const int x0 = dg.sel_drag->x0, y0 = dg.sel_drag->y0;
        ItemOptions o = tagged("marquee");
        o.outline = sx < x0 ? "#22c55e" : "#60a5fa";
        o.dash = {3, 2};
        quiet([&] {
            c.create(ItemKind::Rectangle,
                     {double(std::min(x0, sx)), double(std::min(y0, sy)), double(std::max(x0, sx)),
                      double(std::max(y0, sy))},
                     o);
        });
    }
}

void on_left_drag(QuorvaneApp& app, int sx, int sy, int) { on_mouse_move(app, sx, sy); }

void on_left_release(QuorvaneApp& app, int sx, int sy, int state) {
    DrawingStore& dg = store(app);
    const auto drag = dg.sel_drag;
    dg.sel_drag.reset();
    quiet([&] { canvas(app).remove("marquee"); });
    if (!drag) return;
    const int x0 = drag->x0, y0 = drag->y0;
    if (std::abs(sx - x0) < 4 && std::abs(sy - y0) < 4) {
        render(app);
        return;
    }
    const bool additive = drag->additive || (state & CONTROL_MASK) != 0;
    std::vector<logic::LoadPtr> loads;
    try {
        loads = logic::list_loads();
    } catch (const std::exception&) {
        loads.clear();
    }
    const auto band = band_select(dg, app.view, x0, y0, sx, sy, loads);
    auto merge = [additive](std::set<Id>& into, const std::set<Id>& found) {
        if (additive) {
            into.insert(found.begin(), found.end());
        } else {
            into = found;
        }
    };
    merge(dg.sel_nodes, band.nodes);
    merge(dg.sel_members, band.members);
    merge(dg.sel_supports, band.supports);
    merge(dg.sel_loads, band.loads);
    const auto& from = band.crossing ? band.loads : dg.sel_loads;
    set_selected_load(app, from.empty() ? std::nullopt : std::optional<Id>(*from.rbegin()));
    status(app, std::string(band.crossing ? "Crossing selection: " : "Window selection: ") + num(Id(band.nodes.size())) +
                    " node(s), " + num(Id(band.members.size())) + " member(s), " + num(Id(band.supports.size())) +
                    " support(s), " + num(Id(band.loads.size())) + " load(s)");
    render(app);
}

void set_tool(QuorvaneApp& app, Tool) {
    clear_drawing_marks(app);
    store(app).member_start.reset();
}

void clear_selection(QuorvaneApp& app) {
    clear_selection_sets(store(app));
    render(app);
}

void select_all(QuorvaneApp& app) {
    DrawingStore& dg = store(app);
    // From nothing selected (or everything) the joint names keep their
    // order and so their places, and the loads do not follow the members'
    // selection: the bands and marks only change colour.
    const auto everything = [&dg] {
        return dg.sel_nodes.size() == dg.nodes.size() && dg.sel_members.size() == dg.members.size() &&
               std::all_of(dg.nodes.begin(), dg.nodes.end(), [&](const NodeRow& n) { return dg.sel_nodes.count(n.id); }) &&
               std::all_of(dg.members.begin(), dg.members.end(),
                           [&](const MemberRow& m) { return dg.sel_members.count(m.id); });
    };
    const bool recolour = (dg.sel_nodes.empty() && dg.sel_members.empty()) || everything();
    try {
        select_all_sets(dg);
    } catch (const std::exception&) {
        dg.sel_nodes.clear();
        dg.sel_members.clear();
        render(app);
        return;
    }
    if (recolour && show_all_selected(app)) return;
    render(app);
}

// ---- support records ----

bool add_support(QuorvaneApp& app, Id node_id, const std::string& type, double angle) {
    DrawingStore& dg = store(app);
    if (node_has_support(dg, node_id)) {
        status(app, "Cannot add support: node already has a support");
        return false;
    }
    dg.supports.push_back({node_id, type, angle});
    quiet([&] {
        app::push_undo(app, "Support " + type + " @ joint " + joint_name(app, node_id), [&app, node_id, type] {
            std::erase_if(store(app).supports, [&](const SupportRow& s) { return s.node == node_id && s.type == type; });
            render(app);
        });
    });
    status(app, type + " support added at joint " + joint_name(app, node_id));
    render(app);
    return true;
}

bool change_support(QuorvaneApp& app, Id node_id, const std::string& type, double angle) {
    DrawingStore& dg = store(app);
    auto it = std::find_if(dg.supports.begin(), dg.supports.end(), [&](const SupportRow& s) { return s.node == node_id; });
    if (it == dg.supports.end()) {
        const bool known = std::any_of(dg.nodes.begin(), dg.nodes.end(), [&](const NodeRow& n) { return n.id == node_id; });
        status(app, "Node " + (known ? joint_name(app, node_id) : num(node_id)) + " has no support to change");
        return false;
    }
    auto before = dg.supports;
    it->type = type;
    it->angle = angle;
    quiet([&] {
        app::push_undo(app, "Change support", [&app, before = std::move(before)] {
            store(app).supports = before;
            render(app);
        });
    });
    status(app, "Support at joint " + joint_name(app, node_id) + " changed to " + type);
    render(app);
    return true;
}

void replace_support(QuorvaneApp& app, Id node_id, const std::string& type, double angle) {
    if (node_has_support(store(app), node_id)) {
        change_support(app, node_id, type, angle);
    } else {
        add_support(app, node_id, type, angle);
    }
}

void set_support_type(QuorvaneApp& app, const std::string& type, std::optional<double> angle) {
    const double a = angle.value_or(90.0);
    store(app).support_type = {type, a};
    status(app, "Support tool: " + type + " (" + core::num::fixed(a, 0) + " deg)");
}

void update_support_angle(QuorvaneApp& app, Id node_id, double angle) {
    for (auto& s : store(app).supports) {
        if (s.node == node_id) s.angle = angle;
    }
    status(app, "Support at joint " + joint_name(app, node_id) + " turned to " + core::num::fixed(angle, 0) + "\u00b0");
    render(app);
}

void remove_support_at_node(QuorvaneApp& app, Id node_id) {
    std::erase_if(store(app).supports, [&](const SupportRow& s) { return s.node == node_id; });
    status(app, "Support removed at joint " + joint_name(app, node_id));
    render(app);
}

// ---- the main window's handlers ----

std::array<double, 2> snapped_point(const ViewState& view, double x, double y) {
    const double g = view.grid_step_world;
    if (!view.snap_enabled || !(view.zoom > 0) || !(g > 0)) return {x, y};
    const double wx = (x + view.origin[0]) / view.zoom, wy = (y + view.origin[1]) / view.zoom;
    const double gx = g * std::nearbyint(wx / g), gy = g * std::nearbyint(wy / g);
    return {gx * view.zoom - view.origin[0], gy * view.zoom - view.origin[1]};
}

bool main_on_left_click(QuorvaneApp& app, const tk::Event& e) {
    if (!app.canvas) return false;
    quiet([&] { app.tk.call({"focus", *app.canvas}); });
    if (app.tools.active_tool == Tool::PAN) {
        if (app.hooks.view.on_pan_start) app.hooks.view.on_pan_start(app, e);
        return false;
    }
    try {
        if (start_angle_label_drag(app, e.x, e.y)) return false;
    } catch (const std::exception&) {
    }
    const auto p = snapped_point(app.view, e.x, e.y);
    const int ix = static_cast<int>(std::nearbyint(p[0])), iy = static_cast<int>(std::nearbyint(p[1]));
    auto& predef = app.loads.pending_predef;
    if (predef && predef->is_map() && predef->size() > 0) {
        try {
            const auto w = to_world(app.view, p[0], p[1]);
            const core::Value armed = *predef;
            std::optional<std::string> note;
            if (app.hooks.tools.insert_predefined_at) note = app.hooks.tools.insert_predefined_at(app, armed, w[0], w[1]);
            predef.reset();
            quiet([&] { show_mode_label(app, ""); });
            if (note) {
                const core::Value* kind = armed.find("kind");
                status(app, "Placed " + (kind && kind->is_text() ? kind->as_text() : std::string()) + *note);
            } else {
                status(app, "Insertion aborted due to overlaps or error");
            }
        } catch (const std::exception&) {
            predef.reset();
            status(app, "Insertion failed");
        }
        return false;
    }
    try {
        on_left_click(app, ix, iy, e.state);
    } catch (const std::exception& err) {
        app::log_swallowed(std::string("Canvas click failed: ") + err.what());
        fallback_mark(app, ix, iy);
    }
    return false;
}

void fallback_mark(QuorvaneApp& app, int ix, int iy) {
    const auto tool = app.tools.active_tool;
    const std::string cpath = app.canvas ? app.canvas->path() : "";
    auto delete_item = [&app, cpath](long long item) {
        quiet([&] { app.tk.call({tk::Obj(cpath), "delete", item}); });
    };
    if (tool == Tool::POINT) {
        const auto n = app.edit.next_node_id++;
        long long item = -1;
        quiet([&] {
            item = app.tk.call({*app.canvas, "create", "rectangle", ix - 6, iy - 6, ix + 6, iy + 6, "-outline", "#ffffff",
                                "-fill", "#16a34a", "-tags", "entities"})
                       .as_int();
        });
        quiet([&] { app::push_undo(app, "Node " + num(n), [delete_item, item] { delete_item(item); }); });
        status(app, "Node " + num(n) + " @ (" + num(ix) + "," + num(iy) + ")");
    } else if (tool == Tool::MEMBER) {
        if (!app.edit.member_start) {
            app.edit.member_start = draw::CanvasPoint{double(ix), double(iy)};
            return;
        }
        const auto s = *app.edit.member_start;
        app.edit.member_start.reset();
        const auto m = app.edit.next_member_id++;
        long long item = -1;
        quiet([&] {
            item = app.tk.call({*app.canvas, "create", "line", s[0], s[1], ix, iy, "-fill", "#eab308", "-width", 3,
                                "-tags", "entities"})
                       .as_int();
        });
        quiet([&] { app::push_undo(app, "Member " + num(m), [delete_item, item] { delete_item(item); }); });
        status(app, "Member " + num(m) + " : (" + num(Id(s[0])) + "," + num(Id(s[1])) + ") -> (" + num(ix) + "," +
                        num(iy) + ")");
    }
}

void clear_all_selection(QuorvaneApp& app) {
    quiet([&] { clear_selection(app); });
    app.loads.selected_load_id.reset();
    quiet([&] { redraw(app); });
    status(app, "Selection cleared");
}

bool main_on_escape(QuorvaneApp& app, const tk::Event* e) {
    const auto& hooks = app.hooks.tools;
    if (hooks.cut_pick_active && hooks.cut_pick_finish && hooks.cut_pick_active(app)) {
        return hooks.cut_pick_finish(app, false);
    }
    if (e) {
        if (app.close_dialog_on_escape(e->widget)) return true;
        if (app.is_text_widget(e->widget)) return false;
    }
    if (pending_load(app).load) {
        disarm_load(app);
        quiet([&] { app.set_tool(Tool::SELECT); });
        status(app, "Load application canceled. Crosshair ready.");
        return true;
    }
    // A placement tool is left for the crosshair; the selection stays.
    const auto tool = app.tools.active_tool;
    const char* left = tool == Tool::SUPPORT  ? "Support placement canceled. Crosshair ready."
                       : tool == Tool::POINT  ? "Node placement canceled. Crosshair ready."
                       : tool == Tool::MEMBER ? "Member drawing canceled. Crosshair ready."
                                              : nullptr;
    if (left != nullptr) {
        quiet([&] { store(app).member_start.reset(); });
        app.edit.member_start.reset();
        clear_drawing_marks(app);
        quiet([&] { app.set_tool(Tool::SELECT); });
        status(app, left);
        return true;
    }
    clear_all_selection(app);
    return true;
}

namespace {

// The pointer's cross-hair and snap marker at the canvas point of an event
// (snapped to the grid when snapping is on), and its coordinates on the
// status bar (or, without that field and with `on_message_line`, on the
// message line): answers the point.
std::array<double, 2> show_pointer(QuorvaneApp& app, const tk::Event& e, bool on_message_line) {
    CanvasOps& c = canvas(app);
    quiet([&] {
        c.remove("crosshair");
        c.remove("snap");
    });
    const auto size = c.size();
    const auto p = snapped_point(app.view, e.x, e.y);
    const double sx = p[0], sy = p[1];
    app.edit.last_snap = draw::CanvasPoint{std::nearbyint(sx), std::nearbyint(sy)};
    quiet([&] {
        if (auto text = pointer_status_text(app.view, sx, sy)) {
            app.view.pointer_status = *text;
            // The status bar's coordinates field; without one, the message line.
            if (app.installed.status_coords_var) {
                app.installed.status_coords_var->set(*text);
            } else if (on_message_line) {
                app.update_status(*text);
            }
        }
    });
    const std::string& color = app.view.crosshair_color;
    if (app.view.crosshair_visible.value_or(true)) {
        ItemOptions o = tagged("crosshair");
        o.fill = color;
        if (app.view.crosshair_dashed.value_or(false)) o.dash = {4, 3};
        quiet([&] {
            if (app.view.crosshair_small.value_or(false)) {
                c.create(ItemKind::Line, {sx - 20, sy, sx + 20, sy}, o);
                c.create(ItemKind::Line, {sx, sy - 20, sx, sy + 20}, o);
            } else {
                c.create(ItemKind::Line, {0, sy, double(size[0]), sy}, o);
                c.create(ItemKind::Line, {sx, 0, sx, double(size[1])}, o);
            }
        });
    }
    ItemOptions m = tagged("snap");
    m.outline = color;
    m.fill = app.view.snap_fill;
    quiet([&] { c.create(ItemKind::Rectangle, {sx - 3, sy - 3, sx + 3, sy + 3}, m); });
    return p;
}

}  // namespace

bool main_on_mouse_move(QuorvaneApp& app, const tk::Event& e) {
    if (!app.canvas) return false;
    quiet([&] { canvas(app).remove("preview"); });
    const auto p = show_pointer(app, e, true);
    quiet([&] { on_mouse_move(app, int(std::nearbyint(p[0])), int(std::nearbyint(p[1]))); });
    quiet([&] { keep_start_card_on_top(app); });
    return false;
}

bool main_on_left_drag(QuorvaneApp& app, const tk::Event& e) {
    if (app.tools.active_tool == Tool::PAN) {
        if (app.hooks.view.on_pan_move) app.hooks.view.on_pan_move(app, e);
        return false;
    }
    try {
        if (drag_angle_label(app, e.x, e.y)) return false;
    } catch (const std::exception&) {
    }
    // The cross-hair goes with the pointer while a band is dragged, as it
    // does between presses: it is not left where the press was.  What the
    // drag ends in keeps the message line.
    if (app.canvas) show_pointer(app, e, false);
    quiet([&] { on_left_drag(app, e.x, e.y, e.state); });
    quiet([&] { keep_start_card_on_top(app); });
    return false;
}

bool main_on_left_release(QuorvaneApp& app, const tk::Event& e) {
    if (app.tools.active_tool == Tool::PAN) {
        if (app.hooks.view.on_pan_end) app.hooks.view.on_pan_end(app, e);
        // A press recorded before the switch to the pan tool must not start
        // a band at the next release.
        quiet([&] { store(app).sel_drag.reset(); });
        quiet([&] { canvas(app).remove("marquee"); });
        return false;
    }
    try {
        if (end_angle_label_drag(app)) return false;
    } catch (const std::exception&) {
    }
    quiet([&] { on_left_release(app, e.x, e.y, e.state); });
    // The selection drawn anew goes under the pointer's marks, as a move
    // leaves them.
    quiet([&] {
        CanvasOps& c = canvas(app);
        c.raise("crosshair");
        c.raise("snap");
        keep_start_card_on_top(app);
    });
    return false;
}

bool main_on_right_button(QuorvaneApp& app, const tk::Event& e) {
    try {
        if (app.hooks.tools.on_right_click && app.hooks.tools.on_right_click(app, e.x, e.y)) return true;
    } catch (const std::exception&) {
    }
    if (app.hooks.view.on_pan_start) app.hooks.view.on_pan_start(app, e);
    return false;
}

bool main_on_canvas_double_click(QuorvaneApp& app, const tk::Event& e) {
    std::optional<Id> id;
    try {
        id = find_support_near_canvas(store(app), app.view, e.x, e.y);
    } catch (const std::exception&) {
    }
    if (!id) return false;
    if (app.hooks.tools.change_selected_support) {
        quiet([&] { app.hooks.tools.change_selected_support(app, *id); });
    }
    return true;
}

void install_tool_hooks(app::Hooks& hooks) {
    hooks.drawing.set_tool = [](QuorvaneApp& a, Tool t) { set_tool(a, t); };
    hooks.drawing.select_all = [](QuorvaneApp& a) { select_all(a); };
    hooks.editing.on_left_click = [](QuorvaneApp& a, const tk::Event& e) { return main_on_left_click(a, e); };
    hooks.editing.on_mouse_move = [](QuorvaneApp& a, const tk::Event& e) { return main_on_mouse_move(a, e); };
    hooks.editing.on_left_drag = [](QuorvaneApp& a, const tk::Event& e) { return main_on_left_drag(a, e); };
    hooks.editing.on_left_release = [](QuorvaneApp& a, const tk::Event& e) { return main_on_left_release(a, e); };
    hooks.editing.on_right_button = [](QuorvaneApp& a, const tk::Event& e) { return main_on_right_button(a, e); };
    hooks.editing.on_canvas_double_click = [](QuorvaneApp& a, const tk::Event& e) {
        return main_on_canvas_double_click(a, e);
    };
    hooks.editing.on_escape = [](QuorvaneApp& a, const tk::Event& e) { return main_on_escape(a, &e); };
}

}  // namespace draw
