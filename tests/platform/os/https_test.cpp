#include "platform/os/https.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "support/https_server.hpp"

namespace https = platform::os::https;
using test_support::reply;
using Kind = https::TransferError::Kind;
using core::Value;

namespace {

class HttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new test_support::LocalHttps(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        server->clear_routes();
        // Each test starts from the server's own authority and host mapping.
        server->trust_only(server->folder() / "ca.pem");
    }
    static Kind failure(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const https::TransferError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "no TransferError";
        return Kind::REFUSED;
    }
    static https::Limits quick(bool follow = false, std::uint64_t cap = 1u << 20) {
        return https::Limits{.connect_timeout_s = 5, .stall_timeout_s = 1, .total_timeout_s = 10,
                             .follow_redirects = follow, .max_body = cap};
    }
    static inline test_support::LocalHttps* server = nullptr;
};

TEST_F(HttpsTest, ReadsTheBodyOfAnyStatusWithItsHeaders) {
    server->route("/ok", reply(200, "{\"version\": \"1.3.0\"}", {{"headers", Value(Value::Map{{"X-Thing", "a"}})}}));
    server->route("/down", reply(500, "{\"ok\": false}"));
    // By the real address of the release service, sent to the local server.
    const https::Reply ok = https::get("https://talvenor.example/ok", quick());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "{\"version\": \"1.3.0\"}");
    EXPECT_EQ(ok.header("x-thing"), "a");
    EXPECT_EQ(ok.header("CONTENT-LENGTH"), "20");
    EXPECT_FALSE(ok.header("missing"));
    const https::Reply down = https::get(server->url("/down"), quick());
    EXPECT_EQ(down.status, 500);
    EXPECT_EQ(down.body, "{\"ok\": false}");
}

TEST_F(HttpsTest, BodyCapCountsRealBytes) {
    server->route("/ten", reply(200, "0123456789"));
    EXPECT_EQ(https::get(server->url("/ten"), quick(false, 10)).body, "0123456789");
    EXPECT_EQ(failure([] { https::get(server->url("/ten"), quick(false, 9)); }), Kind::TOO_LARGE);
    // A large body sent without a declared length is cut at the cap as well.
    server->route("/big", reply(200, std::string(1000, 'x'), {{"repeat", 3000}, {"declare_length", Value()}}));
    EXPECT_EQ(failure([] { https::get(server->url("/big"), quick(false, 1u << 20)); }), Kind::TOO_LARGE);
}

TEST_F(HttpsTest, SilenceAndShortBodiesFail) {
    server->route("/silent", reply(200, "late", {{"stall", 4}}));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(failure([] { https::get(server->url("/silent"), quick()); }), Kind::NETWORK);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    // 100 bytes announced, 10 sent, then the connection closes.
    server->route("/short", reply(200, "0123456789", {{"declare_length", 100}}));
    EXPECT_EQ(failure([] { https::get(server->url("/short"), quick()); }), Kind::NETWORK);
}

TEST_F(HttpsTest, OnlyHttpsEvenAfterRedirects) {
    server->route("/target", reply(200, "target"));
    server->route("/to-https",
                  reply(302, "", {{"headers", Value(Value::Map{{"Location", server->url("/target")}})}}));
    server->route("/to-http",
                  reply(302, "", {{"headers", Value(Value::Map{{"Location", server->url("/target", "http")}})}}));
    EXPECT_EQ(https::get(server->url("/to-https"), quick(true)).body, "target");
    const auto before = server->requests().size();
    EXPECT_EQ(failure([] { https::get(server->url("/to-http"), quick(true)); }), Kind::NETWORK);
    const auto asked = server->requests();
    ASSERT_EQ(asked.size(), before + 1);  // the plain-http target was never asked for
    EXPECT_EQ(asked.back(), "/to-http");
    // Not followed: the redirect is the reply.
    const https::Reply r = https::get(server->url("/to-https"), quick(false));
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("location"), server->url("/target"));
    // A plain-http address is refused before anything is sent.
    const auto count = server->requests().size();
    EXPECT_EQ(failure([] { https::get(server->url("/target", "http"), quick()); }), Kind::NETWORK);
    EXPECT_EQ(server->requests().size(), count);
}

TEST_F(HttpsTest, CertificateAndHostAreChecked) {
    server->route("/ok", reply(200, "fine"));
    // Another authority: the server's certificate is not trusted.
    server->trust_only(server->other_authority());
    EXPECT_EQ(failure([] { https::get(server->url("/ok"), quick()); }), Kind::NETWORK);
    // The right authority, but a host name the certificate does not name.
    const std::string to = "127.0.0.1:" + std::to_string(server->port());
    https::set_test_transport(https::TestTransport{server->folder() / "ca.pem", {"wrong.example:443:" + to}});
    EXPECT_EQ(failure([] { https::get("https://wrong.example/ok", quick()); }), Kind::NETWORK);
}

TEST_F(HttpsTest, PlainHttpServerFailsTheHandshake) {
    test_support::LocalHttps plain(false);
    plain.route("/ok", reply(200, "plain"));
    EXPECT_EQ(failure([&] { https::get("https://localhost:" + std::to_string(plain.port()) + "/ok", quick()); }),
              Kind::NETWORK);
}

TEST_F(HttpsTest, StreamedHeadPiecesAndCancel) {
    server->route("/data", reply(200, std::string(1000, 'y'), {{"repeat", 100}}));
    server->route("/gone", reply(404, "missing"));
    long status = 0;
    std::uint64_t got = 0;
    std::size_t largest = 0;
    https::Stream s{.on_head = [&](const https::Head& h) { status = h.status; return true; },
                    .on_piece = [&](std::string_view p) { got += p.size(); largest = std::max(largest, p.size()); },
                    .cancelled = [] { return false; }};
    https::get_streamed(server->url("/data"), quick(), s);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(got, 100000u);
    EXPECT_LE(largest, 16384u);
    // The head decides before any body byte is read.
    got = 0;
    https::Stream refuse{.on_head = [&](const https::Head& h) { status = h.status; return h.status == 200; },
                         .on_piece = [&](std::string_view p) { got += p.size(); },
                         .cancelled = [] { return false; }};
    EXPECT_EQ(failure([&] { https::get_streamed(server->url("/gone"), quick(), refuse); }), Kind::REFUSED);
    EXPECT_EQ(status, 404);
    EXPECT_EQ(got, 0u);
    // Cancelled after the first piece.
    std::atomic<bool> stop{false};
    https::Stream cancel{.on_head = [](const https::Head&) { return true; },
                         .on_piece = [&](std::string_view) { stop = true; },
                         .cancelled = [&] { return stop.load(); }};
    EXPECT_EQ(failure([&] { https::get_streamed(server->url("/data"), quick(), cancel); }), Kind::CANCELLED);
}

TEST_F(HttpsTest, WorkerRunsInTheBackground) {
    server->route("/ok", reply(200, "from worker"));
    std::atomic<bool> done{false};
    std::string body;
    https::start_worker("qvn-test-worker-long-name", [&] {
        body = https::get(server->url("/ok"), quick()).body;
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(done);
    EXPECT_EQ(body, "from worker");
}

}  // namespace
