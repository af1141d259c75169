/*
 * Splits a header block into lines, reads the Content-* fields out of them, and decodes single
 * header values for display. The work is lazy and layered: a getter runs parseHeaderLineDetails(),
 * which asks headerLines() for the lines, which runs parseHeaderLines() if that has not happened
 * yet. Content-Type gets a second step, in which parseParameters() cuts its tail into entries and
 * findParameter() picks the boundary and charset from them. The free functions at the end need no
 * parser object: they take one line, as headerLines() returns it, and give its name or its decoded
 * value.
 */
#include "ViewControllers/viewers/MailMessageHeaderParser.h"

#include <algorithm>
#include <array>

#include "ViewControllers/viewers/MailMessageBodyParser.h"
#include "base/Charset.h"
#include "base/Crypto.h"

namespace murvel {

namespace {

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isTokenByte(char c) {
    // Accepts bytes 33 to 127 except those listed. The exclusions are what stops a scan: ";" ends
    // an unquoted parameter value, "=" an attribute name, and "?" the charset and encoding fields
    // of an encoded word. The double quote is not excluded, so callers test for a quoted string
    // before they measure a token.
    auto b = static_cast<unsigned char>(c);
    if (b < 33 || b > 127) return false;
    switch (c) {
        case '(':
        case ')':
        case ':':
        case ';':
        case '<':
        case '=':
        case '>':
        case '?':
        case '[':
        case '\\':
        case ']':
            return false;
        default:
            return true;
    }
}

char lower(char c) {
    // Only ASCII letters are folded, so the result does not depend on the locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

std::string_view skipWhite(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isWhite(s[i])) ++i;
    return s.substr(i);
}

std::size_t tokenLength(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isTokenByte(s[i])) ++i;
    return i;
}

// Length of a quoted string at the start of `s` (quotes included), or npos when it has no closing quote.
std::size_t quotedLength(std::string_view s) {
    // Starts at 1 because s[0] is taken to be the opening quote. A backslash skips the byte after
    // it, so in "a\"b" the inner quote does not close the string and the length is 6.
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == '"') return i + 1;
    }
    return std::string_view::npos;
}

// Indexed by ContentType, so the order must follow the enum values: a match in
// parseHeaderLineDetails() stores the index as the type, and contentTypeString() maps it back.
constexpr std::array<const char*, 10> kTypeNames = {"application/octet-stream",
                                                    "multipart/alternative",
                                                    "multipart/mixed",
                                                    "multipart/related",
                                                    "message/rfc822",
                                                    "text/plain",
                                                    "text/html",
                                                    "image/jpeg",
                                                    "image/png",
                                                    "image/gif"};

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

}  // namespace

// `owned_` is declared before `data_`, so the view is made from the member that already holds the
// bytes.
MailMessageHeaderParser::MailMessageHeaderParser(base::Data data)
    : owned_(std::move(data)), data_(owned_.view()) {}

MailMessageHeaderParser::MailMessageHeaderParser(std::string_view data) : data_(data) {}

const std::vector<std::string_view>& MailMessageHeaderParser::headerLines() {
    if (!lines_) parseHeaderLines();
    return *lines_;
}

void MailMessageHeaderParser::parseHeaderLines() {
    // Set before the scan, so that a block without lines also counts as parsed.
    lines_.emplace();
    std::size_t pos = 0, n = data_.size();
    // `pos` does not pass `n`, so the subtraction cannot wrap. A single byte left over at the end
    // is not made into a line.
    while (n - pos >= 2) {
        if (data_[pos] == '\r' && data_[pos + 1] == '\n') break;  // the empty line: the header has ended
        std::size_t end = pos, next = n;
        bool found = false;
        for (std::size_t i = pos; i + 1 < n; ++i) {
            if (data_[i] == '\r' && data_[i + 1] == '\n') {
                // A line end followed by a space or tab is a fold and stays inside the line. "A:
                // 1" CR LF " 2" CR LF "B: 3" CR LF gives two lines: the first runs from 0 to 8
                // with the fold's CR LF in it, and the second starts at 10. Code that reads values
                // must therefore treat CR and LF as white space, as isWhite() does.
                if (i + 2 >= n || (data_[i + 2] != ' ' && data_[i + 2] != '\t')) {
                    end = i;
                    next = i + 2;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            end = n;
            if (n > pos && data_[n - 1] == '\r') end = n - 1;  // a CR as the very last byte is not part of it
            next = n;
        }
        lines_->push_back(data_.substr(pos, end - pos));
        pos = next;
    }
}

void MailMessageHeaderParser::parseHeaderLineDetails() {
    if (headerLineDetailsParsed_) return;
    for (std::string_view line : headerLines()) {
        if (startsWithIgnoringCase(line, "content-type:")) {
            // The number is the length of the field name with its colon, here 13 for
            // "content-type:"; it must change together with the prefix tested above it. The same
            // holds for 26, 11 and 20 in the branches below.
            std::string_view value = skipWhite(line.substr(13));
            static constexpr std::array<int, 10> order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
            std::string_view rest = value;
            multipartSubtype_.clear();
            if (startsWithIgnoringCase(value, "multipart/")) {
                // Every multipart subtype is split into its parts: the three this reader knows by their type,
                // any other one (signed, report, digest, ...) as mixed.
                std::string_view subtype = value.substr(10, tokenLength(value.substr(10)));
                for (char c : subtype) multipartSubtype_.push_back(lower(c));
                contentType_ = multipartSubtype_ == "alternative" ? MultipartAlternative
                               : multipartSubtype_ == "related"   ? MultipartRelated
                                                                  : MultipartMixed;
                rest = value.substr(10 + subtype.size());
                // For "multipart/mixed; boundary=x" the subtype is "mixed" and `rest` is ";
                // boundary=x", which is the form parseParameters() expects: it begins at the
                // semicolon.
                contentTypeParameters_ = parseParameters(rest.data(), rest.size());
                continue;
            }
            for (int type : order) {
                std::string_view name = kTypeNames[type];
                if (startsWithIgnoringCase(value, name)) {
                    contentType_ = type;
                    rest = value.substr(name.size());
                    break;
                }
            }
            // Assigned even when no known type matched. The list is then empty, because `rest`
            // does not begin with ";", but it is present, and that tells a Content-Type of an
            // unknown kind apart from a missing field. With "application/pdf; name=x" the type
            // keeps its default, OctetStream.
            contentTypeParameters_ = parseParameters(rest.data(), rest.size());
        } else if (startsWithIgnoringCase(line, "content-transfer-encoding:")) {
            std::string_view value = skipWhite(line.substr(26));
            static constexpr std::array<const char*, 5> names = {"7bit", "8bit", "binary", "quoted-printable",
                                                                 "base64"};
            // The index is the ContentEncoding value, so `names` must keep the order of that enum.
            // A name that is not in the table leaves the encoding as it was, SevenBit by default.
            for (std::size_t i = 0; i < names.size(); ++i)
                if (startsWithIgnoringCase(value, names[i])) {
                    contentEncoding_ = static_cast<std::int32_t>(i);
                    break;
                }
        } else if (startsWithIgnoringCase(line, "content-id:")) {
            std::string_view value = skipWhite(line.substr(11));
            if (!value.empty() && value[0] == '<') {
                for (std::size_t i = 1; i < value.size(); ++i) {
                    if (static_cast<unsigned char>(value[i]) < 32) break;
                    if (value[i] == '>') {
                        // Stored without the angle brackets, since "cid:" links carry the bare id:
                        // for "<logo@x>" the ">" is at 7 and the 6 bytes from 1 are kept. A
                        // control byte before the ">" ends the scan and no id is stored.
                        contentId_ = std::string(value.substr(1, i - 1));
                        break;
                    }
                }
            }
        } else if (startsWithIgnoringCase(line, "content-disposition:")) {
            std::string_view value = skipWhite(line.substr(20));
            if (startsWithIgnoringCase(value, "inline"))
                contentDisposition_ = Inline;
            else if (startsWithIgnoringCase(value, "attachment"))
                contentDisposition_ = Attachment;
        }
    }
    if (contentTypeParameters_) {
        multipartDelimiter_ = findParameter(*contentTypeParameters_, "boundary");
        auto charset = findParameter(*contentTypeParameters_, "charset");
        // A Content-Type without a charset, or with one that is not ASCII, replaces the default
        // "us-ascii" by an empty name, which stringEncodingFromCharset() turns into UTF-8.
        contentCharset_ = charset && isAscii(*charset) ? std::string(*charset) : std::string();
    }
    headerLineDetailsParsed_ = true;
}

std::vector<std::string_view> MailMessageHeaderParser::parseParameters(const char* bytes,
                                                                       std::size_t length) {
    std::vector<std::string_view> result;
    std::string_view s = skipWhite(std::string_view(bytes, length));
    while (!s.empty()) {
        s = skipWhite(s);
        if (s.empty() || s[0] != ';') break;
        s = skipWhite(s.substr(1));
        // `start` and `s` point into the same buffer, so their distance measures an entry across
        // the white space skipped in between. An entry runs from the attribute name to the end of
        // the value, quotes included: ; charset="utf-8"; format=flowed gives charset="utf-8" and
        // format=flowed.
        const char* start = s.data();
        std::size_t attribute = tokenLength(s);
        s = s.substr(attribute);
        if (s.empty()) break;
        s = skipWhite(s);
        if (s.empty() || s[0] != '=') break;
        s = skipWhite(s.substr(1));
        std::size_t valueLength;
        if (!s.empty() && s[0] == '"') {
            valueLength = quotedLength(s);
            if (valueLength == std::string_view::npos) {
                // No closing quote: the parameter keeps an empty value and the list ends.
                result.emplace_back(start, static_cast<std::size_t>(s.data() - start));
                break;
            }
        } else {
            valueLength = tokenLength(s);
        }
        result.emplace_back(start, static_cast<std::size_t>(s.data() + valueLength - start));
        // Each turn has consumed at least one ";", so the loop ends. Anything other than white
        // space and another ";" after a value stops the list, and the entries found so far are
        // kept.
        s = s.substr(valueLength);
    }
    return result;
}

std::optional<std::string_view> MailMessageHeaderParser::findParameter(
    const std::vector<std::string_view>& parameters, std::string_view name) {
    for (std::string_view entry : parameters) {
        if (!startsWithIgnoringCase(entry, name)) continue;
        std::string_view rest = entry.substr(name.size());
        std::size_t i = 0;
        while (i < rest.size() && isWhite(rest[i])) ++i;
        // The name has matched only as a prefix; requiring "=" next keeps "charset" from matching
        // "charset*=" or a longer attribute name.
        if (i >= rest.size() || rest[i] != '=') continue;
        std::string_view value = skipWhite(rest.substr(i + 1));
        if (!value.empty() && value[0] == '"') {
            std::size_t length = quotedLength(value);
            if (length == std::string_view::npos) return std::string_view();
            // `length` counts both quotes: "utf-8" in quotes has length 7, so the 5 bytes from 1
            // are returned. An empty view means that the parameter is there without a value, while
            // nullopt means that it is absent.
            return value.substr(1, length - 2);
        }
        return value.substr(0, tokenLength(value));
    }
    return std::nullopt;
}

const std::string& MailMessageHeaderParser::multipartSubtype() {
    // The parse must come before the read, here and in the getters below; otherwise the member
    // would still hold its default.
    parseHeaderLineDetails();
    return multipartSubtype_;
}

std::int32_t MailMessageHeaderParser::contentType() {
    parseHeaderLineDetails();
    return contentType_;
}
std::int32_t MailMessageHeaderParser::contentEncodingType() {
    parseHeaderLineDetails();
    return contentEncoding_;
}
const std::string& MailMessageHeaderParser::contentCharset() {
    parseHeaderLineDetails();
    return contentCharset_;
}
std::int32_t MailMessageHeaderParser::contentDisposition() {
    parseHeaderLineDetails();
    return contentDisposition_;
}
const std::optional<std::string>& MailMessageHeaderParser::contentId() {
    parseHeaderLineDetails();
    return contentId_;
}
std::optional<std::string_view> MailMessageHeaderParser::multipartDelimiter() {
    parseHeaderLineDetails();
    return multipartDelimiter_;
}
const std::optional<std::vector<std::string_view>>& MailMessageHeaderParser::contentTypeParameters() {
    parseHeaderLineDetails();
    return contentTypeParameters_;
}

std::string MailMessageHeaderParser::contentTypeString() {
    auto type = contentType();
    // Values outside 0 to 8 all give "image/gif", which is also the table's name for 9.
    return type >= 0 && type <= 8 ? kTypeNames[type] : "image/gif";
}

std::string MailMessageHeaderParser::contentEncodingTypeString() {
    switch (contentEncodingType()) {
        case EightBit:
            return "8bit";
        case Binary:
            return "binary";
        case QuotedPrintable:
            return "quoted-printable";
        case Base64:
            return "base64";
        default:
            return "7bit";
    }
}

std::string MailMessageHeaderParser::stringEncodingFromCharset(std::string_view charset) {
    // An empty or unknown name must not stop a mail from being shown, so its bytes are tried as
    // UTF-8.
    if (charset.empty() || !base::Charset::isKnown(charset)) return "utf-8";
    return std::string(charset);
}

std::string mimeHeaderFieldName(std::string_view line) {
    auto colon = line.find(':');
    return std::string(colon == std::string_view::npos ? line : line.substr(0, colon));
}

namespace {

// An encoded word "=?charset?B|Q?text?=" at the start of `s`: its decoded text and length, or nothing.
std::optional<std::pair<std::string, std::size_t>> encodedWord(std::string_view s) {
    if (s.size() < 2 || s[0] != '=' || s[1] != '?') return std::nullopt;
    std::size_t i = 2;
    std::size_t charsetLength = tokenLength(s.substr(i));
    std::string_view charset = s.substr(i, charsetLength);
    i += charsetLength;
    if (i >= s.size() || s[i] != '?') return std::nullopt;
    ++i;
    std::size_t encodingLength = tokenLength(s.substr(i));
    // Besides rejecting an empty field, this guards the read of s[i] below, which could otherwise
    // be past the end.
    if (encodingLength == 0) return std::nullopt;
    char encoding = s[i];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q') return std::nullopt;
    i += encodingLength;
    if (i >= s.size() || s[i] != '?') return std::nullopt;
    ++i;
    std::size_t textStart = i;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 33 &&
           static_cast<unsigned char>(s[i]) <= 127 && s[i] != '?')
        ++i;
    // The size test stands before the reads of s[i] and s[i + 1]. Empty text is rejected, and so
    // is a word with a space in it, because the scan above stops there and finds no "?".
    if (i == textStart || i + 1 >= s.size() || s[i] != '?' || s[i + 1] != '=') return std::nullopt;
    std::string_view text = s.substr(textStart, i - textStart);
    std::optional<std::string> bytes;
    if (encoding == 'B' || encoding == 'b') {
        if (auto decoded = base::Crypto::base64Decode(text)) bytes = decoded->toString();
    } else {
        bytes = MailMessageBodyParser::decodeQuotedPrintable(text, true);
    }
    // When decoding fails, nothing is returned and the caller shows the word in its raw form
    // instead of losing it.
    if (!bytes) return std::nullopt;
    auto decoded = base::Charset::toUTF8(*bytes, MailMessageHeaderParser::stringEncodingFromCharset(charset));
    if (!decoded) return std::nullopt;
    // The length covers the closing "?=": in "=?utf-8?Q?a_b?=" the text is bytes 10 to 12, `i`
    // stops at 13, and the result is "a b" with length 15.
    return std::make_pair(std::move(*decoded), i + 2);
}

}  // namespace

std::string decodeMimeHeaderValue(std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view s = skipWhite(line.substr(colon + 1));
    std::string result;
    bool previousEncoded = false;
    while (!s.empty()) {
        if (auto word = encodedWord(s)) {
            // White space between two encoded words is dropped, so that a long text split over
            // several words joins up again; between other pieces one space is put. "=?utf-8?Q?a?=
            // =?utf-8?Q?b?= c" gives "ab c".
            if (!result.empty() && !previousEncoded) result += ' ';
            result += word->first;
            previousEncoded = true;
            s = s.substr(word->second);
        } else {
            std::size_t length = 0;
            // Plain text is taken up to the next white space in one run, so an encoded word is
            // recognised only at the start of a run, not in the middle of one.
            while (length < s.size() && static_cast<unsigned char>(s[length]) >= 33 &&
                   static_cast<unsigned char>(s[length]) <= 127)
                ++length;
            if (length == 0) break;  // a byte of 128 or above ends the value
            if (!result.empty()) result += ' ';
            result.append(s.substr(0, length));
            previousEncoded = false;
            s = s.substr(length);
        }
        // Runs of white space, folds included, are skipped here; the single space put before the
        // next piece stands in for them.
        s = skipWhite(s);
    }
    return result;
}

}  // namespace murvel
