// The conversions that project documents are read with.  A file is
// untrusted, so every reading goes through here and fails with one of the
// program's error kinds, never with an undefined cast:
//
//   core::TypeError      the value has the wrong shape (null, list, map ...)
//   core::ValueError     a text or a NaN that does not read as wanted
//   core::KeyError       an element by position asked of a map
//   core::IndexError     an element beyond the end of a row
//   core::OverflowError  a number that does not fit (infinity as integer,
//                        an integer beyond 64 bits)
//
// Rows are read as sequences: a list by its elements, a text by its
// characters (one-character texts), a map by its keys.  Numbers, bools and
// null are no sequences (TypeError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace persistence::conv {

// Number of elements of a list, characters of a text, entries of a map.
std::size_t length(const core::Value& row);

// The element at `index`: a list element, a text's character; a map gives
// KeyError, a position past the end IndexError.
core::Value item(const core::Value& row, std::size_t index);

// The elements of a sequence in order (list elements, characters, map keys).
std::vector<core::Value> elements(const core::Value& seq);

// False for null, false, 0, 0.0, "", [] and {}; true otherwise.
using core::truthy;

// To an integer: integers as they are, reals truncated toward zero, bools as
// 1/0, a text spelling a whole decimal number (blanks around it allowed).
std::int64_t to_int(const core::Value& v);

// To a double: numbers, bools as 1.0/0.0, a text spelling a decimal number
// or nan/inf/infinity (any case, optional sign; blanks around allowed).
double to_float(const core::Value& v);

// To text: a text unchanged, an integer as its digits, anything else in its
// printed form.
std::string to_text(const core::Value& v);

}  // namespace persistence::conv
