// The classical equilibrium method: a statically determinate beam, frame or
// truss solved from equilibrium alone.
//
// It refuses a structure whose degree of static indeterminacy is not zero,
// and solves the others by the equilibrium matrix of the determinate statics:
// a truss (classified type "truss") with two equations per joint and the
// axial force of every member as its unknown, every other type as a frame
// with three equations per joint and the end-i actions of every member.  It
// writes no worked steps of its own; its record holds only
//   "method"  "classical_equilibrium"
#pragma once

#include <string>
#include <string_view>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods::equilibrium {

inline constexpr std::string_view METHOD_CODE = "classical_equilibrium";

// The refusal of an indeterminate structure, with its degree.
std::string indeterminate_message(int degree);

// Reactions, member end actions and axial forces of a determinate structure.
// A degree other than zero gives ok false with indeterminate_message; a
// structure that equilibrium cannot solve uniquely gives ok false with the
// statics' own message.  Other errors pass to the caller.  Does not read
// `options`.
result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& options);

}  // namespace solver::methods::equilibrium
