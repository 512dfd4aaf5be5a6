#include "solver/deflection/deflection.hpp"

#include <algorithm>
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
    EiStatus status = _ei_status(model, stype);
    // Without any stiffness a frame's displacement is a multiple of 1/EI;
    // a truss member of a statically determinate frame stretches by a
    // multiple of 1/EA, and no one of the two gives the other: every
    // member's stiffness is needed.
    if (status.kind == "symbolic" && stype != "truss" && cls.degree() == 0 &&
        std::any_of(model.members().begin(), model.members().end(), [](const auto& m) { return m.axial_only(); })) {
        for (const auto& m : model.members()) status.missing.push_back(m.id());
        status.kind = "missing";
    }
    if (status.kind == "missing") {
        const solution::labels::Labels labels = solution::labels::make_labels(model);
        // The members named need one kind of stiffness each: a truss
        // member (or a frame's truss member) A and E, any other E and I.
        std::string names, bar_names;
        for (const int id : status.missing) {
            const bool bar = stype == "truss" || model.member(id).axial_only();
            std::string& list = bar ? bar_names : names;
            if (!list.empty()) list += ", ";
            list += labels.m(id);
        }
        std::string message = "Deflection cannot be calculated because ";
        if (!names.empty()) message += "E and I have not been assigned to member(s) " + names;
        if (!names.empty() && !bar_names.empty()) message += ", nor A and E to member(s) " + bar_names;
        else if (!bar_names.empty()) message += "A and E have not been assigned to member(s) " + bar_names;
        return Record::refusal(std::string(method), message + ".");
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
