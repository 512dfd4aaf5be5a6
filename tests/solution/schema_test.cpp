#include "solution/schema.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace {

using namespace solution::schema;
using Texts = std::vector<std::string>;

core::Value table(core::Value caption, core::Value::List columns, core::Value::List rows) {
    core::Value t;
    t["caption"] = std::move(caption);
    t["columns"] = std::move(columns);
    t["rows"] = std::move(rows);
    return t;
}

Figure figure(std::string caption) {
    return Figure{.kind = "fbd", .scene = core::Value::Map{{"nodes", core::Value::List{}}},
                  .caption = std::move(caption)};
}

TEST(Schema, ModeSets) {
    EXPECT_EQ(ALL_MODES.names(), (Texts{"compact", "student", "developer", "instructor"}));
    EXPECT_EQ(DETAIL_MODES.names(), (Texts{"student", "developer", "instructor"}));
    EXPECT_EQ(INSTRUCTOR_MODES.names(), (Texts{"developer", "instructor"}));
    EXPECT_FALSE(DETAIL_MODES.contains("compact"));
    EXPECT_FALSE(ALL_MODES.contains("Student"));  // exact names only
    EXPECT_EQ(ModeSet({"instructor", "developer"}), INSTRUCTOR_MODES);
    EXPECT_THROW(ModeSet({"teacher"}), core::ValueError);
    EXPECT_TRUE(ModeSet().empty());
}

TEST(Schema, NewStepIsEmptyVisibleEverywhereAndOwnsItsSequences) {
    Step a;
    Step b;
    EXPECT_EQ(a.title, "");
    EXPECT_EQ(a.explanation, "");
    EXPECT_TRUE(a.equations.empty());
    EXPECT_FALSE(a.figure || a.answer || a.note || a.table);
    EXPECT_TRUE(a.checks.empty());
    for (auto mode : MODE_NAMES) EXPECT_TRUE(a.visible_in(mode)) << mode;
    a.equations.push_back({.latex = "x = 1"});
    a.checks.push_back({"x = 1", true});
    EXPECT_TRUE(b.equations.empty());
    EXPECT_TRUE(b.checks.empty());
    EXPECT_NE(a, b);

    const Equation eq{.latex = "A_y = 5"};
    EXPECT_EQ(eq.role, "governing");
    EXPECT_FALSE(eq.number);
    EXPECT_TRUE(eq.highlights.empty());

    const SolutionDocument doc{.title = "T", .structure_type = "beam"};
    EXPECT_EQ(doc.mode, "student");
    EXPECT_EQ(doc.style, "detailed");
}

TEST(Schema, SectionLookupFindsTheFirstMatch) {
    SolutionDocument doc{.title = "T", .structure_type = "beam"};
    doc.sections = {{"reactions", "STEP 1 \u2014 first", {}},
                    {"verification", "STEP 2 \u2014 check", {}},
                    {"reactions", "STEP 3 \u2014 second", {}}};
    const SolutionDocument& cdoc = doc;
    ASSERT_NE(cdoc.section("reactions"), nullptr);
    EXPECT_EQ(cdoc.section("reactions")->heading, "STEP 1 \u2014 first");
    EXPECT_EQ(cdoc.section("Reactions"), nullptr);
    EXPECT_EQ(cdoc.section("missing"), nullptr);
}

TEST(Schema, IterTextListsVisibleTextInReadingOrder) {
    SolutionDocument doc{.title = "Beam ABC",
                         .structure_type = "beam",
                         .problem = {.given = {"L = 6 m", "w = 2 kN/m"},
                                     .required = {"Reactions"},
                                     .figure = figure("problem figure is not listed")}};

    Step full{.title = "Sum of moments",
              .explanation = "Take moments about A.",
              .equations = {{.latex = "\\sum M_A = 0"},
                            {.latex = "6B_y - 18 = 0", .role = "substituted"}},
              .figure = figure("Figure 1. Moments"),
              .answer = "B_y = 3",
              .note = "Counter-clockwise positive.",
              .table = table("Loads", {"Load", "Value"}, {core::Value::List{"w", 2}, core::Value::List{"P", 1.5}}),
              .checks = {{"\\sum F_y = 0", true}, {"\\sum M = 0", false}}};
    Step blank;  // yields two empty texts
    Step hidden{.title = "hidden", .equations = {{.latex = "secret"}}, .modes = INSTRUCTOR_MODES};
    Step sparse{.title = "sparse", .figure = figure(""), .answer = "", .note = ""};
    core::Value rows_only;
    rows_only["rows"] = core::Value::List{core::Value::List{"a", "b"}};
    Step only_rows{.title = "rows", .table = rows_only};
    Step empty_table{.title = "empty table", .table = core::Value::Map{}};

    doc.sections = {
        {"reactions", "STEP 1 \u2014 Reactions", {full, blank, hidden, sparse}},
        {"tables", "STEP 2 \u2014 Tables", {only_rows, empty_table}},
    };
    doc.final_answers = {"A_y = 3\\ \\mathrm{kN}"};
    core::Value ft = table("Member forces", {"Member", "N"}, {core::Value::List{"AB", "-2.50"}});
    ft["title"] = "Table 1";
    core::Value bare;
    bare["rows"] = core::Value::List{};
    doc.final_tables = {ft, bare};

    const Texts expected = {
        "Beam ABC", "L = 6 m", "w = 2 kN/m", "Reactions",
        "STEP 1 \u2014 Reactions",
        "Sum of moments", "Take moments about A.", "\\sum M_A = 0", "6B_y - 18 = 0", "B_y = 3",
        "Counter-clockwise positive.", "Figure 1. Moments", "Loads", "Load", "Value", "w", "2",
        "P", "1.5", "\\sum F_y = 0", "\\sum M = 0",
        "", "",                      // blank step
        "sparse", "", "",            // sparse: title, explanation, figure caption
        "STEP 2 \u2014 Tables",
        "rows", "", "", "a", "b",    // empty caption, then the cells
        "empty table", "",
        "A_y = 3\\ \\mathrm{kN}",
        "Table 1", "Member forces", "Member", "N", "AB", "-2.50",
        "", "",                      // final table without title and caption
    };
    EXPECT_EQ(doc.iter_text(), expected);
}

TEST(Schema, IterTextInCompactModeSkipsDetailStepsButKeepsHeading) {
    SolutionDocument doc{.title = "T", .structure_type = "truss", .mode = "compact"};
    doc.sections = {{"joints", "STEP 1 \u2014 Joints",
                     {Step{.title = "detail", .equations = {{.latex = "x"}},
                           .modes = DETAIL_MODES}}}};
    EXPECT_EQ(doc.iter_text(), (Texts{"T", "STEP 1 \u2014 Joints"}));

    const SolutionDocument bare{.title = "Only", .structure_type = "beam",
                                .problem = {.given = {"g"}, .required = {"r"}}};
    EXPECT_EQ(bare.iter_text(), (Texts{"Only", "g", "r"}));
}

TEST(Schema, CopiesAreDeepAndCompareByValue) {
    SolutionDocument doc{.title = "T", .structure_type = "beam"};
    doc.sections = {{"s", "STEP 1 \u2014 S",
                     {Step{.figure = figure("F"), .table = table("c", {"a"}, {core::Value::List{1}})}}}};
    doc.completeness["fbd"] = true;
    SolutionDocument copy = doc;
    EXPECT_EQ(copy, doc);
    copy.sections[0].steps[0].figure->scene["nodes"].push_back(1);
    (*copy.sections[0].steps[0].table)["caption"] = "changed";
    copy.completeness["fbd"] = false;
    EXPECT_NE(copy, doc);
    EXPECT_EQ(doc.sections[0].steps[0].figure->scene.get("nodes").size(), 0u);
    EXPECT_EQ(doc.sections[0].steps[0].table->get("caption").as_text(), "c");
    EXPECT_TRUE(doc.completeness.at("fbd"));
}


// A shared document freed by its last holder lets go of its figures and
// tables (on several threads for a long one) without touching what a copy
// still holds: scene entries the copy shares stay whole.
TEST(Schema, SharedDocumentFreedLeavesCopiesWhole) {
    for (const int steps : {1, 300}) {
        SCOPED_TRACE(steps);
        const auto shared_nodes = std::make_shared<const core::Value>(core::Value::List{1, 2, 3});
        SolutionDocument doc{.title = "T", .structure_type = "frame"};
        doc.problem.figure = figure("P");
        doc.problem.figure->scene.share("nodes", shared_nodes);
        Section section{"s", "STEP 1 \u2014 S", {}};
        for (int k = 0; k < steps; ++k) {
            Step step{.title = "step " + std::to_string(k)};
            if (k % 2 == 0) {
                step.figure = figure("F" + std::to_string(k));
                step.figure->scene.share("nodes", shared_nodes);
            } else {
                step.table = table("c", {"a"}, {core::Value::List{k}});
            }
            section.steps.push_back(std::move(step));
        }
        doc.sections.push_back(std::move(section));
        doc.final_tables.push_back(table("f", {"b"}, {core::Value::List{"x"}}));

        const SolutionDocument expected = doc;
        DocumentPtr ptr = share(std::move(doc));
        const SolutionDocument copy = *ptr;
        ptr.reset();
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(copy.problem.figure->scene.entry("nodes"), shared_nodes);
        // Held here and by the figures of `expected` and `copy` alone.
        const long figures = 1 + (steps + 1) / 2;
        EXPECT_EQ(shared_nodes.use_count(), 1 + 2 * figures);
        EXPECT_EQ(shared_nodes->size(), 3u);
    }
}

}  // namespace
