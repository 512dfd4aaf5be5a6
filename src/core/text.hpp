// Locale-free text helpers.
#pragma once

#include <string>
#include <string_view>

namespace core::text {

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
