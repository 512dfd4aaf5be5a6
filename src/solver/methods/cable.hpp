// The cable analysis of a structural model's predefined cable (method code
// "cable_analysis"): the cable's loads gathered from the model, the check
// that its drawn geometry can be analysed as a cable hung between two
// supports, and the method entry that solves it.
//
//   auto r = methods::cable::solve(model, cls, options);
//   auto rec = methods::cable::CableRecord::from_value(r.record);
//
// The entry measures the cable on the model (A its first joint, B its last),
// solves it with `solver::cable::solve_shape` with every joint as a station,
// and returns the four support reactions, every cable member's tension in
// `axial` and the cable record.  A cable result skips the shared finishing:
// it has no end forces, fields, displacements, checks or deflection.
//
// Cable axes: x in metres from the cable's left support (its first joint)
// towards its right support (its last joint), y upward from the left
// support; every cable load is vertical, positive downward.  Reactions are
// in global axes (+X right, +Y up), kN.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/cable.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods::cable {

// A couple (kN·m) or a horizontal force component (kN) of at most this
// magnitude counts as zero.
inline constexpr double VERTICAL = 1e-9;
// A load whose x lies at most this far inside a support's x acts directly
// on that support (m).
inline constexpr double END = 1e-6;

// The cable's loads: `loads` carries the point loads strictly between the
// support zones (ascending x, equal x by ascending P, never merged) and one
// distributed piece per distributed member load (model order, x1 ≤ x2,
// intensities per horizontal metre); `direct_a` and `direct_b` sum the
// downward loads acting directly on the left and right support (kN).
struct GatheredLoads {
    solver::cable::CableLoads loads{};
    double direct_a = 0.0;
    double direct_b = 0.0;

    bool operator==(const GatheredLoads&) const = default;
};

// Gathers the loads of a model that carries a cable: joint loads first, then
// member loads, each in model order.  Refuses, with a core::ValueError whose
// message is shown to the student, the first couple or horizontal (or
// inclined) force met, and a distributed load on a vertical cable segment.
// A model without a cable, or a cable without joints, is a core::ValueError;
// an unknown joint or member id is the model's core::KeyError.
GatheredLoads gather_loads(const model::structure::StructuralModel& model);

// Why the model's cable cannot be analysed, one message per failed check in
// the order joint order, supports, sag location; empty when it can.  A cable
// without joints gives one message of its own; a model without a cable is a
// core::ValueError and an unknown joint id the model's core::KeyError.
std::vector<std::string> geometry_issues(const model::structure::StructuralModel& model);

// ---------------------------------------------------------------------------
// Method entry

// One cable joint: its station x and drawn height (model y − A.y), the solved
// cable's height there and the larger of the tensions on its two sides.
struct CableJointRow {
    int node = 0;
    double x = 0.0;
    double drawn_y = 0.0;
    double y = 0.0;
    double T = 0.0;

    bool operator==(const CableJointRow&) const = default;
};

// One cable member, A to B: its tension at mid-station and its joints in the
// cable's order (i left, j right, whatever the member's own ends).
struct CableSegmentRow {
    int member = 0;
    double T = 0.0;
    int i = 0;
    int j = 0;

    bool operator==(const CableSegmentRow&) const = default;
};

// The cable record: 27 keys in this order (no "method" key).  `beam` is an
// empty map when the cable was integrated as a catenary; `curve` holds the
// samples in model coordinates as [x, y] pairs.
struct CableRecord {
    std::string kind{};
    double span = 0.0;
    double rise = 0.0;
    double sag = 0.0;
    double sag_x = 0.0;
    double w = 0.0;
    double H = 0.0;
    double V_a = 0.0;
    double V_b = 0.0;
    double direct_a = 0.0;
    double direct_b = 0.0;
    double T_a = 0.0;
    double T_b = 0.0;
    double T_max = 0.0;
    double T_max_x = 0.0;
    double length = 0.0;
    double low_x = 0.0;
    double low_y = 0.0;
    std::vector<CableJointRow> rows{};
    std::vector<CableSegmentRow> segments{};
    std::optional<solver::cable::CableBeam> beam{};
    double total_down = 0.0;
    double moment_a = 0.0;
    double sag_found = 0.0;
    std::vector<std::pair<double, double>> curve{};
    double reshaped = 0.0;
    bool has_other_loads = false;

    core::Value to_value() const;
    // The inverse of to_value; a record of another shape is a core error
    // (KeyError or TypeError).
    static CableRecord from_value(const core::Value& record);
    bool operator==(const CableRecord&) const = default;
};

// The cable's members from A to B, one per pair of consecutive cable joints
// (found by their unordered pair of end joints; the last such member in
// model order wins).  A pair that no member joins is a core::KeyError naming
// it.
std::vector<model::structure::Member> _chain_members(
    const model::structure::StructuralModel& model);

// The cable method entry.  `cls` and `options` are not read.  Refusals of the
// load gathering and the cable solver are core::ValueError.
result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& options);

}  // namespace solver::methods::cable
