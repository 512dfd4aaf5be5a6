#include "core/sparse.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

namespace core::sparse {

namespace {

using Permutation = Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int>;

// The fill-reducing ordering of the last factorised pattern.  The
// approximate minimum degree ordering depends on nothing but the pattern of
// the lower triangle (explicit zeros included), so a matrix with the very
// same pattern (the stiffness of the same model with other member values,
// or shifted on its diagonal) gets the very same ordering, and with it the
// very same factorisation, whether the ordering is found again or taken
// from here.  The classification's stability test and the analysis's solve
// of one model factorise such matrices one after the other, possibly on
// different threads: the entry is immutable and replaced under a lock.
struct KnownOrdering {
    std::vector<int> starts;  // per column, where its lower entries begin in rows
    std::vector<int> rows;    // row numbers of the lower entries, column by column
    Permutation inverse;      // the ordering as the factorisation keeps it
};

std::mutex known_mutex;
std::shared_ptr<const KnownOrdering> known;

// The ordering the next factorisation on this thread takes instead of
// finding one; null: find one.
thread_local const Permutation* preset = nullptr;

// Eigen's ordering interface: the preset ordering when there is one, the
// approximate minimum degree ordering otherwise.
struct KnownOrAmdOrdering {
    using PermutationType = Permutation;
    template <typename MatrixType>
    void operator()(const MatrixType& C, PermutationType& perm) const {
        if (preset != nullptr) {
            perm = *preset;
        } else {
            Eigen::AMDOrdering<int>()(C, perm);
        }
    }
};

using Ldlt = Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower, KnownOrAmdOrdering>;

// The pattern of A's lower triangle (A compressed, column major).
std::pair<std::vector<int>, std::vector<int>> lower_pattern(const SparseMatrix& A) {
    std::vector<int> starts;
    std::vector<int> rows;
    starts.reserve(static_cast<std::size_t>(A.outerSize()) + 1);
    rows.reserve(static_cast<std::size_t>(A.nonZeros()));
    for (Index c = 0; c < A.outerSize(); ++c) {
        starts.push_back(static_cast<int>(rows.size()));
        for (SparseMatrix::InnerIterator it(A, c); it; ++it)
            if (it.row() >= c) rows.push_back(static_cast<int>(it.row()));
    }
    starts.push_back(static_cast<int>(rows.size()));
    return {std::move(starts), std::move(rows)};
}

// L·D·Lᵀ of A + offset·I (only A's lower triangle read; the offset is added
// to each pivot as its elimination starts, which needs every diagonal entry
// of A stored), with the known ordering when A has its pattern; otherwise
// the ordering found is kept for the next one.
std::unique_ptr<Ldlt> factorise(const SparseMatrix& A, double offset = 0.0) {
    auto [starts, rows] = lower_pattern(A);
    std::shared_ptr<const KnownOrdering> entry;
    {
        const std::lock_guard<std::mutex> lock(known_mutex);
        entry = known;
    }
    const bool reuse = entry && entry->starts == starts && entry->rows == rows;
    auto f = std::make_unique<Ldlt>();
    if (offset != 0.0) f->setShift(offset);
    preset = reuse ? &entry->inverse : nullptr;
    try {
        f->compute(A);
    } catch (...) {
        preset = nullptr;
        throw;
    }
    preset = nullptr;
    if (!reuse && f->permutationPinv().size() == A.rows()) {
        auto fresh = std::make_shared<const KnownOrdering>(
            KnownOrdering{std::move(starts), std::move(rows), f->permutationPinv()});
        const std::lock_guard<std::mutex> lock(known_mutex);
        known = std::move(fresh);
    }
    return f;
}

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
    const std::unique_ptr<Ldlt> f = factorise(A);
    if (!pivots_positive(*f)) return std::nullopt;
    Vector x = f->solve(b);
    if (f->info() != Eigen::Success || !x.allFinite()) return std::nullopt;
    return x;
}

bool positive_definite_above(const SparseMatrix& A, double shift) {
    if (A.rows() == 0) return true;
    // With every diagonal entry stored, A's own factorisation with its
    // pivots shifted by −shift is that of A − shift·I operation for
    // operation (each pivot starts as a(k,k) − shift, the sparse difference's
    // entry, and the rest is untouched) and needs no copy of A; otherwise
    // the difference is formed.
    bool diagonal_stored = A.rows() == A.cols();
    for (Index c = 0; diagonal_stored && c < A.outerSize(); ++c) {
        diagonal_stored = false;
        for (SparseMatrix::InnerIterator it(A, c); it; ++it) {
            if (it.row() == c) {
                diagonal_stored = true;
                break;
            }
        }
    }
    if (diagonal_stored) return pivots_positive(*factorise(A, -shift));
    SparseMatrix I(A.rows(), A.cols());
    I.setIdentity();
    const SparseMatrix S = A - shift * I;
    return pivots_positive(*factorise(S));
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
