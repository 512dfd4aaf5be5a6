// The Learn book: chapters as immutable records of typed blocks, the book
// index (numbering, lookup, visible text, search, equation list).
//
// The book's words live in seven UTF-8 JSON files, one per book part, in the
// data folder's "learn" folder (see loader.hpp); this unit holds only their
// shapes.  Everything here is free of any UI toolkit.
//
//   for (const learn::BookPart& part : learn::parts())        // "Part 1 · Foundations"
//       for (const learn::Section& s : part.sections) ...      // s.number "1.1"
//   learn::search("carry-over");                              // moment_distribution
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "core/ordered_map.hpp"

namespace learn {

// --- figure specification -----------------------------------------------------
// A structure sketch: coordinates in metres, x to the right, y upward.  A node
// name beginning with "_" is an auxiliary point drawn without its name.

struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct MemberSpec {
    std::string a, b;
    friend bool operator==(const MemberSpec&, const MemberSpec&) = default;
};

// An arrow at `node` along (dx, dy), y upward; only the direction counts.
struct PointLoad {
    std::string node;
    double dx = 0.0;
    double dy = 0.0;
    std::string label;
    friend bool operator==(const PointLoad&, const PointLoad&) = default;
};

// A uniform load from node a to node b, or a dimension line between them.
struct SpanLabel {
    std::string a, b, label;
    friend bool operator==(const SpanLabel&, const SpanLabel&) = default;
};

// An applied couple; sense "cw" or "ccw".
struct Couple {
    std::string node, sense, label;
    friend bool operator==(const Couple&, const Couple&) = default;
};

struct FigureSpec {
    core::OrderedMap<std::string, Point> nodes;  // drawing order of the names
    std::vector<MemberSpec> members;
    core::OrderedMap<std::string, std::string> supports;  // node -> "pin", "roller", "fixed"
    std::vector<PointLoad> loads;
    std::vector<SpanLabel> udl;
    std::vector<Couple> moments;
    bool truss = false;
    std::vector<std::vector<std::string>> hinges;  // stored only, never drawn
    std::vector<SpanLabel> dims;
    friend bool operator==(const FigureSpec&, const FigureSpec&) = default;
};

// --- blocks -------------------------------------------------------------------
// Eleven kinds; texts of paragraphs and steps mark bold spans with "**".

struct H {
    std::string text;
    friend bool operator==(const H&, const H&) = default;
};
struct P {
    std::string text;
    friend bool operator==(const P&, const P&) = default;
};
struct Eq {
    std::string tex;
    std::string caption;  // empty when absent
    friend bool operator==(const Eq&, const Eq&) = default;
};
struct Note {
    std::string title, text;
    friend bool operator==(const Note&, const Note&) = default;
};
struct Caution {
    std::string text;
    friend bool operator==(const Caution&, const Caution&) = default;
};
struct Ask {
    std::string question, answer;  // the answer stays hidden until asked for
    friend bool operator==(const Ask&, const Ask&) = default;
};
struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string caption;
    friend bool operator==(const Table&, const Table&) = default;
};
struct Fig {
    std::shared_ptr<const FigureSpec> spec;  // shared when one sketch appears in several chapters
    std::string caption;
    friend bool operator==(const Fig& a, const Fig& b) {
        const bool same_spec = a.spec == b.spec || (a.spec && b.spec && *a.spec == *b.spec);
        return same_spec && a.caption == b.caption;
    }
};
struct Step {
    std::string text;
    friend bool operator==(const Step&, const Step&) = default;
};
struct App {
    std::string text;
    friend bool operator==(const App&, const App&) = default;
};
struct Example;

using Block = std::variant<H, P, Eq, Note, Caution, Ask, Table, Fig, Example, Step, App>;

// A worked example: a titled, boxed run of blocks (examples may nest).
struct Example {
    std::string title;
    std::vector<Block> blocks;
    friend bool operator==(const Example&, const Example&) = default;
};

using Blocks = std::shared_ptr<const std::vector<Block>>;

// The kind names, in the order of Block's alternatives.
inline constexpr std::array<std::string_view, 11> KINDS{"h",     "p",   "eq",      "note", "caution", "ask",
                                                        "table", "fig", "example", "step", "app"};

// The kind name of a block ("h", "eq", ...).
std::string_view kind_name(const Block& block) noexcept;

// --- makers -------------------------------------------------------------------
// Plain functions of their arguments; they check nothing.

Block h(std::string text);
Block p(std::string text);
Block eq(std::string tex, std::string caption = "");
Block note(std::string title, std::string text);
Block caution(std::string text);
Block ask(std::string question, std::string answer);
Block table(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows, std::string caption = "");
Block fig(std::shared_ptr<const FigureSpec> spec, std::string caption = "");
Block step(std::string text);
Block app(std::string text);
Block example(std::string title, std::vector<Block> blocks = {});

// --- records ------------------------------------------------------------------

// One chapter.  `part` and `number` ("k.j") are filled by parts() only.
struct Section {
    std::string id;
    std::string title;
    std::string summary;
    Blocks blocks = std::make_shared<const std::vector<Block>>();
    std::string part;
    std::string number;

    const std::vector<Block>& block_list() const;
    friend bool operator==(const Section& a, const Section& b);
};

// One part of the book; `title` reads "Part k · <title>".
struct BookPart {
    std::string id;
    std::string title;
    std::string intro;
    std::vector<Section> sections;
    friend bool operator==(const BookPart&, const BookPart&) = default;
};

// One content file as loaded: the part's own title (without its number), its
// introduction and its chapters with `part` and `number` left empty.
struct PartContent {
    std::string id;
    std::string title;
    std::string intro;
    std::vector<Section> sections;
};

// The content files in book order; the position is the part's number.
inline constexpr std::array<std::string_view, 7> PART_IDS{"foundations",  "determinate", "deflections", "force_methods",
                                                          "displacement", "approximate", "nscp"};

// --- errors -------------------------------------------------------------------

// A chapter id the book does not hold; what() is the id in quotes.
class ChapterNotFound : public core::KeyError {
public:
    explicit ChapterNotFound(std::string id);
    const std::string& id() const noexcept { return id_; }

private:
    std::string id_;
};

// A content file that is missing or damaged.  file() names it, reason() says
// what is wrong (for a damaged block: the chapter and the block).
class BookLoadError : public core::ValueError {
public:
    BookLoadError(std::filesystem::path file, std::string reason);
    const std::filesystem::path& file() const noexcept { return file_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::filesystem::path file_;
    std::string reason_;
};

// The text the Learn page shows in place of the book:
// "The Learn book could not be loaded.\n<file>: <reason>".
std::string load_failure_text(const BookLoadError& error);

// --- index --------------------------------------------------------------------
// The book is loaded once, at the first call, from the data folder; a missing
// or damaged file throws BookLoadError (again at the next call).

// Numbers and groups the given content (one entry per part, in book order).
std::vector<BookPart> number_parts(const std::vector<PartContent>& content);

std::vector<BookPart> parts();
std::vector<Section> sections();
// Exact id match; ChapterNotFound otherwise.
Section section(std::string_view section_id);
BookPart part_of(std::string_view section_id);

// Everything a reader can see in the chapter: title, summary and the blocks'
// texts joined by line feeds, with every "**" removed.
std::string plain_text(const Section& s);

// The chapters (in reading order) whose lower-cased visible text contains
// every word of the lower-cased query; a blank query gives every chapter.
std::vector<Section> search(std::string_view query);
// The same over a given list of chapters.
std::vector<Section> search_in(const std::vector<Section>& chapters, std::string_view query);

// Every display equation's TeX, in order, recursing into worked examples.
std::vector<std::string> equations(const std::vector<Block>& blocks);
std::vector<std::string> equations();

// Full Unicode lower-casing of UTF-8 text (bytes that are not UTF-8 are kept).
std::string lower(std::string_view text);
// The query's words: split at runs of Unicode white space, empty pieces dropped.
std::vector<std::string> words(std::string_view text);

}  // namespace learn
