// The application log and the last-resort error reporting.
//
// One named logger ("quorvane") writes a size-rotating UTF-8 file
// "quorvane.log" in a per-user folder.  Any thread may call any function here
// at any time; the log configures itself on first use.  The writing calls
// (log_exception, warning, debug) never throw.
//
// Folder order: $QUORVANE_LOG_DIR (used unchanged), %LOCALAPPDATA%/Quorvane/
// logs, on Linux the per-user state folder (~/.local/state/Quorvane/logs),
// and last a private per-user folder under the temporary folder.  A folder is
// passed over when it cannot be created, when this user cannot write in it, or
// when something other than this user's own singly linked regular file stands
// at the log's name (a FIFO, a device, another user's file, a hard link).
// When no folder is usable the records are discarded and log_path() is empty.
//
// C++ has no tracebacks: an exception is written as its chain of causes and
// a last line "TypeName: message".
//
// The error hooks (report_*) write the failure to the log and ask the
// installed ErrorBoxHost, if any, to show the toolkit's error box later from
// the user-interface thread.  The Tk host lives in utils/applog_tk.hpp.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace utils::applog {

inline constexpr std::string_view LOGGER_NAME = "quorvane";
inline constexpr std::string_view LOG_FILE_NAME = "quorvane.log";
// Rollover when the file's size plus the next line reaches this many bytes.
inline constexpr std::uint64_t MAX_BYTES = 524288;
// Number of kept backups: quorvane.log.1 (newest) .. quorvane.log.3.
inline constexpr int BACKUP_COUNT = 3;

enum class Level : int { Debug = 10, Info = 20, Warning = 30, Error = 40 };

// "DEBUG", "INFO", "WARNING", "ERROR".
std::string_view level_name(Level level) noexcept;

// ---------------------------------------------------------------------------
// Thread names (they stand in every record line).

// Names the calling thread for its log records.
void set_thread_name(std::string name);
// The calling thread's name: "MainThread" for the main thread, the name
// given by set_thread_name, else "Thread-N".
std::string thread_name();
// True on the process's main thread (the user-interface thread).
bool is_main_thread() noexcept;

// ---------------------------------------------------------------------------
// Exceptions as text.

// The type name of the exception alone, without namespaces ("ValueError",
// "runtime_error", "int").  Empty pointer gives "".
std::string exception_type_name(const std::exception_ptr& exc);
// The exception's own text (what()), "" for exceptions that are not
// std::exception.
std::string exception_message(const std::exception_ptr& exc);
// The traceback text of an exception: causes (std::nested_exception) first,
// then the exception's line "TypeName: message" ("TypeName" alone when the
// message is empty); every line ends with "\n".
std::string format_exception(const std::exception_ptr& exc);

// ---------------------------------------------------------------------------
// Deferred %-style arguments.

// One argument of a %-style message, copied when the call is made and put
// into the text only when the record is written.
class LogArg {
public:
    using Storage = std::variant<std::string, std::int64_t, std::uint64_t, double, bool>;

    LogArg(const char* text) : value_(std::string(text ? text : "(null)")) {}
    LogArg(std::string text) : value_(std::move(text)) {}
    LogArg(std::string_view text) : value_(std::string(text)) {}
    LogArg(const std::filesystem::path& path) : value_(path.string()) {}
    LogArg(bool flag) : value_(flag) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            std::is_signed_v<T>, int> = 0>
    LogArg(T v) : value_(static_cast<std::int64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            std::is_unsigned_v<T>, int> = 0>
    LogArg(T v) : value_(static_cast<std::uint64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    LogArg(T v) : value_(static_cast<double>(v)) {}

    const Storage& value() const noexcept { return value_; }

private:
    Storage value_;
};

// Puts `args` into the %-style `message`: %s, %r, %d, %i, %u, %x, %f, %e,
// %g with an optional ".N" precision, and %% for a percent sign.  With no
// arguments the message is returned unchanged (a lone "%" stays).  Throws
// core::TypeError when the placeholders and the arguments do not match.
std::string percent_format(std::string_view message, const std::vector<LogArg>& args);

// ---------------------------------------------------------------------------
// The logger.

namespace detail {

// Opens the log file at `path` for appending (creating it when `create`),
// without following a symbolic link and without blocking, and returns the
// descriptor.  Throws std::system_error unless it is a regular file owned by
// the effective user with exactly one link.
int open_log_file(const std::filesystem::path& path, bool create);

// Throws std::system_error unless the effective user may create files in
// `dir` and any file already at the log's name there passes open_log_file.
void check_log_folder(const std::filesystem::path& dir);

// A size-rotating log file.  Opens the file with open_log_file (created
// 0600) at the first record; before writing a line, rolls over when
// the file is a non-empty regular file and its size plus the line's length
// in characters reaches max_bytes.  Writes are serialised and go straight to
// the file (nothing is buffered).
class RotatingFile {
public:
    RotatingFile(std::filesystem::path path, std::uint64_t max_bytes, int backups);
    ~RotatingFile();
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    // Writes one line (the caller includes its line break).  Throws
    // std::system_error when the file cannot be opened, rotated or written.
    void write(std::string_view line);
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    void open_locked();
    void close_locked() noexcept;
    void rollover_locked();
    std::mutex mutex_;
    std::filesystem::path path_;
    std::uint64_t max_bytes_;
    int backups_;
    int fd_ = -1;
};

struct Configurator;

}  // namespace detail

class Logger {
public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    std::string_view name() const noexcept { return LOGGER_NAME; }

    // Writes one record.  The message is %-formatted with `args` only when
    // there are arguments and the record is written; `attached` adds the
    // exception's traceback after a line break.  Never throws: a record that
    // cannot be formatted or written is lost with a note on the error stream.
    void log(Level level, std::string_view message, std::vector<LogArg> args = {},
             std::exception_ptr attached = nullptr) noexcept;

    // True when records go nowhere (no usable folder was found).
    bool discards() const noexcept { return file_ == nullptr; }

private:
    friend struct detail::Configurator;
    std::unique_ptr<detail::RotatingFile> file_;
};

// The application logger; the first call configures the log (exactly once,
// whichever thread gets there first).  Other modules use the functions below.
Logger& get_logger();

// Path of the log file in use, or nullopt when no folder was usable.
// Configures the log (creating the folder, not the file).
std::optional<std::string> log_path();

// Writes `message` at `level` with the traceback of `exc`.  Without `exc`,
// the exception being handled at the moment of the call (if any) is
// attached.  `message` is never used as a format.  Never throws.
void log_exception(std::string_view message, std::exception_ptr exc = nullptr,
                   Level level = Level::Error) noexcept;

// A record at WARNING / DEBUG with %-style arguments.  The exception being
// handled at the moment of the call (if any) is attached.  Never throws.
void log_message(Level level, std::string_view message, std::vector<LogArg> args) noexcept;

template <class... Args>
void warning(std::string_view message, Args&&... args) noexcept {
    try {
        log_message(Level::Warning, message, std::vector<LogArg>{LogArg(std::forward<Args>(args))...});
    } catch (...) {
    }
}

template <class... Args>
void debug(std::string_view message, Args&&... args) noexcept {
    try {
        log_message(Level::Debug, message, std::vector<LogArg>{LogArg(std::forward<Args>(args))...});
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Error hooks and the error box.

// The user-interface side that can show the toolkit's error message box.
class ErrorBoxHost {
public:
    virtual ~ErrorBoxHost() = default;
    // Arranges for an error box with `title` and `body` to be shown later by
    // the user-interface thread's event loop, and returns at once.  May be
    // called from any thread.  May throw; callers swallow it.
    virtual void schedule_error_box(const std::string& title, const std::string& body) = 0;
};

inline constexpr std::string_view TITLE_UNEXPECTED = "Quorvane \u2014 Unexpected error";
inline constexpr std::string_view TITLE_BACKGROUND = "Quorvane \u2014 Background task failed";
inline constexpr std::string_view TITLE_CALLBACK = "Quorvane \u2014 Error";
inline constexpr std::string_view LEAD_UNEXPECTED = "An unexpected error occurred.";
inline constexpr std::string_view LEAD_BACKGROUND = "A background task failed.";
inline constexpr std::string_view LEAD_CALLBACK = "The last action failed.";

// Writes the start line (configuring the log), installs the process's
// terminate handler (log, then the previous handler, then abort) and keeps
// `root` for the error boxes of the hooks.  Without a root no box is ever
// shown.  A second call replaces the root and keeps one terminate handler.
void install(std::shared_ptr<ErrorBoxHost> root = nullptr);

// The host kept by install (null before install or without a root).
std::shared_ptr<ErrorBoxHost> installed_root();

// "Unknown error" for a null pointer, else "TypeName: message", cut to 297
// characters and "…" when longer than 300 characters.
std::string short_text(const std::exception_ptr& exc);

// Asks `root` to show an error box with `title` and `message`, followed by
// the log file's path when there is one.  Returns at once; a null root does
// nothing at all; a failure to schedule is swallowed.
void show_error(const std::shared_ptr<ErrorBoxHost>& root, std::string_view title,
                std::string_view message) noexcept;

// An exception that escaped to the top of the program (the catch around the
// event loop): logged as "Unhandled exception", then an "unexpected error" box.
void report_uncaught(std::exception_ptr exc) noexcept;

// An exception that ended a worker thread: logged as "Unhandled exception in
// thread <name>" ("?" without a name), then a "background task failed" box.
void report_thread_failure(const std::optional<std::string>& thread, std::exception_ptr exc) noexcept;

// An exception raised inside a user-interface callback: logged as "Tk
// callback error", the traceback printed on the error stream, then an
// "the last action failed" box.  The program goes on.
void report_callback_failure(std::exception_ptr exc) noexcept;

// Runs `fn` as the body of a worker thread named `name`: the thread is named
// for the log, and an exception that escapes `fn` is reported through
// report_thread_failure instead of ending the process.
void run_worker(const std::string& name, const std::function<void()>& fn) noexcept;

// Starts a named worker thread running `fn` under run_worker.
std::thread spawn(std::string name, std::function<void()> fn);

// ---------------------------------------------------------------------------
// Internals, visible for tests.

namespace detail {

// The candidate log folders, in order, from the current environment.  The
// private temporary fallback is listed only when it can be made.
std::vector<std::filesystem::path> candidate_dirs();

// Number of characters (Unicode code points) of UTF-8 text.
std::size_t utf8_length(std::string_view text) noexcept;
// The first `n` characters of UTF-8 text (never cutting a sequence).
std::string utf8_prefix(std::string_view text, std::size_t n);

// Forgets the configuration so that the next use configures the log again
// from the environment.  For tests only; not thread-safe.
void reset_for_testing();

}  // namespace detail

}  // namespace utils::applog
