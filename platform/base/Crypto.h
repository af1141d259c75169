// Digests, message authentication, AES-256-CBC, secure random bytes, base64, hex and UUIDs (OpenSSL
// libcrypto).
//
// Every function takes its input bytes as a std::string_view (a base::Data converts with `.view()`, a
// std::string converts by itself) and is safe to call from any thread. Nothing here throws; malformed input
// (bad key sizes, bad padding, characters outside an alphabet) gives std::nullopt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"

namespace base {

class Crypto final {
public:
    Crypto() = delete;

    // --- Digests and MACs ---
    static Data sha256(std::string_view bytes);                              // 32 bytes
    static std::string sha256Hex(std::string_view bytes);                    // 64 lower-case hex digits
    static Data hmacSha1(std::string_view key, std::string_view message);    // 20 bytes (RFC 2104)
    static Data hmacSha256(std::string_view key, std::string_view message);  // 32 bytes
    // Compares two byte strings in time that does not depend on where they differ.
    static bool constantTimeEqual(std::string_view a, std::string_view b);

    // --- AES-256 in CBC mode with PKCS#7 padding ---
    // Key 32 bytes, initialisation vector 16 bytes. Decryption answers nullopt on a wrong key or IV size,
    // ciphertext that is empty or not a whole number of blocks, and bad padding.
    static std::optional<Data> aes256CbcDecrypt(std::string_view key, std::string_view iv,
                                                std::string_view ciphertext);
    // Answers nullopt only on a wrong key or IV size. Empty input gives one block of padding.
    static std::optional<Data> aes256CbcEncrypt(std::string_view key, std::string_view iv,
                                                std::string_view plaintext);

    // --- Randomness ---
    // `count` bytes from the operating system's cryptographic generator.
    static Data secureRandomBytes(std::size_t count);

    // --- base64 (RFC 4648) ---
    // Standard alphabet, "=" padding, no line breaks.
    static std::string base64Encode(std::string_view bytes);
    // URL-safe alphabet ("-" and "_"), without padding.
    static std::string base64UrlEncode(std::string_view bytes);
    // Strict: the standard alphabet only, length a multiple of 4, at most two "=" and only at the end.
    // Any other character (white space included) fails.
    static std::optional<Data> base64Decode(std::string_view text);
    // Lenient: white space and line breaks are skipped and padding may be missing. Any other character
    // outside the alphabet fails, unless `ignoreUnknownCharacters` is set (then it is skipped, as MIME
    // bodies are read). Data ends at the first "=": after it only "=" and skipped characters may follow.
    // A lone character left over at the end (6 bits, no whole byte) fails.
    static std::optional<Data> base64DecodeLenient(std::string_view text,
                                                   bool ignoreUnknownCharacters = false);
    // URL-safe alphabet, padding optional, nothing else allowed.
    static std::optional<Data> base64UrlDecode(std::string_view text);

    // --- hex ---
    static std::string hexEncode(std::string_view bytes, bool upperCase = false);
    // Either case; an odd length or a non-hex character fails.
    static std::optional<Data> hexDecode(std::string_view text);

    // --- UUIDs ---
    // A random (version 4) UUID as upper-case text: "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX".
    static std::string uuidV4();
    // True for 8-4-4-4-12 hex digits with hyphens, in either case (any version).
    static bool isUUID(std::string_view text);
};

}  // namespace base
