// The fixture of the display tests that drive the whole program window: the
// chrome, the drafting canvas and its tools, the method dialog and the
// analysis request installed as the program installs them, a 1280×760
// window whose canvas has its size, private per-user folders, and the
// stores and worker threads cleared afterwards.  A test adds the hooks of
// its own subsystem in `install`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace test_support {

class ProgramWindowTest : public ::testing::Test {
protected:
    // The hooks of the subsystem under test, installed after the common ones.
    virtual void install(app::Hooks&) {}

    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<platform::tk::Interp>("quorvane-test");
        app::Hooks hooks = test_support::chrome_hooks();
        ui_tk::method_dialog::install_method_dialog_hooks(hooks);
        app::analysis::install_analysis_request_hooks(hooks);
        install(hooks);
        window = std::make_unique<app::QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1280x760+0+0"});
        interp->update();
        pump_until(*interp, [&] { return interp->call({"winfo", "width", *window->canvas}).as_int() > 100; });
        if (window->status_var) statuses.watch(*window->status_var);
    }
    void TearDown() override {
        statuses.expect_prose();
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));  // no layout outlives the test
        answer = platform::tk::Timer();
        window.reset();
        interp.reset();
        logic::reset_stores();
        app::analysis::detail::links() = {};
    }

    test_support::StatusWatch statuses;  // every status text of the test reads as prose
    app::QuorvaneApp& app() { return *window; }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    void shot(const std::string& name, int delay_ms = 0) {
        if (delay_ms > 0) screenshot(*interp, name, delay_ms);
        else screenshot(*interp, name);
    }
    // A click of the left button at a canvas pixel.
    void click(int x, int y) { click_canvas(*interp, *app().canvas, x, y); }
    void key(const char* sequence) { key_on(*interp, *app().canvas, sequence); }
    std::optional<platform::tk::Widget> window_titled(const std::string& title) {
        return mapped_window_titled(*interp, title);
    }
    // A key pressed and released on `w`, which gets the focus first.
    void press(const platform::tk::Widget& w, const char* k) {
        interp->call({"focus", "-force", w});
        interp->update();
        interp->call({"event", "generate", w, std::string("<KeyPress-") + k + ">"});
        if (interp->exists(w)) interp->call({"event", "generate", w, std::string("<KeyRelease-") + k + ">"});
        interp->update();
    }
    // Calls `fn` with the window titled `title` once it is shown (a modal
    // question's nested loop keeps the timer running).
    void when_shown(const std::string& title, std::function<void(const platform::tk::Widget&)> fn) {
        answer = interp->after(30, [this, title, fn] {
            if (auto w = mapped_window_titled(*interp, title)) return fn(*w);
            when_shown(title, fn);
        });
    }
    // The first widget below `w` of class `cls` whose -text contains `part`.
    std::optional<platform::tk::Widget> find(const platform::tk::Widget& w, const std::string& cls,
                                             const std::string& part) {
        if (interp->call({"winfo", "class", w}).str() == cls &&
            interp->call({w, "cget", "-text"}).str().find(part) != std::string::npos) {
            return w;
        }
        for (const std::string& child : interp->call({"winfo", "children", w}).as_strings()) {
            if (auto found = find(platform::tk::Widget(child), cls, part)) return found;
        }
        return std::nullopt;
    }
    // The sum of the held result's reactions of one component at a joint.
    double reaction(int node, const std::string& component) {
        double sum = 0.0;
        for (const auto& r : app().analysis.v1_result->reactions) {
            if (r.node == node && r.component == component) sum += r.value;
        }
        return sum;
    }
    // The canvas pixel of a drawing point (start view: 25 px per metre).
    int px(double metres) const { return static_cast<int>(std::lround(metres * window->view.zoom)); }

    // A 6 m pin–roller beam drawn with the tools at y = 8 m from x = 4 m
    // to 10 m (member 1, joints 1 and 2); the Select tool is left active.
    void draw_pin_roller_beam() {
        const int y = px(8.0), xa = px(4.0), xb = px(10.0);
        app().set_tool(app::Tool::POINT);
        click(xa, y);
        click(xb, y);
        app().set_tool(app::Tool::MEMBER);
        click(xa, y);
        click(xb, y);
        key("<Escape>");
        ASSERT_EQ(app().dg->members.size(), 1U) << status();
        app().set_tool(app::Tool::SUPPORT);
        draw::set_support_type(app(), "Hinge");
        click(xa, y);
        draw::set_support_type(app(), "Roller");
        click(xb, y);
        ASSERT_EQ(app().dg->supports.size(), 2U);
        app().set_tool(app::Tool::SELECT);
    }

    std::unique_ptr<platform::tk::Interp> interp;
    std::unique_ptr<app::QuorvaneApp> window;
    PrivateFolders folders;
    platform::tk::Timer answer;  // a timer that answers a modal question
};

}  // namespace test_support
