// Locale-free text helpers.
#pragma once

#include <string>
#include <string_view>

namespace core::text {

// ASCII letters to lower case; other bytes (UTF-8 included) unchanged,
// whatever the locale.
inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

// ASCII letters to upper case; other bytes unchanged, whatever the locale.
inline std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return out;
}

// "truss_frame" → "Truss_Frame": the first letter of every run of ASCII
// letters upper case, the rest of the run lower case; other bytes unchanged.
inline std::string title_case(std::string_view text) {
    std::string out(text);
    bool in_word = false;
    for (char& c : out) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
            const bool is_upper = c <= 'Z';
            if (in_word && is_upper) c = static_cast<char>(c + ('a' - 'A'));
            if (!in_word && !is_upper) c = static_cast<char>(c - ('a' - 'A'));
        }
        in_word = letter;
    }
    return out;
}

}  // namespace core::text
