// Sparse symmetric systems for the large stiffness analyses, beside the dense
// rules of core/linalg.hpp.
//
// A stiffness matrix is factorised as L·D·Lᵀ with a fill-reducing (AMD)
// ordering.  Both helpers answer only when the factorisation is beyond
// doubt; every other case comes back as "no answer" (nullopt / false), and
// the caller then takes the dense path with its eigenvalue rules, so a
// mechanism is never called stable here:
//   * `solve_spd` solves A·x = b when every pivot of D is finite and
//     positive and the solution is finite;
//   * `positive_definite_above(A, shift)` is true only when every pivot of
//     the factorisation of A − shift·I is finite and positive, that is when
//     (by the law of inertia) every eigenvalue of A exceeds `shift`.
//
//       const auto x = core::sparse::solve_spd(Kr, Pr);
//       if (!x) /* decide with the dense eigenvalue test */;
//
// The fill-reducing ordering, the elimination tree and the column counts
// depend only on the pattern of the lower triangle; those of the last
// pattern factorised are kept (shared by all threads, immutable once made)
// and taken again for a matrix of the same pattern, such as the stability
// test's and the solve's matrices of one model, without changing any
// factor.  A large factorisation eliminates disjoint subtrees of the
// elimination tree on several threads, with the very numbers of the
// one-thread elimination.
//
// Systems of very many unknowns are first factorised by CHOLMOD's
// supernodal Cholesky (its symbolic factor likewise made once per pattern
// and shared); only its success counts (every pivot positive, every entry
// finite), anything else is decided by the L·D·Lᵀ above.  Its solution is
// refined once, so it differs from the L·D·Lᵀ one by no more than the
// latter's own rounding.
#pragma once

#include <optional>

#include <Eigen/SparseCore>

#include "core/linalg.hpp"

namespace core::sparse {

using SparseMatrix = Eigen::SparseMatrix<double>;
using Triplet = Eigen::Triplet<double>;
using core::linalg::Index;
using core::linalg::Matrix;
using core::linalg::Vector;

// Solution of the symmetric system A·x = b (A square, only its lower
// triangle read), or nullopt when a pivot is zero, negative or not finite,
// or the solution is not finite.  An empty A gives an empty vector.
std::optional<Vector> solve_spd(const SparseMatrix& A, const Vector& b);

// Whether every pivot of the L·D·Lᵀ factorisation of A − shift·I is finite
// and positive.  An empty A counts as positive definite.
bool positive_definite_above(const SparseMatrix& A, double shift);

// Largest absolute row sum of A: an upper bound of every |eigenvalue|.
// 0 for an empty matrix.
double gershgorin_bound(const SparseMatrix& A);

// Largest absolute entry; 0 for a matrix without entries.
double max_abs(const SparseMatrix& A);

}  // namespace core::sparse
