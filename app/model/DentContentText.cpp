// The record's content read as text: decoded from base64 (as text, as bytes of a text type or as a JSON
// object), the short summary of rows and cards (a mail's subject and first lines, a message, a call, a
// play), whether it came in, and the decoding of a mail's header lines and quoted-printable lines.
#include "model/Dent.h"

#include <algorithm>

#include "base/Crypto.h"
#include "base/Format.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "model/MimeEncodedWord.h"

namespace murvel {

namespace {

// Only A to Z change, by adding 32 ('S', 83, becomes 's', 115); bytes of other UTF-8 characters
// stay as they are.
std::string lowerASCII(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower;
}

// The prefix must be given in lower case, since only the text is lowered. The length test comes
// first, so a shorter text is simply no match.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lowerASCII(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::optional<std::string> Dent::contentText() const {
    auto content = text("content");
    if (!content) return std::nullopt;
    auto bytes = base::Crypto::base64DecodeLenient(*content, true);
    // Content that is not base64 is taken as plain text already. Decoded bytes get no such
    // fallback: unless they are valid UTF-8 the answer is nothing.
    if (!bytes) return content;
    if (!base::isValidUTF8(bytes->view())) return std::nullopt;
    return bytes->toString();
}

std::optional<base::Dictionary> Dent::jsonContent() const {
    auto content = text("content");
    if (!content) return std::nullopt;
    auto bytes = base::Crypto::base64DecodeLenient(*content, true);
    if (!bytes) return std::nullopt;
    auto json = base::Json::parse(bytes->view());
    // JSON whose top level is a list, a number or a text gives nothing, because the answer is read
    // by key.
    if (!json || !json->isDictionary()) return std::nullopt;
    return json->dictionary();
}

// Reads the raw fields so that a missing or wrongly typed one is logged; a type outside "text/" is
// an ordinary case and gives nothing without a warning.
std::optional<base::Data> Dent::textData() const {
    const base::Value type = values_.get("contentType");
    if (!type.isString()) {
        base::Log::warning("WARNING: Bad content-type field class: %s", type.isNull() ? "nil" : "not a text");
        return std::nullopt;
    }
    if (type.string().rfind("text/", 0) != 0) return std::nullopt;
    const base::Value content = values_.get("content");
    if (!content.isString()) {
        base::Log::warning("WARNING: Bad content field class: %s", content.isNull() ? "nil" : "not a text");
        return std::nullopt;
    }
    // Unlike contentText, content that does not decode gives nothing rather than the undecoded
    // text.
    return base::Crypto::base64DecodeLenient(content.string());
}

std::string Dent::headerValueFromLine(std::string_view line) {
    auto colon = line.find(':');
    auto value = colon == std::string_view::npos ? line : line.substr(colon + 1);
    std::string joined;
    bool first = true;
    for (const auto& word : base::split(value, " ")) {
        // A flag rather than a test of the joined text, so the space is kept even after a first
        // word that is empty.
        if (!first) joined += ' ';
        first = false;
        std::optional<std::string> decoded;
        if (MimeEncodedWord::isMimeEncodedWord(word))
            decoded = MimeEncodedWord::stringWithMimeEncodedWord(word);
        // A word that does not decode is kept as written.
        joined += decoded ? *decoded : std::string(word);
    }
    return joined;
}

std::optional<std::string> Dent::parseQuotedPrintableString(std::string_view line) {
    // Quoted-printable text is pure ASCII, so a line with a byte above 127 is taken as not encoded
    // and returned whole.
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
        return std::string(line);
    std::string bytes;
    bytes.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        // An '=' without two hex digits after it is copied as written. "=C3=A9" gives the bytes 12
        // * 16 + 3 = 195 and 10 * 16 + 9 = 169, which together are "é" in UTF-8.
        if (line[i] == '=' && i + 2 < line.size() && base::hexDigitValue(line[i + 1]) >= 0 &&
            base::hexDigitValue(line[i + 2]) >= 0) {
            bytes +=
                static_cast<char>(base::hexDigitValue(line[i + 1]) * 16 + base::hexDigitValue(line[i + 2]));
            i += 2;
        } else {
            bytes += line[i];
        }
    }
    // Checked only once the line is complete, as one character may be spread over several escapes.
    if (!base::isValidUTF8(bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> Dent::summary() const {
    auto text = contentText();
    auto type = contentType().value_or("");
    if (type == "message/rfc822") {
        if (!text) return std::nullopt;
        std::optional<std::string> result;
        bool textPart = false, quotedPrintable = false;
        // Below zero while headers are read, so their other lines add nothing. The empty line that
        // ends a text/plain part's headers opens the budget; each line taken lowers it, and
        // reaching 0 ends the loop.
        int budget = -1;
        for (const auto& line : base::split(*text, "\r\n")) {
            if (startsWithIgnoringCase(line, "subject:")) {
                result = headerValueFromLine(line);
            } else if (startsWithIgnoringCase(line, "content-type: text/plain")) {
                textPart = true;
                // The encoding belongs to one part, so that of an earlier part must not carry over
                // to this one.
                quotedPrintable = false;
            } else if (startsWithIgnoringCase(line, "content-transfer-encoding: quoted-printable")) {
                quotedPrintable = true;
            } else if (line.empty() && textPart) {
                budget = 3;
            } else if (budget > 0) {
                std::optional<std::string> decoded;
                if (quotedPrintable) decoded = parseQuotedPrintableString(line);
                // A line whose decoded bytes are not UTF-8 is kept as it came.
                const std::string piece = decoded ? *decoded : std::string(line);
                // A missing or empty subject gets no line break after it, so the summary does not
                // begin with one.
                if (result && !result->empty()) *result += '\n';
                result = result.value_or("") + piece;
                if (--budget == 0) break;
            }
        }
        // With neither a subject nor a body line found, the whole content text stands in.
        return result ? result : text;
    }
    if (type == "application/x.sms") {
        auto sms = smsContent();
        if (!sms) return std::nullopt;
        if (const auto* content = sms->getString("content")) return *content;
        return std::nullopt;
    }
    if (type == "application/x.call-log") {
        auto call = callContent().value_or(base::Dictionary());
        const char* format = "Incoming with %@";
        switch (call.get("type").intValue()) {
            case 3:
                format = "Missed from %@";
                break;
            case 2:
                format = "Outbound to %@";
                break;
            case 1:
                format = "Incoming from %@";
                break;
            default:
                break;
        }
        const auto* peer = call.getString("peer");
        // Formatted in two steps, so a percent sign in the peer's name is never read as a format.
        // Type 2, peer "Ann" and duration 42 give "Outbound to Ann, 42s".
        auto line = base::format(format, peer ? *peer : std::string());
        return base::format("%@, %ds", line, static_cast<int>(call.get("duration").intValue()));
    }
    if (type == "application/x.spotify.play-history-object") {
        // A play reads as its track: the song, then its artists and album (never the object's JSON).
        auto play = jsonContent().value_or(base::Dictionary());
        auto track = play.getDictionary("track");
        if (!track) return std::nullopt;
        std::string artists;
        if (auto list = track->getArray("artists")) {
            for (const auto& artist : *list) {
                const base::Dictionary* entry = artist.getDictionary();
                const base::String* name = entry ? entry->getString("name") : nullptr;
                // Skipped before the separator is added, so a nameless artist leaves no stray
                // comma.
                if (!name) continue;
                if (!artists.empty()) artists += ", ";
                artists += *name;
            }
        }
        auto album = track->getDictionary("album");
        const base::String* albumName = album ? album->getString("name") : nullptr;
        // The bullet stands only between two parts that both exist. Artists "Ann" and "Bo" with
        // album "Sky" read "Ann, Bo • Sky".
        std::string byline = albumName && !albumName->empty()
                                 ? (artists.empty() ? *albumName : artists + " \u2022 " + *albumName)
                                 : artists;
        const base::String* song = track->getString("name");
        std::string summary = song ? *song : std::string();
        // Without a song name the byline stands alone, with no line break before it; with neither,
        // the summary is an empty text and not nothing.
        if (!byline.empty()) summary += (summary.empty() ? "" : "\n") + byline;
        return summary;
    }
    if (type.starts_with("image/")) return std::nullopt;
    return text;
}

bool Dent::isIncoming() const {
    auto type = contentType().value_or("");
    if (type == "message/rfc822") {
        auto text = contentText();
        // The header must open the content, in exactly this case; a mail without readable text
        // does not count as incoming.
        return text && text->starts_with("Delivered-To:");
    }
    if (type == "application/x.sms") {
        auto sms = smsContent();
        return sms && sms->get("inbound").boolValue();
    }
    // Type 2 is the outbound call, as in summary, so missed calls (3) count as incoming.
    if (type == "application/x.call-log")
        return callContent().value_or(base::Dictionary()).get("type").intValue() != 2;
    return false;
}

}  // namespace murvel
