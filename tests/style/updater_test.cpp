#include "style/updater.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/https_server.hpp"
#include "support/release_signer.hpp"

namespace up = style::updates;
namespace fs = std::filesystem;
using core::Value;
using test_support::reply;

namespace {

// Known SHA-256 values (FIPS 180-2 examples).
const std::string SHA_ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string SHA_MILLION_A = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
const std::string SHA_EMPTY = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string DOWNLOADS_PATH = "/softwares/Quorvane/downloads/";
const std::string ENDPOINT_PATH = "/softwares/api/quorvane/v1/latest.php";

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdaterNet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new test_support::LocalHttps(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        server->clear_routes();
        server->trust_only(server->folder() / "ca.pem");
    }
    static inline test_support::LocalHttps* server = nullptr;
};

// ---- release information request ---------------------------------------------------

TEST_F(UpdaterNet, ReplyShapes) {
    struct Case {
        const char* name;
        Value route;
        std::optional<std::string> expected;  // JSON of the result; none: NETWORK
    };
    const std::vector<Case> cases = {
        {"refusal envelope with 500", reply(500, R"({"ok": false, "error": "busy"})"), R"({"ok":false,"error":"busy"})"},
        {"html 404", reply(404, "<html>gone</html>"), std::nullopt},
        {"envelope with data", reply(200, R"({"ok": true, "data": {"version": "1.3.0"}})"), R"({"version":"1.3.0"})"},
        {"empty data", reply(200, R"({"ok": true, "data": {}})"), R"({"ok":true,"data":{}})"},
        {"bare record", reply(200, R"({"version": "1.3.0", "notes": "x"})"), R"({"version":"1.3.0","notes":"x"})"},
        {"null", reply(200, "null"), "null"},
        {"empty list", reply(200, "[]"), "[]"},
        {"list", reply(200, "[1]"), std::nullopt},
        {"over the cap", reply(200, std::string(1024, ' '), {{"repeat", 1025}}), std::nullopt},
    };
    for (const Case& c : cases) {
        server->route(ENDPOINT_PATH, c.route);
        try {
            const Value v = up::latest();
            ASSERT_TRUE(c.expected) << c.name << " gave " << core::json::dump(v);
            EXPECT_EQ(v, core::json::parse(*c.expected)) << c.name;
        } catch (const up::ReleaseServiceError& e) {
            EXPECT_FALSE(c.expected) << c.name;
            EXPECT_STREQ(e.code(), "NETWORK");
            EXPECT_EQ(std::string(e.what()), "Could not check for updates. Check your internet connection.");
        }
    }
}

TEST_F(UpdaterNet, RequestLimitsAndRedirects) {
    EXPECT_EQ(up::release_limits().connect_timeout_s, 8);
    EXPECT_EQ(up::release_limits().stall_timeout_s, 8);
    EXPECT_EQ(up::release_limits().max_body, 1u << 20);
    EXPECT_TRUE(up::release_limits().follow_redirects);
    // An https redirect is followed; one to plain http is not.
    server->route("/moved.json", reply(200, R"({"version": "1.3.0"})"));
    server->route(ENDPOINT_PATH, reply(302, "", {{"headers", Value(Value::Map{{"Location", "https://talvenor.example/moved.json"}})}}));
    EXPECT_EQ(up::latest().get("version").as_text(), "1.3.0");
    server->route(ENDPOINT_PATH, reply(302, "", {{"headers", Value(Value::Map{{"Location", "http://talvenor.example/moved.json"}})}}));
    EXPECT_THROW(up::latest(), up::ReleaseServiceError);
    // Silence: the wait for data ends the request.
    server->route(ENDPOINT_PATH, reply(200, "{}", {{"stall", 4}}));
    platform::os::https::Limits quick = up::release_limits();
    quick.stall_timeout_s = 1;
    EXPECT_THROW(up::latest(quick), up::ReleaseServiceError);
}

// ---- the worker's step: choice and decision --------------------------------------------

TEST_F(UpdaterNet, SignedReleaseGivesTheInAppOffer) {
    test_support::ReleaseSigner ours, theirs;
    const up::ReleaseChoice packaged{.packaged = true, .keys = ours.keys(), .now = [] { return 1'800'000'000LL; }};
    auto served = [&](const std::string& token) {
        Value r{Value::Map{{"ok", true}, {"version", "1.3.0"}, {"release", token}}};
        server->route(ENDPOINT_PATH, reply(200, core::json::dump(Value(Value::Map{{"data", r}}))));
        return up::run_check([] { return up::latest(); }, packaged, "1.0.9");
    };
    const up::CheckResult good = served(ours.release_token("1.3.0", SHA_ABC));
    EXPECT_EQ(good.version, Value("1.3.0"));
    EXPECT_EQ(good.decision.kind, "available");
    ASSERT_TRUE(good.decision.release);
    EXPECT_EQ(good.decision.release->sha256, SHA_ABC);
    EXPECT_NE(good.decision.message.find("Update now?"), std::string::npos);
    // Every refused token leaves the download-page offer.
    std::string tampered = ours.release_token("1.3.0", SHA_ABC);
    tampered[tampered.find('.') + 5] ^= 1;
    for (const std::string& bad : {theirs.release_token("1.3.0", SHA_ABC), ours.release_token("1.3.0", SHA_ABC, "none"),
                                   ours.release_token("1.2.0", SHA_ABC), tampered}) {
        const up::CheckResult r = served(bad);
        EXPECT_EQ(r.decision.kind, "available");
        EXPECT_FALSE(r.decision.release);
        EXPECT_NE(r.decision.message.find("Open the download page?"), std::string::npos);
    }
    // An older or equal signed release is no offer.
    const up::CheckResult same = up::run_check(
        [&] {
            return Value(Value::Map{{"version", "1.0.9"}, {"release", ours.release_token("1.0.9", SHA_ABC)}});
        },
        packaged, "1.0.9");
    EXPECT_EQ(same.decision.kind, "current");
    EXPECT_FALSE(same.decision.release);
    // A development build never takes the record.
    const up::CheckResult dev = up::run_check(
        [&] { return Value(Value::Map{{"version", "1.3.0"}, {"release", ours.release_token("1.3.0", SHA_ABC)}}); },
        up::ReleaseChoice{.packaged = false, .keys = ours.keys(), .now = {}}, "1.0.9");
    EXPECT_FALSE(dev.decision.release);
    // A failing fetch is the one error decision.
    const up::CheckResult failed = up::run_check([]() -> Value { throw up::ReleaseServiceError(); }, packaged, "1.0.9");
    EXPECT_EQ(failed.decision.kind, "error");
    EXPECT_EQ(failed.decision.message, up::COULD_NOT_CHECK);
    EXPECT_TRUE(failed.version.is_null());
}

// ---- installer download ---------------------------------------------------------------

class Download : public UpdaterNet {
protected:
    void SetUp() override {
        UpdaterNet::SetUp();
        dest = scratch.path() / "Quorvane-update";
    }
    up::ReleaseRecord record(const std::string& sha, const std::string& version = "1.3.0") {
        return up::ReleaseRecord{version, std::string(up::DOWNLOADS_URL) + "Quorvane-" + version + "-setup.exe", sha};
    }
    std::string installer_path(const std::string& version = "1.3.0") {
        return DOWNLOADS_PATH + "Quorvane-" + version + "-setup.exe";
    }
    // The download's message, or "" on success.
    std::string attempt(const up::ReleaseRecord& rec, std::uint64_t cap = up::MAX_BYTES,
                        std::function<bool()> cancelled = [] { return false; }) {
        calls.clear();
        try {
            result = up::download(rec, dest, [&](std::uint64_t d, std::uint64_t t) { calls.push_back({d, t}); },
                                  cancelled, {}, cap);
            return "";
        } catch (const up::DownloadError& e) {
            return e.what();
        }
    }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        if (!fs::exists(dest)) return out;
        for (const auto& e : fs::directory_iterator(dest)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    utils_test::ScratchDir scratch;
    fs::path dest, result;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

TEST_F(Download, GoodInstallerArrivesWithProgress) {
    server->route(installer_path(), reply(200, "a", {{"repeat", 1000000}}));
    EXPECT_EQ(attempt(record(SHA_MILLION_A)), "");
    EXPECT_EQ(result, dest / "Quorvane-1.3.0-setup.exe");
    EXPECT_EQ(read(result), std::string(1000000, 'a'));
    EXPECT_EQ(files(), std::vector<std::string>{"Quorvane-1.3.0-setup.exe"});
    ASSERT_GT(calls.size(), 1u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, 1000000u);
        if (i > 0) {
            EXPECT_GT(calls[i].first, calls[i - 1].first);
        }
    }
    EXPECT_EQ(calls.back().first, 1000000u);
    // Without a declared length every report has total 0.
    server->route(installer_path(), reply(200, "abc", {{"declare_length", Value()}}));
    EXPECT_EQ(attempt(record(SHA_ABC)), "");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<std::uint64_t, std::uint64_t>{3, 0}));
    EXPECT_EQ(read(result), "abc");  // the earlier installer was replaced
}

TEST_F(Download, EveryRefusalLeavesNoFileAndKeepsTheEarlierInstaller) {
    server->route(installer_path(), reply(200, "abc"));
    ASSERT_EQ(attempt(record(SHA_ABC)), "");
    server->route("/elsewhere.exe", reply(200, "abc"));
    struct Case {
        const char* name;
        Value route;
        std::string sha;
        std::uint64_t cap;
        std::string message;
    };
    const std::string safety =
        "The downloaded update did not pass the safety check, so it was not installed. Try again later, or download "
        "it from talvenor.example.";
    const std::vector<Case> cases = {
        {"redirect", reply(302, "", {{"headers", Value(Value::Map{{"Location", "https://talvenor.example/elsewhere.exe"}})}}),
         SHA_ABC, up::MAX_BYTES, "The update could not be downloaded (HTTP 302)."},
        {"not found", reply(404, "missing"), SHA_ABC, up::MAX_BYTES, "The update could not be downloaded (HTTP 404)."},
        {"wrong hash", reply(200, "abd"), SHA_ABC, up::MAX_BYTES, safety},
        {"upper-case record", reply(200, "abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
         up::MAX_BYTES, safety},
        {"empty body", reply(200, ""), SHA_ABC, up::MAX_BYTES, safety},
        {"one byte over the cap", reply(200, "abc"), SHA_ABC, 2, "The update file is larger than expected."},
        {"truncated", reply(200, "abc", {{"declare_length", 10}}), SHA_ABC, up::MAX_BYTES,
         "The update could not be downloaded. Check your internet connection and try again."},
    };
    for (const Case& c : cases) {
        server->route(installer_path(), c.route);
        EXPECT_EQ(attempt(record(c.sha), c.cap), c.message) << c.name;
        EXPECT_EQ(files(), std::vector<std::string>{"Quorvane-1.3.0-setup.exe"}) << c.name;
        EXPECT_EQ(read(dest / "Quorvane-1.3.0-setup.exe"), "abc") << c.name;
    }
    // The redirect's target was never fetched.
    for (const std::string& p : server->requests()) EXPECT_NE(p, "/elsewhere.exe");
    // Exactly the cap is accepted.
    server->route(installer_path(), reply(200, "abc"));
    EXPECT_EQ(attempt(record(SHA_ABC), 3), "");
}

TEST_F(Download, CancelAndFolderFailure) {
    server->route(installer_path(), reply(200, "a", {{"repeat", 1000000}}));
    int asked = 0;
    EXPECT_EQ(attempt(record(SHA_MILLION_A), up::MAX_BYTES, [&] { return ++asked > 3; }), "Update cancelled.");
    EXPECT_TRUE(files().empty());
    // A folder that cannot be made is the caller's to report.
    std::ofstream(scratch.path() / "file") << "x";
    EXPECT_THROW(up::download(record(SHA_ABC), scratch.path() / "file" / "sub", {}, {}), std::filesystem::filesystem_error);
    // A name that is no installer's never becomes a path.
    EXPECT_EQ(attempt(up::ReleaseRecord{"1.3.0", std::string(up::DOWNLOADS_URL) + "../x.exe", SHA_ABC}),
              "The update could not be downloaded. Check your internet connection and try again.");
}

// ---- install helper ---------------------------------------------------------------------

std::string b64_decode(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    const std::size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

TEST(InstallHelper, QuotesAllFivePowerShellQuotes) {
    EXPECT_EQ(up::ps_quote("C:\\Temp\\O'Neil\\a.exe"), "'C:\\Temp\\O''Neil\\a.exe'");
    for (const char* q : {"'", "\u2018", "\u2019", "\u201a", "\u201b"}) {
        const std::string text = std::string("a") + q + "b";
        EXPECT_EQ(up::ps_quote(text), std::string("'a") + q + q + "b'") << text;
    }
    EXPECT_EQ(up::ps_quote("\u2019; Remove-Item C:\\ #"), "'\u2019\u2019; Remove-Item C:\\ #'");
    EXPECT_EQ(up::ps_quote(""), "''");
    EXPECT_EQ(up::ps_quote("plain \u00e9"), "'plain \u00e9'");
}

TEST(InstallHelper, ScriptLinesAndEncoding) {
    const std::string s = up::helper_script("C:\\Users\\Ann\\AppData\\Local\\Temp\\Quorvane-update\\Quorvane-1.3.0-setup.exe",
                                            "C:\\Program Files\\Quorvane\\Quorvane.exe", 4242, true);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(s.substr(start, nl - start));
    lines.push_back(s.substr(start));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(s.back(), '\n');
    EXPECT_EQ(lines[0], "$ErrorActionPreference = 'SilentlyContinue'");
    EXPECT_EQ(lines[1], "while (Get-Process -Id 4242 -ErrorAction SilentlyContinue) { Start-Sleep -Milliseconds 300 }");
    EXPECT_EQ(lines[2],
              "Start-Process -FilePath 'C:\\Users\\Ann\\AppData\\Local\\Temp\\Quorvane-update\\Quorvane-1.3.0-setup.exe' "
              "-ArgumentList '/SILENT', '/SUPPRESSMSGBOXES', '/NORESTART', '/NOCANCEL', '/ALLUSERS', "
              "'/LOG=\"C:\\Users\\Ann\\AppData\\Local\\Temp\\Quorvane-update\\install.log\"' -Wait -Verb RunAs");
    EXPECT_EQ(lines[3], "Start-Process -FilePath 'C:\\Program Files\\Quorvane\\Quorvane.exe'");
    EXPECT_EQ(lines[4],
              "Remove-Item -LiteralPath 'C:\\Users\\Ann\\AppData\\Local\\Temp\\Quorvane-update\\Quorvane-1.3.0-setup.exe' "
              "-Force");
    const std::string user = up::helper_script("C:\\t\\s.exe", "C:\\u\\q.exe", 7, false);
    EXPECT_NE(user.find("'/CURRENTUSER', '/LOG=\"C:\\t\\install.log\"' -Wait\n"), std::string::npos);
    // -EncodedCommand: UTF-16LE in base64; a non-ASCII path survives (é, and 𝄞 as a surrogate pair).
    const std::string text = "Write-Output 'C:\\Us\u00e9r\\\U0001D11E'";
    const std::string bytes = b64_decode(up::encoded_command(text));
    const std::string expected_utf16 = std::string("W\0r\0", 4);
    EXPECT_EQ(bytes.substr(0, 4), expected_utf16);
    EXPECT_EQ(bytes.size(), (text.size() - 3) * 2);  // é: 2 bytes -> 1 unit; 𝄞: 4 bytes -> 2 units
    EXPECT_NE(bytes.find(std::string("\xe9\0", 2)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x34\xd8\x1e\xdd", 4)), std::string::npos);
    const auto argv = up::helper_command("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", "x");
    EXPECT_EQ(argv, (std::vector<std::string>{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                                              "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                              "-WindowStyle", "Hidden", "-EncodedCommand", "eAA="}));
}

TEST(InstallHelper, AllUsersByProgramFiles) {
    auto env = [](const char* name) -> std::optional<std::string> {
        const std::string n = name;
        if (n == "ProgramFiles") return "C:\\Program Files";
        if (n == "ProgramW6432") return "";
        if (n == "ProgramFiles(x86)") return "c:/program files (x86)/";
        return std::nullopt;
    };
    struct Case {
        const char* exe;
        bool all;
    };
    for (const Case& c : std::vector<Case>{{"C:\\Program Files\\Quorvane\\q.exe", true},
                                           {"c:/PROGRAM FILES/quorvane/q.exe", true},
                                           {"C:\\Program Files\\q.exe", false},
                                           {"C:\\Program Files (x86)\\Quorvane\\q.exe", true},
                                           {"C:\\Program Files\\..\\Users\\q\\q.exe", false},
                                           {"C:\\Program Filesx\\Quorvane\\q.exe", false},
                                           {"C:\\Users\\Ann\\AppData\\Local\\Quorvane\\q.exe", false}}) {
        EXPECT_EQ(up::all_users_install(c.exe, env), c.all) << c.exe;
    }
}

TEST(InstallHelper, LaunchChecksTheFileAgain) {
    utils_test::ScratchDir dir;
    const fs::path setup = dir.path() / "Quorvane-1.3.0-setup.exe";
    std::ofstream(setup, std::ios::binary) << "abc";
    std::vector<std::vector<std::string>> started;
    auto spawn = [&](const std::vector<std::string>& argv) { started.push_back(argv); };
    // Changed since the download: refused, deleted, nothing started.
    try {
        up::launch_installer(setup, SHA_EMPTY, spawn);
        ADD_FAILURE() << "launched a changed file";
    } catch (const up::DownloadError& e) {
        EXPECT_NE(std::string(e.what()).find("did not pass the safety check"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(setup));
    EXPECT_TRUE(started.empty());
    // Unchanged: the helper's argument vector names the file inside its script.
    std::ofstream(setup, std::ios::binary) << "abc";
    up::launch_installer(setup, SHA_ABC, spawn);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0].size(), 9u);
    EXPECT_EQ(started[0][7], "-EncodedCommand");
    const std::string utf16 = b64_decode(started[0][8]);
    std::string script;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) script.push_back(utf16[i]);
    EXPECT_NE(script.find("Remove-Item -LiteralPath '" + setup.string() + "' -Force"), std::string::npos);
#ifndef _WIN32
    // No helper can start here: a plain failure, not the safety message.
    EXPECT_THROW(
        {
            try {
                up::launch_installer(setup, SHA_ABC);
            } catch (const up::DownloadError&) {
                ADD_FAILURE() << "safety message for a start failure";
            }
        },
        std::runtime_error);
#endif
}

}  // namespace
