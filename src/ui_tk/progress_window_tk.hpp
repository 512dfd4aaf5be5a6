// The progress window of long work that runs on a worker thread: built
// withdrawn when the work starts, shown over its owner (modal: nothing in
// the window changes under the work) once the work has taken longer than
// `delay`, then brought up to date every `tick` with the stage the work
// names and the time elapsed.  Cancel, Escape or the window's close box
// call `on_cancel` once (the window still open, and what it keeps alive
// with it) and close it; `close()` (the work is over) calls nothing.  UI thread only; the work itself never touches it.
//
//     core::cancel::Token token;
//     auto progress = ui_tk::ProgressWindow::open(tk, root, texts,
//         [token] { return token.stage_text(); }, [token] { token.cancel(); }, delay, tick);
//     ...                                   // the work posts its hand-over
//     progress->close();
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/tk/bridge.hpp"

namespace ui_tk {

struct ProgressTexts {
    std::string title;     // the window's title
    std::string heading;   // the large line at the top
    std::string header;    // the line under it
    std::string starting;  // the stage line before the work names a stage
    std::string foot;      // the small line under the activity bar
};

// "Working…  3.2 s elapsed" (the activity dots cycle with `frame`).
std::string progress_elapsed(double seconds, unsigned frame);

class ProgressWindow {
public:
    // The stage the work named last (a string with static storage), or null.
    using StageFn = std::function<const char*()>;

    static std::shared_ptr<ProgressWindow> open(platform::tk::Interp& tk, const platform::tk::Widget& owner,
                                                ProgressTexts texts, StageFn stage,
                                                std::function<void()> on_cancel, std::chrono::milliseconds delay,
                                                std::chrono::milliseconds tick);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Destroys the window (its grab goes with it); nothing is called.
    void close();
    bool closed() const noexcept { return closed_; }
    // Whether the delay has passed and the window is on show.
    bool shown() const noexcept { return shown_; }
    const platform::tk::Widget& window() const noexcept { return win_; }

private:
    struct Parts;
    ProgressWindow(platform::tk::Interp& tk, platform::tk::Widget owner);
    void cancel();
    void show();
    void update();

    platform::tk::Interp& tk_;
    platform::tk::Widget owner_;
    platform::tk::Widget win_;
    std::unique_ptr<Parts> parts_;
    bool closed_ = false;
    bool shown_ = false;
};

}  // namespace ui_tk
