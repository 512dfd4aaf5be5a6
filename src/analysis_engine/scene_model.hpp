// The plain model of a drawing that the equilibrium analysis, the member
// diagrams and the older result views read:
//
//   {"nodes":  {"<id>": [x, y], …}          joints in m, +X right, +Y up, drawing order
//    "members": [[id, i, j], …]             drawing order
//    "supports": [[joint, kind, angle], …]  kind as drawn, angle in degrees (90 when unset)
//    "loads": [load record, …]              logic::load_to_record, unset fields null
//    "member_releases": {"<id>": {…}, …}
//    "cable": record or null}
//
// Pure; any thread.
#pragma once

#include "core/value.hpp"
#include "model/from_canvas/from_canvas.hpp"

namespace analysis_engine {

core::Value scene_model(const model::from_canvas::AnalysisDict& dict);

}  // namespace analysis_engine
