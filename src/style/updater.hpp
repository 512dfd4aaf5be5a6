// The update check's network and file work, without the toolkit: the
// release-information request, the record handed to the decision, the
// worker's whole step, the installer download with its checks, and the
// install helper's command line.
//
//     core::Value info = latest();                                // ReleaseServiceError "NETWORK"
//     CheckResult r = run_check([] { return latest(); });          // never fails
//     fs::path setup = download(*r.decision.release, update_dir(), progress, cancelled);
//
// Everything here may run on a worker thread: it touches no widget and
// keeps no state.  A downloaded installer is returned only after its size
// and SHA-256 have been checked; `launch_installer` hashes it again just
// before starting the helper.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app_version.hpp"
#include "core/value.hpp"
#include "platform/os/https.hpp"
#include "style/update_rules.hpp"

namespace style::updates {

// ---------------------------------------------------------------------------
// Release information request

// The release service; the endpoint is API_BASE + "latest.php".
inline constexpr std::string_view API_BASE = "https://talvenor.example/softwares/api/quorvane/v1/";
inline constexpr long TIMEOUT_S = 8;
// The reply's cap and the whole exchange's limit.
inline constexpr std::uint64_t RELEASE_REPLY_CAP = 1u << 20;
inline constexpr long RELEASE_TOTAL_S = 30;
inline constexpr std::string_view NETWORK_MESSAGE = "Could not check for updates. Check your internet connection.";

class ReleaseServiceError : public std::runtime_error {
public:
    ReleaseServiceError() : std::runtime_error(std::string(NETWORK_MESSAGE)) {}
    const char* code() const noexcept { return "NETWORK"; }
};

// The request's limits: TIMEOUT_S to connect and per wait, RELEASE_TOTAL_S
// in all, https redirects followed, RELEASE_REPLY_CAP bytes.
platform::os::https::Limits release_limits();

// The release information: the reply's JSON (status not examined), unwrapped
// from a non-empty "data" entry; empty values come back as they are.  Any
// failure, a non-empty value that is no object included, is a
// ReleaseServiceError.
core::Value latest(const platform::os::https::Limits& limits = release_limits());
// The reply body's reading alone (for any source of the bytes).
core::Value release_information(std::string_view body);

// ---------------------------------------------------------------------------
// The check's worker step

// What the record choice needs: whether this build may replace itself,
// the keys and the clock (seconds since the epoch).
struct ReleaseChoice {
    bool packaged = PACKAGED;
    KeyTable keys = built_in_keys();
    std::function<std::int64_t()> now;  // empty: the wall clock
};
// The verified signed record when `choice.packaged`, else none; never fails.
std::optional<ReleaseRecord> choose_release(const core::Value& info, const ReleaseChoice& choice);

struct CheckResult {
    core::Value version;  // the reply's "version" as it came, null when none
    UpdateDecision decision;
};
// fetch, choose, decide; any failure gives the "error" decision.
CheckResult run_check(const std::function<core::Value()>& fetch, const ReleaseChoice& choice = {},
                      std::string_view current = app_version::VERSION);

// ---------------------------------------------------------------------------
// Installer download

inline constexpr std::uint64_t MAX_BYTES = 419430400;  // 400 MiB, still accepted
inline constexpr long DOWNLOAD_TIMEOUT_S = 30;         // connect and each wait for data
inline constexpr long DOWNLOAD_TOTAL_S = 3600;
// The host name that ends the user's messages.
inline constexpr std::string_view SITE_HOST = "talvenor.example";

// The message of a failed download: the text shown to the user.
class DownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string cancelled_message();
std::string too_large_message();
std::string safety_message();
std::string generic_download_message();
std::string status_message(long status);  // "(HTTP 302)", "(HTTP ?)" for 0

// The private update folder of this user (created, mode 0700 on POSIX).
std::filesystem::path update_dir();

using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;
using CancelledFn = std::function<bool()>;
using StreamGet = std::function<void(std::string_view url, const platform::os::https::Limits& limits,
                                     const platform::os::https::Stream& stream)>;

// Downloads `release.url` (a DOWNLOADS_URL installer) into `dest_dir`: a
// unique partial file created exclusively, status 200 only, no redirects,
// at most `max_bytes`, a body as long as its declared length, SHA-256 equal
// to `release.sha256`; then any earlier installer of that name is replaced.
// Returns the installer's path.  DownloadError with the user's message on
// failure, with no partial file left and an earlier installer kept.
std::filesystem::path download(const ReleaseRecord& release, const std::filesystem::path& dest_dir,
                               const ProgressFn& progress, const CancelledFn& cancelled, StreamGet get = {},
                               std::uint64_t max_bytes = MAX_BYTES);

// The SHA-256 of a file, 64 lower-case hexadecimal digits.
std::string sha256_file(const std::filesystem::path& path);
// Deletes a file; every failure ignored.
void remove_quietly(const std::filesystem::path& path) noexcept;

// ---------------------------------------------------------------------------
// Install helper (Windows)

// Whether a Windows executable path lies below one of the Program Files
// folders named by ProgramFiles, ProgramW6432 and ProgramFiles(x86)
// (compared case-blind, either slash, at a folder boundary).
bool all_users_install(std::string_view exe,
                       const std::function<std::optional<std::string>(const char*)>& env);
// A PowerShell single-quoted literal: every one of the five characters
// PowerShell reads as a single quote (U+0027, U+2018, U+2019, U+201A,
// U+201B) doubled.
std::string ps_quote(std::string_view text);
// The helper's five lines joined by "\n".
std::string helper_script(std::string_view setup, std::string_view exe, long long pid, bool all_users);
// The script as PowerShell's -EncodedCommand takes it: UTF-16LE, base64.
std::string encoded_command(std::string_view script);
// The helper's argument vector: `powershell` and its eight arguments.
std::vector<std::string> helper_command(std::string_view powershell, std::string_view script);

// Starts a program from an argument vector, hidden, without waiting; throws
// on failure.  The default exists on Windows only.
using SpawnFn = std::function<void(const std::vector<std::string>& argv)>;
// Checks `setup` once more against `sha256` and starts the hidden helper
// that installs it after this process has ended.  DownloadError with the
// safety message when the file changed (it is then deleted); any other
// failure (no way to start it on this system included) is a
// std::runtime_error.
void launch_installer(const std::filesystem::path& setup, std::string_view sha256, SpawnFn spawn = {});

}  // namespace style::updates
