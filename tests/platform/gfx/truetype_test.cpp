// TrueType fonts shared by threads: loaded, measured, drawn and let go at
// once on many threads, at the same few sizes.
#include "platform/gfx/truetype.hpp"

#include "platform/gfx/gfx.hpp"
#include "platform/gfx/rgb_image.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using platform::gfx::Image;
using platform::gfx::RgbImage;
using platform::gfx::TrueTypeFont;

namespace {

const std::string TEXT = "N = -12.5 kN (3) \u03b1\u00b2";

// A checksum of what `font` draws of TEXT on an image of its own.
std::uint64_t drawn(const TrueTypeFont& font) {
    RgbImage img(260, 48);
    font.draw(img, 2, 4, TEXT, {0, 0, 0}, "la");
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) h = (h ^ img.at(x, y).r) * 1099511628211ull;
    return h;
}

}  // namespace

// Threads draw with the same few fonts by turns, each on images of its
// own, and now and then load a font anew and let it go: every text must
// come out as it does on one thread, and no font may be let go by one
// thread while another is taking it up.
TEST(TrueTypeThreads, FontsDrawnByTurnsOnManyThreads) {
    const std::string file = TrueTypeFont::matching_file("DejaVu Sans");
    ASSERT_FALSE(file.empty());
    std::vector<std::shared_ptr<const TrueTypeFont>> fonts;
    std::vector<double> advances;
    std::vector<std::uint64_t> sums;
    for (double px : {9.0, 12.0, 13.0, 17.0}) {
        fonts.push_back(TrueTypeFont::load(file, px));
        advances.push_back(fonts.back()->advance(TEXT));
        sums.push_back(drawn(*fonts.back()));
    }
    constexpr int THREADS = 16;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            Image argb(40, 24);
            for (int i = 0; i < 20000; ++i) {
                const std::size_t k = static_cast<std::size_t>(i + t) % fonts.size();
                const TrueTypeFont& f = *fonts[k];
                f.draw(argb, 2, 2, TEXT.substr(0, 1 + i % 3), {0, 0, 0}, "la");
                if (i % 64 == 0) {
                    const auto again = TrueTypeFont::load(file, f.size_px() + 1 + i % 5);
                    again->draw(argb, 2, 2, "N", {0, 0, 0}, "la");
                }
                if (i % 2500 == 0 && (f.advance(TEXT) != advances[k] || drawn(f) != sums[k])) ++wrong;
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
