#include "logic/load_categories.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "core/errors.hpp"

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

}  // namespace logic
