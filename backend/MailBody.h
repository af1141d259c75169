// The body of a stored mail as the raw-record query serves it: the message's HTML part with the header block
// "<x-murvel-headers>" (one "<div><b>Name:</b> value</div>" row per shown header, values HTML-escaped) at the
// start of its body, or, for a message without HTML, its plain text after the shown header lines ("Name:
// value" CR LF, an empty line, the text). The shown headers are From, To, Cc, Date and Subject, unfolded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace backend {

struct MailBody {
    std::string contentType;  // "text/html" or "text/plain"
    std::string text;

    // Nothing when the message holds no text part.
    static std::optional<MailBody> prepare(std::string_view message);
};

}  // namespace backend
