// The Interactive tab on a display: built on its first selection, the
// quantity and member boxes, the exact reading under the pointer (shear at
// L/4 and moment at mid-span of a simply supported beam), the value box
// placement, leaving the plot, the message cards and a refresh.  With
// $QUORVANE_SHOT_DIR set, a screenshot of the tab with a reading.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "solved_viewer_host.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "ui_tk/interactive_results_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace {

namespace tk = platform::tk;
using model::structure::StructuralModel;
using Host = test_support::SolvedViewerHost;

StructuralModel loaded_beam() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::point_load(1, 1, 3.0, 10.0)});
}

class InteractiveTab : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1300x860+0+0"});
        tk.call({"wm", "deiconify", "."});
    }
    void TearDown() override {
        viewer.reset();
        if (host) host->kept.reset();
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
        host.reset();
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
    }
    void open(bool analysed = true) {
        host = std::make_unique<Host>(tk, loaded_beam(), "classical_equilibrium");
        if (!analysed) host->model_.reset();
        viewer = ui_tk::show(*host, tk.root());
        tk.update();
        EXPECT_EQ(viewer->interactive_panel, nullptr);
        viewer->ensure_interactive();
        ASSERT_NE(viewer->interactive_panel, nullptr);
        // The responses are worked out on a worker: until the event loop
        // has taken them, the panel says so and shows no plot.
        if (analysed) {
            EXPECT_FALSE(panel().ready());
            EXPECT_TRUE(panel().plots.empty());
            bool working = false;
            for (const std::string& w : test_support::descendants(tk, viewer->interactive.path()))
                if (tk.call({"winfo", "class", tk::Widget(w)}).str() == "Label" &&
                    tk.call({tk::Widget(w), "cget", "-text"}).str() == ui_tk::InteractiveResultsPanel::WORKING)
                    working = true;
            EXPECT_TRUE(working);
        }
        tk.call({viewer->book, "select", viewer->interactive});
        tk.update();
        ASSERT_TRUE(test_support::wait_until(tk, "the panel ready", [&] { return panel().ready(); }, 60000));
        tk.update();
    }
    ui_tk::InteractiveResultsPanel& panel() { return *viewer->interactive_panel; }
    // Widens the window until the plot box is a multiple of 4 pixels wide,
    // so the quarter points of the member fall on whole pixels.
    void align_plot() {
        for (int k = 0; k < 4; ++k) {
            const auto& b = *plot().bounds;
            if (static_cast<int>(b.right - b.left) % 4 == 0) return;
            const auto w = tk.call({"winfo", "width", "."}).as_int();
            tk.call({"wm", "geometry", ".", std::to_string(w + 1) + "x860"});
            tk.update();
        }
        FAIL() << "the plot box could not be aligned";
    }
    ui_tk::ResponsePlot& plot() { return *panel().plots.at(0); }
    // Moves the pointer over the plot to the member position x.
    void point_at(double x) {
        auto& p = plot();
        const double px = p.bounds->left + (p.bounds->right - p.bounds->left) * x / p.data.length;
        tk.call({"event", "generate", p.canvas, "<Motion>", "-x", px, "-y", 100});
        tk.update();
    }
    std::string anchor_of_reading() {
        for (const auto& id : tk.call({plot().canvas, "find", "withtag", "crosshair"}).as_strings())
            if (tk.call({plot().canvas, "type", id}).str() == "text")
                return tk.call({plot().canvas, "itemcget", id, "-anchor"}).str();
        return {};
    }

    tk::Interp tk;
    std::unique_ptr<Host> host;
    std::shared_ptr<ui_tk::SolutionViewer> viewer;
};

TEST_F(InteractiveTab, ReadsExactValuesUnderThePointer) {
    open();
    EXPECT_EQ(tk.call({panel().quantity_box, "cget", "-values"}).as_strings(),
              (std::vector<std::string>{"Shear", "Moment", "Deflection"}));
    EXPECT_EQ(panel().quantity_var.get(), "Shear");
    EXPECT_EQ(panel().member_var.get(), "AB");
    ASSERT_EQ(panel().plots.size(), 1u);
    ASSERT_TRUE(plot().bounds.has_value());
    EXPECT_EQ(plot().status.get(), ui_tk::ResponsePlot::PROMPT);

    align_plot();
    point_at(1.5);  // L/4
    EXPECT_EQ(plot().status.get(), "Member AB:  x = 1.5 m    Shear = 5 kN");
    EXPECT_EQ(anchor_of_reading(), "nw");  // left half: the box opens to the right
    test_support::screenshot(tk, "interactive_shear", 200);

    tk.call({"event", "generate", plot().canvas, "<Leave>"});
    tk.update();
    EXPECT_EQ(plot().status.get(), ui_tk::ResponsePlot::PROMPT);
    EXPECT_TRUE(tk.call({plot().canvas, "find", "withtag", "crosshair"}).as_strings().empty());

    panel().quantity_var.set("Moment");
    tk.call({"event", "generate", panel().quantity_box, "<<ComboboxSelected>>"});
    tk.update();
    ASSERT_EQ(panel().plots.size(), 1u);
    EXPECT_EQ(panel().member_var.get(), "AB");
    EXPECT_EQ(plot().data.quantity, "Moment");
    point_at(3.0);
    EXPECT_EQ(plot().status.get(), "Member AB:  x = 3 m    Moment = 15 kN\u00b7m");
    point_at(4.5);
    EXPECT_EQ(anchor_of_reading(), "ne");
    EXPECT_EQ(plot().status.get(), "Member AB:  x = 4.5 m    Moment = 7.5 kN\u00b7m");
    // Left of the plot area the reading stops at x = 0.
    tk.call({"event", "generate", plot().canvas, "<Motion>", "-x", 5, "-y", 100});
    tk.update();
    EXPECT_EQ(plot().status.get(), "Member AB:  x = 0 m    Moment = 0 kN\u00b7m");

    // A refresh builds anew and shows the first quantity again.
    panel().refresh();
    ASSERT_TRUE(test_support::wait_until(tk, "the panel ready again", [&] { return panel().ready(); }, 60000));
    tk.update();
    EXPECT_EQ(panel().quantity_var.get(), "Shear");
    EXPECT_EQ(panel().plots.size(), 1u);
}

// A worker through before the panel looks for its work (a quick model on a
// busy machine) is still taken from the event loop: the panel reads the
// same however soon its worker ends.
TEST_F(InteractiveTab, AWorkerThroughAtOnceIsTakenFromTheEventLoop) {
    namespace sv = ui_tk::solution_viewer;
    host = std::make_unique<Host>(tk, loaded_beam(), "classical_equilibrium");
    viewer = ui_tk::show(*host, tk.root());
    tk.update();
    struct Restore {
        ~Restore() { ui_tk::solution_viewer::set_thread_starter({}); }
    } const restore;
    // The window's thread held back after starting the worker, as a busy
    // machine may hold it: the responses of two members are through well
    // before it looks.
    sv::set_thread_starter([](std::function<void()> body) {
        std::thread t(std::move(body));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return t;
    });
    viewer->ensure_interactive();
    sv::set_thread_starter({});
    ASSERT_NE(viewer->interactive_panel, nullptr);
    EXPECT_FALSE(panel().ready());
    EXPECT_TRUE(panel().plots.empty());
    tk.call({viewer->book, "select", viewer->interactive});
    ASSERT_TRUE(test_support::wait_until(tk, "the panel ready", [&] { return panel().ready(); }, 60000));
    tk.update();
    EXPECT_EQ(panel().plots.size(), 1u);
}

TEST_F(InteractiveTab, NoAnalysisShowsTheCard) {
    open(false);
    ASSERT_TRUE(panel().message.has_value());
    EXPECT_EQ(*panel().message, "Run the analysis to create interactive diagrams.");
    EXPECT_TRUE(panel().plots.empty());
}

TEST_F(InteractiveTab, SmallCanvasDrawsAtTheMinimumSize) {
    open();
    tk.call({plot().canvas, "configure", "-height", 100});
    tk.call({"wm", "geometry", ".", "300x300"});
    tk.update();
    plot().redraw();
    EXPECT_EQ(plot().bounds->left, 76);
    EXPECT_EQ(plot().bounds->right, 292);
    EXPECT_EQ(plot().bounds->top, 34);
    EXPECT_EQ(plot().bounds->bottom, 162);
}

}  // namespace
