#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "post/polynomial.hpp"

namespace {

using post::polynomial::Poly;
using Coeffs = std::vector<double>;

// ------------------------------------------------------------ construction

TEST(PolyConstruction, OfTrimsOnlyExactTopZerosAndTinyValues) {
    struct Case {
        const char* name;
        Poly p;
        Coeffs expected;
        int degree;
    };
    const Case cases[] = {
        {"no argument", Poly::of(), {0.0}, 0},
        {"all zeros", Poly::of(0, 0, 0), {0.0}, 0},
        {"zeros below the top stay", Poly::of(0, 0, 1), {0.0, 0.0, 1.0}, 2},
        {"tiny but normal top stays", Poly::of(1, 1e-20), {1.0, 1e-20}, 1},
        {"below 1e-300 dropped", Poly::of(1, 1e-301), {1.0}, 0},
        {"integers become reals", Poly::of(2, 3), {2.0, 3.0}, 1},
        {"from a vector", Poly::of(Coeffs{4.0, 0.0, 0.0}), {4.0}, 0},
        {"empty vector", Poly::of(Coeffs{}), {0.0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.c(), c.expected);
        EXPECT_EQ(c.p.degree(), c.degree);
    }
}

TEST(PolyConstruction, DefaultIsZeroAndDirectConstructionKeepsCoefficients) {
    EXPECT_EQ(Poly().c(), Coeffs{0.0});
    EXPECT_EQ(Poly(), Poly::of());
    // Built directly, the top zeros stay and count for the degree.
    const Poly raw(Coeffs{1.0, 0.0, 0.0});
    EXPECT_EQ(raw.c(), (Coeffs{1.0, 0.0, 0.0}));
    EXPECT_EQ(raw.degree(), 2);
    EXPECT_NE(raw, Poly::of(1.0));
    // An empty sequence is the zero polynomial, degree 0.
    const Poly empty{Coeffs{}};
    EXPECT_EQ(empty.degree(), 0);
    EXPECT_EQ(empty(3.0), 0.0);
    EXPECT_TRUE(empty.is_zero());
}

TEST(PolyConstruction, ShiftedPowerExpandsBinomially) {
    struct Case {
        const char* name;
        Poly p;
        Coeffs expected;
    };
    const Case cases[] = {
        // (x − 2)³ = x³ − 6x² + 12x − 8
        {"(x-2)^3", Poly::shifted_power(2, 3), {-8.0, 12.0, -6.0, 1.0}},
        {"3x^2", Poly::shifted_power(0, 2, 3), {0.0, 0.0, 3.0}},
        {"n = 0 is the constant k", Poly::shifted_power(2, 0, 5), {5.0}},
        {"n = 0 at a = 0", Poly::shifted_power(0, 0, 5), {5.0}},
        {"negative n is zero", Poly::shifted_power(2, -1, 5), {0.0}},
        {"k = 0 is zero", Poly::shifted_power(2, 3, 0.0), {0.0}},
        // 2(x + 1)⁴ = 2 + 8x + 12x² + 8x³ + 2x⁴
        {"2(x+1)^4", Poly::shifted_power(-1, 4, 2.0), {2.0, 8.0, 12.0, 8.0, 2.0}},
        // (x − 1.5)² = x² − 3x + 2.25
        {"(x-1.5)^2", Poly::shifted_power(1.5, 2), {2.25, -3.0, 1.0}},
        // −4(x − 0.5) = 2 − 4x
        {"-4(x-0.5)", Poly::shifted_power(0.5, 1, -4.0), {2.0, -4.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.c(), c.expected);
    }
}

TEST(PolyConstruction, ShiftedPowerUsesExactBinomials) {
    // C(20, 10) = 184756 must be exact: (x − 1)^20 has middle coefficient
    // C(20, 10) and the coefficients alternate in sign.
    const Poly p = Poly::shifted_power(1.0, 20);
    ASSERT_EQ(p.c().size(), 21u);
    EXPECT_EQ(p.c()[10], 184756.0);
    EXPECT_EQ(p.c()[9], -167960.0);
    EXPECT_EQ(p.c()[0], 1.0);
    EXPECT_EQ(p.c()[20], 1.0);
    // C(60, 30) = 118264581564861424 (exact in integers, then rounded once).
    const Poly q = Poly::shifted_power(1.0, 60);
    EXPECT_EQ(q.c()[30], 118264581564861424.0);
    // Beyond the range of exact integers the coefficients stay close:
    // C(70, 35) = 112186277816662845432, with the sign of (−1)^35.
    const Poly r = Poly::shifted_power(1.0, 70);
    ASSERT_EQ(r.c().size(), 71u);
    EXPECT_NEAR(r.c()[35] / -112186277816662845432.0, 1.0, 1e-14);
    EXPECT_EQ(r.c()[69], -70.0);
}

// ---------------------------------------------------------------- evaluation

TEST(PolyEvaluation, HornerValues) {
    struct Case {
        Poly p;
        double x;
        double expected;
    };
    const Case cases[] = {
        {Poly::of(1, 2, 3), 2.0, 17.0},
        {Poly::of(1, 2, 3), -1.0, 2.0},
        {Poly::of(), 123.5, 0.0},
        {Poly::of(), -1e300, 0.0},
        {Poly::of(-8, 12, -6, 1), 5.0, 27.0},  // (5 − 2)³
        {Poly::of(4), 1e9, 4.0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.p(c.x), c.expected) << "x = " << c.x;
}

TEST(PolyEvaluation, HornerOrderOfOperations) {
    // p = 1 + 1e16·x − 1e16·x² at x = 1: Horner gives ((−1e16)·1 + 1e16)·1 + 1
    // = 1 exactly, a power sum in ascending order gives (1 + 1e16) − 1e16 = 0.
    const Poly p = Poly::of(1.0, 1e16, -1e16);
    EXPECT_EQ(p(1.0), 1.0);
}

// ---------------------------------------------------------------- arithmetic

TEST(PolyArithmetic, Operators) {
    struct Case {
        const char* name;
        Poly result;
        Coeffs expected;
    };
    const Case cases[] = {
        {"sum of different lengths", Poly::of(1, 2) + Poly::of(0, 0, 3), {1.0, 2.0, 3.0}},
        {"sum cancels the top", Poly::of(1, 2, 3) + Poly::of(0, 0, -3), {1.0, 2.0}},
        {"p - p", Poly::of(1, 2, 3) - Poly::of(1, 2, 3), {0.0}},
        {"difference", Poly::of(5, 1) - Poly::of(2, 0, 1), {3.0, 1.0, -1.0}},
        {"(1 + x)(x - 1)", Poly::of(1, 1) * Poly::of(-1, 1), {-1.0, 0.0, 1.0}},
        {"(x-1)(x-2)(x-3)", Poly::of(-1, 1) * Poly::of(-2, 1) * Poly::of(-3, 1), {-6.0, 11.0, -6.0, 1.0}},
        {"(1 + x)^2 squared", (Poly::of(1, 1) * Poly::of(1, 1)) * (Poly::of(1, 1) * Poly::of(1, 1)),
         {1.0, 4.0, 6.0, 4.0, 1.0}},
        {"times zero polynomial", Poly::of(1, 2) * Poly::of(), {0.0}},
        {"scalar on the left", 2.0 * Poly::of(1, 2), {2.0, 4.0}},
        {"scalar on the right", Poly::of(1, 2) * 2.0, {2.0, 4.0}},
        {"times 0", Poly::of(1, 2) * 0.0, {0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.c(), c.expected);
    }
}

TEST(PolyArithmetic, NegationKeepsLengthAndOperandsStay) {
    const Poly raw(Coeffs{1.0, -2.0, 0.0});
    const Poly neg = -raw;
    EXPECT_EQ(neg.c(), (Coeffs{-1.0, 2.0, -0.0}));
    EXPECT_EQ(neg.degree(), 2);
    EXPECT_EQ(raw.c(), (Coeffs{1.0, -2.0, 0.0}));
}

TEST(PolyArithmetic, ProductMatchesValuesOfFactors) {
    // The product of two polynomials equals the product of their values.
    const Poly p = Poly::shifted_power(1.5, 3, 2.0);
    const Poly q = Poly::of(-4.0, 0.5, 0.25);
    const Poly pq = p * q;
    EXPECT_EQ(pq.degree(), 5);
    for (double x : {-2.0, 0.0, 0.75, 3.0}) EXPECT_NEAR(pq(x), p(x) * q(x), 1e-12 * (1.0 + std::fabs(p(x) * q(x))));
}

// ------------------------------------------------------- calculus and tests

TEST(PolyCalculus, IntegralAndDerivative) {
    struct Case {
        const char* name;
        Poly result;
        Coeffs expected;
    };
    const Case cases[] = {
        {"integral of 6 + 6x", Poly::of(6, 6).integral(), {0.0, 6.0, 3.0}},
        {"integral of zero", Poly::of(0).integral(), {0.0}},
        {"integral of 3x^2", Poly::of(0, 0, 3).integral(), {0.0, 0.0, 0.0, 1.0}},
        {"derivative of a constant", Poly::of(3).derivative(), {0.0}},
        {"derivative of 1 + 2x + 3x^2", Poly::of(1, 2, 3).derivative(), {2.0, 6.0}},
        {"derivative of (x-2)^3", Poly::shifted_power(2, 3).derivative(), {12.0, -12.0, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.c(), c.expected);
    }
}

TEST(PolyCalculus, IntegralIsZeroAtStartAndGivesDefiniteIntegral) {
    // ∫0^3 (x² − 2x + 1) dx = 9 − 9 + 3 = 3.
    const Poly P = Poly::of(1, -2, 1).integral();
    EXPECT_EQ(P(0.0), 0.0);
    EXPECT_DOUBLE_EQ(P(3.0) - P(0.0), 3.0);
    // The derivative undoes the integral.
    EXPECT_EQ(P.derivative(), Poly::of(1, -2, 1));
}

TEST(PolyCalculus, IsZeroAgainstScale) {
    struct Case {
        const char* name;
        Poly p;
        double scale;
        bool expected;
    };
    const Case cases[] = {
        {"tiny coefficients", Poly::of(1e-13, -5e-13), 1.0, true},
        {"equality counts as zero", Poly::of(1e-12), 1.0, true},
        {"above the tolerance", Poly::of(1e-11), 1.0, false},
        {"relative above scale 1", Poly::of(1e-11), 100.0, true},
        {"never below 1e-12", Poly::of(5e-13), 0.001, true},
        {"negative scale", Poly::of(2e-12), -50.0, false},
        {"one large coefficient", Poly::of(0, 0, 1e-3), 1.0, false},
        {"zero polynomial", Poly::of(), 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.is_zero(c.scale), c.expected);
    }
}

// ---------------------------------------------------------------- roots

TEST(PolyRoots, ExactRootsOfFactoredPolynomials) {
    const Poly cubic = Poly::of(-1, 1) * Poly::of(-2, 1) * Poly::of(-3, 1);  // (x−1)(x−2)(x−3)
    const Poly quartic = Poly::of(4, 0, -5, 0, 1);                           // (x²−1)(x²−4)
    const Poly quintic = Poly::of(1, 0, 1) * cubic;                          // (x²+1)(x−1)(x−2)(x−3)
    struct Case {
        const char* name;
        Poly p;
        double a;
        double b;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"zero polynomial", Poly::of(), -10, 10, {}},
        {"nonzero constant", Poly::of(3), -10, 10, {}},
        {"all coefficients negligible", Poly::of(1e-15, 1e-16, 1e-15), -10, 10, {}},
        {"linear", Poly::of(3, -2), 0, 5, {1.5}},
        {"tiny top coefficient ignored", Poly::of(1, 2, 1e-20), -1, 1, {-0.5}},
        {"x^2 - 1 on [0, 2]", Poly::of(-1, 0, 1), 0, 2, {1.0}},
        {"x^2 - 1 on [-1, 1]", Poly::of(-1, 0, 1), -1, 1, {-1.0, 1.0}},
        {"x^2 + 1 has no real root", Poly::of(1, 0, 1), -5, 5, {}},
        {"double root once", Poly::of(1, -2, 1), 0, 3, {1.0}},
        {"scaled quadratic", Poly::of(3.5, -7.5, 1) * 1000.0, 0, 10, {0.5, 7.0}},
        {"cubic", cubic, 0, 4, {1.0, 2.0, 3.0}},
        {"cubic, ends included", cubic, 1, 3, {1.0, 2.0, 3.0}},
        {"cubic, roots outside excluded", cubic, 1.5, 2.5, {2.0}},
        {"cubic, none inside", cubic, 3.5, 9, {}},
        {"x^3 - x", Poly::of(0, -1, 0, 1), -2, 2, {-1.0, 0.0, 1.0}},
        {"quartic", quartic, -3, 3, {-2.0, -1.0, 1.0, 2.0}},
        {"quintic with a complex pair", quintic, -10, 10, {1.0, 2.0, 3.0}},
        {"x^4 (zero roots only)", Poly::of(0, 0, 0, 0, 1), -1, 1, {0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p.roots_in(c.a, c.b), c.expected);
    }
}

TEST(PolyRoots, HigherDegreeFromKnownRoots) {
    // Polynomials multiplied out from known real roots (and a leading
    // factor); every root inside the interval is found, to round-off.
    struct Case {
        std::vector<double> roots;
        double lead;
        double a;
        double b;
    };
    const Case cases[] = {
        {{0.25, 1.75, 4.5}, -3.0, 0.0, 6.0},
        {{0.5, 1.5, 2.5, 3.5}, 0.02, 0.0, 4.0},
        {{-4.0, 0.1, 2.0, 7.5, 9.0}, 1e4, 0.0, 10.0},
        {{0.001, 0.3, 12.0, 250.0}, 1.0, 0.0, 300.0},
        {{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, 1.0, 0.5, 6.5},
    };
    for (const Case& c : cases) {
        Poly p = Poly::of(c.lead);
        for (double r : c.roots) p = p * Poly::of(-r, 1.0);
        std::vector<double> expected;
        for (double r : c.roots) {
            if (c.a <= r && r <= c.b) expected.push_back(r);
        }
        const std::vector<double> found = p.roots_in(c.a, c.b);
        ASSERT_EQ(found.size(), expected.size()) << "degree " << c.roots.size();
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i], expected[i], 1e-9 * std::max(1.0, expected[i])) << "degree " << c.roots.size();
        }
    }
}

TEST(PolyRoots, ZeroRootIsExactlyZero) {
    // x³ − x and x·(x − 0.3)(x + 0.7)·(x − 2): the root at the origin must
    // come out as 0, not as a round-off residue.
    for (const Poly& p : {Poly::of(0, -1, 0, 1), Poly::of(0, 1) * Poly::of(-0.3, 1) * Poly::of(0.7, 1) * Poly::of(-2, 1)}) {
        const std::vector<double> r = p.roots_in(-0.1, 0.1);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0], 0.0);
    }
}

TEST(PolyRoots, SlackAroundTheInterval) {
    // A root 1e-12 beyond b is admitted and reported at b; 1e-8 beyond is not.
    EXPECT_EQ(Poly::of(-(2.0 + 1e-12), 1).roots_in(0, 2), std::vector<double>{2.0});
    EXPECT_EQ(Poly::of(-(2.0 + 1e-8), 1).roots_in(0, 2), std::vector<double>{});
    // Below a as well, and the slack grows with the span.
    EXPECT_EQ(Poly::of(1e-12, 1).roots_in(0, 2), std::vector<double>{0.0});
    EXPECT_EQ(Poly::of(-(100.0 + 5e-8), 1).roots_in(0, 100), std::vector<double>{100.0});
    EXPECT_EQ(Poly::of(-(100.0 + 2e-7), 1).roots_in(0, 100), std::vector<double>{});
}

TEST(PolyRoots, RootsAreRoundedToTwelveDecimals) {
    // Root of 3x − 1 is 1/3: reported as 0.333333333333.
    const std::vector<double> r = Poly::of(-1, 3).roots_in(0, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], 0.333333333333);
}

TEST(PolyRoots, CubicWithDoubleRoot) {
    // (x − 1)²(x − 2): the double root may come back as two nearby values,
    // every reported root lies at 1 or at 2, and both are found.
    const Poly p = Poly::of(-1, 1) * Poly::of(-1, 1) * Poly::of(-2, 1);
    const std::vector<double> r = p.roots_in(0, 3);
    ASSERT_GE(r.size(), 2u);
    EXPECT_NEAR(r.front(), 1.0, 1e-7);
    EXPECT_EQ(r.back(), 2.0);
    for (double x : r) EXPECT_TRUE(std::fabs(x - 1.0) < 1e-7 || x == 2.0) << x;
}

TEST(PolyRoots, StationaryPointsOfDeflectionCurve) {
    // Simply supported beam, uniform load w, span L, EI = 1:
    // v(x) = −w·x·(L³ − 2L·x² + x³)/24; the slope vanishes at mid-span only.
    const double w = 2.0;
    const double L = 6.0;
    const Poly v = Poly::of(0.0, std::pow(L, 3), 0.0, -2.0 * L, 1.0) * (-w / 24.0);
    EXPECT_EQ(v.roots_in(0, L), (std::vector<double>{0.0, 6.0}));
    EXPECT_EQ(v.derivative().roots_in(0, L), std::vector<double>{3.0});
}

TEST(PolyRoots, NonFiniteCoefficientsOfHighDegreeFail) {
    const Poly p = Poly::of(1.0, std::nan(""), 0.0, 1.0);
    EXPECT_THROW(p.roots_in(-1, 1), core::ValueError);
}

}  // namespace
