// The seismic and wind load cases of the main window, without the window:
// the structure type and levels read from the drawing, and the generation
// and removal of a lateral case's loads in the load store.
//
//   auto rows = app::lateral::lateral_level_rows(app::analysis_model(window).nodes);
//   core::Value calc = lateral_loads::seismic_static_force(data, levels);   // + "node_ids" per level
//   app::lateral::CaseContext ctx{window.dg.get(), [&] { return app::analysis_model(window).nodes; },
//                                 [&] { window.redraw(); }};
//   auto ids = app::lateral::replace_lateral_case_loads(window.loads.lateral_load_cases, ctx,
//                                                       "seismic", calc, "right", "floor");
//
// Every generated load is an ordinary pair of load-store records: a library
// definition of its own and one placed copy of it (logic::save_load,
// copy_load_for_application, apply_load_to_member / apply_load_to_node).
// The stored lateral case is the calculation record plus "load_ids",
// "definition_ids", "applied", "direction" and "application"; the ids are
// written into it as each load is made, so a failure part-way leaves no load
// that the next generation of the case would not remove.
//
// The window's share (the ribbon buttons' states, the status line, the
// redraw) stays with the caller: `lateral_tool_states` gives the button
// states, `CaseContext::redraw` is called once at the end.  No undo entry
// is pushed.  UI thread only (the load store is the process's one store).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "draw/store.hpp"

namespace app::lateral {

// The analysis model's joints: id → (x, y) in metres, engineering axes (+Y
// up), in the drawing's joint order (model::from_canvas::AnalysisDict::nodes).
using JointMap = core::OrderedMap<std::int64_t, std::pair<double, double>>;

inline constexpr std::string_view NO_JOINTS = "Draw the frame or truss before computing lateral load.";
inline constexpr std::string_view NO_LEVELS = "Draw at least one floor or roof level above the base.";

// ---- structure type and levels ------------------------------------------------------

// "truss" when some member role (any case) is "web", "bottom", "chord" or
// "top" (not "truss"); else "frame" when some member is vertical (|Δx| ≤
// 1e-6 m) and some member horizontal (|Δy| ≤ 1e-6 m); else "unknown".  Null
// reads as an empty drawing.
std::string lateral_structure_type(const draw::DrawingStore* dg);

// Which lateral tool buttons are enabled for a structure type word: the
// seismic tool for "frame", the wind tool for "frame" and "truss".
struct ToolStates {
    bool seismic = false;
    bool wind = false;
    bool operator==(const ToolStates&) const = default;
};
ToolStates lateral_tool_states(std::string_view structure_type);

// One floor or roof level found in the drawing.
struct DrawnLevel {
    std::string name;                    // "Level 1", "Level 2", ... and "Roof" for the highest
    double elevation_m = 0.0;            // above the lowest joint, rounded to 6 decimals
    std::vector<std::int64_t> node_ids;  // in joint-map order
    bool operator==(const DrawnLevel&) const = default;
};
// The levels of the analysis model's joints, lowest first: every distinct
// elevation (rounded to 6 decimals) above 1e-6 m over the lowest joint.
// core::ValueError NO_JOINTS for no joints, NO_LEVELS when every joint lies
// on the base.
std::vector<DrawnLevel> lateral_level_rows(const JointMap& nodes);
// {"name", "elevation_m", "node_ids"}.
core::Value drawn_level_record(const DrawnLevel& level);

// ---- generating and removing a case ---------------------------------------------------

// Deletes the loads a stored case lists: each of its "definition_ids" with
// logic::delete_load_definition (the definition and every copy of it), then
// each of its "load_ids" with logic::delete_load.  Missing ids, a missing
// case or map delete nothing; the stored case stays in place.
void clear_lateral_case_loads(const std::optional<core::Value>& cases, const std::string& case_name);

// The force direction, degrees counter-clockwise from +X in engineering
// axes, of a wind load at a top-chord joint of `member` (drawing axes, +Y
// down): the chord's normal turned so its horizontal part points along
// `direction` ("right" or "left").  A horizontal chord has no sideways
// normal: its load acts along the wind, 0 for "right" and 180 for "left".
double top_chord_load_angle(const draw::MemberRow& member, std::string_view direction);

// What the generation needs of the window.
struct CaseContext {
    const draw::DrawingStore* dg = nullptr;    // null reads as an empty drawing
    std::function<JointMap()> analysis_nodes;  // built only for the column distribution
    std::function<void()> redraw;              // called once at the end; may be empty
};

// Replaces the loads of `case_name` ("seismic" or "wind") with the loads of
// `calculation` (a seismic or wind calculation record whose level rows carry
// "node_ids"), applied along `direction` ("right"/"left") as `application`
// ("floor", "columns", "floor_forces", "top_chord_joints").  Wind on a
// frame as "columns" becomes equal UDLs on the columns ending at each
// level, when every loaded level has such columns; otherwise each level's
// force is shared equally among its joints (for wind on a truss as
// "top_chord_joints", its top-chord joints, normal to the chord).
// `calculation` gets the five bookkeeping keys and is stored under
// `case_name` in `cases` (an absent or non-map value becomes a new map).
// Returns the ids of the placed copies, in order.  Errors of the stores, of
// `analysis_nodes` or of a malformed record reach the caller; by then the
// case in `cases` lists every load made so far.
std::vector<std::int64_t> replace_lateral_case_loads(std::optional<core::Value>& cases, const CaseContext& context,
                                                     const std::string& case_name, core::Value& calculation,
                                                     const std::string& direction, const std::string& application);

}  // namespace app::lateral
