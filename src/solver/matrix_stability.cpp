// The matrix analysis's stability test: the eigenvalue test of the reduced
// stiffness, the kinematic confirmation of its zero-energy directions and
// the mechanism modes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "solver/matrix_internal.hpp"

namespace solver::matrix::internal {

// A mode from its displacement vector over every DOF: divided by its peak
// magnitude (1 when it is zero), entries of at most 1e-9 of the peak left
// out.
MechanismMode mechanism_mode(const Vector& full, const std::vector<std::string>& labels) {
    double peak = max_abs(full);
    if (peak == 0.0) peak = 1.0;
    MechanismMode mode;
    for (Index q = 0; q < full.size(); ++q) {
        if (std::abs(full(q)) > 1e-09 * peak)
            mode.insert_or_assign(labels[static_cast<std::size_t>(q)], full(q) / peak);
    }
    return mode;
}

// Whether every eigenvalue of the symmetric A exceeds 1e-9 of its
// Gershgorin bound (itself at least the largest eigenvalue), by a Cholesky
// factorisation of A shifted by that much: ten times the eigenvalue test's
// limit, far above the factorisation's rounding, so the test can only find
// it stable (the sparse path's first test, dense).
bool stable_beyond_doubt(const Matrix& A) {
    const double bound = A.cwiseAbs().rowwise().sum().maxCoeff();
    if (!(bound > 0.0) || !std::isfinite(bound)) return false;
    const Matrix shifted = A - (1e-9 * bound) * Matrix::Identity(A.rows(), A.cols());
    const Eigen::LLT<Matrix> llt(shifted);
    return llt.info() == Eigen::Success && llt.matrixLLT().diagonal().allFinite();
}

// ---------------------------------------------------------------------------
// Kinematic confirmation of zero-energy directions
//
// With unit properties the eigenvalue test compares the smallest eigenvalue
// of the reduced stiffness with the largest, and a long chain of short
// members (a beam drawn as hundreds of segments) brings a stable structure's
// smallest bending eigenvalue under that limit although nothing can move:
// the largest eigenvalue grows with the cube of the number of members and
// the smallest falls with its first power.  So a candidate direction is
// judged again by the deformations it gives the members, each weighted by
// its share of the structure, against the motion's own size weighted
// likewise: the measure of a continuous structure, which does not change
// when a member is divided.  A direction whose measure stays within
// kRigidLimit is a mechanism (a real one has none at all; a support whose
// reaction passes within some thousandths of a radian of where it would
// hold nothing, or a panel almost flat, has a small one); a smooth bending
// shape of a beam has one of order one however many members draw it.

// Weighted deformation, relative to the weighted size of the motion, at or
// below which a direction counts as a mechanism.
constexpr double kRigidLimit = 1e-3;

namespace {

// Whether DOF q is a joint translation (every other DOF is a rotation).
bool translation_dof(const Assembled& s, Index q) {
    return q < s.per * static_cast<Index>(s.used.size()) && q % s.per < 2;
}

}  // namespace

MotionWeights motion_weights(const StructuralModel& model, const Assembled& s) {
    MotionWeights w;
    double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
    for (const int id : s.used) {
        const auto& n = model.node(id);
        lo_x = std::min(lo_x, n.x());
        hi_x = std::max(hi_x, n.x());
        lo_y = std::min(lo_y, n.y());
        hi_y = std::max(hi_y, n.y());
    }
    double length = std::hypot(hi_x - lo_x, hi_y - lo_y);
    for (const MemberRecord& r : s.members) length = std::max(length, r.L);
    if (!std::isfinite(length) || !(length > 0.0)) length = 1.0;
    w.length = length;
    Vector share = Vector::Zero(s.n_dof);
    const Index joint_dofs = s.per * static_cast<Index>(s.used.size());
    for (std::size_t e = 0; e < s.members.size(); ++e) {
        const MemberRecord& r = s.members[e];
        const std::vector<Index>& d = s.member_dofs[e];
        const double half = 0.5 * r.L / length;
        const Index a = d[0] / s.per, b = (s.per == 3 ? d[3] : d[2]) / s.per;
        for (Index q = 0; q < s.per; ++q) {
            share(s.per * a + q) += half;
            share(s.per * b + q) += half;
        }
        if (s.per == 3) {
            for (const Index theta : {d[2], d[5]})
                if (theta >= joint_dofs) share(theta) += half;
        }
        w.strain.push_back(std::sqrt(r.L / length));
        w.bending.push_back(std::sqrt(length / r.L));
    }
    w.dof = share.cwiseSqrt();
    for (Index q = 0; q < s.n_dof; ++q) {
        // (A joint rotation no member reaches: a locked or a driven one.)
        if (!(w.dof(q) > 0.0)) w.dof(q) = 1.0;
        if (translation_dof(s, q)) w.dof(q) /= length;
    }
    return w;
}

namespace {

// The member deformations that the members' stiffness resists, weighted,
// one row per deformation: each member's strain (where E·A > 0) and, in a
// frame, its two end rotations less its chord rotation (where E·I > 0).
// `emit(row, dof, coefficient)` receives the coefficients of each row.
template <typename Emit>
Index member_deformation_rows(const Assembled& s, const MotionWeights& w, const Emit& emit) {
    Index row = 0;
    for (std::size_t e = 0; e < s.members.size(); ++e) {
        const MemberRecord& r = s.members[e];
        const std::vector<Index>& d = s.member_dofs[e];
        const bool frame = s.per == 3;
        const Index ui = d[0], vi = d[1];
        const Index uj = frame ? d[3] : d[2];
        const Index vj = frame ? d[4] : d[3];
        if (r.E * r.A > 0.0) {
            const double f = w.strain[e] / r.L;
            emit(row, ui, -r.c * f);
            emit(row, vi, -r.s * f);
            emit(row, uj, r.c * f);
            emit(row, vj, r.s * f);
            ++row;
        }
        if (frame && r.E * r.I > 0.0) {
            const double g = w.bending[e];
            const double f = g / r.L;
            for (const Index theta : {d[2], d[5]}) {
                emit(row, theta, g);
                emit(row, ui, -r.s * f);
                emit(row, vi, r.c * f);
                emit(row, uj, r.s * f);
                emit(row, vj, -r.c * f);
                ++row;
            }
        }
    }
    return row;
}

}  // namespace

// The part of the span of V's columns (displacements over every DOF) whose
// weighted member deformations stay within kRigidLimit of its weighted
// size: V itself when all of it does, else an orthonormal basis of that
// part, most nearly rigid first (no column when none of it does).
Matrix rigid_part(const Assembled& s, const MotionWeights& w, const Matrix& V) {
    const Index k = V.cols();
    if (k == 0) return V;
    Matrix G = Matrix::Zero(member_deformation_rows(s, w, [](Index, Index, double) {}), k);
    member_deformation_rows(s, w, [&](Index row, Index dof, double c) { G.row(row) += c * V.row(dof); });
    if (G.rows() == 0) return V;
    const Matrix scaled = w.dof.asDiagonal() * V;
    // With scaled = Q·R, a combination V·x has the size |R·x|: the rigid
    // directions are the small singular directions of G·R⁻¹.
    const Eigen::HouseholderQR<Matrix> qr(scaled);
    const Matrix R = qr.matrixQR().topRows(k).triangularView<Eigen::Upper>();
    if (!R.diagonal().allFinite() || (R.diagonal().array() == 0.0).any()) return V;
    // (At least k rows, zeros added where there are fewer, so that the thin
    // decomposition has every right singular vector.)
    Matrix M = Matrix::Zero(std::max(G.rows(), k), k);
    M.topRows(G.rows()) = R.triangularView<Eigen::Upper>().solve<Eigen::OnTheRight>(G);
    if (!M.allFinite()) return V;
    const la::Svd svd = la::svd(M, false);
    std::vector<Index> rigid;
    for (Index q = k - 1; q >= 0; --q)
        if (svd.s(q) <= kRigidLimit) rigid.push_back(q);
    if (static_cast<Index>(rigid.size()) == k) return V;
    if (rigid.empty()) return Matrix(V.rows(), 0);
    Matrix Y(k, static_cast<Index>(rigid.size()));
    for (std::size_t c = 0; c < rigid.size(); ++c) Y.col(static_cast<Index>(c)) = svd.Vt.row(rigid[c]).transpose();
    const Matrix X = R.triangularView<Eigen::Upper>().solve(Y);
    const Matrix D = V * X;
    // An orthonormal basis of the same directions, in the same order.
    const Eigen::HouseholderQR<Matrix> basis(D);
    return basis.householderQ() * Matrix::Identity(D.rows(), D.cols());
}

// The motions that strain no member and break no constraint, by the
// left-looking elimination of core::sparse over the DOFs in order: the
// member deformation rows (each times its member's length, so that no entry
// carries the length's reciprocal) and the constraint rows.  Each dependent
// column gives one; an orthonormal basis of them (none for a structure
// without a free motion).
Matrix free_motions(const Assembled& s) {
    MotionWeights unit;
    for (const MemberRecord& r : s.members) {
        unit.strain.push_back(r.L);
        unit.bending.push_back(r.L);
    }
    std::vector<core::sparse::Triplet> entries;
    Index row = member_deformation_rows(s, unit, [&](Index r, Index dof, double c) {
        if (c != 0.0) entries.emplace_back(r, dof, c);
    });
    for (const ConstraintRow& c : s.rows) {
        if (c.ca != 0.0) entries.emplace_back(row, c.a, c.ca);
        if (c.b >= 0 && c.cb != 0.0) entries.emplace_back(row, c.b, c.cb);
        ++row;
    }
    SparseMatrix A(row, s.n_dof);
    A.setFromTriplets(entries.begin(), entries.end());
    A.makeCompressed();
    std::vector<Index> order(static_cast<std::size_t>(s.n_dof));
    for (Index q = 0; q < s.n_dof; ++q) order[static_cast<std::size_t>(q)] = q;
    const core::sparse::ColumnDependences dep = core::sparse::column_dependences(A, order, 1e-9, 1e-9);
    Matrix free(s.n_dof, static_cast<Index>(dep.null_vectors.size()));
    for (std::size_t k = 0; k < dep.null_vectors.size(); ++k) free.col(static_cast<Index>(k)) = dep.null_vectors[k];
    if (free.cols() == 0) return free;
    const Eigen::HouseholderQR<Matrix> qr(free);
    return qr.householderQ() * Matrix::Identity(free.rows(), free.cols());
}

// The eigenvalue test of the symmetric reduced stiffness A on the basis Z:
// the eigenvalues below 1e-10 of the largest magnitude (at least 1e-30) are
// the candidate zero-energy directions, and those of their directions that
// move every member as a rigid body (rigid_part) are mechanisms; with any,
// `result` becomes the mechanism with their modes (the eigenvectors, formed
// only then, or a basis of their rigid part where only part is rigid).
void decide_by_eigenvalues(const Matrix& A, const Matrix& Z, const Assembled& s, const MotionWeights& w,
                           MatrixResult& result) {
    const Vector values = la::eigvalsh(A);
    const double lam = std::max(max_abs(values), 1e-30);
    std::vector<Index> zero;
    for (Index k = 0; k < values.size(); ++k)
        if (values(k) < 1e-10 * lam) zero.push_back(k);
    if (zero.empty()) return;
    const la::Eigh eig = la::eigh(A);
    Matrix V(Z.rows(), static_cast<Index>(zero.size()));
    for (std::size_t c = 0; c < zero.size(); ++c) V.col(static_cast<Index>(c)) = Z * eig.vectors.col(zero[c]);
    const Matrix modes = rigid_part(s, w, V);
    if (modes.cols() == 0) return;
    for (Index k = 0; k < modes.cols(); ++k) result.mechanism_modes.push_back(mechanism_mode(modes.col(k), s.labels));
    result.ok = false;
    result.message = std::string(UNSTABLE_MESSAGE);
}

namespace {

SolveOptions check_options(const SolveOptions& options) {
    // Stability does not depend on the stiffnesses: decide with unit
    // properties and the eigenvalue test (the same constraints, locks and
    // joint couples; no axial stiffening).
    SolveOptions check;
    check.unit_properties = true;
    check.check_only = true;
    check.extra_nodal = options.extra_nodal;
    check.include_member_loads = options.include_member_loads;
    check.dense = options.dense;
    check.dense_up_to = options.dense_up_to;
    return check;
}

}  // namespace

// Whether the stability test finds the model stable, asked once per memo.
bool passes_stability_test(const StructuralModel& model, std::string_view kind, const SolveOptions& options,
                           StabilityMemo* memo) {
    if (memo && memo->stable) return *memo->stable;
    const bool stable = solve(model, kind, check_options(options)).ok;
    if (memo) memo->stable = stable;
    return stable;
}

}  // namespace solver::matrix::internal
