// Fixtures of the display tests: a private per-user folder set (settings,
// data, log) so a test never reads or writes the user's own, and event
// pumping with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tk/bridge.hpp"
#include "support/private_folders.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"
#include "utils/test_support.hpp"

namespace test_support {

// Runs the interpreter's events until `pred` holds or `timeout_ms` passes.
inline bool pump_until(platform::tk::Interp& tk, const std::function<bool()>& pred, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!tk.do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pump_for(platform::tk::Interp& tk, int ms) {
    pump_until(tk, [] { return false; }, ms);
}

// A left click at (x, y) of `canvas`: the pointer moves there, presses and
// releases the first button; the events are then processed.
inline void click_canvas(platform::tk::Interp& tk, const platform::tk::Widget& canvas, int x, int y) {
    tk.call({"event", "generate", canvas, "<Motion>", "-x", x, "-y", y});
    tk.call({"event", "generate", canvas, "<Button-1>", "-x", x, "-y", y});
    tk.call({"event", "generate", canvas, "<ButtonRelease-1>", "-x", x, "-y", y});
    tk.update();
}

// A key press (`sequence`, such as "<F5>") delivered to `widget` after it
// has taken the focus.
inline void key_on(platform::tk::Interp& tk, const platform::tk::Widget& widget, const char* sequence) {
    tk.call({"focus", "-force", widget});
    tk.update();
    tk.call({"event", "generate", widget, sequence});
    tk.update();
}

// Every widget below `top`, depth first, in creation order.
inline std::vector<std::string> descendants(platform::tk::Interp& tk, const std::string& top) {
    std::vector<std::string> out;
    std::function<void(const std::string&)> walk = [&](const std::string& w) {
        for (const std::string& c : tk.call({"winfo", "children", platform::tk::Widget(w)}).as_strings()) {
            out.push_back(c);
            walk(c);
        }
    };
    walk(top);
    return out;
}

// The mapped top-level window below the root titled `title`, if any.
inline std::optional<platform::tk::Widget> mapped_window_titled(platform::tk::Interp& tk, const std::string& title) {
    for (const std::string& child : tk.call({"winfo", "children", "."}).as_strings()) {
        const platform::tk::Widget w(child);
        if (tk.call({"winfo", "toplevel", w}).str() != child) continue;
        if (!tk.call({"winfo", "ismapped", w}).as_bool()) continue;
        if (tk.call({"wm", "title", w}).str() == title) return w;
    }
    return std::nullopt;
}

// Whether screenshots are wanted: $QUORVANE_SHOT_DIR names their folder.
inline const char* shot_dir() { return std::getenv("QUORVANE_SHOT_DIR"); }

// Not a check: with $QUORVANE_SHOT_DIR set, lets the screen settle for
// `settle_ms` and writes the whole screen to <dir>/<name>.png (ImageMagick's
// import), for a person to look at.
inline void screenshot(platform::tk::Interp& tk, const std::string& name, int settle_ms = 0) {
    const char* dir = shot_dir();
    if (dir == nullptr) return;
    tk.update();
    if (settle_ms > 0) pump_for(tk, settle_ms);
    const std::string cmd = "import -window root '" + std::string(dir) + "/" + name + ".png'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}


}  // namespace test_support
