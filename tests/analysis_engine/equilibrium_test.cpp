// The equilibrium analysis: the elimination kernel, support unknowns, loads as
// free-body forces with their recorded steps, the branch choice, the method
// of joints, the rigid-body equations and their failure records.
#include "analysis_engine/equilibrium.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.hpp"
#include "solver/result.hpp"
#include "plain_models.hpp"

namespace {

using analysis_engine::analyze;
using analysis_engine::Force;
using core::Value;
using namespace plain_models;

TEST(EquilibriumSolveTest, GaussJordanCases) {
    using M = std::vector<std::vector<double>>;
    using V = std::vector<double>;
    struct Case {
        M A;
        V b;
        std::optional<V> x;
    };
    const Case cases[] = {
        {{{2}}, {4}, V{2.0}},
        {{{0, 1}, {1, 0}}, {3, 5}, V{5.0, 3.0}},         // row exchange
        {{{1, 2}, {2, 4}}, {3, 6}, std::nullopt},        // singular
        {{{1e-9}}, {1}, V{999999999.9999999}},           // pivot exactly at the tolerance is kept
        {{{9.9e-10}}, {1}, std::nullopt},                // below it fails
        {{{1, 1}, {-1, 1}}, {2, 0}, V{1.0, 1.0}},        // tie: the upper row pivots
        {{}, {}, V{}},                                   // empty system
        {{{1, 0}, {0, 1}}, {1, 2, 3}, std::nullopt},     // b longer than A
        {{{1, 0, 0}, {0, 1}}, {1, 2}, std::nullopt},     // a row of the wrong length
    };
    for (const Case& c : cases) {
        const M A = c.A;
        const V b = c.b;
        EXPECT_EQ(analysis_engine::solve(A, b), c.x);
        EXPECT_EQ(A, c.A);
        EXPECT_EQ(b, c.b);
    }
}

TEST(EquilibriumUnknownsTest, SupportKinds) {
    analysis_engine::Nodes nodes;
    nodes.order = {1};
    nodes.xy[1] = {2.0, 3.0};
    using U = analysis_engine::Unknown;
    const auto of = [&](const char* kind, double angle) {
        return analysis_engine::support_unknowns(Value::List{1, kind, angle}, nodes);
    };
    const std::vector<U> fixed{{1, "R_x", 2, 3, 1, 0}, {1, "R_y", 2, 3, 0, 1}, {1, "M", 2, 3, 0, 0}};
    EXPECT_EQ(of("Fixed", 30.0), fixed);
    EXPECT_EQ(of("fixed pin", 0.0), fixed);  // "fixed" is tested first
    const std::vector<U> pin{{1, "R_x", 2, 3, 1, 0}, {1, "R_y", 2, 3, 0, 1}};
    EXPECT_EQ(of("HINGE", 0.0), pin);
    EXPECT_EQ(of("spinner", 0.0), pin);
    EXPECT_EQ(of("Roller", 90.0), (std::vector<U>{{1, "R_n", 2, 3, 6.123233995736766e-17, 1.0}}));
    EXPECT_EQ(of("Cable", 225.0), (std::vector<U>{{1, "R_n", 2, 3, -0.7071067811865477, -0.7071067811865475}}));
    EXPECT_EQ(of("", 0.0), (std::vector<U>{{1, "R_n", 2, 3, 1.0, 0.0}}));
}

TEST(EquilibriumLoadsTest, ResultantsOfEachKind) {
    logic::Load tri_l(3, "triangle", "member");
    tri_l.member_id = 1;
    tri_l.wmax_kNpm = 6.0;
    tri_l.start = 0.0;
    tri_l.end = 3.0;
    tri_l.direction = "LtoR";
    logic::Load tri_r = tri_l;
    tri_r.id = 4;
    tri_r.direction = "RtoL";
    logic::Load trap(5, "trapezoid", "member");
    trap.member_id = 1;
    trap.w1_kNpm = 2.0;
    trap.w2_kNpm = 4.0;
    trap.start = 0.0;
    trap.end = 3.0;
    logic::Load para(6, "parabola", "member");
    para.member_id = 1;
    para.wmax_kNpm = 3.0;
    logic::Load angled = node_point(8, 2, 10.0, "down");
    angled.angle_global_deg = 0.0;
    logic::Load text_joint = node_point(9, 2, 10.0);
    const Value m0 = plain_model({{1, 0, 0}, {2, 6, 0}}, {{1, 1, 2}}, {},
                           {member_udl(2, 1, 5.0, 1.0, 4.0), tri_l, tri_r, trap, para, angled,
                            member_point(10, 1, std::nullopt, 4.0), member_point(11, 1, 8.0, 4.0),
                            member_point(12, 1, -1.0, 4.0), text_joint});
    Value m = m0;
    m.get("loads").at(9)["node_id"] = "2";  // a text id names no joint
    const auto fb = analysis_engine::free_body(m);
    const std::vector<Force> expected{
        {2.5, 0, 0, -15, "P_2"},  {2, 0, 0, -9, "P_3"},  {1, 0, 0, -9, "P_4"}, {5.0 / 3.0, 0, 0, -9, "P_5"},
        {3, 0, 0, -12, "P_6"},    {6, 0, 10, 0, "P_8"},  {3, 0, 0, -4, "P_10"}, {6, 0, 0, -4, "P_11"},
        {0, 0, 0, -4, "P_12"}};
    ASSERT_EQ(fb.forces.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(fb.forces[k].x, expected[k].x, 1e-12) << k;
        EXPECT_NEAR(fb.forces[k].fx, expected[k].fx, 1e-12) << k;
        EXPECT_NEAR(fb.forces[k].fy, expected[k].fy, 1e-12) << k;
        EXPECT_EQ(fb.forces[k].label, expected[k].label);
    }
    EXPECT_EQ(fb.load_steps.size(), expected.size());
}

TEST(EquilibriumLoadsTest, StepTextAndCoupleSense) {
    const Value m = plain_model({{1, 0, 0}, {2, 3, 0}}, {{1, 1, 2}}, {{1, "Fixed", 90.0}},
                          {node_point(7, 2, 10.0), couple(8, "node", 2, 5.0)});
    const auto fb = analysis_engine::free_body(m);
    ASSERT_EQ(fb.load_steps.size(), 1u);
    const Value& s = fb.load_steps.at(0);
    EXPECT_EQ(s.get("title").as_text(), "Load P_7");
    EXPECT_EQ(s.get("latex").as_text(), R"x(P_7=(0.000\\,\\mathrm{kN},\,-10.000\\,\\mathrm{kN})\\quad @\\quad (3.000,\,0.000))x");
    EXPECT_EQ(s.get("text").as_text(),
              "This is the force used in the free-body diagram. Distributed loads are first replaced by their "
              "statically equivalent resultant.");
    // A stored couple of 5 (clockwise positive) enters as −5 counter-clockwise.
    ASSERT_EQ(fb.couples.size(), 1u);
    EXPECT_EQ(fb.couples[0], (std::pair<double, std::string>{-5.0, "M_8"}));
}

// Three bars on a pin and a roller, 10 kN down at the top joint.
Value triangle(const char* pin = "Hinge", std::vector<logic::Load> loads = {node_point(1, 3, 10.0)}) {
    return plain_model({{1, 0, 0}, {2, 4, 0}, {3, 2, 2}}, {{1, 1, 2}, {2, 2, 3}, {3, 1, 3}},
                 {{1, pin, 90.0}, {2, "Roller", 90.0}}, std::move(loads));
}

TEST(EquilibriumTrussTest, TriangleByJoints) {
    const Value r = analyze(triangle());
    ASSERT_TRUE(r.get("ok").as_bool());
    EXPECT_EQ(r.get("message").as_text(), "Analysis completed using the method of joints.");
    EXPECT_EQ(r.get("structure").as_text(), "truss");
    const Value::List& f = r.get("member_forces").as_list();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_NEAR(f[0].get("value").as_real(), 5.0, 1e-12);
    EXPECT_EQ(f[0].get("state").as_text(), "Tension");
    EXPECT_NEAR(f[1].get("value").as_real(), -5.0 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(f[2].get("state").as_text(), "Compression");
    const Value::List& re = r.get("reactions").as_list();
    ASSERT_EQ(re.size(), 3u);
    EXPECT_EQ(re[0].get("component").as_text(), "R_x");
    EXPECT_EQ(re[2].get("component").as_text(), "R_n");
    EXPECT_NEAR(re[1].get("value").as_real(), 5.0, 1e-12);
    EXPECT_NEAR(re[2].get("value").as_real(), 5.0, 1e-12);
    EXPECT_EQ(re[2].get("unit").as_text(), "kN");
    const Value::List& steps = r.get("steps").as_list();
    ASSERT_EQ(steps.size(), 1u + 1u + 3u + 3u);
    EXPECT_EQ(steps[0].get("latex").as_text(), R"(\\sum F_x=0,\\qquad \\sum F_y=0)");
    EXPECT_EQ(steps[3].get("title").as_text(), "Reaction at node 1");
    EXPECT_EQ(steps[3].get("latex").as_text(), R"(R_y=5.000\\,\\mathrm{kN})");
    EXPECT_EQ(steps[5].get("title").as_text(), "Member 1");
    EXPECT_EQ(steps[6].get("latex").as_text(), R"(N_{2}=-7.071\\,\\mathrm{kN})");
    EXPECT_EQ(steps[6].get("text").as_text(), "Positive is tension; this result is compression.");
    EXPECT_NEAR(r.get("checks").get("sum_fx").as_real(), 0.0, 1e-12);
    EXPECT_NEAR(r.get("checks").get("sum_fy").as_real(), 0.0, 1e-12);
}

TEST(EquilibriumTrussTest, BranchChoiceAndFailures) {
    // A fixed support, a member load, a couple, or a scope not exactly "node" leave the truss branch.
    EXPECT_EQ(analyze(triangle("Fixed")).get("message").as_text(),
              "Classical equilibrium alone has 3 equations but this model has 4 reaction unknowns. The structure is "
              "statically indeterminate; select a compatibility method such as Force Method, Slope-Deflection, "
              "Moment Distribution, Castigliano, or Matrix Stiffness.");
    logic::Load odd_scope = node_point(1, 3, 10.0);
    odd_scope.scope = "Node";
    for (const Value& m : {triangle("Hinge", {member_point(1, 1, 2.0, 10.0)}), triangle("Hinge", {odd_scope}),
                           triangle("Hinge", {couple(1, "node", 3, 4.0)})}) {
        const Value r = analyze(m);
        ASSERT_TRUE(r.get("ok").as_bool()) << r.get("message").as_text();
        EXPECT_EQ(r.get("structure").as_text(), "beam");
        EXPECT_FALSE(r.contains("member_forces"));
    }
    // A portal on two hinges, loaded at a joint: m + r ≠ 2j.
    const Value portal = plain_model({{1, 0, 0}, {2, 0, 4}, {3, 6, 4}, {4, 6, 0}}, {{1, 1, 2}, {2, 2, 3}, {3, 3, 4}},
                               {{1, "Hinge", 90.0}, {4, "Hinge", 90.0}}, {node_point(1, 2, 10.0, "right")});
    const Value r = analyze(portal);
    EXPECT_FALSE(r.get("ok").as_bool());
    EXPECT_EQ(r.get("message").as_text(), "Method of joints needs m + r = 2j; this truss has 3 + 4 \u2260 2(4).");
    EXPECT_EQ(r.size(), 4u);
    EXPECT_TRUE(r.get("steps").as_list().empty());
    // A zero-length bar makes the joint equations singular.
    Value flat = triangle();
    flat.get("nodes")["3"] = Value::List{4.0, 0.0};
    flat.get("nodes")["2"] = Value::List{4.0, 0.0};
    flat.get("nodes")["1"] = Value::List{0.0, 1.0};
    EXPECT_EQ(analyze(flat).get("message").as_text(),
              "Joint equilibrium equations are singular. Check truss geometry and supports.");
}

TEST(EquilibriumRigidBodyTest, CantileverRecord) {
    const Value r = analyze(plain_model({{1, 0, 0}, {2, 4, 0}}, {{1, 1, 2}}, {{1, "Fixed", 90.0}}, {node_point(1, 2, 10.0)}));
    ASSERT_TRUE(r.get("ok").as_bool());
    EXPECT_EQ(r.get("message").as_text(), "Analysis completed using planar rigid-body equilibrium.");
    const Value& sys = r.get("equilibrium_system");
    EXPECT_EQ(sys.get("coefficient_matrix"), (Value::List{Value::List{1.0, 0.0, 0.0}, Value::List{0.0, 1.0, 0.0},
                                                          Value::List{0.0, 0.0, 1.0}}));
    EXPECT_EQ(sys.get("right_hand_side"), (Value::List{-0.0, 10.0, 40.0}));
    EXPECT_EQ(sys.get("unknowns"), (Value::List{"R_x_1", "R_y_1", "M_1"}));
    EXPECT_EQ(sys.get("moment_reference").as_text(), "A");
    const Value::List& re = r.get("reactions").as_list();
    EXPECT_NEAR(re[1].get("value").as_real(), 10.0, 1e-12);
    EXPECT_NEAR(re[2].get("value").as_real(), 40.0, 1e-12);
    EXPECT_EQ(re[2].get("unit").as_text(), "kN\u00b7m");
    const Value::List& steps = r.get("steps").as_list();
    ASSERT_EQ(steps.size(), 10u);
    const auto latex = [&](std::size_t k) { return steps[k].get("latex").as_text(); };
    EXPECT_EQ(latex(0), R"(\\sum F_x=0,\\qquad \\sum F_y=0,\\qquad \\sum M_A=0)");
    EXPECT_EQ(latex(2), R"(\\sum F_x^{load}=0.000\\;\\mathrm{kN},\\quad \\sum F_y^{load}=-10.000\\;\\mathrm{kN})");
    EXPECT_EQ(latex(3), R"(\\sum M_A^{load}=-40.000\\;\\mathrm{kN\\,m})");
    // The right-hand side −0.0 prints without its sign.
    EXPECT_EQ(latex(4), R"(\\sum F_x=0:\quad (1.000)R_x_{1} = 0.000)");
    EXPECT_EQ(latex(5), R"(\\sum F_y=0:\quad (1.000)R_y_{1} = 10.000)");
    EXPECT_EQ(latex(6), R"(\\sum M_A=0:\quad (1.000)M_{1} = 40.000)");
    EXPECT_EQ(steps[9].get("title").as_text(), "Solve M_{1}");
    EXPECT_EQ(latex(9), R"(M_{1}=40.000\\,\\mathrm{kN\,m})");
    for (const char* k : {"sum_fx", "sum_fy", "sum_m"}) EXPECT_NEAR(r.get("checks").get(k).as_real(), 0.0, 1e-12);
    EXPECT_EQ(r.get("forces").at(0), (Value::Map{{"x", 4.0}, {"y", 0.0}, {"fx", 0.0}, {"fy", -10.0}, {"label", "P_1"}}));
}

TEST(EquilibriumRigidBodyTest, BeamOfTwoMembersAndAStructureWithoutMembers) {
    const Value r = analyze(plain_model({{1, 0, 0}, {2, 3, 0}, {3, 6, 0}}, {{1, 1, 2}, {2, 2, 3}},
                                  {{1, "Hinge", 90.0}, {3, "Roller", 90.0}},
                                  {member_udl(1, 1, 10.0, std::nullopt, std::nullopt),
                                   member_udl(2, 2, 10.0, std::nullopt, std::nullopt)}));
    ASSERT_TRUE(r.get("ok").as_bool());
    EXPECT_EQ(r.get("structure").as_text(), "beam");
    EXPECT_EQ(r.get("equilibrium_system").get("unknowns"), (Value::List{"R_x_1", "R_y_1", "R_n_3"}));
    EXPECT_NEAR(r.get("reactions").at(2).get("value").as_real(), 30.0, 1e-12);
    // Horizontal and inclined reactions are absent from the moment equation at A.
    EXPECT_EQ(r.get("steps").at(7).get("latex").as_text(), R"(\\sum M_A=0:\quad (6.000)R_n_{3} = 180.000)");

    const Value lone = analyze(plain_model({{1, 0, 0}}, {}, {{1, "Fixed", 0.0}}, {node_point(1, 1, 3.0)}));
    ASSERT_TRUE(lone.get("ok").as_bool());
    EXPECT_EQ(lone.get("structure").as_text(), "structure");
}

TEST(EquilibriumRigidBodyTest, FailureRecords) {
    const auto beam = [](std::vector<std::tuple<std::int64_t, std::string, double>> supports,
                         std::vector<logic::Load> loads = {node_point(1, 2, 10.0)}) {
        return analyze(plain_model({{1, 0, 0}, {2, 3, 0}, {3, 6, 0}}, {{1, 1, 2}, {2, 2, 3}}, std::move(supports),
                             std::move(loads)));
    };
    EXPECT_EQ(beam({{1, "Hinge", 90.0}, {3, "Hinge", 90.0}}).get("message").as_text().substr(0, 66),
              "Classical equilibrium alone has 3 equations but this model has 4 r");
    for (const auto& supports : {std::vector<std::tuple<std::int64_t, std::string, double>>{},
                                 {{1, "Roller", 90.0}, {3, "Roller", 90.0}}}) {
        const Value r = beam(supports);
        EXPECT_FALSE(r.get("ok").as_bool());
        EXPECT_EQ(r.get("message").as_text(),
                  "Classical equilibrium needs exactly 3 reaction unknowns but this model has " +
                      std::to_string(supports.size()) + ". Add or change supports so the structure is stable.");
    }
    EXPECT_EQ(beam({{1, "Roller", 90.0}, {2, "Roller", 90.0}, {3, "Roller", 90.0}}).get("message").as_text(),
              "The equilibrium equations are singular. Check support directions and geometry.");
    // A cable pushing by more than 1e-9 kN is refused; by less it passes.
    const Value pushed = beam({{1, "Hinge", 90.0}, {3, "Cable", 90.0}}, {node_point(1, 3, 2e-9, "up")});
    EXPECT_EQ(pushed.get("message").as_text(),
              "Cable support at node 3 would carry compression. A cable is tension-only; change its direction, use a "
              "link, or revise the structure.");
    EXPECT_TRUE(pushed.get("reactions").as_list().empty());
    EXPECT_TRUE(beam({{1, "Hinge", 90.0}, {3, "Cable", 90.0}}, {node_point(1, 3, 1e-10, "up")}).get("ok").as_bool());
}

TEST(EquilibriumRigidBodyTest, OverflowIsNotASuccess) {
    // 1e308 kN at 4 m has a moment beyond the largest double.
    const Value r = analyze(plain_model({{1, 0, 0}, {2, 4, 0}}, {{1, 1, 2}}, {{1, "Fixed", 90.0}}, {node_point(1, 2, 1e308)}));
    EXPECT_FALSE(r.get("ok").as_bool()) << r.get("reactions").repr();
    EXPECT_EQ(r.get("message").as_text(), std::string(solver::result::TOO_LARGE));
}

TEST(EquilibriumRigidBodyTest, MalformedModelRaises) {
    Value m = plain_model({{1, 0, 0}}, {}, {{1, "Fixed", 0.0}});
    m.as_map().erase("loads");
    EXPECT_THROW(analyze(m), core::KeyError);
    Value bad = plain_model({{1, 0, 0}, {2, 3, 0}}, {{1, 1, 9}}, {{1, "Fixed", 0.0}},
                      {member_udl(1, 1, 1.0, std::nullopt, std::nullopt)});
    EXPECT_THROW(analyze(bad), core::KeyError);  // member end missing from the joints
}

}  // namespace
