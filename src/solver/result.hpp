// The result record of every analysis method, and the entry types that the
// analyses share (reaction entries, member end actions, joint displacements).
//
// Units and signs, as everywhere in the solver: kN, m, rad, kN·m; +X right,
// +Y up, moments and rotations counter-clockwise positive.
//
// An `AnalysisResult` is filled in three stages: the method creates it with
// its own answers and worked record; the single solver entry stamps the
// method code, structure type, constant-EI flag and load-case name into a
// successful result; the shared finishing adds the member fields, the
// displacements when the method gave none, the equilibrium checks, the
// matrix cross-check and the deflection results (and may turn `ok` false).
// From then on it is read-only and shared as `AnalysisResultPtr`.
//
// Every member function in this header is inline, so that code outside the
// solver library (post-processing, reports) can read results without linking
// the solver.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "post/member_fields.hpp"
#include "solver/deflection/record.hpp"

namespace solver::result {

// The one refusal of an analysis whose numbers overflow: no method reports
// success with a reaction, end force or displacement that is not a finite
// number, and the worked solution stops with this message too.
inline constexpr std::string_view TOO_LARGE =
    "The magnitudes in this structure are too large to compute. Reduce the loads or the "
    "dimensions and analyse it again.";

// The refusal of an analysis whose stiffness equations cannot be solved to
// a trustworthy answer: refinement of the solution does not converge (a
// long chain of very short members, whose stiffnesses span more orders of
// magnitude than the arithmetic resolves).
inline constexpr std::string_view ILL_CONDITIONED =
    "The displacements cannot be computed accurately: some members are too short for their "
    "stiffness, so the stiffness equations are too ill-conditioned. Draw the structure with fewer, "
    "longer members and analyse it again.";

// The refusal of an analysis whose loads differ so much in size that the
// numbers cannot resolve the smallest beside the largest
// (methods::common::loads_beyond_resolution): its reactions would not
// satisfy their own equilibrium.
inline constexpr std::string_view LOADS_TOO_DIFFERENT =
    "The loads of this structure differ too much in size to be computed together: the largest is "
    "more than a hundred million times the smallest, so the effects of the smallest are lost in the "
    "rounding of the largest. Check the load values, or analyse the smallest loads on their own.";

// A reaction no larger than this fraction of the scale of its kind at its
// own support (the forces meeting there for a force, the moments for a
// couple) is rounding left by a solution, not a force: it is written and
// drawn as an exact zero, so nobody reads a sense or draws an arrow for it.
inline constexpr double REACTION_ZERO_TOL = 1e-6;

inline double zero_if_rounding(double value, double scale) noexcept {
    return std::abs(value) <= REACTION_ZERO_TOL * scale ? 0.0 : value;
}

// ---------------------------------------------------------------------------
// Reaction entry: the force or moment a support applies ON the structure at a
// joint.  `component` is "Rx" or "Ry" (kN along +X / +Y), "Mz" (kN·m,
// counter-clockwise) or "Rn" (kN along the unit vector (cos a, sin a) of the
// support direction a = `angle_deg`, degrees counter-clockwise from +X).
// Producers give every "Rn" entry its `angle_deg`; a reader takes 90.0 when
// an "Rn" entry has none (`direction_deg()`).
struct ReactionEntry {
    int node = 0;
    std::string component;
    double value = 0.0;
    std::optional<double> angle_deg{};

    double direction_deg() const noexcept { return angle_deg.value_or(90.0); }
    // The line a force component acts along, degrees counter-clockwise from
    // +X: 0 for "Rx", 90 for "Ry", the support direction for "Rn".
    double line_deg() const noexcept {
        return component == "Rx" ? 0.0 : component == "Ry" ? 90.0 : direction_deg();
    }

    bool operator==(const ReactionEntry&) const = default;
};

// ---------------------------------------------------------------------------
// End-action entry: the actions at end i and end j that act ON the member,
// in its local axes (x' from end i to end j, y' = x' turned 90°
// counter-clockwise); forces kN along x' and y', moments kN·m
// counter-clockwise.  A member in tension T has N_i = −T and N_j = +T; a
// truss member's shears and moments are 0.0.
struct EndForces {
    double N_i = 0.0;
    double V_i = 0.0;
    double M_i = 0.0;
    double N_j = 0.0;
    double V_j = 0.0;
    double M_j = 0.0;

    // The key names in their fixed order.
    static constexpr std::string_view keys[6] = {"N_i", "V_i", "M_i", "N_j", "V_j", "M_j"};

    // The value of one key by name; core::KeyError for any other name.
    double at(std::string_view key) const {
        if (key == "N_i") return N_i;
        if (key == "V_i") return V_i;
        if (key == "M_i") return M_i;
        if (key == "N_j") return N_j;
        if (key == "V_j") return V_j;
        if (key == "M_j") return M_j;
        throw core::KeyError("'" + std::string(key) + "'");
    }

    // The six values in key order, as an ordered name → value map (the form
    // that the member-field builder takes).
    core::OrderedMap<std::string, double> as_map() const {
        core::OrderedMap<std::string, double> m;
        m.reserve(6);
        m.insert_or_assign("N_i", N_i);
        m.insert_or_assign("V_i", V_i);
        m.insert_or_assign("M_i", M_i);
        m.insert_or_assign("N_j", N_j);
        m.insert_or_assign("V_j", V_j);
        m.insert_or_assign("M_j", M_j);
        return m;
    }

    bool operator==(const EndForces&) const = default;
};

// ---------------------------------------------------------------------------
// Joint displacement: ux, uy in m along +X and +Y, rz in rad
// counter-clockwise (0 for a truss).
struct JointDisplacement {
    double ux = 0.0;
    double uy = 0.0;
    double rz = 0.0;

    bool operator==(const JointDisplacement&) const = default;
};

// A member end: (member id, "i" or "j").
using MemberEnd = std::pair<int, std::string>;

struct MemberEndHash {
    std::size_t operator()(const MemberEnd& e) const noexcept {
        const std::size_t h1 = std::hash<int>{}(e.first);
        const std::size_t h2 = std::hash<std::string>{}(e.second);
        return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
    }
};

using Reactions = std::vector<ReactionEntry>;
using EndForcesMap = core::OrderedMap<int, EndForces>;          // member id → entry
using AxialMap = core::OrderedMap<int, double>;                 // member id → kN, tension +
using Displacements = core::OrderedMap<int, JointDisplacement>;  // joint id → (ux, uy, rz)
using EndRotations = core::OrderedMap<MemberEnd, double, MemberEndHash>;  // rad, CCW
using FieldsMap = core::OrderedMap<int, post::member_fields::MemberFields>;

// ---------------------------------------------------------------------------
// Summary of the matrix cross-check of a method's result.
struct Crosscheck {
    bool passed = false;
    double max_difference = 0.0;
    int compared = 0;  // number of values compared
    double scale = 0.0;

    bool operator==(const Crosscheck&) const = default;
};

// A new empty keyed record (the default of the free-form fields).
inline core::Value empty_record() { return core::Value(core::Value::Map{}); }

// ---------------------------------------------------------------------------
// The result of one analysis.  Eighteen fields in this order; aggregate
// initialisation follows it, so `AnalysisResult{false, "reason"}` is a
// failed result and a third value is the `primary_method`.  Every container
// starts empty and belongs to its own record; the optional fields start
// absent, which is distinct from an empty container (an absent
// `displacements` means no joint displacements are known).
//
// Free-form records (`record`, `checks`) are keyed maps of the dynamic value
// type: methods put numbers, texts, lists and keyed maps there under their
// own key names, which the worked-solution sections read back.  Sub-records
// of a fixed shape get a struct of their own (`Crosscheck`, the entry types
// above, the deflection record of solver/deflection/record.hpp; an absent
// `deflection` means no deflection method was asked for).
struct AnalysisResult {
    bool ok = false;
    std::string message{};
    std::string primary_method{};
    std::optional<std::string> deflection_method{};
    std::string structure_type = "beam";
    Reactions reactions{};
    EndForcesMap end_forces{};
    AxialMap axial{};
    std::optional<Displacements> displacements{};
    EndRotations end_rotations{};
    FieldsMap fields{};
    core::Value record = empty_record();
    std::optional<deflection::Record> deflection{};
    core::Value checks = empty_record();
    std::optional<Crosscheck> crosscheck{};
    bool assumes_constant_EI = false;
    std::string load_case_name{};
    std::vector<std::string> warnings{};

    // The value of the first reaction entry at `node` with exactly this
    // `component`, unchanged; 0.0 when there is none.  Duplicates are not
    // summed and an "Rn" value is not resolved into x and y parts.
    double reaction(int node, std::string_view component) const {
        for (const ReactionEntry& r : reactions) {
            if (r.node == node && r.component == component) return r.value;
        }
        return 0.0;
    }

    bool operator==(const AnalysisResult&) const = default;
};

// True when every reaction, member end action, axial force, joint
// displacement and released-end rotation of `r` is a finite number.
inline bool all_finite(const AnalysisResult& r) {
    const auto finite = [](double v) { return std::isfinite(v); };
    for (const ReactionEntry& e : r.reactions) {
        if (!finite(e.value)) return false;
    }
    for (const auto& [id, ef] : r.end_forces) {
        for (std::string_view key : EndForces::keys) {
            if (!finite(ef.at(key))) return false;
        }
    }
    for (const auto& [id, n] : r.axial) {
        if (!finite(n)) return false;
    }
    if (r.displacements) {
        for (const auto& [id, d] : *r.displacements) {
            if (!finite(d.ux) || !finite(d.uy) || !finite(d.rz)) return false;
        }
    }
    for (const auto& [end, rz] : r.end_rotations) {
        if (!finite(rz)) return false;
    }
    return true;
}

using AnalysisResultPtr = std::shared_ptr<const AnalysisResult>;

}  // namespace solver::result
