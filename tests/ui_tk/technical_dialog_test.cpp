#include "ui_tk/technical_dialog.hpp"

#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tk = platform::tk;
using test_support::pump_until;
using ui_tk::TechnicalDialog;

namespace {

// The application object of the tests: the root window, shown.
class Host : public ui_tk::DialogHost {
public:
    explicit Host(tk::Interp& interp) : interp_(interp) {}
    tk::Interp& interp() override { return interp_; }
    tk::Widget root_window() const override { return interp_.root(); }
    void center_dialog(const tk::Widget& window) override { ui_tk::centre_over(interp_, window, interp_.root()); }

private:
    tk::Interp& interp_;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->call({"wm", "geometry", ".", "900x600+40+40"});
        interp->update();
        host = std::make_unique<Host>(*interp);
    }
    void TearDown() override {
        host.reset();
        interp.reset();
    }
    std::string cget(const tk::Widget& w, const char* option) { return interp->call({w, "cget", option}).str(); }
    std::string grid_info(const tk::Widget& w, const char* key) {
        const auto info = interp->call({"grid", "info", w}).as_strings();
        for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
            if (info[i] == key) return info[i + 1];
        }
        return "";
    }
    void key(const tk::Widget& focus, const char* sequence) {
        interp->call({"focus", "-force", focus});
        interp->update();
        interp->call({"event", "generate", focus, sequence});
        interp->update();
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<Host> host;
};

}  // namespace

// Header: the title bar keeps the text, the header shows it in sentence
// case; the accent strip; no subtitle line when empty; no footer before
// actions.
TEST_F(DialogTest, HeaderAndFooterStartState) {
    TechnicalDialog& d = TechnicalDialog::open(*host, "Live Load Patterns");
    const tk::Widget w = d.window();
    EXPECT_EQ(interp->call({"wm", "title", w}).str(), "Live Load Patterns");
    EXPECT_EQ(cget(w.child("header").child("heading").child("title"), "-text"), "Live load patterns");
    EXPECT_FALSE(interp->exists(w.child("header").child("heading").child("subtitle")));
    EXPECT_EQ(cget(w.child("header").child("accent"), "-background"), std::string(ui_tk::HEADER_LINE));
    EXPECT_EQ(interp->call({"winfo", "manager", d.footer()}).str(), "");
    EXPECT_EQ(host->dialogs().find(w.path()), &d);
}

// Row counters: pane rows fill downward on their own, a full-width row goes
// below the taller pane and the next pane rows start below it.
TEST_F(DialogTest, TwoPanesAndFullWidthRows) {
    TechnicalDialog& d = TechnicalDialog::open(*host, "Materials");
    d.text("Intro line");  // row 0
    d.two_panes();
    auto& a = d.var("1");
    d.field("Left one", a, {.pane = 0});
    d.field("Left two", a, {.pane = 0});
    d.field("Left three", a, {.pane = 0});
    d.field("Right one", a, {.pane = 1});
    EXPECT_EQ(d.row(), 4);
    const tk::Widget box = d.checkbox("Show", d.var("0"));
    EXPECT_EQ(grid_info(box, "-row"), "4");
    EXPECT_EQ(grid_info(box, "-columnspan"), "7");
    EXPECT_EQ(grid_info(box, "-sticky"), "w");
    const tk::Widget right = d.field("Right after", a, {.pane = 1});
    EXPECT_EQ(grid_info(right, "-row"), "5");
    EXPECT_EQ(grid_info(right, "-column"), "5");
    // A caption in row 0 has no space above it; later ones 10 px.
    TechnicalDialog& e = TechnicalDialog::open(*host, "Other");
    EXPECT_EQ(grid_info(e.section("First"), "-pady"), "0 2");
    EXPECT_EQ(grid_info(e.section("Second", 1), "-pady"), "10 2");
    EXPECT_EQ(grid_info(e.section("Second", 1), "-column"), "0");  // single layout ignores the pane
}

// A field with a unit: three widgets hidden and shown together, in place;
// a colour field's swatch follows every write.
TEST_F(DialogTest, FieldRowsAndSwatch) {
    TechnicalDialog& d = TechnicalDialog::open(*host, "Grid");
    auto& spacing = d.var("1.0");
    const tk::Widget entry = d.field("Spacing", spacing, {.unit = "m"});
    ASSERT_EQ(d.row_widgets(entry).size(), 3u);
    EXPECT_EQ(grid_info(entry, "-columnspan"), "1");
    d.set_visible(entry, false);
    for (const tk::Widget& w : d.row_widgets(entry)) EXPECT_EQ(interp->call({"winfo", "manager", w}).str(), "");
    d.set_visible(entry, true);
    for (const tk::Widget& w : d.row_widgets(entry)) EXPECT_EQ(grid_info(w, "-row"), "0");

    auto& colour = d.var("#1A2b3C");
    const tk::Widget ce = d.field("Colour", colour, {.unit = "ignored", .colour = true});
    const tk::Widget swatch = d.row_widgets(ce).back();
    EXPECT_EQ(cget(swatch, "-background"), "#1A2b3C");
    struct Case {
        const char* text;
        const char* shown;
    };
    for (const Case& c : {Case{"#1a2b3", "#eef2f4"}, Case{" #1a2b3c \n", "#1a2b3c"}, Case{"1a2b3c", "#eef2f4"},
                          Case{"red", "#eef2f4"}, Case{"", "#eef2f4"}}) {
        colour.set(c.text);
        EXPECT_EQ(cget(swatch, "-background"), c.shown) << c.text;
    }
    const tk::Widget plain = d.field("Plain", spacing);
    EXPECT_EQ(grid_info(plain, "-columnspan"), "2");
    EXPECT_EQ(d.row_widgets(plain).size(), 2u);
}

// set_error marks one entry, focuses it and selects its text; a key
// release in any field clears the line and every ring.
TEST_F(DialogTest, InlineErrorAndClearing) {
    TechnicalDialog& d = TechnicalDialog::open(*host, "Offset");
    auto& a = d.var("12.5");
    auto& b = d.var("3");
    const tk::Widget ea = d.field("Distance", a);
    const tk::Widget eb = d.field("Repeats", b);
    d.actions("Apply", [] {});
    d.show();
    interp->update();
    d.set_error("Enter a positive distance.", ea);
    EXPECT_EQ(d.error_var().get(), "Enter a positive distance.");
    EXPECT_EQ(cget(ea, "-highlightbackground"), std::string(ui_tk::ERROR));
    EXPECT_EQ(cget(eb, "-highlightbackground"), std::string(ui_tk::BORDER));
    EXPECT_EQ(interp->call({"focus"}).str(), ea.path());
    EXPECT_EQ(interp->call({ea, "selection", "present"}).as_bool(), true);
    interp->call({"event", "generate", eb, "<KeyRelease>", "-keysym", "a"});
    interp->update();
    EXPECT_EQ(d.error_var().get(), "");
    EXPECT_EQ(cget(ea, "-highlightbackground"), std::string(ui_tk::BORDER));
    EXPECT_EQ(cget(ea, "-highlightcolor"), std::string(ui_tk::FOCUS));
}

// Return runs the primary command only while its button is enabled, from
// any widget of the dialog; Escape cancels; the close box runs close, not
// the cancel command.
TEST_F(DialogTest, FooterKeys) {
    int primary = 0;
    int cancelled = 0;
    TechnicalDialog& d = TechnicalDialog::open(*host, "Method");
    auto& v = d.var("x");
    const tk::Widget entry = d.field("Name", v);
    const tk::Widget list = d.listbox({"a", "b"});
    const auto button = d.actions("Run analysis", [&] { ++primary; }, "Cancel", [&] { ++cancelled; });
    ASSERT_TRUE(button);
    d.show(entry);
    interp->update();
    // Cancel stands directly left of the primary button.
    EXPECT_LT(interp->call({"winfo", "x", *d.cancel_button()}).as_int(), interp->call({"winfo", "x", *button}).as_int());
    key(entry, "<Return>");
    key(list, "<Return>");
    EXPECT_EQ(primary, 2);
    ui_tk::set_enabled(*interp, *button, false);
    EXPECT_EQ(cget(*button, "-background"), std::string(ui_tk::PRIMARY_DISABLED));
    EXPECT_EQ(cget(*button, "-cursor"), "arrow");
    key(entry, "<Return>");
    EXPECT_EQ(primary, 2);
    key(entry, "<Escape>");
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(interp->exists(d.window()));
    ui_tk::set_enabled(*interp, *button, true);
    EXPECT_EQ(cget(*button, "-background"), "#1d4ed8");
    // The close box closes without the cancel command.
    const tk::Widget window = d.window();
    interp->call({"uplevel", "#0", interp->call({"wm", "protocol", window, "WM_DELETE_WINDOW"})});
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(interp->exists(window));
}

// Without a primary text: one cancel button, no Return; Escape closes.
TEST_F(DialogTest, InformationOnlyFooter) {
    TechnicalDialog& d = TechnicalDialog::open(*host, "Classification");
    d.facts({{"Type", "Frame"}, {"Degree", "3"}}, {{"Degree", std::string(ui_tk::SUCCESS)}}, {"Type"});
    EXPECT_FALSE(d.actions(std::nullopt, {}, "Close"));
    EXPECT_FALSE(d.primary_button());
    d.show();
    interp->update();
    const tk::Widget window = d.window();
    key(window, "<Return>");
    EXPECT_TRUE(interp->exists(window));
    key(window, "<Escape>");  // the dialog may be freed from here on
    EXPECT_FALSE(interp->exists(window));
}

// A modal dialog holds the grab once mapped (also when shown before it was
// mapped); closing a second modal dialog gives the grab back to the first.
TEST_F(DialogTest, ModalGrabAndHandBack) {
    TechnicalDialog& first = TechnicalDialog::open(*host, "First");
    first.actions("OK", [] {});
    first.show();
    ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"grab", "current"}).str() == first.window().path(); }));
    TechnicalDialog& second = TechnicalDialog::open(*host, "Second", {.parent = first.window()});
    second.actions("OK", [] {});
    second.show();
    ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"grab", "current"}).str() == second.window().path(); }));
    second.close();
    EXPECT_EQ(interp->call({"grab", "current"}).str(), first.window().path());
    second.close();  // twice does no harm
    first.close();
    EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
    // A non-modal dialog takes no grab.
    TechnicalDialog& free = TechnicalDialog::open(*host, "Chooser", {.modal = false});
    free.show();
    interp->update();
    EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
}

// A dialog is freed after its window is gone, also when its own command
// closed it, and the command may use the dialog until it returns.
TEST_F(DialogTest, RegistryFreesClosedDialogs) {
    std::weak_ptr<TechnicalDialog> watch;
    bool used_after_close = false;
    {
        TechnicalDialog& d = TechnicalDialog::open(*host, "Closing");
        watch = d.weak_from_this();
        d.actions("OK", [&d, &used_after_close] {
            d.close();
            used_after_close = d.closed() && !d.window().path().empty();
        });
        d.show();
    }
    interp->update();
    EXPECT_EQ(host->dialogs().size(), 1u);
    key(watch.lock()->window(), "<Return>");
    EXPECT_TRUE(used_after_close);
    ASSERT_TRUE(pump_until(*interp, [&] { return host->dialogs().size() == 0; }));
    EXPECT_TRUE(watch.expired());
}

// Option tiles: hover paints every part, Return and a click run the command.
TEST_F(DialogTest, OptionTiles) {
    int runs = 0;
    TechnicalDialog& d = TechnicalDialog::open(*host, "Export");
    const tk::Widget tile = d.option("CAD File (.dxf)", "Drawing with dimensions", [&] { ++runs; }, true);
    const tk::Widget plain = d.option("Plain", "", [&] { ++runs; });
    EXPECT_FALSE(interp->exists(plain.child("detail")));
    d.show();
    interp->update();
    interp->call({"event", "generate", tile.child("title"), "<Enter>"});
    EXPECT_EQ(cget(tile.child("detail"), "-background"), std::string(ui_tk::PRIMARY_ACTIVE));
    EXPECT_EQ(cget(tile.child("title"), "-foreground"), "#ffffff");
    interp->call({"event", "generate", tile.child("title"), "<Leave>"});
    EXPECT_EQ(cget(tile, "-background"), std::string(ui_tk::PRIMARY));
    interp->call({"event", "generate", tile.child("detail"), "<Button-1>"});
    key(tile, "<Return>");
    EXPECT_EQ(runs, 2);
}

// Placement: centred over the owner (halves), a third of the way down for
// message boxes, kept inside the owner, never clamped at screen 0.
TEST(DialogPlacement, CentredPosition) {
    using ui_tk::detail::centred_position;
    struct Case {
        const char* name;
        long long ox, oy, ow, oh, ww, wh;
        bool upper;
        long long x, y;
    };
    const Case cases[] = {
        {"halves", 100, 50, 800, 600, 200, 100, false, 100 + 300, 50 + 250},
        {"a third above", 100, 50, 800, 600, 200, 100, true, 400, 50 + 166},  // 500 / 3 = 166
        {"wider than owner", 0, 0, 300, 300, 500, 100, false, 0, 100},
        {"taller than owner", 0, 0, 300, 300, 100, 400, false, 100, 0},
        {"monitor on the left", -1920, 0, 1280, 720, 400, 300, false, -1920 + 440, 210},
        {"odd remainder floors", 0, 0, 101, 101, 0, 0, false, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centred_position(c.ox, c.oy, c.ow, c.oh, c.ww, c.wh, c.upper), std::make_pair(c.x, c.y));
    }
}

TEST(DialogColours, ValidHexColour) {
    for (const char* ok : {"#1A2b3C", " #abcdef\n", "#000000"}) EXPECT_TRUE(ui_tk::valid_hex_colour(ok)) << ok;
    for (const char* bad : {"#12345", "#1234567", "123456", "#abc", "#12345g", "red", ""}) {
        EXPECT_FALSE(ui_tk::valid_hex_colour(bad)) << bad;
    }
}

// Every row kind in one dialog, for a look at it: QUORVANE_SHOW_MS keeps it
// on screen that long.
TEST_F(DialogTest, EveryRowKind) {
    TechnicalDialog& d = TechnicalDialog::open(*host, "Grid And Crosshair Settings",
                                               {.subtitle = "Drafting aids of the canvas"});
    d.section("Grid");
    d.text("The grid spacing is kept in metres whatever the display units.");
    auto& spacing = d.var("1.0");
    d.field("Grid spacing", spacing, {.unit = "m"});
    auto& colour = d.var("#1a1f29");
    d.field("Grid colour", colour, {.colour = true});
    auto& style = d.var("Solid");
    d.choice("Line style", style, {"Solid", "Dashed"});
    auto& count = d.var("5");
    d.integer("Major every", count);
    auto& mode = d.var("cross");
    d.radios("Crosshair", mode, {{"Cross", "cross"}, {"Small", "small"}, {"Off", "off"}});
    auto& snap = d.var("1");
    d.checkbox("Snap to grid (F8)", snap);
    d.facts({{"Zoom", "25 px/m"}, {"Grid step", "25 px"}}, {}, {"Zoom"});
    d.notes("Notes", {"Colours use #RRGGBB.", "Snap applies to new nodes."});
    auto& live = d.var("Changes apply when you press Apply.");
    d.note(live);
    d.buttons({{"Reset", [] {}}, {"Preview", [] {}}});
    d.option("Use defaults", "Grid 1 m, dark lines, snap on", [] {});
    d.listbox({"Fine (0.25 m)", "Normal (1 m)", "Coarse (5 m)"}, false, 3);
    d.footer_button("Help", [] {});
    d.actions("Apply", [] {});
    d.show();
    interp->update();
    const long long width = interp->call({"winfo", "width", d.window()}).as_int();
    EXPECT_GT(width, 300);
    EXPECT_LT(width, 900);
    if (const char* ms = std::getenv("QUORVANE_SHOW_MS")) test_support::pump_for(*interp, std::atoi(ms));
}
