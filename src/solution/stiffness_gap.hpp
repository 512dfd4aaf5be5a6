// Why the members' stiffness is no number, in words for the student.
//
//   const auto gap = solution::stiffness_gap(model, labels, truss);
//   // gap.clause: "E and I are not assigned", "E is not assigned" where
//   // every member has a section but none a material, or, for members whose section
//   // or material is assigned with a zero value, "The section \"W\"
//   // (member AB) has A = 0 and I = 0"; gap.remedy: what to do.
#pragma once

#include <string>

#include "model/structure.hpp"
#include "solution/labels.hpp"

namespace solution {

// The clause begins a sentence; `assigned` is true when it names zero (or
// negative) values of assigned sections and materials rather than missing
// ones.  A truss member needs E and A, any other E and I.
struct StiffnessGap {
    std::string clause;
    std::string remedy;
    bool assigned = false;
};
StiffnessGap stiffness_gap(const model::structure::StructuralModel& model, const labels::Labels& labels, bool truss);

}  // namespace solution
