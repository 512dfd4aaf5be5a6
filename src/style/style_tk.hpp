// The building blocks handed to every ribbon page builder, so all ribbons
// draw their command groups alike.
//
//     const auto& h = style::style::HELPERS;
//     tk::Widget g = h.group(tk, page.child("patterns"), "Live Load Patterns");
//     // caption "Live load patterns" centred below the group's buttons
#pragma once

#include <string_view>

#include "platform/tk/bridge.hpp"

namespace style::style {

// A white, flat, icon-first command group (a classic label frame) created at
// `path` with the caption sentence(title) centred below its content, grey
// "#66737c" Segoe UI 8 on white, a 1-pixel "#cbd2d7" frame, 6 pixels of inner
// padding left and right and 2 above and below; packed at the left of its
// row (1 pixel right of it, 2 above, 1 below), filling the row's height from
// the top.  Returns `path`; Tk errors reach the caller.
platform::tk::Widget group(platform::tk::Interp& tk, const platform::tk::Widget& path, std::string_view title);

// The table of building blocks a page builder receives.
struct Helpers {
    platform::tk::Widget (*group)(platform::tk::Interp&, const platform::tk::Widget&, std::string_view);
};
inline constexpr Helpers HELPERS{&group};

}  // namespace style::style
