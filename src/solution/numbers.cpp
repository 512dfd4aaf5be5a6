#include "solution/numbers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/sparse.hpp"
#include "core/numtext.hpp"
#include "units.hpp"

namespace solution::numbers {
namespace {

constexpr std::string_view kTimes = "\u00D7";       // ×
constexpr std::string_view kTextMinus = "\u2212";   // −

// Superscript forms of "-" and the digits 0…9.
std::string_view superscript(char c) {
    switch (c) {
        case '-': return "\u207B";
        case '0': return "\u2070";
        case '1': return "\u00B9";
        case '2': return "\u00B2";
        case '3': return "\u00B3";
        case '4': return "\u2074";
        case '5': return "\u2075";
        case '6': return "\u2076";
        case '7': return "\u2077";
        case '8': return "\u2078";
        case '9': return "\u2079";
        default: return {};
    }
}

void require_decimals(int decimals) {
    if (decimals < 0) {
        throw core::ValueError("Number of decimals must not be negative: " +
                               core::num::integer(decimals));
    }
}

std::string typeset_non_finite(double v) {
    if (std::isnan(v)) return "\\mathrm{NaN}";
    return v < 0 ? "-\\infty" : "\\infty";
}

std::string text_non_finite(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-\u221E" : "\u221E";
}

// A finite value in scientific notation with `digits` mantissa decimals,
// rounded as shown to a reader: mantissa text ("-2.500") and the decimal exponent.
struct Scientific {
    std::string mantissa;
    int exponent = 0;
};

// The decimal exponent after the 'e' of a scientific text ("e+05", "e-12");
// 0 for a text without one (a non-finite value's).
int exponent_after(std::string_view buf, std::size_t e) {
    if (e == std::string_view::npos) return 0;
    std::string_view x = buf.substr(e + 1);
    const bool negative = !x.empty() && x.front() == '-';
    if (!x.empty() && (x.front() == '-' || x.front() == '+')) x.remove_prefix(1);
    int value = 0;
    const auto r = std::from_chars(x.data(), x.data() + x.size(), value);
    if (x.empty() || r.ec != std::errc() || r.ptr != x.data() + x.size()) {
        return static_cast<int>(core::num::parse_integer(buf.substr(e + 1)).value_or(0));
    }
    return negative ? -value : value;
}

// A worked-out value carries the rounding of the work that gave it: a
// solve of many equations (the matrix stiffness method's) leaves its
// answers 1e-12 of the largest of their kind off or more, many units in
// their last place, and a load converted in and out of the display units
// under a factor of eight figures leaves them up to 1e-7 of themselves off.
// A value that close to a rounding tie of its shown digits (a half of the
// last one) is taken for the tie, so that it reads as the methods that work
// it out exactly print it: 15.625 solved as 15.624999999999943 reads
// "15.63" as 15.625 does.  The band never reaches past a thousandth of the
// half unit, so a large value shown to few digits is not taken for a tie;
// below 32 units in the last place of the value it is left to core::num's
// own rule.
constexpr double TIE_NOISE = 1e-7;

// The tie of the digits one step `unit` apart that v lies within the noise
// band of (with the sign of v), or v itself.
double settled(double v, double unit) {
    if (!std::isfinite(v) || v == 0.0 || !(unit > 0.0) || !std::isfinite(unit)) return v;
    const double a = std::fabs(v);
    const double band = std::min(TIE_NOISE * a, 0.5e-3 * unit);
    // The unit in the last place of a: the next double up less a (the next
    // up of a finite positive double is the one whose bits are one more).
    const double ulp = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) + 1) - a;
    if (!(band > 32.0 * ulp)) return v;
    const double tie = (std::floor(a / unit) + 0.5) * unit;
    return std::fabs(a - tie) <= band ? std::copysign(tie, v) : v;
}

// The texts a thread wrote last, by value and format.  A worked solution
// writes the same few numbers many times over (an equation, its
// substitution, the digit searches that try it, the tables and the figure
// labels), and writing one costs far more than finding it again.  Each
// thread keeps its own table, so that the list makers that run on several
// threads share nothing; a slot holds the latest text whose key hashed to
// it.  The texts depend on the value and the format alone.
class TextMemo {
public:
    // The text kept for the value's bits and the format, or nullptr.
    const std::string* find(std::uint64_t bits, std::uint32_t format) const noexcept {
        const Slot& s = slots_[slot_of(bits, format)];
        return s.used && s.bits == bits && s.format == format ? &s.text : nullptr;
    }
    void keep(std::uint64_t bits, std::uint32_t format, const std::string& text) {
        Slot& s = slots_[slot_of(bits, format)];
        s.bits = bits;
        s.format = format;
        s.used = true;
        s.text = text;
    }

private:
    static constexpr std::size_t kSlots = 1024;  // a power of two
    static std::size_t slot_of(std::uint64_t bits, std::uint32_t format) noexcept {
        std::uint64_t h = (bits ^ (static_cast<std::uint64_t>(format) << 52)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 54) & (kSlots - 1);
    }
    struct Slot {
        std::uint64_t bits = 0;
        std::uint32_t format = 0;
        bool used = false;
        std::string text;
    };
    std::array<Slot, kSlots> slots_{};
};

// `write(v)` through the calling thread's table of texts of `format`: the
// kinds of text share one table, told apart by the format's top bits.
template <class Write>
std::string memo_text(double v, std::uint32_t format, Write write) {
    thread_local TextMemo memo;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if (const std::string* known = memo.find(bits, format)) return *known;
    std::string text = write();
    memo.keep(bits, format, text);
    return text;
}

// Format keys of memo_text: the kind of text in the top byte, its
// parameters (each below 256) below.
constexpr std::uint32_t FIXED_SHOWN = 1u << 24;
constexpr std::uint32_t COEFFICIENT_FIXED = 2u << 24;

std::uint32_t format_key(std::uint32_t kind, int a, int b = 0) {
    return kind | (static_cast<std::uint32_t>(a & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
}

// core::num::fixed_display and scientific_display with a value in the noise
// band of a tie taken for the tie.
std::string fixed_shown(double v, int decimals) {
    const auto write = [v, decimals] {
        return core::num::fixed_display(settled(v, core::num::pow10(-decimals)), decimals);
    };
    if (decimals < 0 || decimals > 255) return write();
    return memo_text(v, format_key(FIXED_SHOWN, decimals), write);
}

// v as scientific_shown writes it: within the noise band of a tie of its
// `digits` mantissa decimals, that tie.
double scientific_settled(double v, int digits) {
    if (std::isfinite(v) && v != 0.0) {
        const double e = std::floor(std::log10(std::fabs(v))) - digits;
        if (std::fabs(e) <= 300.0) v = settled(v, core::num::pow10(static_cast<int>(e)));
    }
    return v;
}

std::string scientific_shown(double v, int digits) {
    return core::num::scientific_display(scientific_settled(v, digits), digits);
}

Scientific scientific(double v, int digits) {
    const std::string buf = scientific_shown(v, digits);
    const std::size_t e = buf.find('e');
    Scientific out;
    out.mantissa = buf.substr(0, e);
    out.exponent = exponent_after(buf, e);
    return out;
}

// The exponent of scientific(v, digits) alone.  A settled value well inside
// [10^k, (10 − ½·10^−digits)·10^k), where its mantissa neither carries into
// the next power nor falls below 1 however its last few units are read
// (scientific_display moves a value by at most sixteen units in its last
// place, about 4e-15 of it, before its digits are written), has exponent
// k; a value nearer either end, or far out of the range of exact powers,
// is written out and its exponent read back.
int scientific_exponent(double v, int digits) {
    // As scientific_settled(v, digits), keeping the power of ten of the
    // value it starts from when it leaves the value as it is.
    double k = 0.0;
    if (std::isfinite(v) && v != 0.0) {
        k = std::floor(std::log10(std::fabs(v)));
        const double e = k - digits;
        if (std::fabs(e) <= 300.0) {
            if (const double s = settled(v, core::num::pow10(static_cast<int>(e))); s != v) {
                v = s;
                k = std::floor(std::log10(std::fabs(v)));
            }
        }
    }
    const double a = std::fabs(v);
    if (std::isfinite(a) && a > 0.0 && digits >= 0 && digits <= 20) {
        if (std::fabs(k) <= 20.0) {
            const int e = static_cast<int>(k);
            constexpr double margin = 1e-12;
            const double low = core::num::pow10(e);
            // The double nearest a power of ten reads as that power to 15
            // figures (it is within 1.2e-16 of itself of it).
            if (a == low && digits <= 14) return e;
            const double carry = core::num::pow10(e + 1) * (1.0 - 0.5 * core::num::pow10(-digits - 1));
            if (a > low * (1.0 + margin) && a < carry * (1.0 - margin)) return e;
        }
    }
    const std::string buf = core::num::scientific_display(v, digits);
    return exponent_after(buf, buf.find('e'));
}

// The value of a plain decimal text ("-12.500", "3") exactly as
// core::num::parse_real reads it, without its checked copy; any other text
// is left to parse_real.
std::optional<double> decimal_value(std::string_view text) {
    std::string_view d = text;
    const bool negative = !d.empty() && d.front() == '-';
    if (negative) d.remove_prefix(1);
    bool plain_digits = false;
    bool point = false;
    for (const char c : d) {
        if (c >= '0' && c <= '9') {
            plain_digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return core::num::parse_real(text);
        }
    }
    if (!plain_digits) return core::num::parse_real(text);
    // Few enough figures (at most 15, below 2^53) and decimals (at most 22,
    // 10^22 being the largest power of ten a double holds exactly): the
    // integer of the figures over the power of ten, both exact, divided
    // once, is the nearest double to the text, as from_chars reads it.
    if (const std::size_t dot = d.find('.'); dot != 0 && dot + 1 != d.size()) {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const std::size_t decimals = dot == std::string_view::npos ? 0 : d.size() - dot - 1;
        std::uint64_t figures = 0;
        int counted = 0;  // figures from the first that is not zero
        for (const char c : d) {
            if (c == '.') continue;
            if (counted > 0 || c != '0') ++counted;
            figures = figures * 10 + static_cast<std::uint64_t>(c - '0');
            if (counted > 15) break;
        }
        if (counted <= 15 && decimals <= 22) {
            const double value = static_cast<double>(figures) / kPowers[decimals];
            return negative ? -value : value;
        }
    }
    double value = 0.0;
    const auto r = std::from_chars(d.data(), d.data() + d.size(), value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != d.data() + d.size()) return core::num::parse_real(text);
    return negative ? -value : value;
}

// "m.mmm \times 10^{e}" with three mantissa decimals and the ASCII minus.
std::string typeset_exponent_form(double v) {
    const Scientific s = scientific(v, 3);
    return s.mantissa + " \\times 10^{" + core::num::integer(s.exponent) + "}";
}

// "−2.250 × 10⁻³": the text minus and superscript exponent digits.
std::string text_exponent_form(const Scientific& s) {
    std::string out;
    for (char c : s.mantissa) {
        if (c == '-') {
            out += kTextMinus;
        } else {
            out.push_back(c);
        }
    }
    out += ' ';
    out += kTimes;
    out += " 10";
    for (char c : core::num::integer(s.exponent)) out += superscript(c);
    return out;
}

// The lower switch to the exponent form: five units of the last decimal.
double lower_threshold(int decimals) { return 5.0 * core::num::pow10(-decimals); }

bool wants_exponent_form(double a, int decimals) {
    return a < lower_threshold(decimals) || a >= 1e7;
}

// Drops trailing zeros of a decimal text while it keeps more than `keep`
// decimals.
std::string trim_decimals(std::string s, int keep) {
    const std::size_t dot = s.find('.');
    if (dot == std::string::npos) return s;
    std::size_t end = s.size();
    const std::size_t min_end = dot + 1 + static_cast<std::size_t>(keep);
    while (end > min_end && s[end - 1] == '0') --end;
    if (end == dot + 1) end = dot;
    s.resize(end);
    return s;
}

// The exponent form of a coefficient: `digits` significant figures, at
// least three mantissa decimals.
Scientific coefficient_scientific(double v, int digits) {
    Scientific s = scientific(v, digits - 1);
    s.mantissa = trim_decimals(std::move(s.mantissa), 3);
    return s;
}

// The fixed form of a coefficient: `decimals` decimals, more when the value
// needs them for `digits` significant figures; rounded as every number a
// reader is shown (core::num::fixed_display).
//
// A value within 1e-7 of itself of a number of the problem's data (at most
// four significant figures, at most `decimals` decimals) is that number: its
// further figures are the noise of its conversion into the display units (a
// load typed as 6 kip and kept in kN under a factor that differs in its
// eighth figure reads back as 6.00000052 kip).  The digit searches read the
// coefficients back from these texts, so a printed equation still gives its
// printed answer; written with every figure (15), a value is as it is.
std::string coefficient_fixed_written(double v, int decimals, int digits) {
    if (const double round = core::num::round_to(v, decimals);
        digits < 15 && round != v && std::fabs(v - round) <= 1e-7 * std::fabs(v)) {
        std::string figures;
        for (const char c : core::num::fixed(round, decimals))
            if (c >= '0' && c <= '9' && (c != '0' || !figures.empty())) figures.push_back(c);
        while (!figures.empty() && figures.back() == '0') figures.pop_back();
        if (figures.size() <= 4) v = round;
    }
    const int exponent = scientific_exponent(v, digits - 1);
    const int wanted = std::max(decimals, digits - 1 - exponent);
    return trim_decimals(fixed_shown(v, wanted), decimals);
}

// coefficient_fixed_written through the calling thread's table of texts.
std::string coefficient_fixed(double v, int decimals, int digits) {
    if (decimals < 0 || decimals > 255 || digits < 0 || digits > 255) {
        return coefficient_fixed_written(v, decimals, digits);
    }
    return memo_text(v, format_key(COEFFICIENT_FIXED, decimals, digits),
                     [v, decimals, digits] { return coefficient_fixed_written(v, decimals, digits); });
}

void require_digits(int digits) {
    if (digits < 1 || digits > 17) {
        throw core::ValueError("Number of significant figures must be 1 to 17: " +
                               core::num::integer(digits));
    }
}

// The value rounded to `digits` significant figures.
double round_significant(double v, int digits) {
    if (v == 0.0 || !std::isfinite(v)) return v;
    const Scientific s = scientific(v, digits - 1);
    const auto mantissa = decimal_value(s.mantissa);
    return mantissa.value_or(0.0) * core::num::pow10(s.exponent);
}

}  // namespace

double clean(double value, double scale) {
    if (std::fabs(value) <= ZERO * std::max(1.0, std::fabs(scale))) return 0.0;
    return value;
}

double clean_beside(double value, double size) {
    if (!std::isfinite(value)) return value;
    if (std::fabs(value) <= BESIDE * std::fabs(size)) return 0.0;
    return value;
}

double clean(std::string_view value, double scale) {
    const auto parsed = core::num::parse_real(value);
    if (!parsed) {
        throw core::ValueError("could not convert string to float: '" + std::string(value) +
                               "'");
    }
    return clean(*parsed, scale);
}

std::string num(double value, int decimals, double scale) {
    require_decimals(decimals);
    const double v = clean(value, scale);
    if (!std::isfinite(v)) return typeset_non_finite(v);
    if (v == 0.0) return "0";
    if (wants_exponent_form(std::fabs(v), decimals)) return typeset_exponent_form(v);
    return fixed_shown(v, decimals);
}

std::string sci(double value) {
    const double v = clean(value, 1e-12);
    if (!std::isfinite(v)) return typeset_non_finite(v);
    if (v == 0.0) return "0";
    const double a = std::fabs(v);
    if (a >= 0.001 && a < 10000.0) {
        std::string s = fixed_shown(v, 5);
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    return typeset_exponent_form(v);
}

std::string sci_text(double value, int digits) {
    require_decimals(digits);
    const double v = clean(value, 1e-12);
    if (!std::isfinite(v)) return text_non_finite(v);
    if (v == 0.0) return "0";
    return text_exponent_form(scientific(v, digits));
}

std::string plain(double value, int decimals) {
    require_decimals(decimals);
    const double v = clean(value);
    if (!std::isfinite(v)) return text_non_finite(v);
    if (v == 0.0) return "0";
    if (wants_exponent_form(std::fabs(v), decimals)) return sci_text(v);
    return fixed_shown(v, decimals);
}

std::string q(double value, std::string_view kind, std::optional<int> decimals) {
    const units::Quantity& qty = units::quantity(kind);
    if (kind == "rotation") return sci(value) + "\\ " + qty.unit;
    const int d = decimals.value_or(kind == "deflection" ? 3 : 2);
    return num(value * qty.factor, d) + "\\ " + qty.unit;
}

std::string qt(double value, std::string_view kind, std::optional<int> decimals) {
    const units::Quantity& qty = units::quantity(kind);
    if (kind == "rotation") {
        return (std::fabs(value) >= 0.001 ? plain(value, 6) : sci_text(value)) + " rad";
    }
    const int d = decimals.value_or(kind == "deflection" ? 3 : 2);
    return plain(value * qty.factor, d) + " " + qty.text;
}

std::string unit(std::string_view kind) { return units::quantity(kind).unit; }

std::string unit_text(std::string_view kind) { return units::quantity(kind).text; }

std::string column(std::string_view name, std::string_view kind) {
    return std::string(name) + " (" + unit_text(kind) + ")";
}

std::string cell(double value, std::string_view kind, int decimals) {
    return plain(value * units::quantity(kind).factor, decimals);
}

namespace {

// "E·I = … GPa × … × 10⁶ mm⁴ = … kN·m² = … kip·ft²" or the E·A form, for
// each distinct pair, in the US system only.
std::string conversion(const std::vector<std::pair<double, double>>& pairs, bool bending) {
    if (units::system() != "US") return {};
    std::vector<std::pair<double, double>> seen;
    std::string out;
    for (const auto& [E, X] : pairs) {
        if (std::find(seen.begin(), seen.end(), std::pair{E, X}) != seen.end()) continue;
        seen.emplace_back(E, X);
        const double product = E * X;
        std::string line = bending ? "E\u00b7I = " : "E\u00b7A = ";
        line += plain(E / 1e6, 1) + " GPa \u00d7 ";
        line += bending ? plain(X * 1e12 / 1e6, 2) + " \u00d7 10\u2076 mm\u2074" : plain(X * 1e6, 0) + " mm\u00b2";
        const char* kind = bending ? "rigidity" : "force";
        line += " = " + coef_text(units::to_display(product, kind), 0) + " " + units::quantity(kind).text;
        out += (out.empty() ? "" : "; ") + line;
    }
    return out.empty() ? out : out + ".";
}

}  // namespace

std::string rigidity_conversion(const std::vector<std::pair<double, double>>& E_and_I) {
    return conversion(E_and_I, true);
}

std::string axial_conversion(const std::vector<std::pair<double, double>>& E_and_A) {
    return conversion(E_and_A, false);
}

namespace {
std::string carried_by(double value, const std::string& least, const std::function<std::string(int)>& write,
                       const std::vector<std::function<double(double)>>& next, const std::vector<ReadBack>& target);
}  // namespace

std::string area_text(double area, const std::vector<double>& forces) {
    // A length in inches is a deflection in the US system.
    const units::Quantity& inch = units::quantity("deflection");
    const double shown = area * inch.factor * inch.factor;
    // Every stress of the members of this area: the force over the area as
    // printed gives the stress as its cell prints it; the forces' own
    // figures (stress_force_text) then close in on it.
    std::vector<std::function<double(double)>> next;
    std::vector<ReadBack> target;
    for (const double N : forces) {
        const double n = std::abs(N) * units::quantity("force").factor;
        next.emplace_back([n](double a) { return n / a; });
        target.push_back(read_back(cell(std::abs(N) / area, "stress")));
    }
    // Four significant figures at the least, the figures of a given
    // section's area.
    return carried_by(shown, coef_text(shown, 3, TABLE_DIGITS), [&](int d) { return coef_text(shown, 3, d); }, next,
                      target);
}

std::string stress_force_text(double force, double area, const std::string& area_in2) {
    if (units::system() != "US") return cell(std::abs(force), "force");
    const std::string stress = cell(std::abs(force) / area, "stress");
    const double a = read_back(area_in2).value;
    return carried_text(std::abs(force) * units::quantity("force").factor, 2, [a](double n) { return n / a; },
                        read_back(stress));
}

std::string area_conversion(const std::vector<double>& areas, const std::vector<std::vector<double>>& forces) {
    if (units::system() != "US") return {};
    const units::Quantity& inch = units::quantity("deflection");
    std::vector<double> seen;
    std::string out;
    for (std::size_t k = 0; k < areas.size(); ++k) {
        const double A = areas[k];
        if (std::find(seen.begin(), seen.end(), A) != seen.end()) continue;
        seen.push_back(A);
        std::vector<double> of_area;
        for (std::size_t j = k; j < areas.size() && j < forces.size(); ++j) {
            if (areas[j] == A) of_area.insert(of_area.end(), forces[j].begin(), forces[j].end());
        }
        out += (out.empty() ? "A = " : "; A = ") + plain(A * 1e6, 0) + " mm\u00b2 = " + area_text(A, of_area) + " " +
               inch.text + "\u00b2";
    }
    return out.empty() ? out : out + ".";
}

std::string term(double coef, std::string_view symbol, bool first, int decimals) {
    const double c = clean(coef);
    const bool negative = c < 0;
    const double a = std::fabs(c);
    std::string body;
    if (!(std::fabs(a - 1.0) < 1e-12 && !symbol.empty())) body = num(a, decimals);
    body += symbol;
    if (first) return negative ? "-" + body : body;
    return std::string(negative ? " - " : " + ") + body;
}

std::string coef(double value, int decimals, int digits) {
    require_decimals(decimals);
    require_digits(digits);
    const double v = clean(value);
    if (!std::isfinite(v)) return typeset_non_finite(v);
    if (v == 0.0) return "0";
    if (wants_exponent_form(std::fabs(v), decimals)) {
        const Scientific s = coefficient_scientific(v, digits);
        return s.mantissa + " \\times 10^{" + core::num::integer(s.exponent) + "}";
    }
    return coefficient_fixed(v, decimals, digits);
}

std::string exact_coef(double value, int decimals, int digits) {
    const double v = clean(value);
    if (std::isfinite(v) && v != 0.0) {
        for (int d = COEF_DIGITS; d <= std::max(digits, EXACT_DIGITS); ++d) {
            std::string s = coef(v, decimals, d);
            if (std::fabs(read_back(s).value - v) <= 1e-12 * std::fabs(v)) return s;
        }
    }
    return coef(value, decimals, digits);
}

std::string coef_text(double value, int decimals, int digits) {
    require_decimals(decimals);
    require_digits(digits);
    const double v = clean(value);
    if (!std::isfinite(v)) return text_non_finite(v);
    if (v == 0.0) return "0";
    if (wants_exponent_form(std::fabs(v), decimals)) {
        return text_exponent_form(coefficient_scientific(v, digits));
    }
    return coefficient_fixed(v, decimals, digits);
}

std::string figures(double value, int decimals) { return coef(value, decimals, TABLE_DIGITS); }

std::string rigidity_multiple(double ratio, int significant) {
    const std::string n = core::num::general(ratio, significant);
    return n == "1" ? std::string("EI") : n + "EI";
}

std::string figures_text(double value, int decimals) { return coef_text(value, decimals, TABLE_DIGITS); }

std::string cell_figures(double value, std::string_view kind, int decimals) {
    return figures_text(value * units::quantity(kind).factor, decimals);
}

std::string fixed_text(double value, int decimals) {
    require_decimals(decimals);
    if (!std::isfinite(value)) return text_non_finite(value);
    const std::string s = fixed_shown(value, decimals);
    return decimal_value(s).value_or(0.0) == 0.0 ? "0" : s;
}

std::optional<int> column_decimals(const std::vector<double>& values, int decimals, int digits) {
    require_decimals(decimals);
    require_digits(digits);
    double largest = 0.0;
    for (const double v : values) {
        if (std::isfinite(v)) largest = std::max(largest, std::fabs(clean(v)));
    }
    if (largest >= 1e7) return std::nullopt;
    if (largest == 0.0) return decimals;
    const int wanted = std::max(decimals, digits - 1 - scientific_exponent(largest, digits - 1));
    if (wanted > 9) return std::nullopt;
    return wanted;
}

std::vector<std::string> column_text(const std::vector<double>& values, int decimals, int digits) {
    const std::optional<int> d = column_decimals(values, decimals, digits);
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const double v : values) out.push_back(d ? fixed_text(clean(v), *d) : coef_text(v, decimals, digits));
    return out;
}

std::string coef_sci(double value, int digits) {
    require_digits(digits);
    const double v = clean(value, 1e-12);
    if (!std::isfinite(v)) return typeset_non_finite(v);
    if (v == 0.0) return "0";
    const double a = std::fabs(v);
    if (a >= 0.001 && a < 10000.0) return trim_decimals(coefficient_fixed(v, 5, digits), 0);
    const Scientific s = coefficient_scientific(v, digits);
    return s.mantissa + " \\times 10^{" + core::num::integer(s.exponent) + "}";
}

std::string exponent_form(double value, int digits) {
    require_digits(digits);
    if (!std::isfinite(value)) return typeset_non_finite(value);
    if (value == 0.0) return "0";
    const Scientific s = coefficient_scientific(value, digits);
    return s.mantissa + " \\times 10^{" + core::num::integer(s.exponent) + "}";
}

std::string coef_term(double coef_value, std::string_view symbol, bool first, int decimals,
                      int digits) {
    const double c = clean(coef_value);
    const bool negative = c < 0;
    const double a = std::fabs(c);
    std::string body;
    if (!(std::fabs(a - 1.0) < 1e-12 && !symbol.empty())) body = coef(a, decimals, digits);
    body += symbol;
    if (first) return negative ? "-" + body : body;
    return std::string(negative ? " - " : " + ") + body;
}

namespace {

// The equations of a large frame couple each joint with its neighbours
// only: a sparse LU ends in a moment, where the dense one takes seconds
// without a chance to stop.  A system it leaves in doubt is solved dense.
constexpr std::size_t SPARSE_FROM = 400;
constexpr double SPARSE_DOUBT = 1e-7;

// The solution of the square system of n equations given by its entries
// (row by row, each row's in column order) by a sparse LU; nothing when
// the LU leaves it in doubt.
std::optional<std::vector<double>> solve_sparse(const std::vector<core::sparse::Triplet>& t, std::size_t n,
                                                const std::vector<double>& b) {
    const auto size = static_cast<core::linalg::Index>(n);
    core::sparse::SparseMatrix S(size, size);
    S.setFromTriplets(t.begin(), t.end());
    if (const std::optional<core::sparse::SparseLu> lu = core::sparse::SparseLu::factor(S, SPARSE_DOUBT)) {
        const core::linalg::Vector B = Eigen::Map<const core::linalg::Vector>(b.data(), size);
        if (const std::optional<core::linalg::Vector> x = lu->solve(B)) {
            return std::vector<double>(x->data(), x->data() + x->size());
        }
    }
    core::cancel::check();
    return std::nullopt;
}

// The solution of the square system a·x = b; nothing when the sizes do not
// match or the system is singular.
std::optional<std::vector<double>> solve_square(const std::vector<std::vector<double>>& a,
                                                const std::vector<double>& b) {
    const std::size_t n = b.size();
    if (n == 0 || a.size() != n) return std::nullopt;
    if (n == 2) {
        // A joint's pair of equations, the most frequent system by far.
        if (a[0].size() != 2 || a[1].size() != 2) return std::nullopt;
        try {
            const auto x = core::linalg::solve_2x2(a[0][0], a[0][1], a[1][0], a[1][1], b[0], b[1]);
            return std::vector<double>{x[0], x[1]};
        } catch (const core::ValueError&) {
            return std::nullopt;
        }
    }
    const auto size = static_cast<core::linalg::Index>(n);
    if (n > SPARSE_FROM) {
        std::vector<core::sparse::Triplet> t;
        for (std::size_t r = 0; r < n; ++r) {
            if (r % 256 == 0) core::cancel::check();
            if (a[r].size() != n) return std::nullopt;
            for (std::size_t c = 0; c < n; ++c) {
                if (a[r][c] != 0.0) {
                    t.emplace_back(static_cast<core::linalg::Index>(r), static_cast<core::linalg::Index>(c), a[r][c]);
                }
            }
        }
        if (std::optional<std::vector<double>> x = solve_sparse(t, n, b)) return x;
    }
    core::linalg::Matrix A(size, size);
    core::linalg::Vector B(size);
    for (std::size_t r = 0; r < n; ++r) {
        if (a[r].size() != n) return std::nullopt;
        for (std::size_t c = 0; c < n; ++c) {
            A(static_cast<core::linalg::Index>(r), static_cast<core::linalg::Index>(c)) = a[r][c];
        }
        B(static_cast<core::linalg::Index>(r)) = b[r];
    }
    try {
        const core::linalg::Vector x = core::linalg::solve(A, B);
        return std::vector<double>(x.data(), x.data() + x.size());
    } catch (const core::ValueError&) {
        return std::nullopt;
    }
}

}  // namespace

namespace {

// Whether the solution x of a printed system gives every value as printed,
// by the rule of gives_printed.
bool all_give_printed(const std::vector<double>& x, const std::vector<double>& exact, const std::vector<double>& printed,
                      const std::vector<double>& half_unit) {
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (!gives_printed(x[k], exact[k], printed[k], half_unit[k])) return false;
    }
    return true;
}

}  // namespace

// Whether `got` is the printed answer `printed` (half a unit `half` of its
// last digit) of a value worked out as `exact`.  Clear of a rounding tie,
// `got` must round to the printed digit, a hair inside the half unit so that
// a reader adding the terms in another order still does.  On a tie (within
// a hair of the half unit), `got` can only be held to `exact`, within a
// thousandth of the half unit.  So is an answer nearer the tie on its zero
// side (the one that rounds away from zero to `printed`) than 1e-7 of
// itself: a load typed in kip and kept in kN under a factor that differs in
// its eighth figure brings every value of the solution that far off its
// round figure, and the printed data land on the tie.  That band never
// reaches past the thousandth of the half unit, so a large value printed to
// few decimals is not taken for a tie.
bool gives_printed(double got, double exact, double printed, double half) {
    const bool zero_side = std::fabs(exact) <= std::fabs(printed);
    const double band =
        std::max(1e-6 * half, zero_side ? std::min(1e-7 * std::fabs(exact), 1e-3 * half) : 0.0);
    return std::fabs(exact - printed) <= half - band ? std::fabs(got - printed) <= half * (1.0 - 1e-6)
                                                     : std::fabs(got - exact) <= 1e-3 * half;
}

bool solves_to(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
               const std::vector<double>& exact, const std::vector<double>& printed,
               const std::vector<double>& half_unit) {
    const std::size_t n = b.size();
    if (exact.size() != n || printed.size() != n || half_unit.size() != n) return false;
    const std::optional<std::vector<double>> x = solve_square(a, b);
    return x && all_give_printed(*x, exact, printed, half_unit);
}

std::optional<std::vector<double>> solution_of(const std::vector<SparseForm>& a, std::size_t unknowns,
                                               const std::vector<double>& b) {
    const std::size_t n = b.size();
    if (a.size() != n || unknowns != n) return std::nullopt;
    for (const SparseForm& row : a)
        for (const auto& [k, v] : row)
            if (k >= n) return std::nullopt;
    if (n > SPARSE_FROM) {
        std::vector<core::sparse::Triplet> t;
        for (std::size_t r = 0; r < n; ++r) {
            if (r % 256 == 0) core::cancel::check();
            for (const auto& [k, v] : a[r])
                if (v != 0.0) t.emplace_back(static_cast<core::linalg::Index>(r), static_cast<core::linalg::Index>(k), v);
        }
        if (std::optional<std::vector<double>> x = solve_sparse(t, n, b)) return x;
    }
    std::vector<std::vector<double>> dense(n, std::vector<double>(n, 0.0));
    for (std::size_t r = 0; r < n; ++r)
        for (const auto& [k, v] : a[r]) dense[r][k] = v;
    return solve_square(dense, b);
}

bool solves_to(const std::vector<SparseForm>& a, std::size_t unknowns, const std::vector<double>& b,
               const std::vector<double>& exact, const std::vector<double>& printed,
               const std::vector<double>& half_unit) {
    const std::size_t n = b.size();
    if (exact.size() != n || printed.size() != n || half_unit.size() != n) return false;
    const std::optional<std::vector<double>> x = solution_of(a, unknowns, b);
    return x && all_give_printed(*x, exact, printed, half_unit);
}

int system_digits(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                  const std::vector<double>& printed, const std::vector<double>& half_unit) {
    return system_digits(a, b, printed, half_unit,
                         [](double v, int digits) { return round_significant(clean(v), digits); });
}

int system_digits(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                  const std::vector<double>& printed, const std::vector<double>& half_unit,
                  const std::function<double(double, int)>& written) {
    const std::size_t n = b.size();
    if (printed.size() != n || half_unit.size() != n) return COEF_DIGITS;
    const std::optional<std::vector<double>> exact = solve_square(a, b);
    if (!exact) return COEF_DIGITS;
    for (int digits = COEF_DIGITS; digits < 15; ++digits) {
        core::cancel::check();  // a dense solve each: long for a large system
        std::vector<std::vector<double>> ar(n, std::vector<double>(n));
        std::vector<double> br(n);
        for (std::size_t r = 0; r < n; ++r) {
            br[r] = written(b[r], digits);
            for (std::size_t c = 0; c < n; ++c) ar[r][c] = written(a[r][c], digits);
        }
        if (solves_to(ar, br, *exact, printed, half_unit)) return digits;
    }
    return 15;
}

namespace {

// The least-squares solution of a·x = b (rows >= n), or nothing when the
// sizes do not match or a has not full column rank.
std::optional<std::vector<double>> solve_least_squares(const std::vector<std::vector<double>>& a,
                                                       const std::vector<double>& b, std::size_t n) {
    const std::size_t rows = b.size();
    if (n == 0 || rows < n || a.size() != rows) return std::nullopt;
    using core::linalg::Index;
    core::linalg::Matrix A(static_cast<Index>(rows), static_cast<Index>(n));
    core::linalg::Vector B(static_cast<Index>(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        if (a[r].size() != n) return std::nullopt;
        for (std::size_t c = 0; c < n; ++c) A(static_cast<Index>(r), static_cast<Index>(c)) = a[r][c];
        B(static_cast<Index>(r)) = b[r];
    }
    const core::linalg::LstsqResult x = core::linalg::lstsq(A, B);
    if (x.rank < static_cast<Index>(n)) return std::nullopt;
    std::vector<double> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = x.x(static_cast<Index>(k));
    if (std::any_of(out.begin(), out.end(), [](double v) { return !std::isfinite(v); })) return std::nullopt;
    return out;
}

}  // namespace

int consistent_system_digits(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                             const std::vector<double>& printed, const std::vector<double>& half_unit,
                             const std::function<double(double, int)>& written_coef,
                             const std::function<double(double, int)>& written_rhs) {
    const std::size_t n = printed.size();
    if (half_unit.size() != n) return COEF_DIGITS;
    const std::optional<std::vector<double>> exact = solve_least_squares(a, b, n);
    if (!exact) return COEF_DIGITS;
    for (int digits = COEF_DIGITS; digits < 15; ++digits) {
        core::cancel::check();
        std::vector<std::vector<double>> ar(a.size(), std::vector<double>(n));
        std::vector<double> br(b.size());
        bool holds = true;
        for (std::size_t r = 0; r < a.size() && holds; ++r) {
            br[r] = written_rhs(b[r], digits);
            std::optional<std::size_t> only;
            int count = 0;
            for (std::size_t c = 0; c < n; ++c) {
                ar[r][c] = a[r][c] == 0.0 ? 0.0 : written_coef(a[r][c], digits);
                if (ar[r][c] != 0.0) {
                    only = c;
                    ++count;
                }
            }
            if (count == 1) {
                const std::size_t k = *only;
                holds = gives_printed(br[r] / ar[r][k], (*exact)[k], printed[k], half_unit[k]);
            }
        }
        if (!holds) continue;
        const std::optional<std::vector<double>> got = solve_least_squares(ar, br, n);
        if (!got) continue;
        for (std::size_t k = 0; k < n && holds; ++k) {
            holds = gives_printed((*got)[k], (*exact)[k], printed[k], half_unit[k]);
        }
        if (holds) return digits;
    }
    return 15;
}

double half_unit(double value, int decimals) {
    require_decimals(decimals);
    const double v = clean(value);
    const double a = std::fabs(v);
    if (v == 0.0 || !std::isfinite(v)) return 0.5 * core::num::pow10(-decimals);
    if (wants_exponent_form(a, decimals)) {
        return 0.5e-3 * core::num::pow10(scientific_exponent(v, 3));
    }
    return 0.5 * core::num::pow10(-decimals);
}

namespace {

// The number a printed text gives, read afresh.
ReadBack read_back_parsed(std::string_view typeset) {
    const auto fail = [&] {
        return core::ValueError("not a printed number: '" + std::string(typeset) + "'");
    };
    constexpr std::string_view kTimes10 = " \\times 10^{";
    // The text forms: a leading text minus, and the exponent form
    // " × 10" with superscript digits.
    constexpr std::string_view text_times10 = " \u00D7 10";
    std::string minus_text;  // the text with its text minus as "-", where it has one
    std::string_view text = typeset;
    if (text.starts_with(kTextMinus)) {
        minus_text.reserve(text.size());
        minus_text += '-';
        minus_text += text.substr(kTextMinus.size());
        text = minus_text;
    }
    std::string_view mantissa = text;
    int exponent = 0;
    if (const std::size_t at = mantissa.find(kTimes10); at != std::string_view::npos) {
        std::string_view e = mantissa.substr(at + kTimes10.size());
        mantissa = mantissa.substr(0, at);
        if (e.empty() || e.back() != '}') throw fail();
        e.remove_suffix(1);
        const auto parsed = core::num::parse_integer(e);
        if (!parsed) throw fail();
        exponent = static_cast<int>(*parsed);
    } else if (const std::size_t at2 = mantissa.find(text_times10); at2 != std::string_view::npos) {
        std::string_view e = mantissa.substr(at2 + text_times10.size());
        mantissa = mantissa.substr(0, at2);
        std::string digits;
        while (!e.empty()) {
            bool matched = false;
            for (const char c : std::string_view("-0123456789")) {
                const std::string_view sup = superscript(c);
                if (e.starts_with(sup)) {
                    digits.push_back(c);
                    e.remove_prefix(sup.size());
                    matched = true;
                    break;
                }
            }
            if (!matched) throw fail();
        }
        const auto parsed = core::num::parse_integer(digits);
        if (digits.empty() || !parsed) throw fail();
        exponent = static_cast<int>(*parsed);
    }
    const auto value = decimal_value(mantissa);
    if (!value || !std::isfinite(*value)) throw fail();
    const std::size_t dot = mantissa.find('.');
    const int decimals =
        dot == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    const double scale = core::num::pow10(exponent);
    return ReadBack{*value * scale, 0.5 * core::num::pow10(-decimals) * scale};
}

// The numbers a thread read back last, by their printed text: the digit
// searches read the same printed coefficients again at every step.
class ReadBackMemo {
public:
    static constexpr std::size_t kLongest = 47;  // longer texts are read each time

    const ReadBack* find(std::string_view text, std::size_t h) const noexcept {
        const Slot& s = slots_[h & (kSlots - 1)];
        return s.used && std::string_view(s.text) == text ? &s.read : nullptr;
    }
    void keep(std::string_view text, std::size_t h, const ReadBack& read) {
        Slot& s = slots_[h & (kSlots - 1)];
        s.text.assign(text);
        s.read = read;
        s.used = true;
    }

private:
    static constexpr std::size_t kSlots = 1024;  // a power of two
    struct Slot {
        std::string text;
        ReadBack read{};
        bool used = false;
    };
    std::array<Slot, kSlots> slots_{};
};

}  // namespace

ReadBack read_back(std::string_view typeset) {
    if (typeset.size() > ReadBackMemo::kLongest) return read_back_parsed(typeset);
    thread_local ReadBackMemo memo;
    const std::size_t h = std::hash<std::string_view>{}(typeset);
    if (const ReadBack* known = memo.find(typeset, h)) return *known;
    const ReadBack read = read_back_parsed(typeset);
    memo.keep(typeset, h, read);
    return read;
}


namespace {

// The search of substitution_digits over forms that `form(r, x)` evaluates
// (none for a form whose size does not match x).
template <typename Form>
int digits_of_forms(std::size_t n, const Form& form, const std::vector<double>& constant,
                    const std::function<std::vector<double>(int digits)>& written,
                    const std::vector<double>& target, const std::vector<double>& half_unit,
                    int min_digits) {
    require_digits(min_digits);
    if (constant.size() != n || target.size() != n || half_unit.size() != n) return min_digits;
    const auto value = [&](std::size_t r, const std::vector<double>& x) -> std::optional<double> {
        const std::optional<double> terms = form(r, x);
        if (!terms) return std::nullopt;
        return *terms + constant[r];
    };
    // The forms with the values written in full: a result that lies on a
    // rounding tie can only be held to that.
    const std::vector<double> full = written(15);
    core::cancel::check();
    std::vector<double> exact(n);
    for (std::size_t r = 0; r < n; ++r) {
        const std::optional<double> v = value(r, full);
        if (!v) return min_digits;
        exact[r] = *v;
    }
    for (int digits = min_digits; digits < 15; ++digits) {
        core::cancel::check();
        const std::vector<double> x = written(digits);
        bool close = x.size() == full.size();
        for (std::size_t r = 0; r < n && close; ++r) {
            const std::optional<double> sum = value(r, x);
            if (!sum) return min_digits;
            close = gives_printed(*sum, exact[r], target[r], half_unit[r]);
        }
        if (close) return digits;
    }
    return 15;
}

}  // namespace

int substitution_digits(const std::vector<std::vector<double>>& a,
                        const std::vector<double>& constant,
                        const std::function<std::vector<double>(int digits)>& written,
                        const std::vector<double>& target, const std::vector<double>& half_unit,
                        int min_digits) {
    const auto form = [&](std::size_t r, const std::vector<double>& x) -> std::optional<double> {
        if (a[r].size() != x.size()) return std::nullopt;
        double sum = 0.0;
        for (std::size_t k = 0; k < x.size(); ++k) sum += a[r][k] * x[k];
        return sum;
    };
    return digits_of_forms(a.size(), form, constant, written, target, half_unit, min_digits);
}

int substitution_digits(const std::vector<SparseForm>& a, std::size_t unknowns,
                        const std::vector<double>& constant,
                        const std::function<std::vector<double>(int digits)>& written,
                        const std::vector<double>& target, const std::vector<double>& half_unit,
                        int min_digits) {
    // The terms left out are 0·x[k]: zeros, which change no sum, while every
    // x[k] is finite; a value that is not makes every form of the dense
    // system not a number.
    const auto form = [&](std::size_t r, const std::vector<double>& x) -> std::optional<double> {
        if (x.size() != unknowns) return std::nullopt;
        double sum = 0.0;
        for (const auto& [k, c] : a[r]) {
            if (k >= x.size()) return std::nullopt;
            sum += c * x[k];
        }
        if (r == 0 && !std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        return sum;
    };
    return digits_of_forms(a.size(), form, constant, written, target, half_unit, min_digits);
}

namespace {

// The text of `value` by `write(digits)` with the fewest figures, never
// fewer than `least` has, at which every later result follows from it as it
// reads back.
std::string carried_by(double value, const std::string& least, const std::function<std::string(int)>& write,
                       const std::vector<std::function<double(double)>>& next, const std::vector<ReadBack>& target) {
    if (next.size() != target.size() || !std::isfinite(value)) return least;
    std::vector<double> exact(next.size());
    for (std::size_t k = 0; k < next.size(); ++k) exact[k] = next[k](value);
    const double floor = read_back(least).half_unit;
    for (int digits = 1; digits < 15; ++digits) {
        core::cancel::check();
        std::string text = write(digits);
        const ReadBack read = read_back(text);
        if (read.half_unit >= floor) text = least;
        const double v = read.half_unit >= floor ? read_back(least).value : read.value;
        bool holds = true;
        for (std::size_t k = 0; k < next.size() && holds; ++k) {
            holds = gives_printed(next[k](v), exact[k], target[k].value, target[k].half_unit);
        }
        if (holds) return text;
    }
    return write(15);
}

}  // namespace

std::string carried(double value, int decimals, const std::vector<std::function<double(double)>>& next,
                    const std::vector<ReadBack>& target) {
    require_decimals(decimals);
    return carried_by(value, num(value, decimals), [&](int d) { return coef(value, decimals, d); }, next, target);
}

std::string carried_text(double value, int decimals, const std::vector<std::function<double(double)>>& next,
                         const std::vector<ReadBack>& target) {
    require_decimals(decimals);
    return carried_by(value, plain(value, decimals), [&](int d) { return coef_text(value, decimals, d); }, next,
                      target);
}

std::string carried(double value, int decimals, const std::function<double(double)>& next, const ReadBack& target) {
    return carried(value, decimals, std::vector<std::function<double(double)>>{next}, std::vector<ReadBack>{target});
}

std::string carried_text(double value, int decimals, const std::function<double(double)>& next,
                         const ReadBack& target) {
    return carried_text(value, decimals, std::vector<std::function<double(double)>>{next},
                        std::vector<ReadBack>{target});
}

std::string text_minus(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    // The text between hyphens goes over as it is, in one piece.
    std::size_t done = 0;
    for (std::size_t k = text.find('-'); k != std::string_view::npos; k = text.find('-', k + 1)) {
        if (k + 1 >= text.size()) break;
        const char next = text[k + 1];
        const bool number = (next >= '0' && next <= '9') || next == '.' ||
                            text.substr(k + 1).starts_with("\u221E");
        const char before = k == 0 ? ' ' : text[k - 1];
        const bool opens = before == ' ' || before == '(' || before == '[' || before == '=' ||
                           before == ',' || before == '/' || before == '\n' || before == '\t';
        if (number && opens) {
            out.append(text, done, k - done);
            out += kTextMinus;
            done = k + 1;
        }
    }
    out.append(text, done, std::string_view::npos);
    return out;
}

std::string direction_arrow(double dx, double dy) {
    if (std::fabs(dx) < 1e-9) return dy > 0 ? "\\uparrow" : "\\downarrow";
    if (std::fabs(dy) < 1e-9) return dx > 0 ? "\\rightarrow" : "\\leftarrow";
    return "";
}

std::string direction_word(double dx, double dy) {
    if (std::fabs(dx) < 1e-9) return dy > 0 ? "upward" : "downward";
    if (std::fabs(dy) < 1e-9) return dx > 0 ? "to the right" : "to the left";
    const double degrees = std::atan2(dy, dx) * (180.0 / std::numbers::pi);
    return "at " + core::num::fixed_display(degrees, 1) + "\u00B0 from the +x axis";
}

std::string deflection_direction(double v) {
    if (v > 0.0) return "\\ \\mathrm{(upward)}";
    if (v < 0.0) return "\\ \\mathrm{(downward)}";
    return {};
}

}  // namespace solution::numbers
