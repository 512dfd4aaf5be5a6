// The recorded canvas: what is drawn on it, drawn later, is the image a
// Cairo canvas drawn on directly holds, pixel for pixel, and it measures
// and grows as that canvas does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ui_tk/figure_canvas.hpp"

namespace {

using ui_tk::figure_render::Box;
using ui_tk::figure_render::CairoCanvas;
using ui_tk::figure_render::Canvas;
using ui_tk::figure_render::FontSpec;
using ui_tk::figure_render::Pt;
using ui_tk::figure_render::RecordedCanvas;
using ui_tk::figure_render::Rgb;

constexpr Rgb INK{15, 23, 42}, RED{200, 30, 30}, BLUE{30, 60, 200};

// Draws every kind of operation, overlapping (so that the order shows),
// with a surface grown half-way and drawn on below the first rows, and an
// operation at a point that is not a number (which draws nothing).
void draw_all(Canvas& c) {
    c.rectangle({10, 10, 60, 40}, BLUE);
    c.line({0, 0}, {120, 70}, INK, 2.5);
    c.polyline({{5, 60}, {40, 20}, {80, 65}, {110, 15}}, RED, 1.5);
    c.polygon({{20, 20}, {70, 25}, {45, 60}}, Rgb{240, 200, 40}, INK);
    c.wash({{30, 10}, {90, 10}, {90, 50}, {30, 50}}, RED, 0.35);
    c.washes({{{50, 30}, {100, 30}, {100, 70}, {50, 70}}, {{70, 40}, {115, 40}, {115, 75}, {70, 75}}}, BLUE, 0.4);
    c.ellipse({60, 5, 100, 35}, std::nullopt, INK, 1.0);
    c.arc({15, 30, 55, 70}, 30.0, 250.0, RED, 2.0);
    c.text({60, 40}, "mm", "R = 12.5 kN", FontSpec{13, "sans", "bold"}, INK);
    c.text_turned({110, 40}, "N = \u22123.25", FontSpec{11, "serif", "italic"}, BLUE);
    // (Across the first rows' end before the surface grows: cut there.)
    c.line({10, 0}, {30, c.height() + 30.0}, RED, 3.0);
    c.rectangle({95, c.height() - 4.0, 105, c.height() + 20.0}, INK);
    c.grow_height(c.height() + 40);
    c.line({0, 70}, {120, 115}, INK, 1.0);
    c.text({5, 100}, "lb", "w1\u2013w5 = 10.00 kN/m", FontSpec{12}, INK);
    c.line({std::numeric_limits<double>::quiet_NaN(), 3}, {40, 90}, RED, 3.0);
    // (Asked for a smaller surface: it stays as it is.)
    c.grow_height(10);
    c.rectangle({90, 100, 118, 118}, RED);
}

TEST(RecordedCanvas, DrawsTheImageACairoCanvasHolds) {
    struct Case {
        int w, h;
    };
    for (const Case& size : {Case{120, 80}, Case{121, 79}, Case{64, 1}}) {
        CairoCanvas direct(size.w, size.h);
        RecordedCanvas recorded(size.w, size.h);
        draw_all(direct);
        draw_all(recorded);
        EXPECT_EQ(recorded.width(), direct.width());
        EXPECT_EQ(recorded.height(), direct.height());
        const auto want = direct.release_image();
        const auto got = recorded.draw();
        ASSERT_EQ(got.width(), want.width());
        ASSERT_EQ(got.height(), want.height());
        int differ = 0, drawn = 0;
        for (int k = 0; k < want.width() * want.height(); ++k) {
            differ += (got.words()[k] & 0xFFFFFFu) != (want.words()[k] & 0xFFFFFFu);
            drawn += (want.words()[k] & 0xFFFFFFu) != 0xFFFFFFu;
        }
        EXPECT_EQ(differ, 0) << size.w << " x " << size.h;
        EXPECT_GT(drawn, 0);
        // Drawn again, the same.
        EXPECT_TRUE(std::equal(got.words(), got.words() + got.width() * got.height(), recorded.draw().words()));
    }
}

// A canvas with room below grows as a plain one does: within its room,
// in steps, and beyond it; the image taken half-way and at the end is the
// plain canvas's.
TEST(CairoCanvas, WithRoomBelowDrawsAsAPlainOne) {
    const auto same = [](const platform::gfx::RgbImage& a, const platform::gfx::RgbImage& b) {
        if (a.width() != b.width() || a.height() != b.height()) return false;
        for (int k = 0; k < a.width() * a.height(); ++k)
            if ((a.words()[k] & 0xFFFFFFu) != (b.words()[k] & 0xFFFFFFu)) return false;
        return true;
    };
    for (const int room : {80, 100, 150, 400}) {
        CairoCanvas plain(120, 80), roomy(120, 80, room);
        for (Canvas* c : {static_cast<Canvas*>(&plain), static_cast<Canvas*>(&roomy)}) {
            draw_all(*c);  // grown to 120
            c->line({0, 110}, {120, 160}, BLUE, 2.0);
        }
        EXPECT_EQ(roomy.height(), plain.height());
        EXPECT_TRUE(same(roomy.take_image(), plain.take_image())) << room;
        for (Canvas* c : {static_cast<Canvas*>(&plain), static_cast<Canvas*>(&roomy)}) {
            c->grow_height(150);
            c->line({0, 110}, {120, 160}, INK, 2.0);
            c->grow_height(160);
            c->rectangle({10, 140, 50, 170}, RED);
        }
        EXPECT_EQ(roomy.height(), 160);
        EXPECT_TRUE(same(roomy.release_image(), plain.release_image())) << room;
    }
}

TEST(RecordedCanvas, MeasuresAsACairoCanvas) {
    CairoCanvas direct(50, 50);
    RecordedCanvas recorded(50, 50);
    for (const FontSpec& f : {FontSpec{12}, FontSpec{9.5, "sans", "bold"}, FontSpec{18, "serif", "italic"}})
        for (const std::string& text : {std::string("A"), std::string("M = 40.00 kN m"), std::string("\u221212")}) {
            const auto a = direct.measurer().metrics(f, text), b = recorded.measurer().metrics(f, text);
            EXPECT_EQ(a.advance, b.advance);
            EXPECT_EQ(a.ascent, b.ascent);
            EXPECT_EQ(a.descent, b.descent);
        }
}

}  // namespace
