/*
 * Decodes a single encoded word in two stages: the transfer encoding gives raw bytes, which are
 * then read in the word's own character set.
 */
#include "model/MimeEncodedWord.h"

#include "base/Charset.h"
#include "base/Log.h"
#include "base/Text.h"
#include "model/QSStrings.h"

namespace murvel {

bool MimeEncodedWord::isMimeEncodedWord(std::string_view text) {
    // The length check keeps out "=?=", where the prefix and the suffix would share the "?".
    return text.size() >= 4 && text.starts_with("=?") && text.ends_with("?=");
}

std::optional<std::string> MimeEncodedWord::stringWithMimeEncodedWord(std::string_view word) {
    auto parts = base::split(word, "?");
    // For "=?utf-8?Q?a?=" the parts are "=", "utf-8", "Q", "a" and "=", hence five.
    if (parts.size() < 5) return std::nullopt;
    const std::string& charset = parts[1];
    const std::string encoding = base::toUpper(parts[2]);
    std::optional<std::string> bytes;
    if (encoding == "Q") {
        bytes = base::percentDecodeBytes(base::replaceAll(base::replaceAll(parts[3], "_", " "), "=", "%"));
    } else if (encoding == "B") {
        if (auto data = QSStrings::decodeBase64WithString(parts[3])) bytes = data->toString();
    } else {
        base::Log::warning("%s is not a valid encoding (must be Q or B)", encoding.c_str());
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    return base::Charset::toUTF8(*bytes, charset);
}

}  // namespace murvel
