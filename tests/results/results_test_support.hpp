// Helpers of the export tests: private per-user folders, a solved simply
// supported beam with its worked solution, and the real clients (poppler,
// LibreOffice) run on files.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "utils/applog.hpp"
#include "utils/preferences.hpp"
#include "utils/test_support.hpp"

namespace results_test {

// Settings, data and log folders in a scratch folder for the object's life.
class PrivateFolders {
public:
    PrivateFolders() {
        env_.set("XDG_CONFIG_HOME", (scratch_ / "config").string());
        env_.set("XDG_DATA_HOME", (scratch_ / "data").string());
        env_.set("XDG_STATE_HOME", (scratch_ / "state").string());
        env_.set("QUORVANE_LOG_DIR", (scratch_ / "logs").string());
        utils::preferences::reset_cache();
        utils::applog::detail::reset_for_testing();
    }
    ~PrivateFolders() {
        utils::preferences::reset_cache();
        utils::applog::detail::reset_for_testing();
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;
    const std::filesystem::path& path() const { return scratch_.path(); }
    std::filesystem::path operator/(const std::string& rel) const { return scratch_.path() / rel; }

private:
    utils_test::ScratchDir scratch_;
    utils_test::ScopedEnv env_;
};

// The standard output of a command (its exit status in `status`).
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(pipe);
    if (status) *status = rc;
    return out;
}

// A path quoted for the shell of the test's own commands.
inline std::string quoted(const std::filesystem::path& p) {
    std::string out = "'";
    for (const char c : p.string()) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace results_test
