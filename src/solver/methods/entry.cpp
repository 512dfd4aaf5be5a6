#include "solver/methods/entry.hpp"

#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/parallel.hpp"
#include "core/text.hpp"
#include "core/value.hpp"
#include "engine/method_catalog.hpp"
#include "solver/methods/approximate.hpp"
#include "solver/methods/cable.hpp"
#include "solver/methods/common.hpp"
#include "solver/methods/equilibrium.hpp"
#include "solver/methods/force_method.hpp"
#include "solver/methods/kani.hpp"
#include "solver/methods/moment_distribution.hpp"
#include "solver/methods/slope_deflection.hpp"
#include "solver/methods/stiffness.hpp"
#include "solver/methods/three_moment.hpp"
#include "solver/methods/truss.hpp"
#include "solver/truss_member_loads.hpp"
#include "utils/applog.hpp"

namespace solver::methods {

using engine::types::Classification;
using model::structure::StructuralModel;
using result::AnalysisResult;

// Rows without a function belong to methods whose modules are not part of
// the program yet; they fill in their own row when they arrive.
const std::array<RegistryEntry, 16> _REGISTRY{{
    {"classical_equilibrium", "equilibrium", "solve", &equilibrium::solve},
    {"method_of_joints", "truss", "solve_joints", &truss::solve_joints},
    {"method_of_sections", "truss", "solve_sections", &truss::solve_sections},
    {"tension_coefficients", "truss", "solve_tension_coefficients",
     &truss::solve_tension_coefficients},
    {"equilibrium_matrix", "truss", "solve_equilibrium_matrix", &truss::solve_equilibrium_matrix},
    {"force_method", "force_method", "solve", &force_method::solve},
    {"flexibility_matrix", "force_method", "solve", &force_method::solve},
    {"castigliano", "force_method", "solve", &force_method::solve},
    {"three_moment", "three_moment", "solve", &three_moment::solve},
    {"slope_deflection", "slope_deflection", "solve", &slope_deflection::solve},
    {"moment_distribution", "moment_distribution", "solve", &moment_distribution::solve},
    {"kani", "kani", "solve", &kani::solve},
    {"direct_stiffness", "stiffness", "solve", &stiffness::solve},
    {"portal_method", "approximate", "solve_portal", &approximate::solve_portal},
    {"cantilever_method", "approximate", "solve_cantilever", &approximate::solve_cantilever},
    {"cable_analysis", "cable", "solve", &cable::solve},
}};

namespace {

const MethodFn* lookup(std::span<const RegistryEntry> registry, std::string_view code) {
    for (const RegistryEntry& e : registry) {
        if (e.code == code) return e.fn ? &e.fn : nullptr;
    }
    return nullptr;
}

AnalysisResult refusal(std::string message, const std::string& code) {
    return AnalysisResult{false, std::move(message), code};
}

using core::text::join;

constexpr std::string_view MATRIX_STIFFNESS_ADVICE = "use the Matrix Stiffness Method";

bool mentions_matrix(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower.find("matrix") != std::string::npos;
}

// The student's message for a value or arithmetic error of a method.  A
// text naming a matrix is a failed linear solve, except a method's own advice
// to use the Matrix Stiffness Method, which the student needs to read.
std::string failure_message(const std::exception& e) {
    const std::string_view text = e.what();
    if (text.empty()) return std::string(NO_UNIQUE_SOLUTION);
    if (mentions_matrix(text) && text.find(MATRIX_STIFFNESS_ADVICE) == std::string_view::npos)
        return std::string(NO_UNIQUE_SOLUTION);
    return std::string(text);
}

// A key error met after the classification called the model analysable
// is a fault of the program, not of the student: it goes to the log.
void log_refusal(const core::KeyError& e) noexcept {
    try {
        utils::applog::warning("Analysis refused: %s", core::describe(e));
    } catch (...) {
        // The log line is a diagnostic only.
    }
}

void log_unbalanced(const AnalysisResult& result) noexcept {
    try {
        const core::Value* worst = result.checks.find("max_residual");
        utils::applog::warning("Result withheld: equilibrium checks failed, method=%s max_residual=%.6g",
                               result.primary_method, worst != nullptr ? worst->as_number() : 0.0);
    } catch (...) {
        // The log line is a diagnostic only.
    }
}

// Everything `run` does once the stability gate and the registry passed.
AnalysisResult analyse(const MethodFn& method, const StructuralModel& model,
                       const Classification& cls, const std::string& code,
                       const std::optional<std::string>& defl, const AnalysisOptions& opts);

}  // namespace

MethodFn _dispatch(std::string_view code) {
    const MethodFn* fn = lookup(_REGISTRY, code);
    if (fn == nullptr) throw core::KeyError("'" + std::string(code) + "'");
    return *fn;
}

AnalysisResult run(const StructuralModel& model, const Classification& cls,
                   std::string_view primary, const std::optional<std::string>& deflection,
                   const std::optional<AnalysisOptions>& options) {
    return detail::run_with(_REGISTRY, model, cls, primary, deflection, options);
}

std::optional<double> estimated_seconds(const StructuralModel& model, const Classification& cls,
                                        std::string_view primary) {
    struct Cost {
        std::string_view code;
        double seconds_at_2418;
        double power;
    };
    static constexpr Cost COSTS[] = {
        {"direct_stiffness", 0.0186, 0.99},
        {"moment_distribution", 0.207, 1.60},
        {"kani", 0.0638, 1.32},
        {"slope_deflection", 0.0591, 1.33},
    };
    const double per_joint = cls.structure_type() == "truss" ? 2.0 : 3.0;
    const double n = per_joint * static_cast<double>(model.used_node_ids().size());
    for (const Cost& c : COSTS) {
        if (c.code == primary) return c.seconds_at_2418 * std::pow(n / 2418.0, c.power);
    }
    return std::nullopt;
}

namespace detail {

AnalysisResult run_with(std::span<const RegistryEntry> registry, const StructuralModel& model,
                        const Classification& cls, std::string_view primary,
                        const std::optional<std::string>& deflection,
                        const std::optional<AnalysisOptions>& options) {
    // Options and codes.
    const AnalysisOptions opts = options.value_or(AnalysisOptions{});
    const std::string code = engine::method_catalog::canonical(primary);
    std::optional<std::string> defl;
    if (deflection.has_value() && !deflection->empty()) {
        defl = engine::method_catalog::canonical(*deflection);
    }

    // Stability gate, before the registry is consulted.
    if (!cls.can_analyze()) {
        const auto& reasons =
            cls.stability_reasons().empty() ? cls.issues() : cls.stability_reasons();
        return refusal(std::string(MUST_BE_STABLE) + join(reasons, " "), code);
    }

    // Registry.
    const MethodFn* method = lookup(registry, code);
    if (method == nullptr) return refusal(std::string(NOT_AVAILABLE), code);

    // The classification called the model analysable: a joint or member that
    // the analysis then cannot find is a refusal, never an error.
    try {
        return analyse(*method, model, cls, code, defl, opts);
    } catch (const core::KeyError& e) {
        log_refusal(e);
        return refusal(std::string(MISSING_PART), code);
    }
}

}  // namespace detail

namespace {

AnalysisResult analyse(const MethodFn& method, const StructuralModel& model,
                       const Classification& cls, const std::string& code,
                       const std::optional<std::string>& defl, const AnalysisOptions& opts) {
    // Magnitudes whose moments overflow leave nothing to compute or check.
    if (common::too_large(model)) return refusal(std::string(result::TOO_LARGE), code);
    // Loads too different in size for the numbers to resolve the smallest.
    if (common::loads_beyond_resolution(model)) return refusal(std::string(result::LOADS_TOO_DIFFERENT), code);

    // Loads between truss joints move onto the joints.
    const bool condense = cls.structure_type() == "truss" && !model.member_loads().empty() &&
                          code != "cable_analysis";
    model::structure::ModelPtr working;
    truss_member_loads::TransferInfo transfer;
    if (condense) {
        auto condensed = truss_member_loads::condense(model);
        working = std::move(condensed.first);
        transfer = std::move(condensed.second);
    }
    const StructuralModel& analysed = condense ? *working : model;

    // The method call; only the program's own value and arithmetic
    // errors become messages for the student.
    AnalysisResult result;
    // A cancel in the finishing of a large frame (its member fields, checks
    // and deflections) leaves the freeing of the result so far to the
    // freeing thread.
    const core::parallel::ReleasedOnUnwind<AnalysisResult> result_dropped(result);
    try {
        result = method(analysed, cls, opts);
    } catch (const core::ValueError& e) {
        return refusal(failure_message(e), code);
    } catch (const core::ArithmeticError& e) {
        return refusal(failure_message(e), code);
    }

    // A method's own refusal comes back as it made it; a success never
    // carries a number that overflowed.
    if (!result.ok) return result;
    if (!result::all_finite(result)) return refusal(std::string(result::TOO_LARGE), code);

    // Beam action of the loads between truss joints.
    if (condense) {
        truss_member_loads::add_beam_action(result, transfer);
        if (result.record.is_null()) result.record = result::empty_record();
        result.record["member_load_transfer"] = truss_member_loads::to_value(transfer);
        if (!result.record.contains("notes")) result.record["notes"] = core::Value::List{};
        core::Value& notes = result.record["notes"];
        for (std::string& sentence : truss_member_loads::explanation(transfer)) {
            notes.push_back(core::Value(std::move(sentence)));
        }
    }

    // Stamps.
    result.primary_method = code;
    result.structure_type = cls.structure_type();
    result.assumes_constant_EI = cls.assumes_constant_EI();
    result.load_case_name = model.load_case_name();

    // A cable analysis is complete as the method returned it.
    if (code == "cable_analysis") return result;

    // The shared finishing, on the model as drawn.
    common::finish(model, cls, result, defl, opts);
    if (result.ok && !result::all_finite(result)) {
        return refusal(std::string(result::TOO_LARGE), code);
    }
    // No result is shown that fails its own equilibrium checks.
    if (result.ok && result.checks.is_map()) {
        const core::Value* all = result.checks.find("all_satisfied");
        if (all != nullptr && all->is_bool() && !all->as_bool()) {
            log_unbalanced(result);
            return refusal(std::string(NOT_IN_EQUILIBRIUM), code);
        }
    }
    return result;
}

}  // namespace

}  // namespace solver::methods
