// Saving sections (derived properties), the product of inertia, the
// torsional constant, and member assignments of materials and sections.
#include "logic/section_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/errors.hpp"
#include "logic/stores.hpp"

namespace {

using namespace logic;
using core::Value;

Value params(std::initializer_list<std::pair<const char*, Value>> items) {
    Value m = Value::Map{};
    for (const auto& [k, v] : items) m[k] = v;
    return m;
}

SectionPtr section(const char* type, Value p, std::int64_t id = 0) {
    return std::make_shared<Section>(id, type, type, std::move(p));
}

class SectionStore : public ::testing::Test {
protected:
    void SetUp() override { reset_stores(); }
    void TearDown() override { reset_stores(); }
};

TEST_F(SectionStore, EqualLegAngle) {
    // L100×100×10: A 1900, centroid 545/19; Ixy by parallel axes of the legs
    // and corner = −1,065,789.47; principal values Ixx ± |Ixy| at +45°.
    auto s = save_section(section("L", params({{"b_mm", 100}, {"h_mm", 100}, {"t_mm", 10}})));
    EXPECT_EQ(s->id, 1);
    EXPECT_DOUBLE_EQ(s->A_mm2, 1900);
    EXPECT_NEAR(s->Ixy_mm4, -1065789.4736842106, 1e-6);
    EXPECT_NEAR(*s->I1_mm4, 2865833.3333333, 1e-5);
    EXPECT_NEAR(*s->I2_mm4, 734254.3859649, 1e-5);
    EXPECT_NEAR(s->principal_angle_deg, 45.0, 1e-12);
    EXPECT_NEAR(*s->rx_mm, std::sqrt(1800043.859649123 / 1900), 1e-9);
    // Top fibre 100 − 28.684 above the centroid, bottom 28.684 below.
    EXPECT_NEAR(*s->Sx_top_mm3, 1800043.859649123 / (100 - 545.0 / 19), 1e-6);
    EXPECT_NEAR(*s->Sx_bottom_mm3, 1800043.859649123 / (545.0 / 19), 1e-6);
    EXPECT_NEAR(*s->J_mm4, (100 * 1000 + 100 * 1000 - 10000) / 3.0, 1e-9);
}

TEST_F(SectionStore, RotationAndPrincipalAxes) {
    const Value rect = params({{"b_mm", 100}, {"h_mm", 200}});
    auto plain = save_section(section("rectangle", rect));
    EXPECT_NEAR(plain->Ixx_mm4, 66666666.666666664, 1e-6);
    EXPECT_NEAR(*plain->rx_mm, 200 / std::sqrt(12.0), 1e-12);
    EXPECT_NEAR(*plain->Sx_top_mm3, 100 * 200 * 200 / 6.0, 1e-6);
    EXPECT_EQ(plain->principal_angle_deg, 0.0);

    // Turned 30°: average 41.67e6, half difference 25e6.
    auto turned = section("rectangle", rect);
    turned->rotation_deg = 30;
    save_section(turned);
    EXPECT_NEAR(turned->Ixx_mm4, 54166666.666666664, 1e-6);
    EXPECT_NEAR(*turned->Iyy_mm4, 29166666.666666668, 1e-6);
    EXPECT_NEAR(turned->Ixy_mm4, -25e6 * std::sin(std::numbers::pi / 3), 1e-6);

    // "rotation_deg" in the dimensions wins; 90° swaps the moments.
    auto quarter = section("rectangle", params({{"b_mm", 100}, {"h_mm", 200}, {"rotation_deg", 90}}));
    quarter->rotation_deg = 10;
    save_section(quarter);
    EXPECT_EQ(quarter->rotation_deg, 90.0);
    EXPECT_NEAR(quarter->Ixx_mm4, 16666666.666666666, 1e-6);
    // Exactly: a quarter turn leaves no rounding residue in the product.
    EXPECT_EQ(quarter->Ixy_mm4, 0.0);
    EXPECT_DOUBLE_EQ(quarter->Ixx_mm4, 200.0 * 100 * 100 * 100 / 12);
    for (double turn : {45.0, -90.0, 180.0, 270.0, 450.0}) {
        auto t = section("rectangle", params({{"b_mm", 100}, {"h_mm", 200}, {"rotation_deg", turn}}));
        save_section(t);
        const bool swapped = std::fmod(std::abs(turn), 180.0) == 90.0;
        if (turn == 45.0) {
            EXPECT_DOUBLE_EQ(t->Ixx_mm4, *t->Iyy_mm4) << turn;  // the average on both axes
        } else {
            EXPECT_EQ(t->Ixy_mm4, 0.0) << turn;
            EXPECT_DOUBLE_EQ(t->Ixx_mm4, swapped ? 200.0 * 100 * 100 * 100 / 12 : 100.0 * 200 * 200 * 200 / 12) << turn;
        }
    }

    // Huge angles are whole turns plus a remainder: 1e300° is exactly 0°,
    // 1e308° exactly 296°.
    const auto turned_by = [](double turn) {
        return save_section(section("rectangle", params({{"b_mm", 100}, {"h_mm", 200}, {"rotation_deg", turn}})));
    };
    const auto zero = turned_by(1e300);
    EXPECT_EQ(zero->Ixy_mm4, 0.0);
    EXPECT_DOUBLE_EQ(zero->Ixx_mm4, 100.0 * 200 * 200 * 200 / 12);
    const auto huge = turned_by(1e308), same = turned_by(296.0);
    EXPECT_EQ(huge->Ixx_mm4, same->Ixx_mm4);
    EXPECT_EQ(huge->Iyy_mm4, same->Iyy_mm4);
    EXPECT_EQ(huge->Ixy_mm4, same->Ixy_mm4);
    EXPECT_EQ(huge->rotation_deg, 1e308);  // kept as typed

    // Iyy larger, no product of inertia: atan2(−0.0, negative) gives −90.
    auto wide = save_section(section("rect", params({{"b_mm", 200}, {"h_mm", 100}})));
    EXPECT_EQ(wide->principal_angle_deg, -90.0);
    auto circle = save_section(section("circle", params({{"D_mm", 100}})));
    EXPECT_EQ(*circle->I1_mm4, *circle->I2_mm4);
    EXPECT_EQ(circle->principal_angle_deg, 0.0);
    // An explicit product of inertia replaces the derived one.
    auto given = save_section(section("rect", params({{"b_mm", 100}, {"h_mm", 100}, {"Ixy_mm4", 5}})));
    EXPECT_EQ(given->Ixy_mm4, 5.0);
}

TEST_F(SectionStore, ExtremeFibreBox) {
    // Double angle b 100, gap 12: the box is 212 wide, the centroid at 106.
    auto dl = save_section(section("double angle", params({{"b_mm", 100}, {"h_mm", 100}, {"t_mm", 10},
                                                           {"s_mm", 12}})));
    EXPECT_DOUBLE_EQ(*dl->Sy_left_mm3, *dl->Sy_right_mm3);
    // An I section given by half width "b_mm" 100 has a 200 wide box.
    auto i = save_section(section("i-section", params({{"h_mm", 300}, {"b_mm", 100}, {"tw_mm", 10},
                                                      {"tf_mm", 15}})));
    EXPECT_DOUBLE_EQ(*i->Sy_right_mm3, 20022500.0 / 100);
    EXPECT_DOUBLE_EQ(*i->Sy_left_mm3, 20022500.0 / 100);
    // A centroid on a face divides by 1e-12, not by zero.
    auto c = save_section(section("custom", params({{"A_mm2", 10}, {"Ixx_mm4", 5}, {"cx_mm", 1},
                                                    {"cy_mm", 0}, {"b_mm", 2}, {"h_mm", 3}})));
    EXPECT_EQ(*c->Sx_bottom_mm3, 5 / 1e-12);
    // No centroid: no moduli, but radii for a positive area.
    auto u = save_section(section("whatever", params({{"A_mm2", 100}, {"Ixx_mm4", 400}})));
    EXPECT_FALSE(u->cx_mm || u->Sx_top_mm3);
    EXPECT_EQ(*u->rx_mm, 2.0);
    auto zero = save_section(section("rect", params({{"b_mm", 0}, {"h_mm", 5}})));
    EXPECT_FALSE(zero->rx_mm);
}

TEST_F(SectionStore, IdsAndFailures) {
    auto a = save_section(section("rect", params({{"b_mm", 1}, {"h_mm", 1}})));
    auto b = save_section(section("rect", params({{"b_mm", 2}, {"h_mm", 1}})));
    EXPECT_EQ(b->id, 2);
    auto edit = section("rect", params({{"b_mm", 3}, {"h_mm", 1}}), 1);
    save_section(edit);
    EXPECT_EQ(list_sections(), (std::vector<SectionPtr>{edit, b}));
    auto unknown = save_section(section("rect", params({{"b_mm", 3}, {"h_mm", 1}}), 7));
    EXPECT_EQ(unknown->id, 3);
    // A bad dimension stores nothing and leaves the counter.
    auto bad = section("rect", params({{"b_mm", "wide"}}));
    EXPECT_THROW(save_section(bad), core::ValueError);
    EXPECT_EQ(list_sections().size(), 3u);
    EXPECT_EQ(stores().next_section_id, 4);
    EXPECT_EQ(bad->id, 0);
    (void)a;

    // Sizes that are finite but whose products (b·h³, π·D⁴) lie beyond the
    // double range are refused as too large, like a power that overflows;
    // nothing is stored.
    const double huge = 5e78;
    const std::vector<std::pair<const char*, Value>> too_large = {
        {"rectangle", params({{"b_mm", huge}, {"h_mm", huge}})},
        {"parabola", params({{"b_mm", huge}, {"h_mm", huge}})},
        {"i-section", params({{"h_mm", huge}, {"bf_mm", huge}, {"tw_mm", 1e78}, {"tf_mm", 1e78}})},
        {"channel", params({{"h_mm", huge}, {"bf_mm", huge}, {"tw_mm", 1e78}, {"tf_mm", 1e78}})},
        {"t-section", params({{"h_mm", huge}, {"bf_mm", huge}, {"tw_mm", 1e78}, {"tf_mm", 1e78}})},
        {"circle", params({{"D_mm", 9e76}})},
    };
    for (const auto& [type, p] : too_large) {
        auto s = section(type, p);
        EXPECT_THROW(save_section(s), core::OverflowError) << type;
        EXPECT_EQ(s->id, 0) << type;
    }
    EXPECT_EQ(list_sections().size(), 3u);
    // Just inside the range: b·h³/12 = 1e280/12 is stored as it is.
    auto big = save_section(section("rectangle", params({{"b_mm", 1e70}, {"h_mm", 1e70}})));
    EXPECT_DOUBLE_EQ(big->Ixx_mm4, 1e280 / 12);
    EXPECT_TRUE(big->J_mm4 && std::isfinite(*big->J_mm4));
}

TEST(SectionProductOfInertia, AnglesOnly) {
    const Value l150 = params({{"b_mm", 150}, {"h_mm", 100}, {"t_mm", 10}});
    EXPECT_DOUBLE_EQ(derive_section_product_inertia("L", l150, 48.75, 23.75), -1968750.0);
    EXPECT_EQ(derive_section_product_inertia(" l", l150, 48.75, 23.75), 0.0);
    EXPECT_EQ(derive_section_product_inertia("channel", l150, 48.75, 23.75), 0.0);
    EXPECT_EQ(derive_section_product_inertia("l", l150, std::nullopt, 23.75), 0.0);
    EXPECT_EQ(derive_section_product_inertia("l", params({{"b_mm", 0}, {"a1_mm", 150}, {"h_mm", 100},
                                                          {"t_mm", 10}}), 5.0, 5.0),
              derive_section_product_inertia("l", params({{"b_mm", 0}, {"h_mm", 100}, {"t_mm", 10}}), 5.0,
                                             5.0));
}

TEST(TorsionalConstant, TableOfFamilies) {
    struct Case {
        const char* type;
        Value p;
        std::optional<double> J;
    };
    const double pi = std::numbers::pi;
    const std::vector<Case> cases = {
        {"circle", params({{"D_mm", 2}}), pi / 2},                 // πD⁴/32
        {"Circle", params({{"D_mm", 4}}), 8 * pi},
        {" circle", params({{"D_mm", 4}}), std::nullopt},
        {"circle", params({{"D_mm", 0}}), std::nullopt},
        {"chs", params({{"D_mm", 4}, {"t_mm", 1}}), 7.5 * pi},     // π(256 − 16)/32
        {"chs", params({{"D_mm", 2}, {"t_mm", 1}}), std::nullopt},
        {"chs", params({{"D_mm", 4}}), 0.0},
        {"square", params({{"b_mm", 3}, {"h_mm", 3}}), 11.4075},   // 81·(1/3 − 0.21·11/12)
        {"rectangle", params({{"b_mm", 1}, {"h_mm", 2}}), 0.45776041666666667},
        {"rectangle", params({{"b_mm", 2}, {"h_mm", 1}}), 0.45776041666666667},
        {"rhs", params({{"b_mm", 4}, {"h_mm", 6}, {"t_mm", 1}}), 56.25},  // 4·15²/16
        {"rhs", params({{"b_mm", 2}, {"h_mm", 6}, {"t_mm", 1}}), std::nullopt},
        {"rhs", params({{"b_mm", 4}, {"h_mm", 6}, {"t_mm", 0}}), std::nullopt},
        {"shs", params({{"b_mm", 4}, {"h_mm", 10}, {"t_mm", 1}}), 27.0},
        {"l-section", params({{"b_mm", 10}, {"h_mm", 10}, {"t_mm", 1}}), 19.0 / 3},
        {"l-section", params({{"b_mm", 10}, {"h_mm", 10}}), std::nullopt},
        {"double-angle", params({{"b_mm", 10}, {"h_mm", 10}, {"t_mm", 1}, {"s_mm", 12}}), 38.0 / 3},
        {"i-section", params({{"bf_mm", 10}, {"h_mm", 10}, {"tw_mm", 1}, {"tf_mm", 2}}), 166.0 / 3},
        {"channel", params({{"bf_mm", 10}, {"h_mm", 10}, {"tw_mm", 1}, {"tf_mm", 2}}), 166.0 / 3},
        {"t-section", params({{"bf_mm", 10}, {"h_mm", 10}, {"tw_mm", 1}, {"tf_mm", 2}}), 88.0 / 3},
        {"t-section", params({{"bf_mm", 10}, {"h_mm", 1}, {"tw_mm", 1}, {"tf_mm", 2}}), 80.0 / 3},
        {"i-section", params({{"bf_mm", 10}, {"h_mm", 10}, {"t_mm", 1}}), 28.0 / 3},
        {"i-section", params({{"bf_mm", 10}, {"h_mm", 10}, {"t_mm", 1}, {"tw_mm", 0}}), 20.0 / 3},
        {"i-section", params({{"b_mm", 0}, {"bf_mm", 10}, {"h_mm", 10}, {"tw_mm", 1}, {"tf_mm", 2}}), 2.0},
        {"channel", Value::Map{}, 0.0},
        {"custom", Value::Map{}, std::nullopt},
        {"ellipse", Value::Map{}, std::nullopt},
        {"", Value::Map{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.p.repr());
        const auto J = derive_torsional_constant(c.type, c.p);
        ASSERT_EQ(J.has_value(), c.J.has_value());
        if (J) {
            EXPECT_NEAR(*J, *c.J, 1e-12 * std::max(1.0, *c.J));
        }
    }
}

TEST_F(SectionStore, MaterialAndSectionAssignments) {
    Material steel(0, "Steel", "Steel", 200000, 77);
    logic::save_material(steel);
    Material weak(0, "Weak", "Custom", 0, 1);
    logic::save_material(weak);
    auto s = save_section(section("rect", params({{"b_mm", 100}, {"h_mm", 200}})));
    s->material_id = steel.id;
    auto empty = save_section(section("rect", params({{"b_mm", 0}, {"h_mm", 200}})));

    assign_material_to_members(weak.id, {1});
    assign_section_to_members(s->id, {1, 2});  // the link replaces member 1's material
    assign_section_to_members(empty->id, {4});
    assign_material_to_members(weak.id, {4});
    EXPECT_EQ(stores().member_material.at(1), steel.id);
    EXPECT_EQ(members_assigned_to_section(s->id), (std::vector<std::int64_t>{1, 2}));

    // Member 3: section only, its link supplies the material.
    stores().member_section.insert_or_assign(3, s->id);
    auto props = member_property_assignments();
    EXPECT_EQ(props.at(3).material->id, steel.id);
    EXPECT_EQ(property_assignment_issues({1, 4, 9}),
              (std::vector<std::string>{"Member 4 has non-positive elastic modulus.",
                                        "Member 4 needs a section with positive area and Ixx.",
                                        "Member 9 has no material assignment.",
                                        "Member 9 has no section assignment."}));
    // Deleting the material clears assignments and links; sections stay.
    delete_material(steel.id);
    EXPECT_FALSE(s->material_id);
    EXPECT_FALSE(stores().member_material.contains(1));
    EXPECT_TRUE(stores().member_section.contains(1));
    // A member whose own material is gone gets none, even with a link.
    s->material_id = weak.id;
    assign_material_to_members(77, {2});
    EXPECT_FALSE(member_property_assignments().at(2).material);
    // Deleting a section keeps material assignments.
    delete_section(empty->id);
    EXPECT_FALSE(stores().member_section.contains(4));
    EXPECT_EQ(stores().member_material.at(4), weak.id);
}

}  // namespace
