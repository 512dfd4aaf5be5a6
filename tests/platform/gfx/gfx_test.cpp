#include "platform/gfx/gfx.hpp"

#include "core/errors.hpp"
#include "platform/os/os.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::gfx;

namespace {

const Color RED{1.0, 0.0, 0.0, 1.0};
const Color WHITE{1.0, 1.0, 1.0, 1.0};

// Sum of pixel coverage (alpha / 255) over the image: the painted area.
double covered_area(const Image& img) {
    double sum = 0.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += (img.pixel(x, y) >> 24) / 255.0;
    return sum;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive pixel bounds; empty when x1 < x0
    bool empty() const { return x1 < x0; }
};

// Bounding box of the pixels that carry any paint.
Box painted_box(const Image& img) {
    Box b{img.width(), img.height(), -1, -1};
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) >> 24) != 0) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

void set_raw(Image& img, int x, int y, std::uint32_t argb) {
    std::uint8_t* p = img.data() + static_cast<std::size_t>(y) * img.stride() + 4 * x;
    std::memcpy(p, &argb, sizeof argb);
    img.mark_dirty();
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-gfx-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

}  // namespace

// ---------------------------------------------------------------------------
// Colours and images

TEST(GfxColor, ParsesHexForms) {
    EXPECT_EQ(Color::from_hex("#ff0000"), (Color{1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(Color::from_hex("#00FF00"), (Color{0.0, 1.0, 0.0, 1.0}));
    EXPECT_EQ(Color::from_hex("#00f"), (Color{0.0, 0.0, 1.0, 1.0}));
    const Color c = Color::from_hex("#33669980");
    EXPECT_DOUBLE_EQ(c.r, 0x33 / 255.0);
    EXPECT_DOUBLE_EQ(c.g, 0x66 / 255.0);
    EXPECT_DOUBLE_EQ(c.b, 0x99 / 255.0);
    EXPECT_DOUBLE_EQ(c.a, 0x80 / 255.0);
    for (const char* bad : {"", "#", "ff0000", "#ff00", "#gg0000", "#ff0000 ", "red", "#1234567"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Color::from_hex(bad), core::ValueError);
    }
}

TEST(GfxImage, SizeLimitsAndPixelBounds) {
    EXPECT_THROW(Image(-1, 5), core::ValueError);
    EXPECT_THROW(Image(5, 40000), core::ValueError);
    Image img(7, 3);
    EXPECT_EQ(img.width(), 7);
    EXPECT_EQ(img.height(), 3);
    EXPECT_GE(img.stride(), 28);
    EXPECT_EQ(img.pixel(6, 2), 0u);  // starts transparent
    EXPECT_THROW(img.pixel(7, 0), core::IndexError);
    EXPECT_THROW(img.pixel(0, -1), core::IndexError);
    Image moved = std::move(img);
    EXPECT_EQ(moved.width(), 7);
}

TEST(GfxImage, RgbaUnpremultipliesInRowOrder) {
    Image img(3, 2);
    // Premultiplied ARGB: alpha 0x80 with red 0x40 stands for straight red
    // 0x40 * 255 / 0x80 = 127.5, rounded to 128; green 0x80 is full 255.
    set_raw(img, 0, 0, 0x80408000u);
    set_raw(img, 1, 0, 0xFF102030u);  // opaque: unchanged
    set_raw(img, 2, 0, 0x00000000u);  // transparent
    set_raw(img, 0, 1, 0x01010101u);  // alpha 1, premultiplied 1: full channels
    set_raw(img, 1, 1, 0x33000033u);  // 20 % opaque blue
    set_raw(img, 2, 1, 0xFFFFFFFFu);
    const std::vector<std::uint8_t> expected = {
        128, 255, 0,   0x80, 0x10, 0x20, 0x30, 0xFF, 0,   0,   0, 0,
        255, 255, 255, 1,    0,    0,    255,  0x33, 255, 255, 255, 255,
    };
    EXPECT_EQ(img.rgba(), expected);
    EXPECT_EQ(img.rgba_at(0, 0), (Rgba8{128, 255, 0, 0x80}));
}

// ---------------------------------------------------------------------------
// Shapes

TEST(GfxPainter, FilledRectangleCoversExactlyItsPixels) {
    Image img(20, 20);
    {
        Painter p(img);
        p.set_color(RED);
        p.fill_rectangle(5, 5, 10, 10);
    }
    EXPECT_EQ(img.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(img.rgba_at(5, 5), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(img.rgba_at(14, 14), (Rgba8{255, 0, 0, 255}));
    for (auto [x, y] : {std::pair{2, 2}, {4, 10}, {15, 10}, {10, 4}, {10, 15}, {19, 19}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(img.pixel(x, y), 0u);
    }
    EXPECT_DOUBLE_EQ(covered_area(img), 100.0);
}

TEST(GfxPainter, HalfTransparentFillKeepsItsColour) {
    Image img(4, 4);
    {
        Painter p(img);
        p.set_color(Color{1.0, 0.0, 0.0, 0.5});
        p.fill_rectangle(0, 0, 4, 4);
    }
    const Rgba8 px = img.rgba_at(1, 1);
    EXPECT_EQ(px.r, 255);
    EXPECT_EQ(px.g, 0);
    EXPECT_EQ(px.b, 0);
    EXPECT_NEAR(px.a, 127.5, 0.6);
}

TEST(GfxPainter, ShapeAreasMatchGeometry) {
    struct Case {
        const char* name;
        void (*draw)(Painter&);
        double area;
        double tolerance;  // relative
    };
    const double pi = std::numbers::pi;
    // Ramanujan's perimeter of the 40 x 20 ellipse times the line width 2.
    const double ring = pi * (3 * (40 + 20) - std::sqrt((3 * 40 + 20) * (40 + 3 * 20))) * 2;
    const Case cases[] = {
        {"triangle", [](Painter& p) { std::vector<Point> t{{0, 0}, {100, 0}, {0, 100}}; p.fill_polygon(t); },
         5000.0, 0.005},
        {"concave L", [](Painter& p) {
             std::vector<Point> l{{10, 10}, {60, 10}, {60, 30}, {30, 30}, {30, 80}, {10, 80}};
             p.fill_polygon(l); },
         50 * 20 + 20 * 50, 0.001},
        {"ellipse", [](Painter& p) { p.fill_ellipse(50, 50, 40, 20); }, pi * 40 * 20, 0.005},
        {"circle", [](Painter& p) { p.fill_ellipse(50, 50, 30, 30); }, pi * 30 * 30, 0.005},
        {"ellipse outline", [](Painter& p) { p.set_line_width(2); p.stroke_ellipse(50, 50, 40, 20); },
         ring, 0.02},
        {"rectangle outline", [](Painter& p) { p.set_line_width(2); p.stroke_rectangle(20, 20, 40, 30); },
         42 * 32 - 38 * 28, 0.001},
        {"half circle arc", [](Painter& p) { p.set_line_width(2); p.arc(50, 50, 30, 0, std::numbers::pi); },
         pi * 30 * 2, 0.02},
        {"degenerate ellipse", [](Painter& p) { p.fill_ellipse(50, 50, 0, 20); }, 0.0, 0.0},
        {"non-finite polygon", [](Painter& p) {
             std::vector<Point> t{{0, 0}, {NAN, 0}, {0, 100}}; p.fill_polygon(t); },
         0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image img(100, 100);
        {
            Painter p(img);
            c.draw(p);
        }
        EXPECT_NEAR(covered_area(img), c.area, c.area * c.tolerance + 1e-9);
    }
}

TEST(GfxPainter, ArcRunsClockwiseOnScreen) {
    // From angle 0 to pi/2 the arc passes through the lower right quadrant.
    Image img(100, 100);
    {
        Painter p(img);
        p.set_line_width(4);
        p.arc(50, 50, 30, 0, std::numbers::pi / 2);
    }
    const Box b = painted_box(img);
    EXPECT_GE(b.x0, 47);
    EXPECT_GE(b.y0, 47);
    EXPECT_LE(b.x1, 82);
    EXPECT_LE(b.y1, 82);
}

TEST(GfxPainter, LineWidthDashAndCaps) {
    Image img(40, 40);
    {
        Painter p(img);
        p.set_line_width(2);
        p.line(0, 10, 40, 10);  // covers rows 9 and 10 exactly

        const double dash[] = {4.0, 4.0};
        p.set_dash(dash);
        p.line(0, 20, 40, 20);
        p.set_dash({});

        p.set_line_width(4);
        p.line(10, 30, 20, 30);  // butt: ends at x = 10 and 20
        p.set_line_cap(LineCap::Square);
        p.line(10, 36, 20, 36);  // square: extends 2 px past each end
    }
    for (int x : {0, 20, 39}) {
        EXPECT_EQ(img.pixel(x, 9), 0xFF000000u);
        EXPECT_EQ(img.pixel(x, 10), 0xFF000000u);
        EXPECT_EQ(img.pixel(x, 8), 0u);
        EXPECT_EQ(img.pixel(x, 11), 0u);
    }
    // Dash on for x in [0,4), off for [4,8), on for [8,12) ...
    EXPECT_EQ(img.pixel(1, 20), 0xFF000000u);
    EXPECT_EQ(img.pixel(5, 20), 0u);
    EXPECT_EQ(img.pixel(9, 20), 0xFF000000u);
    EXPECT_EQ(img.pixel(13, 20), 0u);
    EXPECT_EQ(img.pixel(9, 30), 0u);
    EXPECT_EQ(img.pixel(20, 30), 0u);
    EXPECT_EQ(img.pixel(9, 36), 0xFF000000u);
    EXPECT_EQ(img.pixel(8, 36), 0xFF000000u);
    EXPECT_EQ(img.pixel(7, 36), 0u);
    EXPECT_EQ(img.pixel(21, 36), 0xFF000000u);
}

TEST(GfxPainter, InvalidStyleIsRefused) {
    Image img(4, 4);
    Painter p(img);
    EXPECT_THROW(p.set_line_width(-1), core::ValueError);
    EXPECT_THROW(p.set_line_width(INFINITY), core::ValueError);
    const double negative[] = {2.0, -1.0};
    const double zeros[] = {0.0, 0.0};
    EXPECT_THROW(p.set_dash(negative), core::ValueError);
    EXPECT_THROW(p.set_dash(zeros), core::ValueError);
    EXPECT_THROW(p.set_color("#12"), core::ValueError);
    EXPECT_THROW(p.set_color(Color{NAN, 0, 0, 1}), core::ValueError);
}

TEST(GfxPainter, TransformsAndStateStack) {
    Image img(60, 60);
    {
        Painter p(img);
        p.save();
        p.translate(20, 30);
        p.fill_rectangle(0, 0, 5, 5);  // device [20,25) x [30,35)
        p.restore();
        p.fill_rectangle(0, 0, 2, 2);  // back at the origin

        p.save();
        p.rotate(std::numbers::pi / 2);  // user +x points down the screen
        p.fill_rectangle(40, -55, 10, 5);  // device x in [50,55), y in [40,50)
        p.restore();

        p.save();
        p.scale(3, 2);
        p.set_color(RED);
        p.fill_rectangle(1, 25, 2, 2);  // device [3,9) x [50,54)
        p.restore();
    }
    EXPECT_EQ(img.pixel(22, 32), 0xFF000000u);
    EXPECT_EQ(img.pixel(19, 32), 0u);
    EXPECT_EQ(img.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(img.pixel(52, 45), 0xFF000000u);
    EXPECT_EQ(img.pixel(45, 52), 0u);
    EXPECT_EQ(img.pixel(3, 50), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(8, 53), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(9, 53), 0u);
    EXPECT_DOUBLE_EQ(covered_area(img), 25 + 4 + 50 + 24);
}

TEST(GfxPainter, BadTransformIsRefusedAndPainterStaysUsable) {
    Image img(10, 10);
    Painter p(img);
    EXPECT_THROW(p.scale(0, 1), core::ValueError);
    EXPECT_THROW(p.scale(1e-200, 1e-200), core::ValueError);
    EXPECT_THROW(p.translate(NAN, 0), core::ValueError);
    EXPECT_THROW(p.rotate(INFINITY), core::ValueError);
    EXPECT_THROW(p.restore(), std::logic_error);
    p.fill_ellipse(5, 5, 1e-200, 1e-200);  // nothing visible, no broken state
    p.fill_rectangle(2, 2, 1, 1);
    EXPECT_EQ(img.pixel(2, 2), 0xFF000000u);
}

TEST(GfxPainter, BackgroundAndClearCoverWholeImageDespiteTransform) {
    Image img(8, 8);
    Painter p(img);
    p.translate(100, 100);
    p.scale(0.5, 0.5);
    p.fill_background(Color::from_hex("#336699"));
    EXPECT_EQ(img.pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(img.pixel(7, 7), 0xFF336699u);
    p.fill_background(Color{0, 0, 0, 0.0});  // replaces, does not blend
    EXPECT_EQ(img.pixel(3, 3), 0u);
    p.fill_background(WHITE);
    p.clear();
    EXPECT_EQ(img.pixel(3, 3), 0u);
}

// ---------------------------------------------------------------------------
// Text

TEST(GfxText, ExtentsFollowTextAndSize) {
    const Font f10{"DejaVu Sans", 10.0};
    const Font f20{"DejaVu Sans", 20.0};
    const TextExtents two = measure("ww", f10);
    const TextExtents four = measure("wwww", f10);
    const TextExtents big = measure("ww", f20);

    EXPECT_GT(two.width, 0.0);
    EXPECT_NEAR(four.width, 2 * two.width, 1.0);  // unhinted advances add up
    EXPECT_NEAR(big.width, 2 * two.width, 1.0);
    EXPECT_NEAR(big.height, 2 * two.height, 1.5);
    EXPECT_DOUBLE_EQ(four.height, two.height);  // one line: same line height
    EXPECT_GT(two.baseline, 0.0);
    EXPECT_LT(two.baseline, two.height);

    // Descender and capital: more ink height than lower-case "ww".
    const TextExtents wg = measure("Wg", f10);
    EXPECT_GT(wg.ink_height, two.ink_height + 2.0);
    // The ink of "ww" lies within the line, above the baseline.
    EXPECT_GE(two.ink_y, 0.0);
    EXPECT_LE(two.ink_y + two.ink_height, two.baseline + 0.5);
    EXPECT_GT(wg.ink_y + wg.ink_height, wg.baseline + 1.0);

    // Two lines are about twice as tall as one.
    EXPECT_NEAR(measure("w\nw", f10).height, 2 * measure("w", f10).height, 1.0);
    EXPECT_DOUBLE_EQ(measure("", f10).width, 0.0);
}

TEST(GfxText, PointAndPixelSizesAndStyles) {
    // 12 pt at 96 dpi is 16 px.
    Font points{"DejaVu Sans", 12.0};
    Font pixels{"DejaVu Sans", 16.0, true};
    EXPECT_NEAR(measure("Quorvane", points).width, measure("Quorvane", pixels).width, 0.01);
    // At 72 dpi a point is a pixel.
    EXPECT_NEAR(measure("Quorvane", Font{"DejaVu Sans", 16.0}, 72.0).width,
                measure("Quorvane", pixels).width, 0.01);

    Font bold = points;
    bold.bold = true;
    EXPECT_GT(measure("Quorvane", bold).width, measure("Quorvane", points).width);

    Font mono{"DejaVu Sans Mono", 12.0};
    EXPECT_NEAR(measure("iiii", mono).width, measure("WWWW", mono).width, 0.01);

    EXPECT_THROW(measure("x", Font{"DejaVu Sans", 0.0}), core::ValueError);
    EXPECT_THROW(measure("x", Font{"DejaVu Sans", NAN}), core::ValueError);
    EXPECT_THROW(measure("x", points, -1.0), core::ValueError);
}

TEST(GfxText, Utf8AndInvalidBytes) {
    const Font f{"DejaVu Sans", 12.0};
    // U+2212 MINUS SIGN and U+03C3 GREEK SMALL LETTER SIGMA have ink.
    EXPECT_GT(measure("\u2212\u03c3", f).ink_width, 5.0);
    // Invalid UTF-8 is drawn with a replacement character, not dropped.
    EXPECT_GT(measure("a\xff" "b", f).width, measure("ab", f).width);
}

TEST(GfxText, DrawnInkLandsWhereTheAnchorSays) {
    const Font font{"DejaVu Sans", 14.0};
    const std::string text = "Wg12";
    const TextExtents e = measure(text, font);
    struct Case {
        Anchor anchor;
        double fx, fy;
    };
    const Case cases[] = {
        {Anchor::NW, 0, 0},     {Anchor::N, 0.5, 0},   {Anchor::NE, 1, 0},
        {Anchor::W, 0, 0.5},    {Anchor::Center, 0.5, 0.5}, {Anchor::E, 1, 0.5},
        {Anchor::SW, 0, 1},     {Anchor::S, 0.5, 1},   {Anchor::SE, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        Image img(200, 120);
        {
            Painter p(img);
            p.draw_text(100, 60, text, font, c.anchor);
        }
        const Box b = painted_box(img);
        ASSERT_FALSE(b.empty());
        const double left = 100 - c.fx * e.width + e.ink_x;
        const double top = 60 - c.fy * e.height + e.ink_y;
        EXPECT_NEAR(b.x0, left, 1.5);
        EXPECT_NEAR(b.y0, top, 1.5);
        EXPECT_NEAR(b.x1 + 1, left + e.ink_width, 1.5);
        EXPECT_NEAR(b.y1 + 1, top + e.ink_height, 1.5);
    }
}

TEST(GfxText, PainterMeasureFollowsItsResolution) {
    Image img(10, 10);
    Painter p(img);
    const Font f{"DejaVu Sans", 12.0};
    EXPECT_NEAR(p.measure("abc", f).width, measure("abc", f).width, 0.01);
    p.set_dpi(192);
    EXPECT_NEAR(p.measure("abc", f).width, measure("abc", f, 192).width, 0.01);
    EXPECT_NEAR(p.measure("abc", f).width, 2 * measure("abc", f).width, 0.5);
}

// ---------------------------------------------------------------------------
// PNG

TEST_F(TempDir, PngRoundTripKeepsSizeAndPixels) {
    Image img(7, 5);
    {
        Painter p(img);
        p.set_color(RED);
        p.fill_rectangle(0, 0, 3, 5);
        p.set_color("#2040c0");
        p.fill_rectangle(3, 0, 2, 2);
    }
    set_raw(img, 6, 4, 0x80400020u);  // half transparent
    const fs::path file = dir / "figure.png";
    img.write_png(file);

    const std::string bytes = platform::os::read_file(file);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    const Image back = Image::load_png(file);
    ASSERT_EQ(back.width(), 7);
    ASSERT_EQ(back.height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(back.pixel(x, y), img.pixel(x, y));
        }
    const Rgba8 a = img.rgba_at(6, 4);
    const Rgba8 b = back.rgba_at(6, 4);
    EXPECT_EQ(b.a, a.a);
    EXPECT_NEAR(b.r, a.r, 1);
    EXPECT_NEAR(b.g, a.g, 1);
    EXPECT_NEAR(b.b, a.b, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(TempDir, OpaquePngLoadsAsOpaqueArgb) {
    Image img(4, 3);
    {
        Painter p(img);
        p.fill_background(Color::from_hex("#10a0ff"));
    }
    const Image back = Image::from_png_bytes(img.png_bytes());
    ASSERT_EQ(back.width(), 4);
    ASSERT_EQ(back.height(), 3);
    EXPECT_EQ(back.pixel(0, 0), 0xFF10A0FFu);
    EXPECT_EQ(back.pixel(3, 2), 0xFF10A0FFu);
    // A loaded image can be drawn on.
    Image copy = Image::from_png_bytes(img.png_bytes());
    {
        Painter p(copy);
        p.fill_rectangle(0, 0, 1, 1);
    }
    EXPECT_EQ(copy.pixel(0, 0), 0xFF000000u);
}

TEST_F(TempDir, PngErrors) {
    EXPECT_THROW(Image::from_png_bytes("not a png"), core::ValueError);
    EXPECT_THROW(Image::from_png_bytes(""), core::ValueError);
    Image img(3, 3);
    const std::string png = img.png_bytes();
    EXPECT_THROW(Image::from_png_bytes(png.substr(0, png.size() / 2)), core::ValueError);
    EXPECT_THROW(Image::load_png(dir / "missing.png"), fs::filesystem_error);
    EXPECT_THROW(img.write_png(dir / "no-folder" / "x.png"), fs::filesystem_error);
    EXPECT_THROW(Image(0, 5).png_bytes(), core::ValueError);
}
