// JSON text <-> core::Value (and <-> nlohmann::ordered_json).
//
// Reading (parse):
//   - standard JSON plus the bare words NaN, Infinity and -Infinity, read as
//     doubles (files written with allow_nan hold them);
//   - any value may stand at the top; white space (space, tab, CR, LF)
//     around it is allowed, anything else after it is an error;
//   - a number with a fraction or an exponent becomes a real (±infinity when
//     too large); one without becomes an integer, or a real when it does not
//     fit in 64 bits;
//   - object keys keep their order; a repeated key keeps its first position
//     and its last value;
//   - strings: the JSON escapes, \uXXXX with surrogate pairs (a lone
//     surrogate becomes U+FFFD); raw control characters and bytes that are not
//     UTF-8 are errors;
//   - nesting deeper than kMaxDepth arrays/objects is an error.
// Errors throw core::ValueError with the position, e.g.
//   "Expecting ',' delimiter: line 3 column 5 (char 17)"
// (line and column count from 1, char from 0, in characters).
//
// Writing (dump): see WriteOptions; the defaults give one line with ", " and
// ": " separators, pure ASCII and NaN/Infinity words, like Python's
// json.dumps.  Reals are written in the shortest form that reads back to the
// same double, integral ones with ".0" (2.0, -0.0, 1e-05, 1e+16); integers
// in decimal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/value.hpp"

namespace core::json {

// Deepest nesting of arrays and objects that parse() accepts.
inline constexpr int kMaxDepth = 512;

Value parse(std::string_view text);

struct WriteOptions {
    // nullopt: everything on one line.  N >= 0: each member and element on
    // its own line, indented N spaces per level (0 gives line breaks only).
    // Empty arrays and objects are written as [] and {}.
    std::optional<int> indent;
    // Between elements and members; nullopt means ", " on one line and ","
    // when indenting.
    std::optional<std::string> item_separator;
    // Between a key and its value.
    std::string key_separator = ": ";
    // Line break used when indenting ("\n", or "\r\n" for CR LF files).
    std::string newline = "\n";
    // true: every character outside printable ASCII (blank to tilde) is
    // escaped: \n \r \t \b \f, others as \u00XX / \uXXXX with lower-case hex,
    // characters beyond U+FFFF as surrogate pairs.  false: text is written as
    // raw UTF-8; only the quote, the backslash and control characters below
    // U+0020 are escaped.
    bool ensure_ascii = true;
    // true: non-finite reals are written as NaN, Infinity, -Infinity.
    // false: they throw core::ValueError
    // "Out of range float values are not JSON compliant".
    bool allow_nan = true;
    // Keys of every object in ascending byte (= code point) order.
    bool sort_keys = false;
};

std::string dump(const Value& value, const WriteOptions& options = {});

// --- Files ---------------------------------------------------------------------
// True when `bytes` are valid UTF-8 throughout (no overlong forms, no encoded
// surrogates, nothing beyond U+10FFFF).
bool is_utf8(std::string_view bytes);

// `bytes` without one leading UTF-8 byte-order mark (EF BB BF), if present.
// (parse() itself refuses a text that starts with the mark.)
std::string_view drop_bom(std::string_view bytes);

// The form of the program's own JSON files (projects, autosaves, the
// settings written by the project commands): one space of indent per level,
// one member or element per line, ", " / ": " separators, only printable
// ASCII in strings, NaN/Infinity words, CR LF line ends, no final newline.
WriteOptions file_form();

// Conversions for code that works with nlohmann::ordered_json.  Key order is
// kept both ways; nlohmann's unsigned integers beyond the int64 range become
// reals; binary values and discarded values throw core::TypeError.  (Note
// that nlohmann's own dump() writes a non-finite real as null: use dump()
// here to keep NaN and Infinity.)
nlohmann::ordered_json to_nlohmann(const Value& value);
Value from_nlohmann(const nlohmann::ordered_json& j);

}  // namespace core::json
