// The cable equilibrium solver: a flexible, inextensible cable hung between
// two supports under vertical loads.
//
//   CableLoads loads({{10.0, 20.0}});                     // 20 kN at x = 10
//   CableSolution c = solve_shape("parabolic", 30.0, 0.0, 3.0, 10.0, 0.0, loads);
//   c.H; c.tension(0.0); c.y(15.0); c.length();
//
// A parabolic cable (uniform load w per horizontal metre) follows the
// general cable theorem H·d(x) = M0(x): its sag below the chord is the
// simple-beam moment over H.  A catenary (w per metre of cable) is
// integrated from the left support by fourth-order Runge–Kutta steps, and H
// and the left support force are found by a damped Newton iteration so that
// the cable reaches the right support and passes the sag point.  Either way
// the solution is a table of samples (x, y, V, s) that every query reads.
//
// Cable axes: x in metres from the left support towards the right support,
// y in metres upward from the left support; the right support is at
// (span, rise).  Every load is vertical and positive downward: point loads
// in kN, distributed intensities in kN per horizontal metre, moments in
// kN·m.  V is the vertical component of the cable force, H·dy/dx.
//
// Refusals are core::ValueError with a message for the student.  Pure
// computation with no model or user-interface imports; thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// ---------------------------------------------------------------------------
// Cable solution

// Sub-steps over the whole span, shared in proportion to segment lengths
// (at least 4 per segment).
inline constexpr int SUBSTEPS = 400;

// One sample of a solved cable: abscissa x (m), height y above the left
// support (m), vertical force component V on the sampled side (kN, positive
// where the cable rises to the right) and length s from the left support (m).
struct CableSample {
    double x = 0.0;
    double y = 0.0;
    double V = 0.0;
    double s = 0.0;

    bool operator==(const CableSample&) const = default;
};

// The simple beam of the cable theorem: its support reactions V0a, V0b
// (kN) and its moment M0 at the sag point (kN·m).
struct CableBeam {
    double V0a = 0.0;
    double V0b = 0.0;
    double M0 = 0.0;

    bool operator==(const CableBeam&) const = default;
};

// A solved cable.  Samples run from x = 0 to the right support with x never
// decreasing; where V jumps at an abscissa consecutive samples share that x,
// the first holding the state just left of it, the last the state just
// right.  A side is "right" or any other text (the left side).
struct CableSolution {
    std::string kind{};  // as asked of solve_shape
    double span = 0.0;
    double rise = 0.0;
    double sag = 0.0;
    double sag_x = 0.0;
    double w = 0.0;    // as passed to solve_shape
    double H = 0.0;    // horizontal tension, kN
    double V_a = 0.0;  // upward force of the left support, kN
    double V_b = 0.0;  // upward force of the right support, kN
    std::vector<CableSample> samples{};
    // Present for a parabolic solution, absent for an integrated catenary.
    std::optional<CableBeam> beam{};

    // The s of the last sample (m).
    double length() const;
    // Position of the sample that stands for x on `side`: the first sample
    // within TOL of x, or on the right side the last one.
    std::size_t _index(double x, std::string_view side) const;
    // The sample for x on `side`, interpolated linearly between neighbours
    // when no sample lies within TOL.  Left of the first sample: the first
    // sample; right of the last: the line through the last two (the last
    // sample when those share their x).
    CableSample state(double x, std::string_view side = "right") const;
    // Height at x (left side), m.
    double y(double x) const;
    // √(H² + V²) at x on `side`, kN.
    double tension(double x, std::string_view side = "right") const;
    // (T, x) of the first sample with the greatest |V|.
    std::pair<double, double> max_tension() const;
    // (x, y) of the lowest point: where the slope V/H passes through zero
    // next to the first sample with the least y (exact where the load there
    // is uniform or linear), else that sample.
    std::pair<double, double> lowest() const;

    bool operator==(const CableSolution&) const = default;
};

// ---------------------------------------------------------------------------
// Cable solver

// Refusal messages.
inline constexpr std::string_view MSG_SPAN = "The cable span must be greater than zero.";
inline constexpr std::string_view MSG_SAG = "The cable sag must be greater than zero.";
inline constexpr std::string_view MSG_SAG_X = "The sag location must lie between the two supports.";
inline constexpr std::string_view MSG_NO_LOAD =
    "The cable has no load. Enter a uniform load or add loads on the Loads tab.";
inline constexpr std::string_view MSG_TENSION =
    "A cable can only carry tension: under these loads it would not hang below its supports at "
    "the sag point. Check that the loads act downward.";
inline constexpr std::string_view MSG_NOT_SOLVED =
    "The cable equations could not be solved for this sag. Try a smaller sag.";
inline constexpr std::string_view MSG_NO_UNIQUE =
    "The cable equations have no unique solution for this sag.";
inline constexpr std::string_view MSG_TOO_LONG =
    "The cable length is too large for its span: no sag in the range of numbers gives that length. Enter a "
    "shorter cable.";
inline constexpr std::string_view MSG_NO_CONVERGENCE =
    "The cable equations did not converge for this sag. Try a smaller sag.";

// Solves a cable.  `kind` "catenary" with w > 0 is integrated as a
// catenary; every other cable is parabolic (w appended as a uniform load per
// horizontal metre) and keeps the `kind` asked.  `stations` are further x
// positions that become stations of the solution.  Refuses bad geometry
// (span ≤ 0, sag ≤ 0, sag_x outside (0, span)), a cable without load, loads
// that would not keep it in tension at the sag point, and a catenary that
// the iteration cannot solve.
CableSolution solve_shape(std::string_view kind, double span, double rise, double sag, double sag_x,
                          double w = 0.0, const std::optional<CableLoads>& loads = std::nullopt,
                          const std::vector<double>& stations = {});

// The geometry checks of solve_shape, in order.
void _check_geometry(double span, double sag, double sag_x);
// True when w ≤ 0 and `loads` holds no point and no distributed load.
bool _no_load(double span, const CableLoads& loads, double w);

// The simple-beam analogy: left reaction V0a, moment M0 at the sag point and
// H = M0/sag.  Refuses M0 ≤ TOL (the cable would not hang in tension).
struct Analogy {
    double V0a = 0.0;
    double M0 = 0.0;
    double H = 0.0;

    bool operator==(const Analogy&) const = default;
};
Analogy _analogy(double span, double rise, double sag, double sag_x, const CableLoads& loads);

// The stations: 0, span and every value of `extra` strictly between them,
// ascending, a value no more than TOL beyond the last kept one dropped.
std::vector<double> _grid(double span, const std::vector<double>& extra);

// The parabolic cable; `loads` already hold the uniform load.
CableSolution _solve_parabolic(double span, double rise, double sag, double sag_x, double w,
                               const CableLoads& loads, const std::vector<double>& stations);

// One integration of the catenary equations from the left support over the
// stations `breaks`: the height and vertical force after the last station,
// the samples (only when `record`) and the height at every station.  Point
// loads act where their position rounded to 9 decimals equals a station's.
// Overflow shows as values that are not finite.
struct Shot {
    double y_end = 0.0;
    double V_end = 0.0;
    double s_end = 0.0;
    std::vector<CableSample> samples{};
    std::map<double, double> at_break{};
};
Shot _shoot(double H, double Va, double span, double w, const CableLoads& loads,
            const std::vector<double>& breaks, bool record = false);

// The catenary with self-weight w per metre of cable (w > 0).
CableSolution _solve_catenary(double span, double rise, double sag, double sag_x, double w,
                              const CableLoads& loads, const std::vector<double>& stations);

// ---------------------------------------------------------------------------
// Shapes and sag for length (drafting side)

// Heights of the cable's shape under a uniform load at the stations `xs`,
// in their order.
std::vector<double> shape_points(std::string_view kind, double span, double rise, double sag,
                                 double sag_x, const std::vector<double>& xs);

// The catenary of a given length through both supports:
// y(x) = a·(cosh((x − x0)/a) − cosh(x0/a)).
struct CatenaryShape {
    double a = 0.0;   // catenary parameter, m
    double x0 = 0.0;  // x of the lowest point of the whole curve (may lie outside the span)

    double operator()(double x) const;
};
CatenaryShape catenary_shape(double span, double rise, double length);

// Arc length of the parabolic cable with its sag at mid-span (Simpson, 400
// panels).
double _parabola_length(double span, double rise, double sag);

// The mid-span sag that gives the cable `length` ("catenary" or parabolic).
// Refuses span ≤ 0, a length not longer than the chord and a length so large
// that no sag of the double range reproduces it.
double sag_for_length(std::string_view kind, double span, double rise, double length);

}  // namespace solver::cable
