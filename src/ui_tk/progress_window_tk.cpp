#include "ui_tk/progress_window_tk.hpp"

#include <algorithm>
#include <utility>

#include "core/guarded.hpp"
#include "core/numtext.hpp"
#include "platform/tk/fonts.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace ui_tk {

namespace tk = platform::tk;
using Clock = std::chrono::steady_clock;

std::string progress_elapsed(double seconds, unsigned frame) {
    static constexpr const char* FRAMES[] = {"Working", "Working.", "Working..", "Working..."};
    return std::string(FRAMES[frame % 4]) + "  " + core::num::fixed(std::max(0.0, seconds), 1) + " s elapsed";
}

struct ProgressWindow::Parts {
    ProgressTexts texts;
    StageFn stage;
    std::function<void()> on_cancel;
    std::chrono::milliseconds tick{150};
    Clock::time_point started = Clock::now();
    unsigned frame = 0;
    tk::Widget stage_label, elapsed_label, activity, cancel_button;
    tk::Command cancel_command;
    tk::Binding escape, map_grab;
    tk::Timer show_timer, tick_timer;
};

ProgressWindow::ProgressWindow(tk::Interp& tk, tk::Widget owner)
    : tk_(tk), owner_(std::move(owner)), parts_(std::make_unique<Parts>()) {}

ProgressWindow::~ProgressWindow() = default;

std::shared_ptr<ProgressWindow> ProgressWindow::open(tk::Interp& t, const tk::Widget& owner, ProgressTexts texts,
                                                     StageFn stage, std::function<void()> on_cancel,
                                                     std::chrono::milliseconds delay,
                                                     std::chrono::milliseconds tick) {
    std::shared_ptr<ProgressWindow> self(new ProgressWindow(t, owner));
    Parts& p = *self->parts_;
    p.texts = std::move(texts);
    p.stage = std::move(stage);
    p.on_cancel = std::move(on_cancel);
    p.tick = tick;
    const std::weak_ptr<ProgressWindow> weak = self;

    self->win_ = t.unique_child(owner, "progress");
    const tk::Widget& win = self->win_;
    p.cancel_command = t.command([weak] {
        if (const auto w = weak.lock()) w->cancel();
    });
    t.call({"toplevel", win});
    t.call({"wm", "withdraw", win});
    t.call({"wm", "title", win, p.texts.title});
    t.call({"wm", "transient", win, owner});
    t.call({"wm", "resizable", win, 0, 0});
    t.call({"wm", "protocol", win, "WM_DELETE_WINDOW", p.cancel_command});
    const std::string bg = "#f8fafc";
    const tk::Widget body = win.child("body");
    t.call({"frame", body, "-background", bg, "-padx", 18, "-pady", 16});
    t.call({"pack", body, "-fill", "both", "-expand", 1});
    const auto label = [&](std::string_view name, std::string_view text, std::string_view colour, int size,
                           std::string_view style) {
        const tk::Widget l = body.child(name);
        t.call({"label", l, "-text", text, "-background", bg, "-foreground", colour, "-font",
                tk::font_spec("Segoe UI", size, style), "-anchor", "w", "-justify", "left"});
        return l;
    };
    t.call({"pack", label("heading", p.texts.heading, "#1e3a5f", 14, "bold"), "-anchor", "w"});
    t.call({"pack", label("header", p.texts.header, "#475569", 9, ""), "-anchor", "w", "-pady",
            tk::Obj::list({2, 10})});
    p.stage_label = label("stage", p.texts.starting, "#0f172a", 10, "bold");
    t.call({"pack", p.stage_label, "-anchor", "w"});
    t.call({"ttk::style", "configure", "Analysis.Horizontal.TProgressbar", "-troughcolor", "#dbeafe", "-background",
            "#2563eb", "-lightcolor", "#60a5fa", "-darkcolor", "#1d4ed8", "-bordercolor", "#93c5fd"});
    p.activity = body.child("activity");
    t.call({"ttk::progressbar", p.activity, "-orient", "horizontal", "-mode", "indeterminate", "-length", 380,
            "-style", "Analysis.Horizontal.TProgressbar"});
    t.call({"pack", p.activity, "-fill", "x", "-pady", tk::Obj::list({11, 2})});
    p.elapsed_label = label("elapsed", progress_elapsed(0.0, 0), "#64748b", 8, "italic");
    t.call({"pack", p.elapsed_label, "-anchor", "w"});
    t.call({"pack", label("foot", p.texts.foot, "#64748b", 8, "italic"), "-anchor", "w", "-pady",
            tk::Obj::list({4, 0})});
    p.cancel_button = body.child("cancel");
    t.call({"ttk::button", p.cancel_button, "-text", "Cancel", "-command", p.cancel_command});
    t.call({"pack", p.cancel_button, "-anchor", "e", "-pady", tk::Obj::list({12, 0})});
    // Escape cancels the work and nothing else (the owner's Escape action
    // must not see it).
    p.escape = t.bind_break(win, "<Escape>", [weak](const tk::Event&) {
        if (const auto w = weak.lock()) w->cancel();
        return true;
    });
    p.show_timer = t.after(static_cast<int>(delay.count()), [weak] {
        if (const auto w = weak.lock()) w->show();
    });
    return self;
}

void ProgressWindow::close() {
    if (closed_) return;
    closed_ = true;
    parts_->show_timer.cancel();
    parts_->tick_timer.cancel();
    core::guarded([&] {
        if (tk_.exists(win_)) {
            tk_.call({"grab", "release", win_});
            tk_.call({"destroy", win_});
        }
    });
}

void ProgressWindow::cancel() {
    if (closed_) return;
    // The callback runs while the window still stands, so that what the
    // window holds (keep_while_exists) is there for it; it may close the
    // window itself or drop the last owner of this one (the caller keeps
    // it until this returns).
    const std::function<void()> on_cancel = std::move(parts_->on_cancel);
    parts_->on_cancel = nullptr;
    if (on_cancel) on_cancel();
    close();
}

void ProgressWindow::show() {
    if (closed_ || shown_) return;
    shown_ = true;
    Parts& p = *parts_;
    core::guarded([&] { centre_over(tk_, win_, owner_, true); });
    core::guarded([&] {
        tk_.call({"wm", "deiconify", win_});
        tk_.call({"raise", win_});
    });
    core::guarded([&] { tk_.call({"focus", "-force", p.cancel_button}); });
    try {
        tk_.call({"grab", "set", win_});
    } catch (const tk::TclError&) {
        // Not mapped yet (X11): the grab once it is.
        p.map_grab = tk_.bind(win_, "<Map>", [this](const tk::Event& e) {
            if (closed_ || e.widget != win_.path()) return;
            core::guarded([&] { tk_.call({"grab", "set", win_}); });
            parts_->map_grab.reset();
        });
    }
    update();
}

void ProgressWindow::update() {
    if (closed_) return;
    Parts& p = *parts_;
    core::guarded([&] {
        if (!tk_.exists(win_)) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - p.started).count();
        const char* stage = p.stage ? p.stage() : nullptr;
        tk_.call({p.stage_label, "configure", "-text", stage != nullptr ? std::string(stage) : p.texts.starting});
        tk_.call({p.elapsed_label, "configure", "-text", progress_elapsed(seconds, p.frame++)});
        tk_.call({p.activity, "step", 9});
    });
    p.tick_timer = tk_.after(static_cast<int>(p.tick.count()), [this] { update(); });
}

}  // namespace ui_tk
