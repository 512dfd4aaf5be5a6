// Size classes of the start-up screen.
#include "style/screen_profile.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using style::screen::DeviceProfile;
using style::screen::device_profile;

TEST(DeviceProfile, ClassesByScreenWidth) {
    const DeviceProfile desktop{"desktop", 1.0, 14, 72, {24, 12}};
    const DeviceProfile laptop{"laptop", 0.95, 13, 64, {22, 11}};
    const DeviceProfile tablet{"tablet", 0.9, 12, 58, {18, 10}};
    const DeviceProfile small{"small", 0.85, 12, 56, {16, 9}};
    struct Case {
        std::optional<int> width;
        DeviceProfile expected;
    };
    const Case cases[] = {
        {3840, desktop}, {1600, desktop}, {1599, laptop}, {1200, laptop}, {1199, tablet},
        {800, tablet},   {799, small},    {0, small},     {-5, small},
        {std::nullopt, laptop},  // a failed query counts as 1366
    };
    for (const auto& c : cases)
        EXPECT_EQ(device_profile(c.width), c.expected) << (c.width ? *c.width : -1);
}

TEST(DeviceProfile, FontSizesPerClass) {
    struct Case {
        int width;
        int base;
        int caption;
    };
    // int(10 x 0.95) = 9, int(10 x 0.85) = 8; the caption is max(8, base - 1).
    const Case cases[] = {{1920, 10, 9}, {1366, 9, 8}, {1024, 9, 8}, {640, 8, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(style::screen::base_font_size(device_profile(c.width)), c.base) << c.width;
        EXPECT_EQ(style::screen::caption_font_size(device_profile(c.width)), c.caption) << c.width;
    }
    // A scale that truncates to 0 falls back to 9.
    EXPECT_EQ(style::screen::base_font_size(DeviceProfile{"small", 0.05, 12, 56, {16, 9}}), 9);
}

}  // namespace
