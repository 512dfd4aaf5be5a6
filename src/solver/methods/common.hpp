// The shared finishing of every analysis method's result.
//
// Whatever method produced an `AnalysisResult`, `finish` completes it in one
// way, so that the worked solution, the diagrams and the tables can rely on a
// single shape of result:
//   * joint displacements from a matrix analysis where the method gave none
//     (on the deformation model: real member properties when every member
//     has them, unit properties otherwise);
//   * the exact member fields of every member with end actions;
//   * the equilibrium checks of the whole structure, of every joint and of
//     every released member end (`equilibrium_checks`);
//   * a silent matrix cross-check that flags a result disagreeing a little
//     with an independent stiffness analysis and withholds one disagreeing a
//     lot;
//   * the chosen deflection method.
//
// Equilibrium is judged with relative tolerances: 1e-6 times a force or
// moment scale taken from the applied loads and the extent of the structure,
// never from the reactions under test; every comparison admits equality.
//
// Units: kN, m, kN·m, rad; +X right, +Y up, moments counter-clockwise.
// Member end actions act ON the member in its local axes; a joint receives
// their opposite.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/matrix.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods::common {

using engine::types::Classification;
using model::structure::ModelPtr;
using model::structure::StructuralModel;
using result::AnalysisResult;

// Note added to the record of a matrix stiffness result of a beam or frame.
// The difference depends on the frame (a few per cent and more in tall or
// slender frames), so the note states no bound.
inline constexpr std::string_view AXIAL_NOTE =
    "Includes axial deformation; the classical methods assume axially rigid members, so their "
    "results differ from these, the more so the taller or more slender the frame.";

// The cross-check passes when the largest difference is at most
// CROSSCHECK_TOL × scale; a result that does not pass is withheld when the
// difference exceeds CROSSCHECK_REJECT × scale.
inline constexpr double CROSSCHECK_TOL = 1e-5;
inline constexpr double CROSSCHECK_REJECT = 1e-3;

// Factor on the axial stiffness that makes beam and frame members practically
// axially rigid, as the classical methods assume.
inline constexpr double RIGID_AXIAL_SCALE = 1e6;

// Bounds on a member's axial stiffness E·A/L in the axially rigid analyses,
// as multiples of the largest bending stiffness 12·E·I/L³ of the structure:
// stiff enough to be rigid (forces off by about 1/RIGID_AXIAL_MIN of their
// size), never so stiff that rounding swamps the bending answer (errors of
// about 2⁻⁵²·RIGID_AXIAL_MAX times the spread of the bending stiffnesses).
// A million times the real area, the classical factor, already lies within
// them for ordinary sections.
inline constexpr double RIGID_AXIAL_MIN = 1e7;
inline constexpr double RIGID_AXIAL_MAX = 1e8;

// ---------------------------------------------------------------------------
// Deformation model

// The model the joint displacements are computed on, and whether it carries
// the members' real values.  Real means: every member has E and A (truss) or
// E and I (any other type); a model without members counts as real.
//   real truss:      the given model itself;
//   real otherwise:  a new model whose members without an area (absent or
//                    zero) get A = 1.0;
//   not real:        a new model in which every member has E = A = I = 1.0.
// When the given model itself is returned, the pointer does not own it: it
// is valid as long as `model` is.  The given model is never changed.
std::pair<ModelPtr, bool> deformation_model(const StructuralModel& model, std::string_view stype);

// The model of a beam or frame analysis with practically axially rigid
// members: every member's area multiplied by RIGID_AXIAL_SCALE, the factor
// then lowered (or raised) in common for all members so that their axial
// stiffnesses lie between RIGID_AXIAL_MIN and RIGID_AXIAL_MAX times the
// largest bending stiffness, and a member still outside clamped to the
// nearer bound (bounds lowered where `rigid_needs_limit`).  Analyse it with
// axial_scale 1.0.  The members' own E, A
// and I are read as the matrix analysis reads them (absent or zero: 1.0);
// a member with a negative area, or a model without a usable member, keeps
// RIGID_AXIAL_SCALE alone.  Only the areas differ from `model`.  With
// `bars_stretch` an axial-only bar (the role "truss") keeps its own area
// and counts in no bound: it deforms only by stretching.  `stiffer`
// multiplies the rigid members' areas after the bounds (2.0 for a second
// solution from which the rigid limit is extrapolated).
ModelPtr axially_rigid(const StructuralModel& model, bool bars_stretch = false, double stiffer = 1.0);

// True when the members' bending stiffnesses 12·E·I/L³ lie so far apart
// (spread = largest / smallest) that the rounding of an axial stiffness
// RIGID_AXIAL_MAX times the largest, about 2⁻⁵²·RIGID_AXIAL_MAX·spread of
// the smallest, would exceed 1/RIGID_AXIAL_MIN (a spread above about 4.5:
// a column 1.7 times the beam's span, or more): `axially_rigid` then holds
// the axial stiffnesses to lower multiples, about
// (10³·2⁻⁵²·spread)^(−1/3), and its analyses are exact only in the limit
// `rigid_limit` extrapolates.  Axial-only bars count as in `axially_rigid`.
bool rigid_needs_limit(const StructuralModel& model, bool bars_stretch = false);

// The axially rigid limit of two analyses by `matrix::solve_pair` of
// `axially_rigid` with `stiffer` 1.0 and 2.0: every displacement, end
// rotation, reaction, end force and axial force v of the first and v2 of
// the second becomes v2 − (v − v2), which removes the part that falls as
// one over the stiffness.  `first` unchanged when either failed.
matrix::MatrixResult rigid_limit(matrix::MatrixResult first, const matrix::MatrixResult& stiffer);

// ---------------------------------------------------------------------------
// Equilibrium checks

// (force scale kN, moment scale kN·m, reference length m) from the applied
// loads and the extent of the joints that members use (all joints when no
// member uses one).  Never below 1.0 (force) / the force scale (moment).
std::tuple<double, double, double> _scales(const StructuralModel& model);

// True when the force scale or the moment scale of `_scales` is not a
// finite number: the loads or the extent of the structure are so large that
// the moments of its loads, and the tolerances of every check, overflow.
// A model whose scales cannot be computed (a distributed load without an
// end) is not called too large: its analysis reports that itself.
bool too_large(const StructuralModel& model);

// The most the largest applied load may exceed the smallest one that is not
// zero, each taken as a size of one kind: a force by its magnitude, a couple
// over the reference length of `_scales`.  Beyond it the rounding of the
// largest load's effects (a few units in the 16th digit) is more than the
// checks' relative tolerance of the smallest load's own effects, so a
// reaction that the smallest loads alone fix comes out wrong and its
// equilibrium is not satisfied.
inline constexpr double LOAD_RATIO_LIMIT = 1e8;

// True when the applied loads differ in size by more than LOAD_RATIO_LIMIT
// (result::LOADS_TOO_DIFFERENT).  Loads whose size is zero or cannot be
// computed take no part.
bool loads_beyond_resolution(const StructuralModel& model);

// Joint rows {"node", "fx", "fy", "m", "satisfied"}: at every joint that a
// member uses and whose members all have end actions, the residual of the
// member end actions turned onto the joint, the joint loads and the support
// reactions.  Moment residual 0.0 for kind "truss".  Second: every row
// satisfied (true for none).
std::pair<core::Value::List, bool> _joint_checks(const StructuralModel& model,
                                                 const AnalysisResult& result,
                                                 std::string_view kind, double tol_f,
                                                 double tol_m);

// Hinge rows {"member", "end", "M", "satisfied"}: the end moment at every
// released member end, and at both ends of every member of role "truss",
// for members with end actions.  None for kind "truss".  Second: every row
// satisfied (true for none).
std::pair<core::Value::List, bool> _hinge_checks(const StructuralModel& model,
                                                 const AnalysisResult& result,
                                                 std::string_view kind, double tol_m);

// The checks record, with these keys in this order: "sum_fx", "sum_fy",
// "sum_m" (about the first support's joint, else the first used joint),
// "satisfied", "tolerance_force", "tolerance_moment", "joints",
// "joints_satisfied", "hinges", "hinges_satisfied", "max_joint_residual",
// "max_residual", "all_satisfied".  `kind` is "truss" or "frame" (any other
// text counts as "frame").  A model with neither a support nor a member has
// no point to take moments about: core::IndexError.
core::Value equilibrium_checks(const StructuralModel& model, const AnalysisResult& result,
                               std::string_view kind);

// ---------------------------------------------------------------------------
// Matrix cross-check

// The message of a result withheld by the cross-check, naming the method by
// its title ("selected method" for a code without one).
std::string _crosscheck_message(std::string_view method);

// One warning line in the application log; never fails.
void _log_crosscheck_failure(const AnalysisResult& result, double difference,
                             double scale) noexcept;

// The cross-check step of `finish`.  Compares the result with the reference
// analysis (`disp` itself when `mixed` or `disp_is_reference`, otherwise a
// fresh analysis of `ref_model` as `ref_kind`: a truss as it is, a beam or
// frame with axially rigid members), stores the comparison in
// `result.crosscheck`, flags a failure in the checks and the log, and withholds a result that
// disagrees by more than the rejection limit.  Returns true when it withheld
// the result (ok false, message set).  Skipped for the matrix stiffness,
// portal and cantilever methods unless `mixed`.
bool _crosscheck(AnalysisResult& result, bool mixed, const matrix::MatrixResult& disp,
                 const StructuralModel& ref_model, std::string_view ref_kind,
                 bool disp_is_reference = false);

// ---------------------------------------------------------------------------
// Shared finishing

// Completes a method's successful result in place: displacements, end
// rotations, record keys "displacements_real" and "notes", member fields,
// checks, cross-check, deflection record and `deflection_method`.  `model`
// is the model as drawn (with its member loads); `deflection` the canonical
// deflection-method code or absent.  Errors of the analyses, the member
// loads, the fields and the checks pass to the caller; a deflection method's
// value or arithmetic error is recorded as its failure record instead.
void finish(const StructuralModel& model, const Classification& cls, AnalysisResult& result,
            const std::optional<std::string>& deflection, const AnalysisOptions& options);

}  // namespace solver::methods::common
