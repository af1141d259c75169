// The request log: one line group per backend exchange and free-form messages, in the daily files
// "vellolog-yyyyMMdd.log" of the folder "vellologs" under Caches (UTC days, 7 days kept).
//
// Identifiers and secrets that travel in request paths are masked before a line is built: session, account,
// user and device ids and content digests as eight asterisks and their last four characters, passwords and
// PIN answers as eight asterisks; the query of a URL outside the backend (object-storage downloads) as eight
// asterisks. Request bodies are never written.
//
// Lines are built on the caller's thread; repeated errors (same domain and code) are folded on the serial
// queue "VelloLogger logging"; the files are written on the main queue, in folding order.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/DailyLogFile.h"
#include "base/DispatchQueue.h"
#include "base/Error.h"
#include "base/Value.h"
#include "net/Transport.h"

namespace murvel {

class VelloLogger {
public:
    // The shared logger, made on first use; making it starts the purge of old files on a background queue.
    static VelloLogger& logger();

    // Forwarded to the shared logger. The request and its body are not written; the URL is the response's
    // (the request's when there is no response).
    static void logResponse(const std::optional<net::Response>& response, const base::Data& responseData,
                            const net::Request& request, const base::Data& requestData, double requestDate,
                            const std::optional<base::Error>& error);
    static void logMessage(const std::string& message, const std::optional<std::string>& info = std::nullopt);
    static void logLines(const std::vector<std::string>& lines);
    static std::optional<base::Dictionary> currentLog();

    // The URL as absolute text with the identifiers and secrets of the path masked.
    static std::string maskedURLString(const net::URL& url);
    // "********" and the last four characters; "********" alone for four characters or fewer.
    static std::string maskedId(std::string_view id);
    // Free text (a message, an error, an answer's body) with every http(s) URL in it masked as above and
    // every occurrence of the given identifiers (the session id, the user and account ids) masked with
    // maskedId.
    static std::string maskedText(std::string_view text, const std::vector<std::string>& identifiers = {});
    // A header's value for a log line or report: URL-valued headers ("Location", "Content-Location",
    // "Referer", "Link") masked like URLs, credentials and cookies as "********", others as maskedText.
    static std::string maskedHeaderValue(std::string_view name, std::string_view value);
    static std::string sizeStringForData(std::uint64_t size);

    // A logger of its own over the given Caches folder (tests); the shared one uses AppPaths::caches().
    explicit VelloLogger(std::optional<std::filesystem::path> caches = std::nullopt);

    void writeResponse(const std::optional<net::Response>& response, const base::Data& responseData,
                       const net::URL& requestURL, double requestDate,
                       const std::optional<base::Error>& error);
    void writeMessage(const std::string& message, const std::optional<std::string>& info);
    void appendLog(const std::vector<std::string>& lines) const { file_.appendLog(lines); }
    std::optional<base::Dictionary> readCurrentLog() const { return file_.currentLog(); }
    std::optional<base::Dictionary> lastLog() const { return file_.lastLog(); }
    std::filesystem::path logsURL() const { return file_.logsURL(); }
    void purgeOldLogs() const { file_.purgeOldLogs(); }
    const DailyLogFile& file() const { return file_; }

private:
    void fold(std::vector<std::string> lines, std::optional<base::Error> error);

    DailyLogFile file_;
    std::shared_ptr<base::DispatchQueue> logQueue_;
    std::vector<base::Error> previousErrors_;  // touched on logQueue_ only
};

}  // namespace murvel
