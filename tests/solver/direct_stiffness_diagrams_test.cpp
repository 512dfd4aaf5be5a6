// The member diagrams read from a plain-record stiffness result: the record
// carries what the diagrams need (displacements, end actions by member id).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "core/value.hpp"
#include "post/member_diagrams.hpp"
#include "solver/direct_stiffness.hpp"

namespace {

using core::Value;
using List = Value::List;
using Map = Value::Map;

Value node(int id, double x, double y) { return Value(Map{{"id", id}, {"x", x}, {"y", y}}); }

Value beam_member(int id, int i, int j) {
    return Value(Map{{"id", id}, {"i", i}, {"j", j}, {"E", 2e11}, {"A", 1.0}, {"I", 1e-4}});
}

Value support(int nodeid, const char* type) { return Value(Map{{"node", nodeid}, {"type", type}}); }

}  // namespace

TEST(DirectStiffnessDiagrams, ContinuousBeamMoments) {
    // A(1) fixed at 0, B(2) roller at 6, P(3) at 8, C(4) fixed at 10; 10 kN/m
    // on AB, 40 kN at P: sagging-positive moments −32, −26, +18.5, −17 kN·m
    // at A, B, P, C.
    const Value model(Map{
        {"nodes", List{node(1, 0, 0), node(2, 6, 0), node(3, 8, 0), node(4, 10, 0)}},
        {"members", List{beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 3, 4)}},
        {"supports", List{support(1, "fixed"), support(2, "roller"), support(4, "fixed")}},
        {"nodal_loads", List{Value(Map{{"node", 3}, {"fy", -40000.0}})}},
        {"member_loads", List{Value(Map{{"member", 1}, {"qy", -10000.0}})}},
    });
    const Value result = solver::direct_stiffness::solve_frame_2d(model);
    const auto diagrams = post::member_diagrams::direct_stiffness_member_diagrams(model, result);
    ASSERT_EQ(diagrams.size(), 3u);
    const auto moment = [&](int member, bool at_end) {
        const List& m = diagrams.at(member).get("moment_Nm").as_list();
        return (at_end ? m.back() : m.front()).as_number();
    };
    EXPECT_NEAR(moment(1, false), -32000.0, 1e-5);
    EXPECT_NEAR(moment(1, true), -26000.0, 1e-5);
    EXPECT_NEAR(moment(2, false), -26000.0, 1e-5);
    EXPECT_NEAR(moment(2, true), 18500.0, 1e-5);
    EXPECT_NEAR(moment(3, true), -17000.0, 1e-5);
    // Mid-span of AB: −32 + 31·3 − 10·3²/2 = 16 kN·m.
    const Value& ab = diagrams.at(1);
    const List& x = ab.get("x_m").as_list();
    std::size_t mid = x.size();
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (std::fabs(x[k].as_number() - 3.0) < 1e-12) mid = k;
    }
    ASSERT_LT(mid, x.size());
    EXPECT_NEAR(ab.get("moment_Nm").at(mid).as_number(), 16000.0, 1e-5);
}
