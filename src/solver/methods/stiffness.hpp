// The matrix stiffness (direct stiffness) method.
//
// Its unknowns are all the joint displacements, solved at once by the general
// plane matrix analysis on the members' real properties.  The worked record
// keeps the global system so that the worked solution can show the degrees
// of freedom, [K]{D} = {P}, the reduced system, the solved displacements and
// the member end forces.  Keys of the record, exactly:
//   "method"  "direct_stiffness"
//   "labels"  names of the global degrees of freedom, in system order
//   "K"       global stiffness matrix before the supports: a list of rows
//             when the system has at most DENSE_K_LIMIT degrees of freedom
//             (every classroom model); above that, so that a large model's
//             record grows with its non-zero entries and not with n², a map
//             {"size": n, "entries": [[row, column, value], …]} of the
//             non-zero entries in column order (absent entries are 0)
//   "P"       global load vector (joint loads and work-equivalent member loads)
//   "d"       solved displacement of every degree of freedom (m, rad)
//   "free"    ascending positions of the degrees of freedom the supports
//             leave free (a row of the admissible-displacement basis with an
//             entry above 1e-12 in magnitude; a translation tied to another
//             one, as at an inclined roller, counts as free)
//   "kind"    "truss" or "frame"
#pragma once

#include <string_view>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods::stiffness {

// Largest system whose "K" is kept as a full list of rows.
inline constexpr int DENSE_K_LIMIT = 60;

inline constexpr std::string_view NEEDS_PROPERTIES =
    "The Matrix Stiffness Method needs E, A and I for every member.";
inline constexpr std::string_view NO_UNIQUE_SOLUTION =
    "The stiffness equations have no unique solution; the structure is unstable.";

// Analyses a truss (classified type "truss": every member needs E and A) or
// any other structure as a frame (every member needs E, A and I).  A member
// without them, or a model the matrix analysis refuses (a mechanism, no
// members, a zero-length member), gives a result with ok false and the
// method's own message, except that numbers too large to compute keep the
// analysis's result::TOO_LARGE; errors of the analysis itself pass to the
// caller.
// Does not read `options`.
result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& options);

}  // namespace solver::methods::stiffness
