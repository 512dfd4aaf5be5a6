// The fixture of the method dialog's display tests: a DrawingWindowTest
// whose window has the method dialog's hooks too (and those a test adds in
// `install`, calling this one first), with the dialog's cut pick ended, the
// run's seams put back, the viewers' workers joined and the unit system SI
// again after every test; and
// the wait for an analysis run to end.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "support/drawing_window.hpp"
#include "support/gui.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "units.hpp"

namespace test_support {

// Runs the event loop until the analysis run started on `app` by
// run_and_show has handed its outcome over (or was cancelled).
inline ::testing::AssertionResult wait_for_run(platform::tk::Interp& tk, const app::QuorvaneApp& app,
                                               int timeout_ms = 60000) {
    return wait_until(tk, "the analysis run to end", [&] { return !ui_tk::method_dialog::run_active(app); },
                      timeout_ms);
}

class MethodDialogWindowTest : public DrawingWindowTest {
protected:
    explicit MethodDialogWindowTest(std::string geometry = "1280x760+0+0") : DrawingWindowTest(std::move(geometry)) {}

    void install(app::Hooks& hooks) override { ui_tk::method_dialog::install_method_dialog_hooks(hooks); }
    void TearDown() override {
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));  // no layout outlives the test
        ui_tk::method_dialog::finish_cut_pick(*window, false);
        ui_tk::method_dialog::detail::reset_run_seams();
        DrawingWindowTest::TearDown();
        units::set_system("SI");
    }
};

}  // namespace test_support
