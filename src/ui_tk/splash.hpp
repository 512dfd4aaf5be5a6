// The program's start-up face: the window and taskbar icon, and a
// borderless splash picture shown while the main window is built, for at
// least MIN_SHOW_SECONDS.  Every failure here is absorbed: the program
// starts the same way without a splash or without an icon.
//
//     ui_tk::set_app_icon(tk);
//     tk.call({"wm", "withdraw", "."});
//     ui_tk::Splash splash(tk);          // shown at once
//     ...build the main window...
//     splash.finish();                   // waits out the minimum, then closes
//     tk.call({"wm", "deiconify", "."});
//
// UI thread only, before the event loop runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/tk/bridge.hpp"

namespace ui_tk {

// Files under the resource root.
inline constexpr std::string_view ICON_ICO = "assets/quorvane.ico";
inline constexpr std::string_view ICON_PNG = "assets/qvn_icon.png";
inline constexpr std::string_view SPLASH_IMAGE = "assets/logo-ss.png";
// Width of the splash picture in pixels at 96 pixels per inch.
inline constexpr int SPLASH_WIDTH = 600;
inline constexpr double MIN_SHOW_SECONDS = 1.2;
inline constexpr std::string_view SPLASH_BG = "#0b1f3f";

// Gives the root window, every later window and the taskbar button the
// program's icon: the .ico file where the toolkit takes one, else the PNG
// (kept alive with the root window).  Never fails.
void set_app_icon(platform::tk::Interp& tk);

class Splash {
public:
    // Builds and shows the splash; never fails (no window on failure).
    explicit Splash(platform::tk::Interp& tk);
    ~Splash();
    Splash(const Splash&) = delete;
    Splash& operator=(const Splash&) = delete;

    // Keeps the splash up until MIN_SHOW_SECONDS have passed since it was
    // drawn, processing events every 20 ms, then closes it.
    void finish();
    // Removes the splash window at once; safe any time, more than once.
    void close();

    const std::optional<platform::tk::Widget>& window() const { return win_; }
    std::chrono::steady_clock::time_point shown_at() const { return shown_at_; }

private:
    void build();
    platform::tk::Interp& tk_;
    std::optional<platform::tk::Widget> win_;
    std::chrono::steady_clock::time_point shown_at_;
};

namespace detail {
// The shown size of a picture of img_w x img_h at `dpi` pixels per inch:
// SPLASH_WIDTH times the display scale (never below 1), truncated; the
// height in proportion, rounded half to even.
std::pair<int, int> splash_size(double dpi, int img_w, int img_h);
// The toolkit fallback's subsample factor for a picture `width` wide.
int fallback_factor(int width);
// "WxH+X+Y" centring a w x h window on a screen (floor division).
std::string centred_geometry(int screen_w, int screen_h, int w, int h);
}  // namespace detail

}  // namespace ui_tk
