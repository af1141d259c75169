/*
 * Composes a MIME message from the fields of a composer and saves it as a file. present() first
 * records a copy of the message, then writes emlText() to disk and last calls the finish handler,
 * all before it returns. The recorded messages and the test override are shared by the whole
 * process and guarded by mailLock().
 */
#include "device/MailComposer.h"

#include <atomic>
#include <ctime>
#include <mutex>

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/Crypto.h"
#include "base/Files.h"

namespace device {

namespace {

std::mutex& mailLock() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference, so a caller holds mailLock() for as long as it uses the list.
std::vector<MailMessage>& recordedMail() {
    static std::vector<MailMessage> messages;
    return messages;
}

// An empty value means no override; canSendMail() then answers true.
std::optional<bool>& canSendOverride() {
    static std::optional<bool> value;
    return value;
}

// Allows 0x20 to 0x7e. Tabs, line breaks and the bytes of non-ASCII UTF-8 characters make a text
// not plain.
bool isPlainHeaderText(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f) return false;
    return true;
}

// A header value: as it is when plain ASCII, else an RFC 2047 encoded word. Line breaks never survive.
std::string headerValue(std::string_view text) {
    if (isPlainHeaderText(text)) return std::string(text);
    std::string clean;
    for (char c : text) clean += (c == '\r' || c == '\n') ? ' ' : c;
    // "Grüße" becomes "=?UTF-8?B?R3LDvMOfZQ==?=".
    return "=?UTF-8?B?" + base::Crypto::base64Encode(clean) + "?=";
}

// MIME limits encoded lines to 76 characters. 100 bytes encode to 136 characters, so to lines of
// 76 and 60. The last line ends in CRLF too, which puts the boundary that follows on a line of its
// own.
std::string wrappedBase64(std::string_view bytes) {
    std::string encoded = base::Crypto::base64Encode(bytes);
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
    return out;
}

// Escapes for a quoted string: a"b.txt becomes a\"b.txt. A line break turns into a space, as it
// would otherwise end the header.
std::string quotedFileName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return out;
}

}  // namespace

bool MailComposer::canSendMail() {
    std::lock_guard lock(mailLock());
    return canSendOverride().value_or(true);
}

void MailComposer::setCanSendMailForTesting(std::optional<bool> canSend) {
    std::lock_guard lock(mailLock());
    canSendOverride() = canSend;
}

std::vector<MailMessage> MailComposer::recordedMessages() {
    std::lock_guard lock(mailLock());
    return recordedMail();
}

void MailComposer::clearRecordedMessages() {
    std::lock_guard lock(mailLock());
    recordedMail().clear();
}

std::string MailComposer::emlText() const {
    std::string to;
    for (const auto& recipient : message_.toRecipients) {
        if (!to.empty()) to += ", ";
        to += headerValue(recipient);
    }
    // The bodies are all base64, which has no "_", so the boundary cannot occur inside one. It is
    // new on each call, so two calls never give equal texts.
    const std::string boundary = "=_murvel_" + base::Crypto::uuidV4();
    std::string text;
    text += "To: " + to + "\r\n";
    text += "Subject: " + headerValue(message_.subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\n";
    text += std::string("Content-Type: ") + (message_.bodyIsHTML ? "text/html" : "text/plain") +
            "; charset=utf-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n\r\n";
    text += wrappedBase64(message_.body);
    for (const auto& attachment : message_.attachments) {
        text += "--" + boundary + "\r\n";
        text += "Content-Type: " + headerValue(attachment.mimeType) + "\r\n";
        text +=
            "Content-Disposition: attachment; filename=\"" + quotedFileName(attachment.fileName) + "\"\r\n";
        text += "Content-Transfer-Encoding: base64\r\n\r\n";
        text += wrappedBase64(attachment.data.view());
    }
    // The two dashes after the boundary mark the end of the last part.
    text += "--" + boundary + "--\r\n";
    return text;
}

std::optional<std::string> MailComposer::present() {
    {
        // Released before the file is written and the handler runs, so the handler can call
        // recordedMessages() without a deadlock. A message whose file fails is recorded as well.
        std::lock_guard lock(mailLock());
        recordedMail().push_back(message_);
    }
    // Shared by all composers, it keeps apart the names of messages presented within the same
    // second.
    static std::atomic<unsigned> counter{0};
    std::time_t seconds = static_cast<std::time_t>(base::Clock::current().now());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string name = std::string(stamp) + "-" + std::to_string(++counter) + ".eml";
    auto path = base::AppPaths::documents() / name;
    bool written = base::Files::writeFileAtomically(path, emlText(), 0600);
    if (finish_) finish_(*this, written ? Result::Saved : Result::Failed);
    if (!written) return std::nullopt;
    return path.string();
}

}  // namespace device
