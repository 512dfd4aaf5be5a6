#include "post/member_diagrams.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"

namespace {

using core::Value;
using post::member_diagrams::diagram_critical_points;
using post::member_diagrams::direct_stiffness_member_diagrams;
using post::member_diagrams::records_by_id;
using post::member_diagrams::sample_positions;
using post::member_diagrams::Station;
using post::member_diagrams::to_int;
using post::member_diagrams::to_real;
using post::polynomial::Side;

using Map = Value::Map;
using List = Value::List;

std::vector<std::string> keys_of(const Value& v) {
    std::vector<std::string> out;
    for (const auto& [k, _] : v.as_map()) out.push_back(k);
    return out;
}

std::vector<double> reals(const Value& list) {
    std::vector<double> out;
    for (const Value& v : list.as_list()) out.push_back(v.as_number());
    return out;
}

// ---------------------------------------------------------------------------
// Sampling stations

TEST(SamplePositions, EvenStationsWithoutInteriorBreaks) {
    const auto st = sample_positions(10.0, {0.0, 10.0});
    ASSERT_EQ(st.size(), 201u);
    for (std::size_t k = 0; k < st.size(); ++k) {
        EXPECT_EQ(st[k].side, Side::Right);
        EXPECT_NEAR(st[k].x, 0.05 * static_cast<double>(k), 1e-12);
    }
    EXPECT_EQ(st.front().x, 0.0);
    EXPECT_EQ(st.back().x, 10.0);
}

TEST(SamplePositions, InteriorBreakTakesBothSides) {
    const auto st = sample_positions(10.0, {0.0, 5.0, 10.0});
    ASSERT_EQ(st.size(), 202u);
    EXPECT_EQ(st[100], (Station{5.0, Side::Left}));
    EXPECT_EQ(st[101], (Station{5.0, Side::Right}));

    const std::vector<Station> want = {{0.0, Side::Right}, {2.5, Side::Right}, {3.3, Side::Left},
                                       {3.3, Side::Right}, {5.0, Side::Right}, {7.5, Side::Right},
                                       {10.0, Side::Right}};
    EXPECT_EQ(sample_positions(10.0, {0.0, 3.3, 10.0}, 5), want);
}

TEST(SamplePositions, FewSamplesAndBreaksAtTheEnds) {
    const std::vector<Station> three = {{0.0, Side::Right}, {2.0, Side::Right}, {4.0, Side::Right}};
    EXPECT_EQ(sample_positions(4.0, {}, 1), three);
    // Breaks within 1e-9·max(1, L) of either end are not interior.
    EXPECT_EQ(sample_positions(4.0, {2e-9, 4.0 - 3e-9}, 3), three);
}

TEST(SamplePositions, NearCoincidentBreakAndStationMerge) {
    // tol = 1e-8 on a 10 m member; stations every 2.5 m.
    const auto above = sample_positions(10.0, {2.5 + 5e-9}, 5);
    ASSERT_EQ(above.size(), 6u);
    EXPECT_EQ(above[1], (Station{2.5, Side::Left}));
    EXPECT_EQ(above[2], (Station{2.5, Side::Right}));

    const auto below = sample_positions(10.0, {2.5 - 5e-9}, 5);
    ASSERT_EQ(below.size(), 6u);
    EXPECT_EQ(below[1], (Station{2.5 - 5e-9, Side::Left}));
    EXPECT_EQ(below[2], (Station{2.5 - 5e-9, Side::Right}));
    EXPECT_EQ(below[3].x, 5.0);
}

// ---------------------------------------------------------------------------
// Diagram features

TEST(DiagramCriticalPoints, JumpThroughZeroAtABreak) {
    const Value cp = diagram_critical_points({0, 1, 1, 2}, {5, 5, -5, -5}, {0, 5, 5, 0});
    EXPECT_EQ(keys_of(cp), (std::vector<std::string>{"zero_shear", "zero_moment", "max_moment",
                                                     "max_positive_moment", "max_deflection",
                                                     "max_shear"}));
    ASSERT_EQ(cp.get("zero_shear").size(), 1u);
    EXPECT_EQ(cp.get("zero_shear").at(0).get("x_m").as_number(), 1.0);
    EXPECT_EQ(cp.get("max_shear").at(0).get("x_m").as_number(), 0.0);
    EXPECT_EQ(cp.get("max_shear").at(0).get("value").as_number(), 5.0);
    EXPECT_EQ(cp.get("max_deflection").size(), 0u);
}

TEST(DiagramCriticalPoints, MomentZerosAndPeaks) {
    const Value cp = diagram_critical_points({0, 1, 2}, {1, 0.5, -1}, {0, 5, 0}, std::vector<double>{0, -3, 0});
    const Value& zm = cp.get("zero_moment");
    ASSERT_EQ(zm.size(), 2u);
    EXPECT_EQ(zm.at(0).get("x_m").as_number(), 0.0);
    EXPECT_EQ(zm.at(1).get("x_m").as_number(), 2.0);
    EXPECT_EQ(cp.get("max_moment").at(0).get("x_m").as_number(), 1.0);
    EXPECT_EQ(cp.get("max_moment").at(0).get("value").as_number(), 5.0);
    EXPECT_EQ(cp.get("max_positive_moment").at(0).get("value").as_number(), 5.0);
    EXPECT_EQ(cp.get("max_deflection").at(0).get("value").as_number(), -3.0);
    // Shear 0.5 → −1 between x = 1 and 2 crosses at 1 + 0.5/1.5.
    EXPECT_NEAR(cp.get("zero_shear").at(0).get("x_m").as_number(), 1.0 + 1.0 / 3.0, 1e-15);
}

TEST(DiagramCriticalPoints, HoggingOnlyHasNoPositiveMoment) {
    const Value cp = diagram_critical_points({0, 1, 2}, {}, {-4, -9, -1});
    EXPECT_EQ(cp.get("max_positive_moment").size(), 0u);
    EXPECT_EQ(cp.get("max_moment").at(0).get("value").as_number(), -9.0);
    EXPECT_FALSE(cp.contains("max_shear"));
    EXPECT_EQ(cp.get("zero_shear").size(), 0u);
}

TEST(DiagramCriticalPoints, CrossingsCloserThanTheSpacingMerge) {
    const Value apart = diagram_critical_points({0.0, 1e-6, 2e-6}, {0.0, 0.0, 0.0}, {});
    EXPECT_EQ(apart.get("zero_shear").size(), 3u);
    const Value close = diagram_critical_points({0.0, 5e-8, 1e-7}, {0.0, 0.0, 0.0}, {});
    EXPECT_EQ(close.get("zero_shear").size(), 1u);
}

TEST(DiagramCriticalPoints, OrdinatesBeyondTheStationsFail) {
    EXPECT_THROW(diagram_critical_points({0.0, 1.0}, {1.0, 2.0, 0.0}, {}), core::IndexError);
    // Extreme searches read only the common length.
    const Value cp = diagram_critical_points({0.0, 1.0}, {}, {1.0, 2.0, 50.0});
    EXPECT_EQ(cp.get("max_moment").at(0).get("value").as_number(), 2.0);
}

// ---------------------------------------------------------------------------
// Plain-record member diagrams

Value node(int id, double x, double y) { return Map{{"id", id}, {"x", x}, {"y", y}}; }
Value member(int id, int i, int j, double E = 200e9, double I = 1e-4) {
    return Map{{"id", id}, {"i", i}, {"j", j}, {"E", E}, {"A", 0.01}, {"I", I},
               {"release_i", false}, {"release_j", false}};
}
Value disp(int node_id, double ux, double uy, double rz) {
    return Map{{"node", node_id}, {"ux", ux}, {"uy", uy}, {"rz", rz}};
}
Value member_result(int id, int i, int j, double N_i, double V_i, double M_i) {
    return Map{{"id", id},
               {"i", i},
               {"j", j},
               {"local_end_forces",
                Map{{"N_i", N_i}, {"V_i", V_i}, {"M_i", M_i}, {"N_j", -N_i}, {"V_j", 0.0}, {"M_j", 0.0}}}};
}

// Simply supported 6 m beam under 10 kN/m (SI: N, m), EI = 2e7 N·m².
struct SimpleBeam {
    double w = 10000.0, L = 6.0, EI = 2e7;
    Value model = Map{{"nodes", List{node(1, 0, 0), node(2, 6, 0)}},
                      {"members", List{member(7, 1, 2)}},
                      {"member_loads", List{Map{{"member", 7}, {"qy", -10000.0}}}}};
    Value result = Map{{"ok", true},
                       {"nodal_displacements",
                        List{disp(1, 0, 0, -10000.0 * 216 / (24 * 2e7)),
                             disp(2, 0, 0, 10000.0 * 216 / (24 * 2e7))}},
                       {"member_results", List{member_result(7, 1, 2, 0.0, 30000.0, 0.0)}}};
};

TEST(DirectStiffnessMemberDiagrams, SimpleBeamUnderUniformLoad) {
    SimpleBeam b;
    const auto out = direct_stiffness_member_diagrams(b.model, b.result);
    ASSERT_EQ(out.size(), 1u);
    const Value& d = out.at(7);
    EXPECT_EQ(keys_of(d),
              (std::vector<std::string>{"member", "i", "j", "length_m", "x_m", "axial_N", "shear_N",
                                        "moment_Nm", "deflection_m", "axial_i_N", "shear_i_N",
                                        "moment_i_Nm", "qy_Npm", "v_i_m", "theta_i_rad", "v_j_m",
                                        "theta_j_rad", "critical_points"}));
    EXPECT_EQ(d.get("member").as_int(), 7);
    EXPECT_EQ(d.get("length_m").as_number(), 6.0);
    EXPECT_EQ(d.get("qy_Npm").as_number(), -10000.0);

    const auto x = reals(d.get("x_m"));
    const auto V = reals(d.get("shear_N"));
    const auto M = reals(d.get("moment_Nm"));
    const auto v = reals(d.get("deflection_m"));
    ASSERT_EQ(x.size(), 201u);
    ASSERT_EQ(v.size(), 201u);
    EXPECT_NEAR(x[100], 3.0, 1e-12);
    // wL²/8 and 5wL⁴/384EI at mid-span; w·x(L − x)/2 everywhere.
    EXPECT_NEAR(M[100], b.w * b.L * b.L / 8.0, 1e-6);
    EXPECT_NEAR(v[100], -5.0 * b.w * std::pow(b.L, 4) / (384.0 * b.EI), 1e-12);
    EXPECT_NEAR(v[200], 0.0, 1e-12);
    for (std::size_t k = 0; k < x.size(); k += 17) {
        EXPECT_NEAR(M[k], b.w * x[k] * (b.L - x[k]) / 2.0, 1e-6);
        EXPECT_NEAR(V[k], b.w * (b.L / 2.0 - x[k]), 1e-6);
    }

    const Value& cp = d.get("critical_points");
    EXPECT_NEAR(cp.get("zero_shear").at(0).get("x_m").as_number(), 3.0, 1e-9);
    EXPECT_NEAR(cp.get("max_moment").at(0).get("x_m").as_number(), 3.0, 1e-9);
    EXPECT_NEAR(cp.get("max_deflection").at(0).get("x_m").as_number(), 3.0, 1e-9);
    EXPECT_EQ(cp.get("zero_moment").size(), 2u);
}

TEST(DirectStiffnessMemberDiagrams, OrdinatesStartFromTheEndActions) {
    // A propped cantilever-like member with N, V and M at end i and no load.
    const Value model = Map{{"nodes", List{node(1, 0, 0), node(2, 4, 0)}},
                            {"members", List{member(1, 1, 2)}}};
    const Value result = Map{{"nodal_displacements", List{disp(1, 0, 0, 0), disp(2, 0, 0, 0)}},
                             {"member_results", List{member_result(1, 1, 2, 2500.0, 800.0, 1200.0)}}};
    const Value d = direct_stiffness_member_diagrams(model, result, 11).at(1);
    const auto axial = reals(d.get("axial_N"));
    ASSERT_EQ(axial.size(), 11u);
    for (double a : axial) EXPECT_EQ(a, 2500.0);
    EXPECT_EQ(reals(d.get("shear_N")).front(), 800.0);
    EXPECT_EQ(reals(d.get("moment_Nm")).front(), -1200.0);
    EXPECT_NEAR(reals(d.get("moment_Nm")).back(), -1200.0 + 800.0 * 4.0, 1e-9);
    EXPECT_EQ(d.get("qy_Npm").as_number(), 0.0);
}

TEST(DirectStiffnessMemberDiagrams, EndDisplacementsAcrossTheMember) {
    // Vertical column bottom → top: y' points to −X, so v = −ux.
    const Value model = Map{{"nodes", List{node(1, 0, 0), node(2, 0, 3)}},
                            {"members", List{member(5, 1, 2)}}};
    const Value result =
        Map{{"nodal_displacements", List{Map{{"node", 1}, {"ux", 0.002}}, disp(2, 0.004, -0.001, 0.003)}},
            {"member_results", List{member_result(5, 1, 2, 0, 0, 0)}}};
    const Value d = direct_stiffness_member_diagrams(model, result).at(5);
    EXPECT_NEAR(d.get("v_i_m").as_number(), -0.002, 1e-18);
    EXPECT_NEAR(d.get("v_j_m").as_number(), -0.004, 1e-18);
    EXPECT_EQ(d.get("theta_i_rad").as_number(), 0.0);  // no "rz": 0
    EXPECT_EQ(d.get("theta_j_rad").as_number(), 0.003);
    // No load and no end actions: a straight line from v_i with slope θ_i = 0.
    for (double v : reals(d.get("deflection_m"))) EXPECT_NEAR(v, -0.002, 1e-15);
}

TEST(DirectStiffnessMemberDiagrams, LoadRecordsAddAndBadOnesArePassedOver) {
    SimpleBeam b;
    b.model["member_loads"] = List{Map{{"member", 7}, {"qy", -4000.0}},
                                   Map{{"member_id", 7}, {"qy", -6000.0}},
                                   Map{{"member", 7}, {"qy", "heavy"}},
                                   Map{{"member", 7}},
                                   Map{{"qy", -1.0}},
                                   Value(3)};
    const Value d = direct_stiffness_member_diagrams(b.model, b.result).at(7);
    EXPECT_EQ(d.get("qy_Npm").as_number(), -10000.0);
    EXPECT_NEAR(reals(d.get("moment_Nm"))[100], 45000.0, 1e-6);
}

TEST(DirectStiffnessMemberDiagrams, ZeroStiffnessKeepsForcesOnly) {
    SimpleBeam b;
    b.model["members"] = List{member(7, 1, 2, 0.0, 1e-4)};
    const Value d = direct_stiffness_member_diagrams(b.model, b.result).at(7);
    EXPECT_EQ(d.get("deflection_m").size(), 0u);
    EXPECT_EQ(d.get("moment_Nm").size(), 201u);
    EXPECT_EQ(d.get("critical_points").get("max_deflection").size(), 0u);
}

TEST(DirectStiffnessMemberDiagrams, MembersThatCannotBeDrawnAreLeftOut) {
    const Value model =
        Map{{"nodes", List{node(1, 0, 0), node(2, 4, 0), node(3, 4, 0), node(4, 8, 0)}},
            {"members", List{member(1, 1, 2),                       // drawn
                             member(2, 2, 3),                       // zero length
                             member(3, 3, 4),                       // no end actions
                             member(4, 1, 9),                       // missing joint
                             Map{{"id", 5}, {"i", 1}, {"j", 2}},    // no E, I
                             member(6, 2, 4),                       // no displacement at 4
                             Map{{"id", "x"}, {"i", 1}, {"j", 2}},  // id not a number
                             Value(List{1, 2})}}};
    const Value result =
        Map{{"nodal_displacements", List{disp(1, 0, 0, 0), disp(2, 0, 0, 0), disp(3, 0, 0, 0)}},
            {"member_results",
             List{member_result(1, 1, 2, 0, 1, 0), member_result(2, 2, 3, 0, 1, 0),
                  member_result(4, 1, 9, 0, 1, 0), member_result(5, 1, 2, 0, 1, 0),
                  member_result(6, 2, 4, 0, 1, 0)}}};
    const auto out = direct_stiffness_member_diagrams(model, result);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out.contains(1));
}

TEST(DirectStiffnessMemberDiagrams, TrussResultAndEmptyInputs) {
    const Value model = Map{{"nodes", List{node(1, 0, 0), node(2, 4, 0)}},
                            {"members", List{member(1, 1, 2)}}};
    const Value truss = Map{
        {"nodal_displacements", List{Map{{"node", 1}, {"ux", 0.0}, {"uy", 0.0}},
                                     Map{{"node", 2}, {"ux", 0.001}, {"uy", 0.0}}}},
        {"member_results",
         List{Map{{"id", 1}, {"i", 1}, {"j", 2}, {"axial", 5.0}, {"classification", "tension"}}}}};
    EXPECT_TRUE(direct_stiffness_member_diagrams(model, truss).empty());
    EXPECT_TRUE(direct_stiffness_member_diagrams(Value(Map{}), truss).empty());
    EXPECT_TRUE(direct_stiffness_member_diagrams(model, Value(Map{})).empty());
}

// Unreadable member records between readable ones are left out, and a left-out
// record never carries over anything read from the record before it (an
// optimized build once reused a half-read member after the reader threw).
TEST(DirectStiffnessMemberDiagrams, UnreadableMembersBetweenReadableOnesAreLeftOut) {
    SimpleBeam b;
    Value model = b.model;
    Value result = b.result;
    model["nodes"].as_list().push_back(node(3, 10, 0));
    result["nodal_displacements"].as_list().push_back(disp(3, 0, 0, 0));
    // Member 8 has no end forces (key error), 9 a shear in words (value
    // error), 10 a list for its moment (type error), 11 no end j.
    Value no_ends = Map{{"id", 8}, {"i", 2}, {"j", 3}, {"axial", 5.0}};
    Value text_force = member_result(9, 2, 3, 0.0, 0.0, 0.0);
    text_force["local_end_forces"]["V_i"] = "lots";
    Value list_force = member_result(10, 2, 3, 0.0, 0.0, 0.0);
    list_force["local_end_forces"]["M_i"] = List{};
    result["member_results"].as_list().push_back(no_ends);
    result["member_results"].as_list().push_back(text_force);
    result["member_results"].as_list().push_back(list_force);
    model["members"] = List{member(8, 2, 3), member(7, 1, 2), member(8, 2, 3), member(9, 2, 3),
                            member(10, 2, 3), Map{{"id", 11}, {"i", 2}}};

    const auto out = direct_stiffness_member_diagrams(model, result);
    ASSERT_EQ(out.size(), 1u);
    const Value& d = out.at(7);
    EXPECT_EQ(d.get("length_m").as_number(), 6.0);
    EXPECT_EQ(d.get("shear_i_N").as_number(), 30000.0);
    // wL²/8 = 45 kN·m at midspan.
    EXPECT_NEAR(d.get("critical_points").get("max_moment").at(0).get("value").as_number(), 45000.0,
                1e-6);
}

TEST(DirectStiffnessMemberDiagrams, UnreadableInputsEndTheOperation) {
    SimpleBeam b;
    EXPECT_THROW(direct_stiffness_member_diagrams(Value(List{}), b.result), core::TypeError);
    Value bad_nodes = b.model;
    bad_nodes["nodes"] = List{Map{{"id", "one"}, {"x", 0.0}, {"y", 0.0}}};
    EXPECT_THROW(direct_stiffness_member_diagrams(bad_nodes, b.result), core::ValueError);
    Value not_a_list = b.model;
    not_a_list["members"] = Map{};
    EXPECT_THROW(direct_stiffness_member_diagrams(not_a_list, b.result), core::TypeError);
}

TEST(DirectStiffnessMemberDiagrams, DuplicateMemberIdsKeepTheLaterRecord) {
    SimpleBeam b;
    b.model["members"] = List{member(7, 1, 2), member(7, 1, 2, 0.0, 0.0)};
    const auto out = direct_stiffness_member_diagrams(b.model, b.result);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.at(7).get("deflection_m").size(), 0u);
}

TEST(RecordsById, ConversionsAndReplacement) {
    const Value recs = List{Map{{"id", 1}, {"tag", "a"}}, Map{{"id", "2"}, {"tag", "b"}},
                            Map{{"id", 1.9}, {"tag", "c"}}, Map{{"tag", "no id"}}};
    const auto idx = records_by_id(recs);
    ASSERT_EQ(idx.size(), 2u);
    EXPECT_EQ(idx.at(1).get("tag").as_text(), "c");
    EXPECT_EQ(idx.at(2).get("tag").as_text(), "b");
    EXPECT_THROW(records_by_id(Value(List{Map{{"id", Value()}}})), core::TypeError);
    EXPECT_THROW(records_by_id(Value(List{Map{{"id", "2.5"}}})), core::ValueError);
}

TEST(PlainConversions, IntegersAndReals) {
    EXPECT_EQ(to_int(Value(7)), 7);
    EXPECT_EQ(to_int(Value(-2.9)), -2);  // toward zero
    EXPECT_EQ(to_int(Value(" 12 ")), 12);
    EXPECT_EQ(to_int(Value(true)), 1);
    EXPECT_THROW(to_int(Value("12.0")), core::ValueError);
    EXPECT_THROW(to_int(Value(std::nan(""))), core::ValueError);
    EXPECT_THROW(to_int(Value(1e12)), core::ValueError);
    EXPECT_THROW(to_int(Value()), core::TypeError);
    EXPECT_THROW(to_int(Value(List{})), core::TypeError);

    EXPECT_EQ(to_real(Value(3)), 3.0);
    EXPECT_EQ(to_real(Value("2.5e3")), 2500.0);
    EXPECT_THROW(to_real(Value("2,5")), core::ValueError);
    EXPECT_THROW(to_real(Value(Map{})), core::TypeError);
}

}  // namespace
