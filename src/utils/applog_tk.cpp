#include "utils/applog_tk.hpp"

#include <utility>

namespace utils::applog {

struct TkErrorBoxHost::State {
    platform::tk::Interp* interp = nullptr;
    Presenter presenter;
    bool showing = false;  // touched only on the UI thread
};

TkErrorBoxHost::TkErrorBoxHost(platform::tk::Interp& interp, Presenter presenter)
    : state_(std::make_shared<State>()), poster_(interp.poster()) {
    state_->interp = &interp;
    state_->presenter = presenter ? std::move(presenter) : Presenter(&TkErrorBoxHost::show_message_box);
}

void TkErrorBoxHost::schedule_error_box(const std::string& title, const std::string& body) {
    // Posted functions run only while the interpreter lives, on its thread.
    poster_.post([state = state_, title, body] {
        if (state->showing) return;  // one box at a time; the failure is in the log
        state->showing = true;
        try {
            state->presenter(*state->interp, title, body);
        } catch (...) {
            // the box cannot be shown (toolkit torn down, no display)
        }
        state->showing = false;
    });
}

void TkErrorBoxHost::show_message_box(platform::tk::Interp& interp, const std::string& title,
                                      const std::string& body) {
    interp.call({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", title, "-message", body, "-parent",
                 interp.root()});
}

std::shared_ptr<TkErrorBoxHost> install(platform::tk::Interp& root, TkErrorBoxHost::Presenter presenter) {
    auto host = std::make_shared<TkErrorBoxHost>(root, std::move(presenter));
    install(std::static_pointer_cast<ErrorBoxHost>(host));
    try {
        root.set_callback_error_handler([](std::exception_ptr exc) { report_callback_failure(std::move(exc)); });
        root.set_background_error_handler([](const std::string& message, const std::string& error_info) {
            report_callback_failure(std::make_exception_ptr(platform::tk::TclError(message, error_info)));
            if (!error_info.empty()) debug("Tcl error info:\n%s", error_info);
        });
    } catch (...) {
        // without these handlers the bridge's defaults print to the error stream
    }
    return host;
}

}  // namespace utils::applog
