// The vocabulary of analysis method codes (display titles, old codes, the
// methods that consume section properties, the displacement methods, the
// one-sentence reasons shown beside each offer) and the method catalogue
// `build`, which turns the findings of a classification into the ordered
// list of methods offered to the user.
//
// Method codes are lower-case texts ("slope_deflection", "unit_load") used
// unchanged in every record, option and registry of the program.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/types.hpp"

namespace engine::method_catalog {

using CodeText = std::pair<std::string_view, std::string_view>;

// Method code -> display title, in the catalogue's fixed order.
inline constexpr std::array<CodeText, 22> TITLES{{
    {"classical_equilibrium", "Classical Determinate Analysis"},
    {"method_of_joints", "Method of Joints"},
    {"method_of_sections", "Method of Sections"},
    {"tension_coefficients", "Tension-Coefficient Method"},
    {"equilibrium_matrix", "Equilibrium Matrix Method"},
    {"force_method", "Force Method / Consistent Deformation"},
    {"flexibility_matrix", "Flexibility Matrix Method"},
    {"castigliano", "Castigliano / Least-Work Method"},
    {"three_moment", "Three-Moment Equation (Clapeyron)"},
    {"slope_deflection", "Slope-Deflection Method"},
    {"moment_distribution", "Moment Distribution (Hardy Cross)"},
    {"kani", "Kani's Method"},
    {"direct_stiffness", "Matrix Stiffness (Direct Stiffness) Method"},
    {"portal_method", "Portal Method (approximate)"},
    {"cantilever_method", "Cantilever Method (approximate)"},
    {"double_integration", "Double Integration (Macaulay)"},
    {"moment_area", "Moment-Area Method"},
    {"conjugate_beam", "Conjugate-Beam Method"},
    {"unit_load", "Unit-Load / Virtual-Work Method"},
    {"castigliano_deflection", "Castigliano's Theorem"},
    {"from_displacement_method", "Displacements from the Selected Displacement Method"},
    {"cable_analysis", "Cable Analysis (General Cable Theorem and Catenary)"},
}};

// Old method code -> the code that replaces it.
inline constexpr std::array<CodeText, 3> ALIASES{{
    {"direct_integration", "double_integration"},
    {"method_specific", "from_displacement_method"},
    {"beam_sections", "classical_equilibrium"},
}};

// The primary methods whose analysis consumes the members' E, A and I.
inline constexpr std::array<std::string_view, 8> PROPERTY_METHODS{
    "force_method",     "flexibility_matrix",  "castigliano", "three_moment",
    "slope_deflection", "moment_distribution", "kani",        "direct_stiffness",
};

// The primary methods whose unknowns are joint displacements.
inline constexpr std::array<std::string_view, 4> DISPLACEMENT_METHODS{
    "slope_deflection", "moment_distribution", "kani", "direct_stiffness"};

// The TITLES entry of a code, or an empty view when the code has none.
std::string_view title_of(std::string_view code) noexcept;

// Display title of `code` for a structure of type `stype`.
// "classical_equilibrium" reads "Classical Determinate Beam Analysis" for the
// type "beam" and "... Frame Analysis" for "frame" (exact texts); every other
// code gives its TITLES entry.  Old codes are not resolved.  A code without a
// TITLES entry throws core::KeyError.
std::string title_for(std::string_view code, std::string_view stype);

// The current code for an old one; any other code unchanged.
std::string canonical(std::string_view code);

// True when canonical(code) consumes section properties and the structure
// type, in any letter case, is not "cable".
bool requires_member_properties(std::string_view code, std::string_view stype = "");

// The reason shown beside an offer of `code`.  `d` is the degree of static
// indeterminacy (read by "force_method" only), `sway` whether the structure
// can sway (read by "slope_deflection" and "moment_distribution") and
// `hinge` whether it has an internal hinge (read by "moment_distribution",
// whose joints are then not all rigid).  A code without a reason
// ("cable_analysis", old codes, unknown codes) throws core::KeyError.
std::string reason(std::string_view code, int d, bool sway, bool hinge = false);

// ---------------------------------------------------------------------------
// The catalogue

struct Catalogue {
    // Primary offers by rank, then the approximate offers (if any), then the
    // deflection offers by rank and "from_displacement_method" (rank 0).
    std::vector<types::MethodOption> methods;
    // True when the classical force methods take EI (EA for a truss) as the
    // same for every member because no member has it.
    bool assume_constant = false;
};

// The methods offered for a structure of type `stype` ("truss" follows the
// truss rules, any other text the beam-and-frame rules) with the given
// degree of static indeterminacy and characteristic tags.  Only the rank-1
// offer of a category is recommended, and only for a stable structure whose
// degree is 0 or more; an offer that waits for section data is NEEDS_DATA.
// Methods that do not apply are left out.  `spans` and `sway_modes` do not
// change the result.
Catalogue build(std::string_view stype, int degree, const std::set<std::string>& tags,
                int spans, int sway_modes, bool stable = true);

}  // namespace engine::method_catalog
