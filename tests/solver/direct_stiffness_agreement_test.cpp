// The plain-record stiffness solvers against the program's matrix analysis
// on shared structures: two independent engines (their own assembly,
// releases, inclined supports and solve) must give the same displacements,
// end forces and reactions, kN against N/1000.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "model/structure.hpp"
#include "solver/direct_stiffness.hpp"
#include "solver/matrix.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
using core::Value;
using List = Value::List;
using Map = Value::Map;

struct Shared {
    const char* name;
    ms::StructuralModel model;  // kN, m, kPa
    Value plain;                // N, m, Pa
};

Value node(int id, double x, double y) { return Value(Map{{"id", id}, {"x", x}, {"y", y}}); }

Value frame_member(int id, int i, int j, bool rel_i = false, bool rel_j = false) {
    return Value(Map{{"id", id},
                     {"i", i},
                     {"j", j},
                     {"E", test_support::kE * 1000.0},
                     {"A", test_support::kA},
                     {"I", test_support::kI},
                     {"release_i", rel_i},
                     {"release_j", rel_j}});
}

Value sup(int nodeid, const char* type, double angle = 90.0) {
    return Value(Map{{"node", nodeid}, {"type", type}, {"angle_deg", angle}});
}

std::vector<Shared> frames() {
    using ms::NodalLoad;
    using ms::Node;
    using ms::StructuralModel;
    using ms::Support;
    using test_support::steel;
    using test_support::udl;
    std::vector<Shared> out;
    // Portal 6 m × 4 m, fixed at 1, a link (inclined roller) at 4, a hinge
    // at the top of the right column, lateral and beam loads.
    out.push_back(
        {"portal",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {steel(1, 1, 2), steel(2, 2, 3, false, true), steel(3, 3, 4)},
                         {Support(1, "fixed"), Support(4, "roller", 60.0)},
                         {NodalLoad(1, 2, 10.0, 0.0, 0.0)}, {udl(1, 2, 6.0, 12.0)}),
         Value(Map{{"nodes", List{node(1, 0, 0), node(2, 0, 4), node(3, 6, 4), node(4, 6, 0)}},
                   {"members", List{frame_member(1, 1, 2), frame_member(2, 2, 3, false, true),
                                    frame_member(3, 3, 4)}},
                   {"supports", List{sup(1, "fixed"), sup(4, "link", 60.0)}},
                   {"nodal_loads", List{Value(Map{{"node", 2}, {"fx", 10000.0}})}},
                   {"member_loads", List{Value(Map{{"member", 2}, {"qy", -12000.0}})}}})});
    // Two spans with a hinge in the first member over the middle support.
    out.push_back(
        {"hinged continuous beam",
         StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0)},
                         {steel(1, 1, 2, false, true), steel(2, 2, 3)},
                         {Support(1, "fixed"), Support(2, "roller"), Support(3, "roller")},
                         {NodalLoad(1, 3, 0.0, 0.0, 7.0)},
                         {udl(1, 1, 5.0, 8.0), udl(2, 2, 5.0, 8.0)}),
         Value(Map{{"nodes", List{node(1, 0, 0), node(2, 5, 0), node(3, 10, 0)}},
                   {"members", List{frame_member(1, 1, 2, false, true), frame_member(2, 2, 3)}},
                   {"supports", List{sup(1, "fixed"), sup(2, "roller"), sup(3, "roller")}},
                   {"nodal_loads", List{Value(Map{{"node", 3}, {"mz", 7000.0}})}},
                   {"member_loads", List{Value(Map{{"member", 1}, {"qy", -8000.0}}),
                                         Value(Map{{"member", 2}, {"qy", -8000.0}})}}})});
    // An inclined member with a pinned far end.
    out.push_back(
        {"sloped frame",
         StructuralModel({Node(1, 0, 0), Node(2, 3, 4), Node(3, 8, 4)},
                         {steel(1, 1, 2), steel(2, 2, 3)}, {Support(1, "fixed"), Support(3, "pin")},
                         {NodalLoad(1, 2, 5.0, -20.0, 0.0)}, {udl(1, 2, 5.0, 6.0)}),
         Value(Map{{"nodes", List{node(1, 0, 0), node(2, 3, 4), node(3, 8, 4)}},
                   {"members", List{frame_member(1, 1, 2), frame_member(2, 2, 3)}},
                   {"supports", List{sup(1, "fixed"), sup(3, "pin")}},
                   {"nodal_loads", List{Value(Map{{"node", 2}, {"fx", 5000.0}, {"fy", -20000.0}})}},
                   {"member_loads", List{Value(Map{{"member", 2}, {"qy", -6000.0}})}}})});
    return out;
}

double peak(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

}  // namespace

TEST(DirectStiffnessAgreement, FramesMatchTheMatrixAnalysis) {
    for (const Shared& c : frames()) {
        SCOPED_TRACE(c.name);
        const solver::matrix::MatrixResult ref = solver::matrix::solve(c.model, "frame");
        ASSERT_TRUE(ref.ok) << ref.message;
        const Value r = solver::direct_stiffness::solve_frame_2d(c.plain);

        std::vector<double> ours, theirs;
        for (const Value& d : r.get("nodal_displacements").as_list()) {
            const auto& j = ref.displacements.at(static_cast<int>(d.get("node").as_int()));
            ours.insert(ours.end(), {d.get("ux").as_number(), d.get("uy").as_number(),
                                     d.get("rz").as_number()});
            theirs.insert(theirs.end(), {j.ux, j.uy, j.rz});
        }
        for (const Value& m : r.get("member_results").as_list()) {
            const auto& f = ref.end_forces.at(static_cast<int>(m.get("id").as_int()));
            const Value& e = m.get("local_end_forces");
            for (const char* key : {"N_i", "V_i", "M_i", "N_j", "V_j", "M_j"})
                ours.push_back(e.get(key).as_number() / 1000.0);
            theirs.insert(theirs.end(), {f.N_i, f.V_i, f.M_i, f.N_j, f.V_j, f.M_j});
        }
        ASSERT_EQ(ours.size(), theirs.size());
        const double scale = std::max(1e-12, peak(theirs));
        for (std::size_t k = 0; k < ours.size(); ++k) {
            EXPECT_NEAR(ours[k], theirs[k], 1e-8 * scale) << "entry " << k;
        }
        EXPECT_EQ(r.get("validation").get("global_equilibrium_passed"), Value(true));
    }
}

TEST(DirectStiffnessAgreement, TrussMatchesTheMatrixAnalysis) {
    using ms::NodalLoad;
    using ms::Node;
    using ms::Support;
    const ms::StructuralModel model(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0), Node(4, 4, 3)},
        {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3), test_support::steel(3, 1, 4),
         test_support::steel(4, 4, 3), test_support::steel(5, 4, 2)},
        {Support(1, "pin"), Support(3, "roller", 75.0)},
        {NodalLoad(1, 2, 0.0, -30.0, 0.0), NodalLoad(2, 4, 12.0, 0.0, 0.0)}, {});
    const auto bar = [](int id, int i, int j) {
        return Value(Map{{"id", id},
                         {"i", i},
                         {"j", j},
                         {"E", test_support::kE * 1000.0},
                         {"A", test_support::kA}});
    };
    const Value plain(
        Map{{"nodes", List{node(1, 0, 0), node(2, 4, 0), node(3, 8, 0), node(4, 4, 3)}},
            {"members", List{bar(1, 1, 2), bar(2, 2, 3), bar(3, 1, 4), bar(4, 4, 3), bar(5, 4, 2)}},
            {"supports", List{sup(1, "pin"), sup(3, "link", 75.0)}},
            {"nodal_loads", List{Value(Map{{"node", 2}, {"fy", -30000.0}}),
                                 Value(Map{{"node", 4}, {"fx", 12000.0}})}}});
    const solver::matrix::MatrixResult ref = solver::matrix::solve(model, "truss");
    ASSERT_TRUE(ref.ok) << ref.message;
    const Value r = solver::direct_stiffness::solve_truss_2d(plain);
    for (const Value& m : r.get("member_results").as_list()) {
        const double theirs = ref.axial.at(static_cast<int>(m.get("id").as_int()));
        EXPECT_NEAR(m.get("axial").as_number() / 1000.0, theirs, 1e-9 * 40.0) << m.get("id").repr();
    }
    for (const Value& d : r.get("nodal_displacements").as_list()) {
        const auto& j = ref.displacements.at(static_cast<int>(d.get("node").as_int()));
        EXPECT_NEAR(d.get("ux").as_number(), j.ux, 1e-12);
        EXPECT_NEAR(d.get("uy").as_number(), j.uy, 1e-12);
    }
}
