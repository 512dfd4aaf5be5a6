// Joints found by position, and the letters of long chains of members: the
// index answers as a scan of the joint rows in store order does, and a
// chain's joints and members take the letters that their places give them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "draw/store.hpp"

namespace {

using draw::NodeRow;

// The first row within tol per axis, strictly: what the index stands for.
std::optional<std::size_t> scan(const std::vector<NodeRow>& nodes, double x, double y, double tol) {
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (std::fabs(nodes[k].x - x) < tol && std::fabs(nodes[k].y - y) < tol) return k;
    }
    return std::nullopt;
}

// Points clustered on a coarse lattice, each moved off its lattice point by
// a multiple of the tolerance near the edge of a match (inside, just inside,
// just outside), so that clusters hold several rows and first-row order
// matters.
std::vector<NodeRow> clustered(std::mt19937_64& rng, std::size_t count, double base, double spacing, double tol) {
    const double offsets[] = {0.0, 0.4, -0.4, 0.99, -0.99, 1.01, -1.01, 1.5, -2.0, 3.0};
    std::uniform_int_distribution<int> lattice(-6, 6), pick(0, 9);
    std::vector<NodeRow> out;
    for (std::size_t k = 0; k < count; ++k) {
        out.push_back({static_cast<draw::Id>(k + 1), base + spacing * lattice(rng) + tol * offsets[pick(rng)],
                       -base + spacing * lattice(rng) + tol * offsets[pick(rng)]});
    }
    return out;
}

TEST(JointIndex, FindsTheFirstRowAScanFinds) {
    struct Case {
        const char* what;
        double base, spacing, tol;
    };
    const Case cases[] = {
        {"metres about the origin", 0.0, 1.0, 1e-9},
        {"letter tolerance", 0.0, 3e-6, 1e-6},
        {"far from the origin", 7.5e5, 2.0, 1e-9},
        {"cells past the grid's reach", 4e6, 1e-8, 1e-9},
        {"a lattice finer than a cell", -3.0, 1.5e-9, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            std::mt19937_64 rng(seed);
            const auto nodes = clustered(rng, 300, c.base, c.spacing, c.tol);
            const draw::JointIndex index(nodes, c.tol);
            const auto queries = clustered(rng, 300, c.base, c.spacing, c.tol);
            std::size_t found = 0;
            for (const auto& q : queries) {
                const auto expected = scan(nodes, q.x, q.y, c.tol);
                ASSERT_EQ(index.row_at(q.x, q.y), expected) << "seed " << seed << " at " << q.x << ", " << q.y;
                found += expected.has_value();
            }
            // The clusters make both answers common.
            EXPECT_GT(found, 0u);
            EXPECT_LT(found, queries.size());
        }
    }
}

TEST(JointIndex, CoincidentRowsAnswerWithTheFirstAndOddValuesMatchNothing) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const std::vector<NodeRow> nodes{{7, nan, 0.0}, {3, 1.0, 1.0},     {9, 1.0 + 5e-10, 1.0},
                                     {4, inf, 2.0}, {5, 1e200, 1e200}, {6, 1e200, 1e200}};
    const draw::JointIndex index(nodes, 1e-9);
    EXPECT_EQ(index.id_at(1.0, 1.0), 3);
    EXPECT_EQ(index.id_at(1.0 + 1.2e-9, 1.0), 9);  // beyond the first, within the second
    EXPECT_EQ(index.id_at(1.0 + 2e-9, 1.0), std::nullopt);
    EXPECT_EQ(index.id_at(1e200, 1e200), 5);
    EXPECT_EQ(index.id_at(nan, 0.0), std::nullopt);
    EXPECT_EQ(index.id_at(inf, 2.0), std::nullopt);
    EXPECT_EQ(draw::JointIndex({}, 1e-9).id_at(0.0, 0.0), std::nullopt);
}

// --- letters of long chains --------------------------------------------------

// 1 → A, 26 → Z, 27 → AA: the bijective base-26 numbering of the letters.
std::string letter(std::int64_t n) {
    std::string out;
    for (; n > 0; n = (n - 1) / 26) out.insert(out.begin(), char('A' + (n - 1) % 26));
    return out;
}

// Joint k of a chain of n members, in metres with y down: straight along
// x, or bent into an L (along x to the middle, then straight up).
std::pair<double, double> chain_point(std::int64_t k, std::int64_t n, bool bent) {
    const std::int64_t h = n / 2;
    if (!bent || k <= h) return {2.0 * double(k), 0.0};
    return {2.0 * double(h), -2.0 * double(k - h)};
}

TEST(JointIndex, LongChainsTakeTheLettersOfTheirPlaces) {
    // Supported ends come first (A, B); the other joints follow by x, then
    // by height, which along either chain is their order along it.
    for (const bool bent : {false, true}) {
        SCOPED_TRACE(bent ? "bent" : "straight");
        const std::int64_t n = 20'000;
        std::mt19937_64 rng(bent ? 11 : 7);
        std::vector<std::int64_t> order(n + 1);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        draw::DrawingStore dg;
        std::vector<draw::Id> id_of(n + 1);
        for (const std::int64_t k : order) {
            const auto [x, y] = chain_point(k, n, bent);
            id_of[k] = dg.add_node_direct(x, y);
        }
        std::vector<draw::Id> member_of(n);
        for (std::int64_t k = 0; k < n; ++k) {
            const auto [x0, y0] = chain_point(k, n, bent);
            const auto [x1, y1] = chain_point(k + 1, n, bent);
            member_of[k] = k % 2 ? dg.append_member_direct(x0, y0, x1, y1) : dg.append_member_direct(x1, y1, x0, y0);
        }
        dg.supports.push_back({id_of[n], "Roller", 90.0});
        dg.supports.push_back({id_of[0], "Hinge", 90.0});

        const auto labels = draw::make_letter_labels(dg);
        ASSERT_TRUE(labels.has_value());
        auto expected_joint = [&](std::int64_t k) { return k == 0 ? "A" : k == n ? "B" : letter(k + 2); };
        for (std::int64_t k = 0; k <= n; ++k) ASSERT_EQ(labels->node.at(id_of[k]), expected_joint(k)) << k;
        for (std::int64_t k = 0; k < n; ++k) {
            std::string a = expected_joint(k), b = expected_joint(k + 1);
            if (b.size() < a.size() || (b.size() == a.size() && b < a)) std::swap(a, b);
            const std::string name = a + (a.size() > 1 || b.size() > 1 ? "\u2013" : "") + b;
            ASSERT_EQ(labels->member.at(member_of[k]), name) << k;
        }
    }
}

}  // namespace
