#include "core/value.hpp"

#include <cmath>
#include <string>

#include "core/numtext.hpp"

namespace core {

namespace {

// Exact comparison of an integer with a double (no rounding of the integer).
bool int_equals_real(std::int64_t i, double d) {
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    // Doubles in [-2^63, 2^63) convert to int64 exactly.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    return static_cast<std::int64_t>(d) == i;
}

void append_hex(std::string& out, unsigned value, int digits) {
    static const char* const kHex = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kHex[(value >> shift) & 0xF]);
    }
}

// Python's repr of a float; unlike num::shortest it keeps the sign of zero.
std::string repr_real(double d) {
    if (d == 0.0 && std::signbit(d)) return "-0.0";
    return num::shortest(d);
}

void repr_into(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            out += "None";
            return;
        case Value::Kind::Bool:
            out += v.as_bool() ? "True" : "False";
            return;
        case Value::Kind::Int:
            out += num::integer(v.as_int());
            return;
        case Value::Kind::Real:
            out += repr_real(v.as_real());
            return;
        case Value::Kind::Text:
            out += repr_text(v.as_text());
            return;
        case Value::Kind::List: {
            out.push_back('[');
            bool first = true;
            for (const Value& item : v.as_list()) {
                if (!first) out += ", ";
                first = false;
                repr_into(out, item);
            }
            out.push_back(']');
            return;
        }
        case Value::Kind::Map: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : v.as_map()) {
                if (!first) out += ", ";
                first = false;
                out += repr_text(key);
                out += ": ";
                repr_into(out, item);
            }
            out.push_back('}');
            return;
        }
    }
}

}  // namespace

const char* Value::type_name() const noexcept {
    switch (kind()) {
        case Kind::Null: return "NoneType";
        case Kind::Bool: return "bool";
        case Kind::Int: return "int";
        case Kind::Real: return "float";
        case Kind::Text: return "str";
        case Kind::List: return "list";
        case Kind::Map: return "dict";
    }
    return "unknown";
}

void Value::wrong_kind(const char* expected) const {
    throw core::TypeError(std::string("expected ") + expected + ", got " + type_name());
}

bool Value::as_bool() const {
    if (!is_bool()) wrong_kind("bool");
    return std::get<bool>(data_);
}

std::int64_t Value::as_int() const {
    if (!is_int()) wrong_kind("int");
    return std::get<std::int64_t>(data_);
}

double Value::as_real() const {
    if (!is_real()) wrong_kind("float");
    return std::get<double>(data_);
}

double Value::as_number() const {
    if (is_int()) return static_cast<double>(std::get<std::int64_t>(data_));
    if (is_real()) return std::get<double>(data_);
    wrong_kind("int or float");
}

const std::string& Value::as_text() const {
    if (!is_text()) wrong_kind("str");
    return std::get<std::string>(data_);
}

std::string& Value::as_text() {
    if (!is_text()) wrong_kind("str");
    return std::get<std::string>(data_);
}

const Value::List& Value::as_list() const {
    if (!is_list()) wrong_kind("list");
    return std::get<List>(data_);
}

Value::List& Value::as_list() {
    if (!is_list()) wrong_kind("list");
    return std::get<List>(data_);
}

const Value::Map& Value::as_map() const {
    if (!is_map()) wrong_kind("dict");
    return std::get<Map>(data_);
}

Value::Map& Value::as_map() {
    if (!is_map()) wrong_kind("dict");
    return std::get<Map>(data_);
}

std::size_t Value::size() const {
    if (is_list()) return std::get<List>(data_).size();
    if (is_map()) return std::get<Map>(data_).size();
    wrong_kind("list or dict");
}

const Value& Value::at(std::size_t index) const {
    const List& list = as_list();
    if (index >= list.size()) {
        throw core::IndexError("list index out of range");
    }
    return list[index];
}

Value& Value::at(std::size_t index) {
    return const_cast<Value&>(std::as_const(*this).at(index));
}

const Value& Value::get(const std::string& key) const { return as_map().at(key); }

Value& Value::get(const std::string& key) { return as_map().at(key); }

Value Value::get_or(const std::string& key, Value fallback) const {
    const Value* found = find(key);
    return found ? *found : std::move(fallback);
}

const Value* Value::find(const std::string& key) const {
    const Map& map = as_map();
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

Value* Value::find(const std::string& key) {
    return const_cast<Value*>(std::as_const(*this).find(key));
}

bool Value::contains(const std::string& key) const { return as_map().contains(key); }

Value& Value::operator[](const std::string& key) {
    if (is_null()) data_ = Map{};
    return as_map()[key];
}

void Value::push_back(Value v) {
    if (is_null()) data_ = List{};
    as_list().push_back(std::move(v));
}

bool operator==(const Value& a, const Value& b) {
    using Kind = Value::Kind;
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    if (ka == Kind::Int && kb == Kind::Real) return int_equals_real(a.as_int(), b.as_real());
    if (ka == Kind::Real && kb == Kind::Int) return int_equals_real(b.as_int(), a.as_real());
    if (ka != kb) return false;
    switch (ka) {
        case Kind::Null: return true;
        case Kind::Bool: return a.as_bool() == b.as_bool();
        case Kind::Int: return a.as_int() == b.as_int();
        case Kind::Real: return a.as_real() == b.as_real();
        case Kind::Text: return a.as_text() == b.as_text();
        case Kind::List: return a.as_list() == b.as_list();
        case Kind::Map: {
            const Value::Map& ma = a.as_map();
            const Value::Map& mb = b.as_map();
            if (ma.size() != mb.size()) return false;
            for (const auto& [key, value] : ma) {
                auto it = mb.find(key);
                if (it == mb.end() || !(it->second == value)) return false;
            }
            return true;
        }
    }
    return false;
}

std::string Value::repr() const {
    std::string out;
    repr_into(out, *this);
    return out;
}

std::string Value::str() const { return is_text() ? as_text() : repr(); }

std::string repr_text(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == quote || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            append_hex(out, c, 2);
        } else {
            out.push_back(ch);  // printable ASCII and UTF-8 bytes kept as they are
        }
    }
    out.push_back(quote);
    return out;
}

bool truthy(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return false;
        case Value::Kind::Bool: return v.as_bool();
        case Value::Kind::Int: return v.as_int() != 0;
        case Value::Kind::Real: return v.as_real() != 0.0;  // NaN compares unequal: true
        case Value::Kind::Text: return !v.as_text().empty();
        case Value::Kind::List:
        case Value::Kind::Map: return v.size() != 0;
    }
    return false;
}

}  // namespace core
