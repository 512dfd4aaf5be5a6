// Message boxes in the shared dialog look: the eight functions of the
// toolkit's native message box, with the same kinds, options and answers.
//
//     if (ui_tk::messages::askyesno(tk, "Delete", "Delete the section?", {.parent = dlg.window()})) ...
//
// A box is a modal TechnicalDialog over its owner (the `parent` window when
// it exists, else the root window), a third of the way down.  When no owner
// is on screen (no root, or the owner's window hidden as while the splash
// shows, or minimised) the native box is shown instead, since a modal box
// owned by an invisible window would block unseen.  The call returns when
// the box is gone; meanwhile the event loop runs (timers fire), so callers
// must tolerate re-entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tk/bridge.hpp"

namespace ui_tk::messages {

struct Options {
    std::optional<platform::tk::Widget> parent = std::nullopt;
    std::string detail = {};                   // empty: no detail line
    std::optional<std::string> default_value = std::nullopt;  // one of the function's values, else ignored
    std::optional<std::string> icon = std::nullopt;  // "info", "warning", "error", "question": the look only
};

using Text = std::optional<std::string>;

std::string showinfo(platform::tk::Interp& tk, Text title, Text message, const Options& options = {});
std::string showwarning(platform::tk::Interp& tk, Text title, Text message, const Options& options = {});
std::string showerror(platform::tk::Interp& tk, Text title, Text message, const Options& options = {});
// "yes" or "no".
std::string askquestion(platform::tk::Interp& tk, Text title, Text message, const Options& options = {});
bool askokcancel(platform::tk::Interp& tk, Text title, Text message, const Options& options = {});
bool askyesno(platform::tk::Interp& tk, Text title, Text message, const Options& options = {});
// true for Yes, false for No, nullopt for Cancel.
std::optional<bool> askyesnocancel(platform::tk::Interp& tk, Text title, Text message, const Options& options = {});
bool askretrycancel(platform::tk::Interp& tk, Text title, Text message, const Options& options = {});

// The box in the dialog look: buttons (label, value) left to right, the
// primary one `default_value` (else the last), Escape and the close box
// answer `cancel` (else the first).  Waits until the box is gone and
// returns the chosen value.  `owner` is any widget of the owning window.
struct MessageSpec {
    std::string kind = "info";
    std::vector<std::pair<std::string, std::string>> buttons = {{"OK", "ok"}};
    std::optional<std::string> default_value = std::nullopt;
    std::optional<std::string> cancel = std::nullopt;
    std::string detail = {};
};
std::string message(platform::tk::Interp& tk, const platform::tk::Widget& owner, std::string_view title,
                    std::string_view text, const MessageSpec& spec = {});

// The look of a kind: edge colour, icon colour, glyph.
struct KindLook {
    std::string_view edge;
    std::string_view icon;
    std::string_view glyph;
};
KindLook kind_look(std::string_view kind);

namespace detail {
// The owning window of a box, or nullopt for the native box.
std::optional<platform::tk::Widget> owner(platform::tk::Interp& tk, const Options& options);
// Side of the icon disc at display scale `scale` (1.0 at 100 %).
int icon_size(double scale);
}  // namespace detail

}  // namespace ui_tk::messages
