#include "style/docked_panel_tk.hpp"

#include <algorithm>
#include <utility>

#include "style/chrome_layout.hpp"
#include "style/controls_tk.hpp"
#include "style/workspace_switch_tk.hpp"

namespace style::style {

namespace tk = platform::tk;

DockedPanel::DockedPanel(app::QuorvaneApp& app, const tk::Widget& main, const tk::Widget& sidebar, Config config)
    : app_(app),
      tk_(app.tk),
      config_(std::move(config)),
      main_(main),
      sidebar_(sidebar),
      frame_(main.child(config_.name)),
      header_(frame_.child("header")),
      title_(header_.child("title")),
      toggle_(header_.child("toggle")),
      tabs_(frame_.child("tabs")),
      open_width_(config_.open_width),
      start_width_(config_.open_width) {
    tk::Interp& t = tk_;
    t.call({"frame", frame_, "-width", open_width_, "-bg", OPEN_BG, "-highlightbackground", "#94a3b8",
            "-highlightthickness", 1});
    t.call({"pack", "propagate", frame_, 0});
    t.call({"frame", header_, "-bg", "#1e3a5f"});
    t.call({"pack", header_, "-fill", "x"});
    t.call({"label", title_, "-text", config_.title, "-bg", "#1e3a5f", "-fg", "#fff", "-font",
            controls::tk_font("Segoe UI", 10, true), "-pady", 9, "-justify", "center"});
    t.call({"pack", title_, "-side", "left", "-fill", "x", "-expand", 1});
    toggle_command_ = t.command([this] { set_accordion(!collapsed_); });
    t.call({"button", toggle_, "-text", "\u00bb", "-width", 3, "-bg", "#315d9d", "-fg", "#ffffff",
            "-activebackground", "#254a7c", "-activeforeground", "#ffffff", "-relief", "flat", "-bd", 0, "-font",
            controls::tk_font("Segoe UI", 9, true), "-command", toggle_command_});
    t.call({"pack", toggle_, "-side", "right", "-fill", "y"});
    t.call({"ttk::notebook", tabs_});
    t.call({"pack", tabs_, "-fill", "both", "-expand", 1, "-padx", config_.tabs_pad, "-pady", config_.tabs_pad});
    if (config_.grip) {
        const tk::Widget grip = frame_.child("grip");
        grip_ = grip;
        t.call({"frame", grip, "-width", 7, "-bg", GRIP_REST, "-cursor", "sb_h_double_arrow", "-bd", 0});
        t.call({"place", grip, "-x", 0, "-y", 0, "-relheight", 1});
        bindings_.push_back(t.bind_break(grip, "<ButtonPress-1>", [this](const tk::Event& e) {
            begin_resize(e.x_root);
            return true;
        }));
        bindings_.push_back(t.bind_break(grip, "<B1-Motion>", [this](const tk::Event& e) {
            resize(e.x_root);
            return true;
        }));
        auto finish = [this](const tk::Event&) {
            finish_resize();
            return true;
        };
        bindings_.push_back(t.bind_break(grip, "<ButtonRelease-1>", finish));
        bindings_.push_back(t.bind_break(grip, "<Leave>", finish));
        bindings_.push_back(t.bind(grip, "<Enter>", [this, grip](const tk::Event&) {
            tk_.call({grip, "configure", "-bg", GRIP_HOVER});
        }));
        bindings_.push_back(t.bind(
            frame_, "<Configure>", [this, grip](const tk::Event&) { tk_.call({"raise", grip}); }, true));
    }
}

tk::Widget DockedPanel::add_page(const std::string& name, const std::string& text) {
    const tk::Widget page = tabs_.child(name);
    tk_.call({"frame", page, "-bg", OPEN_BG});
    tk_.call({tabs_, "add", page, "-text", text});
    return page;
}

int DockedPanel::current_width() const {
    const int now = static_cast<int>(tk_.call({"winfo", "width", frame_}).as_int());
    return now;
}

void DockedPanel::change_width(int start, int end, std::function<void()> complete) {
    animate_right_panel(tk_, frame_, start, end, std::move(complete), completion_);
}

void DockedPanel::set_accordion(std::optional<bool> collapsed) {
    const bool fold = collapsed.value_or(collapsed_);
    if (animating_) return;
    collapsed_ = fold;
    animating_ = true;
    int start = current_width();
    if (start == 0) start = static_cast<int>(tk_.call({frame_, "cget", "-width"}).as_int());
    start = std::max(1, start);
    if (fold) {
        tk_.call({"pack", "forget", tabs_});
        tk_.call({"pack", "forget", title_});
        tk_.call({frame_, "configure", "-bg", FOLDED_BG});
        tk_.call({toggle_, "configure", "-text", "\u00ab", "-bg", "#315d9d", "-activebackground", "#254a7c"});
        change_width(start, RAIL_WIDTH, [this] { animating_ = false; });
    } else {
        tk_.call({frame_, "configure", "-bg", OPEN_BG});
        tk_.call({toggle_, "configure", "-text", "\u00bb", "-bg", "#315d9d", "-activebackground", "#254a7c"});
        change_width(start, open_width_, [this] {
            if (!tk_.managed(title_)) tk_.call({"pack", title_, "-side", "left", "-fill", "x", "-expand", 1});
            if (!tk_.managed(tabs_)) {
                tk_.call({"pack", tabs_, "-fill", "both", "-expand", 1, "-padx", config_.tabs_pad, "-pady",
                          config_.tabs_pad});
            }
            animating_ = false;
        });
    }
}

bool DockedPanel::begin_resize(int x_root) {
    if (collapsed_ || animating_ || !grip_) return false;
    start_x_ = x_root;
    const int now = current_width();
    start_width_ = std::max(1, now == 0 ? open_width_ : now);
    tk_.call({*grip_, "configure", "-bg", GRIP_DRAG});
    return true;
}

bool DockedPanel::resize(int x_root) {
    if (collapsed_ || animating_ || !grip_) return false;
    set_width(start_width_ + start_x_ - x_root);
    return true;
}

int DockedPanel::set_width(int requested) {
    const int main_width = static_cast<int>(std::max(tk_.call({"winfo", "width", main_}).as_int(),
                                                     tk_.call({"winfo", "reqwidth", main_}).as_int()));
    const int rail = tk_.managed(sidebar_) ? static_cast<int>(tk_.call({"winfo", "width", sidebar_}).as_int()) : 0;
    const int width = chrome::clamp_docked_panel_width(requested, main_width, rail);
    open_width_ = width;
    tk_.call({frame_, "configure", "-width", width});
    return width;
}

void DockedPanel::finish_resize() {
    if (grip_) tk_.call({*grip_, "configure", "-bg", GRIP_REST});
}

void DockedPanel::dock() {
    if (!docked()) tk_.call({"pack", frame_, "-side", "right", "-fill", "y", "-padx", tk::Obj::list({6, 0})});
}

void DockedPanel::undock() { tk_.call({"pack", "forget", frame_}); }

bool DockedPanel::docked() const { return tk_.managed(frame_); }

}  // namespace style::style
