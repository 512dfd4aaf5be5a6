// TrueType fonts shared by threads: loaded, measured, drawn and let go at
// once on many threads, at the same few sizes, or of many files.
#include "platform/gfx/truetype.hpp"

#include "platform/gfx/gfx.hpp"
#include "platform/gfx/rgb_image.hpp"

#include <cairo-ft.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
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

namespace {

// What `font` draws of `text` from its ascender line at (4, 4).
RgbImage drawn_image(const TrueTypeFont& font, const std::string& text) {
    RgbImage img(400, 64);
    font.draw(img, 4, 4, text, {0, 0, 0}, "la");
    return img;
}

bool same_pixels(const RgbImage& a, const RgbImage& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.at(x, y).r != b.at(x, y).r) return false;
    return true;
}

}  // namespace

// A character the face lacks is drawn, measured and wrapped with the face
// fontconfig's fallback gives for it, never as the face's empty box: a
// full-width ideograph or kana advances exactly one em, and its ink is the
// fallback face's own.
TEST(TrueTypeFallback, CharactersTheFaceLacksComeFromTheFallbackFace) {
    for (const char* name : {"DejaVu Sans", "DejaVu Sans:weight=bold", "DejaVu Serif"}) {
        SCOPED_TRACE(name);
        const std::string file = TrueTypeFont::matching_file(name);
        ASSERT_FALSE(file.empty());
        const auto latin = TrueTypeFont::load(file, 32);
        const char32_t ideograph = U'\u69cb';  // 構
        if (!latin->font_for(ideograph).has_char(ideograph)) GTEST_SKIP() << "no installed font has CJK characters";
        struct Case {
            std::string text;
            int full_width;       // characters one em wide
            std::string latin;    // the rest, in the face itself
        };
        const std::vector<Case> cases = {
            {"\u69cb\u9020\u89e3\u6790", 4, ""},               // Chinese
            {"\u30c8\u30e9\u30b9", 3, ""},                      // Japanese kana
            {"\u69cb\u9020 Pratt-60", 2, " Pratt-60"},         // a title of both
        };
        for (const Case& c : cases) {
            EXPECT_NEAR(latin->advance(c.text), c.full_width * 32.0 + latin->advance(c.latin), 1e-9) << c.text;
        }
        for (const char32_t cp : {U'\u69cb', U'\u30c8', U'\u4e2d'}) {
            const TrueTypeFont& other = latin->font_for(cp);
            EXPECT_FALSE(latin->has_char(cp));
            EXPECT_TRUE(other.has_char(cp));
            EXPECT_NE(other.file(), latin->file());
            EXPECT_EQ(other.size_px(), 32.0);
        }
        EXPECT_EQ(&latin->font_for(U'P'), latin.get());

        // The ink of "構" is the fallback face's, drawn on the same baseline.
        const TrueTypeFont& cjk = latin->font_for(ideograph);
        RgbImage expected(400, 64);
        cjk.draw(expected, 4, 4 + latin->ascent(), "\u69cb", {0, 0, 0}, "ls");
        const RgbImage got = drawn_image(*latin, "\u69cb");
        EXPECT_TRUE(same_pixels(got, expected));
        int ink = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) ink += got.at(x, y).r < 128;
        EXPECT_GT(ink, 100);
    }
}

// Text the face has is drawn as before, all in one run.
TEST(TrueTypeFallback, TextTheFaceHasStaysInTheFace) {
    const auto font = TrueTypeFont::load(TrueTypeFont::matching_file("DejaVu Sans"), 17);
    for (char32_t cp : {U'N', U'\u03b1', U'\u00b2', U' ', U'\n'}) EXPECT_EQ(&font->font_for(cp), font.get());
    // No installed face has a character of the last private-use plane: it
    // stays with the face, and its advance is the face's own.
    const char32_t none = U'\U0010fffd';
    EXPECT_EQ(&font->font_for(none), font.get());
    EXPECT_FALSE(platform::gfx::fallback_face(font->family(), 80, 0, none).has_value());

    // A text cut inside a character: the whole characters are measured and
    // drawn, and the font measures and draws every later text as before.
    const double n = font->advance("N");
    const std::string cut = std::string("N\u03b1\u69cb").substr(0, 5);  // N, alpha, a third of the ideograph
    EXPECT_DOUBLE_EQ(font->advance(cut), n + font->advance("\u03b1"));
    RgbImage img(100, 30);
    font->draw(img, 2, 2, cut, {0, 0, 0}, "la");
    font->draw(img, 2, 2, std::string("\u69cb").substr(1), {0, 0, 0}, "la");
    EXPECT_DOUBLE_EQ(font->advance("N"), n);
    EXPECT_GT(n, 0.0);
}

namespace {

namespace fs = std::filesystem;

// Fonts of more files than Cairo keeps open faces of (ten), each a copy of
// the same face under a name of its own, in a folder removed at the end.
class ManyFontFiles : public ::testing::Test {
protected:
    static constexpr int FILES = 14;
    void SetUp() override {
        const std::string file = TrueTypeFont::matching_file("DejaVu Sans");
        ASSERT_FALSE(file.empty());
        std::string pattern = (fs::temp_directory_path() / "qv-truetype-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        for (int k = 0; k < FILES; ++k) {
            const fs::path copy = dir / ("face-" + std::to_string(k) + ".ttf");
            fs::copy_file(file, copy);
            fonts.push_back(TrueTypeFont::load(copy, 13));
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::vector<std::shared_ptr<const TrueTypeFont>> fonts;
};

std::atomic<int> faces_closed{0};

}  // namespace

// A font's face stays open while the program runs, however many fonts are
// measured with: a face that a measure of another font could close might
// be closed just as a thread takes it up to measure or draw with.
TEST_F(ManyFontFiles, AFontsFaceIsNeverClosed) {
    FT_Face face = cairo_ft_scaled_font_lock_face(fonts[0]->scaled_font());
    ASSERT_NE(face, nullptr);
    face->generic.finalizer = [](void*) { ++faces_closed; };
    cairo_ft_scaled_font_unlock_face(fonts[0]->scaled_font());
    const double first = fonts[0]->advance(TEXT);
    for (int round = 0; round < 40; ++round)
        for (const auto& f : fonts) EXPECT_EQ(f->advance(TEXT), first);
    EXPECT_EQ(faces_closed.load(), 0);
}

// Threads measure and draw with all those fonts at once, each on images of
// its own: every text comes out as it does on one thread.
TEST_F(ManyFontFiles, MeasuredAndDrawnOnManyThreadsAtOnce) {
    const double advance = fonts[0]->advance(TEXT);
    const std::uint64_t sum = drawn(*fonts[0]);
    constexpr int THREADS = 8;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            Image argb(40, 24);
            for (int i = 0; i < 3000; ++i) {
                const TrueTypeFont& f = *fonts[static_cast<std::size_t>(i * 5 + t) % fonts.size()];
                if (f.advance(TEXT.substr(0, 1 + i % 7)) <= 0.0) ++wrong;
                f.draw(argb, 2, 2, TEXT.substr(0, 1 + i % 3), {0, 0, 0}, "la");
                if (i % 500 == 0 && (f.advance(TEXT) != advance || drawn(f) != sum)) ++wrong;
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
