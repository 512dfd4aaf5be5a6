#include "app/analysis_gates.hpp"

#include <cmath>

#include "core/numtext.hpp"

namespace app::analysis {

namespace {

using core::Value;

// One code point of UTF-8 text at `pos`: its value and its length in bytes
// (a stray byte counts as one character of its own).
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t pos) {
    const auto b = static_cast<unsigned char>(s[pos]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (pos + len > s.size()) len = 1;
    if (len == 1) return {b, 1};
    char32_t cp = b & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[pos + k]);
        if ((c & 0xC0) != 0x80) return {b, 1};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, len};
}

bool is_word(char32_t c) {
    if (c < 0x80) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    // Latin-1 punctuation and signs, general punctuation, arrows and maths
    // operators, and the ideographic space are not word characters.
    if (c <= 0xBF || c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;
    if (c == 0x3000) return false;
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whether a word boundary lies at byte `pos` (a code point start).
bool word_boundary(std::string_view s, std::size_t pos, bool prev_word) {
    const bool next_word = pos < s.size() && is_word(decode(s, pos).first);
    return prev_word != next_word;
}

bool match_ci(std::string_view s, std::size_t pos, std::string_view word) {
    if (pos + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[pos + k])));
        if (c != word[k]) return false;
    }
    return true;
}

// The whole number at `pos` when a run of digits starts there and ends at a
// word boundary (a digit is a word character, so the next character must
// not be one).  A number too long for 64 bits counts as a match without a
// value.
struct Number {
    bool matched = false;
    std::optional<std::int64_t> value;
};
Number number_at(std::string_view s, std::size_t pos) {
    std::size_t end = pos;
    while (end < s.size() && is_digit(s[end])) ++end;
    if (end == pos) return {};
    if (end < s.size() && is_word(decode(s, end).first)) return {};
    return {true, core::num::parse_integer(s.substr(pos, end - pos))};
}

// After "member" at `pos`: the end of one or more blanks, or npos.
std::size_t after_member_word(std::string_view s, std::size_t pos) {
    if (!match_ci(s, pos, "member")) return std::string_view::npos;
    std::size_t q = pos + 6;
    const std::size_t blanks = q;
    while (q < s.size() && is_space(s[q])) ++q;
    return q == blanks ? std::string_view::npos : q;
}

// Runs `try_at` at every word boundary, left to right; the first match wins.
template <class F>
std::optional<std::int64_t> scan(std::string_view s, F try_at) {
    bool prev_word = false;
    std::size_t pos = 0;
    while (true) {
        if (word_boundary(s, pos, prev_word)) {
            const Number n = try_at(pos);
            if (n.matched) return n.value;
        }
        if (pos >= s.size()) return std::nullopt;
        const auto [cp, len] = decode(s, pos);
        prev_word = is_word(cp);
        pos += len;
    }
}

const Value* find_key(const Value& v, const std::string& key) { return v.is_map() ? v.find(key) : nullptr; }

struct WrongKind {};

// Python's .get(key, default) on a value that must be a record.
Value get_or_throw(const Value& v, const std::string& key, const Value& fallback) {
    if (!v.is_map()) throw WrongKind{};
    const Value* found = v.find(key);
    return found ? *found : fallback;
}

// int(value): a whole number, a real (truncated), a bool, or integer text.
std::int64_t to_int(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Int:
            return v.as_int();
        case Value::Kind::Bool:
            return v.as_bool() ? 1 : 0;
        case Value::Kind::Real: {
            const double d = v.as_real();
            if (!std::isfinite(d) || std::abs(d) >= 9.2e18) throw WrongKind{};
            return static_cast<std::int64_t>(std::trunc(d));
        }
        case Value::Kind::Text: {
            const auto parsed = core::num::parse_integer(v.as_text());
            if (!parsed) throw WrongKind{};
            return *parsed;
        }
        default:
            throw WrongKind{};
    }
}

std::string as_display(const Value& v) { return v.is_text() ? v.as_text() : v.str(); }

}  // namespace


std::optional<std::int64_t> report_degree(const Value& report) {
    try {
        Value classification = report.is_map() ? report.get_or("classification", Value()) : Value();
        if (!truthy(classification)) classification = Value::Map{};
        Value stability = report.is_map() ? report.get_or("stability", Value()) : Value();
        if (!truthy(stability)) stability = Value::Map{};
        // The fallback path is read first, whatever the classification holds.
        const Value determinacy = get_or_throw(stability, "determinacy", Value::Map{});
        Value fallback = get_or_throw(determinacy, "degree", Value());
        if (fallback.is_null()) fallback = Value(0);
        Value degree = get_or_throw(classification, "degree", Value());
        if (degree.is_null()) degree = fallback;
        return to_int(degree);
    } catch (const WrongKind&) {
        return std::nullopt;
    }
}

bool statics_only_run_allowed(const Value& report) {
    const Value* flag = find_key(report, "can_analyze_without_properties");
    if (!flag || !flag->is_bool() || !flag->as_bool()) return false;
    const auto degree = report_degree(report);
    return degree && *degree == 0;
}

std::optional<std::int64_t> offer_member_id(std::string_view text) {
    return scan(text, [&](std::size_t pos) {
        // (?:Member\s+)? then M? then the number: each optional part is
        // tried taken first, then left out.
        for (const std::size_t start : {after_member_word(text, pos), pos}) {
            if (start == std::string_view::npos) continue;
            if (start < text.size() && (text[start] == 'M' || text[start] == 'm')) {
                const Number n = number_at(text, start + 1);
                if (n.matched) return n;
            }
            const Number n = number_at(text, start);
            if (n.matched) return n;
        }
        return Number{};
    });
}

std::optional<std::int64_t> named_member_id(std::string_view text, const MemberNameReader& read) {
    if (!read) return std::nullopt;
    return scan(text, [&](std::size_t pos) {
        const std::size_t start = after_member_word(text, pos);
        if (start == std::string_view::npos) return Number{};
        // The name runs to the next blank or punctuation mark; a subscript
        // digit of a repeated name stays part of it.
        std::size_t end = start;
        while (end < text.size() && !is_space(text[end]) && std::string_view(".,;:!?()[]").find(text[end]) ==
                                                                    std::string_view::npos) {
            ++end;
        }
        if (end == start) return Number{};
        const std::optional<std::int64_t> id = read(text.substr(start, end - start));
        return id ? Number{true, id} : Number{};
    });
}

std::vector<std::int64_t> offer_member_ids(const std::vector<std::string>& issues, const MemberNameReader& read) {
    std::vector<std::int64_t> ids;
    for (const std::string& issue : issues) {
        std::optional<std::int64_t> id = named_member_id(issue, read);
        if (!id) id = offer_member_id(issue);
        if (id) ids.push_back(*id);
    }
    return ids;
}

std::optional<std::int64_t> handoff_member_id(std::string_view text) {
    return scan(text, [&](std::size_t pos) {
        const std::size_t start = after_member_word(text, pos);
        return start == std::string_view::npos ? Number{} : number_at(text, start);
    });
}

std::set<std::int64_t> handoff_member_ids(const std::vector<std::string>& issues, const MemberNameReader& read) {
    std::set<std::int64_t> ids;
    for (const std::string& issue : issues) {
        std::optional<std::int64_t> id = named_member_id(issue, read);
        if (!id) id = handoff_member_id(issue);
        if (id) ids.insert(*id);
    }
    return ids;
}

std::vector<std::string> text_list(const Value& report, const std::string& key) {
    std::vector<std::string> out;
    const Value* list = find_key(report, key);
    if (!list || !list->is_list()) return out;
    for (const Value& item : list->as_list()) out.push_back(as_display(item));
    return out;
}

void add_property_issues(Value& report, const std::vector<std::string>& property_issues) {
    if (property_issues.empty()) return;
    const Value* can = find_key(report, "can_analyze");
    report["can_analyze_without_properties"] = can ? truthy(*can) : false;
    Value& issues = report["issues"];
    if (!issues.is_list()) issues = Value::List{};
    Value::List listed;
    for (const std::string& text : property_issues) {
        issues.push_back(text);
        listed.push_back(text);
    }
    report["elastic_property_issues"] = std::move(listed);
    report["passed"] = false;
    report["can_analyze"] = false;
}

void add_roof_scope_warning(Value& report) {
    Value& warnings = report["warnings"];
    if (!warnings.is_list()) warnings = Value::List{};
    warnings.push_back(std::string(ROOF_SCOPE_WARNING));
}

Value without_property_issues(const Value& report, const std::vector<std::string>& property_issues) {
    Value out = report.is_map() ? report : Value(Value::Map{});
    Value::List kept;
    const Value* issues = find_key(report, "issues");
    if (issues && issues->is_list()) {
        for (const Value& item : issues->as_list()) {
            bool dropped = false;
            for (const std::string& p : property_issues) dropped = dropped || item == Value(p);
            if (!dropped) kept.push_back(item);
        }
    }
    out["issues"] = std::move(kept);
    return out;
}

Value statics_only_report(const Value& report, const std::vector<std::string>& property_issues) {
    Value out = without_property_issues(report, property_issues);
    out["can_analyze"] = true;
    out["passed"] = true;
    return out;
}

bool blocked_beyond_properties(const Value& report) {
    const Value* flag = find_key(report, "can_analyze_without_properties");
    return flag != nullptr && !truthy(*flag);
}

std::string refusal_message(const Value& report) {
    std::vector<std::string> lines = text_list(report, "issues");
    if (lines.empty()) lines.emplace_back(NOT_STABLE_ENOUGH);
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k) out += "\n";
        out += "\u2022 " + lines[k];
    }
    return out;
}


std::vector<std::pair<std::string, std::string>> model_check_facts(const Value& report) {
    const Value* cls_found = find_key(report, "classification");
    const Value cls = cls_found && cls_found->is_map() ? *cls_found : Value(Value::Map{});
    auto entry = [&](const std::string& key) -> std::optional<std::string> {
        const Value* v = cls.find(key);
        if (!v || v->is_null()) return std::nullopt;
        return as_display(*v);
    };
    const Value* type = find_key(report, "structure_type");
    std::string stability_status;
    if (const Value* st = find_key(report, "stability")) {
        if (const Value* status = find_key(*st, "status")) stability_status = as_display(*status);
    }
    return {
        {"Structure type", title_case(type ? as_display(*type) : std::string())},
        {"Configuration", entry("configuration").value_or("General 2-D structure")},
        {"Stability", entry("stability").value_or(stability_status)},
        {"Static condition", entry("static_condition").value_or("Not assessed")},
    };
}

std::string invalidated_status(std::string_view reason) { return std::string(reason) + std::string(REFRESH_SUFFIX); }

}  // namespace app::analysis
