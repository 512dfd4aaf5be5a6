// Sparse symmetric systems for the large stiffness analyses, beside the dense
// rules of core/linalg.hpp, and (at the end) the elimination of rectangular
// sparse matrices column by column: which columns are independent, and a
// sparse LU solve of large equilibrium systems.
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

#include <memory>
#include <optional>
#include <vector>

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

// solve_spd's solution refined by core::linalg::refine, each correction by
// the same factorisation: the residual by `residual` when given (see
// core::linalg::solve_spd_refined), else of A's lower triangle (read as the
// symmetric matrix) in compensated sums; the screen likewise `screen`, else
// that residual in plain arithmetic.  Nullopt where solve_spd gives
// nothing.  A system that needs no refinement keeps solve_spd's answer to
// the last bit.
std::optional<core::linalg::Refined> solve_spd_refined(const SparseMatrix& A, const Vector& b,
                                                       const core::linalg::Residual& residual = {},
                                                       const core::linalg::Residual& screen = {});

// Whether every pivot of the L·D·Lᵀ factorisation of A − shift·I is finite
// and positive.  An empty A counts as positive definite.
bool positive_definite_above(const SparseMatrix& A, double shift);

// Largest absolute row sum of A: an upper bound of every |eigenvalue|.
// 0 for an empty matrix.
double gershgorin_bound(const SparseMatrix& A);

// Largest absolute entry; 0 for a matrix without entries.
double max_abs(const SparseMatrix& A);

// An upper bound of every eigenvalue of the symmetric A (only its lower
// triangle read by the factorisation; the products read all of it), closer
// than Gershgorin's: the Rayleigh quotient ρ after thirty power steps from a
// fixed pseudo-random start, raised by 2 %, when (1.02·ρ)·I − A is positive definite by
// the factorisation of `positive_definite_above` (every eigenvalue below it,
// by the law of inertia); otherwise the Gershgorin bound.  0 for an empty
// matrix.
double eigenvalue_bound(const SparseMatrix& A);

// Where the largest eigenvalue of the symmetric A lies: `lower` is the
// largest Ritz value of sixty Lanczos steps (full reorthogonalisation, from
// a fixed pseudo-random start), never above the largest eigenvalue; `upper`
// the first of (1 + 1e-6)·lower, (1 + 1e-3)·lower and (1 + 1e-1)·lower for
// which upper·I − A is positive definite by the factorisation of
// `positive_definite_above`, else the Gershgorin bound.  Both 0 for an
// empty or zero matrix.
struct EigenvalueBracket {
    double lower = 0.0;
    double upper = 0.0;
};
EigenvalueBracket largest_eigenvalue(const SparseMatrix& A);

// Orthonormal vectors spanning the eigenvectors of the symmetric positive
// semi-definite A (all of it read) whose eigenvalues lie below `limit`
// (limit > 0), in ascending order of their Ritz values, by subspace
// iteration with the factorisation of A + limit·I: the eigenvalues below
// the limit become the largest of its inverse.  Each column comes with its
// Ritz value.  Absent when A + limit·I is not positive definite by the
// factorisation, the iteration does not settle, or it would need a block
// wider than `max_width` columns (no bound when 0); each iteration begins
// with core::cancel::check().
struct LowModes {
    Matrix vectors;  // n × k
    Vector values;   // k, ascending
};
std::optional<LowModes> modes_below(const SparseMatrix& A, double limit, Index max_width = 0);

// ---------------------------------------------------------------------------
// Independent columns

// Which columns of a (rectangular) A are linearly independent of the
// columns taken before them, the columns taken in the order `order` (column
// numbers of A, each at most once; columns not listed take no part): a
// left-looking sparse LU with partial pivoting over the rows, one pass.
// The pivots taken so far are eliminated from each column, and the largest
// magnitude left in the rows not yet pivoted, relative to the column's own
// largest entry, decides:
//   * at most `tol`: the column depends on those before it (no pivot is
//     taken, and it changes nothing after it);
//   * otherwise it is independent and its largest entry becomes a pivot
//     (the lowest row among equal magnitudes).
// A column whose remainder lies in (tol, doubt] is counted in `doubtful`:
// its verdict could turn on the rounding of the elimination, and a caller
// that must be sure settles it otherwise.  The number of independent
// columns is the rank that this rule finds.
struct ColumnChoice {
    std::vector<bool> independent;  // per column of A; false for a column not in `order`
    Index rank = 0;                 // independent columns
    Index doubtful = 0;             // verdicts inside the band (tol, doubt]
};
ColumnChoice independent_columns(const SparseMatrix& A, const std::vector<Index>& order,
                                 double tol, double doubt);

// The same elimination, and for each column that it finds dependent the
// combination of the independent columns that it equals, as a vector x over
// A's columns with A·x ≈ 0: 1 at the dependent column, minus the
// coefficients at the independent ones (the pivot rows solved exactly).
// One vector per dependent column of `order`, in that order.
struct ColumnDependences {
    ColumnChoice choice;
    std::vector<Vector> null_vectors;
};
ColumnDependences column_dependences(const SparseMatrix& A, const std::vector<Index>& order, double tol,
                                     double doubt);

// The same elimination as a solver, for A with at least as many rows as
// columns: the columns in the fill-reducing order of COLAMD, every one of
// them a pivot.  `factor` is absent when some column's remainder is at
// most `doubt` times its largest entry (the columns may depend on each
// other: the caller settles the system by the dense rules), when A has
// fewer rows than columns or an entry is not finite.  `solve` gives the x
// with A·x = b in the pivot rows (the other rows are not read: a caller
// with more rows than columns checks them), absent when x is not finite.
// A factor may be solved from several threads at once.
//
//       if (const auto lu = core::sparse::SparseLu::factor(A, 1e-7)) x = lu->solve(b);
class SparseLu {
public:
    static std::optional<SparseLu> factor(const SparseMatrix& A, double doubt);
    std::optional<Vector> solve(const Vector& b) const;

private:
    struct Factor;
    explicit SparseLu(std::shared_ptr<const Factor> f);
    std::shared_ptr<const Factor> f_;
};

}  // namespace core::sparse
