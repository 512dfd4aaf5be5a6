// What the side panels' pages share: the table columns, the row helpers,
// the handles a page keeps, and button commands that call a hook slot.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "platform/tk/bridge.hpp"

namespace style::style::side_panels {

namespace tk = platform::tk;

inline constexpr std::string_view FACE = "#edf3fa";
inline constexpr std::string_view TEXT = "#334155";
inline constexpr std::string_view BORDER = "#64748b";

struct Column {
    std::string_view key, heading;
    int width;
};

// The widest a column is made to show its texts whole.  A longer text (a
// load placed on a thousand members lists them all) is cut and shows whole
// in its tip; the display cannot draw a table wider than 32767 pixels.
inline constexpr long long WIDEST_FITTED_COLUMN = 2400;

// A headings-only tree of `columns` (each: heading text, then width and
// `anchor`); `options` are further creation options.
tk::Widget make_table(tk::Interp& t, const tk::Widget& path, std::span<const Column> columns, int height,
                      std::string_view style, std::string_view anchor, std::vector<tk::Obj> options = {});
std::vector<std::string> selection(tk::Interp& t, const tk::Widget& tree);
void clear_rows(tk::Interp& t, const tk::Widget& tree);
void insert_row(tk::Interp& t, const tk::Widget& tree, const std::string& id, std::vector<tk::Obj> values,
                std::string_view tag = {});

// Widens each column of `tree` whose heading does not fit to the
// heading's width, taking the room from the column `give` (never below
// its own heading).
void fit_headings(tk::Interp& t, const tk::Widget& tree, std::string_view give);

// The Tcl handles of a page, kept as long as the workspace.
struct Handles {
    std::vector<tk::Command> commands;
    std::vector<tk::Binding> bindings;
    tk::Obj command(tk::Interp& t, std::function<void()> fn);
};

// Three equal grid columns in `frame`; the buttons in them wrap their text
// to the column's width when the panel is narrower than their one line.
void share_three_columns(tk::Interp& t, Handles& h, const tk::Widget& frame, std::vector<tk::Widget> buttons);
// The themed check button and frame styles on the panel face.
inline constexpr std::string_view CHECK_STYLE = "SidePanel.TCheckbutton";
inline constexpr std::string_view FRAME_STYLE = "SidePanel.TFrame";
void configure_panel_styles(tk::Interp& t);

// A command calling the slot `get(app)` answers, or "Not implemented".
tk::Obj slot_command(app::QuorvaneApp& app, Handles& h, std::function<const app::AppFn&(app::QuorvaneApp&)> get);
// The same for a slot of the side panels' hooks.
tk::Obj slot_command(app::QuorvaneApp& app, Handles& h, app::AppFn app::SidePanelHooks::*slot);

}  // namespace style::style::side_panels
