// The quiz form of a worked solution: the same document without its prose,
// laid out like a submitted quiz answer.  It only removes text, never
// computes anything, so its numbers are always those of the detailed
// solution.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "solution/schema.hpp"

namespace solution::quiz {

// Whether `step` still shows something in `mode` once its prose is removed:
// it is visible in the mode and has a counted equation (in "compact" only
// "governing" and "result" lines count), a non-empty answer, a table with
// entries, a figure, or checks.  Title, explanation and note never count.
bool _has_work(const schema::Step& step, std::string_view mode);

// Numbers the sections 1, 2, 3, … in order: a heading that holds "—"
// (U+2014) becomes "STEP <n> — <text after its first dash, trimmed>"; a
// heading without the dash is left as it is but still takes its number.
void number_headings(std::vector<schema::Section>& sections);

// The quiz form of `doc`: a deep copy with style "quiz", keeping only the
// steps with work (explanation emptied, note removed), dropping sections
// left without steps, and numbering the remaining headings again.  `doc`
// is not changed.
schema::SolutionDocument quiz_document(const schema::SolutionDocument& doc);

}  // namespace solution::quiz
