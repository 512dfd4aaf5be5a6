// The support reactions as the worked solution states them: a reaction of
// zero (also one that equilibrium makes zero under huge loads) is written 0
// with no arrow or sense, in the summary lines and in the figure.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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
// are used; ΣFx's single-term line is written once, and each reaction once,
// in its answer's box (B_y = 750/48 = 15.625 kip, rounded up).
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
                if (s.key == "reactions" && st.answer) {
                    for (const auto& e : st.equations) EXPECT_NE(e.latex, *st.answer) << st.title;
                }
                if (st.title == "Take moments about A") {
                    EXPECT_EQ(st.answer, std::optional<std::string>("B_y = 15.63\\ \\mathrm{kip}"));
                }
                if (st.title == "Free-body diagram")
                    resolved = st.explanation.find("P3 = 10.00 kip gives 6.00 kip to the right and 8.00 kip "
                                                   "downward") != std::string::npos;
                if (st.title.rfind("Take moments about", 0) == 0) {
                    EXPECT_TRUE(resolved) << "the components are used before they are stated";
                }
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

namespace {

using namespace model::structure;

// The free-body step of a document, and the place of a section in it.
const solution::schema::Step* free_body(const solution::schema::SolutionDocument& doc) {
    for (const auto& s : doc.sections)
        for (const auto& st : s.steps)
            if (st.title == "Free-body diagram") return &st;
    return nullptr;
}

std::size_t section_at(const solution::schema::SolutionDocument& doc, const std::string& key) {
    for (std::size_t k = 0; k < doc.sections.size(); ++k)
        if (doc.sections[k].key == key) return k;
    return doc.sections.size();
}

// An inclined member load, point or distributed, is resolved into its
// components before any method's equations use them, as a joint load is.
// By hand: 20 kN at −120° gives 20 cos 120° = 10.00 kN to the left and
// 20 sin 120° = 17.32 kN down; 5 kN/m over 5 m along (0.6, −0.8) is
// W = 25 kN, 15.00 kN to the right and 20.00 kN down.  On the overhanging
// beam (tip D, pin A at 2 m, roller B at 7 m) ΣFx: A_x − 10 + 15 = 0, so
// A_x = −5.00 kN; ΣM_A: 5B_y + 17.32(1.5) − 20(2.5) = 0, B_y = 4.80 kN.
TEST(ReactionLines, InclinedMemberLoadsAreResolvedBeforeTheEquationsUseThem) {
    using test_support::linear_load;
    using test_support::point_load;
    using test_support::steel;
    const double c = std::cos(M_PI / 3.0), s = std::sin(M_PI / 3.0);
    const StructuralModel determinate({Node(1, 0, 0), Node(2, 2, 0), Node(3, 7, 0)}, {steel(1, 1, 2), steel(2, 2, 3)},
                                      {Support(2, "pin"), Support(3, "roller")}, {},
                                      {point_load(1, 1, 0.5, 20.0, -c, -s), linear_load(2, 2, 0.0, 5.0, 5.0, 5.0, 0.6, -0.8)});
    // The same tip load on a beam over a second span, with a vertical
    // triangular load there.
    const StructuralModel continuous({Node(1, 0, 0), Node(2, 2, 0), Node(3, 7, 0), Node(4, 13, 0)},
                                     {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)},
                                     {Support(2, "pin"), Support(3, "roller"), Support(4, "roller")}, {},
                                     {point_load(1, 1, 0.5, 20.0, -c, -s), linear_load(2, 3, 0.0, 6.0, 0.0, 12.0)});
    const std::string tip = "P1 = 20.00 kN gives 10.00 kN to the left and 17.32 kN downward";
    struct Case {
        const char* name;
        const StructuralModel* model;
        int degree;
        const char* method;
        std::string stated;
    };
    const std::vector<Case> cases = {
        {"determinate", &determinate, 0, "classical_equilibrium",
         " The inclined loads enter the equations by their components: " + tip +
             "; W1 = 25.00 kN gives 15.00 kN to the right and 20.00 kN downward."},
        {"continuous", &continuous, 1, "moment_distribution",
         " The inclined load enters the equations by its components: " + tip + "."},
        {"continuous", &continuous, 1, "force_method",
         " The inclined load enters the equations by its components: " + tip + "."},
        {"continuous", &continuous, 1, "slope_deflection",
         " The inclined load enters the equations by its components: " + tip + "."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " by " + k.method);
        const auto cls = test_support::classification("beam", k.degree);
        const auto r = solver::methods::run(*k.model, cls, k.method);
        ASSERT_TRUE(r.ok) << r.message;
        const auto doc = solution::builder::build(*k.model, cls, r, "student");
        const auto* fbd = free_body(doc);
        ASSERT_NE(fbd, nullptr);
        EXPECT_NE(fbd->explanation.find(k.stated), std::string::npos) << fbd->explanation;
        EXPECT_LT(section_at(doc, "fbd"), section_at(doc, "reactions"));
    }
    // The determinate beam's equations use the components as stated.
    const auto cls = test_support::classification("beam", 0);
    const auto r = solver::methods::run(determinate, cls, "classical_equilibrium");
    ASSERT_TRUE(r.ok) << r.message;
    const auto doc = solution::builder::build(determinate, cls, r, "student");
    std::vector<std::string> answers, lines;
    for (const auto& st : doc.section("reactions")->steps) {
        if (st.answer) answers.push_back(*st.answer);
        for (const auto& e : st.equations) lines.push_back(e.latex);
    }
    EXPECT_NE(std::find(answers.begin(), answers.end(), "A_x = -5.00\\ \\mathrm{kN}"), answers.end());
    EXPECT_NE(std::find(answers.begin(), answers.end(), "B_y = 4.80\\ \\mathrm{kN}"), answers.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "A_x - 10.00 + 15.00 = 0"), lines.end());
}

}  // namespace
