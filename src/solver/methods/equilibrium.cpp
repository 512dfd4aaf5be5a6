#include "solver/methods/equilibrium.hpp"

#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/value.hpp"
#include "solver/statics.hpp"

namespace solver::methods::equilibrium {

std::string indeterminate_message(int degree) {
    return "This structure is statically indeterminate (degree " + core::num::integer(degree) +
           "); equilibrium alone is insufficient. Choose one of the indeterminate methods "
           "listed for it.";
}

result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& /*options*/) {
    result::AnalysisResult out;
    const int degree = cls.degree();
    if (degree != 0) {
        out.ok = false;
        out.message = indeterminate_message(degree);
        return out;
    }

    const std::string_view kind = cls.structure_type() == "truss" ? "truss" : "frame";
    statics::DeterminateResult sol;
    try {
        sol = statics::solve_determinate(model, kind);
    } catch (const core::StaticsError& e) {
        out.ok = false;
        out.message = e.what();
        return out;
    }

    out.ok = true;
    out.reactions = std::move(sol.reactions);
    out.end_forces = std::move(sol.end_forces);
    out.axial = std::move(sol.axial);
    core::Value::Map record;
    record.insert_or_assign("method", core::Value(METHOD_CODE));
    out.record = core::Value(std::move(record));
    return out;
}

}  // namespace solver::methods::equilibrium
