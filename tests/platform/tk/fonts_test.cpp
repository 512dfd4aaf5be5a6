#include "platform/tk/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/tk/bridge.hpp"

namespace tk = platform::tk;

namespace {

TEST(TkFonts, WindowsNamesMapToInstalledFamilies) {
    tk::Interp interp("quorvane-test");
    std::vector<std::string> families = interp.call({"font", "families"}).as_strings();
    struct Case {
        const char* windows;
        const char* expected;
    };
    for (const Case& c : {Case{"Segoe UI", "Liberation Sans"}, Case{"Consolas", "DejaVu Sans Mono"},
                          Case{"Times New Roman", "Liberation Serif"},
                          Case{"Courier New", "Liberation Mono"}, Case{"Arial", "Liberation Sans"}}) {
        SCOPED_TRACE(c.windows);
        std::string family = tk::font_family(c.windows);
        EXPECT_EQ(family, c.expected);
        // The stand-in is really installed, and Tk resolves to it.
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end());
        EXPECT_EQ(interp.call({"font", "actual", tk::Obj::list({family, 10}), "-family"}).str(),
                  family);
    }
}

TEST(TkFonts, MatchingIgnoresCaseAndPassesOtherNamesThrough) {
    EXPECT_EQ(tk::font_family("segoe ui"), "Liberation Sans");
    EXPECT_EQ(tk::font_family("CONSOLAS"), "DejaVu Sans Mono");
    EXPECT_EQ(tk::font_family("DejaVu Serif"), "DejaVu Serif");
    EXPECT_EQ(tk::font_family("Segoe UI Semibold"), "Segoe UI Semibold");
    EXPECT_EQ(tk::font_family(""), "");
}

// Each style word becomes an element of its own, as Tk reads a font list.
TEST(TkFonts, FontSpecListsFamilySizeAndEachStyleWord) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tk::font_spec("Segoe UI", 10).as_strings(), (V{"Liberation Sans", "10"}));
    EXPECT_EQ(tk::font_spec("Segoe UI", 9, "bold").as_strings(), (V{"Liberation Sans", "9", "bold"}));
    EXPECT_EQ(tk::font_spec("Times New Roman", 11, "bold italic").as_strings()[2], "bold");
    EXPECT_EQ(tk::font_spec("Times New Roman", 11, "bold italic").as_strings().size(), 4u);
    EXPECT_EQ(tk::font_spec("Times New Roman", 11, " italic ").as_strings(),
              (V{tk::font_family("Times New Roman"), "11", "italic"}));
}

}  // namespace
