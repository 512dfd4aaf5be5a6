// Helpers of the export tests: private per-user folders, a solved simply
// supported beam with its worked solution, and the real clients (poppler,
// LibreOffice) run on files.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "support/private_folders.hpp"

namespace results_test {

using test_support::PrivateFolders;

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
