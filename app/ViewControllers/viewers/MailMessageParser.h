// Turns a raw mail into the material of one page: the primary body (the entity whose decoded text is the
// page), the images that the page refers to by "cid:" links, the number of parts left out and the top-level
// header. It never fetches anything: inline images become data URLs from the message itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/viewers/MailMessageBodyParser.h"
#include "base/Value.h"

namespace murvel {

class MailMessageParser {
public:
    using BodyPtr = std::shared_ptr<MailMessageBodyParser>;

    void parseMessage(const base::Data& message);

    const BodyPtr& primaryBody() const { return primaryBody_; }
    const std::map<std::string, BodyPtr>& embeddedFiles() const { return embeddedFiles_; }
    std::int64_t attachmentCount() const { return attachmentCount_; }
    // The top-level header (of the message parsed last); nullptr before a parse.
    MailMessageHeaderParser* topHeader() const { return top_ ? &top_->header() : nullptr; }

    void setPrimaryBody(BodyPtr body) { primaryBody_ = std::move(body); }
    void setAttachmentCount(std::int64_t count) { attachmentCount_ = count; }

    std::string injectRelatedPartsIntoHtml(std::string html) const;
    BodyPtr parseMultipartAlternative(const BodyPtr& entity);
    BodyPtr parseMultipartMixed(const BodyPtr& entity, int depth = 0);
    BodyPtr parseMultipartRelated(const BodyPtr& entity);
    static std::optional<std::string> htmlEncodeTextPart(MailMessageBodyParser& part);
    static std::optional<std::string> htmlEncodeHtmlPart(MailMessageBodyParser& part);
    static std::string htmlEncodeImagePart(MailMessageBodyParser& part);
    // "data:<type>;base64,<data>" of a part's decoded bytes.
    static std::string htmlDataStringFromMessage(MailMessageBodyParser& part);
    void addRelatedObject(const std::optional<std::string>& contentId, BodyPtr object);

    // The page: the primary body's text (plain text escaped and preformatted) with the cid links replaced.
    // Nothing without a primary body; empty text when it does not decode.
    std::optional<std::string> pageHtml();

    // Escapes the five characters that HTML treats specially.
    static std::string encodeHtmlString(std::string_view text);

private:
    BodyPtr top_;
    BodyPtr primaryBody_;
    std::map<std::string, BodyPtr> embeddedFiles_;
    std::int64_t attachmentCount_ = 0;
};

}  // namespace murvel
