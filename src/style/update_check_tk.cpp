#include "style/update_check_tk.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/project_io.hpp"
#include "app_version.hpp"
#include "core/guarded.hpp"
#include "core/numtext.hpp"
#include "platform/os/launcher.hpp"
#include "platform/tk/bridge.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/project_actions.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"

namespace style::update_check {

namespace tk = platform::tk;
namespace fs = std::filesystem;
namespace msg = ui_tk::messages;
using core::Value;
using updates::ReleaseRecord;
using updates::UpdateDecision;

namespace {

// ---------------------------------------------------------------------------
// What the checks and the update of one main window keep between timer
// calls.  Held by the root window, so it (and every pending timer in it)
// goes with the window.

struct Sessions {
    std::vector<std::shared_ptr<void>> active;
    tk::Timer auto_check;
    void drop(const void* session) {
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [session](const std::shared_ptr<void>& s) { return s.get() == session; }),
                     active.end());
    }
};

std::map<const app::QuorvaneApp*, std::weak_ptr<Sessions>>& registry() {
    static std::map<const app::QuorvaneApp*, std::weak_ptr<Sessions>> r;
    return r;
}

Sessions& sessions(app::QuorvaneApp& app) {
    auto& r = registry();
    if (auto held = r[&app].lock()) return *held;
    auto made = std::make_shared<Sessions>();
    app.tk.keep_while_exists(app.root, made);
    r[&app] = made;
    return *made;
}

double wall_clock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------
// The check

struct CheckBox {
    std::mutex mutex;
    std::optional<updates::CheckResult> result;
};

struct CheckSession {
    std::shared_ptr<CheckBox> box = std::make_shared<CheckBox>();
    CheckOptions options;
    tk::Timer timer;
};

void show(app::QuorvaneApp& app, const CheckOptions& options, const Value& version, const UpdateDecision& decision) {
    if (!options.silent) core::guarded([&] { app.update_status(""); });
    const std::string& kind = decision.kind;
    if (options.silent && (kind == "current" || kind == "error")) return;
    if (options.silent && kind == "available" && options.skipped && version.is_text() &&
        version.as_text() == *options.skipped)
        return;
    if (kind == "available" || kind == "required") {
        const bool yes = msg::askyesno(app.tk, std::string(TITLE), decision.message,
                                       {.parent = app.root, .icon = kind == "required" ? "warning" : "question"});
        if (yes) {
            if (decision.release) {
                start(app, *decision.release, options.update);
            } else if (decision.url && !decision.url->empty()) {
                (void)platform::os::open_address(*decision.url);
            }
        } else if (kind == "available" && options.on_declined && version.is_text()) {
            core::guarded([&] { options.on_declined(version.as_text()); });
        }
        return;
    }
    if (kind == "error") {
        msg::showwarning(app.tk, std::string(TITLE), decision.message, {.parent = app.root});
        return;
    }
    msg::showinfo(app.tk, std::string(TITLE), decision.message, {.parent = app.root});
}

void poll_check(app::QuorvaneApp& app, const std::weak_ptr<CheckSession>& weak) {
    const std::shared_ptr<CheckSession> session = weak.lock();
    if (!session) return;
    std::optional<updates::CheckResult> result;
    {
        std::lock_guard<std::mutex> lock(session->box->mutex);
        result = session->box->result;
    }
    if (!result) {
        session->timer = app.tk.after(POLL_MS, [&app, weak] { poll_check(app, weak); });
        return;
    }
    sessions(app).drop(session.get());
    show(app, session->options, result->version, result->decision);
}

// ---------------------------------------------------------------------------
// The in-app update

std::atomic<bool>& updating() {
    static std::atomic<bool> flag{false};
    return flag;
}

struct DownloadBox {
    std::mutex mutex;
    std::uint64_t done = 0, total = 0;
    std::optional<fs::path> path;
    std::optional<std::string> error;
    std::atomic<bool> cancel{false};
};

struct UpdateSession {
    std::shared_ptr<DownloadBox> box = std::make_shared<DownloadBox>();
    ReleaseRecord release;
    UpdateOptions options;
    ProgressView view;
    tk::Timer timer;
    bool installing = false;
    ~UpdateSession() {
        if (!installing) updating().store(false);
    }
};

std::map<const app::QuorvaneApp*, std::weak_ptr<UpdateSession>>& update_registry() {
    static std::map<const app::QuorvaneApp*, std::weak_ptr<UpdateSession>> r;
    return r;
}

std::string megabytes(std::uint64_t bytes) {
    return core::num::fixed(static_cast<double>(bytes) / 1048576.0, 1);
}

void close_window(app::QuorvaneApp& app, const tk::Widget& window) {
    try {
        if (ui_tk::TechnicalDialog* dlg = app.dialogs().find(window.path())) {
            dlg->close();
        } else if (app.tk.exists(window)) {
            core::guarded([&] { app.tk.call({"grab", "release", window}); });
            app.tk.call({"destroy", window});
        }
    } catch (const std::exception&) {
        // The window is already gone.
    }
}

void poll_update(app::QuorvaneApp& app, const std::weak_ptr<UpdateSession>& weak) {
    const std::shared_ptr<UpdateSession> session = weak.lock();
    if (!session) return;
    DownloadBox& box = *session->box;
    std::optional<fs::path> path;
    std::optional<std::string> error;
    std::uint64_t done = 0, total = 0;
    {
        std::lock_guard<std::mutex> lock(box.mutex);
        path = box.path;
        error = box.error;
        done = box.done;
        total = box.total;
    }
    if (!path && !error) {
        core::guarded([&] {
            if (total != 0) {
                const double pct = std::min(100.0, static_cast<double>(done) * 100.0 / static_cast<double>(total));
                app.tk.call({session->view.bar, "configure", "-value", pct});
                app.tk.call({session->view.note, "configure", "-text",
                             megabytes(done) + " of " + megabytes(total) + " MB"});
            } else {
                app.tk.call({session->view.note, "configure", "-text", megabytes(done) + " MB"});
            }
        });
        session->timer = app.tk.after(DOWNLOAD_POLL_MS, [&app, weak] { poll_update(app, weak); });
        return;
    }
    close_window(app, session->view.window);
    sessions(app).drop(session.get());
    if (error) {
        if (!box.cancel.load()) msg::showwarning(app.tk, "Update", *error, {.parent = app.root});
        return;
    }
    try {
        updates::launch_installer(*path, session->release.sha256, session->options.spawn);
    } catch (const updates::DownloadError& e) {
        msg::showwarning(app.tk, "Update", e.what(), {.parent = app.root});
        return;
    } catch (const std::exception& e) {
        utils::applog::warning("The install helper could not be started: %s", std::string(e.what()));
        msg::showwarning(app.tk, "Update",
                         "The installer could not be started. Download the update from " +
                             std::string(updates::SITE_HOST) + ".",
                         {.parent = app.root});
        return;
    }
    session->installing = true;
    core::guarded([&] { app::project_io::discard_autosave(app); });
    app.tk.call({"destroy", app.root});
}

}  // namespace

// ---------------------------------------------------------------------------

void check_updates(app::QuorvaneApp& app, CheckOptions options) {
    if (!options.silent) app.update_status(CHECKING);
    auto session = std::make_shared<CheckSession>();
    session->options = std::move(options);
    FetchFn fetch = session->options.fetch ? session->options.fetch : FetchFn([] { return updates::latest(); });
    auto work = [box = session->box, fetch = std::move(fetch), choice = session->options.choice] {
        updates::CheckResult r = updates::run_check(fetch, choice);
        std::lock_guard<std::mutex> lock(box->mutex);
        box->result = std::move(r);
    };
    if (session->options.start_thread) {
        session->options.start_thread(std::move(work));
    } else {
        platform::os::https::start_worker("qvn-update-check", std::move(work));
    }
    std::weak_ptr<CheckSession> weak = session;
    session->timer = app.tk.after(POLL_MS, [&app, weak] { poll_check(app, weak); });
    sessions(app).active.push_back(std::move(session));
}

Value load_state() {
    const Value settings = app::project_io::load_settings();
    if (settings.is_map()) {
        if (const Value* s = settings.find(std::string(STATE_KEY)); s != nullptr && s->is_map()) return *s;
    }
    return Value(Value::Map{});
}

void save_state(const Value::Map& fields) {
    Value settings = app::project_io::load_settings();
    if (!settings.is_map()) settings = Value(Value::Map{});
    Value state(Value::Map{});
    if (const Value* s = settings.find(std::string(STATE_KEY)); s != nullptr && s->is_map()) state = *s;
    for (const auto& [k, v] : fields) state[k] = v;
    settings[std::string(STATE_KEY)] = state;
    app::project_io::save_settings(settings);
}

bool schedule_auto_check(app::QuorvaneApp& app, AutoCheckOptions options) {
    try {
        const bool enabled = options.enabled ? *options.enabled
                                             : core::truthy(utils::preferences::get("general", "auto_update_check"));
        const Value state = options.load_state ? options.load_state() : load_state();
        const double current_time = options.now ? *options.now : wall_clock();
        if (!updates::auto_check_due(state, current_time, enabled)) return false;
        std::optional<std::string> skipped;
        if (state.is_map()) {
            if (const Value* s = state.find("skipped"); s != nullptr && s->is_text()) skipped = s->as_text();
        }
        std::function<void(const Value::Map&)> save =
            options.save_state ? options.save_state : std::function<void(const Value::Map&)>(&save_state);
        sessions(app).auto_check = app.tk.after(
            updates::AUTO_CHECK_DELAY_MS, [&app, options = std::move(options), save, skipped, current_time] {
                core::guarded([&] { save(Value::Map{{"last", current_time}}); });
                check_updates(app, CheckOptions{.fetch = options.fetch,
                                                .start_thread = options.start_thread,
                                                .silent = true,
                                                .on_declined = [save](const std::string& v) {
                                                    save(Value::Map{{"skipped", v}});
                                                },
                                                .skipped = skipped,
                                                .choice = options.choice,
                                                .update = options.update});
            });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void start(app::QuorvaneApp& app, const ReleaseRecord& release, UpdateOptions options) {
    // Only a newer release whose record has the checked form is installed.
    const auto offered = updates::parse_version(release.version);
    const auto running = updates::parse_version(app_version::VERSION);
    if (!offered || !running || !(*running < *offered) || !updates::sha256_text(release.sha256) ||
        release.url.rfind(updates::DOWNLOADS_URL, 0) != 0 ||
        !updates::installer_file_name(std::string_view(release.url).substr(updates::DOWNLOADS_URL.size()))) {
        utils::applog::warning("An update to %s was refused: not a newer release or not a checked record.",
                               release.version);
        return;
    }
    if (updating().load()) {
        utils::applog::warning("An update is already in progress; a second one was not started.");
        return;
    }
    if (!ui_tk::project_actions::confirm_discard(app)) return;
    if (updating().exchange(true)) return;
    auto session = std::make_shared<UpdateSession>();
    session->release = release;
    session->options = std::move(options);

    ui_tk::TechnicalDialog& dlg = ui_tk::TechnicalDialog::open(
        app, UPDATE_TITLE, {.subtitle = "Downloading Quorvane " + release.version + "\u2026"});
    const tk::Widget bar = app.tk.unique_child(dlg.body(), "bar");
    app.tk.call({"ttk::progressbar", bar, "-orient", "horizontal", "-length", 380, "-mode", "determinate",
                 "-maximum", 100});
    dlg.block(bar, {4, 6});
    const tk::Widget note = app.tk.unique_child(dlg.body(), "note");
    app.tk.call({"label", note, "-text", "", "-background", ui_tk::SURFACE, "-foreground", ui_tk::MUTED, "-font",
                 tk::Obj::list({ui_tk::FONT, 9}), "-anchor", "w"});
    dlg.block(note, {0, 2});
    const std::shared_ptr<DownloadBox> box = session->box;
    auto cancel = [box] { box->cancel.store(true); };
    dlg.actions(std::nullopt, {}, "Cancel", cancel);
    dlg.set_close_handler(cancel);
    session->view = ProgressView{dlg.window(), bar, note, dlg.cancel_button().value_or(dlg.window())};
    dlg.show();

    auto work = [box, release, options = session->options] {
        try {
            const fs::path dir = options.dest_dir ? options.dest_dir() : updates::update_dir();
            const fs::path path = updates::download(
                release, dir,
                [box](std::uint64_t done, std::uint64_t total) {
                    std::lock_guard<std::mutex> lock(box->mutex);
                    box->done = done;
                    box->total = total;
                },
                [box] { return box->cancel.load(); }, options.get, options.max_bytes);
            std::lock_guard<std::mutex> lock(box->mutex);
            box->path = path;
        } catch (const updates::DownloadError& e) {
            std::lock_guard<std::mutex> lock(box->mutex);
            box->error = e.what();
        } catch (...) {
            std::lock_guard<std::mutex> lock(box->mutex);
            box->error = std::string(WORKER_FAILED);
        }
    };
    platform::os::https::start_worker("qvn-update-download", std::move(work));
    std::weak_ptr<UpdateSession> weak = session;
    session->timer = app.tk.after(DOWNLOAD_POLL_MS, [&app, weak] { poll_update(app, weak); });
    update_registry()[&app] = session;
    sessions(app).active.push_back(std::move(session));
}

std::optional<ProgressView> progress_view(app::QuorvaneApp& app) {
    auto& r = update_registry();
    const auto it = r.find(&app);
    if (it == r.end()) return std::nullopt;
    const auto session = it->second.lock();
    if (!session || !app.tk.exists(session->view.window)) return std::nullopt;
    return session->view;
}

void install_update_hooks(app::Hooks& hooks) {
    hooks.update.schedule_auto_check = [](app::QuorvaneApp& app) { (void)schedule_auto_check(app); };
    hooks.update.check_for_updates = [](app::QuorvaneApp& app) { check_updates(app); };
}

}  // namespace style::update_check
