// Practice questions: records, answer checking, prompt and answer texts,
// anchors into the worked solution, the diagram choice, the deflection
// question and generation from hand-made results.
#include "solution/practice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/numtext.hpp"
#include "post/member_fields.hpp"
#include "post/polynomial.hpp"
#include "solution/labels.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"
#include "support/structures.hpp"

namespace {

namespace practice = solution::practice;
namespace pd = solution::practice::detail;
using core::Value;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using practice::Question;
using practice::Verdict;
using solution::schema::Equation;
using solution::schema::Figure;
using solution::schema::FigureScene;
using solution::schema::Section;
using solution::schema::SolutionDocument;
using solution::schema::Step;
using solver::result::AnalysisResult;

Question numeric(double expected, std::optional<std::string> quantity,
                 std::optional<std::string> direction = std::nullopt,
                 std::string kind = "number") {
    Question q{"k", kind, "p", expected};
    q.quantity = std::move(quantity);
    q.direction = std::move(direction);
    if (q.direction) q.kind = "number+direction";
    return q;
}

// ---------------------------------------------------------------------------
// Records

TEST(PracticeRecords, DefaultsAndEqualityLeaveMetaOut) {
    const Question a{"classification:degree", "number", "What?", 2.0};
    EXPECT_FALSE(a.quantity);
    EXPECT_FALSE(a.direction);
    EXPECT_TRUE(a.choices.empty());
    EXPECT_EQ(a.section_key, "");
    EXPECT_EQ(a.hint_latex, "");
    EXPECT_EQ(a.difficulty, 1);
    ASSERT_TRUE(a.meta.is_map());
    EXPECT_EQ(a.meta.size(), 0u);

    Question b = a;
    b.meta["x"] = 2.5;
    EXPECT_EQ(a.meta.size(), 0u);  // a map of its own
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Question>{}(a), std::hash<Question>{}(b));

    Question c = a;
    c.difficulty = 2;
    EXPECT_NE(a, c);
    Question d = a;
    d.expected = std::string("2");
    EXPECT_NE(a, d);
    Question e = a;
    e.direction = "up";
    EXPECT_NE(a, e);

    // 0.0 and -0.0 compare equal, so they hash alike.
    Question z1{"k", "number", "p", 0.0};
    Question z2{"k", "number", "p", -0.0};
    EXPECT_EQ(z1, z2);
    EXPECT_EQ(std::hash<Question>{}(z1), std::hash<Question>{}(z2));
    EXPECT_EQ(std::unordered_set<Question>({a, b, c}).size(), 2u);

    const Verdict v{true, "Correct"};
    EXPECT_FALSE(v.error_pct.has_value());
}

TEST(PracticeRecords, DirectionAliasesAreTheExactTexts) {
    EXPECT_EQ(std::size(practice::DIRECTION_ALIASES), 23u);
    std::map<std::string, std::string> table;
    for (const auto& a : practice::DIRECTION_ALIASES) table[std::string(a.typed)] = a.normal;
    EXPECT_EQ(table.size(), 23u);
    EXPECT_EQ(table["t"], "T");
    EXPECT_EQ(table["tension"], "T");
    EXPECT_EQ(table["c"], "C");
    EXPECT_EQ(table["compression"], "C");
    EXPECT_EQ(table["zero"], "0");
    EXPECT_EQ(table["0"], "0");
    EXPECT_EQ(table["\u21BA"], "counterclockwise");
    EXPECT_EQ(table["\u2193"], "down");
    EXPECT_FALSE(table.contains("T"));  // only through the lower-case retry
}

// ---------------------------------------------------------------------------
// Answer checking

struct CheckCase {
    const char* name;
    Question q;
    std::string typed;
    std::string system;
    std::optional<std::string> direction;
    bool correct;
    std::string message;
    std::optional<double> pct;  // NaN: not checked
};

TEST(PracticeCheck, NumericAnswersByHand) {
    const double skip = std::nan("");
    const std::vector<CheckCase> cases = {
        // 0.5 = 1 % of 50: equality is within.
        {"50.5 of 50", numeric(50, "force"), "50.5", "SI", {}, true, "Correct", 1.0},
        {"50.51 of 50", numeric(50, "force"), "50.51", "SI", {}, false, "Off by about 1 %", skip},
        // 0.01 kN beats 1 % of 0.5.
        {"0.508 of 0.5", numeric(0.5, "force"), "0.508", "SI", {}, true, "Correct", skip},
        {"0.52 of 0.5", numeric(0.5, "force"), "0.52", "SI", {}, false, "Off by about 4 %", skip},
        {"0.012 of 0.004", numeric(0.004, "force"), "0.012", "SI", {}, true, "Correct", 200.0},
        {"0.02 of 0.004", numeric(0.004, "force"), "0.02", "SI", {}, false,
         "That value should be close to zero", std::nullopt},
        {"101 of 100", numeric(100, "force"), "101", "SI", {}, true, "Correct", skip},
        // 1.5 % and 2.5 % both round to the even 2.
        {"101.5 of 100", numeric(100, "force"), "101.5", "SI", {}, false, "Off by about 2 %", 1.5},
        {"102.5 of 100", numeric(100, "force"), "102.5", "SI", {}, false, "Off by about 2 %", 2.5},
        {"degree 0", numeric(0, std::nullopt), "0", "SI", {}, true, "Correct", 0.0},
        // A wrong count gets the same hint whatever the answer, so the hint
        // tells neither that it is zero nor how far off it is.
        {"degree 1 of 0", numeric(0, std::nullopt), "1", "SI", {}, false,
         "Not quite: count the unknowns and the equations of equilibrium again", std::nullopt},
        {"degree 3 of 2", numeric(2, std::nullopt), "3", "SI", {}, false,
         "Not quite: count the unknowns and the equations of equilibrium again", std::nullopt},
        // 12.5 mm; 0.4921 in = 0.01249934 m.
        {"deflection SI", numeric(0.0125, "deflection"), "12.5", "SI", {}, true, "Correct", skip},
        {"deflection US", numeric(0.0125, "deflection"), "0.4921", "US", {}, true, "Correct", skip},
        {"deflection EN", numeric(0.0125, "deflection"), "0.4921", "EN", {}, true, "Correct", skip},
        {"us is SI", numeric(0.0125, "deflection"), "0.4921", "us", {}, false,
         "Off by about 96 %", skip},
        // 2.81011 kip = 12.5 kN.
        {"kip", numeric(12.5, "force", "up"), "2.81011", "US", "up", true, "Correct", skip},
        {"sign counts", numeric(-30, "moment"), "30", "SI", {}, false, "Off by about 200 %", 200.0},
        {"signed right", numeric(-30, "moment"), "-30", "SI", {}, true, "Correct", 0.0},
        {"12 up", numeric(12, "force", "up"), "12", "SI", "\u2191", true, "Correct", 0.0},
        {"12 down", numeric(12, "force", "up"), "12", "SI", "down", false, "Check the direction",
         0.0},
        // 8 / 12 = 66.7 %.
        {"20 down", numeric(12, "force", "up"), "20", "SI", "down", false, "Off by about 67 %",
         skip},
        {"no direction", numeric(12, "force", "up"), "12", "SI", std::nullopt, false,
         "Check the direction", 0.0},
        {"magnitude not sign", numeric(12, "force", "up"), "-12", "SI", "down", false,
         "Off by about 200 %", skip},
        {"zero word", numeric(0, "force", "0"), "0", "SI", "Zero", true, "Correct", 0.0},
        {"zero vs T", numeric(0, "force", "0"), "0", "SI", "T", false, "Check the direction", 0.0},
        // A zero has no sense: no direction chosen is right.
        {"zero, no direction", numeric(0, "force", "0"), "0", "SI", std::nullopt, true, "Correct", 0.0},
        {"zero, direction left empty", numeric(0, "force", "0"), "0.004", "SI", "", true, "Correct", skip},
        {"Tension", numeric(25, "force", "T"), "25", "SI", " TENSION ", true, "Correct", 0.0},
        {"ccw", numeric(80, "moment", "counterclockwise"), "80", "SI", "Counter-Clockwise", true,
         "Correct", 0.0},
        {"blanks and comma", numeric(1234.5, "force"), " 1 234,5 ", "SI", {}, true, "Correct", 0.0},
        {"comma is a point", numeric(1.0, "force"), "1,000", "SI", {}, true, "Correct", 0.0},
        {"no-break spaces", numeric(5, "force"), "\u00A05\u3000", "SI", {}, true, "Correct", 0.0},
        {"exponent", numeric(1500, "force"), "1.5e3", "SI", {}, true, "Correct", 0.0},
        {"leading point", numeric(0.5, "force"), "+.5", "SI", {}, true, "Correct", 0.0},
        {"trailing point", numeric(5, "force"), "5.", "SI", {}, true, "Correct", 0.0},
        // A decimal too small for a double is 0.
        {"underflow is zero", numeric(0, "force", "0"), "1e-400", "SI", "Zero", true, "Correct", 0.0},
        {"underflow with a comma", numeric(0, "force", "0"), "-2,5e-999", "SI", "Zero", true, "Correct", 0.0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = practice::check(c.q, c.typed, c.system, c.direction);
        EXPECT_EQ(v.correct, c.correct);
        EXPECT_EQ(v.message, c.message);
        if (!c.pct) {
            EXPECT_FALSE(v.error_pct.has_value());
        } else if (!std::isnan(*c.pct)) {
            ASSERT_TRUE(v.error_pct.has_value());
            EXPECT_NEAR(*v.error_pct, *c.pct, 1e-9);
        }
    }
}

TEST(PracticeCheck, AnythingButAPlainNumberAsksForANumber) {
    const Question q = numeric(12, "force");
    for (const char* typed :
         {"12 kN", "\u221212", "1,000.5", "", "   ", "inf", "-Infinity", "nan", "1_000", "0x1A",
          "1e", "e5", ".", "+", "--1", "1.2.3", "\u0661\u0662", "1e999", "12,5,0", "(12)"}) {
        SCOPED_TRACE(typed);
        const Verdict v = practice::check(q, typed);
        EXPECT_FALSE(v.correct);
        EXPECT_EQ(v.message, "Enter a number");
        EXPECT_FALSE(v.error_pct.has_value());
        EXPECT_FALSE(v.read);  // no try at the question
    }
    EXPECT_TRUE(practice::check(q, "13").read);
    // A quantity the unit tables lack makes the conversion fail: no throw.
    const Verdict unknown = practice::check(numeric(12, "pressure"), "12");
    EXPECT_EQ(unknown.message, "Enter a number");
    // A list typed into a numeric question.
    EXPECT_EQ(practice::check(q, std::vector<std::string>{"12"}).message, "Enter a number");
}

TEST(PracticeCheck, ChoicesFoldCaseAndMultiCompareSortedLabels) {
    Question choice{"classification:stability", "choice", "Is this structure stable?",
                    std::string("Stable")};
    for (const char* typed : {" stable ", "STABLE", "Stable", "\u00A0stable\u2003"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(practice::check(choice, typed), (Verdict{true, "Correct"}));
    }
    for (const char* typed : {"Stabel", "Unstable", "stable."}) {
        EXPECT_EQ(practice::check(choice, typed), (Verdict{false, "Try again"})) << typed;
    }
    // No option chosen is no try at the question.
    for (const char* typed : {"", "  "}) {
        EXPECT_EQ(practice::check(choice, typed), (Verdict{false, "Choose an answer", std::nullopt, false})) << typed;
    }
    // Characters that fold to ASCII: "ß" → "ss", "ﬁ" → "fi", Kelvin sign → "k".
    Question fold{"k", "choice", "p", std::string("Strasse fine Kilo")};
    EXPECT_TRUE(practice::check(fold, "STRA\u00DFE \uFB01ne \u212Ailo").correct);

    Question multi{"axial:zero-members", "multi", "Select all zero-force members.",
                   std::vector<std::string>{"AB", "CD"}};
    for (const char* typed : {"CD; AB", "AB ,CD,", " AB;CD ", "CD,AB"}) {
        EXPECT_EQ(practice::check(multi, typed), (Verdict{true, "Correct"})) << typed;
    }
    for (const char* typed : {"AB, CD, AB", "ab, cd", "AB CD", "AB", ""}) {
        EXPECT_EQ(practice::check(multi, typed), (Verdict{false, "Check the selected members"}))
            << typed;
    }
    EXPECT_TRUE(practice::check(multi, std::vector<std::string>{"CD", " AB "}).correct);
    EXPECT_FALSE(practice::check(multi, std::vector<std::string>{"CD", "AB", "CD"}).correct);

    Question none{"axial:zero-members", "multi", "p", std::vector<std::string>{}};
    EXPECT_TRUE(practice::check(none, "").correct);
    EXPECT_TRUE(practice::check(none, " ; , ").correct);
    EXPECT_FALSE(practice::check(none, "AB").correct);
}

TEST(PracticeCheck, ReadNumberAndSelectedHelpers) {
    EXPECT_EQ(pd::read_number(" 1 234,5 "), 1234.5);
    EXPECT_EQ(pd::read_number("1,000"), 1.0);
    EXPECT_EQ(pd::read_number("-2.5E-2"), -0.025);
    EXPECT_EQ(pd::read_number("1,000.5"), std::nullopt);
    EXPECT_EQ(pd::read_number("1e-400"), 0.0);
    EXPECT_EQ(pd::read_number("1e400"), std::nullopt);
    EXPECT_EQ(pd::selected("b; a , b,"), (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_EQ(pd::selected("Z, a"), (std::vector<std::string>{"Z", "a"}));  // code points
    EXPECT_EQ(pd::normal_direction(std::string(" Up ")), "up");
    EXPECT_EQ(pd::normal_direction(std::string("Sideways")), "sideways");
    EXPECT_EQ(pd::normal_direction(std::nullopt), "");
}

// ---------------------------------------------------------------------------
// Prompt and answer texts

TEST(PracticeTexts, PromptPlacesThePositionInDisplayUnits) {
    Question q{"shear:AB:2.5", "number", "Shear at x = {x} from the i-end?", -5.0};
    EXPECT_EQ(practice::prompt_text(q), q.prompt);  // no "x" in meta
    q.meta["x"] = 2.5;
    EXPECT_EQ(practice::prompt_text(q, "SI"), "Shear at x = 2.5 m from the i-end?");
    EXPECT_EQ(practice::prompt_text(q, "US"), "Shear at x = 8.202 ft from the i-end?");
    EXPECT_EQ(practice::prompt_text(q, "EN"), "Shear at x = 8.202 ft from the i-end?");
    EXPECT_EQ(practice::prompt_text(q, "us"), "Shear at x = 2.5 m from the i-end?");

    Question twice{"k", "number", "{x} and {x}", 0.0};
    twice.meta["x"] = 1.0 / 3.0;
    EXPECT_EQ(practice::prompt_text(twice), "0.3333 m and 0.3333 m");
    twice.meta["x"] = 12345.6;
    EXPECT_EQ(practice::prompt_text(twice), "1.235e+04 m and 1.235e+04 m");

    Question plain{"k", "number", "No place here.", 0.0};
    plain.meta["x"] = 2.0;
    EXPECT_EQ(practice::prompt_text(plain), "No place here.");
}

TEST(PracticeTexts, AnswerTextsInBothSystems) {
    const Question up = numeric(12.5, "force", "up");
    EXPECT_EQ(practice::display_answer(up), "12.5 kN; up");
    EXPECT_EQ(practice::display_answer(up, "US"), "2.81011 kip; up");
    const Question down = numeric(0.0125, "deflection", "down");
    EXPECT_EQ(practice::display_answer(down), "12.5 mm; down");
    EXPECT_EQ(practice::display_answer(down, "EN"), "0.492126 in; down");
    EXPECT_EQ(practice::display_answer(numeric(25, "force", "T")), "25 kN; T");
    EXPECT_EQ(practice::display_answer(numeric(0, "force", "0")), "0 kN; 0");
    EXPECT_EQ(practice::display_answer(numeric(-12.345678, "moment")), "-12.3457 kN\u00B7m");
    EXPECT_EQ(practice::display_answer(numeric(1234567, "force")), "1.23457e+06 kN");
    EXPECT_EQ(practice::display_answer(numeric(2, std::nullopt)), "2");
    EXPECT_EQ(practice::display_answer(numeric(3, std::nullopt, "up")), "3 ; up");
    EXPECT_EQ(practice::display_answer(numeric(80, "moment", "counterclockwise"), "US"),
              "59.005 kip\u00B7ft; counterclockwise");  // 80 / 1.3558180656 = 59.00496

    const Question multi{"k", "multi", "p", std::vector<std::string>{"CD", "AB"}};
    EXPECT_EQ(practice::display_answer(multi), "CD, AB");
    const Question empty{"k", "multi", "p", std::vector<std::string>{}};
    EXPECT_EQ(practice::display_answer(empty), "None");
    const Question choice{"k", "choice", "p", std::string("Stable")};
    EXPECT_EQ(practice::display_answer(choice, "US"), "Stable");
}

// ---------------------------------------------------------------------------
// Anchors

SolutionDocument document_with(std::vector<Section> sections) {
    SolutionDocument doc;
    doc.sections = std::move(sections);
    return doc;
}

Step step_with(std::vector<std::pair<std::string, std::string>> equations) {
    Step s;
    for (auto& [latex, role] : equations) s.equations.push_back(Equation{latex, {}, role});
    return s;
}

TEST(PracticeAnchors, SectionKeyAndHint) {
    EXPECT_EQ(pd::section_key(nullptr, {"deflection", "displacements"}), "deflection");
    EXPECT_EQ(pd::section_key(nullptr, {}), "final");
    const SolutionDocument doc = document_with(
        {Section{"bmd", "h", {}}, Section{"deformed", "h", {}}, Section{"displacements", "h", {}}});
    EXPECT_EQ(pd::section_key(&doc, {"deflection", "displacements", "deformed"}), "displacements");
    EXPECT_EQ(pd::section_key(&doc, {"joints", "members"}), "final");
    EXPECT_EQ(pd::section_key(&doc, {}), "final");

    EXPECT_EQ(pd::section_hint(nullptr, "bmd", "F"), "F");
    const SolutionDocument hints = document_with({
        Section{"a", "h", {step_with({{"s", "simplified"}}), step_with({{"r", "result"}})}},
        Section{"b", "h", {step_with({{"r1", "result"}}), step_with({{"g", "governing"}})}},
        Section{"c", "h", {step_with({{"", "substituted"}, {"g", "governing"}})}},
        Section{"d", "h", {step_with({{"s", "simplified"}})}},
    });
    EXPECT_EQ(pd::section_hint(&hints, "a", "F"), "r");
    EXPECT_EQ(pd::section_hint(&hints, "b", "F"), "r1");
    EXPECT_EQ(pd::section_hint(&hints, "c", "F"), "");  // empty latex is still the hint
    EXPECT_EQ(pd::section_hint(&hints, "d", "F"), "F");
    EXPECT_EQ(pd::section_hint(&hints, "final", "F"), "F");
}

TEST(PracticeAnchors, ReactionHintNamesTheAskedReaction) {
    const std::string fallback = "\\sum F_x=0,\\quad\\sum F_y=0,\\quad\\sum M=0";
    // The first step gives A_x, the second C_y (by moments about A), the
    // third solves B_y with A_y together, the last only lists them.
    const SolutionDocument doc = document_with({Section{
        "reactions",
        "h",
        {step_with({{"\\mathrm{Unknowns:}\\ A_x, A_y, B_y, C_y", "governing"}}),
         step_with({{"\\sum F_x = 0", "governing"}, {"A_x = 0", "substituted"},
                    {"A_x = 0\\ \\mathrm{kN}", "result"}}),
         step_with({{"\\sum M_{A} = 0", "governing"},
                    {"C_y(8.00) - 20.00(4.00) = 0", "substituted"},
                    {"8.00C_y = 80.00", "simplified"},
                    {"C_y = 10.00\\ \\mathrm{kN}", "result"}}),
         step_with({{"\\sum F_y = 0", "governing"}, {"A_y + B_y = 10.00", "simplified"},
                    {"A_y = 4.00\\ \\mathrm{kN}", "result"},
                    {"B_y = 6.00\\ \\mathrm{kN}", "result"}}),
         step_with({{"A_x = 0\\ \\mathrm{kN}", "result"}, {"D_y = 1.00\\ \\mathrm{kN}", "result"}})}}});
    struct Case {
        const char* symbol;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {"A_x", "A_x = 0"},
        {"C_y", "C_y(8.00) - 20.00(4.00) = 0"},
        // No governing or substituted equation names B_y: the step's governing one.
        {"B_y", "\\sum F_y = 0"},
        // Listed only in a summary step: no step solves for it.
        {"D_y", fallback},
        {"M_{A}", fallback},
        {"", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(pd::reaction_hint(&doc, c.symbol, fallback), c.hint);
    }
    // A name inside a longer one is not the reaction's own.
    const SolutionDocument longer = document_with({Section{
        "reactions", "h",
        {step_with({{"\\sum M_{B} = 0", "governing"}, {"A_{y2}(4.00) - 8.00 = 0", "substituted"},
                    {"A_y = 2.00\\ \\mathrm{kN}", "result"}})}}});
    EXPECT_EQ(pd::reaction_hint(&longer, "A_y", fallback), "\\sum M_{B} = 0");
    EXPECT_EQ(pd::reaction_hint(nullptr, "A_y", fallback), fallback);
    EXPECT_EQ(pd::reaction_hint(&doc, "A_y", fallback), "\\sum F_y = 0");
    // A reaction stated once, in its step's answer, is solved there too.
    Step boxed = step_with({{"\\sum M_{A} = 0", "governing"}, {"B_y(6.00) - 60.00 = 0", "substituted"}});
    boxed.answer = "B_y = 10.00\\ \\mathrm{kN}";
    const SolutionDocument answered = document_with({Section{"reactions", "h", {boxed}}});
    EXPECT_EQ(pd::reaction_hint(&answered, "B_y", fallback), "B_y(6.00) - 60.00 = 0");
}

TEST(PracticeAnchors, SampleX) {
    EXPECT_EQ(pd::sample_x({0, 1, 4}), 2.5);
    EXPECT_EQ(pd::sample_x({0, 5}), 2.5);
    EXPECT_EQ(pd::sample_x({0, 2, 4}), 3.0);  // equal widths: the later
    EXPECT_EQ(pd::sample_x({0, 3, 6}), 4.5);
    EXPECT_EQ(pd::sample_x({0, 1e-10}), std::nullopt);
    EXPECT_EQ(pd::sample_x({1.0}), std::nullopt);
    EXPECT_EQ(pd::sample_x({}), std::nullopt);
    EXPECT_EQ(pd::sample_x({4, 2, 0}), std::nullopt);
}

// ---------------------------------------------------------------------------
// Bending-moment diagram choice

Value member_record(const char* name, std::vector<std::pair<double, double>> points) {
    Value::List pts;
    for (auto [x, v] : points) pts.push_back(Value::List{x, v});
    Value rec = Value::Map{};
    rec["member"] = name;
    rec["points"] = Value(std::move(pts));
    rec["labels"] = Value::List{Value(Value::Map{{"x", 1.0}, {"value", 5.0}, {"text", "5"}})};
    return rec;
}

Figure bmd_figure(std::vector<Value> members, const char* kind = "bmd") {
    Value scene = Value::Map{};
    scene["nodes"] = Value::List{1, 2};
    scene["diagram"]["quantity"] = "M";
    scene["diagram"]["members"] = Value(Value::List(members.begin(), members.end()));
    return Figure{kind, FigureScene(scene), "caption"};
}

SolutionDocument bmd_document(std::vector<Figure> figures) {
    Section bmd{"bmd", "Bending-Moment Diagram", {}};
    for (Figure& f : figures) {
        Step s;
        s.figure = std::move(f);
        bmd.steps.push_back(std::move(s));
    }
    bmd.steps.insert(bmd.steps.begin(), Step{});  // a step without a figure first
    return document_with({Section{"reactions", "h", {}}, std::move(bmd)});
}

const Value::List& members_of(const Value& scene) {
    return scene.get("diagram").get("members").as_list();
}

std::vector<double> ordinates(const Value& record) {
    std::vector<double> out;
    for (const Value& p : record.get("points").as_list()) out.push_back(p.at(1).as_number());
    return out;
}

TEST(PracticeDiagram, ThreePicturesFromTheWorkedDiagram) {
    const SolutionDocument doc =
        bmd_document({bmd_figure({member_record("AB", {{0, 0}, {1, 5}, {2, 10}}),
                                  member_record("BC", {{0, 0}, {1, 0}, {2, 0}})}),
                      bmd_figure({member_record("AB", {{0, 7}})})});
    const SolutionDocument before = doc;
    const std::optional<Question> q = pd::diagram_choice(&doc);
    ASSERT_TRUE(q);
    EXPECT_EQ(doc, before);  // the worked scene keeps its labels and ordinates

    EXPECT_EQ(q->key, "diagram:bmd");
    EXPECT_EQ(q->kind, "choice");
    EXPECT_EQ(q->prompt, "Which is the correct bending-moment diagram?");
    EXPECT_EQ(q->choices, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(q->section_key, "bmd");
    EXPECT_EQ(q->hint_latex, "\\frac{dM}{dx}=V");
    EXPECT_EQ(q->difficulty, 3);

    const Value::List& scenes = q->meta.get("choice_scenes").as_list();
    ASSERT_EQ(scenes.size(), 3u);
    const std::string letter = std::get<std::string>(q->expected);
    const std::size_t right = static_cast<std::size_t>(letter[0] - 'A');
    // Σ|v| = 15 rounded to 6 decimals seeds the order: pinned, so every build
    // and run asks with the same letter.
    EXPECT_EQ(letter, "B");

    // Sort the pictures out by their first member's ordinates: 0, 5, 10 is
    // the worked one, 0, −5, −10 its mirror, −2.5, 8.5, 7.5 the saw-tooth
    // (0 − 0.25·10, 5 + 0.35·10, 10 − 0.25·10).  The zero member gets scale 1.
    int seen = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const Value& s = scenes[k];
        EXPECT_EQ(s.get("nodes"), Value(Value::List{1, 2}));  // the rest is copied
        for (const Value& rec : members_of(s)) EXPECT_EQ(rec.get("labels").size(), 0u);
        const std::vector<double> ab = ordinates(members_of(s)[0]);
        const std::vector<double> bc = ordinates(members_of(s)[1]);
        if (ab == std::vector<double>{0, 5, 10}) {
            EXPECT_EQ(k, right);
            EXPECT_EQ(bc, (std::vector<double>{0, 0, 0}));
            seen |= 1;
        } else if (ab == std::vector<double>{-0.0, -5, -10}) {
            seen |= 2;
        } else if (ab == std::vector<double>{-2.5, 8.5, 7.5}) {
            EXPECT_EQ(bc, (std::vector<double>{-0.25, 0.35, -0.25}));
            seen |= 4;
        }
    }
    EXPECT_EQ(seen, 7);
    // The same document gives the same letter and order.
    EXPECT_EQ(pd::diagram_choice(&doc)->meta, q->meta);
}

TEST(PracticeDiagram, NoQuestionWithoutAUsableDiagram) {
    EXPECT_FALSE(pd::diagram_choice(nullptr));
    const SolutionDocument no_bmd = document_with({Section{"sfd", "h", {}}});
    EXPECT_FALSE(pd::diagram_choice(&no_bmd));
    const SolutionDocument sfd_only =
        bmd_document({bmd_figure({member_record("AB", {{0, 1}})}, "sfd")});
    EXPECT_FALSE(pd::diagram_choice(&sfd_only));
    // Zero everywhere: the mirror would draw like the right answer.
    const SolutionDocument flat =
        bmd_document({bmd_figure({member_record("AB", {{0, 0}, {3, 1e-10}, {6, -1e-9}})})});
    EXPECT_FALSE(pd::diagram_choice(&flat));
    const SolutionDocument no_members = bmd_document({bmd_figure({})});
    EXPECT_FALSE(pd::diagram_choice(&no_members));
}

TEST(PracticeDiagram, OrderDependsOnlyOnTheRoundedSum) {
    // 15 and 15.0000001 round alike to 6 decimals.
    const auto letter = [](double v) {
        const SolutionDocument doc = bmd_document({bmd_figure({member_record("AB", {{1, v}})})});
        return std::get<std::string>(pd::diagram_choice(&doc)->expected);
    };
    EXPECT_EQ(letter(15.0), letter(15.0000001));
    EXPECT_EQ(letter(-15.0), letter(15.0));
    // Different sums do shuffle differently somewhere.
    std::set<std::string> letters;
    for (int v = 1; v <= 12; ++v) letters.insert(letter(v));
    EXPECT_EQ(letters.size(), 3u);
}

TEST(PracticeShuffle, FisherYatesIsUniform) {
    // 60000 shuffles of three items: each of the six orders near 10000
    // (σ ≈ 91; a draw over the whole range at every step would give
    // 8889/14815 for some orders).
    std::mt19937_64 gen(12345);
    std::map<std::array<int, 3>, int> counts;
    for (int n = 0; n < 60000; ++n) {
        std::vector<int> v{0, 1, 2};
        pd::fisher_yates(v, gen);
        ++counts[{v[0], v[1], v[2]}];
    }
    ASSERT_EQ(counts.size(), 6u);
    for (const auto& [order, count] : counts) EXPECT_NEAR(count, 10000, 500);

    for (std::uint64_t bound : {0ull, 1ull, 2ull, 6ull}) {
        for (int n = 0; n < 100; ++n) EXPECT_LE(pd::bounded_draw(gen, bound), bound);
    }

    std::vector<Question> qs;
    for (int k = 0; k < 20; ++k) qs.push_back(Question{std::to_string(k), "number", "p", 1.0 * k});
    std::vector<Question> shuffled = qs;
    practice::shuffle(shuffled);
    ASSERT_EQ(shuffled.size(), qs.size());
    EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), qs.begin(),
                                    [](const Question& a, const Question& b) { return a == b; }));
}

// ---------------------------------------------------------------------------
// Deflection question

using solver::deflection::FromDisplacement;
using solver::deflection::Peak;
using solver::deflection::Record;
using solver::deflection::ReportPoint;
using solver::deflection::UnitLoad;

solution::labels::Labels three_joints() {
    solution::labels::Labels l;
    l.node.insert_or_assign(1, "A");
    l.node.insert_or_assign(2, "B");
    l.node.insert_or_assign(3, "C");
    l.member.insert_or_assign(1, "AB");
    l.member.insert_or_assign(2, "BC");
    return l;
}

AnalysisResult with_record(Record d) {
    AnalysisResult r{true};
    r.deflection = std::move(d);
    return r;
}

Record ok_record(const char* method) {
    Record d;
    d.method = method;
    d.ok = true;
    return d;
}

TEST(PracticeDeflection, BeamCurve) {
    const auto labels = three_joints();
    Record d = ok_record("double_integration");
    d.max = ReportPoint{2.0, -0.0125};
    const auto q = pd::deflection_question(with_record(d), labels, nullptr);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->key, "deflection:requested");
    EXPECT_EQ(q->kind, "number+direction");
    EXPECT_EQ(q->prompt,
              "What is the magnitude and direction of the maximum deflection (at x = {x})?");
    EXPECT_EQ(q->expected, practice::Expected(0.0125));
    EXPECT_EQ(q->quantity, "deflection");
    EXPECT_EQ(q->direction, "down");
    EXPECT_EQ(q->choices, (std::vector<std::string>{"up", "down", "left", "right", "0"}));
    EXPECT_EQ(q->section_key, "deflection");  // no document: the first candidate
    EXPECT_EQ(q->hint_latex, "EI\\,v''(x)=M(x)");
    EXPECT_EQ(q->difficulty, 3);
    EXPECT_EQ(q->meta, Value(Value::Map{{"x", 2.0}}));
    EXPECT_EQ(practice::prompt_text(*q),
              "What is the magnitude and direction of the maximum deflection (at x = 2 m)?");

    d.max = ReportPoint{2.0, 0.0};
    EXPECT_EQ(pd::deflection_question(with_record(d), labels, nullptr)->direction, "0");
    d.max.reset();
    EXPECT_FALSE(pd::deflection_question(with_record(d), labels, nullptr));
}

TEST(PracticeDeflection, BlockedRecords) {
    const auto labels = three_joints();
    Record d = ok_record("moment_area");
    d.max = ReportPoint{1.0, -0.002};
    ASSERT_TRUE(pd::deflection_question(with_record(d), labels, nullptr));

    EXPECT_FALSE(pd::deflection_question(AnalysisResult{true}, labels, nullptr));
    Record failed = d;
    failed.ok = false;
    EXPECT_FALSE(pd::deflection_question(with_record(failed), labels, nullptr));
    Record symbolic = d;
    symbolic.symbolic = true;
    EXPECT_FALSE(pd::deflection_question(with_record(symbolic), labels, nullptr));

    AnalysisResult unreal = with_record(d);
    unreal.record["displacements_real"] = false;
    EXPECT_FALSE(pd::deflection_question(unreal, labels, nullptr));
    for (Value falsy : {Value(0), Value(""), Value()}) {  // only the boolean false blocks
        AnalysisResult r = with_record(d);
        r.record["displacements_real"] = falsy;
        EXPECT_TRUE(pd::deflection_question(r, labels, nullptr)) << falsy.repr();
    }

    Record fd = ok_record("from_displacement_method");
    fd.payload = FromDisplacement{{}, Peak{std::nullopt, std::nullopt, 2, 0.0, -0.01, 0.0, 0.01},
                                  std::nullopt, false};
    EXPECT_FALSE(pd::deflection_question(with_record(fd), labels, nullptr));
}

TEST(PracticeDeflection, UnitLoadShapes) {
    const auto labels = three_joints();
    Record d = ok_record("unit_load");
    d.value = -0.004;
    UnitLoad ul;
    ul.target = {"node", 0.0, 3, "y"};
    ul.direction = {0.0, 1.0};
    d.payload = ul;
    auto q = pd::deflection_question(with_record(d), labels, nullptr);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->prompt, "What is the magnitude and direction of the deflection at joint C?");
    EXPECT_EQ(q->expected, practice::Expected(0.004));
    EXPECT_EQ(q->direction, "down");
    EXPECT_EQ(q->meta, Value(Value::Map{{"target", Value::List{"node", 3, "y"}}}));

    d.method = "castigliano_deflection";
    d.value = 0.002;
    ul.target = {"beam", 1.5, 0, ""};
    ul.direction = {1.0, 0.0};
    d.payload = ul;
    q = pd::deflection_question(with_record(d), labels, nullptr);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->prompt, "What is the magnitude and direction of the deflection at x = {x}?");
    EXPECT_EQ(q->direction, "right");
    EXPECT_EQ(q->meta.get("x"), Value(1.5));
    EXPECT_EQ(q->meta.get("target"), Value(Value::List{"beam", 1.5}));

    d.payload = std::monostate{};  // no direction: (0, 1); no target
    q = pd::deflection_question(with_record(d), labels, nullptr);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->prompt,
              "What is the magnitude and direction of the deflection at the requested point?");
    EXPECT_EQ(q->direction, "up");

    d.value.reset();
    EXPECT_FALSE(pd::deflection_question(with_record(d), labels, nullptr));
}

TEST(PracticeDeflection, DisplacementMethodPeak) {
    const auto labels = three_joints();
    const SolutionDocument doc = document_with(
        {Section{"deformed", "h", {step_with({{"\\Delta=0.00316", "result"}})}}});
    Record d = ok_record("from_displacement_method");
    FromDisplacement fd;
    fd.peak = Peak{2, 1.25, std::nullopt, 0.001, -0.003, 0.0, 0.00316};
    d.payload = fd;
    auto q = pd::deflection_question(with_record(d), labels, &doc);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->prompt,
              "What is the size of the largest displacement in member BC (x = {x} from the "
              "i-end), and its main direction?");
    EXPECT_EQ(q->expected, practice::Expected(0.00316));
    EXPECT_EQ(q->direction, "down");
    EXPECT_EQ(q->meta, Value(Value::Map{{"x", 1.25}, {"member", 2}}));
    EXPECT_EQ(q->section_key, "deformed");
    EXPECT_EQ(q->hint_latex, "\\Delta=0.00316");

    fd.peak = Peak{std::nullopt, std::nullopt, 3, 0.0, 0.002, 0.0, 0.002};
    d.payload = fd;
    q = pd::deflection_question(with_record(d), labels, nullptr);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->prompt,
              "What is the size of the largest displacement at joint C, and its main direction?");
    EXPECT_EQ(q->meta, Value(Value::Map{{"node", 3}}));

    fd.peak = Peak{2, 1.25, 3, 0.001, -0.003, 0.0, 0.00316};  // member place wins
    d.payload = fd;
    EXPECT_EQ(pd::deflection_question(with_record(d), labels, nullptr)->meta.size(), 2u);

    fd.peak = Peak{std::nullopt, std::nullopt, std::nullopt, 0.0, 0.002, 0.0, 0.002};
    d.payload = fd;
    EXPECT_FALSE(pd::deflection_question(with_record(d), labels, nullptr));
    fd.peak = Peak{2, 1.25, std::nullopt, 0.0, 0.0, 0.0, 0.0};
    d.payload = fd;
    EXPECT_FALSE(pd::deflection_question(with_record(d), labels, nullptr));
}

TEST(PracticeDeflection, VectorDirection) {
    EXPECT_EQ(pd::vector_direction(0, 0), "0");
    EXPECT_EQ(pd::vector_direction(1e-15, 0), "0");
    EXPECT_EQ(pd::vector_direction(3, -3), "down");
    EXPECT_EQ(pd::vector_direction(-3, 3), "up");
    EXPECT_EQ(pd::vector_direction(2, 1), "right");
    EXPECT_EQ(pd::vector_direction(-2, 1), "left");
    EXPECT_EQ(pd::vector_direction(0, -0.004), "down");
}

// ---------------------------------------------------------------------------
// Generation from hand-made results

std::vector<std::string> keys_of(const std::vector<Question>& qs) {
    std::vector<std::string> out;
    for (const Question& q : qs) out.push_back(q.key);
    return out;
}

const Question& find(const std::vector<Question>& qs, const std::string& key) {
    for (const Question& q : qs) {
        if (q.key == key) return q;
    }
    throw std::runtime_error("no question " + key);
}

TEST(PracticeGenerate, ClassificationAloneAndReactionSenses) {
    const auto labels = three_joints();
    AnalysisResult empty{true};
    EXPECT_EQ(keys_of(practice::generate(nullptr, nullptr, empty, labels)),
              (std::vector<std::string>{"classification:stability", "classification:degree"}));
    const auto absent = practice::generate(nullptr, nullptr, empty, labels);
    EXPECT_EQ(absent[0].expected, practice::Expected(std::string("Unknown")));
    EXPECT_EQ(absent[1].expected, practice::Expected(0.0));
    EXPECT_EQ(absent[1].hint_latex, "D=r+3m-3j-h");

    AnalysisResult r{true};
    r.reactions = {{2, "Ry", 0.005, {}}, {1, "Mz", -12.0, {}}, {1, "Ry", 0.01, {}},
                   {3, "Rn", 4.0, 30.0}, {3, "Rn", -4.0, 60.0}, {2, "Rn", -4.0, {}}};
    const auto qs = practice::generate(nullptr, nullptr, r, labels);
    ASSERT_EQ(qs.size(), 8u);  // result order, not sorted
    EXPECT_EQ(qs[0].key, "reaction:B:Ry");
    EXPECT_EQ(qs[0].direction, "0");
    EXPECT_EQ(qs[0].expected, practice::Expected(0.005));
    EXPECT_EQ(qs[1].key, "reaction:A:Mz");
    EXPECT_EQ(qs[1].prompt, "What is the magnitude and direction of support reaction MA?");
    EXPECT_EQ(qs[1].quantity, "moment");
    EXPECT_EQ(qs[1].direction, "clockwise");
    EXPECT_EQ(qs[1].expected, practice::Expected(12.0));
    EXPECT_EQ(qs[1].meta.get("signed_value"), Value(-12.0));
    EXPECT_EQ(qs[1].section_key, "reactions");
    EXPECT_EQ(qs[1].hint_latex, "\\sum F_x=0,\\quad\\sum F_y=0,\\quad\\sum M=0");
    EXPECT_EQ(qs[2].direction, "0");  // exactly 0.01 is still zero
    EXPECT_EQ(qs[3].direction, "right");
    EXPECT_EQ(qs[4].direction, "down");
    EXPECT_EQ(qs[5].direction, "down");  // no angle: 90°

    EXPECT_EQ(pd::reaction_direction("Rn", -4.0, 30.0), "left");
    EXPECT_EQ(pd::reaction_direction("Rn", 4.0, 60.0), "up");
    EXPECT_EQ(pd::tc(0.01), "0");
    EXPECT_EQ(pd::tc(-0.011), "C");
}

// A reaction's direction list holds the senses its component can have,
// and always the one the answer needs.
TEST(PracticeGenerate, ReactionSensesFitTheirComponent) {
    const auto labels = three_joints();
    const std::vector<std::string> vertical{"up", "down", "0"}, horizontal{"left", "right", "0"},
        turning{"counterclockwise", "clockwise", "0"}, any{"up", "down", "left", "right", "0"};
    struct Case {
        solver::result::ReactionEntry reaction;
        std::vector<std::string> choices;
    } cases[] = {
        {{1, "Rx", 3.0, {}}, horizontal},
        {{1, "Ry", -2.0, {}}, vertical},
        {{1, "Mz", 5.0, {}}, turning},
        {{2, "Rn", 4.0, {}}, vertical},       // a roller without an angle bears at 90°
        {{2, "Rn", -4.0, 270.0}, vertical},
        {{3, "Rn", 4.0, 180.0}, horizontal},
        {{3, "Rn", -4.0, 30.0}, any},
    };
    for (const Case& c : cases) {
        AnalysisResult r{true};
        r.reactions = {c.reaction};
        const auto qs = practice::generate(nullptr, nullptr, r, labels);
        ASSERT_FALSE(qs.empty());
        const Question& q = qs.front();
        const std::string what = q.key + " at " + core::num::general(c.reaction.direction_deg(), 6);
        EXPECT_EQ(q.choices, c.choices) << what;
        ASSERT_TRUE(q.direction) << what;
        EXPECT_NE(std::find(q.choices.begin(), q.choices.end(), *q.direction), q.choices.end()) << what;
    }
}

// One member with fields: V = 3 on [0, 2), x − 4 on [2, 6]; M its integral
// from 0.  V jumps through zero at the break 2 (a concentrated load: not
// asked, but it takes index 0) and is zero inside at 4 (index 1).
post::member_fields::MemberFields jump_member() {
    // M(x) = 3x on [0, 2); then 6 + ∫_2^x (s − 4) ds = 6 + (x²/2 − 4x) − (2 − 8)
    //      = x²/2 − 4x + 12.
    post::member_fields::MemberFields f{
        1, 6.0, Piecewise({0, 6}, {Poly()}),
        Piecewise({0, 2, 6}, {Poly::of(3.0), Poly::of(-4.0, 1.0)}),
        Piecewise({0, 2, 6}, {Poly::of(0.0, 3.0), Poly::of(12.0, -4.0, 0.5)})};
    f.end_forces.insert_or_assign("M_i", 0.0);
    f.end_forces.insert_or_assign("M_j", -30.0);
    return f;
}

TEST(PracticeGenerate, MemberFieldQuestions) {
    const auto labels = three_joints();
    AnalysisResult r{true};
    r.structure_type = "beam";
    r.fields.insert_or_assign(1, jump_member());

    const auto determinate = practice::generate(nullptr, nullptr, r, labels);
    // Sample x 4 (the widest piece [2, 6]); V(4) = 0, M(4) = 8 − 16 + 12 = 4.
    // M is 6 at both x = 2 and x = 6 (12 − 24 + 18): the largest is 6, at the
    // first of the two (x = 2); the smallest 0 at x = 0 → no negative question.
    EXPECT_EQ(keys_of(determinate),
              (std::vector<std::string>{"classification:stability", "classification:degree",
                                        "shear:AB:4", "moment:AB:4", "moment-max:AB:positive",
                                        "zero-shear:AB:1"}));
    const Question& shear = find(determinate, "shear:AB:4");
    EXPECT_EQ(shear.expected, practice::Expected(0.0));
    EXPECT_EQ(shear.meta, Value(Value::Map{{"member", 1}, {"x", 4.0}, {"side", "right"},
                                           {"length", 6.0}}));
    EXPECT_EQ(practice::prompt_text(shear),
              "For member AB, what is the signed shear at x = 4 m from the i-end? Positive is up "
              "on the left face.");
    EXPECT_EQ(find(determinate, "moment:AB:4").expected, practice::Expected(4.0));
    const Question& top = find(determinate, "moment-max:AB:positive");
    EXPECT_EQ(top.expected, practice::Expected(6.0));
    EXPECT_EQ(top.meta.get("x"), Value(2.0));
    EXPECT_EQ(find(determinate, "zero-shear:AB:1").expected, practice::Expected(4.0));

    // Indeterminate: end moments; M_i = 0 has the sense "0", M_j = −30 clockwise.
    const auto cls = test_support::classification("beam", 1);
    const auto qs = practice::generate(nullptr, &cls, r, labels);
    const Question& mi = find(qs, "end-moment:AB:i");
    EXPECT_EQ(mi.direction, "0");
    EXPECT_EQ(mi.section_key, "members");  // no document: first candidate
    const Question& mj = find(qs, "end-moment:AB:j");
    EXPECT_EQ(mj.expected, practice::Expected(30.0));
    EXPECT_EQ(mj.direction, "clockwise");
    EXPECT_EQ(mj.prompt,
              "What is the magnitude and rotational sense of the j-end moment of member AB?");
    EXPECT_EQ(qs.back().key, "end-moment:AB:j");

    // Keys do not change from one generation to the next.
    EXPECT_EQ(practice::generate(nullptr, &cls, r, labels), qs);

    // The same fields under a truss or cable result ask nothing about them.
    r.structure_type = "truss";
    EXPECT_EQ(practice::generate(nullptr, &cls, r, labels).size(), 2u);  // no model: no multi
    r.structure_type = "cable";
    EXPECT_EQ(practice::generate(nullptr, &cls, r, labels).size(), 2u);
}

TEST(PracticeGenerate, KeysWriteNineDigitsAndTinyMomentsAreSkipped) {
    const auto labels = three_joints();
    const double L = 4.0 / 3.0;
    const post::member_fields::MemberFields f{
        1, L, Piecewise({0, L}, {Poly()}), Piecewise({0, L}, {Poly::of(0.0)}),
        Piecewise({0, L}, {Poly::of(0.01)})};  // M exactly the allowance
    AnalysisResult r{true};
    r.fields.insert_or_assign(2, f);
    r.fields.insert_or_assign(1, f);
    const auto keys = keys_of(practice::generate(nullptr, nullptr, r, labels));
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "classification:stability", "classification:degree", "shear:AB:0.666666667",
                        "moment:AB:0.666666667", "shear:BC:0.666666667", "moment:BC:0.666666667"}));
}

TEST(PracticeGenerate, TrussWithoutZeroForceMembers) {
    using namespace model::structure;
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 0), Node(3, 0, 4)},
                            {Member(1, 1, 2, "truss"), Member(2, 2, 3, "truss"),
                             Member(3, 1, 3, "truss")},
                            {Support(1, "pin"), Support(2, "roller")});
    const auto labels = solution::labels::make_labels(m);
    AnalysisResult r{true};
    r.structure_type = "truss";
    r.axial.insert_or_assign(3, -12.0);
    r.axial.insert_or_assign(1, 9.0);
    r.axial.insert_or_assign(2, 15.0);
    const auto qs = practice::generate(&m, nullptr, r, labels);
    ASSERT_EQ(qs.size(), 6u);
    EXPECT_EQ(qs[2].key, "axial:" + labels.m(1));  // ascending id
    EXPECT_EQ(qs[2].direction, "T");
    EXPECT_EQ(qs[4].key, "axial:" + labels.m(3));
    EXPECT_EQ(qs[4].direction, "C");
    EXPECT_EQ(qs[4].expected, practice::Expected(12.0));
    EXPECT_EQ(qs[4].section_key, "joints");
    const Question& zero = qs[5];
    EXPECT_EQ(zero.key, "axial:zero-members");
    EXPECT_EQ(zero.expected, practice::Expected(std::vector<std::string>{}));
    EXPECT_EQ(zero.choices, (std::vector<std::string>{labels.m(1), labels.m(2), labels.m(3)}));
    EXPECT_EQ(zero.difficulty, 2);
    EXPECT_EQ(zero.section_key, "zero_force");
    EXPECT_EQ(zero.hint_latex, "\\sum F_x=\\sum F_y=0");
    EXPECT_TRUE(practice::check(zero, "").correct);
    EXPECT_EQ(practice::display_answer(zero), "None");

    // A document decides the member section among the candidates.
    const SolutionDocument doc = document_with(
        {Section{"members", "h", {}}, Section{"tc", "h", {}}, Section{"truss_behaviour", "h", {}}});
    const auto with_doc = practice::generate(&m, nullptr, r, labels, &doc);
    EXPECT_EQ(with_doc[2].section_key, "tc");
    EXPECT_EQ(with_doc[5].section_key, "truss_behaviour");
}

}  // namespace
