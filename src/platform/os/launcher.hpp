// Hands a folder or a web address to the desktop: the file manager shows
// the folder, the browser (or mail program) opens the address.  The one
// place where the program asks the system to open something a user typed
// or a page links to.
//
// Rules: a folder must exist and is passed as its absolute, normal path (so
// it can never read as an option); an address must be "https://" with a
// host, or "mailto:" where the caller allows it, and hold no white space or
// control characters.  On Linux the opener is `xdg-open` started with an
// argument vector (posix_spawnp, never a shell) and reaped in the
// background; on Windows the shell's "open" verb.  Opening never blocks and
// failures are only reported by the answer.
//
//     if (auto dir = platform::os::folder_to_open(text)) platform::os::open_folder(*dir);
//     platform::os::open_address("https://example.org/help");
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

// The folder a user's text names: trimmed, existing, absolute and normal;
// none when empty or not an existing folder.
std::optional<std::filesystem::path> folder_to_open(std::string_view text);

// Whether `address` may be opened: "https://" followed by a host (letters,
// digits, "-", "." and an optional ":port"), or with `allow_mailto`
// "mailto:" followed by an address holding "@"; no white space, control
// characters or non-ASCII bytes anywhere.
bool safe_address(std::string_view address, bool allow_mailto = false);

// Opens an existing folder in the file manager; false when refused or the
// opener could not be started.
bool open_folder(const std::filesystem::path& folder);
// Opens a safe address; false when refused or not started.
bool open_address(std::string_view address, bool allow_mailto = false);

// Runs a program (argv[0] looked up on PATH; an argument vector, never a
// shell) and waits up to `wait` for it to end.  Succeeded: it ended with
// exit status 0; Failed: another status or a signal; NotStarted: it could
// not be started; StillRunning: it had not ended by then (it is then
// reaped in the background).  The test seam below answers for it too:
// true reads as Succeeded, false as NotStarted.
enum class RunOutcome { NotStarted, Succeeded, Failed, StillRunning };
RunOutcome run_program(const std::vector<std::string>& argv, std::chrono::milliseconds wait);

// The process start, for tests: receives the argument vector
// ({"xdg-open", target}) instead of starting anything and answers whether
// it "started".  Empty restores the real opener.
using LaunchFn = std::function<bool(const std::vector<std::string>& argv)>;
void set_launcher_for_tests(LaunchFn fn);

}  // namespace platform::os
