// One MIME entity: a whole mail or one part of a multipart body. It finds where the header block ends, splits
// a multipart body into parts and decodes the body into text (transfer encoding, then charset). The header,
// the body and the parts are views into the bytes: a parser keeps the bytes it was given alive, and its parts
// keep their parent's. Malformed input gives shorter or empty results, never a failure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ViewControllers/viewers/MailMessageHeaderParser.h"
#include "base/Value.h"

namespace murvel {

class MailMessageBodyParser {
public:
    explicit MailMessageBodyParser(base::Data data);

    // Up to and including the line end of the last header line: 0 for an entity that begins with the empty
    // line (no header fields), the whole entity when no empty line follows the header.
    std::int64_t findHeaderLength();
    std::int64_t headerLength() { return findHeaderLength(); }
    // The header block's parser, made once.
    MailMessageHeaderParser& header();
    // From the end of the header block: begins with the line end of the empty line.
    std::string_view body();
    std::string_view data() const { return view_; }
    std::vector<std::shared_ptr<MailMessageBodyParser>> bodyParts(std::string_view boundary);
    // The body with every soft line break ("=" CR LF) removed.
    std::string unfoldedBody();
    static std::string decodeQuotedPrintable(std::string_view bytes, bool inHeader);
    // The body's bytes with the transfer encoding undone.
    std::string decodedBody();
    // The body as UTF-8 text; nothing when its bytes are not valid in its charset.
    std::optional<std::string> unfoldAndDecodeMessageBody();

private:
    MailMessageBodyParser(base::Data owner, std::string_view view);

    base::Data owner_;  // keeps the bytes of `view_` alive
    std::string_view view_;
    std::int64_t headerLength_ = -1;
    std::unique_ptr<MailMessageHeaderParser> header_;
};

}  // namespace murvel
