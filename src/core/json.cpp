#include "core/json.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace core::json {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i].  Returns the code point and sets `len`
// to the bytes used; an invalid sequence (bad lead byte, missing continuation,
// overlong form, surrogate, beyond U+10FFFF) gives `valid` false and len 1.
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len, bool& valid) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    valid = true;
    len = 1;
    if (b0 < 0x80) return b0;
    std::size_t need;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        valid = false;
        return kReplacement;
    }
    if (s.size() - i <= need) {  // not enough bytes left
        valid = false;
        return kReplacement;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            valid = false;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        valid = false;
        return kReplacement;
    }
    len = need + 1;
    return cp;
}


// ---------------------------------------------------------------------------
// Reader

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Value parse_document() {
        if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") {
            fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
        }
        skip_ws();
        Value v = parse_value();
        skip_ws();
        if (pos_ != s_.size()) fail("Extra data", pos_);
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& message, std::size_t at) const {
        // Line, column and offset in characters, as a reader of the text counts.
        std::size_t line = 1;
        std::size_t column = 1;
        std::size_t chars = 0;
        for (std::size_t i = 0; i < at && i < s_.size(); ++i) {
            const auto c = static_cast<unsigned char>(s_[i]);
            if ((c & 0xC0) == 0x80) continue;  // continuation byte
            ++chars;
            if (c == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw core::ValueError(message + ": line " + num::integer(static_cast<std::int64_t>(line)) +
                               " column " + num::integer(static_cast<std::int64_t>(column)) +
                               " (char " + num::integer(static_cast<std::int64_t>(chars)) + ")");
    }

    void skip_ws() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool starts_with(std::string_view word) const { return s_.substr(pos_, word.size()) == word; }

    Value parse_value() {
        if (pos_ >= s_.size()) fail("Expecting value", pos_);
        const char c = s_[pos_];
        switch (c) {
            case '"': return Value(parse_string());
            case '{': return parse_object();
            case '[': return parse_array();
            default: break;
        }
        if (starts_with("null")) {
            pos_ += 4;
            return Value();
        }
        if (starts_with("true")) {
            pos_ += 4;
            return Value(true);
        }
        if (starts_with("false")) {
            pos_ += 5;
            return Value(false);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            if (auto number = parse_number()) return *number;
        }
        if (starts_with("NaN")) {
            pos_ += 3;
            return Value(std::numeric_limits<double>::quiet_NaN());
        }
        if (starts_with("Infinity")) {
            pos_ += 8;
            return Value(std::numeric_limits<double>::infinity());
        }
        if (starts_with("-Infinity")) {
            pos_ += 9;
            return Value(-std::numeric_limits<double>::infinity());
        }
        fail("Expecting value", pos_);
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)? ; nullopt (nothing
    // consumed) when no number starts here.
    std::optional<Value> parse_number() {
        const std::size_t start = pos_;
        std::size_t i = pos_;
        if (i < s_.size() && s_[i] == '-') ++i;
        if (i >= s_.size() || !digit(s_[i])) return std::nullopt;
        if (s_[i] == '0') {
            ++i;
        } else {
            while (i < s_.size() && digit(s_[i])) ++i;
        }
        bool real = false;
        if (i + 1 < s_.size() && s_[i] == '.' && digit(s_[i + 1])) {
            real = true;
            i += 2;
            while (i < s_.size() && digit(s_[i])) ++i;
        }
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
            if (j < s_.size() && digit(s_[j])) {
                real = true;
                while (j < s_.size() && digit(s_[j])) ++j;
                i = j;
            }
        }
        pos_ = i;
        const std::string_view text = s_.substr(start, i - start);
        if (!real) {
            if (auto n = num::parse_integer(text)) return Value(*n);
            // Beyond 64 bits: keep the magnitude as a real.
        }
        auto d = num::parse_real(text);
        if (!d) fail("Expecting value", start);  // cannot happen: grammar checked
        return Value(*d);
    }

    void enter(std::size_t at) {
        if (++depth_ > kMaxDepth) fail("Nesting too deep", at);
    }

    Value parse_array() {
        const std::size_t open = pos_;
        enter(open);
        ++pos_;  // '['
        Value::List items;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            --depth_;
            return Value(std::move(items));
        }
        while (true) {
            skip_ws();
            items.push_back(parse_value());
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                break;
            }
            if (pos_ >= s_.size() || s_[pos_] != ',') fail("Expecting ',' delimiter", pos_);
            ++pos_;
        }
        --depth_;
        return Value(std::move(items));
    }

    Value parse_object() {
        enter(pos_);
        ++pos_;  // '{'
        Value::Map members;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            --depth_;
            return Value(std::move(members));
        }
        while (true) {
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != '"') {
                fail("Expecting property name enclosed in double quotes", pos_);
            }
            std::string key = parse_string();
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != ':') fail("Expecting ':' delimiter", pos_);
            ++pos_;
            skip_ws();
            // A repeated key keeps its first position and takes the last value.
            members.insert_or_assign(std::move(key), parse_value());
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                break;
            }
            if (pos_ >= s_.size() || s_[pos_] != ',') fail("Expecting ',' delimiter", pos_);
            ++pos_;
        }
        --depth_;
        return Value(std::move(members));
    }

    // Four hex digits at s_[at]; -1 when they are not there.
    long hex4(std::size_t at) const {
        if (at + 4 > s_.size()) return -1;
        long v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = s_[at + k];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v |= c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v |= c - 'A' + 10;
            } else {
                return -1;
            }
        }
        return v;
    }

    std::string parse_string() {
        const std::size_t open = pos_;
        ++pos_;  // opening quote
        std::string out;
        while (true) {
            if (pos_ >= s_.size()) fail("Unterminated string starting at", open);
            const char c = s_[pos_];
            const auto u = static_cast<unsigned char>(c);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (u < 0x20) fail("Invalid control character at", pos_);
            if (u >= 0x80) {
                std::size_t len = 0;
                bool valid = false;
                decode_utf8(s_, pos_, len, valid);
                if (!valid) fail("Invalid UTF-8 byte at", pos_);
                out.append(s_.substr(pos_, len));
                pos_ += len;
                continue;
            }
            if (c != '\\') {
                out.push_back(c);
                ++pos_;
                continue;
            }
            const std::size_t escape_at = pos_;
            if (pos_ + 1 >= s_.size()) fail("Unterminated string starting at", open);
            const char e = s_[pos_ + 1];
            pos_ += 2;
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    const long hi = hex4(pos_);
                    if (hi < 0) fail("Invalid \\uXXXX escape", escape_at + 1);
                    pos_ += 4;
                    char32_t cp = static_cast<char32_t>(hi);
                    if (cp >= 0xD800 && cp <= 0xDBFF && starts_with("\\u")) {
                        const long lo = hex4(pos_ + 2);
                        if (lo < 0) fail("Invalid \\uXXXX escape", pos_ + 1);
                        if (lo >= 0xDC00 && lo <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(lo) - 0xDC00);
                            pos_ += 6;
                        }
                    }
                    // A surrogate without its partner cannot be held in UTF-8.
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
                    utf8::append(out, cp);
                    break;
                }
                default: fail("Invalid \\escape", escape_at);
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------
// Writer

void append_hex4(std::string& out, unsigned v) {
    static const char* const kHex = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

void write_string(std::string& out, std::string_view s, bool ensure_ascii) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            default: break;
        }
        if (u < 0x20 || (ensure_ascii && u == 0x7F)) {
            append_hex4(out, u);
            ++i;
            continue;
        }
        if (u < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t len = 0;
        bool valid = false;
        const char32_t cp = decode_utf8(s, i, len, valid);
        if (ensure_ascii) {
            if (cp >= 0x10000) {
                const char32_t v = cp - 0x10000;
                append_hex4(out, static_cast<unsigned>(0xD800 + (v >> 10)));
                append_hex4(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
            } else {
                append_hex4(out, static_cast<unsigned>(cp));
            }
        } else if (valid) {
            out.append(s.substr(i, len));
        } else {
            utf8::append(out, kReplacement);  // never write bytes that are not UTF-8
        }
        i += len;
    }
    out.push_back('"');
}

class Writer {
public:
    explicit Writer(const WriteOptions& o)
        : o_(o),
          item_sep_(o.item_separator ? *o.item_separator : (o.indent ? "," : ", ")) {}

    void write(std::string& out, const Value& v, int level) {
        switch (v.kind()) {
            case Value::Kind::Null: out += "null"; return;
            case Value::Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
            case Value::Kind::Int: out += num::integer(v.as_int()); return;
            case Value::Kind::Real: write_real(out, v.as_real()); return;
            case Value::Kind::Text: write_string(out, v.as_text(), o_.ensure_ascii); return;
            case Value::Kind::List: {
                const Value::List& list = v.as_list();
                if (list.empty()) {
                    out += "[]";
                    return;
                }
                out.push_back('[');
                bool first = true;
                for (const Value& item : list) {
                    if (!first) out += item_sep_;
                    first = false;
                    line_break(out, level + 1);
                    write(out, item, level + 1);
                }
                line_break(out, level);
                out.push_back(']');
                return;
            }
            case Value::Kind::Map: {
                const Value::Map& map = v.as_map();
                if (map.empty()) {
                    out += "{}";
                    return;
                }
                std::vector<const Value::Map::value_type*> entries;
                entries.reserve(map.size());
                for (const auto& entry : map) entries.push_back(&entry);
                if (o_.sort_keys) {
                    std::sort(entries.begin(), entries.end(),
                              [](const auto* a, const auto* b) { return a->first < b->first; });
                }
                out.push_back('{');
                bool first = true;
                for (const auto* entry : entries) {
                    if (!first) out += item_sep_;
                    first = false;
                    line_break(out, level + 1);
                    write_string(out, entry->first, o_.ensure_ascii);
                    out += o_.key_separator;
                    write(out, entry->second, level + 1);
                }
                line_break(out, level);
                out.push_back('}');
                return;
            }
        }
    }

private:
    void line_break(std::string& out, int level) const {
        if (!o_.indent) return;
        out += o_.newline;
        out.append(static_cast<std::size_t>(std::max(0, *o_.indent)) * static_cast<std::size_t>(level),
                   ' ');
    }

    void write_real(std::string& out, double d) const {
        if (!std::isfinite(d)) {
            if (!o_.allow_nan) {
                throw core::ValueError("Out of range float values are not JSON compliant");
            }
            out += std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
            return;
        }
        if (d == 0.0 && std::signbit(d)) {
            out += "-0.0";  // keeps the sign through a round trip
            return;
        }
        out += num::shortest(d);
    }

    const WriteOptions& o_;
    std::string item_sep_;
};

}  // namespace

Value parse(std::string_view text) { return Parser(text).parse_document(); }

std::string dump(const Value& value, const WriteOptions& options) {
    std::string out;
    Writer(options).write(out, value, 0);
    return out;
}

nlohmann::ordered_json to_nlohmann(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: return nullptr;
        case Value::Kind::Bool: return value.as_bool();
        case Value::Kind::Int: return value.as_int();
        case Value::Kind::Real: return value.as_real();
        case Value::Kind::Text: return value.as_text();
        case Value::Kind::List: {
            nlohmann::ordered_json arr = nlohmann::ordered_json::array();
            for (const Value& item : value.as_list()) arr.push_back(to_nlohmann(item));
            return arr;
        }
        case Value::Kind::Map: {
            nlohmann::ordered_json obj = nlohmann::ordered_json::object();
            for (const auto& [key, item] : value.as_map()) obj[key] = to_nlohmann(item);
            return obj;
        }
    }
    return nullptr;
}

Value from_nlohmann(const nlohmann::ordered_json& j) {
    using T = nlohmann::ordered_json::value_t;
    switch (j.type()) {
        case T::null: return Value();
        case T::boolean: return Value(j.get<bool>());
        case T::number_integer: return Value(j.get<std::int64_t>());
        case T::number_unsigned: {
            const auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return Value(static_cast<std::int64_t>(u));
            }
            return Value(static_cast<double>(u));
        }
        case T::number_float: return Value(j.get<double>());
        case T::string: return Value(j.get_ref<const std::string&>());
        case T::array: {
            Value::List items;
            items.reserve(j.size());
            for (const auto& item : j) items.push_back(from_nlohmann(item));
            return Value(std::move(items));
        }
        case T::object: {
            Value::Map members;
            for (auto it = j.begin(); it != j.end(); ++it) {
                members.insert_or_assign(it.key(), from_nlohmann(it.value()));
            }
            return Value(std::move(members));
        }
        case T::binary:
        case T::discarded: break;
    }
    throw core::TypeError(std::string("a JSON ") + j.type_name() + " value has no dynamic value form");
}

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t len = 1;
        bool valid = true;
        decode_utf8(bytes, i, len, valid);
        if (!valid) return false;
        i += len;
    }
    return true;
}

std::string_view drop_bom(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

WriteOptions file_form() {
    WriteOptions form;
    form.indent = 1;
    form.newline = "\r\n";
    form.ensure_ascii = true;
    form.allow_nan = true;
    return form;
}

}  // namespace core::json
