// Reading plain records: the key-value records and lists of core::Value that
// the older result path passes between its solvers, analyses and views.
//
// A field is told apart in three states: missing (the record has no such
// key), present but null, and present with a value.  `field` gives nullptr
// only for a missing key; `value` returns the fallback only then, so a key
// that holds null reads as null.  A record that is not a map has no fields.
//
// The four conversions follow the dynamic-language rules the records were
// written for:
//   to_int   an integer stays; a real is cut toward zero (2.9 → 2, −2.9 → −2);
//            true/false → 1/0; a text must spell a whole decimal number
//            (sign and surrounding blanks allowed).  A real or text beyond
//            the 64-bit range, or a non-finite real, is a core::ValueError.
//   to_real  a number gives its value; true/false → 1.0/0.0; a text must
//            spell a decimal number (fraction and exponent allowed).
//   to_text  a text as it is; anything else its repr ("None", "True", "3",
//            "2.5").
//   to_bool  the truth value: null, false, 0, 0.0, "", [] and {} are false,
//            everything else (the text "false" too) is true.
// A text that spells no number is a core::ValueError; a value of a kind that
// does not convert (null, a list, a map) is a core::TypeError.
//
// Every function is pure and may run on any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/value.hpp"

namespace core::plain_record {

// The field `key` of a map record, or nullptr when the record has no such
// key or is not a map.
const Value* field(const Value& record, const std::string& key);

// The field `key` of `record`, or `fallback` when it is missing (a field
// holding null gives null).
Value value(const Value& record, const std::string& key, const Value& fallback = Value());

// The first of `keys` that the record holds, read in order: value(record,
// "i", value(record, "start_node", fallback)) is value_of(record, {"i",
// "start_node"}, fallback).  `fallback` when none is present.
Value value_of(const Value& record, std::initializer_list<std::string_view> keys,
               const Value& fallback = Value());

// The list under `key`; an empty list when the key is missing.  A present
// value that is not a list (null included) is a core::TypeError.
const Value::List& list_or_empty(const Value& record, const std::string& key);

std::int64_t to_int(const Value& v);
double to_real(const Value& v);
std::string to_text(const Value& v);
bool to_bool(const Value& v);

// Decimal text of an id, the form of member- and node-keyed maps ("12",
// "-4").
std::string id_key(std::int64_t id);

}  // namespace core::plain_record
