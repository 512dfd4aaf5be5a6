#include "solution/quiz.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace solution::schema;
using solution::quiz::_has_work;
using solution::quiz::number_headings;
using solution::quiz::quiz_document;

Step prose(std::string title) {
    return Step{.title = std::move(title), .explanation = "Because.", .note = "Note."};
}

Step with_equation(std::string role) {
    return Step{.title = "eq", .explanation = "why", .equations = {{.latex = "x = 1", .role = role}},
                .note = "n"};
}

TEST(Quiz, WorkTest) {
    struct Case {
        const char* name;
        Step step;
        const char* mode;
        bool expected;
    };
    Figure fig{.kind = "fbd", .scene = core::Value::Map{}, .caption = ""};
    const std::vector<Case> cases = {
        {"only explanation", Step{.explanation = "text"}, "student", false},
        {"only note", Step{.note = "text"}, "student", false},
        {"only title", Step{.title = "text"}, "student", false},
        {"empty answer", Step{.answer = ""}, "student", false},
        {"answer", Step{.answer = "x = 1"}, "student", true},
        {"empty table", Step{.table = core::Value::Map{}}, "student", false},
        {"table", Step{.table = core::Value::Map{{"rows", core::Value::List{}}}}, "student", true},
        {"figure", Step{.figure = fig}, "compact", true},
        {"checks", Step{.checks = {{"ok", false}}}, "student", true},
        {"substituted, student", with_equation("substituted"), "student", true},
        {"substituted, compact", with_equation("substituted"), "compact", false},
        {"simplified, compact", with_equation("simplified"), "compact", false},
        {"governing, compact", with_equation("governing"), "compact", true},
        {"result, compact", with_equation("result"), "compact", true},
        {"hidden in mode",
         Step{.equations = {{.latex = "x"}}, .answer = "a", .modes = INSTRUCTOR_MODES}, "student",
         false},
        {"shown to instructors",
         Step{.equations = {{.latex = "x"}}, .modes = INSTRUCTOR_MODES}, "instructor", true},
    };
    for (const auto& c : cases) EXPECT_EQ(_has_work(c.step, c.mode), c.expected) << c.name;
}

TEST(Quiz, DropsProseRenumbersAndLeavesTheSourceAlone) {
    SolutionDocument doc{.title = "Beam", .structure_type = "beam",
                         .problem = {.given = {"L = 6 m"}}};
    doc.cover.method = "Equilibrium";
    doc.completeness["fbd"] = true;
    doc.final_answers = {"A_y = 3"};
    doc.sections = {
        {"classification", "STEP 1 \u2014 Classification", {prose("a"), prose("b")}},
        {"reactions", "STEP 2 \u2014   Reactions  ", {prose("c"), with_equation("governing")}},
        {"notes", "Remarks", {Step{.answer = "kept"}}},
        {"gone", "STEP 4 \u2014 Gone", {prose("d")}},
        {"verification", "STEP 5 \u2014 Verification \u2014 all", {Step{.checks = {{"s", true}}}}},
    };
    const SolutionDocument before = doc;

    const SolutionDocument quiz = quiz_document(doc);

    EXPECT_EQ(doc, before);  // the source is unchanged
    EXPECT_EQ(quiz.style, "quiz");
    EXPECT_EQ(quiz.mode, "student");
    EXPECT_EQ(quiz.title, doc.title);
    EXPECT_EQ(quiz.problem, doc.problem);
    EXPECT_EQ(quiz.cover, doc.cover);
    EXPECT_EQ(quiz.completeness, doc.completeness);
    EXPECT_EQ(quiz.final_answers, doc.final_answers);

    ASSERT_EQ(quiz.sections.size(), 3u);
    EXPECT_EQ(quiz.sections[0].key, "reactions");
    EXPECT_EQ(quiz.sections[0].heading, "STEP 1 \u2014 Reactions");
    EXPECT_EQ(quiz.sections[1].heading, "Remarks");  // no dash: kept, but uses number 2
    EXPECT_EQ(quiz.sections[2].heading, "STEP 3 \u2014 Verification \u2014 all");

    ASSERT_EQ(quiz.sections[0].steps.size(), 1u);
    const Step& kept = quiz.sections[0].steps[0];
    EXPECT_EQ(kept.explanation, "");
    EXPECT_FALSE(kept.note);
    EXPECT_EQ(kept.title, "eq");
    EXPECT_EQ(kept.equations, doc.sections[1].steps[1].equations);
    EXPECT_EQ(doc.sections[1].steps[1].explanation, "why");
    EXPECT_EQ(doc.sections[1].steps[1].note, "n");
}

TEST(Quiz, CompactModeKeepsAllLinesOfAKeptStep) {
    SolutionDocument doc{.title = "T", .structure_type = "frame", .mode = "compact"};
    Step mixed{.equations = {{.latex = "g", .role = "governing"},
                             {.latex = "s", .role = "substituted"},
                             {.latex = "r", .role = "result"}}};
    doc.sections = {{"a", "STEP 1 \u2014 A", {with_equation("simplified")}},
                    {"b", "STEP 2 \u2014 B", {mixed}}};
    const SolutionDocument quiz = quiz_document(doc);
    ASSERT_EQ(quiz.sections.size(), 1u);
    EXPECT_EQ(quiz.sections[0].heading, "STEP 1 \u2014 B");
    EXPECT_EQ(quiz.sections[0].steps[0].equations.size(), 3u);

    doc.mode = "student";
    EXPECT_EQ(quiz_document(doc).sections.size(), 2u);
}

TEST(Quiz, QuizCopySharesNothingWithItsSource) {
    SolutionDocument doc{.title = "T", .structure_type = "beam"};
    doc.sections = {{"a", "STEP 1 \u2014 A",
                     {Step{.figure = Figure{.kind = "fbd",
                                            .scene = core::Value::Map{{"k", core::Value::List{}}},
                                            .caption = "c"}}}}};
    SolutionDocument quiz = quiz_document(doc);
    quiz.sections[0].steps[0].figure->scene["k"].push_back(1);
    EXPECT_EQ(doc.sections[0].steps[0].figure->scene.get("k").size(), 0u);
}

TEST(Quiz, NumberHeadingsTrimsUnicodeSpaceAndUsesTheFirstDash) {
    std::vector<Section> sections = {
        {"a", "\u2014\u00A0Intro\u3000", {}},
        {"b", "STEP 9\u2014Loads\u2014more", {}},
        {"c", "plain", {}},
        {"d", "STEP 1 \u2014 ", {}},
    };
    number_headings(sections);
    EXPECT_EQ(sections[0].heading, "STEP 1 \u2014 Intro");
    EXPECT_EQ(sections[1].heading, "STEP 2 \u2014 Loads\u2014more");
    EXPECT_EQ(sections[2].heading, "plain");
    EXPECT_EQ(sections[3].heading, "STEP 4 \u2014 ");
}

TEST(Quiz, DocumentWithoutWorkHasNoSections) {
    SolutionDocument doc{.title = "T", .structure_type = "beam"};
    doc.sections = {{"a", "STEP 1 \u2014 A", {prose("x")}}, {"b", "STEP 2 \u2014 B", {}}};
    EXPECT_TRUE(quiz_document(doc).sections.empty());
}

}  // namespace
