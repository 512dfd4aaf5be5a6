// Rounding residue: what a solve leaves of a zero, judged beside the values
// of its own kind about its own place.
//
// Where mechanics gives a zero (the moment at a hinge or at a pinned end,
// the vertical translation of a column's top whose members are taken as
// axially rigid, the shear at the middle of a symmetric span) the solve of
// many equations, the point where moment distribution or Kani's iteration
// stops, the large stiffness that stands in for a rigid member and the
// conversion of loads between unit systems leave a few parts in 10⁹ of the
// values about it: −5.779 × 10⁻⁸ kN·m at a hinge beside 74.59 kN·m along
// its rafter.  Each value is judged beside the largest of its kind about
// its own place (beside(): a millionth of it, numbers::BESIDE, far below
// the figures shown):
//   * a member's axial force, shear or bending moment beside that field of
//     the member and of the members that meet it at its joints (a member
//     whose own moment is all residue, a link pinned at both ends, is
//     judged beside the moments of the members it joins);
//   * a joint's translation beside the translations of the joint and of
//     the joints one member away, its rotation beside their rotations, and
//     beside the forces (or moments) of the members at the joint by the
//     stiffness that joins them (DisplacementSizes).
// Never beside a sum or a peak over the whole structure: a lightly loaded
// part of a large frame keeps its own small values, and a structure under
// a tiny load keeps all of them.
//
// The rule is relative alone: a value of a structure under a tiny load is
// as far above the residue beside its neighbours as one under a large
// load, and keeps its figures down to the floor below which the text
// family writes any number "0" (numbers::clean, applied where the value is
// printed, in the unit it is printed in).
//
// The worked solution's diagrams (their values, and the sentence that
// lists them), the result tables and the figures' value labels all judge
// by these sizes; the member named for a diagram's largest value takes a
// tie within the residue (same_size) as a tie.
//
// Pure; callable from any thread.
#pragma once

#include <array>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/structure.hpp"
#include "solver/result.hpp"

namespace solution::residue {

// `value`, or +0.0 where |value| <= numbers::BESIDE × |size|, `size` the
// largest magnitude of its kind about it.  A value that is not finite
// stays.  The one rule: numbers::clean_beside is this same test, for the
// worked solution's hand-sized places.
double beside(double value, double size);

// A member field.
enum class Field { N, V, M };

// The field `quantity` names: "N", "V" or "M"; core::KeyError otherwise.
Field field_named(std::string_view quantity);

// The sizes of the member fields about each member, found once for a
// structure (each field's largest magnitude, and the largest at each
// joint).  Holds no reference to its inputs.
class FieldSizes {
public:
    FieldSizes(const model::structure::StructuralModel& model, const solver::result::FieldsMap& fields);

    // The largest magnitude of `field` over member `member` and the members
    // that meet it at its joints; 0 for a member the model does not hold
    // or that has no fields, where none of its neighbours has any.
    double about(int member, Field field) const;
    // `value`, or +0.0 where it is residue beside about(member, field).
    double clean(int member, Field field, double value) const;

private:
    std::unordered_map<int, std::pair<int, int>> ends_;            // member -> its joints
    std::unordered_map<int, std::array<double, 3>> at_joint_;      // joint -> largest N, V, M there
};

// The sizes of the joint displacements about each joint, found once.
//
// A displacement is residue only where both measures call it so:
//   * beside the displacements of its kind (translations, rotations) of
//     the joint and of the joints one member away, and
//   * beside the forces of the members at its joint: the force (or moment)
//     it takes to move the joint that far against the members meeting
//     there, its stiffness along that component times the value, is a
//     millionth or less of the largest force N, V (or moment M) those
//     members carry.
// The second is what tells a real small value from a solve's residue: a
// column of near-rigid area shortens by N·L/EA, a millionth of its sway or
// less, yet that shortening holds the column's whole axial force and
// prints; what a solve leaves of a zero holds nothing.  Stiffnesses are
// the members' own (an absent E, A or I counts 1, as the analysis of a
// structure without them takes it); a joint none of whose members has
// fields keeps its values.  Holds no reference to its inputs.
class DisplacementSizes {
public:
    DisplacementSizes(const model::structure::StructuralModel& model, const solver::result::Displacements& disp,
                      const solver::result::FieldsMap& fields);

    // The largest |ux|, |uy| over joint `node` and the joints one member
    // away; the same of |rz| for rotation_about.
    double translation_about(int node) const;
    double rotation_about(int node) const;
    // The component `ux`, `uy` or rotation of `node`, or +0.0 where it is
    // residue.  end_rotation judges the own rotation of a released end of
    // `member` at `node` by that member's stiffness (an end that is not
    // released by its joint's).
    double ux(int node, double value) const;
    double uy(int node, double value) const;
    double rz(int node, double value) const;
    double end_rotation(int member, int node, double value) const;
    // A translation along the unit direction (cx, cy): a roller's movement
    // along its surface.
    double along(int node, double value, double cx, double cy) const;
    // `d` with each component that is residue written +0.0.
    solver::result::JointDisplacement clean(int node, solver::result::JointDisplacement d) const;

private:
    struct AtJoint {
        double kx = 0.0, ky = 0.0, kr = 0.0;  // stiffness along x, y and in rotation
        double force = 0.0, moment = 0.0;     // largest |N|, |V| and |M| of its members
        bool fields = false;                  // whether any of its members has fields
    };
    double about(int node, std::size_t k) const;
    bool holds_nothing(int node, double stiffness, double value, bool rotation) const;
    std::unordered_map<int, std::array<double, 2>> own_;           // joint -> |translation|, |rotation|
    std::unordered_map<int, std::vector<int>> neighbours_;         // joint -> joints one member away
    std::unordered_map<int, AtJoint> at_;                          // joint -> stiffness and forces
    std::map<std::pair<int, int>, double> end_stiffness_;          // (member, joint) -> released end's stiffness
};

// Whether two values are one size but for residue: their magnitudes differ
// by no more than the residue beside the larger.  Two members whose largest
// moments are the two ends of a knee, or the mirror images of a symmetric
// frame, tie.
bool same_size(double a, double b);

}  // namespace solution::residue
