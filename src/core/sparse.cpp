#include "core/sparse.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

namespace core::sparse {

namespace {

using Ldlt = Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>>;

bool pivots_positive(const Ldlt& f) {
    if (f.info() != Eigen::Success) return false;
    const Vector D = f.vectorD();
    for (Index k = 0; k < D.size(); ++k) {
        if (!std::isfinite(D(k)) || !(D(k) > 0.0)) return false;
    }
    return true;
}

}  // namespace

std::optional<Vector> solve_spd(const SparseMatrix& A, const Vector& b) {
    if (A.rows() == 0) return Vector(0);
    Ldlt f(A);
    if (!pivots_positive(f)) return std::nullopt;
    Vector x = f.solve(b);
    if (f.info() != Eigen::Success || !x.allFinite()) return std::nullopt;
    return x;
}

bool positive_definite_above(const SparseMatrix& A, double shift) {
    if (A.rows() == 0) return true;
    SparseMatrix S(A.rows(), A.cols());
    S.setIdentity();
    S = A - shift * S;
    const Ldlt f(S);
    return pivots_positive(f);
}

double gershgorin_bound(const SparseMatrix& A) {
    if (A.rows() == 0) return 0.0;
    Vector sums = Vector::Zero(A.rows());
    for (Index c = 0; c < A.outerSize(); ++c)
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) sums(it.row()) += std::abs(it.value());
    return sums.maxCoeff();
}

double max_abs(const SparseMatrix& A) {
    double m = 0.0;
    for (Index c = 0; c < A.outerSize(); ++c)
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) m = std::max(m, std::abs(it.value()));
    return m;
}

}  // namespace core::sparse
