#include "utils/applog.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/os/os.hpp"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <typeinfo>

namespace utils::applog {

namespace {

#ifdef _WIN32
constexpr std::string_view EOL = "\r\n";
#else
constexpr std::string_view EOL = "\n";
#endif

// ---------------------------------------------------------------------------
// Thread names.

// Static initialisation runs on the main thread, before main().
const std::thread::id g_main_thread_id = std::this_thread::get_id();
std::atomic<int> g_thread_counter{0};
thread_local std::string t_thread_name;

// ---------------------------------------------------------------------------
// Type names.

std::string strip_namespaces(const std::string& full) {
    std::size_t depth = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') cut = i + 2;
    }
    return full.substr(cut);
}

std::string demangle(const char* mangled) {
    int status = 0;
    char* raw = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string full = (status == 0 && raw) ? raw : mangled;
    std::free(raw);
    // std::throw_with_nested wraps the thrown type in a library template;
    // name the type the program threw.
    const std::string wrapper = "_Nested_exception<";
    const std::size_t at = full.find(wrapper);
    if (at != std::string::npos && full.back() == '>') {
        full = full.substr(at + wrapper.size(), full.size() - at - wrapper.size() - 1);
    }
    return strip_namespaces(full);
}

std::string type_name_of(const std::exception& e) {
    if (const auto* own = dynamic_cast<const core::Error*>(&e)) return own->kind();
    return demangle(typeid(e).name());
}

std::string exception_line(const std::string& type, const std::string& text) {
    if (text.empty()) return type;
    return type + ": " + text;
}

void append_chain(std::string& out, const std::exception_ptr& exc, int depth) {
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
            nested && nested->nested_ptr() && depth < 32) {
            append_chain(out, nested->nested_ptr(), depth + 1);
            out += "\nThe error above caused the following one:\n\n";
        }
        out += exception_line(type_name_of(e), e.what());
        out += '\n';
    } catch (...) {
        out += exception_type_name(std::current_exception());
        out += '\n';
    }
}

// ---------------------------------------------------------------------------
// Text helpers.

// Replaces every invalid UTF-8 sequence by U+FFFD, so the file stays UTF-8.
std::string sanitize_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < in.size()) {
        const unsigned char c = byte(i);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len != 0 && i + len <= in.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        if (ok) {
            const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                                  (len == 4 && cp < 0x10000);
            if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
        }
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

void pad2(std::string& out, int v) {
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

// Local time "YYYY-mm-dd HH:MM:SS,mmm".
std::string asctime_now() {
    const auto now = std::chrono::system_clock::now();
    const auto since = now.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(since - secs).count();
    if (ms < 0) ms = 0;
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    std::string out;
    out.reserve(23);
    const int year = tm.tm_year + 1900;
    out += core::num::integer(year);
    out += '-';
    pad2(out, tm.tm_mon + 1);
    out += '-';
    pad2(out, tm.tm_mday);
    out += ' ';
    pad2(out, tm.tm_hour);
    out += ':';
    pad2(out, tm.tm_min);
    out += ':';
    pad2(out, tm.tm_sec);
    out += ',';
    out += static_cast<char>('0' + ms / 100);
    out += static_cast<char>('0' + (ms / 10) % 10);
    out += static_cast<char>('0' + ms % 10);
    return out;
}

void note_logging_error(const char* what) noexcept {
    try {
        std::string note = "--- Logging error ---\n";
        note += what ? what : "unknown error";
        note += '\n';
        std::fwrite(note.data(), 1, note.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// %-formatting.

std::string hex_text(std::uint64_t v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
    return std::string(buf, res.ptr);
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

std::string as_text(const LogArg::Storage& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return core::num::integer(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&v)) {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, *u);
        return std::string(buf, res.ptr);
    }
    if (const auto* d = std::get_if<double>(&v)) return core::num::shortest(*d);
    return std::get<bool>(v) ? "true" : "false";
}

double as_real(const LogArg::Storage& v, char conv) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&v)) return static_cast<double>(*u);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    throw core::TypeError(std::string("%") + conv + " format: a real number is required, not str");
}

// The argument as a whole number: (negative, magnitude).
std::pair<bool, std::uint64_t> as_whole(const LogArg::Storage& v, char conv) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        const bool neg = *i < 0;
        const std::uint64_t mag = neg ? (~static_cast<std::uint64_t>(*i) + 1) : static_cast<std::uint64_t>(*i);
        return {neg, mag};
    }
    if (const auto* u = std::get_if<std::uint64_t>(&v)) return {false, *u};
    if (const auto* b = std::get_if<bool>(&v)) return {false, *b ? 1u : 0u};
    if (const auto* d = std::get_if<double>(&v)) {
        const double t = *d;
        if (!(t > -1.8e19 && t < 1.8e19)) throw core::OverflowError("cannot convert float to integer");
        const bool neg = t < 0;
        const double a = neg ? -t : t;
        return {neg && static_cast<std::uint64_t>(a) != 0, static_cast<std::uint64_t>(a)};
    }
    throw core::TypeError(std::string("%") + conv + " format: a real number is required, not str");
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string convert(char conv, int precision, const LogArg::Storage& v) {
    switch (conv) {
        case 's':
            return as_text(v);
        case 'r':
            if (const auto* s = std::get_if<std::string>(&v)) return quoted(*s);
            return as_text(v);
        case 'd':
        case 'i':
        case 'u': {
            auto [neg, mag] = as_whole(v, conv);
            char buf[32];
            auto res = std::to_chars(buf, buf + sizeof buf, mag);
            std::string s(neg ? "-" : "");
            s.append(buf, res.ptr);
            return s;
        }
        case 'x':
        case 'X': {
            auto [neg, mag] = as_whole(v, conv);
            std::string s(neg ? "-" : "");
            s += hex_text(mag);
            return conv == 'X' ? upper(s) : s;
        }
        case 'f':
        case 'F': {
            std::string s = core::num::fixed(as_real(v, conv), precision < 0 ? 6 : precision);
            return conv == 'F' ? upper(s) : s;
        }
        case 'g':
        case 'G': {
            std::string s = core::num::general(as_real(v, conv), precision < 0 ? 6 : (precision == 0 ? 1 : precision));
            return conv == 'G' ? upper(s) : s;
        }
        case 'e':
        case 'E': {
            std::string s = core::num::scientific(as_real(v, conv), precision < 0 ? 6 : precision);
            return conv == 'E' ? upper(s) : s;
        }
        default:
            throw core::ValueError(std::string("unsupported format character '") + conv + "'");
    }
}

// ---------------------------------------------------------------------------
// Configuration state.

std::atomic<bool> g_configured{false};
std::mutex g_lock;
std::optional<std::string> g_log_path;  // written under g_lock before g_configured

Logger& logger_instance() {
    // Never destroyed: records may come from static destructors and late threads.
    static Logger* instance = new Logger();
    return *instance;
}

struct Candidate {
    std::filesystem::path dir;
    bool private_temp = false;  // resolved when tried
};

std::vector<Candidate> candidates() {
    std::vector<Candidate> out;
    if (auto dir = platform::os::env("QUORVANE_LOG_DIR")) out.push_back({std::filesystem::path(*dir), false});
    if (auto local = platform::os::env("LOCALAPPDATA")) {
        out.push_back({std::filesystem::path(*local) / "Quorvane" / "logs", false});
    }
#ifdef _WIN32
    try {
        out.push_back({platform::os::temp_dir() / "Quorvane" / "logs", false});
    } catch (...) {
    }
#else
    try {
        out.push_back({platform::os::local_state_dir() / "Quorvane" / "logs", false});
    } catch (...) {
    }
    out.push_back({{}, true});
#endif
    return out;
}

// Creates `dir` and its missing parents; new folders are private (0700).
void make_dirs(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    if (dir.empty()) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "empty folder");
    fs::path partial;
    for (const auto& part : dir) {
        partial /= part;
        std::error_code ec;
        if (fs::is_directory(partial, ec)) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::system_error(errno, std::generic_category(), partial.string());
        }
    }
    if (!fs::is_directory(dir)) {
        throw std::system_error(std::make_error_code(std::errc::not_a_directory), dir.string());
    }
}

std::filesystem::path resolve(const Candidate& c) {
    if (!c.private_temp) return c.dir;
    return platform::os::private_temp_dir("Quorvane") / "logs";
}

}  // namespace

// ---------------------------------------------------------------------------

std::string_view level_name(Level level) noexcept {
    switch (level) {
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warning: return "WARNING";
        case Level::Error: return "ERROR";
    }
    return "LEVEL";
}

void set_thread_name(std::string name) { t_thread_name = std::move(name); }

std::string thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    if (is_main_thread()) return "MainThread";
    t_thread_name = "Thread-" + core::num::integer(++g_thread_counter);
    return t_thread_name;
}

bool is_main_thread() noexcept { return std::this_thread::get_id() == g_main_thread_id; }

std::string exception_type_name(const std::exception_ptr& exc) {
    if (!exc) return "";
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return type_name_of(e);
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        return t ? demangle(t->name()) : std::string("unknown exception");
    }
}

std::string exception_message(const std::exception_ptr& exc) {
    if (!exc) return "";
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "";
    }
}

std::string format_exception(const std::exception_ptr& exc) {
    std::string out;
    if (exc) append_chain(out, exc, 0);
    return out;
}

std::string percent_format(std::string_view message, const std::vector<LogArg>& args) {
    if (args.empty()) return std::string(message);
    std::string out;
    out.reserve(message.size() + 16 * args.size());
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < message.size()) {
        const char c = message[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < message.size() && message[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool left = false;
        bool zero = false;
        while (i < message.size() && (message[i] == '-' || message[i] == '0' || message[i] == ' ' ||
                                      message[i] == '+' || message[i] == '#')) {
            if (message[i] == '-') left = true;
            if (message[i] == '0') zero = true;
            ++i;
        }
        std::size_t width = 0;
        while (i < message.size() && message[i] >= '0' && message[i] <= '9') {
            width = width * 10 + static_cast<std::size_t>(message[i] - '0');
            if (width > 4096) throw core::ValueError("format width too large");
            ++i;
        }
        int precision = -1;
        if (i < message.size() && message[i] == '.') {
            ++i;
            precision = 0;
            while (i < message.size() && message[i] >= '0' && message[i] <= '9') {
                precision = precision * 10 + (message[i] - '0');
                if (precision > 300) throw core::ValueError("format precision too large");
                ++i;
            }
        }
        if (i >= message.size()) throw core::ValueError("incomplete format");
        const char conv = message[i++];
        if (next >= args.size()) throw core::TypeError("not enough arguments for format string");
        std::string text = convert(conv, precision, args[next++].value());
        if (conv == 's' && precision >= 0) text = detail::utf8_prefix(text, static_cast<std::size_t>(precision));
        const std::size_t len = detail::utf8_length(text);
        if (len < width) {
            const std::size_t pad = width - len;
            if (left) text.append(pad, ' ');
            else if (zero && conv != 's' && conv != 'r') {
                const std::size_t sign = (!text.empty() && text[0] == '-') ? 1 : 0;
                text.insert(sign, pad, '0');
            } else text.insert(0, pad, ' ');
        }
        out += text;
    }
    if (next != args.size()) throw core::TypeError("not all arguments converted during string formatting");
    return out;
}

// ---------------------------------------------------------------------------

namespace detail {

std::size_t utf8_length(std::string_view text) noexcept {
    std::size_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string utf8_prefix(std::string_view text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == n) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

RotatingFile::RotatingFile(std::filesystem::path path, std::uint64_t max_bytes, int backups)
    : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {}

RotatingFile::~RotatingFile() { close_locked(); }

int open_log_file(const std::filesystem::path& path, bool create) {
    // Never follow a symbolic link planted in place of the log file, and
    // never wait: a FIFO without a reader fails at once instead of blocking.
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    // Only a plain file of this user that no other name shares: records never
    // go into a device, a pipe, another user's file or a file linked elsewhere.
    struct stat st {};
    int error = EPERM;
    const char* fault = nullptr;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        fault = "cannot stat";
    } else if (!S_ISREG(st.st_mode)) {
        fault = "not a regular file:";
    } else if (st.st_uid != ::geteuid()) {
        fault = "owned by another user:";
    } else if (st.st_nlink != 1) {
        fault = "more than one link:";
    }
    if (fault != nullptr) {
        ::close(fd);
        throw std::system_error(error, std::generic_category(), std::string(fault) + " " + path.string());
    }
    return fd;
}

void check_log_folder(const std::filesystem::path& dir) {
    // The effective user must be able to create and rename files in it.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot write in " + dir.string());
    }
    // A file already at the log's name must be one the log may append to;
    // no file yet is fine (it is made with the first record).
    try {
        ::close(open_log_file(dir / std::string(LOG_FILE_NAME), false));
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::no_such_file_or_directory) throw;
    }
}

void RotatingFile::open_locked() { fd_ = open_log_file(path_, true); }

void RotatingFile::close_locked() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RotatingFile::rollover_locked() {
    namespace fs = std::filesystem;
    close_locked();
    const auto backup = [&](int i) {
        std::string suffix = ".";
        suffix += core::num::integer(i);
        fs::path p = path_;
        p += suffix;
        return p;
    };
    std::error_code ec;
    for (int i = backups_ - 1; i >= 1; --i) {
        const fs::path src = backup(i);
        const fs::path dst = backup(i + 1);
        if (fs::exists(fs::symlink_status(src, ec))) {
            fs::remove(dst, ec);
            fs::rename(src, dst);
        }
    }
    if (backups_ > 0) {
        const fs::path first = backup(1);
        fs::remove(first, ec);
        fs::rename(path_, first);
    }
    open_locked();
}

void RotatingFile::write(std::string_view line) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ < 0) open_locked();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw std::system_error(errno, std::generic_category(), "cannot stat log file");
    // Never roll over an empty file or anything but a regular file.
    if (S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) + utf8_length(line) >= max_bytes_) {
        rollover_locked();
    }
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "cannot write log file");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::vector<std::filesystem::path> candidate_dirs() {
    std::vector<std::filesystem::path> out;
    for (const auto& c : candidates()) {
        try {
            out.push_back(resolve(c));
        } catch (...) {
        }
    }
    return out;
}

struct Configurator {
    static void configure(Logger& logger) {
        for (const auto& c : candidates()) {
            try {
                const std::filesystem::path dir = resolve(c);
                make_dirs(dir);
                check_log_folder(dir);
                const std::filesystem::path file = dir / std::string(LOG_FILE_NAME);
                auto handler = std::make_unique<RotatingFile>(file, MAX_BYTES, BACKUP_COUNT);
                std::string text = file.string();
                logger.file_ = std::move(handler);
                g_log_path = std::move(text);
                return;
            } catch (...) {
                // this folder is abandoned; try the next one
            }
        }
        // No usable folder: the logger keeps no file and discards every record.
    }
    static void reset(Logger& logger) {
        logger.file_.reset();
        g_log_path.reset();
    }
};

void reset_for_testing() {
    std::lock_guard<std::mutex> guard(g_lock);
    Configurator::reset(logger_instance());
    g_configured.store(false, std::memory_order_release);
}

}  // namespace detail

// ---------------------------------------------------------------------------

Logger::Logger() = default;
Logger::~Logger() = default;

void Logger::log(Level level, std::string_view message, std::vector<LogArg> args,
                 std::exception_ptr attached) noexcept {
    try {
        if (!file_) return;  // discarded records are never formatted
        std::string line = asctime_now();
        line += ' ';
        line += level_name(level);
        line += " [";
        line += thread_name();
        line += "] ";
        line += LOGGER_NAME;
        line += ": ";
        line += percent_format(message, args);
        if (attached) {
            std::string tb = format_exception(attached);
            if (!tb.empty() && tb.back() == '\n') tb.pop_back();
            if (line.empty() || line.back() != '\n') line += '\n';
            line += tb;
        }
        line += EOL;
        file_->write(sanitize_utf8(line));
    } catch (const std::exception& e) {
        note_logging_error(e.what());
    } catch (...) {
        note_logging_error(nullptr);
    }
}

Logger& get_logger() {
    Logger& logger = logger_instance();
    if (g_configured.load(std::memory_order_acquire)) return logger;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_configured.load(std::memory_order_relaxed)) return logger;
    detail::Configurator::configure(logger);
    g_configured.store(true, std::memory_order_release);
    return logger;
}

std::optional<std::string> log_path() {
    get_logger();
    return g_log_path;
}

void log_exception(std::string_view message, std::exception_ptr exc, Level level) noexcept {
    try {
        Logger& logger = get_logger();
        if (logger.discards()) return;
        if (exc) {
            // The message goes in as an argument, so a percent sign stays as it is.
            logger.log(level, "%s\n%s", {LogArg(message), LogArg(format_exception(exc))});
        } else {
            logger.log(level, message, {}, std::current_exception());
        }
    } catch (...) {
    }
}

void log_message(Level level, std::string_view message, std::vector<LogArg> args) noexcept {
    try {
        get_logger().log(level, message, std::move(args), std::current_exception());
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Error hooks.

namespace {

std::mutex g_hook_mutex;
std::shared_ptr<ErrorBoxHost> g_root;
std::terminate_handler g_prev_terminate = nullptr;
bool g_terminate_installed = false;

#if defined(__clang__)
constexpr const char* RUNTIME_NAME = "Clang";
#define QV_RUNTIME_VERSION __clang_version__
#elif defined(__GNUC__)
constexpr const char* RUNTIME_NAME = "GCC";
#define QV_RUNTIME_VERSION __VERSION__
#else
constexpr const char* RUNTIME_NAME = "C++";
#define QV_RUNTIME_VERSION "unknown"
#endif

[[noreturn]] void on_terminate() noexcept {
    static std::atomic<bool> entered{false};
    if (!entered.exchange(true)) {
        // The process is ending: the record is written; no box can be shown.
        log_exception("Unhandled exception", std::current_exception());
        std::terminate_handler prev = nullptr;
        {
            std::unique_lock<std::mutex> guard(g_hook_mutex, std::try_to_lock);
            prev = g_prev_terminate;
        }
        if (prev) {
            try {
                prev();
            } catch (...) {
            }
        }
    }
    std::abort();
}

std::string with_short(std::string_view lead, const std::exception_ptr& exc) {
    std::string text(lead);
    text += '\n';
    text += short_text(exc);
    return text;
}

}  // namespace

void install(std::shared_ptr<ErrorBoxHost> root) {
    get_logger().log(Level::Info, "Quorvane started (pid %d, %s %s)",
                     {LogArg(static_cast<long long>(::getpid())), LogArg(RUNTIME_NAME),
                      LogArg(QV_RUNTIME_VERSION)});
    std::lock_guard<std::mutex> guard(g_hook_mutex);
    g_root = std::move(root);
    if (!g_terminate_installed) {
        g_prev_terminate = std::set_terminate(&on_terminate);
        g_terminate_installed = true;
    }
}

std::shared_ptr<ErrorBoxHost> installed_root() {
    std::lock_guard<std::mutex> guard(g_hook_mutex);
    return g_root;
}

std::string short_text(const std::exception_ptr& exc) {
    if (!exc) return "Unknown error";
    std::string text = exception_type_name(exc) + ": " + exception_message(exc);
    if (detail::utf8_length(text) <= 300) return text;
    return detail::utf8_prefix(text, 297) + "\u2026";
}

void show_error(const std::shared_ptr<ErrorBoxHost>& root, std::string_view title,
                std::string_view message) noexcept {
    if (!root) return;
    try {
        std::string body(message);
        const std::optional<std::string> path = log_path();
        if (path && !path->empty()) {
            body += "\n\nDetails were written to the log:\n";
            body += *path;
        }
        root->schedule_error_box(std::string(title), body);
    } catch (...) {
        // the box cannot be shown; the record was written before
    }
}

void report_uncaught(std::exception_ptr exc) noexcept {
    log_exception("Unhandled exception", exc);
    try {
        // What the run time itself would print for an uncaught exception.
        const std::string tb = exc ? format_exception(exc) : std::string("Unknown error\n");
        std::fwrite(tb.data(), 1, tb.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
    try {
        show_error(installed_root(), TITLE_UNEXPECTED, with_short(LEAD_UNEXPECTED, exc));
    } catch (...) {
    }
}

void report_thread_failure(const std::optional<std::string>& thread, std::exception_ptr exc) noexcept {
    try {
        const std::string name = (thread && !thread->empty()) ? *thread : std::string("?");
        log_exception("Unhandled exception in thread " + name, exc);
        show_error(installed_root(), TITLE_BACKGROUND, with_short(LEAD_BACKGROUND, exc));
    } catch (...) {
    }
}

void report_callback_failure(std::exception_ptr exc) noexcept {
    log_exception("Tk callback error", exc);
    try {
        const std::string tb = format_exception(exc);
        std::fwrite(tb.data(), 1, tb.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
    try {
        show_error(installed_root(), TITLE_CALLBACK, with_short(LEAD_CALLBACK, exc));
    } catch (...) {
    }
}

void run_worker(const std::string& name, const std::function<void()>& fn) noexcept {
    try {
        set_thread_name(name);
        fn();
    } catch (...) {
        report_thread_failure(name, std::current_exception());
    }
}

std::thread spawn(std::string name, std::function<void()> fn) {
    return std::thread([name = std::move(name), fn = std::move(fn)]() { run_worker(name, fn); });
}

}  // namespace utils::applog
