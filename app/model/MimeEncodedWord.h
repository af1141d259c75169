// MIME encoded words of mail headers (RFC 2047): "=?charset?Q?text?=" and "=?charset?B?text?=".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murvel {

class MimeEncodedWord {
public:
    // True when the text begins with "=?" and ends with "?=".
    static bool isMimeEncodedWord(std::string_view text);
    // The decoded text as UTF-8; nothing when the word is malformed, its character set is unknown, its
    // bytes do not decode in that set, or its encoding letter is neither Q nor B.
    static std::optional<std::string> stringWithMimeEncodedWord(std::string_view word);
};

}  // namespace murvel
