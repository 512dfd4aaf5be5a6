// Size class of the screen the program starts on, and the sizes that go with
// it.  Tk-free: the caller reads the screen width (`winfo screenwidth`) and
// passes it in; a failed query is passed as std::nullopt.
//
//     auto p = style::screen::device_profile(1440);   // "laptop"
//     style::screen::base_font_size(p);                // 9
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace style::screen {

// Width taken when the screen cannot be asked (gives "laptop").
inline constexpr int FALLBACK_SCREEN_WIDTH = 1366;

// The record kept on the main window as `ui_profile`; fields in the order of
// its keys "class", "scale", "btn_width", "sidebar_width", "tab_padding".
struct DeviceProfile {
    std::string_view size_class;            // "desktop", "laptop", "tablet", "small"
    double scale = 1.0;                     // factor on the base font size
    int btn_width = 0;                      // characters
    int sidebar_width = 0;                  // pixels
    std::pair<int, int> tab_padding{0, 0};  // (x, y) pixels
    friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
};

// Classes by screen width, each threshold "at least": 1600 desktop, 1200
// laptop, 800 tablet, else small.  std::nullopt (query failed) counts as
// FALLBACK_SCREEN_WIDTH.
DeviceProfile device_profile(std::optional<int> screen_width);

// Base font size of the themed widgets: the integer part of 10 x scale, 9
// when that is 0 (10 desktop, 9 laptop and tablet, 8 small).
int base_font_size(const DeviceProfile& profile);

// Size of the label-frame caption font: max(8, base - 1).
int caption_font_size(const DeviceProfile& profile);

}  // namespace style::screen
