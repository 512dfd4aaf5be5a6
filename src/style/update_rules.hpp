// The update check's pure rules: version keys that sort the way releases
// follow each other, the decision drawn from a release-information reply
// (what the user is told, the page a Yes opens, the verified installer a
// Yes installs), and the checks a signed release record's claims must pass.
// No input or output, no toolkit, no clock: safe on the check's worker.
//
//     auto a = parse_version("1.1.0-rc"), b = parse_version("1.1.0");
//     bool older = *a < *b;                                   // true
//     UpdateDecision d = evaluate_update(reply, "1.0.9");     // d.kind == "available", ...
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace style::updates {

// ---------------------------------------------------------------------------
// Version keys

// A decimal number of any length, compared by value (leading zeros dropped).
struct BigNumber {
    std::string digits;  // no leading zeros; "" is zero
    friend std::strong_ordering operator<=>(const BigNumber& a, const BigNumber& b);
    friend bool operator==(const BigNumber&, const BigNumber&) = default;
};

// One pre-release identifier: numeric ones (class 0) by value before all
// others (class 1), which compare by their lower-cased text.
struct IdentifierKey {
    int cls = 1;
    BigNumber number;
    std::string text;
    friend std::strong_ordering operator<=>(const IdentifierKey& a, const IdentifierKey& b);
    friend bool operator==(const IdentifierKey&, const IdentifierKey&) = default;
};

// Four numbers, then the tail: a release sorts after every pre-release of
// the same numbers; pre-releases compare identifier by identifier, a
// leading part first.
struct VersionKey {
    std::vector<BigNumber> numbers;  // exactly four
    bool release = true;
    std::vector<IdentifierKey> pre;  // at least one when !release
    friend std::strong_ordering operator<=>(const VersionKey& a, const VersionKey& b);
    friend bool operator==(const VersionKey&, const VersionKey&) = default;
};

// "[v]N[.N[.N[.N]]][-pre][+build]" with white space around; none for any
// other text.  White space is ASCII white space (and the separators
// U+001C-U+001F); digits are ASCII digits.
std::optional<VersionKey> parse_version(std::string_view text);
inline std::optional<VersionKey> parse_version(const char* text) { return parse_version(std::string_view(text)); }
inline std::optional<VersionKey> parse_version(const std::string& text) { return parse_version(std::string_view(text)); }
// None unless `value` is text.
std::optional<VersionKey> parse_version(const core::Value& value);

// The address trimmed, when it is text whose lower-cased start is "https://".
std::optional<std::string> safe_url(const core::Value& value);

// ---------------------------------------------------------------------------
// Release record and decision

inline constexpr std::string_view COULD_NOT_CHECK =
    "Could not check for updates. Check your internet connection and try again later.";
// The maker's downloads folder: every installer address lies directly in it.
inline constexpr std::string_view DOWNLOADS_URL = "https://talvenor.example/softwares/Quorvane/downloads/";
inline constexpr std::string_view ISSUER = "https://talvenor.example";
inline constexpr std::string_view AUDIENCE = "quorvane";
inline constexpr std::string_view RELEASE_TYPE = "qvn-release";
inline constexpr std::int64_t SKEW_S = 300;

// A release whose installer the program may install: "version" equals the
// reply's version, "url" is DOWNLOADS_URL + "Quorvane-<...>-setup.exe",
// "sha256" is 64 lower-case hexadecimal digits.
struct ReleaseRecord {
    std::string version, url, sha256;
    friend bool operator==(const ReleaseRecord&, const ReleaseRecord&) = default;
};

struct UpdateDecision {
    std::string kind;  // "current", "available", "required", "error"
    std::string message;
    std::optional<std::string> url;
    std::optional<ReleaseRecord> release;
};

// The decision for a release-information reply `info`, the running version
// `current` and the verified record (none: no in-app offer).  Never fails.
UpdateDecision evaluate_update(const core::Value& info, std::string_view current,
                               const std::optional<ReleaseRecord>& release = std::nullopt);

// Whether a file name is an installer's: "Quorvane-" [0-9A-Za-z.-]+ "-setup.exe".
bool installer_file_name(std::string_view name);
// 64 lower-case hexadecimal digits.
bool sha256_text(std::string_view text);

// The claims of a signature-verified payload: issuer and audience compared
// as whole values, and "nbf" (missing, null, false, 0 or "" count as 0;
// numbers cut to whole seconds; decimal text read) not later than
// now + SKEW_S.  core::ValueError for an "nbf" of another kind.
bool claims_valid(const core::Value& payload, std::int64_t now);

// The record a verified payload yields for the reply `info`: "typ"
// "qvn-release", "version" equal to the reply's own (exact text), "url"
// directly in DOWNLOADS_URL with an installer's file name, "sha256"
// lower-case hexadecimal; none otherwise.
std::optional<ReleaseRecord> release_from_payload(const core::Value& payload, const core::Value& info);

// The quiet check at start: at most once a day (seconds).
inline constexpr double AUTO_CHECK_INTERVAL_S = 86400.0;
inline constexpr int AUTO_CHECK_DELAY_MS = 8000;
// Whether the quiet check is due: enabled, and the state's "last" (seconds
// since the epoch; missing, empty or unreadable counts as 0) is not
// positive, a day old or older, or more than an hour in the future.
bool auto_check_due(const core::Value& state, double now, bool enabled);

// ---------------------------------------------------------------------------
// Signed release record

// Key id -> raw 32-byte Ed25519 public key.
using KeyTable = std::map<std::string, std::string>;
// The release-signing keys built into the program: key id -> standard
// base64 (44 characters).  Only public halves live here.
inline constexpr std::pair<std::string_view, std::string_view> PUBLIC_KEYS[] = {
    {"qvn-rel-01", "OCy9E8gq5HE35w974IZY04yFwVV7G4sv6FKPvmw3MhI="},
};
// Strict decoders: characters outside the alphabet, impossible lengths and
// non-canonical padding bits are refused.  base64url takes no "=".
std::optional<std::string> base64url_decode(std::string_view text);
std::optional<std::string> base64_decode(std::string_view text);
// PUBLIC_KEYS decoded; a key that does not decode to 32 bytes leaves the
// table empty, so that no token verifies.
KeyTable built_in_keys();

// The payload of a compact Ed25519 token ("header.payload.signature",
// base64url): "alg" exactly "EdDSA", "kid" naming a key of `keys`, a 64-byte
// signature over the segments as received, verified before the payload is
// read; then issuer, audience and not-before (claims_valid).  None for any
// malformed, unsigned, foreign or premature token; core::ValueError only
// for a signed payload that is not an object or an unreadable "nbf".
std::optional<core::Value> verified_payload(std::string_view token, const KeyTable& keys, std::int64_t now);
// The verified release record of a release-information reply (its
// "release" token checked with `keys` at `now`), or none.
std::optional<ReleaseRecord> verify_release(const core::Value& info, const KeyTable& keys, std::int64_t now);
// The record the update check hands to the decision: none unless this
// build may update itself and the reply carries a verified signed record;
// never fails.
std::optional<ReleaseRecord> verified_release(const core::Value& info, const KeyTable& keys, std::int64_t now);

// Only a packaged build replaces itself: QUORVANE_PACKAGED defined by the
// packaging build; off otherwise.  Without a verified signed record the
// user is offered the download page: an unsigned checksum list never
// yields a record.
#ifdef QUORVANE_PACKAGED
inline constexpr bool PACKAGED = true;
#else
inline constexpr bool PACKAGED = false;
#endif
inline constexpr bool can_self_update() { return PACKAGED; }

}  // namespace style::updates
