// Clapeyron's three-moment equation for continuous beams (method code
// "three_moment").
//
//   auto r = three_moment::solve(model, cls, options);
//   auto rec = three_moment::ThreeMomentRecord::from_value(r.record);
//
// `solve` lays the beam on one straight axis (origin at its first joint,
// direction of its first member), cuts it into spans between consecutive
// vertical supports and writes at every support
//     M_{i−1}·L1/EI1 + 2·M_i·(L1/EI1 + L2/EI2) + M_{i+1}·L2/EI2
//         = −6·A1·x̄1/(EI1·L1) − 6·A2·x̄2/(EI2·L2)
// with exact A·x̄ integrals of the simple-span moments, a zero-length span
// beside every fixed support, joint couples at supports (the moment jumps by
// the couple across the support) and overhang moments found by statics.  The
// support moments then go to determinate statics as member-end conditions,
// which give every reaction and end force.
//
// Support moments, overhang moments and simple-span moments are sagging
// positive; joint couples and member end actions counter-clockwise positive.
// A span whose members lack E or I has EI 1.0 (results per unit rigidity).
//
// Moment keys: the moment on one side of a support is named by (joint id,
// "L" | "R"); in the keyed record it is the text "<joint id>:<side>" (e.g.
// "2:L"), used alike as a list element and as a map key.  Member ends
// (member id, "i" | "j") are written the same way ("1:j").
//
// Every operation is pure: it changes none of its inputs and keeps nothing
// between calls.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods::three_moment {

using model::structure::ModelPtr;
using model::structure::StructuralModel;
using post::polynomial::Piecewise;

inline constexpr std::string_view METHOD_CODE = "three_moment";

inline constexpr std::string_view NOT_A_CONTINUOUS_BEAM =
    "The three-moment equation applies to continuous beams without internal hinges.";
inline constexpr std::string_view NEEDS_TWO_SUPPORTS =
    "The three-moment equation needs at least two supports.";
inline constexpr std::string_view SPAN_EI_VARIES =
    "Each span must have one constant EI for the three-moment equation.";

// Origin (ox, oy) and unit direction (c, s) of the beam axis; the axis
// coordinate of (x, y) is (x − ox)·c + (y − oy)·s.
struct Axis {
    double ox = 0.0;
    double oy = 0.0;
    double c = 1.0;
    double s = 0.0;

    bool operator==(const Axis&) const = default;
};

// (joint id, "L" | "R"), or (member id, "i" | "j") for a member end.
using MomentKey = result::MemberEnd;
using MomentKeyHash = result::MemberEndHash;

// "<id>:<side>" and back; a text of another form is a core::ValueError.
std::string key_text(const MomentKey& key);
MomentKey key_from_text(const std::string& text);

// ---------------------------------------------------------------------------
// Method record

struct SpanRecord {
    int left = 0;           // joint id of the left support
    int right = 0;          // joint id of the right support
    double L = 0.0;         // m
    double EI = 1.0;        // kN·m², or 1.0 without section data
    Piecewise Ms = Piecewise::zero(0.0);  // simple-span moment over [0, L], sagging +
    double Ax_left = 0.0;   // ∫ Ms·x dx
    double Ax_right = 0.0;  // ∫ Ms·(L − x) dx

    bool operator==(const SpanRecord&) const = default;
};

struct OverhangRecord {
    int support = 0;
    int tip = 0;
    std::string side;  // "left" | "right"
    double M = 0.0;    // sagging moment at the support, kN·m

    bool operator==(const OverhangRecord&) const = default;
};

struct EquationRecord {
    int support = 0;
    std::string kind;  // "continuity" | "fixed_left" | "fixed_right"
    std::vector<std::pair<MomentKey, double>> terms{};
    double rhs = 0.0;

    bool operator==(const EquationRecord&) const = default;
};

// The method record.  `to_value` gives the keyed record with these keys in
// this order: "method", "spans", "supports", "overhangs", "fixed",
// "couples", "unknowns", "equations", "A", "b", "sides", "known", "split",
// "support_moments", "end_moments", "X".  Span records hold "left",
// "right", "L", "EI", "Ms" ({"breaks", "pieces"}), "Ax_left", "Ax_right";
// the span model is not stored (`span_model` of the analysed model rebuilds
// it from X and the axis).  Joint and member ids used as map keys are
// decimal texts; moment keys and member ends are "<id>:<side>" texts;
// "terms" is a list of [key text, coefficient] pairs.
struct ThreeMomentRecord {
    std::vector<SpanRecord> spans{};
    std::vector<int> supports{};
    std::vector<OverhangRecord> overhangs{};
    std::vector<int> fixed{};
    core::OrderedMap<int, double> couples{};
    std::vector<MomentKey> unknowns{};
    std::vector<EquationRecord> equations{};
    std::vector<std::vector<double>> A{};
    std::vector<double> b{};
    core::OrderedMap<MomentKey, double, MomentKeyHash> sides{};
    std::vector<MomentKey> known{};
    std::vector<int> split{};
    core::OrderedMap<int, double> support_moments{};
    core::OrderedMap<MomentKey, double, MomentKeyHash> end_moments{};
    core::OrderedMap<int, double> X{};

    core::Value to_value() const;
    // The inverse of `to_value`; a record of another shape is a
    // core::KeyError, core::TypeError or core::ValueError.
    static ThreeMomentRecord from_value(const core::Value& record);

    bool operator==(const ThreeMomentRecord&) const = default;
};

// ---------------------------------------------------------------------------
// Analysis

// Analyses a continuous beam.  Refusals (ok false): not a beam or a beam
// with internal hinges (NOT_A_CONTINUOUS_BEAM); fewer than two vertical
// supports (NEEDS_TWO_SUPPORTS).  A span without one common EI is a
// core::ValueError (SPAN_EI_VARIES); a singular system a
// core::SingularMatrixError; a span of zero length or a zero EI a
// core::ZeroDivisionError.  Does not read `options`.
result::AnalysisResult solve(const StructuralModel& model, const engine::types::Classification& cls,
                             const AnalysisOptions& options);

// The beam's axis as `solve` takes it: origin at the first joint along the
// beam, direction of the first member.  The model must have a member.
Axis beam_axis_of(const StructuralModel& model);

// The stretch of beam from axis coordinate x0 to x1 as one member (id 1,
// joints 1 and 2, no properties, no supports) carrying, as member loads with
// ids 1, 2, …: every load of each member that overlaps (x0, x1) by more than
// 1e-9, placed by its position along the axis (a linear load drawn on a
// reversed member has w1 and w2 exchanged, a parabolic one never), then the
// joint forces and couples strictly inside (by more than 1e-9).  The second
// element lists the same loads.
std::pair<ModelPtr, std::vector<model::structure::MemberLoad>> span_model(
    const StructuralModel& model, double x0, double x1, const Axis& axis);

namespace detail {

// EI of the span between supports a and b: E·I rounded to 6 decimals (1.0
// without E or I) of every member lying wholly inside [X[a], X[b]] (within
// 1e-9); anything but exactly one value is a core::ValueError
// (SPAN_EI_VARIES).
double EI_between(const StructuralModel& model, const core::OrderedMap<int, double>& X, int a,
                  int b);

// Sagging moment at `support` of the overhang running to `tip` on `side`
// ("left" or any other text for right), by moment equilibrium of the
// overhang alone; joint loads at the support do not count.
double overhang_moment(const StructuralModel& model, const Axis& axis,
                       const core::OrderedMap<int, double>& X, int support, int tip,
                       std::string_view side);

}  // namespace detail

}  // namespace solver::methods::three_moment
