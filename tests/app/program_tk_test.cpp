// The program itself under the display: it shows its splash, then the main
// window "Quorvane" with "Ready" ("[UI] Ready" on stdout), and exits with
// status 0 when its window is closed.
#include "support/gui.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <csignal>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines macros (None, Bool, Status) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// Windows come and go while the tests walk the window tree; a window that
// vanished between two requests is simply not found, never a fatal X error.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
const auto kPreviousXErrorHandler = XSetErrorHandler(ignore_x_errors);

// The first window whose name is `name` (or starts with it, when `prefix`).
Window find_window(Display* d, Window w, const std::string& name, bool prefix) {
    char* n = nullptr;
    if (XFetchName(d, w, &n) && n != nullptr) {
        const std::string text(n);
        XFree(n);
        if (prefix ? text.rfind(name, 0) == 0 : text == name) return w;
    }
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) found = find_window(d, kids[i], name, prefix);
    if (kids != nullptr) XFree(kids);
    return found;
}

bool viewable(Display* d, Window w) {
    XWindowAttributes a;
    return w != 0 && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sends the window manager's close request.
void close_window(Display* d, Window w) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// Presses Return in window `w` as a person would with it in front: the
// window takes the keyboard focus, then gets the key.
void press_return(Display* d, Window w) {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    // The focus arrives first (asked of the server, for at most 5 s).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(d, &focused, &revert);
        if (focused == w || std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xkey.display = d;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(d, XK_Return);
    e.xkey.time = CurrentTime;
    for (const int type : {KeyPress, KeyRelease}) {
        e.type = type;
        XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    XFlush(d);
}

// The program's autosave folder under the private folders, made.
std::filesystem::path autosave_folder(const test_support::PrivateFolders& folders) {
    const std::filesystem::path dir = folders.path() / "data" / "Talvenor" / "Quorvane" / "autosave";
    std::filesystem::create_directories(dir);
    return dir;
}

// The autosave of the untitled "Lost truss" that a run killed ten minutes
// ago left in `dir`.
std::filesystem::path leave_lost_truss(const std::filesystem::path& dir) {
    const std::filesystem::path left = dir / "0123456789abcdef0123456789abcdef.qvn";
    {
        std::ofstream f(left);
        f << R"({"format": "quorvane-project", "schema_version": 1, "title": "Lost truss",)"
          << R"( "canvas": {"nodes": [[1, 0.0, 0.0], [2, 6.0, 0.0]], "members": [[1, 0.0, 0.0, 6.0, 0.0]]},)"
          << R"( "session": {"loads": []}, "autosave_source": ""})";
    }
    std::filesystem::last_write_time(left, std::filesystem::last_write_time(left) - std::chrono::minutes(10));
    return left;
}

// The autosave files in `dir`.
std::vector<std::filesystem::path> autosaves(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& item : std::filesystem::directory_iterator(dir))
        if (item.path().extension() == ".qvn") out.push_back(item.path());
    return out;
}

// Waits up to `seconds` for a viewable window named `name` (prefix).
Window wait_for(Display* d, const std::string& name, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const Window w = find_window(d, DefaultRootWindow(d), name, true);
        if (viewable(d, w)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Waits up to `seconds` until window `w` is no longer viewable.
bool wait_gone(Display* d, Window w, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (viewable(d, w)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The program's exit status, waiting at most `seconds`; a program still
// running then is killed and counts as a failure (-1), so a test never hangs.
int wait_exit(pid_t pid, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = -1;
    while (std::chrono::steady_clock::now() < until) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

pid_t start_program(const std::string& out) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        ::execl(QUORVANE_BINARY, QUORVANE_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Starts the program (its id in `pid`) and waits for its recovery question;
// 0 when none came.
Window start_to_recovery_question(Display* d, const test_support::PrivateFolders& folders, pid_t& pid) {
    pid = start_program((folders.path() / "stdout.txt").string());
    return pid > 0 ? wait_for(d, "Recover unsaved work?", 60) : 0;
}

}  // namespace

TEST(Program, SplashThenReadyThenCleanExit) {
    test_support::PrivateFolders folders;
    const std::string out = (folders.path() / "stdout.txt").string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        ::execl(QUORVANE_BINARY, QUORVANE_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::optional<clock::time_point> splash_seen, splash_gone, main_seen;
    // The last look that did not see the splash yet: it came up after that.
    clock::time_point before_splash = start;
    while (clock::now() - start < std::chrono::seconds(60) && !main_seen) {
        // The main window is looked at first: the program maps it only after
        // the splash is gone, so a splash still up afterwards in the same
        // round was really up before the main window showed.
        const auto now = clock::now();
        const bool main_up = viewable(d, find_window(d, DefaultRootWindow(d), "Quorvane", false));
        const bool up = viewable(d, find_window(d, DefaultRootWindow(d), "splash", true));
        if (!up && !splash_seen) before_splash = now;
        if (up && !splash_seen) splash_seen = now;
        if (!up && splash_seen && !splash_gone) splash_gone = now;
        if (main_up) main_seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(splash_seen.has_value());
    ASSERT_TRUE(splash_gone.has_value());
    ASSERT_TRUE(main_seen.has_value());
    // The splash stays at least 1.2 s: it came up after `before_splash` and
    // went before `splash_gone`, however seldom a busy machine let us look.
    // It is gone before the main window shows.
    EXPECT_GE(*splash_gone - before_splash, std::chrono::milliseconds(1200));
    EXPECT_LE(*splash_gone, *main_seen);
    const auto ready_by = clock::now() + std::chrono::seconds(30);
    while (read_all(out).find("[UI] Ready\n") == std::string::npos && clock::now() < ready_by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(read_all(out).find("[UI] Ready\n"), std::string::npos);

    // The window's close box (the title names the project once the title
    // timer has run).
    close_window(d, find_window(d, DefaultRootWindow(d), "Quorvane", true));
    XCloseDisplay(d);
    EXPECT_EQ(wait_exit(pid, 30), 0);
}

// Work left by a killed run (its autosave file, older than this start) is
// offered at the next start; Cancel keeps it for the start after, and
// the question comes again then.
TEST(Program, RecoveryOfferAfterAKilledRun) {
    test_support::PrivateFolders folders;
    const std::filesystem::path left = leave_lost_truss(autosave_folder(folders));
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    for (int run = 0; run < 2; ++run) {
        pid_t pid = 0;
        const Window question = start_to_recovery_question(d, folders, pid);
        ASSERT_GT(pid, 0);
        EXPECT_NE(question, 0u) << "run " << run;
        if (question != 0) {
            close_window(d, question);  // the close box answers Cancel
            EXPECT_TRUE(wait_gone(d, question, 60)) << "run " << run;
        }
        // The start goes on once the question is answered.
        const Window main_window = wait_for(d, "Quorvane", 60);
        EXPECT_NE(main_window, 0u) << "run " << run;
        EXPECT_TRUE(std::filesystem::exists(left));
        if (run == 0) {
            ::kill(pid, SIGKILL);  // a crash: nothing is cleaned up
            ::waitpid(pid, nullptr, 0);
        } else {
            close_window(d, main_window);
            EXPECT_EQ(wait_exit(pid, 30), 0);
        }
    }
    XCloseDisplay(d);
    EXPECT_TRUE(std::filesystem::exists(left));
}

// Work recovered after a killed run is on disk again at once, in the
// recovering run's own autosave, before the file it came from goes: killed
// too, long before its first autosave tick, that run leaves the work to the
// next start, which offers it again.
TEST(Program, RecoveredWorkSurvivesASecondCrash) {
    test_support::PrivateFolders folders;
    const std::filesystem::path dir = autosave_folder(folders);
    std::filesystem::path offered = leave_lost_truss(dir);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    for (int run = 0; run < 2; ++run) {
        std::vector<std::filesystem::path> files;  // the autosaves once the offered one is gone
        pid_t pid = 0;
        const Window question = start_to_recovery_question(d, folders, pid);
        ASSERT_GT(pid, 0);
        EXPECT_NE(question, 0u) << "run " << run;
        if (question != 0) {
            press_return(d, question);  // Yes, the default answer
            EXPECT_TRUE(wait_gone(d, question, 60)) << "run " << run;
            // The file offered goes, and one of this run's own holds the work.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            files = autosaves(dir);
            while ((files.size() != 1 || files.front() == offered) && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                files = autosaves(dir);
            }
        }
        ::kill(pid, SIGKILL);  // well inside the first autosave interval
        ::waitpid(pid, nullptr, 0);
        ASSERT_EQ(files.size(), 1u) << "run " << run;
        EXPECT_NE(files.front(), offered) << "run " << run;
        EXPECT_NE(read_all(files.front().string()).find("Lost truss"), std::string::npos) << "run " << run;
        offered = files.front();
    }
    XCloseDisplay(d);
}
