#include "solver/loads.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "post/member_fields.hpp"

namespace solver::loads {

using model::structure::MemberLoad;
using model::structure::StructuralModel;

namespace {

bool is_distributed_kind(const std::string& kind) { return kind == "linear" || kind == "parabolic"; }

// The end `b` of a distributed load; a load without one cannot be placed.
double end_of(const MemberLoad& load) {
    if (!load.b().has_value()) {
        throw core::ValueError("Distributed member load " + core::num::integer(load.id()) +
                               " has no end position.");
    }
    return *load.b();
}

// Ordering of two reals that is the ordinary one for every number and still
// a strict weak order when a NaN slips in.
std::weak_ordering order(double a, double b) { return std::weak_order(a, b); }

bool point_before(const PointLoad& p, const PointLoad& q) {
    if (auto c = order(p.x, q.x); c != 0) return c < 0;
    if (auto c = order(p.px, q.px); c != 0) return c < 0;
    if (auto c = order(p.py, q.py); c != 0) return c < 0;
    return p.load_id < q.load_id;
}

bool couple_before(const CoupleLoad& p, const CoupleLoad& q) {
    if (auto c = order(p.x, q.x); c != 0) return c < 0;
    if (auto c = order(p.C, q.C); c != 0) return c < 0;
    return p.load_id < q.load_id;
}

void require_length(double L) {
    if (L == 0.0) throw core::ZeroDivisionError("float division by zero");
}

}  // namespace

// ---------------------------------------------------------------------------

Poly intensity_poly(const MemberLoad& load) {
    const double a = load.a();
    const double b = load.b().value_or(a);
    if (load.kind() == "parabolic") {
        const double span = b - a;
        if (span == 0.0) {
            // A parabola of zero length carries no load.
            return Poly::of(0.0);
        }
        // 4·w1·(x − a)(b − x)/(b − a)²: zero at a and b, w1 at the middle.
        return Poly::of(-a * b, a + b, -1.0) * (4.0 * load.w1() / (span * span));
    }
    const double slope = b > a ? (load.w2() - load.w1()) / (b - a) : 0.0;
    return Poly::of(load.w1() - slope * a, slope);
}

std::pair<double, double> resultant(const MemberLoad& load) {
    if (load.kind() == "point") return {load.p(), load.a()};
    const double a = load.a();
    const double b = end_of(load);
    const Poly w = intensity_poly(load);
    const Poly W = w.integral();
    const double total = W(b) - W(a);
    if (std::fabs(total) < 1e-15) return {0.0, (a + b) / 2.0};
    const Poly Mx = (w * Poly::of(0.0, 1.0)).integral();
    return {total, (Mx(b) - Mx(a)) / total};
}

double first_moment(const MemberLoad& load, double about) {
    const double a = load.a();
    const double b = end_of(load);
    const Poly M = (intensity_poly(load) * Poly::of(-about, 1.0)).integral();
    return M(b) - M(a);
}

bool total_is_zero(const MemberLoad& load) {
    const double a = load.a();
    const double b = end_of(load);
    const Poly w = intensity_poly(load);
    const Poly W = w.integral();
    const double total = W(b) - W(a);
    const double peak = std::max({std::fabs(w(a)), std::fabs(w(b)), std::fabs(w((a + b) / 2.0))});
    return std::fabs(total) <= 1e-12 * peak * std::fabs(b - a);
}

LocalLoads local_loads(const StructuralModel& model, int member_id,
                       const std::vector<MemberLoad>& extra) {
    const auto& member = model.member(member_id);
    const auto geo = model.geometry(member);
    const double L = geo.L;
    const double c = geo.c;
    const double s = geo.s;

    std::vector<MemberLoad> loads = model.loads_on(member_id);
    loads.insert(loads.end(), extra.begin(), extra.end());

    std::vector<double> candidates;
    candidates.reserve(2 + 2 * loads.size());
    candidates.push_back(0.0);
    candidates.push_back(L);
    for (const MemberLoad& load : loads) {
        if (is_distributed_kind(load.kind())) {
            candidates.push_back(load.a());
            candidates.push_back(end_of(load));
        }
    }
    const std::vector<double> t = Piecewise::from_breaks(candidates, L);
    const std::size_t n = t.empty() ? 0 : t.size() - 1;

    // Zero pieces (Poly() is the zero polynomial Poly::of(0.0) gives).
    std::vector<Poly> along_x(n);
    std::vector<Poly> along_y(n);
    std::vector<PointLoad> points;
    std::vector<CoupleLoad> couples;

    for (const MemberLoad& load : loads) {
        const double cx = load.dx() * c + load.dy() * s;
        const double cy = -load.dx() * s + load.dy() * c;
        if (load.kind() == "point") {
            points.push_back({load.a(), load.p() * cx, load.p() * cy, load.id()});
        } else if (load.kind() == "moment") {
            couples.push_back({load.a(), load.p(), load.id()});
        } else {
            const double a = load.a();
            const double b = end_of(load);
            const Poly w = intensity_poly(load);
            for (std::size_t k = 0; k < n; ++k) {
                const double m = (t[k] + t[k + 1]) / 2.0;
                if (a <= m && m <= b) {
                    along_x[k] = along_x[k] + w * cx;
                    along_y[k] = along_y[k] + w * cy;
                }
            }
        }
    }

    std::stable_sort(points.begin(), points.end(), point_before);
    std::stable_sort(couples.begin(), couples.end(), couple_before);
    return LocalLoads{L, Piecewise(t, std::move(along_x)), Piecewise(t, std::move(along_y)),
                      std::move(points), std::move(couples)};
}

// ---------------------------------------------------------------------------

std::array<Poly, 6> hermite(double L) {
    require_length(L);
    const double L2 = std::pow(L, 2.0);
    const double L3 = std::pow(L, 3.0);
    return {
        Poly::of(1.0, -1.0 / L),                          // Na1
        Poly::of(1.0, 0.0, -3.0 / L2, 2.0 / L3),          // N1
        Poly::of(0.0, 1.0, -2.0 / L, 1.0 / L2),           // N2
        Poly::of(0.0, 1.0 / L),                           // Na2
        Poly::of(0.0, 0.0, 3.0 / L2, -2.0 / L3),          // N3
        Poly::of(0.0, 0.0, -1.0 / L, 1.0 / L2),           // N4
    };
}

namespace {

// Exact ∫ f(x)·N(x) dx over the whole of f, piece by piece in the absolute
// coordinate, summed in piece order.
double integral_against(const Piecewise& f, const Poly& N) {
    double sum = 0.0;
    const auto& br = f.breaks();
    const auto& pieces = f.pieces();
    for (std::size_t k = 0; k < pieces.size() && k + 1 < br.size(); ++k) {
        const Poly F = (pieces[k] * N).integral();
        sum += F(br[k + 1]) - F(br[k]);
    }
    return sum;
}

}  // namespace

std::array<double, 6> equivalent_nodal_loads(const LocalLoads& ll) {
    const auto shapes = hermite(ll.L);
    const Poly& Na1 = shapes[0];
    const Poly& N1 = shapes[1];
    const Poly& N2 = shapes[2];
    const Poly& Na2 = shapes[3];
    const Poly& N3 = shapes[4];
    const Poly& N4 = shapes[5];

    std::array<double, 6> f{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

    f[0] += integral_against(ll.qx, Na1);
    f[3] += integral_against(ll.qx, Na2);

    f[1] += integral_against(ll.qy, N1);
    f[2] += integral_against(ll.qy, N2);
    f[4] += integral_against(ll.qy, N3);
    f[5] += integral_against(ll.qy, N4);

    for (const PointLoad& p : ll.points) {
        const double a = p.x;
        f[0] += p.px * Na1(a);
        f[3] += p.px * Na2(a);
        f[1] += p.py * N1(a);
        f[2] += p.py * N2(a);
        f[4] += p.py * N3(a);
        f[5] += p.py * N4(a);
    }

    if (!ll.couples.empty()) {
        const Poly dN1 = N1.derivative();
        const Poly dN2 = N2.derivative();
        const Poly dN3 = N3.derivative();
        const Poly dN4 = N4.derivative();
        // A counter-clockwise couple works through the rotation v'(a).
        for (const CoupleLoad& cp : ll.couples) {
            const double a = cp.x;
            f[1] += cp.C * dN1(a);
            f[2] += cp.C * dN2(a);
            f[4] += cp.C * dN3(a);
            f[5] += cp.C * dN4(a);
        }
    }
    return f;
}

std::array<double, 6> fixed_end_actions(const LocalLoads& ll) {
    const std::array<double, 6> f = equivalent_nodal_loads(ll);
    return {-f[0], -f[1], -f[2], -f[3], -f[4], -f[5]};
}

std::pair<double, double> fixed_end_moments_cw(const LocalLoads& ll) {
    const std::array<double, 6> f = equivalent_nodal_loads(ll);
    return {f[2], f[5]};
}

// ---------------------------------------------------------------------------

Piecewise simple_span_moment(const LocalLoads& ll) {
    const double L = ll.L;
    double total_moment_about_j = 0.0;
    const auto& br = ll.qy.breaks();
    const auto& pieces = ll.qy.pieces();
    for (std::size_t k = 0; k < pieces.size() && k + 1 < br.size(); ++k) {
        const Poly F = (pieces[k] * Poly::of(-L, 1.0)).integral();
        total_moment_about_j += F(br[k + 1]) - F(br[k]);
    }
    for (const PointLoad& p : ll.points) total_moment_about_j += p.py * (p.x - L);
    for (const CoupleLoad& cp : ll.couples) total_moment_about_j += cp.C;

    require_length(L);
    // Moment equilibrium about end j gives the reaction at end i.
    const double R_i = total_moment_about_j / L;
    return post::member_fields::transverse_fields(ll, R_i, 0.0).second;
}

}  // namespace solver::loads
