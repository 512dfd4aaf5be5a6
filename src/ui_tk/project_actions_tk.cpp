#include "ui_tk/project_actions.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/model_change.hpp"
#include "app/project_io.hpp"
#include "core/errors.hpp"
#include "persistence/project_format.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "utils/applog.hpp"
#include "utils/preferences.hpp"

namespace ui_tk::project_actions {

namespace fs = std::filesystem;
namespace tk = platform::tk;
namespace io = app::project_io;
using app::QuorvaneApp;
using core::Value;

namespace {

const char* const kOpenTitle = "Open Project";
const char* const kSaveTitle = "Save Project";
const char* const kDamaged = "This file could not be opened: the project data are damaged.";

Value filetype(const char* label, const char* pattern) { return Value::List{label, pattern}; }

// A file dialog of the toolkit; every value goes as its own word.
std::string file_dialog(QuorvaneApp& app, const char* command, const Value& options) {
    std::vector<tk::Obj> words = {command, "-parent", app.root};
    for (const auto& [key, value] : options.as_map()) {
        words.emplace_back("-" + key);
        if (value.is_list()) {
            std::vector<tk::Obj> rows;
            for (const Value& row : value.as_list()) {
                std::vector<tk::Obj> cells;
                for (const Value& cell : row.as_list()) cells.emplace_back(cell.as_text());
                rows.emplace_back(cells);
            }
            words.emplace_back(rows);
        } else {
            words.emplace_back(value.as_text());
        }
    }
    return app.tk.call(words).str();
}

Prompts default_prompts() {
    Prompts p;
    p.ask_yes_no_cancel = [](QuorvaneApp& app, const std::string& title, const std::string& text) {
        return messages::askyesnocancel(app.tk, title, text, {.parent = app.root});
    };
    p.show = [](QuorvaneApp& app, const std::string& kind, const std::string& title, const std::string& text) {
        if (kind == "warning") messages::showwarning(app.tk, title, text, {.parent = app.root});
        else messages::showerror(app.tk, title, text, {.parent = app.root});
    };
    p.ask_open_file = [](QuorvaneApp& app, const Value& options) {
        return file_dialog(app, "tk_getOpenFile", options);
    };
    p.ask_save_file = [](QuorvaneApp& app, const Value& options) {
        return file_dialog(app, "tk_getSaveFile", options);
    };
    return p;
}

void log_failure(std::string_view message) noexcept {
    try {
        utils::applog::log_exception(message);
    } catch (...) {
        // Logging never disturbs a command.
    }
}

bool root_exists(QuorvaneApp& app) {
    try {
        return app.tk.exists(app.root);
    } catch (const std::exception&) {
        return false;
    }
}

bool is_project_file(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".qvn";
}

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// The main window after New and Open: canvas, panels, workspace, title.
// The panels' status lines spoke of the model that has gone.
void reset_panel_status(QuorvaneApp& app) {
    for (const auto* reset : {&app.installed.reset_load_panel_status, &app.installed.reset_section_panel_status}) {
        try {
            if (*reset) (*reset)();
        } catch (const std::exception&) {
        }
    }
}

void refresh(QuorvaneApp& app) {
    try {
        if (app.hooks.view.redraw) app.hooks.view.redraw(app);
    } catch (const std::exception&) {
    }
    try {
        if (app.installed.refresh_side_panels) app.installed.refresh_side_panels();
    } catch (const std::exception&) {
    }
    try {
        // From the Settings or Help page the drawing comes back with the
        // Geometry ribbon and panel, so the tab strip names what is shown.
        const auto& stage = app.chrome.ribbon_header_active;
        if (stage && (*stage == "Settings" || *stage == "Help") && app.chrome.show_ribbon_tab) {
            app.chrome.show_ribbon_tab("Geometry");
        } else if (app.installed.show_drafting_workspace) {
            app.installed.show_drafting_workspace();
        }
    } catch (const std::exception&) {
    }
    update_title(app);
}

void shown_now(QuorvaneApp& app, bool dirty);

// Writes the project to `path`; false after a reported failure.
bool write_project(QuorvaneApp& app, const std::string& path) {
    Value document;
    try {
        document = io::snapshot(app);
        if (!app.project.project_created || app.project.project_created->empty())
            app.project.project_created = document.get("created_utc").as_text();
        persistence::write(path, document);
    } catch (const fs::filesystem_error& e) {
        const std::string reason = e.code() ? e.code().message() : std::string(e.what());
        prompts().show(app, "error", kSaveTitle, "The project could not be saved: " + reason);
        return false;
    } catch (const std::system_error& e) {
        prompts().show(app, "error", kSaveTitle, "The project could not be saved: " + e.code().message());
        return false;
    } catch (const core::ValueError& e) {
        prompts().show(app, "error", kSaveTitle, std::string("The project could not be saved: ") + e.what());
        return false;
    }
    app.project.project_path = path;
    // The document written is the clean state (its times and version are
    // no part of the mark).
    app.project.project_clean_fp = io::fingerprint_of(std::move(document));
    io::discard_autosave(app);
    io::push_recent(path);
    shown_now(app, false);
    app.update_status("Saved " + file_name(path));
    return true;
}

// The window title's unsaved-changes mark, worked out away from the
// interface thread: the model is copied here (a small part of the cost),
// its fingerprint made on a worker, and the title set when the answer comes
// back through the event loop.  One check runs at a time; a change meanwhile
// starts another when it ends, so the mark always ends on the latest model.
struct TitleCheck {
    std::thread worker;
    bool running = false;
    bool again = false;
    // Counts the titles set at once: an answer about a model copied before
    // the last of them is no longer news.
    std::uint64_t shown = 0;
    ~TitleCheck() {
        if (worker.joinable()) worker.join();
    }
};

// The autosave under way: the document is built, compared and written on
// a worker from a copy of the project; a tick while one runs is skipped.
struct AutosaveRun {
    std::thread worker;
    std::shared_ptr<std::atomic<bool>> done;
    bool running() const { return done && !done->load(); }
    ~AutosaveRun() {
        if (worker.joinable()) worker.join();
    }
};

// The timers' shared state, kept while the root window exists.
struct Timers {
    tk::Timer title, autosave, recovery;
    int period = TITLE_FIRST_MS;
    TitleCheck check;
    AutosaveRun save;
};

std::map<const QuorvaneApp*, std::weak_ptr<Timers>>& timer_registry() {
    static std::map<const QuorvaneApp*, std::weak_ptr<Timers>> r;
    return r;
}

void show_title(QuorvaneApp& app, bool dirty) {
    try {
        app.tk.call({"wm", "title", app.root, io::window_title(app.project, dirty)});
    } catch (const std::exception&) {
        // The window keeps its previous title.
    }
}

// A title worked out at once: a check under way when it was asked for
// answers about an older model.
void shown_now(QuorvaneApp& app, bool dirty) {
    const auto found = timer_registry().find(&app);
    if (found != timer_registry().end())
        if (const auto timers = found->second.lock()) ++timers->check.shown;
    show_title(app, dirty);
}

void check_title(QuorvaneApp& app, const std::weak_ptr<Timers>& weak) {
    auto timers = weak.lock();
    if (!timers || !root_exists(app)) return;
    TitleCheck& check = timers->check;
    if (check.running) {
        check.again = true;
        return;
    }
    auto copy = std::make_shared<const io::ProjectCopy>();
    try {
        copy = std::make_shared<const io::ProjectCopy>(io::copy_project(app));
    } catch (const std::exception&) {
        return;  // the title keeps its mark until the next check
    }
    if (check.worker.joinable()) check.worker.join();  // it has posted its answer: ended or ending
    check.running = true;
    check.again = false;
    const tk::Poster poster = app.tk.poster();
    QuorvaneApp* window = &app;
    const std::uint64_t stamp = check.shown;
    try {
        check.worker = utils::applog::spawn("title check", [copy, poster, window, weak, stamp] {
            std::optional<std::string> fp;
            try {
                fp = io::fingerprint_of(*copy);
            } catch (const std::exception&) {
                // No answer: the title keeps its mark.
            }
            poster.post([fp, window, weak, stamp] {
                auto t = weak.lock();
                if (!t) return;
                t->check.running = false;
                if (!root_exists(*window)) return;
                if (fp && !t->check.again && t->check.shown == stamp)
                    show_title(*window, io::differs(*fp, window->project.project_clean_fp));
                if (t->check.again) check_title(*window, weak);
            });
        });
    } catch (const std::exception&) {
        check.running = false;
        update_title(app);
    }
}

void schedule_title(QuorvaneApp& app, const std::weak_ptr<Timers>& weak, int ms);
void schedule_autosave(QuorvaneApp& app, const std::weak_ptr<Timers>& weak, int ms);

void schedule_title(QuorvaneApp& app, const std::weak_ptr<Timers>& weak, int ms) {
    auto timers = weak.lock();
    if (!timers || !root_exists(app)) return;
    QuorvaneApp* window = &app;
    timers->title = app.tk.after(ms, [window, weak] {
        if (!root_exists(*window)) return;
        check_title(*window, weak);
        if (auto t = weak.lock()) schedule_title(*window, weak, t->period);
    });
}

void schedule_autosave(QuorvaneApp& app, const std::weak_ptr<Timers>& weak, int ms) {
    auto timers = weak.lock();
    if (!timers || !root_exists(app)) return;
    QuorvaneApp* window = &app;
    timers->autosave = app.tk.after(ms, [window, weak] {
        if (!root_exists(*window)) return;
        start_autosave(*window);
        schedule_autosave(*window, weak, AUTOSAVE_MS);
    });
}

std::shared_ptr<Timers> timers_of(const QuorvaneApp& app) {
    const auto found = timer_registry().find(&app);
    return found == timer_registry().end() ? nullptr : found->second.lock();
}

}  // namespace

Prompts& prompts() {
    static Prompts p = default_prompts();
    return p;
}

void reset_prompts() { prompts() = default_prompts(); }

// --- autosave ---------------------------------------------------------------------

void start_autosave(QuorvaneApp& app) {
    const auto timers = timers_of(app);
    if (!timers) {
        try {
            (void)io::autosave(app);
        } catch (const std::exception&) {
        }
        return;
    }
    AutosaveRun& run = timers->save;
    if (run.running()) return;  // the next tick writes what changed meanwhile
    auto job = std::make_shared<const io::AutosaveJob>();
    try {
        job = std::make_shared<const io::AutosaveJob>(io::prepare_autosave(app));
    } catch (const std::exception&) {
        return;  // tried again at the next tick
    }
    if (run.worker.joinable()) run.worker.join();  // ended
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        run.worker = utils::applog::spawn("autosave", [job, done] {
            try {
                (void)io::run_autosave(*job);
            } catch (const std::exception&) {
                // Tried again at the next tick.
            }
            done->store(true);
        });
        run.done = done;
    } catch (const std::exception&) {
        run.done.reset();
    }
}

bool autosave_now(QuorvaneApp& app) {
    // A tick's write still under way holds an older model: it ends first,
    // so that it cannot land after this one.
    if (const auto timers = timers_of(app); timers && timers->save.worker.joinable()) timers->save.worker.join();
    try {
        return io::autosave(app).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

bool autosave_pending(const QuorvaneApp& app) {
    const auto timers = timers_of(app);
    return timers && timers->save.running();
}

// --- title ------------------------------------------------------------------------

void update_title(QuorvaneApp& app) {
    bool dirty = true;
    try {
        dirty = io::is_dirty(app);
    } catch (const std::exception&) {
        return;  // the window keeps its previous title
    }
    shown_now(app, dirty);
}

void request_title(QuorvaneApp& app) {
    const auto found = timer_registry().find(&app);
    if (found == timer_registry().end() || found->second.expired()) {
        update_title(app);
        return;
    }
    check_title(app, found->second);
}

bool title_check_pending(QuorvaneApp& app) {
    const auto found = timer_registry().find(&app);
    if (found == timer_registry().end()) return false;
    const auto timers = found->second.lock();
    return timers && timers->check.running;
}

// --- commands ---------------------------------------------------------------------

bool confirm_discard(QuorvaneApp& app) {
    if (!io::is_dirty(app)) return true;
    const std::string question = "Save changes to " + io::display_name(app.project) + "?";
    const std::optional<bool> answer = prompts().ask_yes_no_cancel(app, "Unsaved changes", question);
    if (!answer) return false;
    if (!*answer) return true;
    return save(app);
}

namespace {

template <class F>
void quietly(F&& f) noexcept {
    try {
        f();
    } catch (const std::exception&) {
        // A panel not built, or being torn down, keeps what it shows.
    }
}

// A tool armed for the model that was shown (a load to place, a node or a
// member to draw) ends with it: the canvas takes no tool and names none,
// as in a fresh window.
void leave_tool(QuorvaneApp& app) {
    app.tools.active_tool.reset();
    quietly([&] { app.highlight_tool(std::nullopt); });
    quietly([&] {
        if (app.hooks.view.show_mode_label) app.hooks.view.show_mode_label(app, "");
        else app.view.mode_label_text.clear();
    });
}

// What the window shows of a project besides its model, after New and
// Open alike: what a project does not carry as a fresh window has it
// (every load category shown, no picks in the panels), the load display's
// switches showing the load sets the project holds (the combination view,
// the live-load case drawn and whether the analysis takes it), and panels
// that show the project.
void show_project_view(QuorvaneApp& app) {
    auto& loads = app.loads;
    loads.load_category_visibility.clear();
    loads.generated_pattern_show_live_only = false;
    loads.selected_load_id.reset();
    loads.selected_load_definition_id.reset();
    app.installed.selected_section_id.reset();
    app.installed.selected_material_id.reset();
    auto& in = app.installed;
    const bool case_drawn = loads.live_pattern_active();
    quietly([&] {
        if (in.load_combinations_only_var) in.load_combinations_only_var->set(loads.show_load_combinations_only ? "1" : "0");
    });
    quietly([&] {
        if (in.live_pattern_view_var) in.live_pattern_view_var->set(case_drawn ? "generated" : "original");
    });
    quietly([&] {
        if (in.generated_live_pattern_analysis_var)
            in.generated_live_pattern_analysis_var->set(loads.generated_live_patterns_in_analysis ? "1" : "0");
    });
    quietly([&] {
        if (in.set_live_pattern_sidebar_visible) in.set_live_pattern_sidebar_visible(false);
    });
    // The bar offers the way back to the original live loads while a case
    // is drawn; a workspace in front keeps the choice for its return.
    app.workspace.live_menu_visible = case_drawn;
    quietly([&] {
        if (in.set_live_pattern_menu_visible) in.set_live_pattern_menu_visible(case_drawn);
    });
    for (const auto* refresh_panel : {&in.refresh_load_display_filters, &in.refresh_load_combinations_table,
                                      &in.refresh_section_details_table, &in.refresh_material_details_table}) {
        quietly([&] {
            if (*refresh_panel) (*refresh_panel)();
        });
    }
}

// New also starts from the view and display units of a fresh window (an
// opened project is fitted and brings its own units).
void start_fresh_view(QuorvaneApp& app) {
    const draw::ViewState fresh;
    app.view.zoom = fresh.zoom;
    app.view.origin = fresh.origin;
    quietly([&] {
        const std::string wanted = utils::preferences::load().get("general").get("units").as_text();
        io::set_display_units(app, wanted == "EN" ? "US" : "SI");
    });
    show_project_view(app);
}

}  // namespace

void new_project(QuorvaneApp& app) {
    if (!confirm_discard(app)) return;
    io::reset(app);
    leave_tool(app);
    start_fresh_view(app);
    io::mark_clean(app);
    reset_panel_status(app);
    refresh(app);
    app.update_status("New project");
}

void open_dialog(QuorvaneApp& app) {
    if (!confirm_discard(app)) return;
    Value::Map options;
    options["title"] = "Open Quorvane project";
    options["filetypes"] = Value::List{filetype("Quorvane project", "*.qvn"),
                                       filetype("Legacy project (JSON)", "*.json")};
    const std::string path = prompts().ask_open_file(app, Value(std::move(options)));
    if (!path.empty()) (void)open_path(app, path);
}

void open_recent(QuorvaneApp& app, const std::string& path) {
    if (confirm_discard(app)) (void)open_path(app, path);
}

namespace {

// Open of a named file; `remember` puts it in the recent list.  The read
// document in `read` when it opened.
bool open_file(QuorvaneApp& app, const std::string& path, bool remember, Value* read = nullptr) {
    Value document;
    try {
        document = persistence::read(path);
    } catch (const core::ProjectError& e) {
        prompts().show(app, "error", kOpenTitle, std::string("This file could not be opened: ") + e.what());
        return false;
    } catch (const std::exception&) {
        log_failure("Project read failed");
        prompts().show(app, "error", kOpenTitle, kDamaged);
        return false;
    }
    const Value backup = io::snapshot(app);
    try {
        io::apply(app, document);
    } catch (const std::exception&) {
        log_failure("Project apply failed");
        io::apply(app, persistence::validate(backup));
        refresh(app);
        prompts().show(app, "error", kOpenTitle, kDamaged);
        return false;
    }
    if (is_project_file(path)) app.project.project_path = path;
    else app.project.project_path.reset();
    leave_tool(app);
    show_project_view(app);
    io::mark_clean(app);
    if (remember) io::push_recent(path);
    reset_panel_status(app);
    refresh(app);
    // The whole drawing in view, wherever it was drawn.
    try {
        if (app.hooks.view.fit_view) app.hooks.view.fit_view(app);
    } catch (const std::exception&) {
    }
    app.update_status("Opened " + file_name(path));
    const std::string note = io::skipped_summary(app);
    if (!note.empty()) prompts().show(app, "warning", kOpenTitle, note);
    if (read) *read = std::move(document);
    return true;
}

}  // namespace

bool open_path(QuorvaneApp& app, const std::string& path) { return open_file(app, path, true); }

bool save(QuorvaneApp& app) {
    if (app.project.project_path && !app.project.project_path->empty())
        return write_project(app, *app.project.project_path);
    return save_as(app);
}

bool save_as(QuorvaneApp& app) {
    Value::Map options;
    options["title"] = "Save Quorvane project";
    options["defaultextension"] = ".qvn";
    options["initialfile"] = io::proposed_file_name(app.project);
    options["filetypes"] = Value::List{filetype("Quorvane project", "*.qvn")};
    const std::string answer = prompts().ask_save_file(app, Value(std::move(options)));
    if (answer.empty()) return false;
    return write_project(app, answer);
}

// --- properties -------------------------------------------------------------------

void properties(QuorvaneApp& app) {
    DialogOptions options;
    options.subtitle = "Document identification used in reports and solutions";
    TechnicalDialog& dialog = TechnicalDialog::open(app, "Project Properties", options);
    auto title = std::make_shared<tk::Var>(app.tk.var(app.project.project_title_or_default()));
    const tk::Widget entry = dialog.field("Project title", *title, {.width = 34});
    std::weak_ptr<TechnicalDialog> weak = dialog.weak_from_this();
    QuorvaneApp* window = &app;
    dialog.actions("Save", [window, weak, title] {
        std::string text = title->get();
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (!text.empty() && blank(text.back())) text.pop_back();
        std::size_t start = 0;
        while (start < text.size() && blank(text[start])) ++start;
        window->project.project_title = text.substr(start);
        update_title(*window);
        if (auto d = weak.lock()) d->close();
    });
    dialog.show(entry);
}

// --- timers, recovery, exit ---------------------------------------------------------

void start_timers(QuorvaneApp& app) {
    io::mark_clean(app);
    auto timers = std::make_shared<Timers>();
    QuorvaneApp* window = &app;
    timers->period = TITLE_FALLBACK_MS;
    app.tk.keep_while_exists(app.root, timers);
    std::weak_ptr<Timers> weak = timers;
    timer_registry()[&app] = weak;
    app::add_model_change_listener(app, std::function<void()>([window, weak] { check_title(*window, weak); }));
    schedule_title(app, weak, TITLE_FIRST_MS);
    schedule_autosave(app, weak, AUTOSAVE_MS);
    timers->recovery = app.tk.after(RECOVERY_DELAY_MS, [window] {
        if (root_exists(*window)) offer_recovery(*window);
    });
}

void offer_recovery(QuorvaneApp& app) {
    std::vector<fs::path> items;
    try {
        items = io::pending_recoveries(app.project.autosave_id);
    } catch (const std::exception&) {
        return;
    }
    if (items.empty()) return;
    const std::optional<bool> answer = prompts().ask_yes_no_cancel(app, RECOVERY_TITLE, RECOVERY_MESSAGE);
    if (!answer) return;
    std::vector<fs::path> remove;
    if (*answer) {
        // The autosave file is no project of the user's: it stays out of the
        // recent list, and the status says what came back instead of its name.
        Value document;
        if (open_file(app, items.front().string(), false, &document)) {
            app.project.project_path.reset();
            app.project.project_clean_fp.reset();
            // The old file goes only once this instance's own autosave holds
            // the recovered work: until then it is the only copy on disk.
            if (autosave_now(app)) remove.push_back(items.front());
            const Value* source = document.is_map() ? document.find("autosave_source") : nullptr;
            const std::string from = source && source->is_text() && !source->as_text().empty()
                                         ? "the unsaved work of " + file_name(source->as_text())
                                         : "the unsaved work of the previous session";
            app.update_status("Recovered " + from + "; save it to keep it");
        }
    } else {
        remove = items;
    }
    for (const fs::path& file : remove) {
        try {
            io::remove_autosave_file(file);
        } catch (const std::exception&) {
            // Stays for the next start; the others still go.
        }
    }
}

void request_exit(QuorvaneApp& app) {
    if (!confirm_discard(app)) return;
    io::discard_autosave(app);
    try {
        app.tk.call({"destroy", app.root});
    } catch (const std::exception&) {
    }
}

void install_project_hooks(app::Hooks& hooks) {
    hooks.project.new_project = new_project;
    hooks.project.open_dialog = open_dialog;
    hooks.project.open_recent = open_recent;
    hooks.project.save = save;
    hooks.project.save_as = save_as;
    hooks.project.properties = properties;
    hooks.project.request_exit = request_exit;
    hooks.project.start_timers = start_timers;
    hooks.project.open_path = open_path;
}

}  // namespace ui_tk::project_actions
