// The ribbon pages' command group: look, caption and packing of two groups
// in one row.
#include "style/style_tk.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tk = platform::tk;

namespace {

class CommandGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        interp = std::make_unique<tk::Interp>("quorvane-test");
        interp->call({"wm", "geometry", ".", "600x200+0+0"});
        row = tk::Widget(".row");
        interp->call({"frame", row, "-height", 120});
        interp->call({"pack", row, "-fill", "x"});
        interp->call({"pack", "propagate", row, 0});
    }
    void TearDown() override { interp.reset(); }
    std::string cget(const tk::Widget& w, const char* o) { return interp->call({w, "cget", o}).str(); }
    std::string pack_info(const tk::Widget& w, const char* o) {
        const auto info = interp->call({"pack", "info", w}).as_strings();
        for (std::size_t i = 0; i + 1 < info.size(); i += 2)
            if (info[i] == o) return info[i + 1];
        return {};
    }
    std::unique_ptr<tk::Interp> interp;
    tk::Widget row;
};

}  // namespace

TEST_F(CommandGroupTest, WhiteFlatGroupWithItsCaptionBelow) {
    const tk::Widget g = style::style::HELPERS.group(*interp, row.child("patterns"), "Live Load Patterns");
    EXPECT_EQ(g.path(), row.child("patterns").path());
    EXPECT_EQ(interp->call({"winfo", "class", g}).str(), "Labelframe");
    const std::pair<const char*, const char*> want[] = {
        {"-text", "Live load patterns"}, {"-labelanchor", "s"},       {"-background", "#ffffff"},
        {"-foreground", "#66737c"},      {"-borderwidth", "0"},       {"-relief", "flat"},
        {"-highlightthickness", "1"},    {"-highlightbackground", "#cbd2d7"},
        {"-padx", "6"},                  {"-pady", "2"},
    };
    for (const auto& [option, value] : want) EXPECT_EQ(cget(g, option), value) << option;
    const auto font = interp->call({"font", "actual", cget(g, "-font"), "-size"}).as_int();
    EXPECT_EQ(font, 8);
}

TEST_F(CommandGroupTest, GroupsInARowAreOnePixelApartAndFillItsHeight) {
    const tk::Widget a = style::style::group(*interp, row.child("a"), "Members");
    const tk::Widget b = style::style::group(*interp, row.child("b"), "Supports");
    interp->call({"button", a.child("x"), "-text", "X"});
    interp->call({"pack", a.child("x")});
    interp->call({"button", b.child("y"), "-text", "Y"});
    interp->call({"pack", b.child("y")});
    interp->update();
    for (const tk::Widget& g : {a, b}) {
        EXPECT_EQ(pack_info(g, "-side"), "left");
        EXPECT_EQ(pack_info(g, "-padx"), "0 1");
        EXPECT_EQ(pack_info(g, "-pady"), "2 1");
        EXPECT_EQ(pack_info(g, "-fill"), "y");
        EXPECT_EQ(pack_info(g, "-anchor"), "n");
    }
    const auto x = [&](const tk::Widget& w) { return interp->call({"winfo", "x", w}).as_int(); };
    const auto width = [&](const tk::Widget& w) { return interp->call({"winfo", "width", w}).as_int(); };
    EXPECT_EQ(x(a), 0);
    EXPECT_EQ(x(b), x(a) + width(a) + 1);
    // From 2 pixels below the row's top to 1 above its bottom.
    EXPECT_EQ(interp->call({"winfo", "y", a}).as_int(), 2);
    EXPECT_EQ(interp->call({"winfo", "height", a}).as_int(), 120 - 3);
}
