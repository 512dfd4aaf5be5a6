#include "engine/pipeline.hpp"

#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "engine/analysis_checks.hpp"
#include "engine/determinacy.hpp"
#include "engine/method_catalog.hpp"
#include "solution/labels.hpp"
#include "solver/kinematics.hpp"
#include "solver/methods/cable.hpp"
#include "solver/truss_member_loads.hpp"

namespace engine::pipeline {

namespace ms = model::structure;
using types::Classification;
using types::Determinacy;
using types::MethodOption;
using types::MethodState;

namespace {

constexpr const char* EI_NOTE =
    "EI is taken as constant for all members; the reactions and moments do not depend on its "
    "value. Deflections require E and I.";
constexpr const char* E_NOTE =
    "E is not assigned, so it is taken as common to all members, each keeping its own I; the "
    "reactions and moments do not depend on its value. Deflections require E.";
constexpr const char* AE_NOTE =
    "AE is taken as constant for all members; member forces do not depend on its value. "
    "Deflections require E and A.";

constexpr const char* CABLE_NOT_FINITE =
    "A cable dimension or load is not a finite number. Enter real numbers only.";
constexpr const char* CABLE_NOT_A_NUMBER = "A cable dimension or load is not a number.";
constexpr const char* CABLE_REASON =
    "Applicable because the structure is a flexible cable. It carries only tension, and its "
    "known sag supplies the fourth equation.";
constexpr const char* CABLE_FORMULA = "4 reactions = 3 equilibrium equations + 1 known sag";
// A cable, or a load on it, that names a joint or member the model lacks
// cannot be examined further; this is said in plain words instead of failing.
constexpr const char* CABLE_MISSING_RECORD =
    "The cable model refers to a joint or member that does not exist.";

// The notes on how the loads between the joints of a truss are carried.
// Only the errors that mean "these loads cannot be condensed" are passed
// over; the notes are then left out.
std::vector<std::string> truss_load_notes(const ms::StructuralModel& model,
                                          const solution::labels::Labels& labels) {
    namespace tml = solver::truss_member_loads;
    try {
        const auto info = tml::condense(model).second;
        return tml::explanation(info, [&labels](int id) { return labels.m(id); });
    } catch (const core::KeyError&) {
    } catch (const core::ValueError&) {
    } catch (const core::ZeroDivisionError&) {
    }
    return {};
}

// Number of sway modes of the structure without its free cantilevers; 0
// when they cannot be found.
int sway_count(const ms::StructuralModel& model) {
    try {
        // The model itself, not owned (no copy of a large model); the
        // pointers live only within this call.
        const ms::ModelPtr shared(ms::ModelPtr{}, &model);
        const auto pruned = solver::kinematics::prune_cantilevers(shared).first;
        return static_cast<int>(solver::kinematics::sway_mode_count(*pruned));
    } catch (const std::exception&) {
        return 0;
    }
}

// Models with at least this many members test their stability on a worker
// thread (below it the test takes less than a thread costs to start).
constexpr std::size_t PARALLEL_STABILITY_FROM = 256;

std::string capitalised(const std::string& s) {
    std::string out = s;
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

Classification _classify_cable(const ms::StructuralModel& model) {
    const ms::CableSpec& cable = *model.cable();
    std::vector<std::string> issues = model.input_issues();

    // Number check, in the fixed order: the cable's own numbers, the joints,
    // the joint loads, then the member loads (an absent end position of a
    // member load is no value to check).
    std::vector<std::optional<double>> numbers{cable.sag(), cable.sag_x(), cable.w()};
    for (const auto& n : model.nodes()) {
        numbers.emplace_back(n.x());
        numbers.emplace_back(n.y());
    }
    for (const auto& ld : model.nodal_loads()) {
        numbers.emplace_back(ld.fx());
        numbers.emplace_back(ld.fy());
        numbers.emplace_back(ld.mz());
    }
    for (const auto& ld : model.member_loads()) {
        numbers.emplace_back(ld.a());
        if (ld.b()) numbers.emplace_back(ld.b());
        numbers.emplace_back(ld.p());
        numbers.emplace_back(ld.w1());
        numbers.emplace_back(ld.w2());
        numbers.emplace_back(ld.dx());
        numbers.emplace_back(ld.dy());
    }
    for (const auto& v : numbers) {
        if (!v) {
            issues.emplace_back(CABLE_NOT_A_NUMBER);
            break;
        }
        if (!std::isfinite(*v)) {
            issues.emplace_back(CABLE_NOT_FINITE);
            break;
        }
    }

    namespace cm = solver::methods::cable;
    try {
        if (issues.empty()) issues = cm::geometry_issues(model);
        if (issues.empty()) {
            try {
                (void)cm::gather_loads(model);
            } catch (const core::ValueError& e) {
                issues.emplace_back(e.what());
            }
        }
    } catch (const core::KeyError&) {
        issues.assign(1, CABLE_MISSING_RECORD);
    }

    const int j = static_cast<int>(cable.nodes().size());
    Determinacy det(4, j - 1, j, 0, 0, 0, 0, CABLE_FORMULA);
    MethodOption offer("cable_analysis", std::string(method_catalog::title_of("cable_analysis")),
                       "primary", MethodState::RECOMMENDED, CABLE_REASON, {}, 1);
    const bool can_analyze = issues.empty();
    return Classification("cable", capitalised(cable.kind()) + " cable", STABLE, {},
                          std::move(det), {}, j - 1, {std::move(offer)}, std::move(issues), {},
                          can_analyze, false);
}

types::ClassificationPtr classify(const ms::StructuralModel& model) {
    namespace ac = analysis_checks;

    // 1. A cable has a classification of its own.
    if (model.cable()) return std::make_shared<const Classification>(_classify_cable(model));

    // 2-3. Labels and the problems that block the analysis.
    const solution::labels::Labels labels = solution::labels::make_labels(model);
    ac::BasicIssues basic = ac::basic_issues(model, labels);
    std::vector<std::string> issues = std::move(basic.issues);
    std::vector<std::string> warnings = std::move(basic.warnings);
    const bool blocked = !issues.empty();

    // 4. Nothing to classify without members.
    if (model.members().empty()) {
        return std::make_shared<const Classification>(
            "unknown", "Empty model", UNSTABLE, std::vector<std::string>{},
            Determinacy(0, 0, 0, 0, 0, 0, 0, ""), std::set<std::string>{}, 0,
            std::vector<MethodOption>{}, std::move(issues), std::move(warnings), false, false);
    }

    // 5. Structure type.
    ac::TypeDetection type = ac::detect_type(model);
    const std::string stype = type.type;
    warnings.insert(warnings.end(), type.notes.begin(), type.notes.end());
    const bool truss = stype == "truss";

    // 8 (started here). Stability.  On a large model the stability test (a
    // sparse factorisation) runs on a worker thread beside the steps up to
    // the characteristics, which need nothing from it; they and the test
    // only read the model, the structure type and the labels, which stay
    // unchanged until the worker has been joined (the future's destructor
    // joins it on any early exit).  The worker stops with the caller's
    // cancel token, which it installs for itself.
    std::future<ac::StabilityResult> pending;
    std::optional<ac::StabilityResult> checked;
    if (!blocked) {
        if (model.members().size() >= PARALLEL_STABILITY_FROM) {
            try {
                pending = std::async(std::launch::async, [&, state = core::cancel::current_state()] {
                    const core::cancel::Scope scope(state);
                    return ac::stability(model, stype, labels);
                });
            } catch (const std::system_error&) {
                // No thread to be had: the test runs below.
            }
        }
        if (!pending.valid()) checked = ac::stability(model, stype, labels);
    }

    // 6. How loads between the joints of a truss are carried.
    if (truss && !model.member_loads().empty() && !blocked) {
        const auto notes = truss_load_notes(model, labels);
        warnings.insert(warnings.end(), notes.begin(), notes.end());
    }

    // 7. Degree of static indeterminacy.
    const Determinacy det = determinacy::determinacy(model, stype);

    // 12 (found first, once, for the characteristics too). Sway count (not
    // for a truss).
    const int sway = truss ? 0 : sway_count(model);

    // 10. Characteristics.
    ac::Characteristics ch = ac::characteristics(model, stype, det.h(), labels, sway);
    std::set<std::string> tags = std::move(ch.tags);

    // 8-9. The stability verdict; an unstable structure with enough
    // restraints by count is a potential mechanism.
    std::string verdict = UNSTABLE;
    std::vector<std::string> reasons;
    if (!blocked) {
        if (pending.valid()) checked = pending.get();
        verdict = std::move(checked->status);
        reasons = std::move(checked->reasons);
        if (verdict == UNSTABLE && det.degree() >= 0) verdict = POTENTIAL_MECHANISM;
    }

    // 11. No member with the section data of its structure type.
    bool all_missing = true;
    for (const auto& m : model.members()) {
        if (m.has_properties(truss)) {
            all_missing = false;
            break;
        }
    }
    if (all_missing) tags.insert("all_missing");

    // 13. The method catalogue.
    const bool stable = verdict == STABLE;
    method_catalog::Catalogue cat =
        method_catalog::build(stype, det.degree(), tags, ch.spans, sway, stable);

    // 14. The constant-stiffness note comes last.
    if (cat.assume_constant) {
        warnings.emplace_back(truss ? AE_NOTE : analysis_checks::sections_without_material(model) ? E_NOTE : EI_NOTE);
    }

    // 15-16.
    const bool can_analyze = !blocked && stable;
    return std::make_shared<const Classification>(
        stype, std::move(ch.config), std::move(verdict), std::move(reasons), det, std::move(tags),
        ch.spans, std::move(cat.methods), std::move(issues), std::move(warnings), can_analyze,
        cat.assume_constant);
}

}  // namespace engine::pipeline
