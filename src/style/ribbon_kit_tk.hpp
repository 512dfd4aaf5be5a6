// The ribbon kit: captioned groups of icon buttons, and hover tooltips.
//
//     auto g = style::ribbon_kit::group(tk, page.child("run"), "Analysis");
//     style::ribbon_kit::button(tk, g.child("f5"), "Run\nAnalysis", "run", run_cmd,
//                               {.tooltip = "Choose a method and run (F5)"});
//
// Both pack themselves, so the order of the calls is the order on screen.
// The drawn icons are supplied by the caller (`ButtonOptions::icon`, the
// main window's icon hook); without one a button shows its label alone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/tk/bridge.hpp"
#include "style/ribbon_icons.hpp"

namespace style::ribbon_kit {

inline constexpr std::string_view GROUP_BG = "#ffffff";
// The palette of the drawn icons (INK, ACCENT, LOAD) is in ribbon_icons.hpp.

// Makes the icon of `kind` at `size` pixels for `master`, or nullptr when
// there is none.
using IconFn = std::function<std::shared_ptr<platform::tk::Photo>(std::string_view kind, int size,
                                                                  const platform::tk::Widget& master)>;

struct ButtonOptions {
    bool compact = true;        // icon above the label (28 px); else left of it (32 px)
    std::string tooltip = {};   // empty: no tooltip
    bool primary = false;       // the filled primary face
    IconFn icon = {};           // empty: no icon
};

// A captioned group (a LabelFrame) packed at the left of `path`'s parent.
platform::tk::Widget group(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view title);

namespace detail {
// The white, flat command group with its sentence-case caption centred
// below, `padx` pixels of inner padding left and right; packed at the left
// of its row, filling its height from the top.
platform::tk::Widget command_group(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view title,
                                   int padx);
}  // namespace detail

// A ribbon button packed at the left of its group.  `text` may hold line
// breaks; it is shown in sentence case.
platform::tk::Widget button(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view text,
                            std::string_view icon_kind, const platform::tk::Obj& command,
                            const ButtonOptions& options = {});

// The drawn icon of `kind` (one of ICON_KINDS) as a new photo of `size` x
// `size` pixels, owned by the caller; nullptr for an unknown kind or when
// it cannot be made.  Every call draws a new image.  `master` names the
// widget the icon is made for; the photo belongs to `tk`.
std::shared_ptr<platform::tk::Photo> icon(platform::tk::Interp& tk, std::string_view kind, int size = 32,
                                          const platform::tk::Widget& master = {});

// A tooltip shown while the pointer rests on `widget` (8 px right of its
// left edge, 4 px below it); hidden on leave and on any button press.
void tip(platform::tk::Interp& tk, const platform::tk::Widget& widget, std::string text);

}  // namespace style::ribbon_kit
