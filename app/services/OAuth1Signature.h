// OAuth 1.0a request signing with HMAC-SHA1: the signature base string, the key, and the SHA-1 and HMAC they
// rest on (kept here so that the signing has no dependency of its own). Parameters are percent-encoded with
// the unreserved set ("A-Z a-z 0-9 - . _ ~"), every other byte as "%" and two upper-case hex digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvel {

struct Sha1Context {
    std::array<std::uint32_t, 5> state{};
    std::uint64_t length = 0;  // bytes hashed so far
    std::array<std::uint8_t, 64> buffer{};
};
void sha1Init(Sha1Context& context);
void sha1Update(Sha1Context& context, const std::uint8_t* data, std::size_t length);
void sha1Final(Sha1Context& context, std::uint8_t digest[20]);
void sha1Transform(std::array<std::uint32_t, 5>& state, const std::uint8_t block[64]);

// The HMAC-SHA1 of `message` under `key` (a 64-byte block; a longer key is replaced by its SHA-1 digest).
void hmacSha1(const std::uint8_t* message, std::size_t messageLength, const std::uint8_t* key,
              std::size_t keyLength, std::uint8_t out[20]);

namespace oauth1 {

struct Parameter {
    std::string name;
    std::optional<std::string> value;
};

std::string percentEncode(std::string_view text);
// METHOD & encoded URL without query & encoded sorted "name=value" pairs joined by "&".
std::string signatureBaseString(std::string_view method, std::string_view urlWithoutQuery,
                                const std::vector<Parameter>& parameters);
// The base64 HMAC-SHA1 signature; the key is the consumer secret, "&" and the token secret, neither encoded.
std::string signature(std::string_view method, std::string_view urlWithoutQuery,
                      const std::vector<Parameter>& parameters, std::string_view consumerSecret,
                      const std::optional<std::string>& tokenSecret);
// The URL with the parameters as its query (in their order, encoded) and "oauth_signature" appended last;
// every "+" of the text is sent as "%2B".
std::string signedURL(std::string_view method, std::string_view urlWithoutQuery,
                      std::vector<Parameter> parameters, std::string_view consumerSecret,
                      const std::optional<std::string>& tokenSecret);
// The values of the oauth_token, oauth_verifier and oauth_signature parameters of a URL text masked for a
// log.
std::string maskedForLog(std::string_view url);

}  // namespace oauth1
}  // namespace murvel
