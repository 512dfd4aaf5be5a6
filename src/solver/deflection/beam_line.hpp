// A beam (collinear members along one axis) as one line with the axis
// coordinate x, and the bending moment written in singularity functions.
//
// `BeamLine(model, result)` carries the finished result's exact member
// moments onto the axis: x runs from 0 at the first joint of the axis order
// to `length`, along the first member's direction (c, s); the transverse
// direction is (−s, c) and M is sagging-positive with respect to it.  A
// member whose end i lies at the larger x (`flip`) enters with its moment
// mirrored about hi and its sign reversed.  Built only for beams, after the
// analysis filled a field for every member; it checks none of that.
//
//       const auto line = std::make_shared<const BeamLine>(model, result);
//       const auto terms = macaulay_terms(model, *line, result);
//       double M3 = eval_terms(terms, 3.0);   // M(3) from the terms
//
// `macaulay_terms` lists M(x) = Σ coef·⟨x − a⟩^n from the reactions, joint
// loads and member loads, sorted by (a, −n) with a stable sort; terms at the
// right end are dropped.  Everything here is pure and immutable once built.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/ordered_map.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solver/deflection/record.hpp"
#include "solver/result.hpp"

namespace solver::deflection {

// The messages of the deflection methods' refusals (core::DeflectionUnavailable).
inline constexpr std::string_view BEAMS_ONLY =
    "This deflection method applies to beams; use the unit-load method for frames.";
inline constexpr std::string_view CONJUGATE_DETERMINATE =
    "The conjugate-beam method is applied here to statically determinate beams.";
inline constexpr std::string_view MOMENT_AREA_HINGES =
    "The moment-area method is applied here to beams without internal hinges.";
inline constexpr std::string_view CURVE_NOT_FIXED =
    "The support conditions do not fix the elastic curve.";
inline constexpr std::string_view RELEASED_MEMBER =
    "The unit-load point lies on a released member.";

// A member's place on the axis: lo ≤ hi, flip when its end i lies at hi.
struct Span {
    double lo = 0.0;
    double hi = 0.0;
    bool flip = false;
    bool operator==(const Span&) const = default;
};

// Sections without a material on a beam or frame: no member has E, and
// every member that bends has a positive I.  E is then common and unknown:
// each member's rigidity is its I over the least of them (`I`, first had by
// `member`), so that the members keep their ratio of I, both in an
// indeterminate structure's moments and in the deflections, written over
// EI of that least I.
struct RelativeRigidity {
    int member = 0;
    double I = 0.0;
};
std::optional<RelativeRigidity> relative_rigidity(const model::structure::StructuralModel& model);
// A member's flexural rigidity in the deflections: E·I when it has both;
// with sections but no material its I over the least one; else 1.
double rigidity(const model::structure::Member& m, const std::optional<RelativeRigidity>& relative);

class BeamLine {
public:
    BeamLine(const model::structure::StructuralModel& model, const result::AnalysisResult& result);

    double c = 1.0;
    double s = 0.0;
    std::vector<int> order;                    // joints along the axis
    core::OrderedMap<int, double> X;           // joint id → axis coordinate, m
    double length = 0.0;                       // m
    core::OrderedMap<int, Span> member_span;   // in axis order of the members
    post::polynomial::Piecewise M{{}, {}};     // kN·m, sagging positive
    post::polynomial::Piecewise EI{{}, {}};    // kN·m²; without E and I 1.0, or rigidity()
    bool constant_EI = false;                  // exactly one distinct EI value
    post::polynomial::Piecewise curv{{}, {}};  // M/EI, 1/m
    std::vector<int> vsup;                     // joints with a vertical reaction
    std::vector<int> fixed;                    // joints whose support holds rotation
    std::vector<int> hinges;                   // internal hinges, along the axis

    // The first joint of `order` within 1e-9 of x, or nullopt.
    std::optional<int> node_at(double x) const;
};

// The bending moment of the beam in singularity functions.
std::vector<Term> macaulay_terms(const model::structure::StructuralModel& model,
                                 const BeamLine& line, const result::AnalysisResult& result);

// Σ coef·(x − a)^(n+k)/((n+1)…(n+k)) over the terms with x ≥ a − 1e-12, for
// k = extra_power (0: M itself, 1 and 2: its integrals from the left).
double eval_terms(const std::vector<Term>& terms, double x, int extra_power = 0);

namespace detail {
// Taylor coefficients of p about x0: out[k] = p⁽ᵏ⁾(x0)/k!, one per stored
// coefficient of p.
std::vector<double> taylor(const post::polynomial::Poly& p, double x0);
}  // namespace detail

}  // namespace solver::deflection
