#include "utils/angles.hpp"

#include <cmath>

namespace utils::angles {

std::pair<double, double> screen_angle_components(double angle_deg) {
    const double theta = angle_deg * DEG_TO_RAD;
    return {std::cos(theta), std::sin(theta)};
}

std::string screen_angle_label(double angle_deg) {
    // Floored remainder: the result takes the sign of the divisor, so -90
    // reads as 270 and -0.0 as 0.
    double a = std::fmod(angle_deg, 360.0);
    if (a < 0.0) a += 360.0;
    if (a == 0.0) return "Right";
    if (a == 90.0) return "Up";
    if (a == 180.0) return "Left";
    if (a == 270.0) return "Down";
    return "Custom";  // NaN compares unequal to everything
}

}  // namespace utils::angles
