// Closing the main window while real work on a worked solution runs: the
// page layout of a large frame's document, and its PDF export.  The
// question comes first; Yes stops the work (its worker ends and is
// joined), leaves no file behind, and the exit goes on.  The program's
// exit stands in as a counter; every wait is on a polled condition.
#include "ui_tk/method_dialog.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "support/gui.hpp"
#include "support/method_dialog_window.hpp"
#include "support/private_folders.hpp"
#include "support/structures.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/solved_viewer_host.hpp"
#include "utils/preferences.hpp"
#include "utils/test_support.hpp"

namespace fs = std::filesystem;
namespace tk = platform::tk;
namespace md = ui_tk::method_dialog;
namespace sv = ui_tk::solution_viewer;
using app::QuorvaneApp;

namespace {

class ExitDuringWork : public test_support::MethodDialogWindowTest {
protected:
    void install(app::Hooks& hooks) override {
        // The unsaved-work question would show here: nothing of the
        // stopped work may still be on screen over it.
        hooks.project.request_exit = [this](QuorvaneApp&) {
            ++exits;
            progress_shown_at_exit = test_support::mapped_window_titled(*interp, "Export in progress").has_value();
            test_support::screenshot(*interp, "exit_work_at_the_unsaved_question");
        };
        MethodDialogWindowTest::install(hooks);
    }
    void SetUp() override {
        fs::create_directories(folders / "tmp");
        tmp_env.set("TMPDIR", (folders / "tmp").string());
        fs::create_directories(out);
        MethodDialogWindowTest::SetUp();
        interp->call({"wm", "deiconify", "."});
        viewer_top = tk::Widget(".exit_viewer");
        interp->call({"toplevel", viewer_top});
        interp->call({"wm", "geometry", viewer_top, "1000x760+0+0"});
        interp->update();
    }
    void TearDown() override {
        timers.clear();
        if (viewer) viewer.reset();
        if (host) host->kept.reset();
        if (interp->exists(viewer_top)) interp->call({"destroy", viewer_top});
        host.reset();
        MethodDialogWindowTest::TearDown();
    }

    // The worked solution of a moment frame (a load on every beam and at
    // every floor) in a viewer: by default 15 bays and 12 storeys, some
    // hundreds of pages, long enough to lay out that the window can be
    // closed meanwhile.
    void open_viewer(int storeys = 12, int bays = 15) {
        host = std::make_unique<test_support::SolvedViewerHost>(
            *interp, test_support::storey_frame(storeys, bays, 3.5, 6.0, 10.0, 10.0, 0.0), "direct_stiffness");
        viewer = ui_tk::show(*host, viewer_top);
    }
    // Runs `step` every 20 ms while the window waits, until it answers true.
    void when(std::function<bool()> step) {
        auto slot = std::make_shared<std::function<void()>>();
        auto timer = std::make_shared<tk::Timer>();
        *slot = [this, step, weak_slot = std::weak_ptr(slot), weak_timer = std::weak_ptr(timer)] {
            const auto again = weak_slot.lock();
            const auto t = weak_timer.lock();
            if (!step() && again && t) *t = interp->after(20, *again);
        };
        *timer = interp->after(20, *slot);
        timers.push_back(timer);
        slots.push_back(slot);
    }
    // Answers the box titled `title` with Return (its default, Yes) once it
    // shows, noting whether the work was still under way then.
    void yes_when_asked(const std::string& title) {
        when([this, title] {
            const auto box = test_support::mapped_window_titled(*interp, title);
            if (!box) return false;
            asked.push_back(title);
            working_when_asked = sv::long_work_running();
            interp->call({"focus", "-force", *box});
            interp->call({"event", "generate", *box, "<Return>"});
            return true;
        });
    }
    std::vector<std::string> files_in(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    test_support::PrivateFolders folders;
    utils_test::ScopedEnv tmp_env;
    fs::path out = folders / "out";
    tk::Widget viewer_top;
    std::unique_ptr<test_support::SolvedViewerHost> host;
    std::shared_ptr<ui_tk::SolutionViewer> viewer;
    std::vector<std::shared_ptr<tk::Timer>> timers;
    std::vector<std::shared_ptr<std::function<void()>>> slots;
    std::vector<std::string> asked;
    bool working_when_asked = false;
    bool progress_shown_at_exit = false;
    int exits = 0;
};

}  // namespace

TEST_F(ExitDuringWork, ClosingWhileTheDocumentIsLaidOutStopsTheLayout) {
    open_viewer();
    ASSERT_TRUE(test_support::wait_until(*interp, "the layout under way", [] { return sv::long_work_running(); }));
    ASSERT_TRUE(viewer->busy);

    yes_when_asked(std::string(md::EXIT_WORKING_TITLE));
    window->request_exit();
    EXPECT_EQ(asked, std::vector<std::string>{std::string(md::EXIT_WORKING_TITLE)});
    EXPECT_TRUE(working_when_asked) << "the layout ended before the answer";
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(sv::long_work_running());
    EXPECT_EQ(sv::running_workers(), 0);
    EXPECT_TRUE(files_in(folders / "tmp").empty());
    // The exit may yet be called off (Cancel on its unsaved-changes
    // question): the viewer then shows the pages laid out so far and the
    // status line says the layout was stopped, as its own Cancel does.
    ASSERT_TRUE(test_support::wait_until(*interp, "the viewer done with the stopped layout",
                                         [&] { return !viewer->busy; }));
    EXPECT_EQ(host->status.rfind("Layout stopped: ", 0), 0u) << host->status;
}

TEST_F(ExitDuringWork, ClosingWhileThePdfIsWrittenStopsItWithoutAFile) {
    utils::preferences::update("export", core::Value::Map{{"quiz_solution", false}});
    // A small frame's document, laid out at once: the export is held at
    // its first page (below) until the exit stops the work, so it is
    // mid-way whatever the speed of the build.
    open_viewer(2, 2);
    ASSERT_TRUE(test_support::wait_until(*interp, "the document laid out", [&] {
        return viewer->pages && !viewer->busy && !sv::long_work_running();
    }));
    const fs::path target = out / "frame.pdf";
    host->save_answer = target.string();
    std::atomic<int> written{-1}, total{-1};
    std::atomic<bool> held_to_the_stop{false};
    // On the export's worker: after its first page it waits for the exit's
    // stop, the state this test is about.
    viewer->export_progress_hook = [&](int done, int of) {
        written.store(done);
        total.store(of);
        if (done == 1) held_to_the_stop.store(test_support::hold_until([] { return sv::workers_stopping(); }));
    };
    // The paper first (the choice as offered).
    when([this] {
        const auto box = test_support::mapped_window_titled(*interp, "Export PDF");
        if (!box) return false;
        for (const std::string& w : test_support::descendants(*interp, box->path()))
            if (interp->call({"winfo", "class", tk::Widget(w)}).str() == "TCombobox") {
                interp->call({"focus", "-force", tk::Widget(w)});
                interp->call({"event", "generate", tk::Widget(w), "<Return>"});
                return true;
            }
        return false;
    });
    // Once pages are being written, the window is closed.
    bool closed = false, exporting_then = false;
    when([&] {
        if (written.load() < 1) return false;
        exporting_then = sv::long_work_running() && viewer->progress_window().has_value() &&
                         test_support::mapped_window_titled(*interp, "Export in progress").has_value();
        yes_when_asked(std::string(md::EXIT_WORKING_TITLE));
        window->request_exit();
        closed = true;
        return true;
    });
    viewer->export_("pdf");
    ASSERT_TRUE(closed) << "the export ended before the window was closed";
    EXPECT_TRUE(exporting_then);
    EXPECT_TRUE(held_to_the_stop.load()) << "the exit did not tell the export to stop";
    EXPECT_TRUE(working_when_asked);
    EXPECT_LT(written.load(), total.load()) << "the export was stopped before its last page";
    EXPECT_EQ(asked, std::vector<std::string>{std::string(md::EXIT_WORKING_TITLE)});
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(progress_shown_at_exit) << "the export's progress window stayed over the unsaved-work question";
    EXPECT_FALSE(sv::long_work_running());
    EXPECT_EQ(sv::running_workers(), 0);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(files_in(out).empty());
    EXPECT_TRUE(files_in(folders / "tmp").empty());
    EXPECT_FALSE(viewer->progress_window());
}
