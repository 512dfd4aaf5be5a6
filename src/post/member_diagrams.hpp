// Sampled member diagrams of the plain-record stiffness result, and the
// sampling stations and diagram features they are built from.
//
// The plain-record path passes maps with text keys in SI units (N, N·m, m,
// rad, N/m, Pa, m⁴); every key of a sampled diagram names its unit
// ("x_m", "shear_N", "moment_Nm", "deflection_m").  Records are core::Value
// maps.
//
// Signs are those of the member fields: local x' from end i to end j, y'
// turned 90° counter-clockwise; shear positive up on the left face, moment
// positive when sagging, deflection along +y'.  The sampled axial force
// "axial_N" is compression positive (the negative of the tension-positive
// field).
//
// Every operation is pure and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "post/polynomial.hpp"

namespace post::member_diagrams {

using post::polynomial::Side;

// A sampling station: a position x from end i and the side of a break from
// which a field is read there.  An interior break gives two stations, Left
// then Right; every other station is Right.
struct Station {
    double x = 0.0;
    Side side = Side::Right;

    bool operator==(const Station&) const = default;
};

// Evenly spaced stations (`samples` of them, at least 3) from 0 to `length`,
// plus both sides of every interior break (tol < b < length − tol, with
// tol = 1e-9 × max(1, length)); candidates within tol of the last emitted
// station are skipped.  Ascending.
std::vector<Station> sample_positions(double length, const std::vector<double>& breaks,
                                      int samples = 201);

// The features a diagram calls out, from sampled ordinates (linear
// interpolation between stations).  A map with the keys, in order:
//   "zero_shear", "zero_moment"   lists of {"x_m": location}
//   "max_moment"                  [{"x_m", "value"}] of the largest |M|, or []
//   "max_positive_moment"         the same for the largest M when > 1e-8, or []
//   "max_deflection"              the largest |deflection|, or []
//   "max_shear"                   the largest |V|; only when there are
//                                 stations and shear ordinates
// Ties go to the first station.  An ordinate list longer than `x_m` whose
// zero search reaches past the last station is a core::IndexError.
core::Value diagram_critical_points(const std::vector<double>& x_m,
                                    const std::vector<double>& shear_N,
                                    const std::vector<double>& moment_Nm,
                                    const std::optional<std::vector<double>>& deflection_m =
                                        std::nullopt);

// Member id → sampled diagram record of every frame member that the plain
// model and result allow, in model member order.  The record's keys, in
// order: "member", "i", "j", "length_m", "x_m", "axial_N", "shear_N",
// "moment_Nm", "deflection_m" (empty without EI > 0), "axial_i_N",
// "shear_i_N", "moment_i_Nm", "qy_Npm", "v_i_m", "theta_i_rad", "v_j_m",
// "theta_j_rad", "critical_points".
//
// Model keys read: "nodes" {id, x, y}, "members" {id, i, j, E, I},
// "member_loads" {member (or member_id), qy}.  Result keys read:
// "nodal_displacements" {node, ux, uy, rz}, "member_results" {id,
// local_end_forces {N_i, V_i, M_i}}.  A member whose record, end joints,
// displacements or end actions cannot be read is left out without a message;
// a load record that cannot be read is passed over.  `model` or `result`
// that is not a map, a sequence key that is not a list, or an id that does
// not convert to an integer while indexing ends the operation with the error.
core::OrderedMap<int, core::Value> direct_stiffness_member_diagrams(const core::Value& model,
                                                                     const core::Value& result,
                                                                     int samples = 201);

// Every map record of `records` that holds `key`, under that value as an
// integer (a later record with the same integer replaces the earlier one).
// A key value that does not convert is the conversion's error.
core::OrderedMap<int, core::Value> records_by_id(const core::Value& records,
                                                 const std::string& key = "id");

// The conversions of plain records: an integer, a real (truncated toward
// zero) or a text spelling a whole number → integer; a number or a text
// spelling one → real.  A truth value counts as 1 or 0.  A value of another kind is a core::TypeError, a text
// that spells no number (or a non-finite or out-of-range real for the
// integer) a core::ValueError.
int to_int(const core::Value& v);
double to_real(const core::Value& v);

}  // namespace post::member_diagrams
