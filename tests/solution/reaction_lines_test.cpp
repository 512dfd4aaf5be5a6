// The support reactions as the worked solution states them: a reaction of
// zero (also one that equilibrium makes zero under huge loads) is written 0
// with no arrow or sense, in the summary lines and in the figure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/scene_keys.hpp"
#include "solver/methods/entry.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using test_support::beam_member;
namespace sk = solution::scene_keys;

// Pin A, rollers B and C under w on both spans (6 m and 4 m).
StructuralModel two_span(double w) {
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0), Node(3, 10, 0)}, {beam_member(1, 1, 2), beam_member(2, 2, 3)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                           {test_support::udl(1, 1, 6.0, w), test_support::udl(2, 2, 4.0, w)});
}

TEST(ReactionLines, ZeroIsWrittenWithoutArrowOrSense) {
    for (const double w : {10.0, 1e15}) {
        SCOPED_TRACE(w);
        const auto cls = test_support::classification("beam", 1);
        const auto r = solver::methods::run(two_span(w), cls, "direct_stiffness");
        ASSERT_TRUE(r.ok) << r.message;
        const auto doc = solution::builder::build(two_span(w), cls, r, "student");
        const solution::schema::Step* summary = nullptr;
        for (const auto& s : doc.sections)
            for (const auto& st : s.steps)
                if (st.title == "Support reactions") summary = &st;
        ASSERT_NE(summary, nullptr);
        ASSERT_FALSE(summary->equations.empty());
        EXPECT_EQ(summary->equations[0].latex, "A_x = 0\\ \\mathrm{kN}");
        EXPECT_NE(summary->equations[1].latex.find("\\uparrow"), std::string::npos);
        ASSERT_TRUE(summary->figure.has_value());
        const core::Value& drawn = summary->figure->scene.get(sk::REACTIONS);
        bool found = false;
        for (const auto& e : drawn.as_list()) {
            if (e.get(sk::KEY).as_text() != sk::reaction_key("A", "x")) continue;
            found = true;
            EXPECT_EQ(e.get(sk::VALUE).as_number(), 0.0);
            EXPECT_EQ(e.get(sk::LABEL).as_text(), "Ax = 0 kN");
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace

namespace {

// Beams whose reactions are exact halves at two decimals (P in kN, m).
struct HalfBeam {
    const char* name;
    StructuralModel model;
    int degree;
    std::vector<const char*> methods;
    std::vector<std::pair<std::string, std::string>> reactions;  // TeX symbol, magnitude as printed
};

std::vector<HalfBeam> half_beams() {
    using test_support::point_load;
    const std::vector<const char*> indeterminate{"direct_stiffness", "slope_deflection", "moment_distribution",
                                                 "force_method", "three_moment"};
    return {
        // Spans 5 m + 5 m, 20 kN at 2.5 m: M_B = 3PL/32 = 9.375, so
        // A_y = 10 − 9.375/5 = 8.125, C_y = 1.875 down, B_y = 13.75.
        {"two spans",
         StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0)}, {beam_member(1, 1, 2), beam_member(2, 2, 3)},
                         {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                         {point_load(1, 1, 2.5, 20.0)}),
         1, indeterminate,
         {{"A_y", "8.13"}, {"B_y", "13.75"}, {"C_y", "1.88"}}},
        // Propped cantilever 6 m, 10 kN at mid-span: B_y = 5P/16 = 3.125,
        // A_y = 11P/16 = 6.875, M_A = 3PL/16 = 11.25.
        {"propped cantilever",
         StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                         {Support(1, "fixed"), Support(2, "roller")}, {}, {point_load(1, 1, 3.0, 10.0)}),
         1, {"direct_stiffness", "slope_deflection", "moment_distribution", "force_method"},
         {{"A_y", "6.88"}, {"B_y", "3.13"}, {"M_{A}", "11.25"}}},
        // Simple span 8 m, 13 kN at 3 m: A_y = 13·5/8 = 8.125, B_y = 4.875.
        {"simple span",
         StructuralModel({Node(1, 0, 0), Node(2, 8, 0)}, {beam_member(1, 1, 2)},
                         {Support(1, "pin"), Support(2, "roller")}, {}, {point_load(1, 1, 3.0, 13.0)}),
         0, {"classical_equilibrium", "direct_stiffness"},
         {{"A_y", "8.13"}, {"B_y", "4.88"}}},
    };
}

// Exact halves round away from zero alike in the summary and the figure,
// whichever side of the half the solution's rounding left them.
TEST(ReactionLines, ExactHalvesRoundAwayFromZero) {
    for (const HalfBeam& beam : half_beams()) {
        for (const char* method : beam.methods) {
            SCOPED_TRACE(std::string(beam.name) + " by " + method);
            const auto cls = test_support::classification("beam", beam.degree);
            const auto r = solver::methods::run(beam.model, cls, method);
            ASSERT_TRUE(r.ok) << r.message;
            const auto doc = solution::builder::build(beam.model, cls, r, "student");
            const solution::schema::Step* summary = nullptr;
            for (const auto& s : doc.sections)
                for (const auto& st : s.steps)
                    if (st.title == "Support reactions") summary = &st;
            ASSERT_NE(summary, nullptr);
            ASSERT_TRUE(summary->figure.has_value());
            const core::Value& drawn = summary->figure->scene.get(sk::REACTIONS);
            for (const auto& [symbol, text] : beam.reactions) {
                bool written = false;
                std::string lines;
                for (const auto& e : summary->equations) {
                    written = written || e.latex.rfind(symbol + " = " + text + "\\ ", 0) == 0;
                    lines += "\n" + e.latex;
                }
                EXPECT_TRUE(written) << symbol << " = " << text << " in" << lines;
                std::string plain_symbol;
                for (const char c : symbol)
                    if (c != '_' && c != '{' && c != '}') plain_symbol += c;
                bool labelled = false;
                std::string labels;
                for (const auto& e : drawn.as_list()) {
                    const std::string label = e.get(sk::LABEL).as_text();
                    labelled = labelled || label.rfind(plain_symbol + " = " + text + " ", 0) == 0;
                    labels += "\n" + label;
                }
                EXPECT_TRUE(labelled) << plain_symbol << " = " << text << " in" << labels;
            }
        }
    }
}

}  // namespace

#include <algorithm>

#include "support/solution_ctx.hpp"
#include "units.hpp"

namespace {

using namespace model::structure;

// A Howe truss in kip and ft: four 12 ft panels, 9 ft deep, sloping end
// posts; pin at A, roller at B.  6 kip down at the first top joint, 10 kip
// at the middle top joint (3-4-5: 6 kip to the right, 8 kip down), 12 kip
// and 4 kip down at the bottom joints at 24 and 36 ft.  Numbered by
// position (x, then y): P1 at x = 12 ft, P2 the 12 kip (24 ft, bottom), P3
// the 10 kip (24 ft, top), P4 the 4 kip.  By hand ΣFx: A_x + 6 = 0.
StructuralModel howe_in_kip(bool inclined_first) {
    const double ft = units::M_PER_FT, kip = units::KN_PER_KIP;
    std::vector<Node> nodes;
    for (int k = 0; k <= 4; ++k) nodes.emplace_back(k + 1, 12.0 * ft * k, 0.0);
    for (int k = 1; k <= 3; ++k) nodes.emplace_back(5 + k, 12.0 * ft * k, 9.0 * ft);
    std::vector<Member> m;
    for (const auto& [i, j] : std::vector<std::pair<int, int>>{
             {1, 2}, {2, 3}, {3, 4}, {4, 5}, {6, 7}, {7, 8}, {1, 6}, {8, 5}, {2, 6}, {3, 7}, {4, 8}, {2, 7}, {4, 7}})
        m.emplace_back(static_cast<int>(m.size()) + 1, i, j, "truss", false, false, 200e6, 0.01, std::nullopt);
    std::vector<NodalLoad> loads{NodalLoad(1, 6, 0.0, -6.0 * kip), NodalLoad(2, 7, 6.0 * kip, -8.0 * kip),
                                 NodalLoad(3, 3, 0.0, -12.0 * kip), NodalLoad(4, 4, 0.0, -4.0 * kip)};
    if (inclined_first) std::rotate(loads.begin(), loads.begin() + 1, loads.end());
    return StructuralModel(nodes, m, {Support(1, "pin"), Support(5, "roller")}, loads);
}

// The Given list names the loads in their numbering order, whatever order
// they were entered in; the inclined one is resolved before its components
// are used; ΣFx's single-term line is written once.
TEST(ReactionLines, HoweTrussInKipStatesItsLoadsInOrderAndResolvesTheInclinedOne) {
    const test_support::UnitsGuard us("US");
    for (const bool inclined_first : {false, true}) {
        SCOPED_TRACE(inclined_first);
        const StructuralModel model = howe_in_kip(inclined_first);
        const auto cls = test_support::classification("truss", 0);
        const auto r = solver::methods::run(model, cls, "method_of_sections");
        ASSERT_TRUE(r.ok) << r.message;
        const auto doc = solution::builder::build(model, cls, r, "student");
        std::vector<std::string> loads;
        for (const std::string& g : doc.problem.given)
            if (g.rfind("Load P", 0) == 0) loads.push_back(g.substr(5, 2));
        EXPECT_EQ(loads, (std::vector<std::string>{"P1", "P2", "P3", "P4"}));

        bool resolved = false, summed = false;
        for (const auto& s : doc.sections)
            for (const auto& st : s.steps) {
                if (st.title == "Free-body diagram")
                    resolved = st.explanation.find("P3 = 10.00 kip gives 6.00 kip to the right and 8.00 kip "
                                                   "downward") != std::string::npos;
                if (st.title.rfind("Take moments about", 0) == 0)
                    EXPECT_TRUE(resolved) << "the components are used before they are stated";
                if (st.title != "Sum of horizontal forces") continue;
                summed = true;
                EXPECT_EQ(std::count_if(st.equations.begin(), st.equations.end(),
                                        [](const auto& e) { return e.latex == "A_x + 6.00 = 0"; }),
                          1);
                for (std::size_t k = 1; k < st.equations.size(); ++k)
                    EXPECT_NE(st.equations[k].latex, st.equations[k - 1].latex);
            }
        EXPECT_TRUE(summed);
    }
}

}  // namespace
