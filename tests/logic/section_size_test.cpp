// Sections whose dimensions are so small that their area or a second moment
// rounds to zero in double precision are refused before they are saved, as
// those whose powers overflow are: every shape of the section dialogs with
// its default dimensions scaled down, and the sizes that did get stored
// with A = 0 and I = 0 (a circle of D = 1e-229 mm) or with A > 0 and I = 0
// (D = 1e-160 mm).
#include "logic/section_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "logic/section_shapes.hpp"
#include "logic/stores.hpp"

namespace {

using core::Value;

// The section of shape label `shape` with its default dimensions times
// `k`, turned by `rotation` degrees, derived and not stored.
logic::Section derived(const std::string& shape, double k, double rotation = 0.0) {
    const auto spec = logic::section_shape_spec(shape);
    Value params = Value::Map{};
    for (const auto& row : spec.rows) params[row.key] = row.default_value * k;
    params["rotation_deg"] = rotation;
    logic::Section s(0, shape, spec.type, params);
    logic::derive_section(s);
    return s;
}

class SectionSize : public ::testing::Test {
protected:
    void SetUp() override { logic::reset_stores(); }
    void TearDown() override { logic::reset_stores(); }
};

TEST_F(SectionSize, EveryShapeScaledTillItsPropertiesRoundToZeroIsRefused) {
    // Default dimensions are tens to hundreds of mm: times 1e-60 every
    // power still fits (I ~ 1e-231 mm⁴); times 1e-100 the area (~1e-196)
    // fits but the fourth powers (~1e-392) round to zero; times 1e-200
    // the area (~1e-396) rounds to zero too.
    const struct {
        double k;
        bool area_zero, inertia_zero;
    } scales[] = {{1.0, false, false}, {1e-60, false, false}, {1e-100, false, true}, {1e-200, true, true}};
    int shapes = 0;
    for (const std::string& shape : logic::SECTION_SHAPES()) {
        const auto spec = logic::section_shape_spec(shape);
        if (spec.type == "custom") continue;  // its properties are typed, not derived
        ++shapes;
        for (const auto& sc : scales) {
            for (const double rotation : {0.0, 30.0}) {
                const logic::Section s = derived(shape, sc.k, rotation);
                const std::string at = shape + " ×" + std::to_string(sc.k) + " at " + std::to_string(rotation);
                EXPECT_EQ(s.A_mm2 == 0.0, sc.area_zero) << at << ": A = " << s.A_mm2;
                const bool i_zero = s.Ixx_mm4 == 0.0 || (s.Iyy_mm4 && *s.Iyy_mm4 == 0.0);
                EXPECT_EQ(i_zero, sc.inertia_zero) << at << ": Ixx = " << s.Ixx_mm4;
                const auto err = logic::section_size_error(s);
                if (sc.inertia_zero)
                    EXPECT_EQ(err, std::string("These dimensions are too small to compute the section properties."))
                        << at;
                else
                    EXPECT_EQ(err, std::nullopt) << at;
            }
        }
    }
    EXPECT_GT(shapes, 0);
}

TEST_F(SectionSize, TheSizesOnceStoredWithoutAreaOrInertia) {
    const double pi = std::numbers::pi;
    const struct {
        const char* shape;
        std::vector<double> sizes;  // in the shape's row order
        double area;                // by hand; 0 where it underflows
    } cases[] = {
        // πD²/4 and πD⁴/64: D² = 1e-458 and D⁴ underflow.
        {"Circle", {1e-229}, 0.0},
        // D² = 1e-320 (subnormal, still positive), D⁴ = 1e-640.
        {"Circle", {1e-160}, pi * 1e-320 / 4.0},
        {"Rectangle", {1e-200, 1e-200}, 0.0},
        {"Parabola", {1e-200, 1e-200}, 0.0},
    };
    for (const auto& c : cases) {
        const auto spec = logic::section_shape_spec(c.shape);
        ASSERT_EQ(logic::section_shape_label(spec.type), c.shape);
        ASSERT_EQ(spec.rows.size(), c.sizes.size()) << c.shape;
        Value params = Value::Map{};
        for (std::size_t i = 0; i < c.sizes.size(); ++i) params[spec.rows[i].key] = c.sizes[i];
        logic::Section s(0, c.shape, spec.type, params);
        logic::derive_section(s);
        if (c.area == 0.0)
            EXPECT_EQ(s.A_mm2, 0.0) << c.shape;
        else
            EXPECT_NEAR(s.A_mm2, c.area, c.area * 1e-3) << c.shape;  // a subnormal keeps few digits
        EXPECT_EQ(s.Ixx_mm4, 0.0) << c.shape;
        EXPECT_TRUE(logic::section_size_error(s)) << c.shape;
    }
}

TEST_F(SectionSize, DerivingStoresNothingAndKeepsTheId) {
    logic::Section s(7, "R", "rectangle", Value::Map{{"b_mm", 300.0}, {"h_mm", 500.0}});
    logic::derive_section(s);
    EXPECT_EQ(s.id, 7);
    EXPECT_DOUBLE_EQ(s.A_mm2, 150000.0);
    EXPECT_DOUBLE_EQ(s.Ixx_mm4, 300.0 * 500.0 * 500.0 * 500.0 / 12.0);
    EXPECT_TRUE(logic::stores().sections.empty());
    // A typed custom section keeps its own values: tiny but positive passes.
    logic::Section custom(0, "C", "custom",
                          Value::Map{{"A_mm2", 1e-300}, {"Ixx_mm4", 1e-300}, {"Iyy_mm4", 1e-300}, {"cx_mm", 0.0},
                                     {"cy_mm", 0.0}});
    logic::derive_section(custom);
    EXPECT_EQ(logic::section_size_error(custom), std::nullopt);
}

}  // namespace
