// Font lookup: the shipped DejaVu files, weight fallback, sizes, caching.
#include "ui_tk/fonts.hpp"

#include "core/errors.hpp"
#include "mathtex/fonts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace ui_tk::fonts;

TEST(Fonts, ShippedDejaVuFilesAreFound) {
    struct Case {
        const char* family;
        const char* weight;
        const char* file;
    };
    const Case cases[] = {
        {"serif", "regular", "DejaVuSerif.ttf"}, {"serif", "bold", "DejaVuSerif-Bold.ttf"},
        {"serif", "italic", "DejaVuSerif-Italic.ttf"}, {"sans", "regular", "DejaVuSans.ttf"},
        {"sans", "bold", "DejaVuSans-Bold.ttf"}, {"sans", "italic", "DejaVuSans-Oblique.ttf"},
    };
    for (const Case& c : cases) {
        const auto p = path(c.family, c.weight);
        ASSERT_TRUE(p.has_value()) << c.family << " " << c.weight;
        EXPECT_EQ(p->filename(), c.file);
        EXPECT_EQ(p->parent_path(), mathtex::data_folder() / "fonts" / "ttf");
    }
    EXPECT_FALSE(path("mono").has_value());
    EXPECT_FALSE(path("sans", "Bold").has_value());  // compared exactly
}

TEST(Fonts, SizesAreWholePixelsOfAtLeastSix) {
    EXPECT_EQ(detail::pixel_size(3), 6);
    EXPECT_EQ(detail::pixel_size(0), 6);
    EXPECT_EQ(detail::pixel_size(-4), 6);
    EXPECT_EQ(detail::pixel_size(15.9), 15);
    EXPECT_EQ(font(15.9, "sans")->size_px(), 15);
    EXPECT_EQ(font(3)->size_px(), 6);
}

TEST(Fonts, MissingWeightFallsBackToTheSameFamily) {
    const fs::path dir = fs::temp_directory_path() / "qv_fonts_test";
    fs::create_directories(dir / "win");
    fs::create_directories(dir / "ttf");
    fs::copy_file(mathtex::bundled_font("DejaVuSans.ttf"), dir / "ttf" / "DejaVuSans.ttf",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(mathtex::bundled_font("DejaVuSerif-Bold.ttf"), dir / "ttf" / "DejaVuSerif-Bold.ttf",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "win" / "Times New Roman.ttf") << "x";
    // The second Windows name is used when the first is missing.
    EXPECT_EQ(detail::find(dir / "win", dir / "ttf", "serif", "regular"), dir / "win" / "Times New Roman.ttf");
    // No Windows bold: the shipped bold of the same weight comes first.
    EXPECT_EQ(detail::find(dir / "win", dir / "ttf", "serif", "bold"), dir / "ttf" / "DejaVuSerif-Bold.ttf");
    EXPECT_EQ(detail::find(std::nullopt, dir / "ttf", "sans", "italic"), std::nullopt);
    EXPECT_EQ(detail::find(std::nullopt, dir / "ttf", "sans", "regular"), dir / "ttf" / "DejaVuSans.ttf");
    EXPECT_EQ(detail::find(std::nullopt, dir / "ttf", "mono", "regular"), std::nullopt);
    fs::remove_all(dir);
}

TEST(Fonts, UnreadableFontFileIsAnError) {
    const fs::path bad = fs::temp_directory_path() / "qv_fonts_test_bad.ttf";
    std::ofstream(bad) << "not a font";
    EXPECT_THROW(platform::gfx::TrueTypeFont::load(bad, 12), core::ValueError);
    EXPECT_THROW(platform::gfx::TrueTypeFont::load(bad, 12), core::ValueError);  // not remembered
    fs::remove(bad);
}

TEST(Fonts, CachedAndSeparatePerWeight) {
    const auto a = font(16, "sans");
    EXPECT_EQ(font(16, "sans"), a);
    EXPECT_NE(font(16, "sans", "bold"), a);
    EXPECT_NE(font(16.5, "sans"), a);          // key is the size as passed
    EXPECT_EQ(font(16.5, "sans")->size_px(), 16);
    // Unknown family: the default font, no error.
    EXPECT_EQ(font(12, "mono")->size_px(), 12);
}

TEST(Fonts, AnchoredText) {
    const auto f = font(20, "sans");
    EXPECT_GT(f->ascent(), 0);
    EXPECT_GT(f->descent(), 0);
    platform::gfx::RgbImage img(200, 60);
    f->draw(img, 150, 30, "(12)", {0, 0, 0}, "rm");
    int last = -1, top = 60, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (img.at(x, y).r < 128) {
                last = std::max(last, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(last, 149, 2);
    // Parentheses span roughly ascender to descender, centred on y = 30.
    EXPECT_NEAR((top + bottom) / 2.0, 30, 2.5);
}

// Workers of a layout measure and draw with the shared fonts at once, at
// more sizes than the cache keeps (so fonts are evicted while others still
// draw with them), each into its own image.  Every text must come out as
// it does on one thread.
TEST(Fonts, ManyThreadsMeasureAndDrawAtOnce) {
    const char* const families[] = {"serif", "sans"};
    const char* const weights[] = {"regular", "bold", "italic"};
    const std::string text = "Pratt truss: N = -12.5 kN, V_A = 30 kN; (3) \u03b1\u00b2 [m]";
    // One thread's reference: advance and ink of a few fonts.
    auto ink = [](const platform::gfx::RgbImage& img) {
        long dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) dark += 255 - img.at(x, y).r;
        return dark;
    };
    struct Reference {
        double size;
        double advance;
        long ink;
    };
    std::vector<Reference> reference;
    for (double size : {9.0, 17.0, 33.0}) {
        const auto f = font(size, "sans", "bold");
        platform::gfx::RgbImage img(900, 60);
        f->draw(img, 2, 2, text, {0, 0, 0}, "la");
        reference.push_back({size, f->advance(text), ink(img)});
    }
    constexpr int THREADS = 12;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            platform::gfx::RgbImage img(900, 60);
            for (int i = 0; i < 400; ++i) {
                // 6 fonts at 80 sizes: far more than the cache keeps.
                const double size = 6.0 + ((i * 7 + t * 13) % 80) + 0.25 * (t % 4);
                const auto f = font(size, families[(i + t) % 2], weights[(i / 2 + t) % 3]);
                if (!(f->advance(text) > 0.0)) ++wrong;
                f->draw(img, 2, 2, text.substr(0, 1 + (i % text.size())), {0, 0, 0}, "la");
                if (i % 16 == 0) {
                    const Reference& r = reference[(i / 16 + t) % reference.size()];
                    const auto g = font(r.size, "sans", "bold");
                    platform::gfx::RgbImage own(900, 60);
                    g->draw(own, 2, 2, text, {0, 0, 0}, "la");
                    if (g->advance(text) != r.advance || ink(own) != r.ink) ++wrong;
                }
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
