// The user-interface side of the error hooks: Tk's standard error message
// box, and the routing of callback exceptions and Tcl background errors to
// the log.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/tk/bridge.hpp"
#include "utils/applog.hpp"

namespace utils::applog {

// Shows error boxes with Tk's standard error message box ("tk_messageBox"),
// owned by the root window.  Any thread may ask; the box is always shown by
// the interpreter's own event loop, and at most one box is open at a time:
// a failure reported while a box is open is only logged.  The title and the
// text reach Tk as separate arguments, never as part of a script.
class TkErrorBoxHost : public ErrorBoxHost {
public:
    // How a box is shown; the default calls tk_messageBox.  Runs on the UI
    // thread from the event loop.
    using Presenter =
        std::function<void(platform::tk::Interp& interp, const std::string& title, const std::string& body)>;

    explicit TkErrorBoxHost(platform::tk::Interp& interp, Presenter presenter = {});

    void schedule_error_box(const std::string& title, const std::string& body) override;

    // The standard presenter: an error icon, an OK button, the root as parent.
    static void show_message_box(platform::tk::Interp& interp, const std::string& title, const std::string& body);

private:
    struct State;
    std::shared_ptr<State> state_;
    platform::tk::Poster poster_;
};

// The hooks with the root window of `root`: the start line, the terminate
// handler, error boxes through a TkErrorBoxHost, and every exception thrown
// by a C++ callback of the interpreter, as well as every Tcl background
// error, reported through report_callback_failure.  Returns the host.
std::shared_ptr<TkErrorBoxHost> install(platform::tk::Interp& root,
                                        TkErrorBoxHost::Presenter presenter = {});

}  // namespace utils::applog
