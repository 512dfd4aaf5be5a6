#include "app/load_commands_tk.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "app/app.hpp"
#include "app/load_dialogs_tk.hpp"
#include "app/load_edits_tk.hpp"
#include "app/undo_history.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "draw/hit_test.hpp"
#include "draw/load_overlays_tk.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "ui_tk/messages.hpp"

namespace app {

namespace {

std::string num(std::int64_t v) { return core::num::integer(v); }

// The most members a status line names one by one.
constexpr std::size_t MAX_NAMED_TARGETS = 8;

// "AB, BC and CD": the members as the canvas names them.
std::string spoken_members(QuorvaneApp& app, const std::vector<std::int64_t>& ids) {
    const draw::Names names = draw::names(app);
    std::vector<std::string> items;
    for (const auto id : ids) items.push_back(names.member(id));
    return draw::spoken_list(items);
}

void redraw(QuorvaneApp& app) {
    if (app.hooks.view.redraw) app.hooks.view.redraw(app);
}

// The loads changed and nothing else.
void redraw_loads(QuorvaneApp& app) {
    if (app.hooks.view.redraw_loads) {
        app.hooks.view.redraw_loads(app);
    } else {
        redraw(app);
    }
}

void refuse(QuorvaneApp& app, const std::string& message) {
    set_load_apply_reason(app, message);
    ui_tk::messages::showwarning(app.tk, "Apply Load", message);
}

}  // namespace

std::string across_member_hint(const std::optional<std::string>& direction) {
    return "A click on a member lays this load at right angles to that member (\u22a5 in the list); right-click the "
           "member to rotate it, or use On selected members, which keeps its direction (" +
           direction.value_or("down") + ").";
}

logic::LoadPtr selected_load_definition(QuorvaneApp& app) {
    std::optional<std::int64_t> candidate;
    if (app.installed.current_load_library_definition_id) {
        try {
            candidate = app.installed.current_load_library_definition_id();
        } catch (const std::exception&) {
        }
    }
    if (!candidate && app.loads.selected_load_definition_id)
        candidate = core::num::parse_integer(*app.loads.selected_load_definition_id);
    if (!candidate && app.loads.selected_load_id) candidate = core::num::parse_integer(*app.loads.selected_load_id);
    if (!candidate) return nullptr;
    for (const auto& l : logic::list_loads()) {
        if (l->id == *candidate && !l->definition_id) {
            app.loads.selected_load_definition_id = num(l->id);
            return l;
        }
    }
    return nullptr;
}

logic::LoadPtr placed_load(std::int64_t load_id) {
    for (const auto& l : logic::list_loads()) {
        if (l->id == load_id && l->definition_id) return l;
    }
    return nullptr;
}

void set_load_apply_reason(QuorvaneApp& app, const std::string& message) {
    try {
        if (app.installed.load_apply_reason_var) app.installed.load_apply_reason_var->set(message);
    } catch (const std::exception&) {
    }
}

bool start_member_load_application(QuorvaneApp& app, const std::string& mode) {
    const auto def = selected_load_definition(app);
    if (!def) {
        const std::string msg = "Select a created load in the Load Library first.";
        refuse(app, msg);
        return false;
    }
    auto copy = logic::copy_load_for_application(*def);
    copy->scope = "member";
    const bool point = copy->type.value_or("") == "point";
    draw::arm_load(app, copy, mode, point ? "node_or_member" : "member");
    // A distributed load: how a click lays it, before and after it does.
    const std::string type = copy->type.value_or("");
    const bool spread = type == "udl" || type == "triangle" || type == "trapezoid" || type == "parabola";
    set_load_apply_reason(app, point    ? "Point load: click a joint to put it there, or click a member to put it "
                                          "along the span."
                               : spread ? across_member_hint(def->axis_dir)
                                        : "");
    const std::string target = point ? "joint or member" : "member";
    app.update_status(mode == "multiple"
                          ? "Click each " + target + " to place load " + num(def->id) + ". Press Esc when done."
                          : "Click the " + target + " for load " + num(def->id) + ". It is placed once; Click several "
                            "places it on each " + target + " you click.");
    return true;
}

void apply_selected_load_to_member(QuorvaneApp& app) { start_member_load_application(app, "single"); }
void apply_selected_load_to_multiple_members(QuorvaneApp& app) { start_member_load_application(app, "multiple"); }

logic::LoadPtr bulk_member_load_copy(const logic::Load& source, double x0, double y0, double x1, double y1) {
    const double L = std::hypot(x1 - x0, y1 - y0);
    if (!(L > 1e-9)) throw core::ValueError("member has zero length");
    auto copy = logic::copy_load_for_application(source);
    copy->scope = "member";
    const std::string type = copy->type.value_or("");
    if (type == "point") {
        copy->x = L / 2.0;
    } else if (type == "moment") {
        copy->x = 0.0;
    } else {
        copy->start = 0.0;
        copy->end = L;
    }
    return copy;
}

std::string kept_direction_note(QuorvaneApp& app, const logic::Load& def, const std::vector<std::int64_t>& member_ids) {
    // A click lays a distributed load across its member; the paths that
    // place copies in the defined direction say so where the two differ.
    const std::string type = def.type.value_or("");
    if (type != "udl" && type != "triangle" && type != "trapezoid" && type != "parabola") return "";
    bool differs = false;
    std::unordered_map<std::int64_t, const draw::MemberRow*> rows;
    if (app.dg) {
        for (const auto& m : app.dg->members) rows.emplace(m.id, &m);
    }
    // One copy for all, without the definition's list of placements, which
    // grows with the drawing.
    logic::Load clicked = *logic::copy_load_for_application(def);
    for (const auto id : member_ids) {
        const auto found = rows.find(id);
        if (found == rows.end()) continue;
        const auto* row = found->second;
        clicked.angle_global_deg = draw::member_load_angle_deg(*row, def.axis_dir);
        differs = differs || draw::load_turned_across_member(*row, clicked, def.axis_dir);
    }
    if (!differs) return "";
    return " It acts " + def.axis_dir.value_or("down") +
           " as defined; a click on a member would lay it at right angles to that member.";
}

void apply_selected_load_to_selected_members(QuorvaneApp& app) {
    const auto def = selected_load_definition(app);
    if (!def) return refuse(app, "Not possible: select a created load in the Load Library first.");
    const std::set<std::int64_t> selected = app.dg ? app.dg->sel_members : std::set<std::int64_t>{};
    if (selected.empty()) return refuse(app, "Not possible: select one or more members first (Select \u2192 Members).");
    // The members by id, the first row of an id winning, as a scan reads them.
    auto index_rows = [&app] {
        std::unordered_map<std::int64_t, const draw::MemberRow*> rows;
        if (app.dg) {
            for (const auto& m : app.dg->members) rows.emplace(m.id, &m);
        }
        return rows;
    };
    auto rows = index_rows();
    std::vector<std::int64_t> missing;
    for (const auto id : selected) {
        if (!rows.count(id)) missing.push_back(id);
    }
    if (!missing.empty()) return refuse(app, "Not possible: selected member(s) " + spoken_members(app, missing) + " no longer exist.");

    // Plan every copy first: a cancelled prompt or a bad member adds nothing.
    std::vector<std::pair<std::int64_t, logic::LoadPtr>> plan;
    const std::vector<std::int64_t> ids(selected.begin(), selected.end());
    const bool point = def->type.value_or("") == "point";
    // A point load on many members asks its question once, for all of them;
    // on one member, the member's own question.
    std::optional<PointLocationAnswer> location;
    if (point && ids.size() > 1) {
        location = ask_point_location_for_members(app, ids);
        if (!location) {
            set_load_apply_reason(app, "Point-load application canceled; no loads were added.");
            return;
        }
        rows = index_rows();
    }
    // Each copy made from one that does not carry the definition's list of
    // placements, which grows with the drawing: copying it for every
    // member would make a placement on many members quadratic.
    const logic::LoadPtr source = logic::copy_load_for_application(*def);
    for (const auto id : ids) {
        if (!rows.count(id))
            return refuse(app, "Not possible: selected member(s) " + spoken_members(app, {id}) + " no longer exist.");
        const draw::MemberRow row = *rows.at(id);  // a copy: a prompt below may change the drawing
        logic::LoadPtr copy;
        try {
            copy = bulk_member_load_copy(*source, row.x0, row.y0, row.x1, row.y1);
            const double L = std::hypot(row.x1 - row.x0, row.y1 - row.y0);
            if (location) {
                copy->x = resolve_member_point_location(location->choice, L, location->custom);
            } else if (point) {
                if (!configure_member_point_location(app, id, *copy, L)) {
                    set_load_apply_reason(app, "Point-load application canceled; no loads were added.");
                    return;
                }
                rows = index_rows();
            }
        } catch (const core::ValueError& e) {
            return refuse(app, std::string("Not possible: ") + e.what() + ".");
        }
        plan.emplace_back(id, copy);
    }
    // The prompts ran the event loop: the definition or members may be gone.
    const auto stored = logic::list_loads();
    if (std::none_of(stored.begin(), stored.end(), [&](const logic::LoadPtr& l) { return l == def; }))
        return refuse(app, "Not possible: select a created load in the Load Library first.");
    rows = index_rows();
    for (const auto& [id, copy] : plan) {
        if (!rows.count(id))
            return refuse(app, "Not possible: selected member(s) " + spoken_members(app, {id}) + " no longer exist.");
    }
    // A point load at a member's end joint is a load on that joint, as a
    // click puts it: a truss member loaded only at its joints stays a
    // two-force member.  A joint shared by two selected members takes it once.
    std::vector<std::pair<std::int64_t, logic::LoadPtr>> on_members, on_joints;
    std::set<std::int64_t> joints;
    if (point) {
        const draw::EndpointJoints ends(*app.dg);
        for (auto& [id, copy] : plan) {
            const auto joint = copy->x ? ends.at(*rows.at(id), *copy->x) : std::nullopt;
            if (!joint) {
                on_members.emplace_back(id, copy);
            } else if (joints.insert(*joint).second) {
                copy->x.reset();
                on_joints.emplace_back(*joint, copy);
            }
        }
    } else {
        on_members = std::move(plan);
    }
    // The placements of this definition on the members planned, and on the
    // joints the copies go to, which the copies replace and the undo puts
    // back: the definition sits on the selected members only where this
    // application puts it.
    std::vector<logic::LoadPtr> replaced;
    std::vector<std::int64_t> cleared;
    for (const auto& l : stored) {
        if (!l->definition_id || l->definition_id != def->id) continue;
        const bool on_member = l->scope == std::optional<std::string>("member") && l->member_id &&
                               selected.count(*l->member_id);
        const bool on_joint = l->scope == std::optional<std::string>("node") && l->node_id && joints.count(*l->node_id);
        if (!on_member && !on_joint) continue;
        replaced.push_back(l);
        cleared.push_back(l->id);
    }
    logic::delete_loads(cleared);
    logic::apply_loads_to_members(on_members);
    logic::apply_loads_to_nodes(on_joints);
    std::vector<std::int64_t> created;
    created.reserve(on_members.size() + on_joints.size());
    for (const auto& [id, copy] : on_members) created.push_back(copy->id);
    for (const auto& [id, copy] : on_joints) created.push_back(copy->id);
    try {
        push_undo(app, "Apply load to selected members", [&app, created, replaced] {
            logic::delete_loads(created);
            logic::restore_load_placements(replaced);
            // Only the loads changed: the structure stays as drawn, and the
            // undo itself fills the panels again afterwards.
            if (app.canvas && app.hooks.view.redraw_loads) draw::draw_load_overlays(app);
            else redraw_loads(app);
        });
    } catch (const std::exception&) {
    }
    const std::string kept = kept_direction_note(app, *def, ids);
    const std::string count = num(std::int64_t(ids.size()));
    std::string reason = "Applied load #" + num(def->id) + " to " + count + " selected member(s)";
    if (!on_joints.empty()) {
        reason += " as " + num(std::int64_t(on_joints.size())) + " joint load(s)";
        if (!on_members.empty()) reason += " and " + num(std::int64_t(on_members.size())) + " member load(s)";
    }
    set_load_apply_reason(app, reason + "." + kept);
    redraw_loads(app);
    // A few targets by name; past that the names would run off the status
    // line, so their number.
    const draw::Names names = draw::names(app);
    const auto targets = [&names](const std::vector<std::pair<std::int64_t, logic::LoadPtr>>& placed, bool joint) {
        const std::string one = joint ? "joint" : "member";
        std::vector<std::string> items;
        for (const auto& [id, copy] : placed) items.push_back(joint ? names.joint(id) : names.member(id));
        if (items.size() == 1) return one + " " + items.front();
        if (items.size() <= MAX_NAMED_TARGETS) return one + "s " + draw::spoken_list(items);
        return core::num::integer(std::int64_t(items.size())) + " " + one + "s";
    };
    std::string where;
    if (!on_members.empty()) where = targets(on_members, false);
    if (!on_joints.empty()) where += (where.empty() ? "" : " and ") + targets(on_joints, true);
    app.update_status("Applied load #" + num(def->id) + " to " + where + "." + kept);
}

void set_load_select_mode(QuorvaneApp& app) {
    app.tools.select_mode = "load";
    app.set_tool(Tool::SELECT);
    try {
        if (app.canvas) app.tk.call({*app.canvas, "configure", "-cursor", "hand2"});
    } catch (const std::exception&) {
    }
    if (app.hooks.view.show_mode_label) app.hooks.view.show_mode_label(app, "SELECT LOAD");
    app.update_status("Click a loaded member or node to select its load. Press Delete to remove it.");
}

void install_load_hooks(Hooks& hooks) {
    hooks.ribbon_commands.open_load_creator = [](QuorvaneApp& a, const std::string& kind) { open_load_creator(a, kind); };
    hooks.ribbon_commands.toggle_load_visibility = [](QuorvaneApp& a, bool visible) {
        draw::toggle_load_visibility(a, visible);
    };
    hooks.side_panels.open_load_creator = [](QuorvaneApp& a) { open_load_creator(a); };
    hooks.side_panels.apply_selected_load_to_member = apply_selected_load_to_member;
    hooks.side_panels.apply_selected_load_to_multiple_members = apply_selected_load_to_multiple_members;
    hooks.side_panels.apply_selected_load_to_selected_members = apply_selected_load_to_selected_members;
    hooks.side_panels.edit_selected_load_entry = [](QuorvaneApp& a) { edit_selected_load_entry(a); };
    hooks.side_panels.delete_selected_load_definition = delete_selected_load_definition;
    hooks.tools.set_load_select_mode = set_load_select_mode;
    hooks.tools.configure_member_point_location = [](QuorvaneApp& a, std::int64_t mid, logic::Load& l) {
        return configure_member_point_location(a, mid, l);
    };
    hooks.tools.configure_member_moment_location = [](QuorvaneApp& a, std::int64_t mid, logic::Load& l) {
        return configure_member_moment_location(a, mid, l);
    };
    hooks.tools.configure_member_load_span = [](QuorvaneApp& a, std::int64_t mid, logic::Load& l) {
        return configure_member_load_span(a, mid, l);
    };
}

}  // namespace app
