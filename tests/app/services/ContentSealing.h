// Test helpers for stored contents: a digest made of 64 consecutive byte values, and a plain text encrypted
// the way the content store expects it for that digest (key and IV taken from the digest).
#pragma once

#include <string>

#include "Vello/ContentRetriever.h"
#include "base/Crypto.h"

namespace murvel::contenttest {

inline std::string digestOf(unsigned char first) {
    std::string raw(64, '\0');
    for (int i = 0; i < 64; ++i) raw[static_cast<std::size_t>(i)] = static_cast<char>(first + i);
    return base::Crypto::base64UrlEncode(raw);
}

inline std::string sealed(const std::string& plain, const std::string& digest) {
    auto raw = ContentRetriever::decodedDigest(digest);
    return base::Crypto::aes256CbcEncrypt(raw->view().substr(32, 32), raw->view().substr(16, 16), plain)
        ->toString();
}

}  // namespace murvel::contenttest
