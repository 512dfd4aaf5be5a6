// The Tk-free part of the Interactive tab: which member responses it
// offers, and the scales and number texts of its response plot.
//
// * `member_responses` builds, for each quantity of QUANTITIES in order,
//   the exact response of every member that has one; a force quantity whose
//   ordinates are all below 1e-9 is left out (a beam under transverse loads
//   offers no axial force), the deflection never is.
// * `response_limits` gives a vertical range that always holds zero,
//   `nice_ticks` round axis values (steps 1, 2, 2.5, 5 and 10 times a
//   decade), `position_from_pixel` the member position under the pointer.
// * `_number` writes every number of the plot: %.4g, ASCII minus, and a
//   magnitude below 5e-12 (a negative zero too) as "0".
// * `_tint` mixes a colour with white for the area under the curve.
//
// Pure: callable from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/structure.hpp"
#include "post/member_response.hpp"
#include "solver/result.hpp"

namespace ui_tk::interactive_results {

// The palette of the Interactive tab.
inline constexpr const char* PAGE = "#eef2f5";
inline constexpr const char* CARD = "#ffffff";
inline constexpr const char* INK = "#0f172a";
inline constexpr const char* MUTED = "#64748b";
inline constexpr const char* GRID = "#e2e8f0";
inline constexpr const char* ACCENT = "#1d4ed8";

struct QuantityRow {
    const char* title;
    const char* key;          // for post::member_response
    const char* colour_key;   // in the preferences' "diagrams" section
};
inline constexpr QuantityRow QUANTITIES[] = {
    {"Axial force (+ = tension)", "axial", "tension"},
    {"Shear", "shear", "shear_pos"},
    {"Moment", "moment", "moment_pos"},
    {"Deflection", "deflection", "deflected"},
};

// The responses of one quantity: its title, colour key and the members'
// responses in model order.
struct QuantityResponses {
    std::string title;
    std::string colour_key;
    std::vector<post::member_response::ResponseData> responses;
};

// The quantities the tab offers, in the order of QUANTITIES.
std::vector<QuantityResponses> member_responses(const model::structure::StructuralModel& model,
                                                const solver::result::AnalysisResult& result);

// (low, high) containing every value and 0, padded by 12 % of the span, or
// by max(1, 0.2 |low|) when the span is practically zero.
std::pair<double, double> response_limits(const std::vector<double>& values);
// Round tick values covering [low, high] (at most 20).
std::vector<double> nice_ticks(double low, double high, int count = 5);
// (pixel_x − left) × length / (right − left), held within [0, length]; 0 for
// an empty plot area or a non-positive length.
double position_from_pixel(double pixel_x, double left, double right, double length);
// %.4g, "0" below 5e-12 in magnitude.
std::string _number(double value);
// `colour` ("#rrggbb") moved `amount` of the way to white; "#e2e8f0" when
// it cannot be read.
std::string _tint(std::string_view colour, double amount = 0.8);

}  // namespace ui_tk::interactive_results
