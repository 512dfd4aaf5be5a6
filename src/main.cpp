// Program entry: opens the main window and runs the event loop until the
// window is closed.
#include <exception>

#include "platform/tk/bridge.hpp"
#include "utils/applog.hpp"
#include "utils/applog_tk.hpp"

int main() {
    try {
        platform::tk::Interp tk("quorvane");
        const platform::tk::Widget root = tk.root();
        // From here on every failure of a callback, a worker or the process
        // goes to the log and to one error box.
        utils::applog::install(tk);
        tk.call({"wm", "title", root, "Quorvane"});
        tk.call({"wm", "geometry", root, "1200x760"});
        tk.call({"wm", "minsize", root, 800, 500});

        // Closing the window ends the event loop and the program.
        platform::tk::Command close = tk.command([&tk, root] { tk.call({"destroy", root}); });
        tk.call({"wm", "protocol", root, "WM_DELETE_WINDOW", close});

        tk.mainloop();
        return 0;
    } catch (const std::exception&) {
        // Logged and printed on the standard error stream.
        utils::applog::report_uncaught(std::current_exception());
        return 1;
    }
}
