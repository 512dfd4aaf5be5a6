// The project commands of the main window: New, Open, Open Recent, Save,
// Save As, Project Properties, the window title, the title/autosave timers,
// the offer to recover unsaved work of an earlier run, and Exit.
//
//     app::Hooks hooks = app::standard_hooks();
//     ui_tk::project_actions::install_project_hooks(hooks);
//
// Every question runs a nested event loop in which the timers fire, so no
// operation here keeps a reference into the window's stores across a
// message box or a file dialog.  The window object must outlive its root
// window (the program entry keeps it until the main loop returns); every
// timer first checks that the root window still exists.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/hooks.hpp"
#include "core/value.hpp"

namespace ui_tk::project_actions {

inline constexpr int AUTOSAVE_MS = 120000;
inline constexpr int TITLE_FALLBACK_MS = 10000;
inline constexpr int TITLE_FIRST_MS = 2000;
inline constexpr int RECOVERY_DELAY_MS = 800;

inline constexpr const char* RECOVERY_TITLE = "Recover unsaved work?";
inline constexpr const char* RECOVERY_MESSAGE =
    "Quorvane found unsaved work from a previous session. Recover it?\n\n"
    "Yes: recover it.   No: discard it.   Cancel: keep it and ask again next time.";

// The questions and file dialogs, replaceable by tests.  Defaults: the
// message boxes of ui_tk::messages and the toolkit's file dialogs, all
// owned by the root window.
struct Prompts {
    // Yes true, No false, Cancel nullopt.
    std::function<std::optional<bool>(app::QuorvaneApp&, const std::string& title, const std::string& text)>
        ask_yes_no_cancel;
    // kind "error" or "warning".
    std::function<void(app::QuorvaneApp&, const std::string& kind, const std::string& title,
                       const std::string& text)>
        show;
    // The chosen path, "" when cancelled.  `options` maps option names
    // (without "-") to texts or to lists of (label, pattern) rows.
    std::function<std::string(app::QuorvaneApp&, const core::Value& options)> ask_open_file;
    std::function<std::string(app::QuorvaneApp&, const core::Value& options)> ask_save_file;
};
Prompts& prompts();
// Puts the default prompts back.
void reset_prompts();

void install_project_hooks(app::Hooks& hooks);

// The commands (each takes the main window first).
void new_project(app::QuorvaneApp& app);
void open_dialog(app::QuorvaneApp& app);
void open_recent(app::QuorvaneApp& app, const std::string& path);
bool open_path(app::QuorvaneApp& app, const std::string& path);
bool save(app::QuorvaneApp& app);
bool save_as(app::QuorvaneApp& app);
bool confirm_discard(app::QuorvaneApp& app);
void properties(app::QuorvaneApp& app);
// The title with its unsaved-changes mark, worked out at once.
void update_title(app::QuorvaneApp& app);
// The same mark worked out on a worker (after start_timers; before, at
// once): what the change notices and the periodic check use.  The title
// follows when the answer comes back through the event loop.
void request_title(app::QuorvaneApp& app);
// True while such a check runs.
bool title_check_pending(app::QuorvaneApp& app);
// What the autosave timer does at each tick (after start_timers; before, at
// once): the project is copied here, and a worker builds the document and
// writes this instance's autosave file when it differs from the saved
// state.  A tick while the previous write runs does nothing.
void start_autosave(app::QuorvaneApp& app);
// True while that worker runs.
bool autosave_pending(const app::QuorvaneApp& app);
// Writes this instance's autosave file now, on this thread, after a tick's
// write under way has ended; true when the file holds the current model.
bool autosave_now(app::QuorvaneApp& app);
void start_timers(app::QuorvaneApp& app);
void offer_recovery(app::QuorvaneApp& app);
void request_exit(app::QuorvaneApp& app);

}  // namespace ui_tk::project_actions
