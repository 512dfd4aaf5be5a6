#include "utils/paths.hpp"
#include "core/build_paths.hpp"

#include "platform/os/os.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace paths = utils::paths;
using utils_test::ScopedEnv;
using utils_test::ScratchDir;

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", (scratch / "home").string());
        env.unset("APPDATA");
        env.unset("LOCALAPPDATA");
        env.unset("XDG_CONFIG_HOME");
        env.unset("XDG_DATA_HOME");
    }
    ScratchDir scratch;
    ScopedEnv env;
};

TEST_F(PathsTest, RoamingFolderUnderAppDataIsCreatedWithMissingParents) {
    env.set("APPDATA", (scratch / "Users/u/AppData/Roaming").string());
    const fs::path expected = scratch / "Users/u/AppData/Roaming/Talvenor/Quorvane";
    EXPECT_EQ(paths::roaming_dir(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // A second call finds it in place.
    EXPECT_EQ(paths::roaming_dir(), expected);
    // Without LOCALAPPDATA the local folder is the same.
    EXPECT_EQ(paths::local_dir(), expected);
}

TEST_F(PathsTest, LocalAppDataWinsForTheLocalFolder) {
    env.set("APPDATA", (scratch / "roaming").string());
    env.set("LOCALAPPDATA", (scratch / "local").string());
    EXPECT_EQ(paths::local_dir(), scratch / "local/Talvenor/Quorvane");
    EXPECT_EQ(paths::roaming_dir(), scratch / "roaming/Talvenor/Quorvane");
}

TEST_F(PathsTest, EmptyVariablesCountAsUnsetAndHomeFoldersAreUsed) {
    env.set("APPDATA", "");
    env.set("LOCALAPPDATA", "");
    EXPECT_EQ(paths::roaming_dir(), scratch / "home/.config/Talvenor/Quorvane");
    EXPECT_EQ(paths::local_dir(), scratch / "home/.local/share/Talvenor/Quorvane");
    EXPECT_TRUE(fs::is_directory(scratch / "home/.local/share/Talvenor/Quorvane"));
}

TEST_F(PathsTest, XdgFoldersComeBeforeTheHomeDefaults) {
    env.set("XDG_CONFIG_HOME", (scratch / "cfg").string());
    env.set("XDG_DATA_HOME", (scratch / "data").string());
    EXPECT_EQ(paths::roaming_dir(), scratch / "cfg/Talvenor/Quorvane");
    EXPECT_EQ(paths::local_dir(), scratch / "data/Talvenor/Quorvane");
}

TEST_F(PathsTest, AFolderThatCannotBeCreatedFails) {
    std::ofstream(scratch / "file") << "x";
    env.set("APPDATA", (scratch / "file").string());
    EXPECT_THROW(paths::roaming_dir(), fs::filesystem_error);
    // A folder deleted meanwhile is made again by the next call.
    env.set("APPDATA", (scratch / "again").string());
    paths::roaming_dir();
    fs::remove_all(scratch / "again");
    EXPECT_TRUE(fs::is_directory(paths::roaming_dir()));
}

TEST_F(PathsTest, LauncherFolderIsTheAssetRootUnchanged) {
    env.set("QUORVANE_APP_ROOT", "relative/unpacked");
    EXPECT_EQ(paths::app_root(), fs::path("relative/unpacked"));
    EXPECT_EQ(paths::resource_path("assets/icons/app.png"), "relative/unpacked/assets/icons/app.png");
    EXPECT_EQ(paths::resource_path("/abs/file.png"), "/abs/file.png");
}

TEST_F(PathsTest, DevelopmentRunUsesTheSourceTree) {
    env.set("QUORVANE_APP_ROOT", "");
    // The test executable has no assets folder beside it.
    EXPECT_EQ(paths::app_root(), fs::canonical(core::build_paths::source_root()));
}

TEST(AppRootRule, InstalledExecutableWithAssetsBesideIt) {
    ScratchDir dir;
    fs::create_directories(dir / "install/assets/icons");
    std::ofstream(dir / "install/quorvane") << "";
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "install/quorvane", dir / "elsewhere/link");
    // The executable's path is resolved through links before the rule.
    const fs::path exe = fs::canonical(dir / "elsewhere/link");
    EXPECT_EQ(paths::detail::choose_app_root("", exe, "/src"), dir / "install");
    // A launcher's folder wins; an empty one is ignored.
    EXPECT_EQ(paths::detail::choose_app_root("/tmp/unpacked-1", exe, "/src"), fs::path("/tmp/unpacked-1"));
    // Without assets beside the executable: the source root.
    fs::remove_all(dir / "install/assets");
    EXPECT_EQ(paths::detail::choose_app_root("", exe, dir.path()), fs::canonical(dir.path()));
}

}  // namespace
