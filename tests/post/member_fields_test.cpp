#include "post/member_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/structures.hpp"

namespace {

using post::member_fields::build_fields;
using post::member_fields::CriticalPoint;
using post::member_fields::EndForceMap;
using post::member_fields::FieldOptions;
using post::member_fields::MemberFields;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using post::polynomial::Side;
using solver::loads::CoupleLoad;
using solver::loads::LocalLoads;
using solver::loads::PointLoad;
using test_support::unloaded;

constexpr double kTol = 1e-9;

// A uniform transverse intensity q over [a, b] of a member of length L
// (breaks as the load builder makes them).
LocalLoads patch_load(double L, double a, double b, double q) {
    std::vector<double> br = Piecewise::from_breaks({0.0, L, a, b}, L);
    std::vector<Poly> pieces;
    for (std::size_t k = 0; k + 1 < br.size(); ++k) {
        const double m = (br[k] + br[k + 1]) / 2.0;
        pieces.push_back(a <= m && m <= b ? Poly::of(q) : Poly::of(0.0));
    }
    return LocalLoads{L, Piecewise(br, std::vector<Poly>(pieces.size(), Poly::of(0.0))),
                      Piecewise(br, pieces)};
}

EndForceMap ends(double N_i, double V_i, double M_i) {
    EndForceMap m;
    m["N_i"] = N_i;
    m["V_i"] = V_i;
    m["M_i"] = M_i;
    return m;
}

// ---------------------------------------------------------------------------
// Internal-force fields

TEST(MemberFields, UnloadedMemberCarriesEndActionsLinearly) {
    const MemberFields f = build_fields(unloaded(4.0), ends(10.0, 3.0, 2.0));
    ASSERT_EQ(f.M.pieces().size(), 1u);
    EXPECT_EQ(f.N.pieces()[0], Poly::of(-10.0));
    EXPECT_EQ(f.V.pieces()[0], Poly::of(3.0));
    EXPECT_EQ(f.M.pieces()[0], Poly::of(-2.0, 3.0));
    EXPECT_FALSE(f.theta.has_value());
    EXPECT_FALSE(f.v.has_value());
    EXPECT_FALSE(f.u.has_value());
    EXPECT_EQ(f.L, 4.0);
}

TEST(MemberFields, PointLoadStepsShearAtItsPosition) {
    // Simple span L = 6, P = 12 down at a = 2: R_i = P·b/L = 8.
    LocalLoads ll = unloaded(6.0);
    ll.points.push_back(PointLoad{2.0, 0.0, -12.0, 1});
    const MemberFields f = build_fields(ll, ends(0.0, 8.0, 0.0));
    ASSERT_EQ(f.V.breaks(), (std::vector<double>{0.0, 2.0, 6.0}));
    EXPECT_DOUBLE_EQ(f.V(1.0), 8.0);
    EXPECT_DOUBLE_EQ(f.V(2.0), -4.0);  // the step is already in at the load
    EXPECT_DOUBLE_EQ(f.V(2.0, Side::Left), 8.0);
    // M(a) = P·a·b/L = 12·2·4/6 = 16; zero at the far support.
    EXPECT_DOUBLE_EQ(f.M(2.0), 16.0);
    EXPECT_NEAR(f.M(6.0), 0.0, kTol);
    EXPECT_EQ(f.M.pieces()[1], Poly::of(24.0, -4.0));
}

TEST(MemberFields, CoupleDropsMomentByItsValue) {
    LocalLoads ll = unloaded(6.0);
    ll.couples.push_back(CoupleLoad{3.0, 6.0, 1});
    const MemberFields f = build_fields(ll, ends(0.0, 1.0, 0.0));
    EXPECT_DOUBLE_EQ(f.V(1.0), 1.0);
    EXPECT_DOUBLE_EQ(f.V(5.0), 1.0);
    EXPECT_DOUBLE_EQ(f.M(3.0, Side::Left), 3.0);
    EXPECT_DOUBLE_EQ(f.M(3.0), -3.0);
    EXPECT_DOUBLE_EQ(f.M.jump_at(3.0), -6.0);
    EXPECT_NEAR(f.M(6.0), 0.0, kTol);
}

TEST(MemberFields, UniformLoadOnSimpleSpanMatchesClosedForms) {
    // w = 2 kN/m down, L = 6: V = wL/2 − wx, M = wx(L − x)/2, Mmax = wL²/8.
    const double w = 2.0;
    const double L = 6.0;
    const MemberFields f = build_fields(patch_load(L, 0.0, L, -w), ends(0.0, w * L / 2.0, 0.0));
    for (double x : {0.0, 1.0, 2.5, 3.0, 4.75, 6.0}) {
        EXPECT_NEAR(f.V(x), w * L / 2.0 - w * x, kTol) << x;
        EXPECT_NEAR(f.M(x), w * x * (L - x) / 2.0, kTol) << x;
    }
    EXPECT_NEAR(f.M(3.0), w * L * L / 8.0, kTol);
}

TEST(MemberFields, PartialUniformLoadIsContinuousInMoment) {
    // w = 3 on [2, 4] of a 6 m simple span: R_i = 3, M(2) = M(4) = 6,
    // M(3) = 3·3 − 3·1²/2 = 7.5.
    const MemberFields f = build_fields(patch_load(6.0, 2.0, 4.0, -3.0), ends(0.0, 3.0, 0.0));
    ASSERT_EQ(f.M.breaks(), (std::vector<double>{0.0, 2.0, 4.0, 6.0}));
    EXPECT_NEAR(f.M(2.0, Side::Left), 6.0, kTol);
    EXPECT_NEAR(f.M(2.0, Side::Right), 6.0, kTol);
    EXPECT_NEAR(f.M(4.0, Side::Left), 6.0, kTol);
    EXPECT_NEAR(f.M(4.0, Side::Right), 6.0, kTol);
    EXPECT_NEAR(f.M(3.0), 7.5, kTol);
    EXPECT_NEAR(f.M(6.0), 0.0, kTol);
    EXPECT_NEAR(f.V(5.0), -3.0, kTol);
    // Written in x itself, not shifted to the piece: −6 + 9x − 1.5x².
    const auto& mid = f.M.pieces()[1].c();
    ASSERT_EQ(mid.size(), 3u);
    EXPECT_NEAR(mid[0], -6.0, kTol);
    EXPECT_NEAR(mid[1], 9.0, kTol);
    EXPECT_NEAR(mid[2], -1.5, kTol);
}

TEST(MemberFields, CantileverTipLoadDeflectionIsPL3Over3EI) {
    // Fixed at end i, L = 3, P = 2 down at the tip, EI = 10.
    const double P = 2.0, L = 3.0, EI = 10.0;
    LocalLoads ll = unloaded(L);
    ll.points.push_back(PointLoad{L, 0.0, -P, 7});
    FieldOptions opt;
    opt.EI = EI;
    const MemberFields f = build_fields(ll, ends(0.0, P, P * L), opt);
    for (double x : {0.0, 1.0, 2.0, 3.0}) EXPECT_NEAR(f.M(x), -P * (L - x), kTol) << x;
    ASSERT_TRUE(f.theta && f.v);
    EXPECT_NEAR((*f.v)(L), -P * L * L * L / (3.0 * EI), kTol);
    EXPECT_NEAR((*f.theta)(L), -P * L * L / (2.0 * EI), kTol);
    EXPECT_EQ((*f.v)(0.0), 0.0);
}

TEST(MemberFields, SimpleSpanUniformLoadDeflection) {
    // With the end-i rotation −wL³/24EI the deflection comes back to zero at
    // end j and is −5wL⁴/384EI at mid-span.
    const double w = 2.0, L = 6.0, EI = 3.0;
    FieldOptions opt;
    opt.EI = EI;
    opt.theta_i = -w * L * L * L / (24.0 * EI);
    const MemberFields f = build_fields(patch_load(L, 0.0, L, -w), ends(0.0, w * L / 2.0, 0.0), opt);
    EXPECT_NEAR((*f.v)(L / 2.0), -5.0 * w * std::pow(L, 4) / (384.0 * EI), 1e-9);
    EXPECT_NEAR((*f.v)(L), 0.0, 1e-9);
    EXPECT_NEAR((*f.theta)(L / 2.0), 0.0, 1e-9);
}

TEST(MemberFields, SlopeAndDeflectionAreContinuousAcrossJumps) {
    LocalLoads ll = unloaded(5.0);
    ll.points.push_back(PointLoad{1.5, 0.0, -4.0, 1});
    ll.couples.push_back(CoupleLoad{3.0, 2.5, 2});
    FieldOptions opt;
    opt.EI = 7.0;
    opt.theta_i = 0.01;
    opt.v_i = -0.002;
    const MemberFields f = build_fields(ll, ends(0.0, 1.0, -0.5), opt);
    EXPECT_EQ((*f.theta)(0.0), 0.01);
    EXPECT_EQ((*f.v)(0.0), -0.002);
    for (double b : {1.5, 3.0}) {
        EXPECT_NEAR(f.theta->jump_at(b), 0.0, 1e-12) << b;
        EXPECT_NEAR(f.v->jump_at(b), 0.0, 1e-12) << b;
    }
    EXPECT_EQ(f.theta->breaks(), f.M.breaks());
    EXPECT_EQ(f.v->breaks(), f.M.breaks());
}

TEST(MemberFields, AxialForceAndDisplacement) {
    // Tension 5 kN (N_i = −5 on the member), EA = 100: u = 0.05x.
    LocalLoads ll = unloaded(4.0);
    FieldOptions opt;
    opt.EA = 100.0;
    opt.u_i = 0.01;
    const MemberFields f = build_fields(ll, ends(-5.0, 0.0, 0.0), opt);
    EXPECT_EQ(f.N.pieces()[0], Poly::of(5.0));
    ASSERT_TRUE(f.u.has_value());
    EXPECT_NEAR((*f.u)(2.0), 0.01 + 0.1, 1e-15);
    EXPECT_EQ(f.u->breaks(), f.N.breaks());
}

TEST(MemberFields, DistributedAndPointAxialLoads) {
    // qx = 2 along +x' over 4 m and 3 kN along +x' at x = 1; end i holds the
    // 11 kN total (N_i = −11), so the tension falls to zero at end j.
    LocalLoads ll{4.0, Piecewise({0.0, 4.0}, {Poly::of(2.0)}), Piecewise::zero(4.0)};
    ll.points.push_back(PointLoad{1.0, 3.0, 0.0, 1});
    const MemberFields f = build_fields(ll, ends(-11.0, 0.0, 0.0));
    EXPECT_NEAR(f.N(0.5), 11.0 - 1.0, kTol);
    EXPECT_NEAR(f.N(1.0), 11.0 - 2.0 - 3.0, kTol);
    EXPECT_NEAR(f.N(4.0), 0.0, kTol);
}

TEST(MemberFields, LoadsAtTheEndsOfTheMember) {
    // A force at x = 0 acts on the whole member; one at x = L on none.
    LocalLoads at_start = unloaded(4.0);
    at_start.points.push_back(PointLoad{0.0, 1.0, 5.0, 1});
    at_start.couples.push_back(CoupleLoad{0.0, 2.0, 2});
    const MemberFields s = build_fields(at_start, ends(0.0, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(s.V(0.0), 5.0);
    EXPECT_DOUBLE_EQ(s.N(0.0), -1.0);
    EXPECT_DOUBLE_EQ(s.M(0.0), -2.0);
    EXPECT_DOUBLE_EQ(s.M(4.0), 18.0);

    LocalLoads at_end = unloaded(4.0);
    at_end.points.push_back(PointLoad{4.0, 1.0, 5.0, 1});
    at_end.couples.push_back(CoupleLoad{4.0, 2.0, 2});
    const MemberFields e = build_fields(at_end, ends(0.0, 0.0, 0.0));
    EXPECT_EQ(e.V(4.0), 0.0);
    EXPECT_EQ(e.M(4.0), 0.0);
    EXPECT_EQ(e.N(4.0), 0.0);
}

TEST(MemberFields, StiffnessesThatAreNotPositiveGiveNoDisplacements) {
    for (double k : {0.0, -3.0}) {
        FieldOptions opt;
        opt.EI = k;
        opt.EA = k;
        const MemberFields f = build_fields(unloaded(2.0), ends(1.0, 1.0, 1.0), opt);
        EXPECT_FALSE(f.theta.has_value());
        EXPECT_FALSE(f.v.has_value());
        EXPECT_FALSE(f.u.has_value());
    }
}

TEST(MemberFields, EndForcesAreCopiedWithEveryKey) {
    EndForceMap m = ends(1.0, 2.0, 3.0);
    m["N_j"] = -1.0;
    m["extra"] = 9.0;
    FieldOptions opt;
    opt.member_id = 42;
    const MemberFields f = build_fields(unloaded(2.0), m, opt);
    m["V_i"] = 100.0;
    EXPECT_EQ(f.member, 42);
    EXPECT_EQ(f.end_forces.size(), 5u);
    EXPECT_EQ(f.end_forces.at("V_i"), 2.0);
    EXPECT_EQ(f.end_forces.at("extra"), 9.0);
    EXPECT_EQ(f, build_fields(unloaded(2.0), f.end_forces, opt));
}

TEST(MemberFields, MissingEndActionNamesTheFirstMissingKey) {
    EndForceMap m;
    m["M_i"] = 1.0;
    try {
        build_fields(unloaded(2.0), m);
        FAIL() << "expected a KeyError";
    } catch (const core::KeyError& e) {
        EXPECT_NE(std::string(e.what()).find("V_i"), std::string::npos);
    }
    m["V_i"] = 1.0;
    try {
        build_fields(unloaded(2.0), m);
        FAIL() << "expected a KeyError";
    } catch (const core::KeyError& e) {
        EXPECT_NE(std::string(e.what()).find("N_i"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// Critical points

struct CriticalCase {
    const char* name;
    MemberFields fields;
    std::vector<CriticalPoint> expected;
};

MemberFields point_load_span() {
    LocalLoads ll = unloaded(6.0);
    ll.points.push_back(PointLoad{2.0, 0.0, -12.0, 1});
    return build_fields(ll, ends(0.0, 8.0, 0.0));
}

MemberFields four_point_bending() {
    LocalLoads ll = unloaded(6.0);
    ll.points.push_back(PointLoad{2.0, 0.0, -3.0, 1});
    ll.points.push_back(PointLoad{4.0, 0.0, -3.0, 2});
    return build_fields(ll, ends(0.0, 3.0, 0.0));
}

MemberFields cantilever() {
    LocalLoads ll = unloaded(3.0);
    ll.points.push_back(PointLoad{3.0, 0.0, -2.0, 1});
    return build_fields(ll, ends(0.0, 2.0, 6.0));
}

TEST(MemberFieldsCriticalPoints, TableOfCases) {
    const std::vector<CriticalCase> cases = {
        {"point load", point_load_span(), {{2.0, "zero_shear", 16.0}, {2.0, "max+", 16.0}}},
        {"uniform load",
         build_fields(patch_load(6.0, 0.0, 6.0, -2.0), ends(0.0, 6.0, 0.0)),
         {{3.0, "zero_shear", 9.0}, {3.0, "max+", 9.0}}},
        {"cantilever", cantilever(), {{0.0, "max-", -6.0}}},
        {"reverse curvature",
         build_fields(unloaded(4.0), ends(0.0, 1.0, 2.0)),
         {{2.0, "contraflexure", 0.0}, {4.0, "max+", 2.0}, {0.0, "max-", -2.0}}},
        {"four-point bending", four_point_bending(), {{2.0, "max+", 6.0}}},
        {"unloaded", build_fields(unloaded(5.0), ends(0.0, 0.0, 0.0)), {}},
    };
    for (const auto& c : cases) {
        const auto got = c.fields.critical_points();
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].kind, c.expected[k].kind) << c.name << " #" << k;
            EXPECT_NEAR(got[k].x, c.expected[k].x, 1e-9) << c.name << " #" << k;
            EXPECT_NEAR(got[k].value, c.expected[k].value, 1e-9) << c.name << " #" << k;
        }
    }
}

TEST(MemberFieldsCriticalPoints, ContraflexureTooCloseToAnEndIsNotReported) {
    // M = −c + x on L = 1 with its zero at 0.5e-6 (inside the zero search,
    // below the 1e-6·L window).
    const MemberFields f = build_fields(unloaded(1.0), ends(0.0, 1.0, 0.5e-6));
    for (const auto& p : f.critical_points()) EXPECT_NE(p.kind, "contraflexure");
}

TEST(MemberFieldsCriticalPoints, ZeroShearAtACoupleTakesTheMomentOnTheRight) {
    // Point load P = 2 down at 2 and a couple C = 4 at 2 on a 4 m span,
    // V_i = 1: V jumps from 1 to −1 at 2, M jumps by −4 there.
    LocalLoads ll = unloaded(4.0);
    ll.points.push_back(PointLoad{2.0, 0.0, -2.0, 1});
    ll.couples.push_back(CoupleLoad{2.0, 4.0, 2});
    const MemberFields f = build_fields(ll, ends(0.0, 1.0, 0.0));
    const auto pts = f.critical_points();
    ASSERT_FALSE(pts.empty());
    EXPECT_EQ(pts[0].kind, "zero_shear");
    EXPECT_DOUBLE_EQ(pts[0].x, 2.0);
    EXPECT_DOUBLE_EQ(pts[0].value, 2.0 - 4.0);
}

}  // namespace
