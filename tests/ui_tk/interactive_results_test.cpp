// The Interactive tab without a display: the plot's range, ticks, pointer
// mapping, number texts and tint, and the member responses it offers,
// against hand statics (simply supported beam, cantilever, Pratt truss).
#include "ui_tk/interactive_results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "support/structures.hpp"

namespace {

namespace ir = ui_tk::interactive_results;
using model::structure::StructuralModel;

TEST(InteractiveResults, ResponseLimitsAlwaysHoldZero) {
    struct Case {
        std::vector<double> values;
        double low, high;
    };
    const std::vector<Case> cases{{{}, -1.0, 1.0},          {{0.0, 0.0}, -1.0, 1.0},    {{0.0, 2.0, 5.0}, -0.6, 5.6},
                                  {{3.0, 4.0}, -0.48, 4.48}, {{-2.0, -1.0}, -2.24, 0.24}, {{1e-13}, -1.0, 1.0 + 1e-13}};
    for (const auto& c : cases) {
        const auto [low, high] = ir::response_limits(c.values);
        EXPECT_NEAR(low, c.low, 1e-12);
        EXPECT_NEAR(high, c.high, 1e-12);
    }
}

TEST(InteractiveResults, NiceTicks) {
    struct Case {
        double low, high;
        std::vector<double> ticks;
    };
    const std::vector<Case> cases{{-1.2, 3.4, {-2, -1, 0, 1, 2, 3}},
                                  {-0.012, 0.003, {-0.015, -0.01, -0.005, 0, 0.005}},
                                  {0, 10, {0, 2, 4, 6, 8, 10}},
                                  {-1, 1, {-1, -0.5, 0, 0.5, 1}},
                                  {0, 0, {0}}};
    for (const auto& c : cases) EXPECT_EQ(ir::nice_ticks(c.low, c.high), c.ticks) << c.low << " " << c.high;
    EXPECT_LE(ir::nice_ticks(0, 1e6, 5000).size(), 20u);
    // A step of 2.5 times the decade: span 12 over 5 intervals.
    EXPECT_EQ(ir::nice_ticks(0, 12), (std::vector<double>{0, 2.5, 5, 7.5, 10, 12.5}));
}

TEST(InteractiveResults, PositionFromPixel) {
    EXPECT_EQ(ir::position_from_pixel(176, 76, 376, 6), 2.0);
    EXPECT_EQ(ir::position_from_pixel(50, 76, 376, 6), 0.0);
    EXPECT_EQ(ir::position_from_pixel(400, 76, 376, 6), 6.0);
    EXPECT_EQ(ir::position_from_pixel(200, 76, 76, 6), 0.0);
    EXPECT_EQ(ir::position_from_pixel(200, 76, 376, 0), 0.0);
}

TEST(InteractiveResults, NumberTexts) {
    const std::vector<std::pair<double, const char*>> cases{
        {2.0 / 3.0, "0.6667"}, {12.5, "12.5"},        {1500, "1500"},        {25000, "2.5e+04"},
        {-1234.56, "-1235"},   {0.00045678, "0.0004568"}, {9999.5, "1e+04"}, {0.0000123, "1.23e-05"},
        {3e-12, "0"},          {-3e-12, "0"},         {-0.0, "0"},           {5e-12, "5e-12"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(ir::_number(v), text) << v;
}

TEST(InteractiveResults, Tint) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"#1d4ed8", "#d1dbf7"}, {"#16a34a", "#d0ecda"}, {"#7c3aed", "#e4d7fb"}, {"#000000", "#cccccc"},
        {"#ffffff", "#ffffff"}, {"red", "#e2e8f0"},     {"#abc", "#e2e8f0"},    {"#1D4ED8", "#d1dbf7"},
        {"", "#e2e8f0"},        {"##1d4ed8", "#d1dbf7"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(ir::_tint(in), out) << in;
}

struct Solved {
    std::shared_ptr<const StructuralModel> model;
    solver::result::AnalysisResultPtr result;
};

Solved solve(StructuralModel m, const char* method) {
    Solved s{std::make_shared<const StructuralModel>(std::move(m)), nullptr};
    const auto cls = app::commands::classify(*s.model);
    s.result = app::commands::run_analysis(*s.model, method, std::nullopt, std::nullopt, cls);
    EXPECT_TRUE(s.result->ok) << s.result->message;
    return s;
}

std::vector<std::string> titles(const std::vector<ir::QuantityResponses>& t) {
    std::vector<std::string> out;
    for (const auto& q : t) out.push_back(q.title);
    return out;
}

TEST(InteractiveResults, BeamOffersShearFirst) {
    using namespace model::structure;
    const auto s = solve(StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                                         {Support(1, "pin"), Support(2, "roller")}, {},
                                         {test_support::point_load(1, 1, 3.0, 10.0)}),
                         "classical_equilibrium");
    const auto t = ir::member_responses(*s.model, *s.result);
    EXPECT_EQ(titles(t), (std::vector<std::string>{"Shear", "Moment", "Deflection"}));
    // P/2 = 5 kN at x = 1.5 m; PL/4 = 15 kN·m at mid-span.
    EXPECT_NEAR(t[0].responses.at(0).evaluate(1.5), 5.0, 1e-9);
    EXPECT_NEAR(t[1].responses.at(0).evaluate(3.0), 15.0, 1e-9);
    EXPECT_EQ(t[1].responses.at(0).unit, "kN\u00b7m");
    // PL³/48EI = 10 × 216 / (48 × 20 000) = 2.25 mm down at mid-span.
    EXPECT_NEAR(t[2].responses.at(0).evaluate(3.0), -2.25, 1e-6);
}

TEST(InteractiveResults, CantileverValues) {
    using namespace model::structure;
    const auto s = solve(StructuralModel({Node(1, 0, 0), Node(2, 4, 0)}, {test_support::beam_member(1, 1, 2)},
                                         {Support(1, "fixed")}, {}, {test_support::udl(1, 1, 4.0, 5.0)}),
                         "classical_equilibrium");
    const auto t = ir::member_responses(*s.model, *s.result);
    ASSERT_EQ(titles(t), (std::vector<std::string>{"Shear", "Moment", "Deflection"}));
    EXPECT_NEAR(t[0].responses[0].evaluate(0.0), 20.0, 1e-9);
    EXPECT_NEAR(t[1].responses[0].evaluate(0.0), -40.0, 1e-9);
    EXPECT_NEAR(t[2].responses[0].evaluate(4.0), -8.0, 1e-6);  // wL⁴/8EI
}

TEST(InteractiveResults, TrussOffersAxialForceOnly) {
    const auto s = solve(test_support::pratt_truss(), "method_of_joints");
    const auto t = ir::member_responses(*s.model, *s.result);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front().title, "Axial force (+ = tension)");
    for (const auto& q : t) {
        EXPECT_NE(q.title, "Shear");
        EXPECT_NE(q.title, "Moment");
    }
    EXPECT_EQ(t.front().responses.size(), s.model->members().size());
}

}  // namespace
