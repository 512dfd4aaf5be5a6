// Standalone equation images (PNG) and their plain-text form.
#include "ui_tk/standalone_equations.hpp"

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"

#include <gtest/gtest.h>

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
    };
    for (const Case& c : cases) EXPECT_EQ(equation_fallback_text(c.in), c.out) << c.in;
}
