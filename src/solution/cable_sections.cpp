#include "solution/cable_sections.hpp"

#include <string>

#include "core/errors.hpp"

namespace solution::cable_sections {

// The cable worked solution is not available yet: refuse rather than return
// a document that pretends to be one.
schema::SolutionDocument build(const model::structure::StructuralModel& /*model*/,
                               const engine::types::Classification& /*cls*/,
                               const solver::result::AnalysisResult& /*result*/,
                               std::string_view /*mode*/) {
    throw core::ValueError(std::string(UNAVAILABLE));
}

}  // namespace solution::cable_sections
