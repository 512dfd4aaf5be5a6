// Reading the Learn book's content files.
//
// One UTF-8 JSON file per book part, <data folder>/learn/<part id>.json:
//
//   {"id": "foundations", "title": "Foundations", "intro": "...",
//    "shared": {"_BEAM": {<figure>}, "_VERIFY": ["caution", "..."], "_SIGN": "text"},
//    "chapters": [{"id": "welcome", "title": "...", "summary": "...",
//                  "blocks": [["p", "..."], ["eq", "tex", "caption"], ...]}]}
//
// A block is an array whose first item is its kind, the other items in the
// order of the kind (["eq", tex, caption], ["table", headers, rows, caption],
// ["fig", figure, caption], ["example", title, [blocks...]]); the caption of
// "eq", "table" and "fig" may be left out.  Shared pieces are named once per
// file under "shared" (names begin with "_"): a block written as the text
// "_NAME" is that shared block, a figure written as "_NAME" that shared
// figure, and "{{_NAME}}" inside any text is replaced by that shared text.
//
// A figure is an object with "nodes" ([[name, x, y], ...] in drawing order)
// and optionally "members" ([[a, b], ...]), "supports" ({node: kind}),
// "loads" ([[node, dx, dy, label], ...]), "udl" and "dims" ([[a, b, label],
// ...]), "moments" ([[node, sense, label], ...]), "truss" (true/false) and
// "hinges" ([[node, ...], ...]).
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "learn/book.hpp"

namespace learn {

// The folder holding the content files: "learn" in the program's data folder
// (found as the typesetter finds its fonts); empty when none holds them.
std::filesystem::path content_folder();

// Parses one content file's text.  Throws BookLoadError naming `file` and,
// for a damaged chapter or block, the chapter id and the block's position
// (counted from 1, nested positions for blocks inside worked examples).
PartContent parse_part(std::string_view json_text, const std::filesystem::path& file, std::string_view expected_id);

// Reads and parses <folder>/<id>.json; a missing or unreadable file throws
// BookLoadError too.
PartContent load_part(const std::filesystem::path& folder, std::string_view id);

// The seven parts in book order.
std::vector<PartContent> load_content(const std::filesystem::path& folder);

}  // namespace learn
