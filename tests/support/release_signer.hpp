// Signed release tokens for the update tests: an Ed25519 key pair made at
// run time (no private key is ever stored) and the compact token form the
// release service sends.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/value.hpp"
#include "style/update_rules.hpp"

namespace test_support {

inline std::string b64url(std::string_view bytes) {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : bytes) {
        acc = (acc << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(A[(acc >> bits) & 63u]);
        }
    }
    if (bits > 0) out.push_back(A[(acc << (6 - bits)) & 63u]);
    return out;
}

class ReleaseSigner {
public:
    ReleaseSigner() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
    }
    ~ReleaseSigner() { EVP_PKEY_free(key_); }
    ReleaseSigner(const ReleaseSigner&) = delete;
    ReleaseSigner& operator=(const ReleaseSigner&) = delete;

    std::string public_key() const {
        std::string raw(32, '\0');
        std::size_t len = raw.size();
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &len);
        return raw;
    }
    // The table the program would hold with this key as "k-test".
    style::updates::KeyTable keys() const { return {{"k-test", public_key()}}; }

    // The 64-byte Ed25519 signature of `message`.
    std::string sign(std::string_view message) const {
        std::string sig(64, '\0');
        std::size_t len = sig.size();
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }
    // The compact token of header and payload; `sig_bytes` other than 64
    // cuts or pads the signature (a malformed token).
    std::string token(const core::Value& header, const core::Value& payload, int sig_bytes = 64) const {
        const std::string signing = b64url(core::json::dump(header)) + "." + b64url(core::json::dump(payload));
        std::string sig = sign(signing);
        sig.resize(static_cast<std::size_t>(sig_bytes), 'x');
        return signing + "." + b64url(sig);
    }
    // A release token for `version` whose installer has hash `sha256`.
    std::string release_token(const std::string& version, const std::string& sha256,
                              const char* alg = "EdDSA") const {
        core::Value header{core::Value::Map{{"alg", alg}, {"kid", "k-test"}}};
        core::Value payload{core::Value::Map{
            {"iss", std::string(style::updates::ISSUER)},
            {"aud", std::string(style::updates::AUDIENCE)},
            {"typ", "qvn-release"},
            {"version", version},
            {"url", std::string(style::updates::DOWNLOADS_URL) + "Quorvane-" + version + "-setup.exe"},
            {"sha256", sha256}}};
        return token(header, payload);
    }

private:
    EVP_PKEY* key_ = nullptr;
};

}  // namespace test_support
