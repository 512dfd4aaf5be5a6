#include "persistence/limits.hpp"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "lateral_loads.hpp"
#include "logic/session.hpp"
#include "persistence/conv.hpp"

namespace persistence::limits {

namespace {

// One kind of quantity: its bound, its unit and its name in a message.
struct Kind {
    double bound;
    std::string_view unit;    // as printed after a number ("m", "kN", "\u00b0")
    std::string_view plural;  // "coordinates"
    bool floored = false;     // a size other than zero is at least SMALLEST_PROPERTY
    bool positive = false;    // what it measures is never negative (a modulus, a weight)
};

constexpr Kind COORDINATE{LENGTH_M, " m", "coordinates"};
constexpr Kind POSITION{LENGTH_M, " m", "positions"};
constexpr Kind LENGTH{LENGTH_M, " m", "lengths"};
constexpr Kind FORCE{FORCE_KN, " kN", "forces"};
constexpr Kind INTENSITY{DISTRIBUTED_KNPM, " kN/m", "distributed loads"};
constexpr Kind COUPLE{MOMENT_KNM, " kN\u00b7m", "couples"};
constexpr Kind ANGLE{ANGLE_DEG, "\u00b0", "angles"};
constexpr Kind DIMENSION{DIMENSION_MM, " mm", "dimensions"};
constexpr Kind AREA{AREA_MM2, " mm\u00b2", "areas", true};
constexpr Kind SECOND_MOMENT{SECOND_MOMENT_MM4, " mm\u2074", "second moments", true};
constexpr Kind PRODUCT_MOMENT{SECOND_MOMENT_MM4, " mm\u2074", "second moments"};
constexpr Kind MODULUS{MODULUS_MM3, " mm\u00b3", "section moduli"};
constexpr Kind ELASTIC{STRESS_MPA, " MPa", "elastic moduli", true, true};
constexpr Kind STRESS{STRESS_MPA, " MPa", "stresses and moduli"};
constexpr Kind UNIT_WEIGHT{UNIT_WEIGHT_KNPM3, " kN/m\u00b3", "unit weights", false, true};
constexpr Kind DENSITY{DENSITY_KGPM3, " kg/m\u00b3", "densities", false, true};
constexpr Kind FACTOR{RATIO, "", "ratios"};
constexpr Kind SPEED{SPEED_KPH, " kph", "wind speeds"};

// A value as a message shows it: with as few significant digits as read
// back the same number ("5e+150", "1.000001e+06", "2.5", "5e-324").
std::string number_text(double value) {
    std::string text;
    for (int digits = 1; digits <= 17; ++digits) {
        text = core::num::general(value, digits);
        if (core::num::parse_real(text) == value) break;
    }
    return text;
}

// `called` + " has a value out of range (" ...: the value must be finite,
// within ±bound, and, for a floored kind, zero or at least the smallest size.
void within(double value, const Kind& kind, const std::string& called, std::string_view field) {
    const std::string f(field);
    if (!std::isfinite(value))
        throw core::ProjectError(called + " contains an invalid number (" + f + " is not finite).");
    const std::string shown = f + " = " + number_text(value) + std::string(kind.unit);
    if (std::fabs(value) > kind.bound) {
        const std::string bound = number_text(kind.bound);
        const std::string range = kind.positive ? " are positive and at most " + bound
                                                : " run from -" + bound + " to " + bound;
        throw core::ProjectError(called + " has a value out of range (" + shown + "); " + std::string(kind.plural) +
                                 range + std::string(kind.unit) + ".");
    }
    if (kind.floored && value != 0.0 && std::fabs(value) < SMALLEST_PROPERTY)
        throw core::ProjectError(called + " has a value too small to use (" + shown + "); " +
                                 std::string(kind.plural) + " are 0 or at least " +
                                 number_text(SMALLEST_PROPERTY) + std::string(kind.unit) + " in size.");
}

void within(const std::optional<double>& value, const Kind& kind, const std::string& called, std::string_view field) {
    if (value) within(*value, kind, called, field);
}

// One field of a stored record: its value (none when not given), its kind
// and its name in the file.
struct Field {
    std::optional<double> value;
    const Kind& kind;
    std::string_view name;
};

void check_fields(const std::string& called, std::initializer_list<Field> fields) {
    for (const Field& f : fields) within(f.value, f.kind, called, f.name);
}

// "The section \"W\"", or by its id when it has no name: "The material record 3".
std::string record_called(std::string_view what, const std::string& name, std::int64_t id) {
    return name.empty() ? "The " + std::string(what) + " record " + core::num::integer(id)
                        : "The " + std::string(what) + " \"" + name + "\"";
}

std::string row_called(std::string_view what, const core::Value& row) {
    return "The " + std::string(what) + " record " + core::num::integer(conv::to_int(conv::item(row, 0)));
}

// A section's dimension by the unit its key ends with ("b_mm", "A_mm2",
// "Ixx_mm4", "rotation_deg").
const Kind& parameter_kind(std::string_view key) {
    const auto ends = [&](std::string_view tail) {
        return key.size() >= tail.size() && key.substr(key.size() - tail.size()) == tail;
    };
    if (ends("_mm4")) return PRODUCT_MOMENT;
    if (ends("_mm3")) return MODULUS;
    if (ends("_mm2")) return AREA;
    if (ends("_deg")) return ANGLE;
    return DIMENSION;
}

}  // namespace

void check_node(const core::Value& row) {
    const std::string called = row_called("node", row);
    within(conv::to_float(conv::item(row, 1)), COORDINATE, called, "x");
    within(conv::to_float(conv::item(row, 2)), COORDINATE, called, "y");
}

void check_member(const core::Value& row) {
    const std::string called = row_called("member", row);
    static constexpr std::string_view FIELDS[] = {"x0", "y0", "x1", "y1"};
    for (std::size_t k = 0; k < 4; ++k) within(conv::to_float(conv::item(row, k + 1)), COORDINATE, called, FIELDS[k]);
}

void check_support_angle(const core::Value& row) {
    const std::string called =
        "The support record at node " + core::num::integer(conv::to_int(conv::item(row, 0)));
    within(conv::to_float(conv::item(row, 2)), ANGLE, called, "angle");
}

void check_cable(const core::Value& cable) {
    if (!cable.is_map()) return;
    for (const auto& [key, kind] : {std::pair{"sag", &LENGTH}, std::pair{"sag_x", &POSITION}, std::pair{"w", &INTENSITY}}) {
        // Read as the cable's own reader reads it: a number or a decimal text.
        const core::Value* value = cable.find(key);
        std::optional<double> number;
        if (value != nullptr && value->is_number()) number = value->as_number();
        else if (value != nullptr && value->is_text()) number = core::num::parse_real(value->as_text());
        if (number) within(*number, *kind, "The cable record", key);
    }
}

void check_load(const logic::Load& load, const std::string& called) {
    for (const auto& [name, field] : logic::LOAD_REAL_FIELDS) {
        const Kind* kind = &POSITION;
        if (name == "P_kN") kind = &FORCE;
        else if (name == "M_kNm") kind = &COUPLE;
        else if (name.ends_with("_kNpm")) kind = &INTENSITY;
        else if (name.starts_with("angle")) kind = &ANGLE;
        within(load.*field, *kind, called, name);
    }
}

namespace {

const Kind& kind_of(mb::Quantity q) {
    switch (q) {
        case mb::Quantity::length: return LENGTH;
        case mb::Quantity::force: return FORCE;
        case mb::Quantity::distributed: return INTENSITY;
        case mb::Quantity::moment: return COUPLE;
        case mb::Quantity::speed: return SPEED;
        case mb::Quantity::stress: return STRESS;
        case mb::Quantity::unit_weight: return UNIT_WEIGHT;
        case mb::Quantity::factor: break;
    }
    return FACTOR;
}

// Every real number in `value` finite: a map's entries each named by its
// key followed by `of`, the others by `field`.
void all_finite(const core::Value& value, const std::string& called, const std::string& field,
                const std::string& of = "") {
    if (value.is_real() && !std::isfinite(value.as_real()))
        throw core::ProjectError(called + " contains an invalid number (" + field + " is not finite).");
    if (value.is_list()) {
        for (const core::Value& item : value.as_list()) all_finite(item, called, field, of);
    } else if (value.is_map()) {
        for (const auto& [key, item] : value.as_map()) all_finite(item, called, key + of, of);
    }
}

// The inputs of one record (the case's "data", a level row), read as the
// calculation reads them: a number, or a text holding one.  A text that
// holds none is the calculation's to refuse when the case is made again.
void inputs_within(const core::Value& record, const std::string& called, const std::string& of) {
    if (!record.is_map()) return;
    for (const auto& [key, value] : record.as_map()) {
        const auto quantity = lateral_loads::input_quantity(key);
        if (!quantity) continue;
        std::optional<double> number;
        if (value.is_number()) number = value.as_number();
        else if (value.is_text()) number = core::num::parse_real(value.as_text());
        if (number) within(*number, kind_of(*quantity), called, key + of);
    }
}

}  // namespace

void check_lateral_case(const std::string& name, const core::Value& record) {
    const std::string called = "The " + name + " load case";
    if (!record.is_map()) throw core::ProjectError(called + " is damaged: it is not a record.");
    for (const auto& [key, value] : record.as_map()) {
        if (key != "levels") all_finite(value, called, key);
    }
    inputs_within(record.get_or("data", core::Value()), called, "");
    const core::Value levels = record.get_or("levels", core::Value());
    if (!levels.is_list()) return;
    std::size_t place = 0;
    for (const core::Value& row : levels.as_list()) {
        ++place;
        const core::Value* level = row.is_map() ? row.find("name") : nullptr;
        const std::string of = " of \"" +
                               (level != nullptr && level->is_text()
                                    ? level->as_text()
                                    : "Level " + core::num::integer(static_cast<long long>(place))) +
                               "\"";
        all_finite(row, called, "levels" + of, of);
        inputs_within(row, called, of);
    }
}

void check_section(const logic::Section& s) {
    const std::string called = record_called("section", s.name, s.id);
    check_fields(called, {{s.A_mm2, AREA, "A_mm2"},
                          {s.Ixx_mm4, SECOND_MOMENT, "Ixx_mm4"},
                          {s.Iyy_mm4, SECOND_MOMENT, "Iyy_mm4"},
                          {s.cx_mm, DIMENSION, "cx_mm"},
                          {s.cy_mm, DIMENSION, "cy_mm"},
                          {s.rx_mm, DIMENSION, "rx_mm"},
                          {s.ry_mm, DIMENSION, "ry_mm"},
                          {s.Ixy_mm4, PRODUCT_MOMENT, "Ixy_mm4"},
                          {s.I1_mm4, PRODUCT_MOMENT, "I1_mm4"},
                          {s.I2_mm4, PRODUCT_MOMENT, "I2_mm4"},
                          {s.J_mm4, PRODUCT_MOMENT, "J_mm4"},
                          {s.Sx_top_mm3, MODULUS, "Sx_top_mm3"},
                          {s.Sx_bottom_mm3, MODULUS, "Sx_bottom_mm3"},
                          {s.Sy_left_mm3, MODULUS, "Sy_left_mm3"},
                          {s.Sy_right_mm3, MODULUS, "Sy_right_mm3"},
                          {s.principal_angle_deg, ANGLE, "principal_angle_deg"},
                          {s.rotation_deg, ANGLE, "rotation_deg"}});
    if (s.params.is_map()) {
        for (const auto& [key, value] : s.params.as_map()) {
            if (!value.is_number()) continue;
            within(value.as_number(), parameter_kind(key), called, "params." + key);
        }
    }
}

void check_material(const materials::Material& m) {
    check_fields(record_called("material", m.name, m.id), {{m.E_MPa, ELASTIC, "E_MPa"},
                                                           {m.density_kNpm3, UNIT_WEIGHT, "density_kNpm3"},
                                                           {m.nu, FACTOR, "nu"},
                                                           {m.Fy_MPa, STRESS, "Fy_MPa"},
                                                           {m.Fu_MPa, STRESS, "Fu_MPa"},
                                                           {m.G_MPa, STRESS, "G_MPa"},
                                                           {m.fc_MPa, STRESS, "fc_MPa"},
                                                           {m.fr_MPa, STRESS, "fr_MPa"},
                                                           {m.alpha_per_C, FACTOR, "alpha_per_C"},
                                                           {m.density_kgpm3, DENSITY, "density_kgpm3"},
                                                           {m.lightweight_factor, FACTOR, "lightweight_factor"}});
}

}  // namespace persistence::limits
