#include "post/polynomial.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>

#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"

namespace post::polynomial {

namespace detail {

std::vector<double> trim(std::vector<double> c) {
    if (c.empty()) return {0.0};
    while (c.size() > 1 && std::fabs(c.back()) < 1e-300) c.pop_back();
    return c;
}

}  // namespace detail

namespace {

// Binomial coefficients C(n, 0) … C(n, n) as reals.  Pascal's rule in
// unsigned 64-bit integers is exact up to n = 63 (every entry stays below
// 2^63); beyond that the rows are summed in doubles.
std::vector<double> binomial_row(int n) {
    if (n <= 63) {
        std::vector<std::uint64_t> row{1};
        for (int r = 1; r <= n; ++r) {
            std::vector<std::uint64_t> next(static_cast<std::size_t>(r) + 1, 1);
            for (int i = 1; i < r; ++i) {
                next[static_cast<std::size_t>(i)] =
                    row[static_cast<std::size_t>(i) - 1] + row[static_cast<std::size_t>(i)];
            }
            row = std::move(next);
        }
        return std::vector<double>(row.begin(), row.end());
    }
    std::vector<double> row{1.0};
    for (int r = 1; r <= n; ++r) {
        std::vector<double> next(static_cast<std::size_t>(r) + 1, 1.0);
        for (int i = 1; i < r; ++i) {
            next[static_cast<std::size_t>(i)] =
                row[static_cast<std::size_t>(i) - 1] + row[static_cast<std::size_t>(i)];
        }
        row = std::move(next);
    }
    return row;
}

// core::num::round_to(v, ndigits) for ndigits ≥ 0, without the decimal
// text where the answer is v itself: a value with at most ndigits binary
// digits after the point (every integer, 3.5, 0.25, …) has an exact decimal
// form of at most ndigits digits, so rounding it to ndigits decimals gives
// it back unchanged.  Member lengths and load positions are mostly such
// values, and the break cleaning rounds every one of them.
double round_decimals(double v, int ndigits) {
    const double scaled = std::ldexp(v, ndigits);
    if (std::isfinite(scaled) && std::trunc(scaled) == scaled && v != 0.0) return v;
    return core::num::round_to(v, ndigits);
}

// Sorts ascending and keeps the first of equal values.
std::vector<double> sorted_distinct(std::vector<double> v) {
    std::stable_sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

}  // namespace

// ---------------------------------------------------------------- Poly

Poly::Poly() : c_{0.0} {}

Poly::Poly(std::vector<double> coefficients) : c_(std::move(coefficients)) {
    if (c_.empty()) c_.push_back(0.0);
}

Poly Poly::of(const std::vector<double>& coefficients) { return Poly(detail::trim(coefficients)); }

Poly Poly::of(std::vector<double>&& coefficients) {
    return Poly(detail::trim(std::move(coefficients)));
}

namespace {

// x^e as std::pow gives it, which for the exponents 0 and 1 is exactly 1
// and x (the exact results are doubles, and pow is within one unit of the
// exact result, so it gives them): those two, most of a beam's terms,
// without the call.
double power(double x, int e) {
    if (e == 0) return 1.0;
    if (e == 1) return x;
    return std::pow(x, e);
}

}  // namespace

Poly Poly::shifted_power(double a, int n, double k) {
    if (n < 0) return Poly();
    std::vector<double> c(static_cast<std::size_t>(n) + 1);
    if (n <= 63) {
        // The row of binomial_row(n), built in place: each row from the one
        // before it, right to left, in the same exact integers.
        std::array<std::uint64_t, 64> row{};
        row[0] = 1;
        for (int r = 1; r <= n; ++r) {
            row[static_cast<std::size_t>(r)] = 1;
            for (int i = r - 1; i >= 1; --i)
                row[static_cast<std::size_t>(i)] += row[static_cast<std::size_t>(i) - 1];
        }
        for (int i = 0; i <= n; ++i) {
            const double binom = static_cast<double>(row[static_cast<std::size_t>(i)]);
            c[static_cast<std::size_t>(i)] = (k * binom) * power(-a, n - i);
        }
    } else {
        const std::vector<double> binom = binomial_row(n);
        for (int i = 0; i <= n; ++i) {
            c[static_cast<std::size_t>(i)] = (k * binom[static_cast<std::size_t>(i)]) * power(-a, n - i);
        }
    }
    return Poly(detail::trim(std::move(c)));
}

double Poly::operator()(double x) const noexcept {
    double v = 0.0;
    for (auto it = c_.rbegin(); it != c_.rend(); ++it) v = v * x + *it;
    return v;
}

Poly Poly::integral() const {
    std::vector<double> out(c_.size() + 1);
    out[0] = 0.0;
    for (std::size_t i = 0; i < c_.size(); ++i) out[i + 1] = c_[i] / static_cast<double>(i + 1);
    return Poly(detail::trim(std::move(out)));
}

Poly Poly::derivative() const {
    std::vector<double> out;
    out.reserve(std::max<std::size_t>(c_.size(), 2) - 1);
    for (std::size_t i = 1; i < c_.size(); ++i) out.push_back(static_cast<double>(i) * c_[i]);
    if (out.empty()) out.push_back(0.0);
    return Poly(detail::trim(std::move(out)));
}

int Poly::degree() const noexcept { return static_cast<int>(c_.size()) - 1; }

bool Poly::is_zero(double scale) const noexcept {
    const double tol = 1e-12 * std::max(1.0, scale);
    return std::all_of(c_.begin(), c_.end(), [tol](double v) { return std::fabs(v) <= tol; });
}

std::vector<double> Poly::roots_in(double a, double b) const {
    std::vector<double> c = c_;
    // Drop top coefficients that are negligible beside the rest.
    while (c.size() > 1) {
        double largest = 0.0;
        for (double v : c) largest = std::max(largest, std::fabs(v));
        if (std::fabs(c.back()) < 1e-14 * std::max(1.0, largest)) {
            c.pop_back();
        } else {
            break;
        }
    }
    if (c.size() <= 1) return {};

    std::vector<double> candidates;
    if (c.size() == 2) {
        candidates.push_back(-c[0] / c[1]);
    } else if (c.size() == 3) {
        const double A = c[2];
        const double B = c[1];
        const double C = c[0];
        const double disc = B * B - 4.0 * A * C;
        const std::complex<double> d = std::sqrt(std::complex<double>(disc, 0.0));
        const double den = 2.0 * A;
        for (const std::complex<double>& z : {std::complex<double>(-B + d.real(), d.imag()),
                                              std::complex<double>(-B - d.real(), -d.imag())}) {
            const double re = z.real() / den;
            const double im = z.imag() / den;
            if (std::fabs(im) < 1e-9 * std::max(1.0, std::fabs(re))) candidates.push_back(re);
        }
    } else {
        // Companion-matrix eigenvalues; lowest-order zero coefficients come
        // back as exact roots at 0.
        const std::vector<double> high(c.rbegin(), c.rend());
        for (const std::complex<double>& z : core::linalg::roots(high)) {
            if (std::fabs(z.imag()) < 1e-7 * std::max(1.0, std::fabs(z.real()))) {
                candidates.push_back(z.real());
            }
        }
    }

    const double span = std::max(1.0, std::fabs(b - a));
    const double lo = a - 1e-9 * span;
    const double hi = b + 1e-9 * span;
    std::vector<double> out;
    for (double x : candidates) {
        if (lo <= x && x <= hi) {
            const double clipped = std::min(std::max(x, a), b);
            out.push_back(round_decimals(clipped, 12));
        }
    }
    return sorted_distinct(std::move(out));
}

namespace {

// p + q, or p + (−q) with `negate`, term by term in one pass.
Poly add_terms(const Poly& p, const Poly& q, bool negate) {
    const std::vector<double>& a = p.c();
    const std::vector<double>& b = q.c();
    const std::size_t n = std::max(a.size(), b.size());
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double ai = i < a.size() ? a[i] : 0.0;
        const double bi = i < b.size() ? (negate ? -b[i] : b[i]) : 0.0;
        out[i] = ai + bi;
    }
    return Poly(detail::trim(std::move(out)));
}

}  // namespace

Poly operator+(const Poly& p, const Poly& q) { return add_terms(p, q, false); }

Poly operator-(const Poly& p) {
    std::vector<double> out(p.c().size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = -p.c()[i];
    return Poly(std::move(out));
}

Poly operator-(const Poly& p, const Poly& q) { return add_terms(p, q, true); }

Poly operator*(const Poly& p, const Poly& q) {
    const std::vector<double>& a = p.c();
    const std::vector<double>& b = q.c();
    std::vector<double> out(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    }
    return Poly(detail::trim(std::move(out)));
}

Poly operator*(const Poly& p, double k) {
    std::vector<double> out(p.c().size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = p.c()[i] * k;
    return Poly(detail::trim(std::move(out)));
}

Poly operator*(double k, const Poly& p) { return p * k; }

// ----------------------------------------------------------- Piecewise

Side side_from_text(std::string_view text) noexcept { return text == "left" ? Side::Left : Side::Right; }

Piecewise::Piecewise(std::vector<double> breaks, std::vector<Poly> pieces)
    : breaks_(std::move(breaks)), pieces_(std::move(pieces)) {}

Piecewise Piecewise::zero(double L) { return Piecewise({0.0, L}, {Poly::of(0.0)}); }

std::vector<double> Piecewise::from_breaks(const std::vector<double>& breaks, double L) {
    std::vector<double> vals;
    vals.reserve(breaks.size() + 2);
    for (double p : breaks) {
        if (-TOL <= p && p <= L + TOL) vals.push_back(round_decimals(p, 12));
    }
    vals.push_back(0.0);
    vals.push_back(round_decimals(L, 12));
    vals = sorted_distinct(std::move(vals));

    // Values closer than the gap to the last one kept are merged into it,
    // kept in place at the front of the list.
    const double gap = 1e-9 * std::max(1.0, L);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < vals.size(); ++k) {
        if (kept == 0 || vals[k] - vals[kept - 1] > gap) vals[kept++] = vals[k];
    }
    vals.resize(kept);
    vals.back() = L;
    return vals;
}

double Piecewise::L() const {
    if (breaks_.empty()) throw core::IndexError("piecewise polynomial without breaks");
    return breaks_.back();
}

std::size_t Piecewise::index(double x, Side side) const {
    const double eps = 1e-12 * std::max(1.0, L());
    const double t = side == Side::Left ? x - eps : x + eps;
    const auto pos = std::upper_bound(breaks_.begin(), breaks_.end(), t) - breaks_.begin();
    std::ptrdiff_t k = pos - 1;
    const auto n = static_cast<std::ptrdiff_t>(pieces_.size());
    k = std::min(n - 1, k);
    k = std::max<std::ptrdiff_t>(0, k);
    return static_cast<std::size_t>(k);
}

const Poly& Piecewise::piece_at(std::size_t k) const {
    if (k >= pieces_.size()) throw core::IndexError("piece index out of range");
    return pieces_[k];
}

double Piecewise::operator()(double x, Side side) const { return piece_at(index(x, side))(x); }

double Piecewise::jump_at(double x) const { return (*this)(x, Side::Right) - (*this)(x, Side::Left); }

Piecewise Piecewise::refine(const std::vector<double>& breaks) const {
    std::vector<double> candidates;
    candidates.reserve(breaks_.size() + breaks.size());
    candidates.insert(candidates.end(), breaks_.begin(), breaks_.end());
    candidates.insert(candidates.end(), breaks.begin(), breaks.end());
    std::vector<double> brk = from_breaks(candidates, L());
    std::vector<Poly> pieces;
    pieces.reserve(brk.size());
    for (std::size_t i = 0; i + 1 < brk.size(); ++i) {
        const double m = (brk[i] + brk[i + 1]) / 2.0;
        pieces.push_back(piece_at(index(m)));
    }
    return Piecewise(std::move(brk), std::move(pieces));
}

template <typename Op>
Piecewise Piecewise::combine(const Piecewise& other, Op op) const {
    std::vector<double> candidates;
    candidates.reserve(breaks_.size() + other.breaks_.size());
    candidates.insert(candidates.end(), breaks_.begin(), breaks_.end());
    candidates.insert(candidates.end(), other.breaks_.begin(), other.breaks_.end());
    std::vector<double> brk = from_breaks(candidates, L());
    std::vector<Poly> pieces;
    pieces.reserve(brk.size());
    for (std::size_t i = 0; i + 1 < brk.size(); ++i) {
        const double m = (brk[i] + brk[i + 1]) / 2.0;
        pieces.push_back(op(piece_at(index(m)), other.piece_at(other.index(m))));
    }
    return Piecewise(std::move(brk), std::move(pieces));
}

Piecewise operator+(const Piecewise& f, const Piecewise& g) {
    return f.combine(g, [](const Poly& p, const Poly& q) { return p + q; });
}

Piecewise operator-(const Piecewise& f, const Piecewise& g) {
    return f.combine(g, [](const Poly& p, const Poly& q) { return p - q; });
}

Piecewise operator*(const Piecewise& f, const Piecewise& g) {
    return f.combine(g, [](const Poly& p, const Poly& q) { return p * q; });
}

Piecewise operator*(const Piecewise& f, double k) {
    std::vector<Poly> pieces;
    pieces.reserve(f.pieces().size());
    for (const Poly& p : f.pieces()) pieces.push_back(p * k);
    return Piecewise(f.breaks(), std::move(pieces));
}

Piecewise operator*(double k, const Piecewise& f) { return f * k; }

Piecewise Piecewise::scale(double k) const { return *this * k; }

double Piecewise::integrate(double a, std::optional<double> b) const {
    const double upper = b.has_value() ? *b : L();
    double total = 0.0;
    for (std::size_t k = 0; k < pieces_.size() && k + 1 < breaks_.size(); ++k) {
        const double lo = std::max(a, breaks_[k]);
        const double hi = std::min(upper, breaks_[k + 1]);
        if (hi > lo) {
            const Poly P = pieces_[k].integral();
            total += P(hi) - P(lo);
        }
    }
    return total;
}

Piecewise Piecewise::cumulative(double c0) const {
    double value = c0;
    std::vector<Poly> pieces;
    pieces.reserve(pieces_.size());
    for (std::size_t k = 0; k < pieces_.size() && k + 1 < breaks_.size(); ++k) {
        const double x0 = breaks_[k];
        const double x1 = breaks_[k + 1];
        const Poly P = pieces_[k].integral();
        const double at0 = P(x0);
        const double at1 = P(x1);
        // P + (value − P(x0)) as a constant polynomial, term by term (the
        // constant's missing terms count as 0.0), then trimmed.
        std::vector<double> c = P.c();
        c[0] = c[0] + (value - at0);
        for (std::size_t i = 1; i < c.size(); ++i) c[i] = c[i] + 0.0;
        pieces.emplace_back(detail::trim(std::move(c)));
        value = value + (at1 - at0);
    }
    return Piecewise(breaks_, std::move(pieces));
}

Piecewise Piecewise::derivative() const {
    std::vector<Poly> pieces;
    pieces.reserve(pieces_.size());
    for (const Poly& p : pieces_) pieces.push_back(p.derivative());
    return Piecewise(breaks_, std::move(pieces));
}

std::vector<Point> Piecewise::samples(int per_piece) const {
    std::vector<Point> out;
    std::size_t count = 0;
    for (std::size_t k = 0; k < pieces_.size() && k + 1 < breaks_.size(); ++k)
        count += static_cast<std::size_t>(std::max(2, pieces_[k].degree() > 1 ? per_piece : 2));
    out.reserve(count);
    for (std::size_t k = 0; k < pieces_.size() && k + 1 < breaks_.size(); ++k) {
        const Poly& p = pieces_[k];
        const double x0 = breaks_[k];
        const double x1 = breaks_[k + 1];
        const int n = std::max(2, p.degree() > 1 ? per_piece : 2);
        for (int j = 0; j < n; ++j) {
            const double x = x0 + ((x1 - x0) * static_cast<double>(j)) / static_cast<double>(n - 1);
            out.emplace_back(x, p(x));
        }
    }
    return out;
}

double Piecewise::max_abs() const {
    // The points of samples(9), read as they are made.
    double best = 0.0;
    for (std::size_t k = 0; k < pieces_.size() && k + 1 < breaks_.size(); ++k) {
        const Poly& p = pieces_[k];
        const double x0 = breaks_[k];
        const double x1 = breaks_[k + 1];
        const int n = std::max(2, p.degree() > 1 ? 9 : 2);
        for (int j = 0; j < n; ++j) {
            const double x = x0 + ((x1 - x0) * static_cast<double>(j)) / static_cast<double>(n - 1);
            best = std::max(best, std::fabs(p(x)));
        }
    }
    return best;
}

std::vector<double> Piecewise::zeros() const {
    const double scale = max_abs();
    if (scale <= 1e-12) return {};
    const double length = L();
    std::vector<double> found;
    for (std::size_t k = 0; k < pieces_.size() && k + 1 < breaks_.size(); ++k) {
        const Poly& p = pieces_[k];
        if (p.is_zero(scale)) continue;
        for (double r : p.roots_in(breaks_[k], breaks_[k + 1])) {
            if (1e-9 * length < r && r < 0.999999999 * length) found.push_back(r);
        }
    }
    for (std::size_t k = 1; k + 1 < breaks_.size(); ++k) {
        const double x = breaks_[k];
        const double l = (*this)(x, Side::Left);
        const double r = (*this)(x, Side::Right);
        if (l * r < 0.0 && std::fabs(l) > 1e-9 * scale && std::fabs(r) > 1e-9 * scale) found.push_back(x);
    }
    for (double& x : found) x = round_decimals(x, 10);
    return sorted_distinct(std::move(found));
}

std::vector<Point> Piecewise::extrema() const {
    std::vector<Point> out;
    out.reserve(2 * breaks_.size() + 2 * pieces_.size());
    for (double x : breaks_) {
        out.emplace_back(x, (*this)(x, Side::Left));
        out.emplace_back(x, (*this)(x, Side::Right));
    }
    for (std::size_t k = 0; k < pieces_.size() && k + 1 < breaks_.size(); ++k) {
        const Poly& p = pieces_[k];
        const double x0 = breaks_[k];
        const double x1 = breaks_[k + 1];
        for (double r : p.derivative().roots_in(x0, x1)) {
            if (x0 < r && r < x1) out.emplace_back(r, p(r));
        }
    }
    return out;
}

Point Piecewise::max() const {
    const std::vector<Point> candidates = extrema();
    if (candidates.empty()) throw core::ValueError("The field has no breaks, so it has no greatest value.");
    Point best = candidates.front();
    for (const Point& c : candidates) {
        if (c.second > best.second) best = c;
    }
    return best;
}

Point Piecewise::min() const {
    const std::vector<Point> candidates = extrema();
    if (candidates.empty()) throw core::ValueError("The field has no breaks, so it has no least value.");
    Point best = candidates.front();
    for (const Point& c : candidates) {
        if (c.second < best.second) best = c;
    }
    return best;
}

}  // namespace post::polynomial
