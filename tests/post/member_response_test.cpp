#include "post/member_response.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "post/member_fields.hpp"

namespace {

using model::structure::Member;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using post::member_fields::build_fields;
using post::member_fields::EndForceMap;
using post::member_fields::FieldOptions;
using post::member_response::build_member_response;
using post::member_response::transverse_end_displacements;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using solver::loads::LocalLoads;
using solver::loads::PointLoad;
using solver::result::AnalysisResult;
using solver::result::Displacements;
using solver::result::JointDisplacement;

// Simply supported 6 m beam (joints 1 at x = 0, 2 at x = 6), w = 2 kN/m
// down over the whole span plus a 12 kN point load at x = 2, EI = 5000.
struct Beam {
    double L = 6.0, w = 2.0, P = 12.0, a = 2.0, EI = 5000.0;
    StructuralModel model{{Node(1, 0, 0), Node(2, 6, 0)},
                          {Member(3, 1, 2)},
                          {Support(1, "pin"), Support(2, "roller")}};
    AnalysisResult result;

    Beam() {
        LocalLoads ll{L, Piecewise::zero(L), Piecewise({0.0, L}, {Poly::of(-w)})};
        ll.points.push_back(PointLoad{a, 0.0, -P, 1});
        const double R_i = w * L / 2 + P * (L - a) / L;
        EndForceMap ends;
        ends["N_i"] = 0.0;
        ends["V_i"] = R_i;
        ends["M_i"] = 0.0;
        // End-i rotation of a simply supported span: −(wL³/24 + P·a·b(L + b)/(6L))/EI.
        const double b = L - a;
        FieldOptions opt;
        opt.EI = EI;
        opt.theta_i = -(w * L * L * L / 24.0 + P * a * b * (L + b) / (6.0 * L)) / EI;
        result.ok = true;
        result.fields.insert_or_assign(3, build_fields(ll, ends, opt));
    }

    double moment(double x) const {
        return w * x * (L - x) / 2 + P * (x < a ? x * (L - a) / L : a * (L - x) / L);
    }
};

TEST(MemberResponse, ForceQuantitiesComeFromTheFields) {
    const Beam b;
    struct Case {
        const char* key;
        const char* title;
        const char* symbol;
        const char* unit;
    };
    for (const Case& c : {Case{"shear", "Shear", "V", "kN"}, Case{"moment", "Moment", "M", "kN·m"},
                          Case{"axial", "Axial force", "N", "kN"}}) {
        const auto r = build_member_response(b.model, b.result, 3, c.key);
        ASSERT_TRUE(r.has_value()) << c.key;
        EXPECT_EQ(r->member_id, 3);
        EXPECT_EQ(r->member_name, "AB");
        EXPECT_EQ(r->quantity, c.title);
        EXPECT_EQ(r->symbol, c.symbol);
        EXPECT_EQ(r->unit, c.unit);
        EXPECT_EQ(r->length, 6.0);
    }
    const auto M = build_member_response(b.model, b.result, 3, "moment");
    for (double x : {0.0, 1.0, 2.0, 3.0, 5.5, 6.0}) EXPECT_NEAR(M->evaluate(x), b.moment(x), 1e-9) << x;
    // Curved pieces give 64 samples each, the break twice.
    ASSERT_EQ(M->samples.size(), 128u);
    EXPECT_EQ(M->samples[63].first, 2.0);
    EXPECT_EQ(M->samples[64].first, 2.0);
    for (const auto& [x, m] : M->samples) EXPECT_NEAR(m, b.moment(x), 1e-9);

    // Shear: straight pieces give their two ends; the evaluator takes the
    // right side of the point load and clamps outside the member.
    const auto V = build_member_response(b.model, b.result, 3, "shear");
    EXPECT_EQ(V->samples.size(), 4u);
    const double R_i = b.w * b.L / 2 + b.P * (b.L - b.a) / b.L;
    EXPECT_NEAR(V->evaluate(2.0), R_i - b.w * 2.0 - b.P, 1e-12);
    EXPECT_NEAR(V->evaluate(-1.0), R_i, 1e-12);
    EXPECT_NEAR(V->evaluate(7.0), V->evaluate(6.0), 0.0);
}

TEST(MemberResponse, DeflectionFieldInMillimetres) {
    Beam b;
    const auto r = build_member_response(b.model, b.result, 3, "deflection");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->quantity, "Deflection");
    EXPECT_EQ(r->symbol, "v");
    EXPECT_EQ(r->unit, "mm");
    // At mid-span: −5wL⁴/384EI from the uniform load plus the point load's
    // −P·a·(L − x)(2Lx − x² − a²)/(6·EI·L) for x ≥ a; shown in mm.
    const double x = 3.0, L = b.L, a = b.a;
    const double exact = -5.0 * b.w * std::pow(L, 4) / (384.0 * b.EI) -
                         b.P * a * (L - x) * (2 * L * x - x * x - a * a) / (6.0 * b.EI * L);
    EXPECT_NEAR(r->evaluate(x), 1000.0 * exact, 1e-9);
    EXPECT_NEAR(r->evaluate(L), 0.0, 1e-9);
    EXPECT_NEAR(r->evaluate(L + 1.0), r->evaluate(L), 0.0);

    // The plot samples are scaled like the evaluator: 64 per curved piece on
    // [0, 2] and [2, 6], each 1000 × the closed-form deflection in metres.
    auto deflection = [&](double s) {
        const double bb = L - a;
        const double uniform = -b.w * s * (L * L * L - 2 * L * s * s + s * s * s) / (24.0 * b.EI);
        const double point = s <= a ? -b.P * bb * s * (L * L - bb * bb - s * s) / (6.0 * L * b.EI)
                                    : -b.P * a * (L - s) * (2 * L * s - s * s - a * a) / (6.0 * b.EI * L);
        return uniform + point;
    };
    ASSERT_EQ(r->samples.size(), 128u);
    for (const auto& [sx, sv] : r->samples) EXPECT_NEAR(sv, 1000.0 * deflection(sx), 1e-9) << sx;

    // Unit stiffness: unscaled with a unit that says so.
    b.result.record["displacements_real"] = false;
    const auto unit_ei = build_member_response(b.model, b.result, 3, "deflection");
    EXPECT_EQ(unit_ei->unit, "kN·m³ / EI");
    EXPECT_NEAR(unit_ei->evaluate(x), exact, 1e-12);
    ASSERT_EQ(unit_ei->samples.size(), 128u);
    EXPECT_NEAR(unit_ei->samples[100].second, deflection(unit_ei->samples[100].first), 1e-12);
    b.result.structure_type = "truss";
    EXPECT_EQ(build_member_response(b.model, b.result, 3, "deflection")->unit, "kN·m / EA");
    b.result.record["displacements_real"] = true;
    EXPECT_EQ(build_member_response(b.model, b.result, 3, "deflection")->unit, "mm");
}

TEST(MemberResponse, ChordBetweenEndDisplacementsWithoutFields) {
    // A 4 m member from (0, 0) to (0, 4): y' points to −X.
    const StructuralModel m({Node(1, 0, 0), Node(2, 0, 4)}, {Member(1, 1, 2)}, {Support(1, "fixed")});
    AnalysisResult res;
    res.displacements = Displacements{};
    res.displacements->insert_or_assign(1, JointDisplacement{0.001, 0.5, 0.0});
    res.displacements->insert_or_assign(2, JointDisplacement{0.004, -0.2, 0.1});

    EXPECT_FALSE(build_member_response(m, res, 1, "moment").has_value());
    const auto r = build_member_response(m, res, 1, "deflection");
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->samples.size(), 2u);
    EXPECT_NEAR(r->samples[0].second, -1.0, 1e-12);
    EXPECT_NEAR(r->samples[1].second, -4.0, 1e-12);
    EXPECT_EQ(r->samples[1].first, 4.0);
    EXPECT_NEAR(r->evaluate(2.0), 1000.0 * (-0.001 - 0.004) / 2.0, 1e-12);
    EXPECT_NEAR(r->evaluate(-3.0), -1.0, 1e-12);

    // Without displacements at both ends there is nothing to draw.
    res.displacements->erase(2);
    EXPECT_FALSE(build_member_response(m, res, 1, "deflection").has_value());
    res.displacements.reset();
    EXPECT_FALSE(build_member_response(m, res, 1, "deflection").has_value());
}

TEST(MemberResponse, TransverseEndDisplacements) {
    Displacements disp;
    disp.insert_or_assign(1, JointDisplacement{0.3, 0.7, 0.0});
    disp.insert_or_assign(2, JointDisplacement{-0.1, 0.2, 0.0});
    AnalysisResult res;
    res.displacements = std::move(disp);
    const StructuralModel horizontal({Node(1, 0, 0), Node(2, 5, 0)}, {Member(1, 1, 2)}, {});
    const auto h = transverse_end_displacements(horizontal, res, horizontal.member(1));
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->first, 0.7);
    EXPECT_EQ(h->second, 0.2);
    const StructuralModel vertical({Node(1, 0, 0), Node(2, 0, 5)}, {Member(1, 1, 2)}, {});
    const auto v = transverse_end_displacements(vertical, res, vertical.member(1));
    EXPECT_EQ(v->first, -0.3);
    EXPECT_EQ(v->second, 0.1);
    // 3-4-5 member: y' = (−0.8, 0.6).
    const StructuralModel inclined({Node(1, 0, 0), Node(2, 3, 4)}, {Member(1, 1, 2)}, {});
    const auto i = transverse_end_displacements(inclined, res, inclined.member(1));
    EXPECT_NEAR(i->first, -0.8 * 0.3 + 0.6 * 0.7, 1e-15);
}

TEST(MemberResponse, FailuresAndUnavailableResponses) {
    const Beam b;
    try {
        build_member_response(b.model, b.result, 3, "torque");
        FAIL() << "expected a ValueError";
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Unknown response quantity: torque");
    }
    EXPECT_THROW(build_member_response(b.model, b.result, 99, "shear"), core::KeyError);

    // Zero length: nothing, even for a key that is not in the table.
    const StructuralModel flat({Node(1, 1, 1), Node(2, 1, 1)}, {Member(3, 1, 2)}, {});
    EXPECT_FALSE(build_member_response(flat, b.result, 3, "torque").has_value());
    EXPECT_FALSE(build_member_response(flat, b.result, 3, "shear").has_value());
}

TEST(MemberResponse, EvaluatorOutlivesTheResult) {
    auto b = std::make_unique<Beam>();
    const auto r = build_member_response(b->model, b->result, 3, "moment");
    const double expected = b->moment(2.5);
    b.reset();
    EXPECT_NEAR(r->evaluate(2.5), expected, 1e-9);
}

}  // namespace
