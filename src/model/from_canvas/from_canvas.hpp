// The drawing's records (joints, members, supports, stored loads, member
// properties, the drawn cable) turned into the canonical StructuralModel.
//
//   model::from_canvas::AnalysisDict d;
//   d.nodes[1] = {0.0, 0.0};
//   d.nodes[2] = {6.0, 0.0};
//   d.members.push_back({1, 1, 2});
//   d.supports.push_back({1, "Hinge", 90.0});
//   d.loads = logic::list_loads();
//   auto m = model::from_canvas::from_analysis_dict(d, logic::member_property_assignments());
//
// Coordinates arrive in engineering axes (+x right, +y up), metres; stored
// loads keep the store's conventions (moments clockwise positive, screen
// directions) and are turned into the model's here.  Problems with loads
// never throw: they travel on the model as `input_issues` (blocking) and
// `input_warnings`.  Nothing here touches a store or the user interface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "logic/records.hpp"
#include "logic/stores.hpp"
#include "model/structure.hpp"

namespace model::from_canvas {

// Coincidence tolerance of drawn points, m, per axis, strict.
inline constexpr double EPS = 1e-09;

// One support row of the drawing: joint, type name ("Fixed", "Hinge",
// "Roller", "Link", "Cable"), screen angle in degrees (90.0 when absent).
struct SupportRow {
    std::int64_t node = 0;
    std::string type;
    std::optional<double> angle;
    bool operator==(const SupportRow&) const = default;
};

// The plain record of one structure that every analysis starts from.
struct AnalysisDict {
    core::OrderedMap<std::int64_t, std::pair<double, double>> nodes;  // id → (x, y), m
    std::vector<std::array<std::int64_t, 3>> members;                 // (id, joint i, joint j)
    std::vector<SupportRow> supports;
    std::vector<logic::LoadPtr> loads;                                 // stored load records
    // Member id → release record with flags "i"/"j" (or "start"/"end").
    core::OrderedMap<std::int64_t, core::Value> member_releases;
    core::Value cable;                                                 // drawn cable record, or null
    // Members left out because an end lies on no joint, in store order.
    std::vector<std::int64_t> unjoined_members;
};

using Assignments = std::map<std::int64_t, logic::MemberProperties>;
using Roles = core::OrderedMap<std::int64_t, std::string>;  // member id → "truss", "auto", ...
// How the load messages name an existing member ("BC", the drawing's
// letters); without one, "M" and the id.  Asked only when a message is
// written.
using MemberNamer = std::function<std::string(std::int64_t member_id)>;

structure::ModelPtr from_analysis_dict(const AnalysisDict& dict, const Assignments& assignments = {},
                                       const Roles& roles = {},
                                       std::optional<std::string> declared_type = std::nullopt,
                                       std::string load_case_name = structure::DEFAULT_LOAD_CASE_NAME,
                                       std::string title = {}, const MemberNamer& member_name = {});

// "fixed", "pin", "roller", "link" or "cable": the model's one reading of a
// support name (structure::support_kind_of).
structure::SupportKind support_kind(std::string_view raw);

// --- loads -----------------------------------------------------------------------

struct ConvertedLoads {
    std::vector<structure::NodalLoad> nodal;
    std::vector<structure::MemberLoad> member;
    std::vector<std::string> warnings;
};

// Converts the stored loads; blocking messages are appended to `issues`.
ConvertedLoads convert_loads(const std::vector<logic::LoadPtr>& loads, const std::set<std::int64_t>& node_ids,
                             const std::map<std::int64_t, double>& member_lengths,
                             std::vector<std::string>& issues, const MemberNamer& member_name = {});

// Unit direction (dx, dy) of a load's force in engineering axes.
std::pair<double, double> load_direction(const logic::Load& load);
// The couple counter-clockwise positive, kN·m.
double moment_ccw(const logic::Load& load);
// Round-off at the member ends removed (tolerance 1e-6·max(1, L)).
double snap_to_span(double value, double L);
// The name of a load in messages: its definition id, else its id.
std::string label(const logic::Load& load);
// The case code of the load's category; empty when it has none.
std::string load_case(const logic::Load& load);

// Two readings of an optional number, kept apart on purpose:
// "missing or zero gives the default" …
double or_if_falsy(const std::optional<double>& v, double fallback);
// … and "missing gives the default, zero is a real value".
double or_if_missing(const std::optional<double>& v, double fallback);

// --- cable -------------------------------------------------------------------------

// The model's cable when the drawn cable record still matches the members
// (≥ 3 joints, all present, consecutive joints joined by exactly the drawn
// members); empty otherwise.  Never throws.
std::optional<structure::CableSpec> cable_spec(const core::Value& record,
                                               const std::set<std::int64_t>& node_ids,
                                               const std::vector<std::pair<std::int64_t, std::int64_t>>& member_pairs);

}  // namespace model::from_canvas
