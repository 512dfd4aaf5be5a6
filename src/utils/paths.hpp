// Where the program's own read-only files lie, and where the current user's
// writable data lives.  Stateless: every call works its answer out afresh
// from the environment, and the two data-folder functions create their
// folder (with every missing parent) when it is missing.
//
//   roaming_dir()  settings.json                 %APPDATA%\Talvenor\Quorvane
//                                                or $XDG_CONFIG_HOME (~/.config)/Talvenor/Quorvane
//   local_dir()    autosave/                     %LOCALAPPDATA%\Talvenor\Quorvane
//                                                or $XDG_DATA_HOME (~/.local/share)/Talvenor/Quorvane
//
// The asset root is the folder that holds the program's "assets/" folder:
//   1. $QUORVANE_APP_ROOT when set and not empty (a launcher that unpacked
//      the program elsewhere names its folder there), used unchanged;
//   2. the folder of the running executable (links resolved) when an
//      "assets" folder lies beside it: the installed program;
//   3. otherwise the top of the source tree: a development or test run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace utils::paths {

inline constexpr std::string_view APP_VENDOR = "Talvenor";
inline constexpr std::string_view APP_NAME = "Quorvane";

// The asset root (never checked to exist beyond the rule above).
std::filesystem::path app_root();

// The asset root joined with `relative` ("assets/icons/x.png"; "/" accepted),
// in native form.  An absolute `relative` replaces the root.  The file need
// not exist.
std::string resource_path(std::string_view relative);

// The per-user roaming folder, created if missing.  Throws
// std::filesystem::filesystem_error when it cannot be created.
std::filesystem::path roaming_dir();

// The per-user local folder, created if missing.  Throws like roaming_dir.
std::filesystem::path local_dir();

namespace detail {

// The asset-root rule with its inputs made explicit: `launcher_dir` (empty
// when not set), the executable's canonical path (empty when unknown) and
// the source root.
std::filesystem::path choose_app_root(const std::string& launcher_dir,
                                      const std::filesystem::path& executable,
                                      const std::filesystem::path& source_root);

}  // namespace detail

}  // namespace utils::paths
