#include "app/project_io.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/json.hpp"
#include "persistence/project_format.hpp"
#include "platform/os/os.hpp"
#include "support/temp_log.hpp"

namespace fs = std::filesystem;
using core::Value;
namespace io = app::project_io;

namespace {

[[maybe_unused]] auto* const kLog = test_support::temp_log();

// Points the per-user folders at a private temporary folder.
class ProjectFolders : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv-projio-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ::setenv("APPDATA", (root_ / "roaming").c_str(), 1);
        ::setenv("LOCALAPPDATA", (root_ / "local").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("APPDATA");
        ::unsetenv("LOCALAPPDATA");
        std::error_code ec;
        fs::permissions(io::settings_path().parent_path(), fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    fs::path touch(const std::string& name) {
        fs::path p = root_ / name;
        std::ofstream(p) << "x";
        return p;
    }
    static void set_mtime(const fs::path& p, std::chrono::system_clock::time_point t) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
    fs::path root_;
};

std::vector<std::string> stored_recent() {
    Value data = io::load_settings();
    std::vector<std::string> out;
    if (const Value* list = data.find("recent_files"))
        for (const Value& v : list->as_list()) out.push_back(v.as_text());
    return out;
}

}  // namespace

TEST(ProjectFingerprint, CanonicalTextAndDigest) {
    Value v = core::json::parse(R"({"b": "\u00fc", "a": [1, 2.0]})");
    EXPECT_EQ(io::canonical_text(v), R"({"a": [1, 2.0], "b": "\u00fc"})");
    EXPECT_EQ(io::fingerprint_of(v), "74c9c554ec1481ad4ba9f9a5d55d70de17d7f109");
    EXPECT_EQ(io::fingerprint_of(Value::Map{}), "bf21a9e8fbc5a3846fb05b4fa0859e0917b2202f");
    // The stamps take no part; key order takes no part; row order does.
    Value a = core::json::parse(R"({"app_version": "1", "created_utc": "x", "modified_utc": "y", "rows": [[1], [2]]})");
    Value b = core::json::parse(R"({"rows": [[1], [2]], "modified_utc": "z"})");
    Value c = core::json::parse(R"({"rows": [[2], [1]]})");
    EXPECT_EQ(io::fingerprint_of(a), io::fingerprint_of(b));
    EXPECT_NE(io::fingerprint_of(a), io::fingerprint_of(c));
    EXPECT_TRUE(io::differs("abc", std::nullopt));
    EXPECT_FALSE(io::differs("abc", std::string("abc")));
}

TEST(ProjectTitle, NamesAndTitles) {
    persistence::ProjectState s;
    EXPECT_EQ(io::window_title(s, false), "Quorvane \xE2\x80\x94 Untitled");
    EXPECT_EQ(io::proposed_file_name(s), "project.qvn");
    s.project_path = "/home/u/bridge.qvn";
    EXPECT_EQ(io::window_title(s, true), "\xE2\x80\xA2 Quorvane \xE2\x80\x94 bridge");
    s.project_path = "/home/u/b1.qvn";
    EXPECT_EQ(io::proposed_file_name(s), "b1.qvn");
    s.project_title = "Bridge A";
    EXPECT_EQ(io::display_name(s), "Bridge A");
    EXPECT_EQ(io::proposed_file_name(s), "Bridge A.qvn");
    s.project_title = "Untitled";
    EXPECT_EQ(io::proposed_file_name(s), "project.qvn");
    s.project_title = "a/b\\c\td";
    EXPECT_EQ(io::proposed_file_name(s), "a_b_c_d.qvn");
    EXPECT_EQ(io::display_name(s), "a/b\\c\td");  // the title itself is unchanged
    s.project_title = "";
    EXPECT_EQ(io::display_name(s), "b1");
}

TEST_F(ProjectFolders, RecentFilesKeepEightMostRecentFirst) {
    EXPECT_TRUE(io::recent_files().empty());
    std::vector<std::string> paths;
    for (int k = 0; k < 9; ++k) paths.push_back(touch("p" + std::to_string(k) + ".qvn").string());
    for (const auto& p : paths) io::push_recent(p);
    auto stored = stored_recent();
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored.front(), paths[8]);
    EXPECT_EQ(stored.back(), paths[1]);
    io::push_recent(paths[4]);
    stored = stored_recent();
    EXPECT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored.front(), paths[4]);
    // Variants of one path are distinct entries; a deleted file is not
    // returned but stays stored.
    const std::string upper = (root_ / "P8.QVN").string();
    io::push_recent(upper);
    io::push_recent(root_.string() + "//p8.qvn");
    EXPECT_EQ(stored_recent().size(), 8u);
    fs::remove(paths[4]);
    auto listed = io::recent_files();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), paths[4]), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), upper), 0);  // never existed
    auto all = stored_recent();
    EXPECT_EQ(std::count(all.begin(), all.end(), paths[4]), 1);
    io::clear_recent();
    EXPECT_TRUE(stored_recent().empty());
}

TEST_F(ProjectFolders, SettingsKeepOtherSectionsAndUnreadableFilesAreLeftAlone) {
    const fs::path file = io::settings_path();
    platform::os::write_file_atomic(file, R"({"preferences": {"a": 1}, "other": [2], "update_check": {}})");
    const std::string p = touch("x.qvn").string();
    io::push_recent(p);
    Value data = io::load_settings();
    std::vector<std::string> keys;
    for (const auto& [k, v] : data.as_map()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"preferences", "other", "update_check", "recent_files"}));
    EXPECT_EQ(data.get("preferences").get("a").as_int(), 1);
    // A damaged file reads as {} but is not overwritten by the list.
    for (const std::string& damaged : {std::string("{\"preferences\": {\"a\": 1"), std::string("[1, 2]"),
                                      std::string("\xEF\xBB\xBF{}")}) {
        platform::os::write_file_atomic(file, damaged);
        EXPECT_EQ(io::load_settings().size(), 0u);
        io::push_recent(p);
        io::clear_recent();
        EXPECT_EQ(platform::os::read_file(file), damaged);
    }
    // No file: clear_recent makes one with an empty list.
    fs::remove(file);
    io::clear_recent();
    EXPECT_EQ(platform::os::read_file(file), "{\r\n \"recent_files\": []\r\n}");
    // A folder that does not allow writing: nothing changes, nothing thrown.
    if (::geteuid() != 0) {
        const std::string before = platform::os::read_file(file);
        fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NO_THROW(io::push_recent(p));
        fs::permissions(file.parent_path(), fs::perms::owner_all);
        EXPECT_EQ(platform::os::read_file(file), before);
    }
}

TEST_F(ProjectFolders, AutosaveWriteAndDiscard) {
    persistence::ProjectState s;
    io::discard_autosave(s);  // nothing yet
    const fs::path written = io::write_autosave(s, persistence::capture({}));
    ASSERT_TRUE(s.autosave_id);
    EXPECT_EQ(s.autosave_id->size(), 32u);
    EXPECT_EQ((*s.autosave_id)[12], '4');
    EXPECT_EQ(written, io::autosave_dir() / (*s.autosave_id + ".qvn"));
    Value doc = persistence::read(written);  // an autosave is a project file
    EXPECT_EQ(doc.get("autosave_source").as_text(), "");
    io::discard_autosave(s);
    EXPECT_FALSE(fs::exists(written));
    io::discard_autosave(s);
    s.project_path = "/x/y.qvn";
    EXPECT_EQ(io::write_autosave(s, persistence::capture({})), written);
    EXPECT_EQ(persistence::read(written).get("autosave_source").as_text(), "/x/y.qvn");
}

// An instance that still runs owns its autosave: another instance started
// later does not offer it for recovery.  Ownership is a lock that the
// system drops with the process, so the work of a killed instance is
// offered at once.
TEST_F(ProjectFolders, RecoveryLeavesTheAutosavesOfRunningInstancesAlone) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::system_clock::now();
    const fs::path dir = io::autosave_dir();
    // This process as a running instance with unsaved work.
    persistence::ProjectState running;
    const fs::path mine = io::write_autosave(running, persistence::capture({}));
    set_mtime(mine, now - 60s);
    // An instance in a child process that is killed while it holds its lock.
    const fs::path crashed = dir / "crashed.qvn";
    persistence::write(crashed, Value::Map{{"autosave_source", ""}}, false);
    set_mtime(crashed, now - 120s);
    std::optional<platform::os::FileLock> lock = platform::os::FileLock::try_acquire(dir / "crashed.lock");
    ASSERT_TRUE(lock);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) ::pause();  // holds the inherited lock until killed
    }
    lock.reset();  // now only the child holds it

    // Seen from a second instance (another identifier).
    EXPECT_TRUE(io::pending_recoveries(std::string("second"), now).empty());
    EXPECT_TRUE(io::autosave_owned_by_running_instance(mine));
    EXPECT_TRUE(io::autosave_owned_by_running_instance(crashed));

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(io::autosave_owned_by_running_instance(crashed));
    EXPECT_EQ(io::pending_recoveries(std::string("second"), now), std::vector<fs::path>{crashed});
    // Removing a dead instance's autosave takes its lock file too.
    io::remove_autosave_file(crashed);
    EXPECT_FALSE(fs::exists(dir / "crashed.lock"));

    // Once this instance has saved, it owns nothing; a later autosave owns again.
    io::discard_autosave(running);
    EXPECT_FALSE(io::autosave_owned_by_running_instance(mine));
    io::write_autosave(running, persistence::capture({}));
    set_mtime(mine, now - 60s);
    EXPECT_TRUE(io::pending_recoveries(std::string("second"), now).empty());
    io::discard_autosave(running);
}

// The work of an instance that was killed is offered at the first start
// after, however short ago it was written: its lock tells, not its time.
// A child process writes its autosave (after this process started) and is
// killed; a file dated ten minutes ahead (a file system whose clock runs
// ahead of this one's) with a free lock is offered too.  Only a file
// without a lock to test keeps the time rule.
TEST_F(ProjectFolders, RecoveryOffersAKilledInstancesWorkAtOnce) {
    using namespace std::chrono_literals;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        persistence::ProjectState other;
        const fs::path written = io::write_autosave(other, persistence::capture({}));
        const std::string name = written.filename().string();
        (void)!::write(ready[1], name.data(), name.size());
        ::close(ready[1]);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char buffer[64] = {};
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
    ::close(ready[0]);
    ASSERT_GT(got, 0);
    const fs::path dir = io::autosave_dir();
    const fs::path crashed = dir / std::string(buffer, static_cast<std::size_t>(got));
    ASSERT_TRUE(fs::exists(crashed));

    // Running: its work is its own.
    EXPECT_TRUE(io::pending_recoveries(std::string("second")).empty());
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Killed a moment ago, after this process started: offered now.
    EXPECT_EQ(io::pending_recoveries(std::string("second")), std::vector<fs::path>{crashed});

    // A free lock beside a file dated ahead of this clock: offered.
    const auto now = std::chrono::system_clock::now();
    set_mtime(crashed, now + 600s);
    EXPECT_EQ(io::pending_recoveries(std::string("second"), now), std::vector<fs::path>{crashed});
    // No lock file: a file written after this start may be a running
    // instance's, so it waits for a later start.
    io::remove_autosave_file(crashed);
    const fs::path unlocked = dir / "unlocked.qvn";
    persistence::write(unlocked, Value::Map{{"autosave_source", ""}}, false);
    set_mtime(unlocked, now + 600s);
    EXPECT_TRUE(io::pending_recoveries(std::string("second"), now).empty());
    set_mtime(unlocked, now - 1s);
    EXPECT_EQ(io::pending_recoveries(std::string("second"), now), std::vector<fs::path>{unlocked});
}

TEST_F(ProjectFolders, PendingRecoveriesNewestFirstSkippingStaleAndForeign) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::system_clock::now();
    const fs::path dir = io::autosave_dir();
    auto autosave = [&](const std::string& id, const std::string& source, std::chrono::seconds age) {
        fs::path p = dir / (id + ".qvn");
        persistence::write(p, Value::Map{{"autosave_source", source}}, false);
        set_mtime(p, now - age);
        return p;
    };
    const fs::path older = autosave("a1", "", 300s);
    const fs::path newest = autosave("a2", (root_ / "gone.qvn").string(), 100s);
    const fs::path middle = autosave("a3", "", 200s);
    const fs::path own = autosave("mine", "", 50s);
    const fs::path live = autosave("live", "", -5s);  // written after this start
    // Its project was saved after it: deleted by the listing.
    const fs::path saved_source = touch("saved.qvn");
    const fs::path stale = autosave("a4", saved_source.string(), 400s);
    set_mtime(saved_source, now - 10s);
    // Not JSON: never offered, never deleted.
    fs::path junk = dir / "junk.qvn";
    std::ofstream(junk) << "{not json";
    set_mtime(junk, now - 20s);
    // A link is not an autosave: never followed, never deleted.
    const fs::path victim = touch("victim.qvn");
    fs::create_symlink(victim, dir / "link.qvn");
    // A left-over temporary file does not match.
    std::ofstream(dir / "a9.qvn.tmp") << "{}";

    auto got = io::pending_recoveries(std::string("mine"), now);
    EXPECT_EQ(got, (std::vector<fs::path>{newest, middle, older}));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(junk));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(victim));
    // Deleting goes only for regular files inside the folder.
    io::remove_autosave_file(dir / "link.qvn");
    EXPECT_TRUE(fs::is_symlink(dir / "link.qvn"));
    io::remove_autosave_file(victim);
    EXPECT_TRUE(fs::exists(victim));
    io::remove_autosave_file(older);
    EXPECT_FALSE(fs::exists(older));
    io::remove_autosave_file(older);  // already gone: no error
}
