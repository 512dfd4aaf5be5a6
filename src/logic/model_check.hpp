// The model check before analysis: joints, members, supports and placed
// loads in; one report of blocking issues, advisory warnings, the structure
// type, stability, determinacy and configuration out.
//
//   core::Value points = core::json::parse(R"({"1": [0, 0], "2": [6, 0]})");
//   core::Value members = core::json::parse(R"({"1": [1, 2]})");
//   core::Value supports = core::json::parse(R"([[1, "Hinge", 90], [2, "Roller", 90]])");
//   core::Value report = logic::check_model(points, members, supports, logic::list_loads());
//   report.get("summary").as_text();   // "Good for Analysis"
//
// Problems of the model never throw: each becomes a text in "issues" or
// "warnings".  Only unreadable input in the sequence forms (or an argument
// that is neither a map nor a list) throws.  The report is an ordered
// core::Value map that callers may extend; its keys, in order: "passed",
// "structure_type", "issues", "warnings", "summary", "stability",
// "classification", "can_analyze".  The check classifies the model once
// (engine::classify) and reads the member-material store for its summary
// unless told which members have a material.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "engine/types.hpp"
#include "logic/records.hpp"

namespace logic {

// The normalised inputs.
using PointMap = core::OrderedMap<std::int64_t, std::pair<double, double>>;       // joint → (x, y)
using MemberMap = core::OrderedMap<std::int64_t, std::pair<std::int64_t, std::int64_t>>;  // member → (i, j)
struct SupportEntry {
    std::int64_t node = 0;
    std::string kind;
    double angle_deg = 0.0;
    bool operator==(const SupportEntry&) const = default;
};
using SupportList = std::vector<SupportEntry>;
using MemberReleases = core::OrderedMap<std::int64_t, core::Value>;

// Keyed form (a map: entries that cannot be read are skipped) or sequence
// form (a list: position = id; a malformed joint or member entry throws
// core::ValueError).  Supports skip bad entries in both forms.
PointMap to_points(const core::Value& p);
MemberMap to_members(const core::Value& m);
SupportList to_supports(const core::Value& s);

// The structure type the drawing tools' member tags declare.
struct MemberTypeRecord {
    std::optional<std::string> type;   // "beam", "frame", "truss", "truss_frame", "invalid"
    std::optional<std::string> label;  // display name
    bool valid = true;
    std::string message;               // the issue of the forbidden mix
    bool operator==(const MemberTypeRecord&) const = default;
};
MemberTypeRecord classify_structure_member_types(const std::optional<std::vector<std::string>>& member_types);

// The classifier's verdict on the model built from the normalised inputs.
engine::types::ClassificationPtr engine_classification(const PointMap& P, const MemberMap& M,
                                                       const SupportList& S, const std::vector<LoadPtr>& loads,
                                                       const std::optional<std::string>& explicit_type,
                                                       const MemberReleases& member_releases);

core::Value check_model(const core::Value& points, const core::Value& members, const core::Value& supports,
                        const std::vector<LoadPtr>& loads,
                        const std::optional<std::vector<std::string>>& member_types = std::nullopt,
                        const MemberReleases& member_releases = {});
// How the check's texts name the joints, members and loads that exist
// (the main window gives the drawing's letters and each load's library
// number).  A part left empty names by the id: a joint or member by its
// number, a load by its record id.  Joints, members and supports that do
// not exist keep their ids.
struct CheckNames {
    std::function<std::string(std::int64_t node_id)> joint;
    std::function<std::string(std::int64_t member_id)> member;
    std::function<std::string(const Load& load)> load;
};

// Whether a member has a material; empty: the member-material store says.
using MaterialLookup = std::function<bool(std::int64_t member_id)>;

// The same on inputs already normalised (the main window's own call).
// With `has_material` (and names that read no store) the check reads no
// store at all, so it may run on a worker thread; there its long loops stop
// with core::Cancelled once the thread's cancel token is cancelled.
core::Value check_model(const PointMap& P, const MemberMap& M, const SupportList& S,
                        const std::vector<LoadPtr>& loads,
                        const std::optional<std::vector<std::string>>& member_types = std::nullopt,
                        const MemberReleases& member_releases = {}, const CheckNames& names = {},
                        const MaterialLookup& has_material = {});

// Members of the drawing that the model leaves out because an end lies on
// no joint: each is a blocking issue, put first, since any verdict on the
// rest would be about part of the structure only.
void add_unjoined_member_issues(core::Value& report, const std::vector<std::int64_t>& member_ids,
                                const CheckNames& names = {});

// A minimal check of its own: "No points defined.", "No members defined.".
std::vector<std::string> validate_model(const core::Value& points, const core::Value& members,
                                        const core::Value& supports);

// Texts of the check, shared with its callers and tests.
namespace check_text {
inline constexpr std::string_view NO_NODES = "No nodes defined. Add at least two nodes.";
inline constexpr std::string_view NO_MEMBERS = "No members defined. Draw members connecting nodes.";
inline constexpr std::string_view NO_SUPPORTS = "No supports defined. Add supports to restrain the structure.";
inline constexpr std::string_view NO_LOADS = "No loads defined. Add at least one load to analyze.";
inline constexpr std::string_view GOOD = "Good for Analysis";
// The opening of the warning that names the joints no member uses.
inline constexpr std::string_view ISOLATED_NODES = "Isolated nodes without members: ";
inline constexpr std::string_view BEAM_TRUSS =
    "Beams and trusses cannot be combined. Use a frame with a truss instead.";
inline constexpr std::string_view BEAM_BRANCHES =
    "Beam model has branches (node with degree > 2). Keep a single line chain for a beam, or switch to Frame.";
inline constexpr std::string_view NOT_HELD = "The supports and connections do not hold the structure in place.";
inline constexpr std::string_view TRUSS_MEMBER_LOADS =
    "Members carrying loads between joints are analysed as pin-ended beam-columns (zero end moments, shear "
    "and bending along the span); all other members are axial-only.";
// The stages the check names to a cancel token (core::cancel::stage).
inline constexpr const char* STAGE_GEOMETRY = "Checking joints, members and supports";
inline constexpr const char* STAGE_STRUCTURE = "Classifying the structure and testing its stability";
inline constexpr const char* STAGE_LOADS = "Checking the loads";
}  // namespace check_text

}  // namespace logic
