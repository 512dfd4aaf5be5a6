#include "solver/deflection/deflection.hpp"

#include <string>

#include "core/errors.hpp"

namespace solver::deflection {

// No deflection method is offered yet: every code is reported as not
// available, which the shared finishing records as the deflection's failure
// record while the rest of the analysis stands.  The methods replace this
// body as they arrive.
Record compute(const model::structure::StructuralModel& /*model*/,
                    const engine::types::Classification& /*cls*/,
                    const result::AnalysisResult& /*result*/, std::string_view /*method*/,
                    const methods::AnalysisOptions& /*options*/) {
    throw core::DeflectionUnavailable(std::string(NOT_AVAILABLE));
}

}  // namespace solver::deflection
