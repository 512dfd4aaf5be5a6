#include "style/update_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "app_version.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "support/release_signer.hpp"

namespace up = style::updates;
using core::Value;

namespace {

up::VersionKey key(const char* text) {
    auto k = up::parse_version(text);
    EXPECT_TRUE(k.has_value()) << text;
    return k.value_or(up::VersionKey{});
}

Value reply(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value v{Value::Map{}};
    for (const auto& [k, x] : entries) v[k] = x;
    return v;
}

TEST(VersionKey, EqualForms) {
    const up::VersionKey base = key("1.2");
    for (const char* same : {"1.2.0", "1.2.0.0", "1.2+build.7", "v1.2", " \n1.2\t ", "01.002"}) {
        EXPECT_EQ(key(same), base) << same;
    }
    EXPECT_EQ(key("1.0-RC.1"), key("1.0-rc.1"));
    EXPECT_EQ(key("1.0-rc.01"), key("1.0-rc.1"));
    EXPECT_EQ(key("1.0-alpha-1").pre.size(), 1u);
    const up::VersionKey empty_first = key("1.0-.x");
    ASSERT_EQ(empty_first.pre.size(), 2u);
    EXPECT_EQ(empty_first.pre[0].cls, 1);
    EXPECT_EQ(empty_first.pre[0].text, "");
}

TEST(VersionKey, ReleaseOrder) {
    const std::vector<const char*> order = {"1.0-2",       "1.0-10", "1.0-a",     "1.1.0-beta", "1.1.0-beta.2",
                                            "1.1.0-rc",    "1.1.0",  "1.1.0.1",   "1.1.1",      "1.10",
                                            "99999999999999999999999.0"};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_LT(key(order[i]), key(order[i + 1])) << order[i] << " < " << order[i + 1];
        EXPECT_GT(key(order[i + 1]), key(order[i]));
    }
}

TEST(VersionKey, Refused) {
    for (const char* bad : {"1.2.3.4.5", "V1.2", "1.2-", "1.2+", "1.2.", "1. 2", "", "word", "1..2", ".1", "1.2-a b",
                            "1.2_3", "-1.2"}) {
        EXPECT_FALSE(up::parse_version(bad).has_value()) << bad;
    }
    EXPECT_FALSE(up::parse_version(Value()).has_value());
    EXPECT_FALSE(up::parse_version(Value(1.2)).has_value());
}

TEST(SafeUrl, HttpsOnly) {
    EXPECT_EQ(up::safe_url(Value("  HTTPS://Example.org/Down  ")), "HTTPS://Example.org/Down");
    EXPECT_EQ(up::safe_url(Value("https://")), "https://");
    EXPECT_FALSE(up::safe_url(Value("http://example.org")));
    EXPECT_FALSE(up::safe_url(Value(3)));
    EXPECT_FALSE(up::safe_url(Value()));
}

TEST(UpdateDecision, Table) {
    const std::string home(app_version::HOMEPAGE);
    const up::ReleaseRecord rec{"1.1.0", std::string(up::DOWNLOADS_URL) + "Quorvane-1.1.0-setup.exe",
                                std::string(64, 'a')};
    struct Case {
        const char* name;
        Value info;
        const char* current;
        bool with_release;
        const char* kind;
        std::string message;
        std::optional<std::string> url;
        bool carries_release;
    };
    const std::string in_app =
        "\n\nUpdate now? Quorvane will close, install the update and reopen. Your settings and projects are kept.";
    const std::vector<Case> cases = {
        {"current", reply({{"ok", true}, {"version", "1.0.9"}}), "1.0.9", false, "current",
         "Quorvane 1.0.9 is up to date.", std::nullopt, false},
        {"available", reply({{"version", "1.1.0"}}), "1.0.9", false, "available",
         "Quorvane 1.1.0 is available (you have 1.0.9).\n\nDownload: " + home + "\n\nOpen the download page?", home,
         false},
        {"download required", reply({{"version", "1.1.0"}, {"min_supported", "1.1.0"}, {"notes", "Fixes"}}), "1.0.9",
         false, "required",
         "Quorvane 1.0.9 is no longer supported. Version 1.1.0 or later is required (latest: 1.1.0).\n\nDownload: " +
             home + "\n\nOpen the download page now?",
         home, false},
        {"in-app required", reply({{"version", "1.1.0"}, {"min_supported", "1.1.0"}}), "1.0.9", true, "required",
         "Quorvane 1.0.9 is no longer supported. Version 1.1.0 is required." + in_app, home, true},
        {"in-app available with notes and url",
         reply({{"version", "1.1.0"}, {"notes", "  Faster.  "}, {"url", " https://talvenor.example/dl "}}), "1.0.9",
         true, "available", "Quorvane 1.1.0 is available (you have 1.0.9).\n\nFaster." + in_app,
         "https://talvenor.example/dl", true},
        {"minimum above, latest not newer", reply({{"version", "1.0.9"}, {"min_supported", "2.0"}}), "1.0.9", true,
         "required",
         "Quorvane 1.0.9 is no longer supported. Version 2.0 or later is required (latest: 1.0.9).\n\nDownload: " +
             home + "\n\nOpen the download page now?",
         home, false},
        {"release dropped when not newer", reply({{"version", "1.1.0-rc"}}), "1.1.0", true, "current",
         "Quorvane 1.1.0 is up to date.", std::nullopt, false},
        {"newer running", reply({{"version", "1.0.9"}, {"url", "http://x"}}), "2.0", false, "current",
         "Quorvane 2.0 is up to date.", std::nullopt, false},
        {"dev build", reply({{"version", "1.1.0"}}), "dev", false, "error", std::string(up::COULD_NOT_CHECK),
         std::nullopt, false},
        {"ok false", reply({{"ok", false}, {"version", "9.0"}}), "1.0.9", false, "error",
         std::string(up::COULD_NOT_CHECK), std::nullopt, false},
        {"error null", reply({{"error", Value()}, {"version", "9.0"}}), "1.0.9", false, "error",
         std::string(up::COULD_NOT_CHECK), std::nullopt, false},
        {"ok 0 counts as nothing", reply({{"ok", 0}, {"version", "1.0.9"}}), "1.0.9", false, "current",
         "Quorvane 1.0.9 is up to date.", std::nullopt, false},
        {"a list", Value(Value::List{}), "1.0.9", false, "error", std::string(up::COULD_NOT_CHECK), std::nullopt, false},
        {"no version", reply({{"url", "https://a"}}), "1.0.9", false, "error", std::string(up::COULD_NOT_CHECK),
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        const up::UpdateDecision d =
            up::evaluate_update(c.info, c.current, c.with_release ? std::optional(rec) : std::nullopt);
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(d.message, c.message) << c.name;
        EXPECT_EQ(d.url, c.url) << c.name;
        EXPECT_EQ(d.release.has_value(), c.carries_release) << c.name;
    }
}

TEST(UpdateDecision, NotesCutAt500CodePoints) {
    std::string notes;
    for (int i = 0; i < 600; ++i) notes += "\u00e9";  // two bytes each
    const auto d = up::evaluate_update(reply({{"version", "1.1"}, {"notes", notes}}), "1.0");
    const std::string expected = "Quorvane 1.1 is available (you have 1.0).\n\n" + notes.substr(0, 1000) + "\n\nDownload: ";
    EXPECT_EQ(d.message.substr(0, expected.size()), expected);
    const auto blank = up::evaluate_update(reply({{"version", "1.1"}, {"notes", " \n "}}), "1.0");
    EXPECT_EQ(blank.message.find("\n\n\n"), std::string::npos);
    EXPECT_EQ(blank.message.rfind("Quorvane 1.1 is available (you have 1.0).\n\nDownload: ", 0), 0u);
}

TEST(ReleaseClaims, IssuerAudienceAndNotBefore) {
    const std::int64_t now = 1'700'000'000;
    auto payload = [&](Value nbf) {
        Value p = reply({{"iss", std::string(up::ISSUER)}, {"aud", std::string(up::AUDIENCE)}});
        if (!nbf.is_null()) p["nbf"] = nbf;
        return p;
    };
    EXPECT_TRUE(up::claims_valid(payload(Value()), now));
    EXPECT_TRUE(up::claims_valid(payload(Value(now + 300)), now));
    EXPECT_FALSE(up::claims_valid(payload(Value(now + 301)), now));
    EXPECT_TRUE(up::claims_valid(payload(Value(double(now) + 300.9)), now));
    EXPECT_FALSE(up::claims_valid(payload(Value(std::to_string(now + 301))), now));
    EXPECT_TRUE(up::claims_valid(payload(Value("")), now));
    EXPECT_TRUE(up::claims_valid(payload(Value(false)), now));
    EXPECT_TRUE(up::claims_valid(payload(Value(1)), now));  // long past: no expiry
    // Extreme times compare without overflow.
    constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE(up::claims_valid(payload(Value(lo)), now));
    EXPECT_TRUE(up::claims_valid(payload(Value(lo + 299)), now));
    EXPECT_TRUE(up::claims_valid(payload(Value("-9223372036854775808")), now));
    EXPECT_FALSE(up::claims_valid(payload(Value(hi)), now));
    EXPECT_FALSE(up::claims_valid(payload(Value(hi)), lo));
    EXPECT_TRUE(up::claims_valid(payload(Value(hi)), hi));
    EXPECT_TRUE(up::claims_valid(payload(Value(lo + 300)), lo));
    EXPECT_FALSE(up::claims_valid(payload(Value(lo + 301)), lo));
    EXPECT_THROW(up::claims_valid(payload(Value("soon")), now), core::ValueError);
    EXPECT_THROW(up::claims_valid(Value(Value::List{}), now), core::ValueError);
    Value list_aud = payload(Value());
    list_aud["aud"] = Value(Value::List{Value(std::string(up::AUDIENCE))});
    EXPECT_FALSE(up::claims_valid(list_aud, now));
    Value other_iss = payload(Value());
    other_iss["iss"] = "https://elsewhere.example";
    EXPECT_FALSE(up::claims_valid(other_iss, now));
}

TEST(ReleaseClaims, RecordFromPayload) {
    const std::string dl(up::DOWNLOADS_URL);
    const std::string sha(64, 'c');
    auto payload = [&](const std::string& version, const std::string& url, const std::string& hash,
                       const char* typ = "qvn-release") {
        return reply({{"typ", typ}, {"version", version}, {"url", url}, {"sha256", hash}});
    };
    const Value info = reply({{"version", "1.3.0"}});
    const auto good = up::release_from_payload(payload("1.3.0", dl + "Quorvane-1.2.0-setup.exe", sha), info);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->url, dl + "Quorvane-1.2.0-setup.exe");  // the file's version is not compared
    struct Bad {
        const char* why;
        Value p;
    };
    for (const Bad& b : {Bad{"typ", payload("1.3.0", dl + "Quorvane-1.3.0-setup.exe", sha, "other")},
                         Bad{"version text", payload("1.3", dl + "Quorvane-1.3.0-setup.exe", sha)},
                         Bad{"subfolder", payload("1.3.0", dl + "x/Quorvane-1.3.0-setup.exe", sha)},
                         Bad{"query", payload("1.3.0", dl + "Quorvane-1.3.0-setup.exe?a=1", sha)},
                         Bad{"http", payload("1.3.0", "http://talvenor.example/softwares/Quorvane/downloads/"
                                                      "Quorvane-1.3.0-setup.exe", sha)},
                         Bad{"lower-case product", payload("1.3.0", dl + "quorvane-1.3.0-setup.exe", sha)},
                         Bad{"upper hash", payload("1.3.0", dl + "Quorvane-1.3.0-setup.exe", std::string(64, 'C'))},
                         Bad{"short hash", payload("1.3.0", dl + "Quorvane-1.3.0-setup.exe", std::string(63, 'c'))}}) {
        EXPECT_FALSE(up::release_from_payload(b.p, info)) << b.why;
    }
    EXPECT_FALSE(up::release_from_payload(payload("1.3", dl + "Quorvane-1.3-setup.exe", sha), info));
}

TEST(AutoCheck, DueOncePerDay) {
    const double now = 1'700'000'000.0;
    auto due = [&](Value last, bool enabled = true) {
        Value state{Value::Map{}};
        if (!last.is_null()) state["last"] = last;
        return up::auto_check_due(state, now, enabled);
    };
    EXPECT_FALSE(due(Value(now - 86399)));
    EXPECT_TRUE(due(Value(now - 86400)));
    EXPECT_FALSE(due(Value(now + 3600)));
    EXPECT_TRUE(due(Value(now + 3601)));
    for (const Value& empty : {Value(), Value(0), Value(-5.0), Value(""), Value("soon"), Value(false),
                               Value(Value::List{})}) {
        EXPECT_TRUE(due(empty)) << empty.repr();
    }
    EXPECT_FALSE(due(Value(std::to_string(static_cast<long long>(now) - 3600))));
    EXPECT_FALSE(due(Value(), false));
    EXPECT_TRUE(up::auto_check_due(Value(), now, true));  // no state record at all
}

// ---- signed release tokens, with key pairs made for the test ----------------------

using test_support::b64url;
using Signer = test_support::ReleaseSigner;

class SignedRelease : public ::testing::Test {
protected:
    const std::int64_t now = 1'700'000'000;
    Signer ours, theirs;
    up::KeyTable keys{{"k1", ours.public_key()}};
    Value header(const char* alg = "EdDSA", const char* kid = "k1") { return reply({{"alg", alg}, {"kid", kid}}); }
    Value payload(const std::string& version = "1.3.0") {
        return reply({{"iss", std::string(up::ISSUER)},
                      {"aud", std::string(up::AUDIENCE)},
                      {"typ", "qvn-release"},
                      {"version", version},
                      {"url", std::string(up::DOWNLOADS_URL) + "Quorvane-" + version + "-setup.exe"},
                      {"sha256", std::string(64, 'a')}});
    }
    std::optional<up::ReleaseRecord> check(const std::string& token, const char* reply_version = "1.3.0") {
        return up::verify_release(reply({{"version", reply_version}, {"release", token}}), keys, now);
    }
};

TEST_F(SignedRelease, GoodTokenGivesTheRecord) {
    const std::string token = ours.token(header(), payload());
    const auto rec = check("  " + token + "\n");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->version, "1.3.0");
    EXPECT_EQ(rec->sha256, std::string(64, 'a'));
    // Only a packaged build hands it to the update check; a bad token never.
    EXPECT_EQ(up::verified_release(reply({{"version", "1.3.0"}, {"release", token}}), keys, now).has_value(),
              up::PACKAGED);
    EXPECT_FALSE(up::verified_release(reply({{"version", "1.3.0"}, {"release", theirs.token(header(), payload())}}),
                                      keys, now));
    const std::string list_token = ours.token(header(), Value(Value::List{}));
    EXPECT_FALSE(up::verified_release(reply({{"version", "1.3.0"}, {"release", list_token}}), keys, now));
}

TEST_F(SignedRelease, EveryTamperingIsRefused) {
    const std::string good = ours.token(header(), payload());
    const std::size_t dot1 = good.find('.'), dot2 = good.rfind('.');
    std::string changed_payload = good;
    changed_payload[dot1 + 5] = changed_payload[dot1 + 5] == 'A' ? 'B' : 'A';
    std::string changed_header = good;
    changed_header[3] = changed_header[3] == 'A' ? 'B' : 'A';
    Value late = payload();
    late["nbf"] = now + 301;
    Value on_time = payload();
    on_time["nbf"] = now + 300;
    Value wrong_typ = payload();
    wrong_typ["typ"] = "qvn-notice";
    Value no_aud = payload();
    no_aud.as_map().erase("aud");
    struct Case {
        const char* why;
        std::string token;
    };
    const Case cases[] = {
        {"another key", theirs.token(header(), payload())},
        {"alg none", ours.token(header("none"), payload())},
        {"alg ES256", ours.token(header("ES256"), payload())},
        {"alg case", ours.token(header("eddsa"), payload())},
        {"unknown kid", ours.token(header("EdDSA", "k2"), payload())},
        {"63-byte signature", ours.token(header(), payload(), 63)},
        {"65-byte signature", ours.token(header(), payload(), 65)},
        {"payload changed", changed_payload},
        {"header changed", changed_header},
        {"two segments", good.substr(0, dot2)},
        {"four segments", good + ".AAAA"},
        {"empty signature", good.substr(0, dot2 + 1)},
        {"padding", good + "="},
        {"premature", ours.token(header(), late)},
        {"other typ", ours.token(header(), wrong_typ)},
        {"no audience", ours.token(header(), no_aud)},
        {"unsigned", good.substr(0, dot2) + "." + b64url(std::string(64, '\0'))},
    };
    for (const Case& c : cases) EXPECT_FALSE(check(c.token)) << c.why;
    EXPECT_TRUE(check(ours.token(header(), on_time)));
    EXPECT_FALSE(check(good, "1.3"));  // the reply names another version text
    EXPECT_FALSE(up::verify_release(reply({{"version", "1.3.0"}, {"release", Value()}}), keys, now));
    EXPECT_FALSE(up::verify_release(reply({{"version", "1.3.0"}}), keys, now));
    // A signed payload that is no object is an error for the caller.
    const std::string list_token = ours.token(header(), Value(Value::List{}));
    EXPECT_THROW(check(list_token), core::ValueError);
}

TEST(Base64, StrictDecoding) {
    EXPECT_EQ(up::base64url_decode("aGk"), "hi");
    EXPECT_EQ(up::base64url_decode(""), "");
    EXPECT_FALSE(up::base64url_decode("aGl"));   // non-zero padding bits
    EXPECT_FALSE(up::base64url_decode("aGk="));  // no padding in base64url
    EXPECT_FALSE(up::base64url_decode("a+8"));   // standard alphabet
    EXPECT_FALSE(up::base64url_decode("a"));
    EXPECT_EQ(up::base64_decode("aGk="), "hi");
    EXPECT_FALSE(up::base64_decode("aGk"));
    EXPECT_FALSE(up::base64_decode("a-8="));
    const up::KeyTable built_in = up::built_in_keys();
    ASSERT_EQ(built_in.size(), 1u);
    EXPECT_EQ(built_in.begin()->first.size(), 10u);
    EXPECT_EQ(built_in.begin()->second.size(), 32u);
}

}  // namespace
