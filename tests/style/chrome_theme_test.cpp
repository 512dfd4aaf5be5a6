// The theme's values: palette, cursors and the control standard's state maps.
#include "style/chrome_theme.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace {

using namespace style::theme;

std::string_view option(std::string_view style, std::string_view name) {
    const StyleSpec* s = find_style(style);
    if (!s) return "<no style>";
    for (const auto& o : s->options)
        if (o.name == name) return o.value;
    return "<unset>";
}

// What ttk shows for a widget in the given states: the first pair of the map
// whose state the widget is in, else the configured value.
std::string_view shown(std::string_view style, std::string_view name, std::initializer_list<std::string_view> states) {
    const StyleSpec* s = find_style(style);
    if (!s) return "<no style>";
    for (const auto& m : s->maps) {
        if (m.option != name) continue;
        for (const auto& pair : m.pairs)
            for (std::string_view st : states)
                if (pair.state == st) return pair.value;
    }
    return option(style, name);
}

TEST(ChromeTheme, PaletteIsFreshAndOrdered) {
    ChromePalette a = chrome_palette();
    ASSERT_EQ(a[0].key, "MAROON_BG");
    EXPECT_EQ(a[0].value, "#27343b");
    EXPECT_EQ(a[1].key, "MAROON_BG_2");
    EXPECT_EQ(a[1].value, "#3c4d56");
    EXPECT_EQ(a[2].key, "FG_LIGHT");
    EXPECT_EQ(a[2].value, "#ffffff");
    a[0].value = "#000000";
    EXPECT_EQ(chrome_palette()[0].value, "#27343b");
}

TEST(ChromeTheme, CursorsThemeAndFonts) {
    EXPECT_EQ(DEFAULT_CURSOR, "hand2");
    EXPECT_EQ(CURSOR_PATTERNS.front(), "*Cursor");
    EXPECT_EQ(CURSOR_PATTERNS.back(), "*Listbox*Cursor");
    EXPECT_EQ(THEME_NAME, "clam");
    EXPECT_EQ(font_word(10), ROOT_FONT);
    EXPECT_EQ(font_word(9, true), LABELFRAME_FONT);
}

TEST(ChromeTheme, StylesInConfigurationOrder) {
    std::string order;
    for (const auto& s : control_standard()) order += std::string(s.style) + " ";
    EXPECT_EQ(order,
              "TButton Primary.TButton TEntry TCombobox TSpinbox Treeview.Heading Treeview TNotebook "
              "TNotebook.Tab TCheckbutton TRadiobutton ");
    EXPECT_EQ(find_style("TLabel"), nullptr);
}

TEST(ChromeTheme, StateMapPrecedence) {
    // Disabled is listed before pressed.
    EXPECT_EQ(shown("TButton", "background", {"pressed", "disabled"}), "#f1f5f9");
    EXPECT_EQ(shown("Primary.TButton", "background", {"pressed", "disabled"}), "#93c5fd");
    EXPECT_EQ(shown("TButton", "background", {"pressed", "active"}), "#cbd5e1");
    EXPECT_EQ(shown("TButton", "background", {}), "#e8edf3");
    EXPECT_EQ(shown("TButton", "relief", {"pressed"}), "sunken");
    // Read-only precedes disabled for the field; the text still greys.
    EXPECT_EQ(shown("TCombobox", "fieldbackground", {"disabled", "readonly"}), "#ffffff");
    EXPECT_EQ(shown("TCombobox", "foreground", {"disabled", "readonly"}), "#64748b");
    // A focused entry draws border and light edge in the primary blue.
    EXPECT_EQ(shown("TEntry", "bordercolor", {"focus"}), "#1d4ed8");
    EXPECT_EQ(shown("TEntry", "lightcolor", {"focus"}), "#1d4ed8");
    EXPECT_EQ(shown("TEntry", "bordercolor", {}), "#64748b");
    EXPECT_EQ(shown("TSpinbox", "darkcolor", {"focus"}), "#ffffff");
    // Notebook tabs.
    EXPECT_EQ(shown("TNotebook.Tab", "background", {"selected", "active"}), "#ffffff");
    EXPECT_EQ(shown("TNotebook.Tab", "background", {"active"}), "#e9eef2");
    EXPECT_EQ(shown("TNotebook.Tab", "foreground", {"selected"}), "#1e3a5f");
    EXPECT_EQ(shown("TNotebook.Tab", "font", {"selected"}), "{Segoe UI} 9 bold");
    EXPECT_EQ(shown("TNotebook.Tab", "font", {}), "{Segoe UI} 9");
    // A heading keeps its colour under the mouse.
    EXPECT_EQ(shown("Treeview.Heading", "background", {"active"}), "#e2e8f0");
    EXPECT_EQ(shown("Treeview", "background", {"selected"}), "#bfdbfe");
    EXPECT_EQ(option("Treeview", "rowheight"), "24");
    EXPECT_EQ(option("Primary.TButton", "padding"), "12 5");
    EXPECT_EQ(option("Primary.TButton", "relief"), "<unset>");  // inherited from TButton
}

}  // namespace
