// The analysis run off the UI thread: while a long run goes on the window
// keeps answering (Tcl timers fire), the progress window shows its stage and
// Cancel, and Cancel — the button, Escape or the progress window's close box
// — ends the worker within half a second and leaves the window as it was;
// a second run waits for the first; closing the main window during a run
// asks, then stops the run before the window goes.
//
// The long run is the analysis seam: a loop that checks the run's cancel
// token as the solver's loops do, so the run lasts exactly until it is
// cancelled (the solver's own checks are tested in tests/app/cancel_run_test).
//
// With QUORVANE_SHOT_DIR set, the progress window is saved there as a PNG.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "draw/store.hpp"
#include "logic/stores.hpp"
#include "model/structure.hpp"
#include "support/gui.hpp"
#include "support/method_dialog_window.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/stores.hpp"
#include "support/structures.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace tk = platform::tk;
namespace md = ui_tk::method_dialog;
using app::QuorvaneApp;

namespace {

class RunWorker : public test_support::MethodDialogWindowTest {
protected:
    void install(app::Hooks& hooks) override {
        // The program's exit stands in here; the method dialog wraps it.
        hooks.project.request_exit = [this](QuorvaneApp&) { ++exits; };
        MethodDialogWindowTest::install(hooks);
    }
    void SetUp() override {
        MethodDialogWindowTest::SetUp();
        auto& s = md::detail::run_seams();
        s.show_info = [this](QuorvaneApp&, const std::string& title, const std::string&) { boxes.push_back(title); };
        s.show_error = [this](QuorvaneApp&, const std::string& title, const std::string&) { boxes.push_back(title); };
        window->hooks.analysis.open_results_view = [](QuorvaneApp&, std::optional<tk::Widget>) {};
        interp->call({"wm", "deiconify", "."});
        interp->update();
        // The window's own clock: a Tcl timer counted every 20 ms.
        tick = [this] {
            ++ticks;
            ticker = interp->after(20, tick);
        };
        ticker = interp->after(20, tick);
    }
    void TearDown() override {
        ticker.cancel();
        ticker2.cancel();
        md::cancel_run(*window);
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));  // no worker outlives the test
        answer = tk::Timer();
        MethodDialogWindowTest::TearDown();
    }

    // A run that goes on, checking its token every 2 ms, until cancelled.
    void make_runs_endless() {
        md::detail::run_seams().analyse = [](const model::structure::StructuralModel&, std::string_view,
                                             const std::optional<std::string>&,
                                             const solver::methods::AnalysisOptions&,
                                             engine::types::ClassificationPtr) -> solver::result::AnalysisResultPtr {
            for (;;) {
                core::cancel::check();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        };
    }
    void start(const model::structure::StructuralModel& m, const std::string& code,
               const std::optional<std::string>& dcode = std::nullopt) {
        auto model = std::make_shared<const model::structure::StructuralModel>(m);
        md::run_and_show(*window, model, app::commands::classify(*model), code, dcode);
    }
    // The progress window once it is on screen.
    std::optional<tk::Widget> progress() {
        std::optional<tk::Widget> shown;
        EXPECT_TRUE(test_support::wait_until(*interp, "the progress window", [&] {
            shown = md::detail::progress_window(*window);
            return shown && interp->exists(*shown) && interp->call({"winfo", "ismapped", *shown}).as_bool();
        }));
        return shown;
    }
    // Waits, at most half a second, for every worker to have ended.
    ::testing::AssertionResult worker_ends_promptly() {
        return test_support::wait_until(
            *interp, "the run's worker to end", [] { return ui_tk::solution_viewer::running_workers() == 0; }, 500);
    }
    std::vector<std::string> texts(const tk::Widget& top) {
        std::vector<std::string> out;
        for (const std::string& w : test_support::descendants(*interp, top.path())) {
            const std::string cls = interp->call({"winfo", "class", w}).str();
            if (cls == "Label" || cls == "TButton") out.push_back(interp->call({w, "cget", "-text"}).str());
        }
        return out;
    }
    std::string cursor() { return interp->call({".", "cget", "-cursor"}).str(); }
    std::string grab() { return interp->call({"grab", "current"}).str(); }
    // Answers the box titled `title` with the key `key` once it shows
    // (inside the box's own wait): Return its default (Yes), Escape No.
    void when_open(const std::string& title, const char* key) {
        answer = interp->after(30, [this, title, key] {
            if (auto w = test_support::mapped_window_titled(*interp, title)) {
                asked.push_back(title);
                interp->call({"focus", "-force", *w});
                interp->call({"event", "generate", *w, key});
                return;
            }
            when_open(title, key);
        });
    }

    std::function<void()> tick;
    tk::Timer ticker, answer, ticker2;
    int ticks = 0;
    int exits = 0;
    std::vector<std::string> boxes, asked;
};

}  // namespace

// A long run on the predefined frame's shape: the window answers all the
// while, the progress window names the method, the deflection method and
// the stage, and holds the input; each way of cancelling ends the worker
// within half a second with nothing shown and nothing changed — the
// earlier solution stays.
TEST_F(RunWorker, LongRunAnswersAndEveryCancelEndsItAtOnce) {
    const auto frame = test_support::storey_frame(25, 20, 3.5, 6.0, 10.0, 10.0, 0.0);
    // An earlier solution, by a real run.
    start(test_support::two_span_beam(), "three_moment");
    ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    const auto before = window->analysis;
    ASSERT_TRUE(before.v1_result) << ::testing::PrintToString(boxes);
    window->update_status("before");

    make_runs_endless();
    const char* ways[] = {"Cancel", "<Escape>", "WM_DELETE_WINDOW"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        start(frame, "direct_stiffness", std::string("unit_load"));
        EXPECT_TRUE(md::run_active(*window));
        EXPECT_EQ(cursor(), "watch");
        const std::optional<tk::Widget> win = progress();
        ASSERT_TRUE(win);
        EXPECT_EQ(interp->call({"wm", "title", *win}).str(), md::PROGRESS_TITLE);
        // The window's timers fire while the run goes on.
        const int seen = ticks;
        ASSERT_TRUE(test_support::wait_until(*interp, "ten timer ticks", [&] { return ticks >= seen + 10; }));
        EXPECT_TRUE(md::run_active(*window));
        const std::vector<std::string> shown = texts(*win);
        for (const std::string& want :
             {std::string(md::PROGRESS_HEADING),
              std::string("Method: Matrix Stiffness (Direct Stiffness) Method  |  Deflection: "
                          "Unit-Load / Virtual-Work Method"),
              std::string(md::STAGE_ANALYSIS), std::string(md::PROGRESS_FOOT), std::string("Cancel")}) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), want), shown.end()) << want << "\n"
                                                                                << ::testing::PrintToString(shown);
        }
        EXPECT_EQ(grab(), win->path()) << "the drawing cannot change under the run";
        if (std::string(way) == "Cancel") test_support::screenshot(*interp, "analysis_progress");

        if (std::string(way) == "Cancel") {
            interp->call({win->child("body").child("cancel"), "invoke"});
        } else if (std::string(way) == "<Escape>") {
            interp->call({"focus", "-force", *win});
            interp->call({"event", "generate", *win, "<Escape>"});
        } else {
            interp->call({"eval", interp->call({"wm", "protocol", *win, "WM_DELETE_WINDOW"})});
        }
        EXPECT_FALSE(md::run_active(*window));
        EXPECT_FALSE(interp->exists(*win));
        EXPECT_TRUE(worker_ends_promptly());

        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        EXPECT_EQ(status(), std::string(md::RUN_CANCELLED_STATUS));
        EXPECT_EQ(cursor(), "");
        EXPECT_EQ(grab(), "");
        EXPECT_EQ(window->analysis.v1_result, before.v1_result);
        EXPECT_EQ(window->analysis.v1_document, before.v1_document);
        EXPECT_EQ(window->analysis.analysis_result, before.analysis_result);
        EXPECT_EQ(window->analysis.v1_model, before.v1_model);
    }
}

// Run analysis in the dialog, then Cancel: the choice the dialog wrote for
// the next opening goes back to what it was, so a cancelled run leaves
// nothing changed (nor the project unsaved).
TEST_F(RunWorker, CancelledRunFromTheDialogKeepsTheEarlierChoice) {
    draw::DrawingStore& dg = draw::store(*window);
    dg.add_node_direct(0.0, 0.0);
    dg.add_node_direct(8.0, 0.0);
    dg.append_member_direct(0.0, 0.0, 8.0, 0.0);
    dg.supports = {{1, "Fixed", 90.0}, {2, "Roller", 90.0}};
    test_support::steel_i_section({1});
    auto point = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
    point->P_kN = 10.0;
    auto placed = logic::copy_load_for_application(*point);
    placed->x = 4.0;
    logic::apply_load_to_member(1, placed);
    const results::MethodChoice earlier{"slope_deflection", std::nullopt};
    window->analysis.v1_last_choice = earlier;
    window->analysis.v1_section_cut = std::vector<int>{};

    make_runs_endless();
    md::open_method_dialog(*window);
    interp->update();
    const tk::Widget dialog(*window->analysis.v1_method_window);
    interp->call({"focus", "-force", dialog});
    interp->call({"event", "generate", dialog, "<Return>"});  // Run analysis
    const std::optional<tk::Widget> win = progress();
    ASSERT_TRUE(win);
    EXPECT_NE(window->analysis.v1_last_choice, std::optional<results::MethodChoice>(earlier)) << "written by Run";
    interp->call({win->child("body").child("cancel"), "invoke"});
    EXPECT_TRUE(worker_ends_promptly());
    EXPECT_EQ(window->analysis.v1_last_choice, std::optional<results::MethodChoice>(earlier));
    EXPECT_EQ(window->analysis.v1_section_cut, std::optional<std::vector<int>>(std::vector<int>{}));
    EXPECT_FALSE(window->analysis.v1_result);
}

// While a run goes on, a second one does not start: the status says so,
// and the first one goes on.
TEST_F(RunWorker, SecondRunWaitsForTheFirst) {
    make_runs_endless();
    start(test_support::two_span_beam(), "three_moment");
    ASSERT_TRUE(progress());
    const auto first = md::detail::progress_window(*window);
    start(test_support::two_span_beam(), "three_moment");
    EXPECT_EQ(status(), std::string(md::RUN_BUSY_STATUS));
    EXPECT_EQ(md::detail::progress_window(*window), first);
    EXPECT_EQ(ui_tk::solution_viewer::running_workers(), 1);
    md::cancel_run(*window);
    EXPECT_TRUE(worker_ends_promptly());
}

// The main window's close during a run: the question first; No leaves the
// run going and the window open, Yes stops the run (its worker ends within
// half a second) and then exits.
TEST_F(RunWorker, ClosingDuringARunAsksThenStopsIt) {
    make_runs_endless();
    start(test_support::storey_frame(5, 5, 3.5, 6.0, 10.0, 10.0, 0.0), "direct_stiffness");
    ASSERT_TRUE(progress());

    when_open(std::string(md::EXIT_RUNNING_TITLE), "<Escape>");
    window->request_exit();
    EXPECT_EQ(asked, std::vector<std::string>{std::string(md::EXIT_RUNNING_TITLE)});
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(md::run_active(*window));
    EXPECT_EQ(ui_tk::solution_viewer::running_workers(), 1);

    when_open(std::string(md::EXIT_RUNNING_TITLE), "<Return>");
    window->request_exit();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(md::run_active(*window));
    EXPECT_TRUE(worker_ends_promptly());
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(window->analysis.v1_result);

    // With no run under way the exit asks nothing more.
    window->request_exit();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(exits, 2);
}

// A run that ends while the question at exit waits: its result waits
// too.  Yes drops it (nothing is shown, the window exits); No shows it.
TEST_F(RunWorker, ARunEndingWhileTheExitQuestionWaitsShowsOnlyAfterNo) {
    int shown = 0;
    window->hooks.analysis.open_results_view = [&shown](QuorvaneApp&, std::optional<tk::Widget>) { ++shown; };
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        std::atomic<bool> release{false};
        md::detail::run_seams().analyse = [&release](const model::structure::StructuralModel& m, std::string_view code,
                                                     const std::optional<std::string>& dcode,
                                                     const solver::methods::AnalysisOptions& options,
                                                     engine::types::ClassificationPtr cls) {
            while (!release.load()) {
                core::cancel::check();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return app::commands::run_analysis(m, code, dcode, options, std::move(cls));
        };
        window->analysis.v1_result.reset();
        shown = 0;
        const int exits_before = exits;
        start(test_support::two_span_beam(), "three_moment");
        ASSERT_TRUE(progress());
        // Once the question shows, the run ends; the answer comes only
        // after the window has had the run's result (or kept it waiting).
        std::function<void()> reply = [&] {
            const auto box = test_support::mapped_window_titled(*interp, std::string(md::EXIT_RUNNING_TITLE));
            const bool settled = ui_tk::solution_viewer::running_workers() == 0 &&
                                 (window->analysis.v1_result || md::detail::result_waiting(*window));
            if (box && release.load() && settled) {
                asked.push_back(std::string(md::EXIT_RUNNING_TITLE));
                interp->call({"focus", "-force", *box});
                interp->call({"event", "generate", *box, yes ? "<Return>" : "<Escape>"});
                return;
            }
            if (box) release = true;
            ticker2 = interp->after(10, reply);
        };
        ticker2 = interp->after(10, reply);
        window->request_exit();
        ASSERT_TRUE(release.load());
        if (yes) {
            EXPECT_EQ(exits, exits_before + 1);
            EXPECT_FALSE(window->analysis.v1_result) << "the result of a run stopped at exit is not shown";
            EXPECT_EQ(shown, 0);
            EXPECT_FALSE(md::run_active(*window));
        } else {
            EXPECT_EQ(exits, exits_before);
            EXPECT_TRUE(window->analysis.v1_result);
            EXPECT_EQ(shown, 1);
        }
        EXPECT_TRUE(worker_ends_promptly());
    }
}

// Closing the main window while a worked solution is laid out or written
// (no analysis under way): the question first; No keeps the work going and
// the window open, Yes stops the work (its worker told to end and joined)
// and then exits.  With the work over, nothing more is asked.
TEST_F(RunWorker, ClosingDuringALayoutOrOutputAsksFirst) {
    std::atomic<bool> release{false};
    ASSERT_TRUE(ui_tk::solution_viewer::start_output_worker([&release] {
        while (!release.load() && !ui_tk::solution_viewer::workers_stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }));
    ASSERT_TRUE(ui_tk::solution_viewer::long_work_running());

    when_open(std::string(md::EXIT_WORKING_TITLE), "<Escape>");
    window->request_exit();
    EXPECT_EQ(asked, std::vector<std::string>{std::string(md::EXIT_WORKING_TITLE)});
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(ui_tk::solution_viewer::long_work_running());

    when_open(std::string(md::EXIT_WORKING_TITLE), "<Return>");
    window->request_exit();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(ui_tk::solution_viewer::long_work_running());
    EXPECT_EQ(ui_tk::solution_viewer::running_workers(), 0);
    // New work may start again (the save question may still be cancelled).
    EXPECT_TRUE(ui_tk::solution_viewer::start_output_worker([] {}));
    ASSERT_TRUE(test_support::wait_until(*interp, "that work to end",
                                         [] { return !ui_tk::solution_viewer::long_work_running(); }));

    window->request_exit();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(exits, 2);
}

// A run's result reaches the window only through the event loop.
TEST_F(RunWorker, ResultArrivesThroughTheEventLoop) {
    start(test_support::two_span_beam(), "three_moment");
    EXPECT_FALSE(window->analysis.v1_result) << "the result waits for the event loop";
    EXPECT_TRUE(md::run_active(*window));
    ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    ASSERT_TRUE(window->analysis.v1_result);
    // Three-moment equation of the two spans: M_B = 97.5 kN·m hogging.
    // R_A = 15·8/2 − 97.5/8 = 47.8125 kN.
    EXPECT_NEAR(window->analysis.v1_result->reaction(1, "Ry"), 47.8125, 1e-6);
    EXPECT_EQ(status(), std::string(md::RUN_COMPLETE_STATUS));
}
