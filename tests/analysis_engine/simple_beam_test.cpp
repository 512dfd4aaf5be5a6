// Closed forms of a simple span: Macaulay brackets, the integrated moment,
// nearest-sample lookup, and the beam diagram record with its acceptance.
#include "analysis_engine/simple_beam.hpp"

#include <gtest/gtest.h>

#include "plain_models.hpp"

namespace {

using analysis_engine::SimpleSpan;
using analysis_engine::simple_beam_diagrams;
using core::Value;
using namespace plain_models;

TEST(ClosedFormsTest, BracketsAndHandValues) {
    EXPECT_EQ(analysis_engine::bracket(1.0, 2.0, 3), 0.0);
    EXPECT_EQ(analysis_engine::bracket(2.0, 2.0, 2), 0.0);
    EXPECT_EQ(analysis_engine::bracket(3.0, 1.0, 2), 4.0);

    SimpleSpan p;  // L = 2, 10 kN at mid-span
    p.L = 2.0;
    p.points = {{1.0, 10.0}};
    EXPECT_DOUBLE_EQ(p.left_reaction(), 5.0);
    EXPECT_DOUBLE_EQ(p.elastic_without_constants(2.0), 5.0);
    const double C1 = -p.elastic_without_constants(2.0) / 2.0;
    EXPECT_DOUBLE_EQ(C1, -2.5);
    EXPECT_NEAR(p.elastic_without_constants(1.0) + C1 * 1.0, -10.0 * 8.0 / 48.0, 1e-12);  // −PL³/48
    EXPECT_NEAR(p.slope_without_c1(1.0) + C1, 0.0, 1e-12);
    EXPECT_NEAR(p.slope_without_c1(2.0) + C1, 2.5, 1e-12);

    SimpleSpan u;  // L = 4, 3 kN/m from 1 to 3 m
    u.L = 4.0;
    u.udls = {{1.0, 3.0, 3.0}};
    EXPECT_DOUBLE_EQ(u.left_reaction(), 3.0);
    EXPECT_DOUBLE_EQ(u.elastic_without_constants(4.0), 22.0);
    EXPECT_NEAR(u.elastic_without_constants(2.0) - 5.5 * 2.0, -7.125, 1e-12);
    EXPECT_NEAR(u.slope_without_c1(2.0) - 5.5, 0.0, 1e-12);

    const std::vector<double> xs{0.0, 1.0, 2.0};
    const std::vector<double> vs{10.0, 20.0, 30.0};
    EXPECT_EQ(analysis_engine::value_at(xs, vs, 0.5), 10.0);  // halfway: the lower index
    EXPECT_EQ(analysis_engine::value_at(xs, vs, 1.6), 30.0);
    EXPECT_EQ(analysis_engine::value_at(xs, vs, -4.0), 10.0);
}

Value span(std::vector<logic::Load> loads, const char* left = "Hinge", const char* right = "Roller",
           double x1 = 6.0, double y1 = 0.0) {
    return plain_model({{1, 0, 0}, {2, x1, y1}}, {{1, 1, 2}}, {{1, left, 90.0}, {2, right, 90.0}}, std::move(loads));
}

TEST(SimpleBeamDiagramsTest, UniformLoadRecord) {
    const auto d = simple_beam_diagrams(span({member_udl(1, 1, 10.0, std::nullopt, std::nullopt)}), 20000.0, 5);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), 12u);
    EXPECT_EQ(d->get("x_m").size(), 21u);
    EXPECT_EQ(d->get("reactions"), (Value::List{Value::Map{{"node", 1}, {"vertical_kN", 30.0}},
                                                Value::Map{{"node", 2}, {"vertical_kN", 30.0}}}));
    EXPECT_NEAR(d->get("moment_kNm").at(10).as_real(), 45.0, 1e-12);
    EXPECT_NEAR(d->get("integration_C1_kNm2").as_real(), -90.0, 1e-12);
    EXPECT_NEAR(d->get("deflection_m").at(10).as_real(), -168.75 / 20000.0, 1e-15);
    EXPECT_NEAR(d->get("extrema").get("max_moment_kNm").as_real(), 45.0, 1e-12);
    EXPECT_NEAR(d->get("extrema").get("max_shear_kN").as_real(), 30.0, 1e-12);  // the first of ±30
    // Critical sections 0, L/2 and L (the extremes fall on them).
    const Value::List& table = d->get("table").as_list();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[1].get("x_m").as_real(), 3.0);
    EXPECT_NEAR(d->get("verification").get("right_end_moment_kNm").as_real(), 0.0, 1e-12);
    EXPECT_NEAR(d->get("verification").get("vertical_equilibrium_kN").as_real(), 0.0, 1e-12);
}

TEST(SimpleBeamDiagramsTest, AcceptanceRules) {
    const auto accepted = [](const Value& m) { return simple_beam_diagrams(m).has_value(); };
    EXPECT_TRUE(accepted(span({}, "roller", "PIN")));
    EXPECT_TRUE(accepted(span({}, "Hinge", "Roller", 6.0, 5e-10)));
    EXPECT_FALSE(accepted(span({}, "Hinge", "Roller", 6.0, 2e-9)));
    EXPECT_FALSE(accepted(span({}, "Fixed", "Roller")));
    EXPECT_FALSE(accepted(span({}, "Hinge", "Hinge")));
    EXPECT_FALSE(accepted(span({}, "Hinge", "Roller", -6.0)));  // drawn right to left
    EXPECT_FALSE(accepted(span({couple(1, "member", 1, 2.0, 3.0)})));
    EXPECT_FALSE(accepted(span({member_point(1, 1, 3.0, 1.0, "left")})));
    EXPECT_FALSE(accepted(span({member_point(1, 1, 6.0 + 2e-9, 1.0)})));
    EXPECT_TRUE(accepted(span({member_point(1, 1, 6.0 + 5e-10, 1.0)})));
    logic::Load unset_dir = member_point(1, 1, 3.0, 1.0);
    unset_dir.axis_dir.reset();  // present but null: only a missing direction reads "down"
    EXPECT_FALSE(accepted(span({unset_dir})));
    // A load at the left support joint is carried by the left reaction alone.
    const auto d = simple_beam_diagrams(span({node_point(1, 1, 5.0), member_point(2, 1, std::nullopt, 6.0, "up")}));
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->get("reactions").at(0).get("vertical_kN").as_real(), 5.0 - 3.0, 1e-12);
    EXPECT_NEAR(d->get("reactions").at(1).get("vertical_kN").as_real(), -3.0, 1e-12);
    EXPECT_NEAR(d->get("shear_kN").at(0).as_real(), -3.0, 1e-12);
    EXPECT_TRUE(d->get("deflection_m").is_null());
    EXPECT_TRUE(d->get("extrema").get("max_deflection_m").is_null());
}

}  // namespace
