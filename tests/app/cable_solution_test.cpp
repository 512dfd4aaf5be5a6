// End to end through the analysis commands: the complete worked solution of
// a cable, held against hand results.  Parabolic cable, span 80 m, sag 5 m at
// mid-span, 10 kN per horizontal metre: M⁰ = wL²/8 = 8000, H = M⁰/f = 1600,
// V = wL/2 = 400, T_max = √(1600² + 400²) = 1649.24 at the supports.
// Catenary of span 80 m, sag 8 m, 0.5 kN per metre of cable:
// c(cosh(40/c) − 1) = 8 with c = H/w gives H = 50.65 kN.
#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "core/errors.hpp"
#include "solution/cable_sections.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solver/methods/cable.hpp"
#include "support/si_units.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ac = app::commands;
namespace mc = solver::methods::cable;
namespace cs = solution::cable_sections;
using model::structure::StructuralModel;
using solution::numbers::q;
using solution::schema::Section;
using solution::schema::SolutionDocument;
using solution::schema::Step;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

const std::string EM = "\u2014";

// A cable of `segments` equal segments over `span` between pins at its end
// joints (the far end `rise` higher), drawn on a parabola 5 m below the
// chord.  The supports are lettered first: A and B.
StructuralModel cable(const std::string& kind, double sag, double w, double sag_x = 40.0,
                      double rise = 0.0, std::vector<model::structure::NodalLoad> loads = {},
                      int segments = 4, double span = 80.0, std::string title = "") {
    using namespace model::structure;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<int> chain;
    for (int k = 0; k <= segments; ++k) {
        const double x = span * k / segments;
        nodes.emplace_back(k + 1, x, rise * x / span - 20.0 * x * (span - x) / (span * span));
        chain.push_back(k + 1);
        if (k > 0) members.emplace_back(k, k, k + 1);
    }
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(segments + 1, "pin")},
                           std::move(loads), {}, std::nullopt, DEFAULT_LOAD_CASE_NAME,
                           std::move(title), CableSpec(kind, chain, sag, sag_x, w));
}

struct Solved {
    solver::result::AnalysisResultPtr result;
    solution::schema::DocumentPtr doc;
};

Solved solve(const StructuralModel& m, std::string_view mode = "student") {
    Solved s;
    s.result = ac::run_analysis(m, "cable_analysis");
    EXPECT_TRUE(s.result->ok) << s.result->message;
    s.doc = ac::build_solution(m, *s.result, mode);
    return s;
}

using test_support::latex;
using test_support::titles;

TEST(CableSolution, ParabolicCableUnderAUniformLoad) {
    const StructuralModel m = cable("parabolic", 5.0, 10.0);
    const Solved s = solve(m);
    const SolutionDocument& doc = *s.doc;
    EXPECT_EQ(doc.title, "Parabolic Cable " + EM + " Cable Analysis");
    EXPECT_EQ(doc.structure_type, "cable");
    EXPECT_EQ(doc.cover.method, "Cable Analysis");
    EXPECT_EQ(doc.cover.structure, "Parabolic Cable");
    EXPECT_EQ(doc.problem.given,
              (std::vector<std::string>{"Cable type: parabolic cable", "Horizontal span L = 80.00 m",
                                        "Support B is 0 m above support A",
                                        "Sag f = 5.00 m below the chord, 40.00 m from A",
                                        "Uniform load w = 10.00 kN/m per horizontal metre"}));
    EXPECT_EQ(doc.problem.required.size(), 5u);
    ASSERT_TRUE(doc.problem.figure.has_value());
    EXPECT_EQ(doc.problem.figure->caption.rfind("Figure 1. ", 0), 0u);
    // The problem figure shows what the given lines state: the span of
    // 80 m dimensioned end to end, and the uniform load drawn over every
    // segment of the cable, named once by its intensity.
    namespace sk = solution::scene_keys;
    double x_from = 1e300, x_to = -1e300;
    for (const auto& d : doc.problem.figure->scene.get(sk::DIMENSIONS).as_list())
        if (d.get(sk::AXIS).as_text() == "x") {
            x_from = std::min(x_from, d.get(sk::FROM).as_number());
            x_to = std::max(x_to, d.get(sk::TO).as_number());
        }
    EXPECT_DOUBLE_EQ(x_from, 0.0);
    EXPECT_DOUBLE_EQ(x_to, 80.0);
    const auto uniform_load = [](const solution::schema::FigureScene& scene) {
        std::set<std::string> members;
        int named = 0;
        for (const auto& ld : scene.get(sk::LOADS).as_list())
            if (ld.get(sk::TYPE).as_text() == "linear" && ld.get(sk::W1).as_number() == 10.0 &&
                ld.get(sk::W2).as_number() == 10.0 && ld.get(sk::DY).as_number() == -1.0) {
                members.insert(ld.get(sk::MEMBER).as_text());
                if (const auto* label = ld.find(sk::LABEL)) named += label->as_text() == "w = 10.00 kN/m" ? 1 : 100;
            }
        return std::pair{members.size(), named};
    };
    // Over every segment, named once, as one load over the span.
    EXPECT_EQ(uniform_load(doc.problem.figure->scene), std::pair(m.members().size(), 1));

    std::vector<std::string> headings;
    for (const auto& sec : doc.sections) headings.push_back(sec.heading);
    EXPECT_EQ(headings, (std::vector<std::string>{
                            "STEP 1 " + EM + " Cable Model", "STEP 2 " + EM + " Horizontal Tension",
                            "STEP 3 " + EM + " Support Reactions",
                            "STEP 4 " + EM + " Tension Along the Cable",
                            "STEP 5 " + EM + " Cable Shape", "STEP 6 " + EM + " Verification"}));
    for (const auto& sec : doc.sections)
        for (const auto& st : sec.steps)
            for (const auto& e : st.equations) EXPECT_FALSE(e.number.has_value()) << e.latex;

    const Section& model_sec = doc.sections[0];
    EXPECT_EQ(model_sec.steps[0].figure->kind, "fbd");
    EXPECT_EQ(model_sec.steps[0].figure->caption,
              "Figure 2. Free-body diagram of the cable with the assumed reaction directions. A uniform load "
              "10.00 kN/m acts per horizontal metre.");

    const Section& tension = doc.sections[1];
    EXPECT_EQ(titles(tension), (std::vector<std::string>{"General Cable Theorem",
                                                         "Check with the parabola formula"}));
    EXPECT_EQ(latex(tension.steps[0]),
              (std::vector<std::string>{
                  "H \\cdot d(x) = M^{0}(x)",
                  "M^{0}(x_s) = " + q(8000.0, "moment") + "\\ \\mathrm{at}\\ x_s = " +
                      q(40.0, "length"),
                  "H = \\frac{M^{0}(x_s)}{f} = \\frac{8000.00}{5.00}"}));
    // H once, in the box.
    EXPECT_EQ(tension.steps[0].answer, "H = 1600.00\\ \\mathrm{kN}");
    EXPECT_EQ(latex(tension.steps[1]),
              (std::vector<std::string>{"H = \\frac{w L^{2}}{8 f}",
                                        "H = \\frac{10.00 \\cdot 80.00^{2}}{8 \\cdot 5.00}",
                                        "H = 1600.00\\ \\mathrm{kN}"}));

    EXPECT_EQ(latex(doc.sections[2].steps[0]),
              (std::vector<std::string>{
                  "V_{left} = V^{0}_{left} - H \\frac{h}{L}, \\quad V_{right} = V^{0}_{right} + H "
                  "\\frac{h}{L}",
                  "V_{left} = 400.00 - 0 = 400.00\\ \\mathrm{kN}",
                  "V_{right} = 400.00 + 0 = 400.00\\ \\mathrm{kN}",
                  "A_x = -1600.00\\ \\mathrm{kN}, \\quad A_y = 400.00\\ \\mathrm{kN}",
                  "B_x = 1600.00\\ \\mathrm{kN}, \\quad B_y = 400.00\\ \\mathrm{kN}"}));

    const Step& forces = doc.sections[3].steps[0];
    EXPECT_EQ(forces.equations[1].latex,
              "T_{A} = \\sqrt{1600.00^{2} + 400.00^{2}} = 1649.24\\ \\mathrm{kN}");
    EXPECT_EQ(forces.equations[3].latex,
              "T_{max} = 1649.24\\ \\mathrm{kN}\\ \\mathrm{at}\\ x = 0\\ \\mathrm{m}");
    EXPECT_NE(forces.explanation.find("The lowest point is 40.00 m from A, 5.00 m below A."),
              std::string::npos);
    // The tension figure stands beside the table of the tensions it prints.
    const Step& segments = doc.sections[3].steps.at(1);
    ASSERT_TRUE(segments.figure.has_value());
    EXPECT_EQ(segments.figure->kind, "member_force");
    EXPECT_EQ(segments.figure->caption.rfind("Figure 3. ", 0), 0u);
    EXPECT_TRUE(segments.figure->scene.get(solution::scene_keys::AXIAL_LABELS).as_bool());
    EXPECT_EQ(segments.figure->scene.get(solution::scene_keys::AXIAL).as_map().size(), 4u);
    {
        const auto& printed = segments.figure->scene.get(solution::scene_keys::AXIAL_TEXTS).as_map();
        const auto& segment_rows = segments.table->get("rows").as_list();
        ASSERT_EQ(segment_rows.size(), printed.size());
        // Both run from A to B; the table names each segment by its joints
        // in that order (the last "EB", the member's name being "BE").
        std::size_t k = 0;
        for (const auto& [member, text] : printed) {
            const core::Value::List& row = segment_rows.at(k++).as_list();
            EXPECT_EQ(text.as_text(), row.at(1).as_text() + " (T)") << member;
        }
        EXPECT_EQ(segment_rows.back().at(0).as_text(), "EB");
    }
    const auto& rows = forces.table->get("rows").as_list();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], core::Value(core::Value::List{"A", "0", "0", "1649.242"}));
    // The quarter point of the parabola lies 3.75 m below A.
    EXPECT_EQ(rows[1].at(2).as_text(), "\u22123.750");

    const Step& shape = doc.sections[4].steps[0];
    EXPECT_EQ(shape.figure->kind, "deflected");
    EXPECT_EQ(shape.figure->caption.rfind("Figure 4. ", 0), 0u);
    EXPECT_EQ(shape.explanation,
              "The drawn shape already matches the loads, so the two lines coincide.");

    const Section& verification = doc.sections[5];
    EXPECT_EQ(titles(verification), (std::vector<std::string>{"Horizontal forces", "Vertical forces",
                                                              "Moments about A", "Sag"}));
    for (const auto& st : verification.steps) {
        ASSERT_EQ(st.checks.size(), 1u);
        EXPECT_TRUE(st.checks[0].ok) << st.title;
        EXPECT_EQ(st.checks[0].statement, "\\checkmark\\ \\mathrm{Satisfied}");
    }
    EXPECT_EQ(verification.steps[0].equations[0].latex, "\\sum F_x = -1600.00 + 1600.00 = 0");

    EXPECT_EQ(doc.final_answers,
              (std::vector<std::string>{
                  "H = 1600.00\\ \\mathrm{kN}", "T_{max} = 1649.24\\ \\mathrm{kN}",
                  "A_x = -1600.00\\ \\mathrm{kN}", "A_y = 400.00\\ \\mathrm{kN}",
                  "B_x = 1600.00\\ \\mathrm{kN}", "B_y = 400.00\\ \\mathrm{kN}",
                  "\\mathrm{Cable\\ length} = 80.83\\ \\mathrm{m}"}));
    for (const auto& [gate, present] : doc.completeness) EXPECT_TRUE(present) << gate;
    EXPECT_TRUE(doc.completeness.contains("verification"));
    EXPECT_TRUE(doc.final_tables.empty());

    // The same document in every audience mode apart from the mode itself.
    SolutionDocument compact = *solve(m, "compact").doc;
    compact.mode = doc.mode;
    EXPECT_EQ(compact, doc);
}

TEST(CableSolution, ParabolaCheckOnlyForAUniformLoadWithTheSagAtMidSpan) {
    // 1 mm off mid-span: the general theorem alone.
    const Solved off = solve(cable("parabolic", 5.0, 10.0, 40.001));
    EXPECT_EQ(titles(off.doc->sections[1]), (std::vector<std::string>{"General Cable Theorem"}));
    // A point load besides the uniform load: no check either.
    const Solved loaded =
        solve(cable("parabolic", 5.0, 10.0, 40.0, 0.0, {model::structure::NodalLoad(1, 2, 0.0, -20.0)}));
    EXPECT_EQ(titles(loaded.doc->sections[1]), (std::vector<std::string>{"General Cable Theorem"}));
    EXPECT_EQ(loaded.doc->problem.given.back().rfind("Load ", 0), 0u);
}

TEST(CableSolution, CatenaryForms) {
    const Solved s = solve(cable("catenary", 8.0, 0.5));
    const SolutionDocument& doc = *s.doc;
    EXPECT_EQ(doc.title, "Catenary Cable " + EM + " Cable Analysis");
    const Section& tension = doc.sections[1];
    ASSERT_EQ(titles(tension), (std::vector<std::string>{"Catenary equations"}));
    const Step& st = tension.steps[0];
    ASSERT_EQ(st.equations.size(), 5u);
    EXPECT_EQ(st.equations[3].latex, "H = 50.65\\ \\mathrm{kN}");
    EXPECT_EQ(st.answer, "H = 50.65\\ \\mathrm{kN}");
    EXPECT_NE(st.explanation.find("With no other loads, the shape is the standard catenary."),
              std::string::npos);
    EXPECT_EQ(doc.sections[2].steps[0].equations[0].latex,
              "V_{left} = -H \\cdot y'(0), \\quad V_{right} = H \\cdot y'(L)");
    EXPECT_EQ(doc.final_answers[0], "H = 50.65\\ \\mathrm{kN}");
    for (const auto& [gate, present] : doc.completeness) EXPECT_TRUE(present) << gate;

    // With a point load as well: three equations, the first ending in + q(x).
    const Solved p = solve(cable("catenary", 8.0, 0.5, 40.0, 0.0,
                                 {model::structure::NodalLoad(1, 2, 0.0, -5.0)}));
    const Step& pst = p.doc->sections[1].steps[0];
    // H stands in the box only: no plain line of it just above.
    ASSERT_EQ(pst.equations.size(), 2u);
    EXPECT_EQ(pst.answer.value_or("").rfind("H = ", 0), 0u);
    const std::string first = pst.equations[0].latex;
    EXPECT_EQ(first.substr(first.size() - 7), " + q(x)");
    // A catenary without a uniform load takes the general theorem.
    const Solved g = solve(cable("catenary", 8.0, 0.0, 40.0, 0.0,
                                 {model::structure::NodalLoad(1, 3, 0.0, -10.0)}));
    EXPECT_EQ(g.doc->sections[1].steps[0].title, "General Cable Theorem");
}

// The far support 8 m below the near one: the chord term H·h/L = 1600 ×
// (−8)/80 = −160 kN, so by hand V_left = 400 + 160 = 560 kN and V_right =
// 400 − 160 = 240 kN, and about A: 80 × 240 − (−8) × 1600 − 10 × 80 × 40 =
// 19200 + 12800 − 32000 = 0.  A negative term is subtracted, not added with
// its sign ("400.00 - -160.00"); the joint table says which tension it
// gives at a joint where the tension jumps.
TEST(CableSolution, NegativeTermsReadWithOneSign) {
    const Solved s = solve(cable("parabolic", 5.0, 10.0, 40.0, -8.0));
    const SolutionDocument& doc = *s.doc;
    EXPECT_EQ(latex(doc.sections[2].steps[0])[1], "V_{left} = 400.00 - 1600.00 \\cdot \\frac{-8.00}{80.00} = 400.00 + 160.00 = 560.00\\ \\mathrm{kN}");
    EXPECT_EQ(latex(doc.sections[2].steps[0])[2], "V_{right} = 400.00 + 1600.00 \\cdot \\frac{-8.00}{80.00} = 400.00 - 160.00 = 240.00\\ \\mathrm{kN}");
    const Section& verification = doc.sections[5];
    EXPECT_EQ(verification.steps[1].equations[0].latex, "\\sum F_y = 560.00 + 240.00 - 800.00 = 0");
    EXPECT_EQ(verification.steps[2].equations[0].latex, "\\sum M_{A} = 19200.00 + 12800.00 - 32000.00 = 0");
    for (const auto& sec : doc.sections)
        for (const auto& st : sec.steps)
            for (const auto& e : st.equations) {
                EXPECT_EQ(e.latex.find("- -"), std::string::npos) << e.latex;
                EXPECT_EQ(e.latex.find("+ -"), std::string::npos) << e.latex;
            }
    // Under the uniform load alone the tension is continuous: the table
    // gives one value a joint and says nothing of two.
    EXPECT_EQ(doc.sections[3].steps[0].table->get("caption").as_text(),
              "Position (from the left support) and tension at each joint.");
    // A point load makes it jump at its joint: the table gives the larger.
    const Solved p = solve(cable("parabolic", 5.0, 10.0, 40.0, -8.0, {model::structure::NodalLoad(1, 2, 0.0, -20.0)}));
    const std::string caption = p.doc->sections[3].steps[0].table->get("caption").as_text();
    EXPECT_NE(caption.find("T is the larger of its values either side"), std::string::npos) << caption;
}

TEST(CableSolution, TitlesRiseLabelsAndSolvedModel) {
    // A given title is kept; B lower than A reads "below".
    const Solved s = solve(cable("parabolic", 5.0, 10.0, 40.0, -4.0, {}, 13, 78.0, "Footbridge"));
    EXPECT_EQ(s.doc->title, "Footbridge");
    EXPECT_EQ(s.doc->problem.given[2], "Support B is 4.00 m below support A");
    // 13 segments: tensions drawn by colour only.
    EXPECT_FALSE(
        s.doc->sections[3].steps[1].figure->scene.get(solution::scene_keys::AXIAL_LABELS).as_bool());

    // The solved model moves cable joints to the loaded shape and nothing else.
    const StructuralModel m = cable("parabolic", 5.0, 10.0);
    const auto r = ac::run_analysis(m, "cable_analysis");
    mc::CableRecord rec = mc::CableRecord::from_value(r->record);
    rec.rows[1].y = -4.0;  // as if the loads reshaped the cable
    const auto solved = cs::solved_model(m, rec);
    EXPECT_EQ(solved->nodes().size(), m.nodes().size());
    EXPECT_DOUBLE_EQ(solved->node(2).x(), m.node(2).x());
    EXPECT_DOUBLE_EQ(solved->node(2).y(), m.node(1).y() - 4.0);
    EXPECT_EQ(solved->members(), m.members());
    EXPECT_DOUBLE_EQ(m.node(2).y(), -3.75);  // the input is untouched
}

TEST(CableSolution, UsUnitsReadKipAndFeetThroughout) {
    // The parabolic cable in US units, by hand: M⁰ = 8000 kN·m = 5900.4972
    // kip·ft (1 kip·ft = 1.35581795 kN·m), f = 5 m = 16.4042 ft, H = 1600
    // kN = 359.69 kip (5900.50 / 16.4042 = 359.69); w = 10 kN/m = 0.685218
    // kip/ft over L = 262.467 ft; V = 400 kN = 89.92 kip.  Every number of
    // the working is in kip and ft, so each line gives its printed result
    // (before, 8000.00/5.00 stood beside 359.69 kip), and the table too.
    const test_support::UnitsGuard us("US");
    const Solved s = solve(cable("parabolic", 5.0, 10.0));
    const SolutionDocument& doc = *s.doc;
    EXPECT_EQ(doc.problem.given.at(4), "Uniform load w = 0.69 kip/ft per horizontal foot");
    std::vector<std::string> lines;
    for (const auto& sec : doc.sections)
        for (const auto& st : sec.steps)
            for (const auto& e : st.equations) lines.push_back(e.latex);
    const auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    // Each line's numbers with one count of decimals, the fewest that give
    // its printed result: 5900.4972 / 16.4042 = 359.694 and
    // 0.6852 · 262.4672² / (8 · 16.4042) = 359.685, both 359.69.
    EXPECT_TRUE(has("H = \\frac{M^{0}(x_s)}{f} = \\frac{5900.4972}{16.4042}"));
    EXPECT_TRUE(has("H = \\frac{0.6852 \\cdot 262.4672^{2}}{8 \\cdot 16.4042}"));
    EXPECT_TRUE(has("H = 359.69\\ \\mathrm{kip}"));
    EXPECT_TRUE(has("V_{left} = 89.92 - 0 = 89.92\\ \\mathrm{kip}"));
    EXPECT_NEAR(5900.4972 / 16.4042, 359.69, 0.005);
    EXPECT_NEAR(0.6852 * 262.4672 * 262.4672 / (8 * 16.4042), 359.69, 0.005);
    const core::Value& table = *doc.section("forces")->steps.at(0).table;
    EXPECT_EQ(table.get("columns"), core::Value(core::Value::List{"Joint", "x (ft)", "y (ft)", "T (kip)"}));
    EXPECT_EQ(test_support::si_units_in_document(doc), std::vector<std::string>{});
}

}  // namespace

namespace {

// Span 36 m, B 4 m below A; 8, 14, 20 and 10 kN at x = 6, 14, 22, 30 m; sag
// 5 m below the chord at x = 14.  By hand: V⁰_A = 52 − 984/36 = 24.667,
// V⁰_B = 27.333, M⁰(14) = 24.667·14 − 8·8 = 281.33, H = 281.33/5 = 56.267;
// H·h/L = 56.267·(−4)/36 = −6.252, so V_A = 24.667 + 6.252 = 30.919 and
// V_B = 27.333 − 6.252 = 21.081; T_A = √(56.267² + 30.919²) = 64.20,
// T_B = √(56.267² + 21.081²) = 60.09.
StructuralModel four_point_cable() {
    return test_support::funicular_cable({0, 6, 14, 22, 30, 36}, {8, 14, 20, 10}, -4.0, 5.0, 14.0);
}

// A cable carrying point loads alone hangs straight between them, a
// polygon and no parabola: it is named by its loads wherever the document
// names its type (title, cover, the given type line).  With the uniform
// load as well it is a parabola between the loads again.
TEST(CableSolution, APointLoadedCableIsNotCalledAParabola) {
    struct Case {
        const char* what;
        StructuralModel model;
        std::string type;
    };
    const Case cases[] = {
        {"point loads on a parabolic cable", four_point_cable(), "Cable under Point Loads"},
        {"point loads on a catenary", cable("catenary", 5.0, 0.0, 40.0, 0.0, {model::structure::NodalLoad(1, 3, 0.0, -20.0)}), "Cable under Point Loads"},
        {"point loads and the uniform load", cable("parabolic", 5.0, 10.0, 40.0, 0.0, {model::structure::NodalLoad(1, 3, 0.0, -20.0)}), "Parabolic Cable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Solved s = solve(c.model);
        EXPECT_EQ(s.doc->title, c.type + " " + EM + " Cable Analysis");
        EXPECT_EQ(s.doc->cover.structure, c.type);
        std::string lower = c.type;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(s.doc->problem.given.at(0), "Cable type: " + lower);
    }
}

// H stated once (in the box); both support tensions written with one count
// of decimals; V written with H, h and L so the sign h brings shows.
TEST(CableSolution, PointLoadedCableWritesEachLineOnceAndAlike) {
    const Solved s = solve(four_point_cable());
    const SolutionDocument& doc = *s.doc;
    const Step& theorem = doc.sections[1].steps[0];
    EXPECT_EQ(theorem.answer, "H = 56.27\\ \\mathrm{kN}");
    for (const std::string& line : latex(theorem)) EXPECT_NE(line, "H = 56.27\\ \\mathrm{kN}");
    const std::vector<std::string> reactions = latex(doc.sections[2].steps[0]);
    EXPECT_EQ(reactions[1],
              "V_{left} = 24.67 - 56.27 \\cdot \\frac{-4.00}{36.00} = 24.67 + 6.25 = 30.92\\ \\mathrm{kN}");
    EXPECT_EQ(reactions[2],
              "V_{right} = 27.33 + 56.27 \\cdot \\frac{-4.00}{36.00} = 27.33 - 6.25 = 21.08\\ \\mathrm{kN}");
    const std::vector<std::string> tension = latex(doc.sections[3].steps[0]);
    EXPECT_EQ(tension[1], "T_{A} = \\sqrt{56.267^{2} + 30.919^{2}} = 64.20\\ \\mathrm{kN}");
    EXPECT_EQ(tension[2], "T_{B} = \\sqrt{56.267^{2} + 21.081^{2}} = 60.09\\ \\mathrm{kN}");
}

}  // namespace
