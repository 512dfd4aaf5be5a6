#include "solver/cable.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "core/errors.hpp"
#include "core/numtext.hpp"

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

// ---------------------------------------------------------------------------
// Cable solution

namespace {

const std::vector<CableSample>& checked(const std::vector<CableSample>& samples) {
    if (samples.empty()) throw core::IndexError("The cable solution holds no samples.");
    return samples;
}

bool is_right(std::string_view side) { return side == "right"; }

}  // namespace

double CableSolution::length() const { return checked(samples).back().s; }

std::size_t CableSolution::_index(double x, std::string_view side) const {
    const std::size_t n = samples.size();
    // First sample with x at least x − TOL (bisection).
    const auto first =
        std::lower_bound(samples.begin(), samples.end(), x - TOL,
                         [](const CableSample& row, double value) { return row.x < value; });
    std::size_t k = static_cast<std::size_t>(first - samples.begin());
    if (is_right(side)) {
        while (k + 1 < n && samples[k + 1].x <= x + TOL) ++k;
    }
    return k;
}

CableSample CableSolution::state(double x, std::string_view side) const {
    const std::vector<CableSample>& rows = checked(samples);
    const std::size_t k = std::min(_index(x, side), rows.size() - 1);
    const CableSample& row = rows[k];
    if (std::abs(row.x - x) <= TOL || k == 0) return row;
    const CableSample& a = rows[k - 1];
    // Beyond the last sample, two samples at one x give no line: keep the last.
    if (!(row.x > a.x)) return row;
    const double t = (x - a.x) / (row.x - a.x);
    return CableSample{a.x + (row.x - a.x) * t, a.y + (row.y - a.y) * t, a.V + (row.V - a.V) * t,
                       a.s + (row.s - a.s) * t};
}

double CableSolution::y(double x) const { return state(x, "left").y; }

double CableSolution::tension(double x, std::string_view side) const {
    const double V = state(x, side).V;
    return std::sqrt(H * H + V * V);
}

std::pair<double, double> CableSolution::max_tension() const {
    const std::vector<CableSample>& rows = checked(samples);
    // Under point loads the tension is the same all along a straight
    // segment: where the largest runs up to a support, it is given at the
    // support (where a student looks for it), not at the joint where that
    // segment begins.
    double most = 0.0;
    for (const CableSample& row : rows) most = std::max(most, std::abs(row.V));
    const double tie = 1e-9 * most;
    const CableSample* best = nullptr;
    for (const CableSample* end : {&rows.front(), &rows.back()})
        if (std::abs(end->V) >= most - tie && (best == nullptr || std::abs(end->V) > std::abs(best->V))) best = end;
    if (best == nullptr)
        for (const CableSample& row : rows)
            if (std::abs(row.V) >= most - tie) {
                best = &row;
                break;
            }
    return {std::sqrt(H * H + best->V * best->V), best->x};
}

std::pair<double, double> CableSolution::lowest() const {
    const std::vector<CableSample>& rows = checked(samples);
    std::size_t best = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        if (rows[k].y < rows[best].y) best = k;
    }
    const CableSample& low = rows[best];
    // The slope is V/H: where it passes through zero between the lowest
    // sample and a neighbour, the lowest point lies between them, on the
    // cubic through both samples with their slopes (the cable itself where
    // its load is uniform or linear over the interval, a close fit
    // elsewhere).  At a joint where V jumps from below zero to above it the
    // sample is the lowest point.
    if (!(H > 0.0) || low.V == 0.0) return {low.x, low.y};
    const std::size_t from = low.V < 0.0 ? best : best - (best > 0 ? 1 : 0);
    if (from + 1 >= rows.size() || (low.V > 0.0 && best == 0)) return {low.x, low.y};
    const CableSample& a = rows[from];
    const CableSample& b = rows[from + 1];
    const double h = b.x - a.x;
    if (!(h > 0.0) || !(a.V < 0.0) || !(b.V > 0.0)) return {low.x, low.y};
    const double ma = h * a.V / H, mb = h * b.V / H;
    const auto value = [&](double t) {
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * a.y + (t3 - 2 * t2 + t) * ma + (3 * t2 - 2 * t3) * b.y + (t3 - t2) * mb;
    };
    const auto slope = [&](double t) {
        const double t2 = t * t;
        return (6 * t2 - 6 * t) * a.y + (3 * t2 - 4 * t + 1) * ma + (6 * t - 6 * t2) * b.y + (3 * t2 - 2 * t) * mb;
    };
    double lo = 0.0, hi = 1.0;
    for (int k = 0; k < 200 && hi - lo > 1e-16; ++k) {
        const double mid = (lo + hi) / 2.0;
        (slope(mid) < 0.0 ? lo : hi) = mid;
    }
    const double t = (lo + hi) / 2.0;
    const double y = value(t);
    if (!std::isfinite(y) || y > low.y) return {low.x, low.y};
    return {a.x + t * h, y};
}

// ---------------------------------------------------------------------------
// Cable solver

namespace {

std::string text(std::string_view message) { return std::string(message); }

// The segment's share of the sub-steps, at least 4.
int step_count(double a, double b, double span) {
    return std::max(4, static_cast<int>(std::ceil(SUBSTEPS * (b - a) / span)));
}

// The loads with one more distributed piece: w per horizontal metre over the
// whole span.
CableLoads with_uniform(const CableLoads& loads, double span, double w) {
    std::vector<CableDist> dists = loads.dists();
    dists.push_back(CableDist{0.0, span, w, w, "linear"});
    return CableLoads(loads.points(), std::move(dists));
}

// The stations of a solution: the sag point, every load break and every
// requested station.
std::vector<double> stations_of(double span, double sag_x, const CableLoads& loads,
                                const std::vector<double>& stations) {
    std::vector<double> extra{sag_x};
    for (double x : loads.breaks()) extra.push_back(x);
    extra.insert(extra.end(), stations.begin(), stations.end());
    return _grid(span, extra);
}

}  // namespace

void _check_geometry(double span, double sag, double sag_x) {
    if (span <= 0.0) throw core::ValueError(text(MSG_SPAN));
    if (sag <= 0.0) throw core::ValueError(text(MSG_SAG));
    if (!(0.0 < sag_x && sag_x < span)) throw core::ValueError(text(MSG_SAG_X));
}

bool _no_load(double /*span*/, const CableLoads& loads, double w) {
    return w <= 0.0 && loads.points().empty() && loads.dists().empty();
}

Analogy _analogy(double span, double /*rise*/, double sag, double sag_x, const CableLoads& loads) {
    const double V0a = loads.moment_left(span) / span;
    const double M0 = V0a * sag_x - loads.moment_left(sag_x);
    if (!(M0 > TOL)) throw core::ValueError(text(MSG_TENSION));
    return Analogy{V0a, M0, M0 / sag};
}

std::vector<double> _grid(double span, const std::vector<double>& extra) {
    std::set<double> all{0.0, span};
    for (double x : extra) {
        if (0.0 < x && x < span) all.insert(x);
    }
    std::vector<double> kept;
    for (double x : all) {
        if (kept.empty() || x - kept.back() > TOL) kept.push_back(x);
    }
    return kept;
}

CableSolution _solve_parabolic(double span, double rise, double sag, double sag_x, double w,
                               const CableLoads& loads, const std::vector<double>& stations) {
    const Analogy an = _analogy(span, rise, sag, sag_x, loads);
    const double V0a = an.V0a;
    const double H = an.H;
    const double V0b = loads.force_left(span, true) - V0a;
    const std::vector<double> grid = stations_of(span, sag_x, loads, stations);

    std::vector<CableSample> samples;
    double s = 0.0;
    std::optional<std::pair<double, double>> prev;
    const auto add = [&](double x, bool right) {
        const double shear = V0a - loads.force_left(x, right);
        const double m0 = V0a * x - loads.moment_left(x);
        const double y = rise * x / span - m0 / H;
        if (prev) {
            const double dx = x - prev->first;
            const double dy = y - prev->second;
            s = s + std::sqrt(dx * dx + dy * dy);
        }
        prev = std::pair<double, double>{x, y};
        samples.push_back(CableSample{x, y, H * rise / span - shear, s});
    };

    for (std::size_t k = 0; k + 1 < grid.size(); ++k) {
        const double a = grid[k];
        const double b = grid[k + 1];
        const int count = step_count(a, b, span);
        for (int i = 0; i <= count; ++i) add(a + (b - a) * i / count, i < count);
        const bool load_at_b =
            std::any_of(loads.points().begin(), loads.points().end(),
                        [&](const CablePoint& p) { return std::abs(b - p.x) <= TOL; });
        if (load_at_b) add(b, true);
    }

    CableSolution out;
    out.kind = "parabolic";
    out.span = span;
    out.rise = rise;
    out.sag = sag;
    out.sag_x = sag_x;
    out.w = w;
    out.H = H;
    out.V_a = -samples.front().V;
    out.V_b = samples.back().V;
    out.samples = std::move(samples);
    out.beam = CableBeam{V0a, V0b, an.M0};
    return out;
}

Shot _shoot(double H, double Va, double span, double w, const CableLoads& loads,
            const std::vector<double>& breaks, bool record) {
    // Point loads whose positions agree to 9 decimals act as one (the key is
    // the position correctly rounded to 9 decimals, as a station's is).
    std::map<double, double> point_xs;
    for (const CablePoint& p : loads.points()) point_xs[core::num::round_to(p.x, 9)] += p.P;
    const bool has_q = !loads.dists().empty();

    Shot out;
    double V = -Va;
    double y = 0.0;
    double s = 0.0;
    if (record) out.samples.push_back(CableSample{0.0, 0.0, V, 0.0});
    out.at_break[0.0] = 0.0;

    const auto f = [&](double x, double v_now) {
        const double r = v_now / H;
        const double ratio = std::sqrt(1.0 + r * r);
        const double q = has_q ? loads.q(x) : 0.0;
        return std::array<double, 3>{v_now / H, w * ratio + q, ratio};
    };

    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double a = breaks[k];
        const double b = breaks[k + 1];
        const int count = step_count(a, b, span);
        const double step = (b - a) / count;
        double x = a;
        for (int i = 0; i < count; ++i) {
            const auto k1 = f(x, V);
            const auto k2 = f(x + step / 2, V + step / 2 * k1[1]);
            const auto k3 = f(x + step / 2, V + step / 2 * k2[1]);
            const auto k4 = f(x + step, V + step * k3[1]);
            y += step / 6 * (k1[0] + 2 * k2[0] + 2 * k3[0] + k4[0]);
            V += step / 6 * (k1[1] + 2 * k2[1] + 2 * k3[1] + k4[1]);
            s += step / 6 * (k1[2] + 2 * k2[2] + 2 * k3[2] + k4[2]);
            // x advances by addition, so a segment's last sample lies at b up
            // to rounding.
            x += step;
            if (record) out.samples.push_back(CableSample{x, y, V, s});
        }
        out.at_break[b] = y;
        const auto jump = point_xs.find(core::num::round_to(b, 9));
        if (jump != point_xs.end() && jump->second != 0.0) {
            V += jump->second;
            if (record) out.samples.push_back(CableSample{b, y, V, s});
        }
    }
    out.y_end = y;
    out.V_end = V;
    out.s_end = s;
    return out;
}

CableSolution _solve_catenary(double span, double rise, double sag, double sag_x, double w,
                              const CableLoads& loads, const std::vector<double>& stations) {
    const std::vector<double> breaks = stations_of(span, sag_x, loads, stations);
    double sag_key = breaks.front();
    for (double b : breaks) {
        if (std::abs(b - sag_x) < std::abs(sag_key - sag_x)) sag_key = b;
    }
    const double target = rise * sag_key / span - sag;

    // Starting values: the parabola with the weight spread per horizontal metre.
    const Analogy start = _analogy(span, rise, sag, sag_x, with_uniform(loads, span, w));
    double u = std::log(start.H);
    double v = start.V0a - start.H * rise / span;

    // The residual pair, absent when the integration overflows or gives a
    // value that is not finite.
    using Pair = std::array<double, 2>;
    const auto residual = [&](double u_now, double v_now) -> std::optional<Pair> {
        const double H = std::exp(u_now);
        if (!std::isfinite(H) || !(H > 0.0) || !std::isfinite(v_now)) return std::nullopt;
        const Shot shot = _shoot(H, v_now, span, w, loads, breaks);
        const double h = shot.at_break.at(sag_key);
        if (!std::isfinite(shot.y_end) || !std::isfinite(shot.V_end) ||
            !std::isfinite(shot.s_end) || !std::isfinite(h)) {
            return std::nullopt;
        }
        const Pair pair{(shot.y_end - rise) / span, (h - target) / span};
        if (!std::isfinite(pair[0]) || !std::isfinite(pair[1])) return std::nullopt;
        return pair;
    };
    const auto norm = [](const Pair& r) { return std::hypot(r[0], r[1]); };

    std::optional<Pair> res = residual(u, v);
    if (!res) throw core::ValueError(text(MSG_NOT_SOLVED));
    for (int iteration = 0; iteration < 80; ++iteration) {
        const double size = norm(*res);
        if (size < 1e-11) break;
        const double du = 1e-6;
        const double dv = 1e-6 * std::max({std::abs(v), std::exp(u), 1e-6});
        const std::optional<Pair> r_u = residual(u + du, v);
        const std::optional<Pair> r_v = residual(u, v + dv);
        if (!r_u || !r_v) throw core::ValueError(text(MSG_NOT_SOLVED));
        const double a = ((*r_u)[0] - (*res)[0]) / du;
        const double b = ((*r_v)[0] - (*res)[0]) / dv;
        const double c = ((*r_u)[1] - (*res)[1]) / du;
        const double d = ((*r_v)[1] - (*res)[1]) / dv;
        const double det = a * d - b * c;
        if (!(std::abs(det) >= 1e-300)) throw core::ValueError(text(MSG_NO_UNIQUE));
        const double step_u = (-(*res)[0] * d + (*res)[1] * b) / det;
        const double step_v = (-a * (*res)[1] + c * (*res)[0]) / det;
        // Step halving: take the first step that lowers the residual.
        double scale = 1.0;
        bool improved = false;
        for (int attempt = 0; attempt < 40; ++attempt) {
            const std::optional<Pair> trial = residual(u + scale * step_u, v + scale * step_v);
            if (trial && norm(*trial) < size) {
                u = u + scale * step_u;
                v = v + scale * step_v;
                res = trial;
                improved = true;
                break;
            }
            scale /= 2.0;
        }
        if (!improved) break;
    }
    if (norm(*res) > 1e-8) throw core::ValueError(text(MSG_NO_CONVERGENCE));

    const double H = std::exp(u);
    Shot shot = _shoot(H, v, span, w, loads, breaks, true);
    CableSolution out;
    out.kind = "catenary";
    out.span = span;
    out.rise = rise;
    out.sag = sag;
    out.sag_x = sag_x;
    out.w = w;
    out.H = H;
    out.V_a = v;
    out.V_b = shot.V_end;
    out.samples = std::move(shot.samples);
    return out;
}

CableSolution solve_shape(std::string_view kind, double span, double rise, double sag, double sag_x,
                          double w, const std::optional<CableLoads>& loads,
                          const std::vector<double>& stations) {
    const CableLoads given = loads.value_or(CableLoads{});
    _check_geometry(span, sag, sag_x);
    if (_no_load(span, given, w)) throw core::ValueError(text(MSG_NO_LOAD));
    if (kind == "catenary" && w > 0.0) {
        return _solve_catenary(span, rise, sag, sag_x, w, given, stations);
    }
    const CableLoads used = w > 0.0 ? with_uniform(given, span, w) : given;
    CableSolution solved = _solve_parabolic(span, rise, sag, sag_x, w, used, stations);
    solved.kind = std::string(kind);
    return solved;
}

// ---------------------------------------------------------------------------
// Shapes and sag for length

std::vector<double> shape_points(std::string_view kind, double span, double rise, double sag,
                                 double sag_x, const std::vector<double>& xs) {
    const CableSolution c = solve_shape(kind, span, rise, sag, sag_x, 1.0, std::nullopt, xs);
    std::vector<double> out;
    out.reserve(xs.size());
    for (double x : xs) out.push_back(c.y(x));
    return out;
}

double CatenaryShape::operator()(double x) const {
    return a * (std::cosh((x - x0) / a) - std::cosh(x0 / a));
}

CatenaryShape catenary_shape(double span, double rise, double length) {
    const double target = std::sqrt(length * length - rise * rise) / span;
    double lo = 1e-9;
    double hi = 600.0;
    for (int k = 0; k < 200; ++k) {
        const double mid = (lo + hi) / 2;
        if (std::sinh(mid) / mid < target) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const double t = (lo + hi) / 2;
    const double a = span / (2 * t);
    const double x0 = span / 2 - a * std::asinh(rise / (2 * a * std::sinh(t)));
    return CatenaryShape{a, x0};
}

double _parabola_length(double span, double rise, double sag) {
    const auto slope = [&](double x) {
        return rise / span - 4 * sag * (span - 2 * x) / (span * span);
    };
    const auto f = [&](double x) {
        const double m = slope(x);
        return std::sqrt(1 + m * m);
    };
    const double step = span / 400;
    double total = 0.0;
    for (int k = 0; k < 400; ++k) {
        const double a = k * step;
        total += step / 6 * (f(a) + 4 * f(a + step / 2) + f(a + step));
    }
    return total;
}

double sag_for_length(std::string_view kind, double span, double rise, double length) {
    if (span <= 0.0) throw core::ValueError(text(MSG_SPAN));
    const double chord = std::sqrt(span * span + rise * rise);
    if (length <= chord * 1.000000001) {
        throw core::ValueError(
            "The cable must be longer than the straight distance between its supports (" +
            core::num::fixed(chord, 3) + " m).");
    }
    // The sag found must give back the length asked: past the double range
    // (a slope whose square overflows, a sinh beyond the search bracket)
    // the searches stop at a sag of another length.
    const auto reproduces = [&](double found) {
        return std::isfinite(found) && std::abs(found - length) <= 1e-6 * length;
    };
    if (kind == "catenary") {
        const CatenaryShape shape = catenary_shape(span, rise, length);
        const double t = span / (2 * shape.a);
        const double target = std::sqrt(length * length - rise * rise) / span;
        const double sag = rise / 2 - shape(span / 2);
        if (!reproduces(std::sinh(t) / t * length / target) || !std::isfinite(sag))
            throw core::ValueError(text(MSG_TOO_LONG));
        return sag;
    }
    double lo = 0.0;
    double hi = length;
    for (int k = 0; k < 100; ++k) {
        const double mid = (lo + hi) / 2;
        if (_parabola_length(span, rise, mid) < length) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const double sag = (lo + hi) / 2;
    if (!reproduces(_parabola_length(span, rise, sag))) throw core::ValueError(text(MSG_TOO_LONG));
    return sag;
}

}  // namespace solver::cable
