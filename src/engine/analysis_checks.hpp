// The checks that classify a structural model before any analysis: input
// hygiene and basic issues, the structure type, shape predicates, stability
// with plain-language mechanism reasons, the characteristic tags with the
// span count and configuration name, and the line view of a straight beam.
//
// Every function here is pure: it reads the immutable model and returns new
// values.  Findings about the model are returned (as messages, verdicts or
// tags), never raised.  The functions are safe on a damaged model (members,
// supports or loads naming missing joints or members, coordinates that are
// not finite numbers): where a look-up or a number cannot be trusted the
// affected record is passed over, so the classification always completes
// and keeps the input-check messages that say what is wrong.
//
// Names beginning with an underscore are the module's internal steps; they
// are declared here so that their rules can be tested one by one.
#pragma once

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/structure.hpp"
#include "solution/labels.hpp"
#include "solver/matrix.hpp"

namespace engine::analysis_checks {

using model::structure::Member;
using model::structure::StructuralModel;
using solution::labels::Labels;
using solver::matrix::MechanismMode;

// Bound on direction cosines: a member is horizontal when |s| < ANG_TOL,
// vertical when |c| < ANG_TOL, inclined when both exceed it.  Also the bound
// on |sin(angle)| of a support that gives a vertical reaction.
inline constexpr double ANG_TOL = 1e-6;

// ---------------------------------------------------------------------------
// Input checks

// True when every present value is a finite number (absent values pass; no
// values at all is true).
bool _finite(std::initializer_list<std::optional<double>> values);

struct InputChecks {
    // The model's own input issues first, then one message per problem found.
    std::vector<std::string> issues;
    // A problem after which the later basic checks cannot run safely.
    bool fatal = false;

    bool operator==(const InputChecks&) const = default;
};

// Non-finite numbers and references to missing joints or members, in the
// order joints, members, supports, nodal loads, member loads.
InputChecks _input_checks(const StructuralModel& model, const Labels& labels);

// ---------------------------------------------------------------------------
// Basic issues

struct BasicIssues {
    std::vector<std::string> issues;    // block the analysis
    std::vector<std::string> warnings;  // only inform

    bool operator==(const BasicIssues&) const = default;
};

// Whether the model can be analysed at all: no members, input problems,
// no supports, zero-length members, separate pieces, loads beyond their
// member; the no-loads warning.  The model's own input warnings come first
// among the warnings.
BasicIssues basic_issues(const StructuralModel& model, const Labels& labels);

// ---------------------------------------------------------------------------
// Structure type

struct TypeDetection {
    std::string type;                // "beam", "frame" or "truss"
    std::vector<std::string> notes;  // at most the one frame-instead-of-truss note

    bool operator==(const TypeDetection&) const = default;
};

// The note added when a declared (or all-truss-role) truss has a fixed
// support or a joint couple and is analysed as a beam or frame instead.
inline constexpr std::string_view TRUSS_AS_FRAME_NOTE =
    "The structure has a fixed support or a couple applied at a joint, which pinned truss "
    "joints cannot resist, so it is analysed as a frame rather than an ideal truss.";

// The structure type: the declaration and member roles first, otherwise
// inferred from geometry, supports, loads and end releases.  Never
// "unknown".
TypeDetection detect_type(const StructuralModel& model);

// ---------------------------------------------------------------------------
// Shape predicates

// Every joint in use lies within 1e-9·max(1, L0) m of the line of the first
// member (L0 its length).  False without members, and false when the first
// member's end i names no joint of the model.
bool _collinear(const StructuralModel& model);

// The member as a pin-ended axial member (role "truss"), all else unchanged.
Member _as_truss(const Member& m);

// The pin-jointed version of the model is stable (truss stability check);
// any failure of the check counts as false.
bool _triangulated(const StructuralModel& model);

// The joints in use, rounded to 6 decimal places, are mirror-symmetric about
// the vertical through the middle of their horizontal extent.  False when no
// joint is in use or a coordinate in use is not finite.
bool _symmetric(const StructuralModel& model);

// ---------------------------------------------------------------------------
// Stability

struct StabilityResult {
    std::string status;                // "Stable" or "Unstable"
    std::vector<std::string> reasons;  // at most three distinct sentences
    std::vector<MechanismMode> modes;  // every mode of the check, unchanged

    bool operator==(const StabilityResult&) const = default;
};

// The stability check of the matrix solver ("truss" kind for a truss, the
// frame kind otherwise) with a reason for each of the first three modes.  A
// check that raises gives "Unstable" with the single reason "The supports and
// connections do not hold the structure in place." and no modes.
StabilityResult stability(const StructuralModel& model, std::string_view stype,
                          const Labels& labels);

// The plain-language reason for one mechanism mode: a free rotation, a
// rigid-body rotation, a rigid-body slide, or an internal mechanism named by
// the joints that move most.
std::string _mode_reason(const StructuralModel& model, const MechanismMode& mode,
                         const Labels& labels);

// The larger extent of the joints in use in x and in y, in m, never below 1.
double _size(const StructuralModel& model);

// ---------------------------------------------------------------------------
// Characteristics

struct Characteristics {
    std::set<std::string> tags;
    int spans = 0;
    std::string config;

    bool operator==(const Characteristics&) const = default;
};

// Characteristic tags, number of spans and configuration name of a model of
// the given type ("beam", "frame" or "truss"); `h` is the number of released
// moment conditions of the determinacy count.  The model must have at least
// one member.  `sway_count`: the number of sway modes of the model without
// its free cantilevers (0 when they cannot be found), when the caller has
// already found it; otherwise a frame's modes are found here.
Characteristics characteristics(const StructuralModel& model, std::string_view stype, int h,
                                const Labels& labels,
                                std::optional<int> sway_count = std::nullopt);

// ---------------------------------------------------------------------------
// Beam axis and vertical supports

// The joints in use, ordered by their projection on the first member's
// direction measured from its end i (stable sort, exact comparison).  When
// the first member's end i names no joint, the projection is measured from
// the origin of the axes.  Empty for a model without members.
std::vector<int> beam_axis(const StructuralModel& model);

// Sections without a material: the model has members, none has a positive
// E, and every member that bends (not axial-only) has a positive, finite I.
// E is then common and unknown, and the members keep their ratio of I.
bool sections_without_material(const StructuralModel& model);

// The joint of every support that gives a vertical reaction, in support
// order: one whose components (released ones left out) hold "Ry", or "Rn"
// with |sin(angle)| > 1e-6.
// A joint with two such supports is listed twice.
std::vector<int> vertical_supports(const StructuralModel& model);

}  // namespace engine::analysis_checks
