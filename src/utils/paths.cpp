#include "utils/paths.hpp"

#include "core/build_paths.hpp"
#include "platform/os/os.hpp"

#include <system_error>

namespace utils::paths {

namespace fs = std::filesystem;

namespace {

fs::path ensure_dir(const fs::path& dir) {
    fs::create_directories(dir);  // an existing folder is fine; errors propagate
    if (!fs::is_directory(dir)) {
        throw fs::filesystem_error("cannot create folder", dir,
                                   std::make_error_code(std::errc::not_a_directory));
    }
    return dir;
}

fs::path app_folder(const fs::path& base) {
    return base / std::string(APP_VENDOR) / std::string(APP_NAME);
}

}  // namespace

namespace detail {

fs::path choose_app_root(const std::string& launcher_dir, const fs::path& executable,
                         const fs::path& source_root) {
    if (!launcher_dir.empty()) return fs::path(launcher_dir);
    if (!executable.empty()) {
        const fs::path folder = executable.parent_path();
        std::error_code ec;
        if (fs::is_directory(folder / "assets", ec) || source_root.empty()) return folder;
    }
    if (!source_root.empty()) {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(source_root, ec);
        return ec ? source_root : canonical;
    }
    return fs::current_path();
}

}  // namespace detail

fs::path app_root() {
    return detail::choose_app_root(platform::os::env("QUORVANE_APP_ROOT").value_or(""),
                                   platform::os::executable_path(), fs::path(core::build_paths::source_root()));
}

std::string resource_path(std::string_view relative) {
    fs::path rel = fs::path(std::string(relative)).make_preferred();
    return (app_root() / rel).make_preferred().string();
}

fs::path roaming_dir() {
    fs::path base;
    if (auto appdata = platform::os::env("APPDATA")) base = *appdata;
    else base = platform::os::roaming_data_dir();
    return ensure_dir(app_folder(base));
}

fs::path local_dir() {
    fs::path base;
    if (auto local = platform::os::env("LOCALAPPDATA")) base = *local;
    else if (auto appdata = platform::os::env("APPDATA")) base = *appdata;
    else base = platform::os::local_data_dir();
    return ensure_dir(app_folder(base));
}

}  // namespace utils::paths
