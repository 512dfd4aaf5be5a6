#include "post/member_fields.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace post::member_fields {

namespace {

// One polynomial per interval between consecutive breaks: `piece_of` gets
// the interval's midpoint and returns the polynomial of that interval in the
// absolute coordinate x.
template <typename Fn>
std::vector<Poly> step_pieces(const std::vector<double>& breaks, Fn piece_of) {
    std::vector<Poly> out;
    if (breaks.size() > 1) out.reserve(breaks.size() - 1);
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double m = (breaks[k] + breaks[k + 1]) / 2.0;
        out.push_back(piece_of(m));
    }
    return out;
}

// Every piece multiplied by the polynomial x.
Piecewise times_x(const Piecewise& f) {
    static const Poly x = Poly::of(0.0, 1.0);
    std::vector<Poly> pieces;
    pieces.reserve(f.pieces().size());
    for (const Poly& p : f.pieces()) pieces.push_back(p * x);
    return Piecewise(f.breaks(), std::move(pieces));
}

const Poly& piece_holding(const Piecewise& f, double m) { return f.pieces().at(f.index(m)); }

// (V, M) and N on the breaks B of the loads (ll.breaks()).
std::pair<Piecewise, Piecewise> transverse_on(const LocalLoads& ll, const std::vector<double>& B,
                                              double V_i, double M_i);
Piecewise axial_on(const LocalLoads& ll, const std::vector<double>& B, double N_i);

}  // namespace

std::pair<Piecewise, Piecewise> transverse_fields(const LocalLoads& ll, double V_i, double M_i) {
    return transverse_on(ll, ll.breaks(), V_i, M_i);
}

Piecewise axial_field(const LocalLoads& ll, double N_i) { return axial_on(ll, ll.breaks(), N_i); }

namespace {

// True when the distributed load `q` is nothing but zeros on a span long
// enough to keep two breaks: its running integrals, their moments and every
// difference of them are then the zero polynomial on every interval, so
// the fields need none of them.
bool zero_load(const Piecewise& q) {
    if (q.breaks().empty() || q.pieces().empty() || !(q.L() > 1e-9)) return false;
    for (const Poly& p : q.pieces()) {
        for (double c : p.c()) {
            if (c != 0.0) return false;
        }
    }
    return true;
}

const Poly& zero_poly() {
    static const Poly zero = Poly::of(0.0);
    return zero;
}

std::pair<Piecewise, Piecewise> transverse_on(const LocalLoads& ll, const std::vector<double>& B,
                                              double V_i, double M_i) {
    if (ll.points.empty() && ll.couples.empty() && zero_load(ll.qy)) {
        // The sums below with every load term zero, added as they are there.
        std::vector<Poly> v_pieces = step_pieces(B, [&](double) { return Poly::of(V_i) + zero_poly(); });
        std::vector<Poly> m_pieces = step_pieces(B, [&](double) { return Poly::of(-M_i, V_i) + zero_poly(); });
        return {Piecewise(B, std::move(v_pieces)), Piecewise(B, std::move(m_pieces))};
    }
    const Piecewise q = ll.qy.refine(B);
    const Piecewise Q = q.cumulative(0.0);
    const Piecewise sq = times_x(q).cumulative(0.0);
    const Piecewise xQ = times_x(Q);
    // ∫₀ˣ (x − s)·q(s) ds: the moment about the cut of the distributed load
    // between end i and the cut.
    const Piecewise conv = xQ - sq;

    std::vector<Poly> v_pieces = step_pieces(B, [&](double m) {
        Poly p = Poly::of(V_i) + piece_holding(Q, m);
        for (const auto& pt : ll.points) {
            if (pt.x < m) p = p + Poly::of(pt.py);
        }
        return p;
    });
    std::vector<Poly> m_pieces = step_pieces(B, [&](double m) {
        Poly p = Poly::of(-M_i, V_i) + piece_holding(conv, m);
        for (const auto& pt : ll.points) {
            if (pt.x < m) p = p + Poly::of(-pt.py * pt.x, pt.py);
        }
        for (const auto& cp : ll.couples) {
            if (cp.x < m) p = p + Poly::of(-cp.C);
        }
        return p;
    });
    return {Piecewise(B, std::move(v_pieces)), Piecewise(B, std::move(m_pieces))};
}

Piecewise axial_on(const LocalLoads& ll, const std::vector<double>& B, double N_i) {
    if (ll.points.empty() && zero_load(ll.qx)) {
        std::vector<Poly> pieces = step_pieces(B, [&](double) { return Poly::of(-N_i) - zero_poly(); });
        return Piecewise(B, std::move(pieces));
    }
    const Piecewise X = ll.qx.refine(B).cumulative(0.0);
    std::vector<Poly> pieces = step_pieces(B, [&](double m) {
        Poly p = Poly::of(-N_i) - piece_holding(X, m);
        for (const auto& pt : ll.points) {
            if (pt.x < m) p = p + Poly::of(-pt.px);
        }
        return p;
    });
    return Piecewise(B, std::move(pieces));
}

}  // namespace

MemberFields build_fields(const LocalLoads& ll, const EndForceMap& end_forces,
                          const FieldOptions& options) {
    return build_fields(ll, EndForceMap(end_forces), options);
}

MemberFields build_fields(const LocalLoads& ll, EndForceMap&& end_forces,
                          const FieldOptions& options) {
    const double V_i = end_forces.at("V_i");
    const double M_i = end_forces.at("M_i");
    const std::vector<double> B = ll.breaks();
    auto [V, M] = transverse_on(ll, B, V_i, M_i);
    const double N_i = end_forces.at("N_i");
    Piecewise N = axial_on(ll, B, N_i);

    std::optional<Piecewise> theta;
    std::optional<Piecewise> v;
    if (options.EI.has_value() && *options.EI > 0.0) {
        const double inv = 1.0 / *options.EI;
        theta = M.scale(inv).cumulative(options.theta_i);
        v = theta->cumulative(options.v_i);
    }
    std::optional<Piecewise> u;
    if (options.EA.has_value() && *options.EA > 0.0) {
        const double inv = 1.0 / *options.EA;
        u = N.scale(inv).cumulative(options.u_i);
    }
    return MemberFields{options.member_id,
                        ll.L,
                        std::move(N),
                        std::move(V),
                        std::move(M),
                        std::move(theta),
                        std::move(v),
                        std::move(u),
                        std::move(end_forces)};
}

std::vector<CriticalPoint> MemberFields::critical_points() const {
    const double scale = std::max(M.max_abs(), 1e-12);
    std::vector<CriticalPoint> out;
    for (double x : V.zeros()) out.push_back({x, "zero_shear", M(x)});
    const double lo = 1e-6 * L;
    const double hi = L * 0.999999;
    for (double x : M.zeros()) {
        if (lo < x && x < hi) out.push_back({x, "contraflexure", 0.0});
    }
    const auto [xm, vm] = M.max();
    const auto [xn, vn] = M.min();
    if (vm > 1e-9 * scale) out.push_back({xm, "max+", vm});
    if (vn < -1e-9 * scale) out.push_back({xn, "max-", vn});
    return out;
}

}  // namespace post::member_fields
