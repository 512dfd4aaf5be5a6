// The drafting canvas's answer to its size changes in the program window: a
// change of a few pixels (another ribbon page's side dock) moves only the
// layers that follow the canvas's edges and keeps the drawing's items; a
// larger one draws everything again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/ordered_map.hpp"
#include "draw/render.hpp"
#include "draw/template_insert.hpp"
#include "draw/view_tk.hpp"
#include "support/gui.hpp"
#include "support/program_window.hpp"

namespace {

namespace tk = platform::tk;
using test_support::wait_until;

class CanvasResizeTest : public test_support::ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        on_resize = draw::bind_canvas_resize(app());
        core::OrderedMap<std::string, double> params;
        params.insert_or_assign("bay", 6.0);
        params.insert_or_assign("height", 3.5);
        params.insert_or_assign("bays", 3.0);
        params.insert_or_assign("storeys", 2.0);
        draw::insert_predefined_frame_at(draw::TemplateHost::plain(app().dg), "Moment Frame (Multi-Storey)", 0.0,
                                         0.0, params);
        draw::redraw(app());
        ASSERT_TRUE(wait_until(*interp, "the redraws asked for at start", [&] {
            return !draw::view_redraw_pending(app()) && !draw::view_tables_pending(app());
        }));
    }
    void TearDown() override {
        on_resize = tk::Binding();
        ProgramWindowTest::TearDown();
    }
    std::set<std::string> items(const char* tag) {
        const auto ids = interp->call({*app().canvas, "find", "withtag", tag}).as_strings();
        return {ids.begin(), ids.end()};
    }
    int canvas_width() { return static_cast<int>(interp->call({"winfo", "width", *app().canvas}).as_int()); }
    // The right end of the grid's horizontal lines.
    double grid_right() {
        double right = 0;
        for (const std::string& id : items("grid")) {
            const auto xy = interp->call({*app().canvas, "coords", id}).as_doubles();
            if (xy.size() == 4 && xy[1] == xy[3]) right = std::max(right, xy[2]);
        }
        return right;
    }
    // Resizes the window by `dw` pixels of width and waits for the canvas
    // and the answer to its size change.
    ::testing::AssertionResult widen(int dw) {
        const int before = canvas_width();
        const int w = static_cast<int>(interp->call({"winfo", "width", "."}).as_int());
        const int h = static_cast<int>(interp->call({"winfo", "height", "."}).as_int());
        if (auto r = test_support::resize_window(*interp, tk::Widget("."), w + dw, h); !r) return r;
        return wait_until(*interp, "the canvas's new width", [&] {
            return canvas_width() == before + dw && !draw::view_redraw_pending(app());
        });
    }

    // Selects `page` and waits until the canvas has settled.
    ::testing::AssertionResult switch_to(const char* page) {
        if (!app().select_ribbon_page(page)) return ::testing::AssertionFailure() << "no page " << page;
        interp->update();
        return wait_until(*interp, std::string("the canvas settled on ") + page, [&] {
            return !draw::view_redraw_pending(app()) && !draw::view_tables_pending(app());
        });
    }
    // The coordinates of every item under `tag`, in a fixed order.
    std::multiset<std::vector<double>> coords(const char* tag) {
        std::multiset<std::vector<double>> out;
        for (const std::string& id : items(tag)) out.insert(interp->call({*app().canvas, "coords", id}).as_doubles());
        return out;
    }

    tk::Binding on_resize;
};

TEST_F(CanvasResizeTest, AFewPixelsMoveTheEdgesOnlyAndMoreDrawEverythingAgain) {
    const auto drawing = items("entities");
    ASSERT_FALSE(drawing.empty());
    ASSERT_TRUE(widen(12));
    EXPECT_EQ(items("entities"), drawing);  // the same items: not drawn again
    EXPECT_GE(grid_right(), canvas_width() - 1.0);  // the grid reaches the new edge
    // The grid stays under the drawing.
    const auto order = interp->call({*app().canvas, "find", "all"}).as_strings();
    const auto first_grid = std::find_if(order.begin(), order.end(), [&](const std::string& id) {
        return items("grid").contains(id);
    });
    const auto first_entity = std::find_if(order.begin(), order.end(), [&](const std::string& id) {
        return drawing.contains(id);
    });
    EXPECT_LT(first_grid - order.begin(), first_entity - order.begin());
    EXPECT_TRUE(std::all_of(order.begin(), order.end(), [&](const std::string& id) {
        return !items("grid").contains(id) ||
               std::find(order.begin(), order.end(), id) < first_entity;
    }));

    // Two more small changes add up past the slack: drawn again (the
    // members' bands and the joints' marks, which a pass keeps, aside).
    const std::string unkept(draw::UNKEPT_ENTITIES);
    const auto names = items(unkept.c_str());
    ASSERT_FALSE(names.empty());
    ASSERT_TRUE(widen(draw::RESIZE_SLACK_PX));
    const auto redrawn = items(unkept.c_str());
    EXPECT_FALSE(redrawn.empty());
    for (const std::string& id : redrawn) EXPECT_FALSE(names.contains(id)) << id;
}

TEST_F(CanvasResizeTest, ASwitchOfRibbonPagesKeepsTheDrawing) {
    const auto drawing = items("entities");
    ASSERT_FALSE(drawing.empty());
    const int width = canvas_width();
    for (const char* page : {"Create Loads", "Geometry", "Specifications", "Geometry"}) {
        ASSERT_TRUE(app().select_ribbon_page(page)) << page;
        interp->update();
        ASSERT_TRUE(wait_until(*interp, std::string("the canvas settled on ") + page, [&] {
            return !draw::view_redraw_pending(app()) && !draw::view_tables_pending(app());
        }));
        EXPECT_LE(std::abs(canvas_width() - width), draw::RESIZE_SLACK_PX) << page;
        EXPECT_EQ(items("entities"), drawing) << page;
        EXPECT_GE(grid_right(), canvas_width() - 1.0) << page;
    }
}

// A stage switch swaps the side panels, and the canvas goes through several
// sizes on the way (one panel gone, the next not yet there).  The canvas is
// drawn again at most once a switch, after its size has settled; a switch
// that ends near the size it was drawn at draws it not at all.  A real
// resize of the window afterwards still draws it again at its new size.
TEST_F(CanvasResizeTest, AStageSwitchRedrawsTheCanvasAtMostOnce) {
    const auto joints = coords("joint_mark");
    ASSERT_FALSE(joints.empty());
    const int width = canvas_width();
    for (const char* page : {"Create Loads", "Specifications", "Settings", "Geometry", "Create Loads", "Geometry"}) {
        const std::uint64_t before = draw::full_redraw_count(app());
        ASSERT_TRUE(switch_to(page));
        EXPECT_LE(draw::full_redraw_count(app()) - before, 1u) << page;
        if (std::abs(canvas_width() - width) <= draw::RESIZE_SLACK_PX) {
            EXPECT_EQ(draw::full_redraw_count(app()), before) << page;
        }
    }
    EXPECT_EQ(coords("joint_mark"), joints);

    // Wider and taller by more than the slack: drawn once more, at the new
    // size, with the drawing where the view puts it.
    const std::uint64_t before = draw::full_redraw_count(app());
    const int w = static_cast<int>(interp->call({"winfo", "width", "."}).as_int());
    const int h = static_cast<int>(interp->call({"winfo", "height", "."}).as_int());
    const int canvas_h = static_cast<int>(interp->call({"winfo", "height", *app().canvas}).as_int());
    ASSERT_TRUE(test_support::resize_window(*interp, tk::Widget("."), w + 120, h + 80));
    ASSERT_TRUE(wait_until(*interp, "the canvas's new size", [&] {
        return interp->call({"winfo", "height", *app().canvas}).as_int() == canvas_h + 80 &&
               !draw::view_redraw_pending(app()) && !draw::view_tables_pending(app());
    }));
    EXPECT_EQ(draw::full_redraw_count(app()) - before, 1u);
    EXPECT_EQ(coords("joint_mark"), joints);
    EXPECT_GE(grid_right(), canvas_width() - 1.0);
    // The axis mark's X arrow runs 14 pixels above the new bottom edge.
    std::vector<double> level;
    for (const auto& xy : coords("axis-ind"))
        if (xy.size() == 4 && xy[1] == xy[3]) level.push_back(xy[1]);
    EXPECT_EQ(level, std::vector<double>{canvas_h + 80 - 14.0});
}

}  // namespace
