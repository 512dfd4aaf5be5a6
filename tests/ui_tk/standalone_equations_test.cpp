// Standalone equation images (PNG) and their plain-text form.
#include "ui_tk/standalone_equations.hpp"

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <regex>
#include <string>
#include <thread>

using namespace ui_tk;

TEST(StandaloneImage, TypesetsToPng) {
    const std::string png = render_latex_math_png(R"(M_{A} = \frac{wL^2}{8})");
    const auto image = platform::gfx::Image::from_png_bytes(png);
    EXPECT_GT(image.width(), 40);
    EXPECT_EQ(image.rgba_at(0, 0).a, 0);  // transparent background
    EXPECT_EQ(render_latex_math_png(R"(\\frac{1}{2})"), render_latex_math_png(R"(\frac{1}{2})"));
    // Inline fractions here: smaller than the display form.
    const auto inline_frac = platform::gfx::Image::from_png_bytes(render_latex_math_png(R"(\frac{1}{2})"));
    const auto display = platform::gfx::Image::from_png_bytes(render_latex_math_png(R"(\dfrac{1}{2})"));
    EXPECT_LT(inline_frac.height(), display.height());
}

TEST(StandaloneImage, BlankAndRejectedMarkupThrow) {
    for (const char* blank : {"", "   "}) {
        try {
            render_latex_math_png(blank);
            ADD_FAILURE() << "no error";
        } catch (const core::ValueError& e) {
            EXPECT_STREQ(e.what(), "An equation is required.");
        }
    }
    EXPECT_THROW(render_latex_math_png(R"(\foo{x})"), core::ValueError);
    EXPECT_NO_THROW(render_latex_math_png("x = 1"));  // nothing left over
}

// A page layout holding the shared render lock on another thread does not
// hold up an equation image here.
TEST(StandaloneImage, NeverWaitsForAPageLayout) {
    std::promise<void> held, done;
    std::thread layout([&] {
        std::lock_guard lock(paged_layout::RENDER_LOCK);
        held.set_value();
        done.get_future().wait_for(std::chrono::seconds(30));
    });
    held.get_future().wait();
    auto image = std::async(std::launch::async, [] { return render_latex_math_png(R"(\frac{wL^2}{8})"); });
    const bool finished = image.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    done.set_value();
    layout.join();
    ASSERT_TRUE(finished);
    EXPECT_GT(platform::gfx::Image::from_png_bytes(image.get()).width(), 10);
}

TEST(StandaloneText, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", "Mathematical expression"},
        {"   ", "Mathematical expression"},
        {R"(M_{A} = \frac{wL^2}{8})", "M_A = (wL^2)/(8)"},
        {R"(\sqrt{\frac{a}{b}})", "\u221A((a)/(b))"},
        {R"(\frac{\frac{a}{b}}{c})", "frac(a)/(b)c"},
        {"F_{(AB)}", "F\u208DAB\u208E"},
        {"x_(max)", "x\u208Dmax\u208E"},
        {R"(a \leq b \pm c)", "a \u2264 b \u00B1 c"},
        {R"(\text{kN}\cdot m)", "kN\u00B7 m"},
        {R"(\theta)", "theta"},
        {R"(\quad)", "    "},
        {R"(\\sum)", "\u03A3"},
        // Two fractions in one pass; a root around ordinary text.
        {R"(\frac{a}{b} + \frac{c}{d})", "(a)/(b) + (c)/(d)"},
        {R"(\sqrt{2}\cdot\sqrt{x})", "\u221A(2)\u00B7\u221A(x)"},
        // Empty groups and a brace inside a group are no match: the command
        // just loses its backslash and braces.
        {R"(\frac{}{b})", "fracb"},
        {R"(\frac{a}{})", "fraca"},
        {R"(\sqrt{})", "sqrt"},
        {R"(\frac{a{b}{c})", "fracabc"},
        {R"(\frac{a} {b})", "fraca b"},
        // Unbalanced braces.
        {R"(\frac{a}{b)", "fracab"},
        {R"(\sqrt{x)", "sqrtx"},
        {R"(}{\frac{a}{b}})", "(a)/(b)"},
        {"{{{", "Mathematical expression"},
        // A failed fraction leaves its groups to a later fraction.
        {R"(\frac{\frac{a}{b}{c})", "frac(a)/(b)c"},
        // Subscripts: the group runs to the first ")", may hold "(", and
        // must not be empty; an unclosed one stays.
        {"x_(()", "x\u208D(\u208E"},
        {"x_() y_(1)", "x_() y\u208D1\u208E"},
        {"x_(a y_(b)", "x\u208Da y_(b\u208E"},
        {"x_(a", "x_(a"},
        {R"(\frac{a}{b}_(c))", "(a)/(b)\u208Dc\u208E"},
        // Several bytes per character pass through whole.
        {"\\frac{\u03B1}{\u00B2}", "(\u03B1)/(\u00B2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(equation_fallback_text(c.in), c.out) << c.in;
}

namespace {

// Doubled backslashes made single, then the three rewrites as regular
// expressions: the scanner must give the same text on every short input.
std::string regex_reference(std::string text) {
    std::string single;
    for (std::size_t i = 0; i < text.size(); ++i) {
        single += text[i];
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
    }
    static const std::regex fraction(R"(\\frac\{([^{}]+)\}\{([^{}]+)\})");
    static const std::regex root(R"(\\sqrt\{([^{}]+)\})");
    static const std::regex paren_subscript(R"(_\(([^)]+)\))");
    text = std::regex_replace(single, fraction, "($1)/($2)");
    text = std::regex_replace(text, root, "\u221A($1)");
    std::string bare;
    for (char c : text) {
        if (c != '{' && c != '}' && c != '\\') bare += c;
    }
    text = std::regex_replace(bare, paren_subscript, "\u208D$1\u208E");
    return text.empty() ? "Mathematical expression" : text;
}

}  // namespace

TEST(StandaloneText, SameAsRegularExpressionsOnShortText) {
    // Pieces that build and break fractions, roots and subscripts; no blank
    // at either end and no table command, so only the three rewrites act.
    const std::vector<std::string> pieces = {"\\frac", "\\sqrt", "{", "}", "_", "(", ")", "a", "b", "\\", "x"};
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 14);
    for (int i = 0; i < 20000; ++i) {
        std::string tex;
        for (int n = length(rng); n > 0; --n) tex += pieces[pick(rng)];
        ASSERT_EQ(equation_fallback_text(tex), regex_reference(tex)) << tex;
    }
}

TEST(StandaloneText, LongTextDoesNotFail) {
    const std::string long_run(1'000'000, 'a');
    // A million-character numerator, root and subscript.
    EXPECT_EQ(equation_fallback_text("\\frac{" + long_run + "}{b}"), "(" + long_run + ")/(b)");
    EXPECT_EQ(equation_fallback_text("\\sqrt{" + long_run + "}"), "\u221A(" + long_run + ")");
    EXPECT_EQ(equation_fallback_text("x_(" + long_run + ")"), "x\u208D" + long_run + "\u208E");
    // Unclosed groups over the same length.
    EXPECT_EQ(equation_fallback_text("\\frac{" + long_run + "}{b"), "frac" + long_run + "b");
    EXPECT_EQ(equation_fallback_text("x_(" + long_run), "x_(" + long_run);
    // Many unclosed fractions and subscripts, and braces alone.
    std::string fracs, subs;
    for (int i = 0; i < 100'000; ++i) fracs += "\\frac{";
    for (int i = 0; i < 500'000; ++i) subs += "_(";
    std::string expected_fracs;
    for (int i = 0; i < 100'000; ++i) expected_fracs += "frac";
    EXPECT_EQ(equation_fallback_text(fracs), expected_fracs);
    EXPECT_EQ(equation_fallback_text(subs), subs);
    EXPECT_EQ(equation_fallback_text(std::string(1'000'000, '{')), "Mathematical expression");
}
