// Checks on recorded icon shapes (platform::gfx::IconRecorder).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/gfx/icon_canvas.hpp"

namespace test_support {

// The shape's points are `want`, each coordinate within 1e-9.
inline void expect_points(const platform::gfx::IconShape& s, const std::vector<platform::gfx::Point>& want) {
    ASSERT_EQ(s.points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(s.points[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(s.points[i].y, want[i].y, 1e-9) << i;
    }
}

}  // namespace test_support
