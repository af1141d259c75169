/*
 * Chooses which part of a mail is shown and turns it into the HTML of the page. parseMessage()
 * must run first: it walks the MIME structure, leaves the part to show in `primaryBody_`, counts
 * parts left out in `attachmentCount_` and collects images that have an id in `embeddedFiles_`.
 * pageHtml() then decodes that part and replaces its "cid:" links with data URLs made from those
 * images. A mixed mail has no single part to show, so its parts are joined into a new HTML entity
 * that takes the same way through pageHtml().
 */
#include "ViewControllers/viewers/MailMessageParser.h"

#include <algorithm>
#include <vector>

#include "base/Crypto.h"

namespace murvel {

namespace {

using Header = MailMessageHeaderParser;

// Multiparts nested deeper than this are left out (counted as not shown) rather than followed.
constexpr int kMaxNesting = 24;

// The media type of a part: without a Content-Type field it is text/plain, or message/rfc822 inside a digest.
std::int32_t typeOf(MailMessageBodyParser& part, bool digest = false) {
    // The parameter list is present exactly when a Content-Type field was read. contentType()
    // alone would not do, since it gives OctetStream both for a missing field and for an unknown
    // type.
    if (!part.header().contentTypeParameters()) return digest ? Header::MessageRfc822 : Header::TextPlain;
    return part.header().contentType();
}

bool isText(std::int32_t type) {
    return type == Header::TextPlain || type == Header::TextHtml;
}
bool isImage(std::int32_t type) {
    return type == Header::ImageJpeg || type == Header::ImagePng || type == Header::ImageGif;
}

std::string preformatted(std::string_view text) {
    return "<pre>" + MailMessageParser::encodeHtmlString(text) + "</pre>";
}

}  // namespace

std::string MailMessageParser::encodeHtmlString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Both quote characters are replaced too, so that the text cannot end an attribute value.
        // Bytes of 128 and above pass unchanged, which keeps UTF-8 intact. Encode a text once
        // only: a second pass turns "&lt;" into "&amp;lt;".
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

void MailMessageParser::parseMessage(const base::Data& message) {
    auto entity = std::make_shared<MailMessageBodyParser>(message);
    for (int depth = 0;; ++depth) {
        top_ = entity;
        // Reset on each turn, so that the results describe the innermost message and not its
        // envelopes.
        attachmentCount_ = 0;
        primaryBody_ = nullptr;
        switch (entity->header().contentType()) {
            case Header::MultipartAlternative:
                primaryBody_ = parseMultipartAlternative(entity);
                return;
            case Header::MultipartMixed:
                primaryBody_ = parseMultipartMixed(entity);
                if (!primaryBody_) ++attachmentCount_;
                return;
            case Header::MultipartRelated:
                primaryBody_ = parseMultipartRelated(entity);
                return;
            case Header::MessageRfc822: {
                // The enclosed message is shown in place of its envelope: its own header block starts after
                // the empty line that ends the outer one.
                std::string_view inner = entity->body();
                // Left in place, this line end would make the inner message look like an entity
                // without header fields, and its real header would be shown as body text.
                if (inner.size() >= 2 && inner[0] == '\r' && inner[1] == '\n') inner.remove_prefix(2);
                // Leaves `primaryBody_` null, for which pageHtml() returns nothing.
                if (depth >= kMaxNesting) return;
                entity = std::make_shared<MailMessageBodyParser>(base::Data(inner));
                continue;
            }
            default:
                primaryBody_ = entity;
                return;
        }
    }
}

MailMessageParser::BodyPtr MailMessageParser::parseMultipartAlternative(const BodyPtr& entity) {
    auto boundary = entity->header().multipartDelimiter();
    if (!boundary) return nullptr;
    BodyPtr answer;
    // The last text part wins, because senders order alternatives from plainest to richest: with
    // text/plain followed by text/html, the HTML is shown. Parts that are not text are passed
    // over.
    for (auto& part : entity->bodyParts(*boundary))
        if (isText(typeOf(*part))) answer = part;
    return answer;
}

MailMessageParser::BodyPtr MailMessageParser::parseMultipartMixed(const BodyPtr& entity, int depth) {
    std::string fragment;
    auto boundary = entity->header().multipartDelimiter();
    std::vector<BodyPtr> parts = boundary ? entity->bodyParts(*boundary) : std::vector<BodyPtr>{};
    bool digest = entity->header().multipartSubtype() == "digest";
    for (auto part : parts) {
        auto type = typeOf(*part, digest);
        if (type == Header::MultipartAlternative || type == Header::MultipartMixed ||
            type == Header::MultipartRelated) {
            BodyPtr replacement;
            if (type == Header::MultipartAlternative)
                replacement = parseMultipartAlternative(part);
            else if (type == Header::MultipartMixed)
                replacement = depth < kMaxNesting ? parseMultipartMixed(part, depth + 1) : nullptr;
            else
                replacement = parseMultipartRelated(part);
            if (!replacement) {
                ++attachmentCount_;
                continue;
            }
            // The chosen part takes the container's place and goes through the same type and
            // disposition checks below. Its type is read without the digest rule, which applies
            // only to direct children of the digest.
            part = replacement;
            type = typeOf(*part);
        }
        if (!isText(type) && !isImage(type)) {
            ++attachmentCount_;
            continue;
        }
        if (part->header().contentDisposition() == Header::Attachment) {
            ++attachmentCount_;
            continue;
        }
        if (type == Header::TextPlain) {
            // Plain text is escaped here because it goes into an HTML page; the HTML parts below
            // are inserted as markup. A part whose bytes do not decode adds nothing.
            if (auto text = htmlEncodeTextPart(*part)) fragment += preformatted(*text);
        } else if (type == Header::TextHtml) {
            if (auto html = htmlEncodeHtmlPart(*part)) fragment += *html;
        } else {
            fragment += htmlEncodeImagePart(*part);
        }
    }
    std::string synthetic = "content-type: text/html; charset=utf-8\r\n\r\n<html><head></head><body>" +
                            fragment + "</body></html>";
    // The joined parts are wrapped as an entity with its own header, so that callers can treat it
    // like any text/html part. Its charset is UTF-8 because each text part was converted to UTF-8
    // before joining.
    return std::make_shared<MailMessageBodyParser>(base::Data(synthetic));
}

MailMessageParser::BodyPtr MailMessageParser::parseMultipartRelated(const BodyPtr& entity) {
    auto boundary = entity->header().multipartDelimiter();
    if (!boundary) return nullptr;
    BodyPtr answer;
    for (auto& part : entity->bodyParts(*boundary)) {
        auto type = typeOf(*part);
        if (isText(type)) {
            // A later text part or alternative replaces an earlier one, so the last one found
            // becomes the page.
            answer = part;
        } else if (isImage(type)) {
            addRelatedObject(part->header().contentId(), part);
        } else if (type == Header::MultipartAlternative) {
            // An alternative without a text part is passed over.
            if (auto text = parseMultipartAlternative(part)) answer = text;
        }
    }
    return answer;
}

std::optional<std::string> MailMessageParser::htmlEncodeTextPart(MailMessageBodyParser& part) {
    // The text comes back decoded but not escaped; the caller has to pass it through
    // preformatted().
    return part.unfoldAndDecodeMessageBody();
}

std::optional<std::string> MailMessageParser::htmlEncodeHtmlPart(MailMessageBodyParser& part) {
    return part.unfoldAndDecodeMessageBody();
}

std::string MailMessageParser::htmlEncodeImagePart(MailMessageBodyParser& part) {
    // Single quotes can enclose the URL because it holds only a media type from the fixed name
    // table and base64 text, neither of which contains a quote.
    return "<img src='" + htmlDataStringFromMessage(part) + "'>";
}

std::string MailMessageParser::htmlDataStringFromMessage(MailMessageBodyParser& part) {
    // The transfer encoding is undone and the bytes are encoded anew, so images sent in any
    // encoding end up in the one form a data URL needs.
    std::string bytes = part.decodedBody();
    // Unencoded bodies still begin with the line end of the empty line after the header.
    if (part.header().contentEncodingType() != Header::Base64 && bytes.rfind("\r\n", 0) == 0)
        bytes.erase(0, 2);
    return "data:" + part.header().contentTypeString() + ";base64," + base::Crypto::base64Encode(bytes);
}

void MailMessageParser::addRelatedObject(const std::optional<std::string>& contentId, BodyPtr object) {
    // An image without an id cannot be the target of a "cid:" link. When two images share an id,
    // the later one is kept.
    if (!contentId) return;
    embeddedFiles_[*contentId] = std::move(object);
}

std::string MailMessageParser::injectRelatedPartsIntoHtml(std::string html) const {
    // Longer ids first, so that an id that begins another one does not break the longer link.
    std::vector<const std::pair<const std::string, BodyPtr>*> entries;
    for (const auto& entry : embeddedFiles_) entries.push_back(&entry);
    // With the ids "img1" and "img10", replacing "cid:img1" first would turn "cid:img10" into the
    // wrong image's URL followed by a stray "0".
    std::sort(entries.begin(), entries.end(),
              [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
    for (auto* entry : entries) {
        std::string link = "cid:" + entry->first;
        // Skips the costly encoding of images that the page does not link to.
        if (html.find(link) == std::string::npos) continue;
        std::string url = htmlDataStringFromMessage(*entry->second);
        std::string out;
        std::size_t from = 0;
        // The result is built in a separate string and the search goes on behind each link, so the
        // inserted URL is not searched in this pass.
        for (std::size_t at; (at = html.find(link, from)) != std::string::npos; from = at + link.size())
            out.append(html, from, at - from).append(url);
        out.append(html, from, std::string::npos);
        html = std::move(out);
    }
    return html;
}

std::optional<std::string> MailMessageParser::pageHtml() {
    if (!primaryBody_) return std::nullopt;
    auto text = primaryBody_->unfoldAndDecodeMessageBody();
    // Bytes that are not valid in their charset give an empty page, as distinct from nullopt,
    // which means that there is no part to show.
    if (!text) return std::string();
    if (primaryBody_->header().contentType() != Header::TextHtml) return preformatted(*text);
    // Links are replaced only after decoding, since in the raw body a soft line break or an escape
    // can split a "cid:" link.
    return injectRelatedPartsIntoHtml(std::move(*text));
}

}  // namespace murvel
