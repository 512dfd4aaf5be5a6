#include "core/numtext.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace num = core::num;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same double, bit for bit as far as the sign of zero goes.
void expect_same(double expected, double actual, const std::string& what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what;
        return;
    }
    EXPECT_EQ(expected, actual) << what;
    EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << what << " (sign)";
}

}  // namespace

TEST(NumText, FixedRoundsTheExactBinaryValue) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    };
    const std::vector<Case> cases = {
        {2.675, 2, "2.67"},    // 2.67499999... in binary
        {0.125, 2, "0.12"},    // exact tie: to even
        {0.375, 2, "0.38"},    // exact tie: to even
        {2.5, 0, "2"},         {3.5, 0, "4"},
        {1.005, 2, "1.00"},    // 1.00499999...
        {-1.25, 1, "-1.2"},    {1e21, 0, "1000000000000000000000"},
        {-0.0, 2, "0.00"},     // negative zero shown without sign
        {-0.001, 2, "0.00"},   // rounds to a negative zero
        {-0.006, 2, "-0.01"},  {123.456, -3, "123"},  // negative decimals act as 0
        {0.1, 20, "0.10000000000000000555"},
        {kInf, 2, "inf"},      {-kInf, 2, "-inf"},    {kNaN, 2, "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num::fixed(c.v, c.decimals), c.text) << c.v << " @" << c.decimals;
    }
}

// `k` steps of one unit in the last place from v towards zero (k < 0: away).
double ulps_in(double v, int k) {
    for (; k > 0; --k) v = std::nextafter(v, 0.0);
    for (; k < 0; ++k) v = std::nextafter(v, std::copysign(kInf, v));
    return v;
}

// What a reader is shown: a computed result a few units in its last place
// off a half at the shown precision rounds as the half, away from zero, on
// whichever side of the half the rounding left it.
TEST(NumText, DisplayFormsRoundHalvesAwayFromZero) {
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        // Reactions of a two-span beam, 8.125, 13.75 and −1.875 kN, as they
        // come out of a solution and exactly.
        {num::fixed_display(ulps_in(1.875, 1), 2), "1.88"},
        {num::fixed_display(ulps_in(1.875, -1), 2), "1.88"},
        {num::fixed_display(1.875, 2), "1.88"},
        {num::fixed_display(ulps_in(-11.875, 2), 2), "-11.88"},
        {num::fixed_display(ulps_in(-11.875, -3), 2), "-11.88"},
        {num::fixed_display(8.125, 2), "8.13"},  // an exact tie: away, not to even
        {num::fixed_display(ulps_in(8.125, 4), 2), "8.13"},
        {num::fixed_display(13.75, 2), "13.75"},
        {num::fixed_display(0.125, 2), "0.13"},
        {num::fixed_display(2.5, 0), "3"},
        {num::fixed_display(-2.5, 0), "-3"},
        {num::fixed_display(-1.25, 1), "-1.3"},
        {num::fixed_display(2.675, 2), "2.68"},  // 2.67499999... in binary
        {num::fixed_display(-0.005, 2), "-0.01"},
        // Genuinely off the half: rounded as usual.
        {num::fixed_display(ulps_in(1.875, 100), 2), "1.87"},
        {num::fixed_display(1.8749999, 2), "1.87"},
        {num::fixed_display(1.8751, 2), "1.88"},
        {num::fixed_display(-0.001, 2), "0.00"},
        {num::fixed_display(-0.0, 2), "0.00"},
        {num::fixed_display(0.0, 2), "0.00"},
        // So many digits that the last place is rounding itself: as fixed,
        // unless a round number lies within a few units in the last place.
        // Then that number with zeros: a 6 or an 8.375 that conversions
        // left a few units off reads as itself however many figures show.
        {num::fixed_display(1.0 / 3.0, 20), "0.33333333333333331483"},
        {num::fixed_display(0.1, 20), "0.10000000000000000000"},
        {num::fixed_display(1e21, 0), "1000000000000000000000"},
        {num::fixed_display(ulps_in(6.0, 2), 15), "6.000000000000000"},
        {num::fixed_display(ulps_in(-8.375, -3), 15), "-8.375000000000000"},
        {num::fixed_display(ulps_in(1791645000.0, 5), 6), "1791645000.000000"},
        {num::fixed_display(0.1 + 0.2, 17), "0.30000000000000000"},
        {num::fixed_display(ulps_in(6.0, 100), 15), "5.999999999999911"},  // farther off: as it is
        {num::scientific_display(ulps_in(15.625, 4), 16), "1.5625000000000000e+01"},
        {num::scientific_display(ulps_in(10.0, 1), 16), "1.0000000000000000e+01"},
        {num::general_display(0.1 + 0.2, 17), "0.3"},
        {num::general_display(ulps_in(-1e5, 3), 17), "-100000"},
        {num::general_display(ulps_in(2.5e-7, -2), 17), "2.5e-07"},
        {num::general_display(1.0 / 3.0, 17), "0.33333333333333331"},
        {num::fixed_display(kInf, 2), "inf"},
        {num::fixed_display(kNaN, 2), "nan"},
        // The exponent and general forms follow the same rule.
        {num::scientific_display(1.2345, 3), "1.235e+00"},  // 1.23449999... in binary
        {num::scientific_display(-ulps_in(2.0625e-7, 2), 3), "-2.063e-07"},
        {num::scientific_display(ulps_in(4.0625e5, 2), 3), "4.063e+05"},
        {num::scientific_display(1.2344, 3), "1.234e+00"},
        {num::general_display(1.2345, 4), "1.235"},
        {num::general_display(ulps_in(1.8125e-7, 1), 4), "1.813e-07"},
        {num::general_display(1.875, 6), "1.875"},
        {num::general_display(ulps_in(-13.33335, 3), 6), "-13.3334"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(NumText, ScientificMatchesPrintfE) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1250.0, 3, "1.250e+03"},    {0.0, 2, "0.00e+00"},        {-0.0, 2, "0.00e+00"},
        {5e-7, 1, "5.0e-07"},        {1234.0, 0, "1e+03"},        {-9.96, 1, "-1.0e+01"},
        {1e300, 2, "1.00e+300"},     {0.125, 1, "1.2e-01"},       {2.675, 2, "2.67e+00"},
        {kInf, 3, "inf"},            {kNaN, 3, "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num::scientific(c.v, c.decimals), c.text) << c.v << " %." << c.decimals << "e";
    }
}

TEST(NumText, GeneralMatchesPrintfG) {
    struct Case {
        double v;
        int p;
        const char* text;
    };
    // Expected texts are those of C printf("%.*g").
    const std::vector<Case> cases = {
        {0.0, 6, "0"},
        {-0.0, 6, "0"},
        {1.0, 6, "1"},
        {100000.0, 6, "100000"},
        {1000000.0, 6, "1e+06"},
        {999999.5, 6, "1e+06"},  // rounds up into the next decade
        {123456789.0, 6, "1.23457e+08"},
        {0.0001, 6, "0.0001"},
        {0.00001, 6, "1e-05"},
        {0.000123456, 3, "0.000123"},
        {1.5e20, 6, "1.5e+20"},
        {1e-300, 6, "1e-300"},
        {3.14159, 3, "3.14"},
        {3.14159, 0, "3"},  // precision 0 counts as 1
        {-2.5, 1, "-2"},    // tie to even on the binary value
        {0.125, 2, "0.12"},
        {1234.0, 2, "1.2e+03"},
        {12.0, 2, "12"},
        {99.96, 3, "100"},
        {1e100, 17, "1e+100"},
        {0.1, 17, "0.10000000000000001"},
        {-123.456, 6, "-123.456"},
        {kInf, 6, "inf"},
        {-kInf, 6, "-inf"},
        {kNaN, 6, "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num::general(c.v, c.p), c.text) << c.v << " %." << c.p << "g";
    }
    EXPECT_EQ(num::general(0.5), "0.5");  // default of six digits
    EXPECT_EQ(num::general(0.5, 1000000000), "0.5");
    EXPECT_EQ(num::general(0.1, 60), "0.1000000000000000055511151231257827021181583404541015625");
}

TEST(NumText, ShortestIsPythonRepr) {
    struct Case {
        double v;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {3.0, "3.0"},
        {-3.0, "-3.0"},
        {123.0, "123.0"},
        {12345.678, "12345.678"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e-7, "1e-07"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.2345e16, "1.2345e+16"},
        {9007199254740993.0, "9007199254740992.0"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {-0.0, "0.0"},
        {0.0, "0.0"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNaN, "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num::shortest(c.v), c.text);
    }
}

TEST(NumText, ShortestReadsBack) {
    const std::vector<double> values = {0.1, 2.0 / 3.0, 1e-310, 6.02214076e23, -1.0 / 7.0,
                                        4.35, 1e22, 123456789012345678.0};
    for (double v : values) {
        auto back = num::parse_real(num::shortest(v));
        ASSERT_TRUE(back.has_value()) << num::shortest(v);
        EXPECT_EQ(*back, v) << num::shortest(v);
    }
}

TEST(NumText, IntegerText) {
    EXPECT_EQ(num::integer(0), "0");
    EXPECT_EQ(num::integer(-42), "-42");
    EXPECT_EQ(num::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(num::integer_or_none(std::nullopt), "None");
    EXPECT_EQ(num::integer_or_none(7), "7");
}

TEST(NumText, RoundToIsPythonRound) {
    struct Case {
        double v;
        int n;
        double expected;
    };
    const std::vector<Case> cases = {
        {2.675, 2, 2.67},
        {0.125, 2, 0.12},
        {0.375, 2, 0.38},
        {2.675, 1, 2.7},
        {2.5, 0, 2.0},
        {1.5, 0, 2.0},
        {-2.5, 0, -2.0},
        {0.1 + 0.2, 2, 0.3},
        {149.99999999, 2, 150.0},
        {-0.0001, 2, -0.0},  // keeps the sign of the value
        {-0.0, 3, -0.0},
        {1234.5, -1, 1230.0},
        {1235.0, -1, 1240.0},  // tie: to even ten
        {1245.0, -1, 1240.0},
        {1245.5, -1, 1250.0},  // the fraction breaks the tie
        {1250.0, -2, 1200.0},
        {1350.0, -2, 1400.0},
        {15.0, -1, 20.0},
        {25.0, -1, 20.0},
        {-35.0, -1, -40.0},
        {49.0, -2, 0.0},
        {50.0, -2, 0.0},  // tie: to even (zero)
        {51.0, -2, 100.0},
        {-35.0, -2, -0.0},
        {999.0, -1, 1000.0},  // carry adds a digit
        {2.675, -1, 0.0},
        {5e-324, 2, 0.0},
        {1e300, 2, 1e300},
        {1.7e308, -2, 1.7e308},
        {0.1, 400, 0.1},   // nothing left to round
        {123.0, -400, 0.0},
    };
    for (const auto& c : cases) {
        expect_same(c.expected, num::round_to(c.v, c.n),
                    "round(" + num::shortest(c.v) + ", " + num::integer(c.n) + ")");
    }
    expect_same(kInf, num::round_to(kInf, 2), "inf");
    expect_same(kNaN, num::round_to(kNaN, 2), "nan");
    EXPECT_THROW(num::round_to(1.7e308, -308), core::OverflowError);
}

// Powers of ten are correctly rounded, as the text "1e<k>" reads, and are
// std::pow's own values at run time, bit for bit.
TEST(NumText, PowersOfTenAreCorrectlyRoundedAndThoseOfPow) {
    for (int k = -30; k <= 30; ++k) {
        const std::string text = "1e" + std::to_string(k);
        double read = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), read);
        volatile double exponent = k;  // std::pow's value at run time, not the compiler's
        const double at_run_time = std::pow(10.0, exponent);
        if (k >= -22 && k <= 22) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(num::pow10(k)), std::bit_cast<std::uint64_t>(read)) << k;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(num::pow10(k)), std::bit_cast<std::uint64_t>(at_run_time)) << k;
    }
    EXPECT_EQ(num::pow10(-400), 0.0);
    EXPECT_EQ(num::pow10(400), kInf);
}

TEST(NumText, RoundHalfEven) {
    EXPECT_EQ(num::round_half_even(0.5), 0.0);
    EXPECT_EQ(num::round_half_even(1.5), 2.0);
    EXPECT_EQ(num::round_half_even(2.5), 2.0);
    EXPECT_EQ(num::round_half_even(-2.5), -2.0);
    EXPECT_EQ(num::round_half_even(112.5), 112.0);
    EXPECT_EQ(num::round_half_even(2.500001), 3.0);
}

TEST(NumText, FloorModAndDiv) {
    struct Case {
        double a, b, mod, div;
    };
    const std::vector<Case> cases = {
        {-1.0, 360.0, 359.0, -1.0},
        {360.0, 360.0, 0.0, 1.0},
        {725.0, 360.0, 5.0, 2.0},
        {7.0, -2.0, -1.0, -4.0},
        {-7.0, -2.0, -1.0, 3.0},
        {-7.0, 2.0, 1.0, -4.0},
        {0.0, -5.0, -0.0, -0.0},  // zero takes the sign of the divisor
        {-0.0, 5.0, 0.0, -0.0},
        {5.5, 2.0, 1.5, 2.0},
    };
    for (const auto& c : cases) {
        const std::string what = num::shortest(c.a) + " by " + num::shortest(c.b);
        expect_same(c.mod, num::floor_mod(c.a, c.b), what + " mod");
        expect_same(c.div, num::floor_div(c.a, c.b), what + " div");
    }
    EXPECT_THROW(num::floor_mod(1.0, 0.0), core::ZeroDivisionError);
    EXPECT_THROW(num::floor_div(1.0, -0.0), core::ZeroDivisionError);
}

TEST(NumText, ParseRealAcceptsPythonFloatGrammar) {
    struct Case {
        const char* text;
        double value;
    };
    const std::vector<Case> cases = {
        {"1", 1.0},
        {"  -2.5\t\n", -2.5},
        {"+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-3", 0.001},
        {"-1.5e+2", -150.0},
        {"1_000.000_1", 1000.0001},
        {"1e1_0", 1e10},
        {"007", 7.0},
        {"0.1", 0.1},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.00000000000000000001e-300", 1e-320},
        {"1e-310", 1e-310},
        {"inf", kInf},
        {"-Infinity", -kInf},
        {"+INF", kInf},
        {"nan", kNaN},
        {"-NaN", kNaN},
        {"1e999999999999999999999", kInf},
    };
    for (const auto& c : cases) {
        auto v = num::parse_real(c.text);
        ASSERT_TRUE(v.has_value()) << '"' << c.text << '"';
        expect_same(c.value, *v, c.text);
    }
}

TEST(NumText, ParseRealRejectsOtherText) {
    const std::vector<const char*> bad = {
        "",     "   ",   "+",     "-",     ".",      "e5",    "1e",   "1e+",  "1.2.3",
        "1,5",  "1 000", "_1",    "1_",    "1__0",   "1_.5",  "1._5", "0x10", "infi",
        "nan1", "--1",   "+-1",   "1e5.0", "1.5f",   "∞",     "1\xc2\xa0", "in f",
    };
    for (const char* t : bad) {
        EXPECT_FALSE(num::parse_real(t).has_value()) << '"' << t << '"';
    }
}

TEST(NumText, ParseIntegerIsPythonInt) {
    EXPECT_EQ(num::parse_integer("42"), 42);
    EXPECT_EQ(num::parse_integer("  -17 \n"), -17);
    EXPECT_EQ(num::parse_integer("+007"), 7);
    EXPECT_EQ(num::parse_integer("1_000_000"), 1000000);
    EXPECT_EQ(num::parse_integer("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(num::parse_integer("-9223372036854775808"),
              std::numeric_limits<std::int64_t>::min());
    const std::vector<const char*> bad = {"",    "-",   "1.0", "1e3",  "9223372036854775808",
                                          "_1",  "1_",  "1__0", "0x1", "- 1",
                                          "1 2", "nan", "+-3"};
    for (const char* t : bad) {
        EXPECT_FALSE(num::parse_integer(t).has_value()) << '"' << t << '"';
    }
}

TEST(NumText, IndependentOfTheCLocale) {
    // A toolkit may switch the C locale to one with a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(num::fixed(1.5, 2), "1.50");
    EXPECT_EQ(num::general(1.5e20), "1.5e+20");
    EXPECT_EQ(num::shortest(0.25), "0.25");
    EXPECT_EQ(num::parse_real("2.5"), 2.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Number texts fill tables of many thousand cells: a text holds its own
// characters, not the room it was formatted in.
TEST(NumText, TextsHoldNoFormattingRoom) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {core::num::fixed(-2200.257478499985, 2), "-2200.26"},
        {core::num::fixed(0.5, 0), "0"},
        {core::num::fixed(1.0 / 3.0, 120), "0." + std::string("333333333333333314829616256247390992939472198486328125") + std::string(66, '0')},
        {core::num::fixed(1e300, 1).substr(0, 5), "10000"},
        {core::num::scientific(-0.0, 3), "0.000e+00"},
        {core::num::scientific(12345.678, 2), "1.23e+04"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
    for (const std::string& text : {core::num::fixed(-2200.257478499985, 2), core::num::fixed(2.5, 3),
                                    core::num::scientific(12345.678, 2), core::num::fixed(1e300, 1)}) {
        // Short texts stay within the string itself; longer ones get about their size.
        EXPECT_LE(text.capacity(), std::max<std::size_t>(15, text.size() + 16)) << text;
    }
}

namespace {

// The display rule spelt out step by step: the values sixteen steps of
// std::nextafter toward and away from zero; when the window between them is
// not far below one step of the last digit, the round number in it written
// out (`exact`) if there is one, else the plain text of v; otherwise the
// plain text of v when both sides read alike, else the text of the side
// away from zero.
//
// The round number: of the finite doubles in the window other than zero,
// the one whose shortest text has the fewest significant figures, at most
// 15 (of two, the nearer to v), when one step of its last figure is at
// least a thousand times the window's width.
struct RoundDigits {
    bool negative = false;
    std::string digits;  // significant figures, no trailing zero
    int exponent = 0;    // decimal exponent of the first figure
};

std::optional<RoundDigits> round_in(double v, double toward, double away) {
    std::optional<RoundDigits> best;
    double best_gap = 0.0;
    for (double x = toward;; x = std::nextafter(x, away)) {
        if (x != 0.0 && std::isfinite(x)) {
            char buf[64];
            const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
            const std::string t(buf, r.ptr);
            const std::size_t e = t.find('e');
            RoundDigits d{x < 0, {}, std::stoi(t.substr(e + 1))};
            for (const char c : t.substr(0, e))
                if (c != '.') d.digits.push_back(c);
            while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
            const double gap = std::fabs(x - v);
            if (!best || d.digits.size() < best->digits.size() ||
                (d.digits.size() == best->digits.size() && gap < best_gap)) {
                best = d;
                best_gap = gap;
            }
        }
        if (x == away) break;
    }
    if (!best || best->digits.size() > 15) return std::nullopt;
    const double step = std::pow(10.0, best->exponent - static_cast<int>(best->digits.size()) + 1);
    if (!(step >= 1e3 * std::fabs(away - toward))) return std::nullopt;
    return best;
}

// A round number's figures in fixed notation with `decimals` decimals.
std::string fixed_of(const RoundDigits& r, int decimals) {
    const auto figure = [&r](int place) {
        const int k = r.exponent - place;
        return k >= 0 && k < static_cast<int>(r.digits.size()) ? r.digits[static_cast<std::size_t>(k)] : '0';
    };
    std::string out = r.negative ? "-" : "";
    for (int place = std::max(r.exponent, 0); place >= 0; --place) out.push_back(figure(place));
    if (decimals > 0) out.push_back('.');
    for (int place = -1; place >= -decimals; --place) out.push_back(figure(place));
    return out;
}

template <class Format, class Exact>
std::string display_by_steps(double v, double unit, Format format, Exact exact) {
    if (!std::isfinite(v) || v == 0.0) return format(v);
    double toward = v, away = v;
    for (int k = 0; k < 16; ++k) {
        toward = std::nextafter(toward, 0.0);
        away = std::nextafter(away, std::copysign(kInf, v));
    }
    if (!(std::fabs(away - toward) < 1e-3 * unit)) {
        if (const auto r = round_in(v, toward, away)) return exact(*r);
        return format(v);
    }
    const std::string outer = format(away);
    return outer == format(toward) ? format(v) : outer;
}

}  // namespace

// Seeded values on, next to and far from the halves of every precision a
// solution shows, of both signs and many sizes (subnormal and huge ones
// too): each display form gives the text of the rule spelt out step by step.
// Fixed texts and rounding at up to 22 decimals, where the scaled value fits
// a double's integers, against the library's own exact rounding: halves and
// values a few units in the last place either side of them, ties at
// integers just below 2^52, negative values and those rounding to zero.
TEST(NumText, FixedAndRoundToMatchTheLibraryNearHalves) {
    const auto library_fixed = [](double v, int d) {
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
        std::string s(buf, r.ptr);
        if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
        return s;
    };
    const auto library_round = [&](double v, int d) {
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
        double out = 0.0;
        std::from_chars(buf, r.ptr, out);
        return out == 0.0 ? std::copysign(0.0, v) : out;
    };
    std::uint64_t state = 987654321;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    std::vector<std::pair<double, int>> values{
        {0.5, 0}, {1.5, 0}, {0.25, 0}, {-0.5, 0}, {0.49999999999999994, 0},
        {4503599627370495.5, 0}, {4503599627370494.5, 0}, {2251799813685247.75, 1},
        {0.045, 2}, {1e-5, 5}, {5e-6, 5}, {1.0000000000000002, 16}, {0.1, 22},
        {123456.785, 3}, {-2.675, 2}, {9.995, 2}, {99.95, 1}, {0.0, 4},
    };
    for (int k = 0; k < 20000; ++k) {
        const int d = static_cast<int>(next() % 23);
        const double half = (static_cast<double>(next() % 2000000) + 0.5) / std::pow(10.0, d);
        const double scale = std::pow(10.0, static_cast<double>(next() % 11) - 5.0);
        double v = ulps_in(half * scale, static_cast<int>(next() % 9) - 4);
        if (next() % 2) v = -v;
        values.emplace_back(v, d);
        values.emplace_back(static_cast<double>(next()) * 0x1p-30 - 4096.0, d);
    }
    for (const auto& [v, d] : values) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << v << " at " << d);
        ASSERT_EQ(num::fixed(v, d), library_fixed(v, d));
        const double rounded = num::round_to(v, d);
        const double expected = library_round(v, d);
        ASSERT_EQ(rounded, expected);
        ASSERT_EQ(std::signbit(rounded), std::signbit(expected));
    }
}

TEST(NumText, DisplayFormsFollowTheRuleOnSeededValues) {
    std::uint64_t state = 12345;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    std::vector<double> values{4.9e-324, -4.9e-324, 2.2e-308, 1.7976931348623157e308, -1.7976931348623157e308};
    for (int k = 0; k < 4000; ++k) {
        const int decimals = static_cast<int>(next() % 7);
        const double half = (static_cast<double>(next() % 200000) + 0.5) * std::pow(10.0, -decimals);
        const double scale = std::pow(10.0, static_cast<double>(next() % 9) - 4.0);
        const int off = static_cast<int>(next() % 41) - 20;
        double v = ulps_in(half * scale, off);
        if (next() % 2) v = -v;
        values.push_back(v);
        values.push_back(static_cast<double>(next()) * 0x1p-40 - 4096.0);
    }
    for (const double v : values) {
        for (int d = 0; d <= 6; ++d) {
            SCOPED_TRACE(::testing::Message() << v << " at " << d);
            const auto fixed_round = [d](const RoundDigits& r) { return fixed_of(r, d); };
            ASSERT_EQ(num::fixed_display(v, d),
                      display_by_steps(v, std::pow(10.0, -d), [d](double x) { return num::fixed(x, d); },
                                       fixed_round));
            if (v == 0.0) continue;
            // At seven figures or fewer no window reaches a thousandth of a
            // step of the last figure, so no round number is looked for.
            const auto none = [](const RoundDigits&) { return std::string("(a round number)"); };
            const double sig = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - d);
            ASSERT_EQ(num::scientific_display(v, d),
                      display_by_steps(v, sig, [d](double x) { return num::scientific(x, d); }, none));
            const int s = d + 1;
            const double gsig = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - (s - 1));
            ASSERT_EQ(num::general_display(v, s),
                      display_by_steps(v, gsig, [s](double x) { return num::general(x, s); }, none));
        }
    }
}
