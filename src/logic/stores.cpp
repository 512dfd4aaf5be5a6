#include "logic/stores.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/session.hpp"

namespace logic {

PropertyStores& stores() {
    static PropertyStores instance;
    return instance;
}

void reset_stores() {
    stores() = PropertyStores{};
    materials::load_materials(core::Value::List{});
}

std::int64_t take_next_id(std::int64_t& counter, std::int64_t largest,
                          const std::function<std::set<std::int64_t>()>& taken) {
    if (counter >= 1 && counter <= largest) return counter++;
    const std::set<std::int64_t> used = taken();
    std::int64_t candidate = 1;
    for (const std::int64_t id : used) {
        if (id > candidate) break;
        if (id == candidate) ++candidate;
    }
    if (candidate > largest)
        throw core::ValueError("No new id is left: every id from 1 to " + core::num::integer(largest) +
                               " is in use.");
    return candidate;
}

namespace {

std::string target_text(char kind, std::int64_t id) { return kind + core::num::integer(id); }

// Deletes each id in turn (collected first, so the store is never changed
// while it is walked).
void delete_all(const std::vector<std::int64_t>& ids) {
    for (std::int64_t id : ids) delete_load(id);
}

// The registers of the given definitions rebuilt from their placements in
// one walk of the store.
void refresh_definition_targets(const std::set<std::int64_t>& definition_ids) {
    auto& loads = stores().loads;
    struct Register {
        std::vector<std::string> targets;
        std::unordered_set<std::string> seen;
    };
    std::unordered_map<std::int64_t, Register> registers;
    for (const std::int64_t id : definition_ids)
        if (loads.contains(id)) registers[id];
    if (registers.empty()) return;
    for (const auto& [id, load] : loads) {
        if (!load->definition_id) continue;
        const auto r = registers.find(*load->definition_id);
        if (r == registers.end()) continue;
        std::optional<std::string> target;
        if (load->scope == "member" && load->member_id) target = target_text('M', *load->member_id);
        else if (load->scope == "node" && load->node_id) target = target_text('N', *load->node_id);
        if (target && r->second.seen.insert(*target).second) r->second.targets.push_back(*target);
    }
    for (auto& [id, r] : registers) loads.find(id)->second->applied_targets = std::move(r.targets);
}

void refresh_definition_targets(std::optional<std::int64_t> definition_id) {
    if (definition_id) refresh_definition_targets(std::set<std::int64_t>{*definition_id});
}

// The register of the definition of `removed`, a placement that has just
// left the store, as a rebuild from the placements left makes it: where no
// other placement of that definition holds its target, the register less
// that target (the others keep their order); else rebuilt.  One walk of
// the store that compares ids, no text made, so deleting many placements
// one at a time stays cheap.
void unregister_placement(const Load& removed) {
    const std::int64_t definition = *removed.definition_id;
    auto& loads = stores().loads;
    const auto def = loads.find(definition);
    if (def == loads.end()) return;
    const bool on_member = removed.scope == "member" && removed.member_id;
    const bool on_node = !on_member && removed.scope == "node" && removed.node_id;
    if (!on_member && !on_node) return refresh_definition_targets(std::set<std::int64_t>{definition});
    const std::int64_t target = on_member ? *removed.member_id : *removed.node_id;
    for (const auto& [id, rec] : loads) {
        if (rec->definition_id != definition) continue;
        const auto& rec_target = on_member ? rec->member_id : rec->node_id;
        if (rec_target == target && rec->scope == removed.scope)
            return refresh_definition_targets(std::set<std::int64_t>{definition});
    }
    auto& targets = def->second->applied_targets;
    const auto it = std::find(targets.begin(), targets.end(), target_text(on_member ? 'M' : 'N', target));
    // A register without the target is not the placements' own: rebuilt.
    if (it == targets.end()) return refresh_definition_targets(std::set<std::int64_t>{definition});
    targets.erase(it);
}

void record_application_target(const Load& load, const std::string& target) {
    if (!load.definition_id) return;
    auto& loads = stores().loads;
    auto it = loads.find(*load.definition_id);
    if (it == loads.end()) return;
    auto& targets = it->second->applied_targets;
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
}

// Loads are known by ids of the model's range; past its end a new load
// takes an id that no stored load holds or refers to.
void take_id(Load& load) {
    if (load.id > 0) return;
    auto& s = stores();
    load.id = take_next_id(s.next_load_id, MAX_MODEL_ID, [&s] {
        std::set<std::int64_t> used(s.load_history.begin(), s.load_history.end());
        for (const auto& [id, rec] : s.loads) {
            used.insert(id);
            if (rec->definition_id) used.insert(*rec->definition_id);
        }
        if (s.pending_load) used.insert(s.pending_load->id);
        return used;
    });
}

// Placement on a member (kind 'M') or a joint ('N').
void apply_load(char kind, std::int64_t target, const LoadPtr& load) {
    auto& s = stores();
    if (load->definition_id) {
        std::vector<std::int64_t> replaced;
        for (const auto& [id, rec] : s.loads) {
            const auto& rec_target = kind == 'M' ? rec->member_id : rec->node_id;
            if (rec->definition_id == load->definition_id && rec_target == target) replaced.push_back(id);
        }
        delete_all(replaced);
    }
    take_id(*load);
    if (kind == 'M') {
        load->member_id = target;
        load->scope = "member";
    } else {
        load->node_id = target;
        load->scope = "node";
    }
    s.loads.insert_or_assign(load->id, load);
    s.load_history.push_back(load->id);
    record_application_target(*load, target_text(kind, target));
}

}  // namespace

// --- load store ---------------------------------------------------------------

std::vector<LoadPtr> list_loads() {
    std::vector<LoadPtr> out;
    for (const auto& [id, load] : stores().loads) out.push_back(load);
    return out;
}

std::vector<LoadPtr> list_loads_for_member(std::int64_t member_id) {
    std::vector<LoadPtr> out;
    for (const auto& [id, load] : stores().loads) {
        if (load->scope == "member" && load->member_id == member_id) out.push_back(load);
    }
    return out;
}

std::vector<LoadPtr> list_loads_for_node(std::int64_t node_id) {
    std::vector<LoadPtr> out;
    for (const auto& [id, load] : stores().loads) {
        if (load->scope == "node" && load->node_id == node_id) out.push_back(load);
    }
    return out;
}

LoadPtr save_load(LoadPtr load) {
    take_id(*load);
    stores().loads.insert_or_assign(load->id, load);
    return load;
}

void delete_load(std::int64_t load_id) {
    auto& s = stores();
    auto it = s.loads.find(load_id);
    if (it != s.loads.end()) {
        const LoadPtr removed = it->second;
        s.loads.erase(load_id);
        if (removed->definition_id) unregister_placement(*removed);
    }
    auto h = std::find(s.load_history.begin(), s.load_history.end(), load_id);
    if (h != s.load_history.end()) s.load_history.erase(h);
}

void delete_loads(const std::vector<std::int64_t>& load_ids) {
    if (load_ids.empty()) return;
    auto& s = stores();
    const std::unordered_set<std::int64_t> gone(load_ids.begin(), load_ids.end());
    std::set<std::int64_t> definitions;
    core::OrderedMap<std::int64_t, LoadPtr> kept;
    kept.reserve(s.loads.size());
    for (const auto& [id, load] : s.loads) {
        if (!gone.count(id)) {
            kept.insert_or_assign(id, load);
        } else if (load->definition_id) {
            definitions.insert(*load->definition_id);
        }
    }
    s.loads.swap(kept);
    // Each id's first history entry goes, as one delete_load each would take it.
    std::unordered_set<std::int64_t> dropped;
    std::erase_if(s.load_history, [&](std::int64_t id) { return gone.count(id) && dropped.insert(id).second; });
    refresh_definition_targets(definitions);
}

namespace {

// The placements of a plan on members (kind 'M') or joints ('N').
void apply_loads_to_targets(char kind, const std::vector<std::pair<std::int64_t, LoadPtr>>& plan) {
    if (plan.empty()) return;
    auto& s = stores();
    const bool on_members = kind == 'M';
    // The placements each copy replaces: same definition, same target.
    using Key = std::pair<std::int64_t, std::int64_t>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::int64_t>()(k.first) * 1000003u ^ std::hash<std::int64_t>()(k.second);
        }
    };
    std::unordered_set<Key, KeyHash> wanted;
    for (const auto& [target_id, load] : plan)
        if (load->definition_id) wanted.insert({*load->definition_id, target_id});
    std::vector<std::int64_t> replaced;
    if (!wanted.empty()) {
        for (const auto& [id, rec] : s.loads) {
            const auto& target = on_members ? rec->member_id : rec->node_id;
            if (rec->definition_id && target && wanted.count({*rec->definition_id, *target})) replaced.push_back(id);
        }
    }
    delete_loads(replaced);
    // Each definition's register takes the new targets at its end, each once.
    std::unordered_map<std::int64_t, std::unordered_set<std::string>> registered;
    for (const auto& [target_id, load] : plan) {
        take_id(*load);
        if (on_members) {
            load->member_id = target_id;
            load->node_id.reset();
            load->scope = "member";
        } else {
            load->node_id = target_id;
            load->member_id.reset();
            load->scope = "node";
        }
        s.loads.insert_or_assign(load->id, load);
        s.load_history.push_back(load->id);
        if (!load->definition_id) continue;
        const auto def = s.loads.find(*load->definition_id);
        if (def == s.loads.end()) continue;
        auto& targets = def->second->applied_targets;
        auto [seen, fresh] = registered.try_emplace(*load->definition_id);
        if (fresh) seen->second.insert(targets.begin(), targets.end());
        std::string target = target_text(kind, target_id);
        if (seen->second.insert(target).second) targets.push_back(std::move(target));
    }
}

}  // namespace

void apply_loads_to_members(const std::vector<std::pair<std::int64_t, LoadPtr>>& plan) {
    apply_loads_to_targets('M', plan);
}

void apply_loads_to_nodes(const std::vector<std::pair<std::int64_t, LoadPtr>>& plan) {
    apply_loads_to_targets('N', plan);
}

LoadPtr undo_last_load() {
    auto& s = stores();
    if (s.load_history.empty()) return nullptr;
    const std::int64_t id = s.load_history.back();
    s.load_history.pop_back();
    auto it = s.loads.find(id);
    if (it == s.loads.end()) return nullptr;
    LoadPtr removed = it->second;
    s.loads.erase(id);
    return removed;
}

// --- placements -------------------------------------------------------------------

LoadPtr copy_load_for_application(const Load& load) {
    auto copy = std::make_shared<Load>(load);
    copy->id = 0;
    copy->member_id.reset();
    copy->node_id.reset();
    copy->x.reset();
    copy->start.reset();
    copy->end.reset();
    copy->applied_targets = {};
    if (load.definition_id) copy->definition_id = load.definition_id;
    else if (load.id > 0) copy->definition_id = load.id;
    else copy->definition_id.reset();
    return copy;
}

void apply_load_to_member(std::int64_t member_id, const LoadPtr& load) { apply_load('M', member_id, load); }

void apply_load_to_node(std::int64_t node_id, const LoadPtr& load) { apply_load('N', node_id, load); }

LoadPtr update_load_definition(const LoadPtr& definition) {
    save_load(definition);
    const Load& d = *definition;
    for (const auto& [id, rec] : stores().loads) {
        if (rec->definition_id != d.id) continue;
        rec->type = d.type;
        rec->category = d.category;
        rec->P_kN = d.P_kN;
        rec->M_kNm = d.M_kNm;
        rec->w_kNpm = d.w_kNpm;
        rec->w1_kNpm = d.w1_kNpm;
        rec->w2_kNpm = d.w2_kNpm;
        rec->wmax_kNpm = d.wmax_kNpm;
        rec->direction = d.direction;
        rec->curvature = d.curvature;
        rec->axis_dir = d.axis_dir;
    }
    return definition;
}

LoadPtr save_load_placement(const LoadPtr& placement) {
    auto& s = stores();
    const std::int64_t k = placement->id;
    auto it = s.loads.find(k);
    if (it == s.loads.end() || !it->second->definition_id) {
        throw core::ValueError(std::string(NOT_A_PLACEMENT));
    }
    if (placement->definition_id != it->second->definition_id) {
        throw core::ValueError(std::string(OTHER_DEFINITION));
    }
    auto taken = [&](const std::string& scope, auto field) {
        for (const auto& [id, rec] : s.loads) {
            if (id != k && rec->definition_id == placement->definition_id && rec->scope == scope &&
                (*rec).*field == (*placement).*field) {
                return true;
            }
        }
        return false;
    };
    bool is_taken = false;
    if (placement->scope == "member") {
        if (!placement->member_id) throw core::ValueError(std::string(SELECT_MEMBER));
        placement->node_id.reset();
        is_taken = taken("member", &Load::member_id);
    } else if (placement->scope == "node") {
        if (!placement->node_id) throw core::ValueError(std::string(SELECT_NODE));
        placement->member_id.reset();
        placement->x.reset();
        placement->start.reset();
        placement->end.reset();
        is_taken = taken("node", &Load::node_id);
    } else {
        throw core::ValueError(std::string(BAD_PLACEMENT_SCOPE));
    }
    if (is_taken) throw core::ValueError(std::string(TARGET_TAKEN));
    s.loads.insert_or_assign(k, placement);
    refresh_definition_targets(placement->definition_id);
    return placement;
}

LoadPtr restore_load_placement(const LoadPtr& placement) {
    auto& s = stores();
    if (!placement->definition_id || !s.loads.contains(*placement->definition_id)) {
        throw core::ValueError(std::string(DEFINITION_GONE));
    }
    s.loads.insert_or_assign(placement->id, placement);
    if (std::find(s.load_history.begin(), s.load_history.end(), placement->id) == s.load_history.end()) {
        s.load_history.push_back(placement->id);
    }
    refresh_definition_targets(placement->definition_id);
    return placement;
}

void restore_load_placements(const std::vector<LoadPtr>& placements) {
    auto& s = stores();
    for (const auto& p : placements) {
        if (!p->definition_id || !s.loads.contains(*p->definition_id)) throw core::ValueError(std::string(DEFINITION_GONE));
    }
    std::unordered_set<std::int64_t> in_history(s.load_history.begin(), s.load_history.end());
    std::set<std::int64_t> definitions;
    for (const auto& p : placements) {
        s.loads.insert_or_assign(p->id, p);
        if (in_history.insert(p->id).second) s.load_history.push_back(p->id);
        definitions.insert(*p->definition_id);
    }
    refresh_definition_targets(definitions);
}

void delete_load_definition(std::int64_t load_id) {
    std::vector<std::int64_t> ids;
    for (const auto& [id, rec] : stores().loads) {
        if (id == load_id || rec->definition_id == load_id) ids.push_back(id);
    }
    delete_loads(ids);
}

std::vector<LoadPtr> remove_orphaned_load_placements(const std::vector<std::int64_t>& member_ids,
                                                     const std::vector<std::int64_t>& node_ids) {
    const std::set<std::int64_t> members(member_ids.begin(), member_ids.end());
    const std::set<std::int64_t> nodes(node_ids.begin(), node_ids.end());
    std::vector<LoadPtr> orphans;
    for (const auto& [id, rec] : stores().loads) {
        if (!rec->definition_id) continue;
        const bool member_gone =
            rec->scope == "member" && (!rec->member_id || !members.contains(*rec->member_id));
        const bool node_gone = rec->scope == "node" && (!rec->node_id || !nodes.contains(*rec->node_id));
        if (member_gone || node_gone) orphans.push_back(rec);
    }
    std::vector<std::int64_t> ids;
    for (const auto& rec : orphans) ids.push_back(rec->id);
    delete_loads(ids);
    return orphans;
}

void enter_assign_mode(std::string_view load_type) {
    auto& s = stores();
    s.assign_mode.reset();
    s.pending_load = nullptr;
    std::string t(load_type);
    for (char& c : t) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (t != "point") s.assign_mode = "assign_member";
}

std::optional<std::string> show_load_dialog(std::string_view /*load_type*/) { return std::nullopt; }

void queue_member_click_apply(const LoadPtr& load) {
    auto& s = stores();
    s.pending_load = load;
    s.assign_mode = load->scope == "member" ? "assign_member" : "assign_node";
}

// --- materials, sections, assignments --------------------------------------------

std::vector<Material> list_materials() { return materials::list_materials(); }

Material save_material(Material& m) { return materials::save_material(m); }

void delete_material(std::int64_t material_id) {
    materials::delete_material(material_id);
    auto& s = stores();
    std::vector<std::int64_t> members;
    for (const auto& [member, material] : s.member_material) {
        if (material == material_id) members.push_back(member);
    }
    for (std::int64_t m : members) s.member_material.erase(m);
    for (const auto& [id, section] : s.sections) {
        if (section->material_id == material_id) section->material_id.reset();
    }
}

void assign_material_to_members(std::int64_t material_id, const std::vector<std::int64_t>& member_ids) {
    for (std::int64_t m : member_ids) stores().member_material.insert_or_assign(m, material_id);
}

std::vector<SectionPtr> list_sections() {
    std::vector<SectionPtr> out;
    for (const auto& [id, section] : stores().sections) out.push_back(section);
    return out;
}

std::vector<std::int64_t> members_assigned_to_section(std::int64_t section_id) {
    std::vector<std::int64_t> out;
    for (const auto& [member, section] : stores().member_section) {
        if (section == section_id) out.push_back(member);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void assign_section_to_members(std::int64_t section_id, const std::vector<std::int64_t>& member_ids) {
    auto& s = stores();
    std::optional<std::int64_t> linked;
    if (auto it = s.sections.find(section_id); it != s.sections.end()) linked = it->second->material_id;
    for (std::int64_t m : member_ids) {
        s.member_section.insert_or_assign(m, section_id);
        if (linked) s.member_material.insert_or_assign(m, *linked);
    }
}

void delete_section(std::int64_t section_id) {
    auto& s = stores();
    s.sections.erase(section_id);
    std::vector<std::int64_t> members;
    for (const auto& [member, section] : s.member_section) {
        if (section == section_id) members.push_back(member);
    }
    for (std::int64_t m : members) s.member_section.erase(m);
}

std::map<std::int64_t, MemberProperties> member_property_assignments() {
    std::unordered_map<std::int64_t, Material> by_id;
    for (auto& m : list_materials()) by_id.insert_or_assign(m.id, m);
    const auto& s = stores();
    std::map<std::int64_t, MemberProperties> out;
    auto entry = [&](std::int64_t member) {
        MemberProperties p;
        if (auto it = s.member_section.find(member); it != s.member_section.end()) {
            if (auto sec = s.sections.find(it->second); sec != s.sections.end()) p.section = sec->second;
        }
        std::optional<std::int64_t> material_id;
        if (auto it = s.member_material.find(member); it != s.member_material.end()) {
            material_id = it->second;
        } else if (p.section) {
            material_id = p.section->material_id;
        }
        if (material_id) {
            if (auto m = by_id.find(*material_id); m != by_id.end()) p.material = m->second;
        }
        out.insert_or_assign(member, std::move(p));
    };
    for (const auto& [member, material] : s.member_material) entry(member);
    for (const auto& [member, section] : s.member_section) {
        if (!out.contains(member)) entry(member);
    }
    return out;
}

std::vector<std::string> property_assignment_issues(const std::vector<std::int64_t>& member_ids,
                                                    const std::function<std::string(std::int64_t)>& member_name) {
    const auto assignments = member_property_assignments();
    std::vector<std::string> issues;
    for (std::int64_t id : member_ids) {
        const std::string who = "Member " + (member_name ? member_name(id) : core::num::integer(id));
        MemberProperties p;
        if (auto it = assignments.find(id); it != assignments.end()) p = it->second;
        if (!p.material) issues.push_back(who + " has no material assignment.");
        else if (p.material->E_MPa <= 0.0) issues.push_back(who + " has non-positive elastic modulus.");
        if (!p.section) issues.push_back(who + " has no section assignment.");
        else if (p.section->A_mm2 <= 0.0 || p.section->Ixx_mm4 <= 0.0) {
            issues.push_back(who + " needs a section with positive area and Ixx.");
        }
    }
    return issues;
}

}  // namespace logic
