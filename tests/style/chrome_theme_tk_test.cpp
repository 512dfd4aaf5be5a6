#include "style/chrome_theme_tk.hpp"

#include "platform/tk/fonts.hpp"
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tk = platform::tk;
namespace theme = style::theme;

namespace {

class ChromeThemeTest : public ::testing::Test {
public:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->call({"wm", "geometry", ".", "640x420+0+0"});
        // The main window's tool button styles, made before the chrome.
        interp->call({"ttk::style", "configure", "Tool.TButton"});
        interp->call({"ttk::style", "configure", "ToolActive.TButton", "-background", "#b23b3b"});
        interp->update();
    }
    void TearDown() override { interp.reset(); }

    std::string lookup(const char* style, const char* option, const char* state = nullptr) {
        if (state == nullptr) return interp->call({"ttk::style", "lookup", style, option}).str();
        return interp->call({"ttk::style", "lookup", style, option, state}).str();
    }
    std::string theme_in_use() { return interp->call({"ttk::style", "theme", "use"}).str(); }
    std::vector<std::string> map_of(const char* style, const char* option) {
        std::vector<std::string> flat;
        for (const tk::Obj& item : interp->call({"ttk::style", "map", style, option}).as_list()) flat.push_back(item.str());
        return flat;
    }

    std::unique_ptr<tk::Interp> interp;
};

struct Lookup {
    const char* style;
    const char* option;
    const char* state;  // nullptr: the normal state
    const char* expected;
};

// Values as the themed widgets see them, state maps resolved by Tk.
const Lookup LOOKUPS[] = {
    {"TButton", "-background", nullptr, "#e8edf3"},
    {"TButton", "-bordercolor", nullptr, "#94a3b8"},
    {"TButton", "-padding", nullptr, "6 3"},
    {"TButton", "-background", "active", "#dbe3ec"},
    {"TButton", "-background", "pressed", "#cbd5e1"},
    // "disabled" comes first in the map, so it beats "pressed".
    {"TButton", "-background", "disabled pressed", "#f1f5f9"},
    {"TButton", "-relief", "pressed", "sunken"},
    {"Primary.TButton", "-background", nullptr, "#1d4ed8"},
    {"Primary.TButton", "-background", "disabled pressed", "#93c5fd"},
    {"Primary.TButton", "-foreground", "disabled", "#eff6ff"},
    // Inherited from TButton.
    {"Primary.TButton", "-relief", "pressed", "sunken"},
    {"TEntry", "-bordercolor", nullptr, "#64748b"},
    {"TEntry", "-lightcolor", nullptr, "#ffffff"},
    {"TEntry", "-darkcolor", nullptr, "#ffffff"},
    {"TEntry", "-bordercolor", "focus", "#1d4ed8"},
    {"TEntry", "-lightcolor", "focus", "#1d4ed8"},
    // "readonly" comes before "disabled": the field stays white.
    {"TCombobox", "-fieldbackground", "readonly disabled", "#ffffff"},
    {"TCombobox", "-foreground", "readonly disabled", "#64748b"},
    {"TSpinbox", "-fieldbackground", "disabled", "#f1f5f9"},
    {"Treeview.Heading", "-background", "active", "#e2e8f0"},
    {"Treeview", "-rowheight", nullptr, "24"},
    {"Treeview", "-background", "selected", "#bfdbfe"},
    {"TNotebook", "-borderwidth", nullptr, "0"},
    {"TNotebook.Tab", "-background", nullptr, "#d5dde3"},
    {"TNotebook.Tab", "-background", "selected", "#ffffff"},
    {"TNotebook.Tab", "-background", "active", "#e9eef2"},
    {"TNotebook.Tab", "-foreground", "selected", "#1e3a5f"},
    {"TCheckbutton", "-foreground", nullptr, "#1e293b"},
    {"TRadiobutton", "-foreground", nullptr, "#1e293b"},
    // Made before the theme and carried across it; Tool.TButton inherits
    // the standard's button face.
    {"ToolActive.TButton", "-background", nullptr, "#b23b3b"},
    {"Tool.TButton", "-background", nullptr, "#e8edf3"},
};

void expect_standard(ChromeThemeTest& t, const std::string& when) {
    for (const Lookup& c : LOOKUPS) {
        EXPECT_EQ(t.lookup(c.style, c.option, c.state), c.expected)
            << when << ": " << c.style << " " << c.option << " {" << (c.state ? c.state : "") << "}";
    }
}

tk::Obj font(int size, bool bold) {
    const std::string family = tk::font_family("Segoe UI");
    return bold ? tk::Obj::list({family, size, "bold"}) : tk::Obj::list({family, size});
}

}  // namespace

// The theme, palette, fonts and every looked-up value; a second call
// changes nothing (maps are replaced, not appended to).
TEST_F(ChromeThemeTest, AppliesThemeAndStandard) {
    ASSERT_NE(theme_in_use(), "clam");
    const theme::ChromePalette colors = theme::apply_theme(*interp);
    EXPECT_EQ(theme_in_use(), "clam");
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[0].key, "MAROON_BG");
    EXPECT_EQ(colors[0].value, "#27343b");
    EXPECT_EQ(colors[1].key, "MAROON_BG_2");
    EXPECT_EQ(colors[2].value, "#ffffff");

    for (int round = 1; round <= 2; ++round) {
        const std::string when = "after call " + std::to_string(round);
        expect_standard(*this, when);
        EXPECT_EQ(map_of("TButton", "-background"),
                  (std::vector<std::string>{"disabled", "#f1f5f9", "pressed", "#cbd5e1", "active", "#dbe3ec"}))
            << when;
        EXPECT_EQ(map_of("TCombobox", "-fieldbackground"),
                  (std::vector<std::string>{"readonly", "#ffffff", "disabled", "#f1f5f9"}))
            << when;
        EXPECT_EQ(lookup(".", "-font"), font(10, false).str()) << when;
        EXPECT_EQ(lookup("TLabelframe.Label", "-font"), font(9, true).str()) << when;
        EXPECT_EQ(lookup("Primary.TButton", "-font"), font(10, true).str()) << when;
        EXPECT_EQ(lookup("TNotebook.Tab", "-font"), font(9, false).str()) << when;
        EXPECT_EQ(lookup("TNotebook.Tab", "-font", "selected"), font(9, true).str()) << when;
        if (round == 1) theme::apply_theme(*interp);
    }
}

// Without carrying them, the switch to "clam" loses the styles made before
// it: the active tool button would fall back to the plain button face.
TEST_F(ChromeThemeTest, ThemeSwitchDropsStylesNotCarried) {
    theme::apply_theme(*interp, {});
    EXPECT_EQ(theme_in_use(), "clam");
    EXPECT_NE(lookup("ToolActive.TButton", "-background"), "#b23b3b");
}

// The pointing hand reaches widgets made after the theme, not those made
// before; a widget's own cursor wins.
TEST_F(ChromeThemeTest, CursorDefaults) {
    interp->call({"canvas", ".before"});
    interp->call({"ttk::entry", ".entry_before"});
    theme::apply_theme(*interp);
    interp->call({"canvas", ".after"});
    interp->call({"text", ".text"});
    interp->call({"listbox", ".list"});
    interp->call({"ttk::entry", ".entry"});
    interp->call({"ttk::combobox", ".combo"});
    interp->call({"menubutton", ".mb"});
    interp->call({"canvas", ".own", "-cursor", "crosshair"});
    for (const char* w : {".after", ".text", ".list", ".entry", ".combo", ".mb"})
        EXPECT_EQ(interp->call({w, "cget", "-cursor"}).str(), "hand2") << w;
    EXPECT_EQ(interp->call({".before", "cget", "-cursor"}).str(), "");
    EXPECT_EQ(interp->call({".entry_before", "cget", "-cursor"}).str(), "xterm");
    EXPECT_EQ(interp->call({".own", "cget", "-cursor"}).str(), "crosshair");
}

// Not a check of values: themed widgets in their states, for a person to
// look at ($QUORVANE_SHOT_DIR).
TEST_F(ChromeThemeTest, Screenshot) {
    theme::apply_theme(*interp);
    interp->call({"wm", "geometry", ".", "900x460+0+0"});
    const tk::Widget f(".f");
    interp->call({"ttk::frame", f, "-padding", 10});
    interp->call({"pack", f, "-fill", "both", "-expand", 1});
    auto grid = [&](const char* path, int row, int col) {
        interp->call({"grid", path, "-row", row, "-column", col, "-padx", 6, "-pady", 6, "-sticky", "w"});
    };
    interp->call({"ttk::button", ".f.b", "-text", "Secondary"});
    interp->call({"ttk::button", ".f.bd", "-text", "Disabled", "-state", "disabled"});
    interp->call({"ttk::button", ".f.p", "-text", "Primary", "-style", "Primary.TButton"});
    interp->call({"ttk::button", ".f.pd", "-text", "Primary off", "-style", "Primary.TButton", "-state", "disabled"});
    interp->call({"ttk::button", ".f.t", "-text", "Tool", "-style", "Tool.TButton"});
    interp->call({"ttk::button", ".f.ta", "-text", "Tool active", "-style", "ToolActive.TButton"});
    interp->call({"ttk::entry", ".f.e"});
    interp->call({".f.e", "insert", 0, "12.5"});
    interp->call({"ttk::combobox", ".f.c", "-values", tk::Obj::list({"kN", "N"}), "-state", "readonly"});
    interp->call({".f.c", "current", 0});
    interp->call({"ttk::spinbox", ".f.s", "-from", 0, "-to", 9, "-state", "disabled"});
    interp->call({"ttk::checkbutton", ".f.k", "-text", "Show loads"});
    interp->call({"ttk::radiobutton", ".f.r", "-text", "Metric", "-value", 1});
    grid(".f.b", 0, 0);
    grid(".f.bd", 0, 1);
    grid(".f.p", 0, 2);
    grid(".f.pd", 0, 3);
    grid(".f.t", 1, 0);
    grid(".f.ta", 1, 1);
    grid(".f.e", 2, 0);
    grid(".f.c", 2, 1);
    grid(".f.s", 2, 2);
    grid(".f.k", 3, 0);
    grid(".f.r", 3, 1);
    interp->call({"ttk::notebook", ".f.n"});
    for (const char* name : {"Geometry", "Loads", "Specs"}) {
        const std::string page = std::string(".f.n.") + (name[0] == 'G' ? "g" : name[0] == 'L' ? "l" : "s");
        interp->call({"ttk::frame", page, "-height", 30, "-width", 300});
        interp->call({".f.n", "add", page, "-text", name});
    }
    interp->call({"grid", ".f.n", "-row", 4, "-column", 0, "-columnspan", 4, "-sticky", "we", "-pady", 6});
    interp->call({"ttk::treeview", ".f.tv", "-columns", tk::Obj::list({"a"}), "-height", 3});
    interp->call({".f.tv", "heading", "#0", "-text", "Member"});
    interp->call({".f.tv", "heading", "a", "-text", "Length"});
    const std::string row = interp->call({".f.tv", "insert", "", "end", "-text", "M1", "-values", tk::Obj::list({"6 m"})}).str();
    interp->call({".f.tv", "insert", "", "end", "-text", "M2", "-values", tk::Obj::list({"4 m"})});
    interp->call({".f.tv", "selection", "set", row});
    interp->call({"grid", ".f.tv", "-row", 5, "-column", 0, "-columnspan", 4, "-sticky", "we"});
    interp->update();
    EXPECT_EQ(interp->call({".f.ta", "cget", "-style"}).str(), "ToolActive.TButton");
    test_support::screenshot(*interp, "chrome_theme", 300);
}
