/*
 * Converts texts, bytes and dates into forms that other formats accept, and decodes base64
 * leniently. Each function works on its arguments alone and keeps no state, so they can be called
 * in any order. Absent input gives an empty text in the escaping and date functions, while
 * encoding and joining answer nothing for empty input.
 */
#include "model/QSStrings.h"

#include "base/Calendar.h"
#include "base/Crypto.h"
#include "base/DateFormatter.h"
#include "base/Text.h"

namespace murvel {

namespace {

bool isBase64Letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// A vertical tab is not in this set, so decoding fails on one.
bool isSkipped(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

std::optional<std::string> QSStrings::encodeBase64WithData(std::string_view data) {
    if (data.empty()) return std::nullopt;
    return base::Crypto::base64Encode(data);
}

std::string QSStrings::encodeBase64UrlWithBase64(std::string_view base64) {
    std::string out;
    out.reserve(base64.size());
    for (char c : base64) {
        if (c == '=') continue;
        // For example "ab+/cQ==" becomes "ab-_cQ"; the length stays the same apart from the
        // padding.
        out += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

std::optional<base::Data> QSStrings::decodeBase64WithString(std::string_view text) {
    // Collects the alphabet characters as one continuous stream (padding inside the text does not end it),
    // then decodes the stream; a single dangling character carries no whole byte and is dropped.
    std::string sextets;
    sextets.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, and then a byte above 127 would be negative and slip past the
        // next test.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 128) return std::nullopt;
        if (isSkipped(c)) continue;
        if (c == '=') {
            bool pairFollows = i + 1 < text.size() && text[i + 1] == '=';
            if (!pairFollows && sextets.size() % 4 == 1) return std::nullopt;
            continue;
        }
        if (!isBase64Letter(c)) return std::nullopt;
        sextets += static_cast<char>(c);
    }
    // Four characters carry three bytes, so a fifth adds just 6 bits: "QUJDR" loses its "R" and
    // decodes to "ABC".
    if (sextets.size() % 4 == 1) sextets.pop_back();
    return base::Crypto::base64DecodeLenient(sextets);
}

std::optional<std::string> QSStrings::implodeArray(const std::vector<std::string>& pieces,
                                                   std::string_view glue) {
    if (pieces.empty()) return std::nullopt;
    return base::join(pieces, glue);
}

std::string QSStrings::trimString(std::string_view text) {
    return base::trim(text);
}

std::string QSStrings::htmlEntities(const std::optional<std::string>& text) {
    if (!text) return {};
    std::string out;
    out.reserve(text->size());
    // One pass over the input, so the "&" of an entity just written is not escaped again.
    for (char c : *text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string QSStrings::escapeForXml(const std::optional<std::string>& text) {
    if (!text) return {};
    // The terminator is cut after its brackets: "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>". A
    // present but empty text still yields an empty section, unlike an absent one.
    return "<![CDATA[" + base::replaceAll(*text, "]]>", "]]]]><![CDATA[>") + "]]>";
}

std::string QSStrings::xmlDateStringForDate(const std::optional<base::Date>& date) {
    if (!date) return {};
    auto calendar = base::Calendar::current();
    // Judged in the current calendar down to the second; a fraction of a second after midnight
    // still gives the date alone.
    bool midnight = calendar.component(base::CalendarUnit::Hour, *date) == 0 &&
                    calendar.component(base::CalendarUnit::Minute, *date) == 0 &&
                    calendar.component(base::CalendarUnit::Second, *date) == 0;
    base::DateFormatter formatter(midnight ? "yyyy-MM-dd" : "yyyy-MM-dd HH:mm:ss zzz",
                                  base::Locale::current());
    return formatter.string(*date);
}

}  // namespace murvel
