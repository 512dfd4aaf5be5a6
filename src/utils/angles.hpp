// The screen-angle convention shared by the drawing and the analysis side.
//
// A direction angle is in degrees, counter-clockwise from the rightward
// direction as the user sees the screen: 0 right, 90 up, 180 left, 270 down.
// Its vector is given in engineering axes (+X right, +Y up); the canvas
// mirrors Y when it draws, so the arrow still points where the user chose.
#pragma once

#include <string>
#include <utility>

namespace utils::angles {

// Degrees to radians: one multiplication by this single constant (pi/180).
inline constexpr double DEG_TO_RAD = 0.017453292519943295;

// Unit vector (cos t, sin t) of the screen angle in engineering axes, with
// t = angle_deg * DEG_TO_RAD.  The angle is not reduced first and nothing is
// snapped: at 90 degrees x is 6.123233995736766e-17, not 0.
std::pair<double, double> screen_angle_components(double angle_deg);

// "Right", "Up", "Left" or "Down" for the exact cardinal angles (after a
// floored reduction modulo 360), "Custom" for every other angle and for NaN.
std::string screen_angle_label(double angle_deg);

}  // namespace utils::angles
