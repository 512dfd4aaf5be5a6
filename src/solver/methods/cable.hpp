// The predefined cable of a structural model and the cable solver: the
// cable's loads gathered from the model, and the check that its drawn
// geometry can be analysed as a cable hung between two supports.
//
// Cable axes: x in metres from the cable's left support (its first joint)
// towards its right support (its last joint); every cable load is vertical,
// positive downward.  Joint heights play no part here.
#pragma once

#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solver/cable.hpp"

namespace solver::methods::cable {

// A couple (kN·m) or a horizontal force component (kN) of at most this
// magnitude counts as zero.
inline constexpr double VERTICAL = 1e-9;
// A load whose x lies at most this far inside a support's x acts directly
// on that support (m).
inline constexpr double END = 1e-6;

// The cable's loads: `loads` carries the point loads strictly between the
// support zones (ascending x, equal x by ascending P, never merged) and one
// distributed piece per distributed member load (model order, x1 ≤ x2,
// intensities per horizontal metre); `direct_a` and `direct_b` sum the
// downward loads acting directly on the left and right support (kN).
struct GatheredLoads {
    solver::cable::CableLoads loads{};
    double direct_a = 0.0;
    double direct_b = 0.0;

    bool operator==(const GatheredLoads&) const = default;
};

// Gathers the loads of a model that carries a cable: joint loads first, then
// member loads, each in model order.  Refuses, with a core::ValueError whose
// message is shown to the student, the first couple or horizontal (or
// inclined) force met, and a distributed load on a vertical cable segment.
// A model without a cable, or a cable without joints, is a core::ValueError;
// an unknown joint or member id is the model's core::KeyError.
GatheredLoads gather_loads(const model::structure::StructuralModel& model);

// Why the model's cable cannot be analysed, one message per failed check in
// the order joint order, supports, sag location; empty when it can.  A cable
// without joints gives one message of its own; a model without a cable is a
// core::ValueError and an unknown joint id the model's core::KeyError.
std::vector<std::string> geometry_issues(const model::structure::StructuralModel& model);

}  // namespace solver::methods::cable
