// Packed RGB images, whole-pixel lines and boxes on RGB images, alpha
// compositing and text on transparent pictures.
#include "platform/gfx/gfx.hpp"
#include "platform/gfx/packed_image.hpp"
#include "platform/gfx/rgb_painter.hpp"
#include "platform/gfx/truetype.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

using namespace platform::gfx;

namespace {

constexpr Rgb8 INK{15, 23, 42};
constexpr Rgb8 RED{200, 0, 0};

// Rows (or columns) of a line of pixels that are exactly `c`.
std::vector<int> rows_of(const RgbImage& img, int x, Rgb8 c) {
    std::vector<int> out;
    for (int y = 0; y < img.height(); ++y)
        if (img.at(x, y) == c) out.push_back(y);
    return out;
}

std::vector<int> cols_of(const RgbImage& img, int y, Rgb8 c) {
    std::vector<int> out;
    for (int x = 0; x < img.width(); ++x)
        if (img.at(x, y) == c) out.push_back(x);
    return out;
}

std::vector<int> range(int a, int b) {
    std::vector<int> v;
    for (int k = a; k <= b; ++k) v.push_back(k);
    return v;
}

}  // namespace

TEST(PackedImage, GivesTheSamePixelsBackAndIsSmallForAPage) {
    RgbImage page(816, 1056);
    for (int x = 100; x < 700; ++x) page.set(x, 300, INK);
    for (int k = 0; k < 500; ++k) page.set((k * 37) % 816, (k * 91) % 1056, Rgb8{static_cast<std::uint8_t>(k), 3, 9});
    page.set(815, 1055, RED);  // the last pixel in a run of its own
    const PackedImage packed(page);
    EXPECT_EQ(packed.width(), 816);
    EXPECT_EQ(packed.height(), 1056);
    EXPECT_TRUE(packed.unpack().same_pixels(page));
    EXPECT_LT(packed.size_bytes(), 816u * 1056u * 4u / 50u);

    // Every pixel different: literal runs only.
    RgbImage noisy(37, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            noisy.set(x, y, Rgb8{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 13), 1});
    EXPECT_TRUE(PackedImage(noisy).unpack().same_pixels(noisy));
    EXPECT_TRUE(PackedImage(RgbImage(0, 0)).unpack().same_pixels(RgbImage(0, 0)));
    EXPECT_TRUE(PackedImage(RgbImage(1, 1, RED)).unpack().same_pixels(RgbImage(1, 1, RED)));
}

// Read row by row, a packed image gives the rows of its unpacked image:
// runs that go on from one row into the next (white above all), literal
// pixels across a row's end, rows of one pixel; past the last row there is
// none.
TEST(PackedImage, RowsAreTheUnpackedImagesRows) {
    RgbImage page(97, 40);
    for (int x = 10; x < 60; ++x) page.set(x, 5, INK);
    for (int y = 20; y < 24; ++y)
        for (int x = 90; x < 97; ++x) page.set(x, y, Rgb8{static_cast<std::uint8_t>(x * y), 7, 9});  // literals to the row's end
    for (int x = 0; x < 5; ++x) page.set(x, 21, Rgb8{1, static_cast<std::uint8_t>(x), 3});           // ... and on at its start
    for (int x = 0; x < 97; ++x) page.set(x, 39, RED);  // a run that ends the image
    RgbImage column(1, 9, INK);
    column.set(0, 4, RED);
    for (const RgbImage* img : {&page, &column}) {
        const PackedImage packed(*img);
        const RgbImage unpacked = packed.unpack();
        PackedImage::Rows rows(packed);
        std::vector<std::uint32_t> row(static_cast<std::size_t>(img->width()), 0xDEADBEEFu);
        for (int y = 0; y < img->height(); ++y) {
            rows.next(row.data());
            EXPECT_TRUE(std::equal(row.begin(), row.end(), unpacked.words() + static_cast<std::size_t>(y) * img->width()))
                << y;
        }
        EXPECT_THROW(rows.next(row.data()), std::logic_error);
    }
}

TEST(PackedImage, IgnoresTheUnusedTopByte) {
    RgbImage img(300, 2);
    for (int x = 0; x < 300; ++x) img.words()[x] |= (x % 2 ? 0xFF000000u : 0u);
    const PackedImage packed(img);
    EXPECT_LT(packed.size_bytes(), 20u);  // one white run, not 300 literals
    EXPECT_EQ(packed.unpack().at(5, 0), WHITE_RGB);
}

TEST(RgbPainter, AxisAlignedLinesCoverWholePixels) {
    struct Case {
        double at;
        int width;
        int first, last;
    };
    // Width w at coordinate c covers w pixels from floor(c − w/2 + 0.5).
    const Case cases[] = {{318, 1, 318, 318}, {323, 3, 322, 324}, {318, 2, 317, 318}, {646, 6, 643, 648},
                          {318.4, 1, 318, 318}, {318.6, 1, 318, 318}, {10.5, 2, 10, 11}};
    for (const Case& c : cases) {
        RgbImage img(200, 700);
        {
            RgbPainter p(img);
            p.line(20, c.at, 120, c.at, INK, c.width);
            p.line(c.at / 4, 600, c.at / 4, 650, RED, c.width);  // vertical, same rule
        }
        EXPECT_EQ(rows_of(img, 60, INK), range(c.first, c.last)) << c.at << " " << c.width;
        EXPECT_EQ(cols_of(img, 620, INK).size(), 0u);
        // Along the line: both end pixels included.
        EXPECT_EQ(cols_of(img, c.first, INK), range(20, 120));
    }
}

TEST(RgbPainter, FillsTouchWithoutOverlapAndOutlinesShareBorders) {
    RgbImage img(100, 60);
    {
        RgbPainter p(img);
        p.fill(0, 0, 100, 14, INK);
        p.fill(0, 14, 100, 18, RED);
        p.outline(10, 30, 40, 50, INK, 1);
        p.outline(40, 30, 70, 50, INK, 1);
    }
    EXPECT_EQ(rows_of(img, 50, INK), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 30, 50}));
    EXPECT_EQ(rows_of(img, 50, RED), range(14, 17));
    // Borders at 10, 40 (shared) and 70; inside white.
    EXPECT_EQ(cols_of(img, 40, INK), (std::vector<int>{10, 40, 70}));
    EXPECT_EQ(img.at(25, 40), WHITE_RGB);

    // A border two pixels wide stays inside the box.
    RgbImage box(40, 40);
    {
        RgbPainter p(box);
        p.outline(5, 5, 30, 30, RED, 2);
    }
    EXPECT_EQ(cols_of(box, 17, RED), (std::vector<int>{5, 6, 29, 30}));
}

TEST(RgbPainter, CompositesThroughAlpha) {
    Image pic(4, 4);
    {
        Painter p(pic);
        p.set_color(Color{0, 0, 1, 0.5});
        p.fill_rectangle(0, 0, 2, 4);
    }
    RgbImage img(10, 10, RED);
    {
        RgbPainter p(img);
        p.composite(pic, 3, 3);
    }
    const Rgb8 half = img.at(3, 3);
    EXPECT_NEAR(half.r, 100, 1);
    EXPECT_NEAR(half.b, 128, 1);
    EXPECT_EQ(img.at(5, 5), RED);  // transparent part
    EXPECT_EQ(img.at(2, 3), RED);
}

TEST(TrueTypeText, AnchorsAgreeOnBothImageKinds) {
    const auto f = TrueTypeFont::default_font(20);
    const auto [l, b] = f->origin(100, 50, "Ab", "ma");
    EXPECT_DOUBLE_EQ(l, 100 - f->advance("Ab") / 2);
    EXPECT_DOUBLE_EQ(b, 50 + f->ascent());
    EXPECT_DOUBLE_EQ(f->origin(0, 50, "x", "lm").second, 50 + (f->ascent() - f->descent()) / 2);
    EXPECT_DOUBLE_EQ(f->origin(30, 50, "x", "rs").first, 30 - f->advance("x"));
    EXPECT_THROW(f->origin(0, 0, "x", "lt"), std::exception);
    Image argb(60, 30);
    f->draw(argb, 2, 15, "QV", INK, "lm");
    int opaque = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) opaque += argb.rgba_at(x, y).a == 255;
    EXPECT_GT(opaque, 20);
    EXPECT_EQ(argb.rgba_at(59, 0).a, 0);
}
