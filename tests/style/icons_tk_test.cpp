#include "style/ribbon_kit_tk.hpp"
#include "style/tool_icons_tk.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tk = platform::tk;
namespace rk = style::ribbon_kit;
namespace ti = style::tool_icons;

namespace {

class IconsTk : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override { interp.reset(); }
    std::unique_ptr<tk::Interp> interp;
};

TEST_F(IconsTk, RibbonIconIsANewPhotoOfTheSize) {
    auto a = rk::icon(*interp, "point");
    auto b = rk::icon(*interp, "point");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->name(), b->name());
    EXPECT_EQ(interp->call({"image", "width", a->name()}).str(), "32");
    EXPECT_EQ(a->height(), 32);
    EXPECT_EQ(a->pixel(0, 0).a, 0);
    EXPECT_GT(a->pixel(16, 10).a, 100);  // the arrow shaft
    EXPECT_EQ(rk::icon(*interp, "truss_role", 24, tk::Widget("."))->width(), 24);
    EXPECT_EQ(rk::icon(*interp, "nosuch"), nullptr);
    EXPECT_EQ(rk::icon(*interp, "point", 0), nullptr);
}

TEST_F(IconsTk, RibbonButtonShowsTheDrawnIcon) {
    rk::group(*interp, tk::Widget(".g"), "Loads");
    rk::ButtonOptions options;
    options.icon = [this](std::string_view kind, int size, const tk::Widget& master) {
        return rk::icon(*interp, kind, size, master);
    };
    rk::button(*interp, tk::Widget(".g.b"), "Point", "point", "", options);
    const std::string image = interp->call({".g.b", "cget", "-image"}).str();
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(interp->call({"image", "width", image}).str(), "28");
}

TEST_F(IconsTk, ToolIconsAreCachedUntilDeleted) {
    auto a = ti::icon(*interp, "select", "node", 24, tk::Widget("."));
    auto b = ti::icon(*interp, "select", "node", 24, tk::Widget(".other"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->width(), 24);
    auto big = ti::icon(*interp, "select", "node", 32);
    EXPECT_NE(big.get(), a.get());
    EXPECT_EQ(big->width(), 32);
    EXPECT_NE(ti::icon(*interp, "draw", "node", 24).get(), a.get());

    interp->call({"image", "delete", a->name()});
    auto again = ti::icon(*interp, "select", "node", 24);
    EXPECT_NE(again.get(), a.get());
    EXPECT_EQ(again->width(), 24);
    EXPECT_EQ(ti::icon(*interp, "select", "node", 24).get(), again.get());
}

TEST_F(IconsTk, ToolIconOfAGoneInterpreterIsDrawnAgain) {
    auto first = ti::icon(*interp, "draw", "member", 24);
    const std::size_t cached = ti::cache_size();
    interp.reset();
    interp = std::make_unique<tk::Interp>("quorvane-test");
    auto second = ti::icon(*interp, "draw", "member", 24);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->width(), 24);
    EXPECT_EQ(ti::cache_size(), cached);
}

}  // namespace
