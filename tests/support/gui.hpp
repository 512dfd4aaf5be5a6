// Fixtures of the display tests: a private per-user folder set (settings,
// data, log) so a test never reads or writes the user's own, and event
// pumping with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
// The deadline is a minute: it only ends a wait that would never end, and
// under a loaded machine's full test run a worker's state can take several
// seconds to come.
inline constexpr int WAIT_MS = 60000;
inline bool pump_until(platform::tk::Interp& tk, const std::function<bool()>& pred, int timeout_ms = WAIT_MS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!tk.do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// On a worker thread a test holds back (no interpreter to run): waits until
// `pred` holds or `timeout_ms` passes, and says whether it held.  The
// deadline ends a hold its test never releases, as one that has already
// failed, so the worker ends rather than spinning on.
inline bool hold_until(const std::function<bool()>& pred, int timeout_ms = WAIT_MS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// For ASSERT_TRUE / EXPECT_TRUE: runs the interpreter's events until `pred`
// holds, or fails naming `what` once `timeout_ms` has passed.  A display
// test waits this way for the state it checks, never for a fixed time.
inline ::testing::AssertionResult wait_until(platform::tk::Interp& tk, const std::string& what,
                                             const std::function<bool()>& pred, int timeout_ms = WAIT_MS) {
    if (pump_until(tk, pred, timeout_ms)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still waiting, after " << timeout_ms << " ms, for " << what;
}

// Waits until `w` is mapped and larger than `min_width` × `min_height`
// pixels: the window manager and the geometry managers have given it a size.
inline ::testing::AssertionResult wait_for_size(platform::tk::Interp& tk, const platform::tk::Widget& w,
                                                int min_width = 100, int min_height = 100, int timeout_ms = 10000) {
    return wait_until(
        tk, std::string(w.path()) + " to be mapped and sized",
        [&] {
            return tk.call({"winfo", "ismapped", w}).as_bool() && tk.call({"winfo", "width", w}).as_int() > min_width &&
                   tk.call({"winfo", "height", w}).as_int() > min_height;
        },
        timeout_ms);
}

// Asks for the top-level `top` at `width` × `height` (kept within its
// minimum and maximum sizes, as the window system keeps it) and waits until
// the X server has applied it (its answer comes later, more so on a busy
// machine) and the layout that follows has run.
inline ::testing::AssertionResult resize_window(platform::tk::Interp& tk, const platform::tk::Widget& top, int width,
                                                int height, int timeout_ms = 10000) {
    const auto low = tk.call({"wm", "minsize", top}).as_ints();
    const auto high = tk.call({"wm", "maxsize", top}).as_ints();
    const auto kept = [&](int asked, std::size_t k) {
        return static_cast<int>(std::clamp<long long>(asked, low.at(k), std::max(low.at(k), high.at(k))));
    };
    const int w = kept(width, 0), h = kept(height, 1);
    tk.call({"wm", "geometry", top, std::to_string(width) + "x" + std::to_string(height)});
    const auto size = [&] {
        return std::to_string(tk.call({"winfo", "width", top}).as_int()) + " x " +
               std::to_string(tk.call({"winfo", "height", top}).as_int());
    };
    const std::string wanted = std::to_string(w) + " x " + std::to_string(h);
    if (!wait_until(tk, top.path() + " to be " + wanted, [&] { return size() == wanted; }, timeout_ms)) {
        return ::testing::AssertionFailure() << top.path() << " is " << size() << ", not " << wanted << ", after "
                                             << timeout_ms << " ms";
    }
    tk.update();
    return ::testing::AssertionSuccess();
}

// Only where nothing is awaited: lets `ms` pass with the events running
// (to see that nothing more happens, or to show a window to a person).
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


// What keeps a status text from reading as prose: equation subscript
// markup ("B_x") or a list written as program data ("[1, 2, 3]");
// empty when it reads well.
// A tool's name in capitals ("Tool: LOAD_POINT") is the window's own word
// for it and is no markup.
inline std::string raw_markup(const std::string& text) {
    for (std::size_t k = text.find('_'); k != std::string::npos; k = text.find('_', k + 1)) {
        std::size_t a = k, b = k + 1;
        while (a > 0 && ((text[a - 1] >= 'A' && text[a - 1] <= 'Z') || text[a - 1] == '_')) --a;
        while (b < text.size() && ((text[b] >= 'A' && text[b] <= 'Z') || text[b] == '_')) ++b;
        const bool word_start = a == 0 || !std::isalnum(static_cast<unsigned char>(text[a - 1]));
        const bool word_end = b == text.size() || !std::isalnum(static_cast<unsigned char>(text[b]));
        if (a == k || b == k + 1 || !word_start || !word_end) return "subscript markup";
    }
    for (std::size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
        const std::size_t close = text.find(']', open);
        if (close == std::string::npos) break;
        const std::string inside = text.substr(open + 1, close - open - 1);
        if (inside.find(", ") != std::string::npos ||
            (!inside.empty() && inside.find_first_not_of("0123456789") == std::string::npos))
            return "bracketed list";
    }
    return {};
}

// Records every text the status line shows, for a check at the end.
class StatusWatch {
public:
    void watch(platform::tk::Var& status) {
        status.on_write([this](const std::string& value) { seen_.push_back(value); });
    }
    void expect_prose() const {
        for (const std::string& text : seen_) {
            const std::string fault = raw_markup(text);
            EXPECT_TRUE(fault.empty()) << fault << " in the status \"" << text << "\"";
        }
    }

private:
    std::vector<std::string> seen_;
};

}  // namespace test_support
