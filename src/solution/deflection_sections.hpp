// Worked-solution section of the chosen deflection method.
//
// `sections` turns the deflection record of the analysis result
// (solver/deflection/record.hpp) into at most one section, key
// "deflection", headed "STEP <start> — Deflection (<method title>)":
//
//   record            section
//   absent            none (a frame still gets the gate "deflection")
//   ok false          "STEP <start> — Deflection", one step with the reason
//   ok                the steps of the record's method (below), then the
//                     step "Stiffness" when the values are over EI (AE)
//
// The heading follows the record's `method`, so a Castigliano request (whose
// record says "unit_load") is headed with the unit-load title while its first
// step speaks of Castigliano's theorem (the method asked for, read from
// `result.deflection_method`).  The gate "joint_deflection" (truss) or
// "deflection" is set whenever a section is made.
//
// Builders by method code:
//   double_integration        M(x) in Macaulay form and its two integrals (or
//                             the region-by-region elastic curve), the
//                             support conditions and constants, the maximum
//   conjugate_beam            conjugate supports, conjugate reaction, moment
//   moment_area               the two theorems with the M figure (read
//                             over EI), the slope at the reference from the
//                             deviation t_{C/B} of the far support C from
//                             the tangent at the reference B, the deflection
//                             (and the conjugate moment) at the point the
//                             analysis options ask for, "v = … at x = 18.00
//                             m", else at the maximum, "v_{max} = …"
//   unit_load, castigliano_deflection
//                             the virtual-work sum, member by member
//   from_displacement_method  the joint displacements and, for a beam, the
//                             maximum along the elastic curve
//
// The analysis result is only read: the maximum of a displacement-method
// beam is worked out for the section and never stored back.  Where the beam
// line cannot fix the elastic curve that maximum step is left out.
//
// When EI varies along a beam the integration constants are written as the
// slope θ(0) in rad and the deflection v(0) in the display length unit, and
// the moment-area deviations in that unit (there is no single EI to put them
// over).
//
// The working is written in the display unit system: the Macaulay
// coefficients and bracket positions, the support positions, the constants
// and the values over EI (kN·m² and kN·m³, or kip·ft² and kip·ft³) are
// converted before they are written.  The member-contribution and
// joint-displacement tables keep the internal units.
//
// A record whose payload does not fit its method, or an unknown method code,
// throws core::KeyError.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "solution/numbers.hpp"
#include "solution/schema.hpp"
#include "solver/deflection/record.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::deflection_sections {

// The deflection sections; `start` is the step number of the first one.
std::vector<schema::Section> sections(builder::Ctx& ctx, int start);

// Value lines shared by the builders.
//   _v(ctx, −800, "v_{max}") → "v_{max} = \frac{-800.00\ \mathrm{kN \cdot m^{3}}}{EI}"
//   (symbolic; "AE" and "\mathrm{kN \cdot m}" for a truss), numerically
//   "v = -0.02\ \mathrm{m} = -20.000\ \mathrm{mm}"; the value is internal
//   (kN·m³, kN·m or m) and written in the display system (kip·ft³, kip·ft,
//   ft and in under US units).
std::string _v(const builder::Ctx& ctx, double value, std::string_view sym = "v");
// The sense of a unit-load (or Castigliano) displacement of signed `value`
// (positive the way the unit load points): "\ \mathrm{(downward)}" for a
// downward unit load and a positive value, "\ \mathrm{(upward)}" for a
// negative one; "\ \mathrm{(to\ the\ left)}" and the like along x; empty
// for 0.  Written after the magnitude, so |Δ| and its sense read together.
std::string displacement_sense(const solver::deflection::UnitLoad& ul, double value);
// A slope: "\frac{<3 decimals>}{EI}" (symbolic, E·I·θ in the display
// system's rigidity unit) or sci(value) + "\ \mathrm{rad}".
std::string _theta(const builder::Ctx& ctx, double value);
// The one EI of a constant-EI beam line, 1.0 when it varies.
double EI(const solver::deflection::BeamLinePtr& line);

// One Macaulay term integrated `extra` times, with its sign:
//   {5, 0, 1}, first, extra 1 → "2.500x^{2}"; {−10, 3, 1}, later → " - 10.000\langle x - 3.00 \rangle".
// `digits` the significant figures of its coefficient.
std::string tt(const solver::deflection::Term& t, bool first, int extra,
               int digits = numbers::COEF_DIGITS);

}  // namespace solution::deflection_sections
