// A dynamic value for free-form records: null, bool, integer, real, text,
// list and insertion-ordered map — the shapes of JSON and of plain
// key-value records.
//
//   core::Value rec = core::Value::Map{{"id", 3}, {"name", "A"}};
//   rec["loads"] = core::Value::List{1.5, 2};     // a map gains a key
//   double x = rec.get("loads").at(0).as_number(); // 1.5
//   rec.repr();   // {'id': 3, 'name': 'A', 'loads': [1.5, 2]}
//
// Values have value semantics: copying copies the whole tree.
//
// Kinds and their Python names (used in messages): null "NoneType", bool
// "bool", integer (int64) "int", real (double) "float", text (UTF-8) "str",
// list "list", map "dict".
//
// Accessors as_*() throw core::TypeError on a value of another kind
// ("expected float, got str"); as_number() accepts an integer or a real (but
// not a bool).  get(key) throws core::KeyError for a missing key, at(i)
// core::IndexError outside a list.
//
// Equality follows Python: an integer equals a real of the same exact value
// (1 == 1.0), NaN equals nothing, maps are equal when they hold the same keys
// with equal values whatever their order (use as_map() == as_map() for an
// order-sensitive comparison); unlike Python a bool never equals a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "core/ordered_map.hpp"

namespace core {

class Value {
public:
    using List = std::vector<Value>;
    using Map = OrderedMap<std::string, Value>;

    enum class Kind { Null, Bool, Int, Real, Text, List, Map };

    // --- construction -------------------------------------------------------
    Value() noexcept = default;  // null
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : data_(b) {}
    // Any integer type but bool and the character types; an unsigned value
    // beyond the int64 range throws core::OverflowError.
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                 !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                 !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>)
    Value(T i) : data_(to_int64(i)) {}
    Value(double d) noexcept : data_(d) {}
    Value(float f) noexcept : data_(static_cast<double>(f)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(char* s) : data_(std::string(s)) {}
    Value(std::string s) noexcept : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(List l) noexcept : data_(std::move(l)) {}
    Value(Map m) noexcept : data_(std::move(m)) {}
    // No other pointer converts (it would silently become a bool).
    template <typename T>
    Value(T*) = delete;

    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    ~Value() = default;
    // Both assignments take the source in full before the old content goes, so
    // a value may be given a part of itself (rec = rec.get("inner"), also
    // with std::move) or be copied into one of its own parts.  Moving a value
    // into one of its own parts is not allowed (it would own itself).
    Value& operator=(const Value& other) {
        if (this != &other) {
            Value copy(other);
            data_ = std::move(copy.data_);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            auto taken = std::move(other.data_);
            data_ = std::move(taken);
        }
        return *this;
    }

    // --- kind ---------------------------------------------------------------
    Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
    // The Python name of the kind: "NoneType", "bool", "int", "float", "str",
    // "list", "dict".
    const char* type_name() const noexcept;

    bool is_null() const noexcept { return kind() == Kind::Null; }
    bool is_bool() const noexcept { return kind() == Kind::Bool; }
    bool is_int() const noexcept { return kind() == Kind::Int; }
    bool is_real() const noexcept { return kind() == Kind::Real; }
    // An integer or a real (a bool is not a number here).
    bool is_number() const noexcept { return is_int() || is_real(); }
    bool is_text() const noexcept { return kind() == Kind::Text; }
    bool is_list() const noexcept { return kind() == Kind::List; }
    bool is_map() const noexcept { return kind() == Kind::Map; }

    // --- access (core::TypeError on the wrong kind) --------------------------
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_real() const;
    // The value of an integer or a real as a double.
    double as_number() const;
    const std::string& as_text() const;
    std::string& as_text();
    const List& as_list() const;
    List& as_list();
    const Map& as_map() const;
    Map& as_map();

    // --- containers ---------------------------------------------------------
    // Number of elements of a list or entries of a map (TypeError otherwise).
    std::size_t size() const;

    // The element at `index` of a list; core::IndexError when out of range.
    const Value& at(std::size_t index) const;
    Value& at(std::size_t index);

    // The value of `key` in a map; core::KeyError when absent.
    const Value& get(const std::string& key) const;
    Value& get(const std::string& key);
    // A copy of the value of `key` in a map, or `fallback` when absent
    // (Python's dict.get(key, fallback)).
    Value get_or(const std::string& key, Value fallback) const;
    // The value of `key` in a map, or nullptr when absent.
    const Value* find(const std::string& key) const;
    Value* find(const std::string& key);
    bool contains(const std::string& key) const;

    // The value of `key` in a map, inserted as null at the end when absent.
    // A null value first becomes an empty map, so records can be built with
    // v["a"] = 1.
    Value& operator[](const std::string& key);
    // The element at `index` of a list, like at(): never inserts.
    Value& operator[](std::size_t index) { return at(index); }
    const Value& operator[](std::size_t index) const { return at(index); }

    // Appends to a list; a null value first becomes an empty list.
    void push_back(Value v);

    // --- comparison and text -------------------------------------------------
    friend bool operator==(const Value& a, const Value& b);

    // Python repr-like text: None, True, False, 3, 2.5, 1e-05, 'text' (with
    // Python's quote choice and escapes), [1, 2], {'a': 1}.
    std::string repr() const;
    // Like repr(), but a text is given as it is (Python's str()).
    std::string str() const;

private:
    template <typename T>
    static std::int64_t to_int64(T i) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (i > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
                throw core::OverflowError("integer too large for a 64-bit value");
            }
        }
        return static_cast<std::int64_t>(i);
    }

    [[noreturn]] void wrong_kind(const char* expected) const;

    std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> data_;
};

// Python's repr of a text: single quotes unless the text holds a single
// quote and no double quote; backslash, the chosen quote and control
// characters escaped ('\n', '\t', '\x00', ...); other characters kept.
std::string repr_text(std::string_view text);

// The truth of a free-form value: false for null, false, zero of either
// sign, an empty text and an empty list or map; true otherwise (NaN too).
bool truthy(const Value& v);

}  // namespace core
