#include "platform/os/launcher.hpp"

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace platform::os {

namespace fs = std::filesystem;

namespace {

std::mutex& seam_mutex() {
    static std::mutex m;
    return m;
}
LaunchFn& seam() {
    static LaunchFn fn;
    return fn;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool plain_ascii(std::string_view s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    return true;
}

bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

#ifndef _WIN32
// Starts argv[0] (looked up on PATH) with the arguments as given, no shell;
// its process id, or none when it could not be started.
std::optional<pid_t> spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return std::nullopt;
    return pid;
}

// Collects the child's exit on a thread of its own, so it leaves no zombie.
void reap_later(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread for the reaper: the child stays a zombie until exit.
    }
}
#endif

bool launch(const std::vector<std::string>& argv) {
    {
        std::lock_guard<std::mutex> lock(seam_mutex());
        if (seam()) return seam()(argv);
    }
#ifdef _WIN32
    if (argv.size() < 2) return false;
    const std::wstring target = fs::path(argv[1]).wstring();  // UTF-8 path text to UTF-16
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
    const std::optional<pid_t> pid = spawn(argv);
    if (!pid) return false;
    reap_later(*pid);
    return true;
#endif
}

}  // namespace

std::optional<fs::path> folder_to_open(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && is_space(text[a])) ++a;
    while (b > a && is_space(text[b - 1])) --b;
    if (a == b) return std::nullopt;
    std::error_code ec;
    const fs::path path(std::string(text.substr(a, b - a)));
    if (!fs::is_directory(path, ec) || ec) return std::nullopt;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

bool safe_address(std::string_view address, bool allow_mailto) {
    if (!plain_ascii(address)) return false;
    constexpr std::string_view HTTPS = "https://";
    constexpr std::string_view MAILTO = "mailto:";
    if (address.substr(0, HTTPS.size()) == HTTPS) {
        const std::string_view rest = address.substr(HTTPS.size());
        const std::size_t end = rest.find_first_of("/?#");
        std::string_view host = rest.substr(0, end);
        if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
            const std::string_view port = host.substr(colon + 1);
            if (port.empty() || port.size() > 5) return false;
            for (const char c : port) {
                if (c < '0' || c > '9') return false;
            }
            host = host.substr(0, colon);
        }
        if (host.empty() || host.front() == '.' || host.front() == '-') return false;
        for (const char c : host) {
            if (!host_char(c)) return false;
        }
        return true;
    }
    if (allow_mailto && address.substr(0, MAILTO.size()) == MAILTO) {
        const std::string_view rest = address.substr(MAILTO.size());
        const std::size_t at = rest.find('@');
        return at != std::string_view::npos && at > 0 && at + 1 < rest.size() && rest.front() != '-';
    }
    return false;
}

bool open_folder(const fs::path& folder) {
    std::error_code ec;
    if (!folder.is_absolute() || !fs::is_directory(folder, ec) || ec) return false;
    return launch({"xdg-open", folder.lexically_normal().string()});
}

bool open_address(std::string_view address, bool allow_mailto) {
    if (!safe_address(address, allow_mailto)) return false;
    return launch({"xdg-open", std::string(address)});
}

RunOutcome run_program(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
    if (argv.empty()) return RunOutcome::NotStarted;
    {
        std::lock_guard<std::mutex> lock(seam_mutex());
        if (seam()) return seam()(argv) ? RunOutcome::Succeeded : RunOutcome::NotStarted;
    }
#ifdef _WIN32
    (void)wait;
    return RunOutcome::NotStarted;
#else
    const std::optional<pid_t> started = spawn(argv);
    if (!started) return RunOutcome::NotStarted;
    const pid_t pid = *started;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // posix_spawnp of glibc reports a missing program as exit 127.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return RunOutcome::NotStarted;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RunOutcome::Succeeded : RunOutcome::Failed;
        }
        if (done < 0 && errno != EINTR) return RunOutcome::Failed;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reap_later(pid);
    return RunOutcome::StillRunning;
#endif
}

void set_launcher_for_tests(LaunchFn fn) {
    std::lock_guard<std::mutex> lock(seam_mutex());
    seam() = std::move(fn);
}

}  // namespace platform::os
