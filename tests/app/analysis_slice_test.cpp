// End to end without a user interface: a model goes through the analysis
// commands (classify, run, worked solution, fingerprint) and the answers are
// held against hand calculations.

#include "app/commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "solver/methods/entry.hpp"

namespace {

namespace ac = app::commands;
namespace ms = model::structure;

using ms::Member;
using ms::MemberLoad;
using ms::NodalLoad;
using ms::Node;
using ms::StructuralModel;
using ms::Support;
using solution::schema::Section;
using solution::schema::SolutionDocument;
using solution::schema::Step;

const std::string MUST_BE_STABLE(solver::methods::MUST_BE_STABLE);
const std::string NOT_AVAILABLE(solver::methods::NOT_AVAILABLE);

// Simply supported beam AB: pin at A (x = 0), roller at B (x = L), a point
// load P at distance a from A and a uniform load w over the whole span.
constexpr double SS_L = 6.0;
constexpr double SS_P = 12.0;
constexpr double SS_A = 2.0;
constexpr double SS_W = 4.0;

StructuralModel simple_beam(double L = SS_L, double P = SS_P, double a = SS_A,
                            double w = SS_W) {
    return StructuralModel(
        {Node(1, 0.0, 0.0), Node(2, L, 0.0)},
        {Member(1, 1, 2, "auto", false, false, 2.0e8, 0.01, 8.0e-5)},
        {Support(1, "pin"), Support(2, "roller")}, {},
        {MemberLoad(1, 1, "point", a, std::nullopt, 0.0, -1.0, P),
         MemberLoad(2, 1, "linear", 0.0, L, 0.0, -1.0, 0.0, w, w)});
}

// Propped cantilever: fixed at A (x = 0), roller at B (x = L), uniform w.
constexpr double PC_L = 8.0;
constexpr double PC_W = 10.0;

StructuralModel propped_cantilever() {
    return StructuralModel(
        {Node(1, 0.0, 0.0), Node(2, PC_L, 0.0)},
        {Member(1, 1, 2, "auto", false, false, 2.0e8, 0.01, 8.0e-5)},
        {Support(1, "fixed"), Support(2, "roller")}, {},
        {MemberLoad(1, 1, "linear", 0.0, PC_L, 0.0, -1.0, 0.0, PC_W, PC_W)});
}

const Step& step_titled(const Section& s, const std::string& title) {
    for (const Step& st : s.steps) {
        if (st.title == title) return st;
    }
    ADD_FAILURE() << "no step \"" << title << "\" in section " << s.key;
    static const Step none;
    return none;
}

std::vector<std::string> step_titles(const Section& s) {
    std::vector<std::string> out;
    for (const Step& st : s.steps) out.push_back(st.title);
    return out;
}

std::vector<std::string> latex_of(const Step& st) {
    std::vector<std::string> out;
    for (const auto& e : st.equations) out.push_back(e.latex);
    return out;
}

bool has_line(const Step& st, const std::string& line) {
    for (const auto& e : st.equations) {
        if (e.latex == line) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// (1) Simply supported beam by classical equilibrium.

TEST(AnalysisSlice, SimplySupportedBeamByClassicalEquilibrium) {
    const StructuralModel m = simple_beam();
    const auto cls = ac::classify(m);
    ASSERT_TRUE(cls->can_analyze());
    EXPECT_EQ(cls->structure_type(), "beam");
    EXPECT_EQ(cls->degree(), 0);

    const auto r = ac::run_analysis(m, "classical_equilibrium", std::nullopt, std::nullopt, cls);
    ASSERT_NE(r->message, NOT_AVAILABLE) << "the classical equilibrium method is not registered";
    ASSERT_TRUE(r->ok) << r->message;
    EXPECT_EQ(r->primary_method, "classical_equilibrium");

    // By hand: sum of moments about A gives R_B, about B gives R_A.
    const double W = SS_W * SS_L;                                        // 24 kN at 3 m
    const double RB = (SS_P * SS_A + W * SS_L / 2.0) / SS_L;             // 16 kN
    const double RA = (SS_P * (SS_L - SS_A) + W * SS_L / 2.0) / SS_L;    // 20 kN
    ASSERT_DOUBLE_EQ(RA, 20.0);
    ASSERT_DOUBLE_EQ(RB, 16.0);
    EXPECT_NEAR(r->reaction(1, "Ry"), RA, 1e-9);
    EXPECT_NEAR(r->reaction(2, "Rn"), RB, 1e-9);
    EXPECT_NEAR(r->reaction(1, "Rx"), 0.0, 1e-9);
    // The silent matrix cross-check agrees, and the result balances.
    ASSERT_TRUE(r->crosscheck.has_value());
    EXPECT_TRUE(r->crosscheck->passed);
    EXPECT_GT(r->crosscheck->compared, 0);
    EXPECT_TRUE(r->checks.as_map().at("all_satisfied").as_bool());

    const auto doc = ac::build_solution(m, *r, "student", cls);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->mode, "student");
    EXPECT_EQ(doc->structure_type, "beam");
    ASSERT_TRUE(doc->cover.method.has_value());
    EXPECT_EQ(doc->title, "Simply Supported Beam \u2014 " + *doc->cover.method);

    // Problem statement: given data and required results.
    const std::vector<std::string> given = {
        "Member AB: length 6.00 m; E = 200.0 GPa, I = 80.00 \u00d7 10\u2076 mm\u2074",
        "Support A: pin (hinge) support",
        "Support B: roller support",
        "Load P1 = 12.00 kN downward on member AB, 2.00 m from A",
        "Load w1 = 4.00 kN/m downward (uniform) on AB from 0 m to 6.00 m measured from A",
        "Loads analysed: basic loads",
        "Units: SI (kN, m)",
    };
    EXPECT_EQ(doc->problem.given, given);
    const std::vector<std::string> required = {"Support reactions", "Shear-force diagram",
                                               "Bending-moment diagram", "Maximum deflection",
                                               "Deflected shape"};
    EXPECT_EQ(doc->problem.required, required);
    ASSERT_TRUE(doc->problem.figure.has_value());
    EXPECT_EQ(doc->problem.figure->kind, "structure");
    EXPECT_EQ(doc->problem.figure->caption, "Figure 1. The structure and its loading.");

    // Sections in order, steps numbered from 1 without gaps.
    ASSERT_GE(doc->sections.size(), 5u);
    EXPECT_EQ(doc->sections[0].key, "classification");
    EXPECT_EQ(doc->sections[1].key, "fbd");
    EXPECT_EQ(doc->sections[2].key, "reactions");
    EXPECT_EQ(doc->sections[doc->sections.size() - 2].key, "deformed");
    EXPECT_EQ(doc->sections.back().key, "verification");
    for (std::size_t k = 0; k < doc->sections.size(); ++k) {
        const std::string prefix = "STEP " + std::to_string(k + 1) + " \u2014 ";
        EXPECT_EQ(doc->sections[k].heading.rfind(prefix, 0), 0u) << doc->sections[k].heading;
    }

    // Free-body diagram with the resultant of the uniform load: 4 × 6 = 24 kN
    // at 3 m from A.
    const Section& fbd = doc->sections[1];
    EXPECT_EQ(fbd.heading, "STEP 2 \u2014 Free-Body Diagram");
    ASSERT_EQ(fbd.steps.size(), 2u);
    EXPECT_EQ(fbd.steps[1].title, "Free-body diagram");
    EXPECT_EQ(fbd.steps[1].explanation,
              "The supports are replaced by their reaction components, drawn in their assumed "
              "positive directions. Each distributed load is replaced temporarily by its "
              "statically equivalent resultant acting through the centroid of the loaded "
              "length. The resultant drawn: W1 = 24.00 kN.");
    ASSERT_TRUE(fbd.steps[1].figure.has_value());
    EXPECT_EQ(fbd.steps[1].figure->kind, "fbd");
    EXPECT_EQ(fbd.steps[1].figure->caption,
              "Figure 2. Free-body diagram with the assumed reaction directions.");
    EXPECT_EQ(fbd.steps[0].title, "Equivalent resultants of distributed loads");
    EXPECT_EQ(latex_of(fbd.steps[0]),
              (std::vector<std::string>{"W_{1} = wL = (4.00)(6.00) = 24.00\\ \\mathrm{kN}",
                                        "\\bar{x} = 3.00\\ \\mathrm{m}\\ \\mathrm{from}\\ A"}));

    // Reactions by equilibrium: moments about A, then about B, then the sum
    // of horizontal forces; the vertical sum is not needed.
    const Section& rs = doc->sections[2];
    EXPECT_EQ(rs.heading, "STEP 3 \u2014 Support Reactions");
    EXPECT_EQ(step_titles(rs),
              (std::vector<std::string>{"Unknown support reactions", "Take moments about A",
                                        "Take moments about B", "Sum of horizontal forces",
                                        "Support reactions"}));
    const Step& unknowns = step_titled(rs, "Unknown support reactions");
    EXPECT_EQ(unknowns.explanation,
              "There are 3 unknown reaction components. Three independent equilibrium "
              "equations are available for the whole structure.");
    EXPECT_EQ(latex_of(unknowns),
              std::vector<std::string>{"\\mathrm{Unknowns:}\\ A_x, A_y, B_y"});

    const Step& about_a = step_titled(rs, "Take moments about A");
    EXPECT_EQ(about_a.explanation,
              "Counter-clockwise moments are taken as positive. Taking moments about A "
              "eliminates the reactions that pass through it, so By can be found directly. The resultant "
              "drawn: W1 = 24.00 kN.");
    // B_y(6) − 12(2) − 24(3) = 0.
    EXPECT_TRUE(has_line(about_a, "B_y(6.00) - 12.00(2.00) - 24.00(3.00) = 0"))
        << ::testing::PrintToString(latex_of(about_a));
    EXPECT_EQ(about_a.answer, std::optional<std::string>("B_y = 16.00\\ \\mathrm{kN}"));
    EXPECT_FALSE(about_a.note.has_value());
    ASSERT_TRUE(about_a.figure.has_value());
    EXPECT_EQ(about_a.figure->kind, "moment_arms");
    EXPECT_EQ(about_a.figure->caption, "Figure 3. Moments about A.");

    const Step& about_b = step_titled(rs, "Take moments about B");
    // −A_y(6) + 12(4) + 24(3) = 0.
    EXPECT_TRUE(has_line(about_b, "-A_y(6.00) + 12.00(4.00) + 24.00(3.00) = 0"))
        << ::testing::PrintToString(latex_of(about_b));
    EXPECT_EQ(about_b.answer, std::optional<std::string>("A_y = 20.00\\ \\mathrm{kN}"));
    EXPECT_FALSE(about_b.figure.has_value());

    const Step& horizontal = step_titled(rs, "Sum of horizontal forces");
    EXPECT_EQ(horizontal.explanation, "Forces to the right are taken as positive.");
    EXPECT_EQ(horizontal.answer, std::optional<std::string>("A_x = 0\\ \\mathrm{kN}"));

    // One numbered equation per solving step, numbered 1, 2, 3.
    std::vector<int> numbers;
    for (const Step& st : rs.steps) {
        for (const auto& e : st.equations) {
            if (e.number) {
                numbers.push_back(*e.number);
                EXPECT_EQ(e.role, "governing");
            }
        }
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));

    // The closing summary with the solver's values and their real directions.
    const Step& summary = rs.steps.back();
    EXPECT_EQ(summary.title, "Support reactions");
    EXPECT_EQ(summary.explanation, "Summary of the reactions, shown in their actual directions.");
    EXPECT_EQ(summary.equations.size(), r->reactions.size());
    EXPECT_TRUE(has_line(summary, "A_y = 20.00\\ \\mathrm{kN}\\ \\uparrow"))
        << ::testing::PrintToString(latex_of(summary));
    EXPECT_TRUE(has_line(summary, "B_y = 16.00\\ \\mathrm{kN}\\ \\uparrow"))
        << ::testing::PrintToString(latex_of(summary));
    ASSERT_TRUE(summary.figure.has_value());
    EXPECT_EQ(summary.figure->caption, "Figure 4. Structure with the calculated reactions.");

    // The parts this slice delivers are marked complete.
    for (const char* gate : {"structural_diagram", "fbd", "reactions"}) {
        ASSERT_TRUE(doc->completeness.contains(gate)) << gate;
        EXPECT_TRUE(doc->completeness.at(gate)) << gate;
    }
}

// ---------------------------------------------------------------------------
// (2) Propped cantilever by the matrix stiffness method.

TEST(AnalysisSlice, ProppedCantileverByDirectStiffness) {
    const StructuralModel m = propped_cantilever();
    const auto cls = ac::classify(m);
    ASSERT_TRUE(cls->can_analyze());
    EXPECT_EQ(cls->degree(), 1);

    const auto r = ac::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(r->ok) << r->message;
    EXPECT_EQ(r->primary_method, "direct_stiffness");

    // Textbook values: R_A = 5wL/8, R_B = 3wL/8, M_A = wL²/8 counter-clockwise.
    const double wl = PC_W * PC_L;
    EXPECT_NEAR(r->reaction(1, "Ry"), 5.0 * wl / 8.0, 1e-6);        // 50 kN
    EXPECT_NEAR(r->reaction(2, "Rn"), 3.0 * wl / 8.0, 1e-6);        // 30 kN
    EXPECT_NEAR(r->reaction(1, "Mz"), wl * PC_L / 8.0, 1e-6);       // 80 kN·m
    EXPECT_NEAR(r->reaction(1, "Rx"), 0.0, 1e-9);

    // The finished result balances.
    ASSERT_TRUE(r->checks.is_map());
    EXPECT_TRUE(r->checks.as_map().at("all_satisfied").as_bool());

    // Its worked solution opens with the problem statement.
    const auto doc = ac::build_solution(m, *r, "student", cls);
    ASSERT_TRUE(doc);
    ASSERT_GE(doc->problem.given.size(), 3u);
    EXPECT_EQ(doc->problem.given[1], "Support A: fixed support");
    EXPECT_EQ(doc->problem.given[2], "Support B: roller support");
}

// A classical method on the same propped cantilever, held against the
// independent matrix analysis by the silent cross-check.
TEST(AnalysisSlice, ProppedCantileverClassicalMethodPassesMatrixCrossCheck) {
    const StructuralModel m = propped_cantilever();
    const auto cls = ac::classify(m);
    const double wl = PC_W * PC_L;
    for (const char* code : {"force_method", "slope_deflection", "three_moment", "moment_distribution", "kani"}) {
        const auto r = ac::run_analysis(m, code, std::nullopt, std::nullopt, cls);
        ASSERT_NE(r->message, NOT_AVAILABLE) << code << " is not registered";
        ASSERT_TRUE(r->ok) << code << ": " << r->message;
        EXPECT_NEAR(r->reaction(1, "Ry"), 5.0 * wl / 8.0, 1e-6) << code;
        EXPECT_NEAR(r->reaction(2, "Rn"), 3.0 * wl / 8.0, 1e-6) << code;
        EXPECT_NEAR(r->reaction(1, "Mz"), wl * PC_L / 8.0, 1e-6) << code;
        ASSERT_TRUE(r->crosscheck.has_value()) << code;
        EXPECT_TRUE(r->crosscheck->passed) << code;
        EXPECT_GT(r->crosscheck->compared, 0) << code;
        EXPECT_FALSE(r->checks.as_map().contains("crosscheck_failed")) << code;
    }
}

// ---------------------------------------------------------------------------
// (3) An unstable model is refused with the stability message.

// Loads whose resultant forces cancel, on a 6 m beam AB (pin at A, roller
// at B), by classical equilibrium and by the matrix stiffness method.  By
// hand, with C the couple the loads make (counter-clockwise):
//   * 5 kN/m down at A running to 5 kN/m up at B, one load with no total:
//     two 7.5 kN triangles 2 m either side of the middle, C = 30 kN·m;
//   * two triangles, 6 kN/m down at A running to 0 at mid-span, then 0 at
//     mid-span running to 6 kN/m up at B: 9 kN down at 1 m and 9 kN up at
//     5 m, C = 9·4 = 36 kN·m.
// ΣM_A: 6·B_y + C = 0, so B_y = −C/6 and A_y = +C/6.
TEST(AnalysisSlice, LoadsWithoutTotalByEquilibriumAndByStiffness) {
    struct Case {
        const char* what;
        std::vector<MemberLoad> loads;
        double couple;
    };
    const std::vector<Case> cases{
        {"one load 5 to -5 kN/m",
         {MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 5.0, -5.0)},
         30.0},
        {"antisymmetric triangles",
         {MemberLoad(1, 1, "linear", 0.0, 3.0, 0.0, -1.0, 0.0, 6.0, 0.0),
          MemberLoad(2, 1, "linear", 3.0, 6.0, 0.0, -1.0, 0.0, 0.0, -6.0)},
         36.0},
    };
    for (const Case& c : cases) {
        const StructuralModel m(
            {Node(1, 0.0, 0.0), Node(2, 6.0, 0.0)},
            {Member(1, 1, 2, "auto", false, false, 2.0e8, 0.01, 8.0e-5)},
            {Support(1, "pin"), Support(2, "roller")}, {}, c.loads);
        const auto cls = ac::classify(m);
        ASSERT_TRUE(cls->can_analyze()) << c.what;
        for (const char* method : {"classical_equilibrium", "direct_stiffness"}) {
            SCOPED_TRACE(std::string(c.what) + " by " + method);
            const auto r = ac::run_analysis(m, method, std::nullopt, std::nullopt, cls);
            ASSERT_TRUE(r->ok) << r->message;
            EXPECT_NEAR(r->reaction(1, "Ry"), c.couple / 6.0, 1e-9);
            EXPECT_NEAR(r->reaction(2, "Rn"), -c.couple / 6.0, 1e-9);
            EXPECT_NEAR(r->reaction(1, "Rx"), 0.0, 1e-9);
            EXPECT_TRUE(r->checks.get("all_satisfied").as_bool());

            // The document builds; by equilibrium it derives the same
            // reactions.
            const auto doc = ac::build_solution(m, *r, "student", cls);
            ASSERT_NE(doc, nullptr);
            if (std::string(method) != "classical_equilibrium") continue;
            const std::string by = "B_y = " + std::string(c.couple == 30.0 ? "-5.00" : "-6.00") +
                                   "\\ \\mathrm{kN}";
            bool found = false;
            for (const Section& s : doc->sections) {
                for (const Step& st : s.steps) found = found || st.answer == by;
            }
            EXPECT_TRUE(found) << by;
        }
    }
}

TEST(AnalysisSlice, UnstableModelIsRefused) {
    // Two rollers with vertical reactions cannot hold the horizontal load.
    const StructuralModel m({Node(1, 0.0, 0.0), Node(2, 6.0, 0.0)},
                            {Member(1, 1, 2, "auto", false, false, 2.0e8, 0.01, 8.0e-5)},
                            {Support(1, "roller"), Support(2, "roller")},
                            {NodalLoad(1, 2, 5.0, -10.0)});
    const auto cls = ac::classify(m);
    EXPECT_FALSE(cls->can_analyze());
    EXPECT_NE(cls->stability(), "Stable");

    std::string reasons;
    for (const std::string& s :
         cls->stability_reasons().empty() ? cls->issues() : cls->stability_reasons()) {
        if (!reasons.empty()) reasons += " ";
        reasons += s;
    }
    for (const char* code : {"classical_equilibrium", "direct_stiffness"}) {
        const auto r = ac::run_analysis(m, code);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->ok) << code;
        EXPECT_EQ(r->message, MUST_BE_STABLE + reasons) << code;
        EXPECT_TRUE(r->reactions.empty()) << code;
    }
}

// ---------------------------------------------------------------------------
// (4) Fingerprints tell a changed model from an unchanged one.

TEST(AnalysisSlice, FingerprintFollowsTheAnalysisInput) {
    const std::string fp = ac::model_fingerprint(simple_beam());
    // The same structure built again, and renamed.
    EXPECT_EQ(ac::model_fingerprint(simple_beam()), fp);
    EXPECT_EQ(ac::model_fingerprint(*simple_beam().replace({.title = std::string("Renamed")})),
              fp);

    struct Case {
        const char* what;
        StructuralModel model;
    };
    const std::vector<Case> changed = {
        {"point load magnitude", simple_beam(SS_L, 12.5)},
        {"point load position", simple_beam(SS_L, SS_P, 2.5)},
        {"uniform load intensity", simple_beam(SS_L, SS_P, SS_A, 4.25)},
        {"span (coordinate of B)", simple_beam(SS_L + 1e-9)},
        {"support kind",
         *simple_beam().replace(
             {.supports = std::vector<Support>{Support(1, "fixed"), Support(2, "roller")}})},
    };
    for (const Case& c : changed) {
        EXPECT_NE(ac::model_fingerprint(c.model), fp) << c.what;
    }
}

// The stale-solution decision as the main window makes it: the fingerprint
// kept with a solution no longer matches once the drawing changes.
TEST(AnalysisSlice, SolutionGoesStaleAfterAnEdit) {
    const StructuralModel analysed = propped_cantilever();
    const auto r = ac::run_analysis(analysed, "direct_stiffness");
    ASSERT_TRUE(r->ok) << r->message;
    const std::string kept = ac::model_fingerprint(analysed);

    const StructuralModel unchanged = propped_cantilever();
    EXPECT_EQ(ac::model_fingerprint(unchanged), kept);

    const StructuralModel edited = *analysed.replace(
        {.member_loads = std::vector<MemberLoad>{
             MemberLoad(1, 1, "linear", 0.0, PC_L, 0.0, -1.0, 0.0, PC_W, PC_W + 1.0)}});
    EXPECT_NE(ac::model_fingerprint(edited), kept);
    EXPECT_EQ(ac::STALE_SOLUTION_MESSAGE,
              "Model changed since this solution \u2014 run the analysis again.");
}

}  // namespace
