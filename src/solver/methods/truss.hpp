// The determinate truss methods: method of joints, method of sections,
// tension coefficients and the equilibrium matrix.
//
//   AnalysisOptions opts{.section_cut = std::vector<int>{3, 7, 5}};
//   AnalysisResult r = truss::solve_sections(model, cls, opts);
//   truss::SectionsRecord rec = truss::SectionsRecord::from_value(r.record);
//
// Every method runs in one order: the applicability check (`_check`: a
// statically determinate truss only), the whole truss solved at once from
// its equilibrium matrix by the determinate statics (`_reactions`), the
// method's own work, then the assembly of the result (`_result`).  A refusal
// and a statics failure come back as a failed result with the student's
// message; a bad section cut and a disagreement between hand values and the
// statics are core::ValueError, a zero-length member core::ZeroDivisionError
// (the solver entry turns both into failed results).
//
// The worked solution narrates each method's record.  Records are keyed
// core::Value maps in a fixed key order; their entries are the small typed
// structs below, each with `to_value` and `from_value`.  Ids used as map keys
// are decimal texts; an absent value is null, never a missing key (but for
// "collinear", which only rule-2 zero-force entries carry).
//
// Units: kN, m; +X right, +Y up; member forces tension positive.  At a joint
// a member's direction (c, s) is the unit vector from that joint toward the
// member's other end, so a positive force pulls the joint toward the member.
//
// Every function is pure: it reads its arguments, keeps nothing and may run
// on any thread.  Ties are broken exactly, without tolerances.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"
#include "solver/statics.hpp"

namespace solver::methods::truss {

using model::structure::StructuralModel;

// ---------------------------------------------------------------------------
// Messages for the student

inline constexpr std::string_view NOT_PIN_JOINTED =
    "This method applies to pin-jointed trusses only.";
inline constexpr std::string_view INCONSISTENT =
    "The joint equations are inconsistent; check the truss geometry.";
inline constexpr std::string_view SELECT_ONE_TO_FOUR =
    "Select one to four members crossed by the cut.";
inline constexpr std::string_view NOT_TWO_PARTS =
    "This cut does not divide the truss into two parts. Select members that a single straight "
    "cut passes through.";
inline constexpr std::string_view SELECT_CUT =
    "Select the members crossed by the cut for the Method of Sections.";
// A cut whose forces no single equation isolates one by one: its member
// lines all meet at one point, or its members are all parallel.
inline constexpr std::string_view CONCURRENT_CUT =
    "The members of this cut all meet at one point (or are parallel), so no single equation "
    "gives each of their forces. Select members that do not all meet at one point.";
// A cut of four members for which no joint gives the fourth equation.
inline constexpr std::string_view FOUR_WITHOUT_JOINT =
    "A cut through four members leaves four unknown forces, and the kept portion gives three "
    "equations. No joint at this cut gives the fourth with cut members alone (a joint whose other "
    "members lie on one line, as the middle joint of a K panel), so the cut cannot be solved by "
    "itself. Select three members, or the four members of a K panel.";

// "Member <name> has both ends on one side of this cut, so the cut does not
// pass through it. …": a member named in a cut that joins no two parts.
std::string not_crossing_message(const std::string& member);

// "This truss is statically indeterminate (degree <n>); choose an
// indeterminate method."
std::string indeterminate_message(int degree);

// ---------------------------------------------------------------------------
// Record entries

// (x, y) in m, or a pair of force components (Fx, Fy) in kN.
using Pair = std::pair<double, double>;

// A member found to carry no force by a joint rule:
//   {"member", "joint", "rule" (1 or 2), "collinear" [id, id] (rule 2 only)}
// Rule 1: two non-collinear members at an unloaded, unsupported joint.
// Rule 2: three members there, two of them collinear; `collinear` holds
// those two in the joint's member order.
struct ZeroForceEntry {
    int member = 0;
    int joint = 0;
    int rule = 1;
    std::optional<std::pair<int, int>> collinear{};

    core::Value to_value() const;
    // Missing keys are core::KeyError; "collinear" is read only when the rule
    // is not 1.
    static ZeroForceEntry from_value(const core::Value& v);

    bool operator==(const ZeroForceEntry&) const = default;
};

// A member meeting a joint: {"member", "c", "s", "angle_deg", "known"}.
// `angle_deg` is atan2(s, c) in degrees (−180 … 180); `known` is the force
// known before the joint was solved (null for the joint's unknowns).
struct JointMember {
    int member = 0;
    double c = 0.0;
    double s = 0.0;
    double angle_deg = 0.0;
    std::optional<double> known{};

    core::Value to_value() const;
    static JointMember from_value(const core::Value& v);

    bool operator==(const JointMember&) const = default;
};

// One joint solved by itself:
//   {"joint", "members" [every member at the joint, model order],
//    "unknowns" [ids found here, model order],
//    "solution" {"<member id>": force, in the order of the unknowns},
//    "external" {"load": [Fx, Fy] (sum of the joint loads),
//                "reaction": [Fx, Fy] (resultant of the reactions)}}
struct JointEntry {
    int joint = 0;
    std::vector<JointMember> members{};
    std::vector<int> unknowns{};
    core::OrderedMap<int, double> solution{};
    Pair load{0.0, 0.0};
    Pair reaction{0.0, 0.0};

    core::Value to_value() const;
    static JointEntry from_value(const core::Value& v);

    bool operator==(const JointEntry&) const = default;
};

// One row of the tension-coefficient table:
//   {"member", "dx", "dy", "L", "t", "N"}
// dx, dy: end j minus end i (m); L (m); t = N / L (kN/m); N (kN).
struct TensionRow {
    int member = 0;
    double dx = 0.0;
    double dy = 0.0;
    double L = 0.0;
    double t = 0.0;
    double N = 0.0;

    core::Value to_value() const;
    static TensionRow from_value(const core::Value& v);
    // The rows of a "table" list.
    static std::vector<TensionRow> list_from_value(const core::Value& table);

    bool operator==(const TensionRow&) const = default;
};

// The record of the method of joints, and of tension coefficients (which
// adds `table`):
//   {"method", "zero_force", "sequence", "simultaneous" [ids, model order]
//    [, "table"]}
struct JointsRecord {
    std::string method = "method_of_joints";
    std::vector<ZeroForceEntry> zero_force{};
    std::vector<JointEntry> sequence{};
    std::vector<int> simultaneous{};
    std::optional<std::vector<TensionRow>> table{};

    core::Value to_value() const;
    // The worked solution's reading: a missing "zero_force", "sequence" or
    // "simultaneous" counts as empty, a missing "method" as
    // "method_of_joints", a missing "table" as none; within an entry a
    // missing key is core::KeyError.
    static JointsRecord from_value(const core::Value& record);

    bool operator==(const JointsRecord&) const = default;
};

// The equation of one cut member on the kept part:
//   {"target", "about" [x, y] or null, "others" [ids]}
// `about` is the point where the lines of the two other cut members meet;
// null when there are not two others or they are parallel (the forces
// perpendicular to them are summed instead).
struct SectionEquation {
    int target = 0;
    std::optional<Pair> about{};
    std::vector<int> others{};

    core::Value to_value() const;
    // "target" and "about" are required; "others" only when "about" is not
    // null.  An "about" that is not a pair is core::ValueError.
    static SectionEquation from_value(const core::Value& v);

    bool operator==(const SectionEquation&) const = default;
};

// The joint whose equation a cut of four members adds to the three of the
// kept portion: {"joint", "direction" [nx, ny]}.  Its forces are summed
// along `direction`, a unit vector across its members that the cut does not
// cross (they lie on one line, so they drop out), so that only cut members
// and the joint's loads enter.
struct CutJoint {
    int joint = 0;
    Pair direction{1.0, 0.0};

    core::Value to_value() const;
    static CutJoint from_value(const core::Value& v);
    bool operator==(const CutJoint&) const = default;
};

// The record of the method of sections:
//   {"method", "cut" [ids, cut order], "side" [kept joint ids, ascending],
//    "equations" [one per cut entry], "values" {"<member id>": force},
//    "joint" CutJoint (a cut of four members) or null}
struct SectionsRecord {
    std::vector<int> cut{};
    std::vector<int> side{};
    std::vector<SectionEquation> equations{};
    core::OrderedMap<int, double> values{};
    std::optional<CutJoint> joint{};

    core::Value to_value() const;
    // Every key but "method" and "joint" is required (core::KeyError); a
    // missing "joint" reads as none.
    static SectionsRecord from_value(const core::Value& record);

    bool operator==(const SectionsRecord&) const = default;
};

// ---------------------------------------------------------------------------
// Shared frame

// The refusal text, or none when a truss method applies: the structure type
// must be "truss" (tested first) and the degree of indeterminacy 0.
std::optional<std::string> _check(const engine::types::Classification& cls);

// The whole truss by determinate statics (kind "truss", defaults);
// core::StaticsError passes to the caller.
statics::DeterminateResult _reactions(const StructuralModel& model);

// A successful result from a statics solution: its reactions, a copy of its
// `axial`, end forces from `axial` (N_i = −N, N_j = N, the rest 0.0) and the
// given record.  `model` is not read.
result::AnalysisResult _result(const StructuralModel& model, const statics::DeterminateResult& sol,
                               core::Value record);

// ---------------------------------------------------------------------------
// Method of joints

// Members that carry no force by the two joint rules, applied pass after
// pass (each pass restarts at the first joint after a finding) until neither
// rule finds another member.
std::vector<ZeroForceEntry> zero_force_members(const StructuralModel& model);

// Joint by joint: the joint with one or two unknown forces least by
// (no external force, x, y, id) is solved next, until every member is known
// or no joint qualifies; a joint whose two unknowns are collinear is passed
// over until one of them is found at another joint.
// Returns the entries in solving order and every known force (the given ones
// first).  `known` is not changed.  A member of zero length at a visited
// joint is core::ZeroDivisionError.
std::pair<std::vector<JointEntry>, core::OrderedMap<int, double>> joint_sequence(
    const StructuralModel& model, const result::Reactions& reactions,
    const core::OrderedMap<int, double>& known);

// "method_of_joints": every member force by hand (zero-force rules, then
// joint by joint, the rest from the statics), each checked against the
// statics (core::ValueError INCONSISTENT when |v − N| > 1e-6·(1 + |v|);
// core::OverflowError result::TOO_LARGE instead when that difference lies
// within 1e-12 of the largest member force, the rounding of huge loads).
// Record: JointsRecord.  Does not read `options`.
result::AnalysisResult solve_joints(const StructuralModel& model,
                                    const engine::types::Classification& cls,
                                    const AnalysisOptions& options);

// "tension_coefficients": the method of joints plus the table of tension
// coefficients, one row per member in model order; the record's "method"
// becomes "tension_coefficients".  A failed joints result comes back as it
// is.  A zero-length member is core::ZeroDivisionError.
result::AnalysisResult solve_tension_coefficients(const StructuralModel& model,
                                                  const engine::types::Classification& cls,
                                                  const AnalysisOptions& options);

// "equilibrium_matrix": every joint equation solved at once; the record is
// {"method": "equilibrium_matrix"}.
result::AnalysisResult solve_equilibrium_matrix(const StructuralModel& model,
                                                const engine::types::Classification& cls,
                                                const AnalysisOptions& options);

// ---------------------------------------------------------------------------
// Method of sections

// The two parts (joint ids) into which the distinct members of `cut` divide
// the truss, the part holding the first used joint first.  core::ValueError
// SELECT_ONE_TO_FOUR for fewer than one or more than four distinct ids or an
// id that is no member's, NOT_TWO_PARTS when the rest of the truss is not in
// exactly two parts, not_crossing_message when a cut member has both ends in
// one part (a section passes through every member it names).
std::pair<std::set<int>, std::set<int>> validate_cut(const StructuralModel& model,
                                                     const std::optional<std::vector<int>>& cut);

// True when one equation on the kept part gives each force of the cut alone
// (judged on its distinct members): moments about the meeting point of the
// two other members' lines must not pass through the member's own line, and
// forces summed perpendicular to parallel other members must not be parallel
// to it.  A cut of one member always qualifies; two parallel members, three
// parallel members or three member lines through one point do not.
bool isolating_cut(const StructuralModel& model, const std::vector<int>& cut);

// The joint that gives a cut of four distinct members its fourth equation:
// of the joints at which two cut members or more end (in the order of the
// used joints), the first whose members outside the cut lie on one line (or
// are none) and whose force sum across that line, with the three equations
// of a portion, fixes all four forces.  None for another cut or when no
// joint does.  `cut` is not validated here.
std::optional<CutJoint> cut_joint(const StructuralModel& model, const std::vector<int>& cut);

// Why the method of sections refuses `cut`, or none when it takes it: the
// message of `validate_cut`, else CONCURRENT_CUT (up to three members that
// are not isolating) or FOUR_WITHOUT_JOINT (four without a cut joint).
// Where three members leave more than two parts and one more member would
// make a cut of four with a cut joint (a K panel), the message names it.
std::optional<std::string> cut_refusal(const StructuralModel& model, const std::vector<int>& cut);

// The proposed cut: of every valid, isolating three-member combination (in
// lexicographic order of member positions), the one whose mean member
// midpoint x lies nearest mid-span (strictly nearer wins); when none exists,
// the same over the members that a vertical line crosses halfway between
// neighbouring joint abscissas, where they are four with a cut joint (a K
// panel); only then over two-member combinations.  Ids in model order.
// core::ValueError SELECT_CUT when no cut qualifies (also without members).
std::vector<int> default_cut(const StructuralModel& model);

// Where the lines of two members meet, or none when they are parallel
// (|cross product of the member vectors| < 1e-12 m²).  Lines are infinite.
std::optional<Pair> _intersection(const StructuralModel& model, int m1, int m2);

// "method_of_sections": the cut of `options.section_cut` (or `default_cut`
// when absent or empty), the part kept as free body (fewer supported joints
// plus joint-load records; then the smaller leftmost x; then the first part)
// and one equation per cut entry; a cut of four members also records its
// cut joint.  A cut that `validate_cut` refuses, a cut of up to three that
// is not isolating (CONCURRENT_CUT) and a cut of four without a cut joint
// (FOUR_WITHOUT_JOINT) are core::ValueError.  The forces
// are those of the whole-truss statics.  Record: SectionsRecord.
result::AnalysisResult solve_sections(const StructuralModel& model,
                                      const engine::types::Classification& cls,
                                      const AnalysisOptions& options);

}  // namespace solver::methods::truss
