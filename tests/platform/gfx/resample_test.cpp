#include "platform/gfx/gfx.hpp"

#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::gfx;

namespace {

Image solid(int w, int h, const Color& c) {
    Image img(w, h);
    Painter p(img);
    p.fill_background(c);
    return img;
}

}  // namespace

// A flat colour stays exactly that colour at any size: the weights of each
// output pixel sum to one.
TEST(GfxResample, FlatColourStaysFlat) {
    const Image src = solid(120, 40, Color::from_hex("#3366cc"));
    for (auto [w, h] : {std::pair{60, 20}, std::pair{300, 100}, std::pair{7, 3}, std::pair{121, 41}}) {
        SCOPED_TRACE(w);
        const Image out = resize_lanczos3(src, w, h);
        ASSERT_EQ(out.width(), w);
        ASSERT_EQ(out.height(), h);
        for (int y : {0, h / 2, h - 1}) {
            for (int x : {0, w / 2, w - 1}) {
                EXPECT_EQ(out.rgba_at(x, y), (Rgba8{0x33, 0x66, 0xcc, 255}));
            }
        }
    }
}

// Halving a two-colour split keeps the halves apart: far from the edge the
// colours are unchanged, and the edge's pixels lie between them.
TEST(GfxResample, HalvingKeepsAnEdgeInPlace) {
    Image src(200, 10);
    {
        Painter p(src);
        p.fill_background(Color::from_hex("#000000"));
        p.set_color(Color::from_hex("#ffffff"));
        p.fill_rectangle(100, 0, 100, 10);
    }
    const Image out = resize_lanczos3(src, 100, 5);
    EXPECT_EQ(out.rgba_at(10, 2).r, 0);
    EXPECT_EQ(out.rgba_at(90, 2).r, 255);
    // The edge sits between output pixels 49 and 50.
    EXPECT_LT(out.rgba_at(48, 2).r, 40);
    EXPECT_GT(out.rgba_at(51, 2).r, 215);
}

// Transparent pixels carry no colour into the opaque ones (premultiplied),
// and ringing never gives colour above alpha.
TEST(GfxResample, TransparentBorderDoesNotDarken) {
    Image src(40, 40);
    {
        Painter p(src);
        p.set_color(Color::from_hex("#ffffff"));
        p.fill_rectangle(10, 10, 20, 20);
    }
    const Image out = resize_lanczos3(src, 20, 20);
    const Rgba8 centre = out.rgba_at(10, 10);
    EXPECT_EQ(centre, (Rgba8{255, 255, 255, 255}));
    for (int x = 0; x < 20; ++x) {
        const std::uint32_t px = out.pixel(x, 10);
        const unsigned a = px >> 24;
        EXPECT_LE((px >> 16) & 0xFFu, a);
    }
}

TEST(GfxResample, RefusesBadSizes) {
    const Image src = solid(4, 4, Color::from_hex("#ffffff"));
    EXPECT_THROW(resize_lanczos3(src, 0, 4), core::ValueError);
    EXPECT_THROW(resize_lanczos3(src, 4, 40000), core::ValueError);
}
