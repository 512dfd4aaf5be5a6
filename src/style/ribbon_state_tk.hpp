// Shared by the ribbon pages and the Project menu (not a public interface):
// where each keeps its handles on the main window, and the small Tk
// helpers they use alike.
#pragma once

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "platform/tk/bridge.hpp"

namespace style::ribbon_pages {

// The pages' states, each made by its builder; held by the main window.
struct RibbonState {
    std::shared_ptr<void> geometry, loads, specs, view, project_menu;
};

inline RibbonState& ribbon_state(app::QuorvaneApp& app) {
    if (!app.ribbon_widgets.state) app.ribbon_widgets.state = std::make_shared<RibbonState>();
    return *static_cast<RibbonState*>(app.ribbon_widgets.state.get());
}

// A Tcl command running fn, kept as long as `owner` exists.
inline platform::tk::Obj keep_command(platform::tk::Interp& tk, const platform::tk::Widget& owner,
                                      std::function<void()> fn) {
    auto cmd = std::make_shared<platform::tk::Command>(tk.command(std::move(fn)));
    tk.keep_while_exists(owner, cmd);
    return platform::tk::Obj(*cmd);
}

inline std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Runs fn and drops any failure.
template <class F>
void guarded(F&& fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

}  // namespace style::ribbon_pages
