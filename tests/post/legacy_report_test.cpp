// The older report's Tk-free blocks: numbers checked by hand.
#include "post/legacy_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/recording_canvas.hpp"

namespace {

using core::Value;
using post::legacy::Block;
namespace legacy = post::legacy;

Value list(std::initializer_list<double> v) {
    Value::List out;
    for (double d : v) out.emplace_back(d);
    return out;
}

std::vector<std::string> texts_of(const legacy::Blocks& blocks, Block::Kind kind) {
    std::vector<std::string> out;
    for (const auto& b : blocks) {
        if (b.kind == kind) out.push_back(b.text);
    }
    return out;
}

TEST(LegacyReport, EngineeringValueUsesMultiplesOfThree) {
    const std::vector<std::pair<Value, std::string>> cases{
        {0.0, "0"},          {3e-14, "0"},          {-4e-13, "0"},         {5e-13, "500e-15"},
        {1.0, "1e+00"},      {1000.0, "1e+03"},     {12345.678, "12.35e+03"}, {2.5e8, "250e+06"},
        {-120000.0, "-120e+03"}, {0.00123, "1.23e-03"}, {4.56789e-4, "456.8e-06"}, {999999.9, "1000e+03"},
        {"2500", "2.5e+03"}, {"u_x(1)", "u_x(1)"},  {"", ""},
        {std::numeric_limits<double>::quiet_NaN(), "nan"}, {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(legacy::engineering_value(v), want) << v.repr();
}

TEST(LegacyReport, MatrixLayoutSizesFollowTheColumnCount) {
    auto one = legacy::matrix_layout(Value(), 624, false);
    EXPECT_EQ(one.columns, 1);
    EXPECT_EQ(one.matrix_width, 600);
    EXPECT_EQ(one.canvas_width, 580);
    EXPECT_DOUBLE_EQ(one.cell_width, 498.0);
    EXPECT_EQ(one.matrix_height, 48);
    test_support::RecordingCanvas canvas;
    legacy::draw_matrix(canvas, one);
    ASSERT_EQ(canvas.texts().size(), 1u);
    EXPECT_DOUBLE_EQ(canvas.texts()[0].coords[0], 290.0);  // a single column stands in the middle
    EXPECT_DOUBLE_EQ(canvas.texts()[0].coords[1], 18.0);

    Value ragged = Value::List{list({1, 2, 3}), 4.0};
    auto m = legacy::matrix_layout(ragged, 624, true);
    EXPECT_EQ(m.columns, 3);
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_EQ(m.rows[1][1], Value(""));
    EXPECT_EQ(m.space_estimate, 2 * 25 + 88 + 28);

    Value::List wide;
    Value::List row;
    for (int i = 0; i < 36; ++i) row.emplace_back(1.0);
    wide.emplace_back(row);
    auto a3 = legacy::matrix_layout(wide, 1440, false);
    EXPECT_EQ(a3.matrix_width, 1440);  // 42·36 + 52 capped by the page
    EXPECT_EQ(a3.font_size, 7);
    EXPECT_EQ(a3.row_height, 21);
}

TEST(LegacyReport, ClassificationFallsBackOnlyOnAbsentKeys) {
    auto blocks = legacy::classification_blocks(Value());
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].text, "STRUCTURAL CLASSIFICATION\n");
    EXPECT_EQ(blocks[1].text, "    Structure type: 2-D Structure\n");
    EXPECT_EQ(blocks[3].text, "    Stability: Not assessed\n");
    Value report = Value::Map{{"structure_type", "beam"}, {"stability", Value::Map{{"status", "Stable"}}},
                              {"classification", Value::Map{{"configuration", "Single-Span Beam"}, {"static_condition", ""}}}};
    blocks = legacy::classification_blocks(report);
    EXPECT_EQ(blocks[1].text, "    Structure type: Beam\n");
    EXPECT_EQ(blocks[2].text, "    Configuration: Single-Span Beam\n");
    EXPECT_EQ(blocks[3].text, "    Stability: Stable\n");
    EXPECT_EQ(blocks[4].text, "    Static condition: \n");
    EXPECT_EQ(legacy::title_case("2-d frame"), "2-D Frame");
    EXPECT_EQ(legacy::title_case("BEAM"), "Beam");
}

TEST(LegacyReport, ResponseRowsOfASimplySupportedBeam) {
    // 6 m, 10 kN/m: V = 30 − 10x, zero at 3 m between samples 2.5 and 3.5.
    Value xs = list({0, 1, 2.5, 3.5, 5, 6});
    Value v = list({30, 20, 5, -5, -20, -30});
    auto rows = legacy::response_table_rows("AB", xs, v, "kN");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (legacy::ResponseRow{"AB", "Support A", "0", "30"}));
    EXPECT_EQ(rows[1], (legacy::ResponseRow{"AB", "Midspan", "3", "0"}));
    EXPECT_EQ(rows[2], (legacy::ResponseRow{"AB", "Maximum", "0", "30"}));
    // The root between samples keeps its own row (another label than Midspan).
    EXPECT_EQ(rows[3], (legacy::ResponseRow{"AB", "Zero", "3", "0"}));
    EXPECT_EQ(rows[4], (legacy::ResponseRow{"AB", "Support B", "6", "-30"}));
    rows = legacy::response_table_rows("AB", Value(), v, "kN");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (legacy::ResponseRow{"AB", "Numerical result unavailable", "—", "Assign required properties"}));
    EXPECT_EQ(legacy::location_text(1.23456), "1.235");
    EXPECT_EQ(legacy::location_text(-0.0002), "0");
    EXPECT_EQ(legacy::location_text(10.0), "10");
}

TEST(LegacyReport, ResponseRowsMomentMaximumAndNaNStationsLast) {
    // M = 30x − 5x² sampled at 0..6: the maximum 45 at 3 m.
    Value xs = list({0, 1, 2, 3, 4, 5, 6});
    Value m = list({0, 25, 40, 45, 40, 25, 0});
    auto rows = legacy::response_table_rows("AB", xs, m, "kN*m");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], (legacy::ResponseRow{"AB", "Midspan", "3", "45"}));
    EXPECT_EQ(rows[2], (legacy::ResponseRow{"AB", "Maximum", "3", "45"}));
    EXPECT_EQ(rows[3], (legacy::ResponseRow{"AB", "Support B", "6", "0"}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    rows = legacy::response_table_rows("AB", list({nan, 0, 2}), list({7, 1, 3}), "");
    EXPECT_EQ(rows.front()[2], "0");  // NaN station sorted after the real ones
}

TEST(LegacyReport, ResponseGroupsSpanEachMembersRows) {
    std::vector<legacy::ResponseRow> rows{{"AB", "a", "0", "1"}, {"AB", "b", "1", "2"}, {"BC", "a", "0", "1"},
                                          {"BC", "b", "1", "2"}, {"CD", "a", "0", "1"}, {"CD", "b", "0", "1"}};
    auto groups = legacy::response_groups(rows);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1], (legacy::ResponseGroup{2, 2, "#f8fafc"}));
    EXPECT_EQ(groups[2], (legacy::ResponseGroup{4, 2, "#ffffff"}));
    rows.push_back({"X", "short"});
    EXPECT_THROW(legacy::response_groups(rows), core::IndexError);
    EXPECT_EQ(legacy::response_result_header("Moment", "kN·m"), "Moment (kN·m)");
    EXPECT_EQ(legacy::response_result_header("Shear", ""), "Shear");
}

TEST(LegacyReport, ResponseEvaluationsMergeOnStation) {
    auto lines = legacy::response_evaluations("V_{AB}", list({0, 2, 4}), list({5, 5, -3}), "kN");
    EXPECT_EQ(lines, (std::vector<std::string>{"V_{AB}(0.000)=5\\ \\mathrm{kN}", "V_{AB}(2.000)=5\\ \\mathrm{kN}",
                                               "V_{AB}(4.000)=-3\\ \\mathrm{kN}", "V_{AB}(3.250)=0\\ \\mathrm{kN}"}));
    lines = legacy::response_evaluations("V_{AB}", list({0, 2, 2, 4}), list({5, 5, -3, -3}), "kN");
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_TRUE(legacy::response_evaluations("V", Value(), Value(), "kN").empty());
}

TEST(LegacyReport, ReactionSymbolsAndFriendlyEquations) {
    legacy::NodeLabels labels{{3, "A"}, {5, "B"}};
    Value::List reactions{Value::Map{{"node", 3}, {"component", "R_y"}, {"value", 8.0}},
                          Value::Map{{"node", 5}, {"component", "R_y"}, {"value", 4.0}},
                          Value::Map{{"node", 3}, {"component", "R_x"}, {"value", 0.0}}};
    EXPECT_EQ(legacy::friendly_equation("R_y_{3}+R_y_{5}-12=0", reactions, labels), "A_y+B_y-12=0");
    EXPECT_EQ(legacy::friendly_equation("R_y_{3}+R_y_{5}-12=0", reactions, labels, true), "(8.000)+(4.000)-12=0");
    EXPECT_EQ(legacy::reaction_symbol(Value::Map{{"node", 3}, {"component", "M"}}, labels), "M_{A}");
    EXPECT_EQ(legacy::reaction_symbol(Value::Map{{"component", "R_y"}}, {}), "-1_y");
    EXPECT_EQ(legacy::reaction_symbol(Value::Map{{"node", 7}, {"component", "Ry"}}, {}), "7_y");
}

Value beam_scene(double length, Value::List loads) {
    return Value::Map{{"nodes", Value::Map{{"1", list({0, 0})}, {"2", list({length, 0})}}},
                      {"members", Value::List{Value::List{1, 1, 2}}},
                      {"supports", Value::List{}},
                      {"loads", std::move(loads)}};
}

Value::List vertical_reactions(double ay, double by) {
    return {Value::Map{{"node", 1}, {"component", "R_x"}, {"value", 0.0}},
            Value::Map{{"node", 1}, {"component", "R_y"}, {"value", ay}},
            Value::Map{{"node", 2}, {"component", "R_y"}, {"value", by}}};
}

TEST(LegacyReport, ClassicalAlgebraOfThePointLoadExample) {
    // 6 m, 12 kN down at 2 m: A_y = 8, B_y = 4 by hand.
    Value scene = beam_scene(6, {Value::Map{{"type", "point"}, {"scope", "member"}, {"member_id", 1}, {"x", 2.0},
                                            {"P_kN", 12.0}, {"axis_dir", "down"}}});
    legacy::NodeLabels labels{{1, "A"}, {2, "B"}};
    auto blocks = legacy::classical_reaction_algebra("Classical Equilibrium", scene, labels, vertical_reactions(8, 4));
    EXPECT_EQ(texts_of(blocks, Block::Kind::Equation),
              (std::vector<std::string>{"P_{1}=12.000\\ \\mathrm{kN}\\quad\\mathrm{at}\\ x=2.000\\ \\mathrm{m}",
                                        "\\sum M_{A}=0:\\quad B_y(6.000)-24.000=0", "6.000B_y=24.000",
                                        "B_y=\\frac{24.000}{6.000}=4.000\\ \\mathrm{kN}",
                                        "\\sum F_y=0:\\quad A_y+B_y-12.000=0", "A_y=12.000-B_y",
                                        "A_y=12.000-4.000=8.000\\ \\mathrm{kN}", "\\sum F_x=0:\\quad A_x=0.000\\ \\mathrm{kN}"}));
    EXPECT_EQ(texts_of(blocks, Block::Kind::Subheading),
              (std::vector<std::string>{"Calculate By using moments about A\n", "Calculate Ay using vertical equilibrium\n",
                                        "Calculate Ax using horizontal equilibrium\n"}));
    EXPECT_TRUE(legacy::classical_reaction_algebra("Direct Stiffness", scene, labels, vertical_reactions(8, 4)).empty());
    EXPECT_TRUE(legacy::classical_reaction_algebra("Classical Equilibrium", scene, {}, vertical_reactions(8, 4)).empty());
}

TEST(LegacyReport, ClassicalAlgebraOfAPartialUdlAndAPointLoad) {
    // 10 m; 4 kN/m over 0–6 m (24 kN at 3 m) and 30 kN at 8 m:
    // ΣM_A = 72 + 240 = 312, B_y = 31.2, A_y = 54 − 31.2 = 22.8.
    Value scene = beam_scene(10, {Value::Map{{"type", "udl"}, {"scope", "member"}, {"member_id", 1}, {"start", 0.0},
                                             {"end", 6.0}, {"w_kNpm", 4.0}},
                                  Value::Map{{"type", "point"}, {"scope", "member"}, {"member_id", 1}, {"x", 8.0},
                                             {"P_kN", 30.0}}});
    legacy::NodeLabels labels{{1, "A"}, {2, "B"}};
    auto eqs = texts_of(legacy::classical_reaction_algebra("classical", scene, labels, vertical_reactions(22.8, 31.2)),
                        Block::Kind::Equation);
    ASSERT_EQ(eqs.size(), 9u);
    EXPECT_EQ(eqs[0], "W_{1}=wL=(4.000)(6.000)=24.000\\ \\mathrm{kN}");
    EXPECT_EQ(eqs[2], "\\sum M_{A}=0:\\quad B_y(10.000)-312.000=0");
    EXPECT_EQ(eqs[4], "B_y=\\frac{312.000}{10.000}=31.200\\ \\mathrm{kN}");
    EXPECT_EQ(eqs[7], "A_y=54.000-31.200=22.800\\ \\mathrm{kN}");

    // A couple changes the reactions without a row of its own: the sums
    // would not equal the solved values, so nothing is written.
    scene.get("loads").as_list().push_back(Value::Map{{"type", "moment"}, {"scope", "node"}, {"node_id", 2}, {"M_kNm", 20.0}});
    EXPECT_TRUE(legacy::classical_reaction_algebra("classical", scene, labels, vertical_reactions(20.8, 33.2)).empty());
    // A sideways load is not a vertical row either.
    Value sideways = beam_scene(6, {Value::Map{{"type", "point"}, {"scope", "member"}, {"member_id", 1}, {"x", 2.0},
                                               {"P_kN", 5.0}, {"axis_dir", "left"}}});
    auto plain = legacy::classical_reaction_algebra("classical", sideways, labels, vertical_reactions(0, 0));
    EXPECT_EQ(texts_of(plain, Block::Kind::Equation).size(), 7u);  // no load row: sums from the reactions
}

TEST(LegacyReport, MethodSummaryAndDeflectionWork) {
    auto s = legacy::method_summary(Value::Map{});
    EXPECT_EQ(s[0], "Equilibrium");
    EXPECT_EQ(s[2], "Double integration of EI v″(x) = M(x)");
    s = legacy::method_summary(Value::Map{{"selected_method", "moment_distribution"}, {"deflection_method", "Moment_Area"}});
    EXPECT_EQ(s[0], "Moment Distribution");
    EXPECT_EQ(s[2], "Selected compatibility method");

    // Fixed-fixed, w 10, L 6, EI 20000: wL²/12 = 30, wL⁴/384EI = 0.0016875.
    Value d = Value::Map{{"load_kNpm", 10.0}, {"span_m", 6.0}, {"EI_kNm2", 20000.0}, {"end_moment_kNm", 30.0},
                         {"max_deflection_m", -10.0 * 1296.0 / (384.0 * 20000.0)}};
    auto blocks = legacy::method_deflection_work(d, "Slope-Deflection Method");
    EXPECT_EQ(blocks[0].kind, Block::Kind::StartPage);
    EXPECT_EQ(blocks[1].text, "DEFLECTION CALCULATION — SLOPE-DEFLECTION METHOD\n");
    const auto eqs = texts_of(blocks, Block::Kind::Equation);
    EXPECT_EQ(eqs[1], "M(x)=-30.000+(30.000)x-(5.000)x^2\\quad \\mathrm{kN\\,m}");
    EXPECT_EQ(eqs[8], "v(x)=-\\frac{10.000\\,x^2(6.000-x)^2}{24(20000.000)}\\quad \\mathrm{m}");
    EXPECT_TRUE(eqs[9].ends_with("=v(3.000)=-0.0016875\\ \\mathrm{m}"));
    EXPECT_EQ(blocks[4].table.rows[0], (std::vector<std::string>{"10.000 kN/m", "6.000 m", "20000.000 kN*m²", "30.000 kN*m"}));
    EXPECT_TRUE(legacy::method_deflection_work(Value::Map{{"span_m", 6.0}}, "x").empty());
}

TEST(LegacyReport, MomentDistributionRecordOfTheFixedSpan) {
    Value work = Value::Map{
        {"fixed_end_moments_kNm", Value::Map{{"M_AB", -30.0}, {"M_BA", 30.0}}},
        {"fixed_end_moment_inputs", Value::Map{{"w_kNpm", 10.0}, {"span_m", 6.0}}},
        {"iterations", Value::List{Value::Map{{"iteration", 2.9}, {"joint", "A and B"}, {"unbalanced_kNm", 1e-9},
                                              {"note", "Both end rotations are restrained; the fixed-end moments are final."}}}}};
    auto blocks = legacy::moment_distribution_work(work);
    const auto eqs = texts_of(blocks, Block::Kind::Equation);
    EXPECT_EQ(eqs[1], "M_{AB}^F=-\\frac{(10.000)(6.000)^2}{12}=-30.000\\,\\mathrm{kN\\,m},\\qquad M_{BA}^F=+\\frac{(10.000)("
                      "6.000)^2}{12}=30.000\\,\\mathrm{kN\\,m}");
    std::vector<legacy::CalculationTable> tables;
    for (const auto& b : blocks) {
        if (b.kind == Block::Kind::Table) tables.push_back(b.table);
    }
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[1].rows[1], (std::vector<std::string>{"2", "A and B", "0.000", "0.000", "0.000", "Continue"}));
    EXPECT_EQ(tables[2].rows[1][0], "Cycle 2");
    EXPECT_EQ(tables[0].rows[0][3], "Fixed");
    EXPECT_EQ(texts_of(blocks, Block::Kind::Answer),
              (std::vector<std::string>{"M_{AB}=-30.000\\ \\mathrm{kN\\,m},\\qquad M_{BA}=30.000\\ \\mathrm{kN\\,m}"}));
}

TEST(LegacyReport, ReasoningMapCountsTheScene) {
    Value result = Value::Map{{"scene_model", Value::Map{{"nodes", Value::Map{{"1", 0}, {"2", 0}, {"3", 0}}},
                                                         {"members", Value::List{1, 2}},
                                                         {"supports", Value::List{1, 2}},
                                                         {"loads", Value::List{1, 2, 3, 4}}}}};
    auto blocks = legacy::reasoning_map_blocks(result);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[2].table.rows[0][1], "3 node(s), 2 member(s), 2 support condition(s)");
    EXPECT_EQ(blocks[2].table.rows[1][1], "4 saved load object(s): magnitude, direction, location, and load case");
    EXPECT_EQ(legacy::reasoning_map_blocks(Value::Map{})[2].table.rows[0][1], "0 node(s), 0 member(s), 0 support condition(s)");
}

TEST(LegacyReport, PropertyGroupsFollowTheirFirstMember) {
    Value steel = Value::Map{{"id", 1}, {"name", "Steel"}, {"E_MPa", 200000.0}};
    Value rect = Value::Map{{"id", 1}, {"name", "R1"}, {"type", "rectangle"}, {"A_mm2", 30000.0}, {"Ixx_mm4", 83333333.33},
                            {"params", Value::Map{{"b_mm", 300.0}, {"tf_mm", 12.5}, {"rotation_deg", 0.0}, {"h_mm", Value()}}}};
    Value ibeam = Value::Map{{"id", 2}, {"name", "I1"}, {"type", "i-section"}, {"A_mm2", 1.0}, {"Ixx_mm4", 1.0}};
    Value assignments = Value::Map{{"1", Value::List{steel, rect}}, {"2", Value::List{steel, ibeam}},
                                   {"3", Value::List{steel, rect}}, {"4", Value::List{Value(), rect}}};
    auto groups = legacy::property_groups(assignments, {});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].lines[0], "Member assignment: M1, M3\n");
    EXPECT_EQ(groups[0].lines[1], "    Material: Steel    E = 2e+05 MPa\n");
    EXPECT_EQ(groups[0].lines[2], "    Section: R1 (Rectangle)    Area = 30000 mm²\n");
    EXPECT_EQ(groups[0].lines[3], "    Inertia: Ixx = 8.3333e+07 mm⁴    Iyy = 0 mm⁴\n");
    EXPECT_EQ(groups[0].lines[5], "    Dimensions: b = 300 mm, tf = 12.5 mm\n");
    EXPECT_EQ(groups[1].lines[2], "    Section: I1 (I-Section)    Area = 1 mm²\n");
    EXPECT_EQ(groups[1].lines[5], "    Dimensions: Dimensions are not available.\n");
    EXPECT_TRUE(legacy::property_groups(assignments, {4}).empty());
}

TEST(LegacyReport, NarrativeFreeBodyOfASixMetreBeam) {
    Value solution = Value::Map{
        {"span", 6.0},
        {"labels", Value::Map{{"1", "A"}, {"2", "B"}}},
        {"loads", Value::List{Value::Map{{"kind", "point"}, {"magnitude", -12.5}, {"x", 3.0}},
                              Value::Map{{"kind", "udl"}, {"intensity", -10.0}, {"start", 0.0}, {"end", 6.0}}}},
        {"reactions", Value::List{Value::Map{{"label", "A_x"}, {"value", 0.0}}, Value::Map{{"label", "A_y"}, {"value", 30.0}},
                                  Value::Map{{"label", "B_y"}, {"value", 1e-10}}}}};
    test_support::RecordingCanvas canvas;
    legacy::draw_narrative_free_body(canvas, solution);
    std::vector<std::string> texts;
    for (const auto& t : canvas.texts()) texts.push_back(t.options.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Free-body diagram", "A", "B", "12.50 kN", "10.00 kN/m", "Ay", "L = 6.00 m"}));
    const auto up_load = canvas.texts()[3];
    EXPECT_DOUBLE_EQ(up_load.coords[0], 310.0);  // x = 3 m at the middle of 80…540
    EXPECT_DOUBLE_EQ(up_load.coords[1], 143.0);
    EXPECT_THROW(legacy::draw_narrative_free_body(canvas, Value::Map{}), core::KeyError);
}

}  // namespace
