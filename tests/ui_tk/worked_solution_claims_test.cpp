// What the sentences of a worked solution claim about its own numbers holds:
// a moment distribution table whose text says each column adds up to the
// final moment does add up; a cable's lowest point stands where its slope is
// zero; the part a truss section keeps is the one with fewer forces when the
// text gives that as the reason; a cable under point loads alone is not
// said to carry a load spread over its span.  Each is checked on a structure
// worked by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "app/commands.hpp"
#include "core/numtext.hpp"
#include "solution/numbers.hpp"
#include "solution/schema.hpp"
#include "solver/cable.hpp"

namespace {

namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method) {
    std::string why;
    return test_support::worked_solution(model, method, {.why = &why});
}

const sch::Step* step_titled(const sch::SolutionDocument& doc, const std::string& title) {
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps)
            if (step.title == title) return &step;
    return nullptr;
}

// A cable through joints at `xs` (the last at `span`), `rise` higher at
// its right end (tests/support/structures.hpp).
ms::StructuralModel cable(const std::vector<double>& xs, double span, double rise, double sag, double w,
                          const std::vector<double>& loads) {
    EXPECT_EQ(span, xs.back());
    return test_support::cable_through(xs, rise, sag, w, loads);
}

// The continuous beam with a couple on its middle span (hand results in
// tests/support/structures.hpp).
ms::StructuralModel continuous_beam() { return test_support::continuous_beam_with_a_couple(); }

// The beam's moment distribution, by hand
// (K = 3EI/4, 4EI/6; 4EI/6, 3EI/5): M_BA = 7.61, M_CB = 1.56 kN·m.  In the
// student's table (its middle cycles left out) each printed column must
// still add up to the final moment when the text says so.
TEST(PrintedClaims, EachMomentDistributionColumnAddsUpToItsFinalMoment) {
    const ms::StructuralModel model = continuous_beam();
    const sch::DocumentPtr doc = solved(model, "moment_distribution");
    ASSERT_TRUE(doc);
    const sch::Step* table = step_titled(*doc, "Moment distribution table");
    ASSERT_TRUE(table && table->table);
    ASSERT_NE(table->explanation.find("Each column of the table adds up to the final moment"), std::string::npos);
    const core::Value::List& rows = table->table->get("rows").as_list();
    const core::Value::List& last = rows.back().as_list();
    ASSERT_EQ(last.front().as_text(), "Final");
    std::ostringstream out;
    for (std::size_t col = 1; col < last.size(); ++col) {
        double sum = 0.0;
        int terms = 0;
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            const std::string& cell = rows[r].as_list()[col].as_text();
            if (cell.empty() || cell == "\u2026" || cell == "\u2014") continue;
            sum += solution::numbers::read_back(cell).value;
            ++terms;
        }
        const double final_value = solution::numbers::read_back(last[col].as_text()).value;
        if (std::fabs(sum - final_value) > 0.005 + 0.0005 * terms)
            out << "  column " << table->table->get("columns").as_list()[col].as_text() << " adds up to " << sum
                << ", its final moment is " << final_value << "\n";
    }
    EXPECT_EQ(out.str(), "");
}

// The same beam by slope-deflection with the moment-area deflection.  By
// hand the moment just left of the couple is M(6.50⁻) = 7.41 kN·m and the
// 30 kN·m counter-clockwise couple takes it to M(6.50⁺) = 7.41 − 30 =
// −22.59; the moment line across the next region starts from the latter
// and says so.  Span BC is lifted by the couple: its largest deflection,
// 2.121 mm, is upward.
TEST(PrintedClaims, AMomentLineNamesTheSideOfACoupleItStartsFromAndADeflectionItsDirection) {
    const ms::StructuralModel model = continuous_beam();
    const sch::DocumentPtr doc = test_support::worked_solution(model, "slope_deflection", {.deflection = "moment_area"});
    ASSERT_TRUE(doc);
    const sch::Step* area = step_titled(*doc, "Moments from the area of the shear diagram");
    ASSERT_TRUE(area);
    std::vector<std::string> lines;
    for (const sch::Equation& e : area->equations) lines.push_back(e.latex);
    const auto line_starting = [&](const std::string& head) -> std::string {
        for (const std::string& l : lines)
            if (l.rfind(head, 0) == 0) return l;
        return "";
    };
    std::ostringstream all;
    for (const std::string& l : lines) all << l << "\n";
    const std::string left = line_starting("M(6.50^{-}) = M(4.00) + \\int V\\,dx = ");
    EXPECT_NE(left.find(" = 7.41\\ "), std::string::npos) << all.str();
    const std::string couple = line_starting("\\mathrm{Applied\\ couple:}\\ M(6.50^{+}) = M(6.50^{-}) - ");
    EXPECT_NE(couple.find(" = 7.41 - 30.00 = -22.59\\ "), std::string::npos) << all.str();
    const std::string right = line_starting("M(10.00) = M(6.50^{+}) + \\int V\\,dx = -22.59");
    EXPECT_NE(right, "") << all.str();
    EXPECT_EQ(all.str().find("M(6.50)"), std::string::npos) << all.str();
    // At A the shear jumps by Ay alone: Ax (10 kN, along the beam) is no
    // cause of it.
    const sch::Step* shears = step_titled(*doc, "Key shear values");
    ASSERT_TRUE(shears && shears->table);
    const core::Value::List& first = shears->table->get("rows").as_list().front().as_list();
    EXPECT_EQ(first.back().as_text(), "reaction Ay, start/end of distributed load");
    // The largest deflection, with its direction.
    const sch::Step* most = step_titled(*doc, "Deflection at the point of maximum deflection");
    ASSERT_TRUE(most && most->answer);
    EXPECT_NE(most->answer->find("2.121\\ \\mathrm{mm}\\ \\mathrm{(upward)}"), std::string::npos) << *most->answer;
}

// The beam's pin at A holds the horizontal part of the inclined load,
// 20·cos 60° = 10 kN: by hand N = 10 kN tension from A to the load at
// x = 12 m and 0 beyond.  Each region states it; with the load vertical
// there is no axial force and no region speaks of one.
TEST(PrintedClaims, EachBeamRegionStatesTheAxialForceWhereThereIsOne) {
    const auto regions = [](const ms::StructuralModel& model) {
        const sch::DocumentPtr doc = solved(model, "slope_deflection");
        std::vector<std::string> out;
        if (!doc) return out;
        for (const sch::Section& section : doc->sections)
            for (const sch::Step& step : section.steps) {
                if (step.title.rfind("Region ", 0) != 0) continue;
                std::string n = "none";
                for (const sch::Equation& e : step.equations)
                    if (e.role == "result" && e.latex.rfind("N(x) = ", 0) == 0) n = e.latex;
                out.push_back(n);
            }
        return out;
    };
    const std::string tension = "N(x) = 10.00\\ \\mathrm{kN}\\ \\mathrm{(tension)}", zero = "N(x) = 0\\ \\mathrm{kN}";
    EXPECT_EQ(regions(continuous_beam()), (std::vector<std::string>{tension, tension, tension, tension, zero, zero}));
    const ms::StructuralModel given = continuous_beam();
    std::vector<ms::MemberLoad> loads = given.member_loads();
    loads.back() = ms::MemberLoad(3, 3, "point", 2.0, std::nullopt, 0.0, -1.0, 20.0);
    const ms::StructuralModel vertical(given.nodes(), given.members(), given.supports(), {}, loads);
    EXPECT_EQ(regions(vertical), std::vector<std::string>(6, "none"));
}

// A parabolic cable of 40 m span, B 5 m above A, 6 m sag at mid-span under
// 12 kN/m: H = wL²/8f = 400 kN, and its slope is zero at
// x = L/2 − H·h/(wL) = 20 − 400·5/480 = 15.83 m, 3.76 m below A.
TEST(PrintedClaims, ACablesLowestPointStandsWhereItsSlopeIsZero) {
    const sch::DocumentPtr doc = solved(cable({0, 5, 10, 15, 20, 25, 30, 35, 40}, 40.0, 5.0, 6.0, 12.0, {}), "cable_analysis");
    ASSERT_TRUE(doc);
    std::smatch m;
    bool found = false;
    static const std::regex lowest(R"(The lowest point is (\d+\.\d+) m from A, (\d+\.\d+) m below A)");
    for (const std::string& t : doc->iter_text())
        if (std::regex_search(t, m, lowest)) {
            found = true;
            EXPECT_EQ(m[1].str(), "15.83");
            EXPECT_EQ(m[2].str(), "3.76");
        }
    EXPECT_TRUE(found);
}

// A catenary has no closed-form sample at its lowest point: with the H and
// left vertical force it is solved for, its slope sinh((x − x0)/a) with
// a = H/w is zero at x0 = a·asinh(V_a/H), y0 = a·(1 − cosh(x0/a)).  The
// lowest point found stands there to well within the 0.01 m printed, not on
// the nearest sample of its grid.
TEST(PrintedClaims, ACatenarysLowestPointStandsWhereItsSlopeIsZero) {
    for (const auto& [span, rise, sag, w] : std::vector<std::array<double, 4>>{{40, 5, 6, 1.5}, {90, -12, 9, 0.8}}) {
        const solver::cable::CableSolution c = solver::cable::solve_shape("catenary", span, rise, sag, span / 2.0, w);
        const double a = c.H / w, x0 = a * std::asinh(c.V_a / c.H), y0 = a * (1.0 - std::cosh(x0 / a));
        const auto [x, y] = c.lowest();
        EXPECT_NEAR(x, x0, 5e-4) << span << " m span";
        EXPECT_NEAR(y, y0, 5e-6) << span << " m span";
    }
}

// A cable under four point loads alone (no uniform load) is not said to
// carry a load spread over its span.
TEST(PrintedClaims, APointLoadedCableIsNotSaidToCarryASpreadLoad) {
    const sch::DocumentPtr doc =
        solved(cable({0, 8, 14, 20, 28, 40}, 40.0, 5.0, 6.0, 0.0, {10.0, 15.0, 20.0, 12.0}), "cable_analysis");
    ASSERT_TRUE(doc);
    for (const std::string& t : doc->iter_text())
        EXPECT_EQ(t.find("The load is spread over the horizontal span"), std::string::npos) << t;
}

// The same cable's lines write every number of a line with one count of
// decimals, and each, worked with its printed numbers, gives its printed
// result.  By hand: V⁰_A = 31.35, H·h/L = 69.5·5/40 = 8.6875, so
// V_A = 31.35 − 8.69 = 22.66 and T_A = √(69.50² + 22.66²) = 73.10 kN.
TEST(PrintedClaims, ACablesLinesWriteTheirNumbersAlikeAndAddUp) {
    const sch::DocumentPtr doc =
        solved(cable({0, 8, 14, 20, 28, 40}, 40.0, 5.0, 6.0, 0.0, {10.0, 15.0, 20.0, 12.0}), "cable_analysis");
    ASSERT_TRUE(doc);
    static const std::regex number(R"(-?\d+(?:\.\d+)?)");
    int checked = 0;
    for (const sch::Section& section : doc->sections)
        for (const sch::Step& step : section.steps)
            for (const sch::Equation& e : step.equations) {
                const std::string& t = e.latex;
                const bool v = t.rfind("V_{left} = ", 0) == 0 || t.rfind("V_{right} = ", 0) == 0;
                const bool tension = t.rfind("T_{", 0) == 0 && t.find("\\sqrt{") != std::string::npos;
                const bool sum = t.rfind("\\sum F_", 0) == 0;
                if (!(v || tension || sum) || t.find("V^{0}") != std::string::npos) continue;
                std::vector<std::string> nums;
                std::string body = t.substr(t.find(" = ") + 3);
                // V's line writes H·h/L in first: the sum is checked from the
                // term that follows it.
                if (v && body.find("\\frac{") != std::string::npos)
                    body = body.substr(body.find(" = ", body.find("\\frac{")) + 3);
                for (auto it = std::sregex_iterator(body.begin(), body.end(), number); it != std::sregex_iterator(); ++it)
                    if (it->str() != "2" || !tension) nums.push_back(it->str());
                ASSERT_GE(nums.size(), 3u) << t;
                std::set<std::size_t> decimals;
                for (std::size_t k = 0; k + 1 < nums.size(); ++k)
                    decimals.insert(nums[k].find('.') == std::string::npos ? 0 : nums[k].size() - nums[k].find('.') - 1);
                EXPECT_EQ(decimals.size(), 1u) << t;
                std::vector<double> x;
                for (const std::string& n : nums) x.push_back(std::stod(n));
                const double printed = x.back();
                double got = 0.0;
                if (tension) {
                    got = std::hypot(x[0], x[1]);
                } else {
                    // The terms with their operators: "a - b + c".
                    got = x[0];
                    std::size_t at = body.find(nums[0]) + nums[0].size();
                    for (std::size_t k = 1; k + 1 < nums.size(); ++k) {
                        const std::size_t op = body.find_first_of("+-", at);
                        got += body[op] == '-' ? -std::fabs(x[k]) : std::fabs(x[k]);
                        at = body.find(nums[k].substr(nums[k][0] == '-'), op) + nums[k].size();
                    }
                }
                EXPECT_NEAR(got, printed, 0.005) << t;
                ++checked;
            }
    EXPECT_EQ(checked, 6) << "V_left, V_right, T_A, T_B, ΣFx, ΣFy";
    bool hand = false;
    for (const std::string& t : doc->iter_text()) hand = hand || t.find("V_{left} = 31.35 - 69.50 \\cdot \\frac{5.00}{40.00} = 31.35 - 8.69 = 22.66") == 0;
    EXPECT_TRUE(hand);
}

// A Pratt truss of six 3.6576 m panels, 3.6576 m deep (12 ft), 44.48 kN
// down at each inner bottom joint and 22.24 kN sideways at U1, on a pin at
// L0 and a roller whose reaction leans at 60°; cut through panel 3.  The
// left part carries Ax, Ay and three loads, the right part the roller's
// reaction and three loads: where the text keeps a part "because it
// carries fewer forces", that part has no more forces than the other.
TEST(PrintedClaims, ATrussSectionKeepsThePartWithFewerForcesWhenItSaysSo) {
    const ms::StructuralModel model = test_support::us_pratt_on_a_leaning_roller();
    const sch::DocumentPtr doc = solved(model, "method_of_sections");
    ASSERT_TRUE(doc);
    const sch::Step* pass = step_titled(*doc, "Pass a section");
    ASSERT_TRUE(pass);
    std::smatch m;
    static const std::regex parts(
        R"(one with joints ([A-Z, ]+), the other with joints ([A-Z, ]+)\. (?:.*)?The portion containing joints ([A-Z, ]+) is kept)");
    ASSERT_TRUE(std::regex_search(pass->explanation, m, parts)) << pass->explanation;
    // The joints the text names as kept.
    const auto letters = [](const std::string& list) {
        std::set<std::string> out;
        std::stringstream in(list);
        for (std::string name; std::getline(in, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            out.insert(name);
        }
        return out;
    };
    // By hand, with the solution's letters (A = L0, B = L6, C … K along
    // the bottom chord, D … L along the top): the left part A, C, E, D, F
    // carries Ax, Ay, P at C and E and the sideways load at D (5 forces);
    // the right part carries Bn and P at G, I and K (4 forces).
    const std::set<std::string> left{"A", "C", "E", "D", "F"};
    const std::set<std::string> kept = letters(m[3].str());
    const int kept_forces = kept == left ? 5 : 4, other_forces = kept == left ? 4 : 5;
    if (pass->explanation.find("is kept because it carries fewer forces") != std::string::npos) {
        EXPECT_LE(kept_forces, other_forces) << pass->explanation;
    }
    // Where the text counts the forces, its counts are those.
    static const std::regex counted(R"((\d+) forces? \([^)]*\)(?: against|, the other part) (\d+) forces? \()");
    ASSERT_TRUE(std::regex_search(pass->explanation, m, counted)) << pass->explanation;
    EXPECT_EQ(std::stoi(m[1].str()), kept_forces) << pass->explanation;
    EXPECT_EQ(std::stoi(m[2].str()), other_forces) << pass->explanation;
}

}  // namespace
