#include "platform/os/os.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/immutable_file.hpp"

namespace fs = std::filesystem;
using platform::os::AtomicWriteOptions;

namespace {

// Sets (or unsets, with nullptr) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-os-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }

    static void put(const fs::path& p, const std::string& text) {
        AtomicWriteOptions o;
        o.sync = false;
        platform::os::write_file_atomic(p, text, o);
    }

    fs::path dir;
};

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders

TEST(OsEnv, EmptyOrUnsetIsAbsent) {
    {
        ScopedEnv v("QV_OS_TEST_VAR", "value");
        EXPECT_EQ(platform::os::env("QV_OS_TEST_VAR"), "value");
    }
    {
        ScopedEnv v("QV_OS_TEST_VAR", "");
        EXPECT_FALSE(platform::os::env("QV_OS_TEST_VAR").has_value());
    }
    {
        ScopedEnv v("QV_OS_TEST_VAR", nullptr);
        EXPECT_FALSE(platform::os::env("QV_OS_TEST_VAR").has_value());
    }
}

TEST(OsFolders, XdgVariablesAndHomeFallbacks) {
    struct Case {
        const char* var;
        std::function<fs::path()> get;
        fs::path fallback;  // relative to HOME
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", platform::os::roaming_data_dir, ".config"},
        {"XDG_DATA_HOME", platform::os::local_data_dir, ".local/share"},
        {"XDG_STATE_HOME", platform::os::local_state_dir, ".local/state"},
    };
    ScopedEnv home("HOME", "/home/student");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.var);
        {
            ScopedEnv v(c.var, "/srv/xdg/place");
            EXPECT_EQ(c.get(), fs::path("/srv/xdg/place"));
        }
        {
            ScopedEnv v(c.var, nullptr);
            EXPECT_EQ(c.get(), fs::path("/home/student") / c.fallback);
        }
        {
            ScopedEnv v(c.var, "");
            EXPECT_EQ(c.get(), fs::path("/home/student") / c.fallback);
        }
        {
            // Relative values are not valid base directories and are ignored.
            ScopedEnv v(c.var, "relative/dir");
            EXPECT_EQ(c.get(), fs::path("/home/student") / c.fallback);
        }
    }
}

TEST(OsFolders, HomeFromVariableElsePasswordDatabase) {
    {
        ScopedEnv home("HOME", "/somewhere/home");
        EXPECT_EQ(platform::os::home_dir(), fs::path("/somewhere/home"));
    }
    const passwd* pw = ::getpwuid(::getuid());
    if (pw == nullptr || pw->pw_dir == nullptr || *pw->pw_dir == '\0')
        GTEST_SKIP() << "no password entry for this user";
    const std::string expected = pw->pw_dir;
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(platform::os::home_dir(), fs::path(expected));
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::os::roaming_data_dir(), fs::path(expected) / ".config");
}

TEST(OsFolders, TempFromTmpdirElseTmp) {
    {
        ScopedEnv t("TMPDIR", "/var/scratch");
        EXPECT_EQ(platform::os::temp_dir(), fs::path("/var/scratch"));
    }
    ScopedEnv t("TMPDIR", nullptr);
    EXPECT_EQ(platform::os::temp_dir(), fs::path("/tmp"));
}

TEST(OsFolders, ExecutablePathIsThisTestProgram) {
    fs::path exe = platform::os::executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(exe));
    EXPECT_EQ(exe.filename(), "platform_os_tests");
}

// ---------------------------------------------------------------------------
// Private temporary folder

TEST_F(TempFolder, PrivateTempDirIsCreatedPrivateAndReused) {
    ScopedEnv t("TMPDIR", dir.c_str());
    const fs::path expected = dir / ("qvtest-" + std::to_string(::getuid()));
    fs::path p = platform::os::private_temp_dir("qvtest");
    EXPECT_EQ(p, expected);
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(mode_of(p), 0700u);
    put(p / "keep.txt", "x");
    // A second call returns the same folder and leaves its content alone.
    EXPECT_EQ(platform::os::private_temp_dir("qvtest"), expected);
    EXPECT_TRUE(fs::exists(p / "keep.txt"));
}

TEST_F(TempFolder, PrivateTempDirTightensLoosePermissions) {
    ScopedEnv t("TMPDIR", dir.c_str());
    const fs::path p = dir / ("qvtest-" + std::to_string(::getuid()));
    ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(p.c_str(), 0777), 0);
    EXPECT_EQ(platform::os::private_temp_dir("qvtest"), p);
    EXPECT_EQ(mode_of(p), 0700u);
}

TEST_F(TempFolder, PrivateTempDirRefusesPlantedSymlink) {
    ScopedEnv t("TMPDIR", dir.c_str());
    const fs::path elsewhere = dir / "attacker";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    const fs::path p = dir / ("qvtest-" + std::to_string(::getuid()));
    fs::create_directory_symlink(elsewhere, p);
    EXPECT_THROW(platform::os::private_temp_dir("qvtest"), std::runtime_error);
    // The link's target is left as it was.
    EXPECT_EQ(mode_of(elsewhere), 0755u);
    EXPECT_TRUE(fs::is_symlink(p));
}

TEST_F(TempFolder, PrivateTempDirRefusesFileInTheWay) {
    ScopedEnv t("TMPDIR", dir.c_str());
    put(dir / ("qvtest-" + std::to_string(::getuid())), "not a folder");
    EXPECT_THROW(platform::os::private_temp_dir("qvtest"), std::runtime_error);
}

TEST_F(TempFolder, PrivateTempDirRefusesAnotherUsersFolder) {
    ScopedEnv t("TMPDIR", dir.c_str());
    const fs::path p = dir / ("qvtest-" + std::to_string(::getuid()));
    ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
    const uid_t other = ::getuid() + 4242;
    if (::chown(p.c_str(), other, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here (needs privileges)";
    EXPECT_THROW(platform::os::private_temp_dir("qvtest"), std::runtime_error);
}

TEST(OsPrivateTemp, RejectsPrefixThatIsAPath) {
    for (const char* bad : {"", ".", "..", "a/b", "../up"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(platform::os::private_temp_dir(bad), std::invalid_argument);
    }
}

// ---------------------------------------------------------------------------
// Atomic writing and reading

TEST_F(TempFolder, AtomicWriteCreatesAndReplaces) {
    const fs::path target = dir / "project.qvn";
    platform::os::write_file_atomic(target, "first");
    EXPECT_EQ(platform::os::read_file(target), "first");
    platform::os::write_file_atomic(target, "second, longer text");
    EXPECT_EQ(platform::os::read_file(target), "second, longer text");
    platform::os::write_file_atomic(target, "");
    EXPECT_EQ(platform::os::read_file(target), "");
    const std::string binary("a\0b\xff\r\n", 6);
    platform::os::write_file_atomic(target, binary);
    EXPECT_EQ(platform::os::read_file(target), binary);
    EXPECT_EQ(entries(), (std::set<std::string>{"project.qvn"}));
}

// Every name the file system takes can be written, up to its 255-byte limit,
// also with a backup of the same length beside it.
TEST_F(TempFolder, AtomicWriteTakesNamesUpToTheLongestAllowed) {
    for (const std::size_t length : {200u, 237u, 238u, 254u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".qvn";
        const std::string backup = std::string(length - 4, 'b') + ".bak";
        platform::os::write_file_atomic(dir / name, "first");
        platform::os::AtomicWriteOptions options;
        options.backup = dir / backup;
        platform::os::write_file_atomic(dir / name, "second", options);
        EXPECT_EQ(platform::os::read_file(dir / name), "second") << length;
        EXPECT_EQ(platform::os::read_file(dir / backup), "first") << length;
        EXPECT_EQ(entries(), (std::set<std::string>{name, backup})) << length;
        fs::remove(dir / name);
        fs::remove(dir / backup);
    }
}

TEST_F(TempFolder, AtomicWriteKeepsBackupOfPreviousContent) {
    const fs::path target = dir / "project.qvn";
    const fs::path backup = dir / "project.qvn.bak";
    AtomicWriteOptions with_backup;
    with_backup.backup = backup;

    // No previous file: no backup is made.
    platform::os::write_file_atomic(target, "v1", with_backup);
    EXPECT_FALSE(fs::exists(backup));

    platform::os::write_file_atomic(target, "v2", with_backup);
    EXPECT_EQ(platform::os::read_file(target), "v2");
    EXPECT_EQ(platform::os::read_file(backup), "v1");

    // An older backup is replaced by the newest previous content.
    platform::os::write_file_atomic(target, "v3", with_backup);
    EXPECT_EQ(platform::os::read_file(target), "v3");
    EXPECT_EQ(platform::os::read_file(backup), "v2");
    EXPECT_EQ(entries(), (std::set<std::string>{"project.qvn", "project.qvn.bak"}));
}

TEST_F(TempFolder, AtomicWriteBackupOnAnotherFileSystemIsCopied) {
    std::string pattern = "/dev/shm/qv-os-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
    const fs::path other = pattern;
    struct stat a {}, b {};
    ::stat(dir.c_str(), &a);
    ::stat(other.c_str(), &b);
    if (a.st_dev == b.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    const fs::path target = dir / "data.txt";
    AtomicWriteOptions o;
    o.backup = other / "data.txt.bak";
    put(target, "old");
    platform::os::write_file_atomic(target, "new", o);
    EXPECT_EQ(platform::os::read_file(target), "new");
    EXPECT_EQ(platform::os::read_file(other / "data.txt.bak"), "old");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(other)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"data.txt.bak"}));
    fs::remove_all(other);
}

TEST_F(TempFolder, AtomicWriteKeepsPermissionsOfReplacedFile) {
    const fs::path target = dir / "settings.json";
    put(target, "{}");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    put(target, "{\"a\": 1}");
    EXPECT_EQ(mode_of(target), 0640u);
}

TEST_F(TempFolder, AtomicWriteFailuresLeaveNothingBehind) {
    // Missing folder: nothing is created anywhere.
    const fs::path missing = dir / "no-such-folder" / "file.txt";
    try {
        platform::os::write_file_atomic(missing, "text");
        FAIL() << "expected a filesystem_error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), missing);
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    EXPECT_TRUE(entries().empty());

    // A folder in the way of the target: the rename fails, the folder stays
    // and the temporary file is removed.
    fs::create_directory(dir / "taken");
    put(dir / "taken" / "inner", "x");
    EXPECT_THROW(platform::os::write_file_atomic(dir / "taken", "text"), fs::filesystem_error);
    EXPECT_EQ(entries(), (std::set<std::string>{"taken"}));
    EXPECT_EQ(platform::os::read_file(dir / "taken" / "inner"), "x");

    // A name that is no file name.
    EXPECT_THROW(platform::os::write_file_atomic(dir / "", "text"), fs::filesystem_error);
    EXPECT_EQ(entries(), (std::set<std::string>{"taken"}));
}

// A target that cannot be replaced: the backup of its content is made
// before the rename fails, and must not stay behind, nor take the place of
// an older backup.
TEST_F(TempFolder, AtomicWriteOverAFileThatCannotBeReplacedLeavesTheFolderAsItWas) {
    const fs::path target = dir / "project.qvn";
    const fs::path backup = dir / "project.qvn.bak";
    put(target, "current");
    put(backup, "older backup");
    const test_support::ImmutableFile fixed(target);
    if (!fixed.made()) GTEST_SKIP() << "no immutable files here (needs privileges and ext4 or alike)";
    AtomicWriteOptions with_backup;
    with_backup.backup = backup;
    EXPECT_THROW(platform::os::write_file_atomic(target, "new", with_backup), fs::filesystem_error);
    EXPECT_EQ(entries(), (std::set<std::string>{"project.qvn", "project.qvn.bak"}));
    EXPECT_EQ(platform::os::read_file(target), "current");
    EXPECT_EQ(platform::os::read_file(backup), "older backup");
    // Without an older backup none is made.
    fs::remove(backup);
    EXPECT_THROW(platform::os::write_file_atomic(target, "new", with_backup), fs::filesystem_error);
    EXPECT_EQ(entries(), (std::set<std::string>{"project.qvn"}));
}

TEST_F(TempFolder, AtomicWriteFailingMidwayKeepsOldContent) {
    // A file-size limit makes the write fail part way, as a full disk would.
    const fs::path target = dir / "project.qvn";
    put(target, "complete old project");

    rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        platform::os::write_file_atomic(target, std::string(100000, 'n'));
    } catch (const fs::filesystem_error& e) {
        threw = true;
        EXPECT_EQ(e.code().value(), EFBIG);
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(platform::os::read_file(target), "complete old project");
    EXPECT_EQ(entries(), (std::set<std::string>{"project.qvn"}));
}

// A file written piece by piece: the target keeps its old content while
// the pieces go to a hidden file beside it, takes the new content whole at
// commit, and a file dropped before its commit, or failing midway, leaves
// the folder as it was.
TEST_F(TempFolder, AtomicFileInPiecesPublishesOnlyAtCommit) {
    const fs::path target = dir / "report.pdf";
    put(target, "old report");
    {
        platform::os::AtomicFile file(target, false);
        file.write("%PDF ");
        file.write(std::string(3u << 20, 'x'));  // past the buffer
        file.write(" end");
        EXPECT_EQ(file.size(), 5u + (3u << 20) + 4u);
        EXPECT_EQ(platform::os::read_file(target), "old report");
        EXPECT_EQ(entries().size(), 2u);
        EXPECT_EQ(file.temp_path().parent_path(), dir);
        file.commit();
        EXPECT_THROW(file.write("more"), std::logic_error);
    }
    EXPECT_EQ(platform::os::read_file(target), "%PDF " + std::string(3u << 20, 'x') + " end");
    EXPECT_EQ(entries(), (std::set<std::string>{"report.pdf"}));

    // Dropped (a cancelled export): the temporary file goes, the target stays.
    {
        platform::os::AtomicFile file(target, false);
        file.write("half a page");
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"report.pdf"}));
    EXPECT_EQ(platform::os::read_file(target).substr(0, 5), "%PDF ");

    // A folder that does not exist: refused at once, nothing made.
    EXPECT_THROW(platform::os::AtomicFile(dir / "missing" / "x.pdf"), fs::filesystem_error);

    // A write failing part way (a full disk).
    rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        platform::os::AtomicFile file(target, false);
        file.write(std::string(100000, 'n'));
        file.commit();
    } catch (const fs::filesystem_error& e) {
        threw = true;
        EXPECT_EQ(e.code().value(), EFBIG);
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(entries(), (std::set<std::string>{"report.pdf"}));
    EXPECT_EQ(platform::os::read_file(target).substr(0, 5), "%PDF ");
}

namespace {

// Hidden files in `dir` but those named in `except`.
std::set<std::string> hidden_files(const fs::path& dir, const std::set<std::string>& except) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".", 0) == 0 && !except.count(name)) names.insert(name);
    }
    return names;
}

// Runs `write` in a child process that dies while writing: either `write`
// is killed by the operating system itself (the file-size limit), or it
// reports through `ready` and waits to be killed.  `while_alive` runs in
// this process while the child is stopped mid-write.
void die_while_writing(const std::function<void(int ready)>& write, const std::function<void()>& while_alive) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        rlimit no_core {};
        ::setrlimit(RLIMIT_CORE, &no_core);
        try {
            write(pipe_fds[1]);
        } catch (...) {
        }
        ::_exit(3);  // not killed: the caller sees a clean exit and fails
    }
    ::close(pipe_fds[1]);
    char byte = 0;
    const bool stopped = ::read(pipe_fds[0], &byte, 1) == 1;
    ::close(pipe_fds[0]);
    if (stopped) {
        while_alive();
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
}

}  // namespace

// A writer killed part way leaves its hidden temporary file; the next write
// into the folder removes it (and any other a dead writer left), while a
// writer still under way keeps its own, and files of other names stay.
TEST_F(TempFolder, AtomicWriteRemovesWhatKilledWritersLeft) {
    const fs::path target = dir / "project.qvn";
    const fs::path backup = dir / "project.qvn.bak";
    AtomicWriteOptions with_backup;
    with_backup.sync = false;
    with_backup.backup = backup;
    const std::string big(2u << 20, 'x');

    struct Case {
        const char* how;
        std::function<void(int)> write;
    };
    const std::vector<Case> cases = {
        {"killed between pieces of a piecewise write",
         [&](int ready) {
             platform::os::AtomicFile file(target, false);
             file.write(big);
             file.write(big);  // past the buffer: on the disk now
             (void)!::write(ready, "r", 1);
             ::pause();
         }},
        {"killed by the file-size limit inside a one-step write",
         [&](int) {
             std::signal(SIGXFSZ, SIG_DFL);
             rlimit small {};
             ::getrlimit(RLIMIT_FSIZE, &small);
             small.rlim_cur = 1u << 20;
             ::setrlimit(RLIMIT_FSIZE, &small);
             platform::os::write_file_atomic(target, big, with_backup);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove_all(dir);
        fs::create_directory(dir);
        put(target, "first");
        platform::os::write_file_atomic(target, "second", with_backup);
        // Files of other names, which are not the writers' own.
        const std::set<std::string> others = {"notes.tmp", "project.qvn.tmp", ".qv-draft.tmp",
                                              ".qv-0123456789ab.tmpx"};
        for (const std::string& name : others) put(dir / name, "keep");
        put(dir / "other.txt", "other");

        die_while_writing(c.write, [&] {
            // The child's temporary file is live: another write beside it
            // leaves it alone.
            const auto live = hidden_files(dir, others);
            EXPECT_EQ(live.size(), 1u);
            put(dir / "other.txt", "other");
            EXPECT_EQ(hidden_files(dir, others), live);
        });
        // As killed: the project and its backup are whole, the dead
        // writer's file is still there.
        EXPECT_EQ(platform::os::read_file(target), "second");
        EXPECT_EQ(platform::os::read_file(backup), "first");
        ASSERT_EQ(hidden_files(dir, others).size(), 1u);
        // What a writer killed between keeping the backup and publishing it
        // leaves (a hidden link to the old content), and what a library
        // writing through a hidden name leaves.
        fs::create_hard_link(target, dir / ".qv-00000000abcd.tmp");
        put(dir / ".qv-0000000000ef.tmp.Ab12Cd", "zip scratch");

        platform::os::write_file_atomic(target, "third", with_backup);
        EXPECT_EQ(platform::os::read_file(target), "third");
        EXPECT_EQ(platform::os::read_file(backup), "second");
        EXPECT_EQ(entries(), (std::set<std::string>{"project.qvn", "project.qvn.bak", "other.txt", "notes.tmp",
                                                    "project.qvn.tmp", ".qv-draft.tmp",
                                                    ".qv-0123456789ab.tmpx"}));
    }
}

// Two writers under way in one folder (threads of one program here) each
// keep their own temporary file until they publish it.
TEST_F(TempFolder, AtomicFileUnderWayKeepsItsFileWhileOthersWriteBeside) {
    const fs::path report = dir / "report.pdf";
    platform::os::AtomicFile file(report, false);
    file.write(std::string(3u << 20, 'p'));
    const fs::path temp = file.temp_path();
    std::thread other([&] {
        for (int i = 0; i < 5; ++i) put(dir / "project.qvn", std::to_string(i));
    });
    other.join();
    EXPECT_TRUE(fs::exists(temp));
    file.commit();
    EXPECT_EQ(platform::os::read_file(report).size(), 3u << 20);
    EXPECT_EQ(entries(), (std::set<std::string>{"project.qvn", "report.pdf"}));
}

TEST_F(TempFolder, ReaderNeverSeesPartialContent) {
    // A reader racing a writer sees one whole version or the other.
    const fs::path target = dir / "shared.txt";
    const std::string a(300000, 'a');
    const std::string b(700000, 'b');
    put(target, a);

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::string got = platform::os::read_file(target);
            if (got != a && got != b) ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 60; ++i) put(target, (i % 2) ? a : b);
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(entries(), (std::set<std::string>{"shared.txt"}));
}

TEST_F(TempFolder, ReadFileErrorsCarryPathAndCode) {
    try {
        platform::os::read_file(dir / "absent.txt");
        FAIL() << "expected a filesystem_error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), dir / "absent.txt");
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    EXPECT_THROW(platform::os::read_file(dir), fs::filesystem_error);
}
