#include "ui_tk/deflection_animation_tk.hpp"

#include <mutex>

#include "core/numtext.hpp"
#include "core/parallel.hpp"
#include "platform/gfx/rgb_image.hpp"

#include "style/controls_tk.hpp"
#include "ui_tk/deflection_animation.hpp"
#include "ui_tk/interactive_diagram_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace ui_tk {

namespace tk = platform::tk;
namespace da = deflection_animation;
using tk::Obj;
using tk::Widget;

DeflectionAnimationPanel::DeflectionAnimationPanel(SolutionViewer& v, const Widget& p)
    : viewer(v), tk(v.tk), parent(p) {
    scene = da::deformed_scene_of(viewer.host.document().get());
    speed = tk.var(1.0);
    const Widget bar = tk.unique_child(parent, "bar");
    tk.call({"frame", bar, "-background", "#f1f5f9"});
    tk.call({"pack", bar, "-side", "top", "-fill", "x"});
    const Widget title = bar.child("title");
    tk.call({"label", title, "-text", "Animate deflection", "-foreground", "#1e3a5f", "-background", "#f1f5f9",
             "-font", style::controls::tk_font("Segoe UI", 11, true)});
    tk.call({"pack", title, "-side", "left", "-padx", 12, "-pady", 8});
    commands_.push_back(tk.command([this] { toggle(); }));
    play_btn = bar.child("play");
    tk.call({"ttk::button", play_btn, "-text", "Pause", "-width", 9, "-command", commands_.back()});
    tk.call({"pack", play_btn, "-side", "right", "-padx", 12, "-pady", 6});
    const Widget slider = bar.child("speed");
    tk.call({"ttk::scale", slider, "-orient", "horizontal", "-length", 140, "-from", 0.25, "-to", 2.0, "-variable",
             speed});
    tk.call({"pack", slider, "-side", "right", "-pady", 6});
    const Widget caption = bar.child("caption");
    tk.call({"label", caption, "-text", "Speed", "-foreground", "#475569", "-background", "#f1f5f9", "-font",
             style::controls::tk_font("Segoe UI", 9)});
    tk.call({"pack", caption, "-side", "right", "-padx", Obj::list({0, 6})});
    label = tk.unique_child(parent, "picture");
    tk.call({"label", label, "-background", da::BG});
    tk.call({"pack", label, "-fill", "both", "-expand", 1});
    note = tk.unique_child(parent, "note");
    tk.call({"label", note, "-background", da::BG, "-foreground", "#64748b", "-font", style::controls::tk_font("Segoe UI", 9),
             "-justify", "left", "-anchor", "w"});
    tk.call({"pack", note, "-fill", "x", "-padx", 12, "-pady", Obj::list({0, 8})});
    if (!scene) {
        playing = false;
        tk.call({play_btn, "state", Obj::list({"disabled"})});
        tk.call({label, "configure", "-text", da::NO_SHAPE, "-foreground", "#475569", "-font",
                 style::controls::tk_font("Segoe UI", 11)});
        return;
    }
    tk.call({note, "configure", "-text", da::note_text(*scene)});
    bindings_.push_back(tk.bind(label, "<Configure>", [this](const tk::Event& e) { on_resize(e.width, e.height); }, true));
}

// One build's frames, drawn on the worker and taken by the poll.
struct DeflectionAnimationPanel::Drawn {
    int gen = 0;
    std::pair<int, int> size;
    std::mutex mutex;
    bool done = false;
    bool failed = false;
    std::vector<platform::gfx::RgbImage> images;
};

DeflectionAnimationPanel::~DeflectionAnimationPanel() {
    gen_->fetch_add(1);
    poll_job_.cancel();
    taking_.clear();
    job.cancel();
    resize_job.cancel();
    bindings_.clear();
    try {
        if (tk.exists(label)) tk.call({label, "configure", "-image", ""});
    } catch (...) {
    }
    frames.clear();
    // A large frame's scene is freed on another thread.
    if (scene) core::parallel::release_later(std::make_shared<const core::Value>(std::move(*scene)));
}

void DeflectionAnimationPanel::on_resize(int width, int height) {
    const auto wanted = da::frame_size(width, height);
    if (!da::needs_rebuild(!frames.empty(), size, wanted)) return;
    resize_job = tk.after(150, [this, wanted] { build(wanted); });  // replaces (cancels) a pending one
}

void DeflectionAnimationPanel::build(std::pair<int, int> wanted) {
    if (!tk.exists(label) || !scene) return;
    size = wanted;
    auto drawn = std::make_shared<Drawn>();
    drawn->gen = gen_->fetch_add(1) + 1;
    drawn->size = wanted;
    taking_.clear();
    if (frames.empty())
        tk.call({label, "configure", "-text", "Drawing the frames\u2026", "-foreground", "#475569", "-font",
                 style::controls::tk_font("Segoe UI", 11)});
    drawing_ = true;
    const bool started = solution_viewer::start_display_worker(
        [drawn, current = gen_, shape = std::make_shared<const core::Value>(*scene)] {
            std::vector<platform::gfx::RgbImage> images;
            bool failed = false;
            try {
                for (int n = 0; n < da::FRAMES; ++n) {
                    if (current->load() != drawn->gen || solution_viewer::workers_stopping()) break;
                    images.push_back(da::frame_image(*shape, n, drawn->size.first, drawn->size.second));
                }
            } catch (...) {
                failed = true;
            }
            std::lock_guard lock(drawn->mutex);
            drawn->images = std::move(images);
            drawn->failed = failed;
            drawn->done = true;
        });
    if (!started) {
        drawing_ = false;
        return;
    }
    poll_job_ = tk.after(30, [this, drawn] { poll(drawn); });
}

void DeflectionAnimationPanel::poll(std::shared_ptr<Drawn> drawn) {
    if (drawn->gen != gen_->load()) return;
    {
        std::lock_guard lock(drawn->mutex);
        if (!drawn->done) {
            poll_job_ = tk.after(30, [this, drawn] { poll(drawn); });
            return;
        }
    }
    drawing_ = false;
    if (!tk.exists(label)) return;
    if (drawn->failed) {
        if (frames.empty()) tk.call({label, "configure", "-text", "The frames could not be drawn."});
        return;
    }
    if (drawn->images.size() != std::size_t(da::FRAMES)) return;
    // A few frames an event into photos, so that no event holds the window.
    constexpr std::size_t PER_EVENT = 3;
    for (std::size_t n = 0; n < PER_EVENT && taking_.size() < drawn->images.size(); ++n) {
        tk::Photo photo = tk.photo();
        put_image(photo, drawn->images[taking_.size()]);
        taking_.push_back(std::move(photo));
    }
    if (taking_.size() < drawn->images.size()) {
        drawing_ = true;
        poll_job_ = tk.after(1, [this, drawn] { poll(drawn); });
        return;
    }
    std::vector<tk::Photo> fresh = std::move(taking_);
    taking_.clear();
    drawn->images.clear();
    k = 0;
    // The label shows a new frame before the old photos are deleted.
    tk.call({label, "configure", "-image", fresh.front(), "-text", ""});
    frames = std::move(fresh);
    ++builds;
    show();
    if (playing && !job.pending()) tick();
}

void DeflectionAnimationPanel::show() {
    if (frames.empty()) return;
    tk.call({label, "configure", "-image", frames[static_cast<std::size_t>(k) % frames.size()]});
}

void DeflectionAnimationPanel::tick() {
    if (!playing || frames.empty()) return;
    try {
        if (!tk.exists(label)) return;
    } catch (const tk::TclError&) {
        return;
    }
    k = (k + 1) % static_cast<int>(frames.size());
    show();
    const double s = core::num::parse_real(speed.get()).value_or(1.0);
    job = tk.after(da::frame_delay(s), [this] { tick(); });
}

void DeflectionAnimationPanel::toggle() {
    playing = !playing;
    tk.call({play_btn, "configure", "-text", playing ? "Pause" : "Play"});
    if (playing && !job.pending()) tick();
}

void DeflectionAnimationPanel::stop() {
    playing = false;
    job.cancel();
}

}  // namespace ui_tk
