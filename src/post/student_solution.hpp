// The worked narrative of one simply supported beam for the older result
// path: from the plain model (one horizontal member drawn left to right,
// vertical point and uniform loads) and its beam diagram record
// (analysis_engine::simple_beam_diagrams) it writes the given data, seven
// worked steps, the reactions and four verification rows.  Equations are
// TeX math texts without delimiters; every number has two decimals.
//
//   auto d = analysis_engine::simple_beam_diagrams(model, 10000.0);
//   auto n = post::student_solution::build_simple_beam_solution(model, d ? &*d : nullptr);
//   if (n) n->get("steps").at(2).get("title");   // "Step 3 — Take moments about A"
//
// A model outside that path gives no narrative (no value), never an error;
// malformed records (a member that is no triple, a text that is no number)
// raise core errors.  Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/value.hpp"

namespace post::student_solution {

// The one tolerance of the narrative, m and kN.
inline constexpr double EPS = 1e-9;

// "A", "B", … "Z", "AA", "AB", …; −1 gives "Z".
std::string point_name(std::int64_t index);

// Two decimals, no grouping; a value that rounds to zero prints "0.00".
std::string number(double value);

// "upward" when value ≥ −EPS, else "downward".
std::string force_direction(double value);

// The beam's loads as resultants positive downward: {"kind": "point",
// "magnitude", "x"} or {"kind": "udl", "intensity", "start", "end",
// "magnitude", "x"}, in the model's order; none when any load lies outside
// the simple-beam path (inclined, horizontal, a couple, another kind, another
// member or joint).
std::optional<core::Value::List> load_records(const core::Value& model, const core::Value& member_id, double span);

// The narrative record {"type", "title", "labels", "span", "loads", "given",
// "steps", "reactions", "verification"}, or none (no or empty diagrams, not
// exactly one horizontal left-to-right member, a load outside the path, not
// two reaction rows).
std::optional<core::Value> build_simple_beam_solution(const core::Value& model, const core::Value* diagrams);

}  // namespace post::student_solution
