#include "core/plain_record.hpp"

#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace core::plain_record {

const Value* field(const Value& record, const std::string& key) {
    return record.is_map() ? record.find(key) : nullptr;
}

Value value(const Value& record, const std::string& key, const Value& fallback) {
    const Value* v = field(record, key);
    return v != nullptr ? *v : fallback;
}

Value value_of(const Value& record, std::initializer_list<std::string_view> keys,
               const Value& fallback) {
    for (std::string_view key : keys) {
        if (const Value* v = field(record, std::string(key))) return *v;
    }
    return fallback;
}

const Value::List& list_or_empty(const Value& record, const std::string& key) {
    static const Value::List empty;
    const Value* v = field(record, key);
    if (v == nullptr) return empty;
    if (!v->is_list()) {
        throw TypeError(std::string("'") + v->type_name() + "' object is not a list");
    }
    return v->as_list();
}

std::int64_t to_int(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool:
            return v.as_bool() ? 1 : 0;
        case Value::Kind::Int:
            return v.as_int();
        case Value::Kind::Real: {
            const double d = v.as_real();
            if (!std::isfinite(d)) {
                throw ValueError("cannot convert float " + num::shortest(d) + " to integer");
            }
            const double whole = std::trunc(d);
            // 2^63 is exact as a double; the range is [−2^63, 2^63).
            if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) {
                throw ValueError("integer out of range: " + num::shortest(whole));
            }
            return static_cast<std::int64_t>(whole);
        }
        case Value::Kind::Text: {
            const auto parsed = num::parse_integer(v.as_text());
            if (!parsed) {
                throw ValueError("invalid literal for int() with base 10: " + v.repr());
            }
            return *parsed;
        }
        default:
            break;
    }
    throw TypeError(std::string("int() argument must be a string or a number, not '") +
                    v.type_name() + "'");
}

double to_real(const Value& v) {
    if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
    if (v.is_number()) return v.as_number();
    if (v.is_text()) {
        const auto parsed = num::parse_real(v.as_text());
        if (!parsed) throw ValueError("could not convert string to float: " + v.repr());
        return *parsed;
    }
    throw TypeError(std::string("float() argument must be a string or a number, not '") +
                    v.type_name() + "'");
}

std::string to_text(const Value& v) { return v.str(); }

bool to_bool(const Value& v) { return truthy(v); }

std::string id_key(std::int64_t id) { return num::integer(id); }

}  // namespace core::plain_record
