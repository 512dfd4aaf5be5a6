// The slope-deflection method with sidesway.
//
// Unknowns: the rotation θ of every joint of `setup.rot_nodes` (indices 0 …
// nt − 1, in that order), then the amplitude Δ of every sway mode (nt + d).
// Equations, in the same order: moment equilibrium of each rotation joint
// (Σ end moments at the joint = applied couple), then the sway (virtual-work)
// equation of each mode, Σ (M_i + M_j)·ψ + W = 0 over the members whose
// |ψ| is at least 1e-14.  The square system is solved once; the end moments
// follow from the members' forms (displacement.hpp), and the reactions and
// end forces of the whole model from statics.
//
// Record (`SlopeDeflectionRecord::to_value`), twelve keys in this order:
//   "method"       "slope_deflection"
//   "setup"        DisplacementSetup::to_value()
//   "theta_index"  {joint: unknown index}
//   "delta_index"  {mode position: unknown index}
//   "forms"        {member: [[{index: coef}, const], [{index: coef}, const]]}
//   "equations"    [{"kind": "joint", "node", "terms": [[member, "i"|"j"]…],
//                    "applied"} …, {"kind": "sway", "mode", "terms":
//                    [[member, ψ]…], "work"} …]
//   "A"            n rows, each the [index, coefficient] pairs of its
//                  nonzero entries in ascending index ([] when n is 0)
//   "b", "solution" n reals
//   "rotations"    {joint: θ} (rad, CCW; EI·θ when constant_EI)
//   "deltas"       [Δ per mode]
//   "moments"      {member: [M_i, M_j]} (kN·m, CCW on the member)
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/displacement.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods::slope_deflection {

using displacement::DisplacementSetup;
using displacement::EndMoments;
using displacement::IndexMap;
using displacement::MemberForms;

inline constexpr std::string_view TRUSS_REFUSAL =
    "Slope-deflection applies to beams and rigid frames.";

// Moment equilibrium of a rotation joint: the member ends it sums (member
// order, end i before end j) and its applied couple.
struct JointEquation {
    int node = 0;
    std::vector<result::MemberEnd> terms;
    double applied = 0.0;

    bool operator==(const JointEquation&) const = default;
};

// The sway equation of mode `mode`: (member id, ψ) of every member that
// enters, and the work of the loads.
struct SwayEquation {
    int mode = 0;
    std::vector<std::pair<int, double>> terms;
    double work = 0.0;

    bool operator==(const SwayEquation&) const = default;
};

using EquationInfo = std::variant<JointEquation, SwayEquation>;

core::Value equation_value(const EquationInfo& e);
EquationInfo equation_from_value(const core::Value& v);

// The rows of a square system, each keeping only the coefficients its
// equation has: (unknown index, coefficient) in ascending index.  A joint's
// equation reaches the joint and its neighbours, and a sway equation the
// members of its storeys, so the rows grow with the unknowns, not with
// their square.
class SparseRows {
public:
    using Row = std::vector<std::pair<int, double>>;

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Row& row(std::size_t r) const { return rows_.at(r); }
    // Appends a row; its entries must be in ascending index, each once.
    void push_back(Row row) { rows_.push_back(std::move(row)); }
    // The coefficient in row r and column c, zero where the row has none.
    double operator()(std::size_t r, std::size_t c) const;

    bool operator==(const SparseRows&) const = default;

private:
    std::vector<Row> rows_;
};

// The assembled system.  A is n × n (0 × 0 without unknowns).
struct System {
    IndexMap theta_index;
    IndexMap delta_index;
    core::OrderedMap<int, MemberForms> forms;
    SparseRows A;
    std::vector<double> b;
    std::vector<EquationInfo> eq_info;

    bool operator==(const System&) const = default;
};

// Numbers the unknowns, builds every member's forms and writes the joint
// and sway equations.  A joint no member reaches, or a mode that rotates no
// member, gives a zero row (the solve then reports a singular matrix).
System build_system(const DisplacementSetup& setup);

struct SlopeDeflectionRecord {
    DisplacementSetup setup;
    IndexMap theta_index;
    IndexMap delta_index;
    core::OrderedMap<int, MemberForms> forms;
    std::vector<EquationInfo> equations;
    SparseRows A;
    std::vector<double> b;
    std::vector<double> solution;
    core::OrderedMap<int, double> rotations;
    std::vector<double> deltas;
    EndMoments moments;

    core::Value to_value() const;
    static SlopeDeflectionRecord from_value(const core::Value& v);

    bool operator==(const SlopeDeflectionRecord&) const = default;
};

// The method.  A truss is refused (ok false, TRUSS_REFUSAL).  A singular
// system is the linear algebra's core::SingularMatrixError; it and every
// other error of the preparation or the statics pass to the caller.  Reads
// no option.
result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& options);

}  // namespace solver::methods::slope_deflection
