#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "post/polynomial.hpp"

namespace {

using post::polynomial::Piecewise;
using post::polynomial::Point;
using post::polynomial::Poly;
using post::polynomial::Side;
using Reals = std::vector<double>;

// A field on [0, 5] that is 3 just left of the break at 2 and −7 just right
// of it, strictly between elsewhere: 1.5x on [0, 2), then the straight line
// from −7 at 2 to 2 at 5.
Piecewise step_field() {
    return Piecewise({0.0, 2.0, 5.0}, {Poly::of(0, 1.5), Poly::of(-13, 3)});
}

// ------------------------------------------------------------ construction

TEST(PiecewiseConstruction, ZeroField) {
    const Piecewise z = Piecewise::zero(5);
    EXPECT_EQ(z.breaks(), (Reals{0.0, 5.0}));
    ASSERT_EQ(z.pieces().size(), 1u);
    EXPECT_EQ(z.pieces()[0], Poly::of());
    EXPECT_EQ(z.L(), 5.0);
    for (double x : {-1.0, 0.0, 2.5, 5.0, 8.0}) EXPECT_EQ(z(x), 0.0);
}

TEST(PiecewiseConstruction, FromBreaksCleaning) {
    struct Case {
        const char* name;
        Reals given;
        double L;
        Reals expected;
    };
    const Case cases[] = {
        {"near duplicate merged, beyond L dropped", {2.0, 2.0000000001, 5.0, 9.0}, 6.0, {0.0, 2.0, 5.0, 6.0}},
        {"close below L absorbed by L", {6.0 - 5e-10}, 6.0, {0.0, 6.0}},
        {"empty collection", {}, 6.0, {0.0, 6.0}},
        {"zero length", {}, 0.0, {0.0}},
        {"unsorted with repeats", {4.0, 1.0, 4.0, 3.0, 1.0}, 5.0, {0.0, 1.0, 3.0, 4.0, 5.0}},
        {"rounded to 12 decimals", {0.1 + 0.2}, 1.0, {0.0, 0.3, 1.0}},
        {"within TOL outside kept then merged", {-1e-13, 5.0 + 1e-13}, 5.0, {0.0, 5.0}},
        {"beyond TOL outside dropped", {-2e-12, -1.0, 7.0}, 5.0, {0.0, 5.0}},
        {"just above 0 absorbed by 0", {5e-10}, 1.0, {0.0, 1.0}},
        {"gap is 1e-9 on short members", {0.5, 0.5 + 2e-9}, 0.8, {0.0, 0.5, 0.500000002, 0.8}},
        // gap 1e-8 with L = 10: a run of values 6e-9 apart is measured
        // against the last kept value, so every second one survives.
        {"run measured against last kept", {1.0, 1.000000006, 1.000000012, 1.000000018}, 10.0, {0.0, 1.0, 1.000000012, 10.0}},
        // Binary fractions of at most 12 places are their own 12-decimal
        // rounding; thirds and sevenths are not.
        {"binary fractions kept as they are", {3.5, 0.25, 1.0 / 1024.0, 2.0 + 1.0 / 4096.0}, 6.0,
         {0.0, 1.0 / 1024.0, 0.25, 2.0 + 1.0 / 4096.0, 3.5, 6.0}},
        {"thirds and sevenths rounded", {1.0 / 3.0, 2.0 / 3.0, 4.0 / 7.0}, 1.0,
         {0.0, 0.333333333333, 0.571428571429, 0.666666666667, 1.0}},
        {"a binary fraction of 13 places is rounded, ties to even", {1.0 / 8192.0}, 1.0, {0.0, 0.000122070312, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Piecewise::from_breaks(c.given, c.L), c.expected);
    }
}

TEST(PiecewiseConstruction, FromBreaksEndsAtUnroundedL) {
    const double L = 0.1 + 0.2;  // 0.30000000000000004, not a 12-decimal value
    const Reals b = Piecewise::from_breaks({0.1}, L);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1], 0.1);
    EXPECT_EQ(b.back(), L);
    EXPECT_NE(b.back(), 0.3);
}

// ------------------------------------------------------- index and values

TEST(PiecewiseEvaluation, PieceIndexAtBreaksAndOutside) {
    const Piecewise f({0.0, 2.0, 5.0}, {Poly::of(1), Poly::of(2)});
    struct Case {
        double x;
        Side side;
        std::size_t expected;
    };
    const Case cases[] = {
        {2.0, Side::Left, 0},  {2.0 + 1e-13, Side::Left, 0},  {2.0 - 1e-13, Side::Left, 0},
        {2.0, Side::Right, 1}, {2.0 + 1e-13, Side::Right, 1}, {2.0 - 1e-13, Side::Right, 1},
        {1.0, Side::Left, 0},  {1.0, Side::Right, 0},         {3.0, Side::Left, 1},
        {0.0, Side::Left, 0},  {0.0, Side::Right, 0},         {5.0, Side::Left, 1},
        {5.0, Side::Right, 1}, {-1.0, Side::Right, 0},        {7.0, Side::Left, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.index(c.x, c.side), c.expected) << "x = " << c.x << (c.side == Side::Left ? " left" : " right");
    }
    EXPECT_EQ(post::polynomial::side_from_text("left"), Side::Left);
    EXPECT_EQ(post::polynomial::side_from_text("right"), Side::Right);
    EXPECT_EQ(post::polynomial::side_from_text("Left"), Side::Right);
}

TEST(PiecewiseEvaluation, IndexToleranceScalesWithLength) {
    // On a 1000 m member a point 1e-10 from a break counts as on it.
    const Piecewise f({0.0, 400.0, 1000.0}, {Poly::of(1), Poly::of(2)});
    EXPECT_EQ(f.index(400.0 - 1e-10, Side::Right), 1u);
    EXPECT_EQ(f.index(400.0 + 1e-10, Side::Left), 0u);
    EXPECT_EQ(f.index(400.0 - 1e-8, Side::Right), 0u);
}

TEST(PiecewiseEvaluation, ValuesFromEitherSideAndOutsideTheMember) {
    const Piecewise f({0.0, 2.0, 5.0}, {Poly::of(0, 1), Poly::of(10, -1)});
    EXPECT_EQ(f(1.0), 1.0);
    EXPECT_EQ(f(2.0), 8.0);
    EXPECT_EQ(f(2.0, Side::Left), 2.0);
    EXPECT_EQ(f(5.0), 5.0);
    // Outside [0, L] the end pieces are extended.
    EXPECT_EQ(f(-1.0), -1.0);
    EXPECT_EQ(f(7.0), 3.0);
}

TEST(PiecewiseEvaluation, JumpAtBreaks) {
    const Piecewise f = step_field();
    EXPECT_EQ(f(2.0, Side::Left), 3.0);
    EXPECT_EQ(f(2.0, Side::Right), -7.0);
    EXPECT_EQ(f.jump_at(2.0), -10.0);
    // Within the break tolerance the two pieces are still compared.
    EXPECT_NEAR(f.jump_at(2.0 + 1e-13), -10.0, 1e-12);
    EXPECT_EQ(f.jump_at(0.0), 0.0);
    EXPECT_EQ(f.jump_at(5.0), 0.0);
    EXPECT_EQ(f.jump_at(3.0), 0.0);
}

TEST(PiecewiseEvaluation, FieldWithoutPiecesCannotBeEvaluated) {
    const Piecewise empty({0.0, 5.0}, {});
    EXPECT_EQ(empty.index(1.0), 0u);
    EXPECT_THROW(empty(1.0), core::IndexError);
    EXPECT_EQ(empty.max_abs(), 0.0);
    EXPECT_EQ(empty.integrate(), 0.0);
    EXPECT_EQ(empty.zeros(), Reals{});
    EXPECT_TRUE(empty.derivative().pieces().empty());
    EXPECT_THROW(empty + Piecewise::zero(5), core::IndexError);
}

// ---------------------------------------------------------------- refine

TEST(PiecewiseRefine, BreakListsAndPieces) {
    const Poly p = Poly::of(1, 2, 3);
    const Piecewise one({0.0, 5.0}, {p});
    const Piecewise r = one.refine({2.0, 3.0, 2.0000000001, 7.0, -1.0});
    EXPECT_EQ(r.breaks(), (Reals{0.0, 2.0, 3.0, 5.0}));
    EXPECT_EQ(r.pieces(), (std::vector<Poly>{p, p, p}));

    const Piecewise f({0.0, 2.0, 5.0}, {Poly::of(1), Poly::of(0, 1)});
    EXPECT_EQ(f.refine({}), f);
    const Piecewise g = f.refine({1.999999999});
    EXPECT_EQ(g.breaks(), (Reals{0.0, 1.999999999, 5.0}));
    EXPECT_EQ(g.pieces(), (std::vector<Poly>{Poly::of(1), Poly::of(0, 1)}));
}

TEST(PiecewiseRefine, SameValuesAwayFromBreaks) {
    const Piecewise f({0.0, 1.5, 4.0}, {Poly::of(2, -1, 0.5), Poly::of(-3, 0, 0, 1)});
    const Piecewise r = f.refine({0.7, 2.2, 3.1, 3.9});
    EXPECT_EQ(r.breaks().size(), 7u);
    for (double x : {0.3, 1.0, 1.6, 2.5, 3.5, 3.95}) EXPECT_EQ(r(x), f(x)) << x;
}

// ------------------------------------------------------------ arithmetic

TEST(PiecewiseArithmetic, SumUsesPiecesAtMidpoints) {
    const Poly f0 = Poly::of(1, 1), f1 = Poly::of(0, 0, 1), g0 = Poly::of(-2), g1 = Poly::of(5, -1);
    const Piecewise f({0.0, 2.0, 5.0}, {f0, f1});
    const Piecewise g({0.0, 3.0, 5.0}, {g0, g1});
    const Piecewise s = f + g;
    EXPECT_EQ(s.breaks(), (Reals{0.0, 2.0, 3.0, 5.0}));
    EXPECT_EQ(s.pieces(), (std::vector<Poly>{f0 + g0, f1 + g0, f1 + g1}));
    const Piecewise d = f - g;
    EXPECT_EQ(d.pieces(), (std::vector<Poly>{f0 - g0, f1 - g0, f1 - g1}));
    const Piecewise m = f * g;
    EXPECT_EQ(m.pieces(), (std::vector<Poly>{f0 * g0, f1 * g0, f1 * g1}));
    for (double x : {0.5, 2.5, 4.0}) {
        EXPECT_DOUBLE_EQ(s(x), f(x) + g(x));
        EXPECT_DOUBLE_EQ(m(x), f(x) * g(x));
    }
}

TEST(PiecewiseArithmetic, DifferenceWithItselfIsZero) {
    const Piecewise f({0.0, 2.0, 5.0}, {Poly::of(1.1, 2.3), Poly::of(0.7, 0, -0.9)});
    const Piecewise d = f - f;
    EXPECT_EQ(d.breaks(), f.breaks());
    EXPECT_EQ(d.pieces(), (std::vector<Poly>{Poly::of(), Poly::of()}));
}

TEST(PiecewiseArithmetic, ResultLivesOnLeftOperandsDomain) {
    const Piecewise f({0.0, 6.0}, {Poly::of(1)});
    const Piecewise g({0.0, 2.0, 4.0}, {Poly::of(0, 1), Poly::of(10)});
    const Piecewise fg = f + g;
    EXPECT_EQ(fg.breaks(), (Reals{0.0, 2.0, 4.0, 6.0}));
    EXPECT_EQ(fg(5.0), 11.0);  // g's last piece continues beyond 4
    const Piecewise gf = g + f;
    EXPECT_EQ(gf.breaks(), (Reals{0.0, 2.0, 4.0}));
    EXPECT_EQ(gf.L(), 4.0);
}

TEST(PiecewiseArithmetic, ScalarProduct) {
    const Piecewise a({0.0, 2.0, 5.0}, {Poly::of(1, 2), Poly::of(-4, 0, 1)});
    const Piecewise three = 3.0 * a;
    EXPECT_EQ(three, a * 3.0);
    EXPECT_EQ(three, a.scale(3.0));
    EXPECT_EQ(three.breaks(), a.breaks());
    EXPECT_EQ(three.pieces()[1], Poly::of(-12, 0, 3));
    const Piecewise none = a * 0.0;
    EXPECT_EQ(none.breaks(), a.breaks());
    EXPECT_EQ(none.pieces(), (std::vector<Poly>{Poly::of(), Poly::of()}));
}

// -------------------------------------------------------------- calculus

TEST(PiecewiseCalculus, IntegrateOverPartsOfTheMember) {
    const Piecewise two({0.0, 5.0}, {Poly::of(2)});
    const Piecewise ramp({0.0, 2.0, 5.0}, {Poly::of(0, 1), Poly::of(2)});
    struct Case {
        const char* name;
        const Piecewise& f;
        double a;
        std::optional<double> b;
        double expected;
    };
    const Case cases[] = {
        {"whole member", two, 0.0, std::nullopt, 10.0},
        {"inner range", two, 1.0, 3.0, 4.0},
        {"from a to L", two, 4.5, std::nullopt, 1.0},
        {"reversed limits", two, 3.0, 1.0, 0.0},
        {"beyond the member", two, -2.0, 10.0, 10.0},
        {"equal limits", two, 2.0, 2.0, 0.0},
        {"across a break", ramp, 1.0, 3.0, 3.5},
        {"whole two-piece field", ramp, 0.0, std::nullopt, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.f.integrate(c.a, c.b), c.expected);
    }
}

TEST(PiecewiseCalculus, IntegralOfSimpleSpanMoment) {
    // M = w·x·(L − x)/2 under a uniform load: ∫0^L M dx = w·L³/12, and
    // ∫0^L M² dx = w²·L⁵/120.
    const double w = 2.0, L = 6.0;
    const Piecewise M({0.0, L}, {Poly::of(0.0, w * L / 2.0, -w / 2.0)});
    EXPECT_NEAR(M.integrate(), w * L * L * L / 12.0, 1e-12);
    EXPECT_NEAR((M * M).integrate(), w * w * std::pow(L, 5) / 120.0, 1e-9);
    // Half the span by symmetry.
    EXPECT_NEAR(M.integrate(0.0, L / 2.0), w * L * L * L / 24.0, 1e-12);
}

TEST(PiecewiseCalculus, DerivativeKeepsBreaksAndIgnoresJumps) {
    const Piecewise f = step_field();
    const Piecewise d = f.derivative();
    EXPECT_EQ(d.breaks(), f.breaks());
    EXPECT_EQ(d(1.0), 1.5);
    EXPECT_EQ(d(3.0), 3.0);
    EXPECT_EQ(d.jump_at(2.0), 1.5);
}

TEST(PiecewiseCalculus, CumulativeRunningIntegral) {
    // The zero field with a start value is that constant.
    const Piecewise c5 = Piecewise({0.0, 3.0}, {Poly::of()}).cumulative(5.0);
    EXPECT_EQ(c5.pieces(), std::vector<Poly>{Poly::of(5)});
    // A unit constant integrates to the ramp x.
    const Piecewise ramp = Piecewise({0.0, 4.0}, {Poly::of(1)}).cumulative();
    EXPECT_EQ(ramp.pieces()[0].c(), (std::vector<double>{0.0, 1.0}));
    // 2 on [0, 1) and −1 on [1, 3]: 2x, then 3 − x; continuous at 1.
    const Piecewise f({0.0, 1.0, 3.0}, {Poly::of(2), Poly::of(-1)});
    const Piecewise F = f.cumulative();
    EXPECT_EQ(F.breaks(), f.breaks());
    EXPECT_EQ(F.pieces(), (std::vector<Poly>{Poly::of(0, 2), Poly::of(3, -1)}));
    EXPECT_EQ(F(1.0, Side::Left), 2.0);
    EXPECT_EQ(F(1.0, Side::Right), 2.0);
    EXPECT_EQ(F(3.0), 0.0);
}

TEST(PiecewiseCalculus, CumulativePiecesAreTheIntegralPlusAConstant) {
    // Each piece is P + (c − P(x0)) with P the piece's integral, term by
    // term: a coefficient −0.0 of P plus the constant's missing 0.0 is +0.0,
    // and a top term that vanishes is trimmed as by the sum.
    const Piecewise f({0.0, 2.0, 3.0}, {Poly(std::vector<double>{1.5, -0.0, 2.0}),
                                        Poly(std::vector<double>{-0.0, 0.0, 0.0})});
    const Piecewise F = f.cumulative(1.25);
    ASSERT_EQ(F.pieces().size(), 2u);
    const std::vector<double>& first = F.pieces()[0].c();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], 1.25);
    EXPECT_EQ(first[1], 1.5);
    EXPECT_EQ(first[2], 0.0);
    EXPECT_FALSE(std::signbit(first[2]));
    EXPECT_EQ(first[3], 2.0 / 3.0);
    // F(2) = 1.25 + 1.5·2 + (2/3)·8; the second piece is that constant.
    const double at2 = (((2.0 / 3.0) * 2.0 + -0.0) * 2.0 + 1.5) * 2.0 + 0.0;
    EXPECT_EQ(F.pieces()[1].c(), (std::vector<double>{1.25 + (at2 - 0.0)}));
    EXPECT_FALSE(std::signbit(F.pieces()[1].c()[0]));
}

TEST(PiecewiseCalculus, CumulativeKeepsAFirstBreakOtherThanZero) {
    const Piecewise f({1.0, 2.5, 4.0}, {Poly::of(3), Poly::of(0, 1)});
    const Piecewise F = f.cumulative(-2.0);
    EXPECT_EQ(F.breaks(), f.breaks());
    EXPECT_DOUBLE_EQ(F(1.0), -2.0);
    // −2 + 3·1.5 + (4² − 2.5²)/2 = 2.5 + 4.875
    EXPECT_DOUBLE_EQ(F(4.0), 7.375);
    EXPECT_DOUBLE_EQ(F(2.5, Side::Left), F(2.5, Side::Right));
}

TEST(PiecewiseCalculus, ShearAndMomentOfSimpleSpans) {
    // Uniform load w on span L: V(0) = wL/2, M(L/2) = wL²/8, M(L) = 0.
    const double w = 3.0, L = 8.0;
    const Piecewise q({0.0, L}, {Poly::of(-w)});
    const Piecewise V = q.cumulative(w * L / 2.0);
    const Piecewise M = V.cumulative();
    EXPECT_DOUBLE_EQ(M(L / 2.0), w * L * L / 8.0);
    EXPECT_NEAR(M(L), 0.0, 1e-12);
    // Central point load P: V = ±P/2, M(L/2) = PL/4 with no kink in value.
    const double P = 10.0;
    const Piecewise Vp({0.0, L / 2.0, L}, {Poly::of(P / 2.0), Poly::of(-P / 2.0)});
    const Piecewise Mp = Vp.cumulative();
    EXPECT_DOUBLE_EQ(Mp(L / 2.0, Side::Left), P * L / 4.0);
    EXPECT_DOUBLE_EQ(Mp(L / 2.0, Side::Right), P * L / 4.0);
    EXPECT_NEAR(Mp(L), 0.0, 1e-12);
}

// --------------------------------------------------------------- samples

TEST(PiecewiseSamples, StationsPerPiece) {
    // Straight piece: its two ends whatever per_piece is.
    for (int n : {40, 5, 1, 0, -3}) {
        const auto s = Piecewise({0.0, 2.0}, {Poly::of(1, 3)}).samples(n);
        EXPECT_EQ(s, (std::vector<Point>{{0.0, 1.0}, {2.0, 7.0}})) << n;
    }
    // Parabola with per_piece 5: stations 0, 1, 2, 3, 4.
    const auto p5 = Piecewise({0.0, 4.0}, {Poly::of(0, 0, 1)}).samples(5);
    EXPECT_EQ(p5, (std::vector<Point>{{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}}));
    // Curved piece with per_piece 1 or 0: its two ends.
    for (int n : {1, 0}) EXPECT_EQ(Piecewise({0.0, 4.0}, {Poly::of(0, 0, 1)}).samples(n).size(), 2u);
    // Two constants: both sides of the break.
    const auto ab = Piecewise({0.0, 2.0, 5.0}, {Poly::of(4), Poly::of(-1)}).samples();
    EXPECT_EQ(ab, (std::vector<Point>{{0, 4}, {2, 4}, {2, -1}, {5, -1}}));
}

TEST(PiecewiseSamples, DefaultCountAndContinuousBreak) {
    const Piecewise f({0.0, 1.0, 3.0}, {Poly::of(0, 1), Poly::of(-1, 3, -1)});
    const auto s = f.samples();
    ASSERT_EQ(s.size(), 2u + 40u);
    EXPECT_EQ(s[1], (Point{1.0, 1.0}));
    EXPECT_EQ(s[2], (Point{1.0, 1.0}));  // the break twice, same value
    EXPECT_EQ(s.back().first, 3.0);
    EXPECT_EQ(s.back().second, f(3.0));
}

// ------------------------------------------------------ magnitudes, zeros

TEST(PiecewiseExtremes, MaxAbs) {
    EXPECT_EQ(Piecewise::zero(4).max_abs(), 0.0);
    EXPECT_EQ(Piecewise({0.0, 5.0}, {Poly::of(0, 5, -1)}).max_abs(), 6.25);
    // Linear from −8 to 3 over [0, 11].
    EXPECT_EQ(Piecewise({0.0, 11.0}, {Poly::of(-8, 1)}).max_abs(), 8.0);
    // Both sides of a jump count.
    EXPECT_EQ(step_field().max_abs(), 7.0);
}

TEST(PiecewiseExtremes, ZerosOfShearAndMoment) {
    const double L = 6.0, P = 10.0, w = 2.0;
    struct Case {
        const char* name;
        Piecewise f;
        Reals expected;
    };
    const Case cases[] = {
        {"zero field", Piecewise::zero(L), {}},
        {"no pieces", Piecewise({0.0, L}, {}), {}},
        {"shear, central point load", Piecewise({0.0, 3.0, L}, {Poly::of(P / 2), Poly::of(-P / 2)}), {3.0}},
        {"shear, uniform load", Piecewise({0.0, L}, {Poly::of(w * L / 2, -w)}), {3.0}},
        {"moment of a simple span", Piecewise({0.0, L}, {Poly::of(0.0, w * L / 2, -w / 2)}), {}},
        {"jump to exactly zero", Piecewise({0.0, 2.0, L}, {Poly::of(4), Poly::of()}), {}},
        {"jump from negative to positive", Piecewise({0.0, 2.0, L}, {Poly::of(-1), Poly::of(2)}), {2.0}},
        // Hinge at 2: M = 3(x − 2) on both sides; both pieces find the root.
        {"hinge found once", Piecewise({0.0, 2.0, L}, {Poly::of(-6, 3), Poly::of(-6, 3)}), {2.0}},
        // M = −2 + x on [0, 4]: contraflexure at 2; root at 1/3 rounded to 10.
        {"contraflexure", Piecewise({0.0, 4.0}, {Poly::of(-2, 1)}), {2.0}},
        {"rounded to ten decimals", Piecewise({0.0, 1.0}, {Poly::of(-1, 3)}), {0.3333333333}},
        {"two roots in a piece", Piecewise({0.0, 4.0}, {Poly::of(3, -4, 1)}), {1.0, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.f.zeros(), c.expected);
    }
}

TEST(PiecewiseExtremes, NegligibleFieldAndNegligiblePieces) {
    // A field whose largest magnitude is at or below 1e-12 has no zeros.
    EXPECT_EQ(Piecewise({0.0, 4.0}, {Poly::of(-1e-12, 1e-12)}).zeros(), Reals{});
    // A piece negligible beside the field is skipped, even if it crosses zero.
    const Piecewise f({0.0, 2.0, 4.0}, {Poly::of(1e6), Poly::of(-3e-7, 1e-7)});
    EXPECT_EQ(f.zeros(), Reals{});
}

TEST(PiecewiseExtremes, ExtremaCandidatesInOrder) {
    const double c = 4.0, L = 5.0;
    EXPECT_EQ(Piecewise({0.0, L}, {Poly::of(c)}).extrema(),
              (std::vector<Point>{{0, c}, {0, c}, {L, c}, {L, c}}));
    // x·(L − x)/2 with L = 6: the four end pairs, then (L/2, L²/8).
    const double L6 = 6.0;
    const auto e = Piecewise({0.0, L6}, {Poly::of(0.0, L6 / 2, -0.5)}).extrema();
    EXPECT_EQ(e, (std::vector<Point>{{0, 0}, {0, 0}, {L6, 0}, {L6, 0}, {L6 / 2, L6 * L6 / 8}}));
    // A stationary point on a break adds no interior candidate.
    const Piecewise v({0.0, 2.0, 4.0}, {Poly::of(0, 4, -1), Poly::of(0, 4, -1)});
    EXPECT_EQ(v.extrema().size(), 6u);
}

TEST(PiecewiseExtremes, MaxAndMin) {
    // Uniform load w on a simple span: greatest moment w·L²/8 at L/2.
    const double w = 3.0, L = 7.0;
    const Piecewise M({0.0, L}, {Poly::of(0.0, w * L / 2, -w / 2)});
    const Point top = M.max();
    EXPECT_EQ(top.first, L / 2);
    EXPECT_DOUBLE_EQ(top.second, w * L * L / 8);
    EXPECT_EQ(M.min(), (Point{0.0, 0.0}));

    const Piecewise p({0.0, 5.0}, {Poly::of(0, 5, -1)});
    EXPECT_EQ(p.max(), (Point{2.5, 6.25}));
    EXPECT_EQ(p.min(), (Point{0.0, 0.0}));

    // Constant: the first candidate for both.
    const Piecewise k({0.0, 5.0}, {Poly::of(4)});
    EXPECT_EQ(k.max(), (Point{0.0, 4.0}));
    EXPECT_EQ(k.min(), (Point{0.0, 4.0}));

    // Jump from 3 to −7 at 2.
    const Piecewise s = step_field();
    EXPECT_EQ(s.max(), (Point{2.0, 3.0}));
    EXPECT_EQ(s.min(), (Point{2.0, -7.0}));

    // Cantilever moment −P·(L − x): least −PL at the support.
    const Piecewise c({0.0, 3.0}, {Poly::of(-6, 2)});
    EXPECT_EQ(c.min(), (Point{0.0, -6.0}));
    EXPECT_EQ(c.max(), (Point{3.0, 0.0}));
}

TEST(PiecewiseExtremes, MaxAndMinNeedBreaks) {
    const Piecewise none({}, {});
    EXPECT_THROW(none.max(), core::ValueError);
    EXPECT_THROW(none.min(), core::ValueError);
}

}  // namespace
