// The "Animate deflection" tab: the worked solution's deformed shape
// swinging from the undeformed structure to the full shape and back, 30
// frames a loop, with a speed slider and Play/Pause.
//
// The frames are rendered once per picture size (150 ms after the last
// size change of 8 px or more), on a worker thread, and then only swapped
// on the frame timer; until the first frames come, the picture says
// "Drawing the frames…".
// The panel owns its photos, its frame timer and its re-render timer: all
// go with the panel, and a tick after the picture is gone ends the loop.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "platform/tk/bridge.hpp"

namespace ui_tk {

class SolutionViewer;

class DeflectionAnimationPanel {
public:
    DeflectionAnimationPanel(SolutionViewer& viewer, const platform::tk::Widget& parent);
    ~DeflectionAnimationPanel();
    DeflectionAnimationPanel(const DeflectionAnimationPanel&) = delete;
    DeflectionAnimationPanel& operator=(const DeflectionAnimationPanel&) = delete;

    void toggle();
    void stop();

    SolutionViewer& viewer;
    platform::tk::Interp& tk;
    platform::tk::Widget parent;
    std::optional<core::Value> scene;
    std::vector<platform::tk::Photo> frames;
    std::pair<int, int> size{0, 0};
    int k = 0;
    bool playing = true;
    platform::tk::Timer job, resize_job;
    platform::tk::Widget play_btn, label, note;
    platform::tk::Var speed;
    // Frame builds so far (each counted when its frames are shown).
    int builds = 0;
    // Whether frames are being drawn on the worker now.
    bool drawing() const { return drawing_; }

private:
    struct Drawn;
    void on_resize(int width, int height);
    void poll(std::shared_ptr<Drawn> drawn);
    // Raised for every new build: an older build's frames are dropped.
    std::shared_ptr<std::atomic<int>> gen_ = std::make_shared<std::atomic<int>>(0);
    bool drawing_ = false;
    platform::tk::Timer poll_job_;
    // The frames of the build under way put into photos so far.
    std::vector<platform::tk::Photo> taking_;
    void build(std::pair<int, int> wanted);
    void show();
    void tick();
    std::vector<platform::tk::Command> commands_;
    std::vector<platform::tk::Binding> bindings_;
};

}  // namespace ui_tk
