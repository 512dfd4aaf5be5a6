// The simple-beam narrative against hand-worked beams: the texts of the
// steps, the region equations, the elastic curve and the verification rows.
#include <gtest/gtest.h>

#include "analysis_engine/plain_models.hpp"
#include "analysis_engine/simple_beam.hpp"
#include "post/student_solution.hpp"

namespace {

using core::Value;
using namespace plain_models;
namespace ss = post::student_solution;

Value beam(double L, const std::vector<logic::Load>& loads, double y1 = 0.0) {
    return plain_model({{1, 0.0, 0.0}, {2, L, y1}}, {{1, 1, 2}}, {{1, "Hinge", 90.0}, {2, "Roller", 90.0}}, loads);
}

std::vector<std::string> texts(const Value& list) {
    std::vector<std::string> out;
    for (const Value& v : list.as_list()) out.push_back(v.as_text());
    return out;
}

const Value& step(const Value& n, std::size_t i) { return n.get("steps").at(i); }

TEST(StudentSolutionNames, PointNamesNumbersAndDirections) {
    const std::vector<std::pair<std::int64_t, std::string>> names{
        {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {-1, "Z"}};
    for (const auto& [i, name] : names) EXPECT_EQ(ss::point_name(i), name) << i;
    EXPECT_EQ(ss::number(3), "3.00");
    EXPECT_EQ(ss::number(123.456), "123.46");
    EXPECT_EQ(ss::number(2.675), "2.68");   // a unit in the last place below the half: the half
    EXPECT_EQ(ss::number(2.6749), "2.67");
    EXPECT_EQ(ss::number(-0.001), "0.00");  // no negative zero in the narrative
    EXPECT_EQ(ss::force_direction(-1e-10), "upward");
    EXPECT_EQ(ss::force_direction(-2e-9), "downward");
}

TEST(StudentSolutionLoads, UdlExtentsOnAFiveMetreSpan) {
    struct Case {
        double start, end;
        bool accepted;
        double s, e, x;
    };
    const std::vector<Case> cases{{-2, 3, true, 0, 3, 1.5}, {4, 9, true, 4, 5, 4.5}, {6, 9, false, 0, 0, 0},
                                  {2, 1, false, 0, 0, 0},   {2, 2, true, 2, 2, 2}};
    for (const Case& c : cases) {
        const auto r = ss::load_records(beam(5.0, {member_udl(1, 1, 4.0, c.start, c.end)}), Value(1), 5.0);
        ASSERT_EQ(r.has_value(), c.accepted) << c.start << ".." << c.end;
        if (!r) continue;
        const Value& u = r->at(0);
        EXPECT_DOUBLE_EQ(u.get("start").as_number(), c.s);
        EXPECT_DOUBLE_EQ(u.get("end").as_number(), c.e);
        EXPECT_DOUBLE_EQ(u.get("x").as_number(), c.x);
        EXPECT_DOUBLE_EQ(u.get("magnitude").as_number(), 4.0 * (c.e - c.s));
    }
}

TEST(StudentSolutionLoads, RefusalsAndPositions) {
    logic::Load none_axis = member_point(1, 1, 2.0, 5.0);
    none_axis.axis_dir.reset();  // present but without value: refused
    logic::Load inclined = member_point(1, 1, 2.0, 5.0);
    inclined.angle_global_deg = 0.0;
    for (const auto& loads : std::vector<std::vector<logic::Load>>{{none_axis},
                                                                    {inclined},
                                                                    {member_point(1, 1, 2.0, 5.0, "left")},
                                                                    {couple(2, "node", 7, 3.0)},
                                                                    {node_point(1, 9, 4.0)}}) {
        EXPECT_FALSE(ss::load_records(beam(5.0, loads), Value(1), 5.0).has_value());
    }
    const auto r = ss::load_records(beam(5.0, {member_point(1, 1, std::nullopt, 4.0), member_point(2, 1, -1.0, 4.0),
                                               member_point(3, 1, 8.0, 4.0, "UP"), node_point(4, 2, 3.0)}),
                                    Value(1), 5.0);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->at(0).get("x").as_number(), 2.5);
    EXPECT_DOUBLE_EQ(r->at(1).get("x").as_number(), 0.0);
    EXPECT_DOUBLE_EQ(r->at(2).get("x").as_number(), 5.0);
    EXPECT_DOUBLE_EQ(r->at(2).get("magnitude").as_number(), -4.0);
    EXPECT_DOUBLE_EQ(r->at(3).get("x").as_number(), 5.0);
}

// The hand case of the older chain: 6 m, 12 kN at 2 m, EI 10 000 kN·m²:
// A_y = 8, B_y = 4, C1 = −160/6, v_max = −4.64 mm (b = 2 m from A:
// P·b·(L² − b²)^1.5 / (9√3·L·EI)).
TEST(StudentSolutionNarrative, TwelveKilonewtonsAtTwoMetres) {
    const Value model = beam(6.0, {member_point(1, 1, 2.0, 12.0)});
    const auto d = analysis_engine::simple_beam_diagrams(model, 10000.0);
    ASSERT_TRUE(d);
    const auto n = ss::build_simple_beam_solution(model, &*d);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->get("title").as_text(), "Worked Solution \u2014 Simply Supported Beam");
    EXPECT_EQ(texts(n->get("given")),
              (std::vector<std::string>{"Span AB = 6.00 m", "Point load = 12.00 kN downward at x = 2.00 m"}));
    const Value& s3 = step(*n, 2);
    EXPECT_EQ(s3.get("title").as_text(), "Step 3 \u2014 Take moments about A");
    EXPECT_EQ(texts(s3.get("equations")),
              (std::vector<std::string>{"\\sum M_{A} = 0", "B_y(6.00) - 12.00(2.00) = 0", "6.00B_y = 24.00",
                                        "B_y = \\frac{24.00}{6.00} = 4.00\\ \\mathrm{kN}"}));
    EXPECT_EQ(s3.get("answer").as_text(), "B_y = 4.00\\ \\mathrm{kN}\\ \\mathrm{upward}");
    EXPECT_EQ(texts(step(*n, 3).get("equations")).back(), "A_y = 8.00\\ \\mathrm{kN}");
    const Value& s6 = step(*n, 5);
    EXPECT_EQ(texts(s6.get("shear_region_equations")),
              (std::vector<std::string>{
                  "V(x) = 8.00 = 8.00\\ \\mathrm{kN},\\qquad 0.00 \\leq x < 2.00\\ \\mathrm{m}",
                  "V(x) = 8.00 - 12.00 = -4.00\\ \\mathrm{kN},\\qquad 2.00 < x < 6.00\\ \\mathrm{m}"}));
    EXPECT_EQ(texts(s6.get("moment_region_equations")).back(), "M(2.00) = 8.00(2.00) = 16.00\\ \\mathrm{kN\\,m}");
    ASSERT_EQ(s6.get("ordinates").size(), 3u);
    // 2 m is no sample of the 201 (step 0.03 m): the nearest is 2.01 m,
    // where M = 16 − 4·0.01.
    EXPECT_NEAR(s6.get("ordinates").at(1).get("moment").as_number(), 15.96, 1e-9);
    EXPECT_NEAR(s6.get("maximum_moment").as_number(), 15.96, 1e-9);
    const Value& s7 = step(*n, 6);
    EXPECT_EQ(s7.get("title").as_text(), "Step 7 \u2014 Deflection");
    const auto eq7 = texts(s7.get("equations"));
    ASSERT_EQ(eq7.size(), 11u);
    EXPECT_EQ(eq7[5], "EI\\frac{dv}{dx} = 4.00x^2 - 6.00\\langle x-2.00\\rangle^2 + C_1");
    EXPECT_EQ(eq7[6], "C_2 = 0,\\qquad 0 = 160.00 + 6.00C_1");
    EXPECT_EQ(eq7[7], "C_1 = -26.67\\quad \\mathrm{kN\\,m^2}");
    EXPECT_EQ(eq7[8], "EI\\,v(x) = 1.33x^3 - 2.00\\langle x-2.00\\rangle^3 - 26.67x");
    EXPECT_EQ(eq7[10], "v_{\\max} = -4.64\\ \\mathrm{mm}");
    std::vector<std::string> first;
    for (const Value& row : n->get("verification").as_list()) first.push_back(row.get("equations").at(0).as_text());
    EXPECT_EQ(first, (std::vector<std::string>{"A_x = 0.00\\ \\mathrm{kN}", "8.00 + 4.00 - 12.00 = 0",
                                               "4.00(6.00) - 24.00 = 0", "8.00(6.00) - 48.00 = 0"}));
    EXPECT_EQ(n->get("reactions").at(2).get("label").as_text(), "B_y");
    EXPECT_DOUBLE_EQ(n->get("reactions").at(1).get("value").as_number(), 8.0);
}

TEST(StudentSolutionNarrative, TwoPointLoadsAndAUdlSpan) {
    // 10 kN at 2 m and 20 kN at 4.5 m on 6 m: A 11.67, B 18.33.
    const Value model = beam(6.0, {member_point(1, 1, 2.0, 10.0), member_point(2, 1, 4.5, 20.0)});
    const auto d = analysis_engine::simple_beam_diagrams(model);
    const auto n = ss::build_simple_beam_solution(model, &*d);
    ASSERT_TRUE(n);
    const auto s6 = texts(step(*n, 5).get("equations"));
    EXPECT_EQ(s6[3], "V(x) = 11.67 - 10.00H(x-2.00) - 20.00H(x-4.50)\\quad \\mathrm{kN}");
    EXPECT_EQ(texts(step(*n, 2).get("equations"))[1], "B_y(6.00) - 10.00(2.00) - 20.00(4.50) = 0");
    EXPECT_EQ(texts(step(*n, 3).get("equations"))[1], "A_y + 18.33 - 10.00 - 20.00 = 0");
    EXPECT_EQ(texts(step(*n, 5).get("moment_region_equations"))[2],
              "M(x) = 11.67x - 10.00(x-2.00) - 20.00(x-4.50),\\qquad 4.50 < x < 6.00\\ \\mathrm{m}");
    EXPECT_EQ(step(*n, 6).get("title").as_text(), "Step 7 \u2014 Deflection in terms of EI");  // no EI given

    // 5 kN/m from 1 to 4 m: resultant 15 kN at 2.5 m, reactions 8.75 and 6.25.
    const Value udl = beam(6.0, {member_udl(1, 1, 5.0, 1.0, 4.0)});
    const auto du = analysis_engine::simple_beam_diagrams(udl);
    const auto nu = ss::build_simple_beam_solution(udl, &*du);
    ASSERT_TRUE(nu);
    EXPECT_EQ(texts(nu->get("given"))[1], "UDL = 5.00 kN/m downward from x = 1.00 m to x = 4.00 m");
    EXPECT_EQ(texts(nu->get("given"))[2], "Equivalent resultant = 15.00 kN at x = 2.50 m");
    const auto eq = texts(step(*nu, 5).get("equations"));
    EXPECT_EQ(eq[3], "V(x) = 8.75 - 5.00[\\langle x-1.00\\rangle-\\langle x-4.00\\rangle]\\quad \\mathrm{kN}");
    EXPECT_EQ(eq[4], "M(x) = 8.75x - 2.50[\\langle x-1.00\\rangle^2-\\langle x-4.00\\rangle^2]\\quad \\mathrm{kN\\,m}");
    EXPECT_EQ(eq.size(), 5u + 4u);  // four regions: 0–1, 1–2.5, 2.5–4, 4–6
    EXPECT_EQ(step(*nu, 5).get("shear_region_equations").size(), 0u);
}

TEST(StudentSolutionNarrative, UpwardLoadAndDownwardReaction) {
    // 5 kN upward at 3 m alone on 6 m: both reactions −2.50 kN.
    const Value model = beam(6.0, {member_point(1, 1, 3.0, 5.0, "up")});
    const auto d = analysis_engine::simple_beam_diagrams(model);
    const auto n = ss::build_simple_beam_solution(model, &*d);
    ASSERT_TRUE(n);
    EXPECT_EQ(texts(n->get("given"))[1], "Point load = 5.00 kN upward at x = 3.00 m");
    EXPECT_EQ(texts(step(*n, 2).get("equations"))[1], "B_y(6.00) - -5.00(3.00) = 0");
    EXPECT_EQ(texts(step(*n, 3).get("equations"))[1], "A_y + -2.50 - -5.00 = 0");
    EXPECT_EQ(texts(step(*n, 5).get("equations"))[3], "V(x) = -2.50 + 5.00H(x-3.00)\\quad \\mathrm{kN}");
    EXPECT_EQ(step(*n, 2).get("answer").as_text(), "B_y = 2.50\\ \\mathrm{kN}\\ \\mathrm{downward}");
    EXPECT_EQ(n->get("reactions").at(2).get("direction").as_text(), "downward");
    EXPECT_DOUBLE_EQ(n->get("reactions").at(2).get("value").as_number(), -2.5);
}

TEST(StudentSolutionNarrative, NoNarrative) {
    const Value ok = beam(6.0, {member_point(1, 1, 2.0, 12.0)});
    const auto d = analysis_engine::simple_beam_diagrams(ok);
    EXPECT_FALSE(ss::build_simple_beam_solution(ok, nullptr));
    const Value empty = Value::Map{};
    EXPECT_FALSE(ss::build_simple_beam_solution(ok, &empty));
    const Value sloped = beam(6.0, {}, 2e-9);
    EXPECT_FALSE(ss::build_simple_beam_solution(sloped, &*d));
    Value three = *d;
    three["reactions"].push_back(three.get("reactions").at(0));
    EXPECT_FALSE(ss::build_simple_beam_solution(ok, &three));
    EXPECT_FALSE(ss::build_simple_beam_solution(beam(6.0, {couple(2, "member", 1, 3.0, 2.0)}), &*d));
    // A slope within the tolerance is a horizontal beam.
    EXPECT_TRUE(ss::build_simple_beam_solution(beam(6.0, {}, 5e-10), &*d));
}

}  // namespace
