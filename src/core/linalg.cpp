#include "core/linalg.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace core::linalg {

namespace {

const char* const kSingular = "Singular matrix";

std::string dims(const Matrix& A) {
    return num::integer(A.rows()) + " x " + num::integer(A.cols());
}

// The SVD cannot run on NaN or infinity (Eigen flags it as invalid input and
// leaves the factors undefined); refuse it up front with the usual text.
void require_finite_for_svd(const Matrix& A) {
    if (!A.allFinite()) throw ValueError("SVD did not converge");
}

void require_square(const Matrix& A) {
    if (A.rows() != A.cols())
        throw ValueError("Last 2 dimensions of the array must be square (got " + dims(A) + ")");
}

// Number of leading entries of the descending sequence s strictly above cut.
Index count_above(const Vector& s, double cut) {
    Index r = 0;
    while (r < s.size() && s[r] > cut) ++r;
    return r;
}

// Shared part of lstsq and lstsq_multi.  B holds the right-hand sides as
// columns; the caller has checked that it has A.rows() rows.
LstsqMultiResult least_squares(const Matrix& A, const Matrix& B, std::optional<double> rcond) {
    const Index m = A.rows();
    const Index n = A.cols();
    LstsqMultiResult out;
    out.x = Matrix::Zero(n, B.cols());
    out.rank = 0;
    if (m == 0 || n == 0) {
        out.singular_values = Vector(0);
        out.null_basis = Matrix::Identity(n, n);
    } else {
        require_finite_for_svd(A);
        if (!B.allFinite()) throw ValueError("SVD did not converge");
        double r;
        if (!rcond)
            r = eps * static_cast<double>(std::max(m, n));
        else if (*rcond < 0.0)
            r = eps;
        else
            r = *rcond;
        Eigen::JacobiSVD<Matrix> dec(A, Eigen::ComputeThinU | Eigen::ComputeFullV);
        if (dec.info() != Eigen::Success) throw ValueError("SVD did not converge");
        const Vector& s = dec.singularValues();
        out.singular_values = s;
        const double cut = r * s[0];
        out.rank = count_above(s, cut);
        const Index k = out.rank;
        if (k > 0) {
            // x = Σ_{i<k} v_i (u_iᵀ B) / σ_i
            Matrix c = dec.matrixU().leftCols(k).transpose() * B;
            for (Index i = 0; i < k; ++i) c.row(i) /= s[i];
            out.x = dec.matrixV().leftCols(k) * c;
        }
        out.null_basis = dec.matrixV().rightCols(n - k);
    }
    if (out.rank == n && m > n) {
        out.residuals = (A * out.x - B).colwise().squaredNorm().transpose();
    } else {
        out.residuals = Vector(0);
    }
    return out;
}

// LU with partial pivoting, refusing an exactly zero pivot.
Eigen::PartialPivLU<Matrix> factor_square(const Matrix& A) {
    Eigen::PartialPivLU<Matrix> lu(A);
    const auto d = lu.matrixLU().diagonal();
    for (Index i = 0; i < d.size(); ++i)
        if (d[i] == 0.0) throw SingularMatrixError(kSingular);
    return lu;
}

// Parlett–Reinsch balancing by powers of two (exact): scales rows and
// columns so that their norms are comparable, which keeps the eigenvalues of
// badly scaled companion matrices accurate.
void balance(Matrix& a) {
    const double radix = 2.0;
    const double sqrdx = radix * radix;
    const Index n = a.rows();
    bool done = false;
    while (!done) {
        done = true;
        for (Index i = 0; i < n; ++i) {
            double r = 0.0;
            double c = 0.0;
            for (Index j = 0; j < n; ++j) {
                if (j == i) continue;
                c += std::abs(a(j, i));
                r += std::abs(a(i, j));
            }
            if (c == 0.0 || r == 0.0) continue;
            double g = r / radix;
            double f = 1.0;
            const double sum = c + r;
            while (c < g) {
                f *= radix;
                c *= sqrdx;
            }
            g = r * radix;
            while (c > g) {
                f /= radix;
                c /= sqrdx;
            }
            if ((c + r) / f < 0.95 * sum) {
                done = false;
                a.row(i) /= f;
                a.col(i) *= f;
            }
        }
    }
}

}  // namespace

Vector singular_values(const Matrix& A) {
    if (A.rows() == 0 || A.cols() == 0) return Vector(0);
    require_finite_for_svd(A);
    Eigen::JacobiSVD<Matrix> dec(A);
    if (dec.info() != Eigen::Success) throw ValueError("SVD did not converge");
    return dec.singularValues();
}

Svd svd(const Matrix& A, bool full) {
    const Index m = A.rows();
    const Index n = A.cols();
    Svd out;
    if (m == 0 || n == 0) {
        out.s = Vector(0);
        if (full) {
            out.U = Matrix::Identity(m, m);
            out.Vt = Matrix::Identity(n, n);
        } else {
            out.U = Matrix(m, 0);
            out.Vt = Matrix(0, n);
        }
        return out;
    }
    require_finite_for_svd(A);
    const unsigned options = full ? (Eigen::ComputeFullU | Eigen::ComputeFullV)
                                  : (Eigen::ComputeThinU | Eigen::ComputeThinV);
    Eigen::JacobiSVD<Matrix> dec(A, options);
    if (dec.info() != Eigen::Success) throw ValueError("SVD did not converge");
    out.U = dec.matrixU();
    out.s = dec.singularValues();
    out.Vt = dec.matrixV().transpose();
    return out;
}

Index matrix_rank(const Matrix& A, std::optional<double> tol) {
    const Vector s = singular_values(A);
    if (s.size() == 0) return 0;
    const double t = tol ? *tol
                         : s[0] * static_cast<double>(std::max(A.rows(), A.cols())) * eps;
    return count_above(s, t);
}

Matrix null_space(const Matrix& C, Index n, double tol) {
    if (n < 0) throw ValueError("null_space: negative column count");
    // No entries at all (no rows, no columns, or n = 0): every variable is free.
    if (C.size() == 0 || n == 0) return Matrix::Identity(n, n);
    if (C.cols() != n)
        throw ValueError("null_space: constraints have " + num::integer(C.cols()) +
                         " columns, expected " + num::integer(n));
    require_finite_for_svd(C);
    Eigen::JacobiSVD<Matrix> dec(C, Eigen::ComputeFullV);
    if (dec.info() != Eigen::Success) throw ValueError("SVD did not converge");
    const Vector& s = dec.singularValues();
    const double threshold = tol * std::max(1.0, s[0]);
    const Index rank = count_above(s, threshold);
    return dec.matrixV().rightCols(n - rank);
}

bool span_equal(const Matrix& A, const Matrix& B, double tol) {
    if (A.rows() != B.rows()) return false;
    auto basis = [](const Matrix& M) -> Matrix {
        if (M.rows() == 0 || M.cols() == 0) return Matrix(M.rows(), 0);
        const Svd d = svd(M, false);
        const double t = d.s[0] * static_cast<double>(std::max(M.rows(), M.cols())) * eps;
        return d.U.leftCols(count_above(d.s, t));
    };
    const Matrix QA = basis(A);
    const Matrix QB = basis(B);
    if (QA.cols() != QB.cols()) return false;
    if (QA.cols() == 0) return true;
    // The part of B's basis outside A's span; its largest singular value is
    // the sine of the largest principal angle between the two spaces.
    const Matrix outside = QB - QA * (QA.transpose() * QB);
    const Vector s = singular_values(outside);
    return s.size() == 0 || s[0] <= tol;
}

LstsqResult lstsq(const Matrix& A, const Vector& b, std::optional<double> rcond) {
    if (b.size() != A.rows())
        throw ValueError("Incompatible dimensions: " + dims(A) + " system with " +
                         num::integer(b.size()) + " right-hand-side entries");
    LstsqMultiResult r = least_squares(A, b, rcond);
    LstsqResult out;
    out.x = r.x.col(0);
    out.residuals = std::move(r.residuals);
    out.rank = r.rank;
    out.singular_values = std::move(r.singular_values);
    out.null_basis = std::move(r.null_basis);
    return out;
}

LstsqMultiResult lstsq_multi(const Matrix& A, const Matrix& B, std::optional<double> rcond) {
    if (B.rows() != A.rows())
        throw ValueError("Incompatible dimensions: " + dims(A) + " system with " +
                         num::integer(B.rows()) + " right-hand-side rows");
    return least_squares(A, B, rcond);
}

namespace {

// ‖T⁻¹‖∞ bounded from above for the triangle of `LU` that `lower` names (the
// unit lower one, or the upper one with the pivots), through the comparison
// matrix M(T) (|diagonal|, −|off-diagonal|): |T⁻¹| ≤ M(T)⁻¹ entry by entry,
// and M(T)⁻¹·e is worked out by substitution in sums of terms that are
// never negative, so its rounding stays within (2n + 1)·ε of each entry.
// `transposed` bounds ‖T⁻¹‖₁ (the same of Tᵀ).  Infinity when it overflows.
double inverse_norm_bound(const Matrix& LU, bool lower, bool transposed) {
    const Index n = LU.rows();
    // Entry (r, c) of T, or of Tᵀ when transposed; every access below
    // reads the triangle T holds.
    const auto t = [&](Index r, Index c) { return std::fabs(transposed ? LU(c, r) : LU(r, c)); };
    const auto diagonal = [&](Index i) { return lower ? 1.0 : std::fabs(LU(i, i)); };
    // T (or Tᵀ) is lower triangular exactly when lower != transposed:
    // substitution runs forward then, else backward.
    const bool forward = lower != transposed;
    Vector y(n);
    double largest = 0.0;
    for (Index k = 0; k < n; ++k) {
        const Index i = forward ? k : n - 1 - k;
        double sum = 1.0;
        if (forward) {
            for (Index j = 0; j < i; ++j) sum += t(i, j) * y[j];
        } else {
            for (Index j = i + 1; j < n; ++j) sum += t(i, j) * y[j];
        }
        y[i] = sum / diagonal(i);
        if (!std::isfinite(y[i])) return std::numeric_limits<double>::infinity();
        largest = std::max(largest, y[i]);
    }
    return largest * (1.0 + 4.0 * static_cast<double>(n + 1) * eps);
}

// True when the factors `LU` of a partial-pivot LU (P·A = L·U) show
// σmin(A) > `floor` for certain, in O(n²): σmin(L·U) ≥ 1 / (‖L⁻¹‖₂·‖U⁻¹‖₂),
// each ‖T⁻¹‖₂ ≤ (‖T⁻¹‖₁·‖T⁻¹‖∞)^½ bounded as above, less the factorisation's
// backward error, ‖E‖₂ ≤ 4n·ε·‖L‖_F·‖U‖_F (blocked or not, with room to
// spare).  A bound that cannot show it (growth in the comparison matrices)
// says nothing about A.
bool factors_clearly_regular(const Matrix& LU, double floor) {
    const Index n = LU.rows();
    const double inv_L = std::sqrt(inverse_norm_bound(LU, true, false) * inverse_norm_bound(LU, true, true));
    const double inv_U = std::sqrt(inverse_norm_bound(LU, false, false) * inverse_norm_bound(LU, false, true));
    double norm_L2 = static_cast<double>(n);  // the unit diagonal
    double norm_U2 = 0.0;
    for (Index c = 0; c < n; ++c) {
        for (Index r = 0; r < n; ++r) {
            const double v = LU(r, c);
            (r > c ? norm_L2 : norm_U2) += v * v;
        }
    }
    const double backward = 4.0 * static_cast<double>(n) * eps * std::sqrt(norm_L2) * std::sqrt(norm_U2) *
                            (1.0 + 4.0 * static_cast<double>(n) * eps);
    const double smallest = (1.0 - 4.0 * eps) / (inv_L * inv_U) - backward;
    return std::isfinite(smallest) && smallest > floor;
}

}  // namespace

std::optional<Vector> solve_if_clearly_regular(const Matrix& A, const Vector& b, double rcond) {
    const Index n = A.rows();
    if (n == 0 || A.cols() != n || b.size() != n || !(rcond >= 0.0)) return std::nullopt;
    if (!A.allFinite() || !b.allFinite()) return std::nullopt;
    const Eigen::PartialPivLU<Matrix> lu(A);
    const auto pivots = lu.matrixLU().diagonal();
    for (Index i = 0; i < n; ++i)
        if (pivots[i] == 0.0 || !std::isfinite(pivots[i])) return std::nullopt;
    // The cut-off is taken at least at the default one, so that a zero or
    // tiny rcond still leaves room for the SVD's own rounding.
    const double cut = std::max(rcond, eps * static_cast<double>(n));
    const double margin = 0x1p20;
    const double norm_A = A.norm();
    if (factors_clearly_regular(lu.matrixLU(), margin * cut * norm_A)) {
        Vector x = lu.solve(b);
        if (!x.allFinite()) return std::nullopt;
        return x;
    }
    const Matrix X = lu.inverse();
    if (!X.allFinite()) return std::nullopt;
    // R = I − X·A column by column over the entries of A that are not zero
    // (an equilibrium matrix has a few in each column).
    Matrix R = Matrix::Identity(n, n);
    for (Index j = 0; j < n; ++j)
        for (Index k = 0; k < n; ++k)
            if (const double a = A(k, j); a != 0.0) R.col(j).noalias() -= a * X.col(k);
    const double residual = R.norm();
    if (!(residual <= 0.5)) return std::nullopt;
    // σmin ≥ (1 − ‖R‖) / ‖X‖ and σmax ≤ ‖A‖ (Frobenius norms).
    if (!((1.0 - residual) > margin * cut * norm_A * X.norm())) return std::nullopt;
    Vector x = lu.solve(b);
    if (!x.allFinite()) return std::nullopt;
    return x;
}

Vector solve(const Matrix& A, const Vector& b) {
    require_square(A);
    if (b.size() != A.rows())
        throw ValueError("solve: " + num::integer(b.size()) + " right-hand-side entries for " +
                         num::integer(A.rows()) + " equations");
    if (A.rows() == 0) return Vector(0);
    const auto lu = factor_square(A);
    Vector x = lu.solve(b);
    if (!x.allFinite()) throw SingularMatrixError(kSingular);
    return x;
}

namespace {

// The Cholesky factor of a non-empty A and its solution for b, or nullopt
// where a pivot is not positive or the solution is not finite.
std::optional<std::pair<Eigen::LLT<Matrix>, Vector>> cholesky_solve(const Matrix& A, const Vector& b) {
    Eigen::LLT<Matrix> llt(A);
    // Eigen stops at a pivot that is not positive; a NaN pivot passes its
    // test and shows on the diagonal.
    if (llt.info() != Eigen::Success) return std::nullopt;
    const auto diagonal = llt.matrixLLT().diagonal();
    for (Index k = 0; k < diagonal.size(); ++k)
        if (!(diagonal(k) > 0.0) || !std::isfinite(diagonal(k))) return std::nullopt;
    Vector x = llt.solve(b);
    if (!x.allFinite()) return std::nullopt;
    return std::make_pair(std::move(llt), std::move(x));
}

void require_spd_shapes(const Matrix& A, const Vector& b) {
    require_square(A);
    if (b.size() != A.rows())
        throw ValueError("solve_spd: " + num::integer(b.size()) + " right-hand-side entries for " +
                         num::integer(A.rows()) + " equations");
}

}  // namespace

std::optional<Vector> solve_spd(const Matrix& A, const Vector& b) {
    require_spd_shapes(A, b);
    if (A.rows() == 0) return Vector(0);
    auto solved = cholesky_solve(A, b);
    if (!solved) return std::nullopt;
    return std::move(solved->second);
}

Vector residual_extended(const Matrix& A, const Vector& x, const Vector& b) {
    Vector r(A.rows());
    for (Index i = 0; i < A.rows(); ++i) {
        CompensatedSum sum(b(i));
        for (Index j = 0; j < A.cols(); ++j) sum.add_product(-A(i, j), x(j));
        r(i) = sum.value();
    }
    return r;
}

Vector diagonal_weights(const Matrix& A) {
    const Index n = std::min(A.rows(), A.cols());
    Vector w(n);
    for (Index i = 0; i < n; ++i) {
        const double d = std::sqrt(std::abs(A(i, i)));
        w(i) = d > 0.0 && std::isfinite(d) ? d : 1.0;
    }
    return w;
}

Refined refine(Vector x, const Vector& weights, const Residual& residual,
               const std::function<std::optional<Vector>(const Vector&)>& correct, const Residual& screen,
               bool apply_screened) {
    const auto size = [&weights](const Vector& v) {
        double m = 0.0;
        for (Index i = 0; i < v.size(); ++i) m = std::max(m, std::abs(weights(i) * v(i)));
        return m;
    };
    Refined out;
    const double scale = size(x);
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        out.settled = std::isfinite(scale);
        out.x = std::move(x);
        return out;
    }
    if (screen) {
        const Vector r = screen(x);
        const std::optional<Vector> dx = r.allFinite() ? correct(r) : std::nullopt;
        if (dx && dx->allFinite() && size(*dx) / scale <= 0x1p-30) {
            out.settled = true;
            out.error = size(*dx) / scale;
            if (apply_screened) {
                x += *dx;
                out.steps = 1;
            }
            out.x = std::move(x);
            return out;
        }
    }
    double previous = 0.0;
    bool ended = false;
    for (int step = 0; step <= 30 && !ended; ++step) {
        const Vector r = residual(x);
        std::optional<Vector> dx = r.allFinite() ? correct(r) : std::nullopt;
        const double e = dx && dx->allFinite() ? size(*dx) / scale : HUGE_VAL;
        ended = true;
        if (step == 0 && e <= 0x1p-40) {
            out.settled = true;
            out.error = e;
        } else if (!(e < HUGE_VAL) || (step > 0 && e > 0.5 * previous)) {
            // No longer shrinking: the estimate is the smaller of this
            // correction and the last one applied.
            out.error = step == 0 ? e : std::min(previous, e);
            out.settled = step > 0 && out.error <= REFINED_TRUST;
        } else {
            x += *dx;
            ++out.steps;
            previous = e;
            out.error = e;
            out.settled = e <= 0x1p-52;
            ended = out.settled;
        }
    }
    if (!ended) out.settled = out.error <= REFINED_TRUST;
    out.x = std::move(x);
    return out;
}

std::optional<Refined> solve_spd_refined(const Matrix& A, const Vector& b, const Residual& residual,
                                         const Residual& screen) {
    require_spd_shapes(A, b);
    if (A.rows() == 0) return Refined{Vector(0), true, 0.0, 0};
    auto solved = cholesky_solve(A, b);
    if (!solved) return std::nullopt;
    const Eigen::LLT<Matrix>& llt = solved->first;
    Vector x = std::move(solved->second);
    const Matrix full = A.selfadjointView<Eigen::Lower>();
    const Residual own = [&](const Vector& v) { return residual_extended(full, v, b); };
    const Residual plain = [&](const Vector& v) { return Vector(b - full * v); };
    return refine(
        std::move(x), diagonal_weights(A), residual ? residual : own,
        [&](const Vector& r) -> std::optional<Vector> { return Vector(llt.solve(r)); }, screen ? screen : plain);
}

Refined solve_refined(const Matrix& A, const Vector& b, const Residual& residual, const Residual& screen) {
    require_square(A);
    if (b.size() != A.rows())
        throw ValueError("solve: " + num::integer(b.size()) + " right-hand-side entries for " +
                         num::integer(A.rows()) + " equations");
    if (A.rows() == 0) return Refined{Vector(0), true, 0.0, 0};
    const auto lu = factor_square(A);
    Vector x = lu.solve(b);
    if (!x.allFinite()) throw SingularMatrixError(kSingular);
    const Residual own = [&](const Vector& v) { return residual_extended(A, v, b); };
    const Residual plain = [&](const Vector& v) { return Vector(b - A * v); };
    return refine(
        std::move(x), diagonal_weights(A), residual ? residual : own,
        [&](const Vector& r) -> std::optional<Vector> { return Vector(lu.solve(r)); }, screen ? screen : plain);
}

std::array<double, 2> solve_2x2(double a00, double a01, double a10, double a11, double b0, double b1) {
    // Eigen's partial-pivot LU and triangular solves (a pivot row is the
    // first of the largest magnitude; an entry of the right-hand side that
    // is exactly zero is not divided or carried on), written out; a system
    // holding NaN or infinity goes the general way, whose pivot search and
    // checks decide it as before.
    const bool finite = std::isfinite(a00) && std::isfinite(a01) && std::isfinite(a10) && std::isfinite(a11) &&
                        std::isfinite(b0) && std::isfinite(b1);
    if (!finite) {
        Matrix A(2, 2);
        A << a00, a01, a10, a11;
        Vector b(2);
        b << b0, b1;
        const Vector x = solve(A, b);
        return {x(0), x(1)};
    }
    if (std::fabs(a10) > std::fabs(a00)) {
        std::swap(a00, a10);
        std::swap(a01, a11);
        std::swap(b0, b1);
    }
    if (a00 == 0.0) throw SingularMatrixError(kSingular);
    const double l = a10 / a00;
    const double u11 = a11 - l * a01;
    if (u11 == 0.0) throw SingularMatrixError(kSingular);
    double y0 = b0;
    double y1 = b1;
    if (y0 != 0.0) y1 -= y0 * l;
    if (y1 != 0.0) {
        y1 /= u11;
        y0 -= y1 * a01;
    }
    if (y0 != 0.0) y0 /= a00;
    if (!std::isfinite(y0) || !std::isfinite(y1)) throw SingularMatrixError(kSingular);
    return {y0, y1};
}

Matrix solve_multi(const Matrix& A, const Matrix& B) {
    require_square(A);
    if (B.rows() != A.rows())
        throw ValueError("solve: " + num::integer(B.rows()) + " right-hand-side rows for " +
                         num::integer(A.rows()) + " equations");
    if (A.rows() == 0) return Matrix(0, B.cols());
    const auto lu = factor_square(A);
    Matrix x = lu.solve(B);
    if (!x.allFinite()) throw SingularMatrixError(kSingular);
    return x;
}

Matrix inv(const Matrix& A) {
    require_square(A);
    if (A.rows() == 0) return Matrix(0, 0);
    const auto lu = factor_square(A);
    Matrix x = lu.inverse();
    if (!x.allFinite()) throw SingularMatrixError(kSingular);
    return x;
}

double det(const Matrix& A) {
    require_square(A);
    if (A.rows() == 0) return 1.0;
    return Eigen::PartialPivLU<Matrix>(A).determinant();
}

Eigh eigh(const Matrix& A) {
    require_square(A);
    Eigh out;
    if (A.rows() == 0) {
        out.values = Vector(0);
        out.vectors = Matrix(0, 0);
        return out;
    }
    // Only the lower triangle is read, so only it has to be finite.
    const Matrix lower = A.triangularView<Eigen::Lower>();
    if (!lower.allFinite()) throw ValueError("Eigenvalues did not converge");
    Eigen::SelfAdjointEigenSolver<Matrix> es(A);
    if (es.info() != Eigen::Success) throw ValueError("Eigenvalues did not converge");
    out.values = es.eigenvalues();
    out.vectors = es.eigenvectors();
    return out;
}

Vector eigvalsh(const Matrix& A) {
    require_square(A);
    if (A.rows() == 0) return Vector(0);
    const Matrix lower = A.triangularView<Eigen::Lower>();
    if (!lower.allFinite()) throw ValueError("Eigenvalues did not converge");
    Eigen::SelfAdjointEigenSolver<Matrix> es(A, Eigen::EigenvaluesOnly);
    if (es.info() != Eigen::Success) throw ValueError("Eigenvalues did not converge");
    return es.eigenvalues();
}

std::vector<std::complex<double>> roots(const std::vector<double>& coeffs) {
    for (double c : coeffs)
        if (!std::isfinite(c)) throw ValueError("Array must not contain infs or NaNs");
    const auto first = std::find_if(coeffs.begin(), coeffs.end(), [](double c) { return c != 0.0; });
    if (first == coeffs.end()) return {};
    const auto last = std::find_if(coeffs.rbegin(), coeffs.rend(), [](double c) { return c != 0.0; });
    const auto trailing_zeros = static_cast<std::size_t>(last - coeffs.rbegin());
    const std::vector<double> p(first, last.base());

    std::vector<std::complex<double>> out;
    const auto degree = static_cast<Index>(p.size()) - 1;
    if (degree > 0) {
        Matrix comp = Matrix::Zero(degree, degree);
        for (Index j = 0; j < degree; ++j) comp(0, j) = -p[static_cast<std::size_t>(j) + 1] / p[0];
        for (Index i = 1; i < degree; ++i) comp(i, i - 1) = 1.0;
        if (!comp.allFinite()) throw ValueError("Array must not contain infs or NaNs");
        balance(comp);
        Eigen::EigenSolver<Matrix> es(comp, false);
        if (es.info() != Eigen::Success) throw ValueError("Eigenvalues did not converge");
        const auto& ev = es.eigenvalues();
        for (Index i = 0; i < ev.size(); ++i) out.push_back(ev[i]);
    }
    out.insert(out.end(), trailing_zeros, std::complex<double>(0.0, 0.0));
    return out;
}

}  // namespace core::linalg
