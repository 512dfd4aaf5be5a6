// Page blocks: font pixels, wrapping, text blocks and their sections,
// spacers, notes, answer boxes, check lines, figure blocks and the figure
// renderer seam.
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"
#include "ui_tk/fonts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ui_tk::paged_layout;
namespace sch = solution::schema;
using platform::gfx::Rgb8;
using platform::gfx::WHITE_RGB;

namespace {

// Ten pixels per code point.
double ten_per_char(std::string_view t) { return 10.0 * detail::code_points(t).size(); }

Page blank(double s = 1.0) { return Page{Image(static_cast<int>(816 * s), static_cast<int>(1056 * s))}; }

// Bounding box of pixels that are not white within a window:
// {left, top, right, bottom}, or all -1 when the window is white.
std::array<int, 4> ink(const Image& img, int x0, int y0, int x1, int y1) {
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = std::max(0, y0); y < std::min(y1, img.height()); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, img.width()); ++x)
            if (!(img.at(x, y) == WHITE_RGB)) {
                if (box[0] < 0 || x < box[0]) box[0] = x;
                if (box[1] < 0) box[1] = y;
                box[2] = std::max(box[2], x);
                box[3] = y;
            }
    return box;
}

core::Value node(double x, double y) {
    core::Value n = core::Value::Map{};
    n["key"] = "A";
    n["x"] = x;
    n["y"] = y;
    return n;
}

std::shared_ptr<const sch::Figure> figure_of(core::Value scene, std::string caption = "") {
    auto f = std::make_shared<sch::Figure>();
    f->kind = "structure";
    f->scene = std::move(scene);
    f->caption = std::move(caption);
    return f;
}

core::Value scene_with(std::vector<std::pair<double, double>> nodes) {
    core::Value scene = core::Value::Map{};
    core::Value::List list;
    for (auto [x, y] : nodes) list.push_back(node(x, y));
    scene["nodes"] = core::Value(std::move(list));
    return scene;
}

}  // namespace

TEST(PagePixels, FontSizesTruncateTheProductInOrder) {
    struct Case {
        double pt, s;
        int px;
    };
    const Case cases[] = {
        {12, 1.0, 16}, {14, 1.5, 27},  // 27.999999999999996, not 28
        {11, 2.0, 29}, {10, 2.0, 26}, {10, 1.5, 20}, {7.5, 1.0, 10}, {9, 2.0, 24}, {11, 1.0, 14},
    };
    for (const Case& c : cases) EXPECT_EQ(page_px(c.pt, c.s), c.px) << c.pt << " pt at " << c.s;
}

TEST(Wrap, ParagraphsWordsAndSpaces) {
    using L = std::vector<std::string>;
    struct Case {
        const char* text;
        double width;
        L lines;
    };
    const Case cases[] = {
        {"", 100, L{""}},
        {"word\n\nword", 100, L{"word", "", "word"}},
        {"ending\n", 100, L{"ending", ""}},
        {"a   b", 100, L{"a b"}},                // three spaces between fitting words: one
        {"   lead", 100, L{"lead"}},              // leading spaces vanish
        {"abcde", 50, L{"abcde"}},                // exactly the width fits
        {"ab cd", 40, L{"ab", "cd"}},             // "ab cd" is 50 wide
        {"aa bbbbbbbbbbbb cc", 50, L{"aa", "bbbbbbbbbbbb", "cc"}},  // too wide: alone
        {"a\tb c", 30, L{"a\tb", "c"}},           // a tab stays inside its word
        {"x\ry z", 1000, L{"x\ry z"}},            // a carriage return is no break
        {"\u00e9\u00e9\u00e9 \u00e9\u00e9", 50, L{"\u00e9\u00e9\u00e9", "\u00e9\u00e9"}},  // code points, not bytes
    };
    for (const Case& c : cases) EXPECT_EQ(wrap(c.text, ten_per_char, c.width), c.lines) << c.text;
}

TEST(TextBlock, HeightsAndDefaults) {
    const TextBlock empty("");
    EXPECT_EQ(empty.size, 12);
    EXPECT_EQ(empty.weight, "regular");
    EXPECT_EQ(empty.family, "sans");
    EXPECT_EQ(empty.align, "left");
    EXPECT_FALSE(empty.keep_with_next);
    EXPECT_NEAR(empty.height(1.0), 25.12, 1e-9);  // 4 + 21.12
    EXPECT_NEAR(TextBlock("a\nb\nc").height(1.0), 67.36, 1e-9);
    EXPECT_NEAR(TextBlock("x", {.size_pt = 11, .after = 4}).height(1.0), 23.36, 1e-9);
    EXPECT_NEAR(TextBlock("x", {.before = 14, .after = 6}).height(2.0), 40 + 42.24, 1e-9);
    EXPECT_TRUE(TextBlock("x", {.keep_with_next = true}).keep_with_next);
    const auto [font, lines] = TextBlock("x", {.size_pt = 14, .weight = "bold"}).lines(1.5);
    EXPECT_EQ(font->size_px(), 27);
    EXPECT_EQ(lines, std::vector<std::string>{"x"});
    // A long paragraph wraps to the indented column width.
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi";
    const TextBlock wide(words + " " + words), narrow(words + " " + words, {.indent = 300});
    EXPECT_LT(wide.lines(1.0).second.size(), narrow.lines(1.0).second.size());
    for (const std::string& line : narrow.lines(1.0).second)
        EXPECT_LE(narrow.lines(1.0).first->advance(line), (624 - 300) * 1.0);
}

// A block wraps its text once for a scale; whatever it is wrapped from
// changed since (its text, size, indent, weight, family, the scale), or a
// split's pieces (copies given fewer lines), wraps again.
TEST(TextBlock, LinesFollowWhatTheyAreWrappedFrom) {
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi";
    const auto wrapped = [](const TextBlock& b, double s) {
        return wrap(b.text, *ui_tk::fonts::font(page_px(b.size, s), b.family, b.weight), (624 - b.indent) * s);
    };
    TextBlock b(words);
    ASSERT_EQ(b.lines(1.0).second, wrapped(b, 1.0));
    const std::vector<std::function<void(TextBlock&)>> changes{
        [&](TextBlock& t) { t.text = words + " " + words + " " + words; },
        [](TextBlock& t) { t.size = 20; },
        [](TextBlock& t) { t.indent = 300; },
        [](TextBlock& t) { t.weight = "bold"; },
        [](TextBlock& t) { t.family = "serif"; },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const std::size_t before = b.lines(1.0).second.size();
        changes[k](b);
        EXPECT_EQ(b.lines(1.0).second, wrapped(b, 1.0)) << "change " << k;
        EXPECT_EQ(b.lines(2.0).second, wrapped(b, 2.0)) << "change " << k;
        EXPECT_EQ(b.lines(2.0).first->size_px(), page_px(b.size, 2.0)) << "change " << k;
        if (k < 3) { EXPECT_GT(b.lines(1.0).second.size(), before) << "change " << k; }
    }
    const double pitch = b.size * PT * TextBlock::LEADING;
    const auto parts = b.split(1.0, 3.5 * pitch);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first->lines(1.0).second.size(), 3u);
    EXPECT_EQ(parts->second->lines(1.0).second.size(), b.lines(1.0).second.size() - 3);
    // The rest shows the whole's lines from the fourth on; at another scale
    // it wraps them again, joined, as a block of those lines would.
    const std::vector<std::string> all = b.lines(1.0).second;
    EXPECT_EQ(parts->second->lines(1.0).second, std::vector<std::string>(all.begin() + 3, all.end()));
    std::string rest;
    for (std::size_t k = 3; k < all.size(); ++k) rest += (k > 3 ? "\n" : "") + all[k];
    TextBlock alone(rest);
    alone.size = b.size, alone.indent = b.indent, alone.weight = b.weight, alone.family = b.family;
    EXPECT_EQ(parts->second->lines(2.0).second, wrapped(alone, 2.0));
    EXPECT_EQ(parts->second->lines(1.0).second, wrapped(alone, 1.0));
}

TEST(TextBlock, DrawsAtTheIndentOrCentredAndRecordsSections) {
    for (double indent : {0.0, 24.0}) {
        Page page = blank();
        TextBlock("MMMMMM", {.indent = indent, .align = "center"}).draw(page, 96, 200, 1.0, nullptr);
        const auto box = ink(page.image.raster(), 0, 190, 816, 240);
        const double centre = (box[0] + box[2] + 1) / 2.0;
        EXPECT_NEAR(centre, indent == 0 ? 96 + 312 : 96 + 324, 2.0);
        EXPECT_TRUE(page.regions.empty());
        EXPECT_TRUE(page.sections.empty());
    }
    Page page = blank();
    TextBlock("Left", {.before = 10, .indent = 24}).draw(page, 96, 100, 1.0, nullptr);
    const auto box = ink(page.image.raster(), 0, 90, 816, 140);
    EXPECT_NEAR(box[0], 120, 2);   // the left edge at x + indent
    EXPECT_GE(box[1], 110);        // the ascender line at y + before
    EXPECT_LE(box[1], 110 + 6);

    // Section headings: key and region (the drawn lines only, to the right margin).
    Page sec = blank(2.0);
    const TextBlock h("Reactions\nand more", {.size_pt = 14, .before = 14, .after = 6, .indent = 12,
                                              .section = "reactions"});
    h.draw(sec, 192, 300, 2.0, nullptr);
    h.draw(sec, 192, 600, 2.0, nullptr);
    EXPECT_EQ(sec.sections, (std::vector<std::string>{"reactions", "reactions"}));
    ASSERT_EQ(sec.regions.size(), 2u);
    const Region& r = sec.regions[0];
    EXPECT_EQ(r.kind, "section");
    EXPECT_EQ(r.section, "reactions");
    EXPECT_TRUE(r.highlights.empty());
    EXPECT_DOUBLE_EQ(r.bbox[0], 192 + 24);
    EXPECT_DOUBLE_EQ(r.bbox[1], 300 + 28);
    EXPECT_DOUBLE_EQ(r.bbox[2], 1440);
    EXPECT_NEAR(r.bbox[3], 328 + 2 * 14 * PT * 1.32 * 2.0, 1e-9);
    // An empty heading still records its section, one line high.
    Page e = blank();
    TextBlock("", {.section = "final"}).draw(e, 96, 96, 1.0, nullptr);
    EXPECT_EQ(e.sections, std::vector<std::string>{"final"});
    EXPECT_NEAR(e.regions[0].bbox[3] - e.regions[0].bbox[1], 21.12, 1e-9);
}

// A heading in Chinese or Japanese (a project's title) is drawn with the
// face that has those characters, never as the Latin face's empty boxes:
// each full-width character advances one em, so four of them leave ink
// nearly four ems wide, where four boxes leave little more than two.
TEST(TextBlock, HeadingInChineseOrJapaneseIsDrawnInAFaceThatHasIt) {
    const TextBlock heading("\u69cb\u9020\u89e3\u6790", {.size_pt = 14, .weight = "bold"});
    const auto [font, lines] = heading.lines(1.0);
    if (!font->font_for(U'\u69cb').has_char(U'\u69cb')) GTEST_SKIP() << "no installed font has CJK characters";
    Page page = blank();
    heading.draw(page, 96, 100, 1.0, nullptr);
    const auto box = ink(page.image.raster(), 0, 90, 816, 160);
    const double em = font->size_px();
    EXPECT_GT(box[2] + 1 - box[0], 3.7 * em);
    EXPECT_LE(box[2] + 1 - box[0], 4.0 * em);
    // A title of both scripts is measured, so wrapped, as it is drawn.
    const std::string title = "\u69cb\u9020\u89e3\u6790 \u30c8\u30e9\u30b9 Pratt-60";
    EXPECT_NEAR(font->advance(title), 7 * em + font->advance(" ") + font->advance(" Pratt-60"), 1e-9);
    EXPECT_EQ(TextBlock(title, {.size_pt = 14, .weight = "bold"}).lines(1.0).second,
              std::vector<std::string>{title});
}

TEST(SimpleBlocks, SpacerAndNote) {
    EXPECT_EQ(Spacer(0).height(3.0), 0.0);
    EXPECT_EQ(Spacer(10).height(1.5), 15.0);
    EXPECT_FALSE(Spacer(10).keep_with_next);
    Page p = blank();
    Spacer(40).draw(p, 96, 96, 1.0, nullptr);
    EXPECT_EQ(ink(p.image.raster(), 0, 0, 816, 1056)[0], -1);

    const Note one("A remark.");
    EXPECT_EQ(one.weight, "italic");
    EXPECT_EQ(one.color, MUTED);
    EXPECT_EQ(one.indent, 32);
    EXPECT_NEAR(one.height(1.0), 29.12, 1e-9);
    EXPECT_NEAR(Note("one\ntwo").height(1.0), 50.24, 1e-9);
    Page page = blank();
    one.draw(page, 96, 300, 1.0, nullptr);
    const Image& img = page.image.raster();
    const Rgb8 bar{148, 163, 184};
    // The bar: x 24 to 27 right of x, y 2 to 25.12 below the top.
    for (int x = 120; x < 123; ++x) {
        EXPECT_EQ(img.at(x, 302), bar);
        EXPECT_EQ(img.at(x, 324), bar);
        EXPECT_EQ(img.at(x, 301), WHITE_RGB);
        EXPECT_EQ(img.at(x, 326), WHITE_RGB);
    }
    EXPECT_EQ(img.at(119, 310), WHITE_RGB);
    EXPECT_EQ(img.at(123, 310), WHITE_RGB);
    // The text starts at x + 32.
    EXPECT_NEAR(ink(img, 124, 290, 816, 340)[0], 128, 2);
}

TEST(AnswerBox, ShrinksOnceToItsLimitsAndNeverEnlarges) {
    const std::string small = "R_A = 10.00\\ \\mathrm{kN}";
    EXPECT_EQ(AnswerBox(small).image(1.0), equation_image(small, 1.0));  // the typeset image itself
    EXPECT_NEAR(AnswerBox(small).height(1.0), equation_image(small, 1.0)->height() + 26, 1e-9);

    const std::string wide = "\\mathrm{" + std::string(120, 'W') + "}";
    struct Case {
        double s;
        int max_w, max_h;
    };
    for (const Case& c : {Case{1.0, 560, 64}, Case{2.0, 1120, 128}, Case{0.5, 280, 32}}) {
        const ImagePtr full = equation_image(wide, c.s);
        ASSERT_GT(full->width(), c.max_w);
        const ImagePtr img = AnswerBox(wide).image(c.s);
        const double factor = std::min(static_cast<double>(c.max_w) / full->width(),
                                       static_cast<double>(c.max_h) / full->height());
        EXPECT_EQ(img->width(), static_cast<int>(full->width() * factor)) << c.s;
        EXPECT_EQ(img->height(), std::max(1, static_cast<int>(full->height() * factor))) << c.s;
        EXPECT_LE(img->width(), c.max_w);
    }
    // A tall fraction tower is limited by its height.
    const std::string tall = "\\dfrac{\\dfrac{\\dfrac{1}{2}}{\\dfrac{3}{4}}}{\\dfrac{\\dfrac{5}{6}}{\\dfrac{7}{8}}}";
    ASSERT_GT(equation_image(tall, 1.0)->height(), 64);
    EXPECT_EQ(AnswerBox(tall).image(1.0)->height(), 64);
    // Below 1/64 the height limit is one pixel; no side is ever 0.
    const ImagePtr tiny = AnswerBox(small).image(0.01);
    EXPECT_EQ(tiny->height(), 1);
    EXPECT_GE(tiny->width(), 1);
}

TEST(AnswerBox, FrameAndImagePlaces) {
    const std::string tex = "M_B = 0";
    for (double s : {1.0, 2.0}) {
        const ImagePtr img = AnswerBox(tex).image(s);
        Page page = blank(s);
        const double x = 96 * s, y = 200 * s;
        AnswerBox(tex).draw(page, x, y, s, nullptr);
        const Image& raster = page.image.raster();
        const int fw = std::max(1, static_cast<int>(1.5 * s));
        const int x0 = static_cast<int>(x + 24 * s), y0 = static_cast<int>(y + 5 * s);
        const int x1 = static_cast<int>(std::lround(x + 24 * s + img->width() + 16 * s));
        const int y1 = static_cast<int>(std::lround(y + 5 * s + img->height() + 14 * s));
        const int ymid = (y0 + y1) / 2;
        for (int k = 0; k < fw; ++k) {
            EXPECT_EQ(raster.at(x0 + k, ymid), INK) << s;
            EXPECT_EQ(raster.at(x1 - k, ymid), INK) << s;
        }
        EXPECT_EQ(raster.at(x0 + fw, ymid), WHITE_RGB);
        EXPECT_EQ(raster.at(x0 - 1, ymid), WHITE_RGB);
        EXPECT_EQ(raster.at(x1 + 1, ymid), WHITE_RGB);
        EXPECT_EQ(raster.at((x0 + x1) / 2, y0), INK);
        EXPECT_EQ(raster.at((x0 + x1) / 2, y1), INK);
        // The image sits at (int(x0 + 8s), int(y0 + 7s)).
        const int ix = static_cast<int>(x + 24 * s + 8 * s), iy = static_cast<int>(y + 5 * s + 7 * s);
        bool same = true;
        for (int yy = 0; yy < img->height(); ++yy)
            for (int xx = 0; xx < img->width(); ++xx) same = same && raster.at(ix + xx, iy + yy) == img->at(xx, yy);
        EXPECT_TRUE(same) << s;
        EXPECT_TRUE(page.regions.empty());
    }
    // 100 x 30 at s = 1 would give a block of 56.
    EXPECT_NEAR(AnswerBox(tex).height(1.0), AnswerBox(tex).image(1.0)->height() + 26.0, 1e-12);
}

TEST(CheckBlock, TickOrCrossAndLabel) {
    EXPECT_EQ(CheckBlock(true).height(1.0), 20.0);
    EXPECT_EQ(CheckBlock(false).height(2.5), 50.0);
    const Rgb8 green{21, 128, 61}, red{185, 28, 28};
    // Pixels of the colour's hue (antialiased edges included).
    auto count = [](const Image& img, Rgb8 c, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb8 p = img.at(x, y);
                n += c.g > c.r ? p.g > p.r + 30 : p.r > p.g + 60;
            }
        return n;
    };
    Page ok = blank();
    CheckBlock(true).draw(ok, 96, 100, 1.0, nullptr);
    const Image& a = ok.image.raster();
    // The tick: its lowest point at (x + 29.6, y + 16), its tip at (x + 40, y + 3.2).
    EXPECT_GT(count(a, green, 96 + 27, 100 + 13, 96 + 32, 100 + 17), 2);
    EXPECT_GT(count(a, green, 96 + 37, 100 + 2, 96 + 41, 100 + 6), 1);
    EXPECT_EQ(count(a, green, 96, 100, 96 + 23, 100 + 20), 0);
    // The label starts at x + 46.4 with its top at y.
    const auto label = ink(a, 96 + 43, 90, 600, 130);
    EXPECT_NEAR(label[0], 96 + 46.4, 2.0);
    EXPECT_GE(label[1], 100);
    EXPECT_EQ(count(a, red, 0, 0, 816, 300), 0);

    Page bad = blank();
    CheckBlock(false).draw(bad, 96, 100, 1.0, nullptr);
    const Image& b = bad.image.raster();
    // Two strokes crossing at (x + 32, y + 10.4).
    EXPECT_EQ(count(b, red, 96 + 31, 100 + 9, 96 + 33, 100 + 11), 4);
    EXPECT_GT(count(b, red, 96 + 24, 100 + 2, 96 + 28, 100 + 6), 2);
    EXPECT_GT(count(b, red, 96 + 36, 100 + 15, 96 + 40, 100 + 19), 2);
    EXPECT_EQ(count(b, green, 0, 0, 816, 300), 0);
    // "Not satisfied" is longer than "Satisfied".
    EXPECT_GT(ink(b, 96 + 43, 90, 816, 130)[2], ink(a, 96 + 43, 90, 816, 130)[2]);
    EXPECT_TRUE(bad.regions.empty());
}

TEST(FigureBlock, HeightFromTheScene) {
    auto loads = [](std::vector<core::Value> stacks) {
        core::Value::List list;
        for (core::Value& st : stacks) {
            core::Value l = core::Value::Map{};
            l["type"] = "point";
            if (!st.is_null() || true) l["stack"] = std::move(st);
            list.push_back(std::move(l));
        }
        return core::Value(std::move(list));
    };
    core::Value flat = scene_with({{0, 0}, {6, 0}});
    core::Value with_diagram = flat;
    with_diagram["diagram"] = core::Value(core::Value::Map{{"quantity", "M"}});
    core::Value stacked = with_diagram;
    stacked["loads"] = loads({0, 2, core::Value()});
    core::Value empty_diagram = flat;
    empty_diagram["diagram"] = core::Value(core::Value::Map{});
    core::Value joint = scene_with({{0, 0}, {0, 50}});
    joint["joint"] = core::Value(core::Value::Map{{"node", "A"}, {"forces", core::Value(core::Value::List{})}});
    core::Value joint_no_forces = flat;
    joint_no_forces["joint"] = core::Value(core::Value::Map{{"node", "A"}, {"forces", core::Value()}});
    core::Value joint_not_map = flat;
    joint_not_map["joint"] = "A";
    core::Value no_nodes = core::Value::Map{};
    no_nodes["nodes"] = core::Value(core::Value::List{});
    core::Value loads_unstacked = flat;
    loads_unstacked["loads"] = loads({core::Value(), 0});
    core::Value null_loads = flat;
    null_loads["loads"] = core::Value();
    core::Value frame_with_diagram = scene_with({{0, 0}, {0, 3}, {6, 3}, {6, 0}});
    frame_with_diagram["diagram"] = core::Value(core::Value::Map{{"quantity", "M"}});

    struct Case {
        const char* name;
        core::Value scene;
        int h;
    };
    const Case cases[] = {
        {"flat beam", flat, 170},
        {"beam with diagram: +90", with_diagram, 260},
        {"diagram and stack 2: 170 + 90 + 124", stacked, 384},
        {"empty diagram counts as none", empty_diagram, 170},
        {"frame h = span/2: max(140, 364/2) + 170", scene_with({{0, 0}, {0, 3}, {6, 3}, {6, 0}}), 352},
        {"frame keeps no diagram band above 5 %", frame_with_diagram, 352},
        {"height = span: 364 + 170 capped", scene_with({{0, 0}, {0, 5}, {5, 5}}), 520},
        {"one vertical line", scene_with({{2, 0}, {2, 4}}), 520},
        {"coincident nodes", scene_with({{1, 1}, {1, 1}}), 170},
        {"low frame: 2 % of span gives the floor 140", scene_with({{0, 0}, {10, 0.3}}), 310},
        {"nearly flat: plain core", scene_with({{0, 0}, {10, 0.1}}), 173},
        {"joint free body", joint, 300},
        {"joint forces none: ignored", joint_no_forces, 170},
        {"joint not a record: ignored", joint_not_map, 170},
        {"no nodes", no_nodes, 260},
        {"no nodes entry", core::Value(core::Value::Map{}), 260},
        {"stacks missing, none or 0", loads_unstacked, 170},
        {"loads none", null_loads, 170},
    };
    for (const Case& c : cases) {
        const FigureBlock b(figure_of(c.scene));
        EXPECT_EQ(b.h(), c.h) << c.name;
        EXPECT_EQ(b.w(), 574) << c.name;
        EXPECT_FALSE(b.keep_with_next);
    }
    EXPECT_EQ(FigureBlock(figure_of(flat), 0.5).w(), 312);
    // A node without "y" is an error of the scene, found when the height
    // is first asked: making the block reads nothing of the scene.
    core::Value broken = core::Value::Map{};
    broken["nodes"] = core::Value(core::Value::List{core::Value(core::Value::Map{{"x", 1.0}})});
    const FigureBlock lazy(figure_of(broken));
    EXPECT_THROW(lazy.height(1.0), core::KeyError);
}

// Figures of one structure share its joints' record: each block's height
// is that of its own scene all the same, whether the record was measured
// for another block before or was replaced by a new one since.
TEST(FigureBlock, HeightOfFiguresSharingTheirJoints) {
    const core::Value frame = scene_with({{0, 0}, {0, 3}, {6, 3}, {6, 0}});
    const core::Value beam = scene_with({{0, 0}, {6, 0}});
    auto figure_sharing = [](const solution::schema::FigureScene::Entry& nodes, int stack) {
        solution::schema::Figure fig;
        fig.kind = "structure";
        fig.scene.share("nodes", nodes);
        core::Value load = core::Value::Map{};
        load["type"] = "point";
        load["stack"] = stack;
        fig.scene.set("loads", core::Value(core::Value::List{load}));
        return std::make_shared<const solution::schema::Figure>(std::move(fig));
    };
    const auto frame_nodes = std::make_shared<const core::Value>(frame.get("nodes"));
    // max(140, 364/2) + 170 = 352, plus 62 for each layer of loads.
    EXPECT_EQ(FigureBlock(figure_sharing(frame_nodes, 0)).h(), 352);
    EXPECT_EQ(FigureBlock(figure_sharing(frame_nodes, 1)).h(), 414);
    // A flat beam: 170, then 232 with one layer.
    auto beam_nodes = std::make_shared<const core::Value>(beam.get("nodes"));
    EXPECT_EQ(FigureBlock(figure_sharing(beam_nodes, 1)).h(), 232);
    beam_nodes.reset();
    // A new record, wherever it lies, is measured anew.
    for (int k = 0; k < 4; ++k) {
        const auto nodes = std::make_shared<const core::Value>(k % 2 == 0 ? frame.get("nodes") : beam.get("nodes"));
        EXPECT_EQ(FigureBlock(figure_sharing(nodes, 0)).h(), k % 2 == 0 ? 352 : 170) << k;
    }
}

TEST(FigureBlock, HeightWithCaptionAndLoweredH) {
    FigureBlock b(figure_of(scene_with({{0, 0}, {6, 0}})));
    EXPECT_NEAR(b.height(1.0), 170 + 8 + 4 + 19.36, 1e-9);  // an empty caption keeps one line
    EXPECT_NEAR(b.height(2.0), 2 * (170 + 8 + 4 + 19.36), 1e-9);
    b.set_h(100);
    EXPECT_NEAR(b.height(1.0), 100 + 8 + 23.36, 1e-9);
    FigureBlock two(figure_of(scene_with({{0, 0}, {6, 0}}), "line one\nline two"));
    EXPECT_NEAR(two.height(1.0), 178 + 4 + 2 * 19.36, 1e-9);
}

TEST(FigureBlock, DrawsThroughTheRendererCentredWithRegionAndCaption) {
    struct Call {
        int w, h;
        double s;
        std::vector<std::string> highlights;
    };
    std::vector<Call> calls;
    const Rgb8 fill{200, 220, 240};
    set_figure_renderer([&](const core::Value&, int w, int h, double s, const std::vector<std::string>& hl) {
        calls.push_back({w, h, s, hl});
        return Image(static_cast<int>(w * s), static_cast<int>(h * s), fill);
    });
    auto fig = std::make_shared<sch::Figure>();
    fig->scene = scene_with({{0, 0}, {6, 0}});
    fig->caption = "Figure 1. The beam.";
    fig->highlights = {"member:AB"};
    const FigureBlock b(fig);
    Page page = blank(2.0);
    b.draw(page, 192, 400.5, 2.0, nullptr);
    set_figure_renderer({});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].w, 574);
    EXPECT_EQ(calls[0].h, 170);
    EXPECT_EQ(calls[0].s, 2.0);
    EXPECT_EQ(calls[0].highlights, fig->highlights);
    // 1148 wide, 50 px right of x.
    ASSERT_EQ(page.regions.size(), 1u);
    const Region& r = page.regions[0];
    EXPECT_EQ(r.kind, "figure");
    EXPECT_EQ(r.figure, fig);
    EXPECT_TRUE(r.highlights.empty());
    EXPECT_DOUBLE_EQ(r.bbox[0], 242);
    EXPECT_DOUBLE_EQ(r.bbox[1], 400.5);
    EXPECT_DOUBLE_EQ(r.bbox[2], 242 + 1148);
    EXPECT_DOUBLE_EQ(r.bbox[3], 400.5 + 340);
    const Image& img = page.image.raster();
    EXPECT_EQ(img.at(242, 400), fill);  // pasted at the whole part of y
    EXPECT_EQ(img.at(241, 500), WHITE_RGB);
    EXPECT_EQ(img.at(242 + 1147, 739), fill);
    EXPECT_EQ(img.at(242 + 1148, 500), WHITE_RGB);
    // The caption below, from y + (h + 4)·s, centred.
    const auto cap = ink(img, 0, 741, 1632, 800);
    ASSERT_GE(cap[1], 0);
    EXPECT_GE(cap[1], static_cast<int>(400.5 + 174 * 2));
    EXPECT_NEAR((cap[0] + cap[2]) / 2.0, 192 + 624, 4);
}

TEST(FigureBlock, RendererSeamRestoresTheProgramRenderer) {
    set_figure_renderer([](const core::Value&, int, int, double, const std::vector<std::string>&) {
        return Image(3, 3);
    });
    EXPECT_EQ(figure_renderer()(core::Value(), 1, 1, 1.0, {}).width(), 3);
    set_figure_renderer({});
    const FigureRenderer program = figure_renderer();
    ASSERT_TRUE(static_cast<bool>(program));
    // The program's renderer draws the scene at the block's size.
    core::Value scene = scene_with({{0, 0}, {6, 0}});
    const Image img = program(scene, 574, 170, 1.5, {});
    EXPECT_EQ(img.width(), 861);
    EXPECT_EQ(img.height(), 255);
}
