// Moment distribution (Hardy Cross) with modified pinned ends and sway
// correction.
//
// The structure is prepared with its terminal moments known
// (displacement::prepare(…, terminal_known = true)): a supported end at a
// joint that only its member reaches and that rotates freely carries the
// joint's couple and is not distributed.  Every other non-zero-moment end is
// active: 4EI/L with carry-over ½, or 3EI/L with no carry-over when the far
// end is a zero-moment end.
//
// Stage 1 (no sway): the fixed-end moments, each zero-moment end released
// once with half carried over, are distributed to balance.  The cycles are
// simultaneous (Jacobi): every joint is balanced from the moments at the
// start of the cycle, then every balancing moment is carried over.
// Stage 2 (sway modes only): per mode one sway case, an arbitrary
// translation whose fixed-end moments peak at 100 kN·m, distributed with no
// loads; the sway factors λ make the non-sway moments plus Σ λ·case moments
// satisfy every sway equation Σ (M_i + M_j)·ψ + W = 0.
//
// Record (`MomentDistributionRecord::to_value`), ten keys in this order:
//   "method"      "moment_distribution"
//   "setup"       DisplacementSetup::to_value()
//   "rows"        presented table: [{"label", "values": {end: moment}} …]
//   "DF", "K"     {end: factor}, {end: stiffness (kN·m/rad)}
//   "initial", "nonsway"  {end: moment}
//   "sway_cases"  [{"mode", "fem": {member: [a, b]}, "scale", "moments":
//                   {end: moment}, "rows": [the "FEM" and "Final" rows of
//                   the case's table], "lambda"} …]
// A sway case keeps its start and final moments only: its cycles, which no
// text shows, would make the record of a tall frame hundreds of times the
// size of the rest (a table of every member end per cycle per storey).
//   "sway"        {"R": [n], "A": [n rows of n], "lambda": [n]} or null
//   "moments"     {member: [M_i, M_j]} (kN·m, CCW on the member)
// Member ends are written "<id>:i" / "<id>:j" (displacement.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/displacement.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods::moment_distribution {

using displacement::DisplacementSetup;
using displacement::EndMap;
using displacement::EndMoments;

inline constexpr std::string_view TRUSS_REFUSAL =
    "Moment distribution applies to beams and rigid frames.";
inline constexpr std::string_view SWAY_NOT_SETTLED =
    "The sway distribution did not settle; use Slope-Deflection instead.";
inline constexpr std::string_view RELEASE_LABEL = "Release pinned ends + carry-over";

// "The distribution did not settle after <n> cycles. …".
std::string not_settled_message(int max_iterations);

// ---------------------------------------------------------------------------
// Ends, stiffness, start moments

// An active end: member, end code, joint at that end.
struct ActiveEnd {
    int member = 0;
    std::string end;
    int node = 0;

    bool operator==(const ActiveEnd&) const = default;
};

// Every end that is not a zero-moment end: members in order, i before j.
std::vector<ActiveEnd> _ends(const DisplacementSetup& setup);

// (K, cof) of every active end: 4EI/L and 0.5, or 3EI/L and 0.0 when the
// far end is a zero-moment end.
std::pair<EndMap, EndMap> stiffness_and_carry(const DisplacementSetup& setup);

// Start moments of both ends of every member: fixed-end moments with every
// zero-moment end released once to its known moment, half carried over.
// Where only end i is a zero-moment end, end j's entry comes first.
EndMap initial_moments(const DisplacementSetup& setup);

// ---------------------------------------------------------------------------
// Distribution cycles

// A row of a distribution table: "FEM", "Bal <n>", "CO <n>" or "Final"
// (and the release row of the presented table).
struct TableRow {
    std::string label;
    EndMap values;

    bool operator==(const TableRow&) const = default;
};

core::Value rows_value(const std::vector<TableRow>& rows);
std::vector<TableRow> rows_from_value(const core::Value& v);

struct Distribution {
    EndMap M;                    // final moments
    std::vector<TableRow> rows;  // FEM, Bal 1, CO 1 (when any), …, Final
    EndMap DF;                   // ends at rotation joints
    EndMap K;                    // every active end
    bool converged = false;
};

// The relative settling tolerance of the distribution.
inline constexpr double SETTLE_TOLERANCE = 1e-09;

// Hardy Cross cycles from the start moments M0 (every active end at a
// rotation joint must have an entry: core::KeyError otherwise) with the
// joint couples `applied`.  Settles when the largest balancing and the
// largest carry-over moment of a cycle are both at most
// tol_rel × max(1, |M0|, |applied|).  No cycle runs when max_cycles < 1.
// Without `keep_cycles` the table holds only its "FEM" and "Final" rows.
// Each cycle is a cancellation point.
Distribution distribute(const DisplacementSetup& setup, const EndMap& M0,
                        const core::OrderedMap<int, double>& applied, int max_cycles = 200,
                        double tol_rel = SETTLE_TOLERANCE, bool keep_cycles = true);

// Left side of the sway equation of mode k for the end moments M:
// Σ (M_i + M_j)·ψ over the members with |ψ| > 1e-14, plus the mode's work
// when `include_work`.  A missing end of such a member: core::KeyError.
double sway_residual(const DisplacementSetup& setup, const EndMap& M, std::size_t k,
                     bool include_work = true);

// ---------------------------------------------------------------------------
// Record

struct SwayCase {
    int mode = 0;
    EndMoments fem;  // scaled sway fixed-end moments per member
    double scale = 0.0;
    EndMap moments;
    std::vector<TableRow> rows;
    double lambda = 0.0;

    bool operator==(const SwayCase&) const = default;
};

struct SwayRecord {
    std::vector<double> R;
    std::vector<std::vector<double>> A;
    std::vector<double> lambda;

    bool operator==(const SwayRecord&) const = default;
};

struct MomentDistributionRecord {
    DisplacementSetup setup;
    std::vector<TableRow> rows;
    EndMap DF;
    EndMap K;
    EndMap initial;
    EndMap nonsway;
    std::vector<SwayCase> sway_cases;
    std::optional<SwayRecord> sway;
    EndMoments moments;

    core::Value to_value() const;
    static MomentDistributionRecord from_value(const core::Value& v);

    bool operator==(const MomentDistributionRecord&) const = default;
};

// The method.  Refuses a truss (TRUSS_REFUSAL), a non-sway distribution
// that does not settle within options.max_iterations cycles
// (not_settled_message) and a sway case that does not (SWAY_NOT_SETTLED),
// each as a failed result.  A singular sway system is the linear algebra's
// core::SingularMatrixError; it and the errors of the preparation and the
// statics pass to the caller.
result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& options);

}  // namespace solver::methods::moment_distribution
