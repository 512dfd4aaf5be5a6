// The values of the window chrome's theme: the chrome palette, the cursor and
// theme choice, the base fonts and the control standard of the themed
// widgets, as data.  Tk-free: the Tk layer walks these tables in order and
// hands each entry to `option add`, `ttk::style configure` and
// `ttk::style map`.
//
// Option values are written as Tcl words ready for ttk: a font is
// "{Segoe UI} 9 bold", a padding "6 3".  State maps keep their pairs in the
// order of precedence (the first matching state wins).
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace style::theme {

// One entry of the chrome palette.
struct PaletteEntry {
    std::string_view key;
    std::string_view value;
};

// The chrome palette, keys in this order.  Returned by value: every caller
// gets its own copy.
using ChromePalette = std::array<PaletteEntry, 3>;
inline constexpr std::string_view MAROON_BG = "#27343b";    // dark chrome (top bar, stage strip)
inline constexpr std::string_view MAROON_BG_2 = "#3c4d56";  // hover on the dark chrome
inline constexpr std::string_view FG_LIGHT = "#ffffff";     // text on the dark chrome
ChromePalette chrome_palette();

// Cursor put into the option database, for these patterns in this order.
inline constexpr std::string_view DEFAULT_CURSOR = "hand2";
inline constexpr std::array<std::string_view, 6> CURSOR_PATTERNS{
    "*Cursor", "*Menu*Cursor", "*Menubutton*Cursor", "*TMenubutton*Cursor", "*TCombobox*Cursor", "*Listbox*Cursor"};

// Themed-widget theme selected before any style is configured.
inline constexpr std::string_view THEME_NAME = "clam";

inline constexpr std::string_view FONT_FAMILY = "Segoe UI";
// Base fonts set right after the theme (the screen profile resets them later).
inline constexpr std::string_view ROOT_FONT = "{Segoe UI} 10";
inline constexpr std::string_view LABELFRAME_FONT = "{Segoe UI} 9 bold";

// A font as a Tcl word: "{Segoe UI} 9" or "{Segoe UI} 9 bold".
std::string font_word(int size, bool bold = false);

struct StyleOption {
    std::string_view name;   // option without the dash: "background"
    std::string_view value;  // Tcl word
};
struct StateValue {
    std::string_view state;
    std::string_view value;
};
struct StyleMap {
    std::string_view option;
    std::vector<StateValue> pairs;  // order of precedence
};
struct StyleSpec {
    std::string_view style;  // "TButton", "Primary.TButton", ...
    std::vector<StyleOption> options;
    std::vector<StyleMap> maps;
};

// The control standard, styles in the order they are configured.
const std::vector<StyleSpec>& control_standard();

// The entry for one style, or nullptr.
const StyleSpec* find_style(std::string_view style);

}  // namespace style::theme
