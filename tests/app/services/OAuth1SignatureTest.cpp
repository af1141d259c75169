// OAuth 1.0a signing: the own SHA-1 and HMAC against the published test vectors and OpenSSL, the base
// string's encoding and order, and a published signature example.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>
#include <string>

#include "base/Crypto.h"
#include "services/OAuth1Signature.h"

namespace murvel {
namespace {

// The helper takes the key first, but hmacSha1 takes the message first, each with its length, and
// writes into the caller's buffer. That buffer must hold the 20 bytes of a SHA-1 digest.
std::string hmacHex(const std::string& key, const std::string& message) {
    std::uint8_t out[20];
    hmacSha1(reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
             reinterpret_cast<const std::uint8_t*>(key.data()), key.size(), out);
    // The length is given explicitly because a digest may contain zero bytes, at which a plain C
    // string would end.
    return base::Crypto::hexEncode(std::string_view(reinterpret_cast<const char*>(out), 20));
}

// Returns the raw digest bytes, not hex, so it must be compared with raw bytes. OpenSSL fills in
// the length, and EVP_MAX_MD_SIZE leaves room for its largest digest.
std::string openSslSha1(const std::string& message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

TEST(OAuth1SignatureTest, HmacSha1MatchesTheRfc2202Vectors) {
    // The bytes 0x01 to 0x19 in order, the key of the fourth case.
    std::string key25;
    for (int i = 1; i <= 25; ++i) key25.push_back(static_cast<char>(i));
    struct Case {
        std::string key, message, digest;
    };
    // The 80-byte keys are longer than SHA-1's 64-byte block, so HMAC must hash them down before
    // use. The last case also has a message longer than one block, which makes the inner hash run
    // over several blocks.
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key25, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) EXPECT_EQ(hmacHex(c.key, c.message), c.digest) << c.message;
}

TEST(OAuth1SignatureTest, Sha1AndHmacAgreeWithOpenSslAcrossBlockBoundaries) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // SHA-1 padding adds one marker byte and an 8-byte length. A 55-byte message just fits one
    // block (55 + 9 = 64) and 56 bytes spill into a second; 119 and 120 are the same edge after
    // two blocks. 63, 64 and 65 surround a full block, and 0 reaches sha1Final without a single
    // update.
    for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string message(length, '\0');
        for (auto& c : message) c = static_cast<char>(random());
        // Fed in uneven pieces, the digest is the same as in one piece and as OpenSSL's.
        Sha1Context context;
        sha1Init(context);
        for (std::size_t at = 0; at < length;) {
            // Pieces are 1 to 70 bytes long, cut to what is left, so they can end inside a block,
            // fill one up or run past its end. That exercises the bytes the context carries over
            // between updates.
            std::size_t take = std::min<std::size_t>(1 + random() % 70, length - at);
            sha1Update(context, reinterpret_cast<const std::uint8_t*>(message.data()) + at, take);
            at += take;
        }
        std::uint8_t digest[20];
        sha1Final(context, digest);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest), 20), openSslSha1(message)) << length;
        // The remainder varies the key length too: 0 and 1000 give an empty key, 64 fills a block
        // exactly, and 65 is the one key here that HMAC has to hash first.
        std::string key(length % 100, '\0');
        for (auto& c : key) c = static_cast<char>(random());
        EXPECT_EQ(hmacHex(key, message),
                  base::Crypto::hexEncode(base::Crypto::hmacSha1(key, message).toString()))
            << length;
    }
}

TEST(OAuth1SignatureTest, BaseStringEncodesAndSortsAndThePublishedExampleSigns) {
    using oauth1::Parameter;
    // A space becomes "%20" and not "+", "/" is escaped, "~" is left alone, and "é" is escaped as
    // its two UTF-8 bytes.
    EXPECT_EQ(oauth1::percentEncode("a b+c/~é"), "a%20b%2Bc%2F~%C3%A9");
    // Same names sort by encoded value; a parameter without a value comes first.
    EXPECT_EQ(oauth1::signatureBaseString("get", "https://h.example/p",
                                          {{"a", "z"}, {"a", "b"}, {"a", std::nullopt}}),
              "GET&https%3A%2F%2Fh.example%2Fp&a%3D%26a%3Db%26a%3Dz");

    // Deliberately not in sorted order: "size" is second here but must come last in the base
    // string.
    const std::vector<Parameter> parameters = {{"file", "vacation.jpg"},
                                               {"size", "original"},
                                               {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                               {"oauth_token", "nnpp935s01sl7vtp"},
                                               {"oauth_signature_method", "HMAC-SHA1"},
                                               {"oauth_timestamp", "1191242096"},
                                               {"oauth_nonce", "kllo9940pd9333jh"},
                                               {"oauth_version", "1.0"}};
    EXPECT_EQ(oauth1::signatureBaseString("GET", "http://photos.example.net/photos", parameters),
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
              "3Ddpf43f3p2l4k3l03"
              "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%"
              "3D1191242096"
              "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal");
    // The 20-byte HMAC gives 28 base64 characters. This example holds "+", "/" and "=", the
    // characters that need escaping in a URL.
    EXPECT_EQ(oauth1::signature("GET", "http://photos.example.net/photos", parameters, "kd94hf93k423kf44",
                                std::string("pfkkdhi9sl3r4s00")),
              "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");

    // The signature travels last, and its "+" as "%2B"; a log shows the token and signature masked.
    auto url = oauth1::signedURL("GET", "http://photos.example.net/photos", parameters, "kd94hf93k423kf44",
                                 std::string("pfkkdhi9sl3r4s00"));
    EXPECT_TRUE(url.ends_with("&oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D")) << url;
    // A bare "+" in a query is commonly read back as a space, which would spoil the signature.
    EXPECT_EQ(url.find('+'), std::string::npos);
    auto masked = oauth1::maskedForLog(url);
    // Masking keeps the last four characters of the token, so log lines can still be matched, and
    // leaves the consumer key readable.
    EXPECT_EQ(masked.find("nnpp935s01sl7vtp"), std::string::npos);
    EXPECT_NE(masked.find("oauth_token=********2jdk"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("tR3%2B"), std::string::npos);
    EXPECT_NE(masked.find("oauth_consumer_key=dpf43f3p2l4k3l03"), std::string::npos);
}

TEST(OAuth1SignatureTest, TwitterPublishedRequestSigns) {
    // The example of Twitter's guide to signing requests: a POST whose status text holds spaces, "+" and ",".
    const std::vector<oauth1::Parameter> parameters = {
        {"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
        {"include_entities", "true"},
        {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"},
        {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "1318622958"},
        {"oauth_token", "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"},
        {"oauth_version", "1.0"}};
    // The status is encoded twice on its way into the base string: a space is "%20" in the
    // parameter and "%2520" in the final text. Request parameters and the oauth_ ones go in as one
    // list.
    EXPECT_EQ(oauth1::signature("POST", "https://api.twitter.com/1.1/statuses/update.json", parameters,
                                "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                                std::string("LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE")),
              "hCtSmYh+iHYCEqBWrE7C7hYmtUk=");
}

}  // namespace
}  // namespace murvel
