// Completeness gates of a worked solution.
//
// While a worked solution is built, each section builder records the part it
// produced as a gate (gate name -> true).  evaluate() turns those gates into
// the completeness map stored in the document: every part the structure type
// requires, then either the shear and moment diagrams of a truss with loaded
// members or the "no_" entries of the parts the type must not show.
#pragma once

#include <string>
#include <vector>

#include "core/ordered_map.hpp"

namespace solution::completeness {

using GateList = std::vector<std::string>;
using GateTable = core::OrderedMap<std::string, GateList>;
// Gate name -> whether the part is there (a false value counts as absent).
using Gates = core::OrderedMap<std::string, bool>;
// Gate name -> satisfied, in evaluation order.
using Completeness = core::OrderedMap<std::string, bool>;

// Structure type -> required gates, in order ("beam", "frame", "truss",
// "cable").
const GateTable& REQUIRED();
// Structure type -> gates such a solution must not hold ("truss": "sfd",
// "bmd").
const GateTable& FORBIDDEN();

// The completeness map of a solution of `structure_type` with `gates`.  A
// type that neither table holds gives an empty map.
Completeness evaluate(const std::string& structure_type, const Gates& gates);

// True when every value is true (an empty map is complete).
bool is_complete(const Completeness& completeness);

}  // namespace solution::completeness
