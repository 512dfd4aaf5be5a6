// Section properties checked against hand and table values and against an
// independent polygon integration of each family's outline.
#include "logic/section_props.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace {

using core::Value;
using logic::derive_section_props;
using logic::SectionProps;

constexpr double PI = std::numbers::pi;

Value params(std::initializer_list<std::pair<const char*, Value>> items) {
    Value m = Value::Map{};
    for (const auto& [k, v] : items) m[k] = v;
    return m;
}

// --- polygon oracle -----------------------------------------------------------

using Loop = std::vector<std::pair<double, double>>;

struct PolyProps {
    double A, Ixx, Iyy, cx, cy;
};

// Green's theorem over closed loops (counter-clockwise adds, clockwise takes away).
PolyProps shoelace(const std::vector<Loop>& loops) {
    double A = 0, Sx = 0, Sy = 0, Ix = 0, Iy = 0;
    for (const auto& loop : loops) {
        for (std::size_t k = 0; k < loop.size(); ++k) {
            const auto [x0, y0] = loop[k];
            const auto [x1, y1] = loop[(k + 1) % loop.size()];
            const double c = x0 * y1 - x1 * y0;
            A += c / 2;
            Sx += (x0 + x1) * c / 6;
            Sy += (y0 + y1) * c / 6;
            Ix += (y0 * y0 + y0 * y1 + y1 * y1) * c / 12;
            Iy += (x0 * x0 + x0 * x1 + x1 * x1) * c / 12;
        }
    }
    const double cx = Sx / A, cy = Sy / A;
    return {A, Ix - A * cy * cy, Iy - A * cx * cx, cx, cy};
}

Loop rect_loop(double x0, double y0, double x1, double y1, bool hole = false) {
    Loop l{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (hole) std::reverse(l.begin(), l.end());
    return l;
}

void expect_rel(double got, double want, const char* what) {
    const double tol = 1e-12 * std::max(1.0, std::abs(want));
    EXPECT_NEAR(got, want, tol) << what;
}

void expect_matches(const SectionProps& p, const PolyProps& q) {
    expect_rel(p.A.as_number(), q.A, "A");
    expect_rel(p.Ixx.as_number(), q.Ixx, "Ixx");
    expect_rel(p.Iyy.as_number(), q.Iyy, "Iyy");
    expect_rel(p.cx.as_number(), q.cx, "cx");
    expect_rel(p.cy.as_number(), q.cy, "cy");
}

Loop angle_loop(double a1, double a2, double t) {
    return {{0, 0}, {a1, 0}, {a1, t}, {t, t}, {t, a2}, {0, a2}};
}

TEST(SectionPropsPolygon, EveryFamilyAgreesWithItsOutline) {
    struct Case {
        std::string name;
        std::string type;
        Value params;
        std::vector<Loop> outline;
    };
    const double s = 2 * 100 + 12;  // double angle overall width
    const std::vector<Case> cases = {
        {"rectangle", "rect", params({{"b_mm", 300}, {"h_mm", 500}}), {rect_loop(0, 0, 300, 500)}},
        {"square", "square", params({{"a_mm", 6}}), {rect_loop(0, 0, 6, 6)}},
        {"rhs", "rhs", params({{"b_mm", 100}, {"h_mm", 200}, {"t_mm", 6}}),
         {rect_loop(0, 0, 100, 200), rect_loop(6, 6, 94, 194, true)}},
        {"shs", "SHS", params({{"b_mm", 100}, {"t_mm", 5}}),
         {rect_loop(0, 0, 100, 100), rect_loop(5, 5, 95, 95, true)}},
        {"angle equal", "l", params({{"b_mm", 100}, {"h_mm", 100}, {"t_mm", 10}}),
         {angle_loop(100, 100, 10)}},
        {"angle unequal", "angle", params({{"a1_mm", 150}, {"a2_mm", 90}, {"t_mm", 12}}),
         {angle_loop(150, 90, 12)}},
        {"double angle", "2L", params({{"b_mm", 100}, {"h_mm", 100}, {"t_mm", 10}, {"s_mm", 12}}),
         {angle_loop(100, 100, 10),
          {{s, 0}, {s, 100}, {s - 10, 100}, {s - 10, 10}, {s - 100, 10}, {s - 100, 0}}}},
        {"channel", "channel", params({{"h_mm", 200}, {"bf_mm", 75}, {"tw_mm", 6}, {"tf_mm", 10}}),
         {{{0, 0}, {75, 0}, {75, 10}, {6, 10}, {6, 190}, {75, 190}, {75, 200}, {0, 200}}}},
        {"I", "I-Section", params({{"h_mm", 300}, {"bf_mm", 200}, {"tw_mm", 10}, {"tf_mm", 15}}),
         {{{0, 0}, {200, 0}, {200, 15}, {105, 15}, {105, 285}, {200, 285},
           {200, 300}, {0, 300}, {0, 285}, {95, 285}, {95, 15}, {0, 15}}}},
        {"T", "t", params({{"h_mm", 200}, {"bf_mm", 150}, {"tw_mm", 10}, {"tf_mm", 20}}),
         {{{70, 0}, {80, 0}, {80, 180}, {150, 180}, {150, 200}, {0, 200}, {0, 180}, {70, 180}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_matches(derive_section_props(c.type, c.params), shoelace(c.outline));
    }
}

// --- hand and table values ---------------------------------------------------

struct Expect {
    std::string name;
    std::string type;
    Value params;
    double A, Ixx, Iyy, cx, cy;
};

TEST(SectionProps, HandAndTableValues) {
    const std::vector<Expect> cases = {
        // 300·500 = 150,000; 300·500³/12 = 3.125e9; 500·300³/12 = 1.125e9.
        {"rectangle 300x500", "Rectangle", params({{"b_mm", 300}, {"h_mm", 500}}), 150000, 3.125e9,
         1.125e9, 150, 250},
        {"rectangle text", "rect", params({{"b_mm", "2"}, {"h_mm", " 6 "}}), 12, 36, 4, 1, 3},
        // bf 4 and h 8 average to a 6 mm square.
        {"square mean", "square", params({{"bf_mm", 4}, {"h_mm", 8}}), 36, 108, 108, 3, 3},
        // A given width 0 wins over "a_mm".
        {"square bf 0", "square", params({{"bf_mm", 0}, {"a_mm", 6}}), 0, 0, 0, 0, 0},
        {"circle D 2", "circular", params({{"D_mm", 2}}), PI, PI / 4, PI / 4, 1, 1},
        // Ellipse a 3, b 1: πab, πab³/4, πa³b/4.
        {"ellipse", "ellipse", params({{"a_mm", 3}, {"b_mm", 1}}), 3 * PI, 0.75 * PI, 6.75 * PI, 3, 1},
        // Parabolic b 6 h 5: 2bh/3 = 20, 2h/5 = 2, 8bh³/175 = 240/7, b³h/30 = 36.
        {"parabolic", "parabolic segment", params({{"b_mm", 6}, {"h_mm", 5}}), 20, 240.0 / 7, 36, 3, 2},
        // CHS 168.3 × 6.3: steel tables give 32.1 cm² and 1053 cm⁴.
        {"chs table", "CHS", params({{"D_mm", 168.3}, {"t_mm", 6.3}}), 3206.309462253741,
         10534205.49374301, 10534205.49374301, 84.15, 84.15},
        // CHS D 10 t 1: π(100 − 64)/4 = 9π; π(10⁴ − 8⁴)/64 = 92.25π.
        {"chs small", "chs", params({{"D_mm", 10}, {"t_mm", 1}}), 9 * PI, 92.25 * PI, 92.25 * PI, 5, 5},
        // Wall thicker than half the side: solid.
        {"shs solid", "shs", params({{"b_mm", 10}, {"t_mm", 6}}), 100, 10000.0 / 12, 10000.0 / 12, 5, 5},
        {"rhs", "rectangular hollow", params({{"b_mm", 100}, {"h_mm", 200}, {"t_mm", 6}}), 3456,
         17939072, 5990272, 50, 100},
        // L100×100×10: A = 1000 + 1000 − 100; centroid (50000+5000−500)/1900 = 545/19.
        {"angle 100", "L", params({{"b_mm", 100}, {"h_mm", 100}, {"t_mm", 10}}), 1900,
         1800043.859649123, 1800043.859649123, 545.0 / 19, 545.0 / 19},
        // One leg of zero length: a 10 × 90 bar standing on a 10 × 10 corner.
        {"angle one leg", "l-section", params({{"a1_mm", 0}, {"a2_mm", 100}, {"t_mm", 10}}), 900,
         607500, 7500, 5, 55},
        {"double angle default chord", "double-angle",
         params({{"b_mm", 100}, {"h_mm", 100}, {"t_mm", 10}, {"s_mm", 12}}), 3800, 3600087.719298246,
         26315466.666666668, 106, 28.68421052631579},
        // Channel 10/6/1/1 worked by hand: 860/3 and 200/3.
        {"channel small", "C", params({{"h_mm", 10}, {"bf_mm", 6}, {"tw_mm", 1}, {"tf_mm", 1}}), 20,
         860.0 / 3, 200.0 / 3, 2, 5},
        // "bf_mm" 0 is used; the web alone (1 × 8) remains.
        {"channel bf 0", "channel",
         params({{"h_mm", 10}, {"bf_mm", 0}, {"b_mm", 6}, {"tw_mm", 1}, {"tf_mm", 1}}), 8, 128.0 / 3,
         2.0 / 3, 0.5, 5},
        // (200·300³ − 190·270³)/12 = 138,352,500.
        {"I 300x200", "wide flange",
         params({{"h_mm", 300}, {"bf_mm", 200}, {"tw_mm", 10}, {"tf_mm", 15}}), 8700, 138352500,
         20022500, 100, 150},
        // "b_mm" is half the flange width for this family.
        {"I half width", "i", params({{"h_mm", 300}, {"b_mm", 100}, {"tw_mm", 10}, {"tf_mm", 15}}), 8700,
         138352500, 20022500, 100, 150},
        {"T", "T-Section", params({{"h_mm", 200}, {"bf_mm", 150}, {"tw_mm", 10}, {"tf_mm", 20}}), 4800,
         16210000, 5640000, 75, 152.5},
        // Flange thicker than the height: web height 0, flange centred at y = 0.
        {"T thick flange", "t", params({{"h_mm", 10}, {"bf_mm", 30}, {"tw_mm", 5}, {"tf_mm", 20}}), 600,
         20000, 45000, 15, 0},
        {"custom", "User-Defined",
         params({{"A_mm2", "5000"}, {"Ixx_mm4", 2e7}, {"Iyy_mm4", Value()}, {"cx_mm", -0.0}, {"cy_mm", 40}}),
         5000, 2e7, 0, 0, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SectionProps p = derive_section_props(c.type, c.params);
        expect_rel(p.A.as_number(), c.A, "A");
        expect_rel(p.Ixx.as_number(), c.Ixx, "Ixx");
        expect_rel(p.Iyy.as_number(), c.Iyy, "Iyy");
        expect_rel(p.cx.as_number(), c.cx, "cx");
        expect_rel(p.cy.as_number(), c.cy, "cy");
    }
}

// The stored values are compared bit for bit, so the order of operations
// of each formula matters.
TEST(SectionProps, GroupingIsExactToTheBit) {
    const auto e = derive_section_props("ellipse", params({{"a_mm", 5}, {"b_mm", 5}}));
    EXPECT_EQ(e.A.as_real(), 78.53981633974483);
    EXPECT_EQ(e.Ixx.as_real(), 490.8738521234052);
    EXPECT_EQ(e.Iyy.as_real(), 490.87385212340513);

    const auto l = derive_section_props("l", params({{"b_mm", 75}, {"h_mm", 75}, {"t_mm", 8}}));
    EXPECT_EQ(l.A.as_real(), 1136.0);
    EXPECT_EQ(l.cx.as_real(), 21.693661971830984);
    EXPECT_EQ(l.Ixx.as_real(), 601816.0610328639);
    EXPECT_EQ(l.Iyy.as_real(), 601816.0610328639);

    // The double angle sums the leg's terms flat: twice …0328638.
    const auto d = derive_section_props("dl", params({{"b_mm", 75}, {"h_mm", 75}, {"t_mm", 8}}));
    EXPECT_EQ(d.Ixx.as_real(), 1203632.1220657276);

    const auto c = derive_section_props("circle", params({{"D_mm", 100}}));
    EXPECT_EQ(c.A.as_real(), 7853.981633974483);
    EXPECT_EQ(c.Ixx.as_real(), 4908738.521234051);

    // Swapping the legs swaps the results exactly.
    const auto a = derive_section_props("angle", params({{"b_mm", 150}, {"h_mm", 90}, {"t_mm", 12}}));
    const auto b = derive_section_props("angle", params({{"b_mm", 90}, {"h_mm", 150}, {"t_mm", 12}}));
    EXPECT_EQ(a.Ixx, b.Iyy);
    EXPECT_EQ(a.Iyy, b.Ixx);
    EXPECT_EQ(a.cx, b.cy);
}

TEST(SectionProps, StartingValuesAndFamilySelection) {
    const Value none;
    // No family: explicit values as stored, Iyy absent when false, no centroid.
    const auto u = derive_section_props("foo", params({{"A_mm2", 5000}, {"Ixx_mm4", 0},
                                                       {"Iyy_mm4", 0}, {"cx_mm", 3}}));
    EXPECT_EQ(u, (SectionProps{5000, 0.0, none, none, none}));
    EXPECT_EQ(derive_section_props("", Value::Map{}), (SectionProps{0.0, 0.0, none, none, none}));
    // Not trimmed, whole string.
    for (const char* name : {" rect", "rect ", "rect."}) {
        SCOPED_TRACE(name);
        const auto p = derive_section_props(name, params({{"b_mm", 2}, {"h_mm", 6}}));
        EXPECT_TRUE(p.cx.is_null());
    }
    // Starting values are not converted: a text stays text.
    EXPECT_EQ(derive_section_props("semicircular", params({{"A_mm2", "12.5"}})).A, Value("12.5"));
    // A family that sets A replaces a stored one.
    EXPECT_EQ(derive_section_props("rect", params({{"A_mm2", 5000}})).A, Value(0.0));
    // User-defined always gives five numbers; a false value reads as 0.0.
    const auto c = derive_section_props("custom", Value::Map{});
    EXPECT_EQ(c, (SectionProps{0.0, 0.0, 0.0, 0.0, 0.0}));
    EXPECT_FALSE(std::signbit(derive_section_props("custom", params({{"cx_mm", -0.0}})).cx.as_real()));
}

// What each family sets when its area is not positive.
TEST(SectionProps, NonPositiveAreaPerFamily) {
    const Value none;
    // Angle: A only (legs 10, t 25: 250 + 250 − 625 = −125).
    const auto a = derive_section_props("l", params({{"b_mm", 10}, {"h_mm", 10}, {"t_mm", 25},
                                                     {"Ixx_mm4", 7}}));
    EXPECT_EQ(a, (SectionProps{-125.0, 7, none, none, none}));
    // Double angle: nothing.
    const auto d = derive_section_props("double angle", params({{"A_mm2", 9}}));
    EXPECT_EQ(d, (SectionProps{9, 0.0, none, none, none}));
    // Channel and T: A only.
    EXPECT_EQ(derive_section_props("channel", Value::Map{}), (SectionProps{0.0, 0.0, none, none, none}));
    EXPECT_EQ(derive_section_props("t", params({{"Iyy_mm4", 4}})), (SectionProps{0.0, 0.0, 4, none, none}));
    // I: always all five.
    const auto i = derive_section_props("i", params({{"h_mm", 300}, {"bf_mm", 0}, {"tw_mm", 10},
                                                     {"tf_mm", 15}}));
    EXPECT_EQ(i.A.as_real(), 2700.0);
    EXPECT_EQ(i.Ixx.as_real(), 0.0);
    EXPECT_EQ(i.cx.as_real(), 0.0);
}

TEST(SectionProps, ConversionAndOverflowErrors) {
    EXPECT_THROW(derive_section_props("rect", params({{"b_mm", Value()}})), core::TypeError);
    EXPECT_THROW(derive_section_props("rect", params({{"b_mm", "abc"}})), core::ValueError);
    // Only the key used is converted.
    EXPECT_THROW(derive_section_props("t", params({{"bf_mm", "x"}, {"b_mm", 5}})), core::ValueError);
    EXPECT_NO_THROW(derive_section_props("t", params({{"bf_mm", 5}, {"b_mm", "x"}})));
    // A cube beyond the double range from a finite size.
    EXPECT_THROW(derive_section_props("rect", params({{"b_mm", 1}, {"h_mm", 1e200}})),
                 core::OverflowError);
    // Infinity read from text passes through the power unchanged.
    const auto p = derive_section_props("rect", params({{"b_mm", 1}, {"h_mm", "inf"}}));
    EXPECT_TRUE(std::isinf(p.Ixx.as_real()));
    // A NaN height gives NaN where it enters and a valid-looking area elsewhere.
    const auto t = derive_section_props("t", params({{"h_mm", std::numeric_limits<double>::quiet_NaN()},
                                                     {"bf_mm", 150}, {"tw_mm", 10}, {"tf_mm", 20}}));
    EXPECT_EQ(t.A.as_real(), 3000.0);
    EXPECT_TRUE(std::isnan(t.cy.as_real()));
}

}  // namespace
