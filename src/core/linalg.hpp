// Dense linear algebra for the solvers, over Eigen.
//
// Every rule that decides a result (rank thresholds, cut-offs for small
// singular values, what counts as a singular system) is written out here and
// applied explicitly: Eigen's own defaults differ (its SVD rank uses the
// smaller dimension and keeps values equal to the threshold, its LU never
// reports a singular matrix) and are never relied on.
//
// Empty matrices (no rows or no columns) are handled before Eigen sees them
// and give the mathematically sensible answer documented per function.
//
// Errors:
//   core::ValueError           wrong shapes, or a decomposition that cannot
//                              run (an input holding NaN or infinity);
//   core::SingularMatrixError  a square solve or inverse of a singular
//                              matrix; its text is "Singular matrix".
// SingularMatrixError is a kind of ValueError, and only its text contains
// the word "matrix": callers that turn a failed solve into a message for the
// student look for that word.
#pragma once

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <optional>
#include <vector>

namespace core::linalg {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;
using Index = Eigen::Index;

// Machine epsilon of a double, 2^-52.
inline constexpr double eps = 0x1p-52;

// ---------------------------------------------------------------------------
// Singular values and rank

// Singular values of A, in descending order (min(rows, cols) of them; none
// for an empty matrix).  Throws ValueError for non-finite entries.
Vector singular_values(const Matrix& A);

// Singular value decomposition A = U · diag(s) · Vt, s descending.
//   full = true:  U is rows × rows and Vt is cols × cols (every right
//                 singular vector, also when rows < cols);
//   full = false: U is rows × k and Vt is k × cols, k = min(rows, cols).
// The rows of Vt beyond k (full only) span the null space directions that
// the row count leaves free.  An empty A gives identity factors (full) or
// empty ones, and no singular values.  Signs, and the basis inside a repeated
// singular value, are whatever the decomposition yields.
struct Svd {
    Matrix U;
    Vector s;
    Matrix Vt;
};
Svd svd(const Matrix& A, bool full = true);

// Numerical rank: the number of singular values strictly greater than tol.
// Without tol, tol = σmax · max(rows, cols) · 2^-52 (σmax the largest
// singular value).  An empty matrix has rank 0, and so has a zero matrix.
Index matrix_rank(const Matrix& A, std::optional<double> tol = std::nullopt);

// Orthonormal basis (as columns) of {x : C·x = 0}, x of length n.
//   - C without entries (no rows or no columns, or n = 0): the n × n
//     identity.
//   - otherwise C must have n columns.  Full SVD C = U·Σ·Vt; threshold =
//     tol · max(1, σmax); rank = number of σ strictly above it; the result is
//     the rows rank … n−1 of Vt, transposed (n × (n − rank)), in the order of
//     the decomposition (descending σ, then the directions beyond the row
//     count).  The tolerance is relative when σmax > 1 and absolute below.
Matrix null_space(const Matrix& C, Index n, double tol = 1e-10);

// Whether the column spaces of A and B are the same subspace (for comparing
// bases chosen differently inside a repeated mode).  Each matrix's rank is
// taken by matrix_rank's default rule; the spaces are equal when both ranks
// agree and the sine of the largest principal angle between them is at most
// tol.  Matrices with different row counts are never equal.
bool span_equal(const Matrix& A, const Matrix& B, double tol = 1e-9);

// ---------------------------------------------------------------------------
// Least squares

// Minimum-norm least-squares solution of A·x ≈ b by the SVD.
// Cut-off: singular values not greater than rcond · σmax count as zero.
//   rcond not given: rcond = 2^-52 · max(rows, cols);
//   rcond < 0:       rcond = 2^-52 (machine precision).
// With no singular value above the cut-off (zero or empty A) x is zero.
struct LstsqResult {
    Vector x;                // length cols
    // Squared 2-norm of the residual A·x − b; empty unless rank = cols and
    // rows > cols (the only case where it is not implied to be zero or
    // ambiguous).
    Vector residuals;
    Index rank = 0;          // singular values above the cut-off
    Vector singular_values;  // all of them, descending
    // Orthonormal basis of the null space of A that this cut-off implies:
    // the right singular vectors rank … cols−1 of the full decomposition, as
    // columns (cols × (cols − rank)); consistent with `rank` by construction.
    Matrix null_basis;
};
LstsqResult lstsq(const Matrix& A, const Vector& b,
                  std::optional<double> rcond = std::nullopt);

// The same for several right-hand sides, the columns of B; `residuals` then
// holds one squared norm per column.
struct LstsqMultiResult {
    Matrix x;  // cols × B.cols()
    Vector residuals;
    Index rank = 0;
    Vector singular_values;
    Matrix null_basis;
};
LstsqMultiResult lstsq_multi(const Matrix& A, const Matrix& B,
                             std::optional<double> rcond = std::nullopt);

// The minimum-norm least-squares solution of lstsq(A, b, rcond) for a
// square A that has full rank beyond doubt under that cut-off, without the
// SVD: A is factorised by LU with partial pivoting and σmin bounded from
// below, first in O(n²) from the factors (their inverses' norms through
// their comparison matrices, less the factorisation's backward error), and
// where that bound is too loose by X = A⁻¹ formed and checked by its
// residual R = I − X·A (‖R‖_F ≤ 1/2), which bounds
// σmin ≥ (1 − ‖R‖_F) / ‖X‖_F; σmax ≤ ‖A‖_F.  The rank is full beyond
// doubt when σmin so bounded exceeds 2^20 · max(rcond, 2^-52 · n) times
// σmax so bounded (far beyond the rounding of both decompositions); x then
// comes from the LU factors.  Anything else (rank deficient, near singular,
// a cut-off the bound cannot clear, an empty or non-square A, non-finite
// entries) gives nothing and is left to lstsq, so the rank answers are
// lstsq's: wherever this gives x, lstsq's rank is the column count and its
// x differs only by rounding.
std::optional<Vector> solve_if_clearly_regular(const Matrix& A, const Vector& b, double rcond);

// ---------------------------------------------------------------------------
// Square systems

// Solution of A·x = b for square A by LU factorisation with partial pivoting.
// Throws SingularMatrixError("Singular matrix") when a pivot of the
// factorisation is exactly zero or when the solution is not finite (an
// overflowing or NaN answer is never returned as a success).  Throws
// ValueError when A is not square or b does not have A's row count.  A 0 × 0
// system has the empty solution.
Vector solve(const Matrix& A, const Vector& b);

// Solution of the symmetric positive definite system A·x = b (A square,
// only its lower triangle read) by a Cholesky factorisation, or nullopt when
// it cannot answer beyond doubt: a pivot that is zero, negative or not
// finite, or a solution that is not finite.  It never decides that A is
// singular: a caller given nothing takes its general path (solve, or the
// SVD), whose rules decide.  ValueError for the shapes as solve; a 0 × 0
// system has the empty solution.
std::optional<Vector> solve_spd(const Matrix& A, const Vector& b);

// ---------------------------------------------------------------------------
// Iterative refinement

// A solution improved by refinement, and what the refinement found.
//   settled: the corrections converged; `error` is then at most
//            REFINED_TRUST and the answer stands;
//   error:   the estimate of x's relative forward error, the size of the
//            last correction over the size of x, both measured in the
//            scaled unknowns (see `refine`).
struct Refined {
    Vector x;
    bool settled = false;
    double error = 0.0;
    int steps = 0;  // corrections applied
};

// Largest relative forward error estimate with which a refined solution
// stands.
inline constexpr double REFINED_TRUST = 1e-9;

// Iterative refinement of x for a system A·x = b: `residual(x)` gives
// b − A·x (computed in extended precision, so that it is exact to the
// rounding of its result), `correct(r)` solves A·dx = r with the
// factorisation that gave x (nothing when that solve fails).  Sizes are
// max |wᵢ·vᵢ| with the weights w = √diag(A) of the symmetric scaling
// D⁻¹·A·D⁻¹ (units of energy: a rotation and a translation are compared as
// the work they do), so the estimate is one measure across unknowns of
// every kind.
//   * The first correction at most 2^-40 of x: x is returned unchanged
//     (settled), with the rounding of its own factorisation: a system
//     that needs no refinement keeps its answer to the last bit.
//   * Otherwise corrections are applied while each is at most half the one
//     before and above 2^-52 of x, up to 30 of them; the last one's size
//     is the estimate, and the answer is settled when it is at most
//     REFINED_TRUST.
// A correction that does not shrink (the system too ill-conditioned for
// its factorisation) ends the refinement unsettled, without it.
// `screen`, when given, is a cheaper residual (in plain arithmetic) tried
// first: a correction from it of at most 2^-30 of x (an error some six
// orders of magnitude below any printed digit) leaves x unchanged (settled)
// without any extended-precision residual.  Its rounding (about ε·|A|·|x|)
// gives a correction of the size of the factorisation's own error where the
// system is ill-conditioned, so only answers that need no refinement pass.
// With `apply_screened` the screen's correction is added to such an answer
// (one plain refinement step) rather than left out.
using Residual = std::function<Vector(const Vector&)>;
Refined refine(Vector x, const Vector& weights, const Residual& residual,
               const std::function<std::optional<Vector>(const Vector&)>& correct, const Residual& screen = {},
               bool apply_screened = false);

// A sum of products kept to about twice the precision of a double (the
// compensated dot product of Ogita, Rump and Oishi): each product split
// exactly into its rounded value and error by a fused multiply-add, each
// addition's rounding error recovered exactly and gathered apart.  The
// result is as accurate as if summed in twice the precision and rounded
// once.
class CompensatedSum {
public:
    explicit CompensatedSum(double start = 0.0) : s_(start) {}
    void add(double a) {
        const double t = s_ + a;
        const double z = t - s_;
        c_ += (s_ - (t - z)) + (a - z);
        s_ = t;
    }
    void add_product(double a, double b) {
        const double p = a * b;
        c_ += std::fma(a, b, -p);
        add(p);
    }
    double value() const { return s_ + c_; }

private:
    double s_ = 0.0;
    double c_ = 0.0;
};

// b − A·x, each entry's sum of products a CompensatedSum, rounded once.
Vector residual_extended(const Matrix& A, const Vector& x, const Vector& b);

// √|A(i,i)| per row: the weights of `refine` (1 where the diagonal is zero).
Vector diagonal_weights(const Matrix& A);

// solve_spd with refinement: the Cholesky solution refined, the residual
// by `residual` when given (a caller that holds the system in a form more
// exact than its assembled matrix, such as a sum of member matrices, gives
// that form's b − A·x), else read from A's lower triangle, as the
// factorisation reads it, by residual_extended; the screen of `refine` is
// `screen` when given, else b − A·x in plain arithmetic.  Nullopt where
// solve_spd gives nothing.
std::optional<Refined> solve_spd_refined(const Matrix& A, const Vector& b, const Residual& residual = {},
                                         const Residual& screen = {});

// solve with refinement by its LU factors (the residual as above, from all
// of A); the same errors as solve.
Refined solve_refined(const Matrix& A, const Vector& b, const Residual& residual = {},
                      const Residual& screen = {});

// The same for the 2 × 2 system [a00 a01; a10 a11]·x = (b0, b1) without a
// matrix on the heap: the same factorisation, step for step, so x is solve's
// to the last bit, and the same "Singular matrix" rule.  A joint's pair of
// equilibrium equations is solved, and its printed figures checked, this
// way many times over in one worked solution.
std::array<double, 2> solve_2x2(double a00, double a01, double a10, double a11, double b0, double b1);

// The same for several right-hand sides, the columns of B.
Matrix solve_multi(const Matrix& A, const Matrix& B);

// Inverse of square A by LU with partial pivoting; the same singular rule and
// errors as solve.  The inverse of a 0 × 0 matrix is 0 × 0.
Matrix inv(const Matrix& A);

// Determinant of square A from its LU factorisation (0 for an exactly
// singular matrix, no error); 1 for a 0 × 0 matrix.  ValueError when A is not
// square.
double det(const Matrix& A);

// ---------------------------------------------------------------------------
// Eigenproblems and polynomial roots

// Eigen-decomposition of a symmetric matrix, read from its lower triangle:
// eigenvalues in ascending order and orthonormal eigenvectors as the columns
// of `vectors` (column k belongs to values[k]).  ValueError when A is not
// square, holds non-finite entries or the iteration does not converge.  A
// 0 × 0 matrix gives empty results.
struct Eigh {
    Vector values;
    Matrix vectors;
};
Eigh eigh(const Matrix& A);

// The eigenvalues alone, the very numbers of eigh(A).values (the same
// reduction and iteration, without forming the eigenvectors: several times
// quicker); the same errors.
Vector eigvalsh(const Matrix& A);

// All complex roots of the polynomial c[0]·x^N + c[1]·x^(N−1) + … + c[N]
// (coefficients from the highest power down), as the eigenvalues of its
// balanced companion matrix.  Leading zero coefficients are dropped; each
// trailing zero coefficient gives an exact root 0.  A constant or all-zero
// polynomial has no roots.  The roots come in no particular order.
// ValueError for non-finite coefficients or a failed iteration.
std::vector<std::complex<double>> roots(const std::vector<double>& coeffs);

}  // namespace core::linalg
