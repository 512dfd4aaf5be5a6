#include "ui_tk/splash.hpp"

#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tk = platform::tk;

TEST(SplashSize, ScaledWidthAndRoundedHeight) {
    using ui_tk::detail::splash_size;
    struct Case {
        double dpi;
        int w, h;
        std::pair<int, int> out;
    };
    const Case cases[] = {
        {96, 1200, 400, {600, 200}},
        {144, 1200, 400, {900, 300}},
        {72, 1200, 400, {600, 200}},   // never below 1
        {110, 1200, 400, {687, 229}},  // 600 * 110/96 = 687.5 truncated; 687/3 = 229
        {128, 1200, 400, {800, 267}},  // 266.67 rounds to 267
        {96, 1200, 401, {600, 200}},   // 200.5 ties to even: 200
        {96, 1200, 403, {600, 202}},   // 201.5 ties to even: 202
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(splash_size(c.dpi, c.w, c.h), c.out);
    }
}

TEST(SplashSize, FallbackFactorAndGeometry) {
    using ui_tk::detail::fallback_factor;
    // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4 (ties to even), 0.5 -> 0 raised to 1.
    for (auto [w, f] : {std::pair{900, 2}, {1500, 2}, {2100, 4}, {1800, 3}, {899, 1}, {300, 1}}) {
        EXPECT_EQ(fallback_factor(w), f) << w;
    }
    EXPECT_EQ(ui_tk::detail::centred_geometry(1920, 1080, 600, 200), "600x200+660+440");
    EXPECT_EQ(ui_tk::detail::centred_geometry(1000, 700, 1001, 200), "1001x200+-1+250");
}

// The splash shows our picture borderless, stays at least the minimum time
// from when it was drawn, and closes; close twice and finish after close
// do nothing.
TEST(SplashWindow, ShowsForTheMinimumTime) {
    test_support::PrivateFolders folders;
    tk::Interp interp("quorvane-test");
    interp.call({"wm", "withdraw", "."});
    ui_tk::Splash splash(interp);
    ASSERT_TRUE(splash.window().has_value());
    const tk::Widget win = *splash.window();
    EXPECT_TRUE(interp.call({"wm", "overrideredirect", win}).as_bool());
    EXPECT_GE(interp.call({"winfo", "reqwidth", win}).as_int(), ui_tk::SPLASH_WIDTH);
    splash.finish();
    EXPECT_GE(std::chrono::steady_clock::now() - splash.shown_at(), std::chrono::milliseconds(1200));
    EXPECT_FALSE(interp.exists(win));
    splash.close();
    // Nothing left to wait for: a timer due at once does not run inside.
    bool ran = false;
    tk::Timer due = interp.after(0, [&] { ran = true; });
    splash.finish();
    EXPECT_FALSE(ran);
}

// The PNG icon is used where the .ico file is not taken (X11).
TEST(SplashWindow, AppIconFromPng) {
    tk::Interp interp("quorvane-test");
    ui_tk::set_app_icon(interp);
    const std::string images = interp.call({"image", "names"}).str();
    EXPECT_NE(images, "");
}
