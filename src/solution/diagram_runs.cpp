#include "solution/diagram_runs.hpp"

#include "core/errors.hpp"

#include <cmath>
#include <string>

namespace solution::diagram_runs {

namespace {

void check_magnitude(double m, const char* what) {
    if (!(std::isfinite(m) && m >= 0.0))
        throw core::ValueError(std::string("diagram run: the ") + what + " must be finite and not negative");
}

}  // namespace

bool constant(std::span<const Point> points, double peak) {
    check_magnitude(peak, "diagram's peak");
    const double tol_v = VALUE_PART * peak;
    for (const auto& [x, v] : points)
        if (!(std::fabs(v - points.front().second) <= tol_v)) return false;
    return true;
}

bool flat_between(std::span<const Point> points, double xa, double xb, double value, double length, double peak) {
    check_magnitude(length, "member's length");
    check_magnitude(peak, "diagram's peak");
    if (length == 0.0) return false;
    const double tol_x = STATION_PART * length, tol_v = VALUE_PART * peak;
    if (!(xb - xa > tol_x)) return false;
    bool from = false, to = false;
    for (const auto& [x, v] : points) {
        const bool same = std::fabs(v - value) <= tol_v;
        if (x > xa + tol_x && x < xb - tol_x) {
            if (!same) return false;
        } else if (same) {
            from = from || std::fabs(x - xa) <= tol_x;
            to = to || std::fabs(x - xb) <= tol_x;
        }
    }
    return from && to;
}

}  // namespace solution::diagram_runs
