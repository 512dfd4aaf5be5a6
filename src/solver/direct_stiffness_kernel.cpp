#include "solver/direct_stiffness_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/errors.hpp"

namespace solver::direct_stiffness {

Matrix zeros(std::size_t n) { return zeros(n, n); }

Matrix zeros(std::size_t n, std::size_t m) { return Matrix(n, Vector(m, 0.0)); }

Vector matvec(const Matrix& A, const Vector& x) {
    Vector out;
    out.reserve(A.size());
    for (const Vector& row : A) {
        const std::size_t n = std::min(row.size(), x.size());
        double sum = 0.0;
        for (std::size_t k = 0; k < n; ++k) sum += row[k] * x[k];
        out.push_back(sum);
    }
    return out;
}

Matrix transpose(const Matrix& A) {
    if (A.empty()) return {};
    std::size_t cols = A.front().size();
    for (const Vector& row : A) cols = std::min(cols, row.size());
    Matrix out(cols, Vector(A.size(), 0.0));
    for (std::size_t j = 0; j < cols; ++j) {
        for (std::size_t i = 0; i < A.size(); ++i) out[j][i] = A[i][j];
    }
    return out;
}

Matrix mm(const Matrix& A, const Matrix& B) {
    if (A.empty()) return {};
    if (B.empty()) throw core::ValueError("matrix product with a matrix of no rows");
    const std::size_t inner = B.size();
    const std::size_t cols = B.front().size();
    Matrix out;
    out.reserve(A.size());
    for (const Vector& row : A) {
        if (row.size() < inner) throw core::ValueError("matrix product of mismatched shapes");
        Vector r(cols, 0.0);
        for (std::size_t j = 0; j < cols; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < inner; ++k) sum += row[k] * B[k].at(j);
            r[j] = sum;
        }
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

constexpr double ABSOLUTE_PIVOT = 1e-9;

bool square_for(const Matrix& A, std::size_t n) {
    if (A.size() != n) return false;
    return std::all_of(A.begin(), A.end(), [n](const Vector& row) { return row.size() == n; });
}

// The largest |coefficient| of the working matrix (right-hand side left
// out), at least 1.0.
double coefficient_scale(const Matrix& M, std::size_t n) {
    double scale = 1.0;
    for (const Vector& row : M) {
        for (std::size_t j = 0; j < n; ++j) scale = std::max(scale, std::fabs(row[j]));
    }
    return scale;
}

}  // namespace

std::optional<Vector> gauss_jordan(const Matrix& A, const Vector& b, Pivot policy) {
    const std::size_t n = b.size();
    if (n == 0) return Vector{};
    const bool relative = policy == Pivot::Relative;
    if (!square_for(A, n)) {
        if (!relative) return std::nullopt;
        throw core::ValueError("a linear system needs a square matrix with one row per entry");
    }
    Matrix M;
    M.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
        Vector row = A[r];
        row.push_back(b[r]);
        M.push_back(std::move(row));
    }
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        double best = std::fabs(M[c][c]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double mag = std::fabs(M[r][c]);
            if (mag > best) {
                best = mag;
                p = r;
            }
        }
        if (relative) {
            const double scale = coefficient_scale(M, n);
            if (std::fabs(M[p][c]) <= TOL * scale) {
                throw core::AnalysisError(std::string(SINGULAR_MESSAGE));
            }
        } else if (best < ABSOLUTE_PIVOT) {
            return std::nullopt;
        }
        if (p != c) std::swap(M[p], M[c]);
        const std::size_t from = relative ? c : 0;
        const double pivot = M[c][c];
        for (std::size_t j = from; j <= n; ++j) M[c][j] = M[c][j] / pivot;
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double factor = M[r][c];
            if (relative && factor == 0.0) continue;
            for (std::size_t j = from; j <= n; ++j) M[r][j] = M[r][j] - factor * M[c][j];
        }
    }
    Vector x;
    x.reserve(n);
    for (std::size_t r = 0; r < n; ++r) x.push_back(M[r][n]);
    return x;
}

Vector solve(const Matrix& A, const Vector& b) { return *gauss_jordan(A, b, Pivot::Relative); }

}  // namespace solver::direct_stiffness
