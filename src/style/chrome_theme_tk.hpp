// The window chrome's theme applied to Tk: the cursor entries of the option
// database, the "clam" themed-widget theme, the base fonts and the control
// standard (values: style/chrome_theme.hpp).
//
//     const style::theme::ChromePalette colors = style::theme::apply_theme(tk);
//
// Selecting a theme leaves behind the styles configured under the previous
// one.  Styles made before the chrome (the tool buttons, configured by the
// main window) are read before the theme switch and configured again after
// it, so their looks survive; the caller names them.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "platform/tk/bridge.hpp"
#include "style/chrome_theme.hpp"

namespace style::theme {

// The tool button styles the main window configures before its chrome.
inline constexpr std::array<std::string_view, 2> TOOL_BUTTON_STYLES{"Tool.TButton", "ToolActive.TButton"};

// Applies the theme on `tk`'s root and returns a fresh chrome palette.
// In order: the cursor entries (one guarded step: the first error ends it
// silently), the theme selection (an error keeps the current theme), the
// styles of `carried` configured again as they were before the switch, the
// fonts of "." and "TLabelframe.Label", then every style of the control
// standard (`ttk::style configure`, then `ttk::style map` with its state
// pairs in order of precedence).  Any other Tk error propagates as
// platform::tk::TclError.  Applying it again changes nothing.
ChromePalette apply_theme(platform::tk::Interp& tk,
                          std::span<const std::string_view> carried = TOOL_BUTTON_STYLES);

// The control standard alone, on the current theme.
void apply_control_standard(platform::tk::Interp& tk);

}  // namespace style::theme
