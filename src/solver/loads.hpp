// Member loads in the member's own axes, and what follows from them alone:
// work-equivalent joint loads, fixed-end actions and the simple-span moment.
//
// Local axes: x' runs from end i to end j, y' is x' turned 90°
// counter-clockwise.  The member coordinate x is the distance from end i
// (0 ≤ x ≤ L, metres); every polynomial here is written in x itself, never
// in a coordinate shifted to a piece or a load.  Forces kN, intensities kN
// per metre of member length, couples kN·m counter-clockwise positive.
//
// A load direction (dx, dy) is given in global axes and used as stored (not
// normalised).  With (c, s) the direction cosines of the member from end i to
// end j its local components are
//     cx = dx·c + dy·s        (along x')
//     cy = −dx·s + dy·c       (along y')
// Forces and distributed intensities are multiplied by (cx, cy); couples are
// not projected.
//
// End vectors are ordered [u_i, v_i, θ_i, u_j, v_j, θ_j]: force along x',
// force along y', moment, at end i, then at end j; positive along +x', +y'
// and counter-clockwise.
//
// The record `LocalLoads` and its `breaks()` are inline here, so code that
// only reads member loads (the member fields) needs no link to the solver.
// Every operation is pure and may run on any thread.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <utility>
#include <vector>

#include "model/structure.hpp"
#include "post/polynomial.hpp"

namespace solver::loads {

using post::polynomial::Piecewise;
using post::polynomial::Poly;

// A concentrated force in local axes: position x from end i (m), component
// px along x' and py along y' (kN), and the id of the member load it came
// from.
struct PointLoad {
    double x = 0.0;
    double px = 0.0;
    double py = 0.0;
    int load_id = 0;

    bool operator==(const PointLoad&) const = default;
};

// A concentrated couple: position x from end i (m), moment C (kN·m,
// counter-clockwise positive) and the id of its member load.
struct CoupleLoad {
    double x = 0.0;
    double C = 0.0;
    int load_id = 0;

    bool operator==(const CoupleLoad&) const = default;
};

// The loads of one member in its local axes.
//
// Built by `local_loads`: `qx` and `qy` share one cleaned break list from 0
// to exactly L, with one piece per interval (the sum of the intensities of
// every distributed load covering that interval, the zero polynomial where
// none does); `points` and `couples` are sorted ascending, position first.
// Other code may build a record from pieces of its own; `qx` and `qy` need
// not share breaks then.
struct LocalLoads {
    double L = 0.0;
    Piecewise qx;
    Piecewise qy;
    std::vector<PointLoad> points{};
    std::vector<CoupleLoad> couples{};

    // The sorted break points of the whole record, computed anew at each
    // call: the breaks of qx, then of qy, then every point position, then
    // every couple position, cleaned by Piecewise::from_breaks(…, L).  Ends
    // at exactly L; positions outside [−1e-12, L + 1e-12] are left out.
    std::vector<double> breaks() const {
        std::vector<double> all;
        all.reserve(qx.breaks().size() + qy.breaks().size() + points.size() + couples.size());
        all.insert(all.end(), qx.breaks().begin(), qx.breaks().end());
        all.insert(all.end(), qy.breaks().begin(), qy.breaks().end());
        for (const PointLoad& p : points) all.push_back(p.x);
        for (const CoupleLoad& c : couples) all.push_back(c.x);
        return Piecewise::from_breaks(all, L);
    }

    bool operator==(const LocalLoads&) const = default;
};

// ---------------------------------------------------------------------------
// Member loads in local axes

// The intensity w(x) of a distributed member load ("linear" or "parabolic")
// on [a, b], as a magnitude along the load's own direction.  Meaningful on
// [a, b] only.  A load without an end `b` takes b = a.  A "parabolic" load
// of zero length (b = a) carries nothing: the zero polynomial.
Poly intensity_poly(const model::structure::MemberLoad& load);

// (magnitude, centroid): for a "point" load (p, a) unchanged; for a
// distributed load its total force along its direction over the whole of
// [a, b] (kN, signed) and the distance of its centroid from end i (m);
// (0.0, (a + b)/2) when the total is below 1e-15 in magnitude.  A
// distributed load without `b` is a core::ValueError.
std::pair<double, double> resultant(const model::structure::MemberLoad& load);

// ∫ (x − about)·w(x) dx over the whole of [a, b]: the first moment of a
// distributed load about the point `about` of the member axis (kN·m, signed
// along the load's direction).  Zero about the centroid; for a load whose
// total is zero the same about every point, since such a load is a pure
// couple.  A distributed load without `b` is a core::ValueError.
double first_moment(const model::structure::MemberLoad& load, double about);

// Whether the total of a distributed load is zero up to rounding: at most
// 1e-12 of its largest intensity (at a, b or the middle) times |b − a|.
// Such a load has no resultant force and acts as a couple, its first
// moment.  A distributed load without `b` is a core::ValueError.
bool total_is_zero(const model::structure::MemberLoad& load);

// The loads of member `member_id` (the model's loads on it in model order,
// then `extra` in its order, whose `member` field is not consulted) in the
// member's local axes.  An unknown member id is the model's core::KeyError.
// A distributed load without `b` is a core::ValueError.
LocalLoads local_loads(const model::structure::StructuralModel& model, int member_id,
                       const std::vector<model::structure::MemberLoad>& extra = {});

// ---------------------------------------------------------------------------
// Equivalent nodal loads and fixed-end actions

// The six shape functions of a member of length L, in the order
// Na1, N1, N2, Na2, N3, N4 (axial linear, then transverse cubic Hermite).
// L = 0 is a core::ZeroDivisionError.
std::array<Poly, 6> hermite(double L);

// Work-equivalent joint loads f_eq of all the member's loads, local axes,
// counter-clockwise positive, order [u_i, v_i, θ_i, u_j, v_j, θ_j].
std::array<double, 6> equivalent_nodal_loads(const LocalLoads& ll);

// End actions ON a member fixed at both ends: −f_eq.
std::array<double, 6> fixed_end_actions(const LocalLoads& ll);

// The clockwise-positive fixed-end moments (FEM_ij, FEM_ji) = (f_eq[2],
// f_eq[5]).
std::pair<double, double> fixed_end_moments_cw(const LocalLoads& ll);

// ---------------------------------------------------------------------------
// Simple-span moment

// Sagging moment along the member treated as simply supported (held along y'
// at both ends, free to rotate), under its transverse loads only, on the
// breaks of `ll.breaks()`.  L = 0 is a core::ZeroDivisionError.
Piecewise simple_span_moment(const LocalLoads& ll);

}  // namespace solver::loads
