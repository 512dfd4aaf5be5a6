#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.hpp"
#include "materials.hpp"

namespace {

using materials::PresetRow;

TEST(MaterialPresets, CategoriesAndRowCounts) {
    EXPECT_EQ(materials::material_categories(),
              (std::vector<std::string>{"Structural Steel", "Reinforcing Steel", "Concrete",
                                        "User-Defined Material"}));
    EXPECT_EQ(materials::material_presets("Structural Steel").size(), 20u);
    EXPECT_EQ(materials::material_presets("Reinforcing Steel").size(), 5u);
    EXPECT_EQ(materials::material_presets("Concrete").size(), 11u);
    EXPECT_TRUE(materials::material_presets("User-Defined Material").empty());
    EXPECT_TRUE(materials::material_presets("concrete").empty());
    EXPECT_TRUE(materials::material_presets("Timber").empty());
    EXPECT_TRUE(materials::material_presets("").empty());
}

TEST(MaterialPresets, SteelRowsInTableOrder) {
    const auto s = materials::material_presets("Structural Steel");
    EXPECT_EQ(s[0], (PresetRow{"ASTM A36", "36", 250.0, 400.0, std::nullopt}));
    EXPECT_EQ(s[2], (PresetRow{"ASTM A53", "B", 240.0, 415.0, std::nullopt}));
    EXPECT_EQ(s[11], (PresetRow{"ASTM A992", "50", 345.0, 450.0, std::nullopt}));
    EXPECT_EQ(s[14], (PresetRow{"ASTM A514", "Q", 690.0, 760.0, std::nullopt}));
    EXPECT_EQ(s[19], (PresetRow{"ASTM A709", "HPS 70W", 485.0, 585.0, std::nullopt}));
    const auto r = materials::material_presets("Reinforcing Steel");
    EXPECT_EQ(r[0], (PresetRow{"Reinforcing bar", "33", 230.0, 345.0, std::nullopt}));
    EXPECT_EQ(r[4], (PresetRow{"ASTM A706", "60", 420.0, 550.0, std::nullopt}));
}

TEST(MaterialPresets, ConcreteRowsAndGrades) {
    const auto c = materials::material_presets("Concrete");
    const std::vector<std::pair<double, const char*>> expected = {
        {17.0, "f'c 17 MPa"}, {20.7, "f'c 20.7 MPa"}, {21.0, "f'c 21 MPa"},
        {24.0, "f'c 24 MPa"}, {27.6, "f'c 27.6 MPa"}, {28.0, "f'c 28 MPa"},
        {30.0, "f'c 30 MPa"}, {35.0, "f'c 35 MPa"},   {40.0, "f'c 40 MPa"},
        {42.0, "f'c 42 MPa"}, {50.0, "f'c 50 MPa"},
    };
    ASSERT_EQ(c.size(), expected.size());
    for (std::size_t k = 0; k < c.size(); ++k) {
        EXPECT_EQ(c[k].specification, "Normal-weight concrete");
        EXPECT_EQ(c[k].grade, expected[k].second);
        EXPECT_EQ(c[k].fc_MPa, expected[k].first);
        EXPECT_FALSE(c[k].Fy_MPa || c[k].Fu_MPa);
    }
}

TEST(MaterialPresets, Labels) {
    EXPECT_EQ(materials::material_preset_label(materials::material_presets("Structural Steel")[0]),
              "ASTM A36 36");
    EXPECT_EQ(materials::material_preset_label(materials::material_presets("Structural Steel")[19]),
              "ASTM A709 HPS 70W");
    EXPECT_EQ(materials::material_preset_label(materials::material_presets("Reinforcing Steel")[0]),
              "Reinforcing bar 33");
    EXPECT_EQ(materials::material_preset_label(materials::material_presets("Concrete")[0]),
              "Normal-weight concrete f'c 17 MPa");
    EXPECT_EQ(materials::material_preset_label(materials::material_presets("Concrete")[1]),
              "Normal-weight concrete f'c 20.7 MPa");
    EXPECT_EQ(materials::material_preset_label(PresetRow{}), "");
    EXPECT_EQ(materials::material_preset_label(PresetRow{"", "50W", {}, {}, {}}), "50W");
    EXPECT_EQ(materials::material_preset_label(PresetRow{"ASTM A1", "", {}, {}, {}}), "ASTM A1");
    EXPECT_EQ(materials::material_preset_label(PresetRow{"  A ", " B\t", {}, {}, {}}), "A   B");
}

TEST(MaterialPresets, ModulusOfRupture) {
    // 0.62·λ·√f'c, checked against hand values.
    EXPECT_NEAR(materials::concrete_modulus_of_rupture(21.0), 2.8411969308726, 1e-12);
    EXPECT_NEAR(materials::concrete_modulus_of_rupture(28.0, 0.85), 2.7886218818621, 1e-12);
    EXPECT_NEAR(materials::concrete_modulus_of_rupture(25.0, 0.75), 0.62 * 0.75 * 5.0, 1e-15);
    EXPECT_EQ(materials::concrete_modulus_of_rupture(0.0), 0.0);
    EXPECT_EQ(materials::concrete_modulus_of_rupture(21.0), (0.62 * 1.0) * std::sqrt(21.0));

    for (auto [fc, lambda] : std::vector<std::pair<double, double>>{
             {-1.0, 1.0}, {21.0, 0.0}, {21.0, -0.5}, {-1e-300, 1.0}}) {
        try {
            (void)materials::concrete_modulus_of_rupture(fc, lambda);
            FAIL() << fc << ", " << lambda << " accepted";
        } catch (const core::ValueError& e) {
            EXPECT_STREQ(e.what(), "Concrete f'c must be non-negative and lambda must be positive.");
        }
    }
}

}  // namespace
