#include "platform/os/launcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
namespace os = platform::os;

namespace {

// Records what would be started instead of starting it.
struct Recorder {
    std::vector<std::vector<std::string>> calls;
    Recorder() {
        os::set_launcher_for_tests([this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return true;
        });
    }
    ~Recorder() { os::set_launcher_for_tests({}); }
};

fs::path scratch_root() { return fs::temp_directory_path() / ("qv-launcher-" + std::to_string(::getpid())); }

// Removes the scratch folders when a test ends.
struct ScratchGuard {
    ~ScratchGuard() {
        std::error_code ec;
        fs::remove_all(scratch_root(), ec);
    }
};

fs::path scratch(const std::string& name) {
    const fs::path dir = scratch_root() / name;
    fs::create_directories(dir);
    return dir;
}

TEST(Launcher, AddressesAcceptedOnlyWithHttpsAndAHost) {
    struct Case {
        const char* address;
        bool mailto_allowed;
        bool safe;
    };
    const Case cases[] = {
        {"https://talvenor.example/quorvane", false, true},
        {"https://talvenor.example:8443/a?b=c#d", false, true},
        {"https://talvenor.example", false, true},
        {"http://talvenor.example/", false, false},           // plain http
        {"https:///path", false, false},                      // no host
        {"https://", false, false},
        {"https://-oProxyCommand=x/", false, false},          // host reads as an option
        {"https://user@host/", false, false},                 // credentials / odd host
        {"https://host/a b", false, false},                   // blank
        {"https://host/a\tb", false, false},                  // control character
        {"https://host/\x7f", false, false},
        {"https://h\xc3\xa9st/", false, false},               // non-ASCII
        {"https://host:/", false, false},                     // empty port
        {"https://host:8o/", false, false},
        {"file:///etc/passwd", true, false},
        {"javascript:alert(1)", true, false},
        {"-https://host/", false, false},
        {"mailto:help@talvenor.example", false, false},       // not allowed here
        {"mailto:help@talvenor.example", true, true},
        {"mailto:nobody", true, false},
        {"mailto:-x@y", true, false},
        {"", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::safe_address(c.address, c.mailto_allowed), c.safe) << c.address;
    }
}

TEST(Launcher, RefusedAddressesStartNothing) {
    Recorder rec;
    EXPECT_FALSE(os::open_address("http://talvenor.example/"));
    EXPECT_FALSE(os::open_address("https://host/a b"));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(os::open_address("https://talvenor.example/q"));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", "https://talvenor.example/q"}));
}

TEST(Launcher, FolderMustExistAndIsMadeAbsolute) {
    ScratchGuard cleanup;
    const fs::path dir = scratch("folder");
    const fs::path file = dir / "note.txt";
    std::ofstream(file) << "x";
    EXPECT_FALSE(os::folder_to_open(""));
    EXPECT_FALSE(os::folder_to_open("   "));
    EXPECT_FALSE(os::folder_to_open((dir / "missing").string()));
    EXPECT_FALSE(os::folder_to_open(file.string()));  // a file is never opened

    // A relative text is resolved against the working folder and normalised.
    const fs::path old = fs::current_path();
    fs::current_path(dir.parent_path());
    const auto rel = os::folder_to_open("  ./folder/../folder  ");
    fs::current_path(old);
    ASSERT_TRUE(rel);
    EXPECT_TRUE(rel->is_absolute());
    EXPECT_EQ(*rel, fs::canonical(dir));

    // A folder named like an option still reaches the opener as a path.
    const fs::path dash = scratch("-n");
    Recorder rec;
    fs::current_path(dash.parent_path());
    const auto opt = os::folder_to_open("-n");
    fs::current_path(old);
    ASSERT_TRUE(opt);
    EXPECT_TRUE(os::open_folder(*opt));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].at(0), "xdg-open");
    EXPECT_EQ(rec.calls[0].at(1).front(), '/');
    EXPECT_FALSE(os::open_folder(fs::path("relative")));
    EXPECT_EQ(rec.calls.size(), 1u);
}

// The real opener: a stand-in `xdg-open` first on PATH writes its
// arguments, one per line; text with shell characters arrives unchanged.
TEST(Launcher, StartsXdgOpenWithAnArgumentVector) {
    ScratchGuard cleanup;
    const fs::path bin = scratch("bin");
    const fs::path out = bin / "args.txt";
    const fs::path tool = bin / "xdg-open";
    {
        std::ofstream s(tool);
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out.string() << "'; done\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
    const fs::path odd = scratch("a;b$(touch pwned)");
    const bool started = os::open_folder(fs::canonical(odd));
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started);
    std::string line;
    for (int i = 0; i < 200 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::getline(in, line);
    }
    EXPECT_EQ(line, fs::canonical(odd).string());
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

}  // namespace
