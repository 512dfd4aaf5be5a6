#include "utils/angles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using utils::angles::screen_angle_components;
using utils::angles::screen_angle_label;

struct ComponentCase {
    double deg;
    double x;
    double y;
};

// Reference values: cos/sin of deg * (pi/180) evaluated in double precision,
// without reduction or snapping (the residue of the inexact radian stays).
TEST(ScreenAngleComponents, AreUnroundedCosineAndSine) {
    const ComponentCase cases[] = {
        {0.0, 1.0, 0.0},
        {90.0, 6.123233995736766e-17, 1.0},
        {180.0, -1.0, 1.2246467991473532e-16},
        {270.0, -1.8369701987210297e-16, -1.0},
        {-90.0, 6.123233995736766e-17, -1.0},
        {45.0, 0.7071067811865476, 0.7071067811865475},
        {30.0, 0.8660254037844387, 0.49999999999999994},
    };
    for (const auto& c : cases) {
        const auto [x, y] = screen_angle_components(c.deg);
        EXPECT_EQ(x, c.x) << c.deg;  // bit-exact
        EXPECT_EQ(y, c.y) << c.deg;
    }
}

TEST(ScreenAngleComponents, SameDirectionDifferentBitsWhenNotReduced) {
    const auto a = screen_angle_components(-90.0);
    const auto b = screen_angle_components(270.0);
    EXPECT_NE(a.first, b.first);
    EXPECT_NEAR(a.first, b.first, 1e-15);
    EXPECT_EQ(a.second, b.second);
}

TEST(ScreenAngleLabel, CardinalAnglesAfterFlooredReduction) {
    const struct {
        double deg;
        const char* label;
    } cases[] = {
        {0.0, "Right"},     {-0.0, "Right"},     {90.0, "Up"},         {-90.0, "Down"},
        {450.0, "Up"},      {360.0, "Right"},    {-360.0, "Right"},    {720.0, "Right"},
        {180.0, "Left"},    {270.0, "Down"},     {-180.0, "Left"},     {90.000001, "Custom"},
        {89.9999999, "Custom"}, {45.0, "Custom"}, {-1e-20, "Custom"},
        {std::numeric_limits<double>::quiet_NaN(), "Custom"},
        {std::numeric_limits<double>::infinity(), "Custom"},
    };
    for (const auto& c : cases) EXPECT_EQ(screen_angle_label(c.deg), c.label) << c.deg;
}

}  // namespace
