// Exact polynomials and piecewise polynomials on a member coordinate.
//
// `Poly` is a polynomial c0 + c1·x + c2·x² + … in the member coordinate x
// itself (measured from end i, never shifted to the start of a piece).
// `Piecewise` is a run of such polynomials over consecutive intervals of a
// member: piece k applies on [breaks[k], breaks[k+1]), the last piece also at
// the last break.  Every member field (load intensity, axial force, shear,
// moment, slope, deflection) is a `Piecewise`, so integrals, derivatives and
// extremes are taken in closed form from the coefficients.
//
// Both types are immutable values: every operation returns a new value and
// the types keep no shared state, so values may be used from any thread.
//
// Floating-point results depend on the order of operations written in the
// implementation (Horner's scheme, product accumulation, running integral);
// the build must not contract multiply-adds.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace post::polynomial {

// Absolute margin by which a candidate break may lie outside [0, L] and still
// be kept by the break cleaning (`Piecewise::from_breaks`).
inline constexpr double TOL = 1e-12;

namespace detail {
// The coefficient trim of every polynomial-making operation but negation:
// an empty sequence becomes (0.0); then, while more than one coefficient
// remains and the last is below 1e-300 in magnitude, the last is dropped.
std::vector<double> trim(std::vector<double> c);
}  // namespace detail

class Poly {
public:
    // The zero polynomial (0.0).
    Poly();
    // Stores the coefficients as given, lowest power first, without the
    // trim; an empty sequence is stored as the zero polynomial (0.0).
    explicit Poly(std::vector<double> coefficients);

    // The trimmed polynomial of the coefficients c0, c1, … (lowest power
    // first); of() is the zero polynomial.
    template <typename... T>
        requires(std::is_arithmetic_v<T> && ...)
    static Poly of(T... coefficients) {
        return of(std::vector<double>{static_cast<double>(coefficients)...});
    }
    static Poly of(const std::vector<double>& coefficients);
    static Poly of(std::vector<double>&& coefficients);

    // k·(x − a)^n multiplied out in powers of x.  n = 0 gives the constant k;
    // a negative n or k = 0 gives the zero polynomial.
    static Poly shifted_power(double a, int n, double k = 1.0);

    // Coefficients, lowest power first.
    const std::vector<double>& c() const noexcept { return c_; }

    // Value at x by Horner's scheme.
    double operator()(double x) const noexcept;

    // Antiderivative that is 0 at x = 0.
    Poly integral() const;
    Poly derivative() const;

    // Number of coefficients minus one (tiny top coefficients count).
    int degree() const noexcept;

    // True when every coefficient is at most 1e-12 × max(1, scale) in
    // magnitude.
    bool is_zero(double scale = 1.0) const noexcept;

    // The distinct real roots in [a, b], ascending, each clipped into [a, b]
    // and rounded to 12 decimal places.  For degree three and above the
    // roots come from core::linalg::roots, whose core::ValueError (non-finite
    // coefficients, no convergence) passes to the caller.
    std::vector<double> roots_in(double a, double b) const;

    friend bool operator==(const Poly&, const Poly&) = default;

private:
    std::vector<double> c_;
};

Poly operator+(const Poly& p, const Poly& q);
Poly operator-(const Poly& p);
Poly operator-(const Poly& p, const Poly& q);
Poly operator*(const Poly& p, const Poly& q);
Poly operator*(const Poly& p, double k);
Poly operator*(double k, const Poly& p);

// Which side of a break a position is taken from: `Left` selects the piece
// that ends there, `Right` (the default) the piece that starts there.
enum class Side { Left, Right };

// "left" → Side::Left; any other text → Side::Right.
Side side_from_text(std::string_view text) noexcept;

// A point of a field: (x, value).
using Point = std::pair<double, double>;

class Piecewise {
public:
    // Takes both sequences unchanged and checks nothing: one piece fewer
    // than breaks, breaks ascending, is the caller's duty.
    Piecewise(std::vector<double> breaks, std::vector<Poly> pieces);

    // The zero field on [0, L].
    static Piecewise zero(double L);

    // The clean break list of a member of length L from any candidate break
    // points: candidates outside [−TOL, L + TOL] dropped, the rest rounded to
    // 12 decimal places together with 0 and L, sorted, values closer than
    // 1e-9 × max(1, L) to the last kept one merged into it, and the last
    // value set to L exactly.
    static std::vector<double> from_breaks(const std::vector<double>& breaks, double L);

    const std::vector<double>& breaks() const noexcept { return breaks_; }
    const std::vector<Poly>& pieces() const noexcept { return pieces_; }

    // The last break (core::IndexError when there is none).
    double L() const;

    // Index of the piece that holds x: at a break (within 1e-12 × max(1, L))
    // the piece that starts there, or with Side::Left the one that ends
    // there; clamped to the first and the last piece outside the domain.
    std::size_t index(double x, Side side = Side::Right) const;

    // Value at x from the given side (core::IndexError without pieces).
    double operator()(double x, Side side = Side::Right) const;

    // Value from the right minus value from the left.
    double jump_at(double x) const;

    // The same function on the receiver's breaks cleaned together with the
    // given ones; each new piece is the receiver's piece at its midpoint.
    Piecewise refine(const std::vector<double>& breaks) const;

    // The field multiplied by k, on the same breaks.
    Piecewise scale(double k) const;

    // Integral over the part of [a, b] inside the domain (b defaults to L);
    // 0 when b ≤ a.
    double integrate(double a = 0.0, std::optional<double> b = std::nullopt) const;

    // Running integral c0 + ∫ from the first break to x, continuous at every
    // break, on the same breaks.
    Piecewise cumulative(double c0 = 0.0) const;

    // Piece by piece derivative on the same breaks (jumps leave no trace).
    Piecewise derivative() const;

    // Largest magnitude over samples(9); 0 without pieces.
    double max_abs() const;

    // Zeros inside pieces and interior breaks where the field jumps through
    // zero, rounded to 10 decimal places, ascending, no repeats.
    std::vector<double> zeros() const;

    // Candidate extreme points: both sides of every break in order, then the
    // stationary points strictly inside each piece.
    std::vector<Point> extrema() const;

    // The greatest / least candidate of extrema() (first of equal values);
    // core::ValueError when there is no break.
    Point max() const;
    Point min() const;

    // Plot points piece by piece: per_piece equally spaced points on a piece
    // of degree above 1, its two ends otherwise; interior breaks appear
    // twice (value from the left, then from the right).
    std::vector<Point> samples(int per_piece = 40) const;

    friend bool operator==(const Piecewise&, const Piecewise&) = default;

    friend Piecewise operator+(const Piecewise& f, const Piecewise& g);
    friend Piecewise operator-(const Piecewise& f, const Piecewise& g);
    friend Piecewise operator*(const Piecewise& f, const Piecewise& g);

private:
    // Pointwise combination of this value with `other` on the cleaned union
    // of both break lists over this value's [0, L]; op(own piece, other's
    // piece) for the pieces that hold each new interval's midpoint.
    template <typename Op>
    Piecewise combine(const Piecewise& other, Op op) const;

    const Poly& piece_at(std::size_t k) const;

    std::vector<double> breaks_;
    std::vector<Poly> pieces_;
};

// Sum, difference and product of two fields on the left operand's [0, L];
// product with a number on the same breaks, the number on either side.
Piecewise operator+(const Piecewise& f, const Piecewise& g);
Piecewise operator-(const Piecewise& f, const Piecewise& g);
Piecewise operator*(const Piecewise& f, const Piecewise& g);
Piecewise operator*(const Piecewise& f, double k);
Piecewise operator*(double k, const Piecewise& f);

}  // namespace post::polynomial
