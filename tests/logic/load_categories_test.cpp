// Load categories, directions and displayed values.
#include "logic/load_categories.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace {

using namespace logic;

TEST(LoadCategories, CodesChoicesAndValues) {
    struct Case {
        std::optional<std::string> category;
        std::string code, choice, shown;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "DL", "Dead Load (DL)", "DL"},
        {"", "DL", "Dead Load (DL)", "DL"},
        {"Roof Live Load", "Lr", "Roof Live Load (Lr)", "Lr"},
        {"Custom", "C", "Customized Name (C)", "C"},
        {"Custom: a:b", "C", "Customized Name (C)", "a:b"},
        {"Custom:", "C", "Customized Name (C)", "Custom"},
        {"dead", "C", "Customized Name (C)", "C"},  // letter case matters
        {"Foo", "C", "Customized Name (C)", "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category.value_or("<absent>"));
        const std::optional<std::string_view> cat =
            c.category ? std::optional<std::string_view>(*c.category) : std::nullopt;
        EXPECT_EQ(load_category_code(cat), c.code);
        EXPECT_EQ(category_choice(cat), c.choice);
        EXPECT_EQ(displayed_load_category(cat), c.shown);
    }
    EXPECT_EQ(category_value("Wind (W)"), "Wind");
    EXPECT_EQ(category_value("Wind"), "Wind");
    EXPECT_EQ(category_value("Customized Name (C)"), "Customized Name (C)");
}

TEST(LoadCategories, CustomNames) {
    EXPECT_EQ(custom_load_category("  my   load "), "Custom: my load");
    EXPECT_EQ(custom_load_category("Custom:  Crane\tload"), "Custom: Crane load");
    for (const char* bad : {"Custom:", "   ", ""}) {
        SCOPED_TRACE(bad);
        try {
            custom_load_category(bad);
            ADD_FAILURE() << "no error";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), CUSTOM_CATEGORY_NAME_MISSING);
        }
    }
}

TEST(LoadCategories, DirectionsSignsAndUnits) {
    EXPECT_EQ(default_load_direction(" LATERAL "), "right");
    EXPECT_EQ(default_load_direction("point", "Wind"), "down");
    EXPECT_EQ(signed_moment_kNm(-5, "Clockwise"), 5.0);
    EXPECT_EQ(signed_moment_kNm(5, "Counter-Clockwise"), -5.0);
    for (const char* d : {"CW", "cw", ""}) EXPECT_EQ(signed_moment_kNm(5, d), -5.0) << d;
    EXPECT_EQ(load_magnitude_unit("Moment"), "kN.m");
    EXPECT_EQ(load_magnitude_unit("triangle"), "kN/m");
    EXPECT_EQ(load_magnitude_unit("lateral"), "kN");
}

TEST(LoadCategories, DisplayedMagnitudeAndTriangleEnds) {
    Load p(1, "point", "member");
    p.P_kN = 10;
    struct Case {
        std::optional<std::string> axis;
        double shown;
    };
    for (const Case& c : std::vector<Case>{{"down", -10}, {"LEFT", -10}, {"up", 10}, {"right", 10},
                                           {std::nullopt, 10}}) {
        p.axis_dir = c.axis;
        EXPECT_EQ(displayed_load_magnitude(p), c.shown) << c.axis.value_or("none");
    }
    p.P_kN = -10;
    p.axis_dir = "up";
    EXPECT_EQ(displayed_load_magnitude(p), -10.0);
    Load m(2, "moment", "member");
    m.M_kNm = -3;
    m.axis_dir = "up";
    EXPECT_EQ(displayed_load_magnitude(m), -3.0);

    Load t(3, "triangle", "member");
    EXPECT_EQ(triangular_end_intensities(t), std::make_pair(0.0, 0.0));
    t.wmax_kNpm = 6;
    EXPECT_EQ(triangular_end_intensities(t), std::make_pair(0.0, 6.0));
    t.direction = "RtoL";
    EXPECT_EQ(triangular_end_intensities(t), std::make_pair(6.0, 0.0));
    t.direction = "rtol";  // exact comparison
    EXPECT_EQ(triangular_end_intensities(t), std::make_pair(0.0, 6.0));
}

// One convention on every list: a size with the way the load acts, read as
// its arrows are drawn (the angle, else the direction word, down without
// one; a negative value turns it round).
TEST(LoadCategories, ValueTextGivesTheSizeAndTheWayTheLoadActs) {
    struct Case {
        const char* what;
        Load load;
        std::string text;
    };
    auto make = [](const char* type, auto&& set) {
        Load l(1, type, "member");
        set(l);
        return l;
    };
    const Case cases[] = {
        {"point, no direction word", make("point", [](Load& l) { l.P_kN = 10; }), "10 kN down"},
        {"point up", make("point", [](Load& l) { l.P_kN = 10; l.axis_dir = "up"; }), "10 kN up"},
        {"negative point down", make("point", [](Load& l) { l.P_kN = -10; l.axis_dir = "down"; }), "10 kN up"},
        {"point at an angle", make("point", [](Load& l) { l.P_kN = 5; l.angle_global_deg = 30.0; }),
         "5 kN at 30\u00b0 from +x"},
        {"angle turned round", make("point", [](Load& l) { l.P_kN = -5; l.angle_global_deg = 30.0; }),
         "5 kN at 210\u00b0 from +x"},
        {"angle on an axis", make("point", [](Load& l) { l.P_kN = 5; l.angle_global_deg = -90.0; }), "5 kN down"},
        {"udl down", make("udl", [](Load& l) { l.w_kNpm = 10; l.axis_dir = "down"; }), "10 kN/m down"},
        {"trapezoid", make("trapezoid", [](Load& l) { l.w1_kNpm = 10; l.w2_kNpm = 30; l.axis_dir = "down"; }),
         "10 \u2192 30 kN/m down"},
        // The mean acts down; the start end acts against it.
        {"trapezoid through zero", make("trapezoid", [](Load& l) { l.w1_kNpm = -2; l.w2_kNpm = 6; }),
         "-2 \u2192 6 kN/m down"},
        {"triangle's peak", make("triangle", [](Load& l) { l.wmax_kNpm = 6; l.axis_dir = "left"; }), "6 kN/m left"},
        {"clockwise couple", make("moment", [](Load& l) { l.M_kNm = 25; }), "25 kN.m clockwise"},
        {"counter-clockwise couple", make("moment", [](Load& l) { l.M_kNm = -25; }), "25 kN.m counter-clockwise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_value_text(c.load), c.text);
    }
}

// Each kind of load is bounded by its own quantity: what no structure
// carries is refused with the entry's label, the extremes a structure can
// have are taken.
TEST(LoadCategories, MagnitudesPastAnyStructure) {
    struct Case {
        const char* type;
        double magnitude;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases = {
        {"point", 1e7, std::nullopt},
        {"point", -1e7, std::nullopt},
        {"point", 1.0000001e7, "Magnitude: must be 10000000 kN or less."},
        {"lateral", -1e300, "Magnitude: must be at least -10000000 kN."},
        {"udl", 1e6, std::nullopt},
        {"udl", 1e300, "Magnitude: must be 1000000 kN/m or less."},
        {"trapezoid", -2e6, "Magnitude: must be at least -1000000 kN/m."},
        {" Parabola ", 2e6, "Magnitude: must be 1000000 kN/m or less."},
        {"moment", 1e8, std::nullopt},
        {"moment", -1e300, "Magnitude: must be at least -100000000 kN\u00b7m."},
        {"point", std::nan(""), "Magnitude: must be a finite number."},
        {"udl", -INFINITY, "Magnitude: must be a finite number."},
        {"udl", -0.0, std::nullopt},
        {"udl", 1e-300, std::nullopt},  // a load may be as small as it likes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_magnitude_refusal(c.type, c.magnitude, "Magnitude"), c.refusal) << c.type << " " << c.magnitude;
    }
}

}  // namespace
