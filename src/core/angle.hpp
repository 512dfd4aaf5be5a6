// Degrees to radians (and back), the one conversion every layer uses: a single
// multiplication by the constant π/180 (as the standard library's radians
// functions do), so that every module turns the same angle into the same
// bits.
#pragma once

#include <numbers>

namespace core {

inline constexpr double DEG_TO_RAD = std::numbers::pi / 180.0;

constexpr double radians(double degrees) { return degrees * DEG_TO_RAD; }

inline constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;

// Radians to degrees: one multiplication by 180/π.
constexpr double degrees(double radians) { return radians * RAD_TO_DEG; }

}  // namespace core
