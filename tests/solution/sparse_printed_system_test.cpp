// A printed system given by its rows' nonzero coefficients is checked as the
// same system written out in full: the solution read against the printed
// values, on a small system (solved dense) and on one large enough to be
// solved by the sparse LU.
#include "solution/numbers.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using solution::numbers::SparseForm;
using solution::numbers::solves_to;

std::vector<std::vector<double>> dense_of(const std::vector<SparseForm>& a, std::size_t n) {
    std::vector<std::vector<double>> out(a.size(), std::vector<double>(n, 0.0));
    for (std::size_t r = 0; r < a.size(); ++r)
        for (const auto& [k, v] : a[r]) out[r][k] = v;
    return out;
}

// 4·x_k − x_{k−1} − x_{k+1} = b_k over n unknowns with x_k = 0.25·(k mod 7):
// every number a multiple of 0.25, so b = A·x is exact.
struct Chain {
    std::vector<SparseForm> a;
    std::vector<double> b, x;
};
Chain chain(std::size_t n) {
    Chain c;
    for (std::size_t k = 0; k < n; ++k) c.x.push_back(0.25 * static_cast<double>(k % 7));
    for (std::size_t k = 0; k < n; ++k) {
        SparseForm row;
        double rhs = 4.0 * c.x[k];
        if (k > 0) {
            row.emplace_back(k - 1, -1.0);
            rhs -= c.x[k - 1];
        }
        row.emplace_back(k, 4.0);
        if (k + 1 < n) {
            row.emplace_back(k + 1, -1.0);
            rhs -= c.x[k + 1];
        }
        c.a.push_back(std::move(row));
        c.b.push_back(rhs);
    }
    return c;
}

TEST(SparsePrintedSystem, SolvesAsTheSystemWrittenOutInFull) {
    // 2x + y = 5.5 and x + 3y = 7.5 give x = 1.8, y = 1.9; with 5.52 the
    // first, x = 1.812 and y = 1.896 no longer read 1.80 and 1.90.
    const std::vector<SparseForm> small{{{0, 2.0}, {1, 1.0}}, {{0, 1.0}, {1, 3.0}}};
    const std::vector<double> small_half{0.005, 0.005};
    const Chain large = chain(600);
    const std::vector<double> large_half(600, 0.005);
    // A constant 0.1 off moves x_300 by 0.1 times the chain's diagonal
    // influence 1/√12 ≈ 0.29: about 0.03, six half units.
    std::vector<double> off = large.b;
    off[300] += 0.1;
    struct Case {
        std::string name;
        const std::vector<SparseForm>* a;
        std::vector<double> b, exact, printed, half;
        bool holds;
    };
    const std::vector<Case> cases{
        {"small, as printed", &small, {5.5, 7.5}, {1.8, 1.9}, {1.80, 1.90}, small_half, true},
        {"small, a constant off", &small, {5.52, 7.5}, {1.8, 1.9}, {1.80, 1.90}, small_half, false},
        {"large, as printed", &large.a, large.b, large.x, large.x, large_half, true},
        {"large, a constant off", &large.a, off, large.x, large.x, large_half, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.b.size();
        EXPECT_EQ(solves_to(*c.a, n, c.b, c.exact, c.printed, c.half), c.holds);
        EXPECT_EQ(solves_to(dense_of(*c.a, n), c.b, c.exact, c.printed, c.half), c.holds);
    }
}

TEST(SparsePrintedSystem, MismatchedOrSingularSystemsDoNotSolve) {
    const Chain large = chain(600);
    const std::vector<double> half(600, 0.005);
    // A position past the unknowns, a count of unknowns other than the rows.
    std::vector<SparseForm> past = large.a;
    past[10].emplace_back(600, 1.0);
    EXPECT_FALSE(solves_to(past, 600, large.b, large.x, large.x, half));
    EXPECT_FALSE(solves_to(large.a, 601, large.b, large.x, large.x, half));
    // Two equal rows: singular for the sparse LU and for the dense solve
    // it falls back to.
    std::vector<SparseForm> twice = large.a;
    twice[5] = twice[4];
    EXPECT_FALSE(solves_to(twice, 600, large.b, large.x, large.x, half));
}

}  // namespace
