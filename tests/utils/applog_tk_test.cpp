#include "utils/applog_tk.hpp"

#include "core/errors.hpp"
#include "platform/os/os.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace tk = platform::tk;
namespace applog = utils::applog;
using utils_test::ScopedEnv;
using utils_test::ScratchDir;

namespace {

const std::string BOX = ".__tk__messagebox";

class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("QUORVANE_LOG_DIR", scratch.path().string());
        applog::detail::reset_for_testing();
        interp = std::make_unique<tk::Interp>("quorvane-test");
    }
    void TearDown() override {
        applog::install(nullptr);
        interp.reset();
        applog::detail::reset_for_testing();
    }

    bool pump_until(const std::function<bool()>& pred, int timeout_ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!interp->do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void pump_for(int ms) { pump_until([] { return false; }, ms); }

    std::string log_text() const { return platform::os::read_file(scratch / "quorvane.log"); }
    std::string log_line() const { return "\n\nDetails were written to the log:\n" + (scratch / "quorvane.log").string(); }

    ScratchDir scratch;
    ScopedEnv env;
    std::unique_ptr<tk::Interp> interp;
};

struct Shown {
    std::string title;
    std::string body;
    std::thread::id thread;
};

// The real message box: a failing callback opens one box, with the exact
// title and text, even when the text holds Tcl's special characters; a
// second failure while it is open is logged only.
TEST_F(ErrorBoxTest, FailingCallbackShowsOneRealMessageBox) {
    applog::install(*interp);
    bool seen = false;
    std::string title;
    std::string text;
    int boxes_while_open = 0;

    auto fail = interp->command([] { throw core::ValueError("bad [exit 3] $x {input"); });
    tk::Timer trigger = interp->after(0, [&] { interp->call({fail}); });

    // Runs inside the message box's own event loop.
    tk::Timer watcher;
    std::function<void()> watch = [&] {
        if (interp->call({"winfo", "exists", BOX}).as_bool()) {
            seen = true;
            title = interp->call({"wm", "title", BOX}).str();
            text = interp->call({BOX + ".msg", "cget", "-text"}).str();
            // A second failure while the box is open.
            interp->call({fail});
            interp->update();
            for (const auto& child : interp->call({"winfo", "children", "."}).as_strings()) {
                if (child.find("__tk__messagebox") != std::string::npos) ++boxes_while_open;
            }
            interp->call({BOX + ".ok", "invoke"});
            return;
        }
        watcher = interp->after(20, watch);
    };
    watcher = interp->after(20, watch);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(pump_until([&] { return seen; }));
    pump_for(200);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(title, "Quorvane \u2014 Error");
    EXPECT_EQ(text, "The last action failed.\nValueError: bad [exit 3] $x {input" + log_line());
    EXPECT_EQ(boxes_while_open, 1);
    EXPECT_FALSE(interp->call({"winfo", "exists", BOX}).as_bool());  // closed and not opened again
    EXPECT_THAT(err, testing::HasSubstr("ValueError: bad [exit 3] $x {input\n"));
    const std::string log = log_text();
    EXPECT_THAT(log, testing::HasSubstr("quorvane: Tk callback error\nValueError: bad [exit 3] $x {input\n"));
    // Both failures are in the log.
    std::size_t count = 0;
    for (std::size_t at = log.find("Tk callback error"); at != std::string::npos; at = log.find("Tk callback error", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(ErrorBoxTest, WorkerFailureIsShownByTheUserInterfaceThread) {
    std::vector<Shown> shown;
    applog::install(*interp, [&](tk::Interp&, const std::string& t, const std::string& b) {
        shown.push_back({t, b, std::this_thread::get_id()});
    });
    std::thread worker = applog::spawn("layout-2", [] { throw std::runtime_error("page overflow"); });
    worker.join();  // the worker only scheduled the box
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(pump_until([&] { return !shown.empty(); }));
    EXPECT_EQ(shown[0].title, "Quorvane \u2014 Background task failed");
    EXPECT_EQ(shown[0].body, "A background task failed.\nruntime_error: page overflow" + log_line());
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
    EXPECT_THAT(log_text(), testing::HasSubstr("[layout-2] quorvane: Unhandled exception in thread layout-2\n"));
}

TEST_F(ErrorBoxTest, TclBackgroundErrorsAreReportedToo) {
    std::vector<Shown> shown;
    applog::install(*interp, [&](tk::Interp&, const std::string& t, const std::string& b) {
        shown.push_back({t, b, std::this_thread::get_id()});
    });
    testing::internal::CaptureStderr();
    interp->call({"after", "0", "error {script broke}"});
    const bool got = pump_until([&] { return !shown.empty(); });
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(got);
    EXPECT_EQ(shown[0].title, "Quorvane \u2014 Error");
    EXPECT_EQ(shown[0].body, "The last action failed.\nTclError: script broke" + log_line());
    EXPECT_THAT(log_text(), testing::HasSubstr("quorvane: Tk callback error\nTclError: script broke\n"));
}

TEST_F(ErrorBoxTest, BoxesWaitForTheOpenOneAndGoneInterpreterIsHarmless) {
    int depth = 0;
    int calls = 0;
    auto host = applog::install(*interp, [&](tk::Interp& ip, const std::string&, const std::string&) {
        ++calls;
        ++depth;
        // While this box is "open", more boxes are asked for and the loop runs.
        if (calls == 1) {
            applog::show_error(applog::installed_root(), "T2", "second");
            ip.update();
        }
        --depth;
    });
    applog::show_error(host, "T1", "first");
    ASSERT_TRUE(pump_until([&] { return calls >= 1; }));
    pump_for(100);  // the second is not shown later either
    EXPECT_EQ(calls, 1);
    // Once it is closed, a new failure shows a box again.
    applog::show_error(host, "T3", "third");
    ASSERT_TRUE(pump_until([&] { return calls >= 2; }));
    pump_for(100);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(depth, 0);

    applog::install(nullptr);
    interp.reset();
    EXPECT_NO_THROW(host->schedule_error_box("late", "after the toolkit is gone"));
}

}  // namespace
