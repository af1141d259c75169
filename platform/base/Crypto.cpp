/*
 * Computes digests, MACs, AES-256-CBC and random bytes through OpenSSL's libcrypto, and does
 * base64, hex and UUID text by hand. The public functions are thin: they pick an algorithm, a
 * direction, an alphabet or a set of decoding rules and pass it to the file-local helpers, where
 * the work and the checks are. Malformed input comes back as nullopt, while a failing digest, HMAC
 * or random generator goes to MURVEL_ASSERT. Nothing mutable is kept between calls; the shared
 * alphabets and tables are compile-time constants.
 */
#include "base/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Assert.h"
#include "base/Text.h"

namespace base {

namespace {

// The pointer borrows the view's storage and may be null for an empty view, so callers that need a
// real address substitute one.
const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// EVP_Digest reports the actual size in `length`, so one buffer of the largest digest size serves
// every algorithm.
Data digest(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const int ok = EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr);
    MURVEL_ASSERT(ok == 1, "EVP_Digest failed");
    return Data(out, length);
}

Data hmac(const EVP_MD* md, std::string_view key, std::string_view message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC() takes the key length as int; longer keys are hashed first by the algorithm anyway.
    std::string hashedKey;
    if (key.size() > static_cast<std::size_t>(INT_MAX)) {
        // HMAC itself replaces a key longer than the hash block by its digest, so shortening it
        // here gives the same result.
        hashedKey = digest(md, key).toString();
        // `key` now views hashedKey, which is why that string is declared outside this block: it
        // must live until HMAC() has read it.
        key = hashedKey;
    }
    // An empty key may come with a null data pointer; HMAC() gets a real address and length 0
    // instead.
    static const unsigned char empty = 0;
    const unsigned char* k = key.empty() ? &empty : bytesOf(key);
    const unsigned char* result =
        HMAC(md, k, static_cast<int>(key.size()), bytesOf(message), message.size(), out, &length);
    MURVEL_ASSERT(result != nullptr, "HMAC failed");
    return Data(out, length);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Both directions share this path, since OpenSSL's EVP_Cipher calls take the direction as a flag.
// The context is freed on every return by its unique_ptr.
std::optional<Data> aes256Cbc(bool encrypt, std::string_view key, std::string_view iv,
                              std::string_view input) {
    if (key.size() != 32 || iv.size() != 16) return std::nullopt;
    // Padding makes each ciphertext at least one whole 16-byte block, so 0 or 17 bytes cannot be
    // decrypted. Encryption takes any length, including none.
    if (!encrypt && (input.empty() || input.size() % 16 != 0)) return std::nullopt;
    // OpenSSL counts in int. The margin of 32 keeps the input length, the 16 extra output bytes
    // and the sum written + last below INT_MAX.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - 32) return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytesOf(key), bytesOf(iv),
                          encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // The result is written straight into the buffer that the Data takes over: large contents are
    // neither zero-filled twice nor copied.
    std::string out(input.size() + 16, '\0');
    // The 16 bytes beyond the input size hold the padding block: encrypting 16 bytes produces 32,
    // encrypting 5 produces 16.
    auto* dest = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    static const unsigned char empty = 0;
    // As with an empty HMAC key, empty input is passed as a valid address with length 0.
    if (EVP_CipherUpdate(ctx.get(), dest, &written, input.empty() ? &empty : bytesOf(input),
                         static_cast<int>(input.size())) != 1)
        return std::nullopt;
    int last = 0;
    // Final continues where Update stopped. When encrypting it writes the padded last block; when
    // decrypting it releases the block Update held back, after checking and removing its padding.
    if (EVP_CipherFinal_ex(ctx.get(), dest + written, &last) != 1) return std::nullopt;  // bad padding
    // Cuts the buffer to what was really produced: 32 bytes of ciphertext holding 20 bytes of text
    // give written 16 and last 4, so 48 shrinks to 20.
    out.resize(static_cast<std::size_t>(written + last));
    return Data::adopting(std::move(out));
}

// A character's position is its 6-bit value, so the order matters. The two alphabets differ only
// at 62 and 63.
constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Packs three bytes into 24 bits and writes them as four 6-bit characters, highest bits first:
// "Man" is 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
std::string encode64(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = bytesOf(bytes);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left. One byte fills two characters and two bytes fill three, with the
    // missing low bits zero: "M" gives "TQ" and "Ma" gives "TWE", followed by "==" or "=" when
    // padding is wanted.
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (rest == 2) v |= std::uint32_t(p[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

// Decoding table: 0..63 alphabet values, kPad for "=", kSpace for white space, kBad for anything else.
constexpr std::int8_t kBad = -1, kPad = -2, kSpace = -3;
using Table = std::array<std::int8_t, 256>;

// Inverts an alphabet into a lookup by byte value. Everything starts as kBad, so a character of
// the other alphabet, such as "-" in the standard table, stays invalid.
constexpr Table makeTable(const char* alphabet) {
    Table t{};
    for (auto& e : t) e = kBad;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    t['='] = kPad;
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v'}) t[c] = kSpace;
    return t;
}
constexpr Table kStandardTable = makeTable(kStandardAlphabet);
constexpr Table kUrlTable = makeTable(kUrlAlphabet);

// What sets the three public base64 decoders apart. ignoreUnknown also passes over white space,
// whatever skipSpace says.
struct DecodeRules {
    const Table* table;
    bool strictPadding;  // length a multiple of 4 with exactly the padding needed
    bool skipSpace;
    bool ignoreUnknown;
};

// Collects 6-bit values in `group` and writes three bytes after every fourth one; padding is only
// counted on the way and judged after the loop.
std::optional<Data> decode64(std::string_view text, const DecodeRules& rules) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    std::size_t sextets = 0, pads = 0;
    for (unsigned char c : text) {
        const std::int8_t v = (*rules.table)[c];
        if (v >= 0) {
            // With ignoreUnknown "TQ==TQ==" decodes to the single byte "M"; under the other rules
            // it fails, which also confines padding to the end.
            if (pads > 0) {
                if (rules.ignoreUnknown) break;  // data ended at the padding
                return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(v);
            if (++sextets % 4 == 0) {
                out.push_back(static_cast<std::uint8_t>(group >> 16));
                out.push_back(static_cast<std::uint8_t>(group >> 8));
                out.push_back(static_cast<std::uint8_t>(group));
                // Clearing the group means that after the loop it holds only the bits of an
                // incomplete last group.
                group = 0;
            }
        } else if (v == kPad) {
            ++pads;
        } else if (v == kSpace && rules.skipSpace) {
            continue;
        } else if (rules.ignoreUnknown) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    const std::size_t rest = sextets % 4;
    if (rest == 1) return std::nullopt;  // six bits cannot make a byte
    if (rules.strictPadding) {
        // Two leftover characters need two pads, three need one, a full group none. "TQ="
        // therefore fails.
        const std::size_t needed = rest == 0 ? 0 : 4 - rest;
        if (pads != needed) return std::nullopt;
    }
    // Two characters carry 12 bits, of which the upper 8 are a byte; three carry 18, making two
    // bytes. The spare low bits are dropped unchecked, so "TQ" and "TR" both give "M" when padding
    // is optional.
    if (rest == 2) {
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (rest == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return Data(std::move(out));
}

}  // namespace

Data Crypto::sha256(std::string_view bytes) {
    return digest(EVP_sha256(), bytes);
}

std::string Crypto::sha256Hex(std::string_view bytes) {
    return hexEncode(sha256(bytes).view());
}

Data Crypto::hmacSha1(std::string_view key, std::string_view message) {
    return hmac(EVP_sha1(), key, message);
}

Data Crypto::hmacSha256(std::string_view key, std::string_view message) {
    return hmac(EVP_sha256(), key, message);
}

// A length mismatch returns at once, so only the contents are compared in constant time. Empty
// inputs return before their possibly null pointers are used.
bool Crypto::constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<Data> Crypto::aes256CbcDecrypt(std::string_view key, std::string_view iv,
                                             std::string_view ciphertext) {
    return aes256Cbc(false, key, iv, ciphertext);
}

std::optional<Data> Crypto::aes256CbcEncrypt(std::string_view key, std::string_view iv,
                                             std::string_view plaintext) {
    return aes256Cbc(true, key, iv, plaintext);
}

Data Crypto::secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    std::size_t done = 0;
    while (done < count) {
        // RAND_bytes takes an int, so the request is split into pieces of at most 1 MiB; 2.5 MiB
        // takes three calls and a count of 0 takes none.
        const std::size_t chunk = std::min<std::size_t>(count - done, 1 << 20);
        const int ok = RAND_bytes(out.data() + done, static_cast<int>(chunk));
        MURVEL_ASSERT(ok == 1, "the system's random generator failed");
        done += chunk;
    }
    return Data(std::move(out));
}

std::string Crypto::base64Encode(std::string_view bytes) {
    return encode64(bytes, kStandardAlphabet, true);
}

std::string Crypto::base64UrlEncode(std::string_view bytes) {
    return encode64(bytes, kUrlAlphabet, false);
}

std::optional<Data> Crypto::base64Decode(std::string_view text) {
    return decode64(
        text, {.table = &kStandardTable, .strictPadding = true, .skipSpace = false, .ignoreUnknown = false});
}

std::optional<Data> Crypto::base64DecodeLenient(std::string_view text, bool ignoreUnknownCharacters) {
    return decode64(text, {.table = &kStandardTable,
                           .strictPadding = false,
                           .skipSpace = true,
                           .ignoreUnknown = ignoreUnknownCharacters});
}

// Pads are counted but not compared with the need, so "TQ" and "TQ==" both decode to "M".
std::optional<Data> Crypto::base64UrlDecode(std::string_view text) {
    return decode64(
        text, {.table = &kUrlTable, .strictPadding = false, .skipSpace = false, .ignoreUnknown = false});
}

std::string Crypto::hexEncode(std::string_view bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // High half first: 0xA7 becomes "a7".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<Data> Crypto::hexDecode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigitValue(text[i]), lo = hexDigitValue(text[i + 1]);
        // A negative digit value marks a non-hex character, and one such character rejects the
        // whole text. Otherwise "4d" gives 4 * 16 + 13 = 77.
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return Data(std::move(out));
}

std::string Crypto::uuidV4() {
    std::uint8_t b[16];
    const int ok = RAND_bytes(b, sizeof b);
    MURVEL_ASSERT(ok == 1, "the system's random generator failed");
    // The masks keep the random low bits and fix the rest: 0xA7 in byte 6 becomes 0x47, and byte 8
    // ends up between 0x80 and 0xBF, so the fourth group starts with 8, 9, A or B.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string hex = hexEncode(std::string_view(reinterpret_cast<const char*>(b), sizeof b), true);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

bool Crypto::isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The hyphens follow 8, 4, 4 and 4 digits, which puts them at indexes 8, 13, 18 and 23.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != '-' : hexDigitValue(text[i]) < 0) return false;
    }
    return true;
}

}  // namespace base
