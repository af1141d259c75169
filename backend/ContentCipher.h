// Record content at rest: every stored object is AES-256-CBC encrypted with a key and IV that live only in
// the object's digest (64 bytes, URL-safe base64 without padding). Bytes 0-15 name the object, 16-31 are the
// IV and 32-63 the key. The digest is derived from the content and a secret of this data folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace backend {

class ContentCipher {
public:
    explicit ContentCipher(std::string secret) : secret_(std::move(secret)) {}

    std::string digestFor(std::string_view plain) const;  // the digest text
    static std::optional<std::string> encrypt(std::string_view plain, std::string_view digest);
    static std::optional<std::string> decrypt(std::string_view cipher, std::string_view digest);
    static bool isDigest(std::string_view digest);

    static std::string base64(std::string_view bytes);
    static std::optional<std::string> fromBase64(
        std::string_view text);                            // standard alphabet, padding optional
    static std::string base64Url(std::string_view bytes);  // URL-safe, no padding
    static std::optional<std::string> fromBase64Url(std::string_view text);
    static std::string sha256(std::string_view bytes);
    static std::string hmacSha256(std::string_view key, std::string_view bytes);
    static std::string randomBytes(std::size_t n);
    static std::string hex(std::string_view bytes);

private:
    std::string secret_;
};

}  // namespace backend
