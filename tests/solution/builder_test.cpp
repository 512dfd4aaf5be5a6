#include "solution/builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/cable_sections.hpp"
#include "solution/deflection_sections.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/post_sections.hpp"
#include "post/member_fields.hpp"
#include "solver/loads.hpp"
#include "solver/truss_member_loads.hpp"
#include "solver/result.hpp"
#include "units.hpp"
#include "support/solution_ctx.hpp"

namespace {

namespace ms = model::structure;
namespace et = engine::types;
using solution::builder::Ctx;
using solution::schema::Equation;
using solution::schema::Section;
using solution::schema::SolutionDocument;
using solution::schema::Step;
using solver::result::AnalysisResult;
using solver::result::ReactionEntry;

const std::string EM = "\u2014";
const std::string KN = "\\mathrm{kN}";

using test_support::UnitsGuard;

et::Classification make_cls(std::string stype, std::string configuration, et::Determinacy d,
                            std::vector<et::MethodOption> methods = {},
                            bool constant_EI = false) {
    return et::Classification(std::move(stype), std::move(configuration), "Stable", {}, d, {}, 1,
                              std::move(methods), {}, {}, true, constant_EI);
}

et::Determinacy det(int r, int m, int j, int h, int degree) {
    return et::Determinacy(r, m, j, h, degree, 0, 0, "");
}

AnalysisResult make_result(std::string method, std::vector<ReactionEntry> reactions) {
    AnalysisResult r;
    r.ok = true;
    r.primary_method = std::move(method);
    r.reactions = std::move(reactions);
    return r;
}

using Fixture = test_support::CtxFixture;

using test_support::titles;

std::vector<std::string> headings(const SolutionDocument& d) {
    std::vector<std::string> out;
    for (const Section& s : d.sections) out.push_back(s.heading);
    return out;
}

std::vector<std::string> latex(const std::vector<Equation>& lines) {
    std::vector<std::string> out;
    for (const Equation& e : lines) out.push_back(e.latex);
    return out;
}

// ---------------------------------------------------------------------------
// Simply supported beam AB, L = 6 m, pin at A, roller at B; 12 kN down at
// 2 m from A and 5 kN/m over the whole span.  By hand: the resultant of the
// uniform load is 30 kN at 3 m; ΣM_A: 6 B_y − 12·2 − 30·3 = 0 → B_y = 19 kN;
// ΣM_B: −6 A_y + 12·4 + 30·3 = 0 → A_y = 23 kN; A_x = 0.

ms::StructuralModel ss_beam() {
    return ms::StructuralModel(
        {{1, 0.0, 0.0}, {2, 6.0, 0.0}},
        {ms::Member(1, 1, 2, "auto", false, false, 2.0e8, std::nullopt, 8.0e-5)},
        {{1, "pin"}, {2, "roller", 90.0}}, {},
        {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 12.0),
         ms::MemberLoad(2, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 5.0, 5.0)});
}

et::Classification ss_cls() {
    return make_cls("beam", "Simply Supported Beam", det(3, 1, 2, 0, 0),
                    {et::MethodOption("classical_equilibrium", "Classical Determinate Beam Analysis",
                                      "primary", et::MethodState::RECOMMENDED,
                                      "The beam is statically determinate.")});
}

// The solved beam, with the exact member fields from A's end actions
// (shear A_y, no moment, no axial force).
AnalysisResult ss_result(double ay = 23.0) {
    AnalysisResult r = make_result(
        "classical_equilibrium",
        {{1, "Rx", 0.0, std::nullopt}, {1, "Ry", ay, std::nullopt}, {2, "Rn", 19.0, 90.0}});
    post::member_fields::EndForceMap ends;
    ends.insert_or_assign("N_i", 0.0);
    ends.insert_or_assign("V_i", ay);
    ends.insert_or_assign("M_i", 0.0);
    r.fields.insert_or_assign(
        1, post::member_fields::build_fields(solver::loads::local_loads(ss_beam(), 1), ends));
    return r;
}

// The figures of the beam, written by hand.  Joints A (0, 0) and B (6, 0);
// pin at A, roller at B (its arrow along 90°: cos 90° is 6.123233995736766e-17
// in floating point).  P1 12 kN down at 2 m; w1 5 kN/m over 0–6 m, whose
// resultant W1 = 5·6 = 30 kN acts at 3 m.  Point entries on AB are stacked
// within ±0.04·6 = 0.24 m: 2 m and 3 m do not meet, so both stay at level 0.
const std::string kNodesMembersSupports = R"(
  "nodes": [{"key": "A", "id": 1, "x": 0.0, "y": 0.0}, {"key": "B", "id": 2, "x": 6.0, "y": 0.0}],
  "members": [{"key": "AB", "id": 1, "i": "A", "j": "B", "release_i": false, "release_j": false,
               "style": "normal"}],
  "supports": [{"node": "A", "kind": "pin", "angle_deg": 90.0, "released": []},
               {"node": "B", "kind": "roller", "angle_deg": 90.0, "released": []}],)";
const std::string kPointLoad =
    R"({"key": "load:m1", "case": "", "member": "AB", "i": "A", "j": "B", "dx": 0.0, "dy": -1.0,
        "type": "point", "a": 2.0, "p": 12.0, "label": "P1 = 12.00 kN", "stack": 0})";
const std::string kSpan = R"([{"axis": "x", "from": 0.0, "to": 6.0, "label": "6.00 m"}])";

const std::string kSsBeamProblemScene = "{" + kNodesMembersSupports + R"(
  "loads": [)" + kPointLoad + R"(,
            {"key": "load:m2", "case": "", "member": "AB", "i": "A", "j": "B", "dx": 0.0, "dy": -1.0,
             "type": "linear", "a": 0.0, "b": 6.0, "w1": 5.0, "w2": 5.0, "label": "w1 = 5.00 kN/m",
             "stack": 0}],
  "reactions": [],
  "dimensions": )" + kSpan + R"(,
  "highlights": []})";

const std::string kSsBeamFbdScene = "{" + kNodesMembersSupports + R"(
  "loads": [)" + kPointLoad + R"(,
            {"key": "load:m2", "case": "", "member": "AB", "i": "A", "j": "B", "dx": 0.0, "dy": -1.0,
             "type": "point", "a": 3.0, "p": 30.0, "dashed": true, "label": "W1 = 30.00 kN",
             "stack": 0}],
  "reactions": [
    {"key": "reaction:A:x", "node": "A", "type": "force", "dx": 1.0, "dy": 0.0, "value": null, "label": "Ax"},
    {"key": "reaction:A:y", "node": "A", "type": "force", "dx": 0.0, "dy": 1.0, "value": null, "label": "Ay"},
    {"key": "reaction:B:n", "node": "B", "type": "force", "dx": 6.123233995736766e-17, "dy": 1.0,
     "value": null, "label": "By"}],
  "dimensions": )" + kSpan + R"(,
  "highlights": [],
  "free_body": true})";

// The solved reactions Ax = 0, Ay = 23 kN, By = 19 kN: all point the
// positive way; the span's dimension line, along which the moment
// equations took their arms.
const std::string kSsBeamSolvedScene = "{" + kNodesMembersSupports + R"(
  "loads": [)" + kPointLoad + R"(,
            {"key": "load:m2", "case": "", "member": "AB", "i": "A", "j": "B", "dx": 0.0, "dy": -1.0,
             "type": "linear", "a": 0.0, "b": 6.0, "w1": 5.0, "w2": 5.0, "label": "w1 = 5.00 kN/m",
             "stack": 0}],
  "reactions": [
    {"key": "reaction:A:x", "node": "A", "type": "force", "dx": 1.0, "dy": 0.0, "value": 0.0,
     "label": "Ax = 0 kN"},
    {"key": "reaction:A:y", "node": "A", "type": "force", "dx": 0.0, "dy": 1.0, "value": 23.0,
     "label": "Ay = 23.00 kN"},
    {"key": "reaction:B:n", "node": "B", "type": "force", "dx": 6.123233995736766e-17, "dy": 1.0,
     "value": 19.0, "label": "By = 19.00 kN"}],
  "dimensions": )" + kSpan + R"(,
  "highlights": []})";

// A scene as one line of JSON: keys in their order, reals and integers
// told apart, so equal texts mean equal scenes.
std::string scene_text(const core::Value& scene) { return core::json::dump(scene); }
std::string scene_text(const solution::schema::FigureScene& scene) { return scene_text(scene.value()); }
std::string scene_text(const std::string& json) { return core::json::dump(core::json::parse(json)); }

TEST(BuilderDocument, SimplySupportedBeamByClassicalEquilibrium) {
    const ms::StructuralModel model = ss_beam();
    const et::Classification cls = ss_cls();
    const AnalysisResult result = ss_result();
    const SolutionDocument doc = solution::builder::build(model, cls, result);

    EXPECT_EQ(doc.title, "Simply Supported Beam " + EM + " Classical Determinate Beam Analysis");
    EXPECT_EQ(doc.structure_type, "beam");
    EXPECT_EQ(doc.mode, "student");
    EXPECT_EQ(doc.style, "detailed");
    EXPECT_EQ(doc.cover.method, "Classical Determinate Beam Analysis");
    EXPECT_EQ(doc.cover.structure, "Simply Supported Beam");

    // Problem statement.
    EXPECT_EQ(doc.problem.given,
              (std::vector<std::string>{
                  "Member AB: length 6.00 m; E = 200.0 GPa, I = 80.00 \u00D7 10\u2076 mm\u2074",
                  "Support A: pin (hinge) support", "Support B: roller support",
                  "Load P1 = 12.00 kN downward on member AB, 2.00 m from A",
                  "Load w1 = 5.00 kN/m downward (uniform) on AB from 0 m to 6.00 m measured from A",
                  "Loads analysed: basic loads",
                  "Units: SI (kN, m)"}));
    EXPECT_EQ(doc.problem.required,
              (std::vector<std::string>{"Support reactions", "Shear-force diagram",
                                        "Bending-moment diagram", "Maximum deflection",
                                        "Deflected shape"}));
    ASSERT_TRUE(doc.problem.figure.has_value());
    EXPECT_EQ(doc.problem.figure->kind, "structure");
    EXPECT_EQ(doc.problem.figure->caption, "Figure 1. The structure and its loading.");
    EXPECT_EQ(scene_text(doc.problem.figure->scene), scene_text(kSsBeamProblemScene));

    // Sections in order, numbered without gaps.
    EXPECT_EQ(headings(doc),
              (std::vector<std::string>{"STEP 1 " + EM + " Structural Classification",
                                        "STEP 2 " + EM + " Free-Body Diagram",
                                        "STEP 3 " + EM + " Support Reactions",
                                        "STEP 4 " + EM + " Internal Forces by Section Equilibrium",
                                        "STEP 5 " + EM + " Shear-Force Diagram",
                                        "STEP 6 " + EM + " Bending-Moment Diagram",
                                        "STEP 7 " + EM + " Deformed Shape",
                                        "STEP 8 " + EM + " Verification"}));
    ASSERT_EQ(doc.sections.size(), 8u);

    // Free-body diagram: figure 2, the resultant of the uniform load.
    const Section& fbd = doc.sections[1];
    EXPECT_EQ(fbd.key, "fbd");
    ASSERT_EQ(fbd.steps.size(), 2u);
    EXPECT_EQ(fbd.steps[1].explanation,
              "The supports are replaced by their reaction components, drawn in their assumed "
              "positive directions. Each distributed load is replaced temporarily by its "
              "statically equivalent resultant acting through the centroid of the loaded length. "
              "The resultant drawn: W1 = 30.00 kN.");
    ASSERT_TRUE(fbd.steps[1].figure.has_value());
    EXPECT_EQ(fbd.steps[1].figure->caption,
              "Figure 2. Free-body diagram with the assumed reaction directions.");
    EXPECT_EQ(scene_text(fbd.steps[1].figure->scene), scene_text(kSsBeamFbdScene));
    EXPECT_EQ(latex(fbd.steps[0].equations),
              (std::vector<std::string>{"W_{1} = wL = (5.00)(6.00) = 30.00\\ " + KN,
                                        "\\bar{x} = 3.00\\ \\mathrm{m}\\ \\mathrm{from}\\ A"}));
    for (const Equation& e : fbd.steps[0].equations) {
        EXPECT_EQ(e.role, "result");
        EXPECT_FALSE(e.number.has_value());
    }

    // Reactions: ΣM_A → B_y, ΣM_B → A_y, ΣFx → A_x; the vertical sum is not used.
    const Section& rx = doc.sections[2];
    EXPECT_EQ(rx.key, "reactions");
    EXPECT_EQ(titles(rx), (std::vector<std::string>{"Unknown support reactions",
                                                    "Take moments about A", "Take moments about B",
                                                    "Sum of horizontal forces",
                                                    "Support reactions"}));
    EXPECT_EQ(rx.steps[0].explanation,
              "There are 3 unknown reaction components. Three independent equilibrium equations "
              "are available for the whole structure.");
    EXPECT_EQ(latex(rx.steps[0].equations),
              (std::vector<std::string>{"\\mathrm{Unknowns:}\\ A_x, A_y, B_y"}));
    EXPECT_FALSE(rx.steps[0].equations[0].number.has_value());

    EXPECT_EQ(rx.steps[1].explanation,
              "Counter-clockwise moments are taken as positive. Taking moments about A eliminates "
              "the reactions that pass through it, so By can be found directly. The resultant drawn: "
              "W1 = 30.00 kN.");
    EXPECT_EQ(rx.steps[1].answer, "B_y = 19.00\\ " + KN);
    EXPECT_EQ(rx.steps[2].answer, "A_y = 23.00\\ " + KN);
    EXPECT_EQ(rx.steps[3].answer, "A_x = 0\\ " + KN);
    EXPECT_EQ(rx.steps[3].explanation, "Forces to the right are taken as positive.");
    for (int k = 1; k <= 3; ++k) {
        const Step& st = rx.steps[static_cast<std::size_t>(k)];
        ASSERT_FALSE(st.equations.empty());
        EXPECT_EQ(st.equations.front().number, k);  // numbered 1, 2, 3 in order
        EXPECT_EQ(st.equations.front().role, "governing");
        // The result stands once, in the answer's box.
        for (const auto& e : st.equations) EXPECT_NE(e.latex, *st.answer);
        EXPECT_FALSE(st.note.has_value());
    }
    EXPECT_EQ(rx.steps[1].equations.front().latex, "\\sum M_{A} = 0");
    EXPECT_EQ(rx.steps[2].equations.front().latex, "\\sum M_{B} = 0");
    EXPECT_EQ(rx.steps[3].equations.front().latex, "\\sum F_x = 0");

    // The moment-arm figure sits on the first moment step only.
    ASSERT_TRUE(rx.steps[1].figure.has_value());
    EXPECT_EQ(rx.steps[1].figure->kind, "moment_arms");
    EXPECT_EQ(rx.steps[1].figure->caption, "Figure 3. Moments about A.");
    EXPECT_EQ(rx.steps[1].figure->highlights, rx.steps[1].equations.front().highlights);
    EXPECT_FALSE(rx.steps[2].figure.has_value());
    EXPECT_FALSE(rx.steps[3].figure.has_value());
    // Its scene is the free-body scene with the equation's keys highlighted.
    core::Value::List arm_keys;
    for (const std::string& h : rx.steps[1].equations.front().highlights) arm_keys.emplace_back(h);
    ASSERT_FALSE(arm_keys.empty());
    core::Value arms = rx.steps[1].figure->scene.value();
    EXPECT_EQ(scene_text(arms.get("highlights")), scene_text(core::Value(arm_keys)));
    arms["highlights"] = core::Value::List{};
    // Its lever arms, from A: By at 6 m, P1 at 2 m, the resultant W1 through its
    // centroid at 3 m; they take the place of the span's
    // dimension line.
    EXPECT_EQ(scene_text(arms.get("arms")), scene_text(std::string(R"([
      {"key": "arm:A:reaction:B:n", "from": [0.0, 0.0], "to": [6.0, 0.0], "text": "6.00 m"},
      {"key": "arm:A:load:m1", "from": [0.0, 0.0], "to": [2.0, 0.0], "text": "2.00 m"},
      {"key": "arm:A:load:m2", "from": [0.0, 0.0], "to": [3.0, 0.0], "text": "3.00 m"}])")));
    EXPECT_EQ(scene_text(arms.get("dimensions")), "[]");
    arms.as_map().erase("arms");
    arms["dimensions"] = core::json::parse(kSpan);
    EXPECT_EQ(scene_text(arms), scene_text(kSsBeamFbdScene));

    // Summary of the solver's reactions in their actual directions.
    const Step& sum = rx.steps[4];
    EXPECT_EQ(sum.explanation, "Summary of the reactions, shown in their actual directions.");
    EXPECT_EQ(latex(sum.equations),
              (std::vector<std::string>{"A_x = 0\\ " + KN,
                                        "A_y = 23.00\\ " + KN + "\\ \\uparrow",
                                        "B_y = 19.00\\ " + KN + "\\ \\uparrow"}));
    ASSERT_TRUE(sum.figure.has_value());
    EXPECT_EQ(sum.figure->caption, "Figure 4. Structure with the calculated reactions.");
    EXPECT_EQ(sum.figure->kind, "fbd");
    EXPECT_EQ(scene_text(sum.figure->scene), scene_text(kSsBeamSolvedScene));

    // Completeness: what the document holds so far, and nothing more.
    ASSERT_TRUE(doc.completeness.contains("structural_diagram"));
    EXPECT_TRUE(doc.completeness.at("structural_diagram"));
    EXPECT_TRUE(doc.completeness.at("fbd"));
    EXPECT_TRUE(doc.completeness.at("reactions"));
    EXPECT_TRUE(doc.completeness.at("verification"));
    EXPECT_TRUE(doc.completeness.at("deformed_shape"));
    EXPECT_TRUE(doc.completeness.at("final_answers"));
    EXPECT_EQ(doc.final_answers.front(), "A_x = 0\\ " + KN);
}

TEST(BuilderDocument, UsDisplayWorksTheReactionsInKipAndFeet) {
    // The beam of ss_beam in US units, by hand: L = 6 m = 19.69 ft; P1 =
    // 12 kN = 2.70 kip at 2 m = 6.56 ft; w1 = 5 kN/m = 0.34 kip/ft, W1 =
    // 30 kN = 6.74 kip at 3 m = 9.84 ft.  ΣM_A: 19.69 B_y = 2.70·6.56 +
    // 6.74·9.84 = 17.71 + 66.32 = 84.03 (the line's own numbers; the exact
    // moments give 84.08) → B_y = 4.27 kip (19 kN); ΣM_B: 2.70·13.12 +
    // 6.74·9.84 = 101.75 → A_y = 5.17 kip (23 kN).  The resultant's factors
    // keep the figures of coefficients: 0.342609 × 19.685 = 6.7443 reads
    // 6.74, where 0.34 × 19.69 would give 6.69.
    UnitsGuard us("US");
    const SolutionDocument doc = solution::builder::build(ss_beam(), ss_cls(), ss_result());
    const Section& fbd = doc.sections[1];
    EXPECT_EQ(latex(fbd.steps[0].equations),
              (std::vector<std::string>{
                  "W_{1} = wL = (0.342609)(19.685) = 6.74\\ \\mathrm{kip}",
                  "\\bar{x} = 9.84\\ \\mathrm{ft}\\ \\mathrm{from}\\ A"}));
    const Section& rx = doc.sections[2];
    ASSERT_GE(rx.steps.size(), 4u);
    EXPECT_EQ(latex(rx.steps[1].equations),
              (std::vector<std::string>{"\\sum M_{A} = 0",
                                        "B_y(19.69) - 2.70(6.56) - 6.74(9.84) = 0",
                                        "19.69B_y - 84.03 = 0", "19.69B_y = 84.03",
                                        "B_y = \\frac{84.03}{19.69}"}));
    EXPECT_EQ(rx.steps[1].answer, std::optional<std::string>("B_y = 4.27\\ \\mathrm{kip}"));
    EXPECT_EQ(rx.steps[2].answer, std::optional<std::string>("A_y = 5.17\\ \\mathrm{kip}"));
    EXPECT_EQ(rx.steps[2].equations[1].latex, "-A_y(19.69) + 2.70(13.12) + 6.74(9.84) = 0");
    EXPECT_EQ(rx.steps.back().equations.at(1).latex, "A_y = 5.17\\ \\mathrm{kip}\\ \\uparrow");
}

TEST(BuilderDocument, ModeReachesTheSectionsAndCompactDropsTheMomentFigure) {
    const ms::StructuralModel model = ss_beam();
    const et::Classification cls = ss_cls();
    const AnalysisResult result = ss_result();
    const SolutionDocument doc = solution::builder::build(model, cls, result, "compact");
    EXPECT_EQ(doc.mode, "compact");
    const Section& rx = doc.sections[2];
    for (std::size_t k = 0; k + 1 < rx.steps.size(); ++k) EXPECT_FALSE(rx.steps[k].figure);
    // The summary still has its figure, now figure 3.
    EXPECT_EQ(rx.steps.back().figure->caption, "Figure 3. Structure with the calculated reactions.");
}

TEST(BuilderDocument, ModelTitleIsKeptAndTwoDocumentsNumberFromOne) {
    const ms::StructuralModel base = ss_beam();
    const ms::StructuralModel model = *base.replace(ms::ModelChanges{.title = "Lab 3 beam"});
    const et::Classification cls = ss_cls();
    const AnalysisResult result = ss_result();
    const SolutionDocument a = solution::builder::build(model, cls, result);
    const SolutionDocument b = solution::builder::build(model, cls, result);
    EXPECT_EQ(a.title, "Lab 3 beam");
    EXPECT_EQ(a.cover.method, "Classical Determinate Beam Analysis");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.problem.figure->caption, "Figure 1. The structure and its loading.");
}

TEST(BuilderDocument, ReactionMismatchStopsTheBuild) {
    // One of the program's own errors, with a message the student can read.
    const ms::StructuralModel model = ss_beam();
    const et::Classification cls = ss_cls();
    const AnalysisResult wrong = ss_result(23.5);
    try {
        (void)solution::builder::build(model, cls, wrong);
        FAIL() << "expected a mismatch";
    } catch (const core::AnalysisError& e) {
        EXPECT_EQ(std::string(e.what()), solution::builder::reaction_mismatch("Ay"));
        EXPECT_EQ(std::string(e.what()),
                  "The worked solution cannot be shown: working by equilibrium gives another "
                  "value for the reaction Ay than the analysis did.");
    }
}

TEST(ReactionsByEquilibrium, ToleranceIsRelativeToTheSolverValue) {
    // 23 ± 0.5·1e-6·24 passes; 23 + 2·1e-6·24 fails.
    {
        Fixture f(ss_beam(), ss_cls(), ss_result(23.0 + 0.5e-6 * 24.0));
        EXPECT_NO_THROW(solution::builder::reactions_by_equilibrium(f.ctx, 3));
        EXPECT_TRUE(f.ctx.gates.at("reactions"));
    }
    {
        Fixture f(ss_beam(), ss_cls(), ss_result(23.0 + 2e-6 * 24.0));
        EXPECT_THROW(solution::builder::reactions_by_equilibrium(f.ctx, 3), core::AnalysisError);
        EXPECT_FALSE(f.ctx.gates.contains("reactions"));
    }
}

// The 6 m beam AB under a load running from 5 kN/m down at A to 5 kN/m up
// at B: no total, a couple of 30 kN·m counter-clockwise (each half a
// 7.5 kN triangle 2 m from the middle).  ΣM_A: 6 B_y + 30 = 0, so
// B_y = −5 kN and A_y = +5 kN.
ms::StructuralModel balanced_beam() {
    return ms::StructuralModel(
        {{1, 0.0, 0.0}, {2, 6.0, 0.0}},
        {ms::Member(1, 1, 2, "auto", false, false, 2.0e8, 0.01, 8.0e-5)},
        {{1, "pin"}, {2, "roller", 90.0}}, {},
        {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 5.0, -5.0)});
}

// The balanced beam solved, with its exact member fields from A's end
// actions (shear A_y = 5 kN, no moment, no axial force).
AnalysisResult balanced_result() {
    AnalysisResult r = make_result("classical_equilibrium", {{1, "Rx", 0.0, std::nullopt},
                                                             {1, "Ry", 5.0, std::nullopt},
                                                             {2, "Rn", -5.0, 90.0}});
    post::member_fields::EndForceMap ends;
    ends.insert_or_assign("N_i", 0.0);
    ends.insert_or_assign("V_i", 5.0);
    ends.insert_or_assign("M_i", 0.0);
    r.fields.insert_or_assign(
        1, post::member_fields::build_fields(solver::loads::local_loads(balanced_beam(), 1), ends));
    return r;
}

TEST(ReactionsByEquilibrium, LoadWithoutTotalActsAsItsCouple) {
    Fixture f(balanced_beam(), ss_cls(), balanced_result());
    const Section s = solution::builder::reactions_by_equilibrium(f.ctx, 3);
    ASSERT_GE(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[1].title, "Take moments about A");
    EXPECT_EQ(latex(s.steps[1].equations)[1], "B_y(6.00) + 30.00 = 0");
    EXPECT_EQ(s.steps[1].answer, "B_y = -5.00\\ " + KN);
    EXPECT_EQ(s.steps[2].title, "Take moments about B");
    EXPECT_EQ(latex(s.steps[2].equations)[1], "-A_y(6.00) + 30.00 = 0");
    EXPECT_EQ(s.steps[2].answer, "A_y = 5.00\\ " + KN);
    EXPECT_TRUE(f.ctx.gates.at("reactions"));

    // The free-body diagram gives the load its couple in place of a
    // centroid.
    const Section fbd = solution::builder::fbd_section(f.ctx, 2);
    ASSERT_EQ(fbd.steps.size(), 2u);
    EXPECT_EQ(latex(fbd.steps[0].equations)[1],
              "C_{W_{1}} = 30.00\\ \\mathrm{kN \\cdot m}\\ \\mathrm{(counter-clockwise)}");
    EXPECT_NE(fbd.steps[0].explanation.find("acts as a couple"), std::string::npos);

    // The whole document builds.
    EXPECT_NO_THROW((void)solution::builder::build(f.model, f.cls, f.result));
}

TEST(ReactionsByEquilibrium, MomentsThatOverflowStopWithTheAnalysisMessage) {
    // 1e308 kN at 3 m: its moment about either support, 3e308 kN·m, is not
    // a number the equations can hold.
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {ms::Member(1, 1, 2)}, {{1, "pin"}, {2, "roller", 90.0}},
        {}, {ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, 0.0, -1.0, 1e308)});
    Fixture f(model, ss_cls(),
              make_result("classical_equilibrium", {{1, "Rx", 0.0, std::nullopt},
                                                    {1, "Ry", 5e307, std::nullopt},
                                                    {2, "Rn", 5e307, 90.0}}));
    try {
        (void)solution::builder::reactions_by_equilibrium(f.ctx, 3);
        FAIL() << "expected an overflow";
    } catch (const core::OverflowError& e) {
        EXPECT_EQ(std::string(e.what()), solver::result::TOO_LARGE);
    }
    EXPECT_FALSE(f.ctx.gates.contains("reactions"));
}

TEST(ReactionsByEquilibrium, CantileverMomentFirstThenVerticalThenHorizontal) {
    // Fixed at A (0, 0), free at B (4, 0); 10 kN down at B and 3 kN to the
    // right at B.  By hand: M_A = 40 kN·m (counter-clockwise), A_y = 10,
    // A_x = −3 (acts to the left).
    const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 4.0, 0.0}}, {{1, 1, 2}}, {{1, "fixed"}},
                                    {ms::NodalLoad(1, 2, 3.0, -10.0)});
    Fixture f(model, make_cls("beam", "Cantilever", det(3, 1, 2, 0, 0)),
              make_result("classical_equilibrium", {{1, "Rx", -3.0, std::nullopt},
                                                    {1, "Ry", 10.0, std::nullopt},
                                                    {1, "Mz", 40.0, std::nullopt}}));
    const Section s = solution::builder::reactions_by_equilibrium(f.ctx, 3);
    EXPECT_EQ(s.heading, "STEP 3 " + EM + " Support Reactions");
    EXPECT_EQ(titles(s),
              (std::vector<std::string>{"Unknown support reactions", "Take moments about A",
                                        "Sum of vertical forces", "Sum of horizontal forces",
                                        "Support reactions"}));
    EXPECT_EQ(s.steps[1].answer, "M_{A} = 40.00\\ \\mathrm{kN \\cdot m}");
    EXPECT_EQ(s.steps[2].answer, "A_y = 10.00\\ " + KN);
    EXPECT_EQ(s.steps[3].answer, "A_x = -3.00\\ " + KN);
    EXPECT_FALSE(s.steps[1].note.has_value());
    EXPECT_EQ(s.steps[3].note,
              "The negative sign means the actual reaction acts opposite to the assumed "
              "direction.");
    EXPECT_EQ(f.ctx.eq_no, 3);
    EXPECT_EQ(f.ctx.fig_no, 2);  // the moment-arm figure and the summary's
}

// ---------------------------------------------------------------------------
// Three-hinged portal: pins at joints 1 (0, 0) and 5 (8, 0), columns 1–2 and
// 4–5 of 4 m, beams 2–3 and 3–4, hinge at joint 3 (end j of 2–3 released);
// 10 kN to the right at joint 2 (0, 4).  By hand (letters: 1 → A, 5 → B):
// ΣM_A: 8 B_y − 10·4 = 0 → B_y = 5; ΣM_B: −8 A_y − 40 = 0 → A_y = −5;
// hinge, left portion: 4 A_x − 4 A_y = 0 → A_x = −5; ΣFx → B_x = −5.

ms::StructuralModel portal(double right_foot_y) {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 4.0, 4.0}, {4, 8.0, 4.0},
                                {5, 8.0, right_foot_y}},
                               {ms::Member(1, 1, 2), ms::Member(2, 2, 3, "auto", false, true),
                                ms::Member(3, 3, 4), ms::Member(4, 4, 5)},
                               {{1, "pin"}, {5, "pin"}}, {ms::NodalLoad(1, 2, 10.0, 0.0)});
}

TEST(HingeSideEquations, ThreeHingedFramePortionAndGoverningText) {
    Fixture f(portal(0.0), make_cls("frame", "Three-Hinged Frame", det(4, 4, 5, 1, 0)),
              make_result("classical_equilibrium", {}));
    const auto unknowns = solution::equations::reaction_unknowns(f.model, f.ctx.labels);
    const auto eqs = solution::builder::hinge_side_equations(f.ctx, unknowns);
    ASSERT_EQ(eqs.size(), 1u);
    const auto& L = f.ctx.labels;
    const std::string hinge = L.n(3);
    std::vector<std::string> names{L.m(1), L.m(2)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(eqs[0].kind, "M");
    EXPECT_EQ(eqs[0].about, hinge);
    EXPECT_EQ(eqs[0].body, "portion " + names[0] + ", " + names[1]);
    // The portion named by its joints, the hinge's among them: A, C and D
    // (joints 1, 2 and 3), not its members' names run together.
    EXPECT_EQ(eqs[0].governing, "\\sum M_{" + hinge + "}^{" + L.n(1) + L.n(2) + hinge + "} = 0");
    // Only the reactions at joint 1 take part: 4 A_x − 4 A_y; the load at
    // joint 2 passes through the hinge's level and gives no moment.
    ASSERT_EQ(eqs[0].coefs.size(), 2u);
    EXPECT_NEAR(eqs[0].coefs.at("Rx@1"), 4.0, 1e-12);
    EXPECT_NEAR(eqs[0].coefs.at("Ry@1"), -4.0, 1e-12);
    EXPECT_NEAR(eqs[0].constant(), 0.0, 1e-12);
    EXPECT_EQ(f.ctx.eq_no, 0);
    EXPECT_EQ(f.ctx.fig_no, 0);
}

TEST(HingeSideEquations, WhichSideAndWhenNone) {
    // Beam 1–2–3 (A at 0, B at 4 supported, C at 8 free); loads on both members.
    const auto beam = [](bool rel_j_of_first, bool rel_i_of_second) {
        return ms::StructuralModel(
            {{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 8.0, 0.0}},
            {ms::Member(1, 1, 2, "auto", false, rel_j_of_first),
             ms::Member(2, 2, 3, "auto", rel_i_of_second, false)},
            {{1, "fixed"}, {3, "roller", 90.0}}, {ms::NodalLoad(1, 2, 0.0, -7.0)},
            {ms::MemberLoad(1, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 6.0)});
    };
    const auto eqs_of = [](const ms::StructuralModel& m) {
        Fixture f(m, make_cls("beam", "Gerber Beam", det(4, 2, 3, 1, 0)),
                  make_result("classical_equilibrium", {}));
        return solution::builder::hinge_side_equations(
            f.ctx, solution::equations::reaction_unknowns(f.model, f.ctx.labels));
    };
    // No release: nothing.
    EXPECT_TRUE(eqs_of(beam(false, false)).empty());
    // End j of the first member released: the portion is that member alone,
    // with the unknowns at joint 1 only; the joint load at the hinge is left out.
    {
        const auto eqs = eqs_of(beam(true, false));
        ASSERT_EQ(eqs.size(), 1u);
        for (const auto& [key, c] : eqs[0].coefs) EXPECT_NE(key.find("@1"), std::string::npos) << key;
        EXPECT_TRUE(eqs[0].terms_k.empty());
    }
    // End i of the second member released: the portion is the second member
    // with the roller at joint 3 and the 6 kN load 2 m from the hinge.
    {
        const auto eqs = eqs_of(beam(false, true));
        ASSERT_EQ(eqs.size(), 1u);
        ASSERT_EQ(eqs[0].coefs.size(), 1u);
        EXPECT_NEAR(eqs[0].coefs.at("Rn@3"), 4.0, 1e-12);
        EXPECT_NEAR(eqs[0].constant(), -12.0, 1e-12);
    }
    // Both released: still one equation, decided by the first member.
    {
        const auto eqs = eqs_of(beam(true, true));
        ASSERT_EQ(eqs.size(), 1u);
        EXPECT_TRUE(eqs[0].coefs.contains("Mz@1"));
    }
    // A released end at a joint with no other member gives no equation.
    {
        const ms::StructuralModel m({{1, 0.0, 0.0}, {2, 4.0, 0.0}},
                                    {ms::Member(1, 1, 2, "auto", true, false)},
                                    {{1, "pin"}, {2, "roller", 90.0}});
        EXPECT_TRUE(eqs_of(m).empty());
    }
}

TEST(ReactionsByEquilibrium, ThreeHingedFrameSupportsAtOneHeight) {
    Fixture f(portal(0.0), make_cls("frame", "Three-Hinged Frame", det(4, 4, 5, 1, 0)),
              make_result("classical_equilibrium", {{1, "Rx", -5.0, std::nullopt},
                                                    {1, "Ry", -5.0, std::nullopt},
                                                    {5, "Rx", -5.0, std::nullopt},
                                                    {5, "Ry", 5.0, std::nullopt}}));
    const Section s = solution::builder::reactions_by_equilibrium(f.ctx, 4);
    const std::string A = f.ctx.labels.n(1);
    const std::string B = f.ctx.labels.n(5);
    ASSERT_EQ(s.steps.size(), 6u);
    EXPECT_EQ(s.steps[0].explanation,
              "There are 4 unknown reaction components. Three independent equilibrium equations "
              "are available for the whole structure, plus one condition M = 0 for each internal "
              "hinge.");
    EXPECT_EQ(s.steps[1].title, "Take moments about " + A);
    EXPECT_EQ(s.steps[1].answer, B + "_y = 5.00\\ " + KN);
    EXPECT_EQ(s.steps[2].title, "Take moments about " + B);
    EXPECT_EQ(s.steps[2].answer, A + "_y = -5.00\\ " + KN);
    EXPECT_EQ(s.steps[3].title.rfind("Moments about hinge " + f.ctx.labels.n(3) + " (portion ", 0),
              0u);
    EXPECT_EQ(s.steps[3].answer, A + "_x = -5.00\\ " + KN);
    EXPECT_EQ(s.steps[3].explanation.rfind("Counter-clockwise moments are taken as positive. The "
                                           "bending moment at the hinge is zero, so the moments "
                                           "of the forces on the portion ",
                                           0),
              0u);
    EXPECT_FALSE(s.steps[3].figure.has_value());
    EXPECT_EQ(s.steps[3].equations.front().latex.rfind("\\sum M_{" + f.ctx.labels.n(3) + "}^{", 0),
              0u);
    EXPECT_EQ(s.steps[4].title, "Sum of horizontal forces");
    EXPECT_EQ(s.steps[4].answer, B + "_x = -5.00\\ " + KN);
    EXPECT_TRUE(s.steps[2].note.has_value());
    EXPECT_FALSE(s.steps[1].note.has_value());

    // Under US units the hinge condition is worked in kip and ft like the
    // rest (a mixed equation would not reproduce the analysis): 5 kN = 1.12 kip.
    UnitsGuard us("US");
    Fixture g(portal(0.0), make_cls("frame", "Three-Hinged Frame", det(4, 4, 5, 1, 0)),
              make_result("classical_equilibrium", {{1, "Rx", -5.0, std::nullopt},
                                                    {1, "Ry", -5.0, std::nullopt},
                                                    {5, "Rx", -5.0, std::nullopt},
                                                    {5, "Ry", 5.0, std::nullopt}}));
    const Section u = solution::builder::reactions_by_equilibrium(g.ctx, 4);
    ASSERT_EQ(u.steps.size(), 6u);
    EXPECT_EQ(u.steps[3].answer, A + "_x = -1.12\\ \\mathrm{kip}");
    EXPECT_EQ(u.steps[4].answer, B + "_x = -1.12\\ \\mathrm{kip}");
}

TEST(ReactionsByEquilibrium, SupportsAtDifferentHeightsAreSolvedTogether) {
    // Right foot at (8, −2).  By hand: A_x = A_y = −6, B_x = −4, B_y = 6.
    Fixture f(portal(-2.0), make_cls("frame", "Three-Hinged Frame", det(4, 4, 5, 1, 0)),
              make_result("classical_equilibrium", {{1, "Rx", -6.0, std::nullopt},
                                                    {1, "Ry", -6.0, std::nullopt},
                                                    {5, "Rx", -4.0, std::nullopt},
                                                    {5, "Ry", 6.0, std::nullopt}}));
    const Section s = solution::builder::reactions_by_equilibrium(f.ctx, 4);
    const std::string A = f.ctx.labels.n(1);
    const std::string B = f.ctx.labels.n(5);
    EXPECT_EQ(titles(s), (std::vector<std::string>{"Unknown support reactions",
                                                   "Solve the remaining equations together",
                                                   "Support reactions"}));
    const Step& sim = s.steps[1];
    EXPECT_EQ(sim.explanation,
              "No remaining equation contains only one unknown, so these equilibrium equations "
              "are solved together by substitution.");
    std::vector<std::string> results;
    int numbered = 0;
    for (const Equation& e : sim.equations) {
        if (e.role == "substituted") {
            ++numbered;
            EXPECT_EQ(e.number, numbered);
        } else {
            EXPECT_EQ(e.role, "result");
            EXPECT_FALSE(e.number.has_value());
            results.push_back(e.latex);
        }
    }
    EXPECT_EQ(numbered, 4);
    EXPECT_EQ(results, (std::vector<std::string>{A + "_x = -6.00\\ " + KN, A + "_y = -6.00\\ " + KN,
                                                 B + "_x = -4.00\\ " + KN, B + "_y = 6.00\\ " + KN}));
    EXPECT_FALSE(sim.note.has_value());
    EXPECT_FALSE(sim.answer.has_value());
    EXPECT_EQ(f.ctx.fig_no, 1);  // no moment-arm figure, only the summary's
}

TEST(ReactionsByEquilibrium, NoLoadsGivesZeroReactionsWithoutNotes) {
    Fixture f(ms::StructuralModel({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {{1, 1, 2}},
                                  {{1, "pin"}, {2, "roller", 90.0}}),
              make_cls("beam", "Simply Supported Beam", det(3, 1, 2, 0, 0)),
              make_result("classical_equilibrium", {}));
    const Section s = solution::builder::reactions_by_equilibrium(f.ctx, 1);
    for (const Step& st : s.steps) EXPECT_FALSE(st.note.has_value()) << st.title;
    EXPECT_EQ(s.steps[1].answer, "B_y = 0\\ " + KN);
}

// ---------------------------------------------------------------------------
// Context

TEST(BuilderContext, CountersCaptionsAndTrussTest) {
    Fixture f(ss_beam(), ss_cls(), ss_result());
    EXPECT_EQ(f.ctx.n(), 1);
    EXPECT_EQ(f.ctx.n(), 2);
    EXPECT_EQ(f.ctx.n(), 3);
    const auto fig = f.ctx.fig("structure", core::Value(), "The structure and its loading.",
                               {"point:A", "arm:A:x"});
    EXPECT_EQ(fig.caption, "Figure 1. The structure and its loading.");
    EXPECT_EQ(fig.highlights, (std::vector<std::string>{"point:A", "arm:A:x"}));
    EXPECT_EQ(f.ctx.eq_no, 3);
    EXPECT_EQ(f.ctx.fig_no, 1);
    EXPECT_EQ(f.ctx.fig("fbd", core::Value(), "").caption, "Figure 2. ");
    EXPECT_TRUE(f.ctx.fig("fbd", core::Value(), "x").highlights.empty());

    for (const char* t : {"beam", "frame", "cable", "Truss", "unknown"}) {
        Fixture g(ss_beam(), make_cls(t, "X", det(3, 1, 2, 0, 0)), ss_result());
        EXPECT_FALSE(g.ctx.truss()) << t;
        EXPECT_EQ(g.ctx.stype(), t);
    }
    Fixture t(ss_beam(), make_cls("truss", "X", det(3, 1, 2, 0, 0)), ss_result());
    EXPECT_TRUE(t.ctx.truss());
}

TEST(BuilderAssembly, RenumberHeading) {
    using solution::builder::renumber_heading;
    EXPECT_EQ(renumber_heading("STEP 7 " + EM + " Shear-Force Diagram", 9),
              "STEP 9 " + EM + " Shear-Force Diagram");
    EXPECT_EQ(renumber_heading("STEP 2 " + EM + "  A " + EM + " B  ", 3),
              "STEP 3 " + EM + " A " + EM + " B");
    EXPECT_EQ(renumber_heading("Appendix - notes", 4), "Appendix - notes");
}

// ---------------------------------------------------------------------------
// Classification section

TEST(ClassificationSection, DeterminateBeamWithOffer) {
    Fixture f(ss_beam(), ss_cls(), ss_result());
    const Section s = solution::builder::classification_section(f.ctx);
    EXPECT_EQ(s.key, "classification");
    EXPECT_EQ(s.heading, "STEP 1 " + EM + " Structural Classification");
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.steps[0].title, "Degree of static indeterminacy");
    EXPECT_EQ(s.steps[0].explanation,
              "The structure is a beam (Simply Supported Beam). It is stable. For a plane beam or "
              "frame the degree of indeterminacy is D = r + 3m \u2212 3j \u2212 h, where h counts "
              "the independent moment releases (hinges).");
    ASSERT_EQ(s.steps[0].equations.size(), 1u);
    EXPECT_EQ(s.steps[0].equations[0].latex, "D_s = r + 3m - 3j - h = 3 + 3(1) - 3(2) - 0 = 0");
    EXPECT_FALSE(s.steps[0].equations[0].number.has_value());
    EXPECT_EQ(s.steps[0].note, "Therefore the structure is statically determinate.");
    EXPECT_EQ(s.steps[1].title, "Method of analysis");
    EXPECT_EQ(s.steps[1].explanation,
              "The primary analysis uses the Classical Determinate Beam Analysis. The beam is "
              "statically determinate.");
    EXPECT_EQ(f.ctx.eq_no, 0);
    EXPECT_EQ(f.ctx.fig_no, 0);
    EXPECT_TRUE(f.ctx.gates.empty());
}

TEST(ClassificationSection, IndeterminateTrussNoOfferConstantEI) {
    Fixture f(ss_beam(), make_cls("frame", "Propped Frame", det(4, 1, 2, 1, 1), {}, true),
              make_result("slope_deflection", {}));
    const Section s = solution::builder::classification_section(f.ctx);
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[0].equations[0].latex, "D_s = r + 3m - 3j - h = 4 + 3(1) - 3(2) - 1 = 1");
    EXPECT_EQ(s.steps[0].note, "Therefore the structure is statically indeterminate to degree 1.");
    EXPECT_EQ(s.steps[1].explanation, "The primary analysis uses the Slope-Deflection Method. ");
    EXPECT_EQ(s.steps[2].title, "Stiffness assumption");

    Fixture t(ss_beam(), make_cls("truss", "Simple Truss", det(3, 5, 4, 0, 0)),
              make_result("made_up_code", {}));
    const Section ts = solution::builder::classification_section(t.ctx);
    EXPECT_EQ(ts.steps[0].equations[0].latex, "D_s = m + r - 2j = 5 + 3 - 2(4) = 0");
    EXPECT_NE(ts.steps[0].explanation.find(
                  "For a plane truss the degree of indeterminacy is D = m + r \u2212 2j, where m "
                  "is the number of members, r the number of reaction components and j the "
                  "number of joints."),
              std::string::npos);
    EXPECT_EQ(ts.steps[1].explanation, "The primary analysis uses the made_up_code. ");
}

// ---------------------------------------------------------------------------
// Load descriptions and the problem statement

// Beam A (0, 0) pin – B (6, 0) roller – C (10, 0); members AB and BC.
ms::StructuralModel abc_beam() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 6.0, 0.0}, {3, 10.0, 0.0}},
                               {{1, 1, 2}, {2, 2, 3}}, {{1, "pin"}, {2, "roller", 90.0}});
}

TEST(DescribeLoad, Wordings) {
    Fixture f(abc_beam(), make_cls("beam", "Overhanging Beam", det(3, 2, 3, 0, 0)),
              make_result("classical_equilibrium", {}));
    auto& lbl = f.ctx.lbl;
    lbl.insert_or_assign({"n", 1}, "P_{1}");
    lbl.insert_or_assign({"nm", 1}, "M_{1}");
    lbl.insert_or_assign({"n", 2}, "P_{2}");
    lbl.insert_or_assign({"m", 1}, "P_{3}");
    lbl.insert_or_assign({"m", 2}, "C_{1}");
    lbl.insert_or_assign({"m", 3}, "w_{1}");
    lbl.insert_or_assign({"m", 4}, "w_{2}");
    lbl.insert_or_assign({"m", 5}, "w_{3}");
    using solution::builder::describe_load;
    const auto& c = f.ctx;

    struct NodalCase {
        ms::NodalLoad load;
        std::string text;
    };
    const std::vector<NodalCase> nodal{
        {ms::NodalLoad(1, 2, 0.0, -20.0), "P1 = 20.00 kN downward at joint B"},
        {ms::NodalLoad(1, 2, 0.0, -20.0, 0.0, "", "Dead"), "P1 (Dead) = 20.00 kN downward at joint B"},
        {ms::NodalLoad(1, 2, 0.0, -20.0, 5.0),
         "P1 = 20.00 kN downward at joint B; M1 = 5.00 kN\u00B7m counter-clockwise at joint B"},
        {ms::NodalLoad(2, 3, 10.0, -10.0),
         "P2 = 14.14 kN at -45.0\u00B0 from the +x axis at joint C"},
        {ms::NodalLoad(1, 2, 0.0, 0.0, -4.0, "", "Dead"), "M1 = 4.00 kN\u00B7m clockwise at joint B"},
        {ms::NodalLoad(1, 2, 1e-13, 0.0, 1e-13), ""},
        {ms::NodalLoad(9, 1, 5.0, 0.0), "P = 5.00 kN to the right at joint A"},
    };
    for (const auto& [load, text] : nodal) EXPECT_EQ(describe_load(c, load), text);

    struct MemberCase {
        ms::MemberLoad load;
        std::string text;
    };
    const std::vector<MemberCase> member{
        {ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, 0.0, -1.0, 20.0),
         "P3 = 20.00 kN downward on member AB, 3.00 m from A"},
        {ms::MemberLoad(2, 1, "moment", 2.0, std::nullopt, 0.0, -1.0, -15.0),
         "C1 = 15.00 kN\u00B7m clockwise on member AB, 2.00 m from A"},
        {ms::MemberLoad(2, 1, "moment", 2.0, std::nullopt, 0.0, -1.0, 0.0),
         "C1 = 0 kN\u00B7m clockwise on member AB, 2.00 m from A"},
        {ms::MemberLoad(3, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0),
         "w1 = 10.00 kN/m downward (uniform) on AB from 0 m to 6.00 m measured from A"},
        {ms::MemberLoad(4, 2, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 0.0, 12.0),
         "w2: linearly varying load 0 to 12.00 kN/m downward on BC from 0 m to 4.00 m measured "
         "from B"},
        {ms::MemberLoad(5, 1, "parabolic", 1.0, 5.0, 0.0, -1.0, 0.0, 8.0),
         "w3: parabolic load, peak 8.00 kN/m downward, on AB from 1.00 m to 5.00 m measured from A"},
        {ms::MemberLoad(7, 1, "point", 1.0, std::nullopt, -0.8, -0.6, -5.0),
         " = -5.00 kN at -143.1\u00B0 from the +x axis on member AB, 1.00 m from A"},
        {ms::MemberLoad(8, 1, "linear", 0.0, 2.0, 0.0, -1.0, 0.0, 3.0, 4.0),
         ": linearly varying load 3.00 to 4.00 kN/m downward on AB from 0 m to 2.00 m measured "
         "from A"},
    };
    for (const auto& [load, text] : member) EXPECT_EQ(describe_load(c, load), text);

    EXPECT_THROW(describe_load(c, ms::MemberLoad(9, 99, "point", 1.0)), core::KeyError);
}

TEST(DescribeLoad, UsDisplayConvertsEveryMagnitude) {
    UnitsGuard us("US");
    Fixture f(abc_beam(), make_cls("beam", "Overhanging Beam", det(3, 2, 3, 0, 0)),
              make_result("classical_equilibrium", {}));
    f.ctx.lbl.insert_or_assign({"m", 4}, "w_{2}");
    // 44.48222 kN = 10 kip; 3.048 m = 10 ft; 14.593903 kN/m = 1 kip/ft.
    EXPECT_EQ(solution::builder::describe_load(
                  f.ctx, ms::MemberLoad(1, 1, "point", 3.048, std::nullopt, 0.0, -1.0, 44.48222)),
              " = 10.00 kip downward on member AB, 10.00 ft from A");
    EXPECT_EQ(solution::builder::describe_load(
                  f.ctx, ms::MemberLoad(4, 2, "linear", 0.0, 3.048, 0.0, -1.0, 0.0,
                                        2 * 14.593903, 3 * 14.593903)),
              "w2: linearly varying load 2.00 to 3.00 kip/ft downward on BC from 0 ft to 10.00 ft "
              "measured from B");
}

TEST(ProblemStatement, TrussLinesReleasesUnitsAndGate) {
    // Truss A (0, 0) pin, B (8, 0) roller, C (4, 3); E and A set on AB only,
    // I on BC only.
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
        {ms::Member(1, 1, 2, "truss", false, false, 2.0e8, 0.0025, 8e-5),
         ms::Member(2, 1, 3, "truss", true, true),
         ms::Member(3, 2, 3, "truss", false, false, 2.0e8, std::nullopt, 8e-5)},
        {{1, "pin"}, {2, "spring"}});
    Fixture f(model, make_cls("truss", "Simple Truss", det(3, 3, 3, 0, 0)),
              make_result("method_of_joints", {}));
    f.ctx.fig_no = 4;
    const auto p = solution::builder::problem(f.ctx);
    EXPECT_EQ(p.given, (std::vector<std::string>{
                           "Member AB: length 8.00 m; E = 200.0 GPa, A = 2500 mm\u00B2",
                           "Member AC: length 5.00 m; pinned (moment release) at A and C",
                           "Member BC: length 5.00 m", "Support A: pin (hinge) support",
                           "Support B: spring",
                           "Loads analysed: basic loads",
                           "Units: SI (kN, m)"}));
    // No deflection method was asked for: no joint deflection is required.
    EXPECT_EQ(p.required,
              (std::vector<std::string>{"Support reactions",
                                        "Axial force in every member (tension or compression)",
                                        "Member-force diagram", "Deformed shape"}));
    EXPECT_EQ(p.figure->caption, "Figure 5. The structure and its loading.");
    EXPECT_TRUE(f.ctx.gates.at("structural_diagram"));
    // With one, it is.
    AnalysisResult with = make_result("method_of_joints", {});
    with.deflection_method = "unit_load";
    with.deflection = solver::deflection::Record{};
    Fixture g(model, make_cls("truss", "Simple Truss", det(3, 3, 3, 0, 0)), with);
    EXPECT_EQ(solution::builder::problem(g.ctx).required,
              (std::vector<std::string>{"Support reactions",
                                        "Axial force in every member (tension or compression)",
                                        "Member-force diagram", "Joint deflection", "Deformed shape"}));
}

// A support that reacts along one inclined direction says which in the
// given data: a roller on a 30 degree incline reacts at 120 degrees from
// +x; one at 90 degrees (vertical) needs no word, nor does a pin.
TEST(ProblemStatement, AnInclinedSupportSaysWhichWayItReacts) {
    for (const auto& [angle, want] : std::vector<std::pair<double, std::string>>{
             {120.0, "Support B: roller support, reaction along 120\u00B0 from the +x axis"},
             {37.5, "Support B: roller support, reaction along 37.50\u00B0 from the +x axis"},
             {-90.0, "Support B: roller support"},
             {90.0, "Support B: roller support"}}) {
        const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {ms::Member(1, 1, 2)},
                                        {{1, "pin"}, {2, "roller", angle}});
        Fixture f(model, make_cls("beam", "Beam", det(3, 1, 2, 0, 0)), make_result("classical_equilibrium", {}));
        const auto p = solution::builder::problem(f.ctx);
        EXPECT_EQ(p.given.at(1), "Support A: pin (hinge) support");
        EXPECT_EQ(p.given.at(2), want) << angle;
    }
}

TEST(ProblemStatement, FrameAndUsDisplay) {
    // The given E and I keep the units they are entered and held in (GPa,
    // mm⁴) on a US page too; the working that computes with E·I states its
    // conversion into kip·ft² where it first uses it.
    UnitsGuard us("US");
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {2, 6.0, 0.0}},
        {ms::Member(1, 1, 2, "auto", false, true, 2.0e8, 0.01, 8.0e-5)}, {{1, "fixed"}});
    Fixture f(model, make_cls("frame", "Frame", det(3, 1, 2, 0, 0)),
              make_result("direct_stiffness", {}));
    const auto p = solution::builder::problem(f.ctx);
    EXPECT_EQ(p.given, (std::vector<std::string>{
                           "Member AB: length 19.69 ft; E = 200.0 GPa, I = 80.00 \u00D7 10\u2076 "
                           "mm\u2074; pinned (moment release) at B",
                           "Support A: fixed support", "Loads analysed: basic loads",
                           "Units: US customary (kip, ft)"}));
    EXPECT_EQ(p.required.at(1), "Member-end forces");
    Fixture u(model, make_cls("unknown", "?", det(3, 1, 2, 0, 0)), make_result("kani", {}));
    EXPECT_EQ(solution::builder::problem(u.ctx).required.at(1), "Shear-force diagram");
}

// ---------------------------------------------------------------------------
// Free-body diagram

TEST(FbdSection, ResultantFormsAndPlainLoads) {
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {{1, 1, 2}}, {{1, "pin"}, {2, "roller", 90.0}}, {},
        {ms::MemberLoad(1, 1, "linear", 0.0, 3.0, 0.0, -1.0, 0.0, 0.0, 12.0),
         ms::MemberLoad(2, 1, "point", 4.0, std::nullopt, 0.0, -1.0, 5.0),
         ms::MemberLoad(3, 1, "parabolic", 2.0, 6.0, 0.0, -1.0, 0.0, 3.0),
         ms::MemberLoad(4, 1, "linear", 1.0, 5.0, 0.0, -1.0, 0.0, 2.0, 2.0),
         ms::MemberLoad(5, 1, "linear", 1.0, 3.0, 0.0, -1.0, 0.0, 1.0, 3.0)});
    Fixture f(model, ss_cls(), ss_result());
    f.ctx.lbl = solution::equations::LoadLabels{};
    f.ctx.lbl.insert_or_assign({"m", 1}, "w_{2}");
    f.ctx.lbl.insert_or_assign({"m", 3}, "w_{3}");
    const Section s = solution::builder::fbd_section(f.ctx, 6);
    EXPECT_EQ(s.heading, "STEP 6 " + EM + " Free-Body Diagram");
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.steps[0].title, "Equivalent resultants of distributed loads");
    // Triangle 0 → 12 over 3 m: 18 kN at 2 m; parabola peak 3 over 4 m: 8 kN
    // at 4 m (the middle); uniform 2 over 1–5 m without a label: 8 kN at 3 m;
    // 1 → 3 over 1–3 m without a label: 4 kN at 1 + 2(1 + 2·3)/(3·4) = 2.17 m.
    // The end intensities are named by the load's own symbol: w_1 and w_2
    // would read as the names of other loads.
    EXPECT_EQ(latex(s.steps[0].equations),
              (std::vector<std::string>{
                  "W_{2} = \\frac{(w_{2,\\mathrm{start}} + w_{2,\\mathrm{end}})L}{2} = "
                  "\\frac{(0 + 12.00)(3.00)}{2} = 18.00\\ " + KN,
                  "\\bar{x} = 2.00\\ \\mathrm{m}\\ \\mathrm{from}\\ A",
                  "W_{3} = \\frac{2}{3} w L = \\frac{2}{3}(3.00)(4.00) = 8.00\\ " + KN,
                  "\\bar{x} = 4.00\\ \\mathrm{m}\\ \\mathrm{from}\\ A",
                  "w = wL = (2.00)(4.00) = 8.00\\ " + KN,
                  "\\bar{x} = 3.00\\ \\mathrm{m}\\ \\mathrm{from}\\ A",
                  "w = \\frac{(w_{\\mathrm{start}} + w_{\\mathrm{end}})L}{2} = \\frac{(1.00 + 3.00)(2.00)}{2} = "
                  "4.00\\ " + KN,
                  "\\bar{x} = 2.17\\ \\mathrm{m}\\ \\mathrm{from}\\ A"}));
    EXPECT_EQ(f.ctx.eq_no, 0);
    EXPECT_EQ(f.ctx.fig_no, 1);
    EXPECT_TRUE(f.ctx.gates.at("fbd"));

    Fixture g(ms::StructuralModel({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {{1, 1, 2}}, {{1, "fixed"}}, {},
                                  {ms::MemberLoad(1, 1, "moment", 4.0, std::nullopt, 0.0, -1.0, 5.0)}),
              ss_cls(), ss_result());
    const Section only = solution::builder::fbd_section(g.ctx, 2);
    ASSERT_EQ(only.steps.size(), 1u);
    EXPECT_EQ(only.steps[0].explanation,
              "The supports are replaced by their reaction components, drawn in their assumed "
              "positive directions.");
    // The couple stays a couple: no resultants without a distributed load.
    const core::Value& couple = only.steps[0].figure->scene.get("loads").at(0);
    EXPECT_EQ(couple.get("type").as_text(), "moment");
    EXPECT_FALSE(couple.contains("dashed"));
    EXPECT_TRUE(g.ctx.gates.at("fbd"));
}

// ---------------------------------------------------------------------------
// Summary of the reactions

TEST(SummaryStep, DirectionsSensesAndUnits) {
    Fixture f(ss_beam(), ss_cls(),
              make_result("classical_equilibrium",
                          {{1, "Ry", -8.0, std::nullopt},
                           {1, "Mz", -12.5, std::nullopt},
                           {1, "Mz", 0.0, std::nullopt},
                           {2, "Rn", 3.0, 45.0},
                           {2, "Rn", -2.0, 0.0},
                           {2, "Rn", 4.0, std::nullopt},
                           {1, "Rx", 0.0, std::nullopt}}));
    const Step s = solution::builder::summary_step(f.ctx);
    EXPECT_EQ(s.title, "Support reactions");
    EXPECT_EQ(latex(s.equations),
              (std::vector<std::string>{
                  "A_y = 8.00\\ " + KN + "\\ \\downarrow",
                  "M_{A} = 12.50\\ \\mathrm{kN \\cdot m}\\ \\mathrm{(clockwise)}",
                  "M_{A} = 0\\ \\mathrm{kN \\cdot m}",
                  "B_n = 3.00\\ " + KN + "\\ \\mathrm{(at\\ 45.0\u00b0\\ from\\ the\\ {+}x\\ axis)}",
                  "B_x = 2.00\\ " + KN + "\\ \\leftarrow",
                  "B_y = 4.00\\ " + KN + "\\ \\uparrow",
                  "A_x = 0\\ " + KN}));
    for (const Equation& e : s.equations) {
        EXPECT_EQ(e.role, "result");
        EXPECT_FALSE(e.number.has_value());
    }
    EXPECT_EQ(f.ctx.fig_no, 1);
    EXPECT_EQ(f.ctx.eq_no, 0);

    UnitsGuard us("US");
    Fixture g(ss_beam(), ss_cls(),
              make_result("classical_equilibrium", {{1, "Ry", 44.48222, std::nullopt}}));
    EXPECT_EQ(solution::builder::summary_step(g.ctx).equations.at(0).latex,
              "A_y = 10.00\\ \\mathrm{kip}\\ \\uparrow");
}

// ---------------------------------------------------------------------------
// Whole documents of other types

TEST(BuilderDocument, TrussGetsMemberBehaviourAsStepTwo) {
    // 3-4-5 truss: A (0, 0) pin, B (8, 0) roller, C (4, 3), 10 kN down at C.
    // By hand: A_x = 0, A_y = B_y = 5 kN.
    const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                                    {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"),
                                     ms::Member(3, 2, 3, "truss")},
                                    {{1, "pin"}, {2, "roller", 90.0}},
                                    {ms::NodalLoad(1, 3, 0.0, -10.0)});
    const et::Classification cls = make_cls("truss", "Simple Truss", det(3, 3, 3, 0, 0));
    const AnalysisResult result =
        make_result("method_of_joints", {{1, "Rx", 0.0, std::nullopt},
                                         {1, "Ry", 5.0, std::nullopt},
                                         {2, "Rn", 5.0, 90.0}});
    const SolutionDocument doc = solution::builder::build(model, cls, result, "instructor");
    EXPECT_EQ(doc.title, "Simple Truss " + EM + " Method of Joints");
    std::vector<std::string> keys;
    for (const Section& s : doc.sections) keys.push_back(s.key);
    // The method's record is empty: its joint sections have nothing to show.
    EXPECT_EQ(keys, (std::vector<std::string>{"classification", "truss_behaviour", "fbd",
                                              "reactions", "zero_force", "joints", "tc",
                                              "member_force", "deformed",
                                              "verification"}));
    EXPECT_EQ(doc.sections[1].heading, "STEP 2 " + EM + " Ideal Truss Member Behaviour");
    EXPECT_EQ(doc.sections[2].heading, "STEP 3 " + EM + " Free-Body Diagram");
    EXPECT_EQ(doc.sections[3].heading, "STEP 4 " + EM + " Support Reactions");
    EXPECT_EQ(doc.sections[9].heading, "STEP 10 " + EM + " Verification");
    // A truss has no moment unknowns.
    EXPECT_EQ(doc.sections[3].steps[0].equations[0].latex, "\\mathrm{Unknowns:}\\ A_x, A_y, B_y");
    EXPECT_TRUE(doc.completeness.at("reactions"));
    EXPECT_TRUE(doc.completeness.at("member_axial_forces"));
    EXPECT_TRUE(doc.completeness.at("no_sfd"));
}

TEST(BuilderDocument, MethodWithoutSectionsAndCable) {
    const ms::StructuralModel model = ss_beam();
    const et::Classification cls = ss_cls();
    AnalysisResult result = ss_result();
    // Every method's derivation reads its record: a record without the keys
    // it reads fails the build with the lookup error.
    for (const char* code : {"moment_distribution", "portal_method", "cantilever_method"}) {
        result.primary_method = code;
        EXPECT_THROW(solution::builder::build(model, cls, result), core::KeyError) << code;
    }

    result.primary_method = "no_such_method";
    EXPECT_THROW(solution::builder::build(model, cls, result), core::KeyError);

    const et::Classification cable = make_cls("cable", "Cable", det(4, 1, 2, 0, 0));
    result.primary_method = "cable_analysis";
    // A cable goes to its own document, which reads the cable record: a
    // result without one is a lookup error there.
    EXPECT_THROW((void)solution::builder::build(model, cable, result), core::KeyError);
}

// ---------------------------------------------------------------------------
// Deflection sections, truss member behaviour and the sign-note threshold

solver::deflection::Record failed_deflection(std::string method, std::string message) {
    return solver::deflection::Record::refusal(std::move(method), std::move(message));
}


// Simply supported beam AB, 6 m, 12 kN down at midspan: by hand
// A_y = B_y = 6 kN, A_x = 0.
ms::StructuralModel beam() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {{1, 1, 2}},
                               {{1, "pin"}, {2, "roller", 90.0}}, {},
                               {ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, 0.0, -1.0, 12.0)});
}

AnalysisResult beam_result() {
    AnalysisResult r = make_result("classical_equilibrium", {{1, "Rx", 0.0, std::nullopt},
                                                             {1, "Ry", 6.0, std::nullopt},
                                                             {2, "Rn", 6.0, 90.0}});
    post::member_fields::EndForceMap ends;
    ends.insert_or_assign("N_i", 0.0);
    ends.insert_or_assign("V_i", 6.0);
    ends.insert_or_assign("M_i", 0.0);
    r.fields.insert_or_assign(
        1, post::member_fields::build_fields(solver::loads::local_loads(beam(), 1), ends));
    return r;
}

// 3-4-5 truss, 10 kN down at the apex: A_x = 0, A_y = B_y = 5 kN.
ms::StructuralModel truss() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                               {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"),
                                ms::Member(3, 2, 3, "truss")},
                               {{1, "pin"}, {2, "roller", 90.0}},
                               {ms::NodalLoad(1, 3, 0.0, -10.0)});
}

AnalysisResult truss_result() {
    return make_result("method_of_joints", {{1, "Rx", 0.0, std::nullopt},
                                          {1, "Ry", 5.0, std::nullopt},
                                          {2, "Rn", 5.0, 90.0}});
}

// ---------------------------------------------------------------------------
// Deflection sections

TEST(DeflectionSections, NoRecordGivesNoSectionAndNoGate) {
    Fixture f(beam(), make_cls("beam", "Simply Supported Beam", {3, 1, 2, 0, 0, 0, 0, ""}),
              beam_result());
    EXPECT_TRUE(solution::deflection_sections::sections(f.ctx, 5).empty());
    EXPECT_FALSE(f.ctx.gates.contains("deflection"));
    EXPECT_FALSE(f.ctx.gates.contains("joint_deflection"));
}

TEST(DeflectionSections, FailedMethodExplainsWhyAndSetsTheGateOfItsType) {
    struct Case {
        bool is_truss;
        const char* gate;
        const char* other_gate;
    };
    for (const Case& c : {Case{false, "deflection", "joint_deflection"},
                          Case{true, "joint_deflection", "deflection"}}) {
        AnalysisResult r = c.is_truss ? truss_result() : beam_result();
        r.deflection = failed_deflection("unit_load", "Member AB has no EI.");
        Fixture f(c.is_truss ? truss() : beam(),
                  c.is_truss ? make_cls("truss", "Simple Truss", {3, 3, 3, 0, 0, 0, 0, ""})
                             : make_cls("beam", "Simply Supported Beam",
                                              {3, 1, 2, 0, 0, 0, 0, ""}),
                  r);
        const auto list = solution::deflection_sections::sections(f.ctx, 7);
        ASSERT_EQ(list.size(), 1u) << c.gate;
        EXPECT_EQ(list[0].key, "deflection");
        EXPECT_EQ(list[0].heading, "STEP 7 " + EM + " Deflection");
        ASSERT_EQ(list[0].steps.size(), 1u);
        EXPECT_EQ(list[0].steps[0].title, "Deflection");
        EXPECT_EQ(list[0].steps[0].explanation, "Member AB has no EI.");
        EXPECT_TRUE(f.ctx.gates.at(c.gate)) << c.gate;
        EXPECT_FALSE(f.ctx.gates.contains(c.other_gate)) << c.gate;
        EXPECT_EQ(f.ctx.eq_no, 0);
        EXPECT_EQ(f.ctx.fig_no, 0);
    }
}

TEST(DeflectionSections, FailedMethodStandsBeforeTheDeformedShapeInTheDocument) {
    const ms::StructuralModel model = beam();
    const et::Classification cls =
        make_cls("beam", "Simply Supported Beam", {3, 1, 2, 0, 0, 0, 0, ""});
    AnalysisResult r = beam_result();
    r.deflection = failed_deflection("unit_load", "No deflection for this beam.");
    const SolutionDocument doc = solution::builder::build(model, cls, r);
    std::vector<std::string> headings;
    for (const Section& s : doc.sections) headings.push_back(s.heading);
    EXPECT_EQ(headings, (std::vector<std::string>{"STEP 1 " + EM + " Structural Classification",
                                                  "STEP 2 " + EM + " Free-Body Diagram",
                                                  "STEP 3 " + EM + " Support Reactions",
                                                  "STEP 4 " + EM + " Internal Forces by Section Equilibrium",
                                                  "STEP 5 " + EM + " Shear-Force Diagram",
                                                  "STEP 6 " + EM + " Bending-Moment Diagram",
                                                  "STEP 7 " + EM + " Deflection",
                                                  "STEP 8 " + EM + " Deformed Shape",
                                                  "STEP 9 " + EM + " Verification"}));
    EXPECT_TRUE(doc.completeness.at("deflection"));
}

// ---------------------------------------------------------------------------
// Truss member behaviour

TEST(TrussBehaviour, HeadingByLoadTransferAndTheShearDiagramGate) {
    {
        Fixture f(truss(), make_cls("truss", "Simple Truss", {3, 3, 3, 0, 0, 0, 0, ""}),
                  truss_result());
        const Section s = solution::post_sections::truss_behaviour(f.ctx);
        EXPECT_EQ(s.key, "truss_behaviour");
        EXPECT_EQ(s.heading, "STEP 2 " + EM + " Ideal Truss Member Behaviour");
        ASSERT_TRUE(f.ctx.gates.contains("sfd"));
        EXPECT_FALSE(f.ctx.gates.at("sfd"));
    }
    {
        AnalysisResult r = truss_result();
        r.record.as_map().insert_or_assign(
            "member_load_transfer",
            solver::truss_member_loads::to_value(solver::truss_member_loads::TransferInfo{}));
        Fixture f(truss(), make_cls("truss", "Simple Truss", {3, 3, 3, 0, 0, 0, 0, ""}), r);
        f.ctx.gates.insert_or_assign("sfd", true);  // set earlier: left as it is
        const Section s = solution::post_sections::truss_behaviour(f.ctx);
        EXPECT_EQ(s.heading, "STEP 2 " + EM + " Truss Members and Loads Between Joints");
        EXPECT_TRUE(f.ctx.gates.at("sfd"));
    }
}

// ---------------------------------------------------------------------------
// Reactions: the negative-sign note is strict at -1e-9

TEST(ReactionsByEquilibrium, SignNoteThresholdIsStrict) {
    // Cantilever fixed at A (0, 0), free end B (2, 0), a horizontal force fx
    // at B only: by hand A_x = -fx, A_y = 0, M_A = 0.
    struct Case {
        double fx;
        bool note;
    };
    for (const Case& c : {Case{1e-9, false}, Case{1.1e-9, true}, Case{-5.0, false}}) {
        const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 2.0, 0.0}}, {{1, 1, 2}},
                                        {{1, "fixed"}}, {ms::NodalLoad(1, 2, c.fx, 0.0)});
        Fixture f(model, make_cls("beam", "Cantilever", {3, 1, 2, 0, 0, 0, 0, ""}),
                  make_result("classical_equilibrium", {{1, "Rx", -c.fx, std::nullopt},
                                                      {1, "Ry", 0.0, std::nullopt},
                                                      {1, "Mz", 0.0, std::nullopt}}));
        const Section s = solution::builder::reactions_by_equilibrium(f.ctx, 3);
        const auto& horizontal = s.steps.at(3);
        ASSERT_EQ(horizontal.title, "Sum of horizontal forces");
        EXPECT_EQ(horizontal.note.has_value(), c.note) << c.fx;
        for (std::size_t k = 1; k < 3; ++k) EXPECT_FALSE(s.steps[k].note.has_value()) << c.fx;
    }
}

}  // namespace
