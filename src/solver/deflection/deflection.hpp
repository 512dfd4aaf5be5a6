// Deflection methods: the deflection record of a finished analysis result.
//
// `compute` runs the deflection method `method` ("double_integration",
// "moment_area", "conjugate_beam", "unit_load", "castigliano_deflection",
// "from_displacement_method") on a finished result and returns its record
// (record.hpp), or the refusal record when members lack their properties.
// A code it does not offer raises core::DeflectionUnavailable with
// "This deflection method is not available."; a method may raise other
// value or arithmetic errors.
#pragma once

#include <string_view>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/deflection/record.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::deflection {

inline constexpr std::string_view NOT_AVAILABLE = "This deflection method is not available.";

Record compute(const model::structure::StructuralModel& model,
               const engine::types::Classification& cls,
               const result::AnalysisResult& result, std::string_view method,
               const methods::AnalysisOptions& options);

// A rough estimate, from the model's size alone, of the seconds that the
// deflection method `method` adds to an analysis on a desktop computer of
// today; 0 where it adds next to nothing.  The method dialog warns of a
// slow choice with it.  The unit-load integral (Castigliano's too) chooses
// its redundants in one sparse elimination and solves the released
// structure by sparse statics, so its cost grows a little faster than the
// number of joint equations (3 per frame joint, 2 per truss joint):
// bench/deflection_bench.cpp times it beside the direct stiffness run on
// frames up to 100 × 100 bays (30,603 equations, about 0.7 s more).  Keep
// it in step with unit_load.
double estimated_seconds(const model::structure::StructuralModel& model,
                         const engine::types::Classification& cls, std::string_view method);

}  // namespace solver::deflection
