// Approximate lateral-load methods (portal and cantilever): the layout of a
// regular building frame and the test whether a frame suits the methods.
//
// Both methods analyse rigid frames of vertical columns and horizontal beams
// built in stories one above the other, standing on fixed or pinned column
// bases.  They assume an inflection point (zero moment) at mid-span of every
// beam and in every column: at mid-height of its story, except in a ground
// story on pinned bases, where the base itself carries no moment.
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
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/structure.hpp"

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

}  // namespace solver::methods::approximate
