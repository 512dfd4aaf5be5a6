// Member ordinates by section cuts, member load resultants, and the elastic
// curve from sampled moments.
#include "analysis_engine/member_diagrams.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis_engine/equilibrium.hpp"
#include "plain_models.hpp"

namespace {

using analysis_engine::analyze;
using analysis_engine::classical_member_diagrams;
using core::Value;
using namespace plain_models;

Value span6(std::vector<logic::Load> loads) {
    return plain_model({{1, 0, 0}, {2, 6, 0}}, {{1, 1, 2}}, {{1, "Hinge", 90.0}, {2, "Roller", 90.0}}, std::move(loads));
}

double at(const Value& rec, const char* key, std::size_t k) { return rec.get(key).at(k).as_real(); }

TEST(SectionCutsTest, SimpleSpanUniformAndPointLoads) {
    const Value m = span6({member_udl(1, 1, 10.0, std::nullopt, std::nullopt)});
    const Value d = classical_member_diagrams(m, analyze(m));
    const Value& rec = d.get("1");
    EXPECT_EQ(rec.size(), 18u);
    EXPECT_EQ(rec.get("x_m").size(), 121u);
    EXPECT_NEAR(rec.get("shear_i_N").as_real(), 30000.0, 1e-9);
    EXPECT_NEAR(rec.get("moment_i_Nm").as_real(), 0.0, 1e-9);
    EXPECT_NEAR(rec.get("qy_Npm").as_real(), -10000.0, 1e-9);
    EXPECT_EQ(rec.get("load_profile").as_text(), "uniform");
    EXPECT_NEAR(at(rec, "moment_Nm", 60), 45000.0, 1e-6);
    EXPECT_NEAR(at(rec, "moment_Nm", 120), 0.0, 1e-6);
    EXPECT_NEAR(at(rec, "shear_N", 120), -30000.0, 1e-6);
    EXPECT_TRUE(rec.get("deflection_m").as_list().empty());

    const Value p = span6({member_point(1, 1, 2.0, 12.0)});
    const Value dp = classical_member_diagrams(p, analyze(p), 5);
    const Value& rp = dp.get("1");
    EXPECT_EQ(rp.get("x_m").size(), 21u);  // never fewer than 21 sections
    EXPECT_EQ(rp.get("load_profile").as_text(), "piecewise");
    EXPECT_EQ(rp.get("qy_Npm").as_real(), 0.0);
    // Sections 0.3 m apart: 1.8 m still carries 8 kN, 2.1 m carries 8 − 12.
    EXPECT_NEAR(at(rp, "shear_N", 6), 8000.0, 1e-9);
    EXPECT_NEAR(at(rp, "shear_N", 7), -4000.0, 1e-9);
    EXPECT_NEAR(at(rp, "moment_Nm", 20), 0.0, 1e-6);
}

TEST(SectionCutsTest, CantileverDrawnEitherWay) {
    for (bool from_wall : {true, false}) {
        const Value m = plain_model({{1, 0, 0}, {2, 4, 0}}, {from_wall ? std::array<std::int64_t, 3>{1, 1, 2}
                                                               : std::array<std::int64_t, 3>{1, 2, 1}},
                              {{1, "Fixed", 90.0}}, {node_point(1, 2, 10.0)});
        const Value rec = classical_member_diagrams(m, analyze(m)).get("1");
        const Value::List& M = rec.get("moment_Nm").as_list();
        // Hogging 40 kN·m at the wall, none at the tip.  Drawn from the tip, n points down,
        // so the hogging moment reads positive.
        EXPECT_NEAR(from_wall ? M.front().as_real() : M.back().as_real(), from_wall ? -40000.0 : 40000.0, 1e-6);
        EXPECT_NEAR(from_wall ? M.back().as_real() : M.front().as_real(), 0.0, 1e-6);
    }
}

TEST(SectionCutsTest, EveryLoadOfTheAnalysisClosesTheDiagram) {
    // A triangle and a trapezoid on the cut span, a couple on a joint of the i side, a parabola
    // and a couple on the other member: the moment returns to zero at the roller, and the two
    // members agree at the shared joint.
    logic::Load tri(1, "triangle", "member");
    tri.member_id = 1;
    tri.wmax_kNpm = 6.0;
    tri.start = 0.5;
    tri.end = 3.0;
    tri.axis_dir = "down";
    logic::Load trap(2, "trapezoid", "member");
    trap.member_id = 1;
    trap.w1_kNpm = 2.0;
    trap.w2_kNpm = 5.0;
    trap.axis_dir = "down";
    logic::Load para(3, "parabola", "member");
    para.member_id = 2;
    para.wmax_kNpm = 4.0;
    para.start = 1.0;
    para.end = 4.0;
    para.axis_dir = "down";
    const Value m = plain_model({{1, 0, 0}, {2, 3, 0}, {3, 8, 0}}, {{1, 1, 2}, {2, 2, 3}},
                          {{1, "Hinge", 90.0}, {3, "Roller", 90.0}},
                          {tri, trap, para, couple(4, "node", 1, 7.0), couple(5, "member", 2, -3.0, 2.0)});
    const Value r = analyze(m);
    ASSERT_TRUE(r.get("ok").as_bool());
    const Value d = classical_member_diagrams(m, r, 121);
    ASSERT_EQ(d.size(), 2u);
    const Value& m1 = d.get("1");
    const Value& m2 = d.get("2");
    EXPECT_EQ(m1.get("load_profile").as_text(), "piecewise");
    // The clockwise 7 kN·m at joint 1 is the sagging moment there.
    EXPECT_NEAR(at(m1, "moment_Nm", 0), 7000.0, 1e-6);
    EXPECT_NEAR(at(m1, "moment_Nm", 120), at(m2, "moment_Nm", 0), 1e-6);
    EXPECT_NEAR(at(m1, "shear_N", 120), at(m2, "shear_N", 0), 1e-6);
    EXPECT_NEAR(at(m2, "moment_Nm", 120), 0.0, 1e-6);
    const double Rn = r.get("reactions").at(2).get("value").as_real();
    EXPECT_NEAR(at(m2, "shear_N", 120), -Rn * 1000.0, 1e-6);
}

TEST(SectionCutsTest, Declines) {
    const Value ok = span6({member_point(1, 1, 2.0, 12.0)});
    const Value r = analyze(ok);
    // A closed triangle of bars.
    const Value tri = plain_model({{1, 0, 0}, {2, 4, 0}, {3, 2, 2}}, {{1, 1, 2}, {2, 2, 3}, {3, 1, 3}},
                            {{1, "Hinge", 90.0}, {2, "Roller", 90.0}}, {member_point(1, 1, 2.0, 10.0)});
    EXPECT_EQ(classical_member_diagrams(tri, analyze(tri)), Value(Value::Map{}));
    // No reactions (a failed analysis), or a couple on a joint the model lacks.
    EXPECT_EQ(classical_member_diagrams(ok, Value::Map{{"reactions", Value::List{}}}), Value(Value::Map{}));
    const Value stray = span6({member_point(1, 1, 2.0, 12.0), couple(2, "node", 9, 1.0)});
    EXPECT_TRUE(analyze(stray).get("ok").as_bool());
    EXPECT_EQ(classical_member_diagrams(stray, analyze(stray)), Value(Value::Map{}));
    EXPECT_EQ(classical_member_diagrams(ok, r).size(), 1u);
}

TEST(MemberLoadResultantTest, InclinedMember) {
    const Value m = plain_model({{1, 0, 0}, {2, 4, 3}}, {{1, 1, 2}}, {});
    const auto r = analysis_engine::member_load_resultant(logic::load_to_record(member_point(1, 1, 2.5, 10.0)), 1, m);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->fx, 0.0, 1e-15);
    EXPECT_NEAR(r->fy, -10.0, 1e-15);
    EXPECT_NEAR(r->x, 2.0, 1e-15);
    EXPECT_NEAR(r->y, 1.5, 1e-15);
    const auto u = analysis_engine::member_load_resultant(
        logic::load_to_record(member_udl(2, 1, 2.0, 4.0, 1.0)), 1, m);  // end before start: nothing
    ASSERT_TRUE(u);
    EXPECT_EQ(u->fy, 0.0);
    EXPECT_FALSE(analysis_engine::member_load_resultant(logic::load_to_record(couple(3, "member", 1, 2.0)), 1, m));
}

TEST(ElasticCurveTest, ConstantMomentIsExact) {
    // M = 5 kN·m over 0 … 4 m, EI 2: v = Mx(x − L)/(2EI), v′ = (Mx − ML/2)/EI.
    const Value xs = Value::List{0.0, 0.5, 1.7, 3.0, 4.0};
    const Value ms = Value::List{5000.0, 5000.0, 5000.0, 5000.0, 5000.0};
    const auto c = analysis_engine::double_integrate_moment_ordinates(xs, ms, 2.0);
    ASSERT_TRUE(c);
    for (std::size_t k = 0; k < 5; ++k) {
        const double x = xs.at(k).as_real();
        EXPECT_NEAR(c->get("deflection_m").at(k).as_real(), 5.0 * x * (x - 4.0) / 4.0, 1e-12);
        EXPECT_NEAR(c->get("slope_rad").at(k).as_real(), (5.0 * x - 10.0) / 2.0, 1e-12);
    }
    EXPECT_NEAR(c->get("integration_C1_kNm2").as_real(), -10.0, 1e-12);
    EXPECT_EQ(c->get("integration_C2_kNm3").as_real(), 0.0);
    // Shifted positions and numeric text give the same curve.
    const auto shifted = analysis_engine::double_integrate_moment_ordinates(
        Value::List{"3", 3.5, 4.7, 6.0, 7.0}, ms, "2.0");
    ASSERT_TRUE(shifted);
    EXPECT_NEAR(shifted->get("deflection_m").at(2).as_real(), c->get("deflection_m").at(2).as_real(), 1e-12);
    // A given start slope fixes C1; the end deflection is then not met.
    const auto sloped = analysis_engine::double_integrate_moment_ordinates(xs, ms, 2.0, 0.0, 0.0, 0.0);
    ASSERT_TRUE(sloped);
    EXPECT_EQ(sloped->get("integration_C1_kNm2").as_real(), 0.0);
    EXPECT_NEAR(sloped->get("deflection_m").at(4).as_real(), 5.0 * 16.0 / 4.0, 1e-12);
}

TEST(ElasticCurveTest, RefusedInputs) {
    const Value xs = Value::List{0.0, 1.0, 2.0};
    const Value ms = Value::List{1.0, 2.0, 3.0};
    using analysis_engine::double_integrate_moment_ordinates;
    EXPECT_FALSE(double_integrate_moment_ordinates(xs, ms, 1e-9));
    EXPECT_TRUE(double_integrate_moment_ordinates(xs, ms, 2e-9));
    EXPECT_FALSE(double_integrate_moment_ordinates(Value::List{0.0}, Value::List{1.0}, 1.0));
    EXPECT_FALSE(double_integrate_moment_ordinates(xs, Value::List{1.0, 2.0}, 1.0));
    EXPECT_FALSE(double_integrate_moment_ordinates(Value::List{0.0, 1.0, 1.0}, ms, 1.0));
    EXPECT_FALSE(double_integrate_moment_ordinates(xs, Value::List{1.0, "x", 3.0}, 1.0));
    EXPECT_FALSE(double_integrate_moment_ordinates(xs, ms, 1.0, Value()));  // start deflection null
}

}  // namespace
