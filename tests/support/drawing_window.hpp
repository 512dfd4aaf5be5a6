// The fixture of the display tests that drive one subsystem on a main
// window: the stores cleared, an interpreter, the standard hooks with the
// drawing (and, unless a test says not, the tool) hooks and those the test
// adds in `install`, the main window at the size the test asks for, and all
// of it gone again, stores cleared, afterwards.  The program window as a
// whole (chrome, method dialog, analysis request) is ProgramWindowTest's.
//
//   class LoadDialogs : public test_support::DrawingWindowTest {
//   protected:
//       LoadDialogs() : DrawingWindowTest("1200x760+0+0") {}
//       void install(app::Hooks& hooks) override { app::install_load_hooks(hooks); }
//   };
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"

namespace test_support {

// The standard hooks with the drawing and tool hooks, as every window with
// a drafting canvas has them.
inline app::Hooks drawing_hooks() {
    app::Hooks hooks = app::standard_hooks();
    draw::install_draw_hooks(hooks);
    draw::install_tool_hooks(hooks);
    return hooks;
}

class DrawingWindowTest : public ::testing::Test {
protected:
    // `geometry`: the main window's "wm geometry" (empty: as Tk makes it);
    // `tools`: whether the tool hooks are installed.
    explicit DrawingWindowTest(std::string geometry = "1280x760+0+0", bool tools = true)
        : geometry_(std::move(geometry)), tools_(tools) {}

    // The hooks of the subsystem under test, installed after the common ones.
    virtual void install(app::Hooks&) {}

    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<platform::tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        if (tools_) draw::install_tool_hooks(hooks);
        install(hooks);
        window = std::make_unique<app::QuorvaneApp>(*interp, std::move(hooks));
        if (!geometry_.empty()) interp->call({"wm", "geometry", ".", geometry_});
        interp->update();
        if (window->status_var) statuses.watch(*window->status_var);
    }
    void TearDown() override {
        statuses.expect_prose();
        window.reset();
        interp.reset();
        logic::reset_stores();
    }

    test_support::StatusWatch statuses;  // every status text of the test reads as prose
    app::QuorvaneApp& app() { return *window; }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }

    std::unique_ptr<platform::tk::Interp> interp;
    std::unique_ptr<app::QuorvaneApp> window;

private:
    std::string geometry_;
    bool tools_;
};

}  // namespace test_support
