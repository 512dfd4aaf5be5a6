// Internal units and the two display unit systems.
//
// Everything outside the display is held in internal units: kN, kN·m, m,
// kN/m, kPa, rad (and m², m⁴ for section properties).  A value is converted
// to the active display system ("SI" or "US") only where it is shown, and
// typed values are converted back:  display = internal × factor.
//
// The active system is process-wide, "SI" at start; it is set on the user
// interface thread and may be read from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace units {

// Conversion constants, exact by definition: the foot is 0.3048 m, the inch
// 25.4 mm, and a kip is 1000 lbf, the weight of 453.59237 kg under standard
// gravity 9.80665 m/s², 4.4482216152605 kN to the last digit.  The derived
// ones are computed from these, not written as rounded literals: one ksi is
// a kip on a square inch, 6.894757293168361 MPa.
inline constexpr double KN_PER_KIP = 4.4482216152605;  // kN in one kip
inline constexpr double M_PER_FT = 0.3048;             // m in one foot
inline constexpr double MM_PER_IN = 25.4;              // mm in one inch
inline constexpr double MPA_PER_KSI = KN_PER_KIP * 1000.0 / (MM_PER_IN * MM_PER_IN);  // MPa in one ksi
inline constexpr double KNM_PER_KIPFT = KN_PER_KIP * M_PER_FT;    // kN·m in one kip·ft
inline constexpr double KNPM_PER_KIPPFT = KN_PER_KIP / M_PER_FT;  // kN/m in one kip/ft
inline constexpr double KNM2_PER_KIPFT2 = KNM_PER_KIPFT * M_PER_FT;   // kN·m² in one kip·ft²
inline constexpr double KNM3_PER_KIPFT3 = KNM2_PER_KIPFT2 * M_PER_FT;  // kN·m³ in one kip·ft³

// Display metadata of one quantity kind in one unit system.
struct Quantity {
    std::string unit;  // TeX-style, e.g. "\mathrm{kN \cdot m}"
    std::string text;  // plain text, e.g. "kN·m"
    double factor;     // display value = internal value × factor
    bool operator==(const Quantity&) const = default;
};

// The system names, in order.
inline constexpr std::array<std::string_view, 2> SYSTEMS = {"SI", "US"};

// The quantity kinds of every system, in order.  The last two serve the
// derivations of the stiffness and deflection methods: "rigidity" is a
// flexural rigidity E·I or a product with it such as E·I·θ (kN·m²),
// "rigidity_length" a product E·I·length such as E·I·v (kN·m³).
inline constexpr std::array<std::string_view, 9> KINDS = {
    "force",    "moment",   "length",         "intensity", "deflection",
    "stress",   "rotation", "rigidity", "rigidity_length"};

// Makes `system` ("SI" or "US", exact) the active system.  Any other name
// throws core::ValueError "Unknown unit system '<name>'" and leaves the
// active system unchanged.
void set_system(std::string_view system);

// The active system's name.
std::string system();

// The record of `kind` in `system_name` (empty: the active system).  An
// unknown kind or system throws core::KeyError naming the missing key.
const Quantity& quantity(std::string_view kind, std::string_view system_name = {});

// value (internal unit) × factor.
double to_display(double value, std::string_view kind, std::string_view system_name = {});
// value (display unit) ÷ factor.
double from_display(double value, std::string_view kind, std::string_view system_name = {});

// Input conversions of material and section properties.
double E_kPa_from_MPa(double value);       // × 1000.0
double area_m2_from_mm2(double value);     // × 1e-06
double inertia_m4_from_mm4(double value);  // × 1e-12

}  // namespace units
