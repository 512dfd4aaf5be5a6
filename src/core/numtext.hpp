// Every number <-> text conversion of the program goes through here.
//
// Locale-independent (std::to_chars / std::from_chars only: the UI toolkit
// may change the C locale), exact on the binary value, and never printing a
// negative zero as "-0".
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core::num {

// Fixed notation with `decimals` digits after the point, correctly rounded
// from the exact binary value (ties to even), like printf("%.*f").
// "nan", "inf", "-inf" for non-finite values; a result that would read as a
// negative zero ("-0.00") is printed without the sign.
std::string fixed(double v, int decimals);

// printf("%.*e")-style: one digit, the point and `decimals` digits, then "e",
// the exponent's sign and at least two exponent digits ("1.250e+03",
// "5.0e-07"; decimals 0 gives "1e+03").  Correctly rounded, ties to even;
// "nan", "inf", "-inf" for non-finite values; no sign on a zero.
std::string scientific(double v, int decimals);

// printf("%.*g")-style with `significant` digits: trailing zeros dropped,
// exponent with a sign and at least two digits ("1e-05", "1.5e+20").
std::string general(double v, int significant = 6);

// The forms above as a reader is shown them: a computed value within a few
// units in its last place of a half at the shown precision is taken for
// that half, and a half rounds away from zero.  So 1.875 computed as
// 1.8749999999999998 reads "1.88" like 8.125 reads "8.13", and -11.875
// reads "-11.88".  Shown to so many figures that its last place is the
// double's own rounding, a value within a few units in its last place of a
// round number (one of at most 15 figures, the step of its last figure far
// above those few units) reads as that number: 6 computed as
// 5.999999999999998 reads "6.000000000000000" at 15 decimals, 0.1 + 0.2
// reads "0.3" to 17 figures.  Otherwise as fixed, scientific and general.
// The worked solution, its tables and figures, the result figures and the
// practice answers write their numbers with these; the plain forms stay for
// files, logs and round trips.
std::string fixed_display(double v, int decimals);
std::string scientific_display(double v, int decimals);
std::string general_display(double v, int significant = 6);

// Shortest text that reads back to the same double ("0.1", "1e-07",
// "12345.678"); integers print with a trailing ".0" ("3.0"), non-finite as
// "nan", "inf", "-inf"; negative zero as "0.0".
std::string shortest(double v);

// Decimal text of an integer.
std::string integer(std::int64_t v);

// Decimal text of an optional integer, "None" when absent (the text form
// messages use for a missing id).
std::string integer_or_none(const std::optional<std::int64_t>& v);

// Round to `ndigits` decimals, correctly on the exact binary value, ties to
// even (Python's round(x, n)).  ndigits may be negative (tens, hundreds...).
// Non-finite values are returned unchanged; a result of zero keeps the sign
// of v (round_to(-0.0001, 2) is -0.0).  Throws core::OverflowError when the
// rounded value is too large for a double (round_to(1.7e308, -308)).
double round_to(double v, int ndigits);

// 10^k correctly rounded, as std::pow(10.0, k) gives it: from a table of
// the literals for |k| up to 22 (std::pow's own values there, which the
// library rounds correctly), from std::pow beyond.
inline double pow10(int k) {
    static constexpr std::array<double, 45> table = {
        1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
        1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
        1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
        1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};
    if (k < -22 || k > 22) return std::pow(10.0, k);
    return table[static_cast<std::size_t>(k + 22)];
}

// Round to the nearest integer, ties to even (never std::round).
double round_half_even(double v);

// Floored division and modulo (result of mod has the sign of the divisor).
// Throw core::ZeroDivisionError when b == 0.
double floor_mod(double a, double b);
double floor_div(double a, double b);


// Parse a real number: surrounding white space trimmed, optional sign,
// digits with an optional point and exponent, or the words "nan", "inf",
// "infinity" (any case).  Single underscores between digits are accepted
// ("1_000.5"); too large a value reads as infinity, too small as zero.
// No thousands separators, no comma as decimal
// point, nothing else after the number.  Returns nullopt when the text is
// not a number.
std::optional<double> parse_real(std::string_view text);

// Parse an integer: trimmed, optional sign, decimal digits only (single
// underscores between digits are accepted, "1_000").  Returns nullopt when the
// text is not an integer or does not fit in 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text);

}  // namespace core::num
