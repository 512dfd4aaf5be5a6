#include "platform/gfx/gfx.hpp"

#include "core/errors.hpp"
#include "platform/gfx/resample.hpp"
#include "platform/gfx/rgb_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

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

namespace {

// Lanczos-3 from its definition: L(x) = sinc(x) sinc(x/3) for |x| < 3,
// widened by the shrink factor, weights normalised, rows then columns.
double lanczos(double x) {
    if (std::abs(x) >= 3.0) return 0.0;
    const auto sinc = [](double t) { return t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t); };
    return sinc(x) * sinc(x / 3.0);
}

std::vector<std::vector<double>> weights(int src, int dst) {
    const double scale = static_cast<double>(src) / dst, widen = std::max(scale, 1.0);
    std::vector<std::vector<double>> w(dst, std::vector<double>(src, 0.0));
    for (int i = 0; i < dst; ++i) {
        double sum = 0.0;
        for (int j = 0; j < src; ++j) sum += w[i][j] = lanczos((j + 0.5 - (i + 0.5) * scale) / widen);
        for (double& v : w[i]) v /= sum;
    }
    return w;
}

}  // namespace

// A few marks on a white ground (most of a figure is white): every output
// pixel is what the filter gives by its definition, to one level, and the
// white far from the marks stays exactly white.
TEST(GfxResample, MarksOnWhiteFilterAsByTheDefinition) {
    for (auto [w, h, dw, dh] : {std::array{90, 70, 81, 63}, std::array{64, 48, 32, 24}, std::array{40, 30, 57, 41}}) {
        SCOPED_TRACE(dw);
        RgbImage src(w, h);
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(dw);
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int k = 0; k < 12; ++k) {
            const int x0 = static_cast<int>(next() % (w / 2)), y0 = static_cast<int>(next() % (h - 2));
            const Rgb8 c{static_cast<std::uint8_t>(next() >> 24), static_cast<std::uint8_t>(next() >> 24),
                         static_cast<std::uint8_t>(next() >> 24)};
            for (int x = x0; x < x0 + 6; ++x) src.set(x, y0, c);  // a short line
            src.set(x0, y0 + 1, c);
        }
        const RgbImage out = resize_lanczos3(src, dw, dh);
        const auto wx = weights(w, dw), wy = weights(h, dh);
        int differ = 0;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                double want[3] = {0, 0, 0};
                for (int sy = 0; sy < h; ++sy) {
                    if (wy[y][sy] == 0.0) continue;
                    for (int sx = 0; sx < w; ++sx) {
                        const Rgb8 p = src.at(sx, sy);
                        const double k = wy[y][sy] * wx[x][sx];
                        want[0] += k * p.r;
                        want[1] += k * p.g;
                        want[2] += k * p.b;
                    }
                }
                const Rgb8 got = out.at(x, y);
                const double g[3] = {double(got.r), double(got.g), double(got.b)};
                for (int ch = 0; ch < 3; ++ch) {
                    const double v = std::clamp(want[ch], 0.0, 255.0);
                    if (std::abs(g[ch] - v) > 1.0) ++differ;
                }
            }
        EXPECT_EQ(differ, 0);
        // The right quarter of the source has no marks, so the output a
        // filter's reach away from them is white.
        for (int y = 0; y < dh; ++y) EXPECT_EQ(out.at(dw - 1, y), WHITE_RGB) << y;
    }
}

// Rows that do not begin in the colour of the rest of the image: a dark
// frame down the left edge, a few whole rows of one colour and marks on
// white, shrunk slightly (as a figure with a legend is) and enlarged.
// Every output pixel is what the filter gives by its definition, the
// white between the marks exactly white.
TEST(GfxResample, RowsOfSeveralGroundsFilterAsByTheDefinition) {
    constexpr Rgb8 FRAME{15, 23, 42}, BAND{200, 30, 30};
    for (auto [w, h, dw, dh] : {std::array{96, 80, 91, 76}, std::array{50, 44, 73, 61}}) {
        SCOPED_TRACE(dw);
        RgbImage src(w, h);
        std::uint32_t seed = 777u + static_cast<std::uint32_t>(dw);
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3; ++x) src.set(x, y, FRAME);
        for (int y = h / 3; y < h / 3 + 4; ++y)
            for (int x = 0; x < w; ++x) src.set(x, y, BAND);
        for (int k = 0; k < 10; ++k) {
            const int x0 = 10 + static_cast<int>(next() % (w / 3)), y0 = h / 2 + static_cast<int>(next() % (h / 3));
            for (int x = x0; x < x0 + 5; ++x) src.set(x, y0, FRAME);
        }
        const RgbImage out = resize_lanczos3(src, dw, dh);
        const auto wx = weights(w, dw), wy = weights(h, dh);
        int differ = 0;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                double want[3] = {0, 0, 0};
                for (int sy = 0; sy < h; ++sy) {
                    if (wy[y][sy] == 0.0) continue;
                    for (int sx = 0; sx < w; ++sx) {
                        const Rgb8 p = src.at(sx, sy);
                        const double k = wy[y][sy] * wx[x][sx];
                        want[0] += k * p.r;
                        want[1] += k * p.g;
                        want[2] += k * p.b;
                    }
                }
                const Rgb8 got = out.at(x, y);
                const double g[3] = {double(got.r), double(got.g), double(got.b)};
                for (int ch = 0; ch < 3; ++ch)
                    if (std::abs(g[ch] - std::clamp(want[ch], 0.0, 255.0)) > 1.0) ++differ;
            }
        EXPECT_EQ(differ, 0);
        // Above the band, right of the frame's reach: white.
        for (int x = dw / 2; x < dw; ++x) EXPECT_EQ(out.at(x, 2), WHITE_RGB) << x;
    }
}

// Resizing straight into a larger image leaves the same pixels as resizing
// and pasting: a page's shrink and enlargement at the offsets a sheet
// centres them at, a flush corner, and a rectangle past the edge refused.
TEST(GfxResample, IntoADestinationAsResizingThenPasting) {
    struct Case {
        int sw, sh, w, h, dw, dh, x, y;
    };
    const Case cases[] = {
        {163, 211, 158, 205, 170, 230, 6, 12},  // the letter page onto A4, in small
        {40, 30, 97, 73, 100, 80, 1, 3},        // enlarged
        {50, 50, 25, 25, 25, 25, 0, 0},         // the whole destination
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
        RgbImage src(c.sw, c.sh, Rgb8{255, 255, 255});
        for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw; ++x)
                if ((x * 7 + y * 3) % 11 < 3 || (y > c.sh / 2 && x < c.sw / 3))
                    src.set(x, y, Rgb8{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 3), 40});
        RgbImage pasted(c.dw, c.dh, Rgb8{255, 255, 255});
        paste(pasted, resize_lanczos3(src, c.w, c.h), c.x, c.y);
        RgbImage direct(c.dw, c.dh, Rgb8{255, 255, 255});
        resize_lanczos3_into(src, direct, c.x, c.y, c.w, c.h);
        EXPECT_TRUE(std::equal(direct.words(), direct.words() + c.dw * c.dh, pasted.words()));
    }
    RgbImage small(10, 10);
    EXPECT_THROW(resize_lanczos3_into(RgbImage(20, 20), small, 1, 0, 10, 10), core::ValueError);
}

namespace {

// The reach of each output pixel's taps: from floor(c - 3w) to
// ceil(c + 3w) about its centre c in source pixels, within the source,
// w the shrink factor (1 when enlarging).
std::vector<std::pair<int, int>> reach(int src, int dst) {
    const double scale = static_cast<double>(src) / dst, widen = std::max(scale, 1.0);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * scale;
        out.emplace_back(std::max(0, static_cast<int>(std::floor(centre - 3.0 * widen))),
                         std::min(src - 1, static_cast<int>(std::ceil(centre + 3.0 * widen))));
    }
    return out;
}

// The separable filter pixel by pixel, four byte channels of the words
// (bits 24, 16, 8, 0) in doubles: each source row filtered at every output
// column, then every output column filtered down.  A value whose taps all
// read one colour is that colour (its weights sum to one); every other is
// the sum over every source pixel in ascending order from 0 (the zero
// weights outside the taps' reach change no sum).  An output pixel whose
// taps all read one such colour is that colour (with `premultiplied`, only
// a colour within its alpha, the top channel); every other is its sum
// rounded half up and clamped, the colour channels kept within alpha with
// `premultiplied`.  The bytes a resize must give, to the bit, however it
// finds where the colour changes.
std::vector<std::uint32_t> plain_filter(const std::vector<std::uint32_t>& src, int sw, int sh, int w, int h,
                                        bool premultiplied) {
    const auto wx = weights(sw, w), wy = weights(sh, h);
    const auto rx = reach(sw, w), ry = reach(sh, h);
    const auto level = [](std::uint32_t word, int ch) { return static_cast<double>((word >> (24 - 8 * ch)) & 0xFFu); };
    std::vector<double> rows(static_cast<std::size_t>(sh) * w * 4);
    std::vector<std::optional<std::uint32_t>> copies(static_cast<std::size_t>(sh) * w);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t* row = src.data() + static_cast<std::size_t>(y) * sw;
            const std::size_t at = static_cast<std::size_t>(y) * w + x;
            if (std::all_of(row + rx[x].first, row + rx[x].second + 1, [&](std::uint32_t p) { return p == row[rx[x].first]; }))
                copies[at] = row[rx[x].first];
            for (int ch = 0; ch < 4; ++ch) {
                double sum = 0.0;
                for (int j = 0; j < sw; ++j) sum += wx[x][j] * level(row[j], ch);
                rows[at * 4 + ch] = copies[at] ? level(*copies[at], ch) : sum;
            }
        }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto first = copies[static_cast<std::size_t>(ry[y].first) * w + x];
            bool one = first.has_value();
            for (int j = ry[y].first; j <= ry[y].second; ++j) one = one && copies[static_cast<std::size_t>(j) * w + x] == first;
            std::uint32_t lv[4];
            for (int ch = 0; ch < 4; ++ch) {
                double sum = 0.0;
                for (int j = 0; j < sh; ++j) sum += wy[y][j] * rows[(static_cast<std::size_t>(j) * w + x) * 4 + ch];
                lv[ch] = !(sum > 0.0) ? 0u : sum >= 255.0 ? 255u : static_cast<std::uint32_t>(sum + 0.5);
            }
            if (premultiplied)
                for (int ch = 1; ch < 4; ++ch) lv[ch] = std::min(lv[ch], lv[0]);
            const bool within = !premultiplied || (level(*first, 1) <= level(*first, 0) && level(*first, 2) <= level(*first, 0) &&
                                                   level(*first, 3) <= level(*first, 0));
            out[static_cast<std::size_t>(y) * w + x] =
                one && within ? *first : lv[0] << 24 | lv[1] << 16 | lv[2] << 8 | lv[3];
        }
    return out;
}

std::vector<std::uint32_t> words_of(const RgbImage& img) {
    return {img.words(), img.words() + static_cast<std::size_t>(img.width()) * img.height()};
}

std::vector<std::uint32_t> words_of(const Image& img) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) out.push_back(img.pixel(x, y));
    return out;
}

// Opaque pictures of the kinds a page holds, each shrunk as a page is
// onto a sheet (by about 3 %), halved and enlarged.
RgbImage page_like(int kind, int w, int h) {
    constexpr Rgb8 INK{15, 23, 42}, RULE{203, 213, 225}, SHADE{241, 245, 249};
    RgbImage img(w, h);
    std::uint32_t seed = 99u + static_cast<std::uint32_t>(kind);
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    switch (kind) {
        case 0:  // lines of "text": strokes two pixels wide, words apart
            for (int line = 4; line + 9 < h; line += 14)
                for (int x = 6; x < w - 6; x += 2 + static_cast<int>(next() % 4)) {
                    if (next() % 7 == 0) x += 6;  // a word gap
                    const int top = line + static_cast<int>(next() % 3), bottom = line + 7 + static_cast<int>(next() % 3);
                    for (int y = top; y < bottom && x + 1 < w; ++y) {
                        img.set(x, y, INK);
                        img.set(x + 1, y, next() % 3 == 0 ? Rgb8{120, 130, 150} : INK);  // antialiased edge
                    }
                }
            break;
        case 1:  // a table: shaded header band, rules, a frame, grey cells
            for (int y = 0; y < h / 5; ++y)
                for (int x = 0; x < w; ++x) img.set(x, y, SHADE);
            for (int y = h / 5; y < h; y += 9)
                for (int x = 0; x < w; ++x) img.set(x, y, RULE);
            for (int y = 0; y < h; ++y) {
                img.set(0, y, INK);
                img.set(w - 1, y, INK);
                for (int x = w / 3; x < w / 3 + 2; ++x) img.set(x, y, RULE);
            }
            for (int k = 0; k < 40; ++k) img.set(static_cast<int>(next() % w), static_cast<int>(next() % h), INK);
            break;
        case 2:  // rows that match the row above except here and there
            for (int y = 0; y < h; ++y)
                for (int x = w / 4; x < w / 2; ++x) img.set(x, y, Rgb8{static_cast<std::uint8_t>(x * 3), 80, 200});
            for (int k = 0; k < 30; ++k) img.set(w / 4 + static_cast<int>(next() % (w / 4)), static_cast<int>(next() % h), WHITE_RGB);
            break;
        default:  // white with words whose unused top byte varies (Cairo may set it)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (next() % 5 == 0) img.words()[static_cast<std::size_t>(y) * w + x] |= 0xFF000000u;
            for (int x = 3; x < w - 3; ++x) img.set(x, h / 2, INK);
            break;
    }
    return img;
}

}  // namespace

// The ways the filter finds what to sum (rows of one colour, columns summed
// only near a change of colour along a row or from the row above, the
// values of a plain row written only where a sum reads them) give the
// bytes of the filter pixel by pixel exactly, so a PDF's sheets come out
// the same however they are made.
TEST(GfxResample, ShortcutsGiveThePlainFiltersBytesExactly) {
    struct Case {
        int kind, sw, sh, w, h;
    };
    const Case cases[] = {
        {0, 163, 211, 158, 205},  // a page of text onto A4, in small
        {0, 120, 90, 60, 45},     // halved
        {0, 60, 45, 97, 73},      // enlarged
        {1, 163, 120, 158, 116},  // a table
        {1, 40, 200, 39, 13},     // squeezed to a few rows
        {2, 96, 64, 93, 62},      // rows like the row above
        {3, 80, 40, 77, 38},      // top bytes that vary
        {0, 1, 30, 3, 29},        // a single column
        // A figure drawn a quarter and a half larger, brought back to its
        // size: taps whose first and last weights are zero.
        {0, 150, 100, 120, 80},
        {1, 125, 90, 100, 72},
        {2, 144, 96, 96, 64},
        {3, 135, 81, 90, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + ": " + std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        const RgbImage src = page_like(c.kind, c.sw, c.sh);
        const std::vector<std::uint32_t> want = plain_filter(words_of(src), c.sw, c.sh, c.w, c.h, false);
        const std::vector<std::uint32_t> got = words_of(resize_lanczos3(src, c.w, c.h));
        int differ = 0;
        for (std::size_t k = 0; k < want.size(); ++k) differ += want[k] != got[k] ? 1 : 0;
        EXPECT_EQ(differ, 0);
    }
}

// The same for premultiplied pictures: shapes part transparent on a
// transparent ground.
TEST(GfxResample, PremultipliedShortcutsGiveThePlainFiltersBytesExactly) {
    for (auto [w, h, dw, dh] : {std::array{90, 70, 87, 68}, std::array{64, 48, 32, 24}, std::array{40, 30, 57, 41}}) {
        SCOPED_TRACE(dw);
        Image src(w, h);
        {
            Painter p(src);
            p.set_color(Color{0.2, 0.4, 0.8, 0.6});
            p.fill_rectangle(5, 5, w / 2.0, h / 3.0);
            p.set_color(Color{1.0, 1.0, 1.0, 1.0});
            p.fill_rectangle(w / 3.0, h / 2.0, w / 3.0, h / 4.0 + 0.5);
            p.set_color(Color{0.9, 0.1, 0.1, 0.3});
            p.fill_rectangle(w / 2.0 + 0.25, 2, 3, h - 4);
        }
        const std::vector<std::uint32_t> want = plain_filter(words_of(src), w, h, dw, dh, true);
        const std::vector<std::uint32_t> got = words_of(resize_lanczos3(src, dw, dh));
        int differ = 0;
        for (std::size_t k = 0; k < want.size(); ++k) differ += want[k] != got[k] ? 1 : 0;
        EXPECT_EQ(differ, 0);
    }
}
