// The mail composer: a message the person may send (subject, recipients, plain or HTML body, attachments).
//
// present() shows it. Here there is no mail client: the message is recorded (tests read recordedMessages())
// and written as an RFC 5322 message, "<yyyyMMdd-HHmmss>-<n>.eml", into AppPaths::documents(); then the
// composer finishes with Saved (or Failed when the file cannot be written) and tells its finish handler.
// canSendMail() is true unless a test says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"

namespace device {

struct MailAttachment {
    base::Data data;
    std::string mimeType;
    std::string fileName;
};

struct MailMessage {
    std::string subject;
    std::vector<std::string> toRecipients;  // "Name <address>" or a bare address
    std::string body;
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;
};

class MailComposer : public std::enable_shared_from_this<MailComposer> {
public:
    enum class Result { Cancelled, Saved, Sent, Failed };
    using FinishHandler = std::function<void(MailComposer& composer, Result result)>;

    static bool canSendMail();
    static void setCanSendMailForTesting(std::optional<bool> canSend);

    void setSubject(std::string subject) { message_.subject = std::move(subject); }
    void setToRecipients(std::vector<std::string> recipients) {
        message_.toRecipients = std::move(recipients);
    }
    void setMessageBody(std::string body, bool isHTML) {
        message_.body = std::move(body);
        message_.bodyIsHTML = isHTML;
    }
    void addAttachmentData(base::Data data, std::string mimeType, std::string fileName) {
        message_.attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
    }
    const MailMessage& message() const { return message_; }
    void setFinishHandler(FinishHandler handler) { finish_ = std::move(handler); }

    // Shows (here: records and writes) the message, then finishes. Returns the file written, if any.
    std::optional<std::string> present();
    // Closes the composer (its presenter calls this when the finish handler asks to dismiss it).
    void dismiss() { dismissed_ = true; }
    bool isDismissed() const { return dismissed_; }

    // The message as RFC 5322 text with MIME parts (attachments in base64).
    std::string emlText() const;

    static std::vector<MailMessage> recordedMessages();
    static void clearRecordedMessages();

private:
    MailMessage message_;
    FinishHandler finish_;
    bool dismissed_ = false;
};

}  // namespace device
