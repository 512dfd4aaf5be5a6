// A local HTTPS server for the network tests: a throw-away certificate
// authority and a server certificate for "talvenor.example", "localhost"
// and 127.0.0.1 made with the openssl tool in a scratch folder, and
// tests/support/https_server.py serving replies the test writes.
//
//     test_support::LocalHttps server;                 // TLS, the test CA trusted
//     server.route("/x.json", reply(200, "{\"ok\": true}"));
//     https::get(server.url("/x.json"), limits);
//
// While it lives the HTTPS client trusts only the test authority and sends
// every connection for talvenor.example:443 and localhost to this server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/build_paths.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "platform/os/https.hpp"
#include "utils/test_support.hpp"

extern char** environ;

namespace test_support {

// One route's reply (see https_server.py).
inline core::Value reply(int status, const std::string& body,
                         std::initializer_list<std::pair<const char*, core::Value>> more = {}) {
    core::Value r{core::Value::Map{}};
    r["status"] = status;
    r["body"] = body;
    for (const auto& [k, v] : more) r[k] = v;
    return r;
}

class LocalHttps {
public:
    explicit LocalHttps(bool tls = true) {
        const auto dir = scratch_.path();
        if (tls) make_certificates(dir);
        routes_path_ = dir / "routes.json";
        log_path_ = dir / "requests.log";
        write_routes();
        const std::string script = std::string(core::build_paths::source_root()) + "/tests/support/https_server.py";
        std::vector<std::string> args = {"python3", script, "--routes", routes_path_.string(), "--port-file",
                                         (dir / "port").string(), "--log", log_path_.string()};
        if (tls) {
            args.insert(args.end(), {"--cert", (dir / "server.pem").string(), "--key", (dir / "server.key").string()});
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server's output goes to a file: it never holds the test's own
        // output open.
        const std::string out = (dir / "server.out").string();
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        const int spawned = posix_spawnp(&pid_, "python3", &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) {
            pid_ = -1;
            ADD_FAILURE() << "python3 could not be started";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(dir / "port") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(dir / "port");
        in >> port_;
        EXPECT_GT(port_, 0) << "the local server did not start";
        if (tls) {
            const std::string to = "127.0.0.1:" + std::to_string(port_);
            platform::os::https::set_test_transport(platform::os::https::TestTransport{
                dir / "ca.pem", {"talvenor.example:443:" + to, "localhost:443:" + to}});
        }
    }
    ~LocalHttps() {
        platform::os::https::set_test_transport(std::nullopt);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    LocalHttps(const LocalHttps&) = delete;
    LocalHttps& operator=(const LocalHttps&) = delete;

    int port() const { return port_; }
    const std::filesystem::path& folder() const { return scratch_.path(); }
    // The address of `path` on this server by its own port (not through the
    // host mapping).
    std::string url(const std::string& path, const char* scheme = "https") const {
        return std::string(scheme) + "://localhost:" + std::to_string(port_) + path;
    }
    void route(const std::string& path, const core::Value& r) {
        routes_[path] = r;
        write_routes();
    }
    void clear_routes() {
        routes_ = core::Value(core::Value::Map{});
        write_routes();
    }
    // The paths asked for so far, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        std::ifstream in(log_path_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Trust another authority's certificate file instead (the server's own
    // certificate then fails the check).
    void trust_only(const std::filesystem::path& ca_file) {
        const std::string to = "127.0.0.1:" + std::to_string(port_);
        platform::os::https::set_test_transport(
            platform::os::https::TestTransport{ca_file, {"talvenor.example:443:" + to, "localhost:443:" + to}});
    }
    // A second, unrelated authority made in this server's folder.
    std::filesystem::path other_authority() {
        const auto dir = scratch_.path();
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" +
            (dir / "other.key").string() + "' -out '" + (dir / "other.pem").string() +
            "' -days 2 -subj /CN=Other-Test-CA 2>/dev/null");
        return dir / "other.pem";
    }

private:
    static void run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
    void make_certificates(const std::filesystem::path& dir) {
        const std::string d = dir.string();
        {
            std::ofstream ext(dir / "ext.cnf");
            ext << "subjectAltName=DNS:talvenor.example,DNS:localhost,IP:127.0.0.1\n"
                   "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        }
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" + d +
            "/ca.key' -out '" + d + "/ca.pem' -days 2 -subj /CN=Quorvane-Test-CA"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null");
        run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" + d + "/server.key' -out '" +
            d + "/server.csr' -subj /CN=talvenor.example 2>/dev/null");
        run("openssl x509 -req -in '" + d + "/server.csr' -CA '" + d + "/ca.pem' -CAkey '" + d +
            "/ca.key' -CAcreateserial -out '" + d + "/server.pem' -days 2 -extfile '" + d + "/ext.cnf' 2>/dev/null");
    }
    void write_routes() {
        const auto tmp = routes_path_.string() + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << core::json::dump(routes_);
        }
        std::filesystem::rename(tmp, routes_path_);
    }

    utils_test::ScratchDir scratch_;
    std::filesystem::path routes_path_, log_path_;
    core::Value routes_{core::Value::Map{}};
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace test_support
