// Load categories, directions and the values shown for a load.
//
// A stored category is one of the eleven values of LOAD_CATEGORY_VALUES or
// "Custom: " followed by the user's name.  Stored moments are clockwise
// positive; displayed forces are signed in the global axes (right and up
// positive).  Every comparison here is exact unless a function says it
// trims or lower-cases.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "logic/records.hpp"

namespace logic {

// The twelve drop-down choices, in the order the load dialogs offer them.
inline constexpr std::array<std::string_view, 12> LOAD_CATEGORY_CHOICES = {
    "Dead Load (DL)",  "Live Load (LL)",           "Seismic (EQ)",
    "Wind (W)",        "Fluid Load (F)",           "Lateral Earth Pressure (H)",
    "Temperature / Settlement (T)", "Rain (R)",    "Snow (S)",
    "Roof Live Load (Lr)", "Ash (A)",              "Customized Name (C)",
};

// Names offered in the editable custom-name box.
inline constexpr std::array<std::string_view, 6> CUSTOM_LOAD_NAME_SUGGESTIONS = {
    "Load Combination EQ", "Load Combination W", "Service Combination",
    "Construction Load",   "Equipment Load",     "Temporary Load",
};

inline constexpr std::string_view CUSTOM_CATEGORY_NAME_MISSING =
    "Enter a name for the custom load category.";

// "DL" for an absent or empty category; "C" for "Custom", "Custom:…" and any
// text not in the table (letter case matters).
std::string load_category_code(std::optional<std::string_view> category);
// The drop-down choice of a category ("Customized Name (C)" for a custom one).
std::string category_choice(std::optional<std::string_view> category);
// The stored value of a drop-down choice; any other text comes back as it is.
std::string category_value(std::string_view choice);
// "Custom: " + the name with "Custom:" removed and white space collapsed;
// throws core::ValueError(CUSTOM_CATEGORY_NAME_MISSING) when nothing is left.
std::string custom_load_category(std::optional<std::string_view> name);
// The short label: the custom name, or the category code.
std::string displayed_load_category(std::optional<std::string_view> category);
// "right" for the kind "lateral" (trimmed, any case), else "down".
std::string default_load_direction(std::string_view load_type, std::string_view category = "Dead");
// |magnitude| when the trimmed, lower-cased direction starts with
// "clockwise", else −|magnitude|.
double signed_moment_kNm(double magnitude, std::string_view direction = "clockwise");
// "kN.m", "kN/m" or "kN" for a load kind (trimmed, any case).
std::string load_magnitude_unit(std::string_view load_type);
// A typed magnitude of a load kind (as `load_magnitude_unit` reads it) past
// the range any structure carries for its quantity (a moment, a
// distributed load or a force, model/quantity_bounds.hpp): the refusal,
// beginning with the entry's `label` ("Magnitude: must be 10000000 kN or
// less."); nothing for a magnitude within it.
std::optional<std::string> load_magnitude_refusal(std::string_view load_type, double magnitude,
                                                  std::string_view label);
// The signed value shown for a load (magnitude taken from the load by its
// type when not given).
double displayed_load_magnitude(const Load& load, std::optional<double> magnitude = std::nullopt);
// (intensity at the start joint, intensity at the end joint) of a triangle.
std::pair<double, double> triangular_end_intensities(const Load& load);

// Which way a load acts, in words, as its arrows are drawn: from its angle
// (else its direction word, down without one), turned round by a negative
// magnitude (a distributed load's by the sign of its mean intensity):
// "down", "up", "left", "right", or "at 30° from +x"; a couple "clockwise"
// for a positive moment, "counter-clockwise" for a negative one.
std::string load_direction_word(const Load& load);
// A load's size with its unit, read with load_direction_word: "10 kN",
// "10 → 30 kN/m" for a trapezoid, a triangle's or parabola's peak.  A value
// carries a minus sign only where it acts against that word (one end of a
// trapezoid that changes sign).
std::string load_magnitude_text(const Load& load);
// The two together, as every list of loads shows a load: "10 kN down",
// "10 → 30 kN/m down", "25 kN.m clockwise"; a zero load without a word.
std::string load_value_text(const Load& load);

}  // namespace logic
