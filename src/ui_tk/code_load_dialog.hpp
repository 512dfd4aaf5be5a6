// Compact tabbed forms for NSCP lateral-load calculations.
//
// A CodeLoadDialog is a TechnicalDialog (modal, over the host's root
// window, not resizable) whose body holds a notebook of named pages with a
// fixed 550 x 335 pixel page area, the shell's error line right under it
// and the shell's footer (Cancel, one action button).  A page takes either
// labelled rows (fields, read-only choices, check boxes) stacked in the
// order they are added, or one level entry table; never both.  The form
// validates nothing: the caller binds variables to the rows, reads them in
// its action and reports a bad input with set_error, naming the page.
//
//     auto& form = ui_tk::CodeLoadDialog::open(app, "NSCP 2015 — Wind MWFRS", "MWFRS wind loading",
//                                              {"Project", "Coefficients", "Level Kz"});
//     auto& speed = form.var("200");
//     auto first = form.field("Coefficients", "Basic wind speed V (kph)", speed);
//     auto kz = form.level_table("Level Kz", "Kz by level", {"Level", "Elevation z (m)", "Kz"}, rows);
//     form.actions("Compute and Apply", [&form] { ...; form.set_error("Enter a valid kz.", {}, "Coefficients"); });
//     form.show(first);
//
// Every field and every level entry clears the error line on a key
// release (not on the release of Return or Enter, which ran the action).
// Lifetime as TechnicalDialog::open: the form lives until its window is
// gone.  UI thread only.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace ui_tk {

// One row of a level entry table: the level's name, its elevation already
// formatted, and the variable its entry edits.
struct LevelRow {
    std::string name;
    std::string elevation;
    platform::tk::Var* variable = nullptr;
};

class CodeLoadDialog : public TechnicalDialog {
public:
    // Page area of the notebook, in pixels: every page has this size, or
    // the size of the largest page's rows when they need more (with the
    // fonts of some systems nine rows do not fit in 335 pixels; a row cut
    // off at the bottom could not be reached).  Level tables scroll instead.
    static constexpr int PAGE_WIDTH = 550;
    static constexpr int PAGE_HEIGHT = 335;
    // Room kept free above and below the form on the screen.
    static constexpr int SCREEN_MARGIN = 60;

    // The form, kept in host.dialogs() until its window is gone.  The page
    // names must be distinct; each is also its tab's text.
    static CodeLoadDialog& open(DialogHost& host, std::string_view title, std::string_view subtitle,
                                const std::vector<std::string>& tab_names);

    const platform::tk::Widget& book() const { return book_; }
    // The page frame of `tab`; core::KeyError when there is no such page.
    const platform::tk::Widget& tab(const std::string& name) const;
    const core::OrderedMap<std::string, platform::tk::Widget>& tabs() const { return tabs_; }
    // The next free grid row of a page (0 for a new page).
    int rows(const std::string& tab) const;

    // A labelled entry row (default width 20 characters); the entry takes
    // part in error marking.  Unknown page: core::KeyError, nothing made.
    platform::tk::Widget field(const std::string& tab, std::string_view label, platform::tk::Var& variable,
                               int width = 20);
    // A labelled read-only drop-down row.
    platform::tk::Widget choice(const std::string& tab, std::string_view label, platform::tk::Var& variable,
                                const std::vector<std::string>& values);
    // A check box across both columns of the page.
    platform::tk::Widget checkbox(const std::string& tab, std::string_view text, platform::tk::Var& variable);

    // Fills a page with a caption, a fixed header row (`columns`: name,
    // elevation and value titles) and one row per level, scrolling
    // vertically; the value column takes the width the other two leave.
    // Returns the value entries in the order of `rows`; each takes part in
    // error marking.
    std::vector<platform::tk::Widget> level_table(const std::string& tab, std::string_view heading,
                                                  const std::array<std::string, 3>& columns,
                                                  const std::vector<LevelRow>& rows);

    // The footer: Cancel and the action button `text` running `command`
    // (also on Return while the button is enabled).  Call it once, after
    // every row: it fixes the page area (fit_pages for this screen).
    void actions(const std::string& text, Action command);
    // Sets the page area (see PAGE_HEIGHT).  When the form would then be
    // taller than `screen_height` less SCREEN_MARGIN, the rows close up,
    // level tables take less room and the page area is only as tall as
    // the tallest page needs.
    void fit_pages(long long screen_height);

    // Brings `tab` forward (when the form has it), then shows `message` in
    // the error line; `entry`, when given, gets the error ring, the focus
    // and its text selected.
    void set_error(std::string_view message, std::optional<platform::tk::Widget> entry = std::nullopt,
                   std::optional<std::string> tab = std::nullopt);

private:
    CodeLoadDialog(DialogHost& host, std::string_view title, DialogOptions options);
    void build_book(const std::vector<std::string>& tab_names);
    // The page and its row number, which then advances.
    std::pair<platform::tk::Widget, int> take_row(const std::string& tab);

    platform::tk::Widget book_;
    core::OrderedMap<std::string, platform::tk::Widget> tabs_;
    std::map<std::string, int> rows_;
    std::vector<platform::tk::Widget> level_canvases_;
};

}  // namespace ui_tk
