// Learn book records, makers, index, search and the content-file loader,
// on small books made here.
#include "learn/book.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "learn/loader.hpp"

namespace {

using namespace learn;

Section chapter(std::string id, std::vector<Block> blocks, std::string title = "Title",
                std::string summary = "Summary") {
    return Section{std::move(id),
                   std::move(title),
                   std::move(summary),
                   std::make_shared<const std::vector<Block>>(std::move(blocks)),
                   "",
                   ""};
}

TEST(LearnMakers, DefaultsAndShapes) {
    const Block e = eq("x = 1");
    EXPECT_EQ(kind_name(e), "eq");
    EXPECT_EQ(std::get<Eq>(e).caption, "");
    EXPECT_EQ(std::get<Table>(table({"a", "b"}, {})).rows.size(), 0u);
    EXPECT_EQ(std::get<Fig>(fig(std::make_shared<FigureSpec>())).caption, "");
    EXPECT_TRUE(std::get<Example>(example("T")).blocks.empty());
    EXPECT_EQ(step("same"), step("same"));  // no number is stored
    EXPECT_NE(step("same"), p("same"));
    const Section s{"id", "t", "s", std::make_shared<const std::vector<Block>>(), "", ""};
    EXPECT_TRUE(s.block_list().empty());
    EXPECT_EQ(s.part, "");
    EXPECT_EQ(s.number, "");
    // Every kind name in the order of the alternatives.
    const std::vector<Block> one_each{h(""),         p(""),        eq(""),      note("", ""), caution(""), ask("", ""),
                                      table({}, {}), fig(nullptr), example(""), step(""),     app("")};
    for (std::size_t i = 0; i < one_each.size(); ++i) EXPECT_EQ(kind_name(one_each[i]), KINDS[i]);
}

TEST(LearnIndex, NumbersPartsAndChapters) {
    std::vector<PartContent> content{{"one", "First", "intro 1", {chapter("a", {}), chapter("b", {})}},
                                     {"two", "Second", "intro 2", {}},
                                     {"three", "Third", "intro 3", {}}};
    for (int j = 0; j < 10; ++j) content[2].sections.push_back(chapter("c" + std::to_string(j), {}));
    const auto parts = number_parts(content);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].title, "Part 1 \u00B7 First");
    EXPECT_EQ(parts[2].title, "Part 3 \u00B7 Third");
    EXPECT_EQ(parts[0].sections[1].number, "1.2");
    EXPECT_EQ(parts[0].sections[1].part, "one");
    EXPECT_EQ(parts[2].sections[9].number, "3.10");
    EXPECT_TRUE(parts[1].sections.empty());
    // The content's own records stay unnumbered and the blocks are shared.
    EXPECT_EQ(content[0].sections[0].number, "");
    EXPECT_EQ(parts[0].sections[0].blocks.get(), content[0].sections[0].blocks.get());
}

TEST(LearnIndex, PlainTextJoinsVisibleTexts) {
    auto spec = std::make_shared<FigureSpec>();
    spec->nodes.insert_or_assign("NODENAME", Point{0, 0});
    const Section s = chapter("x", {p("a **bold** word *"), table({"H1", "H2"}, {{"c1", "c2"}}), fig(spec, "cap"),
                                    ask("Q?", "hidden"), example("Ex", {eq("\\frac{a}{b}"), step("s")})});
    EXPECT_EQ(plain_text(s), "Title\nSummary\na bold word *\nH1 H2\nc1 c2\n\ncap\nQ?\nhidden\nEx\n\\frac{a}{b}\n\ns");
    // An equation without caption leaves a final empty line.
    EXPECT_EQ(plain_text(chapter("y", {eq("x^2")})), "Title\nSummary\nx^2\n");
}

TEST(LearnIndex, Equations) {
    const std::vector<Block> blocks{eq("a"), example("E", {eq("b"), p("no"), eq("c")}), eq("a")};
    EXPECT_EQ(equations(blocks), (std::vector<std::string>{"a", "b", "c", "a"}));
    EXPECT_TRUE(equations(std::vector<Block>{}).empty());
}

TEST(LearnSearch, WordsAndCase) {
    auto spec = std::make_shared<FigureSpec>();
    spec->nodes.insert_or_assign("Zeta", Point{0, 0});
    spec->loads.push_back({"Zeta", 0, -1, "77 kN"});
    const std::vector<Section> book{
        chapter("greek", {p("The angle Θ and ΣF")}),
        chapter("answer", {ask("Where?", "hidden treasure")}),
        chapter("tex", {eq("\\frac{dV}{dx}")}),
        chapter("figure", {fig(spec, "")}),
        chapter("cells", {table({"Head"}, {{"cellword"}}), example("Ex", {step("deep **inside**")})}),
        chapter("istanbul", {p("İstanbul")}),
    };
    const auto ids = [&](std::string_view q) {
        std::vector<std::string> out;
        for (const auto& s : search_in(book, q)) out.push_back(s.id);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(ids("θ σf"), V{"greek"});  // Greek capitals match small letters
    EXPECT_EQ(ids("ΣF"), V{"greek"});
    EXPECT_EQ(ids("TREASURE"), V{"answer"});  // hidden answers count
    EXPECT_EQ(ids("\\frac{dv}"), V{"tex"});   // TeX source counts
    EXPECT_EQ(ids("zeta"), V{});              // figure labels do not
    EXPECT_EQ(ids("77"), V{});
    EXPECT_EQ(ids("cellword head"), V{"cells"});
    EXPECT_EQ(ids("inside deep"), V{"cells"});
    EXPECT_EQ(ids("**inside"), V{});                     // markers are not text
    EXPECT_EQ(ids("title where"), V{"answer"});          // words in different texts
    EXPECT_EQ(ids("i\u0307stanbul"), V{"istanbul"});     // full lower-casing of İ
    EXPECT_EQ(ids("where\u00A0treasure"), V{"answer"});  // no-break space splits words
    EXPECT_EQ(ids("where\u3000hidden"), V{"answer"});
    EXPECT_EQ(ids("").size(), book.size());
    EXPECT_EQ(ids(" \t\n").size(), book.size());
    EXPECT_EQ(ids("where hidden missing"), V{});
}

TEST(LearnSearch, LowerAndWords) {
    EXPECT_EQ(lower("ÀÉΔΣ Ω"), "àéδσ ω");
    EXPECT_EQ(lower("\xff"
                    "A"),
              "\xff"
              "a");  // a stray byte stays
    EXPECT_EQ(words("  Least \t WORK  "), (std::vector<std::string>{"Least", "WORK"}));
    EXPECT_TRUE(words(" \u2003 ").empty());
}

TEST(LearnErrors, UnknownChapterCarriesItsId) {
    const ChapterNotFound e("Welcome");
    EXPECT_EQ(e.id(), "Welcome");
    const core::KeyError& base = e;
    EXPECT_STREQ(base.what(), "'Welcome'");
}

// --- loader -------------------------------------------------------------------

std::string file_with(std::string_view blocks, std::string_view shared = "{}") {
    return std::string(R"({"id": "foundations", "title": "T", "intro": "I", "shared": )") + std::string(shared) +
           R"(, "chapters": [{"id": "first", "title": "t", "summary": "s", "blocks": [["p", "ok"]]},
              {"id": "second", "title": "t", "summary": "s", "blocks": )" +
           std::string(blocks) + "}]}";
}

TEST(LearnLoader, ReadsEveryKindAndSharedPieces) {
    const std::string text = file_with(
        R"([["h", "H"], ["eq", "x"], ["eq", "y", "cap"], ["note", "t", "n {{_S}}."],
            ["caution", "c"], ["ask", "q", "a"], ["table", ["A", "B"], [["1", ""]]],
            ["fig", "_FIG", "c"], ["fig", {"nodes": [["B", 1, 2], ["A", 0, 0]], "truss": true}],
            ["example", "E", [["step", "s"], ["example", "inner", []]]], ["app", "here"], "_V"])",
        R"({"_S": "shared words", "_V": ["caution", "verify"],
            "_FIG": {"nodes": [["A", 0, 0], ["_P", 2, 0]], "members": [["A", "_P"]],
                     "supports": {"A": "fixed"}, "loads": [["_P", 1, 0, "5 kN"]],
                     "udl": [["A", "_P", "2 kN/m"]], "dims": [["A", "_P", "2 m"]],
                     "moments": [["A", "cw", "3 kN·m"]], "hinges": [["A"]]}})");
    const PartContent part = parse_part(text, "f.json", "foundations");
    ASSERT_EQ(part.sections.size(), 2u);
    const auto& b = part.sections[1].block_list();
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(b[1], eq("x", ""));
    EXPECT_EQ(b[3], note("t", "n shared words."));
    EXPECT_EQ(b[6], table({"A", "B"}, {{"1", ""}}));
    const FigureSpec& shared_fig = *std::get<Fig>(b[7]).spec;
    EXPECT_EQ(shared_fig.supports.at("A"), "fixed");
    EXPECT_EQ(shared_fig.loads[0], (PointLoad{"_P", 1, 0, "5 kN"}));
    EXPECT_EQ(shared_fig.moments.size(), 1u);
    const FigureSpec& own = *std::get<Fig>(b[8]).spec;
    EXPECT_TRUE(own.truss);
    EXPECT_EQ(own.nodes.begin()->first, "B");  // node order kept
    EXPECT_TRUE(own.supports.empty());
    EXPECT_EQ(std::get<Example>(b[9]).blocks.size(), 2u);
    EXPECT_EQ(b[11], caution("verify"));
}

TEST(LearnLoader, SharedFigureIsOneObject) {
    const std::string text =
        file_with(R"([["fig", "_F"], ["fig", "_F", "again"]])", R"({"_F": {"nodes": [["A", 0, 0]]}})");
    const auto part = parse_part(text, "f.json", "foundations");
    const auto& b = part.sections[1].block_list();
    EXPECT_EQ(std::get<Fig>(b[0]).spec.get(), std::get<Fig>(b[1]).spec.get());
}

TEST(LearnLoader, RefusalsNameFileChapterAndBlock) {
    struct Case {
        std::string text;
        std::string reason_part;
    };
    const std::vector<Case> cases{
        {file_with(R"([["p", "a"], ["eq"]])"), "chapter 'second', block 2: 'eq' takes 1 or 2 items"},
        {file_with(R"([["pp", "a"]])"), "chapter 'second', block 1: unknown block kind 'pp'"},
        {file_with(R"([["p", 3]])"), "chapter 'second', block 1: the paragraph must be text, not int"},
        {file_with(R"([["example", "E", [["step", "s"], ["note", "only title"]]]])"),
         "chapter 'second', block 1.2: 'note' takes 2 items"},
        {file_with(R"([["table", ["A"], [["x", 1]]]])"), "block 1: row 1 item 2 must be text"},
        {file_with(R"([["fig", {"nodes": [["A", 0]]}]])"), "block 1: figure \"nodes\" entry 1 must have 3 items"},
        {file_with(R"([["fig", {"nodes": [], "color": "red"}]])"), "unknown key 'color'"},
        {file_with(R"([["fig", "_NONE"]])"), "no shared figure named '_NONE'"},
        {file_with(R"(["_MISSING"])"), "block 1: no shared block named '_MISSING'"},
        {file_with(R"([["p", "{{_NOPE}}"]])"), "no shared text named '_NOPE'"},
        {file_with(R"("x")"), "chapter 'second': \"blocks\" must be a list"},
        {R"({"id": "foundations", "title": "T", "intro": "I", "chapters": [{"id": "a", "title": "t", "blocks": []}]})",
         "chapter 'a': \"summary\" is missing"},
        {R"({"id": "nscp", "title": "T", "intro": "I", "chapters": []})", "holds the part 'nscp', not 'foundations'"},
        {R"({"id": "foundations", "title": "T", "intro": "I", "chapters": [)", "not valid JSON"},
        {"\xff\xfe", "not UTF-8"},
        {"[1]", "one JSON object"},
    };
    for (const Case& c : cases) {
        try {
            parse_part(c.text, "dir/foundations.json", "foundations");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const BookLoadError& e) {
            EXPECT_EQ(e.file(), std::filesystem::path("dir/foundations.json"));
            EXPECT_NE(e.reason().find(c.reason_part), std::string::npos) << e.reason();
            EXPECT_EQ(load_failure_text(e).rfind("The Learn book could not be loaded.\ndir/foundations.json: ", 0), 0u);
        }
    }
}

TEST(LearnLoader, MissingFileIsNamed) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_learn_missing_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "foundations.json")
            << R"({"id": "foundations", "title": "T", "intro": "I", "chapters": []})";
    }
    try {
        load_content(dir);
        ADD_FAILURE() << "a book without its second file loaded";
    } catch (const BookLoadError& e) {
        EXPECT_EQ(e.file(), dir / "determinate.json");
        EXPECT_EQ(e.reason(), "the file is missing");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
