// Checks on the member-end maps of the displacement methods (distribution
// factors, stiffnesses, table rows, end moments).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "solver/methods/displacement.hpp"

namespace test_support {

// `actual` holds exactly the `expected` member ends, in that order, each
// value within `tol`.
inline void expect_ends(
    const solver::methods::displacement::EndMap& actual,
    const std::vector<std::pair<solver::methods::displacement::MemberEnd, double>>& expected,
    double tol = 1e-9) {
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t k = 0;
    for (const auto& [end, v] : actual) {
        EXPECT_EQ(end, expected[k].first) << k;
        EXPECT_NEAR(v, expected[k].second, tol) << solver::methods::displacement::end_key(end);
        ++k;
    }
}

}  // namespace test_support
