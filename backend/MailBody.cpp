/*
 * Turns a raw mail into one displayable text with a few of its headers on top. The message is
 * split into headers and body, then its tree of multipart entities is searched depth first, first
 * for HTML and only then for plain text. The part found is decoded from its transfer encoding and
 * joined with the header rows. Until that decoding, bodies are views into the caller's message,
 * which therefore has to stay alive and unchanged throughout.
 */
#include "MailBody.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "ContentCipher.h"

namespace backend {

namespace {

// Works byte by byte and keeps the length, so a position found in the lowered copy is valid in the
// original too. The parameter search and the insertion into the HTML both rely on this.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

struct Entity {
    std::vector<std::pair<std::string, std::string>> headers;  // name as written, unfolded value
    std::string_view body;

    // The name must be given in lower case, as only the stored side is lowered. The first of
    // several equal headers wins, and a missing one reads as empty.
    std::string header(std::string_view name) const {
        for (const auto& [n, v] : headers)
            if (lower(n) == name) return v;
        return {};
    }
    // A parameter of a header value ("boundary", ...), quotes removed.
    std::string parameter(std::string_view headerName, std::string_view name) const {
        std::string value = header(headerName);
        // The search runs on the lowered copy but the value is cut from the original, because a
        // boundary is case-sensitive.
        std::string folded = lower(value);
        std::size_t at = folded.find(std::string(name) + "=");
        if (at == std::string::npos) return {};
        std::string rest = value.substr(at + name.size() + 1);
        if (!rest.empty() && rest.front() == '"') return rest.substr(1, rest.find('"', 1) - 1);
        return trimmed(rest.substr(0, rest.find(';')));
    }
    // Parameters are cut off: "Text/HTML; charset=utf-8" gives "text/html". An entity without the
    // header counts as plain text, so a simple mail needs no special case.
    std::string type() const {
        std::string t = lower(trimmed(header("content-type").substr(0, header("content-type").find(';'))));
        return t.empty() ? "text/plain" : t;
    }
};

Entity parseEntity(std::string_view bytes) {
    Entity e;
    std::size_t end = bytes.find("\r\n\r\n");
    std::size_t bodyStart = end == std::string_view::npos ? bytes.size() : end + 4;
    // An entity that starts with the empty line has no headers. Without this case the search above
    // would take a later blank line in the text for the end of the headers.
    if (bytes.substr(0, 2) == "\r\n") end = 0, bodyStart = 2;
    // With no blank line at all, everything is read as headers and the body is empty.
    std::string_view head = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end);
    e.body = bytes.substr(std::min(bodyStart, bytes.size()));
    std::size_t at = 0;
    while (at < head.size()) {
        std::size_t lineEnd = head.find("\r\n", at);
        std::string_view line =
            head.substr(at, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - at);
        at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
        // A line that starts with a space or tab continues the header before it and is joined to
        // it with one space. Before the first header there is nothing to continue, so it is
        // dropped.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            if (!e.headers.empty()) {
                std::string& value = e.headers.back().second;
                value += ' ';
                value += trimmed(line);
            }
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        e.headers.emplace_back(std::string(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return e;
}

// "=C3=A9" becomes the two bytes C3 and A9. An equals sign without two hex digits after it, as in
// "=4G", stays as written; testing the digits first also keeps std::stoi from throwing.
std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && text.substr(i + 1, 2) == "\r\n") {  // a soft line break
            i += 2;
        } else if (text[i] == '=' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string decoded(const Entity& e) {
    std::string encoding = lower(trimmed(e.header("content-transfer-encoding")));
    if (encoding == "base64") {
        // Encoded text is wrapped into lines, so white space is removed before decoding. Text that
        // still does not decode gives an empty part, which counts as found.
        std::string compact;
        for (char c : e.body)
            if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
        return ContentCipher::fromBase64(compact).value_or("");
    }
    if (encoding == "quoted-printable") return decodeQuotedPrintable(e.body);
    return std::string(e.body);
}

// The first part of `type` in the entity's tree, decoded.
std::optional<std::string> findPart(const Entity& e, std::string_view type, int depth = 0) {
    std::string t = e.type();
    if (t.rfind("multipart/", 0) == 0) {
        std::string boundary = e.parameter("content-type", "boundary");
        // The depth limit ends the recursion on deeply nested multiparts; such a branch simply
        // yields nothing.
        if (boundary.empty() || depth > 8) return std::nullopt;
        std::string delimiter = "--" + boundary;
        std::size_t at = e.body.find(delimiter);
        // With boundary "b" and the body "--b", CR LF, "A", CR LF, "--b--", the part starts at 5
        // and the next delimiter's CR LF is at 6, so the part is "A". The line break before a
        // delimiter belongs to the delimiter; stepping over it puts the position at 8, where the
        // trailing "--" ends the loop.
        while (at != std::string_view::npos) {
            std::size_t start = at + delimiter.size();
            if (e.body.substr(start, 2) == "--") break;
            start = e.body.find("\r\n", start);
            if (start == std::string_view::npos) break;
            start += 2;
            std::size_t next = e.body.find("\r\n" + delimiter, start);
            std::string_view part =
                e.body.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
            if (auto found = findPart(parseEntity(part), type, depth + 1)) return found;
            // Without a further delimiter the part ran to the end of the body, and npos ends the
            // loop.
            at = next == std::string_view::npos ? next : next + 2;
        }
        return std::nullopt;
    }
    if (t == type) return decoded(e);
    return std::nullopt;
}

// Looks at each input character once, so the ampersands it adds are not escaped again: "R&D" gives
// "R&amp;D".
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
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
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<MailBody> MailBody::prepare(std::string_view message) {
    Entity mail = parseEntity(message);
    // Rows follow the order of this list, not that of the message; absent or empty headers get no
    // row.
    std::vector<std::pair<std::string, std::string>> shown;
    for (const char* name : {"From", "To", "Cc", "Date", "Subject"}) {
        std::string value = mail.header(lower(name));
        if (!value.empty()) shown.emplace_back(name, value);
    }
    if (auto html = findPart(mail, "text/html")) {
        std::string block = "<x-murvel-headers>";
        for (const auto& [name, value] : shown)
            block += "<div><b>" + name + ":</b> " + escaped(value) + "</div>";
        block += "</x-murvel-headers>";
        // At the start of the body, else of the document.
        std::string folded = lower(*html);
        std::size_t body = folded.find("<body");
        std::size_t at = body == std::string::npos ? 0 : folded.find('>', body);
        // If the body tag's closing bracket is at 19, the block goes in at 20. Without a body tag,
        // or with one that is never closed, it goes in at 0.
        at = at == std::string::npos ? 0 : (body == std::string::npos ? 0 : at + 1);
        html->insert(at, block);
        return MailBody{"text/html", std::move(*html)};
    }
    if (auto plain = findPart(mail, "text/plain")) {
        std::string text;
        for (const auto& [name, value] : shown) text += name + ": " + value + "\r\n";
        return MailBody{"text/plain", text + "\r\n" + *plain};
    }
    return std::nullopt;
}

}  // namespace backend
