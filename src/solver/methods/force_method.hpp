// The force method: consistent deformation, the flexibility matrix and
// Castigliano's theorem, one computation behind the three method codes
// "force_method", "flexibility_matrix" and "castigliano".
//
//   auto r = force_method::solve(model, cls, options);   // r.record["method"]
//                                                        // == "force_method"
//
// `solve` releases as many restraints as the degree of indeterminacy (the
// redundants, chosen from an ordered candidate list so that a stable
// determinate primary structure remains), solves the primary structure and
// one unit case per redundant by determinate statics, forms the primary
// displacements Δ0 and the flexibility coefficients f as exact virtual-work
// integrals (truss: N·n·L/EA; beam and frame: ∫M·m dx/EI, or ∫N·n dx/EA for
// a redundant that bends nothing), solves f·X = −Δ0 and superposes.
//
// Signs: loads global (+X right, +Y up, couples counter-clockwise); member
// end actions act on the member in its local axes, counter-clockwise
// positive; moment fields sagging positive; axial forces tension positive.
// A member without E·I (E·A for a truss) has the placeholder rigidity 1.0.
//
// The deflection methods call `choose_redundants` and `apply_releases`
// (without an imposed set) to build the same primary structure.
//
// Every operation is pure: it changes none of its inputs and keeps nothing
// between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"
#include "solver/statics.hpp"

namespace solver::methods::force_method {

using model::structure::ModelPtr;
using model::structure::StructuralModel;
using post::polynomial::Piecewise;

inline constexpr std::string_view METHOD_CODE = "force_method";

inline constexpr std::string_view DETERMINATE =
    "The structure is statically determinate; use the classical determinate method.";
inline constexpr std::string_view NO_SUITABLE_REDUNDANTS =
    "No suitable set of redundants was found for this structure; use the Matrix Stiffness "
    "Method.";

// ---------------------------------------------------------------------------
// Redundant records

// The keyed form of a redundant, keys in this order:
//   {"kind": "reaction", "node": id, "component": "Rx" | "Ry" | "Rn" | "Mz"}
//   {"kind": "release", "member": id, "end": "i" | "j"}
//   {"kind": "member", "member": id}
core::Value to_value(const Redundant& red);
// The inverse; a record without the keys of its kind is a core::KeyError,
// wrong value kinds a core::TypeError.
Redundant redundant_from_value(const core::Value& record);

// Every restraint of the model that may serve as a redundant, in order of
// preference; every sort is stable, so equal keys keep model order.
//   truss: members that are neither horizontal nor vertical by descending
//          id, then the others by descending id, then "Rx"/"Rn" of the
//          supports by descending x;
//   beam:  (positions along the first member's line) the vertical
//          components ("Ry"/"Rn") of interior supports by ascending
//          position, of end supports non-fixed first then by descending
//          position, then "Mz" of end supports and "Rx" of all supports by
//          descending position;
//   frame: "Rx", then "Ry", "Rn", "Mz", each over the supports by (−x, y);
//          then per member the unreleased ends, "j" before "i".
// `stype` is the classification's structure type; anything but "truss" and
// "beam" follows the frame rule.  A support at an unknown joint is the
// model's core::KeyError; a beam with supports but no member has no axis:
// core::IndexError.
std::vector<Redundant> candidates(const StructuralModel& model, std::string_view stype);

// The redundants of a structure of degree `degree`: a non-empty `forced` set
// comes back unchanged and unchecked; otherwise one pass over `candidates`
// keeps a candidate when the trial primary structure still has a member,
// its counted degree is exactly one lower per kept redundant and it is
// stable, and stops at `degree` records.  Running out of candidates is a
// core::ValueError (NO_SUITABLE_REDUNDANTS).
//
// The trials are not made one by one.  Releasing a candidate keeps the
// structure stable exactly when its column of the equilibrium matrix
// (joint equations × member end forces and reaction components) depends on
// the columns still present; so the candidates kept are those that depend
// on the columns before them when the columns that are no candidate come
// first and the candidates follow from the last to the first, and one
// rank-revealing elimination of that matrix (core::sparse::
// independent_columns) finds them all.  The chosen set is then checked as
// a whole (counted degree 0, the stability test); a structure whose
// elimination leaves a verdict in doubt, or whose result that check
// refuses, or that lies outside the equilibrium matrix's reach (a couple at
// a joint no member stiffens, two supports at one joint, ...) is chosen by
// the trials themselves (`detail::choose_redundants_by_trials`).
std::vector<Redundant> choose_redundants(
    const StructuralModel& model, std::string_view stype, int degree,
    const std::optional<std::vector<Redundant>>& forced = std::nullopt);

// The released primary structure: reaction components added to the
// supports' released sets, member-end releases switched on (never off),
// "member" redundants removed with their member loads, supports at joints
// that no remaining member reaches dropped.  Ids never change; joints and
// joint loads all stay.  Records naming ids the model lacks have no effect.
ModelPtr apply_releases(const StructuralModel& model, const std::vector<Redundant>& reds);

// The unit case of one redundant: the primary structure without its loads,
// loaded by a unit value of the redundant in its positive sense:
//   reaction Rx/Ry/Mz  joint load id −1 of 1.0 along +X / +Y / CCW;
//   reaction Rn        joint load id −1 along (cos θ, sin θ) of the model's
//                      support angle θ (cos 90° is 6.1e-17, not 0);
//   member m           joint loads −1 at end i along (c, s) and −2 at end j
//                      along (−c, −s): tension in m;
//   release at end e   member couple id −1 of +1.0 at a = 0 (i) or L (j),
//                      joint couple id −1 of −1.0 at that end's joint.
// Geometry and support directions come from `model`.  A member id or a
// support the model lacks is a core::KeyError.
ModelPtr unit_case(const StructuralModel& model, const StructuralModel& primary,
                   const Redundant& red);

// Member id → bending-moment field (sagging positive), members in model
// order.
using MomentFields = core::OrderedMap<int, Piecewise>;

// ---------------------------------------------------------------------------
// Method record

// One member's share of Δ0 ("a" 0, "b" k+1) or of f ("a" k+1, "b" l+1).
// The record holds every share, member by member, unless there would be
// more than a hundred thousand of them: then only those that are not
// exactly zero.
struct Contribution {
    int member = 0;
    int a = 0;
    int b = 0;
    double value = 0.0;

    bool operator==(const Contribution&) const = default;
};

// The method record.  `to_value` gives the keyed record, keys in this
// order: "method", "redundants", "sol0", "sols", "M0", "m", "f", "delta0",
// "X", "integrals", "flex", "axial_only", "constant", "common_flex".
// The primary structure and the unit cases are not stored: they follow
// exactly from the analysed model and "redundants" (`rebuild_models`).
// Statics solutions are {"reactions": [{"node", "component", "value"
// [, "angle_deg"]}], "end_forces": {"<member id>": {"N_i", …, "M_j"}},
// "axial": {"<member id>": N}, "residual"}; a moment field is {"breaks":
// [x…], "pieces": [[c0, c1, …]…]} and "M0" maps "<member id>" to one ("M0"
// and "m" are null for a truss); "flex" maps "<member id>" to the rigidity;
// "common_flex" is null when the rigidities differ.
struct ForceRecord {
    std::vector<Redundant> redundants{};
    statics::DeterminateResult sol0{};
    std::vector<statics::DeterminateResult> sols{};
    std::optional<MomentFields> M0{};
    std::optional<std::vector<MomentFields>> m{};
    std::vector<std::vector<double>> f{};
    std::vector<double> delta0{};
    std::vector<double> X{};
    std::vector<Contribution> integrals{};
    core::OrderedMap<int, double> flex{};
    std::vector<int> axial_only{};
    bool constant = true;
    std::optional<double> common_flex{};

    core::Value to_value() const;
    // The inverse of `to_value`; a record of another shape is a
    // core::KeyError, core::TypeError or core::ValueError.
    static ForceRecord from_value(const core::Value& record);

    bool operator==(const ForceRecord&) const = default;
};

// The primary structure and the unit cases of a record, rebuilt from the
// model that was analysed (for a truss with member loads: the model with
// those loads moved onto the joints).
struct ForceModels {
    ModelPtr primary;
    std::vector<ModelPtr> cases;
};
ForceModels rebuild_models(const StructuralModel& analysed, const ForceRecord& record);

// Plain-data forms shared with the other method records.
// A list of numbers, as stored, and back (TypeError on another shape).
core::Value numbers_value(const std::vector<double>& v);
std::vector<double> numbers_from_value(const core::Value& record);
core::Value piecewise_value(const Piecewise& field);
Piecewise piecewise_from_value(const core::Value& record);
core::Value statics_value(const statics::DeterminateResult& sol);
statics::DeterminateResult statics_from_value(const core::Value& record);

// ---------------------------------------------------------------------------
// Analysis

// Analyses an indeterminate beam, frame or truss.  A degree below 1 gives
// ok false with DETERMINATE.  A statics failure of the primary structure or
// a unit case becomes a core::ValueError with the statics message; a
// singular flexibility matrix is core::SingularMatrixError; both reach the
// solver entry.  Reads `options.redundants` only.
result::AnalysisResult solve(const StructuralModel& model, const engine::types::Classification& cls,
                             const AnalysisOptions& options);

namespace detail {

// Position of a joint along the first member's line, from its end i.
double axis_pos(const StructuralModel& model, int node);

// Moment field of every member of a solved case, from its end-i shear and
// moment and its own loads.
MomentFields moment_fields(const StructuralModel& the_case, const statics::DeterminateResult& sol);

// Largest of 1.0 and the x- and y-extents of the joints members use (m).
double model_size(const StructuralModel& model);

// The choice of `choose_redundants` made trial by trial: for each candidate
// in order, `apply_releases` of the chosen ones and the candidate, the
// member test, the determinacy count and the stability test.  The same
// records as `choose_redundants` (no imposed set), and the same failure.
std::vector<Redundant> choose_redundants_by_trials(const StructuralModel& model,
                                                   std::string_view stype, int degree);

// The choice by the one elimination alone (no imposed set, `degree` the
// structure's counted degree): the records of `choose_redundants`, or
// absent where that elimination leaves the answer to the trials.  Fails as
// `choose_redundants` does when the candidates cannot give `degree`
// redundants.
std::optional<std::vector<Redundant>> choose_redundants_in_one_pass(const StructuralModel& model,
                                                                    std::string_view stype,
                                                                    int degree);

}  // namespace detail

}  // namespace solver::methods::force_method
