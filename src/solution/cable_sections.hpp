// The complete worked solution of a cable hung between two supports.
//
// `build` turns the cable analysis (the record of solver/methods/cable,
// read through `CableRecord::from_value`) into its own document:
//
//   problem   the cable's given data and required results, Figure 1
//   STEP 1 — Cable Model            assumptions, free-body diagram (Fig. 2)
//   STEP 2 — Horizontal Tension     general cable theorem H·d(x) = M⁰(x)
//                                   (with the wL²/8f check for a uniform
//                                   load and the sag at mid-span), or the
//                                   catenary equations solved numerically
//   STEP 3 — Support Reactions      vertical and horizontal reactions
//   STEP 4 — Tension Along the Cable  T = √(H² + V²), joint table, segment
//                                   tensions on the loaded shape (Fig. 3)
//   STEP 5 — Cable Shape            drawn and loaded shape (Fig. 4)
//   STEP 6 — Verification           ΣFx, ΣFy, ΣM about A and the sag
//
// then seven final answers and the completeness of the type "cable".  The
// headings are fixed, every equation is unnumbered and every step shows in
// every audience mode.  A check is satisfied when its error is within
// 1e-6 × max(1, total load, H) (1e-4 × … for a catenary, which is solved
// numerically); an unsatisfied check is shown as such and leaves the
// document incomplete.  The model and the result are only read: the
// figures of the loaded cable are drawn on a copy of the model whose cable
// joints stand on the solved shape (`solved_model`).
#pragma once

#include <string_view>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/schema.hpp"
#include "solver/methods/cable.hpp"
#include "solver/result.hpp"

namespace solution::cable_sections {

// The largest number of cable segments whose tensions are printed in the
// member-force figure.
inline constexpr int SHOW_LOADS = 12;

// The worked solution of a cable.  A result without a cable record is a
// core error of the record's reader.
schema::SolutionDocument build(const model::structure::StructuralModel& model,
                               const engine::types::Classification& cls,
                               const solver::result::AnalysisResult& result,
                               std::string_view mode = "student");

// A copy of the model whose cable joints stand at the solved heights (above
// the drawn height of support A); every other joint, the members, supports,
// loads and the cable stay as they are.
model::structure::ModelPtr solved_model(const model::structure::StructuralModel& model,
                                        const solver::methods::cable::CableRecord& rec);

}  // namespace solution::cable_sections
