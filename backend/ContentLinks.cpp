/*
 * Turns a stored object's digest into a signed, expiring link, and a link's token back into the
 * object's encrypted bytes. url and resolve share a signing key drawn at random for each instance,
 * so a token made by another instance, or before a restart, is Invalid.
 */
#include "ContentLinks.h"

#include <openssl/crypto.h>

#include <charconv>

namespace backend {

ContentLinks::ContentLinks(Archive& archive, std::function<std::int64_t()> now, std::int64_t lifetimeSeconds)
    : archive_(archive),
      now_(std::move(now)),
      lifetime_(lifetimeSeconds),
      key_(ContentCipher::randomBytes(32)) {}

std::string ContentLinks::sign(const std::string& payload) const {
    return ContentCipher::hex(ContentCipher::hmacSha256(key_, payload).substr(0, 16));
}

// With row 7, a clock at 1000 and the default lifetime of 3600, the payload is "7-4600" and the
// signature follows after another dash.
std::optional<std::string> ContentLinks::url(const std::string& origin, const std::string& digest) {
    auto st = archive_.db().prepare("SELECT rowid FROM content WHERE digest = ?1");
    st.bind(1, digest);
    if (!st.step()) return std::nullopt;
    std::string payload = std::to_string(st.integer(0)) + "-" + std::to_string(now_() + lifetime_);
    return origin + "/content/" + payload + "-" + sign(payload);
}

ContentLinks::Outcome ContentLinks::resolve(const std::string& token, std::string& bytes) {
    auto last = token.rfind('-');
    if (last == std::string::npos || last == 0) return Outcome::Invalid;
    std::string payload = token.substr(0, last);
    std::string signature = token.substr(last + 1);
    std::string expected = sign(payload);
    // The sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both
    // sides.
    if (signature.size() != expected.size() ||
        CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
        return Outcome::Invalid;
    }
    auto dash = payload.find('-');
    if (dash == std::string::npos) return Outcome::Invalid;
    std::int64_t row = 0, expiry = 0;
    auto r1 = std::from_chars(payload.data(), payload.data() + dash, row);
    auto r2 = std::from_chars(payload.data() + dash + 1, payload.data() + payload.size(), expiry);
    if (r1.ec != std::errc() || r2.ec != std::errc()) return Outcome::Invalid;
    // Checked after the signature, so Expired is told only of tokens signed here. A token still
    // works at its exact expiry second.
    if (expiry < now_()) return Outcome::Expired;
    auto st = archive_.db().prepare("SELECT data FROM content WHERE rowid = ?1");
    st.bind(1, row);
    if (!st.step()) return Outcome::Invalid;
    bytes = st.text(0);
    return Outcome::Found;
}

}  // namespace backend
