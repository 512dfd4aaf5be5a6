// The deflection record of an analysis result: what the chosen deflection
// method found, or why it could not run.
//
// Every record carries the common fields (`method`, `ok`, `message`,
// `symbolic`); a successful record also carries the method's own payload.
// Readers ask the common fields first and reach a payload through
// `std::get_if`:
//
//       const Record* d = result.deflection ? &*result.deflection : nullptr;
//       if (d != nullptr && d->ok && d->max) show(d->max->x, d->max->v);
//       if (auto* di = d ? d->payload_if<DoubleIntegration>() : nullptr) …
//
// A refusal is a record with `ok` false, its `message` the reason and no
// payload (written by the shared finishing of an analysis, or by the
// deflection dispatch when members lack their properties).
//
// Units: m, rad, kN, kN·m.  When `symbolic` is true every deflection and
// slope is a numerator over the member rigidity (EI·v in kN·m³ and EI·θ in
// kN·m² for a beam or frame, AE·Δ in kN·m for a truss).
//
// The beam line is shared, never copied: records hold it as
// `std::shared_ptr<const BeamLine>`.  Records are plain values otherwise;
// equality compares the beam line by identity.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "post/polynomial.hpp"

namespace solver::deflection {

class BeamLine;
using BeamLinePtr = std::shared_ptr<const BeamLine>;

// A point of a curve along a beam: x in m from the left end, v the curve's
// value there (m for a deflection curve).
struct ReportPoint {
    double x = 0.0;
    double v = 0.0;
    bool operator==(const ReportPoint&) const = default;
};

// What produced a singularity-function term: kind "reaction" (node and the
// reaction component "Rx", "Ry", "Rn" or "Mz"), "nodal" (a joint load, id)
// or "load" (a member load, id).
struct TermSource {
    std::string kind;
    int id = 0;               // joint id of a reaction, load id otherwise
    std::string component{};  // reactions only
    bool operator==(const TermSource&) const = default;
};

// One term coef·⟨x − a⟩^n of the bending moment in singularity form; coef in
// kN·m^(1−n), a in m along the beam.
struct Term {
    double coef = 0.0;
    double a = 0.0;
    int n = 0;
    TermSource source{};
    bool operator==(const Term&) const = default;
};

// A support condition of the elastic curve: kind "v" (no deflection at a
// vertical support) or "theta" (no slope where rotation is held), at a joint.
struct Condition {
    std::string kind;
    int node = 0;
    bool operator==(const Condition&) const = default;
};

// The elastic curve of a beam line: slope and deflection fields, the two
// integration constants, the slope jump at each internal hinge (hinge joint
// → θ⁺ − θ⁻), the conditions that fixed the constants and all conditions,
// and the largest leftover at the supports.
struct Curve {
    post::polynomial::Piecewise theta{{}, {}};
    post::polynomial::Piecewise v{{}, {}};
    double C1 = 0.0;
    double C2 = 0.0;
    core::OrderedMap<int, double> hinge_jumps{};
    std::vector<Condition> conditions_used{};
    std::vector<Condition> all_conditions{};
    double residual = 0.0;
    bool operator==(const Curve&) const = default;
};

// Double integration: the line, its elastic curve, the singularity terms
// (only for a constant EI) and whether they reproduce the exact moment, the
// report points of the curve and the one stiffness of a constant-EI beam.
struct DoubleIntegration {
    BeamLinePtr line{};
    Curve curve{};
    std::vector<Term> terms{};
    bool macaulay_ok = false;
    std::vector<ReportPoint> points{};
    std::optional<double> EI{};
    bool operator==(const DoubleIntegration&) const = default;
};

// Moment-area (and conjugate-beam) working: the reference joint and its
// slope, the span used (absent with a fixed reference), the tangential
// deviations and the areas; `conjugate_supports` (joint id → kind, along the
// beam) only for the conjugate-beam method.
struct MomentArea {
    BeamLinePtr line{};
    Curve curve{};
    std::vector<ReportPoint> points{};
    double target_x = 0.0;
    // target_x is the point the analysis options asked for; otherwise it is
    // the point of largest deflection.
    bool asked = false;
    std::optional<int> reference{};  // absent when no joint lies at x_ref
    double x_ref = 0.0;
    double theta_ref = 0.0;
    std::optional<std::pair<double, double>> span{};
    std::optional<double> t_BA{};
    double area_ref_to_target = 0.0;
    double t_target = 0.0;
    double value_check = 0.0;
    std::optional<core::OrderedMap<int, std::string>> conjugate_supports{};
    bool operator==(const MomentArea&) const = default;
};

// Where a unit load is applied: along the beam at x (kind "beam"), or at a
// joint along global X or Y (kind "node", component "x" or "y").
struct Target {
    std::string kind = "beam";
    double x = 0.0;
    int node = 0;
    std::string component{};
    bool operator==(const Target&) const = default;
};

// Unit-load (and Castigliano) working: target, the unit load's direction,
// the table of member contributions and the redundant records that were
// released (free-form lists), and the solution under the unit load
// (free-form).
struct UnitLoad {
    Target target{};
    std::pair<double, double> direction{0.0, 0.0};
    core::Value rows = core::Value(core::Value::List{});
    core::Value redundants = core::Value(core::Value::List{});
    core::Value unit_solution = core::Value(core::Value::Map{});
    bool operator==(const UnitLoad&) const = default;
};

// One joint of a displacement-method deflection: m, m, rad.
struct JointRow {
    int node = 0;
    double ux = 0.0;
    double uy = 0.0;
    double rz = 0.0;
    bool operator==(const JointRow&) const = default;
};

// The largest total displacement: inside a member (member id and x from end
// i; node set when it lies at an end) or at a joint (no member, no x).
struct Peak {
    std::optional<int> member{};
    std::optional<double> x{};
    std::optional<int> node{};
    double ux = 0.0;
    double uy = 0.0;
    double rz = 0.0;
    double magnitude = 0.0;
    bool operator==(const Peak&) const = default;
};

// Deflections read from the joint displacements of a displacement method.
struct FromDisplacement {
    std::vector<JointRow> rows{};
    std::optional<Peak> peak{};
    std::optional<JointRow> max_joint{};
    bool real = true;
    bool operator==(const FromDisplacement&) const = default;
};

using Payload =
    std::variant<std::monostate, DoubleIntegration, MomentArea, UnitLoad, FromDisplacement>;

struct Record {
    // The method code the record belongs to (a refusal keeps the requested
    // code; the unit-load method writes "unit_load" also for Castigliano).
    std::string method{};
    bool ok = false;
    std::string message{};  // the reason, when ok is false
    // Values are numerators over the rigidity (no member has the properties).
    bool symbolic = false;
    // Largest deflection along a beam (elastic-curve methods).
    std::optional<ReportPoint> max{};
    // Deflection at the target (unit load, moment area, conjugate beam).
    std::optional<double> value{};
    Payload payload{};

    template <typename T>
    const T* payload_if() const noexcept {
        return std::get_if<T>(&payload);
    }

    // A refusal: `method`, ok false, `message`.
    static Record refusal(std::string method, std::string message) {
        Record r;
        r.method = std::move(method);
        r.ok = false;
        r.message = std::move(message);
        return r;
    }

    bool operator==(const Record&) const = default;
};

}  // namespace solver::deflection
