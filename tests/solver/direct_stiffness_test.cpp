#include "solver/direct_stiffness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/errors.hpp"

namespace ds = solver::direct_stiffness;
namespace dt = solver::direct_stiffness::detail;
using core::Value;
using ds::Matrix;
using ds::Vector;
using List = Value::List;
using Map = Value::Map;

namespace {

Value node(Value id, Value x, Value y) { return Value(Map{{"id", id}, {"x", x}, {"y", y}}); }

Value member(int i, int j, Map extra = {}) {
    Map m{{"i", i}, {"j", j}};
    for (const auto& [k, v] : extra) m.insert_or_assign(k, v);
    return Value(m);
}

Value support(int nodeid, const char* type, Map extra = {}) {
    Map m{{"node", nodeid}, {"type", type}};
    for (const auto& [k, v] : extra) m.insert_or_assign(k, v);
    return Value(m);
}

std::string analysis_message(const std::function<void()>& run) {
    try {
        run();
    } catch (const core::AnalysisError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "no error";
}

const Value& member_result(const Value& result, const Value& id) {
    for (const Value& m : result.get("member_results").as_list()) {
        if (m.get("id") == id) return m;
    }
    throw std::runtime_error("no member " + id.repr());
}

double end_force(const Value& result, const Value& id, const char* key) {
    return member_result(result, id).get("local_end_forces").get(key).as_number();
}

double reaction(const Value& result, std::int64_t nodeid, const char* component) {
    for (const Value& r : result.get("reactions").as_list()) {
        if (r.get("node") == Value(nodeid) && r.get("component") == Value(component)) {
            return r.get("value").as_number();
        }
    }
    throw std::runtime_error("no reaction");
}

double displacement(const Value& result, std::int64_t nodeid, const char* component) {
    for (const Value& r : result.get("nodal_displacements").as_list()) {
        if (r.get("node") == Value(nodeid)) return r.get(component).as_number();
    }
    throw std::runtime_error("no node");
}

std::vector<std::string> keys_of(const Value& map) {
    std::vector<std::string> out;
    for (const auto& [k, v] : map.as_map()) out.push_back(k);
    return out;
}

constexpr double E = 2e11;
constexpr double I = 1e-4;  // EI = 2e7 N·m² = 20 000 kN·m²
constexpr double A = 1.0;

Map frame_props() { return Map{{"E", E}, {"A", A}, {"I", I}}; }

}  // namespace

// ---------------------------------------------------------------------------
// Model reading

TEST(PlainStiffnessModel, NodeTableMessages) {
    const struct {
        List nodes;
        const char* message;
    } cases[] = {
        {{}, "No nodes defined."},
        {{node(3, 0, 0), node("3", 1, 0)}, "Duplicate node id 3."},
        {{node(2.7, 0, 0), node(2, 1, 0)}, "Duplicate node id 2."},
        {{node(1, "abc", 0)}, "Each node requires id, x, and y."},
        {{Value(Map{{"id", 1}, {"x", 0}})}, "Each node requires id, x, and y."},
        {{Value(3)}, "Each node requires id, x, and y."},
        {{node(Value(), 0, 0)}, "Each node requires id, x, and y."},
    };
    for (const auto& c : cases) {
        const Value model(Map{{"nodes", c.nodes}});
        EXPECT_EQ(analysis_message([&] { dt::nodes(model); }), c.message);
    }
    EXPECT_EQ(analysis_message([] { dt::nodes(Value(Map{})); }), "No nodes defined.");

    const dt::NodeTable t =
        dt::nodes(Value(Map{{"nodes", List{node(5, "1.5", 0), node(1, 0, 0), node(-4, 0, 2)}}}));
    EXPECT_EQ(t.ids, (std::vector<std::int64_t>{5, 1, -4}));
    EXPECT_EQ(t.coords[0].first, 1.5);
    EXPECT_EQ(t.index.at(-4), 2u);
}

TEST(PlainStiffnessModel, MemberGeometry) {
    const dt::NodeTable t = dt::nodes(Value(
        Map{{"nodes", List{node(1, 0, 0), node(2, 3, 4), node(3, 1e-10, 0), node(4, 1e-8, 0)}}}));
    const dt::Geometry g = dt::member_geometry(member(1, 2), t);
    EXPECT_EQ(g.L, 5.0);
    EXPECT_DOUBLE_EQ(g.c, 0.6);
    EXPECT_DOUBLE_EQ(g.s, 0.8);
    const dt::Geometry r = dt::member_geometry(Value(Map{{"start_node", 2}, {"end_node", 1}}), t);
    EXPECT_EQ(r.i, 2);
    EXPECT_DOUBLE_EQ(r.c, -0.6);
    EXPECT_DOUBLE_EQ(r.s, -0.8);
    EXPECT_EQ(dt::member_geometry(Value(Map{{"i", 4}, {"start_node", 1}, {"j", 2}}), t).i, 4);
    EXPECT_NO_THROW(dt::member_geometry(member(1, 4), t));

    EXPECT_EQ(analysis_message([&] { dt::member_geometry(member(1, 9), t); }),
              "Member references missing node 1->9.");
    EXPECT_EQ(analysis_message([&] { dt::member_geometry(member(7, 1), t); }),
              "Member references missing node 7->1.");
    EXPECT_EQ(analysis_message([&] { dt::member_geometry(member(1, 3), t); }),
              "Member 1->3 has zero length.");
    EXPECT_EQ(analysis_message([&] { dt::member_geometry(member(2, 2), t); }),
              "Member 2->2 has zero length.");
    // No end keys at all is a conversion failure, not a message.
    EXPECT_THROW(dt::member_geometry(Value(Map{{"j", 2}}), t), core::TypeError);
}

TEST(PlainStiffnessModel, LoadVector) {
    const dt::NodeIndex index{{1, 0}, {2, 1}};
    const Value model(
        Map{{"nodal_loads", List{Value(Map{{"node", 2}, {"fx", 1000.0}}),
                                 Value(Map{{"node_id", 2}, {"fx", -250.0}, {"fy", "5"}}),
                                 Value(Map{{"node", 1}, {"mz", "abc"}})}}});
    EXPECT_EQ(dt::load_vector(model, index, 2), (Vector{0.0, 0.0, 750.0, 5.0}));
    // With three DOFs a node the moment is read and does not convert.
    try {
        dt::load_vector(model, index, 3);
        ADD_FAILURE();
    } catch (const core::AnalysisError&) {
        ADD_FAILURE() << "a conversion failure is not a message for the user";
    } catch (const core::ValueError&) {
    }
    const Value missing(Map{{"nodal_loads", List{Value(Map{{"node", 8}, {"fy", 1.0}})}}});
    EXPECT_EQ(analysis_message([&] { dt::load_vector(missing, index, 2); }),
              "Nodal load references missing node 8.");
}

// ---------------------------------------------------------------------------
// Supports

TEST(SupportRestraints, TypesAndOverrides) {
    const dt::NodeIndex index{{10, 0}, {20, 1}, {30, 2}};
    const struct {
        List supports;
        int per_node;
        std::vector<std::size_t> fixed;
        std::map<std::size_t, double> values;
    } cases[] = {
        {{support(30, "Fixed")}, 3, {6, 7, 8}, {{6, 0.0}, {7, 0.0}, {8, 0.0}}},
        {{support(30, "Fixed")}, 2, {4, 5}, {{4, 0.0}, {5, 0.0}}},
        {{support(10, "pinned")}, 3, {0, 1}, {{0, 0.0}, {1, 0.0}}},
        {{support(10, "Hinge support")}, 3, {0, 1}, {{0, 0.0}, {1, 0.0}}},
        {{support(10, "fixed pin")}, 3, {0, 1, 2}, {{0, 0.0}, {1, 0.0}, {2, 0.0}}},
        {{support(10, "pin roller")}, 3, {0, 1}, {{0, 0.0}, {1, 0.0}}},
        {{support(10, "Roller")}, 3, {1}, {{1, 0.0}}},
        {{support(10, "spring"), support(20, "link"), support(30, "cable"), support(10, "")},
         3,
         {},
         {}},
        {{support(10, "fixed", {{"rz", false}})}, 3, {0, 1}, {{0, 0.0}, {1, 0.0}}},
        {{support(10, "", {{"ux", true}})}, 3, {0}, {{0, 0.0}}},
        {{support(10, "roller", {{"uy_value", -0.01}, {"ux_value", "not read"}})},
         3,
         {1},
         {{1, -0.01}}},
        {{support(10, "roller", {{"uy", 0}})}, 3, {}, {}},
        {{support(20, "pin"), support(20, "roller", {{"uy_value", -0.005}})},
         2,
         {2, 3},
         {{2, 0.0}, {3, -0.005}}},
        {{support(30, "pin"), support(10, "pin")},
         2,
         {0, 1, 4, 5},
         {{0, 0.0}, {1, 0.0}, {4, 0.0}, {5, 0.0}}},
    };
    for (const auto& c : cases) {
        const dt::Restraints r =
            dt::constraints(Value(Map{{"supports", c.supports}}), index, c.per_node);
        EXPECT_EQ(r.fixed, c.fixed) << Value(c.supports).repr();
        EXPECT_EQ(r.prescribed, c.values) << Value(c.supports).repr();
    }
    EXPECT_TRUE(dt::constraints(Value(Map{}), index, 3).fixed.empty());
    EXPECT_EQ(analysis_message([&] {
                  dt::constraints(Value(Map{{"supports", List{support(12, "pin")}}}), index, 3);
              }),
              "Support references missing node 12.");
}

TEST(DirectionalSupports, Coefficients) {
    const dt::NodeIndex index{{1, 0}, {2, 1}, {3, 2}};
    const auto one = [&](Value sup, int per_node) {
        const auto list = dt::directional_support_constraints(Value(Map{{"supports", List{sup}}}),
                                                              index, per_node);
        EXPECT_EQ(list.size(), 1u);
        return list.at(0);
    };
    const dt::Directional vertical = one(support(2, "link"), 2);
    EXPECT_EQ(vertical.dof, 2u);
    EXPECT_EQ(vertical.cx, std::cos(std::numbers::pi / 2));  // not snapped to zero
    EXPECT_GT(vertical.cx, 0.0);
    EXPECT_EQ(vertical.cy, 1.0);

    const dt::Directional frame = one(support(3, " Cable ", {{"angle_deg", 0}}), 3);
    EXPECT_EQ(frame.dof, 6u);
    EXPECT_EQ(frame.type, "cable");
    EXPECT_EQ(frame.cx, 1.0);
    EXPECT_EQ(frame.cy, 0.0);
    EXPECT_EQ(one(support(3, "link", {{"angle_deg", 0}}), 2).dof, 4u);
    EXPECT_EQ(one(support(3, "link", {{"angle_deg", "0"}, {"angle", 90}}), 2).cx, 1.0);
    EXPECT_EQ(one(support(3, "link", {{"angle", 0}}), 2).cx, 1.0);

    EXPECT_TRUE(
        dt::directional_support_constraints(
            Value(Map{{"supports", List{support(1, "pin"), support(2, "spring")}}}), index, 3)
            .empty());

    const struct {
        Value sup;
        const char* message;
    } bad[] = {
        {support(2, "LINK", {{"angle_deg", Value()}, {"angle", 0}}),
         "Link support at node 2 needs a valid direction angle."},
        {support(2, "cable", {{"angle_deg", ""}}),
         "Cable support at node 2 needs a valid direction angle."},
        {support(2, "cable", {{"angle_deg", "up"}}),
         "Cable support at node 2 needs a valid direction angle."},
        {support(2, "link", {{"angle", List{}}}),
         "Link support at node 2 needs a valid direction angle."},
        // A non-finite angle names no direction.
        {support(2, "link", {{"angle_deg", "inf"}}),
         "Link support at node 2 needs a valid direction angle."},
        {support(2, "link", {{"angle_deg", std::nan("")}}),
         "Link support at node 2 needs a valid direction angle."},
        {support(9, "link"), "Support references missing node 9."},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(analysis_message([&] {
                      dt::directional_support_constraints(Value(Map{{"supports", List{c.sup}}}),
                                                          index, 2);
                  }),
                  c.message)
            << c.sup.repr();
    }
}

TEST(ConstrainedSolve, NoRestraintAndPrescribedValues) {
    const Matrix K{{2.0, -1.0}, {-1.0, 2.0}};
    EXPECT_EQ(analysis_message([&] {
                  dt::solve_with_directional_constraints(K, {1.0, 0.0}, {}, {}, {});
              }),
              "No support restraints were found. Add supports before analysis.");
    // A settlement at DOF 0 moves to the right-hand side: 2·u1 = 0 + 1·0.5.
    const auto [d, mult] =
        dt::solve_with_directional_constraints(K, {0.0, 0.0}, {0}, {{0, 0.5}}, {});
    EXPECT_EQ(d[0], 0.5);
    EXPECT_DOUBLE_EQ(d[1], 0.25);
    EXPECT_TRUE(mult.empty());
    // A prescribed value on a DOF that is not restrained has no effect.
    const auto [d2, m2] =
        dt::solve_with_directional_constraints(K, {0.0, 1.0}, {0}, {{1, 9.0}}, {});
    EXPECT_DOUBLE_EQ(d2[1], 0.5);

    // A link on DOFs (0, 1) at 0°: u0 = 0 by multiplier, the restrained DOF
    // 1 with value 0.2 enters the target as 0 − sin θ·0.2 = 0.
    dt::Directional link{7, "link", 0, 1.0, 0.0, 0.0};
    const Matrix K3{{2.0, -1.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 2.0}};
    const auto [d3, m3] =
        dt::solve_with_directional_constraints(K3, {3.0, 0.0, 0.0}, {1}, {{1, 0.2}}, {link});
    EXPECT_NEAR(d3[0], 0.0, 1e-15);
    EXPECT_EQ(d3[1], 0.2);
    EXPECT_DOUBLE_EQ(d3[2], 0.1);
    // Row 0: 2·0 − 0.2 + λ = 3 → λ = 3.2; the support pushes with −3.2.
    ASSERT_EQ(m3.size(), 1u);
    EXPECT_DOUBLE_EQ(m3[0], 3.2);
    const List reactions = dt::directional_reactions({link}, m3);
    EXPECT_EQ(reactions.at(0), Value(Map{{"node", 7}, {"component", "link"}, {"value", -3.2}}));
    EXPECT_EQ(keys_of(reactions.at(0)), (std::vector<std::string>{"node", "component", "value"}));
}

TEST(ConstrainedSolve, CableCompressionThreshold) {
    const dt::Directional cable{4, "cable", 0, 0.0, 1.0, 0.0};
    EXPECT_NO_THROW(dt::directional_reactions({cable}, {1e-7}));  // force −1e-7 passes
    EXPECT_EQ(
        analysis_message([&] { dt::directional_reactions({cable}, {1.5e-7}); }),
        "Cable support at node 4 would carry compression (-1.5e-07 N). A cable is tension-only; "
        "change its direction, use a link, or revise the structure.");
    EXPECT_EQ(analysis_message([&] { dt::directional_reactions({cable}, {1234567.0}); }),
              "Cable support at node 4 would carry compression (-1.23457e+06 N). A cable is "
              "tension-only; change its direction, use a link, or revise the structure.");
    const dt::Directional link{4, "link", 0, 0.0, 1.0, 0.0};
    EXPECT_NO_THROW(dt::directional_reactions({link}, {5.0}));
}

// ---------------------------------------------------------------------------
// Result record

TEST(DirectStiffnessResult, RecordLayout) {
    const dt::NodeTable table =
        dt::nodes(Value(Map{{"nodes", List{node(10, 0, 0), node(20, 1, 0), node(30, 2, 0)}}}));
    dt::Solved s;
    s.method = "direct_stiffness_frame";
    s.nodes = &table;
    s.per_node = 3;
    s.K = ds::zeros(9);
    for (std::size_t k = 0; k < 9; ++k) s.K[k][k] = 1.0;
    s.d = Vector(9, 0.0);
    s.P = Vector(9, 0.0);
    s.R = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    s.fixed = {5, 0};
    s.inactive_dofs = {5, 8};
    s.directional_reactions = {Value(Map{{"node", 30}, {"component", "link"}, {"value", 1.0}})};
    const Value r = dt::result(s);
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"ok", "analysis_method", "converged", "nodes",
                                                    "nodal_displacements", "reactions",
                                                    "member_results", "equilibrium_residuals",
                                                    "validation", "intermediate_calculations"}));
    EXPECT_EQ(r.get("nodes").get("20"), Value(List{1.0, 0.0}));
    EXPECT_EQ(keys_of(r.get("nodal_displacements").at(0)),
              (std::vector<std::string>{"node", "ux", "uy", "rz"}));
    // Reactions in the order of `fixed`, the directional ones after them.
    const List& reactions = r.get("reactions").as_list();
    ASSERT_EQ(reactions.size(), 3u);
    EXPECT_EQ(reactions[0], Value(Map{{"node", 20}, {"component", "rz"}, {"value", 5.0}}));
    EXPECT_EQ(reactions[1].get("component"), Value("ux"));
    EXPECT_EQ(reactions[2].get("component"), Value("link"));
    EXPECT_EQ(r.get("validation").get("restrained_dofs"), Value(2));
    const Value& ms = r.get("intermediate_calculations").get("matrix_system");
    EXPECT_EQ(keys_of(ms),
              (std::vector<std::string>{"dof_order", "stiffness_matrix_Npm", "load_vector_N",
                                        "displacement_vector", "reaction_vector_N",
                                        "restrained_dofs", "inactive_dofs", "free_dofs",
                                        "reduced_stiffness_matrix", "reduced_load_vector_N"}));
    EXPECT_EQ(ms.get("dof_order").at(3), Value("u_x(20)"));
    EXPECT_EQ(ms.get("dof_order").at(5), Value("theta_z(20)"));
    EXPECT_EQ(ms.get("restrained_dofs"), Value(List{5, 0}));
    EXPECT_EQ(ms.get("free_dofs"), Value(List{1, 2, 3, 4, 6, 7}));
    EXPECT_EQ(r.get("intermediate_calculations").get("free_dof_count"), Value(6));
}

TEST(DirectStiffnessResult, EquilibriumCheckReadsTheSolvedSystem) {
    // One free DOF with K = 1 and d = 0: the residual is −P itself, and the
    // limit is 1e-7·max(1, ‖P‖∞).
    const dt::NodeTable table = dt::nodes(Value(Map{{"nodes", List{node(1, 0, 0)}}}));
    const auto check = [&](double p, Vector R) {
        dt::Solved s;
        s.method = "direct_stiffness_truss";
        s.nodes = &table;
        s.per_node = 2;
        s.K = {{1.0, 0.0}, {0.0, 1.0}};
        s.d = {0.0, 0.0};
        s.P = {p, 0.0};
        s.R = std::move(R);
        s.fixed = {1};
        return dt::result(s);
    };
    // A reaction vector made equal to K·d − P no longer hides the residual.
    const Value failed = check(-1e-7, {1e-7, 0.0});
    EXPECT_DOUBLE_EQ(failed.get("equilibrium_residuals").get("max_abs").as_number(), 1e-7);
    EXPECT_EQ(failed.get("validation").get("global_equilibrium_passed"), Value(false));
    EXPECT_EQ(check(-9.9e-8, {9.9e-8, 0.0}).get("validation").get("global_equilibrium_passed"),
              Value(true));
    // Large loads scale the limit.
    EXPECT_EQ(check(-1e6, {1e6, 0.0}).get("validation").get("global_equilibrium_passed"),
              Value(false));
}

// ---------------------------------------------------------------------------
// Plane truss

namespace {

// A(1) (0,0), D(2) (4,0), B(3) (8,0), C(4) (4,3); pin A, roller B; 30 kN down
// at D, 12 kN right at C.
Value hand_truss() {
    const Map props{{"E", 2e11}, {"A", 1e-3}};
    return Value(Map{
        {"nodes", List{node(1, 0, 0), node(2, 4, 0), node(3, 8, 0), node(4, 4, 3)}},
        {"members", List{member(1, 2, {{"id", "AD"}, {"E", 2e11}, {"A", 1e-3}}),
                         member(2, 3, {{"id", "DB"}, {"E", 2e11}, {"A", 1e-3}}),
                         member(1, 4, {{"id", "AC"}, {"E", 2e11}, {"A", 1e-3}}),
                         member(4, 3, {{"id", "CB"}, {"E", 2e11}, {"A", 1e-3}}),
                         member(4, 2, {{"id", "CD"}, {"E", 2e11}, {"A", 1e-3}})}},
        {"supports", List{support(1, "pin"), support(3, "roller")}},
        {"nodal_loads",
         List{Value(Map{{"node", 2}, {"fy", -30000.0}}), Value(Map{{"node", 4}, {"fx", 12000.0}})}},
    });
}

}  // namespace

TEST(PlaneTruss, HandCase) {
    const Value model = hand_truss();
    const Value before = model;
    const Value r = ds::solve_truss_2d(model);
    EXPECT_EQ(model.as_map(), before.as_map());
    EXPECT_EQ(r.get("analysis_method"), Value("direct_stiffness_truss"));
    EXPECT_NEAR(reaction(r, 1, "ux"), -12000.0, 1e-6);
    EXPECT_NEAR(reaction(r, 1, "uy"), 10500.0, 1e-6);
    EXPECT_NEAR(reaction(r, 3, "uy"), 19500.0, 1e-6);
    const struct {
        const char* id;
        double N;
        const char* cls;
    } bars[] = {{"AD", 26000.0, "tension"},
                {"DB", 26000.0, "tension"},
                {"AC", -17500.0, "compression"},
                {"CB", -32500.0, "compression"},
                {"CD", 30000.0, "tension"}};
    for (const auto& b : bars) {
        const Value& m = member_result(r, Value(b.id));
        EXPECT_NEAR(m.get("axial").as_number(), b.N, 1e-6) << b.id;
        EXPECT_EQ(m.get("classification"), Value(b.cls)) << b.id;
        EXPECT_EQ(keys_of(m),
                  (std::vector<std::string>{"id", "i", "j", "axial", "classification"}));
    }
    EXPECT_EQ(keys_of(r.get("nodal_displacements").at(0)),
              (std::vector<std::string>{"node", "ux", "uy"}));
    EXPECT_EQ(r.get("validation").get("global_equilibrium_passed"), Value(true));
    EXPECT_LT(r.get("equilibrium_residuals").get("max_abs").as_number(), 1e-6);
    const Value& ms = r.get("intermediate_calculations").get("matrix_system");
    EXPECT_EQ(ms.get("inactive_dofs"), Value(List{}));
    EXPECT_EQ(ms.get("restrained_dofs"), Value(List{0, 1, 5}));
}

TEST(PlaneTruss, BarStiffnessIdsAndOrder) {
    // Bar (0,0)→(2,0), E 2e11, A 1e-3: k = 1e8; a settlement ux_j = 1e-4
    // stretches it by 1e-4: N = 10 000 N.
    const Value model(Map{
        {"nodes", List{node(5, 0, 0), node(2, 2, 0), node(9, 2, 1)}},
        {"members", List{member(5, 2, {{"E", 2e11}, {"A", 1e-3}}),
                         member(2, 9, {{"id", 12}, {"E", 2e11}, {"A", 1e-3}})}},
        {"supports",
         List{support(5, "pin"), support(2, "", {{"ux", true}, {"uy", true}, {"ux_value", 1e-4}}),
              support(9, "pin")}},
    });
    const Value r = ds::solve_truss_2d(model);
    const Value& ms = r.get("intermediate_calculations").get("matrix_system");
    EXPECT_EQ(ms.get("stiffness_matrix_Npm").at(0).at(0), Value(1e8));
    EXPECT_EQ(ms.get("stiffness_matrix_Npm").at(0).at(2), Value(-1e8));
    EXPECT_EQ(ms.get("dof_order").at(0), Value("u_x(5)"));
    EXPECT_EQ(ms.get("dof_order").at(2), Value("u_x(2)"));
    const Value& bar = member_result(r, Value("5-2"));
    EXPECT_NEAR(bar.get("axial").as_number(), 10000.0, 1e-6);
    EXPECT_EQ(bar.get("classification"), Value("tension"));
    EXPECT_EQ(r.get("member_results").at(1).get("id"), Value(12));

    for (const Map& props :
         {Map{{"E", 0}, {"A", 1}}, Map{{"E", 1}, {"A", -1}}, Map{{"A", 1}}, Map{{"E", 1}}}) {
        Value bad = model;
        bad["members"] = List{member(5, 2, props)};
        EXPECT_EQ(analysis_message([&] { ds::solve_truss_2d(bad); }),
                  "Truss members require positive E and A.");
    }
}

TEST(PlaneTruss, InclinedLinkAndCable) {
    // Bar 1→2 along x, node 2 held by an inclined support: at 45° the
    // support carries 1000·√2 and the bar 1000 N tension under 1000 N down.
    const auto model = [](const char* type, double angle) {
        return Value(
            Map{{"nodes", List{node(1, 0, 0), node(2, 4, 0)}},
                {"members", List{member(1, 2, {{"E", 2e11}, {"A", 1e-3}})}},
                {"supports", List{support(1, "pin"), support(2, type, {{"angle_deg", angle}})}},
                {"nodal_loads", List{Value(Map{{"node", 2}, {"fy", -1000.0}})}}});
    };
    const Value r = ds::solve_truss_2d(model("link", 45.0));
    EXPECT_NEAR(reaction(r, 2, "link"), 1000.0 * std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(member_result(r, Value("1-2")).get("axial").as_number(), 1000.0, 1e-6);
    // The support's force enters the residual: equilibrium passes.
    EXPECT_EQ(r.get("validation").get("global_equilibrium_passed"), Value(true));
    EXPECT_EQ(r.get("reactions").as_list().back().get("component"), Value("link"));

    EXPECT_NEAR(reaction(ds::solve_truss_2d(model("cable", 90.0)), 2, "cable"), 1000.0, 1e-6);
    EXPECT_EQ(analysis_message([&] { ds::solve_truss_2d(model("cable", 270.0)); }),
              "Cable support at node 2 would carry compression (-1000 N). A cable is tension-only; "
              "change its direction, use a link, or revise the structure.");
    Value free = model("spring", 0.0);
    EXPECT_EQ(analysis_message([&] { ds::solve_truss_2d(free); }), ds::SINGULAR_MESSAGE);
    free["supports"] = List{};
    EXPECT_EQ(analysis_message([&] { ds::solve_truss_2d(free); }),
              "No support restraints were found. Add supports before analysis.");
}

TEST(PlaneTruss, NonFiniteResultIsRefused) {
    Value model = hand_truss();
    model["nodal_loads"] = List{Value(Map{{"node", 2}, {"fy", "inf"}})};
    EXPECT_EQ(analysis_message([&] { ds::solve_truss_2d(model); }),
              "The magnitudes in this structure are too large to compute. Reduce the loads or the "
              "dimensions and analyse it again.");
}

// ---------------------------------------------------------------------------
// Frame element

TEST(FrameElement, LocalStiffnessAndRotation) {
    const Matrix k = dt::frame_local_stiffness(1, 1, 1, 1);
    // clang-format off
    const Matrix expected{{ 1,   0,  0, -1,   0,  0},
                          { 0,  12,  6,  0, -12,  6},
                          { 0,   6,  4,  0,  -6,  2},
                          {-1,   0,  0,  1,   0,  0},
                          { 0, -12, -6,  0,  12, -6},
                          { 0,   6,  2,  0,  -6,  4}};
    // clang-format on
    EXPECT_EQ(k, expected);
    for (const auto& properties :
         {std::tuple{0.0, 1.0, 1.0}, {-1.0, 1.0, 1.0}, {1.0, -1.0, 1.0}, {1.0, 1.0, 0.0}}) {
        const double e = std::get<0>(properties), a = std::get<1>(properties), i = std::get<2>(properties);
        EXPECT_EQ(analysis_message([&] { dt::frame_local_stiffness(e, a, i, 1.0); }),
                  "Frame members require positive E, A, and I.");
    }
    Matrix identity = ds::zeros(6);
    for (std::size_t n = 0; n < 6; ++n) identity[n][n] = 1.0;
    EXPECT_EQ(dt::transform(1, 0), identity);
    // Along +y: local axial = global y, local transverse = −global x.
    const Vector local = ds::matvec(dt::transform(0, 1), {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(local, (Vector{2, -1, 3, 5, -4, 6}));
}

TEST(FrameElement, EndReleaseCondensation) {
    const double EI = 1.0, L = 2.0, q = 1.0;
    const Matrix k = dt::frame_local_stiffness(1.0, 1.0, EI, L);
    const Vector fef{0, q * L / 2, q * L * L / 12, 0, q * L / 2, -q * L * L / 12};

    const dt::Condensed none = dt::condense_frame_end_releases(k, fef, false, false);
    EXPECT_EQ(none.stiffness, k);
    EXPECT_EQ(none.loads, fef);
    EXPECT_TRUE(none.released.empty());

    const dt::Condensed at_i = dt::condense_frame_end_releases(k, fef, true, false);
    EXPECT_EQ(at_i.released, (std::vector<std::size_t>{2}));
    for (std::size_t n = 0; n < 6; ++n) {
        EXPECT_EQ(at_i.stiffness[2][n], 0.0);
        EXPECT_EQ(at_i.stiffness[n][2], 0.0);
    }
    EXPECT_NEAR(at_i.stiffness[1][1], 3 * EI / (L * L * L), 1e-12);
    EXPECT_NEAR(at_i.stiffness[1][4], -3 * EI / (L * L * L), 1e-12);
    EXPECT_NEAR(at_i.stiffness[1][5], 3 * EI / (L * L), 1e-12);
    EXPECT_NEAR(at_i.stiffness[4][5], -3 * EI / (L * L), 1e-12);
    EXPECT_NEAR(at_i.stiffness[5][5], 3 * EI / L, 1e-12);
    EXPECT_EQ(at_i.stiffness[0][0], k[0][0]);
    const Vector loads_i{0, 3 * q * L / 8, 0, 0, 5 * q * L / 8, -q * L * L / 8};
    const Vector loads_j{0, 5 * q * L / 8, q * L * L / 8, 0, 3 * q * L / 8, 0};
    const Vector loads_both{0, q * L / 2, 0, 0, q * L / 2, 0};
    for (std::size_t n = 0; n < 6; ++n) EXPECT_NEAR(at_i.loads[n], loads_i[n], 1e-12) << n;

    const dt::Condensed at_j = dt::condense_frame_end_releases(k, fef, false, true);
    EXPECT_NEAR(at_j.stiffness[2][2], 3 * EI / L, 1e-12);
    EXPECT_NEAR(at_j.stiffness[1][2], 3 * EI / (L * L), 1e-12);
    for (std::size_t n = 0; n < 6; ++n) EXPECT_NEAR(at_j.loads[n], loads_j[n], 1e-12) << n;

    const dt::Condensed both = dt::condense_frame_end_releases(k, fef, true, true);
    EXPECT_EQ(both.released, (std::vector<std::size_t>{2, 5}));
    for (std::size_t a : {1u, 2u, 4u, 5u}) {
        for (std::size_t b : {1u, 2u, 4u, 5u}) EXPECT_NEAR(both.stiffness[a][b], 0.0, 1e-12);
    }
    EXPECT_EQ(both.stiffness[0][3], k[0][3]);
    for (std::size_t n = 0; n < 6; ++n) EXPECT_NEAR(both.loads[n], loads_both[n], 1e-12) << n;

    // Recovery at rest: θ_i = qL³/(48EI) and the end moment there vanishes.
    const Vector rec = dt::recover_released_local_displacements(k, fef, Vector(6, 0.0), {2});
    EXPECT_NEAR(rec[2], q * L * L * L / (48 * EI), 1e-12);
    const Vector f = ds::matvec(k, rec);
    EXPECT_NEAR(f[2] - fef[2], 0.0, 1e-12);
    const Vector moved{0, 0.1, 9.0, 0, -0.2, 0.05};
    EXPECT_EQ(dt::recover_released_local_displacements(k, fef, moved, {}), moved);
    const Vector rec2 = dt::recover_released_local_displacements(k, fef, moved, {2});
    const double expect2 =
        (fef[2] - 6 * EI / (L * L) * 0.1 + 6 * EI / (L * L) * -0.2 - 2 * EI / L * 0.05) /
        (4 * EI / L);
    EXPECT_NEAR(rec2[2], expect2, 1e-12);
}

// ---------------------------------------------------------------------------
// Plane frame

namespace {

Value beam_4m(const char* support_j, Map member_extra = {},
              List loads = {Value(Map{{"member", 1}, {"qy", -10000.0}})}) {
    Map props = frame_props();
    props.insert_or_assign("id", 1);
    for (const auto& [k, v] : member_extra) props.insert_or_assign(k, v);
    return Value(Map{{"nodes", List{node(1, 0, 0), node(2, 4, 0)}},
                     {"members", List{member(1, 2, props)}},
                     {"supports", List{support(1, "fixed"), support(2, support_j)}},
                     {"member_loads", loads}});
}

}  // namespace

TEST(PlaneFrame, FixedFixedAndProppedSpans) {
    const Value r = ds::solve_frame_2d(beam_4m("fixed"));
    EXPECT_EQ(r.get("analysis_method"), Value("direct_stiffness_frame"));
    const Vector forces{0, 20000, 40000.0 / 3, 0, 20000, -40000.0 / 3};
    const char* keys[] = {"N_i", "V_i", "M_i", "N_j", "V_j", "M_j"};
    for (std::size_t n = 0; n < 6; ++n)
        EXPECT_NEAR(end_force(r, Value(1), keys[n]), forces[n], 1e-6) << keys[n];
    EXPECT_NEAR(reaction(r, 1, "uy"), 20000.0, 1e-6);
    EXPECT_NEAR(reaction(r, 2, "uy"), 20000.0, 1e-6);
    EXPECT_NEAR(reaction(r, 1, "rz"), 40000.0 / 3, 1e-6);
    EXPECT_NEAR(reaction(r, 2, "rz"), -40000.0 / 3, 1e-6);
    const Value& ms = r.get("intermediate_calculations").get("matrix_system");
    const Vector P_expected{0, -20000, -40000.0 / 3, 0, -20000, 40000.0 / 3};
    for (std::size_t n = 0; n < 6; ++n)
        EXPECT_NEAR(ms.get("load_vector_N").at(n).as_number(), P_expected[n], 1e-9);
    EXPECT_EQ(keys_of(r.get("nodal_displacements").at(0)),
              (std::vector<std::string>{"node", "ux", "uy", "rz"}));
    EXPECT_EQ(keys_of(member_result(r, Value(1))),
              (std::vector<std::string>{"id", "i", "j", "local_end_forces"}));
    EXPECT_EQ(r.get("validation").get("global_equilibrium_passed"), Value(true));

    // Propped: pinned at node 2 or released at end j of a fixed-fixed member.
    for (const Value& model : {beam_4m("pin"), beam_4m("fixed", {{"release_j", true}})}) {
        const Value p = ds::solve_frame_2d(model);
        EXPECT_NEAR(end_force(p, Value(1), "V_i"), 25000.0, 1e-6);
        EXPECT_NEAR(end_force(p, Value(1), "M_i"), 20000.0, 1e-6);
        EXPECT_NEAR(end_force(p, Value(1), "V_j"), 15000.0, 1e-6);
        EXPECT_NEAR(end_force(p, Value(1), "M_j"), 0.0, 1e-6);
        EXPECT_NEAR(reaction(p, 1, "uy"), 25000.0, 1e-6);
        EXPECT_NEAR(reaction(p, 2, "uy"), 15000.0, 1e-6);
        EXPECT_EQ(p.get("intermediate_calculations").get("matrix_system").get("inactive_dofs"),
                  Value(List{}));
    }
}

TEST(PlaneFrame, MemberLoadMatching) {
    const double expected = end_force(ds::solve_frame_2d(beam_4m("fixed")), Value(1), "M_i");
    const List halves{Value(Map{{"member", 1}, {"qy", -5000.0}}),
                      Value(Map{{"member_id", 1}, {"qy", -5000.0}})};
    EXPECT_NEAR(end_force(ds::solve_frame_2d(beam_4m("fixed", {}, halves)), Value(1), "M_i"),
                expected, 1e-6);
    // `member` decides over `member_id`; the text "1" does not name the
    // integer id 1.
    const List elsewhere{Value(Map{{"member", 2}, {"member_id", 1}, {"qy", -10000.0}}),
                         Value(Map{{"member", "1"}, {"qy", -10000.0}})};
    EXPECT_NEAR(end_force(ds::solve_frame_2d(beam_4m("fixed", {}, elsewhere)), Value(1), "M_i"),
                0.0, 1e-9);
    // A member without id takes the loads that name none; its id is "1-2".
    Value anonymous = beam_4m("fixed", {}, {Value(Map{{"qy", -10000.0}})});
    anonymous["members"] = List{member(1, 2, frame_props())};
    EXPECT_NEAR(end_force(ds::solve_frame_2d(anonymous), Value("1-2"), "M_i"), expected, 1e-6);
}

TEST(PlaneFrame, HingedJointRotationIsHeld) {
    const auto model = [](List nodal) {
        Map left = frame_props();
        left.insert_or_assign("release_j", true);
        Map right = frame_props();
        right.insert_or_assign("release_i", 1);
        return Value(Map{{"nodes", List{node(1, 0, 0), node(2, 3, 0), node(3, 6, 0)}},
                         {"members", List{member(1, 2, left), member(2, 3, right)}},
                         {"supports", List{support(1, "fixed"), support(3, "fixed")}},
                         {"nodal_loads", nodal}});
    };
    const Value r = ds::solve_frame_2d(model({Value(Map{{"node", 2}, {"fy", -6000.0}})}));
    const Value& ms = r.get("intermediate_calculations").get("matrix_system");
    EXPECT_EQ(ms.get("inactive_dofs"), Value(List{5}));
    EXPECT_EQ(ms.get("restrained_dofs"), Value(List{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(displacement(r, 2, "rz"), 0.0);
    // Two propped cantilevers meeting at the hinge share the load equally.
    EXPECT_NEAR(reaction(r, 1, "uy"), 3000.0, 1e-6);
    EXPECT_NEAR(reaction(r, 1, "rz"), 9000.0, 1e-6);
    EXPECT_NEAR(end_force(r, Value("1-2"), "M_j"), 0.0, 1e-6);
    EXPECT_EQ(r.get("validation").get("global_equilibrium_passed"), Value(true));

    EXPECT_EQ(analysis_message([&] {
                  ds::solve_frame_2d(model({Value(Map{{"node", 2}, {"mz", 100.0}})}));
              }),
              ds::SINGULAR_MESSAGE);
    Value unsupported = model({});
    unsupported["supports"] = List{};
    EXPECT_EQ(analysis_message([&] { ds::solve_frame_2d(unsupported); }), ds::SINGULAR_MESSAGE);
}

TEST(PlaneFrame, Messages) {
    Value model = beam_4m("fixed");
    model["members"] = List{member(1, 2, {{"A", 1.0}, {"I", 1.0}})};
    EXPECT_EQ(analysis_message([&] { ds::solve_frame_2d(model); }),
              "Frame members require positive E, A, and I.");
    model["members"] = List{member(1, 2, {{"E", 1.0}, {"A", 1.0}, {"I", 0}})};
    EXPECT_EQ(analysis_message([&] { ds::solve_frame_2d(model); }),
              "Frame members require positive E, A, and I.");
    // A bad nodal load is told before any member problem.
    model["nodal_loads"] = List{Value(Map{{"node", 9}})};
    EXPECT_EQ(analysis_message([&] { ds::solve_frame_2d(model); }),
              "Nodal load references missing node 9.");
}

// Hand results of statically indeterminate and determinate frames (EI
// constant, axial stiffness large).
TEST(PlaneFrame, ContinuousBeamHandCase) {
    // A(1) fixed at 0, B(2) roller at 6, P(3) at 8, C(4) fixed at 10; 10 kN/m
    // on AB, 40 kN at P.
    const auto props = [](int id) {
        Map m = frame_props();
        m.insert_or_assign("id", id);
        return m;
    };
    const Value model(Map{
        {"nodes", List{node(1, 0, 0), node(2, 6, 0), node(3, 8, 0), node(4, 10, 0)}},
        {"members", List{member(1, 2, props(1)), member(2, 3, props(2)), member(3, 4, props(3))}},
        {"supports", List{support(1, "fixed"), support(2, "roller"), support(4, "fixed")}},
        {"nodal_loads", List{Value(Map{{"node", 3}, {"fy", -40000.0}})}},
        {"member_loads", List{Value(Map{{"member", 1}, {"qy", -10000.0}})}},
    });
    const Value r = ds::solve_frame_2d(model);
    EXPECT_NEAR(end_force(r, Value(1), "M_i"), 32000.0, 1e-5);
    EXPECT_NEAR(end_force(r, Value(1), "M_j"), -26000.0, 1e-5);
    EXPECT_NEAR(end_force(r, Value(2), "M_i"), 26000.0, 1e-5);
    EXPECT_NEAR(end_force(r, Value(3), "M_j"), -17000.0, 1e-5);
    EXPECT_NEAR(reaction(r, 1, "uy"), 31000.0, 1e-5);
    EXPECT_NEAR(reaction(r, 2, "uy"), 51250.0, 1e-5);
    EXPECT_NEAR(reaction(r, 4, "uy"), 17750.0, 1e-5);
}

TEST(PlaneFrame, SpanHandCases) {
    // Propped cantilever 8 m, 10 kN/m: 50 and 30 kN, 80 kN·m at the fixed end.
    Value propped = beam_4m("roller");
    propped["nodes"] = List{node(1, 0, 0), node(2, 8, 0)};
    const Value p = ds::solve_frame_2d(propped);
    EXPECT_NEAR(reaction(p, 1, "uy"), 50000.0, 1e-5);
    EXPECT_NEAR(reaction(p, 2, "uy"), 30000.0, 1e-5);
    EXPECT_NEAR(reaction(p, 1, "rz"), 80000.0, 1e-5);

    // Fixed–fixed 6 m, 10 kN/m, EI 20 000 kN·m², split at mid-span: 30 kN,
    // 30 kN·m at the ends, 15 kN·m and −1.6875 mm at mid-span.
    Map half_a = frame_props();
    half_a.insert_or_assign("id", 1);
    Map half_b = frame_props();
    half_b.insert_or_assign("id", 2);
    const Value ff(Map{{"nodes", List{node(1, 0, 0), node(2, 3, 0), node(3, 6, 0)}},
                       {"members", List{member(1, 2, half_a), member(2, 3, half_b)}},
                       {"supports", List{support(1, "fixed"), support(3, "fixed")}},
                       {"member_loads", List{Value(Map{{"member", 1}, {"qy", -10000.0}}),
                                             Value(Map{{"member", 2}, {"qy", -10000.0}})}}});
    const Value f = ds::solve_frame_2d(ff);
    EXPECT_NEAR(reaction(f, 1, "uy"), 30000.0, 1e-5);
    EXPECT_NEAR(reaction(f, 1, "rz"), 30000.0, 1e-5);
    EXPECT_NEAR(end_force(f, Value(1), "M_j"), 15000.0, 1e-5);  // sagging at the right end: CCW
    EXPECT_NEAR(displacement(f, 2, "uy"), -1.6875e-3, 1e-12);

    // Cantilever 4 m, 10 kN at the tip: 10 kN and 40 kN·m.
    const Value c = ds::solve_frame_2d(
        Value(Map{{"nodes", List{node(1, 0, 0), node(2, 4, 0)}},
                  {"members", List{member(1, 2, frame_props())}},
                  {"supports", List{support(1, "fixed")}},
                  {"nodal_loads", List{Value(Map{{"node", 2}, {"fy", -10000.0}})}}}));
    EXPECT_NEAR(reaction(c, 1, "uy"), 10000.0, 1e-6);
    EXPECT_NEAR(reaction(c, 1, "rz"), 40000.0, 1e-6);
    EXPECT_NEAR(end_force(c, Value("1-2"), "M_i"), 40000.0, 1e-6);
}

TEST(PlaneFrame, PortalHandCase) {
    // A(1) (0,0) pin, B(2) (0,4), M(5) (3,4), C(3) (6,4), D(4) (6,0) roller;
    // 10 kN right at B, 20 kN down at M.
    const auto props = [](const char* id) {
        Map m = frame_props();
        m.insert_or_assign("id", id);
        return m;
    };
    const Value model(Map{
        {"nodes", List{node(1, 0, 0), node(2, 0, 4), node(3, 6, 4), node(4, 6, 0), node(5, 3, 4)}},
        {"members", List{member(1, 2, props("AB")), member(2, 5, props("BM")),
                         member(5, 3, props("MC")), member(3, 4, props("CD"))}},
        {"supports", List{support(1, "pin"), support(4, "roller")}},
        {"nodal_loads",
         List{Value(Map{{"node", 2}, {"fx", 10000.0}}), Value(Map{{"node", 5}, {"fy", -20000.0}})}},
    });
    const Value r = ds::solve_frame_2d(model);
    EXPECT_NEAR(reaction(r, 1, "ux"), -10000.0, 1e-5);
    EXPECT_NEAR(reaction(r, 1, "uy"), 20000.0 / 6.0, 1e-5);
    EXPECT_NEAR(reaction(r, 4, "uy"), 100000.0 / 6.0, 1e-5);
    // Beam moments sagging 40 at B and 50 under the load: clockwise at the
    // left end of a member, counter-clockwise at its right end.
    EXPECT_NEAR(end_force(r, Value("BM"), "M_i"), -40000.0, 1e-5);
    EXPECT_NEAR(end_force(r, Value("BM"), "M_j"), 50000.0, 1e-5);
    EXPECT_NEAR(end_force(r, Value("MC"), "M_j"), 0.0, 1e-5);
    EXPECT_NEAR(end_force(r, Value("CD"), "M_i"), 0.0, 1e-5);
    EXPECT_NEAR(end_force(r, Value("CD"), "M_j"), 0.0, 1e-5);
    EXPECT_NEAR(std::fabs(end_force(r, Value("AB"), "M_j")), 40000.0, 1e-5);
}
