// Kinematics of a plane structure for the classical displacement methods and
// the classification: pruning of free cantilevers and overhangs, and the
// sway modes of the remaining structure with axially rigid members.
//
// Every operation reads the model only and returns new values.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "model/structure.hpp"

namespace solver::kinematics {

// ---------------------------------------------------------------------------
// Cantilever pruning

// A member taken away as a free cantilever: it hangs on the remaining
// structure by joint `root`; `tip` is its other, free end.
struct Cantilever {
    int member = 0;
    int root = 0;
    int tip = 0;

    bool operator==(const Cantilever&) const = default;
};

// Removes free cantilevers one at a time, from the free ends inward.  A
// member is removable when one end (the tip; end j is tried before end i)
// is used by no other remaining member and carries no support, and its other
// end (the root) is used by at least one other remaining member; the first
// removable member in model order goes, then the joint degrees are counted
// afresh.  So every connected group keeps at least one member, and the tip
// of each listed member is either a joint of no other member or the root of
// members listed before it.
//
// Returns the pruned model (the members that remain, in model order, and only
// the member loads on them; everything else unchanged) and the removals in
// their order.  When nothing is removed the given model itself comes back.
// No loads are moved: the caller applies the removed parts' end actions at
// their roots.
std::pair<model::structure::ModelPtr, std::vector<Cantilever>> prune_cantilevers(
    const model::structure::ModelPtr& model);

// ---------------------------------------------------------------------------
// Sway modes

// One independent joint-translation pattern with every member axially rigid.
struct SwayMode {
    // Joint id → (ux, uy) in global axes for a unit amplitude: the joints
    // the mode moves, in the model's joint order; a joint not listed stays
    // in place.  Magnitudes below 1e-12 are exactly 0.0, and a joint whose
    // two are 0.0 is not listed.
    core::OrderedMap<int, std::pair<double, double>> translations{};
    // Member id → chord rotation, counter-clockwise positive, per unit
    // amplitude: the members whose chord turns (ψ ≠ 0), in model order; a
    // member not listed keeps ψ = 0.  A storey's sway lists that storey's
    // joints and the columns above and below it only, so the modes of a
    // frame together grow with the frame, not with storeys × members.
    core::OrderedMap<int, double> psi{};
    // "ux@<joint>" or "uy@<joint>": the translation that is this mode's
    // pivot (exactly 1 here and exactly 0 in the other modes of the list).
    std::string reference{};

    bool operator==(const SwayMode&) const = default;
};

// The sway modes of the model: the null space of the support constraints
// (a "fixed" or "pin" support holds both translations, any other kind the
// one along its direction; released components are not consulted) together
// with one no-stretch constraint per member, brought to reduced row-echelon
// form, so each mode has its own pivot translation 1 and the other modes'
// pivots 0.  Ordered by pivot (joint order, ux before uy).  Joint rotations
// and moment releases play no part.
//
// A member naming a joint the model lacks: core::KeyError.  A zero-length
// member when at least one mode exists: core::ZeroDivisionError.
//
// Large models: the echelon basis comes from a sparse elimination of the
// constraints (the basis is unique, so the route does not change it); the
// reference route (null space by a full SVD, then Gauss–Jordan) settles
// every case that elimination finds doubtful.
std::vector<SwayMode> sway_modes(const model::structure::StructuralModel& model);

// The number of sway modes, `sway_modes(model).size()`, with the same errors,
// without building the modes.
std::size_t sway_mode_count(const model::structure::StructuralModel& model);

namespace detail {
// `sway_modes`, by the reference route alone when `reference` is true.
std::vector<SwayMode> sway_modes(const model::structure::StructuralModel& model, bool reference);
}  // namespace detail

}  // namespace solver::kinematics
