// A beam pinned to a fixed support: the member end at the fixed joint is
// released (or the member is a truss bar), so the support's couple stays
// zero and the structure is determinate.  The worked solution gets its
// fourth equation from the hinge at the support.
//
// By hand: 15 kN/m over 8 m is 120 kN at mid-span; the released end takes
// no moment, so the beam is simply supported: R_A = R_B = 60 kN, M_A = 0.

#include "app/commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ac = app::commands;
namespace ms = model::structure;

using solution::schema::Section;
using solution::schema::Step;

constexpr double L = 8.0;
constexpr double W = 15.0;

ms::StructuralModel beam(bool released, const std::string& role) {
    return ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, L, 0.0)},
        {ms::Member(1, 1, 2, role, released, false, 2.0e8, 0.01, 8.0e-5)},
        {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {},
        {ms::MemberLoad(1, 1, "linear", 0.0, L, 0.0, -1.0, 0.0, W, W)});
}

const Section* section_keyed(const solution::schema::SolutionDocument& doc, const std::string& key) {
    for (const Section& s : doc.sections) {
        if (s.key == key) return &s;
    }
    return nullptr;
}

TEST(HingedFixedEndSolution, BeamReleasedAtTheFixedSupportGetsItsWorkedSolution) {
    struct Case {
        const char* name;
        bool released;
        const char* role;
    };
    for (const Case& c : {Case{"released end", true, "auto"}, Case{"truss role", false, "truss"}}) {
        SCOPED_TRACE(c.name);
        const ms::StructuralModel m = beam(c.released, c.role);
        const auto cls = ac::classify(m);
        ASSERT_TRUE(cls->can_analyze());
        ASSERT_EQ(cls->degree(), 0);

        const auto r = ac::run_analysis(m, "classical_equilibrium", std::nullopt, std::nullopt, cls);
        ASSERT_TRUE(r->ok) << r->message;
        const double total = W * L;  // 120 kN
        EXPECT_NEAR(r->reaction(1, "Ry"), total / 2.0, 1e-9);
        EXPECT_NEAR(r->reaction(2, "Rn"), total / 2.0, 1e-9);
        EXPECT_NEAR(r->reaction(1, "Mz"), 0.0, 1e-9);

        const auto doc = ac::build_solution(m, *r, "student", cls);
        ASSERT_TRUE(doc);
        const Section* reactions = section_keyed(*doc, "reactions");
        ASSERT_NE(reactions, nullptr);
        // Every reaction is found and shown with its hand value; the
        // roller's comes from the hinge condition about A, which leaves the
        // support's couple out: 8 B_y − 120·4 = 0.
        std::vector<std::string> answers;
        std::vector<std::string> governing;
        for (const Step& s : reactions->steps) {
            if (s.answer) answers.push_back(*s.answer);
            if (!s.equations.empty()) governing.push_back(s.equations.front().latex);
        }
        EXPECT_EQ(answers, (std::vector<std::string>{"B_y = 60.00\\ \\mathrm{kN}", "M_{A} = 0\\ \\mathrm{kN \\cdot m}",
                                                    "A_y = 60.00\\ \\mathrm{kN}", "A_x = 0\\ \\mathrm{kN}"}));
        ASSERT_GE(governing.size(), 2u);
        EXPECT_EQ(governing[1], "\\sum M_{A}^{AB} = 0");
    }
}

}  // namespace
