// The moment-area and conjugate-beam working when the analysis asks for the
// deflection at a point that is not the largest: every line names that
// point and its numbers give the exact elastic curve there.  Hand results:
//   - 20 m simply supported beam under 10 kN/m, E·I = 200 GPa × 5·10⁸ mm⁴ =
//     100 000 kN·m², asked at 18 m: v(x) = −wx(L³ − 2Lx² + x³)/(24EI), so
//     v(18) = −10·18·872/24 = −6540/EI = −65.400 mm (the largest, 208.33 mm,
//     is at mid-span); t_{C/A} = wL⁴/12 = 66 666.67, θ_A = −3333.33/EI,
//     t_{18/A} = 100·18³/6 − 5·18⁴/12 = 53 460;
//   - the same span and load with I = 10⁹ mm⁴ (EI₁ = 200 000 kN·m²) on its
//     first 10 m and 5·10⁸ mm⁴ (EI₂ = 100 000) on the rest, asked at 18 m:
//     ∫M(20 − x) is 45 833.33 over the first half and 20 833.33 over the
//     second, so t_{C/A} = 0.229167 + 0.208333 = 0.4375 m and θ_A =
//     −0.021875 rad; ∫M(18 − x) is 39 166.67 over [0, 10] and 14 293.33 over
//     [10, 18], so t_{18/A} = 0.195833 + 0.142933 = 0.338767 m and v(18) =
//     −0.021875·18 + 0.338767 = −54.983 mm;
//   - pin at 0, roller at 16 m, 10 kN down at the free end 20 m, no E or I,
//     asked at 18 m: P·u(2aL + 3au − u²)/6 with u = 2, a = 4, L = 16 gives
//     493.33/EI down (the tip, 1066.67/EI, deflects most); θ_A = 2.5·16²/6 =
//     106.67/EI and t_{18/A} = −2346.67 − 66.67 = −2413.33.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solution/printed_deflections.hpp"
#include "solution/printed_reading.hpp"
#include "solver/methods/options.hpp"

namespace {

namespace ms = model::structure;
using printed::number_of;
using printed::Printed;
using printed::starts_with;
using solution::schema::Equation;
using solution::schema::Step;
using solver::methods::DeflectionTarget;

struct Case {
    const char* name;
    ms::StructuralModel model;
    DeflectionTarget target;
    bool symbolic;
    double v;        // hand deflection at 18 m: mm, or EI·v in kN·m³
    double theta;    // hand slope at A: rad, or EI·θ in kN·m²
    double t_x;      // hand EI·t_{18/A}, kN·m³ (t_{18/A} in m when EI varies)
};

ms::Member member(int id, int i, int j, bool real, double I = 5e-4) {
    if (!real) return ms::Member(id, i, j, "auto");
    return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, I);
}

std::vector<Case> cases() {
    std::vector<Case> out;
    const auto udl = [](int id, int m, double L) {
        return ms::MemberLoad(id, m, "linear", 0.0, L, 0.0, -1.0, 0.0, 10.0, 10.0);
    };
    out.push_back({"simple span under a uniform load, asked at 18 m",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 20, 0)}, {member(1, 1, 2, true)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller")}, {}, {udl(1, 1, 20.0)}),
                   DeflectionTarget::beam(18.0), false, -65.4, -1.0 / 30.0, 53460.0});
    out.push_back({"the same span with a joint at 18 m, asked there",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 18, 0), ms::Node(3, 20, 0)},
                                       {member(1, 1, 2, true), member(2, 2, 3, true)},
                                       {ms::Support(1, "pin"), ms::Support(3, "roller")}, {},
                                       {udl(1, 1, 18.0), udl(2, 2, 2.0)}),
                   DeflectionTarget::at_node(2, "y"), false, -65.4, -1.0 / 30.0, 53460.0});
    out.push_back({"simple span whose stiffness halves at mid-span, asked at 18 m",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 10, 0), ms::Node(3, 20, 0)},
                                       {member(1, 1, 2, true, 1e-3), member(2, 2, 3, true)},
                                       {ms::Support(1, "pin"), ms::Support(3, "roller")}, {},
                                       {udl(1, 1, 10.0), udl(2, 2, 10.0)}),
                   DeflectionTarget::beam(18.0), false, -54.983333, -0.021875, 0.338766667});
    out.push_back({"overhang with a load at its end, asked at 18 m",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 16, 0), ms::Node(3, 20, 0)},
                                       {member(1, 1, 2, false), member(2, 2, 3, false)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller")},
                                       {ms::NodalLoad(1, 3, 0.0, -10.0)}),
                   DeflectionTarget::beam(18.0), true, -1480.0 / 3.0, 320.0 / 3.0, -7240.0 / 3.0});
    return out;
}

// The number of a value written "n/EI", "\frac{n\ unit}{EI}" or "n\ unit".
Printed leading_number(std::string text) {
    if (starts_with(text, "\\frac{")) text = text.substr(6);
    return number_of(text.substr(0, text.find_first_of("/\\")));
}

TEST(DeflectionAtAnAskedPoint, MomentAreaAndConjugateBeamNameThePointAndGiveTheCurveThere) {
    const std::string at = "\\mathrm{at}\\ x = 18.00\\ \\mathrm{m}";
    for (const Case& c : cases())
    for (const std::string method : {"moment_area", "conjugate_beam"}) {
        const std::string what = std::string(c.name) + " by " + method;
        SCOPED_TRACE(what);
        printed::Solved s{c.model, {}, {}};
        const auto cls = engine::classify(s.model);
        solver::methods::AnalysisOptions options;
        options.deflection_target = c.target;
        s.result = solver::methods::run(s.model, *cls, "classical_equilibrium", method, options);
        ASSERT_TRUE(s.result.ok) << s.result.message;
        ASSERT_TRUE(s.result.deflection.has_value() && s.result.deflection->ok) << s.result.deflection->message;
        s.doc = solution::builder::build(s.model, *cls, s.result, "instructor");
        const auto* section = s.doc.section("deflection");
        ASSERT_NE(section, nullptr);

        // Nothing in the section speaks of the maximum.
        const Step* last = nullptr;
        for (const Step& st : section->steps) {
            EXPECT_EQ(st.title.find("max"), std::string::npos) << st.title;
            EXPECT_EQ(st.explanation.find("max"), std::string::npos) << st.explanation;
            for (const Equation& e : st.equations) EXPECT_EQ(e.latex.find("max"), std::string::npos) << e.latex;
            if (st.answer) {
                EXPECT_EQ(st.answer->find("max"), std::string::npos) << *st.answer;
            }
            if (st.title == (method == "moment_area" ? "Deflection at x = 18.00 m" : "Conjugate moment at x = 18.00 m"))
                last = &st;
        }
        ASSERT_NE(last, nullptr) << "no step names the point x = 18.00 m";

        // The sum, as printed, gives the printed deflection.
        printed::check_moment_area(s, what);

        std::optional<Printed> v, t_x, theta;
        for (const Equation& e : printed::lines_of(s.doc, "deflection")) {
            if (e.latex.find(" = ") == std::string::npos) continue;
            const std::string rhs = printed::sides(e.latex).second;
            if (e.role == "result" && starts_with(e.latex, "v = ")) {
                EXPECT_NE(e.latex.find(at), std::string::npos) << e.latex;
                const std::string value = e.latex.substr(0, e.latex.find("\\quad"));
                v = c.symbolic ? leading_number(value.substr(4)) : number_of(value.substr(value.rfind(" = ") + 3));
            }
            if (starts_with(e.latex, "t_{x/") || (starts_with(e.latex, "\\int_{x_{") && e.role == "substituted"))
                t_x = leading_number(rhs);
            if (e.role == "result" && (starts_with(e.latex, "\\theta_{") || starts_with(e.latex, "\\bar{V}_{"))) {
                const std::string last_side = e.latex.substr(e.latex.rfind(" = ") + 3);
                theta = leading_number(last_side);
            }
        }
        // Each printed value is the hand value as far as its figures go.
        ASSERT_TRUE(v && t_x && theta) << what;
        EXPECT_LE(std::abs(v->value - c.v), v->half_unit * printed::TIE) << "v = " << v->value;
        EXPECT_LE(std::abs(t_x->value - c.t_x), t_x->half_unit * printed::TIE) << "t = " << t_x->value;
        EXPECT_LE(std::abs(theta->value - c.theta), theta->half_unit * printed::TIE) << "θ = " << theta->value;

        // The boxed answer: the size of that deflection, its sense and its place.
        ASSERT_TRUE(last->answer.has_value());
        EXPECT_TRUE(starts_with(*last->answer, "\\delta = ")) << *last->answer;
        EXPECT_NE(last->answer->find("\\mathrm{(downward)}\\ " + at), std::string::npos) << *last->answer;
    }
}

TEST(DeflectionAtAnAskedPoint, WithoutATargetTheMaximumIsWorked) {
    const Case c = cases().front();
    for (const std::string method : {"moment_area", "conjugate_beam"}) {
        SCOPED_TRACE(method);
        printed::Solved s = printed::solve(c.model, "classical_equilibrium", method);
        const auto* section = s.doc.section("deflection");
        ASSERT_NE(section, nullptr);
        const Step& last = section->steps.back().title == "Stiffness" ? section->steps.end()[-2] : section->steps.back();
        EXPECT_EQ(last.title, method == "moment_area" ? "Deflection at the point of maximum deflection"
                                                      : "Conjugate moment at the point of maximum deflection");
        // 5wL⁴/(384EI) = 208.33 mm at mid-span.
        ASSERT_TRUE(last.answer.has_value());
        EXPECT_TRUE(starts_with(*last.answer, "\\delta_{max} = ")) << *last.answer;
        EXPECT_NE(last.answer->find("208.33"), std::string::npos) << *last.answer;
        printed::check_moment_area(s, method);
    }
}

}  // namespace
