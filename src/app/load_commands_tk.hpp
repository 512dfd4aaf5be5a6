// The load commands of the main window: finding the selected library
// definition, arming it for canvas clicks, placing it on the selected
// members with one undo entry, the load select mode, the visibility
// switches, and `install_load_hooks`, which fills the ribbon, panel and
// tool slots these commands answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logic/records.hpp"

namespace app {

class QuorvaneApp;
struct Hooks;

// Fills the load slots of the ribbon commands, the side panels and the
// canvas tools.
void install_load_hooks(Hooks& hooks);

// The library definition selected (table row, remembered id, selected
// load), never a placement; remembers its id.
logic::LoadPtr selected_load_definition(QuorvaneApp& app);
// The placement with this id, never a definition.
logic::LoadPtr placed_load(std::int64_t load_id);

void set_load_apply_reason(QuorvaneApp& app, const std::string& message = "");
// The load library's line while a distributed load defined `direction` is
// armed: a click lays it across the member, and the two ways to another
// direction.
std::string across_member_hint(const std::optional<std::string>& direction);
// Arms a copy of the selected definition ("single" or "multiple").
bool start_member_load_application(QuorvaneApp& app, const std::string& mode);
void apply_selected_load_to_member(QuorvaneApp& app);
void apply_selected_load_to_multiple_members(QuorvaneApp& app);
// Places copies of the selected definition on the selected members, with
// one undo entry.  A point load asks where it acts: on one member that
// member's question, on several one question for all of them; a copy at a
// member's start or end joint is a load on that joint, once per joint.
void apply_selected_load_to_selected_members(QuorvaneApp& app);
// What the status adds after copies of the distributed definition `def`
// were placed in its defined direction on `member_ids`: that they act so,
// and that a click would lay them across, when that differs on one of them;
// empty otherwise.
std::string kept_direction_note(QuorvaneApp& app, const logic::Load& def, const std::vector<std::int64_t>& member_ids);
// A placement copy of `source` for the member row (id, x0, y0, x1, y1):
// point at mid-length, moment at the start, distributed over the span.
logic::LoadPtr bulk_member_load_copy(const logic::Load& source, double x0, double y0, double x1, double y1);
void set_load_select_mode(QuorvaneApp& app);

}  // namespace app
