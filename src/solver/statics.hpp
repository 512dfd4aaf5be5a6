// Determinate statics: support reactions and member end actions of a plane
// structure from equilibrium alone, with no stiffness.
//
// Units and signs, as everywhere in the solver: kN, m, kN·m; +X right, +Y up,
// moments counter-clockwise positive.  Member quantities are in the member's
// local axes: x' from end i to end j, y' = x' turned 90° counter-clockwise;
// the member coordinate x is the distance from end i.
//
// End actions act ON the member: N_i, V_i, M_i at end i and N_j, V_j, M_j at
// end j, N along x', V along y', M counter-clockwise.  The axial force,
// tension positive, is −N_i next to end i and +N_j next to end j.
//
// For a frame member only the three end-i actions are unknowns; the end-j
// actions follow from the member's equilibrium under its own loads:
//     N_i + N_j + sx = 0,   V_i + V_j + sy = 0,   M_i + M_j + V_j·L + mi = 0
// with (sx, sy, mi) the load sums of `load_sums`.
//
// `solve_determinate` writes the equilibrium equations of every joint (three
// per joint for a frame, two for a truss), a zero-moment condition for every
// released member end and a condition for every prescribed end moment as one
// linear system, and solves it by minimum-norm least squares with a residual
// check.  Given member end moments found by another method it also gives the
// statics of an indeterminate structure; a self-equilibrated axial state that
// statics leaves free is then fixed by axial compatibility.
//
// Every operation is a pure function of its arguments and may run on any
// thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/ordered_map.hpp"
#include "model/structure.hpp"
#include "solver/loads.hpp"
#include "solver/result.hpp"

namespace solver::statics {

using LocalLoads = solver::loads::LocalLoads;
using Matrix = core::linalg::Matrix;
using Vector = core::linalg::Vector;
using Index = core::linalg::Index;

// The one error of the determinate statics: a kind of value error.
using StaticsError = core::StaticsError;

// Its one message.
inline constexpr std::string_view STATICS_MESSAGE =
    "The structure is not statically determinate or not stable; equilibrium alone has no "
    "unique solution.";

// ---------------------------------------------------------------------------
// Member end-action relations

// The loads of one member reduced to three numbers:
//   sx  total load along x' (point components px and ∫ qx);
//   sy  total load along y' (point components py and ∫ qy);
//   mi  counter-clockwise moment about end i of the transverse loads and the
//       couples (Σ x·py + Σ C + ∫ x·qy).
// Distributed loads are integrated exactly, piece by piece.
struct LoadSums {
    double sx = 0.0;
    double sy = 0.0;
    double mi = 0.0;

    bool operator==(const LoadSums&) const = default;
};

LoadSums load_sums(const LocalLoads& ll);

// The actions at one member end, in local axes.
struct EndActions {
    double N = 0.0;
    double V = 0.0;
    double M = 0.0;

    bool operator==(const EndActions&) const = default;
};

// (N_j, V_j, M_j) from (N_i, V_i, M_i) by the member's equilibrium:
//   N_j = −N_i − sx,  V_j = −V_i − sy,  M_j = −M_i − V_j·L − mi.
EndActions end_j_from_i(const LocalLoads& ll, double N_i, double V_i, double M_i);

// The two end shears (V_i, V_j), end i first, of a member whose two end
// moments are known:  V_j = −(M_i + M_j + mi)/L,  V_i = −V_j − sy.
// A member of zero length is a core::ZeroDivisionError.
std::pair<double, double> shears_from_end_moments(const LocalLoads& ll, double M_i, double M_j);

// The rotation turning local (x', y') components into global (X, Y) ones:
// rows (c, −s) and (s, c), built from c and s as given.
Eigen::Matrix2d _rot(double c, double s);

// ---------------------------------------------------------------------------
// Equilibrium matrix

// Further joint loads: joint id → (fx, fy, mz), global axes.
using ExtraNodal = core::OrderedMap<int, std::array<double, 3>>;
// Member id → (M_i, M_j): both end moments, local, on the member,
// counter-clockwise positive.
using KnownMoments = core::OrderedMap<int, std::pair<double, double>>;
// (member id, "i" or "j") → prescribed end moment; any end other than "i"
// counts as end j.
using EndMoments = core::OrderedMap<result::MemberEnd, double, result::MemberEndHash>;

// A member column of the equilibrium system: ("N" | "V" | "M", member id).
using MemberColumn = std::pair<std::string, int>;
// A reaction column: (joint id, "Rx" | "Ry" | "Mz" | "Rn").
using ReactionColumn = std::pair<int, std::string>;
// Member id → its loads in local axes.
using MemberLoadsMap = core::OrderedMap<int, LocalLoads>;

// Optional arguments of `solve_determinate`.  An empty map means "none".
struct StaticsOptions {
    // Added to the model's joint loads; entries at joints that no member
    // uses are ignored.
    ExtraNodal extra_nodal{};
    // Relative tolerance of the residual check.
    double tol = 1e-07;
    // Members whose two end moments are known keep only their axial unknown.
    KnownMoments known_moments{};
    // Whether a residual above tol·scale rejects the solution.
    bool check = true;
    // Conditions on single end moments (entries of members listed in
    // known_moments are dropped).
    EndMoments end_moments{};
};

// The solution.
struct DeterminateResult {
    // One entry per reaction column: supports in model order, each with its
    // components in order ("Mz" left out for a truss); "Rn" entries carry
    // the support's angle_deg.
    result::Reactions reactions{};
    // Member id → end actions, members in model order.  A truss member has
    // N_i = −N, N_j = N and zero shears and moments.
    result::EndForcesMap end_forces{};
    // Member id → axial force, tension positive (−N_i for a frame member).
    result::AxialMap axial{};
    // Largest absolute equation residual divided by max(1, max |b|).
    double residual = 0.0;

    bool operator==(const DeterminateResult&) const = default;
};

// Reactions and member end actions by equilibrium alone.  `kind` "truss"
// gives the truss system (two equations per joint, one axial unknown per
// member, member loads and joint moments ignored); any other text the frame
// system.  Raises StaticsError (STATICS_MESSAGE) when the equations have no
// unique solution (and no prescribed moments allow an axially compatible
// choice), when that choice would move more than axial forces, or when
// `check` is on and the residual exceeds tol·max(1, max |b|).  Loads whose
// sums, moments or solution overflow raise core::OverflowError with
// result::TOO_LARGE.  A member end or joint id that the model lacks is a
// core::KeyError.
DeterminateResult solve_determinate(const model::structure::StructuralModel& model,
                                    std::string_view kind = "frame",
                                    const StaticsOptions& options = {});

// ---------------------------------------------------------------------------
// Axially compatible solution

// Member id → EA for every member, in model order: E·A (A taken as 1.0 when
// absent or zero) when every member has E and I greater than zero, else 1.0
// for every member.
core::OrderedMap<int, double> axial_rigidities(const model::structure::StructuralModel& model);

// ∫₀ᴸ g(x) dx, g(x) being the axial load applied between end i and x:
// ∫ qx(t)·(L − t) dt + Σ px·(L − a).
double _axial_load_integral(const LocalLoads& ll);

// Of all solutions x + Z·c of the system A (Z the null space beyond `rank`
// of its full singular value decomposition), the one that makes the axial
// complementary energy Σ ∫ N²/EA dx stationary.  StaticsError when a free
// state moves a shear, moment or "Mz" column by more than 1e-08.
Vector _axially_compatible(const model::structure::StructuralModel& model, const Matrix& A,
                           const Vector& x, Index rank, const std::vector<MemberColumn>& cols,
                           const std::vector<ReactionColumn>& reaction_cols,
                           const MemberLoadsMap& lls);

// ---------------------------------------------------------------------------
// Cantilever root action

// The action of a free cantilever member on its root joint: the resultant
// (Fx, Fy) in global axes of the member's own loads, the joint loads at
// `tip` and `tip_extra` (already carried to the tip), and their total moment
// Mz about `root`, counter-clockwise positive.  Joint loads at the root are
// not part of it.  Unknown member or joint ids are the model's
// core::KeyError.
std::array<double, 3> cantilever_root_action(const model::structure::StructuralModel& model,
                                             int member_id, int root, int tip,
                                             const std::array<double, 3>& tip_extra = {0.0, 0.0,
                                                                                        0.0});

}  // namespace solver::statics
