#include "logic/load_categories.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "model/quantity_bounds.hpp"

namespace logic {

namespace {

struct CategoryRow {
    std::string_view value;
    std::string_view code;
};

// Category value → code; the choices are LOAD_CATEGORY_CHOICES in the same order.
constexpr std::array<CategoryRow, 11> CATEGORY_CODES{{
    {"Dead", "DL"}, {"Live", "LL"}, {"Seismic", "EQ"}, {"Wind", "W"}, {"Fluid", "F"},
    {"Lateral Earth Pressure", "H"}, {"Temperature / Settlement", "T"}, {"Rain", "R"},
    {"Snow", "S"}, {"Roof Live Load", "Lr"}, {"Ash", "A"},
}};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

using core::text::lower;

std::string text_or(std::optional<std::string_view> v, std::string_view fallback) {
    return std::string(v && !v->empty() ? *v : fallback);
}

}  // namespace

std::string load_category_code(std::optional<std::string_view> category) {
    const std::string text = text_or(category, "Dead");
    if (text.starts_with("Custom:") || text == "Custom") return "C";
    for (const auto& row : CATEGORY_CODES) {
        if (row.value == text) return std::string(row.code);
    }
    return "C";
}

std::string category_choice(std::optional<std::string_view> category) {
    const std::string suffix = "(" + load_category_code(category) + ")";
    for (std::string_view choice : LOAD_CATEGORY_CHOICES) {
        if (choice.ends_with(suffix)) return std::string(choice);
    }
    return "Customized Name (C)";
}

std::string category_value(std::string_view choice) {
    for (std::size_t i = 0; i < CATEGORY_CODES.size(); ++i) {
        if (LOAD_CATEGORY_CHOICES[i] == choice) return std::string(CATEGORY_CODES[i].value);
    }
    return std::string(choice);
}

std::string custom_load_category(std::optional<std::string_view> name) {
    std::string text = text_or(name, "");
    const std::string marker = "Custom:";
    for (std::size_t pos; (pos = text.find(marker)) != std::string::npos;) text.erase(pos, marker.size());
    std::string cleaned;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t begin = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > begin) {
            if (!cleaned.empty()) cleaned.push_back(' ');
            cleaned.append(text, begin, i - begin);
        }
    }
    if (cleaned.empty()) throw core::ValueError(std::string(CUSTOM_CATEGORY_NAME_MISSING));
    return "Custom: " + cleaned;
}

std::string displayed_load_category(std::optional<std::string_view> category) {
    const std::string text = text_or(category, "Dead");
    if (text.starts_with("Custom:")) {
        const std::string_view rest = trim(std::string_view(text).substr(text.find(':') + 1));
        return rest.empty() ? "Custom" : std::string(rest);
    }
    return load_category_code(text);
}

std::string default_load_direction(std::string_view load_type, std::string_view /*category*/) {
    return lower(trim(load_type)) == "lateral" ? "right" : "down";
}

double signed_moment_kNm(double magnitude, std::string_view direction) {
    const double value = std::abs(magnitude);
    return lower(trim(direction)).starts_with("clockwise") ? value : -value;
}

std::string load_magnitude_unit(std::string_view load_type) {
    const std::string t = lower(trim(load_type));
    if (t == "moment") return "kN.m";
    if (t == "udl" || t == "trapezoid" || t == "triangle" || t == "parabola") return "kN/m";
    return "kN";
}

std::optional<std::string> load_magnitude_refusal(std::string_view load_type, double magnitude,
                                                  std::string_view label) {
    using model::bounds::Quantity;
    const std::string unit = load_magnitude_unit(load_type);
    const Quantity q = unit == "kN.m" ? Quantity::moment : unit == "kN/m" ? Quantity::distributed : Quantity::force;
    if (auto rule = model::bounds::out_of_range(magnitude, q)) return std::string(label) + ": " + *rule + ".";
    return std::nullopt;
}

double displayed_load_magnitude(const Load& load, std::optional<double> magnitude) {
    if (!magnitude) {
        const std::string type = load.type.value_or("");
        if (type == "point") magnitude = load.P_kN;
        else if (type == "udl") magnitude = load.w_kNpm;
        else if (type == "triangle" || type == "parabola") magnitude = load.wmax_kNpm;
        else if (type == "trapezoid") magnitude = load.w1_kNpm;
        else magnitude = load.M_kNm;
    }
    const double value = (magnitude && *magnitude != 0.0) ? *magnitude : 0.0;
    if (lower(load.type.value_or("")) == "moment" || value < 0.0) return value;
    const std::string axis = lower(load.axis_dir.value_or(""));
    if (axis == "down" || axis == "left") return -std::abs(value);
    return std::abs(value);
}

std::pair<double, double> triangular_end_intensities(const Load& load) {
    const double peak = (load.wmax_kNpm && *load.wmax_kNpm != 0.0) ? *load.wmax_kNpm : 0.0;
    if (load.direction && *load.direction == "RtoL") return {peak, 0.0};
    return {0.0, peak};
}

namespace {

double number_or_zero(const std::optional<double>& v) { return v && std::isfinite(*v) ? *v : 0.0; }

// A distributed load's two end intensities as drawn (a triangle's by its
// direction), or a point load's or couple's value twice.
std::pair<double, double> end_values(const Load& load) {
    const std::string type = lower(load.type.value_or(""));
    if (type == "point") return {number_or_zero(load.P_kN), number_or_zero(load.P_kN)};
    if (type == "udl") return {number_or_zero(load.w_kNpm), number_or_zero(load.w_kNpm)};
    if (type == "trapezoid") return {number_or_zero(load.w1_kNpm), number_or_zero(load.w2_kNpm)};
    if (type == "triangle") return triangular_end_intensities(load);
    if (type == "parabola") return {number_or_zero(load.wmax_kNpm), number_or_zero(load.wmax_kNpm)};
    return {number_or_zero(load.M_kNm), number_or_zero(load.M_kNm)};
}

// +1 when the load acts along its defined direction, −1 when against it.
double sense(const Load& load) {
    const auto [a, b] = end_values(load);
    return a + b < 0.0 ? -1.0 : 1.0;
}

}  // namespace

std::string load_direction_word(const Load& load) {
    const std::string type = lower(load.type.value_or(""));
    if (type == "moment") return sense(load) > 0.0 ? "clockwise" : "counter-clockwise";
    double angle = -90.0;
    if (load.angle_global_deg && std::isfinite(*load.angle_global_deg)) {
        angle = *load.angle_global_deg;
    } else {
        const std::string axis = lower(trim(load.axis_dir.value_or("")));
        if (axis == "up") angle = 90.0;
        else if (axis == "left") angle = 180.0;
        else if (axis == "right") angle = 0.0;
    }
    if (sense(load) < 0.0) angle += 180.0;
    angle = core::num::floor_mod(angle, 360.0);
    constexpr std::pair<double, const char*> axes[] = {{0.0, "right"}, {90.0, "up"}, {180.0, "left"}, {270.0, "down"},
                                                       {360.0, "right"}};
    for (const auto& [axis, word] : axes) {
        if (std::abs(angle - axis) < 1e-6) return word;
    }
    return "at " + core::num::general(angle, 4) + "\u00b0 from +x";
}

std::string load_magnitude_text(const Load& load) {
    const std::string type = lower(load.type.value_or(""));
    const double s = sense(load);
    const auto shown = [s](double v) {
        const double relative = s * v;
        return core::num::general(relative == 0.0 ? 0.0 : relative, 6);
    };
    const auto [a, b] = end_values(load);
    std::string value;
    if (type == "trapezoid" && a != b) value = shown(a) + " \u2192 " + shown(b);
    else if (type == "triangle") value = shown(std::abs(a) >= std::abs(b) ? a : b);
    else value = shown(a);
    return value + " " + load_magnitude_unit(type);
}

std::string load_value_text(const Load& load) {
    // A zero acts no way.
    const auto [a, b] = end_values(load);
    if (a == 0.0 && b == 0.0) return load_magnitude_text(load);
    return load_magnitude_text(load) + " " + load_direction_word(load);
}

}  // namespace logic
