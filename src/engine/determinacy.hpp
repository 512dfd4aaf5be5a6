// Degree of static indeterminacy of a plane structure by the classical
// counting formulas, written out with its numbers for the user.
//
//   truss:          degree = m + r − 2j          (support moments not counted)
//   beam and frame: degree = r + 3m − 3j − h
//
// with m the members, j the joints that members use, r the reaction
// components of the supports at those joints and h the moment conditions
// taken away by member end releases.  The external part is max(0, r − 3).
// Nothing is checked or clamped beyond that: a negative degree (a mechanism
// by count) is reported as counted.
#pragma once

#include <string_view>

#include "engine/types.hpp"
#include "model/structure.hpp"

namespace engine::determinacy {

// h: for every joint that members use, the released member ends there (both
// ends of a member of role "truss" count as released) — all of them at a
// joint with a fixed support whose moment is held, otherwise at most one
// fewer than the number of member ends at the joint.  Never negative.
int release_count(const model::structure::StructuralModel& model);

// The count for the structure type: "truss" (exact text) takes the truss
// formula, any other text the beam-and-frame formula.
types::Determinacy determinacy(const model::structure::StructuralModel& model,
                               std::string_view structure_type);

}  // namespace engine::determinacy
