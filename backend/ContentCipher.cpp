/*
 * Encrypts content with AES-256-CBC under a key that travels in the content's own digest.
 * digestFor derives the 64 bytes from the plain bytes and secret_; encrypt and decrypt then need
 * only the digest, since keyFromDigest cuts the key and IV back out of it. The remaining methods
 * wrap base::Crypto and hand its results on as strings.
 */
#include "ContentCipher.h"

#include "base/Crypto.h"

namespace backend {

namespace {

struct DerivedKey {
    std::string key, iv;
};

// Bytes 0 to 15 are the name and not used here, 16 to 31 the IV, 32 to 63 the key. The size test
// keeps both cuts full length. This layout must match digestFor, or stored content no longer
// decrypts.
std::optional<DerivedKey> keyFromDigest(std::string_view digest) {
    auto raw = ContentCipher::fromBase64Url(digest);
    if (!raw || raw->size() != 64) return std::nullopt;
    return DerivedKey{raw->substr(32, 32), raw->substr(16, 16)};
}

std::optional<std::string> text(const std::optional<base::Data>& data) {
    if (!data) return std::nullopt;
    return data->toString();
}

}  // namespace

// Nothing random goes in: the same bytes under the same secret give the same digest.
std::string ContentCipher::digestFor(std::string_view plain) const {
    std::string name = sha256(plain).substr(0, 16);
    // The "iv:" and "key:" prefixes keep the two results apart; without them the IV would equal
    // the key's first 16 bytes.
    std::string iv = hmacSha256(secret_, std::string("iv:") + std::string(plain)).substr(0, 16);
    std::string key = hmacSha256(secret_, std::string("key:") + std::string(plain));
    // 16 + 16 + 32 = 64 bytes, the size keyFromDigest and isDigest demand.
    return base64Url(name + iv + key);
}

std::optional<std::string> ContentCipher::encrypt(std::string_view plain, std::string_view digest) {
    auto k = keyFromDigest(digest);
    if (!k) return std::nullopt;
    return text(base::Crypto::aes256CbcEncrypt(k->key, k->iv, plain));
}

// A malformed digest and a failed decryption both come back as nullopt.
std::optional<std::string> ContentCipher::decrypt(std::string_view cipher, std::string_view digest) {
    auto k = keyFromDigest(digest);
    if (!k) return std::nullopt;
    return text(base::Crypto::aes256CbcDecrypt(k->key, k->iv, cipher));
}

bool ContentCipher::isDigest(std::string_view digest) {
    // 64 bytes take 86 characters without padding and 88 with it. The length test turns away other
    // input cheaply; the decoded size decides.
    if (digest.size() < 85 || digest.size() > 88) return false;
    auto raw = fromBase64Url(digest);
    return raw && raw->size() == 64;
}

std::string ContentCipher::base64(std::string_view bytes) {
    return base::Crypto::base64Encode(bytes);
}

std::optional<std::string> ContentCipher::fromBase64(std::string_view text) {
    // Line breaks and missing padding are tolerated; any other character outside the alphabet is not.
    return backend::text(base::Crypto::base64DecodeLenient(text));
}

std::string ContentCipher::base64Url(std::string_view bytes) {
    return base::Crypto::base64UrlEncode(bytes);
}

// Padding is stripped first, so padded and bare forms decode alike.
std::optional<std::string> ContentCipher::fromBase64Url(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // Qualified because the parameter `text` hides the helper of that name.
    return backend::text(base::Crypto::base64UrlDecode(text));
}

// The raw 32 bytes, not hex; digestFor cuts them by byte position.
std::string ContentCipher::sha256(std::string_view bytes) {
    return base::Crypto::sha256(bytes).toString();
}

std::string ContentCipher::hmacSha256(std::string_view key, std::string_view bytes) {
    return base::Crypto::hmacSha256(key, bytes).toString();
}

std::string ContentCipher::randomBytes(std::size_t n) {
    return base::Crypto::secureRandomBytes(n).toString();
}

std::string ContentCipher::hex(std::string_view bytes) {
    return base::Crypto::hexEncode(bytes);
}

}  // namespace backend
