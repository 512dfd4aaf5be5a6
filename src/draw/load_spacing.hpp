// The spacing of distributed loads' arrows, shared by the drafting canvas
// and the document figures: one spacing for every load drawn, near a fixed
// step, the longest run holding a whole number of spaces; loads that
// continue one another along a line (a load entered in pieces) found as
// runs and spaced as one where that puts every joint between them on an
// arrow.  Pure geometry in pixels on the shared modules alone.
//
//   const double pitch = load_spacing::pitch_for(longest, 38.0, 2.0 * (W + H));
//   const auto runs = load_spacing::runs_of(pieces);
//   const auto st = load_spacing::run_stations(lengths, pitch, 38.0, 2.0 * (W + H));
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace draw::load_spacing {

// The one spacing of a drawing's arrows: about `step` px, a little more or
// less so that the longest run (`longest` px) holds a whole number of
// spaces; no more spaces than `most_length` px (the canvas's perimeter)
// holds at `step` (at the view's smallest scale a load spans millions of
// pixels), and never under half the step.
double pitch_for(double longest, double step, double most_length);

// How many spaces of `pitch` (else `step`) a stretch `length` px long is
// drawn with: as many as it holds to the nearest, one at least, no more
// than `most_length` holds.
int spaces_in(double length, double pitch, double step, double most_length);

// A distributed load's strip as drawn: its ends a and b on its line, the
// way its arrows point (`dir`), its arrows' heights at a and at b, and
// whether it may continue another (not a curved load).
struct Piece {
    std::array<double, 2> a{0.0, 0.0}, b{0.0, 0.0}, dir{0.0, 0.0};
    double height_a = 0.0, height_b = 0.0;
    bool joins = true;
};

// The pieces that continue one another along a straight line, each run in
// order along it: each a piece's place and the end (0: a, 1: b) it starts
// from.  Two pieces continue one another where they act the same way, one
// ends where the other begins (their ends and their arrows' tops meeting,
// within half a pixel) and they run on from there the opposite ways along
// one line.  A piece continued by none is a run of its own.  (The ends are
// found through a grid of 1 px cells, never against every other piece.)
std::vector<std::vector<std::pair<std::size_t, int>>> runs_of(const std::vector<Piece>& pieces);

// A piece's stations: shares of the way from its a to its b, rising, and
// whether an arrow stands at each.
struct Stations {
    std::vector<double> at;
    std::vector<bool> arrows;
};

// The stations of a run of pieces (their lengths in px in run order, each
// from the end it starts from, `from_b` true where that is its b) spaced as
// one load, evenly, near `pitch`: of the numbers of spaces whose spacing
// lies within 0.75 to 1.35 of it, the one nearest it that puts every joint
// where two pieces meet on a station (pieces of 2, 2, 4, 2 and 2 m in six
// spaces); where none does, as many as the run holds to the nearest.  A
// joint within a quarter of the spacing of a station takes it (its arrow
// drawn once, by the piece before it), where that leaves it 0.6 of the
// spacing or more from the stations beside it; every other joint has no
// arrow of its own.  `on_joints`: whether every joint fell on a station.
std::vector<Stations> run_stations(const std::vector<double>& lengths, const std::vector<bool>& from_b, double pitch,
                                   double step, double most_length, bool* on_joints = nullptr);

}  // namespace draw::load_spacing
