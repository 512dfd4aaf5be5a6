// Kani's iteration with sway contributions, for rigidly connected members.
//
// Every end moment is M_ij = FEM_ij + 2·M′_ij + M′_ji + M″, with the
// rotation contributions M′ iterated joint by joint,
//     M′_ij = u_ij · (M_F,i + Σ over the ends at joint i of (M′_far + M″)),
//     u_ij = −½ K_ij / ΣK_i,   M_F,i = Σ FEM at the joint − applied couple,
// and the sway contribution M″ = Σ_m μ_m·s_m, μ_m = −6EIψ_m/L, whose
// amplitudes s come from the sway equations solved once per cycle.  Joints
// are swept in (x, y, id) order, Gauss–Seidel: each new M′ is used at once by
// the joints after it; the sweep uses the amplitudes of the previous cycle.
// The iteration settles when the largest change of a cycle (M′, and the
// amplitudes times the largest |μ|) is at most 1e-10 · max(1, |M_F|), or
// at most 1e-12 times the largest |M′| and |M″| of that cycle (joint loads
// on a sway frame give moments far above every M_F); it runs at most
// max(options.max_iterations, MAX_CYCLES) cycles.
//
// Record (`KaniRecord::to_value`), ten keys in this order:
//   "method"   "kani"
//   "setup"    DisplacementSetup::to_value()
//   "u"        {end: rotation factor}
//   "MF"       {joint: restraining moment}
//   "rows"     [{"cycle": n, "values": [M′ …], "sway": [s …]} …]; "values"
//              lists M′ of every member end in the order of the keys of "Mp"
//   "Mp"       {end: M′} for both ends of every member
//   "sway"     [s per mode]
//   "mu"       [{member: μ} per mode]
//   "moments"  {member: [M_i, M_j]} (kN·m, CCW on the member)
//   "order"    [joints in sweep order]
// Member ends are written "<id>:i" / "<id>:j" (displacement.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/displacement.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods::kani {

using displacement::DisplacementSetup;
using displacement::EndMap;
using displacement::EndMoments;

inline constexpr int MAX_CYCLES = 5000;

inline constexpr std::string_view TRUSS_REFUSAL =
    "Kani's method applies to beams and rigid frames.";
inline constexpr std::string_view HINGE_REFUSAL =
    "Kani's method is used here for rigidly connected members only; use Moment Distribution or "
    "Slope-Deflection for structures with hinges.";

// "Kani's iteration did not settle after <limit> cycles; …".
std::string not_settled_message(int limit);

// One cycle: its number (from 1), M′ of every member end after the cycle
// (in the key order of `KaniRecord::Mp`) and the amplitudes after its sway
// step.
struct KaniRow {
    int cycle = 0;
    std::vector<double> values;
    std::vector<double> sway;

    bool operator==(const KaniRow&) const = default;
};

struct KaniRecord {
    DisplacementSetup setup;
    EndMap u;
    core::OrderedMap<int, double> MF;
    std::vector<KaniRow> rows;
    EndMap Mp;
    std::vector<double> sway;
    std::vector<core::OrderedMap<int, double>> mu;
    EndMoments moments;
    std::vector<int> order;

    // M′ of every end in cycle row `row`, keyed like `Mp`.
    EndMap row_values(std::size_t row) const;

    core::Value to_value() const;
    static KaniRecord from_value(const core::Value& v);

    bool operator==(const KaniRecord&) const = default;
};

// The method.  Refuses a truss (TRUSS_REFUSAL), any zero-moment end after
// the terminal-release rule (HINGE_REFUSAL) and an iteration that does not
// settle (not_settled_message), each as a failed result.  A singular sway
// system is the linear algebra's core::SingularMatrixError; it and the
// errors of the preparation and the statics pass to the caller.
result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& options);

}  // namespace solver::methods::kani
