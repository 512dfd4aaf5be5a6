#include "lateral_loads.hpp"

#include <algorithm>
#include <cmath>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "model/quantity_bounds.hpp"

namespace lateral_loads {

namespace {

using core::Value;

[[noreturn]] void fail(std::string message) { throw core::ValueError(message); }

const Value* entry(const Value& data, const std::string& name) { return data.is_map() ? data.find(name) : nullptr; }

// Every number the calculation returns must be finite; inputs near the
// double range can still overflow on the way.
double finite(double v) {
    if (!std::isfinite(v)) fail("The inputs are too large for the calculation.");
    return v;
}

using model::bounds::Quantity;

// Every input the forms show, with its label and kind of quantity (none
// for the frame share, which the calculation holds between 0 and 1).
struct Input {
    std::string_view key;
    std::string_view label;
    std::optional<Quantity> quantity;
};

constexpr Input INPUTS[] = {
    {"importance_factor", "Importance, I", Quantity::factor},
    {"zone_factor_z", "Zone factor, Z", Quantity::factor},
    {"near_source_na", "Near-source Na", Quantity::factor},
    {"near_source_nv", "Near-source Nv", Quantity::factor},
    {"ca", "Ca", Quantity::factor},
    {"cv", "Cv", Quantity::factor},
    {"response_factor_r", "Response factor, R", Quantity::factor},
    {"ct", "Period coefficient, Ct", Quantity::factor},
    {"frame_share", "Frame share, alpha", std::nullopt},
    {"height_hn_m", "Height of the structure, hn", Quantity::length},
    {"wind_speed_kph", "Basic wind speed V (kph)", Quantity::speed},
    {"kzt", "Topographic factor Kzt", Quantity::factor},
    {"kd", "Directionality Kd", Quantity::factor},
    {"gust_factor", "Gust factor G", Quantity::factor},
    {"cp_windward", "Windward MWFRS Cp", Quantity::factor},
    {"cp_leeward", "Leeward MWFRS Cp", Quantity::factor},
    {"gcpi", "Internal GCpi (absolute)", Quantity::factor},
    {"tributary_width_m", "Frame tributary width (m)", Quantity::length},
    {"default_kz", "Default Kz", Quantity::factor},
    {"elevation_m", "Elevation", Quantity::length},
    {"weight_kN", "Weight w (kN)", Quantity::force},
    {"kz", "Kz from NSCP", Quantity::factor},
};

const Input* input(std::string_view key) {
    for (const Input& in : INPUTS) {
        if (in.key == key) return &in;
    }
    return nullptr;
}

// A force the calculation applies to the frame: finite, and no larger than
// any structure carries.
double applied(double v) {
    if (std::isfinite(v) && std::abs(v) > model::bounds::FORCE_MAX_KN) {
        fail("The computed level forces pass " + model::bounds::with_unit(model::bounds::FORCE_MAX_KN, Quantity::force) +
             ", more than any structure carries: check the coefficients.");
    }
    return finite(v);
}

Value level_record(const Level& level) {
    Value row = Value::Map{};
    row["name"] = level.name;
    row["elevation_m"] = level.elevation_m;
    if (level.weight_kN) row["weight_kN"] = *level.weight_kN;
    if (level.kz) row["kz"] = *level.kz;
    return row;
}

// A new record with the caller's entries, values untouched.
Value copy_of(const Value& data) { return data.is_map() ? data : Value(Value::Map{}); }

}  // namespace

std::string_view input_label(std::string_view key) {
    const Input* in = input(key);
    return in ? in->label : key;
}

std::optional<Quantity> input_quantity(std::string_view key) {
    const Input* in = input(key);
    if (in == nullptr) return std::nullopt;
    return in->quantity.value_or(Quantity::factor);
}

double number(const Value& data, const std::string& name, std::optional<Minimum> minimum, std::string_view of) {
    std::optional<double> value;
    if (const Value* v = entry(data, name)) {
        if (v->is_number()) {
            value = v->as_number();
        } else if (v->is_bool()) {
            value = v->as_bool() ? 1.0 : 0.0;
        } else if (v->is_text()) {
            value = core::num::parse_real(v->as_text());
        }
    }
    const Input* in = input(name);
    const std::string field = std::string(in ? in->label : std::string_view(name)) + std::string(of);
    if (!value || !std::isfinite(*value)) fail(field + ": enter a number.");
    const double v = *value + 0.0;  // -0 reads as 0
    if (minimum && (minimum->above ? !(v > minimum->value) : v < minimum->value)) {
        fail(field + (minimum->above ? ": must be greater than " : ": must be at least ") +
             model::bounds::readable(minimum->value) + ".");
    }
    if (in && in->quantity) {
        const model::bounds::RangeOptions range{.size = minimum && minimum->value == 0.0,
                                                .zero_allowed = !minimum || !minimum->above};
        if (auto rule = model::bounds::out_of_range(v, *in->quantity, range)) fail(field + ": " + *rule + ".");
    }
    return v;
}

std::vector<Level> normalize_level_rows(const Value& levels, bool require_weight) {
    std::vector<Level> rows;
    if (levels.is_list()) {
        const Value::List& input = levels.as_list();
        rows.reserve(input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            const Value& row = input[i];
            Level level;
            const Value* name = entry(row, "name");
            level.name = name && core::truthy(*name) ? name->str()
                                                     : "Level " + core::num::integer(static_cast<std::int64_t>(i + 1));
            const std::string of = " of " + level.name;
            level.elevation_m = number(row, "elevation_m", 0.0, of);
            if (level.elevation_m <= 0.0) fail("Each load level must be above the base (elevation > 0 m).");
            if (require_weight) level.weight_kN = number(row, "weight_kN", 0.0, of);
            const Value* kz = entry(row, "kz");
            if (kz && !kz->is_null() && !(kz->is_text() && kz->as_text().empty())) level.kz = number(row, "kz", 0.0, of);
            rows.push_back(std::move(level));
        }
    } else if (!levels.is_null()) {
        throw core::TypeError(std::string("levels must be a list, not ") + levels.type_name());
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Level& a, const Level& b) { return a.elevation_m < b.elevation_m; });
    if (rows.empty()) fail("Add at least one floor or roof level.");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].elevation_m <= rows[i - 1].elevation_m) fail("Floor elevations must increase from base to roof.");
    }
    return rows;
}

Value normalize_levels(const Value& levels, bool require_weight) {
    Value out = Value::List{};
    for (const Level& level : normalize_level_rows(levels, require_weight)) out.push_back(level_record(level));
    return out;
}

// ---- seismic ----------------------------------------------------------------------

namespace {

struct SeismicInputs {
    double I, Ca, Cv, R, Ct, Z, Nv, hn, s;
};

SeismicInputs read_seismic(const Value& data) {
    SeismicInputs in{};
    in.I = number(data, "importance_factor", 0.0);
    in.Ca = number(data, "ca", 0.0);
    in.Cv = number(data, "cv", 0.0);
    in.R = number(data, "response_factor_r", Minimum(0.0, true));
    in.Ct = number(data, "ct", 0.0);
    in.Z = number(data, "zone_factor_z", 0.0);
    in.Nv = number(data, "near_source_nv", 0.0);
    in.hn = number(data, "height_hn_m", Minimum(0.0, true));
    in.s = number(data, "frame_share", 0.0);
    if (in.s > 1.0) fail(std::string(FRAME_SHARE_RANGE));
    return in;
}

struct SeismicLevel {
    double w_h = 0, ratio = 0, distributed = 0, top = 0, building = 0, frame = 0, shear = 0;
};

}  // namespace

Value seismic_static_force(const Value& data, const Value& levels) {
    const std::vector<Level> rows = normalize_level_rows(levels, true);
    const SeismicInputs in = read_seismic(data);

    double W = 0.0;
    for (const Level& level : rows) W += *level.weight_kN;
    if (W <= 0.0) fail("Total effective seismic weight must be greater than zero.");
    const double T = in.Ct * std::pow(in.hn, 0.75);
    if (T <= 0.0) fail("The computed period must be greater than zero.");

    const double V_basic = in.Cv * in.I * W / (in.R * T);
    const double V_upper = 2.5 * in.Ca * in.I * W / in.R;
    const double V_min1 = 0.11 * in.Ca * in.I * W;
    const double V_min2 = core::num::round_half_even(in.Z * 10.0) == 4.0 ? 0.8 * in.Z * in.Nv * in.I * W / in.R : 0.0;
    const double V = std::max({std::min(V_basic, V_upper), V_min1, V_min2});
    const char* governing = V == V_basic   ? "V_basic"
                            : V == V_upper ? "V_upper cap"
                            : V == V_min2  ? "Zone 4 minimum"
                                           : "minimum base shear";
    const double Ft = T > 0.7 ? std::min(0.07 * T * V, 0.25 * V) : 0.0;

    double sum_wh = 0.0;
    for (const Level& level : rows) sum_wh += *level.weight_kN * level.elevation_m;
    if (sum_wh <= 0.0) fail("The sum of w×h must be greater than zero.");

    std::vector<SeismicLevel> out(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SeismicLevel& o = out[i];
        o.w_h = *rows[i].weight_kN * rows[i].elevation_m;
        o.distributed = (V - Ft) * o.w_h / sum_wh;
        o.top = i + 1 == rows.size() ? Ft : 0.0;
        o.building = o.distributed + o.top;
        o.ratio = o.w_h / sum_wh;
        o.frame = in.s * o.building;
    }
    double shear = 0.0, overturning = 0.0;
    for (std::size_t i = rows.size(); i-- > 0;) {
        shear += out[i].frame;
        out[i].shear = shear;
        overturning += out[i].frame * rows[i].elevation_m;
    }

    Value level_rows = Value::List{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SeismicLevel& o = out[i];
        Value row = level_record(rows[i]);
        row["w_h"] = finite(o.w_h);
        row["distribution_ratio"] = finite(o.ratio);
        row["distributed_force_kN"] = finite(o.distributed);
        row["top_force_kN"] = finite(o.top);
        row["building_force_kN"] = applied(o.building);
        row["frame_force_kN"] = applied(o.frame);
        row["story_shear_kN"] = finite(o.shear);
        level_rows.push_back(std::move(row));
    }
    Value checks = Value::Map{};
    checks["V_basic_kN"] = finite(V_basic);
    checks["V_upper_kN"] = finite(V_upper);
    checks["V_min1_kN"] = finite(V_min1);
    checks["V_min2_kN"] = finite(V_min2);

    Value record = Value::Map{};
    record["kind"] = "seismic";
    record["levels"] = std::move(level_rows);
    record["weight_kN"] = finite(W);
    record["period_s"] = finite(T);
    record["base_shear_kN"] = finite(V);
    record["frame_base_shear_kN"] = finite(in.s * V);
    record["top_force_kN"] = finite(Ft);
    record["overturning_kNm"] = finite(overturning);
    record["checks"] = std::move(checks);
    record["governing"] = governing;
    record["data"] = copy_of(data);
    record["warning"] = std::string(TWO_D_LIMITATION);
    return record;
}

// ---- wind ----------------------------------------------------------------------------

namespace {

struct WindInputs {
    double kph, Kzt, Kd, G, Cpw, Cpl, GCpi, B, alpha;
};

WindInputs read_wind(const Value& data) {
    WindInputs in{};
    in.kph = number(data, "wind_speed_kph", 0.0);
    in.Kzt = number(data, "kzt", 0.0);
    in.Kd = number(data, "kd", 0.0);
    in.G = number(data, "gust_factor", 0.0);
    in.Cpw = number(data, "cp_windward");
    in.Cpl = number(data, "cp_leeward");
    in.GCpi = number(data, "gcpi", 0.0);
    in.B = number(data, "tributary_width_m", Minimum(0.0, true));
    in.alpha = number(data, "frame_share", 0.0);
    if (in.alpha > 1.0) fail(std::string(FRAME_SHARE_RANGE));
    return in;
}

struct WindLevel {
    double kz = 0, q = 0, h = 0, plus = 0, minus = 0, net = 0, force = 0, shear = 0;
};

}  // namespace

Value wind_mwfrs(const Value& data, const Value& levels) {
    const std::vector<Level> rows = normalize_level_rows(levels, false);
    const WindInputs in = read_wind(data);
    const double V = in.kph / 3.6;

    std::vector<WindLevel> out(rows.size());
    double below = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        WindLevel& o = out[i];
        if (rows[i].kz) {
            o.kz = *rows[i].kz;
        } else if (entry(data, "default_kz")) {
            o.kz = number(data, "default_kz");
        } else {
            o.kz = 1.0;
        }
        if (o.kz <= 0.0) fail("Every Kz coefficient must be greater than zero.");
        o.q = 0.613 * o.kz * in.Kzt * in.Kd * (V * V) / 1000.0;
        o.h = rows[i].elevation_m - below;
        below = rows[i].elevation_m;
    }

    const double q_h = out.back().q;
    const double cp_net = in.Cpw - in.Cpl;
    double total = 0.0, overturning = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        WindLevel& o = out[i];
        o.plus = o.q * in.G * cp_net - q_h * in.GCpi;
        o.minus = o.q * in.G * cp_net + q_h * in.GCpi;
        o.net = std::abs(o.plus) >= std::abs(o.minus) ? o.plus : o.minus;
        o.force = std::abs(o.net) * in.B * o.h * in.alpha;
        total += o.force;
        overturning += o.force * rows[i].elevation_m;
    }
    double shear = 0.0;
    for (std::size_t i = rows.size(); i-- > 0;) {
        shear += out[i].force;
        out[i].shear = shear;
    }

    Value level_rows = Value::List{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const WindLevel& o = out[i];
        Value row = level_record(rows[i]);
        row["kz"] = o.kz;  // keeps its place when the row gave one
        row["qz_kPa"] = finite(o.q);
        row["tributary_height_m"] = finite(o.h);
        row["pressure_gcpi_plus_kPa"] = finite(o.plus);
        row["pressure_gcpi_minus_kPa"] = finite(o.minus);
        row["net_pressure_kPa"] = finite(o.net);
        row["floor_force_kN"] = applied(o.force);
        row["story_shear_kN"] = finite(o.shear);
        level_rows.push_back(std::move(row));
    }
    Value record = Value::Map{};
    record["kind"] = "wind";
    record["levels"] = std::move(level_rows);
    record["wind_speed_mps"] = finite(V);
    record["total_force_kN"] = finite(total);
    record["overturning_kNm"] = finite(overturning);
    record["data"] = copy_of(data);
    record["warning"] = std::string(TWO_D_LIMITATION);
    return record;
}

}  // namespace lateral_loads
