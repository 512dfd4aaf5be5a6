// The program's one network client: HTTPS GET on libcurl.
//
// Rules every request keeps: the address and every redirect must be
// "https" (libcurl refuses any other protocol), the server's certificate
// and host name are always checked against the system's authorities, no
// request waits longer than its limits (connect, each wait for data, the
// whole exchange), and no body grows beyond its cap.  Bodies arrive as
// sent: no compressed transfer is asked for, so a cap counts real bytes.
//
//     platform::os::https::Limits limits{.follow_redirects = true, .max_body = 1 << 20};
//     platform::os::https::Reply r = platform::os::https::get("https://example.org/x.json", limits);
//     if (r.status == 200) use(r.body);
//
// Failures are `TransferError`s: `NETWORK` for anything on the wire
// (name lookup, refused or failed TLS, a time-out, a body cut short of its
// declared length, a plain-http redirect), `TOO_LARGE` beyond the cap,
// `CANCELLED` when the caller asked to stop, `REFUSED` when the caller's
// head check turned the reply down.
//
// Blocking calls: run them on a worker started by `start_worker`, whose
// transfers are aborted and which is joined when the process exits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::os::https {

struct Limits {
    long connect_timeout_s = 8;  // connecting, TLS handshake included
    long stall_timeout_s = 8;    // the longest wait for data
    long total_timeout_s = 30;   // the whole exchange
    bool follow_redirects = false;  // https redirects only, at most 5
    std::uint64_t max_body = 1u << 20;
};

struct Head {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // the final reply's, in order
    // A header's value by name, any letter case; the last one wins.
    std::optional<std::string> header(std::string_view name) const;
};

struct Reply : Head {
    std::string body;
};

class TransferError : public std::runtime_error {
public:
    enum class Kind { NETWORK, TOO_LARGE, CANCELLED, REFUSED };
    TransferError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// GET `url` and read the whole body (any status).
Reply get(std::string_view url, const Limits& limits);

// GET `url` streamed: `on_head` sees the final reply's status and headers
// before any body byte and answers whether to read the body (false ends
// the transfer with REFUSED); `on_piece` receives the body in pieces of at
// most 16 KiB; `cancelled` is asked before each piece and about once a
// second while waiting (true ends it with CANCELLED).  `max_body` counts
// the pieces delivered.
struct Stream {
    std::function<bool(const Head& head)> on_head;
    std::function<void(std::string_view piece)> on_piece;
    std::function<bool()> cancelled;
};
void get_streamed(std::string_view url, const Limits& limits, const Stream& stream);

// A worker thread for blocking network work.  The process never waits for
// it while it runs; when the process ends, transfers still running are
// aborted and the worker is joined.  `name` is the thread's name (cut to 15
// characters).
void start_worker(std::string name, std::function<void()> body);

// For tests: trust `ca_file` (a PEM file of the test's own authority)
// instead of the system's, and connect to other places ("host:port:
// to_host:to_port", libcurl's connect-to form) while keeping the requested
// host for the certificate check.  Proxies are off while it is set.
// Certificate checks stay on.  nullopt restores the real transport.
struct TestTransport {
    std::filesystem::path ca_file;
    std::vector<std::string> connect_to;
};
void set_test_transport(std::optional<TestTransport> transport);

}  // namespace platform::os::https
