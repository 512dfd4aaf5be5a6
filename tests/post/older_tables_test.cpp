// The result-table records of one older result: case labels, applied
// loads, reactions and responses in kN whether the record came in N or kN,
// the Start / Midspan / Maximum / End rows, extremes, and the sampled
// ordinate lookup.  Hand values: a simple span of 6 m under 10 kN/m has
// reactions wL/2 = 30 kN, V(x) = 30 − 10x, M(x) = 30x − 5x², M(3) = 45 kN·m.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "post/older_tables.hpp"

namespace {

using core::Value;
namespace ot = post::older_tables;
const std::string kDash = "\xE2\x80\x94";

// V and M of the 6 m span at x = 0, 1, …, 6, in kN (scale 1) or N (1000).
Value span_diagram(double scale, bool newtons) {
    Value::List xs, v, m, d;
    for (int i = 0; i <= 6; ++i) {
        const double x = i;
        xs.emplace_back(x);
        v.emplace_back((30.0 - 10.0 * x) * scale);
        m.emplace_back((30.0 * x - 5.0 * x * x) * scale);
        d.emplace_back(-0.001 * x * (6.0 - x));
    }
    if (newtons) return Value::Map{{"x_m", xs}, {"shear_N", v}, {"moment_Nm", m}, {"deflection_m", d}};
    return Value::Map{{"x_m", xs}, {"shear_kN", v}, {"moment_kNm", m}, {"deflection_m", d}};
}

Value span_result(bool newtons) {
    Value r = Value::Map{};
    r["analysis_method"] = newtons ? "direct_stiffness_frame" : "classical_equilibrium";
    const double s = newtons ? 1000.0 : 1.0;
    r["reactions"] = Value::List{Value::Map{{"node", 1}, {"component", "uy"}, {"value", 30.0 * s}},
                                 Value::Map{{"node", 2}, {"component", "uy"}, {"value", 30.0 * s}}};
    if (newtons) {
        r["member_diagrams"] = Value::Map{{"1", span_diagram(1000.0, true)}};
    } else {
        r["beam_diagrams"] = span_diagram(1.0, false);
    }
    r["scene_model"] = Value::Map{{"loads", Value::List{Value::Map{{"id", 1},
                                                                   {"type", "udl"},
                                                                   {"member_id", 1},
                                                                   {"w_kNpm", 10.0},
                                                                   {"axis_dir", "down"},
                                                                   {"category", "Dead"}}}}};
    return r;
}

std::vector<std::string> column(const Value::List& rows, const std::string& key) {
    std::vector<std::string> out;
    for (const Value& r : rows) out.push_back(r.get(key).is_null() ? "null" : r.get(key).str());
    return out;
}

TEST(OlderTables, SimpleSpanInNewtonsAndInKilonewtonsGivesTheSameRows) {
    for (const bool newtons : {true, false}) {
        SCOPED_TRACE(newtons ? "N" : "kN");
        const Value t = ot::build_results_table_data(span_result(newtons));
        std::vector<std::string> keys;
        for (const auto& [k, v] : t.as_map()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"load_case", "load_case_type", "governing_combination",
                                                  "available_cases", "applied_loads", "reactions", "shear", "moments",
                                                  "axial", "deflections", "extremes"}));
        const auto& reactions = t.get("reactions").as_list();
        ASSERT_EQ(reactions.size(), 2U);
        EXPECT_DOUBLE_EQ(reactions[0].get("value").as_number(), 30.0);
        EXPECT_EQ(reactions[1].get("node").as_text(), "N2");
        EXPECT_EQ(reactions[1].get("unit").as_text(), "kN");

        const auto& moments = t.get("moments").as_list();
        ASSERT_EQ(moments.size(), 4U);
        EXPECT_EQ(column(moments, "location"), (std::vector<std::string>{"Start", "Midspan", "Maximum", "End"}));
        EXPECT_EQ(column(moments, "member"), (std::vector<std::string>(4, "M1")));
        const double m_expect[] = {0.0, 45.0, 45.0, 0.0};
        const double x_expect[] = {0.0, 3.0, 3.0, 6.0};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(moments[i].get("moment_kNm").as_number(), m_expect[i], 1e-12) << i;
            EXPECT_DOUBLE_EQ(moments[i].get("x_m").as_number(), x_expect[i]) << i;
        }
        const auto& shear = t.get("shear").as_list();
        ASSERT_EQ(shear.size(), 4U);
        EXPECT_DOUBLE_EQ(shear[0].get("shear_kN").as_number(), 30.0);
        EXPECT_DOUBLE_EQ(shear[1].get("shear_kN").as_number(), 0.0);
        EXPECT_DOUBLE_EQ(shear[2].get("shear_kN").as_number(), 30.0);  // first of |30| wins
        EXPECT_DOUBLE_EQ(shear[2].get("x_m").as_number(), 0.0);
        EXPECT_DOUBLE_EQ(shear[3].get("shear_kN").as_number(), -30.0);

        EXPECT_EQ(t.get("deflections").size(), 7U);
        EXPECT_EQ(t.get("axial").size(), 0U);  // no axial list, no member forces

        const auto& ext = t.get("extremes").as_list();
        EXPECT_EQ(column(ext, "quantity"),
                  (std::vector<std::string>{"Reaction force", "Shear", "Moment", "Deflection"}));
        EXPECT_DOUBLE_EQ(ext[1].get("maximum").as_number(), 30.0);
        EXPECT_DOUBLE_EQ(ext[1].get("minimum").as_number(), -30.0);
        EXPECT_DOUBLE_EQ(ext[1].get("minimum_x_m").as_number(), 6.0);
        EXPECT_DOUBLE_EQ(ext[2].get("maximum").as_number(), 45.0);
        EXPECT_DOUBLE_EQ(ext[2].get("maximum_x_m").as_number(), 3.0);
        EXPECT_EQ(ext[2].get("unit").as_text(), "kN*m");
        EXPECT_EQ(ext[0].get("maximum_location").as_text(), "N1 uy");
        EXPECT_TRUE(ext[0].get("maximum_x_m").is_null());
        EXPECT_NEAR(ext[3].get("minimum").as_number(), -0.009, 1e-15);

        const auto& loads = t.get("applied_loads").as_list();
        ASSERT_EQ(loads.size(), 1U);
        EXPECT_EQ(column(loads, "id"), std::vector<std::string>{"L1"});
        EXPECT_EQ(loads[0].get("type").as_text(), "Udl");
        EXPECT_EQ(loads[0].get("target").as_text(), "M1");
        EXPECT_EQ(loads[0].get("magnitude").as_text(), "10");
        EXPECT_EQ(loads[0].get("unit").as_text(), "kN/m");
    }
}

TEST(OlderTables, CaseLabelsAndAvailableCombinations) {
    const Value empty = ot::build_results_table_data(Value());
    EXPECT_EQ(empty.get("load_case").as_text(), "Current basic load case");
    EXPECT_EQ(empty.get("load_case_type").as_text(), "Basic loads");
    EXPECT_EQ(empty.get("governing_combination").as_text(), "None");
    ASSERT_EQ(empty.get("available_cases").size(), 1U);
    EXPECT_EQ(empty.get("available_cases").at(0).get("combination").as_text(), "Nominal applied loads");
    EXPECT_EQ(empty.get("available_cases").at(0).get("status").as_text(), "Analyzed");
    for (const char* key : {"applied_loads", "reactions", "shear", "moments", "axial", "deflections", "extremes"}) {
        EXPECT_EQ(empty.get(key).size(), 0U) << key;
    }

    Value lc = Value::Map{
        {"load_case_name", "LC2"}, {"load_case_type", "Load combination"}, {"load_combination_formula", "1.2D + 1.6L"}};
    EXPECT_EQ(ot::build_results_table_data(lc).get("governing_combination").as_text(), "LC2: 1.2D + 1.6L");
    lc["load_combination_formula"] = "";
    const Value no_formula = ot::build_results_table_data(lc);
    EXPECT_EQ(no_formula.get("governing_combination").as_text(), "LC2");
    EXPECT_EQ(no_formula.get("available_cases").at(0).get("combination").as_text(), kDash);
    const Value other =
        ot::build_results_table_data(Value::Map{{"load_case_type", "Service"}, {"load_combination_formula", "D + L"}});
    EXPECT_EQ(other.get("available_cases").at(0).get("combination").as_text(), "D + L");
    EXPECT_EQ(other.get("governing_combination").as_text(), "None");

    const Value::List combos{Value::Map{{"name", "LC1"}, {"formula", "D"}},
                             Value::Map{{"name", "  LC3 "}, {"formula", "D + L"}},
                             Value::Map{{"name", ""}},
                             Value::Map{{"name", "LC3"}, {"formula", "again"}},
                             Value("not a record"),
                             Value::Map{{"name", "LC4"}}};
    const Value t = ot::build_results_table_data(Value::Map{{"load_case_name", "LC1"}}, combos);
    const auto& cases = t.get("available_cases").as_list();
    EXPECT_EQ(column(cases, "load_case"), (std::vector<std::string>{"LC1", "LC3", "LC4"}));
    EXPECT_EQ(column(cases, "combination"), (std::vector<std::string>{"Nominal applied loads", "D + L", kDash}));
    EXPECT_EQ(column(cases, "status"), (std::vector<std::string>{"Analyzed", "Not analyzed", "Not analyzed"}));
}

TEST(OlderTables, AppliedLoadRows) {
    struct Case {
        Value load;
        std::string type, target, magnitude, unit;
    };
    const std::vector<Case> cases{
        {Value::Map{{"type", "point"}, {"member_id", 3}, {"P_kN", 12.5}, {"axis_dir", "down"}}, "Point", "M3", "12.5",
         "kN"},
        {Value::Map{{"type", "moment"}, {"node_id", 4}, {"M_kNm", 7}}, "Moment", "N4", "7", "kN*m"},
        {Value::Map{{"type", "trapezoid"}, {"w1_kNpm", 5}, {"w2_kNpm", 8}}, "Trapezoid", "Model", "5 to 8", "kN/m"},
        {Value::Map{{"type", "trapezoid"}, {"w1_kNpm", 5}}, "Trapezoid", "Model", "5 to " + kDash, "kN/m"},
        {Value::Map{{"type", "trapezoid"}, {"w_kNpm", 4}}, "Trapezoid", "Model", "4", "kN/m"},
        {Value::Map{{"type", "trapezoid"}}, "Trapezoid", "Model", kDash, ""},
        {Value::Map{{"type", "udl"}, {"w_kNpm", "2.5"}}, "Udl", "Model", "2.5", "kN/m"},
        {Value::Map{{"type", "triangle"}, {"wmax_kNpm", 6}}, "Triangle", "Model", "6", "kN/m"},
        {Value::Map{{"type", "point"}, {"P_kN", 1234567}}, "Point", "Model", "1.23457e+06", "kN"},
        {Value::Map{{"type", "point"}, {"P_kN", 0.00001}}, "Point", "Model", "1e-05", "kN"},
        {Value::Map{{"type", "lateral_point"}, {"w_kNpm", "x"}}, "Lateral Point", "Model", kDash, ""},
        {Value::Map{}, "Load", "Model", kDash, ""},
    };
    Value::List loads;
    for (const Case& c : cases) loads.push_back(c.load);
    const Value t = ot::build_results_table_data(Value::Map{{"scene_model", Value::Map{{"loads", loads}}}});
    const auto& rows = t.get("applied_loads").as_list();
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].get("id").as_text(), "L" + std::to_string(i + 1));
        EXPECT_EQ(rows[i].get("type").as_text(), cases[i].type);
        EXPECT_EQ(rows[i].get("target").as_text(), cases[i].target);
        EXPECT_EQ(rows[i].get("magnitude").as_text(), cases[i].magnitude);
        EXPECT_EQ(rows[i].get("unit").as_text(), cases[i].unit);
        EXPECT_EQ(rows[i].get("category").as_text(), "Dead");
        EXPECT_EQ(rows[i].get("combination").as_text(), "Nominal applied loads");
    }
    EXPECT_EQ(rows[0].get("direction").as_text(), "down");
    EXPECT_EQ(rows[1].get("direction").as_text(), kDash);
}

TEST(OlderTables, ReactionsAreScaledOnlyForStiffnessRecords) {
    const Value::List reactions{Value::Map{{"node", 2}, {"component", "uy"}, {"value", 12500}},
                                Value::Map{{"node", 2}, {"component", "rz"}, {"value", -3000}},
                                Value::Map{{"node", 3}, {"component", "ux"}, {"value", Value()}},
                                Value::Map{{"node", 3}, {"component", "ux"}, {"value", "abc"}},
                                Value::Map{{"node", 4}, {"value", "7"}}};
    const Value stiff = ot::build_results_table_data(
        Value::Map{{"analysis_method", "direct_stiffness_frame"}, {"reactions", reactions}});
    const auto& rows = stiff.get("reactions").as_list();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_DOUBLE_EQ(rows[0].get("value").as_number(), 12.5);
    EXPECT_DOUBLE_EQ(rows[1].get("value").as_number(), -3.0);
    EXPECT_EQ(rows[1].get("unit").as_text(), "kN*m");
    EXPECT_EQ(rows[2].get("component").as_text(), "R");
    EXPECT_EQ(rows[2].get("unit").as_text(), "kN");
    const auto& ext = stiff.get("extremes").as_list();
    ASSERT_EQ(ext.size(), 2U);
    EXPECT_EQ(ext[0].get("quantity").as_text(), "Reaction force");
    EXPECT_EQ(ext[0].get("maximum_location").as_text(), "N2 uy");
    EXPECT_EQ(ext[1].get("quantity").as_text(), "Reaction moment");

    const Value plain = ot::build_results_table_data(Value::Map{{"reactions", reactions}});
    EXPECT_DOUBLE_EQ(plain.get("reactions").at(0).get("value").as_number(), 12500.0);
    EXPECT_DOUBLE_EQ(plain.get("reactions").at(1).get("value").as_number(), -3000.0);

    EXPECT_THROW(ot::build_results_table_data(Value::Map{{"reactions", Value::List{Value(3)}}}), core::TypeError);
    EXPECT_THROW(ot::build_results_table_data(Value("x")), core::TypeError);
}

TEST(OlderTables, MemberDiagramsInMemberOrderAndNewtonSamples) {
    Value r = Value::Map{};
    r["member_diagrams"] = Value::Map{
        {"10", Value::Map{{"x_m", Value::List{0.0, 1.0}}, {"shear_N", Value::List{5000, 5000}}}},
        {"2", Value::Map{{"x_m", Value::List{0.0, 1.0, 2.0, Value()}}, {"shear_N", Value::List{1000, 2000}}}}};
    const Value t = ot::build_results_table_data(r);
    const auto& ext = t.get("extremes").as_list();
    ASSERT_EQ(ext.size(), 1U);
    EXPECT_DOUBLE_EQ(ext[0].get("maximum").as_number(), 5.0);
    EXPECT_EQ(ext[0].get("maximum_location").as_text(), "M10");
    EXPECT_DOUBLE_EQ(ext[0].get("minimum").as_number(), 1.0);
    EXPECT_EQ(ext[0].get("minimum_location").as_text(), "M2");
    const auto& shear = t.get("shear").as_list();
    ASSERT_EQ(shear.size(), 8U);
    EXPECT_EQ(shear[0].get("member").as_text(), "M2");
    EXPECT_EQ(shear[4].get("member").as_text(), "M10");
    // M2 has values at 0 and 1 only (the third sample has none): Midspan
    // at 0.5 interpolates 1.5.
    EXPECT_DOUBLE_EQ(shear[1].get("x_m").as_number(), 0.5);
    EXPECT_DOUBLE_EQ(shear[1].get("shear_kN").as_number(), 1.5);
    r["member_diagrams"] = Value::Map{{"a", Value::Map{{"x_m", Value::List{0.0}}}}};
    EXPECT_THROW(ot::build_results_table_data(r), core::ValueError);
}

TEST(OlderTables, AxialForcesWithoutDiagrams) {
    const Value by_joints = ot::build_results_table_data(
        Value::Map{{"member_forces", Value::List{Value::Map{{"member", 1}, {"value", -15}}}}});
    ASSERT_EQ(by_joints.get("axial").size(), 1U);
    const Value& row = by_joints.get("axial").at(0);
    EXPECT_EQ(row.get("member").as_text(), "M1");
    EXPECT_DOUBLE_EQ(row.get("x_m").as_number(), 0.0);
    EXPECT_DOUBLE_EQ(row.get("axial_kN").as_number(), -15.0);
    EXPECT_TRUE(row.get("shear_kN").is_null());
    EXPECT_EQ(by_joints.get("shear").size(), 0U);

    const Value stiffness = ot::build_results_table_data(
        Value::Map{{"analysis_method", "direct_stiffness_truss"},
                   {"member_forces", Value::List{Value::Map{{"member", 2}, {"value", 4}}}},
                   {"member_results", Value::List{Value::Map{{"id", 3}, {"axial", 25000}}, Value::Map{{"id", 4}}}}});
    EXPECT_EQ(column(stiffness.get("axial").as_list(), "axial_kN"), (std::vector<std::string>{"4.0", "25.0"}));

    // One diagram with an axial force: the member records are not read.
    const Value with_diagram = ot::build_results_table_data(Value::Map{
        {"member_diagrams", Value::Map{{"1", Value::Map{{"x_m", Value::List{0.0}}, {"axial_N", Value::List{2000}}}}}},
        {"member_forces", Value::List{Value::Map{{"member", 1}, {"value", 99}}}}});
    EXPECT_EQ(column(with_diagram.get("axial").as_list(), "axial_kN"), std::vector<std::string>{"2.0"});
}

// ---------------------------------------------------------------------------
// Start, midspan, maximum and end rows

Value row(const char* member, double x, Value v, Value other = Value()) {
    return Value::Map{{"member", member}, {"x_m", x}, {"shear_kN", std::move(v)}, {"tag", std::move(other)}};
}

TEST(OlderTables, MidspanIsExactOrInterpolatedFromTheLeftNeighbour) {
    const auto out = ot::start_mid_max_end_rows(
        {row("M1", 0, 0, "a"), row("M1", 1, 10, "b"), row("M1", 3, 30, "c"), row("M1", 4, 0, "d")}, "shear_kN");
    ASSERT_EQ(out.size(), 4U);
    EXPECT_DOUBLE_EQ(out[1].get("x_m").as_number(), 2.0);
    EXPECT_DOUBLE_EQ(out[1].get("shear_kN").as_number(), 20.0);
    EXPECT_EQ(out[1].get("tag").as_text(), "b");
    std::vector<std::string> keys;
    for (const auto& [k, v] : out[1].as_map()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"member", "x_m", "shear_kN", "tag", "location"}));
    EXPECT_EQ(out[2].get("tag").as_text(), "c");
    EXPECT_EQ(out[3].get("tag").as_text(), "d");

    struct Case {
        double offset;
        double x;
    };
    for (const Case c : {Case{0.5e-9, 2.0 + 0.5e-9}, Case{2e-9, 2.0}}) {
        const auto o =
            ot::start_mid_max_end_rows({row("M1", 0, 0), row("M1", 2 + c.offset, 8), row("M1", 4, 0)}, "shear_kN");
        EXPECT_DOUBLE_EQ(o[1].get("x_m").as_number(), c.x) << c.offset;
    }
}

TEST(OlderTables, ReductionGroupsByFirstAppearanceAndKeepsSignedMaximum) {
    const auto out = ot::start_mid_max_end_rows({row("M9", 0, Value()), row("M9", 0, 1), row("M2", 0, -5, "first"),
                                                 row("M2", 2, 5), row("M2", 1, 0), row("M3", 0, Value())},
                                                "shear_kN");
    ASSERT_EQ(out.size(), 8U);
    EXPECT_EQ(out[0].get("member").as_text(), "M9");
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(out[i].get("shear_kN").as_number(), 1.0);  // one sample, four rows
    EXPECT_EQ(out[6].get("tag").as_text(), "first");
    EXPECT_DOUBLE_EQ(out[6].get("shear_kN").as_number(), -5.0);
    EXPECT_DOUBLE_EQ(out[5].get("x_m").as_number(), 1.0);  // exact, after sorting
    EXPECT_DOUBLE_EQ(out[7].get("shear_kN").as_number(), 5.0);
    // A jump at the midpoint: the first of the two samples.
    const auto jump = ot::start_mid_max_end_rows(
        {row("M1", 0, 1), row("M1", 1, 2, "before"), row("M1", 1, -2), row("M1", 2, 0)}, "shear_kN");
    EXPECT_EQ(jump[1].get("tag").as_text(), "before");
}

TEST(OlderTables, InterpolatePlotOrdinate) {
    const Value::List xs{0, 2, 4};
    const Value::List ys{0, 8, 0};
    struct Case {
        double x, y;
    };
    for (const Case c : {Case{1, 4}, Case{-1, 0}, Case{9, 0}, Case{2, 8}, Case{3, 4}}) {
        EXPECT_DOUBLE_EQ(*ot::interpolate_plot_ordinate(xs, ys, c.x), c.y) << c.x;
    }
    EXPECT_DOUBLE_EQ(*ot::interpolate_plot_ordinate({0, 1, 1, 2}, {0, 10, -5, -5}, 1), 10.0);
    EXPECT_DOUBLE_EQ(*ot::interpolate_plot_ordinate({0, 1, 1, 2}, {0, 10, -5, -5}, 1.5), -5.0);
    EXPECT_DOUBLE_EQ(*ot::interpolate_plot_ordinate({"0", "2"}, {"1", "3"}, 1), 2.0);
    EXPECT_DOUBLE_EQ(*ot::interpolate_plot_ordinate({0, 1, 2, 3, 4}, {0, 1, 2}, 9), 2.0);
    EXPECT_DOUBLE_EQ(*ot::interpolate_plot_ordinate({5}, {7}, -3), 7.0);
    EXPECT_FALSE(ot::interpolate_plot_ordinate({}, {1}, 0).has_value());
    EXPECT_THROW(ot::interpolate_plot_ordinate({0, Value()}, {1, 2}, 0.5), core::ValueError);
}

TEST(OlderTables, NumberFormat) {
    struct Case {
        Value v;
        std::string text;
    };
    const std::vector<Case> cases{{12.3456789, "12.3457"},
                                  {100000, "100000"},
                                  {123456.7, "123457"},
                                  {1000000, "1e+06"},
                                  {0.0001, "0.0001"},
                                  {0.00001, "1e-05"},
                                  {0, "0"},
                                  {-0.0, "-0"},
                                  {-2.5, "-2.5"},
                                  {Value(), kDash},
                                  {"12.5", "12.5"},
                                  {1234567, "1.23457e+06"},
                                  {std::nan(""), "nan"},
                                  {-HUGE_VAL, "-inf"}};
    for (const Case& c : cases) EXPECT_EQ(ot::formatted(c.v), c.text) << c.v.repr();
    EXPECT_THROW(ot::formatted("abc"), core::ValueError);
}

}  // namespace
