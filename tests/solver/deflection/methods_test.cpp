// The elastic curve of a beam line and the deflection methods, against hand
// values (EI = 1 unless stated, so deflections are numerators over EI).

#include "solver/deflection/methods.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "post/member_fields.hpp"
#include "solver/deflection/deflection.hpp"
#include "solver/methods/entry.hpp"
#include "solver/methods/force_method.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace sd = solver::deflection;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using sd::BeamLine;
using solver::methods::AnalysisOptions;
using solver::methods::DeflectionTarget;
using solver::result::AnalysisResult;

ms::Member plain(int id, int i, int j, bool rel_i = false, bool rel_j = false) {
    return ms::Member(id, i, j, "auto", rel_i, rel_j);
}

post::member_fields::MemberFields moment_only(int id, Piecewise M) {
    const double L = M.L();
    return post::member_fields::MemberFields{id, L, Piecewise::zero(L), Piecewise::zero(L),
                                             std::move(M)};
}

// A one-member beam of length L on the given supports whose moment field is M.
BeamLine line_of(double L, std::vector<ms::Support> supports, Piecewise M) {
    const ms::StructuralModel model({ms::Node(1, 0, 0), ms::Node(2, L, 0)}, {plain(1, 1, 2)},
                                    std::move(supports));
    AnalysisResult r;
    r.fields.insert_or_assign(1, moment_only(1, std::move(M)));
    return BeamLine(model, r);
}

std::string refusal_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "(accepted)";
}

// ---------------------------------------------------------------------------
// Elastic curve

TEST(ElasticCurve, SimplySupportedUniformLoad) {
    // 6 m, 10 kN/m: M = 30x − 5x²; C1 = −wL³/24 = −90, v(3) = −5wL⁴/384.
    const BeamLine line = line_of(6, {ms::Support(1, "pin"), ms::Support(2, "roller")},
                                  Piecewise({0.0, 6.0}, {Poly::of(0.0, 30.0, -5.0)}));
    const sd::Curve c = sd::solve_curve(line);
    EXPECT_NEAR(c.C2, 0.0, 1e-12);
    EXPECT_NEAR(c.C1, -90.0, 1e-12);
    EXPECT_NEAR(c.v(3.0), -168.75, 1e-12);
    EXPECT_NEAR(c.residual, 0.0, 1e-12);
    EXPECT_TRUE(c.hinge_jumps.empty());
    EXPECT_EQ(c.conditions_used, (std::vector<sd::Condition>{{"v", 1}, {"v", 2}}));
}

TEST(ElasticCurve, CantileversFixedAtEitherEnd) {
    // Fixed at 0, 10 kN at the tip of 4 m: M = −10(4 − x).
    const Piecewise M({0.0, 4.0}, {Poly::of(-40.0, 10.0)});
    const sd::Curve left = sd::solve_curve(line_of(4, {ms::Support(1, "fixed")}, M));
    EXPECT_EQ(left.C1, 0.0);
    EXPECT_EQ(left.C2, 0.0);
    EXPECT_NEAR(left.v(4.0), -640.0 / 3.0, 1e-12);
    EXPECT_NEAR(left.theta(4.0), -80.0, 1e-12);
    EXPECT_EQ(left.all_conditions, (std::vector<sd::Condition>{{"v", 1}, {"theta", 1}}));
    // The same load fixed at the right end: M = −10x.
    const Piecewise Mr({0.0, 4.0}, {Poly::of(0.0, -10.0)});
    const BeamLine right = line_of(4, {ms::Support(2, "fixed")}, Mr);
    const sd::Curve c = sd::solve_curve(right);
    const Piecewise t0 = right.curv.cumulative(0.0);
    const Piecewise v0 = t0.cumulative(0.0);
    EXPECT_NEAR(c.C1, -t0(4.0), 1e-12);
    EXPECT_NEAR(c.C2, -v0(4.0) - c.C1 * 4.0, 1e-12);
    EXPECT_NEAR(c.v(0.0), -640.0 / 3.0, 1e-12);
}

TEST(ElasticCurve, HingeGetsASlopeJump) {
    // Fixed A (0), hinge B (4), roller C (8); 10 kN down at 6 (mid BC):
    // BC carries 5 kN at each end, AB is a cantilever with 5 kN at B.
    const ms::StructuralModel model({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0)},
                                    {plain(1, 1, 2, false, true), plain(2, 2, 3)},
                                    {ms::Support(1, "fixed"), ms::Support(3, "roller")});
    AnalysisResult r;
    r.fields.insert_or_assign(1, moment_only(1, Piecewise({0.0, 4.0}, {Poly::of(-20.0, 5.0)})));
    r.fields.insert_or_assign(
        2, moment_only(2, Piecewise({0.0, 2.0, 4.0}, {Poly::of(0.0, 5.0), Poly::of(20.0, -5.0)})));
    const BeamLine line(model, r);
    ASSERT_EQ(line.hinges, (std::vector<int>{2}));
    const sd::Curve c = sd::solve_curve(line);
    EXPECT_EQ(c.conditions_used.size(), 3u);
    EXPECT_NEAR(c.residual, 0.0, 1e-9);
    // v continuous at B (−PL³/3 of the cantilever, 5·64/3), θ jumps.
    EXPECT_NEAR(c.v(4.0), -320.0 / 3.0, 1e-9);
    EXPECT_NEAR(c.v(4.0 - 1e-7), c.v(4.0), 1e-5);
    ASSERT_TRUE(c.hinge_jumps.contains(2));
    EXPECT_NEAR(c.theta(4.0) - c.theta(4.0, post::polynomial::Side::Left), c.hinge_jumps.at(2),
                1e-9);
    EXPECT_GT(std::abs(c.hinge_jumps.at(2)), 1.0);
}

TEST(ElasticCurve, TooFewConditionsAreRefused) {
    const Piecewise zero({0.0, 6.0}, {Poly::of(0.0)});
    EXPECT_EQ(refusal_of([&] { sd::solve_curve(line_of(6, {ms::Support(1, "roller")}, zero)); }),
              std::string(sd::CURVE_NOT_FIXED));
    // Simple supports with a hinge between them: a mechanism.
    const ms::StructuralModel model({ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 6, 0)},
                                    {plain(1, 1, 2, false, true), plain(2, 2, 3)},
                                    {ms::Support(1, "pin"), ms::Support(3, "roller")});
    AnalysisResult r;
    r.fields.insert_or_assign(1, moment_only(1, Piecewise({0.0, 3.0}, {Poly::of(0.0)})));
    r.fields.insert_or_assign(2, moment_only(2, Piecewise({0.0, 3.0}, {Poly::of(0.0)})));
    EXPECT_EQ(refusal_of([&] { sd::solve_curve(BeamLine(model, r)); }),
              std::string(sd::CURVE_NOT_FIXED));
}

TEST(ElasticCurve, CriticalPointsKeepOrderAndRepeats) {
    const Piecewise M({0.0, 4.0}, {Poly::of(-40.0, 10.0)});
    const BeamLine line = line_of(4, {ms::Support(1, "fixed")}, M);
    const sd::Curve c = sd::solve_curve(line);
    const std::vector<sd::ReportPoint> pts = sd::critical(line, c.v);
    // The fixed end is stationary, then both breaks follow.
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[0].x, 0.0, 1e-12);
    EXPECT_EQ(pts[1].x, 0.0);
    EXPECT_EQ(pts[2].x, 4.0);
    const auto [all, best] = sd::_summary_points(line, c);
    EXPECT_EQ(best.x, 4.0);
}

// ---------------------------------------------------------------------------
// Methods on solved structures

struct Solved {
    ms::StructuralModel model;
    engine::types::Classification cls;
    AnalysisResult result;
};

Solved solved(ms::StructuralModel model, const std::string& stype, int degree,
              const std::string& primary) {
    const engine::types::Classification cls = test_support::classification(stype, degree);
    AnalysisResult r = solver::methods::run(model, cls, primary);
    EXPECT_TRUE(r.ok) << r.message;
    return Solved{std::move(model), cls, std::move(r)};
}

// SS 6 m, 30 kN at 2 m from A, no E or I.
Solved off_centre() {
    return solved(ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {plain(1, 1, 2)},
                                      {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                      {test_support::point_load(1, 1, 2.0, 30.0)}),
                  "beam", 0, "classical_equilibrium");
}

TEST(MomentArea, SimplySupportedOffCentreLoad) {
    const Solved s = off_centre();
    const sd::Record rec = sd::moment_area(s.model, s.cls, s.result, {});
    const auto& ma = *rec.payload_if<sd::MomentArea>();
    EXPECT_NEAR(ma.target_x, 6.0 - std::sqrt(32.0 / 3.0), 1e-9);
    EXPECT_EQ(ma.span, (std::pair<double, double>{0.0, 6.0}));
    EXPECT_NEAR(*ma.t_BA, 400.0, 1e-9);
    EXPECT_NEAR(ma.theta_ref, -400.0 / 6.0, 1e-9);
    EXPECT_NEAR(ma.area_ref_to_target, 66.667, 5e-4);
    EXPECT_NEAR(ma.t_target, 66.1436, 5e-4);
    // Pa(L² − a²)^{3/2}/(9√3·L).
    const double closed = 30.0 * 2.0 * std::pow(32.0, 1.5) / (9.0 * std::sqrt(3.0) * 6.0);
    EXPECT_NEAR(*rec.value, -closed, 1e-9);
    EXPECT_NEAR(ma.value_check, -closed, 1e-9);
    EXPECT_EQ(ma.reference, 1);
    const sd::Record cb = sd::conjugate_beam(s.model, s.cls, s.result, {});
    EXPECT_EQ(cb.method, "conjugate_beam");
    const auto& conj = *cb.payload_if<sd::MomentArea>()->conjugate_supports;
    EXPECT_EQ(conj.keys(), (std::vector<int>{1, 2}));
    EXPECT_EQ(conj.at(1), "pin");
    EXPECT_EQ(conj.at(2), "roller");
}

TEST(MomentArea, OverhangsAndHinges) {
    // Overhang on the left: pin at joint 2 (x 2), roller at 3 (x 8), 10 kN
    // down at the free end 1.  The tip deflects most; x_A is the first
    // support and σ = −1.
    const Solved s =
        solved(ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 2, 0), ms::Node(3, 8, 0)},
                                   {plain(1, 1, 2), plain(2, 2, 3)},
                                   {ms::Support(2, "pin"), ms::Support(3, "roller")},
                                   {ms::NodalLoad(1, 1, 0.0, -10.0)}),
               "beam", 0, "classical_equilibrium");
    const sd::Record rec = sd::moment_area(s.model, s.cls, s.result, {});
    const auto& ma = *rec.payload_if<sd::MomentArea>();
    EXPECT_EQ(ma.target_x, 0.0);
    EXPECT_EQ(ma.x_ref, 2.0);
    EXPECT_EQ(ma.span, (std::pair<double, double>{2.0, 8.0}));
    // Tip: P·a²(L + a)/3 = 10·4·8/3 down.
    EXPECT_NEAR(*rec.value, -320.0 / 3.0, 1e-9);
    EXPECT_NEAR(ma.value_check, *rec.value, 1e-9);
    const sd::Record cb = sd::conjugate_beam(s.model, s.cls, s.result, {});
    const auto& conj = *cb.payload_if<sd::MomentArea>()->conjugate_supports;
    EXPECT_EQ(conj.at(1), "fixed");
    EXPECT_EQ(conj.at(2), "internal hinge");
    EXPECT_EQ(conj.at(3), "roller");

    // A determinate beam with an internal hinge is refused by both.
    const Solved h =
        solved(ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0)},
                                   {plain(1, 1, 2, false, true), plain(2, 2, 3)},
                                   {ms::Support(1, "fixed"), ms::Support(3, "roller")},
                                   {ms::NodalLoad(1, 2, 0.0, -10.0)}),
               "beam", 0, "classical_equilibrium");
    EXPECT_EQ(refusal_of([&] { sd::moment_area(h.model, h.cls, h.result, {}); }),
              std::string(sd::MOMENT_AREA_HINGES));
    EXPECT_EQ(refusal_of([&] { sd::conjugate_beam(h.model, h.cls, h.result, {}); }),
              std::string(sd::MOMENT_AREA_HINGES));
}

// A 20 m simply supported beam under 10 kN/m, no E or I, with a joint at
// 18 m: v(x) = −wx(L³ − 2Lx² + x³)/24, so v(18) = −10·18·872/24 = −6540,
// and by the theorems θ_A = −t_{B/A}/L = −(wL⁴/12)/L = −3333.33, the area
// from 0 to 18 of M = 100x − 5x² is 6480 and t_{18/A} = 100·18³/6 −
// 5·18⁴/12 = 53460; the largest deflection is −5wL⁴/384 at 10 m.
Solved udl_span_with_joint_at_18() {
    return solved(ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 18, 0), ms::Node(3, 20, 0)},
                                      {plain(1, 1, 2), plain(2, 2, 3)},
                                      {ms::Support(1, "pin"), ms::Support(3, "roller")}, {},
                                      {test_support::udl(1, 1, 18.0, 10.0), test_support::udl(2, 2, 2.0, 10.0)}),
                  "beam", 0, "classical_equilibrium");
}

TEST(MomentArea, AskedPointIsTakenAsTheTarget) {
    const Solved s = udl_span_with_joint_at_18();
    const double v_max = -5.0 * 10.0 * std::pow(20.0, 4) / 384.0;
    struct Case {
        const char* name;
        std::optional<DeflectionTarget> target;
        double x, area, t, v;
    };
    const std::vector<Case> cases = {
        {"no target: the largest", std::nullopt, 10.0, 100.0 * 50.0 - 5.0 * 1000.0 / 3.0,
         100.0 * 1000.0 / 6.0 - 5.0 * 1e4 / 12.0, v_max},
        {"beam point 18 m", DeflectionTarget::beam(18.0), 18.0, 6480.0, 53460.0, -6540.0},
        {"joint 2 downward", DeflectionTarget::at_node(2, "y"), 18.0, 6480.0, 53460.0, -6540.0},
        // The far end: a support, so no deflection.
        {"beam end 20 m", DeflectionTarget::beam(20.0), 20.0, 20000.0 / 3.0, 200000.0 / 3.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisOptions o;
        o.deflection_target = c.target;
        for (const sd::Record& rec : {sd::moment_area(s.model, s.cls, s.result, o),
                                      sd::conjugate_beam(s.model, s.cls, s.result, o)}) {
            SCOPED_TRACE(rec.method);
            const auto& ma = *rec.payload_if<sd::MomentArea>();
            EXPECT_EQ(ma.asked, c.target.has_value());
            EXPECT_NEAR(ma.target_x, c.x, 1e-9);
            EXPECT_EQ(ma.span, (std::pair<double, double>{0.0, 20.0}));
            EXPECT_NEAR(ma.theta_ref, -10000.0 / 3.0, 1e-8);
            EXPECT_NEAR(ma.area_ref_to_target, c.area, 1e-8);
            EXPECT_NEAR(ma.t_target, c.t, 1e-7);
            EXPECT_NEAR(*rec.value, c.v, 1e-7);
            EXPECT_NEAR(ma.value_check, c.v, 1e-7);
            // The largest deflection stays what the final answers read.
            ASSERT_TRUE(rec.max.has_value());
            EXPECT_NEAR(rec.max->x, 10.0, 1e-9);
            EXPECT_NEAR(rec.max->v, v_max, 1e-7);
        }
    }
}

TEST(MomentArea, AskedPointOnAnOverhang) {
    // Pin at 0, roller at 16, 10 kN down at the free end 20: the overhang at
    // u = 2 m past the roller deflects P·u(2aL + 3au − u²)/6 with a = 4,
    // L = 16: 10·2·148/6 = 493.33 down; by the theorems θ_A = 2.5·16²/6 =
    // 106.67 and t_{18/A} = −2346.67 − 66.67 (the span, then the overhang).
    // The tip deflects most, P·a²(L + a)/3 = 1066.67.
    const Solved s = solved(ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 16, 0), ms::Node(3, 20, 0)},
                                                {plain(1, 1, 2), plain(2, 2, 3)},
                                                {ms::Support(1, "pin"), ms::Support(2, "roller")},
                                                {ms::NodalLoad(1, 3, 0.0, -10.0)}),
                            "beam", 0, "classical_equilibrium");
    AnalysisOptions o;
    o.deflection_target = DeflectionTarget::beam(18.0);
    const sd::Record rec = sd::moment_area(s.model, s.cls, s.result, o);
    const auto& ma = *rec.payload_if<sd::MomentArea>();
    EXPECT_EQ(ma.target_x, 18.0);
    EXPECT_EQ(ma.span, (std::pair<double, double>{0.0, 16.0}));
    EXPECT_NEAR(ma.theta_ref, 320.0 / 3.0, 1e-9);
    EXPECT_NEAR(ma.t_target, -7240.0 / 3.0, 1e-9);
    EXPECT_NEAR(*rec.value, -1480.0 / 3.0, 1e-9);
    EXPECT_NEAR(ma.value_check, -1480.0 / 3.0, 1e-9);
    EXPECT_NEAR(rec.max->x, 20.0, 1e-9);
    EXPECT_NEAR(rec.max->v, -3200.0 / 3.0, 1e-9);
}

TEST(MomentArea, AskedPointOffTheBeamIsRefused) {
    const Solved s = udl_span_with_joint_at_18();
    const std::vector<std::pair<DeflectionTarget, std::string_view>> cases = {
        {DeflectionTarget::beam(20.5), sd::TARGET_OFF_BEAM},
        {DeflectionTarget::beam(-0.1), sd::TARGET_OFF_BEAM},
        {DeflectionTarget::beam(std::nan("")), sd::TARGET_OFF_BEAM},
        {DeflectionTarget::at_node(9, "y"), sd::TARGET_OFF_BEAM},
        {DeflectionTarget::at_node(2, "x"), sd::TARGET_ALONG_BEAM},
    };
    for (const auto& [target, message] : cases) {
        AnalysisOptions o;
        o.deflection_target = target;
        EXPECT_EQ(refusal_of([&] { sd::moment_area(s.model, s.cls, s.result, o); }), std::string(message));
        EXPECT_EQ(refusal_of([&] { sd::conjugate_beam(s.model, s.cls, s.result, o); }), std::string(message));
    }
}

TEST(DeflectionTarget, FramesTakeTheLargestTranslation) {
    const Solved s = off_centre();
    const engine::types::Classification frame = test_support::classification("frame");
    AnalysisResult r;
    r.displacements = solver::result::Displacements{};
    r.displacements->insert_or_assign(1, solver::result::JointDisplacement{0.0, -0.5, 0.1});
    r.displacements->insert_or_assign(2, solver::result::JointDisplacement{0.5, 0.0, 0.0});
    EXPECT_EQ(sd::_target(s.model, frame, r, {}), DeflectionTarget::at_node(1, "y"));
    r.displacements->insert_or_assign(1, solver::result::JointDisplacement{0.0, 0.0, 0.0});
    r.displacements->insert_or_assign(2, solver::result::JointDisplacement{0.0, 0.0, 0.0});
    EXPECT_EQ(sd::_target(s.model, frame, r, {}), DeflectionTarget::at_node(1, "x"));
    r.displacements.reset();
    EXPECT_EQ(sd::_target(s.model, frame, r, {}), DeflectionTarget::at_node(2, "y"));
    // An option wins unchecked.
    AnalysisOptions o;
    o.deflection_target = DeflectionTarget::at_node(7, "x");
    EXPECT_EQ(sd::_target(s.model, frame, r, o), DeflectionTarget::at_node(7, "x"));
}

TEST(UnitLoad, BeamTargetsAndReleasedMembers) {
    // SS 6 m UDL 10 (no E or I): mid-span −5wL⁴/384 by a member point load.
    const Solved s =
        solved(ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {plain(1, 1, 2)},
                                   {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                   {test_support::udl(1, 1, 6.0, 10.0)}),
               "beam", 0, "classical_equilibrium");
    AnalysisOptions mid;
    mid.deflection_target = DeflectionTarget::beam(3.0);
    const sd::Record rec = sd::unit_load(s.model, s.cls, s.result, mid);
    EXPECT_NEAR(*rec.value, -168.75, 1e-9);
    const auto& ul = *rec.payload_if<sd::UnitLoad>();
    EXPECT_EQ(ul.direction, (std::pair<double, double>{0.0, 1.0}));
    EXPECT_EQ(ul.rows.size(), 1u);
    EXPECT_EQ(ul.rows.at(0).as_map().keys(),
              (std::vector<std::string>{"member", "integral", "EI", "value", "m"}));
    EXPECT_EQ(ul.redundants.size(), 0u);
    // A point beyond the beam has no member to load.
    AnalysisOptions off;
    off.deflection_target = DeflectionTarget::beam(7.0);
    EXPECT_EQ(refusal_of([&] { sd::unit_load(s.model, s.cls, s.result, off); }),
              std::string(sd::TARGET_OFF_BEAM));
}

TEST(UnitLoad, CantileverUnderUniformLoadAndCastigliano) {
    // Fixed at 0, 4 m, 10 kN/m: tip wL⁴/8 = 320 down.
    const Solved s = solved(
        ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0)}, {plain(1, 1, 2)},
                            {ms::Support(1, "fixed")}, {}, {test_support::udl(1, 1, 4.0, 10.0)}),
        "beam", 0, "classical_equilibrium");
    const sd::Record ul = sd::compute(s.model, s.cls, s.result, "unit_load", {});
    const sd::Record cast = sd::compute(s.model, s.cls, s.result, "castigliano_deflection", {});
    EXPECT_NEAR(*ul.value, -320.0, 1e-9);
    EXPECT_EQ(cast.method, "unit_load");
    EXPECT_EQ(*cast.value, *ul.value);
    EXPECT_TRUE(cast.ok);
    EXPECT_TRUE(cast.symbolic);
}

TEST(UnitLoad, IndeterminateTrussKeepsARowForTheReleasedMember) {
    // Square 4 × 3 with both diagonals on a pin and a roller: degree 1, one
    // member released.  10 kN across at the top.
    const ms::StructuralModel truss(
        {ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 4, 3), ms::Node(4, 0, 3)},
        {ms::Member(1, 1, 2, "truss"), ms::Member(2, 2, 3, "truss"), ms::Member(3, 3, 4, "truss"),
         ms::Member(4, 4, 1, "truss"), ms::Member(5, 1, 3, "truss"), ms::Member(6, 2, 4, "truss")},
        {ms::Support(1, "pin"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 4, 10.0, 0.0)});
    const Solved s = solved(truss, "truss", 1, "force_method");
    const sd::Record rec = sd::unit_load(s.model, s.cls, s.result, {});
    const auto& ul = *rec.payload_if<sd::UnitLoad>();
    EXPECT_EQ(ul.rows.size(), 6u);
    ASSERT_EQ(ul.redundants.size(), 1u);
    const int removed = static_cast<int>(ul.redundants.at(0).get("member").as_int());
    for (const core::Value& row : ul.rows.as_list()) {
        if (row.get("member").as_int() == removed) {
            EXPECT_EQ(row.get("n").as_number(), 0.0);
            EXPECT_EQ(row.get("value").as_number(), 0.0);
        }
    }
    // The matrix displacement at the target agrees.
    const auto t = ul.target;
    ASSERT_EQ(t.kind, "node");
    const auto& d = s.result.displacements->at(t.node);
    EXPECT_NEAR(*rec.value, t.component == "x" ? d.ux : d.uy, 1e-9);
}

// A frame of 10 storeys and 10 bays (degree 300): the unit-load integral
// ∫M·m/EI plus the axial work Σ N·n·L/EA that it leaves out is, by virtual
// work, the matrix displacement at the target.
TEST(UnitLoad, LargeFrameAgreesWithTheMatrixDisplacementByVirtualWork) {
    const ms::StructuralModel frame = test_support::storey_frame(10, 10, 3.5, 6.0, 8.0, 15.0);
    const Solved s = solved(frame, "frame", 300, "direct_stiffness");
    const sd::Record rec = sd::unit_load(s.model, s.cls, s.result, {});
    const auto& ul = *rec.payload_if<sd::UnitLoad>();
    EXPECT_EQ(ul.redundants.size(), 300u);
    const auto unit = solver::methods::force_method::statics_from_value(ul.unit_solution);
    double axial = 0.0;
    for (const ms::Member& m : frame.members()) {
        axial += s.result.axial.at(m.id()) * unit.axial.at(m.id()) * frame.geometry(m).L /
                 (*m.E() * *m.A());
    }
    ASSERT_EQ(ul.target.kind, "node");
    const auto& d = s.result.displacements->at(ul.target.node);
    const double matrix = ul.target.component == "x" ? d.ux : d.uy;
    EXPECT_NEAR(*rec.value + axial, matrix, 1e-9 * std::abs(matrix));
    EXPECT_GT(std::abs(axial), 1e-6 * std::abs(matrix));  // the axial work is not negligible here
}

TEST(Dispatch, PropertyStatusAndUnknownCodes) {
    const ms::StructuralModel mixed({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0)},
                                    {test_support::steel(1, 1, 2), plain(2, 2, 3)}, {});
    EXPECT_EQ(sd::_ei_status(mixed, "frame"), (sd::EiStatus{"missing", {2}}));
    EXPECT_EQ(sd::_ei_status(mixed, "truss"), (sd::EiStatus{"missing", {2}}));
    const ms::StructuralModel none({ms::Node(1, 0, 0)}, {}, {});
    EXPECT_EQ(sd::_ei_status(none, "beam").kind, "real");
    // E and A without I: real for a truss and for a truss member (an
    // axial-only bar) in a frame, which bends not at all; symbolic for a
    // frame member that bends.
    const ms::StructuralModel ea({ms::Node(1, 0, 0), ms::Node(2, 4, 0)},
                                 {ms::Member(1, 1, 2, "truss", false, false, 2e8, 0.01)}, {});
    EXPECT_EQ(sd::_ei_status(ea, "truss").kind, "real");
    EXPECT_EQ(sd::_ei_status(ea, "frame").kind, "real");
    const ms::StructuralModel bending({ms::Node(1, 0, 0), ms::Node(2, 4, 0)},
                                      {ms::Member(1, 1, 2, "auto", false, false, 2e8, 0.01)}, {});
    EXPECT_EQ(sd::_ei_status(bending, "frame").kind, "symbolic");

    const Solved s = off_centre();
    EXPECT_EQ(refusal_of([&] { sd::compute(s.model, s.cls, s.result, "guesswork", {}); }),
              std::string(sd::NOT_AVAILABLE));
    const sd::Record truss_refusal =
        sd::compute(mixed, test_support::classification("truss"), s.result, "guesswork", {});
    EXPECT_FALSE(truss_refusal.ok);
    EXPECT_EQ(truss_refusal.method, "guesswork");
    EXPECT_EQ(truss_refusal.message,
              "Deflection cannot be calculated because A and E have not been assigned to "
              "member(s) BC.");
}

TEST(FromDisplacement, JointsRowsAndPeaks) {
    const Solved s = off_centre();
    AnalysisResult r = s.result;
    // Without joint displacements the member field alone gives the peak.
    r.displacements.reset();
    const sd::Record rec = sd::from_displacement_method(s.model, s.cls, r, {});
    const auto& fd = *rec.payload_if<sd::FromDisplacement>();
    ASSERT_EQ(fd.rows.size(), 2u);
    EXPECT_EQ(fd.rows[0], (sd::JointRow{1, 0.0, 0.0, 0.0}));
    ASSERT_TRUE(fd.peak.has_value());
    EXPECT_EQ(fd.peak->member, 1);
    EXPECT_EQ(fd.peak->node, std::nullopt);
    EXPECT_NEAR(*fd.peak->x, 6.0 - std::sqrt(32.0 / 3.0), 1e-6);
    // A joint that moves as far as the member peak wins the tie (a transverse
    // joint movement leaves the member's axial part at zero).
    r.displacements = solver::result::Displacements{};
    r.displacements->insert_or_assign(
        2, solver::result::JointDisplacement{0.0, -fd.peak->magnitude, 0.0});
    r.record["rotations"] = core::Value::Map{{"1", 0.25}};
    r.record["displacements_real"] = false;
    const sd::Record tie = sd::from_displacement_method(s.model, s.cls, r, {});
    const auto& ft = *tie.payload_if<sd::FromDisplacement>();
    EXPECT_EQ(ft.peak->member, std::nullopt);
    EXPECT_EQ(ft.peak->node, 2);
    EXPECT_EQ(ft.rows[0].rz, 0.25);
    EXPECT_FALSE(ft.real);
}

}  // namespace
