// The unit-load (virtual work) deflection as a student checks it: the
// virtual system is drawn with its reactions, and each member's real M(x')
// and virtual m(x') are printed so that their product, integrated between
// the printed limits, gives the member's printed integral.  Hand results
// (EI not assigned, so Δ·EI in kN·m³):
//   - simply supported 6 m beam, 40 kN at mid-span: δ = PL³/48 = 180, the
//     unit load's reactions 0.50 kN at each support;
//   - cantilever 4 m under 10 kN/m: δ = wL⁴/8 = 320, the unit load's
//     reactions 1.00 kN and 4.00 kN·m at the wall;
//   - portal 4 m high and 6 m wide, pinned at A, on a roller at B (the
//     supports take the first letters), 10 kN sideways at the top of A's
//     column: M = 10y up that column and 40(6 − x)/6 along the beam, so
//     δ = 10·4²·(4 + 6)/3 = 533.33 along the load; the unit load's
//     reactions Ax = 1.00 kN and Ay = By = 4/6 = 0.67 kN.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solution/printed_reading.hpp"
#include "solution/scene_keys.hpp"
#include "solver/methods/options.hpp"

namespace {

namespace ms = model::structure;
using printed::number_of;
using solution::schema::Equation;
using solution::schema::Step;

ms::Member plain_member(int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false); }

struct Case {
    const char* name;
    ms::StructuralModel model;
    solver::methods::DeflectionTarget target;
    double delta_EI;                          // hand result, kN·m³, along the unit load
    std::vector<std::string> reactions;       // the virtual system's, as its text states them
};

std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"simple span, load at mid-span",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 6, 0)},
                                       {plain_member(1, 1, 2), plain_member(2, 2, 3)},
                                       {ms::Support(1, "pin"), ms::Support(3, "roller")},
                                       {ms::NodalLoad(1, 2, 0.0, -40.0)}),
                   solver::methods::DeflectionTarget::beam(3.0), -180.0, {"Ay = 0.50 kN", "By = 0.50 kN"}});
    out.push_back({"cantilever under a uniform load",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0)}, {plain_member(1, 1, 2)},
                                       {ms::Support(1, "fixed")}, {},
                                       {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 10.0)}),
                   solver::methods::DeflectionTarget::beam(4.0), -320.0, {"Ay = 1.00 kN", "4.00 kN\u00b7m"}});
    out.push_back({"portal, sideways load at the top",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                                       {plain_member(1, 1, 2), plain_member(2, 2, 3), plain_member(3, 3, 4)},
                                       {ms::Support(1, "pin"), ms::Support(4, "roller")},
                                       {ms::NodalLoad(1, 2, 10.0, 0.0)}),
                   solver::methods::DeflectionTarget::at_node(2, "x"), 533.333,
                   {"Ax = 1.00 kN", "Ay = 0.67 kN", "By = 0.67 kN"}});
    return out;
}

// The text between `from` and the next `to` after it ("" when absent).
std::string between(const std::string& s, const std::string& from, const std::string& to) {
    const std::size_t a = s.find(from);
    if (a == std::string::npos) return "";
    const std::size_t b = s.find(to, a + from.size());
    return s.substr(a + from.size(), b == std::string::npos ? std::string::npos : b - a - from.size());
}

// A printed polynomial of x' as its coefficients, lowest power first.
std::vector<double> coefficients(std::string poly) {
    for (std::size_t at; (at = poly.find("x'")) != std::string::npos;) poly.erase(at + 1, 1);
    return printed::expanded(poly);
}

double integral(const std::vector<double>& c, double a, double b) {
    double sum = 0.0;
    for (std::size_t k = 0; k < c.size(); ++k)
        sum += c[k] * (std::pow(b, k + 1.0) - std::pow(a, k + 1.0)) / (k + 1.0);
    return sum;
}

std::vector<double> times(const std::vector<double>& p, const std::vector<double>& q) {
    std::vector<double> out(p.size() + q.size(), 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j < q.size(); ++j) out[i + j] += p[i] * q[j];
    return out;
}

TEST(UnitLoadWorking, EachIntegralFollowsFromThePrintedMomentsAndTheVirtualSystemIsDrawn) {
    for (const Case& c : cases())
    for (const std::string method : {"unit_load", "castigliano_deflection"}) {
        SCOPED_TRACE(std::string(c.name) + " by " + method);
        const auto cls = engine::classify(c.model);
        solver::methods::AnalysisOptions options;
        options.deflection_target = c.target;
        const solver::result::AnalysisResult result =
            solver::methods::run(c.model, *cls, "classical_equilibrium", method, options);
        ASSERT_TRUE(result.ok) << result.message;
        const auto doc = solution::builder::build(c.model, *cls, result, "student");
        const auto* section = doc.section("deflection");
        ASSERT_NE(section, nullptr);

        // The virtual system: a figure of the unit load where it acts, and
        // its reactions stated beside it with their values.
        const Step& first = section->steps.front();
        ASSERT_TRUE(first.figure.has_value());
        EXPECT_EQ(first.figure->kind, "unit_load");
        EXPECT_NE(first.figure->caption.find("1 kN at the point"), std::string::npos) << first.figure->caption;
        for (const std::string& r : c.reactions)
            EXPECT_NE(first.explanation.find(r), std::string::npos) << r << " not in: " << first.explanation;

        // Member by member: ∫ M·m dx' with the printed polynomials and
        // limits is the member's printed integral; the integrals add up to
        // the hand result.
        const Step* contributions = nullptr;
        for (const Step& st : section->steps)
            if (st.title == "Member contributions") contributions = &st;
        ASSERT_NE(contributions, nullptr);
        double from_lines = 0.0, total = 0.0;
        int pieces = 0, members = 0;
        for (const Equation& e : contributions->equations) {
            const std::string& t = e.latex;
            if (t.find("M(x') = ") != std::string::npos) {
                const std::vector<double> M = coefficients(between(t, "M(x') = ", "\\ "));
                // m(x'), or ∂M/∂Q(x') for Castigliano's theorem.
                const std::vector<double> m = coefficients(between(between(t, ",\\quad ", "\\quad ("), "(x') = ", "\\ "));
                const std::string range = between(t, "\\quad (", ")");
                const double a = number_of(range.substr(0, range.find(" \\leq"))).value;
                const double b = number_of(range.substr(range.rfind("\\leq ") + 5)).value;
                from_lines += integral(times(M, m), a, b);
                ++pieces;
            } else if (t.rfind("\\int_{", 0) == 0) {
                const printed::Printed p = number_of(t.substr(t.rfind(" = ") + 3));
                EXPECT_LE(std::abs(from_lines - p.value), p.half_unit * 1.000001)
                    << t << ": the printed M and m give " << from_lines;
                total += p.value;
                from_lines = 0.0;
                ++members;
            }
        }
        EXPECT_EQ(members, static_cast<int>(c.model.members().size()));
        EXPECT_GE(pieces, members);
        EXPECT_NEAR(total, c.delta_EI, 0.01);
    }
}

// The moments are written as the beam's regions write them, with six
// significant figures, and so is the integral that they give.  A simple
// span of 7 m, 30 kN at 2 m, the deflection under the load: by hand
// A_y = 30·5/7 = 21.4286 kN, M = 150x'/7 to the load and 60 − 60x'/7
// beyond it, the unit load's m = −5x'/7 and −2 + 2x'/7, and
// ∫M m dx' = −P a² b²/3L = −30·4·25/21 = −142.857 kN·m³.
TEST(UnitLoadWorking, TheMomentsTakeTheFiguresOfTheBeamsRegions) {
    const ms::StructuralModel model({ms::Node(1, 0, 0), ms::Node(2, 7, 0)}, {plain_member(1, 1, 2)},
                                    {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                    {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 30.0)});
    const auto cls = engine::classify(model);
    solver::methods::AnalysisOptions options;
    options.deflection_target = solver::methods::DeflectionTarget::beam(2.0);
    const auto result = solver::methods::run(model, *cls, "classical_equilibrium", "unit_load", options);
    ASSERT_TRUE(result.ok) << result.message;
    const auto doc = solution::builder::build(model, *cls, result, "student");
    const auto* section = doc.section("deflection");
    ASSERT_NE(section, nullptr);
    std::vector<std::string> lines;
    for (const Step& st : section->steps)
        if (st.title == "Member contributions")
            for (const Equation& e : st.equations) lines.push_back(e.latex);
    ASSERT_EQ(lines.size(), 3u);
    const std::string unit_M = "\\ \\mathrm{kN \\cdot m}", unit_m = "\\ \\mathrm{m}";
    EXPECT_NE(lines[0].find("M(x') = 21.4286x'" + unit_M + ",\\quad m(x') = -0.714286x'" + unit_m), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("M(x') = 60.00 - 8.57143x'" + unit_M + ",\\quad m(x') = -2.00 + 0.285714x'" + unit_m),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("M\\,m\\,dx' = -142.857\\ "), std::string::npos) << lines[2];
}

}  // namespace
