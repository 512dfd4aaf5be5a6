#include "style/screen_profile.hpp"

#include <algorithm>

namespace style::screen {

DeviceProfile device_profile(std::optional<int> screen_width) {
    const int w = screen_width.value_or(FALLBACK_SCREEN_WIDTH);
    if (w >= 1600) return {"desktop", 1.0, 14, 72, {24, 12}};
    if (w >= 1200) return {"laptop", 0.95, 13, 64, {22, 11}};
    if (w >= 800) return {"tablet", 0.9, 12, 58, {18, 10}};
    return {"small", 0.85, 12, 56, {16, 9}};
}

int base_font_size(const DeviceProfile& profile) {
    // Truncation toward zero, as the integer part of a positive product.
    const int size = static_cast<int>(10.0 * profile.scale);
    return size == 0 ? 9 : size;
}

int caption_font_size(const DeviceProfile& profile) { return std::max(8, base_font_size(profile) - 1); }

}  // namespace style::screen
