// Member ordinates of a solved determinate beam or frame by section cuts, and
// the elastic curve of one member from its sampled moments.
//
//   core::Value r = analysis_engine::analyze(model);
//   core::Value d = analysis_engine::classical_member_diagrams(model, r);   // {} when declined
//   auto curve = analysis_engine::double_integrate_moment_ordinates(
//       d.get("1").get("x_m"), d.get("1").get("moment_Nm"), 20000.0);
//
// A cut takes every load the analysis counts: nodal forces and couples on
// the free body of end i, loads on other members of it by their resultant,
// and the cut member's own point loads, couples and uniform, linear and
// parabolic loads exactly.  A couple the cut cannot place (on a joint or a
// member the model lacks) declines the whole structure, so no diagram
// disagrees with its reactions.  Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis_engine/records.hpp"
#include "core/value.hpp"

namespace analysis_engine {

// The force point (Fx, Fy in kN, X, Y in m) of a non-couple load on the
// member `member_id` of the model's members/nodes; none for a couple, a
// member shorter than EPS or a member the model lacks.
std::optional<Resultant> member_load_resultant(const core::Value& load, std::int64_t member_id,
                                               const core::Value& model);

// Member ordinates records keyed by the decimal text of the member id, in
// model member order (keys "member", "i", "j", "length_m", "x_m", "axial_N",
// "shear_N", "moment_Nm", "deflection_m" (empty), "axial_i_N", "shear_i_N",
// "moment_i_Nm", "qy_Npm", "load_profile", "v_i_m", "theta_i_rad", "v_j_m",
// "theta_j_rad"); N, N·m, N/m.  Shear positive along n (t turned a quarter
// counter-clockwise) on the part before the section, moment positive
// concave towards n.  An empty map when declined: no joints, no members, no
// reactions, an end that is no joint, a member on a closed loop or shorter
// than EPS, or a couple that cannot be placed.  max(21, samples) samples.
core::Value classical_member_diagrams(const core::Value& model, const core::Value& result, int samples = 121);

// The elastic curve EI·v″ = M by two trapezoid integrations of the sampled
// moments (N·m), with v(first) = deflection_i and either v′(first) =
// slope_i (when not null) or v(last) = deflection_j (null counts as 0).
// {"deflection_m", "slope_rad", "integration_C1_kNm2", "integration_C2_kNm3"},
// or none for a value that does not convert, fewer than 2 samples, lists of
// different length, EI ≤ EPS or positions that do not increase.
std::optional<core::Value> double_integrate_moment_ordinates(const core::Value& x_m, const core::Value& moment_Nm,
                                                             const core::Value& EI_kNm2,
                                                             const core::Value& deflection_i_m = 0.0,
                                                             const core::Value& deflection_j_m = 0.0,
                                                             const core::Value& slope_i_rad = core::Value());

}  // namespace analysis_engine
