// Answer checking and the prompt and answer texts of the practice questions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/practice.hpp"
#include "units.hpp"

namespace solution::practice {

namespace {

// One code point decoded from UTF-8 at `pos`: (code point, byte length).
// A byte that does not start a valid sequence reads as itself, length 1.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t pos) noexcept {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    const auto cont = [&](std::size_t k) {
        return pos + k < s.size() && (static_cast<unsigned char>(s[pos + k]) & 0xC0u) == 0x80u;
    };
    const auto byte = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[pos + k]) & 0x3Fu);
    };
    if (b0 < 0x80u) return {b0, 1};
    if ((b0 & 0xE0u) == 0xC0u && cont(1)) return {((b0 & 0x1Fu) << 6) | byte(1), 2};
    if ((b0 & 0xF0u) == 0xE0u && cont(1) && cont(2))
        return {((b0 & 0x0Fu) << 12) | (byte(1) << 6) | byte(2), 3};
    if ((b0 & 0xF8u) == 0xF0u && cont(1) && cont(2) && cont(3))
        return {((b0 & 0x07u) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3), 4};
    return {b0, 1};
}

// Unicode white space (the characters a trim of typed text removes).
bool is_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// [+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)? over the whole text.
bool strict_decimal(std::string_view s) noexcept {
    std::size_t i = 0;
    const auto digits = [&] {
        std::size_t n = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++n;
        return n;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t whole = digits();
    std::size_t frac = 0;
    bool point = false;
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        frac = digits();
    }
    if (whole == 0 && !(point && frac > 0)) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

// The text form of an expected value, as a choice answer compares it.
std::string expected_text(const Expected& e) {
    if (const auto* t = std::get_if<std::string>(&e)) return *t;
    if (const auto* d = std::get_if<double>(&e)) return core::num::shortest(*d);
    core::Value::List items;
    for (const std::string& s : std::get<std::vector<std::string>>(e)) items.emplace_back(s);
    return core::Value(std::move(items)).repr();
}

std::vector<std::string> expected_labels(const Expected& e) {
    if (const auto* l = std::get_if<std::vector<std::string>>(&e)) return detail::selected(*l);
    return detail::selected(expected_text(e));
}

double expected_number(const Question& q) {
    if (const auto* d = std::get_if<double>(&q.expected)) return *d;
    throw core::TypeError("question '" + q.key + "' expects a number");
}

Verdict check_number(const Question& q, std::optional<double> typed, std::string_view system,
                     const std::optional<std::string>& direction) {
    if (!typed) return {false, std::string(ENTER_A_NUMBER), std::nullopt, false};
    double actual = *typed;
    if (q.quantity && !q.quantity->empty()) {
        try {
            actual = units::from_display(actual, *q.quantity, unit_system_name(system));
        } catch (const std::exception&) {
            return {false, std::string(ENTER_A_NUMBER), std::nullopt, false};
        }
    }
    const double expected = expected_number(q);
    const double absolute = abs_allowance(q.quantity);
    const double error = std::abs(actual - expected);
    const double allowance = std::max(0.01 * std::abs(expected), absolute);

    if (error <= allowance) {
        // A zero has no sense: leaving the direction unchosen is right.
        const std::string word = detail::normal_direction(q.direction);
        const std::string given = detail::normal_direction(direction);
        const bool direction_right = word.empty() || given == word || (word == "0" && given.empty());
        const double pct = expected == 0.0 ? 0.0 : 100.0 * error / std::abs(expected);
        return {direction_right,
                std::string(direction_right ? CORRECT : CHECK_DIRECTION), pct};
    }
    // A count is a whole number: "close to zero" or a percentage off would
    // give its answer away.
    if (!q.quantity || q.quantity->empty()) return {false, std::string(COUNT_AGAIN)};
    if (std::abs(expected) <= absolute) return {false, std::string(CLOSE_TO_ZERO)};
    const double pct = 100.0 * error / std::abs(expected);
    return {false, "Off by about " + core::num::fixed(core::num::round_half_even(pct), 0) + " %",
            pct};
}

}  // namespace

std::string_view unit_system_name(std::string_view unit_system) noexcept {
    return unit_system == "US" || unit_system == "EN" ? "US" : "SI";
}

double abs_allowance(const std::optional<std::string>& quantity) noexcept {
    if (quantity) {
        for (const Allowance& a : ABS_ALLOWANCE) {
            if (a.quantity == *quantity) return a.value;
        }
    }
    return 1e-9;
}

Verdict check(const Question& question, std::string_view typed, std::string_view unit_system,
              const std::optional<std::string>& direction) {
    if (question.kind == "choice") {
        // Nothing chosen is no answer yet, not a wrong one.
        if (detail::trim(typed).empty()) return {false, std::string(CHOOSE_AN_ANSWER), std::nullopt, false};
        const bool same = detail::casefold(detail::trim(typed)) ==
                          detail::casefold(detail::trim(expected_text(question.expected)));
        return {same, std::string(same ? CORRECT : TRY_AGAIN)};
    }
    if (question.kind == "multi") {
        const bool same = detail::selected(typed) == expected_labels(question.expected);
        return {same, std::string(same ? CORRECT : CHECK_MEMBERS)};
    }
    return check_number(question, detail::read_number(typed), unit_system, direction);
}

Verdict check(const Question& question, const std::vector<std::string>& selected,
              std::string_view unit_system, const std::optional<std::string>& direction) {
    if (question.kind == "multi") {
        const bool same = detail::selected(selected) == expected_labels(question.expected);
        return {same, std::string(same ? CORRECT : CHECK_MEMBERS)};
    }
    // Any other kind reads the list through its text form, which is never a
    // number and never one of the offered choices.
    core::Value::List items;
    for (const std::string& s : selected) items.emplace_back(s);
    return check(question, core::Value(std::move(items)).repr(), unit_system, direction);
}

std::string prompt_text(const Question& question, std::string_view unit_system) {
    static constexpr std::string_view PLACEHOLDER = "{x}";
    if (question.prompt.find(PLACEHOLDER) == std::string::npos) return question.prompt;
    const core::Value* x = question.meta.is_map() ? question.meta.find("x") : nullptr;
    if (x == nullptr) return question.prompt;
    const std::string_view system = unit_system_name(unit_system);
    const double shown = units::to_display(x->as_number(), "length", system);
    const std::string where =
        core::num::general(shown, 4) + " " + units::quantity("length", system).text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = question.prompt.find(PLACEHOLDER, from)) != std::string::npos;
         from = at + PLACEHOLDER.size()) {
        out.append(question.prompt, from, at - from);
        out += where;
    }
    out.append(question.prompt, from);
    return out;
}

std::string display_answer(const Question& question, std::string_view unit_system) {
    if (question.kind == "multi") {
        const auto* labels = std::get_if<std::vector<std::string>>(&question.expected);
        if (labels == nullptr) return expected_text(question.expected);
        if (labels->empty()) return "None";
        std::string out;
        for (const std::string& l : *labels) out += (out.empty() ? "" : ", ") + l;
        return out;
    }
    if (question.kind == "choice") return expected_text(question.expected);

    const std::string_view system = unit_system_name(unit_system);
    double value = expected_number(question);
    std::string unit;
    if (question.quantity && !question.quantity->empty()) {
        value = units::to_display(value, *question.quantity, system);
        unit = units::quantity(*question.quantity, system).text;
    }
    std::string suffix;
    if (question.direction && !question.direction->empty()) suffix = "; " + *question.direction;
    return std::string(detail::trim(core::num::general_display(value, 6) + " " + unit + suffix));
}

namespace detail {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

std::string_view trim(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [c, n] = decode(text, begin);
        if (!is_space(c)) break;
        begin += n;
    }
    std::size_t end = begin;  // one past the last non-blank character
    for (std::size_t pos = begin; pos < text.size();) {
        const auto [c, n] = decode(text, pos);
        pos += n;
        if (!is_space(c)) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::string casefold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto [c, n] = decode(text, pos);
        switch (c) {
            case 0x00DF: case 0x1E9E: out += "ss"; break;  // ß, ẞ
            case 0x017F: out += 's'; break;                // ſ
            case 0x212A: out += 'k'; break;                // Kelvin sign
            case 0xFB00: out += "ff"; break;
            case 0xFB01: out += "fi"; break;
            case 0xFB02: out += "fl"; break;
            case 0xFB03: out += "ffi"; break;
            case 0xFB04: out += "ffl"; break;
            case 0xFB05: case 0xFB06: out += "st"; break;
            default:
                if (c >= 'A' && c <= 'Z') {
                    out += static_cast<char>(c - 'A' + 'a');
                } else {
                    out.append(text, pos, n);  // folds to nothing ASCII: kept as it is
                }
        }
        pos += n;
    }
    return out;
}

std::optional<double> read_number(std::string_view typed) {
    std::string text;
    for (char ch : trim(typed)) {
        if (ch == ' ') continue;
        text += ch == ',' ? '.' : ch;
    }
    if (!strict_decimal(text)) return std::nullopt;
    // A decimal too small for a double reads as 0; one too large is no number.
    const std::optional<double> value = core::num::parse_real(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::string normal_direction(const std::optional<std::string>& value) {
    if (!value) return "";
    const std::string_view text = trim(*value);
    for (const DirectionAlias& a : DIRECTION_ALIASES) {
        if (a.typed == text) return std::string(a.normal);
    }
    const std::string lower = ascii_lower(text);
    for (const DirectionAlias& a : DIRECTION_ALIASES) {
        if (a.typed == lower) return std::string(a.normal);
    }
    return lower;
}

std::vector<std::string> selected(std::string_view value) {
    std::vector<std::string> out;
    const std::string_view text = trim(value);
    std::size_t from = 0;
    while (!text.empty() && from <= text.size()) {
        const std::size_t at = text.find_first_of(",;", from);
        const std::size_t stop = at == std::string_view::npos ? text.size() : at;
        const std::string_view piece = trim(text.substr(from, stop - from));
        if (!piece.empty()) out.emplace_back(piece);
        from = stop + 1;
    }
    std::sort(out.begin(), out.end());  // UTF-8 byte order is code point order
    return out;
}

std::vector<std::string> selected(const std::vector<std::string>& value) {
    std::vector<std::string> out;
    for (const std::string& item : value) {
        const std::string_view piece = trim(item);
        if (!piece.empty()) out.emplace_back(piece);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace detail

}  // namespace solution::practice
