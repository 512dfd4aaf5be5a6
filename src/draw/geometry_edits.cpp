#include "draw/geometry_edits.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "logic/load_combinations.hpp"
#include "logic/stores.hpp"

namespace draw {

namespace {

using core::num::general;
using core::num::integer;

void push(const EditHost& host, std::string label, std::function<void()> undo) {
    if (!host.push_undo) return;
    try {
        host.push_undo(std::move(label), std::move(undo));
    } catch (const std::exception&) {
        // The edit stands without an undo entry.
    }
}

// The side of a sign argument: truncated toward zero, ≥ 0 is +1.
double side_of(double sign) {
    if (!std::isfinite(sign)) throw core::ValueError("The offset sign must be a whole number.");
    return std::trunc(sign) >= 0.0 ? 1.0 : -1.0;
}

bool axis_is_x(std::string_view axis) { return !axis.empty() && (axis.front() == 'X' || axis.front() == 'x'); }

// Position key at `decimals` places (ties of the binary value aside, the
// same as rounding the decimal text).
std::pair<double, double> position_key(double x, double y, int decimals) {
    const double f = std::pow(10.0, decimals);
    return {std::nearbyint(x * f), std::nearbyint(y * f)};
}

template <class Row>
std::vector<Row> without_ids(const std::vector<Row>& rows, const std::set<Id>& ids) {
    std::vector<Row> out;
    for (const auto& r : rows) {
        if (!ids.count(r.id)) out.push_back(r);
    }
    return out;
}

// Finds the joint standing at a point within the six-pixel reach, or makes
// one there; a member end takes the found joint's exact coordinates so that
// the analysis joins it to that joint.
struct JointPlacer {
    DrawingStore& dg;
    double tol;
    std::vector<Id> created;

    std::optional<Point> found(const Point& p) const {
        if (auto n = node_at_world(dg, p[0], p[1], tol)) return Point{n->x, n->y};
        return std::nullopt;
    }
    // The joint's point after ensure(): the reused joint's, else p itself.
    Point ensure(const Point& p) {
        if (auto q = found(p)) return *q;
        created.push_back(dg.add_node_direct(p[0], p[1]));
        return p;
    }
    // The two ends a member copy from a to b gets: each on the joint it
    // will reuse.  A second end within reach of a first end that is still
    // to be made lands on it.
    std::array<Point, 2> member_ends(const Point& a, const Point& b) const {
        const auto fa = found(a), fb = found(b);
        const Point s0 = fa.value_or(a);
        Point s1 = fb.value_or(b);
        if (!fa && !fb && std::hypot(b[0] - a[0], b[1] - a[1]) <= tol) s1 = s0;
        return {s0, s1};
    }
};

}  // namespace

std::string EditHost::member(Id member_id) const {
    return member_name ? member_name(member_id) : "M" + integer(member_id);
}

// ---- delete ---------------------------------------------------------------

namespace {

// A member end stands at a joint within this distance (the letters of the
// drawing join them by the same rule).
constexpr double END_AT_JOINT = 1e-6;

bool stands_at(const NodeRow& n, double x, double y) {
    return std::fabs(n.x - x) < END_AT_JOINT && std::fabs(n.y - y) < END_AT_JOINT;
}

// Puts `removed` entries back into `map`, each where it stood in `order`
// (the map's keys before the deletion); later entries follow.
template <class V>
void put_back(core::OrderedMap<std::int64_t, V>& map, const std::vector<std::int64_t>& order,
              const std::vector<std::pair<std::int64_t, V>>& removed) {
    if (removed.empty()) return;
    for (const auto& [k, v] : removed) map.insert_or_assign(k, v);
    core::OrderedMap<std::int64_t, V> ordered;
    for (auto k : order) {
        if (map.contains(k)) ordered.insert_or_assign(k, map.at(k));
    }
    for (const auto& [k, v] : map) {
        if (!ordered.contains(k)) ordered.insert_or_assign(k, v);
    }
    map = std::move(ordered);
}

template <class V>
std::vector<std::pair<std::int64_t, V>> take_members(core::OrderedMap<std::int64_t, V>& map,
                                                     const std::set<Id>& members) {
    std::vector<std::pair<std::int64_t, V>> out;
    for (const auto& [k, v] : map) {
        if (members.count(k)) out.emplace_back(k, v);
    }
    for (const auto& [k, v] : out) map.erase(k);
    return out;
}

std::optional<std::int64_t> whole_number(const core::Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is_real()) {
        const double d = v.as_real();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 0x1p63) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A list of ids without the given ones; none when nothing was taken out.
std::optional<core::Value> ids_without(const core::Value& list, const std::set<std::int64_t>& gone) {
    if (!list.is_list()) return std::nullopt;
    core::Value::List kept;
    bool changed = false;
    for (const core::Value& v : list.as_list()) {
        const auto id = whole_number(v);
        if (id && gone.count(*id)) {
            changed = true;
            continue;
        }
        kept.push_back(v);
    }
    if (!changed) return std::nullopt;
    return core::Value(std::move(kept));
}

// The truss scope after the deletion: its deleted members left out; none
// (no scope) once a bearing joint or every member went; unchanged when it
// names nothing deleted.
std::optional<core::Value> truss_scope_after(const core::Value& scope, const DeletePlan& plan) {
    if (!scope.is_map()) return std::nullopt;
    if (const core::Value* bearings = scope.find("bearing_node_ids"); bearings && bearings->is_list()) {
        for (const core::Value& v : bearings->as_list()) {
            const auto id = whole_number(v);
            if (id && plan.nodes.count(*id)) return core::Value();
        }
    }
    const core::Value* members = scope.find("member_ids");
    if (!members) return std::nullopt;
    auto kept = ids_without(*members, plan.members);
    if (!kept) return std::nullopt;
    if (kept->as_list().empty()) return core::Value();
    core::Value out = scope;
    out["member_ids"] = std::move(*kept);
    return out;
}

// The cable record goes with one of its joints, or with a member between
// two of them.
bool cable_loses_a_part(const DrawingStore& dg, const DeletePlan& plan) {
    if (!dg.cable.is_map()) return false;
    const core::Value* nodes = dg.cable.find("nodes");
    if (!nodes || !nodes->is_list()) return false;
    std::set<std::int64_t> ids;
    for (const core::Value& v : nodes->as_list()) {
        if (const auto id = whole_number(v)) ids.insert(*id);
    }
    for (Id id : plan.nodes) {
        if (ids.count(id)) return true;
    }
    const auto cable_joint_at = [&](double x, double y) {
        for (const auto& n : dg.nodes) {
            if (ids.count(n.id) && stands_at(n, x, y)) return true;
        }
        return false;
    };
    for (const auto& m : dg.members) {
        if (plan.members.count(m.id) && cable_joint_at(m.x0, m.y0) && cable_joint_at(m.x1, m.y1)) return true;
    }
    return false;
}

// A combination's load record whose member or joint is not in the drawing.
bool names_a_missing_target(const core::Value& record, const std::set<Id>& members, const std::set<Id>& nodes) {
    try {
        const logic::Load load = logic::load_combinations::CombinationLoad::from_record(record).load;
        if (load.scope == "member" && load.member_id) return !members.count(*load.member_id);
        if (load.scope == "node" && load.node_id) return !nodes.count(*load.node_id);
    } catch (const std::exception&) {
        // A record this reader refuses is left as it is.
    }
    return false;
}

// A generated combination without its loads on members and joints that
// are no longer drawn, its summary made again from what is left; none
// when it names no such target.
std::optional<core::Value> combination_without_missing(const core::Value& combination, const std::set<Id>& members,
                                                       const std::set<Id>& nodes) {
    if (!combination.is_map()) return std::nullopt;
    core::Value out = combination;
    bool changed = false;
    for (const char* key : {"loads", "display_loads"}) {
        const core::Value* list = combination.find(key);
        if (!list || !list->is_list()) continue;
        core::Value::List kept;
        for (const core::Value& r : list->as_list()) {
            if (names_a_missing_target(r, members, nodes)) changed = true;
            else kept.push_back(r);
        }
        out[key] = core::Value(std::move(kept));
    }
    if (!changed) return std::nullopt;
    if (const core::Value* shown = out.find("display_loads"); shown && shown->is_list()) {
        core::Value::List lines;
        try {
            for (const core::Value& r : shown->as_list()) {
                lines.emplace_back(logic::load_combinations::summary_line(
                    logic::load_combinations::CombinationLoad::from_record(r)));
            }
            out["summary"] = core::Value(std::move(lines));
        } catch (const std::exception&) {
            out["summary"] = core::Value(core::Value::List{});
        }
    }
    return out;
}

// The parts of the load sets a deletion may change, as they were.
struct LoadSetsBefore {
    std::vector<core::Value> combinations;
    std::optional<core::Value> patterns, active_pattern;
    std::optional<std::vector<std::int64_t>> ignored;
    std::optional<std::string> selected_load;
    bool combinations_changed = false, patterns_changed = false;
};

LoadSetsBefore prune_load_sets(LoadSetState& s, const std::set<Id>& members, const std::set<Id>& nodes,
                               const std::set<std::int64_t>& removed_loads) {
    LoadSetsBefore before{s.generated_load_combinations, s.live_load_patterns, s.active_live_pattern,
                          s.live_load_pattern_ignored_ids, s.selected_load_id};
    for (auto& c : s.generated_load_combinations) {
        if (auto pruned = combination_without_missing(c, members, nodes)) {
            c = std::move(*pruned);
            before.combinations_changed = true;
        }
    }
    if (removed_loads.empty()) return before;
    if (s.live_load_patterns && s.live_load_patterns->is_list()) {
        core::Value::List cases;
        for (const core::Value& c : s.live_load_patterns->as_list()) {
            auto kept = ids_without(c, removed_loads);
            before.patterns_changed = before.patterns_changed || kept.has_value();
            cases.push_back(kept ? std::move(*kept) : c);
        }
        s.live_load_patterns = core::Value(std::move(cases));
    }
    if (s.active_live_pattern) {
        if (auto kept = ids_without(*s.active_live_pattern, removed_loads)) {
            s.active_live_pattern = std::move(*kept);
            before.patterns_changed = true;
        }
    }
    if (s.live_load_pattern_ignored_ids) {
        auto& ids = *s.live_load_pattern_ignored_ids;
        const auto n = ids.size();
        std::erase_if(ids, [&](std::int64_t id) { return removed_loads.count(id) > 0; });
        before.patterns_changed = before.patterns_changed || ids.size() != n;
    }
    if (s.selected_load_id) {
        const auto id = core::num::parse_integer(*s.selected_load_id);
        if (id && removed_loads.count(*id)) s.selected_load_id.reset();
    }
    return before;
}

void restore_load_sets(LoadSetState& s, const LoadSetsBefore& before) {
    if (before.combinations_changed) s.generated_load_combinations = before.combinations;
    if (before.patterns_changed) {
        s.live_load_patterns = before.patterns;
        s.active_live_pattern = before.active_pattern;
        s.live_load_pattern_ignored_ids = before.ignored;
    }
    if (before.selected_load && !s.selected_load_id) s.selected_load_id = before.selected_load;
}

}  // namespace

DeletePlan plan_delete(const DrawingStore& dg) {
    DeletePlan plan;
    std::vector<const NodeRow*> going;
    for (const auto& n : dg.nodes) {
        if (dg.sel_nodes.count(n.id)) {
            plan.nodes.insert(n.id);
            going.push_back(&n);
        }
    }
    // An end loses its joint when a deleted joint stands there and no kept one does.
    const auto end_loses_joint = [&](double x, double y) {
        bool deleted_here = false;
        for (const NodeRow* n : going) deleted_here = deleted_here || stands_at(*n, x, y);
        if (!deleted_here) return false;
        for (const auto& n : dg.nodes) {
            if (!plan.nodes.count(n.id) && stands_at(n, x, y)) return false;
        }
        return true;
    };
    for (const auto& m : dg.members) {
        if (dg.sel_members.count(m.id)) {
            plan.members.insert(m.id);
        } else if (!going.empty() && (end_loses_joint(m.x0, m.y0) || end_loses_joint(m.x1, m.y1))) {
            plan.members.insert(m.id);
            plan.meeting.insert(m.id);
        }
    }
    for (const auto& s : dg.supports) {
        if (plan.nodes.count(s.node) || dg.sel_supports.count(s.node)) plan.supports.insert(s.node);
    }
    for (const logic::LoadPtr& l : logic::list_loads()) {
        if (!l || !(l->definition_id || l->member_id || l->node_id)) continue;
        const bool on_member = l->scope == "member" && l->member_id && plan.members.count(*l->member_id);
        const bool on_node = l->scope == "node" && l->node_id && plan.nodes.count(*l->node_id);
        if (on_member || on_node) plan.loads.push_back(l);
    }
    return plan;
}

void delete_selected(const EditHost& host) {
    DrawingStore& dg = host.store();
    if (dg.sel_nodes.empty() && dg.sel_members.empty() && dg.sel_supports.empty()) return;
    const DeletePlan plan = plan_delete(dg);
    struct Prev {
        std::vector<NodeRow> nodes;
        std::vector<MemberRow> members;
        std::vector<SupportRow> supports;
        std::set<Id> sel_nodes, sel_members, sel_loads;
        std::map<Id, Release> releases;
        std::map<Id, std::string> roles;
        core::Value truss_analysis, cable;
    };
    auto prev = std::make_shared<Prev>(Prev{dg.nodes, dg.members, dg.supports, dg.sel_nodes, dg.sel_members,
                                            dg.sel_loads, dg.member_releases, dg.member_roles, dg.truss_analysis,
                                            dg.cable});

    std::vector<SupportRow> supports;
    for (const auto& s : dg.supports) {
        if (!plan.supports.count(s.node)) supports.push_back(s);
    }
    std::vector<NodeRow> nodes = without_ids(dg.nodes, plan.nodes);
    std::vector<MemberRow> members = without_ids(dg.members, plan.members);
    std::vector<Id> kept_members, kept_nodes;
    for (const auto& m : members) kept_members.push_back(m.id);
    for (const auto& n : nodes) kept_nodes.push_back(n.id);
    const std::set<Id> kept_m(kept_members.begin(), kept_members.end());
    const std::set<Id> kept_n(kept_nodes.begin(), kept_nodes.end());
    std::map<Id, Release> releases;
    for (const auto& [id, r] : dg.member_releases) {
        if (kept_m.count(id)) releases[id] = r;
    }
    std::map<Id, std::string> roles;
    for (const auto& [id, r] : dg.member_roles) {
        if (!plan.members.count(id)) roles[id] = r;
    }
    const std::optional<core::Value> scope = truss_scope_after(dg.truss_analysis, plan);
    const bool cable_goes = cable_loses_a_part(dg, plan);

    // The load store's order and history, so that undo puts removed
    // placements back where they stood.
    auto& ls = logic::stores();
    const std::vector<std::int64_t> load_order = ls.loads.keys();
    const std::vector<std::int64_t> history = ls.load_history;
    const std::vector<std::int64_t> section_order = ls.member_section.keys();
    const std::vector<std::int64_t> material_order = ls.member_material.keys();
    std::vector<logic::LoadPtr> removed_loads;
    try {
        removed_loads = logic::remove_orphaned_load_placements(kept_members, kept_nodes);
    } catch (const std::exception&) {
    }
    // Loads stored on a target without a definition go as well.
    std::vector<logic::LoadPtr> removed_standalone;
    for (const logic::LoadPtr& l : plan.loads) {
        if (!l->definition_id && ls.loads.contains(l->id)) removed_standalone.push_back(l);
    }
    {
        std::vector<std::int64_t> ids;
        for (const logic::LoadPtr& l : removed_standalone) ids.push_back(l->id);
        logic::delete_loads(ids);
    }
    std::set<std::int64_t> removed_ids;
    for (const auto& l : removed_loads) removed_ids.insert(l->id);
    for (const auto& l : removed_standalone) removed_ids.insert(l->id);
    auto sections = take_members(ls.member_section, plan.members);
    auto materials = take_members(ls.member_material, plan.members);
    std::shared_ptr<LoadSetsBefore> sets_before;
    if (host.load_sets) {
        sets_before = std::make_shared<LoadSetsBefore>(prune_load_sets(*host.load_sets, kept_m, kept_n, removed_ids));
    }

    const bool member_gone = members.size() < dg.members.size();
    dg.supports = std::move(supports);
    dg.nodes = std::move(nodes);
    dg.members = std::move(members);
    dg.member_releases = std::move(releases);
    dg.member_roles = std::move(roles);
    if (scope) dg.truss_analysis = *scope;
    if (cable_goes) dg.cable = core::Value();
    dg.sel_nodes.clear();
    dg.sel_members.clear();
    dg.sel_supports.clear();
    std::erase_if(dg.sel_loads, [&](Id id) { return removed_ids.count(id) > 0; });
    if (member_gone && host.invalidate_results) host.invalidate_results("Members deleted");

    push(host, "Delete Selection",
         [dgp = host.dg, render = host.render, prev, removed_loads, removed_standalone, load_order, history,
          section_order, material_order, sections = std::move(sections), materials = std::move(materials),
          load_sets = host.load_sets, sets_before] {
             DrawingStore& d = *dgp;
             d.supports = prev->supports;
             d.nodes = prev->nodes;
             d.members = prev->members;
             d.member_releases = prev->releases;
             d.member_roles = prev->roles;
             d.truss_analysis = prev->truss_analysis;
             d.cable = prev->cable;
             d.sel_nodes = prev->sel_nodes;
             d.sel_members = prev->sel_members;
             d.sel_loads = prev->sel_loads;
             auto& s = logic::stores();
             put_back(s.member_section, section_order, sections);
             put_back(s.member_material, material_order, materials);
             if (!removed_loads.empty() || !removed_standalone.empty()) {
                 std::vector<logic::LoadPtr> back;
                 for (const auto& l : removed_loads) {
                     try {
                         logic::restore_load_placement(l);
                         back.push_back(l);
                     } catch (const core::ValueError&) {
                         // Its definition is gone: the placement cannot return.
                     }
                 }
                 for (const auto& l : removed_standalone) {
                     s.loads.insert_or_assign(l->id, l);
                     if (std::find(s.load_history.begin(), s.load_history.end(), l->id) == s.load_history.end())
                         s.load_history.push_back(l->id);
                 }
                 // Store order and history as before the deletion; later
                 // records follow.
                 core::OrderedMap<std::int64_t, logic::LoadPtr> ordered;
                 for (auto id : load_order) {
                     if (s.loads.contains(id)) ordered.insert_or_assign(id, s.loads.at(id));
                 }
                 for (const auto& [id, l] : s.loads) {
                     if (!ordered.contains(id)) ordered.insert_or_assign(id, l);
                 }
                 s.loads = std::move(ordered);
                 std::vector<std::int64_t> hist;
                 const std::set<std::int64_t> now(s.load_history.begin(), s.load_history.end());
                 const std::set<std::int64_t> before(history.begin(), history.end());
                 for (auto id : history) {
                     if (now.count(id)) hist.push_back(id);
                 }
                 for (auto id : s.load_history) {
                     if (!before.count(id)) hist.push_back(id);
                 }
                 s.load_history = std::move(hist);
                 // Rebuilds the definitions' target registers in store order.
                 for (const auto& l : back) logic::restore_load_placement(l);
             }
             if (load_sets && sets_before) restore_load_sets(*load_sets, *sets_before);
             if (render) render();
         });
    host.redraw();
}

// ---- endpoint moves --------------------------------------------------------

bool move_member_endpoint_nodes(const EditHost& host, const PointMapping& mapping, const std::string& label) {
    if (mapping.empty()) return false;
    DrawingStore& dg = host.store();
    constexpr double TOL = 1e-8;
    auto mapped = [&](double x, double y) -> Point {
        for (const auto& [o, n] : mapping) {
            if (std::fabs(x - o[0]) <= TOL && std::fabs(y - o[1]) <= TOL) return n;
        }
        return {x, y};
    };
    std::set<Id> moving;
    for (const auto& n : dg.nodes) {
        const Point p = mapped(n.x, n.y);
        if (p[0] != n.x || p[1] != n.y) moving.insert(n.id);
    }
    std::set<std::pair<double, double>> fixed;
    for (const auto& n : dg.nodes) {
        if (!moving.count(n.id)) fixed.insert(position_key(n.x, n.y, 8));
    }
    std::set<std::pair<double, double>> seen;
    for (const auto& [o, n] : mapping) {
        const auto k = position_key(n[0], n[1], 8);
        if (!seen.insert(k).second || fixed.count(k)) {
            host.say("That edit would place two nodes at the same location");
            return false;
        }
    }
    std::vector<NodeRow> nodes;
    for (const auto& n : dg.nodes) {
        const Point p = mapped(n.x, n.y);
        nodes.push_back({n.id, p[0], p[1]});
    }
    std::vector<MemberRow> members;
    for (const auto& m : dg.members) {
        const Point a = mapped(m.x0, m.y0), b = mapped(m.x1, m.y1);
        if (std::hypot(b[0] - a[0], b[1] - a[1]) <= TOL) {
            host.say("That edit would create a zero-length member");
            return false;
        }
        members.push_back({m.id, a[0], a[1], b[0], b[1]});
    }
    auto old_nodes = dg.nodes;
    auto old_members = dg.members;
    dg.nodes = std::move(nodes);
    dg.members = std::move(members);
    push(host, label, [dgp = host.dg, render = host.render, old_nodes, old_members] {
        dgp->nodes = old_nodes;
        dgp->members = old_members;
        if (render) render();
    });
    host.redraw();
    return true;
}

namespace {

// The one selected member's row: none with the refusal written (or silent
// when the selected id names no row).
std::optional<MemberRow> one_selected_member(const EditHost& host, const char* refusal) {
    const DrawingStore& dg = host.store();
    if (dg.sel_members.size() != 1) {
        host.say(refusal);
        return std::nullopt;
    }
    const Id id = *dg.sel_members.begin();
    for (const auto& m : dg.members) {
        if (m.id == id) return m;
    }
    return std::nullopt;
}

}  // namespace

bool rotate_selected_member(const EditHost& host, double angle_deg) {
    if (!std::isfinite(angle_deg)) {
        host.say("Rotation angle must be a finite number");
        return false;
    }
    const auto row = one_selected_member(host, "Select exactly one member to rotate");
    if (!row) return false;
    const MemberRow m = *row;
    if (std::hypot(m.x1 - m.x0, m.y1 - m.y0) <= 1e-9) {
        host.say("Cannot rotate a zero-length member");
        return false;
    }
    const double cx = (m.x0 + m.x1) / 2.0, cy = (m.y0 + m.y1) / 2.0;
    // y grows down the screen: turning the store's frame by −θ turns the
    // member by +θ counter-clockwise as the user sees it.
    const double th = -angle_deg * std::numbers::pi / 180.0;
    const double c = std::cos(th), s = std::sin(th);
    auto rotate = [&](double x, double y) -> Point {
        const double dx = x - cx, dy = y - cy;
        return {cx + dx * c - dy * s, cy + dx * s + dy * c};
    };
    const PointMapping mapping{{{m.x0, m.y0}, rotate(m.x0, m.y0)}, {{m.x1, m.y1}, rotate(m.x1, m.y1)}};
    if (!move_member_endpoint_nodes(host, mapping, "Rotate Member")) return false;
    host.say("Member " + host.member(m.id) + " rotated " + general(angle_deg) + " degrees");
    return true;
}

bool extend_selected_member(const EditHost& host, double distance, std::string_view endpoint) {
    const double d = distance;
    if (!std::isfinite(d) || d <= 0.0) {
        host.say("Extension distance must be greater than zero");
        return false;
    }
    const auto row = one_selected_member(host, "Select exactly one member to extend");
    if (!row) return false;
    const MemberRow m = *row;
    const double L = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
    if (L <= 1e-9) {
        host.say("Cannot extend a zero-length member");
        return false;
    }
    const double ux = (m.x1 - m.x0) / L, uy = (m.y1 - m.y0) / L;
    const std::string word = core::text::lower(endpoint.empty() ? std::string_view("end") : endpoint);
    if (word != "start" && word != "end" && word != "both") return false;
    PointMapping mapping;
    if (word == "start" || word == "both") mapping.push_back({{m.x0, m.y0}, {m.x0 - d * ux, m.y0 - d * uy}});
    if (word == "end" || word == "both") mapping.push_back({{m.x1, m.y1}, {m.x1 + d * ux, m.y1 + d * uy}});
    if (!move_member_endpoint_nodes(host, mapping, "Extend Member")) return false;
    host.say("Member " + host.member(m.id) + " extended " + general(d) + " at " + word);
    return true;
}

// ---- intersect -------------------------------------------------------------

std::optional<Point> segment_intersection(const Segment& a, const Segment& b, double eps) {
    const double ax = a[0], ay = a[1], cx = b[0], cy = b[1];
    const double rx = a[2] - ax, ry = a[3] - ay, sx = b[2] - cx, sy = b[3] - cy;
    const double den = rx * sy - ry * sx;
    const double scale = std::max({std::fabs(rx), std::fabs(ry), std::fabs(sx), std::fabs(sy), 1e-12});
    if (!(std::fabs(den) > eps * scale * scale)) return std::nullopt;
    const double t = ((cx - ax) * sy - (cy - ay) * sx) / den;
    const double u = ((cx - ax) * ry - (cy - ay) * rx) / den;
    if (t >= -eps && t <= 1.0 + eps && u >= -eps && u <= 1.0 + eps) return Point{ax + t * rx, ay + t * ry};
    return std::nullopt;
}

namespace {

// Entries of `map` for `keys` as they stand, to put back later.
template <class Map>
auto entries_of(const Map& map, const std::set<Id>& keys) {
    std::vector<std::pair<Id, std::optional<typename Map::mapped_type>>> out;
    for (Id k : keys) {
        auto it = map.find(k);
        out.emplace_back(k, it == map.end() ? std::nullopt : std::optional(it->second));
    }
    return out;
}

// Puts the saved entries back, drops the `created` keys' entries and, for
// an insertion-ordered map, brings the keys back into `order`.
template <class Map, class Entries>
void put_back(Map& map, const Entries& saved, const std::set<Id>& created) {
    for (Id k : created) map.erase(k);
    for (const auto& [k, v] : saved) {
        if (v) map.insert_or_assign(k, *v);
        else map.erase(k);
    }
}

void restore_order(core::OrderedMap<std::int64_t, std::int64_t>& map, const std::vector<std::int64_t>& order) {
    core::OrderedMap<std::int64_t, std::int64_t> out;
    for (auto k : order) {
        if (map.contains(k)) out.insert_or_assign(k, map.at(k));
    }
    for (const auto& [k, v] : map) {
        if (!out.contains(k)) out.insert_or_assign(k, v);
    }
    map.swap(out);  // the same map object, its entries in the old order
}

Id next_counter(Id saved, Id largest_in_use) { return std::max(saved, largest_in_use + 1); }

}  // namespace

int intersect_selected_members(const EditHost& host) {
    DrawingStore& dg = host.store();
    std::map<Id, MemberRow> rows;
    for (const auto& m : dg.members) {
        if (dg.sel_members.count(m.id) && !rows.count(m.id)) rows.emplace(m.id, m);
    }
    if (rows.size() < 2) {
        host.say("Intersect: select two or more members first (Ctrl+click), then right-click \u2192 Intersect");
        return 0;
    }
    double longest = 0.0;
    for (const auto& [id, m] : rows) longest = std::max(longest, std::hypot(m.x1 - m.x0, m.y1 - m.y0));
    const double tol = std::max(1e-9, 1e-6 * longest);
    auto interior = [tol](const MemberRow& m, const Point& p) {
        return point_on_segment_world(m.x0, m.y0, m.x1, m.y1, p[0], p[1], tol).hit;
    };

    std::vector<Point> points;
    for (auto a = rows.begin(); a != rows.end(); ++a) {
        for (auto b = std::next(a); b != rows.end(); ++b) {
            const auto& ra = a->second;
            const auto& rb = b->second;
            auto p = segment_intersection({ra.x0, ra.y0, ra.x1, ra.y1}, {rb.x0, rb.y0, rb.x1, rb.y1});
            if (!p) continue;
            const bool near = std::any_of(points.begin(), points.end(), [&](const Point& q) {
                return std::hypot(q[0] - (*p)[0], q[1] - (*p)[1]) <= tol;
            });
            if (!near) points.push_back(*p);
        }
    }
    if (points.empty()) {
        host.say("Intersect: the selected members do not cross");
        return 0;
    }
    std::vector<std::string> loaded;
    for (const auto& [id, row] : rows) {
        const MemberRow& m = row;
        const bool inside = std::any_of(points.begin(), points.end(), [&](const Point& p) { return interior(m, p); });
        if (inside && !logic::list_loads_for_member(id).empty()) loaded.push_back(host.member(id));
    }
    if (!loaded.empty()) {
        std::string names;
        for (const auto& n : loaded) names += (names.empty() ? "" : ", ") + n;
        host.say("Intersect: member(s) " + names +
                 " carry loads. Remove their loads, intersect, then apply the loads to the new members.");
        return 0;
    }

    // What undo needs: the rows and entries of the members that get split,
    // the ids made, the counters and the selection.
    const std::vector<MemberRow> saved_members = dg.members;
    const Id saved_next_node = dg.next_node_id, saved_next_member = dg.next_member_id;
    const std::set<Id> saved_sel = dg.sel_members;
    auto& ls = logic::stores();
    const std::vector<std::int64_t> section_order = ls.member_section.keys();
    const std::vector<std::int64_t> material_order = ls.member_material.keys();
    std::set<Id> split_originals, created_members;
    std::vector<Id> created_nodes;
    std::set<Id> original_ids;
    for (const auto& m : saved_members) original_ids.insert(m.id);
    const std::set<Id> row_ids = [&] {
        std::set<Id> s;
        for (const auto& [id, m] : rows) s.insert(id);
        return s;
    }();
    const auto saved_roles = entries_of(dg.member_roles, row_ids);
    const auto saved_releases = entries_of(dg.member_releases, row_ids);
    const auto saved_section = entries_of(ls.member_section, row_ids);
    const auto saved_material = entries_of(ls.member_material, row_ids);

    std::set<Id> candidates = row_ids;
    int new_nodes = 0;
    for (const Point& p : points) {
        Point q = p;
        if (auto n = node_at_world(dg, p[0], p[1], tol)) {
            // The pieces end on the joint itself, so the analysis joins them.
            q = {n->x, n->y};
        } else {
            created_nodes.push_back(dg.add_node_direct(p[0], p[1]));
            ++new_nodes;
        }
        std::vector<MemberRow> hit;
        for (const auto& m : dg.members) {
            if (candidates.count(m.id) && interior(m, q)) hit.push_back(m);
        }
        for (const MemberRow& row : hit) {
            const Id old = row.id;
            std::vector<MemberRow> others;
            for (const auto& m : dg.members) {
                if (m.id != old) others.push_back(m);
            }
            dg.members = {row};
            const SplitResult res = split_members_at_point(dg, q[0], q[1], tol);
            std::vector<MemberRow> all = others;
            all.insert(all.end(), dg.members.begin(), dg.members.end());
            std::stable_sort(all.begin(), all.end(), [](const MemberRow& a, const MemberRow& b) { return a.id < b.id; });
            dg.members = std::move(all);
            if (res.created.empty()) continue;
            if (original_ids.count(old)) split_originals.insert(old);
            candidates.erase(old);
            for (const auto& pair : res.created) {
                for (Id piece : pair) {
                    candidates.insert(piece);
                    created_members.insert(piece);
                    for (auto* map : {&ls.member_section, &ls.member_material}) {
                        if (map->contains(old)) map->insert_or_assign(piece, map->at(old));
                    }
                }
            }
            ls.member_section.erase(old);
            ls.member_material.erase(old);
        }
    }
    dg.sel_members = candidates;

    push(host, "Intersect members",
         [dgp = host.dg, render = host.render, saved_members, saved_next_node, saved_next_member, saved_sel,
          created_nodes, created_members, split_originals, saved_roles, saved_releases, saved_section,
          saved_material, section_order, material_order] {
             DrawingStore& d = *dgp;
             const std::set<Id> made_nodes(created_nodes.begin(), created_nodes.end());
             d.nodes = without_ids(d.nodes, made_nodes);
             // Members: the split ones back in their old places, the pieces
             // gone, rows drawn since kept after them.
             std::map<Id, MemberRow> now;
             for (const auto& m : d.members) now.emplace(m.id, m);
             std::vector<MemberRow> members;
             std::set<Id> placed;
             for (const auto& m : saved_members) {
                 if (split_originals.count(m.id)) members.push_back(m);
                 else if (auto it = now.find(m.id); it != now.end()) members.push_back(it->second);
                 else continue;
                 placed.insert(m.id);
             }
             for (const auto& m : d.members) {
                 if (!placed.count(m.id) && !created_members.count(m.id)) members.push_back(m);
             }
             d.members = std::move(members);
             Id max_node = 0, max_member = 0;
             for (const auto& n : d.nodes) max_node = std::max(max_node, n.id);
             for (const auto& m : d.members) max_member = std::max(max_member, m.id);
             d.next_node_id = next_counter(saved_next_node, max_node);
             d.next_member_id = next_counter(saved_next_member, max_member);
             put_back(d.member_roles, saved_roles, created_members);
             put_back(d.member_releases, saved_releases, created_members);
             auto& s = logic::stores();
             put_back(s.member_section, saved_section, created_members);
             put_back(s.member_material, saved_material, created_members);
             restore_order(s.member_section, section_order);
             restore_order(s.member_material, material_order);
             d.sel_members = saved_sel;
             if (render) render();
         });
    const long long split = static_cast<long long>(candidates.size()) - static_cast<long long>(rows.size());
    host.say("Intersect: " + integer(static_cast<long long>(points.size())) + " crossing point(s), " +
             integer(new_nodes) + " new node(s), " + integer(split) + " member(s) added by splitting");
    host.redraw();
    return static_cast<int>(points.size());
}

// ---- offsets ---------------------------------------------------------------

int offset_selected_nodes(const EditHost& host, std::string_view axis, double sign, double dist) {
    const bool along_x = axis_is_x(axis);
    const double s = side_of(sign);
    if (!std::isfinite(dist) || dist <= 0.0) {
        host.say("Offset distance must be greater than zero");
        return 0;
    }
    DrawingStore& dg = host.store();
    if (dg.sel_nodes.empty()) {
        host.say("Select at least one node to offset");
        return 0;
    }
    std::map<Id, Point> id2pos;
    std::set<std::pair<double, double>> existing;
    for (const auto& n : dg.nodes) {
        id2pos.try_emplace(n.id, Point{n.x, n.y});
        existing.insert(position_key(n.x, n.y, 9));
    }
    const double delta = s * dist;
    std::vector<Id> created;
    for (Id id : dg.sel_nodes) {  // ascending ids
        auto it = id2pos.find(id);
        if (it == id2pos.end()) continue;
        const double tx = along_x ? it->second[0] + delta : it->second[0];
        const double ty = along_x ? it->second[1] : it->second[1] - delta;
        if (!existing.insert(position_key(tx, ty, 9)).second) continue;
        created.push_back(dg.add_node_direct(tx, ty));
    }
    if (!created.empty()) {
        push(host, "Offset Nodes", [dgp = host.dg, render = host.render, ids = std::set<Id>(created.begin(), created.end())] {
            dgp->nodes = without_ids(dgp->nodes, ids);
            if (render) render();
        });
    }
    host.redraw();
    return static_cast<int>(created.size());
}

namespace {

std::function<void()> remove_created(const EditHost& host, const std::vector<Id>& members, const std::vector<Id>& nodes) {
    return [dgp = host.dg, render = host.render, m = std::set<Id>(members.begin(), members.end()),
            n = std::set<Id>(nodes.begin(), nodes.end())] {
        dgp->members = without_ids(dgp->members, m);
        dgp->nodes = without_ids(dgp->nodes, n);
        for (Id id : m) dgp->member_roles.erase(id);
        if (render) render();
    };
}

}  // namespace

int offset_selected_members(const EditHost& host, double sign, double dist) {
    if (!std::isfinite(dist) || dist <= 0.0) {
        host.say("Offset distance must be greater than zero");
        return 0;
    }
    DrawingStore& dg = host.store();
    std::vector<MemberRow> selected;
    for (const auto& m : dg.members) {
        if (dg.sel_members.count(m.id)) selected.push_back(m);
    }
    if (selected.empty()) {
        host.say("Select at least one member to offset");
        return 0;
    }
    const double side = side_of(sign);
    JointPlacer placer{dg, pick_tolerance(host.zoom), {}};
    std::vector<Id> created_members;
    long long skipped = 0;
    for (const auto& m : selected) {
        const double dx = m.x1 - m.x0, dy = m.y1 - m.y0, L = std::hypot(dx, dy);
        if (L <= 1e-9) {
            ++skipped;
            continue;
        }
        const double nx = side * dist * dy / L, ny = -side * dist * dx / L;
        const auto ends = placer.member_ends({m.x0 + nx, m.y0 + ny}, {m.x1 + nx, m.y1 + ny});
        if (member_overlaps_existing(dg, ends[0][0], ends[0][1], ends[1][0], ends[1][1])) {
            ++skipped;
            continue;
        }
        const Point a = placer.ensure(ends[0]);
        const Point b = placer.ensure(ends[1]);
        created_members.push_back(dg.append_member_direct(a[0], a[1], b[0], b[1]));
    }
    if (!created_members.empty() || !placer.created.empty()) {
        push(host, "Offset Members", remove_created(host, created_members, placer.created));
    }
    const auto n = static_cast<long long>(created_members.size());
    if (skipped > 0) {
        host.say("Offset " + integer(n) + " member(s); skipped " + integer(skipped) +
                 " invalid or overlapping selection(s)");
    } else {
        host.say("Offset " + integer(n) + " member(s)");
    }
    host.redraw();
    return static_cast<int>(n);
}

CreatedCounts offset_selected_geometry(const EditHost& host, std::string_view axis, double sign, double dist,
                                       long long repeats) {
    const bool along_x = axis_is_x(axis);
    if (!std::isfinite(dist) || dist <= 0.0 || repeats < 1) {
        host.say("Offset distance and repeat count must be greater than zero");
        return {};
    }
    DrawingStore& dg = host.store();
    std::vector<NodeRow> node_records;
    std::vector<MemberRow> member_records;
    for (const auto& n : dg.nodes) {
        if (dg.sel_nodes.count(n.id)) node_records.push_back(n);
    }
    for (const auto& m : dg.members) {
        if (dg.sel_members.count(m.id)) member_records.push_back(m);
    }
    if (node_records.empty() && member_records.empty()) {
        host.say("Select at least one node or member to offset");
        return {};
    }
    const double direction = side_of(sign);
    const double dx = along_x ? direction * dist : 0.0;
    const double dy = along_x ? 0.0 : -direction * dist;
    JointPlacer placer{dg, pick_tolerance(host.zoom), {}};
    std::vector<Id> created_members;
    for (long long k = 1; k <= repeats; ++k) {
        const double sx = static_cast<double>(k) * dx, sy = static_cast<double>(k) * dy;
        for (const auto& n : node_records) placer.ensure({n.x + sx, n.y + sy});
        for (const auto& m : member_records) {
            const auto ends = placer.member_ends({m.x0 + sx, m.y0 + sy}, {m.x1 + sx, m.y1 + sy});
            if (member_overlaps_existing(dg, ends[0][0], ends[0][1], ends[1][0], ends[1][1])) continue;
            const Point a = placer.ensure(ends[0]);
            const Point b = placer.ensure(ends[1]);
            created_members.push_back(dg.append_member_direct(a[0], a[1], b[0], b[1]));
        }
    }
    if (!placer.created.empty() || !created_members.empty()) {
        // Not guarded: a failing history reaches the caller ("Offset failed").
        if (host.push_undo) host.push_undo("Offset Selection", remove_created(host, created_members, placer.created));
    }
    host.redraw();
    return {static_cast<long long>(placer.created.size()), static_cast<long long>(created_members.size())};
}

// ---- copy and paste --------------------------------------------------------

std::optional<GeometrySnapshot> copy_selected_geometry(const DrawingStore& dg) {
    GeometrySnapshot snap;
    for (const auto& n : dg.nodes) {
        if (dg.sel_nodes.count(n.id)) snap.nodes.push_back(n);
    }
    for (const auto& m : dg.members) {
        if (!dg.sel_members.count(m.id)) continue;
        snap.members.push_back(m);
        if (const auto role = dg.member_roles.find(m.id); role != dg.member_roles.end())
            snap.roles.insert_or_assign(m.id, role->second);
    }
    if (snap.nodes.empty() && snap.members.empty()) return std::nullopt;
    return snap;
}

CreatedCounts paste_geometry_snapshot(const EditHost& host, const GeometrySnapshot& snapshot, double dx, double dy) {
    DrawingStore& dg = host.store();
    JointPlacer placer{dg, pick_tolerance(host.zoom), {}};
    std::vector<Id> created_members;
    for (const auto& n : snapshot.nodes) placer.ensure({n.x + dx, n.y + dy});
    for (const auto& m : snapshot.members) {
        const auto ends = placer.member_ends({m.x0 + dx, m.y0 + dy}, {m.x1 + dx, m.y1 + dy});
        if (member_overlaps_existing(dg, ends[0][0], ends[0][1], ends[1][0], ends[1][1])) continue;
        const Point a = placer.ensure(ends[0]);
        const Point b = placer.ensure(ends[1]);
        const Id id = dg.append_member_direct(a[0], a[1], b[0], b[1]);
        created_members.push_back(id);
        if (const auto role = snapshot.roles.find(m.id); role != snapshot.roles.end())
            dg.member_roles.insert_or_assign(id, role->second);
    }
    if (!placer.created.empty() || !created_members.empty()) {
        push(host, "Paste Selection", remove_created(host, created_members, placer.created));
    }
    host.redraw();
    return {static_cast<long long>(placer.created.size()), static_cast<long long>(created_members.size())};
}

// ---- truss role ------------------------------------------------------------

std::vector<Id> truss_target_members(const DrawingStore& dg, std::string_view scope) {
    std::vector<Id> out;
    for (const auto& m : dg.members) {
        if (scope == "all" || dg.sel_members.count(m.id)) out.push_back(m.id);
    }
    return out;
}

std::string truss_member_list(const EditHost& host, const std::vector<Id>& ids) {
    std::string out;
    for (std::size_t k = 0; k < ids.size() && k < 8; ++k) out += (k ? ", " : "") + host.member(ids[k]);
    if (ids.size() > 8) out += " \u2026";
    return out;
}

bool set_truss_members(const EditHost& host, std::string_view scope, bool as_truss) {
    DrawingStore& dg = host.store();
    const std::vector<Id> targets = truss_target_members(dg, scope);
    if (targets.empty()) {
        host.say(dg.members.empty() ? "Draw members first, then assign them as truss members."
                                    : "Select members first (Select \u2192 M, Ctrl+click or drag), or use \"All Members\".");
        return false;
    }
    const auto previous = dg.member_roles;
    auto roles = previous;
    for (Id id : targets) {
        if (as_truss) roles.try_emplace(id, "truss");
        else roles.erase(id);
    }
    if (roles == previous) {
        host.say(std::string("No change: ") + (as_truss ? "already truss members." : "not truss members."));
        return false;
    }
    dg.member_roles = roles;
    push(host, as_truss ? "Assign truss members" : "Remove truss role", [dgp = host.dg, render = host.render, previous] {
        dgp->member_roles = previous;
        if (render) render();
    });
    host.redraw();
    const std::string list = truss_member_list(host, targets);
    if (as_truss) {
        bool whole = roles.size() >= dg.members.size();
        for (const auto& m : dg.members) whole = whole && roles.count(m.id);
        host.say(list + ": truss members (pin-jointed, shown in teal) \u2014 " +
                 (whole ? "the structure is analysed as a truss"
                        : "they carry axial force only; the rest stay beam/frame members") +
                 ".");
    } else {
        host.say(list + ": now beam/frame members (rigid joints).");
    }
    return true;
}

// ---- context-menu actions --------------------------------------------------

namespace {

// The joint's support rows with their places, for an undo that puts back
// only them.
std::vector<std::pair<std::size_t, SupportRow>> support_rows_of(const DrawingStore& dg, Id node_id) {
    std::vector<std::pair<std::size_t, SupportRow>> out;
    for (std::size_t k = 0; k < dg.supports.size(); ++k) {
        if (dg.supports[k].node == node_id) out.emplace_back(k, dg.supports[k]);
    }
    return out;
}

std::function<void()> restore_support_rows(const EditHost& host, Id node_id,
                                           std::vector<std::pair<std::size_t, SupportRow>> rows) {
    return [dgp = host.dg, render = host.render, node_id, rows = std::move(rows)] {
        auto& list = dgp->supports;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const SupportRow& s) { return s.node == node_id; }),
                   list.end());
        for (const auto& [k, row] : rows) list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(k, list.size())), row);
        if (render) render();
    };
}

}  // namespace

void set_support_angle_with_undo(const EditHost& host, Id node_id, double angle, const std::string& joint) {
    DrawingStore& dg = host.store();
    auto before = support_rows_of(dg, node_id);
    for (auto& s : dg.supports) {
        if (s.node == node_id) s.angle = angle;
    }
    if (!before.empty()) push(host, "Turn support", restore_support_rows(host, node_id, std::move(before)));
    host.say("Support at joint " + joint + " turned to " + core::num::fixed(angle, 0) + "\u00b0");
    host.redraw();
}

void remove_support_with_undo(const EditHost& host, Id node_id, const std::string& joint) {
    DrawingStore& dg = host.store();
    auto before = support_rows_of(dg, node_id);
    dg.supports.erase(std::remove_if(dg.supports.begin(), dg.supports.end(),
                                     [&](const SupportRow& s) { return s.node == node_id; }),
                      dg.supports.end());
    if (!before.empty()) push(host, "Delete support", restore_support_rows(host, node_id, std::move(before)));
    host.say("Support removed at joint " + joint);
    host.redraw();
}

void delete_support_with_undo(const EditHost& host, Id node_id, const std::string& joint) {
    host.store().sel_supports.clear();
    remove_support_with_undo(host, node_id, joint);
}

double load_angle_of(const logic::Load& load) {
    if (load.angle_global_deg) return *load.angle_global_deg;
    const std::string word = core::text::lower(load.axis_dir.value_or("none"));
    if (word == "right") return 0.0;
    if (word == "up") return 90.0;
    if (word == "left") return 180.0;
    return 270.0;
}

void rotate_load_to(const EditHost& host, const logic::LoadPtr& load, double angle,
                    const std::function<void()>& redraw) {
    const auto old_axis = load->axis_dir;
    const auto old_angle = load->angle_global_deg;
    double a = core::num::floor_mod(angle, 360.0);
    if (a >= 360.0 || a == 0.0) a = 0.0;  // no −0 and no 360 from rounding
    load->axis_dir.reset();
    load->angle_global_deg = a;
    logic::save_load(load);
    push(host, "Rotate load", [load, old_axis, old_angle, redraw] {
        load->axis_dir = old_axis;
        load->angle_global_deg = old_angle;
        logic::save_load(load);
        if (redraw) redraw();
    });
    try {
        if (redraw) redraw();
    } catch (const std::exception&) {
        host.redraw();
    }
    host.say("Load " + integer(load->library_number()) + " angle = " + general(a) + " degrees");
}

}  // namespace draw
