// Tooltips for texts a widget shows cut short: while the pointer is over a
// tree cell, tree heading, tree item or list line whose text does not fit
// its room, the whole text shows in a small dark tip beside the pointer;
// it goes when the pointer moves to a text that fits, leaves the widget or
// presses a button.
//
//     style::text_tips::tree_tips(tk, table);     // ttk::treeview
//     style::text_tips::listbox_tips(tk, list);   // listbox
//
// The tips' state lives as long as the widget.  The tip is a toplevel child
// of the widget (class Toplevel) holding one label, `<tip>.text`.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/tk/bridge.hpp"

namespace style::text_tips {

// The whole text under widget point (x, y) when it is cut short there.
using CutText = std::function<std::optional<std::string>(int x, int y)>;

// Shows `cut_text`'s answers over `widget` in a tip drawn in `font`.
void tips(platform::tk::Interp& tk, const platform::tk::Widget& widget, CutText cut_text, platform::tk::Obj font);

// The font `tree` draws its items in (its style's, else TkDefaultFont) or
// its headings in (else TkHeadingFont).
std::string tree_font(platform::tk::Interp& tk, const platform::tk::Widget& tree, bool heading);

// Tips for the cells, headings and tree items of a ttk::treeview.
void tree_tips(platform::tk::Interp& tk, const platform::tk::Widget& tree);
// Tips for the lines of a listbox.
void listbox_tips(platform::tk::Interp& tk, const platform::tk::Widget& listbox);

}  // namespace style::text_tips
