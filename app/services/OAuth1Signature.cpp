/*
 * Builds signed OAuth 1.0a request URLs on a SHA-1 and HMAC of its own. signedURL() asks
 * signature() for the value, which runs hmacSha1() over the text from signatureBaseString() and
 * encodes the digest as base64. A SHA-1 context must pass through sha1Init(), then any number of
 * sha1Update() calls, then sha1Final(), which leaves it ready for another message. maskedForLog()
 * stands apart and hides the sensitive values of such a URL.
 */
#include "services/OAuth1Signature.h"

#include <algorithm>
#include <cstring>

#include "Vello/VelloLogger.h"
#include "base/Crypto.h"

namespace murvel {

namespace {

// bits must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined. Rotating
// 0x80000001 by 1 gives 3.
std::uint32_t rotateLeft(std::uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

}  // namespace

void sha1Init(Sha1Context& context) {
    context.state = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    context.length = 0;
    context.buffer.fill(0);
}

void sha1Transform(std::array<std::uint32_t, 5>& state, const std::uint8_t block[64]) {
    std::uint32_t w[80];
    // Bytes are joined most significant first, as SHA-1 demands, whatever the byte order of the
    // machine.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        std::uint32_t t = rotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = t;
    }
    // The rounds' result is added to the old state rather than replacing it, which chains each
    // block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void sha1Update(Sha1Context& context, const std::uint8_t* data, std::size_t length) {
    // The fill level of the buffer follows from the total byte count. With 60 bytes taken in,
    // adding 10 copies 4, transforms the full block and leaves 6 at the start of the buffer.
    std::size_t used = static_cast<std::size_t>(context.length % 64);
    context.length += length;
    while (length > 0) {
        std::size_t take = std::min(length, 64 - used);
        std::memcpy(context.buffer.data() + used, data, take);
        used += take;
        data += take;
        length -= take;
        if (used == 64) {
            sha1Transform(context.state, context.buffer.data());
            used = 0;
        }
    }
}

void sha1Final(Sha1Context& context, std::uint8_t digest[20]) {
    // Taken before the padding, since the updates below raise the length and the digest must cover
    // the message's own bit count.
    const std::uint64_t bits = context.length * 8;
    const std::uint8_t pad = 0x80;
    sha1Update(context, &pad, 1);
    // Zeros run until 8 bytes are left in a block for the length. A 3-byte message gets 52 of them
    // and fills one block; a 60-byte one has no room left, gets 59 and fills two.
    const std::uint8_t zero = 0;
    while (context.length % 64 != 56) sha1Update(context, &zero, 1);
    std::uint8_t lengthBytes[8];
    // The length is stored most significant byte first.
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    sha1Update(context, lengthBytes, 8);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] =
                static_cast<std::uint8_t>(context.state[static_cast<std::size_t>(i)] >> (24 - 8 * j));
    sha1Init(context);  // nothing of the message stays behind
}

void hmacSha1(const std::uint8_t* message, std::size_t messageLength, const std::uint8_t* key,
              std::size_t keyLength, std::uint8_t out[20]) {
    // The key always fills 64 bytes: a shorter one is followed by zeros, and one over 64 bytes is
    // replaced by its 20-byte digest, also followed by zeros.
    std::uint8_t block[64] = {};
    if (keyLength > 64) {
        Sha1Context context;
        sha1Init(context);
        sha1Update(context, key, keyLength);
        sha1Final(context, block);
    } else if (keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }
    std::uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    std::uint8_t inner[20];
    Sha1Context context;
    sha1Init(context);
    sha1Update(context, pad, 64);
    sha1Update(context, message, messageLength);
    sha1Final(context, inner);
    // The outer pad starts again from the key block, not from the inner pad, and its hash covers
    // the inner digest instead of the message.
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    sha1Init(context);
    sha1Update(context, pad, 64);
    sha1Update(context, inner, 20);
    sha1Final(context, out);
}

namespace oauth1 {

std::string percentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Reading bytes as unsigned keeps the table index within 0 to 15 for bytes above 127. A space
    // becomes "%20", and a UTF-8 "é" becomes "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string signatureBaseString(std::string_view method, std::string_view urlWithoutQuery,
                                const std::vector<Parameter>& parameters) {
    std::vector<std::pair<std::string, std::optional<std::string>>> encoded;
    for (const auto& p : parameters)
        encoded.emplace_back(percentEncode(p.name),
                             p.value ? std::optional(percentEncode(*p.value)) : std::nullopt);
    // Sorting comes after encoding because the standard orders the encoded bytes, and the service
    // must arrive at the same text.
    std::sort(encoded.begin(), encoded.end());  // by name, then value; a missing value first
    std::string pairs;
    for (const auto& [name, value] : encoded) {
        if (!pairs.empty()) pairs += '&';
        pairs += name + "=" + value.value_or("");
    }
    std::string upper(method);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // Names and values end up encoded twice, once alone and once within the joined pairs: b=2 and
    // a=1 give "a%3D1%26b%3D2". The two bare "&" thus remain the only separators.
    return upper + "&" + percentEncode(urlWithoutQuery) + "&" + percentEncode(pairs);
}

std::string signature(std::string_view method, std::string_view urlWithoutQuery,
                      const std::vector<Parameter>& parameters, std::string_view consumerSecret,
                      const std::optional<std::string>& tokenSecret) {
    const std::string base = signatureBaseString(method, urlWithoutQuery, parameters);
    // The "&" stays even without a token secret, as in the first request of a sign-in.
    const std::string key = std::string(consumerSecret) + "&" + tokenSecret.value_or("");
    std::uint8_t digest[20];
    hmacSha1(reinterpret_cast<const std::uint8_t*>(base.data()), base.size(),
             reinterpret_cast<const std::uint8_t*>(key.data()), key.size(), digest);
    // The length is given because the digest may contain zero bytes; 20 bytes become 28
    // characters.
    return base::Crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(digest), 20));
}

std::string signedURL(std::string_view method, std::string_view urlWithoutQuery,
                      std::vector<Parameter> parameters, std::string_view consumerSecret,
                      const std::optional<std::string>& tokenSecret) {
    // The signature is computed over the list before it is appended, so it does not cover itself.
    // The URL keeps the caller's order, with the signature last.
    parameters.push_back(
        {"oauth_signature", signature(method, urlWithoutQuery, parameters, consumerSecret, tokenSecret)});
    std::string url(urlWithoutQuery);
    char separator = '?';
    for (const auto& p : parameters) {
        url += separator;
        separator = '&';
        url += percentEncode(p.name);
        if (p.value) url += "=" + percentEncode(*p.value);
    }
    // The encoding above leaves no "+", but the URL cleaning of every request turns any into "%2B".
    std::string cleaned;
    for (char c : url) cleaned += c == '+' ? std::string("%2B") : std::string(1, c);
    return cleaned;
}

std::string maskedForLog(std::string_view url) {
    std::string out(url);
    for (const char* name : {"oauth_token=", "oauth_verifier=", "oauth_signature="}) {
        std::size_t at = 0;
        while ((at = out.find(name, at)) != std::string::npos) {
            // Only a whole parameter name counts, so "&oauth_token=" is masked while
            // "&xoauth_token=" is left as it is.
            const bool atStart = at > 0 && (out[at - 1] == '?' || out[at - 1] == '&');
            const std::size_t start = at + std::strlen(name);
            std::size_t end = out.find('&', start);
            if (end == std::string::npos) end = out.find('#', start);
            if (end == std::string::npos) end = out.size();
            if (atStart) {
                const std::string masked = VelloLogger::maskedId(out.substr(start, end - start));
                out.replace(start, end - start, masked);
                // The masked text may differ in length from the value, so the end is worked out
                // again; the search goes on behind it and does not meet the same value twice.
                end = start + masked.size();
            }
            at = end;
        }
    }
    return out;
}

}  // namespace oauth1
}  // namespace murvel
