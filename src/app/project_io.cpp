#include "app/project_io.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "app/commands.hpp"
#include "core/json.hpp"
#include "persistence/project_format.hpp"
#include "platform/os/os.hpp"
#include "utils/applog.hpp"
#include "utils/paths.hpp"

namespace app::project_io {

namespace fs = std::filesystem;
using core::Value;

const std::chrono::system_clock::time_point PROCESS_START = std::chrono::system_clock::now();

// --- fingerprints ----------------------------------------------------------------

std::string canonical_text(const Value& value) {
    core::json::WriteOptions options;
    options.sort_keys = true;
    options.ensure_ascii = true;
    options.allow_nan = true;
    return core::json::dump(value, options);
}

std::string fingerprint_of(Value snapshot) {
    if (snapshot.is_map()) {
        for (const char* key : {"modified_utc", "created_utc", "app_version"}) snapshot.as_map().erase(key);
    }
    return commands::detail::sha1_hex(canonical_text(snapshot));
}

// --- settings ----------------------------------------------------------------------

namespace {

enum class SettingsRead { Ok, Missing, Unreadable };

void recent_changed();

SettingsRead read_settings(Value& out) {
    out = Value::Map{};
    fs::path path;
    try {
        path = settings_path();
    } catch (const std::exception&) {
        return SettingsRead::Unreadable;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)) && !ec) return SettingsRead::Missing;
    try {
        const std::string bytes = platform::os::read_file(path);
        if (!core::json::is_utf8(bytes)) return SettingsRead::Unreadable;
        Value parsed = core::json::parse(bytes);
        if (!parsed.is_map()) return SettingsRead::Unreadable;
        out = std::move(parsed);
        return SettingsRead::Ok;
    } catch (const fs::filesystem_error& e) {
        if (e.code() == std::errc::no_such_file_or_directory) return SettingsRead::Missing;
        return SettingsRead::Unreadable;
    } catch (const std::exception&) {
        return SettingsRead::Unreadable;
    }
}

// Read, change the list, write, unless the file is there but unreadable.
template <typename Change>
void change_recent(Change change) {
    Value data;
    if (read_settings(data) == SettingsRead::Unreadable) {
        utils::applog::log_message(utils::applog::Level::Warning,
                                   "The settings file could not be read; the recent files were not saved.",
                                   {});
        return;
    }
    Value::List list;
    if (const Value* stored = data.find("recent_files"); stored && stored->is_list()) list = stored->as_list();
    change(list);
    data["recent_files"] = std::move(list);
    save_settings(data);
    recent_changed();
}

}  // namespace

fs::path settings_path() { return utils::paths::roaming_dir() / "settings.json"; }

Value load_settings() {
    Value data;
    read_settings(data);
    return data;
}

void save_settings(const Value& data) {
    try {
        persistence::write(settings_path(), data, false);
    } catch (const fs::filesystem_error&) {
        // The file stays as it was.
    }
}

std::vector<std::string> recent_files() {
    std::vector<std::string> out;
    const Value data = load_settings();
    const Value* stored = data.find("recent_files");
    if (stored == nullptr || !stored->is_list()) return out;
    for (const Value& entry : stored->as_list()) {
        if (!entry.is_text()) continue;
        std::error_code ec;
        if (fs::exists(fs::path(entry.as_text()), ec)) out.push_back(entry.as_text());
    }
    return out;
}

namespace {

std::vector<std::weak_ptr<std::function<void()>>>& recent_listeners() {
    static std::vector<std::weak_ptr<std::function<void()>>> listeners;
    return listeners;
}

void recent_changed() {
    auto& listeners = recent_listeners();
    std::erase_if(listeners, [](const auto& weak) { return weak.expired(); });
    // Copies: a listener may add or drop listeners.
    std::vector<std::shared_ptr<std::function<void()>>> live;
    for (const auto& weak : listeners)
        if (auto listener = weak.lock()) live.push_back(std::move(listener));
    for (const auto& listener : live) {
        try {
            (*listener)();
        } catch (const std::exception&) {
            // A list on screen keeps what it shows.
        }
    }
}

}  // namespace

std::shared_ptr<void> on_recent_change(std::function<void()> listener) {
    auto held = std::make_shared<std::function<void()>>(std::move(listener));
    recent_listeners().push_back(held);
    return held;
}

void push_recent(const std::string& path) {
    change_recent([&](Value::List& list) {
        std::erase_if(list, [&](const Value& v) { return v.is_text() && v.as_text() == path; });
        list.insert(list.begin(), Value(path));
        if (list.size() > RECENT_LIMIT) list.resize(RECENT_LIMIT);
    });
}

void clear_recent() {
    change_recent([](Value::List& list) { list.clear(); });
}

// --- autosave ------------------------------------------------------------------------

namespace {

std::int64_t mtime_ns(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::int64_t ns_since_epoch(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

[[noreturn]] void fail(const char* what, const fs::path& p, int err) {
    throw fs::filesystem_error(what, p, std::error_code(err, std::system_category()));
}

}  // namespace

fs::path autosave_dir() {
    fs::path dir = utils::paths::local_dir() / "autosave";
    fs::create_directories(dir);
    return dir;
}

std::string new_autosave_id() {
    std::random_device device;
    unsigned char bytes[16];
    for (int k = 0; k < 16; k += 4) {
        const std::uint32_t r = device();
        for (int b = 0; b < 4; ++b) bytes[k + b] = static_cast<unsigned char>(r >> (8 * b));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 0x0F]);
    }
    return out;
}

namespace {

// The lock beside an autosave file: held by the instance that writes the
// file for as long as it runs, so another instance never offers a running
// one's work for recovery.  The system drops it when the process dies.
fs::path lock_path_of(const fs::path& autosave) {
    fs::path lock = autosave;
    lock.replace_extension(".lock");
    return lock;
}

// Guards the locks below and the discard count: an autosave written on a
// worker and a discard on the interface thread take it in turn, so that a
// discarded autosave is never written again afterwards.
std::mutex& autosave_mutex() {
    static std::mutex m;
    return m;
}

// Discards so far; an autosave prepared before the latest is not written.
std::uint64_t& discards() {
    static std::uint64_t n = 0;
    return n;
}

// This process's autosave locks by identifier.  Under autosave_mutex().
std::map<std::string, platform::os::FileLock>& held_locks() {
    static std::map<std::string, platform::os::FileLock> locks;
    return locks;
}

void hold_autosave_lock(const std::string& id) {
    auto& locks = held_locks();
    if (locks.contains(id)) return;
    try {
        if (auto lock = platform::os::FileLock::try_acquire(autosave_dir() / (id + ".lock"))) {
            locks.emplace(id, std::move(*lock));
        }
    } catch (const std::exception&) {
        // Without a lock the file is still written: losing work is worse
        // than a second instance offering it.
    }
}

// Deletes the lock file of an autosave that nobody runs any more.
void remove_free_lock(const fs::path& autosave) {
    const fs::path lock = lock_path_of(autosave);
    try {
        if (auto free = platform::os::FileLock::try_acquire(lock)) ::unlink(lock.c_str());
    } catch (const std::exception&) {
    }
}

}  // namespace

bool autosave_owned_by_running_instance(const fs::path& autosave) {
    return platform::os::file_lock_held(lock_path_of(autosave));
}

fs::path write_autosave(persistence::ProjectState& state, Value snapshot) {
    const AutosaveTarget target = prepare_autosave(state);
    (void)write_prepared_autosave(target, std::move(snapshot));
    return target.path;
}

AutosaveTarget prepare_autosave(persistence::ProjectState& state) {
    if (!state.autosave_id || state.autosave_id->empty()) state.autosave_id = new_autosave_id();
    AutosaveTarget target;
    target.id = *state.autosave_id;
    target.path = autosave_dir() / (target.id + ".qvn");
    target.source = state.project_path.value_or("");
    const std::lock_guard<std::mutex> guard(autosave_mutex());
    target.discards = discards();
    return target;
}

bool write_prepared_autosave(const AutosaveTarget& target, Value snapshot) {
    snapshot["autosave_source"] = target.source;
    const std::lock_guard<std::mutex> guard(autosave_mutex());
    if (target.discards != discards()) return false;
    // Held before the file exists: no moment shows it without an owner.
    hold_autosave_lock(target.id);
    persistence::write(target.path, snapshot, false);
    return true;
}

void remove_autosave_file(const fs::path& file) {
    const fs::path dir = autosave_dir();
    if (file.parent_path() != dir) return;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        fail("cannot examine autosave file", file, errno);
    }
    if (!S_ISREG(st.st_mode)) return;  // never a link, a folder or a device
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) fail("cannot delete autosave file", file, errno);
    remove_free_lock(file);
}

std::vector<fs::path> pending_recoveries(const std::optional<std::string>& own_id,
                                         std::chrono::system_clock::time_point process_start) {
    const fs::path dir = autosave_dir();
    struct Entry {
        fs::path path;
        std::int64_t mtime;
    };
    std::vector<Entry> entries;
    for (const auto& item : fs::directory_iterator(dir)) {
        const fs::path& p = item.path();
        if (p.extension() != ".qvn") continue;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) fail("cannot examine autosave file", p, errno);
        if (!S_ISREG(st.st_mode)) continue;  // links and folders are not autosaves
        entries.push_back({p, mtime_ns(st)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.mtime > b.mtime; });
    const std::int64_t start = ns_since_epoch(process_start);
    std::vector<fs::path> out;
    for (const Entry& e : entries) {
        if (own_id && !own_id->empty() && e.path.stem() == *own_id) continue;
        // The lock beside the file tells whether its writer still runs: a
        // held lock is a running instance's work, a free one was left by an
        // instance that has ended, however recently and whatever the file's
        // time says (a clock that differs from the file system's included).
        // Only a file without a lock to test (written by a program without
        // locks, or whose lock could not be made) is judged by its time: one
        // written after this process started may be a running instance's.
        const platform::os::LockState owner = platform::os::file_lock_state(lock_path_of(e.path));
        if (owner == platform::os::LockState::HELD) continue;
        if (owner == platform::os::LockState::UNKNOWN && e.mtime >= start) continue;
        Value doc;
        try {
            const std::string bytes = platform::os::read_file(e.path);
            if (!core::json::is_utf8(bytes)) continue;
            doc = core::json::parse(bytes);
        } catch (const std::exception&) {
            continue;
        }
        if (!doc.is_map()) continue;  // not an autosave this program wrote
        const Value* source = doc.find("autosave_source");
        if (source != nullptr && source->is_text() && !source->as_text().empty()) {
            struct stat src {};
            if (::stat(source->as_text().c_str(), &src) == 0) {
                struct stat own {};
                if (::lstat(e.path.c_str(), &own) != 0) fail("cannot examine autosave file", e.path, errno);
                if (mtime_ns(src) >= mtime_ns(own)) {
                    remove_autosave_file(e.path);
                    continue;
                }
            } else if (errno != ENOENT && errno != ENOTDIR) {
                fail("cannot examine project file", source->as_text(), errno);
            }
        }
        out.push_back(e.path);
    }
    return out;
}

void discard_autosave(const persistence::ProjectState& state) {
    const std::lock_guard<std::mutex> guard(autosave_mutex());
    ++discards();
    if (!state.autosave_id || state.autosave_id->empty()) return;
    // The file goes before the lock is let go, so that no other instance
    // ever finds it without its owner; then the lock file goes while it is
    // still held, and nothing is left to own.
    const fs::path file = autosave_dir() / (*state.autosave_id + ".qvn");
    remove_autosave_file(file);
    auto& locks = held_locks();
    if (const auto held = locks.find(*state.autosave_id); held != locks.end()) {
        ::unlink(lock_path_of(file).c_str());
        locks.erase(held);
    }
}

// --- title -------------------------------------------------------------------------------

std::string display_name(const persistence::ProjectState& state) {
    if (state.project_title && !state.project_title->empty()) return *state.project_title;
    if (state.project_path && !state.project_path->empty()) return fs::path(*state.project_path).stem().string();
    return "Untitled";
}

std::string window_title(const persistence::ProjectState& state, bool dirty) {
    return std::string(dirty ? "\xE2\x80\xA2 " : "") + BASE_TITLE + " \xE2\x80\x94 " + display_name(state);
}

std::string proposed_file_name(const persistence::ProjectState& state) {
    std::string name = display_name(state);
    if (name == "Untitled") name = "project";
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(c == '/' || c == '\\' || u < 0x20 || u == 0x7F ? '_' : c);
    }
    return out + ".qvn";
}

}  // namespace app::project_io
