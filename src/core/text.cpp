#include "core/text.hpp"
#include "core/utf8.hpp"

#include <cstdint>

namespace core::text {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The code point at `pos` and its length in bytes; an invalid byte is
// U+FFFD of length 1.
struct Decoded {
    char32_t cp;
    std::size_t len;
};

Decoded decode(std::string_view s, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) return {lead, 1};
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1, cp = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2, cp = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        extra = 3, cp = lead & 0x07u, least = 0x10000;
    } else {
        return {REPLACEMENT, 1};
    }
    if (pos + extra >= s.size()) return {REPLACEMENT, 1};
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[pos + k]);
        if ((c & 0xC0u) != 0x80u) return {REPLACEMENT, 1};
        cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {REPLACEMENT, 1};
    return {cp, extra + 1};
}


bool xml_forbidden(char32_t c) {
    return (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || c == 0xFFFE || c == 0xFFFF;
}

bool noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFEu) == 0xFFFEu; }

// `text` decoded, with the code points `drop` answers true for left out.
template <class Drop>
std::string filtered(std::string_view text, Drop drop) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode(text, pos);
        if (!drop(d.cp)) {
            if (d.cp == REPLACEMENT && d.len == 1) utf8::append(out, d.cp);
            else out.append(text.substr(pos, d.len));
        }
        pos += d.len;
    }
    return out;
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string valid_utf8(std::string_view text) {
    return filtered(text, [](char32_t) { return false; });
}

std::string xml_text(std::string_view text) { return filtered(text, xml_forbidden); }

std::string ooxml_text(std::string_view text) {
    const std::string clean = xml_text(text);
    std::string out;
    out.reserve(clean.size());
    for (std::size_t k = 0; k < clean.size(); ++k) {
        const char c = clean[k];
        if (c == '\r') {
            out += "_x000D_";
            continue;
        }
        // "_xHHHH" before "_" or before a carriage return, whose escape
        // starts with one.
        if (c == '_' && k + 6 < clean.size() && clean[k + 1] == 'x' && hex_digit(clean[k + 2]) &&
            hex_digit(clean[k + 3]) && hex_digit(clean[k + 4]) && hex_digit(clean[k + 5]) &&
            (clean[k + 6] == '_' || clean[k + 6] == '\r'))
            out += "_x005F";
        out += c;
    }
    return out;
}

std::string interchange_text(std::string_view text) {
    return filtered(text, [](char32_t c) { return xml_forbidden(c) || noncharacter(c); });
}

}  // namespace core::text
