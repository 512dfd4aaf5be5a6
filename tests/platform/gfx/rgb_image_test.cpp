// RGB images: paste, compositing over a background, PNG, Lanczos-3.
#include "platform/gfx/resample.hpp"
#include "platform/gfx/rgb_image.hpp"

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

using namespace platform::gfx;

TEST(RgbImage, SizesAndPixels) {
    RgbImage img(3, 2, Rgb8{1, 2, 3});
    EXPECT_EQ(img.at(2, 1), (Rgb8{1, 2, 3}));
    img.set(0, 0, Rgb8{9, 8, 7});
    EXPECT_EQ(img.at(0, 0), (Rgb8{9, 8, 7}));
    EXPECT_THROW(img.at(3, 0), core::IndexError);
    EXPECT_THROW(RgbImage(-1, 2), core::ValueError);
    EXPECT_THROW(RgbImage(32768, 1), core::ValueError);
    EXPECT_EQ(RgbImage(0, 0).width(), 0);
}

// Every word of a new image holds its fill, its top byte clear, whatever
// the memory held before (each size made where an image of another colour
// has just been let go) and however many words are left past the last
// whole round of the fill.
TEST(RgbImage, EveryWordHoldsTheFill) {
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 1}, std::pair{8, 1}, std::pair{9, 1}, std::pair{3, 5},
                               std::pair{17, 3}, std::pair{64, 64}, std::pair{613, 411}}) {
        std::optional<RgbImage> before(std::in_place, w, h, Rgb8{0xAB, 0xCD, 0xEF});
        before->words()[0] = 0xFF000000u;
        before.reset();
        const RgbImage img(w, h, Rgb8{1, 2, 3});
        const std::uint32_t* p = img.words();
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++k)
            if (p[k] != 0x00010203u) ++wrong;
        EXPECT_EQ(wrong, 0u) << w << " x " << h;
        const RgbImage white(w, h);
        EXPECT_EQ(white.words()[static_cast<std::size_t>(w) * h - 1], 0x00FFFFFFu) << w << " x " << h;
    }
}

TEST(RgbImage, PasteIsClipped) {
    RgbImage dst(4, 4);
    const RgbImage src(3, 3, Rgb8{0, 0, 0});
    paste(dst, src, 2, -1);
    EXPECT_EQ(dst.at(2, 0), (Rgb8{0, 0, 0}));
    EXPECT_EQ(dst.at(3, 1), (Rgb8{0, 0, 0}));
    EXPECT_EQ(dst.at(2, 2), WHITE_RGB);
    EXPECT_EQ(dst.at(1, 0), WHITE_RGB);
    paste(dst, src, 10, 10);  // entirely outside: nothing
    paste(dst, src, -3, 0);
    EXPECT_EQ(dst.at(0, 0), WHITE_RGB);
}

TEST(RgbImage, OverBackgroundBlendsByAlpha) {
    Image argb(2, 1);
    {
        Painter p(argb);
        p.set_color(Color{1.0, 0.0, 0.0, 1.0});
        p.fill_rectangle(0, 0, 1, 1);
        p.set_color(Color{0.0, 0.0, 1.0, 0.5});
        p.fill_rectangle(1, 0, 1, 1);
    }
    const RgbImage out = over_background(argb);
    EXPECT_EQ(out.at(0, 0), (Rgb8{255, 0, 0}));
    const Rgb8 half = out.at(1, 0);  // 0.5 blue over white
    EXPECT_NEAR(half.r, 127, 1);
    EXPECT_NEAR(half.g, 127, 1);
    EXPECT_EQ(half.b, 255);
}

TEST(RgbImage, PngRoundTrip) {
    RgbImage img(5, 4, Rgb8{10, 200, 30});
    img.set(4, 3, Rgb8{0, 0, 0});
    const Image back = Image::from_png_bytes(png_bytes(img));
    EXPECT_EQ(back.width(), 5);
    EXPECT_EQ(back.rgba_at(0, 0), (Rgba8{10, 200, 30, 255}));
    EXPECT_EQ(back.rgba_at(4, 3), (Rgba8{0, 0, 0, 255}));
    EXPECT_THROW(png_bytes(RgbImage(0, 3)), core::ValueError);
}

// Every pixel of an image of odd size comes back from its PNG as it was,
// whatever its unused top byte holds; a resolution goes in a pHYs chunk
// right after the header (2,835 dots a metre at 72 dpi), and the chunks'
// checksums are what a PNG reader checks (Cairo's refuses a bad one).
TEST(RgbImage, PngKeepsEveryPixelAndStatesItsResolution) {
    RgbImage img(37, 23);
    std::uint32_t seed = 12345;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Flat runs among noise, as in a drawing.
            const std::uint32_t colour = (x / 5 + y / 4) % 3 == 0 ? 0xFFFFFFu : seed >> 8;
            img.words()[static_cast<std::size_t>(y) * img.width() + x] = colour | (seed << 24);
        }
    }
    for (const std::optional<double> dpi : {std::optional<double>(), std::optional<double>(72.0)}) {
        const std::string png = png_bytes(img, dpi);
        const Image back = Image::from_png_bytes(png);
        ASSERT_EQ(back.width(), img.width());
        ASSERT_EQ(back.height(), img.height());
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const Rgb8 want = img.at(x, y);
                ASSERT_EQ(back.rgba_at(x, y), (Rgba8{want.r, want.g, want.b, 255})) << x << ", " << y;
            }
        }
        EXPECT_EQ(png.compare(12, 4, "IHDR"), 0);
        if (!dpi) {
            EXPECT_EQ(png.find("pHYs"), std::string::npos);
            continue;
        }
        ASSERT_EQ(png.compare(37, 4, "pHYs"), 0);  // 8 (signature) + 25 (IHDR) + 4 (length)
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
        EXPECT_EQ((byte(41) << 24) | (byte(42) << 16) | (byte(43) << 8) | byte(44), 2835u);
        EXPECT_EQ(png_with_resolution(png, 72.0), png);
    }
}

TEST(Lanczos3, KeepsFlatColourAndAveragesWhenShrinking) {
    const RgbImage flat(40, 30, Rgb8{90, 120, 150});
    const RgbImage small = resize_lanczos3(flat, 13, 7);
    EXPECT_EQ(small.width(), 13);
    EXPECT_EQ(small.height(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_EQ(small.at(x, y), (Rgb8{90, 120, 150}));

    // Alternating black and white columns shrink to mid grey.
    RgbImage stripes(64, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; x += 2) stripes.set(x, y, Rgb8{0, 0, 0});
    const RgbImage grey = resize_lanczos3(stripes, 16, 2);
    EXPECT_NEAR(grey.at(8, 1).r, 128, 3);
    // A hard edge stays in place.
    RgbImage edge(40, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x) edge.set(x, y, Rgb8{0, 0, 0});
    const RgbImage half = resize_lanczos3(edge, 20, 2);
    EXPECT_LT(half.at(8, 0).r, 10);
    EXPECT_GT(half.at(11, 0).r, 245);
    EXPECT_THROW(resize_lanczos3(edge, 0, 3), core::ValueError);
}
