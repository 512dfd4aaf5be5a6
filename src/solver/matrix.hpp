// General plane matrix analysis: a member-based stiffness analysis of beams,
// frames and trusses (one stiffness matrix per member, members never
// subdivided), in kN, m and kPa.
//
// Conventions:
//   * frames and beams have 3 degrees of freedom per joint (ux, uy, rz);
//     trusses have 2 (ux, uy) and axial members only;
//   * a released member end (its release flag, or a member of role "truss"
//     in a frame analysis) gets a rotation degree of freedom of its own, so
//     that the member's end moment there is exactly zero;
//   * member loads enter through their exact work-equivalent joint loads;
//   * supports take no part in the numbering: every support component is a
//     linear constraint C·d = 0 on the joint displacements and the analysis
//     works in the free space null(C), so an inclined roller needs no
//     transformation of its own.
// Degrees of freedom are labelled "ux@<joint>", "uy@<joint>", "rz@<joint>"
// (joints in the model's joint order), then "rz@<member>i" / "rz@<member>j"
// for released member ends (members in model order, end i before end j).
//
// The analysis raises no error of its own: every failure it detects comes
// back as a MatrixResult with `ok` false and a message.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "core/linalg.hpp"
#include "core/ordered_map.hpp"
#include "core/sparse.hpp"
#include "model/structure.hpp"
#include "solver/result.hpp"

namespace solver::matrix {

using Matrix = core::linalg::Matrix;
using Vector = core::linalg::Vector;
using Index = core::linalg::Index;
using SparseMatrix = core::sparse::SparseMatrix;
using Matrix6 = Eigen::Matrix<double, 6, 6>;

inline constexpr std::string_view UNSTABLE_MESSAGE =
    "The structure is unstable (a mechanism exists).";
inline constexpr std::string_view NO_MEMBERS_MESSAGE = "The model has no members.";

// ---------------------------------------------------------------------------
// Member matrices and support directions

// Stiffness of a plane frame member in its local axes, rows and columns
// [u_i, v_i, θ_i, u_j, v_j, θ_j]; a = E·A/L, b = E·I; always the matrix of a
// member rigidly connected at both ends.  No check of the arguments (the
// caller guarantees L > 1e-12).
Matrix6 frame_k(double E, double A, double I, double L);

// Transformation from global to local end displacements (local = T·global):
// two diagonal copies of [[c, s, 0], [−s, c, 0], [0, 0, 1]].
Matrix6 transformation(double c, double s);

// (cos a, sin a) of the angle a given in degrees counter-clockwise from +X:
// the direction that an "Rn" support component restrains.  Not snapped to
// exact values (90 gives (6.123233995736766e-17, 1.0)).
std::pair<double, double> support_dir(double angle_deg);

// Orthonormal basis (columns) of {x : C·x = 0}, x of length n.  With no
// entries in C the n × n identity; otherwise the right singular vectors of
// the full decomposition whose singular values are not strictly greater
// than tol · max(1, σmax), in the decomposition's order.
Matrix null_space(const Matrix& C, Index n, double tol = 1e-10);

// ---------------------------------------------------------------------------
// The analysis

// A mechanism mode: DOF label → displacement divided by the largest
// magnitude in the mode (so one entry is ±1.0); entries of magnitude 1e-9 of
// the peak or less are left out; entries in DOF order.
using MechanismMode = core::OrderedMap<std::string, double>;

// The solved system: the analysis's own arrays.  The matrices are sparse, so
// a large model keeps memory in proportion to its non-zero entries; Z is an
// orthonormal basis of the free space (a column selection with the unit
// directions along inclined supports, or the dense SVD basis for other
// constraint sets).
struct MatrixSystem {
    SparseMatrix K;                   // global stiffness, n_dof × n_dof
    Vector P;                         // load vector
    std::vector<std::string> labels;  // DOF labels
    Vector d;                         // displacement vector
    SparseMatrix Z;                   // free-space basis, n_dof rows
    SparseMatrix C;                   // constraint matrix, n_dof columns
};

// Result of `solve`.  Every failure comes back here with `ok` false and a
// message; a result returned by a refusal, by the mechanism test, by
// `check_only` or by a singular reduced system holds only ok, message, kind
// and (mechanism test) mechanism_modes.
struct MatrixResult {
    bool ok = false;
    std::string message{};
    std::string kind = "frame";
    result::Displacements displacements{};  // every joint a member uses
    result::EndRotations end_rotations{};   // both ends of every member (frame only)
    result::Reactions reactions{};          // in constraint-row order
    result::EndForcesMap end_forces{};
    result::AxialMap axial{};
    std::vector<MechanismMode> mechanism_modes{};
    std::optional<MatrixSystem> system{};  // absent until a solution exists
    double residual = 0.0;  // largest out-of-balance force of the reduced equations
};

// Further joint loads: joint id → (fx, fy, mz) in kN, kN, kN·m.
using ExtraNodal = core::OrderedMap<int, std::array<double, 3>>;

struct SolveOptions {
    // Every member takes default_E, default_A, default_I: the forces of a
    // determinate structure and its stability do not depend on stiffnesses.
    bool unit_properties = false;
    // Multiplies every member's A (after its choice, also under
    // unit_properties): scales E·A/L alone.
    double axial_scale = 1.0;
    // Added to the joint loads after the model's own; entries at joints
    // that no member uses are ignored.
    std::optional<ExtraNodal> extra_nodal{};
    // false: member loads are left out of a frame analysis.
    bool include_member_loads = true;
    // Only the stability test: returns `ok` and `mechanism_modes`.
    bool check_only = false;
    // Taken for a member whose own value is absent or zero, or for every
    // member under unit_properties.
    double default_I = 1.0;
    double default_A = 1.0;
    double default_E = 1.0;
    // The reference path: dense matrices throughout (the free space from a
    // full SVD of the constraints, the eigenvalue test, a dense LU).  The
    // default path works with sparse matrices where the constraints allow
    // and gives the same answers; it settles every doubt on this path.
    bool dense = false;
    // Systems of at most this many degrees of freedom (every classroom
    // model) stay dense: the sparse path pays off only on large systems.
    // Their solve (not the stability test) on a free space that needs no
    // decomposition is a Cholesky factorisation of the dense Zᵀ·K·Z, with
    // the multipliers joint by joint; whatever it cannot settle beyond
    // doubt goes to the reference path.
    Index dense_up_to = 48;
};

// The analysis.  Large models: the stiffness is assembled sparse; when every
// support component is a unit row or an inclined component at one joint, the
// reduced system Zᵀ·K·Z is a sparse sub-matrix (rotated at inclined supports)
// solved by an L·D·Lᵀ factorisation with a fill-reducing ordering, and
// stability is proved by a shifted factorisation; whatever that path cannot
// settle (a doubtful pivot, an eigenvalue near the test's limit, another
// constraint set) is decided by the dense reference path below, except the
// stability test of a reduced system of more than 400 unknowns, which the
// sparse path settles itself (the largest eigenvalue bracketed by Lanczos
// steps, the modes found by subspace iteration).
//
// `kind` "truss" gives a truss analysis (2 DOF per joint,
// axial members only, member loads not assembled); any other text a frame
// analysis (3 DOF per joint, releases honoured); it is copied into the
// result.
//
// Refusals: "The model has no members." when no member uses a joint of the
// model; "Member <id> has zero length." for the first member (model order)
// of length ≤ 1e-12 m or with a missing end joint.  A mechanism gives
// "The structure is unstable (a mechanism exists).": by the eigenvalue test
// (with the modes) under check_only or unit_properties; otherwise, without
// modes, when the reduced system turns out singular: an exactly zero pivot,
// a non-finite solution, or a doubtful one (out of balance with its own
// equations, or drifting without bound) that the eigenvalue test with unit
// properties then confirms to be a mechanism.  Stiffnesses, loads or a
// solution that overflow (not finite numbers, in a structure the same test
// finds stable) give result::TOO_LARGE instead.
MatrixResult solve(const model::structure::StructuralModel& model,
                   std::string_view kind = "frame", const SolveOptions& options = {});

// `solve` of two models that differ only in their members' properties (the
// stiffness that stands in for an axially rigid member, and twice it): the
// first as `solve(model, kind)` gives it, and, when that one succeeds, the
// second as `solve(stiffer, kind)` gives it, number for number, but with
// the first's load vector, constraints and stability test, which read no
// stiffness; otherwise the second is a default result (`ok` false).  A
// `stiffer` whose joints, supports, loads or members (ends, role, releases)
// are not the first's is solved on its own.
std::pair<MatrixResult, MatrixResult> solve_pair(const model::structure::StructuralModel& model,
                                                 const model::structure::StructuralModel& stiffer,
                                                 std::string_view kind = "frame");

// Stability of the model: `solve` with unit properties in its check-only
// mode.  `ok` false with the mechanism modes when it is unstable; `ok` false
// with no modes for a model without members or with a zero-length member.
struct Stability {
    bool ok = false;
    std::vector<MechanismMode> modes{};
};
Stability is_stable(const model::structure::StructuralModel& model, std::string_view kind);

}  // namespace solver::matrix
