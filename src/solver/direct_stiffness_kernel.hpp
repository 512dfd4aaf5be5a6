// Dense list matrices of the plain-record solvers: rows of doubles, their
// product, transpose and Gauss–Jordan solve.  No Eigen: where and with which
// message a structure is refused depends on this exact elimination.
//
// Every operation leaves its arguments unchanged and returns new rows; sums
// start from zero and add products in increasing order of k.  Pure; any
// thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace solver::direct_stiffness {

using Vector = std::vector<double>;
using Matrix = std::vector<Vector>;

// Relative pivot tolerance of the stiffness solve and the solvers' module
// tolerance (zero length, idle joint rotations).
inline constexpr double TOL = 1e-9;

inline constexpr std::string_view SINGULAR_MESSAGE =
    "Singular stiffness matrix: the structure is unstable or insufficiently restrained.";

// n rows of n (or m) zeros, each row a list of its own.
Matrix zeros(std::size_t n);
Matrix zeros(std::size_t n, std::size_t m);

// A·x; a row is summed as far as both it and x reach.
Vector matvec(const Matrix& A, const Vector& x);

// Row j of the result holds A[0][j], A[1][j], …; as many rows as the
// shortest row of A has entries.
Matrix transpose(const Matrix& A);

// A·B over the rows of B; empty when A has no rows (B is not read).
Matrix mm(const Matrix& A, const Matrix& B);

// How a pivot is judged and how a failure is told.
enum class Pivot {
    // The stiffness solve: a column fails when its best pivot is at most
    // TOL × max(1, largest |coefficient| of the current working matrix);
    // the failure is core::AnalysisError with SINGULAR_MESSAGE.  The pivot
    // row is divided from the pivot column on, rows whose factor is exactly
    // zero are passed over.
    Relative,
    // The equilibrium equations: a column fails when its best pivot is
    // below 1e-9 (absolute), and a matrix that is not n × n for n entries of
    // b fails too; the failure is no result.  Whole rows are divided and
    // reduced.
    Absolute,
};

// Gauss–Jordan elimination with partial pivoting on an augmented copy
// (lowest row on equal magnitudes; rows above the pivot are cleared too, so
// no back substitution).  An empty b gives an empty vector without reading
// A.  Relative: throws on failure, otherwise always returns a value.
std::optional<Vector> gauss_jordan(const Matrix& A, const Vector& b, Pivot policy);

// gauss_jordan(A, b, Pivot::Relative): the solve of the stiffness solvers.
Vector solve(const Matrix& A, const Vector& b);

}  // namespace solver::direct_stiffness
