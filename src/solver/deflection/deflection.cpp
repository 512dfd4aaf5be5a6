#include "solver/deflection/deflection.hpp"

#include <array>
#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "solution/labels.hpp"
#include "solver/deflection/methods.hpp"

namespace solver::deflection {

namespace {

using MethodFn = Record (*)(const model::structure::StructuralModel&,
                            const engine::types::Classification&, const result::AnalysisResult&,
                            const methods::AnalysisOptions&);

struct MethodEntry {
    std::string_view code;
    MethodFn fn;
};

// Castigliano's deflection with a dummy load is the unit-load integral.
const std::array<MethodEntry, 6> METHODS{{
    {"double_integration", &double_integration},
    {"moment_area", &moment_area},
    {"conjugate_beam", &conjugate_beam},
    {"unit_load", &unit_load},
    {"castigliano_deflection", &unit_load},
    {"from_displacement_method", &from_displacement_method},
}};

}  // namespace

Record compute(const model::structure::StructuralModel& model,
               const engine::types::Classification& cls, const result::AnalysisResult& result,
               std::string_view method, const methods::AnalysisOptions& options) {
    const std::string& stype = cls.structure_type();
    const EiStatus status = _ei_status(model, stype);
    if (status.kind == "missing") {
        const solution::labels::Labels labels = solution::labels::make_labels(model);
        std::string names;
        for (std::size_t k = 0; k < status.missing.size(); ++k) {
            if (k > 0) names += ", ";
            names += labels.m(status.missing[k]);
        }
        const std::string what = stype == "truss" ? "A and E" : "E and I";
        return Record::refusal(std::string(method),
                               "Deflection cannot be calculated because " + what +
                                   " have not been assigned to member(s) " + names + ".");
    }
    const MethodFn* fn = nullptr;
    for (const MethodEntry& e : METHODS) {
        if (e.code == method) fn = &e.fn;
    }
    if (fn == nullptr) throw core::DeflectionUnavailable(std::string(NOT_AVAILABLE));
    Record rec = (*fn)(model, cls, result, options);
    if (rec.method.empty()) rec.method = std::string(method);
    rec.symbolic = status.kind == "symbolic";
    rec.ok = true;
    return rec;
}

double estimated_seconds(const model::structure::StructuralModel& model,
                         const engine::types::Classification& cls, std::string_view method) {
    if (method != "unit_load" && method != "castigliano_deflection") return 0.0;
    const double per_joint = cls.structure_type() == "truss" ? 2.0 : 3.0;
    const double n = per_joint * static_cast<double>(model.used_node_ids().size());
    // The stability test and the choice of redundants stay sparse at every
    // size: beside the direct stiffness run it adds about 0.05 s at
    // n = 2418 (30 x 25 bays), 0.13 s at 7803 (50 x 50) and 0.7 s at 30603
    // (100 x 100) on a loaded machine, growing as n^1.04; the power 1.1
    // and the round 50 ms at 1560 keep the estimate on the safe side.
    constexpr double SECONDS_AT_1560 = 0.05;
    return SECONDS_AT_1560 * std::pow(n / 1560.0, 1.1);
}

}  // namespace solver::deflection
