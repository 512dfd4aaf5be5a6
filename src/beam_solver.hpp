// The single-span beam adapter of the older full-analysis command: one
// simply supported span under point loads and uniform loads, solved by
// whole-span equilibrium and section cuts.  The main analysis engine serves
// every structure; this keeps the older plain result for simple spans.
//
// Model (core::Value map, caller's units, P and w positive downward):
//   beam      {spans: [{length}], supports: [two records, not read]}
//   loads     {point_loads: [{x (default L/2), P}],
//              udls: [{x0 (default 0), x1 (default L), w}]}
//   analysis  {discretization_dx (default L/100, at least 0.02)}
//
// Success: {status "ok", reactions [{type "Vy", x 0.0, value ra},
// {type "Vy", x L, value rb}], arrays {x, V, M}, extrema {M_max {x, value},
// M_min {x, value}}, method "classical equilibrium and section cuts"}.
// A beam of the wrong shape, a span that is not a positive finite length or
// a load off the span gives {status "error", message}; a value that does
// not convert is the conversion's exception.  Pure; any thread.
#pragma once

#include "core/value.hpp"

namespace beam_solver {

core::Value analyze_beam(const core::Value& model);

}  // namespace beam_solver
