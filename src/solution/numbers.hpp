// Numbers and quantities as the worked solution writes them.
//
// Two families:
//   * typeset (num, sci, q, unit, term, direction_arrow): TeX-style markup for
//     the equation typesetter; the minus sign stays the ASCII "-" and the
//     exponent form reads "2.500 \times 10^{7}";
//   * text (sci_text, plain, qt, unit_text, direction_word): plain text for
//     tables, captions, figure labels and prose; the exponent form reads
//     "−2.250 × 10⁻³" (U+2212, U+00D7, superscript digits) while fixed-point
//     numbers and angles keep the ASCII "-".
//
// A magnitude at most ZERO × max(1, |scale|) is written "0"; a negative zero
// never shows as "-0.00".  Digits are rounded as core::num::fixed_display
// rounds them: a half at the shown precision, also one that the solution's
// rounding left a few units in the last place off it, rounds away from zero.  q, qt, unit and unit_text convert from internal
// units into the active display unit system, read at each call.
//
// Values that are not finite (never expected in a worked solution) are
// written "\infty", "-\infty", "\mathrm{NaN}" by the typeset family and
// "∞", "-∞", "NaN" by the text family.
//
// Every function is pure apart from reading the active unit system and may
// be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace solution::numbers {

// The absolute noise floor.
inline constexpr double ZERO = 1e-9;

// The value, or +0.0 when |value| <= ZERO × max(1, |scale|).
double clean(double value, double scale = 1.0);
// The same for a numeric text (parsed without regard to the locale); a text
// that is not a number throws core::ValueError.
double clean(std::string_view value, double scale = 1.0);

// Typeset number: `decimals` fixed decimals, or the exponent form
// "m.mmm \times 10^{e}" when |v| < 5·10^(−decimals) or |v| >= 1e7.
std::string num(double value, int decimals = 2, double scale = 1.0);

// Typeset number with at most five decimals (trailing zeros removed) when
// 0.001 <= |v| < 10000, otherwise the exponent form.
std::string sci(double value);

// Text number, always in the exponent form with `digits` mantissa decimals:
// "−2.250 × 10⁻³".
std::string sci_text(double value, int digits = 3);

// Text number: `decimals` fixed decimals (ASCII "-"), or sci_text when
// |v| < 5·10^(−decimals) or |v| >= 1e7.
std::string plain(double value, int decimals = 2);

// Typeset quantity of `kind` (internal units in, display units out):
// "20.00\ \mathrm{kN}".  Decimals default to 3 for "deflection", else 2;
// a "rotation" is written with sci() in radians, unconverted.
// An unknown kind throws core::KeyError.
std::string q(double value, std::string_view kind, std::optional<int> decimals = std::nullopt);

// Text quantity: "20.00 kN".  A "rotation" is plain(v, 6) when |v| >= 0.001,
// else sci_text(v), followed by " rad".
std::string qt(double value, std::string_view kind, std::optional<int> decimals = std::nullopt);

// TeX form and plain form of the unit of `kind` in the active system.
std::string unit(std::string_view kind);
std::string unit_text(std::string_view kind);

// Signed typeset term of a linear expression: the first term carries only a
// "-" when negative; later terms read " + body" or " - body".  A coefficient
// of magnitude one is written as the bare symbol (when there is one).
//   term(1, "A_y", true) + term(6, "B_y", false) + term(-1, "C_y", false)
//     == "A_y + 6.00B_y - C_y"
std::string term(double coef, std::string_view symbol, bool first, int decimals = 2);

// "\uparrow", "\downarrow", "\rightarrow", "\leftarrow" for an axis
// direction, "" for an oblique one.  The vertical test comes first, so a
// zero vector gives "\downarrow".
std::string direction_arrow(double dx, double dy);

// "upward", "downward", "to the right", "to the left", or
// "at 53.1° from the +x axis" for an oblique direction.
std::string direction_word(double dx, double dy);

}  // namespace solution::numbers
