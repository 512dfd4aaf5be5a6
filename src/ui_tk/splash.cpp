#include "ui_tk/splash.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

#include "core/numtext.hpp"
#include "platform/gfx/gfx.hpp"
#include "utils/paths.hpp"

namespace ui_tk {

namespace tk = platform::tk;

namespace detail {

std::pair<int, int> splash_size(double dpi, int img_w, int img_h) {
    const double scale = dpi / 96.0;
    const int w = static_cast<int>(SPLASH_WIDTH * std::max(1.0, scale));
    const int h = static_cast<int>(core::num::round_half_even(static_cast<double>(img_h) * w / img_w));
    return {w, h};
}

int fallback_factor(int width) {
    const double f = core::num::round_half_even(static_cast<double>(width) / SPLASH_WIDTH);
    return std::max(1, static_cast<int>(f));
}

std::string centred_geometry(int screen_w, int screen_h, int w, int h) {
    auto floor_half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    const int x = floor_half(screen_w - w);
    const int y = floor_half(screen_h - h);
    using core::num::integer;
    return integer(w) + "x" + integer(h) + "+" + integer(x) + "+" + integer(y);
}

}  // namespace detail

void set_app_icon(tk::Interp& interp) {
    try {
        interp.call({"wm", "iconbitmap", ".", "-default", utils::paths::resource_path(ICON_ICO)});
        return;
    } catch (const std::exception&) {
        // Not a system that takes .ico files: use the PNG.
    }
    try {
        auto photo = std::make_shared<tk::Photo>(interp.photo());
        interp.call({photo->name(), "read", utils::paths::resource_path(ICON_PNG)});
        interp.call({"wm", "iconphoto", ".", "-default", *photo});
        interp.keep_while_exists(interp.root(), photo);
    } catch (const std::exception&) {
        // The toolkit's own icon stays.
    }
}

Splash::Splash(tk::Interp& interp) : tk_(interp), shown_at_(std::chrono::steady_clock::now()) {
    try {
        build();
    } catch (const std::exception&) {
        close();
    }
}

Splash::~Splash() = default;

void Splash::build() {
    const tk::Widget win = tk_.unique_child(tk_.root(), "splash");
    tk_.call({"toplevel", win});
    win_ = win;
    tk_.call({"wm", "overrideredirect", win, 1});
    tk_.call({win, "configure", "-background", SPLASH_BG});
    try {
        tk_.call({"wm", "attributes", win, "-topmost", 1});
    } catch (const tk::TclError&) {
        // Shown without staying on top.
    }

    const std::string path = utils::paths::resource_path(SPLASH_IMAGE);
    auto photo = std::make_shared<tk::Photo>(tk_.photo());
    try {
        const platform::gfx::Image picture = platform::gfx::Image::load_png(path);
        const double dpi = tk_.call({"winfo", "fpixels", ".", "1i"}).as_double();
        const auto [w, h] = detail::splash_size(dpi, picture.width(), picture.height());
        const platform::gfx::Image shown = platform::gfx::resize_lanczos3(picture, w, h);
        photo->put_argb32_premultiplied(shown.data(), shown.width(), shown.height(), shown.stride());
    } catch (const std::exception&) {
        // The toolkit reads the PNG itself and only shrinks it.
        tk::Photo full = tk_.photo();
        tk_.call({full.name(), "read", path});
        const int factor = detail::fallback_factor(full.width());
        tk_.call({photo->name(), "copy", full, "-subsample", factor, factor});
    }
    tk_.keep_while_exists(win, photo);

    const tk::Widget label = win.child("picture");
    tk_.call({"label", label, "-image", *photo, "-borderwidth", 0, "-background", SPLASH_BG});
    tk_.call({"pack", label});
    tk_.update_idletasks();
    const int w = static_cast<int>(tk_.call({"winfo", "reqwidth", win}).as_int());
    const int h = static_cast<int>(tk_.call({"winfo", "reqheight", win}).as_int());
    const int sw = static_cast<int>(tk_.call({"winfo", "screenwidth", win}).as_int());
    const int sh = static_cast<int>(tk_.call({"winfo", "screenheight", win}).as_int());
    tk_.call({"wm", "geometry", win, detail::centred_geometry(sw, sh, w, h)});
    tk_.update();
    shown_at_ = std::chrono::steady_clock::now();
}

void Splash::finish() {
    if (!win_) return;
    const auto deadline =
        shown_at_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(MIN_SHOW_SECONDS));
    try {
        while (std::chrono::steady_clock::now() < deadline) {
            tk_.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } catch (const std::exception&) {
        // Stop waiting; close below.
    }
    close();
}

void Splash::close() {
    if (!win_) return;
    try {
        if (tk_.exists(*win_)) tk_.call({"destroy", *win_});
    } catch (const std::exception&) {
        // Counts as closed.
    }
    win_.reset();
}

}  // namespace ui_tk
