// The control standard's widgets: the three button kinds (primary,
// secondary, danger), the hint line, self-hiding scroll bars and buttons
// gated by a tree selection.  Colours: style/controls.hpp.
//
//     auto ok = style::controls::primary(tk, frame.child("ok"), "Save", save_cmd);
//     tk.call({"pack", ok, "-side", "right"});
//
// Buttons are classic Tk buttons, returned unplaced.  Their hover colours
// come from Tcl bindings made of the kind's constant colours, so they need
// no C++ object and live exactly as long as the button.  A kind's colours,
// relief, ring and cursor cannot be overridden: passing one of those
// options throws core::TypeError and makes no button.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tk/bridge.hpp"
#include "style/controls.hpp"

namespace style::controls {

// A Tk font description {family size ?bold?}, the family mapped through
// the platform's alias table.
platform::tk::Obj tk_font(std::string_view family, int size, bool bold = false);
platform::tk::Obj tk_font(const FontSpec& font);

// Further options of a button (the `kw` of the kinds).
struct ButtonOptions {
    std::optional<FontSpec> font = std::nullopt;
    std::optional<int> padx = std::nullopt;  // default 10
    std::optional<int> pady = std::nullopt;  // default 4
    // Any other Tk button option ("-width", 8), passed unchanged.
    std::vector<std::pair<std::string, platform::tk::Obj>> extra = {};
};

// The three kinds.  `command` empty gives a button without a command.
platform::tk::Widget primary(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                             const platform::tk::Obj& command = {}, const ButtonOptions& options = {});
platform::tk::Widget secondary(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                               const platform::tk::Obj& command = {}, const ButtonOptions& options = {});
platform::tk::Widget danger(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                            const platform::tk::Obj& command = {}, const ButtonOptions& options = {});

// One short muted guidance line on a panel of background `bg`, wrapped at
// `wrap` pixels (0: no wrapping).  Unplaced.
platform::tk::Widget hint(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                          std::string_view bg, int wrap = 320);

// The scroll command of a self-hiding scroll bar: install the returned
// command as the view's -yscrollcommand (or -xscrollcommand).  The bar is
// shown only while something is out of view and comes back to its grid
// cell or packing place.  The command lives as long as the bar.
platform::tk::Obj autohide(platform::tk::Interp& tk, const platform::tk::Widget& bar);

// Greys out `buttons` (state disabled, arrow cursor) until a row of the
// themed `tree` is selected.  Returns the sync function; call it after
// refilling the tree.  The binding lives as long as the tree.
std::function<void()> enable_on_selection(platform::tk::Interp& tk, const platform::tk::Widget& tree,
                                          std::vector<platform::tk::Widget> buttons);

namespace detail {
struct Kind {
    std::string_view bg, fg, hover, edge;
    FontSpec font;
};
platform::tk::Widget make(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                          const platform::tk::Obj& command, const Kind& kind, const ButtonOptions& options);
// The hover script of a button: face `colour` unless disabled.
std::string hover_script(std::string_view colour);
}  // namespace detail

}  // namespace style::controls
