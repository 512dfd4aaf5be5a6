// The control standard's colours and fonts, and sentence case for labels.
// Tk-free: the widget builders are in style/controls_tk.hpp.
//
// Every label, caption and heading is shown in sentence case:
//
//     style::controls::sentence("Live Load Patterns")  // "Live load patterns"
//     style::controls::sentence("NSCP 2015 Tools")     // "NSCP 2015 tools"
//
// Acronyms (two or more capitals) and words with a digit (also superscript
// digits, "m²") keep their form; a whole heading in capitals is lowered
// first.
#pragma once

#include <string>
#include <string_view>

namespace style::controls {

// Text of secondary buttons (the ribbon kit has its own INK).
inline constexpr std::string_view INK = "#1e293b";
inline constexpr std::string_view MUTED = "#475569";
inline constexpr std::string_view PRIMARY = "#1d4ed8";
inline constexpr std::string_view PRIMARY_HOVER = "#1e40af";
inline constexpr std::string_view PRIMARY_EDGE = "#1e3a8a";
inline constexpr std::string_view SECONDARY_BG = "#e8edf3";
inline constexpr std::string_view SECONDARY_HOVER = "#dbe3ec";
inline constexpr std::string_view SECONDARY_EDGE = "#94a3b8";
// Frame of the input box; applied by the theme set-up.
inline constexpr std::string_view FIELD_EDGE = "#64748b";
inline constexpr std::string_view DANGER = "#b91c1c";
// Disabled text of every button kind.
inline constexpr std::string_view DISABLED_TEXT = "#94a3b8";

// A font as (family, size in points, bold).
struct FontSpec {
    std::string_view family;
    int size = 10;
    bool bold = false;
};
inline constexpr FontSpec FONT{"Segoe UI", 10, false};
inline constexpr FontSpec FONT_BOLD{"Segoe UI", 10, true};

// Sentence case of `text` (UTF-8), by Unicode letter cases.
std::string sentence(std::string_view text);

namespace detail {
// The character classes sentence() uses, for one UTF-8 piece.
bool is_upper_piece(std::string_view piece);  // >= 1 cased letter, all capitals
bool has_digit(std::string_view piece);       // decimal, superscript, subscript or circled digit
}  // namespace detail

}  // namespace style::controls
