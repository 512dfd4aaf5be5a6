// A private per-user folder set (settings, data, log) for a test, so it never
// reads or writes the user's own.
#pragma once

#include <filesystem>
#include <string>

#include "utils/applog.hpp"
#include "utils/preferences.hpp"
#include "utils/test_support.hpp"

namespace test_support {

// Points the per-user folders and the log at a scratch folder for the life
// of the object, and forgets cached preferences on the way in and out.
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

}  // namespace test_support
