#include "solver/direct_stiffness_kernel.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/errors.hpp"

namespace ds = solver::direct_stiffness;
using ds::Matrix;
using ds::Pivot;
using ds::Vector;

namespace {

void expect_singular(const Matrix& A, const Vector& b) {
    const Matrix A0 = A;
    const Vector b0 = b;
    try {
        ds::solve(A, b);
        ADD_FAILURE() << "expected a singular matrix";
    } catch (const core::AnalysisError& e) {
        EXPECT_EQ(std::string(e.what()), ds::SINGULAR_MESSAGE);
    }
    EXPECT_EQ(A, A0);
    EXPECT_EQ(b, b0);
}

}  // namespace

TEST(DenseKernel, SolvesWithRelativePivotTest) {
    const struct {
        Matrix A;
        Vector b;
        Vector x;
    } cases[] = {
        // The first row is divided by 1e6 before the second column's scale
        // is taken, so 1e-4 passes.
        {{{1e6, 0.0}, {0.0, 1e-4}}, {1e6, 1e-4}, {1.0, 1.0}},
        // Equal magnitudes keep the lower row as pivot.
        {{{1.0, 2.0}, {-1.0, 3.0}}, {3.0, 2.0}, {1.0, 1.0}},
        // A zero diagonal is passed by the row exchange.
        {{{0.0, 1.0}, {1.0, 0.0}}, {2.0, 3.0}, {3.0, 2.0}},
        {{{2e-9}}, {2e-9}, {1.0}},
        {{{4.0, -2.0, 1.0}, {-2.0, 4.0, -2.0}, {1.0, -2.0, 4.0}},
         {11.0, -16.0, 17.0},
         {1.0, -2.0, 3.0}},
    };
    for (const auto& c : cases) {
        const Matrix A0 = c.A;
        const Vector x = ds::solve(c.A, c.b);
        ASSERT_EQ(x.size(), c.x.size());
        for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], c.x[k], 1e-12);
        EXPECT_EQ(c.A, A0);
    }
    EXPECT_TRUE(ds::solve({}, {}).empty());
}

TEST(DenseKernel, RefusesSingularSystems) {
    expect_singular({{1.0, 2.0}, {2.0, 4.0}}, {1.0, 2.0});
    expect_singular({{ds::TOL}}, {ds::TOL});  // a pivot equal to the threshold
    expect_singular({{ds::TOL / 10, 0.0}, {0.0, ds::TOL / 10}}, {1.0, 1.0});
}

TEST(DenseKernel, AbsolutePolicyGivesNoResult) {
    EXPECT_EQ(ds::gauss_jordan({{2.0}}, {4.0}, Pivot::Absolute),
              std::optional<Vector>(Vector{2.0}));
    EXPECT_EQ(ds::gauss_jordan({{0.0, 1.0}, {1.0, 0.0}}, {3.0, 5.0}, Pivot::Absolute),
              std::optional<Vector>(Vector{5.0, 3.0}));
    EXPECT_EQ(ds::gauss_jordan({{1.0, 1.0}, {-1.0, 1.0}}, {2.0, 0.0}, Pivot::Absolute),
              std::optional<Vector>(Vector{1.0, 1.0}));
    // 1e-9 itself is accepted (absolute, strictly below fails) where the
    // relative test refuses it.
    const auto tiny = ds::gauss_jordan({{1e-9}}, {1.0}, Pivot::Absolute);
    ASSERT_TRUE(tiny.has_value());
    EXPECT_DOUBLE_EQ(tiny->at(0), 1.0 / 1e-9);
    EXPECT_FALSE(ds::gauss_jordan({{9.9e-10}}, {1.0}, Pivot::Absolute).has_value());
    EXPECT_FALSE(
        ds::gauss_jordan({{1.0, 2.0}, {2.0, 4.0}}, {3.0, 6.0}, Pivot::Absolute).has_value());
    // Shapes that do not fit give no result.
    EXPECT_FALSE(ds::gauss_jordan({{1.0, 0.0}, {0.0, 1.0}}, {1.0, 2.0, 3.0}, Pivot::Absolute));
    EXPECT_FALSE(ds::gauss_jordan({{1.0, 0.0, 0.0}, {0.0, 1.0}}, {1.0, 2.0}, Pivot::Absolute));
}

TEST(DenseKernel, ProductsAndShapes) {
    EXPECT_EQ(ds::zeros(2), (Matrix{{0.0, 0.0}, {0.0, 0.0}}));
    EXPECT_EQ(ds::zeros(2, 3), (Matrix{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}));
    EXPECT_EQ(ds::zeros(2, 0), (Matrix{{}, {}}));
    EXPECT_TRUE(ds::zeros(0).empty());
    Matrix z = ds::zeros(2);
    z[0][0] = 5.0;
    EXPECT_EQ(z[1][0], 0.0);

    EXPECT_EQ(ds::matvec({{1.0, 2.0, 3.0}}, {1.0, 1.0}), Vector{3.0});
    EXPECT_TRUE(ds::matvec({}, {1.0}).empty());
    EXPECT_EQ(ds::matvec({{}}, {1.0}), Vector{0.0});

    EXPECT_EQ(ds::transpose({{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}}),
              (Matrix{{1.0, 4.0}, {2.0, 5.0}, {3.0, 6.0}}));
    EXPECT_TRUE(ds::transpose({}).empty());
    EXPECT_EQ(ds::transpose({{1.0, 2.0}, {3.0}}), (Matrix{{1.0, 3.0}}));

    EXPECT_EQ(ds::mm({{1.0, 2.0, 3.0}}, {{1.0}, {2.0}, {3.0}}), (Matrix{{14.0}}));
    EXPECT_EQ(ds::mm({{1.0}, {2.0}}, {{3.0, 4.0}}), (Matrix{{3.0, 4.0}, {6.0, 8.0}}));
    EXPECT_TRUE(ds::mm({}, {{1.0}}).empty());
}
