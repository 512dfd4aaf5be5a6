#include "utils/applog.hpp"

#include "core/errors.hpp"
#include "platform/os/os.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace applog = utils::applog;
using utils_test::ScopedEnv;
using utils_test::ScratchDir;

namespace {

std::string slurp(const fs::path& p) { return platform::os::read_file(p); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Every test starts with an unconfigured log whose folders are all inside a
// scratch folder; the environment and the configuration are restored after.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("QUORVANE_LOG_DIR", (scratch / "override").string());
        env.unset("LOCALAPPDATA");
        env.set("XDG_STATE_HOME", (scratch / "state").string());
        env.set("TMPDIR", (scratch / "tmp").string());
        fs::create_directories(scratch / "tmp");
        applog::detail::reset_for_testing();
    }
    void TearDown() override { applog::detail::reset_for_testing(); }

    fs::path log_file() const { return scratch / "override" / "quorvane.log"; }

    ScratchDir scratch;
    ScopedEnv env;
};

// ---------------------------------------------------------------------------
// Folders

TEST_F(LogTest, OverrideFolderIsUsedUnchangedWithoutSubfolder) {
    const auto path = applog::log_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path), scratch / "override" / "quorvane.log");
    // Asking for the path makes the folder but not the file.
    EXPECT_TRUE(fs::is_directory(scratch / "override"));
    EXPECT_FALSE(fs::exists(log_file()));
    applog::warning("first");
    EXPECT_TRUE(fs::exists(log_file()));
}

TEST_F(LogTest, EmptyOverrideCountsAsUnsetAndLocalAppDataComesNext) {
    env.set("QUORVANE_LOG_DIR", "");
    env.set("LOCALAPPDATA", (scratch / "local").string());
    EXPECT_EQ(fs::path(*applog::log_path()), scratch / "local" / "Quorvane" / "logs" / "quorvane.log");
}

TEST_F(LogTest, UncreatableOverrideFallsBackToLocalAppData) {
    // A regular file stands where the override folder's parent should be.
    std::ofstream(scratch / "blocker") << "x";
    env.set("QUORVANE_LOG_DIR", (scratch / "blocker" / "logs").string());
    env.set("LOCALAPPDATA", (scratch / "local").string());
    EXPECT_EQ(fs::path(*applog::log_path()), scratch / "local" / "Quorvane" / "logs" / "quorvane.log");
}

TEST_F(LogTest, WithoutOverridesThePerUserStateFolderIsUsed) {
    env.unset("QUORVANE_LOG_DIR");
    EXPECT_EQ(fs::path(*applog::log_path()), scratch / "state" / "Quorvane" / "logs" / "quorvane.log");
    // Created private.
    const auto perms = fs::status(scratch / "state" / "Quorvane" / "logs").permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(LogTest, TemporaryFallbackIsAPrivatePerUserFolder) {
    env.unset("QUORVANE_LOG_DIR");
    std::ofstream(scratch / "state") << "not a folder";
    const auto path = applog::log_path();
    ASSERT_TRUE(path);
    const fs::path expected_dir = platform::os::private_temp_dir("Quorvane") / "logs";
    EXPECT_EQ(fs::path(*path), expected_dir / "quorvane.log");
    EXPECT_EQ(fs::path(*path).parent_path().parent_path().parent_path(), scratch / "tmp");
}

TEST_F(LogTest, NoUsableFolderDiscardsSilently) {
    std::ofstream(scratch / "blocker") << "x";
    env.set("QUORVANE_LOG_DIR", (scratch / "blocker" / "a").string());
    env.set("XDG_STATE_HOME", (scratch / "blocker" / "b").string());
    env.set("TMPDIR", (scratch / "blocker" / "c").string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(applog::log_path().has_value());
    applog::warning("dropped %s", "quietly");
    applog::log_exception("dropped", std::make_exception_ptr(core::ValueError("x")));
    applog::debug("bad %d", "mismatch");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(applog::get_logger().discards());
}

TEST_F(LogTest, ConcurrentFirstUseConfiguresOnceAndKeepsLinesWhole) {
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < 8; ++t) {
        std::string name = "w";
        name += std::to_string(t);
        threads.push_back(applog::spawn(name, [&go, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) applog::warning("thread %d line %d", t, i);
        }));
    }
    go = true;
    for (auto& th : threads) th.join();
    const auto lines = lines_of(slurp(log_file()));
    ASSERT_EQ(lines.size(), 400u);
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} WARNING \[w(\d)\] quorvane: thread (\d) line \d+)");
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(m[1], m[2]);
    }
}

// ---------------------------------------------------------------------------
// Record lines

TEST_F(LogTest, RecordLineHasTimeLevelThreadAndLoggerName) {
    applog::warning("value %s and %d%%", "x", 5);
    applog::debug("plain 100% text");
    const std::string text = slurp(log_file());
    const std::regex shape(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} WARNING \[MainThread\] quorvane: value x and 5%\n)"
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} DEBUG \[MainThread\] quorvane: plain 100% text\n)");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST_F(LogTest, LogExceptionWithAnUnthrownException) {
    applog::log_exception("Save failed 100%", std::make_exception_ptr(core::ValueError("disk full")));
    const std::string text = slurp(log_file());
    // message, a line break, the single last line, then the record's own end.
    EXPECT_THAT(text, testing::EndsWith(" ERROR [MainThread] quorvane: Save failed 100%\nValueError: disk full\n\n"));
}

TEST_F(LogTest, LogExceptionAttachesTheExceptionBeingHandled) {
    applog::log_exception("outside");
    try {
        throw std::runtime_error("inner problem");
    } catch (...) {
        applog::log_exception("inside", nullptr, applog::Level::Warning);
    }
    const auto lines = lines_of(slurp(log_file()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], testing::EndsWith(" ERROR [MainThread] quorvane: outside"));
    EXPECT_THAT(lines[1], testing::EndsWith(" WARNING [MainThread] quorvane: inside"));
    EXPECT_EQ(lines[2], "runtime_error: inner problem");
}

TEST_F(LogTest, ChainedCausesComeFirst) {
    std::exception_ptr chained;
    try {
        try {
            throw core::KeyError("k");
        } catch (...) {
            std::throw_with_nested(core::ValueError("outer"));
        }
    } catch (...) {
        chained = std::current_exception();
    }
    EXPECT_EQ(applog::format_exception(chained),
              "KeyError: k\n\nThe error above caused the following one:\n\n"
              "ValueError: outer\n");
    EXPECT_EQ(applog::exception_type_name(chained), "ValueError");
}

TEST_F(LogTest, InvalidUtf8IsReplacedSoTheFileStaysUtf8) {
    applog::warning("name %s", std::string("bad\xff\xfe end \xc3\xa9"));
    EXPECT_THAT(slurp(log_file()), testing::EndsWith("name bad\xEF\xBF\xBD\xEF\xBF\xBD end \xc3\xa9\n"));
}

TEST_F(LogTest, MismatchedArgumentsLoseTheRecordWithANoteOnStderr) {
    testing::internal::CaptureStderr();
    applog::warning("two %s %s", "only one");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::HasSubstr("Logging error"));
    applog::warning("after");
    const auto lines = lines_of(slurp(log_file()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], testing::EndsWith("quorvane: after"));
}

TEST_F(LogTest, PlantedSymlinkIsNotFollowed) {
    fs::create_directories(scratch / "override");
    std::ofstream(scratch / "victim") << "precious";
    fs::create_symlink(scratch / "victim", log_file());
    testing::internal::CaptureStderr();
    applog::warning("secret");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(scratch / "victim"), "precious");
}

// ---------------------------------------------------------------------------
// What stands at the log's name

// Something planted at the override folder's log name passes the folder over
// for the next one (here LOCALAPPDATA), as for a folder that cannot be made.
class PlantedLogTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        fs::create_directories(scratch / "override");
        env.set("LOCALAPPDATA", (scratch / "local").string());
    }
    fs::path next_log() const { return scratch / "local" / "Quorvane" / "logs" / "quorvane.log"; }

    // The log goes to the next folder and a record reaches it; the record
    // is written within seconds (a blocked open would hang it forever).
    void expect_next_folder_used() {
        const auto path = applog::log_path();
        ASSERT_TRUE(path);
        EXPECT_EQ(fs::path(*path), next_log());
        auto done = std::async(std::launch::async, [] { applog::warning("after the plant"); });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the record blocked";
            // Release a writer stuck on a FIFO so the test can end.
            const int reader = ::open(log_file().c_str(), O_RDONLY | O_NONBLOCK);
            done.wait();
            if (reader >= 0) ::close(reader);
        }
        EXPECT_THAT(slurp(next_log()), testing::HasSubstr("after the plant"));
    }
};

TEST_F(PlantedLogTest, FifoWithoutReader) {
    ASSERT_EQ(::mkfifo(log_file().c_str(), 0600), 0);
    expect_next_folder_used();
}

TEST_F(PlantedLogTest, FifoWithAReader) {
    ASSERT_EQ(::mkfifo(log_file().c_str(), 0600), 0);
    const int reader = ::open(log_file().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    expect_next_folder_used();
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);  // nothing went into the pipe
    ::close(reader);
}

TEST_F(PlantedLogTest, HardLinkedFile) {
    std::ofstream(scratch / "elsewhere") << "precious";
    fs::create_hard_link(scratch / "elsewhere", log_file());
    expect_next_folder_used();
    EXPECT_EQ(slurp(scratch / "elsewhere"), "precious");
}

TEST_F(PlantedLogTest, FileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    std::ofstream(log_file()) << "theirs";
    ASSERT_EQ(::chown(log_file().c_str(), 65534, 65534), 0);
    expect_next_folder_used();
    EXPECT_EQ(slurp(log_file()), "theirs");
}

TEST_F(PlantedLogTest, ThisUsersOwnLogIsContinued) {
    std::ofstream(log_file()) << "earlier run\n";
    EXPECT_EQ(fs::path(*applog::log_path()), log_file());
    applog::warning("this run");
    EXPECT_THAT(slurp(log_file()), testing::StartsWith("earlier run\n"));
    EXPECT_THAT(slurp(log_file()), testing::HasSubstr("this run"));
}

// A FIFO planted after the folder was chosen loses the record with a note on
// the error stream; the caller is not held up.
TEST_F(LogTest, FifoPlantedAfterConfigurationDoesNotBlock) {
    ASSERT_EQ(fs::path(*applog::log_path()), log_file());
    ASSERT_EQ(::mkfifo(log_file().c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    auto done = std::async(std::launch::async, [] { applog::warning("lost"); });
    const bool finished = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        const int reader = ::open(log_file().c_str(), O_RDONLY | O_NONBLOCK);
        done.wait();
        if (reader >= 0) ::close(reader);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(finished) << "the record blocked";
}

// An existing folder this user cannot write in is passed over.  Permission
// bits do not bind root, so as root the check runs in a child process that
// has given up root for the unprivileged "nobody" user.
TEST_F(LogTest, UnwritableFolderIsPassedOver) {
    const bool root = ::geteuid() == 0;
    const fs::path ro = scratch / "ro";
    const fs::path local = scratch / "local";
    fs::create_directories(ro);
    fs::create_directories(local);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (root) {
        fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        ASSERT_EQ(::chown(local.c_str(), 65534, 65534), 0);
    }
    env.set("QUORVANE_LOG_DIR", ro.string());
    env.set("LOCALAPPDATA", local.string());
    const fs::path expected = local / "Quorvane" / "logs" / "quorvane.log";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only plain calls from here on; the result is the exit status.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        if (::access(ro.c_str(), W_OK) == 0) ::_exit(11);  // the folder must really be unwritable now
        applog::detail::reset_for_testing();
        const auto path = applog::log_path();
        if (!path) ::_exit(12);
        if (fs::path(*path) != expected) ::_exit(13);
        applog::warning("from the child");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot switch to the user nobody here";
    ASSERT_NE(WEXITSTATUS(status), 11) << "the folder is writable for the test user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "12: no log path; 13: the unwritable folder was chosen";
    EXPECT_FALSE(fs::exists(ro / "quorvane.log"));
    EXPECT_THAT(slurp(expected), testing::HasSubstr("from the child"));
}

TEST(LogFolderCheck, RefusesWhatTheLogMayNotAppendTo) {
    ScratchDir dir;
    EXPECT_NO_THROW(applog::detail::check_log_folder(dir.path()));  // no file yet
    std::ofstream(dir / "quorvane.log") << "x";
    EXPECT_NO_THROW(applog::detail::check_log_folder(dir.path()));
    fs::create_hard_link(dir / "quorvane.log", dir / "second");
    EXPECT_THROW(applog::detail::check_log_folder(dir.path()), std::system_error);
    fs::remove(dir / "second");
    EXPECT_NO_THROW(applog::detail::check_log_folder(dir.path()));
    fs::remove(dir / "quorvane.log");
    fs::create_directory(dir / "quorvane.log");
    EXPECT_THROW(applog::detail::check_log_folder(dir.path()), std::system_error);
    EXPECT_THROW(applog::detail::check_log_folder(dir / "missing"), std::system_error);
}

// ---------------------------------------------------------------------------
// Rollover

TEST_F(LogTest, RolloverAtTheExactSizeBoundary) {
    fs::create_directories(scratch / "override");
    // "YYYY-mm-dd HH:MM:SS,mmm WARNING [MainThread] quorvane: " is 55 chars.
    const std::string message = "abc";
    const std::uint64_t line_len = 55 + message.size() + 1;

    // size + line = max - 1: appended to the same file.
    std::ofstream(log_file(), std::ios::binary) << std::string(applog::MAX_BYTES - line_len - 1, 'x');
    applog::warning("%s", message);
    EXPECT_FALSE(fs::exists(scratch / "override" / "quorvane.log.1"));
    EXPECT_EQ(fs::file_size(log_file()), applog::MAX_BYTES - 1);

    // size + line = max exactly: the record starts a new file.
    applog::detail::reset_for_testing();
    std::ofstream(log_file(), std::ios::binary | std::ios::trunc) << std::string(applog::MAX_BYTES - line_len, 'y');
    applog::warning("%s", message);
    ASSERT_TRUE(fs::exists(scratch / "override" / "quorvane.log.1"));
    EXPECT_EQ(fs::file_size(scratch / "override" / "quorvane.log.1"), applog::MAX_BYTES - line_len);
    EXPECT_EQ(fs::file_size(log_file()), line_len);
}

TEST_F(LogTest, RolloverCountsCharactersNotBytes) {
    fs::create_directories(scratch / "override");
    // Nine characters in 18 bytes: "é" is two bytes.
    const std::string message = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    const std::uint64_t line_chars = 55 + 9 + 1;
    std::ofstream(log_file(), std::ios::binary) << std::string(applog::MAX_BYTES - line_chars - 1, 'x');
    applog::warning("%s", message);
    EXPECT_FALSE(fs::exists(scratch / "override" / "quorvane.log.1"));
}

TEST(RotatingFile, ManyRolloversKeepThreeBackupsNewestFirst) {
    ScratchDir dir;
    applog::detail::RotatingFile file(dir / "quorvane.log", 25, 3);
    for (int i = 0; i < 10; ++i) file.write("record " + std::to_string(i) + "\n");  // 9 chars each
    // Two records fit per file (9 + 9 < 25, 18 + 9 >= 25).
    EXPECT_EQ(slurp(dir / "quorvane.log"), "record 8\nrecord 9\n");
    EXPECT_EQ(slurp(dir / "quorvane.log.1"), "record 6\nrecord 7\n");
    EXPECT_EQ(slurp(dir / "quorvane.log.2"), "record 4\nrecord 5\n");
    EXPECT_EQ(slurp(dir / "quorvane.log.3"), "record 2\nrecord 3\n");
    EXPECT_FALSE(fs::exists(dir / "quorvane.log.4"));
}

TEST(RotatingFile, AnEmptyFileIsNeverRolledOver) {
    ScratchDir dir;
    applog::detail::RotatingFile file(dir / "quorvane.log", 10, 3);
    file.write("a much longer line than ten\n");
    EXPECT_FALSE(fs::exists(dir / "quorvane.log.1"));
    file.write("next\n");
    EXPECT_EQ(slurp(dir / "quorvane.log.1"), "a much longer line than ten\n");
    EXPECT_EQ(slurp(dir / "quorvane.log"), "next\n");
}

// ---------------------------------------------------------------------------
// %-formatting

TEST(PercentFormat, Conversions) {
    using applog::LogArg;
    const struct {
        const char* format;
        std::vector<LogArg> args;
        const char* expected;
    } cases[] = {
        {"no args 100%", {}, "no args 100%"},
        {"%s|%s|%s", {LogArg("t"), LogArg(2.5), LogArg(3)}, "t|2.5|3"},
        {"%d %i %u", {LogArg(-7), LogArg(7.9), LogArg(8u)}, "-7 7 8"},
        {"%.2f %f", {LogArg(3.14159), LogArg(1)}, "3.14 1.000000"},
        {"%g %g", {LogArg(0.0001), LogArg(1e20)}, "0.0001 1e+20"},
        {"%e", {LogArg(1234.5)}, "1.234500e+03"},
        {"%x %X", {LogArg(255), LogArg(255)}, "ff FF"},
        {"%r", {LogArg("it's")}, "'it\\'s'"},
        {"%5d|%-4s|%05.1f", {LogArg(42), LogArg("ab"), LogArg(-2.25)}, "   42|ab  |-02.2"},
        {"100%% of %s", {LogArg("it")}, "100% of it"},
    };
    for (const auto& c : cases) EXPECT_EQ(applog::percent_format(c.format, c.args), c.expected) << c.format;
}

TEST(PercentFormat, MismatchFails) {
    using applog::LogArg;
    EXPECT_THROW(applog::percent_format("%s %s", {LogArg("a")}), core::TypeError);
    EXPECT_THROW(applog::percent_format("%s", {LogArg("a"), LogArg("b")}), core::TypeError);
    EXPECT_THROW(applog::percent_format("%d", {LogArg("a")}), core::TypeError);
    EXPECT_THROW(applog::percent_format("%q", {LogArg("a")}), core::ValueError);
}

// ---------------------------------------------------------------------------
// Short text and the error hooks

TEST(ShortText, TypeNameColonTextCutAt300Characters) {
    EXPECT_EQ(applog::short_text(nullptr), "Unknown error");
    EXPECT_EQ(applog::short_text(std::make_exception_ptr(core::ValueError(""))), "ValueError: ");
    EXPECT_EQ(applog::short_text(std::make_exception_ptr(std::runtime_error("boom"))), "runtime_error: boom");
    EXPECT_EQ(applog::short_text(std::make_exception_ptr(42)), "int: ");

    // "ValueError: " is 12 characters.
    const std::string exact(288, 'a');
    EXPECT_EQ(applog::short_text(std::make_exception_ptr(core::ValueError(exact))), "ValueError: " + exact);
    const std::string longer(289, 'b');
    const std::string cut = applog::short_text(std::make_exception_ptr(core::ValueError(longer)));
    EXPECT_EQ(cut, "ValueError: " + std::string(285, 'b') + "\u2026");
    EXPECT_EQ(applog::detail::utf8_length(cut), 298u);

    // Multi-byte characters are never split.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "\xc3\xa9";
    const std::string w = applog::short_text(std::make_exception_ptr(core::ValueError(wide)));
    EXPECT_EQ(applog::detail::utf8_length(w), 298u);
    EXPECT_THAT(w, testing::EndsWith("\xc3\xa9\u2026"));
}

class RecordingHost : public applog::ErrorBoxHost {
public:
    void schedule_error_box(const std::string& title, const std::string& body) override {
        std::lock_guard<std::mutex> g(m);
        boxes.emplace_back(title, body);
    }
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> boxes;
};

class ThrowingHost : public applog::ErrorBoxHost {
public:
    void schedule_error_box(const std::string&, const std::string&) override {
        throw std::runtime_error("toolkit gone");
    }
};

TEST_F(LogTest, ShowErrorWithoutRootDoesNothingNotEvenConfigure) {
    applog::show_error(nullptr, "T", "M");
    EXPECT_FALSE(fs::exists(scratch / "override"));
}

TEST_F(LogTest, ShowErrorAddsTheLogPointerAndSwallowsHostFailures) {
    auto host = std::make_shared<RecordingHost>();
    applog::show_error(host, "Title", "Lead.\nValueError: x");
    ASSERT_EQ(host->boxes.size(), 1u);
    EXPECT_EQ(host->boxes[0].first, "Title");
    EXPECT_EQ(host->boxes[0].second,
              "Lead.\nValueError: x\n\nDetails were written to the log:\n" + log_file().string());
    EXPECT_NO_THROW(applog::show_error(std::make_shared<ThrowingHost>(), "T", "M"));
}

TEST_F(LogTest, ShowErrorWithoutLogFolderLeavesThePointerOut) {
    std::ofstream(scratch / "blocker") << "x";
    env.set("QUORVANE_LOG_DIR", (scratch / "blocker" / "a").string());
    env.set("XDG_STATE_HOME", (scratch / "blocker" / "b").string());
    env.set("TMPDIR", (scratch / "blocker" / "c").string());
    auto host = std::make_shared<RecordingHost>();
    applog::show_error(host, "T", "Body");
    ASSERT_EQ(host->boxes.size(), 1u);
    EXPECT_EQ(host->boxes[0].second, "Body");
}

class HookTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        host = std::make_shared<RecordingHost>();
        applog::install(host);
    }
    void TearDown() override {
        applog::install(nullptr);
        LogTest::TearDown();
    }
    std::shared_ptr<RecordingHost> host;
};

TEST_F(HookTest, InstallWritesTheStartLine) {
    const auto lines = lines_of(slurp(log_file()));
    ASSERT_GE(lines.size(), 1u);
    const std::regex start(R"(.* INFO \[MainThread\] quorvane: Quorvane started \(pid (\d+), \S+ .+\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, start)) << lines[0];
    EXPECT_EQ(m[1].str(), std::to_string(::getpid()));
}

TEST_F(HookTest, FailedWorkerThreadIsLoggedAndBoxed) {
    applog::spawn("layout-1", [] { throw core::ValueError("page too small"); }).join();
    const std::string text = slurp(log_file());
    EXPECT_THAT(text, testing::HasSubstr(" ERROR [layout-1] quorvane: Unhandled exception in thread layout-1\n"
                                         "ValueError: page too small\n"));
    ASSERT_EQ(host->boxes.size(), 1u);
    EXPECT_EQ(host->boxes[0].first, "Quorvane \u2014 Background task failed");
    EXPECT_EQ(host->boxes[0].second, "A background task failed.\nValueError: page too small\n\n"
                                     "Details were written to the log:\n" + log_file().string());
}

TEST_F(HookTest, WorkerWithoutANameIsMarkedWithAQuestionMark) {
    applog::report_thread_failure(std::nullopt, std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_THAT(slurp(log_file()), testing::HasSubstr("quorvane: Unhandled exception in thread ?\n"));
}

TEST_F(HookTest, CallbackFailureIsLoggedPrintedAndBoxed) {
    testing::internal::CaptureStderr();
    applog::report_callback_failure(std::make_exception_ptr(core::KeyError("member 7")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KeyError: member 7\n");
    EXPECT_THAT(slurp(log_file()), testing::HasSubstr(" ERROR [MainThread] quorvane: Tk callback error\nKeyError: member 7\n"));
    ASSERT_EQ(host->boxes.size(), 1u);
    EXPECT_EQ(host->boxes[0].first, "Quorvane \u2014 Error");
    EXPECT_EQ(host->boxes[0].second, "The last action failed.\nKeyError: member 7\n\n"
                                     "Details were written to the log:\n" + log_file().string());
}

TEST_F(HookTest, UncaughtWithoutAnExceptionSaysUnknownError) {
    testing::internal::CaptureStderr();
    applog::report_uncaught(nullptr);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(host->boxes.size(), 1u);
    EXPECT_EQ(host->boxes[0].first, "Quorvane \u2014 Unexpected error");
    EXPECT_THAT(host->boxes[0].second, testing::StartsWith("An unexpected error occurred.\nUnknown error\n\n"));
}

TEST_F(LogTest, InstallWithoutRootShowsNoBox) {
    applog::install(nullptr);
    EXPECT_EQ(applog::installed_root(), nullptr);
    testing::internal::CaptureStderr();
    applog::report_callback_failure(std::make_exception_ptr(std::runtime_error("x")));
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(slurp(log_file()), testing::HasSubstr("Tk callback error"));
}

TEST_F(LogTest, TerminateHandlerLogsBeforeAborting) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path file = log_file();
    EXPECT_DEATH(
        {
            applog::install(nullptr);
            try {
                throw core::ValueError("escaped");
            } catch (...) {
                std::terminate();  // as when an exception escapes a noexcept frame
            }
        },
        "");
    EXPECT_THAT(slurp(file), testing::HasSubstr("quorvane: Unhandled exception\nValueError: escaped\n"));
}

}  // namespace
