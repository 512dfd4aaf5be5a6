#include "model/from_canvas/project_model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>

#include "core/json.hpp"
#include "logic/load_combinations.hpp"
#include "logic/session.hpp"

namespace model::from_canvas {

namespace {

constexpr double ID_LIMIT = 9007199254740992.0;  // 2^53


}  // namespace

AnalysisDict build_model_from_canvas(const draw::DrawingStore& dg, std::vector<logic::LoadPtr> loads) {
    AnalysisDict d;
    for (const auto& n : dg.nodes) d.nodes.insert_or_assign(n.id, std::pair<double, double>{n.x, -n.y});
    const draw::JointIndex joints(dg.nodes, EPS);
    for (const auto& m : dg.members) {
        auto i = joints.id_at(m.x0, m.y0);
        auto j = joints.id_at(m.x1, m.y1);
        if (i && j) d.members.push_back({m.id, *i, *j});
        else d.unjoined_members.push_back(m.id);
    }
    for (const auto& s : dg.supports) d.supports.push_back({s.node, s.type, s.angle});
    d.loads = std::move(loads);
    for (const auto& [id, r] : dg.member_releases) {
        core::Value rec = core::Value::Map{};
        rec["i"] = r.i;
        rec["j"] = r.j;
        d.member_releases.insert_or_assign(id, rec);
    }
    d.cable = dg.cable;
    return d;
}

std::optional<std::int64_t> whole_id(const core::Value& v) {
    if (v.is_int()) {
        const auto i = v.as_int();
        if (i > std::int64_t{1} << 53 || i < -(std::int64_t{1} << 53)) return std::nullopt;
        return i;
    }
    if (v.is_real()) {
        const double x = v.as_real();
        if (!std::isfinite(x) || std::trunc(x) != x || std::abs(x) > ID_LIMIT) return std::nullopt;
        return static_cast<std::int64_t>(x);
    }
    if (v.is_text()) {
        std::string_view t = v.as_text();
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        std::int64_t out = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
        if (out > std::int64_t{1} << 53 || out < -(std::int64_t{1} << 53)) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

TrussScope truss_analysis_scope_from_canvas(const draw::DrawingStore& dg) {
    TrussScope none;
    const core::Value& rec = dg.truss_analysis;
    if (!rec.is_map()) return none;
    const core::Value* mids = rec.find("member_ids");
    const core::Value* bids = rec.find("bearing_node_ids");
    if (!mids || !bids || !mids->is_list() || !bids->is_list()) return none;
    std::set<std::int64_t> member_ids;
    for (const auto& v : mids->as_list()) {
        auto id = whole_id(v);
        if (!id) return none;
        member_ids.insert(*id);
    }
    std::vector<std::int64_t> bearings;
    for (const auto& v : bids->as_list()) {
        auto id = whole_id(v);
        if (!id) return none;
        if (std::find(bearings.begin(), bearings.end(), *id) == bearings.end()) bearings.push_back(*id);
    }
    if (member_ids.empty() || bearings.size() != 2) return none;
    std::vector<draw::MemberRow> members;
    std::set<std::int64_t> node_ids(bearings.begin(), bearings.end());
    const draw::JointIndex joints(dg.nodes, EPS);
    for (const auto& m : dg.members) {
        if (!member_ids.count(m.id)) continue;
        auto i = joints.id_at(m.x0, m.y0);
        auto j = joints.id_at(m.x1, m.y1);
        if (!i || !j) return none;
        node_ids.insert(*i);
        node_ids.insert(*j);
        members.push_back(m);
    }
    std::set<std::int64_t> present;
    for (const auto& m : members) present.insert(m.id);
    if (present.size() != member_ids.size()) return none;
    std::map<std::int64_t, draw::NodeRow> rows;
    for (const auto& n : dg.nodes) rows[n.id] = n;  // a later duplicate id wins
    for (auto id : node_ids) {
        if (!rows.count(id)) return none;
    }
    TrussScope out;
    out.scoped = dg;
    out.scoped->nodes.clear();
    for (auto id : node_ids) out.scoped->nodes.push_back(rows[id]);
    out.scoped->members = std::move(members);
    out.scoped->supports = {{bearings[0], "Hinge", 90.0}, {bearings[1], "Roller", 90.0}};
    out.member_ids = std::move(member_ids);
    out.node_ids = std::move(node_ids);
    out.is_scope = true;
    return out;
}

const core::Value* active_combination(const draw::LoadSetState& sets) {
    if (!sets.active_load_combination_id) return nullptr;
    const std::size_t i = *sets.active_load_combination_id;
    if (i >= sets.generated_load_combinations.size()) return nullptr;
    return &sets.generated_load_combinations[i];
}

std::vector<logic::LoadPtr> select_loads(const std::vector<logic::LoadPtr>& library_loads,
                                         const draw::LoadSetState& sets) {
    const core::Value* combo = active_combination(sets);
    if (sets.show_load_combinations_only && combo) {
        std::vector<logic::LoadPtr> out;
        // A combination without a list of loads puts none on the model.
        const core::Value* records = combo->is_map() ? combo->find("loads") : nullptr;
        if (records == nullptr || !records->is_list()) return out;
        for (const auto& rec : records->as_list()) {
            // Factored copies carry negative ids: read the record under a
            // stand-in id and give it back its own.
            const std::int64_t id = logic::load_combinations::copy_id(rec);
            core::Value copy = rec;
            copy["id"] = std::int64_t{1};
            auto load = logic::load_from_record(copy);
            load->id = id;
            out.push_back(std::move(load));
        }
        return out;
    }
    std::vector<logic::LoadPtr> placed;
    for (const auto& l : library_loads) {
        if (l->definition_id || l->member_id || l->node_id) placed.push_back(l);
    }
    if (!sets.live_pattern_active()) return placed;
    const std::set<std::int64_t> pattern = sets.active_pattern_load_ids();
    const bool include = sets.generated_live_patterns_in_analysis;
    std::vector<logic::LoadPtr> out;
    for (const auto& l : placed) {
        const bool live = l->category.value_or("Dead") == "Live";
        if (!live || (include && pattern.count(l->id))) out.push_back(l);
    }
    return out;
}

std::vector<logic::LoadPtr> scope_loads(const std::vector<logic::LoadPtr>& loads,
                                        const std::set<std::int64_t>& member_ids,
                                        const std::set<std::int64_t>& node_ids) {
    std::vector<logic::LoadPtr> out;
    for (const auto& l : loads) {
        std::string scope = l->scope.value_or("");
        std::transform(scope.begin(), scope.end(), scope.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if ((scope == "member" && l->member_id && member_ids.count(*l->member_id)) ||
            (scope == "node" && l->node_id && node_ids.count(*l->node_id))) {
            out.push_back(l);
        }
    }
    return out;
}

std::pair<AnalysisDict, bool> analysis_dict(const draw::DrawingStore& dg,
                                            const std::vector<logic::LoadPtr>& library_loads,
                                            const draw::LoadSetState& sets) {
    auto loads = select_loads(library_loads, sets);
    const TrussScope scope = truss_analysis_scope_from_canvas(dg);
    if (scope.is_scope) loads = scope_loads(loads, scope.member_ids, scope.node_ids);
    return {build_model_from_canvas(scope.effective(dg), std::move(loads)), scope.is_scope};
}

std::string case_name(const draw::LoadSetState& sets) {
    const core::Value* combo = active_combination(sets);
    if (sets.show_load_combinations_only && combo && combo->is_map() && combo->size() > 0) {
        const core::Value* name = combo->find("name");
        if (!name) return "Active load combination";
        return name->is_text() ? name->as_text() : core::json::dump(*name);
    }
    return BASIC_CASE;
}

structure::ModelPtr structural_model(const AnalysisDict& analysis, const draw::DrawingStore& dg,
                                     const Assignments& assignments, bool is_truss_scope,
                                     const std::string& load_case, const std::string& title) {
    Roles roles;
    std::string declared = dg.structure_type_or_default();
    if (declared.empty()) declared = "auto";
    if (is_truss_scope) {
        for (const auto& m : analysis.members) roles.insert_or_assign(m[0], "truss");
        declared = "truss";
    } else {
        for (const auto& [id, role] : dg.member_roles) roles.insert_or_assign(id, "truss");
    }
    // Messages name a member as the canvas does: by the letters of the
    // whole drawing, worked out only when a message needs them.
    auto names = std::make_shared<std::optional<draw::Names>>();
    const MemberNamer member_name = [&dg, names](std::int64_t id) {
        if (!*names) *names = draw::Names{draw::make_letter_labels(dg)};
        return (*names)->member(id);
    };
    return from_analysis_dict(analysis, assignments, roles, declared, load_case, title, member_name);
}

}  // namespace model::from_canvas
