// The "Animate deflection" tab on a display: built on its first selection,
// frames rendered after the picture's size settles, the loop advancing and
// pausing, the inert panel without a deformed shape, and the viewer closed
// while the animation runs (the event loop goes on without a callback on a
// destroyed widget; run under ASan in the sanitized build).  With
// $QUORVANE_SHOT_DIR set, a screenshot of the playing tab.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "solved_viewer_host.hpp"
#include "support/gui.hpp"
#include "support/structures.hpp"
#include "ui_tk/deflection_animation.hpp"
#include "ui_tk/deflection_animation_tk.hpp"

namespace {

namespace tk = platform::tk;
namespace da = ui_tk::deflection_animation;
using model::structure::StructuralModel;
using Host = test_support::SolvedViewerHost;

StructuralModel loaded_beam() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::point_load(1, 1, 3.0, 10.0)});
}

class AnimationTab : public ::testing::Test {
protected:
    void SetUp() override {
        tk.call({"wm", "geometry", ".", "1000x700+0+0"});
        tk.call({"wm", "deiconify", "."});
    }
    void TearDown() override {
        viewer.reset();
        if (host) host->kept.reset();
        for (const auto& c : tk.call({"winfo", "children", "."}).as_strings()) tk.call({"destroy", c});
        host.reset();
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
    }
    ui_tk::DeflectionAnimationPanel& open() {
        host = std::make_unique<Host>(tk, loaded_beam(), "classical_equilibrium");
        viewer = ui_tk::show(*host, tk.root());
        tk.update();
        EXPECT_EQ(viewer->animate_panel, nullptr);
        tk.call({viewer->book, "select", viewer->animate});
        tk.update();
        EXPECT_NE(viewer->animate_panel, nullptr);
        return *viewer->animate_panel;
    }

    // Waits until no rebuild is pending and the frames fit the picture
    // label as it is now (within the 8 px that rebuild nothing).
    ::testing::AssertionResult settled(const ui_tk::DeflectionAnimationPanel& panel) {
        return test_support::wait_until(
            tk, "the frames to fit the picture",
            [&] {
                const int w = static_cast<int>(tk.call({"winfo", "width", panel.label}).as_int());
                const int h = static_cast<int>(tk.call({"winfo", "height", panel.label}).as_int());
                return !panel.resize_job.pending() && !panel.drawing() &&
                       !da::needs_rebuild(!panel.frames.empty(), panel.size, da::frame_size(w, h));
            },
            20000);
    }

    tk::Interp tk;
    std::unique_ptr<Host> host;
    std::shared_ptr<ui_tk::SolutionViewer> viewer;
};

TEST_F(AnimationTab, FramesPlayAndPause) {
    auto& panel = open();
    ASSERT_TRUE(panel.scene.has_value());
    EXPECT_TRUE(tk.call({panel.note, "cget", "-text"}).str().starts_with("Grey: original shape."));
    // The frames are drawn on a worker: meanwhile the picture says so.
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return panel.drawing(); }, 10000));
    EXPECT_TRUE(panel.frames.empty());
    EXPECT_EQ(tk.call({panel.label, "cget", "-text"}).str(), "Drawing the frames\u2026");
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return panel.frames.size() == 30; }));
    EXPECT_EQ(tk.call({panel.label, "cget", "-text"}).str(), "");
    ASSERT_TRUE(settled(panel));
    const int builds = panel.builds;
    const int w = static_cast<int>(tk.call({"winfo", "width", panel.label}).as_int());
    const int h = static_cast<int>(tk.call({"winfo", "height", panel.label}).as_int());
    EXPECT_FALSE(da::needs_rebuild(true, panel.size, da::frame_size(w, h)));  // within 8 px of the label
    EXPECT_EQ(tk.call({"image", "width", panel.frames[0].name()}).as_int(), panel.size.first);
    EXPECT_TRUE(panel.playing);
    EXPECT_TRUE(panel.job.pending());
    // The loop advances on its timer.
    const int k0 = panel.k;
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return panel.k != k0; }, 10000));
    test_support::screenshot(tk, "animation_tab", 100);

    // Pause: "Play", the pending tick ends the loop and the frame stays.
    tk.call({panel.play_btn, "invoke"});
    EXPECT_EQ(tk.call({panel.play_btn, "cget", "-text"}).str(), "Play");
    EXPECT_TRUE(test_support::pump_until(tk, [&] { return !panel.job.pending(); }, 10000));
    const int paused_at = panel.k;
    test_support::pump_for(tk, 200);
    EXPECT_EQ(panel.k, paused_at);
    EXPECT_EQ(tk.call({panel.label, "cget", "-image"}).str(), panel.frames[static_cast<std::size_t>(paused_at)].name());
    // Play again: one frame at once and one timer.
    tk.call({panel.play_btn, "invoke"});
    EXPECT_EQ(tk.call({panel.play_btn, "cget", "-text"}).str(), "Pause");
    EXPECT_EQ(panel.k, (paused_at + 1) % 30);
    EXPECT_TRUE(panel.job.pending());

    // A size change under 8 px rebuilds nothing; a larger one rebuilds once
    // (debounced) and keeps one loop.
    tk.call({"event", "generate", panel.label, "<Configure>", "-width", panel.size.first + 5, "-height",
             panel.size.second});
    test_support::pump_for(tk, 250);
    EXPECT_EQ(panel.builds, builds);
    // A burst of sizes, each within the 150 ms debounce of the one before
    // (delivered with no event run between them): one build, at the last.
    const int before = panel.builds;
    const auto base = panel.size;
    for (int d : {20, 40, 60}) {
        tk.call({"event", "generate", panel.label, "<Configure>", "-width", base.first + d, "-height", base.second});
    }
    ASSERT_TRUE(test_support::wait_until(
        tk, "the burst's build", [&] { return !panel.resize_job.pending() && !panel.drawing(); }, 20000));
    EXPECT_EQ(panel.builds, before + 1);
    EXPECT_EQ(panel.size, da::frame_size(base.first + 60, base.second));
    // The window itself grows: the frames follow the picture's new size.
    ASSERT_TRUE(test_support::resize_window(tk, tk.root(), 1120, 700));
    ASSERT_TRUE(settled(panel));
    EXPECT_GT(panel.builds, before + 1);
    EXPECT_EQ(panel.size.first, tk.call({"winfo", "width", panel.label}).as_int());
    EXPECT_TRUE(panel.job.pending());
}

TEST_F(AnimationTab, ClosingTheViewerMidAnimationIsQuiet) {
    auto& panel = open();
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return panel.frames.size() == 30; }));
    ASSERT_TRUE(panel.job.pending());
    // The solution is invalidated: its window goes while the loop runs.
    std::weak_ptr<ui_tk::SolutionViewer> weak = viewer;
    viewer.reset();
    tk.call({"destroy", weak.lock()->frame});
    EXPECT_TRUE(test_support::wait_until(tk, "the host to let go of the viewer", [&] { return weak.expired(); }));
    test_support::pump_for(tk, 300);  // the loop's next ticks find nothing
}

TEST_F(AnimationTab, TickAfterThePictureIsGoneEndsTheLoop) {
    auto& panel = open();
    ASSERT_TRUE(test_support::pump_until(tk, [&] { return panel.frames.size() == 30; }));
    tk.call({"destroy", panel.label});
    EXPECT_TRUE(test_support::pump_until(tk, [&] { return !panel.job.pending(); }, 10000));
    test_support::pump_for(tk, 200);
    EXPECT_FALSE(panel.job.pending());
}

}  // namespace
