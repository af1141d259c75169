/*
 * Cuts the bytes of a mail or of one of its parts into header block, body and nested parts, and
 * turns a body into text. The cuts hang on findHeaderLength(), whose cached result feeds both
 * header() and body(); header() in turn supplies the encoding and charset that decoding needs.
 * Quoted-printable text is made in a fixed order: soft line breaks out, hex escapes undone,
 * charset converted to UTF-8. The bytes themselves are not changed, so the methods can be called
 * in any order.
 */
#include "ViewControllers/viewers/MailMessageBodyParser.h"

#include "base/Charset.h"
#include "base/Crypto.h"

namespace murvel {

// The view is taken from the member, not from the argument that was moved away; this works because
// `owner_` is declared before `view_` and so is initialised first.
MailMessageBodyParser::MailMessageBodyParser(base::Data data)
    : owner_(std::move(data)), view_(owner_.view()) {}

MailMessageBodyParser::MailMessageBodyParser(base::Data owner, std::string_view view)
    : owner_(std::move(owner)), view_(view) {}

std::int64_t MailMessageBodyParser::findHeaderLength() {
    if (headerLength_ >= 0) return headerLength_;
    std::size_t n = view_.size();
    headerLength_ = static_cast<std::int64_t>(n);
    if (n >= 2 && view_[0] == '\r' && view_[1] == '\n') {
        // An entity without header fields begins with the empty line that ends its (empty) header section:
        // the header is that line alone and the body begins after it.
        headerLength_ = 2;
    } else if (n >= 4) {
        for (std::size_t k = 0; k + 4 <= n; ++k)
            if (view_[k] == '\r' && view_[k + 1] == '\n' && view_[k + 2] == '\r' && view_[k + 3] == '\n') {
                // Only the first of the two line ends belongs to the header. "A: b" CR LF CR LF
                // "hi" matches at k = 4, so the length is 6 and the body is CR LF "hi".
                // bodyParts() needs that leading line end to match a delimiter that directly
                // follows the header.
                headerLength_ = static_cast<std::int64_t>(k + 2);
                break;
            }
    }
    return headerLength_;
}

MailMessageHeaderParser& MailMessageBodyParser::header() {
    if (!header_)
        header_ = std::make_unique<MailMessageHeaderParser>(
            view_.substr(0, static_cast<std::size_t>(findHeaderLength())));
    return *header_;
}

std::string_view MailMessageBodyParser::body() {
    return view_.substr(static_cast<std::size_t>(findHeaderLength()));
}

std::vector<std::shared_ptr<MailMessageBodyParser>> MailMessageBodyParser::bodyParts(
    std::string_view boundary) {
    std::vector<std::shared_ptr<MailMessageBodyParser>> result;
    result.reserve(2);
    std::string_view b = body();
    std::size_t n = boundary.size();
    std::size_t s = 0, q = 0;
    bool first = true;
    while (b.size() - q >= n + 4) {
        if (b[q] == '\r' && b[q + 1] == '\n' && b[q + 2] == '-' && b[q + 3] == '-' &&
            b.compare(q + 4, n, boundary) == 0) {
            // Text before the first delimiter is dropped, and a part is stored only when the next
            // delimiter is met. The closing "--boundary--" matches too, which completes the last
            // part.
            if (!first) {
                std::string_view part = b.substr(s, q - s);
                // This line end finishes the delimiter line. Left in place, it would make
                // findHeaderLength() take the part for one without header fields.
                if (part.size() >= 2 && part[0] == '\r' && part[1] == '\n') part.remove_prefix(2);
                result.push_back(
                    std::shared_ptr<MailMessageBodyParser>(new MailMessageBodyParser(owner_, part)));
            }
            first = false;
            q += 4 + n;
            s = q;
        } else {
            ++q;
        }
    }
    return result;
}

std::string MailMessageBodyParser::unfoldedBody() {
    std::string_view b = body();
    std::string out;
    out.reserve(b.size());
    std::size_t i = 0;
    while (i < b.size()) {
        if (b.size() - i >= 3 && b[i] == '=' && b[i + 1] == '\r' && b[i + 2] == '\n') {
            i += 3;
            continue;
        }
        out.push_back(b[i++]);
    }
    return out;
}

std::string MailMessageBodyParser::decodeQuotedPrintable(std::string_view bytes, bool inHeader) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;  // lower-case digits are not decoded
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // An "=" without two upper-case hex digits after it is copied as it stands; "=C3=A9"
        // becomes the two bytes 0xC3 0xA9, still in the body's own charset.
        if (bytes.size() - i >= 3 && bytes[i] == '=' && hex(bytes[i + 1]) >= 0 && hex(bytes[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(bytes[i + 1]) * 16 + hex(bytes[i + 2])));
            i += 3;
            continue;
        }
        out.push_back(inHeader && bytes[i] == '_' ? ' ' : bytes[i]);
        ++i;
    }
    return out;
}

std::string MailMessageBodyParser::decodedBody() {
    switch (header().contentEncodingType()) {
        case MailMessageHeaderParser::Base64: {
            auto decoded = base::Crypto::base64DecodeLenient(body(), true);
            return decoded ? decoded->toString() : std::string();
        }
        case MailMessageHeaderParser::QuotedPrintable:
            // Unfolding has to come first: "=3D" at the end of a line decodes to "=", which would
            // then look like a soft line break.
            return decodeQuotedPrintable(unfoldedBody(), false);
        default:
            return unfoldedBody();
    }
}

std::optional<std::string> MailMessageBodyParser::unfoldAndDecodeMessageBody() {
    auto& head = header();
    std::string bytes = decodedBody();
    return base::Charset::toUTF8(bytes,
                                 MailMessageHeaderParser::stringEncodingFromCharset(head.contentCharset()));
}

}  // namespace murvel
