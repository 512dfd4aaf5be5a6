// From a document to layout units: reading order, headings and their
// styles, audience modes, step blocks, table panels, figures, and the
// final answers or final tables.
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ui_tk::paged_layout;
namespace sch = solution::schema;
using core::Value;

namespace {

// A short description of a block: its kind and text.
std::string describe(const Block& b) {
    if (const auto* n = dynamic_cast<const Note*>(&b)) return "note:" + n->text;
    if (const auto* t = dynamic_cast<const TextBlock*>(&b)) return "text:" + t->text;
    if (const auto* g = dynamic_cast<const EquationGroup*>(&b)) {
        std::string out = "eqs:";
        for (const auto& e : g->eqs()) out += e.latex + ";";
        return out;
    }
    if (const auto* a = dynamic_cast<const AnswerBox*>(&b)) return "answer:" + a->latex;
    if (const auto* c = dynamic_cast<const CheckBlock*>(&b)) return c->ok ? "check:ok" : "check:failed";
    if (dynamic_cast<const FigureBlock*>(&b) != nullptr) return "figure";
    if (const auto* t = dynamic_cast<const TableBlock*>(&b)) return "table:" + std::to_string(t->rows.size());
    return "?";
}

std::vector<std::vector<std::string>> outline(const std::vector<Unit>& units) {
    std::vector<std::vector<std::string>> out;
    for (const Unit& u : units) {
        std::vector<std::string> names;
        for (const auto& b : u) names.push_back(describe(*b));
        out.push_back(names);
    }
    return out;
}

sch::Equation eq(std::string latex, std::string role) {
    sch::Equation e;
    e.latex = std::move(latex);
    e.role = std::move(role);
    return e;
}

Value small_table(int cols) {
    Value t = Value::Map{};
    Value::List heads;
    for (int c = 0; c < cols; ++c) heads.push_back("H" + std::to_string(c));
    t["columns"] = Value(std::move(heads));
    t["rows"] = Value(Value::List{Value(Value::List{"a"})});
    t["caption"] = "T";
    return t;
}

sch::DocumentPtr document() {
    auto doc = std::make_shared<sch::SolutionDocument>();
    doc->title = "Beam \u2014 Equilibrium";
    sch::Figure f;
    f.scene = Value(Value::Map{});
    f.caption = "Problem figure";
    doc->problem.figure = f;
    doc->problem.given = {"Span 6 m", "Load 20 kN"};
    doc->problem.required = {"Reactions", "Moments", "Deflection"};

    sch::Section one;
    one.key = "reactions";
    one.heading = "STEP 1 \u2014 Reactions";
    sch::Step full;
    full.title = "Moments about A";
    full.explanation = "Counter-clockwise positive.";
    full.equations = {eq("a", "governing"), eq("b", "substituted"), eq("c", "result"), eq("d", "simplified")};
    full.answer = "B_y = 10";
    full.checks = {{"x", true}, {"y", false}};
    full.note = "A note.";
    full.table = small_table(12);  // two panels
    sch::Figure sf;
    sf.scene = Value(Value::Map{});
    full.figure = sf;
    sch::Step hidden;
    hidden.title = "Only for instructors";
    hidden.modes = sch::INSTRUCTOR_MODES;
    sch::Step bare;  // nothing to show
    bare.explanation = "Only prose.";
    one.steps = {full, hidden, bare};

    sch::Section two;
    two.key = "extra";
    two.heading = "STEP 2 \u2014 Instructor notes";
    sch::Step only;
    only.title = "Hidden";
    only.modes = sch::INSTRUCTOR_MODES;
    two.steps = {only};
    doc->sections = {one, two};
    doc->final_answers = {"A_y = 10", "B_y = 10"};
    return doc;
}

using O = std::vector<std::vector<std::string>>;

}  // namespace

TEST(Units, ReadingOrderInTheStudentMode) {
    const auto units = ui_tk::paged_layout::units(document(), "student");
    EXPECT_EQ(outline(units),
              (O{{"text:Beam \u2014 Equilibrium"},
                 {"text:PROBLEM", "figure"},
                 {"text:GIVEN", "text:\u2022  Span 6 m", "text:\u2022  Load 20 kN"},
                 {"text:REQUIRED", "text:1.  Reactions", "text:2.  Moments", "text:3.  Deflection"},
                 {"text:SOLUTION"},
                 {"text:STEP 1 \u2014 Reactions", "text:Moments about A", "text:Counter-clockwise positive.",
                  "eqs:a;b;c;d;", "answer:B_y = 10", "check:ok", "check:failed", "note:A note."},
                 {"table:1"},
                 {"table:1"},
                 {"figure"},
                 {"text:Only prose."},
                 {"text:STEP 2 \u2014 Instructor notes"},
                 {"text:FINAL ANSWERS", "eqs:A_y = 10;", "eqs:B_y = 10;"}}));
    // Final answers are numberless result lines.
    const auto* answer = dynamic_cast<const EquationGroup*>(units.back()[1].get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->eqs()[0].role, "result");
    EXPECT_FALSE(answer->eqs()[0].number.has_value());
    // Panels captioned by their columns.
    const auto* panel = dynamic_cast<const TableBlock*>(units[6][0].get());
    EXPECT_EQ(panel->table->get("caption").as_text(), "T Columns 1\u20138 of 11.");
}

TEST(Units, CompactAndInstructorModes) {
    const auto compact = outline(ui_tk::paged_layout::units(document(), "compact"));
    // No explanation; only governing and result equations; the rest stays.
    EXPECT_EQ(compact[5], (std::vector<std::string>{"text:STEP 1 \u2014 Reactions", "text:Moments about A", "eqs:a;c;",
                                                    "answer:B_y = 10", "check:ok", "check:failed", "note:A note."}));
    EXPECT_EQ(compact[9], std::vector<std::string>{});  // a shown step with nothing left
    const auto instructor = outline(ui_tk::paged_layout::units(document(), "instructor"));
    EXPECT_EQ(instructor[9], std::vector<std::string>{"text:Only for instructors"});
    EXPECT_EQ(instructor[11], (std::vector<std::string>{"text:STEP 2 \u2014 Instructor notes", "text:Hidden"}));
}

TEST(Units, HeadingStyles) {
    const auto units = ui_tk::paged_layout::units(document(), "student");
    auto text = [&](std::size_t u, std::size_t b) { return dynamic_cast<const TextBlock*>(units[u][b].get()); };
    struct Case {
        const TextBlock* block;
        double size;
        const char* weight;
        Rgb color;
        double before, after, indent;
        bool keep;
        const char* section;
    };
    const Case cases[] = {
        {text(0, 0), 14, "bold", INK, 0, 8, 0, false, ""},
        {text(1, 0), 13, "bold", SUB, 6, 4, 0, true, "problem"},
        {text(2, 0), 13, "bold", SUB, 8, 2, 0, true, ""},
        {text(2, 1), 12, "regular", INK, 0, 1, 12, false, ""},
        {text(3, 0), 13, "bold", SUB, 8, 2, 0, true, ""},
        {text(3, 3), 12, "regular", INK, 0, 1, 12, false, ""},
        {text(4, 0), 14, "bold", INK, 14, 4, 0, true, ""},  // "SOLUTION" goes with what follows
        {text(5, 0), 14, "bold", INK, 14, 6, 0, true, "reactions"},
        {text(5, 1), 13, "bold", SUB, 8, 3, 0, true, ""},
        {text(5, 2), 12, "regular", INK, 0, 4, 0, false, ""},
        {text(11, 0), 14, "bold", INK, 18, 6, 0, true, "final"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.block, nullptr);
        SCOPED_TRACE(c.block->text);
        EXPECT_EQ(c.block->size, c.size);
        EXPECT_EQ(c.block->weight, c.weight);
        EXPECT_EQ(c.block->color, c.color);
        EXPECT_EQ(c.block->before, c.before);
        EXPECT_EQ(c.block->after, c.after);
        EXPECT_EQ(c.block->indent, c.indent);
        EXPECT_EQ(c.block->keep_with_next, c.keep);
        EXPECT_EQ(c.block->section, c.section);
        EXPECT_EQ(c.block->family, "sans");
        EXPECT_EQ(c.block->align, "left");
    }
}

TEST(Units, FinalTablesReplaceTheFinalAnswers) {
    auto doc = std::make_shared<sch::SolutionDocument>(*document());
    Value t1 = small_table(3), t2 = small_table(12);
    t1["title"] = "Table 1. Reactions";
    doc->final_tables = {t1, t2};  // the second has no title and is never cut
    const auto units = ui_tk::paged_layout::units(doc, "student");
    const auto o = outline(units);
    EXPECT_EQ(o[o.size() - 2], (std::vector<std::string>{"text:FINAL ANSWERS", "text:Table 1. Reactions", "table:1"}));
    EXPECT_EQ(o.back(), (std::vector<std::string>{"text:", "table:1"}));
    const auto* first_title = dynamic_cast<const TextBlock*>(units[units.size() - 2][1].get());
    const auto* second_title = dynamic_cast<const TextBlock*>(units.back()[0].get());
    EXPECT_EQ(first_title->before, 4);
    EXPECT_EQ(second_title->before, 10);
    EXPECT_EQ(second_title->size, 13);
    EXPECT_TRUE(second_title->keep_with_next);
    // Neither answers nor tables: the heading alone.
    auto none = std::make_shared<sch::SolutionDocument>(*document());
    none->final_answers.clear();
    EXPECT_EQ(outline(ui_tk::paged_layout::units(none, "student")).back(),
              std::vector<std::string>{"text:FINAL ANSWERS"});
}

TEST(Units, FiguresShareTheDocumentAndAProblemNeedsItsFigure) {
    const auto doc = document();
    const auto units = ui_tk::paged_layout::units(doc, "student");
    const auto* fig = dynamic_cast<const FigureBlock*>(units[1][1].get());
    ASSERT_NE(fig, nullptr);
    EXPECT_EQ(fig->figure.get(), &*doc->problem.figure);
    EXPECT_EQ(fig->w(), 574);
    auto missing = std::make_shared<sch::SolutionDocument>(*doc);
    missing->problem.figure.reset();
    EXPECT_THROW(ui_tk::paged_layout::units(missing, "student"), core::KeyError);
}

// The bar's reading share of a layout counts each step as its pages cost:
// one, and one for each equation and each row of its table, and each final
// table's rows as that table is reached.  Counted one a step, the bar of a
// large frame's document stood full while its member steps and its tables
// were still laid out, page after page.
TEST(Units, TheReadingShareCountsEquationsAndRowsAsTheyAreReached) {
    auto doc = std::make_shared<sch::SolutionDocument>();
    doc->title = "Frame";
    sch::Figure f;
    f.scene = Value(Value::Map{});
    doc->problem.figure = f;
    const auto rows = [](int n) {
        Value t = Value::Map{};
        t["columns"] = Value(Value::List{Value("Member"), Value("N")});
        Value::List list;
        for (int k = 0; k < n; ++k) list.push_back(Value(Value::List{Value("M" + std::to_string(k)), Value("1")}));
        t["rows"] = Value(std::move(list));
        return t;
    };
    sch::Section members;
    members.key = "members";
    members.heading = "Members";
    sch::Step worked;
    worked.title = "Member AB";
    worked.equations = {eq("a", "governing"), eq("b", "result"), eq("c", "result")};
    sch::Step tabled;
    tabled.title = "End forces";
    tabled.table = rows(100);
    members.steps = {worked, tabled};
    doc->sections = {members};
    doc->final_tables = {rows(200), rows(50)};

    DocumentUnits source(doc, "student");
    EXPECT_EQ(source.steps_total(), (1 + 3) + (1 + 100) + 1 + 200 + 50);
    std::vector<std::int64_t> read;
    while (source.next()) read.push_back(source.steps_read());
    ASSERT_GE(read.size(), 3u);
    EXPECT_EQ(read.back(), source.steps_total());
    // The first final table is reached with its own rows, and before the
    // second's.
    EXPECT_EQ(read[read.size() - 2], source.steps_total() - 50);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
}
