#include "style/update_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <openssl/evp.h>

#include "app_version.hpp"
#include "core/text.hpp"
#include "core/json.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"

namespace style::updates {

namespace {

bool is_space(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == ' ' || (u >= 0x09 && u <= 0x0d) || (u >= 0x1c && u <= 0x1f);
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ident_char(char c) { return is_alnum(c) || c == '.' || c == '-'; }

BigNumber number_of(std::string_view digits) {
    std::size_t i = 0;
    while (i < digits.size() && digits[i] == '0') ++i;
    return BigNumber{std::string(digits.substr(i))};
}

using core::text::lower;

const core::Value* entry(const core::Value& map, const char* key) { return map.is_map() ? map.find(key) : nullptr; }

// The first `n` code points of UTF-8 text.
std::string first_code_points(std::string_view s, std::size_t n) {
    std::size_t count = 0, i = 0;
    while (i < s.size() && count < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
        i += len;
        ++count;
    }
    return std::string(s.substr(0, std::min(i, s.size())));
}

std::string trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_space(s[a])) ++a;
    while (b > a && is_space(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

std::strong_ordering operator<=>(const BigNumber& a, const BigNumber& b) {
    if (a.digits.size() != b.digits.size()) return a.digits.size() <=> b.digits.size();
    return a.digits.compare(b.digits) <=> 0;
}

std::strong_ordering operator<=>(const IdentifierKey& a, const IdentifierKey& b) {
    if (a.cls != b.cls) return a.cls <=> b.cls;
    if (auto c = a.number <=> b.number; c != 0) return c;
    return a.text.compare(b.text) <=> 0;
}

std::strong_ordering operator<=>(const VersionKey& a, const VersionKey& b) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (auto c = a.numbers[i] <=> b.numbers[i]; c != 0) return c;
    }
    // Tail: [1] for a release, [0, ids...] for a pre-release.
    if (a.release != b.release) return a.release ? std::strong_ordering::greater : std::strong_ordering::less;
    if (a.release) return std::strong_ordering::equal;
    const std::size_t n = std::min(a.pre.size(), b.pre.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = a.pre[i] <=> b.pre[i]; c != 0) return c;
    }
    return a.pre.size() <=> b.pre.size();
}

std::optional<VersionKey> parse_version(std::string_view text) {
    std::size_t i = 0, end = text.size();
    while (i < end && is_space(text[i])) ++i;
    while (end > i && is_space(text[end - 1])) --end;
    const std::string_view s = text.substr(i, end - i);
    std::size_t p = 0;
    if (p < s.size() && s[p] == 'v') ++p;
    VersionKey key;
    for (;;) {
        const std::size_t start = p;
        while (p < s.size() && is_digit(s[p])) ++p;
        if (p == start) return std::nullopt;
        key.numbers.push_back(number_of(s.substr(start, p - start)));
        if (key.numbers.size() > 4) return std::nullopt;
        if (p < s.size() && s[p] == '.') {
            ++p;
            continue;
        }
        break;
    }
    while (key.numbers.size() < 4) key.numbers.push_back(BigNumber{});
    if (p < s.size() && s[p] == '-') {
        const std::size_t start = ++p;
        while (p < s.size() && ident_char(s[p])) ++p;
        if (p == start) return std::nullopt;
        key.release = false;
        const std::string_view pre = s.substr(start, p - start);
        std::size_t a = 0;
        for (;;) {
            const std::size_t dot = pre.find('.', a);
            const std::string_view id = pre.substr(a, dot == std::string_view::npos ? std::string_view::npos : dot - a);
            bool numeric = !id.empty();
            for (const char c : id) numeric = numeric && is_digit(c);
            key.pre.push_back(numeric ? IdentifierKey{0, number_of(id), {}} : IdentifierKey{1, {}, lower(id)});
            if (dot == std::string_view::npos) break;
            a = dot + 1;
        }
    }
    if (p < s.size() && s[p] == '+') {
        const std::size_t start = ++p;
        while (p < s.size() && ident_char(s[p])) ++p;
        if (p == start) return std::nullopt;
    }
    if (p != s.size()) return std::nullopt;
    return key;
}

std::optional<VersionKey> parse_version(const core::Value& value) {
    if (!value.is_text()) return std::nullopt;
    return parse_version(std::string_view(value.as_text()));
}

std::optional<std::string> safe_url(const core::Value& value) {
    if (!value.is_text()) return std::nullopt;
    const std::string t = trimmed(value.as_text());
    if (lower(t).rfind("https://", 0) != 0) return std::nullopt;
    return t;
}

UpdateDecision evaluate_update(const core::Value& info, std::string_view current,
                               const std::optional<ReleaseRecord>& release) {
    const UpdateDecision error{"error", std::string(COULD_NOT_CHECK), std::nullopt, std::nullopt};
    if (!info.is_map()) return error;
    if (const core::Value* ok = entry(info, "ok"); ok && ok->is_bool() && !ok->as_bool()) return error;
    if (entry(info, "error") != nullptr) return error;
    const core::Value* version = entry(info, "version");
    const auto latest = version ? parse_version(*version) : std::nullopt;
    const auto now = parse_version(current);
    if (!latest || !now) return error;
    const std::string latest_text = version->as_text();
    const std::string cur(current);
    const core::Value* url_entry = entry(info, "url");
    const std::string page =
        (url_entry ? safe_url(*url_entry) : std::nullopt).value_or(std::string(app_version::HOMEPAGE));
    const core::Value* min_entry = entry(info, "min_supported");
    const auto minimum = min_entry ? parse_version(*min_entry) : std::nullopt;
    std::string notes;
    if (const core::Value* n = entry(info, "notes"); n && n->is_text()) {
        const std::string t = trimmed(n->as_text());
        if (!t.empty()) notes = "\n\n" + first_code_points(t, 500);
    }
    const bool below_minimum = minimum && *now < *minimum;
    constexpr std::string_view IN_APP =
        "\n\nUpdate now? Quorvane will close, install the update and reopen. Your settings and projects are kept.";
    if (release && *latest > *now) {
        if (below_minimum) {
            return {"required",
                    "Quorvane " + cur + " is no longer supported. Version " + latest_text + " is required." + notes +
                        std::string(IN_APP),
                    page, release};
        }
        return {"available",
                "Quorvane " + latest_text + " is available (you have " + cur + ")." + notes + std::string(IN_APP), page,
                release};
    }
    if (below_minimum) {
        return {"required",
                "Quorvane " + cur + " is no longer supported. Version " + min_entry->as_text() +
                    " or later is required (latest: " + latest_text + ").\n\nDownload: " + page +
                    "\n\nOpen the download page now?",
                page, std::nullopt};
    }
    if (*latest > *now) {
        return {"available",
                "Quorvane " + latest_text + " is available (you have " + cur + ")." + notes + "\n\nDownload: " + page +
                    "\n\nOpen the download page?",
                page, std::nullopt};
    }
    return {"current", "Quorvane " + cur + " is up to date.", std::nullopt, std::nullopt};
}

bool installer_file_name(std::string_view name) {
    constexpr std::string_view HEAD = "Quorvane-", TAIL = "-setup.exe";
    if (name.size() <= HEAD.size() + TAIL.size()) return false;
    if (name.substr(0, HEAD.size()) != HEAD || name.substr(name.size() - TAIL.size()) != TAIL) return false;
    for (const char c : name.substr(HEAD.size(), name.size() - HEAD.size() - TAIL.size())) {
        if (!ident_char(c)) return false;
    }
    return true;
}

bool sha256_text(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!is_digit(c) && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

bool claims_valid(const core::Value& payload, std::int64_t now) {
    if (!payload.is_map()) throw core::ValueError("The release payload is not an object.");
    const core::Value* iss = payload.find("iss");
    const core::Value* aud = payload.find("aud");
    if (!iss || !iss->is_text() || iss->as_text() != ISSUER) return false;
    if (!aud || !aud->is_text() || aud->as_text() != AUDIENCE) return false;
    std::int64_t nbf = 0;
    if (const core::Value* v = payload.find("nbf"); v && !v->is_null()) {
        if (v->is_bool()) {
            if (v->as_bool()) throw core::ValueError("Unreadable nbf.");
        } else if (v->is_int()) {
            nbf = v->as_int();
        } else if (v->is_real()) {
            const double d = std::trunc(v->as_real());
            if (!std::isfinite(d)) throw core::ValueError("Unreadable nbf.");
            constexpr double LIMIT = 9.0e18;
            nbf = static_cast<std::int64_t>(std::clamp(d, -LIMIT, LIMIT));
        } else if (v->is_text()) {
            const std::string t = trimmed(v->as_text());
            if (!t.empty()) {
                std::size_t k = (t[0] == '-' || t[0] == '+') ? 1 : 0;
                if (k == t.size()) throw core::ValueError("Unreadable nbf.");
                for (std::size_t j = k; j < t.size(); ++j) {
                    if (!is_digit(t[j])) throw core::ValueError("Unreadable nbf.");
                }
                const BigNumber n = number_of(t.substr(k));
                nbf = n.digits.size() > 18 ? std::numeric_limits<std::int64_t>::max() / 2 : (n.digits.empty() ? 0 : std::stoll(n.digits));
                if (t[0] == '-') nbf = -nbf;
            }
        } else {
            throw core::ValueError("Unreadable nbf.");
        }
    }
    // nbf − SKEW_S > now, compared without overflow: a later nbf by more
    // than the skew (the difference of two int64 values fits a uint64).
    if (nbf <= now) return true;
    return static_cast<std::uint64_t>(nbf) - static_cast<std::uint64_t>(now) <= static_cast<std::uint64_t>(SKEW_S);
}

std::optional<ReleaseRecord> release_from_payload(const core::Value& payload, const core::Value& info) {
    if (!payload.is_map() || !info.is_map()) return std::nullopt;
    const core::Value* typ = payload.find("typ");
    if (!typ || !typ->is_text() || typ->as_text() != RELEASE_TYPE) return std::nullopt;
    const core::Value* version = payload.find("version");
    const core::Value* reply_version = info.find("version");
    if (!version || !version->is_text() || !reply_version || !reply_version->is_text() ||
        version->as_text() != reply_version->as_text())
        return std::nullopt;
    const core::Value* url = payload.find("url");
    if (!url || !url->is_text()) return std::nullopt;
    const std::string& u = url->as_text();
    if (u.rfind(DOWNLOADS_URL, 0) != 0 || !installer_file_name(std::string_view(u).substr(DOWNLOADS_URL.size())))
        return std::nullopt;
    const core::Value* sha = payload.find("sha256");
    if (!sha || !sha->is_text() || !sha256_text(sha->as_text())) return std::nullopt;
    return ReleaseRecord{version->as_text(), u, sha->as_text()};
}

bool auto_check_due(const core::Value& state, double now, bool enabled) {
    if (!enabled) return false;
    double last = 0.0;
    if (const core::Value* v = entry(state, "last")) {
        if (v->is_number()) {
            last = v->as_number();
        } else if (v->is_text()) {
            last = core::num::parse_real(v->as_text()).value_or(0.0);
        }
    }
    if (!std::isfinite(last)) last = 0.0;
    return last <= 0.0 || now - last >= AUTO_CHECK_INTERVAL_S || last > now + 3600.0;
}

// ---------------------------------------------------------------------------

namespace {

int b64_value(char c, bool url) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == (url ? '-' : '+')) return 62;
    if (c == (url ? '_' : '/')) return 63;
    return -1;
}

// Unpadded data in the alphabet; the unused low bits of the last character
// must be zero.
std::optional<std::string> decode_unpadded(std::string_view text, bool url) {
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const int v = b64_value(c, url);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xffu));
        }
    }
    if (bits > 0 && (acc & ((1u << bits) - 1u)) != 0) return std::nullopt;
    return out;
}

bool ed25519_verify(const std::string& key, std::string_view message, const std::string& signature) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(key.data()), key.size());
    if (pkey == nullptr) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = false;
    if (ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1) {
        ok = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                              reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

}  // namespace

std::optional<std::string> base64url_decode(std::string_view text) { return decode_unpadded(text, true); }

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    return decode_unpadded(text.substr(0, text.size() - pad), false);
}

KeyTable built_in_keys() {
    KeyTable keys;
    for (const auto& [kid, text] : PUBLIC_KEYS) {
        const auto raw = base64_decode(text);
        if (!raw || raw->size() != 32) return {};
        keys.emplace(std::string(kid), *raw);
    }
    return keys;
}

std::optional<core::Value> verified_payload(std::string_view token, const KeyTable& keys, std::int64_t now) {
    core::Value payload;
    try {
        const std::string t = trimmed(token);
        const std::size_t a = t.find('.');
        const std::size_t b = a == std::string::npos ? a : t.find('.', a + 1);
        if (b == std::string::npos || t.find('.', b + 1) != std::string::npos) return std::nullopt;
        const std::string_view h = std::string_view(t).substr(0, a);
        const std::string_view p = std::string_view(t).substr(a + 1, b - a - 1);
        const std::string_view s = std::string_view(t).substr(b + 1);
        const auto header_bytes = base64url_decode(h);
        const auto signature = base64url_decode(s);
        if (!header_bytes || !signature) return std::nullopt;
        const core::Value header = core::json::parse(*header_bytes);
        if (!header.is_map()) return std::nullopt;
        const core::Value* alg = header.find("alg");
        const core::Value* kid = header.find("kid");
        if (!alg || !alg->is_text() || alg->as_text() != "EdDSA") return std::nullopt;
        if (!kid || !kid->is_text()) return std::nullopt;
        const auto key = keys.find(kid->as_text());
        if (key == keys.end() || key->second.size() != 32 || signature->size() != 64) return std::nullopt;
        if (!ed25519_verify(key->second, std::string_view(t).substr(0, b), *signature)) return std::nullopt;
        const auto payload_bytes = base64url_decode(p);
        if (!payload_bytes) return std::nullopt;
        payload = core::json::parse(*payload_bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!claims_valid(payload, now)) return std::nullopt;
    return payload;
}

std::optional<ReleaseRecord> verify_release(const core::Value& info, const KeyTable& keys, std::int64_t now) {
    const core::Value* token = entry(info, "release");
    if (!token || !token->is_text()) return std::nullopt;
    const auto payload = verified_payload(token->as_text(), keys, now);
    if (!payload) return std::nullopt;
    return release_from_payload(*payload, info);
}

std::optional<ReleaseRecord> verified_release(const core::Value& info, const KeyTable& keys, std::int64_t now) {
    if (!can_self_update()) return std::nullopt;
    try {
        return verify_release(info, keys, now);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace style::updates
