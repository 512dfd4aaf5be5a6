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

#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines macros (None, Bool, Status) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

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
    while (clock::now() - start < std::chrono::seconds(60) && !main_seen) {
        const Window splash = find_window(d, DefaultRootWindow(d), "splash", true);
        const bool up = viewable(d, splash);
        if (up && !splash_seen) splash_seen = clock::now();
        if (!up && splash_seen && !splash_gone) splash_gone = clock::now();
        if (viewable(d, find_window(d, DefaultRootWindow(d), "Quorvane", false))) main_seen = clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(splash_seen.has_value());
    ASSERT_TRUE(main_seen.has_value());
    // The splash stays at least 1.2 s (less the polling step) and is gone
    // before the main window shows.
    EXPECT_GE(*splash_gone - *splash_seen, std::chrono::milliseconds(1150));
    EXPECT_LE(*splash_gone, *main_seen);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(read_all(out).find("[UI] Ready\n"), std::string::npos);

    // The window's close box.
    const Window w = find_window(d, DefaultRootWindow(d), "Quorvane", false);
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
    XCloseDisplay(d);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
