#include "solution/diagram_runs.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using solution::diagram_runs::Point;

// A 6 m simply supported beam with 10 kN at 2 m and 4 m: the shear is
// +10 kN from A to the first load, 0 between the loads and −10 kN from
// the second load to B; each load a jump, its x repeated.
const std::vector<Point> TWO_LOADS{{0, 10}, {2, 10}, {2, 0}, {4, 0}, {4, -10}, {6, -10}};
// The same beam's shear under 1 kN at 3 m (R_A = R_B = 0.5 kN), sampled
// at the quarter points of each half as well.
const std::vector<Point> ONE_LOAD{{0, 0.5}, {1.5, 0.5}, {3, 0.5}, {3, -0.5}, {4.5, -0.5}, {6, -0.5}};
// Its moment: 0 at the ends, 1.5 kN·m at 3 m, straight lines between.
const std::vector<Point> MOMENT{{0, 0}, {1.5, 0.75}, {3, 1.5}, {4.5, 0.75}, {6, 0}};
// A 5 m bar's axial force of 1000 kN with rounding noise of a few parts
// in 10¹⁰ of it.
const std::vector<Point> AXIAL{{0, 1000}, {2, 1000 + 2e-7}, {5, 1000 - 3e-7}, {5, 1000}};
// Shear of 4 kN that drifts by 2e-8 kN at mid-span: within 1e-9 × 100 kN
// (a peak of 100 elsewhere in the diagram) but not within 1e-9 × 4 kN.
const std::vector<Point> DRIFT{{0, 4}, {3, 4 + 2e-8}, {6, 4}};

struct FlatCase {
    std::string name;
    const std::vector<Point>* points;
    double xa, xb, value, length, peak;
    bool flat;
};

TEST(DiagramRuns, FlatBetweenTwoStations) {
    // Stations compare to 1e-6 of the member's length (6 μm on 6 m).
    const std::vector<FlatCase> cases{
        // Between the two loads the shear is 0 from the right side of the
        // first jump to the left side of the second.
        {"between the loads", &TWO_LOADS, 2, 4, 0, 6, 10, true},
        {"end to first load", &TWO_LOADS, 0, 2, 10, 6, 10, true},
        {"second load to end", &TWO_LOADS, 4, 6, -10, 6, 10, true},
        // +10 holds at 2 m (left of the jump) but not at 4 m.
        {"value held at one station only", &TWO_LOADS, 2, 4, 10, 6, 10, false},
        // The first jump lies inside 0–4 m: the run is broken there.
        {"run across a load", &TWO_LOADS, 0, 4, 10, 6, 10, false},
        {"whole member", &TWO_LOADS, 0, 6, 10, 6, 10, false},
        // Stations 0.6 μm off the loads (a tenth of 6 μm) still meet them;
        // 60 μm off, the jump's other side lies inside the run.
        {"stations within the part of the length", &TWO_LOADS, 2 + 6e-7, 4 - 6e-7, 0, 6, 10, true},
        {"stations beyond the part of the length", &TWO_LOADS, 2 - 6e-5, 4, 0, 6, 10, false},
        // Points strictly inside that carry the value keep the run flat;
        // the jump at 3 m breaks the run from A to B.
        {"flat with interior samples", &ONE_LOAD, 0, 3, 0.5, 6, 1.5, true},
        {"broken by an interior station", &ONE_LOAD, 0, 6, 0.5, 6, 1.5, false},
        {"sloping diagram", &MOMENT, 0, 6, 0, 6, 1.5, false},
        // Noise of 3e-7 kN against a peak of 1000 kN is within 1e-6 kN.
        {"constant run with noise", &AXIAL, 0, 5, 1000, 5, 1000, true},
        // A value changed by 2e-6 kN, twice the 1e-6 kN allowed.
        {"value just beyond the tolerance", &AXIAL, 0, 5, 1000 + 2e-6, 5, 1000, false},
        {"drift within a larger peak's part", &DRIFT, 0, 6, 4, 6, 100, true},
        {"drift beyond the member's own peak's part", &DRIFT, 0, 6, 4, 6, 4, false},
        // A run of one point, of no length, or of less than 6 μm is no run.
        {"run of one point", &MOMENT, 3, 3, 1.5, 6, 1.5, false},
        {"run shorter than the part of the length", &TWO_LOADS, 2, 2 + 3e-6, 0, 6, 10, false},
        {"stations reversed", &TWO_LOADS, 4, 2, 0, 6, 10, false},
    };
    for (const FlatCase& c : cases)
        EXPECT_EQ(solution::diagram_runs::flat_between(*c.points, c.xa, c.xb, c.value, c.length, c.peak), c.flat)
            << c.name;
    EXPECT_FALSE(solution::diagram_runs::flat_between({}, 0, 6, 0, 6, 10)) << "no points";
}

TEST(DiagramRuns, ZeroLengthMemberHasNoRun) {
    // A member whose joints coincide: every point at x = 0, one value.
    const std::vector<Point> points{{0, 3}, {0, 3}};
    EXPECT_FALSE(solution::diagram_runs::flat_between(points, 0, 0, 3, 0, 3));
    EXPECT_FALSE(solution::diagram_runs::flat_between(points, 0, 1, 3, 0, 3));
    EXPECT_TRUE(solution::diagram_runs::constant(points, 3));
}

TEST(DiagramRuns, ConstantAlongTheMember) {
    struct Case {
        std::string name;
        std::vector<Point> points;
        double peak;
        bool constant;
    };
    const std::vector<Case> cases{
        {"axial force within its peak's part", AXIAL, 1000, true},
        {"axial force beyond a smaller peak's part", AXIAL, 10, false},
        {"drift within a larger peak's part", DRIFT, 100, true},
        {"drift beyond its own peak's part", DRIFT, 4, false},
        {"shear with a jump", TWO_LOADS, 10, false},
        // Only the last point differs: the whole member is read.
        {"last point off", {{0, 4}, {3, 4}, {6, 4.01}}, 4, false},
        {"one point", {{0, -2}}, 2, true},
        {"no points", {}, 1, true},
        {"a value not a number", {{0, 1}, {3, std::numeric_limits<double>::quiet_NaN()}}, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(solution::diagram_runs::constant(c.points, c.peak), c.constant) << c.name;
}

TEST(DiagramRuns, BadMagnitudesRaise) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(solution::diagram_runs::constant(TWO_LOADS, -1), core::ValueError);
    EXPECT_THROW(solution::diagram_runs::constant(TWO_LOADS, nan), core::ValueError);
    EXPECT_THROW(solution::diagram_runs::flat_between(TWO_LOADS, 2, 4, 0, -6, 10), core::ValueError);
    EXPECT_THROW(solution::diagram_runs::flat_between(TWO_LOADS, 2, 4, 0, inf, 10), core::ValueError);
    EXPECT_THROW(solution::diagram_runs::flat_between(TWO_LOADS, 2, 4, 0, 6, nan), core::ValueError);
}

}  // namespace
