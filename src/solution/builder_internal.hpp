// What the worked-solution builder's sources share (for builder*.cpp
// alone): the helpers of the sections they write.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solver/result.hpp"
#include "units.hpp"

namespace solution::builder::internal {


inline constexpr std::string_view EM_DASH = "\u2014";

inline std::string step_heading(int number, std::string_view title) {
    return "STEP " + core::num::integer(number) + " " + std::string(EM_DASH) + " " +
           std::string(title);
}

// Every occurrence of `from` in `text` replaced by `to`.
inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

inline std::optional<std::string> find_label(const equations::LoadLabels& lbl, const char* kind, int id) {
    const equations::LoadKey key{kind, id};
    if (!lbl.contains(key)) return std::nullopt;
    return lbl.at(key);
}


using core::text::join;

inline std::string trim(std::string_view text) {
    const auto is_space = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
    };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

// A value of `kind` in the active display system, as the derivation lines
// write it.
inline double disp(double value, std::string_view kind) { return units::to_display(value, kind); }

// `value` itself, or core::OverflowError with the analysis's message for
// magnitudes too large to compute when it is not finite.
inline double finite(double value) {
    if (!std::isfinite(value)) throw core::OverflowError(std::string(solver::result::TOO_LARGE));
    return value;
}

inline schema::Equation result_line(std::string latex) {
    schema::Equation e;
    e.latex = std::move(latex);
    e.role = "result";
    return e;
}

// Said of a distributed load whose total is zero.
inline constexpr std::string_view COUPLE_EXPLANATION =
    "A load whose total is zero has no resultant force: it acts as a couple C, the moment of its "
    "load diagram, which is the same about every point.";

inline bool is_distributed(const model::structure::MemberLoad& ld) {
    return ld.kind() == "linear" || ld.kind() == "parabolic";
}


}  // namespace solution::builder::internal
