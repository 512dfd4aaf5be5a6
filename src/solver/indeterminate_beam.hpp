// Worked solutions of a statically indeterminate beam by the classical
// method the student chose, from closed forms (the stiffness solvers are not
// used).  One case: a single horizontal span fixed at both ends under a
// full-span downward uniform load, by moment distribution or
// slope-deflection.
//
// Units: m, kN/m, kN, kN·m, kN·m², m and rad; only the diagram record
// carries N, N·m and N/m.  Every failure is a core::ValueError with a
// message for the user.  Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/value.hpp"

namespace solver::indeterminate_beam {

// The one span read from the analysis model: "members" [[id, i, j]],
// "supports" [[node, type, angle]], "nodes" {"<id>": [x, y]}, "loads"
// (load records: type, scope, member_id, start, end, axis_dir, w_kNpm).
struct FixedFixedUdl {
    std::int64_t member = 0;
    std::int64_t i = 0;
    std::int64_t j = 0;
    double L = 0.0;  // m
    double w = 0.0;  // kN/m, downward
};

FixedFixedUdl fixed_fixed_udl_model(const core::Value& model);

// The result record (keys in order): "ok", "analysis_method",
// "selected_method", "message", "method_work", "reactions" (five entries
// {node, component, value, unit}), "member_results" [{id, i, j,
// local_end_forces}], "member_diagrams" {"<member id>": diagram record},
// "checks" {vertical_equilibrium_kN}.  `method` is "moment_distribution" or
// "slope_deflection" exactly; `samples` converts to an integer, at least 21
// stations are sampled.
core::Value solve_fixed_fixed_udl(const core::Value& model, double EI_kNm2, std::string_view method,
                                  const core::Value& samples = core::Value(121));

}  // namespace solver::indeterminate_beam
