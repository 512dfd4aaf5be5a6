// The main window built with the program's own hooks and the ribbon pages,
// for the ribbon tests: presses real buttons and menu entries, clicks the
// canvas, reads the status line.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/geometry_ribbon_tk.hpp"
#include "style/project_menu_tk.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/chrome_hooks.hpp"
#include "support/gui.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/project_actions.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace ribbon_test {

namespace tk = platform::tk;
using app::QuorvaneApp;
using test_support::pump_until;

class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
    }
    void TearDown() override {
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        window.reset();
        interp.reset();
        ui_tk::project_actions::reset_prompts();
        logic::reset_stores();
        app::analysis::detail::links() = {};
    }

    QuorvaneApp& build(const std::function<void(app::Hooks&)>& adjust = {}, const char* geometry = "1280x760+0+0") {
        app::Hooks hooks = test_support::chrome_hooks<true>();
        ui_tk::project_actions::install_project_hooks(hooks);
        ui_tk::method_dialog::install_method_dialog_hooks(hooks);
        app::analysis::install_analysis_request_hooks(hooks);
        if (adjust) adjust(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", geometry});
        interp->update();
        pump_until(*interp, [&] { return interp->call({"winfo", "width", *window->canvas}).as_int() > 100; });
        return *window;
    }

    QuorvaneApp& app() { return *window; }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    void shot(const std::string& name, int settle_ms = 200) { test_support::screenshot(*interp, name, settle_ms); }

    // A press and release of the first button over `w`, as a user's click.
    void press(const tk::Widget& w) {
        interp->update();
        interp->call({"event", "generate", w, "<Enter>", "-x", 6, "-y", 6});
        interp->call({"event", "generate", w, "<ButtonPress-1>", "-x", 6, "-y", 6});
        interp->call({"event", "generate", w, "<ButtonRelease-1>", "-x", 6, "-y", 6});
        interp->call({"event", "generate", w, "<Leave>"});
        interp->update();
    }
    tk::Widget tool_button(const std::string& key) { return app().tools.tool_btns.at(key); }

    // The labels of a menu's entries ("-" for a separator).
    std::vector<std::string> entries(const tk::Widget& menu) {
        std::vector<std::string> out;
        const std::string last = interp->call({menu, "index", "end"}).str();
        if (last == "none") return out;
        for (long long i = 0; i <= std::stoll(last); ++i) {
            const std::string type = interp->call({menu, "type", i}).str();
            out.push_back(type == "separator" ? "-" : interp->call({menu, "entrycget", i, "-label"}).str());
        }
        return out;
    }
    int entry_index(const tk::Widget& menu, const std::string& label) {
        const auto all = entries(menu);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == label) return static_cast<int>(i);
        ADD_FAILURE() << "no entry " << label;
        return -1;
    }
    void invoke_entry(const tk::Widget& menu, const std::string& label) {
        interp->call({menu, "invoke", entry_index(menu, label)});
        interp->update();
    }

    // The first widget below `w` of class `cls` whose -text contains `part`.
    std::optional<tk::Widget> find(const tk::Widget& w, const std::string& cls, const std::string& part) {
        if (interp->call({"winfo", "class", w}).str() == cls) {
            try {
                if (interp->call({w, "cget", "-text"}).str().find(part) != std::string::npos) return w;
            } catch (const tk::TclError&) {
            }
        }
        for (const std::string& child : interp->call({"winfo", "children", w}).as_strings()) {
            if (auto found = find(tk::Widget(child), cls, part)) return found;
        }
        return std::nullopt;
    }
    tk::Widget page(const std::string& name) {
        app().select_ribbon_page(name);
        interp->update();
        return style::style::chrome_view(app())->scroll.at(name).inner;
    }

    // Canvas clicks at drawing metres (start view: 25 px per metre).
    int px(double metres) const { return static_cast<int>(std::lround(metres * window->view.zoom)); }
    void click(int x, int y) { test_support::click_canvas(*interp, *app().canvas, x, y); }
    void key(const char* sequence) { test_support::key_on(*interp, *app().canvas, sequence); }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

}  // namespace ribbon_test
