// The process-wide property and load stores and their operations.
//
//   auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
//   auto copy = logic::copy_load_for_application(*def);
//   copy->start = 0.0; copy->end = 6.0;
//   logic::apply_load_to_member(3, copy);       // stored; def->applied_targets == {"M3"}
//
// One `PropertyStores` object holds the loads, the sections, the two member
// assignment maps, the counters and the placement history; every operation
// below looks it up afresh through `stores()`, so nobody keeps references
// into it across calls (a session restore replaces its contents).  The
// member split edits `stores().member_material` and `member_section`
// directly.  Materials live in the material library (`materials`).
//
// Store order is first-insertion order; storing under a stored id keeps its
// place, deleting and storing again goes to the end.  Records are shared:
// saving keeps the caller's object, listings hand out the stored objects.
// Used on the UI thread only; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "logic/records.hpp"

namespace logic {

struct PropertyStores {
    core::OrderedMap<std::int64_t, LoadPtr> loads;
    std::int64_t next_load_id = 1;
    std::vector<std::int64_t> load_history;  // placements, oldest first
    core::OrderedMap<std::int64_t, SectionPtr> sections;
    std::int64_t next_section_id = 1;
    core::OrderedMap<std::int64_t, std::int64_t> member_material;  // member id → material id
    core::OrderedMap<std::int64_t, std::int64_t> member_section;   // member id → section id
    std::optional<std::string> assign_mode;  // "assign_member" / "assign_node"
    LoadPtr pending_load;
};

// The one set of stores of the process.
PropertyStores& stores();

// The id a new record takes from its counter: the counter itself (which
// then moves on) while it is at most `largest`, the largest id that every
// reader of a project takes; past it, the smallest id from 1 up that no
// record holds or names (`taken()`), so that whatever is drawn or stored
// can always be saved and opened again.  The counter then stays past
// `largest`.  Throws core::ValueError when every id up to `largest` is
// taken.
std::int64_t take_next_id(std::int64_t& counter, std::int64_t largest,
                          const std::function<std::set<std::int64_t>()>& taken);
// Empties every store and the material library (tests start from here).
void reset_stores();

// --- load store and history ---------------------------------------------------

std::vector<LoadPtr> list_loads();
std::vector<LoadPtr> list_loads_for_member(std::int64_t member_id);
std::vector<LoadPtr> list_loads_for_node(std::int64_t node_id);
// Stores `load` itself (an id ≤ 0 first takes the next id); returns it.
LoadPtr save_load(LoadPtr load);
// Removes the load, rebuilds its definition's register, drops the id's first
// history entry.  Unknown ids change nothing in the store.
void delete_load(std::int64_t load_id);
// delete_load of each id in turn, in one walk of the store whatever their
// number.
void delete_loads(const std::vector<std::int64_t>& load_ids);
// Takes the latest placement out of the history and the store.
LoadPtr undo_last_load();

// --- placements and target registers ----------------------------------------

// A fresh, unstored copy: id 0, no target or position, empty register,
// definition_id pointing at the source's definition (or the source itself).
LoadPtr copy_load_for_application(const Load& load);
void apply_load_to_member(std::int64_t member_id, const LoadPtr& load);
void apply_load_to_node(std::int64_t node_id, const LoadPtr& load);
// apply_load_to_member for each (member, copy) in turn, each member listed
// once, in time linear in the store and the plan: a copy replaces the
// placements of its definition on its member, takes its id in plan order
// and is entered in its definition's register.
void apply_loads_to_members(const std::vector<std::pair<std::int64_t, LoadPtr>>& plan);
// The same for (joint, copy) pairs, each joint listed once: joint loads.
void apply_loads_to_nodes(const std::vector<std::pair<std::int64_t, LoadPtr>>& plan);
// Stores the definition and pushes its editable values to its placements.
LoadPtr update_load_definition(const LoadPtr& definition);
// Stores an edited detached copy of a placement; throws core::ValueError
// with the messages below before anything changes.
LoadPtr save_load_placement(const LoadPtr& placement);
// Puts a deleted placement back (at the end of the store order).
LoadPtr restore_load_placement(const LoadPtr& placement);
// restore_load_placement of each in turn, in one walk of the store;
// core::ValueError before any change when a definition is gone.
void restore_load_placements(const std::vector<LoadPtr>& placements);
void delete_load_definition(std::int64_t load_id);
// Removes the placements whose member or joint is not listed; returns them
// in store order.  Definitions and standalone loads stay.
std::vector<LoadPtr> remove_orphaned_load_placements(const std::vector<std::int64_t>& member_ids,
                                                     const std::vector<std::int64_t>& node_ids);
void enter_assign_mode(std::string_view load_type);
std::optional<std::string> show_load_dialog(std::string_view load_type);
void queue_member_click_apply(const LoadPtr& load);

inline constexpr std::string_view NOT_A_PLACEMENT = "The selected load is not an applied load placement.";
inline constexpr std::string_view OTHER_DEFINITION = "A placement cannot be moved to another load definition.";
inline constexpr std::string_view SELECT_MEMBER = "Select a member for this load placement.";
inline constexpr std::string_view SELECT_NODE = "Select a node for this load placement.";
inline constexpr std::string_view BAD_PLACEMENT_SCOPE = "Load placement scope must be 'member' or 'node'.";
inline constexpr std::string_view TARGET_TAKEN = "This reusable load is already applied to that target.";
inline constexpr std::string_view DEFINITION_GONE = "The load definition for this placement no longer exists.";

// --- materials, sections, assignments ------------------------------------------

std::vector<Material> list_materials();
Material save_material(Material& m);
// Removes the material, the member assignments naming it and section links to it.
void delete_material(std::int64_t material_id);
void assign_material_to_members(std::int64_t material_id, const std::vector<std::int64_t>& member_ids);
std::vector<SectionPtr> list_sections();
std::vector<std::int64_t> members_assigned_to_section(std::int64_t section_id);
// Also copies the section's linked material into each member's assignment.
void assign_section_to_members(std::int64_t section_id, const std::vector<std::int64_t>& member_ids);
// Removes the section and its member assignments (material assignments stay).
void delete_section(std::int64_t section_id);

struct MemberProperties {
    std::optional<Material> material;
    SectionPtr section;  // null when none
};
// Member id → (material, section) for every member in either assignment map.
std::map<std::int64_t, MemberProperties> member_property_assignments();
// Plain-language list of missing or unusable properties, member by member;
// each member as `member_name` writes it ("Member BC …"), else by its id.
std::vector<std::string> property_assignment_issues(
    const std::vector<std::int64_t>& member_ids,
    const std::function<std::string(std::int64_t)>& member_name = {});

}  // namespace logic
