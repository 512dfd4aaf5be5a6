// Auditable NSCP 2015 lateral-load calculations for a 2-D teaching model.
//
// The coefficients of NSCP 2015 (Ca, Cv, R, Ct, I, Nv, Kz, Kzt, Kd, G, Cp,
// GCpi) are inputs the user chooses from its provisions: this module holds
// none of the standard's tables and performs none of the plan or 3-D checks
// that lie outside a plane-frame model.
//
//   core::Value data = core::Value::Map{{"importance_factor", "1.0"}, ...};
//   core::Value levels = core::Value::List{core::Value::Map{{"elevation_m", 3}, {"weight_kN", 100}}};
//   core::Value rec = lateral_loads::seismic_static_force(data, levels);
//   rec.get("base_shear_kN").as_number();
//
// Units: kN, m, s, m/s, kPa, kN·m; a record key holding a dimensioned value
// ends in its unit (`elevation_m`, `qz_kPa`), coefficients carry none.
// Inputs are numbers or texts holding numbers (no decimal comma); every
// invalid input raises core::ValueError with a message for the user that
// names the input as the load forms label it ("Response factor, R: must be
// greater than 0."), the first failure ends the calculation.  Each input
// lies in the range any structure can have for its kind of quantity
// (model/quantity_bounds.hpp), and so does every force the calculation
// applies.  Results are new insertion-ordered records in a fixed key order
// (they are stored with the project), with no value rounded; the inputs
// are never changed.  Non-finite inputs are refused.
//
// Pure and stateless: callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "model/quantity_bounds.hpp"

namespace lateral_loads {

inline constexpr std::string_view TWO_D_LIMITATION =
    "2-D LIMITATION: plan torsion, accidental eccentricity, diaphragm load distribution, and orthogonal "
    "spatial response are not evaluated.";

// ---- inputs and level rows ---------------------------------------------------

// The label the seismic and wind forms give the input `key`
// ("Response factor, R" for `response_factor_r`); the key itself for a key
// no form shows.
std::string_view input_label(std::string_view key);
// The kind of quantity of the input `key` (a factor for the frame share);
// none for a key no form shows.
std::optional<model::bounds::Quantity> input_quantity(std::string_view key);

// The least value of a numeric input: inclusive, or exclusive when `above`.
struct Minimum {
    constexpr Minimum(double v, bool exclusive = false) : value(v), above(exclusive) {}  // NOLINT: a bare bound reads as inclusive
    double value;
    bool above;
};

// The entry `name` of `data` as a finite number: a number, a bool, or a text
// read by core::num::parse_real (blanks, sign, point, exponent), -0 read as
// 0.  Messages begin with the input's label, followed by `of` when given
// (" of Roof"): missing, non-numeric or non-finite ": enter a number.";
// below `minimum` ": must be at least 0." or ": must be greater than 0.";
// past the range of its kind of quantity ": must be 100 or less.".
double number(const core::Value& data, const std::string& name, std::optional<Minimum> minimum = std::nullopt,
              std::string_view of = {});

// One normalised level row.
struct Level {
    std::string name;
    double elevation_m = 0.0;
    std::optional<double> weight_kN;  // only when weights are required
    std::optional<double> kz;         // only when the input row gave one
};

// Validate elevation rows and return them from base to roof.
// `levels` is a list of records (name, elevation_m, weight_kN, kz).
std::vector<Level> normalize_level_rows(const core::Value& levels, bool require_weight = false);
// The same as records {name, elevation_m[, weight_kN][, kz]}.
core::Value normalize_levels(const core::Value& levels, bool require_weight = false);

// ---- seismic ------------------------------------------------------------------

inline constexpr std::string_view FRAME_SHARE_RANGE = "Frame share must be between 0 and 1.";

// NSCP-style equivalent-static base shear and vertical distribution.
// Record: kind "seismic", levels, weight_kN, period_s, base_shear_kN,
// frame_base_shear_kN, top_force_kN, overturning_kNm, checks {V_basic_kN,
// V_upper_kN, V_min1_kN, V_min2_kN}, governing, data, warning.
core::Value seismic_static_force(const core::Value& data, const core::Value& levels);

// ---- wind -----------------------------------------------------------------------

// Calculate height-varying MWFRS pressure and equivalent floor forces.
// Record: kind "wind", levels, wind_speed_mps, total_force_kN,
// overturning_kNm, data, warning.
core::Value wind_mwfrs(const core::Value& data, const core::Value& levels);

}  // namespace lateral_loads
