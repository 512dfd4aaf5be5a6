// Practice questions of textbook structures, from the real classification,
// analysis and worked solution, against the values worked by hand.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/labels.hpp"
#include "solution/practice.hpp"
#include "solver/methods/entry.hpp"
#include "support/structures.hpp"

namespace {

namespace practice = solution::practice;
using practice::Question;

struct Solved {
    model::structure::StructuralModel model;
    engine::types::ClassificationPtr cls;
    solver::result::AnalysisResult result;
    solution::labels::Labels labels;
    solution::schema::SolutionDocument doc;
    std::vector<Question> questions;
};

Solved solve(model::structure::StructuralModel m,
             const std::optional<std::string>& deflection = std::nullopt,
             const char* method = "direct_stiffness") {
    Solved s{std::move(m), nullptr, {}, {}, {}, {}};
    s.cls = engine::classify(s.model);
    s.result = solver::methods::run(s.model, *s.cls, method, deflection);
    EXPECT_TRUE(s.result.ok) << s.result.message;
    s.labels = solution::labels::make_labels(s.model);
    s.doc = solution::builder::build(s.model, *s.cls, s.result, "student");
    s.questions = practice::generate(&s.model, s.cls.get(), s.result, s.labels, &s.doc);
    return s;
}

const Question* find(const std::vector<Question>& qs, const std::string& key) {
    for (const Question& q : qs) {
        if (q.key == key) return &q;
    }
    return nullptr;
}

const Question& get(const std::vector<Question>& qs, const std::string& key) {
    const Question* q = find(qs, key);
    if (q == nullptr) throw std::runtime_error("no question " + key);
    return *q;
}

double number(const Question& q) { return std::get<double>(q.expected); }

bool has_prefix(const std::vector<Question>& qs, const std::string& prefix) {
    for (const Question& q : qs) {
        if (q.key.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Simply supported 6 m beam, pin A, roller B, 10 kN down at 3 m.
// By hand: A_y = B_y = 5 kN up; V = +5 left of the load, −5 right of it;
// M = 5x up to 15 kN·m at 3 m; EI = 200e6 · 1e-4 = 20000 kN·m², central
// deflection PL³/48EI = 10·216/960000 = 0.00225 m down.
model::structure::StructuralModel simply_supported() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {},
                           {test_support::point_load(1, 1, 3.0, 10.0)});
}

// Propped cantilever 8 m, fixed A, roller B, 10 kN/m down.  By hand:
// B_y = 3wL/8 = 30, A_y = 50 kN up, M_A = wL²/8 = 80 kN·m counterclockwise;
// V = 50 − 10x (zero at 5 m), M = −80 + 50x − 5x²: M(4) = 40, M(5) = 45,
// M(0) = −80.
model::structure::StructuralModel propped_cantilever() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 8, 0)}, {test_support::beam_member(1, 1, 2)},
                           {Support(1, "fixed"), Support(2, "roller")}, {},
                           {test_support::udl(1, 1, 8.0, 10.0)});
}

TEST(PracticeTextbook, SimplySupportedBeam) {
    const Solved s = solve(simply_supported(), "double_integration");
    const auto& qs = s.questions;

    const Question& ay = get(qs, "reaction:A:Ry");
    EXPECT_NEAR(number(ay), 5.0, 1e-9);
    EXPECT_EQ(ay.direction, "up");
    EXPECT_EQ(practice::display_answer(ay), "5 kN; up");
    EXPECT_TRUE(practice::check(ay, "5", "SI", "\u2191").correct);
    // 5 kN = 1.12406 kip.
    EXPECT_TRUE(practice::check(ay, "1.124", "US", "up").correct);
    EXPECT_EQ(practice::check(ay, "5", "SI", "down").message, "Check the direction");
    const Question* by = find(qs, "reaction:B:Ry");
    if (by == nullptr) by = find(qs, "reaction:B:Rn");
    ASSERT_NE(by, nullptr);
    EXPECT_NEAR(number(*by), 5.0, 1e-9);
    EXPECT_EQ(by->direction, "up");

    EXPECT_EQ(get(qs, "classification:stability").expected,
              practice::Expected(std::string("Stable")));
    EXPECT_TRUE(practice::check(get(qs, "classification:stability"), " stable ").correct);
    EXPECT_EQ(get(qs, "classification:degree").expected, practice::Expected(0.0));

    // Sample x: breaks 0, 3, 6 of equal widths → the later, 4.5 m.
    const Question& v = get(qs, "shear:AB:4.5");
    EXPECT_NEAR(number(v), -5.0, 1e-9);
    EXPECT_TRUE(practice::check(v, "-5").correct);
    EXPECT_EQ(practice::check(v, "5").message, "Off by about 200 %");
    EXPECT_EQ(practice::prompt_text(v, "US"),
              "For member AB, what is the signed shear at x = 14.76 ft from the i-end? Positive "
              "is up on the left face.");
    const Question& m = get(qs, "moment:AB:4.5");
    EXPECT_NEAR(number(m), 7.5, 1e-9);  // 5 · 1.5

    const Question& top = get(qs, "moment-max:AB:positive");
    EXPECT_NEAR(number(top), 15.0, 1e-9);
    EXPECT_NEAR(top.meta.get("x").as_number(), 3.0, 1e-9);
    EXPECT_FALSE(find(qs, "moment-max:AB:negative"));
    // The shear jumps through zero under the load: no zero-shear question.
    EXPECT_FALSE(has_prefix(qs, "zero-shear:"));
    // Degree 0: no end moments.
    EXPECT_FALSE(has_prefix(qs, "end-moment:"));

    // The document has its bending-moment figure: the diagram question; and
    // the double-integration record gives the deflection question.
    const Question& diagram = get(qs, "diagram:bmd");
    EXPECT_EQ(diagram.meta.get("choice_scenes").size(), 3u);
    const std::string letter = std::get<std::string>(diagram.expected);
    EXPECT_TRUE(practice::check(diagram, letter).correct);
    // The order follows from the diagram's ordinates alone: pinned.
    EXPECT_EQ(letter, "C");
    const Question& defl = get(qs, "deflection:requested");
    EXPECT_NEAR(number(defl), 0.00225, 1e-9);
    EXPECT_EQ(defl.direction, "down");
    EXPECT_NEAR(defl.meta.get("x").as_number(), 3.0, 1e-9);
    EXPECT_TRUE(practice::check(defl, "2.25", "SI", "down").correct);
    EXPECT_TRUE(practice::check(defl, "0.0886", "US", "down").correct);  // 2.25 / 25.4
    EXPECT_EQ(qs.back().key, "deflection:requested");

    // Keys are the same every time the same solution is generated.
    EXPECT_EQ(practice::generate(&s.model, s.cls.get(), s.result, s.labels, &s.doc), qs);

    // Every question is answered right by its own revealed value.
    for (const Question& q : qs) {
        if (q.kind == "choice" || q.kind == "multi") continue;
        for (const char* system : {"SI", "US"}) {
            const std::string shown = practice::display_answer(q, system);
            const std::string value = shown.substr(0, shown.find(' '));
            EXPECT_TRUE(practice::check(q, value, system, q.direction).correct)
                << q.key << " " << system << " " << shown;
        }
    }
}

TEST(PracticeTextbook, ReactionHintsAreTheEquationsThatGiveThatReaction) {
    // Each reaction's hint is the moment or force equation that the worked
    // solution solves for it, never the first equation of the section:
    // B_y(6) − 10(3) = 0 gives B_y = 5 and −A_y(6) + 10(3) = 0 gives A_y = 5.
    const Solved s = solve(simply_supported(), std::nullopt, "classical_equilibrium");
    const auto& qs = s.questions;
    EXPECT_EQ(get(qs, "reaction:A:Ry").hint_latex, "-A_y(6.00) + 10.00(3.00) = 0");
    const Question* by = find(qs, "reaction:B:Ry");
    if (by == nullptr) by = find(qs, "reaction:B:Rn");
    ASSERT_NE(by, nullptr);
    EXPECT_EQ(by->hint_latex, "B_y(6.00) - 10.00(3.00) = 0");
    EXPECT_EQ(get(qs, "reaction:A:Rx").hint_latex, "A_x = 0");
}

TEST(PracticeTextbook, ProppedCantilever) {
    const Solved s = solve(propped_cantilever());
    const auto& qs = s.questions;

    EXPECT_EQ(get(qs, "classification:degree").expected, practice::Expected(1.0));
    EXPECT_NEAR(number(get(qs, "reaction:A:Ry")), 50.0, 1e-9);
    const Question& ma = get(qs, "reaction:A:Mz");
    EXPECT_NEAR(number(ma), 80.0, 1e-9);
    EXPECT_EQ(ma.direction, "counterclockwise");

    EXPECT_NEAR(number(get(qs, "shear:AB:4")), 10.0, 1e-9);
    EXPECT_NEAR(number(get(qs, "moment:AB:4")), 40.0, 1e-9);
    const Question& top = get(qs, "moment-max:AB:positive");
    EXPECT_NEAR(number(top), 45.0, 1e-9);
    EXPECT_NEAR(top.meta.get("x").as_number(), 5.0, 1e-9);
    const Question& bottom = get(qs, "moment-max:AB:negative");
    EXPECT_NEAR(number(bottom), -80.0, 1e-9);
    EXPECT_TRUE(practice::check(bottom, "-80").correct);
    const Question& zero = get(qs, "zero-shear:AB:0");
    EXPECT_NEAR(number(zero), 5.0, 1e-9);
    // 5 m = 16.40 ft.
    EXPECT_TRUE(practice::check(zero, "16.40", "US").correct);

    const Question& mi = get(qs, "end-moment:AB:i");
    EXPECT_NEAR(number(mi), 80.0, 1e-9);
    EXPECT_EQ(mi.direction, "counterclockwise");
    const practice::Verdict right = practice::check(mi, "80", "SI", "counterclockwise");
    EXPECT_TRUE(right.correct);
    EXPECT_EQ(right.message, "Correct");
    EXPECT_TRUE(practice::check(mi, "59.0", "US", "ccw").correct);  // 80 / 1.35582 = 59.005 kip·ft
    const Question& mj = get(qs, "end-moment:AB:j");
    EXPECT_LE(number(mj), 0.01);
    EXPECT_EQ(mj.direction, "0");
    EXPECT_TRUE(practice::check(mj, "0", "SI", "zero").correct);

    ASSERT_TRUE(find(qs, "diagram:bmd"));
    EXPECT_EQ(get(qs, "diagram:bmd").expected, practice::Expected(std::string("A")));
    EXPECT_FALSE(find(qs, "deflection:requested"));  // no deflection method asked
}

// Pratt truss of six 4 m panels (see test_support::pratt_truss): by hand
// L2L3 = 106.67 T, U2U3 = 120 C, and L3U3 the one zero-force member.
TEST(PracticeTextbook, PrattTruss) {
    const Solved s = solve(test_support::pratt_truss(), std::nullopt, "method_of_joints");
    const auto& qs = s.questions;
    const Question& l2l3 = get(qs, "axial:" + s.labels.m(3));
    EXPECT_EQ(l2l3.direction, "T");
    EXPECT_EQ(practice::display_answer(l2l3), "106.667 kN; T");
    EXPECT_TRUE(practice::check(l2l3, "106.67", "SI", "tension").correct);
    const Question& u2u3 = get(qs, "axial:" + s.labels.m(8));
    EXPECT_EQ(u2u3.direction, "C");
    EXPECT_NEAR(number(u2u3), 120.0, 1e-6);
    EXPECT_EQ(practice::check(u2u3, "120", "SI", "T").message, "Check the direction");

    const Question& zero = get(qs, "axial:zero-members");
    EXPECT_EQ(zero.expected, practice::Expected(std::vector<std::string>{s.labels.m(15)}));
    EXPECT_EQ(zero.choices.size(), 21u);
    EXPECT_TRUE(practice::check(zero, " " + s.labels.m(15) + " ").correct);
    EXPECT_FALSE(has_prefix(qs, "shear:"));
    EXPECT_FALSE(find(qs, "diagram:bmd"));
}

// A king-post roof truss: A (0, 0) pin, B (8, 0) roller, apex C (4, 3), D
// (4, 0) under it; 10 kN down at C.  CD carries nothing (D: AD and DB on
// one line), so joint A has AD and AC: 0.600 F_AC + 5 = 0 gives
// AC = −8.33 and F_AD + 0.800 F_AC = 0 then AD = 6.67.  A member's hint is
// the joint's equations that give it, not a bare "ΣFx = 0".
TEST(PracticeTextbook, MemberForceHintsAreTheEquationsThatGiveTheForce) {
    using namespace model::structure;
    const StructuralModel roof({Node(1, 0, 0), Node(2, 8, 0), Node(3, 4, 3), Node(4, 4, 0)},
                               {Member(1, 1, 4, "truss"), Member(2, 4, 2, "truss"),
                                Member(3, 1, 3, "truss"), Member(4, 3, 2, "truss"),
                                Member(5, 3, 4, "truss")},
                               {Support(1, "pin"), Support(2, "roller")},
                               {NodalLoad(1, 3, 0.0, -10.0)});
    const Solved s = solve(roof, std::nullopt, "method_of_joints");
    const std::string AD = "F_{" + s.labels.m(1) + "}";
    const std::string AC = "F_{" + s.labels.m(3) + "}";
    const Question& ac = get(s.questions, "axial:" + s.labels.m(3));
    EXPECT_EQ(ac.section_key, "joints");
    EXPECT_EQ(ac.hint_latex, "\\mathrm{Joint\\ A:}\\ " + AD + " + 0.800" + AC + " = 0,\\quad 0.600" + AC +
                                 " + 5.00 = 0");
    EXPECT_NEAR(number(ac), 25.0 / 3.0, 1e-9);

    // By sections: the moment equation of the cut member (the Pratt truss's
    // L2L3 about U2, worked in the truss-section tests).
    const Solved p = solve(test_support::pratt_truss(), std::nullopt, "method_of_sections");
    const Question& l2l3 = get(p.questions, "axial:" + p.labels.m(3));
    EXPECT_EQ(l2l3.section_key, "sections");
    EXPECT_EQ(l2l3.hint_latex, "-50.00(8.00) + 20.00(4.00) + F_{" + p.labels.m(3) + "}(3.00) = 0");
}

}  // namespace
