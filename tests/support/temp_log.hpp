// Sends the application log of a test executable to a private temporary
// folder, so that analyses that write warnings never touch the user's log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "utils/applog.hpp"

namespace test_support {

class TempLogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qv_test_log_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ::setenv("QUORVANE_LOG_DIR", dir_.c_str(), 1);
        utils::applog::detail::reset_for_testing();
    }
    void TearDown() override {
        ::unsetenv("QUORVANE_LOG_DIR");
        utils::applog::detail::reset_for_testing();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Everything written to the log so far.
    std::string text() const {
        std::ifstream in(dir_ / std::string(utils::applog::LOG_FILE_NAME));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::filesystem::path dir_;
};

// The one environment of the executable (registered on first use, before
// the tests run, through a namespace-scope initialiser in each test file).
inline TempLogEnvironment* temp_log() {
    static TempLogEnvironment* env = static_cast<TempLogEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new TempLogEnvironment));
    return env;
}

}  // namespace test_support
