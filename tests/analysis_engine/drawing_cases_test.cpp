// Hand-worked structures drawn in the drawing store and solved on the older
// path (plain model → equilibrium analysis → section cuts / closed forms)
// and on the current path (structural model → analysis commands): both give
// the textbook reactions and end actions, and the same numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "analysis_engine/equilibrium.hpp"
#include "analysis_engine/member_diagrams.hpp"
#include "analysis_engine/scene_model.hpp"
#include "analysis_engine/simple_beam.hpp"
#include "analysis_engine/stiffness_model.hpp"
#include "app/commands.hpp"
#include "model/from_canvas/project_model.hpp"
#include "solver/direct_stiffness.hpp"

namespace {

using core::Value;
using draw::DrawingStore;

// Joint at (x, y) in engineering axes: the store keeps y pointing down.
void joint(DrawingStore& dg, double x, double y) { dg.add_node_direct(x, -y); }
void bar(DrawingStore& dg, double x0, double y0, double x1, double y1) {
    dg.append_member_direct(x0, -y0, x1, -y1);
}

logic::LoadPtr nodal(std::int64_t id, std::int64_t node, double P, const char* dir) {
    auto l = std::make_shared<logic::Load>(id, "point", "node");
    l->node_id = node;
    l->P_kN = P;
    l->axis_dir = dir;
    return l;
}
logic::LoadPtr member_point(std::int64_t id, std::int64_t member, double x, double P) {
    auto l = std::make_shared<logic::Load>(id, "point", "member");
    l->member_id = member;
    l->x = x;
    l->P_kN = P;
    l->axis_dir = "down";
    return l;
}
logic::LoadPtr member_udl(std::int64_t id, std::int64_t member, double w, double L) {
    auto l = std::make_shared<logic::Load>(id, "udl", "member");
    l->member_id = member;
    l->w_kNpm = w;
    l->start = 0.0;
    l->end = L;
    l->axis_dir = "down";
    return l;
}

struct Solved {
    Value model;
    Value result;
    solver::result::AnalysisResultPtr current;
};

Solved solve_both(const DrawingStore& dg, std::vector<logic::LoadPtr> loads,
                  const model::from_canvas::Roles& roles = {}) {
    const auto dict = model::from_canvas::build_model_from_canvas(dg, std::move(loads));
    Solved s{analysis_engine::scene_model(dict), Value(), nullptr};
    s.result = analysis_engine::analyze(s.model);
    const auto m = model::from_canvas::from_analysis_dict(dict, {}, roles);
    EXPECT_TRUE(m->input_issues().empty());
    s.current = app::commands::run_analysis(*m, "classical_equilibrium");
    return s;
}

double reaction(const Value& result, std::int64_t node, const std::string& component) {
    for (const Value& r : result.get("reactions").as_list()) {
        if (r.get("node").as_int() == node && r.get("component").as_text() == component) return r.get("value").as_real();
    }
    ADD_FAILURE() << "no reaction " << component << " at " << node;
    return NAN;
}

// Equal to 1e-9 relative (absolute near zero).
void expect_same(double a, double b, const std::string& what) {
    EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::max(std::abs(a), std::abs(b)))) << what;
}

TEST(DrawingCasesTest, TrussByJointsMatchesTheCommandsAndTheStiffnessSolver) {
    DrawingStore dg;
    joint(dg, 0, 0);  // 1 A
    joint(dg, 4, 0);  // 2 D
    joint(dg, 8, 0);  // 3 B
    joint(dg, 4, 3);  // 4 C
    bar(dg, 0, 0, 4, 0);  // AD
    bar(dg, 4, 0, 8, 0);  // DB
    bar(dg, 0, 0, 4, 3);  // AC
    bar(dg, 4, 3, 8, 0);  // CB
    bar(dg, 4, 3, 4, 0);  // CD
    dg.supports = {{1, "Hinge", 90.0}, {3, "Roller", 90.0}};
    const std::vector<logic::LoadPtr> loads{nodal(1, 2, 30.0, "down"), nodal(2, 4, 12.0, "right")};
    model::from_canvas::Roles roles;
    for (std::int64_t m = 1; m <= 5; ++m) roles.insert_or_assign(m, "truss");
    const Solved s = solve_both(dg, loads, roles);

    ASSERT_TRUE(s.result.get("ok").as_bool()) << s.result.get("message").as_text();
    EXPECT_EQ(s.result.get("structure").as_text(), "truss");
    EXPECT_NEAR(reaction(s.result, 1, "R_x"), -12.0, 1e-9);
    EXPECT_NEAR(reaction(s.result, 1, "R_y"), 10.5, 1e-9);
    EXPECT_NEAR(reaction(s.result, 3, "R_n"), 19.5, 1e-9);
    const double by_hand[] = {26.0, 26.0, -17.5, -32.5, 30.0};  // AD, DB, AC, CB, CD
    const Value::List& forces = s.result.get("member_forces").as_list();
    ASSERT_EQ(forces.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(forces[k].get("value").as_real(), by_hand[k], 1e-9) << "member " << k + 1;
        EXPECT_EQ(forces[k].get("state").as_text(), by_hand[k] >= 0 ? "Tension" : "Compression");
    }

    ASSERT_TRUE(s.current->ok) << s.current->message;
    expect_same(s.current->reaction(1, "Rx"), reaction(s.result, 1, "R_x"), "A_x");
    expect_same(s.current->reaction(1, "Ry"), reaction(s.result, 1, "R_y"), "A_y");
    expect_same(s.current->reaction(3, "Rn"), reaction(s.result, 3, "R_n"), "B_y");
    for (std::size_t k = 0; k < 5; ++k) {
        expect_same(s.current->axial.at(static_cast<int>(k + 1)), forces[k].get("value").as_real(), "axial");
    }

    // The SI record of the same drawing, solved by the plain-record truss solver.
    std::map<std::int64_t, logic::MemberProperties> props;
    for (std::int64_t m = 1; m <= 5; ++m) {
        props[m] = {logic::Material(1, "Steel", "Steel", 200000.0, 78.5),
                    std::make_shared<logic::Section>(1, "S", "Custom", Value::Map{}, 1000.0, 1e6)};
    }
    const auto [record, messages] = analysis_engine::build_direct_stiffness_model(s.model, props);
    ASSERT_TRUE(messages.empty()) << messages.front();
    const Value stiff = solver::direct_stiffness::solve_truss_2d(record);
    ASSERT_TRUE(stiff.get("ok").as_bool());
    for (const Value& m : stiff.get("member_results").as_list()) {
        const auto id = m.get("id").as_int();
        expect_same(m.get("axial").as_number() / 1000.0, forces[id - 1].get("value").as_real(), "stiffness axial");
    }
}

TEST(DrawingCasesTest, ClockwiseCoupleAtMidSpanGivesTheSameReactionsOnBothPaths) {
    DrawingStore dg;
    joint(dg, 0, 0);
    joint(dg, 6, 0);
    bar(dg, 0, 0, 6, 0);
    dg.supports = {{1, "Hinge", 90.0}, {2, "Roller", 90.0}};
    auto couple = std::make_shared<logic::Load>(1, "moment", "member");
    couple->member_id = 1;
    couple->x = 3.0;
    couple->M_kNm = 12.0;  // stored clockwise positive
    const Solved s = solve_both(dg, {couple});

    ASSERT_TRUE(s.result.get("ok").as_bool()) << s.result.get("message").as_text();
    EXPECT_NEAR(reaction(s.result, 1, "R_y"), -2.0, 1e-12);
    EXPECT_NEAR(reaction(s.result, 2, "R_n"), 2.0, 1e-12);
    ASSERT_TRUE(s.current->ok) << s.current->message;
    expect_same(s.current->reaction(1, "Ry"), -2.0, "A_y");
    expect_same(s.current->reaction(2, "Rn"), 2.0, "B_y");

    // The cut closes: sagging −6 just left of the couple, +6 just right, 0 at both ends.
    const Value d = analysis_engine::classical_member_diagrams(s.model, s.result, 121);
    const Value::List& M = d.get("1").get("moment_Nm").as_list();
    EXPECT_NEAR(M.front().as_real(), 0.0, 1e-9);
    EXPECT_NEAR(M[59].as_real(), -2000.0 * 2.95, 1e-6);
    EXPECT_NEAR(M[60].as_real(), 6000.0, 1e-6);
    EXPECT_NEAR(M.back().as_real(), 0.0, 1e-6);
    EXPECT_EQ(d.get("1").get("load_profile").as_text(), "piecewise");
}

// End actions of the cuts (N, N·m) against the commands' end forces (kN, kN·m).
void expect_end_actions(const Solved& s, const Value& diagrams) {
    for (const auto& [id, ef] : s.current->end_forces) {
        const Value& rec = diagrams.get(std::to_string(id));
        expect_same(rec.get("axial_i_N").as_real() / 1000.0, ef.N_i, "N_i of " + std::to_string(id));
        expect_same(rec.get("shear_i_N").as_real() / 1000.0, ef.V_i, "V_i of " + std::to_string(id));
        expect_same(rec.get("moment_i_Nm").as_real() / 1000.0, ef.M_i, "M_i of " + std::to_string(id));
    }
}

TEST(DrawingCasesTest, PortalOnPinAndRollerCutsToTheHandMoments) {
    DrawingStore dg;
    joint(dg, 0, 0);  // A
    joint(dg, 0, 4);  // B
    joint(dg, 6, 4);  // C
    joint(dg, 6, 0);  // D
    bar(dg, 0, 0, 0, 4);
    bar(dg, 0, 4, 6, 4);
    bar(dg, 6, 4, 6, 0);
    dg.supports = {{1, "Hinge", 90.0}, {4, "Roller", 90.0}};
    const Solved s = solve_both(dg, {nodal(1, 2, 10.0, "right"), member_point(2, 2, 3.0, 20.0)});

    ASSERT_TRUE(s.result.get("ok").as_bool()) << s.result.get("message").as_text();
    EXPECT_NEAR(reaction(s.result, 1, "R_x"), -10.0, 1e-9);
    EXPECT_NEAR(reaction(s.result, 1, "R_y"), 10.0 / 3.0, 1e-9);
    EXPECT_NEAR(reaction(s.result, 4, "R_n"), 50.0 / 3.0, 1e-9);
    ASSERT_TRUE(s.current->ok) << s.current->message;
    expect_same(s.current->reaction(1, "Rx"), reaction(s.result, 1, "R_x"), "A_x");
    expect_same(s.current->reaction(1, "Ry"), reaction(s.result, 1, "R_y"), "A_y");
    expect_same(s.current->reaction(4, "Rn"), reaction(s.result, 4, "R_n"), "D_y");

    const Value d = analysis_engine::classical_member_diagrams(s.model, s.result, 121);
    ASSERT_EQ(d.size(), 3u);
    // |M| by hand: 40 at B (column top and beam start), 50 under the load, 0 at C and D.
    EXPECT_NEAR(std::abs(d.get("1").get("moment_Nm").as_list().back().as_real()), 40000.0, 1e-6);
    const Value::List& beam = d.get("2").get("moment_Nm").as_list();
    EXPECT_NEAR(std::abs(beam.front().as_real()), 40000.0, 1e-6);
    EXPECT_NEAR(std::abs(beam[60].as_real()), 50000.0, 1e-6);
    EXPECT_NEAR(beam.back().as_real(), 0.0, 1e-6);
    EXPECT_NEAR(d.get("3").get("moment_Nm").as_list().front().as_real(), 0.0, 1e-6);
    EXPECT_NEAR(d.get("3").get("moment_Nm").as_list().back().as_real(), 0.0, 1e-6);
    expect_end_actions(s, d);
}

TEST(DrawingCasesTest, CantileverTipLoad) {
    DrawingStore dg;
    joint(dg, 0, 0);
    joint(dg, 4, 0);
    bar(dg, 0, 0, 4, 0);
    dg.supports = {{1, "Fixed", 90.0}};
    const Solved s = solve_both(dg, {nodal(1, 2, 10.0, "down")});

    ASSERT_TRUE(s.result.get("ok").as_bool()) << s.result.get("message").as_text();
    EXPECT_NEAR(reaction(s.result, 1, "R_y"), 10.0, 1e-12);
    EXPECT_NEAR(reaction(s.result, 1, "M"), 40.0, 1e-12);
    ASSERT_TRUE(s.current->ok) << s.current->message;
    expect_same(s.current->reaction(1, "Ry"), 10.0, "R_y");
    expect_same(s.current->reaction(1, "Mz"), 40.0, "M");
    const Value d = analysis_engine::classical_member_diagrams(s.model, s.result);
    EXPECT_NEAR(d.get("1").get("moment_Nm").as_list().front().as_real(), -40000.0, 1e-6);  // hogging at the wall
    EXPECT_NEAR(d.get("1").get("shear_i_N").as_real(), 10000.0, 1e-9);
    expect_end_actions(s, d);
}

TEST(DrawingCasesTest, SimpleSpanClosedForms) {
    DrawingStore dg;
    joint(dg, 0, 0);
    joint(dg, 6, 0);
    bar(dg, 0, 0, 6, 0);
    dg.supports = {{1, "Hinge", 90.0}, {2, "Roller", 90.0}};

    const Solved u = solve_both(dg, {member_udl(1, 1, 10.0, 6.0)});
    ASSERT_TRUE(u.current->ok) << u.current->message;
    expect_same(u.current->reaction(1, "Ry"), reaction(u.result, 1, "R_y"), "A_y");
    expect_same(u.current->reaction(2, "Rn"), reaction(u.result, 2, "R_n"), "B_y");
    const auto ud = analysis_engine::simple_beam_diagrams(u.model, std::nullopt, 201);
    ASSERT_TRUE(ud);
    EXPECT_NEAR(ud->get("moment_kNm").at(100).as_real(), 45.0, 1e-9);
    EXPECT_NEAR(ud->get("integration_C1_kNm2").as_real(), -90.0, 1e-9);  // −wL³/24
    EXPECT_NEAR(ud->get("elastic_curve_numerator_kNm3").at(100).as_real(), -168.75, 1e-9);  // −5wL⁴/384
    EXPECT_TRUE(ud->get("deflection_m").is_null());
    const Value cut = analysis_engine::classical_member_diagrams(u.model, u.result);
    EXPECT_NEAR(cut.get("1").get("moment_Nm").at(60).as_real(), 45000.0, 1e-6);
    expect_end_actions(u, cut);

    const Solved p = solve_both(dg, {member_point(1, 1, 2.0, 12.0)});
    ASSERT_TRUE(p.current->ok) << p.current->message;
    EXPECT_NEAR(reaction(p.result, 1, "R_y"), 8.0, 1e-12);
    EXPECT_NEAR(reaction(p.result, 2, "R_n"), 4.0, 1e-12);
    expect_same(p.current->reaction(1, "Ry"), 8.0, "A_y");
    expect_same(p.current->reaction(2, "Rn"), 4.0, "B_y");
    const auto pd = analysis_engine::simple_beam_diagrams(p.model, 1.0, 10001);
    ASSERT_TRUE(pd);
    // P·b(L² − b²)^{3/2} / (9√3·L·EI), b = 2 the shorter distance, at √((L² − b²)/3) from the far
    // support: x = 6 − √(32/3) ≈ 2.734.
    const double b = 2.0, L = 6.0;
    const double vmax = -12.0 * b * std::pow(L * L - b * b, 1.5) / (9.0 * std::sqrt(3.0) * L);
    EXPECT_NEAR(vmax, -46.45, 0.005);
    EXPECT_NEAR(pd->get("extrema").get("max_deflection_m").as_real(), vmax, 1e-5);  // nearest of 10001 sections
    double x_at = 0.0;
    for (const Value& row : pd->get("table").as_list()) {
        if (row.get("deflection_m").as_real() == pd->get("extrema").get("max_deflection_m").as_real()) {
            x_at = row.get("x_m").as_real();
        }
    }
    EXPECT_NEAR(x_at, L - std::sqrt((L * L - b * b) / 3.0), 1e-3);  // ≈ 2.734
    expect_end_actions(p, analysis_engine::classical_member_diagrams(p.model, p.result));
}

}  // namespace

// The indeterminate beams of the plain-record stiffness solver, drawn: the
// drawing's SI record solved by the frame solver and the structural model
// solved by the current direct-stiffness method give the hand end moments
// and reactions, and equal numbers (N and N·m against kN and kN·m).
TEST(DrawingCasesTest, IndeterminateBeamsDrawnGiveTheSameAnswersOnBothPaths) {
    struct Case {
        const char* name;
        std::vector<double> xs;  // joints along the beam
        std::vector<draw::SupportRow> supports;
        std::vector<logic::LoadPtr> loads;
        std::vector<std::pair<std::int64_t, double>> reactions_y;  // joint, kN up
        std::vector<std::pair<std::int64_t, double>> moments_i;    // member, M_i kN·m (counter-clockwise)
    };
    const std::vector<Case> cases{
        {"continuous A fixed, B roller, C fixed; 10 kN/m on AB, 40 kN at P",
         {0, 6, 8, 10},
         {{1, "Fixed", 90.0}, {2, "Roller", 90.0}, {4, "Fixed", 90.0}},
         {member_udl(1, 1, 10.0, 6.0), nodal(2, 3, 40.0, "down")},
         {{1, 31.0}, {2, 51.25}, {4, 17.75}},
         {{1, 32.0}, {2, 26.0}}},
        {"propped cantilever 8 m, 10 kN/m",
         {0, 8},
         {{1, "Fixed", 90.0}, {2, "Roller", 90.0}},
         {member_udl(1, 1, 10.0, 8.0)},
         {{1, 50.0}, {2, 30.0}},
         {{1, 80.0}}},
        {"fixed-fixed 6 m, 10 kN/m",
         {0, 6},
         {{1, "Fixed", 90.0}, {2, "Fixed", 90.0}},
         {member_udl(1, 1, 10.0, 6.0)},
         {{1, 30.0}, {2, 30.0}},
         {{1, 30.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingStore dg;
        for (double x : c.xs) joint(dg, x, 0);
        for (std::size_t k = 0; k + 1 < c.xs.size(); ++k) bar(dg, c.xs[k], 0, c.xs[k + 1], 0);
        dg.supports = c.supports;
        const auto dict = model::from_canvas::build_model_from_canvas(dg, c.loads);
        const Value plain = analysis_engine::scene_model(dict);
        // One steel section on every member: E 200 GPa, I 1e8 mm⁴, A 1e4 mm².
        model::from_canvas::Assignments props;
        for (std::size_t m = 1; m < c.xs.size(); ++m) {
            props[static_cast<std::int64_t>(m)] = {
                logic::Material(1, "Steel", "Steel", 200000.0, 78.5),
                std::make_shared<logic::Section>(1, "S", "Custom", Value::Map{}, 10000.0, 1e8)};
        }
        const auto [record, messages] = analysis_engine::build_direct_stiffness_model(plain, props);
        ASSERT_TRUE(messages.empty()) << messages.front();
        const Value older = solver::direct_stiffness::solve_frame_2d(record);
        const auto model = model::from_canvas::from_analysis_dict(dict, props);
        const auto current = app::commands::run_analysis(*model, "direct_stiffness");
        ASSERT_TRUE(current->ok) << current->message;
        auto older_reaction = [&](std::int64_t node) {
            for (const Value& r : older.get("reactions").as_list()) {
                if (r.get("node").as_int() == node && r.get("component").as_text() == "uy") return r.get("value").as_number();
            }
            ADD_FAILURE() << "no uy reaction at " << node;
            return std::nan("");
        };
        auto older_moment = [&](std::int64_t member) {
            for (const Value& m : older.get("member_results").as_list()) {
                if (m.get("id").as_int() == member) return m.get("local_end_forces").get("M_i").as_number();
            }
            ADD_FAILURE() << "no member " << member;
            return std::nan("");
        };
        for (const auto& [node, by_hand] : c.reactions_y) {
            EXPECT_NEAR(older_reaction(node) / 1000.0, by_hand, 1e-6) << "joint " << node;
            // A roller's reaction is normal to its bed (vertical here).
            std::string component = "Ry";
            for (const draw::SupportRow& sr : c.supports)
                if (sr.node == node && sr.type == "Roller") component = "Rn";
            expect_same(current->reaction(static_cast<int>(node), component), older_reaction(node) / 1000.0, "R_y");
        }
        for (const auto& [member, by_hand] : c.moments_i) {
            EXPECT_NEAR(older_moment(member) / 1000.0, by_hand, 1e-6) << "member " << member;
            expect_same(current->end_forces.at(static_cast<int>(member)).M_i, older_moment(member) / 1000.0, "M_i");
        }
    }
}
