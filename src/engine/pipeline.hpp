// The classification of one structural model, from end to end.
//
// `classify` runs the stages in a fixed order: a model carrying a cable goes
// to the cable classification and nothing else runs; otherwise the labels,
// the basic issues, the early answer for a model without members, the
// structure type, the notes on loads between truss joints, the determinacy,
// the stability (skipped when there are blocking issues), the "Potential
// mechanism" rule, the characteristics, the "all_missing" tag, the sway
// count, the method catalogue, the constant-stiffness note, and whether the
// model can be analysed.
//
// Problems of the model are reported in the result, never raised: blocking
// problems in `issues`, remarks in `warnings`, instability in `stability`,
// and `can_analyze` false.  This holds also for a damaged model (members,
// supports or loads naming missing joints or members, numbers that are not
// finite): the later stages then still run and the result keeps the
// input-check messages.
//
// Pure and thread-agnostic: reads the model only, keeps no state, touches no
// window, file or setting.
#pragma once

#include "engine/types.hpp"
#include "model/structure.hpp"

namespace engine::pipeline {

// The stability verdicts.
inline constexpr const char* STABLE = "Stable";
inline constexpr const char* UNSTABLE = "Unstable";
inline constexpr const char* POTENTIAL_MECHANISM = "Potential mechanism";

// Classifies the model.  Returns a new, immutable classification.
types::ClassificationPtr classify(const model::structure::StructuralModel& model);

// The classification of a model that carries a predefined cable: type
// "cable", always "Stable", the one offer "cable_analysis", and the issues
// found by the input, number, geometry and load checks of the cable.
// Called by `classify` only for such a model.
types::Classification _classify_cable(const model::structure::StructuralModel& model);

}  // namespace engine::pipeline
