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
#include "model/quantity_bounds.hpp"

namespace persistence::limits {

// The reader's bounds are the dialogs' (model/quantity_bounds.hpp) times
// FILE_MARGIN: a file keeps opening when it was written by an older version
// (whose dialogs set no bound) or typed in other units and so lies a little
// past what the dialogs take now, and nothing past that margin enters.
// Every value the window can write reads back.
inline constexpr double FILE_MARGIN = 100.0;

namespace mb = model::bounds;

// Coordinates, positions along a member, cable sags (m).
inline constexpr double LENGTH_M = mb::LENGTH_MAX_M * FILE_MARGIN;
// Forces (kN), distributed loads (kN/m), couples (kN·m).
inline constexpr double FORCE_KN = mb::FORCE_MAX_KN * FILE_MARGIN;
inline constexpr double DISTRIBUTED_KNPM = mb::DISTRIBUTED_MAX_KN_PER_M * FILE_MARGIN;
inline constexpr double MOMENT_KNM = mb::MOMENT_MAX_KNM * FILE_MARGIN;
// Angles (degrees), which the dialogs take in any number of turns: any
// direction, written as many turns as one likes.
inline constexpr double ANGLE_DEG = 1e6;
// Section dimensions (mm), area (mm²), second moments (mm⁴), and section
// moduli (mm³): an area times a dimension.
inline constexpr double DIMENSION_MM = mb::SECTION_SIZE_MAX_MM * FILE_MARGIN;
inline constexpr double AREA_MM2 = mb::SECTION_AREA_MAX_MM2 * FILE_MARGIN;
inline constexpr double SECOND_MOMENT_MM4 = mb::SECTION_SECOND_MOMENT_MAX_MM4 * FILE_MARGIN;
inline constexpr double MODULUS_MM3 = mb::SECTION_AREA_MAX_MM2 * mb::SECTION_SIZE_MAX_MM * FILE_MARGIN;
// Stresses and moduli of a material (MPa).
inline constexpr double STRESS_MPA = mb::STRESS_MAX_MPA * FILE_MARGIN;
// Unit weight (kN/m³) and mass density (kg/m³; one kN/m³ is less than
// 1000 kg/m³).
inline constexpr double UNIT_WEIGHT_KNPM3 = mb::UNIT_WEIGHT_MAX_KN_PER_M3 * FILE_MARGIN;
inline constexpr double DENSITY_KGPM3 = UNIT_WEIGHT_KNPM3 * 1000.0;
// Poisson's ratio, thermal expansion (per °C), the lightweight factor,
// and the coefficients of a lateral load case.
inline constexpr double RATIO = mb::FACTOR_MAX * FILE_MARGIN;
// Wind speeds (kph).
inline constexpr double SPEED_KPH = mb::SPEED_MAX_KPH * FILE_MARGIN;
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
// A stored seismic or wind load case (`name` "seismic" or "wind"): every
// number in it finite, and its inputs (its "data" and its level rows) in
// their kinds' range.
void check_lateral_case(const std::string& name, const core::Value& record);
// A section and a material as the session restores them.
void check_section(const logic::Section& section);
void check_material(const materials::Material& material);

}  // namespace persistence::limits
