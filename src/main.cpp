// Program entry: opens the main window and runs the event loop until the
// window is closed.
#include <exception>
#include <iostream>

#include "core/errors.hpp"
#include "platform/tk/bridge.hpp"

int main() {
    try {
        platform::tk::Interp tk("quorvane");
        const platform::tk::Widget root = tk.root();
        tk.call({"wm", "title", root, "Quorvane"});
        tk.call({"wm", "geometry", root, "1200x760"});
        tk.call({"wm", "minsize", root, 800, 500});

        // Closing the window ends the event loop and the program.
        platform::tk::Command close = tk.command([&tk, root] { tk.call({"destroy", root}); });
        tk.call({"wm", "protocol", root, "WM_DELETE_WINDOW", close});

        tk.mainloop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << core::describe(e) << '\n';
        return 1;
    }
}
