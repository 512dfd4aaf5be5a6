// The cable equilibrium solver's load record: vertical loads on a cable hung
// between two supports.
//
// Cable axes: x in metres from the left support towards the right support.
// Every load is vertical and positive downward: point loads in kN,
// distributed intensities in kN per horizontal metre, moments in kN·m.
//
// Pure computation with no model or user-interface imports.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace solver::cable {

// The tolerance with which the cable module compares positions (m).
inline constexpr double TOL = 1e-9;

// A vertical point load: position x (m from the left support) and force P
// (kN, downward positive).
struct CablePoint {
    double x = 0.0;
    double P = 0.0;

    bool operator==(const CablePoint&) const = default;
};

// A distributed piece on [x1, x2] (x2 > x1).  With t = (x − x1)/(x2 − x1):
//   "parabolic": 4·q1·t·(1 − t), zero at both ends, peak q1 at mid-piece
//                (q2 is not read);
//   any other shape (in practice "linear"): q1 + (q2 − q1)·t.
// Intensities in kN per horizontal metre, downward positive.
struct CableDist {
    double x1 = 0.0;
    double x2 = 0.0;
    double q1 = 0.0;
    double q2 = 0.0;
    std::string shape = "linear";

    // The piece's own intensity law at x (t measured against the whole
    // piece).  A piece of no length has no law: 0.0.
    double intensity(double x) const;

    bool operator==(const CableDist&) const = default;
};

// The immutable record of a cable's loads.  Pieces may overlap (their
// intensities add); nothing is sorted, the maker's order is kept.
class CableLoads {
public:
    CableLoads() = default;
    explicit CableLoads(std::vector<CablePoint> points, std::vector<CableDist> dists = {})
        : points_(std::move(points)), dists_(std::move(dists)) {}

    const std::vector<CablePoint>& points() const noexcept { return points_; }
    const std::vector<CableDist>& dists() const noexcept { return dists_; }

    // Intensity of the distributed load at x (kN/m): the sum over the pieces
    // whose closed interval holds x, so where two pieces touch both count.
    // A piece of no length is left out (as in the integrals).
    double q(double x) const;

    // Sum over the pieces of ∫ q_piece(ξ)·weight(ξ) dξ from the piece's start
    // up to min(x, piece end); one Simpson panel per piece, exact for a
    // weight of degree at most one.  Point loads are not included.
    double _integrate(double x, const std::function<double(double)>& weight) const;

    // Resultant of the loads left of section x (kN): the distributed load up
    // to x, and each point load at xp < x − TOL, or within TOL of x when
    // `include_at_x` is true.
    double force_left(double x, bool include_at_x = false) const;

    // Moment about section x of the loads left of it (kN·m, downward loads
    // positive); a point load counts when strictly left of x.
    double moment_left(double x) const;

    // The point-load abscissae in record order, then x1 and x2 of every
    // piece in record order: unsorted, repeats kept, not clipped.
    std::vector<double> breaks() const;

    bool operator==(const CableLoads&) const = default;

private:
    std::vector<CablePoint> points_{};
    std::vector<CableDist> dists_{};
};

}  // namespace solver::cable
