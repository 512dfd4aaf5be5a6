// Section properties from a shape family name and its dimensions.
//
//   core::Value params = core::Value::Map{};
//   params["h_mm"] = 300; params["bf_mm"] = 200; params["tw_mm"] = 10; params["tf_mm"] = 15;
//   auto p = logic::derive_section_props("I-Section", params);
//   p.A.as_number();   // 8700.0 mm²;  p.Ixx 138352500.0 mm⁴
//
// The family name is matched case-insensitively, as a whole string, against
// fifteen alias lists ("rect", "chs", "l", "double angle", "i", "t", ...).
// Lengths are in mm, areas in mm², second moments in mm⁴.  `cx` is measured
// from the left edge of the family's outline, `cy` from its bottom edge.
//
// Every formula keeps the grouping and order of operations written beside
// it: the stored values are compared bit for bit across versions.  Powers
// use std::pow, never repeated products.
#pragma once

#include <optional>
#include <string_view>

#include "core/value.hpp"

namespace logic {

// The five derived values.  A null value is absent.  `A` and `Ixx` are never
// null; where the family does not set them they hold the dictionary's
// "A_mm2"/"Ixx_mm4" exactly as stored (no conversion), or 0.0.
struct SectionProps {
    core::Value A;    // mm²
    core::Value Ixx;  // mm⁴, about the horizontal centroidal axis
    core::Value Iyy;  // mm⁴, about the vertical centroidal axis; may be null
    core::Value cx;   // mm from the left edge; may be null
    core::Value cy;   // mm from the bottom edge; may be null
    bool operator==(const SectionProps&) const = default;
};

// Derives the properties of a section of family `stype` from the dimension
// map `params` (values are numbers or numeric text).  A dimension the family
// reads that is null or not a number throws core::TypeError (null, other
// kinds) or core::ValueError (text); a power that overflows from finite
// inputs throws core::OverflowError.  Nothing is caught.
SectionProps derive_section_props(std::string_view stype, const core::Value& params);

// A stored dimension as a number: an integer or a finite real, or text that
// reads as one ("120", " 1.5e2 ").  Anything else (null, "", "abc", a
// boolean, a list, NaN) is no dimension: nullopt, read as not given.
std::optional<double> dimension_number(const core::Value& v);

// The dimension map of a section as it is kept: every entry of `params`
// that dimension_number reads, in its order (numbers as they are, text as
// the real it reads as); the others left out.  {} for anything but a map.
core::Value readable_dimensions(const core::Value& params);

namespace detail {

// True unless null, false, zero of either sign, an empty text or an empty
// container (NaN is true).
using core::truthy;

// A number, or text that reads as one; null and other kinds throw TypeError,
// unreadable text ValueError.
double to_float(const core::Value& v);

// std::pow that throws core::OverflowError when a finite base gives an
// infinite power.
double checked_pow(double x, double n);

}  // namespace detail

}  // namespace logic
