// The pure pieces of the worked-solution export: page fitting, paper
// choice, PNG resolution, cell numbers, footers, sheet and file names, the
// output guard and the print sequence with a fake launcher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <thread>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <mutex>
#include <vector>

#include "app/commands.hpp"
#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/os/launcher.hpp"
#include "results/solution_export.hpp"
#include "results/solution_export_detail.hpp"
#include "results_test_support.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/paged_layout.hpp"

#include <zlib.h>

namespace {

namespace se = results::solution_export;
namespace sch = solution::schema;
using platform::gfx::Rgb8;
using platform::gfx::RgbImage;

const std::string LETTER = "Letter \u2014 8.5 \u00d7 11 in";
const std::string A4 = "A4 \u2014 210 \u00d7 297 mm";
const std::string LEGAL = "Legal \u2014 8.5 \u00d7 14 in";

// The bounding box of the non-white pixels: (x0, y0, x1, y1), x1/y1 past the end.
std::array<int, 4> ink_box(const RgbImage& img) {
    std::array<int, 4> box{img.width(), img.height(), 0, 0};
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!(img.at(x, y) == platform::gfx::WHITE_RGB)) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x + 1);
                box[3] = std::max(box[3], y + 1);
            }
    return box;
}

TEST(FitPdfPage, LaidOutPageOnEachPaper) {
    // A Letter page of the layout at scale 2: 1632 x 2112, fully inked.
    const RgbImage page(1632, 2112, Rgb8{10, 20, 30});
    struct Case {
        std::string paper;
        int sw, sh;
        std::array<int, 4> box;
    };
    const Case cases[] = {
        {LETTER, 1632, 2112, {0, 0, 1632, 2112}},
        {A4, 1587, 2245, {0, 95, 1587, 95 + 2054}},  // 95 white rows above, 96 below
        {LEGAL, 1632, 2688, {0, 288, 1632, 288 + 2112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        const RgbImage sheet = se::fit_pdf_page(page, c.paper, 192.0);
        EXPECT_EQ(sheet.width(), c.sw);
        EXPECT_EQ(sheet.height(), c.sh);
        EXPECT_EQ(ink_box(sheet), c.box);
    }
    // Letter on Letter is the page itself, pixel for pixel.
    RgbImage varied(1632, 2112);
    for (int y = 0; y < 2112; y += 7) varied.set((y * 13) % 1632, y, Rgb8{static_cast<std::uint8_t>(y % 251), 3, 4});
    EXPECT_TRUE(se::fit_pdf_page(varied, LETTER, 192.0).same_pixels(varied));
}

// A page held packed, or its raster, becomes its PDF sheet a band of rows
// at a time: the same bytes as fitting the unpacked page onto the sheet
// and compressing that, on each paper (shrunk onto A4, centred on Legal, as it is on
// Letter), with ink in the first and last rows and columns and rows of
// one colour across the bands' edges; a page that is not a layout page's
// size is enlarged the same way.
TEST(FitPdfPage, APackedPageOrItsRasterGivesTheSheetOfItsUnpackedPage) {
    RgbImage page(1632, 2112);
    std::mt19937 random(84);
    for (int line = 0; line < 2112; line += 29)
        for (int x = 40; x < 1590; x += 3 + static_cast<int>(random() % 5))
            for (int y = line; y < line + 11 && y < 2112; ++y) page.set(x, y, Rgb8{15, 23, 42});
    for (int y = 60; y < 200; ++y)  // a shaded band across a band edge of the sheet
        for (int x = 0; x < 1632; ++x) page.set(x, y, Rgb8{241, 245, 249});
    for (int x = 0; x < 1632; ++x) {
        page.set(x, 0, Rgb8{200, 0, 0});
        page.set(x, 2111, Rgb8{0, 0, 200});
    }
    for (int y = 0; y < 2112; ++y) {
        page.set(0, y, Rgb8{0, 120, 0});
        page.set(1631, y, Rgb8{0, 120, 0});
    }
    RgbImage small(120, 90, Rgb8{30, 60, 90});
    for (int x = 10; x < 110; ++x) small.set(x, 45, Rgb8{255, 255, 255});
    struct Case {
        const RgbImage* page;
        std::string paper;
        double dpi;
    };
    const Case cases[] = {{&page, A4, 192.0}, {&page, LEGAL, 192.0}, {&page, LETTER, 192.0}, {&small, A4, 96.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper + " " + std::to_string(c.page->width()));
        const ui_tk::paged_layout::PdfImage want = ui_tk::paged_layout::pdf_image(se::fit_pdf_page(*c.page, c.paper, c.dpi));
        const ui_tk::paged_layout::PdfImage got = se::detail::pdf_sheet(platform::gfx::PackedImage(*c.page), c.paper, c.dpi);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.deflated == want.deflated);
        // From the raster itself, whatever Cairo left in the unused top
        // byte of its pixels (here every third pixel's): the same bytes.
        RgbImage raster = *c.page;
        for (std::size_t k = 0; k < static_cast<std::size_t>(raster.width()) * raster.height(); k += 3)
            raster.words()[k] |= 0xFF000000u;
        const ui_tk::paged_layout::PdfImage from_raster = se::detail::pdf_sheet(raster, c.paper, c.dpi);
        EXPECT_EQ(from_raster.width, want.width);
        EXPECT_EQ(from_raster.height, want.height);
        EXPECT_TRUE(from_raster.deflated == want.deflated);
    }
    EXPECT_THROW(se::detail::pdf_sheet(platform::gfx::PackedImage(small), "A4", 192.0), core::ValueError);
}

TEST(FitPdfPage, EnlargesSmallAndKeepsThinSourcesVisible) {
    // 100 x 100 on Letter at 96 dpi: factor 8.16, 816 x 816 at (0, 120).
    const RgbImage small(100, 100, Rgb8{0, 0, 0});
    const RgbImage sheet = se::fit_pdf_page(small, LETTER, 96.0);
    EXPECT_EQ(sheet.width(), 816);
    EXPECT_EQ(sheet.height(), 1056);
    EXPECT_EQ(ink_box(sheet), (std::array<int, 4>{0, 120, 816, 936}));
    // 1 x 4000 is never fitted below one pixel wide; the odd spare pixel
    // goes to the right.
    const RgbImage thin(1, 4000, Rgb8{0, 0, 0});
    const RgbImage t = se::fit_pdf_page(thin, LETTER, 96.0);
    const auto box = ink_box(t);
    EXPECT_GE(box[2] - box[0], 1);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[0], (816 - (box[2] - box[0])) / 2);
}

TEST(FitPdfPage, TransparentSourceBecomesRgbAndUnknownPaperIsRefused) {
    platform::gfx::Image argb(20, 10);
    const RgbImage sheet = se::fit_pdf_page(argb, LETTER, 96.0);
    EXPECT_EQ(sheet.width(), 816);
    for (const std::string bad : {"A4", "Letter - 8.5 \u00d7 11 in", ""}) {
        try {
            se::fit_pdf_page(RgbImage(10, 10), bad, 192.0);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown PDF paper format: " + bad);
        }
    }
}

TEST(PdfWriter, EachSheetItsOwnPageSizeWithTitleAndAuthor) {
    // Letter then Legal sheets at 96 dpi, fed one at a time in order.
    std::vector<std::size_t> asked;
    const std::string pdf = ui_tk::paged_layout::pdf_bytes(
        2,
        [&](std::size_t k) {
            asked.push_back(k);
            return RgbImage(816, k == 0 ? 1056 : 1344);
        },
        96.0, {"Beam", "Quorvane"});
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1}));
    const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+(\d+)\s+(\d+)\s*\])");
    std::vector<std::string> sizes;
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), box), end; it != end; ++it)
        sizes.push_back((*it)[1].str() + "x" + (*it)[2].str());
    EXPECT_EQ(sizes, (std::vector<std::string>{"612x792", "612x1008"}));
    EXPECT_NE(pdf.find("/Title (Beam)"), std::string::npos);
    EXPECT_NE(pdf.find("/Author (Quorvane)"), std::string::npos);
}

// Pages go to the sink as they are added, not at the end, and the
// cross-reference table that closes the file points at every object: each
// offset reads "n 0 obj" for its own n, and startxref at "xref".
TEST(PdfWriter, StreamsEachPageAndItsOffsetsFindTheirObjects) {
    namespace pl = ui_tk::paged_layout;
    std::string out;
    pl::PdfWriter writer([&out](std::string_view bytes) { out.append(bytes); }, 96.0, {"Frame", "Quorvane"});
    std::vector<std::size_t> after;
    for (int k = 0; k < 3; ++k) {
        RgbImage page(816, 1056);
        page.set(10 * k, 20, Rgb8{0, 0, 0});
        const pl::PdfImage image = pl::pdf_image(page);
        writer.add(image);
        after.push_back(out.size());
        // The page's compressed samples are in the sink already.
        EXPECT_NE(out.find(image.deflated), std::string::npos) << k;
    }
    EXPECT_EQ(writer.pages(), 3u);
    EXPECT_LT(after[0], after[1]);
    EXPECT_LT(after[1], after[2]);
    writer.finish();
    EXPECT_THROW(writer.add(pl::pdf_image(RgbImage(8, 8))), std::logic_error);

    const std::size_t startxref = out.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    const std::size_t xref = std::stoul(out.substr(startxref + 10));
    ASSERT_EQ(out.compare(xref, 5, "xref\n"), 0);
    // "0 13": the free entry, then catalogue, page tree, information and
    // three objects for each of the three pages.
    ASSERT_EQ(out.compare(xref + 5, 5, "0 13\n"), 0);
    const std::size_t first = xref + 10 + 20;  // past the free entry
    for (int id = 1; id <= 12; ++id) {
        const std::size_t at = std::stoul(out.substr(first + 20 * static_cast<std::size_t>(id - 1), 10));
        EXPECT_EQ(out.compare(at, std::to_string(id).size() + 6, std::to_string(id) + " 0 obj"), 0) << id;
    }
    EXPECT_NE(out.find("/Kids [ 4 0 R 7 0 R 10 0 R ] /Count 3"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 6), "%%EOF\n");

    pl::PdfWriter empty([](std::string_view) {}, 96.0);
    EXPECT_THROW(empty.finish(), core::ValueError);
    EXPECT_THROW(pl::PdfWriter([](std::string_view) {}, 0.0), core::ValueError);
}

namespace {

// The samples of a page image as a PDF reader gets them back: inflated,
// then run-length decoded.
std::string decoded_samples(const ui_tk::paged_layout::PdfImage& image) {
    std::string runs;
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    std::string chunk(1 << 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(image.deflated.data()));
    zs.avail_in = static_cast<uInt>(image.deflated.size());
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&zs, Z_NO_FLUSH);
        runs.append(chunk.data(), chunk.size() - zs.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    inflateEnd(&zs);
    std::string out;
    std::size_t at = 0;
    bool ended = false;
    while (at < runs.size()) {
        const int n = static_cast<unsigned char>(runs[at++]);
        if (n == 128) {
            ended = true;
            break;
        }
        if (n < 128) {
            out.append(runs, at, static_cast<std::size_t>(n) + 1);
            at += static_cast<std::size_t>(n) + 1;
        } else {
            out.append(static_cast<std::size_t>(257 - n), runs[at++]);
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(at, runs.size());
    return out;
}

}  // namespace

// A page's samples come back exactly: runs of white and grey of every
// length about the coding's 128-byte limit, runs across rows, colours that
// repeat only as pixels, single pixels, noise, one-pixel and tall images.
TEST(PdfImage, SamplesComeBackExactlyFromTheirRunsAndFlate) {
    struct Case {
        const char* name;
        int w, h;
        std::function<Rgb8(int, int)> at;
    };
    std::mt19937 random(7);
    std::vector<Rgb8> noise(64 * 40);
    for (Rgb8& c : noise) c = Rgb8{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random() % 3 * 100),
                                   static_cast<std::uint8_t>(random() % 2 * 255)};
    const Case cases[] = {
        {"white", 816, 40, [](int, int) { return Rgb8{255, 255, 255}; }},
        {"one pixel", 1, 1, [](int, int) { return Rgb8{15, 23, 42}; }},
        {"grey runs of 1 to 130 pixels", 1000, 3,
         [](int x, int y) {
             // Runs of growing length: pixel x lies in run k where k(k+1)/2 <= x.
             int k = 0;
             while ((k + 1) * (k + 2) / 2 <= x) ++k;
             const std::uint8_t v = static_cast<std::uint8_t>(k % 2 ? 255 : 128 + y);
             return Rgb8{v, v, v};
         }},
        {"a run across rows", 43, 5, [](int x, int y) { return y == 2 && x < 3 ? Rgb8{0, 0, 0} : Rgb8{255, 255, 255}; }},
        {"colour fill", 300, 4, [](int x, int) { return x < 200 ? Rgb8{200, 210, 220} : Rgb8{200, 200, 200}; }},
        {"noise", 64, 40, [&noise](int x, int y) { return noise[static_cast<std::size_t>(y * 64 + x)]; }},
        // Colour stretches longer than the literals kept pending at once,
        // broken by grey pairs (the shortest run) and single greys.
        {"long literal stretches", 5000, 3,
         [](int x, int y) {
             if (x % 997 == 5 || x % 997 == 6) return Rgb8{90, 90, 90};
             if (x % 611 == 0) return Rgb8{30, 30, 30};
             return Rgb8{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x * 13), 200};
         }},
        {"tall", 2, 300, [](int x, int y) { return (x + y / 7) % 2 ? Rgb8{255, 255, 255} : Rgb8{1, 1, 1}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage img(c.w, c.h);
        std::string expected;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const Rgb8 px = c.at(x, y);
                img.set(x, y, px);
                expected += static_cast<char>(px.r);
                expected += static_cast<char>(px.g);
                expected += static_cast<char>(px.b);
            }
        }
        const ui_tk::paged_layout::PdfImage pdf = ui_tk::paged_layout::pdf_image(img);
        EXPECT_EQ(pdf.width, c.w);
        EXPECT_EQ(pdf.height, c.h);
        EXPECT_TRUE(decoded_samples(pdf) == expected);
        // Anything in the pixels' unused top byte (Cairo's raster) changes
        // nothing: not the samples, not the runs.
        RgbImage garbled = img;
        std::uint32_t* w = garbled.words();
        for (std::size_t k = 0; k < static_cast<std::size_t>(c.w) * c.h; ++k) w[k] |= (random() & 0xFFu) << 24;
        const ui_tk::paged_layout::PdfImage again = ui_tk::paged_layout::pdf_image(garbled);
        EXPECT_TRUE(decoded_samples(again) == expected);
        EXPECT_TRUE(again.deflated == pdf.deflated) << again.deflated.size() << " bytes for " << pdf.deflated.size();
    }
}

TEST(Paper, ExactNamesPassOthersGiveTheSavedPaper) {
    results_test::PrivateFolders folders;
    EXPECT_EQ(se::_paper(A4), A4);
    EXPECT_EQ(se::_paper(std::nullopt), LETTER);
    EXPECT_EQ(se::_paper(std::string("A4")), LETTER);
    EXPECT_EQ(se::_paper(std::string("")), LETTER);
    EXPECT_EQ(se::xlsx_paper_code(LETTER), 1);
    EXPECT_EQ(se::xlsx_paper_code(LEGAL), 5);
    EXPECT_EQ(se::xlsx_paper_code(A4), 9);
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

TEST(Png, StatesThreeHundredPixelsPerInchInItsOwnMode) {
    const std::string rgb = se::_png(RgbImage(7, 3));
    platform::gfx::Image argb(5, 4);
    const std::string rgba = se::_png(argb);
    for (const auto& [png, colour_type] : {std::pair{rgb, 2}, std::pair{rgba, 6}}) {
        ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(static_cast<int>(png[25]), colour_type);
        const std::size_t at = png.find("pHYs");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(be32(png, at + 4), 11811u);
        EXPECT_EQ(be32(png, at + 8), 11811u);
        EXPECT_EQ(png[at + 12], '\x01');
        EXPECT_EQ(png.find("pHYs", at + 4), std::string::npos);  // only one
        // The picture still decodes (chunk CRCs right).
        EXPECT_NO_THROW(platform::gfx::Image::from_png_bytes(png));
        // A second resolution replaces the first: 150 / 0.0254 = 5906 per metre.
        const std::string again = platform::gfx::png_with_resolution(png, 150.0);
        const std::size_t at2 = again.find("pHYs");
        ASSERT_EQ(at2, at);
        EXPECT_EQ(be32(again, at2 + 4), 5906u);
        EXPECT_EQ(again.find("pHYs", at2 + 4), std::string::npos);
        EXPECT_EQ(again.size(), png.size());
        EXPECT_NO_THROW(platform::gfx::Image::from_png_bytes(again));
    }
    EXPECT_THROW(platform::gfx::png_with_resolution("not a png", 300.0), core::ValueError);
}

TEST(Num, StrictDecimalsBecomeNumbersEverythingElseStaysText) {
    const std::pair<std::string, double> numbers[] = {
        {"\u221212.5", -12.5}, {"3", 3.0}, {" 4.0 ", 4.0}, {"1.5e3", 1500.0}, {"12.500", 12.5}, {"\u22123.25", -3.25}};
    for (const auto& [text, value] : numbers) {
        const auto v = se::_num(text);
        ASSERT_TRUE(std::holds_alternative<double>(v)) << text;
        EXPECT_EQ(std::get<double>(v), value) << text;
    }
    for (const std::string text : {"12.5 kN", "1,234.5", "a", "\u2014", "", "\u2212", "\u22123.333 \u00d7 10\u207b\u00b2",
                                   "Tension", "nan", "inf", "1e999"}) {
        const auto v = se::_num(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(v)) << text;
        EXPECT_EQ(std::get<std::string>(v), text);  // unchanged, its minus sign kept
    }
}

TEST(XlsxFooter, AmpersandsDoubledSectionsAndLength) {
    EXPECT_EQ(se::_xlsx_footer("R&D", true), "&LR&&D&RPage &P of &N");
    EXPECT_EQ(se::_xlsx_footer("&&", false), "&L&&&&");
    EXPECT_EQ(se::_xlsx_footer("", true), "&RPage &P of &N");
    EXPECT_EQ(se::_xlsx_footer("", false), "");
    // A long text of ampersands is cut within 255 characters, never in the
    // middle of a doubled pair.
    const std::string cut = se::_xlsx_footer(std::string(300, '&'), true);
    EXPECT_LE(cut.size(), 255u);
    const std::string left = cut.substr(2, cut.size() - 2 - std::string("&RPage &P of &N").size());
    EXPECT_EQ(left.size() % 2, 0u);
    EXPECT_EQ(left.find_first_not_of('&'), std::string::npos);
}

TEST(XlsxFooter, SpreadsheetStringsAndNoEscapeCutInTwo) {
    const std::string right = "&RPage &P of &N";
    EXPECT_EQ(se::_xlsx_footer("a\x01_x0041_\rb\xEF\xBF\xBE", false), "&La_x005F_x0041__x000D_b");
    // 238 bytes beside "&L" and the right section: 230 "a", then "_x005F"
    // and "_x0041_" (bytes 230 to 242).  The cut at 238 would split
    // "_x0041_"; before it, "_x005F" and its "_" would open an escape, so
    // the cut goes back to 230.
    EXPECT_EQ(se::_xlsx_footer(std::string(230, 'a') + "_x0041_", true), "&L" + std::string(230, 'a') + right);
    // Escapes that end before the cut stay: 224 "a", 13 bytes of "_x005F"
    // and "_x0041_" (224 to 236) and "b"; "cd" is cut off.
    EXPECT_EQ(se::_xlsx_footer(std::string(224, 'a') + "_x0041_bcd", true),
              "&L" + std::string(224, 'a') + "_x005F_x0041_b" + right);
    // The same at a carriage return: 235 "a", then "_x000D_" (235 to 241).
    EXPECT_EQ(se::_xlsx_footer(std::string(235, 'a') + "\r", true), "&L" + std::string(235, 'a') + right);
}

TEST(SheetName, CleanedCutAndUnique) {
    EXPECT_EQ(se::sheet_name("Reactions", {}), "Reactions");
    EXPECT_EQ(se::sheet_name("a[b]:c*d?e/f\\g", {}), "a_b__c_d_e_f_g");
    const std::string long_title(40, 'x');
    EXPECT_EQ(se::sheet_name(long_title, {}), std::string(31, 'x'));
    const std::string second = se::sheet_name(long_title, {std::string(31, 'x')});
    EXPECT_EQ(second, std::string(27, 'x') + " (2)");
    EXPECT_EQ(se::sheet_name("figures", {"Structure", "Figures"}), "figures (2)");
    EXPECT_EQ(se::sheet_name("", {}), "Sheet");
}

TEST(DefaultFileName, KeepsLettersAndNumeralsReplacesTheRest) {
    EXPECT_EQ(se::default_file_name("Beam: 3 spans / case 2", ".pdf"), "Beam_ 3 spans _ case 2.pdf");
    EXPECT_EQ(se::default_file_name("", ".docx"), "solution.docx");
    EXPECT_EQ(se::default_file_name("!!!", ".pdf"), "___.pdf");
    EXPECT_EQ(se::default_file_name("Tr\u00e4ger\u00b2 \u0411\u0430\u043b\u043a\u0430 \u00bd", ".pdf"),
              "Tr\u00e4ger\u00b2 \u0411\u0430\u043b\u043a\u0430 \u00bd.pdf");
    EXPECT_EQ(se::default_file_name("Beam \u2014 Slope", ".pdf"), "Beam _ Slope.pdf");
    // 60 code points, counted as code points (two-byte letters here).
    std::string title;
    for (int k = 0; k < 80; ++k) title += "\u00e9";
    std::string stem;
    for (int k = 0; k < 60; ++k) stem += "\u00e9";
    EXPECT_EQ(se::default_file_name(title, ".xlsx"), stem + ".xlsx");
    EXPECT_EQ(se::default_file_name(std::string(80, '.'), ".pdf"), std::string(60, '_') + ".pdf");
}

TEST(QuizPath, InsertedBeforeTheLastComponentsExtension) {
    EXPECT_EQ(se::_quiz_path("b.final.docx"), "b.final (Quiz).docx");
    EXPECT_EQ(se::_quiz_path("C:/out/beam.pdf"), "C:/out/beam (Quiz).pdf");
    EXPECT_EQ(se::_quiz_path(".pdf"), ".pdf (Quiz)");
    EXPECT_EQ(se::_quiz_path("out.final/beam"), "out.final/beam (Quiz)");
    EXPECT_EQ(se::_quiz_path("dir\\x.y\\report"), "dir\\x.y\\report (Quiz)");
}

TEST(ExportTargets, PositionDecidesTheNameAndStatusJoinsThePaths) {
    auto detailed = std::make_shared<const solution::schema::SolutionDocument>();
    auto quiz = std::make_shared<const solution::schema::SolutionDocument>();
    const auto both = se::_export_targets({{"detailed", detailed}, {"quiz", quiz}}, "C:/out/beam.pdf");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].first, detailed);
    EXPECT_EQ(both[1].second, "C:/out/beam (Quiz).pdf");
    EXPECT_EQ(se::exported_status(both), "Exported: C:/out/beam.pdf  \u00b7  C:/out/beam (Quiz).pdf");
    const auto quiz_only = se::_export_targets({{"quiz", quiz}}, "r.docx");
    ASSERT_EQ(quiz_only.size(), 1u);
    EXPECT_EQ(quiz_only[0].second, "r.docx");
    EXPECT_TRUE(se::_export_targets({}, "x.pdf").empty());
}

TEST(OutputRefusal, PracticeLockThenBusyThenStale) {
    const std::optional<std::string> stale = "Model changed since this solution \u2014 run the analysis again.";
    struct Case {
        bool locked, busy;
        std::optional<std::string> stale;
        std::optional<std::string> text;
        bool warning;
    };
    const Case cases[] = {
        {true, true, stale, se::PRACTICE_FIRST_TEXT, false},
        {false, true, stale, se::BUSY_TEXT, false},
        {false, false, stale, stale, true},
        {false, false, std::string(), std::nullopt, false},
        {false, false, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto r = se::output_refusal(c.locked, c.busy, c.stale);
        ASSERT_EQ(r.has_value(), c.text.has_value());
        if (r) {
            EXPECT_EQ(r->text, *c.text);
            EXPECT_EQ(r->warning, c.warning);
        }
    }
}

// A launcher whose print and open answer from tables and record the calls.
struct FakeLauncher : se::PrintLauncher {
    bool print_ok = true, open_ok = true;
    std::vector<std::string> calls;
    bool print(const std::filesystem::path& f) override {
        calls.push_back("print " + f.filename().string());
        return print_ok;
    }
    bool open(const std::filesystem::path& f) override {
        calls.push_back("open " + f.filename().string());
        return open_ok;
    }
};

TEST(PrintSolutions, PrintThenOpenThenTellThePath) {
    auto doc = std::make_shared<const solution::schema::SolutionDocument>();
    const std::vector<std::pair<std::string, se::DocumentPtr>> both = {{"detailed", doc}, {"quiz", doc}};
    struct Case {
        bool print_ok, open_ok;
        std::vector<std::string> calls;
        int saved_only;
    };
    const Case cases[] = {
        {true, true, {"print Quorvane_solution.pdf", "print Quorvane_solution_quiz.pdf"}, 0},
        {false, true,
         {"print Quorvane_solution.pdf", "open Quorvane_solution.pdf", "print Quorvane_solution_quiz.pdf",
          "open Quorvane_solution_quiz.pdf"},
         0},
        {false, false,
         {"print Quorvane_solution.pdf", "open Quorvane_solution.pdf", "print Quorvane_solution_quiz.pdf",
          "open Quorvane_solution_quiz.pdf"},
         2},
    };
    for (const Case& c : cases) {
        FakeLauncher launcher;
        launcher.print_ok = c.print_ok;
        launcher.open_ok = c.open_ok;
        std::vector<std::string> written, told;
        se::PrintSteps steps;
        steps.write = [&](const se::DocumentPtr&, const std::filesystem::path& p) { written.push_back(p.string()); };
        steps.failed = [&](std::exception_ptr) { ADD_FAILURE() << "no write fails here"; };
        steps.saved_only = [&](const std::filesystem::path& p) { told.push_back(se::saved_only_text(p)); };
        se::print_solutions(both, "/private/q", launcher, steps);
        EXPECT_EQ(launcher.calls, c.calls);
        EXPECT_EQ(written, (std::vector<std::string>{"/private/q/Quorvane_solution.pdf", "/private/q/Quorvane_solution_quiz.pdf"}));
        ASSERT_EQ(told.size(), static_cast<std::size_t>(c.saved_only));
        if (!told.empty()) {
            EXPECT_EQ(told[0], "The solution was saved to /private/q/Quorvane_solution.pdf. Open it to print.");
        }
    }
}

TEST(PrintSolutions, AWriteFailureIsReportedOnceAndEndsTheRun) {
    auto doc = std::make_shared<const solution::schema::SolutionDocument>();
    FakeLauncher launcher;
    int failures = 0;
    se::PrintSteps steps;
    steps.write = [&](const se::DocumentPtr&, const std::filesystem::path& p) {
        if (p.filename() == se::PRINT_QUIZ_FILE) throw std::runtime_error("disk full");
    };
    steps.failed = [&](std::exception_ptr e) {
        ++failures;
        EXPECT_THROW(std::rethrow_exception(e), std::runtime_error);
    };
    steps.saved_only = [](const std::filesystem::path&) {};
    se::print_solutions({{"detailed", doc}, {"quiz", doc}}, "/q", launcher, steps);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"print Quorvane_solution.pdf"}));
}

TEST(SystemLauncher, LinuxCommandsAreArgumentVectors) {
    std::vector<std::vector<std::string>> seen;
    bool answer = false;
    platform::os::set_launcher_for_tests([&](const std::vector<std::string>& argv) {
        seen.push_back(argv);
        return answer;
    });
    auto launcher = se::system_print_launcher();
    const std::filesystem::path odd = "/tmp/q dir/$(rm -rf x) 'a'.pdf";
    EXPECT_FALSE(launcher->print(odd));
    answer = true;
    EXPECT_TRUE(launcher->open(odd));
    platform::os::set_launcher_for_tests(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"lp", "--", odd.string()}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"xdg-open", odd.string()}));
}

TEST(RunProgram, ExitStatusDecides) {
    using platform::os::RunOutcome;
    EXPECT_EQ(platform::os::run_program({"true"}, std::chrono::seconds(5)), RunOutcome::Succeeded);
    EXPECT_EQ(platform::os::run_program({"false"}, std::chrono::seconds(5)), RunOutcome::Failed);
    EXPECT_EQ(platform::os::run_program({"quorvane-no-such-program"}, std::chrono::seconds(5)),
              RunOutcome::NotStarted);
    EXPECT_EQ(platform::os::run_program({"sleep", "2"}, std::chrono::milliseconds(50)), RunOutcome::StillRunning);
}

TEST(XlsxPicture, ScaleShowsTheFigureAt720By360) {
    // 1080 x 540 at 11811 px/m is shown at px · 96 / dpi.
    const double dpi = 11811 * 0.0254;
    EXPECT_NEAR(1080 * se::detail::xlsx_picture_scale(720, 1080) * 96 / dpi, 720.0, 1e-9);
    EXPECT_NEAR(540 * se::detail::xlsx_picture_scale(360, 540) * 96 / dpi, 360.0, 1e-9);
}

// A member-force figure too crowded for its values at the document's
// figure size is drawn wider, as on the pages; every other figure keeps
// the size.
TEST(DocxFigures, ACrowdedMemberForceFigureIsDrawnWider) {
    const auto model = test_support::pratt_truss(10);
    const auto doc = test_support::worked_solution(model, "method_of_joints");
    ASSERT_TRUE(doc);
    struct Drawn {
        bool forces;
        bool crowded;
        int w, h;
    };
    std::vector<Drawn> drawn;
    std::mutex drawn_lock;  // the pictures are drawn by several helpers at once
    ui_tk::paged_layout::set_figure_renderer(
        [&](const core::Value& scene, int w, int h, double s, const std::vector<std::string>&) {
            const bool forces = scene.find("axial") != nullptr && core::truthy(*scene.find("axial"));
            const Drawn d{forces, forces && ui_tk::figure_render::member_forces_left_out(scene, 620, 300) > 0, w, h};
            const std::lock_guard<std::mutex> hold(drawn_lock);
            drawn.push_back(d);
            return RgbImage(std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s)));
        });
    se::detail::build_docx(*doc, LETTER);
    ui_tk::paged_layout::set_figure_renderer({});
    bool crowded = false;
    for (const Drawn& d : drawn) {
        crowded = crowded || d.crowded;
        EXPECT_EQ(d.w, d.crowded ? ui_tk::paged_layout::FIGURE_MAX_W : 620);
        EXPECT_EQ(d.h, 300);
    }
    EXPECT_TRUE(crowded) << "the truss's member forces fit at 620 x 300: the case shows nothing";
}

// The Word document draws a long truss's figures in the parts the pages
// draw them in, each at its page block's size, so that it leaves out no
// label the PDF prints.  (It drew each whole at 620 x 300: the member
// forces' left end alone, the structure and its free bodies with load
// labels and joint letters left out.)
TEST(DocxFigures, ALongTrussIsDrawnInThePartsOfThePages) {
    namespace pl = ui_tk::paged_layout;
    namespace fr = ui_tk::figure_render;
    const auto model = test_support::pratt_truss(60);
    const auto doc = test_support::worked_solution(model, "method_of_joints");
    ASSERT_TRUE(doc);
    int in_parts = 0;
    for (const sch::Section& section : doc->sections)
        for (const sch::Step& step : section.steps) {
            if (!step.figure) continue;
            const sch::Figure& f = *step.figure;
            SCOPED_TRACE(f.caption);
            const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(f));
            const auto pics = se::detail::docx_figure(f);
            ASSERT_EQ(pics.size(), parts.size());
            if (parts.size() > 1) ++in_parts;
            for (std::size_t k = 0; k < parts.size(); ++k) {
                EXPECT_EQ(pics[k].caption, parts[k]->caption);
                EXPECT_FALSE(pics[k].png.empty());
                if (parts.size() == 1) continue;
                // Drawn there, the part leaves nothing out.
                fr::RenderContext last;
                (void)fr::detail::render_on(
                    parts[k]->scene.value(), pics[k].drawn_w, pics[k].drawn_h, 1.0, parts[k]->highlights,
                    [](int w, int h) { return std::unique_ptr<fr::Canvas>(new figure_test::FontRecordingCanvas(w, h)); },
                    &last,
                    fr::RenderOptions{.document = true, .max_width = pl::FIGURE_MAX_W,
                                      .max_height = pl::figure_room(pics[k].drawn_h)});
                EXPECT_EQ(last.values_left_out + last.reactions_left_out + last.letters_left_out +
                              last.load_labels_left_out + last.forces_left_out,
                          0)
                    << "part " << k + 1 << " of " << parts.size();
            }
        }
    // The member forces, the structure and its two free bodies at least.
    EXPECT_GE(in_parts, 3);
}

}  // namespace

// A page that fails to paint part way through a long export: the error
// comes through, the older file stays and the pages already written go
// with their temporary file.
TEST(PdfExportFailure, APageErrorLeavesTheOlderFileAndNoTemporaryFile) {
    results_test::PrivateFolders folders;
    const auto model = test_support::storey_frame(2, 2, 3.5, 6.0, 8.0, 15.0);
    const auto doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);
    std::atomic<int> figures{0};
    ui_tk::paged_layout::set_figure_renderer(
        [&](const core::Value&, int w, int h, double s, const std::vector<std::string>&) {
            if (figures.fetch_add(1) == 3) throw std::runtime_error("the figure could not be drawn");
            return RgbImage(std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s)));
        });
    const auto pdf = folders / "frame.pdf";
    se::_save(pdf, "an older file");
    int written = 0;
    se::PdfExportControl control;
    control.threads = 2;
    control.progress = [&](int done, int) { written = done; };
    try {
        se::export_pdf(doc, pdf, LETTER, control);
        ADD_FAILURE() << "the export did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the figure could not be drawn");
    }
    ui_tk::paged_layout::set_figure_renderer({});
    EXPECT_GE(written, 1);  // pages were in the file before the error
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folders.path()))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"frame.pdf"});
    std::FILE* fp = std::fopen(pdf.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char buf[32] = {};
    const std::size_t got = std::fread(buf, 1, sizeof buf, fp);
    std::fclose(fp);
    EXPECT_EQ(std::string(buf, got), "an older file");
}

// Cancel while the pages of a PDF are being painted: the figures are slow
// (a stand-in renderer sleeps 300 ms for each), several helpers wait for
// pages of their own, and the export still ends soon after the Cancel,
// with no file.
TEST(PdfExportCancel, EndsWithinHalfASecondWhilePagesArePainted) {
    results_test::PrivateFolders folders;
    const auto model = test_support::storey_frame(2, 2, 3.5, 6.0, 8.0, 15.0);
    const auto doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> cancel{false};
    std::atomic<Clock::rep> cancelled_at{0};
    ui_tk::paged_layout::set_figure_renderer(
        [&](const core::Value&, int w, int h, double s, const std::vector<std::string>&) {
            if (!cancel.exchange(true)) cancelled_at.store(Clock::now().time_since_epoch().count());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return RgbImage(std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s)));
        });
    se::PdfExportControl control;
    control.threads = 4;
    control.cancelled = [&] { return cancel.load(); };
    const auto pdf = folders / "frame.pdf";
    EXPECT_THROW(se::export_pdf(doc, pdf, LETTER, control), se::ExportCancelled);
    const auto ended = Clock::now();
    ui_tk::paged_layout::set_figure_renderer({});
    ASSERT_TRUE(cancel.load());
    const auto took = ended - Clock::time_point(Clock::duration(cancelled_at.load()));
    std::printf("export ended %.0f ms after Cancel\n", std::chrono::duration<double, std::milli>(took).count());
    EXPECT_LT(std::chrono::duration<double>(took).count(), 0.5);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}
