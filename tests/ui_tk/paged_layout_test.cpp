// Equation images on pages: plain-text fallback, the cache, breaking long
// equations, the equation group block and the page records.
#include "ui_tk/paged_layout.hpp"

#include "ui_tk/fonts.hpp"
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ui_tk::paged_layout;
using solution::schema::Equation;

namespace {

bool has_ink(const Image& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!(img.at(x, y) == platform::gfx::WHITE_RGB)) return true;
    return false;
}

Equation eq(std::string latex, std::optional<int> number = std::nullopt, std::vector<std::string> hl = {}) {
    Equation e;
    e.latex = std::move(latex);
    e.number = number;
    e.highlights = std::move(hl);
    return e;
}

// A word in \mathrm has no break point: the equation cannot be broken.
std::string unbreakable(int letters) { return "\\mathrm{" + std::string(static_cast<std::size_t>(letters), 'W') + "}"; }

}  // namespace

TEST(PlainText, UnicodeTableThenMarkupDropped) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"(\frac{a}{b})", "ab"},
        {"M_{A}", "MA"},
        {"x^{2}", "x2"},
        {R"(\sum F_y = 0)", "\u03A3 Fy = 0"},
        {R"(\leftarrow)", "\u2190"},
        {R"(\left( a \right))", "( a )"},
        {R"(\alpha)", "alpha"},
        {R"(\leq)", "leq"},
        {R"(\quad)", "  "},
        {"", ""},
        {R"(20.00\ \mathrm{kN} \cdot m)", "20.00 kN \u00B7 m"},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::unicode(c.in), c.out) << c.in;
    EXPECT_EQ(UNICODE_TABLE.size(), 18u);
}

TEST(PlainText, TextImageSizes) {
    const Image empty = detail::text_image("", 1.0);
    EXPECT_EQ(empty.width(), 4);
    EXPECT_EQ(empty.height(), 18);
    EXPECT_FALSE(has_ink(empty));
    EXPECT_EQ(detail::text_image("", 1.5).height(), 27);
    // 16 px serif at scale 1: the width is the advance plus 4.
    const auto font16 = ui_tk::fonts::font(16);
    const Image text = detail::text_image("M = 5", 1.0);
    EXPECT_EQ(text.width(), static_cast<int>(std::trunc(font16->advance("M = 5"))) + 4);
    EXPECT_TRUE(has_ink(text));
    // At 1.5 the font is 24 px; at 0.25 it is 6 px while the image is 4 px
    // high; below 1/18 the image still has one row.
    EXPECT_EQ(detail::text_image("M", 1.5).width(), static_cast<int>(ui_tk::fonts::font(24)->advance("M")) + 4);
    EXPECT_EQ(detail::text_image("M", 0.25).height(), 4);
    EXPECT_EQ(detail::text_image("M", 0.25).width(), static_cast<int>(ui_tk::fonts::font(6)->advance("M")) + 4);
    EXPECT_EQ(detail::text_image("M", 0.05).height(), 1);
}

TEST(EquationImage, CachedPerArgumentsAndShared) {
    const ImagePtr a = equation_image("x_{cache} = 1", 1.0);
    EXPECT_EQ(equation_image("x_{cache} = 1", 1.0, 12), a);
    EXPECT_EQ(equation_image("x_{cache} = 1", 1.0, 12.0, "#0f172a"), a);
    EXPECT_NE(equation_image("x_{cache} = 1", 1.0, 12.0, "#ff0000"), a);
    EXPECT_NE(equation_image("x_{cache} = 1", 1.5), a);
    EXPECT_NE(equation_image("x_{cache} = 1", 1.0, 14.0), a);
    EXPECT_TRUE(a->info.empty());
}

// Large images (long equations at an export's scale, a megabyte or more
// each) are kept only a few dozen at a time, so a long document's
// equations do not fill the cache's 2048 places with gigabytes; the last
// one made is still shared.
TEST(EquationImage, FewLargeImagesAreKept) {
    std::vector<std::weak_ptr<const Image>> made;
    std::string sum = "M";
    for (int k = 0; k < 24; ++k) sum += " + " + std::to_string(k) + ".25 \\cdot x_{" + std::to_string(k) + "}";
    for (int k = 0; k < 120; ++k) {
        const ImagePtr image = equation_image(sum + " = " + std::to_string(k), 3.125);
        ASSERT_GT(4 * image->width() * image->height(), 64 * 1024);
        made.push_back(image);
    }
    std::size_t kept = 0;
    for (const auto& w : made) kept += w.expired() ? 0 : 1;
    EXPECT_LE(kept, 48u);
    EXPECT_GE(kept, 1u);
    const ImagePtr last = made.back().lock();
    ASSERT_TRUE(last);
    EXPECT_EQ(equation_image(sum + " = 119", 3.125), last);
}

TEST(EquationImage, LeastRecentlyUsedEntryIsDroppedAfter2048) {
    const ImagePtr first = equation_image("x_{first}", 0.5);
    for (int k = 0; k < 2047; ++k) equation_image("x_{" + std::to_string(k) + "}", 0.5);
    EXPECT_EQ(equation_image("x_{first}", 0.5), first);  // still among the 2048, now most recent
    for (int k = 2047; k < 2047 + 2048; ++k) equation_image("x_{" + std::to_string(k) + "}", 0.5);
    const ImagePtr again = equation_image("x_{first}", 0.5);
    EXPECT_NE(again, first);
    EXPECT_TRUE(again->same_pixels(*first));
}

TEST(EquationImage, FractionsAreDisplayFractionsHowEverWritten) {
    const ImagePtr d = equation_image(R"(\dfrac{1}{2})", 1.0);
    for (const char* src : {R"(\frac{1}{2})", R"(\\frac{1}{2})", R"(\ddfrac{1}{2})"})
        EXPECT_TRUE(equation_image(src, 1.0)->same_pixels(*d)) << src;
}

TEST(EquationImage, RejectedMarkupBecomesThePlainTextImage) {
    for (const char* src : {R"(\foo + \frac{a}{b})", "x_1_2 = 3", R"(\left( x)", R"(\sqrt[3]{x})", "{x", "50%"}) {
        const ImagePtr img = equation_image(src, 1.0);
        const Image expected = detail::text_image(detail::unicode(src), 1.0);
        EXPECT_TRUE(img->same_pixels(expected)) << src;
        EXPECT_EQ(equation_image(src, 1.0), img);  // cached too
    }
    // Doubled backslashes are collapsed before the fallback, and the
    // fraction command vanishes from the text.
    EXPECT_TRUE(equation_image(R"(\\foo{1}{2} \\frac{a}{b})", 1.0)
                    ->same_pixels(detail::text_image("foo12 ab", 1.0)));
}

TEST(EquationImage, OpaqueOnWhiteWithTheInkColour) {
    const ImagePtr img = equation_image(R"(\dfrac{M}{EI})", 3.125, 12.0, "#c02040");
    EXPECT_EQ(img->at(0, 0), platform::gfx::WHITE_RGB);
    bool found = false;
    for (int y = 0; y < img->height() && !found; ++y)
        for (int x = 0; x < img->width() && !found; ++x) found = img->at(x, y) == (platform::gfx::Rgb8{0xc0, 0x20, 0x40});
    EXPECT_TRUE(found);
}

TEST(EquationImage, ScalesLinearly) {
    const ImagePtr one = equation_image(R"(M_{AB} = \dfrac{wL^2}{12} + \sqrt{H^2 + V^2})", 1.0);
    const ImagePtr two = equation_image(R"(M_{AB} = \dfrac{wL^2}{12} + \sqrt{H^2 + V^2})", 2.0);
    EXPECT_NEAR(two->width(), 2 * one->width(), 2);
    EXPECT_NEAR(two->height(), 2 * one->height(), 2);
}

TEST(EquationImage, SafeFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<ImagePtr> got(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &got] {
            for (int k = 0; k < 20; ++k) got[t] = equation_image("T_{" + std::to_string(k) + "} = \\dfrac{1}{2}", 1.25);
        });
    for (auto& th : threads) th.join();
    for (const ImagePtr& p : got) EXPECT_EQ(p, got[0]);
}

TEST(RenderLock, IsReentrant) {
    std::lock_guard outer(RENDER_LOCK);
    EXPECT_TRUE(RENDER_LOCK.try_lock());
    RENDER_LOCK.unlock();
    // A layout holding the lock can still typeset.
    EXPECT_GT(equation_image("a = b", 1.0)->width(), 0);
}

TEST(RenderLock, AnEquationDoesNotWaitForALayoutOnAnotherThread) {
    // Another thread holds the lock as a long layout does, until told.
    std::atomic<bool> held{false}, release{false};
    std::thread layout([&] {
        std::lock_guard lock(RENDER_LOCK);
        held.store(true);
        test_support::hold_until([&] { return release.load(); });
    });
    EXPECT_TRUE(test_support::hold_until([&] { return held.load(); }));
    auto typeset = std::async(std::launch::async, [] { return equation_image("R_A = \\dfrac{wL}{2}", 1.5); });
    const bool answered = typeset.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.store(true);
    layout.join();
    EXPECT_TRUE(answered);
    EXPECT_GT(typeset.get()->width(), 0);
}

TEST(Terms, CutBeforeTopLevelSigns) {
    using V = std::vector<std::string>;
    struct Case {
        const char* tex;
        V terms;
    };
    const Case cases[] = {
        {"M_{AB} = -30 + 0 + (-2) = -32", V{"M_{AB} = -30", "+ 0", "+ (-2) = -32"}},
        {"-30 + 0 + (-2) = -32", V{"-30", "+ 0", "+ (-2) = -32"}},
        {"   -30 + 0 + (-2) = -32", V{"-30", "+ 0", "+ (-2) = -32"}},
        {"M = 50x - 5x^2 - 30(x-2)", V{"M = 50x", "- 5x^2", "- 30(x-2)"}},
        {"n = (m + r) - 2j", V{"n = (m + r)", "- 2j"}},
        {"2^{nm} - 1", V{"2^{nm}", "- 1"}},
        {"10^{-3}", V{"10^{-3}"}},
        {"1e-9", V{"1e", "-9"}},
        {"a_{-} + b^{+}", V{"a_{-}", "+ b^{+}"}},
        // Below 0 after an unmatched ")", back at 0 after "(".
        {"x) + y + (z - 1", V{"x) + y + (z", "- 1"}},
        {"a) + b ( + c) + d", V{"a) + b ( + c) + d"}},
        {"\u03B8 + 1 - \u2082 - x", V{"\u03B8", "+ 1", "- \u2082", "- x"}},
        {"3.5 + \\Delta", V{"3.5", "+ \\Delta"}},
        {"a = -b \u2212 c \\pm d", V{"a = -b \u2212 c \\pm d"}},
        {"", V{}},
        {"   ", V{}},
        // A list breaks after its top-level commas, not inside brackets,
        // not at a thin space and not after a last comma.
        {"\\mathrm{AB:}\\ M_0\\ \\mathrm{at}\\ A = -10.00,\\ \\mathrm{at}\\ B = -52.00",
         V{"\\mathrm{AB:}\\ M_0\\ \\mathrm{at}\\ A = -10.00,", "\\ \\mathrm{at}\\ B = -52.00"}},
        {"f(x, y) = 1, 2 - z", V{"f(x, y) = 1,", "2", "- z"}},
        {"M_{AB} = 1.00,\\quad M_{BA} = -2.00", V{"M_{AB} = 1.00,", "\\quad M_{BA} = -2.00"}},
        {"\\int M\\,dx", V{"\\int M\\,dx"}},
        {"x = 1,\\ ", V{"x = 1,\\"}},
        // Never inside a Macaulay bracket.
        {"0.0833\\langle x - 8.00 \\rangle^{4} + 1.67\\langle x - 8.00\\rangle^{3}",
         V{"0.0833\\langle x - 8.00 \\rangle^{4}", "+ 1.67\\langle x - 8.00\\rangle^{3}"}},
        {"4.33\u27E8x - 11.00\u27E9^{2} + 12.90", V{"4.33\u27E8x - 11.00\u27E9^{2}", "+ 12.90"}},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::terms(c.tex), c.terms) << c.tex;
}

TEST(Terms, AContinuationLineDropsItsLeadingSpacing) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\ \\mathrm{at}\\ B = 2", "\\mathrm{at}\\ B = 2"},
        {"\\quad M_{BA} = -2.00", "M_{BA} = -2.00"},
        {" \\,\\;\\qquad x", "x"},
        {"\\quadrant", "\\quadrant"},
        {"+ 3", "+ 3"},
    };
    for (const auto& [term, start] : cases) EXPECT_EQ(detail::line_start(term), start) << term;
}

// A long list of values (a diagram's ordinates, member by member) breaks
// after its commas instead of shrinking to fit the page's width.
TEST(BlockImage, AListBreaksAfterItsCommas) {
    const std::string tex =
        "\\mathrm{AB:}\\ M_0\\ \\mathrm{at}\\ A = -10.00,\\ \\mathrm{at}\\ 2.00\\ \\mathrm{m}\\ "
        "\\mathrm{from}\\ A = -20.00,\\ \\mathrm{at}\\ 2.00\\ \\mathrm{m}\\ \\mathrm{from}\\ A = -5.00,"
        "\\ \\mathrm{at}\\ 3.00\\ \\mathrm{m}\\ \\mathrm{from}\\ A = -10.00,\\ \\mathrm{at}\\ B = -52.00";
    for (double s : {1.0, 2.0}) {
        const ImagePtr full = equation_image(tex, s);
        const double max_w = full->width() * 0.55;
        const ImagePtr img = equation_block_image(tex, s, max_w);
        ASSERT_NE(img->info.count("lines"), 0u);
        EXPECT_GE(img->info.at("lines"), 2);
        EXPECT_LE(img->width(), max_w);
        // Drawn at full size: the height of its lines, not shrunk.
        EXPECT_GE(img->height(), 2 * equation_image("A = -10.00,", s)->height());
    }
}

TEST(BlockImage, FitsAreReturnedUnbroken) {
    const char* tex = "M = 50x - 5x^2 - 30(x-2)";
    const ImagePtr full = equation_image(tex, 1.0);
    EXPECT_EQ(equation_block_image(tex, 1.0, full->width()), full);  // equality fits
    const ImagePtr one_term = equation_image(unbreakable(40), 1.0);
    EXPECT_EQ(equation_block_image(unbreakable(40), 1.0, 100), one_term);
}

TEST(BlockImage, GreedyLinesOnIndentedCanvas) {
    for (double s : {1.0, 1.1, 3.125}) {
        const std::string tex = "M(x) = 50.00x - 5.00x^{2} - 30.00(x - 2.00) + 12.50\\langle x - 3.00 \\rangle^{3} + 4.00";
        const ImagePtr full = equation_image(tex, s);
        const double max_w = full->width() * 0.6;
        const ImagePtr img = equation_block_image(tex, s, max_w);
        ASSERT_NE(img->info.count("lines"), 0u);
        const int n = img->info.at("lines");
        EXPECT_GE(n, 2);

        // Recompute the packing by hand from the terms and their widths.
        const auto parts = detail::terms(tex);
        const double cont = 36 * s;
        std::vector<std::string> lines;
        std::string cur = parts[0];
        for (std::size_t k = 1; k < parts.size(); ++k) {
            const std::string trial = cur + " " + parts[k];
            if (equation_image(trial, s)->width() <= (lines.empty() ? max_w : max_w - cont)) cur = trial;
            else {
                lines.push_back(cur);
                cur = parts[k];
            }
        }
        lines.push_back(cur);
        ASSERT_EQ(static_cast<int>(lines.size()), n);
        const int gap = static_cast<int>(std::trunc(4 * s));
        double w = equation_image(lines[0], s)->width();
        int h = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const ImagePtr line = equation_image(lines[k], s);
            if (k > 0) w = std::max(w, line->width() + cont);
            h += line->height() + (k > 0 ? gap : 0);
        }
        EXPECT_EQ(img->width(), static_cast<int>(std::trunc(w)));
        EXPECT_EQ(img->height(), h);
        EXPECT_LE(img->width(), max_w + 1e-9);
        // The second line starts at the truncated indent: nothing inked left of it.
        const int y2 = equation_image(lines[0], s)->height() + gap;
        const int indent = static_cast<int>(std::trunc(cont));
        for (int y = y2; y < img->height(); ++y)
            for (int x = 0; x < indent; ++x) ASSERT_EQ(img->at(x, y), platform::gfx::WHITE_RGB);
    }
}

TEST(BlockImage, ASumWiderThanAnyImageBreaksIntoLines) {
    // A check summing every load of a large frame: as one line it would be
    // far wider than the widest image (32767 px); its plain-text stand-in
    // is cut there, and the block breaks the sum into page-wide lines.
    std::string tex = "\\sum M = ";
    for (int k = 0; k < 600; ++k) tex += "- (1100.14)(" + std::to_string(k) + ".00) + (15.30) ";
    tex += "= 0";
    const Image cut = detail::text_image(detail::unicode(tex), 1.0);
    EXPECT_EQ(cut.width(), 32767);
    const ImagePtr img = equation_block_image(tex, 1.5, 700 * 1.5);
    EXPECT_LE(img->width(), 700 * 1.5);
    EXPECT_GT(img->info.at("lines"), 10);
}

TEST(BlockImage, NoRoomBesideTheIndentGivesOneTermPerLine) {
    const char* tex = "a + b + c";
    const ImagePtr img = equation_block_image(tex, 1.0, 30);
    EXPECT_EQ(img->info.at("lines"), 3);
}

TEST(EquationGroup, RoomBreaksAndShrinks) {
    // An unbreakable equation wider than the room shrinks by one factor.
    for (double s : {1.0, 1.25}) {
        const std::string tex = unbreakable(60);
        const ImagePtr full = equation_image(tex, s);
        for (bool numbered : {true, false}) {
            EquationGroup g({eq(tex, numbered ? std::optional<int>(3) : std::nullopt)});
            const double room = (624 - 24) * s - (numbered ? 44 * s : 0.0);
            EXPECT_EQ(room, numbered ? (s == 1.0 ? 556 : 695) : (s == 1.0 ? 600 : 750));
            ASSERT_GT(full->width(), room);
            const double factor = std::min({1.0, std::trunc(room) / full->width(), std::trunc(64 * s) / full->height()});
            const auto images = g.images(s);
            EXPECT_EQ(images[0]->width(), std::max(1, static_cast<int>(std::trunc(full->width() * factor))));
            EXPECT_EQ(images[0]->height(), std::max(1, static_cast<int>(std::trunc(full->height() * factor))));
        }
    }
    // Number 0 counts as unnumbered.
    EXPECT_EQ(EquationGroup({eq(unbreakable(60), 0)}).images(1.0)[0]->width(), 600);
    // An equation that fits is used as typeset, the cached image itself.
    const ImagePtr small = equation_image("a = b", 1.0);
    EXPECT_EQ(EquationGroup({eq("a = b", 1)}).images(1.0)[0], small);
    // A long breakable equation is broken instead of shrunk.
    std::string sum = "R = 1.00";
    for (int k = 0; k < 40; ++k) sum += " + 2.00x_{" + std::to_string(k) + "}";
    const ImagePtr broken = EquationGroup({eq(sum, 7)}).images(1.0)[0];
    EXPECT_GE(broken->info.at("lines"), 2);
    EXPECT_LE(broken->width(), 556);
}

TEST(EquationGroup, HeightAndDrawing) {
    const std::vector<Equation> eqs{eq(R"(\sum F_x = 0)", 1, {"reaction:A:x"}), eq(R"(A_x = \dfrac{30}{6})"),
                                    eq("M = 5", 12)};
    const EquationGroup g(eqs);
    EXPECT_FALSE(g.keep_with_next);
    for (double s : {1.0, 1.5}) {
        const auto images = g.images(s);
        double expected = 4 * s;
        for (const ImagePtr& i : images) expected += i->height() + 6 * s;
        EXPECT_DOUBLE_EQ(g.height(s), expected);

        Page page{Image(static_cast<int>(816 * s), static_cast<int>(1056 * s))};
        page.regions.push_back(Region{{0, 0, 1, 1}, "figure"});
        const double x = 96.7 * s, y = 100.3;
        g.draw(page, x, y, s, nullptr);
        ASSERT_EQ(page.regions.size(), 4u);
        double yy = y;
        for (std::size_t k = 0; k < images.size(); ++k) {
            const Region& r = page.regions[k + 1];
            EXPECT_EQ(r.kind, "equation");
            EXPECT_DOUBLE_EQ(r.bbox[0], x + 24 * s);  // every line at the indent
            EXPECT_DOUBLE_EQ(r.bbox[1], yy);
            EXPECT_DOUBLE_EQ(r.bbox[2], x + 24 * s + images[k]->width());
            EXPECT_DOUBLE_EQ(r.bbox[3], yy + images[k]->height());
            EXPECT_EQ(r.highlights, eqs[k].highlights);
            // Pasted at the truncated corner.
            const int px = static_cast<int>(std::trunc(x + 24 * s));
            const int py = static_cast<int>(std::trunc(yy));
            bool same = true;
            for (int iy = 0; iy < images[k]->height(); ++iy)
                for (int ix = 0; ix < images[k]->width(); ++ix)
                    same = same && page.image.raster().at(px + ix, py + iy) == images[k]->at(ix, iy);
            EXPECT_TRUE(same) << k;
            yy += images[k]->height() + 6 * s;
        }
        // Numbers end at the right edge of the column, centred on their
        // equation; the unnumbered one has none.
        const int right = static_cast<int>(x + 624 * s);
        auto inked_columns = [&](double top, double bottom) {
            int last = -1, first = -1;
            for (int px = right - static_cast<int>(60 * s); px < page.image.width(); ++px)
                for (int py = static_cast<int>(top); py < static_cast<int>(bottom); ++py)
                    if (!(page.image.raster().at(px, py) == platform::gfx::WHITE_RGB)) {
                        if (first < 0) first = px;
                        last = px;
                    }
            return std::pair{first, last};
        };
        const auto [f0, l0] = inked_columns(page.regions[1].bbox[1], page.regions[1].bbox[3]);
        EXPECT_GT(f0, right - 40 * s);
        EXPECT_LE(l0, right);
        EXPECT_GE(l0, right - 3);
        const auto [f1, l1] = inked_columns(page.regions[2].bbox[1], page.regions[2].bbox[3]);
        EXPECT_EQ(f1, -1);
    }
}

// A group is measured without drawing its equations; the page breaks hold
// only if those heights are the heights of the images drawn later.  Each
// case is measured first, while no image of its markup is cached, so the
// measuring path itself is what is checked.
TEST(EquationGroup, MeasuredHeightsAreTheDrawnHeights) {
    std::string sum = "R_{m} = 1.00";
    for (int k = 0; k < 40; ++k) sum += " + 2.00x_{m" + std::to_string(k) + "}";
    std::string huge = "\\sum M_{m} = ";
    for (int k = 0; k < 600; ++k) huge += "- (1100.14)(" + std::to_string(k) + ".00) + (15.30) ";
    std::string list = "\\mathrm{Unknowns:}\\ ";
    for (int k = 0; k < 120; ++k) list += (k ? ",\\ " : "") + std::string("\\theta_{m") + std::to_string(k) + "}";
    struct Case {
        const char* what;
        std::string latex;
        std::optional<int> number;
    };
    const std::vector<Case> cases{
        {"short", "M_{m} = 5", 1},
        {"display fraction", R"(A_{m} = \frac{30}{6} + \dfrac{1}{2})", std::nullopt},
        {"broken into lines", sum, 7},
        {"wider than any image, broken", huge, std::nullopt},
        {"one long term, shrunk", list, 2},
        {"markup that does not parse", R"(\frac{m}{)", std::nullopt},
        {"unknown command", R"(\nosuchcommand{m} = 1)", 3},
    };
    for (double s : {1.0, 1.5, 2.0}) {
        for (const Case& c : cases) {
            // A fresh markup at each scale: nothing of it cached yet.
            const std::string tex = c.latex + "\\ " + std::to_string(static_cast<int>(s * 100));
            const EquationGroup group({eq(tex, c.number)});
            const double measured = group.height(s);
            const auto images = group.images(s);
            EXPECT_DOUBLE_EQ(measured, images[0]->height() + 6 * s + 4 * s) << c.what << " at " << s;

            const double room = 500 * s;
            const std::string other = tex + "\\ ";
            const detail::EquationSize size = detail::equation_block_size(other, s, room);
            const ImagePtr block = equation_block_image(other, s, room);
            EXPECT_EQ(size.width, block->width()) << c.what << " at " << s;
            EXPECT_EQ(size.height, block->height()) << c.what << " at " << s;
            const auto lines = block->info.find("lines");
            EXPECT_EQ(size.lines, lines == block->info.end() ? 1 : lines->second) << c.what << " at " << s;

            const AnswerBox answer(tex + "\\ \\ ");
            const double answer_h = answer.height(s);
            EXPECT_DOUBLE_EQ(answer_h, answer.image(s)->height() + 26 * s) << c.what << " at " << s;
        }
    }
}

TEST(EquationGroup, EmptyGroupAndEqualsNotAligned) {
    EXPECT_DOUBLE_EQ(EquationGroup({}).height(1.25), 5.0);
    Page page{Image(816, 1056)};
    EquationGroup({}).draw(page, 96, 96, 1.0, nullptr);
    EXPECT_TRUE(page.regions.empty());
    // Left-hand sides of different widths all start at the indent.
    EquationGroup g({eq("x = 1"), eq(R"(M_{ABCDEFG} + \dfrac{a}{b} = 1)")});
    g.draw(page, 96, 96, 1.0, nullptr);
    EXPECT_EQ(page.regions[0].bbox[0], page.regions[1].bbox[0]);
}

TEST(PageModel, RecordsAndConstants) {
    EXPECT_EQ(CONTENT_W, 624);
    EXPECT_EQ(CONTENT_H, 816);
    EXPECT_EQ(12 * PT, 16.0);
    EXPECT_EQ(INK, (platform::gfx::Rgb8{15, 23, 42}));
    const Region r{{1, 2, 3, 4}, "equation"};
    EXPECT_TRUE(r.highlights.empty());
    EXPECT_EQ(r.figure, nullptr);
    EXPECT_EQ(r.section, "");
    Page a{Image(int(816 * 2.0), int(1056 * 2.0))};
    EXPECT_EQ(a.image.width(), 1632);
    EXPECT_EQ(a.image.height(), 2112);
}
