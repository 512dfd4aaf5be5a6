#include "core/linalg.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace la = core::linalg;
using la::Index;
using la::Matrix;
using la::Vector;

Matrix mat(Index rows, Index cols, std::initializer_list<double> values) {
    Matrix m(rows, cols);
    auto it = values.begin();
    for (Index i = 0; i < rows; ++i)
        for (Index j = 0; j < cols; ++j) m(i, j) = *it++;
    return m;
}

Vector vec(std::initializer_list<double> values) {
    Vector v(static_cast<Index>(values.size()));
    Index i = 0;
    for (double x : values) v[i++] = x;
    return v;
}

double max_abs(const Matrix& m) { return m.size() == 0 ? 0.0 : m.cwiseAbs().maxCoeff(); }

void expect_orthonormal_columns(const Matrix& Z) {
    const Matrix gram = Z.transpose() * Z;
    EXPECT_LT(max_abs(gram - Matrix::Identity(Z.cols(), Z.cols())), 1e-12);
}

template <class F>
void expect_singular(F&& f) {
    try {
        f();
        ADD_FAILURE() << "no error thrown";
    } catch (const core::SingularMatrixError& e) {
        EXPECT_NE(std::string(e.what()).find("matrix"), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------------------
// Rank

TEST(LinalgRank, CountsIndependentDirections) {
    struct Case {
        const char* name;
        Matrix A;
        Index rank;
    };
    const std::vector<Case> cases = {
        {"dependent rows", mat(2, 2, {1, 2, 2, 4}), 1},
        {"identity", Matrix::Identity(3, 3), 3},
        {"zero", Matrix::Zero(3, 2), 0},
        {"third row sum of first two", mat(3, 3, {1, 2, 3, 4, 5, 6, 5, 7, 9}), 2},
        {"wide full row rank", mat(2, 3, {1, 0, 1, 0, 1, 1}), 2},
        {"tall rank one", mat(3, 2, {1, -1, 2, -2, -3, 3}), 1},
        {"no rows", Matrix(0, 4), 0},
        {"no columns", Matrix(3, 0), 0},
        {"empty", Matrix(0, 0), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(la::matrix_rank(c.A), c.rank) << c.name;
}

TEST(LinalgRank, DefaultThresholdIsLargestDimensionTimesEpsilonAndStrict) {
    // diag(1, d) in a 2 x 3 matrix: threshold = 1 * max(2, 3) * 2^-52.
    const double threshold = 3.0 * 0x1p-52;
    auto with_small = [](double d) {
        Matrix A = Matrix::Zero(2, 3);
        A(0, 0) = 1.0;
        A(1, 1) = d;
        return A;
    };
    EXPECT_EQ(la::matrix_rank(with_small(threshold * 1.01)), 2);
    EXPECT_EQ(la::matrix_rank(with_small(threshold)), 1);  // equal is not above
    EXPECT_EQ(la::matrix_rank(with_small(threshold * 0.99)), 1);
    // The smaller dimension would give 2 * eps and count the value in.
    EXPECT_EQ(la::matrix_rank(with_small(2.5 * 0x1p-52)), 1);
    // The threshold scales with the largest singular value.
    Matrix big = with_small(1e-4);
    big(0, 0) = 1e12;
    EXPECT_EQ(la::matrix_rank(big), 1);  // 1e-4 < 1e12 * 3 * eps ≈ 6.7e-4
}

TEST(LinalgRank, ExplicitTolerance) {
    const Matrix A = mat(2, 2, {1, 0, 0, 1e-3});
    EXPECT_EQ(la::matrix_rank(A, 1e-2), 1);
    EXPECT_EQ(la::matrix_rank(A, 1e-4), 2);
    EXPECT_EQ(la::matrix_rank(A, 1e-3), 1);
}

TEST(LinalgRank, NonFiniteEntriesAreRefused) {
    EXPECT_THROW(la::matrix_rank(mat(1, 2, {1, NAN})), core::ValueError);
    EXPECT_THROW(la::matrix_rank(mat(1, 2, {1, INFINITY})), core::ValueError);
}

// ---------------------------------------------------------------------------
// Null space

TEST(LinalgNullSpace, SpansExactlyTheSolutionsOfCxEqualsZero) {
    struct Case {
        const char* name;
        Matrix C;
        Index dim;
    };
    const std::vector<Case> cases = {
        {"2 x 3 independent rows", mat(2, 3, {1, 2, 3, 0, 1, 1}), 1},
        {"rank one 3 x 3", mat(3, 3, {1, 2, 3, 2, 4, 6, -1, -2, -3}), 2},
        {"single row", mat(1, 3, {1, 0, 0}), 2},
        {"identity", Matrix::Identity(3, 3), 0},
        {"zero row", mat(1, 2, {0, 0}), 2},
        {"tall full column rank", mat(4, 2, {1, 0, 0, 1, 1, 1, 2, 3}), 0},
        {"inclined support row", mat(2, 3, {0.6, 0.8, 0, 0, 0, 1}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix Z = la::null_space(c.C, c.C.cols());
        ASSERT_EQ(Z.rows(), c.C.cols());
        ASSERT_EQ(Z.cols(), c.dim);
        EXPECT_LT(max_abs(c.C * Z), 1e-12);
        expect_orthonormal_columns(Z);
    }
}

TEST(LinalgNullSpace, KnownBases) {
    // x + 2y + 3z = 0, y + z = 0  ->  (1, 1, -1) / sqrt(3)
    const Matrix Z = la::null_space(mat(2, 3, {1, 2, 3, 0, 1, 1}), 3);
    EXPECT_TRUE(la::span_equal(Z, vec({1, 1, -1})));
    // A single row (1, 0, 0): both columns have a zero first entry.
    const Matrix Z1 = la::null_space(mat(1, 3, {1, 0, 0}), 3);
    EXPECT_EQ(Z1(0, 0), 0.0);
    EXPECT_EQ(Z1(0, 1), 0.0);
    EXPECT_TRUE(la::span_equal(Z1, mat(3, 2, {0, 0, 1, 0, 0, 1})));
}

TEST(LinalgNullSpace, NoConstraintRowsGiveTheIdentity) {
    EXPECT_EQ(la::null_space(Matrix(0, 5), 5), Matrix::Identity(5, 5));
    EXPECT_EQ(la::null_space(Matrix(0, 0), 4), Matrix::Identity(4, 4));
    // Rows without columns hold no entries either.
    EXPECT_EQ(la::null_space(Matrix(3, 0), 4), Matrix::Identity(4, 4));
    const Matrix none = la::null_space(Matrix(2, 0), 0);
    EXPECT_EQ(none.rows(), 0);
    EXPECT_EQ(none.cols(), 0);
}

TEST(LinalgNullSpace, ToleranceIsRelativeAboveOneAndAbsoluteBelow) {
    // sigma_max ≈ 1.414, second ≈ 7e-12 < 1e-10 * 1.414: one free direction.
    const Matrix Z = la::null_space(mat(2, 2, {1, 0, 1, 1e-11}), 2);
    ASSERT_EQ(Z.cols(), 1);
    EXPECT_NEAR(std::abs(Z(0, 0)), 0.0, 1e-10);
    EXPECT_NEAR(std::abs(Z(1, 0)), 1.0, 1e-12);
    // sigma_max = 1e-12 < 1: the absolute 1e-10 applies and nothing is fixed.
    EXPECT_EQ(la::null_space(mat(1, 2, {1e-12, 0}), 2).cols(), 2);
    // sigma_max = 1e8: the threshold is 1e-10 * 1e8 = 1e-2.
    EXPECT_EQ(la::null_space(mat(2, 2, {1e8, 0, 0, 1e-3}), 2).cols(), 1);
    EXPECT_EQ(la::null_space(mat(2, 2, {1e8, 0, 0, 1}), 2).cols(), 0);
    // An explicit tolerance: 1e-7 * 1e8 = 10 > 1.
    EXPECT_EQ(la::null_space(mat(2, 2, {1e8, 0, 0, 1}), 2, 1e-7).cols(), 1);
}

TEST(LinalgNullSpace, WrongColumnCountIsRefused) {
    EXPECT_THROW(la::null_space(mat(1, 3, {1, 0, 0}), 2), core::ValueError);
}

// ---------------------------------------------------------------------------
// Least squares

TEST(LinalgLstsq, OverdeterminedConsistentSystemIsSolvedExactly) {
    const auto r = la::lstsq(mat(3, 2, {1, 0, 0, 1, 1, 1}), vec({1, 2, 3}));
    EXPECT_EQ(r.rank, 2);
    EXPECT_NEAR(r.x[0], 1.0, 1e-14);
    EXPECT_NEAR(r.x[1], 2.0, 1e-14);
    ASSERT_EQ(r.residuals.size(), 1);
    EXPECT_NEAR(r.residuals[0], 0.0, 1e-26);
    EXPECT_EQ(r.null_basis.cols(), 0);
}

TEST(LinalgLstsq, OverdeterminedInconsistentSystemMatchesNormalEquations) {
    // Line through (0, 1), (1, 2), (2, 2): AᵀA = [[3, 3], [3, 5]], Aᵀb = (5, 6)
    // give c0 = 7/6, c1 = 1/2; residuals -1/6, 1/3, -1/6, squared sum 1/6.
    const Matrix A = mat(3, 2, {1, 0, 1, 1, 1, 2});
    const auto r = la::lstsq(A, vec({1, 2, 2}));
    EXPECT_EQ(r.rank, 2);
    EXPECT_NEAR(r.x[0], 7.0 / 6.0, 1e-14);
    EXPECT_NEAR(r.x[1], 0.5, 1e-14);
    ASSERT_EQ(r.residuals.size(), 1);
    EXPECT_NEAR(r.residuals[0], 1.0 / 6.0, 1e-14);
    ASSERT_EQ(r.singular_values.size(), 2);
    EXPECT_GT(r.singular_values[0], r.singular_values[1]);
    // σ1² σ2² = det(AᵀA) = 6, σ1² + σ2² = trace(AᵀA) = 8.
    const Vector s2 = r.singular_values.cwiseAbs2();
    EXPECT_NEAR(s2[0] * s2[1], 6.0, 1e-12);
    EXPECT_NEAR(s2[0] + s2[1], 8.0, 1e-12);
}

TEST(LinalgLstsq, RankDeficientSystemsGiveTheMinimumNormSolution) {
    struct Case {
        const char* name;
        Matrix A;
        Vector b;
        Vector x;
        Index rank;
    };
    const std::vector<Case> cases = {
        {"one equation in two unknowns", mat(1, 2, {1, 1}), vec({2}), vec({1, 1}), 1},
        {"repeated equation", mat(2, 2, {1, 1, 1, 1}), vec({2, 2}), vec({1, 1}), 1},
        // b projects onto span(1, 2) as (1/5)(1, 2): x1 + x2 = 1/5, shortest x.
        {"dependent and inconsistent", mat(2, 2, {1, 1, 2, 2}), vec({1, 0}), vec({0.1, 0.1}), 1},
        {"underdetermined", mat(2, 3, {1, 0, 1, 0, 1, 0}), vec({2, 3}), vec({1, 3, 1}), 2},
        {"zero matrix", Matrix::Zero(2, 2), vec({1, 1}), vec({0, 0}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = la::lstsq(c.A, c.b);
        EXPECT_EQ(r.rank, c.rank);
        ASSERT_EQ(r.x.size(), c.x.size());
        EXPECT_LT((r.x - c.x).cwiseAbs().maxCoeff(), 1e-14);
        EXPECT_EQ(r.residuals.size(), 0);  // only reported for full rank, rows > cols
        ASSERT_EQ(r.null_basis.cols(), c.A.cols() - c.rank);
        EXPECT_LT(max_abs(c.A * r.null_basis), 1e-13);
        expect_orthonormal_columns(r.null_basis);
        // The minimum-norm solution has no component in the null space.
        EXPECT_LT(max_abs(r.null_basis.transpose() * r.x), 1e-14);
    }
}

TEST(LinalgLstsq, AutomaticCutOffDropsValuesNotAboveEpsTimesLargestDimension) {
    // Rows (1, 0), (0, d), (0, 0): cut-off = 2^-52 * max(3, 2) * 1.
    const double cut = 3 * 0x1p-52;
    auto solve_with = [](double d, std::optional<double> rcond = std::nullopt) {
        return la::lstsq(mat(3, 2, {1, 0, 0, d, 0, 0}), vec({1, 1, 0}), rcond);
    };
    const auto at = solve_with(cut);
    EXPECT_EQ(at.rank, 1);
    EXPECT_EQ(at.x[1], 0.0);
    const auto above = solve_with(cut * 2);
    EXPECT_EQ(above.rank, 2);
    EXPECT_DOUBLE_EQ(above.x[1], 1.0 / (cut * 2));
    // The smaller dimension would put the cut-off at 2 * 2^-52 and keep d.
    EXPECT_EQ(solve_with(2.5 * 0x1p-52).rank, 1);
    // An explicit ratio replaces the default; a negative one means 2^-52.
    EXPECT_EQ(solve_with(1e-3, 1e-2).rank, 1);
    EXPECT_EQ(solve_with(1e-3, 1e-4).rank, 2);
    EXPECT_EQ(solve_with(cut, -1.0).rank, 2);
    EXPECT_EQ(solve_with(0x1p-52, -1.0).rank, 1);
}

TEST(LinalgLstsq, NullBasisOfAWideSystemIncludesDirectionsBeyondTheRows) {
    const auto r = la::lstsq(mat(1, 3, {0, 0, 2}), vec({4}));
    EXPECT_EQ(r.rank, 1);
    EXPECT_LT((r.x - vec({0, 0, 2})).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_TRUE(la::span_equal(r.null_basis, mat(3, 2, {1, 0, 0, 1, 0, 0})));
}

TEST(LinalgLstsq, SeveralRightHandSides) {
    const Matrix A = mat(3, 2, {1, 0, 1, 1, 1, 2});
    const Matrix B = mat(3, 2, {1, 1, 2, 3, 2, 5});  // second column exactly 1 + 2t
    const auto r = la::lstsq_multi(A, B);
    EXPECT_EQ(r.rank, 2);
    EXPECT_NEAR(r.x(0, 0), 7.0 / 6.0, 1e-14);
    EXPECT_NEAR(r.x(1, 0), 0.5, 1e-14);
    EXPECT_NEAR(r.x(0, 1), 1.0, 1e-14);
    EXPECT_NEAR(r.x(1, 1), 2.0, 1e-14);
    ASSERT_EQ(r.residuals.size(), 2);
    EXPECT_NEAR(r.residuals[0], 1.0 / 6.0, 1e-14);
    EXPECT_NEAR(r.residuals[1], 0.0, 1e-26);
}

TEST(LinalgLstsq, EmptySystems) {
    const auto no_rows = la::lstsq(Matrix(0, 3), Vector(0));
    EXPECT_EQ(no_rows.rank, 0);
    EXPECT_EQ(no_rows.x, Vector::Zero(3));
    EXPECT_EQ(no_rows.null_basis, Matrix::Identity(3, 3));
    EXPECT_EQ(no_rows.singular_values.size(), 0);

    const auto no_cols = la::lstsq(Matrix(2, 0), vec({3, 4}));
    EXPECT_EQ(no_cols.rank, 0);
    EXPECT_EQ(no_cols.x.size(), 0);
    ASSERT_EQ(no_cols.residuals.size(), 1);  // full (zero) column rank, rows > cols
    EXPECT_EQ(no_cols.residuals[0], 25.0);
}

TEST(LinalgLstsq, BadInputIsRefused) {
    EXPECT_THROW(la::lstsq(mat(2, 2, {1, 0, 0, 1}), vec({1, 2, 3})), core::ValueError);
    EXPECT_THROW(la::lstsq_multi(mat(2, 2, {1, 0, 0, 1}), Matrix(3, 1)), core::ValueError);
    EXPECT_THROW(la::lstsq(mat(1, 2, {NAN, 1}), vec({1})), core::ValueError);
    EXPECT_THROW(la::lstsq(mat(1, 2, {1, 1}), vec({INFINITY})), core::ValueError);
}

// ---------------------------------------------------------------------------
// Square systems

// The LU shortcut for square systems of clearly full rank gives an answer
// only where lstsq's own rule finds full rank, and then lstsq's solution.
// Seeded matrices U·diag(σ)·Vᵀ of 1 to 36 rows with σ spread from 1 down to
// σmin: well conditioned ones take the shortcut, those near the cut-off
// (2^-52 · n) or below it, and the exactly singular, never do.
TEST(LinalgClearlyRegular, AnswersOnlyWhereLstsqFindsFullRank) {
    std::uint64_t state = 7;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
    };
    const auto random = [&](Index r, Index c) {
        Matrix m(r, c);
        for (Index k = 0; k < m.size(); ++k) m.data()[k] = next();
        return m;
    };
    for (Index n = 1; n <= 36; n += 5) {
        const Matrix U = Eigen::HouseholderQR<Matrix>(random(n, n)).householderQ();
        const Matrix V = Eigen::HouseholderQR<Matrix>(random(n, n)).householderQ();
        for (const double smallest : {1.0, 1e-3, 1e-9, 1e-13, 1e-15, 1e-17, 0.0}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", smallest = " + std::to_string(smallest));
            Vector s(n);
            for (Index k = 0; k < n; ++k)
                s[k] = n == 1 ? smallest : std::pow(smallest, static_cast<double>(k) / (n - 1));
            const Matrix A = U * s.asDiagonal() * V.transpose();
            const Vector b = random(n, 1);
            const double rcond = la::eps * static_cast<double>(n);
            const la::LstsqResult ls = la::lstsq(A, b, rcond);
            const auto shortcut = la::solve_if_clearly_regular(A, b, rcond);
            if (smallest >= 1e-3) { EXPECT_TRUE(shortcut.has_value()); }
            if (ls.rank < n) { EXPECT_FALSE(shortcut.has_value()); }
            if (smallest <= 1e-13 && n > 1) { EXPECT_FALSE(shortcut.has_value()); }
            if (shortcut) {
                EXPECT_EQ(ls.rank, n);
                EXPECT_LT((*shortcut - ls.x).norm(), 1e-9 * ls.x.norm());
            }
        }
        // Exactly rank deficient: the product of n × (n − 1) and (n − 1) × n.
        if (n > 1) {
            const Matrix A = random(n, n - 1) * random(n - 1, n);
            EXPECT_FALSE(la::solve_if_clearly_regular(A, random(n, 1), la::eps * n).has_value()) << n;
        }
    }
}

// A well-conditioned system whose factors a bound on their comparison
// matrices cannot settle: the upper triangle of ones (its inverse is the
// bidiagonal 1, −1, so σmin ≥ 1/2, while the comparison matrix's inverse
// grows as 2^n).  It is still solved by the factorisation; b = (1, …, 1)
// gives the last unit vector, exactly.
TEST(LinalgClearlyRegular, SolvesWhereOnlyTheFullCheckSettlesIt) {
    for (const Index n : {20, 60}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Matrix A = Matrix::Ones(n, n).triangularView<Eigen::Upper>();
        const auto x = la::solve_if_clearly_regular(A, Vector::Ones(n), la::eps * static_cast<double>(n));
        ASSERT_TRUE(x.has_value());
        Vector expected = Vector::Zero(n);
        expected[n - 1] = 1.0;
        EXPECT_EQ(*x, expected);
    }
}

// The equations of a truss mechanism: a square panel without its diagonal
// on two pins (8 equations, 4 bars and 4 reactions, two rows in line); of a
// near-mechanism: two bars at a joint 1e-14 out of line, which lstsq still
// finds of full rank, too near its cut-off for the shortcut.  Then the
// shapes and inputs left to lstsq.
TEST(LinalgClearlyRegular, RefusesMechanismsAndOtherShapes) {
    // Columns: bars 1-2, 2-3, 3-4, 4-1 (unit directions), reactions Ax, Ay
    // at joint 1 and Bx, By at joint 2; rows x, y of joints 1 … 4.
    const Matrix panel = mat(8, 8, {1, 0, 0, 0, 1, 0, 0, 0,     //
                                    0, 0, 0, 1, 0, 1, 0, 0,     //
                                    -1, 0, 0, 0, 0, 0, 1, 0,    //
                                    0, 1, 0, 0, 0, 0, 0, 1,     //
                                    0, 0, -1, 0, 0, 0, 0, 0,    //
                                    0, -1, 0, 0, 0, 0, 0, 0,    //
                                    0, 0, 1, 0, 0, 0, 0, 0,     //
                                    0, 0, 0, -1, 0, 0, 0, 0});
    const Vector load = vec({0, 0, 0, 0, 5, 0, 0, 0});
    EXPECT_LT(la::lstsq(panel, load, 8 * la::eps).rank, 8);
    EXPECT_FALSE(la::solve_if_clearly_regular(panel, load, 8 * la::eps).has_value());
    // Two bars nearly in line at a joint: a near-mechanism.
    const double h = 1e-14;
    const double c = 1.0 / std::sqrt(1.0 + h * h);
    const Matrix shallow = mat(2, 2, {c, -c, h * c, h * c});
    EXPECT_FALSE(la::solve_if_clearly_regular(shallow, vec({0, 1}), 2 * la::eps).has_value());
    // A zero or tiny cut-off still keeps the margin of the default one.
    EXPECT_FALSE(la::solve_if_clearly_regular(shallow, vec({0, 1}), 0.0).has_value());
    EXPECT_TRUE(la::solve_if_clearly_regular(mat(2, 2, {c, -c, 0.5, 0.5}), vec({0, 1}), 0.0).has_value());

    EXPECT_FALSE(la::solve_if_clearly_regular(mat(3, 2, {1, 0, 0, 1, 0, 0}), vec({1, 1, 0}), 0.0));
    EXPECT_FALSE(la::solve_if_clearly_regular(Matrix(0, 0), Vector(0), 0.0));
    EXPECT_FALSE(la::solve_if_clearly_regular(mat(2, 2, {1, 0, 0, NAN}), vec({1, 1}), 0.0));
    EXPECT_FALSE(la::solve_if_clearly_regular(mat(2, 2, {1, 0, 0, 1}), vec({1, INFINITY}), 0.0));
    EXPECT_FALSE(la::solve_if_clearly_regular(Matrix::Zero(3, 3), vec({1, 1, 1}), 0.0));
    // The solution of a regular system, exactly where the arithmetic is exact.
    const auto x = la::solve_if_clearly_regular(mat(2, 2, {2, 0, 0, 4}), vec({1, 1}), 0.0);
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ((*x)[0], 0.5);
    EXPECT_EQ((*x)[1], 0.25);
}

TEST(LinalgSolve, SolvesSquareSystems) {
    // 2x + y + z = 7, x + 3y + 2z = 13, x = 1  ->  (1, 2, 3)
    const Vector x = la::solve(mat(3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0}), vec({7, 13, 1}));
    EXPECT_LT((x - vec({1, 2, 3})).cwiseAbs().maxCoeff(), 1e-14);
    // A zero in the first pivot position needs a row exchange.
    const Vector y = la::solve(mat(2, 2, {0, 1, 1, 0}), vec({2, 3}));
    EXPECT_EQ(y, vec({3, 2}));
    // Several right-hand sides at once.
    const Matrix X = la::solve_multi(mat(2, 2, {2, 0, 0, 4}), mat(2, 2, {2, 4, 4, 8}));
    EXPECT_EQ(X, mat(2, 2, {1, 2, 1, 2}));
    EXPECT_EQ(la::solve(Matrix(0, 0), Vector(0)).size(), 0);
    EXPECT_EQ(la::solve_multi(Matrix(0, 0), Matrix(0, 3)).cols(), 3);
}

TEST(LinalgSolve, SingularSystemsThrowWithMatrixInTheText) {
    const std::vector<Matrix> singular = {
        mat(2, 2, {1, 2, 2, 4}),                 // dependent rows: exact zero pivot
        Matrix::Zero(3, 3),                      // nothing at all
        mat(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 0}),  // a free unknown
        mat(2, 2, {1, 1, 1, 1}),
    };
    for (const auto& A : singular) {
        expect_singular([&] { la::solve(A, Vector::Ones(A.rows())); });
        expect_singular([&] { la::solve_multi(A, Matrix::Ones(A.rows(), 2)); });
        expect_singular([&] { la::inv(A); });
    }
}

TEST(LinalgSolve, NonFiniteAnswersAreReportedAsSingular) {
    // Pivots 1e-300 are not zero, but the answer 1e600 overflows.
    expect_singular([] { la::solve(mat(2, 2, {1e-300, 0, 0, 1e-300}), vec({1e300, 1})); });
    expect_singular([] { la::solve(mat(2, 2, {1, NAN, 0, 1}), vec({1, 1})); });
    expect_singular([] { la::solve(mat(2, 2, {1, 0, 0, 1}), vec({INFINITY, 1})); });
}

// The Cholesky solve answers only for a positive definite system: by hand
// on one, nothing for a singular, indefinite or non-finite one (where
// solve() decides), and a finite answer or nothing, never an overflow.
TEST(LinalgSolveSpd, AnswersPositiveDefiniteSystemsAndLeavesTheRestToSolve) {
    // 4x + 2y = 8, 2x + 5y + z = 15, y + 3z = 11  ->  (1, 2, 3)
    const Matrix A = mat(3, 3, {4, 2, 0, 2, 5, 1, 0, 1, 3});
    const std::optional<Vector> x = la::solve_spd(A, vec({8, 15, 11}));
    ASSERT_TRUE(x.has_value());
    EXPECT_LT((*x - vec({1, 2, 3})).cwiseAbs().maxCoeff(), 1e-14);
    EXPECT_EQ(la::solve_spd(Matrix(0, 0), Vector(0))->size(), 0);

    const std::vector<std::pair<const char*, Matrix>> refused = {
        {"exactly singular", mat(2, 2, {1, 1, 1, 1})},
        {"zero", Matrix::Zero(3, 3)},
        {"indefinite", mat(2, 2, {1, 2, 2, 1})},
        {"negative definite", mat(2, 2, {-2, 0, 0, -3})},
        {"NaN entry", mat(2, 2, {1, 0, 0, NAN})},
        {"infinite entry", mat(2, 2, {INFINITY, 0, 0, 1})},
    };
    for (const auto& [what, M] : refused) EXPECT_FALSE(la::solve_spd(M, Vector::Ones(M.rows())).has_value()) << what;
    // Pivots 1e-300 are positive, but the answer 1e600 overflows.
    EXPECT_FALSE(la::solve_spd(mat(2, 2, {1e-300, 0, 0, 1e-300}), vec({1e300, 1})).has_value());
    EXPECT_THROW(la::solve_spd(mat(2, 3, {1, 0, 0, 0, 1, 0}), Vector::Ones(2)), core::ValueError);
    EXPECT_THROW(la::solve_spd(Matrix::Identity(2, 2), Vector::Ones(3)), core::ValueError);
}

// Sums whose plain rounding loses everything come out exact.
TEST(LinalgCompensatedSum, KeepsWhatPlainRoundingLoses) {
    {
        la::CompensatedSum s(1e16);
        s.add(1.0);
        s.add(-1e16);
        EXPECT_EQ(s.value(), 1.0);  // plainly summed: 0
    }
    {
        // (1 + 2^-30)(1 − 2^-30) − 1 = −2^-60 exactly; the rounded product is 1.
        la::CompensatedSum s(-1.0);
        s.add_product(1.0 + 0x1p-30, 1.0 - 0x1p-30);
        EXPECT_EQ(s.value(), -0x1p-60);
    }
}

// The Hilbert matrix scaled by lcm(1, …, 15) = 360360 has integer entries,
// so with x = (1, …, 1) its right-hand side is exact.  Its condition number
// (about 1.5e10 at order 8) costs a plain factorisation some six digits;
// refined, the answer is the exact one to rounding.  A well-conditioned
// system keeps its plain answer to the bit.
TEST(LinalgRefine, RecoversTheDigitsAnIllConditionedSolveLoses) {
    const Index n = 8;
    Matrix H(n, n);
    for (Index i = 0; i < n; ++i)
        for (Index j = 0; j < n; ++j) H(i, j) = 360360.0 / static_cast<double>(i + j + 1);
    const Vector b = H * Vector::Ones(n);  // integer sums, exact
    const double plain = (*la::solve_spd(H, b) - Vector::Ones(n)).cwiseAbs().maxCoeff();
    EXPECT_GT(plain, 1e-10);
    const std::optional<la::Refined> spd = la::solve_spd_refined(H, b);
    ASSERT_TRUE(spd.has_value());
    EXPECT_TRUE(spd->settled);
    EXPECT_GT(spd->steps, 0);
    EXPECT_LT((spd->x - Vector::Ones(n)).cwiseAbs().maxCoeff(), 1e-13);
    const la::Refined lu = la::solve_refined(H, b);
    EXPECT_TRUE(lu.settled);
    EXPECT_LT((lu.x - Vector::Ones(n)).cwiseAbs().maxCoeff(), 1e-13);

    const Matrix A = mat(3, 3, {4, 2, 0, 2, 5, 1, 0, 1, 3});
    const Vector c = vec({8, 15, 11.5});
    const la::Refined kept = *la::solve_spd_refined(A, c);
    EXPECT_TRUE(kept.settled);
    EXPECT_EQ(kept.steps, 0);
    const Vector plain_x = *la::solve_spd(A, c);
    for (Index i = 0; i < 3; ++i) EXPECT_EQ(kept.x(i), plain_x(i));
    const Vector plain_lu = la::solve(A, c);
    const la::Refined kept_lu = la::solve_refined(A, c);
    for (Index i = 0; i < 3; ++i) EXPECT_EQ(kept_lu.x(i), plain_lu(i));
    EXPECT_THROW(la::solve_refined(mat(2, 2, {1, 1, 1, 1}), Vector::Ones(2)), core::SingularMatrixError);
}

// Corrections that do not shrink leave the answer unsettled: here each
// overshoots the error threefold, so the error doubles at every step.
TEST(LinalgRefine, CorrectionsThatDoNotShrinkAreNotSettled) {
    const Vector b = vec({1.0, 2.0});
    const la::Refined r = la::refine(
        vec({1.5, 2.5}), Vector::Ones(2), [&](const Vector& x) { return Vector(b - x); },
        [](const Vector& res) -> std::optional<Vector> { return Vector(3.0 * res); });
    EXPECT_FALSE(r.settled);
    EXPECT_GT(r.error, la::REFINED_TRUST);
    // A correction that cannot be made (the factorisation's solve fails).
    const la::Refined failed = la::refine(
        vec({1.5, 2.5}), Vector::Ones(2), [&](const Vector& x) { return Vector(b - x); },
        [](const Vector&) -> std::optional<Vector> { return std::nullopt; });
    EXPECT_FALSE(failed.settled);
}

// The 2 × 2 solve answers as solve() does: by hand on small systems, to the
// bit on systems of every shape the pivot search and the skipped zeros can
// take (ties of the first column, zeros of either sign on the right, rows
// near dependent, magnitudes far apart), and with the same error on every
// singular or overflowing one.
TEST(LinalgSolve, TwoByTwoSystemsGiveSolvesAnswersToTheBit) {
    // 2x + y = 3, x + 3y = 5 -> (0.8, 1.4); a zero first pivot takes the
    // other row first.
    const auto x = la::solve_2x2(2, 1, 1, 3, 3, 5);
    EXPECT_NEAR(x[0], 0.8, 1e-15);
    EXPECT_NEAR(x[1], 1.4, 1e-15);
    EXPECT_EQ(la::solve_2x2(0, 1, 1, 0, 2, 3), (std::array<double, 2>{3, 2}));

    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto same_as_solve = [&](double a00, double a01, double a10, double a11, double b0, double b1) {
        SCOPED_TRACE(::testing::Message() << "[" << a00 << " " << a01 << "; " << a10 << " " << a11 << "] x = ("
                                          << b0 << ", " << b1 << ")");
        Vector general;
        bool general_singular = false;
        try {
            general = la::solve(mat(2, 2, {a00, a01, a10, a11}), vec({b0, b1}));
        } catch (const core::SingularMatrixError&) {
            general_singular = true;
        }
        if (general_singular) {
            expect_singular([&] { la::solve_2x2(a00, a01, a10, a11, b0, b1); });
            return;
        }
        const auto small = la::solve_2x2(a00, a01, a10, a11, b0, b1);
        EXPECT_EQ(bits(small[0]), bits(general(0)));
        EXPECT_EQ(bits(small[1]), bits(general(1)));
    };
    const std::vector<double> entries = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, -2.0 / 3.0, 0.6, 0.8, -0.6, 1e-300, 1e300};
    for (double a00 : entries)
        for (double a10 : {0.0, 1.0, -1.0, 0.6, -0.8, 1e300})
            for (double a01 : {0.0, 1.0, -0.8, 1.0 / 3.0})
                for (double a11 : {0.0, -0.0, 1.0, 0.6, -1e-300})
                    for (double b0 : {0.0, -0.0, 7.5, -1e300})
                        for (double b1 : {0.0, -0.0, -2.25, 1e-300}) same_as_solve(a00, a01, a10, a11, b0, b1);
    // A joint's member directions (cosines and sines of 0 … 180°) under
    // loads of every size.
    std::uint64_t state = 88172645463325252ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * 0x1p-53;
    };
    for (int k = 0; k < 20000; ++k) {
        const double t1 = 3.14159 * next(), t2 = 3.14159 * next();
        const double scale = std::pow(10.0, 8.0 * next() - 4.0);
        same_as_solve(std::cos(t1), std::cos(t2), std::sin(t1), std::sin(t2), scale * (next() - 0.5),
                      scale * (next() - 0.5));
    }
    // Non-finite entries and answers that overflow are singular, as there.
    for (const auto& [a00, b0] : {std::pair{1e-300, 1e300}, {NAN, 1.0}, {1.0, INFINITY}})
        same_as_solve(a00, 0.0, 0.0, 1e-300, b0, 1.0);
}

TEST(LinalgSolve, ShapeErrorsAreValueErrorsWithoutTheWordMatrix) {
    auto expect_shape_error = [](auto&& f) {
        try {
            f();
            ADD_FAILURE() << "no error thrown";
        } catch (const core::SingularMatrixError&) {
            ADD_FAILURE() << "reported as singular";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()).find("matrix"), std::string::npos) << e.what();
        }
    };
    expect_shape_error([] { la::solve(Matrix::Ones(2, 3), vec({1, 2})); });
    expect_shape_error([] { la::solve(Matrix::Identity(2, 2), vec({1, 2, 3})); });
    expect_shape_error([] { la::solve_multi(Matrix::Identity(2, 2), Matrix(3, 1)); });
    expect_shape_error([] { la::inv(Matrix::Ones(3, 2)); });
    expect_shape_error([] { la::det(Matrix::Ones(1, 2)); });
    expect_shape_error([] { la::eigh(Matrix::Ones(1, 2)); });
}

TEST(LinalgSolve, InverseAndDeterminant) {
    // [[4, 7], [2, 6]]⁻¹ = [[6, -7], [-2, 4]] / 10
    const Matrix I = la::inv(mat(2, 2, {4, 7, 2, 6}));
    EXPECT_LT(max_abs(I - mat(2, 2, {0.6, -0.7, -0.2, 0.4})), 1e-15);
    EXPECT_EQ(la::inv(Matrix(0, 0)).size(), 0);

    EXPECT_NEAR(la::det(mat(2, 2, {1, 2, 3, 4})), -2.0, 1e-14);
    EXPECT_NEAR(la::det(mat(3, 3, {2, 0, 0, 1, 3, 0, 5, 7, 4})), 24.0, 1e-13);
    EXPECT_NEAR(la::det(mat(2, 2, {0, 1, 1, 0})), -1.0, 1e-15);  // row exchange flips the sign
    EXPECT_EQ(la::det(mat(2, 2, {1, 2, 2, 4})), 0.0);
    EXPECT_EQ(la::det(Matrix(0, 0)), 1.0);
}

// ---------------------------------------------------------------------------
// Decompositions

TEST(LinalgSvd, FactorsReproduceTheMatrix) {
    // [[3, 0], [4, 5]]: σ1² + σ2² = 50, σ1 σ2 = 15  ->  σ = 3√5, √5.
    const Matrix A = mat(2, 2, {3, 0, 4, 5});
    const auto d = la::svd(A);
    EXPECT_NEAR(d.s[0], 3.0 * std::sqrt(5.0), 1e-14);
    EXPECT_NEAR(d.s[1], std::sqrt(5.0), 1e-14);
    EXPECT_LT(max_abs(d.U * d.s.asDiagonal() * d.Vt - A), 1e-14);

    // Wide: all three right singular vectors, the last one spanning the null space.
    const Matrix W = mat(2, 3, {1, 2, 3, 0, 1, 1});
    const auto full = la::svd(W, true);
    ASSERT_EQ(full.U.rows(), 2);
    ASSERT_EQ(full.U.cols(), 2);
    ASSERT_EQ(full.Vt.rows(), 3);
    ASSERT_EQ(full.Vt.cols(), 3);
    ASSERT_EQ(full.s.size(), 2);
    EXPECT_GE(full.s[0], full.s[1]);
    expect_orthonormal_columns(full.Vt.transpose());
    expect_orthonormal_columns(full.U);
    EXPECT_LT(max_abs(full.U * full.s.asDiagonal() * full.Vt.topRows(2) - W), 1e-14);
    EXPECT_LT(max_abs(W * full.Vt.row(2).transpose()), 1e-14);

    // Tall, thin factors.
    const Matrix T = W.transpose();
    const auto thin = la::svd(T, false);
    EXPECT_EQ(thin.U.rows(), 3);
    EXPECT_EQ(thin.U.cols(), 2);
    EXPECT_EQ(thin.Vt.rows(), 2);
    EXPECT_LT(max_abs(thin.U * thin.s.asDiagonal() * thin.Vt - T), 1e-14);
    EXPECT_EQ(la::svd(T, true).U.cols(), 3);
}

TEST(LinalgSvd, EmptyMatrices) {
    const auto full = la::svd(Matrix(0, 3), true);
    EXPECT_EQ(full.s.size(), 0);
    EXPECT_EQ(full.U.size(), 0);
    EXPECT_EQ(full.Vt, Matrix::Identity(3, 3));
    const auto thin = la::svd(Matrix(2, 0), false);
    EXPECT_EQ(thin.U.rows(), 2);
    EXPECT_EQ(thin.U.cols(), 0);
    EXPECT_EQ(thin.Vt.rows(), 0);
    EXPECT_EQ(la::singular_values(Matrix(0, 0)).size(), 0);
}

TEST(LinalgEigh, AscendingValuesWithOrthonormalVectors) {
    // [[2, 1], [1, 2]]: 1 with (1, -1)/√2, 3 with (1, 1)/√2.
    const auto e = la::eigh(mat(2, 2, {2, 1, 1, 2}));
    EXPECT_NEAR(e.values[0], 1.0, 1e-14);
    EXPECT_NEAR(e.values[1], 3.0, 1e-14);
    EXPECT_NEAR(std::abs(e.vectors(0, 0) + e.vectors(1, 0)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(e.vectors(0, 1) - e.vectors(1, 1)), 0.0, 1e-14);

    // Unsorted diagonal with a negative value: ascending order, vectors follow.
    const auto d = la::eigh(mat(3, 3, {3, 0, 0, 0, -1, 0, 0, 0, 2}));
    EXPECT_NEAR(d.values[0], -1.0, 1e-15);
    EXPECT_NEAR(d.values[1], 2.0, 1e-15);
    EXPECT_NEAR(d.values[2], 3.0, 1e-15);
    EXPECT_NEAR(std::abs(d.vectors(1, 0)), 1.0, 1e-15);
    EXPECT_NEAR(std::abs(d.vectors(2, 1)), 1.0, 1e-15);
    EXPECT_NEAR(std::abs(d.vectors(0, 2)), 1.0, 1e-15);

    // A stiffness-like matrix with a zero mode: A v = λ v for every pair.
    const Matrix K = mat(3, 3, {1, -1, 0, -1, 2, -1, 0, -1, 1});
    const auto k = la::eigh(K);
    EXPECT_NEAR(k.values[0], 0.0, 1e-14);
    EXPECT_NEAR(k.values[1], 1.0, 1e-14);
    EXPECT_NEAR(k.values[2], 3.0, 1e-14);
    expect_orthonormal_columns(k.vectors);
    EXPECT_LT(max_abs(K * k.vectors - k.vectors * k.values.asDiagonal()), 1e-14);
    EXPECT_TRUE(la::span_equal(k.vectors.col(0), vec({1, 1, 1})));
}

// The eigenvalues alone are eigh's to the bit (the stability test decides
// on them and takes the eigenvectors only for a mechanism): the 3 × 3
// path's 0, 1, 3, and seeded symmetric matrices of 1 to 60 rows, some with
// repeated or zero eigenvalues.
TEST(LinalgEigh, EigenvaluesAloneAreEighsToTheBit) {
    const Vector path = la::eigvalsh(mat(3, 3, {1, -1, 0, -1, 2, -1, 0, -1, 1}));
    ASSERT_EQ(path.size(), 3);
    EXPECT_NEAR(path[0], 0.0, 1e-14);
    EXPECT_NEAR(path[1], 1.0, 1e-14);
    EXPECT_NEAR(path[2], 3.0, 1e-14);
    std::uint64_t state = 99;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
    };
    for (int n = 1; n <= 60; n += 7) {
        Matrix B(n, (n + 1) / 2);
        for (Eigen::Index k = 0; k < B.size(); ++k) B.data()[k] = next();
        const Matrix A = B * B.transpose();  // rank (n + 1) / 2: zero eigenvalues
        const Vector alone = la::eigvalsh(A);
        const Vector with = la::eigh(A).values;
        ASSERT_EQ(alone.size(), with.size());
        for (Eigen::Index k = 0; k < alone.size(); ++k) EXPECT_EQ(alone[k], with[k]) << n << " " << k;
    }
    EXPECT_EQ(la::eigvalsh(Matrix(0, 0)).size(), 0);
    EXPECT_THROW(la::eigvalsh(mat(2, 2, {1, 0, NAN, 1})), core::ValueError);
}

TEST(LinalgEigh, EmptyAndNonFinite) {
    const auto e = la::eigh(Matrix(0, 0));
    EXPECT_EQ(e.values.size(), 0);
    EXPECT_EQ(e.vectors.size(), 0);
    EXPECT_THROW(la::eigh(mat(2, 2, {1, 0, NAN, 1})), core::ValueError);
}

// ---------------------------------------------------------------------------
// Column spaces

TEST(LinalgSpan, ComparesColumnSpacesNotBases) {
    const double c = std::cos(0.7), s = std::sin(0.7);
    const Matrix plane = mat(3, 2, {1, 0, 0, 1, 0, 0});
    struct Case {
        const char* name;
        Matrix B;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"rotated and scaled basis", mat(3, 2, {5 * c, -s, 5 * s, c, 0, 0}), true},
        {"extra dependent column", mat(3, 3, {1, 1, 2, 1, -1, 0, 0, 0, 0}), true},
        {"other plane", mat(3, 2, {1, 0, 0, 0, 0, 1}), false},
        {"slightly tilted plane", mat(3, 2, {1, 0, 0, 1, 0, 1e-6}), false},
        {"line inside the plane", mat(3, 1, {1, 1, 0}), false},
        {"whole space", Matrix::Identity(3, 3), false},
        {"different row count", mat(2, 2, {1, 0, 0, 1}), false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(la::span_equal(plane, k.B), k.equal) << k.name;
        EXPECT_EQ(la::span_equal(k.B, plane), k.equal) << k.name;
    }
    EXPECT_TRUE(la::span_equal(mat(3, 2, {1, 0, 0, 1, 0, 1e-12}), plane, 1e-9));
    EXPECT_TRUE(la::span_equal(Matrix(3, 0), Matrix::Zero(3, 2)));
}

// ---------------------------------------------------------------------------
// Polynomial roots

std::vector<double> real_parts_sorted(const std::vector<std::complex<double>>& r) {
    std::vector<double> out;
    for (const auto& z : r) out.push_back(z.real());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LinalgRoots, RealAndComplexRoots) {
    // (x - 1)(x - 2)(x - 3)
    const auto r = la::roots({1, -6, 11, -6});
    ASSERT_EQ(r.size(), 3u);
    for (const auto& z : r) EXPECT_LT(std::abs(z.imag()), 1e-12);
    const auto re = real_parts_sorted(r);
    EXPECT_NEAR(re[0], 1.0, 1e-12);
    EXPECT_NEAR(re[1], 2.0, 1e-12);
    EXPECT_NEAR(re[2], 3.0, 1e-12);

    // x² + 1: ±i
    const auto c = la::roots({1, 0, 1});
    ASSERT_EQ(c.size(), 2u);
    for (const auto& z : c) {
        EXPECT_NEAR(z.real(), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(z.imag()), 1.0, 1e-15);
    }
    EXPECT_NEAR(c[0].imag() + c[1].imag(), 0.0, 1e-15);

    // Badly scaled quartic 1e-6 (x - 1000)(x - 1)(x + 2)(x - 0.5).
    std::vector<double> p = {1, -999.5, -502.5, 2501, -1000};
    for (double& v : p) v *= 1e-6;
    const auto q = real_parts_sorted(la::roots(p));
    ASSERT_EQ(q.size(), 4u);
    EXPECT_NEAR(q[0], -2.0, 1e-10);
    EXPECT_NEAR(q[1], 0.5, 1e-10);
    EXPECT_NEAR(q[2], 1.0, 1e-10);
    EXPECT_NEAR(q[3], 1000.0, 1e-8);
}

TEST(LinalgRoots, RootsSpanningManyOrdersOfMagnitudeKeepTheirRelativeAccuracy) {
    const std::vector<double> expected = {1e-6, 1e-3, 1.0, 1e3, 1e6};
    std::vector<double> p = {1.0};  // coefficients of Π (x − r), highest power first
    for (double r : expected) {
        std::vector<double> q(p.size() + 1, 0.0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            q[i] += p[i];
            q[i + 1] -= r * p[i];
        }
        p = q;
    }
    const auto got = real_parts_sorted(la::roots(p));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i] / expected[i], 1.0, 1e-12) << expected[i];
}

TEST(LinalgRoots, ZeroCoefficients) {
    // x³ - x: the trailing zero gives an exact root 0.
    const auto r = real_parts_sorted(la::roots({1, 0, -1, 0}));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0], -1.0, 1e-15);
    EXPECT_EQ(r[1], 0.0);
    EXPECT_NEAR(r[2], 1.0, 1e-15);
    // Leading zeros lower the degree: 0·x² + 2x - 4.
    const auto lin = la::roots({0, 0, 2, -4});
    ASSERT_EQ(lin.size(), 1u);
    EXPECT_EQ(lin[0], std::complex<double>(2.0, 0.0));
    EXPECT_TRUE(la::roots({0, 0, 0}).empty());
    EXPECT_TRUE(la::roots({5}).empty());
    EXPECT_TRUE(la::roots({}).empty());
    EXPECT_EQ(la::roots({3, 0, 0}).size(), 2u);  // 3x²: a double root at 0
    EXPECT_THROW(la::roots({1, NAN, 1}), core::ValueError);
}

}  // namespace
