// The complete worked solution of a cable between two supports.
//
// Not available yet: `build` refuses with a core::ValueError whose message
// tells the student so.
#pragma once

#include <string_view>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"

namespace solution::cable_sections {

// The message of the refusal.
inline constexpr std::string_view UNAVAILABLE =
    "The worked solution of a cable is not available yet.";

// The worked solution of a cable.
schema::SolutionDocument build(const model::structure::StructuralModel& model,
                               const engine::types::Classification& cls,
                               const solver::result::AnalysisResult& result,
                               std::string_view mode = "student");

}  // namespace solution::cable_sections
