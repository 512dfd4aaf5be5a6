// The range of values any plane structure of this program can have, by
// kind of quantity, and the words that refuse a value outside it.
//
//     using model::bounds::Quantity;
//     if (auto rule = model::bounds::out_of_range(1e300, Quantity::length, {.size = true}))
//         throw core::ValueError("Span: " + *rule + ".");   // "Span: must be 10000 m or less."
//
// The bounds are far past every real structure (a 10 km span, ten million
// kN at one point) and far inside the double range, so sums and products
// of a few of them stay finite.  A size (a span, a height, a width) that is
// not 0 is at least 1 mm: joints closer than that are one joint to the
// drawing.  Every bound is written as a person reads it (10000, 10²⁸).
// Header only, on core alone: every layer that reads numbers may use it.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/numtext.hpp"

namespace model::bounds {

enum class Quantity { length, force, distributed, moment, factor, speed, stress, unit_weight };

inline constexpr double LENGTH_MAX_M = 10'000.0;
inline constexpr double SIZE_MIN_M = 0.001;
inline constexpr double FORCE_MAX_KN = 10'000'000.0;
inline constexpr double DISTRIBUTED_MAX_KN_PER_M = 1'000'000.0;
inline constexpr double MOMENT_MAX_KNM = 100'000'000.0;
inline constexpr double FACTOR_MAX = 100.0;
inline constexpr double SPEED_MAX_KPH = 1'000.0;
// A material's: ten times the stiffest solid's modulus, fifty times the
// heaviest metal's unit weight.
inline constexpr double STRESS_MAX_MPA = 10'000'000.0;
inline constexpr double UNIT_WEIGHT_MAX_KN_PER_M3 = 10'000.0;
// A cross-section's sizes, in its own millimetres: no larger than the
// longest length, and the area and second moments of such a square.
inline constexpr double SECTION_SIZE_MAX_MM = LENGTH_MAX_M * 1000.0;
inline constexpr double SECTION_AREA_MAX_MM2 = SECTION_SIZE_MAX_MM * SECTION_SIZE_MAX_MM;
inline constexpr double SECTION_SECOND_MOMENT_MAX_MM4 = SECTION_AREA_MAX_MM2 * SECTION_AREA_MAX_MM2;

// The largest magnitude of `q` and its unit ("" for a factor).
inline constexpr double largest(Quantity q) {
    switch (q) {
        case Quantity::length: return LENGTH_MAX_M;
        case Quantity::force: return FORCE_MAX_KN;
        case Quantity::distributed: return DISTRIBUTED_MAX_KN_PER_M;
        case Quantity::moment: return MOMENT_MAX_KNM;
        case Quantity::factor: return FACTOR_MAX;
        case Quantity::speed: return SPEED_MAX_KPH;
        case Quantity::stress: return STRESS_MAX_MPA;
        case Quantity::unit_weight: return UNIT_WEIGHT_MAX_KN_PER_M3;
    }
    return 0.0;
}

inline constexpr std::string_view unit(Quantity q) {
    switch (q) {
        case Quantity::length: return "m";
        case Quantity::force: return "kN";
        case Quantity::distributed: return "kN/m";
        case Quantity::moment: return "kN\u00b7m";
        case Quantity::factor: return "";
        case Quantity::speed: return "kph";
        case Quantity::stress: return "MPa";
        case Quantity::unit_weight: return "kN/m\u00b3";
    }
    return "";
}

// A number as a person writes it: whole numbers in plain digits (10000,
// never 1e+04), a larger power of ten as one (10²⁸), others in at most six
// significant digits (0.001).
inline std::string readable(double v) {
    if (v == std::trunc(v) && std::abs(v) < 1e15) return core::num::integer(static_cast<std::int64_t>(v));
    const double exponent = std::round(std::log10(std::abs(v)));
    if (std::abs(v) >= 1e15 && std::isfinite(exponent) &&
        std::abs(std::abs(v) - std::pow(10.0, exponent)) <= 1e-15 * std::abs(v)) {
        static constexpr const char* SUPERSCRIPT[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                                      "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
        std::string out = v < 0 ? "-10" : "10";
        const std::string digits = core::num::integer(static_cast<std::int64_t>(std::abs(exponent)));
        for (char c : digits) out += SUPERSCRIPT[c - '0'];
        return out;
    }
    return core::num::general(v, 6);
}

// `v` followed by its unit ("10000 m", "100").
inline std::string with_unit(double v, Quantity q) {
    const std::string_view u = unit(q);
    return u.empty() ? readable(v) : readable(v) + " " + std::string(u);
}

struct RangeOptions {
    bool size = false;          // a length that is 0 or at least SIZE_MIN_M
    bool zero_allowed = false;  // a size of 0 is taken (an overhang of none)
};

// What `v` breaks, as the words that follow a field's label ("must be
// 10000 m or less", "must be at least -100"), or nothing when it lies in
// the range.  A value that is no finite number breaks it too.
inline std::optional<std::string> out_of_range(double v, Quantity q, RangeOptions options = {}) {
    const double top = largest(q);
    if (!std::isfinite(v)) return std::string("must be a finite number");
    if (v > top) return "must be " + with_unit(top, q) + " or less";
    if (v < -top) return "must be at least " + with_unit(-top, q);
    if (options.size && q == Quantity::length && v != 0.0 && std::abs(v) < SIZE_MIN_M) {
        return std::string(options.zero_allowed ? "must be 0 or at least " : "must be at least ") +
               with_unit(SIZE_MIN_M, q) + " (1 mm)";
    }
    return std::nullopt;
}

}  // namespace model::bounds
