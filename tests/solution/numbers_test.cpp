#include "solution/numbers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "units.hpp"

namespace {

using namespace solution::numbers;

// Restores the SI display system after a test that switches it.
class UnitSystemGuard {
public:
    UnitSystemGuard() : saved_(units::system()) {}
    ~UnitSystemGuard() { units::set_system(saved_); }

private:
    std::string saved_;
};

struct NumCase {
    double value;
    int decimals;
    double scale;
    const char* expected;
};

TEST(Numbers, NumFixedAndExponentForms) {
    const std::vector<NumCase> cases = {
        {12.3456, 2, 1.0, "12.35"},
        {3.0, 2, 1.0, "3.00"},
        {-12345.678, 2, 1.0, "-12345.68"},
        {9999999.0, 2, 1.0, "9999999.00"},
        {1e7, 2, 1.0, "1.000 \\times 10^{7}"},
        {2.5e7, 2, 1.0, "2.500 \\times 10^{7}"},
        {0.05, 2, 1.0, "0.05"},   // the lower threshold itself is fixed
        {0.049, 2, 1.0, "4.900 \\times 10^{-2}"},
        {-0.004, 2, 1.0, "-4.000 \\times 10^{-3}"},
        {0.005, 3, 1.0, "0.005"},
        {0.0049, 3, 1.0, "4.900 \\times 10^{-3}"},
        {3.0, 0, 1.0, "3.000 \\times 10^{0}"},
        {7.0, 0, 1.0, "7"},
        {-7.5, 0, 1.0, "-8"},   // a half rounds away from zero
        {-6.5, 0, 1.0, "-7"},
        {1e-9, 2, 1.0, "0"},    // the noise floor itself is noise
        {-1e-9, 2, 1.0, "0"},
        {1.1e-9, 2, 1.0, "1.100 \\times 10^{-9}"},
        {4e-9, 2, 10.0, "0"},   // a scale of 10 raises the floor to 1e-8
        {4e-9, 2, 1.0, "4.000 \\times 10^{-9}"},
        {4e-9, 2, 0.1, "4.000 \\times 10^{-9}"},  // a scale below 1 keeps ZERO
        {-0.0, 2, 1.0, "0"},
        {0.125, 2, 1.0, "0.13"},  // 0.125 is exact: away from zero, not to even
        {2.675, 2, 1.0, "2.68"},  // 2.675 is a unit in the last place below the half in binary
        {2.6749, 2, 1.0, "2.67"},
        {9.9994e-5, 2, 1.0, "9.999 \\times 10^{-5}"},
        {9.9996e-5, 2, 1.0, "1.000 \\times 10^{-4}"},  // the mantissa carries into the exponent
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num(c.value, c.decimals, c.scale), c.expected)
            << "num(" << c.value << ", " << c.decimals << ", " << c.scale << ")";
    }
}

TEST(Numbers, NumNeverShowsNegativeZeroOrAllZeros) {
    // Values that would round to zero at the shown decimals go to exponent form.
    for (double v : {-0.001, 0.004999, -0.0049}) {
        const std::string s = num(v);
        EXPECT_NE(s.find("\\times"), std::string::npos) << s;
    }
    EXPECT_EQ(num(-0.0, 3), "0");
    EXPECT_EQ(plain(-0.0), "0");
    EXPECT_EQ(sci(-0.0), "0");
}

TEST(Numbers, Sci) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0.0123, "0.0123"},
        {100.0, "100"},
        {-0.5, "-0.5"},
        {3.14159265, "3.14159"},
        {0.001, "0.001"},
        {9999.99999, "9999.99999"},
        {10000.0, "1.000 \\times 10^{4}"},
        {2e-05, "2.000 \\times 10^{-5}"},
        {12345.6, "1.235 \\times 10^{4}"},
        {0.00099999, "1.000 \\times 10^{-3}"},
        {-2.5e-4, "-2.500 \\times 10^{-4}"},
        {5e-10, "0"},
        {1e-9, "0"},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(sci(v), expected) << "sci(" << v << ")";
}

TEST(Numbers, SciText) {
    EXPECT_EQ(sci_text(-0.00225), "\u22122.250 \u00D7 10\u207B\u00B3");
    EXPECT_EQ(sci_text(1500), "1.500 \u00D7 10\u00B3");
    EXPECT_EQ(sci_text(3), "3.000 \u00D7 10\u2070");
    EXPECT_EQ(sci_text(-2.5e7), "\u22122.500 \u00D7 10\u2077");
    EXPECT_EQ(sci_text(123456, 1), "1.2 \u00D7 10\u2075");
    EXPECT_EQ(sci_text(1.5e12), "1.500 \u00D7 10\u00B9\u00B2");
    EXPECT_EQ(sci_text(1.5e-12), "0");  // below the noise floor
    EXPECT_EQ(sci_text(6.02e23), "6.020 \u00D7 10\u00B2\u00B3");
    EXPECT_EQ(sci_text(4.5e-8), "4.500 \u00D7 10\u207B\u2078");
    EXPECT_EQ(sci_text(9.87e-6, 2), "9.87 \u00D7 10\u207B\u2076");
    EXPECT_EQ(sci_text(0), "0");
    EXPECT_EQ(sci_text(-1e-9), "0");
    // Never "e" notation.
    EXPECT_EQ(sci_text(1e100).find('e'), std::string::npos);
}

TEST(Numbers, Plain) {
    EXPECT_EQ(plain(-2.5), "-2.50");
    EXPECT_EQ(plain(0.004), "4.000 \u00D7 10\u207B\u00B3");
    EXPECT_EQ(plain(-0.004), "\u22124.000 \u00D7 10\u207B\u00B3");
    EXPECT_EQ(plain(2.5e7), "2.500 \u00D7 10\u2077");
    EXPECT_EQ(plain(0.005), "5.000 \u00D7 10\u207B\u00B3");
    EXPECT_EQ(plain(0.005, 3), "0.005");
    EXPECT_EQ(plain(1234.5678, 1), "1234.6");
    EXPECT_EQ(plain(1e-9), "0");
}

TEST(Numbers, QuantitiesInSi) {
    UnitSystemGuard guard;
    units::set_system("SI");
    EXPECT_EQ(q(20, "force"), "20.00\\ \\mathrm{kN}");
    EXPECT_EQ(q(0.0123, "deflection"), "12.300\\ \\mathrm{mm}");
    EXPECT_EQ(q(0.0123, "deflection", 1), "12.3\\ \\mathrm{mm}");
    EXPECT_EQ(q(-15.5, "moment"), "-15.50\\ \\mathrm{kN \\cdot m}");
    EXPECT_EQ(q(250000.0, "stress"), "250.00\\ \\mathrm{MPa}");
    EXPECT_EQ(q(0.0012, "rotation"), "0.0012\\ \\mathrm{rad}");
    EXPECT_EQ(q(0.0005, "rotation"), "5.000 \\times 10^{-4}\\ \\mathrm{rad}");
    EXPECT_EQ(q(0.0012, "rotation", 0), "0.0012\\ \\mathrm{rad}");  // decimals ignored

    EXPECT_EQ(qt(20, "force"), "20.00 kN");
    EXPECT_EQ(qt(0.0123, "deflection"), "12.300 mm");
    EXPECT_EQ(qt(-3.25, "moment"), "-3.25 kN\u00B7m");
    EXPECT_EQ(qt(0.0012, "rotation"), "0.001200 rad");
    EXPECT_EQ(qt(0.001, "rotation"), "0.001000 rad");
    EXPECT_EQ(qt(0.000999, "rotation"), "9.990 \u00D7 10\u207B\u2074 rad");
    EXPECT_EQ(qt(0.0004, "rotation"), "4.000 \u00D7 10\u207B\u2074 rad");
    EXPECT_EQ(qt(0, "rotation"), "0 rad");

    EXPECT_EQ(unit("moment"), "\\mathrm{kN \\cdot m}");
    EXPECT_EQ(unit_text("moment"), "kN\u00B7m");
}

TEST(Numbers, QuantitiesFollowTheActiveSystem) {
    UnitSystemGuard guard;
    units::set_system("US");
    const units::Quantity& length = units::quantity("length");
    // 1 m shown in feet, through the system's own factor and unit.
    EXPECT_EQ(qt(1.0, "length"), plain(1.0 * length.factor) + " " + length.text);
    EXPECT_EQ(q(1.0, "length"), num(1.0 * length.factor) + "\\ " + length.unit);
    EXPECT_EQ(qt(1.0, "length"), "3.28 ft");
    EXPECT_EQ(unit_text("length"), "ft");
    // Rotations stay in radians whatever the system.
    EXPECT_EQ(qt(0.0012, "rotation"), "0.001200 rad");
    units::set_system("SI");
    EXPECT_EQ(qt(1.0, "length"), "1.00 m");
}

TEST(Numbers, UnknownKindFailsWithKeyError) {
    EXPECT_THROW(q(1.0, "torque"), core::KeyError);
    EXPECT_THROW(qt(1.0, "torque"), core::KeyError);
    EXPECT_THROW(unit("torque"), core::KeyError);
    EXPECT_THROW(unit_text(""), core::KeyError);
}

TEST(Numbers, Term) {
    struct Case {
        double coef;
        const char* symbol;
        bool first;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {6, "B_y", false, " + 6.00B_y"},
        {-1, "B_y", false, " - B_y"},
        {-1, "B_y", true, "-B_y"},
        {1, "B_y", true, "B_y"},
        {-2.5, "", true, "-2.50"},
        {1, "", false, " + 1.00"},
        {-1, "", true, "-1.00"},
        {-1, "", false, " - 1.00"},
        {0.004, "x", false, " + 4.000 \\times 10^{-3}x"},
        {0, "B_y", false, " + 0B_y"},
        {-1e-10, "B_y", true, "0B_y"},   // cleaned to zero, counts as positive
        {1.0 + 1e-10, "B_y", true, "1.00B_y"},
        {1.0 + 1e-13, "B_y", true, "B_y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(term(c.coef, c.symbol, c.first), c.expected) << c.coef << " " << c.symbol;
    }
    EXPECT_EQ(term(1, "A_y", true) + term(6, "B_y", false) + term(-1, "C_y", false),
              "A_y + 6.00B_y - C_y");
    EXPECT_EQ(term(2.5, "x", false, 1), " + 2.5x");
}

// A coefficient keeps the display form when that form is exact and takes
// six significant figures when it is not, so that an equation solved with
// its printed numbers gives the printed unknowns.
TEST(Numbers, CoefficientsKeepSixSignificantFigures) {
    struct Case {
        double value;
        int decimals;
        const char* typeset;
        const char* text;
    };
    const std::vector<Case> cases = {
        {-0.08775, 2, "-0.08775", "-0.08775"},    // two decimals would read -0.09
        {20.0, 3, "20.000", "20.000"},            // exact: the display form
        {2.5e-4, 3, "2.500 \\times 10^{-4}", "2.500 \u00d7 10\u207b\u2074"},
        {1.2e-3, 3, "1.200 \\times 10^{-3}", "1.200 \u00d7 10\u207b\u00b3"},
        {2.0 / 3.0, 3, "0.666667", "0.666667"},
        {-1755.0 / 31.0, 2, "-56.6129", "-56.6129"},
        {250.0 / 3.0, 2, "83.3333", "83.3333"},
        {123456.789, 2, "123456.79", "123456.79"},  // already six figures and more
        {1.0 / 3.0 * 1e-4, 3, "3.33333 \\times 10^{-5}", "3.33333 \u00d7 10\u207b\u2075"},
        {-8.75e-4, 4, "-0.000875", "-0.000875"},  // four decimals would read -0.0009
        {-4.2e-4, 4, "-4.200 \\times 10^{-4}", "\u22124.200 \u00d7 10\u207b\u2074"},
        {1e8 / 3.0, 2, "3.33333 \\times 10^{7}", "3.33333 \u00d7 10\u2077"},
        {0.0999999999, 2, "0.10", "0.10"},        // rounds up across a power of ten
        {7.0, 0, "7", "7"},
        {0.0, 3, "0", "0"},
        {-1e-10, 2, "0", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coef(c.value, c.decimals), c.typeset) << c.value << " " << c.decimals;
        EXPECT_EQ(coef_text(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    }
    EXPECT_EQ(coef_term(-2.0 / 3.0, "\\theta_{B}", false, 3), " - 0.666667\\theta_{B}");
    EXPECT_EQ(coef_term(1.0, "M_{B}", true, 3), "M_{B}");
    EXPECT_EQ(coef_term(-1.0, "", false, 2), " - 1.00");
    EXPECT_EQ(coef_term(1.2e-3, "M_{B}", false, 3), " + 1.200 \\times 10^{-3}M_{B}");
    EXPECT_EQ(coef_sci(1.0 / 3.0), "0.333333");
    EXPECT_EQ(coef_sci(0.25), "0.25");
    EXPECT_EQ(coef_sci(2.0), "2");
    EXPECT_EQ(coef_sci(1.0 / 3.0 * 1e-6), "3.33333 \\times 10^{-7}");
    EXPECT_EQ(coef_sci(5e-7), "5.000 \\times 10^{-7}");
    EXPECT_EQ(coef(std::numeric_limits<double>::infinity()), "\\infty");
    EXPECT_EQ(coef_text(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_THROW(coef(1.0, -1), core::ValueError);
}

// A load or arm of an equation to be solved is written exactly where ten
// figures or fewer hold it, and with six figures where none do.
TEST(Numbers, ExactCoefficientsTakeTheFiguresOfTheirExactForm) {
    const struct {
        double value;
        const char* typeset;
    } cases[] = {
        {1234.125, "1234.125"},     // six figures would read 1234.13
        {12345.67, "12345.67"},     // and 12345.7
        {1.125, "1.125"},
        {20.0, "20.00"},            // exact: the display form
        {123456.789, "123456.789"},
        {1234567.891, "1234567.891"},
        {0.1 + 0.2, "0.30"},        // the noise of the working is no figure
        {2.0 / 3.0, "0.666667"},    // no exact form: six figures
        {1234.56789012, "1234.57"},  // twelve figures: six
        {0.0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(exact_coef(c.value), c.typeset) << c.value;
}

// A coefficient rounds as every other number the reader is shown: a half
// of its last figure away from zero, also one the working left a unit in
// the last place below it, and a round number a few units off reads as
// itself at any count of figures.  15.625 kip = By of a truss, 8.375 kip
// its vertical's force; the kip factors carry such noise in and out.
TEST(Numbers, CoefficientsRoundAsEveryShownNumber) {
    const auto below = [](double v, int ulps) {
        for (int k = 0; k < ulps; ++k) v = std::nextafter(v, 0.0);
        return v;
    };
    struct Case {
        double value;
        int decimals, digits;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {15.625, 2, 4, "15.63"},           // as num(15.625) writes it, not to even
        {below(15.625, 1), 2, 4, "15.63"},
        {-0.125, 2, 2, "-0.13"},
        {2.675, 2, 3, "2.68"},             // 2.67499999... in binary, a half as computed
        {15.6249, 2, 4, "15.62"},          // clearly below the half
        {below(8.375, 4), 2, 15, "8.375"},
        {below(-6.0, 3), 2, 15, "-6.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " to " << c.digits << " figures");
        EXPECT_EQ(coef(c.value, c.decimals, c.digits), c.expected);
        EXPECT_EQ(read_back(coef_text(c.value, c.decimals, c.digits)).value, read_back(c.expected).value);
    }
    EXPECT_EQ(coef(15.625, 2, 4), num(15.625));
    EXPECT_EQ(coef_sci(below(8.375, 4), 15), "8.375");
}

// A coefficient's figures count from the first figure it shows: a value
// whose six figures carry into the next power of ten counts from there, one
// just short of the carry or just past a power counts from its own first
// figure.  The half unit of an exponent form follows the shown mantissa
// the same way: 9.9996e-4 reads 1.000 × 10⁻³, 9.9994e-4 reads 9.999 × 10⁻⁴.
TEST(Numbers, CoefficientFiguresCountFromTheShownFirstFigure) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {9.9999949, 2, "9.99999"},       // six figures, no carry
        {-9.9999949, 2, "-9.99999"},
        {9.9999951, 2, "10.00"},         // carries: 10.0000, two decimals kept
        {0.0099999949, 3, "0.00999999"},
        {0.0099999951, 3, "0.010"},
        {1.0000051, 2, "1.00001"},       // just past a power: counts from the 1
        {0.10000051, 2, "0.100001"},
        {1000.0, 2, "1000.00"},          // a power itself
        {0.001, 4, "0.0010"},
        {123.4567, 1, "123.457"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " with " << c.decimals << " decimals");
        EXPECT_EQ(coef(c.value, c.decimals), c.expected);
    }
    EXPECT_DOUBLE_EQ(half_unit(9.9996e-4, 3), 0.5e-6);
    EXPECT_DOUBLE_EQ(half_unit(9.9994e-4, 3), 0.5e-7);
    EXPECT_DOUBLE_EQ(half_unit(1.0e-4, 3), 0.5e-7);
    EXPECT_EQ(column_decimals({9.9999949}, 2), 5);
    EXPECT_EQ(column_decimals({9.9999951}, 2), 4);
}

// A value that a solve of many equations left many units in its last place
// below a rounding tie (the stiffness method gives By = 15.625 kip of a
// truss as 15.624999999999943, 32 units off) reads as the tie does, in every
// form; so does one a load's conversion under a factor of eight figures
// left 5e-8 of itself off.  One further off, or a large value shown to two
// decimals whose band is a thousandth of the half unit, rounds as it is.
TEST(Numbers, AValueWithinTheNoiseOfATieReadsAsTheTie) {
    const double solved = 15.624999999999943;
    struct Case {
        std::string got, expected;
    };
    const std::vector<Case> cases = {
        {num(solved), "15.63"},
        {plain(-solved), "-15.63"},
        {cell(-19.37499999999994, "force"), "-19.38"},
        {coef(solved, 2, 4), "15.63"},
        {fixed_text(solved, 2), "15.63"},
        {num(15.625 * (1.0 - 5e-8)), "15.63"},
        {num(15.625 * (1.0 - 2e-7)), "15.62"},
        {num(15.6249), "15.62"},
        {num(1234567.125 - 1e-6), "1234567.13"},
        {num(1234567.125 - 1e-5), "1234567.12"},
        {sci(0.021235 * (1.0 - 1e-12)), "0.02124"},
        {sci_text(-2.4995e-3 * (1.0 - 1e-12)), "\u22122.500 \u00d7 10\u207b\u00b3"},
        {coef(15.625 * (1.0 - 1e-12), 2, 15), "15.6249999999844"},  // every figure: as it is
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(read_back(coef_text(solved, 2, 4)).value, 15.63);
    units::set_system("US");
    const std::string in_kip = qt(15.625 * units::KN_PER_KIP * (1.0 - 4e-15), "force");
    units::set_system("SI");
    EXPECT_EQ(in_kip, "15.63 kip");
}

// An ill-conditioned printed system, or one whose answer lies close to a
// rounding boundary of its printed digits, needs more figures than a well-
// conditioned one for its solution to read as the printed answers.
TEST(Numbers, SystemDigitsGrowWithTheConditionOfTheSystem) {
    // Diagonally dominant: six figures move x = (1, 2) by ~1e-6.
    EXPECT_EQ(system_digits({{4.0, 1.0}, {1.0, 3.0}}, {6.0, 7.0}, {1.0, 2.0}, {0.005, 0.005}), COEF_DIGITS);
    // The 5 × 5 Hilbert matrix (condition ~5e5) with x = (1, …, 1): six
    // figures of 1/3, 1/6, 1/7 … move x by ~1e-1.
    std::vector<std::vector<double>> h(5, std::vector<double>(5));
    std::vector<double> b(5, 0.0);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            h[r][c] = 1.0 / (r + c + 1);
            b[r] += h[r][c];
        }
    }
    const int digits = system_digits(h, b, std::vector<double>(5, 1.0), std::vector<double>(5, 0.005));
    EXPECT_GE(digits, COEF_DIGITS + 2);
    EXPECT_LE(digits, 15);
    // 3x + y = 30.3849997, x + 2y = 11.7949999: x = 9.7949999, printed 9.79.
    // Six figures (30.3850, 11.7950) give x = (60.77 − 11.795)/5 = 9.795,
    // which no longer reads 9.79; eight (30.385000, 11.795000) give the same,
    // nine (30.3849997, 11.7949999) the exact answer.
    EXPECT_EQ(system_digits({{3.0, 1.0}, {1.0, 2.0}}, {30.3849997, 11.7949999}, {9.79, 1.0}, {0.005, 0.005}), 9);
    // Nothing to measure: the plain figures.
    EXPECT_EQ(system_digits({{1.0, 2.0}, {2.0, 4.0}}, {1.0, 2.0}, {0.0, 0.0}, {0.005, 0.005}), COEF_DIGITS);
    EXPECT_EQ(system_digits({{1.0}}, {1.0, 2.0}, {1.0}, {0.005}), COEF_DIGITS);
    EXPECT_EQ(system_digits({}, {}, {}, {}), COEF_DIGITS);
    // The half unit of what num() writes.
    EXPECT_DOUBLE_EQ(half_unit(12.34), 0.005);
    EXPECT_DOUBLE_EQ(half_unit(0.123456, 6), 5e-7);
    EXPECT_DOUBLE_EQ(half_unit(-0.0012), 5e-7);   // written 1.200 \times 10^{-3}
    EXPECT_DOUBLE_EQ(half_unit(0.0), 0.005);
}

// A consistent system of more equations than unknowns (the joint equations
// of a truss whose reactions are known) solved as printed.
TEST(Numbers, ConsistentSystemDigitsHoldTheWholeSystemAndEachLoneRow) {
    const auto significant = [](double v, int d) { return read_back(coef(v, 0, d)).value; };
    // The system of SystemDigitsGrowWithTheConditionOfTheSystem with its
    // two rows added as a third: x = 9.7949999, y = 1, printed 9.79 and
    // 1.00.  Six figures (30.3850, 11.7950, 42.1800) give x = 9.795, which
    // no longer reads 9.79; nine give the exact answer.
    EXPECT_EQ(consistent_system_digits({{3.0, 1.0}, {1.0, 2.0}, {4.0, 3.0}}, {30.3849997, 11.7949999, 42.1799996},
                                       {9.79, 1.0}, {0.005, 0.005}, significant, significant),
              9);
    // A joint equation with one bar: 0.928477 F + 83.3333 = 0 gives the
    // printed −89.75 (83.3333 / 0.928477 = 89.7527); three decimals of the
    // cosine, 0.928, would give −89.80, so no count of figures of the known
    // force helps when the cosine keeps three decimals.
    const double c = 1.0 / std::sqrt(1.16);
    const double P = 250.0 / 3.0;
    const auto cosine = [](double v, int d) { return read_back(coef(v, 3, d)).value; };
    const auto force = [](double v, int d) { return read_back(coef(v, 2, d)).value; };
    EXPECT_EQ(consistent_system_digits({{c}, {1.0}}, {-P, -P / c}, {-89.75}, {0.005}, cosine, force), COEF_DIGITS);
    EXPECT_NEAR(-read_back(coef(P, 2, COEF_DIGITS)).value / read_back(coef(c, 3, COEF_DIGITS)).value, -89.7527,
                5e-4);
    const auto three_decimals = [](double v, int) { return read_back(num(v, 3)).value; };
    EXPECT_EQ(consistent_system_digits({{c}, {1.0}}, {-P, -P / c}, {-89.75}, {0.005}, three_decimals, force), 15);
    // Nothing to measure: the plain figures.
    EXPECT_EQ(consistent_system_digits({{1.0, 2.0}, {2.0, 4.0}}, {1.0, 2.0}, {0.0, 0.0}, {0.005, 0.005}, significant,
                                       significant),
              COEF_DIGITS);
    EXPECT_EQ(consistent_system_digits({{1.0}}, {1.0, 2.0}, {1.0}, {0.005}, significant, significant), COEF_DIGITS);
}

TEST(Numbers, ReadBackTakesTheTextAsTheReaderDoes) {
    struct Case {
        const char* text;
        double value;
        double half_unit;
    };
    const std::vector<Case> cases = {
        {"26.18", 26.18, 0.005},
        {"-0.08775", -0.08775, 5e-6},
        {"-2.500 \\times 10^{-4}", -2.5e-4, 5e-8},
        {"1.20034 \\times 10^{7}", 1.20034e7, 50.0},
        {"0", 0.0, 0.5},
        {"42", 42.0, 0.5},
        {"-0.000", 0.0, 5e-4},
        {"7.", 7.0, 0.5},
        {"+3.25", 3.25, 0.005},
        {"1_000.5", 1000.5, 0.05},
        {"-1.5 \\times 10^{+2}", -150.0, 0.05 * 100.0},
        // The text forms, as a table cell or a sentence prints them.
        {"\u221222.59", -22.59, 0.005},
        {"\u22122.250 \u00D7 10\u207B\u00B3", -2.25e-3, 5e-7},
        {"4.000 \u00D7 10\u2077", 4e7, 5e3},
    };
    for (const Case& c : cases) {
        const ReadBack r = read_back(c.text);
        EXPECT_NEAR(r.value, c.value, 1e-12 * std::max(1.0, std::abs(c.value))) << c.text;
        EXPECT_NEAR(r.half_unit, c.half_unit, 1e-12 * c.half_unit) << c.text;
    }
    // A decimal text reads back as the double nearest to it, exactly as the
    // compiler reads the same literal, with few figures and with many.
    const std::vector<std::pair<const char*, double>> exact = {
        {"0.1", 0.1},
        {"-2.675", -2.675},
        {"1.005", 1.005},
        {"123456789012345", 123456789012345.0},
        {"0.000000000000000000001", 0.000000000000000000001},
        {"9007199254740993", 9007199254740993.0},
        {"1234567890123456.7", 1234567890123456.7},
        {"0.12345678901234567", 0.12345678901234567},
        {"0.00000000000000000000001234", 0.00000000000000000000001234},
    };
    for (const auto& [text, value] : exact) EXPECT_EQ(read_back(text).value, value) << text;
    EXPECT_TRUE(std::signbit(read_back("-0.00").value));
    // What num() and coef() write reads back as the rounded value.
    EXPECT_DOUBLE_EQ(read_back(num(1755.0 / 31.0)).value, 56.61);
    EXPECT_DOUBLE_EQ(read_back(coef(-1755.0 / 31.0)).value, -56.6129);
    for (const char* bad : {"", "x", "-", ".", "-.", "1.2.3", "--4", "1.5 \\times 10^{", "\\infty", "\u2212",
                            "\u2212-4", "2.5\u2212", "2.5 \u00D7 10", "2.5 \u00D7 10x"}) {
        EXPECT_THROW(read_back(bad), core::ValueError) << bad;
    }
}

// A finished text shows a negative number with "−" and leaves hyphens in
// words, names and ranges alone.
TEST(Numbers, TextMinusMarksNegativeNumbersOnly) {
    const std::string m = "\u2212";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-22.59", m + "22.59"},
        {"M_B = -22.59 kN\u00B7m", "M_B = " + m + "22.59 kN\u00B7m"},
        {"from -72.19 kN to 61.25 kN", "from " + m + "72.19 kN to 61.25 kN"},
        {"(-3.00, 4.00)", "(" + m + "3.00, 4.00)"},
        {"x = 2.00,-3.00", "x = 2.00," + m + "3.00"},
        {"-.5 and -\u221E", m + ".5 and " + m + "\u221E"},
        {"a\n-1.00", "a\n" + m + "1.00"},
        {"x-axis, A-B, 2-span, 1-2, E-3, k-", "x-axis, A-B, 2-span, 1-2, E-3, k-"},
        {"a - b and - 3", "a - b and - 3"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text_minus(in), out) << in;
    // Once marked, a text is left as it is.
    EXPECT_EQ(text_minus(text_minus("-1.25")), m + "1.25");
}

TEST(Numbers, SubstitutionDigitsGiveThePrintedResult) {
    // M = 21000·θ − 15750·Δ with θ = 6.27012e-4 and Δ = 1.16371e-3: the
    // exact moment −5.1612 prints −5.16.  Written with 3 figures (Δ =
    // 0.00116) the form gives −5.103; with 4 (6.270e-4, 0.001164) −5.166,
    // which reads −5.17; with 5 (6.2701e-4, 0.0011637) −5.1611.
    const std::vector<std::vector<double>> a = {{21000.0, -15750.0}};
    const double theta = 6.27012e-4, delta = 1.16371e-3;
    const auto written = [&](int digits) {
        return std::vector<double>{read_back(coef_sci(theta, digits)).value,
                                   read_back(coef_sci(delta, digits)).value};
    };
    const double exact = 21000.0 * theta - 15750.0 * delta;
    const ReadBack printed = read_back(num(exact));
    ASSERT_DOUBLE_EQ(printed.value, -5.16);
    EXPECT_EQ(substitution_digits(a, {0.0}, written, {printed.value}, {printed.half_unit}, 3), 5);
    // A form the values already satisfy keeps the smallest figures asked for.
    EXPECT_EQ(substitution_digits({{2.0}}, {1.0}, [](int) { return std::vector<double>{1.5}; },
                                  {4.0}, {0.005}),
              4);
    // Sizes that do not match give the smallest figures.
    EXPECT_EQ(substitution_digits(a, {}, written, {printed.value}, {printed.half_unit}), 4);

    // The same form given by its coefficients that are not zero, among
    // three values (the middle one, which it does not reach, is huge): the
    // same figures.  A form reaching past the values, or values of another
    // count, give the smallest figures.
    const auto written3 = [&](int digits) {
        const std::vector<double> x = written(digits);
        return std::vector<double>{x[0], 1e30, x[1]};
    };
    const std::vector<SparseForm> sparse = {{{0, 21000.0}, {2, -15750.0}}};
    EXPECT_EQ(substitution_digits(sparse, 3, {0.0}, written3, {printed.value}, {printed.half_unit}, 3), 5);
    const std::vector<SparseForm> past = {{{0, 21000.0}, {3, -15750.0}}};
    EXPECT_EQ(substitution_digits(past, 3, {0.0}, written3, {printed.value}, {printed.half_unit}, 3), 3);
    EXPECT_EQ(substitution_digits(sparse, 4, {0.0}, written3, {printed.value}, {printed.half_unit}, 3), 3);
    // A value that is not finite fails every figure, as in the dense form.
    const auto not_finite = [](int) { return std::vector<double>{1.0, std::nan(""), 1.0}; };
    EXPECT_EQ(substitution_digits(sparse, 3, {0.0}, not_finite, {21000.0 - 15750.0}, {0.5}), 15);
    // A result on a rounding tie is held to its exact value: the moment-area
    // deflection of a beam with an overhang, v = θ(13 − 5) − 565/16000 with
    // θ = 0.003125 (0.00312499999999999 as the solve leaves it), is
    // −10.3125 mm, printed −10.313; θ written 0.003125 gives the form's exact
    // value, so four figures serve.
    const double theta_b = 0.003125 - 1e-17;
    const auto tie_written = [&](int digits) {
        return std::vector<double>{read_back(coef_sci(theta_b, digits)).value};
    };
    const double v = 1000.0 * (theta_b * 8.0 - 565.0 / 16000.0);
    const ReadBack shown = read_back(num(v, 3));
    EXPECT_EQ(num(v, 3), "-10.313");
    EXPECT_EQ(substitution_digits({{8000.0}}, {-1000.0 * 565.0 / 16000.0}, tie_written, {shown.value},
                                  {shown.half_unit}),
              4);
}

TEST(Numbers, Directions) {
    struct Case {
        double dx, dy;
        const char* arrow;
        const char* word;
    };
    const std::vector<Case> cases = {
        {0, 1, "\\uparrow", "upward"},
        {0, -1, "\\downarrow", "downward"},
        {0, 0, "\\downarrow", "downward"},
        {1e-10, -3, "\\downarrow", "downward"},
        {2, 0, "\\rightarrow", "to the right"},
        {-2, 0, "\\leftarrow", "to the left"},
        {-2, 1e-10, "\\leftarrow", "to the left"},
        {1, 1, "", "at 45.0\u00B0 from the +x axis"},
        {3, 4, "", "at 53.1\u00B0 from the +x axis"},
        {-1, -1, "", "at -135.0\u00B0 from the +x axis"},
        {-1, 1e-9, "", "at 180.0\u00B0 from the +x axis"},  // 1e-9 is not below the cut
    };
    for (const auto& c : cases) {
        EXPECT_EQ(direction_arrow(c.dx, c.dy), c.arrow) << c.dx << "," << c.dy;
        EXPECT_EQ(direction_word(c.dx, c.dy), c.word) << c.dx << "," << c.dy;
    }
}

TEST(Numbers, CleanAndNumericText) {
    EXPECT_EQ(clean(1e-9), 0.0);
    EXPECT_FALSE(std::signbit(clean(-1e-9)));
    EXPECT_EQ(clean(1.1e-9), 1.1e-9);
    EXPECT_EQ(clean(5e-9, -10.0), 0.0);  // |scale| counts
    EXPECT_EQ(clean(" -2.5 "), -2.5);
    EXPECT_EQ(clean("1e-10"), 0.0);
    EXPECT_THROW(clean("abc"), core::ValueError);
}

TEST(Numbers, NonFiniteValuesGiveText) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(num(inf), "\\infty");
    EXPECT_EQ(num(-inf), "-\\infty");
    EXPECT_EQ(sci(nan), "\\mathrm{NaN}");
    EXPECT_EQ(plain(-inf), "-\u221E");
    EXPECT_EQ(sci_text(nan), "NaN");
}

TEST(Numbers, NegativeDecimalsAreRejected) {
    EXPECT_THROW(num(1.0, -1), core::ValueError);
    EXPECT_THROW(plain(1.0, -1), core::ValueError);
    EXPECT_THROW(sci_text(1.0, -1), core::ValueError);
}

TEST(Numbers, ConcurrentFormattingGivesTheSameText) {
    // Page layout formats on worker threads while the UI thread reads too.
    std::vector<std::thread> threads;
    std::vector<std::string> out(8);
    for (std::size_t t = 0; t < out.size(); ++t) {
        threads.emplace_back([&out, t] {
            std::string s;
            for (int k = 0; k < 200; ++k) s = qt(0.0123, "deflection") + q(20, "force");
            out[t] = s;
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& s : out) EXPECT_EQ(s, "12.300 mm20.00\\ \\mathrm{kN}");
}

}  // namespace

namespace {

using namespace solution::numbers;

TEST(Numbers, TableColumnsAndCellsFollowTheActiveSystem) {
    // 6 m = 19.685 ft, 30 kN·m = 22.127 kip·ft, 20000 kN·m² = 48396.5 kip·ft².
    EXPECT_EQ(column("L", "length"), "L (m)");
    EXPECT_EQ(cell(6.0, "length"), "6.00");
    units::set_system("US");
    EXPECT_EQ(column("L", "length"), "L (ft)");
    EXPECT_EQ(column("FEM", "moment"), "FEM (kip\u00b7ft)");
    EXPECT_EQ(cell(6.0, "length"), "19.69");
    EXPECT_EQ(cell(30.0, "moment", 3), "22.127");
    EXPECT_EQ(cell(20000.0, "rigidity", 1), "48396.5");
    units::set_system("SI");
}

TEST(Numbers, AUsPageShowsTheConversionOfThePinnedSiProperties) {
    // By hand: E·I = 2 × 10⁸ kPa × 8 × 10⁻⁵ m⁴ = 16000 kN·m² = 16000 /
    // 0.413253 = 38717.2 kip·ft²; E·A = 2 × 10⁸ × 0.002 = 400000 kN =
    // 89923.6 kip.  Repeated pairs are named once.  The given E, I and A
    // stay in the units they are entered in, so this line is what takes a
    // reader from them to the kip and foot numbers of the working.
    const std::pair<double, double> steel{200e6, 80e-6};
    EXPECT_EQ(rigidity_conversion({steel}), "");
    units::set_system("US");
    EXPECT_EQ(rigidity_conversion({steel, steel}),
              "E\u00b7I = 200.0 GPa \u00d7 80.00 \u00d7 10\u2076 mm\u2074 = 38717.2 kip\u00b7ft\u00b2.");
    EXPECT_EQ(rigidity_conversion({steel, {200e6, 160e-6}}),
              "E\u00b7I = 200.0 GPa \u00d7 80.00 \u00d7 10\u2076 mm\u2074 = 38717.2 kip\u00b7ft\u00b2; "
              "E\u00b7I = 200.0 GPa \u00d7 160.00 \u00d7 10\u2076 mm\u2074 = 77434.3 kip\u00b7ft\u00b2.");
    EXPECT_EQ(axial_conversion({{200e6, 0.002}}), "E\u00b7A = 200.0 GPa \u00d7 2000 mm\u00b2 = 89923.6 kip.");
    EXPECT_EQ(rigidity_conversion({}), "");
    // 1 in² = 645.16 mm²: 2000 / 645.16 = 3.100006, 2500 / 645.16 = 3.875008,
    // each with the four figures of a given area.
    EXPECT_EQ(area_conversion({0.002, 0.002, 0.0025}),
              "A = 2000 mm\u00b2 = 3.100 in\u00b2; A = 2500 mm\u00b2 = 3.875 in\u00b2.");
    EXPECT_EQ(area_conversion({}), "");
    units::set_system("SI");
    EXPECT_EQ(area_conversion({0.002}), "");
}

TEST(Numbers, RoundingBesideTheValuesOfItsKindIsZero) {
    // The moment left at the free end of a rafter after a moment
    // distribution, 5.947 × 10⁻⁸ kN·m beside 49.97 kN·m at the same member,
    // is the iteration's stopping point; a thousandth of a kN·m beside it is
    // a value.
    EXPECT_EQ(clean_beside(5.947e-8, 49.97), 0.0);
    EXPECT_EQ(clean_beside(-3.70727e-8, 35.28), 0.0);
    EXPECT_FALSE(std::signbit(clean_beside(-3.70727e-8, 35.28)));
    EXPECT_EQ(clean_beside(1e-3, 49.97), 1e-3);
    // The rule is relative alone: the deflections of a beam under a tiny
    // load, some 10⁻⁹ m, keep their figures beside one another.
    EXPECT_EQ(clean_beside(2e-9, 1e-4), 2e-9);
    EXPECT_EQ(clean_beside(-1.2e-9, 2.9e-9), -1.2e-9);
    EXPECT_EQ(clean_beside(2e-15, 2.9e-9), 0.0);
    EXPECT_EQ(clean_beside(0.0, 0.0), 0.0);
}

TEST(Numbers, AColumnIsWrittenWithOneCountOfDecimals) {
    struct Case {
        const char* name;
        std::vector<double> values;
        int decimals;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Kani's rotation factors of a two-span beam: −½ and −½·3/5.5.
        {"rotation factors", {-0.5, -1.5 / 5.5, -1.25 / 5.5}, 4, {"-0.500000", "-0.272727", "-0.227273"}},
        // Cycles of rotation contributions: the largest, 22.5, takes four
        // decimals for six figures, and so does every other value.
        {"cycles", {12.5, -11.590909, -19.99995, 22.49995}, 3, {"12.5000", "-11.5909", "-20.0000", "22.5000"}},
        // A zero and a value that rounds to zero at those decimals.
        {"zeros", {0.0, 3.0e-7, -2.0e-6, 1.25}, 2, {"0", "0", "0", "1.25000"}},
        // Small values keep their figures.
        {"small", {-0.031066, 0.0257359}, 2, {"-0.0310660", "0.0257359"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(column_text(c.values, c.decimals), c.expected) << c.name;
    }
    EXPECT_EQ(column_decimals({12.5, -11.590909}, 3), 4);
    EXPECT_EQ(column_decimals({0.0}, 3), 3);
    // Too wide a spread of sizes, or too large a value, is written value by
    // value.
    EXPECT_EQ(column_decimals({2.5e-9}, 2), std::nullopt);
    EXPECT_EQ(column_decimals({2.5e7, 1.0}, 2), std::nullopt);
    EXPECT_EQ(column_text({2.5e7, 1.0}, 2), (std::vector<std::string>{"2.500 \u00d7 10\u2077", "1.00"}));
    EXPECT_EQ(fixed_text(-1e-9, 3), "0");
    EXPECT_EQ(fixed_text(-2.5, 3), "-2.500");
}

TEST(Numbers, ExponentFormKeepsAnExactValueHoweverSmall) {
    // L/(AE) of a 7 m bar with AE = 2 × 10¹¹ kN.
    EXPECT_EQ(exponent_form(7.0 / 2e11), "3.500 \\times 10^{-11}");
    EXPECT_EQ(exponent_form(-1.0 / 3e12), "-3.33333 \\times 10^{-13}");
    EXPECT_EQ(exponent_form(0.0), "0");
    EXPECT_EQ(coef_sci(7.0 / 2e11), "0");  // the noise floor of the ordinary forms
}

TEST(Numbers, SolvesToHoldsThePrintedSystemToThePrintedAnswers) {
    // 2x + y = 5.5, x + 3y = 7.5: x = 1.80, y = 1.90.
    const std::vector<std::vector<double>> a{{2.0, 1.0}, {1.0, 3.0}};
    const std::vector<double> b{5.5, 7.5};
    EXPECT_TRUE(solves_to(a, b, {1.8, 1.9}, {1.80, 1.90}, {0.005, 0.005}));
    // With 5.52 printed for 5.5 the system gives x = (3 × 5.52 − 7.5)/5 =
    // 1.812, which no longer reads 1.80.
    EXPECT_FALSE(solves_to(a, {5.52, 7.5}, {1.8, 1.9}, {1.80, 1.90}, {0.005, 0.005}));
    // 2x = 2.49: x = 1.245 lies on a tie of 1.25 and is held to itself.
    EXPECT_TRUE(solves_to({{2.0}}, {2.49}, {1.245}, {1.25}, {0.005}));
    EXPECT_FALSE(solves_to({{2.0}}, {2.50}, {1.245}, {1.25}, {0.005}));
    EXPECT_FALSE(solves_to({{1.0, 2.0}, {2.0, 4.0}}, {1.0, 2.0}, {0.0, 0.0}, {0.0, 0.0}, {0.5, 0.5}));
}

// A load typed as 4 kip and kept in kN under 4.448222 kN/kip reads back as
// 4 × 4.448222 / 4.4482216152605 = 4.00000035 kip: every value of the
// solution lies 8.64e-8 of itself off its round figure, so that a force of
// 15.625 kip (on the tie of 15.63) is worked out as 15.6250013.  The printed
// data, 4.00 and 11.625, give 15.625: held to the value worked out, not to
// the side of the tie the noise fell on.  An answer truly off the tie, one
// below a tie (which rounds away from it), or a large value printed to two
// decimals, still has to round to its digits.
TEST(Numbers, AnAnswerWithinTheDataNoiseOfATieIsHeldToItsValue) {
    const double noise = 4.448222 / 4.4482216152605;
    struct Case {
        double exact, got, printed;
        bool holds;
    };
    const std::vector<Case> cases = {
        {15.625 * noise, 15.625, 15.63, true},
        {-15.625 * noise, -15.625, -15.63, true},
        {15.62501, 15.625, 15.63, false},        // 6.4e-7 of itself off the tie
        {9.7949999, 9.795, 9.79, false},         // below the tie, which reads 9.80
        {12345678.12, 12345678.123, 12345678.12, true},  // clear of a tie: rounds to its digits
        {12345678.12, 12345678.1249, 12345678.12, true},
        {12345678.12, 12345678.126, 12345678.12, false},
    };
    for (const Case& c : cases) EXPECT_EQ(solves_to({{1.0}}, {c.got}, {c.exact}, {c.printed}, {0.005}), c.holds) << c.exact;

    // The same rule when values are substituted: 4.0000003 + 11.625001
    // written with five figures or more up to seven reads 4.0000 + 11.625.
    const std::vector<double> x{4.0 * noise, 11.625 * noise};
    const auto written = [&](int digits) {
        return std::vector<double>{read_back(coef(x[0], 2, digits)).value, read_back(coef(x[1], 2, digits)).value};
    };
    EXPECT_EQ(substitution_digits({{1.0, 1.0}}, {0.0}, written, {15.63}, {0.005}, 5), 5);
}

}  // namespace
