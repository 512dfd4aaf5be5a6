// Moment-area work of the older report, checked against textbook results.
#include "post/legacy_moment_area.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "support/recording_canvas.hpp"

namespace {

using core::Value;
using post::legacy::Block;
namespace legacy = post::legacy;

Value list(const std::vector<double>& v) {
    Value::List out;
    for (double d : v) out.emplace_back(d);
    return out;
}

std::vector<std::string> equations(const legacy::Blocks& blocks) {
    std::vector<std::string> out;
    for (const auto& b : blocks) {
        if (b.kind == Block::Kind::Equation) out.push_back(b.text);
    }
    return out;
}

const test_support::RecordedItem* text_item(const test_support::RecordingCanvas& c, const std::string& text) {
    for (const auto& it : c.items) {
        if (it.kind == draw::ItemKind::Text && it.options.text == text) return &it;
    }
    return nullptr;
}

// Simply supported, w 10 kN/m, L 6 m, EI 20000 kN·m², 201 stations: exact
// M and v ordinates as the solver gives them.
Value simply_supported_record() {
    const double w = 10, L = 6, EI = 20000;
    std::vector<double> xs, m, v;
    for (int i = 0; i <= 200; ++i) {
        const double x = L * i / 200.0;
        xs.push_back(x);
        m.push_back(w * x * (L - x) / 2.0);
        v.push_back(-w * x * (L * L * L - 2 * L * x * x + x * x * x) / (24 * EI));
    }
    return Value::Map{{"x_m", list(xs)}, {"moment", list(m)}, {"deflection", list(v)}, {"member_id", 1}, {"name", "AB"}};
}

TEST(LegacyMomentArea, SimplySupportedBeamMatchesTheTheorems) {
    auto work = legacy::moment_area_work(simply_supported_record(), 20000.0);
    ASSERT_TRUE(work);
    ASSERT_EQ(work->regions.size(), 1u);
    const auto& r = work->regions[0];
    const double exact = 10.0 * 216.0 / (12.0 * 20000.0);  // wL³/12EI = 0.009 rad
    EXPECT_NEAR(r.area, exact, 1e-4 * exact);
    EXPECT_NEAR(r.centroid, 3.0, 1e-9);
    EXPECT_NEAR(r.product, 0.027, 1e-4 * 0.027);
    const auto step6 = equations(legacy::moment_area_step6(*work));
    ASSERT_EQ(step6.size(), 3u);
    // Trapezoids over 201 stations (h = 0.03): area = wL³/12EI + L·h²·(−w/EI)/12
    // = 0.009 − 2.25e-7 by hand, so t = 3·area = 0.0269993.
    EXPECT_EQ(step6[1], "t_{B/A}=(0.026999)=0.0269993\\ \\mathrm{m}");
    EXPECT_EQ(step6[2], "t_{A/B}=(0.026999)=0.0269993\\ \\mathrm{m}");
    const auto closing = legacy::moment_area_closing(*work);
    const auto eqs = equations(closing);
    ASSERT_EQ(eqs.size(), 2u);
    // 5wL⁴/384EI = 8.4375 mm at midspan, downward.
    EXPECT_EQ(eqs[1], "\\delta_{\\max}=v(3\\ \\mathrm{m})=8.4375\\ \\mathrm{mm}\\ \\text{downward}");
    EXPECT_EQ(closing.back().kind, Block::Kind::Answer);
    EXPECT_EQ(closing.back().text, "\\delta_{\\max}=8.4375\\ \\mathrm{mm}\\ \\text{downward}");
    const auto step5a = equations(legacy::moment_area_step5a(*work));
    ASSERT_EQ(step5a.size(), 3u);
    EXPECT_EQ(step5a[0], "A_{1}=\\int_{0}^{6}\\frac{M(x)}{EI}\\,dx=0.00899977\\ \\mathrm{rad}");
}

TEST(LegacyMomentArea, CantileverWithATipLoad) {
    // Fixed at x = 0, 4 m, 10 kN at the tip, EI 20000: M = −10(4 − x).
    const double P = 10, L = 4, EI = 20000;
    std::vector<double> xs, m, v;
    for (int i = 0; i <= 200; ++i) {
        const double x = L * i / 200.0;
        xs.push_back(x);
        m.push_back(-P * (L - x));
        v.push_back(-P * x * x * (3 * L - x) / (6 * EI));
    }
    auto work = legacy::moment_area_work(Value::Map{{"x_m", list(xs)}, {"moment", list(m)}, {"deflection", list(v)}}, EI);
    ASSERT_TRUE(work);
    ASSERT_EQ(work->regions.size(), 1u);
    const auto& r = work->regions[0];
    EXPECT_NEAR(r.area, -P * L * L / (2 * EI), 1e-12);  // −0.004 rad
    EXPECT_NEAR(r.centroid, L / 3, 1e-9);
    EXPECT_NEAR(r.product, -P * L * L * L / (3 * EI), 1e-10);  // −PL³/3EI
    const auto step6 = equations(legacy::moment_area_step6(*work));
    EXPECT_EQ(step6[1], "t_{B/A}=(-0.010667)=-0.0106667\\ \\mathrm{m}");
    EXPECT_EQ(step6[2], "t_{A/B}=(-0.0053333)=-0.00533333\\ \\mathrm{m}");
    EXPECT_EQ(equations(legacy::moment_area_closing(*work))[1],
              "\\delta_{\\max}=v(4\\ \\mathrm{m})=10.6667\\ \\mathrm{mm}\\ \\text{downward}");
}

TEST(LegacyMomentArea, RegionTableCases) {
    struct Case {
        std::vector<double> xs, f;
        std::vector<std::array<double, 5>> want;  // sign, area, x_start, x_end, centroid
    };
    const std::vector<Case> cases{
        {{0, 1, 2, 3, 4}, {0, 0.003, 0.004, 0.003, 0}, {{1, 0.01, 0, 4, 2}}},
        {{0, 1, 2, 3}, {0.002, 0.001, -0.001, -0.002}, {{1, 0.0015, 0, 1, 4.0 / 9}, {-1, -0.0015, 2, 3, 3 - 4.0 / 9}}},
        {{0, 1, 1, 2}, {0, 0.001, 0.001, 0}, {{1, 0.001, 0, 2, 1}}},
        {{0, 2}, {0, 0.006}, {{1, 0.006, 0, 2, 4.0 / 3}}},
        {{0, 1}, {1.0, -0.9}, {{1, 0.05, 0, 1, -8.0 / 3}}},
        {{3, 2, 1}, {1, 1, 1}, {}},
        {{0, 1, 2}, {0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        const auto regions = legacy::moment_area_regions(c.xs, c.f);
        ASSERT_EQ(regions.size(), c.want.size());
        for (std::size_t i = 0; i < regions.size(); ++i) {
            EXPECT_EQ(regions[i].sign, static_cast<int>(c.want[i][0]));
            EXPECT_NEAR(regions[i].area, c.want[i][1], 1e-12);
            EXPECT_DOUBLE_EQ(regions[i].x_start, c.want[i][2]);
            EXPECT_DOUBLE_EQ(regions[i].x_end, c.want[i][3]);
            EXPECT_NEAR(regions[i].centroid, c.want[i][4], 1e-9);
        }
    }
    // The centroid of 1.0 / −0.9 over 1 m lies outside the interval, at
    // 1·(1 − 1.8)/(3·0.1) = −2.6667 m, and is used as it is.
    EXPECT_NEAR(legacy::moment_area_regions({0, 1}, {1.0, -0.9})[0].centroid, -8.0 / 3.0, 1e-9);
    EXPECT_NEAR(legacy::moment_area_regions({0, 1, 2, 3}, {0.002, 0.001, -0.001, -0.002})[0].product, 0.0038333, 1e-7);
    // Decreasing stations: no region and the span floor.
    auto work = legacy::moment_area_work(Value::Map{{"x_m", list({3, 2, 1})}, {"moment", list({1, 1, 1})}}, 1.0);
    ASSERT_TRUE(work);
    EXPECT_DOUBLE_EQ(work->span, 1e-12);
    EXPECT_FALSE(legacy::moment_area_work(Value::Map{{"x_m", list({0, 1, 2, 3, 4})}, {"moment", list({0, 1, 2, 3})}}, 1.0));
    EXPECT_FALSE(legacy::moment_area_work(Value::Map{{"x_m", list({0})}, {"moment", list({0})}}, 1.0));
}

legacy::MomentAreaWork worked_case() {
    legacy::MomentAreaWork w;
    w.xs = {0, 5};
    w.curvature = {0, 0};
    w.span = 5;
    w.rigidity = 1000;
    w.regions = {{1, 0.0045, 0.0045 * 1.8, 0, 3, 1.8, 3.2, 0.0144}, {-1, -0.0012, -0.0012 * 4.1, 3, 5, 4.1, 0.9, -0.00108}};
    return w;
}

TEST(LegacyMomentArea, RegionRowsAndAlgebraOfTheWorkedCase) {
    const auto w = worked_case();
    EXPECT_EQ(legacy::region_table_cells(w.regions[0], 1),
              (std::vector<std::string>{"A1", "positive; 0-3 m", "0.0045", "x = 1.8 m", "3.2 m", "0.0144"}));
    EXPECT_EQ(legacy::region_table_cells(w.regions[1], 2),
              (std::vector<std::string>{"A2", "negative; 3-5 m", "-0.0012", "x = 4.1 m", "0.9 m", "-0.00108"}));
    const auto a = equations(legacy::moment_area_step5a(w));
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0], "A_{1}=\\int_{0}^{3}\\frac{M(x)}{EI}\\,dx=0.0045\\ \\mathrm{rad}");
    EXPECT_EQ(a[1], "\\bar x_{1}=1.8\\ \\mathrm{m},\\qquad x_{1\\to B}=5-1.8=3.2\\ \\mathrm{m}");
    EXPECT_EQ(a[2], "A_{1}x_{1\\to B}=(0.0045)(3.2)=0.0144\\ \\mathrm{m}");
    const auto t = equations(legacy::moment_area_step6(w));
    EXPECT_EQ(t[1], "t_{B/A}=(0.0144) + (-0.00108)=0.01332\\ \\mathrm{m}");
    EXPECT_EQ(t[2], "t_{A/B}=(0.0081) + (-0.00492)=0.00318\\ \\mathrm{m}");

    // Stations from 2 m: the printed subtraction is B's station less x̄.
    auto shifted = w;
    shifted.xs = {2, 7};
    shifted.regions[0].centroid = 3.8;
    shifted.regions[0].lever = 3.2;
    EXPECT_EQ(equations(legacy::moment_area_step5a(shifted))[1],
              "\\bar x_{1}=3.8\\ \\mathrm{m},\\qquad x_{1\\to B}=7-3.8=3.2\\ \\mathrm{m}");

    auto symbolic = w;
    symbolic.rigidity = 0;
    EXPECT_TRUE(legacy::moment_area_step5a(symbolic).empty());
    EXPECT_EQ(equations(legacy::moment_area_step6(symbolic)).size(), 1u);
}

TEST(LegacyMomentArea, CentroidSketchShowsFourRegionsAndNotesTheRest) {
    auto w = worked_case();
    for (int i = 0; i < 3; ++i) w.regions.push_back(w.regions[static_cast<std::size_t>(i % 2)]);
    EXPECT_EQ(legacy::centroid_sketch_height(w), 346);
    test_support::RecordingCanvas canvas;
    legacy::draw_centroid_sketch(canvas, w);
    const auto* note = text_item(canvas, "+ 1 additional region(s) listed in the algebra below");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->coords, (std::vector<double>{606, 338}));
    EXPECT_TRUE(note->options.font->italic);
    EXPECT_EQ(text_item(canvas, "C5"), nullptr);
    const auto* lever4 = text_item(canvas, "x4 to B");
    ASSERT_NE(lever4, nullptr);
    EXPECT_DOUBLE_EQ(lever4->coords[1], 118.0);  // the fourth lever shares the third's height 123
    EXPECT_EQ(equations(legacy::moment_area_step5a(w)).size(), 15u);
    for (int n : {0, 1, 2, 3, 4}) {
        auto few = w;
        few.regions.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(legacy::centroid_sketch_height(few), std::vector<int>({262, 262, 290, 318, 346})[static_cast<std::size_t>(n)]);
    }
}

TEST(LegacyMomentArea, MeiSketchLabelsThePeakAndTheSpan) {
    auto work = legacy::moment_area_work(
        Value::Map{{"x_m", list({0, 3, 6})}, {"moment", list({0, -1.23456 * 20000 / 1000, 0})}}, 20000);
    ASSERT_TRUE(work);
    test_support::RecordingCanvas canvas;
    legacy::draw_mei_sketch(canvas, *work);
    const auto* peak = text_item(canvas, "Mmax/EI = -0.001235 1/m");
    ASSERT_NE(peak, nullptr);
    EXPECT_EQ(peak->coords, (std::vector<double>{329, 134 + 62 + 12}));  // below a negative peak
    EXPECT_NE(text_item(canvas, "B  (x = 6 m)"), nullptr);
    EXPECT_NE(text_item(canvas, "curvature, 1/m"), nullptr);
    for (const auto& it : canvas.items) {
        if (it.kind == draw::ItemKind::Line && it.options.smooth) {
            EXPECT_EQ(it.options.splinesteps, 24);
        }
    }
    auto symbolic = legacy::moment_area_work(Value::Map{{"x_m", list({0, 6})}, {"moment", list({0, 0})}}, 0);
    test_support::RecordingCanvas c2;
    legacy::draw_mei_sketch(c2, *symbolic);
    EXPECT_NE(text_item(c2, "Mmax/EI"), nullptr);
    EXPECT_NE(text_item(c2, "M/EI shown symbolically"), nullptr);
}

TEST(LegacyMomentArea, TangentSketchAndDeflectionTexts) {
    test_support::RecordingCanvas canvas;
    legacy::draw_tangent_sketch(canvas);
    EXPECT_EQ(canvas.items.size(), 18u);
    EXPECT_EQ(canvas.items[4].coords.size(), 82u);  // the 41-point curve
    EXPECT_DOUBLE_EQ(canvas.items[4].coords[41], 148.0);  // lowest point at the middle
    struct Case {
        std::vector<double> xs, d;
        std::string station, magnitude, direction;
    };
    const std::vector<Case> cases{
        {{0, 1, 2, 3}, {0, -0.004, 0.004, -0.003}, "1", "4", "downward"},
        {{0, 3.0}, {0, -0.01234567}, "3", "12.3457", "downward"},
        {{0, 10.0 / 3}, {0, 0.001}, "3.3333", "1", "upward"},
        {{0, 1}, {0, -1.5e-06}, "1", "0.0015", "downward"},
        {{0, 1}, {0, 2.0}, "1", "2000", "upward"},
        {{0, 1}, {0, 0}, "0", "0", "upward"},
    };
    for (const auto& c : cases) {
        legacy::MomentAreaWork w;
        w.xs = c.xs;
        w.deflections = c.d;
        EXPECT_EQ(legacy::moment_area_closing(w).back().text,
                  "\\delta_{\\max}=" + c.magnitude + "\\ \\mathrm{mm}\\ \\text{" + c.direction + "}");
        EXPECT_EQ(equations(legacy::moment_area_closing(w))[1],
                  "\\delta_{\\max}=v(" + c.station + "\\ \\mathrm{m})=" + c.magnitude + "\\ \\mathrm{mm}\\ \\text{" +
                      c.direction + "}");
    }
    legacy::MomentAreaWork none;
    none.xs = {0, 1};
    EXPECT_EQ(legacy::moment_area_closing(none).back().kind, Block::Kind::Paragraph);
}

}  // namespace
