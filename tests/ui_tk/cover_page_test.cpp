// The cover page: its texts from the document, the English date, the
// drawing at the worked geometry, the brand mark with and without its
// icon, and the frame art.
#include "ui_tk/cover_page.hpp"

#include "platform/os/os.hpp"
#include "ui_tk/fonts.hpp"
#include "utils/test_support.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace ui_tk::cover_page;
namespace sch = solution::schema;
using platform::gfx::Image;
using platform::gfx::RgbImage;
using platform::gfx::WHITE_RGB;

namespace {

std::tm day(int year, int month, int mday) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = mday;
    return t;
}

sch::SolutionDocument titled(std::string title) {
    sch::SolutionDocument d;
    d.title = std::move(title);
    return d;
}

std::vector<int> rows_of(const RgbImage& img, int x, Rgb c, int y0 = 0, int y1 = -1) {
    std::vector<int> out;
    if (y1 < 0) y1 = img.height();
    for (int y = y0; y < y1; ++y)
        if (img.at(x, y) == c) out.push_back(y);
    return out;
}

std::vector<int> range(int a, int b) {
    std::vector<int> v;
    for (int k = a; k <= b; ++k) v.push_back(k);
    return v;
}

// Top and bottom inked rows in a band of columns.
std::pair<int, int> ink_rows(const RgbImage& img, int x0, int x1, int y0, int y1) {
    int top = -1, bottom = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!(img.at(x, y) == WHITE_RGB)) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

}  // namespace

TEST(CoverInfo, TitleSplitAtTheFirstEmDash) {
    const std::tm today = day(2025, 3, 5);
    struct Case {
        const char* title;
        const char* structure;
        const char* method;
    };
    const Case cases[] = {
        {"Portal Frame \u2014 Slope-Deflection Method", "Portal Frame", "Slope-Deflection Method"},
        {"Simple beam", "Simple beam", ""},
        {"  Simple beam ", "  Simple beam ", ""},  // no dash: untouched
        {"A \u2014 B \u2014 C", "A", "B \u2014 C"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const CoverInfo info = cover_info(titled(c.title), today);
        EXPECT_EQ(info.at("structure"), c.structure) << c.title;
        EXPECT_EQ(info.at("method"), c.method) << c.title;
        EXPECT_EQ(info.at("date"), "March 5, 2025");
        EXPECT_EQ(info.at("name"), "");
        EXPECT_EQ(info.at("subtitle"), DETAILED_SUBTITLE);
    }
}

TEST(CoverInfo, TheDocumentsOwnEntriesStay) {
    sch::SolutionDocument doc = titled("Portal Frame \u2014 Slope-Deflection Method");
    doc.cover.method = "";  // present, even empty: kept
    doc.cover.name = "Ana Cruz";
    doc.style = "quiz";
    const sch::SolutionDocument before = doc;
    const CoverInfo info = cover_info(doc, day(2025, 10, 15));
    EXPECT_EQ(info.at("method"), "");
    EXPECT_EQ(info.at("structure"), "Portal Frame");
    EXPECT_EQ(info.at("name"), "Ana Cruz");
    EXPECT_EQ(info.at("date"), "October 15, 2025");
    EXPECT_EQ(info.at("subtitle"), QUIZ_SUBTITLE);
    EXPECT_EQ(doc, before);
    doc.style = "exam";
    EXPECT_EQ(cover_info(doc).at("subtitle"), DETAILED_SUBTITLE);
}

TEST(CoverInfo, EnglishMonthsWithoutALeadingZeroInAnyLocale) {
    const char* previous = std::setlocale(LC_TIME, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_TIME, "de_DE.UTF-8");
    EXPECT_EQ(detail::english_date(day(2025, 3, 5)), "March 5, 2025");
    EXPECT_EQ(detail::english_date(day(2025, 3, 15)), "March 15, 2025");
    EXPECT_EQ(detail::english_date(day(2026, 12, 1)), "December 1, 2026");
    EXPECT_EQ(detail::english_date(day(2024, 5, 30)), "May 30, 2024");
    EXPECT_EQ(detail::english_date(day(2025, 1, 10)), "January 10, 2025");
    std::setlocale(LC_TIME, saved.c_str());
}

TEST(DrawCover, WorkedGeometryAtScaleOne) {
    RgbImage page(816, 1056);
    sch::SolutionDocument doc = titled("Portal Frame \u2014 Slope-Deflection Method");
    draw_cover(page, 1.0, cover_info(doc, day(2025, 3, 5)), 816, 1056, 96);
    // Bands: navy 0–14, blue 14–18, navy 1048–1056.
    EXPECT_EQ(rows_of(page, 10, NAVY), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1048, 1049,
                                                          1050, 1051, 1052, 1053, 1054, 1055}));
    EXPECT_EQ(rows_of(page, 10, BLUE), range(14, 17));
    // Nothing between the bands and the mark's top at 120.
    EXPECT_EQ(ink_rows(page, 0, 816, 18, 120).first, -1);
    const auto mark = ink_rows(page, 200, 616, 118, 200);
    EXPECT_GE(mark.first, 120);
    EXPECT_LE(mark.first, 124);
    EXPECT_LE(mark.second, 173);
    // Heading from 220, subtitle from 278.
    const auto heading = ink_rows(page, 96, 720, 180, 270);
    EXPECT_GE(heading.first, 220);
    EXPECT_LE(heading.first, 232);
    const auto subtitle = ink_rows(page, 96, 720, 270, 310);
    EXPECT_GE(subtitle.first, 278);
    // The rule at 318 from 96 to 720, one pixel.
    EXPECT_EQ(rows_of(page, 150, INK, 300, 340), std::vector<int>{318});
    EXPECT_EQ(page.at(96, 318), INK);
    EXPECT_EQ(page.at(720, 318), INK);
    EXPECT_EQ(page.at(95, 318), WHITE_RGB);
    EXPECT_EQ(page.at(721, 318), WHITE_RGB);
    // The accent bar at 323, 3 wide, from 368 to 448.
    EXPECT_EQ(rows_of(page, 400, BLUE, 300, 340), range(322, 324));
    EXPECT_EQ(page.at(367, 323), WHITE_RGB);
    EXPECT_EQ(page.at(368, 323), BLUE);
    EXPECT_EQ(page.at(448, 323), BLUE);
    // Underlines 4 below the baselines 382, 432, 482, 532.
    EXPECT_EQ(rows_of(page, 700, RULE, 340, 600), (std::vector<int>{386, 436, 486, 536}));
    // Labels stand on their baselines (the descender of "y" below).
    const auto label = ink_rows(page, 96, 160, 340, 400);  // "Meth"
    EXPECT_NEAR(label.second, 382 - 1, 1);
    // The values sit 4 above the baseline; the Name line has no value.
    const auto name = ink_rows(page, 400, 700, 505, 534);
    EXPECT_EQ(name.first, -1);
    // Footer: its baseline at 1000, "Prepared" from the left margin.
    const auto footer = ink_rows(page, 96, 110, 960, 1040);
    EXPECT_NEAR(footer.second, 1000 - 1, 1);
    // The frame art stays in its box (its back roof 0.08·h above it).
    const Rgb frame = FRAME;
    int frame_pixels = 0;
    for (int y = 0; y < 1056; ++y)
        for (int x = 0; x < 816; ++x)
            if (page.at(x, y) == frame) {
                ++frame_pixels;
                EXPECT_GE(x, 486);
                EXPECT_GE(y, 726 - 24 - 1);
                EXPECT_LE(y, 1026);
            }
    EXPECT_GT(frame_pixels, 1000);
}

TEST(DrawCover, LineWidthsAndFontsScale) {
    // At s = 2: the mark is 108 high, so the rule lies at
    // 240 + 108 + 92 + 116 + 80 = 636, 3 wide; the bar 6 wide at 646;
    // the underlines 2 wide.
    RgbImage page(1632, 2112);
    draw_cover(page, 2.0, cover_info(titled("Beam \u2014 Method"), day(2025, 3, 5)), 816, 1056, 96);
    EXPECT_EQ(rows_of(page, 300, INK, 600, 680), range(635, 637));
    EXPECT_EQ(rows_of(page, 816, BLUE, 600, 680), range(643, 648));
    EXPECT_EQ(rows_of(page, 1400, RULE, 680, 800), range(771, 772));
    RgbImage half(408, 528);
    draw_cover(half, 0.5, cover_info(titled("Beam"), day(2025, 3, 5)), 816, 1056, 96);
    EXPECT_EQ(rows_of(half, 100, INK, 140, 180).size(), 1u);
    EXPECT_EQ(rows_of(half, 204, BLUE, 140, 180).size(), 1u);
}

TEST(DrawCover, LongValuesEndInAnEllipsisWithinTheirLine) {
    RgbImage page(816, 1056);
    CoverInfo info;
    info.insert_or_assign("method", std::string(200, 'M'));
    info.insert_or_assign("structure", "Beam");
    draw_cover(page, 1.0, info, 816, 1056, 96);
    // The value stays left of the right margin less 8.
    int right = -1;
    for (int y = 360; y < 382; ++y)
        for (int x = 400; x < 816; ++x)
            if (!(page.at(x, y) == WHITE_RGB)) right = std::max(right, x);
    EXPECT_GT(right, 600);
    EXPECT_LE(right, 720 - 8);
    // A missing subtitle reads "Detailed Solution": the same as the default.
    RgbImage a(816, 1056), b(816, 1056);
    draw_cover(a, 1.0, CoverInfo{}, 816, 1056, 96);
    CoverInfo with;
    with.insert_or_assign("subtitle", std::string(DETAILED_SUBTITLE));
    draw_cover(b, 1.0, with, 816, 1056, 96);
    EXPECT_TRUE(a.same_pixels(b));
    // A page too narrow for even "…" still ends.
    RgbImage narrow(60, 1056);
    draw_cover(narrow, 1.0, info, 60, 1056, 40);
}

TEST(BrandMark, WithoutTheIconTheWordAlone) {
    const Image mark = detail::brand_mark(54, "/nonexistent/qvn_icon.png");
    const int tw = static_cast<int>(ui_tk::fonts::font(33, "sans", "bold")->advance(WORD));
    EXPECT_EQ(mark.width(), 2 * 11 + 2 + tw);
    EXPECT_EQ(mark.height(), 54);
    int first = -1;
    for (int x = 0; x < mark.width() && first < 0; ++x)
        for (int y = 0; y < 54; ++y)
            if (mark.rgba_at(x, y).a > 0) {
                first = x;
                break;
            }
    EXPECT_GE(first, 11);
    EXPECT_LE(first, 14);
    EXPECT_EQ(mark.rgba_at(5, 27).a, 0);
    EXPECT_EQ(mark.rgba_at(mark.width() - 1, 2).a, 0);
    // Below 16 the mark is 16 high.
    const Image ten = detail::brand_mark(10, ""), sixteen = detail::brand_mark(16, "");
    EXPECT_EQ(ten.height(), 16);
    EXPECT_EQ(ten.rgba(), sixteen.rgba());
}

TEST(BrandMark, WithAnIconDividerAndWord) {
    utils_test::ScratchDir dir;
    Image icon(64, 64);
    {
        platform::gfx::Painter p(icon);
        p.fill_background(platform::gfx::Color{0.8, 0.1, 0.1, 1});
    }
    icon.write_png(dir / "icon.png");
    struct Case {
        int height, font, gap, divider_x, divider_w;
    };
    for (const Case& c : {Case{54, 33, 11, 65, 1}, Case{160, 99, 35, 195, 5}}) {
        const Image mark = detail::brand_mark(c.height, (dir / "icon.png").string());
        const int h = c.height;
        const int tw = static_cast<int>(ui_tk::fonts::font(c.font, "sans", "bold")->advance(WORD));
        EXPECT_EQ(mark.width(), h + 2 * c.gap + 2 + tw);
        EXPECT_EQ(mark.height(), h);
        const auto icon_px = mark.rgba_at(h / 2, h / 2);
        EXPECT_EQ(icon_px.a, 255);
        EXPECT_NEAR(icon_px.r, 204, 2);
        // The divider: navy, opaque, centred on its x, from 0.12h to 0.88h.
        const int mid = h / 2;
        const int left = static_cast<int>(std::floor(c.divider_x - c.divider_w / 2.0 + 0.5));
        for (int k = 0; k < c.divider_w; ++k) {
            const auto p = mark.rgba_at(left + k, mid);
            EXPECT_EQ(p.a, 255) << h;
            EXPECT_EQ((Rgb{p.r, p.g, p.b}), NAVY) << h;
        }
        EXPECT_EQ(mark.rgba_at(left - 1, mid).a, 0);
        EXPECT_EQ(mark.rgba_at(left + c.divider_w, mid).a, 0);
        EXPECT_EQ(mark.rgba_at(left, static_cast<int>(0.12 * h) - 2).a, 0);
        EXPECT_EQ(mark.rgba_at(left, static_cast<int>(0.88 * h) + 1).a, 0);
        // The word starts a gap after the divider.
        int first = -1;
        for (int x = left + c.divider_w; x < mark.width() && first < 0; ++x)
            for (int y = 0; y < h; ++y)
                if (mark.rgba_at(x, y).a > 0) {
                    first = x;
                    break;
                }
        EXPECT_GE(first, c.divider_x + c.gap);
        EXPECT_LE(first, c.divider_x + c.gap + c.font / 8);
    }
    // A file that is not a picture: no icon, and no error.
    platform::os::write_file_atomic(dir / "bad.png", "not a png");
    EXPECT_EQ(detail::brand_mark(54, (dir / "bad.png").string()).width(),
              detail::brand_mark(54, "/nonexistent.png").width());
    // The program's own mark loads its icon when the asset is there.
    EXPECT_GE(brand_mark(54).width(), detail::brand_mark(54, "").width());
}

TEST(FrameArt, ThirtyTwoFaintLinesInItsBox) {
    for (auto [s, w] : {std::pair{1.0, 1}, std::pair{1.5, 2}, std::pair{2.6, 3}}) {
        RgbImage img(600, 500);
        {
            platform::gfx::RgbPainter d(img);
            frame_art(d, 100, 100, 330, 300, s);
        }
        // The front left column at x = 100, the width of a line.
        EXPECT_EQ(rows_of(img, 100, FRAME, 0, 500).size() > 0, true);
        int columns = 0;
        for (int x = 90; x < 110; ++x) columns += img.at(x, 300) == FRAME;
        EXPECT_EQ(columns, w) << s;
        // The back roof 0.08·h above the box; the right-most back column at
        // 0.94·w.
        const std::vector<int> roof = rows_of(img, 240, FRAME, 0, 90);
        ASSERT_FALSE(roof.empty());
        EXPECT_EQ(roof.front(), static_cast<int>(std::floor(100 - 0.08 * 300 - w / 2.0 + 0.5)));
        int right = -1;
        for (int x = 0; x < 600; ++x)
            if (img.at(x, 250) == FRAME) right = x;
        EXPECT_NEAR(right, 100 + 0.94 * 330, w);
        // No line along the ground.
        EXPECT_EQ(img.at(150, 400), WHITE_RGB);
    }
}
