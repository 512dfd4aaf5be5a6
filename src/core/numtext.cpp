#include "core/numtext.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "core/errors.hpp"

namespace core::num {
namespace {

// Text of a non-finite value; the sign of a NaN is never shown.
std::string non_finite(double v) {
    if (std::isnan(v)) return "nan";
    return v < 0 ? "-inf" : "inf";
}

// True when `s` (after an optional '-') holds only zero digits and a point.
bool reads_as_zero(const std::string& s) {
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    for (; i < s.size(); ++i) {
        if (s[i] != '0' && s[i] != '.') return false;
    }
    return true;
}

// Drop the sign of a text that reads as a negative zero ("-0.00" -> "0.00").
void drop_negative_zero(std::string& s) {
    if (!s.empty() && s[0] == '-' && reads_as_zero(s)) s.erase(0, 1);
}

// The text std::to_chars writes for `v` in `format` with `decimals` into
// at most `room` characters, as a string of its own length (a text returned
// from a larger scratch buffer would keep that buffer's capacity).
std::string formatted(double v, std::chars_format format, int decimals, std::size_t room) {
    char local[400];
    std::string scratch;
    char* first = local;
    if (room > sizeof local) {
        scratch.resize(room);
        first = scratch.data();
    }
    const std::to_chars_result r = std::to_chars(first, first + room, v, format, decimals);
    return std::string(first, r.ptr);
}

// Digits and decimal exponent of `v` in scientific form: |v| = d.ddd × 10^exp.
// precision < 0 asks for the shortest digits that read back to v.
struct Scientific {
    bool negative = false;
    std::string digits;  // no point, no leading sign, at least one digit
    int exponent = 0;
};

Scientific split_scientific(double v, int precision) {
    // Largest text: sign, 1 digit, point, precision digits, "e+308"; a
    // short one is written on the stack.
    const std::size_t room = static_cast<std::size_t>(precision < 0 ? 0 : precision) + 32;
    char local[128];
    std::string scratch;
    char* first = local;
    if (room > sizeof local) {
        scratch.resize(room);
        first = scratch.data();
    }
    std::to_chars_result r = precision < 0
        ? std::to_chars(first, first + room, v, std::chars_format::scientific)
        : std::to_chars(first, first + room, v, std::chars_format::scientific, precision);
    const std::string_view buf(first, static_cast<std::size_t>(r.ptr - first));
    Scientific out;
    std::size_t i = 0;
    if (buf[0] == '-') {
        out.negative = true;
        i = 1;
    }
    const std::size_t e = buf.find('e');
    for (; i < e; ++i) {
        if (buf[i] != '.') out.digits.push_back(buf[i]);
    }
    int exp = 0;
    std::size_t j = e + 1;
    const bool exp_negative = buf[j] == '-';
    if (buf[j] == '-' || buf[j] == '+') ++j;
    std::from_chars(buf.data() + j, buf.data() + buf.size(), exp);
    out.exponent = exp_negative ? -exp : exp;
    return out;
}

// Exponent suffix as printf writes it: "e+05", "e-12", "e+308".
std::string exponent_text(int exp) {
    std::string s = exp < 0 ? "e-" : "e+";
    const int a = exp < 0 ? -exp : exp;
    if (a < 10) s.push_back('0');
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, a);
    s.append(buf, r.ptr);
    return s;
}

void strip_trailing_zeros(std::string& mantissa) {
    const std::size_t point = mantissa.find('.');
    if (point == std::string::npos) return;
    std::size_t end = mantissa.size();
    while (end > point + 1 && mantissa[end - 1] == '0') --end;
    if (end == point + 1) end = point;
    mantissa.resize(end);
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view t) {
    while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
    return t;
}

bool equals_nocase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Reads a run of digits that may hold single underscores between digits,
// appending the digits to `out`.  Returns the number of digits read, or -1 when
// an underscore is misplaced.
int read_digits(std::string_view t, std::size_t& i, std::string& out) {
    int count = 0;
    while (i < t.size()) {
        if (is_digit(t[i])) {
            out.push_back(t[i]);
            ++count;
            ++i;
        } else if (t[i] == '_') {
            if (count == 0 || i + 1 >= t.size() || !is_digit(t[i + 1])) return -1;
            ++i;
        } else {
            break;
        }
    }
    return count;
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> EXACT_POWERS = [] {
    std::array<double, 23> p{};
    double x = 1.0;
    for (double& e : p) {
        e = x;
        x *= 10.0;
    }
    return p;
}();

// |v| · 10^decimals rounded to the nearest integer, ties to even, from the
// exact binary value of v (as std::to_chars rounds), when that integer and
// the product are small enough for a double to hold exactly; nullopt
// otherwise.  The product p = v·10^d is rounded once; its error e is exact
// (fma), so |v|·10^d = |p| + e' exactly with |e'| at most half a unit in the
// last place of |p|.  The fraction of |p| less one half is exact and, when
// not zero, at least one such unit, so its sign decides; when it is zero the
// sign of e' does, and e' = 0 is a true tie.
std::optional<std::uint64_t> scaled_integer(double v, int decimals) {
    if (decimals < 0 || decimals >= static_cast<int>(EXACT_POWERS.size())) return std::nullopt;
    const double scale = EXACT_POWERS[static_cast<std::size_t>(decimals)];
    const double p = v * scale;
    double a = std::fabs(p);
    if (!(a < 4503599627370496.0)) return std::nullopt;  // 2^52
    if (a < 0.25) return std::uint64_t{0};               // below one half exactly
    double e = std::fma(v, scale, -p);
    if (p < 0) e = -e;
    const double whole = std::floor(a);
    const double half_off = (a - whole) - 0.5;
    auto n = static_cast<std::uint64_t>(whole);
    const double side = half_off != 0.0 ? half_off : e;
    if (side > 0.0 || (side == 0.0 && (n & 1u) != 0)) ++n;
    return n;
}

// The text std::to_chars writes for v in fixed form with `decimals`
// decimals, from the integer |v|·10^decimals.
std::string fixed_from_scaled(bool negative, std::uint64_t n, int decimals) {
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
    const std::size_t count = static_cast<std::size_t>(r.ptr - digits);
    const std::size_t places = static_cast<std::size_t>(decimals);
    // Sign, at most 22 zeros before the digits, a point and the digits.
    char text[64];
    char* out = text;
    if (negative) *out++ = '-';
    if (count <= places) {
        *out++ = '0';
        if (places > 0) *out++ = '.';
        for (std::size_t k = count; k < places; ++k) *out++ = '0';
        std::memcpy(out, digits, count);
        out += count;
    } else {
        std::memcpy(out, digits, count - places);
        out += count - places;
        if (places > 0) {
            *out++ = '.';
            std::memcpy(out, digits + (count - places), places);
            out += places;
        }
    }
    return std::string(text, out);
}

}  // namespace

std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return non_finite(v);
    if (decimals < 0) decimals = 0;
    // A text that reads as zero carries no sign.
    if (const auto n = scaled_integer(v, decimals)) return fixed_from_scaled(v < 0 && *n != 0, *n, decimals);
    // 309 integer digits at most, a sign, a point and the decimals.
    std::string buf = formatted(v, std::chars_format::fixed, decimals,
                                static_cast<std::size_t>(decimals) + 320);
    drop_negative_zero(buf);
    return buf;
}

std::string scientific(double v, int decimals) {
    if (!std::isfinite(v)) return non_finite(v);
    if (decimals < 0) decimals = 0;
    std::string buf = formatted(v, std::chars_format::scientific, decimals,
                                static_cast<std::size_t>(decimals) + 32);
    if (v == 0.0 && !buf.empty() && buf[0] == '-') buf.erase(0, 1);
    return buf;
}

std::string general(double v, int significant) {
    if (!std::isfinite(v)) return non_finite(v);
    if (significant < 0) significant = 6;
    if (significant == 0) significant = 1;
    // A double has at most 767 significant decimal digits; more would only
    // add zeros, which this form drops.
    if (significant > 800) significant = 800;
    if (v == 0.0) return "0";
    const Scientific sci = split_scientific(v, significant - 1);
    const int x = sci.exponent;
    std::string out;
    if (x >= -4 && x < significant) {
        out = fixed(v, significant - 1 - x);
        strip_trailing_zeros(out);
    } else {
        out = sci.negative ? "-" : "";
        out.push_back(sci.digits[0]);
        if (sci.digits.size() > 1) {
            out.push_back('.');
            out.append(sci.digits, 1, std::string::npos);
        }
        strip_trailing_zeros(out);
        out += exponent_text(x);
    }
    return out;
}

namespace {

// Units in the last place of a value within which it is taken for a half
// of the shown precision: the rounding a computed result carries.
constexpr int HALF_ULPS = 16;

// A round number near v: the decimal of the fewest significant figures
// (at most 15, which every double holds) within [toward, away], taken when
// the step of its last figure is at least a thousand times the window's
// width, so that no other decimal of as few figures lies anywhere near.
// The decimals of the finest such step are a grid that holds every
// coarser one with at most one of its points in the window: v rounded to
// it is that point if there is one, its trailing zeros the coarser steps.
struct Round {
    double value = 0.0;
    int figures = 0;   // significant figures, the last one not zero
    int exponent = 0;  // decimal exponent of the first figure
};

std::optional<Round> round_near(double v, double toward, double away) {
    const double width = std::fabs(away - toward);
    const int first = split_scientific(v, 14).exponent;
    int figures = 15;
    // pow10 gives std::pow's own powers of ten.
    while (figures > 0 && !(pow10(first - (figures - 1)) >= 1e3 * width)) --figures;
    if (figures == 0) return std::nullopt;
    const Scientific sci = split_scientific(v, figures - 1);
    std::string_view digits = sci.digits;
    while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
    // The figures, "e" and the exponent of the last one (at most 15 + 1 + 4).
    char text[32];
    std::memcpy(text, digits.data(), digits.size());
    char* end = text + digits.size();
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, sci.exponent - static_cast<int>(digits.size() - 1)).ptr;
    double r = 0.0;
    const auto read = std::from_chars(text, end, r);
    if (read.ec != std::errc() || !std::isfinite(r)) return std::nullopt;
    if (!(r >= std::fabs(toward) && r <= std::fabs(away))) return std::nullopt;
    return Round{std::copysign(r, v), static_cast<int>(digits.size()), sci.exponent};
}

// `format` of v, except that v within HALF_ULPS units in its last place of
// a rounding boundary of `format` (a half of the shown precision) gives the
// text of the side away from zero.  `unit` is the value of one step of the
// last shown digit; when the window around v is not far below it (so many
// digits that the window could hold more than one boundary) v is written
// as it is, unless a round number lies in the window (see round_near):
// then `exact(round)` writes that number, its figures followed by zeros to
// the shown precision, so that a computed 6 shown to sixteen figures reads
// 6.000000000000000 rather than 5.999999999999999.
//
// The values HALF_ULPS steps toward zero and away from it are those of
// repeated std::nextafter: the bit pattern of |v| read as an integer moves
// by one per step (stopping at zero and at infinity).  Each format rounds
// correctly, so its text follows the rounded value, which never falls as
// the value grows in magnitude: when the side away from zero gives the text
// of the side toward zero, v between them gives that text too, and
// otherwise the side away from zero is the answer; either way it is the
// text of the side away from zero.
template <class Format, class Exact>
std::string half_away(double v, double unit, Format format, Exact exact) {
    if (!std::isfinite(v) || v == 0.0) return format(v);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(std::fabs(v));
    const std::uint64_t infinity = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
    const std::uint64_t steps = HALF_ULPS;
    const double toward = std::copysign(std::bit_cast<double>(bits > steps ? bits - steps : std::uint64_t{0}), v);
    const double away = std::copysign(std::bit_cast<double>(std::min(bits + steps, infinity)), v);
    if (!(std::fabs(away - toward) < 1e-3 * unit)) {
        if (const std::optional<Round> r = round_near(v, toward, away)) return exact(*r);
        return format(v);
    }
    return format(away);
}

// One step of the last digit of `digits` digits after the first
// significant one.
double significant_unit(double v, int digits) {
    const double e = std::floor(std::log10(std::fabs(v))) - digits;
    return std::fabs(e) <= 22.0 ? pow10(static_cast<int>(e)) : std::pow(10.0, e);
}

// `text` with zeros appended to its mantissa (the part before an "e", if
// any) until it has `decimals` decimals; a point is added when needed.
std::string padded(std::string text, int decimals) {
    const std::size_t e = text.find('e');
    std::string tail = e == std::string::npos ? std::string() : text.substr(e);
    if (e != std::string::npos) text.resize(e);
    const std::size_t point = text.find('.');
    const int have = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    if (have < decimals) {
        if (point == std::string::npos) text.push_back('.');
        text.append(static_cast<std::size_t>(decimals - have), '0');
    }
    return text + tail;
}

// Decimals after the point of a round number written in fixed notation.
int fixed_decimals(const Round& r) { return std::max(0, r.figures - 1 - r.exponent); }

}  // namespace

std::string fixed_display(double v, int decimals) {
    if (decimals < 0) decimals = 0;
    // One step of the last shown digit, std::pow's own value.
    static const std::array<double, 24> units = [] {
        std::array<double, 24> u{};
        for (std::size_t k = 0; k < u.size(); ++k) u[k] = std::pow(10.0, -static_cast<double>(k));
        return u;
    }();
    const double unit = static_cast<std::size_t>(decimals) < units.size() ? units[static_cast<std::size_t>(decimals)]
                                                                         : std::pow(10.0, -decimals);
    return half_away(
        v, unit, [decimals](double x) { return fixed(x, decimals); },
        [decimals](const Round& r) { return padded(fixed(r.value, fixed_decimals(r)), decimals); });
}

std::string scientific_display(double v, int decimals) {
    if (decimals < 0) decimals = 0;
    return half_away(
        v, significant_unit(v, decimals), [decimals](double x) { return scientific(x, decimals); },
        [decimals](const Round& r) { return padded(scientific(r.value, r.figures - 1), decimals); });
}

std::string general_display(double v, int significant) {
    if (significant < 0) significant = 6;
    if (significant == 0) significant = 1;
    return half_away(
        v, significant_unit(v, significant - 1), [significant](double x) { return general(x, significant); },
        [significant](const Round& r) {
            // The choice of form is printf's for `significant` figures; the
            // trailing zeros it would drop are not written.
            if (r.exponent >= -4 && r.exponent < significant) {
                std::string out = fixed(r.value, fixed_decimals(r));
                strip_trailing_zeros(out);
                return out;
            }
            return general(r.value, r.figures);
        });
}

std::string shortest(double v) {
    if (!std::isfinite(v)) return non_finite(v);
    if (v == 0.0) return "0.0";
    const Scientific sci = split_scientific(v, -1);
    const std::string& d = sci.digits;
    const int x = sci.exponent;
    const int n = static_cast<int>(d.size());
    std::string out = sci.negative ? "-" : "";
    if (x < -4 || x >= 16) {
        out.push_back(d[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(d, 1, std::string::npos);
        }
        out += exponent_text(x);
    } else if (x < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-x - 1), '0');
        out += d;
    } else if (x >= n - 1) {
        out += d;
        out.append(static_cast<std::size_t>(x - (n - 1)), '0');
        out += ".0";
    } else {
        out.append(d, 0, static_cast<std::size_t>(x + 1));
        out.push_back('.');
        out.append(d, static_cast<std::size_t>(x + 1), std::string::npos);
    }
    return out;
}

std::string integer(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string integer_or_none(const std::optional<std::int64_t>& v) {
    return v ? integer(*v) : std::string("None");
}

double round_to(double v, int ndigits) {
    if (!std::isfinite(v) || v == 0.0) return v;
    // Beyond these a double has no digit to round (or every digit goes).
    constexpr int kMaxDigits = 323;
    constexpr int kMinDigits = -308;
    if (ndigits > kMaxDigits) return v;
    if (ndigits < kMinDigits) return std::copysign(0.0, v);
    // The rounded integer over the exact power of ten is the double nearest
    // to the rounded decimal, as reading its text back gives.
    if (const auto n = scaled_integer(v, ndigits)) {
        const double out = static_cast<double>(*n) / EXACT_POWERS[static_cast<std::size_t>(ndigits)];
        return std::copysign(out, v);
    }

    std::string text;
    if (ndigits >= 0) {
        // The library rounds the exact binary value, ties to even.
        text.assign(static_cast<std::size_t>(ndigits) + 320, '\0');
        auto r = std::to_chars(text.data(), text.data() + text.size(), v,
                               std::chars_format::fixed, ndigits);
        text.resize(static_cast<std::size_t>(r.ptr - text.data()));
    } else {
        // Round the exact integer digits at 10^(-ndigits), looking at the
        // dropped digits and at whether a fraction remains.
        const double a = std::fabs(v);
        const double whole = std::trunc(a);
        const bool has_fraction = a != whole;
        std::string digits(320, '\0');
        auto r = std::to_chars(digits.data(), digits.data() + digits.size(), whole,
                               std::chars_format::fixed, 0);
        digits.resize(static_cast<std::size_t>(r.ptr - digits.data()));
        if (digits == "0") digits.clear();
        const std::size_t drop = static_cast<std::size_t>(-ndigits);
        std::string kept;
        std::string dropped;
        if (digits.size() > drop) {
            kept = digits.substr(0, digits.size() - drop);
            dropped = digits.substr(digits.size() - drop);
        } else {
            dropped = std::string(drop - digits.size(), '0') + digits;
        }
        // Compare the dropped part with half a unit of the kept position.
        int cmp;  // <0 below half, 0 exactly half, >0 above half
        if (dropped[0] < '5') {
            cmp = -1;
        } else if (dropped[0] > '5') {
            cmp = 1;
        } else {
            cmp = has_fraction || dropped.find_first_not_of('0', 1) != std::string::npos ? 1 : 0;
        }
        const bool kept_odd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
        if (cmp > 0 || (cmp == 0 && kept_odd)) {
            // Add one to the kept digits.
            std::size_t i = kept.size();
            while (i > 0 && kept[i - 1] == '9') {
                kept[i - 1] = '0';
                --i;
            }
            if (i == 0) {
                kept.insert(kept.begin(), '1');
            } else {
                ++kept[i - 1];
            }
        }
        if (kept.empty()) kept.push_back('0');
        text.clear();
        if (v < 0) text.push_back('-');
        text.append(kept);
        text.append(drop, '0');
    }
    double out = 0.0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(out)) {
        throw core::OverflowError("rounded value too large to represent");
    }
    // A result of zero keeps the sign of the value (round(-0.001, 2) is -0.0).
    if (out == 0.0) out = std::copysign(0.0, v);
    return out;
}

double round_half_even(double v) { return std::nearbyint(v); }

double floor_mod(double a, double b) {
    if (b == 0.0) throw core::ZeroDivisionError("float modulo by zero");
    double mod = std::fmod(a, b);
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0)) mod += b;
    } else {
        mod = std::copysign(0.0, b);
    }
    return mod;
}

double floor_div(double a, double b) {
    if (b == 0.0) throw core::ZeroDivisionError("float floor division by zero");
    double mod = std::fmod(a, b);
    double div = (a - mod) / b;
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0)) div -= 1.0;
    }
    double floordiv;
    if (div != 0.0) {
        floordiv = std::floor(div);
        if (div - floordiv > 0.5) floordiv += 1.0;
    } else {
        floordiv = std::copysign(0.0, a / b);
    }
    return floordiv;
}

std::optional<double> parse_real(std::string_view text) {
    std::string_view t = trim(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    if (equals_nocase(t, "nan")) {
        const double n = std::numeric_limits<double>::quiet_NaN();
        return negative ? -n : n;
    }
    if (equals_nocase(t, "inf") || equals_nocase(t, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }

    // Validate the grammar and build a clean copy without underscores.
    std::string clean;
    std::size_t i = 0;
    const int int_digits = read_digits(t, i, clean);
    if (int_digits < 0) return std::nullopt;
    int frac_digits = 0;
    if (i < t.size() && t[i] == '.') {
        clean.push_back('.');
        ++i;
        if (i < t.size() && t[i] == '_') return std::nullopt;
        frac_digits = read_digits(t, i, clean);
        if (frac_digits < 0) return std::nullopt;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        clean.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            clean.push_back(t[i]);
            ++i;
        }
        if (read_digits(t, i, clean) <= 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;

    double value = 0.0;
    auto r = std::from_chars(clean.data(), clean.data() + clean.size(), value,
                             std::chars_format::general);
    if (r.ptr != clean.data() + clean.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero (like float()).
        // Decide by the decimal exponent of the first significant digit.
        long long exp10 = 0;
        const std::size_t epos = clean.find('e');
        if (epos != std::string::npos) {
            std::string_view e(clean.data() + epos + 1, clean.size() - epos - 1);
            const bool eneg = !e.empty() && e[0] == '-';
            if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
            // Clamp huge exponents: their magnitude alone decides.
            long long mag = 0;
            for (char c : e) {
                mag = mag * 10 + (c - '0');
                if (mag > 100000000) break;
            }
            exp10 = eneg ? -mag : mag;
        }
        const std::string mant = clean.substr(0, epos);
        const std::size_t point = mant.find('.');
        const std::size_t first = mant.find_first_of("123456789");
        long long lead = 0;  // decimal exponent of the first significant digit
        if (first != std::string::npos) {
            const long long p = point == std::string::npos ? static_cast<long long>(mant.size())
                                                           : static_cast<long long>(point);
            const long long f = static_cast<long long>(first);
            lead = f < p ? p - f - 1 : p - f;
        }
        value = (lead + exp10 > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    std::string_view t = trim(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    std::string clean;
    if (negative) clean.push_back('-');
    std::size_t i = 0;
    if (read_digits(t, i, clean) <= 0 || i != t.size()) return std::nullopt;
    std::int64_t value = 0;
    auto r = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) return std::nullopt;
    return value;
}

}  // namespace core::num
