// Where a force diagram's value is flat along a member: the one rule the
// worked solution's prose and the figure's value labels both follow to
// give a value once for a run rather than at each of its ends.
//
// A member's diagram is its (x, value) points, x along the member from
// its first joint in model length, in ascending order (a jump repeats its
// x).  Values are compared to a part in 10⁹ of the diagram's largest
// ordinate (`peak`), stations along the member to a part in 10⁶ of the
// member's length: both relative to the magnitudes at that place, never
// to pixels.
#pragma once

#include <span>
#include <utility>

namespace solution::diagram_runs {

using Point = std::pair<double, double>;  // (x along the member, value)

// The parts of the diagram's peak and of the member's length within which
// two values, or two stations, are the same.
inline constexpr double VALUE_PART = 1e-9;
inline constexpr double STATION_PART = 1e-6;

// Whether every point's value is within VALUE_PART × peak of the first
// point's (an axial force, the same all along the member).  One point or
// none: true.  A peak that is negative or not finite: core::ValueError.
bool constant(std::span<const Point> points, double peak);

// Whether the diagram holds `value` flat from station xa to station xb
// along a member of model length `length`: the stations more than
// STATION_PART × length apart (xa before xb), every point strictly inside
// (by more than that from either station) the value to VALUE_PART × peak,
// and some point at each station carrying it, so that a jump at a station
// counts from whichever side carries the value.  A member of no length
// has no run.  A length or peak that is negative or not finite:
// core::ValueError.
bool flat_between(std::span<const Point> points, double xa, double xb, double value, double length, double peak);

}  // namespace solution::diagram_runs
