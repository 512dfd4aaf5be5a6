// The matrix analysis's solution paths: the dense reference path, the
// sparse path of large systems and the Cholesky solve of small ones, the
// choice among them, the reactions and the member results.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "solver/matrix_internal.hpp"

namespace solver::matrix::internal {

namespace {

// A mechanism does not always leave an exactly zero pivot: rounding leaves
// a tiny one, and the factorisation returns a finite answer that either
// fails its own equations (a load drives the mechanism) or drifts without
// bound along it (no load does).  Badly scaled stable structures (very
// short members beside long ones, axially stiffened members) can show
// similar symptoms in milder form, so a solution beyond either limit is
// judged by the stability test instead of by a threshold.
//   kResidualLimit: out-of-balance force of the reduced equations relative
//                   to the largest reduced load;
//   kGrowthLimit:   largest stiffness × largest displacement relative to the
//                   largest reduced load (a condition-number-like ratio).
constexpr double kResidualLimit = 1e-10;

// Reduced systems of at most this many unknowns may leave a doubtful
// stability verdict to the dense eigenvalue test, which takes well under
// half a second there (its decompositions cannot stop for a cancel); larger
// ones are settled by the sparse test alone.
constexpr Index DENSE_TEST_UP_TO = 400;
constexpr double kGrowthLimit = 1e12;

// The widest block of candidate directions that the sparse path's search
// for a mechanism that leaves some strain (below the stability test's
// kRigidLimit) takes: beyond it the eigenvalues below the limit are the
// smooth shapes of a very long chain, and a structure without a free
// motion counts as stable.
constexpr Index CANDIDATES_UP_TO = 24;

Matrix dense_constraints(const Assembled& s) {
    Matrix C = Matrix::Zero(static_cast<Index>(s.rows.size()), s.n_dof);
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        const ConstraintRow& row = s.rows[r];
        C(static_cast<Index>(r), row.a) = row.ca;
        if (row.b >= 0) C(static_cast<Index>(r), row.b) = row.cb;
    }
    return C;
}

SparseMatrix sparse_constraints(const Assembled& s) {
    std::vector<core::sparse::Triplet> t;
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        const ConstraintRow& row = s.rows[r];
        if (row.ca != 0.0) t.emplace_back(static_cast<Index>(r), row.a, row.ca);
        if (row.b >= 0 && row.cb != 0.0) t.emplace_back(static_cast<Index>(r), row.b, row.cb);
    }
    SparseMatrix C(static_cast<Index>(s.rows.size()), s.n_dof);
    C.setFromTriplets(t.begin(), t.end());
    return C;
}

// The member results from the solved displacement vector.
void member_results(const Assembled& s, const Vector& d, MatrixResult& result) {
    const Index per = s.per;
    result.displacements.reserve(result.displacements.size() + s.used.size());
    result.axial.reserve(result.axial.size() + s.members.size());
    result.end_forces.reserve(result.end_forces.size() + s.members.size());
    if (per != 2) result.end_rotations.reserve(result.end_rotations.size() + 2 * s.members.size());
    for (int id : s.used) {
        const Index k = s.index.at(id);
        result.displacements.insert_or_assign(
            id, result::JointDisplacement{d(per * k), d(per * k + 1), per == 3 ? d(3 * k + 2) : 0.0});
    }
    for (std::size_t e = 0; e < s.members.size(); ++e) {
        const MemberRecord& r = s.members[e];
        const std::vector<Index>& dofs = s.member_dofs[e];
        const int id = r.m->id();
        if (per == 2) {
            const double ui = d(dofs[0]), vi = d(dofs[1]), uj = d(dofs[2]), vj = d(dofs[3]);
            const double elong = -r.c * ui - r.s * vi + r.c * uj + r.s * vj;
            const double N = ((r.E * r.A) / r.L) * elong;
            result.axial.insert_or_assign(id, N);
            result.end_forces.insert_or_assign(id, result::EndForces{-N, 0.0, 0.0, N, 0.0, 0.0});
            continue;
        }
        Eigen::Matrix<double, 6, 1> dg;
        for (int p = 0; p < 6; ++p) dg(p) = d(dofs[static_cast<std::size_t>(p)]);
        const Eigen::Matrix<double, 6, 1> dl = transformation(r.c, r.s) * dg;
        const Eigen::Matrix<double, 6, 1> fl = frame_k(r.E, r.A, r.I, r.L) * dl - s.eq_local[e];
        result.end_forces.insert_or_assign(
            id, result::EndForces{fl(0), fl(1), fl(2), fl(3), fl(4), fl(5)});
        result.end_rotations.insert_or_assign(result::MemberEnd{id, "i"}, d(dofs[2]));
        result.end_rotations.insert_or_assign(result::MemberEnd{id, "j"}, d(dofs[5]));
        result.axial.insert_or_assign(id, -fl(0));
    }
}

// Multipliers and end actions of a finite solution can still overflow.
bool all_finite(const MatrixResult& result) {
    for (const auto& r : result.reactions)
        if (!std::isfinite(r.value)) return false;
    for (const auto& [id, ef] : result.end_forces) {
        for (std::string_view key : solver::result::EndForces::keys)
            if (!std::isfinite(ef.at(key))) return false;
    }
    return true;
}

void push_reaction(const StructuralModel& model, const ReactionDef& def, double value,
                   MatrixResult& result) {
    result::ReactionEntry entry{def.node, def.component, value, {}};
    if (def.component != "Rx" && def.component != "Ry" && def.component != "Mz") {
        const auto sup = model.support_at(def.node);
        entry.angle_deg = sup ? sup->angle_deg() : 90.0;
    }
    result.reactions.push_back(std::move(entry));
}

// Whether every constraint holds a single degree of freedom with the
// coefficient 1 (supports along the axes, locked rotations): the only
// constraints whose free space can come out of the decomposition as columns
// of ±1 and zeros.
bool axis_constraints(const Assembled& s) {
    for (const ConstraintRow& row : s.rows)
        if (row.ca != 1.0 || (row.b >= 0 && row.cb != 0.0)) return false;
    return true;
}

// Zᵀ·K·Z for the dense path.  Where every column of Z holds one entry +1 or
// −1 and zeros elsewhere (the free space of supports along the axes, which
// `axis` says may be so) and K is finite, each entry of the product is a
// single product with ±1, the very number the multiplication gives, and is
// read from K directly; any other basis is multiplied out.
Matrix reduced_dense(const Matrix& K, const Matrix& Z, bool axis) {
    const Index n = Z.cols();
    std::vector<Index> row(static_cast<std::size_t>(n));
    std::vector<double> sign(static_cast<std::size_t>(n));
    bool unit = axis && K.allFinite();
    for (Index c = 0; c < n && unit; ++c) {
        Index at = -1;
        for (Index r = 0; r < Z.rows(); ++r) {
            const double z = Z(r, c);
            if (z == 0.0) continue;
            if ((z != 1.0 && z != -1.0) || at >= 0) {
                unit = false;
                break;
            }
            at = r;
        }
        if (at < 0) unit = false;
        row[static_cast<std::size_t>(c)] = at;
        sign[static_cast<std::size_t>(c)] = unit ? Z(at, c) : 0.0;
    }
    if (!unit) return Z.transpose() * K * Z;
    Matrix Kr(n, n);
    for (Index j = 0; j < n; ++j) {
        const auto uj = static_cast<std::size_t>(j);
        for (Index i = 0; i < n; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            // (+ 0.0: a zero comes out +0, as the multiplication's sum.)
            Kr(i, j) = sign[ui] * (K(row[ui], row[uj]) * sign[uj]) + 0.0;
        }
    }
    return Kr;
}

// The residual Zᵀ·(P − K·Z·q) of the reduced equations, for their
// refinement, with K·d summed member by member from each member's own
// matrix rather than read from the assembled K: in compensated sums
// (`exact`) or in plain arithmetic (the cheap screen of
// core::linalg::refine).  Each entry of the assembled K rounds the sum of
// several members' entries, and in a long chain of short members those
// roundings are springs to the ground far stiffer than the chain's own
// bending: a solution refined against them would keep their error, and a
// screen that read them would not see it.  Each member's own matrix keeps
// a rigid translation free of force.
// The plain one works in each member's own axes (its end displacements
// turned into them, its local matrix, the forces turned back), which needs
// no matrix stored per member; the compensated one makes the members'
// global matrices at its first call.
template <class Basis>
core::linalg::Residual member_residual(const Assembled& s, const Basis& Z, bool exact) {
    auto made = std::make_shared<std::vector<double>>();
    return [&s, &Z, exact, made](const Vector& q) {
        const Vector d = Z * q;
        const int m = s.per == 2 ? 4 : 6;
        Vector out(s.n_dof);
        if (exact) {
            if (made->empty()) *made = member_blocks(s);
            const std::vector<double>& blocks = *made;
            std::vector<core::linalg::CompensatedSum> f;
            f.reserve(static_cast<std::size_t>(s.n_dof));
            for (Index i = 0; i < s.n_dof; ++i) f.emplace_back(s.P(i));
            for (std::size_t e = 0; e < s.member_dofs.size(); ++e) {
                const std::vector<Index>& dofs = s.member_dofs[e];
                const double* block = blocks.data() + e * static_cast<std::size_t>(m * m);
                for (int p = 0; p < m; ++p) {
                    core::linalg::CompensatedSum& fp = f[static_cast<std::size_t>(dofs[static_cast<std::size_t>(p)])];
                    for (int c = 0; c < m; ++c) fp.add_product(-block[p * m + c], d(dofs[static_cast<std::size_t>(c)]));
                }
            }
            for (Index i = 0; i < s.n_dof; ++i) out(i) = f[static_cast<std::size_t>(i)].value();
        } else {
            out = s.P;
            for (std::size_t e = 0; e < s.member_dofs.size(); ++e) {
                const std::vector<Index>& dofs = s.member_dofs[e];
                const MemberRecord& r = s.members[e];
                const auto at = [&dofs](int k) { return dofs[static_cast<std::size_t>(k)]; };
                if (s.per == 2) {
                    const double f = (r.E * r.A) / r.L *
                                     ((r.c * d(at(2)) + r.s * d(at(3))) - (r.c * d(at(0)) + r.s * d(at(1))));
                    out(at(0)) += r.c * f;
                    out(at(1)) += r.s * f;
                    out(at(2)) -= r.c * f;
                    out(at(3)) -= r.s * f;
                    continue;
                }
                double u[6];
                for (int end = 0; end < 6; end += 3) {
                    u[end] = r.c * d(at(end)) + r.s * d(at(end + 1));
                    u[end + 1] = -r.s * d(at(end)) + r.c * d(at(end + 1));
                    u[end + 2] = d(at(end + 2));
                }
                const Matrix6 kl = frame_k(r.E, r.A, r.I, r.L);
                double f[6];
                for (int p = 0; p < 6; ++p) {
                    double sum = 0.0;
                    for (int c = 0; c < 6; ++c) sum += kl(p, c) * u[c];
                    f[p] = sum;
                }
                for (int end = 0; end < 6; end += 3) {
                    out(at(end)) -= r.c * f[end] - r.s * f[end + 1];
                    out(at(end + 1)) -= r.s * f[end] + r.c * f[end + 1];
                    out(at(end + 2)) -= f[end + 2];
                }
            }
        }
        return Vector(Z.transpose() * out);
    };
}

// The reference path: dense matrices, the free space from a full SVD of C,
// the eigenvalue mechanism test, a partial-pivot LU and minimum-norm
// multipliers.
MatrixResult solve_dense(const StructuralModel& model, std::string_view kind,
                         const SolveOptions& options, Assembled& s, StabilityMemo* memo = nullptr) {
    const Matrix K(s.K);
    const Vector& P = s.P;
    const Matrix C = dense_constraints(s);
    const Index n_dof = s.n_dof;
    Matrix Z = null_space(C, n_dof);
    core::cancel::check();  // each dense step of a large model takes seconds
    const Matrix Kr = reduced_dense(K, Z, axis_constraints(s));
    core::cancel::check();

    MatrixResult result;
    result.ok = true;
    result.kind = std::string(kind);

    auto unstable = [&result]() {
        result.ok = false;
        result.message = std::string(UNSTABLE_MESSAGE);
    };

    // --- mechanism test --------------------------------------------------------
    if (Kr.size() > 0 && (options.check_only || options.unit_properties)) {
        const Matrix sym = (Kr + Kr.transpose()) / 2.0;
        if (stable_beyond_doubt(sym)) {
            if (options.check_only) return result;
        } else {
            decide_by_eigenvalues(sym, Z, s, motion_weights(model, s), result);
            if (!result.ok) return result;
        }
    }
    if (options.check_only) return result;

    // --- reduced solution ------------------------------------------------------
    // Stiffnesses or loads that overflowed leave nothing to solve.
    if (!K.allFinite() || !P.allFinite()) return refusal(std::string(result::TOO_LARGE), kind);
    // A failed solve is a mechanism, unless the structure is stable: then
    // the numbers overflowed on their way.
    const auto unstable_or_too_large = [&]() {
        if (!options.unit_properties && passes_stability_test(model, kind, options, memo)) {
            result.ok = false;
            result.message = std::string(result::TOO_LARGE);
        } else {
            unstable();
        }
    };
    const Vector Pr = Z.transpose() * P;
    Vector q(0);
    if (Kr.size() > 0) {
        try {
            la::Refined refined = la::solve_refined(Kr, Pr, member_residual(s, Z, true), member_residual(s, Z, false));
            if (!refined.settled) {
                if (!options.unit_properties && !passes_stability_test(model, kind, options, memo)) {
                    unstable();
                    return result;
                }
                return refusal(std::string(result::ILL_CONDITIONED), kind);
            }
            q = std::move(refined.x);
        } catch (const core::SingularMatrixError&) {
            unstable_or_too_large();
            return result;
        }
    }
    Vector d = Kr.size() > 0 ? Vector(Z * q) : Vector(Vector::Zero(n_dof));
    const Vector R = K * d - P;
    const double residual = Kr.size() > 0 ? max_abs(Vector(Z.transpose() * R)) : 0.0;
    if (!std::isfinite(residual) || !d.allFinite() || !R.allFinite()) {
        unstable_or_too_large();
        return result;
    }
    const double load = max_abs(Pr);
    const bool doubtful = residual > kResidualLimit * load ||
                          max_abs(Kr) * max_abs(q) > kGrowthLimit * load;
    if (Kr.size() > 0 && !options.unit_properties && doubtful) {
        if (!passes_stability_test(model, kind, options, memo)) {
            unstable();
            return result;
        }
    }
    result.residual = residual;

    // --- reactions: the multipliers of the constraints -------------------------
    if (!s.rows.empty()) {
        // Minimum-norm multipliers; singular values of Cᵀ at or below
        // ε·max(rows, cols)·σmax count as zero.
        const Matrix Ct = C.transpose();
        const double rcond = la::eps * static_cast<double>(std::max(Ct.rows(), Ct.cols()));
        const la::LstsqResult lam = la::lstsq(Ct, R, rcond);
        for (std::size_t r = 0; r < s.reaction_defs.size(); ++r)
            push_reaction(model, s.reaction_defs[r], lam.x(static_cast<Index>(r)), result);
    }

    member_results(s, d, result);
    if (!all_finite(result)) return refusal(std::string(result::TOO_LARGE), kind);
    result.system = MatrixSystem{std::move(s.K), std::move(s.P), std::move(s.labels), std::move(d),
                                 Z.sparseView(), sparse_constraints(s)};
    return result;
}

// Zᵀ·K·Z.  Where every column of Z is a unit vector whose one lies in a later
// row than the column before's (no inclined support), the product is the
// block of K at those rows and columns, entry for entry (each a single
// product with ones; stored entries of value zero stay stored, so the
// pattern is the product's too), and is taken out of K directly; any other
// basis is multiplied out.
SparseMatrix reduced_stiffness(const SparseMatrix& K, const SparseMatrix& Z) {
    std::vector<Index> column_of(static_cast<std::size_t>(K.rows()), -1);
    Index last_row = -1;
    for (Index c = 0; c < Z.outerSize(); ++c) {
        SparseMatrix::InnerIterator it(Z, c);
        if (!it || it.value() != 1.0 || it.row() <= last_row)
            return SparseMatrix(Z.transpose() * K * Z);
        last_row = it.row();
        if (++it) return SparseMatrix(Z.transpose() * K * Z);
        column_of[static_cast<std::size_t>(last_row)] = c;
    }
    const Index n = Z.cols();
    // (Nothing free: an empty system, which Eigen cannot compress.)
    if (n == 0) return SparseMatrix(0, 0);
    Eigen::VectorXi counts = Eigen::VectorXi::Zero(n);
    for (Index c = 0; c < K.outerSize(); ++c) {
        if (column_of[static_cast<std::size_t>(c)] < 0) continue;
        for (SparseMatrix::InnerIterator it(K, c); it; ++it)
            if (column_of[static_cast<std::size_t>(it.row())] >= 0)
                ++counts(column_of[static_cast<std::size_t>(c)]);
    }
    SparseMatrix Kr(n, n);
    Kr.reserve(counts);
    for (Index c = 0; c < K.outerSize(); ++c) {
        const Index rc = column_of[static_cast<std::size_t>(c)];
        if (rc < 0) continue;
        for (SparseMatrix::InnerIterator it(K, c); it; ++it) {
            const Index rr = column_of[static_cast<std::size_t>(it.row())];
            if (rr >= 0) Kr.insert(rr, rc) = it.value();
        }
    }
    Kr.makeCompressed();
    return Kr;
}

// The reactions, the multipliers of the constraints, joint by joint from
// the out-of-balance forces R = K·d − P of the solution on a sparse basis:
// there each joint's constraints stand apart from every other joint's, so
// these are the minimum-norm multipliers.
void push_joint_reactions(const StructuralModel& model, const Assembled& s, const SparseBasis& basis,
                          const Vector& R, MatrixResult& result) {
    std::vector<double> lambda(s.rows.size(), 0.0);
    const Index nj = static_cast<Index>(s.used.size());
    for (Index k = 0; k < nj; ++k) {
        const JointRows& jr = basis.joints[static_cast<std::size_t>(k)];
        const double Rx = R(s.per * k);
        const double Ry = R(s.per * k + 1);
        if (jr.dirs.size() == 1) {
            const auto [cx, cy] = jr.dirs[0];
            lambda[jr.rows[0]] = (cx * Rx + cy * Ry) / (cx * cx + cy * cy);
        } else if (jr.dirs.size() == 2) {
            const auto [c1, s1] = jr.dirs[0];
            const auto [c2, s2] = jr.dirs[1];
            const double det = c1 * s2 - s1 * c2;
            lambda[jr.rows[0]] = (Rx * s2 - c2 * Ry) / det;
            lambda[jr.rows[1]] = (c1 * Ry - s1 * Rx) / det;
        }
        if (const auto r = basis.rot[static_cast<std::size_t>(k)])
            lambda[static_cast<std::size_t>(*r)] = R(3 * k + 2);
    }
    for (std::size_t r = 0; r < s.reaction_defs.size(); ++r)
        push_reaction(model, s.reaction_defs[r], lambda[r], result);
}

// Zᵀ·K·Z as a dense matrix for the stability test of a small system: the
// block of K where Z selects rows of K, else from the few entries of each
// column of Z (one or two for a joint's basis): K·Z column by column (K is
// symmetric: its column is its row), then Zᵀ·(K·Z).  The sums may round
// otherwise than the sparse product's; the test that reads it only ever
// finds a structure stable with a margin far above that rounding, and every
// other answer is the reference path's.
Matrix reduced_stiffness_dense(const SparseMatrix& K, const SparseMatrix& Z) {
    const Index n = Z.cols();
    // A basis that selects rows of K: the block of K itself.
    std::vector<Index> column_of(static_cast<std::size_t>(K.rows()), -1);
    bool selects = true;
    Index last_row = -1;
    for (Index c = 0; c < n && selects; ++c) {
        SparseMatrix::InnerIterator it(Z, c);
        if (!it || it.value() != 1.0 || it.row() <= last_row) {
            selects = false;
            break;
        }
        last_row = it.row();
        column_of[static_cast<std::size_t>(last_row)] = c;
        if (++it) selects = false;
    }
    if (selects) {
        Matrix Kr = Matrix::Zero(n, n);
        for (Index c = 0; c < K.outerSize(); ++c) {
            const Index rc = column_of[static_cast<std::size_t>(c)];
            if (rc < 0) continue;
            for (SparseMatrix::InnerIterator it(K, c); it; ++it) {
                const Index rr = column_of[static_cast<std::size_t>(it.row())];
                if (rr >= 0) Kr(rr, rc) = it.value();
            }
        }
        return Kr;
    }
    Matrix KZ = Matrix::Zero(K.rows(), n);
    for (Index c = 0; c < n; ++c) {
        for (SparseMatrix::InnerIterator z(Z, c); z; ++z)
            for (SparseMatrix::InnerIterator k(K, z.row()); k; ++k)
                KZ(k.row(), c) += z.value() * k.value();
    }
    Matrix Kr = Matrix::Zero(n, n);
    for (Index i = 0; i < n; ++i) {
        for (SparseMatrix::InnerIterator z(Z, i); z; ++z)
            for (Index j = 0; j < n; ++j) Kr(i, j) += z.value() * KZ(z.row(), j);
    }
    return Kr;
}

// The sparse path: Zᵀ·K·Z as a sparse matrix, an L·D·Lᵀ factorisation with a
// fill-reducing ordering, and the multipliers joint by joint.  It answers
// only where its answer is the reference's: any doubt about stability is
// decided by the eigenvalue test, and a reduced system that the sparse
// factorisation cannot settle goes to the dense path.
MatrixResult solve_sparse(const StructuralModel& model, std::string_view kind,
                          const SolveOptions& options, Assembled& s, SparseBasis& basis,
                          StabilityMemo* memo = nullptr) {
    const SparseMatrix& Z = basis.Z;
    core::cancel::check();
    const SparseMatrix Kr = reduced_stiffness(s.K, Z);
    core::cancel::check();

    MatrixResult result;
    result.ok = true;
    result.kind = std::string(kind);
    auto unstable = [&result]() {
        result.ok = false;
        result.message = std::string(UNSTABLE_MESSAGE);
    };

    // --- mechanism test ----------------------------------------------------
    // Stable for certain when every eigenvalue exceeds a shift ten times the
    // eigenvalue test's limit (1e-10 of the largest eigenvalue) taken on the
    // Gershgorin bound, itself at least the largest eigenvalue: a margin of
    // ten or more, far above the factorisation's rounding (about n·ε of the
    // largest).  For the stability test alone (check_only), failing that,
    // twice the limit taken on a closer bound of the largest eigenvalue
    // (core::sparse::eigenvalue_bound) is still a margin far above that
    // rounding and above the eigenvalue test's own (some n·ε of the
    // largest): a structure released until it hangs from one support has
    // its smallest eigenvalue within ten times the limit.  (A solve keeps the
    // wider band: with so small an eigenvalue its numbers are the reference
    // path's.)  Anything else is decided, with its modes, by the eigenvalue
    // test.
    //
    // A system too large for the dense test within a moment is settled here
    // whatever its eigenvalues: the largest eigenvalue is bracketed closely
    // (core::sparse::largest_eigenvalue), and the structure is stable when
    // every eigenvalue exceeds the limit taken on the bracket's lower end, the
    // largest Ritz value (with so close a bracket the two ends give one
    // verdict but for eigenvalues within a thousandth of the limit, inside
    // the rounding of any eigenvalue test).  Otherwise the members and
    // constraints decide: a sparse elimination (free_motions, which costs
    // about what the factorisation does) finds the motions that strain no
    // member, each a mechanism mode; without one, the eigenvectors below the
    // limit are found by subspace iteration (core::sparse::modes_below, a
    // block of at most CANDIDATES_UP_TO) and those that strain the members
    // by little enough (rigid_part) are the mechanism modes.  A long chain
    // of short members has eigenvalues below the limit although nothing
    // moves, and none of them passes.
    if (Kr.rows() > 0 && (options.check_only || options.unit_properties)) {
        const bool dense_fits = Kr.rows() <= DENSE_TEST_UP_TO;
        const double bound = core::sparse::gershgorin_bound(Kr);
        if (!(bound > 0.0) || !std::isfinite(bound)) {
            if (dense_fits || !std::isfinite(bound)) return solve_dense(model, kind, options, s, memo);
        }
        if (!(bound > 0.0) || !core::sparse::positive_definite_above(Kr, 1e-9 * bound)) {
            if (dense_fits && !options.check_only) return solve_dense(model, kind, options, s, memo);
            if (dense_fits) {
                const double closer = core::sparse::eigenvalue_bound(Kr);
                if (!(closer < bound) || !core::sparse::positive_definite_above(Kr, 2e-10 * closer))
                    return solve_dense(model, kind, options, s, memo);
            } else {
                const core::sparse::EigenvalueBracket top = core::sparse::largest_eigenvalue(Kr);
                const double limit = 1e-10 * std::max(top.lower, 1e-30);
                if (!core::sparse::positive_definite_above(Kr, limit)) {
                    // Eigenvalues below the limit: a mechanism only where the
                    // weighted measure finds one too.
                    const Matrix free = free_motions(s);
                    const MotionWeights w = motion_weights(model, s);
                    Matrix modes = rigid_part(s, w, free);
                    if (free.cols() == 0) {
                        if (const std::optional<core::sparse::LowModes> low =
                                core::sparse::modes_below(Kr, limit, CANDIDATES_UP_TO))
                            modes = rigid_part(s, w, Matrix(Z * low->vectors));
                    }
                    if (modes.cols() > 0 || free.cols() > 0) {
                        for (Index k = 0; k < modes.cols(); ++k)
                            result.mechanism_modes.push_back(mechanism_mode(Vector(modes.col(k)), s.labels));
                        unstable();
                        return result;
                    }
                }
            }
        }
    }
    if (options.check_only) return result;

    // --- reduced solution ----------------------------------------------------
    // Overflowed stiffnesses or loads: the reference path gives its refusal.
    if (!s.K.coeffs().allFinite() || !s.P.allFinite())
        return solve_dense(model, kind, options, s, memo);
    const Vector Pr = Z.transpose() * s.P;
    std::optional<core::linalg::Refined> refined = core::sparse::solve_spd_refined(Kr, Pr, member_residual(s, Z, true), member_residual(s, Z, false));
    core::cancel::check();
    // A solution that refinement cannot settle is no answer: refused, unless
    // the structure turns out to be a mechanism.
    if (refined && !refined->settled) {
        if (!options.unit_properties && !passes_stability_test(model, kind, options, memo)) {
            unstable();
            return result;
        }
        return refusal(std::string(result::ILL_CONDITIONED), kind);
    }
    const std::optional<Vector> q = refined ? std::optional<Vector>(std::move(refined->x)) : std::nullopt;
    Vector d;
    Vector R;
    double residual = 0.0;
    bool settled = q.has_value();
    if (settled) {
        d = Z * *q;
        R = s.K * d - s.P;
        residual = Kr.rows() > 0 ? max_abs(Vector(Z.transpose() * R)) : 0.0;
        settled = std::isfinite(residual);
    }
    if (!settled) {
        // A zero or non-positive pivot, or a non-finite answer: a mechanism
        // when the eigenvalue test says so, else a system for the dense path.
        if (!options.unit_properties && !passes_stability_test(model, kind, options, memo)) {
            unstable();
            return result;
        }
        return solve_dense(model, kind, options, s, memo);
    }
    const double load = max_abs(Pr);
    const bool doubtful = residual > kResidualLimit * load ||
                          core::sparse::max_abs(Kr) * max_abs(*q) > kGrowthLimit * load;
    if (Kr.rows() > 0 && !options.unit_properties && doubtful) {
        if (!passes_stability_test(model, kind, options, memo)) {
            unstable();
            return result;
        }
    }
    result.residual = residual;

    // --- reactions: the multipliers, joint by joint --------------------------
    push_joint_reactions(model, s, basis, R, result);

    core::cancel::check();
    member_results(s, d, result);
    core::cancel::check();
    if (!all_finite(result)) return refusal(std::string(result::TOO_LARGE), kind);
    result.system = MatrixSystem{std::move(s.K), std::move(s.P), std::move(s.labels), std::move(d),
                                 std::move(basis.Z), sparse_constraints(s)};
    core::cancel::check();
    return result;
}

// The solve of a small system on a free space that needs no decomposition
// (sparse_basis): Zᵀ·K·Z dense, factorised by Cholesky, and the multipliers
// joint by joint, as the sparse path takes them.  A solution beyond the
// residual or growth limits stands, as on the reference path, only when the
// stability test finds the structure stable.  A factorisation that cannot go
// on, a structure that test does not find stable, or results that do not
// stay finite leave the whole solve to the reference path, whose rules then
// decide as they always did.  Its numbers are the reference path's but for
// rounding.
std::optional<MatrixResult> solve_small(const StructuralModel& model, std::string_view kind,
                                        const SolveOptions& options, Assembled& s, SparseBasis& basis,
                                        StabilityMemo* memo = nullptr) {
    if (!s.K.coeffs().allFinite() || !s.P.allFinite()) return std::nullopt;
    const SparseMatrix& Z = basis.Z;
    if (Z.cols() == 0) return std::nullopt;
    const Matrix Kr = reduced_stiffness_dense(s.K, Z);
    const Vector Pr = Z.transpose() * s.P;
    std::optional<la::Refined> refined = la::solve_spd_refined(Kr, Pr, member_residual(s, Z, true), member_residual(s, Z, false));
    if (!refined || !refined->settled) return std::nullopt;
    const std::optional<Vector> q = std::move(refined->x);
    Vector d = Z * *q;
    const Vector R = s.K * d - s.P;
    const double residual = max_abs(Vector(Z.transpose() * R));
    if (!std::isfinite(residual) || !d.allFinite() || !R.allFinite()) return std::nullopt;
    const double load = max_abs(Pr);
    const bool doubtful = residual > kResidualLimit * load || max_abs(Kr) * max_abs(*q) > kGrowthLimit * load;
    if (doubtful && !passes_stability_test(model, kind, options, memo)) return std::nullopt;

    MatrixResult result;
    result.ok = true;
    result.kind = std::string(kind);
    result.residual = residual;
    push_joint_reactions(model, s, basis, R, result);
    member_results(s, d, result);
    if (!all_finite(result)) return std::nullopt;
    result.system = MatrixSystem{std::move(s.K), std::move(s.P), std::move(s.labels), std::move(d),
                                 std::move(basis.Z), sparse_constraints(s)};
    return result;
}

}  // namespace

// The analysis of the assembled model `s` (constraints and all).
MatrixResult solve_assembled(const StructuralModel& model, std::string_view kind, const SolveOptions& options,
                             Assembled& s, StabilityMemo* memo) {
    const Index n_dof = s.n_dof;
    // Small systems (every classroom model) take the dense reference path:
    // the sparse machinery only pays off on large ones.
    if (!options.dense && n_dof > options.dense_up_to) {
        if (std::optional<SparseBasis> basis = sparse_basis(s))
            return solve_sparse(model, kind, options, s, *basis, memo);
    }
    // A small system's solve on a free space that needs no decomposition,
    // where its Cholesky factorisation settles it.
    if (!options.dense && n_dof <= options.dense_up_to && !options.check_only && !options.unit_properties) {
        if (std::optional<SparseBasis> basis = sparse_basis(s)) {
            if (std::optional<MatrixResult> small = solve_small(model, kind, options, s, *basis, memo)) return std::move(*small);
        }
    }
    // The stability test of a small system whose free space needs no
    // decomposition: stable beyond doubt on that basis is stable on the
    // reference path's too (the reduced stiffness on another orthonormal
    // basis of the same space has the same eigenvalues, and its Gershgorin
    // bound is at least the largest of them on every basis), so only a
    // doubtful system takes the SVD basis, which also gives the modes.
    if (options.check_only && !options.dense) {
        if (const std::optional<SparseBasis> basis = sparse_basis(s)) {
            const Matrix Kr = reduced_stiffness_dense(s.K, basis->Z);
            if (Kr.size() > 0 && stable_beyond_doubt((Kr + Kr.transpose()) / 2.0)) {
                MatrixResult result;
                result.ok = true;
                result.kind = std::string(kind);
                return result;
            }
        }
    }
    return solve_dense(model, kind, options, s, memo);
}

}  // namespace solver::matrix::internal
