// The update check on the main window: the manual check ("Check for
// updates" on the Settings page), the quiet check a few seconds after
// start (at most once a day, remembered in settings.json under
// "update_check"), and the in-app update with its progress window.
//
//     style::update_check::install_update_hooks(hooks);   // fills hooks.update
//
// Threads: the request and the download run on workers that touch no
// widget; each hands its result over in one shared record guarded by a
// lock, which the UI thread polls with timers (100 ms for the check, 150 ms
// for the download).  The timers belong to the main window's root window
// and die with it.  Only one in-app update runs at a time, and a file is
// started only after `download` has checked it and `launch_installer` has
// checked it again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/hooks.hpp"
#include "core/value.hpp"
#include "style/updater.hpp"

namespace style::update_check {

inline constexpr std::string_view TITLE = "Check for Updates";
inline constexpr std::string_view CHECKING = "Checking for updates\u2026";
inline constexpr int POLL_MS = 100;
inline constexpr int DOWNLOAD_POLL_MS = 150;
inline constexpr std::string_view STATE_KEY = "update_check";
inline constexpr std::string_view UPDATE_TITLE = "Updating Quorvane";
// Any failure of the download worker other than the download's own.
inline constexpr std::string_view WORKER_FAILED = "The update could not be downloaded.";

using FetchFn = std::function<core::Value()>;
// Runs the worker: on a thread of its own, or (tests) at once.
using StartThreadFn = std::function<void(std::function<void()> work)>;

// The in-app update's replaceable parts.
struct UpdateOptions {
    updates::StreamGet get;                          // empty: the HTTPS client
    std::function<std::filesystem::path()> dest_dir;  // empty: updates::update_dir()
    updates::SpawnFn spawn;                          // empty: the system's (Windows only)
    std::uint64_t max_bytes = updates::MAX_BYTES;
};

struct CheckOptions {
    FetchFn fetch;               // empty: updates::latest()
    StartThreadFn start_thread;  // empty: a worker "qvn-update-check"
    bool silent = false;
    std::function<void(const std::string& version)> on_declined;
    std::optional<std::string> skipped;
    updates::ReleaseChoice choice;
    UpdateOptions update;
};

// One update check; returns at once, the user hears of the result later.
void check_updates(app::QuorvaneApp& app, CheckOptions options = {});

// The "update_check" record of settings.json ({} when missing or not a record).
core::Value load_state();
// Sets `fields` in that record, keeping its other fields and the rest of the file.
void save_state(const core::Value::Map& fields);

struct AutoCheckOptions {
    FetchFn fetch;
    StartThreadFn start_thread;
    std::optional<double> now;                                    // seconds since the epoch; empty: the clock
    std::function<core::Value()> load_state;                     // empty: load_state()
    std::function<void(const core::Value::Map& fields)> save_state;  // empty: save_state()
    std::optional<bool> enabled;                                  // empty: the preference
    updates::ReleaseChoice choice;
    UpdateOptions update;
};
// Schedules the quiet check AUTO_CHECK_DELAY_MS later when it is due;
// whether it did.  Never throws.
bool schedule_auto_check(app::QuorvaneApp& app, AutoCheckOptions options = {});

// The in-app update of a verified `release`: save question, progress
// window, download, install helper, then the program closes.
void start(app::QuorvaneApp& app, const updates::ReleaseRecord& release, UpdateOptions options = {});

// The progress window while an update downloads (for tests).
struct ProgressView {
    platform::tk::Widget window, bar, note, cancel;
};
std::optional<ProgressView> progress_view(app::QuorvaneApp& app);

void install_update_hooks(app::Hooks& hooks);

}  // namespace style::update_check
