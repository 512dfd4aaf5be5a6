#include "persistence/conv.hpp"

#include <cmath>
#include <string_view>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace persistence::conv {

namespace {

// Splits a UTF-8 text into its characters.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        if (i + len > text.size()) len = text.size() - i;
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
}

[[noreturn]] void no_sequence(const core::Value& v) {
    throw core::TypeError(std::string("object of type '") + v.type_name() + "' has no len()");
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// True when `text` spells a whole decimal number (blanks around, sign,
// digits with single underscores between them).
bool spells_integer(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    bool last_digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            last_digit = true;
        } else if (c == '_' && last_digit) {
            last_digit = false;
        } else {
            return false;
        }
    }
    return last_digit;
}

}  // namespace

std::size_t length(const core::Value& row) {
    switch (row.kind()) {
        case core::Value::Kind::List: return row.as_list().size();
        case core::Value::Kind::Map: return row.as_map().size();
        case core::Value::Kind::Text: return characters(row.as_text()).size();
        default: no_sequence(row);
    }
}

core::Value item(const core::Value& row, std::size_t index) {
    switch (row.kind()) {
        case core::Value::Kind::List:
            if (index >= row.as_list().size()) throw core::IndexError("list index out of range");
            return row.as_list()[index];
        case core::Value::Kind::Text: {
            auto chars = characters(row.as_text());
            if (index >= chars.size()) throw core::IndexError("string index out of range");
            return core::Value(chars[index]);
        }
        case core::Value::Kind::Map: throw core::KeyError(std::to_string(index));
        default:
            throw core::TypeError(std::string("'") + row.type_name() +
                                  "' object is not subscriptable");
    }
}

std::vector<core::Value> elements(const core::Value& seq) {
    std::vector<core::Value> out;
    switch (seq.kind()) {
        case core::Value::Kind::List: return seq.as_list();
        case core::Value::Kind::Text:
            for (auto& c : characters(seq.as_text())) out.emplace_back(std::move(c));
            return out;
        case core::Value::Kind::Map:
            for (const auto& [key, value] : seq.as_map()) out.emplace_back(key);
            return out;
        default:
            throw core::TypeError(std::string("'") + seq.type_name() + "' object is not iterable");
    }
}


std::int64_t to_int(const core::Value& v) {
    switch (v.kind()) {
        case core::Value::Kind::Int: return v.as_int();
        case core::Value::Kind::Bool: return v.as_bool() ? 1 : 0;
        case core::Value::Kind::Real: {
            const double d = v.as_real();
            if (std::isnan(d)) throw core::ValueError("cannot convert float NaN to integer");
            if (std::isinf(d)) throw core::OverflowError("cannot convert float infinity to integer");
            const double t = std::trunc(d);
            // [-2^63, 2^63) holds exactly the doubles that fit.
            if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
                throw core::OverflowError("integer too large for a 64-bit value");
            return static_cast<std::int64_t>(t);
        }
        case core::Value::Kind::Text: {
            const std::string& text = v.as_text();
            if (auto parsed = core::num::parse_integer(text)) return *parsed;
            if (spells_integer(text)) throw core::OverflowError("integer too large for a 64-bit value");
            throw core::ValueError("invalid literal for int() with base 10: " + core::repr_text(text));
        }
        default:
            throw core::TypeError(std::string("int() argument must be a string or a number, not '") +
                                  v.type_name() + "'");
    }
}

double to_float(const core::Value& v) {
    switch (v.kind()) {
        case core::Value::Kind::Real: return v.as_real();
        case core::Value::Kind::Int: return static_cast<double>(v.as_int());
        case core::Value::Kind::Bool: return v.as_bool() ? 1.0 : 0.0;
        case core::Value::Kind::Text: {
            if (auto parsed = core::num::parse_real(v.as_text())) return *parsed;
            throw core::ValueError("could not convert string to float: " + core::repr_text(v.as_text()));
        }
        default:
            throw core::TypeError(std::string("float() argument must be a string or a number, not '") +
                                  v.type_name() + "'");
    }
}

std::string to_text(const core::Value& v) {
    if (v.is_text()) return v.as_text();
    return v.str();
}

}  // namespace persistence::conv
