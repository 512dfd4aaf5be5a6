#include "style/controls.hpp"

#include <glib.h>

#include <vector>

namespace style::controls {
namespace {

std::vector<gunichar> decode(std::string_view text) {
    std::vector<gunichar> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            // Not UTF-8: take the byte as it is (Latin-1), never fail.
            out.push_back(static_cast<unsigned char>(*p));
            ++p;
            continue;
        }
        out.push_back(c);
        p = g_utf8_next_char(p);
    }
    return out;
}

void append(std::string& out, gunichar c) {
    char buf[8];
    const int n = g_unichar_to_utf8(c, buf);
    out.append(buf, static_cast<std::size_t>(n));
}

bool is_cased(gunichar c) { return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c); }

bool is_digit_char(gunichar c) {
    if (g_unichar_isdigit(c)) return true;
    // Digits that are not decimal digits: superscripts, subscripts, circled.
    if (c == 0x00B2 || c == 0x00B3 || c == 0x00B9) return true;
    if (c == 0x2070 || (c >= 0x2074 && c <= 0x2079)) return true;
    if (c >= 0x2080 && c <= 0x2089) return true;
    if ((c >= 0x2460 && c <= 0x2468) || (c >= 0x2474 && c <= 0x247C) || (c >= 0x2488 && c <= 0x2490)) return true;
    if (c == 0x24EA || (c >= 0x24F5 && c <= 0x24FD) || c == 0x24FF) return true;
    if ((c >= 0x2776 && c <= 0x277E) || (c >= 0x2780 && c <= 0x2788) || (c >= 0x278A && c <= 0x2792)) return true;
    return false;
}

bool upper_chars(const std::vector<gunichar>& cs) {
    bool any = false;
    for (gunichar c : cs) {
        if (!is_cased(c)) continue;
        if (!g_unichar_isupper(c)) return false;
        any = true;
    }
    return any;
}

std::string lower(const std::vector<gunichar>& cs) {
    std::string out;
    for (gunichar c : cs) append(out, g_unichar_tolower(c));
    return out;
}

std::string encode(const std::vector<gunichar>& cs) {
    std::string out;
    for (gunichar c : cs) append(out, c);
    return out;
}

}  // namespace

namespace detail {

bool is_upper_piece(std::string_view piece) { return upper_chars(decode(piece)); }

bool has_digit(std::string_view piece) {
    for (gunichar c : decode(piece)) {
        if (is_digit_char(c)) return true;
    }
    return false;
}

}  // namespace detail

namespace {

// The program's own name is a proper noun: kept as written, also with
// punctuation after it ("Quorvane's", "Quorvane…").
bool is_program_name(std::string_view word) {
    constexpr std::string_view NAME = "Quorvane";
    if (!word.starts_with(NAME)) return false;
    const std::string_view rest = word.substr(NAME.size());
    return rest.empty() || !((rest.front() >= 'a' && rest.front() <= 'z') || (rest.front() >= 'A' && rest.front() <= 'Z'));
}

}  // namespace

std::string sentence(std::string_view text) {
    std::vector<gunichar> all = decode(text);

    // Words are runs of non-space characters; spaces stay as they are.
    std::vector<std::vector<gunichar>> pieces;
    std::vector<bool> is_space;
    for (gunichar c : all) {
        const bool sp = g_unichar_isspace(c);
        if (pieces.empty() || is_space.back() != sp) {
            pieces.emplace_back();
            is_space.push_back(sp);
        }
        pieces.back().push_back(c);
    }
    std::size_t words = 0;
    for (bool sp : is_space) words += sp ? 0 : 1;

    // A whole heading in capitals reads as ordinary words.
    if (words > 1 && upper_chars(all)) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            for (gunichar& c : pieces[i]) c = g_unichar_tolower(c);
        }
    }

    std::string out;
    bool first = true;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<gunichar>& w = pieces[i];
        if (is_space[i]) {
            out += encode(w);
            continue;
        }
        const bool acronym = w.size() > 1 && upper_chars(w);
        if (first) {
            first = false;
            if (acronym) {
                out += encode(w);
            } else {
                append(out, g_unichar_toupper(w.front()));
                out += encode(std::vector<gunichar>(w.begin() + 1, w.end()));
            }
            continue;
        }
        bool digit = false;
        for (gunichar c : w) digit = digit || is_digit_char(c);
        out += (acronym || digit || is_program_name(encode(w))) ? encode(w) : lower(w);
    }
    return out;
}

}  // namespace style::controls
