// The sizes a project file's values may have: what no plane structure a
// student draws can exceed, in the file's own units (metres, kN, mm, MPa,
// degrees), far inside the range where the solver's squares and cubes of
// them (E·I/L³, P·L³/E·I, P²·L/E·A) stay finite and keep their meaning.
// The reader refuses a value past them with a message that names the record
// and the value:
//
//   persistence::limits::check_node(row);   // "The node record 3 has a
//                                            //  coordinate out of range
//                                            //  (x = 5e+150 m); ..."
//
// Each check is given a value the reader has already found to be a finite
// number (or a typed record the stores' restore made), and raises
// core::ProjectError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "logic/records.hpp"
#include "materials.hpp"

namespace persistence::limits {

// Coordinates, positions along a member, cable sags: 1000 km either way.
inline constexpr double LENGTH_M = 1e6;
// Forces (kN) and distributed loads (kN/m): about 10^8 tonnes.
inline constexpr double FORCE_KN = 1e9;
// Couples (kN·m): the largest force at the largest distance.
inline constexpr double MOMENT_KNM = 1e15;
// Angles (degrees): any direction, written as many turns as one likes.
inline constexpr double ANGLE_DEG = 1e6;
// Section dimensions (mm, 1 km), area (mm², 1 km²), second moments
// (mm⁴), section moduli (mm³).
inline constexpr double DIMENSION_MM = 1e6;
inline constexpr double AREA_MM2 = 1e12;
inline constexpr double SECOND_MOMENT_MM4 = 1e24;
inline constexpr double MODULUS_MM3 = 1e18;
// Stresses and moduli of a material (MPa): ten times diamond's modulus.
inline constexpr double STRESS_MPA = 1e7;
// Unit weight (kN/m³) and mass density (kg/m³).
inline constexpr double UNIT_WEIGHT_KNPM3 = 1e6;
inline constexpr double DENSITY_KGPM3 = 1e8;
// Poisson's ratio, thermal expansion (per °C), the lightweight factor.
inline constexpr double RATIO = 10.0;
// The smallest size other than zero of a section's area and second moments
// and of a material's modulus: below it their products (E·A, E·I in kN and
// m) underflow where the solver divides by them.
inline constexpr double SMALLEST_PROPERTY = 1e-12;

// A drawing row, its values already known to be finite numbers.
void check_node(const core::Value& row);
void check_member(const core::Value& row);
void check_support_angle(const core::Value& row);
// A drawn cable's "sag", "sag_x" (m) and "w" (kN/m), where they are numbers.
void check_cable(const core::Value& cable);
// A load as the session restores it; `called` names it in the message
// ("The load record 4", "The load combination \"1.2D\" has a load that").
void check_load(const logic::Load& load, const std::string& called);
// A section and a material as the session restores them.
void check_section(const logic::Section& section);
void check_material(const materials::Material& material);

}  // namespace persistence::limits
