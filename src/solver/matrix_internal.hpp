// What the matrix analysis's sources share (for matrix*.cpp alone): the
// model as assembled, its constraints and free space, and the entry points
// of its families:
//   * matrix.cpp: the member matrices, the support directions and the
//     analysis's entry points (`solve`, `solve_pair`, `is_stable`);
//   * matrix_assembly.cpp: the degrees of freedom, the stiffness, the loads,
//     the support constraints and the free space they leave;
//   * matrix_stability.cpp: the stability test (the eigenvalue test, its
//     kinematic confirmation and the mechanism modes);
//   * matrix_solve.cpp: the solution paths (dense reference, sparse, small)
//     and the choice among them, the reactions and the member results.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/linalg.hpp"
#include "core/sparse.hpp"
#include "model/structure.hpp"
#include "solver/matrix.hpp"

namespace solver::matrix::internal {

namespace la = core::linalg;
using model::structure::Member;
using model::structure::StructuralModel;
using model::structure::Support;

// The effective properties of one member.
struct MemberRecord {
    const Member* m;
    double L, c, s, E, A, I;
};

inline double pick(const std::optional<double>& own, bool unit, double fallback) {
    if (!unit && own.has_value() && *own != 0.0) return *own;
    return fallback;
}

inline double max_abs(const Matrix& M) { return M.size() == 0 ? 0.0 : M.cwiseAbs().maxCoeff(); }
inline double max_abs(const Vector& v) { return v.size() == 0 ? 0.0 : v.cwiseAbs().maxCoeff(); }

// A result that holds only the refusal `message`.
MatrixResult refusal(std::string message, std::string_view kind);

// One support constraint C·d = 0 as a row of at most two entries: `ca` at
// DOF `a`, and `cb` at DOF `b` when b ≥ 0 (the two translations of an
// inclined component).
struct ConstraintRow {
    Index a = 0;
    double ca = 0.0;
    Index b = -1;
    double cb = 0.0;
};

struct ReactionDef {
    int node;
    std::string component;
};

// Everything the analysis has assembled before it works in the free space.
struct Assembled {
    Index n_dof = 0;
    Index per = 3;
    std::vector<int> used;
    std::unordered_map<int, Index> index;
    std::vector<std::string> labels;
    std::vector<MemberRecord> members;
    std::vector<std::vector<Index>> member_dofs;
    std::vector<Eigen::Matrix<double, 6, 1>> eq_local;
    SparseMatrix K;
    Vector P;
    std::vector<ConstraintRow> rows;
    std::vector<ReactionDef> reaction_defs;  // one per support row (the locks follow)
};

// The support constraints of one joint's translations, as directions (cx, cy)
// with their row numbers.
struct JointRows {
    std::vector<std::pair<double, double>> dirs;
    std::vector<std::size_t> rows;
};

// The free space as a sparse orthonormal basis, when the constraints allow
// one without a decomposition: every constraint a unit row or an inclined
// component at one joint, at most one constraint per rotation and at most
// two independent ones per joint's translations.  Then each column of Z is a
// unit vector (a DOF the constraints leave alone) or, at a joint with one
// inclined component, the unit direction along the support.  Any other
// constraint set gives nullopt (the dense null-space path).
struct SparseBasis {
    SparseMatrix Z;
    std::vector<JointRows> joints;           // per joint
    std::vector<std::optional<Index>> rot;   // row of the rotation constraint
};

// The weights of the kinematic measure of a direction (see
// matrix_stability.cpp).  `length` (ℓ) puts translations beside
// rotations: the diagonal of the joints' extent, at least the longest
// member.  Per DOF, the square root of its share of the structure (half the
// length of each member at a joint, over ℓ; half its own member's for a
// released end's rotation), over ℓ again for a translation; per member, the
// square root of L/ℓ for its strain and of ℓ/L for its end rotations less
// the chord's (the member's strain and curvature energy in units of ℓ).
struct MotionWeights {
    double length = 1.0;
    Vector dof;
    std::vector<double> strain;
    std::vector<double> bending;
};

// The verdict of the stability test (`solve` under check_options) once it
// has been asked for: it reads neither stiffnesses nor loads, so two
// analyses that differ only in their members' properties share it.
struct StabilityMemo {
    std::optional<bool> stable{};
};

// ---------------------------------------------------------------------------
// Assembly (matrix_assembly.cpp)

// The model's degrees of freedom, stiffness, loads and constraints into `s`,
// or the refusal of a model without members or with a zero-length member.
std::optional<MatrixResult> assemble(const StructuralModel& model, std::string_view kind,
                                     const SolveOptions& options, Assembled& s);
// The members' global stiffness matrices, m × m each, in member order.
std::vector<double> member_blocks(const Assembled& s);
// The global stiffness of the members' records at their DOFs.
SparseMatrix member_stiffness(const Assembled& s);
// The constraints that hold still the joint rotations nothing stiffens.
void add_rotation_locks(const StructuralModel& model, Assembled& s, const std::function<void()>& ensure_loads);
// The free space as a sparse orthonormal basis, where the constraints allow.
std::optional<SparseBasis> sparse_basis(const Assembled& s);

// ---------------------------------------------------------------------------
// The stability test (matrix_stability.cpp)

// A mode from its displacement vector over every DOF.
MechanismMode mechanism_mode(const Vector& full, const std::vector<std::string>& labels);
// Whether every eigenvalue of the symmetric A is clearly above the test's limit.
bool stable_beyond_doubt(const Matrix& A);
// The weights of the kinematic measure of the model as assembled.
MotionWeights motion_weights(const StructuralModel& model, const Assembled& s);
// The part of the span of V's columns that moves every member as a rigid body.
Matrix rigid_part(const Assembled& s, const MotionWeights& w, const Matrix& V);
// The motions that strain no member and break no constraint.
Matrix free_motions(const Assembled& s);
// The eigenvalue test of the reduced stiffness A on the basis Z.
void decide_by_eigenvalues(const Matrix& A, const Matrix& Z, const Assembled& s, const MotionWeights& w,
                           MatrixResult& result);
// Whether the stability test finds the model stable, asked once per memo.
bool passes_stability_test(const StructuralModel& model, std::string_view kind, const SolveOptions& options,
                           StabilityMemo* memo);

// ---------------------------------------------------------------------------
// The solution (matrix_solve.cpp)

// The analysis of the assembled model `s` (constraints and all).
MatrixResult solve_assembled(const StructuralModel& model, std::string_view kind, const SolveOptions& options,
                             Assembled& s, StabilityMemo* memo = nullptr);

}  // namespace solver::matrix::internal
