// The header block of one MIME entity (a whole mail or one body part): its lines, and the few content fields
// that turning a mail into a page needs (media type, transfer encoding, charset, boundary, content id,
// disposition). Lines and parameters are views into the bytes handed in, which must outlive the parser. Line
// ends are CR LF; a lone LF is ordinary data. Both parses run once, on first use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace murvel {

class MailMessageHeaderParser {
public:
    enum ContentType : std::int32_t {
        OctetStream = 0,
        MultipartAlternative = 1,
        MultipartMixed = 2,
        MultipartRelated = 3,
        MessageRfc822 = 4,
        TextPlain = 5,
        TextHtml = 6,
        ImageJpeg = 7,
        ImagePng = 8,
        ImageGif = 9,
    };
    enum ContentEncoding : std::int32_t {
        SevenBit = 0,
        EightBit = 1,
        Binary = 2,
        QuotedPrintable = 3,
        Base64 = 4
    };
    enum ContentDisposition : std::int32_t { NoDisposition = 0, Inline = 1, Attachment = 2 };

    // `data` is the header block, every line with its CR LF, without the empty line after it.
    explicit MailMessageHeaderParser(base::Data data);
    // A view into bytes that the caller keeps alive (a body parser's slice).
    explicit MailMessageHeaderParser(std::string_view data);

    const std::vector<std::string_view>& headerLines();

    std::int32_t contentType();
    // The subtype of a multipart Content-Type in lower case ("mixed", "signed", "digest"), else empty. A
    // multipart subtype other than alternative and related has the content type MultipartMixed.
    const std::string& multipartSubtype();
    std::int32_t contentEncodingType();
    const std::string& contentCharset();
    std::int32_t contentDisposition();
    const std::optional<std::string>& contentId();
    std::optional<std::string_view> multipartDelimiter();
    bool isMultipart() { return multipartDelimiter().has_value(); }
    const std::optional<std::vector<std::string_view>>& contentTypeParameters();

    std::string contentTypeString();
    std::string contentEncodingTypeString();

    void parseHeaderLines();
    void parseHeaderLineDetails();
    static std::vector<std::string_view> parseParameters(const char* bytes, std::size_t length);
    static std::optional<std::string_view> findParameter(const std::vector<std::string_view>& parameters,
                                                         std::string_view name);

    // The charset to read text in: the name when the platform knows it, otherwise UTF-8.
    static std::string stringEncodingFromCharset(std::string_view charset);

    void setContentType(std::int32_t v) { contentType_ = v; }
    void setContentEncoding(std::int32_t v) { contentEncoding_ = v; }
    void setContentCharset(std::string v) { contentCharset_ = std::move(v); }
    void setContentDisposition(std::int32_t v) { contentDisposition_ = v; }
    void setContentId(std::optional<std::string> v) { contentId_ = std::move(v); }

private:
    base::Data owned_;
    std::string_view data_;
    std::optional<std::vector<std::string_view>> lines_;
    bool headerLineDetailsParsed_ = false;
    std::int32_t contentEncoding_ = SevenBit;
    std::int32_t contentType_ = OctetStream;
    std::int32_t contentDisposition_ = NoDisposition;
    std::optional<std::string_view> multipartDelimiter_;
    std::optional<std::vector<std::string_view>> contentTypeParameters_;
    std::string contentCharset_ = "us-ascii";
    std::string multipartSubtype_;
    std::optional<std::string> contentId_;
};

// The header name of one line: the bytes before its first ":", or the whole line.
std::string mimeHeaderFieldName(std::string_view line);
// The decoded value of one line (RFC 2047 encoded words in their charset), empty text when it has none.
std::string decodeMimeHeaderValue(std::string_view line);

}  // namespace murvel
