// Sparse symmetric systems: solve_spd and positive_definite_above answer as
// a plain L·D·Lᵀ factorisation with the approximate minimum degree ordering
// does, and bit for bit the same whichever matrices were factorised before
// (the ordering of a repeated pattern is taken again) and from whichever
// thread; systems of many unknowns (the supernodal factorisation) agree with
// it to 1e-12 relative; the definiteness test agrees with the known
// eigenvalues of the grid Laplacian and of a path graph, its diagonal stored
// or not, and calls a large singular matrix what it is.  The column
// elimination finds the columns independent of those before them (on a
// graph's incidence matrix: the spanning forest of Kruskal's rule) and, as
// a solver, the exact solution of square and tall consistent systems.
#include "core/sparse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ios>
#include <limits>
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

// ---------------------------------------------------------------------------
// Independent columns and the sparse LU

SparseMatrix dense_to_sparse(const core::linalg::Matrix& M) { return M.sparseView(0.0, 0.0); }

TEST(IndependentColumns, EachColumnAgainstTheOnesBeforeIt) {
    // c2 = c0 + c1, c4 = c0 + 2·c1 + 1.5·c3; c5 is zero; c6 differs from c0
    // by 1e-9 in a row that c0 does not reach.
    core::linalg::Matrix M(3, 7);
    M << 1, 0, 1, 0, 1, 0, 1,
         0, 1, 1, 0, 2, 0, 0,
         0, 0, 0, 2, 3, 0, 1e-9;
    const SparseMatrix A = dense_to_sparse(M);
    struct Case {
        std::vector<core::sparse::Index> order;
        std::vector<bool> independent;
        core::sparse::Index doubtful;
    };
    const std::vector<Case> cases = {
        {{2, 0, 1, 3, 4}, {true, false, true, true, false, false, false}, 0},
        {{4, 3, 2, 1, 0}, {false, false, true, true, true, false, false}, 0},
        {{5, 0, 6}, {true, false, false, false, false, false, true}, 1},
        {{1, 3}, {false, true, false, true, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        const auto choice = core::sparse::independent_columns(A, c.order, 1e-10, 1e-7);
        EXPECT_EQ(choice.independent, c.independent);
        EXPECT_EQ(choice.doubtful, c.doubtful);
        core::sparse::Index rank = 0;
        for (const bool b : c.independent) rank += b ? 1 : 0;
        EXPECT_EQ(choice.rank, rank);
    }
    // A tolerance above the small remainder calls c6 dependent on c0.
    EXPECT_FALSE(core::sparse::independent_columns(A, {0, 6}, 1e-8, 1e-7).independent[6]);
}

// The incidence matrix of a graph (one column per edge, +1 and −1 at its
// ends): edges taken in a given order are independent exactly when they join
// two parts not joined yet, the spanning forest that Kruskal's rule builds.
TEST(IndependentColumns, EdgesOfAGridAreTheSpanningForestInTheirOrder) {
    const int m = 30;
    std::vector<std::pair<int, int>> edges;
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c) {
            const int k = r * m + c;
            if (c + 1 < m) edges.emplace_back(k, k + 1);
            if (r + 1 < m) edges.emplace_back(k, k + m);
            if (c + 1 < m && r + 1 < m && (k % 7 == 0)) edges.emplace_back(k, k + m + 1);
        }
    }
    std::vector<Triplet> t;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        t.emplace_back(edges[e].first, static_cast<int>(e), 1.0);
        t.emplace_back(edges[e].second, static_cast<int>(e), -1.0);
    }
    SparseMatrix A(m * m, static_cast<int>(edges.size()));
    A.setFromTriplets(t.begin(), t.end());

    // A fixed shuffle of the edges.
    std::vector<core::sparse::Index> order(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) order[e] = static_cast<core::sparse::Index>(e);
    std::uint64_t s = 12345;
    for (std::size_t e = order.size(); e > 1; --e) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(order[e - 1], order[(s >> 33) % e]);
    }

    std::vector<int> parent(static_cast<std::size_t>(m * m));
    for (std::size_t k = 0; k < parent.size(); ++k) parent[k] = static_cast<int>(k);
    const auto root = [&](int k) {
        while (parent[static_cast<std::size_t>(k)] != k) k = parent[static_cast<std::size_t>(k)];
        return k;
    };
    std::vector<bool> forest(edges.size(), false);
    for (const auto e : order) {
        const int a = root(edges[static_cast<std::size_t>(e)].first);
        const int b = root(edges[static_cast<std::size_t>(e)].second);
        if (a == b) continue;
        parent[static_cast<std::size_t>(a)] = b;
        forest[static_cast<std::size_t>(e)] = true;
    }
    const auto choice = core::sparse::independent_columns(A, order, 1e-10, 1e-7);
    EXPECT_EQ(choice.independent, forest);
    EXPECT_EQ(choice.rank, m * m - 1);
    EXPECT_EQ(choice.doubtful, 0);
}

TEST(SparseLu, SolvesSquareAndTallConsistentSystems) {
    const SparseMatrix K = grid(12);
    Vector x_true(K.cols());
    for (core::sparse::Index k = 0; k < x_true.size(); ++k) x_true(k) = std::sin(0.3 * static_cast<double>(k)) + 2.0;
    // Square: the grid Laplacian.
    const Vector b = K * x_true;
    const auto lu = core::sparse::SparseLu::factor(K, 1e-7);
    ASSERT_TRUE(lu.has_value());
    const auto x = lu->solve(b);
    ASSERT_TRUE(x.has_value());
    EXPECT_LE((*x - x_true).cwiseAbs().maxCoeff(), 1e-12);

    // Tall: the Laplacian with the sum of its first two rows appended.
    std::vector<Triplet> t;
    for (core::sparse::Index c = 0; c < K.outerSize(); ++c) {
        for (SparseMatrix::InnerIterator it(K, c); it; ++it) {
            t.emplace_back(static_cast<int>(it.row()), static_cast<int>(c), it.value());
            if (it.row() < 2) t.emplace_back(static_cast<int>(K.rows()), static_cast<int>(c), it.value());
        }
    }
    SparseMatrix tall(K.rows() + 1, K.cols());
    tall.setFromTriplets(t.begin(), t.end());
    const auto lu_tall = core::sparse::SparseLu::factor(tall, 1e-7);
    ASSERT_TRUE(lu_tall.has_value());
    const auto y = lu_tall->solve(tall * x_true);
    ASSERT_TRUE(y.has_value());
    EXPECT_LE((*y - x_true).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(SparseLu, RefusesDependentColumnsWideMatricesAndNonFiniteEntries) {
    core::linalg::Matrix M(3, 3);
    M << 1, 2, 3,
         2, 4, 6.0000000001,
         0, 1, 1;
    // Column 3 − (column 1 + column 2) leaves 1e-10 / 6: within the doubt.
    EXPECT_FALSE(core::sparse::SparseLu::factor(dense_to_sparse(M), 1e-7).has_value());
    EXPECT_TRUE(core::sparse::SparseLu::factor(dense_to_sparse(M), 1e-12).has_value());
    EXPECT_FALSE(core::sparse::SparseLu::factor(dense_to_sparse(M.leftCols(2).transpose()), 1e-7).has_value());
    M(2, 2) = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(core::sparse::SparseLu::factor(dense_to_sparse(M), 1e-7).has_value());
}

// The grid Laplacian's largest eigenvalue is 4 + 4·cos(π/(m+1)), its
// Gershgorin bound 8: on grids small enough for the two to differ by more
// than 2 %, the closer bound lies between them, within 2 % of the
// eigenvalue.
TEST(SparseSolve, EigenvalueBoundIsCloseAboveTheLargestEigenvalue) {
    for (const int m : {3, 5, 8}) {
        SCOPED_TRACE(m);
        const double largest = 4.0 + 4.0 * std::cos(std::numbers::pi / (m + 1));
        const double bound = core::sparse::eigenvalue_bound(grid(m));
        EXPECT_GE(bound, largest);
        EXPECT_LE(bound, 1.02 * largest * (1.0 + 1e-12));
        EXPECT_LT(bound, 8.0);
    }
    EXPECT_EQ(core::sparse::eigenvalue_bound(SparseMatrix(0, 0)), 0.0);
}

namespace {

// The Laplacian of a path of n unknowns with free ends: singular, its null
// space the constant vector.
SparseMatrix free_path(int n) {
    std::vector<Triplet> t;
    for (int k = 0; k < n; ++k) {
        t.emplace_back(k, k, (k == 0 || k == n - 1) ? 1.0 : 2.0);
        if (k + 1 < n) {
            t.emplace_back(k, k + 1, -1.0);
            t.emplace_back(k + 1, k, -1.0);
        }
    }
    SparseMatrix A(n, n);
    A.setFromTriplets(t.begin(), t.end());
    return A;
}

}  // namespace

// The grid Laplacian's largest eigenvalue 4 + 4·cos(π/(m+1)) lies in the
// bracket, and the bracket is a thousandth wide at most, also on grids whose
// top eigenvalues crowd together.
TEST(SparseSolve, LargestEigenvalueIsBracketedClosely) {
    for (const int m : {3, 10, 40}) {
        SCOPED_TRACE(m);
        const double largest = 4.0 + 4.0 * std::cos(std::numbers::pi / (m + 1));
        const core::sparse::EigenvalueBracket b = core::sparse::largest_eigenvalue(grid(m));
        EXPECT_LE(b.lower, largest * (1.0 + 1e-12));
        EXPECT_GE(b.upper, largest);
        EXPECT_LE(b.upper, 1.001 * b.lower);
    }
    const core::sparse::EigenvalueBracket empty = core::sparse::largest_eigenvalue(SparseMatrix(0, 0));
    EXPECT_EQ(empty.lower, 0.0);
    EXPECT_EQ(empty.upper, 0.0);
}

// The eigenvectors below a limit of a positive semi-definite matrix made of
// `count` free paths of twenty unknowns (each constant on one path: its
// null space) and one path held at an end (definite, smallest eigenvalue
// 2 − 2·cos(π/41)): exactly the null space, one vector per free path, also
// when there are more of them than the first block holds; nothing below a
// limit under the smallest eigenvalue of a definite matrix.
TEST(SparseSolve, ModesBelowALimitAreTheLowestEigenvectors) {
    const int len = 20;
    for (const int count : {1, 3, 10}) {
        SCOPED_TRACE(count);
        const int n = len * (count + 1);
        std::vector<Triplet> t;
        for (int p = 0; p <= count; ++p) {
            const SparseMatrix path = free_path(len);
            for (int c = 0; c < len; ++c)
                for (SparseMatrix::InnerIterator it(path, c); it; ++it)
                    t.emplace_back(p * len + it.row(), p * len + c, it.value());
        }
        t.emplace_back(count * len, count * len, 1.0);
        SparseMatrix A(n, n);
        A.setFromTriplets(t.begin(), t.end());
        const double limit = 1e-6;
        const std::optional<core::sparse::LowModes> low = core::sparse::modes_below(A, limit);
        ASSERT_TRUE(low.has_value());
        ASSERT_EQ(low->vectors.cols(), count);
        core::sparse::Matrix exact = core::sparse::Matrix::Zero(n, count);
        for (int p = 0; p < count; ++p) exact.block(p * len, p, len, 1).setConstant(1.0 / std::sqrt(len));
        for (int k = 0; k < count; ++k) {
            EXPECT_NEAR(low->values(k), 0.0, 1e-12);
            EXPECT_NEAR((exact.transpose() * low->vectors.col(k)).norm(), 1.0, 1e-9);
        }
    }
    const std::optional<core::sparse::LowModes> none = core::sparse::modes_below(grid(6), 0.1);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->vectors.cols(), 0);
}
