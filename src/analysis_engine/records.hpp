// Shared readers of the plain model for the equilibrium analysis and the
// member diagrams: joints, members, load fields and load directions.
//
// The plain model (see scene_model.hpp) keys joints by the decimal text of
// their ids; loads are stored load records whose unset fields hold null.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "core/value.hpp"

namespace analysis_engine {

// The one absolute tolerance of the equilibrium analysis and the diagrams.
inline constexpr double EPS = 1e-09;

using XY = std::pair<double, double>;

// Joints in model order with their coordinates (m, engineering axes).
struct Nodes {
    std::vector<std::int64_t> order;
    std::map<std::int64_t, XY> xy;
    bool contains(std::int64_t id) const { return xy.count(id) != 0; }
    // core::KeyError for a joint the model lacks.
    const XY& at(std::int64_t id) const;
};

// The "nodes" map of a plain model ("id" → [x, y]).
Nodes read_nodes(const core::Value& nodes);

// Lower-case ASCII copy.
using core::text::lower;

// An id compared by type: an integer, or a real holding a whole number;
// none for text, null and anything else (a text "2" is not joint 2).
std::optional<std::int64_t> exact_id(const core::Value& v);

// A number that reads as zero when false (null, 0, "", …); otherwise the
// value as a real (numeric text parsed; other text is a core::ValueError).
double number_or_zero(const core::Value& v);

// The field of a load record; core::KeyError when the record lacks it.
const core::Value& required(const core::Value& load, const std::string& key);

// Unit vector of a load's line of action, global axes: the global angle when
// the record has one that is not null, else its `axis_dir` word ("down" when
// false): "down", "up", "left", "right", any other word down.
XY load_direction(const core::Value& load);

// The couple of a moment load, counter-clockwise positive, kN·m.  Stored
// couples are clockwise positive; a direction word "right"/"clockwise"/"cw"
// makes the stored magnitude clockwise, "left"/"counterclockwise"/
// "counter-clockwise"/"ccw" counter-clockwise.
double moment_ccw(const core::Value& load);

// The resultant of a non-couple load on a member from a to b: force (kN,
// global axes) and a point of its line of action (m).  None when the member
// is shorter than EPS.  Point loads at `x` (mid-span when null, clamped to
// the member); uniform, parabolic (2/3 of the peak over the loaded length),
// triangular and trapezoidal loads over start … end at their centroid.
struct Resultant {
    double fx = 0.0;
    double fy = 0.0;
    double x = 0.0;
    double y = 0.0;
};
std::optional<Resultant> member_load_force(const core::Value& load, const XY& a, const XY& b);

// The intensity profile of a distributed member load along its own loaded
// length: w(u) = w1 + (w2 − w1)·u/span (linear) or 4·peak·(u/span)(1 − u/span)
// (parabolic), u measured from `start`.
struct Distributed {
    double start = 0.0;   // m from end i
    double end = 0.0;     // m from end i, ≥ start
    double w1 = 0.0;      // kN/m at start (linear)
    double w2 = 0.0;      // kN/m at end (linear)
    double peak = 0.0;    // kN/m at mid (parabolic)
    bool parabolic = false;
};
// The profile of a member load of a distributed kind on a member of length
// L; none for "point" and "moment".
std::optional<Distributed> distributed_profile(const core::Value& load, double L);

// (w at start, w at end) of a triangular load: (peak, 0) for "RtoL", else
// (0, peak).
std::pair<double, double> triangular_end_intensities(const core::Value& load);

}  // namespace analysis_engine
