// Approximate lateral-load methods (portal and cantilever) for regular
// building frames: the frame layout and its applicability test, the load
// resultants above a horizontal cut, the assumed member end moments, the
// determinate solve with its equilibrium gate, and the two methods.
//
//   auto r = approximate::solve_portal(model, cls, options);
//   if (r.ok) auto rec = approximate::PortalRecord::from_value(r.record);
//
// Both methods analyse rigid frames of vertical columns and horizontal beams
// built in stories one above the other, standing on fixed or pinned column
// bases.  They assume an inflection point (zero moment) at mid-span of every
// beam and in every column: at mid-height of its story, except in a ground
// story on pinned bases, where the base itself carries no moment.  The
// portal method shares each story's shear among its columns 1 : 2 : … : 2 : 1;
// the cantilever method makes the columns' axial forces proportional to
// A·(x − x̄) against the overturning moment.  Statics with every assumed end
// moment fixed gives the reactions and end forces; a result that then fails
// the equilibrium checks is returned with ok false and a message (the gate),
// never as an error.
//
// The layout refuses every frame outside these assumptions with a
// core::ValueError whose message is shown to the student: a member neither
// vertical nor horizontal, a ground-story column base that is not a plain
// fixed or pinned support, a support anywhere but at a ground-story column
// base, a ground story mixing fixed and pinned bases, a pin-ended (truss)
// member, and a member-end release anywhere but at the foot of a
// ground-story column.  The classification relies on every refusal being a
// value error (it takes a refusal to mean "not a regular building frame").
//
// Heights are joint `y` coordinates (m, +Y up), `x` is horizontal (m).
// Forces kN, moments kN·m counter-clockwise positive.  An end-moment pair
// (M_i, M_j) is the moment the joints apply to a member at end i and end j,
// counter-clockwise positive, end i first whatever the member's direction.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"
#include "solver/statics.hpp"

namespace solver::methods::approximate {

// The one tolerance of the approximate methods: a bound on a direction
// cosine (vertical or horizontal member) and a height difference in metres
// (a column end lies on a level).
inline constexpr double TOL = 1e-6;

// One story of the layout.
struct Story {
    // Height of the story's lower level: the base level (the lowest support
    // joint, not rounded) for the first story, else the level below (m).
    double bottom = 0.0;
    // The story's own level, an element of `FrameLayout::levels` (m).
    double top = 0.0;
    // Columns from `bottom` to `top` (each end within TOL), ascending x of
    // the end-i joint; equal x keeps model order.
    std::vector<model::structure::Member> columns{};
    // Story height, top − bottom (m).
    double h = 0.0;
    // Height of the columns' inflection points above `bottom` (m): h/2, or
    // 0.0 in a ground story on pinned bases.
    double y0 = 0.0;
    // Column-base fixity of the ground story ("fixed" or "pinned"); absent
    // for every other story and for a ground story without columns.
    std::optional<std::string> base{};

    bool operator==(const Story&) const = default;
};

// The layout of a regular building frame.
struct FrameLayout {
    // Columns: every member with |c| < TOL, model order.
    std::vector<model::structure::Member> cols{};
    // Beams: every other member with |s| < TOL, model order.
    std::vector<model::structure::Member> beams{};
    // Floor levels: the distinct heights of the beams' end joints, each
    // rounded to 6 decimals, ascending (m).
    std::vector<double> levels{};
    // One story per level, lowest first.
    std::vector<Story> stories{};

    bool operator==(const FrameLayout&) const = default;
};

// Names a joint in the refusal messages.  Empty: the joint's letter in the
// worked solution.  Failing for any reason: the joint id in decimal digits.
using JointNamer =
    std::function<std::string(const model::structure::StructuralModel& model, int node_id)>;

// Builds the layout, checks that the frame suits the approximate methods and
// completes the ground story's inflection height.  Raises core::ValueError
// for an unsuitable frame, for a model without supports, and for a member or
// support at a joint the model does not hold.  The model is not changed.
FrameLayout _frame_layout(const model::structure::StructuralModel& model,
                          const JointNamer& namer = {});

// Checks the ground story's column bases and the model's supports, then
// sets the story's `base` and `y0`.
void _ground_inflection(const model::structure::StructuralModel& model, Story& story,
                        const JointNamer& namer = {});

// Refuses truss members and member-end releases other than at the lower end
// of a ground-story column.
void _check_releases(const model::structure::StructuralModel& model,
                     const std::vector<Story>& stories);

// Node id of the column's lower end: `i` when its end-i joint is strictly
// lower than its end-j joint, otherwise `j`.
int _bottom(const model::structure::StructuralModel& model, const model::structure::Member& col);
// Node id of the column's upper end: `j` when its end-j joint is strictly
// higher than its end-i joint, otherwise `i`.
int _top(const model::structure::StructuralModel& model, const model::structure::Member& col);

// The joint's name in the messages: `namer`'s answer, or without a namer the
// joint's letter from the worked-solution labels; the id in decimal digits
// when either fails.
std::string _label(const model::structure::StructuralModel& model, int node_id,
                   const JointNamer& namer = {});

// ---------------------------------------------------------------------------
// Load resultants above a horizontal cut
//
// A load that lies at the cut belongs to the part below it.  Every moment is
// counter-clockwise positive about the stated centre.

// (Fx, Fy, Mz): kN along +X and +Y, kN·m about a stated point.
using Resultant = std::array<double, 3>;

// The local interval [a, b] of a member above a cut, and the local position
// `x_cut` at which the member's axis reaches the cut height (absent for a
// horizontal member; not clamped to the member).
struct RangeAbove {
    double a = 0.0;
    double b = 0.0;
    std::optional<double> x_cut{};

    bool operator==(const RangeAbove&) const = default;
};

// The part of member `m` above the height `y_cut`, or absent when none of it
// lies more than TOL above the cut (along its axis; a horizontal member
// counts when it is more than TOL higher than the cut).
std::optional<RangeAbove> _member_range_above(const model::structure::StructuralModel& model,
                                              const model::structure::Member& m, double y_cut);

// Resultant of the member loads of `m` on its local interval [a, b], Mz
// about (px, py).  Concentrated loads and couples count within
// eps = 1e-9·max(1, L) of the interval, except one within eps of `skip`;
// distributed loads are clipped to [a, b] exactly and integrated exactly.
Resultant _segment_actions(const model::structure::StructuralModel& model,
                           const model::structure::Member& m, double a, double b, double px,
                           double py, std::optional<double> skip = std::nullopt);

// Resultant of every joint and member load above the cut at `y_cut`, Mz
// about (px, y_cut).
Resultant _loads_above(const model::structure::StructuralModel& model, double y_cut,
                       double px = 0.0);

// Sum of the horizontal loads above the cut (kN, +X).
double _story_shear(const model::structure::StructuralModel& model, double y_cut);

// (m_up, m_dn): the moment of the column's own member loads above the cut
// (`y0` above its bottom) about its top joint, and of those below the cut
// about its bottom joint.  A load at the cut counts in m_dn.
std::pair<double, double> _column_segments(const model::structure::StructuralModel& model,
                                           const model::structure::Member& col, double y0);

// ---------------------------------------------------------------------------
// Member end moments and the equilibrium gate

// Member id → end-moment pair (M_i, M_j), in insertion order.
using EndMomentMap = statics::KnownMoments;

// The column's end pair (M_i, M_j) from its shear V_c (kN, +X) at the
// inflection point `y0` above its bottom: M_top = V_c·(h − y0) − m_up,
// M_bot = V_c·y0 − m_dn.
std::pair<double, double> _column_end_moments(const model::structure::StructuralModel& model,
                                              const model::structure::Member& col, double h,
                                              double y0, double V_c);

// Sum of the end moments in `col_moments` at the ends that lie at joint
// `node` (0.0 when none does).
double _end_at(const EndMomentMap& col_moments, const model::structure::StructuralModel& model,
               int node);

// One beam span from column to column: the level's beams that follow one
// another, left to right, through joints that only those two beams meet (no
// column, no support).  Most spans are a single member; a beam drawn in
// pieces is one span, whose inflection point lies at the middle of the whole
// span, not of each piece.
struct BeamSpan {
    std::vector<model::structure::Member> members{};  // left to right
    double length = 0.0;                               // m

    bool operator==(const BeamSpan&) const = default;
};

// The beams whose end-i joint lies within TOL of `level` as spans, ordered
// by their left x.
std::vector<BeamSpan> _level_spans(const model::structure::StructuralModel& model,
                                   const std::vector<model::structure::Member>& beams,
                                   double level);

// The beam end moments of one level (beams whose end-i joint lies within TOL
// of `level`, ordered by their left x): every joint's moment equilibrium
// holds exactly, and among its solutions the one that best keeps the
// assumptions of each span (least squares of the KKT system, minimum norm):
// zero moment at the middle of the span, and across a joint inside a span
// the shear carried on (less the joint's vertical load).  For a span of one
// member the first reads M_i − M_j = 0.  Second: the largest departure from
// those conditions (kN·m).
std::pair<EndMomentMap, double> _beam_joint_moments(
    const model::structure::StructuralModel& model,
    const std::vector<model::structure::Member>& beams, const EndMomentMap& col_moments,
    double level);

// The gate's refusal text for `method`, residual formatted like "%.3g".
std::string _gate_message(std::string_view method, double residual);

// Statics with every end moment of `end_moments` fixed, then the
// equilibrium gate: the result (ok, reactions, end forces, axial, `record`)
// when the checks pass, else a result with ok false, `primary_method`
// `method` and the gate's message only.  Errors of statics pass through.
result::AnalysisResult _finish(const model::structure::StructuralModel& model,
                               const engine::types::Classification& cls,
                               const EndMomentMap& end_moments, core::Value record,
                               std::string_view method);

// ---------------------------------------------------------------------------
// Records
//
// `to_value` gives the keyed record stored in AnalysisResult::record, keys
// in the order below; member ids of `moments` become decimal keys and each
// pair a two-entry list; an absent `base` is null.  `from_value` reads such
// a record back (core::ValueError for another method's record).

// Portal method: one column of a story.
struct PortalColumn {
    int member = 0;
    double shear = 0.0;          // kN, the column's share of V
    double moment = 0.0;         // kN·m, end moment at the top end
    double moment_bottom = 0.0;  // kN·m, end moment at the bottom end

    bool operator==(const PortalColumn&) const = default;
};

// Portal method: one story (keys top, h, V, columns, y0, cut, base).
struct PortalStory {
    double top = 0.0;
    double h = 0.0;
    double V = 0.0;  // story shear above the cut, kN, +X
    std::vector<PortalColumn> columns{};
    double y0 = 0.0;
    double cut = 0.0;  // absolute height of the inflection level
    std::optional<std::string> base{};

    bool operator==(const PortalStory&) const = default;
};

// Keys method ("portal_method"), stories, moments (columns story by story
// from the ground up, then beams level by level), beam_inflection_relaxed.
struct PortalRecord {
    std::vector<PortalStory> stories{};
    EndMomentMap moments{};
    bool beam_inflection_relaxed = false;

    core::Value to_value() const;
    static PortalRecord from_value(const core::Value& record);
    bool operator==(const PortalRecord&) const = default;
};

// Cantilever method: one column row (x relative to x̄, N tension positive).
struct CantileverColumn {
    int member = 0;
    double x = 0.0;
    double N = 0.0;

    bool operator==(const CantileverColumn&) const = default;
};

// Cantilever method: one story (keys top, mid, Mot, xbar, columns, y0, cut,
// base).  Mot is clockwise positive about (xbar, cut).
struct CantileverStory {
    double top = 0.0;
    double mid = 0.0;
    double Mot = 0.0;
    double xbar = 0.0;
    std::vector<CantileverColumn> columns{};
    double y0 = 0.0;
    double cut = 0.0;
    std::optional<std::string> base{};

    bool operator==(const CantileverStory&) const = default;
};

// Keys method ("cantilever_method"), stories, moments (beams level by level
// left to right, then columns from the top story down).
struct CantileverRecord {
    std::vector<CantileverStory> stories{};
    EndMomentMap moments{};

    core::Value to_value() const;
    static CantileverRecord from_value(const core::Value& record);
    bool operator==(const CantileverRecord&) const = default;
};

// ---------------------------------------------------------------------------
// The methods

inline constexpr std::string_view PORTAL_TWO_COLUMNS =
    "Each story needs at least two columns for the portal method.";
inline constexpr std::string_view CANTILEVER_TWO_COLUMNS =
    "Each story needs at least two columns for the cantilever method.";
inline constexpr std::string_view CANTILEVER_ONE_LINE =
    "The columns of a story all stand on one vertical line, so the cantilever method cannot "
    "share the overturning moment among them. Use the portal method or an exact method.";

// The portal method ("portal_method").  `cls` and `options` are not read.
result::AnalysisResult solve_portal(const model::structure::StructuralModel& model,
                                    const engine::types::Classification& cls,
                                    const AnalysisOptions& options);

// The cantilever method ("cantilever_method").  `cls` and `options` are not
// read.  Column areas A (1.0 when absent or zero) weigh the axial forces.
result::AnalysisResult solve_cantilever(const model::structure::StructuralModel& model,
                                        const engine::types::Classification& cls,
                                        const AnalysisOptions& options);

}  // namespace solver::methods::approximate
