#include "style/chrome_theme.hpp"

#include <string>

#include "style/controls.hpp"

namespace style::theme {

namespace c = style::controls;

ChromePalette chrome_palette() {
    return {{{"MAROON_BG", MAROON_BG}, {"MAROON_BG_2", MAROON_BG_2}, {"FG_LIGHT", FG_LIGHT}}};
}

std::string font_word(int size, bool bold) {
    std::string out = "{" + std::string(FONT_FAMILY) + "} " + std::to_string(size);
    if (bold) out += " bold";
    return out;
}

namespace {

StyleSpec typing_box(std::string_view name) {
    return {name,
            {{"fieldbackground", "#ffffff"},
             {"background", "#ffffff"},
             {"foreground", c::INK},
             {"bordercolor", c::FIELD_EDGE},
             {"lightcolor", "#ffffff"},
             {"darkcolor", "#ffffff"},
             {"insertcolor", c::INK},
             {"padding", "6 3"},
             {"arrowcolor", c::INK}},
            {{"bordercolor", {{"focus", c::PRIMARY}}},
             {"lightcolor", {{"focus", c::PRIMARY}}},
             {"fieldbackground", {{"readonly", "#ffffff"}, {"disabled", "#f1f5f9"}}},
             {"foreground", {{"disabled", "#64748b"}}}}};
}

std::vector<StyleSpec> build_standard() {
    std::vector<StyleSpec> s;
    s.push_back({"TButton",
                 {{"background", c::SECONDARY_BG},
                  {"foreground", c::INK},
                  {"bordercolor", c::SECONDARY_EDGE},
                  {"lightcolor", c::SECONDARY_BG},
                  {"darkcolor", c::SECONDARY_EDGE},
                  {"relief", "raised"},
                  {"borderwidth", "1"},
                  {"padding", "6 3"},
                  {"focuscolor", c::SECONDARY_BG}},
                 {{"background", {{"disabled", "#f1f5f9"}, {"pressed", "#cbd5e1"}, {"active", c::SECONDARY_HOVER}}},
                  {"foreground", {{"disabled", "#94a3b8"}}},
                  {"bordercolor", {{"focus", c::PRIMARY}}},
                  {"relief", {{"pressed", "sunken"}}}}});
    s.push_back({"Primary.TButton",
                 {{"background", c::PRIMARY},
                  {"foreground", "#ffffff"},
                  {"bordercolor", c::PRIMARY_EDGE},
                  {"lightcolor", c::PRIMARY},
                  {"darkcolor", c::PRIMARY_EDGE},
                  {"font", "{Segoe UI} 10 bold"},
                  {"padding", "12 5"},
                  {"focuscolor", c::PRIMARY}},
                 {{"background", {{"disabled", "#93c5fd"}, {"pressed", c::PRIMARY_EDGE}, {"active", c::PRIMARY_HOVER}}},
                  {"foreground", {{"disabled", "#eff6ff"}}}}});
    for (std::string_view name : {"TEntry", "TCombobox", "TSpinbox"}) s.push_back(typing_box(name));
    s.push_back({"Treeview.Heading",
                 {{"background", "#e2e8f0"},
                  {"foreground", c::INK},
                  {"font", "{Segoe UI} 9 bold"},
                  {"relief", "flat"},
                  {"bordercolor", "#cbd5e1"}},
                 {{"background", {{"active", "#e2e8f0"}}}}});
    s.push_back({"Treeview",
                 {{"background", "#ffffff"},
                  {"fieldbackground", "#ffffff"},
                  {"foreground", c::INK},
                  {"bordercolor", "#cbd5e1"},
                  {"rowheight", "24"}},
                 {{"background", {{"selected", "#bfdbfe"}}}, {"foreground", {{"selected", c::INK}}}}});
    s.push_back({"TNotebook", {{"background", "#e2e8f0"}, {"borderwidth", "0"}}, {}});
    s.push_back({"TNotebook.Tab",
                 {{"padding", "12 5"},
                  {"background", "#d5dde3"},
                  {"foreground", "#334155"},
                  {"bordercolor", "#c3ccd3"},
                  {"lightcolor", "#d5dde3"},
                  {"darkcolor", "#c3ccd3"},
                  {"font", "{Segoe UI} 9"}},
                 {{"background", {{"selected", "#ffffff"}, {"active", "#e9eef2"}}},
                  {"foreground", {{"selected", "#1e3a5f"}}},
                  {"lightcolor", {{"selected", "#1e3a5f"}}},
                  {"font", {{"selected", "{Segoe UI} 9 bold"}}}}});
    s.push_back({"TCheckbutton", {{"foreground", c::INK}}, {}});
    s.push_back({"TRadiobutton", {{"foreground", c::INK}}, {}});
    return s;
}

}  // namespace

const std::vector<StyleSpec>& control_standard() {
    static const std::vector<StyleSpec> standard = build_standard();
    return standard;
}

const StyleSpec* find_style(std::string_view style) {
    for (const StyleSpec& s : control_standard())
        if (s.style == style) return &s;
    return nullptr;
}

}  // namespace style::theme
