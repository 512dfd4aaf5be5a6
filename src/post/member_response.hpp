// Plot-ready response of one member of an analysed model: sample points to
// draw the curve from and an exact evaluator for the value under the
// pointer, for the axial force, shear, moment and deflection.
//
// Values stay in the model's own units: forces kN, moments kN·m, positions m
// from end i.  Only the deflection is scaled: to millimetres when the
// displacements were computed with the members' real stiffnesses, unscaled
// (unit "kN·m³ / EI", or "kN·m / EA" for a truss) when unit stiffnesses
// stood in for missing ones.  Signs are those of the member fields; the
// deflection is along the member's local +y'.
//
// Pure: reads the model and the result, builds new values.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/structure.hpp"
#include "solver/result.hpp"

namespace post::member_response {

// Plot-ready response for one member, retaining an exact evaluator.
struct ResponseData {
    int member_id = 0;
    std::string member_name;
    std::string quantity;  // "Shear", "Moment", "Axial force" or "Deflection"
    std::string symbol;    // "V", "M", "N" or "v"
    std::string unit;      // label of every value of this response
    double length = 0.0;   // m
    std::vector<std::pair<double, double>> samples;  // (x in m, value in `unit`)
    // Value at x (m from end i, clamped to [0, length]) in `unit`.  Keeps its
    // own copy of what it reads, so it outlives the result it came from.
    std::function<double(double)> evaluate;
};

// The response of `member_id` for the request key "shear", "moment",
// "axial" or "deflection"; nothing when it is unavailable (no length, no
// fields for a force quantity, neither a deflection field nor both end
// displacements).  An unknown member is the model's core::KeyError; any
// other key a core::ValueError "Unknown response quantity: <key>".
std::optional<ResponseData> build_member_response(const model::structure::StructuralModel& model,
                                                  const solver::result::AnalysisResult& result,
                                                  int member_id, std::string_view quantity);

// (v_i, v_j): the translations of the member's end joints projected on its
// local y' axis (−s, c); nothing when either joint has no displacement.
std::optional<std::pair<double, double>> transverse_end_displacements(
    const model::structure::StructuralModel& model, const solver::result::AnalysisResult& result,
    const model::structure::Member& member);

}  // namespace post::member_response
