// Stateless text helpers: base64 encoding and the lenient decoder used for MIME words, joining, trimming,
// and escaping into HTML and XML.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.h"
#include "base/Value.h"

namespace murvel {

class QSStrings {
public:
    // Standard base64 with "=" padding and no line breaks; nothing for empty input.
    static std::optional<std::string> encodeBase64WithData(std::string_view data);
    static std::optional<std::string> encodeBase64WithString(std::string_view text) {
        return encodeBase64WithData(text);
    }
    // The URL-safe form of a base64 text: "=" removed, "+" -> "-", "/" -> "_".
    static std::string encodeBase64UrlWithBase64(std::string_view base64);
    // Lenient: ASCII only; white space and "=" are passed over wherever they stand (a "=" that would leave a
    // single sextet in its group fails unless another "=" follows); any other character outside the standard
    // alphabet fails. The answer is every completed byte.
    static std::optional<base::Data> decodeBase64WithString(std::string_view text);

    // The texts joined with the glue; nothing for an empty list.
    static std::optional<std::string> implodeArray(const std::vector<std::string>& pieces,
                                                   std::string_view glue);
    template <class T>
    static std::optional<std::string> implodeObjectArray(const std::vector<T>& objects,
                                                         const std::function<std::string(const T&)>& text,
                                                         std::string_view glue) {
        std::vector<std::string> pieces;
        pieces.reserve(objects.size());
        for (const auto& object : objects) pieces.push_back(text(object));
        return implodeArray(pieces, glue);
    }
    // Without leading and trailing white space and line breaks.
    static std::string trimString(std::string_view text);
    // "&", "<", ">", '"' and "'" written as character entities; the empty text for nothing.
    static std::string htmlEntities(const std::optional<std::string>& text);
    // A CDATA section holding the text ("]]>" inside split across two sections); the empty text for nothing.
    static std::string escapeForXml(const std::optional<std::string>& text);
    // "yyyy-MM-dd HH:mm:ss zzz", or "yyyy-MM-dd" at midnight, in the device's locale and time zone.
    static std::string xmlDateStringForDate(const std::optional<base::Date>& date);
};

}  // namespace murvel
