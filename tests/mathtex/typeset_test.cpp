// The typesetter: what it accepts and rejects, and the geometry of its
// layout, checked on the box tree and on the image's ink.
#include "mathtex/typeset.hpp"

#include "mathtex/corpus.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "platform/gfx/truetype.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace mathtex;

namespace {

constexpr double EM = 16.0;  // 12 pt at 96 dpi

Options at_dpi(double dpi, FontSet set = FontSet::DejaVuSans) {
    Options o;
    o.font_set = set;
    o.dpi = dpi;
    return o;
}

Typeset set(std::string_view src, double dpi = 96.0, FontSet fs = FontSet::DejaVuSans) {
    Outcome r = typeset(src, at_dpi(dpi, fs));
    if (!r.ok()) ADD_FAILURE() << src << ": " << r.error;
    return std::move(*r.result);
}

const PlacedBox& find(const Typeset& t, std::string_view tag, int nth = 0) {
    for (const PlacedBox& b : t.boxes)
        if (b.tag == tag && nth-- == 0) return b;
    ADD_FAILURE() << "no box " << tag;
    return t.boxes.front();
}

std::vector<const PlacedBox*> glyphs(const Typeset& t, char32_t cp) {
    std::vector<const PlacedBox*> out;
    for (const PlacedBox& b : t.boxes)
        if (b.kind == BoxKind::Glyph && b.cp == cp) out.push_back(&b);
    return out;
}

// Rows [first, last] that hold any ink in the column range [x0, x1).
std::pair<int, int> ink_rows(const platform::gfx::Image& img, int x0, int x1) {
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            if ((img.pixel(x, y) >> 24) > 40) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

}  // namespace

TEST(Typeset, EveryCorpusStringTypesetsInEveryFontSet) {
    for (FontSet fs : {FontSet::StixSans, FontSet::Stix, FontSet::DejaVuSans, FontSet::Serif})
        for (std::string_view src : corpus::CORPUS) {
            Outcome r = typeset(src, at_dpi(96.0, fs));
            EXPECT_TRUE(r.ok()) << src << ": " << r.error;
        }
}

TEST(Typeset, RejectedMarkupIsAFailureWithItsPlace) {
    struct Case {
        std::string src;
        std::size_t offset;
        std::string words;
    };
    const std::vector<Case> cases{
        {R"(\foo + 1)", 0, "unknown command"},
        {"{x + 1", 6, "not closed"},
        {"x + 1}", 5, "without"},
        {"x^", 2, "missing argument"},
        {R"(\frac{a})", 8, "missing argument"},
        {"x_1_2", 3, "double subscript"},
        {"(1.000)R_y_{1} = -0.000", 10, "double subscript"},
        {"x^1^2", 3, "double superscript"},
        {"x^{2}'", 5, "double superscript"},
        {R"(\left( x)", 8, "\\left"},
        {R"(x \right))", 2, "\\right"},
        {R"(\sqrt[3]{x})", 5, "\\sqrt["},
        {R"(\left< x \right>)", 5, "delimiter"},
        {"$x$", 0, "not allowed"},
        {"a & b", 2, "not allowed"},
        {"#1", 0, "not allowed"},
        {"50%", 2, "not allowed"},
        {R"(a \\ b)", 2, "line breaks"},
        {R"(\begin{matrix} a \end{matrix})", 0, "unknown command"},
        {R"(\text{a^2})", 7, "not allowed in text"},
        {"", 0, "empty"},
        {"   ", 0, "empty"},
        {"\xff", 0, "UTF-8"},
    };
    for (const Case& c : cases) {
        Outcome r = typeset(c.src, at_dpi(96));
        EXPECT_FALSE(r.ok()) << c.src;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << c.src << ": " << r.error;
        EXPECT_EQ(r.offset, c.offset) << c.src;
    }
}

TEST(Typeset, LimitsAreFailuresNotCrashes) {
    const std::string deep = std::string(70, '{') + "x" + std::string(70, '}');
    EXPECT_NE(typeset(deep, at_dpi(96)).error.find("nested too deeply"), std::string::npos);
    const std::string fine = std::string(30, '{') + "x" + std::string(30, '}');
    EXPECT_TRUE(typeset(fine, at_dpi(96)).ok());
    std::string scripts = "x";
    for (int k = 0; k < 70; ++k) scripts += "^{x";
    scripts += std::string(70, '}');
    EXPECT_FALSE(typeset(scripts, at_dpi(96)).ok());

    // A character that no installed face has (a private-use one).
    EXPECT_NE(typeset("x = \xf4\x8f\xbf\xbd", at_dpi(96)).error.find("U+10FFFD"), std::string::npos);

    // 1100 double quads are 35200 px wide at 16 px per em.
    std::string wide;
    for (int k = 0; k < 1100; ++k) wide += R"(\qquad)";
    wide += " x";
    EXPECT_NE(typeset(wide, at_dpi(96)).error.find("too large"), std::string::npos);
}

// A character the set's faces lack (Chinese, Japanese) comes from the
// fallback face that has it: a full-width ideograph or kana advances one
// em, 16 px at 12 pt and 96 dpi, in every font set and weight.
TEST(Typeset, CharactersTheSetLacksComeFromTheFallbackFace) {
    if (!platform::gfx::fallback_face("DejaVu Sans", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, U'\u4e2d'))
        GTEST_SKIP() << "no installed font has Chinese characters";
    for (FontSet fs : {FontSet::DejaVuSans, FontSet::Stix, FontSet::Serif}) {
        for (const char* src : {"x = \xe4\xb8\xad", "\\mathbf{\xe4\xb8\xad}", "\\text{\xe3\x83\x88\xe3\x83\xa9}"}) {
            const Typeset t = set(src, 96.0, fs);
            int wide = 0;
            for (const PlacedBox& b : t.boxes) {
                if (b.kind != BoxKind::Glyph || b.cp < 0x3000) continue;
                EXPECT_NEAR(b.right - b.left, 16.0, 1e-6) << src;
                ++wide;
            }
            EXPECT_GT(wide, 0) << src;
        }
    }
}

TEST(Typeset, FractionSitsOnTheAxisWithNumeratorAboveAndDenominatorBelow) {
    for (double dpi : {96.0, 300.0}) {
        const Typeset t = set(R"(B_y = \dfrac{30.00}{6.00})", dpi);
        const double em = 12 * dpi / 72;
        const PlacedBox& bar = find(t, "fraction-bar");
        const PlacedBox& num = find(t, "numerator");
        const PlacedBox& den = find(t, "denominator");
        EXPECT_LT(num.bottom, bar.top);
        EXPECT_GT(den.top, bar.bottom);
        const double axis = faces(FontSet::DejaVuSans).axis * em;
        EXPECT_NEAR((bar.top + bar.bottom) / 2, t.baseline - axis, 0.01);
        // Numerator and denominator centred on each other.
        EXPECT_NEAR((num.left + num.right) / 2, (den.left + den.right) / 2, 1e-9);
        EXPECT_GE(bar.right - bar.left, std::max(num.right - num.left, den.right - den.left));

        // The image: the bar is a full-ink row band on the axis, the
        // numerator's ink above it and the denominator's below.
        const int x0 = static_cast<int>(bar.left) + 2, x1 = static_cast<int>(bar.right) - 2;
        int bar_row = -1;
        for (int y = 0; y < t.image.height() && bar_row < 0; ++y) {
            bool full = true;
            for (int x = x0; x < x1; ++x) full = full && (t.image.pixel(x, y) >> 24) == 255;
            if (full) bar_row = y;
        }
        ASSERT_GE(bar_row, 0);
        EXPECT_LE(std::abs(bar_row - (t.baseline - axis)), 1.0 + em * 0.06);
        EXPECT_LT(ink_rows(t.image, static_cast<int>(num.left), static_cast<int>(num.right)).first, bar_row);
        // Denominator ink below the bar: scan under it only.
        int below = -1;
        for (int y = bar_row + static_cast<int>(std::ceil(em * 0.1)); y < t.image.height() && below < 0; ++y)
            for (int x = x0; x < x1; ++x)
                if ((t.image.pixel(x, y) >> 24) > 40) {
                    below = y;
                    break;
                }
        EXPECT_GT(below, bar_row);
        EXPECT_LE(below, den.bottom);
    }
}

TEST(Typeset, InlineFractionIsSmallerThanDisplayFraction) {
    const Typeset inline_frac = set(R"(\frac{1}{2})");
    const Typeset display = set(R"(\dfrac{1}{2})");
    EXPECT_LT(inline_frac.image.height(), display.image.height());
    EXPECT_NEAR(glyphs(inline_frac, U'1')[0]->right - glyphs(inline_frac, U'1')[0]->left,
                0.7 * (glyphs(display, U'1')[0]->right - glyphs(display, U'1')[0]->left), 1e-9);
}

TEST(Typeset, ScriptsSitAboveAndBelowTheBaseline) {
    const Typeset t = set("M_{max}^{+} + x^{2} + F_{AB}");
    const PlacedBox& sup = find(t, "superscript");
    const PlacedBox& sub = find(t, "subscript");
    EXPECT_LT(sup.baseline, t.baseline);
    EXPECT_GT(sub.baseline, t.baseline);
    EXPECT_GE(sub.top - sup.bottom, 0.12 * EM - 1e-9);  // the gap between them
    EXPECT_EQ(sup.left, sub.left);                     // both after the nucleus
    // Script size is 0.7 of the text size.
    const auto two = glyphs(t, U'2');
    ASSERT_EQ(two.size(), 1u);
    const Typeset plain2 = set("2");
    const auto full2 = glyphs(plain2, U'2');
    EXPECT_NEAR(two[0]->right - two[0]->left, 0.7 * (full2[0]->right - full2[0]->left), 1e-9);
}

TEST(Typeset, ScriptsOnBoxesClearTheBox) {
    const Typeset t = set(R"(\left(\dfrac{wL}{2}\right)^{2})");
    const PlacedBox& sup = find(t, "superscript");
    const PlacedBox& fenced = find(t, "fenced");
    EXPECT_LT(sup.baseline, fenced.top + 0.277 * EM + 1e-9);
}

TEST(Typeset, PrimesJoinTheSuperscript) {
    const Typeset lone = set("M'_{ij}");
    ASSERT_EQ(glyphs(lone, U'\u2032').size(), 1u);
    EXPECT_EQ(find(lone, "prime").baseline, lone.baseline);
    EXPECT_EQ(find(lone, "subscript").left, find(lone, "prime").left);
    EXPECT_EQ(glyphs(set("v''(x)"), U'\u2033').size(), 1u);
    EXPECT_EQ(glyphs(set(R"(v^{\prime\prime}(x))"), U'\u2033').size(), 1u);
    const Typeset with_sup = set("x'^{2}");
    EXPECT_GE(find(with_sup, "superscript").left, find(with_sup, "prime").right - 1e-9);
}

TEST(Typeset, RadicalAndDelimitersGrowWithWhatTheyHold) {
    const Typeset t = set(R"(w \sqrt{1 + \left(\dfrac{dy}{dx}\right)^{2}})");
    const PlacedBox& surd = find(t, "surd");
    const PlacedBox& radicand = find(t, "radicand");
    EXPECT_LE(surd.top, radicand.top);
    EXPECT_GE(surd.bottom, radicand.bottom);
    const PlacedBox& bar = find(t, "radical-bar");
    EXPECT_LT(bar.bottom, radicand.top);
    EXPECT_GE(bar.right, radicand.right);

    const PlacedBox& left = find(t, "left");
    const PlacedBox& right = find(t, "right");
    const PlacedBox& frac = find(t, "fraction");
    EXPECT_EQ(left.kind, BoxKind::Delimiter);
    // TeX's rule: at least 90.1 % of the enclosed height, centred on the axis.
    const double axis = faces(FontSet::DejaVuSans).axis * EM;
    const double half = std::max((t.baseline - frac.top) - axis, (frac.bottom - t.baseline) + axis);
    EXPECT_GE(left.bottom - left.top, 2 * half * 0.901 - 1e-9);
    EXPECT_NEAR(right.bottom - right.top, left.bottom - left.top, 1e-9);
    EXPECT_NEAR((left.top + left.bottom) / 2, t.baseline - axis, 1e-9);

    // A small \left( keeps the font's glyph.
    const Typeset small = set(R"(\left(x\right))");
    EXPECT_EQ(find(small, "left").kind, BoxKind::Glyph);
}

TEST(Typeset, BigDelimitersHaveFixedSizes) {
    const double sizes[] = {1.2, 1.8, 2.4, 3.0};
    const char* names[] = {R"(\big|)", R"(\Big|)", R"(\bigg|)", R"(\Bigg|)"};
    for (int k = 0; k < 4; ++k) {
        const Typeset t = set(names[k]);
        const PlacedBox& d = find(t, "big-delimiter");
        EXPECT_NEAR(d.bottom - d.top, sizes[k] * EM, 1e-9) << names[k];
    }
}

TEST(Typeset, BinaryOperatorsWithoutOperandsAreUnary) {
    // "= -30": no space between the minus and the 3; "a - b": medium spaces.
    const Typeset unary = set("M = -30 + (-2)");
    const auto minus = glyphs(unary, U'\u2212');
    ASSERT_EQ(minus.size(), 2u);
    EXPECT_NEAR(minus[0]->right, glyphs(unary, U'3')[0]->left, 1e-9);
    EXPECT_NEAR(minus[1]->right, glyphs(unary, U'2')[0]->left, 1e-9);
    const Typeset binary = set("a - b");
    const auto m = glyphs(binary, U'\u2212')[0];
    EXPECT_NEAR(m->left - glyphs(binary, U'a')[0]->right, 4.0 / 18 * EM, 1e-9);
    EXPECT_NEAR(glyphs(binary, U'b')[0]->left - m->right, 4.0 / 18 * EM, 1e-9);
    // Relations get thick spaces; scripts drop the conditional spaces.
    const Typeset rel = set("a = b^{c+d}");
    EXPECT_NEAR(glyphs(rel, U'=')[0]->left - glyphs(rel, U'a')[0]->right, 5.0 / 18 * EM, 1e-9);
    EXPECT_NEAR(glyphs(rel, U'+')[0]->left, glyphs(rel, U'c')[0]->right, 1e-9);
}

TEST(Typeset, RomanHyphensTextSpacesAndUprightLetters) {
    const Typeset t = set(R"(\mathrm{(counter-clockwise)} - x)");
    EXPECT_EQ(glyphs(t, U'-').size(), 1u);       // the hyphen stays a hyphen
    EXPECT_EQ(glyphs(t, U'\u2212').size(), 1u);  // the real minus
    const double spaced = set(R"(\text{has the same})").image.width();
    const double joined = set(R"(\text{hasthesame})").image.width();
    EXPECT_GT(spaced, joined + 2 * 0.25 * EM);
    EXPECT_EQ(set(R"(\mathrm{a b})").image.width(), set(R"(\mathrm{ab})").image.width());
    // Letters are set in the upright regular face; \mathbf in the bold one.
    const Typeset letters = set(R"(x \mathbf{x})");
    const auto xs = glyphs(letters, U'x');
    ASSERT_EQ(xs.size(), 2u);
    const Faces& f = faces(FontSet::DejaVuSans);
    EXPECT_EQ(f.regular->file().filename(), "DejaVuSans.ttf");
    EXPECT_EQ(f.bold->file().filename(), "DejaVuSans-Bold.ttf");
}

TEST(Typeset, OneLineEquationsShareAHeight) {
    const int h = set("a = b").image.height();
    EXPECT_EQ(set("M = 5").image.height(), h);
    EXPECT_EQ(set("x = y").image.height(), h);
    EXPECT_EQ(set("-").image.height(), h);
}

TEST(Typeset, WidthGrowsWithContentAndScalesLinearly) {
    EXPECT_GT(set("a+b").image.width(), set("a").image.width());
    for (std::string_view src : corpus::CORPUS) {
        const Typeset one = set(src, 96);
        const Typeset two = set(src, 192);
        EXPECT_NEAR(two.image.width(), 2 * one.image.width(), 2.0) << src;
        EXPECT_NEAR(two.image.height(), 2 * one.image.height(), 2.0) << src;
    }
}

TEST(Typeset, InkHasTheAskedColourOnTransparency) {
    Options o = at_dpi(300);
    o.color = platform::gfx::Color::from_hex("#c02040");
    Outcome r = typeset(R"(\dfrac{1}{2})", o);
    ASSERT_TRUE(r.ok());
    const Typeset& t = *r.result;
    const PlacedBox& bar = find(t, "fraction-bar");
    const auto p = t.image.rgba_at(static_cast<int>((bar.left + bar.right) / 2),
                                   static_cast<int>((bar.top + bar.bottom) / 2));
    EXPECT_EQ(p, (platform::gfx::Rgba8{0xc0, 0x20, 0x40, 255}));
    EXPECT_EQ(t.image.rgba_at(0, 0).a, 0);
}

TEST(Typeset, SerifSetUsesStixWhenInstalled) {
    const Faces& f = faces(FontSet::Serif);
    const std::string name = f.regular->file().filename().string();
    EXPECT_TRUE(name == "STIXGeneral-Regular.otf" || name == "DejaVuSerif.ttf") << name;
    // A glyph STIX General lacks falls back to DejaVu Sans rather than failing.
    EXPECT_TRUE(typeset("F_{AB₂}", at_dpi(110, FontSet::Serif)).ok());
}
