// Saving a section: every property derived from its family and dimensions.
//
//   auto s = std::make_shared<logic::Section>(0, "RC 300x500", "rectangle", params);
//   logic::save_section(s);   // s->id, s->A_mm2, s->Ixx_mm4, s->rx_mm, s->J_mm4 ... set
//
// The section's own axes are x right and y up with O at the bottom-left of
// the unrotated shape; `rotation_deg` turns the section counter-clockwise
// about its centroid while the member axes stay fixed, and the stored
// second moments and product of inertia are about those fixed axes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "logic/records.hpp"
#include "logic/section_props.hpp"

namespace logic {

// Derives and writes the properties into `s` itself, gives it an id (when
// its id is ≤ 0 or not stored) and stores it.  A dimension that is not a
// number throws (core::ValueError / core::TypeError) and nothing is stored.
SectionPtr save_section(const SectionPtr& s);

// Derives and writes the properties into `s` as save_section does, keeping
// its id and storing nothing.  Throws as save_section does, `s` unchanged.
void derive_section(Section& s);

// The message refusing a derived section whose area or a second moment is
// not a positive finite number: dimensions so small that a power of them
// rounds to zero (a circle of 1e-229 mm has no area in double precision).
// nullopt where all three are positive (Iyy where it is set).
inline constexpr const char* SECTION_TOO_SMALL =
    "These dimensions are too small to compute the section properties.";
std::optional<std::string> section_size_error(const Section& derived);

// The five base values of the unrotated shape, nothing stored.
SectionProps derive_section_props_preview(std::string_view stype, const core::Value& params);

// Centroidal product of inertia (mm⁴) of the unrotated shape: non-zero only
// for a single angle with a known centroid.
double derive_section_product_inertia(std::string_view stype, const core::Value& params,
                                      std::optional<double> cx, std::optional<double> cy);

// Saint-Venant torsional constant (mm⁴) for the basic families; absent for
// families without a formula or dimensions that fail its condition.
std::optional<double> derive_torsional_constant(std::string_view stype, const core::Value& params);

}  // namespace logic
