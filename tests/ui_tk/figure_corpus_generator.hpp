// A seeded generator of structures for the figure corpus: the structures a
// student may bring, none of them listed by hand.  Beams of 1 to 6 spans
// with overhangs, fixed ends and hinges; frames of 1 to 4 bays and 1 to 4
// storeys with unequal bays and columns, hinges, inclined rollers and gable
// rafters; trusses of every template and hand-made shapes (K-trusses,
// three-hinged arches, trusses on more than two supports or on a slope);
// arches of straight members, three-hinged, two-hinged and fixed; cables
// with level and sloping chords, parabolic and catenary, under a uniform
// load, point loads or both, their sag given at mid-span or at a joint off
// it (a loaded one among them); loads of every kind at random places
// (uniform, triangular, trapezoidal and partial loads, upright and
// inclined forces, couples on spans and at joints, loads over supports and
// at hinges).  At every seed some beams have a couple at a support and a
// triangular load ending at a hinge, some hand-made trusses stand on a
// leaning roller, carry a sideways load or are solved in US units.  The
// same seed gives the same structures.
//
//     for (const auto& st : figure_test::generated_structures(78, 12)) ...
#pragma once

#include "model/structure.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace figure_test {

struct GeneratedStructure {
    std::string name;  // what it is and the seed it came from
    model::structure::StructuralModel model;
    bool us = false;  // labelled in US customary units
};

// `per_family` structures of each family (beams, frames, template trusses,
// hand-made trusses, arches, cables), from `seed`.
std::vector<GeneratedStructure> generated_structures(std::uint64_t seed, int per_family);

// `count` structures from `seed`, beams and frames in turn, whose couples
// stand by forces: at a point load's place or up to 1.5 m from it, at a
// loaded joint or a little along one of its members, by the middle of a
// distributed load (where a free body draws its resultant), between two
// point loads; a sideways load at a frame's eaves with a couple at the
// joint, on its beam or down its column.
std::vector<GeneratedStructure> generated_couples_by_forces(std::uint64_t seed, int count);

// `count` beams from `seed` whose point loads stand at and near the places
// their worked solutions cut (two forces a short way apart, upright or
// leaning, one by a support, at an overhang's tip), with couples on a
// span by them, at a support and at the hinge of a Gerber beam.
std::vector<GeneratedStructure> generated_loads_by_cuts(std::uint64_t seed, int count);

// `count` Gerber beams from `seed` (one or two hinges, over two or three
// spans or a fixed end's span, some with an overhang) whose loads of every
// kind (upright and leaning forces, uniform, triangular, trapezoidal and
// partial loads, couples) stand at and near their hinges and the places
// their worked solutions cut.
std::vector<GeneratedStructure> generated_gerber_loads_by_cuts(std::uint64_t seed, int count);

// `count` Gerber beams from `seed` (two or three spans, one or two
// hinges, some with an overhang, some in US units) under one load rising,
// falling or trapezoidal along the whole beam, entered as one member load
// per member split at the hinges and supports (a triangle of 0 -> 2
// kip/ft over a span with two hinges among them), some also with a small
// uniform load on one member.
std::vector<GeneratedStructure> generated_split_loads(std::uint64_t seed, int count);

// `count` Gerber beams from `seed` (two or three spans, one or two
// hinges, a pin or a fixed end) whose distributed load runs across a
// hinge as one member load on each member it covers (uniform or linear,
// its intensity carried on across the hinge), a point load past it.
std::vector<GeneratedStructure> generated_loads_split_at_hinges(std::uint64_t seed, int count);

// `count` beams from `seed` with a couple at a support where a
// distributed load ends (uniform, triangular peaking there, trapezoidal,
// partial), at a pin, a roller or a fixed end, turning either way; every
// fourth a gable frame with a couple at its ridge or an eaves, where loads
// on the inclined rafters end (wind square to one, gravity on one or both).
std::vector<GeneratedStructure> generated_couples_at_supports(std::uint64_t seed, int count);

// `count` beams from `seed` with a couple at a fixed end: cantilevers and
// propped cantilevers, fixed at the left or the right, the couple turning
// either way in turn, a point, uniform, triangular or trapezoidal load on
// the span (each kind for four beams in a row, both senses and both
// kinds of beam).
std::vector<GeneratedStructure> generated_couples_at_fixed_ends(std::uint64_t seed, int count);

// `count` structures from `seed` of what a figure must locate, one kind
// after another: leaning point loads on a beam's spans and overhang; a
// portal on inclined legs under leaning loads; an arch of a few straight
// members, its joints at unequal heights; a bowstring truss (bridge or
// roof, some in US units); couples in a short span and a short way from
// supports beside a point load; a frame of 2 to 4 bays and 3 or 4 storeys
// under sideways loads at its outer columns' joints; a beam overhanging at
// both ends in US units, loaded at its tips.
std::vector<GeneratedStructure> generated_located(std::uint64_t seed, int count);

}  // namespace figure_test

namespace figure_test {

// `count` braced frames from `seed`: every fourth the one-bay one-storey
// frame with two braces crossing at mid-panel without a joint (separate
// members), the others of 1 to 3 bays and 1 to 3 storeys with some panels
// X-braced so and some braced by a single diagonal; the braces rigid,
// pin-ended (both ends released) or axial-only bars, by frame; fixed or
// pinned bases; sideways loads at the joints, uniform, partial and point
// loads on the beams, couples on a beam or at a joint; some in US units.
std::vector<GeneratedStructure> generated_braced_frames(std::uint64_t seed, int count);

// `count` frames from `seed` whose knees meet at unequal angles, one kind
// after another: gables of one or two bays with their ridges off the
// middle, mono-pitch roofs on columns of different heights, two-storey
// frames with a transfer beam under a sloping roof; the bases at
// different heights, fixed or pinned; gravity, wind square to a rafter
// and sideways loads; some in US units.
std::vector<GeneratedStructure> generated_knee_frames(std::uint64_t seed, int count);

}  // namespace figure_test
