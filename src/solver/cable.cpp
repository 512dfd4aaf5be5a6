#include "solver/cable.hpp"

#include <algorithm>
#include <cmath>

namespace solver::cable {

double CableDist::intensity(double x) const {
    if (!(x2 > x1)) return 0.0;
    const double t = (x - x1) / (x2 - x1);
    if (shape == "parabolic") return 4.0 * q1 * t * (1.0 - t);
    return q1 + (q2 - q1) * t;
}

double CableLoads::q(double x) const {
    double total = 0.0;
    for (const CableDist& d : dists_) {
        if (d.x2 > d.x1 && d.x1 <= x && x <= d.x2) total += d.intensity(x);
    }
    return total;
}

double CableLoads::_integrate(double x, const std::function<double(double)>& weight) const {
    double total = 0.0;
    for (const CableDist& d : dists_) {
        const double end = std::min(x, d.x2);
        if (end <= d.x1) continue;
        const double mid = (d.x1 + end) / 2.0;
        total += (end - d.x1) / 6.0 *
                 (d.intensity(d.x1) * weight(d.x1) + 4.0 * d.intensity(mid) * weight(mid) +
                  d.intensity(end) * weight(end));
    }
    return total;
}

double CableLoads::force_left(double x, bool include_at_x) const {
    double total = _integrate(x, [](double) { return 1.0; });
    for (const CablePoint& p : points_) {
        if (p.x < x - TOL || (include_at_x && std::abs(p.x - x) <= TOL)) total += p.P;
    }
    return total;
}

double CableLoads::moment_left(double x) const {
    double total = _integrate(x, [x](double xi) { return x - xi; });
    for (const CablePoint& p : points_) {
        if (p.x < x) total += p.P * (x - p.x);
    }
    return total;
}

std::vector<double> CableLoads::breaks() const {
    std::vector<double> out;
    out.reserve(points_.size() + 2 * dists_.size());
    for (const CablePoint& p : points_) out.push_back(p.x);
    for (const CableDist& d : dists_) {
        out.push_back(d.x1);
        out.push_back(d.x2);
    }
    return out;
}

}  // namespace solver::cable
