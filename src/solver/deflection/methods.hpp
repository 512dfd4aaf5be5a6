// The deflection methods behind `compute` (deflection.hpp), and the elastic
// curve of a beam line that they share.
//
//   const auto line = std::make_shared<const BeamLine>(model, result);
//   Curve curve = solve_curve(*line);              // θ(x), v(x) from v″ = M/EI
//   auto [points, best] = _summary_points(*line, curve);
//
// Every method takes (model, classification, finished result, options) and
// returns its record (record.hpp) with `method` set; `compute` completes
// `ok` and `symbolic`.  A structure a method does not treat is refused with
// core::DeflectionUnavailable carrying the student's message.
//
// Beam coordinate x runs along the beam line from 0 at its first joint; v is
// positive along the line's transverse direction (−s, c), upward for a beam
// drawn left to right, and v″ = M/EI with M sagging positive.  When no member
// has E and I (E and A for a truss) the rigidity is 1.0 everywhere and every
// slope and deflection is a numerator over EI (EA).  Units: m, rad, kN, kN·m.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/record.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::deflection {

// A beam target that lies in no member of the beam line.
inline constexpr std::string_view TARGET_OFF_BEAM = "The deflection point lies outside the beam.";
// A joint displacement along a beam (or a joint's "y" on a sloping one)
// asked of a method that gives the deflection across it.
inline constexpr std::string_view TARGET_ALONG_BEAM =
    "This deflection method gives the deflection across the beam; ask for it at a point of the "
    "beam or at a joint's vertical displacement.";
// A frame or truss deflection asked of a model whose members touch no joint.
inline constexpr std::string_view NO_JOINT = "The structure has no joint to take a deflection at.";

// ---------------------------------------------------------------------------
// Elastic curve of a beam line

// θ(x) and v(x) from v″ = curv: the base integrals from x = 0, plus C1, C2
// and one slope jump per hinge fixed by the support conditions (v = 0 at
// every vertical support, then θ = 0 at every rotation restraint), taken
// greedily while they raise the rank, until there are as many as unknowns.
// Too few: DeflectionUnavailable (CURVE_NOT_FIXED).
Curve solve_curve(const BeamLine& line);

// The report points of a curve: every stationary point of every piece
// (piece order, ascending roots), then every break with v there.  Neither
// sorted nor freed of repeats.
std::vector<ReportPoint> critical(const BeamLine& line, const post::polynomial::Piecewise& v);

// (critical points of curve.v, the first of them with the largest |v|);
// (0, 0) as the best when there are none.
std::pair<std::vector<ReportPoint>, ReportPoint> _summary_points(const BeamLine& line,
                                                                 const Curve& curve);

// ---------------------------------------------------------------------------
// Dispatch helpers

// Property status: "real" (every member has E and I; E and A for a
// truss), "symbolic" (none has), or "missing" with the ids of the members
// that lack them while others have them, in model order.
struct EiStatus {
    std::string kind{};
    std::vector<int> missing{};

    bool operator==(const EiStatus&) const = default;
};
EiStatus _ei_status(const model::structure::StructuralModel& model, std::string_view stype);

// Refuses (BEAMS_ONLY) a structure that is not a beam.
void _beam_only(const engine::types::Classification& cls);

// ---------------------------------------------------------------------------
// The methods

// Double integration: payload DoubleIntegration, `max` the largest |v|.
Record double_integration(const model::structure::StructuralModel& model,
                          const engine::types::Classification& cls,
                          const result::AnalysisResult& result,
                          const methods::AnalysisOptions& options);

// Moment-area: payload MomentArea, `value` the deflection by the two
// theorems at the point the options ask for (a beam point, or a joint's
// vertical displacement on a level beam; TARGET_OFF_BEAM or
// TARGET_ALONG_BEAM otherwise), else at the point of largest deflection;
// `max` is always the largest deflection on the curve.
Record moment_area(const model::structure::StructuralModel& model,
                   const engine::types::Classification& cls, const result::AnalysisResult& result,
                   const methods::AnalysisOptions& options);

// Conjugate beam: the moment-area record for a determinate beam (at the
// same target), method "conjugate_beam", with the supports of the conjugate
// beam.
Record conjugate_beam(const model::structure::StructuralModel& model,
                      const engine::types::Classification& cls,
                      const result::AnalysisResult& result,
                      const methods::AnalysisOptions& options);

// The deflection target: the options' target when set; on a beam the point
// of largest |v| of the elastic curve (mid-length when only some members
// have E and I); otherwise the joint translation of largest size ("x"
// before "y", earlier joints first on ties), or the last used joint's "y"
// without displacements.
methods::DeflectionTarget _target(const model::structure::StructuralModel& model,
                                  const engine::types::Classification& cls,
                                  const result::AnalysisResult& result,
                                  const methods::AnalysisOptions& options);

// Unit load (virtual work), also for Castigliano: payload UnitLoad, `value`
// the displacement at the target along the unit load.  Rows: truss
// {member, N, n, L, EA, value}; beam or frame {member, integral, EI, value,
// m}.
Record unit_load(const model::structure::StructuralModel& model,
                 const engine::types::Classification& cls, const result::AnalysisResult& result,
                 const methods::AnalysisOptions& options);

// The largest total displacement inside the members: u linear between the
// end joints' axial displacements, v the member's deflection field, the
// exact maximum of u² + v².  Absent when no member has a deflection field.
std::optional<Peak> _max_in_members(const model::structure::StructuralModel& model,
                                    const result::AnalysisResult& result,
                                    const result::Displacements& disp);

// Deflections read from the joint displacements: payload FromDisplacement.
Record from_displacement_method(const model::structure::StructuralModel& model,
                                const engine::types::Classification& cls,
                                const result::AnalysisResult& result,
                                const methods::AnalysisOptions& options);

}  // namespace solver::deflection
