// Sparse symmetric systems: solve_spd and positive_definite_above answer as
// a plain L·D·Lᵀ factorisation with the approximate minimum degree ordering
// does, and bit for bit the same whichever matrices were factorised before
// (the ordering of a repeated pattern is taken again) and from whichever
// thread; systems of many unknowns (the supernodal factorisation) agree with
// it to 1e-12 relative; the definiteness test agrees with the known
// eigenvalues of the grid Laplacian and of a path graph, its diagonal stored
// or not, and calls a large singular matrix what it is.
#include "core/sparse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

namespace {

using core::sparse::SparseMatrix;
using core::sparse::Triplet;
using core::sparse::Vector;

// The five-point Laplacian of an m × m grid with fixed edges, scaled by
// `scale` and with `extra` added on the diagonal of every third unknown:
// matrices of one pattern with different values.  `explicit_zero` stores a
// zero coupling between unknowns 0 and 2 (a pattern of its own).
SparseMatrix grid(int m, double scale = 1.0, double extra = 0.0, bool explicit_zero = false) {
    const int n = m * m;
    std::vector<Triplet> t;
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c) {
            const int k = r * m + c;
            t.emplace_back(k, k, scale * 4.0 + (k % 3 == 0 ? extra : 0.0));
            if (c + 1 < m) {
                t.emplace_back(k, k + 1, -scale);
                t.emplace_back(k + 1, k, -scale);
            }
            if (r + 1 < m) {
                t.emplace_back(k, k + m, -scale);
                t.emplace_back(k + m, k, -scale);
            }
        }
    }
    if (explicit_zero) {
        t.emplace_back(0, 2, 0.0);
        t.emplace_back(2, 0, 0.0);
    }
    SparseMatrix A(n, n);
    A.setFromTriplets(t.begin(), t.end());
    return A;
}

Vector load(int n) {
    Vector b(n);
    for (int k = 0; k < n; ++k) b(k) = std::sin(0.37 * k) + 0.25;
    return b;
}

// Eigen's own factorisation, ordering found afresh.
Vector eigen_solution(const SparseMatrix& A, const Vector& b) {
    const Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower, Eigen::AMDOrdering<int>> f(A);
    EXPECT_EQ(f.info(), Eigen::Success);
    return f.solve(b);
}

void expect_bitwise(const std::optional<Vector>& x, const Vector& ref) {
    ASSERT_TRUE(x.has_value());
    ASSERT_EQ(x->size(), ref.size());
    for (Eigen::Index k = 0; k < ref.size(); ++k)
        ASSERT_EQ((*x)(k), ref(k)) << "entry " << k << ": " << std::hexfloat << (*x)(k) << " vs "
                                   << ref(k);
}

// The answer with the ordering found afresh (after a system of another
// size, whose ordering cannot be taken for it): Eigen's, bit for bit.
Vector fresh_solution(const SparseMatrix& A, const Vector& b) {
    const SparseMatrix other = SparseMatrix(Eigen::MatrixXd::Identity(3, 3).sparseView());
    EXPECT_TRUE(core::sparse::solve_spd(other, Vector::Ones(3)).has_value());
    const std::optional<Vector> x = core::sparse::solve_spd(A, b);
    const Vector ref = eigen_solution(A, b);
    expect_bitwise(x, ref);
    return ref;
}

TEST(SparseSolve, SameAnswersBitForBitInAnyOrderOfPatterns) {
    const int m = 30;
    const Vector b = load(m * m);
    const SparseMatrix first = grid(m);
    const SparseMatrix same_pattern = grid(m, 2.5, 0.75);
    const SparseMatrix other_pattern = grid(m, 1.0, 0.0, true);
    const Vector ref_first = fresh_solution(first, b);
    const Vector ref_same = fresh_solution(same_pattern, b);
    const Vector ref_other = fresh_solution(other_pattern, b);

    // Repeated, same pattern with other values, another pattern (an
    // explicit zero), and back: every answer is the fresh one.
    expect_bitwise(core::sparse::solve_spd(first, b), ref_first);
    expect_bitwise(core::sparse::solve_spd(first, b), ref_first);
    expect_bitwise(core::sparse::solve_spd(same_pattern, b), ref_same);
    expect_bitwise(core::sparse::solve_spd(other_pattern, b), ref_other);
    expect_bitwise(core::sparse::solve_spd(first, b), ref_first);
    // A definiteness test in between factorises the shifted matrix (same
    // pattern): the solve after it is unchanged.
    EXPECT_TRUE(core::sparse::positive_definite_above(same_pattern, 1e-3));
    expect_bitwise(core::sparse::solve_spd(same_pattern, b), ref_same);
}

TEST(SparseSolve, ThreadsFactorisingOtherPatternsGetTheReferenceAnswers) {
    const int m = 20;
    const Vector b = load(m * m);
    const SparseMatrix A = grid(m, 3.0, 1.0);
    const SparseMatrix B = grid(m, 1.0, 0.0, true);
    const Vector ref_a = fresh_solution(A, b);
    const Vector ref_b = fresh_solution(B, b);
    std::vector<std::optional<Vector>> from_worker(20);
    std::thread worker([&] {
        for (auto& x : from_worker) x = core::sparse::solve_spd(A, b);
    });
    for (int k = 0; k < 20; ++k) expect_bitwise(core::sparse::solve_spd(B, b), ref_b);
    worker.join();
    for (const auto& x : from_worker) expect_bitwise(x, ref_a);
}

// The five-point Laplacian of an m × m grid with free edges (each unknown's
// diagonal is its number of neighbours): singular, the constant vector its
// null space, like the stiffness of a structure free to move as a body.
SparseMatrix free_grid(int m) {
    const int n = m * m;
    std::vector<Triplet> t;
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c) {
            const int k = r * m + c;
            const int neighbours = (r > 0) + (r + 1 < m) + (c > 0) + (c + 1 < m);
            t.emplace_back(k, k, static_cast<double>(neighbours));
            if (c + 1 < m) {
                t.emplace_back(k, k + 1, -1.0);
                t.emplace_back(k + 1, k, -1.0);
            }
            if (r + 1 < m) {
                t.emplace_back(k, k + m, -1.0);
                t.emplace_back(k + m, k, -1.0);
            }
        }
    }
    SparseMatrix A(n, n);
    A.setFromTriplets(t.begin(), t.end());
    return A;
}

double relative_difference(const Vector& x, const Vector& ref) { return (x - ref).norm() / ref.norm(); }

// Systems of many unknowns go to the supernodal factorisation: the answers
// are those of the row-by-row factorisation to 1e-12 relative (two
// backward-stable factorisations differ by the system's sensitivity times
// the rounding, refined once here), the same bits on every call and from
// every thread, with the definiteness test of the same pattern in between.
TEST(SparseSolve, LargeSystemsAgreeWithTheRowByRowFactorisation) {
    const int m = 130;  // 16 900 unknowns
    const Vector b = load(m * m);
    const SparseMatrix A = grid(m, 2.5, 0.75);
    const SparseMatrix B = grid(m, 1.0, 0.0, true);
    const Vector ref_a = eigen_solution(A, b);
    const Vector ref_b = eigen_solution(B, b);
    const std::optional<Vector> first_a = core::sparse::solve_spd(A, b);
    ASSERT_TRUE(first_a.has_value());
    EXPECT_LE(relative_difference(*first_a, ref_a), 1e-12);
    std::vector<std::optional<Vector>> from_worker(4);
    std::thread worker([&] {
        for (auto& x : from_worker) x = core::sparse::solve_spd(A, b);
    });
    std::optional<Vector> first_b;
    for (int round = 0; round < 4; ++round) {
        const std::optional<Vector> x = core::sparse::solve_spd(B, b);
        ASSERT_TRUE(x.has_value());
        if (!first_b) first_b = x;
        expect_bitwise(x, *first_b);
        EXPECT_TRUE(core::sparse::positive_definite_above(B, 1e-4));
    }
    worker.join();
    EXPECT_LE(relative_difference(*first_b, ref_b), 1e-12);
    for (const auto& x : from_worker) expect_bitwise(x, *first_a);
}

// A singular matrix of many unknowns (a "mechanism"): never positive
// definite above a positive shift, however small; shifted the other way it
// is.
TEST(SparseSolve, LargeSingularSystemIsNotPositiveDefinite) {
    const int m = 130;
    const SparseMatrix A = free_grid(m);
    const double bound = core::sparse::gershgorin_bound(A);
    EXPECT_DOUBLE_EQ(bound, 8.0);
    EXPECT_FALSE(core::sparse::positive_definite_above(A, 1e-9 * bound));
    EXPECT_FALSE(core::sparse::positive_definite_above(A, 1e-14 * bound));
    EXPECT_TRUE(core::sparse::positive_definite_above(A, -1e-6));
}

// A system large enough to be factorised on several threads, each taking
// whole subtrees of the elimination: the very bits of the one-thread
// factorisation, repeatedly and with the definiteness test in between.
TEST(SparseSolve, LargeSystemOnSeveralThreadsGivesTheSameBits) {
    const int m = 120;
    const Vector b = load(m * m);
    const SparseMatrix A = grid(m, 2.5, 0.75);
    const Vector ref = fresh_solution(A, b);
    for (int round = 0; round < 3; ++round) {
        expect_bitwise(core::sparse::solve_spd(A, b), ref);
        EXPECT_TRUE(core::sparse::positive_definite_above(A, 1e-3));
    }
}

TEST(SparseSolve, DefinitenessFollowsTheSmallestEigenvalue) {
    // Eigenvalues of the m × m grid Laplacian: 4 − 2·cos(iπ/(m+1)) −
    // 2·cos(jπ/(m+1)); the smallest is 4 − 4·cos(π/(m+1)).
    for (const int m : {12, 40, 120, 130}) {
        SCOPED_TRACE(m);
        const SparseMatrix A = grid(m);
        const double smallest = 4.0 - 4.0 * std::cos(std::numbers::pi / (m + 1));
        EXPECT_TRUE(core::sparse::positive_definite_above(A, smallest * (1.0 - 1e-6)));
        EXPECT_FALSE(core::sparse::positive_definite_above(A, smallest * (1.0 + 1e-6)));
        // Shifted past the smallest eigenvalue the matrix is indefinite: no
        // answer from the solve either.
        SparseMatrix S(A.rows(), A.cols());
        S.setIdentity();
        S = A - (smallest * 1.5) * S;
        EXPECT_FALSE(core::sparse::solve_spd(S, load(m * m)).has_value());
    }
}

TEST(SparseSolve, DefinitenessWithDiagonalEntriesNotStored) {
    // The path graph's adjacency matrix of 4 unknowns, no diagonal stored:
    // eigenvalues ±2·cos(π/5) and ±2·cos(2π/5), so A − shift·I is positive
    // definite exactly when shift < −2·cos(π/5) ≈ −1.618.  With the
    // diagonal stored (zero, or 3 everywhere: eigenvalues shifted by 3)
    // the verdicts are the same.
    const double edge = -2.0 * std::cos(std::numbers::pi / 5.0);
    for (const double diagonal : {-1.0, 0.0, 3.0}) {
        SCOPED_TRACE(diagonal);
        std::vector<Triplet> t;
        for (int k = 0; k + 1 < 4; ++k) {
            t.emplace_back(k, k + 1, 1.0);
            t.emplace_back(k + 1, k, 1.0);
        }
        const double d = diagonal < 0.0 ? 0.0 : diagonal;
        if (diagonal >= 0.0)
            for (int k = 0; k < 4; ++k) t.emplace_back(k, k, diagonal);
        SparseMatrix A(4, 4);
        A.setFromTriplets(t.begin(), t.end());
        EXPECT_TRUE(core::sparse::positive_definite_above(A, d + edge * (1.0 + 1e-9)));
        EXPECT_FALSE(core::sparse::positive_definite_above(A, d + edge * (1.0 - 1e-9)));
        EXPECT_FALSE(core::sparse::positive_definite_above(A, d));
    }
}

}  // namespace
